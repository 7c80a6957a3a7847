/*
 * Turns one request into at most one image command, a group of configuration commands and at most
 * one page for the output source. TopDialogImpl::Process finds the source and target records,
 * stores a new DialogStep as the current one and runs it. The step runs the image command first,
 * since its outcome decides the focus that the later services are made for. It then makes the
 * factory, applies the commands in three stages and builds the page or error page. One JError
 * passes through these stages, and once it is set the command stages still to come are skipped.
 */
#include "pages/routing/TopDialog.h"

#include <algorithm>
#include <utility>

#include "common/ServiceIds.h"

namespace {

// The discovery services of the controller list read no controller image.
constexpr int kDiscoveryServices[] = {ServiceId::kDiscovery, ServiceId::kDiscoveryErrors};

// Keeps order and duplicates: the slots 12, 11, 11, 0, 0, 0 give 12, 11, 11. A record may use all
// six slots without a closing 0, and an id behind a 0 is not seen.
std::vector<int> IdsUpToZero(const std::int32_t (&ids)[6]) {
    std::vector<int> list;
    for (std::int32_t id : ids) {
        if (id == 0) break;
        list.push_back(id);
    }
    return list;
}

std::vector<int> ImageCommandIds() {
    std::vector<int> ids;
    for (const ImageCommandRow& row : ImageCommandTable()) ids.push_back(row.commandId);
    return ids;
}

void RunImageOperation(int commandId, const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag,
                       JError& error) {
    for (const ImageCommandRow& row : ImageCommandTable()) {
        if (row.commandId == commandId) {
            row.operation(user, focus, tag, error);
            return;
        }
    }
}

// Whether the page of the record reads the image of its focus: any page
// service but the discovery services does.
bool ReadsControllerImage(const PageDescription& target) {
    for (int id : target.GetPageServiceIds())
        if (std::find(std::begin(kDiscoveryServices), std::end(kDiscoveryServices), id) == std::end(kDiscoveryServices))
            return true;
    return false;
}

// The engine of the process, made before main.
TopDialogImpl theEngine;

}  // namespace

PageDescription::PageDescription(const PageRecord& record)
    : setService_(record.setService), pageId_(record.pageId), errorPageId_(record.errorPageId) {
    std::copy(std::begin(record.pageServices), std::end(record.pageServices), pageServices_);
    std::copy(std::begin(record.errorServices), std::end(record.errorServices), errorServices_);
}

std::vector<int> PageDescription::GetPageServiceIds() const { return IdsUpToZero(pageServices_); }

std::vector<int> PageDescription::GetErrorServiceIds() const { return IdsUpToZero(errorServices_); }

DialogSeams DialogSeams::Default() {
    DialogSeams seams;
    seams.makeFactory = [](const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& stamp,
                           JError& error) { return Service::CreateServiceFactory(user, focus, stamp, error); };
    seams.runImageCommand = &RunImageOperation;
    seams.pageCreators = PageCreatorTable();
    seams.errorPageCreators = ErrorPageCreatorTable();
    return seams;
}

// The request must not be null, as the methods use it unchecked. source, target and seams are kept
// as plain pointers and are not owned; seams has to outlive the step.
DialogStep::DialogStep(std::unique_ptr<Glue::Request> request, bool stampFlag, OutputCallbackSource* source,
                       std::string sourcePageName, Target* target, const PageRecord& sourceRecord,
                       const PageRecord& targetRecord, const DialogSeams& seams)
    : stampFlag_(stampFlag),
      request_(std::move(request)),
      source_(source),
      sourcePageName_(std::move(sourcePageName)),
      target_(target),
      sourceDescription_(sourceRecord),
      targetDescription_(targetRecord),
      seams_(&seams) {}

DialogStep::~DialogStep() = default;

void DialogStep::Run() {
    if (HasImageCommand()) RunImageCommand();
    Execute();
}

bool DialogStep::HasImageCommand() const {
    return Glue::FindCommandWithId(request_->CommandsBegin(), request_->CommandsEnd(), ImageCommandIds()) !=
           request_->CommandsEnd();
}

// Only the first image command runs, and its error never reaches the page.
void DialogStep::RunImageCommand() {
    JError dropped;
    int commandId = 0;
    if (Glue::FindCommandWithId(request_->CommandsBegin(), request_->CommandsEnd(), ImageCommandIds(), &commandId) ==
        request_->CommandsEnd())
        return;
    seams_->runImageCommand(commandId, request_->GetUser(), request_->GetFocus(), request_->GetTag(), dropped);
    // Leaving a controller (for the list, or at the end of the session) must
    // not take its image again through the image check of the same request:
    // the image would stay held by this user.
    imageLetGo_ = (commandId == CommandId::kImageUnlock || commandId == CommandId::kImageExitClientSession) &&
                  !ReadsControllerImage(targetDescription_);
}

// The factory and the services of the step take their focus from here, so they agree on the empty
// focus once the image was let go.
Glue::Focus DialogStep::Focus() const { return imageLetGo_ ? Glue::Focus() : request_->GetFocus(); }

void DialogStep::Execute() {
    const Glue::CommandIdFilter imageCommands(
        {CommandId::kImageExitClientSession, CommandId::kImageUnlock, CommandId::kImageOverride}, {});
    const bool hasImageCommand = Glue::FindFirstCommand(request_->CommandsBegin(), request_->CommandsEnd(),
                                                        imageCommands) != request_->CommandsEnd();
    // A target with no services, page or error page ends the step here, and the request's
    // transaction and page commands are dropped with it. With an image command the rest of the
    // request still runs.
    if (!hasImageCommand && targetDescription_.GetPageServiceIds().empty() && targetDescription_.GetPageId() == 0 &&
        targetDescription_.GetErrorPageId() == 0)
        return;

    JError error;
    // The request's seconds and counter with the step's flag.
    const Glue::StateTag stamp(request_->GetTag().ToString(), stampFlag_);
    // The factory can come back together with an error, as after a failed image check. It is kept
    // in that case because the error page needs it for its own services.
    const std::unique_ptr<Service::ServiceFactory> factory =
        seams_->makeFactory(request_->GetUser(), Focus(), stamp, error);
    if (!factory) return;

    // The stage order is fixed here, not by the request: END, a page command, BEGIN runs as BEGIN,
    // the page command, END. A page command that fails leaves error set, so END and UNDO are not
    // applied.
    if (!error.IsError()) RunTransactionCommands(*factory, {CommandId::kBeginTransaction}, error);
    if (!error.IsError() && sourceDescription_.GetSetServiceId() != 0) RunPageCommands(*factory, error);
    if (!error.IsError())
        RunTransactionCommands(*factory, {CommandId::kEndTransaction, CommandId::kUndoTransaction}, error);

    std::unique_ptr<Presentation> page;
    if (!error.IsError()) {
        if (targetDescription_.GetPageId() != 0) page = CreatePage(*factory);
    } else if (targetDescription_.GetErrorPageId() != 0) {
        page = CreateErrorPage(*factory, error);
    }
    if (page && source_ != nullptr) {
        // The handle takes over the released page. A source that copies the handle keeps the page
        // alive; otherwise the page goes at the end of this block.
        const CountedHandle<OutputCallbackSink> sink(page.release());
        source_->SetSink(sink);
    }
}

void DialogStep::RunTransactionCommands(Service::ServiceFactory& factory, const std::vector<int>& ids, JError& error) {
    const Glue::CommandIdFilter filter(ids, {});
    // Checked first so that no set service is made for a request without such a command.
    if (Glue::FindFirstCommand(request_->CommandsBegin(), request_->CommandsEnd(), filter) == request_->CommandsEnd())
        return;
    const CountedHandle<Service::SetService> service =
        factory.CreateSetService(ServiceId::kControllerSave, Focus(), error);
    // An empty handle takes no command; the factory's error stays.
    if (service.Get() == nullptr) return;
    DialogErrorReceiver receiver(error);
    Glue::ApplyCommands(request_->CommandsBegin(), request_->CommandsEnd(), filter, *service.Get(), receiver);
}

void DialogStep::RunPageCommands(Service::ServiceFactory& factory, JError& error) {
    // Made even when the request holds no command for it, so an error in making it still leads to
    // the error page.
    const CountedHandle<Service::SetService> service =
        factory.CreateSetService(sourceDescription_.GetSetServiceId(), Focus(), error);
    if (service.Get() == nullptr) return;
    // A new receiver holds no error of its own, even if the factory has already set error. A
    // service that exists therefore still gets its commands, and the error page follows.
    DialogErrorReceiver receiver(error);
    // An empty first list accepts each id that the second does not name: of BEGIN, CLEAR and END
    // only CLEAR passes.
    const Glue::CommandIdFilter filter(
        {}, {CommandId::kBeginTransaction, CommandId::kEndTransaction, CommandId::kUndoTransaction,
             CommandId::kImageUnlock, CommandId::kImageOverride, CommandId::kImageExitClientSession});
    Glue::ApplyCommands(request_->CommandsBegin(), request_->CommandsEnd(), filter, *service.Get(), receiver);
}

std::unique_ptr<Presentation> DialogStep::CreatePage(Service::ServiceFactory& factory) {
    // The services are made before the creator is looked up, so they are requested even for a page
    // id without a row. The list dies with this method: a page that uses a service later must hold
    // its own handle.
    const ServiceList services = GetServices(factory, targetDescription_.GetPageServiceIds());
    const PageCreatorRow* row = FindPageCreator(seams_->pageCreators, targetDescription_.GetPageId());
    if (row == nullptr || row->create == nullptr) return nullptr;
    return row->create(services.begin(), services.end());
}

std::unique_ptr<Presentation> DialogStep::CreateErrorPage(Service::ServiceFactory& factory, const JError& error) {
    const ServiceList services = GetServices(factory, targetDescription_.GetErrorServiceIds());
    const ErrorPageCreatorRow* row =
        FindErrorPageCreator(seams_->errorPageCreators, targetDescription_.GetErrorPageId());
    if (row == nullptr || row->create == nullptr) return nullptr;
    return row->create(sourcePageName_, target_, error, services.begin(), services.end());
}

// A service that cannot be made never turns into an error page.
ServiceList DialogStep::GetServices(Service::ServiceFactory& factory, const std::vector<int>& ids) const {
    ServiceList services;
    for (int id : ids) {
        JError dropped;
        services.push_back(factory.CreateGetService(id, Focus(), dropped));
    }
    return services;
}

TopDialogImpl::TopDialogImpl() : seams_(DialogSeams::Default()) {}

TopDialogImpl::~TopDialogImpl() = default;

TopDialogImpl& TopDialogImpl::Instance() { return theEngine; }

const PageRecord* TopDialogImpl::FindPage(const std::string& name) { return FindPageRecord(name); }

int TopDialogImpl::Process(std::unique_ptr<Glue::Request> request, OutputCallbackSource* source, Target* target) {
    if (!request) return 0;
    // Stands in for names not in the table. The table must hold a record with the empty name,
    // since it is used below without a check.
    const PageRecord* empty = FindPage("");
    const std::string sourceName = request->GetSourcePage();
    const PageRecord* sourceRecord = FindPage(sourceName);
    bool sourceEmpty = sourceName.empty();
    if (sourceRecord == nullptr) {
        sourceRecord = empty;
        sourceEmpty = true;
    }
    const std::string targetName = request->GetTargetPage();
    const PageRecord* targetRecord = FindPage(targetName);
    bool targetEmpty = targetName.empty();
    if (targetRecord == nullptr) {
        targetRecord = empty;
        targetEmpty = true;
    }
    // Returns before current_ is touched, so the previous step stays current. One known name is
    // enough to go on.
    if (sourceEmpty && targetEmpty) return 0;

    const bool stampFlag = !IsTagFlagPage(targetRecord->name);
    // The previous step is let go only after the new one exists. Setting current_ before Run keeps
    // the new step current when Run throws.
    current_ = CountedHandle<DialogStep>(new DialogStep(std::move(request), stampFlag, source, sourceRecord->name,
                                                        target, *sourceRecord, *targetRecord, seams_));
    // A second handle keeps this step alive if current_ is replaced while it runs.
    const CountedHandle<DialogStep> step = current_;
    step.Get()->Run();
    return 0;
}

// The current step points at seams_ itself, so it sees the new seams too.
DialogSeams TopDialogImpl::SetSeams(DialogSeams seams) {
    std::swap(seams, seams_);
    return seams;
}

TopDialog::~TopDialog() = default;

int TopDialog::Process(std::unique_ptr<Glue::Request> request, OutputCallbackSource* source, Target* target) {
    return TopDialogImpl::Instance().Process(std::move(request), source, target);
}
