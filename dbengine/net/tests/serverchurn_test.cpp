// Clients that connect, log in and vanish without logging out, by the
// hundred: each leaves a dead session, but no more of them stay than the
// server keeps (the rest go as they lose their connection), and once the
// dead-session check has run the heap is back where it was.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dbengine/net/tests/server_test_client.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BVX_CHURN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BVX_CHURN_ASAN 1
#endif
#ifdef BVX_CHURN_ASAN
// The sanitizer's count of the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace dbengine {
namespace serverchurn_test {
namespace {

using server_test::TServerWorld;
using server_test::TTestClient;

constexpr int32_t kKept = 4;

size_t HeapInUse() {
#ifdef BVX_CHURN_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Server sessions and, of them, those without a connection.
struct TSessions {
    int32_t All = 0;
    int32_t Dead = 0;
};

TSessions Sessions(TServerWorld& World) {
    TSessions Result;
    int32_t ID = 0;
    TBVXEngineSessionManager* Each = nullptr;
    while (World.Engine->GetNextSession(ID, Each, true, -1, 10, 0)) {
        if (auto* Server = dynamic_cast<TBVXServerSessionManager*>(Each)) {
            ++Result.All;
            if (!Server->IsAttached()) ++Result.Dead;
        }
        World.Engine->UnlockSession(Each);
    }
    return Result;
}

// Count clients connect, log in and drop their connection; returns once
// the server has seen every one go.
void Wave(TServerWorld& World, int32_t Count) {
    for (int32_t i = 0; i < Count; ++i) {
        TTestClient Client(World.Port);
        ASSERT_EQ(Client.Connect().Code, 0);
        ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
    }
    ASSERT_TRUE(net_test::Eventually([&] {
        const TSessions Now = Sessions(World);
        return Now.All == Now.Dead;
    }));
}

TEST(ServerChurn, TheHeapIsBackOnceTheCheckHasTrimmedTheDeadSessions) {
    TServerWorld Server([](TBVXServerEngineManager& E) {
        E.ServerMaxDeadSessions = kKept;
        E.ServerDeadSessionExpiration = 0;
        E.ServerDeadSessionInterval = 3600;
    });
    // A first wave brings the server to its working state (threads cached,
    // the kept sessions there).
    Wave(Server, 20);
    Server.Engine->CheckDeadSessions();
    ASSERT_EQ(Sessions(Server).All, kKept);
    const size_t Baseline = HeapInUse();
    for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        Wave(Server, 200);
        // Those beyond the kept number went as they lost their connection.
        EXPECT_EQ(Sessions(Server).Dead, kKept);
        Server.Engine->CheckDeadSessions();
        ASSERT_EQ(Sessions(Server).All, kKept);
        // Some slack for the registry's and the log's own growth; a dead
        // session's leftovers alone were three quarters of a megabyte.
        EXPECT_LT(HeapInUse(), Baseline + 1024 * 1024)
            << "grew by " << (HeapInUse() - Baseline) / 1024 << " KB";
    }
}

}  // namespace
}  // namespace serverchurn_test
}  // namespace dbengine
