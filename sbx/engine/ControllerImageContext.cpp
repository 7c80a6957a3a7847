/*
 * Keeps a borrowed pointer to a controller image and passes the key of that image's controller to
 * a path receiver, sending nothing when either is absent.
 */
#include "engine/ControllerImageContext.h"

#include "engine/Images.h"
#include "model/node/controller/QScsiController.h"

ControllerImageContext::~ControllerImageContext() = default;

std::unique_ptr<ContextCapsule> ControllerImageContext::Clone() const {
    // Copies the pointer only, so the image must outlive its clones too.
    return std::make_unique<ControllerImageContext>(*this);
}

bool ControllerImageContext::IsValid() const {
    return ContextCapsule::IsValid() && (image_ == nullptr || image_->IsValid());
}

void ControllerImageContext::SendPath(PathReceiver& receiver) const {
    if (image_ == nullptr) return;
    if (const QScsiController* controller = image_->ReadController()) receiver.SetController(controller->GetKeyValue());
}
