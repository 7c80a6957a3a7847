/*
 * Answers the page tags of two deletion pages, each built on one bundle of four services. A page
 * compares the tag with its own list first and hands any other tag to the bundle's common tags. A
 * page is valid only if its base and its whole bundle are.
 */
#include "pages/logicaldrives/PxUBDD.h"

#include "pages/common/DataLossList.h"

namespace {

constexpr int kDeletableDrives = 60;  // page tag and the task service's list
constexpr int kDataLossDrives = 152;

}  // namespace

PxUBDD01::PxUBDD01(const ServiceHandle& common, const ServiceHandle& task, const ServiceHandle& items,
                   const ServiceHandle& drives)
    : services_(common, task, items, drives) {}

PxUBDD01::~PxUBDD01() = default;

bool PxUBDD01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBDD01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId == kDeletableDrives)
        ListPageServices::WriteFocusList(services_.Lists(), kDeletableDrives, services_.Items(), false, out);
    else
        services_.WriteCommonTag(pageTagId, out);
}

PxUBDD02::PxUBDD02(const ServiceHandle& common, const ServiceHandle& deletion, const ServiceHandle& items,
                   const ServiceHandle& lists)
    : services_(common, deletion, items, lists) {}

PxUBDD02::~PxUBDD02() = default;

bool PxUBDD02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBDD02::WriteTagId(int pageTagId, OutputCallback& out) {
    // The constant only selects the page tag; which lists are read is decided by
    // kDriveDataLossLists.
    if (pageTagId == kDataLossDrives)
        WriteDataLossLists(kDriveDataLossLists, services_.Lists(), services_.Items(), out);
    else
        services_.WriteCommonTag(pageTagId, out);
}
