// The predicate's out-of-line members.
#include "engine/DeviceWalk.h"

DiscoveryPredicate::~DiscoveryPredicate() = default;
