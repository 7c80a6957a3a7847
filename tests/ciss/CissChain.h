// Runs the information manager with the CISS plug-in on a simulated machine,
// each scenario in a child process so every test starts from a fresh library,
// and sends BMIC and SCSI requests through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "infomgr/IMPlugin.h"
#include "infomgr/InfoMgr.h"

namespace vlm::ciss::chain {

using support::BinDir;

// The exports of libvlmimgr, bound by name as the command library binds them.
struct InfoMgrApi {
    PFN_InfoMgrInitStatus InitStatus = nullptr;
    PFN_InfoMgrOpenObject OpenObject = nullptr;
    PFN_InfoMgrCloseObject CloseObject = nullptr;
    PFN_InfoMgrEnumObject EnumObject = nullptr;
    PFN_InfoMgrGetObjectInfo GetObjectInfo = nullptr;
    PFN_InfoMgrSetObjectInfo SetObjectInfo = nullptr;
    PFN_InfoMgrControlObject ControlObject = nullptr;

    // Opens the host-array class; null on failure.
    INFOMGR_HANDLE OpenHostArray() const;
    // The index-th child of the type, or null.
    INFOMGR_HANDLE Child(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type, int index) const;
    // Every child of the type, in order.
    std::vector<INFOMGR_HANDLE> Children(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type) const;
};

// One BMIC command as libNexa sends it, with what came back.
struct BmicResult {
    INFOMGR_STATUS status = 0;
    INFOMGR_BMIC_REQUEST request{};
    std::vector<uint8_t> data;
    std::vector<uint8_t> sense;
};
BmicResult SendBmic(const InfoMgrApi& api, INFOMGR_HANDLE h, uint8_t command, uint8_t unit, uint32_t details,
                    size_t size, IM_DWORD direction = kInfoMgrDirectionRead, IM_DWORD senseRoom = 40);

struct ScsiResult {
    INFOMGR_STATUS status = 0;
    INFOMGR_SCSI_REQUEST request{};
    std::vector<uint8_t> data;
    std::vector<uint8_t> sense;
};
ScsiResult SendScsi(const InfoMgrApi& api, INFOMGR_HANDLE h, std::vector<uint8_t> cdb, size_t size,
                    IM_DWORD direction = kInfoMgrDirectionRead, IM_DWORD senseRoom = 40);

class CissChainTest : public support::ChainMachineTest {
protected:
    explicit CissChainTest(std::vector<std::string> plugins = {"libvlmcissimgr.so"})
        : ChainMachineTest("ciss-chain", Plugin::kInFolder, std::move(plugins)) {}

    // Runs the scenario in a child process with the variables set and
    // libvlmimgr freshly loaded; its failures fail this test.
    void InChild(const std::function<void(const InfoMgrApi&)>& scenario);
};

}  // namespace vlm::ciss::chain
