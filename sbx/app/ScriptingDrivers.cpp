// Scripting-mode drivers. The replication engine is not built yet, so a
// scripting run only takes and releases the single-instance semaphore.
#include "ScriptingDrivers.h"

void RunCaptureDriver(const std::string&) {}

void RunInputDriver(const std::string&) {}
