// Reads every controller of the machine in a fresh process through the real
// chain and prints its configuration as sorted lines, so that a walk's result
// is checked against what the controllers hold afterwards:
//   <n> array <letter> data <bus:target>... spares <bus:target>...
//   <n> logical <number> array <letter> raid <code> stripe <sectors> size <sectors> accelerator <0|1> geometry <code>
//   <n> drive <bus:target>
//   <n> settings rebuild <priority> expand <priority> cache <read>/<write> surface <delay>
//   <n> controller
//   <n> controller unread <error code>   (no image of it could be read)
// <n> is the controller's place in discovery order, from 1.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "atoms/ControllerFields.h"
#include "dialog/glue/Focus.h"
#include "dialog/glue/JError.h"
#include "dialog/glue/LIFORelease.h"
#include "dialog/glue/StateTag.h"
#include "dialog/glue/User.h"
#include "engine/ControllerImageContext.h"
#include "engine/DiscoveryEngine.h"
#include "engine/Images.h"
#include "model/QArray.h"
#include "model/QLogicalDrive.h"
#include "model/QScsiController.h"

namespace {

std::string Location(const QPhysicalDrive& drive) {
    return std::to_string(drive.GetBus()) + ":" + std::to_string(drive.GetTarget());
}

std::string ArrayLetter(std::uint16_t number) { return std::string(1, static_cast<char>('A' + number)); }

void ReadController(int n, QScsiController& node, std::vector<std::string>& lines) {
    ActiveControllerGuard guard;
    node.Activate();
    const std::string prefix = std::to_string(n) + " ";
    lines.push_back(prefix + "controller");
    lines.push_back(prefix + "settings rebuild " + std::to_string(RebuildPriorityAtom().Value()) + " expand " +
                    std::to_string(ExpandPriorityAtom().Value()) + " cache " +
                    std::to_string(CacheReadPercentAtom().Value()) + "/" +
                    std::to_string(CacheWritePercentAtom().Value()) + " surface " +
                    std::to_string(SensedSurfaceDelayAtom().Value()));
    for (std::uint16_t d = 0; d < kContainerCapacity<QPhysicalDrive>; ++d)
        if (const QPhysicalDrive* drive = node.GetPhysicalDrives().Get(d)) lines.push_back(prefix + "drive " + Location(*drive));
    for (std::uint16_t a = 0; a < kContainerCapacity<QArray>; ++a) {
        const QArray* array = node.GetArrays().Get(a);
        if (array == nullptr) continue;
        const std::string letter = ArrayLetter(array->GetNumber());
        std::string line = prefix + "array " + letter + " data";
        for (std::uint16_t d = 0; d < kContainerCapacity<QPhysicalDrive>; ++d)
            if (const QPhysicalDrive* drive = array->GetDrives().Get(d)) line += " " + Location(*drive);
        line += " spares";
        for (std::uint16_t s = 0; s < array->GetDrives().GetSpareCount(); ++s)
            if (const QPhysicalDrive* spare = array->GetDrives().GetSpare(s)) line += " " + Location(*spare);
        lines.push_back(line);
        for (std::uint16_t l = 0; l < kContainerCapacity<QLogicalDrive>; ++l) {
            const QLogicalDrive* drive = array->GetLogicalDrives().Get(l);
            if (drive == nullptr) continue;
            std::uint16_t stripe = 0;
            std::uint8_t accelerator = 0;
            drive->GetStripeSize(stripe).GetArrayAcceleratorEnabled(accelerator);
            char geometry[8];
            std::snprintf(geometry, sizeof geometry, "0x%x", drive->GetGeometryCode());
            std::ostringstream text;
            text << prefix << "logical " << int(drive->GetNumber()) << " array " << letter << " raid "
                 << int(drive->GetRaidCode()) << " stripe " << stripe << " size " << drive->GetSize()
                 << " accelerator " << int(accelerator) << " geometry " << geometry;
            lines.push_back(text.str());
        }
    }
}

}  // namespace

int main() {
    std::vector<std::string> lines;
    {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        Images::ImageManager images;
        const Glue::User user("READBACK");
        int n = 0;
        for (auto it = engine.ControllersBegin(); it != engine.ControllersEnd(); ++it) {
            ++n;
            Glue::Focus focus;
            focus.SetDiscovery(it->GetFocus().GetDiscovery());
            JError error;
            CountedHandle<ControllerImageContext> context = images.GetImage(user, focus, Glue::StateTag(), error);
            Images::ControllerImage* image = context.Get() != nullptr ? context.Get()->GetImage() : nullptr;
            if (error.GetCode() != 0 || image == nullptr || image->GetController() == nullptr) {
                lines.push_back(std::to_string(n) + " controller unread " + std::to_string(error.GetCode()));
                continue;
            }
            ReadController(n, *image->GetController(), lines);
        }
    }
    Glue::LIFOReleaser::ReleaseAll();
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) std::cout << line << "\n";
    return 0;
}
