// The rules that decide how an edited logical drive can reach the
// controller: whether it can be saved at all, and whether the controller can
// reach it from the existing drive by an online transformation. Each check
// stops at the first failing step and leaves that step's error.
#pragma once

#include <cstdint>
#include <memory>

class ContextCapsule;
class QError;

// Transformation faults.
inline constexpr int kFaultInvalidStripeSize = 1063;
inline constexpr int kFaultGeometryChange = 1064;
inline constexpr int kFaultOffsetIncrease = 1065;
inline constexpr int kFaultOffsetDecrease = 1066;
inline constexpr int kFaultTransformationMemory = 1075;
inline constexpr int kFaultNotTransformable = 1081;
inline constexpr int kFaultMovedDrive = 1082;
inline constexpr int kFaultFailedDrive = 1083;
inline constexpr int kFaultRebuildingDrive = 1084;

class Rule {
public:
    virtual ~Rule() = default;
    virtual std::unique_ptr<Rule> Clone() const = 0;
    virtual bool IsValid() const = 0;
    // True when the rule holds for the objects the context names; else false
    // with the first failure in the error.
    virtual bool Check(const ContextCapsule& context, QError& error) const = 0;
};

class LogicalDriveSaveRule : public Rule {
public:
    std::unique_ptr<Rule> Clone() const override { return std::make_unique<LogicalDriveSaveRule>(); }
    bool IsValid() const override { return true; }
    bool Check(const ContextCapsule& context, QError& error) const override;

    // Whether the block ranges [ns, ne] and [os, oe] overlap.
    static bool ExtentsOverlap(uint64_t ns, uint64_t ne, uint64_t os, uint64_t oe);
};

class LogicalDriveTransformationRule : public Rule {
public:
    std::unique_ptr<Rule> Clone() const override { return std::make_unique<LogicalDriveTransformationRule>(); }
    bool IsValid() const override { return true; }
    bool Check(const ContextCapsule& context, QError& error) const override;

    // The least common multiple of two non-zero widths, in 64 bits.
    static uint64_t CommonMultiple(uint32_t a, uint32_t b);
};
