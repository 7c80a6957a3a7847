// The service factory of one request step: it turns a service id into a new
// service behind the interface of its kind. A request whose controller image
// is not available gets the null factory, which hands out only the common
// service.
#pragma once

#include <memory>

#include "base/GetService.h"
#include "base/SetService.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "glue/StateTag.h"
#include "glue/User.h"
#include "engine/ControllerImageContext.h"
#include "model/keys/CountedHandle.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

namespace Service {

class ServiceFactory : public CSignature {
public:
    ServiceFactory() = default;
    ServiceFactory(const ServiceFactory&) = delete;
    ServiceFactory& operator=(const ServiceFactory&) = delete;
    virtual ~ServiceFactory();

    virtual bool IsValid() const { return CSignature::IsValid(); }
    virtual CountedHandle<GetService> CreateGetService(int serviceId, const Glue::Focus& focus, JError& error) = 0;
    virtual CountedHandle<SetService> CreateSetService(int serviceId, const Glue::Focus& focus, JError& error) = 0;
};

// What a concrete factory knows of its request.
struct ServiceFactoryRequest {
    CSignature marker;
    CountedHandle<ControllerImageContext> context;
    Glue::User user;
    // The image's stamp, read after the image was obtained.
    Glue::StateTag stamp;
};

class ConcreteServiceFactory : public ServiceFactory {
public:
    explicit ConcreteServiceFactory(ServiceFactoryRequest request);
    ~ConcreteServiceFactory() override;

    bool IsValid() const override;
    // Id 12 is the common service; an id the table lacks gets the null
    // service and 2562.
    CountedHandle<GetService> CreateGetService(int serviceId, const Glue::Focus& focus, JError& error) override;
    CountedHandle<SetService> CreateSetService(int serviceId, const Glue::Focus& focus, JError& error) override;

private:
    ServiceFactoryRequest request_;
};

class NullServiceFactory : public ServiceFactory {
public:
    NullServiceFactory(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& stamp);
    ~NullServiceFactory() override;

    // The common service of the stored values for every id; the arguments are ignored.
    CountedHandle<GetService> CreateGetService(int serviceId, const Glue::Focus& focus, JError& error) override;
    // An empty handle for every id.
    CountedHandle<SetService> CreateSetService(int serviceId, const Glue::Focus& focus, JError& error) override;

private:
    Glue::User user_;
    Glue::Focus focus_;
    Glue::StateTag stamp_;
};

// The factory of a request: concrete when the focus's image is available to
// the user at the request's stamp, else the null factory with the image
// store's error (518, 2563 or 2564) left in error.
std::unique_ptr<ServiceFactory> CreateServiceFactory(const Glue::User& user, const Glue::Focus& focus,
                                                     const Glue::StateTag& stamp, JError& error);

// The argument makers of the creator tables.
using ServiceArgument = std::unique_ptr<ContextCapsule>;
// A copy of the request's image context.
ServiceArgument MakeContextArgument(const ControllerImageContext& context, const Glue::Focus& focus);
// The model path the focus names in the request's image.
ServiceArgument MakeFocusPathArgument(const ControllerImageContext& context, const Glue::Focus& focus);
// The same path for a service that only reads the controller: the image
// does not count as edited.
ServiceArgument MakeReadPathArgument(const ControllerImageContext& context, const Glue::Focus& focus);
// A new, empty discovery context.
ServiceArgument MakeDiscoveryContextArgument(const ControllerImageContext& context, const Glue::Focus& focus);

}  // namespace Service
