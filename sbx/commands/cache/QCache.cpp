// The per-controller command cache and its accessors.
#include "commands/cache/QCache.h"

#include "commands/binding/QBusInterface.h"

// Null until a cache is set as current, so users have to test it, as QCachedDirectDataAtom does
// below.
QCache* QCurrentCache::s_processCurrentCache = nullptr;

namespace {
// Positions in the identify-controller data. The value at 53 counts only when bit 0x80 of the byte
// at 41 is set.
constexpr int kExtendedTargetsOffset = 41;
constexpr uint8_t kExtendedTargetsBit = 0x80;
constexpr int kMaxTargetsOffset = 53;
}  // namespace

// Sends nothing to the controller; commands are read later on demand. The bus is kept by address
// and has to outlive the cache, while the capability set is cloned and may go away after the call.
QCache::QCache(QBusInterface& bus, unsigned short handle, uint16_t busCount, uint16_t targetCount,
               uint16_t logicalDriveCount, uint16_t busEntryCount, const ICommandCapabilitySet& capabilities)
    : executor_(bus, handle),
      handle_(handle),
      bus_(&bus),
      busCount_(busCount),
      targetCount_(targetCount),
      logicalDriveCount_(logicalDriveCount),
      busEntryCount_(busEntryCount),
      table_(std::make_unique<CommandTable>(busCount, targetCount, logicalDriveCount, busEntryCount)),
      capabilities_(capabilities.Clone()) {}

// Gives the copy its own held commands and capability set, so changing one cache leaves the
// other's alone. The bus interface stays shared.
QCache::QCache(const QCache& other)
    : QSignature(other),
      executor_(other.executor_),
      handle_(other.handle_),
      bus_(other.bus_),
      busCount_(other.busCount_),
      targetCount_(other.targetCount_),
      logicalDriveCount_(other.logicalDriveCount_),
      busEntryCount_(other.busEntryCount_),
      table_(std::make_unique<CommandTable>(*other.table_)),
      capabilities_(other.capabilities_->Clone()) {}

QCache::~QCache() {
    table_.reset();
    capabilities_.reset();
}

bool QCache::IsValid() const {
    return QSignature::IsValid() && executor_.IsValid() && table_ && capabilities_ && capabilities_->IsValid();
}

// Drops the recorded faults and the held data together, so later reads start afresh. The
// capability set and the dimensions stay.
void QCache::Invalidate() {
    executor_.ClearFaults();
    table_->ResetAll();
}

bool QCache::IsControllerUnavailable() const {
    // The wrapper answers true when the library reports the controller not active.
    if (bus_->isActive(handle_)) return true;
    // The controller can look active now and still have failed a command as unavailable earlier,
    // so the recorded faults are searched for that one code.
    QErrorListIterator faults = executor_.GetFaults();
    const unsigned short unavailable[] = {kFaultControllerUnavailable};
    faults.SelectCodes(unavailable, 1);
    return faults.HasCurrent();
}

// The clone is complete before the old set is released, so passing the cache's own current set
// works too.
void QCache::SetCapabilities(const ICommandCapabilitySet& capabilities) { capabilities_ = capabilities.Clone(); }

QCommand* QCache::Held(QCommand* held) {
    // A key beyond the cache's dimensions has no place: record it as a failed command.
    if (held == nullptr) executor_.AddFault(kFaultCommandFailed);
    return held;
}

void QCache::Store(QCmdLockManagement& command) {
    command.SetDataValid(true);
    Held(table_->StoreController(command));
}

// The common path of the Send methods: a missing holder or key leaves a fault and nothing is
// written.
void QCache::Send(QCommand* held) {
    if (Held(held)) executor_.WriteIfFilled(*held);
}

void QCache::SendCtlrParameters() { Send(table_->Controller(QCmdCtlrParameters::kCode)); }

// Builds the configuration from the held cache status, not from the held QCmdSetCacheConfig, so
// edits have to be made in the status command to reach the controller.
void QCache::SendCacheConfig() {
    QCommand* sensed = Held(table_->Controller(QCmdSenseCacheStatus::kCode));
    if (sensed == nullptr) return;
    QCmdSetCacheConfig config(*sensed);
    executor_.WriteIfFilled(config);
}

void QCache::SendConnectionNameWWNMapping() { Send(table_->Controller(QCmdConnectionNameWWNMapping::kCode)); }

void QCache::SendSsp2ACL() { Send(table_->Controller(QCmdSsp2ACL::kCode)); }

void QCache::SendReorderLogicalDrives() { Send(table_->Controller(QCmdReorderLogicalDrives::kCode)); }

void QCache::SendSetSurfaceDelay() { Send(table_->Controller(QCmdSetSurfaceDelay::kCode)); }

void QCache::SendHostAttributes() { Send(table_->Controller(QCmdHostAttributes::kCode)); }

void QCache::SendLogDrvMBR(uint8_t drive) { Send(table_->LogicalDrive(QCmdLogDrvMBR::kCode, drive)); }

void QCache::SendChangeLogDrvConfig(uint8_t drive) {
    // The cast passes null through, so a missing key and a command of another class both end at
    // the next line. The change command is then built from the same held configuration that
    // SendSetLogDrvConfig sends.
    auto* held = dynamic_cast<QCmdSetLogDrvConfig*>(Held(table_->LogicalDrive(QCmdSetLogDrvConfig::kCode, drive)));
    if (held == nullptr) return;
    QCmdChangeLogDrvConfig change(*held);
    executor_.WriteIfFilled(change);
}

void QCache::SendSetLogDrvConfig(uint8_t drive) { Send(table_->LogicalDrive(QCmdSetLogDrvConfig::kCode, drive)); }

void QCache::SendACL(uint8_t drive) { Send(table_->LogicalDrive(QCmdACL::kCode, drive)); }

void QCache::SendMnPParameters(uint8_t bus, uint8_t target, uint8_t index) {
    QCmdMnPParameters command(bus, target, index);
    Fetch(command);
    // Comes after Fetch so that the index passed in is the one stored and written, whatever the
    // fetched data held.
    command.SetDriveIndex(index);
    Store(command);
    executor_.WriteIfFilled(command);
}

void QCache::SendPhysDrvMBR(uint8_t bus, uint8_t target) {
    const uint8_t index = MakeDriveIndex(bus, target, *this);
    Send(table_->PhysicalDrive(QCmdPhysDrvMBR::kCode, bus, target, index));
}

// Sends directly instead of through the executor, because the caller needs the raw result. The
// executor therefore does not see a failure by itself, and it has to be recorded here.
int QCache::SendLockManagement(QCmdLockManagement& command) {
    Fetch(command);
    const int result = command.Send(*bus_, handle_);
    if (!command.Succeeded()) executor_.RecordFault(command);
    return result;
}

// Stores before writing, so the cache holds the new LED state even when the write fails.
void QCache::StoreAndWrite(QCmdBlinkDriveTrayLEDs& command) {
    Store(command);
    executor_.Write(command);
}

void QCache::WriteSsp2Disable() {
    QCmdSsp2Disable command;
    executor_.Write(command);
}

// Works on a temporary command: the held commands of the drive are not touched, so data read
// before stays in the cache until it is invalidated.
void QCache::WritePhysDrvFactoryInit(uint8_t bus, uint8_t target, uint8_t index) {
    QCmdPhysDrvFactoryInit command(bus, target, index);
    executor_.Write(command);
}

void QCache::WritePhysDrvBR(uint8_t bus, uint8_t target, unsigned short block) {
    QCmdPhysDrvBR command(bus, target, block);
    executor_.Write(command);
}

int QCache::FlashFirmware(const void* image, int length) {
    QCmdFlashFirmware command(image, length);
    // The data comes from the image rather than from a read, so the command is marked valid by
    // hand before the write.
    command.SetDataValid(true);
    executor_.Write(command);
    return CommandExecutor::FaultCode(command);
}

void QCache::ManageOSRegistration(uint8_t drive, int operation) {
    QCmdManageOSRegistration command(drive);
    command.SetOperation(operation);
    executor_.Write(command);
}

// The shared core of the TryRead methods. The return value and ok agree on both paths: false for a
// key without a place, which also leaves a fault, and otherwise whether the read succeeded.
bool QCache::Probe(QCommand* held, bool& ok) {
    ok = false;
    if (Held(held) == nullptr) return false;
    executor_.Read(*held);
    ok = held->Succeeded();
    return ok;
}

bool QCache::TryReadController(int code, bool& ok) { return Probe(table_->Controller(code), ok); }

bool QCache::TryReadLogicalDrive(int code, uint8_t drive, bool& ok) {
    return Probe(table_->LogicalDrive(code, drive), ok);
}

bool QCache::TryReadPhysicalDrive(int code, uint8_t bus, uint8_t target, bool& ok) {
    // Working out the index fetches the identify data, so this can cause a controller read before
    // the probe itself.
    const uint8_t index = MakeDriveIndex(bus, target, *this);
    return Probe(table_->PhysicalDrive(code, bus, target, index), ok);
}

bool QCache::TryReadNonDiskDevice(int code, uint8_t bus, uint8_t target, bool& ok) {
    const uint8_t index = MakeDriveIndex(bus, target, *this);
    return Probe(table_->NonDiskDevice(code, bus, target, index), ok);
}

bool QCache::TryReadBus(int code, uint8_t bus, uint8_t entry, bool& ok) {
    return Probe(table_->Bus(code, bus, entry), ok);
}

uint32_t QCache::GetDeviceBus() const { return bus_->DeviceBus(handle_); }

uint32_t QCache::GetSubsystemID() const { return bus_->SubsystemID(handle_); }
bool QCache::IsFibreArrayController() const { return bus_->DeviceInterface(handle_) == kNexaInterfaceFibreArray; }

int QCache::GetWorldWideName(void* buffer, int length) const {
    // A negative length becomes 0; converted directly, -1 would turn into the largest unsigned
    // value and overstate the buffer.
    return bus_->GetWorldWideName(handle_, static_cast<char*>(buffer), length > 0 ? unsigned(length) : 0);
}

void QCache::GetFailSafeSettings(int& first, int& second) const {
    // Starts at zero so that both outputs are defined even if the call writes nothing.
    int words[2] = {0, 0};
    bus_->GetFailSafeSettings(words);
    first = words[0];
    second = words[1];
}

bool QCache::RescanBus() const { return bus_->RescanSCSIBus(handle_) == kNexaResultSuccess; }

CommandExecutor QCache::GetExecutor() const {
    CommandExecutor copy(executor_);
    // The caller's executor starts without the faults this cache has collected.
    copy.ClearFaults();
    return copy;
}

// Both values start at their defaults, so data that cannot be read means plain addressing. With
// 0x80 set in the flags the reported target count is used after bounding; with all-zero data, as
// in a zeroed answer, the default count applies and the reported one is ignored.
DriveAddressing QCache::GetDriveAddressing() {
    QCmdIdController identify;
    Fetch(identify);
    uint8_t flags = 0, targets = kDefaultTargetsPerBus;
    identify.SetCursor(kExtendedTargetsOffset).Get(flags);
    identify.SetCursor(kMaxTargetsOffset).Get(targets);
    DriveAddressing addressing;
    addressing.extendedTargets = (flags & kExtendedTargetsBit) != 0;
    addressing.targetsPerBus = addressing.extendedTargets ? BoundTargetsPerBus(targets) : kDefaultTargetsPerBus;
    return addressing;
}

// Fetches the identify data on each call; a loop over many drives can take GetDriveAddressing once
// and use the overload that accepts it.
unsigned char MakeDriveIndex(unsigned bus, unsigned target, QCache& cache) {
    return MakeDriveIndex(bus, target, cache.GetDriveAddressing());
}

bool QCachedDirectDataAtom::IsCacheValid() const {
    QCache* cache = QCurrentCache::Get();
    return cache != nullptr && cache->IsValid();
}

// Not the opposite of IsCacheValid: a valid cache that has recorded a fault is unusable as well.
// The controller is asked last, when there is a cache and it has no faults.
bool QCachedDirectDataAtom::IsCacheUnusable() const {
    QCache* cache = QCurrentCache::Get();
    return cache == nullptr || cache->HasFaults() || cache->IsControllerUnavailable();
}
