// vlmimcfg.fil: the input is the file; each hardware class reads its section and names its
// plug-ins, which a stand-in loader "opens".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ConfigFile.h"
#include "TempFolder.h"
#include "HWClass.h"

namespace {

int NoService(PIM_REQUEST) { return 0; }

// The folder of the file, named by IM_CFGFILE_PATH; root's own, as the manager demands.
const std::string& Folder() {
    static TempFolder folder("imcfgfuzz");
    static const bool named = setenv(infomgr::kConfigPathVariable, folder.Path().c_str(), 1) == 0;
    (void)named;
    return folder.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/" + infomgr::kConfigFileName;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    chmod(path.c_str(), 0644);
    auto loader = [](const std::string& name) {
        infomgr::PluginLibrary lib;
        lib.opened = !name.empty() && name[0] != 'x';  // a name starting with 'x' fails to open
        lib.entry = NoService;
        return lib;
    };
    for (IM_DWORD type = 0; type <= 5; ++type) {
        infomgr::CHWClass hardware(type, loader);
        for (int i = 0; i < hardware.PluginCount(); ++i)
            if (hardware.LibraryNames()[i].empty()) std::abort();
    }
    return 0;
}
