// The texts of HTTP answers: the server's response page, status texts and the date forms of
// headers and pages.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

// The server's response page: the body of every status other than 200.
extern const char* const VlmZymoServerResponsePage;

inline constexpr const char* kHttpDateFormat = "%a, %d %b %Y %H:%M:%S GMT";

// Writes the status text (at most 80 characters) into the buffer and returns it.
char* HttpStatusText(int code, char* buffer);

char* VlmZymoHttpDate(const struct tm* time, char* buffer, size_t size);
char* VlmZymoHttpDateNow(char* buffer, size_t size);
// The same as a value, of a time (GMT).
std::string HttpDateText(time_t value);
char* VlmZymoLongDate(const struct tm* time, char* buffer, size_t size);
