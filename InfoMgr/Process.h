// The information manager's process-wide data: the initialisation status, the four
// hardware classes, the class objects built so far and the handles given out. The
// exported functions work on the one instance TheInfoMgrProcess(); tests build their own.
#ifndef INFOMGR_PROCESS_H
#define INFOMGR_PROCESS_H

#include <array>
#include <memory>
#include <vector>

#include "HWClass.h"
#include "ObjectTree.h"
#include "Status.h"

namespace infomgr {

class CDeviceManager;

class ProcessContext {
public:
    explicit ProcessContext(PluginLoader loader = DlopenPlugin);
    ~ProcessContext();

    // Runs the one-time initialisation on the first call; the kept status afterwards.
    INFOMGR_STATUS Initialize();
    INFOMGR_STATUS InitStatus() const { return initStatus_; }

    // The current hardware-class object of class 1 to 4 (null before initialisation).
    CHWClass* HWClass(IM_DWORD classType) const;
    // Drops the class's plug-in set and loads it afresh from the configuration file.
    INFOMGR_STATUS ReloadHWClass(IM_DWORD classType);

    CDeviceManager* FindClassObject(IM_DWORD classType) const;
    void AddClassObject(std::unique_ptr<CDeviceManager> object);

    HandleTable& Handles() { return handles_; }
    // Keeps an object that no list holds (system and environment-variable objects) alive
    // for the life of the process data.
    CInfoMgr* Keep(std::unique_ptr<CInfoMgr> object);

private:
    PluginLoader loader_;
    INFOMGR_STATUS initStatus_ = kStatusNotInitialised;
    std::array<std::unique_ptr<CHWClass>, 4> hwClasses_;
    std::vector<std::unique_ptr<CDeviceManager>> classObjects_;
    std::vector<std::unique_ptr<CInfoMgr>> kept_;
    HandleTable handles_;
};

// The process-wide instance behind the exported functions.
ProcessContext& TheInfoMgrProcess();

}  // namespace infomgr

#endif  // INFOMGR_PROCESS_H
