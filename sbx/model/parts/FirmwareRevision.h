// The firmware revision of the active controller (the identify-controller
// text) in the three forms the family gates compare it in.
#pragma once

// strcmp of the revision text with `revision`.
int CompareFirmwareText(const char* revision);
// atof of the text; a text that is not a number reads as 0.
double FirmwareAsDouble();
// The same, stored in single precision before it is compared.
float FirmwareAsSingle();
// The firmware is below `revision` (single precision): true with that
// revision in `version`, else false with 0.
bool RequiresFirmwareBelow(float revision, float& version);
