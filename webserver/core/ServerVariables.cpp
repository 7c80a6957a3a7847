// The request's server-variable table.
#include "core/ServerVariables.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "core/DebugLog.h"
#include "core/ZymoStrings.h"

namespace {

// Keeps a request's server variables as an array of name and value pairs that ends at a null name.
// VlmZymoCopyServerVariables has to run first: while the request has no table, puts are dropped
// and reads give "". Names point at the constants here, while values are replaced through
// RequestSetText. Lookups go by prefix, so the order of this list decides which entry a shortened
// name reaches: "SERVER_P" finds SERVER_PORT and not SERVER_PROTOCOL.
constexpr const char* kServerVariableNames[kServerVariableCount] = {
    "ALL_HTTP",     "AUTH_TYPE",          "CONTENT_LENGTH", "CONTENT_TYPE",    "GATEWAY_INTERFACE",
    "HTTP_ACCEPT",  "HTTP_AUTHORIZATION", "LOGON_USER",     "PATH_INFO",       "PATH_TRANSLATED",
    "QUERY_STRING", "REMOTE_ADDR",        "REMOTE_HOST",    "REMOTE_USER",     "REQUEST_METHOD",
    "SCRIPT_NAME",  "SERVER_NAME",        "SERVER_PORT",    "SERVER_PROTOCOL", "SERVER_SOFTWARE",
    "URL",          "USER_AGENT",         "HTTP_COOKIE",    "HTTP_REFERER",
};

// Header lines whose values never reach a log.
bool IsSecretLine(const char* text) {
    return text != nullptr && (strncasecmp(text, "Authorization", 13) == 0 || strncasecmp(text, "Cookie", 6) == 0);
}

ZymoServerVariable* FindEntry(const HTTPRequest* request, const char* name) {
    if (request == nullptr || request->ServerVariables == nullptr || name == nullptr) return nullptr;
    size_t n = std::strlen(name);
    for (ZymoServerVariable* v = request->ServerVariables; v->Name != nullptr; ++v) {
        // Only the length of the wanted name is compared, so an empty name matches the first
        // entry, ALL_HTTP.
        if (strncasecmp(v->Name, name, n) == 0) return v;
    }
    return nullptr;
}

}  // namespace

bool VlmZymoCopyServerVariables(HTTPRequest* request) {
    // The one entry beyond the names is the end mark for FindEntry's walk. It must come back
    // zeroed, as nothing here writes it.
    auto* table = static_cast<ZymoServerVariable*>(
        RequestAlloc(request, sizeof(ZymoServerVariable) * (kServerVariableCount + 1), ZYMO_HERE));
    if (table == nullptr) return false;
    for (size_t i = 0; i < kServerVariableCount; ++i) table[i].Name = kServerVariableNames[i];
    request->ServerVariables = table;
    return true;
}

void VlmZymoPutServerVariable(HTTPRequest* request, const char* name, const char* prefix, const char* value,
                              int replace) {
    ZymoServerVariable* entry = FindEntry(request, name);
    if (entry == nullptr || value == nullptr) return;
    std::string added = prefix != nullptr ? prefix : "";
    size_t start = added.size();
    added += value;
    if (prefix != nullptr && std::strcmp(prefix, "HTTP_") == 0) {
        // Starts after the prefix and stops at the colon, so "accept-language: en" becomes
        // "HTTP_ACCEPT_LANGUAGE: en". Text without a colon is converted to its end.
        for (size_t i = start; i < added.size() && added[i] != ':'; ++i) {
            added[i] = added[i] == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(added[i])));
        }
    }
    std::string next;
    if (replace != 0) {
        // An equal value keeps its block, so pointers handed out by FindServerVariable stay valid.
        if (entry->Value != nullptr && added == entry->Value) return;
        next = added;
    } else {
        next = entry->Value != nullptr ? std::string(entry->Value) + "\n" + added : added;
    }
    RequestSetText(request, &entry->Value, next.c_str(), ZYMO_HERE);
    if (VlmZymoDebugCategoryOn(kDbgHttp)) {
        bool hide = strcasecmp(entry->Name, "HTTP_COOKIE") == 0 ||
                    (strcasecmp(entry->Name, "ALL_HTTP") == 0 && IsSecretLine(value)) ||
                    (strcasecmp(entry->Name, "QUERY_STRING") == 0 && strcasestr(entry->Value, "TKN=") != nullptr);
        VlmZymoDebugPrint("VlmZymoPutServerVariable[%d]: %s = %s\n", request->AcceptedSocket, entry->Name,
                          hide ? "" : entry->Value);
    }
}

const char* FindServerVariable(const HTTPRequest* request, const char* name) {
    ZymoServerVariable* entry = FindEntry(request, name);
    return entry != nullptr && entry->Value != nullptr ? entry->Value : "";
}

// The result points into the request's own value, so it lasts only until that variable changes.
// Without cookies the search runs over "" and gives null.
const char* FindRequestCookie(const char* text, const IsapiECB* ecb) {
    if (ecb == nullptr || ecb->ConnID == nullptr) return nullptr;
    return VlmZymoFindString(FindServerVariable(ecb->ConnID, "HTTP_COOKIE"), text, 1);
}
