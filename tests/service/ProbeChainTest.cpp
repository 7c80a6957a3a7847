#include "ProbeChainTest.h"

#include <sstream>

#include "dialog/glue/Focus.h"
#include "dialog/glue/LIFORelease.h"
#include "engine/ControllerImages.h"
#include "engine/DiscoveryEngine.h"
#include "engine/ImageStore.h"
#include "model/QScsiController.h"

namespace {

// The text after " = " of the last line.
std::string LastValue(const std::vector<std::string>& lines) {
    if (lines.empty()) return "no lines";
    const std::size_t at = lines.back().find(" = ");
    return at == std::string::npos ? lines.back() : lines.back().substr(at + 3);
}

}  // namespace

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
    ActiveControllerGuard guard;
    controller.Activate();
    edit(controller);
}
