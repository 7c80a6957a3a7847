// The array expansion pages: the drives that can join the focused array or
// leave it again, the RAID levels its RAID 1 logical drives can migrate to
// once the drives are in, that migration, and the check of the result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/ArrayPath.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"

namespace Service {

class ArrayExpandService {
public:
    // A path without a controller or an array gives a service that is not
    // valid, answers empty values and changes nothing.
    explicit ArrayExpandService(std::unique_ptr<ContextCapsule> path);
    ArrayExpandService(const ArrayExpandService&) = delete;
    ArrayExpandService& operator=(const ArrayExpandService&) = delete;
    ~ArrayExpandService();

    bool IsValid() const;

    // "ARRAY_MIGRATION_CHOICES": dual parity first, then RAID 5.
    std::vector<std::int32_t> GetMigrationChoices();
    // "IS_EVEN_PDRIVES_REQUIRED", IS_ODD_PDRIVE_COUNT, "ARRAY_MIGRATION_OPTION".
    std::int32_t IsEvenDriveCountRequired();
    std::int32_t IsOddDriveCount();
    std::int32_t GetMigrationOption();
    // "PDRIVE_ADD_CHOICES", "PDRIVE_DROP_CHOICES": the drives that can join,
    // and those this expansion added, found by trial.
    std::vector<std::string> GetAddChoices();
    std::vector<std::string> GetDropChoices();
    std::string GetFocus();

    // "END_ADD_PDRIVE": reports the first fault that blocks the expansion.
    void EndAddDrives(JErrorReceiver& receiver);
    // "ARRAY_MIGRATION_OPTION": only a level of ARRAY_MIGRATION_CHOICES is taken.
    void SetMigrationOption(const Option::EnChoice& choice, JErrorReceiver& receiver);
    // "ADD_PDRIVE", "DROP_PDRIVE": only a drive of the add or drop choices.
    void AddDrive(const std::string& key, JErrorReceiver& receiver);
    void DropDrive(const std::string& key, JErrorReceiver& receiver);

    const GetServiceMethodTables<ArrayExpandService>& GetMethodTables() const;
    const SetServiceMethodTables<ArrayExpandService>& SetMethodTables() const;

private:
    // Device indexes, ascending.
    std::vector<std::uint16_t> AddableDrives();
    std::vector<std::uint16_t> DroppableDrives();
    std::vector<std::int32_t> MigrationChoices();
    std::vector<std::string> KeysOf(const std::vector<std::uint16_t>& indexes, bool ofArray);
    // The device index of the controller's drive a key names, or -1.
    int IndexOf(const std::string& key) const;

    ArrayPath path_;
    QScsiController* controller_ = nullptr;
    QArray* array_ = nullptr;
};

}  // namespace Service
