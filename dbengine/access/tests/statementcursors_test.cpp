// A prepared statement's result cursor that the application frees is kept
// by the statement and serves its next execution as a new cursor would: the
// rows of that execution only, none of what the application made of the
// cursor, what another session or this one wrote meanwhile, and nothing of a
// failed execution; two cursors of one statement open at once stay apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/files.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_sql_session.h"

namespace dbengine::testing {
namespace statementcursors_test {
namespace {

using TTexts = std::vector<std::string>;

// The statements of the tests: a look-up by key and a walk from a key on
// (live results on the table), and the same walk ordered by another column
// (a result table).
constexpr const char* kByKey = "SELECT ID, Body FROM Notes WHERE ID = ?";
constexpr const char* kFromKey = "SELECT ID, Body FROM Notes WHERE ID >= ?";
constexpr const char* kOrdered = "SELECT ID, Body FROM Notes WHERE ID >= ? ORDER BY Body";

// A database Notes with a table Notes (ID, Body) of three rows, opened by
// this session, and the statements prepared on it.
class TNotesWorld {
  public:
    TNotesWorld() : Mine(std::make_unique<TSqlSession>(Folder.Path)) {
        MakeNotes(*Mine, Folder.Path, {"one", "two", "three"});
    }
    TBVXLocalStatementManager& Prepare(const std::string& Text) {
        Statements.emplace_back(
            dynamic_cast<TBVXLocalStatementManager*>(Mine->Database->PrepareStatement(Text)));
        return *Statements.back();
    }
    // The statement run with its one parameter set to Key.
    static std::unique_ptr<TBVXCursor> Execute(TBVXLocalStatementManager& Statement, int32_t Key) {
        Statement.Params->Values[0]->SetAsInteger(Key);
        return Statement.Execute();
    }
    // The rows of Cursor as "ID Body" texts, from its first row on.
    static TTexts Rows(TBVXCursor& Cursor) {
        TTexts Seen;
        for (const auto& Row : TQueryWorld::Rows(Cursor)) Seen.push_back(Row[0] + " " + Row[1]);
        return Seen;
    }
    static bool Kept(const TBVXLocalStatementManager& Statement) {
        return Statement.QueryManager && Statement.QueryManager->GetSpareCursor();
    }
    // Runs Statement with Key: its rows are Expected, and the statement keeps
    // the cursor once it is freed when Keeps.
    static void ExpectRun(TBVXLocalStatementManager& Statement, int32_t Key, const TTexts& Expected,
                          bool Keeps) {
        std::unique_ptr<TBVXCursor> Cursor = Execute(Statement, Key);
        ASSERT_NE(Cursor, nullptr);
        EXPECT_EQ(Rows(*Cursor), Expected);
        Cursor.reset();
        EXPECT_EQ(Kept(Statement), Keeps);
    }
    // Whether Cursor is in its session's cursor table, as every cursor
    // handed out is.
    bool Registered(TBVXCursor& Cursor) {
        return Cursor.Handle != 0 && Mine->Session->Cursors->GetObject(Cursor.Handle) == &Cursor;
    }
    void RunInSecondSession(const TTexts& Texts) {
        Mine->RunInSecondSession(Folder.Path, "Notes", Texts);
    }

    TNamedTempFolder Folder{"bvxstmtcursors"};
    std::unique_ptr<TSqlSession> Mine;
    std::vector<std::unique_ptr<TBVXLocalStatementManager>> Statements;
};

struct TRun {
    int32_t Key;
    TTexts Expected;
};
struct TStatementCase {
    const char* Name;
    const char* Text;
    std::vector<TRun> Runs;
};

const std::vector<TStatementCase>& StatementCases() {
    static const std::vector<TStatementCase> kCases = {
        {"look-up by key", kByKey, {{2, {"2 two"}}, {3, {"3 three"}}, {9, {}}, {1, {"1 one"}}}},
        {"walk from a key",
         kFromKey,
         {{2, {"2 two", "3 three"}},
          {1, {"1 one", "2 two", "3 three"}},
          {4, {}},
          {3, {"3 three"}}}},
        {"ordered by another column",
         kOrdered,
         {{1, {"1 one", "3 three", "2 two"}},
          {2, {"3 three", "2 two"}},
          {4, {}},
          {3, {"3 three"}}}},
    };
    return kCases;
}

TEST(StatementCursors, AFreedCursorServesTheNextExecutionWithThatExecutionsRows) {
    for (const TStatementCase& Case : StatementCases()) {
        SCOPED_TRACE(Case.Name);
        TNotesWorld World;
        TBVXLocalStatementManager& Statement = World.Prepare(Case.Text);
        for (size_t i = 0; i < Case.Runs.size(); ++i) {
            const TRun& Run = Case.Runs[i];
            SCOPED_TRACE(Run.Key);
            EXPECT_EQ(TNotesWorld::Kept(Statement), i > 0);
            std::unique_ptr<TBVXCursor> Cursor = TNotesWorld::Execute(Statement, Run.Key);
            ASSERT_NE(Cursor, nullptr);
            EXPECT_FALSE(TNotesWorld::Kept(Statement)) << "taken by the execution";
            EXPECT_TRUE(World.Registered(*Cursor));
            EXPECT_EQ(Cursor->GetRowCount(), static_cast<int32_t>(Run.Expected.size()));
            EXPECT_EQ(Statement.GetRowsAffected(), static_cast<int32_t>(Run.Expected.size()));
            EXPECT_EQ(Cursor->GetEOF(), Run.Expected.empty());
            EXPECT_EQ(TNotesWorld::Rows(*Cursor), Run.Expected);
            // Left on its last row: the next execution starts at its first.
            Cursor->Last();
            Cursor.reset();
            EXPECT_TRUE(TNotesWorld::Kept(Statement));
        }
    }
}

struct TUseCase {
    const char* Name;
    std::function<void(TBVXCursor&)> Use;
    bool Kept;
};

// What an application may make of a result cursor before it frees it.
const std::vector<TUseCase>& UseCases() {
    static const std::vector<TUseCase> kCases = {
        {"read to its end", [](TBVXCursor& C) { TNotesWorld::Rows(C); }, true},
        {"a filter of its own",
         [](TBVXCursor& C) { C.ActivateFilter(C.CreateFilter("Body = 'two'", false, false, 0)); },
         false},
        {"a filter made and dropped",
         [](TBVXCursor& C) { C.DropFilter(C.CreateFilter("Body = 'two'", false, false, 0)); },
         false},
        {"a range of positions", [](TBVXCursor& C) { C.SetSequenceRange(2, 2); }, false},
        {"a row filter handler",
         [](TBVXCursor& C) { C.OnRowFilter = [](bool& Accept) { Accept = false; }; }, false},
        {"a row locked",
         [](TBVXCursor& C) {
             std::unique_ptr<TBVXCursorRow> Row = C.CreateRow();
             C.First();
             C.GetCurrentRow(*Row, false);
             C.LockRow(*Row, 0, 0);
         },
         false},
    };
    return kCases;
}

TEST(StatementCursors, ACursorKeepsNothingOfItsUseForTheNextExecution) {
    for (const TStatementCase& Statement : StatementCases()) {
        if (Statement.Text == std::string(kByKey)) continue;
        for (const TUseCase& Case : UseCases()) {
            SCOPED_TRACE(std::string(Statement.Name) + ", " + Case.Name);
            TNotesWorld World;
            TBVXLocalStatementManager& Prepared = World.Prepare(Statement.Text);
            std::unique_ptr<TBVXCursor> Cursor = TNotesWorld::Execute(Prepared, 1);
            ASSERT_NE(Cursor, nullptr);
            Case.Use(*Cursor);
            Cursor.reset();
            // A cursor made into something a new one is not is freed.
            EXPECT_EQ(TNotesWorld::Kept(Prepared), Case.Kept);
            const TRun& Next = Statement.Runs[1];
            Cursor = TNotesWorld::Execute(Prepared, Next.Key);
            ASSERT_NE(Cursor, nullptr);
            EXPECT_EQ(TNotesWorld::Rows(*Cursor), Next.Expected);
            EXPECT_EQ(Cursor->GetRowCount(), static_cast<int32_t>(Next.Expected.size()));
            Cursor.reset();
            // No row stays locked: another session changes every row.
            World.RunInSecondSession({"UPDATE Notes SET Body = 'x'"});
            EXPECT_EQ(World.Mine->Number("SELECT COUNT(*) FROM Notes WHERE Body = 'x'"), 3);
        }
    }
}

TEST(StatementCursors, AKeptCursorShowsWhatWasWrittenSinceItsLastUse) {
    for (const TStatementCase& Case : StatementCases()) {
        SCOPED_TRACE(Case.Name);
        TNotesWorld World;
        TBVXLocalStatementManager& Statement = World.Prepare(Case.Text);
        TNotesWorld::Execute(Statement, 2).reset();
        ASSERT_TRUE(TNotesWorld::Kept(Statement));
        World.RunInSecondSession({"UPDATE Notes SET Body = 'TWO' WHERE ID = 2",
                                  "DELETE FROM Notes WHERE ID = 3",
                                  "INSERT INTO Notes VALUES (4, 'four')"});
        std::unique_ptr<TBVXCursor> Cursor = TNotesWorld::Execute(Statement, 2);
        const TTexts Expected =
            Case.Text == std::string(kByKey) ? TTexts{"2 TWO"} : TTexts{"2 TWO", "4 four"};
        EXPECT_EQ(TNotesWorld::Rows(*Cursor), Expected) << "another session's writes";
        Cursor.reset();
        // This session's own writes, between two executions.
        World.Mine->Run("UPDATE Notes SET Body = 'two' WHERE ID = 2");
        World.Mine->Run("DELETE FROM Notes WHERE ID = 4");
        Cursor = TNotesWorld::Execute(Statement, 2);
        EXPECT_EQ(TNotesWorld::Rows(*Cursor), TTexts{"2 two"}) << "this session's writes";
        Cursor.reset();
        // A change of the table's definition waits for the statement that
        // reads it, kept cursor and all.
        const auto AddIndex = [&] { World.Mine->Run("CREATE INDEX NotesBody ON Notes (Body)"); };
        EXPECT_EQ(CatchEngineError(AddIndex).ErrorCode, 300);
        World.Mine->Run("INSERT INTO Notes VALUES (5, 'five')");
        Cursor = TNotesWorld::Execute(Statement, 5);
        EXPECT_EQ(TNotesWorld::Rows(*Cursor), TTexts{"5 five"}) << "after a refused change";
    }
}

TEST(StatementCursors, AFailedExecutionLeavesNothingForTheNext) {
    TNotesWorld World;
    // A scalar sub-query of more than one row fails the execution.
    TBVXLocalStatementManager& Statement = World.Prepare(
        "SELECT ID, Body FROM Notes WHERE ID = (SELECT ID FROM Notes N WHERE N.ID >= ?)");
    TNotesWorld::Execute(Statement, 3).reset();
    ASSERT_TRUE(TNotesWorld::Kept(Statement));
    EXPECT_EQ(CatchEngineError([&] { TNotesWorld::Execute(Statement, 1); }).ErrorCode, 1011);
    EXPECT_FALSE(TNotesWorld::Kept(Statement));
    TNotesWorld::ExpectRun(Statement, 3, {"3 three"}, true);
}

TEST(StatementCursors, NoCursorIsKeptInATransaction) {
    TNotesWorld World;
    TBVXLocalStatementManager& Statement = World.Prepare(kFromKey);
    World.Mine->Start();
    World.Mine->Run("INSERT INTO Notes VALUES (4, 'four')");
    TNotesWorld::ExpectRun(Statement, 3, {"3 three", "4 four"}, false);
    World.Mine->Rollback();
    TNotesWorld::ExpectRun(Statement, 3, {"3 three"}, true);
}

TEST(StatementCursors, CursorsOpenAtOnceStayApart) {
    TNotesWorld World;
    TBVXLocalStatementManager& Walk = World.Prepare(kOrdered);
    TBVXLocalStatementManager& Look = World.Prepare(kByKey);
    std::unique_ptr<TBVXCursor> First = TNotesWorld::Execute(Walk, 2);
    std::unique_ptr<TBVXCursor> Second = TNotesWorld::Execute(Walk, 1);
    std::unique_ptr<TBVXCursor> Other = TNotesWorld::Execute(Look, 3);
    EXPECT_NE(First.get(), Second.get());
    EXPECT_EQ(TNotesWorld::Rows(*Second), (TTexts{"1 one", "3 three", "2 two"}));
    EXPECT_EQ(TNotesWorld::Rows(*Other), TTexts{"3 three"});
    // Only the cursor of the statement's last execution is kept.
    First.reset();
    EXPECT_FALSE(TNotesWorld::Kept(Walk));
    Second.reset();
    EXPECT_TRUE(TNotesWorld::Kept(Walk));
    // Kept by its own statement, while another statement's cursor is open.
    std::unique_ptr<TBVXCursor> Again = TNotesWorld::Execute(Walk, 3);
    EXPECT_EQ(TNotesWorld::Rows(*Again), TTexts{"3 three"});
    EXPECT_EQ(TNotesWorld::Rows(*Other), TTexts{"3 three"});
    EXPECT_TRUE(World.Registered(*Again));
    EXPECT_TRUE(World.Registered(*Other));
    Other.reset();
    EXPECT_TRUE(TNotesWorld::Kept(Look));
}

}  // namespace
}  // namespace statementcursors_test
}  // namespace dbengine::testing
