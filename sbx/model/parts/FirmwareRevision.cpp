// The firmware revision readings of the family gates.
#include "model/parts/FirmwareRevision.h"

#include <cstdlib>
#include <cstring>

#include "atoms/ControllerFields.h"
#include "values/STRING.h"

int CompareFirmwareText(const char* revision) {
    // strcmp orders by character, not by number: "10.00" sorts before "9.00".
    const STRING firmware = IdFirmwareRevisionAtom().Value();
    return std::strcmp(firmware.GetBuffer(), revision);
}

double FirmwareAsDouble() {
    const STRING firmware = IdFirmwareRevisionAtom().Value();
    return std::atof(firmware.GetBuffer());
}

float FirmwareAsSingle() { return static_cast<float>(FirmwareAsDouble()); }

bool RequiresFirmwareBelow(float revision, float& version) {
    version = 0.0f;
    if (!(FirmwareAsSingle() < revision)) return false;
    version = revision;
    return true;
}
