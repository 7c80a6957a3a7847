// The creator tables and the two factories.
#include "factory/ServiceFactory.h"

#include <span>

#include "arrays/ArrayCreateService.h"
#include "arrays/ArrayDeleteService.h"
#include "arrays/ArrayExpandService.h"
#include "common/CommonService.h"
#include "common/NullService.h"
#include "common/ServiceIds.h"
#include "creation/LogicalDriveCreateService.h"
#include "creation/NewUnconfiguredChildService.h"
#include "discovery/DiscoveryService.h"
#include "errors/ConcreteErrorService.h"
#include "express/AutoConfigurationService.h"
#include "engine/DiscoveryEngine.h"
#include "engine/Images.h"
#include "engine/KeyToPathContextConverter.h"
#include "factory/ExitService.h"
#include "focus/FocussableIDGetService.h"
#include "hierarchy/ConcreteHierarchyService.h"
#include "reorder/ReorderLogDriveService.h"
#include "settings/ControllerSettingsService.h"
#include "tasks/AdvancedTaskService.h"
#include "tasks/ControllerTaskService.h"
#include "interfaces/GetServiceInterface.h"
#include "interfaces/ServiceInterfaceVariants.h"
#include "interfaces/SetServiceInterface.h"
#include "ldrive/LogicalDriveDeleteService.h"
#include "ldrive/LogicalDriveExtendService.h"
#include "ldrive/LogicalDriveMigrateService.h"
#include "replication/RVKService.h"
#include "save/ControllerSaveService.h"
#include "ssp/FocussableSspService.h"
#include "switch/SwitchConfigurationService.h"

namespace Service {
namespace {

using ArgumentMaker = ServiceArgument (*)(const ControllerImageContext&, const Glue::Focus&);

// A row joins a service id to the two steps that build it: makeArgument turns the request's image
// context and the focus into the argument, then create builds the service on that argument. Create
// runs them in this order after FindCreator has found the row. The Interface parameter keeps the
// value side and the command side apart, so a creator of one kind cannot be put into the other
// kind's table.
template <class Interface>
struct ServiceCreatorRow {
    // The id must occur once per table, because the search stops at the first match and a second
    // row with the same id would never be reached.
    int serviceId;
    // The argument comes as a reference to an owning pointer, so a creator can take it over. The
    // result is a raw pointer, which Create puts into a counted handle at once.
    Interface* (*create)(ServiceArgument&);
    // All makers share one signature so that they fit this field, even those that ignore the
    // context, the focus or both.
    ArgumentMaker makeArgument;
};
using GetCreatorRow = ServiceCreatorRow<GetService>;
using SetCreatorRow = ServiceCreatorRow<SetService>;

// One row per service with a value side; the common service is built in
// code, and an id without a row answers as absent. The services whose value
// side only reads the controller take a reading path, which leaves the image
// unedited.
constexpr GetCreatorRow kGetCreatorRows[] = {
    {ServiceId::kRVK, &CreateGetServiceInterface<RVKService>, &MakeContextArgument},
    {ServiceId::kAdvancedTask,
     &CreateGetServiceInterface<AdvancedTaskService, GetServiceInterface<AdvancedTaskService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kArrayCreate,
     &CreateGetServiceInterface<ArrayCreateService, GetServiceInterface<ArrayCreateService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kArrayDelete,
     &CreateGetServiceInterface<ArrayDeleteService, GetServiceInterface<ArrayDeleteService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kArrayExpand, &CreateGetServiceInterface<ArrayExpandService>, &MakeFocusPathArgument},
    {ServiceId::kAutoConfiguration, &CreateGetServiceInterface<AutoConfigurationService>, &MakeContextArgument},
    {ServiceId::kControllerSave,
     &CreateGetServiceInterface<ControllerSaveService, GetServiceInterface<ControllerSaveService>, ServiceArgument>,
     &MakeContextArgument},
    {ServiceId::kControllerSettings,
     &CreateGetServiceInterface<ControllerSettingsService, GetServiceInterface<ControllerSettingsService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kControllerTask,
     &CreateGetServiceInterface<ControllerTaskService, GetServiceInterface<ControllerTaskService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kDiscovery,
     &CreateGetServiceInterface<DiscoveryService, GetFocussableServiceInterface<DiscoveryService>, ServiceArgument>,
     &MakeDiscoveryContextArgument},
    {ServiceId::kDiscoveryErrors,
     &CreateGetServiceInterface<DiscoveryService, GetErrorServiceInterface<DiscoveryService>, ServiceArgument>,
     &MakeDiscoveryContextArgument},
    {ServiceId::kConcreteError,
     &CreateGetServiceInterface<ConcreteErrorService, GetErrorServiceInterface<ConcreteErrorService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kFocussableID,
     &CreateGetServiceInterface<FocussableIDGetService, GetFocussableServiceInterface<FocussableIDGetService>,
                                ServiceArgument>,
     &MakeReadPathArgument},
    {ServiceId::kFocussableSsp,
     &CreateGetServiceInterface<FocussableSspService, GetFocussableServiceInterface<FocussableSspService>,
                                ServiceArgument>,
     &MakeReadPathArgument},
    {ServiceId::kConcreteHierarchy,
     &CreateGetServiceInterface<ConcreteHierarchyService, GetHierarchyServiceInterface<ConcreteHierarchyService>,
                                ServiceArgument>,
     &MakeReadPathArgument},
    {ServiceId::kLogicalDriveDelete, &CreateGetServiceInterface<LogicalDriveDeleteService>, &MakeFocusPathArgument},
    {ServiceId::kLogicalDriveExtend, &CreateGetServiceInterface<LogicalDriveExtendService>, &MakeFocusPathArgument},
    {ServiceId::kLogicalDriveMigrate, &CreateGetServiceInterface<LogicalDriveMigrateService>, &MakeFocusPathArgument},
    {ServiceId::kLogicalDriveCreate,
     &CreateGetServiceInterface<LogicalDriveCreateService, GetServiceInterface<LogicalDriveCreateService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kNewUnconfiguredChild,
     &CreateGetServiceInterface<NewUnconfiguredChildService, GetServiceInterface<NewUnconfiguredChildService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kSwitchConfiguration,
     &CreateGetServiceInterface<SwitchConfigurationService, GetFocussableServiceInterface<SwitchConfigurationService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kReorderLogDrive,
     &CreateGetServiceInterface<ReorderLogDriveService, GetServiceInterface<ReorderLogDriveService>, ServiceArgument>,
     &MakeFocusPathArgument},
};
// The span carries the row count, so a new row needs no other change. It also gives FindCreator a
// type from which it can deduce Interface; a plain array would not match its parameter.
constexpr std::span<const GetCreatorRow> kGetCreators{kGetCreatorRows};

// One row per service with a command side; an id without a row answers as
// absent.
constexpr SetCreatorRow kSetCreatorRows[] = {
    {ServiceId::kRVK, &CreateSetServiceInterface<RVKService, ServiceArgument>, &MakeContextArgument},
    {ServiceId::kAdvancedTask, &CreateSetServiceInterface<AdvancedTaskService, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kArrayCreate, &CreateSetServiceInterface<ArrayCreateService, ServiceArgument>, &MakeFocusPathArgument},
    {ServiceId::kArrayDelete, &CreateSetServiceInterface<ArrayDeleteService, ServiceArgument>, &MakeFocusPathArgument},
    {ServiceId::kArrayExpand, &CreateSetServiceInterface<ArrayExpandService, ServiceArgument>, &MakeFocusPathArgument},
    {ServiceId::kAutoConfiguration, &CreateSetServiceInterface<AutoConfigurationService, ServiceArgument>,
     &MakeContextArgument},
    {ServiceId::kControllerSave, &CreateSetServiceInterface<ControllerSaveService, ServiceArgument>,
     &MakeContextArgument},
    {ServiceId::kControllerSettings, &CreateSetServiceInterface<ControllerSettingsService, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kDiscovery, &CreateSetServiceInterface<DiscoveryService, ServiceArgument>,
     &MakeDiscoveryContextArgument},
    {ServiceId::kExit, &CreateSetServiceInterface<ExitService, ServiceArgument>, &MakeDiscoveryContextArgument},
    {ServiceId::kFocussableSsp, &CreateSetServiceInterface<FocussableSspService, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kLogicalDriveDelete, &CreateSetServiceInterface<LogicalDriveDeleteService, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kLogicalDriveExtend, &CreateSetServiceInterface<LogicalDriveExtendService, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kLogicalDriveMigrate, &CreateSetServiceInterface<LogicalDriveMigrateService, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kLogicalDriveCreate, &CreateSetServiceInterface<LogicalDriveCreateService, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kSwitchConfiguration, &CreateSetServiceInterface<SwitchConfigurationService, ServiceArgument>,
     &MakeFocusPathArgument},
    {ServiceId::kReorderLogDrive, &CreateSetServiceInterface<ReorderLogDriveService, ServiceArgument>,
     &MakeFocusPathArgument},
};
// The two tables need not agree on a service. FocussableSsp takes the reading path in the value
// table but the editing path here, and the exit service has a row only here, while the controller
// task, concrete error and hierarchy services have rows only in the value table.
constexpr std::span<const SetCreatorRow> kSetCreators{kSetCreatorRows};

// Scans the rows in table order and returns a pointer into the table, or null when no row has the
// id. The tables are constants with static lifetime, so the pointer stays good after the call and
// nobody frees it.
template <class Interface>
const ServiceCreatorRow<Interface>* FindCreator(std::span<const ServiceCreatorRow<Interface>> table, int serviceId) {
    for (const auto& row : table)
        if (row.serviceId == serviceId) return &row;
    // Null is the normal answer for an id without a row; Create turns it into the null service and
    // the error code.
    return nullptr;
}

// The row's service on its argument, or the null service and 2562.
template <class Interface>
CountedHandle<Interface> Create(std::span<const ServiceCreatorRow<Interface>> table,
                                Interface* (*createNull)(ServiceArgument&), int serviceId,
                                const ControllerImageContext& context, const Glue::Focus& focus, JError& error) {
    // The row is needed only inside this branch, so a missing row falls through to the null
    // service below.
    if (const auto* row = FindCreator(table, serviceId)) {
        // The argument needs a name of its own, since the creator takes a non-const reference and
        // a temporary could not bind to it.
        ServiceArgument argument = row->makeArgument(context, focus);
        // A found service leaves error as it was, so a code set before the call is still there
        // afterwards.
        return CountedHandle<Interface>(row->create(argument));
    }
    // The null service's creator has the same signature as the table's creators, so it needs an
    // argument too; an empty path context fills that place without using the request's image or
    // the focus.
    ServiceArgument argument = std::make_unique<OnePathContext>();
    CountedHandle<Interface> handle(createNull(argument));
    // The caller receives a handle on this path as well, so the code in error is what tells a
    // missing row from a found service.
    error = JError(2562);
    return handle;
}

// The common service is built from user, focus and stamp, which do not fit the argument the
// creators take, so it has no row and both factories call this helper. The raw pointer belongs to
// the caller, and both callers wrap it in a counted handle immediately.
GetService* NewCommonService(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& stamp) {
    return new GetServiceInterface<CommonService>(std::make_unique<CommonService>(user, focus, stamp));
}

}  // namespace

// The clone gives each new service a context object of its own, while the factory keeps the
// request's context for the next call. The focus plays no part, so rows with this maker build the
// same argument whatever the focus is.
ServiceArgument MakeContextArgument(const ControllerImageContext& context, const Glue::Focus&) {
    return context.Clone();
}

// The focus sends its path into the converter, which starts from the request's context and holds
// the result. SendPath must therefore come before GetContext. The result is cloned because the
// converter is local and ends with this call, while the service needs an argument it owns.
ServiceArgument MakeFocusPathArgument(const ControllerImageContext& context, const Glue::Focus& focus) {
    KeyToPathContextConverter converter(context);
    focus.SendPath(converter);
    return converter.GetContext().Get()->Clone();
}

// Differs from MakeFocusPathArgument only in the access mode given to the converter. A row should
// use it only when its service does not change the controller, because an edit made through this
// path would not be counted as one.
ServiceArgument MakeReadPathArgument(const ControllerImageContext& context, const Glue::Focus& focus) {
    KeyToPathContextConverter converter(context, KeyToPathContextConverter::Access::kRead);
    focus.SendPath(converter);
    return converter.GetContext().Get()->Clone();
}

// Neither the image nor the focus reaches the services built on this argument. The discovery rows
// of both tables and the exit row use it, so those services start from an empty context.
ServiceArgument MakeDiscoveryContextArgument(const ControllerImageContext&, const Glue::Focus&) {
    return std::make_unique<DiscoveryContext>();
}

ServiceFactory::~ServiceFactory() = default;

// The request is taken by value and moved into the member, so a caller that moves it in, as
// CreateServiceFactory does, hands over its context handle without a further copy.
ConcreteServiceFactory::ConcreteServiceFactory(ServiceFactoryRequest request) : request_(std::move(request)) {}

ConcreteServiceFactory::~ConcreteServiceFactory() = default;

// Two signatures must hold: the marker stored in the request and the one the factory inherits. The
// override calls the base check explicitly, since the virtual call would come back here.
bool ConcreteServiceFactory::IsValid() const { return request_.marker.IsValid() && ServiceFactory::IsValid(); }

CountedHandle<GetService> ConcreteServiceFactory::CreateGetService(int serviceId, const Glue::Focus& focus,
                                                                   JError& error) {
    // This test has to come before the table search: the value table has no row for the common id,
    // so falling through would give the null service and 2562. The service gets the focus of this
    // call but the user and the image stamp stored in the request.
    if (serviceId == ServiceId::kCommon)
        return CountedHandle<GetService>(NewCommonService(request_.user, focus, request_.stamp));
    // The context can be dereferenced because CreateServiceFactory puts a new one into the request
    // when the image store returns an empty handle without an error.
    return Create<GetService>(kGetCreators, &CreateNullGetServiceInterface, serviceId, *request_.context.Get(), focus,
                              error);
}

// The command side has no special case for the common service. Its id has no row in this table, so
// asking for it here ends in the null service and 2562.
CountedHandle<SetService> ConcreteServiceFactory::CreateSetService(int serviceId, const Glue::Focus& focus,
                                                                   JError& error) {
    return Create<SetService>(kSetCreators, &CreateNullSetServiceInterface, serviceId, *request_.context.Get(), focus,
                              error);
}

// All three values are copied into members, so the factory does not depend on the caller's
// objects. The stamp is the one the request came with, not one read from an image.
NullServiceFactory::NullServiceFactory(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& stamp)
    : user_(user), focus_(focus), stamp_(stamp) {}

NullServiceFactory::~NullServiceFactory() = default;

// The stored focus is used, not the one passed in, which differs from the concrete factory. The
// error is left alone, so it cannot tell the caller that some other service was asked for.
CountedHandle<GetService> NullServiceFactory::CreateGetService(int, const Glue::Focus&, JError&) {
    return CountedHandle<GetService>(NewCommonService(user_, focus_, stamp_));
}

// Unlike the concrete factory, which answers a missing row with a null service object, this
// returns a handle with no object in it. A caller must test the handle before using it, as error
// is not set either.
CountedHandle<SetService> NullServiceFactory::CreateSetService(int, const Glue::Focus&, JError&) {
    return CountedHandle<SetService>();
}

std::unique_ptr<ServiceFactory> CreateServiceFactory(const Glue::User& user, const Glue::Focus& focus,
                                                     const Glue::StateTag& stamp, JError& error) {
    Images::ImageManager images;
    // The image store reports failure through the caller's error object, and the next line reads
    // that same object to choose the factory.
    CountedHandle<ControllerImageContext> context = images.GetImage(user, focus, stamp, error);
    // A failure still yields a factory, so the caller never gets a null pointer. The error code
    // stays set for the caller to report.
    if (error.GetCode() != 0) return std::make_unique<NullServiceFactory>(user, focus, stamp);
    // An empty handle without an error is not treated as a failure; a fresh context takes its
    // place, because the concrete factory dereferences the handle on each table lookup.
    if (context.Get() == nullptr) context.Reset(new ControllerImageContext());
    // The values follow the field order of the request: marker, context, user, stamp. Inserting or
    // reordering fields in the structure means changing this line with it.
    ServiceFactoryRequest request{{}, context, user, images.GetStateTag(focus)};
    return std::make_unique<ConcreteServiceFactory>(std::move(request));
}

}  // namespace Service
