// The world-wide-name value class: text form, copies, comparison and the maker's prefixes.
#include "FcWWN.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace nexa {
namespace {

// Checks the text form, deep copying, comparison and prefix recognition of the name class. The two
// sample names differ only in their first byte, so a mix-up of node and port would show in the
// expected text.
const std::uint8_t kNode[8] = {0x20, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::uint8_t kPort[8] = {0x21, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST(FcWWN, PortNameReadsAsSixteenUpperCaseHexDigits) {
    EXPECT_EQ(FcWWN::ByteString(kPort, 8), "2100001122334455");
    const std::uint8_t high[2] = {0xAB, 0x0F};
    EXPECT_EQ(FcWWN::ByteString(high, 2), "AB0F");
    EXPECT_EQ(FcWWN(kNode, kPort).oWorldWideName(), "2100001122334455");
    EXPECT_EQ(FcWWN().oWorldWideName(), "");
}

TEST(FcWWN, CopiesOwnTheirNamesAndCompareByBoth) {
    FcWWN a(kNode, kPort);
    FcWWN b(a);
    EXPECT_TRUE(a == b);
    // Different addresses show that the bytes were duplicated, not shared.
    EXPECT_NE(a.bPortName(), b.bPortName());
    FcWWN c;
    c = a;
    // Self-assignment must keep both names.
    c = c;
    EXPECT_TRUE(c == a);
    // The remaining bytes are zero, so it differs from kNode at the fourth byte.
    const std::uint8_t otherNode[8] = {0x20};
    EXPECT_FALSE(FcWWN(otherNode, kPort) == a);
    EXPECT_FALSE(FcWWN() == a);
}

TEST(FcWWN, RecognisesTheMakersAdaptersByEitherPrefix) {
    struct Case {
        const char* prefix;
        bool expected;
    };
    for (const Case& c :
         {Case{gc_pszCorvaleWWNPrefix, true}, Case{gc_pszCorvaleWWNPrefixOlderFCMNGR, true}, Case{"21000011", false}}) {
        SCOPED_TRACE(c.prefix);
        std::uint8_t port[8] = {};
        for (int i = 0; i < 4; ++i) {
            unsigned v = 0;
            // Reads two hex digits per byte: "21000011" gives 0x21, 0x00, 0x00, 0x11.
            std::sscanf(c.prefix + 2 * i, "%2x", &v);
            port[i] = static_cast<std::uint8_t>(v);
        }
        EXPECT_EQ(FcWWN(kNode, port).isTarvexDevice(), c.expected);
    }
}

}  // namespace
}  // namespace nexa
