// Every field of the controller-wide commands reads, at its offset and width,
// the bytes the simulated controller answered.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "AtomChain.h"
#include "atoms/ControllerFields.h"
#include "commands/cache/CommandLoader.h"

namespace {

using ByteString = std::string;
using Caches = std::vector<std::unique_ptr<QCache>>;

// A cache-status block in which every byte differs from its neighbours.
unsigned char CacheStatusByte(int i) { return static_cast<unsigned char>(i * 7 + 3); }

// Stores a 512-byte reply for command 0xc1 in which a value gives away its position. Byte i is i *
// 7 + 3 modulo 256: byte 0 is 3, byte 36 is 255, and byte 37 wraps from 262 to 6. As 7 is odd, the
// values repeat only after 256 bytes, so a field read at a slightly wrong offset does not match.
std::string MachineText() {
    std::string hex;
    char two[3];
    for (int i = 0; i < 512; ++i) {
        // The width of two keeps the leading zero of small values; without it every later byte
        // would shift by half a byte.
        std::snprintf(two, sizeof two, "%02x", CacheStatusByte(i));
        hex += two;
    }
    return R"(
[controller 0]
pci = bus=6 devfn=0x00 slot=2
firmware = "2.84"
serial = "PVX2A0C4D1"
chassis-serial = "CHS-0042"
buses = 2
targets = 16
double-parity = yes
features = 0x0001 0x0102
drive = bus=0 target=0 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00017" firmware="HPB7"
drive = bus=1 target=5 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00118" firmware="HPB7"
device = bus=1 target=6 type=1 vendor="TARVEX  " product="DAT TAPE" revision="1.0"
logical = number=0 raid=0 drives=0:0 stripe=32 size=20480
stored = command=0xc1 unit=0 size=512 data=)" +
           hex + "\n";
}

// The whole reply of a command, read beside the cache.
template <class QCmd>
ByteString Reply(CommandExecutor& executor) {
    QCmd command;
    // Goes through the executor and not through an atom, so the expected bytes do not depend on
    // the code under test.
    executor.Read(command);
    QBasicBuffer bytes(QCmd::kLength);
    // The copy starts at the cursor, so it is set to 0 to take the reply from its first byte.
    command.SetCursor(0).Get(bytes);
    return ByteString(reinterpret_cast<const char*>(bytes.GetData()), QCmd::kLength);
}

// A row for one atom. The std::function hides the atom's type, which lets atoms of different value
// types share one array, and it delays the read until the loop calls it.
struct Field {
    const char* name;
    int code;
    int offset;
    int width;
    int bit;       // -1: the whole field
    bool boolean;  // a flag byte: any non-zero byte reads as true
    std::function<ByteString()> read;
};

// Takes command, offset and type from the atom itself, so a row in the table needs only a name.
// The atom's value is thus compared with the reply at the place the atom declares.
template <class Atom>
Field Whole(const char* name) {
    using T = typename Atom::ValueType;
    int width = 0;
    // STRING and STRUCT know their length only at run time, so a value is read here to get it.
    // Rows must therefore be built while a cache is current. Other types have a fixed width.
    if constexpr (std::is_same_v<T, STRING> || std::is_same_v<T, STRUCT>)
        width = Atom().Value().GetLength();
    else
        width = kFieldWidth<T>;
    return {name, Atom::Command::kCode, Atom::kOffset, width, -1, std::is_same_v<T, bool>, [] {
                return ValueBytes(Atom().Value());
            }};
}

// The bit number is repeated by hand and has to match the one inside the atom, because the
// expected value is worked out from this argument. The width is 1, as one byte of the reply holds
// the bit.
template <class Atom, int bit>
Field Bit(const char* name) {
    return {name, Atom::Command::kCode, Atom::kOffset, 1, bit, false, [] { return ValueBytes(Atom().Value()); }};
}

class ControllerFieldsTest : public AtomChainTest {};

TEST_F(ControllerFieldsTest, EveryFieldReadsTheControllersBytesAtItsOffset) {
    WithCaches(MachineText(), 1, [](Caches& caches) {
        CommandExecutor executor = caches[0]->GetExecutor();
        // Read before any row is built, and keyed by command code so that each row finds its reply
        // through its own code.
        std::map<int, ByteString> replies = {
            {QCmdIdController::kCode, Reply<QCmdIdController>(executor)},
            {QCmdSenseCacheStatus::kCode, Reply<QCmdSenseCacheStatus>(executor)},
            {QCmdCtlrParameters::kCode, Reply<QCmdCtlrParameters>(executor)},
            {QCmdSenseSubsystemInfo::kCode, Reply<QCmdSenseSubsystemInfo>(executor)},
            {QCmdSenseExpansionConfiguration::kCode, Reply<QCmdSenseExpansionConfiguration>(executor)},
            {QCmdSenseSurfaceStatus::kCode, Reply<QCmdSenseSurfaceStatus>(executor)},
            {QCmdSetSurfaceDelay::kCode, Reply<QCmdSetSurfaceDelay>(executor)},
            {QCmdSetBackgroundTaskMode::kCode, Reply<QCmdSetBackgroundTaskMode>(executor)},
            {QCmdReportFeatures::kCode, Reply<QCmdReportFeatures>(executor)},
        };
        // A failed read here would leave an expected reply that is not the controller's, so the
        // comparisons below would prove nothing.
        ASSERT_FALSE(executor.HasFaults());
        // The machine file's own values reached the replies.
        const ByteString& identify = replies[QCmdIdController::kCode];
        // These offsets are written out as plain numbers and not taken from the atoms, so they tie
        // the replies to the machine text independently.
        EXPECT_EQ(identify.substr(5, 4), "2.84");
        EXPECT_EQ(identify[44], 2);
        EXPECT_EQ(identify[53], 16);
        // The cast is needed where char is signed: a byte such as 255 would otherwise compare as
        // -1.
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(uint8_t(replies[QCmdSenseCacheStatus::kCode][i]), CacheStatusByte(i)) << i;

        const Field fields[] = {
            Whole<IdLogicalDriveCountAtom>("logical drives"),
            Whole<IdFirmwareRevisionAtom>("firmware revision"),
            Whole<IdIdentityByteAtom>("identity byte"),
            Whole<IdPresentDriveMaskAtom>("present-drive mask"),
            Whole<IdExternalDriveMaskAtom>("external-drive mask"),
            Whole<IdNonDiskDeviceMaskAtom>("non-disk mask"),
            Whole<IdByte40Atom>("identify byte 40"),
            Whole<IdExtendedTargetsAtom>("extended targets"),
            Whole<IdBusCountAtom>("buses"),
            Whole<IdTargetsPerBusAtom>("targets per bus"),
            Whole<IdPresentDriveMapAtom>("present-drive map"),
            Whole<IdExternalDriveMapAtom>("external-drive map"),
            Whole<IdNonDiskDeviceMapAtom>("non-disk map"),
            Whole<IdDualParityByteAtom>("dual-parity byte"),
            Whole<IdDualParityBlockAtom>("dual-parity block"),
            Whole<CacheDisableMaskAtom>("accelerator mask"),
            Whole<CacheReadSizeAtom>("read cache"),
            Whole<CacheWriteSizeAtom>("write cache"),
            Whole<CacheAllOffAtom>("accelerator off"),
            Whole<CacheStatusBitsAtom>("cache status bits"),
            Whole<CacheErrorCodeAtom>("cache error code"),
            Whole<CacheTotalSizeAtom>("total cache"),
            Whole<CacheModuleBitCountAtom>("module bit count"),
            Whole<CacheModuleBitsAtom>("module bits"),
            Whole<CachePresenceAtom>("cache presence"),
            Whole<CacheSizeShiftAtom>("size shift"),
            Whole<CacheReservedSizeAtom>("reserved cache"),
            Whole<CacheFlagsAtom>("cache flags"),
            Whole<CacheSize222Atom>("cache size 222"),
            Whole<CacheReadPercentAtom>("read percent"),
            Whole<CacheWritePercentAtom>("write percent"),
            Whole<RebuildPriorityAtom>("rebuild priority"),
            Whole<ExpandPriorityAtom>("expand priority"),
            Whole<ParameterModelNameAtom>("parameter model name"),
            Bit<ParameterBit125Atom, 0>("parameter bit 125"),
            Whole<ParameterTextAtom>("parameter text"),
            Whole<SubsystemModelNameAtom>("subsystem model name"),
            Whole<SubsystemSerialNumberAtom>("serial number"),
            Whole<SubsystemFirstRevisionAtom>("first revision"),
            Whole<SubsystemSecondRevisionAtom>("second revision"),
            Bit<CanExpandArrayAtom, 0>("array expansion"),
            Bit<CanMigrateStripeSizeAtom, 1>("stripe-size migration"),
            Bit<CanMigrateRaidAtom, 2>("RAID migration"),
            Bit<CanExtendLogicalDriveAtom, 3>("logical-drive extension"),
            Whole<TransformationMemoryAtom>("transformation memory"),
            Whole<TransformationBlocksAtom>("transformation blocks"),
            Whole<SensedSurfaceDelayAtom>("sensed surface delay"),
            Whole<SurfaceParityStatus8Atom>("parity status of 8"),
            Whole<SurfaceParityStatus32Atom>("parity status of 32"),
            Whole<PendingSurfaceDelayAtom>("pending surface delay"),
            Whole<BackgroundTaskModeAtom>("background-task mode"),
            Whole<FeatureReportAtom>("feature report"),
        };
        for (const Field& field : fields) {
            SCOPED_TRACE(field.name);
            const ByteString& reply = replies[field.code];
            // substr cuts silently at the end of the reply, so a field reaching past it is stopped
            // here with a clear message.
            ASSERT_LE(field.offset + field.width, int(reply.size()));
            ByteString expected = reply.substr(field.offset, field.width);
            // Reduces the byte to the one bit. For 0x0a, bit 3 gives (0x0a >> 3) & 1 = 1 and bit 2
            // gives 0.
            if (field.bit >= 0) expected = ByteString(1, char((uint8_t(expected[0]) >> field.bit) & 1));
            // A bool has the byte value 1 when true, so a flag byte such as 0x40 is brought down
            // to 1 before comparing.
            if (field.boolean) expected = ByteString(1, char(expected[0] != 0));
            EXPECT_EQ(field.read(), expected);
        }
        EXPECT_FALSE(caches[0]->HasFaults());
        EXPECT_EQ(PendingSurfaceDelayAtom().Value(), 31);  // never set
        // The machine lists two features, so a report equal to a default-built one would mean that
        // nothing of the reply was taken over.
        EXPECT_NE(FeatureReportAtom().Value(), ReportFeaturesData());
    });
}

TEST_F(ControllerFieldsTest, APriorityBuiltWithAValueChangesTheCacheAndIsSentWithTheParameters) {
    WithCaches(MachineText(), 1, [this](Caches& caches) {
        const unsigned char before = ExpandPriorityAtom().Value();
        ClearJournal();
        // The constructor with a value does the writing, so this temporary needs no assignment.
        RebuildPriorityAtom(118, caches[0].get());
        EXPECT_EQ(RebuildPriorityAtom().Value(), 118);
        // The two priorities are neighbours, bytes 14 and 15 of the block, so a write that is too
        // wide would change this one.
        EXPECT_EQ(ExpandPriorityAtom().Value(), before);
        // Command 0x63 writes the parameters and 0x64 reads them. Setting the priority changes the
        // cached block alone; SendCtlrParameters below is what sends it.
        EXPECT_EQ(CountBmic(JournalLines(), 0x63, true), 0);
        caches[0]->SendCtlrParameters();
        int sends = 0;
        for (SentCommand& sent : SentCommands(JournalLines())) {
            if (!sent.bmic || sent.code != 0x63) continue;
            ++sends;
            // Bytes 14 and 15 are indexed next, so shorter journal data is filled up first.
            sent.data.resize(512, 0);
            EXPECT_EQ(sent.data[14], 118);
            EXPECT_EQ(sent.data[15], before);
        }
        EXPECT_EQ(sends, 1);
    });
}

TEST_F(ControllerFieldsTest, TheLoadersFirmwareTextEqualsTheFirmwareAtom) {
    WithCaches(MachineText(), 1, [](Caches&) {
        const STRING loaders = ReadFirmwareRevision();
        const STRING atoms = IdFirmwareRevisionAtom().Value();
        // Lengths are compared apart from the text, so a difference in trailing bytes shows
        // whatever == makes of them.
        EXPECT_EQ(loaders.GetLength(), atoms.GetLength());
        EXPECT_TRUE(loaders == atoms);
        // Ties both results to the firmware line of the machine text; two blank strings would pass
        // the checks above.
        EXPECT_TRUE(atoms == "2.84");
    });
}

}  // namespace
