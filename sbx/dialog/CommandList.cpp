/*
 * Picks commands out of a request by their id and applies the picked ones in order, with the same
 * filter serving both the search and the run.
 */
#include "dialog/CommandList.h"

#include <algorithm>

#include "base/JErrorReceiver.h"

namespace Glue {

namespace {

bool Holds(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

bool CommandIdFilter::Accepts(const SetCommand& command) const {
    const int id = command.GetId();
    // An empty include list counts as none, so the exclude list decides; with both empty every
    // command is taken.
    if (!include_.empty()) return Holds(include_, id);
    return !Holds(exclude_, id);
}

void ApplyCommands(CommandIterator first, CommandIterator last, const CommandIdFilter& filter,
                   Service::SetService& service, Service::JErrorReceiver& receiver) {
    // The error is asked for before each command, so one that is already held applies nothing.
    for (; first != last && !receiver.HasError(); ++first)
        if (filter(*first)) first->Get()->Apply(service, receiver);
}

CommandIterator FindFirstCommand(CommandIterator first, CommandIterator last, const CommandIdFilter& filter) {
    return std::find_if(first, last, filter);
}

CommandIterator FindCommandWithId(CommandIterator first, CommandIterator last, const std::vector<int>& ids,
                                  int* matchedId) {
    for (; first != last; ++first) {
        const int id = first->Get()->GetId();
        for (int wanted : ids) {
            if (wanted == id) {
                // Written only on a match; otherwise the caller's value stays as it was.
                if (matchedId != nullptr) *matchedId = wanted;
                return first;
            }
        }
    }
    return last;
}

}  // namespace Glue
