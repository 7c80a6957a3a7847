// The one-pointer context parts of the array and drive model. Each part's
// validity asks the object it names, so it is defined with that object.
#include "model/PathContext.h"

SystemPropertyContext::~SystemPropertyContext() { source_ = nullptr; }
bool SystemPropertyContext::HasSource() const { return source_ != nullptr; }
SystemPropertySource* SystemPropertyContext::GetSource() const { return source_; }
void SystemPropertyContext::SetSource(SystemPropertySource* source) { source_ = source; }

ArrayContext::~ArrayContext() { array_ = nullptr; }
bool ArrayContext::HasArray() const { return array_ != nullptr; }
QArray* ArrayContext::GetArray() const { return array_; }
void ArrayContext::SetArray(QArray* array) { array_ = array; }

LogicalDriveContext::~LogicalDriveContext() { logicalDrive_ = nullptr; }
bool LogicalDriveContext::HasLogicalDrive() const { return logicalDrive_ != nullptr; }
QLogicalDrive* LogicalDriveContext::GetLogicalDrive() const { return logicalDrive_; }
void LogicalDriveContext::SetLogicalDrive(QLogicalDrive* drive) { logicalDrive_ = drive; }

PhysicalDriveContext::~PhysicalDriveContext() { physicalDrive_ = nullptr; }
bool PhysicalDriveContext::HasPhysicalDrive() const { return physicalDrive_ != nullptr; }
QPhysicalDrive* PhysicalDriveContext::GetPhysicalDrive() const { return physicalDrive_; }
void PhysicalDriveContext::SetPhysicalDrive(QPhysicalDrive* drive) { physicalDrive_ = drive; }

TapeDeviceContext::~TapeDeviceContext() { tapeDevice_ = nullptr; }
bool TapeDeviceContext::HasTapeDevice() const { return tapeDevice_ != nullptr; }
QTapeDevice* TapeDeviceContext::GetTapeDevice() const { return tapeDevice_; }
void TapeDeviceContext::SetTapeDevice(QTapeDevice* tape) { tapeDevice_ = tape; }

SwitchContext::~SwitchContext() { switch_ = nullptr; }
bool SwitchContext::HasSwitch() const { return switch_ != nullptr; }
Switch* SwitchContext::GetSwitch() const { return switch_; }
void SwitchContext::SetSwitch(Switch* aSwitch) { switch_ = aSwitch; }
