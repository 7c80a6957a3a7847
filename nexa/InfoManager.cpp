// Loading and releasing the information manager, and the guarded calls into it.
#include "InfoManager.h"

#include <atomic>
#include <set>

#include "ControllerRegistry.h"
#include "HandleCache.h"

namespace nexa {
namespace {

// Library names by host operating system; this platform's row is 2.
constexpr const char* kInfoManagerLibraries[] = {"vlmimgr.dll", "libvlmimgr.sl", "libvlmimgr.so"};
// Row of the library table that LoadInfoMgr opens. The table has three rows, so the value must
// stay within 0 to 2.
constexpr int kThisOperatingSystem = 2;

int findHostOperatingSystem() { return kThisOperatingSystem; }

// A plain tally that orders no other memory, which is why relaxed atomics are enough on both the
// adding and the reading side.
std::atomic<std::uint64_t> callsSent{0};

// The binding, with the call it is taken for counted.
InfoManagerBinding& Counted() {
    // The count rises before the caller tests Usable, so a call that ends in kStatusNotLoaded is
    // counted as well.
    callsSent.fetch_add(1, std::memory_order_relaxed);
    return ProcessInfoManager();
}

}  // namespace

InfoManagerBinding& ProcessInfoManager() {
    // Built on first use and, by the language rules for local statics, exactly once even with
    // several threads. That covers construction only: the fields are read and written without a
    // lock.
    static InfoManagerBinding binding;
    return binding;
}

// Teardown runs from the outside in: cached device handles, context handles, class handles, then
// the function pointers, and the library last. Closing needs b.close, which points into the
// library, so releasing the library any earlier would leave the remaining handles with nothing to
// close them.
void ReleaseInfoManager() {
    InfoManagerBinding& b = ProcessInfoManager();
    if (b.Usable()) {
        // Each handle is closed once, devices before their classes.
        FlushInfoManagerHandleCache();
        // Remembers what was closed in this pass, because the same handle may sit in several
        // places. If two contexts hold one handle, the first insert succeeds and closes it, the
        // second fails and skips the close.
        std::set<INFOMGR_HANDLE> closed;
        for (ControllerContext& c : ProcessControllerRegistry().Entries()) {
            if (c.hInfoMgr != nullptr && closed.insert(c.hInfoMgr).second) b.close(c.hInfoMgr);
            // Cleared for every context, including those whose handle was closed through another
            // one, so none keeps a dead handle.
            c.hInfoMgr = nullptr;
        }
        // The class handles go through the same set, so one that equals a context's handle is not
        // closed a second time.
        for (INFOMGR_HANDLE* h : {&b.hostArrayClass, &b.fibreChannelClass, &b.systemClass}) {
            if (*h != nullptr && closed.insert(*h).second) b.close(*h);
        }
    } else {
        FlushInfoManagerHandleCache();  // forgets, closes nothing
    }
    b.hostArrayClass = b.fibreChannelClass = b.systemClass = nullptr;
    // From here Usable answers false, and the call wrappers return kStatusNotLoaded instead of
    // following a null pointer.
    b.loaded = false;
    b.open = nullptr;
    b.initStatus = nullptr;
    b.close = nullptr;
    b.enumerate = nullptr;
    b.getInfo = nullptr;
    b.setInfo = nullptr;
    b.control = nullptr;
    b.library.Reset();
}

// Both failure paths also tear down a binding that was already in use, so after a false return no
// earlier handle remains. On success the class handles in the binding are left as they were.
bool LoadInfoMgr() {
    InfoManagerBinding& b = ProcessInfoManager();
    void* library = LoadLibrary(kInfoManagerLibraries[findHostOperatingSystem()]);
    if (library == nullptr) {
        ReleaseInfoManager();
        return false;
    }
    // The functions are gathered in a local binding first, so the process-wide one never holds a
    // mix of found and missing functions.
    InfoManagerBinding bound;
    bound.open = reinterpret_cast<PFN_InfoMgrOpenObject>(GetProcAddress(library, "InfoMgrOpenObject"));
    bound.initStatus = reinterpret_cast<PFN_InfoMgrInitStatus>(GetProcAddress(library, "InfoMgrInitStatus"));
    bound.close = reinterpret_cast<PFN_InfoMgrCloseObject>(GetProcAddress(library, "InfoMgrCloseObject"));
    bound.enumerate = reinterpret_cast<PFN_InfoMgrEnumObject>(GetProcAddress(library, "InfoMgrEnumObject"));
    bound.getInfo = reinterpret_cast<PFN_InfoMgrGetObjectInfo>(GetProcAddress(library, "InfoMgrGetObjectInfo"));
    bound.setInfo = reinterpret_cast<PFN_InfoMgrSetObjectInfo>(GetProcAddress(library, "InfoMgrSetObjectInfo"));
    bound.control = reinterpret_cast<PFN_InfoMgrControlObject>(GetProcAddress(library, "InfoMgrControlObject"));
    const bool all = bound.open && bound.initStatus && bound.close && bound.enumerate && bound.getInfo &&
                     bound.setInfo && bound.control;
    if (!all) {
        // A library without the interface stays open but unused.
        ReleaseInfoManager();
        // Must follow ReleaseInfoManager, which resets the same member and would drop the new
        // library. With loaded still false, Usable stays false although a library is held.
        b.library.Reset(library);
        return false;
    }
    // Opening again the library already held keeps it loaded across the swap, so the
    // handles it made stay valid.
    b.library.Reset(library);
    b.open = bound.open;
    b.initStatus = bound.initStatus;
    b.close = bound.close;
    b.enumerate = bound.enumerate;
    b.getInfo = bound.getInfo;
    b.setInfo = bound.setInfo;
    b.control = bound.control;
    b.loaded = true;
    return true;
}

std::uint64_t InfoManagerCalls() { return callsSent.load(std::memory_order_relaxed); }

// A loaded manager always gets a null handle to open into, so a failed open cannot leave the
// closed handle behind. When nothing is loaded, the handle is left untouched. The close and the
// open together count as one call.
INFOMGR_STATUS InfoManagerOpen(INFOMGR_OBJECT_TYPE type, INFOMGR_HANDLE& handle) {
    InfoManagerBinding& b = Counted();
    if (!b.Usable()) return kStatusNotLoaded;
    if (handle != nullptr) {
        b.close(handle);
        handle = nullptr;
    }
    return b.open(nullptr, type, &handle, nullptr, nullptr);
}

namespace {

// A class handle opened as its reloading type first, then as the plain one.
INFOMGR_STATUS OpenClass(INFOMGR_HANDLE& handle, INFOMGR_OBJECT_TYPE reload, INFOMGR_OBJECT_TYPE plain) {
    const INFOMGR_STATUS s = InfoManagerOpen(reload, handle);
    // The second attempt also closes whatever the first may have left in the handle. The status
    // returned is then that of the plain type, and the reload's failure is dropped.
    return s == INFOMGR_STATUS_SUCCESS ? s : InfoManagerOpen(plain, handle);
}

}  // namespace

INFOMGR_STATUS OpenFibreClass() {
    // The binding's own field is passed by reference, which is how ReleaseInfoManager later finds
    // the handle to close.
    return OpenClass(ProcessInfoManager().fibreChannelClass, kInfoMgrObjectFibreChannelReload,
                     kInfoMgrObjectFibreChannel);
}

INFOMGR_STATUS OpenArrayClass() {
    return OpenClass(ProcessInfoManager().hostArrayClass, kInfoMgrObjectHostArrayReload, kInfoMgrObjectHostArray);
}

INFOMGR_STATUS ReopenArrayController(INFOMGR_HANDLE controller) {
    InfoManagerBinding& b = Counted();
    if (!b.Usable() || controller == nullptr) return kStatusNotLoaded;
    INFOMGR_HANDLE reopened = nullptr;
    // The open is made for its effect and status alone: the new handle is closed at once and the
    // caller's handle stays valid for use. A null controller gets the same status as a manager
    // that is not loaded.
    const INFOMGR_STATUS s = b.open(controller, kInfoMgrObjectHostArrayReload, &reopened, nullptr, nullptr);
    if (reopened != nullptr) b.close(reopened);
    return s;
}

namespace im {

INFOMGR_STATUS Close(INFOMGR_HANDLE h) {
    InfoManagerBinding& b = Counted();
    return b.Usable() ? b.close(h) : kStatusNotLoaded;
}

// The child is nulled before the check, so a caller may test it even after kStatusNotLoaded.
INFOMGR_STATUS Enum(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type, IM_LONG index, INFOMGR_HANDLE* child) {
    InfoManagerBinding& b = Counted();
    *child = nullptr;
    return b.Usable() ? b.enumerate(parent, type, index, child, nullptr, nullptr) : kStatusNotLoaded;
}

// The length is taken by value, so anything the manager writes back into it is lost to the caller.
// SetInfo passes the caller's own pointer instead.
INFOMGR_STATUS GetInfo(INFOMGR_HANDLE h, IM_LONG infoType, void* buffer, IM_DWORD length) {
    InfoManagerBinding& b = Counted();
    return b.Usable() ? b.getInfo(h, infoType, 0, buffer, &length) : kStatusNotLoaded;
}

INFOMGR_STATUS SetInfo(INFOMGR_HANDLE h, IM_LONG setType, void* buffer, IM_DWORD* length) {
    InfoManagerBinding& b = Counted();
    return b.Usable() ? b.setInfo(h, setType, 0, buffer, length) : kStatusNotLoaded;
}

INFOMGR_STATUS Control(INFOMGR_HANDLE h, IM_LONG code, IM_DWORD direction, void* request, IM_DWORD length) {
    InfoManagerBinding& b = Counted();
    return b.Usable() ? b.control(h, code, direction, request, &length, nullptr, 0) : kStatusNotLoaded;
}

INFOMGR_STATUS GetPresence(INFOMGR_HANDLE h, INFOMGR_PRESENCE_INFO& presence) {
    // Taken straight from ProcessInfoManager rather than through Counted, which is what keeps
    // presence queries out of the tally.
    InfoManagerBinding& b = ProcessInfoManager();
    IM_DWORD length = sizeof presence;
    return b.Usable() ? b.getInfo(h, kInfoMgrInfoPresence, 0, &presence, &length) : kStatusNotLoaded;
}

}  // namespace im
}  // namespace nexa
