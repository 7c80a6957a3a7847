// FcWWN: the node and port world-wide names of a Fibre Channel device, as a value.
#ifndef NEXA_FCWWN_H
#define NEXA_FCWWN_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace nexa {

// Port-name prefixes of the maker's own Fibre Channel adapters (settings).
extern const char* const gc_pszCorvaleWWNPrefix;
extern const char* const gc_pszCorvaleWWNPrefixOlderFCMNGR;

class FcWWN {
public:
    static constexpr std::uint8_t mc_bNodeLen = 8;
    static constexpr std::uint8_t mc_bPortLen = 8;

    FcWWN() = default;
    FcWWN(const std::uint8_t* node, const std::uint8_t* port);
    FcWWN(const FcWWN& other);
    FcWWN& operator=(const FcWWN& other);
    virtual ~FcWWN() = default;

    std::uint8_t bNodeLen() const { return mc_bNodeLen; }
    std::uint8_t bPortLen() const { return mc_bPortLen; }
    const std::uint8_t* bNodeName() const { return node_.get(); }
    const std::uint8_t* bPortName() const { return port_.get(); }

    // Two upper-case hexadecimal digits per byte, in order.
    static std::string ByteString(const std::uint8_t* bytes, std::size_t count);
    // The port name as 16 hexadecimal digits (empty for a value without names).
    std::string oWorldWideName() const;
    bool operator==(const FcWWN& other) const;
    bool isTarvexDevice() const;

private:
    static std::unique_ptr<std::uint8_t[]> Copy(const std::uint8_t* bytes, std::size_t count);

    std::unique_ptr<std::uint8_t[]> node_;
    std::unique_ptr<std::uint8_t[]> port_;
};

}  // namespace nexa

#endif  // NEXA_FCWWN_H
