/*
 * Models a tape drive by bus and target, together with the context part that points back at it.
 * The device owns a clone of the context it is given, and that clone holds a plain pointer to the
 * device, so a copied device clones again and names itself. Properties are read through the cache
 * found in that context and handed to the receiver one by one.
 */
#include "model/devices/QTapeDevice.h"

#include "atoms/PhysicalDriveFields.h"
#include "commands/cache/QCache.h"
#include "model/devices/PathContext.h"

TapeDeviceContext::~TapeDeviceContext() { tapeDevice_ = nullptr; }
bool TapeDeviceContext::HasTapeDevice() const { return tapeDevice_ != nullptr; }
QTapeDevice* TapeDeviceContext::GetTapeDevice() const { return tapeDevice_; }
void TapeDeviceContext::SetTapeDevice(QTapeDevice* tape) { tapeDevice_ = tape; }
// Without a tape the part is valid. The tape's own check asks only whether it has a context, not
// whether that context is valid, so the two do not call each other in circles.
bool TapeDeviceContext::IsValid() const { return tapeDevice_ == nullptr || tapeDevice_->IsValidAddress(); }

QTapeDevice::QTapeDevice() = default;

QTapeDevice::QTapeDevice(unsigned bus, unsigned target, const ContextCapsule& context) : bus_(bus), target_(target) {
    TakeContext(context);
}

QTapeDevice::QTapeDevice(const QTapeDevice& other)
    : CSignature(other),
      QPortDevice(other),
      ContextReceiver<QScsiController>(other),
      bus_(other.bus_),
      target_(other.target_) {
    if (other.context_) TakeContext(*other.context_);
}

QTapeDevice& QTapeDevice::operator=(const QTapeDevice& other) {
    if (this == &other) return *this;
    CSignature::operator=(other);
    bus_ = other.bus_;
    target_ = other.target_;
    // Let go first, so that a source without a context leaves none behind here.
    context_.reset();
    if (other.context_) TakeContext(*other.context_);
    return *this;
}

QTapeDevice::~QTapeDevice() { context_.reset(); }

void QTapeDevice::TakeContext(const ContextCapsule& context) {
    context_ = context.Clone();
    // A context without a tape part is kept all the same; it has no back pointer to set.
    if (auto* part = dynamic_cast<TapeDeviceContext*>(context_.get())) part->SetTapeDevice(this);
}

void QTapeDevice::ReceiveContext(const ContextCapsule& context) {
    context_.reset();
    TakeContext(context);
}

bool QTapeDevice::IsValidAddress() const {
    if (!context_) return bus_ == kNoBus && target_ == kNoTarget;
    return bus_ <= kLastBus && target_ < kTargetsPerPort;
}

std::unique_ptr<ContextCapsule> QTapeDevice::GetContext() const { return context_ ? context_->Clone() : nullptr; }

QCache* QTapeDevice::GetCache() const {
    // Having no context and having one without a cache part both end in null.
    const auto* part = dynamic_cast<const CacheContext*>(context_.get());
    return part ? part->GetCache() : nullptr;
}

namespace {

// The text of a fixed-width field, up to its first zero byte and never past
// the field.
template <class Atom>
std::string FieldText(uint8_t bus, uint8_t target, QCache* cache) {
    const STRING text = Atom(bus, target, cache).Value();
    return std::string(text.GetBuffer(), static_cast<size_t>(text.GetTextLength()));
}

}  // namespace

void QTapeDevice::ReportProperties(ITapeDevicePropertyReceiver& receiver) const {
    QCache* cache = GetCache();
    if (cache == nullptr || !IsValidAddress()) return;
    // A cache implies a context, so the check above has held the bus to 3 and the target below 16,
    // and both fit a byte.
    const auto bus = static_cast<uint8_t>(bus_), target = static_cast<uint8_t>(target_);
    const int status = DeviceStatusAtom(bus, target, cache).Value();
    receiver.ReceiveStatus(status);
    if (status != 0) return;
    if (const std::string revision = FieldText<DeviceIdentificationAtom>(bus, target, cache); !revision.empty())
        receiver.ReceiveRevisionText(revision);
    if (const std::string product = FieldText<DeviceProductIdAtom>(bus, target, cache); !product.empty())
        receiver.ReceiveProduct(product);
    if (const std::string vendor = FieldText<DeviceVendorIdAtom>(bus, target, cache); !vendor.empty())
        receiver.ReceiveVendor(vendor);
}
