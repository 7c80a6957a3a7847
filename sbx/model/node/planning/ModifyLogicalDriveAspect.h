// Plans the changes to an existing logical drive that leave its layout
// alone: its array-accelerator setting, on a private copy of its controller,
// and, where selective storage presentation can be used, its host access,
// written into the live controller only by Apply.
#pragma once

#include <cstdint>
#include <memory>

#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class LogicalDriveCapabilityReceiver;
class LogicalDriveHostAccess;
class LogicalDriveParameterReceiver;
class QArray;
class QError;
class QLogicalDrive;
class QScsiController;

inline constexpr int kFaultLogicalDriveRebuilding = 1090;  // 776 or 778
inline constexpr int kFaultLogicalDriveExpanding = 1089;   // 775 or 777

class ModifyLogicalDriveAspect : public CSignature {
public:
    // The context names the live controller, array and drive; an incomplete
    // one gives an aspect that is not valid and changes nothing.
    explicit ModifyLogicalDriveAspect(const ContextCapsule& context);
    ModifyLogicalDriveAspect(const ModifyLogicalDriveAspect&) = delete;
    ModifyLogicalDriveAspect& operator=(const ModifyLogicalDriveAspect&) = delete;
    ~ModifyLogicalDriveAspect();

    bool IsValid() const;
    // Plans the setting on the private drive.
    void SetArrayAccelerator(uint8_t enabled);
    uint8_t GetArrayAccelerator() const { return accelerator_; }
    // Stores the receiver and, when the accelerator can be set, tells it the setting.
    void SetReceiver(LogicalDriveParameterReceiver* receiver);
    // Forgets the receiver when it is the stored one.
    void ClearReceiver(LogicalDriveParameterReceiver* receiver);
    // Whether the accelerator can be set, then whether host access can.
    void Describe(LogicalDriveCapabilityReceiver& receiver) const;
    bool IsAcceleratorSupported() const;
    bool CanUseSsp() const;
    // The host access planned for the private drive; null where the
    // controller cannot use selective storage presentation.
    LogicalDriveHostAccess* GetHostAccess() const { return hostAccess_.get(); }
    // Writes the planned setting and host access into the live drive,
    // resynchronises its array and updates the drive roles.
    void Apply();

    // The private copies, for inspection.
    const QScsiController* GetPrivateController() const { return controller_.get(); }
    QLogicalDrive* GetPrivateDrive() const { return drive_; }

    // With the context's controller active, refuses the first of: a failed
    // physical drive of the array (299), a failed or misconnected drive
    // (271), a drive rebuilding or queued for it (1090), a drive expanding
    // or queued for it (1089). A context without its array and drive is
    // refused with 299.
    static bool CanModify(const ContextCapsule& context, QError& error);

private:
    ContextHandle context_;
    std::unique_ptr<QScsiController> controller_;
    QArray* array_ = nullptr;
    QLogicalDrive* drive_ = nullptr;
    LogicalDriveParameterReceiver* receiver_ = nullptr;
    uint8_t accelerator_ = 0;
    std::unique_ptr<ContextCapsule> accessContext_;
    std::unique_ptr<LogicalDriveHostAccess> hostAccess_;
};
