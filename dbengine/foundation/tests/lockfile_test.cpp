// Lock file and lock manager: session slots, object locks by kind with their
// regions, nesting and retries, the bypasses, read-only folders, and two
// processes excluding each other.
#include "dbengine/foundation/lockfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/tests/lock_doubles.h"

namespace dbengine {
namespace lockfile_test {
namespace {

using testing::CatchEngineError;
using testing::TChildProcess;
using testing::TCountingFileManager;
using testing::TLockTestConfig;
using testing::TTempFolder;
using testing::TTestLockManager;
using testing::TTestLog;
using testing::TTestUser;

const char* const kLockName = "BVXConfig.BVXLck";

// One configuration in memory, its lock file, and a probe stream on that file
// that tells which bytes other sessions hold.
class LockFileTest : public ::testing::Test {
  protected:
    TCountingFileManager Files;
    TLockTestConfig Config;

    std::unique_ptr<TTestLockManager> NewSession() {
        auto m = std::make_unique<TTestLockManager>(&Config, &Files);
        m->SetLockFileName(kLockName);
        m->Activate();
        return m;
    }
    // true when the whole range can be locked by somebody else.
    bool Free(int64_t Offset, int64_t Length) {
        if (!Probe) Probe = Files.OpenFile(kLockName, false, false, true);
        if (!Probe->SetLock(true, Offset, Length)) return false;
        EXPECT_TRUE(Probe->SetLock(false, Offset, Length));
        return true;
    }
    // Exactly Offset .. Offset + Length - 1 is held: its ends are taken, the
    // bytes around it free.
    void ExpectHeldExactly(int64_t Offset, int64_t Length) {
        EXPECT_FALSE(Free(Offset, 1)) << Offset;
        EXPECT_FALSE(Free(Offset + Length - 1, 1)) << Offset;
        if (Offset > 0) {
            EXPECT_TRUE(Free(Offset - 1, 1)) << Offset;
        }
        EXPECT_TRUE(Free(Offset + Length, 1)) << Offset;
    }

    std::unique_ptr<TBVXFileStream> Probe;
};

TEST_F(LockFileTest, SessionsTakeTheLowestFreeSlot) {
    auto a = NewSession();
    auto b = NewSession();
    auto c = NewSession();
    EXPECT_EQ(a->SessionID, 1);
    EXPECT_EQ(b->SessionID, 2);
    EXPECT_EQ(c->SessionID, 3);
    EXPECT_TRUE(a->Active);
    ExpectHeldExactly(0, 3);
    // Activating again changes nothing; the name is fixed while active.
    a->Activate();
    a->SetLockFileName("other.lock");
    EXPECT_EQ(a->LockFileName, kLockName);
    EXPECT_EQ(a->SessionID, 1);

    b->Deactivate();
    EXPECT_FALSE(b->Active);
    EXPECT_EQ(b->SessionID, 2);  // the number stays stored
    EXPECT_EQ(b->Stream, nullptr);
    EXPECT_TRUE(Free(1, 1));
    auto d = NewSession();
    EXPECT_EQ(d->SessionID, 2);
}

TEST_F(LockFileTest, NumberSetBeforeActivationIsKept) {
    auto first = NewSession();
    TTestLockManager database(&Config, &Files);
    database.SetLockFileName(kLockName);
    database.SetSessionID(7);
    database.Activate();
    EXPECT_EQ(database.SessionID, 7);
    EXPECT_FALSE(Free(6, 1));
    EXPECT_TRUE(Free(1, 1));  // no slot was allocated besides
    // A number already held elsewhere is kept all the same.
    TTestLockManager twin(&Config, &Files);
    twin.SetLockFileName(kLockName);
    twin.SetSessionID(1);
    twin.Activate();
    EXPECT_TRUE(twin.Active);
    EXPECT_EQ(twin.SessionID, 1);
}

TEST_F(LockFileTest, AllSlotsTakenRaisesMaximumSessions) {
    // Slots 1..3000 and 3002..4095 are held by somebody else.
    Probe = Files.CreateFile(kLockName, false, false, true);
    ASSERT_TRUE(Probe->SetLock(true, 0, 3000));
    ASSERT_TRUE(Probe->SetLock(true, 3001, 1094));
    auto a = NewSession();
    auto b = NewSession();
    EXPECT_EQ(a->SessionID, 3001);
    EXPECT_EQ(b->SessionID, 4096);
    EXPECT_EQ(a->GetMaxSessions(), 4096);

    TTestLockManager c(&Config, &Files);
    c.SetLockFileName(kLockName);
    const EBVXException e = CatchEngineError([&] { c.Activate(); });
    EXPECT_EQ(e.ErrorCode, 504);
    EXPECT_EQ(e.ErrorMsg, "The maximum number of concurrent sessions (4096) has been reached");
    EXPECT_FALSE(c.Active);
    EXPECT_EQ(c.Stream, nullptr);
    EXPECT_EQ(c.SessionID, 0);

    a->Deactivate();
    c.Activate();
    EXPECT_EQ(c.SessionID, 3001);
}

// Each kind locks the session's byte or the whole region of the object.
TEST_F(LockFileTest, KindsLockTheirRegions) {
    auto first = NewSession();
    auto s = NewSession();  // slot 2
    TTestUser alice(&Config, "Alice", 1);
    TTestUser bob(&Config, "Bob", 3);
    TTestLog log(&Config);
    log.Name = "Log";

    struct Case {
        const char* what;
        TBVXLockableConfigObject* object;
        uint8_t kind;
        int64_t offset;
        int64_t length;
    };
    const Case cases[] = {
        {"shared on user 1", &alice, LOCK_SHARED, 12290 + 1, 1},
        {"exclusive on user 3", &bob, LOCK_EXCLUSIVE, 12290 + 2 * 4096, 4096},
        {"read on the configuration", &Config, LOCK_READ, 4097 + 1, 1},
        {"transaction on the configuration", &Config, LOCK_TRANSACTION, 4096, 1},
        {"read on the log", &log, LOCK_READ, 8194 + 1, 1},
        {"transaction on the log", &log, LOCK_TRANSACTION, 8193, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(s->LockObject(*c.object, c.kind, -1));
        EXPECT_TRUE(c.object->HoldsLock(c.kind));
        ExpectHeldExactly(c.offset, c.length);
        s->UnlockObject(*c.object, c.kind);
        EXPECT_FALSE(c.object->HoldsLock(c.kind));
        EXPECT_EQ(c.object->LockState, 0);
        EXPECT_EQ(c.object->LockCount, 0);
        EXPECT_TRUE(Free(c.offset, c.length));
    }
    // A write lock is taken inside the transaction lock: the whole read region.
    EXPECT_TRUE(s->LockObject(Config, LOCK_TRANSACTION, -1));
    EXPECT_TRUE(s->LockObject(Config, LOCK_WRITE, -1));
    EXPECT_FALSE(Free(4097, 1));
    EXPECT_FALSE(Free(8192, 1));
    EXPECT_TRUE(Free(8193, 1));  // the log's transaction byte
    s->UnlockObject(Config, LOCK_WRITE);
    EXPECT_TRUE(Free(4097, 4096));
    s->UnlockObject(Config, LOCK_TRANSACTION);
    EXPECT_TRUE(Free(4096, 1));
    EXPECT_EQ(Config.LockState, 0);
}

TEST_F(LockFileTest, SessionsShareOrExclude) {
    auto a = NewSession();
    auto b = NewSession();
    TTestUser aliceA(&Config, "Alice", 1);
    TTestUser aliceB(&Config, "Alice", 1);
    aliceB.RetryCount = 2;
    aliceB.RetryWait = 1;

    EXPECT_TRUE(a->LockObject(aliceA, LOCK_SHARED, -1));
    EXPECT_TRUE(b->LockObject(aliceB, LOCK_SHARED, -1));  // another byte
    b->UnlockObject(aliceB, LOCK_SHARED);
    const EBVXException e = CatchEngineError([&] { b->LockObject(aliceB, LOCK_EXCLUSIVE, -1); });
    EXPECT_EQ(e.ErrorCode, 300);
    EXPECT_EQ(e.ErrorMsg, "Cannot lock the user Alice for exclusive access");
    EXPECT_EQ(aliceB.LockState, 0);

    a->UnlockObject(aliceA, LOCK_SHARED);
    EXPECT_TRUE(b->LockObject(aliceB, LOCK_EXCLUSIVE, -1));
    aliceA.RetryCount = 1;
    aliceA.RetryWait = 1;
    EXPECT_EQ(CatchEngineError([&] { a->LockObject(aliceA, LOCK_SHARED, -1); }).ErrorMsg,
              "Cannot lock the user Alice for shared access");
    EXPECT_EQ(aliceA.LockState, 0);

    // A reader and a writer of the configuration exclude each other.
    TLockTestConfig other;
    other.RetryCount = 1;
    other.RetryWait = 1;
    EXPECT_TRUE(a->LockObject(Config, LOCK_READ, -1));
    EXPECT_TRUE(b->LockObject(other, LOCK_TRANSACTION, -1));
    EXPECT_EQ(CatchEngineError([&] { b->LockObject(other, LOCK_WRITE, -1); }).ErrorMsg,
              "Cannot lock the configuration  for write access");
    EXPECT_FALSE(other.HoldsLock(LOCK_WRITE));
    a->UnlockObject(Config, LOCK_READ);
    EXPECT_TRUE(b->LockObject(other, LOCK_WRITE, -1));
    b->UnlockObject(other, LOCK_WRITE);
    b->UnlockObject(other, LOCK_TRANSACTION);
}

// What the session already holds decides without touching the file.
TEST_F(LockFileTest, HeldLocksDecideWithoutTheFile) {
    auto s = NewSession();
    TTestUser alice(&Config, "Alice", 1);
    struct Case {
        const char* what;
        uint8_t held;   // LockState before
        int32_t count;  // LockCount before
        uint8_t kind;
        bool raises;  // error 300
        bool result;  // else the result
        int32_t countAfter;
    };
    const Case cases[] = {
        {"shared while shared", 1, 0, LOCK_SHARED, false, false, 0},
        {"shared while exclusive", 2, 0, LOCK_SHARED, true, false, 0},
        {"exclusive while shared", 1, 0, LOCK_EXCLUSIVE, true, false, 0},
        {"exclusive while exclusive", 2, 0, LOCK_EXCLUSIVE, true, false, 0},
        {"read while exclusive", 2, 0, LOCK_READ, false, false, 0},
        {"read while read", 4, 0, LOCK_READ, false, false, 0},
        {"read while write", 8 | 16, 1, LOCK_READ, false, false, 1},
        {"read while transaction", 16, 1, LOCK_READ, false, false, 1},
        {"write without transaction", 0, 0, LOCK_WRITE, false, false, 0},
        {"write in a nested transaction", 16, 2, LOCK_WRITE, false, false, 2},
        {"write while write", 8 | 16, 1, LOCK_WRITE, false, false, 1},
        {"write while exclusive", 2 | 16, 1, LOCK_WRITE, false, false, 1},
        {"transaction while exclusive", 2, 0, LOCK_TRANSACTION, false, false, 0},
        {"transaction while transaction", 16, 1, LOCK_TRANSACTION, false, false, 2},
        {"no kind", 0, 0, LOCK_NONE, false, false, 0},
        {"unknown kind", 0, 0, 6, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alice.LockState = c.held;
        alice.LockCount = c.count;
        Files.LockAttempts = 0;
        if (c.raises) {
            EXPECT_EQ(CatchEngineError([&] { s->LockObject(alice, c.kind, -1); }).ErrorCode, 300);
        } else {
            EXPECT_EQ(s->LockObject(alice, c.kind, -1), c.result);
        }
        EXPECT_EQ(Files.LockAttempts, 0);
        EXPECT_EQ(alice.LockState, c.held);
        EXPECT_EQ(alice.LockCount, c.countAfter);
    }
}

TEST_F(LockFileTest, TransactionLocksNest) {
    auto s = NewSession();
    EXPECT_TRUE(s->LockObject(Config, LOCK_TRANSACTION, -1));
    EXPECT_FALSE(s->LockObject(Config, LOCK_TRANSACTION, -1));
    EXPECT_EQ(Config.LockCount, 2);
    EXPECT_FALSE(Free(4096, 1));
    s->UnlockObject(Config, LOCK_TRANSACTION);
    EXPECT_EQ(Config.LockCount, 1);
    EXPECT_TRUE(Config.HoldsLock(LOCK_TRANSACTION));
    EXPECT_FALSE(Free(4096, 1));
    s->UnlockObject(Config, LOCK_TRANSACTION);
    EXPECT_EQ(Config.LockCount, 0);
    EXPECT_FALSE(Config.HoldsLock(LOCK_TRANSACTION));
    EXPECT_TRUE(Free(4096, 1));
    // Unlocking what is not held changes nothing and never goes below 0.
    s->UnlockObject(Config, LOCK_TRANSACTION);
    EXPECT_EQ(Config.LockCount, 0);
}

TEST_F(LockFileTest, RefusedTransactionRestoresTheCount) {
    auto a = NewSession();
    auto b = NewSession();
    EXPECT_TRUE(a->LockObject(Config, LOCK_TRANSACTION, -1));
    TLockTestConfig other;
    other.RetryCount = 3;
    other.RetryWait = 1;
    const EBVXException e = CatchEngineError([&] { b->LockObject(other, LOCK_TRANSACTION, -1); });
    EXPECT_EQ(e.ErrorCode, 300);
    EXPECT_EQ(e.ErrorMsg, "Cannot lock the configuration  for transaction access");
    EXPECT_EQ(other.LockCount, 0);
    EXPECT_EQ(other.LockState, 0);
}

// A refused lock is tried its retry count + 1 times, and no longer than the
// timeout allows (counting the waits, not the clock).
TEST_F(LockFileTest, RetriesAreBoundedByCountAndTimeout) {
    auto holder = NewSession();
    auto s = NewSession();
    TTestUser alice(&Config, "Alice", 1);
    ASSERT_TRUE(holder->LockObject(alice, LOCK_EXCLUSIVE, -1));
    struct Case {
        int32_t retryCount;
        int32_t retryWait;
        int32_t timeout;
        int32_t attempts;
    };
    const Case cases[] = {
        {4, 1, -1, 5},   // the count alone: Count + 1 attempts
        {0, 1, -1, 1},   // no retries
        {100, 1, 0, 1},  // timeout 0: one attempt
        {100, 1, 5, 6},  // waits of 1 ms until 5 ms were waited
        {100, 2, 5, 4},  // waits of 2 ms: 0, 2, 4, 6
        {3, 1, 100, 4},  // the count ends it before the timeout
    };
    TTestUser mine(&Config, "Alice", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.retryCount << " " << c.retryWait << " " << c.timeout);
        mine.RetryCount = c.retryCount;
        mine.RetryWait = c.retryWait;
        Files.LockAttempts = 0;
        EXPECT_EQ(CatchEngineError([&] { s->LockObject(mine, LOCK_SHARED, c.timeout); }).ErrorCode,
                  300);
        EXPECT_EQ(Files.LockAttempts, c.attempts);
        EXPECT_EQ(mine.LockState, 0);
    }
    // The object's own settings: 256 retries for shared and exclusive locks,
    // 32,768 for the others, 3 ms apart.
    TTestUser plain(&Config, "Carol", 2);
    for (uint8_t kind = 1; kind <= 5; ++kind) {
        EXPECT_EQ(plain.LockRetryCount(kind), kind <= 2 ? 256 : 32768);
        EXPECT_EQ(plain.LockRetryWait(kind), 3);
    }
}

TEST_F(LockFileTest, RefusedUnlockKeepsTheState) {
    auto s = NewSession();
    TTestUser alice(&Config, "Alice", 1);
    ASSERT_TRUE(s->LockObject(alice, LOCK_SHARED, -1));
    // The byte vanished from under the session: the file refuses the unlock.
    Free(0, 1);
    ASSERT_TRUE(Probe->SetLock(false, 12290, 1));
    const EBVXException e = CatchEngineError([&] { s->UnlockObject(alice, LOCK_SHARED); });
    EXPECT_EQ(e.ErrorCode, 301);
    EXPECT_EQ(e.ErrorMsg, "Cannot unlock the user Alice for shared access");
    EXPECT_TRUE(alice.HoldsLock(LOCK_SHARED));

    ASSERT_TRUE(s->LockObject(Config, LOCK_TRANSACTION, -1));
    ASSERT_TRUE(Probe->SetLock(false, 4096, 1));
    EXPECT_EQ(CatchEngineError([&] { s->UnlockObject(Config, LOCK_TRANSACTION); }).ErrorCode, 301);
    EXPECT_TRUE(Config.HoldsLock(LOCK_TRANSACTION));
    EXPECT_EQ(Config.LockCount, 1);
}

// Read-only or internal owners and internal or temporary objects lock
// without the file.
TEST_F(LockFileTest, BypassesTouchNoFile) {
    struct Case {
        const char* what;
        bool ownerReadOnly;
        bool ownerInternal;
        bool objectInternal;
        bool objectTemporary;
    };
    const Case cases[] = {
        {"read-only owner", true, false, false, false},
        {"internal owner", false, true, false, false},
        {"internal object", false, false, true, false},
        {"temporary object", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCountingFileManager files;
        TLockTestConfig config;
        config.ReadOnly = c.ownerReadOnly;
        config.Internal = c.ownerInternal;
        TTestLockManager s(&config, &files);
        s.SetLockFileName(kLockName);
        s.Activate();
        EXPECT_EQ(s.Stream == nullptr, c.ownerInternal);
        EXPECT_EQ(files.FileExists(kLockName), !c.ownerInternal);
        TTestUser alice(&config, "Alice", 1);
        alice.Internal = c.objectInternal;
        alice.Temporary = c.objectTemporary;
        files.LockAttempts = 0;
        EXPECT_TRUE(s.LockObject(alice, LOCK_EXCLUSIVE, -1));
        s.UnlockObject(alice, LOCK_EXCLUSIVE);
        EXPECT_TRUE(s.LockObject(alice, LOCK_SHARED, -1));
        s.UnlockObject(alice, LOCK_SHARED);
        EXPECT_EQ(files.LockAttempts, 0);
        EXPECT_EQ(alice.LockState, 0);
    }
}

TEST(LockFileFolders, UnwritableFolderMakesTheOwnerReadOnly) {
    TTempFolder dir;
    // A "folder" that is a plain file: nothing can be created inside it.
    std::ofstream(dir.Path() + "plain") << "x";
    TBVXOSFileManager files(nullptr);
    TLockTestConfig config;
    TTestLockManager s(&config, &files, dir.Path() + "plain/");
    s.SetLockFileName(kLockName);
    s.Activate();
    EXPECT_TRUE(s.Active);
    EXPECT_TRUE(config.ReadOnly);
    EXPECT_EQ(s.Stream, nullptr);
    EXPECT_EQ(s.SessionID, 1);
    TTestUser alice(&config, "Alice", 1);
    EXPECT_TRUE(s.LockObject(alice, LOCK_EXCLUSIVE, -1));
    EXPECT_TRUE(alice.HoldsLock(LOCK_EXCLUSIVE));
    s.UnlockObject(alice, LOCK_EXCLUSIVE);
    // The configuration itself is read-only: no read or transaction lock is needed.
    EXPECT_FALSE(s.LockObject(config, LOCK_READ, -1));
    EXPECT_FALSE(s.LockObject(config, LOCK_TRANSACTION, -1));
}

TEST(LockFileFolders, ReadOnlyLockFileMakesTheOwnerReadOnly) {
    TTempFolder dir;
    const std::string name = dir.Path() + kLockName;
    std::ofstream(name).flush();
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    TBVXOSFileManager files(nullptr);
    TLockTestConfig config;
    TTestLockManager s(&config, &files, dir.Path());
    s.SetLockFileName(kLockName);
    s.Activate();
    EXPECT_TRUE(config.ReadOnly);
    EXPECT_NE(s.Stream, nullptr);
    EXPECT_EQ(s.GetLockFileName(), name);
}

TEST(LockFileFolders, DeleteLockFileRemovesIt) {
    TTempFolder dir;
    TBVXOSFileManager files(nullptr);
    TLockTestConfig config;
    TTestLockManager s(&config, &files, dir.Path());
    s.SetLockFileName(kLockName);
    s.Activate();
    EXPECT_TRUE(files.FileExists(dir.Path() + kLockName));
    EXPECT_EQ(::access((dir.Path() + kLockName).c_str(), F_OK), 0);
    s.DeleteLockFile();
    EXPECT_FALSE(s.Active);
    EXPECT_NE(::access((dir.Path() + kLockName).c_str(), F_OK), 0);
    // An internal owner never has a file to delete.
    TLockTestConfig internal;
    internal.Internal = true;
    TTestLockManager t(&internal, &files, dir.Path());
    t.Activate();
    t.DeleteLockFile();
    EXPECT_TRUE(t.Active);
}

TEST(LockFileProcesses, TwoProcessesExcludeEachOther) {
    TTempFolder dir;
    // The child: slot 1, a shared lock on Alice, an exclusive lock on Bob and
    // the configuration's transaction lock, held until told to go.
    TChildProcess child([&](TChildProcess& self) {
        TBVXOSFileManager files(nullptr);
        TLockTestConfig config;
        TTestLockManager s(&config, &files, dir.Path());
        s.SetLockFileName(kLockName);
        s.Activate();
        TTestUser alice(&config, "Alice", 1);
        TTestUser bob(&config, "Bob", 2);
        const bool locked = s.LockObject(alice, LOCK_SHARED, -1) &&
                            s.LockObject(bob, LOCK_EXCLUSIVE, -1) &&
                            s.LockObject(config, LOCK_TRANSACTION, -1);
        self.Report((s.SessionID == 1 && locked) ? 'L' : 'F');
        self.Hold();
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.AwaitReport(10000), 'L');

    TBVXOSFileManager files(nullptr);
    TLockTestConfig config;
    config.RetryCount = 2;
    config.RetryWait = 1;
    TTestLockManager s(&config, &files, dir.Path());
    s.SetLockFileName(kLockName);
    s.Activate();
    EXPECT_EQ(s.SessionID, 2);
    TTestUser alice(&config, "Alice", 1);
    TTestUser bob(&config, "Bob", 2);
    alice.RetryCount = bob.RetryCount = 2;
    alice.RetryWait = bob.RetryWait = 1;
    EXPECT_TRUE(s.LockObject(alice, LOCK_SHARED, -1));
    s.UnlockObject(alice, LOCK_SHARED);
    EXPECT_EQ(CatchEngineError([&] { s.LockObject(alice, LOCK_EXCLUSIVE, -1); }).ErrorCode, 300);
    EXPECT_EQ(CatchEngineError([&] { s.LockObject(bob, LOCK_SHARED, 0); }).ErrorCode, 300);
    EXPECT_EQ(CatchEngineError([&] { s.LockObject(config, LOCK_TRANSACTION, -1); }).ErrorCode, 300);
    EXPECT_EQ(config.LockCount, 0);

    // A lock that is retried long enough gets through once the child lets go.
    bob.RetryCount = 5000;
    bob.RetryWait = 2;
    std::thread release([&] {
        SleepFor(20);
        EXPECT_TRUE(child.Release());
    });
    EXPECT_TRUE(s.LockObject(bob, LOCK_EXCLUSIVE, -1));
    release.join();
    EXPECT_TRUE(child.Reap());

    // The child's slot is free again.
    TTestLockManager next(&config, &files, dir.Path());
    next.SetLockFileName(kLockName);
    next.Activate();
    EXPECT_EQ(next.SessionID, 1);
    EXPECT_TRUE(s.LockObject(config, LOCK_TRANSACTION, -1));
}

}  // namespace
}  // namespace lockfile_test
}  // namespace dbengine
