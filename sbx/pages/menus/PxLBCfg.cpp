/*
 * Writes the navigation trees as arrays of script objects, one tree for each of two page tags.
 * WriteTree registers the callbacks for the node kinds the tree shows and runs the filter, which
 * calls back with a depth and a key for each node. Each callback picks the writer operation for
 * its kind and leaves the rest to WriteOption. The callbacks receive no output, array name or
 * index, so these travel in out_, optionName_ and count_, which must be set before the run.
 */
#include "pages/menus/PxLBCfg.h"

#include "common/ServiceIds.h"
#include "dialog/JsOutput.h"
#include "pages/common/PxCommon.h"

namespace {

constexpr int kHasNoticeableChange = 91;

}  // namespace

PxLBCfg::PxLBCfg(const ServiceHandle& common, const ServiceHandle& hierarchy, const ServiceHandle& items,
                 const ServiceHandle& save)
    : common_(common), hierarchy_(hierarchy), items_(items), save_(save), filter_(hierarchy) {}

// The filter goes first, then the handles last to first.
PxLBCfg::~PxLBCfg() = default;

bool PxLBCfg::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(hierarchy_) && IsValidService(items_) &&
           IsValidService(save_) && filter_.IsValid();
}

void PxLBCfg::WriteTagId(int pageTagId, OutputCallback& out) {
    // The filter callbacks write through this pointer, so it is set anew on each call. It must not
    // be used after the call, when the caller's output may be gone.
    out_ = &out;
    if (pageTagId == kLogicalView)
        WriteTree(true);
    else if (pageTagId == kPhysicalView)
        WriteTree(false);
    else
        WriteCommonTag(pageTagId, common_, hierarchy_, out);
}

void PxLBCfg::WriteTree(bool logical) {
    optionName_ = logical ? "logicalOption" : "physicalOption";
    count_ = 0;
    // The filter outlives a single tree. Without clearing, a physical tree written after a logical
    // one would still have the logical drive and unused space callbacks.
    filter_.ClearCallbacks();
    filter_.SetControllerCallback(&PxLBCfg::WriteController);
    filter_.SetArrayCallback(&PxLBCfg::WriteArray);
    filter_.SetUnassignedDriveCallback(&PxLBCfg::WriteUnassignedDrive);
    filter_.SetTapeDriveCallback(&PxLBCfg::WriteTape);
    if (logical) {
        filter_.SetLogicalDriveCallback(&PxLBCfg::WriteLogicalDrive);
        filter_.SetUnusedSpaceCallback(&PxLBCfg::WriteUnusedSpace);
    } else {
        filter_.SetArrayDriveCallback(&PxLBCfg::WriteArrayDrive);
    }
    filter_.Run(*this);
    // The total is known only after the run, since each callback adds one to count_.
    out_->Write(JsAssignNumber(logical ? "numLogicalChoices" : "numPhysicalChoices", count_));
    out_->Write(JsAssignBool("isSavePossible", IsYes(save_, ValueId::kIsSavePossible)));
    out_->Write(JsAssignBool("hasEmptyArrays", IsYes(save_, ValueId::kHasEmptyArrays)));
}

// The item operation leaves the focused value service on the key, where the
// highlight is read.
void PxLBCfg::WriteOption(std::uint16_t depth, const std::string& key, ItemOperation operation) {
    // The index is the count before this option is added, so options number from 0 and the final
    // count_ equals their number.
    const std::string name = JsIndex(optionName_, count_);
    PresentationWriter writer(*out_);
    (writer.*operation)(name, key, items_);
    out_->Write(JsAssignNumber(name + ".level", depth));
    out_->Write(JsAssignBool(name + ".isLast", filter_.IsLast(depth, key)));
    out_->Write(JsAssignBool(name + ".hasHighlight", IsYes(items_, kHasNoticeableChange)));
    out_->Write("\n");
    ++count_;
}

void PxLBCfg::WriteController(std::uint16_t depth, std::string key) {
    WriteOption(depth, key, &PresentationWriter::WriteControllerItem);
}
void PxLBCfg::WriteArray(std::uint16_t depth, std::string key) {
    WriteOption(depth, key, &PresentationWriter::WriteArrayItem);
}
void PxLBCfg::WriteLogicalDrive(std::uint16_t depth, std::string key) {
    WriteOption(depth, key, &PresentationWriter::WriteLogicalDriveItem);
}
void PxLBCfg::WriteArrayDrive(std::uint16_t depth, std::string key) {
    WriteOption(depth, key, &PresentationWriter::WritePhysicalDriveItem);
}
void PxLBCfg::WriteUnassignedDrive(std::uint16_t depth, std::string key) {
    WriteOption(depth, key, &PresentationWriter::WriteUnassignedDriveItem);
}
void PxLBCfg::WriteTape(std::uint16_t depth, std::string key) {
    WriteOption(depth, key, &PresentationWriter::WriteTapeItem);
}
void PxLBCfg::WriteUnusedSpace(std::uint16_t depth, std::string key) {
    WriteOption(depth, key, &PresentationWriter::WriteUnusedSpaceItem);
}
