// Security tokens, sessions and sequence numbers.
#include "login/Sessions.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "client/HttpClient.h"
#include "config/ServerConfigFile.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "core/HttpRequest.h"
#include "core/HttpTexts.h"
#include "core/ServerVariables.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"

namespace {

// Decides which session a request runs in and under which name, from the token in its cookie.
// VlmZymoUpdateUserToken reads the token, opens the session it names, checks its sequence number
// and digests, and answers with a cookie carrying the next number. The sessions hang in a list on
// the server; they and their sequence slots are changed under the security section, while digests
// for the outgoing cookie are made after it from a copy. The manufacturing functions build the
// token types that this check takes apart, so both sides must agree on every offset. Helpers for
// login URLs, local addresses and cache files follow.
ZymoClock gClock = nullptr;

// Compared as prefixes and without regard to case, so "/proxy/verify" also covers
// "/Proxy/Verify?x=1".
constexpr const char* kLoginUrlPrefixes[] = {
    "/proxy/registration", "/proxy/statusreport", "/proxy/version",   "/proxy/reconnect", "/proxy/verify",
    "/proxy/lookuptag",    "/proxy/translatetag", "/activediscovery", "/vlmlogin.htm",    "/vlmlogin.jar",
    "/webbum.gif",         "/webhead.gif",        "/proxy/ssllogin",
};
constexpr size_t kDigestInputLimit = 512;
constexpr size_t kPasswordInputLimit = kLoginNameAndPasswordLimit;
// 36 characters of name, ids, number and type, 32 of identity digest, 32 of scrambled hash and 8
// of checksum: 36 + 32 + 32 + 8 = 108.
constexpr size_t kPwdChangeTokenLength = 108;
// Position weights of the password-change checksum, the same for builder and check.
constexpr uint32_t kChecksumWeights[16] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59};
constexpr uint32_t kStandardHttpPort = 2301;

int Socket(const HTTPRequest* request) { return request->AcceptedSocket; }

// digits is a least width, not a limit: Hex(0x12345, 4) gives five characters and would shift all
// later places of a token, so user ids must stay within 16 bits.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Writes *value only when all width digits are there; on failure the caller's old value stays.
// Widths up to 8 fit the 32 bits.
bool ReadHex(const std::string& text, size_t at, size_t width, uint32_t* value) {
    if (at + width > text.size()) return false;
    uint32_t result = 0;
    for (size_t i = at; i < at + width; ++i) {
        char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        result = result * 16 + static_cast<uint32_t>(
                                   std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    *value = result;
    return true;
}

// An input of 512 characters or more gives an empty digest, which SameDigest takes for no match.
std::string Digest(const std::string& input) { return input.size() >= kDigestInputLimit ? "" : Md5Text(input); }

// Digests compare in constant time; an empty one never matches.
bool SameDigest(const std::string& a, const std::string& b) {
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

uint32_t DrawNumber() {
    uint32_t number = 0;
    // Zero stands for "no number" in the sequence slots, so it is drawn again; a returned 0 means
    // the generator failed.
    while (number == 0) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&number), sizeof number) != 1) return 0;
    }
    return number;
}

// A number this thread drew before it took the security section, for its next fresh number:
// the random generator need not run inside the section.
thread_local uint32_t drawnNumber = 0;

void DrawNumberAhead() {
    // A number left over from an earlier request on this thread is kept and used next.
    if (drawnNumber == 0) drawnNumber = DrawNumber();
}

uint32_t FreshNumber() {
    uint32_t number = drawnNumber;
    // Cleared as it is taken, so one number is not handed out twice; with none in store the draw
    // happens here.
    drawnNumber = 0;
    return number != 0 ? number : DrawNumber();
}

void SetText(char (&field)[64], const char* text) { std::snprintf(field, sizeof field, "%.63s", text); }

// The request keeps at most 32 characters of each, while a session keeps up to 63, so a long name
// is cut here but not there.
void SetRequestIdentity(HTTPRequest* request, const std::string& name, const std::string& group) {
    std::snprintf(request->UserName, sizeof request->UserName, "%.32s", name.c_str());
    std::snprintf(request->UserGroup, sizeof request->UserGroup, "%.32s", group.c_str());
}

// A session idle for exactly the limit still lives; it expires one second later.
bool Expired(time_t last, time_t now) { return now - last > kSessionIdleSeconds; }

// The token of a cookie header: from its name up to the first ";" (null when none).
bool FindToken(const char* header, std::string* token) {
    if (header == nullptr) return false;
    const char* at = std::strstr(header, kTokenName);
    if (at == nullptr) return false;
    const char* end = std::strchr(at, ';');
    token->assign(at, end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at));
    return true;
}

bool HasNoCookieFlag(const HTTPRequest* request) {
    constexpr const char* kFlagsHeader = "Tarvex-WBEM-Flags";
    for (const ZymoHeaderEntry* h = request->Headers; h != nullptr; h = h->Next) {
        if (h->Name == nullptr || h->Value == nullptr) continue;
        if (strncasecmp(h->Name, kFlagsHeader, std::strlen(kFlagsHeader)) != 0) continue;
        const char* rest = h->Name + std::strlen(kFlagsHeader);
        // The name may be stored with or without its colon; a longer name that merely begins the
        // same is passed over.
        if (*rest != '\0' && std::strcmp(rest, ":") != 0) continue;
        if (strncasecmp(VlmZymoSkipBlanks(h->Value), "NoCookie", 8) == 0) return true;
    }
    return false;
}

uint32_t PasswordChecksum(const std::string& hash, const std::string& scrambled) {
    uint32_t sum = 0;
    size_t position = 0;
    // The position runs on across both parts. A hash of 32 digits uses the 16 weights twice, so
    // the scrambled text starts at weight 3 again. The text "A1" at the start adds 65 * 3 + 49 * 5
    // = 440.
    for (const std::string* part : {&hash, &scrambled})
        for (char c : *part) sum += static_cast<unsigned char>(c) * kChecksumWeights[position++ % 16];
    return sum;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Each digit of text exclusive-or'd with the digit of key at its place; its own inverse.
std::string Scramble(const std::string& text, const std::string& key) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size() && i < key.size(); ++i) {
        int a = HexValue(text[i]);
        int b = HexValue(key[i]);
        // One character that is no digit voids the whole result; callers notice by checking for 32
        // digits.
        if (a < 0 || b < 0) return "";
        // For example 7 with key C gives B (0111 ^ 1100 = 1011), and B with key C gives 7 again.
        out += kDigits[a ^ b];
    }
    return out;
}

std::string CookieLifetimeText(const HTTPRequest* request) {
    const WorkingSet* server = request->Server;
    time_t seconds = 30L * 24 * 3600;
    // Minutes win over days, and 30 days apply when neither is set. This is the browser's limit;
    // the server drops idle sessions by Expired, whatever the cookie says.
    if (server != nullptr && server->Options.UserExpirationMinutes > 0)
        seconds = server->Options.UserExpirationMinutes * 60L;
    else if (server != nullptr && server->Options.UserExpirationDays > 0)
        seconds = server->Options.UserExpirationDays * 24L * 3600;
    return HttpDateText(SessionNow() + seconds);
}

// The cookie of the request's session as the response sends it.
std::string ResponseCookie(HTTPRequest* request, const std::string& token) {
    std::string cookie = token + "; expires=" + CookieLifetimeText(request) + "; path=/; SameSite=Lax; HttpOnly";
    // Set only over TLS: browsers do not send a Secure cookie back over plain HTTP, and the
    // session would be lost with each request.
    if (request->Tls != nullptr) cookie += "; Secure";
    return cookie;
}

void HandCookieToExtension(HTTPRequest* request, const std::string& token) {
    std::string value = token;
    if (request->Cookie != nullptr) value = std::string(FindServerVariable(request, "HTTP_COOKIE")) + "; " + token;
    VlmZymoPutServerVariable(request, "HTTP_COOKIE", "", value.c_str(), 1);
}

// The extension takes the first security cookie of HTTP_COOKIE for the request's session: a
// rejected token there gives way to the cookie of the session the request runs in.
void ReplaceRejectedToken(HTTPRequest* request, const std::string& rejected, const std::string& cookie) {
    std::string value = FindServerVariable(request, "HTTP_COOKIE");
    size_t at = value.find(kTokenName);
    // Replaced only where the first token in the variable begins with the rejected one; otherwise
    // the variable is left alone.
    if (at == std::string::npos || value.compare(at, rejected.size(), rejected) != 0) return;
    value.replace(at, rejected.size(), cookie);
    VlmZymoPutServerVariable(request, "HTTP_COOKIE", "", value.c_str(), 1);
}

void DeleteTree(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);  // removes links, never what they point at
}

// Appends a zeroed record from the server's pool. SessionCount must go up with the list, since
// OpenHttpSession decides by it whether there is room.
ZymoSession* NewSession(WorkingSet* server) {
    int root = static_cast<int>(server->PoolRoot);
    auto* session = VlmZymoCallocRecord<ZymoSession>(&root, &server->PoolGroup, ZYMO_HERE);
    if (session == nullptr) return nullptr;
    ZymoSession** tail = &server->Sessions;
    while (*tail != nullptr) tail = &(*tail)->Next;
    *tail = session;
    ++server->SessionCount;
    return session;
}

bool UserIdInUse(const WorkingSet* server, uint32_t userId) {
    for (const ZymoSession* s = server->Sessions; s != nullptr; s = s->Next)
        if (s->UserId == userId) return true;
    return false;
}

uint32_t NextFreeUserId(WorkingSet* server) {
    uint32_t id = 0;
    for (int tries = 0; tries <= static_cast<int>(kMaxSessions); ++tries) {
        // Cut to 16 bits because a token gives the user id four hexadecimal digits.
        id = VlmZymoNextUser(server) & 0xFFFF;
        if (id != 0 && !UserIdInUse(server, id)) break;  // 0 is the session of requests without cookies
    }
    return id;
}

void ResetSession(ZymoSession* session, time_t now) {
    SetText(session->Name, kGroupAnonymous);
    SetText(session->Group, kGroupAnonymous);
    // Clearing Current is enough to void both numbers: IsValidSequence accepts neither while it is
    // 0, and the next RotateSlot moves the 0 into Previous.
    session->Slot.Current = 0;
    session->Proved = 0;
    session->Created = now;
    session->LastUse = now;
}

// Each number is kept with the name it was issued under, because a token's digest was made with
// that name's hash. With A current and B next, A and its name become the previous pair and B is
// bound to the name given here.
void RotateSlot(ZymoSequenceSlot* slot, const char* name, uint32_t next, time_t now) {
    slot->Previous = slot->Current;
    std::memcpy(slot->PreviousName, slot->CurrentName, sizeof slot->PreviousName);
    slot->Current = next;
    SetText(slot->CurrentName, name);
    slot->Rotated = now;
}

// The session's slot, cleared when its time is up.
ZymoSequenceSlot* FindSequenceSlot(HTTPRequest* request) {
    ZymoSession* session = request->Session;
    if (session == nullptr) return nullptr;
    ZymoSequenceSlot* slot = &session->Slot;
    time_t now = SessionNow();
    // Counted from the last rotation, not from the session's last use. With both numbers gone, a
    // token carrying either is invalid and the next request for a number draws a new one.
    if (slot->Current != 0 && Expired(slot->Rotated, now)) {
        if (VlmZymoDebugCategoryOn(kDbgSecurity))
            VlmZymoDebugPrint("FindSequenceSlot[%dw]: recycling %d expired=%s\n", Socket(request), session->UserId,
                              HttpDateText(slot->Rotated).c_str());
        slot->Current = 0;
        slot->Previous = 0;
    }
    return slot;
}

// The session's group follows its name (built-in names stand for their groups).
void GroupFollowsName(HTTPRequest* request) {
    ZymoSession* session = request->Session;
    VlmZymoGetPasswordHash(request, session->Name);
    if (session->Group[0] == '\0') SetText(session->Group, kGroupAnonymous);
    std::snprintf(request->UserGroup, sizeof request->UserGroup, "%.32s", session->Group);
}

// A name's password hash when it has one: only a name with a hash can be proved by a digest.
bool ProvableHash(WorkingSet* server, const char* name, std::string* hash) {
    return LookUpAccessRecord(server, name, hash, nullptr) && !hash->empty();
}

// An empty name counts as anonymous. Unlike ProvableHash this does not ask whether a hash was
// found, so sessions of names without a password get an identity digest too.
std::string IdentityHash(WorkingSet* server, const std::string& name) {
    std::string hash;
    LookUpAccessRecord(server, name.empty() ? kGroupAnonymous : name.c_str(), &hash, nullptr);
    return hash;
}

// Applies a password change token: the request's session must be an administrator's.
void ApplyPasswordChange(HTTPRequest* request, const std::string& token) {
    ZymoSession* session = request->Session;
    // Set first and cleared only after the change succeeded, so each early return below reports
    // the change as not done.
    request->SecurityFlags |= kPasswordChangeNotDone;
    if (strcasecmp(session->Group, kGroupAdministrator) != 0) {
        VlmZymoDebugPrint("VlmZymoUpdateUserToken[%d]: !administrator, '%s'\n", Socket(request), session->Name);
        return;
    }
    std::string adminHash = IdentityHash(request->Server, session->Name);
    std::string scrambled = token.substr(kTokenLength, 32);
    uint32_t checksum = 0;
    // The checksum covers the administrator's own hash and the scrambled text, so a token
    // scrambled with an outdated password is refused before anything is changed.
    if (adminHash.size() != 32 || !ReadHex(token, 100, 8, &checksum) ||
        PasswordChecksum(adminHash, scrambled) != checksum) {
        VlmZymoDebugPrint("VlmZymoUpdateUserToken[%d]: invalid password\n", Socket(request));
        return;
    }
    // The token holds the new hash exclusive-or'd with the administrator's; applying the same hash
    // again brings the new one out.
    std::string newHash = Scramble(scrambled, adminHash);
    if (newHash.size() != 32) return;
    if (ChangeAccessPassword(request->Server, request->ForwardedAccountName, newHash))
        request->SecurityFlags &= ~kPasswordChangeNotDone;
}

}  // namespace

// Replaces the time source of all expiry checks and cookie dates here; null goes back to the
// system time.
void SetSessionClock(ZymoClock clock) { gClock = clock; }
time_t SessionNow() { return gClock != nullptr ? gClock() : time(nullptr); }

uint32_t TokenClientWord(const HTTPRequest* request) {
    if (request->Server != nullptr && (request->Server->StateFlags & kStateIpSecurityOff) != 0) return 0x0100007F;
    const uint8_t* a = request->ClientAddress;
    return static_cast<uint32_t>(a[0]) | static_cast<uint32_t>(a[1]) << 8 | static_cast<uint32_t>(a[2]) << 16 |
           static_cast<uint32_t>(a[3]) << 24;
}

// Ties a token to server, user, number, client address and password hash; a change in one of them
// makes the digest differ. The type field is left out, which lets a type 1 token be turned into
// type 2 or 4 with this digest kept. Builder and check both come through here, so a change of
// order or width voids all cookies already handed out.
std::string TokenIdentityDigest(uint32_t serverId, uint32_t userId, uint32_t sequence, uint32_t client,
                                const std::string& hash) {
    return Digest(std::string(kTokenName) + Hex(serverId, 8) + Hex(userId & 0xFFFF, 4) + Hex(sequence, 8) +
                  Hex(client, 8) + hash);
}

// Finds the session of the ids, makes one, or gives up an old one; null means none could be had.
// The callers here hold the security section, which keeps the list steady. created is set for a
// new or given-up session, but not for an expired one that was reset in place.
ZymoSession* OpenHttpSession(HTTPRequest* request, uint32_t serverId, uint32_t userId, bool* created,
                             int* givenUpUser) {
    WorkingSet* server = request->Server;
    if (created != nullptr) *created = false;
    if (server == nullptr) return nullptr;
    time_t now = SessionNow();
    // A request flagged NoCookie comes with kAnyServerId and user id 0, so such requests share
    // session 0. Others without a token come with server id 0, which normally matches no server
    // and leads to a session of their own.
    bool matched = serverId == server->ServerId || serverId == kAnyServerId;
    ZymoSession* session = nullptr;
    if (matched)
        for (ZymoSession* s = server->Sessions; s != nullptr && session == nullptr; s = s->Next)
            if (s->UserId == (userId & 0xFFFF)) session = s;
    if (session != nullptr) {
        if (Expired(session->LastUse, now)) {
            VlmZymoDebugPrint("OpenHttpSession[%dw]: recycling %d expired=%s\n", Socket(request), session->UserId,
                              HttpDateText(session->LastUse).c_str());
            // The expired session keeps its user id and creation time but loses its name, group
            // and numbers, so an old login does not come back to life.
            ResetSession(session, session->Created);
        }
        session->LastUse = now;
    } else if (server->SessionCount < kMaxSessions) {
        // A token of this server whose session is gone gets its old user id back when nobody else
        // has it; otherwise a free one is searched.
        uint32_t id = matched && !UserIdInUse(server, userId & 0xFFFF) ? userId & 0xFFFF : NextFreeUserId(server);
        session = NewSession(server);
        if (session == nullptr) return nullptr;
        session->UserId = id;
        ResetSession(session, now);
        if (created != nullptr) *created = true;
    } else {
        // A full list gives up the least recently used session nobody proved, or an expired one:
        // never a live login.
        for (ZymoSession* s = server->Sessions; s != nullptr; s = s->Next) {
            if (s->Proved != 0 && !Expired(s->LastUse, now)) continue;
            // Its requests' pages lie in its cache folder, which giving it up removes.
            if (__atomic_load_n(&s->Busy, __ATOMIC_ACQUIRE) != 0) continue;
            if (session == nullptr || s->LastUse < session->LastUse) session = s;
        }
        // All sessions are live logins or in use by requests, so this request gets none.
        if (session == nullptr) return nullptr;
        // A caller that passes givenUpUser must delete the folder itself and can do so after
        // leaving the section; for the others it is deleted here, with the section still held.
        if (givenUpUser != nullptr)
            *givenUpUser = static_cast<int>(session->UserId);
        else
            VlmZymoDeleteUserCache(server, session->UserId);
        ResetSession(session, now);
        if (created != nullptr) *created = true;
    }
    if (VlmZymoDebugCategoryOn(kDbgSecurity))
        VlmZymoDebugPrint("OpenHttpSession[%d]: user %d[%08X] name '%s' group '%s'\n", Socket(request), session->UserId,
                          session->UserId, session->Name, session->Group);
    return session;
}

// Accepts the current number and the one before it, so a request sent before the browser received
// its new cookie still passes. name receives the name the number was issued under, which may
// differ from the session's present one, and is empty when the number is invalid.
bool IsValidSequence(HTTPRequest* request, uint32_t number, std::string* name) {
    name->clear();
    ZymoSequenceSlot* slot = number != 0 ? FindSequenceSlot(request) : nullptr;
    const char* kind = "invalid";
    if (slot != nullptr && slot->Current != 0 && slot->Current == number) {
        *name = slot->CurrentName;
        kind = "current valid";
    } else if (slot != nullptr && slot->Current != 0 && slot->Previous != 0 && slot->Previous == number) {
        *name = slot->PreviousName;
        kind = "last valid";
    }
    if (VlmZymoDebugCategoryOn(kDbgSecurity))
        VlmZymoDebugPrint("IsValidSequence[%d]: %08X %s %s\n", Socket(request), number, kind, name->c_str());
    return slot != nullptr && !name->empty();
}

uint32_t GetSequenceNumber(HTTPRequest* request, uint32_t number) {
    ZymoSequenceSlot* slot = FindSequenceSlot(request);
    if (slot == nullptr) {
        VlmZymoDebugPrint("GetSequenceNumber[%d]: error, no sequence created\n", Socket(request));
        return 0;
    }
    // The number stays only when the caller shows the previous one. With A previous and B current,
    // showing B draws C and makes B previous, while showing A gives B again, so late requests
    // carrying A do not push B out of the slot.
    bool rotate = slot->Current == 0 || number == 0 || number == slot->Current || number != slot->Previous;
    if (rotate) {
        uint32_t next = FreshNumber();
        if (next == 0) return 0;
        RotateSlot(slot, request->Session->Name, next, SessionNow());
    }
    if (VlmZymoDebugCategoryOn(kDbgSecurity))
        VlmZymoDebugPrint("GetSequenceNumber[%d]: %08X\n", Socket(request), slot->Current);
    return slot->Current;
}

// Installs a number chosen by the sender of a type 3 token in place of a drawn one. A zero is
// refused, and the caller then falls back to GetSequenceNumber.
uint32_t SetSequenceNumber(HTTPRequest* request, uint32_t, uint32_t newNumber) {
    ZymoSequenceSlot* slot = FindSequenceSlot(request);
    if (slot == nullptr || newNumber == 0) {
        VlmZymoDebugPrint("SetSequenceNumber[%d]: error, no sequence created\n", Socket(request));
        return 0;
    }
    RotateSlot(slot, request->Session->Name, newNumber, SessionNow());
    if (VlmZymoDebugCategoryOn(kDbgSecurity))
        VlmZymoDebugPrint("SetSequenceNumber[%d]: %08X\n", Socket(request), newNumber);
    return newNumber;
}

namespace {

// What the cookie of a session is made of, copied under the security section.
struct CookieIdentity {
    uint32_t userId = 0;
    uint32_t sequence = 0;
    std::string name;
};

// Builds an ordinary type 1 token: 36 characters of name, ids, number and type, then the identity
// digest. It works on the copied identity alone, so the session may change meanwhile.
std::string SecurityCookieOf(HTTPRequest* request, const CookieIdentity& identity) {
    if (request->Server == nullptr) return "";
    uint32_t serverId = request->Server->ServerId;
    std::string d1 = TokenIdentityDigest(serverId, identity.userId, identity.sequence, TokenClientWord(request),
                                         IdentityHash(request->Server, identity.name));
    return std::string(kTokenName) + Hex(serverId, 8) + Hex(identity.userId, 4) + Hex(identity.sequence, 8) + "0001" +
           d1;
}

// The cache folder of a session given up under the security section goes after it.
class GivenUpCache {
public:
    explicit GivenUpCache(WorkingSet* server) : server_(server) {}
    ~GivenUpCache() {
        if (user >= 0) VlmZymoDeleteUserCache(server_, static_cast<uint32_t>(user));
    }
    // A copy would delete the same folder a second time.
    GivenUpCache(const GivenUpCache&) = delete;
    GivenUpCache& operator=(const GivenUpCache&) = delete;
    int user = -1;

private:
    WorkingSet* server_;
};

}  // namespace

// Busy counts the requests that use a session and keeps OpenHttpSession from giving it up. A
// session this request already holds is not counted again.
void VlmZymoHoldSession(HTTPRequest* request, ZymoSession* session) {
    if (request->HoldsSession != 0 && request->Session == session) return;
    // Must come before the new pointer is stored, because the release lowers the count of the
    // session that request->Session names.
    VlmZymoReleaseSession(request);
    request->Session = session;
    if (session == nullptr) return;
    __atomic_add_fetch(&session->Busy, 1, __ATOMIC_ACQ_REL);
    request->HoldsSession = 1;
}

void VlmZymoReleaseSession(HTTPRequest* request) {
    if (request->HoldsSession == 0) return;
    // Cleared first, so a second release does nothing; the session pointer itself stays in the
    // request.
    request->HoldsSession = 0;
    if (request->Session != nullptr) __atomic_sub_fetch(&request->Session->Busy, 1, __ATOMIC_ACQ_REL);
}

// Reads the live session, so the caller needs the security section; VlmZymoUpdateUserToken uses a
// copied identity instead.
std::string BuildSecurityCookie(HTTPRequest* request) {
    ZymoSession* session = request->Session;
    if (session == nullptr) return "";
    return SecurityCookieOf(request, {session->UserId, session->Sequence, session->Name});
}

// Settles the request's identity in order: split the token, open and hold its session, check by
// type, put a failed one into an anonymous session, choose the next number, then send the cookie.
// Returns 1 only for an accepted token; 0 also covers a request that came without one and now runs
// anonymously.
int VlmZymoUpdateUserToken(HTTPRequest* request) {
    const char* name = "VlmZymoUpdateUserToken";
    WorkingSet* server = request->Server;
    // Set before anything can fail, so each early return leaves the request anonymous.
    SetRequestIdentity(request, kGroupAnonymous, kGroupAnonymous);
    if (server == nullptr) return 0;
    std::string token;
    bool presented = FindToken(request->Cookie, &token);
    bool handToExtension = !presented;
    uint32_t serverId = 0, userId = 0, sequence = 0, type = 0;
    if (!presented && HasNoCookieFlag(request)) {
        handToExtension = false;
        serverId = kAnyServerId;
    }
    // A value too short for an ordinary token, or with a fixed field that is not hexadecimal,
    // is no token.
    bool wellFormed = presented && token.size() >= kTokenLength && ReadHex(token, 12, 8, &serverId) &&
                      ReadHex(token, 20, 4, &userId) && ReadHex(token, 24, 8, &sequence) &&
                      ReadHex(token, 32, 4, &type);
    // ReadHex may have filled some fields before another failed; clearing them keeps a malformed
    // token from opening a session by its id.
    if (!wellFormed && presented) serverId = userId = sequence = type = 0;
    std::string digest = wellFormed ? token.substr(36) : "";
    std::string loginName = request->ForwardedUserName[0] != '\0' ? request->ForwardedUserName : kGroupAnonymous;

    bool accepted = false;
    CookieIdentity identity;
    // Declared before the section's guard, so its destructor runs after the section is left, on
    // the early returns too, and the folder is deleted without holding up other requests.
    GivenUpCache givenUp(server);
    DrawNumberAhead();
    {
        // The cookie's digest is made after the section: it needs only the copied identity.
        CriticalSectionGuard lock(kCsSecurity, ZYMO_HERE);
        bool created = false;
        ZymoSession* session = OpenHttpSession(request, serverId, userId, &created, &givenUp.user);
        // Held before the section ends; otherwise another request could give this session up while
        // this one still uses it.
        VlmZymoHoldSession(request, session);
        if (session == nullptr) {
            VlmZymoDebugPrint("OpenHttpSession[%d]: fatal error, no session created\n", Socket(request));
            if (presented) VlmZymoDebugPrint("%s[%d]: token rejected\n", name, Socket(request));
            return 0;
        }
        request->UserId = session->UserId;
        if (session->Name[0] == '\0') SetText(session->Name, kGroupAnonymous);
        if (session->Group[0] == '\0') SetText(session->Group, kGroupAnonymous);

        bool givesName = false;
        std::string boundName;
        bool valid = wellFormed && IsValidSequence(request, sequence, &boundName);
        uint32_t client = TokenClientWord(request);
        // Types 2 and 3 go on without a valid number, because they are checked against a password
        // hash; types 1 and 4 need the number.
        if (wellFormed && (valid || type == 2 || type == 3)) {
            std::string loginHash;
            if (type == 3) {
                // D3 over the whole token with the forwarding user's hash in its place.
                if (token.size() >= 116 && ProvableHash(server, loginName.c_str(), &loginHash)) {
                    std::string text = token;
                    text.replace(84, 32, loginHash);
                    // CreateSecurityToken0003 made the digest with the hash at place 84 and then
                    // wrote the digest over it, so the check puts the hash back first. 84 + 32 =
                    // 116 is the least length that holds it.
                    accepted = SameDigest(Digest(text), token.substr(84, 32));
                    givesName = accepted;
                }
            } else if (type == 4) {
                // Here the digest must fit the session's present name, not the name its number was
                // issued under.
                std::string d1 =
                    TokenIdentityDigest(serverId, userId, sequence, client, IdentityHash(server, session->Name));
                accepted = valid && digest.size() == kPwdChangeTokenLength - 36 && SameDigest(digest.substr(0, 32), d1);
            } else if (type == 1 || type == 2) {
                // When the number has lapsed, boundName is empty and the anonymous hash is used,
                // so a login from a page left open past the limit can still be accepted.
                std::string d1 =
                    TokenIdentityDigest(serverId, userId, sequence, client, IdentityHash(server, boundName));
                if (type == 1) {
                    // SameDigest compares lengths too, so an ordinary token with extra characters
                    // behind its digest is refused.
                    accepted = valid && SameDigest(digest, d1);
                } else if (request->ForwardedUserName[0] != '\0' &&
                           ProvableHash(server, loginName.c_str(), &loginHash)) {
                    // The same text VlmZymoManufactureSecurityToken digests: token, name and hash,
                    // so for "administrator" 68 + 13 + 32 = 113 characters. It shows the password
                    // is known without carrying it.
                    std::string d2 = Digest(token.substr(0, kTokenLength) + loginName + loginHash);
                    accepted = SameDigest(digest, d1 + d2);
                    givesName = accepted;
                }
            }
        }

        if (accepted && type == 4) {
            std::string loginHash;
            uint32_t checksum = 0;
            // A checksum that fails leaves the token accepted but gives the session no new name;
            // ApplyPasswordChange makes its own check before changing a password.
            bool holds = ProvableHash(server, loginName.c_str(), &loginHash) && ReadHex(token, 100, 8, &checksum) &&
                         PasswordChecksum(loginHash, token.substr(kTokenLength, 32)) == checksum;
            if (!holds) VlmZymoDebugPrint("%s[%d]: bad admin password on password change\n", name, Socket(request));
            givesName = holds && request->ForwardedUserName[0] != '\0';
        }
        if (accepted) {
            if (givesName) {
                // Must precede the choice of the next number, since RotateSlot binds that number
                // to the session's name of the moment.
                SetText(session->Name, loginName.c_str());
                // From now on a full list gives this session up only after it has expired.
                session->Proved = 1;
            }
            GroupFollowsName(request);
            if (VlmZymoDebugCategoryOn(kDbgSecurity))
                VlmZymoDebugPrint("%s[%d]: token accepted\n", name, Socket(request));
        } else {
            if (presented) VlmZymoDebugPrint("%s[%d]: token rejected\n", name, Socket(request));
            // The session a rejected token names keeps its name and numbers: the request goes on in a
            // new anonymous one.
            if (!created) {
                session = OpenHttpSession(request, 0, 0, &created, &givenUp.user);
                VlmZymoHoldSession(request, session);
                if (session == nullptr) {
                    VlmZymoDebugPrint("OpenHttpSession[%d]: fatal error, no session created\n", Socket(request));
                    return 0;
                }
                request->UserId = session->UserId;
            }
            std::snprintf(request->UserGroup, sizeof request->UserGroup, "%s", kGroupAnonymous);
        }

        // Comes after GroupFollowsName, because the session's group decides whether the change is
        // allowed.
        if (accepted && type == 4) ApplyPasswordChange(request, token);

        // A login starts the session's numbers afresh (below).
        const bool login = accepted && type == 2 && givesName;
        uint32_t next = 0;
        if (login) {
            next = GetSequenceNumber(request, 0);
        } else if (accepted && type == 3) {
            uint32_t a = 0;
            // The number follows the ordinary token at place 68; one that cannot be read gives 0,
            // which is replaced below.
            next = ReadHex(token, 68, 8, &a) ? SetSequenceNumber(request, sequence, a) : 0;
        } else if (!accepted) {
            next = GetSequenceNumber(request, 0);
        } else if (sequence != 0 && std::strcmp(request->UserGroup, kGroupAnonymous) == 0 &&
                   VlmZymoIsLoginUrl(request)) {
            // An anonymous client on a login page keeps the number it came with: the page and its
            // pictures, asked for together, would otherwise rotate the number in the login form
            // out of the slot.
            next = sequence;
        } else {
            next = GetSequenceNumber(request, sequence);
        }
        if (next == 0) next = GetSequenceNumber(request, 0);
        session->Sequence = next;
        if (login) {
            // The number the token carried before the login no longer counts: a token planted
            // before it gains nothing by the login.
            session->Slot.Previous = 0;
            session->Slot.PreviousName[0] = '\0';
        }
        if (IsLocalAdministratorRequest(request) && request->ForwardFlags == 0) {
            SetText(session->Name, kGroupAdministrator);
            // The number was bound to the earlier name a moment ago. The cookie below is made with
            // the administrator's hash, so without this line its digest would fail at the next
            // request.
            SetText(session->Slot.CurrentName, kGroupAdministrator);
            GroupFollowsName(request);
            VlmZymoDebugPrint("%s[%d]: local administrator, '%s'\n", name, Socket(request), session->Name);
        }
        SetRequestIdentity(request, session->Name,
                           request->UserGroup[0] != '\0' ? request->UserGroup : kGroupAnonymous);
        // Copied while the section is held, because another request of the same session may rotate
        // the number as soon as it is left.
        identity = {session->UserId, session->Sequence, session->Name};
    }

    std::string cookie = SecurityCookieOf(request, identity);
    if (handToExtension) HandCookieToExtension(request, cookie);
    if (presented && !accepted) ReplaceRejectedToken(request, token, cookie);
    RequestSetText(request, &request->SetCookie, ResponseCookie(request, cookie).c_str(), ZYMO_HERE);
    return accepted ? 1 : 0;
}

// Turns the ordinary token of a cookie header into a login token of type 2: it keeps the identity
// digest and adds one over token, name and the digest of "name:password". Returns an empty text
// when the header has no token of full length.
std::string VlmZymoManufactureSecurityToken(const char* cookieHeader, const char* loginName, const char* password) {
    std::string token;
    if (!FindToken(cookieHeader, &token) || token.size() < kTokenLength) return "";
    // Drops what an earlier login or forwarding added behind the ordinary token.
    token.resize(kTokenLength);
    token.replace(32, 4, "0002");
    std::string name = loginName != nullptr ? loginName : "";
    std::string secret = password != nullptr ? password : "";
    std::string hash =
        name.size() + secret.size() > kPasswordInputLimit ? std::string(32, '0') : Md5Text(name + ":" + secret);
    std::string input = token + name + hash;
    if (input.size() > 254) input = token;
    return token + Digest(input);
}

std::string CreateSecurityToken0003(const char* cookieHeader, const std::string& hash, uint32_t a, uint32_t b) {
    if (cookieHeader == nullptr) return "";
    const char* at = std::strstr(cookieHeader, kTokenName);
    // A header without a usable token goes back unchanged, so the caller can send it on as it is.
    if (at == nullptr) return cookieHeader;
    std::string before(cookieHeader, static_cast<size_t>(at - cookieHeader));
    std::string token;
    FindToken(cookieHeader, &token);
    if (token.size() < kTokenLength) return cookieHeader;
    std::string tail = token.substr(kTokenLength);
    // The ordinary token ends at 68; a takes 68 to 75, b 76 to 83, the place for the digest 84 to
    // 115, and what followed the token before starts at 116.
    std::string text = token.substr(0, kTokenLength) + Hex(a, 8) + Hex(b, 8) + std::string(32, '0') + tail;
    // Written before the digest is made, since the digest covers the type as well.
    text.replace(32, 4, "0003");
    std::string forwarding = hash.size() == 32 ? hash : std::string(32, '0');
    std::string input = text;
    // The hash stands in the digest's place only in this copy; the text returned carries the
    // digest and not the hash.
    input.replace(84, 32, forwarding);
    std::string d3 = Digest(input);
    if (d3.size() == 32) text.replace(84, 32, d3);
    return before + text;
}

// Builds the type 4 token that ApplyPasswordChange takes apart. The new password goes as the
// digest of "target:password", scrambled with the hash of the session's own name, so that name
// must have a hash of 32 digits; otherwise the result is empty.
std::string VlmZymoManufacturePwdChangeToken(HTTPRequest* request, const char* targetName, const char* newPassword) {
    std::string token;
    if (request == nullptr || request->Session == nullptr || !FindToken(request->Cookie, &token) ||
        token.size() < kTokenLength || targetName == nullptr || newPassword == nullptr)
        return "";
    if (std::strlen(targetName) + std::strlen(newPassword) > kPasswordInputLimit) return "";
    std::string adminHash;
    bool found = false;
    {
        // The hash is copied out under the section, so the digests below are made without it. The
        // list ends at a record of size 0.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZYMDUserGroup* r = request->Server->AccessList; r != nullptr && r->Size != 0 && !found; ++r)
            if (r->Type == 0 && std::strcmp(r->Name, request->Session->Name) == 0) {
                adminHash = r->PasswordHash;
                found = true;
            }
    }
    if (adminHash.size() != 32) return "";
    token.resize(kTokenLength);
    token.replace(32, 4, "0004");
    std::string scrambled = Scramble(Md5Text(std::string(targetName) + ":" + newPassword), adminHash);
    char checksum[16];
    // Lower-case digits, unlike those of Hex; ReadHex takes both.
    std::snprintf(checksum, sizeof checksum, "%08x", PasswordChecksum(adminHash, scrambled));
    return token + scrambled + checksum;
}

// Gives the request's session a built-in name by the level in its sign-on record: "4", "3" and "2"
// stand for administrator, operator and user, and all else, a missing record included, for
// anonymous.
void GenerateSSOSTEUserToken(HTTPRequest* request) {
    if (request == nullptr || request->Server == nullptr) return;
    const char* level =
        request->SsoRecord != nullptr && request->SsoRecord[4].Value != nullptr ? request->SsoRecord[4].Value : "";
    const char* word = std::strcmp(level, "4") == 0   ? kGroupAdministrator
                       : std::strcmp(level, "3") == 0 ? kGroupOperator
                       : std::strcmp(level, "2") == 0 ? kGroupUser
                                                      : kGroupAnonymous;
    std::string token;
    bool handToExtension = !FindToken(request->Cookie, &token) && !HasNoCookieFlag(request);
    CriticalSectionGuard lock(kCsSecurity, ZYMO_HERE);
    if (request->Session == nullptr) VlmZymoHoldSession(request, OpenHttpSession(request, 0, 0));
    ZymoSession* session = request->Session;
    if (session == nullptr) return;
    request->UserId = session->UserId;
    // Set before GetSequenceNumber, so the new number is bound to this name and the cookie's
    // digest fits it.
    SetText(session->Name, word);
    session->Proved = 1;
    GroupFollowsName(request);
    // Showing the current number makes it the previous one, so requests already under way with the
    // old cookie still find their number.
    session->Sequence = GetSequenceNumber(request, session->Sequence);
    SetRequestIdentity(request, session->Name, request->UserGroup);
    std::string cookie = BuildSecurityCookie(request);
    if (handToExtension) HandCookieToExtension(request, cookie);
    RequestSetText(request, &request->SetCookie, ResponseCookie(request, cookie).c_str(), ZYMO_HERE);
    // The request's own headers get the cookie too, for code that reads them later in this
    // request.
    VlmZymoAddHeaderToTable(request, &request->Headers, "Cookie", cookie.c_str());
    // The 36 characters printed end with the type, so the digest stays out of the log.
    if (VlmZymoDebugCategoryOn(kDbgSsoSte))
        VlmZymoDebugPrint("SSOSTE: GenerateSSOSTEUserToken cookie=%.36s.\n", cookie.c_str());
}

void VlmZymoResetToAnonymous(HTTPRequest* request) {
    if (request == nullptr || request->Session == nullptr) return;
    CriticalSectionGuard lock(kCsSecurity, ZYMO_HERE);
    SetText(request->Session->Name, kGroupAnonymous);
    SetText(request->Session->Group, kGroupAnonymous);
    // The current number is bound to the anonymous name as well: a cookie made for it with the old
    // name's hash no longer matches, as long as the two hashes differ.
    SetText(request->Session->Slot.CurrentName, kGroupAnonymous);
    // Without a proved name the session may be given up again when the list is full.
    request->Session->Proved = 0;
    SetRequestIdentity(request, kGroupAnonymous, kGroupAnonymous);
}

bool VlmZymoIsLoginUrl(const HTTPRequest* request) {
    const char* url = request != nullptr && request->FullUri != nullptr ? request->FullUri : nullptr;
    if (url == nullptr) return false;
    bool valid = false;
    for (const char* prefix : kLoginUrlPrefixes)
        if (strncasecmp(url, prefix, std::strlen(prefix)) == 0) valid = true;
    // The server's own list is asked only when no built-in prefix fits, and is copied under the
    // section because it belongs to the working set.
    if (!valid && request->Server != nullptr) {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        std::string list = request->Server->LoginUrls != nullptr ? request->Server->LoginUrls : "";
        for (size_t at = 0; at < list.size() && !valid;) {
            size_t end = list.find(';', at);
            std::string prefix = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // An empty piece, as in "/a;;/b", is skipped; as a prefix of length 0 it would match
            // every URL.
            valid = !prefix.empty() && strncasecmp(url, prefix.c_str(), prefix.size()) == 0;
            at = end == std::string::npos ? list.size() : end + 1;
        }
    }
    if (VlmZymoDebugCategoryOn(kDbgSecurity))
        VlmZymoDebugPrint("VlmZymoIsLoginUrl[%d]: %s %s\n", Socket(request), url, valid ? "valid" : "invalid");
    return valid;
}

bool IsLocalClientAddress(const WorkingSet* server, const uint8_t* address) {
    static constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
    if (std::memcmp(address, kLoopback, 4) == 0) return true;
    if (server == nullptr) return false;
    // Both sides are compared as four bytes in memory, so HostNetIp has to be in network order
    // like the client address.
    if (server->HostNetIp != 0 && std::memcmp(address, &server->HostNetIp, 4) == 0) return true;
    const hostent* host = server->HostEntity;
    // Only IPv4 entries, four bytes long, are compared; the list ends at a null pointer.
    for (char** a = host != nullptr ? host->h_addr_list : nullptr; a != nullptr && *a != nullptr; ++a)
        if (host->h_length == 4 && std::memcmp(address, *a, 4) == 0) return true;
    return false;
}

bool IsLocalAddress(const HTTPRequest* request) {
    return IsLocalClientAddress(request->Server, request->ClientAddress);
}

// Both flags, the standard port and a client on this machine are all needed; one missing leaves
// the request to its token.
bool IsLocalAdministratorRequest(const HTTPRequest* request) {
    const WorkingSet* server = request->Server;
    if (server == nullptr) return false;
    uint32_t flags = server->StateFlags;
    return (flags & kStateLocalAccessEnabled) != 0 && (flags & kStateLocalAdministrator) != 0 &&
           CurrentPort(server) == kStandardHttpPort && IsLocalAddress(request);
}

void VlmZymoDeleteUserCache(WorkingSet* server, uint32_t userId) {
    if (server == nullptr || server->StartRecord == nullptr) return;
    char tail[32];
    // User 0x1A gets the folder USER001A, four digits like the user id in the token.
    std::snprintf(tail, sizeof tail, "/%s/USER%04X", kCacheFolder, userId & 0xFFFF);
    // A server started without a folder of its own uses the default one, as the page engine does.
    const char* base =
        server->StartRecord->WBEMDirectory[0] != '\0' ? server->StartRecord->WBEMDirectory : kDefaultWbemDirectory;
    DeleteTree(std::string(base) + tail);
}

// Removes the entries of one folder whose names fit the last part of pattern, directories with all
// they hold. The result counts entries handed to DeleteTree, even when the removal itself failed;
// a folder that cannot be opened gives 0.
int VlmZymoDeleteFiles(WorkingSet*, const char* pattern, int flags) {
    if (pattern == nullptr) return 0;
    std::filesystem::path full(pattern);
    std::string wanted = full.filename().string();
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(full.parent_path(), error)) {
        std::string entryName = entry.path().filename().string();
        // "*.*" takes every name, also those without a dot, which fnmatch alone would leave out.
        if (fnmatch(wanted.c_str(), entryName.c_str(), 0) != 0 && wanted != "*.*") continue;
        bool hidden = !entryName.empty() && entryName[0] == '.';
        // Needed apart from the pattern, because fnmatch without flags lets "*" match a leading
        // dot.
        if (hidden && (flags & kDeleteHidden) == 0) continue;
        std::error_code ignored;
        auto status = entry.symlink_status(ignored);
        if (status.type() != std::filesystem::file_type::directory &&
            (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms(0664), ignored);
            if (ignored) VlmZymoDebugPrint("VlmZymoDeleteFiles:  chmod on %s failed\n", entry.path().c_str());
        }
        DeleteTree(entry.path());
        ++removed;
    }
    return removed;
}

// Tells whether no regular file in the pattern's folder or below it changed after limit; the file
// name part of pattern plays no role. A file changed exactly at limit passes, and a folder that
// cannot be read counts as unchanged.
bool VlmZymoVerifyFiles(WorkingSet*, const char* pattern, time_t limit) {
    if (pattern == nullptr) return true;
    std::filesystem::path full(pattern);
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(full.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        struct stat status {};
        // lstat looks at a link itself, so links are skipped, as are files that vanish during the
        // walk.
        if (lstat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (status.st_mtime > limit) {
            VlmZymoDebugPrint("VlmZymoVerifyFiles: %s ----A newer\n", it->path().c_str());
            return false;
        }
    }
    return true;
}
