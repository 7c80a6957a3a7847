// Binding of the application to the in-process web server: started by the
// daemon before it waits for a stop request, shut down when it stops.
#pragma once

// 0 when the server runs and the application is registered with it; otherwise
// the server's result.
int StartWebServer();

void ShutdownWebServer();
