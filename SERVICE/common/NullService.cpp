/*
 * Provides the fallback service behind the get and set interfaces, with fixed answers that need no
 * model data. The get and set tables map ids to its methods, and several ids share one method
 * because they have the same empty answer. Each creator wraps a new service in an interface and
 * takes over the caller's context.
 */
#include "common/NullService.h"

#include "interfaces/GetServiceInterface.h"
#include "interfaces/SetServiceInterface.h"

namespace Service {
namespace {

using G = GetMembers<NullService>;
using S = SetMembers<NullService>;

// "CONFIG_TASKS", "UB_TASKS", "CONTROLLER_TASKS".
constexpr ServiceMethodRow<G::IntList> kIntLists[] = {
    {42, &NullService::EmptyTasks}, {237, &NullService::EmptyTasks}, {51, &NullService::EmptyTasks}};
// "IS_UNUSED_SPACE".
constexpr ServiceMethodRow<G::Int> kInts[] = {{137, &NullService::IsUnusedSpace}};
// "UNUSED_SPACE_CHOICES", "DELETE_LDRIVE_CHOICES".
constexpr ServiceMethodRow<G::StringList> kStringLists[] = {{245, &NullService::EmptyChoices},
                                                            {60, &NullService::EmptyChoices}};
// "CLEAR".
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{18, &NullService::Clear}};

// The position of a row list decides its value kind: int lists come first, ints second, string
// lists seventh and strings last. A list moved to another place would no longer serve its kind.
const GetServiceMethodTables<NullService> kGetTables{kIntLists,     kInts,         NoValueRows{}, NoValueRows{},
                                                     NoValueRows{}, NoValueRows{}, kStringLists,  NoValueRows{}};
// Only the plain, valueless kind has a row, so id 18 sent with a value is refused with an error.
const SetServiceMethodTables<NullService> kSetTables{kPlain,          NoCommandRows{}, NoCommandRows{},
                                                     NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                                     NoCommandRows{}, NoCommandRows{}};

}  // namespace

NullService::NullService(std::unique_ptr<ContextCapsule> context) { context.reset(); }

const GetServiceMethodTables<NullService>& NullService::GetMethodTables() const { return kGetTables; }
const SetServiceMethodTables<NullService>& NullService::SetMethodTables() const { return kSetTables; }

// The caller's pointer is null after the call, so anything still needed from the context must be
// read before it.
Service::GetService* CreateNullGetServiceInterface(std::unique_ptr<ContextCapsule>& argument) {
    return CreateGetServiceInterface<NullService>(argument);
}

Service::SetService* CreateNullSetServiceInterface(std::unique_ptr<ContextCapsule>& argument) {
    return CreateSetServiceInterface<NullService>(argument);
}

}  // namespace Service
