/*
 * Reads single facts about a controller and turns them into choice ids or text for the services.
 * Most values come from data atoms through ExtractValue, while redundancy comes from an aspect
 * that may be absent. The atoms read through the active controller's cache, so the caller has to
 * activate the controller before calling in.
 */
#include "common/ControllerValues.h"

#include "atoms/ControllerFields.h"
#include "base/ValueConversions.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/controller/RedundantController.h"

namespace Service {
namespace {

constexpr std::uint8_t kHardwareRevisionDh = 'C';
// The slot type of a controller reached behind a host-array controller.
constexpr std::uint32_t kRemoteDeviceBus = 4;

// A STRING may hold no buffer, and building a std::string from a null pointer is undefined, so
// that case becomes empty text.
std::string Text(const STRING& text) { return text.GetBuffer() ? std::string(text.GetBuffer()) : std::string(); }

}  // namespace

std::int32_t ControllerNameChoice(QScsiController& controller) {
    const std::int32_t choice = ControllerTypeToChoice(ExtractValue(controller, ControllerTypeValue{}));
    // Only family 99 goes on to the revision test; every other family is answered as it stands.
    if (choice != Choice::kPciBrindel) return choice;
    const bool hasRevision = ExtractValue(controller, HasIdentifyByte40Value{}) != 0;
    // Byte 40 counts only when the controller reports having it. With 'C' there the answer moves
    // from 99 to 100; with another value, or without the byte, it stays 99.
    if (hasRevision && ExtractValue(controller, IdentifyByte40Value{}) == kHardwareRevisionDh)
        return Choice::kPciBrindelDh;
    return choice;
}

std::int32_t IsExternalChoice(QScsiController& controller) { return ExtractYesNo(controller, IsExternalValue{}); }
std::int32_t IsFibreAttachedChoice(QScsiController& controller) {
    return ExtractYesNo(controller, IsFibreAttachedValue{});
}
std::int32_t IsEmbeddedChoice(QScsiController& controller) { return ExtractYesNo(controller, IsEmbeddedValue{}); }
std::int32_t IsLocationUnknownChoice(QScsiController& controller) {
    return ExtractYesNo(controller, IsLocationUnknownValue{});
}

std::int32_t RemoteDeviceBusChoice(QScsiController& controller) {
    return BoolToYesNo(controller.GetBusKind() == kRemoteDeviceBus);
}

std::int32_t RedundantChoice(QScsiController& controller) {
    // Without redundancy data the answer is NO before the aspect is requested; a missing aspect
    // also ends in NO.
    if (!controller.HasRedundancyData()) return Choice::kNo;
    const AspectHandle<RedundantControllerAspect> held = controller.GetRedundantControllerAspect();
    const RedundantControllerAspect* aspect = held.Get();
    return BoolToYesNo(aspect != nullptr && aspect->IsRedundant());
}

std::int32_t RedundantTypeChoice(QScsiController& controller) {
    const AspectHandle<RedundantControllerAspect> held = controller.GetRedundantControllerAspect();
    const RedundantControllerAspect* aspect = held.Get();
    // A missing aspect also gives SECONDARY, so this answer means something only when
    // RedundantChoice says YES.
    return aspect != nullptr && aspect->IsPairPrimary() ? Choice::kPrimary : Choice::kSecondary;
}

std::int32_t HasSlotChoice(QScsiController& controller) {
    // The slot flag is read only after all three location questions answer NO; an embedded
    // controller gets NO even if it reports a slot number.
    const bool told = IsLocationUnknownChoice(controller) == Choice::kNo &&
                      IsEmbeddedChoice(controller) == Choice::kNo && IsFibreAttachedChoice(controller) == Choice::kNo;
    return BoolToYesNo(told && ExtractValue(controller, HasSlotNumberValue{}) != 0);
}

std::string ModelNameText(QScsiController& controller) { return Text(ExtractValue(controller, ModelNameValue{})); }

std::string SubsystemSerialText() { return Text(SubsystemSerialNumberAtom().Value()); }

std::string WorldWideNameText(QScsiController& controller) {
    return Text(ExtractValue(controller, WorldWideNameTextValue{}));
}

std::string SlotNumberText(QScsiController& controller) {
    return std::to_string(ExtractValue(controller, SlotNumberValue{}));
}

}  // namespace Service
