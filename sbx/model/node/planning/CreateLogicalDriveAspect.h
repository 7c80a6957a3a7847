// Plans a new logical drive on an array, or the re-creation of an existing
// one, on two private copies of its controller: the working copy holds the
// planned drive with every parameter written into it, the comparison copy
// holds the array without it and measures how large the drive may become.
// Each setter fires a table of update rules (which repair and write the
// dependent parameters) and a table of notification rules (which tell the
// receivers the values and the warnings); Apply writes the plan into the live
// controller's array.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class ControllerRaidTable;
class ErrorReceiver;
class LogicalDriveCapabilityReceiver;
class LogicalDriveHostAccess;
class LogicalDriveParameterReceiver;
class QArray;
class QError;
class QLogicalDrive;
class QScsiController;
namespace public_RAID {
class Raid;
}

class CreateLogicalDriveAspect : public CSignature {
public:
    // The keys a setter fires its rules with.
    enum Key : int32_t {
        kAllParameters = 0,
        kRaidLevelKey = 1,
        kStripeSizeKey = 2,
        kGeometryKey = 3,
        kSizeKey = 4,
        kAcceleratorKey = 5,
        kOwnerKey = 6,
    };
    static constexpr uint8_t kNoOwner = 33;
    static constexpr uint16_t kDefaultGeometry = 0xFD00;
    static constexpr uint16_t kMaxBootGeometry = 0xFE00;

    // A context naming a controller and an array plans a new drive; one that
    // also names a logical drive re-creates that drive. A context without
    // them gives an aspect that is not valid and changes nothing.
    explicit CreateLogicalDriveAspect(const ContextCapsule& context);
    CreateLogicalDriveAspect(const CreateLogicalDriveAspect&) = delete;
    CreateLogicalDriveAspect& operator=(const CreateLogicalDriveAspect&) = delete;
    ~CreateLogicalDriveAspect();

    // Also false without a RAID level: no level fits the array, or a
    // re-created drive has a code without one.
    bool IsValid() const;

    // Update rules run only when the value changes, notifications always.
    // Without a RAID level nothing runs.
    void SetRaid(const public_RAID::Raid& level);
    void SetStripeSize(uint16_t sectors);
    void EnableMaxBoot();
    void DisableMaxBoot();
    void SetSize(uint64_t sectors);
    void SetArrayAccelerator(uint8_t enabled);
    void SetOwner(uint8_t owner);
    void ClearOwner();
    // Reads the parameters again, then runs both tables for every parameter.
    void Reinitialise();

    // A receiver attached gets every value at once; detaching forgets it only
    // when it is the one attached.
    void AttachParameterReceiver(LogicalDriveParameterReceiver* receiver);
    void DetachParameterReceiver(LogicalDriveParameterReceiver* receiver);
    // Several receivers may be attached at once; warnings go to the one
    // attached last, and each one leaves on its own.
    void AttachErrorReceiver(ErrorReceiver* receiver);
    void DetachErrorReceiver(ErrorReceiver* receiver);

    // The levels on offer, then whether the accelerator, the stripe size,
    // the maximum-boot geometry, host access and an owner can be chosen.
    void Describe(LogicalDriveCapabilityReceiver& receiver) const;
    // Writes the plan into the live controller; the aspect stays usable.
    void Apply();

    // With the context's controller active, refuses the first of: no free
    // logical-drive number (283 with the array and controller keys), a
    // failed drive in the array (299), no free space (1047). A context
    // without its controller and array is refused with 1047.
    static bool CanCreate(const ContextCapsule& context, QError& error);
    bool CanUseSsp(QError& error) const;

    // The new drive's host access, edited on the aspect's own context pointed
    // at the working controller, array and drive; null unless the controller
    // can use selective storage presentation.
    LogicalDriveHostAccess* GetAccessSettings() const { return accessSettings_.get(); }
    uint8_t GetLogicalDriveNumber() const { return number_; }
    // Measured on the comparison array, which lacks the planned drive.
    uint64_t GetMaximumSize(const public_RAID::Raid& level, uint16_t stripeSize, uint16_t geometryCode) const;
    uint64_t GetMaximumRawSize(const public_RAID::Raid& level, uint16_t stripeSize, uint16_t geometryCode) const;
    bool IsAcceleratorAvailable() const;

    // The current parameters.
    const public_RAID::Raid* GetRaidLevel() const { return level_.get(); }
    uint16_t GetStripeSize() const { return stripeSize_; }
    uint16_t GetGeometryCode() const { return geometryCode_; }
    uint64_t GetRequestedSize() const { return size_; }
    uint8_t GetArrayAccelerator() const { return accelerator_; }
    uint8_t GetOwner() const { return owner_; }
    bool IsRecreation() const { return recreate_ != 0; }
    // The private copies, for inspection.
    const QLogicalDrive* GetPlannedDrive() const { return newDrive_; }
    const QArray* GetComparisonArray() const { return comparisonArray_; }

private:
    using Action = void (CreateLogicalDriveAspect::*)();
    using Guard = bool (CreateLogicalDriveAspect::*)() const;
    struct Rule {
        int32_t key;
        Action action;
        Guard guard;  // null: always
    };
    static const Rule kUpdateRules[16];
    static const Rule kNotifyRules[31];

    // The working copies and a level: what every rule needs.
    bool HasPlan() const;
    void RunRules(const Rule* first, const Rule* last, int32_t key);
    void FireUpdateRules(int32_t key);
    void FireNotifyRules(int32_t key);
    void BuildLevelList();
    void ClearOwnerChoices() { owners_.clear(); }
    void ReadParameters();
    void CollectUsableStripeSizes(std::set<uint16_t>& sizes, const public_RAID::Raid& level,
                                  uint16_t geometryCode) const;
    bool HasUsableStripeSizes() const;
    bool IsMaxBootNeutral() const;
    void SetGeometry(uint16_t code);
    void Report(const QError& fault) const;

    // Update actions: each writes into the planned drive with the working
    // controller active, then refreshes the drive and the working array.
    template <class Write>
    void WriteIntoDrive(Write write, bool resyncArray = true);
    void WriteRaidCode();
    void ValidateStripeSize();
    void DefaultStripeSize();
    void RefreshStripeSizes();
    void ClampSize();
    void MaximiseSize();
    void WriteGeometryCode();
    void WriteAccelerator();
    void NoAction() {}

    // Notification actions.
    void SendRaidLevel();
    void SendStripeSizes();
    void SendStripeSize();
    void SendGeometryCode();
    void SendSize();
    void SendRawSize();
    void SendMaximumSize();
    void SendMaximumRawSize();
    void SendAccelerator();
    void SendOwner();
    void ReportTooManyDrives();
    void ReportNothingFits();
    void ReportSizeNotExact();
    void ReportBeyondGeometryLimit();

    // Guards.
    bool HasParameterReceiver() const { return parameterReceiver_ != nullptr; }
    bool HasOwnerChoices() const { return !owners_.empty(); }
    bool HasTooManyDrives() const;
    bool IsUsableSizeZero() const;
    bool DoesUsableSizeDiffer() const;
    bool IsBeyondGeometryLimit() const;
    bool AcceleratorAvailable() const { return IsAcceleratorAvailable(); }

    std::unique_ptr<ContextCapsule> context_;
    std::unique_ptr<QScsiController> working_;
    QArray* workingArray_ = nullptr;
    std::unique_ptr<QScsiController> comparison_;
    QArray* comparisonArray_ = nullptr;
    QLogicalDrive* newDrive_ = nullptr;
    std::unique_ptr<ControllerRaidTable> raidTable_;
    std::vector<public_RAID::Raid*> levels_;  // into the RAID table
    std::set<uint8_t> owners_;
    std::unique_ptr<public_RAID::Raid> level_;
    uint16_t stripeSize_ = 0;
    uint16_t geometryCode_ = kDefaultGeometry;
    std::set<uint16_t> stripeSizes_;
    uint64_t size_ = 0;
    uint8_t accelerator_ = 0;
    uint8_t recreate_ = 0;
    uint8_t owner_ = kNoOwner;
    uint8_t number_ = 0;
    LogicalDriveParameterReceiver* parameterReceiver_ = nullptr;
    std::vector<ErrorReceiver*> errorReceivers_;
    std::unique_ptr<ContextCapsule> accessContext_;
    std::unique_ptr<LogicalDriveHostAccess> accessSettings_;
};
