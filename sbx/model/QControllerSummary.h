// The record a controller node keeps of its configuration as last read, and
// the flags a re-read of the controller sets when something changed.
#pragma once

#include "model/values/CommandTables.h"

class DKey;
class QScsiController;

class QControllerSummary {
public:
    // Flag bits, in the order of the two flag bytes.
    enum Flag {
        SameController = 0,
        ConfigurationChanged = 1,
        CacheRecorded = 2,
        HasLogicalDrives = 3,
        LogicalDriveRemoved = 4,
        LogicalDriveReconfigured = 5,
        SettingsChanged = 6,
        ArrayChanged = 7,
        ArrayRemoved = 8,
        AccessListChanged = 9,
        OrderChanged = 10,
        SurfaceDelayChanged = 11,
        HostAttributesChanged = 12,
    };

    QControllerSummary();
    explicit QControllerSummary(QScsiController& controller);
    QControllerSummary(const QControllerSummary& other);
    QControllerSummary& operator=(const QControllerSummary& other);
    ~QControllerSummary();

    // Equal when the summary keys are.
    bool operator==(const QControllerSummary& other) const;
    // Re-reads a copy of the controller and sets the flags.
    void Refresh(QScsiController& controller);
    Ssp2ACLEntriesData GetAccessList() const;

    bool GetFlag(Flag flag) const;
    void SetFlag(Flag flag, int value);  // value 0 or 1
    bool IsOnlyOrderChanged() const;
    DKey GetKey() const;
    void SetKey(const DKey& key);
};
