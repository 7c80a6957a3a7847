// Fills a controller's command cache with the commands its family and
// firmware revision allow, unit by unit, and keeps its capability set current.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "values/QSignature.h"
#include "values/QDriveBitmap.h"
#include "values/STRING.h"

class QCache;

// Bit of the loader's flag word: the identify-controller command has loaded.
inline constexpr unsigned kFirmwareRevisionKnown = 1;
// Bit of the loader's flag word: the controller is a Fibre Channel array
// controller, so the host-mode commands can reach it.
inline constexpr unsigned kFibreArrayController = 2;
inline constexpr int kEndOfTypeRows = 21;
inline constexpr int kMaxTypeRows = 21;

// What runs after a command loaded.
class QCmdLoadFunctor : public QSignature {
public:
    virtual void Apply(unsigned& flags) = 0;
};

// Marks the firmware revision as known once identify-controller loaded.
class QCmdIdCtlrLoadFunctor : public QCmdLoadFunctor {
public:
    void Apply(unsigned& flags) override { flags |= kFirmwareRevisionKnown; }
};

struct CommandTypeRow {
    int32_t controllerType;       // 21 ends the rows
    const char* minimumRevision;  // inclusive; "0.00" = none
    const char* maximumRevision;  // inclusive; "0.00" = no upper limit
};

struct CommandLoadRecord {
    int32_t commandCode;
    CommandTypeRow rows[kMaxTypeRows];
    uint32_t requiredFlags;
    QCmdLoadFunctor* afterLoad;  // not owned; null when none
};

struct CommandLoadSet {
    int32_t kind;
    const CommandLoadRecord* mainList;
    int32_t mainCount;
    const CommandLoadRecord* logicalDriveList;
    int32_t logicalDriveCount;
    const CommandLoadRecord* physicalDriveList;
    int32_t physicalDriveCount;
    const CommandLoadRecord* hostList;
    int32_t hostCount;
};

// The three load sets (kinds 0, 1 and 2), built before main.
const CommandLoadSet* FindCommandLoadSet(int kind);

class ICanLoadCommand {
public:
    virtual bool CanLoad(const CommandLoadRecord& record) = 0;
    virtual ~ICanLoadCommand() = default;
    virtual bool IsValid() const = 0;
};

class ICanLoadCommandPredicateFunctor {
public:
    virtual bool operator()(const CommandLoadRecord& record) = 0;
    virtual ~ICanLoadCommandPredicateFunctor() = default;
    virtual bool IsValid() const = 0;
    virtual std::unique_ptr<ICanLoadCommandPredicateFunctor> Clone() const = 0;
};

class CanLoadCommandPredicateFunctor : public ICanLoadCommandPredicateFunctor {
public:
    explicit CanLoadCommandPredicateFunctor(ICanLoadCommand* target) : target_(target) {}
    bool operator()(const CommandLoadRecord& record) override { return target_->CanLoad(record); }
    bool IsValid() const override { return target_ != nullptr && target_->IsValid(); }
    std::unique_ptr<ICanLoadCommandPredicateFunctor> Clone() const override {
        return std::make_unique<CanLoadCommandPredicateFunctor>(*this);
    }

private:
    ICanLoadCommand* target_;
};

// The three tests of one load step: the family, the unit class of the code,
// and the loader's own judgement.
class CommandRecordPredicate {
public:
    using UnitFilter = bool (*)(int code);
    CommandRecordPredicate(int controllerType, const ICanLoadCommandPredicateFunctor& predicate, UnitFilter filter)
        : controllerType_(controllerType), predicate_(predicate.Clone()), unitFilter_(filter) {}
    CommandRecordPredicate(const CommandRecordPredicate& other)
        : controllerType_(other.controllerType_),
          predicate_(other.predicate_->Clone()),
          unitFilter_(other.unitFilter_) {}
    CommandRecordPredicate& operator=(const CommandRecordPredicate& other) {
        if (this != &other) {
            controllerType_ = other.controllerType_;
            predicate_ = other.predicate_->Clone();
            unitFilter_ = other.unitFilter_;
        }
        return *this;
    }
    bool IsValid() const { return predicate_ != nullptr && unitFilter_ != nullptr; }
    bool operator()(const CommandLoadRecord& record) const;

private:
    int controllerType_;
    std::unique_ptr<ICanLoadCommandPredicateFunctor> predicate_;
    UnitFilter unitFilter_;
};

// Adds a record's code to the loaded codes (once, in load order) and runs its
// after-load action, also when the code was there already.
void RecordLoaded(const CommandLoadRecord& record, std::vector<int>& loadedCodes, unsigned& flags);

// Tries a controller command (codes 1 to 25) for one record; on success adds
// the code to the loaded codes (once) and runs the record's after-load action.
// Copies act on the same codes, flags and cache.
class ControllerCommandLoadFunctor {
public:
    ControllerCommandLoadFunctor(std::vector<int>* loadedCodes, unsigned* flags, QCache* cache)
        : loadedCodes_(loadedCodes), flags_(flags), cache_(cache) {}
    ControllerCommandLoadFunctor(const ControllerCommandLoadFunctor&) = default;
    ControllerCommandLoadFunctor& operator=(const ControllerCommandLoadFunctor&) = default;
    ~ControllerCommandLoadFunctor() {
        loadedCodes_ = nullptr;
        flags_ = nullptr;
        cache_ = nullptr;
    }

    bool IsValid() const;
    // True when the command succeeded.
    bool operator()(const CommandLoadRecord& record);

private:
    std::vector<int>* loadedCodes_;
    unsigned* flags_;
    QCache* cache_;
};

// The row of a record for a family, before the end row; null when none.
const CommandTypeRow* FindTypeRow(const CommandLoadRecord& record, int controllerType);

// The firmware revision text (identify-controller bytes 5 to 8) read through
// the current cache; four zero bytes when its data are not valid.
STRING ReadFirmwareRevision();

class CommandLoader : public ICanLoadCommand {
public:
    using DrivePosition = std::set<uint8_t>::const_iterator;
    using BusEntryPosition = std::set<std::pair<uint8_t, uint8_t>>::const_iterator;

    CommandLoader(int kind, int controllerType, QCache* cache);
    CommandLoader(const CommandLoader&) = default;
    CommandLoader& operator=(const CommandLoader&) = default;
    ~CommandLoader() override = default;

    bool CanLoad(const CommandLoadRecord& record) override;
    bool IsValid() const override;

    void LoadControllerCommands();
    void LoadHostCommands();
    void LoadLogicalDriveCommands();
    void LoadLogicalDriveListCommands(DrivePosition first, DrivePosition last);
    void LoadPhysicalDriveCommands(const BusTargetRange& first, const BusTargetRange& last);
    void LoadPhysicalDriveListCommands(const BusTargetRange& first, const BusTargetRange& last);
    void LoadNonDiskDeviceCommands(const BusTargetRange& first, const BusTargetRange& last);
    void LoadBusCommands(BusEntryPosition first, BusEntryPosition last);
    bool HasFaults() const;
    void UpdateCapabilities();

    unsigned GetFlags() const { return flags_; }
    const std::vector<int>& GetLoadedCodes() const { return loadedCodes_; }

private:
    struct List {
        const CommandLoadRecord* records = nullptr;
        int32_t count = 0;
    };
    // Walks a list; `tryUnits` runs one record's code on every unit of the
    // range and answers whether at least one ran and all succeeded.
    template <class TryUnits>
    void Walk(const List& list, CommandRecordPredicate::UnitFilter filter, TryUnits tryUnits);
    void WalkControllerList(const List& list);
    // The logical-drive and physical-drive records of a list over a range of units.
    void WalkLogicalDrives(const List& list, DrivePosition first, DrivePosition last);
    void WalkPhysicalDrives(const List& list, const BusTargetRange& first, const BusTargetRange& last);
    void Loaded(const CommandLoadRecord& record);

    int controllerType_;
    QCache* cache_;
    unsigned flags_ = 0;
    std::vector<int> loadedCodes_;
    List main_, logicalDrive_, physicalDrive_, host_;
};
