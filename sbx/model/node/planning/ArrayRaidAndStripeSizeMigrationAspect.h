// Plans the expansion of an array with more drives and the RAID-level and
// stripe-size change of its logical drives on a private copy of the
// controller; only Apply writes the result into the live controller.
#pragma once

#include <cstdint>
#include <memory>

#include "model/devices/PathContext.h"

class QArray;
class QError;
class QScsiController;
class QSparePhysicalDriveContainer;

// Refusals of an array expansion.
inline constexpr int kFaultNoFreeDrive = 1086;
inline constexpr int kFaultNoSuitableDrive = 1087;
inline constexpr int kFaultNoConfiguredLogicalDrive = 1088;

class ArrayRaidAndStripeSizeMigrationAspect {
public:
    // The context names the live controller and array; an incomplete one
    // gives an aspect without a private copy that changes nothing.
    explicit ArrayRaidAndStripeSizeMigrationAspect(const ContextCapsule& context);
    ArrayRaidAndStripeSizeMigrationAspect(const ArrayRaidAndStripeSizeMigrationAspect&) = delete;
    ArrayRaidAndStripeSizeMigrationAspect& operator=(const ArrayRaidAndStripeSizeMigrationAspect&) = delete;
    ~ArrayRaidAndStripeSizeMigrationAspect();

    // The private array takes the data drives and spares of the set.
    void ExpandWithDrives(const QSparePhysicalDriveContainer& drives);
    // Whether the private array's drives of code `from` may become `to` with
    // the default stripe size of `to`; tried on a scratch copy.
    bool CanMigrate(uint8_t from, uint8_t to, QError& error);
    // Turns them into `to`, without checks.
    void Migrate(uint8_t from, uint8_t to);
    // The private drive set, RAID codes and stripe sizes go to the live array.
    void Apply();

    const QScsiController* GetPrivateController() const { return controller_.get(); }
    QArray* GetPrivateArray() const { return array_; }

private:
    ContextHandle context_;
    std::unique_ptr<QScsiController> controller_;
    QArray* array_ = nullptr;  // of the private controller
};

// True when the controller holds array `number`, every data drive of it is
// healthy and some healthy drive in no array and not a spare is at least as
// large as the array's smallest data drive.
bool HasDriveToExpandArray(QScsiController& controller, uint16_t number);
