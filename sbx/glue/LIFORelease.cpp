// The process-wide release list and its walk.
#include "glue/LIFORelease.h"

#include <algorithm>
#include <vector>

namespace Glue {

namespace {

// The live releaseable objects in order of construction. Not locked: it
// changes only when a singleton is first made and when the application ends.
std::vector<LIFOReleaseable*>& ProcessReleaseList() {
    static std::vector<LIFOReleaseable*> list;
    return list;
}

}  // namespace

LIFOReleaseable::LIFOReleaseable() { ProcessReleaseList().push_back(this); }

LIFOReleaseable::LIFOReleaseable(const LIFOReleaseable&) : LIFOReleaseable() {}

LIFOReleaseable::~LIFOReleaseable() {
    auto& list = ProcessReleaseList();
    auto entry = std::find(list.begin(), list.end(), this);
    if (entry != list.end()) list.erase(entry);
}

void LIFOReleaser::ReleaseAll() {
    auto& list = ProcessReleaseList();
    while (!list.empty()) delete list.back();  // the destructor takes the entry out
}

}  // namespace Glue
