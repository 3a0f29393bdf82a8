// Tests of a local database's transactions over real files: the tables
// locked and their order, the locks given back when one fails, other
// sessions and another process seeing a commit only once it is complete,
// the files after a rollback, the transaction errors, and the close that
// rolls an open transaction back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/tests/sales_sessions.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/funccodes.h"
#include "tests/support/dbengine_engine_error.h"

namespace dbengine::testing {
namespace localdatabase_transactions_test {
namespace {

using LocalDatabaseTransactionsTest = TSalesFolderTest;

TEST_F(LocalDatabaseTransactionsTest, EveryBaseTableLocksTheDatabaseObjectAlone) {
    auto Mine = NewSession();
    auto Other = NewSession();
    Mine->Manager->StartTransaction({}, 0);

    EXPECT_TRUE(Mine->InTransaction());
    EXPECT_TRUE(Mine->Database.HoldsLock(LOCK_TRANSACTION));
    EXPECT_EQ(Mine->Database.LockCount, 1);
    EXPECT_EQ(Mine->TransactionTables(), (std::vector<std::string>{"A", "B", "C"}));
    for (const char* Name : {"A", "B", "C"}) {
        SCOPED_TRACE(Name);
        // The tables carry the database's lock in their state, and its count.
        EXPECT_TRUE(Mine->Table(Name).HoldsLock(LOCK_TRANSACTION));
        EXPECT_EQ(Mine->Table(Name).LockCount, 1);
        EXPECT_TRUE((Mine->Table(Name).ObjectState & BVX_STATE_IN_TRANSACTION) != 0);
        // No other session can start a transaction on any one of them.
        EXPECT_EQ(CatchEngineError([&] { Other->Manager->StartTransaction({Name}, 0); }).ErrorCode,
                  300);
        EXPECT_FALSE(Other->InTransaction());
    }
    // Naming every table is the same as naming none.
    Mine->Manager->Rollback();
    Mine->Manager->StartTransaction({"C", "B", "A"}, 0);
    EXPECT_TRUE(Mine->Database.HoldsLock(LOCK_TRANSACTION));
    Mine->Manager->Commit(false, false);

    EXPECT_FALSE(Mine->InTransaction());
    EXPECT_FALSE(Mine->Database.HoldsLock(LOCK_TRANSACTION));
    EXPECT_EQ(Mine->Database.LockCount, 0);
    EXPECT_TRUE(Mine->TransactionTables().empty());
    for (const char* Name : {"A", "B", "C"}) {
        EXPECT_FALSE(Mine->Table(Name).HoldsLock(LOCK_TRANSACTION)) << Name;
        EXPECT_EQ(Mine->Table(Name).LockCount, 0) << Name;
    }
    Other->Manager->StartTransaction({"B"}, 0);
    Other->Manager->Rollback();
}

TEST_F(LocalDatabaseTransactionsTest, NamedTablesAreLockedInLockNumberOrderOnceEach) {
    auto Mine = NewSession();
    auto Other = NewSession();
    Mine->Manager->StartTransaction({"C", "A", "c"}, 0);

    EXPECT_EQ(Mine->TransactionTables(), (std::vector<std::string>{"A", "C"}));
    EXPECT_FALSE(Mine->Database.HoldsLock(LOCK_TRANSACTION));
    EXPECT_TRUE(Mine->Table("A").HoldsLock(LOCK_TRANSACTION));
    EXPECT_TRUE(Mine->Table("C").HoldsLock(LOCK_TRANSACTION));
    EXPECT_FALSE(Mine->Table("B").HoldsLock(LOCK_TRANSACTION));
    EXPECT_TRUE((Mine->Table("A").ObjectState & BVX_STATE_IN_TRANSACTION) != 0);
    EXPECT_TRUE((Mine->Table("B").ObjectState & BVX_STATE_IN_TRANSACTION) == 0);
    // B stays free for others; the whole database does not.
    Other->Manager->StartTransaction({"B"}, 0);
    Other->Manager->Commit(false, false);
    EXPECT_EQ(CatchEngineError([&] { Other->Manager->StartTransaction({}, 0); }).ErrorCode, 300);

    Mine->Manager->Rollback();
    EXPECT_FALSE(Mine->Table("A").HoldsLock(LOCK_TRANSACTION));
    EXPECT_FALSE(Mine->Table("C").HoldsLock(LOCK_TRANSACTION));
    EXPECT_TRUE((Mine->Table("A").ObjectState & BVX_STATE_IN_TRANSACTION) == 0);
    Other->Manager->StartTransaction({}, 0);
    Other->Manager->Rollback();
}

TEST_F(LocalDatabaseTransactionsTest, ALockThatFailsGivesBackThoseTakenBeforeIt) {
    auto Mine = NewSession();
    auto Other = NewSession();
    Other->Manager->StartTransaction({"B"}, 0);

    const EBVXException Error = CatchEngineError([&] {
        Mine->Manager->StartTransaction({"B", "A"}, 0);
    });
    EXPECT_EQ(Error.ErrorCode, 300);
    EXPECT_FALSE(Mine->InTransaction());
    EXPECT_TRUE(Mine->TransactionTables().empty());
    for (const char* Name : {"A", "B"}) {
        EXPECT_FALSE(Mine->Table(Name).HoldsLock(LOCK_TRANSACTION)) << Name;
        EXPECT_EQ(Mine->Table(Name).LockCount, 0) << Name;
    }
    ASSERT_FALSE(Mine->Session().LogEntries.empty());
    EXPECT_EQ(Mine->Session().LogEntries.back().FunctionCode, fcStartTransaction);
    // A was given back: the other session takes it at once.
    Other->Manager->Commit(false, false);
    Other->Manager->StartTransaction({"A"}, 0);
    Other->Manager->Rollback();
    // And this session can start again once B is free.
    Mine->Manager->StartTransaction({"A", "B"}, 0);
    Mine->Manager->Rollback();
}

TEST_F(LocalDatabaseTransactionsTest, AnUnknownTableStartsNothing) {
    auto Mine = NewSession();
    const EBVXException Error = CatchEngineError([&] {
        Mine->Manager->StartTransaction({"A", "Z"}, 0);
    });
    EXPECT_EQ(Error.ErrorCode, 401);
    EXPECT_FALSE(Mine->InTransaction());
    EXPECT_TRUE(Mine->TransactionTables().empty());
    EXPECT_FALSE(Mine->Table("A").HoldsLock(LOCK_TRANSACTION));
}

TEST_F(LocalDatabaseTransactionsTest, TransactionErrorsCarryTheirTextsAndFunctionCodes) {
    auto Mine = NewSession();
    struct TCase {
        const char* Name;
        bool Active;
        std::function<void(TBVXLocalDatabaseManager&)> Call;
        int32_t FunctionCode;
        const char* Text;
    };
    const TCase kCases[] = {
        {"CommitWithout", false, [](TBVXLocalDatabaseManager& M) { M.Commit(false, false); },
         fcCommitTransaction,
         "Transaction error: This operation cannot be performed without an active transaction "
         "on the database Sales (COMMIT ON Sales)"},
        {"RollbackWithout", false, [](TBVXLocalDatabaseManager& M) { M.Rollback(); },
         fcRollbackTransaction,
         "Transaction error: This operation cannot be performed without an active transaction "
         "on the database Sales (ROLLBACK ON Sales)"},
        {"StartTwice", true, [](TBVXLocalDatabaseManager& M) { M.StartTransaction({"A"}, 0); },
         fcStartTransaction,
         "Transaction error: This operation cannot be performed while the database Sales has an "
         "active transaction (START TRANSACTION ON Sales)"},
    };
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        if (Case.Active) Mine->Manager->StartTransaction({}, 0);
        Mine->Session().LogEntries.clear();
        const EBVXException Error = CatchEngineError([&] { Case.Call(*Mine->Manager); });
        EXPECT_EQ(Error.ErrorCode, 404);
        EXPECT_EQ(Error.ErrorMsg, Case.Text);
        ASSERT_EQ(Mine->Session().LogEntries.size(), 1u);
        EXPECT_EQ(Mine->Session().LogEntries[0].FunctionCode, Case.FunctionCode);
        EXPECT_EQ(Mine->Session().LogEntries[0].Text, Case.Text);
        // The active transaction is untouched by the refused start.
        EXPECT_EQ(Mine->InTransaction(), Case.Active);
        if (Case.Active) Mine->Manager->Rollback();
    }
}

TEST_F(LocalDatabaseTransactionsTest, OtherSessionsSeeRowsOnlyOnceCommitted) {
    auto Mine = NewSession();
    auto Other = NewSession();
    Mine->Insert("A", {1});
    Mine->Manager->StartTransaction({"A", "B"}, 0);
    Mine->Insert("A", {2, 3});
    Mine->Insert("B", {4});
    EXPECT_EQ(Mine->RowCount("A"), 3) << "the session sees its own rows";
    EXPECT_EQ(Other->RowCount("A"), 1);
    EXPECT_EQ(Other->RowCount("B"), 0);

    Mine->Manager->Commit(false, false);
    EXPECT_EQ(Other->RowCount("A"), 3);
    EXPECT_EQ(Other->RowCount("B"), 1);
}

TEST_F(LocalDatabaseTransactionsTest, AnotherProcessSeesACommitOnlyOnceComplete) {
    auto Mine = NewSession();
    Mine->Insert("A", {1});
    Mine->Insert("B", {1});
    const auto Counts = [](TSalesSession& Other) {
        return Other.RowCount("A") * 10 + Other.RowCount("B");
    };
    Mine->Manager->StartTransaction({}, 0);
    // A table opened after the start joins the transaction at once.
    Mine->Insert("A", {2, 3});
    Mine->Insert("B", {2});
    EXPECT_EQ(InChild(Path, Counts), 11);

    Mine->Manager->Commit(true, false);
    EXPECT_EQ(InChild(Path, Counts), 32);
}

// Disk files that note every write: the file, its offset and, for a header
// write, its write-in-progress byte (offset 53).
class TWatchedFiles : public TBVXOSFileManager {
  public:
    struct TWrite {
        std::string Name;
        int64_t Offset;
        int32_t Mark;  // -1 for a block write
    };
    class TWatchedFile : public TBVXOSFile {
      public:
        TWatchedFile(TWatchedFiles* AFiles) : TBVXOSFile(AFiles), Files(AFiles) {}
        int32_t WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) override {
            const int64_t Offset = Stream.GetPosition();
            const auto* Bytes = static_cast<const uint8_t*>(Buffer);
            // The commit journal is written before any table: only the
            // tables' writes are watched.
            const std::string Short = std::filesystem::path(Name).filename().string();
            if (Short.find(".BVXJnl") == std::string::npos)
                Files->Writes.push_back(
                    {Short, Offset, Offset == 0 && Count > 53 ? Bytes[53] : -1});
            return TBVXOSFile::WriteAt(Stream, Buffer, Count);
        }
        TWatchedFiles* Files;
    };
    TWatchedFiles() : TBVXOSFileManager(nullptr) {}
    std::unique_ptr<TBVXFile> CreateFileObject() override {
        return std::make_unique<TWatchedFile>(this);
    }
    std::vector<TWrite> Writes;
};

TEST_F(LocalDatabaseTransactionsTest, EveryTableOfACommitIsMarkedBeforeAnyIsWritten) {
    TWatchedFiles Files;
    auto Mine = NewSession(&Files);
    Mine->Insert("A", {1});
    Mine->Insert("B", {1});
    Mine->Manager->StartTransaction({}, 0);
    Mine->Insert("A", {2, 3});
    Mine->Insert("B", {2});
    Files.Writes.clear();
    Mine->Manager->Commit(false, false);

    // A crash between the two tables' writes must leave the table not yet
    // written asking for repair: its mark is on disk before the first block
    // of either table is written, and every mark is cleared at the end.
    size_t FirstBlock = 0;
    while (FirstBlock < Files.Writes.size() && Files.Writes[FirstBlock].Mark != -1) ++FirstBlock;
    ASSERT_LT(FirstBlock, Files.Writes.size()) << "the commit wrote blocks";
    std::map<std::string, int32_t> LastMark;
    for (const TWatchedFiles::TWrite& Write : Files.Writes)
        if (Write.Mark != -1) LastMark[Write.Name] = Write.Mark;
    for (const char* Name : {"A.BVXTbl", "B.BVXTbl"}) {
        SCOPED_TRACE(Name);
        bool MarkedFirst = false;
        for (size_t i = 0; i < FirstBlock; ++i)
            MarkedFirst =
                MarkedFirst || (Files.Writes[i].Name == Name && Files.Writes[i].Mark == 1);
        EXPECT_TRUE(MarkedFirst);
        EXPECT_EQ(LastMark[Name], 0);
    }
    EXPECT_EQ(InChild(Path,
                      [](TSalesSession& Other) {
                          return Other.RowCount("A") * 10 + Other.RowCount("B");
                      }),
              32);
}

TEST_F(LocalDatabaseTransactionsTest, AfterARollbackTheFilesAreAsTheyWere) {
    auto Mine = NewSession();
    Mine->Insert("A", {1, 2});
    Mine->Insert("B", {3});
    // Kept open across the start: an open manager joins too.
    TBVXTableManager& KeptOpen = Mine->Open("A");
    const std::map<std::string, std::string> Before = FolderBytes(Path);

    Mine->Manager->StartTransaction({}, 0);
    Mine->Insert("A", {4, 5, 6});
    Mine->Insert("B", {7});
    Mine->Insert("C", {8});
    EXPECT_EQ(Mine->RowCount("A"), 5);
    Mine->Manager->Rollback();

    EXPECT_EQ(Mine->RowCount("A"), 2);
    EXPECT_EQ(Mine->RowCount("B"), 1);
    EXPECT_EQ(Mine->RowCount("C"), 0);
    KeptOpen.Close(false, true);
    const std::map<std::string, std::string> After = FolderBytes(Path);
    // C's files were made with the table.
    ASSERT_EQ(After.size(), Before.size()) << "no file was made";
    for (const auto& [Name, Bytes] : Before) {
        ASSERT_EQ(After.count(Name), 1u) << Name;
        EXPECT_TRUE(After.at(Name) == Bytes) << Name << " changed";
    }
}

TEST_F(LocalDatabaseTransactionsTest, CommitKeepingTheTransactionActiveGoesOnBuffering) {
    auto Mine = NewSession();
    auto Other = NewSession();
    Mine->Manager->StartTransaction({"A"}, 0);
    Mine->Insert("A", {1});
    Mine->Manager->Commit(false, true);
    EXPECT_TRUE(Mine->InTransaction());
    EXPECT_TRUE(Mine->Table("A").HoldsLock(LOCK_TRANSACTION));
    EXPECT_EQ(Other->RowCount("A"), 1);

    Mine->Insert("A", {2});
    EXPECT_EQ(Other->RowCount("A"), 1);
    Mine->Manager->Commit(false, true);
    EXPECT_EQ(Other->RowCount("A"), 2);

    Mine->Insert("A", {3});
    EXPECT_EQ(Other->RowCount("A"), 2);
    Mine->Manager->Rollback();
    EXPECT_EQ(Mine->RowCount("A"), 2);
    EXPECT_EQ(Other->RowCount("A"), 2);
}

TEST_F(LocalDatabaseTransactionsTest, ClosingTheDatabaseRollsItsTransactionBack) {
    auto Mine = NewSession();
    auto Other = NewSession();
    Mine->Insert("A", {1});
    Mine->Manager->StartTransaction({}, 0);
    Mine->Insert("A", {2});
    Mine->Manager->Close(false);

    EXPECT_FALSE(Mine->Manager->Active);
    EXPECT_FALSE(Mine->InTransaction());
    EXPECT_FALSE(Mine->Database.HoldsLock(LOCK_TRANSACTION));
    EXPECT_EQ(Other->RowCount("A"), 1);
    // Nothing of the transaction is held any more.
    Other->Manager->StartTransaction({}, 0);
    Other->Manager->Rollback();
}

}  // namespace
}  // namespace localdatabase_transactions_test
}  // namespace dbengine::testing
