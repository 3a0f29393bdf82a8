// Bulk copies between rows files: rows appended to a fresh rows file that
// only its own operation sees, composed block after block and written in
// long runs without cache buffers, undo images or lock work; and stored row
// blocks read straight from a rows file in runs in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dbengine/foundation/stream.h"
#include "dbengine/storage/rowset.h"

namespace dbengine {

class TBVXTableManager;

// TBVXRowAppender: appends rows to Target's rows file, which holds no block
// yet, as inserts that keep their row IDs would store them: the same row
// versions, counters, checks and block images, each block written once in
// a run of blocks instead of passing through the block cache. Index keys
// are the caller's (the target's indexes are built afterwards). Large
// objects go into the block between Compose and Store (CopyLargeObjects on
// Row and RowValues); values whose large objects are loaded and changed are
// not stored by it.
//
// Ownership: Target is borrowed; the block and run buffers are owned.
// Threading: Target's. Failures: those of the checks and of the file; a row
// that fails in Compose leaves the file's header as it was, one that fails
// between Compose and Store only its row version and identity maxima
// counted; a failed write loses its run. The operation then fails, and its
// target files are thrown away.
class TBVXRowAppender {
  public:
    // Whether Target's rows file can take a bulk append: open, held
    // exclusively, without blocks, free list or blocks waiting in its cache;
    // never while Allowed is false (the tests compare with the copy through
    // the cache that way).
    static bool Applies(TBVXTableManager& Target);
    static inline bool Allowed = true;
    // The most bytes of blocks written at once.
    static inline int32_t RunBytes = BVX_MAX_WRITE_RUN;

    explicit TBVXRowAppender(TBVXTableManager& ATarget);
    ~TBVXRowAppender();
    TBVXRowAppender(const TBVXRowAppender&) = delete;
    TBVXRowAppender& operator=(const TBVXRowAppender&) = delete;

    // The insert of Values (with its row ID) as the next block: version,
    // identity, generated and default values and the constraint checks as
    // an insert makes them, then the block's header and row image. The
    // block's number, counted in the header by Store.
    int32_t Compose(TBVXRowValues& Values);
    TBVXRowsetRow& Row() { return *Block; }
    TBVXRowsetRowValues& RowValues() { return *BlockValues; }
    // The composed block appended to the run and counted in the file's
    // header; a full run is written.
    void Store();
    // Writes the run composed so far.
    void Finish();

  private:
    void WriteRun();

    TBVXTableManager& Target;
    TBVXRowsetManager& Rows;
    std::unique_ptr<TBVXRowsetRow> Block;
    std::unique_ptr<TBVXRowsetRowValues> BlockValues;
    TBVXMemoryStream Run;
    int32_t RunFirst = 0;  // the run's first block; 0 while empty
    int32_t RunBlocks = 0;
    int32_t BlockSize = 0;
    bool Marked = false;
};

// TBVXRowRunReader: reads row blocks of a rows file straight from the disk,
// asked for in ascending block numbers, in runs of neighbouring blocks (a
// short gap is read over rather than sought past), decrypted as the cache
// would; only while the cache holds no block that waits to be written.
//
// Ownership: Rows is borrowed. Threading: Rows'.
// Failures: 601 for a block the file does not hold.
class TBVXRowRunReader {
  public:
    // Open, held exclusively, nothing waiting to be written; never while
    // Allowed is false.
    static bool Applies(TBVXRowsetManager& Rows);
    static inline bool Allowed = true;
    // The most bytes read at once.
    static inline int32_t RunBytes = BVX_MAX_WRITE_RUN;

    explicit TBVXRowRunReader(TBVXRowsetManager& ARows);

    // Each block of Numbers (ascending, within the file) copied into Into's
    // block at the same index, its header parsed.
    void Read(const std::vector<int32_t>& Numbers, const std::vector<TBVXRowsetRow*>& Into);

  private:
    TBVXRowsetManager& Rows;
    TBVXMemoryStream Run;
};

}  // namespace dbengine
