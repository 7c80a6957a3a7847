// The texts of HTTP answers: the server's response page, status texts and the date forms of
// headers and pages.
#include "core/HttpTexts.h"

#include <cstdio>
#include <ctime>
#include <string>

// Supplies the texts that go into HTTP answers: the HTML of the server's own response page, the
// phrase for a status code, and dates in header and page form. The page is one constant with
// placeholder tags in its text, such as StringHttpRequest=StatusCode, so it is not finished HTML
// as it stands. The functions that take a buffer write into it and return the same pointer, so
// their result lives as long as the caller's buffer. Both GMT helpers go through VlmZymoHttpDate,
// which keeps one date format for headers.
const char* const VlmZymoServerResponsePage =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\r\n"
    "<!.DOCFORM=vlmhsrf>\r\n"
    "<html>\r\n<head>\r\n"
    "<title><!=Title>Orbek HTTP Server Response<!/Title></title>\r\n"
    "<meta http-equiv=\"Pragma\" content=\"no-cache\">\r\n"
    "<meta http-equiv=\"Expires\" content=\"0\">\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=<!=CharSet>iso-8859-1<!/CharSet>\">\r\n"
    "</head>\r\n<body>\r\n"
    "<h2><!=HttpStatus>HTTP Status<!/HttpStatus> <!.StringHttpRequest=StatusCode> "
    "<!.StringHttpRequest=StatusPhrase></h2>\r\n"
    "<table>\r\n"
    "<tr><td><!=User>User<!/User></td><td>USER<!.StringHttpRequest=UserId></td></tr>\r\n"
    "<tr><td><!=Group>Group<!/Group></td><td><!.StringHttpRequest=UserGroup></td></tr>\r\n"
    "<tr><td><!=Request>Request<!/Request></td><td><!.StringHttpRequest=Url></td></tr>\r\n"
    "<tr><td><!=System>System<!/System></td><td><!.StringWorkingSet=SystemName></td></tr>\r\n"
    "<tr><td><!=Addresses>IP Addresses<!/Addresses></td><td><script language=\"JavaScript\">\r\n"
    "<!.ObjectIpAddresses>\r\n"
    "if (typeof NetworkIpAddressCount != \"undefined\") for (var i = 0; i < NetworkIpAddressCount; i++) "
    "document.write(NetworkIpAddresses[i] + \" \");\r\n"
    "</script></td></tr>\r\n"
    "</table>\r\n"
    "<!.DebugFormAvailable>\r\n"
    "<p><a href=\"/\"><!=DeviceHome>Device Home<!/DeviceHome></a> "
    "<a href=\"javascript:history.back()\"><!=PreviousPage>Previous Page<!/PreviousPage></a></p>\r\n"
    "<!.StringHttpRequest=Response>\r\n"
    "<hr>\r\n<!=ServerVersion>HTTP Server Version<!/ServerVersion> <!.StringWorkingSet=HTTPServerVersion>\r\n"
    "</body>\r\n</html>\r\n";

namespace {

struct StatusRow {
    int code;
    const char* text;
};
// Searched from the top by code, so the order does not affect the result. A code that is not
// listed gets a text made from its class instead.
constexpr StatusRow kHttpStatusTable[] = {
    {100, "Continue"},
    {101, "Switching Protocol"},
    {200, "Ok"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Length Required"},
    {411, "Precondition Failed"},
    {412, "Request Entity Too Large"},
    {413, "Request Uri Too Large"},
    {414, "Unsupported Media Type"},
    {450, "Tav Login Required"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service unavailable"},
    {504, "Gateway Timeout"},
    {505, "Version Not Supported"},
    {510, "Not Extended"},
};

// Indexed by code / 100; entry 0 also stands in for codes outside 0 to 599.
constexpr const char* kStatusClassNames[] = {"Reserved",    "Informational", "Success",
                                             "Redirection", "Client Error",  "Server Error"};

}  // namespace

// The buffer must have room for 81 bytes, 80 characters and the terminator, because that size is
// fixed here and not passed in.
char* HttpStatusText(int code, char* buffer) {
    for (const StatusRow& row : kHttpStatusTable) {
        if (row.code == code) {
            std::snprintf(buffer, 81, "%s", row.text);
            return buffer;
        }
    }
    // An unlisted 299 falls in group 2 and gives "Status Code Class, Success, Code 299"; 600 falls
    // in group 6, past the names, and is called Reserved.
    int group = code / 100;
    const char* name = group >= 0 && group <= 5 ? kStatusClassNames[group] : kStatusClassNames[0];
    std::snprintf(buffer, 81, "Status Code Class, %s, Code %d", name, code);
    return buffer;
}

// GMT is a literal part of the format, so the time must already be broken down in GMT. The text
// takes 29 characters, so the buffer needs 30 bytes.
char* VlmZymoHttpDate(const struct tm* time, char* buffer, size_t size) {
    std::strftime(buffer, size, kHttpDateFormat, time);
    return buffer;
}

// A value of 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". The returned pointer is turned into a string
// before the local buffer goes away.
std::string HttpDateText(time_t value) {
    struct tm parts {};
    gmtime_r(&value, &parts);
    char text[64];
    return VlmZymoHttpDate(&parts, text, sizeof text);
}

char* VlmZymoHttpDateNow(char* buffer, size_t size) {
    time_t now = ::time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    return VlmZymoHttpDate(&parts, buffer, size);
}

// Uses the 12-hour clock and names no time zone, so the zone is whatever the caller broke the time
// down in.
char* VlmZymoLongDate(const struct tm* time, char* buffer, size_t size) {
    std::strftime(buffer, size, "%B %d, %Y %I:%M:%S %p", time);
    return buffer;
}
