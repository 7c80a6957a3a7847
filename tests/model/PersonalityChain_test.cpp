// The personality's firmware gate and the CISS host adapter's name over the
// real chain: firmware texts and controller parameters from the machine file.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "model/node/families/QAbstractController.h"
#include "model/parts/QCacheRatio.h"
#include "model/devices/QHostController.h"
#include "model/keys/SlotNumber.h"

namespace {

// A local family over whichever controller is active.
class ChainPersonality : public QAbstractController {
public:
    int GetControllerType() const override { return 0; }
    bool IsExternal() const override { return false; }
    bool IsFibreAttached() const override { return false; }
    SlotNumber GetHostSlotNumber() const override { return SlotNumber(); }
    // Begin and end are both null, which makes the presets an empty range that a loop passes over.
    const QCacheRatio* GetCacheRatioPresetsBegin() const override { return nullptr; }
    const QCacheRatio* GetCacheRatioPresetsEnd() const override { return nullptr; }
    QCacheRatio GetDefaultCacheRatio() const override { return QCacheRatio(50, 50); }
    bool IsSupportedHardware() const override { return true; }
    // Identity decides, so even a clone counts as another family than the object it was copied
    // from.
    bool IsSameFamily(const QAbstractController* other) const override { return other == this; }
    std::unique_ptr<QAbstractController> Clone() const override { return std::make_unique<ChainPersonality>(*this); }
    SlotNumber GetSlotNumber() const override { return SlotNumber(2); }
    // Has to agree with the next method, which returns the value for no location.
    bool HasPciLocation() const override { return false; }
    uint32_t GetPciLocation() const override { return kNoPciLocation; }
};

// Bus and slot grow with the number to keep the controllers apart: number 1 sits on bus 7 in slot
// 3. The extra lines go last so that they fall into this controller's section.
std::string Controller(int number, const std::string& firmware, const std::string& extra = "") {
    return "[controller " + std::to_string(number) + "]\npci = bus=" + std::to_string(6 + number) +
           " devfn=0x00 slot=" + std::to_string(2 + number) + "\nfirmware = \"" + firmware + "\"\n" + extra;
}

class PersonalityChainTest : public AtomChainTest {};

// 2.00 passes although its decimals are below 50, so they matter only when the leading digit is
// the same; 1.08 fails, so its 8 is not taken for 80.
TEST_F(PersonalityChainTest, FirmwareFrom150PassesByCharacters) {
    struct Case {
        const char* firmware;
        bool passes;
    };
    // Static, because the lambda below uses the table without capturing anything.
    static const Case cases[] = {{"1.50", true}, {"1.49", false}, {"1.62", true},
                                 {"2.00", true}, {"1.08", false}, {"0.99", false}};
    std::string machine;
    // The controller's number is the index of its case, which is what lets the loop below pair
    // caches[i] with cases[i].
    for (size_t i = 0; i < std::size(cases); ++i) machine += Controller(int(i), cases[i].firmware);
    WithCaches(machine, int(std::size(cases)), [](std::vector<std::unique_ptr<QCache>>& caches) {
        const ChainPersonality personality;
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].firmware);
            // The personality holds no controller of its own. Switching the current cache changes
            // the firmware that the same object judges, so this must come before the question.
            QCurrentCache::Set(caches[i].get());
            EXPECT_EQ(personality.HasMinimumFirmware(), cases[i].passes);
        }
    });
}

// Both controllers store the same parameters and differ in firmware, so the empty name at 2.30 can
// only come from the version gate.
TEST_F(PersonalityChainTest, ACissAdapterNamesItselfFromFirmware234On) {
    // Two digits a byte put the name at bytes 140 to 155.
    std::string parameters(280, '0');  // bytes 0 to 139
    std::vector<uint8_t> expected;
    for (int i = 0; i < 16; ++i) {
        char two[3];
        // The bytes run from 0x41 to 0x50, the letters A to P, so a shifted or shortened read
        // shows up in the formatted text.
        std::snprintf(two, sizeof two, "%02x", 0x41 + i);
        parameters += two;
        expected.push_back(uint8_t(0x41 + i));
    }
    const std::string stored = "stored = command=0x64 unit=0 size=512 data=" + parameters + "\n";
    WriteMachine(Controller(0, "2.30", stored) + Controller(1, "2.34", stored));
    InChild([&expected] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        const NEXA_HANDLE old = OpenController(bus, 0);
        const NEXA_HANDLE recent = OpenController(bus, 1);
        ASSERT_NE(old, 0);
        ASSERT_NE(recent, 0);

        const QPciCissHostController<QHostControllerType::kPciCiss7HostController> oldAdapter(&bus, old);
        // The name is present in the stored data here too; the adapter has to leave it empty, not
        // report it.
        EXPECT_TRUE(oldAdapter.GetWorldWideName().IsEmpty());

        const QPciCissHostController<QHostControllerType::kPciCiss7HostController> adapter(&bus, recent);
        EXPECT_TRUE(adapter.IsValid());
        EXPECT_EQ(adapter.GetWorldWideName().GetBytes(), expected);
        // Sixteen bytes make the long form, which is printed as its characters and not as hex
        // digits.
        EXPECT_TRUE(adapter.GetWorldWideName().IsLongForm());
        EXPECT_EQ(WorldWideNameSource::FormatWorldWideName(adapter.GetWorldWideName()), "ABCDEFGHIJKLMNOP");
        EXPECT_EQ(adapter.GetSlotNumber().GetValue(), 3);  // the slot of its PCI function
    });
}

}  // namespace
