// The identity receiver's default operations.
#include "commands/controller/IControllerIdentityReceiver.h"

// A receiver that overrides neither operation drops further identity texts and reports itself as
// valid.
void IControllerIdentityReceiver::ReceiveIdentityText(const std::string&) {}

IControllerIdentityReceiver::~IControllerIdentityReceiver() = default;

bool IControllerIdentityReceiver::IsValid() const { return true; }
