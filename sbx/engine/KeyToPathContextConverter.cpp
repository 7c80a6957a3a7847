#include "engine/KeyToPathContextConverter.h"

#include <cstdint>
#include <optional>

#include "engine/ControllerImageContext.h"
#include "engine/Images.h"
#include "model/QArray.h"
#include "model/QScsiController.h"

namespace {

// A level is a 16-bit number; a value outside that range names nothing
// rather than wrapping onto another object.
std::optional<uint16_t> LevelValue(int value) {
    if (value < 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

KeyToPathContextConverter::KeyToPathContextConverter(const ContextCapsule& capsule) {
    const auto* imageContext = dynamic_cast<const ControllerImageContext*>(&capsule);
    if (imageContext != nullptr && imageContext->HasImage())
        context_.ScsiControllerContext::SetController(imageContext->GetImage()->GetController());
}

KeyToPathContextConverter::~KeyToPathContextConverter() = default;

bool KeyToPathContextConverter::IsValid() const { return PathReceiver::IsValid() && context_.HasController(); }

void KeyToPathContextConverter::SetController(int /*key*/) {}

void KeyToPathContextConverter::SetPhysicalDrive(int deviceIndex) {
    const auto slot = LevelValue(deviceIndex);
    if (!slot || !context_.HasController()) return;
    if (!context_.HasArray()) {
        auto& drives = context_.GetController()->GetPhysicalDrives();
        if (drives.Contains(*slot)) context_.PhysicalDriveContext::SetPhysicalDrive(drives.At(*slot));
        return;
    }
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

// The controller's lists hand out constant elements; the controller itself
// is the image's, which the context may change.
void KeyToPathContextConverter::SetTapeDevice(int key) {
    const auto value = LevelValue(key);
    if (!value || !context_.HasController()) return;
    const QScsiController& controller = *context_.GetController();
    for (auto it = controller.TapeDevicesBegin(); it != controller.TapeDevicesEnd(); ++it) {
        if (it->GetDeviceIndex() == *value) {
            context_.TapeDeviceContext::SetTapeDevice(const_cast<QTapeDevice*>(&*it));
            return;
        }
    }
}

void KeyToPathContextConverter::SetSwitch(int key) {
    const auto value = LevelValue(key);
    if (!value || !context_.HasController()) return;
    const QScsiController& controller = *context_.GetController();
    for (auto it = controller.SwitchesBegin(); it != controller.SwitchesEnd(); ++it) {
        if (it->GetKey().GetValue() == *value) {
            context_.SwitchContext::SetSwitch(const_cast<Switch*>(&*it));
            return;
        }
    }
}

CountedHandle<ContextCapsule> KeyToPathContextConverter::GetContext() const {
    return CountedHandle<ContextCapsule>(context_.Clone().release());
}
