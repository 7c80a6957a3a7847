// Web-server binding of the application. No web server is linked into the
// program yet: the daemon serves nothing and only waits for a stop request.
#include "WebServerBinding.h"

int StartWebServer() { return 0; }

void ShutdownWebServer() {}
