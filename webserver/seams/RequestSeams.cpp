// Answers of the later parts of the server while they are absent (see RequestSeams.h).
#include "seams/RequestSeams.h"

#include <arpa/inet.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "http/HttpResponse.h"
#include "pages/PageEngine.h"
#include "core/UniqueName.h"
#include "http/WorkingSet.h"
#include "core/ZymoStrings.h"

namespace {


bool FileExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string CurrentTagValue(const IsapiECB* ecb) {
  const char* value = ecb->ConnID->CurrentTagValue;
  return value != nullptr ? value : "";
}

int StringHttpRequest(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
  if (mode == -1) {
    return writer(ecb, "%s",
                  "</pre>&lt;!.StringHttpRequest=[options]&gt; where [options] are;"
                  "<ul><li>UserId<li>UserGroup<li>Url<li>StatusCode<li>StatusPhrase<li>Response</ul><pre>") >= 0;
  }
  HTTPRequest* request = ecb->ConnID;
  std::string option = CurrentTagValue(ecb);
  if (strcasecmp(option.c_str(), "UserId") == 0) {
    writer(ecb, "%04X", request->UserId);
  } else if (strcasecmp(option.c_str(), "UserGroup") == 0) {
    writer(ecb, "%s", HtmlEscaped(request->UserGroup).c_str());
  } else if (strcasecmp(option.c_str(), "Url") == 0) {
    // Request text in a page the server builds: escaped, so it forms neither markup nor a tag.
    writer(ecb, "%s", HtmlEscaped(request->FullUri != nullptr ? request->FullUri : "").c_str());
  } else if (strcasecmp(option.c_str(), "StatusCode") == 0) {
    writer(ecb, "%3d", request->Status);
  } else if (strcasecmp(option.c_str(), "StatusPhrase") == 0) {
    char text[96];
    writer(ecb, "%s", HttpStatusText(request->Status, text));
  } else if (strcasecmp(option.c_str(), "Response") == 0 && request->ResponseText != nullptr) {
    writer(ecb, "%s", request->ResponseText);
  }
  return 1;
}

int StringWorkingSet(IsapiECB* ecb, ZymoTagWriter writer, int mode) {
  if (mode == -1) {
    return writer(ecb, "%s",
                  "</pre>&lt;!.StringWorkingSet=[options]&gt; where [options] are;"
                  "<ul><li>Proxy<li>WBEMPort<li>HTTPServerVersion<li>ConfigurationBase"
                  "<li>ExtensionBase<li>DefaultLanguage</ul><pre>") >= 0;
  }
  const WorkingSet* server = ecb->ConnID->Server;
  std::string option = CurrentTagValue(ecb);
  if (strcasecmp(option.c_str(), "HTTPServerVersion") == 0) {
    bool final = server == nullptr || server->Final != 0;
    writer(ecb, "%u.%u.%u%s", kServerMajorVersion, kServerMinorVersion, kServerBuildVersion,
           final ? "" : " (Pre-Release)");
  } else if (server == nullptr) {
    return 1;
  } else if (strcasecmp(option.c_str(), "WBEMPort") == 0) {
    writer(ecb, "%u", server->WBEMPort);
  } else if (strcasecmp(option.c_str(), "Proxy") == 0 && server->ClientProxy != nullptr) {
    writer(ecb, "%s", server->ClientProxy);
  } else if (strcasecmp(option.c_str(), "ConfigurationBase") == 0) {
    writer(ecb, "%s", ConfigurationBase(ecb->ConnID).c_str());
  } else if (strcasecmp(option.c_str(), "ExtensionBase") == 0 && server->StartRecord != nullptr) {
    writer(ecb, "%s", server->StartRecord->ExtensionBase);
  } else if (strcasecmp(option.c_str(), "DefaultLanguage") == 0) {
    writer(ecb, "%s",
           server->Options.DefaultLanguage[0] != '\0' ? server->Options.DefaultLanguage : OSDefaultLanguage());
  } else if (strcasecmp(option.c_str(), "SystemName") == 0) {
    writer(ecb, "%s", HtmlEscaped(server->SystemName).c_str());
  }
  return 1;
}

}  // namespace

const ZymoTagRow BuiltInTagTable[] = {
    {"StringWorkingSet", StringWorkingSet},
    {"StringHttpRequest", StringHttpRequest},
    {"", nullptr},
};


bool RunRemoteExtensionTag(IsapiECB*, const char*, const char*, uint32_t*, int) { return false; }

int VlmZymoSearchHtmlForm(IsapiECB* ecb, const ZYMOIsapiReference* extension, char* path, char* relative,
                          char* urlBase, int* htmPosition, int* cacheFlag, ZymoTagWriter writer, int mode) {
  (void)writer;  // the search table of the debug page comes with the form search itself
  (void)mode;
  if (htmPosition != nullptr) *htmPosition = -1;
  if (cacheFlag != nullptr) *cacheFlag = 0;
  if (ecb == nullptr || ecb->ConnID == nullptr || path == nullptr) return 0;
  HTTPRequest* request = ecb->ConnID;
  if (extension == nullptr) extension = request->Extension;
  std::string file = path;
  std::string directory = extension != nullptr ? extension->UrlBase : "";
  std::string base = extension != nullptr && extension->Name[0] != '\0' ? extension->Name : "/";
  std::string homepage = ConfigurationBase(request) + "/homepage";
  std::string cache = GetUserPortDirectory(request);
  auto under = [&](const std::string& folder) {
    return !folder.empty() && file.size() > folder.size() &&
           strncasecmp(file.c_str(), folder.c_str(), folder.size()) == 0 && file[folder.size()] == '/';
  };
  std::string part;
  bool cached = false;
  if (under(directory)) {
    part = file.substr(directory.size());
  } else if (under(homepage)) {
    part = file.substr(homepage.size());
  } else if (under(cache)) {
    part = file.substr(cache.size());
    base.assign(1, '/');  // assign: operator= of a literal draws a false -Wrestrict here
    cached = true;
  } else {
    size_t slash = file.rfind('/');
    part = slash == std::string::npos ? "/" + file : file.substr(slash);
  }
  auto give = [&] {
    if (relative != nullptr) std::snprintf(relative, kEnginePathSize, "%s", part.c_str());
    if (urlBase != nullptr) std::snprintf(urlBase, kEnginePathSize, "%s", base.c_str());
    size_t htm = part.find(".htm");
    if (htmPosition != nullptr) *htmPosition = htm == std::string::npos ? -1 : static_cast<int>(htm);
    if (cacheFlag != nullptr) *cacheFlag = cached ? 1 : 0;
  };
  if (!under(directory) && !under(homepage) && !cached) {
    give();  // a path outside every form folder stays as it is
    return 0;
  }
  std::vector<std::string> languages;
  std::string language = request->Language != nullptr ? request->Language : "";
  if (!language.empty() && strncasecmp(language.c_str(), "ENG", 3) != 0) languages.push_back("/" + language);
  languages.push_back("/ENG");
  languages.push_back("");
  std::string home;
  std::string own;
  std::string prefix = base == "/" ? "" : base;
  std::vector<std::string> variants = {part};
  if (part.size() >= 4 && strcasecmp(part.c_str() + part.size() - 4, ".htm") == 0) {
    variants.push_back(part.substr(0, part.size() - 4) + ".frm");
  }
  for (const std::string& l : languages) {
    if (!home.empty() && !own.empty()) break;
    for (const std::string& v : variants) {
      std::string h = homepage + l + prefix + v;
      if (home.empty() && FileExists(h)) home = h;
      std::string e = directory + l + v;
      if (own.empty() && !directory.empty() && FileExists(e)) own = e;
      if (own.empty() && l.empty() && cached && FileExists(cache + v)) own = cache + v;
    }
  }
  auto endsWith = [](const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
  };
  std::string choice;
  if (!home.empty() && !own.empty()) {
    choice = endsWith(home, ".htm") && endsWith(own, ".frm") ? own : home;
  } else {
    choice = !home.empty() ? home : own;
  }
  if (!choice.empty() && choice.size() < kEnginePathSize) {
    // The relative part is the tail of the chosen path, as long as it was.
    if (choice.size() >= part.size()) part = choice.substr(choice.size() - part.size());
    std::snprintf(path, kEnginePathSize, "%s", choice.c_str());
  }
  give();
  return 0;
}

int LookUpTranslation(IsapiECB*, ZymoTagWriter, const char*, const char*, const char*, const char*) { return 0; }
