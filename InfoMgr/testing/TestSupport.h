// Test support: a temporary configuration folder behind IM_CFGFILE_PATH, and in-process
// fake plug-ins reached through a plug-in loader that knows them by name.
#ifndef INFOMGR_TESTING_TESTSUPPORT_H
#define INFOMGR_TESTING_TESTSUPPORT_H

#include <sys/types.h>

#include <array>
#include <string>

#include "FakePlugin.h"
#include "HWClass.h"

namespace infomgr::testing {

inline constexpr int kFakePluginCount = 4;

// Makes a fresh folder, points IM_CFGFILE_PATH at it and restores the variable at the end.
class TempConfigDir {
public:
    TempConfigDir();
    ~TempConfigDir();
    TempConfigDir(const TempConfigDir&) = delete;
    TempConfigDir& operator=(const TempConfigDir&) = delete;

    void Write(const std::string& text, mode_t mode = 0644) const;

private:
    std::string path_;
    std::string saved_;
    bool hadSaved_ = false;
};

// The fake plug-ins of this test process, one per name "fake0.so" to "fake3.so".
std::array<FakePlugin, kFakePluginCount>& TheFakePlugins();
PIM_SERVICE_REQUEST FakeEntry(int n);
// Knows "fakeN.so" (and the same names in capitals), "noentry.so" (opens, has no entry
// point); every other name fails to open. Names asked for are appended to *asked when given.
PluginLoader FakeLoader(std::vector<std::string>* asked = nullptr);

}  // namespace infomgr::testing

#endif  // INFOMGR_TESTING_TESTSUPPORT_H
