// Switch-module configuration: the setters change the module's edited copy;
// only SAVE, BLINK and UNBLINK write to the module.
#include "switch/SwitchConfigurationService.h"

#include <algorithm>

#include "base/ErrorConverter.h"
#include "base/JErrorReceiver.h"
#include "common/ServiceIds.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "model/node/controller/ContextLookup.h"
#include "model/node/controller/QScsiController.h"
#include "model/devices/Switch.h"
#include "values/QError.h"
#include "values/STRUCT.h"

namespace Service {
namespace {

using G = GetMembers<SwitchConfigurationService>;
using S = SetMembers<SwitchConfigurationService>;

// The two tasks GetTasks can offer; this one is listed for every focused module, the next one just
// while its link is active.
constexpr std::int32_t kSwitchConfig = 158;
constexpr std::int32_t kSwitchManagement = 159;
// The largest number one byte of an address field can hold. IsAddress tests it because AddressOf
// narrows each number to a byte without a further check.
constexpr unsigned long long kLargestAddressByte = 255;

// "SWITCH_CONFIGURATION_TASKS".
constexpr ServiceMethodRow<G::IntList> kIntLists[] = {{230, &SwitchConfigurationService::GetTasks}};
// "LINK_STATE", "POSITION".
constexpr ServiceMethodRow<G::Int> kInts[] = {
    {171, &SwitchConfigurationService::GetLinkState},
    {193, &SwitchConfigurationService::GetPosition},
};
// "IP_ADDRESS", "IP_GATEWAY_ADDRESS", "IP_SUBNET_MASK".
constexpr ServiceMethodRow<G::QuadList> kQuadLists[] = {
    {114, &SwitchConfigurationService::GetIpAddress},
    {115, &SwitchConfigurationService::GetGatewayAddress},
    {116, &SwitchConfigurationService::GetSubnetMask},
};
// "MAX_COMMUNITY_STRING_LENGTH".
constexpr ServiceMethodRow<G::Quad> kQuads[] = {{176, &SwitchConfigurationService::GetMaxCommunityStringLength}};
// "FOCUS", "NAME", "READ_COMMUNITY_STRING", "WRITE_COMMUNITY_STRING", "SLOT".
constexpr ServiceMethodRow<G::String> kStrings[] = {
    {79, &SwitchConfigurationService::GetFocus},          {181, &SwitchConfigurationService::GetName},
    {200, &SwitchConfigurationService::GetReadCommunity}, {251, &SwitchConfigurationService::GetWriteCommunity},
    {213, &SwitchConfigurationService::GetSlot},
};
// The arrays fill the table by position, so each NoValueRows keeps the place of a value kind this
// service does not offer.
const GetServiceMethodTables<SwitchConfigurationService> kGetTables{
    kIntLists, kInts, kQuadLists, kQuads, NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

// "SAVE", "BLINK", "UNBLINK", "UNDO".
constexpr ServiceMethodRow<S::Plain> kPlain[] = {
    {CommandId::kSave, &SwitchConfigurationService::Save},
    {14, &SwitchConfigurationService::Blink},
    {77, &SwitchConfigurationService::Unblink},
    {78, &SwitchConfigurationService::Undo},
};
// "IP_ADDRESS", "IP_GATEWAY_ADDRESS", "IP_SUBNET_MASK".
constexpr ServiceMethodRow<S::NumberList> kNumberLists[] = {
    {49, &SwitchConfigurationService::SetIpAddress},
    {50, &SwitchConfigurationService::SetGatewayAddress},
    {51, &SwitchConfigurationService::SetSubnetMask},
};
// "READ_COMMUNITY_STRING", "WRITE_COMMUNITY_STRING".
constexpr ServiceMethodRow<S::Text> kTexts[] = {
    {62, &SwitchConfigurationService::SetReadCommunity},
    {81, &SwitchConfigurationService::SetWriteCommunity},
};
// Filled by position as well; the number lists carry the address fields and the texts the
// community strings.
const SetServiceMethodTables<SwitchConfigurationService> kSetTables{
    kPlain, NoCommandRows{}, NoCommandRows{}, kNumberLists, NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, kTexts};

// Widens each byte of the field to a number of its own, in field order, the reverse of AddressOf.
std::vector<std::uint64_t> NumbersOf(const STRUCT& field) { return {field.begin(), field.end()}; }

// An address field's bytes, when the list is one.
bool IsAddress(const std::vector<unsigned long long>& numbers) {
    // The length must match exactly, so a short list is refused rather than filled up with zeros.
    return numbers.size() == static_cast<std::size_t>(kSwitchAddressLength) &&
           std::all_of(numbers.begin(), numbers.end(), [](unsigned long long n) { return n <= kLargestAddressByte; });
}

// Requires a list that passed IsAddress. The field has kSwitchAddressLength bytes while the loop
// runs over the list, so a longer list would write past its end, and a number such as 300 would be
// narrowed to 44.
STRUCT AddressOf(const std::vector<unsigned long long>& numbers) {
    STRUCT field(static_cast<unsigned short>(kSwitchAddressLength));
    for (std::size_t i = 0; i < numbers.size(); ++i)
        *field[static_cast<unsigned short>(i)] = static_cast<unsigned char>(numbers[i]);
    return field;
}

// A community string that replaces the stored one: the page posts the empty
// field back, which keeps it.
bool IsNewCommunity(const std::string& community) {
    // A text of exactly kSwitchCommunityLength bytes is accepted; a longer one is ignored as a
    // whole, not shortened.
    return !community.empty() && community.size() <= static_cast<std::size_t>(kSwitchCommunityLength);
}

}  // namespace

SwitchConfigurationService::SwitchConfigurationService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    if (!path_) return;
    controller_ = ControllerOf(*path_);
    // A path need not name a switch. The service then stands on the controller, and SetFocus can
    // choose a module later.
    if (const auto* part = dynamic_cast<const SwitchContext*>(path_.get()); part != nullptr && part->HasSwitch())
        switch_ = part->GetSwitch();
}

SwitchConfigurationService::~SwitchConfigurationService() {
    // Both pointers are borrowed from the path or the controller, so they are cleared here and not
    // deleted.
    switch_ = nullptr;
    controller_ = nullptr;
}

bool SwitchConfigurationService::IsValid() const {
    // A missing switch does not make the service invalid, but a missing controller does, since
    // SetFocus searches the controller's switches.
    return marker_.IsValid() && Focussable::IsValid() && path_ && path_->IsValid() && controller_ != nullptr &&
           controller_->IsValid() && (switch_ == nullptr || switch_->IsValid());
}

// A SWTH value no switch of the controller has leaves the focus.
void SwitchConfigurationService::SetFocus(const std::string& focusKey) {
    Glue::Focus focus;
    // The controller is tested first because the search below runs over its switches; a key
    // without a switch level leaves the present module focused.
    if (controller_ == nullptr || !focus.Parse(focusKey) || !focus.HasSwitch()) return;
    for (auto it = controller_->SwitchesBegin(); it != controller_->SwitchesEnd(); ++it)
        if (it->GetKey().GetValue() == focus.GetSwitch()) {
            // The controller's switches are edited in place between requests.
            switch_ = const_cast<Switch*>(&*it);
            // The first switch with this key value wins. The pointer refers to the controller's
            // own object, so edits through it change the module that Save later commits.
            return;
        }
}

std::string SwitchConfigurationService::GetFocusKey() {
    // The key is the controller's even when a switch is focused; GetFocus is the one that names
    // the switch.
    return controller_ ? Glue::GetFocusKey(*controller_) : std::string();
}

template <class Read>
auto SwitchConfigurationService::WithSwitch(Read read) {
    // The operand of decltype is not evaluated, so a null switch_ is no problem here. The initial
    // value is the answer without a switch: 0, an empty text or an empty list. The type cannot be
    // void, which is why the commands' lambdas return true.
    decltype(read(*switch_)) value{};
    if (switch_ == nullptr) return value;
    // The guard is declared before the controller is activated, so its scope encloses both the
    // activation and the read. A service without a controller still reads the module, with no
    // activation.
    ActiveControllerGuard guard;
    if (controller_ != nullptr) controller_->Activate();
    value = read(*switch_);
    return value;
}

// Values.

std::vector<std::int32_t> SwitchConfigurationService::GetTasks() {
    return WithSwitch([](Switch& module) {
        // An active link gives both tasks, {158, 159}, an inactive one {158}; without a focused
        // switch the list is empty.
        std::vector<std::int32_t> tasks{kSwitchConfig};
        if (module.IsLinkActive()) tasks.push_back(kSwitchManagement);
        return tasks;
    });
}

std::int32_t SwitchConfigurationService::GetLinkState() {
    // The boolean is turned into the 1 or 0 that ActivityToChoice takes. Without a switch the
    // answer is a plain 0 that does not pass through the conversion.
    return WithSwitch([](Switch& module) { return ActivityToChoice(module.IsLinkActive() ? 1 : 0); });
}

std::int32_t SwitchConfigurationService::GetPosition() {
    return WithSwitch([](Switch& module) { return SideToChoice(module.GetSide()); });
}

std::vector<std::uint64_t> SwitchConfigurationService::GetIpAddress() {
    // Without a switch the list is empty, as for the gateway address and the subnet mask.
    return WithSwitch([](Switch& module) { return NumbersOf(module.GetIpAddress()); });
}

std::vector<std::uint64_t> SwitchConfigurationService::GetGatewayAddress() {
    return WithSwitch([](Switch& module) { return NumbersOf(module.GetGatewayAddress()); });
}

std::vector<std::uint64_t> SwitchConfigurationService::GetSubnetMask() {
    return WithSwitch([](Switch& module) { return NumbersOf(module.GetSubnetMask()); });
}

// A constant, so it answers without a switch too; IsNewCommunity applies the same limit to what is
// set.
std::uint64_t SwitchConfigurationService::GetMaxCommunityStringLength() { return kSwitchCommunityLength; }

std::string SwitchConfigurationService::GetFocus() {
    // The focused module's key comes first; a service on the controller falls back to the
    // controller's key.
    if (switch_ != nullptr) return Glue::GetFocusKey(*switch_);
    return GetFocusKey();
}

std::string SwitchConfigurationService::GetName() {
    return WithSwitch([](Switch& module) { return module.GetName(); });
}

// The community strings are the module's management passwords: never shown.
std::string SwitchConfigurationService::GetReadCommunity() { return ""; }
std::string SwitchConfigurationService::GetWriteCommunity() { return ""; }

std::string SwitchConfigurationService::GetSlot() {
    return WithSwitch([](Switch& module) { return module.GetSlot(); });
}

// Commands.

void SwitchConfigurationService::Save(JErrorReceiver& receiver) {
    // The controller is required here, unlike in WithSwitch, because the guard and the error
    // conversion both dereference it.
    if (switch_ == nullptr || controller_ == nullptr) return;
    QError error;
    {
        // The inner block ends the guard right after the commit, so the error is converted and
        // reported outside its scope.
        ActiveControllerGuard guard(*controller_);
        switch_->Commit(error);
    }
    // Code 0 means that the commit raised no error, and the receiver then hears nothing.
    if (error.GetCode() == 0) return;
    // The command is announced before the error is passed on, so that the receiver can tell which
    // command the error belongs to.
    receiver.AnnounceCommand(CommandId::kSave);
    const TypeConversion::ErrorConverter converted(*controller_, error);
    // Just the first converted error is passed on; when the conversion yields none, the
    // announcement stands alone.
    if (converted.Begin() != converted.End()) receiver.ReceiveError(*converted.Begin());
}

void SwitchConfigurationService::Blink(JErrorReceiver&) {
    WithSwitch([](Switch& module) {
        // Acts on the module at once, without waiting for Save; the lambda's true merely gives
        // WithSwitch a value to return.
        module.StartBlinking();
        return true;
    });
}

void SwitchConfigurationService::Unblink(JErrorReceiver&) {
    WithSwitch([](Switch& module) {
        module.StopBlinking();
        return true;
    });
}

void SwitchConfigurationService::Undo(JErrorReceiver&) {
    WithSwitch([](Switch& module) {
        // Drops the edits the setters below made to the module's copy since they share that copy
        // with Save.
        module.Revert();
        return true;
    });
}

void SwitchConfigurationService::SetIpAddress(const std::vector<unsigned long long>& address, JErrorReceiver&) {
    // The list is tested before the module is touched, so a wrong length or a number above 255
    // keeps the stored address. The gateway and mask setters follow the same pattern, and each
    // changes its own field alone.
    if (!IsAddress(address)) return;
    WithSwitch([&](Switch& module) {
        module.SetIpAddress(AddressOf(address));
        return true;
    });
}

void SwitchConfigurationService::SetGatewayAddress(const std::vector<unsigned long long>& address, JErrorReceiver&) {
    if (!IsAddress(address)) return;
    WithSwitch([&](Switch& module) {
        module.SetGatewayAddress(AddressOf(address));
        return true;
    });
}

void SwitchConfigurationService::SetSubnetMask(const std::vector<unsigned long long>& mask, JErrorReceiver&) {
    // The mask passes the same test as an address: the right number of bytes, each within range.
    if (!IsAddress(mask)) return;
    WithSwitch([&](Switch& module) {
        module.SetSubnetMask(AddressOf(mask));
        return true;
    });
}

void SwitchConfigurationService::SetReadCommunity(const std::string& community, JErrorReceiver&) {
    // An empty text means that the page sent the field back unchanged, so the stored string stays.
    if (!IsNewCommunity(community)) return;
    WithSwitch([&](Switch& module) {
        module.SetReadCommunity(community);
        return true;
    });
}

void SwitchConfigurationService::SetWriteCommunity(const std::string& community, JErrorReceiver&) {
    // Tested separately from the read string, so one of the two can be replaced while the other is
    // kept.
    if (!IsNewCommunity(community)) return;
    WithSwitch([&](Switch& module) {
        module.SetWriteCommunity(community);
        return true;
    });
}

const GetServiceMethodTables<SwitchConfigurationService>& SwitchConfigurationService::GetMethodTables() const {
    return kGetTables;
}
const SetServiceMethodTables<SwitchConfigurationService>& SwitchConfigurationService::SetMethodTables() const {
    return kSetTables;
}

}  // namespace Service
