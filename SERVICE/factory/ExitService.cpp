/*
 * Offers a single command and no values: ExitClientSession touches the exit marker and leaves its
 * receiver unused. The constructor accepts a context only to release it, so validity rests on
 * marker_ alone and not on any path.
 */
#include "factory/ExitService.h"

#include "engine/ExitMarker.h"

namespace Service {
namespace {

using S = SetMembers<ExitService>;

// "EXIT_CLIENT_SESSION".
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{37, &ExitService::ExitClientSession}};

const SetServiceMethodTables<ExitService> kTables{kPlain,          NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                                  NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, NoCommandRows{}};

}  // namespace

ExitService::ExitService(std::unique_ptr<ContextCapsule> context) { context.reset(); }

void ExitService::ExitClientSession(JErrorReceiver&) { Images::TouchExitMarker(); }

const SetServiceMethodTables<ExitService>& ExitService::SetMethodTables() const { return kTables; }

}  // namespace Service
