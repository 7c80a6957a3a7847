// Entry point of vlmsbxqn: the application object runs the command line and its
// handler's result is the exit status.
#include "RunLinuxCommandLineApplication.h"

int main(int argc, char** argv) {
    RunLinuxCommandLineApplication application;
    return application.Run(argc, argv);
}
