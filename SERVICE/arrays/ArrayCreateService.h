// Makes a new array on the focused controller and fills it with the data
// drives and spares the user picks, telling the page which drives can be
// added or dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/ArrayPath.h"
#include "interfaces/ServiceMethodTables.h"

namespace Service {

class ArrayCreateService {
public:
    // Refuses nothing: a path without a controller gives a service that is
    // not valid; without an array the array's values are empty and its
    // commands change nothing until CREATE_ARRAY.
    explicit ArrayCreateService(std::unique_ptr<ContextCapsule> path);
    ArrayCreateService(const ArrayCreateService&) = delete;
    ArrayCreateService& operator=(const ArrayCreateService&) = delete;

    bool IsValid() const { return path_.IsValid(); }

    // "IS_SPARE_POSSIBLE".
    std::int32_t IsSparePossible();
    // "PDRIVE_ADD_CHOICES": healthy drives in no array and no spare.
    std::vector<std::string> GetDriveAddChoices();
    // "PDRIVE_DROP_CHOICES", "SPARE_DROP_CHOICES": the array's data drives, its spares.
    std::vector<std::string> GetDriveDropChoices();
    std::vector<std::string> GetSpareDropChoices();
    // "SPARE_ADD_CHOICES": with two or more healthy data drives, the healthy
    // drives at least as large as the smallest of them that are free or
    // spares of other arrays.
    std::vector<std::string> GetSpareAddChoices();
    // "FOCUS".
    std::string GetFocus();

    // "CREATE_ARRAY": refused with 264 when no array number is free.
    void CreateArray(JErrorReceiver& receiver);
    // "CLEAR_ARRAY", "DROP_ALL_SPARES".
    void ClearArray(JErrorReceiver& receiver);
    void DropAllSpares(JErrorReceiver& receiver);
    // Each takes only a drive of its own choice list.
    // "ADD_PDRIVE", "DROP_PDRIVE" (also the spares smaller than the smallest
    // data drive left), "ADD_SPARE", "DROP_SPARE".
    void AddDrive(const std::string& key, JErrorReceiver& receiver);
    void DropDrive(const std::string& key, JErrorReceiver& receiver);
    void AddSpare(const std::string& key, JErrorReceiver& receiver);
    void DropSpare(const std::string& key, JErrorReceiver& receiver);

    const GetServiceMethodTables<ArrayCreateService>& GetMethodTables() const;
    const SetServiceMethodTables<ArrayCreateService>& SetMethodTables() const;

private:
    // Lists the controller's drives the test accepts, in slot order.
    template <class Test>
    std::vector<std::string> DrivesWhere(Test test) const;
    bool IsDriveAddChoice(const QPhysicalDrive& drive) const;
    bool IsSpareAddChoice(const QPhysicalDrive& drive) const;
    // With the array held and a valid path: the drive the key names when the
    // test accepts it, the controller active meanwhile, then the update.
    template <class Test, class Change>
    void ChangeWithDrive(const std::string& key, Test test, Change change);

    ArrayPath path_;
};

}  // namespace Service
