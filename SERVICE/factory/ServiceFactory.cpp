// The creator tables and the two factories.
#include "factory/ServiceFactory.h"

#include <span>

#include "arrays/ArrayCreateService.h"
#include "arrays/ArrayDeleteService.h"
#include "arrays/ArrayExpandService.h"
#include "common/CommonService.h"
#include "common/NullService.h"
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

template <class Interface>
struct ServiceCreatorRow {
    int serviceId;
    Interface* (*create)(ServiceArgument&);
    ArgumentMaker makeArgument;
};
using GetCreatorRow = ServiceCreatorRow<GetService>;
using SetCreatorRow = ServiceCreatorRow<SetService>;

// Row order: 2, 3, 4, 5, 6, 11, 14, 15, 16, 17, 18, 19, 21, 22, 23, 25, 26,
// 28, 24, 33, 36, 1. Rows still to come with their services answer as absent.
constexpr GetCreatorRow kGetCreatorRows[] = {
    {2, &CreateGetServiceInterface<RVKService>, &MakeContextArgument},
    {3, &CreateGetServiceInterface<AdvancedTaskService, GetServiceInterface<AdvancedTaskService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {4, &CreateGetServiceInterface<ArrayCreateService, GetServiceInterface<ArrayCreateService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {5, &CreateGetServiceInterface<ArrayDeleteService, GetServiceInterface<ArrayDeleteService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {6, &CreateGetServiceInterface<ArrayExpandService>, &MakeFocusPathArgument},
    {11, &CreateGetServiceInterface<AutoConfigurationService>, &MakeContextArgument},
    {14, &CreateGetServiceInterface<ControllerSaveService, GetServiceInterface<ControllerSaveService>, ServiceArgument>,
     &MakeContextArgument},
    {15, &CreateGetServiceInterface<ControllerSettingsService, GetServiceInterface<ControllerSettingsService>,
                                    ServiceArgument>,
     &MakeFocusPathArgument},
    {16, &CreateGetServiceInterface<ControllerTaskService, GetServiceInterface<ControllerTaskService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {17, &CreateGetServiceInterface<DiscoveryService, GetFocussableServiceInterface<DiscoveryService>, ServiceArgument>,
     &MakeDiscoveryContextArgument},
    {18, &CreateGetServiceInterface<DiscoveryService, GetErrorServiceInterface<DiscoveryService>, ServiceArgument>,
     &MakeDiscoveryContextArgument},
    {19,
     &CreateGetServiceInterface<ConcreteErrorService, GetErrorServiceInterface<ConcreteErrorService>, ServiceArgument>,
     &MakeFocusPathArgument},
    {21,
     &CreateGetServiceInterface<FocussableIDGetService, GetFocussableServiceInterface<FocussableIDGetService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {22,
     &CreateGetServiceInterface<FocussableSspService, GetFocussableServiceInterface<FocussableSspService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {23,
     &CreateGetServiceInterface<ConcreteHierarchyService, GetHierarchyServiceInterface<ConcreteHierarchyService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {25, &CreateGetServiceInterface<LogicalDriveDeleteService>, &MakeFocusPathArgument},
    {26, &CreateGetServiceInterface<LogicalDriveExtendService>, &MakeFocusPathArgument},
    {28, &CreateGetServiceInterface<LogicalDriveMigrateService>, &MakeFocusPathArgument},
    {24,
     &CreateGetServiceInterface<LogicalDriveCreateService, GetServiceInterface<LogicalDriveCreateService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {33,
     &CreateGetServiceInterface<NewUnconfiguredChildService, GetServiceInterface<NewUnconfiguredChildService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {36,
     &CreateGetServiceInterface<SwitchConfigurationService, GetFocussableServiceInterface<SwitchConfigurationService>,
                                ServiceArgument>,
     &MakeFocusPathArgument},
    {1, &CreateGetServiceInterface<ReorderLogDriveService, GetServiceInterface<ReorderLogDriveService>, ServiceArgument>,
     &MakeFocusPathArgument},
};
constexpr std::span<const GetCreatorRow> kGetCreators{kGetCreatorRows};

// Row order: 2, 3, 4, 5, 6, 11, 14, 15, 17, 20, 22, 25, 26, 28, 24, 36, 1.
// The others are still to come with their services.
constexpr SetCreatorRow kSetCreatorRows[] = {
    {2, &CreateSetServiceInterface<RVKService, ServiceArgument>, &MakeContextArgument},
    {3, &CreateSetServiceInterface<AdvancedTaskService, ServiceArgument>, &MakeFocusPathArgument},
    {4, &CreateSetServiceInterface<ArrayCreateService, ServiceArgument>, &MakeFocusPathArgument},
    {5, &CreateSetServiceInterface<ArrayDeleteService, ServiceArgument>, &MakeFocusPathArgument},
    {6, &CreateSetServiceInterface<ArrayExpandService, ServiceArgument>, &MakeFocusPathArgument},
    {11, &CreateSetServiceInterface<AutoConfigurationService, ServiceArgument>, &MakeContextArgument},
    {14, &CreateSetServiceInterface<ControllerSaveService, ServiceArgument>, &MakeContextArgument},
    {15, &CreateSetServiceInterface<ControllerSettingsService, ServiceArgument>, &MakeFocusPathArgument},
    {17, &CreateSetServiceInterface<DiscoveryService, ServiceArgument>, &MakeDiscoveryContextArgument},
    {20, &CreateSetServiceInterface<ExitService, ServiceArgument>, &MakeDiscoveryContextArgument},
    {22, &CreateSetServiceInterface<FocussableSspService, ServiceArgument>, &MakeFocusPathArgument},
    {25, &CreateSetServiceInterface<LogicalDriveDeleteService, ServiceArgument>, &MakeFocusPathArgument},
    {26, &CreateSetServiceInterface<LogicalDriveExtendService, ServiceArgument>, &MakeFocusPathArgument},
    {28, &CreateSetServiceInterface<LogicalDriveMigrateService, ServiceArgument>, &MakeFocusPathArgument},
    {24, &CreateSetServiceInterface<LogicalDriveCreateService, ServiceArgument>, &MakeFocusPathArgument},
    {36, &CreateSetServiceInterface<SwitchConfigurationService, ServiceArgument>, &MakeFocusPathArgument},
    {1, &CreateSetServiceInterface<ReorderLogDriveService, ServiceArgument>, &MakeFocusPathArgument},
};
constexpr std::span<const SetCreatorRow> kSetCreators{kSetCreatorRows};

template <class Interface>
const ServiceCreatorRow<Interface>* FindCreator(std::span<const ServiceCreatorRow<Interface>> table, int serviceId) {
    for (const auto& row : table)
        if (row.serviceId == serviceId) return &row;
    return nullptr;
}

// The row's service on its argument, or the null service and 2562.
template <class Interface>
CountedHandle<Interface> Create(std::span<const ServiceCreatorRow<Interface>> table, Interface* (*createNull)(ServiceArgument&),
                                int serviceId, const ControllerImageContext& context, const Glue::Focus& focus,
                                JError& error) {
    if (const auto* row = FindCreator(table, serviceId)) {
        ServiceArgument argument = row->makeArgument(context, focus);
        return CountedHandle<Interface>(row->create(argument));
    }
    ServiceArgument argument = std::make_unique<OnePathContext>();
    CountedHandle<Interface> handle(createNull(argument));
    error = JError(2562);
    return handle;
}

GetService* NewCommonService(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& stamp) {
    return new GetServiceInterface<CommonService>(std::make_unique<CommonService>(user, focus, stamp));
}

}  // namespace

ServiceArgument MakeContextArgument(const ControllerImageContext& context, const Glue::Focus&) {
    return context.Clone();
}

ServiceArgument MakeFocusPathArgument(const ControllerImageContext& context, const Glue::Focus& focus) {
    KeyToPathContextConverter converter(context);
    focus.SendPath(converter);
    return converter.GetContext().Get()->Clone();
}

ServiceArgument MakeDiscoveryContextArgument(const ControllerImageContext&, const Glue::Focus&) {
    return std::make_unique<DiscoveryContext>();
}

ServiceFactory::~ServiceFactory() = default;

ConcreteServiceFactory::ConcreteServiceFactory(ServiceFactoryRequest request) : request_(std::move(request)) {}

ConcreteServiceFactory::~ConcreteServiceFactory() = default;

bool ConcreteServiceFactory::IsValid() const { return request_.marker.IsValid() && ServiceFactory::IsValid(); }

CountedHandle<GetService> ConcreteServiceFactory::CreateGetService(int serviceId, const Glue::Focus& focus,
                                                                   JError& error) {
    if (serviceId == 12) return CountedHandle<GetService>(NewCommonService(request_.user, focus, request_.stamp));
    return Create<GetService>(kGetCreators, &CreateNullGetServiceInterface, serviceId, *request_.context.Get(),
                              focus, error);
}

CountedHandle<SetService> ConcreteServiceFactory::CreateSetService(int serviceId, const Glue::Focus& focus,
                                                                   JError& error) {
    return Create<SetService>(kSetCreators, &CreateNullSetServiceInterface, serviceId, *request_.context.Get(),
                              focus, error);
}

NullServiceFactory::NullServiceFactory(const Glue::User& user, const Glue::Focus& focus,
                                       const Glue::StateTag& stamp)
    : user_(user), focus_(focus), stamp_(stamp) {}

NullServiceFactory::~NullServiceFactory() = default;

CountedHandle<GetService> NullServiceFactory::CreateGetService(int, const Glue::Focus&, JError&) {
    return CountedHandle<GetService>(NewCommonService(user_, focus_, stamp_));
}

CountedHandle<SetService> NullServiceFactory::CreateSetService(int, const Glue::Focus&, JError&) {
    return CountedHandle<SetService>();
}

std::unique_ptr<ServiceFactory> CreateServiceFactory(const Glue::User& user, const Glue::Focus& focus,
                                                     const Glue::StateTag& stamp, JError& error) {
    Images::ImageManager images;
    CountedHandle<ControllerImageContext> context = images.GetImage(user, focus, stamp, error);
    if (error.GetCode() != 0) return std::make_unique<NullServiceFactory>(user, focus, stamp);
    if (context.Get() == nullptr) context.Reset(new ControllerImageContext());
    ServiceFactoryRequest request{{}, context, user, images.GetStateTag(focus)};
    return std::make_unique<ConcreteServiceFactory>(std::move(request));
}

}  // namespace Service
