// The row locks of an UPDATE's and a DELETE's walk, taken ahead for runs of
// selected rows: another session and another process find exactly the rows
// the statement changed locked (1005 and its text), in a transaction until
// it ends and outside one not at all after the statement; a row held
// elsewhere stops the walk there with 1005 and leaves every row after it
// free; the statement's changes read back, roll back and commit as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace updaterowlocks_test {
namespace {

// Rows enough for several runs locked ahead (256 rows each).
constexpr int32_t kRows = 1000;

const TSqlError kLocked{1005, "Cannot lock the row in the table Bulk"};

int32_t SizeOf(int32_t Id) {
    return (Id * 7919) % 1009;
}

// The rows whose Size is SizeOf(ID) + Added.
int32_t RowsSizedUp(TSqlSession& Session, int32_t Added) {
    int32_t count = 0;
    for (const auto& row : Session.Query("SELECT ID, Size FROM Bulk"))
        if (std::stoi(row[1]) == SizeOf(std::stoi(row[0])) + Added) ++count;
    return count;
}

// IDs around the ends of the runs and of the statements' ranges.
const std::vector<int32_t>& Probes() {
    static const std::vector<int32_t> kProbes = {1,   199, 200, 201, 455, 456, 457,
                                                 600, 711, 712, 900, 901, 1000};
    return kProbes;
}

class UpdateRowLocks : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Folder.Path.empty());
        Mine = std::make_unique<TSqlSession>(Folder.Path);
        Mine->Session->RecordLockRetryCount = 0;
        Mine->CreateDatabase("Shop", Folder.Path + "Shop");
        Mine->Use("Shop");
        Mine->Run("CREATE TABLE Bulk (ID INTEGER NOT NULL PRIMARY KEY, Size INTEGER, Tag INTEGER)");
        Mine->Run("CREATE INDEX BySize ON Bulk (Size)");
        Mine->Start();
        for (int32_t id = 1; id <= kRows; ++id)
            Mine->Run("INSERT INTO Bulk VALUES (?, ?, 0)", {id, SizeOf(id)});
        Mine->Commit();
        Second = Open();
    }
    std::unique_ptr<TSqlSession> Open() {
        auto session = std::make_unique<TSqlSession>(Folder.Path);
        session->Session->RecordLockRetryCount = 0;
        session->Use("Shop");
        return session;
    }

    // What a row lock of each probe ID taken by a cursor of Session meets
    // (the lock given back when taken).
    static std::map<int32_t, TSqlError> LocksMet(TSqlSession& Session) {
        std::unique_ptr<TBVXCursor> cursor = Session.Database->OpenTable("", "Bulk", false, true);
        std::unique_ptr<TBVXCursorRow> row = cursor->CreateRow();
        std::map<int32_t, TSqlError> met;
        for (cursor->First(); !cursor->GetEOF(); cursor->Next()) {
            cursor->GetCurrentRow(*row, false);
            const int32_t id = row->RowValues->Values[1]->GetAsInteger();
            if (std::find(Probes().begin(), Probes().end(), id) == Probes().end()) continue;
            const TSqlError error = SqlErrorOf([&] { cursor->LockRow(*row, 0, 0); });
            if (error.Code == 0) cursor->UnlockRow(*row);
            met[id] = error;
        }
        return met;
    }
    // The answers LocksMet expects when Locked tells the locked IDs.
    static std::map<int32_t, TSqlError> Expected(const std::function<bool(int32_t)>& Locked) {
        std::map<int32_t, TSqlError> expected;
        for (const int32_t id : Probes()) expected[id] = Locked(id) ? kLocked : TSqlError{};
        return expected;
    }
    static std::string Describe(const std::map<int32_t, TSqlError>& Met) {
        std::string text;
        for (const auto& [id, error] : Met)
            text +=
                std::to_string(id) + ":" + std::to_string(error.Code) + " " + error.Message + "; ";
        return text;
    }
    static void ExpectLocked(TSqlSession& Session, const std::function<bool(int32_t)>& Locked,
                             const std::string& When) {
        const std::map<int32_t, TSqlError> met = LocksMet(Session);
        EXPECT_EQ(Describe(met), Describe(Expected(Locked))) << When;
    }
    // LocksMet run in a child process: whether it met what Locked expects.
    bool ExpectedInChild(const std::function<bool(int32_t)>& Locked) {
        TProcessLink link;
        const std::string path = Folder.Path;
        link.Fork([&] {
            TSqlSession child(path);
            child.Session->RecordLockRetryCount = 0;
            child.Use("Shop");
            link.Send(Describe(LocksMet(child)) == Describe(Expected(Locked)) ? 1 : 0);
            return 0;
        });
        const int64_t answer = link.Next();
        EXPECT_EQ(link.Wait(), 0);
        return answer == 1;
    }

    TNamedTempFolder Folder{"updaterowlocks"};
    std::unique_ptr<TSqlSession> Mine;
    std::unique_ptr<TSqlSession> Second;
};

TEST_F(UpdateRowLocks, AStatementLocksTheRowsItChangesAndNoOthers) {
    const auto inRange = [](int32_t id) { return id >= 200 && id <= 900; };
    const auto none = [](int32_t) { return false; };
    for (const std::string statement :
         {"UPDATE Bulk SET Size = Size + 1 WHERE ID BETWEEN 200 AND 900",
          "DELETE FROM Bulk WHERE ID BETWEEN 200 AND 900"}) {
        SCOPED_TRACE(statement);
        const TSqlRows before = Mine->Query("SELECT ID, Size, Tag FROM Bulk ORDER BY ID");
        Mine->Start();
        EXPECT_EQ(Mine->Run(statement), 701);
        ExpectLocked(*Second, inRange, "in the transaction");
        EXPECT_TRUE(ExpectedInChild(inRange));
        Mine->Rollback();
        EXPECT_EQ(Mine->Query("SELECT ID, Size, Tag FROM Bulk ORDER BY ID"), before);
        ExpectLocked(*Second, none, "after the rollback");
    }
    // Outside a transaction nothing stays locked, and the changes are there.
    EXPECT_EQ(Mine->Run("UPDATE Bulk SET Size = Size + 1 WHERE ID BETWEEN 200 AND 900"), 701);
    ExpectLocked(*Second, none, "after the statement");
    EXPECT_TRUE(ExpectedInChild(none));
    EXPECT_EQ(RowsSizedUp(*Mine, 1), 701);
    Mine->Start();
    EXPECT_EQ(Mine->Run("DELETE FROM Bulk WHERE ID > 450"), 550);
    Mine->Commit();
    const std::map<int32_t, TSqlError> left = LocksMet(*Second);
    EXPECT_EQ(Describe(left), "1:0 ; 199:0 ; 200:0 ; 201:0 ; ") << "after the commit";
    const std::unique_ptr<TSqlSession> fresh = Open();
    EXPECT_EQ(fresh->Number("SELECT COUNT(*) FROM Bulk"), 450);
    EXPECT_EQ(fresh->Number("SELECT COUNT(*) FROM Bulk WHERE Size >= 0"), 450);
}

// The row with ID 600 held by another session, then by another process.
TEST_F(UpdateRowLocks, ARowHeldElsewhereStopsTheWalkThereAndLeavesTheRestFree) {
    const std::string update = "UPDATE Bulk SET Size = Size + 1";
    for (const bool process : {false, true}) {
        SCOPED_TRACE(process ? "another process" : "another session");
        TProcessLink link;
        const std::string path = Folder.Path;
        // The holder's cursor on the row, its lock taken.
        struct THold {
            std::unique_ptr<TBVXCursor> Cursor;
            std::unique_ptr<TBVXCursorRow> Row;
        };
        auto hold = [](TSqlSession& Session) {
            THold held{Session.Database->OpenTable("", "Bulk", false, true), nullptr};
            held.Row = held.Cursor->CreateRow();
            for (held.Cursor->First(); !held.Cursor->GetEOF(); held.Cursor->Next()) {
                held.Cursor->GetCurrentRow(*held.Row, false);
                if (held.Row->RowValues->Values[1]->GetAsInteger() == 600) break;
            }
            held.Cursor->LockRow(*held.Row, 0, 0);
            return held;
        };
        std::unique_ptr<TSqlSession> holder;
        THold held;
        if (process) {
            link.Fork([&] {
                TSqlSession child(path);
                child.Use("Shop");
                THold mine = hold(child);
                link.Send(1);
                link.Next();
                mine.Cursor->UnlockRow(*mine.Row);
                return 0;
            });
            ASSERT_EQ(link.Next(), 1);
        } else {
            holder = Open();
            held = hold(*holder);
        }
        Mine->Start();
        const TSqlError error = SqlErrorOf([&] { Mine->Run(update); });
        EXPECT_EQ(error.Code, kLocked.Code) << error.Message;
        EXPECT_EQ(error.Message, kLocked.Message);
        // The rows before the held one were changed and stay locked; the held
        // one stays its holder's; none after it is locked.
        const std::unique_ptr<TSqlSession> third = Open();
        ExpectLocked(
            *third, [&](int32_t id) { return id <= 600; }, "after the failure");
        Mine->Rollback();
        EXPECT_EQ(RowsSizedUp(*Mine, 0), kRows) << "rolled back";
        if (process) {
            link.Send(1);
            EXPECT_EQ(link.Wait(), 0);
        } else {
            held.Cursor->UnlockRow(*held.Row);
            held = THold{};
        }
        ExpectLocked(
            *third, [](int32_t) { return false; }, "after both ended");
    }
    // With nobody holding a row the statement runs through.
    Mine->Start();
    EXPECT_EQ(Mine->Run(update), kRows);
    Mine->Commit();
    EXPECT_EQ(RowsSizedUp(*Mine, 1), kRows);
}

}  // namespace
}  // namespace updaterowlocks_test
}  // namespace dbengine::testing
