// The simulated machine behind the seam, driven with the real cciss ioctls
// as the plug-ins send them.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DriverAccess.h"
#include "SeamFixture.h"

namespace vlmsim::testing {
namespace {

using vlm::drv::Close;
using vlm::drv::Ioctl;
using vlm::drv::Open;

// Command bytes for the Bmic helper. kSetConfig is sent with the helper's last argument true,
// which makes it a write; the others are sent as reads.
constexpr uint8_t kIdentifyController = 0x11, kIdentifyLogical = 0x10, kLogicalStatus = 0x12, kIdentifyPhysical = 0x15,
                  kSenseConfig = 0x50, kSetConfig = 0x51;

// Runs `body` in a child process and returns its exit status (0 = success).
int InChild(const std::function<int()>& body) {
    // The child starts with a copy of this process's memory, and what it changes there is lost
    // when it ends. A result the parent sees afterwards must have gone through the machine's
    // files. _exit keeps the child from running the exit handlers and from continuing the test
    // run.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal is reported as 128 plus the signal number, so the alarm signal,
    // 14, gives 142 and cannot be taken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A configuration block for drives (bus, target) of a controller with
// extended targets, of `cylinders` x 64 heads x 32 sectors.
std::vector<uint8_t> ConfigBlock(int raid, std::vector<std::pair<int, int>> drives, uint16_t cylinders,
                                 uint16_t stripe = 32, uint32_t offset = 0) {
    std::vector<uint8_t> b(512, 0);
    b[0] = 0x11, b[1] = 0x22, b[2] = 0x33, b[3] = 0xA4;  // signature
    // The count is taken from the list and so agrees with the drive map below. Tests that need a
    // disagreement overwrite byte 10 afterwards.
    b[10] = uint8_t(drives.size());
    b[12] = uint8_t(raid);
    // Stored with the low byte first: 60000 is 0xEA60 and becomes 0x60, 0xEA. The volume size
    // follows from the geometry, so 100 cylinders give 100 x 64 x 32 = 204800 sectors.
    b[30] = uint8_t(cylinders), b[31] = uint8_t(cylinders >> 8);
    b[32] = 64;
    b[44] = 32;
    b[50] = uint8_t(stripe), b[51] = uint8_t(stripe >> 8);
    std::memcpy(&b[66], &offset, 4);
    for (auto [bus, target] : drives) {
        // Each bus takes 16 bits of the map. Bus 1 target 2 is bit 18, which is bit 2 of byte 100.
        const int p = bus * 16 + target;
        b[98 + p / 8] |= uint8_t(1 << (p % 8));
    }
    b[200] = 0x5A;  // a byte the controller does not interpret comes back as sent
    return b;
}

class CcissSeam : public SeamTest {};

TEST_F(CcissSeam, DefaultMachineAppearsOnFirstUse) {
    // The node has to be opened before the file is read, because it is the first use that writes
    // the default machine.
    ASSERT_GE(OpenNode(), 0);
    const std::string text = ReadFile(MachinePath());
    EXPECT_NE(text.find("[controller 0]"), std::string::npos);
    EXPECT_NE(text.find("subsystem=0x0E114080"), std::string::npos);
    EXPECT_NE(text.find("class=0x010400"), std::string::npos);
    size_t drives = 0;
    // The leading newline limits the match to the start of a line, and the search goes on one
    // character further so that the same line is not counted twice.
    for (size_t at = text.find("\ndrive = "); at != std::string::npos; at = text.find("\ndrive = ", at + 1)) ++drives;
    EXPECT_EQ(drives, 8u);
    EXPECT_EQ(OpenNode(1, 0), -1);
}

TEST_F(CcissSeam, MachineFilesItCannotAnswerAreRefusedWithAMessageAndLeftAlone) {
    struct Case {
        const char* name;
        const char* text;  // null: a FIFO in the file's place
        const char* message;
    };
    const Case cases[] = {
        {"a FIFO", nullptr, "not a regular file"},
        {"two remotes at one address",
         "[controller 0]\n[controller 0 remote 0]\naddress = bus=0 target=1\nserial = A\n"
         "[controller 0 remote 1]\naddress = bus=0 target=1\nserial = B\n",
         "line 5: two remote controllers at bus 0 target 1"},
    };
    const std::string messages = MachinePath() + ".messages";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the FIFO case the empty text must leave no file behind, since mkfifo fails when the
        // path already exists.
        WriteMachine(c.text == nullptr ? "" : c.text);
        if (c.text == nullptr) {
            ASSERT_EQ(::mkfifo(MachinePath().c_str(), 0644), 0);
        }
        // The open runs in a child so that its standard error can be redirected to a file without
        // touching this process. Status 1 means that the open succeeded, and 2 that the
        // redirection failed.
        const int status = InChild([&] {
            ::alarm(20);  // a hang ends the child and fails the case
            const int fd = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0) return 2;
            return Open("/dev/cciss/c0d0", O_RDWR) == -1 ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_NE(ReadFile(messages).find(MachinePath() + ": " + c.message), std::string::npos) << ReadFile(messages);
        if (c.text != nullptr) {
            EXPECT_EQ(ReadFile(MachinePath()), c.text) << "the file is left as it was";
        }
        ::unlink(MachinePath().c_str());
    }
}

TEST_F(CcissSeam, NodesOpenOnlyForControllersAndRegisteredDrives) {
    struct Case {
        const char* path;
        int error;  // 0 = opens
    };
    // The default machine has controller 0 without logical drives, so c0d0 opens and c0d1 is known
    // but has no device. The malformed names would pass a lenient number parser that accepts a
    // sign, a blank or leading zeros. 4294967296 is 2 to the power 32 and would become controller
    // 0 if it were cut to 32 bits.
    const Case cases[] = {
        {"/dev/cciss/c0d0", 0},
        {"/dev/cciss/c0d1", ENXIO},
        {"/dev/cciss/c1d0", ENOENT},
        {"/dev/cciss/c00d0", ENOENT},
        {"/dev/ida/c0d0", ENOENT},
        {"/dev/cciss/c0d16", ENOENT},
        {"/dev/cciss/c0d00", ENOENT},
        {"/dev/cciss/c+0d0", ENOENT},
        {"/dev/cciss/c 0d0", ENOENT},
        {"/dev/cciss/c0d0 ", ENOENT},
        {"/dev/cciss/c0d", ENOENT},
        {"/dev/cciss/cd0", ENOENT},
        {"/dev/cciss/c4294967296d0", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared before each open so that an error left by the case before cannot satisfy the
        // comparison.
        errno = 0;
        const int fd = Open(c.path, O_RDONLY);
        if (c.error == 0) {
            EXPECT_GE(fd, 0);
            EXPECT_EQ(Close(fd), 0);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        }
    }
}

TEST_F(CcissSeam, AClosedNodeAnswersAsClosedAndEveryOpenNodeHasANumberOfItsOwn) {
    const int closed = Open("/dev/cciss/c0d0", O_RDONLY);
    ASSERT_GE(closed, 0);
    ASSERT_EQ(Close(closed), 0);
    cciss_pci_info_struct pci{};
    errno = 0;
    EXPECT_EQ(Ioctl(closed, CCISS_GETPCIINFO, &pci), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(Close(closed), -1);

    // More nodes at once than closed ones are kept for reuse, twice over.
    for (int round = 0; round < 2; ++round) {
        // All 40 nodes are open at the same time, so no two may share a number. The second round
        // starts after 40 closes and so covers numbers that are given out again.
        std::vector<int> nodes;
        for (int i = 0; i < 40; ++i) nodes.push_back(Open("/dev/cciss/c0d0", O_RDONLY));
        std::vector<int> sorted = nodes;
        std::sort(sorted.begin(), sorted.end());
        // After sorting, equal numbers would be neighbours; reaching the end means that there are
        // none.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        for (int fd : nodes) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(Ioctl(fd, CCISS_GETPCIINFO, &pci), 0);
        }
        for (int fd : nodes) EXPECT_EQ(Close(fd), 0);
    }
}

TEST_F(CcissSeam, ControllerNumberLeftOutHasNoNodeAndNoPciDevice) {
    // Controller number 1 is left out on purpose. Number 2 keeps its own node name, while the list
    // of PCI routes has no gap, so its route is at index 1.
    WriteMachine("[controller 0]\npci = bus=6 devfn=0x00 slot=1\n[controller 2]\npci = bus=7 devfn=0x00 slot=3\n");
    EXPECT_GE(OpenNode(0, 0), 0);
    errno = 0;
    EXPECT_EQ(OpenNode(1, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    const int c2 = OpenNode(2, 0);
    ASSERT_GE(c2, 0);
    cciss_pci_info_struct pci{};
    ASSERT_EQ(Ioctl(c2, CCISS_GETPCIINFO, &pci), 0);
    EXPECT_EQ(pci.bus, 7);
    std::vector<vlm::drv::PciRoute> routes;
    ASSERT_EQ(vlm::drv::ReadPciRoutes(routes), vlm::drv::PciStatus::kOk);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[1].bus, 7);
    EXPECT_EQ(routes[1].slot, 3);
}

TEST_F(CcissSeam, DriverQueriesAnswerFromTheMachineFile) {
    WriteMachine(R"([machine]
driver-version = 2.4.33
[controller 0]
pci = bus=9 devfn=0x10 slot=4
identity = board-id=0x40910E11 bus-type=2
buses = 1
targets = 7
drive = bus=0 target=1 blocks=100000
)");
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    cciss_pci_info_struct pci{};
    ASSERT_EQ(Ioctl(fd, CCISS_GETPCIINFO, &pci), 0);
    EXPECT_EQ(pci.bus, 9);
    EXPECT_EQ(pci.dev_fn, 0x10);
    EXPECT_EQ(pci.board_id, 0x40910E11u);
    BusTypes_type bus_type = 0;
    ASSERT_EQ(Ioctl(fd, CCISS_GETBUSTYPES, &bus_type), 0);
    EXPECT_EQ(bus_type, 2u);
    DriverVer_type version = 0;
    ASSERT_EQ(Ioctl(fd, CCISS_GETDRIVVER, &version), 0);
    // The version is packed one byte per part: 2, 4 and 33 give 0x02, 0x04 and 0x21.
    EXPECT_EQ(version, 0x020421u);
    errno = 0;
    EXPECT_EQ(Ioctl(fd, CCISS_GETPCIINFO, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
    // errno still holds EFAULT from the call before, which differs from the ENOTTY expected here,
    // so a call that left it alone would be noticed.
    EXPECT_EQ(Ioctl(fd, CCISS_GETFIRMVER, &version), -1);
    EXPECT_EQ(errno, ENOTTY);
}

TEST_F(CcissSeam, InquiryStaysWithinAllocationLengthAndBuffer) {
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    struct Case {
        uint8_t allocation;
        uint16_t buffer;
        size_t filled;  // bytes of the answer the caller gets
    };
    // The caller gets the smaller of the allocation length and the buffer size: an allocation of
    // 96 with a buffer of 40 gives 40 bytes.
    const Case cases[] = {{96, 96, 96}, {40, 40, 40}, {36, 96, 36}, {96, 40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "allocation " << int(c.allocation) << " buffer " << c.buffer);
        // The vector is larger than any buffer length in the cases and filled with 0xEE, so a
        // write past the stated length shows up.
        std::vector<uint8_t> data(128, 0xEE);
        Passthru p = Scsi(fd, {0x12, 0, 0, 0, c.allocation, 0}, data.data(), c.buffer, XFER_READ);
        ASSERT_EQ(p.rc, 0);
        EXPECT_EQ(p.io.error_info.CommandStatus, 0);
        EXPECT_EQ(data[0] & 0x1F, 0x0C);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&data[8]), 8), "TARVEX  ");
        // The whole buffer is copied back, not just the answer. With an allocation of 36 and a
        // buffer of 96, bytes 36 to 95 must be zero, and bytes 96 to 127 must still be 0xEE.
        for (size_t i = c.filled; i < c.buffer; ++i) ASSERT_EQ(data[i], 0) << i;
        for (size_t i = c.buffer; i < data.size(); ++i) ASSERT_EQ(data[i], 0xEE) << i;
    }
}

TEST_F(CcissSeam, PhysicalLunsAndDriveInquiriesFollowTheMachineFile) {
    WriteMachine(R"([controller 0]
buses = 2
targets = 16
drive = bus=0 target=3 blocks=1000 model="TARVEX  DISK ONE" serial="S1"
drive = bus=1 target=2 blocks=2000 model="OTHERCO DISK TWO" serial="S2"
[controller 0 remote 0]
address = bus=2 target=5
inquiry = product="QBX7700         "
)");
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    // Room for an 8-byte header and 1000 entries of 8 bytes. The same 8008 is 0x1F48, the
    // allocation length in bytes 6 to 9 of the command.
    std::vector<uint8_t> list(8008, 0);
    Passthru p = Scsi(fd, {0xC3, 0, 0, 0, 0, 0, 0x00, 0x00, 0x1F, 0x48, 0, 0}, list.data(), 8008, XFER_READ);
    ASSERT_EQ(p.rc, 0);
    // The header counts the bytes of the entries without itself: two drives and one remote
    // controller make 3 x 8 = 24.
    ASSERT_EQ(Be32(&list[0]), 24u);
    // A drive's address has the target in byte 6 and the bus plus one in byte 7, so bus 1 target 2
    // ends in 2, 2. The remote controller at bus 2 target 5 has the target in byte 0 and the bus
    // in byte 3.
    const std::vector<std::vector<uint8_t>> expected = {
        {0, 0, 0, 0, 0, 0, 3, 1}, {0, 0, 0, 0, 0, 0, 2, 2}, {5, 0, 0, 2, 0, 0, 0, 0}};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::vector<uint8_t>(&list[8 + 8 * i], &list[16 + 8 * i]), expected[i]) << i;

    struct Case {
        size_t entry;
        uint8_t type;
        const char* vendor;
    };
    const Case cases[] = {{0, 0x00, "TARVEX  "}, {1, 0x00, "OTHERCO "}, {2, 0x0C, "TARVEX  "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        std::vector<uint8_t> inquiry(96, 0);
        // The entry from the list is used unchanged as the address of the inquiry, so this also
        // shows that the reported addresses can be used.
        Passthru q = Scsi(fd, {0x12, 0, 0, 0, 96, 0}, inquiry.data(), 96, XFER_READ, &list[8 + 8 * c.entry]);
        ASSERT_EQ(q.rc, 0);
        EXPECT_EQ(q.io.error_info.ScsiStatus, 0);
        EXPECT_EQ(inquiry[0] & 0x1F, c.type);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&inquiry[8]), 8), c.vendor);
    }
    std::vector<uint8_t> inquiry(96, 0);
    Scsi(fd, {0x12, 0, 0, 0, 96, 0}, inquiry.data(), 96, XFER_READ, &list[16]);
    // The model text is split at its eighth character into vendor and product, and the product is
    // padded with spaces to 16.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&inquiry[16]), 16), "DISK TWO        ");
}

TEST_F(CcissSeam, IdentifyControllerReportsDriveMapsByTargetCount) {
    struct Case {
        int targets;
        uint8_t flags;      // byte 41
        uint8_t per_bus;    // byte 53
        uint32_t map32;     // offset 18
        uint16_t bus1_map;  // the 16-bit map of bus 1 at offset 56
    };
    // With 7 targets the drives are bits in one 32-bit map, seven per bus: bus 1 target 2 is bit 7
    // + 2 = 9. With more targets that map is zero and each bus has a 16-bit map of its own. A
    // controller with 12 targets also reports 16 per bus.
    const Case cases[] = {
        {7, 0x00, 7, 1u << 0 | 1u << (7 + 2), 0},
        {12, 0x88, 16, 0, 1u << 2},
        {16, 0x88, 16, 0, 1u << 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets);
        WriteMachine("[controller 0]\nbuses = 2\ntargets = " + std::to_string(c.targets) +
                     "\ndrive = bus=0 target=0 blocks=5000\ndrive = bus=1 target=2 blocks=5000\n");
        const int fd = OpenNode();
        ASSERT_GE(fd, 0);
        uint8_t id[512] = {};
        Passthru p = Bmic(fd, kIdentifyController, 0, 0, id, 512, false);
        ASSERT_EQ(p.rc, 0);
        EXPECT_EQ(p.io.error_info.CommandStatus, 0);
        EXPECT_EQ(id[0], 0);
        EXPECT_EQ(id[41], c.flags);
        EXPECT_EQ(id[44], 2);
        EXPECT_EQ(id[53], c.per_bus);
        EXPECT_EQ(Le32(&id[18]), c.map32);
        EXPECT_EQ(id[56] | id[57] << 8, c.bus1_map);
        // Byte 54 starts the map of bus 0, where target 0 is bit 0. It is checked just for the
        // layout with extended targets.
        if (c.flags != 0) {
            EXPECT_EQ(id[54], 0x01);
        }
    }
}

TEST_F(CcissSeam, IdentifyPhysicalDriveAnswersByDriveNumber) {
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    uint8_t id[512] = {};
    // Bus 1 target 2 on a controller with extended targets: (1 x 16 + 2) | 0x80.
    Passthru p = Bmic(fd, kIdentifyPhysical, 0, 0x92000000, id, 512, false);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.io.error_info.CommandStatus, 0);
    EXPECT_EQ(id[0], 1);
    EXPECT_EQ(id[1], 2);
    EXPECT_EQ(Le32(&id[4]), 71132960u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&id[12]), 8), "TARVEX  ");
    EXPECT_EQ(id[105], 0);
    uint8_t missing[512] = {};
    // 0x8F is 0x80 with drive number 15, which is bus 0 target 15, where the machine has no drive.
    // The request itself goes through, and the refusal is in the SCSI status.
    Passthru q = Bmic(fd, kIdentifyPhysical, 0, 0x8F000000, missing, 512, false);
    EXPECT_EQ(q.io.error_info.ScsiStatus, 2);
}

TEST_F(CcissSeam, EveryLogicalDriveNumberAnswersConfiguredOrNot) {
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    struct Case {
        uint8_t command;
        uint16_t size;
    };
    const Case cases[] = {{kIdentifyLogical, 512}, {kLogicalStatus, 1024}, {kSenseConfig, 512}};
    for (const Case& c : cases)
        for (uint8_t unit = 0; unit < 32; ++unit) {
            SCOPED_TRACE(::testing::Message() << "command " << int(c.command) << " unit " << int(unit));
            // Filled with 0xEE so that a zero in the first byte must come from the answer and not
            // from the buffer as it was.
            std::vector<uint8_t> data(c.size, 0xEE);
            Passthru p = Bmic(fd, c.command, unit, 0, data.data(), c.size, false);
            ASSERT_EQ(p.rc, 0);
            ASSERT_EQ(p.io.error_info.CommandStatus, 0);
            ASSERT_EQ(p.io.error_info.ScsiStatus, 0);
            // An unconfigured number's status says so (2); the other answers are zero.
            ASSERT_EQ(data[0], c.command == kLogicalStatus ? 2 : 0);
        }
}

TEST_F(CcissSeam, SetConfigurationReadsBackWithDerivedSizesInTheNextProcess) {
    struct Case {
        const char* name;
        int raid;
        std::vector<std::pair<int, int>> drives;
        // The volume's 204800 sectors are shared by the drives that hold data. RAID 5 over three
        // drives has two of them, so 102400 each. Over four drives it is 204800 / 3, about
        // 68266.7, rounded up to a multiple of the stripe: 2134 x 32 = 68288. The mirror needs the
        // full 204800 on each drive.
        uint32_t per_drive;
        uint16_t redundant;
    };
    // 100 cylinders x 64 x 32 = 204800 sectors, stripe 32.
    const Case cases[] = {
        {"RAID 5 over 3 drives: whole stripes", 3, {{0, 0}, {0, 1}, {0, 2}}, 102400, 1},
        {"RAID 5 over 4 drives: last stripe rounded up", 3, {{0, 0}, {0, 1}, {0, 2}, {1, 0}}, 68288, 1},
        {"RAID 1 over 2 drives", 2, {{1, 1}, {1, 2}}, 204800, 1},
        {"RAID 0 over 2 drives", 0, {{0, 3}, {1, 3}}, 102400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes back to the default machine, so each case starts without logical drives and the
        // count of 1 checked below belongs to this case.
        WriteMachine("");
        const std::vector<uint8_t> block = ConfigBlock(c.raid, c.drives, 100);
        // The configuration is written by a child and read by this process, so the answers below
        // cannot come from memory that the writer alone had.
        ASSERT_EQ(InChild([&] {
                      const int fd = Open("/dev/cciss/c0d0", O_RDWR);
                      std::vector<uint8_t> sent = block;
                      Passthru p = Bmic(fd, kSetConfig, 4, 0, sent.data(), 512, true);
                      return p.rc == 0 && p.io.error_info.CommandStatus == 0 && p.io.error_info.ScsiStatus == 0 ? 0 : 1;
                  }),
                  0);
        const int fd = OpenNode();
        ASSERT_GE(fd, 0);
        uint8_t config[512] = {};
        ASSERT_EQ(Bmic(fd, kSenseConfig, 4, 0, config, 512, false).rc, 0);
        EXPECT_EQ(Le32(&config[74]), 204800u);  // volume size
        EXPECT_EQ(Le32(&config[78]), c.per_drive);
        EXPECT_EQ(config[14], c.redundant);
        EXPECT_EQ(config[200], 0x5A);
        // The first 12 bytes, from the signature to the drive count, must come back as sent. Later
        // fields include the sizes that the controller works out and fills in.
        EXPECT_EQ(std::memcmp(config, block.data(), 12), 0);
        uint8_t id[512] = {};
        ASSERT_EQ(Bmic(fd, kIdentifyController, 0, 0, id, 512, false).rc, 0);
        EXPECT_EQ(id[0], 1);
        uint8_t luns[16] = {};
        ASSERT_EQ(Scsi(fd, {0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}, luns, 16, XFER_READ).rc, 0);
        // One entry of 8 bytes. Logical drive 4 is addressed with its number in byte 0 and 0x40 in
        // byte 3.
        EXPECT_EQ(Be32(luns), 8u);
        const uint8_t lun4[8] = {4, 0, 0, 0x40, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(&luns[8], lun4, 8), 0);
    }
}

TEST_F(CcissSeam, SetConfigurationRefusesWhatNoControllerWouldAccept) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    std::vector<uint8_t> wrong_count = ConfigBlock(3, {{0, 0}, {0, 1}, {0, 2}}, 100);
    wrong_count[10] = 4;
    // 60000 x 2048 is 122880000 sectors, well over the 71132960 blocks of the drive.
    std::vector<uint8_t> too_big = ConfigBlock(0, {{0, 0}}, 60000);  // 60000 x 2048 sectors on a 71132960-block drive
    const Case cases[] = {
        {"RAID 5 over two drives", ConfigBlock(3, {{0, 0}, {0, 1}}, 100)},
        {"drive count differs from the map", wrong_count},
        {"absent drive", ConfigBlock(0, {{0, 9}}, 100)},
        {"larger than the drive", too_big},
        {"no stripe size", ConfigBlock(0, {{0, 0}}, 100, 0)},
    };
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = c.block;
        Passthru p = Bmic(fd, kSetConfig, 0, 0, block.data(), 512, true);
        // A refused configuration is still a completed driver call. The refusal is in the SCSI
        // status, 2, with sense key 5, illegal request.
        ASSERT_EQ(p.rc, 0);
        EXPECT_EQ(p.io.error_info.ScsiStatus, 2);
        EXPECT_EQ(p.io.error_info.SenseInfo[2] & 0x0F, 5);
        uint8_t id[512] = {};
        Bmic(fd, kIdentifyController, 0, 0, id, 512, false);
        // No case may leave a logical drive behind. The cases share one machine, so a drive
        // created by mistake would also disturb the ones after it.
        EXPECT_EQ(id[0], 0);
    }
    // Overlapping an existing logical drive on a shared drive.
    std::vector<uint8_t> first = ConfigBlock(0, {{0, 0}}, 100);
    // Takes sectors 0 to 204799 of the drive. A start at 1000 therefore overlaps it, while a start
    // at 204800 is the first one that fits behind it.
    ASSERT_EQ(Bmic(fd, kSetConfig, 0, 0, first.data(), 512, true).io.error_info.ScsiStatus, 0);
    std::vector<uint8_t> overlap = ConfigBlock(0, {{0, 0}}, 100, 32, 1000);
    EXPECT_EQ(Bmic(fd, kSetConfig, 1, 0, overlap.data(), 512, true).io.error_info.ScsiStatus, 2);
    std::vector<uint8_t> after = ConfigBlock(0, {{0, 0}}, 100, 32, 204800);
    EXPECT_EQ(Bmic(fd, kSetConfig, 1, 0, after.data(), 512, true).io.error_info.ScsiStatus, 0);
}

TEST_F(CcissSeam, ZeroDriveConfigurationDeletesTheLogicalDrive) {
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> block = ConfigBlock(0, {{0, 0}}, 100);
    ASSERT_EQ(Bmic(fd, kSetConfig, 2, 0, block.data(), 512, true).io.error_info.ScsiStatus, 0);
    // A drive count of zero is enough to delete. The drive map keeps its bit, yet this is not
    // refused as a count that differs from the map.
    block[10] = 0;
    ASSERT_EQ(Bmic(fd, kSetConfig, 2, 0, block.data(), 512, true).io.error_info.ScsiStatus, 0);
    uint8_t config[512];
    // The values expected below are zero, so the buffer must not be zero to begin with.
    std::memset(config, 0xEE, sizeof config);
    ASSERT_EQ(Bmic(fd, kSenseConfig, 2, 0, config, 512, false).rc, 0);
    EXPECT_EQ(Le32(&config[78]), 0u);
    EXPECT_EQ(config[10], 0);
    uint8_t id[512] = {};
    Bmic(fd, kIdentifyController, 0, 0, id, 512, false);
    EXPECT_EQ(id[0], 0);
}

TEST_F(CcissSeam, LogicalDriveSectorsPersistAndReadsBeyondTheEndFail) {
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> block = ConfigBlock(0, {{0, 0}}, 1);  // 2048 sectors
    ASSERT_EQ(Bmic(fd, kSetConfig, 0, 0, block.data(), 512, true).io.error_info.ScsiStatus, 0);
    const uint8_t lun[8] = {0, 0, 0, 0x40, 0, 0, 0, 0};
    std::vector<uint8_t> sector(1024, 0);
    for (size_t i = 0; i < sector.size(); ++i) sector[i] = uint8_t(i * 7);
    // WRITE(10) of two sectors at 2046, read back by BMIC 0x20 one sector each.
    Passthru w = Scsi(fd, {0x2A, 0, 0, 0, 0x07, 0xFE, 0, 0, 2, 0}, sector.data(), 1024, XFER_WRITE, lun);
    ASSERT_EQ(w.io.error_info.ScsiStatus, 0);
    ASSERT_EQ(InChild([&] {
                  const int child = Open("/dev/cciss/c0d0", O_RDWR);
                  std::vector<uint8_t> back(512, 0);
                  // Reads the second of the two written sectors in another process, so it is
                  // compared with the data from byte 512 on.
                  Passthru r = Bmic(child, 0x20, 0, 2047, back.data(), 512, false);
                  return r.io.error_info.ScsiStatus == 0 && std::memcmp(back.data(), &sector[512], 512) == 0 ? 0 : 1;
              }),
              0);
    struct Case {
        const char* name;
        std::vector<uint8_t> cdb;
    };
    // 0x0800 is 2048, one past the last sector. The second case starts on the valid sector 2047
    // and fails because of its length, so the end of the transfer has to be checked too.
    const Case beyond[] = {
        {"READ(10) at the last sector plus one", {0x28, 0, 0, 0, 0x08, 0x00, 0, 0, 1, 0}},
        {"READ(10) running past the end", {0x28, 0, 0, 0, 0x07, 0xFF, 0, 0, 2, 0}},
    };
    for (const Case& c : beyond) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> back(1024, 0);
        Passthru r = Scsi(fd, c.cdb, back.data(), 1024, XFER_READ, lun);
        EXPECT_EQ(r.io.error_info.ScsiStatus, 2);
        // Byte 12 of the sense data is the additional code; 0x21 stands for a block address out of
        // range.
        EXPECT_EQ(r.io.error_info.SenseInfo[12], 0x21);
    }
    std::vector<uint8_t> back(512, 0);
    EXPECT_EQ(Bmic(fd, 0x20, 0, 2048, back.data(), 512, false).io.error_info.ScsiStatus, 2);
}

TEST_F(CcissSeam, PhysicalDriveBlocksPersistAndReadsBeyondTheEndFail) {
    WriteMachine(
        "[controller 0]\ndrive = bus=1 target=2 blocks=100 block-size=512\n"
        "drive = bus=0 target=0 blocks=100 state=failed\n");
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    // Target 2 in byte 6 and bus 1 plus one in byte 7. The failed drive at bus 0 target 0
    // therefore has 0 and 1 there.
    const uint8_t lun[8] = {0, 0, 0, 0, 0, 0, 2, 2};
    std::vector<uint8_t> block(512, 0x5E);
    // The drive has 100 blocks, so 99 is the last valid address and the read of block 100 below
    // must fail.
    ASSERT_EQ(Scsi(fd, {0x2A, 0, 0, 0, 0, 99, 0, 0, 1, 0}, block.data(), 512, XFER_WRITE, lun).io.error_info.ScsiStatus,
              0);
    std::vector<uint8_t> back(512, 0);
    ASSERT_EQ(Scsi(fd, {0x28, 0, 0, 0, 0, 99, 0, 0, 1, 0}, back.data(), 512, XFER_READ, lun).io.error_info.ScsiStatus,
              0);
    EXPECT_EQ(back, block);
    Passthru beyond = Scsi(fd, {0x28, 0, 0, 0, 0, 100, 0, 0, 1, 0}, back.data(), 512, XFER_READ, lun);
    EXPECT_EQ(beyond.io.error_info.ScsiStatus, 2);
    EXPECT_EQ(beyond.io.error_info.SenseInfo[12], 0x21);
    const uint8_t failed[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    Passthru dead = Scsi(fd, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, back.data(), 512, XFER_READ, failed);
    EXPECT_EQ(dead.io.error_info.ScsiStatus, 2);
    // Sense key 4 is a hardware error. It sets a failed drive that is present apart from the
    // absent one below, which answers with additional code 0x25, logical unit not supported.
    EXPECT_EQ(dead.io.error_info.SenseInfo[2] & 0x0F, 4);
    const uint8_t absent[8] = {0, 0, 0, 0, 0, 0, 9, 1};
    EXPECT_EQ(Scsi(fd, {0x00, 0, 0, 0, 0, 0}, nullptr, 0, XFER_NONE, absent).io.error_info.SenseInfo[12], 0x25);
}

TEST_F(CcissSeam, UnknownCommandsGetTheInvalidCommandAnswer) {
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    uint8_t data[512] = {};
    Passthru bmic = Bmic(fd, 0xEE, 0, 0, data, 512, false);
    ASSERT_EQ(bmic.rc, 0);
    // An unknown BMIC command is refused in the command status, whereas an unknown SCSI command
    // gets a check condition with sense key 5 and additional code 0x20. Callers have to look at
    // both fields.
    EXPECT_EQ(bmic.io.error_info.CommandStatus, CMD_INVALID);
    Passthru scsi = Scsi(fd, {0xE5, 0, 0, 0, 0, 0}, data, 512, XFER_READ);
    ASSERT_EQ(scsi.rc, 0);
    EXPECT_EQ(scsi.io.error_info.ScsiStatus, 2);
    EXPECT_EQ(scsi.io.error_info.CommandStatus, CMD_TARGET_STATUS);
    EXPECT_EQ(scsi.io.error_info.SenseInfo[2] & 0x0F, 5);
    EXPECT_EQ(scsi.io.error_info.SenseInfo[12], 0x20);
}

TEST_F(CcissSeam, BigPassthroughCarriesLargeBuffersWithinTheDriverLimits) {
    std::string machine = "[controller 0]\nbuses = 1\ntargets = 16\n";
    for (int t = 0; t < 4; ++t) machine += "drive = bus=0 target=" + std::to_string(t) + " blocks=500000\n";
    machine += "logical = number=0 raid=0 drives=0:0,0:1 stripe=32\n";
    WriteMachine(machine);
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    struct Case {
        uint32_t malloc_size;
        uint32_t size;
        int rc;
    };
    // malloc_size is the size of the pieces the buffer is split into. 131072 bytes in pieces of
    // 5120 make 26, which is accepted. Pieces of 1024 would make 128, and a single piece of 200000
    // is larger than the buffer itself; both are refused by the call.
    const Case cases[] = {{5120, 131072, 0}, {1024, 131072, -1}, {200000, 131072, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.malloc_size);
        // The sectors were not written before and read as zero. With 0xEE beforehand, a zero in
        // the first and in the last byte shows that the transfer reached the end of the buffer.
        std::vector<uint8_t> data(c.size, 0xEE);
        BIG_IOCTL_Command_struct big{};
        const uint8_t lun[8] = {0, 0, 0, 0x40, 0, 0, 0, 0};
        std::memcpy(&big.LUN_info, lun, 8);
        big.Request.CDBLen = 10;
        big.Request.Type.Direction = XFER_READ;
        const uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0};  // 256 sectors
        std::memcpy(big.Request.CDB, cdb, sizeof cdb);
        big.malloc_size = c.malloc_size;
        big.buf_size = c.size;
        big.buf = data.data();
        EXPECT_EQ(Ioctl(fd, CCISS_BIG_PASSTHRU, &big), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(big.error_info.ScsiStatus, 0);
            EXPECT_EQ(data[0], 0);
            EXPECT_EQ(data[c.size - 1], 0);
        }
    }
}

TEST_F(CcissSeam, RegistrationIoctlsManageTheLogicalDriveNodes) {
    std::string machine = "[controller 0]\nbuses = 1\ntargets = 16\n";
    for (int t = 0; t < 4; ++t) machine += "drive = bus=0 target=" + std::to_string(t) + " blocks=500000\n";
    machine += "logical = number=0 raid=0 drives=0:0 stripe=32\n";
    machine += "logical = number=1 raid=0 drives=0:1 stripe=32 opens=1\n";
    machine += "logical = number=2 raid=0 drives=0:2 stripe=32 slot=-1\n";
    machine += "logical = number=3 raid=0 drives=0:3 stripe=32 slot=-1\n";
    WriteMachine(machine);
    // Described drives are registered at nodes d0 and d1; 2 and 3 wait.
    const int d1 = OpenNode(0, 1);
    ASSERT_GE(d1, 0);
    LogvolInfo_struct info{};
    ASSERT_EQ(Ioctl(d1, CCISS_GETLUNINFO, &info), 0);
    EXPECT_EQ(info.LunID, 0x40000001u);
    EXPECT_EQ(info.num_opens, 2);  // ours and the mounted file system
    errno = 0;
    // The extra open keeps the drive busy, so it can neither be deregistered nor opened
    // exclusively. Both attempts must fail with EBUSY.
    EXPECT_EQ(Ioctl(d1, CCISS_DEREGDISK, nullptr), -1);
    EXPECT_EQ(errno, EBUSY);
    errno = 0;
    EXPECT_EQ(Open("/dev/cciss/c0d1", O_RDONLY | O_EXCL), -1);
    EXPECT_EQ(errno, EBUSY);

    const int d0 = OpenNode(0, 0);
    ASSERT_GE(d0, 0);
    // This works although d0 is still open here. The descriptor stays usable after the drive is
    // gone: it reports LUN 0 and carries the registration calls below.
    ASSERT_EQ(Ioctl(d0, CCISS_DEREGDISK, nullptr), 0);
    ASSERT_EQ(Ioctl(d0, CCISS_GETLUNINFO, &info), 0);
    EXPECT_EQ(info.LunID, 0u);

    int64_t value = int32_t(0x40000003);  // the 8-byte sign-extended LUN value
    ASSERT_EQ(Ioctl(d0, CCISS_REGNEWDISK, &value), 0);
    const int d_new = OpenNode(0, 0);  // drive 3 took the free slot 0
    ASSERT_EQ(Ioctl(d_new, CCISS_GETLUNINFO, &info), 0);
    EXPECT_EQ(info.LunID, 0x40000003u);
    // No logical drive 9 is described, so there is nothing to register.
    int64_t unknown = int32_t(0x40000009);
    EXPECT_EQ(Ioctl(d0, CCISS_REGNEWDISK, &unknown), -1);

    // Drives 0 and 2 remain unregistered: two REGNEWD succeed, the third fails.
    EXPECT_EQ(Ioctl(d0, CCISS_REGNEWD, nullptr), 0);
    EXPECT_EQ(Ioctl(d0, CCISS_REGNEWD, nullptr), 0);
    errno = 0;
    EXPECT_EQ(Ioctl(d0, CCISS_REGNEWD, nullptr), -1);
    EXPECT_EQ(errno, ENXIO);
    // Drive 3 is at node 0 and drive 1 at node 1, so the two drives registered last filled nodes 2
    // and 3.
    EXPECT_GE(OpenNode(0, 3), 0);
}

TEST_F(CcissSeam, LunInfoCountsPartitionsOfTheFirstSector) {
    WriteMachine(
        "[controller 0]\nbuses = 1\ntargets = 16\ndrive = bus=0 target=0 blocks=500000\n"
        "logical = number=0 raid=0 drives=0:0 stripe=32\n");
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    // A partition table starts at byte 446 with entries of 16 bytes, and the type is byte 4 of an
    // entry. Two entries get a type other than zero, and 0x55, 0xAA at the end marks the table as
    // valid, hence two partitions.
    std::vector<uint8_t> mbr(512, 0);
    mbr[446 + 4] = 0x83;
    mbr[462 + 4] = 0x82;
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    const uint8_t lun[8] = {0, 0, 0, 0x40, 0, 0, 0, 0};
    ASSERT_EQ(Scsi(fd, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, mbr.data(), 512, XFER_WRITE, lun).io.error_info.ScsiStatus,
              0);
    LogvolInfo_struct info{};
    ASSERT_EQ(Ioctl(fd, CCISS_GETLUNINFO, &info), 0);
    EXPECT_EQ(info.num_parts, 2);
    EXPECT_EQ(info.num_opens, 1);
}

TEST_F(CcissSeam, InjectedFaultsComeBackAsTheDriverReportsThem) {
    struct Case {
        const char* fault;
        int rc;
        int error;
        uint8_t scsi;
        uint16_t status;
        uint8_t key, asc, ascq;
    };
    // The expected values follow the fault text: sense data comes with SCSI status 2, busy is SCSI
    // status 8, and a command status leaves the SCSI status at 0. An errno makes the call itself
    // fail. The last two faults name another command and another controller, so the request must
    // succeed.
    const Case cases[] = {
        {"op=bmic:0x11 sense=3/0x11/0x00", 0, 0, 2, CMD_TARGET_STATUS, 3, 0x11, 0},
        {"op=bmic:0x11 busy=yes", 0, 0, 8, CMD_TARGET_STATUS, 0, 0, 0},
        {"op=bmic:0x11 command-status=6", 0, 0, 0, 6, 0, 0, 0},
        {"op=ioctl:CCISS_PASSTHRU errno=5", -1, EIO, 0, 0, 0, 0, 0},
        {"op=bmic:0x50 sense=5/0x24/0", 0, 0, 0, 0, 0, 0, 0},  // another command: untouched
        {"op=bmic:0x11 controller=1 sense=5/0x24/0", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        WriteMachine(std::string("[machine]\nfault = ") + c.fault +
                     "\n[controller 0]\ndrive = bus=0 target=0 blocks=9000\n");
        const int fd = OpenNode();
        ASSERT_GE(fd, 0);
        uint8_t id[512] = {};
        Passthru p = Bmic(fd, kIdentifyController, 0, 0, id, 512, false);
        EXPECT_EQ(p.rc, c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(p.error, c.error);
            // When the call itself fails there is no controller answer to compare, and errno is
            // the whole result.
            continue;
        }
        EXPECT_EQ(p.io.error_info.ScsiStatus, c.scsi);
        EXPECT_EQ(p.io.error_info.CommandStatus, c.status);
        // Sense data is expected just with a check condition. The other cases carry zeros for it
        // in the table, which are not compared.
        if (c.scsi == 2) {
            EXPECT_EQ(p.io.error_info.SenseLen, 18);
            EXPECT_EQ(p.io.error_info.SenseInfo[2] & 0x0F, c.key);
            EXPECT_EQ(p.io.error_info.SenseInfo[12], c.asc);
            EXPECT_EQ(p.io.error_info.SenseInfo[13], c.ascq);
        }
    }
}

TEST_F(CcissSeam, RepeatFaultAsksAgainForExactlyItsAttemptsAcrossProcesses) {
    // The child uses up the first of the two attempts and this process the second, so the third
    // command succeeds. The count has to be kept outside the processes for that.
    WriteMachine("[machine]\nfault = op=scsi:0x00 repeat=2\n[controller 0]\n");
    ASSERT_EQ(InChild([] {
                  const int fd = Open("/dev/cciss/c0d0", O_RDWR);
                  Passthru p = Scsi(fd, {0, 0, 0, 0, 0, 0}, nullptr, 0, XFER_NONE);
                  // Additional code 0x04 means that the unit is not ready; it belongs to sense key
                  // 2, which is checked for the second attempt.
                  return p.io.error_info.ScsiStatus == 2 && p.io.error_info.SenseInfo[12] == 0x04 ? 0 : 1;
              }),
              0);
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    Passthru second = Scsi(fd, {0, 0, 0, 0, 0, 0}, nullptr, 0, XFER_NONE);
    EXPECT_EQ(second.io.error_info.ScsiStatus, 2);
    EXPECT_EQ(second.io.error_info.SenseInfo[2] & 0x0F, 2);
    Passthru third = Scsi(fd, {0, 0, 0, 0, 0, 0}, nullptr, 0, XFER_NONE);
    EXPECT_EQ(third.io.error_info.ScsiStatus, 0);
    // Once its attempts are used up, the fault is removed from the machine file, so it cannot fire
    // again for a later process.
    EXPECT_EQ(ReadFile(MachinePath()).find("fault ="), std::string::npos);
}

TEST_F(CcissSeam, JournalRecordsEveryDriverCall) {
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> block = ConfigBlock(0, {{0, 0}}, 1);
    Bmic(fd, kSetConfig, 7, 0, block.data(), 512, true);
    uint8_t id[512] = {};
    Bmic(fd, 0xEE, 0, 0, id, 512, false);
    ASSERT_EQ(Close(fd), 0);
    // The node was closed by hand so that its close is in the journal before the journal is read.
    // Its number is therefore taken off the fixture's list.
    fds_.clear();
    const auto lines = JournalLines();
    // One line for each call, in order: open, the configuration write, the unknown command, close.
    // The refused command is recorded as well.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("open path=/dev/cciss/c0d0"), std::string::npos);
    // The command block starts with 0x27 for a BMIC write, followed by logical drive 7. Further on
    // come the command 0x51 and the length 0x0200, which is 512.
    EXPECT_NE(lines[1].find("request=CCISS_PASSTHRU lun=0000000000000000 cdb=2707000000005102000000000000000"),
              std::string::npos);
    EXPECT_NE(lines[1].find("dir=write len=512 scsi=0x00 status=0x0000"), std::string::npos);
    EXPECT_NE(lines[1].find(" data=112233a4"), std::string::npos);
    // 4 is CMD_INVALID, the answer to the unknown command 0xEE.
    EXPECT_NE(lines[2].find("status=0x0004"), std::string::npos);
    EXPECT_NE(lines[3].find("close fd="), std::string::npos);
}

TEST_F(CcissSeam, TwoProcessesWritingAtOnceLoseNothing) {
    std::string machine = "[controller 0]\nbuses = 1\ntargets = 16\n";
    for (int t = 0; t < 2; ++t) machine += "drive = bus=0 target=" + std::to_string(t) + " blocks=500000\n";
    machine += "logical = number=0 raid=0 drives=0:0 stripe=32\nlogical = number=1 raid=0 drives=0:1 stripe=32\n";
    WriteMachine(machine);
    constexpr int kSectors = 40;
    auto writer = [](uint8_t unit) {
        return [unit] {
            const int fd = Open("/dev/cciss/c0d0", O_RDWR);
            const uint8_t lun[8] = {unit, 0, 0, 0x40, 0, 0, 0, 0};
            for (int s = 0; s < kSectors; ++s) {
                // Each sector shows where it belongs: the filling is 0x11 for unit 0 and 0x21 for
                // unit 1, and the first byte is the sector number. A sector that was lost or went
                // to the wrong drive is found when they are read back.
                std::vector<uint8_t> sector(512, uint8_t(0x10 * (unit + 1) + 1));
                sector[0] = uint8_t(s);
                Passthru p = Scsi(fd, {0x2A, 0, 0, 0, 0, uint8_t(s), 0, 0, 1, 0}, sector.data(), 512, XFER_WRITE, lun);
                if (p.rc != 0 || p.io.error_info.ScsiStatus != 0) return 1;
            }
            return 0;
        };
    };
    std::vector<pid_t> children;
    // Both children are started before either is waited for, so that they write at the same time.
    // InChild would wait for the first one and run them in turn.
    for (uint8_t unit = 0; unit < 2; ++unit) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(writer(unit)());
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    for (uint8_t unit = 0; unit < 2; ++unit)
        for (int s = 0; s < kSectors; ++s) {
            const uint8_t lun[8] = {unit, 0, 0, 0x40, 0, 0, 0, 0};
            std::vector<uint8_t> sector(512, 0);
            Scsi(fd, {0x28, 0, 0, 0, 0, uint8_t(s), 0, 0, 1, 0}, sector.data(), 512, XFER_READ, lun);
            ASSERT_EQ(sector[0], s) << "unit " << int(unit);
            ASSERT_EQ(sector[1], 0x10 * (unit + 1) + 1) << "unit " << int(unit) << " sector " << s;
        }
}

TEST_F(CcissSeam, AMachineKeptInMemoryFollowsOtherProcessesAndEditsByHand) {
    WriteMachine("[controller 0]\nbuses = 1\ntargets = 16\n" + [] {
        std::string drives;
        for (int t = 0; t < 4; ++t) drives += "drive = bus=0 target=" + std::to_string(t) + " blocks=500000\n";
        return drives;
    }());
    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    // Asks through the node that was opened at the start, so the answer depends on whether this
    // process notices that its copy of the machine is out of date.
    const auto configured = [&](uint8_t unit) {
        uint8_t config[512] = {};
        Bmic(fd, kSenseConfig, unit, 0, config, 512, false);
        return config[10];  // drives in the logical drive
    };
    const auto configure = [](uint8_t unit, int target) {
        const int node = Open("/dev/cciss/c0d0", O_RDWR);
        std::vector<uint8_t> block = ConfigBlock(0, {{0, target}}, 10);
        const Passthru p = Bmic(node, kSetConfig, unit, 0, block.data(), 512, true);
        Close(node);
        return p.rc == 0 && p.io.error_info.CommandStatus == 0 ? 0 : 1;
    };
    ASSERT_EQ(configured(0), 0);  // kept by this process from here on

    // Another process's change is seen by the next command.
    ASSERT_EQ(InChild([&] { return configure(0, 0); }), 0);
    EXPECT_EQ(configured(0), 1);

    // A change made here after another process changed the machine keeps both.
    ASSERT_EQ(InChild([&] { return configure(1, 1); }), 0);
    // This process has not looked at the machine since the child added drive 1. If it wrote its
    // own older copy back, drive 1 would be lost.
    ASSERT_EQ(configure(2, 2), 0);
    // A third process reads the result, so what is checked is the stored machine and not this
    // process's copy. The exit status is the number of logical drives that are missing.
    EXPECT_EQ(InChild([&] {
                  const int node = Open("/dev/cciss/c0d0", O_RDWR);
                  uint8_t config[512] = {};
                  int missing = 0;
                  for (uint8_t unit = 0; unit < 3; ++unit) {
                      Bmic(node, kSenseConfig, unit, 0, config, 512, false);
                      missing += config[10] != 1;
                  }
                  return missing;
              }),
              0);

    // An edit by hand in place, with the lock file left alone, is read.
    std::string text = ReadFile(MachinePath());
    const size_t unit2 = text.find("logical = number=2");
    ASSERT_NE(unit2, std::string::npos);
    // Removes the whole line with its newline, from the start of the match to one past the line's
    // end.
    text.erase(unit2, text.find('\n', unit2) + 1 - unit2);
    {
        // The file is truncated and written again under the same name, without a rename, as some
        // editors save it. The change has to be noticed even though the file itself was not
        // replaced.
        const int file = ::open(MachinePath().c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, text.data(), text.size()), ssize_t(text.size()));
        ::close(file);
    }
    EXPECT_EQ(configured(2), 0);
    EXPECT_EQ(configured(1), 1);
}

TEST_F(CcissSeam, ProcessKilledBetweenCommandsLeavesTheLastAcknowledgedState) {
    int acknowledged[2];
    ASSERT_EQ(::pipe(acknowledged), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(acknowledged[0]);
        const int fd = Open("/dev/cciss/c0d0", O_RDWR);
        // Every round configures one cylinder more than the last, so the stored value tells which
        // round it came from.
        for (uint16_t cylinders = 1;; ++cylinders) {
            std::vector<uint8_t> block = ConfigBlock(0, {{0, 0}}, cylinders);
            Passthru p = Bmic(fd, kSetConfig, 0, 0, block.data(), 512, true);
            if (p.rc != 0 || p.io.error_info.ScsiStatus != 0) ::_exit(1);
            // The number goes into the pipe after the controller has accepted the configuration. A
            // value that the parent reads is therefore one that was acknowledged.
            if (::write(acknowledged[1], &cylinders, sizeof cylinders) != sizeof cylinders) ::_exit(1);
        }
    }
    ::close(acknowledged[1]);
    // The parent's copy of the write end has just been closed. Otherwise the reading loop after
    // the kill would wait for more data and not see the end of the pipe.
    uint16_t last = 0;
    // Waiting for 25 acknowledged rounds makes sure that the child is in the middle of its work
    // when it is killed.
    for (int i = 0; i < 25; ++i) ASSERT_EQ(::read(acknowledged[0], &last, sizeof last), ssize_t(sizeof last));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child may have acknowledged more rounds before it died. The rest of the pipe is read so
    // that the last value is really the latest one; otherwise the stored state could be several
    // rounds ahead.
    uint16_t value = 0;
    while (::read(acknowledged[0], &value, sizeof value) == ssize_t(sizeof value)) last = value;
    ::close(acknowledged[0]);

    const int fd = OpenNode();
    ASSERT_GE(fd, 0);
    uint8_t config[512] = {};
    ASSERT_EQ(Bmic(fd, kSenseConfig, 0, 0, config, 512, false).rc, 0);
    const uint16_t kept = uint16_t(config[30] | config[31] << 8);
    // The last acknowledged write is kept; the one in flight may or may not be.
    EXPECT_TRUE(kept == last || kept == last + 1) << "kept " << kept << " acknowledged " << last;
    // The size was worked out by the controller from the same cylinders. If the two agree, the
    // configuration was stored as a whole and not in part.
    EXPECT_EQ(Le32(&config[74]), uint32_t(kept) * 64 * 32);
}

}  // namespace
}  // namespace vlmsim::testing
