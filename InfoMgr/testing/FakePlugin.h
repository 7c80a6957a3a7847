// A scripted device plug-in for tests: answers enumerations from a tree of fake devices,
// answers every other request with recognisable bytes, and logs each request it receives.
#ifndef INFOMGR_TESTING_FAKEPLUGIN_H
#define INFOMGR_TESTING_FAKEPLUGIN_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "infomgr/IMPlugin.h"

namespace infomgr::testing {

struct FakeNode {
    IM_DWORD type = 0;
    std::vector<IM_BYTE> answer;  // the enumeration answer record
    std::vector<FakeNode> children;
};

FakeNode Host(IM_DWORD id, std::vector<FakeNode> children = {});
// Fibre Channel remote controllers are told apart by world-wide name, host-array remote
// devices by controller serial number: both are made from name.
FakeNode Remote(const std::string& name, std::vector<FakeNode> children = {});
FakeNode Chassis(const std::string& serial, std::vector<FakeNode> children = {});
FakeNode Physical(const std::string& serial, IM_BYTE target, IM_BYTE bus = 0, IM_BYTE lun = 0);
FakeNode Logical(IM_DWORD volume);

struct LoggedRequest {
    IM_WORD code = 0;
    IM_DEVICEPATH path{};
    IM_DWORD length = 0;
    // Pass-through requests.
    std::vector<IM_BYTE> cdb;
    IM_ADDL_DATA addl{};
    IM_WORD senseRoom = 0;
    IM_DWORD dataLength = 0;
    std::vector<IM_BYTE> data;
    // Request 31.
    std::vector<IM_BYTE> buffer;
};

class FakePlugin {
public:
    IM_DWORD classType = kInfoMgrObjectHostArray;
    std::vector<FakeNode> hosts;
    std::vector<LoggedRequest> log;
    // Asked first; an answer replaces the scripted behaviour.
    std::function<std::optional<int>(IM_REQUEST&)> hook;
    IM_VER_INFO version{0x00010002, 7};
    IM_WORD senseToReport = 0;             // sense bytes a pass-through reports (filled up to 40)
    std::optional<IM_DWORD> dataToReport;  // data length a pass-through reports; the given one when unset
    IM_BYTE deviceStatus = 0;

    int Serve(IM_REQUEST* request);
    void Reset();
    std::vector<IM_WORD> Codes() const;

private:
    const std::vector<FakeNode>* ChildrenFor(const IM_DEVICEPATH& path, IM_WORD code) const;
};

}  // namespace infomgr::testing

#endif  // INFOMGR_TESTING_FAKEPLUGIN_H
