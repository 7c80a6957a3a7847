// The Get interfaces with a second face: which base a down-cast finds, that
// the forwarders reach the service unchanged, and that deleting through either
// base deletes the service once.
#include "interfaces/ServiceInterfaceVariants.h"

#include <gtest/gtest.h>

#include "testing/TestServices.h"

namespace {

using Service::Testing::ArgumentHolder;
using Service::Testing::CountedService;
using Service::Testing::Lives;

// Answers value 79 under kind 8 and offers all three faces, each recording
// what it was handed.
class FacedService : public CountedService,
                     public Service::Focussable,
                     public Service::ErrorService,
                     public Service::Hierarchy {
public:
    using CountedService::CountedService;
    ~FacedService() override = default;
    using M = GetMembers<FacedService>;

    // More than one base brings an IsValid, so this override settles on the answer of
    // CountedService whichever face is asked.
    bool IsValid() const override { return CountedService::IsValid(); }
    void SetFocus(const std::string& focusKey) override { focus = focusKey; }
    // The added mark sets this answer apart from that of Focus(), so a test can tell a call
    // through the face from a value query.
    std::string GetFocusKey() override { return focus + "!"; }
    Iterator Begin() override { return errors.begin(); }
    Iterator End() override { return errors.end(); }
    void SendHierarchy(Service::HierarchyReceiver& receiver) override {
        receiver.ReportController(ServiceValue::Controller(), focus);
    }
    bool Contains(std::string focusKey, ServiceValue level) override {
        // Key and level go into one string, so a single comparison shows that both arrived
        // unchanged.
        asked = focusKey + "@" + std::to_string(level.Get());
        // True for one level only, which lets a test see both answers come back through the
        // forwarder.
        return level == ServiceValue::LogicalDrive();
    }

    std::string Focus() { return focus; }
    const GetServiceMethodTables<FacedService>& GetMethodTables() const { return kTables; }
    static constexpr ServiceMethodRow<M::String> kStrings[] = {{79, &FacedService::Focus}};
    static const GetServiceMethodTables<FacedService> kTables;

    std::string focus = "CTR0001-";
    Service::JErrorList errors;
    std::string asked;
};
const GetServiceMethodTables<FacedService> FacedService::kTables{
    NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

// Taking the interface as a template parameter gives the creators of all the variants one function
// type, so their addresses fit in one table of cases.
template <template <class> class Interface>
Service::GetService* Make() {
    // The holder stays null, so the service is built from a null argument.
    ArgumentHolder holder;
    return CreateGetServiceInterface<FacedService, Interface<FacedService>>(holder);
}

struct Faces {
    bool focussable, errors, hierarchy;
    bool operator==(const Faces&) const = default;
};

// The casts look at the dynamic type of the interface object, not at the service it owns.
// FacedService has all three faces, yet behind the plain interface none of them is found.
Faces FacesOf(Service::GetService* service) {
    return {dynamic_cast<Service::Focussable*>(service) != nullptr,
            dynamic_cast<Service::ErrorService*>(service) != nullptr,
            dynamic_cast<Service::Hierarchy*>(service) != nullptr};
}

class ServiceInterfaceVariantsTest : public testing::Test {
protected:
    void SetUp() override { Lives::Reset(); }
};

TEST_F(ServiceInterfaceVariantsTest, EachVariantDownCastsToItsOwnBaseOnly) {
    struct Case {
        const char* name;
        Service::GetService* (*make)();
        Faces faces;
    };
    const Case cases[] = {
        {"plain", &Make<GetServiceInterface>, {false, false, false}},
        {"focussable", &Make<GetFocussableServiceInterface>, {true, false, false}},
        {"error", &Make<GetErrorServiceInterface>, {false, true, false}},
        {"hierarchy", &Make<GetHierarchyServiceInterface>, {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ownership ends with each round, so the four cases leave four deleted services for the
        // count after the loop.
        std::unique_ptr<Service::GetService> service(c.make());
        EXPECT_EQ(FacesOf(service.get()), c.faces);
        EXPECT_EQ(service->GetString(79), "CTR0001-");
        EXPECT_TRUE(service->IsValid());
    }
    EXPECT_EQ(Lives::deleted, 4);
}

TEST_F(ServiceInterfaceVariantsTest, ForwardersPassArgumentsAndAnswersUnchanged) {
    std::unique_ptr<Service::GetService> focussed(Make<GetFocussableServiceInterface>());
    auto& focus = dynamic_cast<Service::Focussable&>(*focussed);
    // The key set through the face must turn up in value 79 too, which shows that both routes lead
    // to the same service. GetFocusKey adds its mark, the value query does not.
    focus.SetFocus("CTR0003-ARY0001-");
    EXPECT_EQ(focus.GetFocusKey(), "CTR0003-ARY0001-!");
    EXPECT_EQ(focussed->GetString(79), "CTR0003-ARY0001-");
    EXPECT_TRUE(focus.IsValid());

    auto service = std::make_unique<FacedService>(nullptr);
    // Kept because ownership moves into the interface on the next line; the pointer is good for as
    // long as the interface lives.
    FacedService* inner = service.get();
    GetHierarchyServiceInterface<FacedService> tree(std::move(service));
    Service::Hierarchy& hierarchy = tree;
    // Only the controller report is overridden, as it is the only one FacedService sends.
    struct Drawn : Service::HierarchyReceiver {
        void ReportController(ServiceValue level, std::string key) override {
            text = key + "@" + std::to_string(level.Get());
        }
        std::string text;
    } drawn;
    hierarchy.SendHierarchy(drawn);
    // The number after the sign is the level: 1 for a controller here, 3 for a logical drive
    // below.
    EXPECT_EQ(drawn.text, "CTR0001-@1");
    EXPECT_TRUE(hierarchy.Contains("CTR0001-ARY0000-LD0002-", ServiceValue::LogicalDrive()));
    EXPECT_EQ(inner->asked, "CTR0001-ARY0000-LD0002-@3");
    EXPECT_FALSE(hierarchy.Contains("CTR0001-", ServiceValue::Controller()));
}

TEST_F(ServiceInterfaceVariantsTest, AnErrorInterfaceWalksTheServicesOwnList) {
    auto service = std::make_unique<FacedService>(nullptr);
    FacedService* inner = service.get();
    GetErrorServiceInterface<FacedService> interface(std::move(service));
    Service::ErrorService& errors = interface;
    EXPECT_TRUE(errors.Begin() == errors.End());

    JError first(516);
    first.SetPhysicalDriveFocus("CTR0001-PHY0003-");
    // The list is filled after the interface was built, so an interface that had copied it at
    // construction would still show it empty.
    inner->errors = {first, JError(300)};
    // Equal iterators prove that the walk runs over the service's own list; equal contents alone
    // would also fit a copy.
    EXPECT_TRUE(errors.Begin() == inner->errors.cbegin());
    EXPECT_EQ(Service::JErrorList(errors.Begin(), errors.End()), inner->errors);
}

TEST_F(ServiceInterfaceVariantsTest, DeletingThroughEitherBaseDeletesTheServiceOnce) {
    {
        Service::GetService* service = Make<GetFocussableServiceInterface>();
        // The pointer deleted here is of another base than the one the creator returned, so the
        // whole object goes only through a virtual destructor. A failed cast would give null, and
        // deleting null does nothing, which the count of deleted services would reveal.
        delete dynamic_cast<Service::Focussable*>(service);
    }
    {
        Service::GetService* service = Make<GetErrorServiceInterface>();
        delete service;
    }
    {
        Service::GetService* service = Make<GetHierarchyServiceInterface>();
        delete dynamic_cast<Service::Hierarchy*>(service);
    }
    // Three made and three deleted rule out both a service left over and one deleted twice.
    EXPECT_EQ(Lives::made, 3);
    EXPECT_EQ(Lives::deleted, 3);
}

}  // namespace
