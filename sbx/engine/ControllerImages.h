// The store's controller images: a baseline and a working copy of one
// discovered controller, its express-configuration engine, a stack of undo
// steps and a per-user lock; a state object decides what each operation does.
#pragma once

#include <vector>

#include "glue/User.h"
#include "engine/AutoConfigurator.h"
#include "engine/Images.h"
#include "engine/UserLock.h"
#include "model/keys/CountedHandle.h"
#include "model/node/controller/QScsiController.h"

class JError;

namespace Images {

// The image's content; both stacks always have the same depth.
struct ImageData {
    CountedHandle<QScsiController> baseline;
    CountedHandle<QScsiController> working;
    std::vector<CountedHandle<QScsiController>> controllerSteps;
    CountedHandle<AutoConfigurator> autoConfigurator;
    std::vector<CountedHandle<AutoConfigurator>> autoConfiguratorSteps;
    CountedHandle<UserLock> userLock;
    // A mutable controller or engine was handed out, or a step begun or
    // accepted, since the last refresh or revert: the working copy may differ
    // from the baseline, or the engine from its binding.
    bool edited = false;
};

class ImageState {
public:
    explicit ImageState(ImageData* data) : data_(data) {}
    ImageState(const ImageState&) = delete;
    ImageState& operator=(const ImageState&) = delete;
    virtual ~ImageState();

    virtual bool IsValid() const = 0;
    virtual QScsiController* GetController() const = 0;
    virtual AutoConfigurator* GetAutoConfigurator() const = 0;
    virtual UserLock* GetUserLock() const = 0;
    virtual void Refresh() {}
    virtual void Revert() {}
    virtual void Commit() {}
    virtual void DiscardStep() {}
    virtual void AcceptStep() {}
    virtual void BeginStep() {}

protected:
    ImageData* data_;  // owned by the image
};

// No undo step open: edits go to the working copy.
class Normal : public ImageState {
public:
    using ImageState::ImageState;

    bool IsValid() const override;
    QScsiController* GetController() const override { return data_->working.Get(); }
    AutoConfigurator* GetAutoConfigurator() const override { return data_->autoConfigurator.Get(); }
    UserLock* GetUserLock() const override { return data_->userLock.Get(); }
    // Reads the controller again, with the discovery registry, into both copies.
    void Refresh() override;
    void Revert() override;
    void Commit() override;
    void BeginStep() override;
};

// One or more undo steps open: edits go to the innermost step's copy.
class Transaction : public Normal {
public:
    using Normal::Normal;

    QScsiController* GetController() const override { return data_->controllerSteps.back().Get(); }
    AutoConfigurator* GetAutoConfigurator() const override { return data_->autoConfiguratorSteps.back().Get(); }
    void Refresh() override;
    void Revert() override;
    void Commit() override;
    void DiscardStep() override;
    void AcceptStep() override;
    void BeginStep() override;

private:
    void DropSteps();
    void FoldSteps();
};

class ConcreteControllerImage : public ControllerImage {
public:
    // Two deep copies of the controller, a new engine bound to the working
    // one and a free user lock.
    explicit ConcreteControllerImage(const QScsiController& controller);
    ConcreteControllerImage(const ConcreteControllerImage&) = delete;
    ConcreteControllerImage& operator=(const ConcreteControllerImage&) = delete;
    ~ConcreteControllerImage() override;

    bool IsValid() const override;
    QScsiController* GetController() override;
    const QScsiController* ReadController() const override;
    AutoConfigurator* GetAutoConfigurator() override;
    // Goes back to the baseline; an unedited working copy is left as it is.
    void Revert() override;
    void Refresh(Error::ErrorReceiver& receiver) override;
    // Hands on only the 290 and 268 errors the commit leaves.
    void Commit(Error::ErrorReceiver& receiver) override;
    void BeginStep() override;
    void AcceptStep() override;
    void DiscardStep() override;

    // The user lock first, then the controller lock; an invalid controller
    // gives the user lock back with the validation's code. An image whose
    // last unlock did not read the controller reads it first.
    virtual void Lock(const Glue::User& user, JError& error);
    // The user lock free and the controller lock free.
    virtual bool IsLockable();
    // The user holds the user lock and this host may work on the controller.
    virtual bool IsLockedBy(const Glue::User& user);
    virtual bool IsLockExpired();
    // Takes both locks by force.
    virtual void Override(const Glue::User& user, JError& error);
    // Gives both back; a freed image drops its unsaved edits, by reading the
    // controller again or, when that would give the baseline back, by going
    // back to it and leaving the read to the next lock.
    virtual void Unlock(const Glue::User& user);

    // Stops the drive trays' blinking; the image stays unedited.
    void StopBlinking();

    bool IsInTransaction() const;
    bool IsEdited() const { return data_.Get()->edited; }
    size_t GetStepDepth() const { return data_.Get()->controllerSteps.size(); }
    const QScsiController* GetBaseline() const { return data_.Get()->baseline.Get(); }
    const QScsiController* GetWorking() const { return data_.Get()->working.Get(); }
    const UserLock* GetUserLock() const { return data_.Get()->userLock.Get(); }

private:
    // The controller being edited, for the image's own lock and status calls,
    // which leave the configuration as it is: handing it out marks nothing.
    QScsiController* Current() const { return state_.Get()->GetController(); }
    void MarkEdited() { data_.Get()->edited = true; }
    void RefreshAlways(JError& error);
    void RefreshIfLockChanged(int oldStatus, JError& error);
    // The baseline still holds what the controller holds: it was read during
    // this hold, nothing was saved since, and no other host, partner or
    // switch can have changed the controller meanwhile.
    bool BaselineIsCurrent();
    void ReplaceState();
    // The controller-lock status, read anew with the controller active.
    int PollStatus();

    CountedHandle<ImageState> state_;
    CountedHandle<ImageData> data_;
    bool readDuringHold_ = false;  // a refresh since the user lock was last freed, no commit after it
    bool rereadOnLock_ = false;    // the freeing unlock went back to the baseline instead of reading
};

}  // namespace Images
