// Turns a focus into the path context of the model objects it names in the
// controller image a request edits: the focus sends its levels into the
// converter, which looks each one up in the image's controller.
#pragma once

#include "model/keys/CountedHandle.h"
#include "model/devices/PathContext.h"

class KeyToPathContextConverter : public PathReceiver {
public:
    // What the path's taker does with the controller: an editing path marks
    // the image edited, a reading one leaves it unmarked.
    enum class Access { kEdit, kRead };

    // Takes the image's controller when the capsule is an image context that
    // holds an image; otherwise every level names nothing.
    explicit KeyToPathContextConverter(const ContextCapsule& capsule, Access access = Access::kEdit);
    KeyToPathContextConverter(const KeyToPathContextConverter&) = delete;
    KeyToPathContextConverter& operator=(const KeyToPathContextConverter&) = delete;
    ~KeyToPathContextConverter() override;

    // The receiver is live and names a controller.
    bool IsValid() const override;
    // The controller comes from the image.
    void SetController(int key) override;
    // Each level names the object of that number or key, or leaves its part
    // empty when it names none.
    void SetArray(int number) override;
    void SetLogicalDrive(int number) override;
    void SetPhysicalDrive(int deviceIndex) override;
    void SetTapeDevice(int key) override;
    void SetSwitch(int key) override;

    // A copy of the context built so far; the converter keeps its own.
    CountedHandle<ContextCapsule> GetContext() const;

private:
    OnePathContext context_;
};
