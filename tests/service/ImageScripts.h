// Scripts of request steps (ServiceProbe.h) over the image of one discovered
// controller, each script in a new process: names in the scripts stand for
// the keys that process learns, a line "save" writes the image to the
// controller as the controller-save command does. What the steps write to
// standard output and error is kept.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CommandChain.h"
#include "ServiceProbe.h"

class DiscoveryEngine;

class ImageScriptTest : public CommandChainTest {
protected:
    using Lines = std::vector<std::string>;
    // Each name and the text it stands for.
    using Names = std::vector<std::pair<std::string, std::string>>;
    using Namer = std::function<Names(DiscoveryEngine&, Service::Testing::ServiceProbe&)>;

    explicit ImageScriptTest(std::vector<std::string> plugins = {"libvlmcissimgr.so"})
        : CommandChainTest(std::move(plugins)) {}

    // Runs each script in a new process after one discovery and answers the
    // lines of each. `namer` gives the names of the process; the first names
    // the step focus whose image "save" writes. The answers show the names
    // again in place of their texts, the last name first.
    std::vector<Lines> Run(const std::vector<std::string>& scripts, const Namer& namer) const;

    // What the scripts' steps wrote to standard output and error.
    std::string Console() const;

    // The image of the step focus, held by user A, written to the controller.
    static void Save(const std::string& step);

private:
    std::string ConsolePath() const;
};

// The answers "<service> <kind> <id> = <value>" each appear in the lines, in
// this order.
void ExpectAnswers(const std::vector<std::string>& lines,
                   const std::vector<std::pair<std::string, std::string>>& answers);

// "[a,b]".
std::string List(const std::vector<std::string>& items);
