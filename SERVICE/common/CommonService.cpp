/*
 * Connects three string ids to the getters that answer them: 3 for the actor, 79 for the focus key
 * and 232 for the stamp. The interface reaches them through GetMethodTables, and the other seven
 * value kinds have no rows, so asking id 79 for an int gives 0.
 */
#include "common/CommonService.h"

namespace Service {
namespace {

using G = GetMembers<CommonService>;

// "ACTOR", "FOCUS", "TAG".
constexpr ServiceMethodRow<G::String> kStrings[] = {
    {3, &CommonService::GetActor}, {79, &CommonService::GetFocus}, {232, &CommonService::GetTag}};

const GetServiceMethodTables<CommonService> kTables{NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{},
                                                    NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

}  // namespace

CommonService::CommonService(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& stamp)
    : user_(user), focus_(focus), stamp_(stamp) {}

const GetServiceMethodTables<CommonService>& CommonService::GetMethodTables() const { return kTables; }

}  // namespace Service
