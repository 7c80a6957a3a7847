// The controller and the logical drive a focus path names, for the services
// that work on one logical drive: both or neither.
#pragma once

class ContextCapsule;
class QLogicalDrive;
class QScsiController;

namespace Service {

struct FocusedLogicalDrive {
    explicit FocusedLogicalDrive(const ContextCapsule* path);
    bool IsValid() const;

    QScsiController* controller = nullptr;
    QLogicalDrive* drive = nullptr;
};

}  // namespace Service
