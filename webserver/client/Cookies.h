// The client's cookie store "COOKIE.DAT": records of {mark "<ok>", length, URL, Set-Cookie value}
// in the server's base folder; and the attributes of a Set-Cookie value.
#pragma once

#include <cstdint>
#include <string>

#include "client/HttpClient.h"

inline constexpr const char* kCookieFileName = "COOKIE.DAT";
inline constexpr const char* kCookieWorkFileName = "COOKIE.$U$";
inline constexpr uint32_t kCookieMark = 0x3E6B6F3C;  // "<ok>" in file order
inline constexpr int kMaxCookieAttributes = 50;

enum CookieAttributeType : int {
    kCookieExpires = 0,
    kCookiePath = 1,
    kCookieDomain = 2,
    kCookieSecure = 3,
    kCookieProper = 4,
};

struct CookieAttribute {
    std::string Name;
    std::string Value;
    int Type;
    int Item;  // each cookie proper starts the next item (1, 2, ...)
};

// Splits a Set-Cookie value at ';'; returns the count kept (at most maximum).
int ParseCookie(const char* value, CookieAttribute* attributes, int maximum, int* count);
const CookieAttribute* FindCookieAttribute(const CookieAttribute* attributes, int count, int item, int type);

// With a value: stores it for the client's URL. Without: adds the stored cookies of the URL's
// host and path to the request as "Cookie". Under critical section 3.
void VlmZymoClientManageCookie(HTTPClient* client, const char* setCookie);
// Appends one record; false when it could not be written whole.
bool WriteCookie(int fd, const char* url, const char* value);

// One record of a cookie file.
struct CookieRecord {
    std::string Url;
    std::string Value;
};
// Walks the records of a file's bytes until its end, a zero length or a bad record; the records
// read, and the offset where the walk stopped.
size_t ReadCookieRecords(const unsigned char* bytes, size_t size, void (*each)(void* context, const CookieRecord&),
                         void* context);
