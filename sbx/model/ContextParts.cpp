// The one-pointer context parts of the array and drive model. Each part's
// validity asks the object it names, so it is defined with that object;
// the parts of logical and physical drives, tapes and switches are defined
// with them.
#include "model/PathContext.h"

SystemPropertyContext::~SystemPropertyContext() { source_ = nullptr; }
bool SystemPropertyContext::HasSource() const { return source_ != nullptr; }
SystemPropertySource* SystemPropertyContext::GetSource() const { return source_; }
void SystemPropertyContext::SetSource(SystemPropertySource* source) { source_ = source; }
bool SystemPropertyContext::IsValid() const { return source_ == nullptr || source_->IsValid(); }

ArrayContext::~ArrayContext() { array_ = nullptr; }
bool ArrayContext::HasArray() const { return array_ != nullptr; }
QArray* ArrayContext::GetArray() const { return array_; }
void ArrayContext::SetArray(QArray* array) { array_ = array; }
