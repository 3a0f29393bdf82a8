// Two processes inserting into one table at once, each through its own
// engine and session: afterwards every row is stored once, every index holds
// exactly its rows' keys, and the row count is right, whether the writers
// write one row at a time or in table transactions, and when both try the
// same primary keys. A long table transaction's rows reach another session
// whole at its commit and not at all after its rollback, locked from outside
// until it ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tests/lock_probe.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_keyed_table.h"

namespace dbengine::testing {
namespace tablewrites_process_test {
namespace {

// How a writer stores its rows.
enum class TWriting { OneByOne, InTransactions };

// The rows a writer tries to store: kRowsEach codes from First by Step.
// Churning: after every third insert, the row inserted before it is updated
// and the one before that deleted.
struct TWriterPlan {
    TWriting Writing;
    int32_t First;
    int32_t Step;
    bool Churning = false;
};

constexpr int32_t kRowsEach = 120;
constexpr int32_t kRowsPerTransaction = 10;

TKeyedRow PlannedRow(int32_t Code) {
    return {Code, Code % 13, KeyedNotes(Code)};
}
// A row as a churning writer updates it: some words of its notes stay.
TKeyedRow ChurnedRow(int32_t Code) {
    return {Code, (Code % 13 + 5) % 13, KeyedNotes(Code + 1)};
}

// Stores the rows of Plan; answers how many were stored. A primary key that
// the other writer stored first is refused with 1004 and skipped (inside a
// transaction the rows written before it stay).
int32_t WriteRows(TBVXTableManager& M, const TWriterPlan& Plan) {
    int32_t Stored = 0;
    std::map<int32_t, int32_t> Numbers;  // Code -> row number
    for (int32_t I = 0; I < kRowsEach; ++I) {
        const bool Batch = Plan.Writing == TWriting::InTransactions;
        if (Batch && I % kRowsPerTransaction == 0) M.StartTableTransaction();
        const int32_t Code = Plan.First + I * Plan.Step;
        try {
            Numbers[Code] = InsertKeyed(M, PlannedRow(Code));
            ++Stored;
        } catch (const EBVXException& Error) {
            const std::string Wanted = "for the table Orders has been violated (Duplicate key " +
                                       std::to_string(Code) + " found)";
            if (Error.ErrorCode != 1004 || Error.ErrorMsg.find(Wanted) == std::string::npos) throw;
        }
        if (Plan.Churning && I % 3 == 2) {
            const TKeyedRow Updated = ChurnedRow(Code - Plan.Step);
            UpdateKeyed(M, Numbers.at(Updated.Code), Updated.Amount, Updated.Notes);
            DeleteKeyed(M, Numbers.at(Code - 2 * Plan.Step));
            --Stored;
        }
        if (Batch && I % kRowsPerTransaction == kRowsPerTransaction - 1) M.CommitTableTransaction();
    }
    return Stored;
}

// How this process and the child write, side by side.
struct TWritingPair {
    const char* Name;
    TWriting Mine;
    TWriting Child;
};
constexpr TWritingPair kWritingPairs[] = {
    {"one by one, both", TWriting::OneByOne, TWriting::OneByOne},
    {"one by one beside transactions", TWriting::OneByOne, TWriting::InTransactions},
    {"transactions, both", TWriting::InTransactions, TWriting::InTransactions},
};

class TableWritesProcesses : public ::testing::Test {
  protected:
    TableWritesProcesses() : Folder("bvxwriters") {}

    // Fresh files of the table, made by a session that is gone before the
    // writers start.
    void MakeFiles() {
        std::filesystem::remove_all(Folder.Path);
        std::filesystem::create_directories(Folder.Path);
        TKeyedSession Maker(Folder.Path);
        Maker.Open().Close(false, true);
    }

    // Runs Child's plan in a forked process and Mine here at the same time;
    // both open the table first and start writing together. Answers the
    // rows each stored (the child's -1 when it failed).
    std::pair<int32_t, int32_t> WriteTogether(const TWriterPlan& Mine, const TWriterPlan& Child) {
        int Ready[2], Go[2];
        if (pipe(Ready) != 0 || pipe(Go) != 0) ADD_FAILURE() << "no pipes";
        const pid_t Pid = fork();
        if (Pid == 0) {
            int Code = 255;
            try {
                TKeyedSession Session(Folder.Path);
                TBVXTableManager& M = Session.Open();
                char Byte = 1;
                if (write(Ready[1], &Byte, 1) == 1 && read(Go[0], &Byte, 1) == 1)
                    Code = WriteRows(M, Child);
                M.Close(false, true);
            } catch (...) {
                Code = 255;
            }
            _exit(Code);
        }
        int32_t MineStored = 0;
        {
            TKeyedSession Session(Folder.Path);
            TBVXTableManager& M = Session.Open();
            char Byte = 0;
            EXPECT_EQ(read(Ready[0], &Byte, 1), 1) << "the child never opened the table";
            EXPECT_EQ(write(Go[1], &Byte, 1), 1);
            MineStored = WriteRows(M, Mine);
            int Status = 0;
            waitpid(Pid, &Status, 0);
            // The session that wrote sees the other process's rows too.
            EXPECT_EQ(KeyedTableFaults(M), "");
            M.Close(false, true);
            for (int Fd : {Ready[0], Ready[1], Go[0], Go[1]}) close(Fd);
            const int ChildStored =
                WIFEXITED(Status) && WEXITSTATUS(Status) != 255 ? WEXITSTATUS(Status) : -1;
            return {MineStored, ChildStored};
        }
    }

    // The codes stored, each once, as a fresh session reads the files; each
    // row as Expected gives it.
    std::multiset<int32_t> StoredCodes(TKeyedRow (*Expected)(int32_t) = PlannedRow) {
        TKeyedSession Reader(Folder.Path);
        TBVXTableManager& M = Reader.Open();
        std::multiset<int32_t> Codes;
        for (const auto& [Number, Row] : ReadKeyed(M)) {
            Codes.insert(Row.Code);
            EXPECT_EQ(Row, Expected(Row.Code)) << "row " << Number;
        }
        EXPECT_EQ(KeyedTableFaults(M), "");
        M.Close(false, true);
        return Codes;
    }

    TNamedTempFolder Folder;
};

TEST_F(TableWritesProcesses, DistinctKeysAreEachStoredOnceWithTheirIndexKeys) {
    for (const TWritingPair& C : kWritingPairs) {
        SCOPED_TRACE(C.Name);
        MakeFiles();
        // Even codes here, odd ones in the child.
        const auto [Mine, Child] = WriteTogether({C.Mine, 2, 2}, {C.Child, 1, 2});
        EXPECT_EQ(Mine, kRowsEach);
        EXPECT_EQ(Child, kRowsEach);
        std::multiset<int32_t> Wanted;
        for (int32_t Code = 1; Code <= 2 * kRowsEach; ++Code) Wanted.insert(Code);
        EXPECT_EQ(StoredCodes(), Wanted);
    }
}

TEST_F(TableWritesProcesses, TheSameKeysFromBothAreStoredOnceAndRefusedOnce) {
    // Both writers try the codes 1..kRowsEach, from opposite ends; every
    // code goes to exactly one of them, the other is told it is a duplicate.
    // A duplicate refused inside a table transaction takes back only its own
    // row: the rows before it in the transaction are committed.
    for (const TWritingPair& C : kWritingPairs) {
        SCOPED_TRACE(C.Name);
        MakeFiles();
        const auto [Mine, Child] = WriteTogether({C.Mine, 1, 1}, {C.Child, kRowsEach, -1});
        ASSERT_GE(Child, 0) << "the child failed";
        EXPECT_EQ(Mine + Child, kRowsEach);
        std::multiset<int32_t> Wanted;
        for (int32_t Code = 1; Code <= kRowsEach; ++Code) Wanted.insert(Code);
        EXPECT_EQ(StoredCodes(), Wanted);
    }
}

TEST_F(TableWritesProcesses, RowsUpdatedAndDeletedByBothLeaveEveryIndexAgreeing) {
    // Each writer inserts its rows, updates every third one (its words
    // change by difference) and deletes another (its block is free for the
    // other writer's next insert).
    for (const TWriting Writing : {TWriting::OneByOne, TWriting::InTransactions}) {
        SCOPED_TRACE(Writing == TWriting::OneByOne ? "one by one" : "transactions");
        MakeFiles();
        const auto [Mine, Child] =
            WriteTogether({Writing, 2, 2, true}, {TWriting::OneByOne, 1, 2, true});
        EXPECT_EQ(Mine, kRowsEach * 2 / 3);
        EXPECT_EQ(Child, kRowsEach * 2 / 3);
        // The I-th code of either writer is 1 + 2 * I or 2 + 2 * I.
        std::multiset<int32_t> Wanted;
        for (int32_t Code = 1; Code <= 2 * kRowsEach; ++Code)
            if ((Code - 1) / 2 % 3 != 0) Wanted.insert(Code);
        EXPECT_EQ(StoredCodes([](int32_t Code) {
                      return (Code - 1) / 2 % 3 == 1 ? ChurnedRow(Code) : PlannedRow(Code);
                  }),
                  Wanted);
    }
}

TEST_F(TableWritesProcesses,
       ALongTransactionsRowsAreSeenWholeAfterItsCommitAndNotAfterItsRollback) {
    // Enough rows for many index page splits and several stretches of row
    // locks taken ahead of the appends.
    constexpr int32_t kRows = 700;
    MakeFiles();
    TKeyedSession Writer(Folder.Path);
    TBVXTableManager& M = Writer.Open();
    TKeyedSession Reader(Folder.Path);
    TBVXTableManager& R = Reader.Open();
    const std::string RowsFile = M.RowsetManager->GetFileName();
    auto LockedOutside = [&](int32_t Row) {
        return LockedFromOutside(RowsFile, BVX_ROW_LOCK_BASE + Row);
    };
    std::set<int32_t> Committed;
    for (const bool Commit : {true, false}) {
        SCOPED_TRACE(Commit ? "commit" : "rollback");
        const int32_t First = Commit ? 1 : 5001;
        M.StartTableTransaction();
        std::set<int32_t> Numbers;
        for (int32_t Code = First; Code < First + kRows; ++Code)
            Numbers.insert(InsertKeyed(M, PlannedRow(Code)));
        // A refused row in the middle takes back only itself.
        EXPECT_EQ(RaisedBy([&] { InsertKeyed(M, PlannedRow(First + 3)); }).Code, 1004);
        ASSERT_EQ(Numbers.size(), static_cast<size_t>(kRows));
        // Nothing of the transaction is seen outside it; its rows are locked.
        EXPECT_EQ(KeyedByCode(ReadKeyed(R)).size(), Committed.size());
        for (const int32_t Number : {*Numbers.begin(), *Numbers.rbegin()})
            EXPECT_TRUE(LockedOutside(Number)) << "row " << Number;
        if (Commit) {
            M.CommitTableTransaction();
            for (int32_t Code = First; Code < First + kRows; ++Code) Committed.insert(Code);
        } else {
            M.RollbackTableTransaction();
        }
        std::set<int32_t> Seen;
        for (const auto& [Code, Row] : KeyedByCode(ReadKeyed(R))) {
            Seen.insert(Code);
            EXPECT_EQ(Row, PlannedRow(Code));
        }
        EXPECT_EQ(Seen, Committed);
        EXPECT_EQ(KeyedTableFaults(R), "");
        EXPECT_EQ(KeyedTableFaults(M), "");
        // Every lock is given back, those taken ahead of the rows included.
        for (const int32_t Number : {*Numbers.begin(), *Numbers.rbegin(), *Numbers.rbegin() + 1})
            EXPECT_FALSE(LockedOutside(Number)) << "row " << Number;
    }
    M.Close(false, true);
    R.Close(false, true);
    std::multiset<int32_t> Wanted(Committed.begin(), Committed.end());
    EXPECT_EQ(StoredCodes(), Wanted);
}

}  // namespace
}  // namespace tablewrites_process_test
}  // namespace dbengine::testing
