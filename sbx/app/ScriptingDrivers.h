// Scripting-mode drivers run by the capture and input handlers while they hold
// the single-instance semaphore.
#pragma once

#include <string>

// Writes the configuration of the discovered controllers to the file (empty:
// the default capture file).
void RunCaptureDriver(const std::string& fileName);

// Applies the configuration that the file describes (empty: the default input file).
void RunInputDriver(const std::string& fileName);
