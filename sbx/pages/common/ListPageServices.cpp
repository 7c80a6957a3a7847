/*
 * Answers a list page's shared tags and writes its focus list from keys read off the task service.
 */
#include "pages/common/ListPageServices.h"

#include <string>
#include <vector>

#include "common/ServiceIds.h"
#include "dialog/ChoiceDisplay.h"
#include "pages/common/PxCommon.h"

bool ListPageServices::WriteCommonTag(int pageTagId, OutputCallback& out) const {
    return ::WriteCommonTag(pageTagId, common, focus, out);
}

void ListPageServices::WriteFocusList(const ServiceHandle& lists, int listId, const ServiceHandle& items,
                                      bool firstChecked, OutputCallback& out) {
    const std::vector<std::string> keys = lists.Get()->GetStringList(listId);
    // The checked keys are a prefix of keys: {a, b, c} with firstChecked gives {a}, an empty list
    // gives none.
    const std::size_t chosen = firstChecked && !keys.empty() ? 1 : 0;
    ChoiceDisplay(out).WriteFocusChoices(CommandId::kNewFocus, items, keys,
                                         std::span<const std::string>(keys.data(), chosen));
}
