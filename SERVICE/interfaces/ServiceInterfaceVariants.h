// The Get interfaces of services with a second face (a focus, an error list,
// an object tree): the interface is also that base, reached by a checked
// down-cast, and each of its operations forwards to the owned service.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/ErrorService.h"
#include "base/Focussable.h"
#include "base/Hierarchy.h"
#include "interfaces/GetServiceInterface.h"

template <class X>
class GetFocussableServiceInterface : public GetServiceInterface<X>, public Service::Focussable {
public:
    explicit GetFocussableServiceInterface(std::unique_ptr<X> service) : GetServiceInterface<X>(std::move(service)) {}
    ~GetFocussableServiceInterface() override = default;

    void SetFocus(const std::string& focusKey) override { Face().SetFocus(focusKey); }
    std::string GetFocusKey() override { return Face().GetFocusKey(); }

private:
    Service::Focussable& Face() const { return this->OwnedService(); }
};

template <class X>
class GetErrorServiceInterface : public GetServiceInterface<X>, public Service::ErrorService {
public:
    explicit GetErrorServiceInterface(std::unique_ptr<X> service) : GetServiceInterface<X>(std::move(service)) {}
    ~GetErrorServiceInterface() override = default;

    Iterator Begin() override { return Face().Begin(); }
    Iterator End() override { return Face().End(); }

private:
    Service::ErrorService& Face() const { return this->OwnedService(); }
};

template <class X>
class GetHierarchyServiceInterface : public GetServiceInterface<X>, public Service::Hierarchy {
public:
    explicit GetHierarchyServiceInterface(std::unique_ptr<X> service) : GetServiceInterface<X>(std::move(service)) {}
    ~GetHierarchyServiceInterface() override = default;

    void SendHierarchy(Service::HierarchyReceiver& receiver) override { Face().SendHierarchy(receiver); }
    bool Contains(std::string focusKey, ServiceValue level) override {
        return Face().Contains(std::move(focusKey), level);
    }

private:
    Service::Hierarchy& Face() const { return this->OwnedService(); }
};
