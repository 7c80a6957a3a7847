// Reads every controller of the machine in a fresh process through the real
// chain and prints its configuration as sorted lines, so that a walk's result
// is checked against what the controllers hold afterwards:
//   <n> array <letter> data <bus:target>... spares <bus:target>...
//   <n> logical <number> array <letter> raid <code> stripe <sectors> size <sectors> accelerator <0|1> geometry <code>
//   <n> drive <bus:target>
//   <n> settings rebuild <priority> expand <priority> cache <read>/<write> surface <delay>
//   <n> access logical <number> enabled <0|1> hosts <wwn>...   (a list per logical drive)
//   <n> access host <wwn> logical <number>...|all|none        (one list per controller)
//   <n> connection <wwn> name "<text>" mode "<text>"
//   <n> switch <wwn> link <0|1> name "<text>" ip <a.b.c.d> gateway <a.b.c.d> mask <a.b.c.d> read "<text>" write
//   <unset|set [digest]> <n> box <name>   (the box name; empty when the controller has none) <n> controller <n>
//   controller unread <error code>   (no image of it could be read)
// <n> is the controller's place in discovery order, from 1; a world-wide name
// is its bytes in hexadecimal. The write community never shows: only whether
// it is set and, when READBACK_DIGEST_KEY is set, a digest keyed with it, so
// that two read-backs of one test can tell a change.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>

#include "atoms/ControllerFields.h"
#include "atoms/RedundancyAccessFields.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "glue/LIFORelease.h"
#include "glue/StateTag.h"
#include "glue/User.h"
#include "engine/ControllerImageContext.h"
#include "engine/DiscoveryEngine.h"
#include "engine/Images.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/access/HostAccess.h"
#include "model/node/arrays/QArray.h"
#include "model/parts/QCacheRatio.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/devices/Switch.h"

namespace {

std::string Location(const QPhysicalDrive& drive) {
    return std::to_string(drive.GetBus()) + ":" + std::to_string(drive.GetTarget());
}

std::string ArrayLetter(std::uint16_t number) { return std::string(1, static_cast<char>('A' + number)); }

std::string Hex(const unsigned char* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0xF];
    }
    return hex;
}

std::string Hex(const WorldWideName& name) { return Hex(name.GetBytes().data(), name.GetLength()); }

// A text up to its first NUL in quotes; quotes, backslashes and bytes outside
// printable ASCII escaped, so every line stays one line.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text.substr(0, text.find('\0'))) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (byte < 0x20 || byte > 0x7E)
            out += "\\x" + Hex(&byte, 1);
        else
            out += c;
    }
    return out + "\"";
}

std::string Address(const STRUCT& bytes) {
    std::string text;
    for (int i = 0; i < kSwitchAddressLength; ++i) {
        if (i > 0) text += ".";
        text += std::to_string(i < bytes.GetLength() ? bytes.GetData()[i] : 0);
    }
    return text;
}

// Whether the write community is set, with the keyed digest when a key is given.
std::string WriteCommunity(const std::string& community) {
    if (community.empty()) return "unset";
    const char* key = std::getenv("READBACK_DIGEST_KEY");
    if (key == nullptr || *key == '\0') return "set";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key, static_cast<int>(std::string(key).size()),
             reinterpret_cast<const unsigned char*>(community.data()), community.size(), digest, &length) == nullptr)
        return "set";
    return "set " + Hex(digest, std::min(length, 6u));
}

void ReadAccess(const std::string& prefix, QScsiController& node, std::vector<std::string>& lines) {
    QError error;
    if (node.CanUseSsp2(error)) {
        const Ssp2ACLEntriesData list = Ssp2AccessListAtom().Value();
        for (std::size_t i = 0; i < list.RowCount(); ++i) {
            const SSP2_ACLENTRY& entry = list.rows[i];
            std::string line =
                prefix + "access host " + Hex(WorldWideName(entry.abName, !node.IsFibreAttached())) + " logical";
            std::string drives;
            for (int d = 0; d < 32; ++d)
                if (entry.abDriveMap[d] != 0) drives.append(" ").append(std::to_string(d));
            lines.push_back(line + (entry.bAllDrives != 0 ? " all" : drives.empty() ? " none" : drives));
        }
    } else if (node.CanUseSsp1(error)) {
        for (std::uint16_t a = 0; a < kContainerCapacity<QArray>; ++a) {
            const QArray* array = node.GetArrays().Get(a);
            if (array == nullptr) continue;
            for (std::uint16_t l = 0; l < kContainerCapacity<QLogicalDrive>; ++l) {
                const QLogicalDrive* drive = array->GetLogicalDrives().Get(l);
                if (drive == nullptr) continue;
                CountedHandle<AccessControlList> list = drive->GetAccessControlList();
                if (list.Get() == nullptr) continue;
                std::string line = prefix + "access logical " + std::to_string(drive->GetNumber()) + " enabled " +
                                   (list.Get()->IsEnabled() ? "1" : "0") + " hosts";
                for (const WorldWideName& host : *list.Get()) line.append(" ").append(Hex(host));
                lines.push_back(line);
            }
        }
    } else {
        return;
    }
    if (!node.CanUseConnectionNames(error)) return;
    const HostAdapterAccessList hosts = node.CreateHostAdapterAccessList();
    for (const HostAdapterAccessRecord& host : hosts.GetRecords())
        lines.push_back(prefix + "connection " + Hex(host.GetWorldWideName()) + " name " + Quoted(host.GetName()) +
                        " mode " + Quoted(host.GetHostMode()));
}

void ReadSwitches(const std::string& prefix, QScsiController& node, std::vector<std::string>& lines) {
    for (auto it = node.SwitchesBegin(); it != node.SwitchesEnd(); ++it) {
        Switch module(*it);
        lines.push_back(prefix + "switch " + Hex(module.GetWorldWideName()) + " link " +
                        (module.IsLinkActive() ? "1" : "0") + " name " + Quoted(module.GetName()) + " ip " +
                        Address(module.GetIpAddress()) + " gateway " + Address(module.GetGatewayAddress()) + " mask " +
                        Address(module.GetSubnetMask()) + " read " + Quoted(module.GetReadCommunity()) + " write " +
                        WriteCommunity(module.GetWriteCommunity()));
    }
}

void ReadController(int n, QScsiController& node, std::vector<std::string>& lines) {
    ActiveControllerGuard guard(node);
    const std::string prefix = std::to_string(n) + " ";
    lines.push_back(prefix + "controller");
    // The ratio as the model reckons it from the accelerator's read and write
    // sizes, which a save writes; the sensed percentages stay as they were.
    QCacheRatio ratio;
    node.GetCacheRatio(ratio);
    lines.push_back(prefix + "settings rebuild " + std::to_string(RebuildPriorityAtom().Value()) + " expand " +
                    std::to_string(ExpandPriorityAtom().Value()) + " cache " + std::to_string(ratio.GetReadPercent()) +
                    "/" + std::to_string(ratio.GetWritePercent()) + " surface " +
                    std::to_string(SensedSurfaceDelayAtom().Value()));
    StringValue box;
    node.GetModelName(box);
    const STRING boxText = box.Get();
    lines.push_back(prefix + "box " +
                    (boxText.GetBuffer() != nullptr ? std::string(boxText.GetBuffer()) : std::string()));
    for (std::uint16_t d = 0; d < kContainerCapacity<QPhysicalDrive>; ++d)
        if (const QPhysicalDrive* drive = node.GetPhysicalDrives().Get(d))
            lines.push_back(prefix + "drive " + Location(*drive));
    for (std::uint16_t a = 0; a < kContainerCapacity<QArray>; ++a) {
        const QArray* array = node.GetArrays().Get(a);
        if (array == nullptr) continue;
        const std::string letter = ArrayLetter(array->GetNumber());
        std::string line = prefix + "array " + letter + " data";
        for (std::uint16_t d = 0; d < kContainerCapacity<QPhysicalDrive>; ++d)
            if (const QPhysicalDrive* drive = array->GetDrives().Get(d)) line += " " + Location(*drive);
        line += " spares";
        for (std::uint16_t s = 0; s < kContainerCapacity<QPhysicalDrive>; ++s)
            if (const QPhysicalDrive* spare = array->GetDrives().GetSpare(s)) line += " " + Location(*spare);
        lines.push_back(line);
        for (std::uint16_t l = 0; l < kContainerCapacity<QLogicalDrive>; ++l) {
            const QLogicalDrive* drive = array->GetLogicalDrives().Get(l);
            if (drive == nullptr) continue;
            std::uint16_t stripe = 0;
            std::uint8_t accelerator = 0;
            drive->GetStripeSize(stripe).GetArrayAcceleratorEnabled(accelerator);
            char geometry[8];
            std::snprintf(geometry, sizeof geometry, "0x%x", drive->GetGeometryCode());
            std::ostringstream text;
            text << prefix << "logical " << int(drive->GetNumber()) << " array " << letter << " raid "
                 << int(drive->GetRaidCode()) << " stripe " << stripe << " size " << drive->GetSize() << " accelerator "
                 << int(accelerator) << " geometry " << geometry;
            lines.push_back(text.str());
        }
    }
    ReadAccess(prefix, node, lines);
    ReadSwitches(prefix, node, lines);
}

}  // namespace

int main() {
    std::vector<std::string> lines;
    {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        Images::ImageManager images;
        const Glue::User user("READBACK");
        int n = 0;
        for (auto it = engine.ControllersBegin(); it != engine.ControllersEnd(); ++it) {
            ++n;
            Glue::Focus focus;
            focus.SetDiscovery(it->GetFocus().GetDiscovery());
            JError error;
            CountedHandle<ControllerImageContext> context = images.GetImage(user, focus, Glue::StateTag(), error);
            Images::ControllerImage* image = context.Get() != nullptr ? context.Get()->GetImage() : nullptr;
            if (error.GetCode() != 0 || image == nullptr || image->GetController() == nullptr) {
                lines.push_back(std::to_string(n) + " controller unread " + std::to_string(error.GetCode()));
                continue;
            }
            ReadController(n, *image->GetController(), lines);
        }
    }
    Glue::LIFOReleaser::ReleaseAll();
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) std::cout << line << "\n";
    return 0;
}
