// The message table: constant rows, ascending by id. The texts are formatted by
// their callers; some end in a blank because they prefix composed messages.
#include "glue/MessageTable.h"

namespace {

// Holds the message texts as constant rows and looks them up by id, handing out copies of single
// texts or a view of the whole table. Rows may leave gaps, as 2057 to 2061 do, but must stay in
// ascending order. Some texts are printf formats with one argument, %d in 1013 and %s in the
// others, so changing a placeholder means changing the caller that fills it. The blanks that end
// 2036, 2037, 2038 and 2043 belong to the text.
constexpr IdText kMessageRows[] = {
    {1013, "HTTP Server failed to start\r\nError Code: %d"},
    {2000, "Invalid Action"},
    {2001, "Invalid Method"},
    {2002, "Invalid Controller"},
    {2003, "Could not detect specified Controller"},
    {2004, "No controllers detected"},
    {2005, "Invalid Read Cache/Write Cache Ratio"},
    {2006, "Invalid Rebuild Priority"},
    {2007, "Invalid Expand Priority"},
    {2008, "Invalid Array"},
    {2009, "Array not specified"},
    {2010, "New Array ID does not match the next available Array ID"},
    {2011, "New Array ID already exists"},
    {2012, "Cannot create Array"},
    {2013, "Cannot expand Array"},
    {2014, "Cannot change Array Spare"},
    {2015, "Invalid Physical Drive"},
    {2016, "Invalid Spare"},
    {2017, "Invalid Logical Drive"},
    {2018, "Logical Drive not specified"},
    {2019,
     "New Logical Drive ID does not match the next available Logical Drive ID: the controller cannot give a new logical drive this number, which is held already or beyond its logical drive numbers."},
    {2020, "New Logical Drive ID already exists"},
    {2021, "Cannot create Logical Drive"},
    {2022, "Cannot migrate Logical Drive Raid"},
    {2023, "Cannot migrate Logical Drive Stripe Size"},
    {2024, "Cannot extend Logical Drive"},
    {2025, "Invalid Raid"},
    {2026, "Invalid Size"},
    {2027, "Invalid Stripe Size"},
    {2028, "Invalid Sectors"},
    {2029, "Cannot change Logical Drive Sectors"},
    {2030, "Invalid Array Accelerator Setting"},
    {2031, "Cannot change Logical Drive Array Accelerator Setting"},
    {2032, "Error communicating with Controller"},
    {2033, "Controller is locked by another machine or user"},
    {2034, "Error saving configuration to Controller"},
    {2035, "Internal Error"},
    {2036, "Controller: "},
    {2037, "Array: "},
    {2038, "Logical Drive: "},
    {2039, "Failure opening capture file '%s'"},
    {2040, "Failure opening input file '%s'"},
    {2041, "'%s' command expected"},
    {2042, "SBX Configuration Replication Error"},
    {2043, "ERROR: "},
    {2044, "'%s' is not a supported command"},
    {2045, "More than one '%s' command cannot exist in the same section"},
    {2046, "'%s' is not a Controller command"},
    {2047, "'%s' is not an Array command"},
    {2048, "'%s' is not a Logical Drive command"},
    {2049, "Slot information is not available"},
    {2050, "Could not detect Controller '%s'"},
    {2051, "Controller '%s' is invalid"},
    {2052, "Cannot remove Physical Drives from existing array"},
    {2053, "Too many coinciding expansion,migration, or extension operations"},
    {2054, "Array requires an odd number of drives"},
    {2055, "Invalid ClearConfigurationWithDataLoss parameter"},
    {2056, "More than one section names Controller '%s'"},
    {2062, "Controller does not support Raid Array Id"},
    {2063, "Invalid Raid Array Id"},
    {2064, "Controller does not support SSP"},
    {2065,
     "Controller does not support Logical Drive SSP states. Use 'SSPState' Controller command to set the Controller SSP state."},
    {2066,
     "Controller does not support Controller SSP state. Use 'LogicalDriveSSPState' Logical Drive command to set SSP states for each Logical Drive."},
    {2067, "Cannot change SSP settings"},
    {2068, "Invalid SSP Adapter Id"},
    {2069, "Invalid SSP State"},
    {2070, "Invalid Surface Scan Delay"},
    {2071, "Controller does not support snapshot resource volume feature"},
    {2072, "Invalid Resource Volume Owner"},
    {2073, "Cannot change Resource Volume Owner"},
};

// Stops the build when a row is out of order or an id is used twice, for strict order excludes
// equal neighbours. A new row therefore goes at its place by number, not at the end of its topic.
// The test also fixes the row count and the id range, so both change with it.
static_assert(IdsStrictlyAscending(kMessageRows));

}  // namespace

// A miss arrives as a null row and leaves as an empty string, so the caller needs no null check.
// No row has an empty text, which makes an empty answer a sure sign of an unknown id, for example
// 2057. Placeholders come back unfilled.
std::string GetMessageText(int id) {
    const IdText* row = FindRowById(MessageRows(), id);
    return row ? std::string(row->text) : std::string();
}

// The view points at a constant array with static storage, so it stays valid for the whole run and
// may be kept without copying.
std::span<const IdText> MessageRows() { return kMessageRows; }
