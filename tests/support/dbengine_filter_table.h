// The cursor table of the filter tests: Orders with Amount nullable and an
// extra index on Notes, both ascending or both descending, rows 1..Count
// inserted in order (row number = Code), NULL behaviour chosen per world, and
// helpers that build a filter's bitmap through the index path and through the
// row scan.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "dbengine/exec/filternav.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/localevaluator.h"
#include "tests/support/dbengine_cursor_table.h"

namespace dbengine::testing {

constexpr int32_t kFilterByNotes = 3;  // the index on Notes after the keyed three

class TFilterTable {
  public:
    // Rows 1..Count: Amount = Code mod 7, NULL where the remainder is 0.
    // Path: the folder of a table another TFilterTable made (a second
    // session on it); empty makes a fresh one.
    TFilterTable(bool Descending, bool StandardNull, int32_t Count = 60,
                 const std::string& Path = "")
        : Table(Path) {
        TBVXBaseTable& orders = *Table.Keyed.Orders;
        orders.Indexes->GetItem(kKeyedByAmount)->Columns->GetItem(0)->Descending = Descending;
        AddTableIndex(orders, "ByNotes", itIndex, {Descending ? "-Notes" : "Notes"});
        Table.Session().Settings->SetStandardNullBehavior(StandardNull);
        Table.Evaluator->StandardNullBehavior = StandardNull;
        Table.Validator.StandardNullBehavior = StandardNull;
        Table.InsertSeries(Count, 7, true);
        Cursor = Table.OpenCursor();
    }
    ~TFilterTable() { Cursor.reset(); }

    // A compiled and prepared expression filter of Cursor.
    std::unique_ptr<TBVXExprFilter> Filter(const std::string& Text, bool Costs = false) {
        auto filter = std::make_unique<TBVXExprFilter>(Cursor.get());
        filter->Expression->SetText(Text);
        filter->Expression->EstimateCosts = Costs;
        filter->Compile();
        filter->Prepare(0);
        return filter;
    }

    int32_t Blocks() { return Cursor->Manager->GetRowBlockCount(); }

    static std::set<int32_t> Members(const TBVXSparseBitmap& Bitmap) {
        std::set<int32_t> rows;
        int32_t n = 0;
        while (Bitmap.FindNextSet(n)) rows.insert(n);
        return rows;
    }

    // The filter's own build from nothing over every row.
    std::set<int32_t> IndexRows(TBVXExprFilter& Filter) {
        Filter.RowBitmap->Size = Blocks();
        Filter.BuildBitmap(BVX_BUILD_FILL, 0);
        return Members(*Filter.RowBitmap);
    }

    // The whole condition evaluated row by row.
    std::set<int32_t> ScanRows(TBVXExprFilter& Filter) {
        TBVXSparseBitmap bitmap(true, true, 0);
        bitmap.Size = Blocks();
        TBVXContextSwap swap(*Filter.Evaluator, Filter.Context.get());
        Filter.GetRowsetNavigator().BuildBitmapByScan(bitmap, BVX_BUILD_FILL, *Filter.Evaluator,
                                                      Filter.Root());
        return Members(bitmap);
    }

    // Blocks the rows file's cache has been asked for.
    int64_t RowBlockRequests() {
        TBVXRowsetManager* rows = Cursor->Manager->GetRowsetManager();
        return rows->Hits + rows->Misses;
    }

    TCursorTable Table;
    std::unique_ptr<TBVXLocalCursor> Cursor;
};

}  // namespace dbengine::testing
