// The request line and the header lines of one request: the first line of the input goes to
// the method parser, every other line to the header parser.
#include <cstdint>
#include <cstring>
#include <string>

#include "WebBench.h"
#include "http/HttpParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WebBench& bench = WebBench::Get();
    WebBench::Connection c = bench.Open();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The parser gets lines as GetHttpElement cuts them: ending in a zero byte.
        line = line.substr(0, std::strlen(line.c_str()));
        if (first) {
            ParseHttpMethod(line.data(), static_cast<uint32_t>(line.size()), c.request);
        } else if (!line.empty()) {
            ParseHttpHeader(line.data(), static_cast<uint32_t>(line.size()), c.request);
        }
        first = false;
        start = end + 1;
    }
    bench.Close(c);
    return 0;
}
