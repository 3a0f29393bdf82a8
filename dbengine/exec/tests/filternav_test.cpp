// Filter navigators: every condition an index serves gives, through the index
// alone, the rows the row-by-row test gives, in ascending and descending
// indexes and in both NULL modes; key tests, MAX and MIN, words, key ranges
// and estimates.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/dbengine_filter_table.h"

namespace dbengine::testing {
namespace filternav_test {
namespace {

// Builds the expected answer from a rule on the code alone, so it depends on neither an index nor
// a row scan. Codes run from 1 to Count inclusive; a Count of 0 gives an empty set.
std::set<int32_t> CodesWhere(int32_t Count, bool (*Keep)(int32_t Code)) {
    std::set<int32_t> rows;
    for (int32_t code = 1; code <= Count; ++code)
        if (Keep(code)) rows.insert(code);
    return rows;
}

// Conditions served by an index alone (the root fully optimised).
const char* const kIndexConditions[] = {
    "Amount = 3",
    "Amount >= 3",
    "Amount > 3",
    "Amount <= 3",
    "Amount < 3",
    "Amount <> 3",
    "Amount = CAST(NULL AS INTEGER)",
    "Amount <> CAST(NULL AS INTEGER)",
    "Amount < CAST(NULL AS INTEGER)",
    "Amount >= CAST(NULL AS INTEGER)",
    "Amount > CAST(NULL AS INTEGER)",
    "Amount <= CAST(NULL AS INTEGER)",
    "Amount = 9",
    "Amount < 1",
    "Amount BETWEEN 2 AND 4",
    "Amount BETWEEN 4 AND 2",
    "Amount BETWEEN CAST(NULL AS INTEGER) AND 4",
    "Amount NOT BETWEEN 2 AND 4",
    "Amount NOT BETWEEN 4 AND 2",
    "Amount NOT BETWEEN CAST(NULL AS INTEGER) AND 4",
    "Amount IN (1, 3)",
    "Amount IN (1, CAST(NULL AS INTEGER))",
    "Amount IN (CAST(NULL AS INTEGER))",
    "Amount IN (9, 6, 6)",
    "Amount NOT IN (1, 3)",
    "Amount NOT IN (1, CAST(NULL AS INTEGER))",
    "Amount NOT IN (CAST(NULL AS INTEGER))",
    "Amount NOT IN (CAST(NULL AS INTEGER), CAST(NULL AS INTEGER))",
    "Amount IS NULL",
    "Amount IS NOT NULL",
    "Code = 17",
    "Code > 50",
    "Code <= 2",
    "Notes = 'amber'",
    "Notes > 'lantern'",
    "Notes < 'cedar'",
    "Notes LIKE 'am%'",
    "Notes LIKE 'k%'",
    "Notes LIKE '%'",
    "Notes LIKE '%%'",
    "Notes LIKE '%der%'",
    "Notes LIKE 'a_ber%'",
    "Notes LIKE 'AM%'",
    "Notes LIKE 'am!%%' ESCAPE '!'",
    "Notes LIKE CAST(NULL AS VARCHAR(10))",
    "Notes NOT LIKE 'am%'",
    "Notes NOT LIKE '%'",
    "Notes NOT LIKE '%der%'",
    "Notes NOT LIKE CAST(NULL AS VARCHAR(10))",
    "Notes CONTAINS 'amber'",
    "Notes CONTAINS 'amber birch'",
    "Notes CONTAINS 'lant*'",
    "Notes CONTAINS 'lant* cedar'",
    "Notes CONTAINS 'ce* lant*'",
    "Notes CONTAINS 'k* *el o*'",
    "Notes CONTAINS ''",
    "Notes DOES NOT CONTAIN 'amber'",
    "Notes DOES NOT CONTAIN 'amber birch'",
    "Amount = 3 AND Code > 20",
    "Amount = 3 OR Code < 5",
    "Amount < 3 OR Amount IS NULL",
    "Amount NOT IN (2, 4) AND Notes LIKE 'k%'",
    "(Amount = 1 OR Amount = 2) AND (Code < 10 OR Code > 50)",
    "Notes CONTAINS 'cedar' OR Amount = 5",
};

// Conditions evaluated partly or wholly row by row.
const char* const kScanConditions[] = {
    "Code + 1 = 5",
    "Amount = 3 AND Code + 0 > 20",
    "Amount = 3 OR Code + 0 < 5",
    "Amount * 2 = 6 OR Amount IS NULL",
    "1 = 1",
    "1 = 0 AND Amount = 3",
    "Amount = 3 AND 1 = 1",
};

// One setting of the test table: the direction of its indexes and how NULL compares. Both are
// constructor arguments of TFilterTable, so each combination needs a table of its own.
struct World {
    bool Descending;
    bool StandardNull;
};
const World kWorlds[] = {{false, true}, {false, false}, {true, true}, {true, false}};

// Names the world and the condition in the failure trace, since the same condition text runs under
// several worlds and would otherwise be ambiguous.
std::string Describe(const World& W, const char* Text) {
    return std::string(W.Descending ? "descending" : "ascending") +
           (W.StandardNull ? ", standard NULL: " : ", NULL as lowest: ") + Text;
}

// Compares two evaluations of the same compiled filter, once through the index and once row by
// row, instead of listing expected rows. This lets the long condition list run in all four worlds
// without an answer per case. It would not notice an error common to both paths;
// EdgeCasesSelectTheExpectedRows covers that with answers worked out from the data.
TEST(FilterPaths, IndexPathGivesTheRowsOfTheRowScanFromIndexPagesAlone) {
    for (const World& w : kWorlds) {
        TFilterTable table(w.Descending, w.StandardNull);
        for (const char* text : kIndexConditions) {
            SCOPED_TRACE(Describe(w, text));
            auto filter = table.Filter(text);
            // A condition that needs row reads would make the block count below meaningless, so
            // the test ends here if the level is lower.
            ASSERT_EQ(filter->OptimizationLevel, BVX_FILTER_FULLY_OPTIMIZED);
            // The counter is read right before the index build and compared before ScanRows runs.
            // The row scan has to read rows, so calling it any earlier would spoil the comparison.
            const int64_t before = table.RowBlockRequests();
            const std::set<int32_t> byIndex = table.IndexRows(*filter);
            EXPECT_EQ(table.RowBlockRequests(), before) << "a row block was read";
            EXPECT_EQ(byIndex, table.ScanRows(*filter));
        }
    }
}

// Here only the rows are compared. These conditions may read row blocks and may have any
// optimisation level, so neither is checked.
TEST(FilterPaths, MixedAndScannedConditionsGiveTheRowsOfTheRowScan) {
    for (const World& w : kWorlds) {
        TFilterTable table(w.Descending, w.StandardNull);
        for (const char* text : kScanConditions) {
            SCOPED_TRACE(Describe(w, text));
            auto filter = table.Filter(text);
            EXPECT_EQ(table.IndexRows(*filter), table.ScanRows(*filter));
        }
    }
}

// The answers themselves, from the inserted data (Amount = Code mod 7, NULL
// for multiples of 7).
TEST(FilterPaths, EdgeCasesSelectTheExpectedRows) {
    // StandardNull belongs to the case because the same text can have different answers in the two
    // modes. Keep is a plain function pointer, so its lambdas cannot capture anything.
    struct Case {
        const char* Text;
        bool StandardNull;
        bool (*Keep)(int32_t Code);
    };
    // A remainder of 0 stands for a NULL Amount. With NULL as lowest, "Amount < 2" therefore keeps
    // remainders 0 and 1, and "Amount <> 3" keeps 0 as well; with standard NULL the latter drops
    // it. A NULL beside other values in NOT IN is passed over: NOT IN (1, NULL) keeps remainders 2
    // to 6. A list holding just NULL selects nothing in either mode.
    const Case cases[] = {
        {"Amount = CAST(NULL AS INTEGER)", true, [](int32_t) { return false; }},
        {"Amount = CAST(NULL AS INTEGER)", false, [](int32_t c) { return c % 7 == 0; }},
        {"Amount IN (CAST(NULL AS INTEGER))", true, [](int32_t) { return false; }},
        {"Amount IN (1, CAST(NULL AS INTEGER))", true, [](int32_t c) { return c % 7 == 1; }},
        {"Amount NOT IN (1, CAST(NULL AS INTEGER))", true, [](int32_t c) { return c % 7 > 1; }},
        {"Amount NOT IN (CAST(NULL AS INTEGER))", true, [](int32_t) { return false; }},
        {"Amount NOT IN (CAST(NULL AS INTEGER))", false, [](int32_t) { return false; }},
        {"Amount NOT IN (1)", false, [](int32_t c) { return c % 7 != 1; }},
        {"Amount <> 3", true, [](int32_t c) { return c % 7 != 0 && c % 7 != 3; }},
        {"Amount <> 3", false, [](int32_t c) { return c % 7 != 3; }},
        {"Amount < 2", false, [](int32_t c) { return c % 7 < 2; }},
        {"Amount NOT BETWEEN 2 AND 5", false, [](int32_t c) { return c % 7 < 2 || c % 7 > 5; }},
        {"Amount BETWEEN 4 AND 2", true, [](int32_t) { return false; }},
        {"Notes NOT LIKE '%'", true, [](int32_t) { return false; }},
        {"Notes NOT LIKE CAST(NULL AS VARCHAR(10))", true, [](int32_t) { return false; }},
    };
    // Direction must not change an answer, so every case runs against both kinds of index with the
    // same Keep rule.
    for (const bool descending : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Describe({descending, c.StandardNull}, c.Text));
            TFilterTable table(descending, c.StandardNull);
            auto filter = table.Filter(c.Text);
            // The 60 has to match the number of rows the table holds when no count is passed;
            // otherwise rules such as c % 7 != 1 would expect too many or too few codes.
            EXPECT_EQ(table.IndexRows(*filter), CodesWhere(60, c.Keep));
        }
    }
}

// PrefixSearch and PartialLength are read after IndexRows, because the choice is made while the
// bitmap is built. 'am%' gives a prefix of 2 characters; '%am%' starts with a wildcard and leaves
// no prefix to seek.
TEST(FilterPaths, LikePrefixIsChosenAtEveryBuildFromThePatternValue) {
    TFilterTable table(false, true);
    auto prefix = table.Filter("Notes LIKE 'am%'");
    table.IndexRows(*prefix);
    EXPECT_TRUE(prefix->Root()->PrefixSearch);
    EXPECT_EQ(prefix->Root()->PartialLength, 2);
    auto inner = table.Filter("Notes LIKE '%am%'");
    table.IndexRows(*inner);
    EXPECT_FALSE(inner->Root()->PrefixSearch);
}

// With 20 rows, Amount 6 occurs at codes 6, 13 and 20 and Amount 1 at codes 1, 8 and 15. The test
// accepts whichever of the equal rows is marked, provided there is exactly one, and so checks the
// remainder instead of a fixed code.
TEST(FilterNavigator, MaxAndMinFollowTheIndexDirection) {
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        TFilterTable table(descending, true, 20);
        auto filter = table.Filter("Amount = 1");
        TBVXFilterIndexNavigator& navigator = filter->GetIndexNavigator(kKeyedByAmount);
        // A MAX and a MIN call over the Amount column of the filter's tree.
        TBVXExprToken* column = ItemAt(filter->Root(), kPredicateValue);
        // The column token is taken from the predicate's value item if there is one, otherwise
        // from the left operand. It is copied below, so the filter's own tree stays unchanged.
        if (!column) column = filter->Root()->Left;
        TBVXExprToken call;
        call.Kind = TokenKind::tkFunctionCall;
        TBVXExprToken* argument = new TBVXExprToken();
        argument->Assign(*column);
        call.AddItem(argument);
        TBVXSparseBitmap bitmap(true, true, 0);
        bitmap.Size = table.Blocks();
        call.Code = 74;  // MAX: Amount 6 first reached at Code 6
        navigator.BuildKeyTestBitmap(bitmap, BVX_BUILD_FILL, &call);
        EXPECT_EQ(TFilterTable::Members(bitmap).size(), 1u);
        EXPECT_EQ(*TFilterTable::Members(bitmap).begin() % 7, 6);
        call.Code = 75;  // MIN: Amount 1
        // The bitmap still holds the single MAX row here. A fill build must ignore those bits, or
        // MIN would find only an Amount of 6.
        navigator.BuildKeyTestBitmap(bitmap, BVX_BUILD_FILL, &call);
        ASSERT_EQ(TFilterTable::Members(bitmap).size(), 1u);
        EXPECT_EQ(*TFilterTable::Members(bitmap).begin() % 7, 1);
        // Within rows already chosen: the smallest among codes 10..13.
        bitmap.ClearAll();
        // Codes 10 to 13 have amounts 3, 4, 5 and 6, so the smallest is at code 10. The table's
        // overall minimum of 1 lies outside the chosen rows and must not be taken.
        for (int32_t code = 10; code <= 13; ++code) bitmap.SetBit(code);
        navigator.BuildKeyTestBitmap(bitmap, BVX_BUILD_AND, &call);
        EXPECT_EQ(TFilterTable::Members(bitmap), (std::set<int32_t>{10}));
        // Only NULL amounts chosen: the bitmap stays as it was.
        bitmap.ClearAll();
        bitmap.SetBit(7);
        bitmap.SetBit(14);
        navigator.BuildKeyTestBitmap(bitmap, BVX_BUILD_AND, &call);
        EXPECT_EQ(TFilterTable::Members(bitmap), (std::set<int32_t>{7, 14}));
        // Empties the item list before the argument is deleted, so that call does not go out of
        // scope still holding a pointer to freed memory.
        call.SetItemCount(0);
        delete argument;
    }
}

TEST(FilterNavigator, KeyRangesAndAllKeysMarkTheirRows) {
    TFilterTable table(false, true, 30);
    TBVXRangeFilter range(table.Cursor.get());
    // Prepare comes first because it readies the bounds for the chosen index; the values are
    // filled in afterwards. Both ends are inclusive, as 5 and 9 are in the result.
    range.Prepare(kKeyedPrimaryKey);
    range.StartValues->Values[0]->SetAsInteger(5);
    range.EndValues->Values[0]->SetAsInteger(9);
    range.RowBitmap->Size = table.Blocks();
    range.BuildBitmap(BVX_BUILD_FILL, kKeyedPrimaryKey);
    EXPECT_EQ(TFilterTable::Members(*range.RowBitmap), (std::set<int32_t>{5, 6, 7, 8, 9}));

    TBVXSparseBitmap all(true, true, 0);
    all.Size = table.Blocks();
    range.GetIndexNavigator(kKeyedByAmount).MarkAllKeyRows(all);
    // Of the 30 rows, codes 7, 14, 21 and 28 have a NULL Amount. Leaving out NULL keys would give
    // 26.
    EXPECT_EQ(all.CountSet(), 30);  // NULL keys included
    all.Size = 12;                  // marking skips rows above the Size
    range.GetIndexNavigator(kKeyedByAmount).MarkAllKeyRows(all);
    EXPECT_EQ(all.CountSet(), 12);
}

// The bounds are loose on purpose of the check: an estimate need not equal the true count. "Amount
// = 3" really matches 9 of the 60 rows and may be estimated anywhere from 1 to 20.
TEST(FilterNavigator, EstimatesComeFromTheIndex) {
    struct Case {
        const char* Text;
        int32_t Low;  // the estimate lies in [Low, High]
        int32_t High;
    };
    const Case cases[] = {
        {"Amount = CAST(NULL AS INTEGER)", 0, 0},  // standard NULL: nothing
        {"Amount = 3", 1, 20},
        {"Amount IN (1, 2)", 2, 40},
        {"Code > 50", 1, 60},
        {"Amount NOT IN (1)", 1, 60},  // every key
        {"Notes LIKE '%x%'", 1, 60},   // every key
    };
    TFilterTable table(false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        auto filter = table.Filter(c.Text, true);
        EXPECT_GE(filter->Root()->EstimatedRows, c.Low);
        EXPECT_LE(filter->Root()->EstimatedRows, c.High);
        // A case that can select rows must have a positive cost; for the NULL case, whose lower
        // bound is 0, a cost of 0 is accepted too.
        EXPECT_GT(filter->Root()->EstimatedCost, c.Low > 0 ? 0 : -1);
    }
}

TEST(FilterPaths, RowsWrittenByAnotherSessionAreSeenByTheNextBuild) {
    TFilterTable table(false, true, 30);
    auto filter = table.Filter("Amount BETWEEN 2 AND 3");
    // Among codes 1 to 30, remainder 2 occurs five times and remainder 3 four times.
    EXPECT_EQ(table.IndexRows(*filter).size(), 9u);
    {
        // Another session on the same folder adds rows under the cached blocks.
        TFilterTable other(false, true, 0, table.Table.Folder.Path);
        for (int32_t code = 31; code <= 45; ++code)
            other.Table.Insert({code, true, code % 7, KeyedNotes(code)});
    }
    // Must run before the rebuild: the first session holds cached blocks from its earlier build,
    // and this check lets it notice the new rows.
    table.Cursor->Manager->CheckForChanges(true);
    const std::set<int32_t> byIndex = table.IndexRows(*filter);
    EXPECT_EQ(byIndex, table.ScanRows(*filter));
    // Codes 31, 37, 38, 44 and 45 add five matches to the nine. The filter is not compiled again,
    // so the growth comes from the new build alone.
    EXPECT_EQ(byIndex.size(), 14u);
}

}  // namespace
}  // namespace filternav_test
}  // namespace dbengine::testing
