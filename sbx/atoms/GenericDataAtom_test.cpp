#include "atoms/GenericDataAtom.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Holds one switch-configuration command, as the switch model does.
class HeldSwitchConfiguration : public ICommandSource<QCmdSwitchConfiguration> {
public:
    HeldSwitchConfiguration() {
        unsigned char block[QCmdSwitchConfiguration::kLength];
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
    EXPECT_EQ(none.Value(), 0);
    none = 1;  // nothing to write to
}

}  // namespace
