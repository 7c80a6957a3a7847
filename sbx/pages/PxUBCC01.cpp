/*
 * Answers the shared focus and user tags and, for one tag of its own, writes three script flags
 * about data loss, a valid partition and SWVR sectors. The first flag comes from the item service
 * and the other two from the settings service.
 */
#include "pages/PxUBCC01.h"

#include "dialog/JsOutput.h"

namespace {

constexpr int kHasDataLoss = 84;
constexpr int kDataLoss = 117;
constexpr int kHasValidPartition = 100;
constexpr int kHasSwvrSectors = 99;

// Dereferences the handle without a test, so the service has to be present before a tag is
// written.
bool IsYes(const ServiceHandle& service, int valueId) { return service.Get()->GetInt(valueId) == kChoiceYes; }

}  // namespace

PxUBCC01::PxUBCC01(const ServiceHandle& common, const ServiceHandle& task, const ServiceHandle& item,
                   const ServiceHandle& settings)
    : common_(common), task_(task), item_(item), settings_(settings) {}

// The members release the handles last to first.
PxUBCC01::~PxUBCC01() = default;

bool PxUBCC01::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(task_) && IsValidService(item_) &&
           IsValidService(settings_);
}

void PxUBCC01::WriteTagId(int pageTagId, OutputCallback& out) {
    switch (pageTagId) {
        case PageTag::kFocus:
            WriteFocusTag(task_, out);
            break;
        case PageTag::kTag:
            WriteUserTag(common_, out);
            break;
        // Id 84 serves only as the page tag; the flag itself is read under 117.
        case kHasDataLoss:
            out.Write(JsAssignBool("hasDataLoss", IsYes(item_, kDataLoss)));
            out.Write(JsAssignBool("hasPartition", IsYes(settings_, kHasValidPartition)));
            out.Write(JsAssignBool("hasSWVRSectors", IsYes(settings_, kHasSwvrSectors)));
            break;
        default:
            break;
    }
}
