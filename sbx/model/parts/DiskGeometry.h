// The geometry record and its table stand with the values, so that the data
// atoms below the model can carry it.
#pragma once

#include "values/DiskGeometry.h"
