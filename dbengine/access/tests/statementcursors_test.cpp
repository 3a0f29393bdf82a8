// A prepared statement's result cursor that the application frees is kept
// by the statement and serves its next execution as a new cursor would: the
// rows of that execution only, none of what the application made of the
// cursor, what another session or this one wrote meanwhile, and nothing of a
// failed execution; two cursors of one statement open at once stay apart.
// A statement prepared anew for each run takes the cursor parked with the
// result table of the last statement of its shape, on the same terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/files.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tablemanager.h"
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

// Check on every run of every statement case, in order, each case in a
// world of its own with its statement prepared once.
void ForEachRun(const std::function<void(TNotesWorld&, TBVXLocalStatementManager&, const TRun&,
                                         size_t)>& Check) {
    for (const TStatementCase& Case : StatementCases()) {
        SCOPED_TRACE(Case.Name);
        TNotesWorld World;
        TBVXLocalStatementManager& Statement = World.Prepare(Case.Text);
        for (size_t i = 0; i < Case.Runs.size(); ++i) {
            SCOPED_TRACE(Case.Runs[i].Key);
            Check(World, Statement, Case.Runs[i], i);
        }
    }
}

TEST(StatementCursors, AFreedCursorServesTheNextExecutionWithThatExecutionsRows) {
    ForEachRun(
        [](TNotesWorld& World, TBVXLocalStatementManager& Statement, const TRun& Run, size_t i) {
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
        });
}

// The walk of Cursor from where its execution left it, with no First: its
// BOF and EOF, the current row and each row Next reaches ("ID Body"), then
// each row Prior reaches back from the end, with BOF and EOF at both ends.
TTexts WalkAsLeft(TBVXCursor& Cursor) {
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    auto text = [&] {
        Cursor.GetCurrentRow(*Row, false);
        std::string Seen;
        for (int32_t c = 0; c < Cursor.CursorColumns->Count; ++c) {
            TBVXValue& Value = *Row->RowValues->RowValue(
                Cursor.CursorColumns->GetItem(c)->GetSourceColumn()->Position);
            Seen +=
                (c > 0 ? " " : "") + (Value.IsNull() ? std::string("NULL") : Value.GetAsString());
        }
        return Seen;
    };
    auto ends = [&] {
        return std::string(Cursor.GetBOF() ? "BOF" : "") + (Cursor.GetEOF() ? "EOF" : "");
    };
    TTexts Walk{"at " + ends()};
    for (int32_t Steps = 0; !Cursor.GetEOF() && Steps < 10; ++Steps) {
        Walk.push_back(text());
        Cursor.Next();
    }
    Walk.push_back("end " + ends());
    for (int32_t Steps = 0; Cursor.Prior() && Steps < 10; ++Steps) Walk.push_back(text());
    Walk.push_back("back " + ends());
    return Walk;
}

// An execution leaves its cursor on the first row, as First puts it there:
// the same walk both ways and the same ends, on a new cursor and on a kept
// one left elsewhere by its last use.
TEST(StatementCursors, AnExecutionLeavesItsCursorWhereFirstPutsIt) {
    ForEachRun([](TNotesWorld&, TBVXLocalStatementManager& Statement, const TRun& Run, size_t) {
        std::unique_ptr<TBVXCursor> Cursor = TNotesWorld::Execute(Statement, Run.Key);
        ASSERT_NE(Cursor, nullptr);
        EXPECT_TRUE(Cursor->GetBOF());
        EXPECT_EQ(Cursor->GetEOF(), Run.Expected.empty());
        const TTexts AsLeft = WalkAsLeft(*Cursor);
        Cursor->First();
        EXPECT_EQ(AsLeft, WalkAsLeft(*Cursor));
        const auto Shown = static_cast<long>(std::min(AsLeft.size() - 1, Run.Expected.size()));
        EXPECT_EQ(TTexts(AsLeft.begin() + 1, AsLeft.begin() + 1 + Shown), Run.Expected);
        // Left on a row of its own choice for the next execution.
        Cursor->Last();
        Cursor->Prior();
        Cursor.reset();
    });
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

// A statement executed again while the cursor of its earlier execution is
// open: closing the database or the session closes both cursors before the
// statement lets go of what they read, and frees them all without harm; the
// next session reads the table whole.
TEST(StatementCursors, ClosingWithTheCursorsOfAStatementExecutedAgainOpen) {
    struct Case {
        const char* What;
        std::function<void(TSqlSession&)> Close;
    };
    const Case kCases[] = {
        {"the database closes", [](TSqlSession& S) { S.Session->CloseDatabase(S.Database); }},
        {"the session closes",
         [](TSqlSession& S) {
             S.Session->CloseDatabase(S.Database);
             S.Session->Close();
         }},
        {"the session closes with the database open",
         [](TSqlSession& S) {
             S.Session->Close();
             S.Database = nullptr;  // freed with the session's databases
         }},
    };
    for (const Case& Each : kCases) {
        SCOPED_TRACE(Each.What);
        TNotesWorld World;
        // A live walk of the table and a result table, each executed twice.
        std::vector<std::unique_ptr<TBVXCursor>> Open;
        for (const char* Text : {kFromKey, kOrdered}) {
            SCOPED_TRACE(Text);
            TBVXLocalStatementManager& Statement = World.Prepare(Text);
            Open.push_back(TNotesWorld::Execute(Statement, 1));
            ASSERT_NE(Open.back(), nullptr);
            EXPECT_EQ(TNotesWorld::Rows(*Open.back()).size(), 3u);
            Open.push_back(TNotesWorld::Execute(Statement, 2));
            ASSERT_NE(Open.back(), nullptr);
        }
        Each.Close(*World.Mine);
        // The database's close freed its cursors and statements.
        for (auto& Cursor : Open) (void)Cursor.release();
        for (auto& Statement : World.Statements) (void)Statement.release();
        World.Mine.reset();
        TSqlSession Next(World.Folder.Path);
        Next.Use("Notes");
        EXPECT_EQ(Next.Number("SELECT COUNT(*) FROM Notes"), 3);
    }
}

// ---------------------------------------------------------------------------
// Statements prepared anew for each run, their values written in the text:
// the result table a statement lets go of is parked with the result cursor
// its caller freed, and the next statement of the same shape takes both.

// The ordered walk from Key on, with the key in the text.
std::string OrderedFrom(int32_t Key) {
    return "SELECT ID, Body FROM Notes WHERE ID >= " + std::to_string(Key) + " ORDER BY Body";
}

class PerRunStatements : public ::testing::Test {
  protected:
    std::unique_ptr<TBVXStatementManager> Prepare(const std::string& Text) {
        return std::unique_ptr<TBVXStatementManager>(World.Mine->Database->PrepareStatement(Text));
    }
    // The cursors parked with the spare result tables (nullptr for a table
    // parked without one).
    std::vector<const TBVXCursor*> Parked() {
        std::vector<const TBVXCursor*> Cursors;
        auto* Database = dynamic_cast<TBVXLocalDatabaseManager*>(World.Mine->Database);
        if (!Database) throw std::logic_error("not a local database");
        for (const auto& Spare : Database->SpareResultTables) Cursors.push_back(Spare.Cursor.get());
        return Cursors;
    }
    // The definition images the spare result tables were parked with.
    std::vector<std::string> Definitions() {
        std::vector<std::string> Images;
        auto* Database = dynamic_cast<TBVXLocalDatabaseManager*>(World.Mine->Database);
        if (!Database) throw std::logic_error("not a local database");
        for (const auto& Spare : Database->SpareResultTables) Images.push_back(Spare.Definition);
        return Images;
    }
    // The one cursor parked, or nullptr.
    const TBVXCursor* ParkedCursor() {
        const std::vector<const TBVXCursor*> Cursors = Parked();
        return Cursors.size() == 1 ? Cursors[0] : nullptr;
    }
    // Text prepared, run and read, cursor and statement freed: Expected rows.
    void ExpectRunAndFree(const std::string& Text, const TTexts& Expected) {
        std::unique_ptr<TBVXStatementManager> Statement = Prepare(Text);
        std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
        ASSERT_NE(Cursor, nullptr);
        EXPECT_EQ(TNotesWorld::Rows(*Cursor), Expected);
        EXPECT_EQ(Cursor->GetRowCount(), static_cast<int32_t>(Expected.size()));
        Cursor.reset();
        Statement.reset();
    }

    TNotesWorld World;
};

TEST_F(PerRunStatements, TheNextStatementOfTheShapeTakesTheCursorWithTheTable) {
    const std::vector<TRun>& Runs = StatementCases()[2].Runs;
    const TBVXCursor* Before = nullptr;
    for (size_t i = 0; i < Runs.size(); ++i) {
        const TRun& Run = Runs[i];
        SCOPED_TRACE(Run.Key);
        std::unique_ptr<TBVXStatementManager> Statement = Prepare(OrderedFrom(Run.Key));
        std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
        ASSERT_NE(Cursor, nullptr);
        // The parked cursor lives until taken: the same object is the one
        // taken, not a new one made where a freed one was.
        if (i > 0) {
            EXPECT_EQ(Cursor.get(), Before);
        }
        EXPECT_TRUE(Parked().empty()) << "taken with its table";
        EXPECT_TRUE(World.Registered(*Cursor));
        EXPECT_EQ(Cursor->GetEOF(), Run.Expected.empty());
        EXPECT_EQ(Cursor->GetRowCount(), static_cast<int32_t>(Run.Expected.size()));
        EXPECT_EQ(TNotesWorld::Rows(*Cursor), Run.Expected);
        Cursor->Last();
        Cursor.reset();
        Statement.reset();
        Before = ParkedCursor();
        ASSERT_NE(Before, nullptr) << "parked with the table";
    }
    // What was written meanwhile, by this session and another.
    World.Mine->Run("UPDATE Notes SET Body = 'zero' WHERE ID = 1");
    World.RunInSecondSession({"INSERT INTO Notes VALUES (4, 'four')"});
    ExpectRunAndFree(OrderedFrom(1), {"4 four", "3 three", "2 two", "1 zero"});
}

TEST_F(PerRunStatements, AFailedStatementLeavesTheParkedCursorAsItWas) {
    ExpectRunAndFree(OrderedFrom(2), {"3 three", "2 two"});
    ASSERT_NE(ParkedCursor(), nullptr);
    // A scalar sub-query of more than one row fails the statement, which
    // has the walk's shape.
    std::unique_ptr<TBVXStatementManager> Failing = Prepare(
        "SELECT ID, Body FROM Notes WHERE ID = (SELECT ID FROM Notes N WHERE N.ID >= 1) ORDER BY "
        "Body");
    EXPECT_EQ(CatchEngineError([&] { Failing->Execute(); }).ErrorCode, 1011);
    EXPECT_TRUE(Parked().empty()) << "taken by the failed statement";
    Failing.reset();
    EXPECT_NE(ParkedCursor(), nullptr);
    ExpectRunAndFree(OrderedFrom(1), {"1 one", "3 three", "2 two"});
    ExpectRunAndFree(OrderedFrom(3), {"3 three"});
}

TEST_F(PerRunStatements, AChangedSourceTableServesItsRowsAsTheyAre) {
    ExpectRunAndFree(OrderedFrom(1), {"1 one", "3 three", "2 two"});
    ASSERT_NE(ParkedCursor(), nullptr);
    World.Mine->Run("CREATE INDEX NotesBody ON Notes (Body)");
    World.Mine->Run("INSERT INTO Notes VALUES (4, 'four')");
    ExpectRunAndFree(OrderedFrom(2), {"4 four", "3 three", "2 two"});
    // Its columns made anew with another size: a result of another shape.
    World.Mine->Run("DROP TABLE Notes");
    World.Mine->Run("CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(40))");
    World.Mine->Run("INSERT INTO Notes VALUES (7, 'seven')");
    ExpectRunAndFree(OrderedFrom(1), {"7 seven"});
    ExpectRunAndFree(OrderedFrom(8), {});
}

TEST_F(PerRunStatements, ResultsOfOneShapeOpenAtOnceStayApart) {
    std::unique_ptr<TBVXStatementManager> First = Prepare(OrderedFrom(1));
    std::unique_ptr<TBVXCursor> Low = First->Execute();
    std::unique_ptr<TBVXStatementManager> Second = Prepare(OrderedFrom(3));
    std::unique_ptr<TBVXCursor> High = Second->Execute();
    EXPECT_EQ(TNotesWorld::Rows(*High), TTexts{"3 three"});
    EXPECT_EQ(TNotesWorld::Rows(*Low), (TTexts{"1 one", "3 three", "2 two"}));
    // The second's table and cursor, parked, serve a third statement while
    // the first's cursor reads its own rows.
    High.reset();
    Second.reset();
    const TBVXCursor* Spare = ParkedCursor();
    ASSERT_NE(Spare, nullptr);
    std::unique_ptr<TBVXStatementManager> Third = Prepare(OrderedFrom(2));
    std::unique_ptr<TBVXCursor> Middle = Third->Execute();
    EXPECT_EQ(Middle.get(), Spare);
    EXPECT_EQ(TNotesWorld::Rows(*Middle), (TTexts{"3 three", "2 two"}));
    EXPECT_EQ(TNotesWorld::Rows(*Low), (TTexts{"1 one", "3 three", "2 two"}));
    // The next statement runs while Middle is still open: a table of its own.
    ExpectRunAndFree(OrderedFrom(3), {"3 three"});
    EXPECT_EQ(TNotesWorld::Rows(*Middle), (TTexts{"3 three", "2 two"}));
    const TBVXCursor* Other = ParkedCursor();
    ASSERT_NE(Other, nullptr);
    EXPECT_NE(Other, Middle.get());
    Low.reset();
    First.reset();
    EXPECT_EQ(Parked().size(), 2u) << "each table with its own cursor";
    EXPECT_EQ(TNotesWorld::Rows(*Middle), (TTexts{"3 three", "2 two"}));
}

// The pages of a spare result table's index file stay cached, clean and
// unpinned, while the file holds no page; the statements of its shape that
// take it build their order in those buffers, zeroed, and read their own
// rows in their order, whether they hold fewer rows than the last one, none
// or as many again.
TEST_F(PerRunStatements, AResultsIndexPagesServeTheNextStatementOfTheShape) {
    // Bodies all apart, in an order of their own: several index pages.
    std::map<std::string, int32_t> ByBody = {{"one", 1}, {"two", 2}, {"three", 3}};
    for (int32_t Id = 4; Id <= 600; ++Id) {
        const std::string Body = "n" + std::to_string(100000 + (Id * 37) % 1000);
        World.Mine->Run("INSERT INTO Notes VALUES (" + std::to_string(Id) + ", '" + Body + "')");
        ByBody[Body] = Id;
    }
    auto expected = [&](int32_t Key) {
        TTexts Rows;
        for (const auto& [Body, Id] : ByBody)
            if (Id >= Key) Rows.push_back(std::to_string(Id) + " " + Body);
        return Rows;
    };
    // The buffers the spare's index file holds.
    auto spareIndexBuffers = [&] {
        std::set<const TBVXTableFileBuffer*> Held;
        auto* Database = dynamic_cast<TBVXLocalDatabaseManager*>(World.Mine->Database);
        if (!Database || Database->SpareResultTables.size() != 1)
            throw std::logic_error("not one spare result table");
        auto& Files = dynamic_cast<TBVXTableManager&>(*Database->SpareResultTables[0].Manager);
        const TBVXIndexManager& Index = *Files.IndexManager;
        EXPECT_EQ(Index.GetBlockCount(), 0) << "emptied";
        for (const TBVXTableFileBuffer* Buffer = Index.LeastRecent; Buffer;
             Buffer = Buffer->Newer) {
            EXPECT_FALSE(Buffer->Modified || Buffer->Pending);
            EXPECT_EQ(Buffer->PinCount, 0);
            Held.insert(Buffer);
        }
        EXPECT_EQ(Held.size(), static_cast<size_t>(Index.BufferCount));
        return Held;
    };
    ExpectRunAndFree(OrderedFrom(1), expected(1));
    const std::set<const TBVXTableFileBuffer*> First = spareIndexBuffers();
    ASSERT_GE(First.size(), 3u) << "several pages";
    for (const int32_t Key : {300, 590, 700, 1, 2}) {
        SCOPED_TRACE(Key);
        ExpectRunAndFree(OrderedFrom(Key), expected(Key));
        EXPECT_EQ(spareIndexBuffers(), First) << "the same buffers, none made";
    }
    // Rows written meanwhile are read in their order.
    World.Mine->Run("UPDATE Notes SET Body = 'a' WHERE ID = 500");
    ByBody.erase("n" + std::to_string(100000 + (500 * 37) % 1000));
    ByBody["a"] = 500;
    ExpectRunAndFree(OrderedFrom(450), expected(450));
}

TEST_F(PerRunStatements, NothingIsParkedInATransactionAndTheDatabaseClosesWithSpares) {
    ExpectRunAndFree(OrderedFrom(1), {"1 one", "3 three", "2 two"});
    ASSERT_NE(ParkedCursor(), nullptr);
    World.Mine->Start();
    EXPECT_TRUE(Parked().empty()) << "dropped as the transaction starts";
    ExpectRunAndFree(OrderedFrom(2), {"3 three", "2 two"});
    EXPECT_TRUE(Parked().empty());
    World.Mine->Rollback();
    ExpectRunAndFree(OrderedFrom(2), {"3 three", "2 two"});
    ASSERT_NE(ParkedCursor(), nullptr);
    // The database's close frees the parked cursor with its table.
    World.Mine->Use("Notes");
    ExpectRunAndFree(OrderedFrom(3), {"3 three"});
}

// A statement whose select list, grouping, order and tables are those of
// the last one takes its spare by that image alone; its rows and columns are
// those of a table defined anew.
TEST_F(PerRunStatements, TheSameDefinitionTakesTheSpareWithoutATableDefined) {
    ExpectRunAndFree(OrderedFrom(1), {"1 one", "3 three", "2 two"});
    const std::vector<std::string> First = Definitions();
    ASSERT_EQ(First.size(), 1u);
    EXPECT_FALSE(First[0].empty());
    const TBVXCursor* Spare = ParkedCursor();
    std::unique_ptr<TBVXStatementManager> Statement = Prepare(OrderedFrom(2));
    std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
    EXPECT_EQ(Cursor.get(), Spare) << "taken by its definition";
    EXPECT_EQ(TNotesWorld::Rows(*Cursor), (TTexts{"3 three", "2 two"}));
    Cursor.reset();
    Statement.reset();
    EXPECT_EQ(Definitions(), First);
    // Another select list: a table of its own shape, defined and parked
    // beside the first.
    std::unique_ptr<TBVXStatementManager> Other =
        Prepare("SELECT Body, ID FROM Notes WHERE ID >= 2 ORDER BY Body");
    std::unique_ptr<TBVXCursor> Swapped = Other->Execute();
    EXPECT_NE(Swapped.get(), Spare);
    const TTexts Rows = TNotesWorld::Rows(*Swapped);
    EXPECT_EQ(Rows, (TTexts{"three 3", "two 2"}));
    Swapped.reset();
    Other.reset();
    const std::vector<std::string> Both = Definitions();
    ASSERT_EQ(Both.size(), 2u);
    EXPECT_NE(Both[0], Both[1]);
}

// What the source table's definition gives the result (a column's size and
// type, its source's key) follows every change of the table between runs,
// by this session, another one or another process; rows as they are.
TEST_F(PerRunStatements, TheResultFollowsTheSourceDefinitionBetweenRuns) {
    struct TChange {
        const char* Name;
        int Where;  // 0 this session, 1 another session, 2 another process
        TTexts Texts;
        int32_t BodyLength;
        bool KeyedID;
        TTexts Expected;
    };
    const std::vector<TChange> Changes = {
        {"a longer column",
         0,
         {"ALTER TABLE Notes ALTER COLUMN Body AS VARCHAR(60)"},
         60,
         true,
         {"1 one", "3 three", "2 two"}},
        {"a longer column by another session",
         1,
         {"ALTER TABLE Notes ALTER COLUMN Body AS VARCHAR(70)"},
         70,
         true,
         {"1 one", "3 three", "2 two"}},
        {"a longer column by another process",
         2,
         {"ALTER TABLE Notes ALTER COLUMN Body AS VARCHAR(80)",
          "INSERT INTO Notes VALUES (4, "
          "'four')"},
         80,
         true,
         {"4 four", "1 one", "3 three", "2 two"}},
        {"made anew without a key by another process",
         2,
         {"DROP TABLE Notes", "CREATE TABLE Notes (ID INTEGER, Body VARCHAR(80))",
          "INSERT INTO Notes VALUES (5, 'five')"},
         80,
         false,
         {"5 five"}},
        {"made anew with its key by another session",
         1,
         {"DROP TABLE Notes", "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(80))",
          "INSERT INTO Notes VALUES (6, 'six')"},
         80,
         true,
         {"6 six"}},
    };
    auto expectDefinition = [&](int32_t Length, bool Keyed, const TTexts& Expected) {
        std::unique_ptr<TBVXStatementManager> Statement = Prepare(OrderedFrom(1));
        std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
        ASSERT_NE(Cursor, nullptr);
        auto* Body = static_cast<TBVXColumn*>(Cursor->Columns->FindByName("Body", true));
        auto* ID = static_cast<TBVXColumn*>(Cursor->Columns->FindByName("ID", true));
        EXPECT_EQ(Body->Length, Length);
        EXPECT_EQ(ID->SourceInPrimaryKey, Keyed);
        EXPECT_EQ(TNotesWorld::Rows(*Cursor), Expected);
    };
    expectDefinition(20, true, {"1 one", "3 three", "2 two"});
    expectDefinition(20, true, {"1 one", "3 three", "2 two"});
    for (const TChange& Change : Changes) {
        SCOPED_TRACE(Change.Name);
        if (Change.Where == 0) {
            for (const std::string& Text : Change.Texts) World.Mine->Run(Text);
        } else if (Change.Where == 1) {
            World.RunInSecondSession(Change.Texts);
        } else {
            int Status = -1;
            EXPECT_EQ(RunInChildProcess(World.Folder.Path, "Notes", Change.Texts, Status), 1);
            EXPECT_EQ(Status, 0);
        }
        expectDefinition(Change.BodyLength, Change.KeyedID, Change.Expected);
        expectDefinition(Change.BodyLength, Change.KeyedID, Change.Expected);
    }
}

}  // namespace
}  // namespace statementcursors_test
}  // namespace dbengine::testing
