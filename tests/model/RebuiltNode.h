// Helpers of the tests over a node rebuilt from its simulated controller: an
// edit of the machine file's parsed form, and the rebuild an image runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "Machine.h"
#include "model/node/controller/QScsiController.h"

// The machine after an edit of its first controller.
inline std::string Edited(const std::string& text, const std::function<void(vlmsim::Controller&)>& edit) {
    std::string error;
    std::optional<vlmsim::Machine> machine = vlmsim::ParseMachine(text, error);
    if (!machine) {
        ADD_FAILURE() << error;
        return text;
    }
    edit(machine->controllers.at(0));
    return vlmsim::FormatMachine(*machine);
}

// As an image takes the lock: the first rebuild finds it, the second loads.
inline void Populate(QScsiController& node) {
    node.Refresh();
    node.Lock();
    node.Refresh();
}
