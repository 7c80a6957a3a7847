// The version bytes (82 and 83) of a controller's logical drives: the
// defaults a commit writes into changed drives, and the check that no drive
// this program made carries a version above the one it knows.
#pragma once

class QError;
class QLogicalDrive;
class QScsiController;

inline constexpr int kFaultLogicalDriveVersion = 1055;

class SysmodelVersionHandler {
public:
    explicit SysmodelVersionHandler(QScsiController* controller) : controller_(controller) {}
    virtual ~SysmodelVersionHandler() { controller_ = nullptr; }
    virtual bool IsValid() const;

    // The conditions of the rule table, in its order.
    static bool HasSeveralDataDrives(QLogicalDrive& drive);
    static bool IsBigDrive(QLogicalDrive& drive);
    static bool IsChangedOrUnversioned(QLogicalDrive& drive);

    // The first row that holds writes its two bytes; none writes nothing.
    static void ApplyVersionDefault(QLogicalDrive& drive);
    // Every changed logical drive of every array.
    void ApplyVersionDefaults();
    // A drive not on the controller yet, or one whose identifier this program made.
    static bool IsVersionChecked(const QLogicalDrive& drive);
    // True, with 1055 and the array and drive numbers, for the first checked
    // drive whose version is above 7.
    bool CheckVersion(QError& out);

private:
    QScsiController* controller_;
};
