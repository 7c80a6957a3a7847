/*
 * Answers three page tags of its own: the message flags of the error service, the save flags of
 * the save service, and a menu of configuration tasks. The menu joins two id lists of the task
 * service and takes texts and links from a fixed table. The remaining tags go to WriteCommonTag
 * with the common and task services.
 */
#include "pages/menus/PxUB00.h"

#include <cstdint>
#include <vector>

#include "common/ServiceIds.h"
#include "dialog/ChoiceDisplay.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "pages/common/PxCommon.h"
#include "pages/errors/PxError.h"

namespace {

constexpr int kTasks = 237;  // page tag and the assisted task list
// This is the id of a list asked from the task service. The row 19 in TaskTable is a choice id and
// has nothing to do with it.
constexpr int kArrayTasks = 19;

const ChoiceTable& TaskTable() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. Some rows share their text and differ in the link, such as 19 and 20 or 156 and
    // 157, so the id decides which page opens. Row 8 has a description but an empty link.
    static const ChoiceTable table{
        {167, ChoiceEntry{}},
        {21, EntryWithDescription("PX_TAG_CREATE_LDRIVE", "UB-CD-00.htm")},
        {22, EntryWithDescription("PX_TAG_CREATE_RESOURCE_VOLUME", "UB-CRV-00.htm")},
        {78, EntryWithDescription("PX_TAG_MIGRATE_LDRIVE", "UB-MVD-00.htm")},
        {27, EntryWithDescription("PX_TAG_DELETE_LDRIVE", "UB-DD-00.htm")},
        {18, EntryWithDescription("PX_TAG_CONTROLLER_SETTINGS", "UB-CS-00.htm")},
        {156, EntryWithDescription("PX_TAG_SSP_SETTINGS", "UB-SP-00.htm")},
        {157, EntryWithDescription("PX_TAG_SSP_SETTINGS", "UB-SPV2-00.htm")},
        {41, EntryWithDescription("PX_TAG_EXTEND_LDRIVE", "UB-XD-00.htm")},
        {8, EntryWithDescription("PX_TAG_ARRAY_MANAGEMENT", "")},
        {19, EntryWithDescription("PX_TAG_CREATE_ARRAY", "AM-CA-00.htm")},
        {20, EntryWithDescription("PX_TAG_CREATE_ARRAY", "AM-CA-SM-00.htm")},
        {38, EntryWithDescription("PX_TAG_EXPAND_ARRAY", "AM-EA-00.htm")},
        {4, EntryWithDescription("PX_TAG_ASSIGN_SPARE_ARRAY", "AM-AS-00.htm")},
        {154, EntryWithDescription("PX_TAG_SPARE_MANAGEMENT", "AM-SM-00.htm")},
        {30, EntryWithDescription("PX_TAG_REMOVE_SPARE_ARRAY", "AM-RS-00.htm")},
        {26, EntryWithDescription("PX_TAG_DELETE_ARRAY", "AM-DA-00.htm")},
        {16, EntryWithDescription("PX_TAG_CLEAR_CONFIG", "UB-CC-00.htm")},
    };
    return table;
}

}  // namespace

PxUB00::PxUB00(const ServiceHandle& common, const ServiceHandle& task, const ServiceHandle& errors,
               const ServiceHandle& save)
    : common_(common), task_(task), errors_(errors), save_(save) {}

// The members release the handles last to first.
PxUB00::~PxUB00() = default;

bool PxUB00::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(task_) && IsValidService(errors_) &&
           IsValidService(save_);
}

void PxUB00::WriteTagId(int pageTagId, OutputCallback& out) {
    switch (pageTagId) {
        case ValueId::kHasError: WriteMessageFlags(errors_, out); break;
        case ValueId::kIsSavePossible: WriteSaveFlags(save_, out); break;
        case kTasks: WriteTasks(out); break;
        default: WriteCommonTag(pageTagId, common_, task_, out); break;
    }
}

void PxUB00::WriteTasks(OutputCallback& out) {
    std::vector<std::int32_t> ids = task_.Get()->GetIntList(kTasks);
    const std::vector<std::int32_t> arrayTasks = task_.Get()->GetIntList(kArrayTasks);
    // Array tasks follow the general ones in a single list: 21, 27 and then 19, 38 give 21, 27,
    // 19, 38. Nothing is sorted or removed, so an id present in both lists is passed on twice.
    ids.insert(ids.end(), arrayTasks.begin(), arrayTasks.end());
    ChoiceDisplay(out).WriteChoiceList(CommandId::kNoCommand, TaskTable(), ids, 0);
}
