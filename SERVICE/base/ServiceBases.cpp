// The second faces of services: each base marks itself dead as it goes.
#include "base/ErrorService.h"
#include "base/Focussable.h"
#include "base/Hierarchy.h"

namespace Service {

Focussable::~Focussable() = default;
ErrorService::~ErrorService() = default;
HierarchyReceiver::~HierarchyReceiver() = default;
Hierarchy::~Hierarchy() = default;

}  // namespace Service
