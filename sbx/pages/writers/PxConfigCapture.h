// The capture report of scripting mode: the configuration of one controller
// as ini text in the scripting keywords, a controller section followed, array
// by array, by the array's section and those of its logical drives. Input
// mode reads back what it writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dialog/HierarchyFilter.h"
#include "dialog/Presentation.h"
#include "pages/writers/PxCaptureWriter.h"
#include "replication/RVKStringDictionary.h"

class PxConfigCapture : public Presentation {
public:
    // Common, controller save, hierarchy, focused value and SSP services.
    PxConfigCapture(const ServiceHandle& common, const ServiceHandle& save, const ServiceHandle& hierarchy,
                    const ServiceHandle& values, const ServiceHandle& ssp);
    PxConfigCapture(const PxConfigCapture&) = delete;
    PxConfigCapture& operator=(const PxConfigCapture&) = delete;
    ~PxConfigCapture() override;

    bool IsValid() const override;
    // BEGIN_CAPTURE the header, CAPTURE_CONFIG the sections of the focused
    // controller; every other id nothing.
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    static constexpr int kBeginCapture = 31;
    static constexpr int kCaptureConfig = 40;

private:
    void WriteHeader();
    void WriteSections();
    void WriteController(std::uint16_t depth, std::string key);
    void WriteArray(std::uint16_t depth, std::string key);
    void WriteLogicalDrive(std::uint16_t depth, std::string key);
    void Skip(std::uint16_t depth, std::string key);
    void WriteAdapterComment();

    std::string Keyword(int commandId) const;
    std::string Word(int choiceId) const;
    void Key(int commandId, const std::string& value);
    void Key(int commandId, std::uint32_t number);
    void Comment(const std::string& text);
    void FocusValues(const std::string& key);
    void FocusSsp(const std::string& key);

    ServiceHandle common_;
    ServiceHandle save_;
    ServiceHandle hierarchy_;
    ServiceHandle values_;
    ServiceHandle ssp_;
    HierarchyFilter<PxConfigCapture> filter_;
    RVK::RVKStringDictionary dictionary_;
    std::unique_ptr<PxIniWriter> writer_;
};
