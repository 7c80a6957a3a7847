#include "model/node/checks/ControllerTransformationCapabilityAspect.h"

#include "model/devices/PathContext.h"
#include "model/node/checks/TransformationDecisionTable.h"

// The engine's checks end with the controller's own conditions, so each
// capability runs them once, in the order both name them.
ControllerTransformationCapabilityAspect::ControllerTransformationCapabilityAspect(const ContextCapsule& context)
    : context_(context.Clone()) {}

ControllerTransformationCapabilityAspect::~ControllerTransformationCapabilityAspect() = default;

bool ControllerTransformationCapabilityAspect::CanExpand(QError& error) { return CheckExpansion(*context_, error); }
bool ControllerTransformationCapabilityAspect::CanMigrateRaid(QError& error) {
    return CheckRaidMigration(*context_, error);
}
bool ControllerTransformationCapabilityAspect::CanMigrateStripeSize(QError& error) {
    return CheckStripeSizeMigration(*context_, error);
}
bool ControllerTransformationCapabilityAspect::CanExtend(QError& error) { return CheckExtension(*context_, error); }
