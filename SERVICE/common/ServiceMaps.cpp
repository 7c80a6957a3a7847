// The maps as constant {code, choice} tables, searched first match first.
#include "common/ServiceMaps.h"

#include <cstdlib>
#include <span>

#include "common/ChoiceIds.h"

namespace Service {
namespace {

// Both fields have the same type, so a row written the wrong way round still compiles. The model's
// code comes first, the choice id second.
struct ChoicePair {
    std::int32_t code;
    std::int32_t choice;
};

std::int32_t ChoiceOf(std::span<const ChoicePair> map, std::int32_t code) {
    for (const ChoicePair& pair : map)
        if (pair.code == code) return pair.choice;
    // No table below has a row with choice 0, so a result of 0 means the code is unknown.
    return 0;
}

std::int32_t CodeOf(std::span<const ChoicePair> map, std::int32_t choice) {
    for (const ChoicePair& pair : map)
        if (pair.choice == choice) return pair.code;
    // Here 0 is ambiguous: the tables searched this way also hold 0 as a real code, so an unknown
    // choice gives the same result as choice 122 does in kRaid.
    return 0;
}

constexpr ChoicePair kRaid[] = {{0, 122}, {2, 123}, {1, 125}, {3, 126}, {5, 127}};
constexpr ChoicePair kHostAdapterKind[] = {{0, 162}, {1, 33}, {3, 46},  {2, 107}, {4, 113}, {5, 104},
                                           {6, 103}, {7, 98}, {8, 106}, {9, 111}, {10, 52}};
// The numbering differs from kHostAdapterKind even where the choices agree: choice 98 is code 14
// here and code 7 there.
constexpr ChoicePair kControllerType[] = {{0, 168}, {1, 175},  {2, 32},  {3, 99},   {4, 101},  {7, 112},  {5, 45},
                                          {6, 110}, {8, 102},  {9, 114}, {10, 97},  {11, 105}, {12, 108}, {13, 109},
                                          {14, 98}, {15, 106}, {16, 47}, {18, 115}, {17, 111}, {19, 116}, {20, 117}};
// Only 0 and 1 match. Another nonzero code gives 0 and is not taken as true.
constexpr ChoicePair kBool[] = {{0, 85}, {1, 179}};
constexpr ChoicePair kPolicy[] = {{0, 129}, {1, 37}, {2, 2}, {3, 3}};
constexpr ChoicePair kTransferSpeed[] = {{0, 88}, {1, 43}, {2, 171}, {3, 172}, {4, 173}, {5, 174}};
// Codes match exactly, not by range, so 100 finds nothing. 118 and 128 share choice 55, which
// therefore could not be turned back into one code.
constexpr ChoicePair kPriority[] = {{0, 73}, {64, 77}, {118, 55}, {128, 55}};
// 775 to 778 are the expansion and rebuilding faults named in ServiceChecks.h. Several codes may
// share a choice, as 295 and 784 do with 14.
constexpr ChoicePair kErrorCode[] = {{271, 42},  {272, 25},  {778, 128}, {273, 178}, {300, 118}, {777, 39}, {779, 72},
                                     {775, 120}, {776, 121}, {785, 94},  {294, 48},  {292, 80},  {296, 13}, {295, 14},
                                     {784, 14},  {297, 29},  {293, 58},  {302, 61},  {303, 39}};
constexpr ChoicePair kBatteryState[] = {{0, 88}, {1, 90}, {2, 42}};
constexpr ChoicePair kDeviceStatus[] = {{0, 88}, {1, 90}, {2, 42}};
constexpr ChoicePair kMigration[] = {{0, 86}, {3, 79}};
constexpr ChoicePair kLocality[] = {{0, 71}, {1, 131}, {2, 167}};
constexpr ChoicePair kActivity[] = {{0, 59}, {1, 1}};
constexpr ChoicePair kSide[] = {{0, 67}, {1, 140}};
constexpr ChoicePair kVolumeType[] = {{0, 24}, {1, 139}, {128, 153}};
// Codes are compared whole and not bit by bit: 129 gives 134, not the 169 of 128.
constexpr ChoicePair kReplicaState[] = {{0, 91},    {1, 132},   {128, 169}, {129, 134}, {130, 133}, {132, 150},
                                        {160, 151}, {192, 135}, {136, 152}, {138, 136}, {140, 137}, {142, 138}};

}  // namespace

std::int32_t RaidCodeToChoice(std::int32_t code) { return ChoiceOf(kRaid, code); }
std::int32_t ChoiceToRaidCode(std::int32_t choice) { return CodeOf(kRaid, choice); }
std::int32_t HostAdapterKindToChoice(std::int32_t code) { return ChoiceOf(kHostAdapterKind, code); }
std::int32_t ControllerTypeToChoice(std::int32_t code) { return ChoiceOf(kControllerType, code); }
std::int32_t BoolCodeToChoice(std::int32_t code) { return ChoiceOf(kBool, code); }
std::int32_t ChoiceToBoolCode(std::int32_t choice) { return CodeOf(kBool, choice); }
std::int32_t PolicyToChoice(std::int32_t code) { return ChoiceOf(kPolicy, code); }
std::int32_t ChoiceToPolicy(std::int32_t choice) { return CodeOf(kPolicy, choice); }
std::int32_t TransferSpeedToChoice(std::int32_t code) { return ChoiceOf(kTransferSpeed, code); }
// Only the low byte counts: 320 becomes 64 and gives 77, and a byte of 128 that was sign-extended
// to -128 still gives 55.
std::int32_t PriorityToChoice(std::int32_t code) { return ChoiceOf(kPriority, code & 0xFF); }
std::int32_t ErrorCodeToChoice(std::int32_t code) { return ChoiceOf(kErrorCode, code); }
std::int32_t BatteryStateToChoice(std::int32_t code) { return ChoiceOf(kBatteryState, code); }
std::int32_t DeviceStatusToChoice(std::int32_t code) { return ChoiceOf(kDeviceStatus, code); }
std::int32_t MigrationToChoice(std::int32_t code) { return ChoiceOf(kMigration, code); }
std::int32_t ChoiceToMigration(std::int32_t choice) { return CodeOf(kMigration, choice); }
std::int32_t LocalityToChoice(std::int32_t code) { return ChoiceOf(kLocality, code); }
std::int32_t ActivityToChoice(std::int32_t code) { return ChoiceOf(kActivity, code); }
std::int32_t SideToChoice(std::int32_t code) { return ChoiceOf(kSide, code); }
std::int32_t VolumeTypeToChoice(std::int32_t code) { return ChoiceOf(kVolumeType, code); }
std::int32_t ReplicaStateToChoice(std::int32_t code) { return ChoiceOf(kReplicaState, code); }

std::int32_t BoolToYesNo(bool value) { return value ? Choice::kYes : Choice::kNo; }
std::int32_t DisabledToChoice(bool disabled) { return disabled ? 28 : 35; }
std::int32_t LocationToChoice(bool external) { return external ? 36 : 60; }
// Every width other than 1, including 0, gives 84.
std::int32_t WidthToChoice(std::int32_t width) { return width == 1 ? 176 : 84; }

// The argument is a set of bits, so here the row order decides: 6 has bits 2 and 4 set and gives
// 163, 5 gives 35. With none of the three bits set the result is 89.
std::int32_t CacheStatusToChoice(std::uint32_t bits) {
    constexpr ChoicePair kCacheStatus[] = {{1, 35}, {2, 163}, {4, 28}};
    for (const ChoicePair& pair : kCacheStatus)
        if ((bits & std::uint32_t(pair.code)) != 0) return pair.choice;
    return 89;
}

std::string FormatLongLong(long long value) { return std::to_string(value); }

// strtoll skips leading blanks and stops at the first character that is no digit, so "12ab" gives
// 12. Text without a number gives 0, and a number out of range gives the nearest limit of long
// long.
long long ParseLongLong(std::string text) { return std::strtoll(text.c_str(), nullptr, 10); }

// Higher bits are dropped, not clamped: 65537 becomes 1.
std::uint16_t ToWord(std::uint32_t value) { return std::uint16_t(value & 0xFFFF); }

}  // namespace Service
