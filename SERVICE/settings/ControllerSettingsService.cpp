/*
 * Reads and changes the settings of the one controller that path_ leads to: priorities, cache
 * ratio, box name, surface scan delay and the cache of single logical drives. Two tables tie
 * numeric ids to the get and set methods, and nearly all of these reach the model through
 * path_.WithController. The priority, ratio and box name commands work in two stages:
 * RefusedWithoutLogicalDrive decides whether the command may go on, then a Write method skips an
 * equal value, changes the model and calls PrepareCommit. The changes stay in the model, since no
 * method here commits; that is the work of ControllerSaveService::Save.
 */
#include "settings/ControllerSettingsService.h"

#include "atoms/ControllerFields.h"
#include "base/JErrorReceiver.h"
#include "base/FocusKeys.h"
#include "common/ChoiceIds.h"
#include "common/ControllerValues.h"
#include "common/LogicalDriveFocusSorter.h"
#include "common/ServiceChecks.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "model/keys/AspectHandle.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/checks/ControllerTransformationCapabilityAspect.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/planning/ModifyLogicalDriveAspect.h"
#include "model/parts/QCacheRatio.h"
#include "values/QError.h"
#include "common/ServiceIds.h"

namespace Service {
namespace {

using G = GetMembers<ControllerSettingsService>;
using S = SetMembers<ControllerSettingsService>;

// Choice ids as the forms see them. They must stay nonzero, because PriorityChoice takes a 0 from
// PriorityToChoice to mean that the code has no choice of its own.
constexpr std::int32_t kHigh = 55;
constexpr std::int32_t kMedium = 77;
constexpr std::int32_t kLow = 73;
// Codes as the priority atoms store them, a separate number range from the choice ids above. Low
// needs no constant: PriorityCode stores it as 0.
constexpr std::uint8_t kHighCode = 118;
constexpr std::uint8_t kMediumCode = 64;

// REBUILD_PRIORITY_CHOICES, EXPAND_PRIORITY_CHOICES.
constexpr ServiceMethodRow<G::IntList> kIntLists[] = {
    {203, &ControllerSettingsService::GetRebuildPriorityChoices},
    {73, &ControllerSettingsService::GetExpandPriorityChoices},
};
// REBUILD_PRIORITY, EXPAND_PRIORITY, HAS_DATA_LOSS, HAS_VALID_PARTITION, HAS_SWVR_SECTORS.
constexpr ServiceMethodRow<G::Int> kInts[] = {
    {202, &ControllerSettingsService::GetRebuildPriority}, {72, &ControllerSettingsService::GetExpandPriority},
    {84, &ControllerSettingsService::GetHasDataLoss},      {100, &ControllerSettingsService::GetHasValidPartition},
    {99, &ControllerSettingsService::GetHasSwvrSectors},
};
// CACHE_RATIO_CHOICES, CACHE_RATIO.
constexpr ServiceMethodRow<G::PercentList> kPercentLists[] = {{37, &ControllerSettingsService::GetCacheRatioChoices}};
constexpr ServiceMethodRow<G::Percent> kPercents[] = {{36, &ControllerSettingsService::GetCacheRatio}};
// LDRIVE_CACHE_CHOICES, LDRIVE_CACHE_ENABLED_CHOICES.
constexpr ServiceMethodRow<G::StringList> kStringLists[] = {
    {148, &ControllerSettingsService::GetLogicalDriveCacheChoices},
    {149, &ControllerSettingsService::GetLogicalDriveCacheEnabledChoices},
};
// MAX_BOXNAME_LEN, "BOXNAME", "FOCUS", SURFACE_SCAN_DELAY, its minimum and maximum.
constexpr ServiceMethodRow<G::String> kStrings[] = {
    {175, &ControllerSettingsService::GetMaxBoxNameLength},
    {33, &ControllerSettingsService::GetBoxName},
    {79, &ControllerSettingsService::GetFocus},
    {227, &ControllerSettingsService::GetSurfaceScanDelay},
    {228, &ControllerSettingsService::GetSurfaceScanDelayMin},
    {229, &ControllerSettingsService::GetSurfaceScanDelayMax},
};
// A row list is bound to its value type by its position here, so an unused type needs its
// NoValueRows placeholder. The same id may appear in the set tables with another meaning, because
// gets and sets are numbered apart.
const GetServiceMethodTables<ControllerSettingsService> kGetTables{
    kIntLists, kInts, NoValueRows{}, NoValueRows{}, kPercentLists, kPercents, kStringLists, kStrings};

// "CLEAR".
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{18, &ControllerSettingsService::Clear}};
// REBUILD_PRIORITY, EXPAND_PRIORITY.
constexpr ServiceMethodRow<S::Choice> kChoices[] = {
    {CommandId::kRebuildPriority, &ControllerSettingsService::SetRebuildPriority},
    {CommandId::kExpandPriority, &ControllerSettingsService::SetExpandPriority},
};
// CACHE_RATIO.
constexpr ServiceMethodRow<S::Percent> kPercentCommands[] = {
    {CommandId::kCacheRatio, &ControllerSettingsService::SetCacheRatio}};
// "BOXNAME", ENABLE_LDRIVE_CACHE, DISABLE_LDRIVE_CACHE, SURFACE_SCAN_SET_DELAY.
constexpr ServiceMethodRow<S::Text> kTexts[] = {
    {CommandId::kBoxName, &ControllerSettingsService::SetBoxName},
    {34, &ControllerSettingsService::EnableLogicalDriveCache},
    {29, &ControllerSettingsService::DisableLogicalDriveCache},
    {75, &ControllerSettingsService::SetSurfaceScanDelay},
};
// The placeholders hold the positions of the unused argument types, as in the get tables.
const SetServiceMethodTables<ControllerSettingsService> kSetTables{
    kPlain, kChoices, NoCommandRows{}, NoCommandRows{}, kPercentCommands, NoCommandRows{}, NoCommandRows{}, kTexts};

// Turns a stored code into a choice id. A code PriorityToChoice does not know comes back as 0 and
// is shown as low (73), so a form always has a choice to select.
std::int32_t PriorityChoice(std::uint8_t code) {
    const std::int32_t choice = PriorityToChoice(code);
    return choice == 0 ? kLow : choice;
}

// The way back from choice to code: 55 gives 118, 77 gives 64, and everything else gives 0. An id
// that is no choice at all, such as 12, is therefore treated as low and not rejected.
std::uint8_t PriorityCode(std::int32_t choice) {
    if (choice == kHigh) return kHighCode;
    if (choice == kMedium) return kMediumCode;
    return 0;
}

// True as soon as one logical drive exists, because the predicate accepts whichever drive it is
// given. The priority choices and the refusal of commands both depend on it.
bool HoldsLogicalDrive(QScsiController& controller) {
    return AnyLogicalDrive(controller, [](QLogicalDrive&) { return true; });
}

// Puts both percentages into one number, read in the low byte and write in the high byte. For 25
// read and 75 write this is 25 + 75 * 256 = 19225. Ratios are compared in this form too, so a
// single comparison covers both halves.
std::uint16_t Packed(const QCacheRatio& ratio) {
    return std::uint16_t((ratio.GetReadPercent() & 0xFF) | ((ratio.GetWritePercent() & 0xFF) << 8));
}

}  // namespace

ControllerSettingsService::ControllerSettingsService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {}

ControllerSettingsService::~ControllerSettingsService() = default;

bool ControllerSettingsService::IsValid() const { return marker_.IsValid() && path_.IsValid(); }

std::vector<std::uint16_t> ControllerSettingsService::GetCacheRatioPresets() {
    return path_.WithController([](QScsiController& controller) {
        std::vector<std::uint16_t> presets;
        // The presets are a plain pointer range inside the controller. A null begin means there
        // are none and gives an empty list.
        for (const QCacheRatio* preset = controller.GetCacheRatioPresetsBegin();
             preset != nullptr && preset != controller.GetCacheRatioPresetsEnd(); ++preset)
            presets.push_back(Packed(*preset));
        return presets;
    });
}

std::vector<std::int32_t> ControllerSettingsService::GetRebuildPriorityLevels() {
    return path_.WithController([](QScsiController&) { return std::vector<std::int32_t>{kHigh, kMedium, kLow}; });
}

std::vector<std::int32_t> ControllerSettingsService::GetExpandPriorityLevels() {
    return path_.WithController([](QScsiController& controller) {
        // The handle stays in a named variable so that it outlives the raw pointer taken from it
        // on the next line.
        const AspectHandle<ControllerTransformationCapabilityAspect> holder = controller.GetTransformationCapability();
        auto* capability = holder.Get();
        QError scratch;
        // Expansion that is not possible gives an empty list, which GetExpandPriorityChoices
        // passes on as it is. The reason CanExpand leaves in scratch is dropped, since only yes or
        // no matters here.
        if (capability == nullptr || !capability->CanExpand(scratch)) return std::vector<std::int32_t>{};
        return std::vector<std::int32_t>{kHigh, kMedium, kLow};
    });
}

std::vector<std::int32_t> ControllerSettingsService::GetRebuildPriorityChoices() {
    const bool all = path_.WithController(HoldsLogicalDrive);
    // Without a logical drive a new priority would be refused, so the current one is the only
    // choice. The extra test for a controller is needed because a missing controller must not be
    // taken for one without drives.
    if (!all && path_.Controller() != nullptr) return {GetRebuildPriority()};
    return GetRebuildPriorityLevels();
}

std::vector<std::int32_t> ControllerSettingsService::GetExpandPriorityChoices() {
    std::vector<std::int32_t> levels = GetExpandPriorityLevels();
    // Levels are tested first: where expansion is not possible the list stays empty, even though a
    // current value could be read. Otherwise a controller without logical drives offers its
    // present priority alone.
    if (!levels.empty() && !path_.WithController(HoldsLogicalDrive)) return {GetExpandPriority()};
    return levels;
}

std::int32_t ControllerSettingsService::GetRebuildPriority() {
    // The atom names no controller, so it is read inside WithController even though the lambda
    // ignores its argument. The save service likewise activates its controller before it reads the
    // same atom.
    return path_.WithController([](QScsiController&) { return PriorityChoice(RebuildPriorityAtom().Value()); });
}

std::int32_t ControllerSettingsService::GetExpandPriority() {
    return path_.WithController([](QScsiController&) { return PriorityChoice(ExpandPriorityAtom().Value()); });
}

std::int32_t ControllerSettingsService::GetHasDataLoss() {
    return path_.WithController([](QScsiController& controller) { return BoolToYesNo(HasDataLossStatus(controller)); });
}

std::int32_t ControllerSettingsService::GetHasValidPartition() {
    return path_.WithController(
        [](QScsiController& controller) { return BoolToYesNo(HasValidPartitionCheck(controller)); });
}

std::int32_t ControllerSettingsService::GetHasSwvrSectors() {
    return path_.WithController(
        [](QScsiController& controller) { return BoolToYesNo(HasSwvrSectorsCheck(controller)); });
}

std::vector<std::uint16_t> ControllerSettingsService::GetCacheRatioChoices() {
    const bool presets = path_.WithController([](QScsiController& controller) {
        // The presets of a family whose cache cannot be used need not hold the
        // ratio the controller has, which a form would then write unasked.
        HasUsableCacheValue usable;
        controller.Get(usable);
        // Presets are offered only if the cache is present, is usable, and at least one logical
        // drive has its accelerator on. In the drive test below, on starts at 0, so a query that
        // leaves it untouched counts as off.
        if (CachePresenceAtom().Value() == 0 || usable.Get() == 0) return false;
        return AnyLogicalDrive(controller, [](QLogicalDrive& drive) {
            std::uint8_t on = 0;
            drive.GetArrayAcceleratorEnabled(on);
            return on != 0;
        });
    });
    if (presets) return GetCacheRatioPresets();
    // Without a controller the list is empty. With one that failed the test above, the present
    // ratio is the only choice, so a form that sends it back changes nothing.
    if (path_.Controller() == nullptr) return {};
    return {GetCacheRatio()};
}

std::uint16_t ControllerSettingsService::GetCacheRatio() {
    return path_.WithController([](QScsiController& controller) {
        QCacheRatio ratio;
        controller.GetCacheRatio(ratio);
        return Packed(ratio);
    });
}

std::vector<std::string> ControllerSettingsService::GetLogicalDriveCacheChoices() {
    return path_.WithController([](QScsiController& controller) {
        FocusKeyList keys;
        ForEachLogicalDrive(controller, [&](QLogicalDrive& drive) {
            if (CheckLogicalDriveSettings(drive)) keys.push_back(Glue::GetFocusKey(drive));
        });
        // The keys are gathered in walk order and then put in the sorter's order. The result is
        // copied into a new list because the sorter ends with this lambda.
        const LogicalDriveFocusSorter sorter(controller, keys.cbegin(), keys.cend());
        return FocusKeyList(sorter.Begin(), sorter.End());
    });
}

std::vector<std::string> ControllerSettingsService::GetLogicalDriveCacheEnabledChoices() {
    return path_.WithController([](QScsiController& controller) {
        FocusKeyList keys;
        ForEachLogicalDrive(controller, [&](QLogicalDrive& drive) {
            // Uses the settings test of GetLogicalDriveCacheChoices and also asks for an enabled
            // cache, so these keys are a subset of that list. They stay in walk order and do not
            // pass through the sorter, so the two lists must not be matched by position.
            if (CheckLogicalDriveSettings(drive) && IsCacheEnabledCheck(drive))
                keys.push_back(Glue::GetFocusKey(drive));
        });
        return keys;
    });
}

std::string ControllerSettingsService::GetMaxBoxNameLength() {
    return path_.WithController(
        [](QScsiController& controller) { return std::to_string(controller.GetMaxBoxNameLength()); });
}

std::string ControllerSettingsService::GetBoxName() { return path_.WithController(ModelNameText); }

std::string ControllerSettingsService::GetFocus() { return path_.FocusKey(); }

std::string ControllerSettingsService::GetSurfaceScanDelay() {
    return path_.WithController(
        [](QScsiController& controller) { return FormatLongLong(controller.GetSurfaceAnalysisDelay()); });
}

std::string ControllerSettingsService::GetSurfaceScanDelayMin() {
    // The limit is a constant, but it goes through WithController so that it is answered under the
    // same conditions as the delay itself.
    return path_.WithController([](QScsiController&) { return FormatLongLong(kSurfaceScanDelayMin); });
}

std::string ControllerSettingsService::GetSurfaceScanDelayMax() {
    return path_.WithController([](QScsiController&) { return FormatLongLong(kSurfaceScanDelayMax); });
}

void ControllerSettingsService::Clear(JErrorReceiver&) {
    path_.WithController([](QScsiController& controller) {
        // PrepareCommit comes last because it derives controller state from the drives, and must
        // see them as they are after the clear. The returned 0 carries no meaning.
        controller.ClearConfiguration();
        controller.PrepareCommit();
        return 0;
    });
}

// True tells the caller to stop, either because an error was reported or because there is nothing
// to change. False lets the write go on. On a controller without drives that reads 73, a request
// for 73 ends silently, while a request for 55 reports the given code. Save tests for these codes
// again, since the drives may be cleared after a setting was accepted.
bool ControllerSettingsService::RefusedWithoutLogicalDrive(bool changed, int command, int code,
                                                           JErrorReceiver& receiver) {
    QScsiController* controller = path_.Controller();
    if (controller == nullptr || path_.WithController(HoldsLogicalDrive)) return false;
    // Without a logical drive the same value is left as it is: rewriting
    // it in another code would be a change that no save writes.
    if (!changed) return true;
    // The command is announced before the error, so the receiver knows which command the refusal
    // belongs to.
    receiver.AnnounceCommand(command);
    JError refusal(code);
    refusal.SetControllerFocus(Glue::GetFocusKey(*controller));
    receiver.ReceiveError(refusal);
    return true;
}

void ControllerSettingsService::WriteRebuildPriority(std::int32_t choice) {
    // Both sides are compared as choices, not as codes. A stored code that already reads as the
    // wanted choice is therefore left alone and does not become a change.
    if (GetRebuildPriority() == PriorityChoice(PriorityCode(choice))) return;
    path_.WithController([&](QScsiController& controller) {
        RebuildPriorityAtom() = PriorityCode(choice);
        controller.PrepareCommit();
        return 0;
    });
}

void ControllerSettingsService::WriteExpandPriority(std::int32_t choice) {
    if (GetExpandPriority() == PriorityChoice(PriorityCode(choice))) return;
    path_.WithController([&](QScsiController& controller) {
        ExpandPriorityAtom() = PriorityCode(choice);
        controller.PrepareCommit();
        return 0;
    });
}

void ControllerSettingsService::WriteCacheRatio(const Unit::Percent& ratio) {
    const QCacheRatio wanted(ratio.first, ratio.second);
    // The validity test is repeated from SetCacheRatio, so this method also holds for a caller
    // that comes here directly.
    if (!wanted.IsValid() || Packed(wanted) == GetCacheRatio()) return;
    path_.WithController([&](QScsiController& controller) {
        controller.SetCacheRatio(wanted);
        controller.PrepareCommit();
        return 0;
    });
}

void ControllerSettingsService::SetRebuildPriority(const Option::EnChoice& choice, JErrorReceiver& receiver) {
    const bool changed = GetRebuildPriority() != PriorityChoice(PriorityCode(choice.id));
    if (RefusedWithoutLogicalDrive(changed, CommandId::kRebuildPriority, kRebuildPriorityNotWritten, receiver)) return;
    WriteRebuildPriority(choice.id);
}

void ControllerSettingsService::SetExpandPriority(const Option::EnChoice& choice, JErrorReceiver& receiver) {
    const bool changed = GetExpandPriority() != PriorityChoice(PriorityCode(choice.id));
    if (RefusedWithoutLogicalDrive(changed, CommandId::kExpandPriority, kExpandPriorityNotWritten, receiver)) return;
    WriteExpandPriority(choice.id);
}

void ControllerSettingsService::SetCacheRatio(const Unit::Percent& ratio, JErrorReceiver& receiver) {
    const QCacheRatio wanted(ratio.first, ratio.second);
    // An invalid ratio is dropped before the drive test, so it reports no error even on a
    // controller without logical drives.
    if (!wanted.IsValid()) return;
    const bool changed = Packed(wanted) != GetCacheRatio();
    if (RefusedWithoutLogicalDrive(changed, CommandId::kCacheRatio, kCacheRatioNotWritten, receiver)) return;
    WriteCacheRatio(ratio);
}

void ControllerSettingsService::SetBoxName(const std::string& name, JErrorReceiver& receiver) {
    const bool changed = name != GetBoxName();
    if (RefusedWithoutLogicalDrive(changed, CommandId::kBoxName, kBoxNameNotWritten, receiver)) return;
    WriteBoxName(name);
}

void ControllerSettingsService::WriteBoxName(const std::string& name) {
    if (name == GetBoxName()) return;
    path_.WithController([&](QScsiController& controller) {
        // A name of exactly the maximum length is still accepted. A longer one is ignored without
        // a report, and the model keeps its old name.
        if (name.size() > controller.GetMaxBoxNameLength()) return 0;
        ModelNameValue value;
        value.Set(STRING(name.c_str()));
        controller.SetModelName(value);
        controller.PrepareCommit();
        return 0;
    });
}

// Finds the logical drive a focus key names, or null if there is no controller, the key does not
// parse, or it lacks an array or drive number. The pointer belongs to the controller's model, so
// the caller must not delete it.
QLogicalDrive* ControllerSettingsService::DriveOfKey(const std::string& key) const {
    Glue::Focus focus;
    QScsiController* controller = path_.Controller();
    if (controller == nullptr || !focus.Parse(key) || !focus.HasArray() || !focus.HasLogicalDrive()) return nullptr;
    // The range is tested before the cast to 16 bits. Otherwise 65536 would turn into 0 and pick a
    // different array; the drive number below has the same guard.
    if (focus.GetArray() < 0 || focus.GetArray() > 0xFFFF) return nullptr;
    if (focus.GetLogicalDrive() < 0 || focus.GetLogicalDrive() > 0xFFFF) return nullptr;
    QArray* array = controller->GetArrays().Get(std::uint16_t(focus.GetArray()));
    return array ? array->GetLogicalDrives().Get(std::uint16_t(focus.GetLogicalDrive())) : nullptr;
}

void ControllerSettingsService::SetDriveCache(const std::string& key, std::uint8_t enabled) {
    path_.WithController([&](QScsiController& controller) {
        QLogicalDrive* drive = DriveOfKey(key);
        // An unknown key and a drive already in the wanted state both end here, so no modification
        // is applied for them.
        if (drive == nullptr || IsCacheEnabledCheck(*drive) == (enabled != 0)) return 0;
        const AspectHandle<ModifyLogicalDriveAspect> aspect = drive->GetModifyLogicalDriveAspect();
        if (aspect.Get() == nullptr || !aspect->IsValid()) return 0;
        // The aspect only takes the new value here; Apply then carries it out, so the two calls
        // must keep this order.
        aspect->SetArrayAccelerator(enabled);
        aspect->Apply();
        // The controller's all-off mark follows the drives: a setting changed
        // before this one in the same request set it from the drives as they were.
        controller.PrepareCommit();
        return 0;
    });
}

void ControllerSettingsService::EnableLogicalDriveCache(const std::string& key, JErrorReceiver&) {
    SetDriveCache(key, 1);
}

void ControllerSettingsService::DisableLogicalDriveCache(const std::string& key, JErrorReceiver&) {
    SetDriveCache(key, 0);
}

// Has no refusal for a controller without logical drives, because the save service counts a
// changed surface scan delay as something the commit writes even then.
void ControllerSettingsService::SetSurfaceScanDelay(const std::string& text, JErrorReceiver&) {
    const long long delay = ParseLongLong(text);
    // A delay outside the limits is ignored without a report. The test must come before the cast
    // to 16 bits further down, which would turn 65537 into 1.
    if (delay < kSurfaceScanDelayMin || delay > kSurfaceScanDelayMax) return;
    // The parsed number is formatted again before the comparison, so what counts is the value and
    // not how the caller spelled it.
    if (FormatLongLong(delay) == GetSurfaceScanDelay()) return;
    path_.WithController([&](QScsiController& controller) {
        controller.SetSurfaceAnalysisDelay(std::uint16_t(delay));
        return 0;
    });
}

const GetServiceMethodTables<ControllerSettingsService>& ControllerSettingsService::GetMethodTables() const {
    return kGetTables;
}

const SetServiceMethodTables<ControllerSettingsService>& ControllerSettingsService::SetMethodTables() const {
    return kSetTables;
}

}  // namespace Service
