// The engine manager's session registry: numbers, registry locks, finding a
// session by number and client, walking the sessions, and freeing them all.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/tests/session_doubles.h"
#include "dbengine/foundation/tests/test_support.h"

namespace dbengine {
namespace sessionregistry_test {
namespace {

using testing::CatchEngineError;
using testing::MessageOf;
using testing::NewEngineManager;
using testing::TTestSession;

// The ID in the text is the number of the session whose lock was refused, not of the one asking.
std::string LockErrorText(int32_t ID) {
    return "Brevantix Error #506 Cannot lock the session manager (ID: " + std::to_string(ID) + ")";
}

// Whether nobody holds the session's registry lock (the probe lets go again).
bool IsFree(TBVXEngineSessionManager& Session) {
    // A single attempt. It fails even when the calling thread holds the lock itself, so a test can
    // check its own locks this way. For a moment the probe is the holder, so the answer only means
    // something while no other thread is competing.
    if (!Session.TryLockSession(1, 0)) return false;
    Session.UnlockSession();
    return true;
}

class SessionRegistry : public ::testing::Test {
  protected:
    // Freed outlives Manager, which frees the sessions left at the end.
    std::vector<int32_t> Freed;
    // Each test gets a manager of its own, which is why the tests can expect numbers to start at
    // 1.
    std::unique_ptr<TBVXEngineManager> Manager = NewEngineManager();

    // The session registers itself in its constructor and belongs to the registry from then on. A
    // test may still delete it, which takes it out of the registry; sessions it leaves alone need
    // no cleanup.
    TTestSession* NewSession(bool Lock = false, const std::string& ClientID = "",
                             const std::string& Name = "", int32_t ConnectionID = 0) {
        return new TTestSession(Manager.get(), Lock, &Freed, ClientID, Name, ConnectionID);
    }
    // Session is passed by reference and can be set even when the result is false, so callers must
    // go by the result and not by the pointer.
    bool Find(int32_t ID, TBVXEngineSessionManager*& Session, bool Lock, int32_t RetryCount,
              bool Interrupt = false, const std::string& ClientID = "",
              const std::string& Name = "", int32_t ConnectionID = 0) {
        return Manager->FindSession(ID, Session, Lock, RetryCount, 1, Interrupt, ClientID, Name,
                                    ConnectionID);
    }
};

// ---- numbers and registry locks ----

TEST_F(SessionRegistry, GivesTheLowestFreeNumberAndReusesIt) {
    TTestSession* first = NewSession();
    TTestSession* second = NewSession();
    TTestSession* third = NewSession();
    EXPECT_EQ(first->Handle, 1);
    EXPECT_EQ(second->Handle, 2);
    EXPECT_EQ(third->Handle, 3);
    delete second;
    EXPECT_EQ(Freed, std::vector<int32_t>{2});
    TBVXEngineSessionManager* found = nullptr;
    // This must come before the next session is made, because that one takes number 2 again.
    EXPECT_FALSE(Find(2, found, false, 1));
    EXPECT_EQ(NewSession()->Handle, 2);
}

TEST_F(SessionRegistry, TakesFourThousandNinetySixSessions) {
    // ASSERT ends the test at the first wrong number, where EXPECT would go on to report thousands
    // of them.
    for (int32_t i = 1; i <= 4096; ++i) ASSERT_EQ(NewSession()->Handle, i);
    EXPECT_EQ(MessageOf([&] { NewSession(); }),
              "Handle objects container capacity (4096) exceeded");
    TBVXEngineSessionManager* found = nullptr;
    ASSERT_TRUE(Find(4096, found, false, 1));
    // Frees the session through the base class pointer, which works because the destructor is
    // virtual. Number 4096 is then the only free one, so the next session must get it.
    delete found;
    EXPECT_EQ(NewSession()->Handle, 4096);
}

TEST_F(SessionRegistry, LocksANewSessionAtOnceWhenAsked) {
    TTestSession* locked = NewSession(true);
    TTestSession* plain = NewSession(false);
    EXPECT_FALSE(IsFree(*locked));
    EXPECT_TRUE(IsFree(*plain));
    locked->UnlockSession();
    EXPECT_TRUE(IsFree(*locked));
}

TEST_F(SessionRegistry, LockSessionRaisesWhenTheLockIsHeld) {
    TTestSession* session = NewSession();
    // A second session, so that the number in the error text has to be that of the locked one.
    NewSession();
    session->LockSession(1, 0);
    // The same refusal in two forms: TryLockSession answers false, LockSession raises error 506.
    EXPECT_FALSE(session->TryLockSession(3, 1));
    EBVXException e = CatchEngineError([&] { session->LockSession(3, 1); });
    EXPECT_EQ(e.ErrorCode, 506);
    EXPECT_EQ(std::string(e.what()), LockErrorText(1));
    EXPECT_TRUE(Manager->UnlockSession(session));
    // The lock is already released, so the second call reports false and raises nothing.
    EXPECT_FALSE(Manager->UnlockSession(session));
    EXPECT_TRUE(session->TryLockSession(1, 0));
}

TEST_F(SessionRegistry, LockSessionWaitsForTheHolderToLetGo) {
    // The lock is taken by this thread and released by the other one, so it is not bound to the
    // thread that took it.
    TTestSession* session = NewSession(true);
    std::thread holder([&] {
        SleepFor(20);
        session->UnlockSession();
    });
    session->LockSession(-1, 1);  // -1: no limit of attempts
    holder.join();
    // Still locked, but now through the LockSession call above, which returned only after the
    // holder had let go.
    EXPECT_FALSE(IsFree(*session));
}

TEST_F(SessionRegistry, ReleasesTheLockOfAFreedSessionWhenUnlockOnFree) {
    TTestSession* kept = NewSession(true);
    // The registry lock belongs to the number and outlasts the session. Without this flag the next
    // locked session under number 1 would be refused, as the next test shows.
    kept->UnlockOnFree = true;
    delete kept;
    TTestSession* next = NewSession(true);  // the same number, lockable again
    EXPECT_EQ(next->Handle, 1);
}

TEST_F(SessionRegistry, DoesNotKeepASessionWhoseNewLockFails) {
    // Freed while locked without UnlockOnFree: number 1 stays locked.
    delete NewSession(true);
    // The base class constructor raises, so the body of TTestSession is never reached and its
    // destructor does not run. Freed therefore keeps the single entry of the first session.
    EXPECT_EQ(MessageOf([&] { NewSession(true); }), "Cannot lock new handle object (1)");
    TBVXEngineSessionManager* found = nullptr;
    // The refused session must not leave number 1 occupied in the registry.
    EXPECT_FALSE(Find(1, found, false, 1));
    EXPECT_EQ(Freed, std::vector<int32_t>{1});  // the failed one was never made
}

// ---- finding a session ----

TEST_F(SessionRegistry, FindsASessionByNumber) {
    TTestSession* session = NewSession(false, "HOST:10", "Main", 7);
    TBVXEngineSessionManager* found = nullptr;
    EXPECT_FALSE(Find(2, found, false, 1));
    EXPECT_EQ(found, nullptr);
    // Numbers start at 1, so 0 finds nothing, even when a lock is asked for.
    EXPECT_FALSE(Find(0, found, true, 1));
    ASSERT_TRUE(Find(1, found, false, 1));
    EXPECT_EQ(found, session);
    EXPECT_TRUE(IsFree(*session));
    // Without Lock the client is not compared.
    EXPECT_TRUE(Find(1, found, false, 1, false, "OTHER:1"));
}

// Client and session names are compared without regard to case, the connection number exactly.
// With an empty client ID neither the name nor the connection counts: the first case finds the
// session although it is called Main and has connection 7.
TEST_F(SessionRegistry, FindsAndLocksASessionOfTheSameClient) {
    TTestSession* session = NewSession(false, "HOST:10", "Main", 7);
    struct Case {
        const char* clientID;
        const char* name;
        int32_t connection;
        bool found;
    };
    const Case kCases[] = {
        {"", "", 0, true},  // no client given: any session
        {"HOST:10", "Main", 7, true},
        {"host:10", "MAIN", 7, true},
        {"HOST:11", "Main", 7, false},
        {"HOST:10", "Other", 7, false},
        {"HOST:10", "Main", 8, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.clientID) + "/" + c.name + "/" + std::to_string(c.connection));
        TBVXEngineSessionManager* found = nullptr;
        EXPECT_EQ(Find(1, found, true, 1, false, c.clientID, c.name, c.connection), c.found);
        // The pointer is set even when the client does not match; only the result says whether the
        // caller may use the session.
        EXPECT_EQ(found, session);
        // Found: locked for the caller; not found: not left locked.
        EXPECT_EQ(IsFree(*session), !c.found);
        // A successful search leaves the lock with the caller, and the next case needs the session
        // free again.
        if (c.found) session->UnlockSession();
    }
}

// The session stays locked throughout, so each case uses up its 3 attempts and ends in the lock
// error. When interrupting is allowed and the client matches or is not given, every failed attempt
// asks the holder to disconnect, hence 3 calls. For another client there are none.
TEST_F(SessionRegistry, EndsTheSearchForABusySessionWithTheLockError) {
    struct Case {
        const char* title;
        bool interrupt;
        const char* clientID;
        int32_t disconnects;
    };
    const Case kCases[] = {
        {"no interrupt", false, "", 0},
        {"interrupt any client", true, "", 3},
        {"interrupt the same client", true, "HOST:10", 3},
        {"another client is not interrupted", true, "HOST:11", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TTestSession* session = NewSession(true, "HOST:10", "Main", 0);
        TBVXEngineSessionManager* found = nullptr;
        EBVXException e = CatchEngineError(
            [&] { Find(session->Handle, found, true, 3, c.interrupt, c.clientID, "Main", 0); });
        EXPECT_EQ(std::string(e.what()), LockErrorText(session->Handle));
        EXPECT_EQ(session->Disconnects.load(), c.disconnects);
        EXPECT_FALSE(IsFree(*session));
        // Every case makes its session under number 1 again, and that works only if the lock goes
        // away with the old one.
        session->UnlockOnFree = true;
        delete session;
    }
}

TEST_F(SessionRegistry, InterruptsTheHolderAndTakesTheSessionWhenItLetsGo) {
    TTestSession* session = NewSession(true, "HOST:10", "Main", 0);
    // DisconnectClient now releases the lock before it returns, so the first failed attempt is
    // followed by a successful one: 1 disconnect although 3 attempts are allowed.
    session->LetGoOnDisconnect = true;
    TBVXEngineSessionManager* found = nullptr;
    EXPECT_TRUE(Find(1, found, true, 3, true, "HOST:10", "Main", 0));
    EXPECT_EQ(found, session);
    EXPECT_EQ(session->Disconnects.load(), 1);
    EXPECT_FALSE(IsFree(*session));
}

TEST_F(SessionRegistry, FindsASessionAnotherThreadReleases) {
    TTestSession* session = NewSession(true);
    std::thread holder([&] {
        SleepFor(20);
        session->UnlockSession();
    });
    TBVXEngineSessionManager* found = nullptr;
    // A high but finite number of attempts, enough to outlast the 20 passed to SleepFor in the
    // other thread.
    const bool result = Find(1, found, true, 100000);
    holder.join();
    EXPECT_TRUE(result);
    EXPECT_FALSE(IsFree(*session));
}

// ---- walking the sessions ----

// The numbers GetNextSession walks through from the start. A walk that locks
// the sessions holds no enumeration: a session's lock is waited for with
// nothing of the registry held (the lock order).
std::vector<int32_t> Walk(TBVXEngineManager& Manager, bool Lock, int32_t ExcludedID = 0) {
    std::vector<int32_t> ids;
    // Both the position and the result: each call looks for the next number above id and stores it
    // there, so 0 starts before the first session.
    int32_t id = 0;
    TBVXEngineSessionManager* session = nullptr;
    if (!Lock) Manager.BeginSessionEnumeration();
    while (Manager.GetNextSession(id, session, Lock, 3, 1, ExcludedID)) {
        EXPECT_EQ(session->Handle, id);
        ids.push_back(id);
    }
    if (!Lock) Manager.EndSessionEnumeration();
    return ids;
}

TEST_F(SessionRegistry, WalksTheSessionsInNumberOrder) {
    std::vector<TTestSession*> sessions;
    for (int i = 0; i < 4; ++i) sessions.push_back(NewSession());
    // Leaves a gap at number 2, which the walk must step over. The pointer in the vector is dead
    // from here on, so the loops below name the other three.
    delete sessions[1];
    EXPECT_EQ(Walk(*Manager, false), (std::vector<int32_t>{1, 3, 4}));
    for (TTestSession* s : {sessions[0], sessions[2], sessions[3]}) EXPECT_TRUE(IsFree(*s));
    EXPECT_EQ(Walk(*Manager, true), (std::vector<int32_t>{1, 3, 4}));
    for (TTestSession* s : {sessions[0], sessions[2], sessions[3]}) {
        EXPECT_FALSE(IsFree(*s));
        s->UnlockSession();
    }
}

TEST_F(SessionRegistry, WalksPastTheExcludedSessionWithoutLockingIt) {
    NewSession();
    TTestSession* busy = NewSession(true);
    NewSession();
    // The excluded session is still returned, so 2 is in the list. Trying to lock it would have
    // ended the walk with the lock error, because it is held already.
    EXPECT_EQ(Walk(*Manager, true, busy->Handle), (std::vector<int32_t>{1, 2, 3}));
    busy->UnlockSession();
    EXPECT_TRUE(IsFree(*busy));  // handed out, never locked
}

TEST_F(SessionRegistry, EndsTheWalkAtABusySessionWithTheLockError) {
    NewSession();
    TTestSession* busy = NewSession(true);
    // Starts behind session 1, so the next one the walk comes to is the busy session 2.
    int32_t id = 1;
    TBVXEngineSessionManager* session = nullptr;
    EBVXException e =
        CatchEngineError([&] { Manager->GetNextSession(id, session, true, 2, 1, 0); });
    EXPECT_EQ(std::string(e.what()), LockErrorText(busy->Handle));
}

TEST_F(SessionRegistry, WalksNothingWithoutAttempts) {
    NewSession();
    int32_t id = 0;
    TBVXEngineSessionManager* session = nullptr;
    // With 0 attempts the answer is false although a session exists and no lock is wanted, and the
    // position does not move.
    EXPECT_FALSE(Manager->GetNextSession(id, session, false, 0, 1, 0));
    EXPECT_EQ(id, 0);
}

TEST_F(SessionRegistry, WaitsWithoutLimitForABusySessionOnTheWalk) {
    TTestSession* busy = NewSession(true);
    std::thread holder([&] {
        SleepFor(20);
        busy->UnlockSession();
    });
    int32_t id = 0;
    TBVXEngineSessionManager* session = nullptr;
    // With -1 the walk keeps trying until the other thread lets go, where a limited number of
    // attempts would end in the lock error.
    const bool result = Manager->GetNextSession(id, session, true, -1, 1, 0);
    holder.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(session, busy);
}

// ---- freeing them all ----

TEST_F(SessionRegistry, FreesEverySessionAndItsNumber) {
    TTestSession* locked = NewSession(true);
    // The one difference between sessions 1 and 3: both are locked when they are freed, but only
    // this one gives its lock back.
    locked->UnlockOnFree = true;
    NewSession();
    NewSession(true);  // locked, not released when freed
    Manager->FreeAllSessions();
    // The sessions are freed in the order of their numbers, locked or not.
    EXPECT_EQ(Freed, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Walk(*Manager, false), std::vector<int32_t>{});
    // Number 1 was released with its session; number 3 still carries its lock.
    EXPECT_EQ(NewSession(true)->Handle, 1);
    EXPECT_EQ(NewSession(true)->Handle, 2);
    EXPECT_EQ(MessageOf([&] { NewSession(true); }), "Cannot lock new handle object (3)");
}

// Each thread registers, unlocks, finds and frees one session at a time, so at most 4 are
// registered at once and numbers are constantly reused between threads.
TEST_F(SessionRegistry, RegistersAndFindsSessionsFromManyThreads) {
    constexpr int32_t kThreads = 4;
    constexpr int32_t kEach = 200;
    std::atomic<int32_t> seen{0};
    std::vector<std::thread> workers;
    for (int32_t t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            for (int32_t i = 0; i < kEach; ++i) {
                // No Freed list is passed here: the destructors run in several threads, and a
                // plain vector must not be changed by them at the same time.
                auto* session = new TTestSession(Manager.get(), true);
                TBVXEngineSessionManager* found = nullptr;
                // The search below asks for the lock without a limit of attempts, so it would wait
                // forever for a lock this thread still held.
                session->UnlockSession();
                if (Manager->FindSession(session->Handle, found, true, -1, 0, false, "", "", 0) &&
                    found == session)
                    ++seen;
                // The search has locked the session again. If the lock stayed behind, the next
                // thread to get this number could not create its locked session.
                session->UnlockOnFree = true;
                delete session;
            }
        });
    for (std::thread& w : workers) w.join();
    // The count is read after all threads are joined: 4 threads with 200 rounds each make 800, so
    // every single search must have found its own session.
    EXPECT_EQ(seen.load(), kThreads * kEach);
    EXPECT_EQ(Walk(*Manager, false), std::vector<int32_t>{});
}

}  // namespace
}  // namespace sessionregistry_test
}  // namespace dbengine
