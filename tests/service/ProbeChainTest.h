// Request steps through the probe over the real chain, each scenario in a
// new process after one discovery, with the key of the first controller's
// image and a way to the image itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ServiceChainTest.h"
#include "ServiceProbe.h"

class QScsiController;

namespace Images {
class ConcreteControllerImage;
}

class ProbeChainTest : public ServiceChainTest {
protected:
    using Lines = std::vector<std::string>;
    using Probe = Service::Testing::ServiceProbe;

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
};

// The items of a list value "[a,b]".
std::vector<std::string> ItemsOf(const std::string& list);
