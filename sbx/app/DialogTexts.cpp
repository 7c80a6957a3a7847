// Version numbers and the message table entries of the application entry.
#include "DialogTexts.h"

#include <array>

namespace {

constexpr std::array<unsigned, 4> kVersion = {6, 20, 9, 0};

struct MessageRow {
  int id;
  const char* text;
};

// Texts are format strings: the caller must supply the int for %d.
constexpr MessageRow kMessages[] = {
    {kMessageServerStartFailed, "HTTP Server failed to start\r\nError Code: %d"},
};

}  // namespace

std::string GetVersionText() {
  std::string text;
  for (unsigned number : kVersion) {
    if (!text.empty()) {
      text += '.';
    }
    text += std::to_string(number);
  }
  return text;
}

std::string GetMessageText(int id) {
  for (const MessageRow& row : kMessages) {
    if (row.id == id) {
      return row.text;
    }
  }
  // An unknown id is not an error here; callers must expect an empty text.
  return {};
}
