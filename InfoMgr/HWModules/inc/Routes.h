// How a device plug-in finds the handler of a request code in its table, and
// the guard that keeps exceptions inside the plug-in.
#pragma once

#include <cstddef>

#include "infomgr/IMPlugin.h"

namespace vlm::ciss {

// The entry of `routes` for `code`, or null.
template <typename Route, size_t N>
const Route* RouteOf(const Route (&routes)[N], IM_WORD code) {
    for (const Route& route : routes)
        if (route.code == code) return &route;
    return nullptr;
}

// Only statuses cross the plug-in boundary: an exception out of `serve`
// answers as a lack of memory.
template <typename Serve>
int ServeGuarded(Serve serve, PIM_REQUEST request) noexcept {
    try {
        return serve(request);
    } catch (...) {
        return INFOMGR_STATUS_NO_MEMORY;
    }
}

}  // namespace vlm::ciss
