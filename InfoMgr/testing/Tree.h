// Test fixture of the object tree: a process context whose plug-ins are the in-process
// fakes, with a configuration file naming them, and helpers that call the interface.
#ifndef INFOMGR_TESTING_TREE_H
#define INFOMGR_TESTING_TREE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Api.h"
#include "TestSupport.h"

namespace infomgr::testing {

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Writes the configuration file and makes a fresh process context.
    void Configure(const std::string& text);
    ProcessContext& Ctx() { return *ctx_; }
    FakePlugin& Fake(int n) { return TheFakePlugins()[n]; }

    INFOMGR_HANDLE Open(INFOMGR_OBJECT_TYPE type);
    // The child handle, or null when enumeration gave a status other than 0 (stored in *status).
    INFOMGR_HANDLE Enum(INFOMGR_HANDLE parent, IM_DWORD type, IM_LONG index, INFOMGR_STATUS* status = nullptr);
    // Every handle of type below parent, in enumeration order.
    std::vector<INFOMGR_HANDLE> EnumAll(INFOMGR_HANDLE parent, IM_DWORD type);
    INFOMGR_STATUS Get(INFOMGR_HANDLE h, IM_LONG infoType, void* buffer, IM_DWORD length);
    INFOMGR_STATUS Close(INFOMGR_HANDLE h) { return api::CloseObject(*ctx_, h); }
    CInfoMgr* Object(INFOMGR_HANDLE h) { return ctx_->Handles().Find(h)->object; }

    TempConfigDir dir_;
    std::unique_ptr<ProcessContext> ctx_;
};

}  // namespace infomgr::testing

#endif  // INFOMGR_TESTING_TREE_H
