/*
 * Keeps one image for each discovered controller and hands it to users under a lock and a state
 * tag. A request finds its entry by discovery number or controller key, or creates it through
 * discovery, gives up other images the user holds, takes the user lock and compares tags. On
 * success it blinks the drive trays of the focused object. Releasing or overriding an image clears
 * its tag, so the next request is accepted whatever tag it brings. The facade at the end forwards
 * to a single store, which must exist before its methods are called; its constructor sees to that.
 */
#include "engine/ImageStore.h"

#include <memory>

#include "glue/JError.h"
#include "engine/DiscoveryEngine.h"
#include "engine/ExitMarker.h"
#include "engine/KeyToPathContextConverter.h"
#include "model/devices/PathContext.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Images {

namespace {

// Reported when discovery yields no controller and when no entry has the requested key.
constexpr int kControllerDropped = 518;

// Set by the first ImageManager and reset by the store's destructor, so an ImageManager made later
// creates a new store instead of using a destroyed one.
ImageImpl* theStore = nullptr;

// A default-constructed user stands for no user.
bool IsNobody(const Glue::User& user) { return user == Glue::User(); }

bool NamesController(const Glue::Focus& focus) { return focus.HasDiscovery() || focus.HasController(); }

// Blinks the drive trays of the deepest of the controller, array, logical-
// drive and physical-drive levels of a path.
class Blinker : public CSignature, public PathReceiver {
public:
    // The path calls back the setters below, and each one overwrites the operation, so the last
    // level sent decides. The member's default is in place before this body runs and therefore
    // does not undo that choice.
    explicit Blinker(const ContextCapsule* path) : path_(path) {
        if (path_ != nullptr) path_->SendPath(*this);
    }

    bool IsValid() const override { return CSignature::IsValid() && PathReceiver::IsValid(); }
    void SetController(int) override { operation_ = &Blinker::BlinkController; }
    void SetArray(int) override { operation_ = &Blinker::BlinkArray; }
    void SetLogicalDrive(int) override { operation_ = &Blinker::BlinkLogicalDrive; }
    void SetPhysicalDrive(int) override { operation_ = &Blinker::BlinkPhysicalDrive; }

    // The cast also yields null for a null path, so a missing path, another kind of context and a
    // path without a controller all end here quietly.
    void Run() {
        const auto* path = dynamic_cast<const OnePathContext*>(path_);
        if (path == nullptr || !path->HasController()) return;
        QScsiController& controller = *path->GetController();
        // The guard lives to the end of the function and so covers both the capability query and
        // the blinking.
        ActiveControllerGuard guard(controller);
        if (controller.CanBlinkDriveTrays()) (this->*operation_)(*path);
    }

private:
    void BlinkController(const OnePathContext& path) { path.GetController()->BlinkHealthyDrives(duration_); }
    // The setter only noted that an array was named. If the path has no array object, nothing
    // blinks; there is no falling back to the whole controller. The two levels below work the same
    // way.
    void BlinkArray(const OnePathContext& path) {
        if (path.HasArray()) path.GetArray()->BlinkDrives(duration_);
    }
    void BlinkLogicalDrive(const OnePathContext& path) {
        if (path.HasLogicalDrive()) path.GetLogicalDrive()->IdentifyDrives(duration_);
    }
    void BlinkPhysicalDrive(const OnePathContext& path) {
        if (path.HasPhysicalDrive()) path.GetPhysicalDrive()->BlinkLeds(duration_);
    }

    const ContextCapsule* path_;  // not owned
    void (Blinker::*operation_)(const OnePathContext&) = &Blinker::BlinkController;
    int duration_ = kBlinkSeconds;
};

}  // namespace

// The store.

ImageImpl::ImageImpl() = default;

ImageImpl::~ImageImpl() {
    // Images whose user lock is free are skipped. For the others the blinking stops before the
    // lock is given up, and the default user is passed because the holder is not looked up here.
    for (auto& [number, entry] : store_) {
        ConcreteControllerImage& image = *entry.image.Get();
        if (image.GetUserLock()->IsFree()) continue;
        image.StopBlinking();
        image.Unlock(Glue::User());
    }
    // Destroying an instance that is not the shared store leaves the pointer alone.
    if (theStore == this) theStore = nullptr;
}

ImageImpl* ImageImpl::Instance() { return theStore; }

bool ImageImpl::IsValid() const {
    if (!CSignature::IsValid()) return false;
    for (const auto& [number, entry] : store_)
        if (entry.image.Get() == nullptr || !entry.image.Get()->IsValid()) return false;
    return true;
}

// The map is ordered by discovery number, so a key needs a walk through the entries. The key is
// read from the image's controller on each call, and if two entries share it, the lower discovery
// number wins.
ImageImpl::ImageEntry* ImageImpl::FindByKey(int key) {
    for (auto& [number, entry] : store_)
        if (entry.image.Get()->ReadController()->GetKeyValue() == key) return &entry;
    return nullptr;
}

// A discovery number takes precedence, but one that is not in the store falls through to the
// controller key if the focus has one. Nothing is created here.
ImageImpl::ImageEntry* ImageImpl::EntryOf(const Glue::Focus& focus) {
    if (focus.HasDiscovery()) {
        const auto at = store_.find(focus.GetDiscovery());
        if (at != store_.end()) return &at->second;
    }
    if (focus.HasController()) return FindByKey(focus.GetController());
    return nullptr;
}

bool ImageImpl::HasImage(const Glue::Focus& focus) { return EntryOf(focus) != nullptr; }

QScsiController* ImageImpl::ControllerOf(const Glue::Focus& focus) {
    ConcreteControllerImage* image = ImageOf(focus);
    return image != nullptr ? image->GetController() : nullptr;
}

ConcreteControllerImage* ImageImpl::ImageOf(const Glue::Focus& focus) {
    ImageEntry* entry = EntryOf(focus);
    return entry != nullptr ? entry->image.Get() : nullptr;
}

// The returned handle holds a context even on failure; the caller has to look at the error and at
// whether an image is set. The error must come in clear, since one set earlier would keep the
// image out of the context. A focus that names no controller gives an empty context and no error.
CountedHandle<ControllerImageContext> ImageImpl::GetImage(const Glue::User& user, const Glue::Focus& focus,
                                                          const Glue::StateTag& tag, JError& error) {
    CountedHandle<ControllerImageContext> context(new ControllerImageContext);
    if (NamesController(focus) && IsNobody(user)) {
        error = JError(RequestErrorCode::kImageHeldByOtherUser);
        return context;
    }
    if (focus.HasDiscovery()) {
        GetImageByDiscovery(user, focus, tag, error);
        // Success means the discovery number is in the store, as found or as just inserted, so
        // at() does not throw.
        if (!error.IsError()) context.Get()->SetImage(store_.at(focus.GetDiscovery()).image.Get());
    } else if (focus.HasController()) {
        GetImageByKey(user, focus.GetController(), tag, error);
        if (!error.IsError()) context.Get()->SetImage(FindByKey(focus.GetController())->image.Get());
    }
    if (!error.IsError() && context.Get()->HasImage()) StartBlinking(*context.Get(), focus);
    return context;
}

void ImageImpl::GetImageByDiscovery(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag,
                                    JError& error) {
    const auto at = store_.find(focus.GetDiscovery());
    if (at != store_.end()) {
        GetImageByKey(user, at->second.image.Get()->ReadController()->GetKeyValue(), tag, error);
        return;
    }
    // Discovery is asked only for a number not yet stored; a known one keeps its image and goes
    // through its controller's key.
    const std::unique_ptr<QScsiController> discovered = DiscoveryEngine::Instance().GetController(focus);
    if (!discovered) {
        error = JError(kControllerDropped);
        return;
    }
    const CountedHandle<ConcreteControllerImage> image(new ConcreteControllerImage(*discovered));
    // The entry is stored before locking because GetImageByKey looks it up by key. It stays in the
    // store even when the lock or the tag check then fails.
    store_[focus.GetDiscovery()].image = image;
    GetImageByKey(user, discovered->GetKeyValue(), tag, error);
}

void ImageImpl::GetImageByKey(const Glue::User& user, int key, const Glue::StateTag& tag, JError& error) {
    // A user moving to another controller first gives up the images held so far. ReleaseImage
    // compares the tag as well, so an image whose entry has a different tag stays held.
    for (auto& [number, entry] : store_) {
        ConcreteControllerImage& image = *entry.image.Get();
        const int other = image.ReadController()->GetKeyValue();
        if (other == key || !image.IsLockedBy(user)) continue;
        Glue::Focus held;
        held.SetController(other);
        ReleaseImage(user, held, tag);
    }
    ImageEntry* entry = FindByKey(key);
    if (entry == nullptr) {
        error = JError(kControllerDropped);
        return;
    }
    ConcreteControllerImage& image = *entry->image.Get();
    image.Lock(user, error);
    if (error.IsError()) return;
    const Glue::StateTag cleared(true);
    // A running stamp must match the caller's tag, while a cleared entry accepts any. A page made
    // under an earlier stamp is thus refused as outdated, though the lock taken above is kept.
    if (!(entry->tag == tag) && !(entry->tag == cleared)) {
        error = JError(RequestErrorCode::kOutdatedPage);
        return;
    }
    // A stamp starts only from the cleared tag and only when the caller's tag has its flag set.
    // Further requests with the matching tag leave it unchanged, so they can go on using the same
    // one.
    if (tag.GetFlag() && entry->tag == cleared && image.IsLockedBy(user)) entry->tag.Advance();
}

void ImageImpl::ReleaseImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag) {
    if (IsNobody(user)) return;
    ImageEntry* entry = EntryOf(focus);
    if (entry == nullptr) return;
    ConcreteControllerImage& image = *entry->image.Get();
    // A caller who is not the holder, or who brings an old tag, changes nothing and gets no report
    // of it.
    if (!image.IsLockedBy(user) || !(entry->tag == tag)) return;
    image.StopBlinking();
    entry->tag = Glue::StateTag(true);
    image.Unlock(user);
}

void ImageImpl::OverrideImage(const Glue::User& user, const Glue::Focus& focus, JError& error) {
    ImageEntry* entry = EntryOf(focus);
    if (entry == nullptr) return;
    // This comes after the lookup, so a focus without an image is ignored without an error even
    // when there is no user.
    if (IsNobody(user)) {
        error = JError(RequestErrorCode::kImageHeldByOtherUser);
        return;
    }
    ConcreteControllerImage& image = *entry->image.Get();
    image.Override(user, error);
    if (error.IsError()) return;
    // Clearing the tag ends the stamp of the previous holder, so the new holder's first request is
    // not refused as outdated.
    if (image.IsLockedBy(user)) entry->tag = Glue::StateTag(true);
}

void ImageImpl::ExitClientSession(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag) {
    // The marker is touched whether or not an image was released, even for a focus that names no
    // controller.
    if (NamesController(focus)) ReleaseImage(user, focus, tag);
    TouchExitMarker();
}

Glue::StateTag ImageImpl::GetStateTag(const Glue::Focus& focus) {
    // An empty focus and one without an image both answer the cleared tag, so the caller cannot
    // tell them from an image with no stamp running.
    ImageEntry* entry = focus == Glue::Focus() ? nullptr : EntryOf(focus);
    return entry != nullptr ? entry->tag : Glue::StateTag(true);
}

void ImageImpl::StartBlinking(const ControllerImageContext& context, const Glue::Focus& focus) {
    KeyToPathContextConverter converter(context, KeyToPathContextConverter::Access::kRead);
    focus.SendPath(converter);
    // Blinker keeps a bare pointer, so this handle must outlive the temporary that runs below.
    const CountedHandle<ContextCapsule> path = converter.GetContext();
    Blinker(path.Get()).Run();
}

// The facade.

ImageManager::ImageManager() {
    // Later facades share the store made by the first one.
    if (theStore == nullptr) theStore = new ImageImpl;
}

// The store is not deleted here, so images and their locks outlast a single facade object.
ImageManager::~ImageManager() = default;

CountedHandle<ControllerImageContext> ImageManager::GetImage(const Glue::User& user, const Glue::Focus& focus,
                                                             const Glue::StateTag& tag, JError& error) {
    return theStore->GetImage(user, focus, tag, error);
}

// The error parameter is left unset, so a release that did nothing looks the same as one that
// worked.
void ImageManager::UnlockImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag, JError&) {
    theStore->ReleaseImage(user, focus, tag);
}

// The tag is ignored, because a user taking over an image need not know its current stamp.
void ImageManager::OverrideImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag&,
                                 JError& error) {
    theStore->OverrideImage(user, focus, error);
}

void ImageManager::ExitClientSession(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag,
                                     JError&) {
    theStore->ExitClientSession(user, focus, tag);
}

Glue::StateTag ImageManager::GetStateTag(const Glue::Focus& focus) { return theStore->GetStateTag(focus); }

bool ImageManager::IsValid() const { return CSignature::IsValid() && (theStore == nullptr || theStore->IsValid()); }

}  // namespace Images
