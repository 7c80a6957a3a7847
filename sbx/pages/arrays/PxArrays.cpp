/*
 * Answers page tags for the array steps by reading values from a listing service and writing them
 * as option lists or script variables. Each WriteTagId first offers the tag to WriteCommonTag and
 * stops if that takes it; only then does it compare the tag with those of its own page. A tag that
 * matches neither writes nothing. The pages declare no field but services_, so the values are read
 * anew for each tag. The add/drop work is left to WriteAddDropList, the array lists to
 * WriteFocusList.
 */
#include "pages/arrays/PxArrays.h"

#include <cstdint>
#include <string>
#include <vector>

#include "dialog/ChoiceDisplay.h"
#include "dialog/JsOutput.h"
#include "pages/arrays/AddDropList.h"
#include "pages/common/DataLossList.h"

namespace {

// Page tags, each the id of the value it lists.
constexpr int kPdriveAddChoices = 186;
// Read as the chosen side of the drive list; no page here matches it as a tag.
constexpr int kPdrivesChosen = 189;
constexpr int kIsSparePossible = 135;
constexpr int kSpareAddChoices = 216;
constexpr int kSparesChosen = 220;
constexpr int kExpandArrayChoices = 70;
// Read while answering kPdriveAddChoices, not matched as a tag itself.
constexpr int kRequiresEven = 118;
constexpr int kMigrationChoices = 15;
// The current choice among kMigrationChoices, read together with that list.
constexpr int kMigration = 16;
constexpr int kIsMigrationNecessary = 125;
constexpr int kSpareAddArrayChoices = 217;
constexpr int kSpareManagementArrayChoices = 218;
constexpr int kSpareDropArrayChoices = 221;
constexpr int kDeleteArrayChoices = 57;
constexpr int kArrayDataLossChoices = 12;

// Commands.
constexpr int kAddPdrive = 8;
constexpr int kAddSpare = 10;
constexpr int kMigrationCommand = 11;  // "ARRAY_MIGRATION_OPTION"
constexpr int kDropPdrive = 32;
constexpr int kDropSpare = 33;

// Shared by PxAMCA03 and PxAMAS02, so both steps read the same two lists and post the same
// commands: 10 for a spare newly checked, 33 for one newly unchecked.
void WriteSpareList(const ListPageServices& services, OutputCallback& out) {
    WriteAddDropList(services.Lists(), kSpareAddChoices, kSparesChosen, kAddSpare, kDropSpare, services.Items(), out);
}

}  // namespace

// Each page releases its handles last to first.

PxAMCA01::PxAMCA01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
                   const ServiceHandle& values)
    : services_(common, focus, item, values) {}

PxAMCA01::~PxAMCA01() = default;

// Both halves must hold; services_ is asked only once the base class has agreed.
bool PxAMCA01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMCA01::WriteTagId(int pageTagId, OutputCallback& out) {
    // Common tags take precedence: a tag accepted here never reaches the comparison below, so a
    // page's own tag must not be one that WriteCommonTag handles.
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId == kPdriveAddChoices)
        WriteAddDropList(services_.Lists(), kPdriveAddChoices, kPdrivesChosen, kAddPdrive, kDropPdrive,
                         services_.Items(), out);
}

PxAMCA02::PxAMCA02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
    : services_(common, focus, values) {}

PxAMCA02::~PxAMCA02() = default;

bool PxAMCA02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMCA02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // Any answer but kYes sets redirect to true, not just a plain no, so the step is kept only on
    // a definite yes.
    if (pageTagId == kIsSparePossible)
        out.Write(JsAssignBool("redirect", services_.values.Get()->GetInt(kIsSparePossible) != Service::Choice::kYes));
}

PxAMCA03::PxAMCA03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
                   const ServiceHandle& values)
    : services_(common, focus, item, values) {}

PxAMCA03::~PxAMCA03() = default;

bool PxAMCA03::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMCA03::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // Value 216 supplies the candidates and 220 the checked spares; the second is fetched along
    // with the first and needs no tag of its own.
    if (pageTagId == kSpareAddChoices) WriteSpareList(services_, out);
}

PxAMEA01::PxAMEA01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
                   const ServiceHandle& values)
    : services_(common, focus, item, values) {}

PxAMEA01::~PxAMEA01() = default;

bool PxAMEA01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMEA01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // The true argument has the first array chosen from the start; PxAMDA01 passes false instead.
    if (pageTagId == kExpandArrayChoices)
        ListPageServices::WriteFocusList(services_.Lists(), kExpandArrayChoices, services_.Items(), true, out);
}

PxAMEA02::PxAMEA02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
                   const ServiceHandle& values)
    : services_(common, focus, item, values) {}

PxAMEA02::~PxAMEA02() = default;

bool PxAMEA02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMEA02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // This one tag writes two things: the requiresEven flag, then the same drive list with the
    // same commands as in PxAMCA01. A page that asks for the list therefore gets the flag ahead of
    // it.
    if (pageTagId == kPdriveAddChoices) {
        out.Write(JsAssignBool("requiresEven", IsYes(services_.Lists(), kRequiresEven)));
        WriteAddDropList(services_.Lists(), kPdriveAddChoices, kPdrivesChosen, kAddPdrive, kDropPdrive,
                         services_.Items(), out);
    } else if (pageTagId == kMigrationChoices) {
        // Written under the tag of the choices, so the flag comes out even when the list of ids is
        // empty.
        out.Write(JsAssignBool("isMigrationNecessary", IsYes(services_.Lists(), kIsMigrationNecessary)));
        const std::vector<std::int32_t> ids = services_.Lists().Get()->GetIntList(kMigrationChoices);
        const std::int32_t current = services_.Lists().Get()->GetInt(kMigration);
        ChoiceDisplay display(out);
        // The drive list of this same page goes out under the default names. The migration list
        // needs its own three, set before the write, or the script could not tell the two lists
        // apart.
        display.SetOptionName("migrationOption");
        display.SetCommandName("migrationcommand");
        display.SetCountName("migrationNumChoices");
        // A single command serves every option here, unlike the add and drop pair of the drive
        // list; current goes along as the migration now in force.
        display.WriteRaidChoices(kMigrationCommand, ids, current);
    }
}

PxAMAS01::PxAMAS01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
                   const ServiceHandle& values)
    : services_(common, focus, item, values) {}

PxAMAS01::~PxAMAS01() = default;

bool PxAMAS01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMAS01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // Both tags share one path because the tag is also the id of the list: 217 reads list 217 and
    // 218 reads list 218. Passing a fixed constant here would show the same arrays for both.
    if (pageTagId == kSpareAddArrayChoices || pageTagId == kSpareManagementArrayChoices)
        ListPageServices::WriteFocusList(services_.Lists(), pageTagId, services_.Items(), true, out);
}

PxAMAS02::PxAMAS02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
                   const ServiceHandle& values)
    : services_(common, focus, item, values) {}

PxAMAS02::~PxAMAS02() = default;

bool PxAMAS02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMAS02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // Goes through the same helper as PxAMCA03, so a change to the lists or commands there alters
    // both steps.
    if (pageTagId == kSpareAddChoices) WriteSpareList(services_, out);
}

PxAMRS01::PxAMRS01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
                   const ServiceHandle& values)
    : services_(common, focus, item, values) {}

PxAMRS01::~PxAMRS01() = default;

bool PxAMRS01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMRS01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // Only the list id differs from the other array lists that start with the first entry chosen.
    if (pageTagId == kSpareDropArrayChoices)
        ListPageServices::WriteFocusList(services_.Lists(), kSpareDropArrayChoices, services_.Items(), true, out);
}

PxAMDA01::PxAMDA01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
                   const ServiceHandle& values)
    : services_(common, focus, item, values) {}

PxAMDA01::~PxAMDA01() = default;

bool PxAMDA01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMDA01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // Passing false leaves every array unchosen, so the user has to pick the one to delete.
    if (pageTagId == kDeleteArrayChoices)
        ListPageServices::WriteFocusList(services_.Lists(), kDeleteArrayChoices, services_.Items(), false, out);
}

PxAMDA02::PxAMDA02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
                   const ServiceHandle& values)
    : services_(common, focus, item, values) {}

PxAMDA02::~PxAMDA02() = default;

bool PxAMDA02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxAMDA02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    // The tag only triggers the output and is not passed on; kArrayDataLossLists decides which
    // lists are written, so one tag can bring out several.
    if (pageTagId == kArrayDataLossChoices)
        WriteDataLossLists(kArrayDataLossLists, services_.Lists(), services_.Items(), out);
}
