// Texts of the dialog engine that the application entry prints: the program's
// version and the message table entries it formats.
#pragma once

#include <string>

inline constexpr int kMessageServerStartFailed = 1013;

// The four version numbers joined by ".".
std::string GetVersionText();

// The message of the id; empty when the table has none.
std::string GetMessageText(int id);
