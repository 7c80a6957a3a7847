// Temporary configuration folders and the in-process fake plug-ins.
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ConfigFile.h"

namespace infomgr::testing {
namespace {

// Gives tests a private configuration folder and plug-ins that live in the test process. A plug-in
// entry point receives nothing but the request, so each fake needs a function of its own, and the
// template makes one per array index. FakeLoader maps a library name to such a function, which
// passes the request to the matching FakePlugin.
template <int N>
int Entry(PIM_REQUEST request) {
    return TheFakePlugins()[N].Serve(request);
}

constexpr PIM_SERVICE_REQUEST kEntries[kFakePluginCount] = {Entry<0>, Entry<1>, Entry<2>, Entry<3>};

}  // namespace

TempConfigDir::TempConfigDir() {
    char pattern[] = "/tmp/imcfgXXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    // The old value is copied before setenv, which may invalidate the pointer. The flag tells a
    // variable that was empty from one that was not set.
    if (const char* old = std::getenv(kConfigPathVariable)) {
        saved_ = old;
        hadSaved_ = true;
    }
    setenv(kConfigPathVariable, path_.c_str(), 1);
}

TempConfigDir::~TempConfigDir() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
    if (hadSaved_)
        setenv(kConfigPathVariable, saved_.c_str(), 1);
    else
        unsetenv(kConfigPathVariable);
}

void TempConfigDir::Write(const std::string& text, mode_t mode) const {
    std::string file = path_ + "/" + kConfigFileName;
    std::ofstream(file, std::ios::trunc) << text;
    // The mode is set after the temporary stream has closed, so a read-only mode cannot block the
    // write, and the umask has no say in it.
    chmod(file.c_str(), mode);
}

std::array<FakePlugin, kFakePluginCount>& TheFakePlugins() {
    // Shared by all tests in the process, so a log or hook stays until it is reset.
    static std::array<FakePlugin, kFakePluginCount> plugins;
    return plugins;
}

PIM_SERVICE_REQUEST FakeEntry(int n) { return kEntries[n]; }

PluginLoader FakeLoader(std::vector<std::string>* asked) {
    // The loader holds the bare pointer, so the list must outlive it.
    return [asked](const std::string& name) {
        if (asked != nullptr) asked->push_back(name);
        std::string lower;
        for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        PluginLibrary lib;
        if (lower == "noentry.so") {
            lib.opened = true;
            return lib;
        }
        for (int n = 0; n < kFakePluginCount; ++n) {
            if (lower == "fake" + std::to_string(n) + ".so") {
                lib.opened = true;
                lib.entry = kEntries[n];
            }
        }
        return lib;
    };
}

}  // namespace infomgr::testing
