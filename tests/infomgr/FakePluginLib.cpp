// A scripted plug-in as a shared library, loaded by libvlmimgr from the configuration
// file; the test reaches the same instance through FakePluginState.
#include "testing/FakePlugin.h"

namespace {

infomgr::testing::FakePlugin& TheFakePlugin() {
    static infomgr::testing::FakePlugin plugin;
    return plugin;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int IM_service_request(PIM_REQUEST request) {
    return TheFakePlugin().Serve(request);
}

extern "C" __attribute__((visibility("default"))) infomgr::testing::FakePlugin* FakePluginState() {
    return &TheFakePlugin();
}
