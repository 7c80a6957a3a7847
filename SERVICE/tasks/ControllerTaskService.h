// The main menu and assisted mode of one controller: the configuration modes
// it offers, the assisted tasks, the array tasks, and for each task the
// arrays or logical drives it can be applied to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ControllerPath.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class QScsiController;

namespace Service {

class ControllerTaskService {
public:
    // A path without a controller gives a service that is not valid and
    // answers empty lists.
    explicit ControllerTaskService(std::unique_ptr<ContextCapsule> path);
    ControllerTaskService(const ControllerTaskService&) = delete;
    ControllerTaskService& operator=(const ControllerTaskService&) = delete;
    ~ControllerTaskService();

    bool IsValid() const;

    std::vector<std::int32_t> GetConfigurationTasks();
    std::vector<std::int32_t> GetAssistedTasks();
    std::vector<std::int32_t> GetArrayTasks();

    // Arrays, in array-number order.
    std::vector<std::string> GetUnusedSpaceChoices();
    std::vector<std::string> GetResourceVolumeUnusedSpaceChoices();
    std::vector<std::string> GetDeleteArrayChoices();
    std::vector<std::string> GetExpandArrayChoices();
    std::vector<std::string> GetSpareAddArrayChoices();
    std::vector<std::string> GetSpareDropArrayChoices();
    // The two lists above once each, in text order.
    std::vector<std::string> GetSpareManagementArrayChoices();
    // Logical drives, by logical-drive number.
    std::vector<std::string> GetMigrateLogicalDriveChoices();
    std::vector<std::string> GetDeleteLogicalDriveChoices();
    std::vector<std::string> GetSspLogicalDriveChoices();
    std::vector<std::string> GetExtendLogicalDriveChoices();
    // The controller's Fibre Channel switches in the order of its list.
    std::vector<std::string> GetConfigurableSwitchChoices();
    std::string GetFocus();

    const GetServiceMethodTables<ControllerTaskService>& GetMethodTables() const;

private:
    CSignature marker_;
    ControllerPath path_;
};

}  // namespace Service
