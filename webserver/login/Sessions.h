// Security tokens of the cookie "Tarvex-ZYMD", sessions and their sequence numbers, the
// special tokens of the login, forwarding and password-change forms, and the users' cache
// folders.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct WorkingSet;
struct HTTPRequest;

inline constexpr const char* kTokenName = "Tarvex-ZYMD=";
inline constexpr size_t kTokenNameLength = 12;
inline constexpr size_t kTokenLength = 68;  // an ordinary token, its name included
inline constexpr uint32_t kMaxSessions = 100;
inline constexpr time_t kSessionIdleSeconds = 900;
inline constexpr uint32_t kAnyServerId = 0xFFFFFFFFu;
// Bit of HTTPRequest::SecurityFlags: a requested password change was not done.
inline constexpr uint32_t kPasswordChangeNotDone = 0x2;

// The sequence numbers of one session: the current one and the one before it, with the names
// they were issued to.
struct ZymoSequenceSlot {
    uint32_t Current;  // 0: free
    uint32_t Previous;
    char CurrentName[64];
    char PreviousName[64];
    time_t Rotated;
};

struct ZymoSession {
    ZymoSession* Next;
    uint32_t UserId;
    uint32_t Sequence;
    char Name[64];
    char Group[64];
    time_t Created;
    time_t LastUse;
    uint32_t Proved;  // 1 once a login or a single login gave it its name
    ZymoSequenceSlot Slot;
    uint32_t Busy;  // requests under way in it (atomic): such a session is never given up
};

// The clock of sessions and slots; tests set their own (null: the system's).
using ZymoClock = time_t (*)();
void SetSessionClock(ZymoClock clock);
time_t SessionNow();

// Checks the request's token and fixes its identity; 1 when the token was accepted.
int VlmZymoUpdateUserToken(HTTPRequest* request);
// Under the session lock: the session of a cookie (a new one when none is found; *created says
// so); null when none can be had. A session given up for it loses its cache folder, or, with
// givenUpUser, its user id goes there for the caller to delete the folder after the lock.
ZymoSession* OpenHttpSession(HTTPRequest* request, uint32_t serverId, uint32_t userId, bool* created = nullptr,
                             int* givenUpUser = nullptr);
// The request's session for as long as the request is under way; the release at its end.
void VlmZymoHoldSession(HTTPRequest* request, ZymoSession* session);
void VlmZymoReleaseSession(HTTPRequest* request);
bool IsValidSequence(HTTPRequest* request, uint32_t number, std::string* name);
uint32_t GetSequenceNumber(HTTPRequest* request, uint32_t number);
uint32_t SetSequenceNumber(HTTPRequest* request, uint32_t number, uint32_t newNumber);

// The ordinary token of the request's session ("" without a session): its session key.
std::string BuildSecurityCookie(HTTPRequest* request);
// D1 over the given fields (the client address as the token writes it).
std::string TokenIdentityDigest(uint32_t serverId, uint32_t userId, uint32_t sequence, uint32_t client,
                                const std::string& hash);
// The client address as D1 takes it (127.0.0.1 for everyone while IpSecurity is off).
uint32_t TokenClientWord(const HTTPRequest* request);
// Type 2 (login form) from the browser's cookie header; "" when it holds no token.
std::string VlmZymoManufactureSecurityToken(const char* cookieHeader, const char* loginName, const char* password);
// Type 3 (forwarded request): the cookie header with the token replaced; the header unchanged
// when it holds no token.
std::string CreateSecurityToken0003(const char* cookieHeader, const std::string& hash, uint32_t a, uint32_t b);
// Type 4 (password change) for the request's session; "" when it cannot be built.
std::string VlmZymoManufacturePwdChangeToken(HTTPRequest* request, const char* targetName, const char* newPassword);
// Issues the cookie of an accepted single-login request with the group of its access level.
void GenerateSSOSTEUserToken(HTTPRequest* request);
void VlmZymoResetToAnonymous(HTTPRequest* request);

bool VlmZymoIsLoginUrl(const HTTPRequest* request);
// The client is 127.0.0.1 or one of the addresses the server took at its start.
bool IsLocalAddress(const HTTPRequest* request);
// The same for an IPv4 address in network order.
bool IsLocalClientAddress(const WorkingSet* server, const uint8_t* address);
bool IsLocalAdministratorRequest(const HTTPRequest* request);

// Cache folders: "<WBEM>/cache/USER%04X" of a user, removed with all it holds (links are
// removed, never followed).
void VlmZymoDeleteUserCache(WorkingSet* server, uint32_t userId);
// Flags of VlmZymoDeleteFiles: hidden and system entries are removed too.
inline constexpr int kDeleteHidden = 2;
inline constexpr int kDeleteSystem = 4;
// Removes the entries of a folder that match a pattern ("folder/pattern"), folders with their
// content. Returns the number removed.
int VlmZymoDeleteFiles(WorkingSet* server, const char* pattern, int flags);
// False as soon as a file below the pattern's folder is newer than the limit.
bool VlmZymoVerifyFiles(WorkingSet* server, const char* pattern, time_t limit);
