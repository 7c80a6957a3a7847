/*
 * Drives configuration-changing services for tests and reads back what they did. A session
 * discovers the controllers, keeps the image key of the first one and derives the keys of arrays
 * and drives from it. Requests go to the probe as script text, and helpers pick values, events and
 * journal commands out of the lines that come back; the layout is read from the image's controller
 * object instead. The fixture runs each scenario in a child process, so results the test needs
 * afterwards pass through files in its folder.
 */
#include "ChangeSession.h"

#include <cstdio>
#include <fstream>

#include "base/Focussable.h"
#include "common/ServiceIds.h"
#include "glue/Focus.h"
#include "glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "engine/Images.h"
#include "factory/ServiceFactory.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service::Testing {
namespace {

const Glue::User kUser("A");

// The first discovered controller's key in its image: what its focused-item
// service answers.
std::string ImageKeyOfFirstController() {
    DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
    // Discovery has to run before the range is read. With no controller the key stays empty, and
    // the prefix check in InSession then fails before the scenario starts.
    engine.Discover();
    if (engine.ControllersBegin() == engine.ControllersEnd()) return "";
    const Glue::Focus focus(engine.ControllersBegin()->GetFocus().GetKey());
    JError error;
    auto factory = CreateServiceFactory(kUser, focus, Glue::StateTag(), error);
    CountedHandle<GetService> handle = factory->CreateGetService(ServiceId::kFocussableID, focus, error);
    auto* focussable = dynamic_cast<Focussable*>(handle.Get());
    return focussable ? focussable->GetFocusKey() : "";
}

std::string Below(const std::string& parent, void (Glue::Focus::*set)(int), int number) {
    Glue::Focus focus(parent);
    (focus.*set)(number);
    return focus.GetKey();
}

}  // namespace

std::string ValueOf(const Lines& lines, const std::string& prefix) {
    std::string value = "<none>";
    for (const std::string& line : lines)
        if (line.rfind(prefix + " = ", 0) == 0) value = line.substr(prefix.size() + 3);
    return value;
}

Lines EventsOf(const Lines& lines) {
    Lines events;
    for (const std::string& line : lines)
        if (line.rfind("  ", 0) == 0) events.push_back(line.substr(2));
    return events;
}

std::string Join(const Lines& parts) {
    std::string text = "[";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
    return text + "]";
}

void ExpectValues(const Lines& lines, const std::vector<Expected>& expected) {
    for (const Expected& want : expected) {
        SCOPED_TRACE(want.get);
        EXPECT_EQ(ValueOf(lines, want.get), want.value);
    }
}

bool SentBmicWrite(const Lines& journal, int logicalDrive, const std::vector<std::string>& commands) {
    // A BMIC write: cdb 0x27, the unit in byte 1, the command in byte 6.
    char unit[3];
    // Two lower-case hex digits and the terminator fill the buffer, so the unit has to be 0 to
    // 255; 10 gives "0a".
    std::snprintf(unit, sizeof unit, "%02x", logicalDrive);
    for (const std::string& line : journal) {
        const std::size_t at = line.find(" cdb=27");
        if (at == std::string::npos || line.find(" dir=write") == std::string::npos) continue;
        const std::string cdb = line.substr(at + 5, 32);
        // Byte n starts at digit 2n, so byte 1 is at 2 and byte 6 at 12. The length check drops
        // lines whose command block has fewer than 16 bytes, where the later substr could throw.
        if (cdb.size() != 32 || cdb.substr(2, 2) != unit) continue;
        for (const std::string& command : commands)
            if (cdb.substr(12, 2) == command) return true;
    }
    return false;
}

bool SentChangeConfiguration(const Lines& journal, int logicalDrive) {
    return SentBmicWrite(journal, logicalDrive, {"54"});
}

// probe_ is declared before controller_ and so is built first; discovery runs with the probe
// already in place.
ChangeSession::ChangeSession() : controller_(ImageKeyOfFirstController()) {}

ChangeSession::~ChangeSession() = default;

std::string ChangeSession::Array(int number) const { return Below(controller_, &Glue::Focus::SetArray, number); }

std::string ChangeSession::LogicalDrive(int array, int number) const {
    return Below(Array(array), &Glue::Focus::SetLogicalDrive, number);
}

std::string ChangeSession::PhysicalDrive(int deviceIndex) const {
    return Below(controller_, &Glue::Focus::SetPhysicalDrive, deviceIndex);
}

CountedHandle<ControllerImageContext> ChangeSession::Image(const std::string& key) {
    Images::ImageManager images;
    const Glue::Focus focus(key.empty() ? controller_ : key);
    // The running stamp, not flagged: a flagged request would start a new one.
    const Glue::StateTag stamp(images.GetStateTag(focus).ToString(), false);
    JError error;
    CountedHandle<ControllerImageContext> context = images.GetImage(kUser, focus, stamp, error);
    // An error, a null handle and a context without an image all end as one empty handle, so
    // callers such as Working need a single null check.
    if (error.GetCode() != 0 || context.Get() == nullptr || !context.Get()->HasImage())
        return CountedHandle<ControllerImageContext>();
    return context;
}

QScsiController* ChangeSession::Working() {
    CountedHandle<ControllerImageContext> context = Image();
    return context.Get() != nullptr ? context.Get()->GetImage()->GetController() : nullptr;
}

std::vector<int> ChangeSession::Save() {
    // "SAVE" of the controller save service.
    std::vector<int> codes;
    // stoi stops at the blank after the digits: "error 264 'key'" gives 264. An empty result means
    // that the save reported no error.
    for (const std::string& event : EventsOf(Run("step A " + controller_ + "\nset 14 68 1\n")))
        if (event.rfind("error ", 0) == 0) codes.push_back(std::stoi(event.substr(6)));
    return codes;
}

Lines ChangeSession::Layout() {
    Lines lines;
    QScsiController* controller = Working();
    if (controller == nullptr) return lines;
    ActiveControllerGuard guard(*controller);
    const QScsiController::Arrays& arrays = controller->GetArrays();
    // Slots may be empty, so the walk covers the capacity and uses the slot index as the array's
    // number. An array of drives 0 to 2 with spare 3 gives "array 0 data 0 1 2 spares 3".
    for (uint16_t a = 0; a < arrays.GetCapacity(); ++a) {
        const QArray* array = arrays.Get(a);
        if (array == nullptr) continue;
        std::string data, spares;
        for (uint16_t i = 0; i < array->GetDrives().GetCapacity(); ++i) {
            if (array->GetDrives().Get(i)) data += " " + std::to_string(i);
            if (array->GetDrives().GetSpare(i)) spares += " " + std::to_string(i);
        }
        lines.push_back("array " + std::to_string(a) + " data" + data + " spares" + spares);
        for (uint16_t l = 0; l < array->GetLogicalDrives().GetCapacity(); ++l) {
            const QLogicalDrive* drive = array->GetLogicalDrives().Get(l);
            if (drive == nullptr) continue;
            uint16_t stripe = 0;
            drive->GetStripeSize(stripe);
            lines.push_back("  logical drive " + std::to_string(l) + " raid " + std::to_string(drive->GetRaidCode()) +
                            " stripe " + std::to_string(stripe) + " size " + std::to_string(drive->GetSize()));
        }
    }
    return lines;
}

}  // namespace Service::Testing

void ChangeChainTest::Keep(const std::string& name, const Service::Testing::Lines& lines) const {
    std::ofstream out(Folder() + "/" + name);
    for (const std::string& line : lines) out << line << "\n";
}

Service::Testing::Lines ChangeChainTest::Kept(const std::string& name) const {
    Service::Testing::Lines lines;
    // A missing file gives an empty list.
    std::ifstream in(Folder() + "/" + name);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void ChangeChainTest::InSession(const std::function<void(Service::Testing::ChangeSession&)>& scenario) const {
    InChild([&] {
        {
            // The session has its own block so that it is destroyed before ReleaseAll runs.
            Service::Testing::ChangeSession session;
            ASSERT_EQ(session.Controller().rfind("CTR", 0), 0u) << session.Controller();
            scenario(session);
        }
        Glue::LIFOReleaser::ReleaseAll();
    });
}
