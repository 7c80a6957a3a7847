// The controller node: construction around a personality, deep copies,
// activation, the interfaces it offers the drive model, and its aspects.
#include "model/node/controller/QScsiController.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "atoms/ControllerFields.h"
#include "atoms/ControllerReference.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "commands/cache/CommandCapabilities.h"
#include "commands/cache/CommandLoader.h"
#include "commands/controller/IControllerIdentityReceiver.h"
#include "model/devices/PortRanges.h"
#include "model/keys/QBigContainerOf.h"
#include "model/node/access/HostAccess.h"
#include "model/keys/SlotNumber.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QControllerSummary.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/families/RaidLevel.h"
#include "model/parts/ValueHolders.h"
#include "model/parts/WorldWideName.h"

// Discovery and the engine keep their nodes in this container.
template class QBigContainerOf<QScsiController>;

namespace {

// These are the group numbers handed to CommandLoader. They differ from the values kept in
// loadedCommandGroups_, where a loaded group 2 is recorded as kRedundancyGroupLoaded, which is 1.
constexpr int kIdentityGroup = 0;
constexpr int kFallbackGroup = 1;
constexpr int kRedundancyGroup = 2;

// Codes of the redundancy faults, by index.
constexpr int kRedundancyFaults[] = {kFaultRedundancy};

// The vector must already be ascending. lower_bound finds the first element not less than the
// value, so with 2, 5, 7 held, 4 goes in before 5, 9 is appended and a second 5 is dropped. The
// end test has to come first because the end position can't be dereferenced.
template <class T>
void InsertOrdered(std::vector<T>& values, const T& value) {
    auto at = std::lower_bound(values.begin(), values.end(), value);
    if (at == values.end() || value < *at) values.insert(at, value);
}

}  // namespace

// Construction works in two stages. A cache of default size is filled first, only to learn how
// many buses the controller has and whether its configured drives lie on them; then a cache of the
// exact size replaces it. The personality and the context are cloned, so the caller keeps its own.
QScsiController::QScsiController(const ContextCapsule& contextSource, QBusInterface& bus, const unsigned short& handle,
                                 const QAbstractController& personality)
    : faultsPointer_(&faults_),
      personality_(personality.Clone()),
      loadedCommandGroups_(std::make_unique<std::set<int>>()),
      pathContext_(contextSource.Clone()) {
    const int type = personality_->GetControllerType();
    const QCommandCapabilitySet capabilities =
        ControllerCommandCapabilityMap().GetCapabilitySet(type, kRevisionZero, {1});
    cache_ = std::make_unique<QCache>(bus, handle, kDefaultCacheBuses, kDefaultCacheTargets, kDefaultCacheLogicalDrives,
                                      kDefaultCacheBusEntries, capabilities);
    // The guard makes this half-built node active for the loads below and brings back the
    // previously active controller on every way out.
    ActiveControllerGuard guard(*this);
    bool failed = false, drivesFit = true;
    {
        // The logical-drive commands are loaded only after the controller commands succeed, and
        // the bus check only after both, since it reads the results of both from the cache.
        CommandLoader loader(kIdentityGroup, type, cache_.get());
        loader.LoadControllerCommands();
        failed = cache_->HasFaults();
        if (!failed) {
            loader.LoadLogicalDriveCommands();
            failed = cache_->HasFaults();
            if (!failed)
                drivesFit =
                    ConfiguredDrivesFit(ModelBusCount(IdBusCountAtom(cache_.get()).Value(), GetPresentDrives()));
        }
    }
    if (failed) {
        // The failed cache still holds its faults, so the fallback group gets a fresh one;
        // otherwise the next HasFaults would report the old failure again.
        ReplaceCache(std::make_unique<QCache>(bus, handle, kDefaultCacheBuses, kDefaultCacheTargets,
                                              kDefaultCacheLogicalDrives, kDefaultCacheBusEntries, capabilities));
        Activate();
        CommandLoader(kFallbackGroup, type, cache_.get()).LoadControllerCommands();
        failed = cache_->HasFaults();
        // The fallback load brings in no logical-drive data to check against the bus count, so the
        // drives are taken to fit.
        drivesFit = true;
    }
    if (!failed && drivesFit) {
        // Both counts are read from the old cache and must be taken before ReplaceCache destroys
        // it. With 2 buses of 16 targets, for example, the new cache is made for 2 buses and 32
        // targets.
        const unsigned buses = ModelBusCount(IdBusCountAtom(cache_.get()).Value(), GetPresentDrives());
        const unsigned targets = ControllerReference(cache_.get()).GetMaxTargetsPerBus();
        ReplaceCache(std::make_unique<QCache>(bus, handle, uint16_t(buses), uint16_t(buses * targets),
                                              kDefaultCacheLogicalDrives, kDefaultCacheBusEntries, capabilities));
        Activate();
        LoadRedundancyGroup();
    } else if (failed) {
        // Only a failed load is recorded as fault 290. When the loads succeed but the configured
        // drives don't fit, neither branch runs: the node keeps the default-sized cache, and the
        // redundancy group is not loaded.
        faults_.Add(kFaultControllerUnreachable);
    }
    // The cloned context still names whatever its source named, and the cache may have been
    // replaced twice, so this has to follow the last replacement.
    RepointContext();
}

// The placeholder gets a default personality so that the forwarders have an object to call. It has
// no cache and no path context, which is why IsValid answers false.
QScsiController::QScsiController()
    : faultsPointer_(&faults_),
      personality_(std::make_unique<QDefaultController>()),
      loadedCommandGroups_(std::make_unique<std::set<int>>()) {
    faults_.Add(kFaultNeverDiscovered);
}

// The fault pointer is aimed at this node's own list, never copied, as the other node's list may
// go away first. The aspects are not copied either; the copy makes its own on request.
QScsiController::QScsiController(const QScsiController& other)
    : QSignature(other),
      QLockable(other),
      IControllerDriveMap(other),
      IRedundantStateModifier(other),
      IRedundantControllerIdentityProvider(other),
      RedundantControllerDataAccessAspectProvider(other),
      WorldWideNameSource(other),
      SwitchSink(other),
      physicalDrives_(other.physicalDrives_),
      faultsPointer_(&faults_),
      faults_(other.faults_),
      personality_(other.personality_->Clone()),
      storedIdentifyFlag_(other.storedIdentifyFlag_),
      partnerPciText_(other.partnerPciText_),
      partnerSlotText_(other.partnerSlotText_),
      partnerNameText_(other.partnerNameText_),
      loadedCommandGroups_(std::make_unique<std::set<int>>(*other.loadedCommandGroups_)),
      tapeDevices_(other.tapeDevices_),
      switches_(other.switches_) {
    // A source without a valid key, a cache or a context gives a copy that stops here: it has the
    // members from the list above but no cache, context, summary or arrays, so IsValid is false.
    if (!other.GetKey().IsValid() || !other.cache_ || !other.pathContext_) return;
    cache_ = std::make_unique<QCache>(*other.cache_);
    pathContext_ = other.pathContext_->Clone();
    // The cloned context names the source node and its cache until this call. It must run before
    // DistributeContext, or the drives and arrays would be handed a context that leads back to the
    // source.
    RepointContext();
    ActiveControllerGuard guard(*this);
    if (other.summary_) summary_ = std::make_unique<QControllerSummary>(*other.summary_);
    // The copies count under this node's stamp only when they carry it; the
    // next activation recounts them.
    arrays_ = other.arrays_;
    DistributeContext();
}

QScsiController& QScsiController::operator=(const QScsiController& other) {
    if (&other == this) return *this;
    QSignature::operator=(other);
    faults_ = other.faults_;
    storedIdentifyFlag_ = other.storedIdentifyFlag_;
    personality_ = other.personality_->Clone();
    // The aspects were made for this node's old cache and context.
    redundantControllerAspect_.reset();
    redundancyDataAccess_.reset();
    partnerPciText_ = other.partnerPciText_;
    partnerSlotText_ = other.partnerSlotText_;
    partnerNameText_ = other.partnerNameText_;
    loadedCommandGroups_ = std::make_unique<std::set<int>>(*other.loadedCommandGroups_);
    portAspect_.reset();
    transformationCapability_.reset();
    connectionNameAspect_.reset();
    // Activate returns early for a controller that is already active and would not renew the
    // number sources. So they are cleared here by hand under a new stamp, before the arrays that
    // used the old numbers are replaced.
    if (ActiveControllerState::Controller() == this) {
        const ActivationStamp stamp = ActiveControllerState::NextStamp();
        for (QNumberSource* source :
             {static_cast<QNumberSource*>(&logicalDriveNumbers_), static_cast<QNumberSource*>(&arrayNumbers_)}) {
            source->SetOwner(stamp);
            source->Reset();
        }
    }
    {
        ActiveControllerGuard guard(*this);
        arrays_ = other.arrays_;
        physicalDrives_ = other.physicalDrives_;
        tapeDevices_ = other.tapeDevices_;
        switches_ = other.switches_;
        // A source without a cache leaves this node without one. As the node is active here,
        // ReplaceCache also makes the new cache, or null, the current one.
        ReplaceCache(other.cache_ ? std::make_unique<QCache>(*other.cache_) : nullptr);
        pathContext_ = other.pathContext_ ? other.pathContext_->Clone() : nullptr;
        // The order matters: cache and context are both in place before the context is repointed,
        // and it is repointed before it is handed to the copied objects.
        RepointContext();
        DistributeContext();
    }
    // A summary is taken over only from a node that may be worked on.
    ActiveControllerGuard guard;
    QScsiController& source = const_cast<QScsiController&>(other);
    // Reading the lock state and validating can change what is active, so the unnamed-controller
    // guard above remembers the active controller and restores it on return. The const cast is
    // needed because these calls are not const.
    source.Activate();
    QError ignored;
    if (source.GetLockState() == 0 && source.Validate(ignored) && source.summary_)
        summary_ = std::make_unique<QControllerSummary>(*source.summary_);
    return *this;
}

// The aspects go first, while the cache and the personality still exist. The process-wide pointers
// are cleared next, because the cache and the number sources are members and are destroyed only
// after this body ends.
QScsiController::~QScsiController() {
    transformationCapability_.reset();
    connectionNameAspect_.reset();
    portAspect_.reset();
    redundantControllerAspect_.reset();
    redundancyDataAccess_.reset();
    pathContext_.reset();
    loadedCommandGroups_.reset();
    if (ActiveControllerState::Controller() == this) {
        ActiveControllerState::ClearSources();
        ActiveControllerState::SetController(nullptr);
        QCurrentCache::Set(nullptr);
    }
    // Atoms built on this node's cache may have made it current.
    if (cache_ && QCurrentCache::Get() == cache_.get()) QCurrentCache::Set(nullptr);
    // Guards still open may have saved this node; they must drop it now, or their destructors
    // would use a destroyed object.
    ActiveControllerState::ForgetController(this);
    personality_.reset();
}

// The cheap tests come first: key, family, then the physical drives slot by slot, so equal drives
// in different slots make the nodes unequal. Arrays are not compared directly; differences there
// show only through the summary at the end.
bool QScsiController::operator==(const QScsiController& other) const {
    if (!(GetKey() == other.GetKey()) || !personality_->IsSameFamily(other.personality_.get())) return false;
    if (physicalDrives_.GetCount() != other.physicalDrives_.GetCount()) return false;
    for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive>; ++slot) {
        const QPhysicalDrive* mine = physicalDrives_.Get(slot);
        const QPhysicalDrive* theirs = other.physicalDrives_.Get(slot);
        if ((mine == nullptr) != (theirs == nullptr)) return false;
        if (mine != nullptr && !(*mine == *theirs)) return false;
    }
    if (!(tapeDevices_ == other.tapeDevices_ && switches_ == other.switches_)) return false;
    // Both rebuilt and unlocked: the configuration must read the same.
    auto& self = const_cast<QScsiController&>(*this);
    auto& peer = const_cast<QScsiController&>(other);
    // Without a summary on both sides, or with either node locked, the configuration is not read
    // and the tests above decide alone, so the answer is true.
    if (!summary_ || !other.summary_ || self.GetLockState() != 0 || peer.GetLockState() != 0) return true;
    // The temporary summary records this node, then is refreshed against the other one. The flag
    // therefore tells how the two nodes differ, and the stored summary_ of each is not touched.
    QControllerSummary summary(self);
    summary.Refresh(peer);
    return !summary.GetFlag(QControllerSummary::ConfigurationChanged);
}

bool QScsiController::operator!=(const QScsiController& other) const { return !(*this == other); }

bool QScsiController::IsValid() const {
    return QSignature::IsValid() && personality_ && personality_->IsValid() && cache_ && cache_->IsValid() &&
           loadedCommandGroups_ && pathContext_;
}

void QScsiController::ReplaceCache(std::unique_ptr<QCache> cache) {
    // This must be asked before the move, because the assignment destroys the old cache and its
    // address could no longer be matched with the current one.
    const bool wasCurrent = cache_ && QCurrentCache::Get() == cache_.get();
    cache_ = std::move(cache);
    if (ActiveControllerState::Controller() == this)
        QCurrentCache::Set(cache_.get());
    else if (wasCurrent)
        QCurrentCache::Set(nullptr);
}

void QScsiController::RepointContext() {
    // A dynamic_cast of a null pointer gives null, so a node without a context passes through. A
    // context that is of neither type is left as it is.
    if (auto* controller = dynamic_cast<ScsiControllerContext*>(pathContext_.get())) controller->SetController(this);
    if (auto* cache = dynamic_cast<CacheContext*>(pathContext_.get())) cache->SetCache(cache_.get());
}

unsigned QScsiController::ModelBusCount(unsigned char chips, const QDriveBitmap& present) {
    // The present-drive bitmap spans the buses the controller's maps can name.
    const unsigned reach = present.GetBusCount();
    // With a reach of 4, a count of 3 is taken as it is. A count of 0 or 9 is not usable, and the
    // present drives decide: the highest on bus 2 gives 3 buses, none at all gives 2.
    if (chips != 0 && chips <= reach) return chips;
    unsigned buses = 2;
    for (BusTargetRange it = present.Begin(), end = present.End(); it.HasMore(end); it.Next())
        buses = std::max(buses, it.GetBus() + 1);
    return std::min(buses, reach);
}

// The maps of all configured logical drives are merged, then the buses the model would not cover
// are searched. With a bus count of 2 and maps that span 4 buses, buses 2 and 3 must be empty. A
// count that covers the whole span leaves nothing to search, and the answer is true.
bool QScsiController::ConfiguredDrivesFit(unsigned busCount) const {
    QCache* cache = cache_.get();
    QDriveBitmap used = NewDriveBitmap();
    for (uint8_t drive = 0; drive <= FailedDrivesBitmap::kLastDrive; ++drive) {
        // Numbers without drives, or with an empty data map, hold no configured logical drive and
        // add nothing to the merged map.
        if (LogicalDriveDriveCountAtom(drive, cache).Value() == 0) continue;
        if (DataDrivesBitmap(drive, cache).IsEmpty()) continue;
        used |= FailedDrivesBitmap(drive, cache);
    }
    for (unsigned bus = busCount; bus < used.GetBusCount(); ++bus)
        for (unsigned target = 0; target < used.GetTargetsPerBus(); ++target)
            if (used.Test(bus, target)) return false;
    return true;
}

void QScsiController::LoadRedundancyGroup() {
    // Once the controller is recorded as unreachable, no further command is sent for this group
    // until the faults are cleared. A failed load here sets that same fault, so it also blocks the
    // next attempt.
    if (faults_.Contains(kFaultControllerUnreachable)) return;
    CommandLoader(kRedundancyGroup, personality_->GetControllerType(), cache_.get()).LoadControllerCommands();
    if (cache_->HasFaults())
        faults_.Add(kFaultControllerUnreachable);
    else
        loadedCommandGroups_->insert(kRedundancyGroupLoaded);
}

// Activation.

QScsiController& QScsiController::Activate() {
    // The cache is set before the early return because it can change while the controller stays
    // active: the services' Activate and the cache-only guard touch the current cache alone.
    QCurrentCache::Set(cache_.get());
    // An already active controller keeps its stamp and its counted numbers. Arrays changed in the
    // meantime are not recounted by activating it again.
    if (ActiveControllerState::Controller() == this) return *this;
    ActiveControllerState::SetController(this);
    // The sources take the new stamp before they are emptied and refilled, as RegisterNumbers
    // marks every number with that stamp. Numbers are counted anew from the arrays held, so
    // nothing is carried over from an earlier activation.
    const ActivationStamp stamp = ActiveControllerState::NextStamp();
    logicalDriveNumbers_.SetOwner(stamp);
    arrayNumbers_.SetOwner(stamp);
    ActiveControllerState::SetSources(&logicalDriveNumbers_, &arrayNumbers_, GetKeyValue());
    logicalDriveNumbers_.Reset();
    arrayNumbers_.Reset();
    RegisterNumbers(stamp);
    return *this;
}

// Each object gets the stamp as well as its number being marked used, so that object and source
// agree on the activation they belong to.
void QScsiController::RegisterNumbers(ActivationStamp stamp) {
    ForEachArray(*this, [&](QArray& array) {
        ForEachLogicalDrive(
            array,
            [&](QLogicalDrive& drive) {
                drive.SetNumberSourceStamp(stamp);
                logicalDriveNumbers_.Use(drive.GetNumber(), stamp);
            },
            WalkOrder::kByNumber);
        array.SetNumberSourceKey(stamp);
        arrayNumbers_.Use(static_cast<uint8_t>(array.GetNumber()), stamp);
    });
}

bool QScsiController::IsActive() const {
    // Both halves are tested, since the controller can be the active one while another cache is
    // current.
    return ActiveControllerState::Controller() == this && QCurrentCache::Get() == cache_.get() && HasValidSignature();
}

QScsiController& ActivateController(QScsiController& controller) { return controller.Activate(); }

// This form only remembers the active controller and activates nothing. Being listed lets a
// destroyed controller be struck from the guard.
ActiveControllerGuard::ActiveControllerGuard() : saved_(ActiveControllerState::Controller()) {
    ActiveControllerState::AddGuard(this);
}

// The delegated constructor saves the old controller before the body activates the new one; the
// other way round, the guard would restore the new one.
ActiveControllerGuard::ActiveControllerGuard(QScsiController& controller) : ActiveControllerGuard() {
    controller.Activate();
}

ActiveControllerGuard::ActiveControllerGuard(QScsiController* controller) : ActiveControllerGuard() {
    if (controller != nullptr) controller->Activate();
}

// The saved controller stays null because this form changes only the current cache. Nothing is
// stamped or recounted on entry or exit.
ActiveControllerGuard::ActiveControllerGuard(const ControllerServices* services)
    : saved_(nullptr), savedCache_(QCurrentCache::Get()), restoresCacheOnly_(true) {
    ActiveControllerState::AddGuard(this);
    if (services != nullptr) services->Activate();
}

ActiveControllerGuard::~ActiveControllerGuard() {
    ActiveControllerState::RemoveGuard(this);
    if (restoresCacheOnly_) {
        QCurrentCache::Set(savedCache_);
        return;
    }
    // Restoring is a full activation, with a new stamp and a recount if another controller became
    // active in between. If no controller was active at construction, the one activated within the
    // scope stays active.
    if (saved_ != nullptr && saved_->HasValidSignature()) saved_->Activate();
}

// Lock operations: the personality answers with this node active.

int QScsiController::PollLockState() {
    // The guard has to be built before the activation below. The personality's answer is computed
    // before the guard's destructor switches back, so it is still read with this node active.
    ActiveControllerGuard guard;
    if (!IsActive()) Activate();
    return personality_->PollLockState();
}

int QScsiController::GetLockState() {
    ActiveControllerGuard guard;
    if (!IsActive()) Activate();
    return personality_->GetLockState();
}

void QScsiController::Lock() {
    ActiveControllerGuard guard;
    if (!IsActive()) Activate();
    personality_->Lock();
}

void QScsiController::Reclaim() {
    ActiveControllerGuard guard;
    if (!IsActive()) Activate();
    personality_->Reclaim();
}

void QScsiController::Unlock() {
    ActiveControllerGuard guard;
    if (!IsActive()) Activate();
    personality_->Unlock();
}

void QScsiController::Renew() {
    ActiveControllerGuard guard(*this);
    personality_->Renew();
}

// Drive maps, read through the node's own cache.

QDriveBitmap QScsiController::GetPresentDrives() const { return PresentDrivesBitmap(cache_.get()); }
QDriveBitmap QScsiController::GetExternalDrives() const { return ExternalDrivesBitmap(cache_.get()); }
QDriveBitmap QScsiController::NewDriveBitmap() const { return ControllerReference(cache_.get()).NewDriveBitmap(); }

// Redundant partners.

void QScsiController::RecordAsPartnerOf(QScsiController& other) {
    // The texts of this node are written into the other one, so two partners need one call each
    // way. The node must be active because the model name of an external controller is read
    // through an atom that is given no cache.
    ActiveControllerGuard guard(*this);
    if (personality_->HasSlotNumber())
        other.partnerSlotText_ = std::to_string(personality_->GetSlotNumber().GetValue());
    if (personality_->HasPciLocation()) other.partnerPciText_ = std::to_string(personality_->GetPciLocation());
    if (personality_->IsExternal()) other.partnerNameText_ = ModelNameText().GetBuffer();
}

void QScsiController::AddRedundancyFault(int index) {
    // The table has one entry, so index 0 adds fault 298 and any other index is ignored.
    if (index >= 0 && index < int(std::size(kRedundancyFaults))) faults_.Add(kRedundancyFaults[index]);
}

void QScsiController::DescribeStoredLocation(IControllerIdentityReceiver& receiver) const {
    if (personality_->HasSlotNumber() && !partnerSlotText_.empty()) receiver.ReceiveSlotNumber(partnerSlotText_);
    if (personality_->IsExternal() && !partnerNameText_.empty()) receiver.ReceiveOther(partnerNameText_);
    if (personality_->HasPciLocation() && !partnerPciText_.empty()) {
        // The location was stored as one decimal number and is split into its three low bytes.
        // 131841 is 0x020301 and is reported as 2, 3 and 1; the top byte is dropped.
        const uint32_t location = uint32_t(std::strtoul(partnerPciText_.c_str(), nullptr, 10));
        receiver.ReceivePciLocation(std::to_string((location >> 16) & 0xFF), std::to_string((location >> 8) & 0xFF),
                                    std::to_string(location & 0xFF));
    }
}

bool QScsiController::HasRedundancyData() const {
    // Loading the group is not enough here: the family must support redundant controllers too.
    // HasRedundancyGroup asks only about the load.
    return loadedCommandGroups_ && loadedCommandGroups_->count(kRedundancyGroupLoaded) != 0 &&
           personality_->SupportsRedundantControllers();
}

// Names.

STRING QScsiController::ModelNameText() const {
    STRING name(kModelNameLength);
    if (personality_->IsExternal()) {
        // The atom is built without a cache, so the caller must have made this node active. An
        // empty stored name falls through to the name the family gives.
        const STRING stored = ParameterModelNameAtom().Value();
        if (stored.GetBuffer()[0] != '\0') {
            name = stored;
            return name;
        }
    }
    name = personality_->GetModelName();
    return name;
}

std::string QScsiController::WorldWideNameText() const {
    // Room for 16 characters and the terminator. The buffer starts zeroed, so a node without a
    // cache answers an empty text.
    char text[17] = {};
    if (cache_) cache_->GetWorldWideName(text, sizeof text);
    text[16] = '\0';
    return text;
}

WorldWideName QScsiController::GetWorldWideName() const {
    // Although const, this method activates the node for a moment, because the fibre test asks the
    // personality that way; hence the cast below.
    const std::string text = WorldWideNameText();
    // A Fibre Channel name is hexadecimal text; others are the text itself.
    const bool fibre = const_cast<QScsiController*>(this)->IsFibreAttached();
    return WorldWideNameSource::ParseWorldWideName(text.c_str(), !fibre);
}

bool QScsiController::IsFibreAttached() {
    ActiveControllerGuard guard(*this);
    return personality_->IsFibreAttached();
}

// Switches, tapes and context distribution.

void QScsiController::AddSwitch(const Switch& aSwitch) {
    // The context is handed out after the insertion because the copy held in the vector must
    // receive it, not the caller's object.
    InsertOrdered(switches_, aSwitch);
    DistributeContextToSwitches();
}

void QScsiController::AddTapeDevice(const QTapeDevice& tape) {
    InsertOrdered(tapeDevices_, tape);
    DistributeContextToTapeDevices();
}

// These are plain vector iterators: adding a tape or assigning the node can invalidate them.
QScsiController::TapeDeviceIterator QScsiController::TapeDevicesBegin() const { return tapeDevices_.begin(); }
QScsiController::TapeDeviceIterator QScsiController::TapeDevicesEnd() const { return tapeDevices_.end(); }
QScsiController::SwitchIterator QScsiController::SwitchesBegin() const { return switches_.begin(); }
QScsiController::SwitchIterator QScsiController::SwitchesEnd() const { return switches_.end(); }

void QScsiController::DistributeContext() {
    DistributeContextToArrays();
    DistributeContextToPhysicalDrives();
    DistributeContextToTapeDevices();
    DistributeContextToSwitches();
}

void QScsiController::DistributeContextToArrays() {
    // A node without a path context, such as the placeholder, hands out nothing. The same test
    // opens the other three methods.
    if (!pathContext_) return;
    ForEachArray(*this, [this](QArray& array) { array.ReceiveContext(*pathContext_); });
}

void QScsiController::DistributeContextToPhysicalDrives() {
    if (!pathContext_) return;
    // Free slots may lie between used ones, so the whole capacity is walked and empty slots are
    // skipped.
    for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive>; ++slot)
        if (QPhysicalDrive* drive = physicalDrives_.Get(slot)) drive->ReceiveContext(*pathContext_);
}

void QScsiController::DistributeContextToTapeDevices() {
    if (!pathContext_) return;
    for (QTapeDevice& tape : tapeDevices_) tape.ReceiveContext(*pathContext_);
}

void QScsiController::DistributeContextToSwitches() {
    if (!pathContext_) return;
    for (Switch& aSwitch : switches_) aSwitch.ReceiveContext(*pathContext_);
}

// Personality forwarders.

std::unique_ptr<ControllerRaidTable> QScsiController::CreateRaidTable() const {
    return personality_->CreateRaidTable();
}
std::unique_ptr<ControllerRaidTable> QScsiController::GetRaidTable() const { return personality_->GetRaidTable(); }
bool QScsiController::GetAllowsCreateOptionFlag() const { return personality_->AllowsCreateOptionFlag(); }
bool QScsiController::GetArrayFeatureFlag() const { return personality_->GetArrayFeatureFlag(); }
bool QScsiController::GetMapsDrivesAtRebuild() const { return personality_->MapsDrivesAtRebuild(); }
bool QScsiController::GetHasParameterBit125() const { return personality_->HasParameterBit125(); }
// Unlike its neighbours, this reads a data atom and not the personality. The atom names no cache,
// so the node must be active when it is called.
bool QScsiController::ReadParameterBit125() const { return ParameterBit125Atom().Value() != 0; }

QScsiController& QScsiController::GetDoubleParityShieldSupport(ByteValue& out) {
    const std::unique_ptr<ControllerRaidTable> offered = GetRaidTable();
    // A family that offers no table at all counts as not supporting the level, and 0 is written.
    out.Set(offered && offered->HasLevel(kDoubleParityShieldCode) ? 1 : 0);
    return *this;
}

QArray QScsiController::NewArray() {
    const std::unique_ptr<ControllerRaidTable> table = CreateRaidTable();
    // The array constructor takes a table by reference, so an empty one stands in when the family
    // creates none. Likewise a plain OnePathContext stands in for a missing context.
    const ControllerRaidTable none;
    if (!pathContext_) return QArray(OnePathContext(), GetKey(), table ? *table : none, GetArrayFeatureFlag());
    return QArray(*pathContext_, GetKey(), table ? *table : none, GetArrayFeatureFlag());
}

// Faults.

void QScsiController::AddFault(int code) { faults_.Add(code); }

bool QScsiController::CanCreateArray(QError& error) {
    if (QArray::CanCreateArray(error)) return true;
    // The key is added only on failure, so that the error tells which controller was full.
    error.AddControllerKey(GetKeyValue());
    return false;
}

// The error is taken by value: this node's key is added to a private copy, and before the
// spreading starts, so that every fault receives it.
void QScsiController::SpreadFault(QError error) {
    error.AddControllerKey(GetKeyValue());
    faults_.AddKeysToAll(error);
    ForEachArray(*this, [&error](QArray& array) { array.AddFaultKeys(error); });
    for (uint16_t index = 0; index < kContainerCapacity<QPhysicalDrive>; ++index)
        if (QPhysicalDrive* drive = physicalDrives_.Get(index)) drive->AddFaultKeys(error);
}
void QScsiController::ClearFaults() { faults_.Clear(); }
bool QScsiController::HasNoFaults() const { return !faults_.HasErrors(); }
QErrorListIterator QScsiController::GetFaultIterator() const { return faults_.GetIterator(); }

// Identity and small queries.

DKey QScsiController::GetKey() const { return personality_->GetKey(); }
uint16_t QScsiController::GetKeyValue() const { return GetKey().GetValue(); }
// A node without a cache answers 0 here, as GetBusKind does.
uint16_t QScsiController::GetHandle() const { return cache_ ? cache_->GetHandle() : 0; }
QCache* QScsiController::GetCache() const { return cache_.get(); }
bool QScsiController::HasValidSignature() const { return GetMarker() == kSignatureAlive; }
uint32_t QScsiController::GetBusKind() const { return cache_ ? cache_->GetDeviceBus() : 0; }
// The count comes from the number source, not from the arrays; Activate refills that source when
// this node becomes the active controller.
uint16_t QScsiController::CountLogicalDrivesInUse() const { return logicalDriveNumbers_.CountUsed(); }
bool QScsiController::HasRedundancyGroup() const {
    return loadedCommandGroups_ && loadedCommandGroups_->count(kRedundancyGroupLoaded) != 0;
}
bool QScsiController::IsLoaded() const {
    return loadedCommandGroups_ && loadedCommandGroups_->count(kRebuildGroupLoaded) != 0;
}
ContextHandle QScsiController::GetContextHandle() const {
    // The handle gets its own clone, or null, and so does not depend on how long this node keeps
    // its context.
    return ContextHandle(pathContext_ ? pathContext_->Clone() : nullptr);
}

// The services a path context naming the node hands its arrays.

bool NodeControllerServices::IsValid() const { return node_->IsValid(); }
std::unique_ptr<ControllerRaidTable> NodeControllerServices::CreateRaidTable() const {
    return node_->CreateRaidTable();
}
std::unique_ptr<ControllerRaidTable> NodeControllerServices::GetRaidTable() const { return node_->GetRaidTable(); }
bool NodeControllerServices::CheckRaidTable(const public_RAID::Raid& level, QError& error) const {
    // The level does the checking and is given the node to ask; the answer and any error come from
    // there.
    return level.CheckRaidTable(*node_, error);
}
bool NodeControllerServices::UsesCacheForTransformations() const {
    // The node's extractors write into a holder and return the node for chaining, so the value has
    // to be fetched from the holder afterwards.
    ByteValue uses;
    node_->GetUsesCacheForTransformations(uses);
    return uses.Get() != 0;
}
uint32_t NodeControllerServices::GetTransformationMemory() const {
    LongValue memory;
    node_->GetTransformationMemory(memory);
    return memory.Get();
}
bool NodeControllerServices::SupportsLargeLogicalDrives() const { return node_->GetArrayFeatureFlag(); }
// Only the cache becomes current; the active controller and its number sources stay as they are.
// The guard that takes services relies on this, since it restores the cache alone.
void NodeControllerServices::Activate() const { QCurrentCache::Set(node_->GetCache()); }
QCache* NodeControllerServices::GetCache() const { return node_->GetCache(); }

// What the node builds for itself.

ConnectionNameTable QScsiController::CreateConnectionNameTable() const {
    // A node without a path context still gives a usable return value, built on a plain
    // OnePathContext; the access list below does the same.
    return pathContext_ ? ConnectionNameTable(*pathContext_) : ConnectionNameTable(OnePathContext());
}

HostAdapterAccessList QScsiController::CreateHostAdapterAccessList() const {
    return pathContext_ ? HostAdapterAccessList(*pathContext_) : HostAdapterAccessList(OnePathContext());
}
