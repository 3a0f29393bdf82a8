// The row writes of a query's result table while its query generates it. No
// other session or cursor reads the table then, and a generation that fails
// leaves the result to be emptied before the next one: such writes keep no
// images of the blocks they change to take themselves back with (a failed
// write drops what was not written yet). Every other table's writes, and a
// result's writes through a cursor, keep theirs.
#pragma once

namespace dbengine {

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

  private:
    TBVXTableManager* Manager = nullptr;
};

}  // namespace dbengine
