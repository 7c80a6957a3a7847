// The page texts of error codes: the only place where codes meet page texts.
// Every text is the browser-side call that resolves a tag; the tables are
// constant and shared by every request thread.
#pragma once

#include <cstdint>
#include <span>

struct ErrorTextRow {
    std::int32_t code;
    const char* tag;
    // MessageType of pages/PxData.h.
    int messageType;
};

struct CodeTextRow {
    std::int32_t code;
    const char* tag;
};

// The messages of the warnings page and the wizard pages, ordered by code.
std::span<const ErrorTextRow> ErrorTextTable();
// The errors that end on "CriticalError.htm" with their own text.
std::span<const CodeTextRow> CriticalErrorTexts();
// The errors that end on "OperationFailureError.htm".
std::span<const CodeTextRow> OperationFailureTexts();
// The errors the user may override: lock expired, image held by another
// user, request from an outdated page.
std::span<const std::int32_t> OverridableErrorCodes();
// The errors of discovery the controller choice lists.
std::span<const CodeTextRow> DiscoveryErrorTexts();

// The row of the code; null when the table has none.
const ErrorTextRow* FindErrorText(std::int32_t code);
const CodeTextRow* FindCodeText(std::span<const CodeTextRow> table, std::int32_t code);
bool IsOverridableError(std::int32_t code);
