// Runs written statements in node to show that service texts come back as
// they were and that nothing of them reaches the server's page engine or the
// page's script block as markup.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "dialog/JsOutput.h"
#include "glue/SizeTexts.h"

namespace {

// Takes the file of statements and the file of variable names as arguments. The statements assign
// undeclared names, which become properties of the context and are read back from there.
// LoadString is replaced by a function that puts its tag in brackets, and keys must exist
// beforehand because the statements assign into it. Values are printed in hex so that line feeds
// and control characters cannot break the one-line-per-value output.
const char* const kRunner = R"(
const vm = require('vm');
const fs = require('fs');
const context = { LoadString: (tag) => '[' + tag + ']', keys: {} };
vm.createContext(context);
vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), context);
const hex = (s) => Buffer.from(String(s), 'utf8').toString('hex');
for (const name of fs.readFileSync(process.argv[3], 'utf8').split('\n').filter((n) => n)) {
  console.log(name + ' ' + hex(context[name]));
}
for (const key of Object.keys(context.keys)) {
  console.log('key ' + hex(key));
}
)";

std::string Hex(const std::string& bytes) {
    std::string hex;
    // Two digits and the terminating null. The loop variable is unsigned so that bytes from 0x80
    // up are not sign-extended to more digits.
    char pair[3];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return hex;
}

std::string Lower(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = ::testing::TempDir() + "jsoutputXXXXXX";
        // mkdtemp replaces the X characters in the buffer itself, so it needs a writable string;
        // path_ keeps a copy of the result.
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::string file = path_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is used in a command. Binary mode keeps the bytes of the corpus as they
        // are.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::string path_;
};

// The lines node prints for the statements and the variable names.
std::vector<std::string> RunInNode(const std::string& statements, const std::string& names) {
    // Declared before the pipe and so destroyed after it: pclose waits for node to end before the
    // folder with its input is removed.
    ScratchFolder folder;
    // Error output is merged into the lines, so a script error in node shows up in the failed
    // comparison.
    std::string command = "node '" + folder.Write("runner.js", kRunner) + "' '" + folder.Write("page.js", statements) +
                          "' '" + folder.Write("names", names) + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> lines;
    // A line longer than 4095 characters would be split into several entries, so corpus texts have
    // to stay well below half of that in bytes.
    char line[4096];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) {
        lines.emplace_back(line, std::strcspn(line, "\n"));
    }
    return lines;
}

TEST(JsOutputInBrowserTest, ServiceTextsComeBackUnchangedAndNeverAsMarkup) {
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is missing: run scripts/deps";
    // The texts must stay distinct after their line feeds become "<br>", because equal keys would
    // merge into one property and fewer key lines would come back than expected.
    const std::vector<std::string> corpus = {
        "a\"b",
        "a\\b",
        "</script>",
        "</SCRIPT >",
        "<!#include file=x>",
        "<!.Request=TAG>",
        "a\rb",
        "x\xE2\x80\xA8y",
        "x\xE2\x80\xA9y",
        std::string("\x01"),
        "\x1F\t'",
        "line\nfeed",
        "&amp; <!-- -->",
        "\\\"<!",
    };
    std::string statements;
    std::string names;
    std::vector<std::string> expected;
    std::vector<std::string> expected_keys;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        SCOPED_TRACE(corpus[i]);
        // The value expected back differs from the corpus text only in its line feeds; this path
        // does no HTML escaping.
        std::string shown = Hex(JsReplaceAll(ServiceText(corpus[i]), "\n", "<br>").Text());
        std::string name = "v" + std::to_string(i);
        // Each text is tried both as an assigned value and as an index key, since the two reach
        // the literal by different routes.
        for (const std::string& line : {JsAssignString(name, ServiceText(corpus[i])),
                                        JsAssignNumber(JsIndexByKey("keys", ServiceText(corpus[i])), 1)}) {
            // The first line feed found must also be the last character, which proves that the
            // text added none of its own.
            EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
            EXPECT_EQ(line.find('\r'), std::string::npos) << line;
            EXPECT_EQ(line.find("\xE2\x80\xA8"), std::string::npos) << line;
            EXPECT_EQ(line.find("<!"), std::string::npos) << line;
            // Compared in lower case because HTML matches the end tag in any case; the corpus
            // holds "</SCRIPT >" for this.
            EXPECT_EQ(Lower(line).find("</script"), std::string::npos) << line;
            statements += line;
        }
        names += name + "\n";
        expected.push_back(name + " " + shown);
        expected_keys.push_back("key " + shown);
    }
    // A display part and spaces made "&nbsp;" are HTML-escaped as well.
    statements +=
        JsAssignString("display", JsConcat(ProgramText(R"(LoadString("PX_TAG_NAME"))"), ServiceText("<b>x & y</b>")));
    statements += JsAssignString("nbsp", JsSpacesToNbsp(ServiceText("a b<c")));
    // 8589934591 is 2^33 - 1: too large for 32 bits, yet below 2^53, so a JavaScript number holds
    // it exactly.
    statements += JsAssignNumber64("size", 8589934591ull);
    names += "display\nnbsp\nsize\n";
    expected.push_back("display " + Hex("[PX_TAG_NAME]&lt;b&gt;x &amp; y&lt;/b&gt;"));
    expected.push_back("nbsp " + Hex("a&nbsp;b&lt;c"));
    expected.push_back("size " + Hex("8589934591"));

    // node prints the variables in the order named, then the keys.
    std::vector<std::string> got = RunInNode(statements, names);
    // Must stop the test here: with fewer lines the iterator below would be moved past the end.
    ASSERT_GE(got.size(), expected.size()) << statements;
    std::vector<std::string> got_keys(got.begin() + static_cast<long>(expected.size()), got.end());
    got.resize(expected.size());
    EXPECT_EQ(got, expected) << statements;
    // Both lists are sorted so that the order in which node lists the properties does not matter.
    std::ranges::sort(got_keys);
    std::ranges::sort(expected_keys);
    EXPECT_EQ(got_keys, expected_keys) << statements;
}

// Program text keeps its "<" and ">" where service text would have them written as \x3C and \x3E.
// The expected strings hold only while the unit text has no double quote, backslash or line feed.
TEST(JsOutputInBrowserTest, ProgramUnitMarkupReachesThePageEngineUnchanged) {
    std::string unit(kMegabyteUnitText);
    EXPECT_EQ(JsAssignString("unit", ProgramText(unit)), "unit = \"" + unit + "\";\n");
    EXPECT_EQ(JsConcat(ProgramText("1 "), ProgramText(unit)).Text(), "\"1 \"+\"" + unit + "\"");
}

}  // namespace
