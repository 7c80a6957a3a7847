// The page template engine: the first line of the input is the request's query, the rest a
// form rendered through a small tag table; a second form of the folder may be included.
#include <cstdint>
#include <string>

#include "WebBench.h"
#include "http/HttpParser.h"
#include "pages/PageEngine.h"

namespace {
int WriteText(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "text") >= 0; }
// The output is itself tag syntax, so an engine that expands what a tag writes meets Text inside
// it.
int WriteTag(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "[<!.Text>]") >= 0; }
// Writes its own tag; if output is expanded again, only a limit in the engine ends the recursion.
int WriteSelf(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "<!.Self>") >= 0; }
int WriteValue(IsapiECB* ecb, ZymoTagWriter writer, int) {
    // Starts as null so that a call that sets nothing shows as "(none)".
    char* value = nullptr;
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_GET_FORM_VALUE, nullptr, nullptr, &value);
    return writer(ecb, "(%s)", value != nullptr ? value : "none") >= 0;
}
// The table is passed without a count; the row with the empty name and null handler marks its end.
const ZymoTagRow kTable[] = {
    {"Text", WriteText}, {"Tag", WriteTag}, {"Self", WriteSelf}, {"Value", WriteValue}, {"", nullptr},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t newline = text.find('\n');
    std::string query = newline == std::string::npos ? std::string() : text.substr(0, newline);
    std::string form = newline == std::string::npos ? text : text.substr(newline + 1);
    // The explicit length 3 keeps the zero byte in the set. A space or carriage return would break
    // up the request line built below.
    if (query.find_first_of(std::string(" \r\0", 3)) != std::string::npos) return 0;

    WebBench& bench = WebBench::Get();
    // The static's initializer runs once per process, so part.frm is written once, while page.frm
    // is rewritten for each input.
    static bool once = [&] {
        std::string part = "[<!.Text><!^p=d>]";
        WebBench::WriteFile(bench.ExtensionFolder() + "/part.frm", part.data(), part.size());
        return true;
    }();
    (void)once;
    WebBench::Connection c = bench.Open();
    // A query "a=1" gives "GET /page.htm?a=1 HTTP/1.0"; an empty one leaves out the question mark.
    std::string line = "GET /page.htm" + (query.empty() ? "" : "?" + query) + " HTTP/1.0";
    ParseHttpMethod(line.data(), static_cast<uint32_t>(line.size()), c.request);
    bench.Route(c.request);
    WebBench::WriteFile(bench.ExtensionFolder() + "/page.frm", form.data(), form.size());
    std::string requested = bench.ExtensionFolder() + "/page.htm";
    uint32_t flags = 0;
    VlmZymoProcessHtmlForm(c.request->Ecb, HSE_REQ_SEND_GENERIC_FORM, 1, requested.c_str(), kTable, nullptr, &flags, 0);
    bench.Close(c);
    return 0;
}
