// The node's redundancy and transformation aspects: made on request and
// shared while some holder uses them; a request after the last holder has
// gone makes a fresh one.
#include "model/node/checks/ControllerTransformationCapabilityAspect.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/controller/RedundantController.h"

namespace {

template <class T, class Make>
AspectHandle<T> Share(std::shared_ptr<ReferenceCount<T>>& held, Make make) {
    if (!held || held->Count() == 0) held = std::make_shared<ReferenceCount<T>>(make(), 0);
    return AspectHandle<T>(held);
}

template <class T>
bool InUse(const std::shared_ptr<ReferenceCount<T>>& held) {
    return held && held->Count() != 0;
}

}  // namespace

AspectHandle<RedundantControllerAspect> QScsiController::GetRedundantControllerAspect() {
    return Share<RedundantControllerAspect>(redundantControllerAspect_, [this] { return new RedundantControllerAspect(this); });
}
bool QScsiController::IsRedundantControllerAspectInUse() const { return InUse(redundantControllerAspect_); }

AspectHandle<RedundantControllerDataAccessAspect> QScsiController::GetRedundancyDataAccess() {
    return Share<RedundantControllerDataAccessAspect>(
        redundancyDataAccess_, [this] { return new RedundantControllerDataAccessAspect(cache_.get()); });
}
bool QScsiController::IsRedundancyDataAccessInUse() const { return InUse(redundancyDataAccess_); }

AspectHandle<ControllerTransformationCapabilityAspect> QScsiController::GetTransformationCapability() {
    if (!pathContext_) return {};  // a placeholder has no controller to ask
    return Share<ControllerTransformationCapabilityAspect>(transformationCapability_, [this] {
        return new ControllerTransformationCapabilityAspect(*pathContext_);
    });
}
bool QScsiController::IsTransformationCapabilityInUse() const { return InUse(transformationCapability_); }
