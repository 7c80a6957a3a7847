// The value interface of a service class X: it owns one X and answers a
// value query by calling the member that X's Get table of the kind names
// for the value id, or with the kind's empty answer.
#pragma once

#include <memory>
#include <utility>

#include "base/GetService.h"
#include "interfaces/ServiceMethodTables.h"

template <class X>
class GetServiceInterface : public Service::GetService {
public:
    // Takes the service over and registers the rows of its Get tables; when a
    // registration throws, the service goes with the interface.
    explicit GetServiceInterface(std::unique_ptr<X> service) : service_(std::move(service)) {
        tables_ = &service_->GetMethodTables();
        RegisterServiceRows(*this, *tables_);
    }
    ~GetServiceInterface() override { tables_ = nullptr; }

    bool IsValid() const override { return tables_ && service_ && service_->IsValid() && tables_->IsValid(); }

    std::vector<std::int32_t> GetIntList(int valueId) override { return Query<1>(valueId); }
    std::int32_t GetInt(int valueId) override { return Query<2>(valueId); }
    std::vector<std::uint64_t> GetQuadList(int valueId) override { return Query<3>(valueId); }
    std::uint64_t GetQuad(int valueId) override { return Query<4>(valueId); }
    std::vector<std::uint16_t> GetPercentList(int valueId) override { return Query<5>(valueId); }
    std::uint16_t GetPercent(int valueId) override { return Query<6>(valueId); }
    std::vector<std::string> GetStringList(int valueId) override { return Query<7>(valueId); }
    std::string GetString(int valueId) override { return Query<8>(valueId); }

protected:
    X& OwnedService() const { return *service_; }

private:
    template <int Kind>
    auto Query(int valueId) {
        const auto& table = tables_->template Table<Kind>();
        decltype((service_.get()->*table.first->member)()) result{};
        const int row = FindRow(valueId, Kind);
        // The index came from registration.
        if (IsRowFound(row)) result = (service_.get()->*table.first[row].member)();
        return result;
    }

    const GetServiceMethodTables<X>* tables_ = nullptr;
    std::unique_ptr<X> service_;
};

// The creator of the Get creator table: takes the argument over (the caller's
// holder is empty afterwards), builds X from it and the interface over X.
// Whatever throws, nothing is left allocated.
template <class X, class Interface = GetServiceInterface<X>, class Argument>
Service::GetService* CreateGetServiceInterface(Argument& argument) {
    Argument taken = std::move(argument);
    auto service = std::make_unique<X>(std::move(taken));
    return new Interface(std::move(service));
}
