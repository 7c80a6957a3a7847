// The kernel's cciss records and ioctl numbers, without the kernel header's
// short type macros leaking into the plug-in.
#pragma once

#include <linux/cciss_ioctl.h>

#undef BYTE
#undef WORD
#undef HWORD
#undef DWORD

namespace vlm::ciss {

// The driver reports the first 4 bytes of this 8-byte value; the rest is the
// sign extension older interfaces passed.
using RegistrationValue = int64_t;

// Command statuses the plug-in's own queries accept: short answers come back
// as a data underrun.
inline bool CommandSucceeded(int driverResult, const ErrorInfo_struct& error) {
    return driverResult >= 0 && (error.CommandStatus == CMD_SUCCESS || error.CommandStatus == CMD_DATA_UNDERRUN);
}

}  // namespace vlm::ciss
