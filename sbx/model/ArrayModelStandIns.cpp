// What the array model defines with the array itself. No array exists until
// it lands, so these answer for the empty array part only; delete this file
// with the array's own source.
#include <cstdlib>

#include "model/PathContext.h"
#include "model/RaidLevel.h"

bool ArrayContext::IsValid() const { return array_ == nullptr; }
void ArrayContext::SendLevel(PathReceiver&) const {}

bool public_RAID::Raid::CheckArrayDrives(const QArray&, QError&) const { std::abort(); }
