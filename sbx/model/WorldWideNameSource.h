// The interface of model objects that own a world-wide name (controllers,
// host adapters, switch modules).
#pragma once

class WorldWideName;

class WorldWideNameSource {
public:
    virtual ~WorldWideNameSource() = default;
    virtual WorldWideName GetWorldWideName() const = 0;

protected:
    WorldWideNameSource() = default;
    WorldWideNameSource(const WorldWideNameSource&) = default;
    WorldWideNameSource& operator=(const WorldWideNameSource&) = default;
};
