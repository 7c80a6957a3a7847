// The device setup interface's out-of-line members.
#include "commands/devices/NexaDeviceSetup.h"

NexaDeviceSetup::~NexaDeviceSetup() = default;

bool NexaDeviceSetup::IsValid() const { return true; }
