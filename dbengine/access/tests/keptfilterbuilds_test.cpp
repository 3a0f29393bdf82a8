// A WHERE condition's row bitmap kept with its base table for the session's
// next statements: the same statement, run again or prepared again, gives
// the rows of the table as it is then, after the session's own writes (in and
// out of a transaction, committed or rolled back), another session's and
// another process's writes and definition changes, new parameter values and
// a change of the NULL behaviour. Conditions with outer references (joins,
// correlated look-ups) keep a build an outer value and give the rows and
// errors of a build made afresh for each.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <exception>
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

// Statements whose conditions on Notes name the rows of Refs: correlated
// look-ups and joins. Each has the mark @ where the plain form adds a
// function call to the condition on Notes, whose rows are never kept.
const std::vector<std::string>& OuterChecks() {
    static const std::vector<std::string> kChecks = {
        // A scalar look-up by text: repeated, NULL, case- and blank-different
        // outer values.
        "SELECT R.K, (SELECT N.ID FROM Notes N WHERE N.Body = R.Body @) AS Found FROM Refs R "
        "ORDER BY R.K",
        // EXISTS and NOT EXISTS, the outer value on the left.
        "SELECT R.K FROM Refs R WHERE EXISTS (SELECT * FROM Notes N WHERE R.Body = N.Body @) "
        "ORDER BY R.K",
        "SELECT R.K FROM Refs R WHERE NOT EXISTS (SELECT * FROM Notes N WHERE N.ID <= R.Num AND "
        "N.Body <> R.Body @) ORDER BY R.K",
        // Joins: a float outer value against the integer key (kinds that
        // compare equal), a text one, and a range in an outer join.
        "SELECT R.K, N.Body FROM Refs R JOIN Notes N ON N.ID = R.Num @ ORDER BY R.K, N.Body",
        "SELECT R.K, N.ID FROM Refs R JOIN Notes N ON N.Body = R.Body @ ORDER BY R.K, N.ID",
        "SELECT R.K, N.ID FROM Refs R LEFT OUTER JOIN Notes N ON N.ID >= R.Num @ ORDER BY R.K, "
        "N.ID",
    };
    return kChecks;
}

// A database Notes whose table Notes has three rows, one with a NULL body,
// and whose table Refs names them by body and by number.
class TNotesWorld {
  public:
    TNotesWorld() : Mine(std::make_unique<TSqlSession>(Folder.Path)) {
        Mine->CreateDatabase("Notes", Folder.Path + "Notes");
        Mine->Use("Notes");
        for (const char* text :
             {"CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))",
              "INSERT INTO Notes VALUES (1, 'one')", "INSERT INTO Notes VALUES (2, 'two')",
              "INSERT INTO Notes (ID) VALUES (3)",
              "CREATE TABLE Refs (K INTEGER PRIMARY KEY, Body VARCHAR(20), Num FLOAT)",
              "INSERT INTO Refs VALUES (1, 'one', 1.0)", "INSERT INTO Refs VALUES (2, 'two', 2.5)",
              "INSERT INTO Refs VALUES (3, 'one', 2.0)", "INSERT INTO Refs VALUES (4, 'ONE', 1.0)",
              "INSERT INTO Refs VALUES (5, 'one ', 3.0)", "INSERT INTO Refs (K) VALUES (6)",
              "INSERT INTO Refs VALUES (7, 'two', 2.0)", "INSERT INTO Refs VALUES (8, 'four', 4.0)",
              "INSERT INTO Refs VALUES (9, 'one', 1.0)", "INSERT INTO Refs VALUES (10, 'p', 7.0)"})
            Mine->Run(text);
    }
    // The rows of an outer check as texts, or the error it raised.
    TTexts OuterRows(const std::string& Check, bool Plain) {
        std::string text = Check;
        const size_t mark = text.find('@');
        text.replace(mark, 1, Plain ? "AND UPPER('a') = 'A'" : "");
        TTexts seen;
        try {
            for (const auto& row : Mine->Query(text)) {
                std::string line;
                for (const std::string& value : row) line += value + " ";
                seen.push_back(line);
            }
        } catch (const std::exception& Error) {
            // The error's code and its reason, without the query's text.
            const std::string what = Error.what();
            const size_t code = what.find('#');
            const size_t reason = what.rfind(" (");
            seen = {"error: " + what.substr(code, what.find(' ', code) - code) +
                    (reason == std::string::npos ? std::string() : what.substr(reason))};
        }
        return seen;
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
        for (const std::string& check : OuterChecks()) {
            SCOPED_TRACE(When + ": " + check);
            const TTexts plain = OuterRows(check, true);
            for (int32_t run = 0; run < 3; ++run) EXPECT_EQ(OuterRows(check, false), plain) << run;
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

// A correlated look-up kept for its outer values: another statement's
// outer value finds its own rows, and a scalar look-up that gives two rows
// for one outer value raises its error at every run.
TEST(KeptFilterBuilds, OuterValuesKeepTheirOwnRowsAndErrors) {
    TNotesWorld world;
    const std::string check = OuterChecks()[0];
    const TTexts plain = world.OuterRows(check, true);
    for (int32_t run = 0; run < 3; ++run) EXPECT_EQ(world.OuterRows(check, false), plain);
    EXPECT_TRUE(world.KeepsBuilds());
    EXPECT_EQ(plain, (TTexts{"1 1 ", "2 2 ", "3 1 ", "4 NULL ", "5 1 ", "6 NULL ", "7 2 ",
                             "8 NULL ", "9 1 ", "10 NULL "}));
    world.Mine->Run("INSERT INTO Notes VALUES (4, 'two')");
    for (int32_t run = 0; run < 3; ++run) {
        const TTexts rows = world.OuterRows(check, false);
        EXPECT_EQ(rows, (TTexts{"error: #1011 (A scalar query can only return a single value)"}));
        EXPECT_EQ(rows, world.OuterRows(check, true));
    }
    world.Mine->Run("DELETE FROM Notes WHERE ID = 2");
    for (int32_t run = 0; run < 3; ++run)
        EXPECT_EQ(world.OuterRows(check, false), world.OuterRows(check, true));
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
