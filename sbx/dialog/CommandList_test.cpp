// The command groups of a request: which commands a filter takes, applying
// them in order until the first error, and finding the first of a group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/CommandList.h"
#include "dialog/testing/DialogFakes.h"

namespace {

using DialogTesting::Log;

// release() gives up the smart pointer's ownership, so the handle built inside the list is the one
// left holding the command.
Glue::CommandList MakeList(const std::vector<int>& ids) {
    Glue::CommandList list;
    for (int id : ids) list.emplace_back(Glue::MakeCommand(id, "DEFAULT").release());
    return list;
}

TEST(ApplyCommands, AppliesTheAcceptedCommandsInOrderUntilTheReceiverHoldsAnError) {
    // Id 13 stands in two places to show that a filter takes repeated ids each time. Without the
    // excluded ids, 5, 6, 7 and 8 remain, in that order.
    const Glue::CommandList list = MakeList({36, 13, 5, 47, 79, 6, 48, 7, 46, 13, 8});
    struct Case {
        const char* name;
        Glue::CommandIdFilter filter;
        int failing;  // command id whose service call reports an error; 0 for none
        Log applied;
        std::vector<int> errors;
    };
    const std::vector<int> excluded = {13, 36, 79, 47, 48, 46};
    const Case cases[] = {
        {"include 13", Glue::CommandIdFilter({13}, {}), 0, {"s 13", "s 13"}, {}},
        {"include wins over exclude", Glue::CommandIdFilter({13}, {13}), 0, {"s 13", "s 13"}, {}},
        {"exclude the transaction and image commands",
         Glue::CommandIdFilter({}, excluded),
         0,
         {"s 5", "s 6", "s 7", "s 8"},
         {}},
        {"stop at the first error", Glue::CommandIdFilter({}, excluded), 6, {"s 5", "s 6"}, {2561}},
        {"nothing excluded",
         Glue::CommandIdFilter({}, {}),
         0,
         {"s 36", "s 13", "s 5", "s 47", "s 79", "s 6", "s 48", "s 7", "s 46", "s 13", "s 8"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        DialogTesting::RecordingSetService service("s", &log);
        // The failing command still appears in the log, because its service call is made before
        // the error is known: with 6 failing, "s 5" and "s 6" are logged and 7 and 8 are not
        // reached.
        if (c.failing != 0) service.failures[c.failing] = 2561;
        DialogTesting::KeepingReceiver receiver;
        Glue::ApplyCommands(list.begin(), list.end(), c.filter, service, receiver);
        EXPECT_EQ(log, c.applied);
        EXPECT_EQ(receiver.errors, c.errors);
    }
}

TEST(ApplyCommands, AppliesNothingWhenTheReceiverAlreadyHoldsAnError) {
    const Glue::CommandList list = MakeList({5});
    Log log;
    DialogTesting::RecordingSetService service("s", &log);
    DialogTesting::KeepingReceiver receiver;
    // The error is put in before the run, so the check ahead of the first command has to stop it,
    // though the filter would take everything.
    receiver.ReceiveError(JError(7));
    Glue::ApplyCommands(list.begin(), list.end(), Glue::CommandIdFilter({}, {}), service, receiver);
    EXPECT_TRUE(log.empty());
}

// The order of the commands decides, not the order of the wanted ids: for 47, 48, 46 the command
// 48 at index 1 comes before 47 at index 2, so 48 is the id reported.
TEST(FindCommands, FindTheFirstCommandOfAGroupAndTheIdThatMatched) {
    const Glue::CommandList list = MakeList({5, 48, 47, 13});
    struct Case {
        const char* name;
        std::vector<int> ids;
        long at;  // index of the command found; the list's size for none
        int matched;
    };
    const Case cases[] = {
        {"image commands", {47, 48, 46}, 1, 48},
        {"one id", {13}, 3, 13},
        {"none", {46, 99}, 4, 0},
        {"empty list", {}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 0 so that the cases without a match can show that the search leaves it alone.
        int matched = 0;
        EXPECT_EQ(Glue::FindCommandWithId(list.begin(), list.end(), c.ids, &matched) - list.begin(), c.at);
        EXPECT_EQ(matched, c.matched);
        // The two searches differ on an empty id list: FindCommandWithId matches nothing, while a
        // filter with two empty lists takes every command and so finds index 0.
        EXPECT_EQ(Glue::FindFirstCommand(list.begin(), list.end(), Glue::CommandIdFilter(c.ids, {})) - list.begin(),
                  c.ids.empty() ? 0 : c.at);
    }
}

}  // namespace
