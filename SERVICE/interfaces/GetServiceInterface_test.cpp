// Value queries through the Get interface of small services: which row answers
// which id under which kind, and that the service lives exactly as long as
// its interface.
#include "interfaces/GetServiceInterface.h"

#include <gtest/gtest.h>

#include <optional>

#include "model/keys/CountedHandle.h"
#include "testing/TestServices.h"

namespace {

using Service::Testing::Argument;
using Service::Testing::ArgumentHolder;
using Service::Testing::CountedService;
using Service::Testing::ExpectFailedCreationsLeaveNothing;
using Service::Testing::Lives;

// Table 2 holds ten rows (ids 11 to 20, answering 100 + position) and id 30
// twice; table 8 holds id 11 too; the others hold their dummy row.
class ValueService : public CountedService {
public:
    using CountedService::CountedService;
    using M = GetMembers<ValueService>;

    // Each N gives a separate member function, so the answer tells which row was called: N is the
    // row's position in kInts, and position 10 answers 110.
    template <int N>
    std::int32_t Number() {
        return 100 + N;
    }
    std::string Name() { return "name"; }
    std::vector<std::string> Names() { return {"a", "b"}; }
    // The value needs more than 32 bits, so a narrowing anywhere on the way to the caller would
    // change it.
    std::uint64_t Size() { return 1ull << 40; }

    const GetServiceMethodTables<ValueService>& GetMethodTables() const {
        // The interface asks for the tables after it has taken the service over, so this throw
        // hits a half-built interface that already owns its service.
        if (TablesThrow()) throw std::runtime_error("no tables");
        return kTables;
    }

    static constexpr ServiceMethodRow<M::Int> kInts[] = {
        {11, &ValueService::Number<0>}, {12, &ValueService::Number<1>},  {13, &ValueService::Number<2>},
        {14, &ValueService::Number<3>}, {15, &ValueService::Number<4>},  {16, &ValueService::Number<5>},
        {17, &ValueService::Number<6>}, {18, &ValueService::Number<7>},  {19, &ValueService::Number<8>},
        {20, &ValueService::Number<9>}, {30, &ValueService::Number<10>}, {30, &ValueService::Number<11>},
    };
    static constexpr ServiceMethodRow<M::Quad> kQuads[] = {{40, &ValueService::Size}};
    static constexpr ServiceMethodRow<M::StringList> kStringLists[] = {{50, &ValueService::Names}};
    // Id 61 stands before 60, so a row index here cannot be mistaken for the order of the ids.
    static constexpr ServiceMethodRow<M::String> kStrings[] = {{61, &ValueService::Name}, {60, &ValueService::Name}};
    static const GetServiceMethodTables<ValueService> kTables;
};
// Tables go in by kind, 1 to 8: kInts is second and answers GetInt, kQuads fourth, kStringLists
// seventh, kStrings eighth.
const GetServiceMethodTables<ValueService> ValueService::kTables{NoValueRows{}, kInts,         NoValueRows{}, kQuads,
                                                                 NoValueRows{}, NoValueRows{}, kStringLists,  kStrings};

// Every table holds only its dummy row.
class EmptyService : public CountedService {
public:
    using CountedService::CountedService;
    const GetServiceMethodTables<EmptyService>& GetMethodTables() const { return kTables; }
    static const GetServiceMethodTables<EmptyService> kTables;
};
const GetServiceMethodTables<EmptyService> EmptyService::kTables{NoValueRows{}, NoValueRows{}, NoValueRows{},
                                                                 NoValueRows{}, NoValueRows{}, NoValueRows{},
                                                                 NoValueRows{}, NoValueRows{}};

template <class X>
CountedHandle<Service::GetService> Make(Argument argument = {}) {
    // The creator takes its argument by reference and moves from it, so the holder has to be a
    // named variable; the check below sees that it was emptied.
    ArgumentHolder holder = std::make_unique<Argument>(argument);
    CountedHandle<Service::GetService> handle(CreateGetServiceInterface<X>(holder));
    EXPECT_EQ(holder, nullptr);
    return handle;
}

// Asks one id under every kind and says which kinds answered with a value.
std::string KindsAnswering(Service::GetService& service, int id) {
    // A kind counts as answering when its result differs from the empty answer, zero or an empty
    // container. This works only while the services under test return no such value from a real
    // row. Id 11 of ValueService gives "2".
    std::string kinds;
    if (!service.GetIntList(id).empty()) kinds += '1';
    if (service.GetInt(id) != 0) kinds += '2';
    if (!service.GetQuadList(id).empty()) kinds += '3';
    if (service.GetQuad(id) != 0) kinds += '4';
    if (!service.GetPercentList(id).empty()) kinds += '5';
    if (service.GetPercent(id) != 0) kinds += '6';
    if (!service.GetStringList(id).empty()) kinds += '7';
    if (!service.GetString(id).empty()) kinds += '8';
    return kinds;
}

class GetServiceInterfaceTest : public testing::Test {
protected:
    // The counters are shared by the tests, so each test has to start from zero.
    void SetUp() override { Lives::Reset(); }
};

TEST_F(GetServiceInterfaceTest, AnIdAnswersOnlyUnderTheKindOfItsTable) {
    auto handle = Make<ValueService>();
    auto empty = Make<EmptyService>();
    struct Case {
        Service::GetService* service;
        int id;
        const char* kinds;
    };
    // kUnknownValueId is asked of both services, as tables without values still hold a dummy row,
    // and that row must not answer.
    const Case cases[] = {
        {handle.Get(), 11, "2"}, {handle.Get(), 20, "2"},
        {handle.Get(), 40, "4"}, {handle.Get(), 50, "7"},
        {handle.Get(), 60, "8"}, {handle.Get(), kUnknownValueId, ""},
        {handle.Get(), 99, ""},  {empty.Get(), kUnknownValueId, ""},
        {empty.Get(), 11, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(KindsAnswering(*c.service, c.id), c.kinds);
    }
    // The exact empty answers are checked here, since KindsAnswering shows only that nothing was
    // found. Query starts from a value-initialised result and returns it when no row matches.
    EXPECT_EQ(handle.Get()->GetString(11), "");
    EXPECT_EQ(handle.Get()->GetInt(99), 0);
    EXPECT_EQ(handle.Get()->GetQuad(99), 0u);
    EXPECT_EQ(handle.Get()->GetPercent(99), 0u);
}

TEST_F(GetServiceInterfaceTest, ARowIsFoundByItsPositionAndTheFirstOfTwoAnswers) {
    auto handle = Make<ValueService>();
    Service::GetService& service = *handle.Get();
    struct Case {
        int id;
        int kind;
        int row;
        std::int32_t value;
    };
    // Ids 11 to 20 fill rows 0 to 9, so the first row of id 30 is row 10 and answers 100 + 10 =
    // 110; the second would answer 111. A row of -1 means not found.
    const Case cases[] = {
        {11, 2, 0, 100}, {20, 2, 9, 109}, {30, 2, 10, 110}, {40, 4, 0, 0},
        {61, 8, 0, 0},   {60, 8, 1, 0},   {11, 8, -1, 0},   {kUnknownValueId, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " kind " << c.kind);
        EXPECT_EQ(service.FindRow(c.id, c.kind), c.row);
        // Only kind 2 answers with an int, so the value column is left unread for the other kinds.
        if (c.kind == 2) {
            EXPECT_EQ(service.GetInt(c.id), c.value);
        }
    }
    EXPECT_EQ(service.GetQuad(40), 1ull << 40);
    EXPECT_EQ(service.GetStringList(50), (std::vector<std::string>{"a", "b"}));
}

TEST_F(GetServiceInterfaceTest, IsValidFollowsTheService) {
    // The temporary handle lives to the end of the full expression, so the interface still exists
    // while IsValid runs.
    EXPECT_TRUE(Make<ValueService>().Get()->IsValid());
    EXPECT_FALSE(Make<ValueService>({.valid = false}).Get()->IsValid());
    EXPECT_TRUE(Make<ValueService>().Get()->HasValidSignature());
}

TEST_F(GetServiceInterfaceTest, AFailedCreationLeavesNothingAndDeletesTheServiceAtMostOnce) {
    // When the constructor body of the interface throws, its destructor does not run, but its
    // finished service_ member is destroyed; that is what deletes the service, once.
    ExpectFailedCreationsLeaveNothing([](ArgumentHolder& holder) { CreateGetServiceInterface<ValueService>(holder); });
}

TEST_F(GetServiceInterfaceTest, TheLastHandleDeletesTheInterfaceAndServiceOnce) {
    // The release order is rotated: 0 1 2, then 1 2 0, then 2 0 1. So each of the three handles is
    // the last one in one round.
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        // The counts expected below are those of a single round.
        Lives::Reset();
        // An optional lets a handle be ended at a chosen moment instead of at the end of its
        // scope.
        std::optional<CountedHandle<Service::GetService>> handles[3];
        handles[0].emplace(Make<ValueService>());
        handles[1].emplace(*handles[0]);
        handles[2].emplace(*handles[1]);
        for (int i = 0; i < 3; ++i) {
            // Checked before each release, also the third, when a single handle still keeps the
            // service alive.
            EXPECT_EQ(Lives::deleted, 0);
            handles[(order + i) % 3].reset();
        }
        EXPECT_EQ(Lives::made, 1);
        EXPECT_EQ(Lives::deleted, 1);
    }
}

TEST_F(GetServiceInterfaceTest, TwoInterfacesShareTablesButNotServices) {
    auto first = Make<ValueService>();
    auto second = Make<ValueService>();
    EXPECT_EQ(Lives::made, 2);
    // Assigning an empty handle drops the only reference to the first interface, and its service
    // goes with it.
    first = CountedHandle<Service::GetService>();
    EXPECT_EQ(Lives::deleted, 1);
    // Id 12 is row 1, so the answer is 100 + 1. The tables are static members of the class and
    // outlast the service that was deleted.
    EXPECT_EQ(second.Get()->GetInt(12), 101);
}

}  // namespace
