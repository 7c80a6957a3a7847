// The controller node's checks over the command layer's fake call table:
// status faults, the configuration fault list, the logical-drive rules and
// the transformation checks with cache states, expansion configurations and
// fail-safe masks the simulated controller cannot report.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "model/node/arrays/ArrayFakeTest.h"
#include "model/node/controller/ControllerPointer.h"
#include "model/node/checks/ControllerTransformationCapabilityAspect.h"
#include "model/node/checks/FaultLists.h"
#include "model/node/checks/TestErrorLists.h"
#include "model/node/checks/FaultSink.h"
#include "model/node/planning/LogicalDriveReceivers.h"
#include "model/node/planning/ModifyLogicalDriveAspect.h"
#include "model/node/controller/QScsiController.h"
#include "model/keys/SlotNumber.h"
#include "model/node/controller/SysmodelVersionHandler.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "model/node/checks/TransformationDecisionTable.h"

namespace {

using namespace array_test;
using Keys = QCodeSet::Codes;
using error_list_test::CodesOf;
using error_list_test::ErrorsOf;

// The slot decides which bit of the fail-safe masks belongs to this controller: 1 << 3, that is 8.
// Tests use 1 << (kSlot + 1), that is 16, to stand for a neighbouring slot whose bit must not
// count.
constexpr uint16_t kSlot = 3;

// What the node's family answers, shared by its clones.
struct Answers {
    // The four operations (expansion, RAID migration, stripe size migration and extension) share
    // this flag, as they share allowedNow, so one table row sets the answer for all four at once.
    bool supported = true;
    bool allowedNow = true;
    bool usableCache = false;
    bool slot = true;
    bool supportedHardware = true;
    bool locationUnknown = false;
    bool cacheFirmwareConflict = false;
    bool fibre = false;
};

// Copying this class copies the shared pointer to the answers and not the answers themselves, so a
// clone and the fixture's own object look at the same record. A test that writes through the
// pointer therefore also reaches a node that holds a clone.
class NodePersonality : public TestPersonality {
public:
    std::unique_ptr<QAbstractController> Clone() const override { return std::make_unique<NodePersonality>(*this); }
    bool IsExpansionSupported() const override { return answers->supported; }
    bool IsExpansionAllowedNow() const override { return answers->allowedNow; }
    bool IsRaidMigrationSupported() const override { return answers->supported; }
    bool IsRaidMigrationAllowedNow() const override { return answers->allowedNow; }
    bool IsStripeSizeMigrationSupported() const override { return answers->supported; }
    bool IsStripeSizeMigrationAllowedNow() const override { return answers->allowedNow; }
    bool IsExtensionSupported() const override { return answers->supported; }
    bool IsExtensionAllowedNow() const override { return answers->allowedNow; }
    bool HasUsableCache() const override { return answers->usableCache; }
    bool HasSlotNumber() const override { return answers->slot; }
    // Without a slot the default SlotNumber goes out, so this agrees with HasSlotNumber and kSlot
    // is not reported for a controller that claims to have none.
    SlotNumber GetSlotNumber() const override { return answers->slot ? SlotNumber(kSlot) : SlotNumber(); }
    bool IsSupportedHardware() const override { return answers->supportedHardware; }
    bool IsLocationUnknown() const override { return answers->locationUnknown; }
    bool HasCacheFirmwareConflict() const override { return answers->cacheFirmwareConflict; }
    bool IsFibreAttached() const override { return answers->fibre; }

    // Reset the answers by assigning through this pointer. Assigning a whole new personality
    // creates a separate record, which nodes built earlier from clones do not see.
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

// The fixture holds raw reply records that the fake commands copy out, and builds one controller
// node over them. The usual order is to fill the records, call Fresh, call Node, then AddDrives
// and AddArray. Drives and arrays belong to the current node, so another call to Node means adding
// them again.
class NodeChecksTest : public ArrayFakeTest {
protected:
    void SetUp() override {
        ArrayFakeTest::SetUp();
        // Four characters go in without their terminator, so the byte after them in the identify
        // record stays as it was.
        std::memcpy(identify_ + 5, "2.00", 4);
        InstallAnswers();
    }
    // A fresh cache, answering from this fixture's records.
    void Fresh() {
        // The cache comes first and the handlers after it, so whatever the new cache asks from
        // here on is answered from this fixture's records.
        MakeCache(4);
        InstallAnswers();
    }
    void InstallAnswers() {
        // The handlers capture the fixture and copy the record when the command runs, not when
        // they are installed. For controller-wide commands the reply buffer's address is the
        // second argument. The copy is always 512 bytes, the full size of the record.
        fake_.SetHandler(kSlotIdentifyController, [this](const std::vector<uint64_t>& a) -> int64_t {
            std::memcpy(reinterpret_cast<void*>(a[1]), identify_, 512);
            return 0;
        });
        fake_.SetHandler(kSlotSenseCacheStatus, [this](const std::vector<uint64_t>& a) -> int64_t {
            std::memcpy(reinterpret_cast<void*>(a[1]), cacheStatus_, 512);
            return 0;
        });
        fake_.SetHandler(kSlotGetFailSafeSettings, [this](const std::vector<uint64_t>& a) -> int64_t {
            std::memcpy(reinterpret_cast<void*>(a[1]), failSafe_, sizeof failSafe_);
            return 0;
        });
        // The reply is 40 zeroed bytes with the ability bits in byte 0 and the memory size in
        // bytes 4 to 7. With the default abilities and a memory of 32, byte 0 is 0x0F and the four
        // bytes hold 32.
        fake_.SetHandler(kSlotSenseExpansionConfiguration, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[1]);
            std::memset(r, 0, 40);
            r[0] = expansionAbilities_;
            std::memcpy(r + 4, &expansionMemory_, 4);
            return 0;
        });
        // The whole surface status is filled with one value, so the parity state is the same for
        // all logical drives and cannot be set for a single one.
        fake_.SetHandler(kSlotSenseSurfaceStatus, [this](const std::vector<uint64_t>& a) -> int64_t {
            std::memset(reinterpret_cast<void*>(a[1]), parity_, 1536);
            return 0;
        });
        // Commands about one logical drive carry its number in the second argument and the reply
        // buffer in the third, unlike the controller-wide ones above. Byte 24 is the in-use flag,
        // looked up in inUse_ for that number.
        fake_.SetHandler(kSlotReadLogDrvInfo, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[2]);
            std::memset(r, 0, 26);
            r[24] = inUse_.count(int(a[1])) ? 1 : 0;
            return 0;
        });
        fake_.SetHandler(kSlotSenseLogDrvStatus, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[2]);
            std::memset(r, 0, 1024);
            // A drive without an entry answers status 0, which the modification test treats as
            // healthy, so tests need to list just the drives that have something wrong.
            const auto it = driveStatus_.find(int(a[1]));
            if (it != driveStatus_.end()) r[0] = it->second;
            return 0;
        });
    }
    void TearDown() override {
        // The node is built over the base fixture's context, so it is destroyed before the base
        // class takes its own state down.
        node_.reset();
        ArrayFakeTest::TearDown();
    }

    QScsiController& Node() {
        // The new node is built first and the assignment then destroys the old one. References to
        // the earlier node, or to arrays and drives inside it, dangle after this call. Faults
        // added by hand are lost with the old node too.
        node_ = std::make_unique<QScsiController>(OnePathContext(), bus_, H, node_personality_);
        node_->Activate();
        return *node_;
    }

    // The node's drives, and an array of them read from these configurations.
    void AddDrives(const std::vector<DriveSpec>& specs) {
        // Node must have been called before, since the drives are built from its context and
        // stored in its container. A failed member is given as the fifth value of the spec, after
        // bus, target, blocks and reserved blocks.
        const ContextHandle context = node_->GetContextHandle();
        for (const DriveSpec& s : specs) {
            sizes_[MakeDriveIndex(s.bus, s.target, *cache_)] = {s.blocks, s.reserved};
            node_->GetPhysicalDrives().Add(
                QPhysicalDrive(*context.Get(), s.bus, s.target, node_->GetKeyValue(), 0, s.failed));
        }
    }
    QArray& AddArray(uint32_t dataMask, const std::map<uint8_t, Config>& configs) {
        // The node is kept the active controller while the logical drives and the array are built
        // from its context. The physical drives must have been added already, because the array is
        // constructed from the node's list of them.
        ActiveControllerGuard guard(*node_);
        const ContextHandle context = node_->GetContextHandle();
        QLabelledContainer<QLogicalDrive> group;
        for (const auto& [number, config] : configs) {
            configs_[number] = config.Block();
            // The extra bytes go over the finished block, so they win over what Config put at the
            // same offset. They must be in place before AddArray is called, and clearing them
            // afterwards does not alter the block already stored. Looking up a number without
            // extras inserts an empty list, which changes nothing.
            for (const auto& [offset, value] : extraBytes_[number]) configs_[number][offset] = value;
            group.Add(QLogicalDrive(*context.Get(), node_->GetKey(), table_, number, false, true));
        }
        QDriveBitmap bitmap(kTargets, QDriveBitmap::kMaskBuses);
        bitmap.SetBits(dataMask, 0);
        const QArray array(*context.Get(), node_->GetKey(), bitmap, node_->GetPhysicalDrives(), group, table_, false);
        node_->GetArrays().Add(array);
        // The local array ends with this function, so the caller gets the one held by the node,
        // found again by its number. Changes made through the reference therefore act on the
        // node's own array.
        return *node_->GetArrays().Get(array.GetNumber());
    }

    std::vector<int> NodeFaults() const {
        std::vector<int> codes;
        // The codes come out in iteration order and duplicates are kept, so comparing with a
        // vector also checks the order of the faults and that none is recorded twice.
        for (QErrorListIterator it = node_->GetFaultIterator(); it.HasCurrent(); ++it)
            codes.push_back(it.Current()->GetCode());
        return codes;
    }

public:
    void SetCacheStatus(uint32_t bits, uint16_t error, uint8_t presence) {
        // The status bits fill bytes 32 to 35, the error code bytes 36 and 37, and byte 210 tells
        // whether a cache module is there. The accelerator disable mask in the first four bytes is
        // left alone, so a test sets that separately.
        std::memcpy(cacheStatus_ + 32, &bits, 4);
        std::memcpy(cacheStatus_ + 36, &error, 2);
        cacheStatus_[210] = presence;
    }
    // The mask goes into bytes 18 to 21 of the identify record. It can name drives that were not
    // passed to AddDrives, which the test of unused drives relies on.
    void SetPresentDrives(uint32_t mask) { std::memcpy(identify_ + 18, &mask, 4); }

    NodePersonality node_personality_;
    std::unique_ptr<QScsiController> node_;
    unsigned char identify_[512] = {};
    unsigned char cacheStatus_[512] = {};
    // Two masks with one bit per slot: the first marks the slots in fail-safe mode, and a slot
    // marked there but not in the second is reported as misconfigured.
    int failSafe_[2] = {0, 0};
    // With all four low bits set nothing is held back on this account. Clearing bit 0, as in 0x0E,
    // is enough to have expansion refused with 1073.
    uint8_t expansionAbilities_ = 0x0F;
    std::map<int, uint8_t> driveStatus_;
    uint8_t parity_ = 1;   // surface status: every parity initialised
    std::set<int> inUse_;  // logical drives an opener holds
    // Bytes of the configurations of AddArray beyond what Config sets.
    std::map<int, std::vector<std::pair<int, uint8_t>>> extraBytes_;
};

// Status faults.

TEST(CacheErrorFault, EachCacheErrorHasItsFault) {
    struct Case {
        int error;
        int fault;
    };
    // Errors without a fault of their own map to 0, including a negative one, while error 0 does
    // have a fault, 286. A caller therefore cannot treat error 0 as meaning that there is nothing
    // to report.
    for (const Case& c : std::vector<Case>{{0, 286},
                                           {1, 772},
                                           {2, 773},
                                           {3, 774},
                                           {8, 784},
                                           {17, 261},
                                           {18, 262},
                                           {4, 0},
                                           {5, 0},
                                           {19, 0},
                                           {-1, 0}}) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(QScsiController::GetCacheErrorFault(c.error), c.fault);
    }
}

TEST_F(NodeChecksTest, StatusFaults) {
    struct Case {
        const char* name;
        bool drives;
        uint32_t statusBits;
        uint16_t cacheError;
        uint8_t presence;
        std::function<void(Answers&)> answer;
        std::vector<int> faults;
    };
    const auto none = [](Answers&) {};
    // An error code alone records nothing: error 17 gives 261 when the status is 2, but no fault
    // when it is 0. Status 3 adds bit 0 to bit 1, and that suppresses the error fault again.
    // Status 0x18 is bits 3 and 4, which give 771 and then 259. A missing module gives 772 once,
    // even when the error code also points to it.
    const std::vector<Case> cases = {
        {"nothing wrong", true, 0, 17, 1, none, {}},
        {"no physical drive", false, 0, 0, 1, none, {267}},
        {"cache error 17 with bit 1", true, 2, 17, 1, none, {261}},
        {"cache error 18 with bit 2", true, 4, 18, 1, none, {262}},
        {"bit 0 set: no cache error fault", true, 3, 17, 1, none, {}},
        {"cache error 5", true, 2, 5, 1, none, {}},
        {"cache error 1 is the missing module", true, 2, 1, 0, none, {772}},
        {"no cache module", true, 0, 0, 0, none, {772}},
        {"batteries and cache fault", true, 0x18, 0, 1, none, {771, 259}},
        {"cache firmware conflict", true, 0, 0, 1, [](Answers& a) { a.cacheFirmwareConflict = true; }, {276}},
        {"unsupported hardware", true, 0, 0, 1, [](Answers& a) { a.supportedHardware = false; }, {284}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *node_personality_.answers = Answers();
        // The case changes freshly reset answers, so nothing carries over from the previous row.
        // This and the status record are settled before the cache and the node are made.
        c.answer(*node_personality_.answers);
        SetCacheStatus(c.statusBits, c.cacheError, c.presence);
        Fresh();
        QScsiController& node = Node();
        // Without a physical drive the node records 267, so the other rows need one drive to keep
        // that fault out of their expected lists.
        if (c.drives) AddDrives({{0, 0}});
        node.RecordStatusFaults();
        EXPECT_EQ(NodeFaults(), c.faults);
    }
}

TEST_F(NodeChecksTest, AFailSafeSlotMissingFromTheSecondMaskIsMisconfigured) {
    struct Case {
        int first, second;
        bool recorded;
    };
    // The fault 269 needs this slot's bit in the first mask and its absence from the second. With
    // slot 3, the pair 8 and 0 is recorded and 8 and 8 is not. The pair 16 and 0 concerns slot 4
    // and is ignored here.
    for (const Case& c : std::vector<Case>{
             {1 << kSlot, 0, true}, {1 << kSlot, 1 << kSlot, false}, {0, 0, false}, {1 << (kSlot + 1), 0, false}}) {
        SCOPED_TRACE(c.first);
        failSafe_[0] = c.first;
        failSafe_[1] = c.second;
        SetCacheStatus(0, 0, 1);
        Fresh();
        QScsiController& node = Node();
        AddDrives({{0, 0}});
        node.RecordStatusFaults();
        EXPECT_EQ(NodeFaults(), c.recorded ? std::vector<int>{269} : std::vector<int>{});
    }
}

// The configuration fault list.

TEST_F(NodeChecksTest, AControllerWithoutArrays) {
    for (const bool unknown : {false, true}) {
        SCOPED_TRACE(unknown);
        node_personality_.answers->locationUnknown = unknown;
        QScsiController& node = Node();
        const QErrorList list = BuildControllerFaultList(node);
        // A controller without arrays yields 1025 in both cases. An unknown location adds 1102 in
        // front of it, and since whole vectors are compared, that order is part of the
        // expectation.
        EXPECT_EQ(CodesOf(list), (unknown ? std::vector<int>{1102, 1025} : std::vector<int>{1025}));
        for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it)
            EXPECT_EQ(it.Current()->GetControllerKeys(), Keys{node.GetKeyValue()});
    }
}

TEST_F(NodeChecksTest, SharedDrivesSparesAndUnusedDrives) {
    // Target 5 on bus 0 is reported as present but is not given to AddDrives below. It must still
    // turn up among the unused drives, which shows that these are worked out from the controller's
    // mask and not from the node's list alone.
    SetPresentDrives(Bit(0, 0) | Bit(0, 1) | Bit(0, 2) | Bit(0, 3) | Bit(0, 5) | Bit(1, 0));
    Node();
    AddDrives({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}});
    Config first;
    first.raid = 2;
    // Drive 3 is data in both arrays, and drive 1 is a spare here but data in the second array.
    // These two overlaps give one error of each kind below.
    first.drives = Bit(0, 0) | Bit(0, 3);
    first.spares = Bit(0, 1);
    const QArray& a = AddArray(first.drives, {{0, first}});
    Config second;
    second.raid = 2;
    second.drives = Bit(0, 1) | Bit(0, 3);
    second.offset = 0;
    const QArray& b = AddArray(second.drives, {{1, second}});
    ASSERT_NE(a.GetNumber(), b.GetNumber());
    const QErrorList list = BuildControllerFaultList(*node_);

    const std::vector<QError> shared = ErrorsOf(list, 1027);
    ASSERT_EQ(shared.size(), 1u) << ::testing::PrintToString(CodesOf(list));
    EXPECT_EQ(shared[0].GetPhysicalDriveKeys(), Keys{3});
    // The overlap is reported once and names the second array, not both. The spare conflict below
    // follows the same rule.
    EXPECT_EQ(shared[0].GetArrayKeys(), Keys{b.GetNumber()});
    const std::vector<QError> spare = ErrorsOf(list, 1028);
    ASSERT_EQ(spare.size(), 1u);
    EXPECT_EQ(spare[0].GetPhysicalDriveKeys(), Keys{1});
    EXPECT_EQ(spare[0].GetArrayKeys(), Keys{b.GetNumber()});
    const std::vector<QError> unused = ErrorsOf(list, 1026);
    ASSERT_EQ(unused.size(), 1u);
    // Drives 0, 1 and 3 are used by the arrays, which leaves 2, 5 and the first drive of bus 1.
    // That last one has key 16, since a bus spans sixteen keys here.
    EXPECT_EQ(unused[0].GetPhysicalDriveKeys(), (Keys{2, 5, 16}));
    for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it)
        EXPECT_EQ(it.Current()->GetControllerKeys(), Keys{node_->GetKeyValue()});
}

TEST_F(NodeChecksTest, LogicalDriveNumbersSharedByTwoArrays) {
    QErrorList list;
    FaultSink sink(&list);
    // The overlap is the intersection of the two masks: 0110 and 1100 share 0100, which is bit 2,
    // so logical drive 2 is named together with array 7. The next call has 0011 and 1100, which
    // share nothing, so array 8 gets no error.
    QScsiController::CheckLogicalDriveOverlap(sink, 0b0110, 0b1100, 7);
    QScsiController::CheckLogicalDriveOverlap(sink, 0b0011, 0b1100, 8);
    ASSERT_EQ(CodesOf(list), std::vector<int>{1030});
    EXPECT_EQ(list.GetIterator().Current()->GetLogicalDriveKeys(), Keys{2});
    EXPECT_EQ(list.GetIterator().Current()->GetArrayKeys(), Keys{7});
}

// Transformation checks.

struct TableCase {
    const char* name;
    bool supported;
    bool foreseen;  // D1: a usable cache
    bool present;   // D2: byte 210
    bool memory;    // D3
    // The ability bits as the expansion configuration reports them in byte 0. CheckExpansion
    // depends on bit 0, even when the family supports the operation.
    uint8_t abilities;
    bool allowedNow;
    bool allowed;
    // Zero means that expansion is allowed. Otherwise this is the code the check must leave in the
    // error.
    int code;
};

TEST_F(NodeChecksTest, TheDecisionTableThenTheFirmwareGate) {
    // Memory decides first which refusal applies. Without it the code is 1077 when a usable cache
    // is expected but byte 210 is clear, and 1076 in the other two rows. With memory, a missing
    // family support or a clear ability bit gives 1073. The firmware's answer counts once the
    // table has passed, and gives 1074.
    const std::vector<TableCase> cases = {
        {"supported with memory, nothing else", true, false, false, true, 0x0F, true, true, 0},
        {"supported with memory and a board", true, true, true, true, 0x0F, true, true, 0},
        {"supported, no memory, board foreseen but absent", true, true, false, false, 0x0F, true, false, 1077},
        {"supported, no memory, board present", true, true, true, false, 0x0F, true, false, 1076},
        {"not supported, nothing", false, false, false, false, 0x0F, true, false, 1076},
        {"not supported with memory", false, false, false, true, 0x0F, true, false, 1073},
        {"the configuration's bit clear", true, false, false, true, 0x0E, true, false, 1073},
        {"the table passes, the firmware does not", true, false, false, true, 0x0F, false, false, 1074},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        *node_personality_.answers = Answers();
        node_personality_.answers->supported = c.supported;
        node_personality_.answers->usableCache = c.foreseen;
        node_personality_.answers->allowedNow = c.allowedNow;
        *node_personality_.usesCache = true;
        expansionAbilities_ = c.abilities;
        expansionMemory_ = c.memory ? 32 : 0;
        SetCacheStatus(0, 0, c.present ? 1 : 0);
        QScsiController& node = Node();
        // The error starts with a code that no row expects. An allowed expansion must therefore
        // reset it to 0 and a refused one must overwrite it, so a check that left the error
        // untouched would fail here.
        QError error(7);
        EXPECT_EQ(CheckExpansion(*node.GetContextHandle().Get(), error), c.allowed);
        EXPECT_EQ(error.GetCode(), c.code);
    }
}

TEST_F(NodeChecksTest, TheControllerConditionsFollowTheTable) {
    struct Case {
        const char* name;
        std::function<void(NodeChecksTest&)> set;
        int code;
    };
    // These rows pass the decision table and are refused by the state of the controller: its own
    // slot in the fail-safe mask gives 1080, a logical drive with status 10 or 12 gives 1078, and
    // status bit 1 or 2 gives 1079. The last needs byte 210 set as well, so the same bit without a
    // board lets the operation through.
    const std::vector<Case> cases = {
        {"allowed", [](NodeChecksTest&) {}, 0},
        {"a fail-safe slot", [](NodeChecksTest& t) { t.failSafe_[0] = 1 << kSlot; }, 1080},
        {"another slot fail-safe", [](NodeChecksTest& t) { t.failSafe_[0] = 1 << (kSlot + 1); }, 0},
        {"a drive being expanded", [](NodeChecksTest& t) { t.driveStatus_[0] = 10; }, 1078},
        {"a drive queued for expansion", [](NodeChecksTest& t) { t.driveStatus_[0] = 12; }, 1078},
        {"cache status bit 2", [](NodeChecksTest& t) { t.SetCacheStatus(4, 0, 1); }, 1079},
        {"cache status bit 1", [](NodeChecksTest& t) { t.SetCacheStatus(2, 0, 1); }, 1079},
        {"cache status bit 2 without a board", [](NodeChecksTest& t) { t.SetCacheStatus(4, 0, 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *node_personality_.answers = Answers();
        *node_personality_.usesCache = true;
        // The records live in the fixture and outlast a row, so they go back to a harmless state
        // before the row makes its one change. Fresh follows that change so that the new cache
        // reads the altered records.
        failSafe_[0] = failSafe_[1] = 0;
        driveStatus_.clear();
        SetCacheStatus(0, 0, 1);
        c.set(*this);
        Fresh();
        QScsiController& node = Node();
        AddDrives({{0, 0}, {0, 1}, {0, 2}});
        AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{0, Config()}});
        // The handle has to stay in scope while the raw pointer below is in use, since the node
        // shares the aspect through such handles.
        const AspectHandle<ControllerTransformationCapabilityAspect> holder = node.GetTransformationCapability();
        auto* aspect = holder.Get();
        ASSERT_NE(aspect, nullptr);
        using Check = bool (ControllerTransformationCapabilityAspect::*)(QError&);
        // The four operations run through the same row by member pointer, because the controller's
        // conditions must refuse them alike and with the same code.
        for (const Check check : {&ControllerTransformationCapabilityAspect::CanExpand,
                                  &ControllerTransformationCapabilityAspect::CanMigrateRaid,
                                  &ControllerTransformationCapabilityAspect::CanMigrateStripeSize,
                                  &ControllerTransformationCapabilityAspect::CanExtend}) {
            QError error(7);
            EXPECT_EQ((aspect->*check)(error), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code);
        }
    }
}

TEST_F(NodeChecksTest, ACacheFault259IsCopiedAndA788KeptAsTheCacheState) {
    // Bit 4 of the status makes RecordStatusFaults record 259. CheckCacheFault259 then finds that
    // recorded fault and copies it into the caller's error.
    SetCacheStatus(0x10, 0, 1);
    QScsiController& node = Node();
    AddDrives({{0, 0}});
    node.RecordStatusFaults();
    QError error;
    EXPECT_FALSE(node.CheckCacheFault259(error));
    EXPECT_EQ(error.GetCode(), 259);
    node.ClearFaults();
    node.AddFault(788);
    // Bit 1 with a board present would by itself lead to 1079, as in the test above. With 788
    // already recorded on the node, that code must come back instead.
    SetCacheStatus(2, 0, 1);
    Fresh();
    QScsiController& again = Node();
    // Faults are kept in the node and this is a new one, so 788 has to be added again before the
    // cache is checked.
    again.AddFault(788);
    error = QError();
    EXPECT_FALSE(again.CheckCacheReady(error));
    EXPECT_EQ(error.GetCode(), 788);
}

TEST_F(NodeChecksTest, TheCapabilityAspectIsSharedWhileHeld) {
    QScsiController& node = Node();
    // The aspect counts as in use once somebody holds a handle to it. A second request during that
    // time must return the same object, in contrast to the modification aspects of a logical
    // drive, where two requests give two objects.
    EXPECT_FALSE(node.IsTransformationCapabilityInUse());
    const AspectHandle<ControllerTransformationCapabilityAspect> first = node.GetTransformationCapability();
    EXPECT_TRUE(node.IsTransformationCapabilityInUse());
    const AspectHandle<ControllerTransformationCapabilityAspect> second = node.GetTransformationCapability();
    EXPECT_EQ(first.Get(), second.Get());
}

TEST_F(NodeChecksTest, TransformationMemoryIsAUsableCacheOrMemoryForTransformations) {
    struct Case {
        bool usableCache;
        uint32_t memory;
        bool has;
    };
    // Either source is enough: a usable cache with no reported memory, or 32 of memory without a
    // usable cache. With neither, the answer is false.
    for (const Case& c : std::vector<Case>{{true, 0, true}, {false, 32, true}, {false, 0, false}}) {
        SCOPED_TRACE(c.usableCache);
        SCOPED_TRACE(c.memory);
        node_personality_.answers->usableCache = c.usableCache;
        *node_personality_.usesCache = true;
        expansionMemory_ = c.memory;
        Fresh();
        QScsiController& node = Node();
        EXPECT_EQ(QScsiController::HasTransformationMemory(*node.GetContextHandle().Get()), c.has);
    }
    // This is the context the nodes are built over, not the one a node hands out, and it has to
    // answer false without failing.
    EXPECT_FALSE(QScsiController::HasTransformationMemory(OnePathContext()));
}

// The controller's logical-drive rules.

Config Raid5At(uint32_t offset) {
    Config c;
    // The size is below the spacing used by the callers. With steps of 5000, drive 1 starts at
    // 5000 while drive 0 ends at 4095, so logical drives in one array do not overlap.
    c.blocks = 4096;
    c.offset = offset;
    return c;
}

TEST_F(NodeChecksTest, WarningsNameEveryDriveOnceAndEachKindOnce) {
    struct Case {
        const char* name;
        std::function<void(NodeChecksTest&)> set;
        uint8_t raid;
        std::vector<int> codes;
    };
    // A kind of warning appears once however many drives cause it: two drives with byte 228 set
    // still give a single 790. When both kinds apply, 790 comes before 785. Dual parity is worth a
    // warning, 788, when the family knows the level, and is passed over when it does not.
    const std::vector<Case> cases = {
        {"nothing to warn of", [](NodeChecksTest&) {}, 3, {}},
        {"no limit warning on this host", [](NodeChecksTest& t) { t.node_personality_.answers->fibre = true; }, 3, {}},
        {"parity not initialised", [](NodeChecksTest& t) { t.parity_ = 0; }, 3, {785}},
        {"owner flags without the feature",
         [](NodeChecksTest& t) {
             t.extraBytes_ = {{0, {{228, 1}}}, {1, {{228, 1}}}};
         },
         3,
         {790}},
        {"parity and owner flags",
         [](NodeChecksTest& t) {
             t.parity_ = 0;
             t.extraBytes_ = {{4, {{228, 1}}}};
         },
         3,
         {790, 785}},
        {"dual parity the controller does not offer",
         [](NodeChecksTest& t) {
             t.node_personality_.family->AddLevel(private_ConcreteRAID::DoubleParityShield(), nullptr, 0, 16);
         },
         5,
         {788}},
        {"dual parity the family lacks", [](NodeChecksTest&) {}, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole personality is replaced here, not just its answers, because one row adds a
        // RAID level to the family and the row after it depends on that level being absent. It has
        // to happen before Node takes the personality.
        node_personality_ = NodePersonality();
        parity_ = 1;
        extraBytes_.clear();
        c.set(*this);
        Fresh();
        QScsiController& node = Node();
        AddDrives({{0, 0}, {0, 1}, {0, 2}, {0, 3}});
        // Ten logical drives: more than the limit the warning would name.
        std::map<uint8_t, Config> drives;
        for (uint8_t n = 0; n < 10; ++n) {
            drives[n] = Raid5At(n * 5000u);
            drives[n].raid = c.raid;
        }
        const QArray& array = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), drives);
        ASSERT_GE(node.CountLogicalDrivesInUse(), 9);
        Keys unready;  // the drives whose own faults hold 785
        // The expected keys are collected from the drives' own fault lists instead of being
        // written out, so the merged warning is compared with exactly those drives that report 785
        // themselves.
        for (uint8_t n = 0; n < 10; ++n)
            if (array.GetLogicalDrives().Get(n)->GetFaultList().Contains(785)) unready.insert(n);
        QErrorList warnings;
        // The return value has to agree with the list: true when at least one warning was
        // collected, false when the list stays empty.
        EXPECT_EQ(ControllerPointer(&node).CollectLogicalDriveWarnings(warnings), !c.codes.empty());
        EXPECT_EQ(CodesOf(warnings), c.codes);
        for (const QError& parity : ErrorsOf(warnings, 785)) {
            // At least two drives must be affected, otherwise a warning that named a single drive
            // would pass and the merging of keys would go untested.
            EXPECT_GE(unready.size(), 2u);
            EXPECT_EQ(parity.GetLogicalDriveKeys(), unready);
            EXPECT_EQ(parity.GetControllerKeys(), Keys{node.GetKeyValue()});
        }
    }
}

TEST_F(NodeChecksTest, OnlyTheLastLogicalDriveOfAnArrayMayBeDeleted) {
    QScsiController& node = Node();
    AddDrives({{0, 0}, {0, 1}, {0, 2}});
    // Drive 1 starts at 100000, behind drive 0, so deleting drive 0 would leave a gap and is
    // refused with 1124. The rule concerns single deletions: removing the whole array, or all
    // logical drives, is still allowed.
    QArray& array = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{0, Raid5At(0)}, {1, Raid5At(100000)}});
    ControllerPointer rules(&node);
    QError error;
    EXPECT_FALSE(rules.CanDeleteLogicalDrive(*array.GetLogicalDrives().Get(0), error));
    EXPECT_EQ(error.GetCode(), 1124);
    error = QError();
    EXPECT_TRUE(rules.CanDeleteLogicalDrive(*array.GetLogicalDrives().Get(1), error));
    EXPECT_EQ(error.GetCode(), 0);
    EXPECT_TRUE(rules.CanDeleteArray(array, error));
    EXPECT_TRUE(rules.CanDeleteAllLogicalDrives(error));
}

TEST_F(NodeChecksTest, ADriveInUseBlocksItsDeletionItsArraysAndAll) {
    // The in-use drive is the last of its array, so its position does not forbid deletion and the
    // code 1122 can come just from the opener. One such drive is also enough to block its array
    // and the deletion of all drives.
    inUse_ = {1};
    QScsiController& node = Node();
    AddDrives({{0, 0}, {0, 1}, {0, 2}});
    QArray& array = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{0, Raid5At(0)}, {1, Raid5At(100000)}});
    ControllerPointer rules(&node);
    QError error;
    EXPECT_FALSE(rules.CanDeleteLogicalDrive(*array.GetLogicalDrives().Get(1), error));
    EXPECT_EQ(error.GetCode(), 1122);
    error = QError();
    EXPECT_FALSE(rules.CanDeleteArray(array, error));
    EXPECT_EQ(error.GetCode(), 1122);
    error = QError();
    EXPECT_FALSE(rules.CanDeleteAllLogicalDrives(error));
    EXPECT_EQ(error.GetCode(), 1122);
}

TEST_F(NodeChecksTest, TheOwnerOfAResourceVolumeBeingCreatedStays) {
    // The owner may go when the dependent volume is already configured, but while that volume is
    // still being created the owner is refused with 1123. The owner is the single drive of its
    // array, so the rule about the last drive cannot interfere.
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured);
        Fresh();
        QScsiController& node = Node();
        UseSources();
        AddDrives({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}});
        QArray& owner = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{0, Raid5At(0)}});
        Config mirror;
        mirror.raid = 2;
        mirror.drives = Bit(1, 0) | Bit(1, 1);
        // Set before the second array is built, because AddArray copies these bytes into the
        // configuration of drive 1. They matter just in the configured pass, since the other one
        // creates its array without any configuration.
        extraBytes_ = {{1, {{228, 1}, {130, 0}}}};
        QArray& other =
            AddArray(mirror.drives, configured ? std::map<uint8_t, Config>{{1, mirror}} : std::map<uint8_t, Config>{});
        if (!configured) {
            ActiveControllerGuard guard(node);
            // The new drive is not part of the array until Add is called below. Its type and its
            // source, logical drive 0, are written first so that the stored drive carries them
            // when the deletion rules look for it.
            QLogicalDrive fresh = other.NewLogicalDrive();
            SnapshotVolumeTypeAtom(fresh.GetNumber(), fresh.GetCache()) = uint8_t{1};
            SnapshotSourceVolumeAtom(fresh.GetNumber(), fresh.GetCache()) = uint8_t{0};
            other.GetLogicalDrives().Add(fresh);
        }
        QError error;
        EXPECT_EQ(ControllerPointer(&node).CanDeleteLogicalDrive(*owner.GetLogicalDrives().Get(0), error), configured);
        EXPECT_EQ(error.GetCode(), configured ? 0 : 1123);
        error = QError();
        EXPECT_EQ(ControllerPointer(&node).CanDeleteArray(owner, error), configured);
        EXPECT_EQ(error.GetCode(), configured ? 0 : 1123);
        // Otherwise the bytes for drive 1 would remain in the fixture for whatever is built next.
        extraBytes_.clear();
    }
}

// Version bytes.

TEST_F(NodeChecksTest, VersionDefaultsAndTheVersionCheck) {
    QScsiController& node = Node();
    UseSources();
    AddDrives({{0, 0}, {0, 1}, {0, 2}});
    // The array starts without logical drives. Each row below makes its own new drive and does not
    // add it, so the rows do not influence one another.
    QArray& array = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {});
    struct Case {
        const char* name;
        uint32_t drives;
        bool big;
        uint8_t version;
    };
    // The major version follows from the drive's shape: 7 for two data drives with big blocks, 5
    // for one drive with them and 4 for one drive without. The minor version is 0 in the three
    // rows.
    for (const Case& c : std::vector<Case>{{"two data drives, big", Bit(0, 0) | Bit(0, 1), true, 7},
                                           {"one big drive", Bit(0, 0), true, 5},
                                           {"one drive", Bit(0, 0), false, 4}}) {
        SCOPED_TRACE(c.name);
        ActiveControllerGuard guard(node);
        QLogicalDrive drive = array.NewLogicalDrive();
        QDriveBitmap map(kTargets, QDriveBitmap::kMaskBuses);
        map.SetBits(c.drives, 0);
        drive.SetDriveBitmap(map);
        BigBlocksValidAtom(drive.GetNumber(), drive.GetCache()) = static_cast<uint8_t>(c.big ? 1 : 0);
        // The default is derived from the bitmap and the big-blocks setting, so both have to be
        // written before this call.
        SysmodelVersionHandler::ApplyVersionDefault(drive);
        EXPECT_EQ(VersionMajorAtom(drive.GetNumber(), drive.GetCache()).Value(), c.version);
        EXPECT_EQ(VersionMinorAtom(drive.GetNumber(), drive.GetCache()).Value(), 0);
    }

    // Above 7 on a drive this program made, or one not yet on the controller.
    struct Check {
        const char* name;
        bool configured;
        uint32_t volumeId;
        uint8_t version;
        bool found;
    };
    // The limit is 7, so version 8 is found and 7 is not. The two volume ids differ just in their
    // top byte, A0 against 10, and that byte is what marks the third drive as made elsewhere, so
    // its version 8 is accepted.
    for (const Check& c : std::vector<Check>{{"configured, made here, 8", true, 0xA0000001, 8, true},
                                             {"configured, made here, 7", true, 0xA0000001, 7, false},
                                             {"configured elsewhere, 8", true, 0x10000001, 8, false}}) {
        SCOPED_TRACE(c.name);
        Fresh();
        // This destroys the node made at the top of the test, so the node and array references
        // from there must not be used in this loop.
        QScsiController& fresh = Node();
        AddDrives({{0, 0}, {0, 1}, {0, 2}});
        // Byte 82 holds the version and bytes 0 and 3 the lowest and highest byte of the volume
        // id. For 0xA0000001 these are 01 and A0, and the two middle bytes of both ids are zero,
        // so they are not written.
        extraBytes_ = {{2, {{82, c.version}, {0, uint8_t(c.volumeId)}, {3, uint8_t(c.volumeId >> 24)}}}};
        const QArray& held = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{2, Raid5At(0)}});
        extraBytes_.clear();
        QError error;
        // True means here that an offending drive was found, the reverse of the Can checks, where
        // true means that the operation is allowed.
        EXPECT_EQ(SysmodelVersionHandler(&fresh).CheckVersion(error), c.found);
        if (!c.found) continue;
        EXPECT_EQ(error.GetCode(), 1055);
        EXPECT_EQ(error.GetArrayKeys(), Keys{held.GetNumber()});
        EXPECT_EQ(error.GetLogicalDriveKeys(), Keys{2});
        const QErrorList list = BuildControllerFaultList(fresh);
        EXPECT_EQ(ErrorsOf(list, 1055).size(), 1u);
    }
}

}  // namespace

TEST_F(NodeChecksTest, ModifyingADriveIsRefusedForTheFirstFaultFound) {
    struct Case {
        const char* name;
        bool failedMember;
        int status;
        int code;  // 0: the drive may be modified
    };
    // A failed member is looked at before the drive's status, so 299 wins even when the status
    // alone would give 271 or 1089. After that, statuses 1, 6 and 7 give 271, 4 and 5 give 1090,
    // and 10 and 12 give 1089. A degraded drive, status 3, may still be modified.
    const std::vector<Case> cases = {
        {"a healthy drive", false, 0, 0},
        {"degraded", false, 3, 0},
        {"failed", false, 1, 271},
        {"wrong drive replaced", false, 6, 271},
        {"misconnected", false, 7, 271},
        {"queued for rebuilding", false, 4, 1090},
        {"rebuilding", false, 5, 1090},
        {"expanding", false, 10, 1089},
        {"queued for expansion", false, 12, 1089},
        {"a failed member, healthy drive", true, 0, 299},
        {"a failed member, expanding drive", true, 10, 299},
        {"a failed member, failed drive", true, 1, 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driveStatus_.clear();
        driveStatus_[0] = static_cast<uint8_t>(c.status);
        Fresh();
        Node();
        AddDrives({{0, 0}, {0, 1, 100000, 0, c.failedMember}, {0, 2}});
        QArray& array = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{0, Config()}});
        QError error(7);
        EXPECT_EQ(Drive(array, 0).CanModify(error), c.code == 0);
        // On success the error keeps the 7 it came in with, so a caller must go by the return
        // value. CanMigrate and the controller's transformation checks differ: they reset the code
        // to 0.
        EXPECT_EQ(error.GetCode(), c.code == 0 ? 7 : c.code);
    }
}

// What a modification aspect answers, in call order.
struct ModifyRecorder : LogicalDriveCapabilityReceiver, LogicalDriveParameterReceiver {
    // Calls are kept as text in the order they arrive, for example "available 1" and then "ssp 0",
    // so a test can compare the whole sequence and notice a missing or extra call.
    std::vector<std::string> calls;
    void ReceiveAcceleratorAvailable(bool available) override {
        calls.push_back(std::string("available ") + (available ? "1" : "0"));
    }
    void ReceiveSspAvailable(bool available) override {
        calls.push_back(std::string("ssp ") + (available ? "1" : "0"));
    }
    void ReceiveAccelerator(uint8_t enabled) override { calls.push_back("accelerator " + std::to_string(enabled)); }
    bool IsValid() const override { return LogicalDriveCapabilityReceiver::IsValid(); }
};

TEST_F(NodeChecksTest, TheAcceleratorIsPlannedOnACopyAndWrittenByApply) {
    struct Case {
        const char* name;
        uint8_t presence;
        uint32_t disabled;  // the live disable mask
        uint8_t planned;
        std::vector<std::string> described, reported;
        uint8_t setting, applied;
    };
    // The mask disables, so its sense is opposite to the setting: bit 0 set means that the
    // accelerator of logical drive 0 is off. Without a cache the setting reads 0, nothing is
    // reported to the receiver and applying a plan changes nothing.
    const std::vector<Case> cases = {
        {"no cache", 0, 0, 0, {"available 0", "ssp 0"}, {}, 0, 0},
        {"on, turned off", 1, 0, 0, {"available 1", "ssp 0"}, {"accelerator 1"}, 1, 0},
        {"off, turned on", 1, 1, 1, {"available 1", "ssp 0"}, {"accelerator 0"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCacheStatus(0, 0, c.presence);
        // The live disable mask takes the first four bytes of the cache status, which
        // SetCacheStatus does not touch. It must be written before Fresh so that the new cache
        // reads it.
        std::memcpy(cacheStatus_, &c.disabled, 4);
        Fresh();
        QScsiController& node = Node();
        AddDrives({{0, 0}, {0, 1}, {0, 2}});
        QArray& array = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{0, Config()}});
        QLogicalDrive& live = Drive(array, 0);
        // The mask is read from the node's own cache, not through the aspect, so it shows whether
        // a plan has leaked into the live state before Apply.
        const auto liveMask = [&] {
            node.Activate();
            return CacheDisableMaskAtom(node.GetCache()).Value();
        };
        const unsigned long before = liveMask();

        const AspectHandle<ModifyLogicalDriveAspect> aspect = live.GetModifyLogicalDriveAspect();
        ASSERT_TRUE(aspect->IsValid());
        EXPECT_EQ(aspect->GetArrayAccelerator(), c.setting);
        ModifyRecorder recorder;
        aspect->Describe(recorder);
        EXPECT_EQ(recorder.calls, c.described);
        recorder.calls.clear();
        // Attaching a receiver reports the current setting straight away, without any change being
        // made. The calls were cleared just before, so what is compared here comes from this step
        // alone.
        aspect->SetReceiver(&recorder);
        EXPECT_EQ(recorder.calls, c.reported);
        // The recorder is declared after the aspect and so is destroyed first. Taking it out here
        // means the aspect is not left with the address of an object that is gone.
        aspect->ClearReceiver(&recorder);

        aspect->SetArrayAccelerator(c.planned);
        EXPECT_EQ(liveMask(), before);
        // Neither setting has the value 9, so the comparison fails if the getter returns without
        // writing its result.
        uint8_t enabled = 9;
        live.GetArrayAcceleratorEnabled(enabled);
        EXPECT_EQ(enabled, c.setting);

        aspect->Apply();
        live.GetArrayAcceleratorEnabled(enabled);
        EXPECT_EQ(enabled, c.applied);
    }
}

TEST_F(NodeChecksTest, AModificationAspectOutlivesTheNextOne) {
    Node();
    AddDrives({{0, 0}, {0, 1}, {0, 2}});
    QArray& array = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{0, Config()}});
    QLogicalDrive& live = Drive(array, 0);
    AspectHandle<ModifyLogicalDriveAspect> first = live.GetModifyLogicalDriveAspect();
    const AspectHandle<ModifyLogicalDriveAspect> second = live.GetModifyLogicalDriveAspect();
    // Two requests give two separate plans over the same drive. Applying the first and letting go
    // of it must leave the second one valid.
    EXPECT_NE(first.Get(), second.Get());
    ASSERT_TRUE(first->IsValid());
    first->SetArrayAccelerator(1);
    first->Apply();
    first = AspectHandle<ModifyLogicalDriveAspect>();
    EXPECT_TRUE(second->IsValid());
}

TEST_F(NodeChecksTest, AnAspectWithoutItsDriveChangesNothing) {
    QScsiController& node = Node();
    // Built straight over the node's context, the aspect has no logical drive to work on. Setting
    // and applying then have no effect and the accelerator reads as 0, so callers may go through
    // the motions without a crash.
    ModifyLogicalDriveAspect aspect(*node.GetContextHandle().Get());
    EXPECT_FALSE(aspect.IsValid());
    aspect.SetArrayAccelerator(1);
    aspect.Apply();
    EXPECT_EQ(aspect.GetArrayAccelerator(), 0);
}

TEST_F(NodeChecksTest, MigratingADriveIsRefusedForTheFirstFaultFound) {
    struct Case {
        const char* name;
        bool failedMember;
        int otherStatus;  // of logical drive 1 in the same array
        bool allowedNow;
        bool fault788;
        int code;  // 0: the drive may migrate
    };
    // Migration is asked of drive 0, yet the status of drive 1 in the same array can refuse it: 1
    // and 6 give 1083, 5 gives 1084. A failed member is reported ahead of these with 299. A
    // recorded 788 does not stand in the way of this migration.
    const std::vector<Case> cases = {
        {"healthy", false, 0, true, false, 0},
        {"the other drive's wrong drive replaced", false, 6, true, false, 1083},
        {"the other drive failed", false, 1, true, false, 1083},
        {"the other drive rebuilding", false, 5, true, false, 1084},
        {"a failed member", true, 0, true, false, 299},
        {"a failed member and a misplaced drive", true, 6, true, false, 299},
        {"the firmware does not allow it now", false, 0, false, false, 1074},
        {"dual parity the cache cannot take", false, 0, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *node_personality_.answers = Answers();
        node_personality_.answers->allowedNow = c.allowedNow;
        *node_personality_.usesCache = true;
        SetCacheStatus(0, 0, 1);
        driveStatus_.clear();
        driveStatus_[1] = static_cast<uint8_t>(c.otherStatus);
        Fresh();
        QScsiController& node = Node();
        // The fault is stored in the node, so it can be added once the node exists and would be
        // lost if Node were called again.
        if (c.fault788) node.AddFault(788);
        AddDrives({{0, 0}, {0, 1, 100000, 0, c.failedMember}, {0, 2}});
        QArray& array = AddArray(Bit(0, 0) | Bit(0, 1) | Bit(0, 2), {{0, Raid5At(0)}, {1, Raid5At(100000)}});
        QError error(7);
        EXPECT_EQ(Drive(array, 0).CanMigrate(error), c.code == 0);
        EXPECT_EQ(error.GetCode(), c.code);
    }
}
