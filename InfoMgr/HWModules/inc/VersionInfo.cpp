// The version answer shared by the array plug-ins.
#include "VersionInfo.h"

#include "Answer.h"

namespace vlm::ciss {
namespace {

constexpr IM_DWORD kPluginVersion = 0x01005201;
constexpr IM_DWORD kDriverInterfaceVersion = 0x01005200;

}  // namespace

int GetVersionInfo(IM_CMDBUF& cmd) {
    const IM_VER_INFO version{kPluginVersion, kDriverInterfaceVersion};
    return Answer(cmd, &version, sizeof version);
}

// The plain version answer is made before `asked` is looked at, so it does not depend on the
// driver having replied.
int VersionWithDriverWord(IM_CMDBUF& cmd, bool asked, uint32_t driverWord) {
    GetVersionInfo(cmd);
    if (!asked) return -1;
    // Only a buffer that holds the whole record is patched; with a shorter one the driver's word
    // is dropped and the result is still success.
    if (cmd.dwBufferLength >= sizeof(IM_VER_INFO))
        static_cast<IM_VER_INFO*>(cmd.pBuffer)->dwDrvInterfaceVersion = driverWord;
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace vlm::ciss
