// Whether the controller can still be reached: what discovery asks before it
// keeps or prunes a controller.
#include "model/node/controller/QScsiController.h"

// The library reports the handle not active, or a command found the
// controller gone (518); a node without a cache reports nothing.
bool QScsiController::IsUnavailable() const { return cache_ != nullptr && cache_->IsControllerUnavailable(); }
