// Whether an expansion, RAID or stripe-size migration or an extension may
// start on a controller: the engine's decision tables, then the controller's
// own conditions.
#pragma once

#include <memory>

class ContextCapsule;
class QError;

class ControllerTransformationCapabilityAspect {
public:
    // Keeps a clone of the controller's path context.
    explicit ControllerTransformationCapabilityAspect(const ContextCapsule& context);
    ControllerTransformationCapabilityAspect(const ControllerTransformationCapabilityAspect&) = delete;
    ControllerTransformationCapabilityAspect& operator=(const ControllerTransformationCapabilityAspect&) = delete;
    virtual ~ControllerTransformationCapabilityAspect();

    // Each leaves the error of the first failing condition.
    bool CanExpand(QError& error);
    bool CanMigrateRaid(QError& error);
    bool CanMigrateStripeSize(QError& error);
    bool CanExtend(QError& error);

private:
    std::unique_ptr<ContextCapsule> context_;
};
