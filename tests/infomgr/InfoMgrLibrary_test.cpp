// libvlmimgr loaded the way libNexa loads it: its exports, the superuser check, the
// configuration file's messages, and plug-ins loaded from the file. Each case runs in a
// child process, since the library's initialisation happens once per process.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "ChainMachine.h"
#include "infomgr/InfoMgr.h"
#include "testing/FakePlugin.h"

namespace {

using infomgr::testing::FakePlugin;
using infomgr::testing::Host;
using vlm::support::BinDir;
using vlm::support::ChainMachine;
using vlm::support::ChildOutcome;
using vlm::support::ChildOutput;
using vlm::support::TempFolder;

// The adjacent literals join into one line with a single line break at the end. Cases compare this
// text with the child's entire output, so a message printed twice fails them as surely as a wrong
// one.
constexpr char kMissing[] =
    "Unable to open InfoManager Configuration File (vlmimcfg.fil)."
    "Check if the IM_CFGFILE_PATH Environment Variable is set correctly.\n";

std::string LibraryPath() { return BinDir() + "/libvlmimgr.so"; }

// Entry points looked up by name at run time. The instances here are created inside forked
// children, so the test process itself does not initialise the library, and each child starts from
// a fresh first call. The handle is not closed: it goes with the child.
struct InfoMgrLib {
    void* handle = nullptr;
    PFN_InfoMgrInitStatus init = nullptr;
    PFN_InfoMgrOpenObject open = nullptr;
    PFN_InfoMgrCloseObject close = nullptr;
    PFN_InfoMgrEnumObject enumerate = nullptr;
    PFN_InfoMgrGetObjectInfo get = nullptr;

    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and RTLD_LOCAL
    // keeps the library's names out of the global scope. The result is also false when one of the
    // five names is missing, so after true the pointers can be called without further tests.
    bool Load() {
        handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return false;
        init = reinterpret_cast<PFN_InfoMgrInitStatus>(dlsym(handle, "InfoMgrInitStatus"));
        open = reinterpret_cast<PFN_InfoMgrOpenObject>(dlsym(handle, "InfoMgrOpenObject"));
        close = reinterpret_cast<PFN_InfoMgrCloseObject>(dlsym(handle, "InfoMgrCloseObject"));
        enumerate = reinterpret_cast<PFN_InfoMgrEnumObject>(dlsym(handle, "InfoMgrEnumObject"));
        get = reinterpret_cast<PFN_InfoMgrGetObjectInfo>(dlsym(handle, "InfoMgrGetObjectInfo"));
        return init && open && close && enumerate && get;
    }
};

// Runs body in a forked child with its standard output captured; body returns 0 when all
// its checks held, else the number of the check that failed.
ChildOutcome RunInChild(const std::function<int()>& body) {
    // The captured text comes back in the outcome's output beside the exit code, which lets a case
    // check both the failing step and the messages the library printed.
    return vlm::support::RunInChild(body, ChildOutput::kCaptured);
}

constexpr char kFolderPrefix[] = "imlib";

TEST(InfoMgrLibrary, ExportsExactlyTheElevenFunctions) {
    std::set<std::string> names;
    // A fatal failure inside a helper only returns from that helper. The macro stops the test here
    // as well, so an unreadable library is not reported a second time as a wrong set of names.
    ASSERT_NO_FATAL_FAILURE(vlm::support::ReadExportedNames(LibraryPath(), &names));
    const std::set<std::string> expected = {"InfoMgrCloseObject",   "InfoMgrControlObject",   "InfoMgrEnumObject",
                                            "InfoMgrGetObjectInfo", "InfoMgrInitStatus",      "InfoMgrLockObject",
                                            "InfoMgrOpenObject",    "InfoMgrRegisterObject",  "InfoMgrSetObjectInfo",
                                            "InfoMgrUnlockObject",  "InfoMgrUnregisterObject"};
    // Equality of the sets works in both directions: a missing export fails, and so does an extra
    // symbol that became visible by accident.
    EXPECT_EQ(names, expected);
}

TEST(InfoMgrLibrary, OtherUsersGetNotRootWithoutAMessage) {
    TempFolder dir(kFolderPrefix);
    dir.WriteConfig("[kInfoMgrObjectHostArray]\n");
    // Set before the fork, so the child inherits it. The file is a proper one, which leaves the
    // user as the reason for a refusal.
    setenv("IM_CFGFILE_PATH", dir.Path().c_str(), 1);
    ChildOutcome r = RunInChild([] {
        // Loaded first: the build folder may not be readable by the other user. Loading
        // runs nothing; the check happens at the first call.
        InfoMgrLib lib;
        if (!lib.Load()) return 2;
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group. A run that does not start as root ends here with code 1.
        if (setgid(65534) != 0 || setuid(65534) != 0) return 1;
        // An arbitrary non-null value that is only compared, not used as a handle. If it is still
        // there after the call, the failed open did not write to its output.
        INFOMGR_HANDLE h = reinterpret_cast<INFOMGR_HANDLE>(0x1);
        // An object type that is not implemented is reported as such even to this user, so that
        // answer comes ahead of the superuser check. The two calls below meet the check itself.
        if (lib.open(nullptr, kInfoMgrObjectSystem, &h, nullptr, nullptr) != INFOMGR_STATUS_NOT_IMPLEMENTED) return 3;
        if (h != reinterpret_cast<INFOMGR_HANDLE>(0x1)) return 4;
        if (lib.init() != INFOMGR_STATUS_NOT_ROOT) return 5;
        if (lib.open(nullptr, kInfoMgrObjectHostArray, &h, nullptr, nullptr) != INFOMGR_STATUS_NOT_ROOT) return 6;
        return 0;
    });
    // The variable was set in the test process, so it has to be removed here or the following
    // cases in the same process would see it.
    unsetenv("IM_CFGFILE_PATH");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
}

// Each child makes three calls and must get the same status from all of them, while the output
// holds the message once. The second init and the open therefore answer from the kept result of
// the first.
TEST(InfoMgrLibrary, ConfigurationProblemsAreReportedOnceAndKept) {
    enum class File { kNone, kWritten, kFifo, kLink };
    // A different text from kMissing: this file exists and could be opened, but its mode is
    // refused. Keeping the two apart shows at which stage each case stops.
    constexpr char kRefused[] =
        "InfoManager Configuration File (vlmimcfg.fil) refused: it must be owned by root and not writable by group "
        "or others.\n";
    struct Case {
        const char* name;
        File file;
        // Permissions for whatever the case creates: the file, the FIFO or the target of the link.
        // It has no effect for kNone.
        mode_t mode;
        bool setVariable;
        const char* message;
    } cases[] = {
        {"missing file", File::kNone, 0644, true, kMissing},
        {"variable not set", File::kNone, 0644, false, kMissing},
        {"writable by others", File::kWritten, 0666, true, kRefused},
        // Neither may hold the caller: a FIFO would block the open for ever.
        {"a FIFO", File::kFifo, 0644, true, kMissing},
        {"a link to a sound file", File::kLink, 0644, true, kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir(kFolderPrefix);
        // Holds the target of the link. That file has mode 0644 and valid content, so the link
        // case can fail only because the configuration path itself is a link.
        TempFolder elsewhere(kFolderPrefix);
        const std::string path = dir.In("vlmimcfg.fil");
        if (c.file == File::kWritten) dir.WriteConfig("[kInfoMgrObjectHostArray]\n", c.mode);
        if (c.file == File::kFifo) {
            ASSERT_EQ(mkfifo(path.c_str(), c.mode), 0);
        }
        if (c.file == File::kLink) {
            elsewhere.WriteConfig("[kInfoMgrObjectHostArray]\n", c.mode);
            std::filesystem::create_symlink(elsewhere.In("vlmimcfg.fil"), path);
        }
        // The case without the variable relies on it being absent from the environment, which is
        // why each test that sets it also removes it.
        if (c.setVariable) setenv("IM_CFGFILE_PATH", dir.Path().c_str(), 1);
        ChildOutcome r = RunInChild([] {
            alarm(20);  // a hang ends the child and fails the case
            InfoMgrLib lib;
            if (!lib.Load()) return 1;
            if (lib.init() != INFOMGR_STATUS_INVALID_PARAMETER) return 2;
            if (lib.init() != INFOMGR_STATUS_INVALID_PARAMETER) return 3;
            INFOMGR_HANDLE h = nullptr;
            // An open of a class the library does implement must carry the initialisation error
            // on, not come back with a handle.
            if (lib.open(nullptr, kInfoMgrObjectHostArray, &h, nullptr, nullptr) != INFOMGR_STATUS_INVALID_PARAMETER)
                return 4;
            return 0;
        });
        unsetenv("IM_CFGFILE_PATH");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, c.message);
    }
}

TEST(InfoMgrLibrary, PluginsOfTheFileAnswerInFileOrder) {
    TempFolder dir(kFolderPrefix);
    // Short names: the file's lines are read in pieces of 63 characters.
    std::filesystem::create_symlink(FAKE_PLUGIN_A, dir.Path() + "/a.so");
    std::filesystem::create_symlink(FAKE_PLUGIN_B, dir.Path() + "/b.so");
    // b.so is listed before a.so, against both the alphabet and the order of the fake array below.
    // The sequence 20, 21, 10 can therefore come only from the order of the lines in the file.
    dir.WriteConfig("[kInfoMgrObjectHostArray]\n" + dir.Path() + "/b.so\n" + dir.Path() + "/a.so\n");
    setenv("IM_CFGFILE_PATH", dir.Path().c_str(), 1);
    ChildOutcome r = RunInChild([&] {
        FakePlugin* fake[2];
        const char* paths[2] = {FAKE_PLUGIN_A, FAKE_PLUGIN_B};
        for (int i = 0; i < 2; ++i) {
            // The dynamic loader recognises a file it has already loaded even when it is opened
            // through a link. The instance filled here is thus the one that libvlmimgr reaches
            // through a.so or b.so, and it keeps its hosts.
            void* h = dlopen(paths[i], RTLD_NOW);
            auto state = reinterpret_cast<FakePlugin* (*)()>(h == nullptr ? nullptr : dlsym(h, "FakePluginState"));
            if (state == nullptr) return 1;
            fake[i] = state();
        }
        // The hosts are in place before the library makes its first request, so the enumeration
        // below finds them.
        fake[0]->hosts = {Host(10)};
        fake[1]->hosts = {Host(20), Host(21)};
        InfoMgrLib lib;
        if (!lib.Load()) return 2;
        INFOMGR_HANDLE cls = nullptr;
        if (lib.open(nullptr, kInfoMgrObjectHostArrayReload, &cls, nullptr, nullptr) != 0) return 3;
        // Expected slot for each index: 0 and 1 are the two hosts of plug-in B, and 2 is the
        // single host of plug-in A.
        const IM_DWORD slots[] = {20, 21, 10};
        for (IM_LONG i = 0; i < 3; ++i) {
            INFOMGR_HANDLE hc = nullptr;
            if (lib.enumerate(cls, kInfoMgrObjectHostController, i, &hc, nullptr, nullptr) != 0) return 4;
            INFOMGR_HOST_DEVICE_INFO info{};
            // Set again on each pass, because the call receives the length by pointer and may
            // change it.
            IM_DWORD length = sizeof info;
            if (lib.get(hc, kInfoMgrInfoHostDevice, 0, &info, &length) != 0) return 5;
            FakePlugin* owner = slots[i] == 10 ? fake[0] : fake[1];
            // The last request logged by the owning plug-in must be this query, with this slot. A
            // request sent to the other plug-in would leave the owner's log without it, even if
            // the caller got a plausible answer.
            if (owner->log.back().code != 6 || owner->log.back().path.wSlot != slots[i]) return 6;
            if (lib.close(hc) != 0) return 7;
        }
        INFOMGR_HANDLE none = nullptr;
        // The two threes are unrelated. Three controllers take the indexes 0 to 2, so index 3 is
        // the first one past the end, and status 3 is the answer that ends an enumeration. The
        // handle must stay null.
        if (lib.enumerate(cls, kInfoMgrObjectHostController, 3, &none, nullptr, nullptr) != 3 || none != nullptr)
            return 8;
        return lib.close(cls) == 0 ? 0 : 9;
    });
    unsetenv("IM_CFGFILE_PATH");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
}

TEST(InfoMgrLibrary, ShippedFileIsRootOwnedAndLoadsPluginsBesideTheLibrary) {
    std::string file = BinDir() + "/vlmimcfg.fil";
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // The mask drops the file type but keeps the set-id and sticky bits, so a stray special bit
    // fails the comparison too.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const std::string cissPlugin = BinDir() + "/libvlmcissimgr.so";
    // The plug-in is an optional build product. Its absence skips only the check that it was
    // loaded. That check uses RTLD_NOLOAD, which returns a handle only for a library already in
    // the process and so cannot load the plug-in itself.
    const bool haveCiss = std::filesystem::exists(cissPlugin);
    setenv("IM_CFGFILE_PATH", BinDir().c_str(), 1);
    ChildOutcome r = RunInChild([&] {
        unsetenv("VLM_SIM_MACHINE");  // no simulated machine: the plug-in finds no controller
        InfoMgrLib lib;
        if (!lib.Load()) return 1;
        if (lib.init() != 0) return 2;
        INFOMGR_HANDLE cls = nullptr;
        if (lib.open(nullptr, kInfoMgrObjectHostArray, &cls, nullptr, nullptr) != 0) return 3;
        // The bare name in the file was found next to libvlmimgr.so.
        if (haveCiss && dlopen(cissPlugin.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr) return 4;
        return lib.close(cls) == 0 ? 0 : 5;
    });
    unsetenv("IM_CFGFILE_PATH");
    EXPECT_EQ(r.exitCode, 0);
    // Placed last, so that the owner, the mode and the initialisation are still checked when the
    // plug-in was not built.
    if (!haveCiss) GTEST_SKIP() << "libvlmcissimgr.so not built: loading by bare name not checked";
}

TEST(InfoMgrLibrary, FindsTheSimulatedControllerThroughTheCissPlugin) {
    const std::string cissPlugin = BinDir() + "/libvlmcissimgr.so";
    if (!std::filesystem::exists(cissPlugin) || !std::filesystem::exists(BinDir() + "/libvlmsim.so"))
        GTEST_SKIP() << "CISS plug-in or simulator not built";
    // The plug-in by bare name, found beside the manager.
    ChainMachine machine(kFolderPrefix);
    ASSERT_NO_FATAL_FAILURE(machine.Prepare(ChainMachine::Plugin::kBareName));
    // The default machine: one controller with its drives and no logical drive.
    ChildOutcome r = RunInChild([&machine] {
        machine.Export();
        InfoMgrLib lib;
        if (!lib.Load()) return 1;
        INFOMGR_HANDLE cls = nullptr;
        if (lib.open(nullptr, kInfoMgrObjectHostArrayReload, &cls, nullptr, nullptr) != 0) return 2;
        INFOMGR_HANDLE hc = nullptr;
        if (lib.enumerate(cls, kInfoMgrObjectHostController, 0, &hc, nullptr, nullptr) != 0) return 3;
        INFOMGR_HOST_DEVICE_INFO info{};
        IM_DWORD length = sizeof info;
        if (lib.get(hc, kInfoMgrInfoHostDevice, 0, &info, &length) != 0) return 4;
        if (info.type.pci.wPCIVendorID != 0x0E11) return 5;
        IM_LONG disks = 0;
        // The loop ends at the first status other than 0, whatever it is. A failure on the very
        // first disk would look like an empty controller, which is why the count is checked
        // afterwards.
        for (INFOMGR_HANDLE pd = nullptr;
             lib.enumerate(hc, kInfoMgrObjectPhysicalDisk, disks, &pd, nullptr, nullptr) == 0; ++disks) {
            INFOMGR_SCSI_ADDRESSING_INFO a{};
            length = sizeof a;
            if (lib.get(pd, kInfoMgrInfoScsiAddressing, 0, &a, &length) != 0) return 6;
            if (lib.close(pd) != 0) return 7;
        }
        if (disks == 0) return 8;
        INFOMGR_HANDLE next = nullptr;
        // Index 0 answered and index 1 ends the enumeration, so the plug-in reports exactly one
        // controller.
        if (lib.enumerate(cls, kInfoMgrObjectHostController, 1, &next, nullptr, nullptr) != 3) return 9;
        // The controller is closed before the class it was enumerated from, and the class is
        // closed only if that succeeded.
        return lib.close(hc) == 0 && lib.close(cls) == 0 ? 0 : 10;
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
