// The client's cookie store: COOKIE.DAT in the server's base folder, rewritten through the work
// file "COOKIE.$U$"; both private files, made here and never through a link.
#include "client/Cookies.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/WorkingSet.h"

namespace {

// Keeps cookies in one file and gives them back to later requests. VlmZymoClientManageCookie does
// both jobs: with a Set-Cookie value it merges the cookie into the records and replaces the file,
// and with null it adds the matching cookies to the client's request. OpenCookieFile locks the
// file, ReadCookieRecords and WriteCookie turn records into bytes and back, and ParseCookie splits
// a cookie text into its attributes. Within a host, cookies with longer paths stand before those
// whose path is a beginning of theirs, and they are sent in that order.
constexpr int kLockWaitMilliseconds = 3000;
constexpr int kLockPollMilliseconds = 50;

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool SameText(const std::string& a, const std::string& b) {
    // The sizes are compared first, so a text that only begins like the other does not match.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Name, value and path of a Set-Cookie value's first cookie; false when it has none.
bool FirstCookie(const std::string& value, std::string* name, std::string* text, std::string* path) {
    CookieAttribute attributes[kMaxCookieAttributes];
    int count = 0;
    ParseCookie(value.c_str(), attributes, kMaxCookieAttributes, &count);
    // Item 1 is the first real cookie; path and other attributes are looked up under the same
    // item, so those of a second cookie do not mix in.
    const CookieAttribute* cookie = FindCookieAttribute(attributes, count, 1, kCookieProper);
    if (cookie == nullptr) return false;
    *name = cookie->Name;
    // text may be null when the caller needs only the name and path. A missing path becomes an
    // empty text, which fits every URL path.
    if (text != nullptr) *text = cookie->Value;
    const CookieAttribute* where = FindCookieAttribute(attributes, count, 1, kCookiePath);
    *path = where != nullptr ? where->Value : std::string();
    return true;
}

std::string CookieFolder(const WorkingSet* server) {
    if (server->StartRecord != nullptr && server->StartRecord->WBEMDirectory[0] != '\0') {
        return server->StartRecord->WBEMDirectory;
    }
    return kDefaultWbemDirectory;
}

// Opens and locks the cookie file, waiting up to 3 seconds for another holder. The file locked is
// the one that still has the name (a writer may have replaced it meanwhile).
int OpenCookieFile(const std::string& path, bool write) {
    int flags = write ? (O_RDWR | O_CREAT | O_NOFOLLOW) : (O_RDONLY | O_NOFOLLOW);
    // Tries at 0, 50 and so on up to 3000 milliseconds, 61 in all.
    for (int waited = 0; waited <= kLockWaitMilliseconds; waited += kLockPollMilliseconds) {
        int fd = OSOpenLockedFile(path.c_str(), flags, kLockWrite, kPrivateFileMode);
        // A reader does not create the file, so a missing one simply means that no cookies are
        // stored and waiting would be pointless.
        if (fd < 0 && errno == ENOENT && !write) return -1;
        if (fd >= 0) {
            struct stat opened;
            struct stat named;
            // lstat looks at the name itself and does not follow a link. A device or inode that
            // differs means the name now belongs to another file, and a lock on the old one would
            // protect nothing.
            if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::lstat(path.c_str(), &named) == 0 &&
                opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
                return fd;
            }
            ::close(fd);
            if (errno == ELOOP) return -1;
        } else if (errno == ELOOP || errno == EISDIR) {
            // A link or a directory at this name will not go away by waiting.
            return -1;
        }
        OSSleep(kLockPollMilliseconds);
    }
    return -1;
}

std::vector<unsigned char> ReadAll(int fd) {
    std::vector<unsigned char> bytes;
    unsigned char piece[8192];
    ssize_t n;
    while ((n = ::read(fd, piece, sizeof piece)) > 0) bytes.insert(bytes.end(), piece, piece + n);
    return bytes;
}

void Collect(void* context, const CookieRecord& record) {
    static_cast<std::vector<CookieRecord>*>(context)->push_back(record);
}

}  // namespace

int ParseCookie(const char* value, CookieAttribute* attributes, int maximum, int* count) {
    int kept = 0;
    int item = 0;
    std::string text = value != nullptr ? value : "";
    size_t start = 0;
    while (start <= text.size() && kept < maximum) {
        size_t end = text.find(';', start);
        std::string part = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // One past the size ends the loop; a start equal to the size still allows one last, empty
        // part, as in "a=1;".
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        if (part.empty()) continue;
        size_t equals = part.find('=');
        CookieAttribute& a = attributes[kept++];
        // Only the first equals sign divides, so "a=b=c" gives the value "b=c". Without one,
        // substr takes the whole part as the name, as for "secure".
        a.Name = Trim(part.substr(0, equals));
        a.Value = equals == std::string::npos ? std::string() : Trim(part.substr(equals + 1));
        a.Type = SameText(a.Name, "expires")  ? kCookieExpires
                 : SameText(a.Name, "path")   ? kCookiePath
                 : SameText(a.Name, "domain") ? kCookieDomain
                 : SameText(a.Name, "secure") ? kCookieSecure
                                              : kCookieProper;
        // A real cookie starts a new item and the attributes after it share its number. In "a=1;
        // path=/x; b=2; path=/y" the items are 1, 1, 2, 2; an attribute ahead of any cookie gets
        // 0.
        if (a.Type == kCookieProper) ++item;
        a.Item = item;
    }
    if (count != nullptr) *count = kept;
    return kept;
}

const CookieAttribute* FindCookieAttribute(const CookieAttribute* attributes, int count, int item, int type) {
    for (int i = 0; i < count; ++i) {
        if (attributes[i].Item == item && attributes[i].Type == type) return &attributes[i];
    }
    return nullptr;
}

size_t ReadCookieRecords(const unsigned char* bytes, size_t size, void (*each)(void* context, const CookieRecord&),
                         void* context) {
    size_t offset = 0;
    // Each step stays inside the file, so offset never passes size and the unsigned subtraction
    // cannot wrap.
    while (size - offset >= 8) {
        uint32_t mark;
        uint32_t length;
        // Records follow each other without padding, so a header may lie at any address and is
        // copied out, not read through a pointer.
        std::memcpy(&mark, bytes + offset, 4);
        std::memcpy(&length, bytes + offset + 4, 4);
        if (mark != kCookieMark) {
            VlmZymoDebugCategoryOn(kDbgClientCookie) &&
                VlmZymoDebugPrint("VlmZymoClientManageCookie[%dw]: '%s' bad mark %08X\n", -1, kCookieFileName, mark);
            break;
        }
        if (length == 0) break;
        // Both texts and their zero bytes must lie inside the record, and the record inside the file.
        const size_t left = size - offset - 8;
        const char* data = reinterpret_cast<const char*>(bytes + offset + 8);
        const void* firstZero = length <= left ? std::memchr(data, 0, length) : nullptr;
        // The length is tested against the bytes left before the last byte is looked at. A first
        // zero in the last place would mean one text only: "u\0v\0" has length 4 with zeros at 1
        // and 3 and passes.
        if (length > left || length < 2 || data[length - 1] != '\0' || firstZero == nullptr ||
            static_cast<const char*>(firstZero) == data + length - 1) {
            VlmZymoDebugCategoryOn(kDbgClientCookie) &&
                VlmZymoDebugPrint("VlmZymoClientManageCookie[%dw]: '%s' bad record length %u\n", -1, kCookieFileName,
                                  length);
            break;
        }
        CookieRecord record;
        record.Url = data;
        record.Value = static_cast<const char*>(firstZero) + 1;
        if (each != nullptr) each(context, record);
        offset += 8 + length;
    }
    // The number of bytes that held good records; reading stops at the first bad one and does not
    // search for another mark.
    return offset;
}

bool WriteCookie(int fd, const char* url, const char* value) {
    // Both zero bytes count in the length: a URL of 9 characters and the value "a=1" give 14, and
    // the record takes 22 bytes with its header.
    std::string data = std::string(url) + '\0' + value + '\0';
    uint32_t header[2] = {kCookieMark, static_cast<uint32_t>(data.size())};
    std::string record(reinterpret_cast<const char*>(header), sizeof header);
    record += data;
    const char* p = record.data();
    size_t left = record.size();
    while (left > 0) {
        ssize_t written = ::write(fd, p, left);
        // A record may be half written at this point, so the caller must throw the output away.
        if (written <= 0) return false;
        p += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

void VlmZymoClientManageCookie(HTTPClient* client, const char* setCookie) {
    if (client == nullptr || client->FullUrl == nullptr) return;
    const std::string folder = CookieFolder(client->Server);
    const std::string path = folder + "/" + kCookieFileName;
    const std::string work = folder + "/" + kCookieWorkFileName;
    const std::string host = UrlHostName(client->FullUrl);
    const bool storing = setCookie != nullptr;

    // Taken before the file lock and released after it; other code that needs both should keep
    // this order.
    CriticalSectionGuard guard(kCsSharedFiles, ZYMO_HERE);
    int fd = OpenCookieFile(path, storing);
    if (fd < 0) {
        // When sending, a missing file is normal and gets no message.
        if (storing) {
            VlmZymoDebugCategoryOn(kDbgClientCookie | kDbgBasic) &&
                VlmZymoDebugPrint("VlmZymoClientManageCookie[-]: '%s' not opened (%d)\n", path.c_str(), errno);
        }
        return;
    }
    std::vector<unsigned char> bytes = ReadAll(fd);
    std::vector<CookieRecord> records;
    ReadCookieRecords(bytes.data(), bytes.size(), Collect, &records);

    if (!storing) {
        ::close(fd);
        std::string urlPath;
        SplitHttpUrl(client->FullUrl, nullptr, &urlPath);
        for (const CookieRecord& r : records) {
            if (!SameText(UrlHostName(r.Url.c_str()), host)) continue;
            std::string name, value, cookiePath;
            if (!FirstCookie(r.Value, &name, &value, &cookiePath)) continue;
            // The cookie's path must be the beginning of the URL's path, without regard to case:
            // "/shop" fits "/shop/cart" but not "/".
            if (cookiePath.size() > urlPath.size() ||
                strncasecmp(cookiePath.c_str(), urlPath.c_str(), cookiePath.size()) != 0) {
                continue;
            }
            VlmZymoClientAddHeader(client, "Cookie", (name + "=" + value).c_str());
        }
        return;
    }

    std::string newName, newPath;
    // A value without a cookie in it leaves the stored file as it is.
    if (!FirstCookie(setCookie, &newName, nullptr, &newPath)) {
        ::close(fd);
        return;
    }
    // A work file found while the lock is held is left over from a crash.
    ::unlink(work.c_str());
    int out = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (out < 0) {
        VlmZymoDebugCategoryOn(kDbgClientCookie | kDbgBasic) &&
            VlmZymoDebugPrint("VlmZymoClientManageCookie[-]: '%s' not created (%d)\n", work.c_str(), errno);
        ::close(fd);
        return;
    }
    bool ok = true;
    bool placed = false;
    bool inRun = false;
    auto place = [&] {
        // Once a write has failed, the later ones are skipped and the work file is dropped at the
        // end.
        ok = ok && WriteCookie(out, client->FullUrl, setCookie);
        placed = true;
    };
    for (const CookieRecord& r : records) {
        const bool sameHost = SameText(UrlHostName(r.Url.c_str()), host);
        std::string name, cookiePath;
        const bool parsed = FirstCookie(r.Value, &name, nullptr, &cookiePath);
        if (sameHost) {
            inRun = true;
            // Host and name alone decide a replacement; the path may differ. If the new cookie was
            // placed earlier in the run, the old one is just left out.
            if (parsed && SameText(name, newName)) {
                if (!placed) place();
                continue;  // the stored cookie of that name is replaced
            }
            // Goes in before the first cookie whose path begins its own. With "/a/b" and "/"
            // stored, a new "/a" passes the first, lands before the second, and the order stays
            // longest first.
            if (!placed && parsed && cookiePath.size() <= newPath.size() &&
                strncasecmp(cookiePath.c_str(), newPath.c_str(), cookiePath.size()) == 0) {
                place();
            }
        } else if (inRun && !placed) {
            // The host's run ended without a fitting place, so the cookie goes at its end and the
            // host's records stay together.
            place();
        }
        ok = ok && WriteCookie(out, r.Url.c_str(), r.Value.c_str());
    }
    // Reached when the host has no records yet or its run is the last in the file.
    if (!placed) place();
    // close stands first so that it runs even after a failed write, and its own error also keeps
    // the old file in place.
    ok = ::close(out) == 0 && ok;
    // rename swaps the file in one step, so the name leads to either the old records or the
    // complete new ones. The lock on the old file is held until after this.
    if (ok && ::rename(work.c_str(), path.c_str()) == 0) {
        VlmZymoDebugCategoryOn(kDbgClientCookie) &&
            VlmZymoDebugPrint("VlmZymoClientManageCookie[-]: cookie '%s' stored for %s\n", newName.c_str(),
                              host.c_str());
    } else {
        ::unlink(work.c_str());
    }
    ::close(fd);
}
