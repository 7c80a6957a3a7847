// Requests as the server hands them to the application's request handler:
// the first line is the method, the second the path, the third the cookie
// header, the rest the body. The dialog engine runs with no services below
// it. The rights are asked for a path without "//" or "/./", and a request
// is answered 1 or 4.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzLines.h"
#include "WebServerBinding.h"
#include "pages/routing/TopDialog.h"

namespace {

std::string cookieHeader;
const unsigned char kLocal[4] = {127, 0, 0, 1};
const char* const kNoValue = "TAG";

int GetVariable(HTTPRequest*, const char* name, void* buffer, uint32_t* size) {
    if (std::strcmp(name, "HTTP_COOKIE") != 0) return 0;
    const uint32_t needed = static_cast<uint32_t>(cookieHeader.size() + 1);
    const bool fits = needed <= *size;
    if (fits) std::memcpy(buffer, cookieHeader.c_str(), needed);
    *size = needed;
    return fits ? 1 : 0;
}

int Support(HTTPRequest*, uint32_t code, void* buffer, uint32_t*, void* dataType) {
    switch (code) {
        case HSE_REQ_CHECK_SECURITY: {
            const std::string name = static_cast<const char*>(buffer);
            if (name.find("//") != std::string::npos || name.find("/./") != std::string::npos)
                Fail("the rights were asked for an aliased path");
            *static_cast<uint32_t*>(dataType) = 0x80000003u;
            return 1;
        }
        case HSE_REQ_GET_REMOTE_ADDRESS: *static_cast<const unsigned char**>(dataType) = kLocal; return 1;
        case HSE_REQ_GET_FORM_VALUE: *static_cast<const char**>(dataType) = kNoValue; return 1;
        default: return 1;
    }
}

bool Prepared() {
    DialogSeams seams = DialogSeams::Default();
    seams.makeFactory = [](const Glue::User&, const Glue::Focus&, const Glue::StateTag&,
                           JError&) -> std::unique_ptr<Service::ServiceFactory> { return nullptr; };
    TopDialogImpl::Instance().SetSeams(seams);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool prepared = Prepared();
    (void)prepared;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const std::string method = NextLine(text, at);
    const std::string path = NextLine(text, at);
    cookieHeader = NextLine(text, at);
    std::string body = text.substr(at);
    char translated[] = "/html/page.htm";
    IsapiECB ecb{};
    ecb.cbSize = kIsapiEcbSize;
    ecb.lpszMethod = method.c_str();
    ecb.lpszPathInfo = path.c_str();
    ecb.lpszPathTranslated = translated;
    ecb.cbTotalBytes = static_cast<uint32_t>(body.size());
    ecb.cbAvailable = static_cast<uint32_t>(body.size());
    ecb.lpbData = reinterpret_cast<unsigned char*>(body.data());
    ecb.GetServerVariable = &GetVariable;
    ecb.ServerSupportFunction = &Support;
    const uint32_t status = WebBinding::HttpExtensionProc(&ecb);
    if (status != 1 && status != 4) Fail("an answer that is neither done nor error");
    return 0;
}
