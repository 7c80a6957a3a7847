// Host adapters over a fake command library: their type codes, slots,
// locations and names, their validity, and the holder's copies and comparisons.
#include "model/devices/QHostController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/binding/FakeCallTable.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Non-zero, since an adapter built with a bus interface and handle 0 is invalid.
constexpr uint16_t kHandle = 151;

class HostControllerTest : public FakeBusTest {
protected:
    void SetUp() override {
        // Both answers must be set before an adapter is built, because the slot is read in the
        // constructor. A test that needs another slot overrides this one first.
        fake_.SetResult(kSlotDeviceSlot, 3);
        fake_.SetResult(kSlotDeviceALPA, 0xE8);
        // The log starts empty, so a test's call counts cover its own actions alone.
        fake_.ClearCalls();
    }
};

// This adapter has neither a bus interface nor a handle and still counts as valid. What it lacks
// is answered by fixed values: slot 255, location 0xFFFFFFFF, key 0xFFFF and an empty name. The
// empty call log at the end proves that none of these answers came from the library.
TEST_F(HostControllerTest, TheSystemBoardAdapterHasNoSlotLocationKeyOrName) {
    const QSystemBoardHostController board;
    EXPECT_TRUE(board.IsValid());
    EXPECT_EQ(board.GetType(), 0);
    EXPECT_EQ(board.GetHandle(), 0);
    EXPECT_FALSE(board.HasSlotNumber());
    EXPECT_EQ(board.GetSlotNumber().GetValue(), 255);
    EXPECT_FALSE(board.HasPciLocation());
    EXPECT_EQ(board.GetPciLocation(), 0xFFFFFFFFu);
    EXPECT_FALSE(board.HasKey());
    EXPECT_EQ(board.GetKey().GetValue(), 0xFFFF);
    EXPECT_TRUE(board.GetWorldWideName().IsEmpty());
    EXPECT_TRUE(board.IsFibreHostAdapter());
    EXPECT_TRUE(fake_.Calls().empty());
}

TEST_F(HostControllerTest, EveryClassAnswersItsTypeSlotLocationAndKind) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QHostController>(QBusInterface*)> make;
        int type;
        bool hasSlot;
        bool hasLocation;
        bool fibre;
    };
    // The argument serves just to carry a type: it is built with no bus and handle 0, and the
    // returned lambda captures nothing from it. Each call of that lambda then builds a fresh
    // adapter of the type on the real test bus.
    auto of = [](auto tag) {
        using T = decltype(tag);
        return [](QBusInterface* bus) -> std::unique_ptr<QHostController> { return std::make_unique<T>(bus, kHandle); };
    };
    // Each row gives type code, slot, location and fibre, in that order. The five CISS rows share
    // one template whose argument is the type code, and they have a slot but no location and are
    // not fibre. FibreCorvale is the one row without a slot.
    const Case cases[] = {
        {"EisaCorvale", of(QEisaCorvaleHostController(nullptr, 0)), 1, true, true, true},
        {"PciCorvale", of(QPciCorvaleHostController(nullptr, 0)), 2, true, true, true},
        {"FibreCorvale", of(QFibreCorvaleHostController(nullptr, 0)), 3, false, true, true},
        {"PciLindrum", of(QPciLindrumHostController(nullptr, 0)), 4, true, true, true},
        {"PciEmulex", of(QPciEmulexHostController(nullptr, 0)), 6, true, true, true},
        {"PciCiss7", of(QPciCissHostController<7>(nullptr, 0)), 7, true, false, false},
        {"PciCiss8", of(QPciCissHostController<8>(nullptr, 0)), 8, true, false, false},
        {"PciCiss9", of(QPciCissHostController<9>(nullptr, 0)), 9, true, false, false},
        {"Generic", of(QGenericHostController(nullptr, 0)), 10, true, true, true},
        {"PciCiss11", of(QPciCissHostController<11>(nullptr, 0)), 11, true, false, false},
        {"PciCiss12", of(QPciCissHostController<12>(nullptr, 0)), 12, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.ClearCalls();
        const std::unique_ptr<QHostController> adapter = c.make(&bus_);
        // Counted straight after construction, before any getter runs, which shows that the
        // constructor itself reads the slot. A class without slots must not ask at all.
        EXPECT_EQ(fake_.CallsOf(kSlotDeviceSlot), c.hasSlot ? 1 : 0);
        EXPECT_TRUE(adapter->IsValid());
        EXPECT_EQ(adapter->GetType(), c.type);
        EXPECT_EQ(adapter->GetHandle(), kHandle);
        EXPECT_EQ(adapter->HasSlotNumber(), c.hasSlot);
        EXPECT_EQ(adapter->GetSlotNumber().GetValue(), c.hasSlot ? 3 : 255);
        EXPECT_EQ(adapter->HasPciLocation(), c.hasLocation);
        // 0xE8 is the answer set for kSlotDeviceALPA in SetUp, handed on as the location. Classes
        // without a location give 0xFFFFFFFF instead.
        EXPECT_EQ(adapter->GetPciLocation(), c.hasLocation ? 0xE8u : 0xFFFFFFFFu);
        EXPECT_EQ(adapter->IsFibreHostAdapter(), c.fibre);
        EXPECT_FALSE(adapter->HasKey());
        EXPECT_EQ(adapter->GetKey().GetValue(), 0xFFFF);

        // A clone keeps the slot read once and asks the library nothing new.
        const int slotCalls = fake_.CallsOf(kSlotDeviceSlot);
        const std::unique_ptr<QHostController> clone = adapter->Clone();
        EXPECT_EQ(clone->GetType(), c.type);
        EXPECT_EQ(clone->GetSlotNumber().GetValue(), adapter->GetSlotNumber().GetValue());
        EXPECT_EQ(fake_.CallsOf(kSlotDeviceSlot), slotCalls);
    }
}

// 255 is also the value reported when there is no slot, so a library answer of 255 cannot be told
// from a missing slot, even in a class that has slots.
TEST_F(HostControllerTest, ASlotOf255IsNoSlot) {
    fake_.SetResult(kSlotDeviceSlot, 255);
    const QPciEmulexHostController adapter(&bus_, kHandle);
    EXPECT_FALSE(adapter.HasSlotNumber());
}

// One without the other is invalid. Having neither is the system board's case, which is valid.
TEST_F(HostControllerTest, HandleAndBusInterfaceGoTogether) {
    EXPECT_FALSE(QGenericHostController(&bus_, 0).IsValid());
    EXPECT_FALSE(QGenericHostController(nullptr, kHandle).IsValid());
    EXPECT_TRUE(QGenericHostController(&bus_, kHandle).IsValid());
}

// The 16 hex digits are read in pairs into 8 bytes, so "50" gives 0x50 and "B2" or "b2" gives
// 0xB2. Eight bytes make the short form of a name.
TEST_F(HostControllerTest, AFibreAdapterTakesTheLibraryTextInEitherCase) {
    for (const char* text : {"500508B200712345", "500508b200712345"}) {
        SCOPED_TRACE(text);
        fake_.SetHandler(kSlotGetWorldWideName, [text](const std::vector<uint64_t>& args) {
            EXPECT_EQ(args[0], kHandle);
            // The second argument carries the address of the caller's buffer as an integer.
            // strncpy also zeroes what is left of the buffer after the text.
            std::strncpy(reinterpret_cast<char*>(args[1]), text, kWorldWideNameTextSize);
            return 0;
        });
        const QPciEmulexHostController adapter(&bus_, kHandle);
        EXPECT_EQ(adapter.GetWorldWideName().GetBytes(), (Bytes{0x50, 0x05, 0x08, 0xB2, 0x00, 0x71, 0x23, 0x45}));
        EXPECT_FALSE(adapter.GetWorldWideName().IsLongForm());
    }
}

// The CISS adapter's name: identify controller, then the controller
// parameters when the firmware is 2.34 or later.
TEST_F(HostControllerTest, ACissAdapterStoresItsNameOnlyFromNewEnoughFirmware) {
    struct Case {
        const char* firmware;
        int identifyResult;
        int parametersResult;
        bool asksParameters;
        bool named;
    };
    // 2.34 is the first version that is asked for its parameters and 2.33 the last that is not.
    // Text that is no version counts as too old, and a failed identify stops the sequence before
    // the second command. In the last row the parameters are asked for but the command fails, so
    // the name stays empty.
    const Case cases[] = {
        {"2.34", 0, 0, true, true},   {"2.50", 0, 0, true, true},   {"2.30", 0, 0, false, false},
        {"2.33", 0, 0, false, false}, {"abcd", 0, 0, false, false}, {"2.34", 1, 0, false, false},
        {"2.34", 0, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + " " + std::to_string(c.identifyResult) + " " +
                     std::to_string(c.parametersResult));
        fake_.SetHandler(kSlotIdentifyController, [&c](const std::vector<uint64_t>& args) {
            // The firmware text sits at offset 5 of the reply as four characters with no
            // terminator.
            std::memcpy(reinterpret_cast<char*>(args[1]) + 5, c.firmware, 4);
            return c.identifyResult;
        });
        fake_.SetHandler(kSlotSenseControllerParams, [&c](const std::vector<uint64_t>& args) {
            unsigned char* reply = reinterpret_cast<unsigned char*>(args[1]);
            for (int i = 0; i < 512; ++i) EXPECT_EQ(reply[i], 0) << i;  // cleared before the call
            // Offset 139 gets 0xB0 and offsets 140 to 155 get 0xB1 to 0xC0. The name is expected
            // to start at 0xB1, so a read that begins one byte early shows up as a leading 0xB0.
            for (int i = 0; i < 17; ++i) reply[139 + i] = uint8_t(0xB0 + i);
            return c.parametersResult;
        });
        fake_.ClearCalls();
        const QPciCissHostController<7> adapter(&bus_, kHandle);
        EXPECT_EQ(fake_.CallsOf(kSlotSenseControllerParams), c.asksParameters ? 1 : 0);
        Bytes expected;
        // Sixteen bytes, 0xB1 to 0xC0, which is the long form. Without a name the expected value
        // stays empty, and an empty name is not long.
        if (c.named)
            for (int i = 1; i <= 16; ++i) expected.push_back(uint8_t(0xB0 + i));
        EXPECT_EQ(adapter.GetWorldWideName().GetBytes(), expected);
        EXPECT_EQ(adapter.GetWorldWideName().IsLongForm(), c.named);
        // The name is kept: asking again reads nothing.
        const size_t calls = fake_.Calls().size();
        EXPECT_EQ(adapter.Clone()->GetWorldWideName().GetBytes(), expected);
        EXPECT_EQ(fake_.Calls().size(), calls);
    }
}

TEST_F(HostControllerTest, HoldersCompareByTypeHandleAndIdentity) {
    const QHostControllerPtr board1{QSystemBoardHostController()};
    const QHostControllerPtr board2{QSystemBoardHostController()};
    EXPECT_TRUE(board1 == board2);

    const QHostControllerPtr slot3{QPciEmulexHostController(&bus_, kHandle)};
    // slot3 has already read its slot and keeps 3, so the two adapters differ in nothing but the
    // slot, although class and handle match.
    fake_.SetResult(kSlotDeviceSlot, 4);
    const QHostControllerPtr slot4{QPciEmulexHostController(&bus_, kHandle)};
    const QHostControllerPtr otherClass{QGenericHostController(&bus_, kHandle)};
    const QHostControllerPtr otherHandle{QPciEmulexHostController(&bus_, kHandle + 1)};
    EXPECT_FALSE(slot3 == slot4);
    EXPECT_FALSE(slot4 == otherClass);
    EXPECT_FALSE(slot4 == otherHandle);
    EXPECT_TRUE(slot4 == QHostControllerPtr(slot4));

    // Ordered by handle alone.
    EXPECT_TRUE(board1 < slot3);
    EXPECT_TRUE(slot4 < otherHandle);
    // slot3 and slot4 share a handle, so neither sorts before the other although they are not
    // equal. An ordered set using this comparison would keep just one of them.
    EXPECT_FALSE(slot3 < slot4);
    EXPECT_FALSE(slot4 < slot3);
}

TEST_F(HostControllerTest, HoldersCloneOnCopyAndEmptyStaysEmpty) {
    QHostControllerPtr held{QPciEmulexHostController(&bus_, kHandle)};
    const QHostControllerPtr copy(held);
    EXPECT_TRUE(copy == held);
    EXPECT_EQ(copy.GetSlotNumber().GetValue(), 3);

    const QHostControllerPtr empty;
    // Assigning an empty holder drops the adapter held before. An empty holder is still valid, and
    // sorts before one with handle 151.
    held = empty;
    EXPECT_TRUE(held.IsEmpty());
    EXPECT_TRUE(held.IsValid());
    EXPECT_TRUE(QHostControllerPtr(empty).IsEmpty());
    EXPECT_FALSE(held == copy);
    EXPECT_TRUE(held == empty);
    EXPECT_TRUE(held < copy);
    // The type is -1 rather than 0, because 0 is the system board's code.
    EXPECT_EQ(held.GetType(), -1);
    EXPECT_EQ(held.GetPciLocation(), 0xFFFFFFFFu);

    held = copy;
    // Self-assignment must leave the adapter in place, which the comparison with copy then
    // confirms.
    held = held;
    EXPECT_TRUE(held == copy);
    EXPECT_EQ(copy.GetType(), 6);  // the source keeps its own adapter
}

}  // namespace
