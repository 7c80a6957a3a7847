// Opening and trust check of vlmimcfg.fil.
#include "ConfigFile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace infomgr {
namespace {

FilePtr Refuse(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  return nullptr;
}

}  // namespace

FilePtr OpenConfigFile() {
  const char* folder = std::getenv(kConfigPathVariable);
  if (folder == nullptr) return Refuse(kConfigMissingMessage);
  std::string path = std::string(folder) + "/" + kConfigFileName;
  FilePtr file(std::fopen(path.c_str(), "r"));
  if (!file) return Refuse(kConfigMissingMessage);
  // Checked on the open descriptor, so the file checked is the file read.
  struct stat st{};
  if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) return Refuse(kConfigMissingMessage);
  if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Refuse(kConfigUntrustedMessage);
  return file;
}

}  // namespace infomgr
