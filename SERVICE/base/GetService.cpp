// The value side's base: its registries go with it.
#include "base/GetService.h"

namespace Service {

GetService::~GetService() = default;

}  // namespace Service
