// Grouping and DISTINCT through the result's key hash: groups kept side by
// side in memory, keys of one whole number found without comparing them,
// grouped columns not copied again into a known group. Each answer is
// checked against the rows counted here or against the same query taken
// through the result table's index (a LIST column keeps a grouped result
// off the hash).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine {
namespace groupinghash_test {
namespace {

using testing::TQueryWorld;
using testing::TWorldRow;
using testing::TWorldValue;
using TRows = std::vector<std::vector<std::string>>;

constexpr int32_t kRows = 3000;
// The group value whose key code equals a NULL key's code.
constexpr int32_t kNullCodeValue = 0x6E756C6C;

std::optional<int32_t> GroupOf(int32_t I) {
    if (I % 19 == 0) return std::nullopt;
    if (I % 23 == 0) return kNullCodeValue;
    return (I * 7919) % 1201 - 600;
}

std::optional<int32_t> AmountOf(int32_t I) {
    if (I % 11 == 0) return std::nullopt;
    return (I * 31) % 1000 - 100;
}

std::string Text(const std::optional<int32_t>& Value) {
    return Value ? std::to_string(*Value) : "NULL";
}

class GroupingHashTest : public ::testing::Test {
  protected:
    GroupingHashTest() {
        World.AddTable("Facts",
                       {"Id INTEGER NOT NULL", "G INTEGER", "S SMALLINT", "B BIGINT", "D DATE",
                        "M DECIMAL(10,2)", "T VARCHAR(8)", "A INTEGER"},
                       {"Id"});
        World.InsertGenerated("Facts", kRows, [](int32_t I, TWorldRow& Row) {
            const char* texts[] = {"ab", "AB", "ab  ", "cd", nullptr};
            char day[16];
            std::snprintf(day, sizeof day, "2024-01-%02d", I % 28 + 1);
            Row = {I + 1,
                   GroupOf(I) ? TWorldValue(*GroupOf(I)) : TWorldValue(nullptr),
                   I % 7 == 0 ? TWorldValue(nullptr) : TWorldValue(I % 5 - 2),
                   std::to_string(int64_t{I % 300} * 10000000000 - 1),
                   I % 13 == 0 ? TWorldValue(nullptr) : TWorldValue(std::string(day)),
                   std::to_string(I % 40) + (I % 2 ? ".25" : ".5"),
                   texts[I % 5],
                   AmountOf(I) ? TWorldValue(*AmountOf(I)) : TWorldValue(nullptr)};
        });
    }

    // The rows of the grouped Text through the result table's index: the
    // select list gains a LIST column, which each row then drops.
    TRows ThroughIndex(const std::string& SelectList, const std::string& Rest) {
        TRows rows = World.Result("SELECT " + SelectList + ", LIST(T) FROM Facts " + Rest);
        for (auto& row : rows) row.pop_back();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    TRows Hashed(const std::string& SelectList, const std::string& Rest) {
        return World.Result("SELECT " + SelectList + " FROM Facts " + Rest, true);
    }

    TQueryWorld World;
};

TEST_F(GroupingHashTest, GroupsOfWholeNumbersHoldTheirRowsAggregatesAsCountedHere) {
    struct TGroup {
        int32_t Rows = 0;
        int32_t Counted = 0;
        int64_t Sum = 0;
        std::optional<int32_t> Min, Max;
        std::set<int32_t> Distinct;
    };
    std::map<std::optional<int32_t>, TGroup> groups;
    for (int32_t i = 0; i < kRows; ++i) {
        TGroup& group = groups[GroupOf(i)];
        ++group.Rows;
        const std::optional<int32_t> amount = AmountOf(i);
        if (!amount) continue;
        ++group.Counted;
        group.Sum += *amount;
        group.Min = group.Min ? std::min(*group.Min, *amount) : *amount;
        group.Max = group.Max ? std::max(*group.Max, *amount) : *amount;
        group.Distinct.insert(*amount);
    }
    ASSERT_GT(groups.size(), 1000u) << "the key table grows many times";
    TRows expected;
    for (const auto& [key, group] : groups)
        expected.push_back({Text(key), std::to_string(group.Rows), std::to_string(group.Counted),
                            group.Counted ? std::to_string(group.Sum) : "NULL", Text(group.Min),
                            Text(group.Max), std::to_string(group.Distinct.size())});
    std::sort(expected.begin(), expected.end());
    const std::string list = "G, COUNT(*), COUNT(A), SUM(A), MIN(A), MAX(A), COUNT(DISTINCT A)";
    EXPECT_EQ(Hashed(list, "GROUP BY G"), expected);
    EXPECT_EQ(ThroughIndex(list, "GROUP BY G"), expected);

    // DISTINCT: one row per value, NULL and the value sharing its code apart.
    TRows distinct;
    for (const auto& entry : groups) distinct.push_back({Text(entry.first)});
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(World.Result("SELECT DISTINCT G FROM Facts", true), distinct);
}

TEST_F(GroupingHashTest, GroupsOfEveryKeyKindMatchTheIndexsGroups) {
    struct Case {
        const char* SelectList;
        const char* Rest;
    };
    const Case kCases[] = {
        {"S, COUNT(*), SUM(A), MIN(A), MAX(A)", "GROUP BY S"},
        // Grouped by a column not selected.
        {"COUNT(*), SUM(A), MAX(D)", "GROUP BY S"},
        {"B, S, COUNT(*), SUM(A)", "GROUP BY B, S"},
        {"D, COUNT(*), MIN(M), MAX(M), SUM(M)", "GROUP BY D"},
        {"M, COUNT(*), AVG(A), MIN(T), MAX(T)", "GROUP BY M"},
        // A text group shows its last row's padding and case.
        {"T, COUNT(*), SUM(A), MIN(B)", "GROUP BY T"},
        {"G, S, COUNT(*)", "GROUP BY G, S"},
        // A grouped expression is evaluated for every row.
        {"G + 1, COUNT(*)", "GROUP BY G"},
        {"G, SUM(A), COUNT(*)", "GROUP BY G HAVING COUNT(*) > 3"},
        {"G, SUM(A)", "WHERE A > 500 GROUP BY G HAVING SUM(A) > 1000"},
        {"D, S, COUNT(DISTINCT A), COUNT(DISTINCT G)", "GROUP BY D, S"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.SelectList) + " " + c.Rest);
        const TRows hashed = Hashed(c.SelectList, c.Rest);
        EXPECT_FALSE(hashed.empty());
        EXPECT_EQ(hashed, ThroughIndex(c.SelectList, c.Rest));
    }
}

// The sums and counts kept on the grouped row's values: whole numbers sum
// past 32 bits, and a sum past BIGINT's range raises the error it raised
// through the accumulator, grouped or not, hashed or through the index.
TEST_F(GroupingHashTest, SumsOfWholeNumbersKeepTheirKindAndRangeErrorOnEveryPath) {
    World.AddTable(
        "Big",
        {"Id INTEGER NOT NULL", "K INTEGER", "V INTEGER", "W SMALLINT", "X BIGINT", "T VARCHAR(4)"},
        {"Id"});
    World.Insert("Big", {{1, 1, 2147483000, 32000, "9223372036854775000", "a"},
                         {2, 2, 5, 7, nullptr, "b"},
                         {3, 1, 1000, 768, "1000", "c"},
                         {4, 2, -7, -32768, "-9223372036854775000", "d"}});
    const char* kOverflowing[] = {
        "SELECT K, SUM(X) FROM Big GROUP BY K",
        "SELECT K, SUM(X), LIST(T) FROM Big GROUP BY K",
        "SELECT SUM(X) FROM Big WHERE K = 1",
        "SELECT COUNT(*), SUM(X) FROM Big GROUP BY K HAVING COUNT(*) > 1",
    };
    for (const char* text : kOverflowing) {
        SCOPED_TRACE(text);
        try {
            World.Result(text);
            ADD_FAILURE() << "the overflow went unnoticed";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 1011);
            EXPECT_EQ(std::string(e.what()),
                      "Brevantix Error #1011 An error occurred with the column SUM of X (The "
                      "value is out of the range of permissible values for the BigInt type)");
        }
    }
    EXPECT_EQ(
        World.Result("SELECT K, SUM(V), SUM(W), COUNT(W), COUNT(X), COUNT(DISTINCT T) "
                     "FROM Big WHERE Id <> 3 GROUP BY K",
                     true),
        (TRows{{"1", "2147483000", "32000", "1", "1", "1"}, {"2", "-2", "-32761", "2", "1", "2"}}));
    EXPECT_EQ(World.Result("SELECT K, SUM(V), SUM(W), COUNT(X), MAX(X) FROM Big WHERE Id <> 4 "
                           "GROUP BY K",
                           true),
              (TRows{{"1", "2147484000", "32768", "2", "9223372036854775000"},
                     {"2", "5", "7", "0", "NULL"}}));
}

// MIN, MAX and the SUMs under AVG of floats, decimals, dates, times,
// booleans and whole numbers step on the grouped row's value itself: each
// query gives the rows, and each failing one the error, that the
// accumulator's general path gives (NULLs, empty groups and tables, equal
// values, a float sum past the range, a decimal sum past 64 bits).
TEST_F(GroupingHashTest, TypedAggregateStepsGiveTheGeneralPathsRowsAndErrors) {
    World.AddTable(
        "Kinds",
        {"Id INTEGER NOT NULL", "K SMALLINT", "F FLOAT", "M DECIMAL(12,2)", "N DECIMAL(12,4)",
         "D DATE", "TS TIMESTAMP", "TM TIME", "B BOOLEAN", "I INTEGER", "X BIGINT", "T VARCHAR(6)"},
        {"Id"});
    World.InsertGenerated("Kinds", 700, [](int32_t I, TWorldRow& Row) {
        char day[16];
        std::snprintf(day, sizeof day, "2023-%02d-%02d", I % 12 + 1, I % 27 + 1);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2022-03-%02d %02d:%02d:07", I % 28 + 1, I % 24,
                      (I * 7) % 60);
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", I % 24, (I * 13) % 60, I % 60);
        const auto maybe = [I](int32_t Every, TWorldValue Value) {
            return I % Every == 0 ? TWorldValue(nullptr) : Value;
        };
        // Group 9 holds only NULLs; fractions that round differently apart.
        const bool nulls = I % 10 == 9;
        Row = {I + 1,
               I % 10,
               nulls ? nullptr
                     : maybe(7, std::to_string((I * 37) % 211 - 100) + "." +
                                    std::to_string(I % 1000) + "e-1"),
               nulls
                   ? nullptr
                   : maybe(5, std::to_string((I * 53) % 977 - 400) + ".0" + std::to_string(I % 10)),
               nulls ? nullptr
                     : maybe(6, std::to_string((I * 11) % 97 - 50) + "." +
                                    std::to_string(1000 + (I * 7) % 9000)),
               nulls ? nullptr : maybe(8, std::string(day)),
               nulls ? nullptr : maybe(9, std::string(stamp)),
               nulls ? nullptr : maybe(4, std::string(time)),
               nulls ? nullptr : maybe(3, I % 4 == 1 ? "TRUE" : "FALSE"),
               nulls ? nullptr : maybe(11, (I * 7919) % 4001 - 2000),
               nulls ? nullptr : maybe(13, std::to_string(int64_t{I % 50} * 1000000007 - 3)),
               I % 3 == 0 ? "ab" : "AB"};
    });
    const std::string list =
        "MIN(F), MAX(F), SUM(F), AVG(F), MIN(M), MAX(M), SUM(M), AVG(M), SUM(N), AVG(N), "
        "MIN(N), MAX(N), MIN(D), MAX(D), MIN(TS), MAX(TS), MIN(TM), MAX(TM), MIN(B), MAX(B), "
        "MIN(I), MAX(I), SUM(I * 1.5), MIN(X), MAX(X), SUM(F + I), MIN(I + 0.25), COUNT(*)";
    const auto both = [&](const std::string& Text) {
        SCOPED_TRACE(Text);
        TypedAggregateSteps = false;
        TRows general;
        try {
            general = World.Result(Text, true);
        } catch (...) {
            TypedAggregateSteps = true;
            throw;
        }
        TypedAggregateSteps = true;
        const TRows typed = World.Result(Text, true);
        EXPECT_EQ(typed, general);
        return typed;
    };
    const TRows grouped = both("SELECT K, " + list + " FROM Kinds GROUP BY K");
    ASSERT_EQ(grouped.size(), 10u);
    // The group of NULLs: each extreme and sum of a column NULL (the engine's
    // default NULL behaviour reads NULL as 0 in arithmetic and averages).
    EXPECT_EQ(grouped[9].front(), "9");
    for (size_t i : {1, 2, 3, 5, 6, 7, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25})
        EXPECT_EQ(grouped[9][i], "NULL") << i;
    // Whole-number extremes as counted here.
    for (int32_t k = 0; k < 9; ++k) {
        std::optional<int32_t> low, high;
        for (int32_t i = k; i < 700; i += 10) {
            if (i % 11 == 0) continue;
            const int32_t v = (i * 7919) % 4001 - 2000;
            low = low ? std::min(*low, v) : v;
            high = high ? std::max(*high, v) : v;
        }
        EXPECT_EQ(grouped[static_cast<size_t>(k)][21], Text(low)) << k;
        EXPECT_EQ(grouped[static_cast<size_t>(k)][22], Text(high)) << k;
    }
    both("SELECT " + list + " FROM Kinds");
    both("SELECT K, " + list + " FROM Kinds GROUP BY K, T");
    both("SELECT T, " + list + " FROM Kinds WHERE Id > 350 GROUP BY T");
    both("SELECT K, " + list + " FROM Kinds GROUP BY K HAVING MIN(F) < 0");
    EXPECT_TRUE(both("SELECT K, " + list + " FROM Kinds WHERE Id < 0 GROUP BY K").empty());
    const TRows empty = both("SELECT " + list + " FROM Kinds WHERE Id < 0");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].back(), "0");

    // Sums past their kind's range raise the general path's error.
    World.AddTable("Huge", {"Id INTEGER NOT NULL", "K INTEGER", "F FLOAT", "M DECIMAL(18,2)"},
                   {"Id"});
    World.Insert("Huge", {{1, 1, "1.5e308", "900000000000000"},
                          {2, 2, "-1e308", "-900000000000000"},
                          {3, 1, "1.5e308", "900000000000000"},
                          {4, 2, "-1e308", "-900000000000000"}});
    for (const char* text :
         {"SELECT K, SUM(F) FROM Huge GROUP BY K", "SELECT SUM(F) FROM Huge",
          "SELECT K, AVG(M) FROM Huge GROUP BY K", "SELECT SUM(M) FROM Huge WHERE K = 1"}) {
        SCOPED_TRACE(text);
        std::string errors[2];
        for (int32_t typed = 0; typed < 2; ++typed) {
            TypedAggregateSteps = typed == 1;
            try {
                World.Result(text);
            } catch (const EBVXException& e) {
                errors[typed] = std::to_string(e.ErrorCode) + " " + e.what();
            }
        }
        TypedAggregateSteps = true;
        EXPECT_NE(errors[1].find("1011 "), std::string::npos) << errors[1];
        EXPECT_EQ(errors[1], errors[0]);
    }
    // Within the range both paths sum alike.
    both("SELECT K, SUM(F), SUM(M), AVG(M), MIN(F), MAX(M) FROM Huge WHERE Id < 3 GROUP BY K");
}

}  // namespace
}  // namespace groupinghash_test
}  // namespace dbengine
