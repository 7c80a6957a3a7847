// Access lists of both versions on external controllers over the real chain:
// grants and revocations in the working data, the limits, what a new or a
// removed logical drive does to the lists, and lists sent to the controller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AccessChain.h"
#include "atoms/RedundancyAccessFields.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/QStavrinController.h"

namespace {

using Hosts = std::vector<WorldWideName>;

// Iteration passes over entries marked as removed, so this gives the hosts that have access, not
// all rows of the working data. The result is a copy and stays the same when the list is edited
// later.
Hosts HostsOf(const AccessControlList& list) { return Hosts(list.begin(), list.end()); }

// Range(100, 3) gives hosts 100, 101 and 102. The tests choose ranges that overlap or stay apart
// to control how many different hosts the controller sees.
Hosts Range(int first, int count) {
    Hosts hosts;
    for (int i = first; i < first + count; ++i) hosts.push_back(Host(i));
    return hosts;
}

// A version 1 list line: every host's 8-byte name written twice.
std::string AccessListLine(int unit, bool enabled, const Hosts& hosts) {
    std::string entries;
    for (const WorldWideName& host : hosts) entries += HexOf(host.GetBytes()) + HexOf(host.GetBytes());
    // The entries key is left out altogether for an empty list, so no key without a value is
    // written.
    return "access-list = unit=" + std::to_string(unit) + " enabled=" + (enabled ? "yes" : "no") +
           (hosts.empty() ? "" : " entries=" + entries) + "\n";
}

// Each logical drive has a physical drive of its own, and the machine has 8 of those, so `drives`
// can be at most 8.
std::string Version1Machine(const std::string& lines, int drives = 4) {
    std::string text;
    for (int n = 0; n < drives; ++n) text += LogicalLine(n);
    return RemoteMachine("ARRAY CONTROLLER", "3.00", 1, 8, text + lines);
}

ACLEntriesData CurrentList(QScsiController& node, const QLogicalDrive& drive) {
    // The guard comes before the atom, which is not told which cache to use. The list is returned
    // by value, so a test can keep it as the state before an edit.
    ActiveControllerGuard guard(node);
    AccessListAtom atom;
    drive.BindDataAtom(atom);
    return atom.Value();
}

// (host, removal mark) of each entry of a version 1 list.
std::vector<std::pair<WorldWideName, int>> Entries(const ACLEntriesData& list) {
    std::vector<std::pair<WorldWideName, int>> entries;
    // Reads the rows themselves, including those marked as removed, which HostsOf does not show. A
    // mark of 1 means revoked and 0 means the host has access.
    for (std::size_t i = 0; i < list.RowCount(); ++i)
        entries.emplace_back(WorldWideName(list.rows[i].abNameA, false), list.rows[i].bAccess);
    return entries;
}

CountedHandle<AccessControlList> ListOf(QScsiController& node, int number) {
    QLogicalDrive* drive = DriveNumbered(node, number);
    // An ASSERT is not possible in a function that returns a value, so a missing drive is recorded
    // as a failure and an empty handle is returned.
    EXPECT_NE(drive, nullptr) << "logical drive " << number;
    return drive != nullptr ? drive->GetAccessControlList() : CountedHandle<AccessControlList>();
}

// A new logical drive in the array of logical drive 0, created in this edit.
QLogicalDrive* CreateDrive(QScsiController& node) {
    ActiveControllerGuard guard(node);
    QArray* array = nullptr;
    // Array positions may be empty, so the search takes the first one that is filled.
    for (uint16_t a = 0; a < kContainerCapacity<QArray> && array == nullptr; ++a) array = node.GetArrays().Get(a);
    if (array == nullptr) return nullptr;
    const std::unique_ptr<ControllerRaidTable> table = node.GetRaidTable();
    const QLogicalDrive drive(*array->GetContext(), node.GetKey(), *table, false);
    // The number is chosen while the drive is constructed. It is kept because the local object
    // ends with this function: the caller gets the node's own drive, looked up by that number.
    const int number = drive.GetNumber();
    array->GetLogicalDrives().Add(drive);
    return DriveNumbered(node, number);
}

class AccessListChainTest : public AccessChainTest {};

TEST_F(AccessListChainTest, Version1KeepsTheEntriesOfHostsTheControllerKnows) {
    WriteMachine(Version1Machine(AccessListLine(0, true, {Host(1), Host(2)})));
    OnRemote<QStavrinController>([](QScsiController& node) {
        QLogicalDrive& drive = *DriveNumbered(node, 0);
        ASSERT_TRUE(drive.IsSspSupported());
        CountedHandle<AccessControlList> handle = drive.GetAccessControlList();
        ASSERT_NE(dynamic_cast<Ssp1AccessControlList*>(handle.Get()), nullptr);
        AccessControlList& list = *handle.Get();
        EXPECT_EQ(HostsOf(list), (Hosts{Host(1), Host(2)}));
        EXPECT_TRUE(list.IsEnabled());

        list.RevokeAccess(Host(1));
        using E = std::vector<std::pair<WorldWideName, int>>;
        // The controller still has Host(1), so its entry stays in place with the removal mark
        // instead of disappearing. The mark is what tells the controller to drop it when the list
        // is sent.
        EXPECT_EQ(Entries(CurrentList(node, drive)), (E{{Host(1), 1}, {Host(2), 0}}));
        EXPECT_EQ(HostsOf(list), Hosts{Host(2)});
        // A host that has access on the controller loses it in this edit, which is what counts as
        // restricting.
        EXPECT_TRUE(list.RestrictsAccess());
        EXPECT_TRUE(list.IsValid());
        // Builds and refreshes a new summary at each call, so the answer reflects the edit made
        // just before and not an earlier one.
        const auto accessChanged = [&drive] {
            QLogicalDriveSummary summary(drive.GetSummary());
            summary.Refresh(drive);
            return summary.HasStatusBit(QLogicalDriveSummary::kAccessChanged);
        };
        EXPECT_TRUE(accessChanged());

        list.GrantAccess(Host(1));
        // Granting again clears the mark in the existing row and adds no second one. The data is
        // back to what the controller holds, so both signs of a change disappear.
        EXPECT_EQ(Entries(CurrentList(node, drive)), (E{{Host(1), 0}, {Host(2), 0}}));
        EXPECT_FALSE(list.RestrictsAccess());
        EXPECT_FALSE(accessChanged());

        // A host the controller did not know leaves no trace on an existing drive.
        const ACLEntriesData before = CurrentList(node, drive);
        list.GrantAccess(Host(9));
        // Hosts 1 and 2 from the controller, and Host(9) in a new row.
        EXPECT_EQ(list.GetEntryCount(), 3);
        EXPECT_TRUE(list.IsValid());
        list.RevokeAccess(Host(9));
        EXPECT_EQ(CurrentList(node, drive), before);
        EXPECT_TRUE(list.IsValid());
    });
}

TEST_F(AccessListChainTest, Version1ANewDriveStartsClosedAndKeepsItsRevokedEntries) {
    // One logical drive, number 0, so the next drive created gets number 1, the number whose old
    // data is planted below.
    WriteMachine(Version1Machine("", 1));
    OnRemote<QStavrinController>([](QScsiController& node) {
        // The working data still holds the open list of a drive deleted at number 1.
        {
            ActiveControllerGuard guard(node);
            ACLEntriesData left;
            left.count = 1;
            const WorldWideName host = Host(4);
            std::copy(host.GetBytes().begin(), host.GetBytes().end(), left.rows[0].abNameA);
            // Written straight to the cache for number 1, while no such drive exists. This is the
            // state a deletion leaves behind, with access enabled and one host in the list.
            AccessListAtom(1, node.GetCache()) = left;
            AccessListEnabledAtom(1, node.GetCache()) = true;
        }
        QLogicalDrive* drive = CreateDrive(node);
        ASSERT_NE(drive, nullptr);
        // If the new drive took another number, the planted list would not concern it and the
        // checks below would show nothing.
        ASSERT_EQ(drive->GetNumber(), 1);
        CountedHandle<AccessControlList> handle = drive->GetAccessControlList();
        AccessControlList& list = *handle.Get();
        EXPECT_TRUE(HostsOf(list).empty());
        EXPECT_FALSE(list.IsEnabled());
        using E = std::vector<std::pair<WorldWideName, int>>;
        // Host(4) is closed off by a mark and not erased, so the controller is still told to
        // remove it. The new drive starts with no host and a disabled list.
        EXPECT_EQ(Entries(CurrentList(node, *drive)), (E{{Host(4), 1}}));

        list.Enable();
        EXPECT_FALSE(list.RestrictsAccess());  // not on the controller yet
        list.GrantAccess(Host(9));
        list.RevokeAccess(Host(9));
        // Host(9) was unknown to the controller, and on an existing drive its row would vanish. On
        // a new drive the row stays, marked as removed.
        EXPECT_EQ(Entries(CurrentList(node, *drive)), (E{{Host(4), 1}, {Host(9), 1}}));
    });
}

TEST_F(AccessListChainTest, Version1RefusesFullListsAndTooManyHosts) {
    // Drives 0 to 5 with 32 hosts each, drive 6 with 6: 198 over the controller;
    // drive 7 with 64 entries for hosts of drives 0 and 1.
    std::string lines;
    // Drives 0 to 5 take the hosts 100 to 291 without overlap, which makes 6 * 32 = 192 different
    // ones.
    for (int d = 0; d < 6; ++d) lines += AccessListLine(d, true, Range(100 + 32 * d, 32));
    lines += AccessListLine(6, true, Range(400, 6));
    // The hosts 100 to 163 were already counted for drives 0 and 1, so this line leaves the total
    // at 198. It only fills the 64 rows of drive 7.
    lines += AccessListLine(7, true, Range(100, 64));
    WriteMachine(Version1Machine(lines, 8));
    OnRemote<QStavrinController>([](QScsiController& node) {
        struct Case {
            const char* name;
            int drive;
            int revokeFirst;  // hosts of the drive revoked before asking
            WorldWideName host;
            bool granted;
            int code;
        };
        // Host(900) would also be the 199th, yet the full list is reported, so the drive's own
        // limit is tested first. On drive 7, revoking 40 of 64 leaves 24 hosts, below 32, but the
        // marked rows still take up room: a new host finds no row, while Host(100) gets its own
        // one back.
        const Case cases[] = {
            {"a 33rd host on one drive", 0, 0, Host(900), false, kFaultAccessListFull},
            {"a 199th host over the controller", 6, 0, Host(901), false, kFaultTooManyHosts},
            {"a host another drive has", 6, 0, Host(100), true, 0},
            {"a new host on a list of 64 entries", 7, 40, Host(902), false, kFaultAccessListFull},
            {"a known host on a list of 64 entries", 7, 40, Host(100), true, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            CountedHandle<AccessControlList> handle = ListOf(node, c.drive);
            AccessControlList& list = *handle.Get();
            // Copied before the revocations, which shorten what the list iterates over. The same
            // copy serves to restore the hosts.
            const Hosts hosts = HostsOf(list);
            for (int i = 0; i < c.revokeFirst; ++i) list.RevokeAccess(hosts[size_t(i)]);
            QError error;
            EXPECT_EQ(list.CanGrantAccess(c.host, error), c.granted);
            EXPECT_EQ(error.GetCode(), c.code);
            // Two cases use drive 7, and the second one needs its 64 hosts again, so the edit is
            // undone here.
            for (int i = 0; i < c.revokeFirst; ++i) list.GrantAccess(hosts[size_t(i)]);
        }
    });
}

TEST_F(AccessListChainTest, GrantingOnAFullListWithoutAskingChangesNothing) {
    WriteMachine(Version1Machine(AccessListLine(0, true, Range(500, 64))));
    OnRemote<QStavrinController>([](QScsiController& node) {
        CountedHandle<AccessControlList> handle = ListOf(node, 0);
        const ACLEntriesData before = CurrentList(node, *DriveNumbered(node, 0));
        // GrantAccess reports nothing, so a refusal shows only in unchanged data. Callers that
        // need a reason have to use CanGrantAccess first.
        handle.Get()->GrantAccess(Host(1));
        EXPECT_EQ(CurrentList(node, *DriveNumbered(node, 0)), before);
        EXPECT_EQ(HostsOf(*handle.Get()).size(), 64u);
    });
}

TEST_F(AccessListChainTest, ARevokedVersion1EntrySentIsGoneInTheNextProcess) {
    WriteMachine(Version1Machine(AccessListLine(0, true, {Host(1), Host(2)})));
    // Each OnRemote runs in a child process of its own. What the second one sees comes from the
    // simulated controller's stored state, not from memory of the first.
    OnRemote<QStavrinController>([](QScsiController& node) {
        ListOf(node, 0).Get()->RevokeAccess(Host(1));
        ActiveControllerGuard guard(node);
        // Sends the list of logical drive 0, the one just edited. Until then the revocation exists
        // only in the working data.
        node.GetCache()->SendACL(0);
    });
    OnRemote<QStavrinController>([](QScsiController& node) {
        CountedHandle<AccessControlList> handle = ListOf(node, 0);
        EXPECT_EQ(HostsOf(*handle.Get()), Hosts{Host(2)});
        // The count separates an entry that is really gone from one still present with a removal
        // mark, which HostsOf alone would not show.
        EXPECT_EQ(handle.Get()->GetEntryCount(), 1);
    });
}

// Version 2.

SSP2_ACLENTRY Entry(const WorldWideName& host, const std::vector<int>& drives, bool all = false) {
    SSP2_ACLENTRY entry{};
    std::copy(host.GetBytes().begin(), host.GetBytes().end(), entry.abName);
    for (const int d : drives) entry.abDriveMap[d] = 1;
    // The flag stands on its own: an entry for all drives can have an empty drive map, and a
    // revocation has to turn the flag into a map.
    entry.bAllDrives = all ? 1 : 0;
    return entry;
}

Ssp2ACLEntriesData ListWith(const std::vector<SSP2_ACLENTRY>& entries) {
    Ssp2ACLEntriesData list;
    // The count grows with each row written, so the two stay in step. The array has a fixed size
    // and is not checked here.
    for (const SSP2_ACLENTRY& entry : entries) list.rows[list.count++] = entry;
    return list;
}

Ssp2ACLEntriesData Current2(QScsiController& node) {
    ActiveControllerGuard guard(node);
    return Ssp2AccessListAtom().Value();
}

// The controller takes the list; the node is filled again from it.
void StoreOnController(QScsiController& node, const Ssp2ACLEntriesData& list) {
    {
        ActiveControllerGuard guard(node);
        Ssp2AccessListAtom() = list;
        // The call takes no list: it sends what the working data holds, so the assignment has to
        // come first.
        node.GetCache()->SendSsp2ACL();
    }
    // After this and the refresh, the entries just sent are the ones a revocation treats as known
    // to the controller. The tests need that difference between stored entries and entries made in
    // the current edit.
    node.AfterCommit();
    node.Refresh();
}

// The entry of the host, or null.
const SSP2_ACLENTRY* EntryOf(const Ssp2ACLEntriesData& list, const WorldWideName& host) {
    // The pointer leads into the list passed in. With a temporary list it may be used only within
    // the same full expression, so callers that need it longer keep the list in a variable.
    for (std::size_t i = 0; i < list.RowCount(); ++i)
        if (std::equal(host.GetBytes().begin(), host.GetBytes().end(), list.rows[i].abName)) return &list.rows[i];
    return nullptr;
}

std::vector<int> DrivesOf(const SSP2_ACLENTRY& entry) {
    std::vector<int> drives;
    for (int d = 0; d < 32; ++d)
        if (entry.abDriveMap[d] != 0) drives.push_back(d);
    return drives;
}

// Firmware without host modes: behind a CISS controller they could not load.
std::string Version2Machine() {
    // Number 2 is left free on purpose of the numbering checks: an expanded all-drives entry must
    // skip it, and access to it must be dropped at the write-back.
    return RemoteMachine("QBX7700         ", "2.10", 2, 8, LogicalLine(0) + LogicalLine(1) + LogicalLine(3));
}

TEST_F(AccessListChainTest, Version2RevocationsKeepWhatTheControllerKnows) {
    WriteMachine(Version2Machine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        StoreOnController(node, ListWith({Entry(Host(1), {}, true), Entry(Host(2), {0})}));
        struct Case {
            const char* name;
            int drive;
            WorldWideName host;
            bool grantFirst;
            bool entryKept;
            // Compared only when the entry is kept. An empty vector there means an entry that
            // remains with no drive in its map.
            std::vector<int> drives;  // of the entry kept
        };
        // Host(1) sees drives 0, 1 and 3 through its flag. Losing 3 clears the flag and leaves the
        // map {0, 1}, without the unused number 2. Host(2) keeps an empty entry because the
        // controller knows it, while Host(7) was added in this edit and goes completely.
        const Case cases[] = {
            {"an all-drives host loses drive 3", 3, Host(1), false, true, {0, 1}},
            {"a known host loses its only drive", 0, Host(2), false, true, {}},
            {"an unknown host loses its only drive", 1, Host(7), true, false, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            CountedHandle<AccessControlList> handle = ListOf(node, c.drive);
            ASSERT_NE(dynamic_cast<Ssp2AccessControlList*>(handle.Get()), nullptr);
            AccessControlList& list = *handle.Get();
            if (c.grantFirst) {
                list.GrantAccess(c.host);
                // Confirms that the grant made an entry, so its absence further down is the work
                // of the revocation.
                ASSERT_NE(EntryOf(Current2(node), c.host), nullptr);
            }
            list.RevokeAccess(c.host);
            const Ssp2ACLEntriesData now = Current2(node);
            const SSP2_ACLENTRY* entry = EntryOf(now, c.host);
            ASSERT_EQ(entry != nullptr, c.entryKept);
            if (entry != nullptr) {
                EXPECT_EQ(DrivesOf(*entry), c.drives);
                EXPECT_EQ(entry->bAllDrives, 0);
            }
            EXPECT_TRUE(list.IsValid());
        }
        // Drives 0 and 3 lost a host that could see them; drive 1 did not.
        for (const auto& [drive, restricts] : {std::pair{0, true}, std::pair{1, false}, std::pair{3, true}}) {
            SCOPED_TRACE("drive " + std::to_string(drive));
            // Host(1) still sees drive 1, and Host(7) had access to it only within this edit, so
            // that drive is not restricted.
            EXPECT_EQ(ListOf(node, drive).Get()->RestrictsAccess(), restricts);
        }
    });
}

TEST_F(AccessListChainTest, Version2RefusesANewHostOnAFullList) {
    WriteMachine(Version2Machine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        std::vector<SSP2_ACLENTRY> entries;
        // The hosts 200 to 290 fill all 91 entries, and every one of them is given drive 1 only.
        for (int i = 0; i < 91; ++i) entries.push_back(Entry(Host(200 + i), {1}));
        StoreOnController(node, ListWith(entries));
        // No host has access to drive 0, yet a new one is refused there: the entries belong to the
        // whole controller, not to one drive.
        CountedHandle<AccessControlList> handle = ListOf(node, 0);
        AccessControlList& list = *handle.Get();
        struct Case {
            const char* name;
            WorldWideName host;
            bool granted;
        };
        // Host(200) needs no further entry. Granting it drive 0 only sets another position in the
        // map it already has.
        for (const Case& c : {Case{"a 92nd host", Host(1), false}, Case{"a host with an entry", Host(200), true}}) {
            SCOPED_TRACE(c.name);
            QError error;
            EXPECT_EQ(list.CanGrantAccess(c.host, error), c.granted);
            EXPECT_EQ(error.GetCode(), c.granted ? 0 : kFaultTooManyHosts);
        }
        const Ssp2ACLEntriesData before = Current2(node);
        // As with version 1, a grant that does not fit is dropped without a report, and the data
        // stays equal to the copy taken before.
        list.GrantAccess(Host(1));
        EXPECT_EQ(Current2(node), before);
        EXPECT_TRUE(HostsOf(list).empty());
        list.GrantAccess(Host(200));
        EXPECT_EQ(DrivesOf(*EntryOf(Current2(node), Host(200))), (std::vector<int>{0, 1}));
    });
}

TEST_F(AccessListChainTest, TheWriteBackDropsTheAccessOfNumbersWithoutADrive) {
    WriteMachine(Version2Machine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        // Of the numbers 0, 2 and 5 only 0 belongs to a logical drive. Host(2) names no number, so
        // there is nothing to drop from its entry.
        StoreOnController(node, ListWith({Entry(Host(1), {0, 2, 5}), Entry(Host(2), {}, true)}));
        // The clean-up is part of preparing the commit; storing and refreshing the list has left
        // the numbers 2 and 5 in place.
        node.PrepareCommit();
        const Ssp2ACLEntriesData now = Current2(node);
        EXPECT_EQ(DrivesOf(*EntryOf(now, Host(1))), std::vector<int>{0});
        EXPECT_EQ(EntryOf(now, Host(2))->bAllDrives, 1);
    });
}

TEST_F(AccessListChainTest, AGrantSentIsReadBackWithAHigherGeneration) {
    WriteMachine(Version2Machine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        ListOf(node, 0).Get()->GrantAccess(Host(1));
        ActiveControllerGuard guard(node);
        node.GetCache()->SendSsp2ACL();
    });
    // Read between the two processes, after the first list was sent, so the comparison at the end
    // measures the second send alone.
    const uint32_t first = GenerationOf(Machine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        EXPECT_EQ(HostsOf(*ListOf(node, 0).Get()), Hosts{Host(1)});
        EXPECT_TRUE(HostsOf(*ListOf(node, 1).Get()).empty());
        // The recorded list is the controller's own version, kept beside the working data. It is
        // read before the next grant changes the latter.
        const Ssp2ACLEntriesData recorded = node.GetRecordedAccessList();
        const SSP2_ACLENTRY* entry = EntryOf(recorded, Host(1));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->abDriveMap[0], 1);
        ListOf(node, 1).Get()->GrantAccess(Host(1));
        ActiveControllerGuard guard(node);
        node.GetCache()->SendSsp2ACL();
    });
    // Only the growth is checked, not its size, so the test does not depend on the step the
    // controller uses.
    EXPECT_GT(GenerationOf(Machine()), first);
}

// Both versions offered: the controller-wide list wins.
class BothVersionsController : public QKetterelELController {
public:
    using QKetterelELController::QKetterelELController;
    bool SupportsSsp1() const override { return true; }
    // A copy made through the inherited Clone would be of the base type and lose the override
    // above, so the node would no longer offer version 1.
    std::unique_ptr<QAbstractController> Clone() const override {
        return std::make_unique<BothVersionsController>(*this);
    }
};

TEST_F(AccessListChainTest, TheFactoryChoosesTheVersionTheControllerOffers) {
    struct Case {
        const char* name;
        std::string machine;
        int version;  // 0: none
        bool alsoVersion1 = false;
    };
    // With both versions available the factory must return the version 2 list. In the last case
    // the access-control value is the same as in the first, and the older firmware alone removes
    // the support.
    const Case cases[] = {
        {"version 1", Version1Machine(""), 1},
        {"version 2", Version2Machine(), 2},
        {"both", Version2Machine(), 2, true},
        {"version 1 firmware too old", RemoteMachine("ARRAY CONTROLLER", "2.40", 1, 8, LogicalLine(0)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(c.machine);
        const auto check = [&c](QScsiController& node) {
            const ContextHandle context = node.GetContextHandle();
            EXPECT_EQ(IsSsp1Available(*context.Get()), c.version == 1 || c.alsoVersion1);
            EXPECT_EQ(IsSsp2Available(*context.Get()), c.version == 2);
            EXPECT_EQ(DriveNumbered(node, 0)->IsSspSupported(), c.version != 0);
            const CountedHandle<AccessControlList> list = QACLFactory(*context.Get()).CreateAccessControlList();
            // A dynamic cast of a null pointer gives null, so an empty handle ends up as version 0
            // just like a list of neither type.
            const int version = dynamic_cast<Ssp2AccessControlList*>(list.Get()) != nullptr   ? 2
                                : dynamic_cast<Ssp1AccessControlList*>(list.Get()) != nullptr ? 1
                                                                                              : 0;
            EXPECT_EQ(version, c.version);
        };
        // The controller class is a template argument, so it has to be picked by branches. The
        // name is tested first because this case also has version 2 and would otherwise run on the
        // plain version 2 controller.
        if (std::string(c.name) == "both")
            OnRemote<BothVersionsController>(check);
        else if (c.version == 2)
            OnRemote<QKetterelELController>(check);
        else
            OnRemote<QStavrinController>(check);
    }
}

}  // namespace
