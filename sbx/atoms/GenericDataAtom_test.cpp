/*
 * Checks that atoms over an ICommandSource read and write the command it holds, with no current
 * cache. Byte i of the held block is i modulo 256, so a field's expected bytes follow from its
 * offset alone. One test takes single atoms through reads, a write and a null source; the other
 * runs a table of switch fields and then compares the whole block, which exposes a write outside
 * the field.
 */
#include "atoms/GenericDataAtom.h"
#include "atoms/RedundancyAccessFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Holds one switch-configuration command, as the switch model does.
class HeldSwitchConfiguration : public ICommandSource<QCmdSwitchConfiguration> {
public:
    HeldSwitchConfiguration() {
        unsigned char block[QCmdSwitchConfiguration::kLength];
        // The cast keeps the low eight bits, so the pattern restarts at byte 256 and byte 348
        // holds 92.
        for (int i = 0; i < QCmdSwitchConfiguration::kLength; ++i) block[i] = static_cast<unsigned char>(i);
        QBasicBuffer bytes(QCmdSwitchConfiguration::kLength);
        std::memcpy(bytes.GetData(), block, sizeof block);
        held_.SetCursor(0).Put(bytes);
        held_.SetDataValid(true);
    }
    void GetCommand(QCmdSwitchConfiguration& out) override { out = held_; }
    void PutCommand(const QCmdSwitchConfiguration& in) override {
        held_ = in;
        ++puts;
    }
    int puts = 0;

private:
    QCmdSwitchConfiguration held_;
};

TEST(GenericDataAtomTest, ReadsAndWritesTheHeldCommandWithoutACache) {
    QCurrentCache::Set(nullptr);
    HeldSwitchConfiguration source;
    QGenericDataAtom<unsigned short, 2, QCmdSwitchConfiguration, 16> word(&source);
    EXPECT_TRUE(word.IsValid());
    // Bytes 16 and 17 hold 0x10 and 0x11, and the low byte comes first, which gives 0x1110.
    EXPECT_EQ(word.Value(), 0x1110);
    word = 0xBEEF;
    EXPECT_EQ(source.puts, 1);
    EXPECT_EQ(word.Value(), 0xBEEF);

    QGenericDataAtom<STRUCT, 4, QCmdSwitchConfiguration, 348> tail(&source);
    const STRUCT bytes = tail.Value();
    ASSERT_EQ(bytes.GetLength(), 4);
    EXPECT_EQ(*bytes.GetData(), 348 % 256);

    QGenericDataAtom<unsigned short, 2, QCmdSwitchConfiguration, 16> none(nullptr);
    EXPECT_FALSE(none.IsValid());
    // With a null source Get returns before it touches its argument, so Value hands back the T()
    // it started from.
    EXPECT_EQ(none.Value(), 0);
    none = 1;  // nothing to write to
}

// Reads the field, writes 0xEE into each of its bytes and reads it back.
template <class Atom>
std::function<std::string(ICommandSource<QCmdSwitchConfiguration>*)> ReadWrite() {
    // The atom's type is fixed inside the lambda, so atoms of different types share one signature
    // and fit one case table.
    return [](ICommandSource<QCmdSwitchConfiguration>* source) {
        Atom atom(source);
        typename Atom::ValueType value = atom.Value();
        std::string bytes;
        // A STRUCT's bytes are reached through GetData, so those are saved and overwritten rather
        // than the object itself.
        if constexpr (std::is_same_v<typename Atom::ValueType, STRUCT>) {
            bytes.assign(reinterpret_cast<const char*>(value.GetData()), value.GetLength());
            std::memset(value.GetData(), 0xEE, value.GetLength());
        } else {
            bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
            std::memset(&value, 0xEE, sizeof value);
        }
        atom = value;
        return bytes;
    };
}

TEST(GenericDataAtomTest, TheSwitchFieldsThroughTheSwitchsCopy) {
    struct Case {
        const char* name;
        int offset;
        int width;
        std::function<std::string(ICommandSource<QCmdSwitchConfiguration>*)> readWrite;
    };
    const Case cases[] = {
        {"link state", 2, 2, ReadWrite<SwitchLinkWordAtom>()},
        {"address", 4, 4, ReadWrite<SwitchAddressAtom>()},
        {"gateway", 8, 4, ReadWrite<SwitchGatewayAtom>()},
        {"subnet mask", 12, 4, ReadWrite<SwitchSubnetMaskAtom>()},
        {"blink", 16, 2, ReadWrite<SwitchBlinkAtom>()},
        {"name", 32, 256, ReadWrite<SwitchNameAtom>()},
        {"read community", 288, 32, ReadWrite<SwitchReadCommunityAtom>()},
        {"write community", 320, 32, ReadWrite<SwitchWriteCommunityAtom>()},
    };
    QCurrentCache::Set(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source for each case: puts starts at 0 and no 0xEE is left from an earlier
        // field.
        HeldSwitchConfiguration source;
        std::string expected;
        // Wraps at 256: the name, bytes 32 to 287, expects 32 to 255 and then 0 to 31.
        for (int i = c.offset; i < c.offset + c.width; ++i) expected += static_cast<char>(i % 256);
        EXPECT_EQ(c.readWrite(&source), expected);
        EXPECT_EQ(source.puts, 1);
        QCmdSwitchConfiguration held;
        source.GetCommand(held);
        QBasicBuffer whole(QCmdSwitchConfiguration::kLength);
        held.SetCursor(0).Get(whole);
        const unsigned char* bytes = whole.GetData();
        for (int i = 0; i < QCmdSwitchConfiguration::kLength; ++i) {
            // The end is exclusive: for the subnet mask bytes 12 to 15 must be 0xEE, while byte 16
            // must still be 16.
            const bool inField = i >= c.offset && i < c.offset + c.width;
            ASSERT_EQ(bytes[i], inField ? 0xEE : i % 256) << i;
        }
    }
    HeldSwitchConfiguration source;
    SwitchLinkWordAtom link(&source);
    // Both words have the top bit set and differ only in bit 0, which turns the result from 1 to
    // 0.
    link = 0x8000;
    EXPECT_EQ(SwitchLinkStateOf(link.Value()), 1);
    link = 0x8001;
    EXPECT_EQ(SwitchLinkStateOf(link.Value()), 0);
}

}  // namespace
