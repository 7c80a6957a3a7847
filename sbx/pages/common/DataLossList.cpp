/*
 * Runs one ChoiceDisplay over the three lists in turn, giving it each list's names before that
 * list's keys are read and written as items.
 */
#include "pages/common/DataLossList.h"

#include <string>
#include <vector>

#include "common/ServiceIds.h"
#include "dialog/ChoiceDisplay.h"
#include "dialog/JsOutput.h"

void WriteDataLossLists(const DataLossLists& names, const ServiceHandle& lists, const ServiceHandle& items,
                        OutputCallback& out) {
    ChoiceDisplay display(out);
    for (const DataLossList* list : {&names.dataLoss, &names.partition, &names.swvr}) {
        out.Write(JsDeclareArray(list->optionName));
        display.SetOptionName(list->optionName);
        display.SetCountName(list->countName);
        display.SetCommandName(list->commandName);
        const std::vector<std::string> keys = lists.Get()->GetStringList(list->valueId);
        // The empty span is the set of checked keys, so the items come out unchecked.
        display.WriteFocusChoices(CommandId::kNoCommand, items, keys, std::span<const std::string>());
    }
}
