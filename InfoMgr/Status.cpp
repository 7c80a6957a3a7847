// Status validity, priorities and the kept error of a request.
#include "Status.h"

namespace infomgr {
namespace {

// Ranks failure statuses so that a request tried over several routes ends with one of them. CError
// takes the routes' statuses one at a time, looks each up in the table below and keeps the one
// with the lowest number. Success is not in the table, so both lookups treat it apart: it is
// valid, but ranks last.
struct PriorityRow {
    INFOMGR_STATUS status;
    IM_BYTE priority;
};

constexpr PriorityRow kPriorities[] = {
    {INFOMGR_STATUS_NOT_IMPLEMENTED, 0},
    {INFOMGR_STATUS_NOT_ROOT, 1},
    {INFOMGR_STATUS_INVALID_HANDLE, 2},
    {INFOMGR_STATUS_UNSUPPORTED, 3},
    {INFOMGR_STATUS_BAD_ARGUMENT, 4},
    {INFOMGR_STATUS_NOT_FOUND, 6},
    {kStatusUnnamed6, 7},
    {INFOMGR_STATUS_DEVICE_ERROR, 8},
    {INFOMGR_STATUS_NO_MEMORY, 9},
    {INFOMGR_STATUS_INVALID_PARAMETER, 10},
    {INFOMGR_STATUS_NO_MORE_OBJECTS, 11},
    {INFOMGR_STATUS_BUFFER_TRUNCATED, 12},
    {INFOMGR_STATUS_BUFFER_LARGER, 13},
};

}  // namespace

INFOMGR_STATUS IsValidStatusValue(INFOMGR_STATUS status) {
    if (status == INFOMGR_STATUS_SUCCESS) return INFOMGR_STATUS_SUCCESS;
    for (const PriorityRow& row : kPriorities)
        if (row.status == status) return INFOMGR_STATUS_SUCCESS;
    return INFOMGR_STATUS_BAD_ARGUMENT;
}

IM_BYTE GetStatusPriority(INFOMGR_STATUS status) {
    for (const PriorityRow& row : kPriorities)
        if (row.status == status) return row.priority;
    return kLowestPriority;
}

// Values other than these three pass through unchanged, without a check that they are valid
// statuses.
INFOMGR_STATUS EvaluateError(int status) {
    switch (status) {
        case -1: return INFOMGR_STATUS_INVALID_PARAMETER;
        case -2:
        case -3: return INFOMGR_STATUS_BAD_ARGUMENT;
        default: return status;
    }
}

INFOMGR_STATUS CError::SetError(INFOMGR_STATUS status) {
    if (IsValidStatusValue(status) != INFOMGR_STATUS_SUCCESS) return INFOMGR_STATUS_BAD_ARGUMENT;
    IM_BYTE priority = GetStatusPriority(status);
    // The first failure replaces the initial success whatever its rank; later only a strictly
    // lower number does. A success set after a failure ranks 14 and so cannot hide it.
    if (status_ == INFOMGR_STATUS_SUCCESS || priority < priority_) {
        status_ = status;
        priority_ = priority;
    }
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace infomgr
