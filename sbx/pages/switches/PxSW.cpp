/*
 * Two steps for configuring a switch: one lists the switches of a controller, the other writes
 * either the open tasks or the settings of one switch. Both let the common writer take the focus
 * and user tags first and write nothing for a foreign tag. Values are read from the services on
 * each call and written in a fixed order, so the output follows the order of the statements. The
 * task table is built once and then only read.
 */
#include "pages/switches/PxSW.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/ServiceIds.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "pages/common/ListPageServices.h"

namespace {

constexpr int kSwitchChoices = 45;  // page tag and the controller's switch keys
constexpr int kTasks = 230;         // page tag and the switch's open tasks
constexpr int kSettings = 231;
constexpr int kLinkState = 171;
constexpr int kMaxCommunityLength = 176;
constexpr int kIpAddress = 114;
constexpr int kGatewayAddress = 115;
constexpr int kSubnetMask = 116;

constexpr std::int32_t kActive = 1;

// Built before main, 159 entered first.
const ChoiceTable kTaskTable = [] {
    // Rows are found by task id, so the order of entry does not set the order of the options: the
    // list {158, 159} shows 158 first.
    ChoiceTable table;
    table.emplace(159, ChoiceEntry{"eval(\"message\")", PageTextCall("PX_TAG_SW_UTILITY_TEXT_DESC"),
                                   "javascript: OpenSwitchUtilityWindow( completeIpString ); "
                                   "document.mainMenuForm.submit(); return false;"});
    table.emplace(158, ChoiceEntry{PageTextCall("PX_TAG_SW_SBXQN_CONFIG"), PageTextCall("PX_TAG_SW_SBXQN_CONFIG_DESC"),
                                   "javascript: document.beginTransactionForm.submit(); return false;"});
    return table;
}();

// "<name> = new Array();" then each element's low 32 bits as a quoted decimal.
void WriteAddress(OutputCallback& out, const std::string& name, const std::string& elementName,
                  const std::vector<std::uint64_t>& parts) {
    // The name and element name are separate because some callers pass them with different
    // spacing. An empty list leaves just the array declaration.
    out.Write(JsDeclareArray(name));
    std::uint32_t i = 0;
    // The cast drops the high half: 0x1000000001 is written as "1".
    for (std::uint64_t part : parts)
        out.Write(JsAssignQuotedNumber(JsIndex(elementName, i++), static_cast<std::uint32_t>(part)));
}

}  // namespace

// The members release the handles last to first.

PxSW01::PxSW01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values,
               const ServiceHandle& switches)
    : services_(common, focus, values), switches_(switches) {}

PxSW01::~PxSW01() = default;

bool PxSW01::IsValid() const { return Presentation::IsValid() && services_.IsValid() && IsValidService(switches_); }

void PxSW01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out) || pageTagId != kSwitchChoices) return;
    // The switch keys come from the values service, while switches_ supplies the text for each.
    // Without keys, the command and a count of zero are still written.
    ListPageServices::WriteFocusList(services_.values, kSwitchChoices, switches_, true, out);
}

PxSW02::PxSW02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxSW02::~PxSW02() = default;

bool PxSW02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxSW02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId == kTasks)
        WriteTasks(out);
    else if (pageTagId == kSettings)
        WriteSettings(out);
}

void PxSW02::WriteTasks(OutputCallback& out) {
    Service::GetService& values = *services_.values.Get();
    // A link state of exactly 1 is active; 0 and 2 both give false.
    out.Write(JsAssignBool("isActive", values.GetInt(kLinkState) == kActive));
    const std::vector<std::int32_t> ids = values.GetIntList(kTasks);
    // Passing the first id as the current one checks the first option. The test for empty is
    // needed because front() on an empty vector is undefined.
    ChoiceDisplay(out).WriteChoiceList(CommandId::kNoCommand, kTaskTable, ids, ids.empty() ? 0 : ids.front());
}

void PxSW02::WriteSettings(OutputCallback& out) {
    Service::GetService& values = *services_.values.Get();
    out.Write(JsAssignString("linkState",
                             PageText(values.GetInt(kLinkState) == kActive ? "PX_TAG_ACTIVE" : "PX_TAG_INACTIVE")));
    // The slot becomes an object, a text with the slot as its parameter, and not a plain string
    // like the name below.
    PresentationWriter(out).WriteNamedObject("switchPosition", PageText("PX_TAG_SWITCH_SLOT"),
                                             ServiceText(values.GetString(ValueId::kSlot)));
    out.Write(JsAssignString("switchName", ServiceText(values.GetString(ValueId::kSwitchName))));
    // Narrowed to 32 bits before it is written as a bare number.
    out.Write(JsAssignNumber("maxCommunityString", static_cast<std::uint32_t>(values.GetQuad(kMaxCommunityLength))));
    out.Write(JsAssignString("readCommunityString", ServiceText("")));
    out.Write(JsAssignString("writeCommunityString", ServiceText("")));
    WriteAddress(out, "ip_address", "ip_address", values.GetQuadList(kIpAddress));
    // The element name ends in a space, which gives "ip_gateway_address [0]"; JavaScript allows
    // white space before the bracket, so it indexes the array declared without it.
    WriteAddress(out, "ip_gateway_address", "ip_gateway_address ", values.GetQuadList(kGatewayAddress));
    WriteAddress(out, "ip_subnet_mask", "ip_subnet_mask ", values.GetQuadList(kSubnetMask));
}
