// The extension registry: registration, search, entry-point binding and the
// extension files written in their 32-bit byte layout.
#include "config/ExtensionRegistry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/DebugLog.h"
#include "core/HttpRequest.h"
#include "core/Ports.h"
#include "core/MemoryPool.h"
#include "config/ServerConfigFile.h"
#include "config/ServerOptions.h"
#include "core/UniqueName.h"
#include "core/WorkingSet.h"

namespace {

// Keeps the server's list of extensions and carries it to and from files. A registration completes
// its key in FindIsapi, updates or appends a record in server->Extensions, copies the message,
// property and status lists into the server's pool, and saves the file through LoadIsapiReference.
// FileRecord and FileReader are the two halves of one byte layout and must change together.
// Lookups by URL, script or namespace walk the same list and bind a proxy entry point where a
// record has none. Code that changes the list relies on kCsWorkingSet being held around the search
// and the change.
constexpr const char* kProxyPrefixFormat = "/Proxy/%d_%d_%d_%d/%d";

// ---- text helpers ----

// Copies text into a fixed field, cut to the field.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
    // Keeps at most N - 1 characters and treats a null text as empty. memmove allows the text to
    // lie inside the field itself.
    size_t length = text != nullptr ? strnlen(text, N - 1) : 0;
    std::memmove(field, text != nullptr ? text : "", length);
    field[length] = '\0';
}

bool StartsCaseBlind(const char* text, const char* prefix) {
    return OSStrNICmp(text, prefix, std::strlen(prefix)) == 0;
}

// prefix begins text (case-blind) and ends there at a '/' or at text's end.
bool PrefixAtBoundary(const std::string& prefix, const std::string& text) {
    // "/A" covers "/a" and "/a/x" but not "/AB". The name "/" covers just itself here, as the
    // character after it in "/x" is no separator.
    if (prefix.size() > text.size()) return false;
    if (OSStrNICmp(prefix.c_str(), text.c_str(), prefix.size()) != 0) return false;
    return prefix.size() == text.size() || text[prefix.size()] == '/';
}

// An empty field matches any; else it must begin the key's.
bool FieldBegins(const char* field, const char* key) { return field[0] == '\0' || StartsCaseBlind(key, field); }

// Length of a "/Proxy/a_b_c_d/port" prefix at the start of url, 0 when none.
size_t ProxyPrefixLength(const char* url) {
    if (OSStrNICmp(url, "/Proxy/", 7) != 0) return 0;
    unsigned a, b, c, d, port;
    int used = 0;
    // %n stores the characters read but does not count in the result, so 5 means that the four
    // address numbers and the port were found.
    if (std::sscanf(url + 7, "%u_%u_%u_%u/%u%n", &a, &b, &c, &d, &port, &used) != 5) return 0;
    if (a > 255 || b > 255 || c > 255 || d > 255 || port > 65535) return 0;
    // For "/Proxy/10_0_0_1/2301/x" the scan uses 13 characters, which with the 7 of "/Proxy/"
    // gives 20, the offset of the last slash.
    return 7 + static_cast<size_t>(used);
}

std::string OwnPrefix(const WorkingSet* server) {
    // The address is read byte by byte in memory order. The result, such as
    // "/Proxy/10_0_0_1/2301", has the form FindIsapi builds for Redirect, so the two can be
    // compared as texts.
    const auto* ip = reinterpret_cast<const uint8_t*>(&server->HostNetIp);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, kProxyPrefixFormat, ip[0], ip[1], ip[2], ip[3],
                  static_cast<int>(CurrentPort(server)));
    return prefix;
}

std::string DottedHostIp(const WorkingSet* server) {
    char text[32];
    OSInetNtoa(server->HostNetIp, text, sizeof text);
    return text;
}

// ---- deep copies of the lists in the server's pool ----

struct PoolPlace {
    // The allocators take both values by address and may set the group. A place that starts with
    // kNewPoolGroup therefore shows by its group whether anything was allocated.
    int root;
    PoolGroup group;
};

PoolPlace ServerPlace(WorkingSet* server) { return {static_cast<int>(server->PoolRoot), server->PoolGroup}; }

char* CopyText(PoolPlace& place, const char* text) {
    return text != nullptr ? VlmZymoStrDup(&place.root, &place.group, text, ZYMO_HERE) : nullptr;
}

}  // namespace

// Copies the bytes only: pointers inside the copy still lead to the source's texts and lists, so
// the caller must replace or clear them. A null source leaves the new memory zeroed.
void* CopyStructure(int* root, PoolGroup* group, const void* source, size_t size, const char* tag, int line) {
    VlmZymoDebugCategoryOn(kDbgConfiguration) && VlmZymoDebugPrint("CopyStructure: %s#%d\n", tag, line);
    void* copy = VlmZymoCallocMemory(root, group, 1, size, tag, line);
    if (copy != nullptr && source != nullptr) std::memcpy(copy, source, size);
    return copy;
}

// Makes a deep copy in which each text has its own allocation. The count includes the closing
// entry of Size 0, so that entry is copied as well. An empty or null list, like a failed
// allocation, gives null.
ZYMOMessage* VlmZymoCopyZYMOMessage(int* root, PoolGroup* group, uint32_t count, const ZYMOMessage* list) {
    const bool trace = VlmZymoDebugCategoryOn(kDbgConfiguration) != 0;
    trace&& VlmZymoDebugPrint("VlmZymoCopyZYMOMessage: Message pointer %p\n", static_cast<const void*>(list));
    if (count == 0 || list == nullptr) return nullptr;
    trace&& VlmZymoDebugPrint("VlmZymoCopyZYMOMessage: MessageCount %d\n", static_cast<int>(count));
    auto* copy = static_cast<ZYMOMessage*>(CopyStructure(root, group, list, count * sizeof(ZYMOMessage), ZYMO_HERE));
    if (copy == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // Replaces the pointer that the byte copy took over from the source, so that the two lists
        // can be freed separately.
        copy[i].Language =
            list[i].Language != nullptr ? VlmZymoStrDup(root, group, list[i].Language, ZYMO_HERE) : nullptr;
        copy[i].Content = list[i].Content != nullptr ? VlmZymoStrDup(root, group, list[i].Content, ZYMO_HERE) : nullptr;
        trace&& VlmZymoDebugPrint("VlmZymoCopyZYMOMessage[%d]: size %d %s\n'%s'\n", static_cast<int>(i),
                                  static_cast<int>(copy[i].Size), copy[i].Language != nullptr ? copy[i].Language : "",
                                  copy[i].Content != nullptr ? copy[i].Content : "");
    }
    return copy;
}

namespace {

ZYMOMessage* CopyMessages(PoolPlace& place, uint32_t count, const ZYMOMessage* list) {
    return VlmZymoCopyZYMOMessage(&place.root, &place.group, count, list);
}

void FreeText(const char* text) {
    if (text != nullptr) VlmZymoFreeMemory(const_cast<char*>(text), ZYMO_HERE);
}

}  // namespace

// Frees the texts before the array that points to them, then clears the caller's pointer and
// count, so a second call finds nothing to free.
void VlmZymoFreeZYMOMessage(uint32_t* count, ZYMOMessage** list) {
    if (*list != nullptr) {
        const bool trace = VlmZymoDebugCategoryOn(kDbgConfiguration) != 0;
        for (uint32_t i = 0; i < *count; ++i) {
            ZYMOMessage& message = (*list)[i];
            trace&& VlmZymoDebugPrint(
                "VlmZymoFreeZYMOMessage[%d] %d '%s' '%30.30s'\n", static_cast<int>(i), static_cast<int>(message.Size),
                message.Language != nullptr ? message.Language : "", message.Content != nullptr ? message.Content : "");
            FreeText(message.Language);
            FreeText(message.Content);
        }
        VlmZymoFreeMemory(*list, ZYMO_HERE);
    }
    *list = nullptr;
    *count = 0;
}

namespace {

// Deep copy for property and status lists alike; Entry needs a Name, a DescriptionCount and a
// Description. The numbers, DescriptionCount among them, arrive with the byte copy, and the two
// pointers are then replaced.
template <typename Entry>
Entry* CopyEntries(PoolPlace& place, uint32_t count, const Entry* list) {
    if (count == 0 || list == nullptr) return nullptr;
    auto* copy = static_cast<Entry*>(CopyStructure(&place.root, &place.group, list, count * sizeof(Entry), ZYMO_HERE));
    if (copy == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        copy[i].Name = CopyText(place, list[i].Name);
        copy[i].Description = CopyMessages(place, list[i].DescriptionCount, list[i].Description);
    }
    return copy;
}

// Counterpart of CopyEntries: names and nested message lists go first, then the array, and the
// caller's pointer and count end up clear.
template <typename Entry>
void FreeEntries(uint32_t* count, Entry** list) {
    if (*list != nullptr) {
        for (uint32_t i = 0; i < *count; ++i) {
            FreeText((*list)[i].Name);
            VlmZymoFreeZYMOMessage(&(*list)[i].DescriptionCount, &(*list)[i].Description);
        }
        VlmZymoFreeMemory(*list, ZYMO_HERE);
    }
    *list = nullptr;
    *count = 0;
}

// The count includes a closing entry of Size 0, which must be the last one. Sizes 40, 40, 0 with a
// count of 3 pass at index 2; sizes 40, 0, 0 fail at index 1, and a list without a closing entry
// fails after the loop.
template <typename Entry>
bool CheckEntryList(uint32_t count, const Entry* list) {
    if (count == 0) return list == nullptr;
    if (list == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i].Size == 0) return i == count - 1;
        // The closing entry has returned already, so its description is not looked at.
        if (!CheckMessageList(list[i].DescriptionCount, list[i].Description)) return false;
    }
    return false;
}

// ---- the extension file ----

void PutU32(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

// A text with its zero byte, or one zero byte for a missing text.
void WriteString(std::string& out, const char* text, const char* label) {
    // The length serves the trace alone; the offset shown there is the current size of out, which
    // is the text's place in this record.
    int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    VlmZymoDebugCategoryOn(kDbgConfiguration) &&
        VlmZymoDebugPrint("%s\nWriteString[@%p]: %p length %d '%-*.*s'\n", label, reinterpret_cast<void*>(out.size()),
                          static_cast<const void*>(text), length, length, length, text != nullptr ? text : "");
    if (text != nullptr) out.append(text);
    out.push_back('\0');
}

// Pads with zeros to the full width and copies at most width - 1 characters, so a field read back
// ends in a zero byte.
void PutField(std::string& out, const char* text, size_t width) {
    std::string field(width, '\0');
    std::memcpy(field.data(), text, strnlen(text, width - 1));
    out += field;
}

// A message list as the extension file holds it: the entries, then their texts.
void WriteZYMOMessage(std::string& out, uint32_t count, const ZYMOMessage* list) {
    // Each entry takes 12 bytes: the size and two zero words in the place of the text pointers,
    // which the reader skips.
    for (uint32_t i = 0; i < count; ++i) {
        PutU32(out, list != nullptr ? list[i].Size : 0);
        PutU32(out, 0);
        PutU32(out, 0);
    }
    // Texts follow after the whole table of entries, so the reader must take in the sizes before
    // it can reach the first text.
    if (list == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        WriteString(out, list[i].Language, "WriteZYMOMessage");
        WriteString(out, list[i].Content, "WriteZYMOMessage");
    }
}

// Writes 24 bytes per entry: size, name mark, description count, description mark and two numbers.
// The member pointers choose those numbers, so properties and statuses share one routine.
template <typename Entry>
void PutEntries(std::string& out, uint32_t count, const Entry* list, uint32_t Entry::*first, uint32_t Entry::*second) {
    for (uint32_t i = 0; i < count; ++i) {
        PutU32(out, list != nullptr ? list[i].Size : 0);
        PutU32(out, list != nullptr && list[i].Name != nullptr ? 1 : 0);
        PutU32(out, list != nullptr ? list[i].DescriptionCount : 0);
        PutU32(out, list != nullptr && list[i].Description != nullptr ? 1 : 0);
        PutU32(out, list != nullptr ? list[i].*first : 0);
        PutU32(out, list != nullptr ? list[i].*second : 0);
    }
    if (list == nullptr) return;
    // An entry's name is followed at once by its own message list, before the next entry's name;
    // FileReader::Entries reads in the same order.
    for (uint32_t i = 0; i < count; ++i) {
        WriteString(out, list[i].Name, "WriteEntries");
        WriteZYMOMessage(out, list[i].DescriptionCount, list[i].Description);
    }
}

std::string FileRecord(const ZYMOIsapiReference* r) {
    std::string out;
    // The record starts with its size, which ReadFileRecord compares with kIsapiReferenceSize
    // before it uses what follows.
    PutU32(out, kIsapiReferenceSize);
    PutField(out, r->Name, 260);
    PutField(out, r->File, 260);
    PutField(out, r->Script, 260);
    PutField(out, r->UrlBase, 260);
    PutU32(out, r->Flags);
    PutU32(out, r->DescriptionCount);
    // Pointers mean nothing in a file, so a list is written as 1 when there is one and 0 when not.
    // The reader refuses a mark that disagrees with its count.
    PutU32(out, r->Description != nullptr ? 1 : 0);
    PutU32(out, r->PropertiesCount);
    PutU32(out, r->Properties != nullptr ? 1 : 0);
    PutU32(out, r->StatusCount);
    PutU32(out, r->Status != nullptr ? 1 : 0);
    for (int i = 0; i < 5; ++i) PutU32(out, 0);  // entry points, Next, library handle
    PutU32(out, r->VersionInfo.Version);
    PutField(out, r->VersionInfo.Description, 256);
    PutField(out, r->Redirect, 60);
    PutField(out, r->DeviceId, 64);
    PutField(out, r->ExtensionId, 260);
    PutField(out, r->HostName, 260);
    PutField(out, r->HostInetAddress, 32);
    PutField(out, r->HostInetPort, 8);
    // The variable part comes after the fixed fields in the order description, properties, status,
    // and is read back in that order.
    WriteZYMOMessage(out, r->DescriptionCount, r->Description);
    PutEntries(out, r->PropertiesCount, r->Properties, &IsapiProperty::ReadLevel, &IsapiProperty::WriteLevel);
    PutEntries(out, r->StatusCount, r->Status, &IsapiStatus::Condition, &IsapiStatus::Status);
    return out;
}

// Reads an extension file; every count and text is bounded by the file.
class FileReader {
public:
    // Keeps references, so the bytes and the place must outlive the reader; the group set by an
    // allocation is seen by the caller through place.
    FileReader(const std::string& bytes, PoolPlace& place) : bytes_(bytes), place_(place) {}
    size_t position() const { return position_; }
    size_t left() const { return bytes_.size() - position_; }
    bool U32(uint32_t* value) {
        // A read that would pass the end fails and leaves both the position and the value alone.
        if (left() < 4) return false;
        std::memcpy(value, bytes_.data() + position_, 4);
        position_ += 4;
        return true;
    }
    bool Skip(size_t count) {
        if (left() < count) return false;
        position_ += count;
        return true;
    }
    bool Field(char* out, size_t width) {
        if (left() < width) return false;
        std::memcpy(out, bytes_.data() + position_, width);
        // The stored bytes need not end in zero, so the last one is overwritten to make the field
        // a proper text.
        out[width - 1] = '\0';
        position_ += width;
        return true;
    }
    bool Text(const char** out) {
        // The search for the zero byte stops at the end of the file, so a text that is not closed
        // fails instead of running on.
        const void* end = std::memchr(bytes_.data() + position_, '\0', left());
        if (end == nullptr) return false;
        size_t length = static_cast<size_t>(static_cast<const char*>(end) - (bytes_.data() + position_));
        *out = length > 0 ? CopyText(place_, bytes_.data() + position_) : nullptr;
        // Steps over the text and its zero byte. An empty text has become null, so missing and
        // empty look the same after reading.
        position_ += length + 1;
        return true;
    }
    // A message list of count entries; present tells whether texts follow.
    bool ReloadZYMOMessage(uint32_t count, bool present, ZYMOMessage** out) {
        *out = nullptr;
        if (count == 0) return true;
        // Dividing the bytes left avoids the overflow that a product of count and entry size could
        // have, and the test comes before memory is taken for the entries.
        if (count > left() / kFileMessageSize) return false;
        std::vector<uint32_t> sizes(count);
        for (uint32_t i = 0; i < count; ++i)
            if (!U32(&sizes[i]) || !Skip(8)) return false;
        // Without texts the table has been consumed and out stays null.
        if (!present) return true;
        auto* list = static_cast<ZYMOMessage*>(
            VlmZymoCallocMemory(&place_.root, &place_.group, count, sizeof(ZYMOMessage), ZYMO_HERE));
        for (uint32_t i = 0; i < count; ++i) {
            list[i].Size = sizes[i];
            // A list that breaks off here is not freed by itself; its memory stays in the place's
            // pool group until the caller clears that group.
            if (!Text(&list[i].Language) || !Text(&list[i].Content)) return false;
            VlmZymoDebugCategoryOn(kDbgConfiguration) &&
                VlmZymoDebugPrint("ReloadZYMOMessage[%p]: '%s'\n", static_cast<void*>(&list[i]),
                                  list[i].Content != nullptr ? list[i].Content : "");
        }
        *out = list;
        // Structure is checked as well as length: the closing entry of Size 0 must be the last
        // one.
        return CheckMessageList(count, list);
    }
    // A property or status list; kind ("properties" or "status") names it in traces.
    template <typename Entry>
    bool Entries(uint32_t count, bool present, Entry** out, uint32_t Entry::*first, uint32_t Entry::*second,
                 const char* kind) {
        *out = nullptr;
        if (count == 0) return true;
        const bool trace = VlmZymoDebugCategoryOn(kDbgConfiguration) != 0;
        trace&& VlmZymoDebugPrint("VlmZymoReloadIsapiExtension: load %s @%p\n", kind,
                                  reinterpret_cast<void*>(position()));
        // Properties and statuses are written with the same entry width, so one constant bounds
        // both counts.
        if (count > left() / kFilePropertySize) return false;
        auto* list =
            static_cast<Entry*>(VlmZymoCallocMemory(&place_.root, &place_.group, count, sizeof(Entry), ZYMO_HERE));
        // The marks belong to the fixed table but are needed later, when the texts are read, so
        // they are kept aside for the second loop.
        std::vector<uint32_t> descriptionPresent(count);
        for (uint32_t i = 0; i < count; ++i) {
            // The name mark is read just to move past it: PutEntries writes a zero byte for a
            // missing name, and Text turns that into null.
            uint32_t name = 0;
            if (!U32(&list[i].Size) || !U32(&name) || !U32(&list[i].DescriptionCount) || !U32(&descriptionPresent[i]) ||
                !U32(&(list[i].*first)) || !U32(&(list[i].*second)))
                return false;
            // A count without a list, or a list without a count, means that the following bytes
            // cannot be assigned, so reading stops.
            if ((descriptionPresent[i] != 0) != (list[i].DescriptionCount != 0)) {
                VlmZymoDebugPrint("VlmZymoReloadIsapiExtension: %s list error @%p(%p)\n", kind,
                                  reinterpret_cast<void*>(position()), static_cast<void*>(&list[i]));
                return false;
            }
        }
        if (!present) return true;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = position();
            if (!Text(&list[i].Name)) return false;
            trace&& VlmZymoDebugPrint("VlmZymoReloadIsapiExtension: %s->Name @%p(%p) '%s'\n", kind,
                                      reinterpret_cast<void*>(at), static_cast<void*>(&list[i]),
                                      list[i].Name != nullptr ? list[i].Name : "");
            // Leaves the position behind this entry's messages, exactly where the next entry's
            // name begins.
            if (!ReloadZYMOMessage(list[i].DescriptionCount, descriptionPresent[i] != 0, &list[i].Description)) {
                VlmZymoDebugPrint("VlmZymoReloadIsapiExtension: %s list error @%p(%p)\n", kind,
                                  reinterpret_cast<void*>(at), static_cast<void*>(&list[i]));
                return false;
            }
        }
        *out = list;
        return CheckEntryList(count, list);
    }

private:
    const std::string& bytes_;
    PoolPlace& place_;
    size_t position_ = 0;
};

// kEnd is the normal finish and kBad a damaged record. Both end the loops of the callers, since
// without a good record the start of the next one is not known.
enum class ReadResult { kRecord, kEnd, kBad };

// One record and its lists; the entry points, library handle and Next stay clear.
ReadResult ReadFileRecord(FileReader& in, ZYMOIsapiReference* r) {
    // Callers use one record for the whole file, so pointers from the record before are dropped
    // here; their memory belongs to the pool group.
    std::memset(r, 0, sizeof *r);
    if (in.left() == 0) return ReadResult::kEnd;
    uint32_t size = 0;
    if (!in.U32(&size)) return ReadResult::kBad;
    if (size == 0) return ReadResult::kEnd;
    // The length of the fixed part is tested once, less the 4 bytes of size already read, and so
    // the results of the field reads below need no test.
    if (size != kIsapiReferenceSize || in.left() < kFileReferenceSize - 4) {
        VlmZymoDebugPrint("%s: size %08X(%08X) error @%p\n", "VlmZymoReloadIsapiExtension", size, kIsapiReferenceSize,
                          reinterpret_cast<void*>(in.position()));
        return ReadResult::kBad;
    }
    r->Size = size;
    uint32_t description = 0, properties = 0, status = 0;
    in.Field(r->Name, 260);
    in.Field(r->File, 260);
    in.Field(r->Script, 260);
    in.Field(r->UrlBase, 260);
    in.U32(&r->Flags);
    in.U32(&r->DescriptionCount);
    in.U32(&description);
    in.U32(&r->PropertiesCount);
    in.U32(&properties);
    in.U32(&r->StatusCount);
    in.U32(&status);
    // Passes over the five zero words that FileRecord writes for the entry points, Next and the
    // library handle.
    in.Skip(20);
    in.U32(&r->VersionInfo.Version);
    in.Field(r->VersionInfo.Description, 256);
    in.Field(r->Redirect, 60);
    in.Field(r->DeviceId, 64);
    in.Field(r->ExtensionId, 260);
    in.Field(r->HostName, 260);
    in.Field(r->HostInetAddress, 32);
    in.Field(r->HostInetPort, 8);
    // The mark and the count must agree first; the message list is then read from directly behind
    // the fixed fields.
    if ((description != 0) != (r->DescriptionCount != 0) ||
        !in.ReloadZYMOMessage(r->DescriptionCount, description != 0, &r->Description)) {
        VlmZymoDebugPrint("%s: description error @%p\n", "VlmZymoReloadIsapiExtension",
                          reinterpret_cast<void*>(in.position()));
        return ReadResult::kBad;
    }
    if ((properties != 0) != (r->PropertiesCount != 0) ||
        !in.Entries(r->PropertiesCount, properties != 0, &r->Properties, &IsapiProperty::ReadLevel,
                    &IsapiProperty::WriteLevel, "properties")) {
        VlmZymoDebugPrint("%s: properties error @%p(%p)\n", "VlmZymoReloadIsapiExtension",
                          reinterpret_cast<void*>(in.position()), static_cast<void*>(r->Properties));
        return ReadResult::kBad;
    }
    if ((status != 0) != (r->StatusCount != 0) ||
        !in.Entries(r->StatusCount, status != 0, &r->Status, &IsapiStatus::Condition, &IsapiStatus::Status, "status")) {
        VlmZymoDebugPrint("%s: status error @%p(%p)\n", "VlmZymoReloadIsapiExtension",
                          reinterpret_cast<void*>(in.position()), static_cast<void*>(r->Status));
        return ReadResult::kBad;
    }
    return ReadResult::kRecord;
}

bool ReadWholeFile(int fd, std::string* bytes) {
    // The size is taken once. Bytes added later are not read, and a file that became shorter makes
    // pread return 0 and the call fail.
    long length = OSFileSize(fd);
    if (length < 0) return false;
    bytes->assign(static_cast<size_t>(length), '\0');
    size_t done = 0;
    while (done < bytes->size()) {
        // pread takes its own offset, so the position of the descriptor does not matter, and a
        // short read is continued at done.
        ssize_t got = pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

void DumpCommonFields(const char* title, const ZYMOIsapiReference* r, const char* tag, int line) {
    VlmZymoDebugPrint(
        "%s: %s#%d\nSize %d, Name %s, File %s, Script %s, UrlBase %s, Flags %d\nDescriptionCount %d, "
        "Description %016lX\nPropertiesCount %d, Properties %016lX\nStatusCount %d Status %016lX\n",
        title, tag, line, static_cast<int>(r->Size), r->Name, r->File, r->Script, r->UrlBase,
        static_cast<int>(r->Flags), static_cast<int>(r->DescriptionCount),
        reinterpret_cast<unsigned long>(r->Description), static_cast<int>(r->PropertiesCount),
        reinterpret_cast<unsigned long>(r->Properties), static_cast<int>(r->StatusCount),
        reinterpret_cast<unsigned long>(r->Status));
}

}  // namespace

void DumpIsapiExtension(const ZYMOIsapiExtension* extension, const char* tag, int line) {
    if (!VlmZymoDebugCategoryOn(kDbgConfiguration)) return;
    // An extension record has the layout of the first part of a reference, so copying it over a
    // zeroed reference lets both kinds share DumpCommonFields.
    ZYMOIsapiReference view{};
    std::memcpy(&view, extension, sizeof *extension);
    DumpCommonFields("ZYMOIsapiExtension", &view, tag, line);
    VlmZymoHexDump("DumpIsapiExtension", extension, static_cast<int>(sizeof *extension));
}

void DumpIsapiReference(const ZYMOIsapiReference* r, const char* tag, int line) {
    if (!VlmZymoDebugCategoryOn(kDbgConfiguration)) return;
    DumpCommonFields("ZYMOIsapiReference", r, tag, line);
    VlmZymoDebugPrint(
        "Next %016lX, Handle %016lX, Redirect %s\nDeviceId %s, ExtensionId %s\nHostName %s, HostInetAddress %s, "
        "HostInetPort %s\n",
        reinterpret_cast<unsigned long>(r->Next), reinterpret_cast<unsigned long>(r->LibraryHandle), r->Redirect,
        r->DeviceId, r->ExtensionId, r->HostName, r->HostInetAddress, r->HostInetPort);
    VlmZymoHexDump("DumpIsapiReference", r, static_cast<int>(sizeof *r));
}

// ---------------------------------------------------------------- checks

bool CheckMessageList(uint32_t count, const ZYMOMessage* list) {
    // No list with a count of 0 is valid; a list without a count, or a count without a list, is
    // not.
    if (count == 0 && list == nullptr) return true;
    if (count < 1 || list == nullptr) return false;
    // The first entry of Size 0 decides: sizes 8, 8, 0 pass with a count of 3 but fail with a
    // count of 4 if a further entry follows.
    for (uint32_t i = 0; i < count; ++i)
        if (list[i].Size == 0) return i == count - 1;
    return false;
}

// The three lists are tested before a registration reads them, because the copying code trusts the
// counts.
bool CheckExtensionLists(const ZYMOIsapiExtension* extension) {
    return CheckMessageList(extension->DescriptionCount, extension->Description) &&
           CheckEntryList(extension->PropertiesCount, extension->Properties) &&
           CheckEntryList(extension->StatusCount, extension->Status);
}

// Works in place and returns the same pointer; the length does not change, so the buffer needs no
// extra room.
char* VlmZymoReplaceChar(char* text, char from, char to) {
    for (char* p = text; *p != '\0'; ++p)
        if (*p == from) *p = to;
    return text;
}

void ExtensionFileName(const WorkingSet* server, uint32_t id, char* path, size_t size) {
    // Six digits and the zero byte fit into 8. The id alone tells the files of one directory
    // apart.
    char digits[8];
    MakeBase32Name(id, 6, digits);
    std::snprintf(path, size, "%s/EX%s.CFG", server->StartRecord->WBEMDirectory, digits);
}

// ---------------------------------------------------------------- registration

int ZYMORegisterIsapiExtension(WorkingSet* server, const ZYMOIsapiExtension* extension) {
    // The size must match exactly, as the record is copied by its size into a larger one and its
    // lists are read next.
    if (server == nullptr || extension == nullptr || extension->Size != kIsapiExtensionSize ||
        extension->Name[0] == '\0')
        return kRegisterBadRecord;
    if (!CheckExtensionLists(extension)) {
        VlmZymoDebugPrint("ZYMORegisterIsapiExtension: Extension %s had a count/list length mismatch\n",
                          extension->Name);
        return kRegisterListMismatch;
    }
    // Fields beyond the copied part stay zero, and FindIsapi fills the empty ones from the server.
    // The lists still belong to the caller; registration makes its own copies.
    ZYMOIsapiReference reference{};
    std::memcpy(&reference, extension, sizeof *extension);
    reference.Size = kIsapiReferenceSize;
    // The path is normalized first, so the stripping that follows works on the final form of the
    // separators.
    OSNormalizePath(reference.UrlBase);
    VlmZymoStripTrailingSeparators(reference.UrlBase);
    if (server->StartRecord->Flags & kStartExtensionsFlag2) reference.Flags |= kExtensionHidden;
    DumpIsapiExtension(extension, ZYMO_HERE);
    // The search, the possible removal of duplicates and the append all happen under this one
    // lock.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    ZYMOIsapiReference* record = nullptr;
    int result = VlmZymoRegisterIsapiReference(server, &reference, &record);
    server->Registered = 0;
    return result;
}

// Looks up a record and also completes the key in place, which registration depends on. With flags
// 0 it removes records of the same name found elsewhere. Flag 2 accepts a record whose name begins
// the key's name, and flag 1 falls back to the agent's root record. last receives the tail of the
// list, for appending.
ZYMOIsapiReference* FindIsapi(WorkingSet* server, ZYMOIsapiReference* key, ZYMOIsapiReference** last, int flags) {
    if (last != nullptr) *last = nullptr;
    // A refused key is returned unchanged, so callers that go on to use it must test Name and Size
    // themselves, as VlmZymoRegisterIsapiReference does.
    if (server == nullptr || key == nullptr || key->Size != kIsapiReferenceSize || key->Name[0] == '\0') return nullptr;
    if (key->Name[0] != '/') {
        std::string name = std::string("/") + key->Name;
        SetText(key->Name, name.c_str());
    }
    std::string fullPath;
    // A name that already carries a proxy prefix is a full path. For "/Proxy/10_0_0_1/2301/x" the
    // Redirect becomes "/Proxy/10_0_0_1/2301" and nothing is put in front of the name.
    if (size_t prefix = ProxyPrefixLength(key->Name)) {
        SetText(key->Redirect, std::string(key->Name, prefix).c_str());
        fullPath = key->Name;
    }
    // Empty host fields take this server's values. The address and port must be filled before
    // Redirect is built from them below.
    if (key->HostName[0] == '\0') SetText(key->HostName, server->HostName);
    if (key->HostInetAddress[0] == '\0') SetText(key->HostInetAddress, DottedHostIp(server).c_str());
    if (key->HostInetPort[0] == '\0') SetText(key->HostInetPort, std::to_string(CurrentPort(server)).c_str());
    if (key->Redirect[0] == '\0') {
        std::string redirect = std::string("/Proxy/") + key->HostInetAddress + "/" + key->HostInetPort;
        SetText(key->Redirect, redirect.c_str());
        VlmZymoReplaceChar(key->Redirect, '.', '_');
    }
    // Must run before DeviceId gets its default: a DeviceId given by the caller selects Redirect
    // as the base, an empty one the server's ExtensionBase.
    if (key->UrlBase[0] == '\0')
        SetText(key->UrlBase, key->DeviceId[0] != '\0' ? key->Redirect : server->StartRecord->ExtensionBase);
    if (key->DeviceId[0] == '\0') SetText(key->DeviceId, server->DeviceId);
    if (fullPath.empty()) fullPath = std::string(key->Redirect) + key->Name;
    // The path of a record named "/" behind this Redirect, which is the root that flag 1 falls
    // back to.
    const std::string agentRoot = std::string(key->Redirect) + "/";

    ZYMOIsapiReference* sameScript = nullptr;
    ZYMOIsapiReference* samePlace = nullptr;
    ZYMOIsapiReference* urlPrefix = nullptr;
    ZYMOIsapiReference* root = nullptr;
    ZYMOIsapiReference* record = server->Extensions;
    // The walk does not stop at a match, so in each category the last fitting record wins, and
    // duplicates behind a match are still reached.
    while (record != nullptr) {
        if (last != nullptr) *last = record;
        const std::string recordPath = std::string(record->Redirect) + record->Name;
        if (OSStrICmp(recordPath.c_str(), agentRoot.c_str()) == 0) root = record;
        // Records without a script are left out, or an empty key->Script would match them.
        if (record->Script[0] != '\0' && OSStrICmp(record->Script, key->Script) == 0) sameScript = record;
        // Compares the names without the Redirect, so this candidate may belong to another
        // address; it counts only with flag 2.
        if (PrefixAtBoundary(record->Name, key->Name)) urlPrefix = record;
        bool fields =
            FieldBegins(record->UrlBase, key->UrlBase) && FieldBegins(record->HostInetPort, key->HostInetPort);
        // The record's full path must begin the key's full path, so a record for "/x" also serves
        // "/x/y" at the same address and port.
        if (PrefixAtBoundary(recordPath, fullPath) && fields) {
            samePlace = record;
        } else if (flags == 0 && fields && std::strcmp(record->Name, "/") != 0 &&
                   OSStrICmp(record->Name, key->Name) == 0 && !StartsCaseBlind(record->HostInetPort, "2301")) {
            VlmZymoDebugPrint("FindIsapi: Remove Duplicate Isapi! '%s%s'\n", record->Redirect, record->Name);
            // The record is freed by this call, so the walk continues from the returned neighbour.
            // The 0 tells it not to enter kCsWorkingSet.
            ZYMOIsapiReference* next = VlmZymoRemoveExtension(server, record, 0);
            // The tests above may just have chosen this record, so the candidates that point to it
            // are cleared. samePlace cannot: it is set in the other branch.
            if (root == record) root = nullptr;
            if (urlPrefix == record) urlPrefix = nullptr;
            if (sameScript == record) sameScript = nullptr;
            record = next;
            continue;
        }
        record = record->Next;
    }
    // The tail is looked up afresh, because the record last pointed to may have been removed
    // during the walk.
    if (last != nullptr) {
        *last = server->Extensions;
        while (*last != nullptr && (*last)->Next != nullptr) *last = (*last)->Next;
    }
    // The order of preference is script, then place, then name prefix, then root. With flags 0
    // only the first two count, so a registration does not update a record merely because of a
    // shared URL beginning.
    ZYMOIsapiReference* result = sameScript != nullptr                 ? sameScript
                                 : samePlace != nullptr                ? samePlace
                                 : (flags & 2) && urlPrefix != nullptr ? urlPrefix
                                 : (flags & 1)                         ? root
                                                                       : nullptr;
    if (result != nullptr)
        VlmZymoDebugPrint("FindIsapi%s[%dw]: '%s%s'\n", flags != 0 ? "/Flags" : "", server->ListenSocket,
                          result->Redirect, result->Name);
    return result;
}

// Updates the record that FindIsapi returns or appends a new one, then binds it. The reference is
// completed in place, and its lists are copied, so the caller still owns them.
int VlmZymoRegisterIsapiReference(WorkingSet* server, ZYMOIsapiReference* reference, ZYMOIsapiReference** recordOut) {
    if (recordOut != nullptr) *recordOut = nullptr;
    ZYMOIsapiReference* last = nullptr;
    ZYMOIsapiReference* record = FindIsapi(server, reference, &last, 0);
    // Stands after the search because FindIsapi returns null for an unusable key as well as for an
    // unknown one; without this test a bad key would become a new record.
    if (reference->Name[0] == '\0' || reference->Size != kIsapiReferenceSize) return kRegisterBadRecord;
    bool isNew = record == nullptr;
    PoolPlace place = ServerPlace(server);
    if (record != nullptr) {
        // An old list is freed only when the reference brings a new one; otherwise the record
        // keeps what it has. The reference must therefore not point to the record's own lists.
        if (reference->Description != nullptr && reference->DescriptionCount != 0)
            VlmZymoFreeZYMOMessage(&record->DescriptionCount, &record->Description);
        if (reference->Properties != nullptr && reference->PropertiesCount != 0)
            FreeEntries(&record->PropertiesCount, &record->Properties);
        if (reference->Status != nullptr && reference->StatusCount != 0)
            FreeEntries(&record->StatusCount, &record->Status);
    } else {
        VlmZymoDebugCategoryOn(kDbgBasic) &&
            VlmZymoDebugPrint("VlmZymoRegisterIsapiReference[%dw]: adding '%s%s'\n", server->ListenSocket,
                              reference->Redirect, reference->Name);
        record = static_cast<ZYMOIsapiReference*>(
            CopyStructure(&place.root, &place.group, reference, sizeof *reference, ZYMO_HERE));
        if (record == nullptr) return kRegisterNoMemory;
        record->Next = nullptr;
        // The byte copy still points to the caller's lists. Clearing pointers and counts keeps the
        // record from sharing them and makes the copy steps below run.
        record->Description = nullptr;
        record->DescriptionCount = 0;
        record->Properties = nullptr;
        record->PropertiesCount = 0;
        record->Status = nullptr;
        record->StatusCount = 0;
        // The id joins the device id, six digits of time, two digits of a counter and the record's
        // address, so two records made in the same second still differ.
        if (record->ExtensionId[0] == '\0') {
            char time[8];
            char counter[4];
            MakeBase32Name(static_cast<uint32_t>(::time(nullptr)), 6, time);
            MakeBase32Name(NextUniqueNameCounter(), 2, counter);
            std::snprintf(record->ExtensionId, sizeof record->ExtensionId, "%s:%6.6s%2.2s:%p", server->DeviceId, time,
                          counter, static_cast<void*>(record));
        }
        // last is null only for an empty list, in which case the record becomes its head.
        if (last != nullptr)
            last->Next = record;
        else
            server->Extensions = record;
    }
    // From here on new and known records are treated alike. Name and Redirect of a known record
    // stay as they were.
    SetText(record->File, reference->File);
    SetText(record->Script, reference->Script);
    SetText(record->UrlBase, reference->UrlBase);
    record->Flags = reference->Flags;
    // A known record keeps its port, except that the removal mark is taken over.
    if (std::strcmp(reference->HostInetPort, kRemovedPortText) == 0) SetText(record->HostInetPort, kRemovedPortText);
    // True for a new record and for one whose list was freed above; a kept list is not copied
    // over.
    if (record->Description == nullptr && record->DescriptionCount == 0) {
        record->Description = CopyMessages(place, reference->DescriptionCount, reference->Description);
        // The count follows the pointer, so a failed copy leaves an empty list and not a count
        // without entries.
        record->DescriptionCount = record->Description != nullptr ? reference->DescriptionCount : 0;
    }
    if (record->Properties == nullptr && record->PropertiesCount == 0) {
        record->Properties = CopyEntries(place, reference->PropertiesCount, reference->Properties);
        record->PropertiesCount = record->Properties != nullptr ? reference->PropertiesCount : 0;
    }
    if (record->Status == nullptr && record->StatusCount == 0) {
        record->Status = CopyEntries(place, reference->StatusCount, reference->Status);
        record->StatusCount = record->Status != nullptr ? reference->StatusCount : 0;
    }
    // Runs after the fields and lists are set and the record is linked, because it may save the
    // list to the file. A new record counts as changed even if no entry point is bound.
    LoadIsapiReference(server, record, reference->HttpExtensionProc, isNew ? 1 : 0);
    if (std::strcmp(record->HostInetPort, kRemovedPortText) != 0) server->StateFlags |= kStateRegisterWithProxy;
    VlmZymoDebugCategoryOn(kDbgBasic | kDbgStartup) &&
        VlmZymoDebugPrint("VlmZymoRegisterIsapiReference[%dw]: %s\nUrlBase: %s/\n", server->ListenSocket, record->Name,
                          record->UrlBase);
    VlmZymoTouchConfiguration(server, 0);
    // Sets a running countdown back to 10 with each registration; a negative one is left alone.
    if (server->Countdown >= 0) server->Countdown = 10;
    if (recordOut != nullptr) *recordOut = record;
    return kRegisterOk;
}

// Binds entry to a record that has no entry point, and after a change asks for the version and
// saves. changed is the caller's wish to save in any case.
void LoadIsapiReference(WorkingSet* server, ZYMOIsapiReference* record, IsapiHttpExtensionProc entry, int changed) {
    // A record that names a File but has no entry point is only reported; entry is not used for
    // it.
    if (record->HttpExtensionProc == nullptr && record->File[0] != '\0') {
        VlmZymoDebugCategoryOn(kDbgIsapi) &&
            VlmZymoDebugPrint("LoadIsapiReference[%dw]: '%s' not loaded\n", server->ListenSocket, record->Name);
    } else {
        if (record->HttpExtensionProc == nullptr) {
            // An entry point that is already set is kept, so a later call with another entry does
            // not replace it.
            record->HttpExtensionProc = entry;
            changed = 1;
        }
        if (record->HttpExtensionProc != nullptr)
            VlmZymoDebugCategoryOn(kDbgIsapi | kDbgBasic) &&
                VlmZymoDebugPrint("LoadIsapiReference[%dw]: '%s' loaded\nUrlBase: '%s'\n", server->ListenSocket,
                                  record->Name, record->UrlBase);
    }
    if (changed) {
        // The version is fetched before saving, since VersionInfo is part of the file record.
        if (record->GetExtensionVersion != nullptr) record->GetExtensionVersion(&record->VersionInfo);
        // Script records are not part of the extension file, so a change to one needs no rewrite.
        if (!IsScriptRecord(record)) VlmZymoSaveIsapiExtension(server);
    }
}

// ---------------------------------------------------------------- extension files

void VlmZymoSaveIsapiExtension(WorkingSet* server) {
    // Writes the whole file anew from the list, one record after another with nothing between
    // them; the end of the file tells the reader to stop.
    const std::string prefix = OwnPrefix(server);
    char path[1024];
    ExtensionFileName(server, server->ConfigurationId, path, sizeof path);
    int fd = -1;
    for (ZYMOIsapiReference* record = server->Extensions; record != nullptr; record = record->Next) {
        // Records of other addresses or ports, and scripts, are left out. The comparison with
        // Redirect is exact, including case.
        if (prefix != record->Redirect || IsScriptRecord(record)) continue;
        // The file is opened at the first record that qualifies, as opening cuts it to nothing.
        // Without such a record it is not touched.
        if (fd < 0) {
            fd = VlmZymoOpenSharedFileWithWait(path, O_RDWR | O_CREAT | O_TRUNC, kLockWrite, kConfigFileMode,
                                               kSharedFileWaitSeconds);
            if (fd < 0) return;
            VlmZymoDebugCategoryOn(kDbgBasic) && VlmZymoDebugPrint("VlmZymoSaveIsapiExtension: %s\n", path);
        }
        VlmZymoDebugCategoryOn(kDbgConfiguration) &&
            VlmZymoDebugPrint("VlmZymoSaveIsapiExtension: isapi->Name '%s'\n", record->Name);
        std::string bytes = FileRecord(record);
        VlmZymoWriteStructure(bytes.data(), static_cast<int>(bytes.size()), fd, "VlmZymoSaveIsapiExtension");
    }
    if (fd >= 0) close(fd);
}

// Registers the records of the file for id again. A port of -1 marks them as removed, 0 deletes
// the file, and another value moves them to that port if it is bound.
void VlmZymoReloadIsapiExtension(WorkingSet* server, uint32_t id, int port) {
    const char* name = "VlmZymoReloadIsapiExtension";
    char path[1024];
    ExtensionFileName(server, id, path, sizeof path);
    VlmZymoDebugCategoryOn(kDbgBasic | kDbgPort) && VlmZymoDebugPrint("%s: %s\n", name, path);
    // Callers hold critical section 4 and the configuration file's lock: a missing file is
    // not created just to be read, and an empty one is not waited for.
    std::string bytes;
    int fd = VlmZymoOpenSharedFileWithWait(path, O_RDWR, kLockWrite, kConfigFileMode, kSharedFileWaitSeconds);
    if (fd < 0) return;
    bool read = ReadWholeFile(fd, &bytes);
    close(fd);
    if (!read || bytes.empty()) return;
    VlmZymoDebugCategoryOn(kDbgInformation) && VlmZymoDebugPrint("%s: loaded\n", name);
    // What is read goes into a pool group of its own, which one call at the end can clear
    // whichever way the loop was left.
    PoolPlace place{static_cast<int>(server->PoolRoot), kNewPoolGroup};
    FileReader in(bytes, place);
    ZYMOIsapiReference record{};
    uint32_t firstSize = 0;
    // A file of fewer than 4 bytes leaves firstSize at 0 and is then refused by the length test.
    std::memcpy(&firstSize, bytes.data(), bytes.size() >= 4 ? 4 : 0);
    char hostName[260] = {};
    // 1736 is where FileRecord puts HostName: 4 for the size, 4 x 260 for the first texts, 12 x 4
    // for the numbers, 4 + 256 for the version, 60, 64 and 260. A changed field before it changes
    // this offset.
    if (bytes.size() >= kFileReferenceSize) std::memcpy(hostName, bytes.data() + 1736, sizeof hostName - 1);
    // A file that is too short or carries another host name is deleted, not registered.
    if (bytes.size() < firstSize || bytes.size() < kFileReferenceSize || std::strcmp(hostName, server->HostName) != 0) {
        VlmZymoDebugPrint("%s: invalid (%d > %d) || ('%s' != '%s')\n", name, static_cast<int>(firstSize),
                          static_cast<int>(bytes.size()), hostName, server->HostName);
        unlink(path);
    } else {
        // A damaged record ends the loop as the end of the file does; records registered before it
        // stay registered.
        for (ReadResult result = ReadFileRecord(in, &record); result == ReadResult::kRecord;
             result = ReadFileRecord(in, &record)) {
            if (port == -1) {
                // The address and Redirect from the file are kept in this case, so the key still
                // names the old place.
                SetText(record.HostInetPort, kRemovedPortText);
            } else if (port == 0) {
                VlmZymoDebugCategoryOn(kDbgPort) && VlmZymoDebugPrint("%s: port is 0\n", name);
                unlink(path);
                break;
            } else {
                // Cleared so that FindIsapi builds both again from this server's address and the
                // new port; the old Redirect would still contain the old port.
                record.HostInetAddress[0] = '\0';
                record.Redirect[0] = '\0';
                SetText(record.HostInetPort, std::to_string(port).c_str());
                // With nothing listening on the port the file is out of date, so it is deleted and
                // the rest is not read.
                if (!VlmZymoIsPortBound(static_cast<uint32_t>(port), server)) {
                    VlmZymoDebugCategoryOn(kDbgPort) && VlmZymoDebugPrint("%s: remove %s\n", name, path);
                    unlink(path);
                    break;
                }
                VlmZymoDebugCategoryOn(kDbgPort) && VlmZymoDebugPrint("%s: bound\n", name);
                // For the server's own port there is nothing to take over, and the file stays.
                if (static_cast<uint32_t>(port) == CurrentPort(server)) break;
            }
            ZYMOIsapiReference* registered = nullptr;
            if (VlmZymoRegisterIsapiReference(server, &record, &registered) != kRegisterOk) break;
        }
    }
    // Registration has copied the lists into the server's pool, so the texts read here can go. An
    // unchanged group means that nothing was allocated and there is nothing to clear.
    if (place.group != kNewPoolGroup) VlmZymoClearPool(place.root, place.group, ZYMO_HERE);
}

// Tells whether the file for id holds a record with the same port and name. A file that cannot be
// opened or read counts as not containing it, and a damaged record ends the search.
int VlmZymoIsExtensionInFile(WorkingSet* server, uint32_t id, const ZYMOIsapiReference* reference) {
    char path[1024];
    ExtensionFileName(server, id, path, sizeof path);
    int fd = VlmZymoOpenSharedFileWithWait(path, O_RDONLY, kLockWrite, kConfigFileMode, kSharedFileWaitSeconds);
    if (fd < 0) return 0;
    std::string bytes;
    bool read = ReadWholeFile(fd, &bytes);
    close(fd);
    if (!read) return 0;
    PoolPlace place{static_cast<int>(server->PoolRoot), kNewPoolGroup};
    FileReader in(bytes, place);
    ZYMOIsapiReference record{};
    int found = 0;
    while (found == 0 && ReadFileRecord(in, &record) == ReadResult::kRecord)
        found = std::atoi(record.HostInetPort) == std::atoi(reference->HostInetPort) &&
                OSStrICmp(record.Name, reference->Name) == 0;
    // The comparison needs the records only briefly, so their texts are dropped before returning.
    if (place.group != kNewPoolGroup) VlmZymoClearPool(place.root, place.group, ZYMO_HERE);
    return found;
}

// ---------------------------------------------------------------- lookups

ZYMOIsapiReference* FindExtensionByUrl(WorkingSet* server, const char* url) {
    // Gives the record that serves a URL, or null. The key holds just the URL as its name;
    // FindIsapi adds the server's own host, address and port.
    if (server == nullptr || url == nullptr) return nullptr;
    ZYMOIsapiReference key{};
    key.Size = kIsapiReferenceSize;
    SetText(key.Name, url);
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // Flags 3 allow both fallbacks: first a record whose name begins the URL, then the root record
    // of the address.
    ZYMOIsapiReference* record = FindIsapi(server, &key, nullptr, 3);
    // A record without an entry point gets the generic proxy. LoadIsapiReference refuses this when
    // the record names a File, so the result may still have none.
    if (record != nullptr && record->HttpExtensionProc == nullptr)
        LoadIsapiReference(server, record, VlmZymoGenericProxyServer, 0);
    return record;
}

ZYMOIsapiReference* RegisterScriptExtension(HTTPRequest* request) {
    if (request == nullptr || request->CGIReference == nullptr || request->Server == nullptr) return nullptr;
    WorkingSet* server = request->Server;
    ZYMOIsapiReference key{};
    key.Size = kIsapiReferenceSize;
    char folder[1024];
    char name[1024];
    std::string reference(request->CGIReference);
    // OSSplitPath writes into fixed buffers of this size, so a reference that would not fit with
    // its zero byte is turned away first.
    if (reference.size() >= sizeof folder) return nullptr;
    OSSplitPath(reference.c_str(), folder, name);
    SetText(key.Name, name);
    SetText(key.Script, reference.c_str());
    SetText(key.File, (std::string(server->StartRecord->ExtensionBase) + reference).c_str());
    SetText(key.UrlBase, (std::string(server->StartRecord->ExtensionBase) + "/" + name).c_str());
    // The lock covers the search, the count and the registration, so two requests for one script
    // cannot both add it.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // A script is registered once; past the bound nothing more is registered.
    size_t scripts = 0;
    for (ZYMOIsapiReference* known = server->Extensions; known != nullptr; known = known->Next) {
        if (!IsScriptRecord(known)) continue;
        // A known script is returned as it is, without a new registration; this also works when
        // the bound has been reached.
        if (OSStrICmp(known->Script, key.Script) == 0) return known;
        ++scripts;
    }
    if (scripts >= kMaxScriptExtensions) return nullptr;
    ZYMOIsapiReference* record = nullptr;
    VlmZymoRegisterIsapiReference(server, &key, &record);
    // Stays null when the registration failed, as recordOut is cleared at its start.
    return record;
}

// Unlinks a record and frees it with its lists, then returns the one that followed, so a walk can
// go on. Pass lock as 0 when kCsWorkingSet is already held.
ZYMOIsapiReference* VlmZymoRemoveExtension(WorkingSet* server, ZYMOIsapiReference* record, int lock) {
    if (lock) OSCriticalSection(kCsWorkingSet, ZYMO_HERE);
    // Walking the links and not the records lets the head be removed like any other record.
    ZYMOIsapiReference** link = &server->Extensions;
    while (*link != nullptr && *link != record) link = &(*link)->Next;
    // Read before the free, since the record is gone afterwards. The record must still be valid
    // memory even if it is not in the list.
    ZYMOIsapiReference* next = record->Next;
    if (*link == record) {
        *link = next;
        VlmZymoFreeZYMOMessage(&record->DescriptionCount, &record->Description);
        FreeEntries(&record->PropertiesCount, &record->Properties);
        FreeEntries(&record->StatusCount, &record->Status);
        VlmZymoFreeMemory(record, ZYMO_HERE);
    }
    if (lock) OSEndCriticalSection(kCsWorkingSet, ZYMO_HERE);
    return next;
}

void VlmZymoFreeExtensionList(WorkingSet* server) {
    // Takes the head each time until the list is empty; the lock is held here, so the calls pass
    // 0.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    while (server->Extensions != nullptr) VlmZymoRemoveExtension(server, server->Extensions, 0);
}

// Chooses the extension for a CIM request: the one named after the namespace in the CIMObject
// header, else the first marked as default, else null.
ZYMOIsapiReference* VlmZymoMapCIMOMNamespaceToExtension(HTTPRequest* request) {
    const char* name = "VlmZymoMapCIMOMNamespaceToExtension";
    constexpr const char* kPrefix = "root/tarvex/";
    if (request == nullptr || request->Server == nullptr) return nullptr;
    WorkingSet* server = request->Server;
    VlmZymoDebugCategoryOn(kDbgCimomSupport) && VlmZymoDebugPrint("%s:  Extracting namespace from request\n", name);
    std::string space;
    for (ZymoHeaderEntry* header = request->Headers; header != nullptr; header = header->Next) {
        if (header->Name == nullptr || header->Value == nullptr || OSStrICmp(header->Name, "CIMObject") != 0) continue;
        const char* value = header->Value;
        while (*value == ' ' || *value == '\t') ++value;
        if (std::strlen(value) > 13 && OSStrNICmp(value, kPrefix, std::strlen(kPrefix)) == 0) {
            // Keeps what follows the prefix, at most 259 characters: "root/tarvex/Storage" gives
            // "Storage".
            space = std::string(value + std::strlen(kPrefix)).substr(0, 259);
            VlmZymoDebugCategoryOn(kDbgCimomSupport) &&
                VlmZymoDebugPrint("%s: CIMObject '%s' -> Namespace '%s'\n", name, value, space.c_str());
        }
        // Only the first CIMObject header with a value counts, even when it does not have the
        // expected prefix.
        break;
    }
    VlmZymoDebugCategoryOn(kDbgCimomSupport) && VlmZymoDebugPrint("%s:  Namespace found '%s'\n", name, space.c_str());
    ZYMOIsapiReference* chosen = nullptr;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        ZYMOIsapiReference* fallback = nullptr;
        for (ZYMOIsapiReference* record = server->Extensions; record != nullptr; record = record->Next) {
            // The first default is remembered while the walk goes on, because a later record may
            // still match the namespace.
            if ((record->Flags & kExtensionCimomDefault) && fallback == nullptr) {
                fallback = record;
                VlmZymoDebugCategoryOn(kDbgCimomSupport) &&
                    VlmZymoDebugPrint("%s:  Default CIMOM Request Handler %s found\n", name, record->Name);
            }
            // Names in the list begin with a slash, so the comparison starts one character in:
            // "Storage" finds "/storage".
            if (!space.empty() && record->Name[0] != '\0' && OSStrICmp(record->Name + 1, space.c_str()) == 0) {
                chosen = record;
                VlmZymoDebugCategoryOn(kDbgCimomSupport) &&
                    VlmZymoDebugPrint("%s:  Matching extension '%s' found\n", name, record->Name);
                break;
            }
        }
        if (chosen == nullptr && fallback != nullptr) {
            chosen = fallback;
            VlmZymoDebugCategoryOn(kDbgCimomSupport) &&
                VlmZymoDebugPrint("%s:  Using default CIMOM handler extension '%s'\n", name, chosen->Name);
        } else if (chosen == nullptr) {
            VlmZymoDebugCategoryOn(kDbgCimomSupport) &&
                VlmZymoDebugPrint("%s: No matching extension or default handler for namespace '%s'\n", name,
                                  space.c_str());
        }
        // Binds the generic proxy while the lock is still held, as FindExtensionByUrl does.
        if (chosen != nullptr && chosen->HttpExtensionProc == nullptr)
            LoadIsapiReference(server, chosen, VlmZymoGenericProxyServer, 0);
    }
    return chosen;
}

// Changes the texts, the condition and the status of one named status entry, and returns 1 if
// something differed. Null pointers leave their part alone; an unknown extension or status name
// gives 0.
int VlmZymoUpdateExtensionStatus(WorkingSet* server, const char* extensionName, const char* statusName,
                                 uint32_t messageCount, const ZYMOMessage* messages, const uint32_t* condition,
                                 const uint32_t* status) {
    if (server == nullptr || extensionName == nullptr || statusName == nullptr) return 0;
    bool changed = false;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        ZYMOIsapiReference* record = server->Extensions;
        while (record != nullptr && OSStrICmp(record->Name, extensionName) != 0) record = record->Next;
        if (record == nullptr || record->Status == nullptr) return 0;
        IsapiStatus* entry = nullptr;
        // Stops at the closing entry of Size 0 as well as at the count. If a name occurs twice,
        // the later entry is used.
        for (uint32_t i = 0; i < record->StatusCount && record->Status[i].Size != 0; ++i)
            if (record->Status[i].Name != nullptr && OSStrICmp(record->Status[i].Name, statusName) == 0)
                entry = &record->Status[i];
        if (entry == nullptr) return 0;
        PoolPlace place = ServerPlace(server);
        // A list that fails the check is ignored, but condition and status are still applied.
        if (messages != nullptr && CheckMessageList(messageCount, messages)) {
            // With another number of messages the whole list is replaced; with the same number,
            // texts are exchanged language by language.
            if (messageCount != entry->DescriptionCount) {
                VlmZymoFreeZYMOMessage(&entry->DescriptionCount, &entry->Description);
                entry->Description = CopyMessages(place, messageCount, messages);
                entry->DescriptionCount = messageCount;
                changed = true;
            } else {
                // i + 1 < messageCount leaves out the closing entry: a count of 3 compares indexes
                // 0 and 1. A language the entry does not have is passed over.
                for (uint32_t i = 0; i + 1 < messageCount; ++i)
                    for (uint32_t j = 0; j + 1 < entry->DescriptionCount; ++j) {
                        ZYMOMessage& own = entry->Description[j];
                        if (own.Language == nullptr || messages[i].Language == nullptr ||
                            OSStrICmp(own.Language, messages[i].Language) != 0)
                            continue;
                        const char* content = messages[i].Content != nullptr ? messages[i].Content : "";
                        // Equal texts are left alone, so repeating the same update does not count
                        // as a change.
                        if (own.Content != nullptr && std::strcmp(own.Content, content) == 0) continue;
                        // The old text is freed before its replacement is copied; content belongs
                        // to the caller's list, so it must not be this entry's own text.
                        FreeText(own.Content);
                        own.Content = CopyText(place, content);
                        changed = true;
                    }
            }
        }
        if (condition != nullptr && *condition != entry->Condition) {
            entry->Condition = *condition;
            changed = true;
        }
        if (status != nullptr && *status != entry->Status) {
            entry->Status = *status;
            changed = true;
        }
    }
    // The file is rewritten only after a real change, so frequent reports of an unchanged state
    // cost no file access.
    if (changed) VlmZymoSaveIsapiExtension(server);
    return changed ? 1 : 0;
}
