// The conversions of model values into service values, the predicate
// combinators and the creation receivers, over small stand-in objects.
#include <gtest/gtest.h>

#include <list>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/FocusKeys.h"
#include "base/ValueConversions.h"
#include "common/CreationReceivers.h"
#include "model/keys/QContainer.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/families/RaidLevel.h"

namespace {

// An object whose extractor writes a chosen byte into a byte holder, or throws.
class Holding {
public:
    // The throwing flag affects the byte extractor only; the word extractor writes its value
    // regardless.
    explicit Holding(int value, bool throws = false) : value_(value), throws_(throws) {}
    Holding& Get(ByteValue& out) {
        if (throws_) throw std::runtime_error("extractor failed");
        // Keeps the low byte: 40000 is 156 * 256 + 64, so 64 is stored.
        out.Set(static_cast<uint8_t>(value_));
        return *this;
    }
    Holding& Get(WordValue& out) {
        out.Set(static_cast<uint16_t>(value_));
        return *this;
    }

private:
    int value_;
    bool throws_;
};

// A holder that counts how many of its copies are alive.
int g_liveHolders = 0;
// Both constructors count up and the destructor counts down, so the counter is back at its earlier
// value once every copy is gone. The copy constructor is written out because a generated one would
// not count.
class CountedHolder : public ByteValue {
public:
    CountedHolder() { ++g_liveHolders; }
    CountedHolder(const CountedHolder& other) : ByteValue(other) { ++g_liveHolders; }
    ~CountedHolder() { --g_liveHolders; }
};

TEST(ValueConversionsTest, HoldersBecomeChoicesAndTexts) {
    struct Case {
        int value;
        int32_t yesNo;
        std::string byteText;
        std::string wordText;
    };
    // The row for 40000 separates the two holder widths: the byte text is "64" and the word text
    // "40000". Its yes or no is read through the byte holder, where 64 is still nonzero and gives
    // 179. Only the value 0 gives 85.
    const Case cases[] = {
        {0, 85, "0", "0"},        {1, 179, "1", "1"},          {2, 179, "2", "2"},
        {255, 179, "255", "255"}, {40000, 179, "64", "40000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Holding object(c.value);
        EXPECT_EQ(Service::ExtractYesNo(object, ByteValue()), c.yesNo);
        EXPECT_EQ(Service::ExtractDecimalText(object, ByteValue()), c.byteText);
        EXPECT_EQ(Service::ExtractDecimalText(object, WordValue()), c.wordText);
        EXPECT_EQ(Service::ExtractValue(object, WordValue()), static_cast<uint16_t>(c.value));
    }
}

// The holder passed in is a temporary that dies with its statement, so a count above zero
// afterwards would come from a copy that was kept or leaked.
TEST(ValueConversionsTest, AHolderIsGoneOnEveryPath) {
    Holding reads(1);
    EXPECT_EQ(Service::ExtractValue(reads, CountedHolder()), 1);
    EXPECT_EQ(g_liveHolders, 0);
    Holding throws(1, true);
    // The extractor throws before it writes, so this covers the path where the holders are
    // released by stack unwinding.
    EXPECT_THROW(Service::ExtractYesNo(throws, CountedHolder()), std::runtime_error);
    EXPECT_EQ(g_liveHolders, 0);
}

TEST(ValueConversionsTest, LettersAndCharacters) {
    struct Case {
        uint16_t number;
        std::string letter;
    };
    // Numbers from 26 on continue at 'a', and nothing stops them after 'z': 52 is 26 places past
    // 'a', which is the character '{'.
    for (const Case& c : {Case{0, "A"}, Case{25, "Z"}, Case{26, "a"}, Case{52, "{"}}) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(Service::ArrayLetter(c.number), c.letter);
    }
    std::string text = "ab";
    // A zero character adds nothing, not even a terminator inside the string.
    Service::AppendCharacter(text, 0);
    EXPECT_EQ(text, "ab");
    Service::AppendCharacter(text, 0x143);  // the low byte only
    EXPECT_EQ(text, "abC");

    // The text ends at the first zero byte, so the "xy" behind it must not appear, while the space
    // inside the name stays.
    const unsigned char field[24] = {'V', 'O', 'L', ' ', '1', 0, 'x', 'y'};
    std::string name;
    EXPECT_EQ(Service::AppendFieldText(name, field), "VOL 1");
    unsigned char full[24];
    // A field filled to the end has no zero byte, so the length of the array has to stop the
    // reading at 24 characters.
    for (unsigned char& byte : full) byte = 'z';
    // The function appends to the string it is given, so the earlier text has to be removed before
    // the size is checked.
    name.clear();
    EXPECT_EQ(Service::AppendFieldText(name, full).size(), 24u);
}

TEST(ValueConversionsTest, AnyOfTheStatesOneTwoAndThree) {
    struct Case {
        std::list<int> codes;
        int32_t choice;
    };
    // The codes 1, 2 and 3 count, 0 and 4 do not. In {4, 3} and {0, 4, 1} the match comes last,
    // which shows that the search goes on past codes that do not count.
    const Case cases[] = {
        {{}, 85}, {{0}, 85}, {{4}, 85}, {{2}, 179}, {{4, 3}, 179}, {{0, 4, 1}, 179}, {{4, 4}, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.codes.begin(), c.codes.end())));
        EXPECT_EQ(Service::HasAnyStateIn(c.codes), c.choice);
    }
}

TEST(ValueConversionsTest, RaidChoicesFollowTheLevelsInOrder) {
    private_ConcreteRAID::Raid5 raid5;
    private_ConcreteRAID::Raid0 raid0;
    // RAID 5 stands before RAID 0 on purpose: the result must follow the order of the range, not
    // that of the levels.
    public_RAID::Raid* const levels[] = {&raid5, &raid0};
    EXPECT_EQ(Service::MakeRaidChoiceList(levels, levels + 2),
              (std::vector<int32_t>{Service::RaidCodeToChoice(raid5.GetCode()), 122}));
    EXPECT_TRUE(Service::MakeRaidChoiceList(levels, levels).empty());
}

// A predicate that answers a fixed value and counts how often it was asked.
struct Answering {
    bool answer;
    // A pointer, so that the copies a combinator holds count into the test's own variable.
    int* asked;
    bool operator()(const int*) const {
        ++*asked;
        return answer;
    }
};

TEST(FocusKeysTest, CombinatorsAnswerAndAskOnlyWhatTheyNeed) {
    struct Case {
        bool first;
        bool second;
        bool both;
        int secondAsked;
    };
    // When the first predicate says no, the second must not be asked at all, hence the expected
    // count of 0 in the first two rows.
    const Case cases[] = {
        {false, true, false, 0}, {false, false, false, 0}, {true, false, false, 1}, {true, true, true, 1}};
    const int element = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " and " << c.second);
        int firstAsked = 0;
        int secondAsked = 0;
        const auto both = Service::MakeAnd(Answering{c.first, &firstAsked}, Answering{c.second, &secondAsked});
        EXPECT_EQ(both(&element), c.both);
        // Checked before MakeNot is used, because the negated predicate runs the pair again and
        // would raise the count.
        EXPECT_EQ(secondAsked, c.secondAsked);
        EXPECT_EQ(Service::MakeNot(both)(&element), !c.both);
    }
}

TEST(FocusKeysTest, AnEmptyContainerGivesNoKeys) {
    QContainer<QLogicalDrive> empty;
    using Iterator = QContainerIterator<QLogicalDrive>;
    EXPECT_TRUE(Service::CollectFocusKeys(Iterator::Begin(empty), Iterator::End(empty)).empty());
    // Starts with an entry to show that a collector adds to the list and does not clear it.
    Service::FocusKeyList keys = {"kept"};
    int asked = 0;
    // The filter raises a counter whenever it is asked, so the 0 expected below proves that it
    // never ran.
    Service::WalkFocusKeys(Iterator::Begin(empty), Iterator::End(empty),
                           Service::MakeFocusKeyCollector(keys, [&](const QLogicalDrive*) { return ++asked > 0; }));
    EXPECT_EQ(keys, Service::FocusKeyList{"kept"});
    EXPECT_EQ(asked, 0);
    // With nothing to find, the answer is the end iterator, even for a predicate that accepts
    // everything.
    EXPECT_TRUE(Service::FindFirst(Iterator::Begin(empty), Iterator::End(empty),
                                   [](const QLogicalDrive*) { return true; }) == Iterator::End(empty));
}

TEST(FocusKeysTest, NumbersAsAStreamWritesThem) {
    EXPECT_EQ(Service::ToText(16u), "16");
    EXPECT_EQ(Service::ToText(0u), "0");
    EXPECT_EQ(Service::ToText(2.04f), "2.04");
    // A stream writes six significant digits by default; 15000000 needs eight, so it switches to
    // the exponent form.
    EXPECT_EQ(Service::ToText(1.5e7f), "1.5e+07");
}

TEST(CreationReceiversTest, FreshReceiversAnswerTheirStartingValues) {
    const Service::ServiceCapabilityReceiver capabilities;
    EXPECT_EQ(capabilities.GetMaxBootChoices(), (std::vector<int32_t>{35, 28}));
    EXPECT_EQ(capabilities.GetAcceleratorChoices(), (std::vector<int32_t>{87}));
    EXPECT_EQ(capabilities.GetStripeSizeSelectable(), 85);
    EXPECT_TRUE(capabilities.GetRaidChoices().empty());
    const Service::ServiceParameterReceiver parameters;
    // The choice that RAID 0 converts to, as the RAID choice test above expects.
    EXPECT_EQ(parameters.GetRaid(), 122);
    EXPECT_EQ(parameters.IsMaxBoot(), 179);
    EXPECT_EQ(parameters.GetAccelerator(), 179);
    // The second entry is the maximum size, 0 until one is received; the range report test below
    // sees it become 4000000.
    EXPECT_EQ(parameters.GetSizeChoices(), (std::vector<uint64_t>{32640, 0}));
    EXPECT_FALSE(parameters.HasSourceVolume());
}

TEST(CreationReceiversTest, EachRangeReportReplacesTheOneBefore) {
    private_ConcreteRAID::Raid0 raid0;
    private_ConcreteRAID::Raid5 raid5;
    public_RAID::Raid* const levels[] = {&raid0, &raid5};
    Service::ServiceCapabilityReceiver capabilities;
    const std::set<uint8_t> volumes = {3, 1};
    // The same report is sent twice, so lists that were added to instead of replaced would come
    // out with doubled entries.
    for (int report = 0; report < 2; ++report) {
        capabilities.ReceiveRaidLevels(levels, levels + 2);
        capabilities.ReceiveSourceVolumes(volumes.begin(), volumes.end());
    }
    EXPECT_EQ(capabilities.GetRaidChoices(), Service::MakeRaidChoiceList(levels, levels + 2));
    // The set hands its numbers over in ascending order, so {3, 1} arrives as 1, 3.
    EXPECT_EQ(capabilities.GetSourceVolumeChoices(), (std::vector<uint64_t>{1, 3}));

    Service::ServiceParameterReceiver parameters;
    const std::set<uint16_t> first = {16, 32, 64};
    const std::set<uint16_t> second = {16, 128};
    parameters.ReceiveStripeSizes(first.begin(), first.end());
    parameters.ReceiveStripeSizes(second.begin(), second.end());
    // The values 32 and 64 of the first report are gone, and 16, which is in both, appears once.
    EXPECT_EQ(parameters.GetStripeSizeChoices(), (std::vector<uint64_t>{16, 128}));
    parameters.ReceiveMaximumSize(4000000);
    parameters.ReceiveGeometry(0xFD00);
    EXPECT_EQ(parameters.GetSizeChoices(), (std::vector<uint64_t>{32640, 4000000}));
    // A fresh receiver answers 179 here; the geometry received above changes that to 85.
    EXPECT_EQ(parameters.IsMaxBoot(), 85);
}

// Reports a source volume only while it holds one, as the creation aspect does.
struct ReportingAspect {
    // Reports during the attach itself, so the receiver has its values as soon as AttachTo
    // returns.
    void AttachParameterReceiver(LogicalDriveParameterReceiver* receiver) {
        if (source >= 0) receiver->ReceiveSourceVolume(static_cast<uint8_t>(source));
        receiver->ReceiveAccelerator(0);
        held = receiver;
    }
    void DetachParameterReceiver(LogicalDriveParameterReceiver* receiver) {
        // Only the receiver that is held can be detached; another one leaves the pointer as it is.
        if (held == receiver) held = nullptr;
    }
    int source = -1;
    LogicalDriveParameterReceiver* held = nullptr;
};

TEST(CreationReceiversTest, AttachingAgainForgetsWhatIsNoLongerReported) {
    ReportingAspect aspect;
    aspect.source = 4;
    Service::ServiceParameterReceiver parameters;
    parameters.AttachTo(aspect);
    EXPECT_EQ(parameters.GetSourceVolume(), 4u);
    // The aspect reports 0 for the accelerator, which replaces the starting value 179 with 85.
    EXPECT_EQ(parameters.GetAccelerator(), 85);
    parameters.DetachFrom(aspect);
    EXPECT_EQ(aspect.held, nullptr);
    aspect.source = -1;
    parameters.AttachTo(aspect);
    // The second attach reports no source volume, so the 4 from the first can disappear only if
    // the receiver resets itself.
    EXPECT_FALSE(parameters.HasSourceVolume());
    // The receiver is destroyed before the aspect, so it is detached first and the aspect keeps no
    // pointer to it.
    parameters.DetachFrom(aspect);
}

}  // namespace
