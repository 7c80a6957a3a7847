// The operations the dialog engine runs over a request's commands: which
// commands a group takes, the first one it takes, and applying a group in
// order until an error comes.
#pragma once

#include <vector>

#include "dialog/SetCommand.h"
#include "model/keys/CountedHandle.h"

namespace Glue {

using CommandHandle = CountedHandle<SetCommand>;
using CommandList = std::vector<CommandHandle>;
using CommandIterator = CommandList::const_iterator;

// With an include list, exactly the commands whose id it holds; without one,
// every command whose id the exclude list does not hold.
class CommandIdFilter {
public:
    CommandIdFilter(std::vector<int> include, std::vector<int> exclude)
        : include_(std::move(include)), exclude_(std::move(exclude)) {}

    bool Accepts(const SetCommand& command) const;
    bool operator()(const CommandHandle& command) const { return Accepts(*command.Get()); }

private:
    std::vector<int> include_;
    std::vector<int> exclude_;
};

// Applies each command the filter takes, in order, while the receiver holds no error.
void ApplyCommands(CommandIterator first, CommandIterator last, const CommandIdFilter& filter,
                   Service::SetService& service, Service::JErrorReceiver& receiver);

// The first command the filter takes, or last.
CommandIterator FindFirstCommand(CommandIterator first, CommandIterator last, const CommandIdFilter& filter);

// The first command whose id is in the list, or last; the id that matched
// goes to matchedId when given.
CommandIterator FindCommandWithId(CommandIterator first, CommandIterator last, const std::vector<int>& ids,
                                  int* matchedId = nullptr);

}  // namespace Glue
