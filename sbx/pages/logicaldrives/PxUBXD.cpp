/*
 * Answers page tags for two dialog steps, writing the results as script assignments. The first
 * step lists the candidate drives through ListPageServices. The second answers one tag with two
 * groups of variables, sizes and then warnings, both read from the value service in its
 * StepServices. Tags that neither step owns go to WriteCommonTag.
 */
#include "pages/logicaldrives/PxUBXD.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/ServiceIds.h"
#include "dialog/JsOutput.h"

namespace {

constexpr int kExtendableDrives = 75;  // page tags and the values they read
constexpr int kHasWarning = 89;
constexpr int kWeakWarning = 122;
constexpr int kFirmwareWarning = 123;
constexpr int kFirmwareVersion = 76;
// One megabyte here is 2048 blocks, which makes a block 512 bytes.
constexpr std::uint64_t kBlocksPerMegabyte = 2048;

}  // namespace

PxUBXD01::PxUBXD01(const ServiceHandle& common, const ServiceHandle& task, const ServiceHandle& items,
                   const ServiceHandle& drives)
    : services_(common, task, items, drives) {}

PxUBXD01::~PxUBXD01() = default;

bool PxUBXD01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBXD01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId == kExtendableDrives)
        ListPageServices::WriteFocusList(services_.Lists(), kExtendableDrives, services_.Items(), true, out);
    else
        services_.WriteCommonTag(pageTagId, out);
}

PxUBXD02::PxUBXD02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& extension)
    : services_(common, focus, extension) {}

PxUBXD02::~PxUBXD02() = default;

bool PxUBXD02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBXD02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId != ValueId::kLdriveSizeChoices) {
        services_.WriteCommonTag(pageTagId, out);
        return;
    }
    WriteSizes(out);
    WriteWarnings(out);
}

// The current size, then the largest; a missing largest is the current
// size, and an empty list gives zeros.
void PxUBXD02::WriteSizes(OutputCallback& out) {
    const std::vector<std::uint64_t> sizes = services_.values.Get()->GetQuadList(ValueId::kLdriveSizeChoices);
    const std::uint64_t current = sizes.empty() ? 0 : sizes[0];
    // With the list {4096, 10240}, current is 4096 blocks or 2 MB and largest is 10240 blocks or 5
    // MB. With {4096} alone both are 4096, so the range has no room to grow.
    const std::uint64_t largest = sizes.size() < 2 ? current : sizes[1];
    out.Write(JsAssignNumber64("minSizeBlocks", current));
    // Integer division drops a partial megabyte: 4095 blocks give 1. The block counts written
    // beside the megabytes stay exact.
    out.Write(JsAssignNumber64("minSizeMB", current / kBlocksPerMegabyte));
    out.Write(JsAssignNumber64("maxSizeBlocks", largest));
    out.Write(JsAssignNumber64("maxSizeMB", largest / kBlocksPerMegabyte));
    out.Write(JsAssignNumber64("oldSizeBlocks", current));
    out.Write(JsAssignNumber64("currentSizeMB", current / kBlocksPerMegabyte));
}

void PxUBXD02::WriteWarnings(OutputCallback& out) {
    Service::GetService& values = *services_.values.Get();
    // Only the choice id kYes counts as true, so another value, nonzero or not, is written as
    // false.
    out.Write(JsAssignBool("hasExtensionWarning", values.GetInt(kHasWarning) == Service::Choice::kYes));
    out.Write(JsAssignBool("isExtensionWarningWeak", values.GetInt(kWeakWarning) == Service::Choice::kYes));
    const bool firmware = values.GetInt(kFirmwareWarning) == Service::Choice::kYes;
    out.Write(JsAssignBool("isExtensionWarningUpgradeFirmware", firmware));
    // The version is written only together with a true firmware flag, so the page must test the
    // flag before it reads this variable.
    if (firmware)
        out.Write(JsAssignString("extensionFirmwareVersion", ServiceText(values.GetString(kFirmwareVersion))));
}
