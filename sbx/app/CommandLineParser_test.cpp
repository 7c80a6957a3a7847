// Tests of the command-line grammar: tokens, arguments, repeated and unknown
// options, and which handler the dispatch reaches.
#include "CommandLineParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each handler call as "name:argument"; each handler has its own result.
struct Recorder {
    std::vector<std::string> calls;
    int Alpha(const std::string& argument) { return Record("alpha", argument, 10); }
    int Beta(const std::string& argument) { return Record("beta", argument, 20); }
    int Default(const std::string& argument) { return Record("default", argument, 30); }
    int Error(const std::string& argument) { return Record("error", argument, 40); }

private:
    // The distinct result per handler lets a test tell whose status Dispatch returned, not only
    // which handler ran.
    int Record(const char* name, const std::string& argument, int result) {
        calls.push_back(std::string(name) + ":" + argument);
        return result;
    }
};

struct ParserSetup {
    // One option at most by default; -1 lifts the limit.
    int maximumOptions = 1;
    bool withDefault = true;
    bool withError = true;
};

// Words as the main program registers them: "a" is written -a, "-beta" --beta.
std::vector<std::string> Dispatch(Recorder& recorder, const std::string& line, int& result, ParserSetup setup = {}) {
    CommandLineParser<Recorder> parser(line);
    parser.SetMaximumOptions(setup.maximumOptions);
    parser.AddOption("a", &Recorder::Alpha);
    parser.AddOption("-beta", &Recorder::Beta);
    // With the empty word in the table, Validate would accept it. A line such as "x " must
    // therefore be rejected by Tokenize, which fails on an empty word.
    parser.AddOption("", &Recorder::Default);
    if (setup.withDefault) {
        parser.SetDefaultHandler(&Recorder::Default);
    }
    if (setup.withError) {
        parser.SetErrorHandler(&Recorder::Error);
    }
    parser.SetTarget(&recorder);
    // Replaces the default "/" marker. Only the first character of a token is stripped, so
    // "--beta" yields the word "-beta".
    parser.SetOptionMarkers("-");
    parser.SetSeparators(" ");
    result = parser.Dispatch();
    return recorder.calls;
}

TEST(CommandLineParser, DispatchesTheOneHandlerTheLineSelects) {
    struct Case {
        std::string line;  // as joined from the arguments: each followed by a blank
        std::string call;
        int result;
    };
    // A repeated -a still counts as one option and stays within the limit of one, while -a with
    // --beta makes two and fails. Runs of blanks between tokens collapse, and words are
    // case-sensitive. A lone blank gives one empty token and a lone marker an empty word, so both
    // fail in Tokenize; "---beta" and "-beta" fail in Validate as unknown words.
    const Case cases[] = {
        {"", "default:", 30},
        {"-a ", "alpha:", 10},
        {"--beta ", "beta:", 20},
        {"-a out.ini ", "alpha:out.ini", 10},
        {"-a my file.ini ", "alpha:my file.ini", 10},
        {"-a   spaced ", "alpha:spaced", 10},
        {"-a first -a second ", "alpha:first", 10},
        // Format errors: the error handler gets the whole line.
        {" ", "error: ", 40},
        {"-a x --beta y ", "error:-a x --beta y ", 40},
        {"-A ", "error:-A ", 40},
        {"x ", "error:x ", 40},
        {"x -a ", "error:x -a ", 40},
        {"- ", "error:- ", 40},
        {"-a - ", "error:-a - ", 40},
        {"---beta ", "error:---beta ", 40},
        {"-beta ", "error:-beta ", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        Recorder recorder;
        // No handler returns -1, so a result left unset would show.
        int result = -1;
        EXPECT_EQ(Dispatch(recorder, c.line, result), std::vector<std::string>{c.call});
        EXPECT_EQ(result, c.result);
    }
}

TEST(CommandLineParser, WithoutLimitCallsEveryChosenOptionInTableOrderAndReturnsTheLast) {
    Recorder recorder;
    int result = -1;
    const ParserSetup unlimited{-1, true, true};
    // The table is a sorted map and '-' sorts before 'a', so "-beta" runs first although it comes
    // second on the line. Alpha runs last and its 10 is returned.
    EXPECT_EQ(Dispatch(recorder, "-a x --beta y ", result, unlimited), (std::vector<std::string>{"beta:y", "alpha:x"}));
    EXPECT_EQ(result, 10);
}

TEST(CommandLineParser, WithoutHandlersAFailedLineReturnsZeroAndCallsNothing) {
    struct Case {
        std::string line;
    };
    // Three ways to fail: the empty line has no default handler and falls through to Tokenize, "x
    // " has no option word, and "-z " names an unknown one.
    const Case cases[] = {{""}, {"x "}, {"-z "}};
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        Recorder recorder;
        int result = -1;
        EXPECT_TRUE(Dispatch(recorder, c.line, result, ParserSetup{1, false, false}).empty());
        EXPECT_EQ(result, 0);
    }
}

}  // namespace
