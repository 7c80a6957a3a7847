// What the array model and the save and transformation rules ask of the
// controller a path context names: its RAID tables, whether it offers a
// RAID level, its transformation memory and its activation. A path context
// that names a controller hands these out through ControllerServicesContext.
#pragma once

#include <cstdint>
#include <memory>

class ContextCapsule;
class ControllerRaidTable;
class QAbstractController;
class QCache;
class QError;
namespace public_RAID {
class Raid;
}

class ControllerServices {
public:
    virtual ~ControllerServices() = default;
    virtual bool IsValid() const = 0;
    // The family's complete table, and the table offered to the user.
    virtual std::unique_ptr<ControllerRaidTable> CreateRaidTable() const = 0;
    virtual std::unique_ptr<ControllerRaidTable> GetRaidTable() const = 0;
    // True when the controller offers the level; else the level's code.
    virtual bool CheckRaidTable(const public_RAID::Raid& level, QError& error) const = 0;
    // The transformation state and memory come from the expansion configuration.
    virtual bool UsesCacheForTransformations() const = 0;
    // Blocks of memory the controller has for transformations.
    virtual uint32_t GetTransformationMemory() const = 0;
    // Large logical drives (above 255 x 63 x 65535 blocks) are allowed.
    virtual bool SupportsLargeLogicalDrives() const = 0;
    // Makes the controller's cache current.
    virtual void Activate() const = 0;
    virtual QCache* GetCache() const = 0;
};

// The context part that hands out the services of the named controller.
class ControllerServicesContext {
public:
    virtual ~ControllerServicesContext() = default;
    bool HasControllerServices() const { return services_ != nullptr; }
    const ControllerServices* GetControllerServices() const { return services_; }
    void SetControllerServices(const ControllerServices* services) { services_ = services; }

private:
    const ControllerServices* services_ = nullptr;
};

// The services the context names, or null.
const ControllerServices* ControllerServicesOf(const ContextCapsule& context);

// The answers of a family personality over a controller's own cache: what
// the controller node gives for the same questions.
class PersonalityControllerServices : public ControllerServices {
public:
    PersonalityControllerServices(const QAbstractController& personality, QCache* cache, bool largeVolumes = false);
    PersonalityControllerServices(const PersonalityControllerServices& other);
    PersonalityControllerServices& operator=(const PersonalityControllerServices&) = delete;
    ~PersonalityControllerServices() override;

    bool IsValid() const override;
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const override;
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool CheckRaidTable(const public_RAID::Raid& level, QError& error) const override;
    bool UsesCacheForTransformations() const override;
    uint32_t GetTransformationMemory() const override;
    bool SupportsLargeLogicalDrives() const override { return largeVolumes_; }
    void Activate() const override;
    QCache* GetCache() const override { return cache_; }

private:
    std::unique_ptr<QAbstractController> personality_;
    QCache* cache_;
    bool largeVolumes_;
};
