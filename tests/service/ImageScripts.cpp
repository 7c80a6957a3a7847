/*
 * Runs each script against a discovered controller in a child process and brings its answers back
 * through a file, because the parent cannot see the child's memory. In the child, names become
 * that process's texts, the steps up to each "save" run as one part through the probe, and the
 * save then commits the image. Answers get their names back before they are written. The remaining
 * helpers check such answers and spell lists the way the answers do.
 */
#include "ImageScripts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "glue/Focus.h"
#include "glue/LIFORelease.h"
#include "engine/ControllerImageContext.h"
#include "engine/DiscoveryEngine.h"
#include "engine/Images.h"
#include "model/parts/ErrorReceiver.h"

namespace {

class Recorder : public Error::ErrorReceiver {
public:
    void ReceiveError(const JError& error) override { codes.push_back(error.GetCode()); }
    std::vector<int> codes;
};

// Standard output and error go to a file while it lives.
class ConsoleToFile {
public:
    explicit ConsoleToFile(const std::string& path) {
        // Text still buffered belongs to the old destination, so it is flushed before the
        // descriptors change.
        std::fflush(stdout);
        std::fflush(stderr);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // The order fixes saved_[0] as output and saved_[1] as error, which the destructor relies
        // on. If the file did not open, both are still saved and output stays where it was.
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            saved_.push_back(dup(fd));
            if (file >= 0) dup2(file, fd);
        }
        if (file >= 0) close(file);
    }
    ~ConsoleToFile() {
        // Flushed while the file is still in place; later, the buffered text would land on the
        // restored console.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_[0], STDOUT_FILENO);
        dup2(saved_[1], STDERR_FILENO);
        for (int fd : saved_) close(fd);
    }
    // A copy would restore and close the same saved descriptors a second time.
    ConsoleToFile(const ConsoleToFile&) = delete;
    ConsoleToFile& operator=(const ConsoleToFile&) = delete;

private:
    std::vector<int> saved_;
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty text matches at every position, so the loop would never end.
    if (from.empty()) return;
    // The search resumes behind the inserted text: replacing "a" by "aa" in "ba" gives "baa" and
    // stops, instead of matching its own result.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

}  // namespace

std::vector<ImageScriptTest::Lines> ImageScriptTest::Run(const std::vector<std::string>& scripts,
                                                         const Namer& namer) const {
    std::vector<Lines> outputs;
    for (const std::string& script : scripts) {
        const std::string file = Folder() + "/script-output.txt";
        // Keeps a child that ends early from passing off the previous script's answers as its own.
        std::remove(file.c_str());
        InChild([&] {
            std::string out;
            {
                DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
                engine.Discover();
                Service::Testing::ServiceProbe probe;
                const Names names = namer(engine, probe);
                ASSERT_FALSE(names.empty());
                ASSERT_FALSE(names.front().second.empty());
                std::string text = script;
                for (const auto& [name, value] : names) ReplaceAll(text, name, value);
                std::string part;
                const auto run = [&] {
                    Lines answers;
                    {
                        const ConsoleToFile console(ConsolePath());
                        answers = probe.Run(part);
                    }
                    for (std::string got : answers) {
                        // Goes backwards so that a later, longer text wins: with "C1" and then
                        // "C1-0", going forwards would turn "C1-0" into the first name plus "-0".
                        for (auto it = names.rbegin(); it != names.rend(); ++it) ReplaceAll(got, it->second, it->first);
                        out += got + "\n";
                    }
                    part.clear();
                };
                std::istringstream in(text);
                for (std::string line; std::getline(in, line);) {
                    if (line != "save") {
                        part += line + "\n";
                        continue;
                    }
                    // The steps gathered so far must run first, or the save would miss their
                    // changes.
                    run();
                    Save(names.front().second);
                }
                run();
            }
            // Comes after the block so that the probe is already destroyed.
            Glue::LIFOReleaser::ReleaseAll();
            std::ofstream(file) << out;
        });
        Lines lines;
        std::istringstream in(vlm::support::ReadFile(file));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        outputs.push_back(lines);
    }
    return outputs;
}

std::string ImageScriptTest::ConsolePath() const { return Folder() + "/console.txt"; }

std::string ImageScriptTest::Console() const { return vlm::support::ReadFile(ConsolePath()); }

void ImageScriptTest::Save(const std::string& step) {
    Images::ImageManager images;
    // The state tag is asked of the same manager and focus as the image.
    const Glue::Focus focus(step);
    JError error;
    CountedHandle<ControllerImageContext> context =
        images.GetImage(Glue::User("A"), focus, images.GetStateTag(focus), error);
    ASSERT_EQ(error.GetCode(), 0);
    ASSERT_NE(context.Get(), nullptr);
    ASSERT_TRUE(context.Get()->HasImage());
    Recorder recorder;
    context.Get()->GetImage()->Commit(recorder);
    EXPECT_TRUE(recorder.codes.empty());
}

void ExpectAnswers(const std::vector<std::string>& lines,
                   const std::vector<std::pair<std::string, std::string>>& answers) {
    std::size_t at = 0;
    for (const auto& [value, want] : answers) {
        const std::string line = value + " = " + want;
        const auto found = std::find(lines.begin() + std::ptrdiff_t(at), lines.end(), line);
        EXPECT_NE(found, lines.end()) << "no \"" << line << "\" after line " << at << " in:\n"
                                      << ::testing::PrintToString(lines);
        // A missing answer leaves the position alone, so the later ones are still looked for from
        // the last match.
        if (found != lines.end()) at = std::size_t(found - lines.begin()) + 1;
    }
}

std::string List(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
    return text + "]";
}
