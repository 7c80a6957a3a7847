// The external controller families over the real chain: external
// controllers behind a simulated CISS controller, with the firmware text,
// cache status and subsystem information of each case in the machine file,
// and the shared lock of the example machine's external controller.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "FamilyChain.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/keys/DKey.h"
#include "model/keys/KeyGenerator.h"
#include "model/parts/QCacheRatio.h"
#include "model/devices/QHostController.h"
#include "model/node/families/QStavrinController.h"
#include "values/STRING.h"

namespace {

using CissHost = QPciCissHostController<QHostControllerType::kPciCiss7HostController>;
using Make = std::unique_ptr<QStavrinController> (*)(QBusInterface*, uint16_t, const QHostControllerPtr&);

// Gives the three constructors one signature, so a Family row can hold any of them as a plain Make
// pointer. The result is returned as a QStavrinController pointer, which requires T to derive from
// that class.
template <class T>
std::unique_ptr<QStavrinController> MakeExternal(QBusInterface* bus, uint16_t handle, const QHostControllerPtr& host) {
    return std::make_unique<T>(bus, handle, host);
}

using Presets = std::vector<QCacheRatio>;

// A CISS controller with these external controllers behind it, one a
// section body each.
std::string MachineWithRemotes(const std::vector<std::string>& remotes, const std::string& hostFirmware = "2.84") {
    // There is only one host controller, number 0, so callers pass host index 0 to OnRemotes. Its
    // slot, 2, is the value the identity test expects back as the host slot number.
    std::string machine = "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"" + hostFirmware + "\"\n";
    for (size_t i = 0; i < remotes.size(); ++i) {
        // Eight targets share a bus and targets start at 1: remote 0 is at bus 0 target 1, remote
        // 7 at bus 0 target 8, remote 8 at bus 1 target 1. No two remotes get the same address or
        // serial number. The section body comes last, so it has to consist of whole lines.
        machine += "[controller 0 remote " + std::to_string(i) + "]\naddress = bus=" + std::to_string(i / 8) +
                   " target=" + std::to_string(1 + i % 8) +
                   "\ninquiry = vendor=\"TARVEX  \" product=\"QBX7700         \" type=0x0C\nserial = \"QBX-" +
                   std::to_string(i) + "\"\nchassis-serial = \"CHS-" + std::to_string(i) + "\"\n" + remotes[i];
    }
    // Callers rely on the enclosures being found in this order, because they use the index of a
    // case as the index of its handle and cache.
    return machine;
}

// The line ends with a newline so that a cache status or stored answer line can be appended
// directly.
std::string Firmware(const std::string& text) { return "firmware = \"" + text + "\"\n"; }

class ExternalFamiliesTest : public FamilyChainTest {};

// Each case is an enclosure of its own with the same firmware, so differences in the presets can
// come only from the cache status. The write share is what the reserved part leaves: 250 of 1000
// reserved gives 75 percent.
TEST_F(ExternalFamiliesTest, PresetsFollowTheShareOfTheCacheThatMayHoldWrites) {
    struct Case {
        const char* name;
        CacheStatus status;
        // Zero stands for a cache that cannot hold writes. The test also derives the expected
        // HasUsableCache answer from it.
        uint16_t most;  // the write share
        Presets presets;
        QCacheRatio defaultRatio;
    };
    // The full list in steps of ten. It is expected unchanged only when nothing is reserved.
    const Presets standard = {{0, 100}, {10, 90}, {20, 80}, {30, 70}, {40, 60}, {50, 50},
                              {60, 40}, {70, 30}, {80, 20}, {90, 10}, {100, 0}};
    // A restricted list starts with the write share alone, such as 0/75, then the whole cache at
    // that share, 25/75, then the standard steps with fewer writes. The second entry is left out
    // when it nearly repeats a step: at 51 percent, 49/51 is dropped beside 50/50, while at 93
    // percent 7/93 stays beside 10/90. The default is 50/50 when the share reaches it, otherwise
    // the first entry, as 0/30 shows. With no share left, 100/0 is the whole list.
    const Case cases[] = {
        {"nothing reserved", {1000, 0}, 100, standard, {50, 50}},
        {"all reserved", {1000, 1000}, 0, {{100, 0}}, {100, 0}},
        {"unusable status", {1000, 0, 4, 4}, 0, {{100, 0}}, {100, 0}},
        {"no cache", {0, 0}, 0, {{100, 0}}, {100, 0}},
        {"more reserved than there is", {100, 200}, 0, {{100, 0}}, {100, 0}},
        {"75",
         {1000, 250},
         75,
         {{0, 75}, {25, 75}, {30, 70}, {40, 60}, {50, 50}, {60, 40}, {70, 30}, {80, 20}, {90, 10}, {100, 0}},
         {50, 50}},
        {"51, within 2 of 50",
         {1000, 490},
         51,
         {{0, 51}, {50, 50}, {60, 40}, {70, 30}, {80, 20}, {90, 10}, {100, 0}},
         {50, 50}},
        {"93, both into the spare",
         {1000, 70},
         93,
         {{0, 93},
          {7, 93},
          {10, 90},
          {20, 80},
          {30, 70},
          {40, 60},
          {50, 50},
          {60, 40},
          {70, 30},
          {80, 20},
          {90, 10},
          {100, 0}},
         {50, 50}},
        {"30", {1000, 700}, 30, {{0, 30}, {70, 30}, {80, 20}, {90, 10}, {100, 0}}, {0, 30}},
        {"80",
         {1000, 200},
         80,
         {{0, 80}, {20, 80}, {30, 70}, {40, 60}, {50, 50}, {60, 40}, {70, 30}, {80, 20}, {90, 10}, {100, 0}},
         {50, 50}},
    };
    std::vector<std::string> remotes;
    for (const Case& c : cases) remotes.push_back(Firmware("3.02") + CacheStatusLine(c.status));
    // The count makes OnRemotes stop the scenario unless exactly one enclosure was found for each
    // case, so the handle indexes below stay in range.
    OnRemotes(MachineWithRemotes(remotes), 0, std::size(cases), [&](RemoteControllers& r) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            // The personality takes its cache status from the current cache, not from its handle
            // alone, so the matching cache has to be selected before the first question about
            // presets.
            r.Activate(i);
            const QStavrinController stavrin(r.bus, r.handles[i], QHostControllerPtr());
            EXPECT_EQ(stavrin.GetMaxWritePercent(), c.most);
            EXPECT_EQ(stavrin.HasUsableCache(), c.most != 0);
            // Ratios are compared as text so that a mismatch prints readable pairs such as 25/75.
            EXPECT_EQ(PresetTexts(stavrin), RatioTexts(c.presets));
            EXPECT_EQ(RatioText(stavrin.GetDefaultCacheRatio()), RatioText(c.defaultRatio));
            EXPECT_TRUE(stavrin.IsValid());
        }
    });
}

// Checks two directions of the same restriction: which preset a given split in units is reported
// as, and which splits are accepted at all. It asks KetterelEL, whereas the presets test asks
// Stavrin.
TEST_F(ExternalFamiliesTest, RatiosAndAllocationsOfTheExternalCache) {
    struct Ratio {
        // Sizes in units of the cache, not percentages; only the expected ratio is in percent.
        uint16_t read, write, total;
        QCacheRatio expected;
    };
    struct Allocation {
        uint16_t read, write, total;
        bool valid;
    };
    struct Case {
        const char* name;
        CacheStatus status;
        std::vector<Ratio> ratios;
        std::vector<Allocation> allocations;
    };
    // With 200 of 1000 reserved, at most 800 may hold writes. A split is accepted when it fills
    // the cache within that limit, as 300+700 does, or when it is the full 800 for writes alone.
    // So 100+900 fails on the limit, 150+800 on the sum of 950, and 0+700 because a write-only
    // split has to use all 800. With an unusable status the expectations are looser: 0+0 and 0+500
    // pass, and 600+500 fails because it exceeds the total.
    const Case cases[] = {
        {"200 of 1000 reserved",
         {1000, 200},
         {{0, 800, 1000, {0, 80}},     // write alone: the first preset
          {200, 800, 1000, {20, 80}},  // the whole cache: the preset after it
          {500, 500, 1000, {50, 50}},
          {333, 667, 1000, {30, 70}}},
         {{200, 800, 1000, true},
          {0, 800, 1000, true},
          {300, 700, 1000, true},
          {1000, 0, 1000, true},
          {0, 0, 1000, false},
          {100, 900, 1000, false},
          {100, 700, 1000, false},
          {150, 800, 1000, false},
          {0, 700, 1000, false}}},
        // The preset after the first would lie past the list: the base rule answers.
        {"995 of 1000 reserved",
         {1000, 995},
         {{995, 5, 1000, {90, 10}}, {0, 5, 1000, {100, 0}}},
         {{995, 5, 1000, true}, {0, 5, 1000, true}, {994, 6, 1000, false}}},
        {"nothing reserved",
         {1000, 0},
         {{0, 1000, 1000, {0, 100}}, {400, 600, 1000, {40, 60}}},
         {{0, 1000, 1000, true}, {400, 600, 1000, true}, {0, 500, 1000, false}, {0, 0, 1000, false}}},
        {"unusable status",
         {1000, 0, 4, 4},
         {{500, 500, 1000, {100, 0}}},
         {{0, 0, 1000, true}, {0, 500, 1000, true}, {600, 500, 1000, false}}},
    };
    std::vector<std::string> remotes;
    for (const Case& c : cases) remotes.push_back(Firmware("3.02") + CacheStatusLine(c.status));
    // One enclosure serves all ratios and allocations of its case, so the answers must not depend
    // on the order in which they are asked.
    OnRemotes(MachineWithRemotes(remotes), 0, std::size(cases), [&](RemoteControllers& r) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            r.Activate(i);
            const QKetterelELController el(r.bus, r.handles[i], QHostControllerPtr());
            for (const Ratio& ratio : cases[i].ratios) {
                SCOPED_TRACE(std::to_string(ratio.read) + "+" + std::to_string(ratio.write));
                EXPECT_EQ(RatioText(el.ComputeCacheRatio(ratio.read, ratio.write, ratio.total)),
                          RatioText(ratio.expected));
            }
            for (const Allocation& allocation : cases[i].allocations) {
                SCOPED_TRACE(std::to_string(allocation.read) + "+" + std::to_string(allocation.write));
                EXPECT_EQ(el.IsCacheAllocationValid(allocation.read, allocation.write, allocation.total),
                          allocation.valid);
            }
        }
    });
}

// The preset list is read once and then kept by the object. The two enclosures give lists of
// different length, 11 entries against 5, so the size alone tells which status a list came from.
TEST_F(ExternalFamiliesTest, PresetsStayUntilTheCacheIsInvalidatedAndTravelWithCopies) {
    const std::vector<std::string> remotes = {Firmware("3.02") + CacheStatusLine({1000, 0}),
                                              Firmware("3.02") + CacheStatusLine({1000, 700})};
    OnRemotes(MachineWithRemotes(remotes), 0, 2, [&](RemoteControllers& r) {
        QStavrinController stavrin(r.bus, r.handles[0], QHostControllerPtr());
        // This first question fills the list while the cache of enclosure 0 is current. It has to
        // come before the switch, or the list would be built from the other status.
        EXPECT_EQ(PresetTexts(stavrin).size(), 11u);
        // Another cache status is read only after the invalidation.
        r.Activate(1);
        EXPECT_EQ(PresetTexts(stavrin).size(), 11u);
        // The copy is taken before the invalidation, so it has to keep the old 11 entries while
        // its source moves on to the new status.
        const QStavrinController copy(stavrin);
        stavrin.OnCacheInvalidated();
        EXPECT_TRUE(stavrin.IsValid());
        // The rebuilt list comes from enclosure 1: 700 of 1000 reserved leaves 30 percent for
        // writes, too little for the 50/50 default.
        EXPECT_EQ(RatioText(stavrin.GetDefaultCacheRatio()), "0/30");
        EXPECT_EQ(PresetTexts(copy).size(), 11u);
        // Constructed while the 30 percent status is current, so reading 11 presets after the
        // assignment proves that the list came with the copy and was not read again.
        QStavrinController assigned(r.bus, r.handles[1], QHostControllerPtr());
        assigned = copy;
        EXPECT_EQ(PresetTexts(assigned).size(), 11u);
        EXPECT_TRUE(assigned.IsValid());
        // The assignment replaces a list that is already filled; the 5 entries of the source must
        // not be mixed with the previous 11.
        assigned = stavrin;
        EXPECT_EQ(PresetTexts(assigned), RatioTexts({{0, 30}, {70, 30}, {80, 20}, {90, 10}, {100, 0}}));
    });
}

// Fixes the class to the common base, so rows for all three families have the same type and the
// questions are asked through QStavrinController.
#define GATE(firmware, op, expected) GATE_OF(QStavrinController, firmware, op, expected)

// One row of expectations for each external family. The scalar fields and code lists are checked
// on one personality, the gates and migration rows against the firmware text each of them names.
struct Family {
    const char* name;
    Make make;
    int type;
    bool fibre;
    uint16_t hostConnections;
    // The first list is compared with the table from CreateRaidTable, the second with the one
    // GetRaidTable returns. They differ for both Ketterel families, where code 1 is created but
    // not offered.
    std::vector<int> createCodes, offeredCodes;  // dual parity switched off
    std::vector<GateRow<QStavrinController>> gates;
    std::vector<MigrationRow> migration;
};

TEST_F(ExternalFamiliesTest, EachFamilyAnswersItsTableWithTheControllersFirmware) {
    // Version limits are tested on both sides, one hundredth apart: 1.22 has migration and 1.21
    // does not, 4.00 is not too new and 4.01 is. Rows at 1.00 or 9.00 show that a family has no
    // such limit there. When a limit changes, both rows of its pair have to move.
    const std::vector<Family> families = {
        {"Stavrin",
         MakeExternal<QStavrinController>,
         5,
         true,
         24,
         {0, 1, 2, 3},
         {0, 1, 2, 3},
         {GATE("1.22", HasMigrationFirmware, true), GATE("1.21", HasMigrationFirmware, false),
          GATE("1.22", IsRaidMigrationAllowedNow, true), GATE("1.21", IsRaidMigrationAllowedNow, false),
          GATE("1.21", IsStripeSizeMigrationAllowedNow, false), GATE("1.21", IsExtensionAllowedNow, false),
          GATE("1.21", IsExpansionAllowedNow, true), GATE("2.50", IsSspFirmwareTooOld, false),
          GATE("2.49", IsSspFirmwareTooOld, true), GATE("4.00", IsSspFirmwareTooNew, false),
          GATE("4.01", IsSspFirmwareTooNew, true), GATE("2.10", SupportsRedundantControllers, true),
          GATE("2.09", SupportsRedundantControllers, false), GATE("2.50", SupportsSsp, true),
          GATE("2.50", SupportsSsp2, false), GATE("2.50", SupportsHostModes, false),
          GATE("2.50", GetArrayFeatureFlag, false), GATE("2.50", GetSpareFlag, true)},
         {{"2.50", true, 0}}},
        {"KetterelEL",
         MakeExternal<QKetterelELController>,
         16,
         true,
         20,
         {0, 1, 2, 3, 5},
         {0, 2, 3, 5},
         {GATE("1.00", HasMigrationFirmware, true), GATE("1.00", IsExtensionAllowedNow, true),
          GATE("2.15", SupportsHostModes, true), GATE("2.14", SupportsHostModes, false),
          GATE("1.00", SupportsSsp1, false), GATE("1.00", SupportsSsp2, true), GATE("1.00", IsSspFirmwareTooOld, false),
          GATE("9.00", IsSspFirmwareTooNew, false), GATE("1.00", SupportsRedundantControllers, true),
          GATE("1.00", MapsDrivesAtRebuild, true), GATE("1.00", ReadsControllerDriveBitmap, false)},
         {{"2.26", false, 0}, {"2.25", true, 2.26f}}},
        {"KetterelCL",
         MakeExternal<QKetterelCLController>,
         18,
         false,
         20,
         {0, 1, 2, 3, 5},
         {0, 2, 3, 5},
         {GATE("1.30", ReadsControllerDriveBitmap, true), GATE("1.29", ReadsControllerDriveBitmap, false),
          GATE("1.51", IsSspFirmwareTooOld, false), GATE("1.50", IsSspFirmwareTooOld, true),
          GATE("1.00", IsRaidMigrationAllowedNow, true), GATE("1.00", GetArrayFeatureFlag, true),
          GATE("1.00", SupportsHostModes, false)},
         {{"1.56", false, 0}, {"1.55", true, 1.56f}}},
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        // Each firmware text becomes one enclosure, so the same index refers to a text, a handle,
        // a cache and a personality throughout the scenario.
        const std::vector<std::string> firmwares = FirmwareTexts("3.02", family.gates, family.migration);
        std::vector<std::string> remotes;
        for (const std::string& firmware : firmwares) remotes.push_back(Firmware(firmware));
        OnRemotes(MachineWithRemotes(remotes), 0, remotes.size(), [&](RemoteControllers& r) {
            // All personalities of the family share this one host adapter object through the
            // holder.
            const QHostControllerPtr host{CissHost(r.bus, r.host)};
            std::vector<std::unique_ptr<QStavrinController>> personalities;
            for (size_t i = 0; i < remotes.size(); ++i) personalities.push_back(family.make(r.bus, r.handles[i], host));
            // These answers are checked on one enclosure only. It has to be number 0, because the
            // expected model name is its chassis serial, CHS-0, and not the product text of the
            // inquiry.
            const QStavrinController& first = *personalities[0];
            EXPECT_EQ(first.GetControllerType(), family.type);
            EXPECT_TRUE(first.IsExternal());
            EXPECT_EQ(first.IsFibreAttached(), family.fibre);
            EXPECT_EQ(first.GetMaxHostConnections(), family.hostConnections);
            EXPECT_TRUE(first.AllowsCreateOptionFlag());
            EXPECT_FALSE(first.SupportsFeatureReport());
            EXPECT_EQ(first.GetModelName(), STRING("CHS-0"));
            EXPECT_EQ(CodesOf(*first.CreateRaidTable()), family.createCodes);
            EXPECT_EQ(CodesOf(*first.GetRaidTable()), family.offeredCodes);
            CheckGates(personalities, firmwares, r.caches, family.gates, family.migration);
        });
    }
}

// The stored answer to command 0x66 is the only thing that varies. Hardware is refused when the
// bytes 06 13 stand together at offset 334 or at offset 366; an answer without them is supported.
TEST_F(ExternalFamiliesTest, SubsystemRevisionBytesDecideTheSupportedHardware) {
    struct Case {
        const char* name;
        // Pairs of a byte offset and the bytes placed there; StoredLine fills the rest with zeros.
        std::vector<std::pair<size_t, std::vector<uint8_t>>> fields;
        bool supported;
    };
    // The last two cases guard against loose matching. With 06 14 in one field and 05 13 in the
    // other, each field has one matching byte, which must not add up to a match. Starting at 333
    // puts 13 at offset 334, so the pair has to begin exactly at the field.
    const Case cases[] = {
        {"no revision bytes", {}, true},
        {"first field", {{334, {0x06, 0x13}}}, false},
        {"second field", {{366, {0x06, 0x13}}}, false},
        {"one byte only", {{334, {0x06, 0x14}}, {366, {0x05, 0x13}}}, true},
        {"a byte early", {{333, {0x06, 0x13}}}, true},
    };
    std::vector<std::string> remotes;
    for (const Case& c : cases) remotes.push_back(Firmware("3.02") + StoredLine(0x66, c.fields));
    OnRemotes(MachineWithRemotes(remotes), 0, std::size(cases), [&](RemoteControllers& r) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            r.Activate(i);
            EXPECT_EQ(QKetterelCLController(r.bus, r.handles[i], QHostControllerPtr()).IsSupportedHardware(),
                      cases[i].supported);
        }
    });
}

// Follows what a personality takes from its host adapter and what it answers without one, then
// compares personalities pairwise. Everything runs under a named and an unnamed adapter, so the
// family results are shown not to depend on the name.
TEST_F(ExternalFamiliesTest, IdentityHostAdapterAndFamilyOfExternalPersonalities) {
    // Equal firmware on both enclosures leaves the device itself as the difference in the case
    // about another device.
    const std::vector<std::string> remotes = {Firmware("1.51"), Firmware("1.51")};
    // Host firmware below 2.34: the CISS adapter has no name.
    for (const char* hostFirmware : {"2.84", "1.66"}) {
        SCOPED_TRACE(hostFirmware);
        // Only the answers about SSP2 and the supported configuration follow this; slot, location
        // and validity are expected to be the same either way.
        const bool named = std::string(hostFirmware) == "2.84";
        OnRemotes(MachineWithRemotes(remotes, hostFirmware), 0, 2, [&](RemoteControllers& r) {
            const QHostControllerPtr host{CissHost(r.bus, r.host)};
            // The host object is built before this, so whatever its construction sends is not
            // counted against the personality.
            ClearJournal();
            QKetterelCLController cl(r.bus, r.handles[0], host);
            // One identify-controller to the host adapter, none to the enclosure.
            const std::vector<std::string> sent = JournalLinesWith({"cdb=26"});
            EXPECT_EQ(CountBmic(sent, 0x11, false), 1);
            // The all-zero LUN addresses the host adapter. Together with the count of one above,
            // this shows that the single command did not go to the enclosure.
            EXPECT_EQ(JournalLinesWith({"lun=0000000000000000", "cdb=26000000000011"}).size(), 1u);
            EXPECT_EQ(cl.SupportsSsp2(), named);
            EXPECT_EQ(cl.IsConfigurationSupported(), named);
            EXPECT_TRUE(cl.HasHostSlotNumber());
            // The slot from the machine file belongs to the host adapter. The personality reports
            // it as the host slot and has no slot number of its own.
            EXPECT_EQ(cl.GetHostSlotNumber().GetValue(), 2);
            EXPECT_EQ(cl.GetHostController().GetHandle(), r.host);
            EXPECT_TRUE(cl.GetSlotNumber().IsNone());
            EXPECT_FALSE(cl.HasSlotNumber());
            EXPECT_TRUE(cl.HasPciLocation());
            // An external controller has no PCI address of its own to report here, so the location
            // is the ALPA the bus gives for its handle.
            EXPECT_EQ(cl.GetPciLocation(), uint32_t(r.bus->DeviceALPA(r.handles[0])));
            EXPECT_TRUE(cl.IsValid());

            // An empty adapter holder: no slot, no adapter, no name, nothing sent.
            ClearJournal();
            const QKetterelCLController alone(r.bus, r.handles[0], QHostControllerPtr());
            EXPECT_TRUE(JournalLinesWith({"cdb=26"}).empty());
            EXPECT_FALSE(alone.HasHostSlotNumber());
            EXPECT_TRUE(alone.GetHostSlotNumber().IsNone());
            EXPECT_TRUE(alone.GetHostController().IsEmpty());
            EXPECT_FALSE(alone.SupportsSsp2());
            EXPECT_FALSE(alone.IsConfigurationSupported());
            EXPECT_TRUE(alone.IsValid());
            // Without a bus there is no ALPA to ask for, and the location falls back to 0 even
            // though a host adapter is present.
            EXPECT_EQ(QStavrinController(nullptr, r.handles[0], host).GetPciLocation(), 0u);

            KeyTaker shared;
            // One generated key is given to several objects below, so that the comparisons can
            // differ in one respect at a time: device, key, adapter or class.
            KeyGenerator().AssignKey(shared);
            QStavrinController stavrin(r.bus, r.handles[0], host), stavrinOther(r.bus, r.handles[1], host);
            // elOwnKey has the same device and host as el and is left out of the loop below, so
            // only its key differs.
            QKetterelELController el(r.bus, r.handles[0], host), elOwnKey(r.bus, r.handles[0], host);
            QKetterelELController elAlone(r.bus, r.handles[0], QHostControllerPtr());
            QKetterelCLController clShared(r.bus, r.handles[0], host);
            for (QAbstractController* personality :
                 std::initializer_list<QAbstractController*>{&stavrin, &stavrinOther, &el, &elAlone, &clShared})
                personality->SetKey(shared.key_);
            // Cloned after the key was set; the clone counts as the same family only if it carries
            // that key along.
            const auto clone = el.Clone();
            struct Case {
                const char* name;
                const QAbstractController& asked;
                const QAbstractController* other;
                bool same;
            };
            // The question is not symmetric: Stavrin accepts KetterelEL, but KetterelEL refuses
            // Stavrin, and the two Ketterel classes refuse each other. Swapping asked and other in
            // a row can therefore change the expected answer.
            const Case cases[] = {
                {"Stavrin asked about KetterelEL", stavrin, &el, true},
                {"KetterelEL asked about Stavrin", el, &stavrin, false},
                {"another device", stavrin, &stavrinOther, false},
                {"another key", el, &elOwnKey, false},
                {"without the host adapter", el, &elAlone, false},
                {"KetterelEL and KetterelCL", el, &clShared, false},
                {"KetterelCL and KetterelEL", clShared, &el, false},
                {"a clone", el, clone.get(), true},
                {"nothing", stavrin, nullptr, false},
            };
            for (const Case& row : cases) {
                SCOPED_TRACE(row.name);
                EXPECT_EQ(row.asked.IsSameFamily(row.other), row.same);
            }
        });
    }
}

// Follows the lock from unread through polled and locked to unlocked, and checks in the journal
// which step sends which command.
TEST_F(ExternalFamiliesTest, KetterelELLocksTheExampleMachinesExternalController) {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    ASSERT_FALSE(machine.empty());
    // The external controller of the example machine sits behind host index 1, and exactly one is
    // expected there.
    OnRemotes(machine, 1, 1, [&](RemoteControllers& r) {
        const QHostControllerPtr host{CissHost(r.bus, r.host)};
        QKetterelELController el(r.bus, r.handles[0], host);
        // State 3 is the starting state: nothing has been read from the device yet. The poll below
        // changes it to 2.
        EXPECT_EQ(el.GetLockState(), 3);
        EXPECT_EQ(el.PollLockState(), 2);
        // Polling sends one command with this CDB and none of the kind that Lock sends, so asking
        // for the state does not change it on the device.
        EXPECT_EQ(JournalLinesWith({"lun=0400000000000000", "cdb=260000000000d4"}).size(), 1u);
        EXPECT_TRUE(JournalLinesWith({"cdb=260000000e10d4"}).empty());
        el.Lock();
        EXPECT_EQ(el.GetLockState(), 0);
        // Taking the lock costs exactly one command of the second kind, after which the state is
        // 0.
        EXPECT_EQ(JournalLinesWith({"lun=0400000000000000", "cdb=260000000e10d4"}).size(), 1u);

        // Each copy has a machine of its own, in the state of its source.
        QKetterelELController copy(el);
        EXPECT_EQ(copy.GetLockState(), 0);
        // A new object starts at 3 although el holds the lock on the same device, because the
        // state belongs to the object until it polls.
        QKetterelELController fresh(r.bus, r.handles[0], host);
        copy = fresh;
        EXPECT_EQ(copy.GetLockState(), 3);
        // Assigning to the copy resets the copy alone; the object it was first copied from still
        // reports the lock as held.
        EXPECT_EQ(el.GetLockState(), 0);
        el.Unlock();
        // Unlocking leads back to 2, the state found by polling, and not to the unread state 3.
        EXPECT_EQ(el.GetLockState(), 2);
        EXPECT_TRUE(el.IsValid());
    });
}

}  // namespace
