// Translations between the model's codes and the choice ids of the keyword
// dictionary, and the number texts the services write and read.
#pragma once

#include <cstdint>
#include <string>

namespace Service {

// A key no map holds answers 0 ("NO_CHOICE"); a reverse map answers code 0.
std::int32_t RaidCodeToChoice(std::int32_t code);
std::int32_t ChoiceToRaidCode(std::int32_t choice);
std::int32_t HostAdapterKindToChoice(std::int32_t code);
std::int32_t ControllerTypeToChoice(std::int32_t code);
std::int32_t BoolCodeToChoice(std::int32_t code);
std::int32_t ChoiceToBoolCode(std::int32_t choice);
std::int32_t PolicyToChoice(std::int32_t code);
std::int32_t ChoiceToPolicy(std::int32_t choice);
std::int32_t TransferSpeedToChoice(std::int32_t code);
// Only the key's low byte counts.
std::int32_t PriorityToChoice(std::int32_t code);
std::int32_t ErrorCodeToChoice(std::int32_t code);
std::int32_t BatteryStateToChoice(std::int32_t code);
std::int32_t DeviceStatusToChoice(std::int32_t code);
std::int32_t MigrationToChoice(std::int32_t code);
std::int32_t ChoiceToMigration(std::int32_t choice);
std::int32_t LocalityToChoice(std::int32_t code);
std::int32_t ActivityToChoice(std::int32_t code);
std::int32_t SideToChoice(std::int32_t code);
std::int32_t VolumeTypeToChoice(std::int32_t code);
std::int32_t ReplicaStateToChoice(std::int32_t code);

// Fixed translations.
std::int32_t BoolToYesNo(bool value);
std::int32_t DisabledToChoice(bool disabled);
std::int32_t LocationToChoice(bool external);
std::int32_t WidthToChoice(std::int32_t width);
// Bit 1 enabled, bit 2 temporarily disabled, bit 4 disabled, tried in this
// order; no bit set answers 89.
std::int32_t CacheStatusToChoice(std::uint32_t bits);

// The value in decimal.
std::string FormatLongLong(long long value);
// Leading blanks, an optional sign, then decimal digits up to the first other
// character; 0 when there are none; a number out of range is clamped.
long long ParseLongLong(std::string text);
// The low 16 bits.
std::uint16_t ToWord(std::uint32_t value);

}  // namespace Service
