/*
 * Builds a path context from level numbers, resolving each one against the controller of a
 * request's image. The constructor places that controller in context_, and each later setter looks
 * below the objects already found there. Order matters: a logical drive is searched only inside an
 * array set before it, and a physical drive is searched differently once an array is present. A
 * number that matches nothing leaves context_ as it was, with no error reported. GetContext then
 * hands out a clone of the result.
 */
#include "engine/KeyToPathContextConverter.h"

#include <cstdint>
#include <optional>
#include <type_traits>

#include "engine/ControllerImageContext.h"
#include "engine/Images.h"
#include "model/node/arrays/QArray.h"
#include "model/node/controller/QScsiController.h"

namespace {

// A level is a 16-bit number; a value outside that range names nothing
// rather than wrapping onto another object.
std::optional<uint16_t> LevelValue(int value) {
    // Without the range check the cast would wrap: 65537 would become 1 and -1 would become 65535,
    // each able to match a real object.
    if (value < 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// The first element of a controller's list with that key, or null. The
// lists hand out constant elements; the controller itself is the image's,
// which the context may change.
template <class Iterator, class KeyOf>
auto* FindByKey(Iterator it, Iterator end, uint16_t key, KeyOf keyOf) {
    using Element = std::remove_cvref_t<decltype(*it)>;
    // The scan stops at the first match, so if two elements shared a key the earlier one in the
    // list would be taken.
    for (; it != end; ++it)
        if (keyOf(*it) == key) return const_cast<Element*>(&*it);
    // The null is cast to the element type because both returns must deduce the same pointer type
    // for the auto* result.
    return static_cast<Element*>(nullptr);
}

}  // namespace

// Reading through ReadController keeps a kRead path from marking the image as edited;
// GetController, used for kEdit, counts as an edit even if nothing is changed afterwards.
KeyToPathContextConverter::KeyToPathContextConverter(const ContextCapsule& capsule, Access access) {
    // The pointer form of dynamic_cast gives null for another kind of capsule instead of throwing,
    // so the converter simply stays without a controller and the lookups return early.
    const auto* imageContext = dynamic_cast<const ControllerImageContext*>(&capsule);
    if (imageContext == nullptr || !imageContext->HasImage()) return;
    Images::ControllerImage& image = *imageContext->GetImage();
    // The model's reads activate the controller and refresh its records, so
    // a path holds it mutable either way; a reading path's taker only reads.
    QScsiController* controller =
        access == Access::kEdit ? image.GetController() : const_cast<QScsiController*>(image.ReadController());
    context_.ScsiControllerContext::SetController(controller);
}

KeyToPathContextConverter::~KeyToPathContextConverter() = default;

// False when the constructor found no image, which is how a caller can tell that case from a path
// whose lower levels matched nothing.
bool KeyToPathContextConverter::IsValid() const { return PathReceiver::IsValid() && context_.HasController(); }

// The key is ignored, and not compared with the image's controller, which the constructor has
// already set.
void KeyToPathContextConverter::SetController(int /*key*/) {}

void KeyToPathContextConverter::SetArray(int number) {
    const auto slot = LevelValue(number);
    if (!slot || !context_.HasController()) return;
    auto& arrays = context_.GetController()->GetArrays();
    // Contains is asked before At, so an unknown number never reaches At and the context keeps no
    // array for it.
    if (arrays.Contains(*slot)) context_.ArrayContext::SetArray(arrays.At(*slot));
}

void KeyToPathContextConverter::SetLogicalDrive(int number) {
    const auto slot = LevelValue(number);
    // The array must have been set first. Focus::SendPath ensures this by sending levels from the
    // controller downwards; in reverse order the drive would be dropped here.
    if (!slot || !context_.HasController() || !context_.HasArray()) return;
    auto& drives = context_.GetArray()->GetLogicalDrives();
    if (drives.Contains(*slot)) context_.LogicalDriveContext::SetLogicalDrive(drives.At(*slot));
}

void KeyToPathContextConverter::SetPhysicalDrive(int deviceIndex) {
    const auto slot = LevelValue(deviceIndex);
    if (!slot || !context_.HasController()) return;
    // Without an array in the context, the whole controller's drives are searched. This also
    // applies when an array level was sent but matched nothing.
    if (!context_.HasArray()) {
        auto& drives = context_.GetController()->GetPhysicalDrives();
        if (drives.Contains(*slot)) context_.PhysicalDriveContext::SetPhysicalDrive(drives.At(*slot));
        return;
    }
    // With an array present only its own drives count: first those found by number, then its
    // spares, compared by device index in the loop below.
    QSparePhysicalDriveContainer& drives = context_.GetArray()->GetDrives();
    if (drives.Contains(*slot)) {
        context_.PhysicalDriveContext::SetPhysicalDrive(drives.At(*slot));
        return;
    }
    if (!drives.HasSpares()) return;
    for (auto it = drives.SparesBegin(); it != drives.SparesEnd(); it++) {
        QPhysicalDrive* spare = it.Current();
        if (spare->GetDeviceIndex() == *slot) {
            context_.PhysicalDriveContext::SetPhysicalDrive(spare);
            return;
        }
    }
}

void KeyToPathContextConverter::SetTapeDevice(int key) {
    const auto value = LevelValue(key);
    if (!value || !context_.HasController()) return;
    const QScsiController& controller = *context_.GetController();
    // Tape devices match on their device index, while SetSwitch matches on the value of the
    // switch's key.
    const auto keyOf = [](const QTapeDevice& tape) { return tape.GetDeviceIndex(); };
    if (QTapeDevice* tape = FindByKey(controller.TapeDevicesBegin(), controller.TapeDevicesEnd(), *value, keyOf))
        context_.TapeDeviceContext::SetTapeDevice(tape);
}

void KeyToPathContextConverter::SetSwitch(int key) {
    const auto value = LevelValue(key);
    if (!value || !context_.HasController()) return;
    const QScsiController& controller = *context_.GetController();
    const auto keyOf = [](const Switch& aSwitch) { return aSwitch.GetKey().GetValue(); };
    if (Switch* found = FindByKey(controller.SwitchesBegin(), controller.SwitchesEnd(), *value, keyOf))
        context_.SwitchContext::SetSwitch(found);
}

CountedHandle<ContextCapsule> KeyToPathContextConverter::GetContext() const {
    // release() gives up the clone's first owner so that the handle can take over the pointer.
    return CountedHandle<ContextCapsule>(context_.Clone().release());
}
