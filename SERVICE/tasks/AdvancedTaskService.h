// The task menu of advanced mode: the tasks the model allows now for the
// focused controller, array, logical drive, physical drive or tape device,
// and the flashing of controller firmware from an image file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ControllerPath.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class QArray;
class QLogicalDrive;
class QPhysicalDrive;
class QScsiController;
class QTapeDevice;

namespace Service {

class AdvancedTaskService {
public:
    // A path without a controller gives a service that is not valid and
    // answers empty lists; the other levels are optional.
    explicit AdvancedTaskService(std::unique_ptr<ContextCapsule> path);
    AdvancedTaskService(const AdvancedTaskService&) = delete;
    AdvancedTaskService& operator=(const AdvancedTaskService&) = delete;
    virtual ~AdvancedTaskService();

    bool IsValid() const;

    // ADVANCED_TASKS: the list of the deepest object held.
    std::vector<std::int32_t> GetAdvancedTasks();
    std::vector<std::int32_t> GetControllerTasks();
    std::vector<std::int32_t> GetArrayTasks();
    std::vector<std::int32_t> GetLogicalDriveTasks();
    std::vector<std::int32_t> GetPhysicalDriveTasks();
    std::vector<std::int32_t> GetTapeTasks();
    // The focus key of the deepest object held.
    std::string GetFocus();

    // FLASH_FIRMWARE: the image file's whole contents go to the controller at
    // once. A file that cannot be trusted is 2565 and nothing is sent; a
    // refusal of the controller is the command's hook, then its fault code
    // naming the controller.
    void FlashFirmware(const std::string& path, JErrorReceiver& receiver);

    const GetServiceMethodTables<AdvancedTaskService>& GetMethodTables() const;
    const SetServiceMethodTables<AdvancedTaskService>& SetMethodTables() const;

private:
    // The list with the controller active; empty without a controller or the object.
    template <class Object, class Build>
    std::vector<std::int32_t> TasksOf(Object* object, Build build);

    CSignature marker_;
    ControllerPath path_;
    QScsiController* controller_ = nullptr;
    QArray* array_ = nullptr;
    QLogicalDrive* logicalDrive_ = nullptr;
    QPhysicalDrive* physicalDrive_ = nullptr;
    QTapeDevice* tapeDevice_ = nullptr;
};

}  // namespace Service
