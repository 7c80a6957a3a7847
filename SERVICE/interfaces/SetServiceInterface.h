// The command interface of a service class X: it owns one X and runs a
// command by calling the member that X's Set table of the argument's kind
// names for the command id.
#pragma once

#include <memory>
#include <utility>

#include "base/SetService.h"
#include "interfaces/ServiceMethodTables.h"

template <class X>
class SetServiceInterface : public Service::SetService {
public:
    // Takes the service over and registers the rows of its Set tables; when a
    // registration throws, the service goes with the interface.
    explicit SetServiceInterface(std::unique_ptr<X> service) : service_(std::move(service)) {
        tables_ = &service_->SetMethodTables();
        RegisterServiceRows(*this, *tables_);
    }
    ~SetServiceInterface() override = default;

    bool IsValid() const override { return tables_ && service_ && service_->IsValid(); }

private:
    // The row index came from registration and is not checked again.
    template <int Kind, class... Value>
    void Call(int rowIndex, Service::JErrorReceiver& receiver, const Value&... value) {
        const auto& table = tables_->template Table<Kind>();
        (service_.get()->*table.first[rowIndex].member)(value..., receiver);
    }

    void Invoke(int rowIndex, Service::JErrorReceiver& receiver) override { Call<1>(rowIndex, receiver); }
    void Invoke(int rowIndex, const Option::EnChoice& value, Service::JErrorReceiver& receiver) override {
        Call<2>(rowIndex, receiver, value);
    }
    void Invoke(int rowIndex, const unsigned long long& value, Service::JErrorReceiver& receiver) override {
        Call<3>(rowIndex, receiver, value);
    }
    void Invoke(int rowIndex, const std::vector<unsigned long long>& value,
                Service::JErrorReceiver& receiver) override {
        Call<4>(rowIndex, receiver, value);
    }
    void Invoke(int rowIndex, const Unit::Percent& value, Service::JErrorReceiver& receiver) override {
        Call<5>(rowIndex, receiver, value);
    }
    void Invoke(int rowIndex, const unsigned short& value, Service::JErrorReceiver& receiver) override {
        Call<6>(rowIndex, receiver, value);
    }
    void Invoke(int rowIndex, const std::string& value, Service::JErrorReceiver& receiver) override {
        Call<8>(rowIndex, receiver, value);
    }
    void Invoke(int rowIndex, const std::vector<std::string>& value, Service::JErrorReceiver& receiver) override {
        Call<7>(rowIndex, receiver, value);
    }

    const SetServiceMethodTables<X>* tables_ = nullptr;
    std::unique_ptr<X> service_;
};

// The creator of the Set creator table, with the clean-up of the Get side.
template <class X, class Argument>
Service::SetService* CreateSetServiceInterface(Argument& argument) {
    Argument taken = std::move(argument);
    auto service = std::make_unique<X>(std::move(taken));
    return new SetServiceInterface<X>(std::move(service));
}
