// What the array services take from their focus path: the controller, and
// the array when the path names one that exists.
#pragma once

#include <memory>
#include <string>

#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class QArray;
class QPhysicalDrive;
class QScsiController;

namespace Service {

class ArrayPath {
public:
    explicit ArrayPath(std::unique_ptr<ContextCapsule> path);
    ArrayPath(const ArrayPath&) = delete;
    ArrayPath& operator=(const ArrayPath&) = delete;
    ~ArrayPath();

    // The controller is valid, and so is the array when one is held.
    bool IsValid() const;
    // The array's key when one is held, else the controller's; "" without a controller.
    std::string GetFocusKey() const;

    QScsiController* controller = nullptr;
    QArray* array = nullptr;

    // The array's update when one is given, then the controller's.
    void Update(QArray* changed) const;
    // The controller's physical drive a focus key names; null when the key
    // names none the controller holds.
    QPhysicalDrive* DriveOfKey(const std::string& key) const;
    // The controller's array a focus key names; null when it holds none.
    QArray* ArrayOfKey(const std::string& key) const;

private:
    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
};

}  // namespace Service
