// Binding of the application to the in-process web server: started by the
// daemon before it waits for a stop request, shut down when it stops. The
// server calls the extension's entry points on its request threads.
#pragma once

#include <cstdint>
#include <string>

#include "config/ExtensionRegistry.h"
#include "http/IsapiEcb.h"

// 0 when the server runs and the application is registered with it; otherwise
// the server's result.
int StartWebServer();

// Ends a running request first; a request that comes later touches nothing.
void ShutdownWebServer();

namespace WebBinding {

// The extension's entry points, as the registration record names them.
int GetExtensionVersion(ZymoVersionInfo* version);
// 1 done, 4 error (the request then gets no answer).
uint32_t HttpExtensionProc(IsapiECB* ecb);
int TerminateExtension(uint32_t flags);

// The page variables the application answers, ending with an empty row.
const ZymoTagRow* PageVariableTable();
// The registration record as StartWebServer hands it to the server.
const ZYMOIsapiExtension& RegistrationRecord();
// What describes the application to a management front end.
std::string FrontEndDocument();
// A path made absolute against SBXQN_BIN_INSTALLATION_DIR; the html folder.
std::string AbsolutePath(const std::string& path);
std::string HtmlFolder();
// The path the rights are asked for: repeated "/" collapsed, "/./" removed
// and a "/PROXY/a_b_c_d/port" after the extension's name dropped, as the
// server's URL mapping does before it picks the file.
std::string AccessPath(const std::string& upperCasePath);

// Empties the current page and lets requests be served again (tests start
// the binding anew without a server).
void ResetForTests();

}  // namespace WebBinding
