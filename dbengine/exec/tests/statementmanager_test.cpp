// The local statement manager prepares and executes statements as an
// application does: who executes each kind, the status messages word for
// word, compile errors at their place or the preparer's, parameters and
// their types, rows affected, plan text and time, stops through progress,
// failures in the log, and its registration in the handle tables.
#include "dbengine/exec/statementmanager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/dmlmanagers.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/params.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace statementmanager_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Items (Code INTEGER NOT NULL primary key, Amount DOUBLE, Name VARCHAR(20))
// with four rows.
class StatementManagerTest : public ::testing::Test {
  protected:
    // The orders by Code, by Amount and by Name all differ: by Amount the codes run 4, 1, 2, 3 and
    // by Name 4, 1, 3, 2. A test that sorts by one column therefore notices rows that come back in
    // another order. Keep that property when changing these rows, since most expected results
    // below are written out from them.
    StatementManagerTest() {
        World.AddTable("Items", {"Code INTEGER NOT NULL", "Amount DOUBLE", "Name VARCHAR(20)"},
                       {"Code"});
        World.Insert(
            "Items",
            {{1, "1.2", "one"}, {2, "1.7", "two"}, {3, "2.5", "three"}, {4, "0.5", "four"}});
    }

    // Hands out the session's own list, so a test can clear it between runs. Messages pile up over
    // the statements of one test, and the comparisons are of the whole list: one unexpected
    // message fails them as surely as a missing one.
    std::vector<std::string>& Messages() { return World.Session().StatusMessages; }
    // The error entries of the session's log.
    std::vector<TTestLocalSession::TLogEntry> Errors() {
        // Builds a new list at each call, so a list taken earlier does not see entries logged
        // later. Category 2 is the one counted as an error here; entries of other categories are
        // left out.
        std::vector<TTestLocalSession::TLogEntry> errors;
        for (const auto& entry : World.Session().LogEntries)
            if (entry.Category == 2) errors.push_back(entry);
        return errors;
    }
    // Ordered by the primary key, so the rows can be compared as a whole. A NULL comes back as the
    // text "NULL", as the row with code 5 shows in the row statement cases.
    TRows Table() { return World.Result("SELECT Code, Amount, Name FROM Items ORDER BY Code"); }

    // Makes the next progress run of the session last Milliseconds: the
    // report at its start moves the session's clock on.
    void RunsFor(int32_t Milliseconds) {
        // The clock moves only while it stands at 0, so further reports of the same run add
        // nothing. With 2500 the run starts at 0 and ends at 2500, which is 2.5 seconds in the
        // message. For a second timed run in one test, Ticks must be set back to 0 first, or that
        // run would seem to last no time. The handler stays in place until a test replaces it.
        World.Session().OnProgress = [this, Milliseconds](int32_t, bool& Continue) {
            if (World.Session().Ticks == 0) World.Session().Ticks = Milliseconds;
            Continue = true;
        };
    }

    // Index counts from 0 although the names count from 1, so index 0 is "Parameter1". Neither the
    // index nor the cast is checked: callers must stay below Params->Count().
    static TBVXParamValue& Param(TBVXLocalStatementManager& Statement, int32_t Index) {
        return *static_cast<TBVXParamValue*>(Statement.Params->Values[static_cast<size_t>(Index)]);
    }

    // Google Test builds a new fixture for each test, so every test starts with its own world: the
    // four rows, an empty message list and a clock that no earlier test has moved.
    TQueryWorld World;
};

TEST_F(StatementManagerTest, EachKindOfStatementGetsItsOwnExecutor) {
    struct Case {
        const char* text;
        bool query, insert, update, del;
    };
    // Each row names the one manager that preparing must create. CREATE TABLE has none of the
    // four, as it is left to the evaluator. The statements are only prepared, never executed, so
    // the cases do not affect one another's rows.
    const Case kCases[] = {
        {"SELECT Name FROM Items", true, false, false, false},
        {"INSERT INTO Items (Code) VALUES (9)", false, true, false, false},
        {"UPDATE Items SET Name = 'x'", false, false, true, false},
        {"DELETE FROM Items WHERE Code = 1", false, false, false, true},
        {"CREATE TABLE Other (A INTEGER)", false, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXLocalStatementManager& statement = World.Prepare(c.text);
        EXPECT_EQ(statement.QueryManager != nullptr, c.query);
        EXPECT_EQ(statement.InsertManager != nullptr, c.insert);
        EXPECT_EQ(statement.UpdateManager != nullptr, c.update);
        EXPECT_EQ(statement.DeleteManager != nullptr, c.del);
        // "Query" is the name before an application sets its own, and it is there for statements
        // that return no cursor as well.
        EXPECT_EQ(statement.CursorName, "Query");
        World.Free(statement);
    }
}

TEST_F(StatementManagerTest, ASelectReportsItsRowsAndTimeWordForWord) {
    TBVXLocalStatementManager& statement =
        World.Prepare("SELECT Code, Name FROM Items WHERE Code > 2 ORDER BY Code");
    // Must come before the execution, because the clock is moved by a progress report made during
    // the run.
    RunsFor(2500);
    TBVXCursor* cursor = World.ExecuteStatement(statement);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->Name, "Query");
    EXPECT_EQ(TQueryWorld::Rows(*cursor), (TRows{{"3", "three"}, {"4", "four"}}));
    // For a SELECT the rows affected are the rows of its result: codes 3 and 4 pass Code > 2,
    // which makes 2 here and in the message below.
    EXPECT_EQ(statement.GetRowsAffected(), 2);
    EXPECT_EQ(statement.GetExecutionTime(), 2500);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Executing the statement...",
                              "The statement was executed successfully, 2 rows were affected in "
                              "2.5 seconds"}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(StatementManagerTest, TheRequestsReachTheQueryAndTheCursorTakesTheName) {
    TBVXLocalStatementManager& statement = World.Prepare("SELECT Code, Name FROM Items");
    // The requests are fields of the prepared statement, set between Prepare and ExecuteStatement,
    // and the execution reads them. The answers are asked for afterwards through GetSensitive and
    // GetPlan.
    statement.RequestPlan = true;
    statement.RequestSensitive = true;
    statement.CursorName = "Pages";
    TBVXCursor* cursor = World.ExecuteStatement(statement);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->Name, "Pages");
    EXPECT_TRUE(statement.GetSensitive()) << "one base table serves it live";
    std::string plan;
    statement.GetPlan(plan);
    EXPECT_NE(plan.find("SQL Query (Executed by Brevantix 2.05 Build 9)"), std::string::npos);
    EXPECT_NE(plan.find("The result set was sensitive"), std::string::npos);

    // The counterpart: a second statement over the same text with sensitivity turned down and
    // RequestPlan left as Prepare set it. It shows that the requests made on the first statement
    // do not carry over to another one.
    TBVXLocalStatementManager& insensitive = World.Prepare("SELECT Code, Name FROM Items");
    insensitive.RequestSensitive = false;
    World.ExecuteStatement(insensitive);
    EXPECT_FALSE(insensitive.GetSensitive());
    std::string none;
    insensitive.GetPlan(none);
    EXPECT_TRUE(none.empty()) << "no plan unless asked";
}

TEST_F(StatementManagerTest, RowStatementsReportRowsAffectedAndPlan) {
    struct Case {
        const char* text;
        int32_t rows;
        const char* header;
        TRows after;
    };
    // The cases run in order on one table, so each expected state starts from the one before it.
    // Amounts above 1.5 are 1.7 and 2.5, so the UPDATE changes codes 2 and 3; the new row 5 has a
    // NULL amount, which the condition does not match. The DELETE then removes those same two rows
    // by their new name. Moving or dropping a case changes the later ones.
    const Case kCases[] = {
        {"INSERT INTO Items (Code, Name) VALUES (5, 'five')",
         1,
         "SQL Insert",
         {{"1", "1.2", "one"},
          {"2", "1.7", "two"},
          {"3", "2.5", "three"},
          {"4", "0.5", "four"},
          {"5", "NULL", "five"}}},
        {"UPDATE Items SET Name = 'big' WHERE Amount > 1.5",
         2,
         "SQL Update",
         {{"1", "1.2", "one"},
          {"2", "1.7", "big"},
          {"3", "2.5", "big"},
          {"4", "0.5", "four"},
          {"5", "NULL", "five"}}},
        {"DELETE FROM Items WHERE Name = 'big'",
         2,
         "SQL Delete",
         {{"1", "1.2", "one"}, {"4", "0.5", "four"}, {"5", "NULL", "five"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Messages().clear();
        // RunsFor moves the clock only from 0. After the first case it stands at 40, so without
        // this reset the second case would start and end at 40 and report a time of 0.
        World.Session().Ticks = 0;
        RunsFor(40);
        TBVXLocalStatementManager& statement = World.Prepare(c.text);
        statement.RequestPlan = true;
        // A row statement has no result set, so there is no cursor to return; its outcome is read
        // from the row count, the time and the plan instead.
        EXPECT_EQ(World.ExecuteStatement(statement), nullptr);
        EXPECT_EQ(statement.GetRowsAffected(), c.rows);
        EXPECT_EQ(statement.GetExecutionTime(), 40);
        std::string plan;
        statement.GetPlan(plan);
        EXPECT_NE(plan.find(std::string(c.header) + " (Executed by Brevantix 2.05 Build 9)"),
                  std::string::npos);
        // The 40 milliseconds appear as 0.04 seconds, and the row count in the text must match
        // what GetRowsAffected gave above.
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{"Executing the statement...",
                                            "The statement was executed successfully, " +
                                                std::to_string(c.rows) +
                                                " rows were affected in 0.04 seconds"}));
        EXPECT_EQ(Table(), c.after);
        World.Free(statement);
    }
}

TEST_F(StatementManagerTest, OtherStatementsReportNothingAndAnswerTheEvaluatorsTime) {
    World.DatabaseManager().Database->GrantDefaultPrivileges();
    TBVXLocalStatementManager& statement = World.Prepare("CREATE TABLE Other (A INTEGER)");
    statement.RequestPlan = true;
    EXPECT_EQ(World.ExecuteStatement(statement), nullptr);
    // Only the creation's own messages: the manager adds no execution report.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Creating the table Other...",
                                                    "The table Other was created successfully"}));
    EXPECT_EQ(statement.GetRowsAffected(), 0);
    EXPECT_FALSE(statement.GetSensitive());
    // Starts with text in it, so the check below proves that GetPlan empties its argument. A call
    // that left it untouched would pass with an empty string but not with this one. The plan is
    // empty even though RequestPlan is set.
    std::string plan = "left over";
    statement.GetPlan(plan);
    EXPECT_EQ(plan, "");
    // Compared with the field and not with a number, since this kind of statement takes its time
    // from the evaluator and not from a measurement by the manager.
    EXPECT_EQ(statement.GetExecutionTime(), statement.EvaluatorExecutionTime);
    EXPECT_EQ(statement.Params->Count(), 0);
}

TEST_F(StatementManagerTest, ParametersComeInTextOrder) {
    struct Case {
        const char* text;
        int32_t count;
    };
    // The parameters of CREATE TABLE AS sit in its inner SELECT and must be found there too. The
    // last case has no question mark, so its list must be there but empty.
    const Case kCases[] = {
        {"SELECT Name FROM Items WHERE Code = ? OR Amount > ?", 2},
        {"INSERT INTO Items (Code, Name) VALUES (?, ?)", 2},
        {"UPDATE Items SET Name = ? WHERE Code = ?", 2},
        {"DELETE FROM Items WHERE Code = ?", 1},
        {"CREATE TABLE Copy AS SELECT Code, Name FROM Items WHERE Code > ? AND Name <> ? WITH "
         "DATA",
         2},
        {"SELECT Name FROM Items", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXLocalStatementManager& statement = World.Prepare(c.text);
        ASSERT_EQ(statement.Params->Count(), c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            // The numbers in the names start at 1 and follow the order of the list, so the second
            // question mark in the text is "Parameter2" at index 1.
            EXPECT_EQ(Param(statement, i).Name, "Parameter" + std::to_string(i + 1));
            EXPECT_NE(Param(statement, i).Direction, PARAM_DIRECTION_UNKNOWN);
        }
        World.Free(statement);
    }
}

TEST_F(StatementManagerTest, ParametersBindEachExecution) {
    // Prepared once and executed twice: the values are read at each execution, not fixed when the
    // statement is prepared. Otherwise the second run would insert code 7 again and fail on the
    // primary key.
    TBVXLocalStatementManager& insert =
        World.Prepare("INSERT INTO Items (Code, Name) VALUES (?, ?)");
    for (int32_t code : {7, 8}) {
        Param(insert, 0).SetAsInteger(code);
        Param(insert, 1).SetAsString("n" + std::to_string(code));
        World.ExecuteStatement(insert);
    }
    EXPECT_EQ(World.StatementRows("SELECT Name FROM Items WHERE Code > 4 ORDER BY Code"),
              (TRows{{"n7"}, {"n8"}}));

    TBVXLocalStatementManager& select =
        World.Prepare("SELECT Name FROM Items WHERE Code = ? ORDER BY Name");
    for (int32_t code : {1, 3}) {
        // The same holds for a condition of a SELECT: 1 finds "one", then 3 finds "three", through
        // the same prepared statement.
        Param(select, 0).SetAsInteger(code);
        TBVXCursor* cursor = World.ExecuteStatement(select);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(TQueryWorld::Rows(*cursor), (TRows{{code == 1 ? "one" : "three"}}));
    }
}

TEST_F(StatementManagerTest, AParameterRetypedByTheApplicationIsReadWithItsNewType) {
    TBVXLocalStatementManager& statement =
        World.Prepare("SELECT Code FROM Items WHERE Amount > ? ORDER BY Code");
    TBVXParamValue& param = Param(statement, 0);
    // The type is set before the value, and both before the execution. Above the integer 1 lie the
    // amounts 1.2, 1.7 and 2.5, so codes 1, 2 and 3 come back.
    param.SetDataType(DATATYPE_INTEGER);
    param.SetAsInteger(1);
    TBVXCursor* first = World.ExecuteStatement(statement);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*first), (TRows{{"1"}, {"2"}, {"3"}}));
    // Now a fraction: read as the integer it was typed before, 1.5 would
    // let the same rows through (or none, rounded to 2).
    param.SetDataType(DATATYPE_FLOAT);
    // Above 1.5 lie only 1.7 and 2.5. Code 1 with its 1.2 drops out, and that one row tells the
    // new type from the old one.
    param.SetAsFloat(1.5);
    TBVXCursor* second = World.ExecuteStatement(statement);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*second), (TRows{{"2"}, {"3"}}));
}

TEST_F(StatementManagerTest, ARowStatementRunAgainRetypesItsParametersAndRerunsItsSubqueries) {
    // Each run reads the highest code that the runs before it wrote.
    TBVXLocalStatementManager& insert = World.Prepare(
        "INSERT INTO Items (Code, Amount, Name) VALUES ((SELECT MAX(Code) FROM "
        "Items) + 1, ?, 'added')");
    TBVXParamValue& amount = Param(insert, 0);
    // The highest code is 4 at first, so the three runs write codes 5, 6 and 7. A sub-query result
    // kept from the first run would give code 5 twice and break the primary key.
    amount.SetDataType(DATATYPE_INTEGER);
    amount.SetAsInteger(2);
    World.ExecuteStatement(insert);
    // Now a fraction: read with the type of the run before, it would be 2.
    amount.SetDataType(DATATYPE_FLOAT);
    amount.SetAsFloat(2.25);
    World.ExecuteStatement(insert);
    // Run once more without touching the parameter: it keeps its type and value between
    // executions, so code 7 gets 2.25 as well.
    World.ExecuteStatement(insert);
    EXPECT_EQ(World.StatementRows("SELECT Code, Amount FROM Items WHERE Code > 4 ORDER BY Code"),
              (TRows{{"5", "2"}, {"6", "2.25"}, {"7", "2.25"}}));
    // The same for the rows an UPDATE picks by a sub-query.
    TBVXLocalStatementManager& update = World.Prepare(
        "UPDATE Items SET Amount = ? WHERE Code = (SELECT MIN(Code) FROM Items WHERE Amount < 2)");
    // Each run changes what the next one picks. At first codes 1, 2 and 4 have amounts below 2, so
    // the lowest, 1, is set to 3. That takes it out of the sub-query, and the second run picks
    // code 2 and sets 3.5. With a kept sub-query result the second run would write code 1 again.
    // The rows added above have amounts of 2 or more and so do not take part.
    TBVXParamValue& set = Param(update, 0);
    set.SetDataType(DATATYPE_INTEGER);
    set.SetAsInteger(3);
    World.ExecuteStatement(update);
    set.SetDataType(DATATYPE_FLOAT);
    set.SetAsFloat(3.5);
    World.ExecuteStatement(update);
    EXPECT_EQ(World.StatementRows("SELECT Code, Amount FROM Items WHERE Code < 5 ORDER BY Code"),
              (TRows{{"1", "3"}, {"2", "3.5"}, {"3", "2.5"}, {"4", "0.5"}}));
}

TEST_F(StatementManagerTest, CompileErrorsAt700AtTheirPlaceOrThePreparers) {
    struct Case {
        int32_t line, column;
        int32_t expectLine, expectColumn;
    };
    const Case kCases[] = {{0, 0, 2, 6}, {12, 5, 12, 5}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        try {
            World.Prepare("SELECT Name\nFROM Nowhere", c.line, c.column);
            // Reached only if Prepare accepts the unknown table. ADD_FAILURE records the failure
            // without throwing, so the handler below does not catch it.
            ADD_FAILURE() << "no error";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 700);
            EXPECT_EQ(e.ErrorLine, c.expectLine);
            EXPECT_EQ(e.ErrorColumn, c.expectColumn);
            // A find for the text that may only match at position 0, so this checks how the
            // message begins. What follows the opening bracket is left open.
            EXPECT_EQ(e.ErrorMsg.rfind("An error was found in the statement at line " +
                                           std::to_string(c.expectLine) + " and column " +
                                           std::to_string(c.expectColumn) + " (",
                                       0),
                      0u)
                << e.ErrorMsg;
            // Asserted, not just expected, because back() on an empty list is undefined. The log
            // keeps the entry of the first case while the second runs, which is why the last entry
            // is the one compared.
            ASSERT_FALSE(Errors().empty());
            EXPECT_EQ(Errors().back().FunctionCode, 250);
            EXPECT_EQ(Errors().back().Text, e.ErrorMsg);
        }
    }
    // The read bracket of the catalog is closed again: a statement prepares.
    EXPECT_EQ(World.StatementRows("SELECT Name FROM Items WHERE Code = 1"), (TRows{{"one"}}));
}

TEST_F(StatementManagerTest, AFailureIsReportedLoggedWith251AndPassedOnUnchanged) {
    // Preparing succeeds, because the duplicate of code 1 can only be found when the row is
    // written. The error must therefore come from the execution, which is logged with 251, where a
    // failure to prepare is logged with 250.
    TBVXLocalStatementManager& statement =
        World.Prepare("INSERT INTO Items (Code, Name) VALUES (1, 'again')");
    try {
        World.ExecuteStatement(statement);
        ADD_FAILURE() << "a duplicate key was accepted";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1004);
        // The row write logs its own entry first; the statement's comes last.
        const auto errors = Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().FunctionCode, 251);
        EXPECT_EQ(errors.back().Text, e.ErrorMsg);
    }
    // The first message is sent before the work starts, so a failed run still has both. No RunsFor
    // is set here, so the clock stands still and the time is 0.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Executing the statement...",
                  "The execution of the statement did not complete, 0 rows were affected in 0 "
                  "seconds"}));
    // A failed execution leaves the statement prepared.
    Messages().clear();
    // Removes the row that stood in the way. The INSERT that failed before is then executed again
    // without a new Prepare, and now affects its 1 row.
    TBVXLocalStatementManager& fix = World.Prepare("DELETE FROM Items WHERE Code = 1");
    World.ExecuteStatement(fix);
    World.ExecuteStatement(statement);
    EXPECT_EQ(statement.GetRowsAffected(), 1);
    EXPECT_EQ(World.StatementRows("SELECT Name FROM Items WHERE Code = 1"), (TRows{{"again"}}));
}

TEST_F(StatementManagerTest, AnUpdateStoppedThroughProgressKeepsItsRowsAndRaisesNothing) {
    int32_t reports = 0;
    World.Session().OnProgress = [&reports](int32_t, bool& Continue) {
        ++reports;
        // The count is raised before the test, so reports 1 and 2 give true and report 3 gives
        // false and stops the run.
        Continue = reports < 3;  // the start, the first row, then stop
    };
    TBVXLocalStatementManager& statement = World.Prepare("UPDATE Items SET Name = 'changed'");
    EXPECT_EQ(World.ExecuteStatement(statement), nullptr);
    // Removed before the table is read again: the handler would answer false to every further
    // report, and it refers to the local counter.
    World.Session().OnProgress = nullptr;
    const int32_t rows = statement.GetRowsAffected();
    // Only bounds are checked: some rows were written and some were not. The exact number depends
    // on where the reports fall, so the test compares it with the rows really changed.
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 4);
    int32_t changed = 0;
    for (const auto& row : Table()) changed += row[2] == "changed" ? 1 : 0;
    EXPECT_EQ(changed, rows) << "the rows reported are the rows written";
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Executing the statement...",
                              "The execution of the statement did not complete, " +
                                  std::to_string(rows) + " rows were affected in 0 seconds"}));
    EXPECT_TRUE(Errors().empty()) << "a stop is no error";
}

TEST_F(StatementManagerTest, TheManagerStaysInBothHandleTablesUntilItIsFreed) {
    TBVXLocalStatementManager& statement = World.Prepare("SELECT Name FROM Items");
    // Kept in a local variable because the statement is gone after Free, while the lookups below
    // still need its number. The same handle must lead to the same object in the session's table
    // and in the database's, and to nothing in both afterwards.
    const int32_t handle = statement.Handle;
    ASSERT_NE(handle, 0);
    EXPECT_EQ(World.Session().Statements->GetObject(handle), &statement);
    EXPECT_EQ(World.DatabaseManager().Statements->GetObject(handle), &statement);
    EXPECT_EQ(statement.Statement->User, World.Session().CurrentUser);
    World.Free(statement);
    EXPECT_EQ(World.Session().Statements->GetObject(handle), nullptr);
    EXPECT_EQ(World.DatabaseManager().Statements->GetObject(handle), nullptr);
}

TEST_F(StatementManagerTest, TheContextCallBacksReachTheSession) {
    TBVXLocalStatementManager& statement = World.Prepare("SELECT Name FROM Items");
    int32_t percent = -1;
    World.Session().OnProgress = [&percent](int32_t Percent, bool& Continue) {
        percent = Percent;
        Continue = false;
    };
    // Starts as true, and the percentage as -1, so both checks can only pass if the call went
    // through to the session's handler and its answer came back through the reference.
    bool proceed = true;
    statement.Context->OnProgress(42, proceed);
    EXPECT_EQ(percent, 42);
    EXPECT_FALSE(proceed);
    statement.Context->OnStatusMessage("status");
    statement.Context->OnLogMessage("log");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"status"}));
    EXPECT_EQ(World.Session().LogMessages, (std::vector<std::string>{"log"}));
    EXPECT_EQ(statement.Context->HomeDatabase, &World.DatabaseManager());
}

// ---------------------------------------------------------------------------
// Result tables kept for the session's next query of the same shape

class ResultReuseTest : public StatementManagerTest {
  protected:
    // The statement Text prepared and executed; its cursor stays open.
    TBVXLocalStatementManager& Run(const std::string& Text, TBVXCursor*& Cursor) {
        // The cursor is handed back through the parameter and the statement as the result, as the
        // tests need both. A missing cursor throws, since the ASSERT macros of Google Test work
        // only in functions that return void.
        TBVXLocalStatementManager& statement = World.Prepare(Text);
        Cursor = World.ExecuteStatement(statement);
        if (!Cursor) throw std::runtime_error("no cursor: " + Text);
        return statement;
    }
    static TBVXBaseTable* ResultOf(TBVXLocalStatementManager& Statement) {
        // Null for a statement that has no query manager. The tests use the pointer to tell
        // whether two queries share one table.
        return Statement.QueryManager ? Statement.QueryManager->ResultDefinition : nullptr;
    }
    size_t Spares() { return World.DatabaseManager().SpareResultTables.size(); }
    static std::vector<std::string> ColumnNames(TBVXCursor& Cursor) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Cursor.CursorColumns->Count; ++i)
            names.push_back(Cursor.CursorColumns->GetItem(i)->GetSourceColumn()->Name);
        return names;
    }
    bool Listed(TBVXBaseTable* Table) {
        return World.Catalog().DefaultSchema->TemporaryTables->IndexOf(Table) >= 0;
    }
};

TEST_F(ResultReuseTest, ALetGoResultServesTheNextQueryOfItsShapeEmptied) {
    TBVXCursor* cursor = nullptr;
    TBVXLocalStatementManager& first =
        Run("SELECT Name, Amount FROM Items WHERE Code <= 2 ORDER BY Name", cursor);
    EXPECT_EQ(TQueryWorld::Rows(*cursor), (TRows{{"one", "1.2"}, {"two", "1.7"}}));
    // Kept to compare identities after the statement is freed. The second query below differs only
    // in its WHERE, so its result has the same columns and order and can take this table.
    TBVXBaseTable* table = ResultOf(first);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(Listed(table));
    World.Free(first);
    // Kept, but no longer one of the temporary tables.
    ASSERT_EQ(Spares(), 1u);
    EXPECT_EQ(World.DatabaseManager().SpareResultTables[0].Table, table);
    EXPECT_FALSE(Listed(table));

    TBVXLocalStatementManager& second =
        Run("SELECT Name, Amount FROM Items WHERE Code > 2 ORDER BY Name", cursor);
    EXPECT_EQ(ResultOf(second), table) << "the spare serves again";
    EXPECT_TRUE(Listed(table));
    EXPECT_EQ(Spares(), 0u);
    EXPECT_EQ(TQueryWorld::Rows(*cursor), (TRows{{"four", "0.5"}, {"three", "2.5"}}))
        << "none of the first query's rows";
    // The table held two rows before. A count of 4 would mean that the old rows were still counted
    // although the cursor did not show them.
    EXPECT_EQ(cursor->GetRowCount(), 2);
    // Run again, the statement keeps its table as before.
    cursor = World.ExecuteStatement(second);
    EXPECT_EQ(ResultOf(second), table);
    EXPECT_EQ(TQueryWorld::Rows(*cursor), (TRows{{"four", "0.5"}, {"three", "2.5"}}));
    World.Free(second);
    EXPECT_EQ(Spares(), 1u);
}

TEST_F(ResultReuseTest, AStatementRunAgainKeepsItsTableUntilItIsFreed) {
    TBVXLocalStatementManager& statement =
        World.Prepare("SELECT Name, Amount FROM Items WHERE Code <= ? ORDER BY Name");
    // The first run gives one row and the second three, so rows left from the first or missing
    // from the second would show.
    Param(statement, 0).SetAsInteger(1);
    TBVXCursor* first = World.ExecuteStatement(statement);
    ASSERT_NE(first, nullptr);
    TBVXBaseTable* table = ResultOf(statement);
    // Run again while the first cursor is open: the statement's own table
    // serves, no other query's.
    Param(statement, 0).SetAsInteger(3);
    TBVXCursor* second = World.ExecuteStatement(statement);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ResultOf(statement), table);
    EXPECT_EQ(TQueryWorld::Rows(*second),
              (TRows{{"one", "1.2"}, {"three", "2.5"}, {"two", "1.7"}}));
    EXPECT_EQ(Spares(), 0u);
    // Another statement of the same shape meanwhile gets a table of its own.
    TBVXCursor* other = nullptr;
    // At this point no spare exists, because the only table of this shape is still held by the
    // first statement. A shared table would show below, when the first statement's cursor is read
    // once more after this query has filled its own.
    TBVXLocalStatementManager& another =
        Run("SELECT Name, Amount FROM Items WHERE Code = 4 ORDER BY Name", other);
    EXPECT_NE(ResultOf(another), table);
    EXPECT_EQ(TQueryWorld::Rows(*other), (TRows{{"four", "0.5"}}));
    EXPECT_EQ(TQueryWorld::Rows(*second),
              (TRows{{"one", "1.2"}, {"three", "2.5"}, {"two", "1.7"}}));
    World.Free(statement);
    EXPECT_EQ(Spares(), 1u) << "kept once its cursors and statement are gone";
    World.Free(another);
    EXPECT_EQ(Spares(), 2u);
}

TEST_F(ResultReuseTest, ASpareKeepsNoRowsInItsFiles) {
    World.InsertGenerated("Items", 2000, [](int32_t I, TWorldRow& Row) {
        Row = {100 + I, "1.5", "item " + std::to_string(I)};
    });
    TBVXCursor* cursor = nullptr;
    TBVXLocalStatementManager& statement = Run("SELECT Name FROM Items ORDER BY Name", cursor);
    // The 2000 generated rows and the 4 of the fixture.
    EXPECT_EQ(cursor->GetRowCount(), 2004);
    auto* manager = dynamic_cast<TBVXTableManager*>(statement.QueryManager->ResultManager);
    ASSERT_NE(manager, nullptr);
    // Adds up what the files hold beyond their headers; a file without an open stream counts as
    // nothing. A file shorter than its data start would give a negative amount, which is why the
    // last check asks for at most 0 and not for exactly 0.
    auto dataBytes = [&] {
        int64_t bytes = 0;
        for (TBVXTableFileManager* file : manager->GetFiles())
            if (file->FileStream) bytes += file->FileStream->GetSize() - file->GetDataStart();
        return bytes;
    };
    // A low bound of 4 bytes a row, 8000 in all. It only makes sure that there was something to
    // cut, so that the check after Free means something.
    EXPECT_GT(dataBytes(), 2000 * 4);
    // The manager pointer stays usable after this, because the spare holds on to the manager. The
    // check on SpareResultTables[0] confirms that it is the same one before its files are measured
    // again.
    World.Free(statement);
    ASSERT_EQ(Spares(), 1u);
    EXPECT_EQ(World.DatabaseManager().SpareResultTables[0].Manager, manager);
    EXPECT_LE(dataBytes(), 0) << "its files are cut back to their headers";
}

TEST_F(ResultReuseTest, AResultOfAnotherShapeGetsATableOfItsOwn) {
    struct Case {
        const char* name;
        const char* later;  // after "SELECT Name AS Word FROM Items ORDER BY Name"
        std::vector<std::string> columns;
        TRows rows;
    };
    // Each case changes one thing against the first query. The names in the table are all
    // different, so DISTINCT returns the same rows and only the choice of table can tell it apart.
    const Case kCases[] = {
        {"another column name",
         "SELECT Name AS Text FROM Items ORDER BY Name",
         {"Text"},
         {{"four"}, {"one"}, {"three"}, {"two"}}},
        {"another type",
         "SELECT Amount AS Word FROM Items ORDER BY Amount",
         {"Word"},
         {{"0.5"}, {"1.2"}, {"1.7"}, {"2.5"}}},
        {"another order",
         "SELECT Name AS Word FROM Items ORDER BY Name DESC",
         {"Word"},
         {{"two"}, {"three"}, {"one"}, {"four"}}},
        {"a hidden index more",
         "SELECT DISTINCT Name AS Word FROM Items ORDER BY Name",
         {"Word"},
         {{"four"}, {"one"}, {"three"}, {"two"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TBVXCursor* cursor = nullptr;
        TBVXLocalStatementManager& first =
            Run("SELECT Name AS Word FROM Items ORDER BY Name", cursor);
        TBVXBaseTable* table = ResultOf(first);
        World.Free(first);
        TBVXLocalStatementManager& later = Run(c.later, cursor);
        // The first table still exists as a spare here, so a new table cannot have been given its
        // address, and different pointers do mean different tables.
        EXPECT_NE(ResultOf(later), table);
        EXPECT_EQ(ColumnNames(*cursor), c.columns);
        EXPECT_EQ(TQueryWorld::Rows(*cursor), c.rows);
        World.Free(later);
        // Both spares are kept.
        EXPECT_GE(Spares(), 2u);
    }
    // Five shapes have passed through by now, the first query's and one from each case. Without a
    // limit at least five spares would be left.
    EXPECT_LE(Spares(), 4u) << "only a few are kept";
}

TEST_F(ResultReuseTest, ResultsOfOneShapeThatLiveAtOnceStayApart) {
    TBVXCursor* low = nullptr;
    TBVXCursor* high = nullptr;
    TBVXLocalStatementManager& first =
        Run("SELECT Code, Name FROM Items WHERE Code <= 2 ORDER BY Name", low);
    TBVXLocalStatementManager& second =
        Run("SELECT Code, Name FROM Items WHERE Code > 2 ORDER BY Name", high);
    TBVXBaseTable* table = ResultOf(first);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(ResultOf(second), table);
    // Frees the first table while the second query's is still in use, so the third query has
    // exactly one spare to take.
    World.Free(first);
    // The first's table serves a third query while the second's cursor reads
    // its own rows.
    TBVXCursor* third = nullptr;
    TBVXLocalStatementManager& again =
        Run("SELECT Code, Name FROM Items WHERE Code = 3 ORDER BY Name", third);
    EXPECT_EQ(ResultOf(again), table) << "the first's table serves again";
    EXPECT_EQ(TQueryWorld::Rows(*third), (TRows{{"3", "three"}}));
    // Read only after the third query has filled its table. By name "four" comes before "three",
    // so code 4 is first.
    EXPECT_EQ(TQueryWorld::Rows(*high), (TRows{{"4", "four"}, {"3", "three"}}));
    World.Free(again);
    World.Free(second);
    EXPECT_EQ(Spares(), 2u);
}

TEST_F(ResultReuseTest, TransactionsKeepNoSpares) {
    TBVXCursor* cursor = nullptr;
    // Leaves one spare behind for the transaction to drop. The cursor variable is not read again
    // until the next Run has set it.
    World.Free(Run("SELECT Name FROM Items ORDER BY Name", cursor));
    ASSERT_EQ(Spares(), 1u);
    World.DatabaseManager().StartTransaction({}, 0);
    EXPECT_EQ(Spares(), 0u) << "dropped as the transaction starts";
    TBVXLocalStatementManager& inside = Run("SELECT Name FROM Items ORDER BY Name", cursor);
    EXPECT_EQ(TQueryWorld::Rows(*cursor), (TRows{{"four"}, {"one"}, {"three"}, {"two"}}));
    // Must be read before Free, because ResultOf goes through the statement.
    TBVXBaseTable* table = ResultOf(inside);
    World.Free(inside);
    EXPECT_EQ(Spares(), 0u) << "a result let go in a transaction goes";
    EXPECT_FALSE(Listed(table));
    // Ends the transaction, after which a freed result is kept again: the count goes from 0 back
    // to 1.
    World.DatabaseManager().Rollback();
    World.Free(Run("SELECT Name FROM Items ORDER BY Name", cursor));
    EXPECT_EQ(Spares(), 1u);
}

}  // namespace
}  // namespace statementmanager_test
}  // namespace dbengine::testing

namespace dbengine::testing {
namespace statementmanager_test {
namespace {

// Procedures run by the evaluator's own bodies unless a test gives the body
// itself.
class ProcedureManagerTest : public StatementManagerTest {
  protected:
    ProcedureManagerTest() {
        // The bodies given to AddRoutine are really run. Tests that set the evaluator's Body turn
        // this off first.
        World.Evaluator().RunBodies = true;
        World.AddRoutine(
            "PROCEDURE Shift (IN a INTEGER, OUT b INTEGER, INOUT c INTEGER) BEGIN SET b = a + 1; "
            "SET c = c * 2; END");
        World.AddRoutine("PROCEDURE Touch () BEGIN END");
    }
};

TEST_F(ProcedureManagerTest, InOutAndInOutParametersPassTheirValues) {
    // The OUT parameter is passed as null, since its value comes from the body. With a = 4 and c =
    // 5 the body sets b to 5 and c to 10.
    TBVXLocalProcedureManager& procedure = World.Call("Shift", {4, nullptr, 5});
    EXPECT_EQ(TQueryWorld::ParamTexts(procedure), (std::vector<std::string>{"4", "5", "10"}));
    std::vector<int32_t> directions;
    for (int32_t i = 0; i < procedure.Params->Count(); ++i)
        directions.push_back(
            static_cast<TBVXParamValue*>(procedure.Params->Values[static_cast<size_t>(i)])
                ->Direction);
    EXPECT_EQ(directions, (std::vector<int32_t>{PARAM_DIRECTION_INPUT, PARAM_DIRECTION_OUTPUT,
                                                PARAM_DIRECTION_INPUT_OUTPUT}));
    // Executed again with new inputs.
    procedure.Params->Values[0]->SetAsInteger(10);
    // Needed because the first run left 10 in this parameter, which would be doubled to 20. The
    // OUT value is not reset; the body overwrites it with 10 + 1.
    procedure.Params->Values[2]->SetAsInteger(1);
    EXPECT_EQ(procedure.Execute(), nullptr);
    EXPECT_EQ(TQueryWorld::ParamTexts(procedure), (std::vector<std::string>{"10", "11", "2"}));
}

TEST_F(ProcedureManagerTest, AnApplicationsCallReportsItsStatusAndTime) {
    RunsFor(1250);
    TBVXLocalProcedureManager& procedure = World.Call("Touch", {});
    EXPECT_EQ(procedure.GetExecutionTime(), 1250);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Executing the procedure...",
                              "The procedure was executed successfully in 1.25 seconds"}));
    // A call from procedural code reports nothing and keeps no time.
    Messages().clear();
    // The clock is set to move by 700 here as well, so the time of 0 below shows that a nested
    // call does not record it and does not leave the 1250 of the first call standing either.
    procedure.Nested = true;
    World.Session().Ticks = 0;
    RunsFor(700);
    procedure.Execute();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(procedure.GetExecutionTime(), 0);
}

TEST_F(ProcedureManagerTest, TheBodyRunsAsSystemAndTheCallersUserComesBack) {
    TBVXUser* caller = World.Session().CurrentUser;
    World.Evaluator().RunBodies = false;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        // Emptied for each pass, so that the count of 1 below refers to this pass alone.
        World.Evaluator().Runs.clear();
        World.Evaluator().Body = [fails](const TTestEvaluator::TRun&, TBVXEvaluatorContext&) {
            if (fails) RaiseError(TBVXErrorMessage::ObjectNotFound, {"table", "Gone"});
        };
        TBVXLocalProcedureManager& procedure = World.PrepareProcedure("Touch");
        if (fails)
            EXPECT_THROW(procedure.Execute(), EBVXException);
        else
            procedure.Execute();
        ASSERT_EQ(World.Evaluator().Runs.size(), 1u);
        EXPECT_EQ(World.Evaluator().Runs[0].CurrentUserName, "System");
        // Checked after both a normal and a failing body: the caller must come back on either way
        // out, and the list of saved users must be empty again, or later statements would run as
        // the wrong user.
        EXPECT_EQ(World.Session().CurrentUser, caller);
        EXPECT_TRUE(World.Session().SavedUsers.empty());
        World.Free(procedure);
    }
}

TEST_F(ProcedureManagerTest, AFailedBodyIsReportedLoggedWith261AndPassedOnUnchanged) {
    World.Evaluator().RunBodies = false;
    World.Evaluator().Body = [](const TTestEvaluator::TRun&, TBVXEvaluatorContext&) {
        RaiseError(TBVXErrorMessage::ObjectNotFound, {"table", "Gone"});
    };
    TBVXLocalProcedureManager& procedure = World.PrepareProcedure("Touch");
    RunsFor(300);
    try {
        procedure.Execute();
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 401);
        const auto errors = Errors();
        // Exactly one entry, unlike the failed INSERT above, where the row write logs an entry of
        // its own first.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].FunctionCode, 261);
        EXPECT_EQ(errors[0].Text, e.ErrorMsg);
    }
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Executing the procedure...",
                  "The execution of the procedure did not complete and was stopped at 0.3 "
                  "seconds"}));
    // The time is kept for a failed run too: 300 milliseconds, the 0.3 seconds of the message.
    EXPECT_EQ(procedure.GetExecutionTime(), 300);
    // Nested, the failure is still logged but not reported.
    Messages().clear();
    procedure.Nested = true;
    EXPECT_THROW(procedure.Execute(), EBVXException);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(ProcedureManagerTest, TheManagerHoldsTheRoutineOpenWhileItLives) {
    TBVXLocalProcedureManager& procedure = World.PrepareProcedure("Shift");
    ASSERT_NE(procedure.RoutineManager, nullptr);
    TBVXSchemaObjectManager* routine = procedure.RoutineManager;
    EXPECT_TRUE(routine->Opened);
    // Taken before Free for the lookups after it, as in the statement test: both handle tables
    // must forget the procedure together.
    const int32_t handle = procedure.Handle;
    EXPECT_EQ(World.Session().Procedures->GetObject(handle), &procedure);
    EXPECT_EQ(World.DatabaseManager().Procedures->GetObject(handle), &procedure);
    EXPECT_EQ(procedure.GetResultValue(), nullptr) << "a procedure returns nothing";
    World.Free(procedure);
    EXPECT_EQ(World.Session().Procedures->GetObject(handle), nullptr);
    EXPECT_EQ(World.DatabaseManager().Procedures->GetObject(handle), nullptr);
}

TEST_F(ProcedureManagerTest, TheResultSetIsReturnedOrDiscarded) {
    World.AddRoutine(
        "PROCEDURE Above (IN q INTEGER) BEGIN DECLARE c CURSOR WITH RETURN FOR s; PREPARE s FROM "
        "'SELECT Code, Name FROM Items WHERE Code > ? ORDER BY Code'; OPEN c USING q; END");
    std::unique_ptr<TBVXCursor> cursor;
    // The third argument receives the cursor, and the test owns it from then on. With q = 2 the
    // rows above are codes 3 and 4.
    TBVXLocalProcedureManager& procedure = World.Call("Above", {2}, &cursor);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*cursor), (TRows{{"3", "three"}, {"4", "four"}}));
    cursor.reset();
    // With q = 1 the query would find codes 2, 3 and 4, so the null result comes from this flag
    // and not from an empty result.
    procedure.DiscardResultSet = true;
    procedure.Params->Values[0]->SetAsInteger(1);
    EXPECT_EQ(procedure.Execute(), nullptr);
    // A procedure without a result set returns none.
    EXPECT_EQ(World.Call("Touch", {}).Execute(), nullptr);
}

TEST_F(ProcedureManagerTest, AMissingProcedureIsNotFound) {
    try {
        // The lookup happens while preparing, so no Execute is needed to get the error. Its code,
        // 401, is the same as that of the ObjectNotFound error raised by the failing body above.
        World.PrepareProcedure("Nowhere");
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 401);
    }
}

}  // namespace
}  // namespace statementmanager_test
}  // namespace dbengine::testing
