// The insert, update and delete managers run on compiled statements against
// small tables: rows affected, each qualifying row changed once, output
// parameters, the flushes of the table-local transaction, stops through
// progress, row locks and the plan text.
#include "dbengine/exec/dmlmanagers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/tests/indexedcursor_fixture.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace dmlmanagers_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// What a case of the assignment tests puts into a parameter.
using TSet = std::function<void(TBVXValue&)>;
TSet Int(int32_t N) {
    return [N](TBVXValue& V) { V.SetAsInteger(N); };
}
TSet Text(std::string T) {
    return [T](TBVXValue& V) { V.SetAsString(T); };
}
TSet Real(double X) {
    return [X](TBVXValue& V) { V.SetAsFloat(X); };
}
TSet Null() {
    return [](TBVXValue& V) { V.SetNull(true); };
}

// A case of the assignment tests of INSERT and UPDATE: what each of the
// Prices columns is given and what is stored (refused when Row is empty).
struct TAssignmentCase {
    const char* Name;
    TSet Amount, Label, Small, Tag;
    std::vector<std::string> Row;   // Amount, Label, Small, Tag; empty: refused
    const char* Error;              // part of the error text when refused: the value
    std::vector<std::string> Back;  // the parameters after the run

    // The values into the parameters from First on, in column order.
    void Give(const std::vector<TBVXExprToken*>& Params, size_t First) const {
        for (const TSet* set : {&Amount, &Label, &Small, &Tag}) (*set)(*Params[First++]->Value);
    }
    void ExpectRefused(TBVXExecutionManager& Manager) const {
        const EBVXException error = CatchEngineError([&] { Manager.Execute(); });
        EXPECT_NE(error.ErrorCode, 0);
        EXPECT_NE(error.ErrorMsg.find(Error), std::string::npos) << error.ErrorMsg;
    }
};
// The cases of both: the parameters' values given, the row stored.
const std::vector<TAssignmentCase>& AssignmentCases() {
    static const std::vector<TAssignmentCase> kCases = {
        {"own types",
         Real(1.5),
         Text("ab"),
         Int(7),
         Text("wxyz"),
         {"1.5", "ab", "7", "wxyz"},
         "",
         {"1.5", "ab", "7", "wxyz"}},
        {"converted",
         Text("12.345"),
         Int(42),
         Text("12"),
         Int(5),
         {"12.35", "42", "12", "5   "},
         "",
         {"12.35", "42", "12", "5   "}},
        {"nulls",
         Null(),
         Null(),
         Null(),
         Null(),
         {"NULL", "NULL", "NULL", "NULL"},
         "",
         {"NULL", "NULL", "NULL", "NULL"}},
        {"short fixed",
         Int(3),
         Text("a"),
         Int(-1),
         Text("q"),
         {"3", "a", "-1", "q   "},
         "",
         {"3", "a", "-1", "q   "}},
        {"too long",
         Int(1),
         Text("abcdefgh"),
         Int(1),
         Text("t"),
         {},
         "abcdefgh (The value would result in truncation)",
         {}},
    };
    return kCases;
}

// Items (Code INTEGER NOT NULL primary key, Qty INTEGER indexed by "ByQty",
// Name VARCHAR(20)) with four rows.
class DmlManagers : public ::testing::Test {
  protected:
    void SetUp() override { NewWorld(); }

    // A fresh world with Items and its four rows (the managers made so far
    // go first).
    void NewWorld() {
        Managers.clear();
        Made.reset();
        Made = std::make_unique<TQueryWorld>();
        Made->AddTable("Items", {"Code INTEGER NOT NULL", "Qty INTEGER", "Name VARCHAR(20)"},
                       {"Code"}, {{"ByQty", {"Qty"}}});
        Made->Insert("Items", {{1, 10, "one"}, {2, 20, "two"}, {3, 30, "three"}, {4, 40, "four"}});
    }
    TQueryWorld& W() { return *Made; }
    void TearDown() override {
        Managers.clear();
        Made.reset();
    }

    // The manager of Text, prepared; kept until the fixture ends (before the
    // world, whose statements it runs on).
    template <class Manager>
    Manager& Prepared(const std::string& Text, bool Plan = false) {
        auto made = std::make_unique<Manager>(&W().Evaluator(), W().Compile(Text));
        made->RequestPlan = Plan;
        made->Prepare();
        Manager& manager = *made;
        Managers.push_back(std::move(made));
        return manager;
    }

    // The rows of Table in primary-key order, read through a fresh cursor.
    TRows Rows(const std::string& Table) {
        std::unique_ptr<TBVXCursor> cursor =
            W().DatabaseManager().OpenTable("", Table, false, true);
        return TQueryWorld::Rows(*cursor);
    }

    // The table manager of Table (the world's database keeps it open while
    // a statement's cursor uses it).
    TBVXTableManager& TableManager(const std::string& Table) {
        auto* table = static_cast<TBVXBaseTable*>(
            W().Catalog().DefaultSchema->BaseTables->FindByName(Table, true));
        return static_cast<TBVXTableManager&>(
            *W().DatabaseManager().TableManagers->GetManager(*table));
    }

    // Prices (Id INTEGER NOT NULL primary key, Amount DECIMAL(10,2), Label
    // VARCHAR(5), Small SMALLINT, Tag CHAR(4)), empty: the assignment tests'.
    void AddPrices() {
        W().AddTable("Prices",
                     {"Id INTEGER NOT NULL", "Amount DECIMAL(10,2)", "Label VARCHAR(5)",
                      "Small SMALLINT", "Tag CHAR(4)"},
                     {"Id"});
    }
    // The statement's parameter definitions, in text order.
    static std::vector<TBVXExprToken*> Parameters(TBVXExecutionManager& Manager) {
        TBVXExprToken* list = ItemAt(ItemAt(Manager.Token, kDataChangeQuery), kQueryParameters);
        std::vector<TBVXExprToken*> found;
        for (int32_t i = 0; list && i < list->Count; ++i) found.push_back(list->Items[i]);
        return found;
    }

    // The plan's lines (split at CR LF).
    static std::vector<std::string> PlanLines(const TBVXExecutionManager& Manager) {
        const std::string plan = TQueryWorld::Plan(Manager);
        std::vector<std::string> lines;
        size_t start = 0;
        while (true) {
            const size_t end = plan.find("\r\n", start);
            lines.push_back(plan.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        return lines;
    }

    std::unique_ptr<TQueryWorld> Made;
    std::vector<std::unique_ptr<TBVXExecutionManager>> Managers;
};

// ---- DELETE and UPDATE: rows changed once each -----------------------------

TEST_F(DmlManagers, DeleteRemovesEveryQualifyingRowOnce) {
    struct Case {
        const char* text;
        int32_t affected;
        TRows left;
    };
    const Case kCases[] = {
        {"DELETE FROM Items", 4, {}},
        {"DELETE FROM Items WHERE Qty > 15", 3, {{"1", "10", "one"}}},
        {"DELETE FROM Items WHERE Code = 2 OR Name = 'four'",
         2,
         {{"1", "10", "one"}, {"3", "30", "three"}}},
        {"DELETE FROM Items WHERE Qty > 100",
         0,
         {{"1", "10", "one"}, {"2", "20", "two"}, {"3", "30", "three"}, {"4", "40", "four"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        NewWorld();
        TBVXDeleteManager& manager = Prepared<TBVXDeleteManager>(c.text);
        EXPECT_TRUE(manager.Execute());
        EXPECT_EQ(manager.RowsAffected, c.affected);
        EXPECT_EQ(Rows("Items"), c.left);
    }
}

TEST_F(DmlManagers, UpdateOfTheFilteredOrKeyColumnChangesEachRowOnce) {
    struct Case {
        const char* text;
        int32_t affected;
        TRows after;
    };
    const Case kCases[] = {
        // The filter tests Qty, the index that serves it is Qty's.
        {"UPDATE Items SET Qty = Qty + 100 WHERE Qty >= 20",
         3,
         {{"1", "10", "one"}, {"2", "120", "two"}, {"3", "130", "three"}, {"4", "140", "four"}}},
        // The cursor walks the primary key that the update moves.
        {"UPDATE Items SET Code = Code + 10",
         4,
         {{"11", "10", "one"}, {"12", "20", "two"}, {"13", "30", "three"}, {"14", "40", "four"}}},
        {"UPDATE Items SET Code = Code - 10, Name = 'x' WHERE Code > 2",
         2,
         {{"-7", "30", "x"}, {"-6", "40", "x"}, {"1", "10", "one"}, {"2", "20", "two"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        NewWorld();
        TBVXUpdateManager& manager = Prepared<TBVXUpdateManager>(c.text);
        EXPECT_TRUE(manager.Execute());
        EXPECT_EQ(manager.RowsAffected, c.affected);
        EXPECT_EQ(Rows("Items"), c.after);
    }
}

TEST_F(DmlManagers, ResidualConditionsDecideRowByRow) {
    // The second operand of the AND is taken off the table's filter
    // condition and left to the rows, as the compiler leaves a condition that
    // a filter of the table cannot serve.
    TBVXExprToken* statement = W().Compile("DELETE FROM Items WHERE Qty > 10 AND Name <> 'three'");
    TBVXExprToken* parts = ItemAt(statement, kDataChangeQuery);
    TBVXExprToken* restrictions = ItemAt(ItemAt(ItemAt(parts, kQueryFrom), 0), kTableRestrictions);
    TBVXExprToken* where = ItemAt(parts, kQueryWhere);
    ASSERT_NE(where, nullptr);
    ASSERT_EQ(restrictions->Count, 1);
    ASSERT_EQ(where->Count, 0);
    TBVXExprToken* both = restrictions->Items[0];
    ASSERT_TRUE(both->Left && both->Right);
    TBVXExprToken* onTable = both->Left;
    TBVXExprToken* residual = both->Right;
    both->Left = both->Right = nullptr;
    restrictions->SetItem(0, onTable);
    where->AddItem(residual);
    delete both;
    auto made = std::make_unique<TBVXDeleteManager>(&W().Evaluator(), statement);
    TBVXDeleteManager& manager = *made;
    Managers.push_back(std::move(made));
    manager.RequestPlan = true;
    manager.Prepare();

    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 2);
    EXPECT_EQ(Rows("Items"), (TRows{{"1", "10", "one"}, {"3", "30", "three"}}));
    const std::string plan = TQueryWorld::Plan(manager);
    EXPECT_NE(plan.find("The following filter condition was applied to the Items table:\r\n\r\n"
                        "\"Qty\" > 10\r\n"),
              std::string::npos)
        << plan;
    EXPECT_NE(plan.find("The following filter condition was applied to the result set rows as "
                        "they were\r\ngenerated:\r\n\r\n\"Name\" <> 'three'\r\n\r\n"),
              std::string::npos)
        << plan;
}

TEST_F(DmlManagers, AnExecutionAgainStartsAfreshWithItsParametersAndFilters) {
    TBVXUpdateManager& manager =
        Prepared<TBVXUpdateManager>("UPDATE Items SET Name = ?, Qty = Qty + 1 WHERE Qty > 25");
    std::vector<TBVXExprToken*> params = Parameters(manager);
    ASSERT_EQ(params.size(), 1u);
    params[0]->Value->SetAsString("big");
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 2);
    // A row added since, and a new value: the filter is made again over the
    // rows there are now.
    W().Insert("Items", {{5, 50, "five"}});
    params[0]->Value->SetAsString("again");
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 3);
    EXPECT_EQ(Rows("Items"), (TRows{{"1", "10", "one"},
                                    {"2", "20", "two"},
                                    {"3", "32", "again"},
                                    {"4", "42", "again"},
                                    {"5", "51", "again"}}));
}

// ---- INSERT ... VALUES --------------------------------------------------------

TEST_F(DmlManagers, InsertValuesWritesOneRowPerConstructor) {
    TBVXInsertManager& manager = Prepared<TBVXInsertManager>(
        "INSERT INTO Items (Code, Qty, Name) VALUES (5, 50, 'five'), (6, NULL, 'six')");
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 2);
    EXPECT_EQ(Rows("Items"), (TRows{{"1", "10", "one"},
                                    {"2", "20", "two"},
                                    {"3", "30", "three"},
                                    {"4", "40", "four"},
                                    {"5", "50", "five"},
                                    {"6", "NULL", "six"}}));
    EXPECT_FALSE(TableManager("Items").InTableTransaction());
}

TEST_F(DmlManagers, AParameterPlacedAsAValueReceivesTheStoredValue) {
    TBVXBaseTable& tickets = W().AddTable("Tickets", {"Id INTEGER", "Name VARCHAR(10)"});
    auto* id = static_cast<TBVXColumn*>(tickets.Columns->FindByName("Id", true));
    id->SetIdentity(true);
    id->SetIdentitySeed(1);
    tickets.Columns->ComputeLayout();
    TBVXInsertManager& manager =
        Prepared<TBVXInsertManager>("INSERT INTO Tickets (Id, Name) VALUES (?, 'a'), (?, ?)");
    std::vector<TBVXExprToken*> params = Parameters(manager);
    ASSERT_EQ(params.size(), 3u);
    params[0]->Value->SetNull(true);
    params[1]->Value->SetNull(true);
    params[2]->Value->SetAsString("b");
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 2);
    EXPECT_EQ(params[0]->Value->GetAsInteger(), 1) << "the generated identity comes back";
    EXPECT_EQ(params[1]->Value->GetAsInteger(), 2);
    EXPECT_EQ(params[2]->Value->GetAsString(), "b");
    EXPECT_EQ(Rows("Tickets"), (TRows{{"1", "a"}, {"2", "b"}}));
    // Run again, the identity goes on from the rows the first run wrote.
    params[0]->Value->SetNull(true);
    params[1]->Value->SetNull(true);
    params[2]->Value->SetAsString("c");
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(params[0]->Value->GetAsInteger(), 3);
    EXPECT_EQ(params[1]->Value->GetAsInteger(), 4);
    EXPECT_EQ(Rows("Tickets"), (TRows{{"1", "a"}, {"2", "b"}, {"3", "a"}, {"4", "c"}}));
}

TEST_F(DmlManagers, APreparedInsertRunAgainTakesInOtherWritesAndGoesOnAfterAFailure) {
    TBVXInsertManager& insert =
        Prepared<TBVXInsertManager>("INSERT INTO Items (Code, Qty, Name) VALUES (?, ?, ?)");
    std::vector<TBVXExprToken*> params = Parameters(insert);
    ASSERT_EQ(params.size(), 3u);
    auto run = [&](int32_t Code, int32_t Qty, const std::string& Name) {
        params[0]->Value->SetAsInteger(Code);
        params[1]->Value->SetAsInteger(Qty);
        params[2]->Value->SetAsString(Name);
        return insert.Execute();
    };
    EXPECT_TRUE(run(6, 60, "six"));
    // Between runs another cursor adds a row and a statement deletes one:
    // the next run sees both, and takes the freed key.
    W().Insert("Items", {{8, 80, "eight"}});
    EXPECT_TRUE(Prepared<TBVXDeleteManager>("DELETE FROM Items WHERE Code = 1").Execute());
    EXPECT_TRUE(run(1, 15, "one again"));
    // A key there already fails the run as before; the next run goes on.
    for (int32_t code : {8, 6}) {
        EBVXException error = CatchEngineError([&] { run(code, 0, "twice"); });
        EXPECT_NE(error.ErrorMsg.find("Duplicate key"), std::string::npos) << error.ErrorMsg;
    }
    EXPECT_TRUE(run(5, 50, "five"));
    EXPECT_EQ(insert.RowsAffected, 1);
    const TRows expected{{"1", "15", "one again"}, {"2", "20", "two"},  {"3", "30", "three"},
                         {"4", "40", "four"},      {"5", "50", "five"}, {"6", "60", "six"},
                         {"8", "80", "eight"}};
    EXPECT_EQ(Rows("Items"), expected);
    // A query after the runs reads every row, in the order of the index it walks.
    TWorldQuery query = W().RunQuery("SELECT Code FROM Items WHERE Qty >= 15 ORDER BY Qty");
    ASSERT_NE(query.Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*query.Cursor),
              (TRows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"8"}}));
}

// A parameter's value reaches its column as the column's assignment takes
// it: of the column's own type or converted, cut, rounded or refused with
// the column's errors, NULL as NULL, and a parameter given another type for
// the next run converted from that; the stored value comes back into the
// parameter in the parameter's type.
TEST_F(DmlManagers, AParameterGivesItsColumnWhatTheColumnsAssignmentMakesOfIt) {
    AddPrices();
    TBVXInsertManager& insert = Prepared<TBVXInsertManager>(
        "INSERT INTO Prices (Id, Amount, Label, Small, Tag) VALUES (?, ?, ?, ?, ?)");
    std::vector<TBVXExprToken*> params = Parameters(insert);
    ASSERT_EQ(params.size(), 5u);
    TRows expected = Rows("Prices");
    int32_t id = 0;
    for (const TAssignmentCase& c : AssignmentCases()) {
        SCOPED_TRACE(c.Name);
        params[0]->Value->SetAsInteger(++id);
        c.Give(params, 1);
        if (c.Row.empty()) {
            c.ExpectRefused(insert);
        } else {
            EXPECT_TRUE(insert.Execute());
            std::vector<std::string> back;
            for (size_t p = 1; p < params.size(); ++p)
                back.push_back(params[p]->Value->IsNull() ? "NULL"
                                                          : params[p]->Value->GetAsString());
            EXPECT_EQ(back, c.Back);
            std::vector<std::string> row{std::to_string(id)};
            row.insert(row.end(), c.Row.begin(), c.Row.end());
            expected.push_back(row);
        }
        EXPECT_EQ(Rows("Prices"), expected);
    }
}

// The values of an UPDATE's SET list reach their columns as the columns'
// assignment takes them: a parameter of the column's own type or converted,
// cut, rounded or refused with the column's error (the row then as it was),
// NULL as NULL; a column's own value, another column's and an expression's
// result alike.
TEST_F(DmlManagers, AnUpdateGivesEachColumnWhatTheColumnsAssignmentMakesOfItsValue) {
    AddPrices();
    EXPECT_TRUE(Prepared<TBVXInsertManager>(
                    "INSERT INTO Prices VALUES (1, 0, 'x', 0, 'y'), (2, 2.5, 'ab', 3, 'cd')")
                    .Execute());
    TBVXUpdateManager& update = Prepared<TBVXUpdateManager>(
        "UPDATE Prices SET Amount = ?, Label = ?, Small = ?, Tag = ? WHERE Id = 1");
    std::vector<TBVXExprToken*> params = Parameters(update);
    ASSERT_EQ(params.size(), 4u);
    TRows expected = Rows("Prices");
    for (const TAssignmentCase& c : AssignmentCases()) {
        SCOPED_TRACE(c.Name);
        c.Give(params, 0);
        if (c.Row.empty()) {
            c.ExpectRefused(update);
        } else {
            EXPECT_TRUE(update.Execute());
            EXPECT_EQ(update.RowsAffected, 1);
            expected[0] = {"1"};
            expected[0].insert(expected[0].end(), c.Row.begin(), c.Row.end());
        }
        EXPECT_EQ(Rows("Prices"), expected);
    }

    // Columns and expressions as the values: each read as the row holds it
    // when its turn comes.
    TBVXUpdateManager& columns = Prepared<TBVXUpdateManager>(
        "UPDATE Prices SET Label = Tag, Small = Small + 1, Amount = Amount * 2, Tag = 'z', "
        "Id = Id + 10 WHERE Id = 2");
    EXPECT_TRUE(columns.Execute());
    EXPECT_EQ(columns.RowsAffected, 1);
    expected[1] = {"12", "5", "cd  ", "4", "z   "};
    EXPECT_EQ(Rows("Prices"), expected);
}

// ---- INSERT ... SELECT -------------------------------------------------------

TEST_F(DmlManagers, InsertFromAQueryCopiesItsRowsColumnByColumn) {
    W().AddTable("Copies", {"Code INTEGER NOT NULL", "Label VARCHAR(20)", "Qty INTEGER"}, {"Code"});
    struct Case {
        const char* text;
        int32_t affected;
        TRows copies;
    };
    const Case kCases[] = {
        {"INSERT INTO Copies (Code, Qty, Label) SELECT Code, Qty, Name FROM Items WHERE Qty > 1000",
         0,
         {}},
        {"INSERT INTO Copies (Code, Qty, Label) SELECT Code, Qty, Name FROM Items WHERE Qty > 25",
         2,
         {{"3", "three", "30"}, {"4", "four", "40"}}},
        {"INSERT INTO Copies (Label, Code) SELECT Name, Qty FROM Items WHERE Code = 1",
         1,
         {{"3", "three", "30"}, {"4", "four", "40"}, {"10", "one", "NULL"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXInsertManager& manager = Prepared<TBVXInsertManager>(c.text);
        EXPECT_TRUE(manager.Execute());
        EXPECT_EQ(manager.RowsAffected, c.affected);
        EXPECT_EQ(Rows("Copies"), c.copies);
        EXPECT_FALSE(TableManager("Copies").InTableTransaction());
    }
}

TEST_F(DmlManagers, InsertFromAGeneratedResultCopiesItsRows) {
    W().AddTable("Copies", {"Code INTEGER NOT NULL", "Qty INTEGER"}, {"Code"});
    TBVXInsertManager& manager = Prepared<TBVXInsertManager>(
        "INSERT INTO Copies (Code, Qty) SELECT MAX(Code) + 100, COUNT(*) FROM Items");
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 1);
    EXPECT_EQ(Rows("Copies"), (TRows{{"104", "4"}}));
}

TEST_F(DmlManagers, InsertFromAQuerySkipsSourceRowsDeletedMeanwhile) {
    W().AddTable("Copies", {"Code INTEGER NOT NULL", "Qty INTEGER"}, {"Code"});
    TBVXInsertManager& manager =
        Prepared<TBVXInsertManager>("INSERT INTO Copies (Code, Qty) SELECT Code, Qty FROM Items");
    // After the first row is copied, another cursor deletes the third.
    std::unique_ptr<TBVXCursor> other = W().DatabaseManager().OpenTable("", "Items", false, false);
    std::unique_ptr<TBVXCursorRow> row = other->CreateRow();
    int32_t reports = 0;
    W().Session().OnProgress = [&](int32_t, bool& Continue) {
        Continue = true;
        if (++reports != 2) return;
        other->First();
        other->Next();
        other->Next();
        other->GetCurrentRow(*row, false);
        ASSERT_EQ(row->RowValues->RowValue(1)->GetAsInteger(), 3);
        other->DeleteRow(*row);
    };
    EXPECT_TRUE(manager.Execute());
    W().Session().OnProgress = nullptr;
    EXPECT_EQ(manager.RowsAffected, 3);
    EXPECT_EQ(Rows("Copies"), (TRows{{"1", "10"}, {"2", "20"}, {"4", "40"}}));
}

TEST_F(DmlManagers, InsertFromTheTargetItselfCopiesEachRowOnce) {
    // Logs has no key, so that its rows may repeat. The rows in its last two
    // blocks go, so that the copies can take their blocks while the source
    // still has them ahead.
    W().AddTable("Logs", {"N INTEGER", "Label VARCHAR(20)"});
    W().Insert("Logs", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    Prepared<TBVXDeleteManager>("DELETE FROM Logs WHERE N > 2").Execute();
    TBVXInsertManager& manager =
        Prepared<TBVXInsertManager>("INSERT INTO Logs (N, Label) SELECT N, Label FROM Logs");
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 2);
    TRows rows = Rows("Logs");
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (TRows{{"1", "a"}, {"1", "a"}, {"2", "b"}, {"2", "b"}}));
}

TEST_F(DmlManagers, AStoppedInsertFromAQueryKeepsItsRowsAndSaysSo) {
    W().AddTable("Copies", {"Code INTEGER NOT NULL", "Qty INTEGER"}, {"Code"});
    int32_t reports = 0;
    W().Session().OnProgress = [&](int32_t, bool& Continue) { Continue = ++reports < 3; };
    TBVXInsertManager& manager = Prepared<TBVXInsertManager>(
        "INSERT INTO Copies (Code, Qty) SELECT Code, Qty FROM Items", true);
    EXPECT_FALSE(manager.Execute());
    W().Session().OnProgress = nullptr;
    EXPECT_EQ(manager.RowsAffected, 2);
    EXPECT_EQ(Rows("Copies"), (TRows{{"1", "10"}, {"2", "20"}}));
    const std::vector<std::string> lines = PlanLines(manager);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 3].rfind("The execution was aborted, 2 row(s) inserted in ", 0),
              0u)
        << TQueryWorld::Plan(manager);
}

// ---- batches, stops and locks -----------------------------------------------

// Big, whose row cache holds 300 rows, and Source with 1,000 rows for it.
class DmlBatches : public DmlManagers {
  protected:
    void SetUp() override {
        NewWorld();
        TBVXBaseTable& big = W().AddTable("Big", {"N INTEGER NOT NULL", "V INTEGER"}, {"N"});
        big.MaxRowBufferSize = 300 * big.RowSize;
        W().AddTable("Source", {"N INTEGER NOT NULL", "V INTEGER"}, {"N"});
        W().InsertGenerated("Source", 1000, [](int32_t I, TWorldRow& Row) {
            Row = {TWorldValue(I + 1), TWorldValue(0)};
        });
    }
};

TEST_F(DmlBatches, EveryRowCacheOfRowsIsFlushedAndTheEndCommitted) {
    struct Case {
        const char* text;
        size_t reports;  // progress reports: the start, one per row (but the last), the finish
        int32_t rowsAfter;
        int32_t lastValue;
    };
    const Case kCases[] = {
        {"INSERT INTO Big (N, V) SELECT N, V FROM Source", 1 + 1000 + 1, 1000, 0},
        {"UPDATE Big SET V = N", 1 + 999 + 1, 1000, 1000},
        {"DELETE FROM Big", 1 + 999 + 1, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Managers.clear();
        TBVXExecutionManager& manager =
            c.text[0] == 'I'
                ? static_cast<TBVXExecutionManager&>(Prepared<TBVXInsertManager>(c.text))
            : c.text[0] == 'U'
                ? static_cast<TBVXExecutionManager&>(Prepared<TBVXUpdateManager>(c.text))
                : static_cast<TBVXExecutionManager&>(Prepared<TBVXDeleteManager>(c.text));
        TBVXTableManager& table = TableManager("Big");
        ASSERT_EQ(table.GetRowBufferCount(), 300);
        // Each report after the start follows one more row; the rows file is
        // written only when the transaction is flushed.
        std::vector<int32_t> affected;
        std::vector<int64_t> writes;
        W().Session().OnProgress = [&](int32_t, bool& Continue) {
            affected.push_back(manager.RowsAffected);
            writes.push_back(table.RowsetManager->Writes);
            Continue = true;
        };
        EXPECT_TRUE(manager.Execute());
        W().Session().OnProgress = nullptr;
        EXPECT_EQ(manager.RowsAffected, 1000);
        ASSERT_EQ(affected.size(), c.reports);
        std::vector<int32_t> flushedAt;
        for (size_t row = 1; row < 1000; ++row) {
            EXPECT_EQ(affected[row], static_cast<int32_t>(row / 300 * 300)) << "after row " << row;
            if (writes[row] != writes[row - 1]) flushedAt.push_back(static_cast<int32_t>(row));
        }
        EXPECT_EQ(flushedAt, (std::vector<int32_t>{300, 600, 900}));
        EXPECT_FALSE(table.InTableTransaction()) << "committed at the end";
        TRows rows = Rows("Big");
        ASSERT_EQ(static_cast<int32_t>(rows.size()), c.rowsAfter);
        if (!rows.empty()) {
            EXPECT_EQ(rows.back(), (std::vector<std::string>{"1000", std::to_string(c.lastValue)}));
        }
    }
}

TEST_F(DmlManagers, AStopThroughProgressKeepsTheRowsWritten) {
    W().Session().OnProgress = [](int32_t, bool& Continue) { Continue = false; };
    TBVXDeleteManager& manager = Prepared<TBVXDeleteManager>("DELETE FROM Items", true);
    EXPECT_FALSE(manager.Execute());
    W().Session().OnProgress = nullptr;
    EXPECT_EQ(manager.RowsAffected, 1);
    EXPECT_EQ(Rows("Items").size(), 3u) << "the row deleted before the stop stays deleted";
    std::vector<std::string> lines = PlanLines(manager);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 3].rfind("The execution was aborted, 1 row(s) deleted in ", 0),
              0u)
        << lines[lines.size() - 3];
}

TEST_F(DmlManagers, APessimisticUpdateFailsOnARowLockedElsewhereAndRollsBack) {
    // Another cursor holds the row with Code 3.
    std::unique_ptr<TBVXCursor> other = W().DatabaseManager().OpenTable("", "Items", false, true);
    std::unique_ptr<TBVXCursorRow> row = other->CreateRow();
    other->First();
    other->Next();
    other->Next();
    other->GetCurrentRow(*row, false);
    other->LockRow(*row, 0, 0);

    W().Session().RecordLockProtocol = lpPessimistic;
    TBVXUpdateManager& manager = Prepared<TBVXUpdateManager>("UPDATE Items SET Qty = 0");
    EBVXException error = CatchEngineError([&] { manager.Execute(); });
    EXPECT_EQ(error.ErrorCode, 1005) << error.ErrorMsg;
    EXPECT_EQ(
        Rows("Items"),
        (TRows{{"1", "10", "one"}, {"2", "20", "two"}, {"3", "30", "three"}, {"4", "40", "four"}}))
        << "the rows updated before the failure were not flushed and are rolled back";
    EXPECT_FALSE(TableManager("Items").InTableTransaction());

    // The statement left no lock behind: once the other cursor lets go, it
    // runs through.
    other->UnlockRow(*row);
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 4);
}

TEST_F(DmlManagers, AnUpdateLeavesNoRowLockedUnderEitherProtocol) {
    for (uint8_t protocol : {lpPessimistic, lpOptimistic}) {
        SCOPED_TRACE(static_cast<int>(protocol));
        W().Session().RecordLockProtocol = protocol;
        TBVXUpdateManager& manager = Prepared<TBVXUpdateManager>("UPDATE Items SET Qty = Qty + 1");
        EXPECT_TRUE(manager.Execute());
        EXPECT_EQ(manager.RowsAffected, 4);
        // Every row can be locked by another cursor afterwards.
        std::unique_ptr<TBVXCursor> other =
            W().DatabaseManager().OpenTable("", "Items", false, true);
        std::unique_ptr<TBVXCursorRow> row = other->CreateRow();
        for (bool found = other->First(); !other->GetEOF(); other->Next()) {
            (void)found;
            other->GetCurrentRow(*row, false);
            EXPECT_NO_THROW(other->LockRow(*row, 0, 0));
        }
        other->UnlockAllRows();
    }
    EXPECT_EQ(Rows("Items")[0], (std::vector<std::string>{"1", "12", "one"}));
}

// ---- plan text ------------------------------------------------------------------

TEST_F(DmlManagers, ThePlanOfADeleteNamesItsTargetFiltersAndRows) {
    TBVXDeleteManager& manager =
        Prepared<TBVXDeleteManager>("DELETE FROM Items WHERE Qty > 25", true);
    EXPECT_TRUE(manager.Execute());
    std::vector<std::string> lines = PlanLines(manager);
    // The time taken varies: its line is compared up to the seconds.
    const std::string done = "2 row(s) deleted in ";
    ASSERT_GE(lines.size(), 3u);
    std::string& timed = lines[lines.size() - 3];
    ASSERT_EQ(timed.rfind(done, 0), 0u) << timed;
    EXPECT_EQ(timed.substr(timed.size() - 5), " secs");
    timed = done + "T secs";
    const std::string rule(80, '=');
    const std::vector<std::string> expected = {
        rule,
        "SQL Delete (Executed by Brevantix 2.05 Build 9)",
        "",
        "Note: The SQL  shown here is generated by Brevantix and may not be exactly the",
        "same as the SQL that was originally entered.  However, none of the differences",
        "alter the execution results in any way.",
        "",
        rule,
        "",
        // The formatted statement starts on a new line of its own.
        "",
        "DELETE FROM \"Items\"",
        "WHERE \"Qty\" > 25",
        "",
        "Target Table",
        "------------",
        "",
        "Items: 4 rows",
        "",
        "Filtering",
        "---------",
        "",
        "The following filter condition was applied to the Items table:",
        "",
        "\"Qty\" > 25",
        "",
        "Index scan (Items.ByQty)",
        "",
        rule,
        "2 row(s) deleted in T secs",
        rule,
        "",
    };
    EXPECT_EQ(lines, expected) << TQueryWorld::Plan(manager);
}

TEST_F(DmlManagers, ALongStatementLineIsWrappedAfterABlankOrAComma) {
    TBVXDeleteManager& manager = Prepared<TBVXDeleteManager>(
        "DELETE FROM Items WHERE Name IN ('alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', "
        "'eta', 'theta', 'iota', 'kappa', 'lambda', 'one')",
        true);
    EXPECT_TRUE(manager.Execute());
    EXPECT_EQ(manager.RowsAffected, 1);
    const std::vector<std::string> lines = PlanLines(manager);
    // The statement's condition line, cut where a blank or a comma allowed.
    size_t start = 0;
    while (start < lines.size() && lines[start].rfind("WHERE ", 0) != 0) ++start;
    ASSERT_LT(start + 1, lines.size()) << TQueryWorld::Plan(manager);
    const std::string& first = lines[start];
    EXPECT_LE(first.size(), 80u) << first;
    EXPECT_GT(first.size(), 60u) << first;
    EXPECT_TRUE(first.back() == ' ' || first.back() == ',') << first;
    std::string joined = first;
    for (size_t i = start + 1; i < lines.size() && !lines[i].empty(); ++i) joined += lines[i];
    EXPECT_NE(joined.find("'lambda', 'one')"), std::string::npos) << joined;
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace dmlmanagers_test
}  // namespace dbengine::testing
