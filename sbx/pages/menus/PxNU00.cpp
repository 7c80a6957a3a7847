/*
 * Answers the task menu tag with the message flags of the error service, followed by the list of
 * tasks the task service offers. The service supplies only choice ids and their order; texts and
 * links come from the constant table kTasks. Other tags go to WriteCommonTag with the common and
 * error services.
 */
#include "pages/menus/PxNU00.h"

#include <cstdint>
#include <vector>

#include "common/ServiceIds.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "pages/common/PxCommon.h"
#include "pages/errors/PxError.h"

namespace {

// Ids 64 and 65 share their texts and differ only in the link, so the id the service sends decides
// which express page opens. The row for 167 is empty and has no link.
const ChoiceTable kTasks{
    {167, ChoiceEntry{}},
    {64, PageTextEntry("PX_TAG_EXPRESS_CONFIG", "PX_TAG_EXPRESS_CONFIG_DESC", "LB-CC00.htm")},
    {65, PageTextEntry("PX_TAG_EXPRESS_CONFIG", "PX_TAG_EXPRESS_CONFIG_DESC", "LB-00.htm")},
    {165, PageTextEntry("PX_TAG_ASSISTED_CONFIG", "PX_TAG_ASSISTED_CONFIG_DESC", "UB-00.htm")},
    {5, PageTextEntry("PX_TAG_ADVANCED_CONFIG", "PX_TAG_ADVANCED_CONFIG_DESC", "AV-Mode.htm")},
    {158, PageTextEntry("PX_TAG_SWITCH_CONFIG", "PX_TAG_SWITCH_CONFIG_DESC", "SW-01.htm")},
    {12, PageTextEntry("PX_TAG_AV_FLASH_FIRMWARE", "PX_TAG_AV_FLASH_FIRMWARE_DESC", "AV-FF-01.htm")},
};

}  // namespace

PxNU00::PxNU00(const ServiceHandle& common, const ServiceHandle& errors, const ServiceHandle& tasks)
    : common_(common), errors_(errors), tasks_(tasks) {}

// The members release the handles last to first.
PxNU00::~PxNU00() = default;

const ChoiceTable& PxNU00::TaskTable() { return kTasks; }

bool PxNU00::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(errors_) && IsValidService(tasks_);
}

void PxNU00::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId == ValueId::kConfigTasks)
        WriteTasks(out);
    else
        WriteCommonTag(pageTagId, common_, errors_, out);
}

void PxNU00::WriteTasks(OutputCallback& out) {
    WriteMessageFlags(errors_, out);
    const std::vector<std::int32_t> tasks = tasks_.Get()->GetIntList(ValueId::kConfigTasks);
    ChoiceDisplay(out).WriteChoiceList(CommandId::kNoCommand, kTasks, tasks, 0);
}
