/*
 * Maps the two shared tag ids to their writers, for PxCommon and for other pages that call the
 * free function.
 */
#include "pages/common/PxCommon.h"

bool WriteCommonTag(int pageTagId, const ServiceHandle& userTag, const ServiceHandle& focus, OutputCallback& out) {
    switch (pageTagId) {
        case ValueId::kFocus: WriteFocusTag(focus, out); return true;
        case ValueId::kTag: WriteUserTag(userTag, out); return true;
        default: return false;
    }
}

PxCommon::PxCommon(const ServiceHandle& common, const ServiceHandle& task) : common_(common), task_(task) {}

PxCommon::~PxCommon() = default;

bool PxCommon::IsValid() const { return Presentation::IsValid() && IsValidService(common_) && IsValidService(task_); }

// The result is dropped: an id that is neither FOCUS nor TAG just writes nothing.
void PxCommon::WriteTagId(int pageTagId, OutputCallback& out) { WriteCommonTag(pageTagId, common_, task_, out); }
