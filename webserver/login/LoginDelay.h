// Slows password guessing: failed logins are counted by client address, and after a few of
// them every further attempt of that address waits, longer each time, up to a cap.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>

inline constexpr int kFreeLoginFailures = 5;
inline constexpr int kFirstLoginDelayMilliseconds = 250;
inline constexpr int kMaxLoginDelayMilliseconds = 8000;
// An address's failures are forgotten this long after its last one.
inline constexpr time_t kLoginFailureMemorySeconds = 900;
inline constexpr size_t kLoginFailureAddresses = 4096;

class LoginFailures {
public:
    struct Wait {
        int milliseconds = 0;
        int failures = 0;
        bool firstOfRun = false;  // the first delayed attempt since the address's failures began
    };
    // The wait before an attempt of the address.
    Wait Before(uint32_t address, time_t now);
    void Failed(uint32_t address, time_t now);
    void Succeeded(uint32_t address);

private:
    struct Entry {
        int failures = 0;
        time_t last = 0;
        bool logged = false;
    };
    void MakeRoom(time_t now);

    std::mutex lock_;
    std::map<uint32_t, Entry> entries_;
};

// The failures of every server of the process: one address is slowed whichever agent it asks.
LoginFailures& ProcessLoginFailures();
