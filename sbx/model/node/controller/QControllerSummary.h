// The record a controller node keeps of its configuration as last read, and
// the flags a re-read of the controller sets when something changed.
#pragma once

#include <cstdint>

#include "model/keys/DKey.h"
#include "model/node/arrays/QArraySummary.h"
#include "model/node/arrays/QLogicalDriveSummary.h"
#include "model/keys/QSortedContainer.h"
#include "values/CommandTables.h"
#include "values/STRING.h"

class QScsiController;

class QControllerSummary {
public:
    // Flag bits: those of the two flag bytes, then the settings the commit
    // writes only beside a logical drive.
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
        // Which of the settings that the commit writes only beside a logical
        // drive differ (the controller parameters, the cache configuration,
        // the connection names); each also sets SettingsChanged.
        RebuildPriorityChanged = 13,
        ExpandPriorityChanged = 14,
        CacheRatioChanged = 15,
        BoxNameChanged = 16,
        ConnectionNamesChanged = 17,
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

    // What the last refresh found changed or gone.
    const QSortedContainer<QLogicalDriveSummary>& GetChangedLogicalDrives() const { return changedDrives_; }

private:
    // The values construction and refresh read of a controller.
    struct Reading {
        DKey key;
        uint16_t type = 0;
        uint8_t identifyByte = 0;
        uint32_t cacheStatusWord = 0;
        uint8_t parameter15 = 0;
        uint8_t parameter14 = 0;
        uint32_t readCacheSize = 0;
        uint32_t writeCacheSize = 0;
        bool cachePresent = false;
        bool external = false;
        uint8_t parameterBit = 0;
        STRING modelName{32};
        ConnectionNameWWNEntriesMap connectionNames{};
        Ssp2ACLEntriesData accessList{};
        uint32_t accessListPresent = 0;
        uint16_t surfaceDelay = 0;
        HostAttributesData hostAttributes{};
    };
    // Reads with the controller active.
    static void Read(QScsiController& controller, Reading& out);
    void CompareLogicalDrives(QScsiController& controller);
    void CompareArrays(QScsiController& controller);

    QSortedContainer<QLogicalDriveSummary> changedDrives_;
    Reading recorded_;  // the controller as built
    QSortedContainer<QLogicalDriveSummary> recordedDrives_;
    QSortedContainer<QArraySummary> recordedArrays_;
    QSortedContainer<QArraySummary> changedArrays_;
    DKey summaryKey_;
    uint32_t flags_ = 0;
};
