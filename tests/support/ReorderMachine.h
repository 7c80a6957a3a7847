// A machine for the renumbering tests: an Oskrin controller with eight drives
// and single-drive logical drives 0, 1, 3 and 5, so that numbers 2 and 4 are gaps.
#pragma once

#include <string>

namespace vlm::support {

inline std::string ReorderMachine() {
    std::string text =
        "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.84\"\n"
        "identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114070 "
        "board-id=0x40700E11 bus-type=2\nbuses = 2\ntargets = 4\n";
    for (int bus = 0; bus < 2; ++bus)
        for (int target = 0; target < 4; ++target)
            text += "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960\n";
    for (const int n : {0, 1, 3, 5})
        text += "logical = number=" + std::to_string(n) + " raid=0 drives=" + std::to_string(n / 4) + ":" +
                std::to_string(n % 4) + " size=2048000\n";
    return text;
}

}  // namespace vlm::support
