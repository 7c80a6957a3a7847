// Argument checks, initialisation and handle resolution of the interface calls.
#include "Api.h"

#include "DeviceManager.h"

namespace infomgr::api {
namespace {

// Runs the initialisation and resolves an open handle; status 0 with the handle, or the failure.
INFOMGR_STATUS Resolve(ProcessContext& ctx, INFOMGR_HANDLE h, CInfoMgrHandle*& out) {
    // Initialisation comes before the lookup, so a failed start is reported in place of a handle
    // error. In that case out stays unwritten, and callers must not read it unless the status is
    // success.
    if (INFOMGR_STATUS st = ctx.Initialize(); st != INFOMGR_STATUS_SUCCESS) return st;
    out = ctx.Handles().Find(h);
    return out == nullptr ? INFOMGR_STATUS_INVALID_HANDLE : INFOMGR_STATUS_SUCCESS;
}

}  // namespace

// Asking for the status also triggers the initialisation.
INFOMGR_STATUS InitStatus(ProcessContext& ctx) { return ctx.Initialize(); }

// Checks run in a fixed order: types refused outright, initialisation, class type, arguments,
// parent. With several mistakes in one call, the earliest check decides the status.
INFOMGR_STATUS OpenObject(ProcessContext& ctx, INFOMGR_HANDLE hParent, INFOMGR_OBJECT_TYPE type,
                          PINFOMGR_HANDLE phObject, IM_PVOID reserved1, IM_DWORD* reserved2) {
    // This precedes Initialize, so these three types are refused without starting the
    // initialisation and without touching *phObject.
    if (type == kInfoMgrObjectHostSCSI || type == kInfoMgrObjectSystem || type == kInfoMgrObjectHostSCSIReload)
        return INFOMGR_STATUS_NOT_IMPLEMENTED;
    if (INFOMGR_STATUS st = ctx.Initialize(); st != INFOMGR_STATUS_SUCCESS) return st;
    IM_DWORD classType;
    bool reload = false;
    switch (type) {
        // A reload type sets the flag and falls through to its plain type, so both end with the
        // same classType and differ in reload alone.
        case kInfoMgrObjectFibreChannelReload: reload = true; [[fallthrough]];
        case kInfoMgrObjectFibreChannel: classType = kInfoMgrObjectFibreChannel; break;
        case kInfoMgrObjectHostArrayReload: reload = true; [[fallthrough]];
        case kInfoMgrObjectHostArray: classType = kInfoMgrObjectHostArray; break;
        default: return INFOMGR_STATUS_UNSUPPORTED;
    }
    if (reserved1 != nullptr || reserved2 != nullptr || phObject == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    // A parent is accepted for reloads alone, and the class must already have been opened. An
    // unknown parent handle gives BAD_ARGUMENT here, not INVALID_HANDLE.
    if (hParent != nullptr) {
        // A reload below a host controller of the class detects that controller
        // again and answers a handle of it.
        CInfoMgrHandle* parent = ctx.Handles().Find(hParent);
        CDeviceManager* object = ctx.FindClassObject(classType);
        if (!reload || parent == nullptr || object == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
        *phObject = nullptr;
        // DetectBelow itself refuses a parent that is not a host controller of this class.
        // *phObject is already null by then, so a failure leaves no stale handle with the caller.
        if (INFOMGR_STATUS st = object->DetectBelow(*parent->object); st != INFOMGR_STATUS_SUCCESS) return st;
        *phObject = ctx.Handles().Create(nullptr, parent->object)->value;
        return INFOMGR_STATUS_SUCCESS;
    }
    *phObject = nullptr;

    // A class object is reused once it exists: a plain second open detects nothing and just
    // creates another handle of the same object.
    CDeviceManager* object = ctx.FindClassObject(classType);
    if (object != nullptr) {
        if (reload) {
            // Ancestors are dropped before the new walk, which gives them back to what it finds.
            // Without this step a vanished device would still count as present below its old
            // parents.
            object->PurgeAllPLists();
            if (INFOMGR_STATUS st = ctx.ReloadHWClass(classType); st != INFOMGR_STATUS_SUCCESS) return st;
            // Objects found again are merged; what is not found keeps its object without ancestors.
            if (INFOMGR_STATUS st = object->IMBX_OpenObject(); st != INFOMGR_STATUS_SUCCESS) return st;
        }
    } else {
        // The new object joins the context after its detection has succeeded. On failure it is
        // destroyed here, and the next open starts again from nothing.
        std::unique_ptr<CDeviceManager> built = MakeClassObject(ctx, classType);
        if (INFOMGR_STATUS st = built->IMBX_OpenObject(); st != INFOMGR_STATUS_SUCCESS) return st;
        // The raw pointer must be taken before the move, which empties built.
        object = built.get();
        ctx.AddClassObject(std::move(built));
    }
    *phObject = ctx.Handles().Create(nullptr, object)->value;
    return INFOMGR_STATUS_SUCCESS;
}

INFOMGR_STATUS CloseObject(ProcessContext& ctx, INFOMGR_HANDLE h) {
    if (INFOMGR_STATUS st = ctx.Initialize(); st != INFOMGR_STATUS_SUCCESS) return st;
    return ctx.Handles().Close(h);
}

INFOMGR_STATUS EnumObject(ProcessContext& ctx, INFOMGR_HANDLE hParent, INFOMGR_OBJECT_TYPE childType, IM_LONG index,
                          PINFOMGR_HANDLE phChild, IM_PVOID reserved1, IM_DWORD* reserved2) {
    // Unlike in OpenObject, the arguments are checked before the initialisation, so BAD_ARGUMENT
    // is answered even when the initialisation would fail.
    if (reserved1 != nullptr || reserved2 != nullptr || phChild == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    *phChild = nullptr;
    CInfoMgrHandle* parent;
    if (INFOMGR_STATUS st = Resolve(ctx, hParent, parent); st != INFOMGR_STATUS_SUCCESS) return st;
    CInfoMgrHandle* child = nullptr;
    // The object writes to a local, so the caller's *phChild stays null unless the status is
    // success.
    INFOMGR_STATUS st = parent->object->IMBX_EnumObject(parent, childType, index, &child);
    if (st == INFOMGR_STATUS_SUCCESS) *phChild = child->value;
    return st;
}

INFOMGR_STATUS GetObjectInfo(ProcessContext& ctx, INFOMGR_HANDLE h, IM_LONG infoType, IM_LONG flags, IM_PVOID buffer,
                             IM_DWORD* pLength) {
    CInfoMgrHandle* handle;
    if (INFOMGR_STATUS st = Resolve(ctx, h, handle); st != INFOMGR_STATUS_SUCCESS) return st;
    // Buffer, length and flags go through unchecked; each object's own method has to validate
    // them.
    return handle->object->IMBX_GetObjectInfo(handle, infoType, flags, buffer, pLength);
}

INFOMGR_STATUS SetObjectInfo(ProcessContext& ctx, INFOMGR_HANDLE h, IM_LONG setType, IM_LONG reserved, IM_PVOID buffer,
                             IM_DWORD* pLength) {
    CInfoMgrHandle* handle;
    if (INFOMGR_STATUS st = Resolve(ctx, h, handle); st != INFOMGR_STATUS_SUCCESS) return st;
    return handle->object->IMBX_SetObjectInfo(handle, setType, reserved, buffer, pLength);
}

INFOMGR_STATUS ControlObject(ProcessContext& ctx, INFOMGR_HANDLE h, IM_LONG controlCode, IM_DWORD direction,
                             IM_PVOID buffer, IM_DWORD* pLength, IM_PVOID extra, IM_DWORD extraLength) {
    CInfoMgrHandle* handle;
    if (INFOMGR_STATUS st = Resolve(ctx, h, handle); st != INFOMGR_STATUS_SUCCESS) return st;
    return handle->object->IMBX_ControlObject(handle, controlCode, direction, buffer, pLength, extra, extraLength);
}

INFOMGR_STATUS NotImplementedOnHandle(ProcessContext& ctx, INFOMGR_HANDLE h) {
    CInfoMgrHandle* handle;
    // The handle is resolved although nothing is done with it, so that a bad handle answers
    // INVALID_HANDLE and a good one NOT_IMPLEMENTED.
    if (INFOMGR_STATUS st = Resolve(ctx, h, handle); st != INFOMGR_STATUS_SUCCESS) return st;
    return INFOMGR_STATUS_NOT_IMPLEMENTED;
}

}  // namespace infomgr::api
