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

}  // namespace
}  // namespace groupinghash_test
}  // namespace dbengine
