// The sources of insensitive queries: joined rows (inner, left and right
// outer, comma joins), the join order the optimiser chooses, and the plan
// sections of the sources, filters and joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/sql/exprtree.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace queryjoins_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

TRows Sorted(TRows Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

// The plan lines from the line Start up to the next line equal to End (End
// excluded; to the end of the plan when End is not found).
std::string PlanSection(const std::string& Plan, const std::string& Start, const std::string& End) {
    const size_t at = ("\r\n" + Plan).find("\r\n" + Start + "\r\n");
    if (at == std::string::npos) return "<no line " + Start + ">";
    const size_t to = Plan.find("\r\n" + End + "\r\n", at);
    return Plan.substr(at, to == std::string::npos ? std::string::npos : to + 2 - at);
}

std::string Lines(const std::vector<std::string>& Parts) {
    std::string text;
    for (const std::string& part : Parts) text += part + "\r\n";
    return text;
}

// Customers, their orders and the regions they live in; customer 4 has no
// orders and order 15 belongs to no customer.
class QueryJoins : public ::testing::Test {
  protected:
    void SetUp() override {
        World.AddTable("Customers", {"ID INTEGER", "Name VARCHAR(20)", "Region INTEGER"}, {"ID"});
        World.Insert("Customers",
                     {{1, "Ann", 10}, {2, "Bob", 20}, {3, "Cid", 10}, {4, "Dora", 30}});
        World.AddTable("Orders", {"ID INTEGER", "Customer INTEGER", "Amount INTEGER"}, {"ID"},
                       {{"ByCustomer", {"Customer"}}});
        World.Insert("Orders", {{11, 1, 100}, {12, 1, 5}, {13, 2, 70}, {14, 3, 30}, {15, 9, 1}});
        World.AddTable("Regions", {"ID INTEGER", "Title VARCHAR(10)"}, {"ID"});
        World.Insert("Regions", {{10, "North"}, {20, "South"}, {30, "East"}, {40, "West"}});
    }

    TRows Run(const std::string& Text) {
        TWorldQuery run = World.RunQuery(Text);
        EXPECT_TRUE(run.Completed) << Text;
        EXPECT_NE(run.Cursor, nullptr) << Text;
        return run.Cursor ? Sorted(TQueryWorld::Rows(*run.Cursor)) : TRows{};
    }

    // Walks the joined rows of Text straight through the query manager's
    // navigation (no result table): each combination that passes WHERE as
    // the texts of the select items. Go tells whether the walk was left to
    // its end.
    TRows Walk(const std::string& Text, bool& Go) {
        TBVXExprToken* query = World.Compile(Text);
        TBVXQueryManager manager(&World.Evaluator(), query);
        manager.Prepare();
        TBVXContextSwap swap(World.Evaluator(), manager.Context.get());
        manager.PrepareSources(true);
        TBVXExprToken* driver = ItemAt(FromList(query), 0);
        TBVXExprToken* list = SelectList(query);
        TRows rows;
        Go = true;
        for (bool have = manager.FirstJoinedRow(driver, true, Go); have && Go;
             have = manager.NextJoinedRow(driver, true, Go)) {
            if (!manager.PassesWhere()) continue;
            std::vector<std::string> row;
            for (int32_t i = 0; i < list->Count; ++i) {
                TBVXExprToken* expression = ItemAt(ItemAt(list, i), kSelectExpression);
                World.Evaluator().Evaluate(expression);
                TBVXValue& value = *expression->Value;
                row.push_back(value.IsNull() ? std::string("NULL") : value.GetAsString());
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::string Plan(const std::string& Text) {
        TWorldQuery run = World.RunQuery(Text, false, true);
        EXPECT_TRUE(run.Completed) << Text;
        return TQueryWorld::Plan(*run.Manager);
    }

    TQueryWorld World;
};

TEST_F(QueryJoins, JoinKindsGiveTheirRows) {
    struct Case {
        const char* Text;
        TRows Expected;
    };
    const Case cases[] = {
        {"SELECT c.Name, o.ID FROM Customers c INNER JOIN Orders o ON c.ID = o.Customer",
         {{"Ann", "11"}, {"Ann", "12"}, {"Bob", "13"}, {"Cid", "14"}}},
        // The customer without orders comes once, with NULLs for the order.
        {"SELECT c.Name, o.ID FROM Customers c LEFT OUTER JOIN Orders o ON c.ID = o.Customer",
         {{"Ann", "11"}, {"Ann", "12"}, {"Bob", "13"}, {"Cid", "14"}, {"Dora", "NULL"}}},
        // The condition on the outer join's inner side restricts the matches,
        // not the customers.
        {"SELECT c.Name, o.ID FROM Customers c LEFT OUTER JOIN Orders o "
         "ON c.ID = o.Customer AND o.Amount > 50",
         {{"Ann", "11"}, {"Bob", "13"}, {"Cid", "NULL"}, {"Dora", "NULL"}}},
        {"SELECT c.Name, o.ID FROM Orders o RIGHT OUTER JOIN Customers c ON o.Customer = c.ID",
         {{"Ann", "11"}, {"Ann", "12"}, {"Bob", "13"}, {"Cid", "14"}, {"Dora", "NULL"}}},
        // The order without a customer is kept by the other outer side.
        {"SELECT c.Name, o.ID FROM Orders o LEFT OUTER JOIN Customers c ON o.Customer = c.ID",
         {{"Ann", "11"}, {"Ann", "12"}, {"Bob", "13"}, {"Cid", "14"}, {"NULL", "15"}}},
        {"SELECT c.Name, o.ID FROM Customers c, Orders o WHERE c.ID = o.Customer AND o.Amount > 20",
         {{"Ann", "11"}, {"Bob", "13"}, {"Cid", "14"}}},
        // Every pair without a condition.
        {"SELECT c.ID, r.ID FROM Customers c, Regions r WHERE c.ID < 3",
         {{"1", "10"},
          {"1", "20"},
          {"1", "30"},
          {"1", "40"},
          {"2", "10"},
          {"2", "20"},
          {"2", "30"},
          {"2", "40"}}},
        {"SELECT c.Name, o.ID, r.Title FROM Customers c JOIN Orders o ON c.ID = o.Customer "
         "JOIN Regions r ON c.Region = r.ID WHERE o.Amount >= 30",
         {{"Ann", "11", "North"}, {"Bob", "13", "South"}, {"Cid", "14", "North"}}},
        // Two outer joins led by one table: each unmatched side shows NULLs
        // on its own.
        {"SELECT c.Name, o.ID, r.Title FROM Customers c LEFT OUTER JOIN Orders o "
         "ON c.ID = o.Customer LEFT OUTER JOIN Regions r ON c.Region = r.ID AND r.ID < 20",
         {{"Ann", "11", "North"},
          {"Ann", "12", "North"},
          {"Bob", "13", "NULL"},
          {"Cid", "14", "North"},
          {"Dora", "NULL", "NULL"}}},
        // A table joined to itself: each reference has its own cursor.
        {"SELECT a.Name, b.Name FROM Customers a JOIN Customers b "
         "ON a.Region = b.Region AND a.ID < b.ID",
         {{"Ann", "Cid"}}},
        // A left outer join under another: the unmatched row's own join
        // shows NULLs too.
        {"SELECT r.Title, c.Name, o.ID FROM Regions r LEFT OUTER JOIN Customers c "
         "ON r.ID = c.Region LEFT OUTER JOIN Orders o ON c.ID = o.Customer WHERE r.ID >= 20",
         {{"East", "Dora", "NULL"}, {"South", "Bob", "13"}, {"West", "NULL", "NULL"}}},
        // A comma join after an outer join pairs every row with the
        // unmatched one too.
        {"SELECT r.Title, c.Name, x.ID FROM Regions r LEFT OUTER JOIN Customers c "
         "ON r.ID = c.Region, Regions x WHERE r.ID = 40",
         {{"West", "NULL", "10"},
          {"West", "NULL", "20"},
          {"West", "NULL", "30"},
          {"West", "NULL", "40"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.Text), Sorted(c.Expected)) << c.Text;
}

TEST_F(QueryJoins, NestedLoopsWalkTheDriverInItsOrder) {
    bool go = false;
    EXPECT_EQ(
        Walk("SELECT c.Name, o.ID FROM Customers c LEFT OUTER JOIN Orders o "
             "ON c.ID = o.Customer",
             go),
        (TRows{{"Ann", "11"}, {"Ann", "12"}, {"Bob", "13"}, {"Cid", "14"}, {"Dora", "NULL"}}));
    EXPECT_TRUE(go);
    // Rows of the inner side that the residual WHERE refuses are skipped;
    // the outer side's unmatched rows are not made up by the walk.
    EXPECT_EQ(Walk("SELECT c.Name, o.ID FROM Customers c, Orders o "
                   "WHERE c.ID = o.Customer AND o.Amount < 50",
                   go),
              (TRows{{"Ann", "12"}, {"Cid", "14"}}));
}

TEST_F(QueryJoins, TheContinueCheckBetweenRowsStopsTheWalk) {
    World.Session().OnProgress = [](int32_t, bool& Continue) { Continue = false; };
    World.Session().ProgressStart();
    bool go = true;
    // The first customer's orders come; moving on to the next customer asks
    // the session, which says stop.
    const TRows rows =
        Walk("SELECT c.Name, o.ID FROM Customers c JOIN Orders o ON c.ID = o.Customer", go);
    World.Session().ProgressFinish();
    World.Session().OnProgress = nullptr;
    EXPECT_FALSE(go);
    EXPECT_EQ(rows, (TRows{{"Ann", "11"}, {"Ann", "12"}}));
}

TEST_F(QueryJoins, UnmatchedRowsOfAnInnerJoinLeaveNoRow) {
    World.AddTable("Empty", {"ID INTEGER"}, {"ID"});
    EXPECT_EQ(Run("SELECT c.Name FROM Customers c JOIN Empty e ON c.ID = e.ID"), TRows{});
    EXPECT_EQ(Run("SELECT c.Name, e.ID FROM Customers c LEFT OUTER JOIN Empty e ON c.ID = e.ID"),
              Sorted({{"Ann", "NULL"}, {"Bob", "NULL"}, {"Cid", "NULL"}, {"Dora", "NULL"}}));
}

TEST_F(QueryJoins, OneTableQueryPlanShowsItsFilters) {
    const std::string plan =
        Plan("SELECT DISTINCT Name FROM Customers WHERE Region = 10 AND ID + 0 > Region - 20");
    EXPECT_NE(plan.find("\r\nCustomers: 4 rows\r\n"), std::string::npos) << plan;
    EXPECT_NE(
        plan.find(Lines(
            {"", "Result Set", "----------", "The result set was insensitive and read-only",
             "The result set consisted of zero or more rows", "", "Filtering", "---------", "",
             "The following filter condition was applied to the Customers "
             "table:",
             ""})),
        std::string::npos)
        << plan;
    EXPECT_EQ(plan.find("Joins\r\n"), std::string::npos) << plan;
}

TEST_F(QueryJoins, FilteringSectionAnnouncesTableAndResultConditions) {
    TWorldQuery run = World.RunQuery(
        "SELECT c.Name, o.ID FROM Customers c JOIN Orders o ON c.ID = o.Customer "
        "WHERE o.Amount > 20 AND c.ID + o.ID > 12",
        false, true);
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(Sorted(TQueryWorld::Rows(*run.Cursor)), (TRows{{"Bob", "13"}, {"Cid", "14"}}));
    EXPECT_EQ(PlanSection(TQueryWorld::Plan(*run.Manager), "Filtering", "Joins"),
              Lines({"Filtering", "---------", "",
                     "The following filter condition was applied to the Orders (o) table:", "",
                     "\"o\".\"Amount\" > 20", "", "Row scan (Orders)", "",
                     "Hint: Create index (Orders) on column \"o\".\"Amount\" for possible "
                     "better",
                     "performance", "",
                     "The following filter condition was applied to the result set rows as they "
                     "were",
                     "generated:", "", "\"c\".\"ID\" + \"o\".\"ID\" > 12", ""}));
}

TEST_F(QueryJoins, AggregateOnlyResultSetConsistsOfOneRow) {
    const std::string plan = Plan(
        "SELECT COUNT(*) FROM Customers c JOIN Orders o ON c.ID = "
        "o.Customer");
    EXPECT_NE(plan.find("\r\nThe result set consisted of one row\r\n"), std::string::npos) << plan;
}

// A join written two ways: over an equality of integer columns, which a hash
// serves, and over a form of it that only the join filter serves.
struct THashedJoinCase {
    const char* Hashed;
    const char* Filtered;
};

// Each hashed form gives the rows of its filtered form in their order.
void ExpectHashedJoinsGiveTheFilteredRows(TQueryWorld& World,
                                          const std::vector<THashedJoinCase>& Cases) {
    for (const THashedJoinCase& c : Cases) {
        SCOPED_TRACE(c.Hashed);
        TWorldQuery hashed = World.RunQuery(c.Hashed);
        TWorldQuery filtered = World.RunQuery(c.Filtered);
        ASSERT_NE(hashed.Cursor, nullptr);
        ASSERT_NE(filtered.Cursor, nullptr);
        const TRows rows = TQueryWorld::Rows(*filtered.Cursor);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(TQueryWorld::Rows(*hashed.Cursor), rows);
        EXPECT_TRUE(hashed.Manager->JoinHashed(ItemAt(FromList(hashed.Manager->Token), 1)));
        EXPECT_FALSE(filtered.Manager->JoinHashed(ItemAt(FromList(filtered.Manager->Token), 1)));
    }
}

// A join over an equality of integer columns reads its joined table once
// into a hash: the rows and their order are those of the join filter (the
// same join over an expression is never hashed), a NULL key matches
// nothing, and a change to the joined table shows at the next execution.
TEST_F(QueryJoins, AHashedJoinGivesTheJoinFiltersRows) {
    World.Evaluator().StandardNullBehavior = true;
    World.Insert("Orders", {{16, nullptr, 9}});
    World.Insert("Customers", {{5, "Eve", 50}, {6, "Finn", nullptr}});
    const std::vector<THashedJoinCase> cases = {
        {"SELECT c.Name, r.Title FROM Customers c JOIN Regions r ON r.ID = c.Region",
         "SELECT c.Name, r.Title FROM Customers c JOIN Regions r ON r.ID = c.Region + 0"},
        {"SELECT r.Title, c.Name FROM Regions r LEFT OUTER JOIN Customers c ON c.Region = r.ID",
         "SELECT r.Title, c.Name FROM Regions r LEFT OUTER JOIN Customers c ON c.Region = r.ID + "
         "0"},
        {"SELECT c.Name, o.ID FROM Customers c JOIN Orders o ON o.Customer = c.ID AND "
         "o.Amount > c.ID * 20",
         "SELECT c.Name, o.ID FROM Customers c JOIN Orders o ON o.Customer = c.ID + 0 AND "
         "o.Amount > c.ID * 20"},
        {"SELECT o.ID, c.Name FROM Orders o LEFT OUTER JOIN Customers c ON c.ID = o.Customer",
         "SELECT o.ID, c.Name FROM Orders o LEFT OUTER JOIN Customers c ON c.ID = o.Customer + 0"},
        {"SELECT o.ID, c.Name FROM Orders o, Customers c WHERE c.ID = o.Customer",
         "SELECT o.ID, c.Name FROM Orders o, Customers c WHERE c.ID + 0 = o.Customer"},
    };
    ExpectHashedJoinsGiveTheFilteredRows(World, cases);

    TWorldQuery run = World.RunQuery(cases[0].Hashed);
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(Sorted(TQueryWorld::Rows(*run.Cursor)),
              (TRows{{"Ann", "North"}, {"Bob", "South"}, {"Cid", "North"}, {"Dora", "East"}}));
    World.Insert("Regions", {{50, "Middle"}});
    World.Execute(run);
    EXPECT_TRUE(run.Manager->JoinHashed(ItemAt(FromList(run.Manager->Token), 1)));
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(Sorted(TQueryWorld::Rows(*run.Cursor)), (TRows{{"Ann", "North"},
                                                             {"Bob", "South"},
                                                             {"Cid", "North"},
                                                             {"Dora", "East"},
                                                             {"Eve", "Middle"}}));
}

// Under the non-standard NULL behaviour a NULL key equals a NULL key: the
// hash keeps the rows of NULL keys and gives them to an outer NULL key, so
// that it joins the rows the join filter joins.
TEST_F(QueryJoins, AHashedJoinUnderTheNonStandardNullBehaviourJoinsNullKeys) {
    World.Evaluator().StandardNullBehavior = false;
    World.Insert("Orders", {{16, nullptr, 9}, {17, nullptr, 4}});
    World.Insert("Customers", {{5, "Eve", 50}, {6, "Finn", nullptr}});
    const std::vector<THashedJoinCase> cases = {
        {"SELECT o.ID, c.Name FROM Orders o JOIN Customers c ON c.Region = o.Customer",
         "SELECT o.ID, c.Name FROM Orders o JOIN Customers c ON c.Region = o.Customer OR 1 = 0"},
        {"SELECT o.ID, c.Name FROM Orders o LEFT OUTER JOIN Customers c ON c.Region = o.Customer",
         "SELECT o.ID, c.Name FROM Orders o LEFT OUTER JOIN Customers c ON c.Region = o.Customer "
         "OR 1 = 0"},
        {"SELECT c.Name, o.ID FROM Customers c LEFT OUTER JOIN Orders o ON o.Customer = c.Region",
         "SELECT c.Name, o.ID FROM Customers c LEFT OUTER JOIN Orders o ON o.Customer = c.Region "
         "OR 1 = 0"},
    };
    ExpectHashedJoinsGiveTheFilteredRows(World, cases);
    TWorldQuery run = World.RunQuery(cases[0].Hashed);
    ASSERT_NE(run.Cursor, nullptr);
    const TRows rows = TQueryWorld::Rows(*run.Cursor);
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"16", "Finn"}),
              rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"17", "Finn"}),
              rows.end());
}

// The hashed rows come back with every value of their columns as the row
// read them: every kind, NULLs among them, many rows to a key, a condition
// beside the equality that reads the hashed row, in inner and outer joins
// under both NULL behaviours.
TEST_F(QueryJoins, HashedRowsComeBackWithEveryValueOfTheirRow) {
    World.AddTable(
        "Kinds",
        {"Id INTEGER NOT NULL", "K INTEGER", "T VARCHAR(12)", "C CHAR(5)", "M DECIMAL(12,2)",
         "F FLOAT", "D DATE", "TS TIMESTAMP", "B BOOLEAN", "X BIGINT", "S SMALLINT"},
        {"Id"});
    World.InsertGenerated("Kinds", 300, [](int32_t I, TWorldRow& Row) {
        const auto maybe = [I](int32_t Every, TWorldValue Value) {
            return I % Every == 0 ? TWorldValue(nullptr) : Value;
        };
        char day[16];
        std::snprintf(day, sizeof day, "2021-%02d-%02d", I % 12 + 1, I % 28 + 1);
        Row = {I + 1,
               maybe(17, I % 40 - 5),
               maybe(5, "text " + std::to_string(I * 7)),
               maybe(6, std::string(I % 3 == 0 ? "ab " : "Cd")),
               maybe(7, std::to_string(I * 13 % 1000 - 500) + ".75"),
               maybe(8, std::to_string(I) + ".125"),
               maybe(9, std::string(day)),
               maybe(10, std::string(day) + " 10:" + std::to_string(10 + I % 50) + ":00"),
               maybe(4, I % 2 == 0 ? "TRUE" : "FALSE"),
               maybe(11, std::to_string(int64_t{I} * 3000000019LL)),
               maybe(12, I % 300 - 150)};
    });
    World.AddTable("Keys", {"Id INTEGER NOT NULL", "K INTEGER", "Low SMALLINT"}, {"Id"});
    World.InsertGenerated("Keys", 60, [](int32_t I, TWorldRow& Row) {
        Row = {I + 1, I % 9 == 0 ? TWorldValue(nullptr) : TWorldValue(I - 10), I % 7 - 3};
    });
    const std::string all = "n.T, n.C, n.M, n.F, n.D, n.TS, n.B, n.X, n.S, n.Id";
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "standard NULLs" : "engine NULLs");
        World.Evaluator().StandardNullBehavior = standard;
        const std::vector<std::pair<std::string, std::string>> texts = {
            {"SELECT k.Id, " + all + " FROM Keys k JOIN Kinds n ON n.K = k.K",
             "SELECT k.Id, " + all + " FROM Keys k JOIN Kinds n ON n.K = k.K OR 1 = 0"},
            {"SELECT k.Id, " + all + " FROM Keys k LEFT OUTER JOIN Kinds n ON n.K = k.K",
             "SELECT k.Id, " + all + " FROM Keys k LEFT OUTER JOIN Kinds n ON n.K = k.K OR 1 = 0"},
            {"SELECT k.Id, " + all +
                 " FROM Keys k LEFT OUTER JOIN Kinds n ON n.K = k.K AND n.S > k.Low * 20",
             "SELECT k.Id, " + all +
                 " FROM Keys k LEFT OUTER JOIN Kinds n ON (n.K = k.K OR 1 = 0) AND n.S > "
                 "k.Low * 20"},
        };
        std::vector<THashedJoinCase> pairs;
        for (const auto& text : texts) pairs.push_back({text.first.c_str(), text.second.c_str()});
        ExpectHashedJoinsGiveTheFilteredRows(World, pairs);
    }
}

// The keys of a hashed join: every key keeps its rows in the order they
// came, whatever its value (negative, extreme, keys alike in their low or
// high bits), in a table reserved for them or grown from nothing.
TEST(JoinKeys, EveryKeyKeepsItsRowsInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<int64_t> keys;  // one row each, in this order
        int64_t reserved;           // -1: no reservation
    };
    std::vector<int64_t> run, lowBits, highBits, mixed;
    for (int64_t i = 0; i < 3000; ++i) {
        run.push_back(i - 1500);
        lowBits.push_back(i << 40);
        highBits.push_back(static_cast<int64_t>(static_cast<uint64_t>(i) << 52) + 7);
        mixed.push_back((i * 7919) % 1000 - (i % 3 == 0 ? INT64_C(1) << 62 : 0));
    }
    std::vector<int64_t> many;
    for (int64_t i = 0; i < 100000; ++i) many.push_back(i % 2 == 0 ? i : -i * 1000003);
    const std::vector<Case> cases = {
        {"a run across zero", run, -1},
        {"a run, reserved", run, 3000},
        {"a run, reserved too small", run, 10},
        {"alike in their low bits", lowBits, -1},
        {"alike in their high bits", highBits, 3000},
        {"many rows to a key", mixed, -1},
        {"the extremes", {INT64_MIN, INT64_MAX, 0, -1, INT64_MIN, 1, INT64_MAX, 0}, 4},
        {"one key", std::vector<int64_t>(50, 42), -1},
        {"many keys grown from nothing", many, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBVXJoinKeys keys;
        if (c.reserved >= 0) keys.Reserve(c.reserved);
        std::map<int64_t, std::vector<int32_t>> expected;
        std::vector<int32_t> next(c.keys.size(), -1);
        int32_t failures = 0;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const auto entry = static_cast<int32_t>(i);
            std::vector<int32_t>& rows = expected[c.keys[i]];
            const int32_t last = keys.Add(c.keys[i], entry);
            if (last != (rows.empty() ? -1 : rows.back()) && ++failures < 5)
                ADD_FAILURE() << "row " << i << " of key " << c.keys[i] << " followed " << last;
            if (last >= 0) next[static_cast<size_t>(last)] = entry;
            rows.push_back(entry);
        }
        EXPECT_EQ(keys.Count(), static_cast<int32_t>(expected.size()));
        for (const auto& [key, rows] : expected) {
            std::vector<int32_t> chained;
            for (int32_t e = keys.First(key); e >= 0 && chained.size() <= rows.size();
                 e = next[static_cast<size_t>(e)])
                chained.push_back(e);
            if (chained != rows && ++failures < 5) ADD_FAILURE() << "the rows of key " << key;
        }
        EXPECT_EQ(failures, 0);
        for (const int64_t absent : {INT64_C(-1500) - 1, INT64_C(1) << 61, INT64_MAX - 1})
            if (!expected.count(absent)) {
                EXPECT_EQ(keys.First(absent), -1) << absent;
            }
        keys.Clear();
        EXPECT_EQ(keys.Count(), 0);
        EXPECT_EQ(keys.First(c.keys.front()), -1);
    }
}

// A large table declared first and a small one it joins: the optimiser
// drives the join from the small table.
class QueryJoinOrder : public ::testing::Test {
  protected:
    void SetUp() override {
        World.AddTable("Big", {"ID INTEGER", "K INTEGER"}, {"ID"}, {{"ByK", {"K"}}});
        World.InsertGenerated("Big", 1000, [](int32_t I, TWorldRow& Row) {
            Row = {I + 1, I % 10};
        });
        World.AddTable("Small", {"K INTEGER", "Label VARCHAR(8)"}, {"K"});
        World.InsertGenerated("Small", 10, [](int32_t I, TWorldRow& Row) {
            Row = {I, "L" + std::to_string(I)};
        });
    }

    TWorldQuery Run(const std::string& Text) { return World.RunQuery(Text, false, true); }

    TQueryWorld World;
};

TEST_F(QueryJoinOrder, LargeFirstJoinIsDrivenFromTheSmallTable) {
    TWorldQuery run =
        Run("SELECT b.ID, s.Label FROM Big b JOIN Small s ON b.K = s.K WHERE s.K < 2");
    ASSERT_TRUE(run.Completed);
    const TRows rows = TQueryWorld::Rows(*run.Cursor);
    EXPECT_EQ(rows.size(), 200u);
    for (const auto& row : rows)
        EXPECT_EQ(row[1], "L" + std::to_string((std::stoi(row[0]) - 1) % 10)) << row[0];
    const std::string plan = TQueryWorld::Plan(*run.Manager);
    // Lines longer than 80 characters wrap; the re-ordered join shows its
    // condition as the filter on the joined table applies it.
    EXPECT_EQ(PlanSection(plan, "Joins",
                          "The following join condition was applied to the Big (b) table:"),
              Lines({"Joins",
                     "-----",
                     "",
                     "The driver table was the Big (b) table",
                     "",
                     "The Big (b) table was joined to the Small (s) table with the inner join",
                     "expression:",
                     "",
                     "\"b\".\"K\" = \"s\".\"K\"",
                     "",
                     "The optimizer attempted to re-order the joins to a more optimal order",
                     "",
                     "The optimizer successfully re-ordered the joins into this more optimal "
                     "order:",
                     "",
                     "The driver table was the Small (s) table",
                     "",
                     "The Small (s) table was joined to the Big (b) table with the inner join",
                     "expression:",
                     "",
                     "\"b\".\"K\" = \"s\".\"K\"",
                     ""}))
        << plan;
}

// The plan without its closing line, which holds the time taken.
std::string Untimed(const std::string& Plan) {
    return Plan.substr(0, Plan.find(" row(s) returned in "));
}

// A comparison of two tables' columns in WHERE joins them as ON does: the
// same plan (statement, driver, join, index use), the same rows in the same
// order, and no comparison left for the result rows.
TEST_F(QueryJoinOrder, AWhereJoinIsPlannedAsTheOnJoin) {
    struct Case {
        const char* On;
        const char* Where;
    };
    const Case cases[] = {
        {"SELECT b.ID, s.Label FROM Big b JOIN Small s ON b.K = s.K WHERE s.K < 2",
         "SELECT b.ID, s.Label FROM Big b, Small s WHERE b.K = s.K AND s.K < 2"},
        {"SELECT b.ID, s.Label FROM Big b JOIN Small s ON s.K = b.K WHERE b.ID < 40",
         "SELECT b.ID, s.Label FROM Big b, Small s WHERE b.ID < 40 AND s.K = b.K"},
        {"SELECT s.Label, b.ID FROM Small s JOIN Big b ON b.K = s.K WHERE b.ID > 990",
         "SELECT s.Label, b.ID FROM Small s, Big b WHERE b.K = s.K AND b.ID > 990"},
        {"SELECT b.ID, s.Label FROM Big b JOIN Small s ON b.K = s.K WHERE (b.ID < 30 OR s.K = 3)",
         "SELECT b.ID, s.Label FROM Big b, Small s WHERE b.K = s.K AND (b.ID < 30 OR s.K = 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Where);
        TWorldQuery on = Run(c.On);
        TWorldQuery where = Run(c.Where);
        ASSERT_TRUE(on.Completed);
        ASSERT_TRUE(where.Completed);
        const TRows rows = TQueryWorld::Rows(*on.Cursor);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(TQueryWorld::Rows(*where.Cursor), rows);
        const std::string plan = TQueryWorld::Plan(*where.Manager);
        EXPECT_EQ(Untimed(plan), Untimed(TQueryWorld::Plan(*on.Manager)));
        EXPECT_NE(plan.find("table with the inner join"), std::string::npos) << plan;
    }

    // Columns of two tables compared through an expression stay a condition
    // of the result rows, and so does a comparison with the inner side of an
    // outer join.
    for (const char* text :
         {"SELECT b.ID FROM Big b, Small s WHERE b.K + 0 = s.K",
          "SELECT b.ID FROM Big b LEFT OUTER JOIN Small s ON b.K = s.K, Small t WHERE t.K = s.K"}) {
        const std::string plan = TQueryWorld::Plan(*Run(text).Manager);
        EXPECT_NE(plan.find("applied to the result set rows"), std::string::npos) << plan;
    }

    // Comparisons with a third table join that table too.
    TWorldQuery three = Run(
        "SELECT b.ID, s.Label, t.Label FROM Big b, Small s, Small t WHERE b.K = s.K AND t.K = s.K "
        "AND b.ID < 30");
    ASSERT_TRUE(three.Completed);
    const TRows rows = TQueryWorld::Rows(*three.Cursor);
    EXPECT_EQ(rows.size(), 29u);
    for (const auto& row : rows) EXPECT_EQ(row[1], row[2]) << row[0];
    const std::string plan = TQueryWorld::Plan(*three.Manager);
    EXPECT_EQ(plan.find("applied to the result set rows"), std::string::npos) << plan;
}

TEST_F(QueryJoinOrder, TheInnerSideOfAnOuterJoinNeverDrives) {
    TWorldQuery run =
        Run("SELECT b.ID, s.Label FROM Big b LEFT OUTER JOIN Small s ON b.K = s.K AND s.K < 2");
    ASSERT_TRUE(run.Completed);
    TRows rows = TQueryWorld::Rows(*run.Cursor);
    EXPECT_EQ(rows.size(), 1000u);
    for (const auto& row : rows) {
        const int32_t k = (std::stoi(row[0]) - 1) % 10;
        EXPECT_EQ(row[1], k < 2 ? "L" + std::to_string(k) : "NULL") << row[0];
    }
    EXPECT_NE(TQueryWorld::Plan(*run.Manager)
                  .find("\r\nThe joins were already in the most optimal order\r\n"),
              std::string::npos);

    // Nor does a table inner-joined from that side: it is reached only
    // through the outer join, whose unmatched rows show NULLs for both.
    World.AddTable("Tiny", {"K INTEGER", "Note VARCHAR(8)"}, {"K"});
    World.Insert("Tiny", {{3, "three"}, {4, "four"}});
    run =
        Run("SELECT b.ID, s.Label, t.Note FROM Big b LEFT OUTER JOIN Small s ON b.K = s.K "
            "INNER JOIN Tiny t ON s.K = t.K");
    ASSERT_TRUE(run.Completed);
    rows = TQueryWorld::Rows(*run.Cursor);
    EXPECT_EQ(rows.size(), 1000u);
    for (const auto& row : rows) {
        const int32_t k = (std::stoi(row[0]) - 1) % 10;
        const bool matched = k == 3 || k == 4;
        EXPECT_EQ(row[1], matched ? "L" + std::to_string(k) : "NULL") << row[0];
        EXPECT_EQ(row[2], matched ? (k == 3 ? "three" : "four") : "NULL") << row[0];
    }
    EXPECT_NE(TQueryWorld::Plan(*run.Manager)
                  .find("\r\nThe joins were already in the most optimal order\r\n"),
              std::string::npos);
}

TEST_F(QueryJoinOrder, NoJoinOptimizeKeepsTheDeclaredOrder) {
    TWorldQuery run = Run(
        "SELECT b.ID, s.Label FROM Big b JOIN Small s ON b.K = s.K WHERE s.K < 2 NOJOINOPTIMIZE");
    ASSERT_TRUE(run.Completed);
    EXPECT_EQ(TQueryWorld::Rows(*run.Cursor).size(), 200u);
    const std::string plan = TQueryWorld::Plan(*run.Manager);
    EXPECT_NE(plan.find("\r\nThe NOJOINOPTIMIZE clause was used and the optimizer left the joins "
                        "in their\r\ndeclared order\r\n"),
              std::string::npos)
        << plan;
    EXPECT_EQ(plan.find("re-order"), std::string::npos) << plan;
    EXPECT_NE(plan.find("\r\nThe following join condition was applied to the Small (s) table:"),
              std::string::npos)
        << plan;
}

TEST_F(QueryJoinOrder, AJoinThatWouldLoseItsScopeKeepsItsOrder) {
    // Reversing the chain down to C would put A out of the scope of C's
    // condition (c.Z = a.Z).
    World.AddTable("A", {"ID INTEGER", "X INTEGER", "Z INTEGER"}, {"ID"},
                   {{"AX", {"X"}}, {"AZ", {"Z"}}});
    World.AddTable("B", {"ID INTEGER", "X INTEGER", "Y INTEGER"}, {"ID"},
                   {{"BX", {"X"}}, {"BY", {"Y"}}});
    World.AddTable("C", {"ID INTEGER", "Y INTEGER", "Z INTEGER"}, {"ID"},
                   {{"CY", {"Y"}}, {"CZ", {"Z"}}});
    for (const char* name : {"A", "B"})
        World.InsertGenerated(name, 100, [](int32_t I, TWorldRow& Row) {
            Row = {I + 1, I + 1, (I + 1) % 5};
        });
    World.InsertGenerated("C", 5, [](int32_t I, TWorldRow& Row) { Row = {I, I, I}; });
    TWorldQuery run =
        Run("SELECT a.ID, c.ID FROM A a JOIN B b ON a.X = b.X JOIN C c ON b.Y = c.Y AND a.Z = c.Z");
    ASSERT_TRUE(run.Completed);
    const TRows rows = TQueryWorld::Rows(*run.Cursor);
    EXPECT_EQ(rows.size(), 100u);
    for (const auto& row : rows) EXPECT_EQ(std::stoi(row[1]), std::stoi(row[0]) % 5) << row[0];
    const std::string plan = TQueryWorld::Plan(*run.Manager);
    EXPECT_NE(plan.find("\r\nThe joins were already in the most optimal order\r\n"),
              std::string::npos)
        << plan;
    EXPECT_NE(plan.find("\r\nThe driver table was the A (a) table\r\n"), std::string::npos) << plan;
}

TEST_F(QueryJoinOrder, ThreeTablesAreDrivenFromTheSmallest) {
    World.AddTable("Tiny", {"K INTEGER", "Note VARCHAR(8)"}, {"K"});
    World.Insert("Tiny", {{3, "three"}, {4, "four"}});
    TWorldQuery run =
        Run("SELECT b.ID, s.Label, t.Note FROM Big b JOIN Small s ON b.K = s.K "
            "JOIN Tiny t ON s.K = t.K");
    ASSERT_TRUE(run.Completed);
    const TRows rows = TQueryWorld::Rows(*run.Cursor);
    EXPECT_EQ(rows.size(), 200u);
    for (const auto& row : rows) {
        const int32_t k = (std::stoi(row[0]) - 1) % 10;
        EXPECT_EQ(row[1], "L" + std::to_string(k));
        EXPECT_EQ(row[2], k == 3 ? "three" : "four");
    }
    const std::string plan = TQueryWorld::Plan(*run.Manager);
    const size_t reordered = plan.find("re-ordered the joins into this more optimal order:");
    ASSERT_NE(reordered, std::string::npos) << plan;
    EXPECT_EQ(plan.find("The driver table was the Tiny (t) table", reordered),
              plan.find("The driver table was the", reordered))
        << plan;
}

TEST_F(QueryJoinOrder, CostsAreShownWithJoinOptimizeCosts) {
    TWorldQuery run =
        Run("SELECT b.ID FROM Big b JOIN Small s ON b.K = s.K WHERE s.K = 1 JOINOPTIMIZECOSTS");
    ASSERT_TRUE(run.Completed);
    EXPECT_EQ(TQueryWorld::Rows(*run.Cursor).size(), 100u);
    const std::string plan = TQueryWorld::Plan(*run.Manager);
    EXPECT_NE(plan.find("keys, "), std::string::npos) << plan;
    EXPECT_NE(plan.find("bytes estimated cost"), std::string::npos) << plan;
}

// Entries and the page texts that belong to them, as the help database
// keeps them: a word search joins the entries to the texts whose words
// hold the search word. The texts' table, narrowed by its text index to a
// few rows, drives the join on either side of it, the rows and their order
// staying those of the declared order.
TEST_F(QueryJoinOrder, AWordSearchDrivesTheJoinFromTheTextIndex) {
    World.AddTable("Entries", {"ID INTEGER NOT NULL", "Book VARCHAR(8)", "Page VARCHAR(8)"},
                   {"ID"});
    World.InsertGenerated("Entries", 200, [](int32_t I, TWorldRow& Row) {
        Row = {I + 1, "B", "p" + std::to_string(1000 - I)};
    });
    World.AddTable("Texts", {"Entry INTEGER NOT NULL", "Layer VARCHAR(4) NOT NULL", "Body CLOB"},
                   {"Entry", "Layer"}, {{"Words", {"Body"}, itTextIndex}});
    World.InsertGenerated("Texts", 200, [](int32_t I, TWorldRow& Row) {
        Row = {I + 1, "!", I % 40 == 7 ? "a heron on the shore" : "plain words of a page"};
    });
    const std::vector<std::vector<std::string>> expected = {
        {"p993", "8"}, {"p953", "48"}, {"p913", "88"}, {"p873", "128"}, {"p833", "168"}};
    for (const char* text :
         {"SELECT Y.Page, Y.ID FROM Entries Y JOIN Texts D ON Y.ID = D.Entry WHERE D.Body "
          "CONTAINS 'heron' ORDER BY Y.ID",
          "SELECT Y.Page, Y.ID FROM Texts D JOIN Entries Y ON Y.ID = D.Entry WHERE D.Body "
          "CONTAINS 'heron' ORDER BY Y.ID"}) {
        SCOPED_TRACE(text);
        TWorldQuery run = Run(text);
        ASSERT_TRUE(run.Completed);
        EXPECT_EQ(TQueryWorld::Rows(*run.Cursor), expected);
        const std::string plan = TQueryWorld::Plan(*run.Manager);
        const size_t driver = plan.rfind("The driver table was the ");
        ASSERT_NE(driver, std::string::npos) << plan;
        EXPECT_EQ(plan.substr(driver, plan.find("\r\n", driver) - driver),
                  "The driver table was the Texts (D) table")
            << plan;
    }
}

// Tables tK (aK key, bK a permutation of aK's values, xK a label) of ten
// rows each, named in a shuffled FROM list and linked into one tree by
// equalities aI = bJ in WHERE (either way round), with a constant condition
// on one key: every equality pairs each row of one table with one row of the
// other, so the constant fixes one row of every table and one row comes
// back. Every comparison joins its tables: none is left for the joined rows.
TEST(ManySmallTables, ATreeOfWhereEqualitiesGivesItsOneRow) {
    constexpr int32_t kTables = 40;
    TQueryWorld world;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t Below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % Below;
    };
    // b[K][a - 1]: the bK of the row whose aK is a.
    std::vector<std::vector<int32_t>> b(kTables + 1);
    for (int32_t k = 1; k <= kTables; ++k) {
        const std::string n = std::to_string(k);
        world.AddTable(
            "t" + n,
            {"a" + n + " INTEGER NOT NULL", "b" + n + " INTEGER", "x" + n + " VARCHAR(40)"},
            {"a" + n});
        std::vector<int32_t> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        for (size_t i = values.size() - 1; i > 0; --i)
            std::swap(values[i], values[next(static_cast<uint32_t>(i + 1))]);
        b[static_cast<size_t>(k)] = values;
        world.InsertGenerated("t" + n, 10, [&](int32_t I, TWorldRow& Row) {
            Row = {I + 1, values[static_cast<size_t>(I)], "x" + n + "_" + std::to_string(I + 1)};
        });
    }
    std::vector<int32_t> order;
    for (int32_t k = 1; k <= kTables; ++k) order.push_back(k);
    for (size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[next(static_cast<uint32_t>(i + 1))]);
    // The tree: each table after the first in a second shuffle links to one
    // before it, either aI = bJ or bJ = aI, with I and J in either role.
    std::vector<int32_t> linked = order;
    for (size_t i = linked.size() - 1; i > 0; --i)
        std::swap(linked[i], linked[next(static_cast<uint32_t>(i + 1))]);
    struct TLink {
        int32_t A, B;  // aA = bB
    };
    std::vector<TLink> links;
    std::vector<std::string> equalities;
    std::string where;
    for (size_t i = 1; i < linked.size(); ++i) {
        const int32_t one = linked[i];
        const int32_t other = linked[next(static_cast<uint32_t>(i))];
        const TLink link = next(2) == 0 ? TLink{one, other} : TLink{other, one};
        links.push_back(link);
        const std::string a = "a" + std::to_string(link.A), bb = "b" + std::to_string(link.B);
        equalities.push_back(next(2) == 0 ? a + " = " + bb : bb + " = " + a);
    }
    // The equalities in no order of the tree's.
    for (size_t i = equalities.size(); i > 1; --i)
        std::swap(equalities[i - 1], equalities[next(static_cast<uint32_t>(i))]);
    for (const std::string& equality : equalities) where += equality + " AND ";
    const int32_t fixed = linked[next(kTables)];
    where += "a" + std::to_string(fixed) + " = 3";
    // The row of each table that the constant and the equalities leave.
    std::vector<int32_t> rowOf(kTables + 1, 0);
    rowOf[static_cast<size_t>(fixed)] = 3;
    for (bool grew = true; grew;) {
        grew = false;
        for (const TLink& l : links) {
            const auto& bs = b[static_cast<size_t>(l.B)];
            int32_t& ra = rowOf[static_cast<size_t>(l.A)];
            int32_t& rb = rowOf[static_cast<size_t>(l.B)];
            if (ra != 0 && rb == 0) {
                rb = static_cast<int32_t>(std::find(bs.begin(), bs.end(), ra) - bs.begin()) + 1;
                grew = true;
            } else if (rb != 0 && ra == 0) {
                ra = bs[static_cast<size_t>(rb - 1)];
                grew = true;
            }
        }
    }
    std::string select, from;
    std::vector<std::string> expected;
    for (const int32_t k : order) {
        const std::string n = std::to_string(k);
        select += (select.empty() ? "" : ", ") + ("x" + n);
        from += (from.empty() ? "" : ", ") + ("t" + n);
        expected.push_back("x" + n + "_" + std::to_string(rowOf[static_cast<size_t>(k)]));
    }
    const std::string text = "SELECT " + select + " FROM " + from + " WHERE " + where;
    TWorldQuery run = world.RunQuery(text, false, true);
    ASSERT_TRUE(run.Completed) << text;
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*run.Cursor), TRows{expected}) << text;
    const std::string plan = TQueryWorld::Plan(*run.Manager);
    EXPECT_EQ(plan.find("applied to the result set rows"), std::string::npos) << plan;
}
}  // namespace
}  // namespace queryjoins_test
}  // namespace dbengine::testing
