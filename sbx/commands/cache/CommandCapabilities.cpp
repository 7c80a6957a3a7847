// Command capabilities by controller family and firmware revision, and the
// process-wide table they come from.
#include "commands/cache/CommandCapabilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a controller family and a firmware revision into a map from command code to a capability
// figure, and answers queries on that map. The rows of TableRows are expanded before main into one
// block of entries per family, plus a common block of type 0. GetCapabilitySet reads the family's
// block and then the common one, and keeps for each loaded code the value that applies at the
// revision. Supports and SupportsRange look only at the finished map, never at the table. Code 45
// ends the entries of a block, so no command may use it.
constexpr int kEndCode = 45;
constexpr int kMaxEntries = 45;  // 44 commands and the end entry
constexpr int kMaxPairs = 10;
// The 20 types of kBlockOrder and one last block that stays zeroed.
constexpr int kTypeBlocks = 21;

// The value holds from this revision up to the next pair's. The text is only pointed to, so it
// must live as long as the table; literals and the kRevision constants do.
struct RevisionValue {
    const char* revision;
    uint16_t value;
};

// Pairs must stand in ascending revision order. Unused ones keep a null revision, which ends the
// search in ApplicablePair.
struct CapabilityEntry {
    int32_t commandCode;
    RevisionValue pairs[kMaxPairs];
};

struct CapabilityTypeBlock {
    int32_t controllerType;
    CapabilityEntry entries[kMaxEntries];
};

// One row of the table as written below: the types it names and their pairs.
struct TableRow {
    int code;
    std::vector<int> types;
    std::vector<RevisionValue> pairs;  // without the terminator when `flat`
};

// Leaves out 0, the common block, so a row for all types never lands there. Type 1 has no block
// either: a controller of type 1 gets the common commands only.
const std::vector<int> kAllTypes = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// Type 0 must be listed here, ahead of the zeroed last block: that one also carries type 0, and
// both searches take the first match.
const int kBlockOrder[kTypeBlocks - 1] = {0, 3, 2, 7, 4, 6, 10, 11, 13, 5, 16, 18, 8, 9, 12, 14, 15, 17, 19, 20};

// A single value v for the whole revision range.
std::vector<RevisionValue> Flat(uint16_t v) { return {{kRevisionZero, v}, {kRevisionEnd, v}}; }

// Lets a row cover the families that the other rows of the same code don't name, so a type added
// to kAllTypes falls into these rows by itself.
std::vector<int> AllBut(std::initializer_list<int> excluded) {
    std::vector<int> types;
    for (int t : kAllTypes)
        if (std::find(excluded.begin(), excluded.end(), t) == excluded.end()) types.push_back(t);
    return types;
}

// Name a type only once per code, since a second entry would overwrite the first in AddBlock. A
// row that starts at kRevisionZero with 0 puts the code in the map with value 0, while a row that
// starts later leaves it out below that revision: code 22 on type 13 is absent at 2.59 and 8760 at
// 2.60.
std::vector<TableRow> TableRows() {
    return {
        {1, {2, 3}, {{kRevisionZero, 44}, {kRevisionEnd, 104}}},
        {1, {4, 7}, {{kRevisionZero, 104}, {kRevisionEnd, 109}}},
        {1, {5, 16, 18}, {{kRevisionZero, 53}, {kRevisionEnd, 109}}},
        {1, {6, 8, 9, 12, 14, 15, 17}, Flat(104)},
        {1, {10, 11}, Flat(109)},
        {1, {13, 19, 20}, Flat(129)},
        {2, {2, 3}, {{kRevisionZero, 0}, {"1.50", 264}, {kRevisionEnd, 264}}},
        {2, AllBut({2, 3}), Flat(264)},
        {3, {5, 16, 18}, Flat(5)},
        {3, AllBut({5, 16, 18}), Flat(0)},
        {4, {4, 10, 11, 13}, Flat(108)},
        {4, {5, 16, 18}, Flat(404)},
        {4, AllBut({4, 10, 11, 13, 5, 16, 18}), Flat(0)},
        {5, {2, 3}, {{kRevisionZero, 12}, {"2.08", 120}, {"2.74", 125}, {kRevisionEnd, 126}}},
        {5, {6, 8}, {{kRevisionZero, 115}, {"1.94", 120}, {kRevisionEnd, 125}}},
        {5, {4, 5, 10, 11, 13, 16, 18}, Flat(126)},
        {5, {7, 9, 12, 14, 15, 17, 19, 20}, Flat(125)},
        {6, kAllTypes, Flat(221)},
        {7, kAllTypes, Flat(9)},
        {8, kAllTypes, Flat(9)},
        {9, {4}, {{kRevisionZero, 0}, {"3.14", 124}, {kRevisionEnd, 124}}},
        {9, {5}, {{kRevisionZero, 0}, {"2.18", 124}, {kRevisionEnd, 124}}},
        {9, {11, 16, 18}, Flat(124)},
        {10, {9, 12, 14, 15, 19, 20}, Flat(40)},
        {11, {2, 3, 5, 6}, {{kRevisionZero, 270}, {"2.00", 718}, {kRevisionEnd, 1390}}},
        {11, AllBut({2, 3, 5, 6}), Flat(1390)},
        {12, kAllTypes, Flat(10)},
        {13, kAllTypes, Flat(4)},
        {14, {5}, {{kRevisionZero, 0}, {"2.50", 2048}, {kRevisionEnd, 2048}}},
        {14, {16}, Flat(2048)},
        {14, {18}, {{kRevisionZero, 0}, {"1.51", 2048}, {kRevisionEnd, 2048}}},
        {15, {5}, {{kRevisionZero, 0}, {"2.50", 2040}, {kRevisionEnd, 2040}}},
        {15, {16}, Flat(2040)},
        {15, {18}, {{kRevisionZero, 0}, {"1.51", 2040}, {kRevisionEnd, 2040}}},
        {17, {16}, Flat(4460)},
        {17, {18}, {{kRevisionZero, 0}, {"1.51", 4460}, {kRevisionEnd, 4460}}},
        {19, {13}, Flat(32)},
        {20, {5, 13, 16, 18}, Flat(256)},
        {22, {13}, {{"2.60", 8760}, {kRevisionEnd, 8760}}},
        {22, {18}, {{"1.58", 8760}, {kRevisionEnd, 8760}}},
        {23, {0}, Flat(512)},
        {24, {16}, {{kRevisionZero, 0}, {"2.15", 2197}, {kRevisionEnd, 2197}}},
        {25, {16}, {{kRevisionZero, 0}, {"2.15", 4322}, {kRevisionEnd, 4322}}},
        {26, kAllTypes, Flat(25)},
        {27, kAllTypes, Flat(512)},
        {28, {2, 3, 6, 8}, {{kRevisionZero, 539}, {kRevisionEnd, 988}}},
        {28, {5}, Flat(539)},
        {28, {18}, {{kRevisionZero, 988}, {"1.58", 1002}, {kRevisionEnd, 1002}}},
        {28, AllBut({2, 3, 6, 8, 5, 18}), Flat(988)},
        {29, kAllTypes, Flat(229)},
        {30, kAllTypes, Flat(229)},
        {31, kAllTypes, Flat(229)},
        {32, {5}, {{kRevisionZero, 0}, {"2.50", 1090}, {kRevisionEnd, 1090}}},
        {34, {0}, Flat(26)},
        {36, {2, 3}, {{kRevisionZero, 104}, {"1.86", 105}, {kRevisionEnd, 106}}},
        {36, {6, 8}, {{kRevisionZero, 105}, {kRevisionEnd, 106}}},
        {36, {4, 5, 7, 10, 11, 13, 16, 18}, Flat(116)},
        {36, {9, 12, 14, 15, 17, 19, 20}, Flat(106)},
        {37, kAllTypes, Flat(212)},
        {38, kAllTypes, Flat(128)},
        {39, kAllTypes, Flat(212)},
        {40, kAllTypes, Flat(512)},
        {41, kAllTypes, Flat(512)},
        {42, {13}, {{"1.59", 120}, {kRevisionEnd, 120}}},
        {42, {18}, {{"1.30", 120}, {kRevisionEnd, 120}}},
        {42, {9, 14, 15, 17, 19, 20}, Flat(120)},
        {43, {16, 18}, Flat(316)},
    };
}

// The process-wide table, built once before main and never freed.
struct CapabilityTable {
    CapabilityTypeBlock blocks[kTypeBlocks] = {};

    CapabilityTable() {
        // Every listed block needs its end entry before the first Append, which searches for it
        // without a bound.
        for (int b = 0; b < kTypeBlocks - 1; ++b) {
            blocks[b].controllerType = kBlockOrder[b];
            blocks[b].entries[0] = EndEntry();
        }
        for (const TableRow& row : TableRows())
            for (int type : row.types) Append(Block(type), row);
    }

    static CapabilityEntry EndEntry() {
        CapabilityEntry end{};
        end.commandCode = kEndCode;
        end.pairs[0] = {kRevisionZero, 0};
        return end;
    }

    CapabilityTypeBlock& Block(int type) {
        for (CapabilityTypeBlock& block : blocks)
            if (block.controllerType == type) return block;
        return blocks[kTypeBlocks - 1];  // never reached: every named type has a block
    }

    static void Append(CapabilityTypeBlock& block, const TableRow& row) {
        int n = 0;
        while (block.entries[n].commandCode != kEndCode) ++n;
        // Drops the row when the end entry would no longer fit behind it; a block holds at most 44
        // commands.
        if (n + 1 >= kMaxEntries) return;
        CapabilityEntry& entry = block.entries[n];
        // Clears the pair left by the old end entry, so pairs the row doesn't fill have a null
        // revision.
        entry = CapabilityEntry{};
        entry.commandCode = row.code;
        for (std::size_t p = 0; p < row.pairs.size() && p < kMaxPairs; ++p) entry.pairs[p] = row.pairs[p];
        // Moves the end mark one place on, which keeps the block terminated after each row.
        block.entries[n + 1] = EndEntry();
    }
};

// Must stay below kAllTypes and kBlockOrder. Objects in one source file are initialised in the
// order of their definitions, and the constructor reads both.
const CapabilityTable g_capabilityTable;

// The pair that applies at the revision: the last one at or below it, with
// the terminator part of the search; null when none applies.
const RevisionValue* ApplicablePair(const CapabilityEntry& entry, double revision) {
    const RevisionValue* applicable = nullptr;
    for (const RevisionValue& pair : entry.pairs) {
        if (pair.revision == nullptr) break;
        // Compares numbers, not text, so 10.00 lies above 2.50. Equal texts convert to equal
        // numbers, so a step counts from its own revision on: for code 5 on type 2, 2.07 gives 12,
        // 2.08 gives 120 and 2.74 gives 125.
        if (std::atof(pair.revision) <= revision) applicable = &pair;
        if (std::strcmp(pair.revision, kRevisionEnd) == 0) break;
    }
    return applicable;
}

void AddBlock(int type, double revision, const std::vector<int>& loaded, QCommandCapabilitySet::Map& map) {
    for (const CapabilityTypeBlock& block : g_capabilityTable.blocks) {
        // The second test passes over the zeroed last block, whose type 0 would otherwise match
        // the common block's.
        if (block.controllerType != type || block.entries[0].commandCode == 0) continue;
        for (const CapabilityEntry& entry : block.entries) {
            if (entry.commandCode == kEndCode) break;
            if (std::find(loaded.begin(), loaded.end(), entry.commandCode) == loaded.end()) continue;
            // Without an applicable pair the code stays out of the map, which is not the same as
            // value 0: SupportsRange accepts first 0 and count 1 for a value of 0 but refuses an
            // absent code.
            if (const RevisionValue* pair = ApplicablePair(entry, revision)) map[entry.commandCode] = pair->value;
        }
        return;
    }
}

}  // namespace

// A code listed with value 0 counts as unsupported. The map needs no null test: both constructors
// allocate it, and the declared copy operations rule out an implicit move that could empty it.
bool QCommandCapabilitySet::Supports(const QCommand& command) const {
    const auto it = map_->find(command.GetCode());
    return it != map_->end() && it->second != 0;
}

bool QCommandCapabilitySet::SupportsRange(unsigned short first, unsigned short count, const QCommand& command) const {
    const auto it = map_->find(command.GetCode());
    // The figure is the highest index allowed, not a count. With 104, first 0 and count 105 give
    // 104 and pass; count 106 gives 105 and fails. Count 0 at first 0 gives -1, which passes for
    // any code in the map.
    return it != map_->end() && int32_t(first) + int32_t(count) - 1 <= int32_t(it->second);
}

bool QCommandCapabilitySet::SupportsRange(unsigned short, unsigned short, unsigned short first, unsigned short count,
                                          const QCommand& command) const {
    return SupportsRange(first, count, command);
}

QCommandCapabilitySet ControllerCommandCapabilityMap::GetCapabilitySet(int controllerType, const char* revision,
                                                                       const std::vector<int>& loadedCodes) const {
    // atof must not get a null pointer. Text that doesn't start with a number converts to 0, so
    // "ABCD" selects the values at kRevisionZero.
    const double number = std::atof(revision ? revision : "");
    QCommandCapabilitySet::Map map;
    AddBlock(controllerType, number, loadedCodes, map);
    // Coming last, a common entry would replace the family's value for the same code. The rows
    // keep them apart: 23 and 34 stand in the common block only.
    AddBlock(0, number, loadedCodes, map);  // the common block, last
    return QCommandCapabilitySet(map);
}
