// The version answer of the array plug-ins: the plug-in's own version and
// that of the driver interface, optionally with the driver's version word.
#pragma once

#include <cstdint>

#include "infomgr/IMPlugin.h"

namespace vlm::ciss {

// IM_VER_INFO under the answer rule.
int GetVersionInfo(IM_CMDBUF& cmd);
// The version answer with `driverWord` in place of the interface version
// (when the buffer holds it); -1 when the driver could not be asked.
int VersionWithDriverWord(IM_CMDBUF& cmd, bool asked, uint32_t driverWord);

}  // namespace vlm::ciss
