/*
 * Writes the variables of one template tag per call, read from four service handles at the moment
 * of the call. The data-loss tag alone gives three lines, from two of the services, and each value
 * is read just before its line goes out, so a read that throws leaves the earlier lines in the
 * output. An unknown tag writes nothing.
 */
#include "pages/settings/PxUBCC01.h"

#include "common/ServiceIds.h"
#include "dialog/JsOutput.h"
#include "common/ChoiceIds.h"

namespace {

constexpr int kHasDataLoss = 84;

}  // namespace

PxUBCC01::PxUBCC01(const ServiceHandle& common, const ServiceHandle& task, const ServiceHandle& item,
                   const ServiceHandle& settings)
    : common_(common), task_(task), item_(item), settings_(settings) {}

// The members release the handles last to first.
PxUBCC01::~PxUBCC01() = default;

// Stops at the first service that fails, in constructor order; the later ones are not asked.
bool PxUBCC01::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(task_) && IsValidService(item_) &&
           IsValidService(settings_);
}

void PxUBCC01::WriteTagId(int pageTagId, OutputCallback& out) {
    switch (pageTagId) {
        case ValueId::kFocus: WriteFocusTag(task_, out); break;
        case ValueId::kTag: WriteUserTag(common_, out); break;
        case kHasDataLoss:
            out.Write(JsAssignBool("hasDataLoss", IsYes(item_, ValueId::kIsConfigured)));
            out.Write(JsAssignBool("hasPartition", IsYes(settings_, ValueId::kHasValidPartition)));
            out.Write(JsAssignBool("hasSWVRSectors", IsYes(settings_, ValueId::kHasSwvrSectors)));
            break;
        default: break;
    }
}
