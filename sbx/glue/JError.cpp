// Request errors: the cut keys go through a focus parsed from the stored key.
#include "glue/JError.h"

#include "glue/Focus.h"

JError::~JError() = default;

std::string JError::GetControllerKey() const { return Glue::Focus(focusKey_).GetControllerFocus().GetKey(); }

std::string JError::GetArrayKey() const { return Glue::Focus(focusKey_).GetArrayFocus().GetKey(); }

std::string JError::GetLogicalDriveKey() const { return Glue::Focus(focusKey_).GetLogicalDriveFocus().GetKey(); }

std::string JError::GetPhysicalDriveKey() const { return Glue::Focus(focusKey_).GetPhysicalDriveFocus().GetKey(); }
