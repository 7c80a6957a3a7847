// The main program's binding to the command library.
#include "commands/binding/QSysInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "values/LibraryLoader.h"

// Opens the command library that matches the host's interface id, has it fill the call table and
// registers the host with it. The result sits in one shared Binding, which the copies of an
// interface hold together and which undoes the registration and the loading when its last owner
// goes. Later calls fetch their function from that table and fall back to a fixed answer when it
// was not filled. The rows below end with id 0, which therefore cannot name a real interface.
const NexaLibraryFile kNexaLibraryFiles[] = {
    {kLinuxInterfaceId, "libNexa.so"},
    {0, nullptr},
};

namespace {
// Result of the host-level slots when the library is missing.
constexpr bool kHostQueryNotLoaded = false;
}  // namespace

// The library, its table and the host's registration, shared by every copy
// of one interface: the last owner gives the registration and the library back.
struct QSysInterface::Binding {
    // Can be false while library is set: the file opened, but its load function was absent or
    // reported failure.
    bool loaded = false;
    NexaCallTable table{};
    unsigned short hostHandle = 0;
    // Stays null when the table was handed in, so there is nothing to close.
    void* library = nullptr;

    Binding() = default;
    // A copied Binding would unregister the host and close the library a second time.
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    // Unregistering runs code inside the library, so it must come before the close.
    ~Binding() {
        if (loaded) CallSlot<PFN_UnRegisterHostContext>(table.data(), kSlotUnRegisterHostContext, hostHandle);
        if (library) CloseLibrary(library);
    }

    void Register(const QHostContext& host) {
        if (!loaded) return;
        // The record lives on the stack and is gone once registration returns.
        HostContext record = MakeHostRecord(host);
        hostHandle = static_cast<unsigned short>(
            CallSlot<PFN_RegisterHostContext>(table.data(), kSlotRegisterHostContext, &record));
    }
};

HostContext QSysInterface::MakeHostRecord(const QHostContext& host) {
    HostContext record;
    // Also clears the unused tail of both texts, which is what terminates the shorter ones.
    std::memset(&record, 0, sizeof record);
    record.wSignature = kHostContextSignature;
    record.wVersion = kHostContextVersion;
    record.dwInterfaceId = host.GetInterfaceId();
    // Exactly 128 characters leave no terminator; longer texts are cut.
    const std::string first = host.GetFirstText(), second = host.GetSecondText();
    // The smaller length keeps the copy within the field: 130 characters are cut to 128, while 5
    // leave 123 zero bytes behind them.
    std::memcpy(record.szFirstText, first.data(), std::min(first.size(), kHostContextTextLength));
    std::memcpy(record.szSecondText, second.data(), std::min(second.size(), kHostContextTextLength));
    return record;
}

QSysInterface::QSysInterface(QHostContext& host) : host_(&host), binding_(std::make_shared<Binding>()) {
    // At most one row is tried, as a match ends the loop whether or not loading works.
    for (const NexaLibraryFile* row = kNexaLibraryFiles; row->interfaceId != 0; ++row) {
        if (row->interfaceId != host.GetInterfaceId()) continue;
        binding_->library = OpenLibrary(row->fileName);
        // A failed open is printed and not thrown; the object remains usable and gives fallback
        // answers.
        if (binding_->library == nullptr) {
            std::printf("%s\n", LibraryError());
            std::fflush(stdout);
            break;
        }
        auto load = reinterpret_cast<PFN_LoadCallTable>(LibrarySymbol(binding_->library, kLoadCallTableSymbol));
        // A zero result leaves loaded false, and the library is then closed with the binding.
        if (load) binding_->loaded = load(kNexaTableVersion512, binding_->table.data()) != 0;
        break;
    }
    binding_->Register(host);
}

// Copies the table, so the caller's array may go away, but the functions it points to must remain.
QSysInterface::QSysInterface(QHostContext& host, const NexaCallTable& table)
    : host_(&host), binding_(std::make_shared<Binding>()) {
    binding_->table = table;
    binding_->loaded = true;
    binding_->Register(host);
}

QSysInterface::QSysInterface(const QSysInterface& other) = default;

QSysInterface& QSysInterface::operator=(const QSysInterface& other) {
    if (this != &other) {
        // Changes the host context object itself, so others that refer to it see the new values.
        if (host_ != other.host_) *host_ = *other.host_;
        // If this was the old binding's last owner, the host is unregistered and the library
        // closed here.
        binding_ = other.binding_;
    }
    return *this;
}

QSysInterface::~QSysInterface() = default;

bool QSysInterface::IsLoaded() const { return binding_->loaded; }

unsigned short QSysInterface::GetHostHandle() const { return binding_->hostHandle; }

const NexaSlotFunction* QSysInterface::GetCallTable() const {
    return binding_->loaded ? binding_->table.data() : nullptr;
}

// Returns the new handle without storing it, so GetHostHandle() keeps answering the one from
// construction. 0 means no library was loaded.
unsigned short QSysInterface::RegisterHost(HostContext& record) {
    auto slot = Slot<PFN_RegisterHostContext>(kSlotRegisterHostContext);
    return slot ? static_cast<unsigned short>(slot(&record)) : 0;
}

void QSysInterface::UnRegisterHost() {
    if (auto slot = Slot<PFN_UnRegisterHostContext>(kSlotUnRegisterHostContext)) slot(GetHostHandle());
}

// Returns false and leaves out untouched when the slot is missing; true says that a code was
// fetched, not that it means success.
bool QSysInterface::GetErrorResultCode(unsigned short& out) const {
    auto slot = Slot<PFN_GetErrorResultCode>(kSlotGetErrorResultCode);
    if (!slot) return false;
    out = slot();
    return true;
}

namespace {
// Arg is a template parameter because GetFailSafeSettings passes a pointer and the other queries a
// 32-bit value.
template <class Fn, class Arg>
bool HostQuery(Fn slot, unsigned short host, Arg argument) {
    // False can mean a missing slot or a slot that answered 0; any other answer, such as 2,
    // becomes true.
    return slot ? slot(host, argument) != 0 : kHostQueryNotLoaded;
}
}  // namespace

bool QSysInterface::GetBootDriveSettings(uint32_t argument) {
    return HostQuery(Slot<PFN_GetBootDriveSettings>(kSlotGetBootDriveSettings), GetHostHandle(), argument);
}

bool QSysInterface::SetBootDriveSettings(uint32_t argument) {
    return HostQuery(Slot<PFN_SetBootDriveSettings>(kSlotSetBootDriveSettings), GetHostHandle(), argument);
}

bool QSysInterface::GetLocaleSettings(uint32_t argument) {
    return HostQuery(Slot<PFN_GetLocaleSettings>(kSlotGetLocaleSettings), GetHostHandle(), argument);
}

bool QSysInterface::GetPrimaryOS(uint32_t argument) {
    return HostQuery(Slot<PFN_GetPrimaryOS>(kSlotGetPrimaryOS), GetHostHandle(), argument);
}

bool QSysInterface::GetSystemId(uint32_t argument) {
    return HostQuery(Slot<PFN_GetSystemId>(kSlotGetSystemId), GetHostHandle(), argument);
}

bool QSysInterface::GetSystemRomDate(uint32_t argument) {
    return HostQuery(Slot<PFN_GetSystemRomDate>(kSlotGetSystemRomDate), GetHostHandle(), argument);
}

bool QSysInterface::GetFailSafeSettings(void* argument) {
    return HostQuery(Slot<PFN_GetFailSafeSettings>(kSlotGetFailSafeSettings), GetHostHandle(), argument);
}

bool QSysInterface::GetControllerOrder(uint32_t argument) {
    return HostQuery(Slot<PFN_GetControllerOrder>(kSlotGetControllerOrder), GetHostHandle(), argument);
}
