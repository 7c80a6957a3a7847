// Machine files, journal access and pass-through helpers of the seam tests.
#include "SeamFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DriverAccess.h"

namespace vlmsim::testing {
namespace {

// Points the seam at a fresh folder before any test runs.
class SimulatedMachine : public ::testing::Environment {
public:
    // Runs once, ahead of the first test. mkdtemp writes the generated name over the X's, so the
    // pattern has to be a writable array. Folder() must be set before the two paths are exported,
    // since both are built from it.
    void SetUp() override {
        char pattern[] = "/tmp/vlmsim-test-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        Folder() = dir;
        ::setenv(VLMSIM_MACHINE_ENV, MachinePath().c_str(), 1);
        ::setenv(VLMSIM_JOURNAL_ENV, JournalPath().c_str(), 1);
    }
    // Also takes the temporary file of a writer killed while saving.
    void TearDown() override {
        // The error_code overload reports a failed removal through its argument instead of
        // throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    }
    // A function-local static is built on first use, so the path functions do not depend on the
    // order in which static objects are initialised. It stays empty until SetUp() fills it.
    static std::string& Folder() {
        static std::string folder;
        return folder;
    }
};

// Registered while statics are initialised, before main() runs the tests. GoogleTest takes
// ownership and deletes the object, so nothing here may delete it.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SimulatedMachine);

}  // namespace

std::string MachinePath() { return SimulatedMachine::Folder() + "/machine"; }
std::string JournalPath() { return SimulatedMachine::Folder() + "/journal"; }

// Each test begins without a machine file or a journal. A fatal failure of the first check ends
// SetUp() before it touches a file, and GoogleTest then skips the test body.
void SeamTest::SetUp() {
    ASSERT_TRUE(vlm::drv::IsSimulated());
    WriteMachine("");
    ::unlink(JournalPath().c_str());
}

void SeamTest::TearDown() {
    for (int fd : fds_) vlm::drv::Close(fd);
}

void SeamTest::WriteMachine(const std::string& text) {
    // A new lock file makes every process read the new machine.
    ::unlink((MachinePath() + ".lock").c_str());
    ::unlink(MachinePath().c_str());
    if (text.empty()) return;
    std::ofstream(MachinePath()) << text;
}

std::string SeamTest::ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SeamTest::JournalLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(JournalPath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A failed open is returned to the test as a negative number and not recorded; descriptors that
// did open are closed by TearDown().
int SeamTest::OpenNode(int controller, int disk) {
    const std::string path = "/dev/cciss/c" + std::to_string(controller) + "d" + std::to_string(disk);
    const int fd = vlm::drv::Open(path.c_str(), O_RDWR);
    if (fd >= 0) fds_.push_back(fd);
    return fd;
}

// With details 0x01020304 and size 512, bytes 2 to 5 of the CDB become 01 02 03 04 and bytes 7 and
// 8 become 02 00.
Passthru Bmic(int fd, uint8_t command, uint8_t unit, uint32_t details, void* buffer, uint16_t size, bool write,
              const uint8_t* lun) {
    Passthru p;
    // Without an address the LUN field keeps the zeros of Passthru's initialiser; otherwise lun
    // must point to at least 8 bytes.
    if (lun != nullptr) std::memcpy(&p.io.LUN_info, lun, 8);
    p.io.Request.CDBLen = 16;
    p.io.Request.Type.Type = TYPE_CMD;
    p.io.Request.Type.Attribute = ATTR_SIMPLE;
    // A size of 0 decides first: such a command has no transfer direction even when write is set.
    p.io.Request.Type.Direction = size == 0 ? XFER_NONE : write ? XFER_WRITE : XFER_READ;
    uint8_t* cdb = p.io.Request.CDB;
    cdb[0] = write ? 0x27 : 0x26;
    cdb[1] = unit;
    cdb[2] = uint8_t(details >> 24);
    cdb[3] = uint8_t(details >> 16);
    cdb[4] = uint8_t(details >> 8);
    cdb[5] = uint8_t(details);
    cdb[6] = command;
    cdb[7] = uint8_t(size >> 8);
    cdb[8] = uint8_t(size);
    p.io.buf_size = size;
    p.io.buf = static_cast<BYTE*>(buffer);
    // Cleared so that an old value is not taken for this call's error, and saved right after the
    // call before anything else can change it.
    errno = 0;
    p.rc = vlm::drv::Ioctl(fd, CCISS_PASSTHRU, &p.io);
    p.error = errno;
    return p;
}

Passthru Scsi(int fd, std::vector<uint8_t> cdb, void* buffer, uint16_t size, int direction, const uint8_t* lun) {
    Passthru p;
    if (lun != nullptr) std::memcpy(&p.io.LUN_info, lun, 8);
    p.io.Request.CDBLen = uint8_t(cdb.size());
    p.io.Request.Type.Type = TYPE_CMD;
    p.io.Request.Type.Attribute = ATTR_SIMPLE;
    p.io.Request.Type.Direction = uint8_t(direction);
    // The copy is bounded by the 16 bytes of the CDB array; a shorter command leaves the rest
    // zero.
    std::memcpy(p.io.Request.CDB, cdb.data(), std::min<size_t>(cdb.size(), 16));
    p.io.buf_size = size;
    p.io.buf = static_cast<BYTE*>(buffer);
    errno = 0;
    p.rc = vlm::drv::Ioctl(fd, CCISS_PASSTHRU, &p.io);
    p.error = errno;
    return p;
}

// Each byte is widened before its shift, as a promoted signed int could overflow at 24 bits. Bytes
// 78 56 34 12 give 0x12345678, at any alignment.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace vlmsim::testing
