// The login, logout and password-change forms of the "/" extension.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/DebugLog.h"
#include "core/ZymoStrings.h"
#include "core/HttpRequest.h"
#include "core/ExtensionControlBlock.h"
#include "core/ServerVariables.h"
#include "core/WorkingSet.h"
#include "core/OSLayer.h"
#include "login/AccessList.h"
#include "login/LoginTurns.h"
#include "login/Sessions.h"
#include "pages/PageEngine.h"
#include "root/RootExtension.h"

namespace {

// Turns posted form fields into a security token, puts it into the request as its cookie and lets
// VlmZymoUpdateUserToken give the verdict. The request is the state the steps share, so its cookie
// and forwarded names must be set before that call. A login first passes the address ranges and
// then waits for its turn, and a granted turn is ended on success and on failure alike. Logout
// makes no token: it resets the request to anonymous and then picks the page to show.
constexpr const char* kRestrictedText =
    "<font size=4><br><center><b>Your login attempt was rejected.</center></b></font>";
constexpr const char* kRejectedText =
    "<font size=4><br><center><b>Your login attempt was rejected.</b></center></font>";
constexpr const char* kPasswordPage =
    "<br><br><center><b>%s</b><br><br><a href=\"/\">Return to Device Home Page</a> or <a "
    "href=\"/vlmlogin.htm?ChangePassword=yes\">Return to Change Password page</a></center><br><br>";

uint32_t AddressWord(const uint8_t a[4]) {
    return static_cast<uint32_t>(a[0]) << 24 | static_cast<uint32_t>(a[1]) << 16 | static_cast<uint32_t>(a[2]) << 8 |
           a[3];
}

// Both ends of a range belong to it, and an empty set contains no address.
bool InSet(const IPRangeSet& set, uint32_t address) {
    for (const IPRangeEntry* r = set.First; r != nullptr; r = r->Next)
        if (address >= AddressWord(r->Low) && address <= AddressWord(r->High)) return true;
    return false;
}

// Null text gives an empty string. Each pass works on the result of the one before, so two passes
// also unwrap text that was encoded twice.
std::string Decoded(const char* text, int times) {
    std::string value = text != nullptr ? text : "";
    for (int i = 0; i < times && !value.empty(); ++i) {
        std::vector<char> buffer(value.begin(), value.end());
        buffer.push_back('\0');
        UrlDecodeInPlace(buffer.data(), "+");
        // Read back as a C string, so a zero byte left by the decoding ends the value there.
        value = buffer.data();
    }
    return value;
}

// Cuts a longer name to kForwardedNameLength characters, which leaves the last byte for the
// terminator. The name must not be null.
void SetName(char (&field)[kForwardedNameLength + 1], const char* name) {
    std::snprintf(field, sizeof field, "%.*s", static_cast<int>(kForwardedNameLength), name);
}

// The request's cookie (as the token check reads it) becomes the given token.
void PresentToken(HTTPRequest* request, const std::string& token) {
    RequestSetText(request, &request->Cookie, token.c_str(), ZYMO_HERE);
    VlmZymoPutServerVariable(request, "HTTP_COOKIE", "", token.c_str(), 1);
}

void LogLogin(const HTTPRequest* request, bool succeeded, const char* user, const char* reason) {
    const uint8_t* a = request->ClientAddress;
    bool hasReason = reason != nullptr && reason[0] != '\0';
    VlmZymoLogEvent(succeeded ? kEventSecurityInformation : kEventSecurityError, succeeded ? 0 : 1,
                    "Login %s: as user '%s' from %d.%d.%d.%d %s%s\n", succeeded ? "Succeeded" : "Failed",
                    LogSafe(user).c_str(), a[0], a[1], a[2], a[3], hasReason ? "\n" : "", hasReason ? reason : "");
}

int MessagePage(HTTPRequest* request, const char* text) { return SendResponseMessage(request->Ecb, nullptr, text); }

}  // namespace

// Returns a copy of the first matching pair's value, still encoded, so callers decode it
// themselves. Names match in any letter case, and an absent field reads the same as an empty one.
const char* GetFormField(HTTPRequest* request, const char* name) {
    const char* text = request != nullptr && request->Request != nullptr ? request->Request : "";
    size_t length = name != nullptr ? std::strlen(name) : 0;
    for (const char* pair = text; length != 0 && *pair != '\0';) {
        // The test for '=' keeps "user" from matching "username=x". It stays inside the text
        // because the comparison before it has already matched that many characters.
        if (strncasecmp(pair, name, length) == 0 && pair[length] == '=') {
            const char* value = pair + length + 1;
            size_t end = std::strcspn(value, "&\r");
            return RequestDupN(request, value, end, ZYMO_HERE);
        }
        const char* next = std::strchr(pair, '&');
        if (next == nullptr) break;
        pair = next + 1;
    }
    return request != nullptr ? RequestDup(request, "", ZYMO_HERE) : "";
}

// Picks one pair of range sets by the name typed into the form; true means refuse. The exclude set
// is looked at first and so wins over the include set.
bool IsLoginRestricted(HTTPRequest* request, const char* userName) {
    const WorkingSet* server = request->Server;
    if (server == nullptr || server->IPRestriction == 0) return false;
    const char* user = userName != nullptr ? userName : "";
    // Names other than the operator and user groups, even an empty one, are held to the
    // administrator ranges.
    int exclude = kAdministratorExclude;
    int include = kAdministratorInclude;
    if (strcasecmp(user, kGroupOperator) == 0) {
        exclude = kOperatorExclude;
        include = kOperatorInclude;
    } else if (strcasecmp(user, kGroupUser) == 0) {
        exclude = kUserExclude;
        include = kUserInclude;
    }
    uint32_t address = AddressWord(request->ClientAddress);
    if (InSet(server->IPRanges[exclude], address)) return true;
    return server->IPRanges[include].First != nullptr && !InSet(server->IPRanges[include], address);
}

std::string LoginRedirectTarget(const char* redirectUrl, const char* redirectQuery) {
    std::string url = Decoded(redirectUrl, 2);
    if (strcasecmp(url.c_str(), "vlmlogin.htm") == 0 || strcasecmp(url.c_str(), "vlmlogout.htm") == 0) url.clear();
    // Browsers read //name/x as an address on another host. With the leading slashes and
    // backslashes gone it becomes the local path /name/x.
    size_t start = url.find_first_not_of("/\\");
    url = start == std::string::npos ? "" : url.substr(start);
    std::string target = "/" + url;
    std::string query = Decoded(redirectQuery, 2);
    if (!query.empty()) target += "?" + query;
    // Runs on the decoded text, where an encoded CR or LF has become a real one that would break
    // the redirect's header line.
    for (char c : target) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return "/";
    }
    return target;
}

int ProcessLoginForm(HTTPRequest* request) {
    const char* user = GetFormField(request, "user");
    std::string password = Decoded(GetFormField(request, "password"), 1);
    const char* redirectUrl = GetFormField(request, "redirecturl");
    const char* redirectQuery = GetFormField(request, "redirectquerystring");

    // Comes before the turn is taken, so a restricted address neither waits for one nor has its
    // password checked.
    if (IsLoginRestricted(request, user)) {
        SetName(request->ForwardedUserName, kGroupAnonymous);
        const char* reason = "IP address restricted";
        MessagePage(request, kRestrictedText);
        LogLogin(request, false, user, reason);
        return 0;
    }
    // Attempts of one address are checked one at a time, each after the wait its address's
    // failures earned; a waiting one holds its connection but no pool.
    switch (TakeLoginTurn(request)) {
        case LoginTurn::kGo: break;
        case LoginTurn::kHeld: return 0;
        case LoginTurn::kClosed:
            OSCloseSocketTls(request->Socket, request->Tls);
            // The closed descriptor must not be reached through the request again.
            request->Socket = -1;
            return 0;
    }
    int accepted = 0;
    // Without a cookie no token is made, and the login ends in the same answer as a wrong
    // password.
    if (request->Cookie != nullptr) {
        std::string token = VlmZymoManufactureSecurityToken(request->Cookie, user, password.c_str());
        if (!token.empty()) {
            PresentToken(request, token);
            SetName(request->ForwardedUserName, user);
            // The verdict is this call's result; having been able to make a token does not yet
            // count as a login.
            accepted = VlmZymoUpdateUserToken(request);
        }
    }
    password.assign(password.size(), '\0');
    if (accepted != 0) {
        EndLoginTurn(request, user, true);
        std::string target = LoginRedirectTarget(redirectUrl, redirectQuery);
        LogLogin(request, true, user, nullptr);
        char extra[] = "VlmTav-Login: success\r\n";
        return request->Ecb->ServerSupportFunction(request, HSE_REQ_SEND_URL_REDIRECT_RESP,
                                                   const_cast<char*>(target.c_str()), nullptr, extra);
    }
    EndLoginTurn(request, user, false);
    SetName(request->ForwardedUserName, kGroupAnonymous);
    VlmZymoUpdateUserToken(request);  // the answer carries a fresh anonymous cookie
    MessagePage(request, kRejectedText);
    LogLogin(request, false, user, "User authentication failed.");
    return 0;
}

// The checks run in order and the first that fails supplies the message: two empty passwords match
// each other and are caught by the second check. Only when all pass is a token made.
int ProcessPasswordChangeForm(HTTPRequest* request) {
    const char* user = GetFormField(request, "user");
    std::string password = Decoded(GetFormField(request, "password"), 1);
    std::string confirmation = Decoded(GetFormField(request, "confpassword"), 1);
    const char* failure = nullptr;
    if (password != confirmation) {
        failure = "The password and confirmation password do not match.";
    } else if (password.empty()) {
        failure = "Empty passwords are not allowed.";
    } else if (std::strcmp(user, kGroupAdministrator) != 0 && std::strcmp(user, kGroupOperator) != 0 &&
               std::strcmp(user, kGroupUser) != 0) {
        failure = "Unknown user for password change operation.";
    } else if (std::strcmp(request->UserName, kGroupAdministrator) != 0) {
        failure = "Only the Administrator is allowed to change passwords.";
    }
    const char* message = failure;
    bool changed = false;
    if (failure == nullptr) {
        std::string token = VlmZymoManufacturePwdChangeToken(request, user, password.c_str());
        if (!token.empty() && request->Session != nullptr) {
            PresentToken(request, token);
            // The session's own name stays the acting user, while the account name says whose
            // password changes.
            SetName(request->ForwardedUserName, request->Session->Name);
            SetName(request->ForwardedAccountName, user);
            // Cleared before the update, so that a flag found set afterwards comes from this
            // attempt and not from an earlier one.
            request->SecurityFlags &= ~kPasswordChangeNotDone;
            changed = VlmZymoUpdateUserToken(request) != 0 && (request->SecurityFlags & kPasswordChangeNotDone) == 0;
        }
        message = changed ? "Password successfully changed." : "Login failed.";
    }
    password.assign(password.size(), '\0');
    confirmation.assign(confirmation.size(), '\0');
    char page[1024];
    std::snprintf(page, sizeof page, kPasswordPage, message);
    MessagePage(request, page);
    const uint8_t* a = request->ClientAddress;
    // A failure after the checks leaves the reason null, so the log line then carries no dash and
    // no text.
    VlmZymoLogEvent(changed ? kEventSecurityInformation : kEventSecurityError, changed ? 0 : 1,
                    "Password Change %s: for user '%s'\nfrom %d.%d.%d.%d  %s %s\n", changed ? "Succeeded" : "Failed",
                    LogSafe(user).c_str(), a[0], a[1], a[2], a[3], failure != nullptr ? "-" : "",
                    failure != nullptr ? failure : "");
    return 0;
}

// The reset comes first, so whichever page follows is answered for an anonymous user. The home
// page is sent only where anonymous or local access is open; otherwise the browser goes to the
// login page.
int ProcessLogout(HTTPRequest* request) {
    VlmZymoResetToAnonymous(request);
    const WorkingSet* server = request->Server;
    uint32_t flags = server->StateFlags;
    bool anonymous = (flags & kStateAnonymousAccessOff) == 0;
    bool localUser =
        (flags & kStateLocalAccessEnabled) != 0 && (flags & kStateLocalAdministrator) == 0 && IsLocalAddress(request);
    if (anonymous || localUser) {
        std::string path = std::string(server->StartRecord->ExtensionBase) + "/default.htm";
        uint32_t size = static_cast<uint32_t>(path.size());
        request->Ecb->ServerSupportFunction(request, HSE_REQ_SEND_GENERIC_FORM, nullptr, &size,
                                            const_cast<char*>(path.c_str()));
        return kHseStatusSuccess;
    }
    // The empty redirecturl leads home: LoginRedirectTarget turns an empty value into "/".
    char target[] = "/vlmlogin.htm?redirecturl=";
    request->Ecb->ServerSupportFunction(request, HSE_REQ_SEND_URL_REDIRECT_RESP, target, nullptr, nullptr);
    return kHseStatusSuccess;
}
