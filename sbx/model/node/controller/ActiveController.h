// The process-wide state of the active controller: the one node whose cache
// and number sources every data atom, array and logical drive works through.
#pragma once

#include <cstdint>

class ActiveControllerGuard;
class QArrayNumberSource;
class QLogicalDriveNumberSource;
class QScsiController;

// Owner key the current sources carry before any controller was active.
inline constexpr uint16_t kNoOwnerKey = 0xFFFE;

// The stamp of one activation. It is 64 bits wide so that no two activations
// of one process share a stamp: a copy kept from an old activation must never
// count under a later one.
using ActivationStamp = uint64_t;

// Not locked: callers keep model work on one thread at a time.
class ActiveControllerState {
public:
    static QScsiController* Controller() { return s_controller; }
    static void SetController(QScsiController* controller) { s_controller = controller; }

    // The stamp of the current activation; never 0.
    static ActivationStamp Stamp() { return s_stamp; }
    // Draws the next stamp: 2, 3, ... (it does not wrap within a process).
    static ActivationStamp NextStamp();

    static QLogicalDriveNumberSource* LogicalDriveSource() { return s_logicalDriveSource; }
    static QArrayNumberSource* ArraySource() { return s_arraySource; }
    static uint16_t LogicalDriveOwnerKey() { return s_logicalDriveOwner; }
    static uint16_t ArrayOwnerKey() { return s_arrayOwner; }
    static void SetSources(QLogicalDriveNumberSource* logicalDrives, QArrayNumberSource* arrays, uint16_t ownerKey);
    static void SetLogicalDriveSource(QLogicalDriveNumberSource* source) { s_logicalDriveSource = source; }
    static void SetArraySource(QArrayNumberSource* source) { s_arraySource = source; }
    // Both sources become none; the owner keys stay.
    static void ClearSources();

    // Live guards, so that a destroyed node is never restored.
    static void AddGuard(ActiveControllerGuard* guard);
    static void RemoveGuard(ActiveControllerGuard* guard);
    static void ForgetController(const QScsiController* controller);

private:
    static QScsiController* s_controller;
    static ActivationStamp s_counter;
    static ActivationStamp s_stamp;
    static QLogicalDriveNumberSource* s_logicalDriveSource;
    static QArrayNumberSource* s_arraySource;
    static uint16_t s_logicalDriveOwner;
    static uint16_t s_arrayOwner;
};
