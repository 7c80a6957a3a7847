/*
 * Models one array: its data drives, spares and logical drives, its sizes and its faults. A
 * constructor takes the context, registers a number, fills the containers and builds the summary
 * last, as the state that later changes are compared with. Sizes are computed on demand and kept
 * until a container is marked modified; the free blocks per drive are kept until
 * ResyncLogicalDrives resets them. After drives or logical drives are edited, ResyncLogicalDrives
 * has to run to bring flags, bitmaps and offsets back into line. The number source is global state
 * shared by the arrays.
 */
#include "model/node/arrays/QArray.h"

#include "atoms/ControllerReference.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/PhysicalDriveFields.h"
#include "commands/cache/QCache.h"
#include "model/devices/PathContext.h"
#include "model/devices/PortRanges.h"
#include "model/devices/Ports.h"
#include "model/keys/QNumberSource.h"
#include "model/node/arrays/QArraySummary.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/controller/ControllerServices.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/RaidLevel.h"
#include "values/DiskGeometry.h"
#include "values/STRUCT.h"

namespace {

// The current source when it is usable.
QArrayNumberSource* UsableSource() {
    // A null result means numbering is off: callers then neither take nor release a number.
    QArrayNumberSource* source = ActiveControllerState::ArraySource();
    return source != nullptr && source->IsValid() ? source : nullptr;
}

// The drive containers can have gaps, so loops visit each slot and skip those that return null,
// rather than counting up to GetCount().
constexpr uint16_t kSlots = kContainerCapacity<QPhysicalDrive>;

}  // namespace

ArrayContext::~ArrayContext() { array_ = nullptr; }
bool ArrayContext::HasArray() const { return array_ != nullptr; }
QArray* ArrayContext::GetArray() const { return array_; }
void ArrayContext::SetArray(QArray* array) { array_ = array; }
// A context without an array counts as valid; only an array that is present and invalid makes it
// fail.
bool ArrayContext::IsValid() const { return array_ == nullptr || array_->IsValid(); }
void ArrayContext::SendLevel(PathReceiver& receiver) const {
    if (array_ != nullptr) receiver.SetArray(array_->GetNumber());
}

bool ArrayHasMoreThanThreeDrives(const QDriveBitmap& drives) {
    return IsMoreThanThreeDrives(static_cast<int>(drives.Count()));
}

bool ArrayHasMoreThanThreeDrives(const QArray& array) { return IsMoreThanThreeDrives(array.GetDataDriveCount()); }

// Construction and lifetime.

QArray::QArray() : number_(kNoFreeNumber) {}

// Shared first stage of the public constructors; the unnamed int only tells the overloads apart.
// The RAID table is cloned so that the array owns its copy. The context is taken before the bitmap
// is made, because NewDriveBitmap finds the cache through it.
QArray::QArray(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable,
               bool largeVolumes, int)
    : controllerKey_(controllerKey), raidTable_(raidTable.Clone()), largeVolumes_(largeVolumes ? 1 : 0) {
    TakeContext(context);
    bitmap_ = NewDriveBitmap();
}

// A new, empty array. The summary is built after the number is registered, because it is made from
// the array as it stands at that point.
QArray::QArray(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable,
               bool largeVolumes)
    : QArray(context, controllerKey, raidTable, largeVolumes, 0) {
    RegisterNumber(true);
    summary_ = std::make_unique<QArraySummary>(*this);
}

QArray::QArray(const ContextCapsule& context, DKey controllerKey, const QDriveBitmap& dataDrives,
               const QContainer<QPhysicalDrive>& controllerDrives, const LogicalDrives& logicalDrives,
               const ControllerRaidTable& raidTable, bool largeVolumes)
    : QArray(context, controllerKey, raidTable, largeVolumes, 0) {
    // Starts as the configured map, which may include drives the controller does not have. A later
    // rebuild in RefreshDriveData sets bits only for the drives actually held.
    bitmap_ = dataDrives;
    RegisterNumber(true);
    if (controller_ != nullptr) {
        for (BusTargetRange it = dataDrives.Begin(), end = dataDrives.End(); it.HasMore(end); it.Next()) {
            const uint16_t index = DeviceIndex(static_cast<uint8_t>(it.GetBus()), static_cast<uint8_t>(it.GetTarget()));
            if (const QPhysicalDrive* held = controllerDrives.Get(index)) {
                // The array keeps its own copy and sets both role flags on it, whatever the
                // controller's drive carried, so a drive is never marked as member and spare at
                // once.
                QPhysicalDrive drive(*held);
                drive.SetArrayMember(true);
                drive.SetSpare(false);
                drives_.Add(drive);
            } else {
                faults_->Add(kFaultDriveMissing);
            }
        }
        // Spares are taken from the first logical drive that names any, and the loop then stops.
        // If drive 0 has none and drive 1 names (0, 3), the array gets (0, 3) and drive 2 is not
        // looked at.
        const LabelList<32>& labels = logicalDrives.GetLabels();
        for (uint16_t i = 0; i < labels.GetCount(); ++i) {
            const QLogicalDrive* drive = logicalDrives.Get(labels.GetLabel(i));
            if (drive == nullptr) continue;
            const QDriveBitmap spares = drive->GetSpareBitmap();
            if (spares.IsEmpty()) continue;
            for (BusTargetRange it = spares.Begin(), end = spares.End(); it.HasMore(end); it.Next()) {
                const uint16_t index =
                    DeviceIndex(static_cast<uint8_t>(it.GetBus()), static_cast<uint8_t>(it.GetTarget()));
                // The fault is prepared with the spare's key before the lookup because two cases
                // use it: a spare that is not there and one that has failed. A failed spare is
                // still added to the container.
                QError fault(kFaultSpareMissingOrFailed);
                fault.AddPhysicalDriveKey(index);
                if (const QPhysicalDrive* held = controllerDrives.Get(index)) {
                    QPhysicalDrive spare(*held);
                    spare.SetSpare(true);
                    spare.SetArrayMember(false);
                    drives_.AddSpare(spare);
                    if (spare.IsFailed()) faults_->Add(fault);
                } else {
                    faults_->Add(fault);
                }
            }
            break;
        }
    }
    CheckDrivePorts();
    logicalDrives_ = logicalDrives;
    // The logical drives were copied from outside and may carry another context. They get this
    // array's context before the summary is built from them.
    HandContextToMembers();
    summary_ = std::make_unique<QArraySummary>(*this);
}

// The copy keeps the number and registers a further use of it, so that each destructor's release
// has its own use. The context is taken in the body, not copied, because its array pointer must
// name the copy. The summary is copied rather than rebuilt, so the copy is still compared with the
// original starting state. The port aspect is not carried over.
QArray::QArray(const QArray& other)
    : QSignature(other),
      IArrayMap(other),
      ContextReceiver<QScsiController>(other),
      drives_(other.drives_),
      logicalDrives_(other.logicalDrives_),
      faultList_(*other.faults_),
      controller_(other.controller_),
      bitmap_(other.bitmap_),
      capacity_(other.capacity_),
      smallest_(other.smallest_),
      freePerDrive_(other.freePerDrive_),
      usedSize_(other.usedSize_),
      number_(other.number_),
      controllerKey_(other.controllerKey_),
      raidTable_(other.raidTable_ ? other.raidTable_->Clone() : nullptr),
      largeVolumes_(other.largeVolumes_) {
    RegisterNumber(false);
    if (other.context_) {
        TakeContext(*other.context_);
        HandContextToMembers();
    }
    if (other.summary_) summary_ = std::make_unique<QArraySummary>(*other.summary_);
}

// The port aspect was built from the context and the drives, so it goes first. The number is
// released under the key stored when it was registered, even if the source has changed owner
// since.
QArray::~QArray() {
    cachedAspect_.reset();
    context_.reset();
    if (QArrayNumberSource* source = UsableSource()) source->Release(static_cast<uint8_t>(number_), sourceKey_);
    controller_ = nullptr;
    raidTable_.reset();
    summary_.reset();
}

// Without a usable source the array keeps the number it has. Otherwise the owner is remembered for
// the release, and a number is drawn only for a new array; a copy registers the one it already
// holds. CanCreateArray is the test for a full source and belongs before construction.
void QArray::RegisterNumber(bool fromSource) {
    QArrayNumberSource* source = UsableSource();
    if (source == nullptr) return;
    sourceKey_ = source->GetOwner();
    if (fromSource) number_ = source->FirstFree();
    source->Use(static_cast<uint8_t>(number_), sourceKey_);
}

// The capsule is cloned because its array pointer is about to be set to this array, which must not
// alter the caller's capsule. Not every capsule has an array part, hence the cast. The controller
// is looked up again so that it matches the new context.
void QArray::TakeContext(const ContextCapsule& context) {
    context_ = context.Clone();
    if (auto* part = dynamic_cast<ArrayContext*>(context_.get())) part->SetArray(this);
    controller_ = ControllerServicesOf(*context_);
}

// Needs context_ to be set, and must follow TakeContext so that the members receive a context that
// already names this array.
void QArray::HandContextToMembers() {
    const LabelList<32>& labels = logicalDrives_.GetLabels();
    for (uint16_t i = 0; i < labels.GetCount(); ++i)
        if (QLogicalDrive* drive = logicalDrives_.Get(labels.GetLabel(i))) drive->ReceiveContext(*context_);
    for (uint16_t index = 0; index < kSlots; ++index) {
        if (QPhysicalDrive* drive = drives_.Get(index)) drive->ReceiveContext(*context_);
        if (QPhysicalDrive* spare = drives_.GetSpare(index)) spare->ReceiveContext(*context_);
    }
}

void QArray::ReceiveContext(const ContextCapsule& context) {
    TakeContext(context);
    HandContextToMembers();
}

std::unique_ptr<ContextCapsule> QArray::GetContext() const { return context_ ? context_->Clone() : nullptr; }

// The order matters: each pointer is tested for null before it is used.
bool QArray::IsValid() const {
    return QSignature::IsValid() && controllerKey_.GetValue() != DKey::kNone && controller_ != nullptr &&
           controller_->IsValid() && raidTable_ != nullptr && raidTable_->IsValid() && context_ != nullptr;
}

// The source is not owned here. The destructor of an array still calls it, so it must stay alive,
// or be cleared, until the arrays that use it are gone.
void QArray::SetNumberSource(QArrayNumberSource* source) { ActiveControllerState::SetArraySource(source); }
void QArray::ClearNumberSource() { ActiveControllerState::SetArraySource(nullptr); }

// Returns null when there is no context or when the context has no cache part, so callers must be
// ready for that.
QCache* QArray::GetCache() const {
    const auto* part = dynamic_cast<const CacheContext*>(context_.get());
    return part ? part->GetCache() : nullptr;
}

// Drive maps and counts.

QDriveBitmap QArray::GetDriveBitmap() const {
    RefreshDriveData();
    return bitmap_;
}

QDriveBitmap QArray::NewDriveBitmap() const { return ControllerReference(GetCache()).NewDriveBitmap(); }

const QArray& QArray::GetNumber(uint16_t& out) const {
    out = number_;
    return *this;
}

const QArray& QArray::GetDataDriveCount(uint16_t& out) const {
    out = drives_.GetCount();
    return *this;
}

const QArray& QArray::GetLogicalDriveCount(uint16_t& out) const {
    out = logicalDrives_.GetCount();
    return *this;
}

// Cached sizes.

void QArray::RefreshDriveData() const {
    if (!drives_.IsModified()) return;
    QDriveBitmap bitmap = NewDriveBitmap();
    for (uint16_t index = 0; index < kSlots; ++index)
        if (const QPhysicalDrive* drive = drives_.Get(index)) bitmap.Set(drive->GetBus(), drive->GetTarget());
    bitmap_ = bitmap;
    capacity_ = 0;
    if (drives_.GetCount() != 0) {
        uint32_t smallest = 0xFFFFFFFFu;
        for (uint16_t index = 0; index < kSlots; ++index) {
            const QPhysicalDrive* drive = drives_.Get(index);
            if (drive == nullptr) continue;
            // One unhealthy drive brings the smallest size, and with it the capacity of the whole
            // array, to 0.
            if (!drive->IsHealthy()) {
                smallest = 0;
                break;
            }
            QCache* cache = drive->GetCache();
            const auto total =
                static_cast<uint32_t>(DriveBlockCountAtom(drive->GetBus(), drive->GetTarget(), cache).Value());
            const auto reserved =
                static_cast<uint32_t>(DriveReservedBlocksAtom(drive->GetBus(), drive->GetTarget(), cache).Value());
            // More reserved than held leaves nothing usable.
            const uint32_t usable = reserved < total ? total - reserved : 0;
            if (usable < smallest) smallest = usable;
        }
        // Each drive counts only as much as the smallest: usable sizes of 100000, 100000 and 80000
        // give 3 * 80000 = 240000. The product is widened to 64 bits first, as it can exceed 32
        // bits.
        smallest_ = smallest;
        capacity_ = uint64_t{drives_.GetCount()} * smallest;
    }
    const_cast<QSparePhysicalDriveContainer&>(drives_).SetModified(false);
}

void QArray::RefreshLogicalDriveData() const {
    if (!logicalDrives_.IsModified()) return;
    uint64_t used = 0;
    AnyLogicalDrive(*this, [&used](const QLogicalDrive& drive) {
        uint64_t raw = 0;
        drive.GetRawSize(raw);
        used += raw;
        // Returning false keeps AnyLogicalDrive going, so the sum covers the logical drives to the
        // last one.
        return false;
    });
    usedSize_ = used;
    const_cast<LogicalDrives&>(logicalDrives_).SetModified(false);
}

uint64_t QArray::GetCapacity() const {
    RefreshDriveData();
    return capacity_;
}

uint64_t QArray::GetUsedSize() const {
    RefreshLogicalDriveData();
    return usedSize_;
}

uint32_t QArray::GetSmallestDriveSize() const {
    RefreshDriveData();
    return smallest_;
}

const QArray& QArray::GetCapacity(uint64_t& out) const {
    out = GetCapacity();
    return *this;
}

const QArray& QArray::GetUsedSize(uint64_t& out) const {
    out = GetUsedSize();
    return *this;
}

const QArray& QArray::GetFreeSize(uint64_t& out) const {
    const uint64_t capacity = GetCapacity();
    const uint64_t used = GetUsedSize();
    // Used space can exceed the capacity, for example when a failed drive has made the capacity 0.
    // The result is then 0 instead of wrapping around.
    out = used < capacity ? capacity - used : 0;
    return *this;
}

// 0xFFFFFFFF marks a value that has not been computed. Once computed it is kept until
// ResyncLogicalDrives resets it, whatever the modified flags say. With 100000 blocks on the
// smallest drive and two logical drives taking 32768 each, 34464 remain.
uint32_t QArray::GetFreeBlocksPerDrive() const {
    if (freePerDrive_ != 0xFFFFFFFFu) return freePerDrive_;
    uint64_t taken = 0;
    AnyLogicalDrive(*this, [&taken](const QLogicalDrive& drive) {
        taken += drive.GetSizePerDrive();
        return false;
    });
    const uint32_t smallest = GetSmallestDriveSize();
    freePerDrive_ = taken < smallest ? static_cast<uint32_t>(smallest - taken) : 0;
    return freePerDrive_;
}

// Whole stripes count once per data drive, and the remainder counts once in total. With 1000 free
// blocks, a stripe size of 128 and 3 data drives, the remainder is 104 and the result is 896 * 3 +
// 104 = 2792. An unknown RAID code has no level and gives 0.
uint64_t QArray::GetUnfittedFreeSizeFor(uint8_t raidCode, uint16_t stripeSize) const {
    const auto level = CreateRaidLevel(raidCode);
    const unsigned dataDrives = level ? level->GetDataDriveCount(drives_.GetCount()) : 0;
    // A stripe size of 0 leaves no room rather than dividing by it.
    if (dataDrives == 0 || stripeSize == 0) return 0;
    const uint32_t free = GetFreeBlocksPerDrive();
    const uint32_t rest = free % stripeSize;
    return uint64_t{free - rest} * dataDrives + rest;
}

uint64_t QArray::GetFreeSizeFor(uint8_t raidCode, uint16_t stripeSize, uint16_t geometryCode) const {
    const uint64_t raw = GetUnfittedFreeSizeFor(raidCode, stripeSize);
    const uint16_t code = NormalizeGeometryCode(geometryCode);
    const uint32_t top = GetMaximumGeometrySize(code);
    uint64_t result = top;
    // Above the geometry's maximum the result is that maximum. Below it the raw size is known to
    // fit in 32 bits, which makes the casts lossless.
    if (raw <= top) {
        DiskGeometry geometry;
        result = geometry.FitSize(static_cast<uint32_t>(raw), code);
        // In replica mode the larger of two sizes wins. FitSize has to come first, because the
        // second size takes its sectors from the same geometry object.
        if (QLogicalDrive::InReplicaMode())
            result = std::max<uint64_t>(
                result, QLogicalDrive::KeptMegabytesSize(static_cast<uint32_t>(raw), geometry.GetSectors()));
    }
    // This cap comes last, so it also holds for a size raised in replica mode.
    if (!largeVolumes_ && result > kLargeVolumeThreshold) result = kLargeVolumeThreshold;
    return result;
}

uint64_t QArray::GetMaximumLogicalDriveSize(uint8_t raidCode, uint16_t stripeSize, uint16_t geometryCode) const {
    const uint64_t size = GetFreeSizeFor(raidCode, stripeSize, geometryCode);
    // A size has to pass both limits: 32639 blocks still gives 0, while 32640 is accepted if the
    // geometry's own minimum allows it. A result of 0 means that no logical drive fits.
    if (size < GetMinimumGeometrySize(NormalizeGeometryCode(geometryCode)) || size <= 32639) return 0;
    return size;
}

uint64_t QArray::GetMaximumLogicalDriveRawSize(uint8_t raidCode, uint16_t stripeSize, uint16_t geometryCode) const {
    const uint64_t size = GetMaximumLogicalDriveSize(raidCode, stripeSize, geometryCode);
    if (size == 0) return 0;
    return QLogicalDrive::ComputeRawSize(raidCode, stripeSize, static_cast<uint32_t>(size), GetDriveBitmap(),
                                         geometryCode);
}

// Asks with RAID 0, which gives up no drive to redundancy, and its default stripe size. The RAID
// table is used unchecked, so this needs an array that has one. HasFreeSpace rests on this figure.
const QArray& QArray::GetDefaultMaximumSize(uint64_t& out) const {
    out = GetMaximumLogicalDriveSize(kRaid0Code, raidTable_->GetDefaultStripeSize(kRaid0Code), 0xFD00);
    return *this;
}

bool QArray::HasFreeSpace() const {
    uint64_t size = 0;
    GetDefaultMaximumSize(size);
    return size != 0;
}

void QArray::GetMinimumLogicalDriveSize(uint64_t& out) { out = GetMinimumGeometrySize(0xFD00); }

// Logical drives.

QLogicalDrive QArray::NewLogicalDrive() const {
    return QLogicalDrive(*context_, controllerKey_, *raidTable_, largeVolumes_ != 0);
}

bool QArray::CheckLogicalDriveLimit(QError& error) const {
    // The array and controller keys are added only on refusal; on success the error is left as the
    // check returned it.
    if (QLogicalDrive::CanCreateLogicalDrive(error)) return true;
    error.AddArrayKey(number_);
    error.AddControllerKey(controllerKey_.GetValue());
    return false;
}

bool QArray::CanCreateArray(QError& error) {
    error = QError();
    const QArrayNumberSource* source = UsableSource();
    // With 31 numbers in use one more array is allowed; with 32 it is refused. Without a usable
    // source there is no limit to check.
    if (source != nullptr && source->CountUsed() > 31) {
        error = QError(kFaultNoArrayNumber);
        return false;
    }
    return true;
}

const QArray& QArray::HasPartitions(uint16_t& out) const {
    out = AnyLogicalDrive(*this,
                          [](const QLogicalDrive& drive) {
                              uint16_t has = 0;
                              drive.HasPartitions(has);
                              return has != 0;
                          })
              ? 1
              : 0;
    return *this;
}

const QArray& QArray::HasSwvrSectors(uint8_t& out) const {
    out = AnyLogicalDrive(*this,
                          [](const QLogicalDrive& drive) {
                              uint8_t has = 0;
                              drive.HasSwvrSectors(has);
                              return has != 0;
                          })
              ? 1
              : 0;
    return *this;
}

// Each call builds a new aspect over the present drives and replaces the cached one, starting with
// the range of supported ports. A range set through an earlier handle is therefore not inherited.
AspectHandle<PortAspect> QArray::GetPortAspect() {
    auto count = std::make_shared<ReferenceCount<PortAspect>>(
        new PortAspect(*context_, drives_, std::make_unique<SupportedPortsRange>()), 0);
    cachedAspect_ = count;
    return AspectHandle<PortAspect>(count);
}

void QArray::CheckDrivePorts() {
    const AspectHandle<PortAspect> ports = GetPortAspect();
    // With the range switched to unsupported ports, the first port found with drives is already
    // the fault. That case returns at once, so spares are examined only when the data drives are
    // in order, and each offending spare adds its own fault.
    ports->SetRange(std::make_unique<UnsupportedPortsRange>());
    if (ports->FirstPortWithDrives() != ports->End()) {
        faults_->Add(kFaultDriveOnUnsupportedPort);
        return;
    }
    for (uint16_t index = 0; index < kSlots; ++index)
        if (const QPhysicalDrive* spare = drives_.GetSpare(index); spare && ports->IsOnPortOfRange(*spare))
            faults_->Add(kFaultSpareOnUnsupportedPort);
}

// Checks.

bool QArray::HasDriveFault() const {
    for (uint16_t index = 0; index < kSlots; ++index)
        if (const QPhysicalDrive* drive = drives_.Get(index); drive && drive->IsFailed()) return true;
    for (uint16_t index = 0; index < kSlots; ++index)
        if (const QPhysicalDrive* spare = drives_.GetSpare(index); spare && spare->IsFailed()) return true;
    return faults_->Contains(kFaultDriveOnUnsupportedPort);
}

bool QArray::HasLogicalDriveFaultA() const {
    return AnyLogicalDrive(*this, [](const QLogicalDrive& drive) { return drive.HasFault775Or777(); });
}

bool QArray::HasLogicalDriveFaultB() const {
    return AnyLogicalDrive(*this, [](const QLogicalDrive& drive) { return drive.HasFault776Or778(); });
}

bool QArray::CanReleaseSpares() const {
    if (!HasSpares()) return false;
    // A failed data drive does not stop the spares from being released, but a failed spare does.
    // The slots are searched only when there is a drive fault to explain.
    if (HasDriveFault())
        for (uint16_t index = 0; index < kSlots; ++index)
            if (const QPhysicalDrive* spare = drives_.GetSpare(index); spare && spare->IsFailed()) return false;
    return !HasLogicalDriveFaultA() && !HasLogicalDriveFaultB();
}

// Drive set and logical drives.

int QArray::CompareDriveSet(QDriveBitmap drives) const {
    const LabelList<32>& labels = logicalDrives_.GetLabels();
    const QLogicalDrive* first = labels.GetCount() ? logicalDrives_.Get(labels.GetLabel(0)) : nullptr;
    if (first == nullptr || !first->IsConfigured()) return 0;
    if (drives.IsEmpty()) drives = GetDriveBitmap();
    const QDriveBitmap old = first->GetSavedBitmap();
    if (!old.Minus(drives).IsEmpty()) return 2;
    if (!drives.Minus(old).IsEmpty()) return 1;
    return 0;
}

void QArray::ResyncLogicalDrives() {
    freePerDrive_ = 0xFFFFFFFFu;
    QDriveBitmap spares = NewDriveBitmap();
    QDriveBitmap data = NewDriveBitmap();
    for (uint16_t index = 0; index < kSlots; ++index) {
        if (QPhysicalDrive* spare = drives_.GetSpare(index)) {
            spares.Set(spare->GetBus(), spare->GetTarget());
            spare->SetSpare(true);
            spare->SetArrayMember(false);
        }
        if (QPhysicalDrive* drive = drives_.Get(index)) {
            data.Set(drive->GetBus(), drive->GetTarget());
            drive->SetArrayMember(true);
            drive->SetSpare(false);
        }
    }
    // Copied, not referenced, because the loop below removes logical drives while it walks the
    // labels.
    const LabelList<32> labels = logicalDrives_.GetLabels();
    // Losing a drive of the saved set invalidates the logical drives laid out across it, so they
    // are all removed and no layout is left to compute.
    if (CompareDriveSet(data) == 2) {
        for (uint16_t i = 0; i < labels.GetCount(); ++i) logicalDrives_.RemoveAt(labels.GetLabel(i));
        return;
    }
    // A single difference in drives, spares or configuration makes the second loop rewrite each
    // logical drive, since a change in one can move the offsets of those after it.
    bool rewrite = false;
    for (uint16_t i = 0; i < labels.GetCount() && !rewrite; ++i) {
        QLogicalDrive* drive = logicalDrives_.Get(labels.GetLabel(i));
        if (drive == nullptr) continue;
        if (drive->GetDriveBitmap() != data || drive->GetSpareBitmap() != spares) {
            rewrite = true;
        } else if (drive->IsConfigured()) {
            uint8_t changed = 0;
            drive->IsChanged(changed);
            rewrite = changed != 0;
        }
    }
    const unsigned count = data.Count();
    // Logical drives lie one after another on each data drive. With sizes per drive of 32768 and
    // 16384, the offsets are 0 and 32768, and a third would start at 49152.
    uint32_t offset = 0;
    for (uint16_t i = 0; i < labels.GetCount(); ++i) {
        QLogicalDrive* drive = logicalDrives_.Get(labels.GetLabel(i));
        if (drive == nullptr) continue;
        if (!drive->IsConfigured() || rewrite) {
            drive->SetDriveBitmap(data);
            const uint8_t number = drive->GetNumber();
            const uint8_t code = NormalizeRaidCode(drive->GetRaidCode());
            const auto level = CreateRaidLevel(code);
            QCache* cache = drive->GetCache();
            LogicalDriveDriveCountAtom(number, cache) = static_cast<unsigned short>(count);
            DataOffsetAtom(number, cache) = static_cast<unsigned long>(offset);
            // Redundancy is whatever the level does not use for data: RAID 5 on 4 drives has 3
            // data drives, which leaves 1. For an unknown level the field is left alone.
            if (level)
                RedundantDrivesAtom(number, cache) =
                    static_cast<unsigned short>(count - level->GetDataDriveCount(count));
            // Without spares the bitmap is cleared for any level. With spares it is set only for a
            // known level other than RAID 0, which has no redundancy for a spare to rebuild from.
            if (!HasSpares())
                drive->SetSpareBitmap(NewDriveBitmap());
            else if (code != kRaid0Code && code != kUnknownRaidCode)
                drive->SetSpareBitmap(spares);
        }
        // Added for untouched drives as well, so that a new logical drive behind them starts past
        // their space.
        offset += drive->GetSizePerDrive();
    }
    // Makes the next RefreshLogicalDriveData recompute the used size.
    logicalDrives_.SetModified(true);
}

void QArray::BlinkDrives(int seconds) const {
    QCache* cache = GetCache();
    if (cache == nullptr) return;
    // One byte per drive index, set to 1 for the drives to blink, so an index has to be below 256.
    // Data drives and spares are both included, but only while healthy.
    STRUCT map(256);
    for (uint16_t index = 0; index < kSlots; ++index) {
        for (const QPhysicalDrive* drive : {drives_.Get(index), drives_.GetSpare(index)})
            if (drive != nullptr && drive->IsHealthy())
                *map[MakeDriveIndex(drive->GetBus(), drive->GetTarget(), *cache)] = 1;
    }
    QCurrentCache::Set(cache);
    // The atom takes ten units per second: 5 seconds are written as 50.
    BlinkDurationAtom{cache} = static_cast<unsigned long>(seconds) * 10;
    BlinkMapAtom{cache} = map;
}

// The keys are taken by value because the array's number is added before they are passed on.
// Drives and spares thus receive the array key along with the caller's keys; logical drives are
// not touched.
void QArray::AddFaultKeys(QError keys) {
    keys.AddArrayKey(number_);
    faults_->AddKeysToAll(keys);
    for (uint16_t index = 0; index < kSlots; ++index) {
        if (QPhysicalDrive* drive = drives_.Get(index)) drive->AddFaultKeys(keys);
        if (QPhysicalDrive* spare = drives_.GetSpare(index)) spare->AddFaultKeys(keys);
    }
}

// Gathers in the other direction: keys of the array, its data drives and its logical drives, with
// those of their recorded faults, go into one error. Spares are not included.
void QArray::AddKeysToError(QError& error) const {
    error.AddArrayKey(number_);
    error.AddKeys(faults_->CollectKeys());
    for (uint16_t index = 0; index < kSlots; ++index) {
        if (const QPhysicalDrive* drive = drives_.Get(index)) {
            error.AddPhysicalDriveKey(drive->GetDeviceIndex());
            error.AddKeys(drive->GetFaultList().CollectKeys());
        }
    }
    AnyLogicalDrive(*this, [&error](const QLogicalDrive& drive) {
        error.AddLogicalDriveKey(drive.GetNumber());
        error.AddKeys(drive.GetFaultList().CollectKeys());
        return false;
    });
}

void QArray::GetChangeKinds(std::list<int>& out) {
    if (!summary_) return;
    // Compare has to run before the queries below, which report on its result; if it could not
    // compare, nothing is added. Several kinds can apply at once, and they are appended to
    // whatever the list already holds.
    summary_->Compare(*this);
    if (!summary_->IsCompared()) return;
    if (summary_->HasNoDrives()) out.push_back(1);
    if (summary_->DrivesAdded() || summary_->DrivesRemoved() || summary_->SparesChanged()) out.push_back(2);
    if (summary_->LogicalDriveDeleted()) out.push_back(3);
    if (summary_->LogicalDriveModified()) out.push_back(4);
}
