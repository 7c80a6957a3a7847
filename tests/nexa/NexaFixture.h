// Test fixture of the libNexa tests: the real libNexa.so, loaded afresh for every test,
// over the scripted information manager, which is loaded first so that libNexa's own
// open of "libvlmimgr.so" finds it.
#ifndef TESTS_NEXA_NEXAFIXTURE_H
#define TESTS_NEXA_NEXAFIXTURE_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FakeInfoMgr.h"
#include "nexa/NexaCallTable.h"

// Calls slot `name` of the fixture's table with its own type.
#define NEXA(name) (reinterpret_cast<PFN_##name>(table_[kSlot##name]))

// The deliverables: VLM_BIN_DIR under ctest, else bin/ beside the tests' folder.
inline std::string NexaLibraryPath() {
    if (const char* bin = std::getenv("VLM_BIN_DIR")) return std::string(bin) + "/libNexa.so";
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "libNexa.so")
        .string();
}

// Sense data with the given key, ASC and ASCQ (fixed format).
inline std::vector<std::uint8_t> Sense(std::uint8_t key, std::uint8_t asc = 0, std::uint8_t ascq = 0) {
    std::vector<std::uint8_t> s(17, 0);
    s[0] = 0x70;
    s[2] = key;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

class NexaTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeLib_ = dlopen(NEXA_FAKE_INFOMGR, RTLD_NOW);
        ASSERT_NE(fakeLib_, nullptr) << dlerror();
        auto state = reinterpret_cast<PFN_FakeInfoMgrState>(dlsym(fakeLib_, "FakeInfoMgrState"));
        ASSERT_NE(state, nullptr);
        fake_ = state();
        fake_->Reset();
        nexaLib_ = dlopen(NexaLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nexaLib_, nullptr) << dlerror();
        load_ = reinterpret_cast<PFN_LoadCallTable>(dlsym(nexaLib_, "LoadCallTable"));
        ASSERT_NE(load_, nullptr);
        ASSERT_EQ(load_(kNexaTableVersion512, table_), 1);
    }

    void TearDown() override {
        if (nexaLib_ != nullptr) dlclose(nexaLib_);  // a fresh registry and caches for the next test
        if (fakeLib_ != nullptr) dlclose(fakeLib_);
    }

    int RegisterHost() {
        HostContext host{};
        host.wSignature = kHostContextSignature;
        host.wVersion = kHostContextVersion;
        return NEXA(RegisterHostContext)(&host);
    }

    static ControllerContext BlankContext() {
        ControllerContext c{};
        c.wSlot = kNexaUnknownSlot;
        c.lPortAddress = -1;
        c.dwActive = 1;
        return c;
    }

    // A host controller under the host-array class and a registered context on it.
    NEXA_HANDLE AddController(fakeim::Object*& object, std::uint32_t interfaceType = kNexaInterfaceCiss,
                              std::uint32_t slotType = kNexaSlotPci) {
        object = &fake_->AddChild(*fake_->array, kInfoMgrObjectHostController);
        ControllerContext c = BlankContext();
        c.wSignature = kControllerContextSignature;
        c.wVersion = kControllerContextVersion;
        c.dwInterfaceType = interfaceType;
        c.dwSlotType = slotType;
        c.hInfoMgr = fake_->NewHandle(*object);
        controllerHandle_ = c.hInfoMgr;
        return NEXA(RegisterCtlrContext)(&c);
    }

    COMMANDRESULT LastError() { return NEXA(GetErrorResultCode)(); }

    fakeim::State* fake_ = nullptr;
    INFOMGR_HANDLE controllerHandle_ = nullptr;  // manager handle of the last AddController
    void* fakeLib_ = nullptr;
    void* nexaLib_ = nullptr;
    PFN_LoadCallTable load_ = nullptr;
    NexaSlotFunction table_[kNexaCallTableSlots] = {};
};

#endif  // TESTS_NEXA_NEXAFIXTURE_H
