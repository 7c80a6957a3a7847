// The values of one controller that both the discovery service and the
// focused-item service answer. The caller makes the controller active first,
// so that its data atoms read through the controller's own command cache.
#pragma once

#include <cstdint>
#include <string>

class QScsiController;

namespace Service {

namespace Choice {
inline constexpr std::int32_t kEisa = 31;
inline constexpr std::int32_t kExpanding = 39;
inline constexpr std::int32_t kFailed = 42;
inline constexpr std::int32_t kFcal = 44;
inline constexpr std::int32_t kNormal = 88;
inline constexpr std::int32_t kPci32 = 95;
inline constexpr std::int32_t kPci64 = 96;
inline constexpr std::int32_t kPciBrindel = 99;
inline constexpr std::int32_t kPciBrindelDh = 100;
inline constexpr std::int32_t kPrimary = 119;
inline constexpr std::int32_t kSecondary = 141;
inline constexpr std::int32_t kSecz = 142;
inline constexpr std::int32_t kSystemBoard = 162;
inline constexpr std::int32_t kTempDisable = 163;
inline constexpr std::int32_t kUnknownChoice = 167;
}  // namespace Choice

// The name choice of the controller's family; a PCI Brindel board whose
// hardware revision is 'C' is the DH model.
std::int32_t ControllerNameChoice(QScsiController& controller);
std::int32_t IsExternalChoice(QScsiController& controller);
std::int32_t IsFibreAttachedChoice(QScsiController& controller);
std::int32_t IsEmbeddedChoice(QScsiController& controller);
std::int32_t IsLocationUnknownChoice(QScsiController& controller);
// YES when the command library reached the controller behind a host-array
// controller.
std::int32_t RemoteDeviceBusChoice(QScsiController& controller);
// YES for a controller with redundancy data that reports its pair redundant.
std::int32_t RedundantChoice(QScsiController& controller);
// YES for a controller with a slot number whose location is told by it: not
// unknown, not embedded and not reached over Fibre Channel.
std::int32_t HasSlotChoice(QScsiController& controller);

std::string ModelNameText(QScsiController& controller);
// The subsystem serial number, read through the active cache.
std::string SubsystemSerialText();
// The controller's identity text.
std::string WorldWideNameText(QScsiController& controller);
std::string SlotNumberText(QScsiController& controller);

}  // namespace Service
