// Form posts as the web side hands them over: the first line is the cookie
// header, the second the request path, the rest the body. The user is empty
// or four hexadecimal digits, the target page holds no "/", and every
// command is one of the typed kinds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialog/Request.h"

namespace {

std::string NextLine(const std::string& text, std::size_t& at) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    return line;
}

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const std::string cookie = NextLine(text, at);
    const std::string path = NextLine(text, at);
    const Glue::HTMLRequest request(cookie, path, text.substr(at));

    const std::string user = request.GetUser().GetName();
    if (!user.empty() && (user.size() != 4 || user.find_first_not_of("0123456789ABCDEF") != std::string::npos))
        Fail("the user is not a session number");
    if (request.GetTargetPage().find('/') != std::string::npos) Fail("the target page holds a \"/\"");
    for (auto it = request.CommandsBegin(); it != request.CommandsEnd(); ++it) {
        const Glue::SetCommand* command = it->Get();
        if (command == nullptr || !command->IsValid()) Fail("a command is missing");
    }
    (void)request.GetFocus().GetKey();
    (void)request.GetTag().ToString();
    if (!request.IsValid()) Fail("the request is not valid");
    return 0;
}
