// The controller settings: rebuild and expand priority, the cache ratio, the
// box name of an external controller, the surface-scan delay, the cache
// setting of each logical drive, and clearing the whole configuration. Every
// change goes to the working copy of the image; values outside what the
// pages offer change nothing, nor does a value the pages show as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ControllerPath.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class QLogicalDrive;
class QScsiController;

namespace Service {

// The bounds of the surface-scan delay the pages show.
inline constexpr int kSurfaceScanDelayMin = 1;
inline constexpr int kSurfaceScanDelayMax = 30;

// The codes of a change of the settings that a save writes only beside a
// logical drive, refused on a controller without one (the scripting mode's
// codes of these settings, which its messages name).
inline constexpr int kCacheRatioNotWritten = 2822;
inline constexpr int kRebuildPriorityNotWritten = 2823;
inline constexpr int kExpandPriorityNotWritten = 2824;
inline constexpr int kBoxNameNotWritten = 2851;
// The connection names go with the controller parameters; a save refuses them
// likewise (the scripting mode's code of a refused host access setting).
inline constexpr int kConnectionNamesNotWritten = 2853;

class ControllerSettingsService {
public:
    // A path without a controller gives a service that is not valid and
    // changes nothing.
    explicit ControllerSettingsService(std::unique_ptr<ContextCapsule> path);
    ControllerSettingsService(const ControllerSettingsService&) = delete;
    ControllerSettingsService& operator=(const ControllerSettingsService&) = delete;
    ~ControllerSettingsService();

    bool IsValid() const;

    // The family's preset ratios in preset order, read share in the low byte.
    std::vector<std::uint16_t> GetCacheRatioPresets();
    // The levels each priority can take whether or not the controller holds
    // a logical drive, and the setters that take them so, for the scripting
    // mode, whose input makes the logical drives after the settings (its save
    // refuses what would not be written).
    std::vector<std::int32_t> GetRebuildPriorityLevels();
    std::vector<std::int32_t> GetExpandPriorityLevels();
    void WriteRebuildPriority(std::int32_t choice);
    void WriteExpandPriority(std::int32_t choice);
    void WriteCacheRatio(const Unit::Percent& ratio);
    void WriteBoxName(const std::string& name);

    // REBUILD_PRIORITY_CHOICES, EXPAND_PRIORITY_CHOICES: the levels; only the
    // current one on a controller without a logical drive.

    std::vector<std::int32_t> GetRebuildPriorityChoices();
    std::vector<std::int32_t> GetExpandPriorityChoices();
    std::int32_t GetRebuildPriority();
    std::int32_t GetExpandPriority();
    std::int32_t GetHasDataLoss();
    std::int32_t GetHasValidPartition();
    std::int32_t GetHasSwvrSectors();
    std::vector<std::uint16_t> GetCacheRatioChoices();
    std::uint16_t GetCacheRatio();
    std::vector<std::string> GetLogicalDriveCacheChoices();
    std::vector<std::string> GetLogicalDriveCacheEnabledChoices();
    std::string GetMaxBoxNameLength();
    std::string GetBoxName();
    std::string GetFocus();
    std::string GetSurfaceScanDelay();
    std::string GetSurfaceScanDelayMin();
    std::string GetSurfaceScanDelayMax();

    // "CLEAR".
    void Clear(JErrorReceiver& receiver);
    // REBUILD_PRIORITY, EXPAND_PRIORITY: 55 and 77 write their codes, any
    // other choice code 0. These and CACHE_RATIO refuse a change on a
    // controller without a logical drive, which a save would not write.
    void SetRebuildPriority(const Option::EnChoice& choice, JErrorReceiver& receiver);
    void SetExpandPriority(const Option::EnChoice& choice, JErrorReceiver& receiver);
    // CACHE_RATIO: read share, write share; together above 100 changes nothing.
    void SetCacheRatio(const Unit::Percent& ratio, JErrorReceiver& receiver);
    // "BOXNAME": a name longer than the maximum length changes nothing; a
    // change is refused on a controller without a logical drive.
    void SetBoxName(const std::string& name, JErrorReceiver& receiver);
    // ENABLE_LDRIVE_CACHE, DISABLE_LDRIVE_CACHE: a key naming no logical
    // drive of the controller changes nothing.
    void EnableLogicalDriveCache(const std::string& key, JErrorReceiver& receiver);
    void DisableLogicalDriveCache(const std::string& key, JErrorReceiver& receiver);
    // SURFACE_SCAN_SET_DELAY: a number outside the bounds changes nothing.
    void SetSurfaceScanDelay(const std::string& text, JErrorReceiver& receiver);

    const GetServiceMethodTables<ControllerSettingsService>& GetMethodTables() const;
    const SetServiceMethodTables<ControllerSettingsService>& SetMethodTables() const;

private:
    // The logical drive a focus key names; null when the controller has none.
    QLogicalDrive* DriveOfKey(const std::string& key) const;
    void SetDriveCache(const std::string& key, std::uint8_t enabled);
    // True when the controller holds no logical drive: the setting stays,
    // and a change is reported with code.
    bool RefusedWithoutLogicalDrive(bool changed, int command, int code, JErrorReceiver& receiver);

    CSignature marker_;
    ControllerPath path_;
};

}  // namespace Service
