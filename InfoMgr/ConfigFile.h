// Opening of the configuration file vlmimcfg.fil in the folder named by IM_CFGFILE_PATH.
// The library runs as root and loads the code the file names, so a file that anyone
// but root could have written is refused like a missing one.
#ifndef INFOMGR_CONFIGFILE_H
#define INFOMGR_CONFIGFILE_H

#include <cstdio>
#include <memory>

namespace infomgr {

inline constexpr char kConfigPathVariable[] = "IM_CFGFILE_PATH";
inline constexpr char kConfigFileName[] = "vlmimcfg.fil";
inline constexpr char kConfigMissingMessage[] =
    "Unable to open InfoManager Configuration File (vlmimcfg.fil)."
    "Check if the IM_CFGFILE_PATH Environment Variable is set correctly.\n";
inline constexpr char kConfigUntrustedMessage[] =
    "InfoManager Configuration File (vlmimcfg.fil) refused: it must be owned by root "
    "and not writable by group or others.\n";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The open file, or null after writing the missing or refused message to standard output.
FilePtr OpenConfigFile();

}  // namespace infomgr

#endif  // INFOMGR_CONFIGFILE_H
