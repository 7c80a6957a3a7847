/*
 * Runs the shared lock as a table-driven state machine. A public call such as Lock becomes an
 * event, and the current state's row for it names a command to send through QLockManagement and
 * the next state for each kind of answer. Dispatch runs the command, repeats it once if the row
 * asks for that, and passes the outcome to SetState, which fires an entry event when the state
 * changes. state_ is the only thing remembered between calls, and callers see it translated to a
 * status number.
 */
#include "model/node/families/QStavrinLockFsm.h"

#include "model/node/families/QLockManagement.h"

namespace {

using S = QContext;
// Marks a table cell that asks for the command to be repeated. It must differ from every state
// number, because Dispatch tests for it before setting the state.
constexpr int8_t A = kLockAgain;

// Sends nothing: NoAction returns 5, outside the five result columns, so NextFor falls back to the
// last field, the same state.
constexpr LockTransition Stay(int event, int8_t state) {
    return {
        kSignatureAlive, static_cast<uint8_t>(event), &QContext::NoAction, {state, state, state, state, state}, state};
}

// r0 to r4 are the next states for the results 0 to 4 of MapLockAnswer. Rows are looked up by
// position, so a row must stand at the index of its event.
constexpr LockTransition Row(int event, int (QContext::*action)(), int8_t r0, int8_t r1, int8_t r2, int8_t r3,
                             int8_t r4, int8_t state) {
    return {kSignatureAlive, static_cast<uint8_t>(event), action, {r0, r1, r2, r3, r4}, state};
}

constexpr auto kRequest = &QContext::RequestLock;
constexpr auto kRelease = &QContext::ReleaseLock;
constexpr auto kReclaim = &QContext::ReclaimLock;

// Rows per state for the events refresh, lock, unlock, renew, reclaim, entry.
constexpr LockTransition kUnknownRows[kLockEventCount] = {
    Row(0, kRelease, S::LockFree, S::LockedByOther, S::LockExpired, A, S::LockError, S::LockUnknown),
    Row(1, kRequest, S::LockHeld, S::LockedByOther, S::LockExpired, S::LockHeld, S::LockError, S::LockUnknown),
    Row(2, kRelease, S::LockFree, S::LockedByOther, S::LockExpired, A, S::LockError, S::LockUnknown),
    Stay(3, S::LockUnknown),
    Stay(4, S::LockUnknown),
    Stay(5, S::LockUnknown),
};
constexpr LockTransition kFreeRows[kLockEventCount] = {
    Stay(0, S::LockFree), Row(1, kRequest, S::LockHeld, S::LockedByOther, S::LockExpired, A, S::LockError, S::LockFree),
    Stay(2, S::LockFree), Stay(3, S::LockFree),
    Stay(4, S::LockFree), Stay(5, S::LockFree),
};
// While the lock is held, a request keeps it only with result 3 (answer 8). Result 0, which grants
// a free lock, leads to LockRegained, whose entry row at once sends a release; if that is answered
// with 1 the machine ends in LockFree, not LockHeld.
constexpr LockTransition kHeldRows[kLockEventCount] = {
    Row(0, kRequest, S::LockRegained, S::LockedByOther, S::LockExpired, S::LockHeld, S::LockError, S::LockHeld),
    Row(1, kRequest, S::LockRegained, S::LockedByOther, S::LockExpired, S::LockHeld, S::LockError, S::LockHeld),
    Row(2, kRelease, S::LockFree, S::LockedByOther, S::LockExpired, A, S::LockError, S::LockHeld),
    Row(3, kRequest, S::LockRegained, S::LockedByOther, S::LockExpired, S::LockHeld, S::LockError, S::LockHeld),
    Stay(4, S::LockHeld),
    Stay(5, S::LockHeld),
};
// Lock does nothing here. A refresh, which sends a release as its probe, has to bring the machine
// to LockFree before a new request can go out.
constexpr LockTransition kByOtherRows[kLockEventCount] = {
    Row(0, kRelease, S::LockFree, S::LockedByOther, S::LockExpired, A, S::LockError, S::LockedByOther),
    Stay(1, S::LockedByOther),
    Stay(2, S::LockedByOther),
    Stay(3, S::LockedByOther),
    Stay(4, S::LockedByOther),
    Stay(5, S::LockedByOther),
};
// Only Reclaim leaves this state; polling keeps it and sends nothing. Answer 2 to a reclaim is
// repeated once, and a second 2 ends in LockError.
constexpr LockTransition kExpiredRows[kLockEventCount] = {
    Stay(0, S::LockExpired),
    Stay(1, S::LockExpired),
    Stay(2, S::LockExpired),
    Stay(3, S::LockExpired),
    Row(4, kReclaim, S::LockHeld, S::LockedByOther, A, A, S::LockError, S::LockExpired),
    Stay(5, S::LockExpired),
};
constexpr LockTransition kErrorRows[kLockEventCount] = {
    Row(0, kRelease, S::LockFree, S::LockedByOther, S::LockExpired, A, S::LockError, S::LockError),
    Stay(1, S::LockError),
    Stay(2, S::LockError),
    Stay(3, S::LockError),
    Stay(4, S::LockError),
    Stay(5, S::LockError),
};
// Left by its own entry action before any other event arrives.
constexpr LockTransition kRegainedRows[kLockEventCount] = {
    Stay(0, S::LockRegained),
    Stay(1, S::LockRegained),
    Stay(2, S::LockRegained),
    Stay(3, S::LockRegained),
    Stay(4, S::LockRegained),
    Row(5, kRelease, S::LockFree, S::LockedByOther, S::LockExpired, A, S::LockError, S::LockRegained),
};

template <QContext::enStates N>
constexpr const LockTransition* RowsOf() {
    if constexpr (N == S::LockUnknown)
        return kUnknownRows;
    else if constexpr (N == S::LockFree)
        return kFreeRows;
    else if constexpr (N == S::LockHeld)
        return kHeldRows;
    else if constexpr (N == S::LockedByOther)
        return kByOtherRows;
    else if constexpr (N == S::LockExpired)
        return kExpiredRows;
    else if constexpr (N == S::LockError)
        return kErrorRows;
    else
        return kRegainedRows;
}

const QLockStateT<S::LockUnknown> kUnknown;
const QLockStateT<S::LockFree> kFree;
const QLockStateT<S::LockHeld> kHeld;
const QLockStateT<S::LockedByOther> kByOther;
const QLockStateT<S::LockExpired> kExpired;
const QLockStateT<S::LockError> kError;
const QLockStateT<S::LockRegained> kRegained;

// Indexed by state number, like kStatuses below, so both must follow the order of the state
// enumeration. A new state also needs its rows, a branch in RowsOf and an explicit instantiation.
const QLockState* const kStates[QContext::kStateCount] = {&kUnknown, &kFree,  &kHeld,    &kByOther,
                                                          &kExpired, &kError, &kRegained};

constexpr int kStatuses[QContext::kStateCount] = {3, 2, 0, 1, 4, 3, 3};

int NextFor(const LockTransition& row, int result) {
    return result >= 0 && result < 5 ? row.next[result] : row.nextWithoutAction;
}

}  // namespace

// Gives the column of a row, which is not in numeric order: 4 is column 1 and 2 is column 2.
// Everything unlisted, 0 included, counts as an error in column 4.
int MapLockAnswer(uint32_t answer) {
    switch (answer) {
        case 1: return 0;
        case 4: return 1;
        case 2: return 2;
        case 8: return 3;
        default: return 4;
    }
}

QLockState::~QLockState() = default;

template <QContext::enStates N>
bool QLockStateT<N>::IsValid() const {
    if (!QLockState::IsValid()) return false;
    for (int event = 0; event < kLockEventCount; ++event)
        if (RowsOf<N>()[event].marker != kSignatureAlive) return false;
    return true;
}

template <QContext::enStates N>
LockTransition QLockStateT<N>::GetTransition(int event) const {
    // An unknown event changes nothing.
    if (event < 0 || event >= kLockEventCount) return Stay(event, static_cast<int8_t>(N));
    return RowsOf<N>()[event];
}

// The template's members are defined in this source file, so other files can link only to the
// specializations instantiated here.
template class QLockStateT<S::LockUnknown>;
template class QLockStateT<S::LockFree>;
template class QLockStateT<S::LockHeld>;
template class QLockStateT<S::LockedByOther>;
template class QLockStateT<S::LockExpired>;
template class QLockStateT<S::LockError>;
template class QLockStateT<S::LockRegained>;

const QLockState* LockStateOf(int state) {
    return state >= 0 && state < QContext::kStateCount ? kStates[state] : nullptr;
}

QStavrinLockFsm::QStavrinLockFsm(const QStavrinLockFsm& other)
    : QSignature(other), QLockable(other), QContext(other), state_(other.state_) {}

QStavrinLockFsm& QStavrinLockFsm::operator=(const QStavrinLockFsm& other) {
    QSignature::operator=(other);
    state_ = other.state_;
    return *this;
}

QStavrinLockFsm::~QStavrinLockFsm() = default;

bool QStavrinLockFsm::IsValid() const {
    if (!QSignature::IsValid() || state_ < 0 || state_ >= kStateCount) return false;
    for (const QLockState* state : kStates)
        if (!state->IsValid()) return false;
    return true;
}

// A state number out of range reads as the status of LockError, 3.
int QStavrinLockFsm::StatusOf(int state) {
    return state >= 0 && state < kStateCount ? kStatuses[state] : kStatuses[LockError];
}

int QStavrinLockFsm::PollLockState() {
    Dispatch(kLockEventRefresh);
    return StatusOf(state_);
}

int QStavrinLockFsm::GetLockState() { return StatusOf(state_); }
void QStavrinLockFsm::Lock() { Dispatch(kLockEventLock); }
void QStavrinLockFsm::Reclaim() { Dispatch(kLockEventReclaim); }
void QStavrinLockFsm::Unlock() { Dispatch(kLockEventUnlock); }
void QStavrinLockFsm::Renew() { Dispatch(kLockEventRenew); }

int QStavrinLockFsm::RequestLock() { return MapLockAnswer(QLockManagement().Request(kLockLease)); }
int QStavrinLockFsm::ReleaseLock() { return MapLockAnswer(QLockManagement().Release()); }
int QStavrinLockFsm::ReclaimLock() { return MapLockAnswer(QLockManagement().Reclaim(kLockLease)); }
int QStavrinLockFsm::NoAction() { return 5; }

// state_ is set before the entry event, so that Dispatch looks up the new state's row. The nesting
// ends soon: only LockRegained acts on entry, and it moves to a state whose entry row stays put,
// which is no change and fires nothing.
void QStavrinLockFsm::SetState(int state) {
    const int previous = state_;
    state_ = state;
    if (state != previous) Dispatch(kLockEventEntry);
}

void QStavrinLockFsm::Dispatch(int event) {
    const QLockState* current = LockStateOf(state_);
    if (current == nullptr) return;  // a damaged machine sends nothing
    const LockTransition row = current->GetTransition(event);
    int next = NextFor(row, (this->*row.action)());
    if (next == kLockAgain) {
        // One repeat only. If the second answer also asks for another try, the row's error column
        // decides, so a controller that keeps answering 8 to a release ends in LockError instead
        // of looping.
        next = NextFor(row, (this->*row.action)());
        if (next == kLockAgain) next = NextFor(row, 4);
    }
    SetState(next);
}
