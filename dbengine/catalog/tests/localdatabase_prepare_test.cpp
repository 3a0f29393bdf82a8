// Tests of the database manager's prepare operations and of what its close
// does to the statements, procedures and cursors still prepared: managers made, failures
// logged with their function codes and no half-made manager left behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/funccodes.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace localdatabase_prepare_test {
namespace {

// Each test gets a fresh world with three rows in Items, keyed by Code, and the procedure Tally
// with one IN and one OUT parameter. The expected rows and parameter counts in the tests follow
// from these.
class LocalDatabasePrepareTest : public ::testing::Test {
  protected:
    LocalDatabasePrepareTest() {
        World.AddTable("Items", {"Code INTEGER NOT NULL", "Name VARCHAR(20)"}, {"Code"});
        World.Insert("Items", {{1, "one"}, {2, "two"}, {3, "three"}});
        World.AddRoutine("PROCEDURE Tally (IN a INTEGER, OUT b INTEGER) BEGIN SET b = a; END");
    }

    TWorldDatabaseManager& Database() { return World.DatabaseManager(); }
    std::vector<TTestLocalSession::TLogEntry>& Log() { return World.Session().LogEntries; }
    // Counts by walking the list from handle 0 until FindNext finds no more. The tests use it to
    // see that a prepared object is listed while it lives and gone once it is freed or its
    // preparation fails.
    static int32_t Registered(TBVXHandleObjects& List) {
        int32_t Count = 0;
        int32_t Handle = 0;
        TBVXHandleObject* Object = nullptr;
        while (List.FindNext(Handle, Object)) ++Count;
        return Count;
    }

    TQueryWorld World;
};

TEST_F(LocalDatabasePrepareTest, PrepareStatementGivesAStatementThatRuns) {
    // The caller owns what PrepareStatement returns, although the database lists it as well.
    std::unique_ptr<TBVXStatementManager> Statement(
        Database().PrepareStatement("SELECT Name FROM Items WHERE Code > ? ORDER BY Code"));
    ASSERT_NE(Statement, nullptr);
    EXPECT_EQ(Registered(*Database().Statements), 1);
    ASSERT_EQ(Statement->Params->Count(), 1);
    // The single "?" is parameter 0. With 1 bound, Code > 1 leaves codes 2 and 3, hence "two" and
    // "three" in that order.
    Statement->Params->Values[0]->SetAsInteger(1);
    std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
    ASSERT_NE(Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*Cursor),
              (std::vector<std::vector<std::string>>{{"two"}, {"three"}}));
    Cursor.reset();
    Statement.reset();
    // Freeing the statement takes it off the database's list, so no dangling entry is left for a
    // later close to free again.
    EXPECT_EQ(Registered(*Database().Statements), 0);
    for (const TTestLocalSession::TLogEntry& Entry : Log())
        EXPECT_NE(Entry.Category, 2) << Entry.FunctionCode << ": " << Entry.Text;
}

TEST_F(LocalDatabasePrepareTest, ACompileErrorIsLoggedAtItsPlaceAndLeavesNoStatement) {
    struct TCase {
        const char* Name;
        int32_t Line;
        int32_t Column;
    };
    const TCase kCases[] = {{"OwnPlace", 0, 0}, {"CallersPlace", 7, 12}};
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        // Entries pile up in the session's log, so it is emptied for each case to let the count of
        // 1 below speak for that case alone.
        Log().clear();
        try {
            Database().PrepareStatementAt("SELECT Code\nFROM Nowhere", Case.Line, Case.Column);
            // Records the failure without leaving the test, so the checks below and the other case
            // still run.
            ADD_FAILURE() << "the statement compiled";
        } catch (const EBVXException& Error) {
            EXPECT_EQ(Error.ErrorCode, 700);
            if (Case.Line != 0) {
                EXPECT_EQ(Error.ErrorLine, Case.Line);
                EXPECT_EQ(Error.ErrorColumn, Case.Column);
            } else {
                EXPECT_EQ(Error.ErrorLine, 2);
            }
        }
        EXPECT_EQ(Registered(*Database().Statements), 0) << "the half-made statement is freed";
        // A statement is listed with the session as well as with the database, and a failed
        // compile must clear both lists.
        EXPECT_EQ(Registered(*World.Session().Statements), 0);
        ASSERT_EQ(Log().size(), 1u);
        EXPECT_EQ(Log()[0].FunctionCode, fcPrepareStatement);
    }
}

TEST_F(LocalDatabasePrepareTest, PrepareProcedureGivesACallWithItsParameters) {
    std::unique_ptr<TBVXProcedureManager> Procedure(Database().PrepareProcedure("Tally"));
    ASSERT_NE(Procedure, nullptr);
    EXPECT_EQ(Registered(*Database().Procedures), 1);
    // The two are a and b of Tally: the OUT parameter counts like the IN one.
    EXPECT_EQ(Procedure->Params->Count(), 2);
    Procedure.reset();
    EXPECT_EQ(Registered(*Database().Procedures), 0);

    // Emptied so that the one entry expected below can come only from the failed prepare.
    Log().clear();
    const EBVXException Error = CatchEngineError([&] { Database().PrepareProcedure("Missing"); });
    EXPECT_EQ(Error.ErrorCode, 401);
    EXPECT_EQ(Registered(*Database().Procedures), 0);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].FunctionCode, fcPrepareProcedure);
}

TEST_F(LocalDatabasePrepareTest, PreparingOnAClosedDatabaseIsRefused) {
    // Forced, so the database is closed whatever its use count is.
    Database().Close(true);
    struct TCase {
        const char* Name;
        // Held as a function so that both kinds of prepare go through the same checks; it runs
        // inside the loop's try block, not when the table is built.
        std::function<void()> Prepare;
        int32_t FunctionCode;
        const char* Text;
    };
    const TCase kCases[] = {
        {"Statement", [&] { Database().PrepareStatement("SELECT Code FROM Items"); },
         fcPrepareStatement,
         "The database Sales must be open in order to perform this operation (PREPARE "
         "STATEMENT SELECT Code FROM Items)"},
        {"Procedure", [&] { Database().PrepareProcedure("Tally"); }, fcPrepareProcedure,
         "The database Sales must be open in order to perform this operation (PREPARE "
         "PROCEDURE Tally)"},
    };
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        Log().clear();
        try {
            Case.Prepare();
            ADD_FAILURE() << "prepared on a closed database";
        } catch (const EBVXException& Error) {
            EXPECT_EQ(Error.ErrorCode, 402);
            // The whole message is compared because it must name both the database and the refused
            // operation, including the statement text or procedure name.
            EXPECT_EQ(Error.ErrorMsg, Case.Text);
        }
        ASSERT_EQ(Log().size(), 1u);
        EXPECT_EQ(Log()[0].FunctionCode, Case.FunctionCode);
    }
    // Leaves the database open again, as the world handed it over.
    Database().Open(LOCK_SHARED);
}

TEST_F(LocalDatabasePrepareTest, AForcedCloseFreesStatementsProceduresAndCursors) {
    // Handed to the database: its close frees them.
    TBVXStatementManager* Statement = Database().PrepareStatement("SELECT * FROM Items");
    // The cursor is let go on purpose and stays in the database's list, so the forced close has
    // one to free.
    Statement->Execute().release();
    Database().PrepareProcedure("Tally");
    // Together with the use count below, this makes sure there is something to release; the zeros
    // at the end would otherwise prove nothing.
    ASSERT_GE(Registered(*Database().Cursors), 1);
    // The executed query uses the database too.
    ASSERT_GT(Database().UseCount, 1);

    // With more than one use outstanding, an ordinary close only takes one off, so the statement
    // must still be listed.
    Database().Close(false);
    EXPECT_EQ(Registered(*Database().Statements), 1) << "users are left";
    // The forced close ignores the remaining uses and frees the statement, the procedure and the
    // cursor. The raw pointer in Statement must not be used after this.
    Database().Close(true);
    EXPECT_FALSE(Database().Active);
    EXPECT_EQ(Database().UseCount, 0);
    EXPECT_EQ(Registered(*Database().Statements), 0);
    EXPECT_EQ(Registered(*Database().Procedures), 0);
    EXPECT_EQ(Registered(*Database().Cursors), 0);
    // The session's own list must not keep a pointer to the statement that the database has just
    // freed.
    EXPECT_EQ(Registered(*World.Session().Statements), 0);
    int32_t Position = 0;
    TBVXSchemaObjectManager* Manager = nullptr;
    while (Database().TableManagers->GetNextManager(Position, Manager))
        EXPECT_FALSE(Manager->Opened) << Manager->SchemaObject->Name;
    // The first walk left Position at the end of the table managers, so it is set back before the
    // routine managers are walked.
    Position = 0;
    while (Database().RoutineManagers->GetNextManager(Position, Manager))
        EXPECT_FALSE(Manager->Opened) << Manager->SchemaObject->Name;
    Database().Open(LOCK_SHARED);
}

}  // namespace
}  // namespace localdatabase_prepare_test
}  // namespace dbengine::testing
