// Request steps through the probe over the real chain, each scenario in a
// new process after one discovery, with the key of the first controller's
// image and a way to the image itself, or with the discovered key of any
// controller; what a scenario hands back to the test crosses in a file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ServiceChainTest.h"
#include "ServiceProbe.h"
#include "engine/ControllerImageContext.h"
#include "model/keys/CountedHandle.h"

class JError;
class QScsiController;

namespace Images {
class ConcreteControllerImage;
}

class ProbeChainTest : public ServiceChainTest {
protected:
    using Lines = std::vector<std::string>;
    using Probe = Service::Testing::ServiceProbe;
    using ServiceChainTest::ServiceChainTest;

    void InNewProcess(const std::function<void(Probe& probe, const std::string& key)>& scenario) const;

    // The value one Get of a new step on the key answers, and a list value's items.
    static std::string Ask(Probe& probe, const std::string& key, const std::string& get);
    static Lines AskList(Probe& probe, const std::string& key, const std::string& get);
    // One step on the key: its commands with what each reported, without the
    // factory's and the services' own lines.
    static Lines Do(Probe& probe, const std::string& key, const std::string& lines);

    static Images::ConcreteControllerImage& ImageOf(const std::string& key);
    // Edits the controller the image's requests now edit, with it active.
    static void Edit(const std::string& key, const std::function<void(QScsiController&)>& edit);

    // In a new process after one discovery: the scenario with the discovered
    // key of the index-th controller.
    void OnController(const std::function<void(Probe&, const std::string&)>& scenario, std::size_t index = 0) const;
    // The image of the key's controller as a request of user "A" with the
    // running stamp gets it, the stamp left as it is; its working controller
    // (null without one).
    static CountedHandle<ControllerImageContext> ImageOf(const std::string& key, JError& error);
    static QScsiController* WorkingController(const std::string& key);

    // A text for the test from the child, and the text kept last.
    void Keep(const std::string& text) const;
    std::string Kept() const;
};

// The items of a list value "[a,b]".
std::vector<std::string> ItemsOf(const std::string& list);
