// A small stand-in information manager bound into libNexa's binding: one controller with
// four devices, whose every answer (information, BMIC and SCSI commands) is the current input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nexa/NexaCallTable.h"

namespace standin {

// The answer of every command until the next call.
void SetAnswer(const uint8_t* data, size_t size);

// The handle of the stand-in's controller with this interface (fibre array or CISS); binds
// the stand-in on first use.
NEXA_HANDLE Controller(uint32_t interfaceType);

}  // namespace standin
