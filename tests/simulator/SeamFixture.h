// A machine file of its own for each test, and cciss pass-through helpers that
// go through the driver-access seam as the plug-ins do.
#pragma once

#include <linux/cciss_ioctl.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vlmsim::testing {

// The test program's machine and journal files (one pair per process, set
// before the first driver call).
std::string MachinePath();
std::string JournalPath();

class SeamTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Replaces the machine file (an empty text removes it: the default machine
    // is created on the next call).
    static void WriteMachine(const std::string& text);
    static std::string ReadFile(const std::string& path);
    static std::vector<std::string> JournalLines();
    // Opens "/dev/cciss/c<c>d<d>" read-write.
    int OpenNode(int controller = 0, int disk = 0);

    std::vector<int> fds_;
};

struct Passthru {
    int rc = 0;
    int error = 0;
    IOCTL_Command_struct io{};
};

// A BMIC command: CDB 0x26 (read) or 0x27 (write), unit, details most
// significant byte first, command, size.
Passthru Bmic(int fd, uint8_t command, uint8_t unit, uint32_t details, void* buffer, uint16_t size, bool write,
              const uint8_t* lun = nullptr);
// A SCSI command block.
Passthru Scsi(int fd, std::vector<uint8_t> cdb, void* buffer, uint16_t size, int direction,
              const uint8_t* lun = nullptr);

uint32_t Le32(const uint8_t* p);
uint32_t Be32(const uint8_t* p);

}  // namespace vlmsim::testing
