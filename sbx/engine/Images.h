// The controller images: the editable copy of one discovered controller that
// a request works on, with its express-configuration engine and undo steps.
#pragma once

#include "glue/Focus.h"
#include "glue/StateTag.h"
#include "glue/User.h"
#include "model/keys/CountedHandle.h"
#include "values/QSignature.h"

class AutoConfigurator;
class ControllerImageContext;
class JError;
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
    // the working copy. Its taker may edit through it, so the image counts
    // as edited until its next refresh or revert.
    virtual QScsiController* GetController() = 0;
    // The same controller for reading; the image does not count as edited.
    virtual const QScsiController* ReadController() const = 0;
    // The express-configuration engine, bound to the controller being
    // edited: handing it out counts as an edit too.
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

// The facade of the process's one image store, made on the stack; the first
// one creates the store. Callers serialise every call.
class ImageManager : public CSignature {
public:
    ImageManager();
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;
    ~ImageManager();

    // The image of the focus, locked for the user, in a new context; the
    // context holds no image when the focus names no controller or the
    // error is set (518 no such controller, 2563 outdated page, 2564 held
    // by another user or no user, or the controller's validation code).
    CountedHandle<ControllerImageContext> GetImage(const Glue::User& user, const Glue::Focus& focus,
                                                   const Glue::StateTag& tag, JError& error);
    // "IMAGE_UNLOCK": gives the image back when the user holds it and the
    // tag is the running stamp.
    void UnlockImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag, JError& error);
    // "IMAGE_OVERRIDE": the user takes the image from whoever holds it.
    void OverrideImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& ignored, JError& error);
    // "IMAGE_EXIT_CLIENT_SESSION": releases as UnlockImage, then touches the
    // exit marker.
    void ExitClientSession(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag, JError& error);
    // The running stamp of the focus's image; the cleared tag for an empty focus.
    Glue::StateTag GetStateTag(const Glue::Focus& focus);
    bool IsValid() const;
};

}  // namespace Images
