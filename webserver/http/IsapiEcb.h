// The callbacks of the extension control block the server fills for an extension call, and the
// helpers of its server-support codes.
#pragma once

#include <cstdint>

#include "core/ExtensionControlBlock.h"

// The four callbacks of the control block.
int GetServerVariable(HTTPRequest* connection, const char* name, void* buffer, uint32_t* size);
int WriteClient(HTTPRequest* connection, const void* buffer, uint32_t* size, uint32_t reserved);
int ReadClient(HTTPRequest* connection, void* buffer, uint32_t* size);
int ServerSupportFunction(HTTPRequest* connection, uint32_t code, void* lpvBuffer, uint32_t* lpdwSize,
                          void* lpdwDataType);

// Copies the code's name into the buffer (at least 40 bytes); an unknown code leaves it as it is.
void HseRequestName(uint32_t code, char* buffer);
// The next namespace number of the connection (at least 10).
uint16_t GetNextNamespace(HTTPRequest* request);
// Fills the request's control block for the extension call.
void FillIsapiEcb(HTTPRequest* request, IsapiECB* ecb);
