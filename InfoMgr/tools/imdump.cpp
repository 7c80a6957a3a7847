// imdump: opens the information manager as libNexa does (host-array and Fibre Channel
// classes), walks the whole object tree and prints one line per object with what it answers.
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "infomgr/InfoMgr.h"

namespace {

constexpr char kLibrary[] = "libvlmimgr.so";
constexpr IM_DWORD kInquiryLength = 36;
constexpr IM_DWORD kTimeoutSeconds = 10;

// Entry points of the loaded library. main checks that none is null before the first call, so the
// functions below call them without a test.
struct InfoMgr {
    PFN_InfoMgrOpenObject open;
    PFN_InfoMgrCloseObject close;
    PFN_InfoMgrEnumObject enumerate;
    PFN_InfoMgrGetObjectInfo get;
    PFN_InfoMgrControlObject control;
};

// Printable text of a fixed-size field: trailing blanks and NULs dropped, others shown as '.'.
template <size_t N>
std::string Text(const IM_BYTE (&field)[N]) {
    // NULs are kept in this pass so that the next step can cut at the first one; whatever follows
    // it is dropped, even if printable. With no NUL in the field, find gives npos and substr keeps
    // the whole text.
    std::string s;
    for (IM_BYTE c : field) s += (c == 0 || std::isprint(c)) ? static_cast<char>(c) : '.';
    s = s.substr(0, s.find('\0'));
    // On text that is empty or all blanks, find_last_not_of gives npos; adding 1 wraps to 0 and
    // erases everything. For "AB  " it gives 1, so erasing starts at 2 and leaves "AB".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// For fields that are padded rather than terminated: a NUL does not end the text here but shows as
// '.', unlike in the array overload.
std::string Text(const IM_BYTE* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += std::isprint(p[i]) ? static_cast<char>(p[i]) : '.';
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string Hex(const IM_BYTE* p, size_t n) {
    std::string s;
    // Two hex digits and the terminating NUL for each byte, so 8 bytes give 16 characters.
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// The cast makes a negative status print as its bit pattern rather than with a sign. Status 5
// gives "(status 0x00000005)".
std::string Failed(INFOMGR_STATUS st) {
    char b[32];
    std::snprintf(b, sizeof b, "(status 0x%08x)", static_cast<unsigned>(st));
    return b;
}

// Looser than the test for opening and enumerating, which accept only 0: here 1 and 2 also count
// as an answer and the record is printed, while negative values and those above 2 are failures.
bool Answered(INFOMGR_STATUS st) { return st >= 0 && st <= 2; }

// The record's own type sets the length passed in, so type and Record must belong together.
// Callers zero the record first, so a field the library leaves alone prints as zero or empty text.
// The length that comes back is dropped.
template <typename Record>
INFOMGR_STATUS Get(const InfoMgr& im, INFOMGR_HANDLE h, IM_LONG type, Record& r) {
    IM_DWORD length = sizeof r;
    return im.get(h, type, 0, &r, &length);
}

// Class objects answer no plug-in versions.
std::string Version(const InfoMgr& im, INFOMGR_HANDLE h, bool withPlugin = true) {
    INFOMGR_VERSION_INFO v{};
    INFOMGR_STATUS st = Get(im, h, kInfoMgrInfoVersion, v);
    if (!Answered(st)) return "version " + Failed(st);
    char b[80];
    if (withPlugin)
        std::snprintf(b, sizeof b, "version %08x.%u plug-in %08x driver %08x", v.dwInfoMgrVersion, v.bVersionQualifier,
                      v.dwVersionDetails2, v.dwVersionDetails3);
    else
        std::snprintf(b, sizeof b, "version %08x.%u", v.dwInfoMgrVersion, v.bVersionQualifier);
    return b;
}

// A failed query adds nothing to the line, so a line with neither word means the object did not
// answer, not that it is absent.
std::string Presence(const InfoMgr& im, INFOMGR_HANDLE h) {
    INFOMGR_PRESENCE_INFO p{};
    INFOMGR_STATUS st = Get(im, h, kInfoMgrInfoPresence, p);
    if (!Answered(st)) return "";
    return p.bPresence == 0 ? " present" : " absent";
}

std::string Address(const InfoMgr& im, INFOMGR_HANDLE h) {
    INFOMGR_SCSI_ADDRESSING_INFO a{};
    INFOMGR_STATUS st = Get(im, h, kInfoMgrInfoScsiAddressing, a);
    if (!Answered(st)) return "address " + Failed(st);
    char b[40];
    std::snprintf(b, sizeof b, "address %u:%u:%u", a.bBus, a.bTargetID, a.bLun);
    return b;
}

std::string Inquiry(const InfoMgr& im, INFOMGR_HANDLE h) {
    // A SCSI INQUIRY command: operation code 0x12, with the allocation length in byte 4. It asks
    // for 36 bytes, the standard data up to and including the product revision.
    IM_BYTE cdb[6] = {0x12, 0, 0, 0, static_cast<IM_BYTE>(kInquiryLength), 0};
    IM_BYTE data[kInquiryLength] = {};
    IM_BYTE sense[40] = {};
    INFOMGR_SCSI_REQUEST r{};
    r.pCDB = cdb;
    r.bCDBSize = sizeof cdb;
    r.pIOBuffer = data;
    r.dwIOBufferSize = sizeof data;
    r.dwTimeoutInSec = kTimeoutSeconds;
    r.pSCSIResult = sense;
    r.dwSCSIResultSize = sizeof sense;
    // This is the size of the request record, not of the inquiry data; the room for the data is
    // given in dwIOBufferSize.
    IM_DWORD length = sizeof r;
    INFOMGR_STATUS st = im.control(h, kInfoMgrControlScsi, kInfoMgrDirectionRead, &r, &length, nullptr, 0);
    if (!Answered(st)) return " inquiry " + Failed(st);
    // The call can succeed although the device refused the command, so the device status is tested
    // separately. dwIOBufferSize is read again after the call: with fewer than 36 bytes the fields
    // below would be partly the zeros put there at the start.
    if (r.bDeviceStatus != 0 || r.dwIOBufferSize < kInquiryLength) return " inquiry (no data)";
    // Vendor is bytes 8 to 15, product 16 to 31 and revision 32 to 35, which ends exactly at
    // kInquiryLength.
    return std::string(" inquiry \"")
        .append(Text(data + 8, 8))
        .append("\" \"")
        .append(Text(data + 16, 16))
        .append("\" \"")
        .append(Text(data + 32, 4))
        .append("\"");
}

// Each part of the line is asked for separately, so a controller that gives no host information
// still shows its port name, version and presence.
std::string HostController(const InfoMgr& im, INFOMGR_HANDLE h, bool fibre) {
    std::string line;
    INFOMGR_HOST_DEVICE_INFO d{};
    INFOMGR_STATUS st = Get(im, h, kInfoMgrInfoHostDevice, d);
    if (Answered(st)) {
        char b[96];
        std::snprintf(b, sizeof b, "bus %u slot %u pci %04x:%04x sub %08x ", d.dwBusType, d.wSlotNumber,
                      d.type.pci.wPCIVendorID, d.type.pci.wPCIDeviceID, d.type.pci.dwPCISubsystemID);
        line = b;
        // An empty serial number is left out instead of being printed as a pair of quotes.
        if (std::string serial = Text(d.abSerialNumber); !serial.empty()) line += "serial \"" + serial + "\" ";
    } else {
        line = "host info " + Failed(st) + " ";
    }
    if (fibre) {
        INFOMGR_FIBRE_DEVICE_INFO f{};
        if (Answered(Get(im, h, kInfoMgrInfoFibreDevice, f))) line += "wwpn " + Hex(f.abPortName, 8) + " ";
    }
    return line + Version(im, h) + Presence(im, h);
}

std::string RemoteDevice(const InfoMgr& im, INFOMGR_HANDLE h) {
    std::string line;
    INFOMGR_REMOTE_DEVICE_INFO r{};
    INFOMGR_STATUS st = Get(im, h, kInfoMgrInfoRemoteDevice, r);
    // The Fibre Channel record is asked for only when the remote record fails. Its status is not
    // stored, so if both fail the line reports st, the failure of the first query.
    INFOMGR_FIBRE_DEVICE_INFO f{};
    if (Answered(st))
        line = std::string("\"").append(Text(r.abVendorID)).append("\" \"").append(Text(r.abProductID)).append("\" ");
    else if (Answered(Get(im, h, kInfoMgrInfoFibreDevice, f)))
        line = "wwpn " + Hex(f.abPortName, 8) + " ";  // a Fibre Channel port without inquiry data
    else
        line = "remote info " + Failed(st) + " ";
    return line + Version(im, h) + Presence(im, h);
}

// Drive information is asked for only outside the Fibre Channel class, and its failure is not
// printed; address and inquiry report their own failures in the line.
std::string LogicalDisk(const InfoMgr& im, INFOMGR_HANDLE h, bool fibre) {
    std::string line = Address(im, h);
    if (!fibre) {
        INFOMGR_DRIVE_INFO d{};
        if (Answered(Get(im, h, kInfoMgrInfoDrive, d)))
            line += " name \"" + Text(d.abDriveAccessName) + "\" status " + std::to_string(d.wDriveStatus);
    }
    return line + Inquiry(im, h);
}

// Walks the tree depth first: Children prints an object and calls Below, which calls Children
// again for the types that object can hold. The two counters carry results from the remote devices
// back to their controller. im_ is a reference, so the InfoMgr must outlive the walker.
class Walker {
public:
    Walker(const InfoMgr& im, bool fibre) : im_(im), fibre_(fibre) {}

    // Prints each object of type below parent, then what lies below it; returns how many.
    IM_LONG Children(INFOMGR_HANDLE parent, IM_DWORD type, const std::string& path, int depth, IM_LONG skip = 0) {
        IM_LONG count = 0;
        // The loop index is also the number shown in the path, so with skip 5 the first physical
        // disk printed is PD5. Skipped objects are not in the returned count. A failed enumeration
        // ends the loop just as the end of the list does.
        for (IM_LONG i = skip;; ++i) {
            INFOMGR_HANDLE h = nullptr;
            if (im_.enumerate(parent, type, i, &h, nullptr, nullptr) != 0 || h == nullptr) break;
            ++count;
            std::string here = path + "/" + Short(type) + std::to_string(i);
            // "%*s" with an empty string pads by depth * 2 blanks, so depth 2 indents by four.
            std::printf("%*s%-10s %-22s %s\n", depth * 2, "", Name(type), here.c_str(), Describe(h, type).c_str());
            Below(h, type, here, depth + 1);
            // Closed only after Below returns, because the objects below are enumerated through
            // this handle. One handle per level is therefore open at a time.
            im_.close(h);
        }
        return count;
    }

private:
    // Disks have nothing below them, so the recursion ends there.
    void Below(INFOMGR_HANDLE h, IM_DWORD type, const std::string& path, int depth) {
        if (type != kInfoMgrObjectHostController && type != kInfoMgrObjectRemoteDevice && type != kInfoMgrObjectChassis)
            return;
        if (fibre_) {
            // Chassis are listed below the controller; remote devices show no disks of their own here.
            if (type == kInfoMgrObjectHostController) {
                Children(h, kInfoMgrObjectRemoteDevice, path, depth);
                Children(h, kInfoMgrObjectChassis, path, depth);
            } else if (type == kInfoMgrObjectChassis) {
                Children(h, kInfoMgrObjectPhysicalDisk, path, depth);
                Children(h, kInfoMgrObjectLogicalDisk, path, depth);
            }
            return;
        }
        if (type == kInfoMgrObjectRemoteDevice) {
            // Added up over all remote devices of one controller: devices with 2 and 3 physical
            // disks leave physicalBehind_ at 5.
            physicalBehind_ += Children(h, kInfoMgrObjectPhysicalDisk, path, depth);
            logicalBehind_ += Children(h, kInfoMgrObjectLogicalDisk, path, depth);
            return;
        }
        // A controller lists the disks behind its remote devices first; show only its own.
        physicalBehind_ = logicalBehind_ = 0;
        // Must run before the two disk walks, since it fills the counters they use as skip. With
        // physicalBehind_ at 5, the controller's indexes 0 to 4 have already been printed under
        // remote devices and its own disks start at index 5. The counters are cleared first so
        // that the previous controller's disks are not counted.
        Children(h, kInfoMgrObjectRemoteDevice, path, depth);
        Children(h, kInfoMgrObjectPhysicalDisk, path, depth, physicalBehind_);
        Children(h, kInfoMgrObjectLogicalDisk, path, depth, logicalBehind_);
    }

    std::string Describe(INFOMGR_HANDLE h, IM_DWORD type) {
        switch (type) {
            case kInfoMgrObjectHostController: return HostController(im_, h, fibre_);
            case kInfoMgrObjectRemoteDevice: return RemoteDevice(im_, h);
            case kInfoMgrObjectChassis: return Version(im_, h);
            case kInfoMgrObjectPhysicalDisk: return Address(im_, h) + Inquiry(im_, h);
            case kInfoMgrObjectLogicalDisk: return LogicalDisk(im_, h, fibre_);
            default: return "";
        }
    }

    static const char* Name(IM_DWORD type) {
        switch (type) {
            case kInfoMgrObjectHostController: return "controller";
            case kInfoMgrObjectRemoteDevice: return "remote";
            case kInfoMgrObjectChassis: return "chassis";
            case kInfoMgrObjectPhysicalDisk: return "physical";
            case kInfoMgrObjectLogicalDisk: return "logical";
            default: return "?";
        }
    }

    static const char* Short(IM_DWORD type) {
        switch (type) {
            case kInfoMgrObjectHostController: return "HC";
            case kInfoMgrObjectRemoteDevice: return "RD";
            case kInfoMgrObjectChassis: return "CH";
            case kInfoMgrObjectPhysicalDisk: return "PD";
            case kInfoMgrObjectLogicalDisk: return "LD";
            default: return "?";
        }
    }

    const InfoMgr& im_;
    bool fibre_;
    // Disks printed so far below the remote devices of the controller being walked; used only
    // outside the Fibre Channel class.
    IM_LONG physicalBehind_ = 0;
    IM_LONG logicalBehind_ = 0;
};

// One class to dump. main tries reload first and plain only if that fails; fibre selects how the
// Walker descends and which details it asks for.
struct ClassToOpen {
    const char* name;
    INFOMGR_OBJECT_TYPE reload;
    INFOMGR_OBJECT_TYPE plain;
    bool fibre;
};

constexpr ClassToOpen kClasses[] = {
    {"host-array", kInfoMgrObjectHostArrayReload, kInfoMgrObjectHostArray, false},
    {"fibre-channel", kInfoMgrObjectFibreChannelReload, kInfoMgrObjectFibreChannel, true},
};

// The library beside this program, or the bare name for the loader's search.
std::string LibraryPath() {
    char self[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return kLibrary;
    std::string path(self, static_cast<size_t>(n));
    // The slash is kept: a program at /opt/x/imdump gives /opt/x/libvlmimgr.so.
    return path.substr(0, path.rfind('/') + 1) + kLibrary;
}

}  // namespace

int main() {
    void* lib = dlopen(LibraryPath().c_str(), RTLD_LAZY);
    if (lib == nullptr) {
        std::printf("%s\n", dlerror());
        return 1;
    }
    // The initializers are matched to the fields by position, so their order must follow the
    // InfoMgr struct.
    InfoMgr im{reinterpret_cast<PFN_InfoMgrOpenObject>(dlsym(lib, "InfoMgrOpenObject")),
               reinterpret_cast<PFN_InfoMgrCloseObject>(dlsym(lib, "InfoMgrCloseObject")),
               reinterpret_cast<PFN_InfoMgrEnumObject>(dlsym(lib, "InfoMgrEnumObject")),
               reinterpret_cast<PFN_InfoMgrGetObjectInfo>(dlsym(lib, "InfoMgrGetObjectInfo")),
               reinterpret_cast<PFN_InfoMgrControlObject>(dlsym(lib, "InfoMgrControlObject"))};
    auto init = reinterpret_cast<PFN_InfoMgrInitStatus>(dlsym(lib, "InfoMgrInitStatus"));
    if (!init || !im.open || !im.close || !im.enumerate || !im.get || !im.control) {
        std::printf("%s: missing exports\n", kLibrary);
        return 1;
    }
    // Runs before any object is opened; a status other than 0 ends the program.
    if (INFOMGR_STATUS st = init(); st != 0) {
        std::printf("information manager: %s\n", Failed(st).c_str());
        return 1;
    }
    int rc = 0;
    for (const ClassToOpen& c : kClasses) {
        INFOMGR_HANDLE cls = nullptr;
        INFOMGR_STATUS st = im.open(nullptr, c.reload, &cls, nullptr, nullptr);
        // The second status replaces the first, so a class that cannot be opened reports why the
        // plain type failed.
        if (st != 0) st = im.open(nullptr, c.plain, &cls, nullptr, nullptr);
        if (st != 0) {
            std::printf("class      %-22s %s\n", c.name, Failed(st).c_str());
            // The other class is still dumped, but the exit code tells that one is missing.
            rc = 1;
            continue;
        }
        std::printf("class      %-22s %s\n", c.name, Version(im, cls, false).c_str());
        // A new Walker for each class, as the fibre flag differs. The class handle stays open for
        // the whole walk, being the parent of the controllers.
        Walker(im, c.fibre).Children(cls, kInfoMgrObjectHostController, c.name, 1);
        im.close(cls);
    }
    return rc;
}
