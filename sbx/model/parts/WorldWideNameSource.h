// The interface of model objects that own a world-wide name (controllers,
// host adapters, switch modules), and the conversions between names, their
// texts and the command library's answer.
#pragma once

#include <cstdint>
#include <string>

#include "model/parts/WorldWideName.h"

class QBusInterface;

class WorldWideNameSource {
public:
    // Bytes of the command library's name text, its terminating zero included.
    static constexpr unsigned kNameTextBuffer = 17;

    virtual ~WorldWideNameSource() = default;
    virtual WorldWideName GetWorldWideName() const = 0;

    // The long form's bytes up to the first zero; otherwise two upper-case
    // hexadecimal digits per byte.
    static std::string FormatWorldWideName(const WorldWideName& name);
    // The long form takes at most 16 bytes of the text, zero-filled; the short
    // form takes exactly 16 hexadecimal digits of either case. Any other text
    // gives an empty name.
    static WorldWideName ParseWorldWideName(const char* text, bool longForm);
    // Two hexadecimal digits of either case, the first the high half; false
    // (and `byte` untouched) when either is no hexadecimal digit.
    static bool HexPairToByte(const char* pair, uint8_t& byte);
    // The device's name text from the command library, parsed in the given
    // form; empty when the call fails.
    static WorldWideName ReadWorldWideName(QBusInterface& bus, uint16_t handle, bool longForm);

protected:
    WorldWideNameSource() = default;
    WorldWideNameSource(const WorldWideNameSource&) = default;
    WorldWideNameSource& operator=(const WorldWideNameSource&) = default;
};
