// The scripted information manager of the libNexa tests (built as libvlmimgr.so in a
// folder of its own, so it never stands in for the real one).
#include "FakeInfoMgr.h"

#include <algorithm>

using fakeim::Call;
using fakeim::ControlAnswer;
using fakeim::Handle;
using fakeim::Object;

// Exports the C entry points of the information manager and answers them from one shared state
// that a test fetches through FakeInfoMgrState and fills beforehand. Each manager call is first
// recorded in that state, then its handle is resolved to an object of the tree, and the object's
// scripted answer goes back to the caller. Opening and enumerating create handles, and closing
// only marks them, so a test can later count what stayed open or was closed twice.
#define FAKE_EXPORT __attribute__((visibility("default")))

namespace {

// Reset runs once, on first use, because a default State has null fibre and array pointers; it
// creates the two root objects that root opens hand out.
fakeim::State& S() {
    static fakeim::State state;
    static bool ready = false;
    if (!ready) {
        state.Reset();
        ready = true;
    }
    return state;
}

// A null, unknown or closed handle gives nullptr, so callers handle all three with one check.
Object* ObjectOf(INFOMGR_HANDLE h) {
    Handle* x = S().Find(h);
    return x == nullptr || x->closed ? nullptr : x->object;
}

// The object id is taken while the handle is still open, so callers record before they act. The
// returned reference points into the calls vector and holds only until the next Record grows it or
// a test clears it.
Call& Record(const char* function, INFOMGR_HANDLE h) {
    Call c;
    c.function = function;
    if (Object* o = ObjectOf(h)) c.object = o->id;
    S().calls.push_back(c);
    return S().calls.back();
}

}  // namespace

extern "C" {

FAKE_EXPORT fakeim::State* FakeInfoMgrState() { return &S(); }

FAKE_EXPORT INFOMGR_STATUS InfoMgrInitStatus(void) {
    Record("InfoMgrInitStatus", nullptr);
    return S().initStatus;
}

FAKE_EXPORT INFOMGR_STATUS InfoMgrOpenObject(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type, PINFOMGR_HANDLE phObject,
                                             IM_PVOID, IM_DWORD*) {
    Record("InfoMgrOpenObject", parent).code = static_cast<IM_LONG>(type);
    if (S().initStatus != INFOMGR_STATUS_SUCCESS) return S().initStatus;
    // An open below a parent ignores the type and gives a second handle to the same object, so a
    // reload sees the same children and answers.
    if (parent != nullptr) {
        Object* below = ObjectOf(parent);
        if (below == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
        if (S().openBelowStatus != INFOMGR_STATUS_SUCCESS) return S().openBelowStatus;
        *phObject = S().NewHandle(*below);
        return INFOMGR_STATUS_SUCCESS;
    }
    Object* cls = nullptr;
    INFOMGR_STATUS status = INFOMGR_STATUS_NOT_IMPLEMENTED;
    if (type == kInfoMgrObjectFibreChannel || type == kInfoMgrObjectFibreChannelReload) cls = S().fibre;
    if (type == kInfoMgrObjectHostArray || type == kInfoMgrObjectHostArrayReload) cls = S().array;
    if (cls != nullptr) status = INFOMGR_STATUS_SUCCESS;
    // A scripted status replaces the computed one, so a test can make a root type that exists fail
    // to open.
    if (auto it = S().openStatus.find(type); it != S().openStatus.end()) status = it->second;
    if (status != INFOMGR_STATUS_SUCCESS) return status;
    *phObject = S().NewHandle(*cls);
    return INFOMGR_STATUS_SUCCESS;
}

FAKE_EXPORT INFOMGR_STATUS InfoMgrCloseObject(INFOMGR_HANDLE h) {
    Record("InfoMgrCloseObject", h);
    Handle* x = S().Find(h);
    if (x == nullptr || x->closed) {
        ++S().badCloses;
        return INFOMGR_STATUS_INVALID_HANDLE;
    }
    // The entry stays in the deque after closing; that is how a second close of the same handle is
    // still found and counted in badCloses.
    x->closed = true;
    return INFOMGR_STATUS_SUCCESS;
}

FAKE_EXPORT INFOMGR_STATUS InfoMgrEnumObject(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type, IM_LONG index,
                                             PINFOMGR_HANDLE phChild, IM_PVOID, IM_DWORD*) {
    Call& c = Record("InfoMgrEnumObject", parent);
    c.code = static_cast<IM_LONG>(type);
    c.index = index;
    *phChild = nullptr;
    Object* o = ObjectOf(parent);
    if (o == nullptr) return INFOMGR_STATUS_INVALID_HANDLE;
    if (o->enumStatus != INFOMGR_STATUS_SUCCESS) return o->enumStatus;
    auto it = o->children.find(type);
    // An index equal to the child count ends the enumeration: with three children, 0 to 2 give
    // handles and 3 answers no more objects.
    if (it == o->children.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.size()) {
        return INFOMGR_STATUS_NO_MORE_OBJECTS;
    }
    *phChild = S().NewHandle(*it->second[static_cast<std::size_t>(index)]);
    return INFOMGR_STATUS_SUCCESS;
}

FAKE_EXPORT INFOMGR_STATUS InfoMgrGetObjectInfo(INFOMGR_HANDLE h, IM_LONG infoType, IM_LONG, IM_PVOID buffer,
                                                IM_DWORD* pLength) {
    Call& c = Record("InfoMgrGetObjectInfo", h);
    c.code = infoType;
    c.size = *pLength;
    Object* o = ObjectOf(h);
    if (o == nullptr) return INFOMGR_STATUS_INVALID_HANDLE;
    auto it = o->info.find(infoType);
    if (it == o->info.end()) return INFOMGR_STATUS_UNSUPPORTED;
    // A failing answer leaves the buffer untouched. A short buffer gets only the bytes that fit,
    // and the length is not written back.
    if (it->second.status == INFOMGR_STATUS_SUCCESS && !it->second.bytes.empty()) {
        std::memcpy(buffer, it->second.bytes.data(), std::min<std::size_t>(*pLength, it->second.bytes.size()));
    }
    return it->second.status;
}

FAKE_EXPORT INFOMGR_STATUS InfoMgrSetObjectInfo(INFOMGR_HANDLE h, IM_LONG setType, IM_LONG, IM_PVOID buffer,
                                                IM_DWORD* pLength) {
    Call& c = Record("InfoMgrSetObjectInfo", h);
    c.code = setType;
    c.size = pLength == nullptr ? 0 : *pLength;
    // The bytes are only kept in the record; the object's info answers do not change, so a later
    // get returns what the test scripted.
    if (buffer != nullptr && pLength != nullptr) {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        c.dataOut.assign(p, p + *pLength);
    }
    Object* o = ObjectOf(h);
    return o == nullptr ? INFOMGR_STATUS_INVALID_HANDLE : o->setStatus;
}

FAKE_EXPORT INFOMGR_STATUS InfoMgrControlObject(INFOMGR_HANDLE h, IM_LONG code, IM_DWORD direction, IM_PVOID buffer,
                                                IM_DWORD* pLength, IM_PVOID, IM_DWORD) {
    Call& c = Record("InfoMgrControlObject", h);
    c.code = code;
    c.direction = direction;
    Object* o = ObjectOf(h);
    if (o == nullptr) return INFOMGR_STATUS_INVALID_HANDLE;
    void* data = nullptr;
    IM_DWORD* dataSize = nullptr;
    void* sense = nullptr;
    IM_DWORD* senseSize = nullptr;
    std::uint8_t* deviceStatus = nullptr;
    IM_WORD* commandStatus = nullptr;
    // The request must have exactly the size of its structure. Both branches point the same six
    // variables into the caller's request, so the code below serves BMIC and SCSI alike.
    if (code == kInfoMgrControlBmic && *pLength == sizeof(INFOMGR_BMIC_REQUEST)) {
        auto* r = static_cast<INFOMGR_BMIC_REQUEST*>(buffer);
        c.command = r->bCommand;
        c.details = r->dwDetails;
        c.lun = r->bLUN;
        c.timeout = r->dwTimeoutInSec;
        c.senseRoom = r->dwBMICResultSize;
        data = r->pIOBuffer;
        dataSize = &r->dwIOBufferSize;
        sense = r->pBMICResult;
        senseSize = &r->dwBMICResultSize;
        deviceStatus = &r->bDeviceStatus;
        commandStatus = &r->wCommandStatus;
    } else if (code == kInfoMgrControlScsi && *pLength == sizeof(INFOMGR_SCSI_REQUEST)) {
        auto* r = static_cast<INFOMGR_SCSI_REQUEST*>(buffer);
        const auto* cdb = static_cast<const std::uint8_t*>(r->pCDB);
        c.cdb.assign(cdb, cdb + r->bCDBSize);
        c.flags = r->dwHostSCSIFlags;
        c.timeout = r->dwTimeoutInSec;
        c.senseRoom = r->dwSCSIResultSize;
        data = r->pIOBuffer;
        dataSize = &r->dwIOBufferSize;
        sense = r->pSCSIResult;
        senseSize = &r->dwSCSIResultSize;
        deviceStatus = &r->bDeviceStatus;
        commandStatus = &r->wCommandStatus;
    } else {
        return INFOMGR_STATUS_BAD_ARGUMENT;
    }
    c.size = *dataSize;
    // The buffer is copied before any answer can overwrite it, whatever the direction, so dataOut
    // shows what the caller passed in.
    if (data != nullptr) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        c.dataOut.assign(p, p + *dataSize);
    }
    ControlAnswer a;
    // Queued answers are used up one per call, then the responder takes over; with neither, the
    // default answer is success without data.
    if (!o->control.empty()) {
        a = o->control.front();
        o->control.pop_front();
    } else if (o->responder) {
        a = o->responder(c, data);
    }
    // Truncated and larger-buffer statuses still deliver data and sense; any other failure returns
    // with the request's sizes and statuses unchanged.
    if (a.status != INFOMGR_STATUS_SUCCESS && a.status != INFOMGR_STATUS_BUFFER_TRUNCATED &&
        a.status != INFOMGR_STATUS_BUFFER_LARGER) {
        return a.status;
    }
    if (data != nullptr) {
        const std::size_t n = std::min<std::size_t>(*dataSize, a.data.size());
        // A 68-byte answer to a 512-byte buffer sets the size to 68, while an empty answer leaves
        // it at 512.
        if (n > 0) {
            std::memcpy(data, a.data.data(), n);
            *dataSize = static_cast<IM_DWORD>(n);
        }
    }
    *deviceStatus = a.deviceStatus;
    *commandStatus = a.commandStatus;
    // Unlike the data size, the sense size is written even when no sense came, so it drops to 0.
    if (sense != nullptr) {
        const std::size_t n = std::min<std::size_t>(*senseSize, a.sense.size());
        if (n > 0) std::memcpy(sense, a.sense.data(), n);
        *senseSize = static_cast<IM_DWORD>(n);
    }
    return a.status;
}

}  // extern "C"
