// The command chain over copies of the example machine for the service tests:
// the machine with lines added to its first controller, and the machine whose
// failed drive belongs to a logical drive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CommandChain.h"

class ServiceChainTest : public CommandChainTest {
protected:
    using CommandChainTest::CommandChainTest;

    // A machine-file line storing a 512-byte block of the command with these bytes set.
    static std::string StoredBlock(int command, const std::vector<std::pair<std::size_t, std::uint8_t>>& bytes);
    // The text after " = " of the probe line that starts with the prefix.
    static std::string ValueOf(const std::vector<std::string>& lines, const std::string& prefix);
    // The example machine with lines added to its first controller's section.
    static std::string ExampleMachineWith(const std::string& firstControllerLines);
    // The example machine whose failed drive 1:3 is a member of a third
    // logical drive, RAID 5 over 0:3, 1:2 and 1:3 in array C, laid out by a
    // request step while the drive was healthy.
    std::string DegradedMachine();
};
