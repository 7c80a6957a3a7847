// The host-controller enumeration of the array plug-ins: the controller table
// rebuilt at index 0, the node of the indexed controller opened, and the
// details its driver gives answered.
#pragma once

#include <fcntl.h>

#include "AdapterTable.h"
#include "Answer.h"
#include "DriverAccess.h"
#include "infomgr/IMPlugin.h"

namespace vlm::ciss {

// `state`: the plug-in's HostControllers, whose Reset() starts an enumeration;
// `open(controller, flags)`: the controller's node; the table is refilled
// with the controllers whose node opens read-only;
// `describe(node, details)`: 0 with the details filled, else the request's status.
// Zeros answer an index past the last controller.
template <typename State, typename Open, typename Describe>
int EnumerateHostController(State& state, IM_REQUEST& im, Open open, Describe describe) {
    IM_CMDBUF& cmd = im.stCmdBuf;
    const int index = im.stDevPath.wHostCtlrIndex;
    if (index == 0) {
        state.Reset();
        if (state.Build([&](int c) { return open(c, O_RDONLY).IsOpen(); }) != 0) return ZeroAnswer(cmd);
    }
    const int controller = state.ControllerAt(index);
    if (controller < 0) return ZeroAnswer(cmd);

    const drv::Node node = open(controller, O_RDWR);
    if (!node.IsOpen()) return INFOMGR_STATUS_DEVICE_ERROR;
    IM_HC_DETAILS details{};
    const int status = describe(node, details);
    if (status != INFOMGR_STATUS_SUCCESS) return status;
    state.AdapterStatus[index] = kAdapterReported;
    return Answer(cmd, &details, sizeof details);
}

}  // namespace vlm::ciss
