// The server's ini files as the set-up program, an editor or anyone else left them: the
// server loads all three, saves its two homepage files and walks the home-page file list;
// what it saved begins with the generated header and loads again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "WebBench.h"
#include "config/IniFiles.h"
#include "config/ServerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WebBench& bench = WebBench::Get();
    WorkingSet* server = bench.Server();
    std::snprintf(server->StartRecord->ExtensionBase, sizeof server->StartRecord->ExtensionBase, "%s",
                  bench.ExtensionFolder().c_str());
    std::filesystem::create_directories(bench.Folder() + "/homepage");
    WebBench::WriteFile(bench.ExtensionFolder() + "/vlmzymd.ini", data, size);
    WebBench::WriteFile(bench.Folder() + "/homepage/vlmzymd.ini", data, size);
    WebBench::WriteFile(bench.Folder() + "/homepage/vlmzymdx.ini", data, size);
    ReleaseServerIniTexts(server);
    ResetToDefault(server);
    LoadServerIniFiles(server);
    const char* position = nullptr;
    uint32_t length = 0;
    char file[kIniValueSize];
    uint32_t flags = 0;
    for (int n = 0; n < 10000; ++n) {
        GetHomePageFile(server, &position, &length, file, sizeof file, &flags);
        if (length == 0) break;
        if (std::strlen(file) >= sizeof file || flags > 7) std::abort();
    }
    VlmZymoSaveVlmzymdIniFile(server);
    std::ifstream saved(bench.Folder() + "/homepage/vlmzymdx.ini", std::ios::binary);
    std::string first;
    std::getline(saved, first);
    if (first.rfind("; This is a generated file.", 0) != 0) std::abort();
    ResetToDefault(server);
    LoadServerIniFiles(server);
    return 0;
}
