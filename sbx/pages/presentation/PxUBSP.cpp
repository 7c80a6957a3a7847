/*
 * Writes the page variables for four selective storage presentation steps, as script assignments
 * sent to an output callback. Each request first goes to the shared step services, which answer
 * the common tags; what they leave is matched against the step's own tags, and a tag nobody knows
 * writes nothing. Values are read from services that answer for whatever they are focused on, so
 * focusing must come before reading. The handles are used without a check, so a page's IsValid has
 * to hold before its WriteTagId is called.
 */
#include "pages/presentation/PxUBSP.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "glue/Focus.h"
#include "pages/common/ListPageServices.h"
#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"

namespace {

constexpr int kDriveChoices = 222;  // page tag and list of the logical drives' keys
constexpr int kHasRemovedAccess = 92;
constexpr int kAllDrives = 109;

// Command ids that the choice writers turn into words for the page script. The tests see
// kStateCommand as SSP_STATE, kAddAccess as ADD_ACCESS_FOR and kRemoveConnectionName as
// REMOVE_CONN_NAME.
constexpr int kStateCommand = 71;
constexpr int kAddAccess = 7;
constexpr int kRemoveAccess = 65;
constexpr int kConnectionName = 17;
constexpr int kRemoveConnectionName = 66;

// The disable row comes first and becomes option[0], while the parameters take the enable
// description first. Swapped arguments still compile and put each description under the wrong
// choice.
ChoiceTable MakeStateTable(const char* enableDescription, const char* disableDescription) {
    return {
        {Service::Choice::kDisable, {PageTextCall("PX_TAG_DISABLE"), PageTextCall(disableDescription), ""}},
        {Service::Choice::kEnable, {PageTextCall("PX_TAG_ENABLE"), PageTextCall(enableDescription), ""}},
    };
}

// Checks the option whose choice equals the current state. A state that is neither enable nor
// disable leaves both options unchecked.
void WriteStateChoices(const StepServices& services, const ChoiceTable& table, int pageTagId, OutputCallback& out) {
    if (services.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId == ValueId::kSspState)
        ChoiceDisplay(out).WriteChoiceTable(kStateCommand, table, services.values.Get()->GetInt(ValueId::kSspState));
}

// Both lists belong to the drive the values service is focused on at this moment, so the caller
// focuses it first. Options follow the first list; an adapter found only in the second gives no
// option.
void WriteAdapterChoices(const ServiceHandle& values, ChoiceDisplay& display) {
    const std::vector<std::string> adapters = values.Get()->GetStringList(ValueId::kHbaWwIds);
    const std::vector<std::string> withAccess = values.Get()->GetStringList(ValueId::kHbaWwIdsWithAccess);
    display.WriteHostAdapterChoices(kAddAccess, kRemoveAccess, kConnectionName, kRemoveConnectionName, values, adapters,
                                    withAccess);
}

// A service that cannot be focused is left as it is, without an error.
void Focus(const ServiceHandle& service, const std::string& key) {
    if (Service::Focussable* focussable = AsFocussable(service)) focussable->SetFocus(key);
}

// False for a text that does not parse as well as for a key that stops above the drive level, such
// as CTR0001-.
bool NamesLogicalDrive(const std::string& key) {
    Glue::Focus focus;
    return focus.Parse(key) && focus.HasLogicalDrive();
}

}  // namespace

// The members release the handles last to first.

PxUBSP01::PxUBSP01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values,
                   const ServiceHandle& item)
    : services_(common, focus, values), item_(item) {}

PxUBSP01::~PxUBSP01() = default;

bool PxUBSP01::IsValid() const { return Presentation::IsValid() && services_.IsValid() && IsValidService(item_); }

void PxUBSP01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out) || pageTagId != kDriveChoices) return;
    // The tests see item_ focused on each listed drive in turn, so it ends on the last one, not on
    // the drive it had before.
    ListPageServices::WriteFocusList(services_.values, kDriveChoices, item_, true, out);
}

PxUBSP02::PxUBSP02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxUBSP02::~PxUBSP02() = default;

bool PxUBSP02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBSP02::WriteTagId(int pageTagId, OutputCallback& out) {
    WriteStateChoices(services_, StateTable(), pageTagId, out);
}

const ChoiceTable& PxUBSP02::StateTable() {
    // Built on the first call and then shared by every object of the class, so the returned
    // reference stays valid until the program ends.
    static const ChoiceTable table = MakeStateTable("PX_TAG_SSP_ENABLE_DESC", "PX_TAG_SSP_DISABLE_DESC");
    return table;
}

PxUBSPV201::PxUBSPV201(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxUBSPV201::~PxUBSPV201() = default;

bool PxUBSPV201::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBSPV201::WriteTagId(int pageTagId, OutputCallback& out) {
    WriteStateChoices(services_, StateTable(), pageTagId, out);
}

const ChoiceTable& PxUBSPV201::StateTable() {
    static const ChoiceTable table = MakeStateTable("PX_TAG_SSPV2_ENABLE_DESC", "PX_TAG_SSPV2_DISABLE_DESC");
    return table;
}

PxUBSP03::PxUBSP03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values,
                   const ServiceHandle& item)
    : services_(common, focus, values), item_(item) {}

PxUBSP03::~PxUBSP03() = default;

bool PxUBSP03::IsValid() const { return Presentation::IsValid() && services_.IsValid() && IsValidService(item_); }

void PxUBSP03::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    Service::GetService& values = *services_.values.Get();
    switch (pageTagId) {
        case ValueId::kSspState:
            // Any state other than enabled redirects, including one that is neither enabled nor
            // disabled.
            out.Write(JsAssignBool("redirect", values.GetInt(ValueId::kSspState) != Service::Choice::kEnable));
            break;
        case kHasRemovedAccess:
            out.Write(JsAssignBool("hasRemovedAccess", values.GetInt(kHasRemovedAccess) == Service::Choice::kYes));
            break;
        case ValueId::kHbaWwIds: {
            ChoiceDisplay display(out);
            WriteAdapterChoices(services_.values, display);
            break;
        }
        case kAllDrives: WriteAllDrives(out); break;
        default: break;
    }
}

// Each drive's list is written with both services focused on it; afterwards
// they go back to the page's own drive, so that later variables and the
// check marks the user acts on describe that drive. A controller key is
// never sent to the presentation service.
void PxUBSP03::WriteAllDrives(OutputCallback& out) {
    // Copied before the loop moves any focus. The focus and values handles may hold the same
    // service, and reading this afterwards would then give the last drive of the list.
    const std::string own = services_.focus.Get()->GetString(ValueId::kFocus);
    out.Write(JsDeclareArray("hbaOptions"));
    out.Write(JsDeclareArray("logicalDrive"));
    const std::vector<std::string> keys = services_.values.Get()->GetStringList(kDriveChoices);
    std::uint32_t i = 0;
    for (const std::string& key : keys) {
        out.Write(JsAssignString(JsIndex("logicalDrive", i), ServiceText(key)));
        const std::string element = JsIndexByKey("hbaOptions", ServiceText(key));
        out.Write(JsDeclareArray(element));
        // The item service must be on this drive before its ldriveId is read below.
        Focus(item_, key);
        if (i == 0) out.Write(JsAssignString("connectionNameFocus", ServiceText(key)));
        out.Write(JsAssignString(element + ".ldriveId", ServiceText(item_.Get()->GetString(ValueId::kLdriveId))));
        // The host-mode flag and the adapter lists below are read from this focus.
        Focus(services_.values, key);
        if (i == 0)
            out.Write(JsAssignBool("controllerHasHostMode",
                                   services_.values.Get()->GetInt(ValueId::kHasHostModes) == Service::Choice::kYes));
        // A new display for each drive, named after its array element, so options become
        // hbaOptions["CTR0001-ARY0000-LD0000-"][0] and so on, and the counts of two drives do not
        // overwrite each other.
        ChoiceDisplay display(out);
        display.SetOptionName(element);
        display.SetCountName(element + ".numChoices");
        WriteAdapterChoices(services_.values, display);
        ++i;
    }
    out.Write(JsAssignNumber("numLogicalDrives", i));
    // With no keys the loop moved no focus, so there is nothing to put back.
    if (!keys.empty() && NamesLogicalDrive(own)) {
        Focus(item_, own);
        Focus(services_.values, own);
    }
}
