// The node's redundancy, transformation, port and connection-name aspects:
// made on request and shared while some holder uses them; a request after the
// last holder has gone makes a fresh one.
#include "model/devices/PortRanges.h"
#include "model/node/access/ConnectionNameAspect.h"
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
    return Share<RedundantControllerAspect>(redundantControllerAspect_,
                                            [this] { return new RedundantControllerAspect(this); });
}
bool QScsiController::IsRedundantControllerAspectInUse() const { return InUse(redundantControllerAspect_); }

AspectHandle<RedundantControllerDataAccessAspect> QScsiController::GetRedundancyDataAccess() {
    return Share<RedundantControllerDataAccessAspect>(
        redundancyDataAccess_, [this] { return new RedundantControllerDataAccessAspect(cache_.get()); });
}
bool QScsiController::IsRedundancyDataAccessInUse() const { return InUse(redundancyDataAccess_); }

AspectHandle<ControllerTransformationCapabilityAspect> QScsiController::GetTransformationCapability() {
    if (!pathContext_) return {};  // a placeholder has no controller to ask
    return Share<ControllerTransformationCapabilityAspect>(
        transformationCapability_, [this] { return new ControllerTransformationCapabilityAspect(*pathContext_); });
}
bool QScsiController::IsTransformationCapabilityInUse() const { return InUse(transformationCapability_); }

AspectHandle<PortAspect> QScsiController::GetPortAspect() {
    if (!pathContext_) return {};  // a placeholder names no ports
    // The aspect no one holds goes before the new one is made.
    if (!InUse(portAspect_)) portAspect_.reset();
    return Share<PortAspect>(portAspect_, [this] {
        return new PortAspect(*pathContext_, physicalDrives_, std::make_unique<SupportedPortsRange>());
    });
}

bool QScsiController::IsPortAspectInUse() const { return InUse(portAspect_); }

AspectHandle<ConnectionNameAspect> QScsiController::GetConnectionNameAspect() {
    if (!pathContext_) return {};
    return Share<ConnectionNameAspect>(connectionNameAspect_,
                                       [this] { return new ConnectionNameAspect(*pathContext_); });
}

bool QScsiController::IsConnectionNameAspectInUse() const { return InUse(connectionNameAspect_); }

bool QScsiController::CanUseConnectionNames(QError& error) {
    error = QError();
    // A second user of the names would edit them beside the aspect in use.
    return pathContext_ && ConnectionNameAspect::CanUse(*pathContext_, error) && !IsConnectionNameAspectInUse();
}
