// What one ioctl on a simulated driver gives back, and what the drivers share
// in filling it.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace vlmsim {

struct DriverCall {
    int result = 0;  // the ioctl's return value
    int error = 0;   // errno when result is -1
    bool changed = false;
    std::string journal;  // what the journal records of the call
};

// The call fails with `error`: result -1, and both on its journal line.
inline DriverCall Fail(DriverCall& call, int error) {
    call.result = -1;
    call.error = error;
    call.journal += " result=-1 errno=" + std::to_string(error);
    return call;
}

struct NamedRequest {
    unsigned long request;
    const char* name;
};

// The name of `request` in the driver's table, or its number in hex.
inline std::string NameOf(std::span<const NamedRequest> table, unsigned long request) {
    for (const NamedRequest& r : table)
        if (r.request == request) return r.name;
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", request);
    return text;
}

}  // namespace vlmsim
