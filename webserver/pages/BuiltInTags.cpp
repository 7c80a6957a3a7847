// The built-in tag table, the value tags ("String..." and "Function...") and the writers of the
// JavaScript objects.
#include "pages/BuiltInTags.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "client/HttpClient.h"
#include "config/ExtensionRegistry.h"
#include "config/ServerOptions.h"
#include "core/DebugLog.h"
#include "core/ZymoStrings.h"
#include "core/HttpTexts.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"
#include "login/Sessions.h"
#include "pages/ObjectWriter.h"
#include "pages/PageEngine.h"
#include "tls/TrustList.h"

// ---- literals and time texts ------------------------------------------------------------------

std::string JsQuoted(std::string_view text) {
    // Builds a double-quoted JavaScript literal one character at a time. Quotes and backslashes
    // are escaped so they cannot end the literal or start an escape, and line ends so the literal
    // stays on one line. An empty text gives a pair of quotes, which is still a valid expression.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            // Written as an escape so that a text holding a closing script element cannot end the
            // surrounding script block. JavaScript turns it back into the same character.
            case '<': out += "\\x3c"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// Escapes for HTML first and replaces backslashes afterwards. The order matters: the entity put in
// for a backslash contains an ampersand, which a later HTML pass would escape a second time.
std::string HtmlText(std::string_view text) {
    std::string escaped = HtmlEscaped(text);
    std::string out;
    for (char c : escaped) {
        if (c == '\\') {
            out += "&#92;";
        } else {
            out += c;
        }
    }
    return out;
}

// Holds the finished literal, quotes included. The object writers print Text as it stands, so a
// value that comes from data must be turned into a literal before it reaches them.
JsValue JsValue::Of(const std::string& text) { return {JsQuoted(text)}; }

// Copies the pointers to the field names, not their characters, so the names must outlive the
// object. String literals meet this.
JsArrayObject::JsArrayObject(std::string name, std::string countName, std::initializer_list<const char*> fields)
    : name_(std::move(name)), countName_(std::move(countName)), fields_(fields) {}

// Writes the script that must come before the items: a constructor function, an empty array and a
// counter variable set to 0. With name Item, counter ItemCount and fields Id and Name, the page
// gets function ObjectItem(Id, Name), then Item = new Array() and var ItemCount = 0.
void JsArrayObject::WriteConstructor(IsapiECB* ecb, ZymoTagWriter writer) const {
    writer(ecb, "function Object%s(\r\n", name_.c_str());
    for (size_t i = 0; i < fields_.size(); ++i) {
        // The comma follows each field but the last. With two fields, i + 1 is 1 for the first,
        // which is below 2 and gets a comma, and 2 for the second, which gets none.
        writer(ecb, "  %s%s\r\n", fields_[i], i + 1 < fields_.size() ? "," : "");
    }
    writer(ecb, "%s", ")\r\n{\r\n");
    for (const char* field : fields_) writer(ecb, "  this.%s = %s;\r\n", field, field);
    writer(ecb, "}\r\n%s = new Array();\r\nvar %s = 0;\r\n", name_.c_str(), countName_.c_str());
}

// Appends one array element by calling the constructor written earlier. Values are matched to
// fields by position alone, so callers must pass them in the order of the constructor's field list
// and with the same number of entries.
void JsArrayObject::WriteItem(IsapiECB* ecb, ZymoTagWriter writer, const std::vector<JsValue>& values) {
    writer(ecb, "%s[%d] = new Object%s(\r\n", name_.c_str(), count_, name_.c_str());
    for (size_t i = 0; i < values.size(); ++i) {
        writer(ecb, "%s%s\r\n", values[i].Text.c_str(), i + 1 < values.size() ? "," : "");
    }
    writer(ecb, "%s", ");\r\n");
    // The next item takes the next array index, and WriteCount later reports this same number, so
    // it rises once per written item.
    ++count_;
}

// Replaces the 0 written with the constructor by the real number of items, so it has to be called
// after the last WriteItem.
void JsArrayObject::WriteCount(IsapiECB* ecb, ZymoTagWriter writer) const {
    writer(ecb, "%s = %d;\r\n", countName_.c_str(), count_);
}

void JsSingleObject::Write(IsapiECB* ecb, ZymoTagWriter writer, int mode) const {
    // Mode -1 asks for a description instead of the object. The text closes a pre element first
    // and opens it again at the end, because descriptions are placed inside preformatted text and
    // the list needs normal layout.
    if (mode == -1) {
        writer(ecb, "</pre> Creates a JavaScript object called <b>%s</b>, with the following parameters;<ul>",
               name_.c_str());
        for (const auto& field : fields_) writer(ecb, "<li>%s", field.first);
        writer(ecb, "%s", "</ul><pre>");
        return;
    }
    // Unlike the array form, the constructor takes no parameters: the values are written straight
    // into its body, and a single instance is created under the object's name.
    writer(ecb, "function Object%s()\r\n{\r\n", name_.c_str());
    for (const auto& field : fields_) writer(ecb, "  this.%s = %s;\r\n", field.first, field.second.Text.c_str());
    writer(ecb, "}\r\n%s = new Object%s();\r\n", name_.c_str(), name_.c_str());
}

namespace {

// Shared by the public time formatters. A time of 0 means not set and gives the placeholder text
// instead of a date in 1970; otherwise the flag picks UTC or the server's local time zone.
std::string FormatTime(uint32_t seconds, const char* format, const char* none, bool utc) {
    if (seconds == 0) return none;
    time_t t = static_cast<time_t>(seconds);
    // The _r variants fill this local structure, so requests formatting times on different threads
    // do not overwrite each other's result.
    struct tm parts;
    if (utc) {
        gmtime_r(&t, &parts);
    } else {
        localtime_r(&t, &parts);
    }
    // The longest format used here, month/day/year with hours, minutes and seconds, needs 19
    // characters and the terminator. A longer format must still fit, since strftime leaves the
    // buffer contents undefined when it does not.
    char text[40];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

}  // namespace

// The placeholder has the same width as a real time, as in the two formatters below, so columns
// keep their alignment when a time is not set.
std::string FormatUtcTime(uint32_t seconds) { return FormatTime(seconds, "%H:%M", "--:--", true); }
std::string FormatUtcDateTime(uint32_t seconds) {
    return FormatTime(seconds, "%m/%d/%Y %H:%M", "--/--/---- --:--", true);
}
std::string FormatLocalDateTime(uint32_t seconds) {
    return FormatTime(seconds, "%m/%d/%Y %H:%M:%S", "--/--/---- --:--:--", false);
}

// Returns 1 when the page's argument is below the server's time stamp, that is, when the server's
// data changed after the moment the page names, and 0 when it is equal or later. The caller must
// pass a valid index into Times.
int StampResult(const HTTPRequest* request, int stamp, int argument) {
    if (request == nullptr || request->Server == nullptr) return 0;
    // Both sides are widened to 64 bits so the comparison keeps the sign of the argument: -1 is
    // below a stamp of 0 and gives 1.
    return static_cast<int64_t>(argument) < static_cast<int64_t>(request->Server->Times[stamp]) ? 1 : 0;
}

// ---- value tags ---------------------------------------------------------------------------------

namespace {

// The text after the equals sign of the tag being run. A tag without a value gives an empty
// string, which then matches none of the option names.
std::string CurrentTagValue(const IsapiECB* ecb) {
    const char* value = ecb->ConnID->CurrentTagValue;
    return value != nullptr ? value : "";
}

// Option and flag names in pages are compared without regard to case.
bool Is(const std::string& value, const char* name) { return strcasecmp(value.c_str(), name) == 0; }

// Constructing a std::string from a null pointer is undefined, so optional request fields pass
// through here and a missing one becomes empty text.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// A tag that writes one text: its description in mode -1, else the text.
int WriteValue(IsapiECB* ecb, ZymoTagWriter writer, int mode, const char* description, const std::string& value) {
    // The text is passed as an argument and not as the format, so a percent sign in a cookie or
    // URL is printed as it is. The value arrives already computed, even in mode -1, so callers
    // whose value is costly or has effects must check the mode themselves.
    writer(ecb, "%s", mode == -1 ? description : value.c_str());
    return 1;
}

// The cookie is text sent by the client, so it is escaped before it goes into the page. The other
// text tags below treat request data the same way.
int StringUserCookie(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    return WriteValue(ecb, writer, mode, "</pre> Returns the cookie received with a request.<pre>",
                      HtmlText(Text(ecb->ConnID->Cookie)));
}

int StringSessionKey(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    // Arguments are evaluated before WriteValue looks at the mode, so the test here keeps a key
    // from being built when just the description is wanted.
    return WriteValue(ecb, writer, mode, "</pre> Returns the session key associated with a request.<pre>",
                      mode == -1 ? "" : HtmlText(BuildSecurityCookie(ecb->ConnID)));
}

int StringResponseCookie(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    return WriteValue(ecb, writer, mode, "</pre> Returns the cookie to be returned with a request.<pre>",
                      HtmlText(Text(ecb->ConnID->SetCookie)));
}

int StringSystemName(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    const WorkingSet* server = ecb->ConnID->Server;
    return WriteValue(ecb, writer, mode, "</pre> Returns the system name.<pre>",
                      server != nullptr ? HtmlText(server->SystemName) : "");
}

// Takes no account of the mode: the same notice is written when a description is asked for.
int StringCopyrightNotice(IsapiECB* ecb, ZymoTagWriter writer, int) {
    writer(ecb, "%s", "Copyright &copy; 2001-2026 Tarvex. All rights reserved.");
    return 1;
}

int StringIsapiAlias(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    // A request that is not tied to an extension has no reference here, and the tag then writes an
    // empty text.
    const ZYMOIsapiReference* e = ecb->ConnID->Extension;
    return WriteValue(ecb, writer, mode, "</pre> Returns the extension name.<pre>",
                      e != nullptr ? HtmlText(e->Name) : "");
}

int StringQueryString(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    return WriteValue(ecb, writer, mode, "</pre> Returns the query string of the request.<pre>",
                      HtmlText(Text(ecb->lpszQueryString)));
}

// Writes the trust list as an HTML table and returns 1. Returns 0 without writing anything when
// the request has no server or the list is empty.
int StringQNTrustList(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(ecb, "%s", "</pre> Returns the management server trust list.<pre>");
        return 1;
    }
    HTTPRequest* request = ecb->ConnID;
    if (request->Server == nullptr) return 0;
    // Own copies of the two texts needed per certificate, so that the rows stay valid after the
    // lock is released.
    struct Row {
        std::string file;
        std::string name;
    };
    std::vector<Row> rows;
    {
        // The list is walked and copied under the working set lock, and the block ends before any
        // output. Writing to a client can be slow, and holding the lock meanwhile would stall
        // other threads that need it.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZymoTrustEntry* t = request->Server->TrustList; t != nullptr; t = t->Next) {
            std::string path = t->Path;
            size_t slash = path.rfind('/');
            // Keeps just the file name: for /certs/ca.pem the last slash is at 6, so the text from
            // 7 on, ca.pem, is stored. A path without a slash is kept whole.
            rows.push_back({slash == std::string::npos ? path : path.substr(slash + 1), t->CommonName});
        }
    }
    if (rows.empty()) return 0;
    // Decides whether the rows carry the view and remove links. Other users see the names alone.
    bool administrator = strcasecmp(request->UserName, kGroupAdministrator) == 0;
    writer(ecb, "%s", "<font size=2 face=Arial><i><u>Trusted Certificates List:</u></i><table>");
    for (const Row& row : rows) {
        // A certificate without a common name is shown under its file name, so no row is blank.
        std::string name = HtmlText(row.name.empty() ? row.file : row.name);
        if (!administrator) {
            writer(ecb, "<tr><td>&#160&#160&#160&#160&#160&#160&#160 %s&#160</td></tr>", name.c_str());
            continue;
        }
        // Encoded twice for two readers: first for the query string of the link, then for the HTML
        // attribute that holds the link.
        std::string file = HtmlText(UrlEncoded(row.file));
        // The confirmation text is a script literal inside an attribute: quoted, then escaped.
        std::string question = HtmlText(
            JsQuoted("Remove " + (row.name.empty() ? row.file : row.name) + " from the Trusted Certificates List?"));
        writer(
            ecb,
            "<tr><td>&#160&#160&#160&#160&#160&#160&#160 %s&#160</td><td><a href=\"proxy/QNCert.htm?ViewCertFile=%s\">"
            "View Cert</a></td><td><a href=\"proxy/QNCert.htm?RemoveCertFile=%s\" onclick=\"return confirm(%s);\">"
            "Remove Cert</a></td></tr>",
            name.c_str(), file.c_str(), file.c_str(), question.c_str());
    }
    writer(ecb, "%s", "</font></table>");
    return 1;
}

int StringUserAccountName(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    return WriteValue(ecb, writer, mode, "</pre> Returns the account name.<pre>", HtmlText(ecb->ConnID->UserName));
}

int StringUserAccountGroup(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    return WriteValue(ecb, writer, mode, "</pre> Returns the account group.<pre>", HtmlText(ecb->ConnID->UserGroup));
}

int StringRedirectUrl(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    const HTTPRequest* request = ecb->ConnID;
    // Prefers the URL recorded for a redirect and falls back to the request's own URI when there
    // was none.
    std::string url = Text(request->RedirectUrl != nullptr ? request->RedirectUrl : request->FullUri);
    // Drops the leading slashes. For //a/b the first other character is at 2, so a/b remains; a
    // text made of slashes alone finds none and is erased completely.
    url.erase(0, url.find_first_not_of('/') == std::string::npos ? url.size() : url.find_first_not_of('/'));
    return WriteValue(
        ecb, writer, mode,
        "</pre>Returns the redirect URL information if the request has been redirected via an HTTP status "
        "redirection.<pre>",
        HtmlText(url));
}

int StringRedirectQueryString(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    // Fills the redirect query from the current query string when none is stored yet, so this tag
    // changes the request as well as reading it. A query already stored is kept, and mode -1 must
    // leave the request untouched.
    if (mode != -1 && request->RedirectQueryString == nullptr && ecb->lpszQueryString != nullptr) {
        RequestSetText(request, &request->RedirectQueryString, ecb->lpszQueryString, ZYMO_HERE);
    }
    return WriteValue(ecb, writer, mode,
                      "</pre>Returns the redirect URL query information if the request has been redirected via an HTTP "
                      "status redirection.<pre>",
                      HtmlText(Text(request->RedirectQueryString)));
}

// Tests one named setting. The names handled here come first, and whatever is left goes to the
// option lookup, where a result of 1 alone counts as checked. The caller must have ruled out a
// null server.
bool Checked(const WorkingSet* server, const std::string& flag) {
    if (Is(flag, "ClientProxySet")) return server->ClientProxySet != 0;
    if (strncasecmp(flag.c_str(), "TrustBy", 7) == 0) {
        // An unset trust mode behaves as TrustByCert, so on a fresh configuration exactly that
        // choice is shown as selected and the other TrustBy flags are not.
        const char* mode = server->Options.TrustMode[0] != '\0' ? server->Options.TrustMode : "TrustByCert";
        return Is(flag, mode);
    }
    if (Is(flag, "IPRestriction")) return server->IPRestriction != 0;
    // 0x2000 set is local administrator access, clear is local anonymous access.
    if (Is(flag, "LocalAnonymous")) return (server->StateFlags & kStateLocalAdministrator) == 0;
    if (Is(flag, "LocalAdministrator")) return (server->StateFlags & kStateLocalAdministrator) != 0;
    return VlmZymoOptionChecked(server, flag.c_str()) == 1;
}

int StringChecked(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(ecb, "%s",
               "</pre>&lt;!.StringChecked=[flag]&gt;<br>Returns whether the internal flag specified is 'checked' or "
               "not.<pre>");
        return 1;
    }
    const WorkingSet* server = ecb->ConnID->Server;
    // Writes the bare attribute word for a checkbox or radio button, or nothing at all. Both cases
    // return 1, since an unchecked flag is a normal answer.
    if (server != nullptr && Checked(server, CurrentTagValue(ecb))) writer(ecb, "%s", "checked");
    return 1;
}

// Counterpart of WriteValue for integers, used by the tags that show a configured duration.
int WriteNumber(IsapiECB* ecb, ZymoTagWriter writer, int mode, const char* description, int value) {
    if (mode == -1) {
        writer(ecb, "%s", description);
    } else {
        writer(ecb, "%d", value);
    }
    return 1;
}

int StringUserExpirationDays(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    const WorkingSet* server = ecb->ConnID->Server;
    // Without a server the tag still yields a usable number, here 30 days, so a form field filled
    // from it is not left blank. The other duration tags have fallbacks of their own.
    return WriteNumber(ecb, writer, mode, "</pre>Returns the expiration duration in days for user information.<pre>",
                       server != nullptr ? server->Options.UserExpirationDays : 30);
}

int StringKeyExpirationMins(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    const WorkingSet* server = ecb->ConnID->Server;
    return WriteNumber(ecb, writer, mode,
                       "</pre>Returns the  expiration duration in mins for the STE and Single Login key.<pre>",
                       server != nullptr ? server->Options.KeyExpirationMinutes : 5);
}

int StringQNNameList(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(ecb, "%s", "</pre>Returns the management server Name List.<pre>");
        return 1;
    }
    const WorkingSet* server = ecb->ConnID->Server;
    // The quotes are part of the output, so an empty list still gives a pair of quotes. The
    // temporary string behind c_str() lives until the end of this statement, long enough for the
    // writer to use it.
    writer(ecb, " \"%s\" ", server != nullptr ? HtmlText(server->Options.QNNameList).c_str() : "");
    return 1;
}

int StringDiscoveryInterval(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(ecb, "%s", "</pre>Returns the broadcast interval for Auto Discovery.<pre>");
        return 1;
    }
    const WorkingSet* server = ecb->ConnID->Server;
    // Intervals are stored per address and the first one stands for all. With no addresses or no
    // interval array the tag writes nothing but still counts as handled.
    if (server != nullptr && server->DiscoveryIntervals != nullptr && server->AddressCount > 0) {
        writer(ecb, "%d", static_cast<int>(server->DiscoveryIntervals[0]));
    }
    return 1;
}

int StringWorkingSet(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(ecb, "%s",
               "</pre>&lt;!.StringWorkingSet=[options]&gt; where [options] are;"
               "<ul><li>Proxy<li>WBEMPort<li>HTTPServerVersion<li>ConfigurationBase"
               "<li>ExtensionBase<li>DefaultLanguage</ul><pre>");
        return 1;
    }
    const WorkingSet* server = ecb->ConnID->Server;
    std::string option = CurrentTagValue(ecb);
    // Tested before the check for a missing server, because the version comes from constants. The
    // options after that check read the server and rely on it not being null.
    if (Is(option, "HTTPServerVersion")) {
        // Without a server the build is reported as final, so the pre-release suffix appears just
        // when a server exists and its Final field is 0.
        bool final = server == nullptr || server->Final != 0;
        writer(ecb, "%u.%u.%u%s", kServerMajorVersion, kServerMinorVersion, kServerBuildVersion,
               final ? "" : " (Pre-Release)");
    } else if (server == nullptr) {
        return 1;
    } else if (Is(option, "WBEMPort")) {
        writer(ecb, "%u", server->WBEMPort);
    } else if (Is(option, "Proxy") && server->ClientProxy != nullptr) {
        writer(ecb, "%s", HtmlText(server->ClientProxy).c_str());
    } else if (Is(option, "ConfigurationBase")) {
        writer(ecb, "%s", HtmlText(ConfigurationBase(ecb->ConnID)).c_str());
    } else if (Is(option, "ExtensionBase") && server->StartRecord != nullptr) {
        writer(ecb, "%s", HtmlText(server->StartRecord->ExtensionBase).c_str());
    } else if (Is(option, "DefaultLanguage")) {
        // An empty configured language falls back to the language of the operating system.
        writer(ecb, "%s",
               server->Options.DefaultLanguage[0] != '\0' ? server->Options.DefaultLanguage : OSDefaultLanguage());
    }
    return 1;
}

// Writes the bytes in lines of 16, each with its address, the hex values and the printable
// characters. The format must take an unsigned long and two strings, in that order. For 20 bytes
// from address 0 there are two lines, at 0 and at 10 hex, the second with four bytes.
void WriteHexLines(IsapiECB* ecb, ZymoTagWriter writer, const unsigned char* bytes, size_t count, const char* format,
                   uintptr_t address) {
    for (size_t at = 0; at < count; at += 16) {
        std::string hex;
        std::string shown;
        // Both bounds are needed: the first stops a short last line at the end of the data, the
        // second ends a full line.
        for (size_t i = at; i < count && i < at + 16; ++i) {
            // Two hex digits, a space and the terminator. Sixteen cells make 48 characters, the
            // width to which the callers' formats pad the hex column so that a short last line
            // stays aligned.
            char cell[4];
            std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
            hex += cell;
            unsigned char c = bytes[i];
            // Printable bytes as themselves, but never as markup or a tag.
            if (c == '<') {
                shown += "&lt;";
            } else if (c == '>') {
                shown += "&gt;";
            } else if (c == '&') {
                shown += "&amp;";
            } else {
                // Bytes outside the printable ASCII range, 20 to 7E hex, appear as a dot, so
                // control characters and line ends cannot break the layout.
                shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
            }
        }
        writer(ecb, format, static_cast<unsigned long>(address + at), hex.c_str(), shown.c_str());
    }
}

int StringIsapiECB(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(ecb, "%s",
               "</pre>&lt;!.StringIsapiECB=[options]&gt; where [options] are;<ul><li>lpszMethod<li>lpszQueryString"
               "<li>lpszPathInfo<li>lpszPathTranslated<li>cbTotalBytes<li>cbAvailable<li>lpszContentType<li>lpbData"
               "</ul><pre>");
        return 1;
    }
    std::string option = CurrentTagValue(ecb);
    if (Is(option, "lpszMethod")) {
        writer(ecb, "%s", HtmlText(Text(ecb->lpszMethod)).c_str());
    } else if (Is(option, "lpszQueryString")) {
        writer(ecb, "%s", HtmlText(Text(ecb->lpszQueryString)).c_str());
    } else if (Is(option, "lpszPathInfo")) {
        writer(ecb, "%s", HtmlText(Text(ecb->lpszPathInfo)).c_str());
    } else if (Is(option, "lpszPathTranslated")) {
        std::string path = Text(ecb->lpszPathTranslated);
        // Turned into forward slashes before escaping, since HtmlText would otherwise write each
        // backslash as an entity.
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
        writer(ecb, "%s", HtmlText(path).c_str());
    } else if (Is(option, "cbTotalBytes")) {
        writer(ecb, "%u", ecb->cbTotalBytes);
    } else if (Is(option, "cbAvailable")) {
        writer(ecb, "%u", ecb->cbAvailable);
    } else if (Is(option, "lpszContentType")) {
        writer(ecb, "%s", HtmlText(Text(ecb->lpszContentType)).c_str());
    } else if (Is(option, "lpbData")) {
        writer(ecb, "lpbData (%d cbAvailable bytes)\r\n", static_cast<int>(ecb->cbAvailable));
        if (ecb->lpbData != nullptr && ecb->cbAvailable > 0) {
            // The body without the values of password fields.
            std::string body(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
            // Works in place on the local copy, so the request's own body keeps its content for
            // whatever handles it afterwards.
            RedactSecrets(body.data(), body.size());
            WriteHexLines(ecb, writer, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                          "%08lX: %-48s- %-16s\r\n", 0);
        }
    }
    return 1;
}

int StringHttpRequest(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(ecb, "%s",
               "</pre>&lt;!.StringHttpRequest=[options]&gt; where [options] are;"
               "<ul><li>UserId<li>UserGroup<li>Url<li>StatusCode<li>StatusPhrase<li>Response</ul><pre>");
        return 1;
    }
    HTTPRequest* request = ecb->ConnID;
    std::string option = CurrentTagValue(ecb);
    if (Is(option, "UserId")) {
        // At least four hex digits: a user id of 26 is shown as 001A.
        writer(ecb, "%04X", request->UserId);
    } else if (Is(option, "UserGroup")) {
        writer(ecb, "%s", HtmlText(request->UserGroup).c_str());
    } else if (Is(option, "Url")) {
        writer(ecb, "%s", HtmlText(Text(request->FullUri)).c_str());
    } else if (Is(option, "StatusCode")) {
        writer(ecb, "%3d", request->Status);
    } else if (Is(option, "StatusPhrase")) {
        // Working space for HttpStatusText. It ends with this branch, so the returned text is
        // written at once and not kept.
        char text[96];
        writer(ecb, "%s", HttpStatusText(request->Status, text));
    } else if (Is(option, "Response") && request->ResponseText != nullptr) {
        writer(ecb, "%s", request->ResponseText);
    }
    return 1;
}

int StringLocalAccess(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    // The result is the bare word true or false, which a page can also place in a script as a
    // literal.
    return WriteValue(ecb, writer, mode,
                      "</pre>Returns the whether local administrator access is 'true' or 'false'.<pre>",
                      IsLocalAdministratorRequest(ecb->ConnID) ? "true" : "false");
}

int StringCheckSecurity(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(ecb, "%s",
               "</pre>&lt;!.StringCheckSecurity=[property]&gt;where [property] is one of the valid security properties "
               "defined when the ISAPI extension was registered.<pre>");
        return 1;
    }
    std::string property = CurrentTagValue(ecb);
    // Starts at 0, the value listed as NoPropertyFound, so a query that leaves it unset gives that
    // answer.
    uint32_t rights = 0;
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_CHECK_SECURITY, property.data(), nullptr, &rights);
    // The top bit marks a property that was found, and the two lowest bits grant reading (1) and
    // writing (2). So 80000001 is ReadOnly and 80000000 is a known property without access.
    const struct {
        uint32_t rights;
        const char* text;
    } answers[] = {{0x80000003, "ReadWrite"},
                   {0x80000001, "ReadOnly"},
                   {0x80000002, "WriteOnly"},
                   {0x80000000, "NoAccess"},
                   {0, "NoPropertyFound"}};
    for (const auto& a : answers) {
        // Rights must match a row exactly. The rows differ from each other, so at most one text is
        // written, and a combination outside the table writes nothing.
        if (a.rights == rights) writer(ecb, "%s", a.text);
    }
    return 1;
}

int StringReleaseFreeMemoryMinutes(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    const WorkingSet* server = ecb->ConnID->Server;
    return WriteNumber(ecb, writer, mode,
                       "</pre>Returns the interval for releasing free memory pools back to the operating system.<pre>",
                       server != nullptr ? server->Options.ReleaseFreeMemoryMinutes : 30);
}

// Shared by the six include and exclude tags; set is the index of the range list in the server's
// IPRanges.
int WriteRanges(IsapiECB* ecb, ZymoTagWriter writer, int mode, int set) {
    if (mode == -1) {
        writer(ecb, "%s", "</pre> Returns the IP range list.<pre>");
        return 1;
    }
    WorkingSet* server = ecb->ConnID->Server;
    if (server == nullptr) return 1;
    std::string list;
    {
        // The list is turned into text under the lock and written after the block, so no other
        // thread waits on the output.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        list = FormatIPRangeList(&server->IPRanges[set]);
    }
    writer(ecb, "%s", list.c_str());
    return 1;
}

// Tag handlers have one fixed signature with no room for a list index, so each list gets a small
// function that supplies its own.
int StringAdminExclude(IsapiECB* e, ZymoTagWriter w, int m) { return WriteRanges(e, w, m, kAdministratorExclude); }
int StringOperatorExclude(IsapiECB* e, ZymoTagWriter w, int m) { return WriteRanges(e, w, m, kOperatorExclude); }
int StringUserExclude(IsapiECB* e, ZymoTagWriter w, int m) { return WriteRanges(e, w, m, kUserExclude); }
int StringAdminInclude(IsapiECB* e, ZymoTagWriter w, int m) { return WriteRanges(e, w, m, kAdministratorInclude); }
int StringOperatorInclude(IsapiECB* e, ZymoTagWriter w, int m) { return WriteRanges(e, w, m, kOperatorInclude); }
int StringUserInclude(IsapiECB* e, ZymoTagWriter w, int m) { return WriteRanges(e, w, m, kUserInclude); }

int StringAdminPasswordExists(IsapiECB* ecb, ZymoTagWriter writer, int) {
    std::string hash;
    std::string group;
    WorkingSet* server = ecb->ConnID->Server;
    // The order of the tests matters: the lookup fills hash, which is examined afterwards. A
    // record with an empty hash counts as no password. The page learns just true or false, not the
    // hash.
    bool exists = server != nullptr && LookUpAccessRecord(server, kGroupAdministrator, &hash, &group) && !hash.empty();
    writer(ecb, "%s", exists ? "true" : "false");
    return 1;
}

int FunctionAddHeader(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(ecb, "%s",
               "</pre>&lt;!.FunctionAddHeader=[header]&gt; Insert the specified header into the HTTP response header "
               "stream.<pre>");
        return 1;
    }
    HTTPRequest* request = ecb->ConnID;
    // The value goes into a response header and not into the page, so it passes through HeaderSafe
    // instead of the HTML escaping used by the text tags.
    std::string header = HeaderSafe(CurrentTagValue(ecb));
    // An empty header is skipped. The tag leaves no text in the page, whether or not a header was
    // added.
    if (!header.empty()) VlmZymoAddHeaderToTable(request, &request->ExtraHeaders, nullptr, header.c_str());
    return 1;
}

int FunctionContentType(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (mode == -1) {
        writer(
            ecb, "%s",
            "</pre>&lt;!.FunctionContentType=[mime type]&gt; This tag will modify the mime type for the content being "
            "returned in the HTTP response.<pre>");
        return 1;
    }
    HTTPRequest* request = ecb->ConnID;
    std::string type = HeaderSafe(CurrentTagValue(ecb));
    // An empty value leaves the content type as it was, so a tag without a value does not blank
    // the header.
    if (!type.empty()) RequestSetText(request, &request->ContentType, type.c_str(), ZYMO_HERE);
    return 1;
}

}  // namespace

// Maps tag names to their handlers. The last row, with an empty name and a null handler, marks the
// end and must stay last, so new tags go above it.
const ZymoTagRow BuiltInTagTable[] = {
    {"ObjectIsapiECB", ObjectIsapiECB},
    {"ObjectHTTPRequest", ObjectHTTPRequest},
    {"ObjectWorkingSet", ObjectWorkingSet},
    {"ObjectIsapiExtension", ObjectIsapiExtension},
    {"ObjectDiscoveryData", ObjectDiscoveryData},
    {"ObjectManagementServers", ObjectManagementServers},
    {"ObjectConnectionData", ObjectConnectionData},
    {"ObjectIsapiProperties", ObjectIsapiProperties},
    {"ObjectZYMDProperties", ObjectZYMDProperties},
    {"ObjectIsapiStatus", ObjectIsapiStatus},
    {"ObjectIpAddresses", ObjectIpAddresses},
    {"VariablesProxyConfiguration", VariablesProxyConfiguration},
    {"StringUserCookie", StringUserCookie},
    {"StringSessionKey", StringSessionKey},
    {"StringResponseCookie", StringResponseCookie},
    {"StringSystemName", StringSystemName},
    {"StringCopyrightNotice", StringCopyrightNotice},
    {"StringIsapiAlias", StringIsapiAlias},
    {"StringQueryString", StringQueryString},
    {"StringQNTrustList", StringQNTrustList},
    {"StringUserAccountName", StringUserAccountName},
    {"StringUserAccountGroup", StringUserAccountGroup},
    {"StringRedirectUrl", StringRedirectUrl},
    {"StringRedirectQueryString", StringRedirectQueryString},
    {"StringChecked", StringChecked},
    {"StringUserExpirationDays", StringUserExpirationDays},
    {"StringKeyExpirationMins", StringKeyExpirationMins},
    {"StringQNNameList", StringQNNameList},
    {"StringDiscoveryInterval", StringDiscoveryInterval},
    {"StringWorkingSet", StringWorkingSet},
    {"StringIsapiECB", StringIsapiECB},
    {"StringHttpRequest", StringHttpRequest},
    {"StringLocalAccess", StringLocalAccess},
    {"StringCheckSecurity", StringCheckSecurity},
    {"StringReleaseFreeMemoryMinutes", StringReleaseFreeMemoryMinutes},
    {"StringAdminExclude", StringAdminExclude},
    {"StringOperatorExclude", StringOperatorExclude},
    {"StringUserExclude", StringUserExclude},
    {"StringAdminInclude", StringAdminInclude},
    {"StringOperatorInclude", StringOperatorInclude},
    {"StringUserInclude", StringUserInclude},
    {"StringAdminPasswordExists", StringAdminPasswordExists},
    {"FunctionAddHeader", FunctionAddHeader},
    {"FunctionContentType", FunctionContentType},
    {"LogFileInformation", LogFileInformation},
    {"DebugFormAvailable", DebugFormAvailable},
    {"DebugFileInformation", DebugFileInformation},
    {"DebugPoolInformation", DebugPoolInformation},
    {"DebugMemoryHexDump", DebugMemoryHexDump},
    {"DebugCategoriesForm", DebugCategoriesForm},
    {"DebugAppletConsole", DebugAppletConsole},
    {"DebugActiveRequests", DebugActiveRequests},
    {"DebugMemoryObject", DebugMemoryObject},
    {"DebugSearchPaths", DebugSearchPaths},
    {"DebugHoldRequests", DebugHoldRequests},
    {"TableDisplayTags", TableDisplayTags},
    {"ObjectNavigationTag", ObjectNavigationTag},
    {"", nullptr},
};
// Ties the table to the declared count, with one extra row for the end marker. Adding or removing
// a tag without changing kBuiltInTagCount stops the build here.
static_assert(sizeof BuiltInTagTable / sizeof BuiltInTagTable[0] == kBuiltInTagCount + 1);

// The hex lines of the debug page's memory dump (declared with DumpMemoryRange).
void WriteMemoryHexLines(IsapiECB* ecb, ZymoTagWriter writer, const unsigned char* bytes, size_t count,
                         uintptr_t address) {
    // Makes the file-local hex writer available outside this file. Addresses get 16 digits, wide
    // enough for 64-bit memory, where the request body dump uses 8 for offsets that begin at 0.
    WriteHexLines(ecb, writer, bytes, count, "%016lX: %-48s- %-16s\r\n", address);
}
