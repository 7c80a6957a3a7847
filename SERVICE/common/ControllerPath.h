// The focus path a service is built from and the controller it names: the
// service owns the path and borrows the controller, and reads or changes
// the model with that controller made active.
#pragma once

#include <memory>
#include <string>

#include "model/devices/PathContext.h"
#include "model/node/controller/QScsiController.h"

namespace Service {

class ControllerPath {
public:
    // A path without a controller context names no controller.
    explicit ControllerPath(std::unique_ptr<ContextCapsule> path);
    ControllerPath(const ControllerPath&) = delete;
    ControllerPath& operator=(const ControllerPath&) = delete;
    ~ControllerPath();

    // The path is valid and names a valid controller.
    bool IsValid() const;
    const ContextCapsule* Path() const { return path_.get(); }
    QScsiController* Controller() const { return controller_; }
    // The controller's focus key; empty without one.
    std::string FocusKey() const;

    // What read answers with the controller active, the active controller
    // restored afterwards; the empty value of its kind without a controller.
    template <class Read>
    auto WithController(Read read) const {
        decltype(read(*controller_)) value{};
        if (controller_ == nullptr) return value;
        ActiveControllerGuard guard;
        ApplyManipulator(*controller_, ActivateController);
        value = read(*controller_);
        return value;
    }

private:
    std::unique_ptr<ContextCapsule> path_;
    QScsiController* controller_ = nullptr;
};

}  // namespace Service
