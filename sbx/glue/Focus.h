// The focus: which object the user has selected, one number per level, and
// its text form, the focus key (for example "CTR0003-ARY0001-LD0002-").
#pragma once

#include <string>

#include "model/devices/PathContext.h"

namespace Glue {

class Focus : public PathReceiver {
public:
    // The levels in key order; a focus key names them in this order.
    enum class Level { Discovery, Controller, Array, LogicalDrive, PhysicalDrive, TapeDevice, Switch };
    static constexpr int kUnset = -1;

    Focus() = default;
    // Reads as much of the key as parses; levels read before a bad element stay set.
    explicit Focus(const std::string& key);
    Focus(const Focus& other);
    Focus& operator=(const Focus& other);
    ~Focus() override;

    bool IsValid() const override;
    void SetController(int controllerKey) override { controller_ = controllerKey; }
    void SetDiscovery(int discoveredIndex) override { discovery_ = discoveredIndex; }
    void SetArray(int arrayNumber) override { array_ = arrayNumber; }
    void SetLogicalDrive(int logicalDriveNumber) override { logicalDrive_ = logicalDriveNumber; }
    void SetPhysicalDrive(int deviceIndex) override { physicalDrive_ = deviceIndex; }
    void SetTapeDevice(int tapeKey) override { tapeDevice_ = tapeKey; }
    void SetSwitch(int switchKey) override { switch_ = switchKey; }

    bool HasDiscovery() const { return discovery_ != kUnset; }
    int GetDiscovery() const { return discovery_; }
    bool HasController() const { return controller_ != kUnset; }
    int GetController() const { return controller_; }
    bool HasArray() const { return array_ != kUnset; }
    int GetArray() const { return array_; }
    bool HasLogicalDrive() const { return logicalDrive_ != kUnset; }
    int GetLogicalDrive() const { return logicalDrive_; }
    bool HasPhysicalDrive() const { return physicalDrive_ != kUnset; }
    int GetPhysicalDrive() const { return physicalDrive_; }
    bool HasTapeDevice() const { return tapeDevice_ != kUnset; }
    int GetTapeDevice() const { return tapeDevice_; }
    bool HasSwitch() const { return switch_ != kUnset; }
    int GetSwitch() const { return switch_; }

    // Sets the levels the key names; true when every element was read.
    bool Parse(const std::string& key);
    std::string GetKey() const;
    // The key of the set levels up to and including the stop level.
    std::string BuildKey(Level stop = Level::Switch) const;

    // The receiver's setter of each set level, in key order.
    void SendPath(PathReceiver& receiver) const;
    // The same from the switch level back to the discovery level.
    void SendPathReverse(PathReceiver& receiver) const;
    // Only the deepest set level, or nothing when no level is set.
    void SendDeepestLevel(PathReceiver& receiver) const;

    // The focus cut after the named level; empty when that level is not set.
    Focus GetDiscoveryFocus() const { return CutAfter(Level::Discovery); }
    Focus GetControllerFocus() const { return CutAfter(Level::Controller); }
    Focus GetArrayFocus() const { return CutAfter(Level::Array); }
    Focus GetLogicalDriveFocus() const { return CutAfter(Level::LogicalDrive); }
    Focus GetPhysicalDriveFocus() const { return CutAfter(Level::PhysicalDrive); }
    Focus GetTapeDeviceFocus() const { return CutAfter(Level::TapeDevice); }
    Focus GetSwitchFocus() const { return CutAfter(Level::Switch); }

    static bool IsValidFocusKey(const std::string& key);

    bool operator==(const Focus& other) const { return GetKey() == other.GetKey(); }
    bool operator<(const Focus& other) const { return GetKey() < other.GetKey(); }

private:
    Focus CutAfter(Level level) const;
    void ResetLevels();

    int discovery_ = kUnset;
    int controller_ = kUnset;
    int array_ = kUnset;
    int logicalDrive_ = kUnset;
    int physicalDrive_ = kUnset;
    int tapeDevice_ = kUnset;
    int switch_ = kUnset;
};

namespace Detail {

// Lets a path context, held by value, by plain or owning pointer, or in a
// context handle, send its path; a null context sends nothing.
template <class Context>
void SendContextPath(const Context& context, PathReceiver& receiver) {
    if constexpr (requires { context.SendPath(receiver); }) {
        context.SendPath(receiver);
    } else if constexpr (requires { context.Get(); }) {
        if (context.Get() != nullptr) context.Get()->SendPath(receiver);
    } else {
        if (context != nullptr) context->SendPath(receiver);
    }
}

}  // namespace Detail

// The focus key of a model object: its path context (the object itself when
// it is a context, else the context it hands out: a controller's context
// handle, a switch's clone, any other object's GetContext) sends its path
// into an empty focus.
template <class T>
std::string GetFocusKey(const T& source) {
    Focus focus;
    if constexpr (requires { source.SendPath(focus); }) {
        source.SendPath(focus);
    } else if constexpr (requires { source.GetContextHandle(); }) {
        Detail::SendContextPath(source.GetContextHandle(), focus);
    } else if constexpr (requires { source.CloneContext(); }) {
        Detail::SendContextPath(source.CloneContext(), focus);
    } else {
        Detail::SendContextPath(source.GetContext(), focus);
    }
    return focus.GetKey();
}

}  // namespace Glue
