// The configuration of the focused controller as two navigation trees: the
// logical tree (arrays, logical drives, free space) and the physical tree
// (arrays with their drives), each option with its depth, whether it is the
// last at its depth under its parent and whether it carries a noticeable
// change; after each tree whether a save is possible and whether an array
// holds no logical drive.
#pragma once

#include <cstdint>
#include <string>

#include "dialog/HierarchyFilter.h"
#include "dialog/Presentation.h"
#include "dialog/PresentationWriter.h"

class PxLBCfg : public Presentation {
public:
    // Common, hierarchy, focused value and controller save services.
    PxLBCfg(const ServiceHandle& common, const ServiceHandle& hierarchy, const ServiceHandle& items,
            const ServiceHandle& save);
    PxLBCfg(const PxLBCfg&) = delete;
    PxLBCfg& operator=(const PxLBCfg&) = delete;
    ~PxLBCfg() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    static constexpr int kLogicalView = 43;
    static constexpr int kPhysicalView = 44;

private:
    using ItemOperation = void (PresentationWriter::*)(const std::string& name, const std::string& key,
                                                       ServiceHandle service);

    void WriteTree(bool logical);
    void WriteOption(std::uint16_t depth, const std::string& key, ItemOperation operation);

    void WriteController(std::uint16_t depth, std::string key);
    void WriteArray(std::uint16_t depth, std::string key);
    void WriteLogicalDrive(std::uint16_t depth, std::string key);
    void WriteArrayDrive(std::uint16_t depth, std::string key);
    void WriteUnassignedDrive(std::uint16_t depth, std::string key);
    void WriteTape(std::uint16_t depth, std::string key);
    void WriteUnusedSpace(std::uint16_t depth, std::string key);

    ServiceHandle common_;
    ServiceHandle hierarchy_;
    ServiceHandle items_;
    ServiceHandle save_;
    HierarchyFilter<PxLBCfg> filter_;
    std::uint16_t count_ = 0;
    OutputCallback* out_ = nullptr;
    std::string optionName_;
};
