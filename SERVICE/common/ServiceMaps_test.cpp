// The choice maps and number texts: first match wins, keys outside a table
// answer 0, the fixed translations and the clamped number parse.
#include "common/ServiceMaps.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each row gives a map, a key and the wanted answer, so a new check is one more line in the table.
// Some rows sit on both sides of a table's edge: kind 10 answers 52 and 11 answers 0, device
// status 2 answers 42 and 3 answers 0.
TEST(ServiceMapsTest, MapsAnswerTheirFirstMatchAndZeroOutsideTheTable) {
    struct Case {
        const char* name;
        // One function type holds the plain maps and the lambdas that adapt functions with a bool
        // or unsigned argument, so a single loop can run them all.
        std::function<std::int32_t(std::int32_t)> map;
        std::int32_t key;
        std::int32_t want;
    };
    // Some rows pin order and masking. Cache bits 5 hold 1 and 4 and answer 35, because bit 1 is
    // tried first; 6 holds 2 and 4 and answers 163. Priority key 0x140 counts as 0x40 and answers
    // 77, while 118 and 128 share the answer 55. ToWord keeps 0x5678 of 0x12345678.
    const Case cases[] = {
        {"ChoiceToRaidCode RAID1", Service::ChoiceToRaidCode, 124, 0},
        {"ChoiceToRaidCode RAIDDPS", Service::ChoiceToRaidCode, 127, 5},
        {"RaidCodeToChoice 2", Service::RaidCodeToChoice, 2, 123},
        {"RaidCodeToChoice 4", Service::RaidCodeToChoice, 4, 0},
        {"RaidCodeToChoice 99", Service::RaidCodeToChoice, 99, 0},
        {"HostAdapterKindToChoice 10", Service::HostAdapterKindToChoice, 10, 52},
        {"HostAdapterKindToChoice 11", Service::HostAdapterKindToChoice, 11, 0},
        {"ControllerTypeToChoice 18", Service::ControllerTypeToChoice, 18, 115},
        {"ControllerTypeToChoice 0", Service::ControllerTypeToChoice, 0, 168},
        {"ChoiceToBoolCode YES", Service::ChoiceToBoolCode, 179, 1},
        {"BoolCodeToChoice 0", Service::BoolCodeToChoice, 0, 85},
        {"ChoiceToPolicy EXPAND", Service::ChoiceToPolicy, 37, 1},
        {"PolicyToChoice 3", Service::PolicyToChoice, 3, 3},
        {"TransferSpeedToChoice 5", Service::TransferSpeedToChoice, 5, 174},
        {"PriorityToChoice 100", Service::PriorityToChoice, 100, 0},
        {"PriorityToChoice 118", Service::PriorityToChoice, 118, 55},
        {"PriorityToChoice 128", Service::PriorityToChoice, 128, 55},
        {"PriorityToChoice low byte of 0x140", Service::PriorityToChoice, 0x140, 77},
        {"ErrorCodeToChoice 303", Service::ErrorCodeToChoice, 303, 39},
        {"ErrorCodeToChoice 784", Service::ErrorCodeToChoice, 784, 14},
        {"ErrorCodeToChoice 0", Service::ErrorCodeToChoice, 0, 0},
        {"BatteryStateToChoice 1", Service::BatteryStateToChoice, 1, 90},
        {"DeviceStatusToChoice 0", Service::DeviceStatusToChoice, 0, 88},
        {"DeviceStatusToChoice 2", Service::DeviceStatusToChoice, 2, 42},
        {"DeviceStatusToChoice 3", Service::DeviceStatusToChoice, 3, 0},
        {"ChoiceToMigration MIGRATE_IF_NECESSARY", Service::ChoiceToMigration, 79, 3},
        {"MigrationToChoice 1", Service::MigrationToChoice, 1, 0},
        {"LocalityToChoice 2", Service::LocalityToChoice, 2, 167},
        {"ActivityToChoice 1", Service::ActivityToChoice, 1, 1},
        {"SideToChoice 1", Service::SideToChoice, 1, 140},
        {"VolumeTypeToChoice 128", Service::VolumeTypeToChoice, 128, 153},
        {"ReplicaStateToChoice 142", Service::ReplicaStateToChoice, 142, 138},
        {"ReplicaStateToChoice 2", Service::ReplicaStateToChoice, 2, 0},
        {"WidthToChoice 1", Service::WidthToChoice, 1, 176},
        {"WidthToChoice 2", Service::WidthToChoice, 2, 84},
        {"CacheStatusToChoice 1|4", [](std::int32_t v) { return Service::CacheStatusToChoice(v); }, 5, 35},
        {"CacheStatusToChoice 2|4", [](std::int32_t v) { return Service::CacheStatusToChoice(v); }, 6, 163},
        {"CacheStatusToChoice 4", [](std::int32_t v) { return Service::CacheStatusToChoice(v); }, 4, 28},
        {"CacheStatusToChoice 0", [](std::int32_t v) { return Service::CacheStatusToChoice(v); }, 0, 89},
        {"BoolToYesNo true", [](std::int32_t v) { return Service::BoolToYesNo(v != 0); }, 1, 179},
        {"DisabledToChoice clear", [](std::int32_t v) { return Service::DisabledToChoice(v != 0); }, 0, 35},
        {"LocationToChoice set", [](std::int32_t v) { return Service::LocationToChoice(v != 0); }, 1, 36},
        {"ToWord", [](std::int32_t v) { return std::int32_t(Service::ToWord(std::uint32_t(v))); }, 0x12345678, 0x5678},
    };
    for (const Case& c : cases) {
        // The name goes into the message of a failure. EXPECT_EQ lets the loop go on, so one run
        // shows every wrong row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.map(c.key), c.want);
    }
}

TEST(ServiceMapsTest, NumberTexts) {
    EXPECT_EQ(Service::FormatLongLong(-1), "-1");
    // The smallest value has no positive counterpart in 64 bits, so a formatter that negated it
    // first would overflow.
    EXPECT_EQ(Service::FormatLongLong(INT64_MIN), "-9223372036854775808");
    struct Case {
        const char* text;
        long long want;
    };
    // The text " 12ab" loses its blank, gives 12 and stops at the a. Twenty nines exceed
    // 9223372036854775807 and are held at the limit, the sign choosing which one. Text without
    // digits gives 0, the same answer as a written 0, so a caller cannot tell the two apart.
    const Case cases[] = {
        {" 12ab", 12},
        {"", 0},
        {"abc", 0},
        {"-7", -7},
        {"+8x", 8},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const Case& c : cases) {
        // The input text itself labels the row, as it differs in each case.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Service::ParseLongLong(c.text), c.want);
    }
}

}  // namespace
