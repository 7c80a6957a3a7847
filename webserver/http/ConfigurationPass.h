// The configuration pass that every start and every reconfiguration of the server runs, and the
// import of the trusted certificates.
#pragma once

#include "config/ServerConfigFile.h"

struct WorkingSet;

// Flags of ConfigureHTTPServer.
inline constexpr int kConfigureCheckAgent = 1;
inline constexpr int kConfigureHandOverAndBind = 2;
inline constexpr int kConfigureBindOnly = 4;
inline constexpr int kConfigureNoAgentExtensions = 8;

// The configuration pass; *result (when given) holds the result in and out.
int ConfigureHTTPServer(WorkingSet* server, int flags, int* result);

// Copies of the agent records of VLMZYMD.CFG, kept for one configuration pass.
struct ZymoProxyNode {
    ZymoProxyNode* Next;
    ZYMORecord* Copy;
    ZYMORecord Record;
};
void PushExtensionForProxy(WorkingSet* server, ZymoProxyNode** stack, const ZYMORecord* record);
// Frees the head when it holds given and returns the next record, null when empty.
ZYMORecord* PopExtensionForProxy(ZymoProxyNode** stack, ZYMORecord* given);
// Imports every certificate of the "certs" folder into the trust list and sets up the client
// TLS context.
void VlmZymoImportCertificates(WorkingSet* server);
