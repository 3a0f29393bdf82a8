// The values that carry a query inside an expression: which value the
// evaluator gives a query token, the scalar value of a sub-query, the IN
// look-up and the EXISTS test over its result cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine {
namespace queryvalues_test {
namespace {

using testing::TQueryWorld;
using testing::TWorldQuery;

// The query tokens below Root in the order of a depth-first walk (Left,
// Right, items), Root itself first when it is one.
void CollectQueries(TBVXExprToken* Root, std::vector<TBVXExprToken*>& Found) {
    if (!Root) return;
    if (Root->Kind == TokenKind::tkQuery) Found.push_back(Root);
    CollectQueries(Root->Left, Found);
    CollectQueries(Root->Right, Found);
    for (int32_t i = 0; i < Root->Count; ++i)
        CollectQueries(Root->Items[static_cast<size_t>(i)], Found);
}

class QueryValueTest : public ::testing::Test {
  protected:
    QueryValueTest() {
        World.AddTable("Orders", {"ID INTEGER", "Qty INTEGER"}, {"ID"});
        World.Insert("Orders", {{1, 10}, {2, 20}, {3, 30}});
    }

    // The first query token of the compiled Text that is not the statement's
    // own query.
    TBVXExprToken* SubQuery(const std::string& Text) {
        std::vector<TBVXExprToken*> found;
        CollectQueries(World.Compile(Text), found);
        return found.size() > 1 ? found[1] : nullptr;
    }

    TQueryWorld World;
};

TEST_F(QueryValueTest, TheEvaluatorGivesEachQueryTokenItsValue) {
    struct Case {
        const char* text;
        int32_t position;  // of the query token in the walk
        const char* value;
    };
    const Case cases[] = {
        {"SELECT ID FROM Orders", 0, "none"},  // run by its statement's manager
        {"SELECT ID FROM Orders WHERE Qty = (SELECT MAX(Qty) FROM Orders)", 1, "query"},
        {"SELECT ID FROM Orders UNION SELECT Qty FROM Orders", 1, "set operand"},
        {"SELECT X.ID FROM (SELECT ID FROM Orders) X", 1, "none"},  // a derived table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<TBVXExprToken*> found;
        CollectQueries(World.Compile(c.text), found);
        ASSERT_GT(found.size(), static_cast<size_t>(c.position));
        TBVXValue* value = found[static_cast<size_t>(c.position)]->Value.get();
        std::string kind = "none";
        if (dynamic_cast<TBVXQueryValue*>(value))
            kind = "query";
        else if (dynamic_cast<TBVXQueryManagerValue*>(value))
            kind = "set operand";
        EXPECT_EQ(kind, c.value);
        // A query value's manager is prepared with it and asks for a live
        // result.
        if (auto* query = dynamic_cast<TBVXQueryManagerValue*>(value)) {
            EXPECT_TRUE(query->Prepared);
            EXPECT_TRUE(query->QueryManager->RequestSensitive);
        }
    }
}

TEST_F(QueryValueTest, AScalarSubQueryReadsItsFirstColumnAndFollowsItsTable) {
    TBVXExprToken* query =
        SubQuery("SELECT ID FROM Orders WHERE Qty = (SELECT MAX(Qty) FROM Orders)");
    ASSERT_NE(query, nullptr);
    World.Evaluator().Evaluate(query);
    EXPECT_EQ(query->Value->GetAsInteger(), 30);
    World.Insert("Orders", {{4, 75}});
    World.Evaluator().Evaluate(query);
    EXPECT_EQ(query->Value->GetAsInteger(), 75);
}

TEST_F(QueryValueTest, ACorrelatedSubQueryIsMadeAgainForEveryOuterRow) {
    World.Insert("Orders", {{4, 5}, {5, 50}});
    // For each order, the largest quantity of the orders up to it: the
    // sub-query's result is made anew for every outer row, while its table
    // does not change.
    TWorldQuery run = World.RunQuery(
        "SELECT DISTINCT O.ID FROM Orders O "
        "WHERE O.Qty = (SELECT MAX(I.Qty) FROM Orders I WHERE I.ID <= O.ID)");
    ASSERT_NE(run.Cursor, nullptr);
    std::vector<std::string> ids;
    for (const auto& row : TQueryWorld::Rows(*run.Cursor)) ids.push_back(row[0]);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "5"}));
}

// Entries of books and chapters beside a table of titles without an index:
// a correlated look-up of each entry's book title scans the titles. The
// look-up's rows follow the outer values whether they repeat from one outer
// row to the next or not, and follow the titles table between executions of
// the same statement.
TEST_F(QueryValueTest, ACorrelatedLookUpFollowsItsOuterValuesAndItsTable) {
    World.AddTable("Titles", {"Book VARCHAR(8)", "Chapter VARCHAR(8)", "Title VARCHAR(20)"});
    World.Insert("Titles", {{"A", "", "Alpha"},
                            {"A", "c", "Alpha c"},
                            {"B", "", "Beta"},
                            {"C", "", "Gamma"},
                            {"C", "d", "Gamma d"}});
    World.AddTable("Entries", {"ID INTEGER", "Book VARCHAR(8)", "Chapter VARCHAR(8)"}, {"ID"});
    // Runs of one book, a book met again after others, a book without a
    // title row and a NULL book.
    World.Insert("Entries", {{1, "A", "c"},
                             {2, "A", "c"},
                             {3, "A", ""},
                             {4, "B", ""},
                             {5, "A", "c"},
                             {6, "C", "d"},
                             {7, "C", "d"},
                             {8, "Z", ""},
                             {9, nullptr, ""},
                             {10, "B", ""}});
    const std::string text =
        "SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.Book = E.Book AND T.Chapter = '') "
        "AS BookTitle, (SELECT T.Title FROM Titles T WHERE T.Book = E.Book AND T.Chapter = "
        "E.Chapter) AS Own FROM Entries E ORDER BY ID";
    using TRows = std::vector<std::vector<std::string>>;
    TWorldQuery run = World.RunQuery(text);
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*run.Cursor), (TRows{{"1", "Alpha", "Alpha c"},
                                                     {"2", "Alpha", "Alpha c"},
                                                     {"3", "Alpha", "Alpha"},
                                                     {"4", "Beta", "Beta"},
                                                     {"5", "Alpha", "Alpha c"},
                                                     {"6", "Gamma", "Gamma d"},
                                                     {"7", "Gamma", "Gamma d"},
                                                     {"8", "NULL", "NULL"},
                                                     {"9", "NULL", "NULL"},
                                                     {"10", "Beta", "Beta"}}));

    // The titles change between two executions of the same statement, the
    // table's row count staying: book A's two title rows change places and
    // a title row of book C goes.
    World.ExecuteStatement(
        World.Prepare("UPDATE Titles SET Chapter = 'x' WHERE Book = 'A' AND Chapter = ''"));
    World.ExecuteStatement(
        World.Prepare("UPDATE Titles SET Chapter = '' WHERE Book = 'A' AND Chapter = 'c'"));
    World.ExecuteStatement(World.Prepare("DELETE FROM Titles WHERE Book = 'C' AND Chapter = 'd'"));
    World.Execute(run);
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*run.Cursor), (TRows{{"1", "Alpha c", "NULL"},
                                                     {"2", "Alpha c", "NULL"},
                                                     {"3", "Alpha c", "Alpha c"},
                                                     {"4", "Beta", "Beta"},
                                                     {"5", "Alpha c", "NULL"},
                                                     {"6", "Gamma", "NULL"},
                                                     {"7", "Gamma", "NULL"},
                                                     {"8", "NULL", "NULL"},
                                                     {"9", "NULL", "NULL"},
                                                     {"10", "Beta", "Beta"}}));
}

TEST_F(QueryValueTest, AScalarSubQueryWithoutRowsIsNull) {
    TBVXExprToken* query =
        SubQuery("SELECT ID FROM Orders WHERE Qty = (SELECT Qty FROM Orders WHERE ID > 50)");
    ASSERT_NE(query, nullptr);
    World.Evaluator().Evaluate(query);
    EXPECT_TRUE(query->Value->IsNull());
}

TEST_F(QueryValueTest, InLooksUpTheResultAndExistsAsksForRows) {
    TBVXExprToken* query =
        SubQuery("SELECT ID FROM Orders WHERE Qty IN (SELECT Qty FROM Orders WHERE ID > 1)");
    ASSERT_NE(query, nullptr);
    auto* value = dynamic_cast<TBVXQueryValue*>(query->Value.get());
    ASSERT_NE(value, nullptr);
    TBVXContainedValue probe;
    probe.SetDataType(DATATYPE_INTEGER);
    struct Case {
        int32_t qty;
        bool found;
    };
    for (const Case& c : {Case{20, true}, Case{30, true}, Case{10, false}, Case{25, false}}) {
        SCOPED_TRACE(c.qty);
        probe.SetAsInteger(c.qty);
        EXPECT_EQ(value->Contains(probe), c.found);
    }
    EXPECT_TRUE(value->HasRows());

    TBVXExprToken* none =
        SubQuery("SELECT ID FROM Orders WHERE EXISTS (SELECT Qty FROM Orders WHERE ID > 50)");
    ASSERT_NE(none, nullptr);
    auto* empty = dynamic_cast<TBVXQueryValue*>(none->Value.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->HasRows());
}

}  // namespace
}  // namespace queryvalues_test
}  // namespace dbengine
