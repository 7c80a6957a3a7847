/*
 * Writes the script for the express steps, one page class per question. Each WriteTagId first
 * offers the id to the common tags and looks at its own id only when they decline it. The RAID,
 * spare, policy and migration steps then read the values service and either hand the choices, the
 * current setting and a command number to ChoiceDisplay or, except for the RAID step, write a
 * redirect. They call through the values handle untested, so IsValid must hold first. The save
 * steps read no value and share one table builder and one writer.
 */
#include "pages/express/PxExpress.h"

#include <cstdint>
#include <vector>

#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "pages/common/PxCommon.h"
#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"

namespace {

// Command numbers and value ids are separate ranges that overlap: 23 is both the spare command and
// the policy list, 22 both the RAID command and the current policy. Equal numbers here must not be
// merged into one constant.
constexpr int kMaxRaidChoices = 25;  // page tag and list
constexpr int kMaxRaid = 26;         // current level
constexpr int kMaxRaidCommand = 22;  // "AUTO_CONFIG_MAX_RAID"
constexpr int kSpareChoices = 24;    // page tag; the number says whether a spare is possible
constexpr int kSpare = 27;           // current spare setting
constexpr int kSpareCommand = 23;    // "AUTO_CONFIG_SPARE"
constexpr int kPolicyChoices = 23;   // page tag and list
constexpr int kPolicy = 22;
constexpr int kPolicyCommand = 20;     // "AUTO_CONFIG_POLICY"
constexpr int kMigrationChoices = 20;  // page tag and list
constexpr int kMigration = 21;
constexpr int kMigrationCommand = 21;  // "AUTO_CONFIG_MIGRATION_OPTION"

const ChoiceTable& SpareTable() {
    // Built on the first call and then shared by every page object, so nothing is constructed at
    // program start.
    static const ChoiceTable table{
        {Service::Choice::kYes, PageTextEntry("PX_TAG_YES", "PX_TAG_YES_SPARE_DESC")},
        {Service::Choice::kNo, PageTextEntry("PX_TAG_NO", "PX_TAG_NO_SPARE_DESC")},
    };
    return table;
}

const ChoiceTable& PolicyTable() {
    // The keys are the ids the policy list can deliver. Id 167 has an entry too, but a default one
    // that brings no page texts from here.
    static const ChoiceTable table{
        {2, PageTextEntry("PX_TAG_CREATE_NEW_ARRAYS", "PX_TAG_CREATE_NEW_ARRAYS_DESC")},
        {37, PageTextEntry("PX_TAG_EXPAND_EXISTING_ARRAYS", "PX_TAG_EXPAND_EXISTING_ARRAYS_DESC")},
        {167, ChoiceEntry{}},
    };
    return table;
}

const ChoiceTable& MigrationTable() {
    // Id 79 carries the yes text and 86 the no text; the ids in the list read by WriteChoiceStep
    // are matched to these keys.
    static const ChoiceTable table{
        {79, PageTextEntry("PX_TAG_YES", "PX_TAG_MIGRATE_RAID1_DRIVES_DESC")},
        {86, PageTextEntry("PX_TAG_NO", "PX_TAG_MIGRATE_NO_RAID1_DRIVES_DESC")},
    };
    return table;
}

// The list of the step, or redirect = 1 alone when it offers fewer than two.
void WriteChoiceStep(const ServiceHandle& values, int listId, int currentId, int command, const ChoiceTable& table,
                     OutputCallback& out) {
    const std::vector<std::int32_t> ids = values.Get()->GetIntList(listId);
    // A single policy such as {37} leaves no question, so only redirect = 1 is written and the
    // current setting is not read. With {2, 37} the script gets redirect = 0 and then the list.
    if (ids.size() < 2) {
        out.Write(JsAssignNumber("redirect", 1));
        return;
    }
    const std::int32_t current = values.Get()->GetInt(currentId);
    // Written even when the step is shown, so the script finds redirect defined in both cases.
    out.Write(JsAssignNumber("redirect", 0));
    ChoiceDisplay(out).WriteChoiceList(command, table, ids, current);
}

}  // namespace

bool StepServices::WriteCommonTag(int pageTagId, OutputCallback& out) const {
    // The leading :: reaches the free function. Without it the name finds this two-argument member
    // and the call does not compile.
    return ::WriteCommonTag(pageTagId, common, focus, out);
}

ChoiceTable MakeSaveChoiceTable() {
    return {
        {Service::Choice::kYes, PageTextEntry("PX_TAG_YES", "PX_TAG_YES_SAVE_DESC")},
        {Service::Choice::kNo, PageTextEntry("PX_TAG_NO", "PX_TAG_NO_SAVE_DESC")},
    };
}

void WriteSaveChoices(const ChoiceTable& table, OutputCallback& out) {
    // YES is passed where other steps pass the setting they read, so the checked answer does not
    // depend on an earlier choice.
    ChoiceDisplay(out).WriteChoiceTable(CommandId::kSave, table, Service::Choice::kYes);
}

// Each page releases its handles third to first.

PxLB01::PxLB01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

// The release order follows from the field order in StepServices, as members are destroyed in
// reverse of their declaration. Reordering those fields changes it for every page here.
PxLB01::~PxLB01() = default;

bool PxLB01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxLB01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId != kMaxRaidChoices) return;
    // The page tag doubles as the list id. Unlike the policy and migration steps, this one has no
    // redirect: even a list of one or none goes to the display.
    const std::vector<std::int32_t> ids = services_.values.Get()->GetIntList(kMaxRaidChoices);
    const std::int32_t current = services_.values.Get()->GetInt(kMaxRaid);
    ChoiceDisplay(out).WriteRaidChoices(kMaxRaidCommand, ids, current);
}

PxLB02::PxLB02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxLB02::~PxLB02() = default;

bool PxLB02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxLB02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId != kSpareChoices) return;
    // Id 24 is read as a single number here, not as a list. Any answer but yes passes the step on
    // before the current setting is read.
    if (services_.values.Get()->GetInt(kSpareChoices) != Service::Choice::kYes) {
        out.Write(JsAssignNumber("redirect", 1));
        return;
    }
    const std::int32_t current = services_.values.Get()->GetInt(kSpare);
    out.Write(JsAssignNumber("redirect", 0));
    // Both answers are offered from the whole table, as no list of allowed ids exists for this
    // step.
    ChoiceDisplay(out).WriteChoiceTable(kSpareCommand, SpareTable(), current);
}

PxLB03::PxLB03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxLB03::~PxLB03() = default;

bool PxLB03::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxLB03::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // Built once, by the first id the common tags decline, even if it is not the save tag. All
    // objects of this class share it.
    static const ChoiceTable table = MakeSaveChoiceTable();
    if (pageTagId == ValueId::kIsSavePossible) WriteSaveChoices(table, out);
}

PxLBCC01::PxLBCC01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxLBCC01::~PxLBCC01() = default;

bool PxLBCC01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxLBCC01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // Tag 23 reads list 23 and the current setting 22, and the display gets command 20.
    if (pageTagId == kPolicyChoices)
        WriteChoiceStep(services_.values, kPolicyChoices, kPolicy, kPolicyCommand, PolicyTable(), out);
}

PxLBCC02::PxLBCC02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxLBCC02::~PxLBCC02() = default;

bool PxLBCC02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxLBCC02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // Tag 20 reads list 20 and the current setting 21; the command is 21 as well, though it is a
    // different kind of number.
    if (pageTagId == kMigrationChoices)
        WriteChoiceStep(services_.values, kMigrationChoices, kMigration, kMigrationCommand, MigrationTable(), out);
}

PxLBCC03::PxLBCC03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxLBCC03::~PxLBCC03() = default;

bool PxLBCC03::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxLBCC03::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    static const ChoiceTable table = MakeSaveChoiceTable();
    // kIsSavePossible serves only as the page tag here; its value is not asked for, so the list
    // appears whatever the service would answer.
    if (pageTagId == ValueId::kIsSavePossible) WriteSaveChoices(table, out);
}

PxUBSave::PxUBSave(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxUBSave::~PxUBSave() = default;

bool PxUBSave::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBSave::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // This table is separate from those of the other two save steps, so a change to one step's
    // table leaves the others alone.
    static const ChoiceTable table = MakeSaveChoiceTable();
    if (pageTagId == ValueId::kIsSavePossible) WriteSaveChoices(table, out);
}
