// The values of one controller that both the discovery service and the
// focused-item service answer. The caller makes the controller active first,
// so that its data atoms read through the controller's own command cache.
#pragma once

#include <cstdint>
#include <string>

#include "common/ChoiceIds.h"

class QScsiController;

namespace Service {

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
// PRIMARY for the active controller of a redundant pair, else SECONDARY.
std::int32_t RedundantTypeChoice(QScsiController& controller);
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
