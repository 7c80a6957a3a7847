// The host modes of an external controller over the real chain: the tables
// as loaded, the checks, the edits in the working data and the attributes
// sent to the controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AccessChain.h"
#include "atoms/RedundancyAccessFields.h"
#include "model/node/access/HostMode.h"
#include "model/node/families/QStavrinController.h"

namespace {

// The mode numbers leave a gap: number 7 is the fourth entry, so a lookup by position would miss
// it. Its name has exactly 16 characters.
std::string Modes() {
    return "host-mode = mode=0 name=\"DEFAULT\"\nhost-mode = mode=1 name=\"WINDOWS\"\n"
           "host-mode = mode=2 name=\"LINUX\"\nhost-mode = mode=7 name=\"SIXTEEN-CHARS-AB\"\n";
}

// A host record as the controller reports it: mode, protection flag, name.
std::string RecordLine(const WorldWideName& host, int mode, int protection = 0) {
    // The mode is byte 0, the protection flag byte 1, and the name starts at byte 8, which leaves
    // room for 32 bytes. The copy does not check the length.
    std::vector<uint8_t> bytes(40, 0);
    bytes[0] = uint8_t(mode);
    bytes[1] = uint8_t(protection);
    std::copy(host.GetBytes().begin(), host.GetBytes().end(), bytes.begin() + 8);
    return "host-attribute = " + HexOf(bytes) + "\n";
}

std::string ModesMachine(const std::string& records, const std::string& firmware = "3.02", int drives = 3,
                         const std::string& extra = "") {
    return FabricMachine("QBX7700         ", firmware, 2, drives, extra + Modes() + records);
}

// Records for hosts first .. first + count - 1 in mode 1.
std::string Records(int first, int count) {
    // Records(1, 3) gives hosts 1, 2 and 3 in this order, so host n is in row n - 1.
    std::string lines;
    for (int i = first; i < first + count; ++i) lines += RecordLine(Host(i), 1);
    return lines;
}

// Returns a snapshot by value, read with this node active; later edits of the working data do not
// change it.
HostAttributesData CurrentAttributes(QScsiController& node) {
    ActiveControllerGuard guard(node);
    return HostAttributesAtom().Value();
}

// The 4-byte removal mark at 30.
uint32_t RemovalMark(const HOST_MODE_ATTRIBUTE& record) {
    // Put together low byte first, so the bytes 1, 0, 0, 0 give 1. Each byte is widened before its
    // shift, as a high byte shifted by 24 could overflow a signed int.
    return uint32_t(record.abFlags[0]) | uint32_t(record.abFlags[1]) << 8 | uint32_t(record.abFlags[2]) << 16 |
           uint32_t(record.abFlags[3]) << 24;
}

class HostModeChainTest : public AccessChainTest {
protected:
    void SetUp() override {
        AccessChainTest::SetUp();
        // A fatal failure inside a helper leaves only the helper; the macro makes it end SetUp as
        // well.
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
    }
    void OnFabric(const std::function<void(QScsiController&)>& scenario) const {
        OnRemote<QKetterelELController>(scenario, true);
    }
};

TEST_F(HostModeChainTest, TheTablesLoadNamesWithinSixteenBytesAndSkipNamelessRecords) {
    // The middle record has a mode but no host name, so two of the three records count as hosts.
    WriteMachine(ModesMachine(RecordLine(Host(1), 2) + RecordLine(WorldWideName(), 1) + RecordLine(Host(2), 7)));
    OnFabric([](QScsiController& node) {
        const HostMode modes(node);
        EXPECT_TRUE(modes.IsValid());
        EXPECT_EQ(std::vector<std::string>(modes.ModeNamesBegin(), modes.ModeNamesEnd()),
                  (std::vector<std::string>{"DEFAULT", "WINDOWS", "LINUX", "SIXTEEN-CHARS-AB"}));
        EXPECT_EQ(modes.GetModeCount(), 4u);
        EXPECT_TRUE(modes.HasModeName("LINUX"));
        // std::string compares by length, so this 6-byte text would match if the padding had been
        // kept with the name.
        EXPECT_FALSE(modes.HasModeName(std::string("LINUX\0", 6))) << "no trailing NUL is kept";
        EXPECT_EQ(modes.GetHostCount(), 2u);
        EXPECT_EQ(modes.GetHostModeName(Host(1)), "LINUX");
        // A name that fills all 16 bytes has no NUL after it and must be read by its length.
        EXPECT_EQ(modes.GetHostModeName(Host(2)), "SIXTEEN-CHARS-AB");
        EXPECT_EQ(modes.GetHostModeName(Host(3)), "");
    });
}

TEST_F(HostModeChainTest, CanConfigureHostModesNeedsTheFamilyAndAHealthyDrive) {
    struct Case {
        const char* name;
        std::string machine;
        bool allowed;
        int code;
    };
    // The cases differ from the allowed one in one respect each, firmware or drive count, so each
    // code can be traced to its cause.
    const Case cases[] = {
        {"firmware with host modes", ModesMachine(""), true, 0},
        {"firmware before host modes", ModesMachine("", "2.10"), false, kFaultNoHostModes},
        {"no physical drives", ModesMachine("", "3.02", 0), false, kFaultNoPhysicalDrives},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(c.machine);
        OnFabric([&c](QScsiController& node) {
            QError error;
            EXPECT_EQ(HostMode::CanConfigureHostModes(node, error), c.allowed);
            EXPECT_EQ(error.GetCode(), c.code);
        });
    }
    // Both drives of a logical drive fail after it was made.
    WriteMachine(ModesMachine("", "3.02", 2, "logical = number=0 raid=0 drives=0:0,0:1 stripe=16 size=2048000\n"));
    // The empty scenario lets the logical drive be made while both drives are still good; the
    // machine text is read back only after that.
    OnFabric([](QScsiController&) {});
    std::string failed = Machine();
    // The search goes on from the place just replaced. This ends, because "state=failed" does not
    // contain "state=ok".
    for (std::size_t at = failed.find("state=ok"); at != std::string::npos; at = failed.find("state=ok", at))
        failed.replace(at, 8, "state=failed");
    WriteMachine(failed);
    OnFabric([](QScsiController& node) {
        // Failed drives are still listed, so the fault below is the one for failed drives and not
        // the one for missing drives.
        ASSERT_EQ(node.GetPhysicalDrives().GetCount(), 2);
        QError error;
        EXPECT_FALSE(HostMode::CanConfigureHostModes(node, error));
        EXPECT_EQ(error.GetCode(), kFaultAllDrivesFailed);
    });
    // This controller has drives and firmware 3.00, yet is refused: here the family decides, not
    // the lack of a drive.
    WriteMachine(FabricMachine("ARRAY CONTROLLER", "3.00", 1, 2, ""));
    OnRemote<QStavrinController>(
        [](QScsiController& node) {
            QError error;
            EXPECT_FALSE(HostMode::CanConfigureHostModes(node, error));
            EXPECT_EQ(error.GetCode(), kFaultNoHostModes);
        },
        true);
}

TEST_F(HostModeChainTest, SettingAModeChangesOnlyTheHostsRecord) {
    WriteMachine(ModesMachine(Records(1, 3)));
    OnFabric([](QScsiController& node) {
        HostMode modes(node);
        const HostAttributesData before = CurrentAttributes(node);

        // An unknown mode name is ignored without an error, so the host keeps the mode it had.
        modes.SetHostMode(Host(2), "NO SUCH MODE");
        EXPECT_EQ(CurrentAttributes(node), before);
        EXPECT_EQ(modes.GetHostModeName(Host(2)), "WINDOWS");

        modes.SetHostMode(Host(2), "LINUX");
        HostAttributesData after = CurrentAttributes(node);
        ASSERT_EQ(after.count, 3u);
        EXPECT_EQ(after.rows[1].bByte0, 2);
        // Puts the old mode byte back, so that comparing the whole tables proves that no other
        // byte was changed.
        after.rows[1].bByte0 = before.rows[1].bByte0;
        EXPECT_EQ(after, before);

        // A removed host keeps its record, marked; a new mode reuses it.
        QError error;
        EXPECT_TRUE(modes.CanRemoveHost(Host(3), error));
        modes.RemoveHost(Host(3));
        // Removal only sets the mark. The row stays, which is why the host still counts as known
        // below.
        EXPECT_EQ(RemovalMark(CurrentAttributes(node).rows[2]), 1u);
        EXPECT_TRUE(modes.IsHostKnown(Host(3)));
        modes.SetHostMode(Host(3), "DEFAULT");
        after = CurrentAttributes(node);
        // Setting a mode on the marked host takes its old row again: the count stays 3 and the
        // mark is cleared.
        EXPECT_EQ(after.count, 3u);
        EXPECT_EQ(RemovalMark(after.rows[2]), 0u);
        EXPECT_EQ(after.rows[2].bByte0, 0);

        // A new host gets a record of its own.
        EXPECT_TRUE(modes.CanAddHost(Host(9), error));
        modes.SetHostMode(Host(9), "WINDOWS");
        after = CurrentAttributes(node);
        // Host 9 has no row to reuse, so its record is appended as rows[3] and the count goes from
        // 3 to 4.
        ASSERT_EQ(after.count, 4u);
        EXPECT_EQ(WorldWideName(after.rows[3].abName, false), Host(9));
        EXPECT_EQ(after.rows[3].bByte0, 1);
        EXPECT_EQ(modes.GetHostCount(), 4u);
    });
}

TEST_F(HostModeChainTest, RemovalNeedsAnUnprotectedRecord) {
    WriteMachine(ModesMachine(RecordLine(Host(1), 0, 1) + RecordLine(Host(2), 0)));
    OnFabric([](QScsiController& node) {
        const HostMode modes(node);
        struct Case {
            const char* name;
            WorldWideName host;
            bool allowed;
            int code;
        };
        // A protected record and a missing one are both refused, each with a code of its own.
        const Case cases[] = {
            {"protected", Host(1), false, kFaultHostProtected},
            {"no record", Host(5), false, kFaultHostWithoutRecord},
            {"removable", Host(2), true, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QError error;
            EXPECT_EQ(modes.CanRemoveHost(c.host, error), c.allowed);
            EXPECT_EQ(error.GetCode(), c.code);
        }
    });
}

// The working data holds `nameless` records without a name, then records for
// hosts 1 .. named in mode 1.
void FillAttributes(QScsiController& node, int nameless, int named) {
    // Fills the working data directly, so a case can have any mix of rows without a machine text
    // for it. The rows are not checked against the table size; the callers ask for 127 at most.
    HostAttributesData table;
    for (int i = 0; i < nameless + named; ++i) {
        HOST_MODE_ATTRIBUTE& record = table.rows[table.count++];
        record.bByte0 = 1;
        if (i < nameless) continue;
        // Host numbers start at 1 after the nameless rows: with 5 of them, row 5 holds host 1.
        const WorldWideName host = Host(i - nameless + 1);
        std::copy(host.GetBytes().begin(), host.GetBytes().end(), record.abName);
    }
    ActiveControllerGuard guard(node);
    // Assigns the whole table at once, replacing whatever the node had loaded.
    HostAttributesAtom() = table;
}

TEST_F(HostModeChainTest, ANewHostFitsWhileFewerThan126AreKnownAndARowIsLeft) {
    struct Case {
        const char* name;
        int nameless;
        int named;
        bool allowed;
        bool appended;  // SetHostMode without asking adds a record
    };
    // The table has 127 rows. 5 + 122 and 1 + 126 fill it, so nothing can be appended. 0 + 126
    // leaves a row but reaches the limit of known hosts, and 1 + 125 = 126 passes both checks.
    const Case cases[] = {
        {"126 hosts known", 0, 126, false, true},
        {"nameless records fill the table", 5, 122, false, false},
        {"a nameless record fills the last row", 1, 126, false, false},
        {"nameless records and 125 hosts leave a row", 1, 125, true, true},
        {"nameless records and 124 hosts leave a row", 2, 124, true, true},
        {"125 hosts", 0, 125, true, true},
    };
    WriteMachine(ModesMachine(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnFabric([&c](QScsiController& node) {
            FillAttributes(node, c.nameless, c.named);
            HostMode modes(node);
            // Nameless rows take up space but are not counted as hosts.
            EXPECT_EQ(modes.GetHostCount(), size_t(c.named));
            QError error;
            EXPECT_EQ(modes.CanAddHost(Host(900), error), c.allowed);
            EXPECT_EQ(error.GetCode(), c.allowed ? 0 : kFaultTooManyHostModeHosts);
            QError none;
            // A host that already has a record needs no new row, so it is accepted even when the
            // table is full.
            EXPECT_TRUE(modes.CanAddHost(Host(1), none));
            const uint32_t rows = CurrentAttributes(node).count;
            // Called even where CanAddHost refused: SetHostMode looks only for a free row and not
            // at the limit of 126, so callers have to ask first.
            modes.SetHostMode(Host(900), "LINUX");
            // With 126 hosts the count becomes 127; with 127 rows it stays and the host remains
            // unknown.
            EXPECT_EQ(CurrentAttributes(node).count, rows + (c.appended ? 1 : 0));
            EXPECT_EQ(modes.IsHostKnown(Host(900)), c.appended);
        });
    }
}

TEST_F(HostModeChainTest, ANewModeSentIsReadBackByTheNextProcess) {
    WriteMachine(ModesMachine(Records(1, 1)));
    OnFabric([](QScsiController& node) {
        HostMode modes(node);
        modes.SetHostMode(Host(1), "LINUX");
        modes.SetHostMode(Host(4), "WINDOWS");
        ActiveControllerGuard guard(node);
        // Until this send the edits exist only in the working data of this process, and the next
        // scenario would not see them.
        node.GetCache()->SendHostAttributes();
    });
    OnFabric([](QScsiController& node) {
        const HostMode modes(node);
        EXPECT_EQ(modes.GetHostModeName(Host(1)), "LINUX");
        EXPECT_EQ(modes.GetHostModeName(Host(4)), "WINDOWS");
    });
}

TEST_F(HostModeChainTest, CopyToCarriesTheAttributesToAnotherNode) {
    WriteMachine(ModesMachine(Records(1, 2)));
    OnFabric([](QScsiController& node) {
        QScsiController copy(node);
        HostMode modes(copy);
        modes.SetHostMode(Host(2), "LINUX");
        // The copy has working data of its own, so its edit does not show in the node until
        // CopyTo. A new HostMode is built for each check so that it reads the current state.
        EXPECT_EQ(HostMode(node).GetHostModeName(Host(2)), "WINDOWS");
        modes.CopyTo(node);
        EXPECT_EQ(HostMode(node).GetHostModeName(Host(2)), "LINUX");
    });
}

}  // namespace
