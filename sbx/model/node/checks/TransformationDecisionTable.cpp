/*
 * Decides whether a transformation may be offered, with one shared template doing the work for all
 * four public checks. A trait type supplies the parts that differ: the capability getter, the
 * configuration bit and the firmware getter. The template makes the controller active, reduces it
 * to four yes/no answers, and lets the matching table row write the outcome into the caller's
 * error. Only a zero code there lets it go on to the firmware gate and then to the controller's
 * own state checks. The first refusal ends the sequence and is the error reported.
 */
#include "model/node/checks/TransformationDecisionTable.h"

#include "atoms/ControllerFields.h"
#include "model/devices/PathContext.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/ValueHolders.h"

namespace {

using Getter = QScsiController& (QScsiController::*)(ByteValue&);

// Calls a getter through a member pointer and turns its byte into a yes/no answer, so the
// conditions can name a getter as a plain argument.
bool Ask(QScsiController& controller, Getter getter) {
    ByteValue value;
    (controller.*getter)(value);
    return value.Get() != 0;
}

// The capability alone is enough unless the controller uses its cache for transformations; then
// the cache's ability bit must be set too. With capability 1, cache use 1 and bit 0 the answer is
// false; with cache use 0 the bit is not read at all.
template <int bit>
bool Supported(QScsiController& controller, QCache* cache, Getter capability) {
    if (!Ask(controller, capability)) return false;
    return !Ask(controller, &QScsiController::GetUsesCacheForTransformations) ||
           ExpansionAbilityAtom<bit>(cache).Value() != 0;
}

bool CacheBoardForeseen(QScsiController& controller, QCache*) {
    return Ask(controller, &QScsiController::GetHasUsableCache);
}

bool CacheBoardPresent(QScsiController&, QCache* cache) { return CachePresenceAtom(cache).Value() != 0; }

bool TransformationMemoryPresent(QScsiController& controller, QCache*) {
    LongValue memory;
    controller.GetTransformationMemory(memory);
    return memory.Get() != 0;
}

template <class Trait>
bool Check(const ContextCapsule& context, QError& error) {
    const auto* named = dynamic_cast<const ScsiControllerContext*>(&context);
    const auto* cached = dynamic_cast<const CacheContext*>(&context);
    // One context object must be both a controller context and a cache context, and both must be
    // filled. Otherwise the result is false with a default-made error, which names none of the
    // faults defined for these checks.
    if (named == nullptr || !named->HasController() || cached == nullptr || !cached->HasCache()) {
        error = QError();
        return false;
    }
    QScsiController& controller = *named->GetController();
    QCache* cache = cached->GetCache();
    // Must come before the table runs, because data atoms work through the active controller. It
    // stays in force to the end of the function, so the firmware gate and the state checks are
    // covered as well.
    ActiveControllerGuard guard(controller);

    ThreeArgSpecificDiscriminator<Trait> supported(&Trait::IsSupported, controller, cache);
    TwoArgSpecificDiscriminator foreseen(&CacheBoardForeseen, controller, cache);
    TwoArgSpecificDiscriminator present(&CacheBoardPresent, controller, cache);
    TwoArgSpecificDiscriminator memory(&TransformationMemoryPresent, controller, cache);
    RecordFaultAction notInstalled(error, kFaultCacheBoardNotInstalled);
    // Code 0 overwrites whatever error the caller passed in, so the test after the table sees only
    // this run's outcome.
    RecordFaultAction allowed(error, 0);
    RecordFaultAction notSupported(error, kFaultTransformationNotSupported);
    RecordFaultAction noBattery(error, kFaultNoBatteryBackedCache);
    InvalidStateAction invalid;
    (void)invalid;  // no row leads there
    // Columns are supported, foreseen, present and memory. Each of the 16 combinations appears
    // once, so row order does not affect the result. Supported with memory is allowed whatever the
    // cache columns say. Supported without memory gives 1077 for {1, 1, 0, 0} and 1076 otherwise.
    // Unsupported gives 1076 when both foreseen and memory are 0, else 1073. The table holds plain
    // pointers to the locals above and must not outlive them.
    TransformationDecisionTable table{{&supported, &foreseen, &present, &memory},
                                      {{{1, 1, 1, 1}, &allowed},
                                       {{1, 1, 1, 0}, &noBattery},
                                       {{1, 1, 0, 1}, &allowed},
                                       {{1, 1, 0, 0}, &notInstalled},
                                       {{1, 0, 1, 1}, &allowed},
                                       {{1, 0, 1, 0}, &noBattery},
                                       {{1, 0, 0, 1}, &allowed},
                                       {{1, 0, 0, 0}, &noBattery},
                                       {{0, 0, 0, 0}, &noBattery},
                                       {{0, 0, 0, 1}, &notSupported},
                                       {{0, 0, 1, 0}, &noBattery},
                                       {{0, 0, 1, 1}, &notSupported},
                                       {{0, 1, 0, 0}, &notSupported},
                                       {{0, 1, 0, 1}, &notSupported},
                                       {{0, 1, 1, 0}, &notSupported},
                                       {{0, 1, 1, 1}, &notSupported}}};
    RunDecisionTable(table);
    if (error.GetCode() != 0) return false;
    if (!Trait::FirmwareAllows(controller)) {
        error = QError(kFaultTransformationFirmware);
        return false;
    }
    // Short-circuiting fixes which fault is reported when several apply: fail-safe mode first,
    // then transforming drives, fault 259 and cache readiness.
    return controller.CheckFailSafe(error) && controller.CheckNoTransformingDrives(error) &&
           controller.CheckCacheFault259(error) && controller.CheckCacheReady(error);
}

}  // namespace

void RecordFaultAction::Execute() { target_ = QError(code_); }

// If no row matches, no action runs and the target error keeps its earlier value, so a table has
// to cover every combination its conditions can give.
void RunDecisionTable(TransformationDecisionTable& table) {
    bool results[4];
    for (int i = 0; i < 4; ++i) results[i] = table.conditions[i]->Evaluate();
    for (const TransformationDecisionTable::Row& row : table.rows) {
        bool equal = true;
        for (int i = 0; i < 4; ++i) equal = equal && row.expected[i] == results[i];
        if (equal) {
            row.action->Execute();
            return;
        }
    }
}

// Inside a trait's member the constant resolves to that trait's own bit, here 0, although the same
// name is written in all four. The unnamed int only fits the three-argument condition signature.
bool ExpansionTrait::IsSupported(QScsiController& controller, QCache* cache, int) {
    return Supported<kConfigurationBit>(controller, cache, &QScsiController::GetIsExpansionSupported);
}
bool ExpansionTrait::FirmwareAllows(QScsiController& controller) {
    return Ask(controller, &QScsiController::GetIsExpansionAllowedNow);
}
bool RaidMigrationTrait::IsSupported(QScsiController& controller, QCache* cache, int) {
    return Supported<kConfigurationBit>(controller, cache, &QScsiController::GetIsRaidMigrationSupported);
}
bool RaidMigrationTrait::FirmwareAllows(QScsiController& controller) {
    return Ask(controller, &QScsiController::GetIsRaidMigrationAllowedNow);
}
bool StripeSizeMigrationTrait::IsSupported(QScsiController& controller, QCache* cache, int) {
    return Supported<kConfigurationBit>(controller, cache, &QScsiController::GetIsStripeSizeMigrationSupported);
}
bool StripeSizeMigrationTrait::FirmwareAllows(QScsiController& controller) {
    return Ask(controller, &QScsiController::GetIsStripeSizeMigrationAllowedNow);
}
bool ExtensionTrait::IsSupported(QScsiController& controller, QCache* cache, int) {
    return Supported<kConfigurationBit>(controller, cache, &QScsiController::GetIsExtensionSupported);
}
bool ExtensionTrait::FirmwareAllows(QScsiController& controller) {
    return Ask(controller, &QScsiController::GetIsExtensionAllowedNow);
}

bool CheckExpansion(const ContextCapsule& context, QError& error) { return Check<ExpansionTrait>(context, error); }
bool CheckRaidMigration(const ContextCapsule& context, QError& error) {
    return Check<RaidMigrationTrait>(context, error);
}
bool CheckStripeSizeMigration(const ContextCapsule& context, QError& error) {
    return Check<StripeSizeMigrationTrait>(context, error);
}
bool CheckExtension(const ContextCapsule& context, QError& error) { return Check<ExtensionTrait>(context, error); }
