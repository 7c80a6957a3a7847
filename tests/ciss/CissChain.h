// Runs the information manager with the CISS plug-in on a simulated machine:
// a temporary root-owned configuration folder, machine file and journal, and
// each scenario in a child process so every test starts from a fresh library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "infomgr/IMPlugin.h"
#include "infomgr/InfoMgr.h"

namespace vlm::ciss::chain {

// The folder of the deliverables: VLM_BIN_DIR under ctest, else bin/ beside tests/.
std::string BinDir();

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

class CissChainTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The machine file's text (the simulator's format).
  void WriteMachine(const std::string& text);
  // Runs the scenario in a child process with the variables set and
  // libvlmimgr freshly loaded; its failures fail this test.
  void InChild(const std::function<void(const InfoMgrApi&)>& scenario);
  // The journal the simulator wrote, and its lines.
  std::string Journal() const;
  std::vector<std::string> JournalLines() const;
  // Journal lines that hold every one of the parts.
  std::vector<std::string> JournalLinesWith(const std::vector<std::string>& parts) const;
  void ClearJournal() const;

  std::string dir_;
  std::string machine_;
  std::string journal_;
};

}  // namespace vlm::ciss::chain
