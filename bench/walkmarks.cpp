// A stand-in libvlmimgr for bench/journal-compare.sh: forwards every call to the
// real library and writes "walk-begin" and "walk-end" lines into the simulator
// journal around each open, where every detection walk runs. Preloaded, it also
// fixes the clock at VLM_WALKMARKS_TIME, so that two runs write the same stamps.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "infomgr/InfoMgr.h"

namespace {

// Sits between a caller and the real library under the same function names. Each InfoMgr function
// looks up its namesake through Real and passes its arguments on unchanged; only InfoMgrOpenObject
// adds something, a Mark before and after the call. The exported time() works on its own and
// answers from the environment.
void* Real(const char* name) {
    // Loaded on the first call and kept for the life of the process, so a later change of the
    // variable has no effect. A failed load is kept too.
    static void* library = [] {
        const char* path = std::getenv("VLM_WALKMARKS_REAL");
        return path != nullptr ? dlopen(path, RTLD_NOW) : nullptr;
    }();
    return library != nullptr ? dlsym(library, name) : nullptr;
}

void Mark(const char* what) {
    const char* journal = std::getenv("VLM_SIM_JOURNAL");
    if (journal == nullptr) return;
    // Opened anew for each mark and in append mode, so the line lands after whatever other writers
    // have put into the journal by then.
    const int fd = open(journal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = std::to_string(getpid()) + " " + what + "\n";
    // A failed write is ignored on purpose: a lost mark must not change the outcome of the
    // forwarded call.
    if (write(fd, line.data(), line.size()) < 0) {
    }
    close(fd);
}

}  // namespace

// Calls the looked-up function at once, so VLM_WALKMARKS_REAL has to name a library that loads and
// has that function.
#define FORWARD(name, pfn, ...) reinterpret_cast<pfn>(Real(name))(__VA_ARGS__)

extern "C" {

// Has C linkage and the C library's signature, so a preloaded copy is found first. With the
// variable at 1000, each call returns 1000 and stores it through now unless that is null.
time_t time(time_t* now) {
    const char* fixed = std::getenv("VLM_WALKMARKS_TIME");
    const time_t t = fixed != nullptr ? time_t(std::strtoll(fixed, nullptr, 10)) : 0;
    if (now != nullptr) *now = t;
    return t;
}

INFOMGR_STATUS InfoMgrInitStatus(void) { return FORWARD("InfoMgrInitStatus", PFN_InfoMgrInitStatus); }

INFOMGR_STATUS InfoMgrOpenObject(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type, PINFOMGR_HANDLE object, IM_PVOID r1,
                                 IM_DWORD* r2) {
    Mark("walk-begin");
    // The status is held back until the end mark is written, so a failed open also leaves a
    // complete pair.
    const INFOMGR_STATUS s = FORWARD("InfoMgrOpenObject", PFN_InfoMgrOpenObject, parent, type, object, r1, r2);
    Mark("walk-end");
    return s;
}

INFOMGR_STATUS InfoMgrCloseObject(INFOMGR_HANDLE h) { return FORWARD("InfoMgrCloseObject", PFN_InfoMgrCloseObject, h); }

INFOMGR_STATUS InfoMgrEnumObject(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type, IM_LONG index, PINFOMGR_HANDLE child,
                                 IM_PVOID r1, IM_DWORD* r2) {
    return FORWARD("InfoMgrEnumObject", PFN_InfoMgrEnumObject, parent, type, index, child, r1, r2);
}

INFOMGR_STATUS InfoMgrGetObjectInfo(INFOMGR_HANDLE h, IM_LONG type, IM_LONG flags, IM_PVOID buffer, IM_DWORD* length) {
    return FORWARD("InfoMgrGetObjectInfo", PFN_InfoMgrGetObjectInfo, h, type, flags, buffer, length);
}

INFOMGR_STATUS InfoMgrSetObjectInfo(INFOMGR_HANDLE h, IM_LONG type, IM_LONG reserved, IM_PVOID buffer,
                                    IM_DWORD* length) {
    return FORWARD("InfoMgrSetObjectInfo", PFN_InfoMgrSetObjectInfo, h, type, reserved, buffer, length);
}

INFOMGR_STATUS InfoMgrControlObject(INFOMGR_HANDLE h, IM_LONG code, IM_DWORD direction, IM_PVOID buffer,
                                    IM_DWORD* length, IM_PVOID extra, IM_DWORD extraLength) {
    return FORWARD("InfoMgrControlObject", PFN_InfoMgrControlObject, h, code, direction, buffer, length, extra,
                   extraLength);
}

}  // extern "C"
