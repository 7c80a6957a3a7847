// Runs a page script in node, as the browser would, under a stub LoadString
// that gives "[<tag>]"; the runner prints what the test wants to see.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "glue/OutputCallback.h"

namespace DialogTesting {

// The runner's prologue: the stub, then the page script of argv[2] in a
// context of its own, and `render` of a named text as "text|parm0|parm1...".
inline const char* const kNodePrologue = R"(
const vm = require('vm');
const fs = require('fs');
const context = { LoadString: (tag) => '[' + tag + ']' };
vm.createContext(context);
vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), context);
const render = (n) => [n.text].concat(n.parm.slice(0, n.parmLength)).join('|');
)";

// A prologue for pages of option rows: LoadString gives its tag back, the
// option array exists, and `fill` puts a named text's parameters into its
// "<n...>" placeholders, as the browser does.
inline const char* const kRowsPrologue = R"(
const vm = require('vm');
const fs = require('fs');
const context = { LoadString: (tag) => tag, option: [] };
vm.createContext(context);
vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), context);
const fill = (n) => n.text.replace(/<(\d)[^>]*>/g, (m, d) => (d < n.parmLength ? n.parm[d] : m));
)";

class ScratchFile {
public:
    // Named after the process, so that tests running side by side never share one.
    ScratchFile(const std::string& name, const std::string& text)
        : path_(::testing::TempDir() + std::to_string(getpid()) + "_" + name) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The lines node prints (errors included) for the script and the runner's
// own statements after the prologue.
inline std::vector<std::string> RunInNode(const std::string& script, const std::string& runner,
                                          const std::string& prologue = kNodePrologue) {
    const ScratchFile runnerFile("writers_runner.js", prologue + runner);
    const ScratchFile page("writers_page.js", script);
    const std::string command = "node '" + runnerFile.Path() + "' '" + page.Path() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> lines;
    char line[4096];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) lines.emplace_back(line, std::strcspn(line, "\n"));
    return lines;
}

// Keeps every statement, as one script and line by line.
class ScriptOutput : public OutputCallback {
public:
    void Write(const std::string& text) override {
        script += text;
        lines.push_back(text);
    }
    std::unique_ptr<OutputCallback> Clone() const override { return std::make_unique<ScriptOutput>(*this); }
    std::string script;
    std::vector<std::string> lines;
};

}  // namespace DialogTesting
