// The security cookie a browser or another agent sends: the first line of the input is the
// Cookie header, the second (when there is one) the login name of "Tarvex-WBEM-UserName". The
// cookie the server answers with is its own token: sent back, it is accepted.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "WebBench.h"
#include "login/Sessions.h"

namespace {
int Ask(WebBench& bench, const std::string& cookie, const std::string& user, std::string* answer) {
    WebBench::Connection c = bench.Open();
    if (!cookie.empty()) {
        RequestSetText(c.request, &c.request->Cookie, cookie.c_str(), ZYMO_HERE);
        VlmZymoPutServerVariable(c.request, "HTTP_COOKIE", "", cookie.c_str(), 1);
    }
    std::snprintf(c.request->ForwardedUserName, sizeof c.request->ForwardedUserName, "%.32s", user.c_str());
    int accepted = VlmZymoUpdateUserToken(c.request);
    *answer = c.request->SetCookie != nullptr ? c.request->SetCookie : "";
    bench.Close(c);
    return accepted;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    size_t newline = text.find('\n');
    std::string cookie = text.substr(0, newline);
    std::string user = newline == std::string::npos ? "" : text.substr(newline + 1);
    WebBench& bench = WebBench::Get();
    std::string answer;
    Ask(bench, cookie, user, &answer);
    if (answer.empty()) return 0;  // no session could be had
    std::string token = answer.substr(0, answer.find(';'));
    std::string again;
    if (Ask(bench, token, "", &again) != 1) std::abort();
    return 0;
}
