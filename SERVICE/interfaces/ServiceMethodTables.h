// The static dispatch tables of a service class: per kind a range of rows,
// each an id and the member that answers it. A table without rows holds one
// dummy row with the unknown id and no member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/RowRegistry.h"
#include "glue/CommandValues.h"
#include "glue/HTTPStringDictionary.h"

namespace Service {
class JErrorReceiver;
}

// The unknown ids of the page-tag table (a value id no service answers) and
// of the command table.
inline constexpr int kUnknownValueId = kUnknownPageTagId;

template <class Member>
struct ServiceMethodRow {
    int id;
    Member member;
};

// Tags for a table that holds only its dummy row.
struct NoValueRows {};
struct NoCommandRows {};

template <class Member>
struct ServiceMethodRange {
    static constexpr ServiceMethodRow<Member> kNoValue[1] = {{kUnknownValueId, nullptr}};
    static constexpr ServiceMethodRow<Member> kNoCommand[1] = {{kUnknownCommandId, nullptr}};

    template <std::size_t N>
    constexpr ServiceMethodRange(const ServiceMethodRow<Member> (&rows)[N]) : first(rows), last(rows + N) {}
    constexpr ServiceMethodRange(NoValueRows) : ServiceMethodRange(kNoValue) {}
    constexpr ServiceMethodRange(NoCommandRows) : ServiceMethodRange(kNoCommand) {}

    const ServiceMethodRow<Member>* first;
    const ServiceMethodRow<Member>* last;  // one past the last row
};

// Eight ranges, one per table number 1 to 8.
template <class... Members>
struct ServiceMethodTables {
    static_assert(sizeof...(Members) == Service::kKindCount);

    constexpr ServiceMethodTables(ServiceMethodRange<Members>... ranges) : tables(ranges...) {}
    bool IsValid() const { return true; }

    template <int Kind>
    constexpr const auto& Table() const {
        return std::get<Kind - 1>(tables);
    }

    std::tuple<ServiceMethodRange<Members>...> tables;
};

// The members a Get table of each kind names: no argument, the value of the kind.
template <class X>
struct GetMembers {
    using IntList = std::vector<std::int32_t> (X::*)();
    using Int = std::int32_t (X::*)();
    using QuadList = std::vector<std::uint64_t> (X::*)();
    using Quad = std::uint64_t (X::*)();
    using PercentList = std::vector<std::uint16_t> (X::*)();
    using Percent = std::uint16_t (X::*)();
    using StringList = std::vector<std::string> (X::*)();
    using String = std::string (X::*)();
    using Tables = ServiceMethodTables<IntList, Int, QuadList, Quad, PercentList, Percent, StringList, String>;
};

// The members a Set table of each kind names: the argument, then the receiver.
template <class X>
struct SetMembers {
    using Plain = void (X::*)(Service::JErrorReceiver&);
    using Choice = void (X::*)(const Option::EnChoice&, Service::JErrorReceiver&);
    using Number = void (X::*)(const unsigned long long&, Service::JErrorReceiver&);
    using NumberList = void (X::*)(const std::vector<unsigned long long>&, Service::JErrorReceiver&);
    using Percent = void (X::*)(const Unit::Percent&, Service::JErrorReceiver&);
    using Short = void (X::*)(const unsigned short&, Service::JErrorReceiver&);
    using TextList = void (X::*)(const std::vector<std::string>&, Service::JErrorReceiver&);
    using Text = void (X::*)(const std::string&, Service::JErrorReceiver&);
    using Tables = ServiceMethodTables<Plain, Choice, Number, NumberList, Percent, Short, TextList, Text>;
};

template <class X>
using GetServiceMethodTables = typename GetMembers<X>::Tables;
template <class X>
using SetServiceMethodTables = typename SetMembers<X>::Tables;

// Registers every row of each table k under kind k with its position as row
// index, up to the first row without a member.
template <class Registry, class... Members>
void RegisterServiceRows(Registry& registry, const ServiceMethodTables<Members...>& tables) {
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        (
            [&] {
                const auto& range = std::get<K>(tables.tables);
                int index = 0;
                for (auto row = range.first; row != range.last && row->member != nullptr; ++row, ++index)
                    registry.RegisterRow(row->id, int(K) + 1, index);
            }(),
            ...);
    }
    (std::index_sequence_for<Members...>{});
}
