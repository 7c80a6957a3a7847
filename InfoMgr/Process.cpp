// One-time initialisation and ownership of the process-wide data.
#include "Process.h"

#include <unistd.h>

#include "ConfigFile.h"
#include "DeviceManager.h"

namespace infomgr {

// Sets up the process-wide hardware classes once and owns them along with the class objects and
// other objects handed to it. Initialize has to succeed before HWClass has something to return for
// each class. Lookups and Keep give out plain pointers, while ownership stays here.
ProcessContext::ProcessContext(PluginLoader loader) : loader_(std::move(loader)) {}
ProcessContext::~ProcessContext() = default;

INFOMGR_STATUS ProcessContext::Initialize() {
    // A failure is remembered like a success: after NOT_ROOT, later calls return it again without
    // repeating the checks.
    if (initStatus_ != kStatusNotInitialised) return initStatus_;
    if (getuid() != 0) return initStatus_ = INFOMGR_STATUS_NOT_ROOT;
    if (!OpenConfigFile()) return initStatus_ = INFOMGR_STATUS_INVALID_PARAMETER;
    try {
        for (IM_DWORD c = 1; c <= hwClasses_.size(); ++c) hwClasses_[c - 1] = std::make_unique<CHWClass>(c, loader_);
        classObjects_.clear();
        initStatus_ = INFOMGR_STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
        initStatus_ = INFOMGR_STATUS_NO_MEMORY;
    }
    return initStatus_;
}

CHWClass* ProcessContext::HWClass(IM_DWORD classType) const {
    if (classType < 1 || classType > hwClasses_.size()) return nullptr;
    return hwClasses_[classType - 1].get();
}

INFOMGR_STATUS ProcessContext::ReloadHWClass(IM_DWORD classType) {
    if (classType < 1 || classType > hwClasses_.size()) return INFOMGR_STATUS_INVALID_PARAMETER;
    try {
        // The new object is built before the old one is destroyed, so running out of memory leaves
        // the old one in place. After success, pointers obtained earlier from HWClass for this
        // class are no longer valid.
        hwClasses_[classType - 1] = std::make_unique<CHWClass>(classType, loader_);
    } catch (const std::bad_alloc&) {
        return INFOMGR_STATUS_NO_MEMORY;
    }
    return INFOMGR_STATUS_SUCCESS;
}

CDeviceManager* ProcessContext::FindClassObject(IM_DWORD classType) const {
    for (const auto& object : classObjects_)
        if (object->GetType() == classType) return object.get();
    return nullptr;
}

void ProcessContext::AddClassObject(std::unique_ptr<CDeviceManager> object) {
    classObjects_.push_back(std::move(object));
}

CInfoMgr* ProcessContext::Keep(std::unique_ptr<CInfoMgr> object) {
    kept_.push_back(std::move(object));
    return kept_.back().get();
}

}  // namespace infomgr
