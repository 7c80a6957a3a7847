// The null service's few answers and its one silent command, and the common
// service's actor, focus and stamp texts, through their interfaces.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "common/CommonService.h"
#include "common/NullService.h"
#include "glue/CommandValues.h"
#include "interfaces/GetServiceInterface.h"
#include "model/keys/CountedHandle.h"
#include "testing/RecordingReceiver.h"

namespace {

using Service::Testing::RecordingReceiver;

// Checks the null service's get side: ids with a row give their fixed answer, and other ids give
// the empty value of the kind asked for.
TEST(NullServiceTest, GetAnswersItsRowsAndTheEmptyValueElsewhere) {
    std::unique_ptr<ContextCapsule> argument = std::make_unique<OnePathContext>();
    CountedHandle<Service::GetService> service(Service::CreateNullGetServiceInterface(argument));
    // The creator takes the pointer by reference and empties it, which shows that ownership moved.
    EXPECT_EQ(argument, nullptr);
    ASSERT_TRUE(service.Get()->IsValid());
    // 137 is the only id with an int row, and its answer is the UNKNOWN_CHOICE id.
    EXPECT_EQ(service.Get()->GetInt(137), 167);
    for (int id : {42, 237, 51}) EXPECT_TRUE(service.Get()->GetIntList(id).empty()) << id;
    for (int id : {245, 60}) EXPECT_TRUE(service.Get()->GetStringList(id).empty()) << id;
    // Id 4 has no row of any kind, so the int, list and string getters each fall back to their
    // empty value.
    EXPECT_EQ(service.Get()->GetInt(4), 0);
    EXPECT_TRUE(service.Get()->GetIntList(4).empty());
    EXPECT_EQ(service.Get()->GetString(4), "");
    // 137 has an int row but no quad row: a row is found by value kind as well as by id.
    EXPECT_EQ(service.Get()->GetQuad(137), 0u);
}

// Runs one accepted and three refused commands, comparing everything the receiver recorded.
TEST(NullServiceTest, OnlyClearIsAccepted) {
    struct Case {
        const char* name;
        std::function<void(Service::SetService&, RecordingReceiver&)> run;
        std::vector<std::string> events;
    };
    // Each command is first logged by the hook of its value kind, and an error 2561 with empty
    // text follows when no row matches. Id 18 passes as a plain command but fails with a text,
    // because its row is in the plain table only.
    const Case cases[] = {
        {"CLEAR", [](auto& s, auto& r) { s.Set(18, r); }, {"hook1 18"}},
        {"a choice", [](auto& s, auto& r) { s.Set(60, Option::EnChoice{126}, r); }, {"hook2 60 126", "error 2561 ''"}},
        {"the unknown command", [](auto& s, auto& r) { s.Set(84, r); }, {"hook1 84", "error 2561 ''"}},
        {"a text", [](auto& s, auto& r) { s.Set(18, std::string("x"), r); }, {"hook8 18 x", "error 2561 ''"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ContextCapsule> argument = std::make_unique<OnePathContext>();
        CountedHandle<Service::SetService> service(Service::CreateNullSetServiceInterface(argument));
        ASSERT_TRUE(service.Get()->IsValid());
        // A new receiver for each case keeps the events of one command out of the next comparison.
        RecordingReceiver receiver;
        c.run(*service.Get(), receiver);
        EXPECT_EQ(receiver.events, c.events);
    }
}

// Checks the three string rows through the interface, for several user names.
TEST(CommonServiceTest, AnswersActorFocusAndStamp) {
    Glue::StateTag stamp(true);
    // One advance gives the stamp the count 1 that the pattern below expects after the underscore.
    stamp.Advance();
    const Glue::Focus focus("CTR3-ARY1-");
    for (const char* user : {"alice", "bob", ""}) {
        SCOPED_TRACE(user);
        CountedHandle<Service::GetService> service(new GetServiceInterface<Service::CommonService>(
            std::make_unique<Service::CommonService>(Glue::User(user), focus, stamp)));
        ASSERT_TRUE(service.Get()->IsValid());
        // The actor is empty whatever the user name is.
        EXPECT_EQ(service.Get()->GetString(3), "");
        // The key comes back in normal form, with numbers padded to four digits: CTR3 becomes
        // CTR0003.
        EXPECT_EQ(service.Get()->GetString(79), "CTR0003-ARY0001-");
        EXPECT_EQ(service.Get()->GetString(232), stamp.ToString());
        EXPECT_TRUE(std::regex_match(service.Get()->GetString(232), std::regex("^[0-9]+_1$")));
        EXPECT_EQ(service.Get()->GetString(4), "");
        // 79 has a string row only, so the int getter gives 0.
        EXPECT_EQ(service.Get()->GetInt(79), 0);
    }
}

}  // namespace
