// What one ioctl on a simulated driver gives back, and what the drivers share
// in filling it.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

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

namespace detail {

// A number of at most 9 digits without a leading zero; the text after it.
inline const char* ParseNodeNumber(const char* text, int& value) {
    if (*text < '0' || *text > '9' || (*text == '0' && text[1] >= '0' && text[1] <= '9')) return nullptr;
    value = 0;
    for (int digits = 0; *text >= '0' && *text <= '9'; ++text, ++digits) {
        if (digits == 9) return nullptr;
        value = value * 10 + (*text - '0');
    }
    return text;
}

}  // namespace detail

// "<prefix><controller>d<disk>" exactly, both numbers plain decimal (no sign,
// space or leading zero) and the disk below `disks`: (controller, disk).
inline std::optional<std::pair<int, int>> ParseDriveNode(const char* path, std::string_view prefix, int disks) {
    if (path == nullptr || std::strncmp(path, prefix.data(), prefix.size()) != 0) return std::nullopt;
    int controller = 0;
    int disk = 0;
    const char* rest = detail::ParseNodeNumber(path + prefix.size(), controller);
    if (rest == nullptr || *rest != 'd') return std::nullopt;
    rest = detail::ParseNodeNumber(rest + 1, disk);
    if (rest == nullptr || *rest != '\0' || disk >= disks) return std::nullopt;
    return std::pair{controller, disk};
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
