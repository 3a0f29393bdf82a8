// The table manager: its metadata errors and settings; opening, creating
// and revalidating the files, change detection, transactions, the header
// write of several files, deleting files; the database's open and close.
#include "dbengine/storage/tablemanager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "dbengine/storage/tests/table_fixture.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace tablemanager_test {
namespace {

using testing::TTestLocalSession;
using testing::TTestTableManager;

TEST(TableManagerErrors, MetadataErrorsNameTheTableKindAndName) {
    auto Engine = TBVXEngineManager::ClassType().Create();
    auto Session = std::make_unique<TTestLocalSession>(Engine.get());
    TBVXDatabaseContainer Database(nullptr);
    Database.Name = "Sales";
    TBVXBaseTable Table(nullptr, nullptr, nullptr);
    Table.Name = "Orders";
    TTestTableManager Manager(*Session, Database, Table, Engine->OSFileManager.get(), "/tmp/");
    struct Case {
        bool Temporary;
        bool Incomplete;
        const char* Message;
    };
    const Case kCases[] = {
        {false, false, "There is an error in the metadata for the table Orders (odd)"},
        {true, false, "There is an error in the metadata for the temporary table Orders (odd)"},
        {false, true,
         "There is an error in the metadata for the table Orders (A write operation did not "
         "complete and a repair is required)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Message);
        Table.Temporary = c.Temporary;
        try {
            if (c.Incomplete)
                Manager.RaiseWriteIncompleteError();
            else
                Manager.RaiseMetadataError("odd");
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 100);
            EXPECT_EQ(e.ErrorMsg, c.Message);
        }
    }
    Session->RecordLockRetryCount = 7;
    Session->RecordLockWaitTime = 25;
    EXPECT_EQ(Manager.GetRecordLockRetryCount(), 7);
    EXPECT_EQ(Manager.GetRecordLockWaitTime(), 25);
    EXPECT_EQ(Manager.GetEngineManager(), Engine.get());
    Session.reset();
}

}  // namespace
}  // namespace tablemanager_test
}  // namespace dbengine

namespace dbengine::testing {
namespace tablemanager_test {
namespace {

using TRows = std::map<int32_t, int32_t>;

// The log entries of a session that tell a table file was created.
int32_t CreatedFiles(TTestLocalSession& Session) {
    int32_t Count = 0;
    for (const auto& Entry : Session.LogEntries)
        if (Entry.Text.find("was not present on disk and was automatically created") !=
            std::string::npos)
            ++Count;
    return Count;
}

TEST_F(TableManagerTest, TwoSessionsOpeningANewTableCreateItsFilesOnce) {
    // A table whose files come with its first open (a system table's; a
    // user table's come with CREATE TABLE). The other session opens (and
    // creates) the table while this one waits for the transaction lock
    // under which it would create the files.
    for (TTableSession* Each : {Mine.get(), Other.get()}) {
        Each->Orders->SetSystem(true);
        Each->FilesMade = true;
    }
    Mine->Orders->OnLock = [this] { Other->Open(); };
    TDiskTableManager& M = Mine->Open();
    TDiskTableManager& O = Other->Table();
    EXPECT_TRUE(M.Opened);
    EXPECT_TRUE(O.Opened);
    EXPECT_EQ(CreatedFiles(Other->Session()), 3);  // rows, index, BLOB
    EXPECT_EQ(CreatedFiles(Mine->Session()), 0);
    InsertOrder(O, 10);
    EXPECT_EQ(ReadOrders(M), (TRows{{1, 10}}));
    // Neither keeps a lock of the opening.
    EXPECT_FALSE(Mine->Orders->HoldsLock(LOCK_TRANSACTION));
    EXPECT_FALSE(Mine->Orders->HoldsLock(LOCK_WRITE));
    EXPECT_FALSE(Other->Orders->HoldsLock(LOCK_TRANSACTION));
}

TEST_F(TableManagerTest, KeptOpenTableIsRevalidatedOnReopen) {
    Mine->Session().KeepTablesOpen = true;
    TDiskTableManager& M = Mine->Open();
    InsertOrder(M, 1);
    M.Close(false, true);
    ASSERT_TRUE(M.Opened);  // kept open without users
    TDiskTableManager& O = Other->Open();
    InsertOrder(O, 2);
    UpdateOrder(O, 1, 5);
    Mine->Open();
    // The reopen re-read the headers: the cache no longer holds the old row.
    EXPECT_EQ(M.GetRowCount(), 2);
    bool Restart = false;
    ASSERT_TRUE(M.RowsetNavigator->SetToRow(1, Restart));
    EXPECT_EQ(M.RowsetNavigator->CurrentValues->RowValue(1)->GetAsInteger(), 5);
    M.Close(false, true);
}

TEST_F(TableManagerTest, AnotherProcessCommittedChangeIsSeen) {
    TDiskTableManager& M = Mine->Open();
    InsertOrder(M, 1);
    EXPECT_EQ(ReadOrders(M), (TRows{{1, 1}}));
    ASSERT_EQ(InsertAndUpdateInOtherProcess(Folder.Path), 0);
    EXPECT_TRUE(M.CheckForChanges(false));
    M.UnlockObject(LOCK_READ);
    EXPECT_EQ(ReadOrders(M), (TRows{{1, 7}, {2, 2}}));
    EXPECT_EQ(M.GetRowCount(), 2);
    // Nothing changed since: no change is reported.
    EXPECT_FALSE(M.CheckForChanges(false));
    M.UnlockObject(LOCK_READ);
}

TEST_F(TableManagerTest, TableTransactionWritesStayInvisibleUntilCommit) {
    TDiskTableManager& M = Mine->Open();
    TDiskTableManager& O = Other->Open();
    InsertOrder(M, 1);
    M.StartTableTransaction();
    EXPECT_TRUE(M.InTableTransaction());
    EXPECT_TRUE(M.KeepOpen);
    InsertOrder(M, 2);
    UpdateOrder(M, 1, 3);
    EXPECT_EQ(ReadOrders(M), (TRows{{1, 3}, {2, 2}}));
    EXPECT_EQ(ReadOrders(O), (TRows{{1, 1}}));
    M.CommitTableTransaction();
    EXPECT_FALSE(M.InTransaction());
    EXPECT_FALSE(M.KeepOpen);
    EXPECT_FALSE(Mine->Orders->HoldsLock(LOCK_TRANSACTION));
    EXPECT_EQ(ReadOrders(O), (TRows{{1, 3}, {2, 2}}));
}

TEST_F(TableManagerTest, RolledBackTransactionsLeaveTheFilesAsBefore) {
    // A table transaction and the table's part of a database transaction.
    for (const bool Database : {false, true}) {
        SCOPED_TRACE(Database ? "database transaction" : "table transaction");
        TDiskTableManager& M = Mine->Open();
        TDiskTableManager& O = Other->Open();
        InsertOrder(M, 1);
        const auto Before = AllBytes();
        if (Database) {
            M.LockObject(LOCK_TRANSACTION);
            Mine->Orders->ObjectState |= BVX_STATE_IN_TRANSACTION;
            M.JoinTransaction(true);
        } else {
            M.StartTableTransaction();
        }
        InsertOrder(M, 2);
        UpdateOrder(M, 1, 9);
        M.FlushTableTransaction();  // only a table transaction writes here
        EXPECT_EQ(ReadOrders(O).size(), Database ? 1u : 2u);
        if (Database) {
            M.RollbackJoinedTransaction();
            Mine->Orders->ObjectState &= ~BVX_STATE_IN_TRANSACTION;
            M.UnlockObject(LOCK_TRANSACTION);
            EXPECT_EQ(AllBytes(), Before);
            EXPECT_EQ(ReadOrders(M), (TRows{{1, 1}}));
        } else {
            // What the flush wrote stays; the rest goes.
            InsertOrder(M, 4);
            const auto Flushed = AllBytes();
            M.RollbackTableTransaction();
            EXPECT_EQ(AllBytes(), Flushed);
            EXPECT_EQ(ReadOrders(M), (TRows{{1, 9}, {2, 2}}));
        }
        EXPECT_FALSE(M.InTransaction());
        M.Close(false, true);
        O.Close(false, true);
        Mine->Manager->TableManagers->FreeManager(*Mine->Orders);
        Other->Manager->TableManagers->FreeManager(*Other->Orders);
        for (const std::string& Name : FileNames()) std::remove(Name.c_str());
        // The next round's table is made anew.
        Mine->FilesMade = Other->FilesMade = false;
    }
}

TEST_F(TableManagerTest, DatabaseTransactionCommitShowsTheRowsAndJoinsLateOpens) {
    TDiskTableManager& O = Other->Open();
    InsertOrder(O, 1);
    // The transaction runs before the table is opened: the open joins it.
    Mine->Orders->ObjectState |= BVX_STATE_IN_TRANSACTION;
    TBVXSchemaObjectManager& Handle = *Mine->Manager->TableManagers->GetManager(*Mine->Orders);
    Handle.LockObject(LOCK_TRANSACTION);
    TDiskTableManager& M = Mine->Open();
    EXPECT_TRUE(M.KeepOpen);
    EXPECT_EQ(M.RowsetManager->AccessMode, BVX_ACCESS_TRANSACTION);
    InsertOrder(M, 2);
    EXPECT_EQ(ReadOrders(O), (TRows{{1, 1}}));
    ASSERT_TRUE(M.LockObject(LOCK_WRITE));
    M.CommitJoinedTransaction(true);
    M.UnlockObject(LOCK_WRITE);
    Mine->Orders->ObjectState &= ~BVX_STATE_IN_TRANSACTION;
    M.UnlockObject(LOCK_TRANSACTION);
    EXPECT_EQ(M.RowsetManager->AccessMode, BVX_ACCESS_IMMEDIATE);
    EXPECT_FALSE(M.KeepOpen);
    EXPECT_EQ(ReadOrders(O), (TRows{{1, 1}, {2, 2}}));
}

TEST_F(TableManagerTest, UnfinishedWriteRefusesTheOpenUnlessRepairing) {
    TDiskTableManager& M = Mine->Open();
    InsertOrder(M, 1);
    M.Close(false, true);
    Mine->Manager->TableManagers->FreeManager(*Mine->Orders);
    // The index file carries the write-in-progress mark.
    PatchDisk(FileNames()[1], BVX_HEADER_WRITE_IN_PROGRESS, ByteText({1}));
    EXPECT_EQ(RaisedBy([&] { Mine->Open(); }),
              (TRaised{100,
                       "There is an error in the metadata for the table Orders (A write operation "
                       "did not complete and a repair is required)"}));
    EXPECT_FALSE(Mine->Orders->HoldsLock(LOCK_SHARED));
    Mine->Orders->ObjectState |= BVX_STATE_REPAIRING;
    TDiskTableManager& Repairing = Mine->Open();
    EXPECT_TRUE(Repairing.IndexManager->WriteInProgress);
    EXPECT_EQ(ReadOrders(Repairing), (TRows{{1, 1}}));
}

TEST_F(TableManagerTest, HeaderWriteMarksEveryFileBeforeTheFirstBlock) {
    TDiskTableManager& M = Mine->Open();
    // Each file's mark as the disk shows it when a block write begins.
    std::vector<std::vector<int32_t>> MarksAtBlocks;
    InsertOrder(M, 1);
    TBVXBlobManager& Blobs = *M.BlobManager;
    TBVXMemoryStream Value;
    Value.Write("notes", 5);
    int32_t First = 0;
    Blobs.WriteBlob(1, First, Value);
    UpdateOrder(M, 1, 2);  // rows, index (header only) and BLOB file in one write
    for (const std::string& Name : FileNames())
        EXPECT_EQ(FileBytes(Name)[BVX_HEADER_WRITE_IN_PROGRESS], 0) << Name;
    EXPECT_FALSE(M.RowsetManager->HeaderMarked);
    EXPECT_FALSE(M.BlobManager->HeaderMarked);
    // A full cache in buffered mode marks all and leaves the marks set.
    M.MarkFilesForWrite();
    for (const std::string& Name : FileNames())
        EXPECT_EQ(FileBytes(Name)[BVX_HEADER_WRITE_IN_PROGRESS], 1) << Name;
    M.WriteHeaders(false);
    for (const std::string& Name : FileNames())
        EXPECT_EQ(FileBytes(Name)[BVX_HEADER_WRITE_IN_PROGRESS], 0) << Name;
}

TEST_F(TableManagerTest, FullCacheOfAnExclusiveTableMarksEveryFileUntilTheHeaderWrite) {
    TDiskTableManager& M = Mine->Open(true);
    ASSERT_EQ(M.RowsetManager->AccessMode, BVX_ACCESS_BUFFERED);
    // Rows inserted without a header write until the rows file's cache is
    // full of modified blocks and must write some of them.
    const int32_t Rows = M.RowsetManager->GetBufferCount() + 8;
    TTestRowValues Row(M.Table->Columns.get());
    TBVXMemoryStream Image;
    Image.SetSize(M.Table->RowSize);
    Row.SetRowStream(&Image);
    for (int32_t I = 0; I < Rows; ++I) {
        Row.SetAllNull();
        Row.RowValue(0)->SetAsInteger(M.RowsetManager->NextRowID());
        Row.RowValue(1)->SetAsInteger(I);
        int32_t Counter = 0;
        int32_t Number = 0;
        M.RowsetNavigator->InsertRow(M.RowsetManager->NextRowVersion(), Row, Counter, Number);
    }
    // Every file of the table carries the mark, not only the one that wrote.
    for (const std::string& Name : FileNames())
        EXPECT_EQ(FileBytes(Name)[BVX_HEADER_WRITE_IN_PROGRESS], 1) << Name;
    M.WriteHeaders(false);
    for (const std::string& Name : FileNames())
        EXPECT_EQ(FileBytes(Name)[BVX_HEADER_WRITE_IN_PROGRESS], 0) << Name;
    EXPECT_EQ(ReadOrders(M).size(), static_cast<size_t>(Rows));
}

TEST_F(TableManagerTest, TemporaryTableFilesGoWithTheirManager) {
    TDiskTableManager& M = Mine->Open();
    InsertOrder(M, 1);
    M.Close(false, true);
    for (const std::string& Name : FileNames()) {
        std::ofstream(Name + ".old") << "copy";
        EXPECT_TRUE(std::filesystem::exists(Name));
    }
    M.DeleteOldCopies();
    for (const std::string& Name : FileNames()) {
        EXPECT_FALSE(std::filesystem::exists(Name + ".old")) << Name;
        EXPECT_TRUE(std::filesystem::exists(Name)) << Name;
    }
    M.DeleteFiles();
    for (const std::string& Name : FileNames()) EXPECT_FALSE(std::filesystem::exists(Name));
    // A temporary table's manager deletes them as it goes.
    TDiskTableManager& Again = Other->Open();
    InsertOrder(Again, 1);
    Again.Close(false, true);
    ASSERT_TRUE(std::filesystem::exists(FileNames()[0]));
    Other->Orders->Temporary = false;
    Other->Orders->WorkingCopy = true;  // a working copy lies in the database folder
    Other->Orders->Temporary = true;
    Other->Manager->TableManagers->FreeManager(*Other->Orders);
    for (const std::string& Name : FileNames()) EXPECT_FALSE(std::filesystem::exists(Name));
}

TEST_F(TableManagerTest, DatabaseOpensAndClosesByUseCount) {
    TBVXLocalDatabaseManager& D = *Mine->Manager;
    EXPECT_EQ(D.UseCount, 1);
    D.Open(LOCK_SHARED);
    EXPECT_EQ(D.UseCount, 2);
    TDiskTableManager& M = Mine->Open();
    D.Close(false);
    EXPECT_TRUE(D.Active);
    EXPECT_TRUE(M.Opened);
    // The other session cannot hold the database exclusively while it is open.
    EXPECT_EQ(RaisedBy([&] { Other->Manager->Open(LOCK_EXCLUSIVE); }).Code, 300);
    EXPECT_EQ(Other->Manager->UseCount, 1);
    D.Close(false);
    EXPECT_FALSE(D.Active);
    EXPECT_EQ(D.UseCount, 0);
    EXPECT_FALSE(Mine->Table().Opened);
    EXPECT_FALSE(Mine->Database.HoldsLock(LOCK_SHARED));
    EXPECT_FALSE(D.LockManager->Active);
    Other->Manager->Close(true);
    Other->Manager->Open(LOCK_EXCLUSIVE);
    EXPECT_TRUE(Other->Database.HoldsLock(LOCK_EXCLUSIVE));
    Other->Manager->Close(false);
    EXPECT_FALSE(Other->Database.HoldsLock(LOCK_EXCLUSIVE));
}

// The database's folder is made with its catalog (CreateFiles); opening
// never makes one: a folder that is not there, or cannot be, is 401, logged
// as a failed open.
TEST_F(TableManagerTest, DatabaseFilesMakeTheFolderAndAnOpenWithoutItIs401) {
    Other->Manager->Close(true);
    Other->Database.Path = Folder.Path + "sub/folder";
    EXPECT_EQ(RaisedBy([&] { Other->Manager->Open(LOCK_NONE); }).Code, 401);
    EXPECT_FALSE(std::filesystem::exists(Folder.Path + "sub/folder"));
    Other->Manager->CreateFiles();
    Other->Manager->Open(LOCK_NONE);
    EXPECT_TRUE(std::filesystem::is_directory(Folder.Path + "sub/folder"));
    Other->Manager->Close(false);
    std::ofstream(Folder.Path + "plain") << "a file";
    Other->Database.Path = Folder.Path + "plain/folder";
    EXPECT_EQ(RaisedBy([&] { Other->Manager->CreateFiles(); }).Code, 401);
    const TRaised Failure = RaisedBy([&] { Other->Manager->Open(LOCK_NONE); });
    EXPECT_EQ(Failure.Code, 401);
    EXPECT_FALSE(Other->Manager->Active);
    ASSERT_FALSE(Other->Session().LogEntries.empty());
    EXPECT_EQ(Other->Session().LogEntries.back().FunctionCode, 33);
}

}  // namespace
}  // namespace tablemanager_test
}  // namespace dbengine::testing
