// The warning lists of a deleting step: the objects that lose data, those
// holding a partition table and those holding the SWVR sectors, always all
// three and in that order. Each list is an array of item options with its
// own count and a command no service takes.
#pragma once

#include "dialog/Presentation.h"

struct DataLossList {
    const char* optionName;  // the declared array
    const char* countName;
    const char* commandName;
    int valueId;  // list of focus keys
};

struct DataLossLists {
    DataLossList dataLoss;
    DataLossList partition;
    DataLossList swvr;
};

// Logical drives, from the logical-drive delete service.
inline constexpr DataLossLists kDriveDataLossLists{
    {"dataLossDrive", "numDataLossDrives", "dataLossCommand", 145},
    {"partitionDrive", "numPartitionDrives", "partitionCommand", 155},
    {"SWVRDrive", "numSWVRDrives", "SWVRCommand", 158},
};

// Arrays, from the array delete service.
inline constexpr DataLossLists kArrayDataLossLists{
    {"dataLossArray", "numDataLossArrays", "dataLossCommand", 10},
    {"partitionArray", "numPartitionArrays", "partitionCommand", 17},
    {"SWVRArray", "numSWVRArrays", "SWVRCommand", 18},
};

// The keys of each list are read from `lists`; each item is described by
// `items`, which must be focusable.
void WriteDataLossLists(const DataLossLists& names, const ServiceHandle& lists, const ServiceHandle& items,
                        OutputCallback& out);
