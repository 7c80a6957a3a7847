// TavSetup: sets the web server's login groups' passwords, local and anonymous access and
// the trusted management servers or certificates.
#include "SetupCommand.h"

int main(int argc, char** argv) { return RunTavSetup(argc, argv); }
