// The log and debug tags: the ring files, the debug settings and memory pages, held requests,
// the form search table and the tag table page. The debug tags work only while the debug forms
// are installed, and like the search table and held requests only for a user with the "Debug"
// right of the "/" extension: the memory they show holds login bodies and hashes.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "config/ServerOptions.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/OSLayer.h"
#include "core/ZymoStrings.h"
#include "pages/UrlMapping.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"
#include "pages/BuiltInTags.h"
#include "pages/FormSearch.h"
#include "pages/ObjectWriter.h"
#include "pages/PageEngine.h"

namespace {

constexpr const char* kReservedText = "<!=ReservedTag>This is a reserved tag for internal use only.<!/ReservedTag>\r\n";
// Bounds the buffer that DumpMemoryRange allocates, since the size comes from the request's query.
constexpr int kMaxDumpSize = 65536;

// Carries the page's writer through functions that know just a callback with a context pointer and
// a text. It lives on the stack of the tag handler, so the pointer is valid until that handler
// returns.
struct WriterContext {
    IsapiECB* ecb;
    ZymoTagWriter writer;
};

// The text goes out as an argument of "%s", so a percent sign in it is not read as a format.
void WriteThrough(void* context, const char* text) {
    auto* c = static_cast<WriterContext*>(context);
    c->writer(c->ecb, "%s", text);
}

// The gate of the debug tags. Mode -1 without the forms writes the reserved-tag text.
bool DebugTagMayRun(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    // Comes before the mode is looked at: without the forms even the description call (mode -1)
    // gets the reserved text instead of the tag's description. With the forms installed, mode -1
    // passes without a look at the user's rights, and a normal call needs the Debug right.
    if (!DebugFormsInstalled(ecb->ConnID)) {
        if (mode == -1) writer(ecb, "%s", kReservedText);
        return false;
    }
    return mode == -1 || HasDebugRight(ecb->ConnID);
}

// Turns a missing query into an empty string, so callers can search and compare without a null
// check.
std::string DecodedQuery(IsapiECB* ecb) {
    const char* query = GetDecodedParameters(ecb);
    return query != nullptr ? query : "";
}

// The value of "name=" among the "&"-separated items of a decoded query ("" when missing).
std::string QueryItem(const std::string& query, const char* name, size_t* position = nullptr) {
    // The name includes its "=", so "Hold=" does not match an item "HoldUrl=/a.htm". For
    // "Address=10&Size=32" and "Size=", the first item ends at the "&" at 10, the second starts at
    // 11, and the result is "32" with position 11. The name is compared without regard to case and
    // the first match wins.
    size_t n = std::strlen(name);
    // A query that ends in "&" leaves the position equal to the size; substr allows that and
    // yields an empty item, which ends the loop.
    for (size_t at = 0; at <= query.size();) {
        size_t amp = query.find('&', at);
        std::string item = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        if (item.size() >= n && strncasecmp(item.c_str(), name, n) == 0) {
            if (position != nullptr) *position = at;
            return item.substr(n);
        }
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    // The position tells a missing item from an empty one, since both return "".
    if (position != nullptr) *position = std::string::npos;
    return "";
}

}  // namespace

// Looks at the two files at each call and keeps no result, so adding or removing them takes effect
// with the next request.
bool DebugFormsInstalled(const HTTPRequest* request) {
    std::string homepage = ConfigurationBase(request) + "/homepage";
    struct stat status;
    return OSStat((homepage + "/debug.frm").c_str(), &status) == 0 ||
           OSStat((homepage + "/debug.zip").c_str(), &status) == 0;
}

// Finds the first "Debug" property of the extension named "/" under the lock, then asks for the
// user's rights to it. Without a request, a server or such a property the answer is no.
bool HasDebugRight(HTTPRequest* request) {
    if (request == nullptr || request->Server == nullptr) return false;
    const IsapiProperty* debug = nullptr;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // The break below leaves just the inner loop, so this condition also stops the outer one
        // once the property is found.
        for (const ZYMOIsapiReference* e = request->Server->Extensions; e != nullptr && debug == nullptr; e = e->Next) {
            if (std::strcmp(e->Name, "/") != 0) continue;
            // The property array has no count: a record of size 0 ends it. Records before that may
            // lack a name.
            for (uint32_t i = 0; e->Properties != nullptr && e->Properties[i].Size != 0; ++i) {
                if (e->Properties[i].Name != nullptr && strcasecmp(e->Properties[i].Name, "Debug") == 0) {
                    debug = &e->Properties[i];
                    break;
                }
            }
        }
    }
    if (debug == nullptr) return false;
    uint32_t rights = 0;
    VlmZymoGetAccessRights(request, debug, &rights);
    // The whole mask is compared, so a user who holds just part of these rights is refused.
    return rights == 0x80000003u;
}

// Returns true when the URL is on the list afterwards, whether it was added now or before, and
// false for missing input, a full list or a failed allocation.
bool AddHoldUrl(WorkingSet* server, const char* url) {
    if (server == nullptr || url == nullptr || *url == '\0') return false;
    // The allocator takes pointers to the root and the group; it gets local copies, so whatever it
    // writes there does not change the server's fields.
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    // Held from the search to the insertion: otherwise two requests could both find the URL
    // missing, or both find the last place free.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    size_t count = 0;
    // One walk does both the duplicate check and the count. The duplicate check comes before the
    // limit, so adding a held URL to a full list still succeeds.
    for (ZymoTextEntry* e = server->HoldUrlList; e != nullptr; e = e->Next, ++count) {
        if (e->Text != nullptr && OSStrICmp(e->Text, url) == 0) return true;
    }
    if (count >= kMaxHoldUrls) return false;
    auto* entry = VlmZymoCallocRecord<ZymoTextEntry>(&root, &group, ZYMO_HERE);
    if (entry == nullptr) return false;
    entry->Text = VlmZymoStrDup(&root, &group, url, ZYMO_HERE);
    entry->Next = server->HoldUrlList;
    server->HoldUrlList = entry;
    return true;
}

void RemoveHoldUrl(WorkingSet* server, const char* url) {
    if (server == nullptr || url == nullptr) return;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // The walk keeps the address of the link and not the entry, so the first entry is unlinked
    // like the others. It stops after one match, which is enough because AddHoldUrl does not add a
    // URL twice.
    for (ZymoTextEntry** link = &server->HoldUrlList; *link != nullptr; link = &(*link)->Next) {
        if ((*link)->Text != nullptr && OSStrICmp((*link)->Text, url) == 0) {
            ZymoTextEntry* gone = *link;
            *link = gone->Next;
            VlmZymoFreeMemory(gone->Text, ZYMO_HERE);
            VlmZymoFreeMemory(gone, ZYMO_HERE);
            return;
        }
    }
}

// Reads the whole file, joins the two halves of the ring in order of age and writes the result
// escaped. A file that is missing, lacks a first line or holds no more than the header writes
// nothing.
void WriteRingFileText(IsapiECB* ecb, ZymoTagWriter writer, const char* path) {
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) return;
    std::string data;
    char piece[8192];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, file)) > 0;) data.append(piece, n);
    std::fclose(file);
    size_t header = data.find('\n');
    if (header == std::string::npos) return;
    // Text that is no hexadecimal number gives 0, which is below the header size and is replaced
    // by the first record position next.
    long offset = std::strtol(data.substr(0, header).c_str(), nullptr, 16);
    size_t start = static_cast<size_t>(kRingHeaderSize);
    if (data.size() <= start) return;
    // An offset inside the header, or at or past the end of the file, counts as the first record
    // position. The second half is then empty and the text keeps its file order.
    size_t at = offset >= static_cast<long>(start) && static_cast<size_t>(offset) < data.size()
                    ? static_cast<size_t>(offset)
                    : start;
    // From the offset to the end, then from the first record to the offset.
    std::string text = data.substr(at) + data.substr(start, at - start);
    // The next write may have overwritten the start of the oldest line, so everything up to the
    // first newline is dropped; text without a newline leaves nothing.
    size_t firstLine = text.find('\n');
    text = firstLine == std::string::npos ? std::string() : text.substr(firstLine + 1);
    std::string out;
    for (char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            // Zero bytes are left out by the condition that follows, because "%s" would end the
            // output at the first one.
            out += "&gt;";
        } else if (c != '\0') {
            out += c;
        }
        // Goes out in pieces of about 8192 characters. An escape is added whole before the test,
        // so a piece of 8191 characters can grow to 8195 but is not cut inside "&lt;".
        if (out.size() >= 8192) {
            writer(ecb, "%s", out.c_str());
            out.clear();
        }
    }
    writer(ecb, "%s", out.c_str());
}

// Writes the heading in any case, then copies the range out of the pools and formats the copy.
// Nothing is read through the address here; VlmZymoCopyPoolRange decides whether it can be read.
void DumpMemoryRange(IsapiECB* ecb, ZymoTagWriter writer, const void* address, int size) {
    writer(ecb, "Display <b>%d</b> bytes starting at <b>%016lX</b>\r\n", size,
           reinterpret_cast<unsigned long>(address));
    // Must come before the vector is built: a size of -1 converted to size_t would ask for an
    // enormous buffer.
    if (size <= 0 || size > kMaxDumpSize) return;
    std::vector<unsigned char> copy(static_cast<size_t>(size));
    // Anything but a full copy ends the dump, so a range that leaves its block shows no bytes at
    // all instead of a part.
    if (VlmZymoCopyPoolRange(address, copy.size(), copy.data()) != copy.size()) return;
    // The lines are labelled with the requested address, not with that of the copy.
    WriteMemoryHexLines(ecb, writer, copy.data(), copy.size(), reinterpret_cast<uintptr_t>(address));
}

// This tag asks for an administrator login instead of the debug forms and the Debug right. It
// shows the event log from the server's request log folder if one is set, else from the
// configuration folder.
int LogFileInformation(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    if (!VlmZymoIsAdministrator(request)) {
        request->Status = 403;
        writer(ecb, "%s", "</pre>ACCESS DENIED - Administrator login required.<pre>");
        return 1;
    }
    std::string folder = request->Server != nullptr && request->Server->RequestLog != nullptr
                             ? request->Server->RequestLog
                             : ConfigurationBase(request);
    std::string path = folder + "/" + kEventLogName;
    // The mode test keeps the tag table page, which calls the handlers with -1, from deleting the
    // log. The deletion comes before the reading, so after a reset the page shows what has been
    // logged since, or an empty block.
    if (mode != -1 && DecodedQuery(ecb).rfind("DebugInput=reset file", 0) == 0) ::unlink(path.c_str());
    writer(ecb, "%s", "<PRE>");
    WriteRingFileText(ecb, writer, path.c_str());
    writer(ecb, "%s", "</PRE>");
    return 1;
}

int DebugFormAvailable(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (!DebugTagMayRun(ecb, writer, mode)) return 1;
    if (mode == -1) {
        writer(ecb, "%s", "</pre>Provide link to debug forms.<pre>");
        return 1;
    }
    // Comes before the link is written, so that the archive is already registered under "/" when
    // the browser follows the link.
    VlmZymoAddArchive(ecb->ConnID->Server, "/", "debug.zip");
    writer(ecb, "%s", "<br><a href=/debug.htm><b>Debug</b></a>");
    return 1;
}

int DebugFileInformation(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (!DebugTagMayRun(ecb, writer, mode)) return 1;
    if (mode == -1) {
        writer(ecb, "</pre>Retrieve the contents of the current debug file <b>%s</b> for viewing.<pre>",
               HtmlText(ProcessDebugLogState().debugFileName).c_str());
        return 1;
    }
    // The submitted settings are applied first, so the file name asked for next is the one in
    // force after them.
    VlmZymoDebugFormInput(DecodedQuery(ecb).c_str());
    char name[260] = "";
    VlmZymoGetDebugFileName(ecb->ConnID, name, sizeof name);
    writer(ecb, "%s", "<PRE>");
    // Without a current debug file the name stays empty and the page shows an empty block.
    if (name[0] != '\0') WriteRingFileText(ecb, writer, name);
    writer(ecb, "%s", "</PRE>");
    return 1;
}

int DebugPoolInformation(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (!DebugTagMayRun(ecb, writer, mode)) return 1;
    if (mode == -1) {
        writer(ecb, "%s", "</pre>Dump the internal memory pools.<pre>");
        return 1;
    }
    WriterContext context{ecb, writer};
    writer(ecb, "%s", "<PRE>");
    // The memory page writes through a callback of its own type, so the tag's writer is handed
    // over in the context.
    VlmZymoWriteMemoryPage(DecodedQuery(ecb).c_str(), WriteThrough, &context);
    writer(ecb, "%s", "</PRE>");
    return 1;
}

int DebugMemoryHexDump(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (!DebugTagMayRun(ecb, writer, mode)) return 1;
    if (mode == -1) {
        writer(ecb, "%s", "</pre>Dump a memory address.<pre>");
        return 1;
    }
    std::string query = DecodedQuery(ecb);
    // sscanf leaves these untouched when an item is missing or unreadable. A query without "Size="
    // thus gives size 0, and DumpMemoryRange writes its heading alone.
    void* address = nullptr;
    int size = 0;
    std::sscanf(QueryItem(query, "Address=").c_str(), "%p", &address);
    std::sscanf(QueryItem(query, "Size=").c_str(), "%d", &size);
    writer(ecb, "%s", "<PRE>");
    DumpMemoryRange(ecb, writer, address, size);
    writer(ecb, "%s", "</PRE>");
    return 1;
}

int DebugCategoriesForm(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    if (!DebugTagMayRun(ecb, writer, mode)) return 1;
    if (mode == -1) {
        writer(ecb, "%s", "</pre>Output the debug categories as a form.<pre>");
        return 1;
    }
    // Applied before the form is written, so the form shows the categories as they are after the
    // submission.
    VlmZymoDebugFormInput(DecodedQuery(ecb).c_str());
    WriterContext context{ecb, writer};
    VlmZymoDebugForm(WriteThrough, &context);
    return 1;
}

int DebugAppletConsole(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    // The result is the stamp comparison on each path, also when the gate refuses: it depends on
    // the extension list stamp and the handler argument, not on whether the console parameter was
    // written.
    if (!DebugTagMayRun(ecb, writer, mode)) return StampResult(ecb->ConnID, 1, mode);
    if (mode == -1) {
        writer(ecb, "%s", "</pre>Enable the login applet console when the 'applet' debug category is enabled.<pre>");
    } else if (VlmZymoDebugCategoryOn(kDbgApplet)) {
        writer(ecb, "%s", "<PARAM NAME=DebugAppletConsole VALUE=true>");
        VlmZymoDebugPrint("DebugAppletConsole: true\n");
    }
    return StampResult(ecb->ConnID, 1, mode);
}

int DebugActiveRequests(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    JsArrayObject array("ActiveHTTPRequest", "ActiveRequestCount",
                        {"Socket", "MemoryGroup", "FullUri", "BytesReceived", "File", "Line", "Time"});
    // Written before the checks, so the page's scripts find the constructor even when the request
    // may not see the data; items and count are then left out.
    array.WriteConstructor(ecb, writer);
    if (mode == -1 || !DebugFormsInstalled(request) || !HasDebugRight(request) || request->Server == nullptr) return 1;
    std::vector<std::vector<JsValue>> items;
    BeginListWalk(request);
    {
        // The rows are copied as values under the lock and written after its release. Writing to a
        // slow client under the lock would block other requests that need it, and the request
        // objects may be gone once it is released.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZymoRequestState* s = request->Server->RequestStates; s != nullptr; s = s->Next) {
            const HTTPRequest* r = s->Request;
            if (r == nullptr) continue;
            char group[24];
            std::snprintf(group, sizeof group, "%016lX", static_cast<unsigned long>(r->PoolGroup));
            // A request whose URI is not known yet is shown by its client address.
            std::string uri = r->FullUri != nullptr ? r->FullUri : r->ClientAddressText;
            items.push_back({JsValue::Of(static_cast<uint32_t>(r->AcceptedSocket)), JsValue::Of(std::string(group)),
                             JsValue::Of(uri), JsValue::Of(r->BytesReceived), JsValue::Of(s->Tag),
                             JsValue::Of(static_cast<uint32_t>(s->Line)), JsValue::Of(FormatLocalDateTime(s->Time))});
        }
    }
    EndListWalk(request);
    for (const auto& item : items) array.WriteItem(ecb, writer, item);
    array.WriteCount(ecb, writer);
    return 1;
}

int DebugMemoryObject(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    JsArrayObject root("MemoryRoot", "MemoryRootCount", {"Total", "Free"});
    JsArrayObject pool("MemoryPool", "MemoryPoolCount", {"Root", "Address", "Group", "Size", "LargestFree", "Name"});
    // Both constructors come before the checks, so the scripts that use them still load when the
    // pools themselves are not shown.
    root.WriteConstructor(ecb, writer);
    pool.WriteConstructor(ecb, writer);
    if (mode == -1 || !DebugFormsInstalled(ecb->ConnID) || !HasDebugRight(ecb->ConnID)) return 1;
    WriterContext context{ecb, writer};
    WriteObjectMemoryPool(WriteThrough, &context);
    return 1;
}

int DebugSearchPaths(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    if (mode == -1) {
        // The null arguments are allowed here because the search writes its description for mode
        // -1 and returns before it touches them.
        VlmZymoSearchHtmlForm(ecb, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, writer, -1);
        return 1;
    }
    if (!HasDebugRight(request)) return 1;
    const char* url = LookupParameter(ecb, "Url=");
    // Needs the full engine path size, because the search writes the chosen file back into this
    // buffer.
    char path[kEnginePathSize] = "";
    const ZYMOIsapiReference* extension = nullptr;
    if (url != nullptr) {
        // The URL mapper does not look at "..": such a URL would tell which files exist elsewhere.
        if (std::strstr(url, "..") != nullptr || url[0] != '/') return 1;
        extension = FindExtensionByUrl(request->Server, url);
        if (extension == nullptr) return 1;
        VlmZymoMapUrlToPath(request, extension, url, path);
    } else {
        // The request's own form as it was asked for.
        const char* own = request->FormFileList != nullptr ? request->FormFileList->Path : request->FilePath;
        // A path that does not fit is left out and not cut short, since a shortened path could
        // name another file. The empty buffer then ends the tag below. The extension stays null
        // here, and the search takes the request's own.
        if (own != nullptr && std::strlen(own) < sizeof path) std::snprintf(path, sizeof path, "%s", own);
    }
    if (path[0] == '\0') return 1;
    // The search table goes to this tag's writer, not into the request's own lists.
    VlmZymoSearchHtmlForm(ecb, extension, path, nullptr, nullptr, nullptr, nullptr, writer, mode);
    return 1;
}

int DebugHoldRequests(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    HTTPRequest* request = ecb->ConnID;
    if (mode == -1) {
        writer(ecb, "%s", "</pre>Display the currently defined requests placed on hold for memory examination.<pre>");
        return 1;
    }
    if (!HasDebugRight(request) || request->Server == nullptr) return 1;
    std::string query = DecodedQuery(ecb);
    size_t urlAt = std::string::npos;
    size_t actionAt = std::string::npos;
    std::string url = QueryItem(query, "HoldUrl=", &urlAt);
    std::string action = QueryItem(query, "Hold=", &actionAt);
    // Both items must be there, with the action after the URL, as the form and the Release links
    // below send them. In "HoldUrl=/a.htm&Hold=Hold Url" the positions are 0 and 15, so the URL is
    // added.
    if (!url.empty() && urlAt != std::string::npos && actionAt != std::string::npos && actionAt > urlAt) {
        if (strcasecmp(action.c_str(), "Hold Url") == 0) AddHoldUrl(request->Server, url.c_str());
        if (strcasecmp(action.c_str(), "Release Url") == 0) RemoveHoldUrl(request->Server, url.c_str());
    }
    std::vector<std::string> held;
    {
        // The URLs are copied first and written after the lock is released. The change above is
        // already done, so the table shows its effect.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZymoTextEntry* e = request->Server->HoldUrlList; e != nullptr; e = e->Next) {
            if (e->Text != nullptr) held.emplace_back(e->Text);
        }
    }
    writer(ecb, "%s",
           "<SCRIPT LANGUAGE=JavaScript>\r\nif (\"<!.StringCheckSecurity=Debug>\" == \"ReadWrite\") {\r\n"
           "  document.write(\"<table border=1><tr><td colspan=2><b>Requests on hold</b></td></tr>\");\r\n");
    for (const std::string& u : held) {
        // The escapes are nested from the inside out: FormEncoded for the query value, HtmlText
        // for the attribute, and JsQuoted around the finished row for the script literal. Another
        // order would leave characters that end the literal or the attribute early.
        std::string row = "<tr><td>" + HtmlText(u) + "</td><td><a href=\"?HoldUrl=" + HtmlText(FormEncoded(u)) +
                          "&Hold=Release+Url\">Release</a></td></tr>";
        writer(ecb, "  document.write(%s);\r\n", JsQuoted(row).c_str());
    }
    writer(ecb, "%s",
           "  document.write(\"</table><form method=GET>URL: <input type=text name=HoldUrl size=60> "
           "<input type=submit name=Hold value='Hold Url'> <input type=submit name=Hold value='Release Url'>"
           "</form>\");\r\n}\r\n</SCRIPT>\r\n");
    return 1;
}

namespace {

void WriteHeaderRow(IsapiECB* ecb, ZymoTagWriter writer, const char* tag, const char* title) {
    writer(ecb,
           "<tr> <td colspan=2 width=100%% bgcolor=#006699>  <font color=#FFFFFF size=4 face=Arial>   <b>    "
           "<!=%s>%s<!/%s>\r\n   </b>  </font> </td></tr>",
           tag, title, tag);
}

// Lists a tag table up to its first row without a name; a null table gives no rows. Each handler
// runs with mode -1 to describe itself. The descriptions start with "</pre>" and end with "<pre>"
// because the cell written here opens and closes a pre element around them.
void WriteTableRows(IsapiECB* ecb, ZymoTagWriter writer, const ZymoTagRow* table) {
    for (const ZymoTagRow* row = table; row != nullptr && row->Name != nullptr && row->Name[0] != '\0'; ++row) {
        writer(ecb, "<tr> <td>&lt;!.%s&gt; </td> <td> <pre>", HtmlText(row->Name).c_str());
        if (row->Handler != nullptr) row->Handler(ecb, writer, -1);
        writer(ecb, "%s", " </pre> </td></tr>\r\n");
    }
}

}  // namespace

int TableDisplayTags(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
    // This branch also stops a recursion: when a table listed below holds this handler, it is
    // called again with -1 and must not list the tables once more.
    if (mode == -1) {
        writer(ecb, "%s", "</pre>Display the currently defined forms processing tags as an HTML table.<pre>");
        return 1;
    }
    HTTPRequest* request = ecb->ConnID;
    if (request->FormTagList != nullptr) {
        WriteHeaderRow(ecb, writer, "ProcessTags", "Process Tags");
        for (const ZymoFormTag* t = request->FormTagList; t != nullptr; t = t->Next) {
            writer(ecb, "<tr> <td>&lt;!.%s&gt; </td>", HtmlText(t->Name != nullptr ? t->Name : "").c_str());
            writer(ecb, " <td>%s </td></tr>\r\n", HtmlText(t->Value != nullptr ? t->Value : "").c_str());
        }
    }
    WriteHeaderRow(ecb, writer, "UserTags", "User Defined Tags");
    WriteTableRows(ecb, writer, request->TagTable);
    WriteHeaderRow(ecb, writer, "SystemTags", "System Tags");
    WriteTableRows(ecb, writer, BuiltInTagTable);
    std::vector<std::string> exported;
    if (request->Server != nullptr) {
        // For exported tables just the names are collected under the lock, as "table/row"; their
        // handlers are not called. The rows are written after the lock is released.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZymoExportedTable* t = request->Server->ExportedTables; t != nullptr; t = t->Next) {
            for (const ZymoTagRow* row = t->Rows; row != nullptr && row->Name != nullptr && row->Name[0] != '\0'; ++row)
                exported.push_back(HtmlText(t->Name != nullptr ? t->Name : "") + "/" + HtmlText(row->Name));
        }
    }
    if (!exported.empty()) {
        WriteHeaderRow(ecb, writer, "ExportedTags", "Exported Tags");
        for (const std::string& name : exported)
            writer(ecb, "<tr> <td colspan=2>&lt;!.%s&gt; </td></tr>\r\n", name.c_str());
    }
    return 1;
}
