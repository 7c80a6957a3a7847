// System and environment-variable objects.
#include "SystemObjects.h"

#include <sys/utsname.h>

#include <cstring>
#include <vector>

#include "DeviceObject.h"
#include "Process.h"

namespace infomgr {
namespace {

// Answers version queries and environment-variable controls through the plug-in of the system
// class, with no device path. A CSystem hands out CEnvironmentVariable children, and both build
// their version answer with VersionAnswer, differing in request code and first detail word.
// Reading, writing and deleting a variable share one path, in which the plug-in works on a local
// value buffer and the caller's memory is written only after success.
constexpr IM_DWORD kSubtypeRead = 1;
constexpr IM_DWORD kSubtypeWrite = 2;
constexpr IM_DWORD kSubtypeDelete = 3;
constexpr int kKernelDigits = 8;

// The version request without device path, answered in an INFOMGR_VERSION_INFO by the length rule.
INFOMGR_STATUS VersionAnswer(ProcessContext& ctx, IM_WORD request, IM_DWORD details1, IM_LONG infoType, IM_LONG flags,
                             void* buffer, IM_DWORD* length) {
    // The information type is judged before the pointers, so an unknown type gives UNSUPPORTED
    // even with a null buffer.
    if (infoType != kInfoMgrInfoVersion) return INFOMGR_STATUS_UNSUPPORTED;
    if (flags != 0 || buffer == nullptr || length == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    CHWClass* hw = ctx.HWClass(kInfoMgrObjectSystem);
    if (hw == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    IM_VER_INFO ver{};
    IM_DWORD verLength = sizeof ver;
    INFOMGR_STATUS st = hw->ServiceReq(request, nullptr, 0, &ver, &verLength);
    // A truncated or larger-buffer answer still counts as an answer; its status goes on to the
    // length rule below.
    if (!IsAnswerStatus(st)) return st;
    INFOMGR_VERSION_INFO info{};
    info.dwInfoMgrVersion = kInfoMgrVersion;
    info.bVersionQualifier = kInfoMgrVersionQualifier;
    info.dwVersionDetails1 = details1;
    info.dwVersionDetails2 = ver.dwSOVersion;
    info.dwVersionDetails3 = ver.dwDrvInterfaceVersion;
    return CopyByLengthRule(buffer, *length, &info, sizeof info, st);
}

}  // namespace

IM_DWORD KernelVersionWord(const char* text) {
    IM_DWORD word = 0;
    // Characters that are not digits add nothing but still use up a position. "#1 SMP" has its 1
    // at position 1 and gives 1 << 4 = 16; "12" gives 1 + (2 << 4) = 0x21. The ninth character and
    // later ones are ignored, which keeps the largest shift at 28 bits.
    for (int i = 0; i < kKernelDigits && text[i] != '\0'; ++i)
        if (text[i] >= '0' && text[i] <= '9') word += static_cast<IM_DWORD>(text[i] - '0') << (4 * i);
    return word;
}

CSystem::CSystem(ProcessContext& context)
    : CInfoMgr(context, kInfoMgrObjectSystem, kInfoMgrObjectSystem, nullptr, false) {}

// Starting from 0, a walk gets the one child type and then 0, which ends it.
IM_DWORD CSystem::NextChild(IM_DWORD type) const { return type == 0 ? kInfoMgrObjectEnvironmentVariable : 0; }

INFOMGR_STATUS CSystem::IsSupportedEnumeration(IM_DWORD childType) const {
    return childType == kInfoMgrObjectEnvironmentVariable ? INFOMGR_STATUS_SUCCESS : INFOMGR_STATUS_UNSUPPORTED;
}

INFOMGR_STATUS CSystem::IMBX_GetObjectInfo(CInfoMgrHandle*, IM_LONG infoType, IM_LONG flags, void* buffer,
                                           IM_DWORD* length) {
    struct utsname u {};
    // The text is the kernel's build string (version), not its release number. If uname fails the
    // word is 0 and the request still goes ahead.
    IM_DWORD details1 = uname(&u) == 0 ? KernelVersionWord(u.version) : 0;
    return VersionAnswer(Context(), IM_CMD_GET_SYSTEM_VERSION, details1, infoType, flags, buffer, length);
}

INFOMGR_STATUS CSystem::IMBX_EnumObject(CInfoMgrHandle* h, IM_DWORD childType, IM_LONG, CInfoMgrHandle** child) {
    if (h == nullptr || h->object == nullptr) return INFOMGR_STATUS_INVALID_HANDLE;
    if (INFOMGR_STATUS legal = IsSupportedEnumeration(childType); legal != INFOMGR_STATUS_SUCCESS) return legal;
    // The context owns the new object and the handle only refers to it, so Keep has to come before
    // Create. The index argument plays no part.
    CInfoMgr* variable = Context().Keep(std::make_unique<CEnvironmentVariable>(Context()));
    *child = Context().Handles().Create(h, variable);
    return INFOMGR_STATUS_SUCCESS;
}

CEnvironmentVariable::CEnvironmentVariable(ProcessContext& context)
    : CInfoMgr(context, kInfoMgrObjectEnvironmentVariable, kInfoMgrObjectSystem, nullptr, false) {}

INFOMGR_STATUS CEnvironmentVariable::IMBX_GetObjectInfo(CInfoMgrHandle*, IM_LONG infoType, IM_LONG flags, void* buffer,
                                                        IM_DWORD* length) {
    // The first detail word is the library's build word here, where the system object puts the
    // kernel's.
    return VersionAnswer(Context(), IM_CMD_GET_ENV_VERSION, kInfoMgrBuildWord, infoType, flags, buffer, length);
}

INFOMGR_STATUS CEnvironmentVariable::IMBX_ControlObject(CInfoMgrHandle*, IM_LONG code, IM_DWORD subtype, void* buffer,
                                                        IM_DWORD* length, void* name, IM_DWORD nameLength) {
    if (code != kInfoMgrControlEnvironmentVariable) return INFOMGR_STATUS_UNSUPPORTED;
    IM_WORD request;
    // The subtype is settled before the pointers are looked at, so an unknown one gives
    // INVALID_PARAMETER whatever the other arguments are.
    switch (subtype) {
        case kSubtypeRead: request = IM_CMD_READ_ENV_VARIABLE; break;
        case kSubtypeWrite: request = IM_CMD_WRITE_ENV_VARIABLE; break;
        case kSubtypeDelete: request = IM_CMD_DELETE_ENV_VARIABLE; break;
        default: return INFOMGR_STATUS_INVALID_PARAMETER;
    }
    // A delete needs the name alone; buffer and length may both be null.
    if (name == nullptr || (subtype != kSubtypeDelete && (buffer == nullptr || length == nullptr)))
        return INFOMGR_STATUS_BAD_ARGUMENT;
    CHWClass* hw = Context().HWClass(kInfoMgrObjectSystem);
    if (hw == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;

    std::vector<IM_BYTE> nameCopy(static_cast<const IM_BYTE*>(name), static_cast<const IM_BYTE*>(name) + nameLength);
    // For a delete, length may be null and must not be read.
    const IM_DWORD callerLength = subtype == kSubtypeDelete ? 0 : *length;
    // Zero-filled, so whatever part of a read the plug-in leaves unwritten reaches the caller as
    // zeros.
    std::vector<IM_BYTE> value(callerLength, 0);
    if (subtype == kSubtypeWrite) std::memcpy(value.data(), buffer, callerLength);
    IM_EV_DATA ev{};
    ev.pEvName = nameCopy.empty() ? nullptr : nameCopy.data();
    ev.dwEvLength = callerLength;
    ev.pEvValue = subtype == kSubtypeDelete || value.empty() ? nullptr : value.data();
    IM_DWORD evLength = sizeof ev;
    INFOMGR_STATUS st = hw->ServiceReq(request, nullptr, 0, &ev, &evLength);
    // Unlike the version query, only plain success counts. With any other status the caller's
    // buffer and length stay as they were.
    if (st != INFOMGR_STATUS_SUCCESS) return st;
    // The caller's full length is copied, not just the value: with a length of 32 and a value of 5
    // bytes, the buffer gets the 5 bytes and 27 zeros, and *length becomes 5.
    if (subtype == kSubtypeRead) std::memcpy(buffer, value.data(), callerLength);
    if (subtype != kSubtypeDelete) *length = ev.dwEvLength;
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace infomgr
