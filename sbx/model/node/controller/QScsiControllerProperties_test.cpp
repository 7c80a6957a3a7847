// The node's properties over a fake command library: cache sizes and the
// ratio, model names, capability checks, the surface delay, the feature
// report, location texts and firmware flashing.
#include "model/node/controller/QScsiController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "atoms/ControllerFields.h"
#include "commands/cache/CommandExecutor.h"
#include "commands/binding/FakeCallTable.h"
#include "commands/controller/IControllerIdentityReceiver.h"
#include "model/parts/QCacheRatio.h"
#include "model/keys/SlotNumber.h"
#include "model/parts/ValueHolders.h"
#include "values/QError.h"

namespace {

constexpr unsigned short kHandle = 150;

// A family whose answers the test chooses.
class ChosenPersonality : public QAbstractController {
public:
    // All choices start out false, so a test sets only the answers it is about.
    bool external = false;
    bool embedded = false;
    bool ssp1 = false, ssp2 = false, tooOld = false;
    bool slot = false, pciLocation = false;

    int GetControllerType() const override { return 2; }
    bool IsExternal() const override { return external; }
    bool IsFibreAttached() const override { return false; }
    SlotNumber GetHostSlotNumber() const override { return SlotNumber(); }
    const QCacheRatio* GetCacheRatioPresetsBegin() const override { return nullptr; }
    const QCacheRatio* GetCacheRatioPresetsEnd() const override { return nullptr; }
    QCacheRatio GetDefaultCacheRatio() const override { return QCacheRatio(50, 50); }
    bool IsSupportedHardware() const override { return true; }
    bool IsSameFamily(const QAbstractController* other) const override { return other->GetKey() == GetKey(); }
    // Copies the chosen answers along with the type, so a clone replies just as the original does.
    std::unique_ptr<QAbstractController> Clone() const override { return std::make_unique<ChosenPersonality>(*this); }
    bool HasSlotNumber() const override { return slot; }
    SlotNumber GetSlotNumber() const override { return slot ? SlotNumber(4) : SlotNumber(); }
    bool HasPciLocation() const override { return pciLocation; }
    // Three different bytes make a swapped order visible in the text, where "3.2.1" is expected.
    uint32_t GetPciLocation() const override { return pciLocation ? 0x00030201 : 0xFFFFFFFF; }
    bool IsEmbedded() const override { return embedded; }
    bool IsLocationUnknown() const override { return false; }
    STRING GetModelName() const override { return STRING("Family Name"); }
    bool SupportsSsp1() const override { return ssp1; }
    bool SupportsSsp2() const override { return ssp2; }
    bool IsSspFirmwareTooOld() const override { return tooOld; }
    bool IsSspFirmwareTooNew() const override { return false; }
    bool SupportsFeatureReport() const override { return false; }
};

class Texts : public IControllerIdentityReceiver {
public:
    // Holds the calls in the order they came. The prefix tells which method was called, so one
    // comparison checks the kind, text and number of calls.
    std::vector<std::string> received;
    void ReceiveSlotNumber(const std::string& slot) override { received.push_back("slot " + slot); }
    void ReceivePciLocation(const std::string& a, const std::string& b, const std::string& c) override {
        received.push_back("pci " + a + "." + b + "." + c);
    }
    void ReceiveOther(const std::string& text) override { received.push_back("name " + text); }
};

class PropertiesTest : public FakeBusTest {
protected:
    void SetUp() override {
        std::memcpy(identify_ + 5, "2.00", 4);
        // The handlers refer to the member arrays instead of copying them, so a test can still
        // fill in bytes after this point.
        Answer(kSlotIdentifyController, identify_);
        Answer(kSlotSenseCacheStatus, cacheStatus_);
        Answer(kSlotSenseControllerParams, parameters_);
        Answer(kSlotSenseSurfaceStatus, surface_);
    }
    // Node makes its controller active, so the current cache is reset here, before the fixture's
    // node is destroyed, to keep it from reaching the next test.
    void TearDown() override { QCurrentCache::Set(nullptr); }

    void Answer(NexaSlot slot, unsigned char (&bytes)[1536]) {
        // The array is captured by reference and must outlive the handler. Argument 1 is the
        // destination, and only the first 512 of the 1536 bytes are copied, so a test's offsets
        // have to stay below 512.
        fake_.SetHandler(slot, [&bytes](const std::vector<uint64_t>& a) {
            std::memcpy(reinterpret_cast<void*>(a[1]), bytes, 512);
            return 0;
        });
    }
    void Put16(unsigned char* bytes, int offset, uint16_t value) {
        // Low byte first, the order in which the tests expect the fields to be read back.
        bytes[offset] = uint8_t(value);
        bytes[offset + 1] = uint8_t(value >> 8);
    }
    // Activation lets atoms built without a cache reach this node. The calls made while setting up
    // are cleared so that later counts cover only the test's own actions. The returned reference
    // lasts until the next call, which replaces the node.
    QScsiController& Node(const ChosenPersonality& personality) {
        node_ = std::make_unique<QScsiController>(OnePathContext(), bus_, kHandle, personality);
        node_->Activate();
        fake_.ClearCalls();
        return *node_;
    }

    unsigned char identify_[1536] = {};
    unsigned char cacheStatus_[1536] = {};
    unsigned char parameters_[1536] = {};
    unsigned char surface_[1536] = {};
    std::unique_ptr<QScsiController> node_;
};

TEST_F(PropertiesTest, CacheSizesCountBlocksAndSaturateAt32Bits) {
    struct Case {
        uint16_t field;
        uint8_t shift;
        uint32_t blocks;
    };
    // In turn: 13 KiB is 26 blocks; 0x8000 shifted by 7 is 4 GiB and still exact; 0xFFFF shifted
    // by 31 exceeds 32 bits and is clamped; shift 33 acts as 1, so 1 becomes 2 KiB or 4 blocks.
    for (const Case& c : {Case{13, 0, 26}, Case{0x8000, 7, 8388608}, Case{0xFFFF, 31, 0xFFFFFFFF}, Case{1, 33, 4}}) {
        SCOPED_TRACE(c.field);
        Put16(cacheStatus_, 4, c.field);
        cacheStatus_[217] = c.shift;
        // Each case builds a new node after its bytes are set, so no case depends on what an
        // earlier node had read.
        QScsiController& node = Node(ChosenPersonality());
        LongValue read;
        node.GetReadCacheSize(read);
        EXPECT_EQ(read.Get(), c.blocks);
    }
}

TEST_F(PropertiesTest, EachHolderTypeReachesItsOwnField) {
    // The sizes differ from one another so that a holder wired to the wrong field shows up. With
    // the shift at 0 each is simply doubled, and the available size is (30 - 5) * 2 = 50.
    Put16(cacheStatus_, 4, 10);
    Put16(cacheStatus_, 6, 20);
    Put16(cacheStatus_, 38, 30);
    Put16(cacheStatus_, 218, 5);
    Put16(cacheStatus_, 222, 40);
    cacheStatus_[210] = 3;
    QScsiController& node = Node(ChosenPersonality());
    ReadCacheSizeValue read;
    WriteCacheSizeValue write;
    TotalCacheSizeValue total;
    TotalCacheMemoryValue memory;
    CacheSize222Value size222;
    AvailableCacheSizeValue available;
    BlockSizeValue block;
    // The holder's type selects the property, and each call returns the node, which is what allows
    // the chain. The total size and the total memory both answer 60.
    node.Get(read).Get(write).Get(total).Get(memory).Get(size222).Get(available).Get(block);
    const std::vector<uint32_t> got = {read.Get(),    write.Get(),     total.Get(), memory.Get(),
                                       size222.Get(), available.Get(), block.Get()};
    EXPECT_EQ(got, (std::vector<uint32_t>{20, 40, 60, 60, 80, 50, 512}));

    // An atom property is the atom itself, read while the node is active.
    CachePresenceAtom presence;
    EXPECT_EQ(&node.GetAtomProperty(presence), &node);
    EXPECT_EQ(presence.Value(), 3);
}

TEST_F(PropertiesTest, TheAvailableSizeIsZeroWhenMoreIsReservedThanThereIs) {
    // The reserve is one more than the total, the smallest case in which a plain subtraction would
    // wrap.
    Put16(cacheStatus_, 38, 100);
    Put16(cacheStatus_, 218, 101);
    LongValue available;
    Node(ChosenPersonality()).GetAvailableCacheSize(available);
    EXPECT_EQ(available.Get(), 0u);
    // Now 60 units remain, which is 120 blocks at shift 0. This shows that the 0 above came from
    // the excess reserve.
    Put16(cacheStatus_, 218, 40);
    Node(ChosenPersonality()).GetAvailableCacheSize(available);
    EXPECT_EQ(available.Get(), 120u);
}

TEST_F(PropertiesTest, TheRatioSplitsTheTotalWriteDownReadUp) {
    // An odd total makes both halves 12.5, so the two rounding directions can be told apart: 12
    // and 13 still add up to 25.
    Put16(cacheStatus_, 38, 25);
    QScsiController& node = Node(ChosenPersonality());
    node.SetCacheRatio(QCacheRatio(50, 50));
    EXPECT_EQ(CacheWriteSizeAtom().Value(), 12);
    EXPECT_EQ(CacheReadSizeAtom().Value(), 13);
    LongValue read;
    node.GetReadCacheSize(read);
    // The size getter sees the newly written 13, doubled to blocks, and not the 0 the fake library
    // holds for the read size.
    EXPECT_EQ(read.Get(), 26u);
}

TEST_F(PropertiesTest, ATotalOfZeroLeavesTheRatioAloneAndWritesNothing) {
    Put16(cacheStatus_, 4, 7);
    Put16(cacheStatus_, 6, 9);
    QScsiController& node = Node(ChosenPersonality());
    // Neither 50/50 nor 0/0, so a value filled in by the getter would be noticed.
    QCacheRatio ratio(30, 70);
    node.GetCacheRatio(ratio);
    EXPECT_EQ(ratio.GetReadPercent(), 30);
    EXPECT_EQ(ratio.GetWritePercent(), 70);
    node.SetCacheRatio(QCacheRatio(50, 50));
    // The values from the fake library are still there, so the setter did not replace them with
    // zeros.
    EXPECT_EQ(CacheReadSizeAtom().Value(), 7);
    EXPECT_EQ(CacheWriteSizeAtom().Value(), 9);
}

TEST_F(PropertiesTest, AnExternalNameIsCutTo24OrFallsBackToTheFamilys) {
    struct Case {
        bool external;
        const char* stored;
        const char* reported;
    };
    // The first name has 30 characters and loses the six after X. An empty stored name falls back
    // to the family's, and a controller that is not external ignores its stored name altogether.
    const Case cases[] = {
        {true, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {true, "", "Family Name"},
        {false, "Stored Name", "Family Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Clears the rest of an earlier, longer name, which would otherwise trail behind a shorter
        // one.
        std::memset(parameters_ + 82, 0, 32);
        std::memcpy(parameters_ + 82, c.stored, std::strlen(c.stored));
        ChosenPersonality personality;
        personality.external = c.external;
        StringValue name;
        Node(personality).GetModelName(name);
        EXPECT_STREQ(name.Get().GetBuffer(), c.reported);
    }
}

TEST_F(PropertiesTest, SspFallsBackToVersion2OnlyWhenVersion1IsMissing) {
    struct Case {
        bool ssp1, ssp2, tooOld;
        bool usable;
        int code;
    };
    // Second version only, usable; both versions with old firmware, where 1097 must stand and the
    // second is not tried; neither, giving 1091; first version only, usable.
    for (const Case& c : {Case{false, true, false, true, 0}, Case{true, true, true, false, 1097},
                          Case{false, false, false, false, 1091}, Case{true, false, false, true, 0}}) {
        SCOPED_TRACE(c.code);
        ChosenPersonality personality;
        personality.ssp1 = c.ssp1;
        personality.ssp2 = c.ssp2;
        personality.tooOld = c.tooOld;
        // Starts with a code no case expects, so the successful cases prove that the check clears
        // it.
        QError error(5);
        EXPECT_EQ(Node(personality).CanUseSsp(error), c.usable);
        EXPECT_EQ(error.GetCode(), c.code);
    }
}

TEST_F(PropertiesTest, ASetDelayReadsBackUntilTheCacheIsRefreshed) {
    Put16(surface_, 100, 120);
    Put16(parameters_, 0, 0);
    QScsiController& node = Node(ChosenPersonality());
    // 31 is the marker for no pending delay, so the first reading has to come from the sensed 120
    // tenths, which is 12.
    PendingSurfaceDelayAtom() = uint16_t(31);
    EXPECT_EQ(node.GetSurfaceAnalysisDelay(), 12);  // the sensed delay
    node.SetSurfaceAnalysisDelay(6);
    // The pending 60 tenths now win, although the sensed value is still 120.
    EXPECT_EQ(node.GetSurfaceAnalysisDelay(), 6);
}

TEST_F(PropertiesTest, AFamilyWithoutAFeatureReportAsksNothing) {
    QScsiController& node = Node(ChosenPersonality());
    EXPECT_FALSE(node.IsFeatureEnabled(3));
    // The false answer alone could also come from a report with no matching row; the call count
    // proves that none was requested.
    EXPECT_EQ(fake_.CallsOf(kSlotReportFeatures), 0);
}

TEST_F(PropertiesTest, TheLocationNamesTheFirstKnownPlace) {
    struct Case {
        bool slot, pci, embedded, external;
        std::vector<std::string> texts;
    };
    // The second case has a slot and a PCI location, yet expects the slot alone. The last has no
    // location at all, so the external name is the only text.
    const Case cases[] = {
        {false, false, true, false, {"slot Embedded"}},
        {true, true, false, false, {"slot 4"}},
        {false, true, false, false, {"pci 3.2.1"}},
        {false, false, false, true, {"name Family Name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.front());
        ChosenPersonality personality;
        personality.slot = c.slot;
        personality.pciLocation = c.pci;
        personality.embedded = c.embedded;
        personality.external = c.external;
        Texts texts;
        Node(personality).DescribeLocation(texts);
        EXPECT_EQ(texts.received, c.texts);
    }
}

TEST_F(PropertiesTest, FlashingNothingSendsNothing) {
    QScsiController& node = Node(ChosenPersonality());
    const unsigned char image[4] = {1, 2, 3, 4};
    // Covers a missing image and both sides of the length limit, zero and negative. The valid call
    // at the end shows that the counter does register a flash.
    node.FlashFirmware(nullptr, 4);
    node.FlashFirmware(image, 0);
    node.FlashFirmware(image, -3);
    EXPECT_EQ(fake_.CallsOf(kSlotFlashFirmware), 0);
    node.FlashFirmware(image, 4);
    EXPECT_EQ(fake_.CallsOf(kSlotFlashFirmware), 1);
}

TEST_F(PropertiesTest, AFlashedImageReachesTheLibraryWholeAndItsAnswerComesBack) {
    struct Case {
        const char* name;
        int64_t result;  // what the library answers
        int fault;       // what the node answers
    };
    // The library answers 0, 1, 2 and 255 each have their own outcome; 7 stands for any other
    // answer and becomes the general command fault.
    const Case cases[] = {{"taken", 0, 0},
                          {"no device", 1, kFaultNoDevice},
                          {"unavailable", 2, kFaultControllerUnavailable},
                          {"library not loaded", 255, kFaultLibraryNotLoaded},
                          {"refused", 7, kFaultCommandFailed}};
    QScsiController& node = Node(ChosenPersonality());
    std::vector<unsigned char> image(4096);
    // Neighbouring bytes differ and the pattern repeats only after 256, so a shifted, cut or
    // zeroed image would not compare equal.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.ClearCalls();
        std::vector<unsigned char> received;
        fake_.SetHandler(kSlotFlashFirmware, [&](const std::vector<uint64_t>& args) {
            // Argument 1 is the image's address and argument 2 its length. The bytes are copied
            // during the call so they can be compared afterwards.
            const auto* data = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(args.at(1)));
            received.assign(data, data + args.at(2));
            return c.result;
        });
        EXPECT_EQ(node.FlashFirmware(image.data(), int(image.size())), c.fault);
        // One call per flash, even for the refused answers: the node neither splits the image nor
        // tries again.
        EXPECT_EQ(fake_.CallsOf(kSlotFlashFirmware), 1);
        EXPECT_EQ(received, image);
    }
    // Nothing sent is no success.
    fake_.ClearCalls();
    EXPECT_EQ(node.FlashFirmware(nullptr, 4), kFaultCommandFailed);
    EXPECT_EQ(node.FlashFirmware(image.data(), 0), kFaultCommandFailed);
    EXPECT_EQ(fake_.CallsOf(kSlotFlashFirmware), 0);
}

}  // namespace
