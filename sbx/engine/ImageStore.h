// The process's one store of controller images, by discovery number; the
// facade Images::ImageManager forwards to it.
#pragma once

#include <map>

#include "glue/Focus.h"
#include "glue/LIFORelease.h"
#include "glue/StateTag.h"
#include "glue/User.h"
#include "engine/ControllerImageContext.h"
#include "engine/ControllerImages.h"
#include "model/keys/CountedHandle.h"
#include "values/QSignature.h"

class JError;

namespace Images {

// How long the drive trays of the focused object blink, in seconds.
inline constexpr int kBlinkSeconds = 900;

class ImageImpl : public Glue::LIFOReleaseable, public CSignature {
public:
    struct ImageEntry {
        CountedHandle<ConcreteControllerImage> image;
        Glue::StateTag tag{true};  // the cleared tag: no stamp running
    };

    ImageImpl();
    ImageImpl(const ImageImpl&) = delete;
    ImageImpl& operator=(const ImageImpl&) = delete;
    // Stops the blinking and gives up the controller lock of every held image.
    ~ImageImpl() override;

    // The store made by the first ImageManager; null before it and after shutdown.
    static ImageImpl* Instance();

    bool IsValid() const;
    CountedHandle<ControllerImageContext> GetImage(const Glue::User& user, const Glue::Focus& focus,
                                                   const Glue::StateTag& tag, JError& error);
    void ReleaseImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag);
    void OverrideImage(const Glue::User& user, const Glue::Focus& focus, JError& error);
    void ExitClientSession(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag);
    Glue::StateTag GetStateTag(const Glue::Focus& focus);

    // The image of a focus: its DISC entry, else the first entry whose
    // current controller has the CTR value as key.
    bool HasImage(const Glue::Focus& focus);
    QScsiController* ControllerOf(const Glue::Focus& focus);
    ConcreteControllerImage* ImageOf(const Glue::Focus& focus);

private:
    ImageEntry* EntryOf(const Glue::Focus& focus);
    ImageEntry* FindByKey(int key);
    void GetImageByDiscovery(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag,
                             JError& error);
    void GetImageByKey(const Glue::User& user, int key, const Glue::StateTag& tag, JError& error);
    void StartBlinking(const ControllerImageContext& context, const Glue::Focus& focus);

    std::map<int, ImageEntry> store_;  // entries are never removed
};

}  // namespace Images
