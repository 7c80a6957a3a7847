// The controller images: the editable copy of one discovered controller that
// a request works on, with its express-configuration engine and undo steps.
#pragma once

#include "model/values/QSignature.h"

class AutoConfigurator;
class QScsiController;

namespace Error {
class ErrorReceiver;
}

namespace Images {

// What the requests and services ask of an image; the store's images
// implement it.
class ControllerImage : public CSignature {
public:
    ControllerImage() = default;
    ControllerImage(const ControllerImage&) = default;
    ControllerImage& operator=(const ControllerImage&) = default;
    virtual ~ControllerImage() = default;

    virtual bool IsValid() const { return CSignature::IsValid(); }
    // The controller being edited: the copy of the innermost open step, else
    // the working copy.
    virtual QScsiController* GetController() = 0;
    virtual AutoConfigurator* GetAutoConfigurator() = 0;
    // Drops the edits and open steps: the working copy becomes the baseline.
    virtual void Revert() = 0;
    // Reads the controller again into both copies.
    virtual void Refresh(Error::ErrorReceiver& receiver) = 0;
    // Writes the working copy to the controller.
    virtual void Commit(Error::ErrorReceiver& receiver) = 0;
    // Undo steps: open one, keep its edits, or drop them.
    virtual void BeginStep() = 0;
    virtual void AcceptStep() = 0;
    virtual void DiscardStep() = 0;
};

}  // namespace Images
