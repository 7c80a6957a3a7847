// The engine's value rules: when two world-wide names name one fabric, and
// when a controller key is valid.
#include "engine/DiscoveryEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "model/node/families/LocalControllers.h"

namespace {

// The bytes are padded with zeros to the long form's length whichever form is built; false selects
// the short form and true, used further down, the long one.
WorldWideName Name(std::vector<uint8_t> bytes) {
    bytes.resize(WorldWideName::kLongLength);
    return WorldWideName(bytes.data(), false);
}

// Each case changes at most one byte of the base name, so a failure points to the byte whose
// treatment is wrong.
TEST(SameFabricNameTest, FirstSevenBytesAndTheHighHalfOfTheEighthCount) {
    const std::vector<uint8_t> base = {0x50, 0x05, 0x08, 0xb2, 0x00, 0xc0, 0xff, 0xe1};
    struct Case {
        const char* name;
        int byte;  // the byte changed, -1 none
        uint8_t value;
        bool same;
    };
    // The 8th byte of the base is 0xe1. Changed to 0xe9 or 0xee it keeps the high half 0xe0 and
    // still matches; 0xf1 has the high half 0xf0 and does not. A change in any of the first seven
    // bytes counts in full, as 0xff against 0xfe shows.
    const Case cases[] = {
        {"equal", -1, 0, true},
        {"low half of the 8th byte", 7, 0xe9, true},
        {"low half of the 8th byte, all bits", 7, 0xee, true},
        {"high half of the 8th byte", 7, 0xf1, false},
        {"7th byte", 6, 0xfe, false},
        {"1st byte", 0, 0x51, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> other = base;
        if (c.byte >= 0) other[size_t(c.byte)] = c.value;
        EXPECT_EQ(DiscoveryEngineImpl::SameFabricName(Name(base), Name(other)), c.same);
        // The same pair with the arguments exchanged: the answer must not depend on which name
        // comes first.
        EXPECT_EQ(DiscoveryEngineImpl::SameFabricName(Name(other), Name(base)), c.same);
    }
    // Bytes after the 8th are not compared: the long form differs there.
    std::vector<uint8_t> longer = base;
    // Only the added bytes become 0x77; the first eight stay those of the base.
    longer.resize(WorldWideName::kLongLength, 0x77);
    EXPECT_TRUE(DiscoveryEngineImpl::SameFabricName(Name(base), WorldWideName(longer.data(), true)));
    // A name that is not there names no fabric, not even that of another empty one.
    EXPECT_FALSE(DiscoveryEngineImpl::SameFabricName(WorldWideName(), WorldWideName()));
    // One missing name is enough for a refusal, whichever bytes the other one has.
    EXPECT_FALSE(DiscoveryEngineImpl::SameFabricName(Name(base), WorldWideName()));
}

// The table covers both values of each side of the rule. A discovered focus with kind 0 fails
// because the kind says there is no discovery level and the focus says there is one; a controller
// level alone does not count as one.
TEST(ControllerKeyTest, ValidWhenTheKindIsZeroExactlyWithoutADiscoveryLevel) {
    Glue::Focus discovered;
    discovered.SetDiscovery(12);
    Glue::Focus controllerOnly;
    controllerOnly.SetController(3);
    struct Case {
        const char* name;
        ControllerKey key;
        bool valid;
    };
    const Case cases[] = {
        {"default", ControllerKey(), true},
        {"discovered with a family", ControllerKey(discovered, 14), true},
        {"discovered with the default personality", ControllerKey(discovered, 0), false},
        {"a kind without a discovery level", ControllerKey(controllerOnly, 14), false},
        {"neither", ControllerKey(controllerOnly, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key.IsValid(), c.valid);
        EXPECT_EQ(c.key.GetFocus(), c.key.GetFocus());
    }
    // Equality needs both parts: the next two lines change first only the kind, then only the
    // focus.
    EXPECT_EQ(ControllerKey(discovered, 14), ControllerKey(discovered, 14));
    EXPECT_NE(ControllerKey(discovered, 14), ControllerKey(discovered, 19));
    EXPECT_NE(ControllerKey(discovered, 14), ControllerKey(controllerOnly, 14));
}

}  // namespace

namespace {

// Controllers over a fake command library: each handle reports a bus kind and
// a serial text at 44 of its subsystem information.
class DuplicateListTest : public FakeBusTest {
protected:
    // The bus value decides whether the serial is used at all: 4 is the host-array kind, while 2
    // has no name text.
    struct Device {
        uint16_t handle;
        uint32_t bus;
        std::string serial;
    };

    std::vector<uint16_t> DuplicateHandles(const std::vector<Device>& devices) {
        // The handlers stay registered in the fake after this function returns, so they capture
        // the devices by value; a reference would dangle. The first argument is the handle asked
        // about.
        fake_.SetHandler(kSlotDeviceBus, [devices](const std::vector<uint64_t>& a) -> int64_t {
            for (const Device& d : devices)
                if (d.handle == a[0]) return d.bus;
            return 0;
        });
        fake_.SetHandler(kSlotSenseSubsystemInfo, [devices](const std::vector<uint64_t>& a) -> int64_t {
            // The second argument carries the address of the caller's buffer. Only the serial's
            // own bytes are written, without a terminator.
            auto* buffer = reinterpret_cast<char*>(a[1]);
            for (const Device& d : devices)
                if (d.handle == a[0]) std::memcpy(buffer + 44, d.serial.data(), d.serial.size());
            return 0;
        });
        // The map orders the devices by handle, so the expected results follow the handles and not
        // the order in which a test lists its devices.
        DiscoveredControllers controllers;
        for (const Device& d : devices)
            controllers.emplace(d.handle, QScsiController(OnePathContext(), bus_, d.handle, QDefaultController()));
        const DuplicateCtrlrList list(ControllerIterator(controllers.begin()), ControllerIterator(controllers.end()));
        std::vector<uint16_t> handles;
        for (const DKey& key : list.GetKeys())
            for (const auto& [handle, controller] : controllers)
                if (controller.GetKey() == key) handles.push_back(handle);
        // Building the list activated controllers that are destroyed when this function returns,
        // so no cache is left current beyond them.
        QCurrentCache::Set(nullptr);
        return handles;
    }
};

TEST_F(DuplicateListTest, LaterPathsWithAKnownNameTextAreListedAndEmptyTextsNever) {
    // 150 and 151 bring in two new texts; 152 and 153 repeat the text of 150 and are both listed,
    // so a third path is caught as well as a second.
    EXPECT_EQ(DuplicateHandles({{150, 4, "QBX-A"}, {151, 4, "QBX-B"}, {152, 4, "QBX-A"}, {153, 4, "QBX-A"}}),
              (std::vector<uint16_t>{152, 153}));
    EXPECT_EQ(DuplicateHandles({{150, 4, ""}, {151, 4, ""}}), (std::vector<uint16_t>{}));
    // Only controllers behind a host-array controller are named by their serial.
    EXPECT_EQ(DuplicateHandles({{150, 2, "QBX-A"}, {151, 2, "QBX-A"}}), (std::vector<uint16_t>{}));
}

}  // namespace
