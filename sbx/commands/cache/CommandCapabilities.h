// Which commands a controller supports and how much of each command's data
// it provides, by controller family and firmware revision.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "commands/core/QCommand.h"

class ICommandCapabilitySet {
public:
    virtual bool Supports(const QCommand& command) const = 0;
    // True when first + count - 1 lies within the command's figure.
    virtual bool SupportsRange(unsigned short first, unsigned short count, const QCommand& command) const = 0;
    // Ignores its first two arguments.
    virtual bool SupportsRange(unsigned short, unsigned short, unsigned short first, unsigned short count,
                               const QCommand& command) const = 0;
    virtual ~ICommandCapabilitySet() = default;
    virtual bool IsValid() const = 0;
    virtual std::unique_ptr<ICommandCapabilitySet> Clone() const = 0;
};

class QCommandCapabilitySet : public ICommandCapabilitySet {
public:
    using Map = std::map<int, uint16_t>;

    explicit QCommandCapabilitySet(const Map& capabilities) : map_(std::make_unique<Map>(capabilities)) {}
    QCommandCapabilitySet(const QCommandCapabilitySet& other) : map_(std::make_unique<Map>(*other.map_)) {}
    QCommandCapabilitySet& operator=(const QCommandCapabilitySet& other) {
        if (this != &other) map_ = std::make_unique<Map>(*other.map_);
        return *this;
    }
    ~QCommandCapabilitySet() override = default;

    bool Supports(const QCommand& command) const override;
    bool SupportsRange(unsigned short first, unsigned short count, const QCommand& command) const override;
    bool SupportsRange(unsigned short, unsigned short, unsigned short first, unsigned short count,
                       const QCommand& command) const override;
    bool IsValid() const override { return map_ != nullptr; }
    std::unique_ptr<ICommandCapabilitySet> Clone() const override {
        return std::make_unique<QCommandCapabilitySet>(*this);
    }

    const Map& GetMap() const { return *map_; }

private:
    std::unique_ptr<Map> map_;
};

// Revision texts that bound the table.
inline constexpr char kRevisionZero[] = "0.00";
inline constexpr char kRevisionEnd[] = "999.99";

class ControllerCommandCapabilityMap {
public:
    virtual ~ControllerCommandCapabilityMap() = default;
    virtual bool IsValid() const { return true; }

    // The set of a family at a firmware revision, for the codes that loaded.
    QCommandCapabilitySet GetCapabilitySet(int controllerType, const char* revision,
                                           const std::vector<int>& loadedCodes) const;
};
