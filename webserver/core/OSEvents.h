// Event semaphores of the web server: a counting semaphore of the operating-system layer in a
// pool block of the caller's root and group, with the debug trace of each signal and wait.
#pragma once

#include "core/OSLayer.h"

OSEventSemaphore OSCreateSemaphoreEvent(int* root, PoolGroup* group, const char* tag, int line);
void OSCloseSemaphoreEvent(OSEventSemaphore* handle, const char* tag, int line);
void OSSignalSemaphoreEvent(OSEventSemaphore handle, const char* tag, int line);
void OSWaitForSemaphoreEvent(OSEventSemaphore handle, const char* tag, int line);
