// The rows file of a base table: one row per block, the header's row count,
// last row ID and version and identity values, row locks beyond the file's
// data, and the navigator that walks and writes rows in physical order.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/navigator.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine {

class TBVXRowsetManager;

// Header fields of the rows file, after the common ones.
constexpr int32_t BVX_ROWSET_HEADER_ROW_COUNT = 54;
constexpr int32_t BVX_ROWSET_HEADER_LAST_ROW_ID = 58;
constexpr int32_t BVX_ROWSET_HEADER_LAST_ROW_VERSION = 62;
constexpr int32_t BVX_ROWSET_HEADER_RESERVED = 66;
constexpr int32_t BVX_ROWSET_HEADER_LAST_WRITE = 67;
constexpr int32_t BVX_ROWSET_HEADER_IDENTITY = 75;  // 4 bytes per column follow
// Where block 1 starts, for user tables and for system tables.
constexpr int32_t BVX_ROWSET_DATA_START = 16384;
constexpr int32_t BVX_ROWSET_SYSTEM_DATA_START = 1024;
// The fewest rows the cache holds.
constexpr int32_t BVX_ROWSET_BUFFER_FLOOR = 256;

// Row block layout.
constexpr int32_t BVX_ROW_BLOCK_LINK = 0;
constexpr int32_t BVX_ROW_BLOCK_STATUS = 4;
constexpr int32_t BVX_ROW_BLOCK_VERSION = 5;
constexpr int32_t BVX_ROW_BLOCK_UPDATE_COUNTER = 9;
constexpr int32_t BVX_ROW_BLOCK_RESERVED = 13;
constexpr int32_t BVX_ROW_BLOCK_HEADER_LENGTH = 17;  // the row image follows
// Row states of the status byte.
constexpr uint8_t BVX_ROW_STATUS_USED = 0;
constexpr uint8_t BVX_ROW_STATUS_FREE = 1;
constexpr uint8_t BVX_ROW_STATUS_TAKEN = 4;  // off the free list, not yet written

// The byte that locks row R lies at this offset + R of the rows file, far
// beyond any rows file, the same for every session whatever its file limits.
constexpr int64_t BVX_ROW_LOCK_BASE = 128000000000;

// TBVXRowsetRow: a cached row block: link, status, row version, update
// counter and a reserved field, then the row image.
//
// Ownership: RowsFile is borrowed. Threading: its file's.
class TBVXRowsetRow : public TBVXTableFileBuffer {
  public:
    explicit TBVXRowsetRow(TBVXRowsetManager* ARowsFile);

    TBVXRowsetManager* RowsFile = nullptr;  // not owned
    uint8_t FStatus = BVX_ROW_STATUS_USED;
    int32_t FRowVersion = 0;
    int32_t FUpdateCounter = 0;
    int32_t Reserved = 0;  // written back as read

    int32_t GetHeaderLength() override;  // 17
    void WriteHeader(TBVXMemoryStream& Stream) override;
    void ReadHeader(TBVXMemoryStream& Stream) override;
    // Version, counter and reserved 0; status 4 when it was free, else 0.
    void Reset() override;

    // ---- added virtual operations, in slot order ----
    // Assign, then the four header fields.
    virtual void AssignRow(const TBVXRowsetRow& Source);
    // SameHeader and equal status, version, counter and reserved field.
    virtual bool SameRow(const TBVXRowsetRow& Other) const;

    // ---- non-virtual ----
    uint8_t Status() const { return FStatus; }
    int32_t RowVersion() const { return FRowVersion; }
    int32_t UpdateCounter() const { return FUpdateCounter; }
    // Each marks the block modified when the value changes.
    void SetStatus(uint8_t Value);
    void SetRowVersion(int32_t Value);
    void SetUpdateCounter(int32_t Value);
    // The update counter advances with wrap-around; the block is modified.
    void IncrementUpdateCounter();
    // The row ID in the image (after the row ID column's null indicator).
    int32_t GetRowID() const;
};

// TBVXRowsetManager: the rows file (".BVXTbl") of a table.
//
// Ownership, threading and failures as TBVXTableFileManager; row locks are
// byte-range locks of the open file, so that they exclude other sessions of
// this process and other processes alike.
class TBVXRowsetManager : public TBVXTableFileManager {
  public:
    explicit TBVXRowsetManager(TBVXTableManager* AOwner);
    // Lets the file's mapping go (MappedFile).
    ~TBVXRowsetManager() override;

    // ---- fields after the base's ----
    int32_t FRowCount = 0;
    int32_t FLastRowID = 0;
    int32_t FLastRowVersion = 0;
    uint8_t ReservedByte = 0;
    int64_t LastWriteTimestamp = 0;
    std::vector<int32_t> LastIdentityValues;  // one per column of the table

    void GetFileExtension(std::string& Ext) override;
    // 407 against the largest rows-file size.
    void CheckFull() override;
    int32_t GetDataStart() override;
    int32_t GetHeaderSize() override;
    void InitHeader() override;
    void ReadHeaderFields() override;
    void WriteHeaderFields(bool IncrementCounter) override;
    // Base, then the counts, the time of the last write and one identity
    // value per column.
    void SaveHeaderFields(THeaderFields& Into) override;
    void RestoreHeaderFields(const THeaderFields& From) override;
    void CopyHeaderFields(TBVXTableFileManager& Source) override;
    void GetBlockNoun(std::string& Noun) override;  // "row"
    std::unique_ptr<TBVXTableFileBuffer> CreateBuffer() override;
    int32_t GetBufferCount() override;
    // A quarter of the floor: the index file takes the rest of it.
    int64_t GetSpillFloor() override { return SpillFloor / 4; }
    int32_t GetBlockSize() override;   // the table's row size
    int32_t GetBufferSize() override;  // the same
    bool VerifyBlocks(bool& Repaired, bool Repair) override;
    // Empties the file; row versions go on from the last one issued.
    void Empty() override;
    // The base's, after the file's mapping is let go.
    void Close() override;

    // ---- own operations ----
    // A query result's rows file larger than its cache: a row visited
    // alone is read beside the cache (TBVXRowsetScan::GetAlone).
    bool ReadsAloneBesideCache();
    // Asks the processor to fetch row N's bytes of a query result's rows
    // file held in memory, which a walk in another order than the rows'
    // visits next; nothing for any other file.
    void PrefetchRow(int32_t N);
    // The bytes of row N (header included) of a query result's rows file
    // held in memory, in place, where the file holds the whole row on one
    // page and is not encrypted; nullptr otherwise. Valid until the file
    // is next written.
    const uint8_t* RowInMemory(int32_t N);
    // Counts a row read beside the cache (misses, reads, bytes read) as
    // ReadUncachedRun counts its read of one row.
    void CountRowReadBeside();
    // A row its query result's generation appends past what the cache holds
    // goes to the file beside the cache (AppendBesideCache): no other cursor
    // reads the result then, no write keeps images of its blocks, the file
    // has no free block and the cache no leftover of the block. A result the
    // cache holds whole stays there, to be read back without a file read.
    bool AppendsBesideCache();
    // GetBlockEx as a row block, tested as CheckRowRead tests it (the block
    // is released before the error leaves).
    TBVXRowsetRow* GetRow(int32_t BlockNumber, bool ReadAhead, bool& Retry, int32_t Count,
                          int32_t Direction);

    // ---- the row ID test of every row read ----
    // A row block in use (not free) whose row ID is NULL or not above 0
    // holds no row: VERIFY reports it ("Invalid row N ID"), and a read of it
    // raises 601 "The <kind> <name> is corrupt (Invalid row N ID (ID))"
    // rather than handing out a row of NULLs. The test is off while the
    // table is verified or repaired, which reads such blocks to report them.
    bool ChecksRowIDs = true;
    // The test of the stored bytes of row block N (header included), as read
    // from the file.
    void CheckRowRead(int32_t N, const uint8_t* Bytes) {
        CheckRowRead(N, Bytes[BVX_ROW_BLOCK_STATUS], Bytes);
    }
    // The test of a block (its header as its fields hold it).
    void CheckRowRead(const TBVXRowsetRow& Row) {
        CheckRowRead(Row.BlockNumber, Row.Status(), Row.DataStream->Memory);
    }
    void CheckRowRead(int32_t N, uint8_t Status, const uint8_t* Bytes) {
        if (!HoldsRowID(Bytes) && Status != BVX_ROW_STATUS_FREE && ChecksRowIDs)
            RaiseInvalidRowID(N, Bytes);
    }
    // Whether the row image of Bytes holds a row ID above 0.
    static bool HoldsRowID(const uint8_t* Bytes) {
        int32_t ID = 0;
        std::memcpy(&ID, Bytes + BVX_ROW_BLOCK_HEADER_LENGTH + 1, 4);
        return ID > 0 && Bytes[BVX_ROW_BLOCK_HEADER_LENGTH] == 1;
    }
    [[noreturn]] void RaiseInvalidRowID(int32_t N, const uint8_t* Bytes);
    int32_t NextRowID();
    int32_t NextRowVersion();
    int32_t NextIdentityValue(int32_t ColumnIndex);
    void SetIdentityValue(int32_t ColumnIndex, int32_t Value);
    // The column's counter starts again: its next value is its seed.
    void SeedIdentityValue(int32_t ColumnIndex);
    int32_t RowCount() const { return FRowCount; }
    int32_t LastRowID() const { return FLastRowID; }
    int32_t LastRowVersion() const { return FLastRowVersion; }
    void SetLastRowID(int32_t Value);
    void SetLastRowVersion(int32_t Value);
    void SetRowCount(int32_t Value);
    void IncrementRowCount();
    void DecrementRowCount();
    // Each identity column's last value rises to the row's value.
    void UpdateIdentityValues(TBVXRowValues& RowValues);
    // False when another session or process holds the row's lock.
    bool LockRow(int32_t RowNumber);
    bool UnlockRow(int32_t RowNumber);
    // The locks of Count rows from First, taken or given back in one call.
    bool LockRows(int32_t First, int32_t Count);
    bool UnlockRows(int32_t First, int32_t Count);
    // Gives back the row locks of Count rows from First on, each taken on its
    // own, in one step (the file's UnlockRun); false, with none given back,
    // when one of them is not held so.
    bool UnlockRowRun(int32_t First, int32_t Count);
    // Takes the row locks of Count rows from First on as Count LockRow
    // calls would, each to be given back on its own, in one step (the
    // file's LockEach); false, with none taken, when one of them is held.
    bool LockRowRun(int32_t First, int32_t Count);

    // ---- the rows a scan kept ----
    // A filter's scan keeps the rows that pass as it read them from the file
    // beside the cache, so that the walks that read the same rows next (the
    // selection's key range and keys, the cursor's visits) take them from
    // here instead of reading the file again. They serve while the file is
    // as it was when kept (change counter, block count, content changes, as
    // a scan's run) and the cache holds no copy of the row (its copy is the
    // newest); at most kKeptRowBytes of them, in rising row numbers.
    static constexpr size_t kKeptRowBytes = 512 * 1024;
    // The kept rows go; those kept from now on belong to the file as it is.
    void StartKeptRows();
    // Row (its bytes as read from the file, header included) is kept; a row
    // past the room, not above the last kept, or kept after the file changed
    // is not.
    void KeepRow(const TBVXRowsetRow& Row);
    // Row N's stored bytes (a block's size, header included, as read from
    // the file beside the cache) are kept as KeepRow keeps a row; false when
    // they are not (no room left, not above the last kept, the file changed).
    bool KeepRowBytes(int32_t N, const uint8_t* Bytes);
    bool HasKeptRows() const { return !KeptNumbers.empty(); }
    // Whether row N is kept for the file as it is now.
    bool IsRowKept(int32_t N) const;
    // Target takes kept row N (bytes and header); false when N is not kept,
    // no longer current or the cache holds it.
    bool TakeKeptRow(int32_t N, TBVXRowsetRow& Target);
    // Kept row N's bytes in place where TakeKeptRow(N, ...) would take them
    // (the row is taken as TakeKeptRow's is); nullptr otherwise.
    const uint8_t* KeptRowBytes(int32_t N);
    // Keeps the rows Rows names (rising row numbers; those beyond the file
    // are left out) in place of the rows kept so far, read beside the cache
    // a span at a time, a span running on over short gaps between them: a
    // walk that visits rows all over the file (in an index's order, along a
    // bitmap's scattered members) reads them after one look at the file
    // headers under one read lock, instead of one of each per row. A row the
    // cache holds is not read (its copy is the newest). True when every row
    // is kept or cached; false when the room ran out first, or with Retry
    // when the file changed.
    // Over a rows file on disk that is not encrypted the rows are copied
    // from a read-only mapping of the file (the system's cache of it, the
    // bytes a read gives) after the same check and under the same read
    // lock, instead of read span by span: a read and a copy of every byte of
    // a span and its gaps cost more than the rows kept. Such a keeping
    // counts a miss and the bytes it copies.
    bool KeepRowsRead(const std::vector<int32_t>& Rows, bool& Retry);
    // How many rows the room of the kept rows holds.
    int32_t KeptRowRoom();
    // A span of KeepRowsRead covers at most this many bytes and goes on over
    // gaps of at most this many bytes between the rows it keeps.
    static constexpr int32_t kKeptSpanBytes = 64 * 1024;
    static constexpr int32_t kKeptGapBytes = 8 * 1024;

  private:
    std::vector<int32_t> KeptNumbers;            // rising
    std::vector<uint8_t> KeptBytes;              // a block's size per kept row
    std::unique_ptr<TBVXMemoryStream> KeptSpan;  // KeepRowsRead's span read
    // The place in KeptNumbers after the row taken last: visits in rising
    // row order find the next row there without a search.
    size_t KeptNext = 0;
    int32_t KeptChangeCounter = 0;
    int32_t KeptNextBlock = 0;
    int64_t KeptContent = 0;
    bool KeptCurrent() const;
    void DropKeptRows();
    // The read-only shared mapping of the file on disk (its device and
    // inode): kept between reads while the descriptor holds the same file,
    // made again when the file is another or has grown past it.
    uint8_t* Mapped = nullptr;
    size_t MappedLength = 0;
    uint64_t MappedDevice = 0;
    uint64_t MappedInode = 0;
    // The file's first End bytes through the mapping; nullptr where the file
    // is not on disk, is encrypted, is shorter than End or cannot be mapped.
    const uint8_t* MappedFile(int64_t End);
    void Unmap();
    // KeepRowsRead from the mapping: false (nothing kept, nothing checked)
    // where the file has none; else Kept is KeepRowsRead's answer.
    bool KeepRowsMapped(const std::vector<int32_t>& Rows, bool& Retry, bool& Kept);
    // The table's columns (the header keeps one identity value for each).
    int32_t ColumnCount() const;
    // The identity column at Index, nullptr for any other.
    class TBVXColumn* IdentityColumn(int32_t Index) const;
    // Where row N of a query result's rows file held in memory starts in its
    // page; with Whole only where the file holds the whole row on that page.
    // nullptr otherwise.
    const uint8_t* MemoryOfRow(int32_t N, bool Whole);
};

// TBVXRowsetRowValues: a row buffer that works in place on a row block; its
// large objects and computed columns go through the table manager.
//
// Ownership: Row and Rowset are borrowed.
class TBVXRowsetRowValues : public TBVXRowValues {
  public:
    TBVXRowsetRowValues(TBVXRowsetManager* ARowsFile, TBVXColumns* AColumns);

    TBVXRowsetManager* RowsFile = nullptr;  // not owned
    TBVXRowsetRow* Row = nullptr;           // the bound block; not owned

    void LoadBlobHook(int32_t Block, TBVXMemoryStream& Stream, bool Compressed) override;
    void SaveBlobHook(void* Arg, int32_t& Block, int32_t& Length, int32_t Compression,
                      TBVXMemoryStream& Stream) override;
    void ComputeColumnHook(TBVXExprToken* Tree) override;

    // Binds the buffer to Block (nullptr: unbound).
    void SetRow(TBVXRowsetRow* Block);
};

// TBVXRowsetScan: the rows of a walk in block order (a condition tested on
// every row). Over a rows file larger than its cache, the rows the cache
// does not hold are read in runs straight from the file and handed out one
// at a time in a row block of the walk's own: the walk makes no cached
// buffer per row and evicts nothing the next statement reads again. A row
// the cache holds is taken from it (its copy is the newest), and a file
// the cache can hold whole is read through the cache as any read is.
//
// Ownership: File is borrowed; the run and the own row are owned.
// Threading: the file's. Failures: the file's; a row not handed out because
// the table changed comes back as nullptr with Retry set, and the run read
// is forgotten.
class TBVXRowsetScan {
  public:
    explicit TBVXRowsetScan(TBVXRowsetManager& AFile);
    ~TBVXRowsetScan();
    TBVXRowsetScan(const TBVXRowsetScan&) = delete;
    TBVXRowsetScan& operator=(const TBVXRowsetScan&) = delete;

    // Row block N, pinned until Release; Count: the blocks from N the walk
    // reads next (its read-ahead; 1 reads N alone, from the run read last
    // when it holds N).
    TBVXRowsetRow* Get(int32_t N, int32_t Count, bool& Retry);
    // Row block N alone, read beside the cache whatever the file's size
    // unless the cache holds it (its copy is the newest) or a write keeps
    // images of what it is handed.
    TBVXRowsetRow* GetAlone(int32_t N, bool& Retry);
    void Release(TBVXRowsetRow* Row);
    // Whether Row, handed out by Get, holds the file's bytes as read beside
    // the cache (not a cached block).
    bool FromFile(const TBVXRowsetRow* Row) const { return Row && Row == Own.get() && OwnFromRun; }

    // ---- a row of the run, read in place ----
    // The bytes of row block N (header included) in the run read last where
    // Get(N, ...) would hand N out from that run: the run is current and
    // holds N, the file is larger than its cache, the cache holds no copy of
    // N and no write keeps images; nullptr otherwise.
    const uint8_t* RunRow(int32_t N) const;
    // GetAlone(N) without a block between, where it would read N beside the
    // cache from a result's rows file held in memory (RowInMemory): N's
    // bytes in place, the read counted as GetAlone's; nullptr where GetAlone
    // must serve (it holds N in its run, the cache holds N, the file is not
    // so), and with Retry set where the table changed. The row taken counts
    // as the run read last: its visit again counts no read.
    const uint8_t* AloneInPlace(int32_t N, bool& Retry);
    // Get(N, ...) without a block between, where it would hand N out from
    // the rows a scan kept (TBVXRowsetManager::KeptRowBytes): N's bytes in
    // place; nullptr where Get must serve (its run holds N, a write keeps
    // images of what it is handed, N is not kept as the file is).
    const uint8_t* KeptInPlace(int32_t N);

  private:
    TBVXRowsetManager& File;
    std::unique_ptr<TBVXRowsetRow> Own;
    bool OwnFromRun = false;  // Own holds a row of Run, not a kept one
    std::unique_ptr<TBVXMemoryStream> Run;
    int32_t RunFirst = 0;  // blocks of the run read; 0 when none
    int32_t RunLast = 0;
    // The file's change counter, block count and content changes (block
    // writes, cache drops) when the run was read: a write of the session
    // between two rows makes the run old.
    int32_t RunChangeCounter = 0;
    int32_t RunNextBlock = 0;
    int64_t RunContent = 0;
    // The run still holds what the file holds.
    bool RunCurrent() const;
    // The row AloneInPlace took last (0: none) and the file's counters then.
    int32_t InPlaceRow = 0;
    int32_t InPlaceChangeCounter = 0;
    int32_t InPlaceNextBlock = 0;
    int64_t InPlaceContent = 0;
    bool InPlaceCurrent() const;
    // Row N handed out in Own from the run, read first (Count blocks from
    // N) unless InRun.
    TBVXRowsetRow* FromRun(int32_t N, int32_t Count, bool InRun, bool& Retry);
};

// TBVXRowsetNavigator: walks the rows file in block order and performs the
// physical insert, update and delete of rows. It keeps a private copy of the
// current row; cached blocks stay pinned only within one call.
//
// Rows are known by their number (the block number): GetRowID and the
// RowID argument of IsRowAccepted carry row numbers.
// Ownership: RowsFile is borrowed; the row copy and the three row buffers
// are owned. Threading: the owning cursor's or table's thread.
// Failures: the rows file's; a move that meets a changed table returns with
// Restart set and the navigator where it was.
class TBVXRowsetNavigator : public TBVXNavigator {
  public:
    explicit TBVXRowsetNavigator(TBVXRowsetManager* ARowsFile);
    ~TBVXRowsetNavigator() override;

    TBVXRowsetManager* RowsFile = nullptr;  // not owned
    std::unique_ptr<TBVXRowsetRow> CurrentRow;
    std::unique_ptr<TBVXRowsetRowValues> CurrentValues;  // bound to CurrentRow
    TBVXRowsetRow* VisitedRow = nullptr;                 // the cached block being read
    std::unique_ptr<TBVXRowsetRowValues> ScratchValues;  // comparisons
    TBVXRowsetRow* WrittenRow = nullptr;                 // the cached block being written
    std::unique_ptr<TBVXRowsetRowValues> WriteValues;    // bound to WrittenRow
    // The block a row appended beside the cache is composed in.
    std::unique_ptr<TBVXRowsetRow> AppendedRow;
    // The rows an index walk read ahead beside the cache (ReadAheadFrom); a
    // visit of one of them takes it from there while the run is current.
    std::unique_ptr<TBVXRowsetScan> AheadRun;

    // ---- navigator slots ----
    int32_t GetRowCount() override;  // the header's row count
    // Block number 0, reset, values NULL.
    void ClearCurrentRow() override;
    int32_t GetRowID() override;  // the current row's number
    // Below 1: block 1 with BOF; beyond the last block: the last with EOF.
    bool SetToRow(int32_t Row, bool& Restart) override;
    void SetToPosition(int32_t N, bool& Restart) override;  // nothing
    bool First(bool& Restart) override;
    void Next(bool& Restart) override;
    void Prior(bool& Restart) override;
    bool Last(bool& Restart) override;

    // ---- added virtual operations, in slot order ----
    virtual int32_t GetReadAheadCount();  // 1
    // 0 and the row current when a row equals Values; 1 when none does.
    virtual int32_t FindRow(TBVXValues& Values, int32_t PartialLength, bool& Retry,
                            bool IgnoreCase);
    virtual void InsertRow(int32_t RowVersion, TBVXRowValues& RowValues, int32_t& UpdateCounter,
                           int32_t& RowNumber);
    virtual void UpdateRow(TBVXRowValues& RowValues, int32_t RowNumber, int32_t& UpdateCounter);
    virtual void DeleteRow(int32_t RowNumber, int32_t& UpdateCounter);

    // ---- non-virtual ----
    // Copies Block into the private current row (nullptr clears it); an
    // unchanged row is not copied again.
    void SetCurrentRow(TBVXRowsetRow* Block);
    int32_t GetRowNumber() const { return CurrentRow->BlockNumber; }
    // Reads up to Count rows from Row on in Direction for the visits that
    // follow (an index walk's read-ahead): forward over a file larger than
    // its cache beside the cache (TBVXRowsetScan), no buffer made per row;
    // through the cache otherwise. False with Retry set when the table
    // changed under the cache.
    bool ReadAheadFrom(int32_t Row, int32_t Count, int32_t Direction, bool& Retry);

    // ---- the row of a walk's read-ahead, taken in place ----
    // SetToRow(Row) for a row that Visit would take from AheadRun's run
    // (TBVXRowsetScan::RunRow): its bytes go straight from the run into the
    // current row, without a block between. False, nothing changed, when the
    // run does not hold it so (a query result's rows read alone included).
    bool TakeAheadRow(int32_t Row);
    // Whether TakeAheadRow(Row) would take the row from the run.
    bool HoldsAheadRow(int32_t Row);
    // SetToRow(Row) for a row of a query result's rows file read alone
    // beside the cache that the visit takes in place: from the cache's block
    // where the cache holds it (TakeCachedRow), else from the file's memory
    // (TBVXRowsetScan::AloneInPlace); its bytes go straight into the current
    // row. False, nothing changed, where the visit would not take it so;
    // false with Restart set where the table changed.
    bool TakeRowInMemory(int32_t Row, bool& Restart);
    // Row's stored bytes (header included) into the current row, as
    // SetCurrentRow takes a block: an unchanged row is not copied again.
    void TakeRowBytes(int32_t Row, const uint8_t* Bytes);

    // ---- parking (a cursor kept between statements) ----
    // Lets go of every block held and forgets the current row and the rows
    // read ahead: the next use reads the file as a new navigator's does. The
    // buffers stay.
    void Park();
    // Whether a parked navigator still serves File: the same file, over the
    // table definition's columns its buffers were made for.
    bool FitsRowsFile(TBVXRowsetManager& File);

  private:
    // With no blocks: no current row, both flags set, true.
    bool WithoutBlocks();
    // Visit(K) of a row whose block the cache holds, without the way
    // through the scan and the general retrieval: the block pinned as the
    // cache's own read pins it (TBVXTableFileManager::GetCachedBlock), made
    // current and released. False, nothing changed, where the cache does not
    // hand it out so.
    bool TakeCachedRow(int32_t K);
    // Reads block K pinned, makes it current and releases it; false on Retry.
    // A forward read-ahead over a file larger than its cache reads through
    // AheadRun beside the cache (TBVXRowsetScan::Get).
    bool Visit(int32_t K, bool ReadAhead, int32_t Direction, bool& Restart);
    // The pinned block for a write (never read ahead); raises 601 for a
    // block number outside the file.
    TBVXRowsetRow* GetForWrite(int32_t RowNumber);
    void ReleaseWritten();
    // Binds the write buffer to Row (pinned), runs Change and releases Row
    // whatever happens.
    template <class F>
    void WriteRowWith(TBVXRowsetRow* Row, F Change);
};

}  // namespace dbengine
