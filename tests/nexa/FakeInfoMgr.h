// A scripted stand-in for libvlmimgr in the libNexa tests: a small object tree,
// answers set by the test, and a record of every request libNexa makes.
#ifndef TESTS_NEXA_FAKEINFOMGR_H
#define TESTS_NEXA_FAKEINFOMGR_H

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "infomgr/InfoMgr.h"

namespace fakeim {

// A request as the fake received it.
struct Call {
    std::string function;
    int object = -1;    // id of the object behind the handle, -1 when none
    IM_LONG code = 0;   // object, information, set or control type
    IM_LONG index = 0;  // enumeration index
    IM_DWORD direction = 0;
    std::uint8_t command = 0;  // BMIC
    IM_DWORD details = 0;
    std::uint8_t lun = 0;
    IM_DWORD size = 0;  // data size (BMIC, SCSI) or set length
    IM_DWORD timeout = 0;
    IM_DWORD senseRoom = 0;
    std::vector<std::uint8_t> cdb;  // SCSI
    IM_DWORD flags = 0;
    std::vector<std::uint8_t> dataOut;  // the data buffer as it was sent
};

struct ControlAnswer {
    INFOMGR_STATUS status = INFOMGR_STATUS_SUCCESS;
    std::uint8_t deviceStatus = 0;
    std::uint16_t commandStatus = 0;
    std::vector<std::uint8_t> sense;
    std::vector<std::uint8_t> data;  // copied into the caller's buffer
};

struct InfoAnswer {
    INFOMGR_STATUS status = INFOMGR_STATUS_SUCCESS;
    std::vector<std::uint8_t> bytes;
};

struct Object {
    int id = 0;
    INFOMGR_OBJECT_TYPE type = 0;
    std::map<INFOMGR_OBJECT_TYPE, std::vector<Object*>> children;
    std::map<IM_LONG, InfoAnswer> info;
    INFOMGR_STATUS enumStatus = INFOMGR_STATUS_SUCCESS;  // non-zero: every enumeration answers it
    INFOMGR_STATUS setStatus = INFOMGR_STATUS_SUCCESS;
    std::deque<ControlAnswer> control;  // answered in order, then `responder`
    std::function<ControlAnswer(const Call&, void* buffer)> responder;

    template <typename Record>
    void SetInfo(IM_LONG type, const Record& r, INFOMGR_STATUS status = INFOMGR_STATUS_SUCCESS) {
        InfoAnswer a{status, std::vector<std::uint8_t>(sizeof r)};
        std::memcpy(a.bytes.data(), &r, sizeof r);
        info[type] = a;
    }
    void FailInfo(IM_LONG type, INFOMGR_STATUS status) { info[type] = InfoAnswer{status, {}}; }
};

struct Handle {
    Object* object = nullptr;
    bool closed = false;
};

struct State {
    INFOMGR_STATUS initStatus = INFOMGR_STATUS_SUCCESS;
    std::map<INFOMGR_OBJECT_TYPE, INFOMGR_STATUS> openStatus;
    // The answer to an open below a device (a reload of one controller).
    INFOMGR_STATUS openBelowStatus = INFOMGR_STATUS_SUCCESS;
    std::deque<Object> objects;
    std::deque<Handle> handles;
    std::vector<Call> calls;
    int badCloses = 0;  // closes of a handle already closed or never made
    Object* fibre = nullptr;
    Object* array = nullptr;

    void Reset() {
        initStatus = INFOMGR_STATUS_SUCCESS;
        openStatus.clear();
        openBelowStatus = INFOMGR_STATUS_SUCCESS;
        objects.clear();
        handles.clear();
        calls.clear();
        badCloses = 0;
        fibre = &NewObject(kInfoMgrObjectFibreChannel);
        array = &NewObject(kInfoMgrObjectHostArray);
    }

    Object& NewObject(INFOMGR_OBJECT_TYPE type) {
        objects.push_back(Object{});
        objects.back().id = static_cast<int>(objects.size());
        objects.back().type = type;
        return objects.back();
    }

    Object& AddChild(Object& parent, INFOMGR_OBJECT_TYPE type) {
        Object& child = NewObject(type);
        parent.children[type].push_back(&child);
        return child;
    }

    INFOMGR_HANDLE NewHandle(Object& object) {
        handles.push_back(Handle{&object, false});
        return &handles.back();
    }

    Handle* Find(INFOMGR_HANDLE h) {
        for (Handle& x : handles) {
            if (&x == h) return &x;
        }
        return nullptr;
    }

    int OpenHandles() const {
        int n = 0;
        for (const Handle& h : handles) n += h.closed ? 0 : 1;
        return n;
    }

    int Count(const std::string& function) const {
        int n = 0;
        for (const Call& c : calls) n += c.function == function ? 1 : 0;
        return n;
    }

    std::vector<Call> Controls() const {
        std::vector<Call> out;
        for (const Call& c : calls) {
            if (c.function == "InfoMgrControlObject") out.push_back(c);
        }
        return out;
    }
};

}  // namespace fakeim

// The fake's one state, reached by the test through dlsym.
extern "C" fakeim::State* FakeInfoMgrState();
typedef fakeim::State* (*PFN_FakeInfoMgrState)();

#endif  // TESTS_NEXA_FAKEINFOMGR_H
