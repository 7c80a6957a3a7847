// The RAID-level and stripe-size migration pages of an existing logical
// drive: the levels and stripe sizes it can move to, the default stripe size
// of each level, and the move itself in the image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/ServiceMethodTables.h"
#include "model/keys/AspectHandle.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class LogicalDriveRaidAndStripeSizeMigrationAspect;
class QError;
class QLogicalDrive;
class QScsiController;

namespace Service {

class LogicalDriveMigrateService {
public:
    // A path without a controller or a logical drive gives a service that is
    // not valid, answers empty values and changes nothing.
    explicit LogicalDriveMigrateService(std::unique_ptr<ContextCapsule> path);
    LogicalDriveMigrateService(const LogicalDriveMigrateService&) = delete;
    LogicalDriveMigrateService& operator=(const LogicalDriveMigrateService&) = delete;
    ~LogicalDriveMigrateService();

    bool IsValid() const;

    // "RAID_CHOICES": the levels the drive can move to; empty when it may not move.
    std::vector<std::int32_t> GetRaidChoices();
    // "LDRIVE_CACHE_CHOICES", "MAX_BOOT_CHOICES", "LDRIVE_SIZE_CHOICES": always empty.
    std::vector<std::int32_t> GetCacheChoices();
    std::vector<std::int32_t> GetMaxBootChoices();
    std::vector<std::uint64_t> GetSizeChoices();
    // "RAID", "LDRIVE_CACHE", "IS_MAX_BOOT".
    std::int32_t GetRaid();
    std::int32_t GetCache();
    std::int32_t IsMaxBoot();
    // "STRIPE_CHOICES": the stripe sizes of the current level the drive can take.
    std::vector<std::uint64_t> GetStripeChoices();
    // "LDRIVE_ADVANCED_ALL_STRIPES": the controller's RAID 0 stripe sizes.
    std::vector<std::uint64_t> GetAllStripes();
    // "STRIPE", "LDRIVE_SIZE".
    std::uint64_t GetStripe();
    std::uint64_t GetSize();
    // "LDRIVE_ADVANCED_DEFAULT_STRIPE_SIZE_TABLE", "LDRIVE_ADVANCED_STRIPE_TABLE":
    // "<level keyword>-<stripe size>" rows; the image is not changed.
    std::vector<std::string> GetDefaultStripeSizeTable();
    std::vector<std::string> GetStripeTable();
    std::string GetFocus();

    // "RAID", "STRIPE": only a level of RAID_CHOICES and a size of
    // STRIPE_CHOICES is taken; anything else is reported and changes nothing.
    void SetRaid(const Option::EnChoice& choice, JErrorReceiver& receiver);
    void SetStripe(const unsigned long long& size, JErrorReceiver& receiver);

    const GetServiceMethodTables<LogicalDriveMigrateService>& GetMethodTables() const;
    const SetServiceMethodTables<LogicalDriveMigrateService>& SetMethodTables() const;

private:
    AspectHandle<LogicalDriveRaidAndStripeSizeMigrationAspect> GetAspect();
    // RAID_CHOICES over an aspect the caller holds.
    std::vector<std::int32_t> RaidChoicesOf(LogicalDriveRaidAndStripeSizeMigrationAspect& aspect);
    // The rows each level of RAID_CHOICES adds once the aspect holds it.
    template <class Rows>
    std::vector<std::string> TableOf(Rows rowsOf);
    // Reports a refused command: why the drive cannot migrate, else the
    // refusal, else the notOffered fault.
    void Refuse(int command, unsigned long long value, QError error, int notOffered, JErrorReceiver& receiver);

    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
    QScsiController* controller_ = nullptr;
    QLogicalDrive* drive_ = nullptr;
};

}  // namespace Service
