// The logical-drive wizard's service: what a new logical drive on the
// focused array can be, and its RAID level, stripe size, size, geometry,
// accelerator and source volume, each change applied to the image at once.
// A fresh creation aspect answers every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/ServiceMethodTables.h"
#include "model/keys/AspectHandle.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class CreateLogicalDriveAspect;
class QArray;
class QScsiController;

namespace Service {

class ServiceCapabilityReceiver;
class ServiceParameterReceiver;

class LogicalDriveCreateService {
public:
    // A path without a controller or an existing array gives a service that
    // is not valid: its values are empty and its commands change nothing.
    explicit LogicalDriveCreateService(std::unique_ptr<ContextCapsule> path);
    LogicalDriveCreateService(const LogicalDriveCreateService&) = delete;
    LogicalDriveCreateService& operator=(const LogicalDriveCreateService&) = delete;
    ~LogicalDriveCreateService();

    bool IsValid() const;
    // From now on the service keeps the aspect of the drive it names for its
    // later calls, instead of a fresh one (two controller copies) for each:
    // for a caller that edits the drive through this service alone. The
    // tables that try levels out still take a fresh aspect.
    void HoldAspect() { holds_ = true; }

    // "RAID_CHOICES", "MAX_BOOT_CHOICES", "LDRIVE_CACHE_CHOICES".
    std::vector<std::int32_t> GetRaidChoices();
    std::vector<std::int32_t> GetMaxBootChoices();
    std::vector<std::int32_t> GetCacheChoices();
    // "RAID_CHOICES_WITH_MAX_DRIVES": the levels on offer the array has too
    // many data drives for.
    std::vector<std::int32_t> GetRaidChoicesWithMaxDrives();
    // "LDRIVE_VOLUME_TYPE_CHOICES".
    std::vector<std::int32_t> GetVolumeTypeChoices();
    // "RAID", "IS_MAX_BOOT", "LDRIVE_CACHE", "IS_LDRIVE_LIMIT_REACHED",
    // "IS_RESOURCE_VOLUME_POSSIBLE", "LDRIVE_VOLUME_TYPE".
    std::int32_t GetRaid();
    std::int32_t IsMaxBoot();
    std::int32_t GetCache();
    std::int32_t IsLogicalDriveLimitReached();
    std::int32_t IsResourceVolumePossible();
    std::int32_t GetVolumeType();
    // "STRIPE_CHOICES", "LDRIVE_SIZE_CHOICES", "LDRIVE_ADVANCED_ALL_STRIPES".
    std::vector<std::uint64_t> GetStripeChoices();
    std::vector<std::uint64_t> GetSizeChoices();
    std::vector<std::uint64_t> GetAllStripes();
    // "STRIPE", "LDRIVE_SIZE".
    std::uint64_t GetStripe();
    std::uint64_t GetSize();
    // "LDRIVE_ADVANCED_SIZE_TABLE", "LDRIVE_ADVANCED_DEFAULT_STRIPE_SIZE_TABLE",
    // "SOURCE_VOLUME_CHOICES".
    std::vector<std::string> GetSizeTable();
    std::vector<std::string> GetDefaultStripeSizeTable();
    std::vector<std::string> GetSourceVolumeChoices();
    // "SOURCE_VOLUME": the source drive's number + 1; "256" for none.
    std::string GetSourceVolume();

    // "CREATE_LDRIVE": applies the current parameters.
    void CreateLogicalDrive(JErrorReceiver& receiver);
    // "RAID", "MAX_BOOT", "LDRIVE_CACHE": choice ids.
    void SetRaid(const Option::EnChoice& choice, JErrorReceiver& receiver);
    void SetMaxBoot(const Option::EnChoice& choice, JErrorReceiver& receiver);
    void SetCache(const Option::EnChoice& choice, JErrorReceiver& receiver);
    // "LDRIVE_SIZE" in sectors; its faults are not reported.
    void SetSize(const unsigned long long& sectors, JErrorReceiver& receiver);
    // "STRIPE" in sectors; a value above 65535 changes nothing.
    void SetStripe(const unsigned long long& sectors, JErrorReceiver& receiver);
    // "SOURCE_VOLUME": "0" or no number makes a data volume; n a resource
    // volume of drive n - 1 when that drive is a candidate; else nothing.
    void SetSourceVolume(const std::string& text, JErrorReceiver& receiver);

    const GetServiceMethodTables<LogicalDriveCreateService>& GetMethodTables() const;
    const SetServiceMethodTables<LogicalDriveCreateService>& SetMethodTables() const;

private:
    // A new aspect of the focused drive, else of the array; the one kept for
    // the drive when the service holds it.
    AspectHandle<CreateLogicalDriveAspect> GetAspect();
    AspectHandle<CreateLogicalDriveAspect> FreshAspect();
    // The answer of read on the aspect with the controller active (a fresh
    // one when read changes it); the empty value when the service or the
    // aspect is not valid.
    template <class Read>
    auto WithAspect(Read read, bool changes = false);
    template <class Read>
    auto WithFreshAspect(Read read);
    // Reports into the service's receivers.
    void Describe(CreateLogicalDriveAspect& aspect);
    void ReadParameters(CreateLogicalDriveAspect& aspect);
    // Runs change on a fresh aspect, the faults going to the receiver past
    // the filter (none without one), then applies it unless change refused
    // the value.
    template <class Change>
    void Edit(JErrorReceiver& receiver, bool filtered, bool excludeLevels, Change change);

    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
    QScsiController* controller_ = nullptr;
    QArray* array_ = nullptr;
    LogicalDriveContext* drive_ = nullptr;
    std::unique_ptr<ServiceCapabilityReceiver> capabilities_;
    std::unique_ptr<ServiceParameterReceiver> parameters_;
    bool holds_ = false;
    AspectHandle<CreateLogicalDriveAspect> kept_;
    const QLogicalDrive* keptFor_ = nullptr;
};

}  // namespace Service
