// The pages of advanced mode: the tasks of the object selected in the
// navigation tree, and the one-page forms that create a logical drive, set
// every controller setting and migrate a logical drive.
#pragma once

#include "dialog/ChoiceDisplay.h"
#include "dialog/Presentation.h"

class PxAV00 : public Presentation {
public:
    // Common, advanced task, error, controller save and focused-item services.
    PxAV00(const ServiceHandle& common, const ServiceHandle& tasks, const ServiceHandle& errors,
           const ServiceHandle& save, const ServiceHandle& items);
    PxAV00(const PxAV00&) = default;
    ~PxAV00() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    // Every task the advanced task service may list, by choice id.
    static const ChoiceTable& TaskTable();

private:
    void WriteTasks(OutputCallback& out);
    void WriteDriveInfo(OutputCallback& out);

    ServiceHandle common_;
    ServiceHandle tasks_;
    ServiceHandle errors_;
    ServiceHandle save_;
    ServiceHandle items_;
};

class PxAVCD01 : public Presentation {
public:
    // Common, new-child and logical-drive create services.
    PxAVCD01(const ServiceHandle& common, const ServiceHandle& child, const ServiceHandle& create);
    PxAVCD01(const PxAVCD01&) = default;
    ~PxAVCD01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    void WriteSettings(OutputCallback& out);

    ServiceHandle common_;
    ServiceHandle child_;
    ServiceHandle create_;
};

class PxAVCS01 : public Presentation {
public:
    // Common, the settings service of the focus tag, the one of the
    // settings, and the focused-item service.
    PxAVCS01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings,
             const ServiceHandle& items);
    PxAVCS01(const PxAVCS01&) = default;
    ~PxAVCS01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    void WriteSettings(OutputCallback& out);

    ServiceHandle common_;
    ServiceHandle focus_;
    ServiceHandle settings_;
    ServiceHandle items_;
};

class PxAVMD01 : public Presentation {
public:
    // Common, the migrate service of the focus tag and the one of the values.
    PxAVMD01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& migrate);
    PxAVMD01(const PxAVMD01&) = default;
    ~PxAVMD01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    void WriteSettings(OutputCallback& out);

    ServiceHandle common_;
    ServiceHandle focus_;
    ServiceHandle migrate_;
};
