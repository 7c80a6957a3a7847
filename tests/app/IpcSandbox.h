// Private IPC and network namespaces for the tests that start the program's daemon, with
// temporary lock-file and installation folders; whatever the program left
// running in the namespace is killed by its process id when the sandbox ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class IpcSandbox {
public:
    // Moves the calling process into new IPC and network namespaces; Error() says why not.
    IpcSandbox();
    ~IpcSandbox();
    IpcSandbox(const IpcSandbox&) = delete;
    IpcSandbox& operator=(const IpcSandbox&) = delete;

    const std::string& Error() const { return error_; }
    // SBXQN_LOCK_FILES_DIR and SBXQN_BIN_INSTALLATION_DIR for the program.
    std::vector<std::string> Environment() const;
    const std::string& InstallationDir() const { return installDir_; }
    const std::string& LockDir() const { return lockDir_; }
    void RemoveKeyFiles();
    void RemoveKeyFile(const char* name);

    // Live processes in the namespace other than the calling one.
    std::vector<pid_t> Processes() const;
    // Waits until no process but the caller is left; false when some remain.
    bool WaitUntilEmpty(int milliseconds) const;
    // System V semaphore sets in the namespace.
    int SemaphoreSetCount() const;

private:
    void KillProcesses() const;

    std::string error_;
    std::string namespaceLink_;
    std::string lockDir_;
    std::string installDir_;
};

// The key-file names the program expects in its lock-file folder.
extern const char* const kKeyFileNames[4];
