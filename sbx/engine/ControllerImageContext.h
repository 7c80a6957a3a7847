// The request context that names the controller image a request edits.
#pragma once

#include <memory>

#include "model/devices/PathContext.h"

namespace Images {
class ControllerImage;
}

class ControllerImageContext : public ContextCapsule {
public:
    // Holds no image, or the image given; the image is not owned.
    explicit ControllerImageContext(Images::ControllerImage* image = nullptr) : image_(image) {}
    ControllerImageContext(const ControllerImageContext&) = default;
    ControllerImageContext& operator=(const ControllerImageContext&) = default;
    ~ControllerImageContext() override;

    // A context on the same image.
    std::unique_ptr<ContextCapsule> Clone() const override;
    bool IsValid() const override;
    // The key of the image's controller; nothing without an image.
    void SendPath(PathReceiver& receiver) const override;

    bool HasImage() const { return image_ != nullptr; }
    Images::ControllerImage* GetImage() const { return image_; }
    void SetImage(Images::ControllerImage* image) { image_ = image; }

private:
    Images::ControllerImage* image_;
};
