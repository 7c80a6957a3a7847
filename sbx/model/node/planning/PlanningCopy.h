// What the planning aspects of a logical drive share: the live objects a path
// context names, a private copy of a controller with the array and logical
// drive of the same numbers, and the judgement of an array's logical drives.
#pragma once

#include <cstdint>
#include <memory>

class ContextCapsule;
class QArray;
class QError;
class QLogicalDrive;
class QScsiController;

// The live objects a context names; null members when it lacks them.
struct NamedObjects {
    QScsiController* controller = nullptr;
    QArray* array = nullptr;
    QLogicalDrive* drive = nullptr;

    explicit NamedObjects(const ContextCapsule* context);
    bool Complete() const { return controller != nullptr && array != nullptr && drive != nullptr; }
};

// A copy of a controller, made with the source active, and its array and
// logical drive of the numbers given (null when it has none).
class ControllerCopy {
public:
    ControllerCopy() = default;
    ControllerCopy(QScsiController& source, uint16_t arrayNumber, uint8_t driveNumber);
    ControllerCopy(ControllerCopy&& other) noexcept;
    ControllerCopy& operator=(ControllerCopy&& other) noexcept;
    ~ControllerCopy();

    // A fresh copy of this one, with its array and drive looked up again.
    ControllerCopy Duplicate() const;
    // Activates this copy and resynchronises its array, then answers a
    // throw-away copy of it, left active: a caller's guard undoes both.
    ControllerCopy Trial() const;
    bool IsValid() const;

    std::unique_ptr<QScsiController> controller;
    QArray* array = nullptr;
    QLogicalDrive* drive = nullptr;
};

// Every logical drive of the array in container order, a configured one by
// its transformation rule and a new one by its save rule; false at the first
// that fails, with that rule's error.
bool JudgeLogicalDrives(const QArray& array, QError& error);
