// Connection names, the host list and one logical drive's host access on
// external controllers over the real chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AccessChain.h"
#include "atoms/RedundancyAccessFields.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/access/ConnectionNameAspect.h"
#include "model/node/planning/FaultReceiver.h"
#include "model/node/access/HostAccess.h"
#include "model/node/access/HostAccessReceivers.h"
#include "model/node/families/QStavrinController.h"
#include "model/parts/WorldWideNameSource.h"

namespace {

// Version 2 on a Fibre-attached controller without host modes, drives 0 and 1.
std::string NamesMachine() { return RemoteMachine("QBX7700         ", "2.10", 2, 8, LogicalLine(0) + LogicalLine(1)); }

// Gives the text form of Host(i), which the aspect and LogicalDriveHostAccess calls take; the
// tables and access lists take the WorldWideName itself.
std::string HostText(int i) { return WorldWideNameSource::FormatWorldWideName(Host(i)); }

// Keeps the codes in the order they arrive and does not clear them, so a later expectation has to
// include the faults of earlier steps.
class Faults : public ErrorReceiver {
public:
    void ReceiveFault(const QError& fault) override { codes.push_back(fault.GetCode()); }
    std::vector<int> codes;
};

// The atom takes no node, so the guard has to make this node the active one before the read. The
// result is returned by value: a block read earlier stays as it was and can be compared with a
// later one.
ConnectionNameWWNEntriesMap Block(QScsiController& node) {
    ActiveControllerGuard guard(node);
    return ConnectionNamesAtom().Value();
}

// Names hosts first .. first + count - 1 on the controller itself, then
// fills the node again.
void NameOnController(QScsiController& node, int first, int count) {
    {
        // The guard covers only the table edits and the send; the inner block ends it before the
        // node is committed and refreshed.
        ActiveControllerGuard guard(node);
        ConnectionNameTable table = node.CreateConnectionNameTable();
        for (int i = first; i < first + count; ++i) table.SetName(Host(i), "host " + std::to_string(i));
        // Sent once after the loop, so that one write carries all the names.
        node.GetCache()->SendConnectionNameWWNMapping();
    }
    node.AfterCommit();
    node.Refresh();
}

// Copies the list while the handle still holds it. The order is that of the list, so callers
// compare with an ordered vector, and the drive must have an access list because Get() is
// dereferenced unchecked.
std::vector<WorldWideName> Granted(QScsiController& node, int drive) {
    const CountedHandle<AccessControlList> list = DriveNumbered(node, drive)->GetAccessControlList();
    return std::vector<WorldWideName>(list.Get()->begin(), list.Get()->end());
}

class HostAccessChainTest : public AccessChainTest {};

// With 63 hosts named, a further host is refused with a fault and leaves the block unchanged,
// while a host that already has a row can still be renamed.
TEST_F(HostAccessChainTest, AFullNameTableTakesNoNewHostButRenamesAKnownOne) {
    WriteMachine(NamesMachine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        // Hosts 1 to 63 fill the table, so hosts 5 and 7 used below are known, and hosts 100 and
        // 101 are new.
        NameOnController(node, 1, 63);
        // The handle must stay alive for the whole scenario: the aspect and its controller copy
        // are used by reference below.
        AspectHandle<ConnectionNameAspect> holder = node.GetConnectionNameAspect();
        ConnectionNameAspect& aspect = *holder.Get();
        EXPECT_TRUE(node.IsConnectionNameAspectInUse());
        EXPECT_TRUE(aspect.IsValid());
        Faults faults;
        // `faults` is declared after `holder` and so is destroyed first; the receiver is therefore
        // cleared at the end of the scenario, before the aspect could be left with a dangling
        // pointer.
        aspect.SetErrorReceiver(&faults);
        // The aspect edits this copy and not the node, so the blocks are read from the copy.
        QScsiController& copy = aspect.GetControllerCopy();
        const ConnectionNameWWNEntriesMap full = Block(copy);

        aspect.SetConnectionName(HostText(100), "new");
        EXPECT_EQ(faults.codes, std::vector<int>{kFaultConnectionNamesFull});
        EXPECT_EQ(Block(copy), full);

        aspect.SetConnectionName(HostText(5), "renamed");
        // A name comes back as its full 16 bytes, padded with NULs: 7 letters and 9 NULs here. The
        // explicit length is needed because a string built from the literal alone would end at the
        // first NUL.
        EXPECT_EQ(copy.CreateConnectionNameTable().GetName(Host(5)), std::string("renamed\0\0\0\0\0\0\0\0\0", 16));
        EXPECT_EQ(faults.codes.size(), 1u);

        // A blank row still takes a row until a commit drops it.
        aspect.RemoveConnectionName(HostText(7));
        // Read after the removal, which may itself change the block, so that the comparison below
        // covers only the refused name.
        const ConnectionNameWWNEntriesMap blanked = Block(copy);
        aspect.SetConnectionName(HostText(101), "new");
        // The first code is still in the list; the second refusal adds one more.
        EXPECT_EQ(faults.codes, (std::vector<int>{kFaultConnectionNamesFull, kFaultConnectionNamesFull}));
        EXPECT_EQ(Block(copy), blanked);
        aspect.ClearErrorReceiver(&faults);
    });
}

TEST_F(HostAccessChainTest, AFibreNameIsStoredTwiceAndBlankRowsAreNotSent) {
    WriteMachine(NamesMachine());
    OnRemote<QKetterelELController>([this](QScsiController& node) {
        ActiveControllerGuard guard(node);
        // On this Fibre-attached node the 16 hex digits are read as 8 bytes, half of the 16-byte
        // identifier in a row.
        const WorldWideName name = HostNameOf(node, "500508B200712345");
        ASSERT_EQ(name.GetLength(), 8u);
        // The three names go in as rows 0, 1 and 2, so the Fibre name checked below is in rows[1].
        ConnectionNameTable table = node.CreateConnectionNameTable();
        table.SetName(Host(1), "first");
        table.SetName(name, "second");
        table.SetName(Host(3), "third");
        const ConnectionNameWWNEntriesMap block = Block(node);
        const uint8_t expected[] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0x71, 0x23, 0x45};
        EXPECT_EQ(std::vector<uint8_t>(block.rows[1].identifier, block.rows[1].identifier + 8),
                  std::vector<uint8_t>(std::begin(expected), std::end(expected)));
        EXPECT_EQ(std::vector<uint8_t>(block.rows[1].identifier + 8, block.rows[1].identifier + 16),
                  std::vector<uint8_t>(std::begin(expected), std::end(expected)));
        // A table built anew from the block finds the host by its 8-byte name, although the row
        // holds these bytes twice.
        EXPECT_EQ(node.CreateConnectionNameTable().GetName(name), std::string("second\0\0\0\0\0\0\0\0\0\0", 16));

        // Removing leaves the row; the host list still has the host, nameless.
        table.RemoveName(name);
        EXPECT_EQ(Block(node).count, 3);
        const HostAdapterAccessList hosts = node.CreateHostAdapterAccessList();
        std::vector<std::string> names;
        // Collects every entry with this host name, so the expectation also shows that the host is
        // listed exactly once.
        for (auto it = hosts.Begin(); it != hosts.End(); ++it)
            if (it->GetWorldWideName() == name) names.push_back(it->GetName());
        EXPECT_EQ(names, std::vector<std::string>{std::string(16, '\0')});

        // Emptied right before the send, so that the single write found below can only come from
        // it.
        ClearJournal();
        node.GetCache()->SendConnectionNameWWNMapping();
        const std::vector<std::string> writes = JournalLinesWith({"cdb=27", "d6"});
        ASSERT_EQ(writes.size(), 1u);
        // Skips the 5 characters of "data=", leaving the hex digits, two for each byte.
        const std::string data = writes[0].substr(writes[0].find("data=") + 5);
        // The block still counts 3 rows, but the blank one is dropped on sending: the count goes
        // out as 2, low byte first.
        EXPECT_EQ(data.substr(0, 4), "0200");
        EXPECT_EQ(data.substr(4, 10), HexOf({'f', 'i', 'r', 's', 't'}));
        // A row is 32 bytes, a 16-byte name and a 16-byte identifier, so 64 digits. "third"
        // therefore comes directly after "first", where the blank row would have been.
        EXPECT_EQ(data.substr(4 + 64, 10), HexOf({'t', 'h', 'i', 'r', 'd'}));
    });
}

// Applying is a replacement and not a merge: a name found only in the target is gone afterwards.
TEST_F(HostAccessChainTest, ApplyingTheAspectReplacesTheTargetsNames) {
    WriteMachine(NamesMachine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        NameOnController(node, 1, 2);
        AspectHandle<ConnectionNameAspect> holder = node.GetConnectionNameAspect();
        ConnectionNameAspect& aspect = *holder.Get();
        aspect.SetConnectionName(HostText(3), "third");
        {
            // A name the copy lacks, added to the node afterwards.
            ActiveControllerGuard guard(node);
            // Goes into the node after the aspect made its copy, so the copy has hosts 1, 2 and 3
            // while the node has 1, 2 and 9.
            node.CreateConnectionNameTable().SetName(Host(9), "stray");
        }
        aspect.ApplyTo(node);
        const ConnectionNameTable names = node.CreateConnectionNameTable();
        std::vector<WorldWideName> held;
        for (auto it = names.Begin(); it != names.End(); ++it) held.push_back(it->first);
        EXPECT_EQ(held, (std::vector<WorldWideName>{Host(1), Host(2), Host(3)}));
    });
}

TEST_F(HostAccessChainTest, ConnectionNamesNeedPhysicalDrivesAndNoOtherUser) {
    struct Case {
        const char* name;
        int drives;
        bool inUse;  // an aspect of the names is held meanwhile
        bool usable;
        int code;
    };
    // The last case is refused with code 0, so a caller has to look at the result and not at the
    // error code alone.
    for (const Case& c : {Case{"drives", 2, false, true, 0}, Case{"no drives", 0, false, false, kFaultSspWithoutDrives},
                          Case{"drives, names in use", 2, true, false, 0}}) {
        SCOPED_TRACE(c.name);
        WriteMachine(RemoteMachine("QBX7700         ", "2.10", 2, c.drives, ""));
        OnRemote<QKetterelELController>([&c](QScsiController& node) {
            // Declared outside the `if` so that the aspect is still held when the question is
            // asked.
            AspectHandle<ConnectionNameAspect> held;
            if (c.inUse) held = node.GetConnectionNameAspect();
            QError error;
            EXPECT_EQ(node.CanUseConnectionNames(error), c.usable);
            EXPECT_EQ(error.GetCode(), c.code);
        });
    }
}

TEST_F(HostAccessChainTest, TheHostAccessOfADriveIsCarriedOverWhole) {
    WriteMachine(NamesMachine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        {
            // The grants are made before the context is taken below, so hosts 1 and 2 are the
            // starting state of the copy.
            const CountedHandle<AccessControlList> list = DriveNumbered(node, 0)->GetAccessControlList();
            list.Get()->GrantAccess(Host(1));
            list.Get()->GrantAccess(Host(2));
        }
        const std::unique_ptr<ContextCapsule> context = DriveNumbered(node, 0)->GetContext();
        LogicalDriveHostAccess access(*context);
        ASSERT_TRUE(access.IsValid());
        // Without host modes both ends are null, which still makes a valid empty range.
        EXPECT_EQ(access.HostModesBegin(), nullptr);
        EXPECT_EQ(access.HostModesEnd(), nullptr);
        access.Revoke(HostText(1));
        access.Grant(HostText(3));
        // Texts the Fibre name form cannot take change nothing.
        access.Grant("50050");
        // "50050" is too short, and this text has the right length of 16 but ends in G, which is
        // no hex digit.
        access.Grant("500508B20071234G");
        // Until ApplyTo runs, the edits show only in the controller copy.
        EXPECT_EQ(Granted(node, 0), (std::vector<WorldWideName>{Host(1), Host(2)}));
        EXPECT_EQ(Granted(access.GetControllerCopy(), 0), (std::vector<WorldWideName>{Host(2), Host(3)}));

        Faults faults;
        access.SetErrorReceiver(&faults);
        access.ApplyTo(*context);
        EXPECT_EQ(Granted(node, 0), (std::vector<WorldWideName>{Host(2), Host(3)}));
        // Only the drive of the context is changed; drive 1 keeps its empty list.
        EXPECT_TRUE(Granted(node, 1).empty());
        access.ClearErrorReceiver(&faults);
    });
}

TEST_F(HostAccessChainTest, AControllerWithoutHostsListsNone) {
    WriteMachine(NamesMachine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        const HostAdapterAccessList hosts = node.CreateHostAdapterAccessList();
        // An empty list is still a valid one, so validity says nothing about whether hosts were
        // found.
        EXPECT_TRUE(hosts.IsValid());
        EXPECT_TRUE(hosts.Begin() == hosts.End());
    });
}

}  // namespace

namespace {

// The adapters discovery would list: the CISS controller the external one is behind.
class Adapters : public SystemPropertySource {
public:
    explicit Adapters(const QHostControllerPtr& adapter) : adapter_(adapter) {}
    bool IsValid() const override { return true; }
    // The single member serves as a range of one element, its address and one past it. The
    // iterators hold only while this object lives.
    HostAdapterIterator HostAdaptersBegin() const override { return &adapter_; }
    HostAdapterIterator HostAdaptersEnd() const override { return &adapter_ + 1; }

private:
    QHostControllerPtr adapter_;
};

TEST_F(HostAccessChainTest, TheHostListTellsThisMachinesAdapterFromStoredHosts) {
    // 280 hex digits are 140 zero bytes, which puts the 16-character name at byte 140.
    std::string parameters(280, '0');  // bytes 0 to 139, then this machine's name
    parameters += HexOf({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'});
    WriteMachine(
        "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.34\"\n"
        "stored = command=0x64 unit=0 size=512 data=" +
        parameters +
        "\n\n"
        "[controller 0 remote 0]\naddress = bus=0 target=4\n"
        "inquiry = vendor=\"TARVEX  \" product=\"VANTRA KM       \" type=0x0C\nfirmware = \"2.00\"\n"
        "serial = \"EXT-0002\"\nbuses = 2\ntargets = 16\naccess-control = 2\n"
        "drive = bus=0 target=0 blocks=71132960\n" +
        LogicalLine(0) + "initiator = " +
        HexOf({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'}) + "\n");
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        const NEXA_HANDLE ciss = OpenController(bus, 0);
        ASSERT_NE(ciss, 0);
        const uint16_t handle = RemoteHandle(bus, false);
        ASSERT_NE(handle, 0);
        const QHostControllerPtr adapter(
            QPciCissHostController<QHostControllerType::kPciCiss7HostController>(&bus, static_cast<uint16_t>(ciss)));
        // Checked first, because the rows below can match the adapter only if its name was read
        // from the stored block.
        ASSERT_FALSE(adapter.GetWorldWideName().IsEmpty());
        // Declared before the context, which is given its address, so that it is destroyed after
        // the context.
        Adapters adapters(adapter);
        OnePathContext context;
        context.SetSource(&adapters);
        {
            // The inner block destroys the node before the current cache is reset and before the
            // adapter source goes.
            QScsiController node(context, bus, handle, QKetterelCLController(&bus, handle, adapter));
            Populate(node);
            // Not being Fibre-attached, this node takes a host name as 16 plain characters and not
            // as hex digits.
            ASSERT_FALSE(node.IsFibreAttached());
            {
                const CountedHandle<AccessControlList> list = DriveNumbered(node, 0)->GetAccessControlList();
                ASSERT_NE(list.Get(), nullptr);
                // This host has access but is no initiator of the machine, so it can be listed
                // only as a stored host that is not logged in.
                list.Get()->GrantAccess(HostNameOf(node, "QRSTUVWXYZ012345"));
            }
            struct Row {
                std::string text;
                HostAdapterAccessRecord::State state;
                bool loggedIn;
            };
            std::vector<Row> rows;
            const HostAdapterAccessList hosts = node.CreateHostAdapterAccessList();
            for (auto it = hosts.Begin(); it != hosts.End(); ++it)
                rows.push_back({it->GetWorldWideNameText(), it->GetState(), it->IsLoggedIn()});
            // The adapter and the logged-in initiator have the same name and give one row, not
            // two.
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[0].text, "ABCDEFGHIJKLMNOP");
            EXPECT_EQ(rows[0].state, HostAdapterAccessRecord::LocalAdapter);
            EXPECT_TRUE(rows[0].loggedIn);
            EXPECT_EQ(rows[1].text, "QRSTUVWXYZ012345");
            EXPECT_EQ(rows[1].state, HostAdapterAccessRecord::StoredHost);
            EXPECT_FALSE(rows[1].loggedIn);
        }
        // The current cache is set apart from any node, so it is cleared once the node is gone.
        QCurrentCache::Set(nullptr);
    });
}

}  // namespace
