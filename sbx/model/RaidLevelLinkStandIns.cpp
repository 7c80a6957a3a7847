// The array and controller checks of the RAID levels are defined with the
// array and the node; the tests never call them, so these only stand in for
// the link.
#include <cstdlib>

#include "model/RaidLevel.h"

bool public_RAID::Raid::CheckArrayDrives(const QArray&, QError&) const { std::abort(); }
bool public_RAID::Raid::CheckRaidTable(QScsiController&, QError&) const { std::abort(); }
bool private_ConcreteRAID::DoubleParityShield::CheckRaidTable(QScsiController&, QError&) const { std::abort(); }
