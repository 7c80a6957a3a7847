// The model's error value and its instance tags.
#include "values/QError.h"

namespace {
// Process-wide tag counters: the next value handed out and the tags alive.
struct TagCounters {
    unsigned short next = 0;
    unsigned short live = 0;
};
TagCounters g_tagCounters;
}  // namespace

// Errors made from nothing get 0, 1, 2 and so on, and the number wraps from 65535 to 0.
QTag::QTag() : value_(g_tagCounters.next++) { ++g_tagCounters.live; }

// A copy shares the value and draws no number, yet it counts as alive because its own destructor
// will count it down.
QTag::QTag(const QTag& other) : value_(other.value_) { ++g_tagCounters.live; }

// The live count stays, since both tags exist before and after.
QTag& QTag::operator=(const QTag& other) {
    value_ = other.value_;
    return *this;
}

QTag::~QTag() {
    // The last tag to go restarts the numbering, so the next new error gets 0.
    if (--g_tagCounters.live == 0) g_tagCounters.next = 0;
}

unsigned short QTag::LiveCount() { return g_tagCounters.live; }

QError::QError() = default;

QError::QError(int code) : code_(code) {}

QError& QError::operator=(const QError& other) {
    if (this != &other) {
        physicalDrives_ = other.physicalDrives_;
        logicalDrives_ = other.logicalDrives_;
        arrays_ = other.arrays_;
        controllers_ = other.controllers_;
        code_ = other.code_;
        tag_ = other.tag_;
    }
    return *this;
}

void QError::AddKeys(const QError& keys) {
    physicalDrives_.InsertAll(keys.physicalDrives_);
    logicalDrives_.InsertAll(keys.logicalDrives_);
    arrays_.InsertAll(keys.arrays_);
    controllers_.InsertAll(keys.controllers_);
}
