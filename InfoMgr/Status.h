// Status values internal to the library: validity, priority by which failures over
// several routes are ranked, and the translation of legacy plug-in statuses.
#ifndef INFOMGR_STATUS_H
#define INFOMGR_STATUS_H

#include "infomgr/InfoMgr.h"

namespace infomgr {

// Valid, though nothing produces it.
inline constexpr INFOMGR_STATUS kStatusUnnamed6 = static_cast<INFOMGR_STATUS>(0x80000006u);
// Sentinel of the initialisation status word before the initialisation has run.
inline constexpr INFOMGR_STATUS kStatusNotInitialised = 0xABCD;
// NextPath: every route has been tried.
inline constexpr INFOMGR_STATUS kRoutesExhausted = 51;
inline constexpr IM_BYTE kLowestPriority = 14;

// 0 for a valid status, BAD_ARGUMENT for an invalid one.
INFOMGR_STATUS IsValidStatusValue(INFOMGR_STATUS status);
// Lower number wins; success and unknown values rank 14.
IM_BYTE GetStatusPriority(INFOMGR_STATUS status);
// Plug-in statuses -1, -2, -3 to INVALID_PARAMETER, BAD_ARGUMENT, BAD_ARGUMENT.
INFOMGR_STATUS EvaluateError(int status);

inline bool IsAnswerStatus(INFOMGR_STATUS s) {
    return s == INFOMGR_STATUS_SUCCESS || s == INFOMGR_STATUS_BUFFER_TRUNCATED || s == INFOMGR_STATUS_BUFFER_LARGER;
}

// Keeps, over the routes of one request, the failure of best priority.
class CError {
public:
    INFOMGR_STATUS SetError(INFOMGR_STATUS status);
    INFOMGR_STATUS GetError() const { return status_; }

private:
    INFOMGR_STATUS status_ = INFOMGR_STATUS_SUCCESS;
    IM_BYTE priority_ = kLowestPriority;
};

}  // namespace infomgr

#endif  // INFOMGR_STATUS_H
