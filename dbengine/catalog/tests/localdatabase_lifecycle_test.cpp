// Tests of a local database's life over real files: opens that count, the
// last close that gives everything back, DROP DATABASE with and without its
// contents, RENAME DATABASE, the catalog version, schemas and routines.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/tests/sales_sessions.h"
#include "dbengine/foundation/cursor.h"
#include "tests/support/dbengine_engine_error.h"

namespace dbengine::testing {
namespace localdatabase_lifecycle_test {
namespace {

using LocalDatabaseLifecycleTest = TSalesFolderTest;

// Whether a manager of the database could take its exclusive lock now:
// KEEP CONTENTS touches no file and needs nothing else.
bool NobodyHasItOpen(TSalesSession& Probe) {
    try {
        Probe.Manager->DeleteFiles(true);
        return true;
    } catch (const EBVXException& Error) {
        // Only error 300, the refused exclusive lock, is an expected "no". A different code fails
        // the test at this line, though the helper still returns false and the caller carries on.
        EXPECT_EQ(Error.ErrorCode, 300);
        return false;
    }
}

// Keeps the names and drops the contents, so two listings are equal when the folder holds the same
// files, even if their bytes have changed. A test that cares about the bytes compares FolderBytes
// itself.
std::vector<std::string> FileNames(const std::string& Folder) {
    std::vector<std::string> Names;
    for (const auto& [Name, Bytes] : FolderBytes(Folder)) Names.push_back(Name);
    return Names;
}

// The database's files are made when it is created; opening one whose
// folder or catalog file went missing refuses, and makes nothing in its
// place.
TEST_F(LocalDatabaseLifecycleTest, CreatingMakesTheFolderAndOpeningNeverDoes) {
    // Without this check a folder left from earlier could be taken for one made by the new
    // session.
    ASSERT_FALSE(std::filesystem::exists(Path));
    auto Mine = NewSession();
    EXPECT_TRUE(std::filesystem::is_directory(Path));
    EXPECT_TRUE(Mine->Manager->Active);
    EXPECT_EQ(Mine->Manager->UseCount, 1);
    // FileName is the bare name without a folder, so the path has to be joined here.
    const std::string Catalog = Path + "/" + Mine->Manager->CatalogManager->FileName;
    EXPECT_TRUE(std::filesystem::exists(Catalog));
    // NewSession hands the database over with one open, so this single close is the last one and
    // the catalog file is removed only while the manager is closed.
    Mine->Manager->Close(false);

    std::filesystem::remove(Catalog);
    // The two refusals differ: a folder without its catalog gives 100, while a missing folder
    // gives 401 below.
    EXPECT_EQ(CatchEngineError([&] { Mine->Manager->Open(LOCK_SHARED); }).ErrorCode, 100);
    EXPECT_FALSE(std::filesystem::exists(Catalog));
    std::filesystem::remove_all(Path);
    EXPECT_EQ(CatchEngineError([&] { Mine->Manager->Open(LOCK_SHARED); }).ErrorCode, 401);
    EXPECT_FALSE(std::filesystem::exists(Path));
    // Neither refused open may leave the manager half open.
    EXPECT_FALSE(Mine->Manager->Active);
}

TEST_F(LocalDatabaseLifecycleTest, OpensCountAndTheLastCloseGivesTheDatabaseBack) {
    auto Mine = NewSession();
    auto Probe = NewSession();
    // The probe arrives open like every new session. It is closed first so that only the opens of
    // Mine decide what NobodyHasItOpen answers.
    Probe->Manager->Close(false);

    // The count goes from 1 to 2 here and back to 1 at the next close, which therefore must not
    // close anything.
    Mine->Manager->Open(LOCK_SHARED);
    EXPECT_EQ(Mine->Manager->UseCount, 2);
    Mine->Manager->Close(false);
    EXPECT_TRUE(Mine->Manager->Active);
    EXPECT_EQ(Mine->Manager->UseCount, 1);
    // One remaining open is enough to keep the probe from its exclusive lock.
    EXPECT_FALSE(NobodyHasItOpen(*Probe));

    Mine->Manager->Close(false);
    EXPECT_FALSE(Mine->Manager->Active);
    EXPECT_EQ(Mine->Manager->UseCount, 0);
    // The shared lock goes with the last close, and that is what lets the probe succeed on the
    // next line.
    EXPECT_FALSE(Mine->Database.HoldsLock(LOCK_SHARED));
    EXPECT_TRUE(NobodyHasItOpen(*Probe));
    // A further close of a closed database changes nothing.
    Mine->Manager->Close(false);
    // The count stops at 0. If it went to -1, the next open would bring it to 0 and look like a
    // closed database.
    EXPECT_EQ(Mine->Manager->UseCount, 0);

    // A forced close gives everything back at once, however many opens.
    Mine->Manager->Open(LOCK_SHARED);
    // Opens that ask for no lock count like the others, so three opens are outstanding when the
    // one forced close takes the count straight to 0.
    Mine->Manager->Open(LOCK_NONE);
    Mine->Manager->Open(LOCK_NONE);
    EXPECT_FALSE(NobodyHasItOpen(*Probe));
    Mine->Manager->Close(true);
    EXPECT_FALSE(Mine->Manager->Active);
    EXPECT_EQ(Mine->Manager->UseCount, 0);
    EXPECT_TRUE(NobodyHasItOpen(*Probe));
}

TEST_F(LocalDatabaseLifecycleTest, TheLastCloseReleasesCursorsTablesAndTemporaryTables) {
    auto Mine = NewSession();
    Mine->Insert("A", {1, 2});
    // The database's close frees the cursor: the handle is the database's
    // from now on.
    Mine->Manager->OpenInternalCursor("", "A", true).release();
    TBVXBaseTable* Temporary = Mine->Manager->CreateTemporaryTable("Scratch", true);
    Mine->Manager->AddTemporaryTable(Temporary);
    // The order matters for the end of the test: the rows of A go in before the transaction
    // starts, the row of B after it, so only B's row is uncommitted at the close.
    Mine->Manager->StartTransaction({}, 0);
    Mine->Insert("B", {3});
    int32_t Handle = 0;
    TBVXHandleObject* Object = nullptr;
    // Proves that a cursor is registered before the close; otherwise finding none afterwards would
    // prove nothing.
    ASSERT_TRUE(Mine->Manager->Cursors->FindNext(Handle, Object));

    Mine->Manager->Close(false);

    // FindNext goes on from the handle it is given, so the search has to start again from 0.
    Handle = 0;
    EXPECT_FALSE(Mine->Manager->Cursors->FindNext(Handle, Object));
    EXPECT_EQ(Mine->Manager->Catalog->DefaultSchema->TemporaryTables->Count, 0);
    EXPECT_FALSE(Mine->InTransaction());
    int32_t Position = 0;
    TBVXSchemaObjectManager* Manager = nullptr;
    // The managers stay in the list after the close; what must have ended is their being opened.
    while (Mine->Manager->TableManagers->GetNextManager(Position, Manager))
        EXPECT_FALSE(Manager->Opened) << Manager->SchemaObject->Name;

    // Opened again, the tables hold what was committed only.
    Mine->Manager->Open(LOCK_SHARED);
    // A keeps its rows 1 and 2. Row 3 of B was still in the open transaction, so the close
    // discarded it and B counts 0.
    EXPECT_EQ(Mine->RowCount("A"), 2);
    EXPECT_EQ(Mine->RowCount("B"), 0);
}

TEST_F(LocalDatabaseLifecycleTest, DropDatabaseDeletesEveryFileAndTheFolder) {
    auto Mine = NewSession();
    Mine->Insert("A", {1});
    Mine->Insert("B", {2});
    Mine->Manager->Close(false);
    const std::vector<std::string> Files = FileNames(Path);
    // The least number is 1 catalog + 1 lock file + 2 files for each of 2 tables = 6. The listing
    // also serves as the baseline for the comparisons below.
    ASSERT_GE(Files.size(), 6u) << "catalog, lock file, rows and index files of A and B";

    auto Other = NewSession();
    // Both forms need the exclusive lock, so each is refused while Other is open, and a refused
    // drop must not have removed a single file.
    for (bool KeepContents : {true, false}) {
        SCOPED_TRACE(KeepContents);
        const EBVXException Error =
            CatchEngineError([&] { Mine->Manager->DeleteFiles(KeepContents); });
        EXPECT_EQ(Error.ErrorCode, 300) << "another session has the database open";
        EXPECT_EQ(FileNames(Path), Files);
    }
    Other->Manager->Close(false);

    Mine->Manager->DeleteFiles(true);
    EXPECT_EQ(FileNames(Path), Files) << "KEEP CONTENTS leaves every file";
    // The catalog in memory survives as well: all three tables are still listed, including the one
    // that was given no rows.
    EXPECT_EQ(Mine->Manager->Catalog->DefaultSchema->BaseTables->Count, 3);

    Mine->Manager->DeleteFiles(false);
    EXPECT_FALSE(std::filesystem::exists(Path));
    // Dropping the contents also empties the catalog in memory, so the manager does not go on
    // listing tables whose files are gone, and its version reads 0.
    EXPECT_EQ(Mine->Manager->Catalog->DefaultSchema->BaseTables->Count, 0);
    EXPECT_EQ(Mine->Manager->GetCatalogVersion(), 0);
    // Nothing to do once the folder is gone.
    Mine->Manager->DeleteFiles(false);
}

TEST_F(LocalDatabaseLifecycleTest, RenameChangesOnlyTheName) {
    auto Mine = NewSession();
    Mine->Insert("A", {1});
    Mine->Manager->Close(false);
    // Whole contents are kept here, not just names, so that a rewritten catalog would show up as a
    // difference.
    const std::map<std::string, std::string> Before = FolderBytes(Path);

    auto Other = NewSession();
    // The name is checked after the refusal because a rename that set it before asking for the
    // lock would leave "Shop" behind.
    EXPECT_EQ(CatchEngineError([&] { Mine->Manager->Rename("Shop"); }).ErrorCode, 300);
    EXPECT_EQ(Mine->Manager->Catalog->Name, "Sales");
    Other->Manager->Close(false);

    Mine->Manager->Rename("Shop");
    EXPECT_EQ(Mine->Manager->Catalog->Name, "Shop");
    EXPECT_TRUE(FolderBytes(Path) == Before) << "the files keep their names and contents";
    // The rename ran on a closed database, so whatever it opened for its own use must be closed
    // again afterwards.
    EXPECT_FALSE(Mine->Manager->LockManager->Active);
    EXPECT_FALSE(Mine->Manager->CatalogManager->Opened);
    EXPECT_TRUE(NobodyHasItOpen(*Mine));
}

TEST_F(LocalDatabaseLifecycleTest, CatalogVersionIsReadOpenOrClosed) {
    auto Mine = NewSession();
    // The version read while open is the reference value for the closed read below. Being above 0,
    // it cannot be confused with the answer for a missing catalog.
    const int64_t Open = Mine->Manager->GetCatalogVersion();
    EXPECT_GT(Open, 0);
    Mine->Manager->Close(false);
    EXPECT_EQ(Mine->Manager->GetCatalogVersion(), Open);
    EXPECT_FALSE(Mine->Manager->LockManager->Active) << "read without opening the database";
    EXPECT_FALSE(Mine->Manager->CatalogManager->Opened);

    std::filesystem::remove(Path + "/" + Mine->Manager->CatalogManager->FileName);
    // A missing catalog is answered with 0, not with an error as Open does.
    EXPECT_EQ(Mine->Manager->GetCatalogVersion(), 0);
    EXPECT_FALSE(std::filesystem::exists(Path + "/" + Mine->Manager->CatalogManager->FileName))
        << "asking makes no catalog";
}

TEST_F(LocalDatabaseLifecycleTest, SchemasAndRoutinesAreFoundByName) {
    auto Mine = NewSession();
    TBVXCatalog& Catalog = *Mine->Manager->Catalog;
    // An empty name stands for the default schema. An unknown name raises 401, so callers never
    // get a null schema back.
    EXPECT_EQ(Mine->Manager->FindSchema(""), Catalog.DefaultSchema);
    EXPECT_EQ(Mine->Manager->FindSchema("default"), Catalog.DefaultSchema);
    EXPECT_EQ(CatchEngineError([&] { Mine->Manager->FindSchema("Nowhere"); }).ErrorCode, 401);

    TBVXProcedures& Procedures = *Catalog.DefaultSchema->Procedures;
    std::unique_ptr<TBVXPrivilegedConfigObject> Made =
        Procedures.NewItemFor(Mine->Config.AdministratorUser);
    auto& Routine = static_cast<TBVXRoutine&>(*Made);
    Routine.Name = "Tally";
    Routine.SetLockNumber(1);
    Procedures.Add(&Routine);
    // Ownership is given up only after Add has returned. If Add threw, Made would still free the
    // routine; without the release it would be freed twice.
    Made.release();
    Routine.GrantDefaultPrivileges();

    // The routine was added as "Tally" and is asked for as "tally", so the lookup ignores case.
    TBVXSchemaObjectManager* Manager = Mine->Manager->OpenRoutine("", "tally");
    ASSERT_NE(Manager, nullptr);
    EXPECT_EQ(Manager->SchemaObject, &Routine);
    EXPECT_TRUE(Manager->Opened);
    EXPECT_EQ(Manager->RefCount, 1);
    Manager->Close(false, true);
    // A routine missing from a known schema and a schema that does not exist both give 401.
    EXPECT_EQ(CatchEngineError([&] { Mine->Manager->OpenRoutine("", "Missing"); }).ErrorCode, 401);
    EXPECT_EQ(CatchEngineError([&] { Mine->Manager->OpenRoutine("Nowhere", "Tally"); }).ErrorCode,
              401);
}

}  // namespace
}  // namespace localdatabase_lifecycle_test
}  // namespace dbengine::testing
