// Form posts as the web side hands them over: the first line is the cookie
// header, the second the request path, the rest the body. The user is empty
// or four hexadecimal digits, the target page holds no "/", and every
// command is one of the typed kinds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzLines.h"
#include "dialog/Request.h"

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
