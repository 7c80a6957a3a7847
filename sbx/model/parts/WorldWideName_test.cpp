// World-wide names: their texts both ways, the library's name text, and the
// comparisons the host-access model sorts by.
#include "model/parts/WorldWideNameSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/binding/FakeCallTable.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The constructor copies 8 bytes whatever the vector's size, so `bytes` must hold at least that
// many.
WorldWideName Short(const Bytes& bytes) { return WorldWideName(bytes.data(), false); }

const Bytes kName = {0x20, 0x01, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

TEST(WorldWideNameTest, ShortNamesFormatAsSixteenUpperCaseDigits) {
    EXPECT_EQ(WorldWideNameSource::FormatWorldWideName(Short(kName)), "20010A0B0C0D0E0F");
    // A default name is in the short form and has no bytes, so no digits are written.
    EXPECT_EQ(WorldWideNameSource::FormatWorldWideName(WorldWideName()), "");
}

TEST(WorldWideNameTest, HexadecimalTextParsesInEitherCase) {
    for (const char* text : {"20010A0B0C0D0E0F", "20010a0b0c0d0e0f"}) {
        SCOPED_TRACE(text);
        const WorldWideName name = WorldWideNameSource::ParseWorldWideName(text, false);
        EXPECT_EQ(name.GetBytes(), kName);
        EXPECT_FALSE(name.IsLongForm());
    }
}

TEST(WorldWideNameTest, HexadecimalTextOtherThanSixteenDigitsGivesAnEmptyName) {
    // The first two texts have 15 and 17 digits and fail on length. The texts with a G, a space or
    // a dash are 16 characters long, so they pass the length check and must fail on the digit
    // itself.
    for (const char* text : {"20010A0B0C0D0E0", "20010A0B0C0D0E0F1", "20010A0B0C0D0E0G", "G0010A0B0C0D0E0F",
                             "20010A0B 0C0D0E0", "", "2001-A0B0C0D0E0F"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(WorldWideNameSource::ParseWorldWideName(text, false).IsEmpty());
    }
    EXPECT_TRUE(WorldWideNameSource::ParseWorldWideName(nullptr, false).IsEmpty());
}

TEST(WorldWideNameTest, NameTextTakesAtMostSixteenBytesZeroFilled) {
    const WorldWideName six = WorldWideNameSource::ParseWorldWideName("host-a", true);
    Bytes expected = {'h', 'o', 's', 't', '-', 'a'};
    // The ten bytes after the six letters are expected to be zero.
    expected.resize(16, 0);
    EXPECT_EQ(six.GetBytes(), expected);
    EXPECT_TRUE(six.IsLongForm());
    // Formatting stops at the first filling zero, so the original text comes back.
    EXPECT_EQ(WorldWideNameSource::FormatWorldWideName(six), "host-a");

    // Of these 19 characters the last three are cut. The 16 kept bytes contain no zero, so
    // formatting must stop at the end of the bytes.
    const WorldWideName cut = WorldWideNameSource::ParseWorldWideName("0123456789abcdefXYZ", true);
    EXPECT_EQ(cut.GetLength(), 16u);
    EXPECT_EQ(WorldWideNameSource::FormatWorldWideName(cut), "0123456789abcdef");
}

TEST(WorldWideNameTest, HexPairToByteRejectsAnythingButHexadecimalDigits) {
    struct Case {
        const char* pair;
        bool ok;
        uint8_t byte;
    };
    // The blank in " 1" is not skipped, and in "1" the terminating zero is taken as the second
    // digit and refused.
    const Case cases[] = {{"00", true, 0x00}, {"fF", true, 0xFF}, {"A9", true, 0xA9}, {"9a", true, 0x9A},
                          {"G0", false, 0},   {"0g", false, 0},   {" 1", false, 0},   {"1", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        // The starting value 0x55 is no expected result, so a failed call that wrote to `byte`
        // would show.
        uint8_t byte = 0x55;
        EXPECT_EQ(WorldWideNameSource::HexPairToByte(c.pair, byte), c.ok);
        EXPECT_EQ(byte, c.ok ? c.byte : 0x55);
    }
}

TEST(WorldWideNameTest, EqualByBytesOrderedByteByByteShorterPrefixFirst) {
    const WorldWideName a = Short(kName);
    Bytes longBytes = kName;
    // The first 8 bytes stay those of kName and 8 zeros follow, which makes kName a true prefix.
    longBytes.resize(16, 0);
    const WorldWideName longA(longBytes.data(), true);
    Bytes higher = kName;
    // Raises only the last byte, from 0x0F to 0x10, so the comparison has to get through seven
    // equal bytes first.
    higher[7] = 0x10;

    EXPECT_TRUE(a == Short(kName));
    EXPECT_FALSE(a == longA);  // same start, different length
    EXPECT_TRUE(a < longA);    // a prefix comes first
    EXPECT_TRUE(a < Short(higher));
    EXPECT_FALSE(Short(higher) < a);
    EXPECT_TRUE(WorldWideName() < a);
    // Only the bytes count: a long-form name of the same bytes is equal.
    Bytes sixteen(16, 0x41);
    // The character A is 0x41, so both sides hold the same 16 bytes.
    EXPECT_TRUE(WorldWideName(sixteen.data(), true) ==
                WorldWideNameSource::ParseWorldWideName("AAAAAAAAAAAAAAAA", true));
}

class ReadWorldWideNameTest : public FakeBusTest {
protected:
    // Installs a fake library call that copies `text` into the caller's buffer, passed as the
    // second argument, and returns `result`. The handler keeps only the pointer, so the text must
    // outlive the calls; the tests pass string literals.
    void Answer(const char* text, int result) {
        fake_.SetHandler(kSlotGetWorldWideName, [text, result](const std::vector<uint64_t>& args) {
            std::strncpy(reinterpret_cast<char*>(args[1]), text, kWorldWideNameTextSize);
            return result;
        });
    }
};

TEST_F(ReadWorldWideNameTest, TheLibraryTextIsParsedInTheGivenForm) {
    Answer("500508b200712345", 0);
    EXPECT_EQ(WorldWideNameSource::ReadWorldWideName(bus_, 151, false).GetBytes(),
              (Bytes{0x50, 0x05, 0x08, 0xB2, 0x00, 0x71, 0x23, 0x45}));
    // The handle must arrive unchanged as the call's first argument.
    EXPECT_EQ(fake_.Calls().back().args[0], 151u);
    // The long form keeps the characters themselves, so the lower-case b survives; the short form
    // would format it as B.
    EXPECT_EQ(WorldWideNameSource::FormatWorldWideName(WorldWideNameSource::ReadWorldWideName(bus_, 151, true)),
              "500508b200712345");
}

TEST_F(ReadWorldWideNameTest, AFailedCallGivesAnEmptyName) {
    // The text is still written to the buffer, so only the non-zero result can make the name
    // empty.
    Answer("500508b200712345", 1);
    const WorldWideName name = WorldWideNameSource::ReadWorldWideName(bus_, 151, false);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(WorldWideNameSource::FormatWorldWideName(name), "");
}

}  // namespace
