// The device setup interface's out-of-line members.
#include "engine/NexaDeviceSetup.h"

NexaDeviceSetup::~NexaDeviceSetup() = default;

bool NexaDeviceSetup::IsValid() const { return true; }
