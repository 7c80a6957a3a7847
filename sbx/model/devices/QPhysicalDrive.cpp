/*
 * Models one disk drive, addressed by bus and target, on top of a command cache it points to but
 * does not delete. Construction clones the caller's context, takes the cache from the clone,
 * derives geometry and flags once, and then names the drive in the clone. Since that link is a raw
 * pointer, copying and assigning must clone again and name the new drive. Other properties are
 * read through the cache on each call, by atoms given the drive's address. Stamp relies on the
 * geometry from construction and sends its writes in a fixed order.
 */
#include "model/devices/QPhysicalDrive.h"

#include <cstring>

#include "atoms/ControllerFields.h"
#include "atoms/PhysicalDriveFields.h"
#include "commands/cache/QCache.h"
#include "model/devices/PathContext.h"

namespace {

QCache* CacheOf(const ContextCapsule* context) {
    // The cast gives null both for a null context and for one without a cache part. Either way the
    // drive ends up with no cache, a state its other methods check for.
    const auto* part = dynamic_cast<const CacheContext*>(context);
    return part ? part->GetCache() : nullptr;
}

}  // namespace

PhysicalDriveContext::~PhysicalDriveContext() { physicalDrive_ = nullptr; }
bool PhysicalDriveContext::HasPhysicalDrive() const { return physicalDrive_ != nullptr; }
QPhysicalDrive* PhysicalDriveContext::GetPhysicalDrive() const { return physicalDrive_; }
void PhysicalDriveContext::SetPhysicalDrive(QPhysicalDrive* drive) { physicalDrive_ = drive; }
// A context that names no drive counts as valid; otherwise the drive decides.
bool PhysicalDriveContext::IsValid() const { return physicalDrive_ == nullptr || physicalDrive_->IsValid(); }

QPhysicalDrive::QPhysicalDrive() = default;

QPhysicalDrive::QPhysicalDrive(const ContextCapsule& context, uint8_t bus, uint8_t target, int controllerKey,
                               int locationSupport, bool failed)
    : bus_(bus), target_(target), controllerKey_(controllerKey), locationSupport_(locationSupport) {
    // The drive keeps its own clone, so the caller may pass a temporary context.
    context_ = context.Clone();
    cache_ = CacheOf(context_.get());
    if (failed) faults_->Add(kFaultDriveFailed);
    ReadIdentity(failed);
    // A context without a drive part is accepted and simply stays unlinked.
    if (auto* part = dynamic_cast<PhysicalDriveContext*>(context_.get())) part->SetPhysicalDrive(this);
}

// The external flag is looked up for a failed drive too. Geometry and the maker flag need identify
// data, so for a failed drive they stay 0.
void QPhysicalDrive::ReadIdentity(bool failed) {
    if (cache_ == nullptr) return;
    // The walk goes in (bus, target) order and stops past the drive's own address.
    const ExternalDrivesBitmap external(cache_);
    const unsigned own = external.BitIndex(bus_, target_);
    for (BusTargetRange it = external.Begin(), end = external.End(); it.HasMore(end); it.Next()) {
        const unsigned position = external.BitIndex(it.GetBus(), it.GetTarget());
        if (position > own) break;
        if (position == own) external_ = 1;
    }
    if (failed) return;
    const uint16_t blockSize = DriveBlockSizeAtom(bus_, target_, cache_).Value();
    // With a block size of 0, or when no translation is found, heads and sectors stay 0, which
    // Stamp takes as having no geometry.
    if (blockSize != 0) {
        const uint32_t blocks = static_cast<uint32_t>(DriveBlockCountAtom(bus_, target_, cache_).Value());
        if (const auto translation = DriveTranslationOf(blocks, blockSize)) {
            heads_ = translation->heads;
            sectorsPerTrack_ = translation->sectors;
        }
    }
    makerDrive_ = IsMakerDriveModel(DriveModelAtom(bus_, target_, cache_).Value()) ? 1 : 0;
}

// faults_ is not in the list below, so its default initializer aims it at this object's own
// faultList_. Copying the pointer would tie the copy to the source's list and leave it dangling
// once the source is gone.
QPhysicalDrive::QPhysicalDrive(const QPhysicalDrive& other)
    : CSignature(other),
      ContextReceiver<QScsiController>(other),
      ContextReceiver<QArray>(other),
      faultList_(*other.faults_),
      bus_(other.bus_),
      target_(other.target_),
      heads_(other.heads_),
      sectorsPerTrack_(other.sectorsPerTrack_),
      makerDrive_(other.makerDrive_),
      external_(other.external_),
      arrayMember_(other.arrayMember_),
      spare_(other.spare_),
      controllerKey_(other.controllerKey_),
      cache_(other.cache_),
      locationSupport_(other.locationSupport_) {
    // Clones the context again so that it names this copy. The cache pointer was already copied
    // and is not looked up anew.
    if (other.context_) TakeContext(*other.context_);
}

QPhysicalDrive& QPhysicalDrive::operator=(const QPhysicalDrive& other) {
    if (this == &other) return *this;
    CSignature::operator=(other);
    faultList_ = *other.faults_;
    // Keeps the rule that faults_ points at the drive's own list; the list's contents were copied
    // just before.
    faults_ = &faultList_;
    bus_ = other.bus_;
    target_ = other.target_;
    heads_ = other.heads_;
    sectorsPerTrack_ = other.sectorsPerTrack_;
    makerDrive_ = other.makerDrive_;
    external_ = other.external_;
    arrayMember_ = other.arrayMember_;
    spare_ = other.spare_;
    controllerKey_ = other.controllerKey_;
    cache_ = other.cache_;
    locationSupport_ = other.locationSupport_;
    // A source without a context must also clear the old one here, or it would survive beside the
    // new address and cache.
    if (other.context_)
        TakeContext(*other.context_);
    else
        context_.reset();
    return *this;
}

// The context goes first, while the drive it points at is still whole.
QPhysicalDrive::~QPhysicalDrive() { context_.reset(); }

// Leaves cache_ alone: copying and assigning take it from the source drive, while ReceiveContext
// looks it up in the new clone afterwards.
void QPhysicalDrive::TakeContext(const ContextCapsule& context) {
    context_ = context.Clone();
    if (auto* part = dynamic_cast<PhysicalDriveContext*>(context_.get())) part->SetPhysicalDrive(this);
}

// Replaces context and cache but does not read the identity again. Geometry, external and maker
// flags, and faults keep their earlier values.
void QPhysicalDrive::ReceiveContext(const ContextCapsule& context) {
    context_.reset();
    TakeContext(context);
    cache_ = CacheOf(context_.get());
}

// The caller owns the clone, or gets null from a drive without a context. The clone still names
// this drive by raw pointer, so that link must not be used after the drive is destroyed.
std::unique_ptr<ContextCapsule> QPhysicalDrive::GetContext() const { return context_ ? context_->Clone() : nullptr; }

bool QPhysicalDrive::IsValid() const { return CSignature::IsValid() && cache_ != nullptr && cache_->IsValid(); }

// Faults, flags and cache play no part. The controller key is needed because two controllers can
// each have a drive at the same bus and target.
bool QPhysicalDrive::operator==(const QPhysicalDrive& other) const {
    return bus_ == other.bus_ && target_ == other.target_ && controllerKey_ == other.controllerKey_;
}

// keys is taken by value, so adding the device index does not change the caller's object.
void QPhysicalDrive::AddFaultKeys(QError keys) {
    keys.AddPhysicalDriveKey(GetDeviceIndex());
    faults_->AddKeysToAll(keys);
}

// Each overload accepts one atom type, that is, one offset in the identify data. It sets the
// address and nothing else, so the atom's cache remains the caller's concern.
void QPhysicalDrive::Bind(QPhysicalDriveDataAtom<unsigned long, QCmdIdPhysicalDrive, 4>& atom) const {
    atom.SetAddress(bus_, target_);
}
void QPhysicalDrive::Bind(QPhysicalDriveDataAtom<unsigned long, QCmdIdPhysicalDrive, 8>& atom) const {
    atom.SetAddress(bus_, target_);
}
void QPhysicalDrive::Bind(QPhysicalDriveStringDataAtom<STRING, 40, QCmdIdPhysicalDrive, 12>& atom) const {
    atom.SetAddress(bus_, target_);
}
void QPhysicalDrive::Bind(QPhysicalDriveStringDataAtom<STRING, 8, QCmdIdPhysicalDrive, 92>& atom) const {
    atom.SetAddress(bus_, target_);
}
void QPhysicalDrive::Bind(QPhysicalDriveDataAtom<unsigned char, QCmdIdPhysicalDrive, 101>& atom) const {
    atom.SetAddress(bus_, target_);
}
// The four bitfield overloads differ just in the bit they take from byte 106: 0, 3, 5 or 7, each
// one bit wide.
void QPhysicalDrive::Bind(QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 0, 1>& atom) const {
    atom.SetAddress(bus_, target_);
}
void QPhysicalDrive::Bind(QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 3, 1>& atom) const {
    atom.SetAddress(bus_, target_);
}
void QPhysicalDrive::Bind(QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 5, 1>& atom) const {
    atom.SetAddress(bus_, target_);
}
void QPhysicalDrive::Bind(QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 7, 1>& atom) const {
    atom.SetAddress(bus_, target_);
}

// Without a cache the three bytes stay 0 and the receiver still gets all its calls. Wide
// capability and wide activity come from different bytes, so a drive can report active without
// reporting wide.
void QPhysicalDrive::ReportProperties(QPhysDrivePropertyReceiver& receiver) const {
    unsigned char flags = 0, flags2 = 0, inquiryBits = 0;
    if (cache_ != nullptr) {
        flags = DriveFlagsAtom(bus_, target_, cache_).Value();
        flags2 = IdPhysicalDriveAtom<unsigned char, 106>(bus_, target_, cache_).Value();
        inquiryBits = DriveInquiryBitsAtom(bus_, target_, cache_).Value();
    }
    receiver.ReceiveTransferMode(TransferClassOf(flags, flags2));
    receiver.ReceiveWide(WideCapabilityOf(inquiryBits) != 0);
    receiver.ReceiveWideActive(WideFlagOf(flags) != 0);
}

namespace {

constexpr unsigned short kPartitionEntryLength = 16;
constexpr unsigned short kReservedAreaEntry = 2;  // the third of four
constexpr unsigned short kPartitionTypeOffset = 4;
constexpr unsigned char kReservedAreaType = 0x12;

// A cleared table whose third entry is the reserved-area entry.
STRUCT ReservedAreaTable(uint32_t reserved, uint8_t heads, uint16_t sectors) {
    // The rule may hold its entry in any position. The loop finds it by type and copies it to
    // bytes 32 to 47 of the result. If none is found, the table stays cleared, which Stamp
    // recognises by the type byte.
    const STRUCT rule = ReservedAreaPartitionTable(reserved, heads, sectors);
    STRUCT table(rule.GetLength());
    // Testing the entry's end keeps a shorter remainder at the end of the table from being read as
    // an entry.
    for (unsigned short at = 0; at + kPartitionEntryLength <= rule.GetLength(); at += kPartitionEntryLength) {
        if (rule.GetData()[at + kPartitionTypeOffset] != kReservedAreaType) continue;
        std::memcpy(table.GetData() + kReservedAreaEntry * kPartitionEntryLength, rule.GetData() + at,
                    kPartitionEntryLength);
        break;
    }
    return table;
}

EnclosurePosition PositionOf(uint8_t bus, uint8_t target, int locationSupport, QCache* cache) {
    if (cache == nullptr) return EnclosurePosition{kNoEnclosure, kNoEnclosure, false};
    return EnclosurePositionOf(bus, target, locationSupport != 0, cache);
}

}  // namespace

// Each of these calls works the position out again. Box and bay can hold real numbers while known
// is false, for example when the family does not report positions.
bool QPhysicalDrive::HasLocation() const { return PositionOf(bus_, target_, locationSupport_, cache_).known; }
void QPhysicalDrive::HasLocation(bool& has) const { has = HasLocation(); }
void QPhysicalDrive::GetBoxNumber(uint8_t& box) const { box = PositionOf(bus_, target_, locationSupport_, cache_).box; }
void QPhysicalDrive::GetBayNumber(uint8_t& bay) const { bay = PositionOf(bus_, target_, locationSupport_, cache_).bay; }

// A maker drive never stamped gets its factory initialisation and monitoring
// parameters; every drive with reserved blocks and a geometry gets a
// partition over them (entry 3 of the boot record) and a boot record at its
// first sector.
void QPhysicalDrive::Stamp() {
    if (cache_ == nullptr) {
        faults_->Add(kFaultDriveStamp);
        return;
    }
    // Faults left in the cache by earlier work are dropped, so those found there afterwards come
    // from this stamp.
    cache_->ClearFaults();
    // A failed drive is skipped without a further fault.
    if (IsFailed()) return;
    const uint32_t reserved = static_cast<uint32_t>(DriveReservedBlocksAtom(bus_, target_, cache_).Value());
    // This return comes before the maker branch, so a maker drive without reserved blocks or
    // geometry gets no factory initialisation either.
    if (reserved == 0 || sectorsPerTrack_ == 0 || heads_ == 0) return;
    if (makerDrive_ != 0 && DriveMakerStampAtom(bus_, target_, cache_).Value() == 0) {
        const uint8_t index = MakeDriveIndex(bus_, target_, *cache_);
        cache_->WritePhysDrvFactoryInit(bus_, target_, index);
        MnPParametersAtom parameters(bus_, target_, cache_);
        STRUCT block = parameters.Value();
        UpdateMnPParameters(block);
        // The changed block has to go back through the atom before the send, because
        // SendMnPParameters is given just the address and index.
        parameters = block;
        cache_->SendMnPParameters(bus_, target_, index);
    }
    const STRUCT table = ReservedAreaTable(reserved, heads_, sectorsPerTrack_);
    // An area no entry can describe is left as it is rather than half covered.
    if (table.GetData()[kReservedAreaEntry * kPartitionEntryLength + kPartitionTypeOffset] != kReservedAreaType) {
        faults_->Add(kFaultDriveStamp);
        return;
    }
    // The table must be assigned before SendPhysDrvMBR, which takes the address alone. The boot
    // record follows, inside the partition the table describes.
    DrivePartitionTableAtom(bus_, target_, cache_) = table;
    cache_->SendPhysDrvMBR(bus_, target_);
    cache_->WritePhysDrvBR(bus_, target_, sectorsPerTrack_);
}
