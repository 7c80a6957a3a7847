/*
 * Takes over a focus path and looks up the controller it names once, at construction. The path is
 * owned but the controller is only borrowed, so it must outlive this object.
 */
#include "common/ControllerPath.h"

#include "glue/Focus.h"

namespace Service {

ControllerPath::ControllerPath(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    // The cast gives null for an empty path as well as for another kind of context, and
    // controller_ then stays null.
    if (const auto* context = dynamic_cast<const ScsiControllerContext*>(path_.get()))
        controller_ = context->GetController();
}

ControllerPath::~ControllerPath() { controller_ = nullptr; }

bool ControllerPath::IsValid() const {
    return path_ && path_->IsValid() && controller_ != nullptr && controller_->IsValid();
}

std::string ControllerPath::FocusKey() const { return controller_ ? Glue::GetFocusKey(*controller_) : ""; }

}  // namespace Service
