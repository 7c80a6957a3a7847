// The keyword the HTTP dictionary gives a choice id ("RAID5" for 126).
#pragma once

#include <string>

namespace Service {

std::string ChoiceKeyword(int choiceId);

}  // namespace Service
