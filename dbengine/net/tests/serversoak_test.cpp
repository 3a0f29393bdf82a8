// The server's soak, out of make test (scripts/server-soak sets BVX_SOAK):
// two waves of 1,000 clients that connect, log in and vanish, with the
// process's memory, threads, descriptors and server sessions after each wave
// and after the dead-session check; and 1,000 back-to-back connects, each
// closed at once, with the time each took. The figures are printed; the
// cases fail only where the server kept what it should have given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/net/tests/server_test_client.h"
#include "platform/net/sockets.h"

namespace dbengine {
namespace serversoak_test {
namespace {

using server_test::TServerWorld;
using server_test::TTestClient;

void SkipUnlessSoak() {
    if (!std::getenv("BVX_SOAK")) GTEST_SKIP() << "a soak case: scripts/server-soak runs it";
}

// The process's resident memory in kilobytes.
int64_t ResidentKB() {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmRSS:", 0) == 0) return std::atoll(Line.c_str() + 6);
    return 0;
}

int32_t ServerSessions(TServerWorld& World) {
    return World.ServerSessions();
}

void Report(const char* When, TServerWorld& World) {
    std::printf("%-28s RSS %7lld KB, threads %4d, descriptors %4d, server sessions %4d\n", When,
                static_cast<long long>(ResidentKB()), net_test::LivingThreads(),
                net_test::OpenDescriptors(), ServerSessions(World));
    std::fflush(stdout);
}

TEST(ServerSoak, TwoWavesOfVanishingClients) {
    SkipUnlessSoak();
    TServerWorld World([](TBVXServerEngineManager& E) {
        // The check runs when the test says; the defaults otherwise.
        E.ServerDeadSessionInterval = 3600;
    });
    Report("start", World);
    int32_t Kept = 0;
    for (int Wave = 1; Wave <= 2; ++Wave) {
        for (int32_t i = 0; i < 1000; ++i) {
            TTestClient Client(World.Port);
            ASSERT_EQ(Client.Connect().Code, 0);
            ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
        }
        Report(("wave " + std::to_string(Wave) + ", right after").c_str(), World);
        net_test::Eventually([&] { return net_test::SettledThreads() <= 16; });
        World.Engine->CheckDeadSessions();
        Report(("wave " + std::to_string(Wave) + ", after the check").c_str(), World);
        Kept = ServerSessions(World);
        EXPECT_LE(Kept, World.Engine->ServerMaxDeadSessions);
    }
}

TEST(ServerSoak, BackToBackConnectsAreNotKeptWaiting) {
    SkipUnlessSoak();
    TServerWorld World;
    platform::TSocketAddress Address;
    Address.Address = platform::ParseIPv4Address("127.0.0.1");
    Address.Port = platform::HostToNetworkPort(static_cast<uint16_t>(World.Port));
    std::vector<double> Took;
    for (int32_t i = 0; i < 1000; ++i) {
        const platform::TSocketHandle Handle = platform::CreateStreamSocket();
        const auto Start = std::chrono::steady_clock::now();
        ASSERT_EQ(platform::ConnectSocket(Handle, Address), 0);
        Took.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
                .count());
        platform::CloseSocket(Handle);
    }
    std::sort(Took.begin(), Took.end());
    std::printf(
        "1000 connects: p50 %.3f ms, p99 %.3f ms, worst %.3f ms, over 500 ms: %zd\n", Took[499],
        Took[989], Took.back(),
        static_cast<size_t>(Took.end() - std::upper_bound(Took.begin(), Took.end(), 500.0)));
    // A connect the system dropped waits a second for its client to ask
    // again.
    EXPECT_LT(Took.back(), 500.0);
}

}  // namespace
}  // namespace serversoak_test
}  // namespace dbengine
