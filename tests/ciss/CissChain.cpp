// The chain harness: libvlmimgr bound in each scenario's process, and request helpers.
#include "CissChain.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace vlm::ciss::chain {
namespace {

// F is deduced from the member passed in, so each export gets its own function type without a cast
// at the call. If the name is not found, f is left null and the result is false.
template <typename F>
bool Bind(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(library, name));
    return f != nullptr;
}

}  // namespace

INFOMGR_HANDLE InfoMgrApi::OpenHostArray() const {
    INFOMGR_HANDLE h = nullptr;
    if (OpenObject(nullptr, kInfoMgrObjectHostArray, &h, nullptr, nullptr) != INFOMGR_STATUS_SUCCESS) return nullptr;
    return h;
}

INFOMGR_HANDLE InfoMgrApi::Child(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type, int index) const {
    INFOMGR_HANDLE h = nullptr;
    if (EnumObject(parent, type, index, &h, nullptr, nullptr) != INFOMGR_STATUS_SUCCESS) return nullptr;
    return h;
}

std::vector<INFOMGR_HANDLE> InfoMgrApi::Children(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type) const {
    std::vector<INFOMGR_HANDLE> out;
    // Ends at the first index that gives null. A failed enumeration therefore looks like the end
    // of the list, and objects after it are not returned.
    for (int i = 0; INFOMGR_HANDLE h = Child(parent, type, i); ++i) out.push_back(h);
    return out;
}

BmicResult SendBmic(const InfoMgrApi& api, INFOMGR_HANDLE h, uint8_t command, uint8_t unit, uint32_t details,
                    size_t size, IM_DWORD direction, IM_DWORD senseRoom) {
    BmicResult r;
    r.data.assign(size, 0);
    // The sense buffer is larger than the default senseRoom and filled with 0xEE, so a test can
    // see whether bytes past the room were written. senseRoom must not exceed these 64 bytes.
    r.sense.assign(64, 0xEE);
    r.request.bCommand = command;
    r.request.bLUN = unit;
    r.request.dwDetails = details;
    // The request points into the vectors of r. A copy of the result would still point at the
    // buffers of the one it was copied from.
    r.request.pIOBuffer = r.data.empty() ? nullptr : r.data.data();
    r.request.dwIOBufferSize = IM_DWORD(size);
    r.request.pBMICResult = r.sense.data();
    r.request.dwBMICResultSize = senseRoom;
    IM_DWORD length = sizeof r.request;
    r.status = api.ControlObject(h, kInfoMgrControlBmic, direction, &r.request, &length, nullptr, 0);
    return r;
}

ScsiResult SendScsi(const InfoMgrApi& api, INFOMGR_HANDLE h, std::vector<uint8_t> cdb, size_t size, IM_DWORD direction,
                    IM_DWORD senseRoom) {
    ScsiResult r;
    r.data.assign(size, 0);
    r.sense.assign(64, 0xEE);
    // Points into the by-value parameter, so this pointer is valid only until the function
    // returns.
    r.request.pCDB = cdb.data();
    r.request.bCDBSize = IM_BYTE(cdb.size());
    r.request.pIOBuffer = r.data.empty() ? nullptr : r.data.data();
    r.request.dwIOBufferSize = IM_DWORD(size);
    r.request.pSCSIResult = r.sense.data();
    r.request.dwSCSIResultSize = senseRoom;
    IM_DWORD length = sizeof r.request;
    r.status = api.ControlObject(h, kInfoMgrControlScsi, direction, &r.request, &length, nullptr, 0);
    return r;
}

void CissChainTest::InChild(const std::function<void(const InfoMgrApi&)>& scenario) {
    RunScenario([&scenario] {
        InfoMgrApi api;
        void* library = support::RequireFromBin("libvlmimgr.so", RTLD_NOW | RTLD_LOCAL);
        // The chain stops at the first export that cannot be bound, so the dlerror text printed
        // below belongs to that one.
        bool bound = Bind(library, "InfoMgrInitStatus", api.InitStatus) &&
                     Bind(library, "InfoMgrOpenObject", api.OpenObject) &&
                     Bind(library, "InfoMgrCloseObject", api.CloseObject) &&
                     Bind(library, "InfoMgrEnumObject", api.EnumObject) &&
                     Bind(library, "InfoMgrGetObjectInfo", api.GetObjectInfo) &&
                     Bind(library, "InfoMgrSetObjectInfo", api.SetObjectInfo) &&
                     Bind(library, "InfoMgrControlObject", api.ControlObject);
        if (!bound) {
            std::fprintf(stderr, "libvlmimgr.so of %s lacks an export: %s\n", BinDir().c_str(), dlerror());
            // _exit does not flush stdio buffers, so the message is flushed before it.
            std::fflush(stderr);
            _exit(2);
        }
        scenario(api);
    });
}

}  // namespace vlm::ciss::chain
