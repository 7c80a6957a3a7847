/*
 * Runs probe scenarios in a child process after one discovery, and wraps the probe's text requests
 * so that a test gets bare values. InNewProcess turns the first controller's discovered key into
 * the "CTR" key its first step answers, while OnController passes on the discovered key of a
 * chosen controller. Ask, AskList and Do each start a new step on the key they are given. ImageOf,
 * Edit and WorkingController reach the images without the probe, so they belong inside a scenario,
 * in the process that ran the discovery.
 */
#include "ProbeChainTest.h"

#include <fstream>
#include <sstream>

#include "glue/Focus.h"
#include "glue/JError.h"
#include "glue/LIFORelease.h"
#include "engine/ControllerImages.h"
#include "engine/DiscoveryEngine.h"
#include "engine/ImageStore.h"
#include "engine/Images.h"
#include "model/node/controller/QScsiController.h"

namespace {

// The text after " = " of the last line.
std::string LastValue(const std::vector<std::string>& lines) {
    if (lines.empty()) return "no lines";
    // Cuts at the first separator: "get 14 8 79 = CTR1" gives "CTR1". A line without one comes
    // back whole, so an unexpected answer still shows in the assertion that compares it.
    const std::size_t at = lines.back().find(" = ");
    return at == std::string::npos ? lines.back() : lines.back().substr(at + 3);
}

}  // namespace

// "[a,b]" gives a and b, and "[]" gives no items. Text without the brackets gives one item that
// quotes it, so a comparison fails with the answer in view. The size is tested first because front
// and back need a non-empty string.
std::vector<std::string> ItemsOf(const std::string& list) {
    std::vector<std::string> items;
    if (list.size() < 2 || list.front() != '[' || list.back() != ']') return {"not a list: " + list};
    std::istringstream in(list.substr(1, list.size() - 2));
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

void ProbeChainTest::InNewProcess(const std::function<void(Probe&, const std::string&)>& scenario) const {
    InChild([&] {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        ASSERT_NE(engine.ControllersBegin(), engine.ControllersEnd());
        {
            // The inner block destroys the probe before ReleaseAll runs.
            Probe probe;
            const std::string key =
                LastValue(probe.Run("step A " + engine.ControllersBegin()->GetFocus().GetKey() + "\nget 14 8 79"));
            ASSERT_EQ(key.rfind("CTR", 0), 0u) << key;
            scenario(probe, key);
        }
        Glue::LIFOReleaser::ReleaseAll();
    });
}

std::string ProbeChainTest::Ask(Probe& probe, const std::string& key, const std::string& get) {
    return LastValue(probe.Run("step A " + key + "\nget " + get));
}

ProbeChainTest::Lines ProbeChainTest::AskList(Probe& probe, const std::string& key, const std::string& get) {
    return ItemsOf(Ask(probe, key, get));
}

// Keeps the order of the report and drops lines only by how they begin; a line that merely
// contains "get " further on stays.
ProbeChainTest::Lines ProbeChainTest::Do(Probe& probe, const std::string& key, const std::string& lines) {
    Lines kept;
    for (const std::string& line : probe.Run("step A " + key + "\n" + lines))
        if (line.rfind("factory ", 0) != 0 && line.rfind("get ", 0) != 0 && line.rfind("set ", 0) != 0)
            kept.push_back(line);
    return kept;
}

Images::ConcreteControllerImage& ProbeChainTest::ImageOf(const std::string& key) {
    return *Images::ImageImpl::Instance()->ImageOf(Glue::Focus(key));
}

void ProbeChainTest::Edit(const std::string& key, const std::function<void(QScsiController&)>& edit) {
    QScsiController& controller = *ImageOf(key).GetController();
    // Declared before the edit so that the guard spans the whole call.
    ActiveControllerGuard guard(controller);
    edit(controller);
}

void ProbeChainTest::OnController(const std::function<void(Probe&, const std::string&)>& scenario,
                                  std::size_t index) const {
    InChild([&] {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        std::vector<std::string> keys;
        for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd(); ++key)
            keys.push_back(key->GetFocus().GetKey());
        // Checked before the probe exists, since keys[index] below has no range check of its own.
        ASSERT_GT(keys.size(), index);
        {
            Probe probe;
            scenario(probe, keys[index]);
        }
        Glue::LIFOReleaser::ReleaseAll();
    });
}

CountedHandle<ControllerImageContext> ProbeChainTest::ImageOf(const std::string& key, JError& error) {
    Images::ImageManager images;
    const Glue::Focus focus(key);
    return images.GetImage(Glue::User("A"), focus, Glue::StateTag(images.GetStateTag(focus).ToString(), false), error);
}

QScsiController* ProbeChainTest::WorkingController(const std::string& key) {
    JError error;
    CountedHandle<ControllerImageContext> context = ImageOf(key, error);
    EXPECT_EQ(error.GetCode(), 0);
    Images::ControllerImage* image = context.Get() ? context.Get()->GetImage() : nullptr;
    return image ? image->GetController() : nullptr;
}

// Truncation leaves only the text of the latest call. The stream closes on return, so the text is
// in the file before the child process ends.
void ProbeChainTest::Keep(const std::string& text) const {
    std::ofstream out(Folder() + "/kept.txt", std::ios::trunc);
    out << text;
}

std::string ProbeChainTest::Kept() const { return vlm::support::ReadFile(Folder() + "/kept.txt"); }
