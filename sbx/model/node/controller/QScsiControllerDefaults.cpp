// The process-wide logical-drive defaults of the controller node.
#include "model/node/controller/QScsiController.h"

namespace {

// One set of values serves every controller node in the process, because the accessors touch no
// instance field. Default N lives at index N - 1, so the third default starts at 1 and the others
// at 0. The setters store any byte as given.
uint8_t g_logicalDriveDefaults[4] = {0, 0, 1, 0};

}  // namespace

void QScsiController::SetLogicalDriveDefault1(uint8_t value) { g_logicalDriveDefaults[0] = value; }
void QScsiController::SetLogicalDriveDefault2(uint8_t value) { g_logicalDriveDefaults[1] = value; }
void QScsiController::SetLogicalDriveDefault3(uint8_t value) { g_logicalDriveDefaults[2] = value; }
void QScsiController::SetLogicalDriveDefault4(uint8_t value) { g_logicalDriveDefaults[3] = value; }
uint8_t QScsiController::GetLogicalDriveDefault1() { return g_logicalDriveDefaults[0]; }
uint8_t QScsiController::GetLogicalDriveDefault2() { return g_logicalDriveDefaults[1]; }
uint8_t QScsiController::GetLogicalDriveDefault3() { return g_logicalDriveDefaults[2]; }
uint8_t QScsiController::GetLogicalDriveDefault4() { return g_logicalDriveDefaults[3]; }
