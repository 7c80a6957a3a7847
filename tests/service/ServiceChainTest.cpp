/*
 * Builds machine text for the service tests and picks values out of probe lines. The static
 * helpers only return strings, while DegradedMachine also writes a machine and runs a request step
 * on it in a child process. It needs that order: the third logical drive is laid out while drive
 * 1:3 is healthy, and the drive is marked failed afterwards, only in the returned text, which the
 * caller still has to write.
 */
#include "ServiceChainTest.h"

#include <algorithm>
#include <cstdio>

#include "glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "factory/ServiceFactory.h"

std::string ServiceChainTest::StoredBlock(int command, const std::vector<std::pair<std::size_t, std::uint8_t>>& bytes) {
    std::vector<std::uint8_t> block(512, 0);
    std::size_t used = 0;
    // Only the bytes up to the highest one set are printed: {{0, 1}, {3, 255}} gives 010000ff,
    // while the size stays 512. Offsets must be below 512.
    for (const auto& [at, value] : bytes) {
        block[at] = value;
        used = std::max(used, at + 1);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < used; ++i) {
        hex += kDigits[block[i] >> 4];
        hex += kDigits[block[i] & 0xF];
    }
    char head[64];
    std::snprintf(head, sizeof head, "stored = command=0x%02x unit=0 size=512 data=", command);
    return head + hex + "\n";
}

std::string ServiceChainTest::ValueOf(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (line.rfind(prefix + " = ", 0) == 0) return line.substr(prefix.size() + 3);
    ADD_FAILURE() << "no line " << prefix;
    return "";
}

std::string ServiceChainTest::ExampleMachineWith(const std::string& firstControllerLines) {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::size_t next = machine.find("\n[controller 1]");
    if (next == std::string::npos) return machine;
    return machine.insert(next, "\n" + firstControllerLines);
}

std::string ServiceChainTest::DegradedMachine() {
    std::string machine = ExampleMachineWith("logical = number=2 raid=3 drives=0:3,1:2,1:3 stripe=32 size=2048000\n");
    const std::string failed = " state=failed";
    // The example must hold a failed drive; if the text is not found, erase throws.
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
        // The inner block has already destroyed the factory when the release runs.
        Glue::LIFOReleaser::ReleaseAll();
    });
    std::string laidOut = Machine();
    const std::size_t line = laidOut.find("drive = bus=1 target=3 ");
    const std::size_t state = laidOut.find("state=ok", line);
    EXPECT_LT(state, laidOut.find('\n', line)) << laidOut;
    // The state must stand on the drive's own line, or another drive would be marked failed.
    if (line != std::string::npos && state < laidOut.find('\n', line)) laidOut.replace(state, 8, "state=failed");
    return laidOut;
}
