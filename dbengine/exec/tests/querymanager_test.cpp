// The execution manager's plan text, and the query manager's results: the
// choice of a sensitive or insensitive result, reuse and regeneration, RANGE,
// INTO, the scalar check, the plan texts and the result tables.
#include "dbengine/exec/querymanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/parser.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablefiles.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine {
namespace querymanager_test {
namespace {

std::string Repeat(const std::string& Text, int32_t Count) {
    std::string out;
    for (int32_t i = 0; i < Count; ++i) out += Text;
    return out;
}

// ---------------------------------------------------------------------------
// Plan lines

TEST(ExecutionPlanLines, LinesAreJoinedWithCrLfAndEmptyLinesKept) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // "" adds an empty line
        std::string expected;
    };
    const Case cases[] = {
        {"one line", {"Source Tables"}, "Source Tables"},
        {"two lines", {"a", "b"}, "a\r\nb"},
        {"an empty line between", {"a", "", "b"}, "a\r\n\r\nb"},
        {"an empty first line", {"", "x"}, "\r\nx"},
        {"two empty lines at the end", {"a", "", ""}, "a\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBVXExecutionManager manager(nullptr, nullptr);
        for (const std::string& line : c.lines) manager.AddPlanLine(line, true);
        std::string text;
        manager.GetPlan(text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ExecutionPlanLines, WrappedAtEightyAtABlankOrComma) {
    TBVXExecutionManager manager(nullptr, nullptr);
    // Sixteen words of four letters fill eighty columns with their blanks.
    const std::string words = Repeat("abcd ", 15) + "abcd";
    manager.AddPlanLine(words + " efgh", true);
    manager.AddPlanLine(Repeat("x", 100), true);  // no break character: left long
    manager.AddPlanLine(words + " efgh", false);  // not wrapped when not asked
    std::string text;
    manager.GetPlan(text);
    EXPECT_EQ(text, words + "\r\nefgh\r\n" + Repeat("x", 100) + "\r\n" + words + " efgh");
}

TEST(ExecutionPlanLines, ClearStartsAFreshPlanAndSetPlanReplacesIt) {
    TBVXExecutionManager manager(nullptr, nullptr);
    manager.AddPlanLine("old", false);
    manager.ClearPlan();
    manager.AddPlanLine("new", false);  // no CR LF before the first line again
    std::string text;
    manager.GetPlan(text);
    EXPECT_EQ(text, "new");
    manager.SetPlan("kept\r\nplan");
    manager.AddPlanLine("more", false);
    manager.GetPlan(text);
    EXPECT_EQ(text, "kept\r\nplan\r\nmore");
}

TEST(ExecutionPlanLines, ExecuteClearsTheCountersOfTheLastRun) {
    TBVXExecutionManager manager(nullptr, nullptr);
    manager.RowsAffected = 12;
    manager.ExecutionTime = 40;
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 0);
    EXPECT_EQ(manager.ExecutionTime, 0);
}

// ---------------------------------------------------------------------------
// Queries against a small database

// The rows of a result without ORDER BY, in a fixed order.
std::vector<std::vector<std::string>> Sorted(std::vector<std::vector<std::string>> Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

using testing::TQueryWorld;
using testing::TWorldQuery;
using testing::TWorldRow;
using TRows = std::vector<std::vector<std::string>>;

// Orders(ID, Customer, Qty) with ten rows, ID 1..10, Qty = 10 x ID, the
// customers "A" and "B" in turn; Customers(Name, City) with "A" and "B".
class QueryManagerTest : public ::testing::Test {
  protected:
    QueryManagerTest() {
        World.AddTable("Orders", {"ID INTEGER", "Customer VARCHAR(20)", "Qty INTEGER"}, {"ID"});
        std::vector<TWorldRow> orders;
        for (int i = 1; i <= 10; ++i) orders.push_back({i, i % 2 ? "A" : "B", 10 * i});
        World.Insert("Orders", orders);
        World.AddTable("Customers", {"Name VARCHAR(20)", "City VARCHAR(20)"}, {"Name"});
        World.Insert("Customers", {{"A", "Oslo"}, {"B", "Rome"}});
    }

    TRows Rows(const TWorldQuery& Run) {
        return Run.Cursor ? TQueryWorld::Rows(*Run.Cursor) : TRows{};
    }

    TQueryWorld World;
};

TEST_F(QueryManagerTest, OneTableWithASimpleWhereIsSensitiveAndUpdatable) {
    TWorldQuery run = World.RunQuery("SELECT ID, Qty FROM Orders WHERE Qty > 80", true);
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_TRUE(run.Manager->Sensitive);
    EXPECT_FALSE(run.Cursor->ReadOnly);
    EXPECT_EQ(Rows(run), (TRows{{"9", "90"}, {"10", "100"}}));
    EXPECT_EQ(run.Manager->RowsAffected, 2);
    // A row changed through the cursor is in the table at once and leaves
    // the result when it no longer passes the condition.
    std::unique_ptr<TBVXCursorRow> row = run.Cursor->CreateRow();
    run.Cursor->First();
    run.Cursor->GetCurrentRow(*row, false);
    row->RowValues->RowValue(3)->SetAsInteger(5);
    run.Cursor->UpdateRow(*row);
    EXPECT_EQ(Rows(run), (TRows{{"10", "100"}}));
    TWorldQuery check = World.RunQuery("SELECT Qty FROM Orders WHERE ID = 9", false);
    EXPECT_EQ(Rows(check), (TRows{{"5"}}));
}

TEST_F(QueryManagerTest, ComputedItemsOfASensitiveResultAreComputedPerRow) {
    TWorldQuery run =
        World.RunQuery("SELECT ID, Qty * 2 AS Twice, Customer FROM Orders WHERE ID > 8", true);
    ASSERT_NE(run.Cursor, nullptr);
    ASSERT_TRUE(run.Manager->Sensitive);
    EXPECT_EQ(Rows(run), (TRows{{"9", "180", "A"}, {"10", "200", "B"}}));
    // The computed item has a column of its own below every column ID; the
    // cursor column carries the item's alias.
    TBVXCursorColumn* twice = run.Cursor->CursorColumns->GetItem(1);
    EXPECT_EQ(twice->Name, "Twice");
    EXPECT_EQ(twice->GetSourceColumn()->Name, "__Column-1");
    EXPECT_EQ(twice->ColumnID, -1);
    // A plain column names its source.
    EXPECT_EQ(run.Cursor->CursorColumns->GetItem(0)->GetSourceColumn()->SourceColumnName,
              "Orders.ID");
    // A change through the cursor is computed again when read.
    std::unique_ptr<TBVXCursorRow> row = run.Cursor->CreateRow();
    run.Cursor->First();
    run.Cursor->GetCurrentRow(*row, false);
    row->RowValues->RowValue(3)->SetAsInteger(7);
    run.Cursor->UpdateRow(*row);
    EXPECT_EQ(Rows(run), (TRows{{"9", "14", "A"}, {"10", "200", "B"}}));
    // Computed values may read anything: such a cursor always refreshes.
    EXPECT_TRUE(run.Cursor->NeedsRefresh());
    TWorldQuery plain = World.RunQuery("SELECT ID FROM Orders WHERE ID > 8", true);
    ASSERT_TRUE(plain.Manager->Sensitive);
    EXPECT_FALSE(plain.Cursor->NeedsRefresh());
    World.Insert("Orders", {{11, "C", 1}});
    EXPECT_TRUE(plain.Cursor->NeedsRefresh());
    EXPECT_TRUE(plain.Cursor->Refresh());
    EXPECT_EQ(Rows(plain), (TRows{{"9"}, {"10"}, {"11"}}));
}

// A walk over a sensitive result steps without reading the file headers:
// rows this session writes during the walk still show at the next steps.
TEST_F(QueryManagerTest, StepsOfASensitiveResultSeeTheSessionsOwnWrites) {
    TWorldQuery run = World.RunQuery("SELECT ID FROM Orders WHERE ID > 7", true);
    ASSERT_NE(run.Cursor, nullptr);
    ASSERT_TRUE(run.Manager->Sensitive);
    std::unique_ptr<TBVXCursorRow> row = run.Cursor->CreateRow();
    auto current = [&] {
        run.Cursor->GetCurrentRow(*row, false);
        const int32_t column = run.Cursor->CursorColumns->GetItem(0)->GetSourceColumn()->Position;
        return row->RowValues->RowValue(column)->GetAsInteger();
    };
    run.Cursor->First();
    EXPECT_EQ(current(), 8);
    World.Insert("Orders", {{11, "C", 1}});
    run.Cursor->Next();
    EXPECT_EQ(current(), 9);
    run.Cursor->Next();
    EXPECT_EQ(current(), 10);
    run.Cursor->Next();
    ASSERT_FALSE(run.Cursor->GetEOF());
    EXPECT_EQ(current(), 11);
    run.Cursor->Next();
    EXPECT_TRUE(run.Cursor->GetEOF());
}

TEST_F(QueryManagerTest, ALiveViewGivesASensitiveResultOnItsTable) {
    World.AddView("Mid", "SELECT ID, Qty FROM Orders WHERE Qty > 30", true);
    World.AddView("Low", "SELECT ID, Qty FROM Mid WHERE Qty < 90", true);
    TWorldQuery run = World.RunQuery("SELECT ID, Qty FROM Low WHERE ID < 7", true);
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_TRUE(run.Manager->Sensitive);
    EXPECT_FALSE(run.Cursor->ReadOnly);
    EXPECT_EQ(Rows(run), (TRows{{"4", "40"}, {"5", "50"}, {"6", "60"}}));
    // The table read through both views is a source of the query.
    ASSERT_EQ(run.Manager->SourceManagers.size(), 1u);
    // A change to the table shows at the next execution.
    World.Insert("Orders", {{0, "C", 35}});
    bool executed = false;
    std::unique_ptr<TBVXLocalCursor> cursor;
    run.Manager->ExecuteQuery(true, "Again", false, executed, cursor, false, false);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Rows(TWorldQuery{run.Manager, cursor.get(), true}),
              (TRows{{"0", "35"}, {"4", "40"}, {"5", "50"}, {"6", "60"}}));
}

TEST_F(QueryManagerTest, DistinctJoinGroupingAndSetOperationsAreInsensitiveAndReadOnly) {
    struct Case {
        const char* text;
        bool requestSensitive;
        TRows rows;
    };
    const Case cases[] = {
        {"SELECT DISTINCT Customer FROM Orders", true, {{"A"}, {"B"}}},
        {"SELECT City FROM Orders, Customers WHERE Customer = Name AND ID < 3",
         true,
         {{"Oslo"}, {"Rome"}}},
        {"SELECT Customer, COUNT(*) FROM Orders GROUP BY Customer", true, {{"A", "5"}, {"B", "5"}}},
        {"SELECT Name FROM Customers UNION SELECT Customer FROM Orders", true, {{"A"}, {"B"}}},
        // Without the request even a one-table query is generated.
        {"SELECT ID FROM Orders WHERE ID < 3", false, {{"1"}, {"2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TWorldQuery run = World.RunQuery(c.text, c.requestSensitive);
        ASSERT_NE(run.Cursor, nullptr);
        EXPECT_FALSE(run.Manager->Sensitive);
        EXPECT_TRUE(run.Cursor->ReadOnly);
        EXPECT_EQ(Sorted(Rows(run)), c.rows);
    }
}

TEST_F(QueryManagerTest, AnUnchangedResultIsReusedWithoutPlanLines) {
    TWorldQuery run = World.RunQuery("SELECT DISTINCT Customer FROM Orders", true, true);
    const std::string plan = TQueryWorld::Plan(*run.Manager);
    ASSERT_FALSE(plan.empty());
    bool executed = true;
    std::unique_ptr<TBVXLocalCursor> cursor;
    ASSERT_TRUE(run.Manager->ExecuteQuery(true, "Again", false, executed, cursor, false, false));
    EXPECT_FALSE(executed);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Sorted(TQueryWorld::Rows(*cursor)), (TRows{{"A"}, {"B"}}));
    // The plan of the last generation stays as it was, footer included.
    EXPECT_EQ(TQueryWorld::Plan(*run.Manager), plan);
}

TEST_F(QueryManagerTest, AChangedSourceRegeneratesTheResult) {
    // An order of the customer "C", who is not in Customers yet.
    World.Insert("Orders", {{11, "C", 5}});
    World.AddView("BigOrders", "SELECT DISTINCT Customer, Qty FROM Orders WHERE Qty > 50");
    struct Case {
        const char* name;
        const char* text;
        std::function<void()> change;
        TRows before;
        TRows after;
    };
    const Case cases[] = {
        {"a FROM table",
         "SELECT DISTINCT Customer FROM Orders WHERE Qty > 50",
         [&] {
             World.Insert("Orders", {{12, "D", 500}});
         },
         {{"A"}, {"B"}},
         {{"A"}, {"B"}, {"D"}}},
        {"a table read through a view",
         "SELECT DISTINCT Customer FROM BigOrders",
         [&] {
             World.Insert("Orders", {{13, "E", 500}});
         },
         {{"A"}, {"B"}, {"D"}},
         {{"A"}, {"B"}, {"D"}, {"E"}}},
        {"a table read by a sub-query",
         "SELECT DISTINCT Qty FROM Orders WHERE ID <= (SELECT COUNT(*) FROM Customers)",
         [&] {
             World.Insert("Customers", {{"C", "Paris"}});
         },
         {{"10"}, {"20"}},
         {{"10"}, {"20"}, {"30"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWorldQuery run = World.RunQuery(c.text, true);
        EXPECT_EQ(Sorted(Rows(run)), c.before);
        bool executed = true;
        std::unique_ptr<TBVXLocalCursor> cursor;
        run.Manager->ExecuteQuery(true, "R", false, executed, cursor, true, false);
        EXPECT_FALSE(executed) << "unchanged sources need no generation";
        c.change();
        cursor.reset();
        run.Manager->ExecuteQuery(true, "R", false, executed, cursor, true, false);
        EXPECT_TRUE(executed);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(Sorted(TQueryWorld::Rows(*cursor)), c.after);
    }
}

// A SELECT that may hold "?" parameters and INTO, as an application's
// statement may.
class TParameterStatement : public TBVXCatalogStatement {
  public:
    using TBVXCatalogStatement::TBVXCatalogStatement;
    TBVXExprToken* Parse() override {
        return ParseWith(&TBVXExprParser::ParseStatement, BVX_CATALOG_STATEMENT_FLAGS |
                                                              ppDynamicParameters |
                                                              ppOutputParameters | ppInto);
    }
};

// A query manager of the tests' own over such a statement; its cursor goes
// before the manager, and the manager before the statement.
class OwnQuery {
  public:
    OwnQuery(TQueryWorld& AWorld, const std::string& Text, bool RequestSensitive = false,
             bool RequestPlan = false)
        : World(AWorld), Statement(std::make_unique<TParameterStatement>(nullptr)) {
        Statement->SetCatalog(&World.Catalog());
        Statement->SetText(Text);
        Statement->Compile();
        Tree = Statement->Tree;
        World.Evaluator().PrepareTree(Tree);
        Manager = std::make_unique<TBVXQueryManager>(&World.Evaluator(), Tree);
        Manager->RequestSensitive = RequestSensitive;
        Manager->RequestPlan = RequestPlan;
    }
    ~OwnQuery() {
        Cursor.reset();
        Manager.reset();
        World.Evaluator().ReleaseTree(Tree);
    }

    // The value of the Index-th "?" of the query.
    TBVXValue& Parameter(int32_t Index) {
        TBVXExprToken* declaration = ItemAt(ItemAt(Tree, kQueryParameters), Index);
        if (!declaration) throw std::logic_error("no such parameter");
        World.Evaluator().PrepareTokenValue(declaration);
        return *declaration->Value;
    }
    // A new execution; the answer tells whether the result was made anew.
    // With Timed, the session's progress run covers the execution and the
    // answer is ExecuteQuery's (false when progress stopped it).
    bool Run(bool Timed = false) {
        if (!Prepared) Manager->Prepare();
        Prepared = true;
        bool executed = false;
        const bool completed =
            Manager->ExecuteQuery(true, "Result", Timed, executed, Cursor, false, false);
        return Timed ? completed : executed;
    }
    TRows Rows() { return Cursor ? TQueryWorld::Rows(*Cursor) : TRows{}; }
    std::string Plan() { return TQueryWorld::Plan(*Manager); }

    TQueryWorld& World;
    std::unique_ptr<TParameterStatement> Statement;
    TBVXExprToken* Tree = nullptr;
    std::unique_ptr<TBVXQueryManager> Manager;
    std::unique_ptr<TBVXLocalCursor> Cursor;
    bool Prepared = false;
};

TEST_F(QueryManagerTest, AParameterRegeneratesAtEveryNewExecution) {
    OwnQuery query(World, "SELECT DISTINCT Customer FROM Orders WHERE Qty > ?", true);
    query.Parameter(0).SetAsInteger(80);
    EXPECT_TRUE(query.Run());
    EXPECT_EQ(Sorted(query.Rows()), (TRows{{"A"}, {"B"}}));
    query.Parameter(0).SetAsInteger(90);
    EXPECT_TRUE(query.Run());
    EXPECT_EQ(query.Rows(), (TRows{{"B"}}));
    // The tables did not change, yet the result is made again.
    EXPECT_TRUE(query.Run());
    EXPECT_EQ(query.Rows(), (TRows{{"B"}}));
}

// A query prepared, its tables changed by the session, then executed: the
// execution sees the tables as they are then, whatever the preparation's
// opening of the FROM tables read (their first rows among them).
TEST_F(QueryManagerTest, AChangeBetweenPreparingAndTheFirstExecutionIsSeen) {
    const auto run = [&](const std::string& Text) {
        TBVXLocalStatementManager& statement = World.Prepare(Text);
        World.ExecuteStatement(statement);
        World.Free(statement);
    };
    struct Case {
        const char* text;
        std::function<void()> change;
        TRows rows;
    };
    const Case cases[] = {
        {"SELECT ID FROM Orders WHERE ID <= 3", [] {}, {{"1"}, {"2"}, {"3"}}},
        {"SELECT ID FROM Orders WHERE Qty > 80",
         [&] {
             World.Insert("Orders", {{0, "A", 900}});
         },
         {{"0"}, {"10"}, {"9"}}},
        {"SELECT COUNT(*) FROM Orders",
         [&] {
             World.Insert("Orders", {{-1, "B", 1}});
         },
         {{"12"}}},
        {"SELECT MIN(ID) FROM Orders",
         [&] {
             World.Insert("Orders", {{-2, "B", 2}});
         },
         {{"-2"}}},
        {"SELECT ID, Qty FROM Orders WHERE ID < 3",
         [&] {
             run("DELETE FROM Orders WHERE ID < 1");
             run("UPDATE Orders SET Qty = 7 WHERE ID = 1");
         },
         {{"1", "7"}, {"2", "20"}}},
        {"SELECT ID FROM Orders",
         [&] { run("DELETE FROM Orders WHERE ID = 1"); },
         {{"10"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}}},
        {"SELECT o.ID, c.City FROM Orders o, Customers c WHERE c.Name = o.Customer AND o.ID < 4",
         [&] { run("UPDATE Customers SET City = 'Bergen' WHERE Name = 'B'"); },
         {{"2", "Bergen"}, {"3", "Oslo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OwnQuery query(World, c.text);
        query.Manager->Prepare();
        query.Prepared = true;
        c.change();
        EXPECT_TRUE(query.Run());
        EXPECT_EQ(Sorted(query.Rows()), c.rows);
        // A second execution over the tables as they are now.
        query.Cursor.reset();
        query.Run();
        EXPECT_EQ(Sorted(query.Rows()), c.rows);
    }
}

class RangeTest : public QueryManagerTest {
  protected:
    RangeTest() {
        World.AddTable("Numbers", {"N INTEGER"}, {"N"});
        World.InsertGenerated("Numbers", 100, [](int32_t I, TWorldRow& Row) { Row = {I + 1}; });
    }
};

TEST_F(RangeTest, TheRowsBetweenTheRangeLimits) {
    struct Case {
        const char* text;
        bool requestSensitive;
        TRows rows;
    };
    const Case cases[] = {
        {"SELECT N FROM Numbers RANGE 5 TO 10", false, {{"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"10"}}},
        {"SELECT N FROM Numbers RANGE 5 TO 10", true, {{"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"10"}}},
        {"SELECT N FROM Numbers RANGE 0 TO 3", false, {{"1"}, {"2"}, {"3"}}},
        {"SELECT N FROM Numbers WHERE N > 97 RANGE 2", false, {{"99"}, {"100"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TWorldQuery run = World.RunQuery(c.text, c.requestSensitive);
        EXPECT_EQ(Rows(run), c.rows);
        EXPECT_EQ(run.Manager->RowsAffected, static_cast<int32_t>(c.rows.size()));
    }
}

TEST_F(RangeTest, ALargerRangeEndContinuesTheStoredRowsUnderTheCachedPlanNote) {
    OwnQuery query(World, "SELECT N FROM Numbers RANGE 1 TO ?", false, true);
    query.Parameter(0).SetAsInteger(10);
    EXPECT_TRUE(query.Run());
    EXPECT_EQ(query.Rows().size(), 10u);
    EXPECT_EQ(query.Manager->GeneratedRangeEnd, 10);
    const std::string first = query.Plan();
    query.Parameter(0).SetAsInteger(20);
    EXPECT_TRUE(query.Run());
    EXPECT_TRUE(query.Manager->ContinueGeneration);
    TRows expected;
    for (int i = 1; i <= 20; ++i) expected.push_back({std::to_string(i)});
    EXPECT_EQ(query.Rows(), expected);
    const std::string note =
        std::string(80, '=') +
        "\r\nCached Execution Plan:  The query result set was cached from the last execution"
        "\r\nand this is a copy of the execution plan from the last actual execution of the"
        "\r\nquery.  This is due to the fact that the source tables referenced by the query"
        "\r\nhad not changed since the last execution.\r\n" +
        std::string(80, '=') + "\r\n\r\n";
    const std::string second = query.Plan();
    EXPECT_EQ(second.substr(0, note.size() + first.size()), note + first);
    const std::string footer = std::string(80, '=') + "\r\n20 row(s) returned in 0 secs\r\n" +
                               std::string(80, '=') + "\r\n";
    ASSERT_GE(second.size(), footer.size());
    EXPECT_EQ(second.substr(second.size() - footer.size()), footer);
}

TEST_F(QueryManagerTest, IntoAssignsTheFirstRowAndGivesNoCursor) {
    OwnQuery query(World, "SELECT Customer, Qty INTO ?, ? FROM Orders WHERE ID = 4");
    query.Run();
    EXPECT_EQ(query.Cursor, nullptr);
    EXPECT_EQ(query.Parameter(0).GetAsString(), "B");
    EXPECT_EQ(query.Parameter(1).GetAsInteger(), 40);
    EXPECT_EQ(query.Manager->RowsAffected, 1);
}

TEST_F(QueryManagerTest, AScalarSubQueryOfTwoRowsRaises1011) {
    TWorldQuery one = World.RunQuery(
        "SELECT DISTINCT ID FROM Orders WHERE Qty = (SELECT Qty FROM Orders WHERE ID = 9)");
    EXPECT_EQ(Rows(one), (TRows{{"9"}}));
    try {
        World.RunQuery(
            "SELECT DISTINCT ID FROM Orders WHERE Qty = (SELECT Qty FROM Orders WHERE ID > 8)");
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1011);
        EXPECT_NE(std::string(e.what()).find("A scalar query can only return a single value"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(QueryManagerTest, ResultTablesOfOneNameAreNumberedAndTheirFilesGoWithThem) {
    // Result files stay in memory up to the spill size; past it they move to
    // the session's folder of temporary tables.
    auto& spill =
        dynamic_cast<TBVXSpillFileManager&>(*World.Session().EngineManager->ResultFileManager);
    const int64_t spillSize = spill.SpillSize;
    auto first = std::make_unique<OwnQuery>(World, "SELECT DISTINCT Customer FROM Orders");
    OwnQuery second(World, "SELECT DISTINCT Qty FROM Orders");
    first->Tree->Name = "Report";
    second.Tree->Name = "Report";
    first->Run();
    spill.SpillSize = 256;
    second.Run();
    spill.SpillSize = spillSize;
    ASSERT_NE(first->Manager->ResultDefinition, nullptr);
    ASSERT_NE(second.Manager->ResultDefinition, nullptr);
    EXPECT_EQ(first->Manager->ResultDefinition->Name, "Report1");
    EXPECT_EQ(second.Manager->ResultDefinition->Name, "Report2");
    const std::string stored = first->Manager->ResultDefinition->StoredName;
    const std::string spilled = second.Manager->ResultDefinition->StoredName;
    EXPECT_NE(stored, spilled);
    auto filesOf = [&](const std::string& Name) {
        int count = 0;
        for (const auto& entry :
             std::filesystem::directory_iterator(World.Session().Settings->TempTablesPath()))
            if (entry.path().filename().string().rfind(Name + ".", 0) == 0) ++count;
        return count;
    };
    EXPECT_EQ(filesOf(stored), 0);
    EXPECT_GT(filesOf(spilled), 0);
    // Both read the same, in memory or on disk.
    TRows quantities;
    for (int qty = 10; qty <= 100; qty += 10) quantities.push_back({std::to_string(qty)});
    EXPECT_EQ(Sorted(second.Rows()), Sorted(quantities));
    EXPECT_EQ(Sorted(first->Rows()), World.Result("SELECT DISTINCT Customer FROM Orders", true));
    first.reset();
    EXPECT_EQ(World.Catalog().DefaultSchema->TemporaryTables->FindByName("Report1", false),
              nullptr);
    EXPECT_GT(filesOf(spilled), 0);
    second.Cursor.reset();
    second.Manager.reset();
    EXPECT_EQ(filesOf(spilled), 0);
}

TEST_F(QueryManagerTest, ResultsReadTheSameInMemoryAndMovedToDisk) {
    auto& spill =
        dynamic_cast<TBVXSpillFileManager&>(*World.Session().EngineManager->ResultFileManager);
    const int64_t spillSize = spill.SpillSize;
    // The rows forward, the cursor's count and how many rows a walk back
    // from the last one meets.
    struct TRead {
        TRows Forward;
        int32_t Count = 0;
        int32_t Back = 0;
        bool operator==(const TRead&) const = default;
    };
    auto read = [&](const char* Text, int64_t Size) {
        spill.SpillSize = Size;
        TWorldQuery run = World.RunQuery(Text);
        spill.SpillSize = spillSize;
        TRead result;
        if (!run.Cursor) return result;
        result.Forward = Rows(run);
        result.Count = run.Cursor->GetRowCount();
        run.Cursor->Last();
        while (!run.Cursor->GetBOF()) {
            ++result.Back;
            run.Cursor->Prior();
        }
        World.Release(run);
        return result;
    };
    const char* const texts[] = {
        "SELECT ID, Qty FROM Orders ORDER BY Qty DESC",
        "SELECT Customer, COUNT(*), SUM(Qty) FROM Orders GROUP BY Customer",
        "SELECT DISTINCT Customer FROM Orders",
        "SELECT o.ID, c.City FROM Orders o, Customers c WHERE c.Name = o.Customer ORDER BY o.ID",
        "SELECT ID FROM Orders WHERE Qty > 1000",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const TRead inMemory = read(text, spillSize);
        const TRead onDisk = read(text, 0);
        EXPECT_EQ(onDisk, inMemory);
        EXPECT_EQ(inMemory.Back, static_cast<int32_t>(inMemory.Forward.size()));
    }
}

// Results several times larger than their row cache (the rows are written
// to the result's file beside the cache and read back in the ordering
// index's order; groups change after their rows were written), plain and
// enciphered, in memory and moved to disk, run
// twice (the second run takes the first one's table) and after a failed
// run of the same shape: the rows in order, the count, the walk back from
// the last row and both ends.
TEST_F(QueryManagerTest, ResultsLargerThanTheirRowCacheReadInTheirOrderBothWays) {
    constexpr int kRows = 3000;
    struct TBigRow {
        int Id, Grp;
        std::string Name;
        const char* Note;  // nullptr: NULL
        std::string NoteText;
    };
    std::vector<TBigRow> big;
    for (int i = 0; i < kRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "name %04d ", (i * 7919) % 2500);
        big.push_back({i + 1, (i * 37) % 500, name + std::string(100, 'x'), nullptr,
                       "note " + std::to_string(i + 1)});
    }
    for (TBigRow& row : big)
        if (row.Id % 7 == 0) row.Note = row.NoteText.c_str();
    auto sortedBy = [&](auto Less) {
        std::vector<TBigRow> rows = big;
        std::stable_sort(rows.begin(), rows.end(), Less);
        return rows;
    };
    TRows byName, byGroup, joined, names;
    for (const TBigRow& r : sortedBy([](const TBigRow&A, const TBigRow&B) {
             return A.Name != B.Name ? A.Name > B.Name : A.Id < B.Id;
         }))
        byName.push_back({std::to_string(r.Id), r.Name});
    for (const TBigRow& r : sortedBy([](const TBigRow&A, const TBigRow&B) {
             return A.Grp != B.Grp ? A.Grp < B.Grp : A.Id < B.Id;
         }))
        byGroup.push_back({std::to_string(r.Id), r.Note ? r.Note : "NULL"});
    for (auto r = big.rbegin(); r != big.rend(); ++r)
        joined.push_back({std::to_string(r->Id), big[static_cast<size_t>(r->Grp)].Name});
    for (const TBigRow& r : big) names.push_back({r.Name});
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Per name: its row count and lowest ID (the groups change after their
    // rows were written).
    std::map<std::string, std::pair<int, int>> groups;
    for (const TBigRow& r : big) {
        auto [at, added] = groups.try_emplace(r.Name, 1, r.Id);
        if (!added) {
            ++at->second.first;
            at->second.second = std::min(at->second.second, r.Id);
        }
    }
    TRows grouped;
    for (const auto& [name, counts] : groups)
        grouped.push_back({name, std::to_string(counts.first), std::to_string(counts.second)});

    auto& spill =
        dynamic_cast<TBVXSpillFileManager&>(*World.Session().EngineManager->ResultFileManager);
    const int64_t spillSize = spill.SpillSize;
    for (const bool encrypted : {false, true}) {
        const std::string table = encrypted ? "SecretBig" : "Big";
        SCOPED_TRACE(table);
        World.AddTable(table, {"ID INTEGER", "Name VARCHAR(120)", "Grp INTEGER", "Note CLOB"},
                       {"ID"}, {}, encrypted);
        World.InsertGenerated(table, kRows, [&](int32_t I, TWorldRow& Row) {
            const TBigRow& r = big[static_cast<size_t>(I)];
            Row = {r.Id, r.Name, r.Grp, r.Note};
        });
        struct TCase {
            std::string Text;
            const TRows& Expected;
            bool Sort;  // the text fixes no order
        };
        const TCase cases[] = {
            {"SELECT ID, Name FROM " + table + " ORDER BY Name DESC, ID", byName, false},
            {"SELECT ID, Note FROM " + table + " ORDER BY Grp, ID", byGroup, false},
            {"SELECT b.ID, c.Name FROM " + table + " b JOIN " + table +
                 " c ON c.ID = b.Grp + 1 ORDER BY b.ID DESC",
             joined, false},
            {"SELECT DISTINCT Name FROM " + table, names, true},
            {"SELECT Name, COUNT(*), MIN(ID) FROM " + table + " GROUP BY Name", grouped, true},
        };
        // A generation that fails after thousands of rows leaves nothing the
        // next query of its shape shows.
        EXPECT_THROW(World.RunQuery("SELECT ID, Name FROM " + table +
                                    " WHERE CAST(IF(ID = 2900, 'x', '1') AS INTEGER) = 1 "
                                    "ORDER BY Name DESC, ID"),
                     EBVXException);
        for (const TCase& c : cases) {
            // In memory, again (the first run's table taken), moved to disk.
            for (const int64_t size : {spillSize, spillSize, int64_t{0}}) {
                SCOPED_TRACE(c.Text + (size ? " in memory" : " on disk"));
                spill.SpillSize = size;
                TWorldQuery query = World.RunQuery(c.Text);
                spill.SpillSize = spillSize;
                ASSERT_NE(query.Cursor, nullptr);
                EXPECT_EQ(query.Manager->ResultDefinition->Encrypted, encrypted);
                const TRows forward = Rows(query);
                EXPECT_EQ(c.Sort ? Sorted(forward) : forward, c.Expected);
                TBVXCursor& cursor = *query.Cursor;
                EXPECT_EQ(cursor.GetRowCount(), static_cast<int32_t>(c.Expected.size()));
                EXPECT_TRUE(cursor.GetEOF());
                cursor.Last();
                EXPECT_FALSE(cursor.GetBOF());
                // Back from the last row, each row's visible columns.
                std::vector<int32_t> visible;
                for (int32_t i = 0; i < cursor.Columns->Count; ++i)
                    if (!cursor.Columns->GetItem(i)->Hidden) visible.push_back(i);
                std::unique_ptr<TBVXCursorRow> row = cursor.CreateRow();
                TRows back;
                while (!cursor.GetBOF()) {
                    cursor.GetCurrentRow(*row, false);
                    std::vector<std::string> texts;
                    for (int32_t i : visible) {
                        TBVXValue& value = *row->RowValues->RowValue(i);
                        texts.push_back(value.IsNull() ? "NULL" : value.GetAsString());
                    }
                    back.push_back(std::move(texts));
                    cursor.Prior();
                }
                std::reverse(back.begin(), back.end());
                EXPECT_EQ(back, forward);
                row.reset();
                World.Release(query);
            }
        }
    }
}

// Runs Text into a result larger than its row cache, held in memory and
// moved to disk, and hands each run's query and result rows file to Check.
void OverLargeResult(TQueryWorld& World, const char* Text,
                     const std::function<void(TWorldQuery&, TBVXRowsetManager&)>& Check) {
    auto& spill =
        dynamic_cast<TBVXSpillFileManager&>(*World.Session().EngineManager->ResultFileManager);
    const int64_t spillSize = spill.SpillSize;
    for (const int64_t size : {spillSize, int64_t{0}}) {
        SCOPED_TRACE(size ? "in memory" : "on disk");
        spill.SpillSize = size;
        TWorldQuery query = World.RunQuery(Text);
        spill.SpillSize = spillSize;
        ASSERT_NE(query.Cursor, nullptr);
        TBVXRowsetManager& rows = *query.Manager->ResultManager->GetRowsetManager();
        ASSERT_GT(rows.GetBlockCount(), 2 * rows.GetBufferCount());
        Check(query, rows);
        World.Release(query);
    }
}

// A result several times larger than its row cache, positioned by sequence
// number in a scattered order: each row visited alone is the row of that
// place, read once (a second visit of the row read last reads nothing), and
// a walk on from there shows the rows that follow; a row changed through the
// cursor reads back changed. In memory and moved to disk.
TEST_F(QueryManagerTest, RowsOfALargeResultVisitedAloneAreReadOnceAsTheyAreNow) {
    constexpr int32_t kRows = 4000;
    World.AddTable("Wide", {"ID INTEGER", "Name VARCHAR(300)"}, {"ID"});
    World.InsertGenerated("Wide", kRows, [](int32_t I, TWorldRow& Row) {
        char name[16];
        std::snprintf(name, sizeof name, "n%05d ", (I * 7919) % kRows);
        Row = {I + 1, name + std::string(280, 'y')};
    });
    // The order of the result: by name descending.
    std::vector<std::pair<std::string, int32_t>> order;
    for (int32_t i = 0; i < kRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%05d ", (i * 7919) % kRows);
        order.emplace_back(name + std::string(280, 'y'), i + 1);
    }
    std::sort(order.begin(), order.end(), [](const auto& A, const auto& B) { return A > B; });
    OverLargeResult(
        World, "SELECT ID, Name FROM Wide ORDER BY Name DESC",
        [&](TWorldQuery& Query, TBVXRowsetManager& rows) {
            TBVXCursor& cursor = *Query.Cursor;
            std::unique_ptr<TBVXCursorRow> row = cursor.CreateRow();
            const auto check = [&](int32_t Place) {
                cursor.GetCurrentRow(*row, false);
                const auto& expected = order[static_cast<size_t>(Place - 1)];
                EXPECT_EQ(row->RowValues->RowValue(1)->GetAsInteger(), expected.second) << Place;
                EXPECT_EQ(row->RowValues->RowValue(2)->GetAsString(), expected.first) << Place;
            };
            for (int32_t step = 0; step < 60; ++step) {
                const int32_t place = (step * 977) % kRows + 1;
                ASSERT_TRUE(cursor.SetToSequenceNumber(place));
                check(place);
                const int64_t reads = rows.Reads;
                const int64_t misses = rows.Misses;
                // Again on the same row: nothing read.
                ASSERT_TRUE(cursor.SetToSequenceNumber(place));
                check(place);
                EXPECT_EQ(rows.Reads, reads);
                EXPECT_EQ(rows.Misses, misses);
                // On to the rows that follow and back.
                for (int32_t i = 1; i <= 3 && place + i <= kRows; ++i) {
                    cursor.Next();
                    check(place + i);
                }
                for (int32_t i = std::min(3, kRows - place) - 1; i >= 0; --i) {
                    cursor.Prior();
                    check(place + i);
                }
            }
            // Both ends.
            cursor.Last();
            check(kRows);
            cursor.First();
            check(1);
        });
}

// A result larger than its row cache read back in the order of its rows
// (held in memory, each row is taken in place from there, with no run read
// ahead) and in another order, forward and back: every row and both ends;
// after its source changed and the query ran again on the same cursor, the
// rows of the new result. In memory and moved to disk.
TEST_F(QueryManagerTest, ALargeResultReadsBackEveryRowAsItIsNow) {
    constexpr int32_t kRows = 3000;
    World.AddTable("Wide", {"ID INTEGER", "Name VARCHAR(300)"}, {"ID"});
    // Each name once; a row added later sorts first by name.
    const auto name = [](int32_t I) {
        return (I > kRows ? "z" + std::to_string(I)
                          : "n" + std::to_string(10000 + (I * 7919) % kRows)) +
               std::string(200, 'y');
    };
    World.InsertGenerated("Wide", kRows, [&](int32_t I, TWorldRow& Row) {
        Row = {I + 1, name(I + 1)};
    });
    TRows byID;
    for (int32_t i = 1; i <= kRows; ++i) byID.push_back({std::to_string(i), name(i)});
    auto& spill =
        dynamic_cast<TBVXSpillFileManager&>(*World.Session().EngineManager->ResultFileManager);
    const int64_t spillSize = spill.SpillSize;
    struct TCase {
        const char* Text;
        bool ByName;
    };
    const TCase cases[] = {{"SELECT ID, Name FROM Wide ORDER BY ID", false},
                           {"SELECT ID, Name FROM Wide ORDER BY Name DESC", true}};
    int32_t added = 0;
    for (const TCase& c : cases) {
        for (const int64_t size : {spillSize, int64_t{0}}) {
            SCOPED_TRACE(std::string(c.Text) + (size ? " in memory" : " on disk"));
            const auto expected = [&] {
                TRows rows = byID;
                if (c.ByName)
                    std::sort(rows.begin(), rows.end(),
                              [](const auto& A, const auto& B) { return A[1] > B[1]; });
                return rows;
            };
            spill.SpillSize = size;
            TWorldQuery query = World.RunQuery(c.Text);
            ASSERT_NE(query.Cursor, nullptr);
            TBVXRowsetManager& rows = *query.Manager->ResultManager->GetRowsetManager();
            ASSERT_GT(rows.GetBlockCount(), 2 * rows.GetBufferCount());
            TBVXCursor& cursor = *query.Cursor;
            EXPECT_EQ(Rows(query), expected());
            EXPECT_TRUE(cursor.GetEOF());
            EXPECT_FALSE(cursor.GetBOF());
            // Back from the last row.
            std::unique_ptr<TBVXCursorRow> row = cursor.CreateRow();
            TRows back;
            for (cursor.Last(); !cursor.GetBOF(); cursor.Prior()) {
                cursor.GetCurrentRow(*row, false);
                back.push_back({row->RowValues->RowValue(1)->GetAsString(),
                                row->RowValues->RowValue(2)->GetAsString()});
            }
            std::reverse(back.begin(), back.end());
            EXPECT_EQ(back, expected());
            // The source changes and the query runs again on the cursor.
            ++added;
            World.Insert("Wide", {{kRows + added, name(kRows + added)}});
            byID.push_back({std::to_string(kRows + added), name(kRows + added)});
            World.Execute(query, false);
            EXPECT_EQ(Rows(query), expected());
            spill.SpillSize = spillSize;
            row.reset();
            World.Release(query);
        }
    }
}

// A result larger than its row cache read back in its ordering index's
// order, forward and back: a row whose block the cache holds is read from
// that block as the cache hands out a block (one hit, made the most recent,
// left unpinned); any other row reads no cached block. After the walks the
// cache's most recent blocks are those rows in the order last visited, and
// no block stays pinned. In memory and moved to disk.
TEST_F(QueryManagerTest, CachedRowsOfALargeResultAreReadAsTheCacheHandsThemOut) {
    constexpr int32_t kRows = 3000;
    World.AddTable("Wide", {"ID INTEGER", "Name VARCHAR(300)"}, {"ID"});
    const auto name = [](int32_t I) {
        return "n" + std::to_string(10000 + (I * 7919) % kRows) + std::string(200, 'y');
    };
    World.InsertGenerated("Wide", kRows, [&](int32_t I, TWorldRow& Row) {
        Row = {I + 1, name(I + 1)};
    });
    std::vector<std::pair<std::string, int32_t>> order;  // by name descending
    for (int32_t i = 1; i <= kRows; ++i) order.emplace_back(name(i), i);
    std::sort(order.begin(), order.end(), [](const auto& A, const auto& B) { return A > B; });
    OverLargeResult(
        World, "SELECT ID, Name FROM Wide ORDER BY Name DESC",
        [&](TWorldQuery& Query, TBVXRowsetManager& rows) {
            TBVXCursor& cursor = *Query.Cursor;
            std::vector<bool> cached(static_cast<size_t>(rows.GetBlockCount()) + 1, false);
            int32_t cachedCount = 0;
            for (int32_t n = 1; n <= rows.GetBlockCount(); ++n)
                if (rows.HoldsBlock(n)) {
                    cached[static_cast<size_t>(n)] = true;
                    ++cachedCount;
                }
            ASSERT_GT(cachedCount, 0);
            std::unique_ptr<TBVXCursorRow> row = cursor.CreateRow();
            std::vector<int32_t> visited;  // the cached rows, in the order visited last
            int64_t hits = rows.Hits;
            // The row at Place, just reached: its values, and the cache's count
            // and order as its own read of that block would leave them.
            const auto check = [&](int32_t Place) {
                cursor.GetCurrentRow(*row, false);
                const auto& expected = order[static_cast<size_t>(Place - 1)];
                ASSERT_EQ(row->RowValues->RowValue(1)->GetAsInteger(), expected.second) << Place;
                EXPECT_EQ(row->RowValues->RowValue(2)->GetAsString(), expected.first) << Place;
                const int32_t number = cursor.GetCurrentRowNumber();
                ASSERT_GE(number, 1);
                if (cached[static_cast<size_t>(number)]) {
                    EXPECT_EQ(rows.Hits, hits + 1) << Place;
                    ASSERT_NE(rows.MostRecent, nullptr);
                    EXPECT_EQ(rows.MostRecent->BlockNumber, number) << Place;
                    EXPECT_EQ(rows.MostRecent->PinCount, 0) << Place;
                    std::erase(visited, number);
                    visited.push_back(number);
                } else {
                    EXPECT_EQ(rows.Hits, hits) << Place;
                }
                hits = rows.Hits;
            };
            ASSERT_TRUE(cursor.First());
            check(1);
            for (int32_t place = 2; place <= kRows; ++place) {
                cursor.Next();
                ASSERT_FALSE(cursor.GetEOF()) << place;
                check(place);
            }
            for (int32_t place = kRows - 1; place >= 1; --place) {
                cursor.Prior();
                ASSERT_FALSE(cursor.GetBOF()) << place;
                check(place);
            }
            EXPECT_EQ(static_cast<int32_t>(visited.size()), cachedCount);
            // From the most recent block on: the cached rows, last visited first.
            std::vector<int32_t> recent;
            for (const TBVXTableFileBuffer* b = rows.MostRecent; b; b = b->Older) {
                EXPECT_EQ(b->PinCount, 0) << b->BlockNumber;
                if (recent.size() < visited.size()) recent.push_back(b->BlockNumber);
            }
            std::reverse(visited.begin(), visited.end());
            EXPECT_EQ(recent, visited);
        });
}

TEST_F(QueryManagerTest, TheResultOfAnEncryptedTableIsEncryptedFromItsFirstExecution) {
    World.AddTable("Secret", {"Word VARCHAR(20)"}, {}, {}, true);
    World.Insert("Secret", {{"alpha"}, {"beta"}, {"alpha"}});
    TWorldQuery run = World.RunQuery("SELECT DISTINCT Word FROM Secret");
    ASSERT_NE(run.Manager->ResultDefinition, nullptr);
    EXPECT_TRUE(run.Manager->ResultDefinition->Encrypted);
    EXPECT_EQ(Sorted(Rows(run)), (TRows{{"alpha"}, {"beta"}}));
    // A table read through a view counts as well.
    World.AddView("Words", "SELECT DISTINCT Word FROM Secret");
    TWorldQuery viewed = World.RunQuery("SELECT DISTINCT Word FROM Words");
    ASSERT_NE(viewed.Manager->ResultDefinition, nullptr);
    EXPECT_TRUE(viewed.Manager->ResultDefinition->Encrypted);
    EXPECT_EQ(Sorted(Rows(viewed)), (TRows{{"alpha"}, {"beta"}}));
    // And one read only by a sub-query.
    TWorldQuery nested = World.RunQuery(
        "SELECT DISTINCT Customer FROM Orders WHERE ID <= (SELECT COUNT(*) FROM Secret)");
    ASSERT_NE(nested.Manager->ResultDefinition, nullptr);
    EXPECT_TRUE(nested.Manager->ResultDefinition->Encrypted);
    EXPECT_EQ(Sorted(Rows(nested)), (TRows{{"A"}, {"B"}}));
    TWorldQuery plain = World.RunQuery("SELECT DISTINCT Customer FROM Orders");
    EXPECT_FALSE(plain.Manager->ResultDefinition->Encrypted);
}

// ---------------------------------------------------------------------------
// Plan texts

// Lines joined as the plan joins them.
std::string PlanLines(const std::vector<std::string>& Lines) {
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) text += (i ? "\r\n" : "") + Lines[i];
    return text;
}

const std::string kEquals(80, '=');

// The header every plan of a query (not a set operand) starts with, up to
// its source tables.
std::vector<std::string> PlanHeader(const std::vector<std::string>& QueryLines) {
    std::vector<std::string> lines = {
        kEquals,
        "SQL Query (Executed by Brevantix 2.05 Build 9)",
        "",
        "Note: The SQL  shown here is generated by Brevantix and may not be exactly the",
        "same as the SQL that was originally entered.  However, none of the differences",
        "alter the execution results in any way.",
        kEquals,
        ""};
    lines.insert(lines.end(), QueryLines.begin(), QueryLines.end());
    lines.insert(lines.end(), {"", "Source Tables", "-------------", ""});
    return lines;
}

std::vector<std::string> operator+(std::vector<std::string> A, const std::vector<std::string>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

TEST_F(QueryManagerTest, ThePlanOfASensitiveResult) {
    struct Case {
        const char* text;
        std::vector<std::string> plan;
    };
    const std::vector<std::string> resultSet = {
        "Orders: 10 rows",
        "",
        "Result Set",
        "----------",
        "",
        "The result set was sensitive",
        "The result set consisted of zero or more rows",
        "The result set was ordered using the index OrdersKey"};
    const Case cases[] = {
        {"SELECT ID, Qty FROM Orders WHERE Qty > 80",
         PlanHeader({"SELECT ALL", "   \"ID\" AS \"ID\",", "   \"Qty\" AS \"Qty\"",
                     "   FROM \"Orders\"", "   WHERE \"Qty\" > 80"}) +
             resultSet +
             std::vector<std::string>{
                 "Filtering", "---------", "",
                 "The following filter condition was applied to the Orders table:", "",
                 "\"Qty\" > 80", "", "Row scan (Result)", "",
                 "Hint: Create index (Result) on column \"Qty\" for possible better performance",
                 "", kEquals, "2 row(s) returned in 0 secs", kEquals, ""}},
        {"SELECT ID FROM Orders",
         PlanHeader({"SELECT ALL", "   \"ID\" AS \"ID\"", "   FROM \"Orders\""}) + resultSet +
             std::vector<std::string>{kEquals, "10 row(s) returned in 0 secs", kEquals, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Not timed: the footer's time is 0.
        OwnQuery query(World, c.text, true, true);
        query.Run();
        EXPECT_EQ(query.Plan(), PlanLines(c.plan));
    }
}

TEST_F(QueryManagerTest, AnInsensitivePlanHasTheHeaderAndTheFooter) {
    OwnQuery query(World, "SELECT DISTINCT Customer FROM Orders", true, true);
    query.Run();
    const std::string plan = query.Plan();
    const std::string head = PlanLines(
        PlanHeader({"SELECT DISTINCT", "   \"Customer\" AS \"Customer\"", "   FROM \"Orders\""}) +
        std::vector<std::string>{"Orders: 10 rows", ""});
    EXPECT_EQ(plan.substr(0, head.size()), head);
    const std::string foot = PlanLines({"", kEquals, "2 row(s) returned in 0 secs", kEquals, ""});
    ASSERT_GE(plan.size(), foot.size());
    EXPECT_EQ(plan.substr(plan.size() - foot.size()), foot);
}

TEST_F(QueryManagerTest, AGenerationStoppedThroughProgressSaysSoInTheFooter) {
    OwnQuery query(World, "SELECT DISTINCT Qty FROM Orders", true, true);
    int calls = 0;
    World.Session().OnProgress = [&](int32_t, bool& Continue) { Continue = ++calls < 3; };
    EXPECT_FALSE(query.Run(true));
    World.Session().OnProgress = nullptr;
    EXPECT_GT(calls, 0);
    EXPECT_FALSE(query.Manager->ResultValid);
    const int32_t rows = query.Manager->RowsAffected;
    EXPECT_LT(rows, 10);
    // The footer's last three lines: the time taken is the session's.
    const std::string plan = query.Plan();
    const std::string said =
        "\r\nThe execution was aborted, " + std::to_string(rows) + " row(s) returned in ";
    const size_t at = plan.rfind(said);
    ASSERT_NE(at, std::string::npos) << plan;
    EXPECT_EQ(plan.substr(0, at).substr(at - kEquals.size()), kEquals);
    const std::string tail = " secs\r\n" + kEquals + "\r\n";
    EXPECT_EQ(plan.substr(plan.size() - tail.size()), tail);
    // The next execution makes the whole result.
    EXPECT_TRUE(query.Run(true));
    EXPECT_EQ(query.Rows().size(), 10u);
    EXPECT_TRUE(query.Manager->ResultValid);
}

}  // namespace
}  // namespace querymanager_test
}  // namespace dbengine
