// Indexed cursors on the cursor tests' Orders table, and the small readers the
// filter-level, indexed-cursor and cursor-value tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/indexedcursor.h"
#include "tests/support/dbengine_cursor_table.h"

namespace dbengine::testing {

// An indexed cursor on Orders with Index active (the table manager opened
// once more for it); the caller frees it before Table.
inline std::unique_ptr<TBVXIndexedLocalCursor> OpenIndexed(TCursorTable& Table, int32_t Index,
                                                           bool ReadOnly = false) {
    TBVXTableManager& M = Table.Keyed.Open();
    std::unique_ptr<TBVXIndexedLocalCursor> Cursor;
    try {
        Cursor = std::make_unique<TBVXIndexedLocalCursor>(&M, false, ReadOnly, "Orders");
    } catch (...) {
        M.Close(false, true);
        throw;
    }
    Cursor->BuildCursorColumns();
    Cursor->SetActiveIndex(Index);
    return Cursor;
}

// The code of the cursor's current row; 0 without one.
inline int32_t CurrentCode(TBVXCursor& Cursor) {
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    Cursor.GetCurrentRow(*Row, false);
    if (Row->RowNumber == 0) return 0;
    return Row->RowValues->RowValue(kOrdersCode)->GetAsInteger();
}

// A key of the primary key (the code) for Cursor.
inline std::unique_ptr<TBVXContainedCursorKeyValues> CodeKey(TBVXCursor& Cursor, int32_t Code) {
    auto key = std::make_unique<TBVXContainedCursorKeyValues>(&Cursor);
    key->Values[0]->SetAsInteger(Code);
    return key;
}

// Sets the current row's code to Code through Cursor; whether it was written.
inline bool Recode(TBVXLocalCursor& Cursor, int32_t Code) {
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    Cursor.GetCurrentRow(*row, false);
    row->RowValues->RowValue(kOrdersCode)->SetAsInteger(Code);
    return Cursor.UpdateRow(*row);
}

// The codes from Last back to First.
inline std::vector<int32_t> CodesBackward(TBVXCursor& Cursor) {
    std::vector<int32_t> Result;
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    Cursor.Last();
    while (!Cursor.GetBOF()) {
        Cursor.GetCurrentRow(*Row, false);
        if (Row->RowNumber == 0) break;
        Result.push_back(Row->RowValues->RowValue(kOrdersCode)->GetAsInteger());
        Cursor.Prior();
    }
    return Result;
}

// The codes 1..Count that Keep accepts, in ascending order.
inline std::vector<int32_t> CodesWhere(int32_t Count, const std::function<bool(int32_t)>& Keep) {
    std::vector<int32_t> Result;
    for (int32_t Code = 1; Code <= Count; ++Code)
        if (Keep(Code)) Result.push_back(Code);
    return Result;
}

}  // namespace dbengine::testing
