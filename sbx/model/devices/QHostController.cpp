// Host adapters and their owning holder.
#include "model/devices/QHostController.h"

#include <cstdlib>
#include <cstring>

#include "commands/binding/QBusInterface.h"

namespace {

constexpr int kReplyLength = 512;
constexpr int kFirmwareOffset = 5;
constexpr int kFirmwareLength = 4;
constexpr float kHostNameFirmware = 2.34f;
constexpr int kHostNameOffset = 140;

}  // namespace

QHostController::QHostController() = default;

QHostController::QHostController(QBusInterface* bus, uint16_t handle) : bus_(bus), handle_(handle) {}

// The bus pointer is shared with the source and not owned, so the bus interface must outlive the
// clones as well as the first adapter.
QHostController::QHostController(const QHostController& other)
    : QSignature(other),
      QHostControllerType(other),
      IIdentity(other),
      WorldWideNameSource(other),
      bus_(other.bus_),
      handle_(other.handle_) {}

QHostController::~QHostController() = default;

bool QHostController::IsValid() const {
    if (!QSignature::IsValid()) return false;
    // A system board adapter has neither and is valid. A bus interface with handle 0, or a handle
    // without a bus interface, is not.
    return bus_ == nullptr ? handle_ == 0 : handle_ != 0;
}

bool QHostController::HasSlotNumber() const { return false; }

SlotNumber QHostController::GetSlotNumber() const { return SlotNumber(); }

bool QHostController::HasPciLocation() const { return false; }

uint32_t QHostController::GetPciLocation() const {
    // HasPciLocation is virtual, so the derived class decides here: the CISS adapters answer no
    // and never reach the library call, even though they have a bus interface.
    if (!HasPciLocation() || bus_ == nullptr) return kNoPciLocation;
    return uint32_t(bus_->DeviceALPA(handle_));
}

bool QHostController::HasKey() const { return false; }

DKey QHostController::GetKey() const { return DKey(); }

WorldWideName QHostController::GetWorldWideName() const {
    if (bus_ == nullptr) return WorldWideName();
    return ReadWorldWideName(*bus_, handle_, false);
}

uint16_t QHostController::GetHandle() const { return handle_; }

std::unique_ptr<QHostController> QSystemBoardHostController::Clone() const {
    return std::make_unique<QSystemBoardHostController>(*this);
}

SlotNumber ReadHostSlotNumber(QBusInterface* bus, uint16_t handle) {
    return bus ? SlotNumber(bus->DeviceSlot(handle)) : SlotNumber();
}

WorldWideName ReadCissHostName(QBusInterface* bus, uint16_t handle) {
    if (bus == nullptr) return WorldWideName();
    unsigned char reply[kReplyLength] = {};
    if (bus->IdentifyController(handle, reply) != 0) return WorldWideName();
    // The extra zero byte ends the text for atof, since the four bytes copied from the reply need
    // not contain a terminator.
    char firmware[kFirmwareLength + 1] = {};
    std::memcpy(firmware, reply + kFirmwareOffset, kFirmwareLength);
    // Text that does not start with a number gives 0 from atof and counts as too old, as "2.30"
    // does. The cast rounds the parsed value just as the constant is rounded, so "2.34" compares
    // equal and passes. The negated form also turns away a NaN.
    if (!(float(std::atof(firmware)) >= kHostNameFirmware)) return WorldWideName();
    // The buffer serves both calls. Clearing it keeps bytes of the identify reply from being taken
    // for a name if the second call fills only part of it.
    std::memset(reply, 0, sizeof reply);
    if (bus->SenseControllerParams(handle, reply) != 0) return WorldWideName();
    return WorldWideName(reply + kHostNameOffset, true);
}

QHostControllerPtr::QHostControllerPtr() = default;

QHostControllerPtr::QHostControllerPtr(const QHostController& adapter) : adapter_(adapter.Clone()) {}

QHostControllerPtr::QHostControllerPtr(const QHostControllerPtr& other)
    : adapter_(other.adapter_ ? other.adapter_->Clone() : nullptr) {}

QHostControllerPtr& QHostControllerPtr::operator=(const QHostControllerPtr& other) {
    // The clone is finished before the old adapter is released, so an exception thrown by Clone
    // leaves the holder as it was.
    if (this != &other) adapter_ = other.adapter_ ? other.adapter_->Clone() : nullptr;
    return *this;
}

QHostControllerPtr::~QHostControllerPtr() = default;

bool QHostControllerPtr::IsValid() const { return adapter_ == nullptr || adapter_->IsValid(); }

bool QHostControllerPtr::operator==(const QHostControllerPtr& other) const {
    const QHostController* a = adapter_.get();
    const QHostController* b = other.adapter_.get();
    if (a == nullptr || b == nullptr) return a == b;
    if (a->GetType() != b->GetType() || a->GetHandle() != b->GetHandle()) return false;
    // Both sides must agree on which identity answers they have before the values are compared;
    // after this, asking a alone is enough. The world wide name and the bus interface play no part
    // in equality.
    if (a->HasSlotNumber() != b->HasSlotNumber() || a->HasPciLocation() != b->HasPciLocation() ||
        a->HasKey() != b->HasKey())
        return false;
    if (a->HasSlotNumber() && a->GetSlotNumber() != b->GetSlotNumber()) return false;
    // Locations are not stored: with a bus interface, each side asks the library here.
    if (a->HasPciLocation() && a->GetPciLocation() != b->GetPciLocation()) return false;
    if (a->HasKey() && a->GetKey() != b->GetKey()) return false;
    return true;
}

bool QHostControllerPtr::operator<(const QHostControllerPtr& other) const {
    // Testing the other side first makes two empty holders answer false, as a strict order needs.
    // Adapters that share a handle but differ in type are unequal, yet neither is less, so an
    // ordered set would keep only one of them.
    if (other.adapter_ == nullptr) return false;
    if (adapter_ == nullptr) return true;
    return adapter_->GetHandle() < other.adapter_->GetHandle();
}

// No adapter class has the code -1, as the codes start at 0 for the system board.
int QHostControllerPtr::GetType() const { return adapter_ ? adapter_->GetType() : -1; }

// A system board adapter also answers 0, so the handle alone does not tell an empty holder from a
// filled one; IsEmpty does.
uint16_t QHostControllerPtr::GetHandle() const { return adapter_ ? adapter_->GetHandle() : 0; }

WorldWideName QHostControllerPtr::GetWorldWideName() const {
    return adapter_ ? adapter_->GetWorldWideName() : WorldWideName();
}

bool QHostControllerPtr::IsFibreHostAdapter() const { return adapter_ && adapter_->IsFibreHostAdapter(); }

bool QHostControllerPtr::HasSlotNumber() const { return adapter_ && adapter_->HasSlotNumber(); }

SlotNumber QHostControllerPtr::GetSlotNumber() const { return adapter_ ? adapter_->GetSlotNumber() : SlotNumber(); }

bool QHostControllerPtr::HasPciLocation() const { return adapter_ && adapter_->HasPciLocation(); }

uint32_t QHostControllerPtr::GetPciLocation() const { return adapter_ ? adapter_->GetPciLocation() : kNoPciLocation; }

bool QHostControllerPtr::HasKey() const { return adapter_ && adapter_->HasKey(); }

DKey QHostControllerPtr::GetKey() const { return adapter_ ? adapter_->GetKey() : DKey(); }
