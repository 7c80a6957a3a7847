/*
 * Shows the settings of an AutoConfigurator as choice ids and turns incoming choice ids back into
 * engine codes. The constructor borrows the controller and the configurator from a controller
 * image, both or neither, so a null test on configurator_ covers the two. Resets and changes go
 * through Rebuild, which applies the setting and then has the proposal built with the controller
 * active. No getter asks for a new proposal. SetRaid alone checks its choice against the offered
 * list first.
 */
#include "express/AutoConfigurationService.h"

#include <algorithm>

#include "base/JErrorReceiver.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "engine/AutoConfigurator.h"
#include "engine/ControllerImageContext.h"
#include "engine/Images.h"
#include "model/node/checks/LogicalDriveChecker.h"
#include "model/node/controller/QScsiController.h"

namespace Service {
namespace {

using Svc = AutoConfigurationService;
using G = GetMembers<Svc>;
using S = SetMembers<Svc>;

constexpr ServiceMethodRow<G::IntList> kIntLists[] = {
    {25, &Svc::GetRaidChoices},
    {23, &Svc::GetPolicyChoices},
    {20, &Svc::GetMigrationChoices},
};
constexpr ServiceMethodRow<G::Int> kInts[] = {
    {26, &Svc::GetRaid},   {27, &Svc::GetSpare},     {24, &Svc::IsSpareAvailable},
    {22, &Svc::GetPolicy}, {21, &Svc::GetMigration},
};
// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &Svc::GetFocus}};
// The position of a table decides its value kind, so the integer lists have to stay first and the
// integers second.
const GetServiceMethodTables<Svc> kGetTables{kIntLists,     kInts,         NoValueRows{}, NoValueRows{},
                                             NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

// "AUTO_CONFIG_MAX_RAID", "AUTO_CONFIG_SPARE", "AUTO_CONFIG_POLICY",
// "AUTO_CONFIG_MIGRATION_OPTION", without and with a choice.
constexpr ServiceMethodRow<S::Plain> kPlain[] = {
    {22, &Svc::ResetRaid},
    {23, &Svc::ResetSpare},
    {20, &Svc::ResetPolicy},
    {21, &Svc::ResetMigration},
};
// A number means the same setting here and in kPlain: 22 sets the RAID level here and resets it
// there. The get rows are numbered separately, where 22 reads the policy.
constexpr ServiceMethodRow<S::Choice> kChoices[] = {
    {20, &Svc::SetPolicy},
    {21, &Svc::SetMigration},
    {22, &Svc::SetRaid},
    {23, &Svc::SetSpare},
};
const SetServiceMethodTables<Svc> kSetTables{kPlain,          kChoices,        NoCommandRows{}, NoCommandRows{},
                                             NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, NoCommandRows{}};

// Keeps the engine's order and any duplicates; an empty list of codes gives an empty list of
// choices.
template <class Map>
std::vector<std::int32_t> ChoicesOf(const std::vector<int>& codes, Map map) {
    std::vector<std::int32_t> choices;
    for (const int code : codes) choices.push_back(map(code));
    return choices;
}

}  // namespace

AutoConfigurationService::AutoConfigurationService(std::unique_ptr<ContextCapsule> argument) {
    // The cast gives null for a null argument as well as for another kind of context, so both end
    // in the same empty state.
    const auto* context = dynamic_cast<const ControllerImageContext*>(argument.get());
    if (context != nullptr && context->HasImage()) {
        Images::ControllerImage* image = context->GetImage();
        controller_ = image->GetController();
        configurator_ = controller_ != nullptr ? image->GetAutoConfigurator() : nullptr;
        // A controller without a configurator is dropped too, so that IsValid, which looks only at
        // controller_, answers for both pointers.
        if (configurator_ == nullptr) controller_ = nullptr;
    }
    // From here on the service owns nothing of what it points to, so the image has to outlive it.
    argument.reset();
}

AutoConfigurationService::~AutoConfigurationService() {
    configurator_ = nullptr;
    controller_ = nullptr;
}

bool AutoConfigurationService::IsValid() const {
    return marker_.IsValid() && controller_ != nullptr && controller_->IsValid();
}

template <class Change>
void AutoConfigurationService::Rebuild(Change change) {
    // Without a configurator the change is not called at all, so the callers' lambdas need no test
    // of their own.
    if (configurator_ == nullptr) return;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // The setting has to be in place before BuildProposal, or the proposal would still follow the
    // old one.
    change(*configurator_);
    configurator_->BuildProposal();
}

std::vector<std::int32_t> AutoConfigurationService::GetRaidChoices() {
    if (configurator_ == nullptr) return {};
    ActiveControllerGuard guard;
    // The controller is activated before the engine is asked for the levels, as for the other
    // choice lists and for IsSpareAvailable.
    ApplyManipulator(*controller_, ActivateController);
    return ChoicesOf(configurator_->GetRaidTypeChoices(), RaidCodeToChoice);
}

std::vector<std::int32_t> AutoConfigurationService::GetPolicyChoices() {
    if (configurator_ == nullptr) return {};
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // The call needs this argument, but only the returned list is used.
    int ignored = 0;
    return ChoicesOf(configurator_->GetPolicyChoices(ignored), PolicyToChoice);
}

std::vector<std::int32_t> AutoConfigurationService::GetMigrationChoices() {
    if (configurator_ == nullptr) return {};
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    int ignored = 0;
    return ChoicesOf(configurator_->GetMigrationChoices(ignored), MigrationToChoice);
}

std::int32_t AutoConfigurationService::GetRaid() {
    // Reads the current setting without activating the controller, as GetSpare, GetPolicy and
    // GetMigration do; 0 means there is no engine.
    return configurator_ != nullptr ? RaidCodeToChoice(configurator_->GetRaidType()) : 0;
}

std::int32_t AutoConfigurationService::GetSpare() {
    return configurator_ != nullptr ? BoolCodeToChoice(configurator_->GetSpare()) : 0;
}

std::int32_t AutoConfigurationService::IsSpareAvailable() {
    if (configurator_ == nullptr) return 0;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    return BoolToYesNo(configurator_->IsSpareAvailable());
}

std::int32_t AutoConfigurationService::GetPolicy() {
    return configurator_ != nullptr ? PolicyToChoice(configurator_->GetPolicy()) : 0;
}

std::int32_t AutoConfigurationService::GetMigration() {
    return configurator_ != nullptr ? MigrationToChoice(configurator_->GetMigration()) : 0;
}

std::string AutoConfigurationService::GetFocus() {
    return controller_ != nullptr ? Glue::GetFocusKey(*controller_) : "";
}

void AutoConfigurationService::ResetRaid(JErrorReceiver&) {
    // One engine call resets both, so a spare setting chosen earlier is lost here, while
    // ResetSpare asks only for the default spare.
    Rebuild([](AutoConfigurator& engine) { engine.SetDefaultRaidTypeAndSpare(); });
}

void AutoConfigurationService::ResetSpare(JErrorReceiver&) {
    Rebuild([](AutoConfigurator& engine) { engine.SetDefaultSpare(); });
}

void AutoConfigurationService::ResetPolicy(JErrorReceiver&) {
    Rebuild([](AutoConfigurator& engine) { engine.SetDefaultPolicy(); });
}

void AutoConfigurationService::ResetMigration(JErrorReceiver&) {
    Rebuild([](AutoConfigurator& engine) { engine.SetDefaultMigration(); });
}

// Only a level of AUTO_CONFIG_MAX_RAID_CHOICES: the engine would keep
// another and build a proposal of nothing.
void AutoConfigurationService::SetRaid(const Option::EnChoice& choice, JErrorReceiver& receiver) {
    // This test must come first: without an engine the offered list would be empty, and the
    // refusal below would then use a null controller_.
    if (configurator_ == nullptr) return;
    // The list already holds choice ids, so choice.id is compared before any conversion.
    // GetRaidChoices takes its own guard, which has ended by the time Rebuild takes another.
    const std::vector<std::int32_t> offered = GetRaidChoices();
    if (std::find(offered.begin(), offered.end(), choice.id) == offered.end()) {
        JError refusal(kFaultInvalidRaidCode);
        refusal.SetControllerFocus(Glue::GetFocusKey(*controller_));
        receiver.ReceiveError(refusal);
        // Leaving before Rebuild keeps the earlier level and proposal, and the caller learns of
        // the refusal only through the receiver.
        return;
    }
    // Capturing by reference is enough because Rebuild runs the lambda before it returns, while
    // choice still exists.
    Rebuild([&](AutoConfigurator& engine) { engine.SetRaidType(ChoiceToRaidCode(choice.id)); });
}

void AutoConfigurationService::SetSpare(const Option::EnChoice& choice, JErrorReceiver&) {
    // The choice goes to the engine without a look at an offered list, and the receiver stays
    // unused; the same holds for SetPolicy and SetMigration.
    Rebuild([&](AutoConfigurator& engine) { engine.SetSpare(ChoiceToBoolCode(choice.id)); });
}

void AutoConfigurationService::SetPolicy(const Option::EnChoice& choice, JErrorReceiver&) {
    Rebuild([&](AutoConfigurator& engine) { engine.SetPolicy(ChoiceToPolicy(choice.id)); });
}

void AutoConfigurationService::SetMigration(const Option::EnChoice& choice, JErrorReceiver&) {
    // ChoiceToMigration has to agree with MigrationToChoice in GetMigration, or a setting would
    // read back as another choice than the one given.
    Rebuild([&](AutoConfigurator& engine) { engine.SetMigration(ChoiceToMigration(choice.id)); });
}

const GetServiceMethodTables<Svc>& Svc::GetMethodTables() const { return kGetTables; }
const SetServiceMethodTables<Svc>& Svc::SetMethodTables() const { return kSetTables; }

}  // namespace Service
