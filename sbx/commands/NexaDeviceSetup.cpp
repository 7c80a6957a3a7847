// The device setup interface's out-of-line members.
#include "commands/NexaDeviceSetup.h"

NexaDeviceSetup::~NexaDeviceSetup() = default;

bool NexaDeviceSetup::IsValid() const { return true; }
