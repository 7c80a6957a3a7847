/*
 * Merges a candidate list and a chosen list into one key list and hands it, with the chosen keys,
 * to ChoiceDisplay.
 */
#include "pages/arrays/AddDropList.h"

#include <algorithm>
#include <iterator>

#include "dialog/ChoiceDisplay.h"

namespace {

void SortUnique(std::vector<std::string>& keys) {
    // std::unique drops only neighbouring equals, so the sort has to come first.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace

std::vector<std::string> AddDropKeys(std::vector<std::string> candidates, std::vector<std::string> chosen) {
    SortUnique(candidates);
    SortUnique(chosen);
    std::vector<std::string> keys;
    keys.reserve(candidates.size() + chosen.size());
    // A key found in both inputs comes out once: {b, a, b} and {c, b} give {a, b, c}.
    std::set_union(candidates.begin(), candidates.end(), chosen.begin(), chosen.end(), std::back_inserter(keys));
    return keys;
}

void WriteAddDropList(const ServiceHandle& values, int candidateList, int chosenList, int command, int offCommand,
                      const ServiceHandle& describe, OutputCallback& out) {
    std::vector<std::string> candidates = values.Get()->GetStringList(candidateList);
    const std::vector<std::string> chosen = values.Get()->GetStringList(chosenList);
    // Passes chosen as a copy, since the next call still needs it to mark options.
    const std::vector<std::string> keys = AddDropKeys(std::move(candidates), chosen);
    ChoiceDisplay(out).WriteAddDropChoices(command, offCommand, describe, keys, chosen);
}
