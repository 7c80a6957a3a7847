/*
 * Looks up a choice's keyword through a dictionary object made for each call.
 */
#include "creation/ChoiceKeyword.h"

#include "dialog/glue/HTTPStringDictionary.h"

namespace Service {
std::string ChoiceKeyword(std::int32_t choice) { return HTTPStringDictionary().GetChoiceText(choice); }
}  // namespace Service
