/*
 * Keeps a baseline and a working copy of one controller, plus a stack of steps whose edits can be
 * folded in or dropped, and routes edits, refreshes, reverts and commits through a state object
 * chosen by the stack's depth. After an operation that may change the depth, the image replaces
 * the state so that the current copy is the right one. Refresh and commit leave both copies equal;
 * revert restores the working copy from the baseline. Locking takes the user lock before the
 * controller lock, and two flags remember across calls whether the controller has to be read
 * again.
 */
#include "engine/ControllerImages.h"

#include "glue/JError.h"
#include "engine/CommitStep.h"
#include "engine/DiscoveryEngine.h"
#include "model/node/controller/RedundantController.h"
#include "model/parts/ValueHolders.h"
#include "model/parts/ErrorReceiver.h"
#include "values/QError.h"

namespace Images {

namespace {

// The lock status under which this host may work on the controller.
constexpr int kLockUsable = 0;
constexpr int kLockFree = 2;
constexpr int kLockLeaseExpired = 4;

// Copies every error it receives into the caller's JError.
class MyErrorReceiver : public Error::ErrorReceiver {
public:
    explicit MyErrorReceiver(JError* error) : error_(error) {}
    ~MyErrorReceiver() override = default;
    // A later error overwrites an earlier one, so the caller sees the last one received.
    void ReceiveError(const JError& error) override { *error_ = error; }

private:
    JError* error_;
};

bool Present(const CountedHandle<QScsiController>& controller) {
    return controller.Get() != nullptr && controller.Get()->IsValid();
}

// The check a copy-back makes of its source before it takes over the summary:
// the controller is still asked when nothing needs copying.
void CheckLikeACopyBack(QScsiController& source) {
    ActiveControllerGuard guard;
    source.Activate();
    QError ignored;
    if (source.GetLockState() == 0) source.Validate(ignored);
}

}  // namespace

// The image declares its data after its state, so the data is destroyed first: state destructors
// must not touch data_.
ImageState::~ImageState() = default;

// Normal.

bool Normal::IsValid() const {
    return Present(data_->baseline) && Present(data_->working) && data_->autoConfigurator.Get() != nullptr &&
           data_->userLock.Get() != nullptr && data_->userLock.Get()->IsValid();
}

// Reloads a separate copy and assigns it to both held copies at the end. When the reload leaves it
// unloaded, the discovery registry is skipped, but the copies are still overwritten.
void Normal::Refresh() {
    QSystemController copy(*data_->working.Get());
    copy.Reload();
    if (copy.IsLoaded()) {
        DiscoveryEngine& discovery = DiscoveryEngine::Instance();
        // A redundant partner is reloaded as well, before the registry takes the two as a pair.
        if (discovery.HasRedundantPartner(copy)) {
            QSystemController partner(discovery.GetRedundantPartner(copy));
            partner.Reload();
            discovery.RefreshControllerPair(copy, partner);
        } else {
            discovery.RefreshController(copy);
        }
        // The registry's own version wins when it has one; otherwise the reloaded copy stands.
        if (std::unique_ptr<QScsiController> found = discovery.FindController(copy)) copy = *found;
    }
    *data_->working.Get() = copy;
    *data_->baseline.Get() = *data_->working.Get();
    // Binds after the assignment, so that the engine's snapshot is of the new content.
    data_->autoConfigurator.Get()->Bind(data_->working.Get());
    data_->edited = false;
}

// Unedited, the working copy still equals the baseline and the engine's
// snapshot and options are those of the last binding.
void Normal::Revert() {
    if (!data_->edited) {
        CheckLikeACopyBack(*data_->baseline.Get());
        return;
    }
    *data_->working.Get() = *data_->baseline.Get();
    data_->autoConfigurator.Get()->Bind(data_->working.Get());
    data_->edited = false;
}

// Commits through a temporary copy, then assigns it to the working copy, where the image looks for
// the faults the commit left.
void Normal::Commit() {
    QSystemController copy(*data_->working.Get());
    copy.Commit(*data_->baseline.Get());
    *data_->working.Get() = copy;
    *data_->baseline.Get() = *data_->working.Get();
    // The engine keeps the snapshot from before the commit: the next refresh
    // or revert binds it anew, so the mark stays until then.
}

// Opens the first step: the controller is cloned and the cloned engine is bound to that clone, so
// edits in the step leave the working copy alone.
void Normal::BeginStep() {
    CountedHandle<QScsiController> controller(new QScsiController(*data_->working.Get()));
    CountedHandle<AutoConfigurator> engine(new AutoConfigurator(*data_->autoConfigurator.Get()));
    engine.Get()->Bind(controller.Get());
    data_->controllerSteps.push_back(controller);
    data_->autoConfiguratorSteps.push_back(engine);
}

// Transaction.

void Transaction::DropSteps() {
    data_->controllerSteps.clear();
    data_->autoConfiguratorSteps.clear();
}

// Folds from the innermost step outwards: at depth 2 the second step goes into the first, then the
// first into the working copy.
void Transaction::FoldSteps() {
    while (!data_->controllerSteps.empty()) AcceptStep();
}

void Transaction::Refresh() {
    DropSteps();
    Normal::Refresh();
}

void Transaction::Revert() {
    DropSteps();
    Normal::Revert();
}

// Folding comes first because the base commit writes the working copy only; edits still in a step
// would be left out. The base method uses the data directly, as this class's getters need a
// non-empty stack.
void Transaction::Commit() {
    FoldSteps();
    Normal::Commit();
}

// Clones the innermost step rather than the working copy, so a nested step starts with the edits
// made so far.
void Transaction::BeginStep() {
    CountedHandle<QScsiController> controller(new QScsiController(*GetController()));
    CountedHandle<AutoConfigurator> engine(new AutoConfigurator(*GetAutoConfigurator()));
    engine.Get()->Bind(controller.Get());
    data_->controllerSteps.push_back(controller);
    data_->autoConfiguratorSteps.push_back(engine);
}

void Transaction::AcceptStep() {
    if (data_->controllerSteps.empty()) return;
    // These handles keep the step's objects alive after the pops, until their content has been
    // copied one level down.
    const CountedHandle<QScsiController> controller = data_->controllerSteps.back();
    const CountedHandle<AutoConfigurator> engine = data_->autoConfiguratorSteps.back();
    data_->controllerSteps.pop_back();
    data_->autoConfiguratorSteps.pop_back();
    if (data_->controllerSteps.empty()) {
        *data_->working.Get() = *controller.Get();
        *data_->autoConfigurator.Get() = *engine.Get();
        // The engine just assigned comes from one bound to the step's controller, which is being
        // dropped, so it is bound to the copy that remains.
        data_->autoConfigurator.Get()->Bind(data_->working.Get());
    } else {
        *data_->controllerSteps.back().Get() = *controller.Get();
        *data_->autoConfiguratorSteps.back().Get() = *engine.Get();
        data_->autoConfiguratorSteps.back().Get()->Bind(data_->controllerSteps.back().Get());
    }
}

void Transaction::DiscardStep() {
    if (data_->controllerSteps.empty()) return;
    data_->controllerSteps.pop_back();
    data_->autoConfiguratorSteps.pop_back();
}

// The image.

ConcreteControllerImage::ConcreteControllerImage(const QScsiController& controller) : data_(new ImageData) {
    ImageData& data = *data_.Get();
    data.baseline.Reset(new QScsiController(controller));
    data.working.Reset(new QScsiController(controller));
    data.autoConfigurator.Reset(new AutoConfigurator);
    data.autoConfigurator.Get()->Bind(data.working.Get());
    data.userLock.Reset(new UserLock);
    // The state borrows a plain pointer to the data, which the image owns.
    state_.Reset(new Normal(&data));
}

ConcreteControllerImage::~ConcreteControllerImage() = default;

bool ConcreteControllerImage::IsValid() const {
    return ControllerImage::IsValid() && state_.Get() != nullptr && state_.Get()->IsValid();
}

// Whoever takes a mutable controller or the engine bound to it may edit
// through it until the copies are next made equal.
QScsiController* ConcreteControllerImage::GetController() {
    MarkEdited();
    return Current();
}

const QScsiController* ConcreteControllerImage::ReadController() const { return Current(); }

AutoConfigurator* ConcreteControllerImage::GetAutoConfigurator() {
    MarkEdited();
    AutoConfigurator* engine = state_.Get()->GetAutoConfigurator();
    // The engine's defaults are set up on first use, not when the image is built.
    if (engine != nullptr && !engine->IsInitialised()) engine->InitialiseDefaults();
    return engine;
}

void ConcreteControllerImage::StopBlinking() {
    QScsiController& controller = *Current();
    ActiveControllerGuard guard(controller);
    if (controller.CanBlinkDriveTrays()) controller.StopBlinking();
}

bool ConcreteControllerImage::IsInTransaction() const { return !data_.Get()->controllerSteps.empty(); }

// Called by the image once the state's method has returned, because the reset lets go of the state
// object that was running. With one step open, a discard empties the stack and the next state is
// Normal.
void ConcreteControllerImage::ReplaceState() {
    ImageData* data = data_.Get();
    if (data->controllerSteps.empty())
        state_.Reset(new Normal(data));
    else
        state_.Reset(new Transaction(data));
}

void ConcreteControllerImage::Revert() {
    state_.Get()->Revert();
    ReplaceState();
}

void ConcreteControllerImage::BeginStep() {
    MarkEdited();
    state_.Get()->BeginStep();
    ReplaceState();
}

void ConcreteControllerImage::AcceptStep() {
    MarkEdited();
    state_.Get()->AcceptStep();
    ReplaceState();
}

void ConcreteControllerImage::DiscardStep() {
    state_.Get()->DiscardStep();
    ReplaceState();
}

void ConcreteControllerImage::Refresh(Error::ErrorReceiver& receiver) {
    state_.Get()->Refresh();
    // Must come before Current(): the refresh emptied the step stack, and a Transaction left in
    // place would ask it for its last element.
    ReplaceState();
    readDuringHold_ = true;
    rereadOnLock_ = false;
    ActiveControllerGuard guard;
    QScsiController* controller = Current();
    controller->Activate();
    QError error;
    if (!controller->Validate(error)) receiver.ReceiveError(JError(error.GetCode()));
}

void ConcreteControllerImage::Commit(Error::ErrorReceiver& receiver) {
    // After a commit the baseline no longer counts as read from the controller, so the unlock that
    // frees the image reads it again.
    readDuringHold_ = false;
    state_.Get()->Commit();
    ReplaceState();
    for (QErrorListIterator fault = Current()->GetFaultIterator(); fault.HasCurrent(); ++fault) {
        const int code = fault.Current()->GetCode();
        if (code == kFaultControllerUnreachable || code == kFaultCommitCommandFailed)
            receiver.ReceiveError(JError(code));
    }
}

void ConcreteControllerImage::RefreshAlways(JError& error) {
    MyErrorReceiver receiver(&error);
    Refresh(receiver);
}

// Reads again only when the status moved into or out of usable: 2 to 0 does, 2 to 4 does not.
void ConcreteControllerImage::RefreshIfLockChanged(int oldStatus, JError& error) {
    const int status = PollStatus();
    if (status != oldStatus && (status == kLockUsable || oldStatus == kLockUsable)) RefreshAlways(error);
}

int ConcreteControllerImage::PollStatus() {
    ActiveControllerGuard guard;
    QScsiController* controller = Current();
    controller->Activate();
    return controller->PollLockState();
}

// A refused user lock returns before the controller is touched.
void ConcreteControllerImage::Lock(const Glue::User& user, JError& error) {
    UserLock& userLock = *data_.Get()->userLock.Get();
    userLock.Acquire(user, error);
    if (error.IsError()) return;
    if (rereadOnLock_) {
        // An error from this early read is dropped, because the validations below report the
        // controller's condition.
        JError dropped;
        RefreshAlways(dropped);
    }
    ActiveControllerGuard guard;
    int oldStatus = 0;
    {
        QScsiController* controller = Current();
        controller->Activate();
        // Polled before the lock is taken, so the later comparison can see the change: a free
        // controller gives 2 here and 0 once locked, which triggers a read.
        oldStatus = controller->PollLockState();
        controller->Lock();
        QError first;
        if (!controller->Validate(first) && first.GetCode() == kFaultRedundancy) RefreshAlways(error);
    }
    // Fetched anew: the refresh above may have dropped the steps, and with them the copy the
    // earlier pointer named.
    QScsiController* controller = Current();
    controller->Activate();
    QError second;
    if (controller->Validate(second)) {
        RefreshIfLockChanged(oldStatus, error);
    } else {
        userLock.Release(user);
        error = JError(second.GetCode());
    }
}

void ConcreteControllerImage::Override(const Glue::User& user, JError& error) {
    UserLock& userLock = *data_.Get()->userLock.Get();
    userLock.ForceOwner(user);
    if (error.IsError()) return;
    ActiveControllerGuard guard;
    QScsiController* controller = Current();
    controller->Activate();
    controller->Reclaim();
    QError validation;
    if (controller->Validate(validation)) {
        // Reads whatever the lock status was, whereas Lock reads only on certain changes.
        RefreshAlways(error);
    } else {
        userLock.Release(user);
        error = JError(validation.GetCode());
    }
}

void ConcreteControllerImage::Unlock(const Glue::User& user) {
    UserLock& userLock = *data_.Get()->userLock.Get();
    userLock.Release(user);
    if (userLock.IsFree()) {
        // Reading the controller again would give the baseline back: going
        // back to it drops the edits as well, and the read waits for the
        // next holder.
        if (BaselineIsCurrent()) {
            Revert();
            rereadOnLock_ = true;
        } else {
            JError dropped;
            RefreshAlways(dropped);
        }
        // Has to follow the branches above: the first tests this flag and the second sets it
        // through the refresh.
        readDuringHold_ = false;
    }
    ActiveControllerGuard guard;
    QScsiController* controller = Current();
    controller->Activate();
    // The controller lock is given back last, so any read above happens before it is released.
    controller->Unlock();
}

bool ConcreteControllerImage::BaselineIsCurrent() {
    // Tested first, so without a read during this hold the controller is not activated or asked.
    if (!readDuringHold_) return false;
    QScsiController& baseline = *data_.Get()->baseline.Get();
    ActiveControllerGuard guard;
    baseline.Activate();
    ByteValue external;
    baseline.GetIsExternal(external);
    return external.Get() == 0 && baseline.SwitchesBegin() == baseline.SwitchesEnd() &&
           !IsRedundantPairCandidate(baseline);
}

bool ConcreteControllerImage::IsLockable() {
    // A taken user lock answers at once, without polling the controller. A usable status of 0 is
    // not enough here; it must be free, 2.
    return data_.Get()->userLock.Get()->IsFree() && PollStatus() == kLockFree;
}

// A free lock is held by nobody, the empty user included.
bool ConcreteControllerImage::IsLockedBy(const Glue::User& user) {
    const UserLock& userLock = *data_.Get()->userLock.Get();
    return !userLock.IsFree() && userLock.IsOwner(user) && PollStatus() == kLockUsable;
}

bool ConcreteControllerImage::IsLockExpired() {
    // Either lock's expiry is enough, and the controller is polled only when the user lock has not
    // expired.
    return data_.Get()->userLock.Get()->IsExpired() || PollStatus() == kLockLeaseExpired;
}

}  // namespace Images
