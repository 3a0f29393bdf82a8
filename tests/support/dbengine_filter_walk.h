// The walk of a cursor from one end to the other under its row filter, as a
// loop of an application writes it; what the tests of the filter walk share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dbengine/foundation/cursor.h"

namespace dbengine::testing {

// The integers of the column at Position of the rows a walk meets: First,
// then Next until EOF (Forwards), or Last, then Prior until BOF. A walk that
// has not ended after Bound rows stops there.
inline std::vector<int32_t> FilterWalk(TBVXCursor& Cursor, int32_t Position, bool Forwards,
                                       size_t Bound) {
    std::vector<int32_t> Values;
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    if (Forwards)
        Cursor.First();
    else
        Cursor.Last();
    while (!(Forwards ? Cursor.GetEOF() : Cursor.GetBOF()) && Values.size() < Bound) {
        Cursor.GetCurrentRow(*Row, false);
        Values.push_back(Row->RowValues->RowValue(Position)->GetAsInteger());
        if (Forwards)
            Cursor.Next();
        else
            Cursor.Prior();
    }
    return Values;
}

}  // namespace dbengine::testing
