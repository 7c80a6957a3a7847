#include "ServiceChainTest.h"

#include "dialog/glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "factory/ServiceFactory.h"

std::string ServiceChainTest::ExampleMachineWith(const std::string& firstControllerLines) {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::size_t next = machine.find("\n[controller 1]");
    if (next == std::string::npos) return machine;
    return machine.insert(next, "\n" + firstControllerLines);
}

std::string ServiceChainTest::DegradedMachine() {
    std::string machine = ExampleMachineWith("logical = number=2 raid=3 drives=0:3,1:2,1:3 stripe=32 size=2048000\n");
    const std::string failed = " state=failed";
    machine.erase(machine.find(failed), failed.size());
    WriteMachine(machine);
    // A request step's image writes the laid-out configuration back.
    InChild([] {
        {
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            engine.Discover();
            ASSERT_NE(engine.ControllersBegin(), engine.ControllersEnd());
            JError error;
            const Glue::Focus focus = engine.ControllersBegin()->GetFocus();
            auto factory = Service::CreateServiceFactory(Glue::User("A"), focus, Glue::StateTag(), error);
            ASSERT_EQ(error.GetCode(), 0);
        }
        Glue::LIFOReleaser::ReleaseAll();
    });
    std::string laidOut = Machine();
    const std::size_t line = laidOut.find("drive = bus=1 target=3 ");
    const std::size_t state = laidOut.find("state=ok", line);
    EXPECT_LT(state, laidOut.find('\n', line)) << laidOut;
    if (line != std::string::npos && state < laidOut.find('\n', line)) laidOut.replace(state, 8, "state=failed");
    return laidOut;
}
