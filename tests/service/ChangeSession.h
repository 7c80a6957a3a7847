// A request session on the first controller of a simulated machine, for the
// tests of the services that change a configuration: the probe of request
// steps, the controller's key in its image, keys below it, and the save of
// the image to the controller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ServiceChainTest.h"
#include "ServiceProbe.h"
#include "engine/ControllerImageContext.h"
#include "model/keys/CountedHandle.h"

class QScsiController;

namespace Service::Testing {

using Lines = std::vector<std::string>;

// The text after " = " of the last line that starts with "<prefix> = ".
std::string ValueOf(const Lines& lines, const std::string& prefix);
// The lines that start with two blanks: the hooks and errors of the commands.
Lines EventsOf(const Lines& lines);
// "[a,b]", as the probe writes a list.
std::string Join(const Lines& parts);
// A value the lines must show: "<service> <kind> <id>" and its text.
struct Expected {
    std::string get;
    std::string value;
};
void ExpectValues(const Lines& lines, const std::vector<Expected>& expected);
// Whether the journal lines hold a change-configuration write (BMIC 0x54)
// of the logical drive.
// Whether the journal holds a BMIC write of the logical drive with one of the commands (hex bytes).
bool SentBmicWrite(const Lines& journal, int logicalDrive, const std::vector<std::string>& commands);
bool SentChangeConfiguration(const Lines& journal, int logicalDrive);

class ChangeSession {
public:
    // Discovers the machine's controllers; the session works on the first.
    ChangeSession();
    ~ChangeSession();

    Lines Run(const std::string& script) { return probe_.Run(script); }
    // The controller's key, and the keys of an array, a logical drive of an
    // array and a physical drive of the controller below it.
    const std::string& Controller() const { return controller_; }
    std::string Array(int number) const;
    std::string LogicalDrive(int array, int number) const;
    std::string PhysicalDrive(int deviceIndex) const;
    // The controller's image held by user "A" at the running stamp, in a
    // context for the key (the controller's by default); empty when refused.
    CountedHandle<ControllerImageContext> Image(const std::string& key = "");
    // The controller the image's requests edit.
    QScsiController* Working();
    // "SAVE": writes the image to the controller; the codes it reported.
    std::vector<int> Save();
    // Each array of the working controller with its data drives and spares,
    // then each logical drive with its RAID code, stripe size and size.
    Lines Layout();

private:
    ServiceProbe probe_;
    std::string controller_;
};

}  // namespace Service::Testing

class ChangeChainTest : public ServiceChainTest {
protected:
    // Runs the scenario in a new process over the machine file as it stands.
    void InSession(const std::function<void(Service::Testing::ChangeSession&)>& scenario) const;
    // Lines a scenario keeps for the test after its process ended.
    void Keep(const std::string& name, const Service::Testing::Lines& lines) const;
    Service::Testing::Lines Kept(const std::string& name) const;
};
