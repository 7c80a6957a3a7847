// The exported C functions of libvlmimgr. Each forwards to the interface calls on the
// process-wide context; no exception crosses the library boundary.
#include <new>

#include "Api.h"

namespace infomgr {

// The context is built on the first call, not at library load, and every exported function then
// works on that same object. The language makes this first construction happen once even when
// threads race for it; if it throws, the next call tries again.
ProcessContext& TheInfoMgrProcess() {
    static ProcessContext process;
    return process;
}

namespace {

// Runs `call` and turns whatever it throws into a status. The context is fetched inside the try
// block, so a failure while building it on the first call is also answered with a status.
template <typename Call>
INFOMGR_STATUS Guarded(Call call) {
    try {
        return call(TheInfoMgrProcess());
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the catch-all, which must come last; lack of memory
        // thus keeps its own status and all other exceptions share one.
        return INFOMGR_STATUS_NO_MEMORY;
    } catch (...) {
        return INFOMGR_STATUS_INVALID_PARAMETER;
    }
}

}  // namespace
}  // namespace infomgr

// C linkage keeps the names unmangled, so they can be found by plain name, and the attribute keeps
// them exported even when the library is built with hidden symbols by default.
#define INFOMGR_EXPORT extern "C" __attribute__((visibility("default")))

using infomgr::Guarded;
using infomgr::ProcessContext;
namespace api = infomgr::api;

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrInitStatus(void) {
    return Guarded([](ProcessContext& c) { return api::InitStatus(c); });
}

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrOpenObject(INFOMGR_HANDLE hParent, INFOMGR_OBJECT_TYPE type,
                                                PINFOMGR_HANDLE phObject, IM_PVOID reserved1, IM_DWORD* reserved2) {
    // Capturing by reference is enough here and in the functions below, because Guarded calls the
    // lambda before it returns and never stores it.
    return Guarded(
        [&](ProcessContext& c) { return api::OpenObject(c, hParent, type, phObject, reserved1, reserved2); });
}

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrCloseObject(INFOMGR_HANDLE h) {
    return Guarded([&](ProcessContext& c) { return api::CloseObject(c, h); });
}

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrEnumObject(INFOMGR_HANDLE hParent, INFOMGR_OBJECT_TYPE childType, IM_LONG index,
                                                PINFOMGR_HANDLE phChild, IM_PVOID reserved1, IM_DWORD* reserved2) {
    return Guarded([&](ProcessContext& c) {
        return api::EnumObject(c, hParent, childType, index, phChild, reserved1, reserved2);
    });
}

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrGetObjectInfo(INFOMGR_HANDLE h, IM_LONG infoType, IM_LONG flags, IM_PVOID buffer,
                                                   IM_DWORD* pLength) {
    return Guarded([&](ProcessContext& c) { return api::GetObjectInfo(c, h, infoType, flags, buffer, pLength); });
}

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrSetObjectInfo(INFOMGR_HANDLE h, IM_LONG setType, IM_LONG reserved, IM_PVOID buffer,
                                                   IM_DWORD* pLength) {
    return Guarded([&](ProcessContext& c) { return api::SetObjectInfo(c, h, setType, reserved, buffer, pLength); });
}

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrControlObject(INFOMGR_HANDLE h, IM_LONG controlCode, IM_DWORD direction,
                                                   IM_PVOID buffer, IM_DWORD* pLength, IM_PVOID extra,
                                                   IM_DWORD extraLength) {
    return Guarded([&](ProcessContext& c) {
        return api::ControlObject(c, h, controlCode, direction, buffer, pLength, extra, extraLength);
    });
}

// The unnamed arguments are never read. The handle is still passed on, so the answer can depend on
// it; the unlock, register and unregister calls work the same way.
INFOMGR_EXPORT INFOMGR_STATUS InfoMgrLockObject(INFOMGR_HANDLE h, IM_PVOID, IM_WORD*) {
    return Guarded([&](ProcessContext& c) { return api::NotImplementedOnHandle(c, h); });
}

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrUnlockObject(INFOMGR_HANDLE h, IM_PVOID, IM_WORD*) {
    return Guarded([&](ProcessContext& c) { return api::NotImplementedOnHandle(c, h); });
}

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrRegisterObject(INFOMGR_HANDLE h, IM_LONG, IM_PVOID, IM_DWORD*) {
    return Guarded([&](ProcessContext& c) { return api::NotImplementedOnHandle(c, h); });
}

INFOMGR_EXPORT INFOMGR_STATUS InfoMgrUnregisterObject(INFOMGR_HANDLE h) {
    return Guarded([&](ProcessContext& c) { return api::NotImplementedOnHandle(c, h); });
}
