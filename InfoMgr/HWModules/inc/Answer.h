// How an array plug-in hands a fixed-size record back: the answer rule and
// the all-zero answer that means "no object at this index".
#pragma once

#include <cstddef>

#include "infomgr/IMPlugin.h"

namespace vlm::ciss {

// Copies min(dwBufferLength, size) bytes of the record; 1 when the caller's
// buffer is shorter, 2 when longer, else 0.
int Answer(IM_CMDBUF& cmd, const void* record, size_t size);
// The first dwBufferLength bytes zeroed, status 0.
int ZeroAnswer(IM_CMDBUF& cmd);

}  // namespace vlm::ciss
