// Change detection around a statement's hold of a table's read lock: the
// hold reads each file's header once, cache misses under it read none, and
// a change committed by another session or process shows at the next check
// after the lock was given back (the next statement, or the next miss of a
// read outside any hold).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "dbengine/storage/tests/table_fixture.h"

namespace dbengine::testing {
namespace statementreads_test {
namespace {

using TRows = std::map<int32_t, int32_t>;

// Operating-system files that count the reads of a table file's header (a
// read at offset 0 of the rows, index or BLOB file).
class TCountingFileManager : public TBVXOSFileManager {
  public:
    TCountingFileManager() : TBVXOSFileManager(nullptr) {}
    std::unique_ptr<TBVXFile> CreateFileObject() override;
    int32_t HeaderReads = 0;
};

class TCountingFile : public TBVXOSFile {
  public:
    explicit TCountingFile(TCountingFileManager* AManager)
        : TBVXOSFile(AManager), Counter(AManager) {}
    int32_t ReadAt(TBVXFileStream& Stream, void* Buffer, int32_t Count) override {
        const bool TableFile = Name.find(".BVXTbl") != std::string::npos ||
                               Name.find(".BVXIdx") != std::string::npos ||
                               Name.find(".BVXBlb") != std::string::npos;
        if (TableFile && SeekStream(Stream, 1, 0) == 0) ++Counter->HeaderReads;
        return TBVXOSFile::ReadAt(Stream, Buffer, Count);
    }
    TCountingFileManager* Counter;
};

std::unique_ptr<TBVXFile> TCountingFileManager::CreateFileObject() {
    return std::make_unique<TCountingFile>(this);
}

// This session reads the table through counting files; the other session
// of the process writes through the engine's own.
class StatementReads : public ::testing::Test {
  protected:
    StatementReads() : Folder("bvxstmtreads") {
        Mine = std::make_unique<TTableSession>(Engine.get(), &ConfigFiles, Folder.Path, &Files);
        Other = std::make_unique<TTableSession>(Engine.get(), &ConfigFiles, Folder.Path);
    }
    ~StatementReads() override {
        Other.reset();
        Mine.reset();
    }

    // The rows as one statement reads them under its hold, every rows block
    // read again from the file (each read a miss).
    static TRows ReadUnderHold(TBVXTableManager& M) {
        EXPECT_TRUE(M.HoldStatementRead());
        M.RowsetManager->DropBuffers(false);
        TRows Rows = ReadOrders(M);
        M.ReleaseStatementRead();
        return Rows;
    }

    TNamedTempFolder Folder;
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager ConfigFiles{nullptr};
    TCountingFileManager Files;
    std::unique_ptr<TTableSession> Mine;
    std::unique_ptr<TTableSession> Other;
};

TEST_F(StatementReads, MissesUnderTheHoldReadNoHeaderAndTheNextHoldChecksAgain) {
    TDiskTableManager& M = Mine->Open();
    for (int32_t Amount = 1; Amount <= 40; ++Amount) InsertOrder(M, Amount);
    const int32_t FileCount = static_cast<int32_t>(M.GetFiles().size());
    ASSERT_GE(FileCount, 2);

    Files.HeaderReads = 0;
    ASSERT_TRUE(M.HoldStatementRead());
    EXPECT_EQ(Files.HeaderReads, FileCount) << "the hold reads each file's header once";
    EXPECT_TRUE(M.Table->HoldsLock(LOCK_READ));
    M.RowsetManager->DropBuffers(false);
    const int64_t MissesBefore = M.RowsetManager->Misses;
    TRows Rows;
    for (int32_t N = 1; N <= M.GetRowBlockCount(); ++N) {
        // Every block read afresh: each row a miss of its own.
        M.RowsetManager->DropBuffers(false);
        TBVXRowsetRow* Stored = M.GetRow(N, false);
        ASSERT_NE(Stored, nullptr);
        M.ReleaseRow(Stored);
    }
    EXPECT_GE(M.RowsetManager->Misses - MissesBefore, 40);
    EXPECT_EQ(Files.HeaderReads, FileCount) << "no miss under the hold reads a header again";
    // A change check of the statement's own under the hold reads none either.
    EXPECT_FALSE(M.CheckForChanges(false));
    EXPECT_EQ(Files.HeaderReads, FileCount);
    M.ReleaseStatementRead();
    EXPECT_FALSE(M.Table->HoldsLock(LOCK_READ));

    // The next statement checks once more, and once only.
    Files.HeaderReads = 0;
    Rows = ReadUnderHold(M);
    EXPECT_EQ(Rows.size(), 40u);
    EXPECT_EQ(Files.HeaderReads, FileCount);
}

TEST_F(StatementReads, AnotherSessionsWriteBetweenStatementsIsSeenByTheNext) {
    TDiskTableManager& M = Mine->Open();
    InsertOrder(M, 1);
    InsertOrder(M, 2);
    EXPECT_EQ(ReadUnderHold(M), (TRows{{1, 1}, {2, 2}}));
    TDiskTableManager& O = Other->Open();
    UpdateOrder(O, 2, 20);
    InsertOrder(O, 3);
    EXPECT_EQ(ReadUnderHold(M), (TRows{{1, 1}, {2, 20}, {3, 3}}));
    EXPECT_EQ(M.GetRowCount(), 3);
    O.Close(false, true);
}

TEST_F(StatementReads, AnotherProcesssCommitBetweenStatementsIsSeenByTheNext) {
    TDiskTableManager& M = Mine->Open();
    InsertOrder(M, 1);
    EXPECT_EQ(ReadUnderHold(M), (TRows{{1, 1}}));
    ASSERT_EQ(InsertAndUpdateInOtherProcess(Folder.Path), 0);
    EXPECT_EQ(ReadUnderHold(M), (TRows{{1, 7}, {2, 2}}));
    EXPECT_EQ(M.GetRowCount(), 2);
}

TEST_F(StatementReads, OutsideAHoldAMissAfterAnotherSessionsWriteSeesIt) {
    TDiskTableManager& M = Mine->Open();
    InsertOrder(M, 1);
    InsertOrder(M, 2);
    EXPECT_EQ(ReadOrders(M), (TRows{{1, 1}, {2, 2}}));
    // A write between two reads of one statement that holds no lock.
    TDiskTableManager& O = Other->Open();
    UpdateOrder(O, 1, 10);
    M.RowsetManager->DropBuffers(false);
    Files.HeaderReads = 0;
    TBVXRowsetRow* Stored = M.GetRow(1, false);
    ASSERT_NE(Stored, nullptr);
    TBVXRowsetRowValues Values(M.RowsetManager.get(), M.Table->Columns.get());
    Values.SetRow(Stored);
    EXPECT_EQ(Values.RowValue(1)->GetAsInteger(), 10);
    M.ReleaseRow(Stored);
    EXPECT_GT(Files.HeaderReads, 0) << "a miss outside a hold checks the headers";
    EXPECT_FALSE(M.Table->HoldsLock(LOCK_READ)) << "the miss gave its read lock back";
    O.Close(false, true);
}

}  // namespace
}  // namespace statementreads_test
}  // namespace dbengine::testing
