/*
 * Finds which RAID levels and stripe sizes one existing logical drive may migrate to, and applies
 * a chosen move to the controller image. The constructor resolves the controller and the drive
 * from the path, and the methods give empty values or do nothing when there is no drive. Callers
 * reach the getters and setters through two constant tables that map numeric ids to member
 * functions. A method that works with the model activates the controller under a guard first, and
 * those concerned with migration then ask the drive's migration aspect what it allows. The setters
 * work out the offered choices again and apply only a value found there; any other goes to Refuse,
 * which announces the command and sends one error.
 */
#include "ldrive/LogicalDriveMigrateService.h"

#include <algorithm>
#include <cstdio>

#include "atoms/ControllerFields.h"
#include "common/ChoiceIds.h"
#include "common/ChoiceKeyword.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "base/ErrorConverter.h"
#include "base/JErrorReceiver.h"
#include "ldrive/FocusedLogicalDrive.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/planning/CreateLogicalDriveAspect.h"
#include "model/node/checks/LogicalDriveChecker.h"
#include "model/node/planning/LogicalDriveMigrationAspect.h"
#include "model/node/checks/LogicalDriveRules.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "values/DiskGeometry.h"
#include "values/QError.h"
#include "common/ServiceIds.h"

namespace Service {
namespace {

using Svc = LogicalDriveMigrateService;
using G = GetMembers<Svc>;
using S = SetMembers<Svc>;
using Aspect = LogicalDriveRaidAndStripeSizeMigrationAspect;

// Each row ties a value id to the member that answers it. The row type fixes the signature, so a
// getter with another return type belongs in another table.
constexpr ServiceMethodRow<G::IntList> kIntLists[] = {
    {197, &Svc::GetRaidChoices},
    {148, &Svc::GetCacheChoices},
    {174, &Svc::GetMaxBootChoices},
};
constexpr ServiceMethodRow<G::Int> kInts[] = {
    {196, &Svc::GetRaid},
    {147, &Svc::GetCache},
    {124, &Svc::IsMaxBoot},
};
constexpr ServiceMethodRow<G::QuadList> kQuadLists[] = {
    {226, &Svc::GetStripeChoices},
    {157, &Svc::GetSizeChoices},
    {140, &Svc::GetAllStripes},
};
constexpr ServiceMethodRow<G::Quad> kQuads[] = {{225, &Svc::GetStripe}, {156, &Svc::GetSize}};
constexpr ServiceMethodRow<G::StringList> kStringLists[] = {
    {141, &Svc::GetDefaultStripeSizeTable},
    {142, &Svc::GetStripeTable},
};
// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &Svc::GetFocus}};
// The slots go by position. NoValueRows{} holds the place of a kind this service does not answer,
// which keeps the string lists and strings in the last two slots.
const GetServiceMethodTables<Svc> kGetTables{kIntLists,     kInts,         kQuadLists,   kQuads,
                                             NoValueRows{}, NoValueRows{}, kStringLists, kStrings};

// "RAID", "STRIPE".
constexpr ServiceMethodRow<S::Choice> kChoices[] = {{CommandId::kRaid, &Svc::SetRaid}};
constexpr ServiceMethodRow<S::Number> kNumbers[] = {{CommandId::kStripe, &Svc::SetStripe}};
// Positional as well: the RAID level travels as a choice in the second slot, the stripe size as a
// number in the third.
const SetServiceMethodTables<Svc> kSetTables{NoCommandRows{}, kChoices,        kNumbers,        NoCommandRows{},
                                             NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, NoCommandRows{}};

// Builds one "<keyword>-<size>" row. The longest signed 64-bit decimal has 20 characters with its
// sign, so 24 bytes also hold the terminator.
std::string Row(int choice, unsigned long long size) {
    char number[24];
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(size));
    return ChoiceKeyword(choice) + "-" + number;
}

// The sizes of the aspect's stripe list that its target level can take.
std::vector<uint16_t> PossibleStripeSizes(Aspect& aspect) {
    std::vector<uint16_t> sizes;
    for (auto size = aspect.StripeSizesBegin(); size != aspect.StripeSizesEnd(); ++size) {
        // A new error for each size keeps one refusal from reaching the next check. Its text is
        // dropped, as only the yes or no matters here.
        QError refusal;
        if (aspect.CanMigrateToStripeSize(*size, refusal)) sizes.push_back(*size);
    }
    return sizes;
}

}  // namespace

LogicalDriveMigrateService::LogicalDriveMigrateService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    // The capsule is read through path_, because the parameter is already null after the move.
    // Both pointers are borrowed and are not deleted here.
    const FocusedLogicalDrive focused(path_.get());
    controller_ = focused.controller;
    drive_ = focused.drive;
}

LogicalDriveMigrateService::~LogicalDriveMigrateService() {
    // Members are destroyed after this body, so the borrowed pointers are cleared before path_ is
    // released.
    drive_ = nullptr;
    controller_ = nullptr;
}

// Resolves the focus from the path again instead of testing the stored pointers. The null test on
// path_ must stay ahead of the calls through it.
bool LogicalDriveMigrateService::IsValid() const {
    return marker_.IsValid() && path_ != nullptr && path_->IsValid() && FocusedLogicalDrive(path_.get()).IsValid();
}

// Needs a drive, so callers test drive_ first. The handle may hold no aspect, which they test with
// Get(), and they keep it in a local while they use the aspect.
AspectHandle<Aspect> LogicalDriveMigrateService::GetAspect() { return drive_->GetMigrationAspect(); }

// Asks the drive as a whole before any single level, so a drive that cannot migrate gives an empty
// list. The levels that pass are turned from RAID codes into choice ids, in the aspect's order.
std::vector<std::int32_t> LogicalDriveMigrateService::RaidChoicesOf(Aspect& aspect) {
    std::vector<std::int32_t> choices;
    QError error;
    if (!drive_->CanMigrate(error)) return choices;
    for (auto level = aspect.LevelsBegin(); level != aspect.LevelsEnd(); ++level) {
        QError refusal;
        if (aspect.CanMigrateToLevel(**level, refusal)) choices.push_back(RaidCodeToChoice((*level)->GetCode()));
    }
    return choices;
}

std::vector<std::int32_t> LogicalDriveMigrateService::GetRaidChoices() {
    if (drive_ == nullptr) return {};
    // The guard is built before the controller is activated and lives until the return, so it
    // spans the model calls below. The aspect handle, declared later, is destroyed before it.
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    AspectHandle<Aspect> aspect = GetAspect();
    return aspect.Get() != nullptr ? RaidChoicesOf(*aspect.Get()) : std::vector<std::int32_t>{};
}

// This list and the two below keep their rows in the tables, so the ids 148, 174 and 157 get an
// answer with nothing to choose from.
std::vector<std::int32_t> LogicalDriveMigrateService::GetCacheChoices() { return {}; }
std::vector<std::int32_t> LogicalDriveMigrateService::GetMaxBootChoices() { return {}; }
std::vector<std::uint64_t> LogicalDriveMigrateService::GetSizeChoices() { return {}; }

std::int32_t LogicalDriveMigrateService::GetRaid() {
    if (drive_ == nullptr) return 0;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    return RaidCodeToChoice(NormalizeRaidCode(drive_->GetRaidCode()));
}

std::int32_t LogicalDriveMigrateService::GetCache() {
    if (drive_ == nullptr) return 0;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // The flag comes from the controller's cache, not from the drive, and it means "all off", so
    // true maps to the disabled choice.
    return CacheAllOffAtom(controller_->GetCache()).Value() ? Choice::kDisable : Choice::kEnable;
}

std::int32_t LogicalDriveMigrateService::IsMaxBoot() {
    if (drive_ == nullptr) return 0;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    const bool maxBoot = NormalizeGeometryCode(drive_->GetGeometryCode()) == CreateLogicalDriveAspect::kMaxBootGeometry;
    return BoolToYesNo(maxBoot);
}

std::vector<std::uint64_t> LogicalDriveMigrateService::GetStripeChoices() {
    std::vector<std::uint64_t> sizes;
    if (drive_ == nullptr) return sizes;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    QError error;
    if (!drive_->CanMigrate(error)) return sizes;
    AspectHandle<Aspect> aspect = GetAspect();
    if (aspect.Get() == nullptr) return sizes;
    // No level is selected first, unlike in TableOf, so the sizes are judged against the target
    // the aspect already has.
    for (const uint16_t size : PossibleStripeSizes(*aspect.Get())) sizes.push_back(size);
    return sizes;
}

std::vector<std::uint64_t> LogicalDriveMigrateService::GetAllStripes() {
    std::vector<std::uint64_t> sizes;
    if (drive_ == nullptr) return sizes;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // Reads the controller's table without asking the migration aspect, so the list is filled even
    // for a drive that cannot migrate.
    if (const std::unique_ptr<ControllerRaidTable> table = controller_->GetRaidTable())
        for (const uint16_t size : table->GetStripeSizes(0)) sizes.push_back(size);
    return sizes;
}

std::uint64_t LogicalDriveMigrateService::GetStripe() {
    if (drive_ == nullptr) return 0;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // Starts at 0, so that is the answer should the call below leave it unwritten.
    uint16_t stripe = 0;
    drive_->GetStripeSize(stripe);
    return stripe;
}

std::uint64_t LogicalDriveMigrateService::GetSize() {
    if (drive_ == nullptr) return 0;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    return drive_->GetSize();
}

// Runs rowsOf once for each level on offer. The offered list is worked out once, before the first
// SelectLevel changes the aspect's target. Nothing is applied, so the selections stay in the
// aspect.
template <class Rows>
std::vector<std::string> LogicalDriveMigrateService::TableOf(Rows rowsOf) {
    std::vector<std::string> rows;
    if (drive_ == nullptr) return rows;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    AspectHandle<Aspect> handle = GetAspect();
    if (handle.Get() == nullptr) return rows;
    Aspect& aspect = *handle.Get();
    for (const std::int32_t choice : RaidChoicesOf(aspect))
        if (const std::unique_ptr<public_RAID::Raid> level = CreateRaidLevel(unsigned(ChoiceToRaidCode(choice)))) {
            // Must come before rowsOf, whose default and possible stripe sizes are those of the
            // selected level.
            aspect.SelectLevel(*level);
            rowsOf(aspect, choice, rows);
        }
    return rows;
}

std::vector<std::string> LogicalDriveMigrateService::GetDefaultStripeSizeTable() {
    return TableOf([](Aspect& aspect, std::int32_t choice, std::vector<std::string>& rows) {
        uint16_t stripe = aspect.GetDefaultStripeSize();
        QError error;
        // A default the drive cannot take gives way to the first possible size: default 256 with
        // 64 and 128 possible gives a row with 64. With no possible size the default stays, so
        // each level handled still gets one row.
        if (!aspect.CanMigrateToStripeSize(stripe, error)) {
            const std::vector<uint16_t> possible = PossibleStripeSizes(aspect);
            if (!possible.empty()) stripe = possible.front();
        }
        rows.push_back(Row(choice, stripe));
    });
}

std::vector<std::string> LogicalDriveMigrateService::GetStripeTable() {
    return TableOf([](Aspect& aspect, std::int32_t choice, std::vector<std::string>& rows) {
        // One row for each possible size, so a level without any adds nothing to the table.
        for (const uint16_t size : PossibleStripeSizes(aspect)) rows.push_back(Row(choice, size));
    });
}

std::string LogicalDriveMigrateService::GetFocus() { return drive_ != nullptr ? Glue::GetFocusKey(*drive_) : ""; }

// A drive that cannot migrate reports why; otherwise the refusal of the
// target, or the fault of a value that is not on offer.
void LogicalDriveMigrateService::Refuse(int command, unsigned long long value, QError error, int notOffered,
                                        JErrorReceiver& receiver) {
    QError cannot;
    // A refusal with code 0 carries no reason, so it does not displace the caller's error.
    if (!drive_->CanMigrate(cannot) && cannot.GetCode() != 0) error = cannot;
    if (error.GetCode() == 0) error = QError(notOffered);
    // Added after the choice of error, so whichever one won names the drive.
    error.AddLogicalDriveKey(drive_->GetNumber());
    // The value is announced in the type its setter takes: a choice for RAID, a plain number for
    // the stripe size.
    if (command == CommandId::kRaid)
        receiver.AnnounceCommand(command, Option::EnChoice{static_cast<std::int32_t>(value)});
    else
        receiver.AnnounceCommand(command, value);
    const TypeConversion::ErrorConverter converter(*controller_, error);
    // Only the first converted error is sent.
    receiver.ReceiveError(*converter.Begin());
}

void LogicalDriveMigrateService::SetRaid(const Option::EnChoice& choice, JErrorReceiver& receiver) {
    if (drive_ == nullptr) return;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    AspectHandle<Aspect> handle = GetAspect();
    if (handle.Get() == nullptr) return;
    Aspect& aspect = *handle.Get();
    const std::vector<std::int32_t> offered = RaidChoicesOf(aspect);
    const std::unique_ptr<public_RAID::Raid> level = CreateRaidLevel(unsigned(ChoiceToRaidCode(choice.id)));
    if (std::find(offered.begin(), offered.end(), choice.id) == offered.end() || !level) {
        QError refusal;
        // Called again only for the reason it writes into refusal. Without a level object refusal
        // keeps code 0, and Refuse falls back to the invalid RAID code fault.
        if (level) aspect.CanMigrateToLevel(*level, refusal);
        Refuse(CommandId::kRaid, static_cast<unsigned long long>(choice.id), refusal, kFaultInvalidRaidCode, receiver);
        return;
    }
    // The level must be selected first, since Apply takes no argument and carries out what the
    // aspect holds.
    aspect.SelectLevel(*level);
    aspect.Apply();
}

// Only a size of STRIPE_CHOICES is taken: any other would be no migration
// the controller performs but a new layout of the drive.
void LogicalDriveMigrateService::SetStripe(const unsigned long long& size, JErrorReceiver& receiver) {
    if (drive_ == nullptr) return;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // This call takes its own guard and aspect handle and releases both on return, so the handles
    // below are separate ones.
    const std::vector<std::uint64_t> offered = GetStripeChoices();
    if (std::find(offered.begin(), offered.end(), size) == offered.end()) {
        QError refusal;
        AspectHandle<Aspect> handle = GetAspect();
        // The bound protects the cast: 65664 would otherwise be checked as 128. A larger size
        // leaves refusal empty and is reported as an invalid stripe size.
        if (handle.Get() != nullptr && size <= 0xFFFF)
            handle->CanMigrateToStripeSize(static_cast<uint16_t>(size), refusal);
        Refuse(CommandId::kStripe, size, refusal, kFaultInvalidStripeSize, receiver);
        return;
    }
    AspectHandle<Aspect> handle = GetAspect();
    if (handle.Get() == nullptr) return;
    // The cast loses nothing, because the offered sizes came from 16-bit values.
    handle->SelectStripeSize(static_cast<uint16_t>(size));
    handle->Apply();
}

const GetServiceMethodTables<Svc>& Svc::GetMethodTables() const { return kGetTables; }
const SetServiceMethodTables<Svc>& Svc::SetMethodTables() const { return kSetTables; }

}  // namespace Service
