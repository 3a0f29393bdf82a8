// A session whose process is killed in the middle of its work: a new session
// opens the configuration and the database again; a commit that was cut off
// is taken back through its journal, so every table reads as it was before
// that commit without a repair (or as the commit left it, once it stood),
// and REPAIR TABLE, run as SQL, leaves rows that are read through every index
// and written again. The writer is a forked child with its own engine,
// killed with SIGKILL either at a chosen write of its commit (its files stop
// there and tell the parent) or at a random moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dbengine/storage/tests/killing_files.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace forcedclose_test {
namespace {

constexpr const char* kRepairRequired =
    "A write operation did not complete and a repair is required";

bool IsTableFile(const std::string& Name) {
    for (const char* Extension : {".BVXTbl", ".BVXIdx", ".BVXBlb", ".BVXPbl"})
        if (Name.size() > 7 && Name.compare(Name.size() - 7, 7, Extension) == 0) return true;
    return false;
}

// Disk files that stop for good just before the StopAt-th write to a table
// file (counted from Arm; 0 never), after telling the other process the
// number through Link. Writes counts the table-file writes, Names their files.
class TStoppingFiles : public TKillingFileManager {
  public:
    explicit TStoppingFiles(TProcessLink* ALink) : Link(ALink) {}

    void Arm(int32_t AStopAt) {
        StopAt = AStopAt;
        Writes = 0;
        Names.clear();
    }
    void BeforeWrite(const std::string& Name) override {
        if (!IsTableFile(Name)) return;
        Names.push_back(Name);
        if (++Writes != StopAt || StopAt == 0) return;
        Link->Send(-Writes);
        for (;;) pause();  // the parent kills this process here
    }

    TProcessLink* Link;
    int32_t StopAt = 0;
    std::vector<std::string> Names;  // of the files written, in order
};

// An engine whose disk files are TStoppingFiles.
class TStoppingEngine : public TBVXEngineManager {
  public:
    explicit TStoppingEngine(TProcessLink* ALink) : Link(ALink) {}
    std::unique_ptr<TBVXFileManager> CreateOSFileManager() override {
        return std::make_unique<TStoppingFiles>(Link);
    }
    TStoppingFiles& Files() { return static_cast<TStoppingFiles&>(*OSFileManager); }
    TProcessLink* Link;
};

// The shop: Orders with a primary key and an index on Amount, kBase rows
// committed; every row keeps Twice = 2 * Amount.
constexpr int32_t kBase = 150;

// The writer's transaction: kBase new rows, every third old row changed,
// every seventh deleted.
void ChangeOrders(TSqlSession& S, int32_t First) {
    S.Start();
    for (int32_t Code = First; Code < First + kBase; ++Code)
        S.Run("INSERT INTO Orders VALUES (?, ?, ?, 'a new order of the shop')",
              {Code, Code % 97, 2 * (Code % 97)});
    S.Run("UPDATE Orders SET Amount = Amount + 1000, Twice = Twice + 2000 WHERE Code MOD 3 = 0");
    S.Run("DELETE FROM Orders WHERE Code MOD 7 = 0");
    S.Commit();
}

class ForcedClose : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            TSqlSession S(Folder.Path);
            S.CreateDatabase("Shop", Folder.Path + "Shop");
            S.Use("Shop");
            for (const char* Table : {"Orders", "Items"}) {
                S.Run(std::string("CREATE TABLE ") + Table +
                      " (Code INTEGER PRIMARY KEY, Amount INTEGER NOT NULL, "
                      "Twice INTEGER NOT NULL, Note VARCHAR(40))");
                S.Run(std::string("CREATE INDEX ") + Table + "ByAmount ON " + Table + " (Amount)");
                S.Start();
                for (int32_t Code = 1; Code <= kBase; ++Code)
                    S.Run(std::string("INSERT INTO ") + Table + " VALUES (?, ?, ?, 'an order')",
                          {Code, Code % 89, 2 * (Code % 89)});
                S.Commit();
            }
        }
        std::filesystem::copy(Folder.Path, Template.Path,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
    // The configuration and the database as they were before any writer ran.
    void Restore() {
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path))
            std::filesystem::remove_all(Entry.path());
        std::filesystem::copy(Template.Path, Folder.Path,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    // Runs Work in a child whose table files stop before their StopAt-th
    // write from then on, and kills it there (0: never stopped). When Work
    // ran to its end, the table each write went to, in order (1 for Items,
    // 0 for Orders); empty when it was killed.
    std::vector<int32_t> RunWriter(int32_t StopAt, const std::function<void(TSqlSession&)>& Work) {
        TProcessLink Link;
        Link.Fork([&Link, &Work, StopAt, this] {
            auto Engine = std::make_unique<TStoppingEngine>(&Link);
            Engine->AfterConstruction();
            TStoppingEngine* Own = Engine.get();
            TSqlSession S(Folder.Path, std::move(Engine));
            S.Use("Shop");
            Own->Files().Arm(StopAt);
            Work(S);
            Link.Send(Own->Files().Writes);
            for (const std::string& Name : Own->Files().Names)
                Link.Send(Name.find("/Items.") != std::string::npos ? 1 : 0);
            return 0;
        });
        const int64_t Got = Link.Next(-1000000);
        std::vector<int32_t> Tables;
        for (int64_t i = 0; i < Got; ++i) Tables.push_back(static_cast<int32_t>(Link.Next()));
        if (Got < 0) kill(Link.Child, SIGKILL);
        const int Status = Link.Wait();
        if (Got >= 0) {
            EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
        } else {
            EXPECT_EQ(Got, -StopAt) << "the writer stopped where it was told";
            EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << Status;
        }
        return Tables;
    }

    // A new session after the kill: the configuration and the database open,
    // Orders reads or says that it needs a repair; REPAIR TABLE then leaves
    // rows that every path reads alike and that take new writes. The error
    // Orders gave before the repair, and its row count then (-1 without).
    struct TAfterKill {
        TSqlError Error;
        int64_t RowsBefore = -1;
    };
    TAfterKill CheckAndRepair(const std::string& Table = "Orders") {
        SCOPED_TRACE(Table);
        TAfterKill Found;
        TSqlSession S(Folder.Path);
        S.Use("Shop");
        const auto Sql = [&Table](const std::string& Before, const std::string& After) {
            return Before + Table + After;
        };
        Found.Error =
            SqlErrorOf([&] { Found.RowsBefore = S.Numbers(Sql("SELECT COUNT(*) FROM ", ""))[0]; });
        if (Found.Error.Code != 0) {
            EXPECT_EQ(Found.Error.Code, 100) << Found.Error.Message;
            EXPECT_NE(Found.Error.Message.find(kRepairRequired), std::string::npos)
                << Found.Error.Message;
            EXPECT_NE(Found.Error.Message.find(Table), std::string::npos) << Found.Error.Message;
        }
        const TSqlError Repair = SqlErrorOf([&] { S.Run(Sql("REPAIR TABLE ", "")); });
        EXPECT_EQ(Repair.Code, 0) << Repair.Message;
        const std::vector<int64_t> Scan = S.Numbers(Sql("SELECT COUNT(*), SUM(Amount) FROM ", ""));
        EXPECT_EQ(S.Numbers(Sql("SELECT COUNT(*), SUM(Amount) FROM ", " WHERE Code >= 0")), Scan)
            << "through the primary key";
        EXPECT_EQ(S.Numbers(Sql("SELECT COUNT(*), SUM(Amount) FROM ", " WHERE Amount >= 0")), Scan)
            << "through the index on Amount";
        EXPECT_EQ(S.Numbers(Sql("SELECT COUNT(*) FROM ", " WHERE Twice <> 2 * Amount"))[0], 0)
            << "no row holds half of its change";
        EXPECT_EQ(S.Run(Sql("INSERT INTO ", " VALUES (100000, 5, 10, 'after the repair')")), 1);
        EXPECT_EQ(S.Run(Sql("UPDATE ", " SET Amount = 6, Twice = 12 WHERE Code = 100000")), 1);
        EXPECT_EQ(S.Query(Sql("SELECT Code FROM ", " WHERE Amount = 6 AND Code = 100000")),
                  (TSqlRows{{"100000"}}));
        EXPECT_EQ(S.Numbers(Sql("SELECT COUNT(*) FROM ", ""))[0], Scan[0] + 1);
        EXPECT_EQ(S.Run(Sql("DELETE FROM ", " WHERE Code = 100000")), 1);
        return Found;
    }

    TNamedTempFolder Folder{"bvxforced"};
    TNamedTempFolder Template{"bvxforcedT"};
};

// The rows after the writer's whole transaction.
int64_t RowsAfterTheWriter() {
    int64_t Rows = 0;
    for (int32_t Code = 1; Code <= 2 * kBase; ++Code) Rows += Code % 7 != 0;
    return Rows;
}

TEST_F(ForcedClose, AKillDuringACommitLeavesTheTableAsItWasBeforeTheCommit) {
    const auto Work = [](TSqlSession& S) { ChangeOrders(S, kBase + 1); };
    const int32_t Writes = static_cast<int32_t>(RunWriter(0, Work).size());
    ASSERT_GT(Writes, 4) << "the commit writes the rows and index files";
    EXPECT_EQ(CheckAndRepair().RowsBefore, RowsAfterTheWriter());

    // Before the first write nothing of the commit reached the files; at the
    // second the rows file is being written; then through its blocks and the
    // index file's to the last block: every time the next session finds the
    // table as it was before the commit, with no repair asked. The last two
    // writes clear the marks of the two files once the commit stands (its
    // journal closed): a kill there leaves the table as the commit made it.
    const struct {
        int32_t StopAt;
        int64_t Rows;
    } Stops[] = {{1, kBase},
                 {2, kBase},
                 {3, kBase},
                 {Writes / 2, kBase},
                 {Writes - 2, kBase},
                 {Writes - 1, RowsAfterTheWriter()},
                 {Writes, RowsAfterTheWriter()}};
    for (const auto& Stop : Stops) {
        SCOPED_TRACE("killed before table-file write " + std::to_string(Stop.StopAt) + " of " +
                     std::to_string(Writes));
        Restore();
        ASSERT_TRUE(RunWriter(Stop.StopAt, Work).empty());
        const TAfterKill After = CheckAndRepair();
        EXPECT_EQ(After.Error.Code, 0) << After.Error.Message;
        EXPECT_EQ(After.RowsBefore, Stop.Rows);
    }
}

TEST_F(ForcedClose, AKillBetweenTheTablesOfACommitLeavesBothAsTheyWere) {
    // One transaction on both tables.
    const auto Work = [](TSqlSession& S) {
        S.Start();
        for (int32_t Code = kBase + 1; Code <= kBase + 100; ++Code)
            for (const char* Table : {"Orders", "Items"})
                S.Run(std::string("INSERT INTO ") + Table + " VALUES (?, ?, ?, 'both')",
                      {Code, Code % 97, 2 * (Code % 97)});
        S.Commit();
    };
    const std::vector<int32_t> Tables = RunWriter(0, Work);
    ASSERT_FALSE(Tables.empty());
    // The commit marks the files of both tables, writes the blocks of one
    // table and then of the other, and clears the marks once it stands.
    // The first block of the table written second: the other table is
    // whole, this one not yet written.
    const int32_t Count = static_cast<int32_t>(Tables.size());
    int32_t Second = 0;
    for (const bool First : {true, false, true})
        while (Second < Count && (Tables[static_cast<size_t>(Second)] == Tables[0]) == First)
            ++Second;
    ASSERT_LT(Second, Count) << "the commit wrote both tables";
    const struct {
        const char* Name;
        int32_t StopAt;
        int64_t Rows;
    } Stops[] = {
        // Half of the transaction reached the files: the next session finds
        // neither half.
        {"between the tables' blocks", Second + 1, kBase},
        // The commit stood and one table's marks are cleared: others may
        // have read it, and the next session finds both tables whole.
        {"between the tables' clearing", Count - 1, kBase + 100},
    };
    for (const auto& Stop : Stops) {
        SCOPED_TRACE(Stop.Name);
        Restore();
        ASSERT_TRUE(RunWriter(Stop.StopAt, Work).empty());
        const TAfterKill Orders = CheckAndRepair("Orders");
        const TAfterKill Items = CheckAndRepair("Items");
        EXPECT_EQ(Orders.Error.Code, 0) << Orders.Error.Message;
        EXPECT_EQ(Items.Error.Code, 0) << Items.Error.Message;
        EXPECT_EQ(Orders.RowsBefore, Stop.Rows);
        EXPECT_EQ(Items.RowsBefore, Stop.Rows);
    }
}

TEST_F(ForcedClose, AWriterKilledAtARandomMomentLeavesWhatItCommitted) {
    std::random_device Device;
    const uint32_t Seed = Device();
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Random(Seed);
    for (int32_t Round = 0; Round < 3; ++Round) {
        SCOPED_TRACE("round " + std::to_string(Round));
        Restore();
        // Transactions of 50 new rows each, reported when committed.
        const TKilledWriter Killed = RunAndKillWriter(
            [this](const std::function<void(int32_t)>& Done) {
                TSqlSession S(Folder.Path);
                S.Use("Shop");
                for (int32_t Step = 0;; ++Step) {
                    const int32_t First = kBase + 1 + Step * 50;
                    S.Start();
                    for (int32_t Code = First; Code < First + 50; ++Code)
                        S.Run("INSERT INTO Orders VALUES (?, ?, ?, 'a new order')",
                              {Code, Code % 97, 2 * (Code % 97)});
                    S.Run(
                        "UPDATE Orders SET Amount = Amount + 1, Twice = Twice + 2 WHERE "
                        "Code MOD 5 = ?",
                        {Step % 5});
                    S.Commit();
                    Done(Step);
                }
            },
            static_cast<int32_t>(Random() % 3) + 1, static_cast<useconds_t>(Random() % 4000));
        ASSERT_TRUE(WIFSIGNALED(Killed.Status)) << "the writer was killed, not ended";
        CheckAndRepair();
        // Every row of a reported commit is there.
        TSqlSession S(Folder.Path);
        S.Use("Shop");
        const int32_t Committed = kBase + 50 * (Killed.LastDone + 1);
        EXPECT_EQ(S.Numbers("SELECT COUNT(*) FROM Orders WHERE Code <= ?", {Committed})[0],
                  Committed);
    }
}

}  // namespace
}  // namespace forcedclose_test
}  // namespace dbengine::testing
