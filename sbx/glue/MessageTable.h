// The program's own messages: the web server's start failure and the errors
// and labels of the scripting mode, by message id.
#pragma once

#include <span>
#include <string>

#include "glue/TextUtilities.h"

inline constexpr int kMessageServerStartFailed = 1013;

// A copy of the message of the id; the empty text when the table has none.
std::string GetMessageText(int id);

// Every row, ascending by id.
std::span<const IdText> MessageRows();
