// The active controller's process-wide state and the list of live guards.
#include "model/node/controller/ActiveController.h"

#include <algorithm>
#include <vector>

#include "model/node/controller/QScsiController.h"

QScsiController* ActiveControllerState::s_controller = nullptr;
// Counter and stamp both start at 1, so a stamp read before any activation is already nonzero and
// the first one drawn is 2.
ActivationStamp ActiveControllerState::s_counter = 1;
ActivationStamp ActiveControllerState::s_stamp = 1;
QLogicalDriveNumberSource* ActiveControllerState::s_logicalDriveSource = nullptr;
QArrayNumberSource* ActiveControllerState::s_arraySource = nullptr;
uint16_t ActiveControllerState::s_logicalDriveOwner = kNoOwnerKey;
uint16_t ActiveControllerState::s_arrayOwner = kNoOwnerKey;

namespace {

// Function-local, so guards made by other units' start-up code find it built.
std::vector<ActiveControllerGuard*>& LiveGuards() {
    static std::vector<ActiveControllerGuard*> guards;
    return guards;
}

}  // namespace

ActivationStamp ActiveControllerState::NextStamp() {
    ++s_counter;
    // Keeps 0 from ever being handed out as a stamp.
    if (s_counter == 0) s_counter = 1;
    s_stamp = s_counter;
    return s_stamp;
}

// Replaces both sources and both owner keys together, so each key matches its source; the
// single-source setters leave the keys alone.
void ActiveControllerState::SetSources(QLogicalDriveNumberSource* logicalDrives, QArrayNumberSource* arrays,
                                       uint16_t ownerKey) {
    s_logicalDriveSource = logicalDrives;
    s_arraySource = arrays;
    s_logicalDriveOwner = ownerKey;
    s_arrayOwner = ownerKey;
}

void ActiveControllerState::ClearSources() {
    s_logicalDriveSource = nullptr;
    s_arraySource = nullptr;
}

void ActiveControllerState::AddGuard(ActiveControllerGuard* guard) { LiveGuards().push_back(guard); }

// Removes by address wherever the guard stands in the list, so guards need not end in reverse
// order; an unlisted guard changes nothing.
void ActiveControllerState::RemoveGuard(ActiveControllerGuard* guard) {
    auto& guards = LiveGuards();
    guards.erase(std::remove(guards.begin(), guards.end(), guard), guards.end());
}

// Compares addresses only and never reads the controller. Affected guards stay listed with a null
// saved controller and still have to be removed themselves.
void ActiveControllerState::ForgetController(const QScsiController* controller) {
    for (ActiveControllerGuard* guard : LiveGuards())
        if (guard->saved_ == controller) guard->saved_ = nullptr;
}
