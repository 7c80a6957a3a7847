// The dialog engine: the one entry through which the user interface acts on
// the configuration. A request's source page names the set service its
// commands run on, its target page the page (or error page) built for it,
// after the request's image command and the controller-image check.
//
// The engine takes no lock: callers serialise every call (the web binding
// holds the process-wide application lock; the scripting mode runs on one
// thread). It catches nothing: a QError or JError of a service or page, or a
// standard exception (std::bad_alloc and the like), leaves Process to the
// caller, which catches it at its C boundary; the new step stays current.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/JErrorReceiver.h"
#include "dialog/Presentation.h"
#include "dialog/Request.h"
#include "glue/JError.h"
#include "factory/ServiceFactory.h"
#include "model/keys/CountedHandle.h"
#include "values/QSignature.h"
#include "pages/routing/PageTables.h"

// A copy of the integers of one page record.
class PageDescription {
public:
    explicit PageDescription(const PageRecord& record);
    PageDescription(const PageDescription&) = default;
    PageDescription& operator=(const PageDescription&) = default;

    bool IsValid() const { return signature_.IsValid(); }
    // 0: requests coming from the page run no commands.
    int GetSetServiceId() const { return setService_; }
    // The ids up to the first 0.
    std::vector<int> GetPageServiceIds() const;
    std::vector<int> GetErrorServiceIds() const;
    int GetPageId() const { return pageId_; }
    int GetErrorPageId() const { return errorPageId_; }

private:
    CSignature signature_;
    std::int32_t setService_;
    std::int32_t pageServices_[6];
    std::int32_t errorServices_[6];
    std::int32_t pageId_;
    std::int32_t errorPageId_;
};

// Carries the errors the services report into the step's error; a later
// error overwrites an earlier one.
class DialogErrorReceiver : public Service::JErrorReceiver {
public:
    explicit DialogErrorReceiver(JError& error) : error_(&error) {}
    void OnError(const JError& error) override { *error_ = error; }

private:
    JError* error_;
};

// What the engine reaches below it: the service factory of a step and the
// operations of the image commands; tests put their own in place.
struct DialogSeams {
    using FactoryMaker = std::function<std::unique_ptr<Service::ServiceFactory>(const Glue::User&, const Glue::Focus&,
                                                                                const Glue::StateTag&, JError&)>;
    using ImageCommandRunner =
        std::function<void(int commandId, const Glue::User&, const Glue::Focus&, const Glue::StateTag&, JError&)>;

    FactoryMaker makeFactory;
    ImageCommandRunner runImageCommand;
    std::span<const PageCreatorRow> pageCreators;
    std::span<const ErrorPageCreatorRow> errorPageCreators;

    // CreateServiceFactory, the image manager's operations and the creator tables.
    static DialogSeams Default();
};

// One request in progress; it owns its request until the next request
// replaces the step.
class DialogStep {
public:
    DialogStep(std::unique_ptr<Glue::Request> request, bool stampFlag, OutputCallbackSource* source,
               std::string sourcePageName, Target* target, const PageRecord& sourceRecord,
               const PageRecord& targetRecord, const DialogSeams& seams);
    DialogStep(const DialogStep&) = delete;
    DialogStep& operator=(const DialogStep&) = delete;
    ~DialogStep();

    bool IsValid() const { return signature_.IsValid(); }
    // The first image command, then the commands and the page.
    void Run();

    const Glue::Request& GetRequest() const { return *request_; }
    bool GetStampFlag() const { return stampFlag_; }
    const std::string& GetSourcePageName() const { return sourcePageName_; }

private:
    bool HasImageCommand() const;
    void RunImageCommand();
    void Execute();
    void RunTransactionCommands(Service::ServiceFactory& factory, const std::vector<int>& ids, JError& error);
    void RunPageCommands(Service::ServiceFactory& factory, JError& error);
    std::unique_ptr<Presentation> CreatePage(Service::ServiceFactory& factory);
    std::unique_ptr<Presentation> CreateErrorPage(Service::ServiceFactory& factory, const JError& error);
    ServiceList GetServices(Service::ServiceFactory& factory, const std::vector<int>& ids) const;
    // The focus the step's services are made for.
    Glue::Focus Focus() const;

    CSignature signature_;
    bool stampFlag_;
    std::unique_ptr<Glue::Request> request_;
    OutputCallbackSource* source_;
    std::string sourcePageName_;
    Target* target_;
    PageDescription sourceDescription_;
    PageDescription targetDescription_;
    const DialogSeams* seams_;
    // The image command let the focus's image go and the target reads no image.
    bool imageLetGo_ = false;
};

// The one engine of the process.
class TopDialogImpl {
public:
    TopDialogImpl();
    TopDialogImpl(const TopDialogImpl&) = delete;
    TopDialogImpl& operator=(const TopDialogImpl&) = delete;
    virtual ~TopDialogImpl();

    static TopDialogImpl& Instance();

    bool IsValid() const { return signature_.IsValid(); }
    // Always 0.
    int Process(std::unique_ptr<Glue::Request> request, OutputCallbackSource* source, Target* target);
    // The first record of the name, exactly and case-sensitively; null when none.
    static const PageRecord* FindPage(const std::string& name);

    // The step of the last request that named a page of the table; null before the first.
    const DialogStep* GetCurrentStep() const { return current_.Get(); }
    // Replaces what the engine reaches below it and answers the previous seams.
    DialogSeams SetSeams(DialogSeams seams);

private:
    CSignature signature_;
    CountedHandle<DialogStep> current_;
    DialogSeams seams_;
};

// The stateless front every caller makes on the stack.
class TopDialog {
public:
    virtual ~TopDialog();
    // Hands the request over to the engine; always 0.
    int Process(std::unique_ptr<Glue::Request> request, OutputCallbackSource* source, Target* target);
};
