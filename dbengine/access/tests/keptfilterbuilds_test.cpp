// A WHERE condition's row bitmap kept with its base table for the session's
// next statements: the same statement, run again or prepared again, gives
// the rows of the table as it is then, after the session's own writes (in and
// out of a transaction, committed or rolled back), another session's and
// another process's writes and definition changes, new parameter values and
// a change of the NULL behaviour.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/storage/schemamanagers.h"
#include "dbengine/storage/virtualtable.h"
#include "tests/support/dbengine_query_world.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace keptfilterbuilds_test {
namespace {

using TTexts = std::vector<std::string>;

// The statements each check runs: a condition no index serves, one the
// primary key serves, one of two indexed conditions, an inequality that
// meets a NULL, and a parameter. Each is compared with the same condition
// joined to a function call, whose rows are never kept.
struct TCheck {
    const char* Where;
    std::vector<int32_t> Params;
};

const std::vector<TCheck>& Checks() {
    static const std::vector<TCheck> kChecks = {
        {"Body >= 'o'", {}},   {"ID >= 2", {}}, {"ID = 2 OR (ID > 3 AND ID < 9)", {}},
        {"Body <> 'one'", {}}, {"ID = ?", {2}}, {"ID = ?", {3}},
    };
    return kChecks;
}

// A database Notes whose table Notes has three rows, one with a NULL body.
class TNotesWorld {
  public:
    TNotesWorld() : Mine(std::make_unique<TSqlSession>(Folder.Path)) {
        Mine->CreateDatabase("Notes", Folder.Path + "Notes");
        Mine->Use("Notes");
        for (const char* text :
             {"CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))",
              "INSERT INTO Notes VALUES (1, 'one')", "INSERT INTO Notes VALUES (2, 'two')",
              "INSERT INTO Notes (ID) VALUES (3)"})
            Mine->Run(text);
    }
    // The rows of the check as "ID Body" texts in key order; Plain joins the
    // condition to a function call, so that its rows are built afresh.
    TTexts Rows(const TCheck& Check, bool Plain) {
        std::string text = "SELECT ID, Body FROM Notes WHERE (" + std::string(Check.Where) + ")";
        if (Plain) text += " AND UPPER('a') = 'A'";
        text += " ORDER BY ID";
        TTexts seen;
        for (const auto& row : Mine->Query(text, Check.Params))
            seen.push_back(row[0] + " " + row[1]);
        return seen;
    }
    // Whether a table manager of the session's database keeps builds.
    bool KeepsBuilds() {
        auto* database = static_cast<TBVXLocalDatabaseManager*>(Mine->Database);
        int32_t position = 0;
        TBVXSchemaObjectManager* manager = nullptr;
        while (database->TableManagers->GetNextManager(position, manager)) {
            TBVXVirtualTableManager* table = manager->AsVirtualTable();
            if (table && KeptFilterBuildCount(*table) > 0) return true;
        }
        return false;
    }
    // Every check three times, so that the second run keeps its rows and
    // the third takes them, each against its plain form.
    void ExpectChecksHold(const std::string& When) {
        for (const TCheck& check : Checks()) {
            SCOPED_TRACE(When + ": " + check.Where);
            const TTexts plain = Rows(check, true);
            for (int32_t run = 0; run < 3; ++run) EXPECT_EQ(Rows(check, false), plain) << run;
        }
    }

    TNamedTempFolder Folder{"bvxkeptfilters"};
    std::unique_ptr<TSqlSession> Mine;
};

// A change made by the session itself, a second session or a child process.
struct TChange {
    const char* Name;
    TTexts Texts;
};

// Changes that leave a table Notes with the columns ID and Body.
const std::vector<TChange>& Changes() {
    static const std::vector<TChange> kChanges = {
        {"rows changed, the row count kept",
         {"UPDATE Notes SET Body = 'zero' WHERE ID = 1", "UPDATE Notes SET ID = 7 WHERE ID = 2"}},
        {"rows added and deleted",
         {"INSERT INTO Notes VALUES (4, 'four')", "DELETE FROM Notes WHERE ID = 1",
          "INSERT INTO Notes VALUES (8, 'eight')"}},
        {"an index made and dropped",
         {"CREATE INDEX NotesBody ON Notes (Body)", "UPDATE Notes SET Body = 'p' WHERE ID = 3",
          "DROP INDEX NotesBody FROM Notes"}},
        {"dropped and made anew",
         {"DROP TABLE Notes", "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))",
          "INSERT INTO Notes VALUES (2, 'x')", "INSERT INTO Notes VALUES (5, 'two')"}},
        {"altered",
         {"ALTER TABLE Notes ADD COLUMN Extra INTEGER", "DELETE FROM Notes WHERE ID = 2"}},
        {"repaired and optimised",
         {"DELETE FROM Notes WHERE ID = 1", "REPAIR TABLE Notes", "OPTIMIZE TABLE Notes"}},
    };
    return kChanges;
}

TEST(KeptFilterBuilds, TheSessionsOwnWritesAreSeenByTheNextStatement) {
    for (const TChange& change : Changes()) {
        SCOPED_TRACE(change.Name);
        TNotesWorld world;
        world.ExpectChecksHold("before");
        for (const std::string& text : change.Texts) world.Mine->Run(text);
        world.ExpectChecksHold("after");
    }
}

TEST(KeptFilterBuilds, AnotherSessionsWritesAreSeenByTheNextStatement) {
    for (const TChange& change : Changes()) {
        SCOPED_TRACE(change.Name);
        TNotesWorld world;
        world.ExpectChecksHold("before");
        world.Mine->RunInSecondSession(world.Folder.Path, "Notes", change.Texts);
        world.ExpectChecksHold("after");
    }
}

TEST(KeptFilterBuilds, AnotherProcesssWritesAreSeenByTheNextStatement) {
    for (const TChange& change : Changes()) {
        SCOPED_TRACE(change.Name);
        TNotesWorld world;
        world.ExpectChecksHold("before");
        int status = 0;
        EXPECT_EQ(RunInChildProcess(world.Folder.Path, "Notes", change.Texts, status), 1)
            << "the other process ran every statement";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
        world.ExpectChecksHold("after");
    }
}

// A condition of columns, constants and parameters keeps its rows with the
// base table; one with a function call does not.
TEST(KeptFilterBuilds, ARepeatableConditionKeepsItsRowsWithItsTable) {
    TNotesWorld world;
    for (int32_t run = 0; run < 2; ++run) world.Rows(Checks()[0], true);
    EXPECT_FALSE(world.KeepsBuilds());
    for (int32_t run = 0; run < 2; ++run) world.Rows(Checks()[0], false);
    EXPECT_TRUE(world.KeepsBuilds());
}

// Writes inside a transaction show to its own statements, and a rollback
// brings back the rows of before, also when the writes that follow it give
// the table as many changes as the rolled-back ones did.
TEST(KeptFilterBuilds, WritesOfATransactionAndItsRollbackAreSeen) {
    TNotesWorld world;
    TSqlSession& mine = *world.Mine;
    const TCheck scan = Checks()[0];
    world.ExpectChecksHold("before");
    const TTexts before = world.Rows(scan, false);
    mine.Start();
    mine.Run("INSERT INTO Notes VALUES (4, 'over')");
    world.ExpectChecksHold("in the transaction");
    EXPECT_EQ(world.Rows(scan, false), (TTexts{"1 one", "2 two", "4 over"}));
    mine.Rollback();
    world.ExpectChecksHold("rolled back");
    EXPECT_EQ(world.Rows(scan, false), before);
    mine.Run("INSERT INTO Notes VALUES (4, 'able')");
    world.ExpectChecksHold("written again");
    EXPECT_EQ(world.Rows(scan, false), (TTexts{"1 one", "2 two"}));
    mine.Start();
    mine.Run("UPDATE Notes SET Body = 'pear' WHERE ID = 4");
    mine.Commit();
    world.ExpectChecksHold("committed");
    EXPECT_EQ(world.Rows(scan, false), (TTexts{"1 one", "2 two", "4 pear"}));
}

// A statement prepared once and executed with new parameter values, and back
// with the first: each execution gives the rows of its values.
TEST(KeptFilterBuilds, AParameterGivesTheRowsOfItsValueAtEachExecution) {
    TNotesWorld world;
    TSqlSession& mine = *world.Mine;
    std::unique_ptr<TBVXStatementManager> statement(
        mine.Database->PrepareStatement("SELECT ID FROM Notes WHERE ID >= ? AND ID <= ?"));
    auto run = [&](int32_t From, int32_t To) {
        statement->Params->Values[0]->SetAsInteger(From);
        statement->Params->Values[1]->SetAsInteger(To);
        std::unique_ptr<TBVXCursor> cursor = statement->Execute();
        TTexts ids;
        for (const auto& row : TQueryWorld::Rows(*cursor)) ids.push_back(row[0]);
        return ids;
    };
    EXPECT_EQ(run(1, 2), (TTexts{"1", "2"}));
    EXPECT_EQ(run(1, 2), (TTexts{"1", "2"}));
    EXPECT_EQ(run(2, 3), (TTexts{"2", "3"}));
    EXPECT_EQ(run(3, 3), (TTexts{"3"}));
    EXPECT_EQ(run(1, 2), (TTexts{"1", "2"}));
    EXPECT_EQ(run(4, 9), TTexts{});
}

// The session's NULL behaviour decides whether a NULL body passes an
// inequality: a build kept under one behaviour is not taken under the other.
TEST(KeptFilterBuilds, TheNullBehaviourIsFollowed) {
    TNotesWorld world;
    TBVXLocalExprEvaluator* evaluator = world.Mine->Session->GetEvaluator();
    ASSERT_NE(evaluator, nullptr);
    const TCheck inequality = Checks()[3];
    for (bool standard : {true, false, true, false}) {
        SCOPED_TRACE(standard ? "standard" : "non-standard");
        evaluator->StandardNullBehavior = standard;
        const TTexts plain = world.Rows(inequality, true);
        EXPECT_EQ(world.Rows(inequality, false), plain);
        EXPECT_EQ(world.Rows(inequality, false), plain);
    }
}

}  // namespace
}  // namespace keptfilterbuilds_test
}  // namespace dbengine::testing
