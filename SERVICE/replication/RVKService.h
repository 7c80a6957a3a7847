// The service of scripting input: applies the items of one controller's
// sections, one at a time, to the edited controller image through the
// configuration services, and reports each refusal with a code of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/ServiceMethodTables.h"
#include "model/keys/CountedHandle.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class AutoConfigurator;
class ControllerImageContext;
class QArray;
class QLogicalDrive;
class QScsiController;

namespace Images {
class ControllerImage;
}

namespace Service {

class LogicalDriveCreateService;

class RVKService {
public:
    using Handler = void (RVKService::*)(const std::string&, JErrorReceiver&);

    // Entries of the handler table.
    enum Entry : std::size_t {
        kArrayEntry,
        kDriveEntry,
        kOnlineSpareEntry,
        kLogicalDriveEntry,
        kSectorsEntry,
        kRaidEntry,
        kStripeSizeEntry,
        kSizeEntry,
        kArrayAcceleratorEntry,
        kAutoConfigurationEntry,
        kLogicalDriveSspStateEntry,
        kSspStateEntry,
        kSspAdaptersEntry,
        kResourceVolumeOwnerEntry,
        kEntryCount
    };

    // A context that is no image context, or holds no image, gives a service
    // that is not valid.
    explicit RVKService(std::unique_ptr<ContextCapsule> context);
    RVKService(const RVKService&) = delete;
    RVKService& operator=(const RVKService&) = delete;
    ~RVKService();

    bool IsValid() const;

    // Action and method choices; the focus of the current logical drive, else
    // array, else controller.
    std::vector<std::int32_t> GetActionChoices();
    std::vector<std::int32_t> GetMethodChoices();
    std::string GetFocus();

    // The items, each taking the value text.
    void Action(const std::string& value, JErrorReceiver& receiver);
    void Method(const std::string& value, JErrorReceiver& receiver);
    void ClearConfiguration(const std::string& value, JErrorReceiver& receiver);
    void ExpandPriority(const std::string& value, JErrorReceiver& receiver);
    void RebuildPriority(const std::string& value, JErrorReceiver& receiver);
    void ReadCache(const std::string& value, JErrorReceiver& receiver);
    void WriteCache(const std::string& value, JErrorReceiver& receiver);
    void RaidArrayId(const std::string& value, JErrorReceiver& receiver);
    void SurfaceScanDelay(const std::string& value, JErrorReceiver& receiver);
    void Array(const std::string& value, JErrorReceiver& receiver);
    void Drive(const std::string& value, JErrorReceiver& receiver);
    void OnlineSpare(const std::string& value, JErrorReceiver& receiver);
    void LogicalDrive(const std::string& value, JErrorReceiver& receiver);
    void Sectors(const std::string& value, JErrorReceiver& receiver);
    void Raid(const std::string& value, JErrorReceiver& receiver);
    void StripeSize(const std::string& value, JErrorReceiver& receiver);
    void Size(const std::string& value, JErrorReceiver& receiver);
    void ArrayAccelerator(const std::string& value, JErrorReceiver& receiver);
    void LogicalDriveSspState(const std::string& value, JErrorReceiver& receiver);
    void SspState(const std::string& value, JErrorReceiver& receiver);
    void SspAdaptersWithAccess(const std::string& value, JErrorReceiver& receiver);
    void ResourceVolumeOwner(const std::string& value, JErrorReceiver& receiver);

    // Sets the failed flag and hands the code, with the keys of the
    // controller and the current array and logical drive, to the receiver.
    void ReportError(int code, JErrorReceiver& receiver);
    // A new logical drive that could not take the number asked for.
    void ReportNumberRefused(std::uint8_t number, JErrorReceiver& receiver);
    void SelectHandlers();

    const GetServiceMethodTables<RVKService>& GetMethodTables() const;
    const SetServiceMethodTables<RVKService>& SetMethodTables() const;

private:
    // Runs a table entry under the image's controller.
    void RunEntry(Entry entry, const std::string& value, JErrorReceiver& receiver);
    // The creation service of the current new logical drive, kept for the
    // keys of its section: one creation aspect answers them all. Any other
    // item lets it go, as the controller may change under it.
    LogicalDriveCreateService& Creation();
    // A fresh path naming the controller and the current array and logical drive.
    std::unique_ptr<ContextCapsule> NewPath() const;
    std::string FocusKey() const;
    // The rules for the items that need the array or the logical drive.
    bool RequireArray(JErrorReceiver& receiver);
    bool RequireLogicalDrive(JErrorReceiver& receiver);
    // The value's choice id in the scripting vocabulary.
    static int ChoiceOf(const std::string& value);
    // A RAID value's choice id, 124 becoming 123 for a two-drive mirror.
    int ParseRaid(const std::string& value) const;
    // A size text in sectors within [minimum, maximum], "Max" the maximum;
    // false when out of range or unreadable.
    static bool ParseSize(const std::string& value, std::uint64_t minimum, std::uint64_t maximum,
                          std::uint64_t& sectors);
    void SetCacheRatio(JErrorReceiver& receiver);
    // The expand and rebuild priorities, through the controller settings service.
    struct PriorityItem;
    void SetPriority(const PriorityItem& item, const std::string& value, JErrorReceiver& receiver);
    // The name of the object a focus key names, as the scripting files write it.
    std::string NameOf(const std::string& focusKey) const;
    // The key among keys whose object the scripting files write with this name.
    std::optional<std::string> KeyNamed(const std::vector<std::string>& keys, const std::string& name) const;

    void DoNothing(const std::string& value, JErrorReceiver& receiver);
    void AutoPolicy(const std::string& value, JErrorReceiver& receiver);
    void AutoRaidType(const std::string& value, JErrorReceiver& receiver);
    void AutoSpare(const std::string& value, JErrorReceiver& receiver);
    void AutoRaid(const std::string& value, JErrorReceiver& receiver);
    void CustomArray(const std::string& value, JErrorReceiver& receiver);
    void NewArrayDrives(const std::string& value, JErrorReceiver& receiver);
    void ExpandArray(const std::string& value, JErrorReceiver& receiver);
    void CustomSpares(const std::string& value, JErrorReceiver& receiver);
    void CustomLogicalDrive(const std::string& value, JErrorReceiver& receiver);
    void NewSectors(const std::string& value, JErrorReceiver& receiver);
    void ExistingSectors(const std::string& value, JErrorReceiver& receiver);
    void NewRaid(const std::string& value, JErrorReceiver& receiver);
    void MigrateRaid(const std::string& value, JErrorReceiver& receiver);
    void NewStripeSize(const std::string& value, JErrorReceiver& receiver);
    void MigrateStripeSize(const std::string& value, JErrorReceiver& receiver);
    void NewSize(const std::string& value, JErrorReceiver& receiver);
    void ExtendSize(const std::string& value, JErrorReceiver& receiver);
    void CustomAccelerator(const std::string& value, JErrorReceiver& receiver);
    void CustomLogicalDriveSsp(const std::string& value, JErrorReceiver& receiver);
    void CustomSsp(const std::string& value, JErrorReceiver& receiver);
    void CustomSspAdapters(const std::string& value, JErrorReceiver& receiver);
    void NewResourceVolumeOwner(const std::string& value, JErrorReceiver& receiver);
    void ExistingResourceVolumeOwner(const std::string& value, JErrorReceiver& receiver);

    CSignature marker_;
    // New drives keep the megabytes of their sizes while the service lives.
    QLogicalDrive::ReplicaMode replica_;
    std::unique_ptr<ContextCapsule> context_;
    Images::ControllerImage* image_ = nullptr;
    QScsiController* controller_ = nullptr;
    QArray* array_ = nullptr;
    QLogicalDrive* logicalDrive_ = nullptr;
    AutoConfigurator* configurator_ = nullptr;
    int action_;
    int method_;
    bool readCacheGiven_ = false;
    bool writeCacheGiven_ = false;
    std::uint8_t readCache_ = 0;
    std::uint8_t writeCache_ = 0;
    int sspState_;
    bool failed_ = false;
    std::array<Handler, kEntryCount> handlers_{};
    std::unique_ptr<LogicalDriveCreateService> creation_;
};

// The checks of the replication items that the other services do not have.
// The array is one the controller already holds, not one made in this edit.
bool CompareControllerDriveSets(const QArray& array);
// The array's spares may be added to.
bool CanChangeSpares(const QArray& array);
// A RAID choice as the automatic configurator's RAID code.
int ToRaidType(int choice);
// A logical drive on the array would be a mirror of two drives.
bool IsTwoDriveMirror(const QArray& array);

}  // namespace Service
