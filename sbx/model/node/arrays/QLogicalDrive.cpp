/*
 * Models one logical drive of a RAID controller as an object over the controller's cache. Many
 * configuration fields are read and written in place through atoms addressed by the drive number,
 * while the object itself holds derived sizes, geometry, faults and flags for what is out of date.
 * Setters mark sizes or geometry stale, getters recompute them on demand, and RefreshAfterChange
 * writes the fitted result back. A summary made at construction is what the change queries compare
 * against. Drive numbers come from a shared source, claimed in the constructors and given back in
 * the destructor.
 */
#include "model/node/arrays/QLogicalDrive.h"

#include <cstring>

#include "atoms/ControllerReference.h"
#include "atoms/PhysicalDriveFields.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/arrays/ControllerValue.h"
#include "model/node/planning/LogicalDriveExtensionAspect.h"
#include "model/node/planning/LogicalDriveMigrationAspect.h"
#include "model/parts/LogicalDriveSignature.h"
#include "model/node/planning/ModifyLogicalDriveAspect.h"
#include "model/devices/PathContext.h"
#include "model/node/controller/ActiveController.h"
#include "model/keys/QNumberSource.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "model/keys/ReferenceCount.h"
#include "model/parts/UniqueVolumeId.h"

namespace {

// The current source when it is usable.
QLogicalDriveNumberSource* UsableSource() {
    QLogicalDriveNumberSource* source = ActiveControllerState::LogicalDriveSource();
    return source != nullptr && source->IsValid() ? source : nullptr;
}

uint32_t Low32(uint64_t value) { return static_cast<uint32_t>(value); }

// The numbers that a new order waiting in the cache gives to other drives
// (bit n: number n is to carry the drive now numbered otherwise). A new
// drive under one of them would change its number at the save.
uint32_t NumbersTakenByPendingOrder(QCache* cache) {
    if (cache == nullptr) return 0;
    const STRUCT order = DriveOrderAtom(cache).Value();
    if (order.GetLength() < 32) return 0;
    // Guards against a list that is no permutation: a value of 32 or more, or one that occurs
    // twice, discards the whole order and reserves nothing. For an order that only swaps 2 and 3,
    // positions 2 and 3 differ from their values and the result is 0x0C; an unchanged order gives
    // 0.
    bool seen[32] = {};
    uint32_t taken = 0;
    for (unsigned position = 0; position < 32; ++position) {
        const unsigned number = order.GetData()[position];
        if (number >= 32 || seen[number]) return 0;  // no map of ours
        seen[number] = true;
        if (number != position) taken |= 1u << position;
    }
    return taken;
}

constexpr uint32_t kBlocksPerMegabyte = 2048;

// The process-wide ReplicaMode and NumberRequest.
bool processReplicaMode = false;
// Holds kNoFreeNumber unless a NumberRequest is alive, so that by default a new drive takes the
// first free number.
uint8_t processRequestedNumber = kNoFreeNumber;

// The code is normalised before the lookup, and a code for which no level can be created counts as
// having no parity.
bool HasParity(uint8_t raidCode) {
    const auto level = CreateRaidLevel(NormalizeRaidCode(raidCode));
    return level != nullptr && level->HasParity();
}

}  // namespace

LogicalDriveContext::~LogicalDriveContext() { logicalDrive_ = nullptr; }
bool LogicalDriveContext::HasLogicalDrive() const { return logicalDrive_ != nullptr; }
QLogicalDrive* LogicalDriveContext::GetLogicalDrive() const { return logicalDrive_; }
void LogicalDriveContext::SetLogicalDrive(QLogicalDrive* drive) { logicalDrive_ = drive; }
// A context that names no drive is still valid; only a drive that is named has to be valid itself.
bool LogicalDriveContext::IsValid() const { return logicalDrive_ == nullptr || logicalDrive_->IsValid(); }
void LogicalDriveContext::SendLevel(PathReceiver& receiver) const {
    if (logicalDrive_ != nullptr) receiver.SetLogicalDrive(logicalDrive_->GetNumber());
}

// Construction.

QLogicalDrive::QLogicalDrive(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable,
                             uint8_t number, bool largeVolumes, bool inPlaceExtension, int)
    : progressReader_(number, nullptr),
      bootSignatureReader_(number, nullptr),
      number_(number),
      controllerKey_(controllerKey),
      raidTable_(raidTable.Clone()),
      largeVolumes_(largeVolumes ? 1 : 0),
      inPlaceExtension_(inPlaceExtension ? 1 : 0) {
    // The readers were initialised without a cache. This call finds the cache in the context and
    // rebuilds them, so it has to come before the delegating constructors touch a field.
    TakeContext(context);
}

// Works as a scope: the old value is kept and put back by the destructor, so nested scopes end
// correctly as long as they are destroyed in reverse order. The mode is read once, when a new
// drive is constructed.
QLogicalDrive::ReplicaMode::ReplicaMode() : previous_(processReplicaMode) { processReplicaMode = true; }

QLogicalDrive::ReplicaMode::~ReplicaMode() { processReplicaMode = previous_; }

bool QLogicalDrive::InReplicaMode() { return processReplicaMode; }

// Saves the outer request in the same way, so an inner request hides it for its own lifetime. It
// is a wish only: the constructor of a new drive falls back to another number when this one is not
// available.
QLogicalDrive::NumberRequest::NumberRequest(uint8_t number) : previous_(processRequestedNumber) {
    processRequestedNumber = number;
}

QLogicalDrive::NumberRequest::~NumberRequest() { processRequestedNumber = previous_; }

QLogicalDrive::QLogicalDrive()
    : progressReader_(kNoFreeNumber, nullptr),
      bootSignatureReader_(kNoFreeNumber, nullptr),
      number_(kNoFreeNumber),
      largeVolumes_(0),
      inPlaceExtension_(0) {
    // Other methods, the copy constructor among them, dereference the summary without a check, so
    // even a drive without a context gets one.
    summary_ = std::make_unique<QLogicalDriveSummary>();
}

// Builds a drive that is not on the controller yet. It starts under kNoFreeNumber, since the
// number can be chosen only once the delegated constructor has found the cache that holds a
// pending order. Without a usable number source it keeps that placeholder number.
QLogicalDrive::QLogicalDrive(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable,
                             bool largeVolumes)
    : QLogicalDrive(context, controllerKey, raidTable, kNoFreeNumber, largeVolumes, false, 0) {
    // The mode is captured here for the life of the drive and is passed on to copies, so leaving
    // the replica scope later does not change how the size is fitted.
    exactSize_ = processReplicaMode ? 1 : 0;
    if (QLogicalDriveNumberSource* source = UsableSource()) {
        // The owner is kept because the destructor must release the number under the same stamp it
        // was claimed with.
        stamp_ = source->GetOwner();
        const uint32_t taken = NumbersTakenByPendingOrder(cache_);
        // A requested number must be free at the source and also not reserved by the pending
        // order. With taken at 0x0C, a request for 3 finds its bit set and FirstFree chooses
        // instead. The shift is evaluated only after IsFree has accepted the number.
        const bool requested = source->IsFree(processRequestedNumber) && (taken >> processRequestedNumber & 1u) == 0;
        number_ = requested ? processRequestedNumber : source->FirstFree(taken);
        source->Use(number_, stamp_);
        // The readers carry their own copy of the number, so they are rebuilt now that the real
        // one is known.
        progressReader_ = {number_, cache_};
        bootSignatureReader_ = {number_, cache_};
    }
    Current();
    // The fields are written under the number chosen above, starting from the default stripe size
    // for RAID 0. The accelerator comes afterwards because its mask bit is also selected by that
    // number.
    WriteNewDriveFields(number_, raidTable_->GetDefaultStripeSize(kRaid0Code), cache_);
    if (CachePresenceAtom(cache_).Value() != 0) SetArrayAcceleratorEnabled(1);
    summary_ = std::make_unique<QLogicalDriveSummary>();
    // A new drive starts with no host allowed and access control off.
    if (IsSspSupported()) {
        const CountedHandle<AccessControlList> list = GetAccessControlList();
        if (list.Get() != nullptr) list.Get()->Reset();
    }
}

// Wraps a drive that the controller already reports: the number is given by the caller and is
// claimed without asking whether it is free.
QLogicalDrive::QLogicalDrive(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable,
                             uint8_t number, bool largeVolumes, bool inPlaceExtension)
    : QLogicalDrive(context, controllerKey, raidTable, number, largeVolumes, inPlaceExtension, 0) {
    if (QLogicalDriveNumberSource* source = UsableSource()) {
        stamp_ = source->GetOwner();
        source->Use(number_, stamp_);
    }
    // The summary is built from this object, so the fields must be read first. Until then summary_
    // is null, and nothing that ReadExisting calls may use it.
    ReadExisting();
    summary_ = std::make_unique<QLogicalDriveSummary>(*this);
}

// Loads sizes, geometry and faults from the cache. A size per drive of zero marks a drive that is
// not configured: its size becomes a request and is fitted again. Otherwise the recorded values
// are taken over as they are.
void QLogicalDrive::ReadExisting() {
    Current();
    sizePerDrive_ = BlocksPerDriveAtom(number_, nullptr).Value();
    const DiskGeometry recorded = QLogicalDriveGeometryAtom(number_, nullptr).Value();
    const uint64_t bigSize = BigBlocksOnVolumeAtom(number_, nullptr).Value();
    if (sizePerDrive_ == 0) {
        geometry_ = recorded;
        // The large block count wins when it is set; otherwise the size is the product of the
        // recorded geometry. For example, 100 cylinders, 255 heads and 63 sectors give 1606500
        // blocks.
        requestedSize_ =
            bigSize != 0 ? bigSize : uint64_t{recorded.GetCylinders()} * recorded.GetHeads() * recorded.GetSectors();
        // The drive is not configured at this point, so FitGeometry takes its path without the
        // summary and may replace the recorded geometry.
        RecomputeSizes(Low32(requestedSize_));
    } else {
        configured_ = 1;
        // The sizes come from the controller, so they count as valid and no getter recomputes them
        // until a setter clears this flag.
        sizeCacheValid_ = 1;
        rawSize_ = sizePerDrive_ * LogicalDriveDriveCountAtom(number_, nullptr).Value();
        const ConfiguredSize size =
            ConfiguredSizeOf(BigBlocksValidAtom(number_, nullptr).Value() != 0, bigSize,
                             static_cast<uint32_t>(BlocksOnVolumeAtom(number_, nullptr).Value()));
        fittedSize_ = size.size;
        // A large-size flag with no size behind it is kept as a fault on the drive; construction
        // goes on with the size that was chosen.
        if (size.flaggedWithoutSize) AddFault(kFaultLargeSizeWithoutValue);
        requestedSize_ = fittedSize_;
        geometry_ = recorded;
    }
    const unsigned char status = LogicalDriveStatusAtom(number_, nullptr).Value();
    const unsigned char volumeType = SnapshotVolumeTypeAtom(number_, nullptr).Value();
    // The replica state is passed as a function, so it is read only if the fault rules ask for it.
    // It makes the cache current again because it runs inside another call.
    for (const int fault : LogicalDriveStatusFaults(status, IsParityInitialised(), volumeType, [this] {
             Current();
             return ReplicaStateAtom(number_, nullptr).Value();
         }))
        AddFault(fault);
}

// Makes an independent object for the same drive number and cache: the RAID table, context, fault
// list and summary are duplicated, and the cache pointer is shared. The cached aspect is not
// carried over, so the copy starts without one.
QLogicalDrive::QLogicalDrive(const QLogicalDrive& other)
    : QSignature(other),
      ILogicalDriveMap(other),
      ContextReceiver<QArray>(other),
      cache_(other.cache_),
      progressReader_(other.progressReader_),
      bootSignatureReader_(other.bootSignatureReader_),
      number_(other.number_),
      configured_(other.configured_),
      geometryStale_(other.geometryStale_),
      requestedSize_(other.requestedSize_),
      fittedSize_(other.fittedSize_),
      rawSize_(other.rawSize_),
      sizePerDrive_(other.sizePerDrive_),
      sizeCacheValid_(other.sizeCacheValid_),
      geometry_(other.geometry_),
      controllerKey_(other.controllerKey_),
      faultList_(*other.faults_),
      raidTable_(other.raidTable_ ? other.raidTable_->Clone() : nullptr),
      largeVolumes_(other.largeVolumes_),
      inPlaceExtension_(other.inPlaceExtension_),
      exactSize_(other.exactSize_) {
    if (QLogicalDriveNumberSource* source = UsableSource()) {
        // The copy claims the number once more under the original's stamp, which pairs with the
        // release in its own destructor.
        stamp_ = other.stamp_;
        source->Use(number_, stamp_);
    }
    summary_ = std::make_unique<QLogicalDriveSummary>(*other.summary_);
    if (other.context_) {
        context_ = other.context_->Clone();
        // The back pointer in the new context must name this object; otherwise it could outlive
        // the drive it was copied from.
        if (auto* part = dynamic_cast<LogicalDriveContext*>(context_.get())) part->SetLogicalDrive(this);
    }
}

QLogicalDrive::~QLogicalDrive() {
    context_.reset();
    raidTable_.reset();
    cachedAspect_.reset();
    // If the source has been cleared or is no longer valid, there is nothing to give the number
    // back to and the step is skipped.
    if (QLogicalDriveNumberSource* source = UsableSource()) source->Release(number_, stamp_);
    summary_.reset();
    cache_ = nullptr;
}

// Stores a private clone of the context, points it back at this drive and takes the cache from it.
// The cache becomes null when the context carries none. The readers hold both number and cache, so
// they must be rebuilt whenever either one changes.
void QLogicalDrive::TakeContext(const ContextCapsule& context) {
    context_ = context.Clone();
    if (auto* part = dynamic_cast<LogicalDriveContext*>(context_.get())) part->SetLogicalDrive(this);
    cache_ = GetCache(*context_);
    progressReader_ = {number_, cache_};
    bootSignatureReader_ = {number_, cache_};
}

void QLogicalDrive::ReceiveContext(const ContextCapsule& context) { TakeContext(context); }

// Returns a new clone that the caller owns, or null for a drive that was built without a context.
std::unique_ptr<ContextCapsule> QLogicalDrive::GetContext() const { return context_ ? context_->Clone() : nullptr; }

QCache* QLogicalDrive::GetCache(const ContextCapsule& context) {
    const auto* part = dynamic_cast<const CacheContext*>(&context);
    return part ? part->GetCache() : nullptr;
}

// A default-constructed drive fails here, because it has neither cache, RAID table nor context.
bool QLogicalDrive::IsValid() const {
    return QSignature::IsValid() && cache_ != nullptr && cache_->IsValid() && raidTable_ != nullptr &&
           raidTable_->IsValid() && context_ != nullptr;
}

// Makes this drive's cache the current one, which atoms built with a null cache rely on. It
// therefore has to run before such an atom is used, and again after work that may have selected
// the cache of another drive.
QCache* QLogicalDrive::Current() const {
    QCurrentCache::Set(cache_);
    return cache_;
}

void QLogicalDrive::AddFault(int code) { faults_->Add(code); }

// Identity and numbers.

const QLogicalDrive& QLogicalDrive::GetNumber(uint8_t& out) const {
    out = number_;
    return *this;
}

const QLogicalDrive& QLogicalDrive::IsConfigured(uint8_t& out) const {
    out = configured_;
    return *this;
}

// Compares identity, not configuration: two objects with different RAID levels or sizes are the
// same drive if number, controller key and large-volume support agree.
bool QLogicalDrive::IsSameDrive(const QLogicalDrive& other) const {
    return number_ == other.number_ && controllerKey_ == other.controllerKey_ && largeVolumes_ == other.largeVolumes_;
}

void QLogicalDrive::SetNumberSource(QLogicalDriveNumberSource* source) {
    ActiveControllerState::SetLogicalDriveSource(source);
}
void QLogicalDrive::ClearNumberSource() { ActiveControllerState::SetLogicalDriveSource(nullptr); }

bool QLogicalDrive::CanModify(QError& error) const {
    // Without a context the question is put with an empty one, so the aspect still decides the
    // answer and fills in the error.
    if (!context_) return ModifyLogicalDriveAspect::CanModify(OnePathContext(), error);
    return ModifyLogicalDriveAspect::CanModify(*context_, error);
}

namespace {

// A new aspect of this type over the drive's context, shared with the drive.
template <class Aspect>
AspectHandle<Aspect> NewAspect(const ContextCapsule* context, std::shared_ptr<IReferenceCount>& cached) {
    const OnePathContext none;
    // A cached aspect is not reused: each call builds a new one and puts it into the drive's
    // single slot. Asking for a migration aspect thus replaces an extension aspect held there.
    auto count = std::make_shared<ReferenceCount<Aspect>>(
        new Aspect(context != nullptr ? *context : static_cast<const ContextCapsule&>(none)), 0);
    cached = count;
    return AspectHandle<Aspect>(count);
}

}  // namespace

AspectHandle<ModifyLogicalDriveAspect> QLogicalDrive::GetModifyLogicalDriveAspect() {
    return NewAspect<ModifyLogicalDriveAspect>(context_.get(), cachedAspect_);
}

bool QLogicalDrive::CanExtend(QError& error) const {
    if (!context_) return LogicalDriveExtensionAspect::CanExtendLogicalDrive(OnePathContext(), error);
    return LogicalDriveExtensionAspect::CanExtendLogicalDrive(*context_, error);
}

bool QLogicalDrive::CanMigrate(QError& error) const {
    if (!context_) return LogicalDriveRaidAndStripeSizeMigrationAspect::CanMigrate(OnePathContext(), error);
    return LogicalDriveRaidAndStripeSizeMigrationAspect::CanMigrate(*context_, error);
}

AspectHandle<LogicalDriveExtensionAspect> QLogicalDrive::GetExtensionAspect() {
    return NewAspect<LogicalDriveExtensionAspect>(context_.get(), cachedAspect_);
}

AspectHandle<LogicalDriveRaidAndStripeSizeMigrationAspect> QLogicalDrive::GetMigrationAspect() {
    return NewAspect<LogicalDriveRaidAndStripeSizeMigrationAspect>(context_.get(), cachedAspect_);
}

// Applies the same search that the constructor of a new drive uses, so numbers reserved by a
// pending order count as unavailable. With one number left and that number reserved, the answer is
// no even though the source is not full. It looks at the current cache, and without a usable
// source it does not object.
bool QLogicalDrive::CanCreateLogicalDrive(QError& out) {
    const QLogicalDriveNumberSource* source = UsableSource();
    if (source != nullptr && (source->CountUsed() >= source->Capacity() ||
                              source->FirstFree(NumbersTakenByPendingOrder(QCurrentCache::Get())) == kNoFreeNumber)) {
        out = QError(kFaultNoLogicalDriveNumber);
        return false;
    }
    out = QError();
    return true;
}

// Faults.

void QLogicalDrive::AddFaultKeys(QError& error) const {
    // The drive's own key goes in first, followed by the keys of every fault recorded on it.
    error.AddLogicalDriveKey(number_);
    for (QErrorListIterator it = faults_->GetIterator(); it.HasCurrent(); ++it) error.AddKeys(*it.Current());
}

bool QLogicalDrive::HasFault775Or777() const { return faults_->Contains(775) || faults_->Contains(777); }
bool QLogicalDrive::HasFault776Or778() const { return faults_->Contains(776) || faults_->Contains(778); }
bool QLogicalDrive::HasMigrationBlockingFault() const {
    return faults_->Contains(kFaultLogicalDriveFailed) || faults_->Contains(273) || faults_->Contains(300);
}

// Drive maps.

QDriveBitmap QLogicalDrive::GetDriveBitmap() const {
    Current();
    return DataDrivesBitmap(number_, cache_);
}

void QLogicalDrive::SetDriveBitmap(const QDriveBitmap& bitmap) {
    Current();
    DataDrivesBitmap drives(number_, cache_);
    // Assigns only the bitmap part, so the object keeps the number and cache that Store needs to
    // write to the right place.
    static_cast<QDriveBitmap&>(drives) = bitmap;
    drives.Store();
    // The size per drive and the raw size depend on how many drives there are, so they must be
    // computed again.
    sizeCacheValid_ = 0;
}

// Returns the bitmap held by the summary, which can differ from GetDriveBitmap after the drives
// have been changed.
QDriveBitmap QLogicalDrive::GetSavedBitmap() const { return summary_->GetDriveBitmap(); }

QDriveBitmap QLogicalDrive::GetFailedBitmap() const {
    Current();
    return FailedDrivesBitmap(number_, cache_);
}

QDriveBitmap QLogicalDrive::GetSpareBitmap() const {
    Current();
    return SpareDrivesBitmap(number_, cache_);
}

void QLogicalDrive::SetSpareBitmap(const QDriveBitmap& bitmap) {
    Current();
    SpareDrivesBitmap spares(number_, cache_);
    // As with the data drives, only the bitmap part is replaced. The size cache stays valid
    // because spares take no part in the size calculation.
    static_cast<QDriveBitmap&>(spares) = bitmap;
    spares.Store();
}

QDriveBitmap QLogicalDrive::NewControllerBitmap() const { return ControllerReference(Current()).NewDriveBitmap(); }

// Binding.

template <class Atom>
void QLogicalDrive::Bind(Atom& atom) const {
    // An atom built without arguments knows neither cache nor drive; making the cache current and
    // setting the number supplies both before its value is read.
    Current();
    atom.SetLogicalDrive(number_);
}

// Generates one overload for each atom type that belongs to a single drive. Each returns the
// drive, so several bindings can be chained.
#define VLM_BIND_DRIVE_ATOM(Type)                                        \
    const QLogicalDrive& QLogicalDrive::BindDataAtom(Type& atom) const { \
        Bind(atom);                                                      \
        return *this;                                                    \
    }
VLM_BIND_DRIVE_ATOM(SnapshotSourceVolumeAtom)
VLM_BIND_DRIVE_ATOM(SnapshotVolumeTypeAtom)
VLM_BIND_DRIVE_ATOM(VersionMajorAtom)
VLM_BIND_DRIVE_ATOM(VersionMinorAtom)
VLM_BIND_DRIVE_ATOM(LogicalDriveDriveCountAtom)
VLM_BIND_DRIVE_ATOM(DataOffsetAtom)
VLM_BIND_DRIVE_ATOM(BigBlocksValidAtom)
VLM_BIND_DRIVE_ATOM(ReplicaStateAtom)
VLM_BIND_DRIVE_ATOM(OsDriveStatusAtom)
VLM_BIND_DRIVE_ATOM(AccessNameAtom)
VLM_BIND_DRIVE_ATOM(AccessListEnabledAtom)
VLM_BIND_DRIVE_ATOM(AccessListAtom)
#undef VLM_BIND_DRIVE_ATOM

const QLogicalDrive& QLogicalDrive::BindDataAtom(CachePresenceAtom&) const { return *this; }
const QLogicalDrive& QLogicalDrive::BindDataAtom(CacheAllOffAtom&) const { return *this; }

// Configuration fields.

uint8_t QLogicalDrive::GetRaidCode() const {
    Current();
    return RaidCodeAtom(number_, nullptr).Value();
}

const QLogicalDrive& QLogicalDrive::GetRaidCode(uint8_t& out) const {
    out = GetRaidCode();
    return *this;
}

QLogicalDrive& QLogicalDrive::SetRaidCode(uint8_t code) {
    // Setting the same code again is a no-op, which preserves a stripe size chosen earlier. A
    // different code resets the stripe to the default of the new level, so a caller that wants its
    // own stripe must set it after the RAID code.
    if (GetRaidCode() == code) return *this;
    sizeCacheValid_ = 0;
    Current();
    RaidCodeAtom(number_, nullptr) = code;
    StripeSizeAtom(number_, nullptr) = raidTable_->GetDefaultStripeSize(NormalizeRaidCode(code));
    // Keeps the parity fault in step with the level. This runs after the new code is stored
    // because IsParityInitialised reads the code back from the cache. The fault is added only to
    // configured drives and not twice.
    if (!HasParity(code)) {
        faults_->Remove(kFaultParityNotInitialised);
    } else if (configured_ && !IsParityInitialised() && !faults_->Contains(kFaultParityNotInitialised)) {
        QError fault(kFaultParityNotInitialised);
        fault.AddLogicalDriveKey(number_);
        faults_->Add(fault);
    }
    return *this;
}

const QLogicalDrive& QLogicalDrive::IsRaid10(uint8_t& out) const {
    // There is no separate code for RAID 10 in this test: a RAID 1 code on four drives answers 1,
    // on two drives 0.
    out = GetRaidCode() == kRaid1Code && IsMoreThanThreeDrives(GetPhysicalDriveCount()) ? 1 : 0;
    return *this;
}

bool QLogicalDrive::IsParityInitialised() const {
    // A level without parity has nothing to initialise and counts as done.
    if (!HasParity(GetRaidCode())) return true;
    QCache* cache = Current();
    if (ControllerReference(cache).HasExtendedTargets()) {
        // A number beyond the map has no parity to wait for.
        if (number_ >= 32) return true;
        return (SurfaceParityStatus32Atom(cache).Value().GetData()[number_] & 1) != 0;
    }
    // Without extended targets the map covers numbers 0 to 7. Drive 5 is answered by the low bit
    // of entry 5, while drive 9 is outside the map and counts as initialised.
    if (number_ < 8) return (SurfaceParityStatus8Atom(cache).Value().GetData()[number_] & 1) != 0;
    return true;
}

const QLogicalDrive& QLogicalDrive::GetStripeSize(uint16_t& out) const {
    Current();
    out = StripeSizeAtom(number_, nullptr).Value();
    return *this;
}

QLogicalDrive& QLogicalDrive::SetStripeSize(uint16_t size) {
    uint16_t current = 0;
    GetStripeSize(current);
    // An unchanged stripe returns early, so the computed sizes remain valid. The read above has
    // also made the cache current for the write below.
    if (current == size) return *this;
    sizeCacheValid_ = 0;
    StripeSizeAtom(number_, nullptr) = size;
    return *this;
}

uint16_t QLogicalDrive::GetGeometryCode() const {
    Current();
    return ReportedGeometryCode(GeometryCodeAtom(number_, nullptr).Value(), ExtraInfoAtom(number_, nullptr).Value());
}

const QLogicalDrive& QLogicalDrive::GetGeometryCode(uint16_t& out) const {
    out = GetGeometryCode();
    return *this;
}

QLogicalDrive& QLogicalDrive::SetGeometryCode(uint16_t code) {
    // An unknown code is ignored without an error, so a caller that needs to know must read the
    // code back.
    if (!IsKnownGeometryCode(code)) return *this;
    const uint16_t reported = GetGeometryCode();
    if (reported != code) GeometryCodeAtom(number_, nullptr) = code;
    // Codes with the same normalised form describe the same geometry rules, so the field may
    // change while sizes and geometry stay. Otherwise the extra info is cleared too, because
    // GetGeometryCode derives its answer from both fields and an old value could alter it.
    if (NormalizeGeometryCode(reported) != NormalizeGeometryCode(code)) {
        sizeCacheValid_ = 0;
        ExtraInfoAtom(number_, nullptr) = static_cast<unsigned char>(0);
        geometryStale_ = 1;
    }
    return *this;
}

const QLogicalDrive& QLogicalDrive::GetArrayAcceleratorEnabled(uint8_t& out) const {
    out = 0;
    QCache* cache = Current();
    // The per-drive mask has 32 bits, so a higher number, kNoFreeNumber included if it lies beyond
    // them, is reported as off and is never used as a shift.
    if (CachePresenceAtom(cache).Value() == 0 || number_ >= 32) return *this;
    if (CacheAllOffAtom(cache).Value()) return *this;
    // A clear bit means enabled: with a mask of 0x05, drive 1 answers 1 and drive 2 answers 0.
    out = (CacheDisableMaskAtom(cache).Value() & (1ul << number_)) == 0 ? 1 : 0;
    return *this;
}

// Changes just this drive's bit: turning drive 3 off in a mask of 0x01 gives 0x09. The
// controller-wide all-off setting is left alone, so the getter can still answer 0 after a call
// that enables the accelerator.
QLogicalDrive& QLogicalDrive::SetArrayAcceleratorEnabled(uint8_t enabled) {
    QCache* cache = Current();
    if (CachePresenceAtom(cache).Value() == 0 || number_ >= 32) return *this;
    // A set bit turns the accelerator off for that drive.
    unsigned long mask = CacheDisableMaskAtom(cache).Value();
    if (enabled)
        mask &= ~(1ul << number_);
    else
        mask |= 1ul << number_;
    CacheDisableMaskAtom{cache} = mask;
    return *this;
}

uint32_t QLogicalDrive::GetVolumeId() const {
    Current();
    return static_cast<uint32_t>(ConfigSignatureAtom(number_, nullptr).Value());
}

const QLogicalDrive& QLogicalDrive::GetVolumeId(uint32_t& out) const {
    out = GetVolumeId();
    return *this;
}

uint16_t QLogicalDrive::GetPhysicalDriveCount() const {
    LogicalDriveDriveCountAtom atom;
    BindDataAtom(atom);
    return atom.Value();
}

uint32_t QLogicalDrive::GetStartOffset() const {
    DataOffsetAtom atom;
    BindDataAtom(atom);
    return static_cast<uint32_t>(atom.Value());
}

uint8_t QLogicalDrive::GetOwnerFlag() const {
    SnapshotVolumeTypeAtom atom;
    BindDataAtom(atom);
    return atom.Value();
}

uint8_t QLogicalDrive::GetOwner() const {
    SnapshotSourceVolumeAtom atom;
    BindDataAtom(atom);
    return atom.Value();
}

// In order: a fresh volume id, the process-wide defaults in bytes 84 to 86,
// the geometry and large-size fields when the size may have changed, no
// spares (the array's layout sets them again), and 0x7F00 becomes 2.
QLogicalDrive& QLogicalDrive::RefreshAfterChange() {
    uint8_t id[4];
    MakeUniqueVolumeId(id, static_cast<uint8_t>(stamp_ & 0xFF), number_);
    Current();
    // The bytes are joined with the lowest first: 11, 22, 33, 44 in hexadecimal become 0x44332211.
    // The cast on the last byte keeps its shift out of the sign bit of an int.
    ConfigSignatureAtom(number_, nullptr) =
        static_cast<unsigned long>(id[0] | id[1] << 8 | id[2] << 16 | uint32_t{id[3]} << 24);
    FirstDefaultAtom(number_, nullptr) = QScsiController::GetLogicalDriveDefault1();
    SecondDefaultAtom(number_, nullptr) = QScsiController::GetLogicalDriveDefault2();
    ThirdAndFourthDefaultAtom(number_, nullptr) = WithFourthDefault(
        WithThirdDefault(0, QScsiController::GetLogicalDriveDefault3()), QScsiController::GetLogicalDriveDefault4());
    if (!configured_ || geometryStale_) {
        // Sets both geometry_ and fittedSize_, so it must come before the geometry is stored and
        // before WriteSizeFields. A configured drive whose geometry is not stale skips this block
        // and keeps its recorded fields.
        FitGeometry(Low32(requestedSize_));
        Current();
        QLogicalDriveGeometryAtom(number_, nullptr) = geometry_;
        WriteSizeFields();
    }
    SetSpareBitmap(NewControllerBitmap());
    if (GetGeometryCode() == 0x7F00) SetGeometryCode(2);
    return *this;
}

// Size and geometry.

QLogicalDrive& QLogicalDrive::SetRequestedSize(uint32_t size) {
    // Only notes the wish, in blocks; the fitting waits for the next getter or for
    // RefreshAfterChange. Marking the geometry stale is what lets a configured drive be fitted
    // again.
    requestedSize_ = size;
    sizeCacheValid_ = 0;
    geometryStale_ = 1;
    return *this;
}

uint32_t QLogicalDrive::GetSize() const {
    // Recomputes only after a setter has cleared the flag. The result is the fitted size, which
    // can differ from the requested one because it is made of whole cylinders.
    if (!sizeCacheValid_) RecomputeSizes(Low32(requestedSize_));
    return Low32(fittedSize_);
}

uint32_t QLogicalDrive::GetSizePerDrive() const {
    if (!sizeCacheValid_) RecomputeSizes(Low32(requestedSize_));
    return Low32(sizePerDrive_);
}

const QLogicalDrive& QLogicalDrive::GetSize(uint32_t& out) const {
    out = GetSize();
    return *this;
}

const QLogicalDrive& QLogicalDrive::GetSizePerDrive(uint32_t& out) const {
    out = GetSizePerDrive();
    return *this;
}

const QLogicalDrive& QLogicalDrive::GetRawSize(uint64_t& out) const {
    if (!sizeCacheValid_) RecomputeSizes(Low32(requestedSize_));
    out = rawSize_;
    return *this;
}

const QLogicalDrive& QLogicalDrive::GetHeads(uint8_t& out) const {
    // A configured drive with no pending change answers from its recorded geometry; a new or
    // changed one is fitted first.
    if (geometryStale_ || !configured_) FitGeometry(Low32(requestedSize_));
    out = geometry_.GetHeads();
    return *this;
}

const QLogicalDrive& QLogicalDrive::GetSectorsPerTrack(uint8_t& out) const {
    if (geometryStale_ || !configured_) FitGeometry(Low32(requestedSize_));
    out = geometry_.GetSectors();
    return *this;
}

const QLogicalDrive& QLogicalDrive::GetCylinders(uint16_t& out) const {
    if (geometryStale_ || !configured_) FitGeometry(Low32(requestedSize_));
    out = geometry_.GetCylinders();
    return *this;
}

// The stale flag stays set: a stale drive refits on every call, with the same result.
void QLogicalDrive::FitGeometry(uint32_t size) const {
    // Protects the recorded geometry and size of a configured drive, which must not be rounded
    // again when only its drives or stripe have changed.
    if (configured_ && !geometryStale_) return;
    Current();
    const uint16_t code = GeometryCodeAtom(number_, nullptr).Value();
    const uint32_t maximum = GetMaximumGeometrySize(NormalizeGeometryCode(code));
    if (size > maximum) size = maximum;
    // An in-place extension keeps the recorded heads and sectors, provided the size does not
    // shrink and the geometry code is unchanged. Testing configured_ first matters: during
    // construction the summary does not exist yet.
    if (configured_ && inPlaceExtension_ && size >= GetRecordedMaximumSize() && code == summary_->GetGeometryCode())
        fittedSize_ =
            geometry_.FitSizeKeepingHeadsAndSectors(size, summary_->GetHeads(), summary_->GetSectorsPerTrack(), code);
    else
        fittedSize_ = geometry_.FitSize(size, code);
    // Applies only to new drives created in replica mode; a configured drive keeps the normal fit.
    if (exactSize_ && !configured_ && fittedSize_ != 0) KeepMegabytes(size);
}

// The controller sizes a volume by its geometry: a size that the cylinders of
// the fitted geometry round below its megabyte takes the geometry that keeps it.
void QLogicalDrive::KeepMegabytes(uint32_t size) const {
    // Nothing is done if the fit already covers the whole megabytes of the request. If no other
    // geometry reaches them, KeptMegabytesSize returns 0 and the first fit stands.
    if (fittedSize_ >= size / kBlocksPerMegabyte * kBlocksPerMegabyte) return;
    DiskGeometry kept;
    if (const uint32_t fitted = KeptMegabytesSize(size, geometry_.GetSectors(), &kept); fitted != 0) {
        geometry_ = kept;
        fittedSize_ = fitted;
    }
}

// With the sectors per track kept, the most heads whose cylinders end within
// the megabyte.
uint32_t QLogicalDrive::KeptMegabytesSize(uint32_t size, uint8_t sectors, DiskGeometry* geometry) {
    const uint32_t floor = size / kBlocksPerMegabyte * kBlocksPerMegabyte;
    if (sectors == 0) return 0;
    // Trying the largest head count first makes the first hit the answer. For 204800 blocks and 32
    // sectors, 255 heads give 25 cylinders and only 204000 blocks; 200 heads give 32 cylinders and
    // exactly 204800.
    for (uint32_t heads = 255; heads >= 1; --heads) {
        const uint32_t track = heads * sectors;
        const uint32_t cylinders = size / track;
        // Skips a head count when one cylinder is already larger than the size, when the cylinders
        // exceed 16 bits, or when the rounded size loses a megabyte.
        if (cylinders == 0 || cylinders > 65535 || cylinders * track < floor) continue;
        // The geometry is optional, so a caller may pass null to learn just the size.
        if (geometry != nullptr) geometry->Set(static_cast<uint8_t>(heads), sectors, cylinders);
        return cylinders * track;
    }
    return 0;
}

void QLogicalDrive::RecomputeSizes(uint32_t size) const {
    // The fit comes first because the size per drive is computed from fittedSize_, not from the
    // request.
    FitGeometry(size);
    const QDriveBitmap drives = GetDriveBitmap();
    uint16_t stripe = 0;
    GetStripeSize(stripe);
    // Without drives or a stripe the previous size per drive stays.
    if (!drives.IsEmpty() && stripe != 0)
        sizePerDrive_ = ComputeSizePerDrive(NormalizeRaidCode(GetRaidCode()), stripe, Low32(fittedSize_), drives);
    // Counts every data drive in the bitmap, including the capacity spent on redundancy. The cache
    // is marked valid even when no drives or stripe are set; setting either one clears the flag
    // again.
    rawSize_ = uint64_t{drives.Count()} * sizePerDrive_;
    sizeCacheValid_ = 1;
}

uint32_t QLogicalDrive::ComputeSizePerDrive(uint8_t raidCode, uint16_t stripeSize, uint32_t size,
                                            const QDriveBitmap& drives) {
    const uint32_t count = drives.Count();
    const auto level = CreateRaidLevel(raidCode);
    // An unknown level, or one that reports no data drives for this count, is treated as if all
    // drives held data. No drives or a zero stripe gives 0, which also avoids a division by zero.
    uint32_t dataDrives = level ? level->GetDataDriveCount(count) : 0;
    if (dataDrives == 0) dataDrives = count;
    const uint32_t stripe = stripeSize;
    if (dataDrives == 0 || stripe == 0) return 0;
    // With three data drives and a stripe of 128, a size of 1200 has 9 whole stripes, which divide
    // evenly: 3 rows give 384, and the rest of 48 makes 432. A size of 1000 has 7 whole stripes,
    // so the started row is rounded up: 128 times 3 is 384.
    if ((size / stripe) % dataDrives == 0) return size / (stripe * dataDrives) * stripe + size % stripe;
    return stripe * (size / (stripe * dataDrives) + 1);
}

uint32_t QLogicalDrive::FitSizeForGeometryCode(uint16_t code, uint32_t size) {
    const uint16_t normalized = NormalizeGeometryCode(code);
    const uint32_t maximum = GetMaximumGeometrySize(normalized);
    DiskGeometry geometry;
    // The size is capped first and then rounded by a scratch geometry, so the rules can be tried
    // without touching a drive.
    return geometry.FitSize(size < maximum ? size : maximum, normalized);
}

uint64_t QLogicalDrive::ComputeRawSize(uint8_t raidCode, uint16_t stripeSize, uint32_t size, const QDriveBitmap& drives,
                                       uint16_t code) {
    // Multiplies in 64 bits, since the sum over all drives can exceed 32 bits. If four drives
    // leave three for data, a fitted size of 1200 and a stripe of 128 give 432 per drive and 1728
    // in all.
    return uint64_t{ComputeSizePerDrive(raidCode, stripeSize, FitSizeForGeometryCode(code, size), drives)} *
           drives.Count();
}

uint64_t QLogicalDrive::GetMaximumSize() const {
    Current();
    // The large limit needs both support in this drive object and the large-size flag in the
    // cache. Otherwise the bound is what the recorded heads and sectors reach at the highest
    // cylinder count for the geometry code.
    if (largeVolumes_ && BigBlocksValidAtom(number_, nullptr).Value() != 0) return LargeLogicalDriveLimit;
    return uint64_t{GetRecordedHeads()} * GetRecordedSectorsPerTrack() * GetMaximumCylinders(GetGeometryCode());
}

void QLogicalDrive::WriteSizeFields() {
    // Works from fittedSize_, so the geometry must have been fitted before this is called.
    const LargeSizeFields fields = LargeSizeFieldsFor(fittedSize_);
    Current();
    BigBlocksOnVolumeAtom(number_, nullptr) = static_cast<unsigned long long>(fields.bigBlocksOnVolume);
    BigBlocksValidAtom(number_, nullptr) = fields.valid;
}

// A drive that is not configured has no recorded size to differ from and is never reported as
// changed.
bool QLogicalDrive::IsSizeChanged() const { return configured_ && GetSize() != GetRecordedMaximumSize(); }

// Recorded values.

uint8_t QLogicalDrive::GetRecordedRaidCode() const {
    return ControllerValue<&QLogicalDriveSummary::GetRaidCode>(*this, *summary_);
}

uint16_t QLogicalDrive::GetRecordedStripeSize() const {
    return ControllerValue<&QLogicalDriveSummary::GetStripeSize>(*this, *summary_);
}

uint32_t QLogicalDrive::GetRecordedSizePerDrive() const {
    return ControllerValue<&QLogicalDriveSummary::GetSizePerDrive>(*this, *summary_);
}

uint32_t QLogicalDrive::GetRecordedStartOffset() const {
    return ControllerValue<&QLogicalDriveSummary::GetStartOffset>(*this, *summary_);
}

uint8_t QLogicalDrive::GetRecordedHeads() const {
    return ControllerValue<&QLogicalDriveSummary::GetHeads>(*this, *summary_);
}

uint8_t QLogicalDrive::GetRecordedSectorsPerTrack() const {
    return ControllerValue<&QLogicalDriveSummary::GetSectorsPerTrack>(*this, *summary_);
}

uint16_t QLogicalDrive::GetRecordedCylinders() const {
    return ControllerValue<&QLogicalDriveSummary::GetCylinders>(*this, *summary_);
}

ACLEntriesData QLogicalDrive::GetRecordedAccessList() const {
    return ControllerValue<&QLogicalDriveSummary::GetAccessList>(*this, *summary_);
}

uint8_t QLogicalDrive::GetRecordedAccessFlag() const {
    return ControllerValue<&QLogicalDriveSummary::GetAccessFlag>(*this, *summary_);
}

QDriveBitmap QLogicalDrive::GetRecordedDriveBitmap() const {
    // Before configuration there is no recorded layout, so the live bitmap stands in for it.
    return configured_ ? summary_->GetDriveBitmap() : GetDriveBitmap();
}

uint32_t QLogicalDrive::GetRecordedMaximumSize() const {
    // The product fits in 32 bits even at the limits of the field types: 255 times 255 times 65535
    // is 4261413375.
    return uint32_t{GetRecordedHeads()} * GetRecordedSectorsPerTrack() * GetRecordedCylinders();
}

// Status and disk content.

bool QLogicalDrive::IsAccessible() const {
    Current();
    return IsAccessibleLogicalDriveStatus(LogicalDriveStatusAtom(number_, nullptr).Value());
}

const QLogicalDrive& QLogicalDrive::HasBootSignature(uint8_t& out) const {
    out = 0;
    // The status is checked before the disk is read, so a drive that is inaccessible or not
    // configured is answered without a read. A failed read also leaves the answer at 0.
    if (!IsAccessible() || !configured_) return *this;
    const auto signature = bootSignatureReader_.Read();
    if (signature.read && signature.value == kBootSignature) out = 1;
    return *this;
}

const QLogicalDrive& QLogicalDrive::HasPartitions(uint16_t& out) const {
    out = 0;
    // Uses a fresh status instead of the cached one that IsAccessible looks at, because the answer
    // depends on reading the disk now.
    const auto status = ReadFresh<FreshLogicalDriveStatusAtom>(number_, Current());
    if (!IsAccessibleLogicalDriveStatus(status.value) || !configured_) return *this;
    const auto signature = bootSignatureReader_.Read();
    if (!signature.read || signature.value != kBootSignature) return *this;
    Current();
    const STRUCT table = BootPartitionTableAtom(number_, nullptr).Value();
    // The table has four entries of 16 bytes with the partition type in byte 4 of each; a type of
    // zero marks an unused entry. The third entry is therefore tested at byte 36. The bytes mean
    // this only after the boot signature has matched, hence the check above.
    for (int entry = 0; entry < 4 && out == 0; ++entry)
        if (table.GetData()[16 * entry + 4] != 0) out = 1;
    return *this;
}

const QLogicalDrive& QLogicalDrive::HasSwvrSectors(uint8_t& out) const {
    out = 0;
    // The order of the conditions keeps the signature from being looked for on a drive that is
    // inaccessible or not configured.
    if (IsAccessible() && configured_ && LogicalDriveSignature(number_, cache_).IsPresent()) out = 1;
    return *this;
}

uint32_t QLogicalDrive::GetProgress(bool& fresh) const {
    const auto progress = progressReader_.Read();
    // Tells the caller whether the read succeeded; the returned value should be relied on only
    // when this is true.
    fresh = progress.read;
    return static_cast<uint32_t>(progress.value);
}

// Change queries.

QLogicalDrive& QLogicalDrive::IsChanged(uint8_t& out) {
    // The status bits describe the last comparison, so the summary must be refreshed against the
    // live drive first. Bit 0 does not count as a change: a status of 0x01 answers 0, and 0x05
    // answers 1.
    summary_->Refresh(*this);
    out = (summary_->GetStatus() & 0xFE) != 0 ? 1 : 0;
    return *this;
}

QLogicalDrive& QLogicalDrive::NeedsRecreation(uint8_t& out) {
    summary_->Refresh(*this);
    out = summary_->HasStatusBit(QLogicalDriveSummary::kRecreate) ? 1 : 0;
    return *this;
}

bool QLogicalDrive::IsTransformed() {
    summary_->Refresh(*this);
    return summary_->HasStatusBit(QLogicalDriveSummary::kTransformed);
}

QLogicalDrive& QLogicalDrive::GetChangeState(std::list<int>& out) {
    summary_->Refresh(*this);
    // Appends at most one code: 1 for new, 2 for changed, 0 for unchanged, and nothing if the
    // exists bit is clear. New is tested first, so such a drive is not also reported as changed.
    // Earlier entries in the list are kept.
    if (!summary_->HasStatusBit(QLogicalDriveSummary::kExists)) return *this;
    if (summary_->HasStatusBit(QLogicalDriveSummary::kNew))
        out.push_back(1);
    else
        out.push_back((summary_->GetStatus() & 0xFE) != 0 ? 2 : 0);
    return *this;
}

void QLogicalDrive::IdentifyDrives(int seconds) const {
    QCache* cache = Current();
    if (cache == nullptr) return;
    STRUCT map(256);
    // Covers data and spare drives but leaves out failed ones. With data on 0 to 2, a spare on 3
    // and drive 1 failed, the map marks 0, 2 and 3.
    const QDriveBitmap drives = (GetDriveBitmap() | GetSpareBitmap()).Minus(GetFailedBitmap());
    for (BusTargetRange it = drives.Begin(), end = drives.End(); it.HasMore(end); it.Next())
        *map[MakeDriveIndex(it.GetBus(), it.GetTarget(), *cache)] = 1;
    Current();
    // The duration is stored in tenths of a second, so 30 seconds become 300.
    BlinkDurationAtom{cache} = static_cast<unsigned long>(seconds) * 10;
    BlinkMapAtom{cache} = map;
}

// The access list of the drive, made by the factory of its controller.

bool QLogicalDrive::IsSspSupported() const { return context_ && QACLFactory(*context_).IsSspSupported(); }

CountedHandle<AccessControlList> QLogicalDrive::GetAccessControlList() const {
    // Without a context there is no controller to ask, so the handle is empty; callers must test
    // it before use, as the constructor of a new drive does.
    if (!context_) return CountedHandle<AccessControlList>();
    return QACLFactory(*context_).CreateAccessControlList();
}
