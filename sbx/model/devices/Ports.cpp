/*
 * Walks the ports of a range and the drives on each port without a list per port: a port is a
 * number and a pointer to a shared container, which its iterator filters slot by slot with a
 * predicate. PortAspect owns a context and a range, and hands the first to the second at
 * construction and in SetRange. The container is borrowed, so it must outlive the aspects, ports
 * and iterators that point to it.
 */
#include "model/devices/Ports.h"

#include "model/devices/PathContext.h"

PortDriveIterator::PortDriveIterator(PhysicalDrives& drives, const PortPredicate& predicate)
    : predicate_(predicate), drives_(&drives), position_(QContainerIterator<QPhysicalDrive>::Begin(drives)) {
    SkipRejected();
}

// Positions count from one while Get counts from zero, hence the minus one. The end test comes
// first because there is no slot to look at past the last one.
void PortDriveIterator::SkipRejected() {
    // Slots are looked at through Get, so skipping marks nothing modified.
    while (!IsAtEnd() && !predicate_.Test(*drives_->Get(static_cast<uint16_t>(position_.GetPosition() - 1))))
        position_++;
}

PortDriveIterator& PortDriveIterator::operator++() {
    if (!IsAtEnd()) {
        position_++;
        SkipRejected();
    }
    return *this;
}

bool PortDriveIterator::operator==(const PortDriveIterator& other) const {
    // A port's end iterator walks its own empty container, not the shared one, so comparing
    // positions alone would never end a loop over its drives.
    if (IsAtEnd() && other.IsAtEnd()) return true;
    return position_ == other.position_;
}

bool QPort::IsValid() const {
    return drives_ != nullptr && drives_->IsValid() && none_.IsValid() && none_.GetCount() == 0;
}

PortDriveIterator QPort::Begin() const { return PortDriveIterator(*drives_, SpecificPortPredicate(number_)); }

PortDriveIterator QPort::End() const { return PortDriveIterator(none_, NullPortPredicate()); }

PortAspect::PortAspect(const ContextCapsule& context, PhysicalDrives& drives, std::unique_ptr<IPortRange> range)
    : context_(context.Clone()), drives_(&drives), range_(std::move(range)) {
    HandContextToRange();
}

// The copy's range is not handed the context again, so a range's Clone must carry what it kept of
// it, as copying a HeldPortContext does.
PortAspect::PortAspect(const PortAspect& other)
    : context_(other.context_ ? other.context_->Clone() : nullptr),
      drives_(other.drives_),
      range_(other.range_ ? other.range_->Clone() : nullptr) {}

PortAspect& PortAspect::operator=(const PortAspect& other) {
    if (this == &other) return *this;
    context_ = other.context_ ? other.context_->Clone() : nullptr;
    drives_ = other.drives_;
    range_ = other.range_ ? other.range_->Clone() : nullptr;
    return *this;
}

PortAspect::~PortAspect() = default;

bool PortAspect::IsValid() const {
    return context_ != nullptr && drives_ != nullptr && range_ != nullptr && drives_->IsValid() && range_->IsValid();
}

void PortAspect::SetRange(std::unique_ptr<IPortRange> range) {
    range_ = std::move(range);
    HandContextToRange();
}

void PortAspect::HandContextToRange() {
    if (!range_ || !context_) return;
    if (auto* receiver = dynamic_cast<ContextReceiver<PortAspect>*>(range_.get())) receiver->ReceiveContext(*context_);
}

PortIterator PortAspect::FirstPortWithDrives() const {
    PortIterator it = Begin();
    for (const PortIterator end = End(); it != end; ++it)
        if ((*it).HasDrives()) break;
    return it;
}

bool PortAspect::IsOnPortOfRange(const QPhysicalDrive& drive) const {
    for (PortIterator it = Begin(), end = End(); it != end; ++it)
        if ((*it).GetNumber() == drive.GetBus()) return true;
    return false;
}
