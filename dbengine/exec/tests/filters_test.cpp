// Cursor filters: the filter list's order, look-up and combination, single-row
// upkeep of the bitmaps, range filters, and the filter expression's index
// choice with its levels, plan texts and estimates.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_filter_table.h"

namespace dbengine::testing {
namespace filters_test {
namespace {

using Rows = std::set<int32_t>;

// A filter of a given kind and level that selects fixed rows.
class TFixedFilter : public TBVXLocalFilter {
  public:
    // Kind and level are set directly, without compiling an expression, so a test can place a
    // filter anywhere in the list's order and decide whether it counts as fully optimised.
    TFixedFilter(TBVXLocalCursor* ACursor, int32_t AKind, int32_t ALevel, Rows ASelects)
        : TBVXLocalFilter(ACursor), Selects(std::move(ASelects)) {
        Kind = AKind;
        OptimizationLevel = ALevel;
    }
    // Notes the state and the bits present on entry, then replaces them. An AND build keeps only
    // selected rows that were already set: with {2, 3, 4} present and {3, 4, 5, 6, 9} selected,
    // {3, 4} remains. In any other state the whole selection is set.
    void BuildBitmap(int32_t State, int32_t) override {
        LastState = State;
        Seen = TFilterTable::Members(*RowBitmap);
        if (State != BVX_BUILD_AND) RowBitmap->ClearAll();
        std::set<int32_t> keep;
        for (int32_t row : Selects)
            if (State != BVX_BUILD_AND || Seen.count(row)) keep.insert(row);
        RowBitmap->ClearAll();
        for (int32_t row : keep) RowBitmap->SetBit(row);
    }
    Rows Selects;
    Rows Seen;
    // Stays at -1 until the first build, which lets a test tell that a filter was skipped.
    int32_t LastState = -1;
};

// Adds filters in mixed order and reads the list back as a string of names. Position depends on
// kind, level and the Ordered flag, while the ID depends only on when a filter was added.
TEST(FilterList, AddOrdersByKindThenLevelAndNumbersFilters) {
    TFilterTable table(false, true, 5);
    TBVXLocalCursor* cursor = table.Cursor.get();
    TBVXLocalFilters list(cursor);
    struct Step {
        int32_t Kind;
        int32_t Level;
        bool Ordered;
        const char* Name;
    };
    // The order of these steps matters. e2 and e1 each move ahead of e0, which has a lower level.
    // e2b is added unordered and goes to the end of its kind. e2c is ordered but finds e2b, of
    // equal level, right before it and stops there, although lower levels stand further ahead.
    const Step steps[] = {
        {BVX_FILTER_EXPRESSION, 0, true, "e0"},  {BVX_FILTER_RANGE, 2, true, "r2"},
        {BVX_FILTER_EXPRESSION, 2, true, "e2"},  {BVX_FILTER_SEQ_RANGE, 2, true, "s2"},
        {BVX_FILTER_EXPRESSION, 1, true, "e1"},  {BVX_FILTER_EXPRESSION, 2, false, "e2b"},
        {BVX_FILTER_EXPRESSION, 2, true, "e2c"},
    };
    // Raw pointers are kept because ownership moves into the list with Add. They stay usable as
    // long as the list holds the filters.
    std::vector<std::pair<TBVXLocalFilter*, std::string>> names;
    for (const Step& s : steps) {
        auto filter = std::make_unique<TFixedFilter>(cursor, s.Kind, s.Level, Rows{});
        names.emplace_back(filter.get(), s.Name);
        list.Add(std::move(filter), s.Ordered);
    }
    std::string order;
    for (int32_t i = 0; i < list.Count(); ++i)
        for (auto& [filter, name] : names)
            if (filter == list.GetItem(i)) order += name + " ";
    // An ordered filter passes only the lower levels of its kind before it.
    EXPECT_EQ(order, "r2 e2 e1 e0 e2b e2c s2 ");
    // Seven filters fit in a capacity of 8. The eighth, added below, still fits, and the ninth
    // doubles it to 16.
    EXPECT_EQ(list.Capacity(), 8);
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(names[static_cast<size_t>(i)].first->ID, i + 1);
    // The counter wraps from the largest value back to 1.
    list.IDCounter = INT32_MAX;
    auto wrapped = std::make_unique<TFixedFilter>(cursor, 1, 0, Rows{});
    TBVXLocalFilter* held = wrapped.get();
    list.Add(std::move(wrapped), false);
    EXPECT_EQ(held->ID, 1);
    EXPECT_EQ(list.Capacity(), 8);
    list.Add(std::make_unique<TFixedFilter>(cursor, 1, 0, Rows{}), false);
    EXPECT_EQ(list.Capacity(), 16);
}

// A look-up also works out whether the found filter must be re-evaluated. That holds if it is not
// fully optimised itself, or if an active filter after it is not; activating the third filter
// therefore changes the answer for the first.
TEST(FilterList, FindFilterMarksDependantsAndRefusesUnknownHandles) {
    TFilterTable table(false, true, 5);
    TBVXLocalCursor* cursor = table.Cursor.get();
    TBVXLocalFilters list(cursor);
    list.Add(std::make_unique<TFixedFilter>(cursor, 1, 2, Rows{}), false);  // ID 1
    list.Add(std::make_unique<TFixedFilter>(cursor, 1, 2, Rows{}), false);  // ID 2
    list.Add(std::make_unique<TFixedFilter>(cursor, 1, 0, Rows{}), false);  // ID 3
    EXPECT_FALSE(list.FindFilter(1)->Reevaluate());  // the later level-0 filter is inactive
    list.GetItem(2)->SetActive(true);
    EXPECT_TRUE(list.FindFilter(1)->Reevaluate());
    // Positions count from 0 while IDs count from 1, so ID 2 sits at position 1.
    EXPECT_EQ(list.FindFilter(2)->Position(), 1);
    EXPECT_TRUE(list.FindFilter(3)->Reevaluate());  // not fully optimised itself
    try {
        list.FindFilter(99);
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1001);
        EXPECT_NE(std::string(e.what()).find("Filter not found"), std::string::npos);
    }
    // Removing a filter does not renumber the rest. The two that remain keep IDs 1 and 3, so
    // looking up 2 must fail even though the list still has a second entry.
    list.Remove(list.FindFilter(2));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list.FindFilter(2), EBVXException);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Each active filter narrows what the active ones before it left. The idle filter selects only row
// 1, so building it by mistake would leave nothing for the filters that follow and show up at
// once.
TEST(FilterList, BuildFilterStartsFromTheActiveFiltersBefore) {
    TFilterTable table(false, true, 10);
    TBVXLocalCursor* cursor = table.Cursor.get();
    TBVXLocalFilters list(cursor);
    // The list takes ownership of these filters below; the raw pointers serve only to inspect them
    // while the list is alive.
    auto* first = new TFixedFilter(cursor, 1, 2, Rows{1, 2, 3, 4, 5});
    auto* idle = new TFixedFilter(cursor, 1, 2, Rows{1});
    auto* second = new TFixedFilter(cursor, 1, 2, Rows{2, 3, 4, 8});
    auto* scan = new TFixedFilter(cursor, 1, 0, Rows{3, 4, 5, 6, 9});
    for (auto* f : {first, idle, second, scan})
        list.Add(std::unique_ptr<TBVXLocalFilter>(f), false);
    for (auto* f : {first, second, scan}) f->SetActive(true);
    list.BuildFilters(0, 10, 0);
    EXPECT_EQ(first->LastState, BVX_BUILD_FILL);
    EXPECT_EQ(idle->LastState, -1);  // inactive: not built
    EXPECT_EQ(scan->LastState, BVX_BUILD_AND);
    // First gives 1 to 5; second selects 2, 3, 4 and 8, but 8 is not in first. Only the common
    // rows 2, 3 and 4 are handed on to the scanning filter.
    EXPECT_EQ(scan->Seen, (Rows{2, 3, 4}));
    EXPECT_EQ(TFilterTable::Members(*scan->RowBitmap), (Rows{3, 4}));
    EXPECT_EQ(scan->RowBitmap->Size, 10);

    TBVXRangeFilter range(cursor);
    TBVXSparseBitmap result(true, true, 0);
    result.Size = 10;
    bool combined = false, ranges = false, expressions = false;
    // Reports through the flags which kinds took part. Only expression filters are active here, so
    // the range flag must stay false while the result holds the rows common to all active filters.
    list.CombineFilters(result, range, combined, ranges, expressions);
    EXPECT_TRUE(combined);
    EXPECT_TRUE(expressions);
    EXPECT_FALSE(ranges);
    EXPECT_EQ(TFilterTable::Members(result), (Rows{3, 4}));

    // The only filter of a list, not fully optimised, starts from every row.
    TBVXLocalFilters alone(cursor);
    // Level 1 means the filter cannot produce its rows from an index alone and needs candidates to
    // test. With no filter before it, all 10 rows have to be set first; an empty bitmap would
    // leave it nothing to keep.
    auto* lone = new TFixedFilter(cursor, 1, 1, Rows{2, 7});
    alone.Add(std::unique_ptr<TBVXLocalFilter>(lone), false);
    lone->SetActive(true);
    alone.BuildFilter(*lone, 10, 0);
    EXPECT_EQ(lone->Seen.size(), 10u);
    EXPECT_EQ(TFilterTable::Members(*lone->RowBitmap), (Rows{2, 7}));
    // Deactivating a filter also empties its bitmap, so rows from an earlier build are not carried
    // into a later activation.
    lone->SetActive(false);
    EXPECT_EQ(lone->RowBitmap->CountSet(), 0);
}

// Follows one bitmap through changes to single rows without rebuilding it. Of 10 rows, only codes
// 4, 5 and 6 have an Amount above 3.
TEST(FilterRows, SingleRowChangesUpdateTheBitmap) {
    TFilterTable table(false, true, 10);
    auto filter = table.Filter("Amount > 3");
    table.IndexRows(*filter);
    EXPECT_EQ(TFilterTable::Members(*filter->RowBitmap), (Rows{4, 5, 6}));

    TKeyedValues row(table.Table.Manager());
    row.Values.RowValue(kOrdersCode)->SetAsInteger(11);
    row.Values.RowValue(kOrdersAmount)->SetAsInteger(5);
    // The row number is passed separately from the values. Row 11 lies past the current Size, so
    // testing it has to enlarge the bitmap before its bit can be set.
    EXPECT_TRUE(filter->TestRow(11, row.Values));
    EXPECT_EQ(filter->RowBitmap->Size, 11);
    row.Values.RowValue(kOrdersAmount)->SetAsInteger(1);
    // Row 5 was in the bitmap. With an Amount of 1 it no longer passes, so the test must clear its
    // bit as well as return false.
    EXPECT_FALSE(filter->TestRow(5, row.Values));
    filter->IncludeRow(12, row.Values);  // does not pass: cleared again
    filter->ExcludeRow(6);
    EXPECT_EQ(TFilterTable::Members(*filter->RowBitmap), (Rows{4, 11}));
    // Size grew to 12 although row 12 failed: the bitmap covers the row even when its bit is
    // clear.
    EXPECT_EQ(filter->RowBitmap->Size, 12);

    TBVXLocalFilters list(table.Cursor.get());
    TBVXExprFilter* held = filter.get();
    list.Add(std::move(filter), true);
    held->SetActive(true);
    // The values still hold an Amount of 1, which fails the condition; the change to 4 below makes
    // the same row pass.
    EXPECT_FALSE(list.RowPassesAll(row.Values));
    row.Values.RowValue(kOrdersAmount)->SetAsInteger(4);
    EXPECT_TRUE(list.RowPassesAll(row.Values));
    list.TestRowAll(2, row.Values);
    list.ExcludeRowAll(4);
    // Row 2 was added by TestRowAll and row 4 taken out by ExcludeRowAll. Row 11 is left from
    // before, so activating the filter kept the bits already there.
    EXPECT_EQ(TFilterTable::Members(*held->RowBitmap), (Rows{2, 11}));
}

TEST(FilterRanges, CombineKeepsTheWiderRangeAndTheCommonRows) {
    TFilterTable table(false, true, 20);
    TBVXLocalCursor* cursor = table.Cursor.get();
    // Returns an active range over the primary key with its bitmap already built. Combine depends
    // on both: it passes over an inactive range, and it intersects the bitmaps.
    const auto make = [&](int32_t Low, int32_t High) {
        auto range = std::make_unique<TBVXRangeFilter>(cursor);
        range->Prepare(kKeyedPrimaryKey);
        range->StartValues->Values[0]->SetAsInteger(Low);
        range->EndValues->Values[0]->SetAsInteger(High);
        range->SetActive(true);
        range->RowBitmap->Size = table.Blocks();
        range->BuildBitmap(BVX_BUILD_FILL, kKeyedPrimaryKey);
        return range;
    };
    auto a = make(3, 8);
    auto b = make(6, 12);
    TBVXRangeFilter combined(cursor);
    combined.Combine(*a);
    combined.Combine(*b);
    EXPECT_TRUE(combined.Combined);
    // The bounds widen to 3 and 12 while the bitmap narrows to the overlap of 3 to 8 and 6 to 12.
    // The bounds alone would admit rows such as 4 or 11, so the bitmap has to decide which rows
    // belong.
    EXPECT_EQ(combined.StartValues->Values[0]->GetAsInteger(), 3);
    EXPECT_EQ(combined.EndValues->Values[0]->GetAsInteger(), 12);
    EXPECT_EQ(TFilterTable::Members(*combined.RowBitmap), (Rows{6, 7, 8}));
    b->SetActive(false);  // an inactive range is not combined
    TBVXRangeFilter other(cursor);
    other.Combine(*b);
    EXPECT_FALSE(other.Combined);
    combined.SetActive(true);
    combined.SetActive(false);
    EXPECT_FALSE(combined.Combined);

    // The key range of a few chosen rows.
    TBVXExprRangeFilter small(cursor);
    small.RowBitmap->Size = table.Blocks();
    for (int32_t row : {4, 9, 15}) small.RowBitmap->SetBit(row);
    small.BuildBitmap(BVX_BUILD_FILL, kKeyedPrimaryKey);
    EXPECT_EQ(small.StartValues->Values[0]->GetAsInteger(), 4);
    EXPECT_EQ(small.EndValues->Values[0]->GetAsInteger(), 15);
    EXPECT_EQ(small.RowBitmap->CountSet(), 3);
}

// Levels and plan texts of the analysis; Orders has indexes on Code, Amount
// and Notes and a text index on Notes; Code + 0 serves no index.
TEST(FilterAnalysis, LevelsAndPlanTextsFollowTheIndexes) {
    // Level 2 is served by indexes alone, 1 partly and 0 not at all. ScanName is filled only where
    // the root itself stands for a single scan.
    struct Case {
        const char* Text;
        int32_t Level;
        const char* ScanName;  // of the root
        const char* Hint;      // of the root
    };
    // AND with one indexed side gives level 1, because the index can narrow the rows to test. OR
    // with an unindexed side drops to 0 for a plain comparison but stays at 1 beside CONTAINS. Two
    // conditions on Amount merge under one index name, whereas Amount with Code leaves the root's
    // name empty.
    const Case cases[] = {
        {"Amount = 5", 2, "Orders.ByAmount", ""},
        {"Code + 0 = 5", 0, "Orders", ""},
        {"Amount = 5 AND Code + 0 = 6", 1, "", ""},
        {"Amount = 5 OR Code + 0 = 6", 0, "", ""},
        {"Notes CONTAINS 'amber' OR Amount = 5", 2, "", ""},
        {"Notes CONTAINS 'amber' OR Code + 0 = 5", 1, "", ""},
        {"Amount = 5 AND Amount < 9", 2, "Orders.ByAmount", ""},
        {"Amount = 5 AND Code = 6", 2, "", ""},
    };
    TFilterTable table(false, true, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        auto filter = table.Filter(c.Text);
        EXPECT_EQ(filter->OptimizationLevel, c.Level);
        EXPECT_EQ(filter->Root()->ScanName, c.ScanName);
        // Whatever the level, the rows must be the same; the level affects only how they are
        // found.
        EXPECT_EQ(table.IndexRows(*filter), table.ScanRows(*filter));
    }
    // The index-served side names its index; the other scans the table.
    auto mixed = table.Filter("Amount = 5 AND Code + 0 = 6");
    // The sides are told apart by ScanKind, where 2 marks an index scan, so the test does not rely
    // on which operand the analysis puts on the left.
    TBVXExprToken* indexed =
        mixed->Root()->Left->ScanKind == 2 ? mixed->Root()->Left : mixed->Root()->Right;
    TBVXExprToken* scanned =
        indexed == mixed->Root()->Left ? mixed->Root()->Right : mixed->Root()->Left;
    EXPECT_EQ(indexed->ScanName, "Orders.ByAmount");
    EXPECT_EQ(indexed->NavigatorIndex, kKeyedByAmount);
    EXPECT_EQ(scanned->ScanKind, 0);
    EXPECT_EQ(scanned->ScanName, "Orders");
    EXPECT_EQ(scanned->NavigatorIndex, -1);
}

// Compares combined estimates with those of the single conditions instead of fixed numbers, so it
// holds however the index arrives at them.
TEST(FilterAnalysis, EstimatesTakeTheSmallerForAndTheLargerForOr) {
    TFilterTable table(false, true, 60);
    auto eq = table.Filter("Amount = 3", true);
    auto range = table.Filter("Code > 50", true);
    auto both = table.Filter("Amount = 3 AND Code > 50", true);
    auto either = table.Filter("Amount = 3 OR Code > 50", true);
    const int32_t a = eq->Root()->EstimatedRows;
    const int32_t b = range->Root()->EstimatedRows;
    EXPECT_EQ(both->Root()->EstimatedRows, std::min(a, b));
    EXPECT_EQ(either->Root()->EstimatedRows, std::max(a, b));
    // The constant false side brings the estimate for the whole AND to 0, whatever the index says
    // about Amount.
    auto none = table.Filter("1 = 0 AND Amount = 5", true);
    EXPECT_EQ(none->Root()->EstimatedRows, 0);
    EXPECT_TRUE(table.IndexRows(*none).empty());
    auto scan = table.Filter("Code + 0 = 5", true);
    EXPECT_EQ(scan->Root()->EstimatedRows, 60);
    // A row scan is costed as every row times the size of a row block; the cast makes the
    // multiplication 64-bit.
    EXPECT_EQ(scan->Root()->EstimatedCost,
              static_cast<int64_t>(60) * table.Cursor->Manager->GetRowBlockSize());
}

// A syntax error must carry code 700 and mention the filter expression. For an unknown column only
// the exception type is checked.
TEST(FilterAnalysis, CompileErrorsNameTheFilterExpression) {
    TFilterTable table(false, true, 3);
    try {
        table.Filter("Amount = = 3");
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 700);
        EXPECT_NE(std::string(e.what()).find("filter expression"), std::string::npos);
    }
    EXPECT_THROW(table.Filter("NoSuchColumn = 3"), EBVXException);
}

TEST(FilterAnalysis, LikePrefixNeedsADefaultCaseSensitiveCollation) {
    // Starts at -1 so that a reported length of 0, as for the pattern "%", can be told from a
    // length that was never written.
    int32_t length = -1;
    EXPECT_TRUE(FindLikePrefix("ab%", 0, 0, length));
    EXPECT_EQ(length, 2);
    EXPECT_TRUE(FindLikePrefix("%", 0, 0, length));
    EXPECT_EQ(length, 0);
    // A prefix needs plain characters followed by one closing %. Here _ is a wildcard inside the
    // prefix, next the % is not last, and then the escape character turns the final % into an
    // ordinary character.
    EXPECT_FALSE(FindLikePrefix("a_b%", 0, 0, length));
    EXPECT_FALSE(FindLikePrefix("a%b", 0, 0, length));
    EXPECT_FALSE(FindLikePrefix("ab!%", 0, '!', length));
    TBVXExprToken column;
    column.SetCaseInsensitive(true);
    // The pattern that passed above is refused once the column ignores case, because only the
    // collation has changed.
    EXPECT_FALSE(FindLikePrefix("ab%", column.Collation, 0, length));
}

// Looks for a part of the text, not the whole. With costs requested, the scan name is followed by
// a colon and figures; a row scan of this table reports its 10 rows.
TEST(FilterAnalysis, PlanTextsNameTheScanOfEachCondition) {
    struct Case {
        const char* Text;
        bool Costs;
        const char* Note;  // part of the plan text
    };
    const Case cases[] = {
        {"Amount = 5", false, "Index scan (Orders.ByAmount)"},
        {"Code + 0 = 5", false, "Row scan (Orders)"},
        {"Amount = 5", true, "Index scan (Orders.ByAmount): "},
        {"Code + 0 = 5", true, "Row scan (Orders): 10 rows, "},
        {"Notes LIKE 'am%'", false, "Index scan (Orders.ByNotes)"},
    };
    TFilterTable table(false, true, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        auto filter = table.Filter(c.Text, c.Costs);
        std::string plan;
        filter->Expression->GetFormattedText(plan);
        EXPECT_NE(plan.find(c.Note), std::string::npos) << plan;
    }
}

}  // namespace
}  // namespace filters_test
}  // namespace dbengine::testing
