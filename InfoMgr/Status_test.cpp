// The kept error of a request over several routes.
#include "Status.h"

#include <gtest/gtest.h>

namespace infomgr {
namespace {

// Checks the ranking of failures and the set of valid statuses. The first test feeds one CError a
// sequence of statuses and compares both the return value and the kept status after each. The
// second walks the numeric range of the statuses and its edges.
TEST(InfoMgrCError, KeepsTheFailureOfBestPriority) {
    struct Step {
        INFOMGR_STATUS set;
        INFOMGR_STATUS returned;
        INFOMGR_STATUS kept;
    } steps[] = {
        {INFOMGR_STATUS_INVALID_PARAMETER, 0, INFOMGR_STATUS_INVALID_PARAMETER},
        {INFOMGR_STATUS_DEVICE_ERROR, 0, INFOMGR_STATUS_DEVICE_ERROR},
        {INFOMGR_STATUS_NO_MEMORY, 0, INFOMGR_STATUS_DEVICE_ERROR},
        {INFOMGR_STATUS_NOT_FOUND, 0, INFOMGR_STATUS_NOT_FOUND},
        {INFOMGR_STATUS_NOT_IMPLEMENTED, 0, INFOMGR_STATUS_NOT_IMPLEMENTED},
        {static_cast<INFOMGR_STATUS>(0x80000001u), INFOMGR_STATUS_BAD_ARGUMENT, INFOMGR_STATUS_NOT_IMPLEMENTED},
        {INFOMGR_STATUS_NOT_ROOT, 0, INFOMGR_STATUS_NOT_IMPLEMENTED},
    };
    CError error;
    // The steps build on each other: rank 10 is kept first, 8 replaces it, 9 does not, then 6 and
    // 0 do. The invalid value is refused and leaves the kept status alone, and rank 1 comes too
    // late.
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << std::hex << s.set);
        EXPECT_EQ(error.SetError(s.set), s.returned);
        EXPECT_EQ(error.GetError(), s.kept);
    }
}

TEST(InfoMgrStatus, ValiditySetMatchesTheStatusTable) {
    for (INFOMGR_STATUS s : {0, 1, 2, 3}) EXPECT_EQ(IsValidStatusValue(s), 0) << s;
    // 0x80000001 is the one gap in the range; the values just past both ranges are checked below.
    for (IM_DWORD s = 0x80000000u; s <= 0x8000000Au; ++s)
        EXPECT_EQ(IsValidStatusValue(static_cast<INFOMGR_STATUS>(s)),
                  s == 0x80000001u ? INFOMGR_STATUS_BAD_ARGUMENT : 0)
            << std::hex << s;
    EXPECT_EQ(IsValidStatusValue(4), INFOMGR_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(IsValidStatusValue(static_cast<INFOMGR_STATUS>(0x8000000Bu)), INFOMGR_STATUS_BAD_ARGUMENT);
}

}  // namespace
}  // namespace infomgr
