// Commands through the Set interface of small services: the hook hears every
// command first, a registered row runs its member with the argument, and an
// id its kind lacks gives 2561 and runs nothing.
#include "interfaces/SetServiceInterface.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/keys/CountedHandle.h"
#include "testing/RecordingReceiver.h"
#include "testing/TestServices.h"

namespace {

using Service::JErrorReceiver;
using Service::Testing::Argument;
using Service::Testing::ArgumentHolder;
using Service::Testing::CountedService;
using Service::Testing::ExpectFailedCreationsLeaveNothing;
using Service::Testing::Lives;
using Service::Testing::RecordingReceiver;

// Command 20 stands in tables 1 and 2; table 8 holds four rows (ids 31 to 34);
// each member notes what ran with which value.
class CommandService : public CountedService {
public:
    using CountedService::CountedService;
    using M = SetMembers<CommandService>;

    // The members only log to ran, so a test can tell from the text which member ran and with
    // which value.
    void Clear(JErrorReceiver&) { ran.push_back("clear"); }
    void Choose(const Option::EnChoice& v, JErrorReceiver&) { ran.push_back("choose " + std::to_string(v.id)); }
    // One body gives four distinct members, and N goes into the log. Name<3> called with "d" notes
    // "name3 d", so a row index that is off by one shows up as a different name.
    template <int N>
    void Name(const std::string& v, JErrorReceiver&) {
        ran.push_back("name" + std::to_string(N) + " " + v);
    }
    void Size(const unsigned long long& v, JErrorReceiver&) { ran.push_back("size " + std::to_string(v)); }

    // The throw strikes while SetServiceInterface is being constructed, after it has taken the
    // service over but before any row is registered.
    const SetServiceMethodTables<CommandService>& SetMethodTables() const {
        if (TablesThrow()) throw std::runtime_error("no tables");
        return kTables;
    }

    static constexpr ServiceMethodRow<M::Plain> kPlain[] = {{20, &CommandService::Clear}};
    static constexpr ServiceMethodRow<M::Choice> kChoices[] = {{20, &CommandService::Choose}};
    static constexpr ServiceMethodRow<M::Number> kNumbers[] = {{40, &CommandService::Size}};
    // Position matters here: registration hands out the place in this array as the row index, so
    // id 31 gets 0 and id 34 gets 3. Reordering the rows breaks the FindRow checks below.
    static constexpr ServiceMethodRow<M::Text> kTexts[] = {{31, &CommandService::Name<0>},
                                                           {32, &CommandService::Name<1>},
                                                           {33, &CommandService::Name<2>},
                                                           {34, &CommandService::Name<3>}};
    static const SetServiceMethodTables<CommandService> kTables;

    std::vector<std::string> ran;
};
// The place in this list is the kind number: kPlain is 1, kChoices 2, kNumbers 3 and kTexts 8.
// Kinds 4 to 7 hold only the dummy row, whose null member stops registration before its id is
// recorded.
const SetServiceMethodTables<CommandService> CommandService::kTables{
    kPlain, kChoices, kNumbers, NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, kTexts};

// One command of each kind, sent through the public operation of its kind.
struct Command {
    const char* name;
    std::function<void(Service::SetService&, int id, JErrorReceiver&)> send;
    // Starts with its own space, because the test appends it straight after the id; it is empty
    // for kind 1, which carries no value.
    const char* hookValue;  // how the recording receiver writes the value
};

// The entries must stay in kind order, since the test derives the hook number from the index. The
// type of each argument selects the Set overload, hence 5ull for kind 3 and the cast to unsigned
// short for kind 6.
std::vector<Command> EveryKind() {
    return {
        {"kind 1", [](auto& s, int id, auto& r) { s.Set(id, r); }, ""},
        {"kind 2", [](auto& s, int id, auto& r) { s.Set(id, Option::EnChoice{179}, r); }, " 179"},
        {"kind 3", [](auto& s, int id, auto& r) { s.Set(id, 5ull, r); }, " 5"},
        {"kind 4",
         [](auto& s, int id, auto& r) {
             s.Set(id, std::vector<unsigned long long>{1, 2}, r);
         },
         " 1,2"},
        {"kind 5",
         [](auto& s, int id, auto& r) {
             s.Set(id, Unit::Percent{25, 75}, r);
         },
         " 25/75"},
        {"kind 6", [](auto& s, int id, auto& r) { s.Set(id, static_cast<unsigned short>(6), r); }, " 6"},
        {"kind 7",
         [](auto& s, int id, auto& r) {
             s.Set(id, std::vector<std::string>{"a", "b"}, r);
         },
         " a,b"},
        {"kind 8", [](auto& s, int id, auto& r) { s.Set(id, std::string("text"), r); }, " text"},
    };
}

class SetServiceInterfaceTest : public testing::Test {
protected:
    SetServiceInterfaceTest() {
        auto service = std::make_unique<CommandService>(nullptr);
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
        inner_ = service.get();
        interface_ = std::make_unique<SetServiceInterface<CommandService>>(std::move(service));
    }
    // Not owned: the service belongs to interface_, and this pointer is good only as long as that
    // interface lives.
    CommandService* inner_;
    std::unique_ptr<SetServiceInterface<CommandService>> interface_;
};

TEST_F(SetServiceInterfaceTest, AnIdItsKindLacksIsAnnouncedThenRefusedWith2561) {
    const std::vector<Command> kinds = EveryKind();
    // kUnknownCommandId is the id in the dummy rows of kinds 4 to 7, so this round shows that a
    // dummy row is never run; 99 stands in no table at all.
    for (int id : {kUnknownCommandId, 99}) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            SCOPED_TRACE(testing::Message() << id << " " << kinds[k].name);
            RecordingReceiver receiver;
            kinds[k].send(*interface_, id, receiver);
            // For k = 4 and id 99 this builds "hook5 99 25/75".
            const std::string hook = "hook" + std::to_string(k + 1) + " " + std::to_string(id) + kinds[k].hookValue;
            // Comparing the whole list also fixes the order and the count: the hook, then one
            // error, and nothing more.
            EXPECT_EQ(receiver.events, (std::vector<std::string>{hook, "error 2561 ''"}));
            EXPECT_TRUE(receiver.HasError());
        }
    }
    // Checked once after all 16 sends, as no member may have run in any of them.
    EXPECT_TRUE(inner_->ran.empty());
}

TEST_F(SetServiceInterfaceTest, TheArgumentsKindChoosesTheRowThatRuns) {
    struct Case {
        const char* name;
        std::function<void(Service::SetService&, JErrorReceiver&)> send;
        const char* hook;
        std::vector<std::string> ran;
        bool refused;
    };
    // Id 20 sent plain runs Clear and sent with a choice runs Choose, while as text it is refused
    // because table 8 starts at 31. Id 31 sent as a choice is refused for the same reason: the id
    // exists, but not in that kind.
    const Case cases[] = {
        {"20 plain", [](auto& s, auto& r) { s.Set(20, r); }, "hook1 20", {"clear"}, false},
        {"20 choice",
         [](auto& s, auto& r) { s.Set(20, Option::EnChoice{85}, r); },
         "hook2 20 85",
         {"choose 85"},
         false},
        {"20 text", [](auto& s, auto& r) { s.Set(20, std::string("x"), r); }, "hook8 20 x", {}, true},
        {"fourth text row", [](auto& s, auto& r) { s.Set(34, std::string("d"), r); }, "hook8 34 d", {"name3 d"}, false},
        {"first text row", [](auto& s, auto& r) { s.Set(31, std::string("a"), r); }, "hook8 31 a", {"name0 a"}, false},
        {"number", [](auto& s, auto& r) { s.Set(40, 7ull, r); }, "hook3 40 7", {"size 7"}, false},
        {"text id as choice", [](auto& s, auto& r) { s.Set(31, Option::EnChoice{1}, r); }, "hook2 31 1", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is shared by all cases, so the log is emptied each time; the receiver is new
        // in each round.
        inner_->ran.clear();
        RecordingReceiver receiver;
        c.send(*interface_, receiver);
        std::vector<std::string> expected{c.hook};
        if (c.refused) expected.push_back("error 2561 ''");
        EXPECT_EQ(receiver.events, expected);
        EXPECT_EQ(inner_->ran, c.ran);
    }
    // The answer is the position inside the table of the given kind: 34 is the fourth text row, so
    // 3, and 20 is the first row of both its tables. The dummy row of table 4 was not registered
    // and gives -1.
    EXPECT_EQ(interface_->FindRow(34, 8), 3);
    EXPECT_EQ(interface_->FindRow(20, 1), 0);
    EXPECT_EQ(interface_->FindRow(20, 2), 0);
    EXPECT_EQ(interface_->FindRow(kUnknownCommandId, 4), -1);
}

// At each step of the creation one owner holds what was made so far: the local argument, then the
// local service pointer, then the member of the interface. A throw therefore unwinds through a
// single owner.
TEST_F(SetServiceInterfaceTest, AFailedCreationLeavesNothingAndDeletesTheServiceAtMostOnce) {
    ExpectFailedCreationsLeaveNothing(
        [](ArgumentHolder& holder) { CreateSetServiceInterface<CommandService>(holder); });
}

TEST_F(SetServiceInterfaceTest, TheLastHandleDeletesTheServiceOnceAndValidityFollowsIt) {
    // The fixture has already built its own service, so the counters are reset here to count only
    // the one made below.
    Lives::Reset();
    // The argument marks the service as not valid, which the interface must pass on from its
    // service.
    ArgumentHolder holder = std::make_unique<Argument>(Argument{.valid = false});
    CountedHandle<Service::SetService> handle(CreateSetServiceInterface<CommandService>(holder));
    EXPECT_FALSE(handle.Get()->IsValid());
    {
        CountedHandle<Service::SetService> copy(handle);
        handle.Reset();
        // The copy still holds the interface, so giving up the first handle deletes nothing; the
        // end of this block drops the last hold.
        EXPECT_EQ(Lives::deleted, 0);
    }
    EXPECT_EQ(Lives::made, 1);
    EXPECT_EQ(Lives::deleted, 1);
    // The fixture's interface has its own service and is untouched by the other one's end.
    EXPECT_TRUE(interface_->IsValid());
}

}  // namespace
