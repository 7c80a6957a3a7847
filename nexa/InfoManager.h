// The binding of libNexa to the information manager: the loaded library, its seven
// bound functions and the class handles, all process-wide, plus the calls through them.
#ifndef NEXA_INFOMANAGER_H
#define NEXA_INFOMANAGER_H

#include <cstdint>

#include "DynamicLibrary.h"
#include "infomgr/InfoMgr.h"

namespace nexa {

// Status the call wrappers answer when no information manager is loaded; every
// caller treats it as a failure.
inline constexpr INFOMGR_STATUS kStatusNotLoaded = INFOMGR_STATUS_NOT_IMPLEMENTED;

struct InfoManagerBinding {
    LibraryHandle library;
    bool loaded = false;  // all seven functions bound
    PFN_InfoMgrOpenObject open = nullptr;
    PFN_InfoMgrInitStatus initStatus = nullptr;
    PFN_InfoMgrCloseObject close = nullptr;
    PFN_InfoMgrEnumObject enumerate = nullptr;
    PFN_InfoMgrGetObjectInfo getInfo = nullptr;
    PFN_InfoMgrSetObjectInfo setInfo = nullptr;
    PFN_InfoMgrControlObject control = nullptr;
    INFOMGR_HANDLE hostArrayClass = nullptr;
    INFOMGR_HANDLE fibreChannelClass = nullptr;
    INFOMGR_HANDLE systemClass = nullptr;

    bool Usable() const { return loaded && library; }
};

// The one binding of the process.
InfoManagerBinding& ProcessInfoManager();

// Opens the information manager and binds its functions; true when all seven are bound.
bool LoadInfoMgr();

// Closes every handle the library holds from the information manager (cached device
// handles, registered contexts, class objects) while it is still loaded, then releases
// it. Afterwards nothing refers into it; a second call does nothing.
void ReleaseInfoManager();

// Closes `handle` when it is set, then opens a class object of `type` into it.
INFOMGR_STATUS InfoManagerOpen(INFOMGR_OBJECT_TYPE type, INFOMGR_HANDLE& handle);
INFOMGR_STATUS OpenFibreClass();
INFOMGR_STATUS OpenArrayClass();
// Detects one host-array controller again, and only it; the other objects of
// the class stay as they are. Fails for a device that is no host controller.
INFOMGR_STATUS ReopenArrayController(INFOMGR_HANDLE controller);

// How many calls this process has sent to the information manager, but for
// presence queries (im::GetPresence), which read nothing of a configuration.
std::uint64_t InfoManagerCalls();

// Calls into the information manager; kStatusNotLoaded when it is not loaded.
namespace im {
INFOMGR_STATUS Close(INFOMGR_HANDLE h);
INFOMGR_STATUS Enum(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type, IM_LONG index, INFOMGR_HANDLE* child);
INFOMGR_STATUS GetInfo(INFOMGR_HANDLE h, IM_LONG infoType, void* buffer, IM_DWORD length);
INFOMGR_STATUS SetInfo(INFOMGR_HANDLE h, IM_LONG setType, void* buffer, IM_DWORD* length);
INFOMGR_STATUS Control(INFOMGR_HANDLE h, IM_LONG code, IM_DWORD direction, void* request, IM_DWORD length);
// GetInfo of the presence record, not counted among the calls.
INFOMGR_STATUS GetPresence(INFOMGR_HANDLE h, INFOMGR_PRESENCE_INFO& presence);
}  // namespace im

}  // namespace nexa

#endif  // NEXA_INFOMANAGER_H
