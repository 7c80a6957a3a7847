// The keyword dictionary of the web pages and the request glue: a handle on
// three process-wide constant tables, holding nothing itself.
#pragma once

#include <span>
#include <string>

#include "glue/StringDictionary.h"
#include "glue/TextUtilities.h"

// Each table's own answer to a miss is a row of that table.
inline constexpr int kUnknownPageTagId = 243;
inline constexpr int kUnknownCommandId = 84;
inline constexpr int kUnknownChoiceId = 167;

class HTTPStringDictionary : public StringDictionary {
public:
    std::string GetPageTagText(int id) const override;
    std::string GetCommandText(int id) const override;
    std::string GetChoiceText(int id) const override;
    int GetPageTagId(std::string text) const override;
    int GetCommandId(std::string text) const override;
    int GetChoiceId(std::string text) const override;
    ~HTTPStringDictionary() override = default;
    bool IsValid() const override { return true; }
};

// The rows of the three tables, ascending by id.
std::span<const IdText> PageTagRows();
std::span<const IdText> CommandRows();
std::span<const IdText> ChoiceRows();
