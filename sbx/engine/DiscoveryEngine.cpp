// One discovery run in its steps, the lists it keeps, and the facade.
#include "engine/DiscoveryEngine.h"

#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "atoms/CachedDataAtoms.h"
#include "commands/controller/ControllerCommands.h"
#include "commands/devices/NexaDeviceSource.h"
#include "engine/DeviceMatchTables.h"
#include "model/parts/ValueHolders.h"

namespace {

// The one engine of the process, owned by the release list once made.
DiscoveryEngineImpl* processEngine = nullptr;

// The library's bus kinds under which a controller has a name text.
constexpr uint32_t kBusFibreChannel = 3;
constexpr uint32_t kBusHostArray = 4;

// A text up to its first zero byte.
std::string TextOf(const STRING& text) {
    // A null buffer gives the empty text. The search for the zero byte stops at the stated length,
    // so a text that fills its buffer without a terminator is not read past its end.
    const char* bytes = text.GetBuffer();
    if (bytes == nullptr) return std::string();
    return std::string(bytes, strnlen(bytes, size_t(text.GetLength())));
}

// The text by which two paths to one external controller are recognised.
std::string NameText(QScsiController& controller) {
    // An empty result means the controller cannot be recognised by name. Every bus kind other than
    // these two gives it, and DuplicateCtrlrList then passes the controller over.
    switch (controller.GetBusKind()) {
        case kBusFibreChannel: {
            StringValue name;
            controller.GetWorldWideNameText(name);
            return TextOf(name.Get());
        }
        case kBusHostArray:
            return TextOf(QCachedStringDataAtom<STRING, 32, QCmdSenseSubsystemInfo, 44>(controller.GetCache()).Value());
        default: return std::string();
    }
}

}  // namespace

// ---------------------------------------------------------------------------

DiscoveryContext::~DiscoveryContext() = default;
std::unique_ptr<ContextCapsule> DiscoveryContext::Clone() const { return std::make_unique<DiscoveryContext>(*this); }
bool DiscoveryContext::IsValid() const { return ContextCapsule::IsValid(); }

// The range runs in map order, so the lowest discovery number with a given name text enters the
// set first and is kept; insert() fails for each later one, whose key is listed. Each controller
// is activated before its name text is read. Only keys are collected, since the map must not
// change while it is being walked.
DuplicateCtrlrList::DuplicateCtrlrList(ControllerIterator first, ControllerIterator end) {
    const ActiveControllerGuard guard;
    std::set<std::string> seen;
    for (; first != end; ++first) {
        QScsiController& controller = *first;
        controller.Activate();
        const std::string name = NameText(controller);
        // Must come before the insert: otherwise the first nameless controller would put the empty
        // text in the set and every later nameless one would count as its duplicate.
        if (name.empty()) continue;
        if (!seen.insert(name).second) keys_.push_back(controller.GetKey());
    }
}

DuplicateCtrlrList::~DuplicateCtrlrList() = default;

SwitchSource::~SwitchSource() = default;
// The default hand-over, which SwitchMatcher uses as it stands. The controller itself is the sink,
// so the module is stored in the very object the iterator refers to.
void SwitchSource::Attach(const Switch& aSwitch, SwitchSink& sink) { sink.AddSwitch(aSwitch); }

// Only iterators are kept, so neither the controller map nor the switch list may lose elements or
// be destroyed between construction and Run().
SwitchMatcher::SwitchMatcher(ControllerIterator firstController, ControllerIterator endController,
                             SwitchList::const_iterator firstSwitch, SwitchList::const_iterator endSwitch)
    : firstController_(firstController),
      endController_(endController),
      firstSwitch_(firstSwitch),
      endSwitch_(endSwitch) {}

void SwitchMatcher::Run() {
    for (auto module = firstSwitch_; module != endSwitch_; ++module)
        for (auto controller = firstController_; controller != endController_; ++controller)
            if (DiscoveryEngineImpl::SwitchBelongsTo(*module, *controller)) {
                // The break after this limits a module to one controller, while one controller may
                // still collect several modules because the controller loop starts anew for each
                // module.
                Attach(*module, *controller);
                break;
            }
}

ExtractFunctor::~ExtractFunctor() = default;
// The three Apply methods differ only in which controllers they name to the extractor;
// KeepExtracted prepares both containers and reads the outcome from the first.
void ExtractAll::Apply(Controllers& all, Controllers& copy) const { extractor_->ExtractAll(all, copy); }
void ExtractOne::Apply(Controllers& all, Controllers& copy) const { extractor_->ExtractOne(*controller_, all, copy); }
void ExtractTwo::Apply(Controllers& all, Controllers& copy) const {
    extractor_->ExtractPair(*first_, *second_, all, copy);
}

// ---------------------------------------------------------------------------

DiscoveryEngineImpl::DiscoveryEngineImpl() : bus_(hostContext_) {}

// Once the process engine is deleted, the pointer must not stay set: with null in it, the next
// Engine() call builds a new engine instead of using the dead one. An engine made elsewhere leaves
// the pointer alone.
DiscoveryEngineImpl::~DiscoveryEngineImpl() {
    if (processEngine == this) processEngine = nullptr;
}

bool DiscoveryEngineImpl::IsValid() const { return marker_.IsValid() && extractor_.IsValid(); }

// Both ends are plain pointers into the adapter list's storage, so a range obtained here is stale
// after the next Discover(), which clears and refills the list. With no adapters the two ends are
// equal.
SystemPropertySource::HostAdapterIterator DiscoveryEngineImpl::HostAdaptersBegin() const {
    return hostAdapters_.data();
}

SystemPropertySource::HostAdapterIterator DiscoveryEngineImpl::HostAdaptersEnd() const {
    return hostAdapters_.data() + hostAdapters_.size();
}

OnePathContext DiscoveryEngineImpl::ObjectContext() {
    OnePathContext context;
    context.SetSource(this);
    return context;
}

// The order of the steps matters. Adapters come before remote devices, because the remote walk
// runs once for each adapter. Redundant partners are taken out before switches are attached, so
// that a module goes to a controller that stays in the result. The key list comes last because it
// mirrors the finished map. The controller map is not cleared: controllers that are still
// available carry over from the previous run.
void DiscoveryEngineImpl::Discover() {
    if (bus_.IsLoaded()) bus_.RescanSystem();  // the answer does not matter
    PruneUnavailable();
    errors_.clear();
    // Each run lists the adapters and modules it finds afresh.
    hostAdapters_.clear();
    switches_.clear();
    DiscoverLocalControllers();
    DiscoverHostAdapters();
    DiscoverRemoteDevices();
    ExtractRedundantControllers();
    AssociateSwitches();
    RebuildKeyList();
}

// The handles are gathered first and erased afterwards, because erasing the current element inside
// the range-for would invalidate its iterator.
void DiscoveryEngineImpl::PruneUnavailable() {
    std::vector<uint16_t> gone;
    for (const auto& [handle, controller] : controllers_)
        if (controller.IsUnavailable()) gone.push_back(handle);
    for (uint16_t handle : gone) controllers_.erase(handle);
}

// The walk returns nothing; results arrive in controllers_ through the pointers in targets. The
// creators object is not mentioned again, but Setup() hands each device to the creator of its
// matched row, so it is built before the walk and stays in scope until the walk ends. The context
// is declared before targets, which points to it, and so outlives it.
void DiscoveryEngineImpl::DiscoverLocalControllers() {
    const OnePathContext context = ObjectContext();
    CreatorTargets targets;
    targets.bus = &bus_;
    targets.controllers = &controllers_;
    targets.context = &context;
    const TableCreators creators(std::begin(LocalControllerTable), std::end(LocalControllerTable),
                                 kLocalControllerCreators, targets);
    const NexaDeviceSource source(bus_.GetCallTable(), bus_.GetHostHandle());
    WalkDevices(source.Local(std::begin(LocalControllerTable), std::end(LocalControllerTable)), source.LocalEnd(),
                DiscoverAll());
}

// Works like the local controller walk, but only the bus and the adapter list are offered as
// targets, and no path context is passed.
void DiscoveryEngineImpl::DiscoverHostAdapters() {
    CreatorTargets targets;
    targets.bus = &bus_;
    targets.adapters = &hostAdapters_;
    const TableCreators creators(std::begin(HostAdapterTable), std::end(HostAdapterTable), kHostAdapterCreators,
                                 targets);
    const NexaDeviceSource source(bus_.GetCallTable(), bus_.GetHostHandle());
    WalkDevices(source.Local(std::begin(HostAdapterTable), std::end(HostAdapterTable)), source.LocalEnd(),
                DiscoverAll());
}

// Needs hostAdapters_ filled; with no adapter there is no remote walk at all. Each adapter gets
// its own targets and creators, so that what is built during its walk is tied to that adapter.
void DiscoveryEngineImpl::DiscoverRemoteDevices() {
    const OnePathContext context = ObjectContext();
    const NexaDeviceSource source(bus_.GetCallTable(), bus_.GetHostHandle());
    for (const QHostControllerPtr& adapter : hostAdapters_) {
        CreatorTargets targets;
        targets.bus = &bus_;
        targets.controllers = &controllers_;
        targets.switches = &switches_;
        targets.hostAdapter = &adapter;
        targets.context = &context;
        const TableCreators creators(std::begin(RemoteDeviceTable), std::end(RemoteDeviceTable), kRemoteDeviceCreators,
                                     targets);
        WalkDevices(source.Remote(adapter.GetHandle(), std::begin(RemoteDeviceTable), std::end(RemoteDeviceTable)),
                    source.RemoteEnd(), DiscoverAll());
    }
    // Run once after the last adapter, not once per adapter, because the same external controller
    // may be reached through two different adapters.
    RemoveDuplicates();
}

// The duplicate list holds its own keys, so it stays usable while entries disappear from the map.
// The erase invalidates the loop's iterator, which is why the inner loop must be left at once.
void DiscoveryEngineImpl::RemoveDuplicates() {
    const DuplicateCtrlrList duplicates(ControllerIterator(controllers_.begin()),
                                        ControllerIterator(controllers_.end()));
    for (const DKey& key : duplicates.GetKeys())
        for (auto entry = controllers_.begin(); entry != controllers_.end(); ++entry)
            if (entry->second.GetKey() == key) {
                controllers_.erase(entry);
                break;
            }
}

void DiscoveryEngineImpl::ExtractRedundantControllers() {
    // The partners set aside by the last run are judged again with the rest.
    ExtractFunctor::Controllers kept;
    // The copy has to be taken before Reset(), and the partners have to be back in the map before
    // ExtractAll, which judges only what KeepExtracted reads from there.
    extractor_.CopyExtracted(kept);
    // emplace() leaves an existing entry untouched, so a controller already in the map under that
    // number wins over the copy set aside earlier.
    for (const auto& [key, controller] : kept.GetEntries()) controllers_.emplace(controller.GetHandle(), controller);
    extractor_.Reset();
    KeepExtracted(ExtractAll(&extractor_));
}

// The container handed to the extractor is not ordered by discovery number, so the numbers are
// recovered afterwards: each controller left in it is compared with the old map and stored under
// the number of the first equal entry. If the map holds 150 and 151 and the functor takes 151 out,
// only 150 is written to the new map. The swap leaves the old entries to die with the local, so
// iterators and references into controllers_ from before this call must not be used after it.
void DiscoveryEngineImpl::KeepExtracted(const ExtractFunctor& functor) {
    ExtractFunctor::Controllers all;
    for (const auto& entry : controllers_) all.Add(entry.second);
    ExtractFunctor::Controllers copy(all);
    functor.Apply(all, copy);
    DiscoveredControllers kept;
    for (const auto& [key, controller] : all.GetEntries())
        for (const auto& [handle, held] : controllers_)
            if (held == controller) {
                kept.emplace(handle, controller);
                break;
            }
    controllers_.swap(kept);
}

bool DiscoveryEngineImpl::SameFabricName(const WorldWideName& first, const WorldWideName& second) {
    constexpr size_t kCompared = 7;
    // Guarantees that index 7 exists in both names before any byte is read, so the shortest usable
    // length is 8. Two empty names are therefore unequal here.
    if (first.GetLength() <= kCompared || second.GetLength() <= kCompared) return false;
    const uint8_t* a = first.GetBytes().data();
    const uint8_t* b = second.GetBytes().data();
    // The mask keeps the high half of the last byte: 0xe1 and 0xe9 both become 0xe0 and agree,
    // while 0xf1 becomes 0xf0 and does not.
    return std::memcmp(a, b, kCompared) == 0 && (a[kCompared] & 0xF0) == (b[kCompared] & 0xF0);
}

bool DiscoveryEngineImpl::SwitchBelongsTo(const Switch& aSwitch, QScsiController& controller) {
    const ActiveControllerGuard guard;
    controller.Activate();
    ByteValue fibre;
    controller.GetIsFibreAttached(fibre);
    // A controller that is not fibre-attached is refused before its world-wide name is looked at.
    return fibre.Get() != 0 && SameFabricName(aSwitch.GetWorldWideName(), controller.GetWorldWideName());
}

void DiscoveryEngineImpl::AssociateSwitches() {
    SwitchMatcher(ControllerIterator(controllers_.begin()), ControllerIterator(controllers_.end()), switches_.cbegin(),
                  switches_.cend())
        .Run();
}

// Only Discover() calls this. A refresh between runs may take a controller out of the map while
// its key stays listed, so a caller walking the keys must expect GetController() to return empty.
// Rebuilding also invalidates key iterators handed out earlier.
void DiscoveryEngineImpl::RebuildKeyList() {
    keys_.clear();
    for (auto& [handle, controller] : controllers_) {
        Glue::Focus focus;
        focus.SetDiscovery(handle);
        WordValue type;
        controller.GetControllerType(type);
        keys_.emplace_back(focus, type.Get());
    }
}

// The focus's number is narrowed to 16 bits, the width of the map's keys. The caller owns the
// returned copy; RefreshController() is the way to put a changed controller back into the result.
std::unique_ptr<QScsiController> DiscoveryEngineImpl::GetController(const Glue::Focus& focus) const {
    const auto entry = controllers_.find(uint16_t(focus.GetDiscovery()));
    return entry == controllers_.end() ? nullptr : std::make_unique<QScsiController>(entry->second);
}

std::unique_ptr<QScsiController> DiscoveryEngineImpl::FindController(const QScsiController& controller) const {
    for (const auto& [handle, held] : controllers_)
        if (held.GetKeyValue() == controller.GetKeyValue()) return std::make_unique<QScsiController>(held);
    return nullptr;
}

bool DiscoveryEngineImpl::ContainsController(const QScsiController& controller) const {
    for (const auto& entry : controllers_)
        if (entry.second.GetKeyValue() == controller.GetKeyValue()) return true;
    return false;
}

// The entry keeps its discovery number and only its controller is exchanged. A key value that is
// not held changes nothing; a controller is never added here.
void DiscoveryEngineImpl::ReplaceController(const QScsiController& controller) {
    for (auto& entry : controllers_)
        if (entry.second.GetKeyValue() == controller.GetKeyValue()) {
            entry.second = controller;
            return;
        }
}

// The extractor is asked, not the map, because a partner that was set aside is no longer in
// controllers_.
bool DiscoveryEngineImpl::HasRedundantPartner(QScsiController& controller) const {
    return extractor_.HasPartner(controller);
}

QScsiController DiscoveryEngineImpl::GetRedundantPartner(QScsiController& controller) const {
    return extractor_.GetPartner(controller);
}

// A controller the result does not hold is ignored. The replacement comes before the extraction,
// which works on copies of the map's entries and would otherwise judge the old state. The local
// copy exists because the extractor takes a changeable controller and the argument is const.
void DiscoveryEngineImpl::RefreshController(const QScsiController& controller) {
    if (!ContainsController(controller)) return;
    ReplaceController(controller);
    QScsiController fresh(controller);
    // With nothing to pair, the extraction takes nothing out and every
    // controller keeps its own entry (the map holds one per key, as each
    // extraction leaves it): rebuilding the map would copy each controller
    // for each refresh.
    if (!IsRedundantPairCandidate(fresh)) return;
    KeepExtracted(ExtractOne(&extractor_, &fresh));
}

void DiscoveryEngineImpl::RefreshControllerPair(const QScsiController& first, const QScsiController& second) {
    const bool hadFirst = ContainsController(first);
    const bool hadSecond = ContainsController(second);
    if (hadFirst) ReplaceController(first);
    if (hadSecond) ReplaceController(second);
    // One known controller is enough: after an extraction the other half of a pair may already be
    // outside the map. The extractor is still given both.
    if (!hadFirst && !hadSecond) return;
    QScsiController a(first);
    QScsiController b(second);
    KeepExtracted(ExtractTwo(&extractor_, &a, &b));
}

// ---------------------------------------------------------------------------

DiscoveryEngine::DiscoveryEngine() {
    // The release list deletes the engine at program end.
    if (processEngine == nullptr) processEngine = new DiscoveryEngineImpl;
}

DiscoveryEngine& DiscoveryEngine::Instance(const ContextCapsule&) { return Instance(); }

// The local static is built on the first call only, and its constructor makes sure the engine
// exists.
DiscoveryEngine& DiscoveryEngine::Instance() {
    static DiscoveryEngine facade;
    return facade;
}

// Checks again although the constructor already did, because the engine may have been deleted
// since and its destructor sets the pointer back to null.
DiscoveryEngineImpl& DiscoveryEngine::Engine() const {
    if (processEngine == nullptr) processEngine = new DiscoveryEngineImpl;
    return *processEngine;
}

bool DiscoveryEngine::IsValid() const { return Engine().IsEngineValid() && Engine().IsValid(); }
void DiscoveryEngine::Discover() { Engine().Discover(); }
// The key and error iterators point into the engine's own lists and do not survive another
// Discover().
DiscoveryEngineImpl::KeyIterator DiscoveryEngine::ControllersBegin() const { return Engine().ControllersBegin(); }
DiscoveryEngineImpl::KeyIterator DiscoveryEngine::ControllersEnd() const { return Engine().ControllersEnd(); }
DiscoveryEngineImpl::ErrorIterator DiscoveryEngine::ErrorsBegin() const { return Engine().ErrorsBegin(); }
DiscoveryEngineImpl::ErrorIterator DiscoveryEngine::ErrorsEnd() const { return Engine().ErrorsEnd(); }

std::unique_ptr<QScsiController> DiscoveryEngine::GetController(const Glue::Focus& focus) const {
    return Engine().GetController(focus);
}

std::unique_ptr<QScsiController> DiscoveryEngine::FindController(const QScsiController& controller) const {
    return Engine().FindController(controller);
}

bool DiscoveryEngine::HasRedundantPartner(QScsiController& controller) const {
    return Engine().HasRedundantPartner(controller);
}

QScsiController DiscoveryEngine::GetRedundantPartner(QScsiController& controller) const {
    return Engine().GetRedundantPartner(controller);
}

void DiscoveryEngine::RefreshController(const QScsiController& controller) { Engine().RefreshController(controller); }

void DiscoveryEngine::RefreshControllerPair(const QScsiController& first, const QScsiController& second) {
    Engine().RefreshControllerPair(first, second);
}
