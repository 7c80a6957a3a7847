// The lock of a shared external controller as a table-driven state machine:
// each QLockable operation raises an event, the state's row for it names an
// action (a lock command or none) and the next state for each result.
#pragma once

#include <cstdint>

#include "model/node/families/QAbstractController.h"
#include "values/QSignature.h"

// The machine's actions; each answers a result index 0 to 5.
class QContext {
public:
    enum enStates {
        LockUnknown = 0,
        LockFree = 1,
        LockHeld = 2,
        LockedByOther = 3,
        LockExpired = 4,
        LockError = 5,
        LockRegained = 6,
    };
    static constexpr int kStateCount = 7;

    virtual int RequestLock() = 0;
    virtual int ReleaseLock() = 0;
    virtual int ReclaimLock() = 0;
    virtual int NoAction() = 0;
    virtual void SetState(int state) = 0;

protected:
    QContext() = default;
    QContext(const QContext&) = default;
    QContext& operator=(const QContext&) = default;
    ~QContext() = default;
};

// The events the operations raise.
enum LockEvent {
    kLockEventRefresh = 0,
    kLockEventLock = 1,
    kLockEventUnlock = 2,
    kLockEventRenew = 3,
    kLockEventReclaim = 4,
    kLockEventEntry = 5,
};
inline constexpr int kLockEventCount = 6;
// A next state that asks for the action once more.
inline constexpr int8_t kLockAgain = 8;
// The lease of every request and reclaim, in seconds.
inline constexpr uint16_t kLockLease = 3600;

// The result index of a lock command's answer: 1 granted, 4 held by another,
// 2 lease ran out, 8 renewed; anything else (9: failed) is 4.
int MapLockAnswer(uint32_t answer);

struct LockTransition {
    uint8_t marker;  // kSignatureAlive in every valid row
    uint8_t event;
    int (QContext::*action)();
    int8_t next[5];            // for the results 0 to 4
    int8_t nextWithoutAction;  // for result 5
};

class QLockState : public QSignature {
public:
    ~QLockState() override;
    virtual LockTransition GetTransition(int event) const = 0;
};

template <QContext::enStates N>
class QLockStateT : public QLockState {
public:
    bool IsValid() const override;
    LockTransition GetTransition(int event) const override;
};

// The state objects, indexed by state number.
const QLockState* LockStateOf(int state);

class QStavrinLockFsm : public QSignature, public QLockable, public QContext {
public:
    QStavrinLockFsm() = default;
    QStavrinLockFsm(const QStavrinLockFsm& other);
    QStavrinLockFsm& operator=(const QStavrinLockFsm& other);
    ~QStavrinLockFsm() override;
    bool IsValid() const override;

    // QLockable: the poll raises event 0 first; the plain query sends nothing.
    int PollLockState() override;
    int GetLockState() override;
    void Lock() override;
    void Reclaim() override;
    void Unlock() override;
    void Renew() override;

    int RequestLock() override;
    int ReleaseLock() override;
    int ReclaimLock() override;
    int NoAction() override;
    // Stores the state; a change of state raises the entry event in the new one.
    void SetState(int state) override;

    void Dispatch(int event);
    int GetState() const { return state_; }
    // The status a state reports: 0 held here, 1 held by another, 2 free,
    // 3 error or unknown, 4 expired.
    static int StatusOf(int state);

private:
    int32_t state_ = LockUnknown;
};
