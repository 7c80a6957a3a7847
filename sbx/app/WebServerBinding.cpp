// Web-server binding of the application: the start and registration records,
// the request handler that runs the dialog engine for a posted form and has
// the server send the page it chose, and the page-variable callbacks through
// which the current page writes its data into the response.
#include "WebServerBinding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationLock.h"
#include "ProcessWideState.h"
#include "dialog/JsOutput.h"
#include "dialog/Request.h"
#include "glue/LIFORelease.h"
#include "glue/OutputCallback.h"
#include "glue/TextUtilities.h"
#include "engine/DiscoveryEngine.h"
#include "engine/Images.h"
#include "http/HttpFile.h"
#include "http/ZymoServer.h"
#include "login/Sessions.h"
#include "model/keys/CountedHandle.h"
#include "pages/routing/TopDialog.h"
#include "root/RootExtension.h"

namespace WebBinding {
namespace {

constexpr uint32_t kStatusDone = kHseStatusSuccess;
constexpr uint32_t kStatusError = kHseStatusError;
constexpr uint32_t kForbiddenStatus = 403;
constexpr uint32_t kIsapiStackSize = 128000;
constexpr uint32_t kRightsListed = 0x80000000u;
constexpr uint32_t kRightsReadWrite = 0x3u;
constexpr uint32_t kCookieBufferSize = 255;
// A cookie header longer than this is refused rather than read.
constexpr uint32_t kMaxCookieHeader = 64 * 1024;
constexpr const char* kExtensionName = "/SBX-QN";
constexpr const char* kLoginPage = "/SBXQNLogin.htm";
constexpr const char* kGenericProperty = "GENERIC";
constexpr const char* kFrontEndDocumentName = "wtksupport.xml";
constexpr const char* kExitMarkerVariable = "MARLOW_SBXQN_EXIT_MARKER_FILE";
constexpr const char* kProgramFolderVariable = "SBXQN_BIN_INSTALLATION_DIR";
// Pages of the scripting mode: no web request may reach them.
constexpr const char* kScriptingPages[] = {"CLI_RVK_CAPTURE_CONFIG", "CLI_RVK_INPUT_CONFIG", "CLI_RVK_SAVE"};

// ---- the constant data the server keeps pointers to

ZYMOMessage kBannerList[] = {
    {kZymoMessageSize, "ENG",
     "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><a href=\"/SBX-QN/SBX-QN.htm\">"
     "<img src=\"/SBX-QN/images/QuorlLogo.gif\" alt=\"Sorbix QN\" border=\"0\" width=\"159\" height=\"70\"></a></td>"
     "<td><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
     "<img src=\"SBX-QN/images/Line1.gif\" width=\"623\" height=\"7\"></td></tr>"
     "<tr><td valign=\"top\" width=\"95%\"><font size=\"2\"><!=/SBX-QN/PX_TAG_SBXQN_DESC=Message>"
     "Creates, expands and changes the arrays and logical drives of the array controllers of this server."
     "<!/PX_TAG_SBXQN_DESC></font></td></tr></table></td></tr></table>"},
    {0, nullptr, nullptr},
};

ZYMOMessage kConfigureList[] = {
    {kZymoMessageSize, "ENG", "<!=Configure>Configure the local HTTP Server<!/Configure>"},
    {0, nullptr, nullptr},
};

constexpr uint32_t kAnyone = 1;
constexpr uint32_t kAdministrator = 4;

// The URLs are in upper case because ServeRequest turns the path into upper case before
// CheckAccess looks up its rights. The zero row ends the table and is included in the count that
// FillRegistration gives, so a new row also means a new count there.
IsapiProperty kUrlTable[] = {
    {kIsapiPropertySize, "/SBX-QN/IMAGES/QUORLLOGO.GIF", 2, kBannerList, kAnyone, kAnyone},
    {kIsapiPropertySize, "/SBX-QN/IMAGES/LINE1.GIF", 2, kBannerList, kAnyone, kAnyone},
    {kIsapiPropertySize, "GENERIC", 2, kConfigureList, kAdministrator, kAdministrator},
    {kIsapiPropertySize, "/SBX-QN/SBX-QN.HTM", 2, kConfigureList, kAdministrator, kAdministrator},
    {kIsapiPropertySize, "/SBX-QN/SBX.HTM", 2, kConfigureList, kAdministrator, kAdministrator},
    {kIsapiPropertySize, "/SBX-QN/SBX-QNOFFLINE.HTM", 2, kConfigureList, kAdministrator, kAdministrator},
    {kIsapiPropertySize, "/SBX-QN/SBX-PSM.HTM", 2, kConfigureList, kAdministrator, kAdministrator},
    {kIsapiPropertySize, "/SBX-QN/WTKSUPPORT.XML", 2, kBannerList, kAnyone, kAnyone},
    {kIsapiPropertySize, "/SBX-QN/DX.XML", 2, kBannerList, kAnyone, kAnyone},
    {0, nullptr, 0, nullptr, 0, 0},
};

// Declared here because the table below needs their addresses, while their bodies use classes
// defined further down.
int RequestTagHandler(IsapiECB* ecb, ZymoTagWriter emit, int mode);
int SecurityAttributesTagHandler(IsapiECB* ecb, ZymoTagWriter emit, int mode);
int ApplicationVersionTagHandler(IsapiECB* ecb, ZymoTagWriter emit, int mode);
int IsOnDovetrackTagHandler(IsapiECB* ecb, ZymoTagWriter emit, int mode);

ZymoTagRow kPageVariables[] = {
    {"Request", &RequestTagHandler},
    {"SecurityAttributes", &SecurityAttributesTagHandler},
    {"ApplicationVersion", &ApplicationVersionTagHandler},
    {"IsOnDovetrack", &IsOnDovetrackTagHandler},
    {nullptr, nullptr},
};

// ---- process-wide state; everything but the server handle under the application lock

// The page each user's last post made. A GET of a template shows the page of
// its own user, never one made for another; a user without one gets none.
class CurrentPages {
public:
    // Looking a page up also counts as use, so a user who only reloads pages keeps the entry as
    // long as one who posts.
    CountedHandle<OutputCallbackSink> Of(const std::string& user) {
        for (Entry& entry : entries_)
            if (entry.user == user) {
                entry.used = ++clock_;
                return entry.page;
            }
        return CountedHandle<OutputCallbackSink>();
    }
    void Set(const std::string& user, CountedHandle<OutputCallbackSink> page) {
        // A request without a user stores nothing, so pages of unidentified requests can never be
        // mixed up under one shared empty name.
        if (user.empty()) return;
        Entry* slot = nullptr;
        for (Entry& entry : entries_)
            if (entry.user == user) slot = &entry;
        // The pointer into the vector stays good because nothing is added after this. With 100
        // entries filled, a new user takes over the entry with the lowest clock value; for values
        // 7, 3 and 9 that is the one with 3.
        if (slot == nullptr && entries_.size() < kMaxUsers) slot = &entries_.emplace_back();
        // The server keeps as many sessions; the one used longest ago gives its place.
        if (slot == nullptr)
            slot = &*std::min_element(entries_.begin(), entries_.end(),
                                      [](const Entry& a, const Entry& b) { return a.used < b.used; });
        slot->user = user;
        slot->page = page;
        slot->used = ++clock_;
    }
    void Clear() { entries_.clear(); }

private:
    static constexpr std::size_t kMaxUsers = 100;
    struct Entry {
        std::string user;
        CountedHandle<OutputCallbackSink> page;
        std::uint64_t used = 0;
    };
    std::vector<Entry> entries_;
    // A counter, not a time: every lookup that finds an entry and every store takes the next
    // value, so no two entries tie.
    std::uint64_t clock_ = 0;
};

WorkingSet* theServer = nullptr;
bool unloadBlocked = false;
ZYMOIsapiExtension theRegistration{};
CurrentPages theCurrentPages;
bool theBindingStopped = false;

// The request whose page the server is sending on this thread, whether it
// may see the page's data, and the page.
struct PageSend {
    const IsapiECB* ecb;
    bool pageData;
    CountedHandle<OutputCallbackSink> page;
};
// The server calls the page-variable handlers back with only the control block, so they find the
// page through this pointer. It is per thread because the handlers run within the send call of the
// request's own thread.
thread_local const PageSend* thePageSend = nullptr;

class PageSendScope {
public:
    // Keeps a pointer to the caller's record, which must therefore outlive the scope. Scopes must
    // not be nested: the end of an inner one sets the pointer to null, not back to the outer
    // record.
    explicit PageSendScope(const PageSend& send) { thePageSend = &send; }
    ~PageSendScope() { thePageSend = nullptr; }
    PageSendScope(const PageSendScope&) = delete;
    PageSendScope& operator=(const PageSendScope&) = delete;
};

// ---- the pieces of one request

// Carries a page's text into one response through the emit function of the
// page engine; the text is never read as a format.
class TavOutputCallback : public OutputCallback {
public:
    TavOutputCallback(IsapiECB* ecb, ZymoTagWriter emit) : ecb_(ecb), emit_(emit) {}
    ~TavOutputCallback() override = default;

    void Write(const std::string& text) override { text_ += text; }
    // Emits the collected text in one call and then drops it, even when there is nowhere to emit
    // it. The destructor emits nothing, so text written after the last Flush is lost. A zero byte
    // would end the emitted text early, as it is passed as a C string.
    void Flush() override {
        if (IsValid() && !text_.empty()) emit_(ecb_, "%s", text_.c_str());
        text_.clear();
    }
    bool IsValid() const override { return ecb_ != nullptr && emit_ != nullptr; }
    // The copy writes to the same response but starts with an empty buffer, so text not yet
    // flushed is not sent twice.
    std::unique_ptr<OutputCallback> Clone() const override { return std::make_unique<TavOutputCallback>(ecb_, emit_); }

private:
    IsapiECB* ecb_;
    ZymoTagWriter emit_;
    std::string text_;
};

// Receives the page the dialog engine made and makes it its user's current page.
class VirtualTav : public OutputCallbackSource {
public:
    explicit VirtualTav(std::string user) : user_(std::move(user)) {}
    // Called from within TopDialog().Process while ServeRequest holds the application lock, which
    // the shared page list needs. The page is also kept here so that the same request can send it
    // afterwards.
    void SetSink(CountedHandle<OutputCallbackSink> sink) override {
        page_ = sink;
        theCurrentPages.Set(user_, sink);
    }
    bool IsValid() const override { return false; }
    const CountedHandle<OutputCallbackSink>& Page() const { return page_; }

private:
    std::string user_;
    CountedHandle<OutputCallbackSink> page_;
};

// The page file to send; error pages point it at a template of the html folder.
class TAVTarget : public Target {
public:
    explicit TAVTarget(std::string path) : path_(std::move(path)) {}
    void SetPage(const std::string& pageFile) override {
        // A name that starts with "/" is taken as a full path; "Err.htm" becomes the html folder
        // followed by "/Err.htm".
        path_ = !pageFile.empty() && pageFile[0] == '/' ? pageFile : HtmlFolder() + "/" + pageFile;
    }
    const std::string& GetPath() const { return path_; }

private:
    std::string path_;
};

// The activity indicator; on the console it shows nothing.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void Started() {}
    virtual void Busy() {}
    virtual void Idle() {}
};

class ConsoleTrayIcon : public TrayIcon {};

// Gives null in every mode but the console one, so the caller has to test the pointer before using
// it.
struct GUIFactory {
    static std::unique_ptr<TrayIcon> CreateTrayIcon() {
        if (TheProcessWideApplicationState().userInterfaceMode == kConsoleUserInterfaceMode)
            return std::make_unique<ConsoleTrayIcon>();
        return nullptr;
    }
};

int Support(IsapiECB& ecb, uint32_t code, const void* buffer, uint32_t* size, void* dataType) {
    // A control block without the support function gives 0 and leaves the outputs untouched, so
    // callers set them to a harmless start value first: no rights, a null address, a null tag
    // text.
    if (ecb.ServerSupportFunction == nullptr) return 0;
    return ecb.ServerSupportFunction(ecb.ConnID, code, const_cast<void*>(buffer), size, dataType);
}

uint32_t RightsOn(IsapiECB& ecb, const std::string& name) {
    // Starting from 0 makes a lookup that yields nothing count as neither listed nor permitted.
    uint32_t rights = 0;
    Support(ecb, HSE_REQ_CHECK_SECURITY, name.c_str(), nullptr, &rights);
    return rights;
}

// Both low bits are required: 3 passes, 1 or 2 alone does not.
bool HasReadWrite(uint32_t rights) { return (rights & kRightsReadWrite) == kRightsReadWrite; }

std::string Text(const char* text) { return text != nullptr ? text : ""; }

bool IsLocalClient(IsapiECB& ecb) {
    const unsigned char* address = nullptr;
    Support(ecb, HSE_REQ_GET_REMOTE_ADDRESS, nullptr, nullptr, &address);
    return address != nullptr && address[0] == 127 && address[1] == 0 && address[2] == 0 && address[3] == 1;
}

struct Access {
    bool allowed;
    // Whether the page's data may be written into the response.
    bool pageData;
};

// A listed path is decided by its own rights: 0x80000003 is allowed, 0x80000001 is refused even
// for GET. An unlisted path may be fetched by anyone, but any other method needs the rights of the
// generic property. Those generic rights alone decide whether page data may be shown, so a GET can
// be allowed and still get a template without data.
Access CheckAccess(IsapiECB& ecb, const std::string& path, const std::string& method) {
    const uint32_t rights = RightsOn(ecb, AccessPath(path));
    const bool listed = (rights & kRightsListed) != 0;
    const bool generic = HasReadWrite(RightsOn(ecb, kGenericProperty));
    if (listed) return {HasReadWrite(rights), generic};
    if (method == "GET") return {true, generic};
    return {generic, generic};
}

// "Tarvex-ZYMD=" and the value the server's token check read, from the
// whole header (other cookies may make it long); false when it has none.
bool ReadSecurityCookie(IsapiECB& ecb, std::string& cookie) {
    if (ecb.GetServerVariable == nullptr) return false;
    std::vector<char> buffer(kCookieBufferSize, '\0');
    uint32_t size = kCookieBufferSize;
    // The first try uses a small buffer. When it fails and the reported size is larger than 255
    // but within the limit, the second try uses a buffer of that size; any other failure means no
    // cookie.
    if (!ecb.GetServerVariable(ecb.ConnID, "HTTP_COOKIE", buffer.data(), &size)) {
        if (size <= kCookieBufferSize || size > kMaxCookieHeader) return false;
        buffer.assign(size, '\0');
        uint32_t again = size;
        if (!ecb.GetServerVariable(ecb.ConnID, "HTTP_COOKIE", buffer.data(), &again)) return false;
    }
    // The length is bounded by the buffer, so the text is read correctly even when no terminator
    // was written.
    const std::string header(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
    const std::size_t at = header.find(kTokenName);
    if (at == std::string::npos) return false;
    // Several Cookie headers reach the table one a line.
    const std::size_t end = header.find_first_of(";\r\n", at);
    // From "a=1; Tarvex-ZYMD=xyz; b=2" this keeps "Tarvex-ZYMD=xyz": the name stays in front, and
    // the value runs to the next separator or to the end of the header.
    cookie = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return true;
}

// The posted body when the control block holds all of it, without a zero byte.
bool ReadBody(const IsapiECB& ecb, std::string& body) {
    if (ecb.cbTotalBytes == 0) return true;
    // A body that arrived only in part is refused and not read further, so the request parser
    // never works on a truncated form.
    if (ecb.lpbData == nullptr || ecb.cbAvailable < ecb.cbTotalBytes) return false;
    body.assign(reinterpret_cast<const char*>(ecb.lpbData), ecb.cbTotalBytes);
    return body.find('\0') == std::string::npos;
}

bool IsScriptingPage(const std::string& name) {
    for (const char* page : kScriptingPages)
        if (name == page) return true;
    return false;
}

void SendPageFile(IsapiECB& ecb, const std::string& path, const ZymoTagRow* table) {
    // The size is the length of the path, not of the file. A null table, as for the login page,
    // sends the file without page variables.
    uint32_t size = static_cast<uint32_t>(path.size());
    Support(ecb, HSE_REQ_SEND_GENERIC_FORM, table, &size, const_cast<char*>(path.c_str()));
}

void SendText(IsapiECB& ecb, const std::string& text, const ZymoTagRow* table) {
    uint32_t size = static_cast<uint32_t>(text.size());
    Support(ecb, HSE_REQ_SEND_BUFFER_FORM, table, &size, const_cast<char*>(text.c_str()));
}

// The checks that need no shared state run first, so a refused request never waits for the
// application lock. From the lock onward one request at a time runs the dialog engine and sends
// its page, since the lock is held until the function returns.
uint32_t ServeRequest(IsapiECB& ecb) {
    const std::string loginPage = HtmlFolder() + kLoginPage;
    const std::string path = UpperCase(Text(ecb.lpszPathInfo));
    const std::string method = Text(ecb.lpszMethod);
    if (!TheProcessWideApplicationState().remoteAccessEnabled && !IsLocalClient(ecb)) return kStatusError;
    const Access access = CheckAccess(ecb, path, method);
    if (!access.allowed) {
        SendPageFile(ecb, loginPage, nullptr);
        return kStatusDone;
    }
    std::string cookie;
    // The cookie is required for GET as well, so a path that CheckAccess allows still fails
    // without it.
    if (!ReadSecurityCookie(ecb, cookie)) return kStatusError;
    const bool post = method == "POST";
    std::string body;
    if (post && !ReadBody(ecb, body)) return kStatusError;
    if (post && ecb.ConnID != nullptr && IsCrossSiteRequest(ecb.ConnID)) {
        // Refused with an answer: the server's status page of a forbidden request.
        ecb.dwHttpStatusCode = kForbiddenStatus;
        SendText(ecb, "", nullptr);
        return kStatusDone;
    }

    const ApplicationLock lock;
    // A request that waited for the lock during shutdown gets it only after the pages and
    // long-lived objects are released, so it must stop here and not touch the engine.
    if (theBindingStopped) return kStatusError;
    TAVTarget target(Text(ecb.lpszPathTranslated));
    const std::string user = Glue::UserOfCookieHeader(cookie);
    CountedHandle<OutputCallbackSink> page;
    if (post) {
        auto request = std::make_unique<Glue::HTMLRequest>(cookie, path, body);
        // Both names are checked before the engine sees the request, because either one could
        // select a scripting page.
        if (IsScriptingPage(request->GetSourcePage()) || IsScriptingPage(request->GetTargetPage())) return kStatusError;
        // The old page is dropped before the engine runs. If Process fails, the user's next GET
        // then finds no page instead of one from before the post.
        theCurrentPages.Set(user, CountedHandle<OutputCallbackSink>());
        VirtualTav source(user);
        if (TopDialog().Process(std::move(request), &source, &target) != 0) return kStatusError;
        page = source.Page();
    } else if (!user.empty()) {
        page = theCurrentPages.Of(user);
    }
    // The record holds its own handle, so the page lives until the send is over. The scope is
    // declared after it and so ends first, which clears the thread's pointer before the record
    // goes away.
    const PageSend send{&ecb, access.pageData, page};
    const PageSendScope sending(send);
    // The support document is built in memory and replaces any target whose path contains this
    // name; the comparison is case-sensitive.
    if (target.GetPath().find(kFrontEndDocumentName) != std::string::npos)
        SendText(ecb, FrontEndDocument(), kPageVariables);
    else
        SendPageFile(ecb, target.GetPath(), kPageVariables);
    return kStatusDone;
}

// ---- page variables

// Writes the current page's data for the variable's tag text, for the
// request this thread is sending and only when it may see that data.
int RequestTagHandler(IsapiECB* ecb, ZymoTagWriter emit, int) {
    TavOutputCallback out(ecb, emit);
    try {
        char* value = nullptr;
        if (ecb != nullptr) Support(*ecb, HSE_REQ_GET_FORM_VALUE, nullptr, nullptr, &value);
        const PageSend* send = thePageSend;
        OutputCallbackSink* page = send != nullptr ? send->page.Get() : nullptr;
        // The control block must be the very one being sent, and the request must have the generic
        // rights. Otherwise the variable expands to nothing, and the rest of the template is still
        // sent.
        if (send != nullptr && send->ecb == ecb && send->pageData && page != nullptr && page->IsValid())
            page->WriteTag(Text(value), out);
    } catch (...) {
        // What was written before stays written.
    }
    // Runs after an exception too, which is how text collected before the throw reaches the
    // response. The exception itself must not travel into the server that called the handler.
    out.Flush();
    return 1;
}

// Used by the variables that do not depend on a user's page. They check no page-data right, so
// their values also appear in a template that is sent without page data.
int WriteLine(IsapiECB* ecb, ZymoTagWriter emit, const std::string& line) {
    TavOutputCallback out(ecb, emit);
    out.Write(line);
    out.Flush();
    return 1;
}

int SecurityAttributesTagHandler(IsapiECB* ecb, ZymoTagWriter emit, int) {
    return WriteLine(ecb, emit, JsAssignBool("isLocalOnly", !TheProcessWideApplicationState().remoteAccessEnabled));
}

int ApplicationVersionTagHandler(IsapiECB* ecb, ZymoTagWriter emit, int) {
    return WriteLine(ecb, emit, JsAssignString("applicationVersion", ProgramText(GetVersionText())));
}

int IsOnDovetrackTagHandler(IsapiECB* ecb, ZymoTagWriter emit, int) {
    // Only the presence of the variable counts, so one set to an empty value also gives true.
    return WriteLine(ecb, emit, JsAssignBool("isOnDovetrack", std::getenv(kExitMarkerVariable) != nullptr));
}

// The array size is deduced from the field, so a text that is too long is cut to N - 1 characters
// and still terminated.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

void FillRegistration(ZYMOIsapiExtension& record) {
    record = ZYMOIsapiExtension{};
    record.Size = kIsapiExtensionSize;
    CopyText(record.Name, kExtensionName);
    CopyText(record.UrlBase, HtmlFolder());
    record.Flags = kExtensionSerialByName | kExtensionSerialByUrl;
    // The counts include the terminating zero row: the banner list has one message plus that row,
    // the URL table nine properties plus that row.
    record.DescriptionCount = 2;
    record.Description = kBannerList;
    record.PropertiesCount = 10;
    record.Properties = kUrlTable;
    record.GetExtensionVersion = &GetExtensionVersion;
    record.HttpExtensionProc = &HttpExtensionProc;
    record.TerminateExtension = &TerminateExtension;
}

int RegisterExtension() {
    ZYMOSetIsapiStackSize(theServer, kIsapiStackSize);
    // The record is static and not local, because the server keeps using it after this call
    // returns.
    FillRegistration(theRegistration);
    return ZYMORegisterIsapiExtension(theServer, &theRegistration);
}

}  // namespace

int GetExtensionVersion(ZymoVersionInfo* version) {
    if (version == nullptr) return 0;
    version->Version = 1;
    std::snprintf(version->Description, sizeof version->Description, "%s", "SBX-QN");
    return 1;
}

uint32_t HttpExtensionProc(IsapiECB* ecb) {
    if (ecb == nullptr) return kStatusError;
    const std::unique_ptr<TrayIcon> icon = GUIFactory::CreateTrayIcon();
    if (icon) icon->Busy();
    uint32_t status = kStatusError;
    // No exception may leave this function, since the server is its caller; each becomes the error
    // status. Setting the indicator to idle afterwards also happens on that path.
    try {
        status = ServeRequest(*ecb);
    } catch (...) {
        status = kStatusError;
    }
    if (icon) icon->Idle();
    return status;
}

// Releases nothing, as the cleanup is done by ShutdownWebServer.
int TerminateExtension(uint32_t) { return 1; }

const ZymoTagRow* PageVariableTable() { return kPageVariables; }

const ZYMOIsapiExtension& RegistrationRecord() {
    // Filled on first use when registration has not run yet; a nonzero Size marks it as filled.
    if (theRegistration.Size == 0) FillRegistration(theRegistration);
    return theRegistration;
}

std::string FrontEndDocument() {
    const std::string lines[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
        "<!DOCTYPE WTK_ClientZYMO SYSTEM \"wtksupport_1_0.dtd\">",
        "<WTK_ClientZYMO>",
        "<ZYMOInfo>",
        "<Name>Sorbix</Name>",
        "<Version>" + GetVersionText() + "</Version>",
        "<Description>Sorbix</Description>",
        "<RegisteredName>SBX-QN</RegisteredName>",
        "<RequestPage>SBX-PSM.htm</RequestPage>",
        "<HelpPage>/SBX-QN/help/HELP_frame.htm</HelpPage>",
        "<DeviceDiscovery Owns=\"false\" >",
        "</DeviceDiscovery>",
        "</ZYMOInfo>",
        "<Devices>",
        "<Device>",
        "<Type> <Any /></Type>",
        "<Class> <ArrayController /> </Class>",
        "<Instance> <Any /> </Instance>",
        "<Operations>",
        "<SingleDeviceOperation>",
        "<Name>Configure</Name>",
        "<Description>Configure the Array Controller using the Sorbix</Description>",
        "</SingleDeviceOperation>",
        "</Operations>",
        "</Device>",
        "</Devices>",
        "</WTK_ClientZYMO>",
    };
    std::string document;
    // Every line ends with CR LF, the last one included.
    for (const std::string& line : lines) document += line + "\r\n";
    return document;
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    const char* folder = std::getenv(kProgramFolderVariable);
    // Folder and path are joined without a separator, so the variable has to end with "/":
    // "/opt/x/bin/" and "../html" give "/opt/x/bin/../html". Without the variable the path stays
    // relative to the working folder.
    return folder != nullptr ? folder + path : path;
}

std::string HtmlFolder() { return AbsolutePath("../html"); }

// Brings different spellings of a path to the one form that the rights table lists.
// "/SBX-QN//./SBX.HTM" first loses the double slash and then the "/.", which leaves
// "/SBX-QN/SBX.HTM". The slashes have to go first, because "/.//" only shows its "/./" reliably in
// a path without doubles.
std::string AccessPath(const std::string& upperCasePath) {
    std::string path;
    for (char c : upperCasePath)
        if (c != '/' || path.empty() || path.back() != '/') path += c;
    for (std::size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
    const std::size_t name = std::strlen(kExtensionName);
    if (path.compare(0, name, kExtensionName) == 0 && path.size() > name) {
        // The prefix is looked for directly behind the extension name and cut out there, so a
        // proxied path is checked against the same entry as the direct one.
        const int prefix = ParseProxyPrefix(path.c_str() + name, nullptr, nullptr);
        if (prefix > 0) path.erase(name, static_cast<std::size_t>(prefix));
    }
    return path;
}

void ResetForTests() {
    const ApplicationLock lock;
    theCurrentPages.Clear();
    theBindingStopped = false;
}

}  // namespace WebBinding

int StartWebServer() {
    using namespace WebBinding;
    {
        const ApplicationLock lock;
        // Cleared before the server starts, as requests can arrive as soon as the extension is
        // registered and would be refused while it is set.
        theBindingStopped = false;
    }
    ZymoStartupRecord start{};
    start.Size = kStartupRecordSize;
    start.Flags = kStartTryProxyPortFirst;
    CopyText(start.ZYMOName, "MarketingName:Sorbix");
    CopyText(start.ExtensionBase, AbsolutePath("./"));
    ZYMOBlockUnload();
    // Remembered separately from the server handle: the returns below leave the handle null, yet
    // ShutdownWebServer still has to undo the block.
    unloadBlocked = true;
    WorkingSet* server = nullptr;
    const int result = ZYMOStartupHTTPServer(&start, &server);
    if (result != 0) return result;
    // A server that did not come up is no success.
    if (server == nullptr) return kStartLayerNotReady;
    // With remote access off, another machine's connection is refused before it holds anything;
    // what reaches the handler is still checked there.
    ZYMOAcceptLocalClientsOnly(server, TheProcessWideApplicationState().remoteAccessEnabled ? 0 : 1);
    theServer = server;
    const int registered = RegisterExtension();
    if (registered == 0) {
        // Requests may arrive already.
        const ApplicationLock lock;
        // Done while the lock is held, so a request that arrives now waits in ServeRequest until
        // this setup is finished.
        DiscoveryEngine::Instance();
        const Images::ImageManager images;
    }
    return registered;
}

void ShutdownWebServer() {
    using namespace WebBinding;
    // The server is shut down before the lock is taken, so a request that is still waiting for the
    // lock can get it and finish.
    if (theServer != nullptr) ZYMOShutdownHTTPServer(theServer);
    theServer = nullptr;
    // The flag makes this happen once per start, so a second call, or one without a start, does
    // not lift a block that was never set.
    if (unloadBlocked) ZYMOAllowUnload();
    unloadBlocked = false;
    // A running request ends first.
    const ApplicationLock lock;
    theBindingStopped = true;
    // The page handles are given up before the long-lived objects are released, so the list no
    // longer refers to a page when that happens.
    theCurrentPages.Clear();
    Glue::LIFOReleaser::ReleaseAll();
}
