// The keyword dictionary: the three tables whole, misses, and exact matching.
#include "glue/HTTPStringDictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace {

// Runs the same checks over three constant tables through a pair of lambdas per table, one asking
// for a text by id and one for an id by text. The row counts and the unknown rows are spelled out
// as literals, so the expectations do not move when the tables or the header's constants do. The
// other tests pin single answers: words that several tables share, near misses, ids in gaps, and
// lookups after other instances are gone.
struct Vocabulary {
    const char* name;
    std::span<const IdText> rows;
    std::size_t count;
    int unknown_id;
    std::string_view unknown_text;
    std::function<std::string(const StringDictionary&, int)> text_of;
    std::function<int(const StringDictionary&, std::string)> id_of;
};

// The lambdas take the base class, so the lookups go through the virtual interface. Page tags and
// commands share the miss text UNKNOWN_COMMAND but give it different ids, 243 and 84.
std::vector<Vocabulary> Vocabularies() {
    return {
        {"page tags", PageTagRows(), 180, 243, "UNKNOWN_COMMAND",
         [](const StringDictionary& d, int id) { return d.GetPageTagText(id); },
         [](const StringDictionary& d, std::string text) { return d.GetPageTagId(text); }},
        {"commands", CommandRows(), 70, 84, "UNKNOWN_COMMAND",
         [](const StringDictionary& d, int id) { return d.GetCommandText(id); },
         [](const StringDictionary& d, std::string text) { return d.GetCommandId(text); }},
        {"choices", ChoiceRows(), 112, 167, "UNKNOWN_CHOICE",
         [](const StringDictionary& d, int id) { return d.GetChoiceText(id); },
         [](const StringDictionary& d, std::string text) { return d.GetChoiceId(text); }},
    };
}

// Uniqueness is what makes the round trip possible: with a repeated id or text, one of the two
// rows could not be found again from its own value.
TEST(HTTPStringDictionaryTest, EveryTableHasItsRowsOnceAndAnswersThemBothWays) {
    const HTTPStringDictionary dictionary;
    for (const Vocabulary& v : Vocabularies()) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(v.rows.size(), v.count);
        std::set<int> ids;
        // Views compare by characters, so two rows with equal texts collide even when their
        // literals are stored apart.
        std::set<std::string_view> texts;
        for (const IdText& row : v.rows) {
            SCOPED_TRACE(row.text);
            EXPECT_TRUE(ids.insert(row.id).second) << "id repeated";
            EXPECT_TRUE(texts.insert(row.text).second) << "text repeated";
            EXPECT_EQ(v.text_of(dictionary, row.id), row.text);
            EXPECT_EQ(v.id_of(dictionary, std::string(row.text)), row.id);
        }
        // The row that stands for a miss must also be an ordinary row, found by its id and by its
        // text.
        EXPECT_EQ(v.text_of(dictionary, v.unknown_id), v.unknown_text);
        EXPECT_EQ(v.id_of(dictionary, std::string(v.unknown_text)), v.unknown_id);
    }
}

// An id means something only together with its table: FOCUS is 79 as a page tag and 40 as a
// command. Matching takes the whole string, so lower case, a trailing blank or a fourth NUL
// character after YES each give the unknown id.
TEST(HTTPStringDictionaryTest, MissesAnswerEachTablesOwnUnknownRow) {
    const HTTPStringDictionary dictionary;
    const StringDictionary& d = dictionary;
    struct Case {
        const char* what;
        int got;
        int expected;
    } ids[] = {
        {"page tag FOCUS", d.GetPageTagId("FOCUS"), 79},
        {"command FOCUS", d.GetCommandId("FOCUS"), 40},
        {"page tag ACTOR", d.GetPageTagId("ACTOR"), 3},
        {"command ACTOR", d.GetCommandId("ACTOR"), 6},
        {"command REFRESH", d.GetCommandId("REFRESH"), 64},
        {"choice REFRESH", d.GetChoiceId("REFRESH"), 130},
        {"command CLEAR", d.GetCommandId("CLEAR"), 18},
        {"choice CLEAR", d.GetChoiceId("CLEAR"), 15},
        {"lower case", d.GetPageTagId("focus"), 243},
        {"empty choice", d.GetChoiceId(""), 167},
        {"trailing blank", d.GetChoiceId("YES "), 167},
        {"choice YES", d.GetChoiceId("YES"), 179},
        {"command text of a page tag only", d.GetCommandId("LDRIVE__CHOICES"), 84},
        {"embedded NUL", d.GetChoiceId(std::string("YES\0", 4)), 167},
    };
    for (const Case& c : ids) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    // Ids between rows, such as choice 5, and negative ids get the unknown text. Page tag 243 gets
    // the same text as a hit, being that row itself.
    struct TextCase {
        const char* what;
        std::string got;
        const char* expected;
    } texts[] = {
        {"choice 0", d.GetChoiceText(0), "NO_CHOICE"},
        {"choice gap", d.GetChoiceText(5), "UNKNOWN_CHOICE"},
        {"page tag gap", d.GetPageTagText(30), "UNKNOWN_COMMAND"},
        {"page tag 243", d.GetPageTagText(243), "UNKNOWN_COMMAND"},
        {"command gap", d.GetCommandText(56), "UNKNOWN_COMMAND"},
        {"two underscores", d.GetPageTagText(158), "LDRIVE__CHOICES"},
        {"negative id", d.GetChoiceText(-1), "UNKNOWN_CHOICE"},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(HTTPStringDictionaryTest, InstancesAndCopiesShareTheTables) {
    HTTPStringDictionary first;
    {
        auto second = std::make_unique<HTTPStringDictionary>();
        HTTPStringDictionary copy = *second;
        EXPECT_EQ(copy.GetCommandText(40), first.GetCommandText(40));
        EXPECT_TRUE(copy.IsValid());
    }
    // The second instance and its copy are destroyed by now, and the first must still answer.
    EXPECT_EQ(first.GetCommandText(40), "FOCUS");
}

}  // namespace
