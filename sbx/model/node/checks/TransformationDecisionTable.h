// Whether a controller can expand an array, migrate a RAID level or a stripe
// size, or extend a logical drive: four conditions about the controller looked
// up in a 16-row decision table, a firmware gate, then the controller's own
// state checks.
#pragma once

class ContextCapsule;
class QCache;
class QError;
class QScsiController;

inline constexpr int kFaultTransformationNotSupported = 1073;
inline constexpr int kFaultTransformationFirmware = 1074;
inline constexpr int kFaultNoBatteryBackedCache = 1076;
inline constexpr int kFaultCacheBoardNotInstalled = 1077;

class DiscriminatorFunctor {
public:
    virtual bool Evaluate() = 0;
    virtual ~DiscriminatorFunctor() = default;
};

class TwoArgSpecificDiscriminator : public DiscriminatorFunctor {
public:
    using Condition = bool (*)(QScsiController&, QCache*);
    TwoArgSpecificDiscriminator(Condition condition, QScsiController& controller, QCache* cache)
        : condition_(condition), controller_(controller), cache_(cache) {}
    bool Evaluate() override { return condition_(controller_, cache_); }

private:
    Condition condition_;
    QScsiController& controller_;
    QCache* cache_;
};

template <class Trait>
class ThreeArgSpecificDiscriminator : public DiscriminatorFunctor {
public:
    using Condition = bool (*)(QScsiController&, QCache*, int);
    ThreeArgSpecificDiscriminator(Condition condition, QScsiController& controller, QCache* cache)
        : condition_(condition), controller_(controller), cache_(cache) {}
    bool Evaluate() override { return condition_(controller_, cache_, 0); }

private:
    Condition condition_;
    QScsiController& controller_;
    QCache* cache_;
};

// The four transformations: whether the controller supports one (with its
// bit of the expansion configuration when the controller reads it there) and
// whether its firmware allows it now.
struct ExpansionTrait {
    static constexpr int kConfigurationBit = 0;
    static bool IsSupported(QScsiController& controller, QCache* cache, int);
    static bool FirmwareAllows(QScsiController& controller);
};
struct RaidMigrationTrait {
    static constexpr int kConfigurationBit = 2;
    static bool IsSupported(QScsiController& controller, QCache* cache, int);
    static bool FirmwareAllows(QScsiController& controller);
};
struct StripeSizeMigrationTrait {
    static constexpr int kConfigurationBit = 1;
    static bool IsSupported(QScsiController& controller, QCache* cache, int);
    static bool FirmwareAllows(QScsiController& controller);
};
struct ExtensionTrait {
    static constexpr int kConfigurationBit = 3;
    static bool IsSupported(QScsiController& controller, QCache* cache, int);
    static bool FirmwareAllows(QScsiController& controller);
};

class Action {
public:
    virtual void Execute() = 0;
    virtual ~Action() = default;
};

// Assigns an error of the code to the target; code 0 means allowed.
class RecordFaultAction : public Action {
public:
    RecordFaultAction(QError& target, int code) : target_(target), code_(code) {}
    void Execute() override;

private:
    QError& target_;
    int code_;
};

class InvalidStateAction : public Action {
public:
    void Execute() override {}
};

struct TransformationDecisionTable {
    struct Row {
        bool expected[4];
        Action* action;
    };
    DiscriminatorFunctor* conditions[4];
    Row rows[16];
};

// Evaluates each condition once, in order, and runs the action of the first
// row that matches all four.
void RunDecisionTable(TransformationDecisionTable& table);

// True when the transformation may be offered; else the error says why. The
// context names the controller and its cache.
bool CheckExpansion(const ContextCapsule& context, QError& error);
bool CheckRaidMigration(const ContextCapsule& context, QError& error);
bool CheckStripeSizeMigration(const ContextCapsule& context, QError& error);
bool CheckExtension(const ContextCapsule& context, QError& error);
