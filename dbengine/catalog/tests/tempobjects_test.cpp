// Tests of the temporary tables and views of a database manager: the names
// and stored names of result tables, the checks and status of CREATE
// TEMPORARY TABLE, the files and managers that go with a dropped table, and
// what the database's close and a released derived table leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/catalog/views.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_publish_table.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace tempobjects_test {
namespace {

// Runs a database manager over a folder of its own, with the configuration kept in memory, and
// follows temporary tables and views until they are gone. A table is made by CreateTemporaryTable,
// given a column and a layout, and listed by AddTemporaryTable; its files appear once a manager
// for it is opened in TableManagers. The tests then drop it, release it or close the database, and
// look at what remains in three places: the catalog's lists, the folder and the lists of managers.
// Creating a table needs an open database, so the tests call Manager->Open first, except in the
// case that checks the refusal.
class TemporaryObjectsTest : public ::testing::Test {
  protected:
    // The initializer reads Engine, Config and ConfigFiles, which are already built because they
    // are declared above Owner. The other members are ready by the time the body runs.
    TemporaryObjectsTest() : Owner(Engine.get(), Config, &ConfigFiles) {
        Owner.Session.Settings->SetConfigMemory(true);
        // Temporary tables keep their files in the folder of temporary tables.
        Owner.Session.Settings->SetTempTablesPath(Folder.Path);
        Owner.Open();
        Database.Name = "Sales";
        Database.Path = Folder.Path;
        // The manager is given plain pointers to the database, the session and the engine's file
        // manager, so all three must outlive it.
        Manager = std::make_unique<TPublishDatabaseManager>(&Database, true, &Owner.Session,
                                                            Engine->OSFileManager.get());
        Manager->CreateFiles();
    }
    // Manager is the last member and would be destroyed first anyway; the explicit reset keeps
    // that order even if the members are rearranged.
    ~TemporaryObjectsTest() override { Manager.reset(); }

    // The reference leads into the current Manager's catalog. A test that replaces Manager has to
    // call this again instead of keeping the reference.
    TBVXTemporaryTables& Tables() { return *Manager->Catalog->DefaultSchema->TemporaryTables; }
    TBVXTemporaryViews& Views() { return *Manager->Catalog->DefaultSchema->TemporaryViews; }

    // A listed result table of one row-ID column, named from Name.
    TBVXBaseTable* AddResultTable(const std::string& Name) {
        // False asks for a result table: it comes out Internal, may get a number after its name,
        // and reports no status messages.
        TBVXBaseTable* Table = Manager->CreateTemporaryTable(Name, false);
        Table->AddRowIDColumn();
        LayOutTable(*Table);
        // From here on the list owns the table. Before this call it is in no list, and
        // ReleaseTemporaryTable would free it.
        Manager->AddTemporaryTable(Table);
        return Table;
    }

    // Opens Table's manager (its files are made) and closes it again unless
    // KeepOpen.
    TBVXSchemaObjectManager* WriteFiles(TBVXBaseTable& Table, bool KeepOpen = false) {
        TBVXSchemaObjectManager* Opened =
            Manager->TableManagers->OpenManager(Table, LOCK_EXCLUSIVE);
        // Closing removes the files of a result table but leaves those of a user's table, so a
        // test that wants to see a result table's files must pass KeepOpen.
        if (!KeepOpen) Opened->Close(false, true);
        return Opened;
    }

    // The files in the folder of temporary tables whose names start with
    // Stored.
    std::vector<std::string> FilesOf(const std::string& Stored) {
        std::vector<std::string> Found;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path)) {
            const std::string Name = Entry.path().filename().string();
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The rest of the name, such as an extension, does not matter.
            if (Name.rfind(Stored, 0) == 0) Found.push_back(Name);
        }
        return Found;
    }

    // A listed temporary view, as a derived table becomes one.
    TBVXView* AddTemporaryView(const std::string& Name) {
        std::unique_ptr<TBVXPrivilegedConfigObject> Made =
            Views().NewItemFor(Config.AdministratorUser);
        auto* View = static_cast<TBVXView*>(Made.get());
        View->SetInternal(true);
        View->Name = Name;
        View->StoredName = Name;
        // Made still owns the view while Add runs, so an exception there would not leak it. Once
        // the list has it, Made must let go, or the view would be deleted twice.
        Views().Add(View);
        Made.release();
        return View;
    }

    // Callers set RowsFilled on the result to true by hand and then look for false, which shows
    // that an operation marked the listing for refilling.
    TBVXBaseTable* InformationTable(const std::string& Name) {
        return static_cast<TBVXBaseTable*>(
            Manager->Catalog->InformationSchema->BaseTables->FindByName(Name, true));
    }

    // The order of these members matters: Owner is built from the three above it, Database from
    // Config, and Folder outlives Manager, whose files lie in it.
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager ConfigFiles{nullptr};
    TDatabaseTestConfig Config;
    TBVXDatabaseContainer Database{&Config};
    TDatabaseSession Owner;
    TNamedTempFolder Folder{"bvxtemp"};
    std::unique_ptr<TPublishDatabaseManager> Manager;
};

// The number is the first one free among the listed names, not a running counter: two requests
// give 1 and 2, and after Totals1 is dropped the next request gets 1 again while Totals2 is still
// there.
TEST_F(TemporaryObjectsTest, ResultTablesFromOneNameAreNumberedWithDistinctStoredNames) {
    Manager->Open(LOCK_SHARED);
    TBVXBaseTable* First = AddResultTable("Totals");
    TBVXBaseTable* Second = AddResultTable("Totals");
    EXPECT_EQ(First->Name, "Totals1");
    EXPECT_EQ(Second->Name, "Totals2");
    EXPECT_NE(First->StoredName, Second->StoredName);
    // The stored name begins with what places it: this computer, process and
    // thread, so that two sessions sharing the folder never meet.
    const TBVXEnvironment& Where = *Engine->Environment;
    // The parts are joined without separators, so a computer PC with process 12 and thread 7 gives
    // PC127. The expected text goes through MakeValidObjectName as well, since a computer name may
    // hold characters, such as a hyphen, that need not be valid in an object name.
    const std::string Place = Where.GetComputerName() + std::to_string(Where.GetProcessID()) +
                              std::to_string(Where.GetThreadID());
    EXPECT_EQ(First->StoredName.rfind(MakeValidObjectName(Place), 0), 0u) << First->StoredName;
    EXPECT_NE(First->StoredName.find("Sales"), std::string::npos) << First->StoredName;
    for (TBVXBaseTable* Table : {First, Second}) {
        EXPECT_TRUE(Table->Internal);
        EXPECT_FALSE(Table->Temporary) << "not a user's temporary table";
        // The type name is the same as for a user's table although Temporary is false, so the two
        // kinds are told apart by the flags and not by this text.
        EXPECT_EQ(Table->GetTypeName(), "temporary table");
        EXPECT_TRUE(Table->HasPrivilege(*Config.AdministratorUser, 0));
    }
    // A name freed by a drop is given again.
    TBVXBaseTable* Dropped = First;
    // The drop takes the pointer by reference and sets it to null. First still holds the old
    // address and must not be used after this.
    Manager->DropTemporaryTable(Dropped);
    EXPECT_EQ(Dropped, nullptr);
    EXPECT_EQ(AddResultTable("Totals")->Name, "Totals1");
    EXPECT_TRUE(Owner.Session.StatusMessages.empty()) << "result tables report nothing";
}

// Without a base name there is nothing to number, so the stored name serves as the name too.
TEST_F(TemporaryObjectsTest, ResultTableWithoutNameIsNamedByItsStoredName) {
    Manager->Open(LOCK_SHARED);
    TBVXBaseTable* Table = AddResultTable("");
    EXPECT_FALSE(Table->StoredName.empty());
    EXPECT_EQ(Table->Name, Table->StoredName);
}

TEST_F(TemporaryObjectsTest, UserTableIsCheckedAndReportsItsCreation) {
    TBVXUser* Clerk = CreateUser(Config, "Clerk");
    struct TCase {
        const char* Name;
        bool Open;
        bool ReadOnly;
        bool SystemDatabase;
        TBVXUser* User;
        int32_t Code;  // 0: created
    };
    // A null user stands for the built-in administrator. Clerk appears twice to show that the
    // refusal with 200 depends on the system database and not on the user alone.
    const TCase Cases[] = {
        {"closed database", false, false, false, nullptr, 402},
        {"read-only database", true, true, false, nullptr, 403},
        {"system database, ordinary user", true, false, true, Clerk, 200},
        {"system database, built-in administrator", true, false, true, nullptr, 0},
        {"ordinary database, ordinary user", true, false, false, Clerk, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Without this reset the old manager would live until the assignment below, and two
        // managers would share one Database while the new one is built.
        Manager.reset();
        Manager = std::make_unique<TPublishDatabaseManager>(&Database, true, &Owner.Session,
                                                            Engine->OSFileManager.get());
        // The database is opened writable and made read-only only afterwards, so that error 403
        // comes from the creation and not from Open.
        Database.ReadOnly = false;
        Database.SetSystem(C.SystemDatabase);
        if (C.Open) Manager->Open(LOCK_SHARED);
        Database.ReadOnly = C.ReadOnly;
        Owner.Session.CurrentUser = C.User ? C.User : Config.AdministratorUser;
        // The messages are compared as a whole vector, so those of an earlier case must be gone.
        Owner.Session.StatusMessages.clear();
        if (C.Code != 0) {
            try {
                Manager->CreateTemporaryTable("Scratch", true);
                ADD_FAILURE() << "no error";
            } catch (const EBVXException& Error) {
                EXPECT_EQ(Error.ErrorCode, C.Code);
                if (C.Code != 200) {
                    EXPECT_NE(Error.ErrorMsg.find("CREATE TEMPORARY TABLE Scratch"),
                              std::string::npos)
                        << Error.ErrorMsg;
                }
            }
            // A refused creation leaves nothing in the list.
            EXPECT_EQ(Tables().Count, 0);
            continue;
        }
        TBVXBaseTable* Table = Manager->CreateTemporaryTable("Scratch", true);
        EXPECT_EQ(Table->Name, "Scratch");
        EXPECT_TRUE(Table->Temporary);
        EXPECT_FALSE(Table->Internal);
        EXPECT_TRUE(Table->HasPrivilege(*Owner.Session.CurrentUser, 0)) << "the owner's grants";
        TBVXBaseTable* Listing = InformationTable("TemporaryTables");
        Listing->RowsFilled = true;
        // The creation reported the first message already; listing the table adds the one about
        // success. A table that never gets here ends with the failure message of
        // ReleaseTemporaryTable instead.
        Manager->AddTemporaryTable(Table);
        EXPECT_FALSE(Listing->RowsFilled) << "the Information table is refilled";
        EXPECT_EQ(
            Owner.Session.StatusMessages,
            (std::vector<std::string>{"Creating the temporary table Scratch...",
                                      "The temporary table Scratch was created successfully"}));
        Database.SetSystem(false);
    }
}

// A table created but not listed is what a creation that failed halfway leaves behind. Releasing
// it must both report that and free the table.
TEST_F(TemporaryObjectsTest, ReleasedUserTableReportsTheFailureAndIsFreed) {
    Manager->Open(LOCK_SHARED);
    TBVXBaseTable* Table = Manager->CreateTemporaryTable("Scratch", true);
    Manager->ReleaseTemporaryTable(Table);  // in no list: freed (the sanitizer sees a leak)
    EXPECT_EQ(Tables().Count, 0);
    EXPECT_EQ(Owner.Session.StatusMessages,
              (std::vector<std::string>{"Creating the temporary table Scratch...",
                                        "The creation of the temporary table Scratch did not "
                                        "complete"}));
    // A listed table is only reported: its list still owns it.
    TBVXBaseTable* Listed = AddResultTable("Totals");
    Manager->ReleaseTemporaryTable(Listed);
    EXPECT_EQ(Tables().IndexOf(Listed), 0);
    // Null is accepted, so a caller can release without checking whether a table was made.
    Manager->ReleaseTemporaryTable(nullptr);
}

TEST_F(TemporaryObjectsTest, DroppedTableTakesItsManagerAndFilesAlong) {
    Manager->Open(LOCK_SHARED);
    struct TCase {
        const char* Name;
        bool UserTable;
        bool StillOpen;
    };
    // A result table's files live only while its manager has them open; a
    // user's temporary table keeps its files until it is dropped.
    const TCase Cases[] = {
        {"result table, manager open", false, true},
        {"user table, manager open", true, true},
        {"user table, manager closed", true, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBVXBaseTable* Table = Manager->CreateTemporaryTable("Totals", C.UserTable);
        Table->AddRowIDColumn();
        LayOutTable(*Table);
        Manager->AddTemporaryTable(Table);
        // The name is copied because the drop frees the table, and the files are looked up
        // afterwards.
        const std::string Stored = Table->StoredName;
        // The manager stays open in all three cases; for the result table this is the only way to
        // have files to drop.
        WriteFiles(*Table, true);
        ASSERT_FALSE(FilesOf(Stored).empty()) << "the open made the files";
        if (!C.StillOpen) {
            // The closed manager stays in TableManagers, so the drop must also find and free a
            // manager that nobody has open.
            Manager->TableManagers->GetManager(*Table)->Close(false, true);
            ASSERT_FALSE(FilesOf(Stored).empty());
        }
        Manager->DropTemporaryTable(Table);
        EXPECT_EQ(Table, nullptr);
        EXPECT_EQ(Tables().Count, 0);
        EXPECT_TRUE(FilesOf(Stored).empty());
        int32_t Position = 0;
        TBVXSchemaObjectManager* Left = nullptr;
        // The walk starts at position 0, so false on the first call means that the list holds no
        // manager at all.
        EXPECT_FALSE(Manager->TableManagers->GetNextManager(Position, Left)) << "manager freed";
    }
    // The parameter is a reference to a pointer, so a variable is needed; a plain nullptr would
    // not bind to it.
    TBVXBaseTable* Nothing = nullptr;
    Manager->DropTemporaryTable(Nothing);
}

TEST_F(TemporaryObjectsTest, CloseDropsEveryTemporaryTableAndView) {
    // Two opens stand for two users. The first Close leaves one of them, and only the second one
    // drops the temporary objects.
    Manager->Open(LOCK_SHARED);
    Manager->Open(LOCK_SHARED);
    TBVXBaseTable* First = Manager->CreateTemporaryTable("Scratch", true);
    First->AddRowIDColumn();
    LayOutTable(*First);
    Manager->AddTemporaryTable(First);
    TBVXBaseTable* Second = AddResultTable("Counts");
    const std::vector<std::string> Stored = {First->StoredName, Second->StoredName};
    WriteFiles(*First);         // a user table's files stay after the close
    WriteFiles(*Second, true);  // the database's close closes it first
    for (const std::string& Name : Stored) ASSERT_FALSE(FilesOf(Name).empty()) << Name;
    TBVXView* View = AddTemporaryView("Derived1");
    // Opening and closing leaves an unused manager for the view in ViewManagers, which the last
    // close has to free along with the view.
    Manager->ViewManagers->OpenManager(*View, LOCK_SHARED)->Close(false, true);
    Manager->Close(false);
    EXPECT_EQ(Tables().Count, 2) << "another user still has the database open";
    EXPECT_EQ(Views().Count, 1);
    Manager->Close(false);
    EXPECT_EQ(Tables().Count, 0);
    EXPECT_EQ(Views().Count, 0);
    for (const std::string& Name : Stored) EXPECT_TRUE(FilesOf(Name).empty()) << Name;
    // The casts give both entries one type, which the loop needs to deduce the element type of the
    // braced list.
    for (TBVXSchemaObjectManagers* List :
         {static_cast<TBVXSchemaObjectManagers*>(Manager->TableManagers.get()),
          static_cast<TBVXSchemaObjectManagers*>(Manager->ViewManagers.get())}) {
        int32_t Position = 0;
        TBVXSchemaObjectManager* Left = nullptr;
        EXPECT_FALSE(List->GetNextManager(Position, Left)) << "managers freed";
    }
}

TEST_F(TemporaryObjectsTest, ReleasedViewStaysWhileItsManagerIsInUse) {
    Manager->Open(LOCK_SHARED);
    TBVXView* View = AddTemporaryView("Derived1");
    // This open manager plays the part of a cursor that reads through the view. While it is open,
    // releasing the view must change nothing.
    TBVXSchemaObjectManager* InUse = Manager->ViewManagers->OpenManager(*View, LOCK_SHARED);
    TBVXBaseTable* Listing = InformationTable("TemporaryViews");
    Manager->ReleaseTemporaryView(View);
    EXPECT_EQ(Views().IndexOf(View), 0) << "a cursor still reads through it";
    // Closing comes before the next release, which can then remove the view and free its manager.
    // View must not be used after that.
    InUse->Close(false, true);
    Listing->RowsFilled = true;
    // The catalog tells its database manager when a derived table goes.
    Manager->Catalog->OnTemporaryViewReleased(View);
    EXPECT_EQ(Views().Count, 0);
    EXPECT_FALSE(Listing->RowsFilled);
    int32_t Position = 0;
    TBVXSchemaObjectManager* Left = nullptr;
    EXPECT_FALSE(Manager->ViewManagers->GetNextManager(Position, Left)) << "manager freed";
    // A new derived table marks the listing too.
    Listing->RowsFilled = true;
    Manager->Catalog->OnTemporaryViewCreated(AddTemporaryView("Derived2"));
    EXPECT_FALSE(Listing->RowsFilled);
    // Derived2 is the only view left, so it stands at index 0.
    Manager->RemoveTemporaryView(Views().GetItem(0));
    EXPECT_EQ(Views().Count, 0);
}

}  // namespace
}  // namespace tempobjects_test
}  // namespace dbengine::testing
