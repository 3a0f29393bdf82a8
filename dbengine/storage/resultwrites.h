// The row writes of a query's result table while its query generates it. No
// other session or cursor reads the table then, and a generation that fails
// leaves the result to be emptied before the next one: such writes keep no
// images of the blocks they change to take themselves back with (a failed
// write drops what was not written yet). Every other table's writes, and a
// result's writes through a cursor, keep theirs.
#pragma once

#include <cstdint>

namespace dbengine {

class TBVXRowValues;
class TBVXTableManager;

// TBVXPrivateResultWrites: marks Manager's row writes as a generation's for
// its lifetime, on the calling thread (the session's).
//
// Ownership: Manager is borrowed (nullptr marks nothing).
// Threading: per thread; generations may nest (a sub-query's inside its
// query's).
class TBVXPrivateResultWrites {
  public:
    explicit TBVXPrivateResultWrites(TBVXTableManager* AManager);
    ~TBVXPrivateResultWrites();
    TBVXPrivateResultWrites(const TBVXPrivateResultWrites&) = delete;
    TBVXPrivateResultWrites& operator=(const TBVXPrivateResultWrites&) = delete;

    // Whether Manager's row writes on this thread are a generation's.
    static bool Holds(const TBVXTableManager& Manager);

    // A generation's new row: Values inserted as Manager's InsertRowValues
    // inserts them (row version, row ID unless KeepRowID, identity,
    // generated and default values, the constraint checks, the row block)
    // without what such a write needs of no lock, undo image, publication or
    // key upkeep: the table transaction holds its lock and keeps the blocks
    // for its commit, the table is held exclusively (no header is published
    // a row, no row lock is taken), it is not published, has no foreign key
    // and no index whose keys are kept up a row. False, with nothing done,
    // when one of these does not hold (InsertRowValues must serve). A
    // failure reads the files' headers again, as a failed row write does.
    static bool InsertRow(TBVXTableManager& Manager, TBVXRowValues& Values, bool KeepRowID,
                          int32_t& RowNumber, int32_t& RowVersion);

  private:
    TBVXTableManager* Manager = nullptr;
};

}  // namespace dbengine
