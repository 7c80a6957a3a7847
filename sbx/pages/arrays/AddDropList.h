// The option list of a step that adds and drops items: every key of the
// candidate list and of the chosen list once, in byte-wise text order, the
// chosen ones checked. The browser posts the add command for each newly
// checked option and the drop command for each newly unchecked one.
#pragma once

#include <string>
#include <vector>

#include "dialog/Presentation.h"

// The union of both lists, each key once, sorted byte-wise. Both lists are
// sorted first, so a service answering in another order shows no key twice.
std::vector<std::string> AddDropKeys(std::vector<std::string> candidates, std::vector<std::string> chosen);

// Reads the candidate list, then the chosen list, from values and writes the
// list under the default names, each item described through describe.
void WriteAddDropList(const ServiceHandle& values, int candidateList, int chosenList, int command, int offCommand,
                      const ServiceHandle& describe, OutputCallback& out);
