// Slows password guessing: failed logins are counted by client address and login name, and
// after a few failures of an address every further attempt of it waits, longer each time, up
// to a cap. A right login clears only the failures of its own name.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

inline constexpr int kFreeLoginFailures = 5;
inline constexpr int kFirstLoginDelayMilliseconds = 250;
inline constexpr int kMaxLoginDelayMilliseconds = 8000;
// An address's failures are forgotten this long after its last one.
inline constexpr time_t kLoginFailureMemorySeconds = 900;
inline constexpr size_t kLoginFailureAddresses = 4096;
// Names an address is counted under; further names share one count that no login clears.
inline constexpr size_t kLoginFailureNames = 8;
inline constexpr size_t kLoginNameKeyLength = 64;

class LoginFailures {
public:
    struct Wait {
        int milliseconds = 0;
        int failures = 0;
        bool firstOfRun = false;  // the first delayed attempt since the address's failures began
    };
    // The wait before an attempt of the address: its failures under every name count.
    Wait Before(uint32_t address, time_t now);
    void Failed(uint32_t address, const std::string& name, time_t now);
    void Succeeded(uint32_t address, const std::string& name);

private:
    struct Entry {
        std::map<std::string, int> failures;  // by login name
        time_t last = 0;
        bool logged = false;
        int Total() const;
    };
    void MakeRoom(time_t now);

    std::mutex lock_;
    std::map<uint32_t, Entry> entries_;
};

// The failures of every server of the process: one address is slowed whichever agent it asks.
LoginFailures& ProcessLoginFailures();
