// The keyword of a choice id in the web pages' dictionary.
#pragma once

#include <cstdint>
#include <string>

namespace Service {
std::string ChoiceKeyword(std::int32_t choice);
}
