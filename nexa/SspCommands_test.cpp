// The version-2 access-list and host-mode builders, driven through a recording sender.
#include "SspCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "ControllerRegistry.h"

namespace nexa {
namespace {

// Each test registers a controller of a given interface type, hands a builder its handle and a
// sender that records instead of transmitting, then checks the recorded command block and data
// byte by byte. For reports the sender plays the controller: Report frames wire entries behind an
// 8-byte header, HostReport fills them with patterned bytes, and the sender copies that answer
// into the builder's buffer. Rows are often prefilled with 0xEE, so a cleared row (0) can be told
// from an untouched one. Answers and the result must be set before the call.
struct RecordingSender : SSPSendCommand {
    std::vector<ACLCDB> cdbs;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::uint8_t> answer;
    IFACERESULT result = kNexaResultSuccess;

    IFACERESULT operator()(NEXA_HANDLE, const ACLCDB& cdb, void* buffer, std::uint16_t length) override {
        // The block and data are stored before the answer overwrites the buffer, so `sent` holds
        // what the builder passed in. Failing calls are recorded too, which lets an empty `sent`
        // prove that a builder refused before sending.
        cdbs.push_back(cdb);
        auto* p = static_cast<std::uint8_t*>(buffer);
        sent.emplace_back(p, p + length);
        if (result == kNexaResultSuccess && !answer.empty()) {
            // The smaller size wins in both directions. An answer of 200 attribute entries is 8 +
            // 200 * 40 = 8008 bytes and is cut to the buffer, while a short answer leaves the rest
            // of the buffer as the builder prepared it.
            std::memcpy(buffer, answer.data(), std::min<std::size_t>(length, answer.size()));
        }
        return result;
    }
};

// The sixteen key bytes all differ, so swapped keys or a key placed one byte off fail the
// comparisons.
const std::uint8_t kCurrent[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const std::uint8_t kNew[8] = {9, 10, 11, 12, 13, 14, 15, 16};

// The builders receive only a handle, so the interface type that selects the wire layout has to
// reach them through the registry. Nothing here removes the context again; each call adds one
// more.
NEXA_HANDLE RegisterController(std::uint32_t interfaceType) {
    ControllerContext c{};
    c.dwInterfaceType = interfaceType;
    return ProcessControllerRegistry().Register(c);
}

// Unused name bytes stay zero, and a name that fills the field gets no terminator. `all` is
// independent of `drives`, so an entry can carry both. Drive numbers are used as indexes unchecked
// and must fit abDriveMap.
SSP2_ACLENTRY Entry(const char* name, std::initializer_list<int> drives, bool all = false) {
    SSP2_ACLENTRY e{};
    std::memcpy(e.abName, name, std::min<std::size_t>(std::strlen(name), sizeof e.abName));
    for (int d : drives) e.abDriveMap[d] = 1;
    e.bAllDrives = all ? 1 : 0;
    return e;
}

// A report answer: length word, generation, then the wire entries.
std::vector<std::uint8_t> Report(const std::vector<std::uint8_t>& wire, std::uint32_t generation) {
    std::vector<std::uint8_t> a(8 + wire.size());
    // The length word counts what follows it: 4 bytes of generation plus the entries. Five 32-byte
    // entries give 164, an empty list gives 4.
    ConvertValueToLittleEndian(a.data(), 4, static_cast<std::uint32_t>(4 + wire.size()));
    ConvertValueToLittleEndian(a.data() + 4, 4, generation);
    std::copy(wire.begin(), wire.end(), a.begin() + 8);
    return a;
}

TEST(SSP2ManageACL, WritesOneSubEntryPerGrantedDriveAndNoneForAllDrives) {
    struct Case {
        std::uint32_t interfaceType;
        std::size_t nameOffset, nameLength;
        std::uint8_t byte4, byte5, byte8;
    };
    // The two layouts place the name differently: 8 bytes at offset 16 for the first type, 16
    // bytes at offset 8 for the second. The 16-character test name shows how much of it each one
    // carries.
    for (const Case& c :
         {Case{kNexaInterfaceFibreArray, 16, 8, 0x00, 1, 1}, Case{kNexaInterfaceCiss, 8, 16, 0x80, 0, 0}}) {
        SCOPED_TRACE(c.interfaceType);
        const NEXA_HANDLE h = RegisterController(c.interfaceType);
        // The second entry grants all drives and also marks drive 2. The mark must not produce a
        // sub-entry.
        const SSP2_ACLENTRY entries[] = {Entry("HOSTNAME-SIXTEEN", {0, 31}), Entry("ANYDRIVE", {2}, true)};
        RecordingSender send;
        ASSERT_EQ(SSP2ManageACL(h, kCurrent, kNew, 2, entries, 0x01020304, send), kNexaResultSuccess);
        ASSERT_EQ(send.sent.size(), 1u);
        const std::vector<std::uint8_t>& d = send.sent[0];
        // The buffer is sized for the worst case, 2 * 672 + 28 = 1372 bytes, although far fewer
        // are filled. One entry's 672 bytes equal a 32-byte head plus 32 sub-entries of 20.
        ASSERT_EQ(d.size(), 2 * kAclV2MaxEntrySize + 28);
        EXPECT_EQ(std::memcmp(d.data() + 4, kCurrent, 8), 0);
        EXPECT_EQ(std::memcmp(d.data() + 12, kNew, 8), 0);
        EXPECT_EQ(ReadBigEndian32(d.data() + 24), 0x01020304u);

        const std::uint8_t* e0 = d.data() + 28;
        EXPECT_EQ(e0[0], 0);
        // The length leaves out the first 4 bytes of the entry: 32 + 2 * 20 = 72, less 4, is 68.
        EXPECT_EQ(ReadBigEndian16(e0 + 2), 68);
        EXPECT_EQ(e0[4], c.byte4);
        EXPECT_EQ(e0[5], c.byte5);
        EXPECT_EQ(ReadBigEndian16(e0 + 6), 24);
        // In the layout with the name at offset 8, this byte is the name's first letter. The zero
        // mask then makes the check pass; the name comparison below covers the byte.
        EXPECT_EQ(e0[8] & (c.byte8 ? 0xFF : 0), c.byte8);
        EXPECT_EQ(std::memcmp(e0 + c.nameOffset, "HOSTNAME-SIXTEEN", c.nameLength), 0);
        const std::uint8_t sub0[] = {0x40, 0, 0x40, 0}, sub1[] = {0x40, 31, 0x40, 31};
        // Sub-entries follow the 32-byte head, 20 bytes apart, in drive order. Each repeats the
        // 0x40 and drive number pair at offsets 4 and 12. `std::pair` decays the arrays, so `want`
        // is a pointer.
        for (auto [sub, want] : {std::pair{e0 + 32, sub0}, std::pair{e0 + 52, sub1}}) {
            EXPECT_EQ(sub[4], want[0]);
            EXPECT_EQ(sub[5], want[1]);
            EXPECT_EQ(sub[12], want[2]);
            EXPECT_EQ(sub[13], want[3]);
        }
        // Entries are packed by their actual size, not spaced 672 bytes apart, so the second
        // starts 72 bytes after the first. With no sub-entries its length is 32 - 4 = 28.
        const std::uint8_t* e1 = e0 + 72;
        EXPECT_EQ(e1[0], 1);
        EXPECT_EQ(ReadBigEndian16(e1 + 2), 28);

        const ACLCDB& cdb = send.cdbs[0];
        EXPECT_EQ(cdb.bytes[0], 0x87);
        EXPECT_EQ(cdb.bytes[1], 0);
        EXPECT_EQ(ReadBigEndian32(cdb.bytes + 10), 28u + 72 + 32) << "the bytes actually filled";
    }
}

TEST(SSP2ManageACL, RefusesMoreEntriesThanTheListHoldsWithoutSending) {
    const NEXA_HANDLE h = RegisterController(kNexaInterfaceFibreArray);
    std::vector<SSP2_ACLENTRY> entries(kAclV2MaxEntries + 1, Entry("X", {}, true));
    RecordingSender send;
    // The count parameter is 8 bits wide, so this test needs kAclV2MaxEntries + 1 to stay at or
    // below 255; a larger value would wrap and slip under the limit.
    EXPECT_EQ(SSP2ManageACL(h, kCurrent, kNew, static_cast<std::uint8_t>(entries.size()), entries.data(), 0, send),
              kNexaResultFailed);
    EXPECT_TRUE(send.sent.empty());
}

TEST(SSP2ReportACL, ReadsBackWhatManageWritesAtTheSameWirePositions) {
    for (std::uint32_t type : {kNexaInterfaceFibreArray, kNexaInterfaceCiss}) {
        SCOPED_TRACE(type);
        const NEXA_HANDLE h = RegisterController(type);
        // Names are 8 characters because one of the two layouts carries no more; longer ones would
        // not survive the round trip.
        const SSP2_ACLENTRY written[] = {Entry("ALPHA123", {0, 5, 31}), Entry("BRAVO456", {}, true),
                                         Entry("CHARLIE7", {7})};
        RecordingSender manage;
        ASSERT_EQ(SSP2ManageACL(h, kCurrent, kNew, 3, written, 41, manage), kNexaResultSuccess);
        const std::uint32_t filled = ReadBigEndian32(manage.cdbs[0].bytes + 10);
        // Only the filled part is replayed, without the 28-byte parameter header. The entries take
        // 92, 32 and 52 bytes, so `filled` is 28 + 176 = 204.
        const std::vector<std::uint8_t> wire(manage.sent[0].begin() + 28, manage.sent[0].begin() + filled);

        RecordingSender report;
        report.answer = Report(wire, 41);
        SSP2_ACLENTRY read[kAclV2MaxEntries];
        std::memset(read, 0xEE, sizeof read);
        std::uint8_t count = kAclV2MaxEntries;
        std::uint32_t generation = 0;
        ASSERT_EQ(SSP2ReportACL(h, kCurrent, &count, read, &generation, report), kNexaResultSuccess);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(generation, 41u);
        EXPECT_EQ(report.cdbs[0].bytes[0], 0x86);
        EXPECT_EQ(std::memcmp(report.cdbs[0].bytes + 2, kCurrent, 8), 0);
        EXPECT_EQ(ReadBigEndian32(report.cdbs[0].bytes + 10), kAclV2ReportSize);

        RecordingSender again;
        ASSERT_EQ(SSP2ManageACL(h, kCurrent, kNew, count, read, generation, again), kNexaResultSuccess);
        // The sizes must match first, because the three-iterator `std::mismatch` reads the second
        // range without knowing its end. The comparison covers the unfilled tail as well.
        ASSERT_EQ(again.sent[0].size(), manage.sent[0].size());
        const auto diff = std::mismatch(again.sent[0].begin(), again.sent[0].end(), manage.sent[0].begin());
        EXPECT_EQ(diff.first, again.sent[0].end()) << "first difference at " << (diff.first - again.sent[0].begin());
        EXPECT_EQ(read[3].bAllDrives, 0) << "rows past the count are cleared";
    }
}

TEST(SSP2ReportACL, AnAnswerOfLengthFourIsAnEmptyList) {
    const NEXA_HANDLE h = RegisterController(kNexaInterfaceFibreArray);
    RecordingSender report;
    report.answer = Report({}, 3);
    SSP2_ACLENTRY read[kAclV2MaxEntries];
    std::memset(read, 0xEE, sizeof read);
    std::uint8_t count = 5;
    std::uint32_t generation = 0;
    ASSERT_EQ(SSP2ReportACL(h, kCurrent, &count, read, &generation, report), kNexaResultSuccess);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(generation, 3u);
    // The incoming count of 5 is the caller's row capacity: those five rows are cleared even
    // though none is filled, and the sixth is left alone.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(read[i].abName[0], 0);
    EXPECT_EQ(read[5].abName[0], 0xEE);
}

TEST(SSP2ReportACL, WalkStaysInsideTheAnswerAndTheListCapacity) {
    struct Case {
        const char* name;
        std::uint32_t claimedLength;
        std::uint16_t additionalLength;
        std::size_t wireEntries;
        std::uint8_t expected;
    };
    // A claimedLength of 0 keeps the true length. With 0xFFFFFFFF, adding the 4-byte length word
    // in 32 bits would wrap to 3 and end the walk at once, yet a full list is expected. An
    // additional length of 0xFFFF makes one entry span 65539 bytes, beyond the 61160-byte report:
    // that entry still counts, and the walk stops there.
    const Case cases[] = {
        {"more entries than the list holds", 0, 28, 200, kAclV2MaxEntries},
        {"a length past the buffer", 0xFFFFFFFF, 28, 3, kAclV2MaxEntries},
        {"sub-entries past the buffer", 0xFFFFFFFF, 0xFFFF, 1, 1},
    };
    const NEXA_HANDLE h = RegisterController(kNexaInterfaceFibreArray);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> wire(32 * c.wireEntries, 0);
        for (std::size_t i = 0; i < c.wireEntries; ++i)
            ConvertValueToLittleEndian(&wire[32 * i + 2], 2, c.additionalLength);
        RecordingSender report;
        report.answer = Report(wire, 0);
        report.answer.resize(std::min<std::size_t>(report.answer.size(), kAclV2ReportSize));
        if (c.claimedLength != 0) ConvertValueToLittleEndian(report.answer.data(), 4, c.claimedLength);
        SSP2_ACLENTRY read[kAclV2MaxEntries];
        std::uint8_t count = kAclV2MaxEntries;
        std::uint32_t generation = 0;
        ASSERT_EQ(SSP2ReportACL(h, kCurrent, &count, read, &generation, report), kNexaResultSuccess);
        EXPECT_EQ(count, c.expected);
    }
}

TEST(SSP2ReportACL, FillsNoMoreRowsThanTheCallerHasRoomFor) {
    const NEXA_HANDLE h = RegisterController(kNexaInterfaceFibreArray);
    std::vector<std::uint8_t> wire(32 * 5, 0);
    for (std::size_t i = 0; i < 5; ++i) ConvertValueToLittleEndian(&wire[32 * i + 2], 2, 28);
    RecordingSender report;
    report.answer = Report(wire, 0);
    SSP2_ACLENTRY read[kAclV2MaxEntries];
    std::memset(read, 0xEE, sizeof read);
    std::uint8_t count = 2;
    std::uint32_t generation = 0;
    ASSERT_EQ(SSP2ReportACL(h, kCurrent, &count, read, &generation, report), kNexaResultSuccess);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(read[1].abName[0], 0);
    EXPECT_EQ(read[2].abName[0], 0xEE) << "the row after the caller's last one stays as it was";
}

TEST(SSP2Disable, SendsTheCurrentKeyWithServiceActionOne) {
    const NEXA_HANDLE h = RegisterController(kNexaInterfaceCiss);
    RecordingSender send;
    ASSERT_EQ(SSP2Disable(h, kCurrent, send), kNexaResultSuccess);
    // The parameter data is 12 bytes: four zeros, then the key at offset 4. Comparing whole
    // vectors also proves that nothing else is sent.
    std::vector<std::uint8_t> expected(12, 0);
    std::copy(kCurrent, kCurrent + 8, expected.begin() + 4);
    EXPECT_EQ(send.sent[0], expected);
    EXPECT_EQ(send.cdbs[0].bytes[0], 0x87);
    EXPECT_EQ(send.cdbs[0].bytes[1], 1);
    EXPECT_EQ(ReadBigEndian32(send.cdbs[0].bytes + 10), 12u);
}

std::vector<std::uint8_t> HostReport(std::size_t entries, std::size_t wireSize, std::uint32_t generation) {
    std::vector<std::uint8_t> wire(entries * wireSize);
    for (std::size_t i = 0; i < entries; ++i) {
        // The first byte numbers the entry and every other byte holds its own offset, so an
        // unpacked field's value reveals where it was read: abName[0] == 4 means wire offset 4.
        wire[i * wireSize] = static_cast<std::uint8_t>(0x10 + i);
        for (std::size_t b = 1; b < wireSize; ++b) wire[i * wireSize + b] = static_cast<std::uint8_t>(b);
    }
    return Report(wire, generation);
}

TEST(ReportHostModes, FillsTheSmallerOfTheCallersCountAndTheEntriesReported) {
    struct Case {
        std::uint32_t callerCount;
        std::size_t onController;
        std::uint32_t expected;
    };
    // Three limits compete: the caller's room, the entries reported and kHostModeMaxEntries. The
    // last case exceeds the maximum on both sides.
    const Case cases[] = {{10, 3, 3}, {2, 3, 2}, {200, 140, kHostModeMaxEntries}};
    const NEXA_HANDLE h = RegisterController(kNexaInterfaceFibreArray);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callerCount);
        RecordingSender send;
        send.answer = HostReport(c.onController, 20, 77);
        std::vector<HOST_MODE_ENTRY> rows(200);
        std::memset(rows.data(), 0xEE, rows.size() * sizeof rows[0]);
        std::uint32_t count = c.callerCount, generation = 0;
        ASSERT_EQ(ReportHostModes(h, kCurrent, &count, rows.data(), &generation, send), kNexaResultSuccess);
        EXPECT_EQ(count, c.expected);
        EXPECT_EQ(generation, 77u);
        EXPECT_EQ(send.cdbs[0].bytes[1], 0x18);
        EXPECT_EQ(ReadBigEndian32(send.cdbs[0].bytes + 10), kHostModeReportSize);
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(rows[i].bMode, 0x10 + i);
            EXPECT_EQ(rows[i].abName[0], 4);
            EXPECT_EQ(rows[i].abName[15], 19);
        }
        // Clearing stops at the caller's count or the maximum, whichever is smaller. With room for
        // 10 and 3 reported, rows 3 to 9 become zero and row 10 keeps 0xEE.
        const std::uint32_t cleared = std::min<std::uint32_t>(c.callerCount, kHostModeMaxEntries);
        for (std::uint32_t i = count; i < cleared; ++i) EXPECT_EQ(rows[i].bMode, 0);
        if (cleared < rows.size()) {
            EXPECT_EQ(rows[cleared].bMode, 0xEE);
        }
    }
}

TEST(HostAttributes, ReportUnpacksAndMaintainPacksTheAttributeFields) {
    const NEXA_HANDLE h = RegisterController(kNexaInterfaceFibreArray);
    RecordingSender send;
    send.answer = HostReport(200, 40, 5);
    std::vector<HOST_MODE_ATTRIBUTE> rows(200);
    std::uint32_t count = 200, generation = 0;
    ASSERT_EQ(ReportHostAttributes(h, kCurrent, &count, rows.data(), &generation, send), kNexaResultSuccess);
    EXPECT_EQ(count, kHostAttributeMaxEntries);
    EXPECT_EQ(send.cdbs[0].bytes[1], 0x19);
    const HOST_MODE_ATTRIBUTE& a = rows[0];
    EXPECT_EQ(a.bByte0, 0x10);
    EXPECT_EQ(a.bByte1, 1);
    EXPECT_EQ(a.abName[0], 8);
    EXPECT_EQ(a.abName16[0], 16);
    EXPECT_EQ(a.abValue[0], 32);
    EXPECT_EQ(a.abValue[3], 35);
    EXPECT_EQ(a.abFlags[0], 0);

    rows[1].abFlags[0] = 1;  // changed
    RecordingSender maintain;
    ASSERT_EQ(MaintainHostAttributes(h, kCurrent, kNew, 2, rows.data(), generation, maintain), kNexaResultSuccess);
    const std::vector<std::uint8_t>& d = maintain.sent[0];
    ASSERT_EQ(d.size(), 2u * 40 + 28);
    EXPECT_EQ(ReadBigEndian32(d.data() + 24), 5u);
    EXPECT_EQ(d[28 + 0], 0x10);
    // Byte 1 is built from abFlags, not from bByte1: the report gave bByte1 the value 1, yet 0
    // goes out. Setting abFlags[0] in the second row yields 0x80.
    EXPECT_EQ(d[28 + 1], 0);
    EXPECT_EQ(d[28 + 40 + 1], 0x80);
    EXPECT_EQ(std::memcmp(d.data() + 28 + 8, a.abName, 8), 0);
    EXPECT_EQ(std::memcmp(d.data() + 28 + 16, a.abName16, 16), 0);
    EXPECT_EQ(d[28 + 32], 0) << "the controller's value is not sent back";
    EXPECT_EQ(maintain.cdbs[0].bytes[0], 0x87);
    EXPECT_EQ(maintain.cdbs[0].bytes[1], 0x19);
    // Attribute entries have a fixed 40 bytes, so here the length in the block equals the whole
    // buffer: 28 + 2 * 40.
    EXPECT_EQ(ReadBigEndian32(maintain.cdbs[0].bytes + 10), 108u);

    RecordingSender refused;
    EXPECT_EQ(MaintainHostAttributes(h, kCurrent, kNew, kHostAttributeMaxEntries + 1, rows.data(), 0, refused),
              kNexaResultFailed);
    EXPECT_TRUE(refused.sent.empty());
}

TEST(HostAttributes, AFailedReportLeavesCountAndRowsAlone) {
    const NEXA_HANDLE h = RegisterController(kNexaInterfaceFibreArray);
    RecordingSender send;
    send.result = kNexaResultExtended;
    HOST_MODE_ATTRIBUTE rows[2];
    std::memset(rows, 0xEE, sizeof rows);
    std::uint32_t count = 2, generation = 9;
    EXPECT_EQ(ReportHostAttributes(h, kCurrent, &count, rows, &generation, send), kNexaResultExtended);
    // On failure the count is still the capacity passed in, not a number of valid rows, so callers
    // must check the result first.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(generation, 9u);
    EXPECT_EQ(rows[0].bByte0, 0xEE);
}

}  // namespace
}  // namespace nexa
