// The object-tree test fixture.
#include "Tree.h"

namespace infomgr::testing {

// The fakes are reached through a global function and changed in place, so what one test sets in
// them would otherwise carry over into the next.
void TreeTest::SetUp() {
    for (FakePlugin& p : TheFakePlugins()) p.Reset();
}

void TreeTest::Configure(const std::string& text) {
    dir_.Write(text);
    // The file must be written before the context is made. Replacing ctx_ destroys the earlier
    // context, so handles opened from it must not be used afterwards.
    ctx_ = std::make_unique<ProcessContext>(FakeLoader());
}

INFOMGR_HANDLE TreeTest::Open(INFOMGR_OBJECT_TYPE type) {
    INFOMGR_HANDLE h = nullptr;
    EXPECT_EQ(api::OpenObject(*ctx_, nullptr, type, &h, nullptr, nullptr), 0);
    return h;
}

INFOMGR_HANDLE TreeTest::Enum(INFOMGR_HANDLE parent, IM_DWORD type, IM_LONG index, INFOMGR_STATUS* status) {
    INFOMGR_HANDLE h = nullptr;
    INFOMGR_STATUS st = api::EnumObject(*ctx_, parent, type, index, &h, nullptr, nullptr);
    if (status != nullptr) *status = st;
    return st == 0 ? h : nullptr;
}

std::vector<INFOMGR_HANDLE> TreeTest::EnumAll(INFOMGR_HANDLE parent, IM_DWORD type) {
    std::vector<INFOMGR_HANDLE> all;
    for (IM_LONG i = 0;; ++i) {
        INFOMGR_HANDLE h = Enum(parent, type, i);
        // Any status other than 0 ends the list, whether the children ran out or the call failed.
        if (h == nullptr) break;
        all.push_back(h);
    }
    return all;
}

INFOMGR_STATUS TreeTest::Get(INFOMGR_HANDLE h, IM_LONG infoType, void* buffer, IM_DWORD length) {
    return api::GetObjectInfo(*ctx_, h, infoType, 0, buffer, &length);
}

}  // namespace infomgr::testing
