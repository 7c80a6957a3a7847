// Which RAID levels a controller family handles and, per level, the allowed
// stripe sizes and the default; the family tables are the base table with
// levels added or removed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "model/node/families/RaidLevel.h"
#include "model/node/families/RaidLevelEntry.h"

class ControllerRaidTable {
    using EntryMap = std::map<int, RaidLevelEntry>;

public:
    using LevelEntry = RaidLevelEntry;
    using StripeSizes = RaidLevelEntry::StripeSizes;

    // Walks the entries in ascending code order.
    class LevelIterator {
    public:
        const public_RAID::Raid& GetLevel() const { return *it_->second.GetLevel(); }
        int GetCode() const { return it_->first; }
        LevelIterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const LevelIterator& other) const { return it_ == other.it_; }

    private:
        friend class ControllerRaidTable;
        explicit LevelIterator(EntryMap::const_iterator it) : it_(it) {}
        EntryMap::const_iterator it_;
    };

    ControllerRaidTable();  // RAID 0, 4, 1 and 5
    ControllerRaidTable(const ControllerRaidTable& other) = default;
    ControllerRaidTable& operator=(const ControllerRaidTable& other) = default;
    virtual ~ControllerRaidTable();
    virtual bool IsValid() const;
    // A plain table with the same entries, whatever the family.
    virtual std::unique_ptr<ControllerRaidTable> Clone() const;

    // An absent level has no sizes, default 0 and allows no size.
    bool HasLevel(const public_RAID::Raid& level) const;
    bool HasLevel(int code) const;
    StripeSizes GetStripeSizes(const public_RAID::Raid& level) const;
    StripeSizes GetStripeSizes(int code) const;
    uint16_t GetDefaultStripeSize(const public_RAID::Raid& level) const;
    uint16_t GetDefaultStripeSize(int code) const;
    bool IsStripeSizeAllowed(const public_RAID::Raid& level, uint16_t size) const;
    bool IsStripeSizeAllowed(int code, uint16_t size) const;

    // Replaces any entry of the level's code by a clone of the level, the
    // first `count` sizes and the default.
    void AddLevel(const public_RAID::Raid& level, const uint16_t* sizes, int count, uint16_t defaultSize);
    void RemoveLevel(const public_RAID::Raid& level);
    // Changes the default of a held level; an absent level is left absent.
    void SetDefaultStripeSize(const public_RAID::Raid& level, uint16_t defaultSize);

    LevelIterator Begin() const { return LevelIterator(entries_.begin()); }
    LevelIterator End() const { return LevelIterator(entries_.end()); }

protected:
    // Dual parity with sizes 16 to 128 and default 32.
    void AddDoubleParityShield();
    void RemoveRaid4();

private:
    const RaidLevelEntry* Find(int code) const;

    EntryMap entries_;
};

// Base table without RAID 4.
class TamskRaidTable : public ControllerRaidTable {
public:
    TamskRaidTable();
    ~TamskRaidTable() override;
};

class PelgranRaidTable : public ControllerRaidTable {
public:
    PelgranRaidTable();
    ~PelgranRaidTable() override;
};

class DremontRaidTable : public ControllerRaidTable {
public:
    DremontRaidTable();
    ~DremontRaidTable() override;
};

class HalvynRaidTable : public ControllerRaidTable {
public:
    HalvynRaidTable();
    ~HalvynRaidTable() override;
};

// Base table with dual parity.
class QuillmereRaidTable : public ControllerRaidTable {
public:
    QuillmereRaidTable();
    ~QuillmereRaidTable() override;
};

class OskrinRaidTable : public ControllerRaidTable {
public:
    OskrinRaidTable();
    ~OskrinRaidTable() override;
};

class KetterelCLRaidTable : public ControllerRaidTable {
public:
    KetterelCLRaidTable();
    ~KetterelCLRaidTable() override;
};

class KetterelELRaidTable : public ControllerRaidTable {
public:
    KetterelELRaidTable();
    ~KetterelELRaidTable() override;
};

// Dual parity added when asked, then RAID 4 removed.
class FullySupportedQuillmereRaidTable : public ControllerRaidTable {
public:
    explicit FullySupportedQuillmereRaidTable(bool doubleParity);
    ~FullySupportedQuillmereRaidTable() override;
};

class FullySupportedOskrinRaidTable : public ControllerRaidTable {
public:
    explicit FullySupportedOskrinRaidTable(bool doubleParity);
    ~FullySupportedOskrinRaidTable() override;
};

// RAID 4 removed, then dual parity added.
class FullySupportedKetterelCLRaidTable : public ControllerRaidTable {
public:
    FullySupportedKetterelCLRaidTable();
    ~FullySupportedKetterelCLRaidTable() override;
};

class FullySupportedKetterelELRaidTable : public ControllerRaidTable {
public:
    FullySupportedKetterelELRaidTable();
    ~FullySupportedKetterelELRaidTable() override;
};
