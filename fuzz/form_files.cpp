// Files of the form search: the first byte chooses what the rest is. 0: a form archive, whose
// member is copied only into the user's cache folder and never larger than the archive; 1: a
// translation file, looked up for a section; 2: a ring file shown on a page, which never holds
// a raw '<' or '>'; otherwise text quoted for scripts and pages, which never holds what could
// end the literal or form markup.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "WebBench.h"
#include "http/HttpParser.h"
#include "pages/BuiltInTags.h"
#include "pages/FormSearch.h"
#include "pages/PageEngine.h"

namespace {

std::string gShown;
int Collect(IsapiECB*, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Collect(IsapiECB*, const char* format, ...) {
    va_list values;
    va_start(values, format);
    va_list copy;
    va_copy(copy, values);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, values);
    va_end(values);
    gShown += text;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int kind = data[0];
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    WebBench& bench = WebBench::Get();
    std::string folder = bench.ExtensionFolder();
    if (kind == 0 || kind == 1) {
        WebBench::Connection c = bench.Open();
        std::string line = "GET /page.htm HTTP/1.0";
        ParseHttpMethod(line.data(), static_cast<uint32_t>(line.size()), c.request);
        bench.Route(c.request);
        c.request->Language = RequestDup(c.request, "GER", ZYMO_HERE);
        if (kind == 0) {
            std::string archive = folder + "/homepage.zip";
            WebBench::WriteFile(archive, body.data(), body.size());
            std::string copied;
            if (ExtractArchiveMember(c.request, archive.c_str(), "/page.htm", "/", &copied) == 1) {
                std::string cache = GetUserPortDirectory(c.request) + "/";
                if (copied.compare(0, cache.size(), cache) != 0 || copied.find("..") != std::string::npos) std::abort();
                if (std::filesystem::file_size(copied) > body.size()) std::abort();
            }
        } else {
            std::filesystem::create_directories(folder + "/GER");
            WebBench::WriteFile(folder + "/GER/page.fmg", body.data(), body.size());
            std::string form = folder + "/page.frm";
            if (CreateTagFile(c.request) == 0) {
                LookUpTranslation(c.request->Ecb, WriteTagOutput, folder.c_str(), form.c_str(), nullptr, "Post");
                CloseTagFile(c.request);
            }
        }
        bench.Close(c);
        return 0;
    }
    gShown.clear();
    if (kind == 2) {
        std::string ring = folder + "/ring.log";
        WebBench::WriteFile(ring, body.data(), body.size());
        WriteRingFileText(nullptr, Collect, ring.c_str());
        if (gShown.find_first_of("<>") != std::string::npos) std::abort();
        return 0;
    }
    std::string quoted = JsQuoted(body);
    std::string inner = quoted.substr(1, quoted.size() - 2);
    if (quoted.front() != '"' || quoted.back() != '"' || inner.find_first_of("<\r\n") != std::string::npos)
        std::abort();
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\') {
            ++i;  // an escaped character
        } else if (inner[i] == '"') {
            std::abort();
        }
    }
    if (HtmlText(body).find_first_of("<>\"'\\") != std::string::npos) std::abort();
    return 0;
}
