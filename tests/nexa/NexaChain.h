// Runs libNexa over the real information manager, the CISS plug-in and the simulated
// machine: a temporary configuration folder, machine file and journal, and each
// scenario in a child process so that every one starts with fresh libraries.
#ifndef TESTS_NEXA_NEXACHAIN_H
#define TESTS_NEXA_NEXACHAIN_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nexa/NexaCallTable.h"

// Calls slot `name` of the scenario's table with its own type.
#define CHAIN(name) (reinterpret_cast<PFN_##name>(nexa.table[kSlot##name]))

struct NexaLibrary {
  NexaSlotFunction table[kNexaCallTableSlots] = {};
  NEXA_HANDLE host = 0;  // what RegisterHostContext answered
};

class NexaChainTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void WriteMachine(const std::string& text);
  // Runs the scenario in a child process with libNexa loaded and the host registered.
  void InChild(const std::function<void(NexaLibrary&)>& scenario);
  std::vector<std::string> JournalLinesWith(const std::vector<std::string>& parts) const;

  std::string dir_;
  std::string machine_;
  std::string journal_;
};

// Registers the index-th controller that FindPciIdX finds by class code; 0 when none.
NEXA_HANDLE RegisterPciController(NexaLibrary& nexa, std::uint8_t index);

#endif  // TESTS_NEXA_NEXACHAIN_H
