// The machine file's Fibre Channel sections: "[adapter N]" (board N of the
// lpfc diagnostic device, or a QLogic driver's instance) and "[adapter N
// node M]" (its node list or discovered ports).
#pragma once

#include <ostream>
#include <string>

#include "Machine.h"
#include "TextFile.h"

namespace vlmsim {

// False when the section is not a Fibre Channel one; otherwise reads it into
// the machine, setting `error` on a fault in it.
bool ParseFcSection(const TextSection& s, Machine& m, std::string& error);
void FormatFcAdapters(std::ostream& out, const Machine& m);

// The keys of a remote controller's section (Machine.cpp).
void ParseControllerKeys(const TextSection& s, Controller& c, std::string& error);
void FormatControllerKeys(std::ostream& out, const Controller& c);

}  // namespace vlmsim
