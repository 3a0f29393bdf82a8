// Tests of the schema object managers: opening and closing by reference
// count under the object's lock in the database lock file, keep-open with
// revalidation, failed opens and closes, and the handle lists.
#include "dbengine/storage/schemamanagers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_database_doubles.h"

namespace dbengine::testing {
namespace schemamanagers_test {
namespace {

using TSteps = std::vector<std::string>;

// A base table whose shared and exclusive locks give up after a few tries.
class TQuickTable : public TBVXBaseTable {
  public:
    using TBVXBaseTable::TBVXBaseTable;
    // Both sessions of a test run on one thread, so a lock held by one can't be given back while
    // the other waits for it. Low figures, whatever the lock kind, let an expected conflict fail
    // quickly.
    int32_t LockRetryCount(uint8_t) const override { return 2; }
    int32_t LockRetryWait(uint8_t) const override { return 1; }
};

// One session's database manager of "Books" with its lock file active and
// base tables of the given lock numbers in its catalog.
struct TBooksSession {
    // The owning session is opened before the database manager receives a pointer to it, and the
    // lock file is activated last. Callers pass the same Files and Database for both sessions,
    // which is what lets their locks conflict.
    TBooksSession(TBVXEngineManager* Engine, TBVXConfig& Config, TBVXFileManager* Files,
                  TBVXDatabaseContainer& Database)
        : Owner(Engine, Config, Files) {
        Owner.Open();
        Manager = std::make_unique<TTestDatabaseManager>(&Database, true, &Owner.Session, Files);
        Manager->LockManager->Activate();
    }

    // The lock number identifies the table to other sessions: two table objects in separate
    // catalogs compete for one lock when their numbers match. The unique_ptr lets go only after
    // Add has returned, so a throwing Add does not leak the table.
    TBVXBaseTable& AddTable(const std::string& Name, int32_t LockNumber) {
        TBVXSchema& Schema = *Manager->Catalog->DefaultSchema;
        auto Table =
            std::make_unique<TQuickTable>(Manager->Catalog->Root, Manager->Catalog.get(), nullptr);
        Table->Name = Name;
        Table->SetLockNumber(LockNumber);
        Schema.BaseTables->Add(Table.get());
        return *Table.release();
    }

    // GetManager makes the manager on first use and finds the same one afterwards, without opening
    // it. The unchecked cast relies on the test database manager making TTestSchemaManager
    // objects. The reference dies when the manager is freed, so fetch it again after that.
    TTestSchemaManager& ManagerOf(TBVXBaseTable& Table) {
        return static_cast<TTestSchemaManager&>(*Manager->TableManagers->GetManager(Table));
    }

    // Whether this session can take the exclusive lock of Table now (and
    // gives it back at once).
    bool CanLockExclusively(TBVXBaseTable& Table) {
        // The unlock depends on LockObject's result, so a lock that this call did not take is left
        // alone and the answer is still true. A conflict arrives as error 300; another engine
        // error code also yields false but is recorded as a test failure.
        try {
            if (Manager->LockManager->LockObject(Table, LOCK_EXCLUSIVE, 0))
                Manager->LockManager->UnlockObject(Table, LOCK_EXCLUSIVE);
            return true;
        } catch (const EBVXException& Error) {
            EXPECT_EQ(Error.ErrorCode, 300);
            return false;
        }
    }

    // Declared before Manager so that it is destroyed after it, since the database manager keeps a
    // pointer to this session.
    TDatabaseSession Owner;
    std::unique_ptr<TTestDatabaseManager> Manager;
};

class SchemaManagersTest : public ::testing::Test {
  protected:
    // Mine is built before Other, and the order matters: Database ends up referring to the catalog
    // of the session made last, which one test checks. Both Orders tables get lock number 1, so
    // they stand for one table seen from two sessions.
    SchemaManagersTest() {
        Database.Name = "Books";
        Mine = std::make_unique<TBooksSession>(Engine.get(), Config, &Files, Database);
        Other = std::make_unique<TBooksSession>(Engine.get(), Config, &Files, Database);
        Orders = &Mine->AddTable("Orders", 1);
        OtherOrders = &Other->AddTable("Orders", 1);
    }

    TBVXSchemaObjectManagers& Tables() { return *Mine->Manager->TableManagers; }

    // Members are destroyed in reverse order, so the two sessions go before the database,
    // configuration, files and engine they were given pointers to. Keep the sessions below those
    // members.
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager Files{nullptr};
    TDatabaseTestConfig Config;
    TBVXDatabaseContainer Database{&Config};
    std::unique_ptr<TBooksSession> Mine;
    std::unique_ptr<TBooksSession> Other;
    // Borrowed pointers into the sessions' catalogs. They must not be used once the database
    // manager of that session has been reset.
    TBVXBaseTable* Orders = nullptr;
    TBVXBaseTable* OtherOrders = nullptr;
};

TEST_F(SchemaManagersTest, OpensCountUsersAndTheLastCloseReleasesTheSharedLock) {
    TBVXSchemaObjectManager* First = Tables().OpenManager(*Orders, LOCK_SHARED);
    TBVXSchemaObjectManager* Second = Tables().OpenManager(*Orders, LOCK_SHARED);
    ASSERT_EQ(First, Second);
    TTestSchemaManager& Manager = Mine->ManagerOf(*Orders);
    EXPECT_EQ(&Manager, First);
    EXPECT_EQ(Manager.RefCount, 2);
    EXPECT_TRUE(Manager.Opened);
    EXPECT_TRUE(Manager.Activated);
    // The first open runs all three steps, while the second adds just another AfterOpen because
    // the manager is already open and active.
    EXPECT_EQ(Manager.Steps, (TSteps{"DoOpen", "Activate", "AfterOpen", "AfterOpen"}));
    EXPECT_TRUE(Orders->HoldsLock(LOCK_SHARED));
    EXPECT_FALSE(Other->CanLockExclusively(*OtherOrders));

    // The count goes from 2 to 1, so this close runs BeforeClose and nothing more, and the shared
    // lock stays. The next one goes from 1 to 0 and runs Deactivate and DoClose as well before the
    // lock is free.
    Manager.Close(false, true);
    EXPECT_TRUE(Manager.Opened);
    EXPECT_EQ(Manager.RefCount, 1);
    EXPECT_FALSE(Other->CanLockExclusively(*OtherOrders));
    Manager.Close(false, true);
    EXPECT_FALSE(Manager.Opened);
    EXPECT_FALSE(Manager.Activated);
    EXPECT_EQ(Manager.RefCount, 0);
    EXPECT_EQ(Orders->LockState, 0);
    EXPECT_TRUE(Other->CanLockExclusively(*OtherOrders));
    EXPECT_EQ(Manager.Steps, (TSteps{"DoOpen", "Activate", "AfterOpen", "AfterOpen", "BeforeClose",
                                     "BeforeClose", "Deactivate", "DoClose"}));

    // A third close finds nothing open.
    Manager.Close(false, true);
    EXPECT_EQ(Manager.Steps.size(), 8u);
    EXPECT_EQ(Manager.RefCount, 0);
}

TEST_F(SchemaManagersTest, KeptOpenManagerRevalidatesAndGivesWayToAnExclusiveOpen) {
    TTestSchemaManager& Manager = Mine->ManagerOf(*Orders);
    Manager.KeepOpenAnswer = true;
    Tables().OpenManager(*Orders, LOCK_SHARED);
    // The last user leaves, but with KeepOpenAnswer set the manager is merely deactivated: DoClose
    // is skipped and the shared lock stays, which still blocks the other session.
    Manager.Close(false, true);
    EXPECT_TRUE(Manager.Opened) << "kept open";
    EXPECT_FALSE(Manager.Activated);
    EXPECT_EQ(Manager.RefCount, 0);
    EXPECT_TRUE(Orders->HoldsLock(LOCK_SHARED));
    EXPECT_FALSE(Other->CanLockExclusively(*OtherOrders));

    Manager.Steps.clear();
    Tables().OpenManager(*Orders, LOCK_SHARED);
    // Revalidate takes the place of DoOpen, because the manager was never closed while it stood
    // idle.
    EXPECT_EQ(Manager.Steps, (TSteps{"Revalidate", "Activate", "AfterOpen"}));
    EXPECT_EQ(Manager.RefCount, 1);
    EXPECT_TRUE(Manager.KeepOpen);
    // Brings the count back to 0, leaving an idle manager that holds a shared lock. That is the
    // state the exclusive open below has to deal with.
    Manager.Close(false, true);

    // The same session opens the table exclusively: the kept shared lock is
    // given back first, and an exclusively held manager is not kept open.
    Manager.Steps.clear();
    Tables().OpenManager(*Orders, LOCK_EXCLUSIVE);
    EXPECT_TRUE(Orders->HoldsLock(LOCK_EXCLUSIVE));
    EXPECT_FALSE(Orders->HoldsLock(LOCK_SHARED));
    // KeepOpen drops although KeepOpenAnswer is still true, so the lock kind overrules the answer.
    // The steps still begin with Revalidate, which shows that the manager itself stays open while
    // its lock is exchanged.
    EXPECT_FALSE(Manager.KeepOpen);
    EXPECT_EQ(Manager.Steps, (TSteps{"Revalidate", "Activate", "AfterOpen"}));
    Manager.Close(false, true);
    EXPECT_FALSE(Manager.Opened);
    EXPECT_EQ(Orders->LockState, 0);
    EXPECT_TRUE(Other->CanLockExclusively(*OtherOrders));
}

TEST_F(SchemaManagersTest, ObjectInATransactionIsNotRevalidated) {
    TTestSchemaManager& Manager = Mine->ManagerOf(*Orders);
    Manager.KeepOpenAnswer = true;
    Tables().OpenManager(*Orders, LOCK_SHARED);
    Manager.Close(false, true);
    // Set while the manager is idle and kept open, where the next open would otherwise start with
    // Revalidate. With the flag on, it goes straight to Activate.
    Orders->ObjectState |= BVX_STATE_IN_TRANSACTION;
    Manager.Steps.clear();
    Tables().OpenManager(*Orders, LOCK_SHARED);
    EXPECT_EQ(Manager.Steps, (TSteps{"Activate", "AfterOpen"}));
    EXPECT_EQ(Manager.RefCount, 1);
}

TEST_F(SchemaManagersTest, ForceCloseClosesWithUsers) {
    Tables().OpenManager(*Orders, LOCK_SHARED);
    Tables().OpenManager(*Orders, LOCK_SHARED);
    TTestSchemaManager& Manager = Mine->ManagerOf(*Orders);
    Manager.KeepOpenAnswer = true;
    // KeepOpen is switched on by hand as well as its answer, so one ForceClose has to overcome
    // both the wish to stay open and a count of 2.
    Manager.KeepOpen = true;
    Manager.ForceClose();
    EXPECT_FALSE(Manager.Opened);
    EXPECT_FALSE(Manager.KeepOpen);
    EXPECT_EQ(Manager.RefCount, 0);
    EXPECT_EQ(Orders->LockState, 0);
    EXPECT_TRUE(Other->CanLockExclusively(*OtherOrders));
}

TEST_F(SchemaManagersTest, FailedFirstOpenReleasesTheLockAndFreesTheManager) {
    struct TCase {
        const char* FailAt;
        TSteps Steps;
    };
    // A failing step is logged before it throws, and its closing counterpart still runs. A failure
    // in Activate, for example, is undone by Deactivate and then DoClose, but BeforeClose is not
    // called because AfterOpen was never reached.
    const TCase kCases[] = {
        {"DoOpen", {"DoOpen", "DoClose"}},
        {"Activate", {"DoOpen", "Activate", "Deactivate", "DoClose"}},
        {"AfterOpen", {"DoOpen", "Activate", "AfterOpen", "BeforeClose", "Deactivate", "DoClose"}},
    };
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.FailAt);
        TTestSchemaManager& Manager = Mine->ManagerOf(*Orders);
        Manager.FailAt = Case.FailAt;
        // The failed open destroys the manager, leaving the Manager reference dangling. The steps
        // are therefore read from this log on the database manager, which outlives it.
        Mine->Manager->ManagerSteps.clear();
        try {
            Tables().OpenManager(*Orders, LOCK_EXCLUSIVE);
            FAIL() << "the open did not fail";
        } catch (const std::runtime_error& Error) {
            EXPECT_EQ(std::string(Error.what()), std::string(Case.FailAt) + " failed");
        }
        EXPECT_EQ(Orders->ManagerHandle, 0);
        int32_t Position = 0;
        TBVXSchemaObjectManager* Left = nullptr;
        EXPECT_FALSE(Tables().GetNextManager(Position, Left));
        EXPECT_EQ(Orders->LockState, 0);
        EXPECT_TRUE(Other->CanLockExclusively(*OtherOrders));
        EXPECT_EQ(Mine->Manager->ManagerSteps, Case.Steps) << "the manager is freed";
        Mine->Manager->Made.clear();

        // A retry starts from scratch with a new manager.
        TBVXSchemaObjectManager* Retried = Tables().OpenManager(*Orders, LOCK_SHARED);
        auto& Fresh = static_cast<TTestSchemaManager&>(*Retried);
        EXPECT_EQ(Fresh.Steps, (TSteps{"DoOpen", "Activate", "AfterOpen"}));
        EXPECT_EQ(Fresh.RefCount, 1);
        // Closing and freeing the retried manager lets the next case start without one, so that
        // its failing open is again a first open.
        Fresh.Close(false, true);
        Tables().FreeManager(*Orders);
        Mine->Manager->Made.clear();
    }
}

TEST_F(SchemaManagersTest, FailedOpenOverOtherUsersKeepsTheirLock) {
    Tables().OpenManager(*Orders, LOCK_SHARED);
    TTestSchemaManager& Manager = Mine->ManagerOf(*Orders);
    Manager.FailAt = "AfterOpen";
    // The failed open takes back just its own user, so the count returns to 1. Unlike a failed
    // first open, it neither closes nor frees the manager, because someone still uses it.
    EXPECT_THROW(Tables().OpenManager(*Orders, LOCK_SHARED), std::runtime_error);
    EXPECT_EQ(Manager.RefCount, 1);
    EXPECT_TRUE(Manager.Opened);
    EXPECT_TRUE(Orders->HoldsLock(LOCK_SHARED)) << "the first user's lock stays";
    EXPECT_FALSE(Other->CanLockExclusively(*OtherOrders));
}

TEST_F(SchemaManagersTest, NestedOpenWhileOpeningCountsOnlyOnceOpened) {
    TTestSchemaManager& Manager = Mine->ManagerOf(*Orders);
    // Starts at -1 so that a callback that never ran can't be mistaken for the expected count of
    // 0.
    int32_t NestedRefCount = -1;
    Manager.OnDoOpen = [&] {
        TBVXSchemaObjectManager* Nested = Tables().OpenManager(*Orders, LOCK_SHARED);
        NestedRefCount = Nested->RefCount;
    };
    // DoOpen calls back into OpenManager for the same table. The nested call returns the half-open
    // manager without running steps or adding a user, so the outer open ends with a count of 1,
    // not 2.
    Tables().OpenManager(*Orders, LOCK_SHARED);
    EXPECT_EQ(NestedRefCount, 0) << "not yet opened";
    EXPECT_EQ(Manager.RefCount, 1);
    EXPECT_EQ(Manager.Steps, (TSteps{"DoOpen", "Activate", "AfterOpen"}));
}

TEST_F(SchemaManagersTest, FailedCloseStillClosesAndReleasesTheLock) {
    for (const char* Step : {"BeforeClose", "Deactivate", "DoClose"}) {
        SCOPED_TRACE(Step);
        TBVXSchemaObjectManager* Opened = Tables().OpenManager(*Orders, LOCK_SHARED);
        auto& Manager = static_cast<TTestSchemaManager&>(*Opened);
        // FailAt stays set into the next pass, but it names a closing step, so the open there is
        // not affected. Each pass then expects all three closing steps to run, with the error
        // still reaching the caller afterwards.
        Manager.FailAt = Step;
        Manager.Steps.clear();
        try {
            Manager.Close(false, true);
            FAIL() << "the close did not fail";
        } catch (const std::runtime_error& Error) {
            EXPECT_EQ(std::string(Error.what()), std::string(Step) + " failed");
        }
        EXPECT_EQ(Manager.Steps, (TSteps{"BeforeClose", "Deactivate", "DoClose"}));
        EXPECT_FALSE(Manager.Opened);
        EXPECT_FALSE(Manager.Activated);
        EXPECT_FALSE(Manager.Closing);
        EXPECT_EQ(Manager.RefCount, 0);
        EXPECT_EQ(Orders->LockState, 0);
    }
}

TEST_F(SchemaManagersTest, ListsFindFreeAndCloseTheirManagers) {
    TBVXBaseTable& Lines = Mine->AddTable("Lines", 2);
    TBVXBaseTable& Notes = Mine->AddTable("Notes", 3);
    TBVXSchemaObjectManager* OrdersManager = Tables().GetManager(*Orders);
    EXPECT_EQ(Tables().GetManager(*Orders), OrdersManager) << "found again by its handle";
    EXPECT_EQ(Orders->ManagerHandle, OrdersManager->Handle);
    EXPECT_EQ(OrdersManager->DatabaseManager, Mine->Manager.get());
    EXPECT_EQ(OrdersManager->SchemaObject, Orders);

    // In use, kept open while idle, and kept open only for a while.
    Tables().OpenManager(*Orders, LOCK_SHARED);
    TTestSchemaManager& LinesManager = Mine->ManagerOf(Lines);
    LinesManager.KeepOpenAnswer = true;
    Tables().OpenManager(Lines, LOCK_SHARED);
    LinesManager.Close(false, true);
    TTestSchemaManager& NotesManager = Mine->ManagerOf(Notes);
    Tables().OpenManager(Notes, LOCK_SHARED);
    // Saves the false value before KeepOpen is raised. The close then leaves the manager open, and
    // restoring false afterwards makes it an idle manager with no reason to stay, which
    // CloseIdleManagers should pick up.
    NotesManager.SaveKeepOpen();
    NotesManager.KeepOpen = true;
    NotesManager.Close(false, true);
    EXPECT_TRUE(NotesManager.Opened);
    NotesManager.RestoreKeepOpen();

    std::vector<int32_t> Handles;
    // GetNextManager starts from position 0 and advances it itself, so the variable has to be set
    // back to 0 before another walk.
    int32_t Position = 0;
    TBVXSchemaObjectManager* Next = nullptr;
    while (Tables().GetNextManager(Position, Next)) Handles.push_back(Next->Handle);
    EXPECT_EQ(Handles, (std::vector<int32_t>{1, 2, 3}));

    Tables().CloseIdleManagers();
    EXPECT_TRUE(OrdersManager->Opened) << "in use";
    EXPECT_TRUE(LinesManager.Opened) << "kept open";
    EXPECT_FALSE(NotesManager.Opened) << "its saved KeepOpen is back";
    EXPECT_FALSE(Notes.HoldsLock(LOCK_SHARED));

    // Goes further than the idle sweep: Lines is closed although it wants to be kept open, and
    // Orders goes from one user to none.
    Tables().CloseAllManagers();
    EXPECT_FALSE(LinesManager.Opened);
    EXPECT_FALSE(Lines.HoldsLock(LOCK_SHARED));
    EXPECT_FALSE(OrdersManager->Opened) << "its last user is counted off";

    Tables().OpenManager(*Orders, LOCK_SHARED);
    Tables().FreeManager(*Orders);
    EXPECT_EQ(Orders->ManagerHandle, 0);
    EXPECT_EQ(Orders->LockState, 0) << "force-closed";
    Tables().FreeManager(*Orders);  // nothing left to free

    Tables().OpenManager(Lines, LOCK_SHARED);
    Tables().Clear();
    EXPECT_EQ(Lines.ManagerHandle, 0);
    EXPECT_EQ(Lines.LockState, 0);
    Position = 0;
    EXPECT_FALSE(Tables().GetNextManager(Position, Next));
}

TEST_F(SchemaManagersTest, FreedDatabaseManagerForceClosesItsManagers) {
    Tables().OpenManager(*Orders, LOCK_SHARED);
    Tables().OpenManager(*Orders, LOCK_SHARED);
    TSteps Closing;
    // The log lives outside the manager because the manager is gone by the time it is read. Two
    // users are open, yet the closing steps appear once, as forced closing does not count users
    // off one at a time.
    Mine->ManagerOf(*Orders).Log = &Closing;
    Mine->Manager.reset();
    EXPECT_EQ(Closing, (TSteps{"BeforeClose", "Deactivate", "DoClose"}));
    // The entry still refers to the other session's catalog, made last.
    EXPECT_EQ(Database.Catalog, Other->Manager->Catalog.get());
}

TEST_F(SchemaManagersTest, ViewsAndRoutinesHaveTheirOwnLists) {
    TBVXSchemaObjectManager* Table = Tables().GetManager(*Orders);
    // The same table object is handed to the view list on purpose: a separate manager must come
    // back, so the lists do not share entries.
    TBVXSchemaObjectManager* AsView = Mine->Manager->ViewManagers->GetManager(*Orders);
    EXPECT_NE(Table, AsView);
    EXPECT_EQ(Mine->Manager->Made.size(), 2u);
    EXPECT_EQ(Mine->Manager->RoutineManagers->GetCapacity(), BVX_SCHEMA_MANAGERS_CAPACITY);
}

TEST_F(SchemaManagersTest, LockKindNoneTakesNothing) {
    TTestSchemaManager& Manager = Mine->ManagerOf(*Orders);
    EXPECT_FALSE(Manager.LockObject(LOCK_NONE));
    Manager.UnlockObject(LOCK_NONE);
    EXPECT_EQ(Orders->LockState, 0);
    EXPECT_TRUE(Manager.LockObject(LOCK_SHARED));
    // The result tells whether this call took the lock, so it is false for a lock already held.
    // Holds are not counted: after two calls, a single unlock brings LockState to 0.
    EXPECT_FALSE(Manager.LockObject(LOCK_SHARED)) << "already held";
    Manager.UnlockObject(LOCK_SHARED);
    Manager.UnlockObject(LOCK_SHARED);  // not held: ignored
    EXPECT_EQ(Orders->LockState, 0);
}

TEST_F(SchemaManagersTest, PrivilegeCheckNamesTheOperation) {
    TTestSchemaManager& Manager = Mine->ManagerOf(*Orders);
    TBVXUser* Reader = nullptr;
    {
        std::unique_ptr<TBVXConfigObject> Made = Config.Users->NewItem();
        Reader = static_cast<TBVXUser*>(Made.get());
        Reader->Name = "Reader";
        Reader->Password = "pw";
        // Ownership passes by raw pointer, so Made is released only after Add has returned. Reader
        // stays usable because it points to the same object.
        Config.Users->Add(Reader);
        Made.release();
    }
    Mine->Owner.Session.CurrentUser = Reader;
    try {
        Manager.CheckPrivilege(piInsert, "INSERT");
        FAIL() << "no error";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 503);
        EXPECT_EQ(Error.ErrorMsg,
                  "The current user does not have the proper privileges to perform this "
                  "operation (INSERT)");
    }
    // Granting on the table is enough for the same manager to pass the check that has just failed,
    // without being reopened.
    Orders->Grant(nullptr, *Reader, piInsert);
    EXPECT_NO_THROW(Manager.CheckPrivilege(piInsert, "INSERT"));
}

}  // namespace
}  // namespace schemamanagers_test
}  // namespace dbengine::testing
