/*
 * Answers two page tags, the focus tag from the task service and the user tag from the common
 * service, and writes nothing for other ids.
 */
#include "pages/PxCommon.h"

PxCommon::PxCommon(const ServiceHandle& common, const ServiceHandle& task) : common_(common), task_(task) {}

PxCommon::~PxCommon() = default;

bool PxCommon::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(task_);
}

void PxCommon::WriteTagId(int pageTagId, OutputCallback& out) {
    switch (pageTagId) {
        case PageTag::kFocus:
            WriteFocusTag(task_, out);
            break;
        case PageTag::kTag:
            WriteUserTag(common_, out);
            break;
        default:
            break;
    }
}
