// Plug-in table of a hardware class, the parser of its configuration section, and the
// request dispatcher ServiceReq.
#include "HWClass.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "ConfigFile.h"
#include "Status.h"

namespace infomgr {
namespace {

// Loads the plug-ins named in a class's configuration section into consecutive slots and turns
// each request code into a call of one slot's entry point. Enumerating host controllers walks the
// slots and notes in each slot's base the index where its controllers ended, so that the caller's
// running index can be reduced to a plug-in's own. A found device's path keeps the plug-in's entry
// pointer, by which later requests find their slot again. The current slot is shared by all calls:
// enumerations below a controller go to it, so SelectPlugin or a request along that controller's
// path must set it first.
constexpr const char* kSectionNames[] = {"kInfoMgrObjectFibreChannel", "kInfoMgrObjectHostArray",
                                         "kInfoMgrObjectHostSCSI", "kInfoMgrObjectSystem"};
constexpr char kPluginSuffix[] = ".so";
constexpr IM_DWORD kRegNewDiskSize = sizeof(IM_REGNEWDISK);

// Tests a numeric range, so a code inserted between these two becomes pathless: it may come with a
// null path, goes to slot 0 and writes no path back.
bool IsPathlessCode(IM_DWORD code) { return code >= IM_CMD_GET_SYSTEM_VERSION && code <= IM_CMD_DELETE_ENV_VARIABLE; }
// The SCSI code for host controllers lies outside the consecutive range and needs its own test.
bool IsPassThroughCode(IM_DWORD code) {
    return (code >= IM_CMD_BMIC_HOST_CTLR && code <= IM_CMD_SCSI_LOG_DRIVE) || code == IM_CMD_SCSI_HOST_CTLR;
}
// Decides which structure the caller's buffer is read as. A pass-through code not listed here is
// taken for a SCSI request.
bool IsBmicCode(IM_DWORD code) { return code == IM_CMD_BMIC_HOST_CTLR || code == IM_CMD_BMIC_REMOTE_CTLR; }

// Bytes zero-filled in the caller's buffer before the request (0: the buffer is not cleared).
IM_DWORD ClearedSize(IM_DWORD code) {
    switch (code) {
        case IM_CMD_ENUM_HOST_CTLR: return sizeof(IM_HC_DETAILS);
        case IM_CMD_ENUM_REMOTE_CTLR:
        case IM_CMD_ENUM_REMOTE_DEVICE: return sizeof(IM_RC_DETAILS);
        case IM_CMD_ENUM_CHASSIS: return sizeof(IM_CH_DETAILS);
        case IM_CMD_ENUM_PHYS_DRIVE: return sizeof(IM_PHY_DRV_DETAILS);
        case IM_CMD_ENUM_LOG_DRIVE: return sizeof(IM_LOG_DRV_DETAILS);
        case IM_CMD_GET_HOST_DEVICE_INFO: return sizeof(IM_HOST_DEVICE_INFO);
        case IM_CMD_GET_HOST_FIBRE_INFO:
        case IM_CMD_GET_REMOTE_FIBRE_INFO: return sizeof(IM_FIBRE_DEVICE_INFO);
        case IM_CMD_GET_PRESENCE: return sizeof(IM_PRESENCE_INFO);
        case IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR:
        case IM_CMD_GET_LOG_DRIVE_SCSI_ADDR: return sizeof(IM_SCSI_ADDR_INFO);
        case IM_CMD_GET_REMOTE_DEVICE_INFO: return sizeof(IM_REMOTE_DEVICE_INFO);
        case IM_CMD_GET_DRIVE_DETAILS: return sizeof(IM_DRIVE_DETAILS);
        case IM_CMD_DEREGISTER_LOG_DRIVE:
        case IM_CMD_REGISTER_LOG_DRIVE: return sizeof(IM_DEREGDISK);
        default:
            // The version codes are consecutive and share one record. A code whose buffer carries
            // input for the plug-in must end up with 0, or that input would be wiped before the
            // call.
            if (code >= IM_CMD_GET_HOST_CTLR_VERSION && code <= IM_CMD_GET_ENV_VERSION) return sizeof(IM_VER_INFO);
            return 0;
    }
}

// Bytes of the answer examined for presence: what the caller handed over for the code.
IM_DWORD AnswerSize(IM_DWORD code) {
    switch (code) {
        case IM_CMD_DEREGISTER_LOG_DRIVE: return 26;
        case IM_CMD_REGISTER_LOG_DRIVE:
        case IM_CMD_REGISTER_NEW_DISK: return kRegNewDiskSize;
        case IM_CMD_READ_ENV_VARIABLE:
        case IM_CMD_WRITE_ENV_VARIABLE:
        case IM_CMD_DELETE_ENV_VARIABLE: return sizeof(IM_EV_DATA);
        default: return ClearedSize(code);
    }
}

// Private copies of one pass-through request, released when the request returns.
struct PassThrough {
    std::vector<IM_BYTE> data;
    std::vector<IM_BYTE> cdb;
    IM_SCSI_RETURN_DATA ret{};
    IM_ADDL_DATA addl{};
    IM_PASSTHRU_BUF buf{};
    IM_DWORD callerDataSize = 0;
    IM_DWORD callerSenseRoom = 0;
};

// Must run before SetUpReturn, which takes the address of the copied data. A size of zero is valid
// with a null source; a nonzero size with a null source is refused before the plug-in is called.
INFOMGR_STATUS CopyData(PassThrough& pt, const void* source, IM_DWORD size) {
    pt.callerDataSize = size;
    if (size == 0) return INFOMGR_STATUS_SUCCESS;
    if (source == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    pt.data.assign(static_cast<const IM_BYTE*>(source), static_cast<const IM_BYTE*>(source) + size);
    return INFOMGR_STATUS_SUCCESS;
}

// The caller's sizes are kept apart from ret because the plug-in may overwrite the lengths there,
// and CopyBack needs the original limits.
void SetUpReturn(PassThrough& pt, IM_DWORD senseRoom, IM_BYTE deviceStatus, IM_WORD commandStatus) {
    pt.callerSenseRoom = senseRoom;
    pt.ret.pBuf = pt.data.empty() ? nullptr : pt.data.data();
    pt.ret.dwBufferLength = pt.callerDataSize;
    pt.ret.wSenseInfoLength = static_cast<IM_WORD>(senseRoom);
    pt.ret.bDeviceStatus = deviceStatus;
    pt.ret.wCommandStatus = commandStatus;
    pt.buf.pIoBuffer = &pt.ret;
    pt.buf.bIoBufferSize = sizeof(IM_SCSI_RETURN_DATA);
    pt.buf.pAddlIoBuffer = &pt.addl;
    pt.buf.bAddlIoBufferSize = sizeof(IM_ADDL_DATA);
}

// Builds the command block from the request's fields, while the data is copied in for reads as
// well as writes. Bytes that are not set below stay zero from the assign.
INFOMGR_STATUS PrepareBmic(PassThrough& pt, const INFOMGR_BMIC_REQUEST& b, IM_DWORD direction) {
    INFOMGR_STATUS st = CopyData(pt, b.pIOBuffer, b.dwIOBufferSize);
    if (st != INFOMGR_STATUS_SUCCESS) return st;
    SetUpReturn(pt, b.dwBMICResultSize, b.bDeviceStatus, b.wCommandStatus);
    pt.cdb.assign(IM_BMIC_CDB_SIZE, 0);
    // Every direction other than read gets the write opcode.
    pt.cdb[0] = direction == kInfoMgrDirectionRead ? IM_BMIC_OPCODE_READ : IM_BMIC_OPCODE_WRITE;
    pt.cdb[1] = b.bLUN;
    // The details go in with the high byte first: 0x01020304 fills bytes 2 to 5 with 1, 2, 3, 4.
    pt.cdb[2] = static_cast<IM_BYTE>(b.dwDetails >> 24);
    pt.cdb[3] = static_cast<IM_BYTE>(b.dwDetails >> 16);
    pt.cdb[4] = static_cast<IM_BYTE>(b.dwDetails >> 8);
    pt.cdb[5] = static_cast<IM_BYTE>(b.dwDetails);
    pt.cdb[6] = b.bCommand;
    pt.addl.dwTimeout = b.dwTimeoutInSec;
    pt.addl.bReadWriteFlag = static_cast<IM_BYTE>(direction);
    pt.addl.dwFlags = 0;
    pt.buf.pCDB = pt.cdb.data();
    pt.buf.bCdbSize = IM_BMIC_CDB_SIZE;
    return INFOMGR_STATUS_SUCCESS;
}

// Differs from the BMIC case in that the caller supplies the command block, which is copied as it
// is, and the flags.
INFOMGR_STATUS PrepareScsi(PassThrough& pt, const INFOMGR_SCSI_REQUEST& s, IM_DWORD direction) {
    INFOMGR_STATUS st = CopyData(pt, s.pIOBuffer, s.dwIOBufferSize);
    if (st != INFOMGR_STATUS_SUCCESS) return st;
    // Checked before the copy further down, which would otherwise read from a null pointer; an
    // empty command block may have one.
    if (s.bCDBSize != 0 && s.pCDB == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    SetUpReturn(pt, s.dwSCSIResultSize, s.bDeviceStatus, s.wCommandStatus);
    if (s.bCDBSize != 0)
        pt.cdb.assign(static_cast<const IM_BYTE*>(s.pCDB), static_cast<const IM_BYTE*>(s.pCDB) + s.bCDBSize);
    pt.addl.dwTimeout = s.dwTimeoutInSec;
    pt.addl.bReadWriteFlag = static_cast<IM_BYTE>(direction);
    pt.addl.dwFlags = s.dwHostSCSIFlags;
    pt.buf.pCDB = pt.cdb.empty() ? nullptr : pt.cdb.data();
    pt.buf.bCdbSize = s.bCDBSize;
    return INFOMGR_STATUS_SUCCESS;
}

// Copies back no more than the caller handed over: sense bounded by its sense room and
// by 40, data by its original buffer length.
template <typename Request>
void CopyBack(const PassThrough& pt, Request& r, void* senseBuffer, IM_DWORD& senseSize, void* ioBuffer,
              IM_DWORD& ioSize) {
    if (senseBuffer != nullptr) {
        // With 64 sense bytes reported and room for 32, 32 are copied; with room for 100, the
        // limit of 40 applies. Without a sense buffer the caller's size is left as it was.
        IM_DWORD n = std::min<IM_DWORD>({pt.ret.wSenseInfoLength, IM_MAX_SENSE_LENGTH, pt.callerSenseRoom});
        std::memcpy(senseBuffer, pt.ret.abSenseInfo, n);
        senseSize = n;
    }
    // The plug-in may report more data than it was given room for, so the private copy's own size
    // is the upper limit for reading it.
    IM_DWORD n = std::min(pt.ret.dwBufferLength, pt.callerDataSize);
    if (n != 0 && ioBuffer != nullptr) std::memcpy(ioBuffer, pt.data.data(), n);
    ioSize = n;
    r.bDeviceStatus = pt.ret.bDeviceStatus;
    r.wCommandStatus = pt.ret.wCommandStatus;
}

}  // namespace

// Class types count from 1 while the table counts from 0; a type outside 1 to 4 gives null, which
// Initialize takes as a class without plug-ins.
const char* SectionName(IM_DWORD classType) {
    return classType >= 1 && classType <= 4 ? kSectionNames[classType - 1] : nullptr;
}

// The folder of this library, where the shipped plug-ins lie; empty when unknown.
std::string OwnFolder() {
    // Looks up the address of a function defined here, so the answer is the file this code was
    // loaded from and not the program. A file path of "/a/b/lib.so" gives "/a/b".
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DlopenPlugin), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

PluginLibrary DlopenPlugin(const std::string& name) {
    PluginLibrary lib;
    void* handle = dlopen(name.c_str(), RTLD_LAZY);
    // The loader's search for a bare name includes this library's own folder through its
    // run path, which an interposed dlopen (the sanitizers') loses: look there then.
    if (handle == nullptr && name.find('/') == std::string::npos) {
        const std::string folder = OwnFolder();
        // Tried for bare names only, because dlopen takes a name with a slash as a path and does
        // not search for it.
        if (!folder.empty()) handle = dlopen((folder + "/" + name).c_str(), RTLD_LAZY);
    }
    if (handle == nullptr) return lib;
    // Opening and finding the entry point are reported separately: a library without the symbol
    // counts as opened and has a null entry. The handle is not stored, so the library stays
    // loaded, as the entry pointers kept in slots and paths require.
    lib.opened = true;
    lib.entry = reinterpret_cast<PIM_SERVICE_REQUEST>(dlsym(handle, IM_SERVICE_REQUEST_SYMBOL));
    return lib;
}

// The loader is in place before Initialize runs, since loading the section calls it.
CHWClass::CHWClass(IM_DWORD classType, PluginLoader loader) : loader_(std::move(loader)) { Initialize(classType); }

// Returns the position of the first match counted from 1, or 0 for none, so ".so" in "fake0.so"
// gives 6. For "[" the result is also the offset of the text behind the bracket. A lower-case
// pattern letter matches both cases, an upper-case one only itself.
int CHWClass::Parse(const char* line, const char* pattern) {
    size_t n = std::strlen(pattern);
    if (n == 0) return 0;
    for (size_t i = 0; line[i] != '\0'; ++i) {
        size_t k = 0;
        while (k < n && line[i + k] != '\0' &&
               (line[i + k] == pattern[k] ||
                line[i + k] == static_cast<char>(std::toupper(static_cast<unsigned char>(pattern[k])))))
            ++k;
        if (k == n) return static_cast<int>(i) + 1;
    }
    return 0;
}

// Tells whether any of the first n bytes is nonzero, which is how an answer is told from an empty
// record. n must fit an IM_WORD, as the count is narrowed to it.
bool CHWClass::StringCompare(const void* buffer, IM_DWORD n) {
    const IM_BYTE* p = static_cast<const IM_BYTE*>(buffer);
    IM_WORD count = static_cast<IM_WORD>(n);
    for (IM_WORD i = 0; i < count; ++i)
        if (p[i] != 0) return true;
    return false;
}

// Empties the table before reading, so an unknown class or a configuration file that cannot be
// opened leaves an object without plug-ins, not one with old entries.
void CHWClass::Initialize(IM_DWORD classType) {
    classType_ = classType;
    currentSlot_ = 0;
    loaded_ = 0;
    for (std::string& name : libraryNames_) name.clear();
    slots_ = {};
    if (SectionName(classType) == nullptr) return;
    FilePtr file = OpenConfigFile();
    if (!file) return;
    LoadSection(file.get());
}

void CHWClass::LoadSection(std::FILE* file) {
    const std::string section = SectionName(classType_);
    char line[kNameSlotSize];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        int open = Parse(line, "[");
        if (open == 0) continue;
        const char* p = line + open;
        size_t len = 0;
        while (std::isalpha(static_cast<unsigned char>(p[len]))) ++len;
        // Compares the whole run of letters behind the bracket, case included, so a longer name
        // that merely begins with the section's name does not match.
        if (section.compare(0, std::string::npos, p, len) != 0) continue;

        // Inside the class's section, up to the next line starting with "[", which is consumed.
        for (;;) {
            std::memset(line, 0, sizeof line);
            if (std::fgets(line, sizeof line, file) == nullptr || line[0] == '[') break;
            if (Parse(line, kPluginSuffix) == 0) continue;
            // Cuts the name at the first comma, blank or line end, so "fake0.so, text" loads
            // fake0.so. A line that starts with a blank gives an empty name and is skipped.
            std::string name(line, std::strcspn(line, ", \r\n"));  // a CR LF line end ends it too
            if (loaded_ >= kMaxPlugins || name.empty()) continue;
            PluginLibrary lib = loader_(name);
            // A library that cannot be opened takes no slot, so the loaded ones stay consecutive
            // and in the order of the file.
            if (!lib.opened) continue;
            libraryNames_[loaded_] = name;
            slots_[loaded_].entry = lib.entry;
            ++loaded_;
        }
        if (loaded_ < kMaxPlugins) libraryNames_[loaded_].clear();
    }
}

// Finds the caller index at which the given slot's controllers begin. Slots with base 0 are passed
// over because they had no controllers: with bases 2 and 0 in slots 0 and 1, slot 2 starts at 2.
IM_DWORD CHWClass::BaseBelow(IM_DWORD slot) const {
    for (IM_DWORD k = slot; k-- > 0;)
        if (slots_[k].base != 0) return slots_[k].base;
    return 0;
}

INFOMGR_STATUS CHWClass::CallSlot(IM_DWORD slot, IM_REQUEST& request, IM_WORD callerIndex) {
    // Only the request's copy of the path gets the reduced index. With a base of 2 below the slot,
    // the caller's index 3 reaches the plug-in as 1.
    request.stDevPath.wHostCtlrIndex = static_cast<IM_WORD>(callerIndex - BaseBelow(slot));
    return slots_[slot].entry(&request);
}

// Makes the slot of a known entry pointer the current one for the enumerations that follow; when
// none matches, the current slot stays as it was.
bool CHWClass::SelectPlugin(IM_PVOID entry) {
    for (IM_DWORD slot = 0; slot < kMaxPlugins && slots_[slot].entry != nullptr; ++slot) {
        if (reinterpret_cast<IM_PVOID>(slots_[slot].entry) != entry) continue;
        currentSlot_ = slot;
        return true;
    }
    return false;
}

// Asks only the current slot, without moving on to the next. The buffer must be zeroed beforehand,
// since a success with an empty record means that there is no further device.
INFOMGR_STATUS CHWClass::EnumerateOnce(IM_REQUEST& request, IM_DEVICEPATH* path, void* buffer, IM_DWORD* length) {
    if (currentSlot_ >= kMaxPlugins || slots_[currentSlot_].entry == nullptr) return INFOMGR_STATUS_NOT_FOUND;
    request.stDevPath = *path;
    int status = CallSlot(currentSlot_, request, path->wHostCtlrIndex);
    if (status != 0) return EvaluateError(status);
    if (!StringCompare(buffer, std::min(*length, AnswerSize(request.stCmdBuf.wCommand))))
        return INFOMGR_STATUS_NOT_FOUND;
    *length = request.stCmdBuf.dwBufferLength;
    // Written on success only; ServiceReq later finds the slot by this pointer.
    path->stSharedLibraryIndex.pIM_SOIndex = reinterpret_cast<IM_PVOID>(slots_[currentSlot_].entry);
    return INFOMGR_STATUS_SUCCESS;
}

// Continues from the current slot and never returns to an earlier one, so indices have to come in
// rising order. If slot 0 has two controllers, index 2 gets an empty answer there, base 2 is
// recorded, and slot 1 is asked for its index 0 within the same call.
INFOMGR_STATUS CHWClass::EnumerateHostControllers(IM_REQUEST& request, IM_DEVICEPATH* path, void* buffer,
                                                  IM_DWORD* length) {
    const IM_WORD callerIndex = path->wHostCtlrIndex;
    const IM_DWORD answerSize = std::min<IM_DWORD>(*length, sizeof(IM_HC_DETAILS));
    while (currentSlot_ < kMaxPlugins) {
        Slot& slot = slots_[currentSlot_];
        if (slot.entry == nullptr) return INFOMGR_STATUS_NOT_FOUND;
        // Record and length are set up again for each slot, because the plug-in asked before may
        // have changed both.
        std::memset(buffer, 0, sizeof(IM_HC_DETAILS));
        request.stDevPath = *path;
        request.stCmdBuf.dwBufferLength = *length;
        IM_WORD reduced = static_cast<IM_WORD>(callerIndex - BaseBelow(currentSlot_));
        int status = CallSlot(currentSlot_, request, callerIndex);
        bool answered = StringCompare(buffer, answerSize);
        if (status != 0) {
            // A plug-in that fails records no base.
            ++currentSlot_;
            // When a failing plug-in has still written to the record, the next slot gets a single
            // try and its result is final; with an untouched record the walk goes on.
            if (answered) {
                std::memset(buffer, 0, sizeof(IM_HC_DETAILS));
                request.stCmdBuf.dwBufferLength = *length;
                return EnumerateOnce(request, path, buffer, length);
            }
            continue;
        }
        if (answered) {
            *length = request.stCmdBuf.dwBufferLength;
            path->stSharedLibraryIndex.pIM_SOIndex = reinterpret_cast<IM_PVOID>(slot.entry);
            return INFOMGR_STATUS_SUCCESS;
        }
        // An empty answer to a plug-in's own index 0 means it has no controllers, and the 0 also
        // replaces a base left from an earlier enumeration. Otherwise the caller's index is where
        // the next slot begins.
        slot.base = reduced == 0 ? 0 : callerIndex;
        ++currentSlot_;
    }
    return INFOMGR_STATUS_NOT_FOUND;
}

INFOMGR_STATUS CHWClass::ServiceReq(IM_DWORD code, IM_DEVICEPATH* path, IM_DWORD direction, void* buffer,
                                    IM_DWORD* length) {
    const bool pathless = IsPathlessCode(code);
    if ((path == nullptr && !pathless) || buffer == nullptr || length == nullptr)
        return INFOMGR_STATUS_INVALID_PARAMETER;
    // Unknown codes count as done, without a call and with the buffer unchanged; null arguments
    // have been refused before this.
    if (code == 0 || code > IM_CMD_LAST) return INFOMGR_STATUS_SUCCESS;

    IM_REQUEST request{};
    if (path != nullptr && !pathless) request.stDevPath = *path;
    IM_CMDBUF& cmd = request.stCmdBuf;
    cmd.wCommand = static_cast<IM_WORD>(code);

    PassThrough pt;
    IM_REGNEWDISK regCopy{};
    // The caller's structure is read whole and *length is neither used nor updated for these
    // codes. The plug-in gets the private copies, so it never writes to the caller's memory
    // directly.
    if (IsPassThroughCode(code)) {
        INFOMGR_STATUS st = IsBmicCode(code)
                                ? PrepareBmic(pt, *static_cast<const INFOMGR_BMIC_REQUEST*>(buffer), direction)
                                : PrepareScsi(pt, *static_cast<const INFOMGR_SCSI_REQUEST*>(buffer), direction);
        if (st != INFOMGR_STATUS_SUCCESS) return st;
        cmd.pBuffer = &pt.buf;
        cmd.dwBufferLength = sizeof(IM_PASSTHRU_BUF);
    } else if (code == IM_CMD_REGISTER_NEW_DISK) {
        // Reads the full record regardless of *length, so the buffer must hold it. Working on a
        // copy keeps the caller's record intact if the plug-in fails or answers with zeros.
        std::memcpy(&regCopy, buffer, kRegNewDiskSize);
        cmd.pBuffer = &regCopy;
        cmd.dwBufferLength = kRegNewDiskSize;
    } else {
        // Leftover bytes in the buffer would later pass for an answer. The clearing covers the
        // whole record even if *length is smaller, so the buffer must have room for it.
        if (IM_DWORD cleared = ClearedSize(code); cleared != 0) std::memset(buffer, 0, cleared);
        cmd.pBuffer = buffer;
        cmd.dwBufferLength = *length;
    }

    // Enumerations use the current slot and not the plug-in named in the path, so they leave
    // before the lookup below.
    switch (code) {
        case IM_CMD_ENUM_HOST_CTLR: return EnumerateHostControllers(request, path, buffer, length);
        case IM_CMD_ENUM_REMOTE_CTLR:
        case IM_CMD_ENUM_CHASSIS:
        case IM_CMD_ENUM_PHYS_DRIVE:
        case IM_CMD_ENUM_LOG_DRIVE:
        case IM_CMD_ENUM_REMOTE_DEVICE: return EnumerateOnce(request, path, buffer, length);
        default: break;
    }

    int status;
    if (pathless) {
        if (slots_[0].entry == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
        currentSlot_ = 0;
        status = slots_[0].entry(&request);
    } else {
        // The request moves the current slot, which later enumerations start from. Falling back to
        // slot 0 does no harm to a running host enumeration: slot 0 gives an empty answer again,
        // records the same base and the walk moves on.
        currentSlot_ = 0;
        IM_DWORD slot = 0;
        while (slot < kMaxPlugins &&
               reinterpret_cast<IM_PVOID>(slots_[slot].entry) != path->stSharedLibraryIndex.pIM_SOIndex)
            ++slot;
        // The bound is tested first, as the entry may not be read beyond the table. A null pointer
        // in the path can match an unused slot, which the second test turns into an error.
        if (slot == kMaxPlugins || slots_[slot].entry == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
        currentSlot_ = slot;
        IM_WORD index = path->wHostCtlrIndex;
        status = slot == 0 ? slots_[0].entry(&request) : CallSlot(slot, request, index);
    }

    if (IsPassThroughCode(code)) {
        INFOMGR_STATUS st = EvaluateError(status);
        // A status that is no answer leaves the caller's request untouched; the others get results
        // copied back and are returned themselves, so a device's sense data arrives together with
        // its status.
        if (!IsAnswerStatus(st)) return st;
        if (IsBmicCode(code)) {
            auto& b = *static_cast<INFOMGR_BMIC_REQUEST*>(buffer);
            CopyBack(pt, b, b.pBMICResult, b.dwBMICResultSize, b.pIOBuffer, b.dwIOBufferSize);
        } else {
            auto& s = *static_cast<INFOMGR_SCSI_REQUEST*>(buffer);
            CopyBack(pt, s, s.pSCSIResult, s.dwSCSIResultSize, s.pIOBuffer, s.dwIOBufferSize);
        }
        return st;
    }
    if (status != 0) return EvaluateError(status);

    const void* answer = code == IM_CMD_REGISTER_NEW_DISK ? static_cast<const void*>(&regCopy) : buffer;
    // A successful call with an all-zero answer is still a success here, unlike in an enumeration,
    // but length and path keep the caller's values.
    if (!StringCompare(answer, std::min(*length, AnswerSize(code)))) return INFOMGR_STATUS_SUCCESS;
    // The plug-in may have raised the length, so the copy is limited to the size of the record.
    if (code == IM_CMD_REGISTER_NEW_DISK) std::memcpy(buffer, &regCopy, std::min(cmd.dwBufferLength, kRegNewDiskSize));
    *length = cmd.dwBufferLength;
    if (!pathless) *path = request.stDevPath;
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace infomgr
