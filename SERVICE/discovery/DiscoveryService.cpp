/*
 * Passes discovery requests to the shared DiscoveryEngine and reads single values from a
 * controller that the service holds itself. SetFocus has to come before the per-controller
 * getters, which go through WithController to activate that controller and apply a small reader to
 * it. The controller choices, the errors and Discover use the engine directly and need no focus.
 * Discover does not replace the held controller, so a new SetFocus is needed to read from the new
 * result.
 */
#include "discovery/DiscoveryService.h"

#include "base/ValueConversions.h"
#include "common/ControllerValues.h"
#include "glue/Focus.h"
#include "engine/DiscoveryEngine.h"
#include "model/node/controller/QScsiController.h"

namespace Service {
namespace {

using G = GetMembers<DiscoveryService>;
using S = SetMembers<DiscoveryService>;

// "CONTROLLER_NAME", "HAS_BOXNAME", HAS_REMOTE_DEVICE_BUS, "IS_FCAL",
// "IS_REDUNDANT", "REDUNDANT_TYPE", "STATUS", "HAS_SLOT", "IS_SLOT_EMBEDDED",
// "IS_SLOT_UNKNOWN".
constexpr ServiceMethodRow<G::Int> kInts[] = {
    {49, &DiscoveryService::GetControllerName},
    {83, &DiscoveryService::GetHasBoxName},
    {93, &DiscoveryService::GetHasRemoteDeviceBus},
    {120, &DiscoveryService::GetIsFibreAttached},
    {127, &DiscoveryService::GetIsRedundant},
    {207, &DiscoveryService::GetRedundantType},
    {224, &DiscoveryService::GetStatus},
    {94, &DiscoveryService::GetHasSlot},
    {131, &DiscoveryService::GetIsSlotEmbedded},
    {132, &DiscoveryService::GetIsSlotUnknown},
};
// "DISCOVERY_CONTROLLER_CHOICES", "DISCOVERY_HBA_CHOICES".
constexpr ServiceMethodRow<G::StringList> kStringLists[] = {
    {61, &DiscoveryService::GetControllerChoices},
    {62, &DiscoveryService::GetHostAdapterChoices},
};
// "BOXNAME", "SERIAL_NUMBER", "SLOT", "WW_ID", "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {
    {33, &DiscoveryService::GetBoxName}, {212, &DiscoveryService::GetSerialNumber},
    {213, &DiscoveryService::GetSlot},   {252, &DiscoveryService::GetWorldWideId},
    {79, &DiscoveryService::GetFocus},
};
// The position of a table decides its value kind, so the tables cannot be reordered; NoValueRows
// fills the kinds this service does not answer.
const GetServiceMethodTables<DiscoveryService> kGetTables{NoValueRows{}, kInts,         NoValueRows{}, NoValueRows{},
                                                          NoValueRows{}, NoValueRows{}, kStringLists,  kStrings};

// "DISCOVER".
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{30, &DiscoveryService::Discover}};
const SetServiceMethodTables<DiscoveryService> kSetTables{kPlain,          NoCommandRows{}, NoCommandRows{},
                                                          NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                                          NoCommandRows{}, NoCommandRows{}};

}  // namespace

// The engine is a shared instance and only borrowed, while the context is owned from here on.
DiscoveryService::DiscoveryService(std::unique_ptr<ContextCapsule> context)
    : engine_(&DiscoveryEngine::Instance()), context_(std::move(context)) {}

// Defined here because the header only declares QScsiController, and unique_ptr needs the complete
// type to delete it.
DiscoveryService::~DiscoveryService() = default;

bool DiscoveryService::IsValid() const {
    // A missing focus does not make the service invalid, since controller_ takes no part in the
    // test.
    return marker_.IsValid() && engine_->IsValid() && context_ && context_->IsValid();
}

void DiscoveryService::SetFocus(const std::string& focusKey) {
    // The assignment frees the controller of the previous focus, even when the new key finds none.
    controller_ = engine_->GetController(Glue::Focus(focusKey));
}

// This key belongs to the context given at construction, not to the controller chosen by SetFocus.
// The context must not be null, which IsValid tests.
std::string DiscoveryService::GetFocusKey() { return Glue::GetFocusKey(*context_); }

ErrorService::Iterator DiscoveryService::Begin() { return engine_->ErrorsBegin(); }
ErrorService::Iterator DiscoveryService::End() { return engine_->ErrorsEnd(); }

template <class Read>
auto DiscoveryService::WithController(Read read) {
    // decltype does not evaluate its operand, so naming *controller_ is harmless before the null
    // test. The braces give the empty value: 0 for a choice, an empty string for a text.
    decltype(read(*controller_)) value{};
    if (!controller_) return value;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    value = read(*controller_);
    return value;
}

std::int32_t DiscoveryService::GetControllerName() { return WithController(ControllerNameChoice); }
std::int32_t DiscoveryService::GetHasBoxName() { return WithController(IsExternalChoice); }
std::int32_t DiscoveryService::GetHasRemoteDeviceBus() { return WithController(RemoteDeviceBusChoice); }
std::int32_t DiscoveryService::GetIsFibreAttached() { return WithController(IsFibreAttachedChoice); }
std::int32_t DiscoveryService::GetIsRedundant() { return WithController(RedundantChoice); }
std::int32_t DiscoveryService::GetRedundantType() { return WithController(RedundantTypeChoice); }
std::int32_t DiscoveryService::GetStatus() {
    // The controller is not examined: with any focus the status is kNormal, without one it is 0.
    return WithController([](QScsiController&) { return Choice::kNormal; });
}
std::int32_t DiscoveryService::GetHasSlot() { return WithController(HasSlotChoice); }
std::int32_t DiscoveryService::GetIsSlotEmbedded() { return WithController(IsEmbeddedChoice); }
std::int32_t DiscoveryService::GetIsSlotUnknown() { return WithController(IsLocationUnknownChoice); }
std::string DiscoveryService::GetBoxName() { return WithController(ModelNameText); }
std::string DiscoveryService::GetSerialNumber() {
    // SubsystemSerialText takes no argument, so the controller activated by WithController is its
    // only link to the focus.
    return WithController([](QScsiController&) { return SubsystemSerialText(); });
}
std::string DiscoveryService::GetSlot() {
    return WithController([](QScsiController& controller) {
        // The slot text is read only when HasSlotNumberValue is not 0; otherwise the answer is an
        // empty string, the same as without a focus.
        return ExtractValue(controller, HasSlotNumberValue{}) != 0 ? SlotNumberText(controller) : std::string();
    });
}
std::string DiscoveryService::GetWorldWideId() { return WithController(WorldWideNameText); }

std::vector<std::string> DiscoveryService::GetControllerChoices() {
    // Built anew on each call, so keys fetched before a Discover may no longer match the engine's
    // list.
    std::vector<std::string> keys;
    for (auto key = engine_->ControllersBegin(); key != engine_->ControllersEnd(); ++key)
        keys.push_back(key->GetFocus().GetKey());
    return keys;
}

// The receiver stays unused; the errors of the run are read afterwards through Begin and End.
void DiscoveryService::Discover(JErrorReceiver&) { engine_->Discover(); }

const GetServiceMethodTables<DiscoveryService>& DiscoveryService::GetMethodTables() const { return kGetTables; }
const SetServiceMethodTables<DiscoveryService>& DiscoveryService::SetMethodTables() const { return kSetTables; }

}  // namespace Service
