// The "/" extension: its URL table of pages and "/Proxy" commands, and the forwarding of every
// other URL to the agent that owns it.
#include "root/RootExtension.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/Discovery.h"
#include "client/HttpClient.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "core/ServerCalls.h"
#include "core/ExtensionControlBlock.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"
#include "login/Sessions.h"
#include "pages/PageEngine.h"
#include "proxy/Proxy.h"
#include "config/IniFiles.h"
#include "sched/Scheduler.h"
#include "tls/SingleSignOn.h"
#include "tls/TlsContexts.h"
#include "tls/TrustList.h"

namespace {

// Ordered from the most significant part down, because Reconnect compares it with the sent version
// part by part.
constexpr uint32_t kOwnVersion[4] = {kServerMajorVersion, kServerMinorVersion, kServerBuildVersion, kServerFinal};

constexpr const char* kShutdownServerText = "<P><B><!=ShutdownServer>Shutdown HTTP Server<!/ShutdownServer></B>";
constexpr const char* kShutdownProxyText = "<P><B><!=ShutdownProxy>Shutdown HTTP Proxy<!/ShutdownProxy></B>";
constexpr const char* kPurgeUserText =
    "<P><B><!=PurgeUser>Purge USER<!.StringHttpRequest=UserId> complete<!/PurgeUser></B>";
constexpr const char* kPurgeAllText = "<P><B><!=PurgeAll>Purge all complete<!/PurgeAll></B>";
constexpr const char* kPurgeExtensionText = "<P><B><!=PurgeAll>Purge <!.StringQueryString> complete<!/PurgeAll></B>";
constexpr const char* kDebugText =
    "<p>\r\n<!.DebugHoldRequests>\r\n<!.DebugSearchPaths>\r\n<p>\r\n<table border=1 width=100%>\r\n"
    "<!.TableDisplayTags>\r\n</table>\r\n";
constexpr const char* kCrossSiteText =
    "<p><center><b><!=RequestError>HTTP Request Error<!/RequestError></b></center><p><!=CrossSiteExplanation> "
    "The request came from another site and was not carried out.<!/CrossSiteExplanation>";

int Connection(const HTTPRequest* request) { return request->AcceptedSocket; }

bool Is(const char* url, const char* name) { return strcasecmp(url, name) == 0; }
// Only the prefix's length is compared, so "/Proxy/LookupTag/Name" begins with "/Proxy/LookupTag".
bool Begins(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

std::string QueryOf(IsapiECB* ecb) {
    const char* decoded = GetDecodedParameters(ecb);
    // Null becomes an empty string, which lets the commands compare and measure the query without
    // a null check.
    return decoded != nullptr ? decoded : "";
}

bool HasRight(IsapiECB* ecb, const char* property) {
    // Starting at zero means that a check which writes nothing back counts as no right. Only the
    // exact value kRightsReadWrite passes.
    uint32_t rights = 0;
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_CHECK_SECURITY, const_cast<char*>(property), nullptr, &rights);
    return rights == kRightsReadWrite;
}

std::string ExtensionBase(const HTTPRequest* request) {
    const WorkingSet* server = request->Server;
    // Without a start record the base is empty, and the page paths built from it then begin at
    // "/".
    return server != nullptr && server->StartRecord != nullptr ? server->StartRecord->ExtensionBase : "";
}

// A page of the built-in extension's base folder, through the page engine.
int SendPage(IsapiECB* ecb, const std::string& path) {
    // The length passed excludes the terminating null. The result of the call is not looked at, so
    // callers get success in either case.
    uint32_t size = static_cast<uint32_t>(path.size());
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_GENERIC_FORM, nullptr, &size, const_cast<char*>(path.c_str()));
    return kHseStatusSuccess;
}

// A status of 0 leaves the response code as it already is. The return value says that an answer
// was given, even for a 400 or 503, so handlers can return it directly.
int Message(IsapiECB* ecb, const std::string& text, uint32_t status = 0) {
    if (status != 0) ecb->dwHttpStatusCode = status;
    SendResponseMessage(ecb, nullptr, text.c_str());
    return kHseStatusSuccess;
}

// Another agent's URL without a connection to that agent; the URL is request text.
int NotResponding(IsapiECB* ecb, const std::string& url) {
    // The URL is escaped because it goes into a page; the surrounding tags are fixed text and must
    // stay unescaped.
    return Message(ecb,
                   "<B>" + HtmlEscaped(url) +
                       "</B> <!=NotResponding>is not responding.<!/NotResponding> <!=TryAgain>Try again "
                       "later.<!/TryAgain>",
                   503);
}

// Tells the server on the standard port from a secondary one. ResetClientCAs, ReloadIniFile and
// AskProxyToReconnect do their work only on a secondary server.
bool HoldsStandardPort(const WorkingSet* server) { return CurrentPort(server) == kProxyPort; }

// Sends no page itself and returns the error status to the caller. The URL goes through LogSafe
// because it is request text and could otherwise break the log line.
int Refuse(HTTPRequest* request, const char* url) {
    if (VlmZymoDebugCategoryOn(kDbgSecurity))
        VlmZymoDebugPrint("VlmZymoGenericProxyServer[%d]: '%s' refused to a client of another machine\n",
                          Connection(request), LogSafe(url).c_str());
    return kHseStatusError;
}

// Unlike Refuse, this answers with a page and code 403, and so returns success through Message.
// The log line does not depend on a debug category.
int CrossSite(IsapiECB* ecb, const char* url) {
    VlmZymoDebugPrint("VlmZymoGenericProxyServer[%d]: cross-site request '%s' refused\n", Connection(ecb->ConnID),
                      LogSafe(url).c_str());
    return Message(ecb, kCrossSiteText, 403);
}

// The secondary server asks the server on the standard port to take its place over again.
void AskProxyToReconnect(WorkingSet* server) {
    if (HoldsStandardPort(server)) return;
    // The other server is called before the critical section is entered, so other threads are not
    // held up while this one waits for the reply.
    if (SendProxyReconnect(server) == 200) {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // Port carries flag bits as well as the number, so the flag is added with OR under the
        // guard; a plain assignment would lose the rest.
        server->Port |= kPortHandover;
    }
}

// Decides whether this server should reconfigure itself. The answer is sent in each case before
// the status is returned, because kHseStatusReconfigure goes to the caller and not to the client.
int Reconnect(IsapiECB* ecb, const std::string& query) {
    WorkingSet* server = ecb->ConnID->Server;
    if (Begins(query.c_str(), "Flag=Reselect")) {
        {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            // Reselect asks without any version comparison. The flag is set before the status is
            // returned, so it is in place when the caller acts on the status.
            server->Port |= kPortLeave;
        }
        Message(ecb, "");
        return kHseStatusReconfigure;
    }
    const char* at = VlmZymoFindString(query.c_str(), "Version=", 1);
    uint32_t version[4] = {};
    // A query without a version is taken as a plain request to reconnect and is granted.
    if (at == nullptr) {
        Message(ecb, "");
        return kHseStatusReconfigure;
    }
    bool newer = false;
    if (ReadVersionQuery(at, version)) {
        for (int i = 0; i < 4; ++i) {
            if (version[i] != kOwnVersion[i]) {
                newer = version[i] > kOwnVersion[i];
                break;
            }
        }
    }
    if (newer) {
        Message(ecb, "");
        return kHseStatusReconfigure;
    }
    // Reached for an equal, older or unreadable version: all three leave newer false, and the
    // server keeps running as it is.
    return Message(ecb, "", 400);
}

// Each option is matched by its beginning, without regard to case. The option is recognised before
// the right is checked, so an unknown one gets the message at the end and no demand for a login.
int Purge(IsapiECB* ecb, const std::string& query) {
    HTTPRequest* request = ecb->ConnID;
    WorkingSet* server = request->Server;
    if (strncasecmp(query.c_str(), "User=Current", 12) == 0) {
        // Only the cache of the user who sent the request is removed, so no "Purge" right is asked
        // for here, unlike in the two branches below.
        VlmZymoDeleteUserCache(server, request->UserId);
        return Message(ecb, kPurgeUserText);
    }
    if (strncasecmp(query.c_str(), "User=All", 8) == 0) {
        if (!HasRight(ecb, "Purge")) return kHseStatusAuthorization;
        VlmZymoDeleteUserCaches(server);  // the caches only: the access list, keys and agent file stay
        return Message(ecb, kPurgeAllText);
    }
    // The subtraction cannot wrap, because the prefix test before it proves that the query has at
    // least ten characters. An overlong or malformed name falls through to the unknown option
    // message.
    if (strncasecmp(query.c_str(), "Extension=", 10) == 0 && query.size() - 10 <= kCertificateQueryLimit &&
        IsSafeTagName(query.substr(10))) {
        if (!HasRight(ecb, "Purge")) return kHseStatusAuthorization;
        // The first ten characters are "Extension=", so the pointer starts at the name that was
        // checked above.
        VlmZymoDeleteCacheFiles(server, query.c_str() + 10);
        return Message(ecb, kPurgeExtensionText);
    }
    // The query is request text: escaped, it forms neither markup nor a tag.
    return Message(ecb, "<P><B><!=PurgeUnknown>Unknown option<!/PurgeUnknown> '" + HtmlEscaped(query) + "'</B>");
}

// "<!=NAME/QUERY>" answered for the page engine of another agent; the form named after "=" is a
// base name.
bool SafeTranslationQuery(const std::string& query) {
    // The form is everything after the first "=". "Title=main.htm" passes, "Title=../main.htm"
    // fails on the slash, and a query without "=" names no form and needs no further check.
    if (!IsSafeTagQuery(query)) return false;
    size_t equals = query.find('=');
    if (equals == std::string::npos) return true;
    std::string form = query.substr(equals + 1);
    return form.find_first_of("/\\") == std::string::npos && form.find("..") == std::string::npos;
}

// Answers a tag in one of three ways: an extension in this process is expanded here, one
// registered on a port is reached through the proxy, and an unknown name gets an empty answer.
int TranslateTag(IsapiECB* ecb, const char* url, const std::string& query) {
    HTTPRequest* request = ecb->ConnID;
    // The name keeps its leading slash: "/Proxy/TranslateTag/Agent" gives "/Agent". The caller has
    // matched the prefix, so the offset stays inside the text; with nothing after it the name is
    // empty and is refused with 400.
    std::string name = url + std::strlen("/Proxy/TranslateTag");
    if (!IsSafeTagName(name) || !SafeTranslationQuery(query)) return Message(ecb, "", 400);
    if (query.size() > kTagQueryLimit) return Message(ecb, "", 500);
    uint32_t port = 0;
    int registered = 0;
    // A non-null result means the extension is local. Otherwise registered tells whether port
    // holds an agent to forward to.
    if (VlmZymoIsLocalExtension(request, name.c_str(), &port, &registered) != nullptr) {
        // For the name "/Agent" and the query "Title=main" the text is
        // "<!=/Agent/Title=main><!/Title>". Without "=" the whole query is repeated in the closing
        // tag.
        std::string text = "<!=" + name + "/" + query + "><!/" + query.substr(0, query.find('=')) + ">";
        return SendResponseForm(ecb, nullptr, text.c_str());
    }
    if (registered != 0) {
        VlmZymoDebugPrint("VlmZymoGenericProxyServer[%d]: TranslateTag(%5u) '%s' '%s'\n", Connection(request), port,
                          name.c_str(), query.c_str());
        // After a nonzero result nothing more may be written here; only zero leads to the 503
        // answer.
        if (VlmZymoSetupProxy(ecb, "127.0.0.1", port) != 0) return kHseStatusSuccess;
        return NotResponding(ecb, name);
    }
    VlmZymoDebugPrint("VlmZymoGenericProxyServer[%d]: TranslateTag(error) '%s'\n", Connection(request), name.c_str());
    return Message(ecb, "");
}

// Both callers hold kCsWorkingSet during the search, because ZYMOExportHtmlTags unlinks and frees
// entries under the same guard. Null means that no table has the name.
const ZymoTagRow* ExportedRows(WorkingSet* server, const char* name) {
    for (ZymoExportedTable* t = server->ExportedTables; t != nullptr; t = t->Next)
        if (strcasecmp(t->Name, name) == 0) return t->Rows;
    return nullptr;
}

// Works like TranslateTag, but expands a "<!." tag with the rows exported under the name.
int LookupTag(IsapiECB* ecb, const char* url, const std::string& query) {
    HTTPRequest* request = ecb->ConnID;
    std::string name = url + std::strlen("/Proxy/LookupTag");
    if (!IsSafeTagName(name) || !IsSafeTagQuery(query)) return Message(ecb, "", 400);
    uint32_t port = 0;
    int registered = 0;
    // Only a registered extension that is not local is forwarded. A name that is neither goes on
    // below, where its rows may be null.
    if (VlmZymoIsLocalExtension(request, name.c_str(), &port, &registered) == nullptr && registered != 0) {
        if (VlmZymoSetupProxy(ecb, "127.0.0.1", port) != 0) return kHseStatusSuccess;
        return NotResponding(ecb, name);
    }
    // Placed after the forwarding, so this limit binds only queries that are expanded here.
    if (query.size() > kTagQueryLimit) return Message(ecb, "", 500);
    const ZymoTagRow* rows = nullptr;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        rows = ExportedRows(request->Server, name.c_str());
    }
    // The name "/Agent" and the query "Title" give "<!./Agent/Title>".
    std::string text = "<!." + name + "/" + query + ">";
    return SendResponseForm(ecb, rows, text.c_str());
}

// Validation must come first, because it fills the record from which the target and the logged
// values are read. The request line is then rewritten to the target, and the user token is made
// before the redirect is sent.
int SingleLogin(IsapiECB* ecb) {
    HTTPRequest* request = ecb->ConnID;
    ZymoSsoPair* record = request->SsoRecord;
    bool valid = ValidateSSOSTERequest(request) != 0;  // fills the record
    const char* target = record != nullptr ? record[kSsoUrl].Value : nullptr;
    if (!valid) {
        // The rewrite happens before the authorization status is returned, so the login that
        // follows concerns the target and not "/Proxy/SSO".
        if (target != nullptr) RewriteRequestLine(target, request);
        if (VlmZymoDebugCategoryOn(kDbgSsoSte))
            VlmZymoDebugPrint("SSOSTE: Invalid Single Login request. Redirect to login page.\n");
        return kHseStatusAuthorization;
    }
    RewriteRequestLine(target, request);
    GenerateSSOSTEUserToken(request);
    // Missing values become empty text, and control characters are escaped so that a value cannot
    // start a new line in the event.
    auto value = [&](int i) { return LogSafe(record != nullptr && record[i].Value != nullptr ? record[i].Value : ""); };
    VlmZymoLogEvent(kEventSecurityInformation, 0,
                    "Single Login request processed.\nMgmtServer=%s, UserName=%s, UserAccesslevel=%s.\n",
                    value(2).c_str(), value(3).c_str(), value(4).c_str());
    if (VlmZymoDebugCategoryOn(kDbgSsoSte)) VlmZymoDebugPrint("Single Login request processed successfully.\n");
    std::string url = target != nullptr ? target : "";
    size_t scheme = url.find("://");
    size_t path = scheme == std::string::npos ? url.find('/') : url.find('/', scheme + 3);
    // Only the part from the path on is sent: "/a?x=1" in the example above. A target without a
    // path redirects to "/".
    std::string location = path == std::string::npos ? "/" : url.substr(path);
    return ecb->ServerSupportFunction(request, HSE_REQ_SEND_URL_REDIRECT_RESP, const_cast<char*>(location.c_str()),
                                      nullptr, nullptr)
               ? kHseStatusSuccess
               : kHseStatusError;
}

// Every other URL: the agent that owns it answers; this server's own URLs are its files.
int Forward(IsapiECB* ecb, const char* url) {
    HTTPRequest* request = ecb->ConnID;
    WorkingSet* server = request->Server;
    const ZYMOIsapiReference* extension = request->Extension;
    uint32_t port =
        extension != nullptr ? static_cast<uint32_t>(std::strtoul(extension->HostInetPort, nullptr, 10)) : 0;
    bool own =
        extension == nullptr || std::strcmp(extension->Name, "/") == 0 || port == 0 || port == CurrentPort(server);
    if (own) {
        // Null is passed for both path and length, in contrast to SendPage, so the request's own
        // URL is what gets served.
        ecb->ServerSupportFunction(request, HSE_REQ_SEND_GENERIC_FORM, nullptr, nullptr, nullptr);
        return kHseStatusSuccess;
    }
    // An extension registered without an address is taken to run on this machine.
    const char* host = extension->HostInetAddress[0] != '\0' ? extension->HostInetAddress : "127.0.0.1";
    if (VlmZymoSetupProxy(ecb, host, port) != 0) return kHseStatusSuccess;
    return NotResponding(ecb, url);
}

// Commands only the agents of this machine send.
constexpr const char* kLocalOnly[] = {"/Proxy/Registration", "/Proxy/Reconnect", "/Proxy/Verify",
                                      "/Proxy/ReloadIniFile", "/Proxy/ResetClientCAs"};
// Commands that change something: refused when another site sent them.
constexpr const char* kStateChanging[] = {"/Proxy/ShutdownHttp", "/Proxy/ShutdownProxy", "/Proxy/Purge",
                                          "/Proxy/Reconnect",    "/Proxy/Registration",  "/Proxy/SSLLogin",
                                          "/Proxy/SSLPwdChange", "/proxy/addQNCert",     "/proxy/vlmgen_c.htm",
                                          "/proxy/vlmimp_c.htm", "/proxy/QNCert.htm"};

}  // namespace

// Returns 0 without a structure to fill. The description is cut to the size of its field if it is
// too long.
int RootGetExtensionVersion(ZymoVersionInfo* version) {
    if (version == nullptr) return 0;
    version->Version = kRootVersionWord;
    std::snprintf(version->Description, sizeof version->Description, "Tarvex HTTP Server %d.%d.%d%s", 4, 5, 0, "");
    return 1;
}

int RootTerminateExtension(uint32_t) { return 1; }

// Fills in the three usual ISAPI entry points: the version call comes first, HttpExtensionProc
// runs for each request, and the terminate call comes at the end.
void RootExtensionEntryPoints(ZYMOIsapiReference* reference) {
    reference->GetExtensionVersion = RootGetExtensionVersion;
    reference->HttpExtensionProc = VlmZymoGenericProxyServer;
    reference->TerminateExtension = RootTerminateExtension;
}

// Runs the refusals first and only then picks one handler for the URL, so no handler repeats the
// tests for local and cross-site senders. The returned status is meant for the caller: besides
// success or error it can demand a login, a reconfiguration or a shutdown.
uint32_t VlmZymoGenericProxyServer(IsapiECB* ecb) {
    // The helpers use ConnID and its Server without a test of their own and rely on this one.
    if (ecb == nullptr || ecb->ConnID == nullptr || ecb->ConnID->Server == nullptr) return kHseStatusError;
    HTTPRequest* request = ecb->ConnID;
    WorkingSet* server = request->Server;
    // An absent URL becomes empty text, since the comparisons below cannot take null. It matches
    // no command and ends in Forward.
    const char* url = request->FullUri != nullptr ? request->FullUri : "";
    std::string query = QueryOf(ecb);
    std::string base = ExtensionBase(request);

    for (const char* command : kLocalOnly)
        if (Is(url, command) && !IsLocalAddress(request)) return static_cast<uint32_t>(Refuse(request, url));
    // These two cannot stand in kLocalOnly, whose entries must match the whole URL: here the
    // extension's name follows the command.
    bool tagCommand = Begins(url, "/Proxy/TranslateTag") || Begins(url, "/Proxy/LookupTag");
    if (tagCommand && !IsLocalAddress(request)) return static_cast<uint32_t>(Refuse(request, url));
    for (const char* command : kStateChanging)
        if (Is(url, command) && IsCrossSiteRequest(request)) return static_cast<uint32_t>(CrossSite(ecb, url));

    int result = kHseStatusSuccess;
    if (Is(url, "/vlmlogin.htm") || Is(url, "/vlmopts.htm") || Is(url, "/vlmdev.htm")) {
        bool login = Is(url, "/vlmlogin.htm");
        if (login && query.size() > kLoginQueryLimit) return static_cast<uint32_t>(Message(ecb, "", 400));
        // A cross-site link to one of these pages is allowed as long as its query holds no option
        // items; with them, the request would change settings.
        if (HoldsOptionItems(query.c_str()) && IsCrossSiteRequest(request))
            return static_cast<uint32_t>(CrossSite(ecb, url));
        // The query is applied before the page is sent, and a missing right ends the request
        // without the page.
        if (SetObjectWorkingSet(ecb, query.c_str(), nullptr) == kHseStatusAuthorization) return kHseStatusAuthorization;
        // The file name comes from fixed text and not from the URL, so the letter case of the
        // request does not reach the file system.
        result = SendPage(ecb, base + (login                     ? "/vlmlogin.htm"
                                       : Is(url, "/vlmopts.htm") ? "/vlmopts.htm"
                                                                 : "/vlmdev.htm"));
    } else if (Is(url, "/vlmlogout.htm")) {
        result = ProcessLogout(request);
    } else if (Is(url, "/Proxy/SSLLogin")) {
        // The form handler's outcome is not passed on; result keeps its initial success.
        ProcessLoginForm(request);
    } else if (Is(url, "/Proxy/SSLPwdChange")) {
        ProcessPasswordChangeForm(request);
    } else if (Is(url, "/Proxy/ResetClientCAs")) {
        // On the standard port nothing is rebuilt, yet the sender still gets 200.
        if (!HoldsStandardPort(server)) InitializeClientSSLContext(server);
        result = Message(ecb, "", 200);
    } else if (Is(url, "/Proxy/ReloadIniFile")) {
        if (!HoldsStandardPort(server)) {
            // The old texts are released before the load, which then puts new ones in their place;
            // the reverse order would release what was just loaded.
            ReleaseServerIniTexts(server);
            LoadServerIniFiles(server);
        }
        result = Message(ecb, "", 200);
    } else if (Is(url, "/Proxy/Reconnect")) {
        result = Reconnect(ecb, query);
    } else if (Is(url, "/Proxy/ShutdownHttp") || Is(url, "/Proxy/ShutdownProxy")) {
        // Checked before the message, so a user without the right is asked to log in and never
        // sees the shutdown text.
        if (!HasRight(ecb, "Shutdown")) return kHseStatusAuthorization;
        bool proxy = Is(url, "/Proxy/ShutdownProxy");
        // The page goes out before the status is returned, because the caller acts on that status
        // by shutting down.
        Message(ecb, proxy ? kShutdownProxyText : kShutdownServerText);
        result = proxy ? kHseStatusShutdownProxy : kHseStatusShutdownServer;
    } else if (Is(url, "/Proxy/Registration")) {
        {
            // The increment reads and writes a counter shared by all requests, so it needs the
            // guard; the registration call and the answer stay outside it.
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            ++server->Registered;
        }
        ecb->ServerSupportFunction(request, HSE_REQ_ISAPI_REGISTRATION, nullptr, nullptr, nullptr);
        result = Message(ecb, "");
    } else if (Is(url, "/proxy/vlmgen_c.htm")) {
        result = SendCertificateRequestPage(ecb);
    } else if (Is(url, "/proxy/vlmimp_c.htm")) {
        result = ImportCertificatePage(ecb);
    } else if (Is(url, "/proxy/QNCert.htm")) {
        const char* raw = request->Request != nullptr ? request->Request : "";
        // The limit is tested on the raw text. Decoding turns three characters such as "%41" into
        // one, so the decoded text is no longer than that.
        if (std::strlen(raw) > kCertificateQueryLimit) return static_cast<uint32_t>(Message(ecb, "", 400));
        // Decoding overwrites its argument, so it works on a copy and leaves the request's own
        // query text as it came.
        char* decoded = RequestDup(request, raw, ZYMO_HERE);
        UrlDecodeInPlace(decoded, nullptr);  // "+" stays: certificate text holds it
        result = ProcessCertificateCommand(ecb, decoded != nullptr ? decoded : "", nullptr);
    } else if (Is(url, "/proxy/addQNCert")) {
        result = AddTrustedCertificatePage(ecb);
    } else if (Is(url, "/proxy/logfile.htm")) {
        result = SendPage(ecb, base + "/logfile.htm");
    } else if (Is(url, "/Proxy/GetKey")) {
        char text[16];
        // A 32-bit value has at most ten digits, so sixteen bytes hold it with the terminator.
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(time(nullptr)));
        result = Message(ecb, text);
    } else if (Is(url, "/Proxy/SSO")) {
        result = SingleLogin(ecb);
    } else if (Is(url, "/ActiveDiscovery")) {
        VlmZymoDebugPrint("VlmZymoGenericProxyServer[%d]: ActiveDiscovery\n%s\n", Connection(request),
                          LogSafe(query).c_str());
        result = Message(ecb, "");
    } else if (Is(url, "/Proxy/Version")) {
        result = Message(ecb, "");
    } else if (Is(url, "/Proxy/Verify")) {
        bool named = strncasecmp(query.c_str(), "Name=", 5) == 0 && server->StartRecord != nullptr &&
                     std::strcmp(query.c_str() + 5, server->StartRecord->ZYMOName) == 0;
        result = Message(ecb, "", named ? 200 : 404);
        // Called after the answer is written, so the sender does not wait for the exchange with
        // the other server. It runs whether or not the name matched.
        AskProxyToReconnect(server);
    } else if (Is(url, "/Proxy/QNStatusReport")) {
        SendExtensionDetail(ecb);
    } else if (Is(url, "/Proxy/StatusReport")) {
        // Only the beginning is compared, so further parameters may follow. A query of neither
        // type gets an empty answer.
        if (strncasecmp(query.c_str(), "Type=summary", 12) == 0) {
            SendExtensionSummary(ecb);
        } else if (strncasecmp(query.c_str(), "Type=detail", 11) == 0) {
            SendExtensionDetail(ecb);
        } else {
            result = Message(ecb, "");
        }
    } else if (Begins(url, "/Proxy/TranslateTag")) {
        // The whole URL is handed over, because TranslateTag and LookupTag skip the command prefix
        // themselves.
        result = TranslateTag(ecb, url, query);
    } else if (Begins(url, "/Proxy/LookupTag")) {
        result = LookupTag(ecb, url, query);
    } else if (Is(url, "/Proxy/Debug")) {
        // The page holds the requests of any URL: only for a user with the right.
        if (!HasRight(ecb, "Debug")) return kHseStatusAuthorization;
        result = Message(ecb, kDebugText);
    } else if (Is(url, "/Proxy/Purge")) {
        result = Purge(ecb, query);
    } else if (Begins(url, "http://")) {
        // An absolute URL is refused before Forward can see it.
        result = kHseStatusError;
    } else {
        result = Forward(ecb, url);
    }
    return static_cast<uint32_t>(result);
}

// Stores a private copy of the table under the name, replacing an earlier one. Returns 1 only when
// a table was stored, so 0 also follows a plain withdrawal.
int ZYMOExportHtmlTags(WorkingSet* server, const char* name, const ZymoTagRow* table) {
    if (server == nullptr || name == nullptr) return 0;
    // The table ends at the first row with a null or empty name; a null table counts as zero rows.
    size_t count = 0;
    while (table != nullptr && table[count].Name != nullptr && table[count].Name[0] != '\0') ++count;
    int root = static_cast<int>(server->PoolRoot);
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // link points at the pointer that leads to the current entry, so the first entry is unlinked
    // like any other. After a removal link stays where it is, since it already leads to the next
    // entry.
    for (ZymoExportedTable** link = &server->ExportedTables; *link != nullptr;) {
        ZymoExportedTable* t = *link;
        if (strcasecmp(t->Name, name) != 0) {
            link = &t->Next;
            continue;
        }
        *link = t->Next;
        // The names are separate allocations and must go before the row array that holds their
        // pointers.
        for (ZymoTagRow* row = t->Rows; row != nullptr && row->Name != nullptr; ++row)
            VlmZymoFreeMemory(const_cast<char*>(row->Name), ZYMO_HERE);
        VlmZymoFreeMemory(t->Rows, ZYMO_HERE);
        VlmZymoFreeMemory(t->Name, ZYMO_HERE);
        VlmZymoFreeMemory(t, ZYMO_HERE);
    }
    // Tested after the removal, which makes an export with an empty table the way to withdraw a
    // name.
    if (count == 0) return 0;
    auto* entry = VlmZymoCallocRecord<ZymoExportedTable>(&root, &server->PoolGroup, ZYMO_HERE);
    if (entry == nullptr) return 0;
    entry->Name = VlmZymoStrDup(&root, &server->PoolGroup, name, ZYMO_HERE);
    // The extra row stays zeroed, and its null name is where the loops over the rows stop.
    entry->Rows = static_cast<ZymoTagRow*>(
        VlmZymoCallocMemory(&root, &server->PoolGroup, count + 1, sizeof(ZymoTagRow), ZYMO_HERE));
    if (entry->Name == nullptr || entry->Rows == nullptr) return 0;
    for (size_t i = 0; i < count; ++i) {
        // Names are duplicated, so the caller may discard its table afterwards. Handlers are
        // copied as pointers only, so the functions must stay loaded as long as the entry exists.
        entry->Rows[i].Name = VlmZymoStrDup(&root, &server->PoolGroup, table[i].Name, ZYMO_HERE);
        entry->Rows[i].Handler = table[i].Handler;
    }
    // The entry is linked last, once its rows are filled, so a search never meets a half-built
    // table.
    ZymoExportedTable** tail = &server->ExportedTables;
    while (*tail != nullptr) tail = &(*tail)->Next;
    *tail = entry;
    return 1;
}

// Runs one tag of an extension. For one that is not local the work and the result are those of
// RunRemoteExtensionTag; for a local one, false means that no handler ran.
bool RunExtensionTag(IsapiECB* ecb, const char* urlBase, const char* name, uint32_t* renderFlags, int argument) {
    HTTPRequest* request = ecb->ConnID;
    if (VlmZymoIsLocalExtension(request, urlBase, nullptr, nullptr) == nullptr)
        return RunRemoteExtensionTag(ecb, urlBase, name, renderFlags, argument);
    ZymoTagHandler handler = nullptr;
    {
        // The handler pointer is copied out under the guard and called after it is released, so a
        // long-running or nested tag does not block the working set.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // The length of the requested name governs the match: "Title" also finds a row named
        // "TitleBar". The first matching row with a handler wins, so the order of the exported
        // rows matters.
        size_t length = std::strlen(name);
        for (const ZymoTagRow* row = ExportedRows(request->Server, urlBase);
             row != nullptr && row->Name != nullptr && row->Name[0] != '\0' && handler == nullptr; ++row)
            if (strncasecmp(row->Name, name, length) == 0 && std::strlen(row->Name) >= length) handler = row->Handler;
    }
    // The handler is tested first, so no tag file is created when nothing will write to it.
    if (handler == nullptr || CreateTagFile(request) != 0) return false;
    *renderFlags |= static_cast<uint32_t>(handler(ecb, WriteTagOutput, argument));
    // Every path that created the file comes through here, after the handler has finished writing
    // with WriteTagOutput.
    CloseTagFile(request);
    return true;
}
