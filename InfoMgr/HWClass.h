// One hardware class (Fibre Channel, host array, host SCSI, system): its plug-in table
// read from its section of vlmimcfg.fil, and the dispatcher that turns a request of a
// device object or of detection into one IM_REQUEST to the right plug-in.
#ifndef INFOMGR_HWCLASS_H
#define INFOMGR_HWCLASS_H

#include <array>
#include <functional>
#include <string>

#include "infomgr/IMPlugin.h"

namespace infomgr {

inline constexpr int kMaxPlugins = 32;
inline constexpr int kNameSlotSize = 64;

// Result of opening one plug-in library by name.
struct PluginLibrary {
    bool opened = false;
    PIM_SERVICE_REQUEST entry = nullptr;  // null when the library has no IM_service_request
};
using PluginLoader = std::function<PluginLibrary(const std::string& name)>;

// Opens with lazy binding along the loader's search path and looks up IM_service_request.
// Plug-ins are never unloaded: objects keep their entry addresses for the process's life.
PluginLibrary DlopenPlugin(const std::string& name);

class CHWClass {
public:
    struct Slot {
        IM_DWORD base = 0;
        PIM_SERVICE_REQUEST entry = nullptr;
    };

    CHWClass(IM_DWORD classType, PluginLoader loader = DlopenPlugin);

    // Resets the object and loads the class's plug-ins from the configuration file.
    void Initialize(IM_DWORD classType);

    // 1 + position of the first match of pattern in line (a line character matches a
    // pattern character or its upper-case form); 0 when none or the pattern is empty.
    static int Parse(const char* line, const char* pattern);
    // True when any of the first n (16-bit) bytes is not zero.
    static bool StringCompare(const void* buffer, IM_DWORD n);

    INFOMGR_STATUS ServiceReq(IM_DWORD code, IM_DEVICEPATH* path, IM_DWORD direction, void* buffer, IM_DWORD* length);

    // Makes the plug-in of that entry the one enumerations go to; false when no slot holds it.
    bool SelectPlugin(IM_PVOID entry);

    IM_DWORD ClassType() const { return classType_; }
    IM_DWORD CurrentSlot() const { return currentSlot_; }
    const std::array<Slot, kMaxPlugins>& Slots() const { return slots_; }
    const std::array<std::string, kMaxPlugins>& LibraryNames() const { return libraryNames_; }
    int PluginCount() const { return loaded_; }

private:
    void LoadSection(std::FILE* file);
    IM_DWORD BaseBelow(IM_DWORD slot) const;
    INFOMGR_STATUS CallSlot(IM_DWORD slot, IM_REQUEST& request, IM_WORD callerIndex);
    INFOMGR_STATUS EnumerateHostControllers(IM_REQUEST& request, IM_DEVICEPATH* path, void* buffer, IM_DWORD* length);
    INFOMGR_STATUS EnumerateOnce(IM_REQUEST& request, IM_DEVICEPATH* path, void* buffer, IM_DWORD* length);

    IM_DWORD classType_ = 0;
    std::array<std::string, kMaxPlugins> libraryNames_;
    IM_DWORD currentSlot_ = 0;
    std::array<Slot, kMaxPlugins> slots_{};
    int loaded_ = 0;
    PluginLoader loader_;
};

// Section name of a class (1 to 4) in vlmimcfg.fil; null for any other number.
const char* SectionName(IM_DWORD classType);

}  // namespace infomgr

#endif  // INFOMGR_HWCLASS_H
