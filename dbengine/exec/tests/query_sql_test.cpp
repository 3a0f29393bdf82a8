// SELECT texts run end to end through the shared SQL test world: joins of
// every kind, grouping with HAVING, aggregate-only lists, DISTINCT, the set
// operations, views and derived tables, scalar sub-queries, ORDER BY and
// RANGE, the sensitive choice and the reuse of an unchanged insensitive
// result, on small fixture tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace query_sql_test {
namespace {

using TTexts = std::vector<std::vector<std::string>>;

// Customers (Id key, Name, City) and Orders (No key, CustomerId indexed,
// Total, Status); order 13 names no customer, customer 4 has no order, and
// one total and one city are NULL. SetA (x) and SetB (x) hold repeated
// values for the set operations.
class QuerySql : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test and calls SetUp on it, so World starts
    // with just these four tables. Rows or views that one test adds are not seen by the next, and
    // a test may rely on the exact counts below.
    void SetUp() override {
        World.AddTable("Customers", {"Id INTEGER NOT NULL", "Name VARCHAR(20)", "City VARCHAR(20)"},
                       {"Id"});
        // Dora's row gives two values for three columns, and her City reads back as NULL. She is
        // also the customer without an order, so she serves both the NULL ordering cases and the
        // outer join cases.
        World.Insert("Customers",
                     {{1, "Anna", "Oslo"}, {2, "Bert", "Bern"}, {3, "Carla", "Oslo"}, {4, "Dora"}});
        World.AddTable(
            "Orders",
            {"No INTEGER NOT NULL", "CustomerId INTEGER", "Total INTEGER", "Status VARCHAR(10)"},
            {"No"}, {{"ByCustomer", {"CustomerId"}}});
        // The expected values further down are worked out from these five rows: three are open and
        // two paid, the four known totals add up to 100 + 50 + 250 + 70 = 470, and customer 1
        // alone has two orders (100 + 50 = 150). A changed or added row shifts the counts, sums,
        // joins and ranges in several tests.
        World.Insert("Orders", {{10, 1, 100, "open"},
                                {11, 1, 50, "paid"},
                                {12, 3, 250, "paid"},
                                {13, 5, 70, "open"},
                                {14, 2, nullptr, "open"}});
        World.AddTable("SetA", {"x INTEGER"});
        // Both 1 and 3 come twice and NULL once, so grouping by x gives the counts 2, 1, 2 and 1
        // for 1, 2, 3 and NULL. SetB has no NULL and no 2, which is why exactly these two values
        // survive SetA EXCEPT SetB.
        World.Insert("SetA", {{1}, {1}, {2}, {3}, {3}, {nullptr}});
        World.AddTable("SetB", {"x INTEGER"});
        World.Insert("SetB", {{1}, {3}, {3}, {4}});
    }

    // The rows of Text as the result cursor shows them, and sorted: for
    // queries whose order the text does not fix.
    TTexts Run(const std::string& Text) { return World.Result(Text); }
    // Sorting compares the shown texts, not the typed values, so "NULL" stands after the digits
    // and between "Bern" and "Oslo". Expected rows for this helper must be written in that text
    // order.
    TTexts RunSorted(const std::string& Text) { return World.Result(Text, true); }

    TQueryWorld World;
};

// The rows are compared in order, so the cases carry an ORDER BY that leaves no ties. The left
// join sorts by c.Name and then o.No because Anna has two orders.
TEST_F(QuerySql, JoinsGiveTheirRows) {
    struct Case {
        const char* text;
        TTexts rows;
    };
    // Order 13 names customer 5, who does not exist: the inner joins drop it and the right join
    // shows it with a NULL name. In the comma join, Total > 60 drops order 11 (50) and order 14
    // (NULL), while order 13 (70) passes the filter but finds no customer. In the last case the
    // status test stands in ON, so Bert, whose one order is open, stays with a NULL number; in
    // WHERE the same test would remove him and Dora.
    const Case kCases[] = {
        {"SELECT c.Name, o.No FROM Customers c INNER JOIN Orders o ON o.CustomerId = c.Id "
         "ORDER BY o.No",
         {{"Anna", "10"}, {"Anna", "11"}, {"Carla", "12"}, {"Bert", "14"}}},
        {"SELECT c.Name, o.No FROM Customers c LEFT OUTER JOIN Orders o ON o.CustomerId = c.Id "
         "ORDER BY c.Name, o.No",
         {{"Anna", "10"}, {"Anna", "11"}, {"Bert", "14"}, {"Carla", "12"}, {"Dora", "NULL"}}},
        {"SELECT c.Name, o.No FROM Customers c RIGHT OUTER JOIN Orders o ON o.CustomerId = c.Id "
         "ORDER BY o.No",
         {{"Anna", "10"}, {"Anna", "11"}, {"Carla", "12"}, {"NULL", "13"}, {"Bert", "14"}}},
        {"SELECT c.Name, o.Total FROM Customers c, Orders o "
         "WHERE o.CustomerId = c.Id AND o.Total > 60 ORDER BY o.Total",
         {{"Anna", "100"}, {"Carla", "250"}}},
        // NOJOINOPTIMIZE keeps the declared order, the large table first.
        {"SELECT o.No, c.Name FROM Orders o INNER JOIN Customers c ON c.Id = o.CustomerId "
         "WHERE c.City = 'Oslo' ORDER BY o.No NOJOINOPTIMIZE",
         {{"10", "Anna"}, {"11", "Anna"}, {"12", "Carla"}}},
        // An outer join's unmatched rows with a condition on the outer table.
        {"SELECT c.Name, o.No FROM Customers c LEFT OUTER JOIN Orders o "
         "ON o.CustomerId = c.Id AND o.Status = 'paid' ORDER BY c.Id",
         {{"Anna", "11"}, {"Bert", "NULL"}, {"Carla", "12"}, {"Dora", "NULL"}}},
    };
    for (const Case& c : kCases) {
        // The cases share one expectation in a loop, so the trace puts the SQL text into the
        // failure message to show which of them failed.
        SCOPED_TRACE(c.text);
        // A failed EXPECT does not leave the loop, so one run reports the mismatches of the later
        // cases too.
        EXPECT_EQ(Run(c.text), c.rows);
    }
}

TEST_F(QuerySql, GroupingAndAggregates) {
    struct Case {
        const char* text;
        TTexts rows;
    };
    // NULL totals count as rows but not as values. Customer 2 has only order 14, giving COUNT(*) 1
    // and SUM NULL; the open group holds 100, 70 and NULL, giving a minimum of 70, a maximum of
    // 100 and COUNT(Total) 2. Constants are taken once per row, so SUM(2) over five orders is 10.
    // In the join by city, Oslo counts orders 10, 11 and 12, and order 13 belongs to no city.
    const Case kCases[] = {
        {"SELECT CustomerId, COUNT(*), SUM(Total) FROM Orders GROUP BY CustomerId "
         "ORDER BY CustomerId",
         {{"1", "2", "150"}, {"2", "1", "NULL"}, {"3", "1", "250"}, {"5", "1", "70"}}},
        {"SELECT CustomerId, COUNT(*) FROM Orders GROUP BY CustomerId HAVING COUNT(*) > 1",
         {{"1", "2"}}},
        {"SELECT Status, MIN(Total), MAX(Total), COUNT(Total) FROM Orders GROUP BY Status "
         "ORDER BY Status",
         {{"open", "70", "100", "2"}, {"paid", "50", "250", "2"}}},
        {"SELECT c.City, COUNT(*) FROM Customers c INNER JOIN Orders o ON o.CustomerId = c.Id "
         "GROUP BY c.City ORDER BY c.City",
         {{"Bern", "1"}, {"Oslo", "3"}}},
        {"SELECT COUNT(*) FROM Orders", {{"5"}}},
        {"SELECT COUNT(*) FROM Orders WHERE Status = 'open'", {{"3"}}},
        {"SELECT COUNT(Total), MIN(Total), MAX(Total), SUM(Total) FROM Orders",
         {{"4", "50", "250", "470"}}},
        {"SELECT COUNT(DISTINCT CustomerId) FROM Orders", {{"4"}}},
        {"SELECT COUNT(*), SUM(Total) FROM Orders WHERE Total > 1000", {{"0", "NULL"}}},
        // An aggregate of a constant saw no row: NULL, and a count of 0.
        {"SELECT SUM(82), MIN(5), MAX(5), COUNT(82) FROM Orders WHERE Total > 1000",
         {{"NULL", "NULL", "NULL", "0"}}},
        {"SELECT SUM(2), MIN(5), MAX(5), COUNT(7) FROM Orders", {{"10", "5", "5", "5"}}},
        {"SELECT SUM(Total * 0 + 82) FROM Orders WHERE Total > 1000", {{"NULL"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Rows are compared unsorted here: a case that returns several groups has an ORDER BY, and
        // the others return a single row.
        EXPECT_EQ(Run(c.text), c.rows);
    }
}

TEST_F(QuerySql, DistinctAndSetOperations) {
    struct Case {
        const char* text;
        TTexts rows;  // sorted
    };
    // Grouping Orders by CustomerId and Status gives five groups, three open and two paid, which
    // is what the ALL forms must keep. NULL counts as one value for DISTINCT and UNION. For the
    // grouped INTERSECT, the counts 2, 1, 2, 1 of SetA meet the values 1, 3, 4 of SetB only in 1;
    // with HAVING COUNT(*) > 1 just 2 is left, and EXCEPT keeps it because SetB has no 2.
    const Case kCases[] = {
        {"SELECT DISTINCT Status FROM Orders", {{"open"}, {"paid"}}},
        {"SELECT DISTINCT City FROM Customers", {{"Bern"}, {"NULL"}, {"Oslo"}}},
        {"SELECT DISTINCT x FROM SetA", {{"1"}, {"2"}, {"3"}, {"NULL"}}},
        {"SELECT x FROM SetA UNION SELECT x FROM SetB", {{"1"}, {"2"}, {"3"}, {"4"}, {"NULL"}}},
        {"SELECT x FROM SetA UNION ALL SELECT x FROM SetB",
         {{"1"}, {"1"}, {"1"}, {"2"}, {"3"}, {"3"}, {"3"}, {"3"}, {"4"}, {"NULL"}}},
        {"SELECT x FROM SetA EXCEPT SELECT x FROM SetB", {{"2"}, {"NULL"}}},
        {"SELECT x FROM SetA INTERSECT SELECT x FROM SetB", {{"1"}, {"3"}}},
        {"SELECT Id FROM Customers EXCEPT SELECT CustomerId FROM Orders", {{"4"}}},
        // DISTINCT applies to the grouped rows.
        {"SELECT DISTINCT 7 FROM Orders GROUP BY CustomerId", {{"7"}}},
        {"SELECT DISTINCT Status FROM Orders GROUP BY CustomerId, Status", {{"open"}, {"paid"}}},
        {"SELECT DISTINCT COUNT(*) FROM Orders GROUP BY CustomerId", {{"1"}, {"2"}}},
        {"SELECT DISTINCT x, COUNT(*) FROM SetA GROUP BY x HAVING COUNT(*) > 1",
         {{"1", "2"}, {"3", "2"}}},
        {"SELECT Status FROM Orders GROUP BY CustomerId, Status",
         {{"open"}, {"open"}, {"open"}, {"paid"}, {"paid"}}},
        // A grouped operand of a set operation without ALL gives distinct
        // rows (after HAVING); the ALL forms keep its rows.
        {"SELECT Status FROM Orders GROUP BY CustomerId, Status UNION SELECT 'open' FROM SetB",
         {{"open"}, {"paid"}}},
        {"SELECT Status FROM Orders GROUP BY CustomerId, Status UNION ALL SELECT 'x' FROM SetB",
         {{"open"}, {"open"}, {"open"}, {"paid"}, {"paid"}, {"x"}, {"x"}, {"x"}, {"x"}}},
        {"SELECT COUNT(*) FROM SetA GROUP BY x INTERSECT SELECT x FROM SetB", {{"1"}}},
        {"SELECT COUNT(*) FROM SetA GROUP BY x HAVING COUNT(*) > 1 EXCEPT SELECT x FROM SetB",
         {{"2"}}},
        // Each operand's grouping columns are its own: only the select
        // columns are copied and compared.
        {"SELECT 2 FROM SetB GROUP BY x UNION SELECT 3 FROM Orders GROUP BY Status",
         {{"2"}, {"3"}}},
        {"SELECT 3 FROM Orders GROUP BY Status EXCEPT SELECT 2 FROM SetB GROUP BY x", {{"3"}}},
        {"SELECT DISTINCT 0 FROM Orders GROUP BY Status INTERSECT SELECT 1 FROM SetB GROUP BY x",
         {}},
        {"SELECT COUNT(*) * 0 FROM Orders GROUP BY Status HAVING COUNT(*) > 2 "
         "EXCEPT SELECT 5 FROM SetB GROUP BY x",
         {{"0"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // None of these texts has an ORDER BY, so the order of their rows is not part of what is
        // tested and both sides are compared in sorted form.
        EXPECT_EQ(RunSorted(c.text), c.rows);
    }
}

TEST_F(QuerySql, ScalarSubQueries) {
    struct Case {
        const char* text;
        TTexts rows;
    };
    // The second and third cases refer to c.Id of the outer row, so the sub-query has a different
    // answer for each customer. COUNT(*) over no orders is 0 and not NULL, which is how Dora is
    // found. MAX(Total) is NULL for two reasons: Bert's only total is NULL, and Dora has no order.
    const Case kCases[] = {
        {"SELECT Name, (SELECT COUNT(*) FROM Orders) FROM Customers WHERE Id = 1", {{"Anna", "5"}}},
        {"SELECT Name FROM Customers c "
         "WHERE (SELECT COUNT(*) FROM Orders o WHERE o.CustomerId = c.Id) = 0",
         {{"Dora"}}},
        {"SELECT Name, (SELECT MAX(Total) FROM Orders o WHERE o.CustomerId = c.Id) "
         "FROM Customers c ORDER BY Name",
         {{"Anna", "100"}, {"Bert", "NULL"}, {"Carla", "250"}, {"Dora", "NULL"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.rows);
    }
}

TEST_F(QuerySql, ViewsAndDerivedTables) {
    World.AddView("OsloCustomers", "SELECT Id, Name FROM Customers WHERE City = 'Oslo'", true);
    // The count column takes the name of the table it is counted from. Inside the view text FROM
    // Orders means the table, while in a query on the view Orders means the count, so Orders > 1
    // filters finished groups and leaves customer 1 with 2.
    World.AddView("OrderCounts",
                  "SELECT CustomerId, COUNT(*) AS Orders FROM Orders GROUP BY CustomerId");
    struct Case {
        const char* text;
        TTexts rows;
    };
    const Case kCases[] = {
        {"SELECT Name FROM OsloCustomers ORDER BY Name", {{"Anna"}, {"Carla"}}},
        {"SELECT CustomerId FROM OrderCounts WHERE Orders > 1", {{"1"}}},
        {"SELECT v.Name, o.No FROM OsloCustomers v INNER JOIN Orders o ON o.CustomerId = v.Id "
         "ORDER BY o.No",
         {{"Anna", "10"}, {"Anna", "11"}, {"Carla", "12"}}},
        {"SELECT d.Name FROM (SELECT Name, City FROM Customers WHERE City = 'Oslo') d "
         "ORDER BY d.Name DESC",
         {{"Carla"}, {"Anna"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.rows);
    }
}

// A view read live gives its own cursor with the view's columns and order:
// a query asking for other columns or another order gets a generated result
// with exactly its select list, and a view that is itself generated (grouped)
// shows its columns.
TEST_F(QuerySql, QueriesOnViewsShowTheirOwnSelectList) {
    // A fifth customer makes the filters tell more: Id > 1 now gives four rows to sort by name,
    // and the derived table with d.Id > 3 gives two.
    World.Insert("Customers", {{5, "Emil", "Bern"}});
    World.AddView("AllCustomers", "SELECT Id, Name, City FROM Customers", true);
    World.AddView("OrderCounts",
                  "SELECT CustomerId, COUNT(*) AS Orders FROM Orders GROUP BY CustomerId");
    struct Case {
        const char* text;
        const char* columns;
        TTexts rows;
        // The expected value of the manager's Sensitive flag. The loop asks for a sensitive result
        // in each case, so false means that the request could not be met and a result was
        // generated.
        bool sensitive;
    };
    // On AllCustomers only the list Id, Name, City with a plain filter stays sensitive. Leaving
    // out a column, changing the column order, renaming Id to Key or adding an ORDER BY each turns
    // it to false. SELECT * on the grouped view is also expected to be sensitive, since the query
    // takes that view's columns as they are.
    const Case kCases[] = {
        {"SELECT Id, Name, City FROM AllCustomers WHERE Id < 3",
         "Id,Name,City",
         {{"1", "Anna", "Oslo"}, {"2", "Bert", "Bern"}},
         true},
        {"SELECT Name FROM AllCustomers WHERE Id < 3", "Name", {{"Anna"}, {"Bert"}}, false},
        {"SELECT City, Id FROM AllCustomers WHERE Id < 3",
         "City,Id",
         {{"Oslo", "1"}, {"Bern", "2"}},
         false},
        {"SELECT Id AS Key, Name, City FROM AllCustomers WHERE Id = 1",
         "Key,Name,City",
         {{"1", "Anna", "Oslo"}},
         false},
        {"SELECT Id, Name, City FROM AllCustomers WHERE Id > 1 ORDER BY Name DESC",
         "Id,Name,City",
         {{"5", "Emil", "Bern"},
          {"4", "Dora", "NULL"},
          {"3", "Carla", "Oslo"},
          {"2", "Bert", "Bern"}},
         false},
        {"SELECT d.Name FROM (SELECT Id, Name FROM Customers) d WHERE d.Id > 3",
         "Name",
         {{"Dora"}, {"Emil"}},
         false},
        {"SELECT * FROM OrderCounts",
         "CustomerId,Orders",
         {{"1", "2"}, {"2", "1"}, {"3", "1"}, {"5", "1"}},
         true},
        {"SELECT Orders FROM OrderCounts WHERE CustomerId = 1", "Orders", {{"2"}}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TWorldQuery run = World.RunQuery(c.text, true);
        // ASSERT leaves the test at once, so the column loop and the row reading below never go
        // through a null cursor.
        ASSERT_TRUE(run.Completed);
        ASSERT_NE(run.Cursor, nullptr);
        std::string names;
        // A comma goes before each name but the first, which gives one text such as "Id,Name,City"
        // that checks number, names and order of the columns together.
        for (int32_t i = 0; i < run.Cursor->CursorColumns->Count; ++i)
            names += (i ? "," : "") + run.Cursor->CursorColumns->GetItem(i)->Name;
        EXPECT_EQ(names, c.columns);
        EXPECT_EQ(run.Manager->Sensitive, c.sensitive);
        EXPECT_EQ(TQueryWorld::Rows(*run.Cursor), c.rows);
        World.Release(run);
    }
}

// A table's row identifier is selected by its name, by a live cursor and
// into a generated result alike.
TEST_F(QuerySql, TheRowIdentifierIsSelectedByItsName) {
    struct Case {
        const char* text;
        TTexts rows;
    };
    // The identifiers follow the order of insertion, so here they equal the customers' Id values 1
    // to 4. In the DISTINCT case the identifier is part of the compared row, so the two Oslo
    // customers stay two rows. The join keeps orders 10 and 12; order 13 is above 60 too but has
    // no customer.
    const Case kCases[] = {
        {"SELECT __RowID, Name FROM Customers",
         {{"1", "Anna"}, {"2", "Bert"}, {"3", "Carla"}, {"4", "Dora"}}},
        {"SELECT __RowID, Name FROM Customers ORDER BY Name DESC",
         {{"4", "Dora"}, {"3", "Carla"}, {"2", "Bert"}, {"1", "Anna"}}},
        {"SELECT DISTINCT City, __RowID FROM Customers WHERE City = 'Oslo' ORDER BY __RowID",
         {{"Oslo", "1"}, {"Oslo", "3"}}},
        {"SELECT c.__RowID, o.No FROM Customers c JOIN Orders o ON o.CustomerId = c.Id "
         "WHERE o.Total > 60 ORDER BY o.No",
         {{"1", "10"}, {"3", "12"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.rows);
    }
}

TEST_F(QuerySql, AScalarSubQueryOfTwoRowsRaises) {
    try {
        // Customer 1 has orders 10 and 11, so the sub-query yields two values where one is
        // allowed.
        Run("SELECT Name, (SELECT No FROM Orders WHERE CustomerId = 1) FROM Customers");
        // Reached only if Run returned normally. Without this line a missing error would let the
        // test pass, as the check of the code sits in the handler.
        ADD_FAILURE() << "no error for a scalar sub-query of two rows";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1011) << e.what();
    }
}

TEST_F(QuerySql, OrderAndRange) {
    struct Case {
        const char* text;
        TTexts rows;
    };
    // Ranges count from 1 and include both ends: over orders 10 to 14, RANGE 2 TO 3 gives 11 and
    // 12, and RANGE 4 without an end runs to the last row, giving 13 and 14. NULL sorts lowest, so
    // Dora comes first by city. DESC belongs to Name alone, which puts Carla before Anna within
    // Oslo while the cities still ascend.
    const Case kCases[] = {
        {"SELECT No, Total FROM Orders WHERE Total IS NOT NULL ORDER BY Total DESC",
         {{"12", "250"}, {"10", "100"}, {"13", "70"}, {"11", "50"}}},
        {"SELECT No FROM Orders ORDER BY No RANGE 2 TO 3", {{"11"}, {"12"}}},
        // The first row is at least row 1; a range that ends before it
        // starts holds no row.
        {"SELECT No FROM Orders ORDER BY No RANGE 0 TO 1", {{"10"}}},
        {"SELECT No FROM Orders ORDER BY No RANGE 3 TO 2", {}},
        {"SELECT No FROM Orders RANGE 0 TO 1", {{"10"}}},
        {"SELECT No FROM Orders ORDER BY No RANGE 4", {{"13"}, {"14"}}},
        {"SELECT Name, City FROM Customers ORDER BY City, Name DESC",
         {{"Dora", "NULL"}, {"Bert", "Bern"}, {"Carla", "Oslo"}, {"Anna", "Oslo"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.rows);
    }
}

// A select-list expression that fails raises its error 1011 under every
// plan: a live (sensitive) result as well as a result table.
TEST_F(QuerySql, ErrorsOfTheSelectListRaiseUnderEveryPlan) {
    World.AddTable("Edge", {"A INTEGER", "V INTEGER", "S VARCHAR(10)"});
    // The first row breaks all three expressions: 2147483647 is the largest 32-bit integer, so
    // adding 1 or doubling it overflows, and "x" is no number. The second row is harmless, with 5
    // + 1 = 6 and "3" read as 3.
    World.Insert("Edge", {{1, 2147483647, "x"}, {2, 5, "3"}});
    const char* kExpressions[] = {"V + 1", "V * 2", "CAST(S AS INTEGER)"};
    // The condition A > 0 holds for both rows, so the failing row is still read under that plan.
    // Three expressions, three plans and both values of sensitive make 18 runs.
    const char* kPlans[] = {"", " ORDER BY A", " WHERE A > 0"};
    for (const char* expression : kExpressions) {
        for (const char* plan : kPlans) {
            for (const bool sensitive : {true, false}) {
                const std::string text = std::string("SELECT ") + expression + " FROM Edge" + plan;
                SCOPED_TRACE(text + (sensitive ? " (sensitive asked)" : ""));
                try {
                    // Result also reads the rows, so the try block covers an error raised while
                    // the query runs as well as one raised only when a live row is evaluated.
                    World.Result(text, false, sensitive);
                    ADD_FAILURE() << "no error";
                } catch (const EBVXException& e) {
                    EXPECT_EQ(e.ErrorCode, 1011) << e.what();
                }
            }
        }
    }
    // The plain query is the sensitive one.
    TWorldQuery live = World.RunQuery("SELECT V + 1 FROM Edge", true);
    // No handler surrounds this run although the first row of Edge overflows: running the live
    // query is not expected to raise, and no rows are read from its cursor here.
    EXPECT_TRUE(live.Manager->Sensitive);
    World.Release(live);
    // A row that the WHERE condition leaves out raises nothing.
    for (const bool sensitive : {true, false}) {
        SCOPED_TRACE(sensitive);
        // V < 100 removes the row with 2147483647 and "x", leaving 5 + 1 = 6 and 3. The
        // parentheses around the TTexts value are needed because the macro would otherwise split
        // its arguments at the commas inside the braces.
        EXPECT_EQ(World.Result("SELECT V + 1, CAST(S AS INTEGER) FROM Edge WHERE V < 100", false,
                               sensitive),
                  (TTexts{{"6", "3"}}));
    }
}

// Two result columns of one name are refused, as columns, under every plan.
TEST_F(QuerySql, TwoResultColumnsOfOneNameAreRefused) {
    for (const char* plan : {"", " ORDER BY Id"}) {
        for (const bool sensitive : {true, false}) {
            const std::string text = std::string("SELECT Id AS x, Name AS x FROM Customers") + plan;
            SCOPED_TRACE(text + (sensitive ? " (sensitive asked)" : ""));
            try {
                World.Result(text, false, sensitive);
                ADD_FAILURE() << "no error";
            } catch (const EBVXException& e) {
                EXPECT_EQ(e.ErrorCode, 400);
                // Searching backwards from position 0 can match only at the start, so this tests
                // that the message begins with the text and leaves its ending open.
                EXPECT_EQ(e.ErrorMsg.rfind("The column x already exists", 0), 0u) << e.ErrorMsg;
            }
        }
    }
}

TEST_F(QuerySql, SensitiveWhereAskedAndPossible) {
    TWorldQuery live = World.RunQuery("SELECT Name FROM Customers WHERE City = 'Oslo'", true);
    ASSERT_NE(live.Cursor, nullptr);
    EXPECT_TRUE(live.Manager->Sensitive);
    EXPECT_FALSE(live.Cursor->ReadOnly) << "a sensitive result can be updated";
    EXPECT_EQ(TQueryWorld::Rows(*live.Cursor), (TTexts{{"Anna"}, {"Carla"}}));
    // A row written afterwards shows at once.
    World.Insert("Customers", {{5, "Emil", "Oslo"}});
    // The query is not executed again, only its cursor refreshed, so Emil can appear only because
    // the cursor reads Customers itself. He is shown because his city passes the query's filter.
    live.Cursor->Refresh();
    EXPECT_EQ(TQueryWorld::Rows(*live.Cursor), (TTexts{{"Anna"}, {"Carla"}, {"Emil"}}));

    // In these four the rows are merged, joined or counted and do not stand for single rows of one
    // table. Asking for a sensitive result is no error then: the run gives a cursor that is
    // read-only, with the flag false.
    for (const char* text : {"SELECT DISTINCT City FROM Customers",
                             "SELECT c.Name FROM Customers c, Orders o WHERE o.CustomerId = c.Id",
                             "SELECT City, COUNT(*) FROM Customers GROUP BY City",
                             "SELECT x FROM SetA UNION SELECT x FROM SetB"}) {
        SCOPED_TRACE(text);
        TWorldQuery run = World.RunQuery(text, true);
        EXPECT_FALSE(run.Manager->Sensitive);
        ASSERT_NE(run.Cursor, nullptr);
        EXPECT_TRUE(run.Cursor->ReadOnly);
    }
}

TEST_F(QuerySql, AnUnchangedResultIsReusedAndAChangedSourceRegenerates) {
    TWorldQuery run = World.RunQuery(
        "SELECT CustomerId, COUNT(*) FROM Orders GROUP BY CustomerId ORDER BY CustomerId", false,
        true);
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*run.Cursor).size(), 4u);
    const std::string firstPlan = TQueryWorld::Plan(*run.Manager);
    EXPECT_FALSE(firstPlan.empty());

    // The same query object is executed again with Orders untouched. The cursor is checked anew
    // after each execution before its rows are read.
    World.Execute(run);
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*run.Cursor).size(), 4u);
    EXPECT_TRUE(run.Manager->ResultValid);

    // Customer 7 has had no order so far, so this row adds a fifth group to those of customers 1,
    // 2, 3 and 5. A result kept from the earlier runs would still show four.
    World.Insert("Orders", {{15, 7, 5, "open"}});
    World.Execute(run);
    ASSERT_NE(run.Cursor, nullptr);
    const TTexts rows = TQueryWorld::Rows(*run.Cursor);
    ASSERT_EQ(rows.size(), 5u) << "the new customer's group";
    // ORDER BY CustomerId puts the highest number last, so the new group is the last row. The size
    // is asserted first because back() on an empty vector is undefined.
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"7", "1"}));
}

TEST_F(QuerySql, AStopThroughProgressIsNoErrorAndTheNextRunCompletes) {
    const char* text = "SELECT CustomerId, COUNT(*) FROM Orders GROUP BY CustomerId";
    World.Timed = true;
    // The stop is set before the query starts and takes effect through a progress report; the
    // check that at least one report came shows that this path was used.
    World.StopAfter(1);
    TWorldQuery stopped = World.RunQuery(text);
    EXPECT_FALSE(stopped.Completed);
    EXPECT_GE(World.ProgressReports, 1);
    World.StopAfter(0);
    // With the limit back at 0 the same text runs to its end. All four groups with full counts
    // show that the stopped run left no partial result behind for this one. The rows are sorted
    // because the text has no ORDER BY.
    EXPECT_EQ(RunSorted(text), (TTexts{{"1", "2"}, {"2", "1"}, {"3", "1"}, {"5", "1"}}));
}

}  // namespace
}  // namespace query_sql_test
}  // namespace dbengine::testing
