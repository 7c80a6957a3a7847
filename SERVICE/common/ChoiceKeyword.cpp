/*
 * Turns a choice id into its keyword through the HTTP string dictionary.
 */
#include "common/ChoiceKeyword.h"

#include "glue/HTTPStringDictionary.h"

namespace Service {

std::string ChoiceKeyword(int choiceId) { return HTTPStringDictionary().GetChoiceText(choiceId); }

}  // namespace Service
