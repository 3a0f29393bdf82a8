// Table block files: the file design shared by a table's rows, index, BLOB and
// published-updates files (a header at offset 0, fixed-size blocks numbered
// from 1, a free list, a change counter, a two-phase header write, optional
// encryption) and the per-file block cache every block passes through.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/digest.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/stream.h"
#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXConfigObject;
class TBVXDatabaseContainer;
class TBVXEngineManager;
class TBVXLocalSession;
class TBVXScratchBlocks;
class TBVXTableFileBufferBucket;
class TBVXTableFileManager;
class TBVXTableManager;

// Access modes of a table file.
constexpr uint8_t BVX_ACCESS_IMMEDIATE = 0;    // every change is written at once
constexpr uint8_t BVX_ACCESS_BUFFERED = 1;     // the table is held exclusively
constexpr uint8_t BVX_ACCESS_TRANSACTION = 2;  // changes stay cached until commit

// Read-ahead directions of RetrieveBlock.
constexpr int32_t BVX_READ_NONE = 0;
constexpr int32_t BVX_READ_FORWARD = 1;
constexpr int32_t BVX_READ_BACKWARD = 2;

// Byte offsets of the header fields every table file starts with.
constexpr int32_t BVX_HEADER_STRUCTURE_ID = 0;
constexpr int32_t BVX_HEADER_SIGNATURE = 4;
constexpr int32_t BVX_HEADER_CHARACTER_SET = 20;
constexpr int32_t BVX_HEADER_ENCRYPTED = 24;
constexpr int32_t BVX_HEADER_PASSWORD = 25;
constexpr int32_t BVX_HEADER_CHANGE_COUNTER = 41;
constexpr int32_t BVX_HEADER_FREE_LIST = 45;
constexpr int32_t BVX_HEADER_NEXT_BLOCK = 49;
constexpr int32_t BVX_HEADER_WRITE_IN_PROGRESS = 53;
// Length of the common header fields; a file kind's fields follow.
constexpr int32_t BVX_BASE_HEADER_SIZE = 54;
// The largest run of pending blocks written with one write (it may end one
// block beyond), and the pieces of a backup copy.
constexpr int32_t BVX_MAX_WRITE_RUN = 1048576;
constexpr int32_t BVX_BACKUP_CHUNK = 65536;

// TBVXTableFileBuffer: one cached block of a table file, as stored on disk
// (deciphered). Block classes add their header fields after the link.
//
// Ownership: owns DataStream; the bucket that holds it owns the buffer.
// Threading: the owning file's (one session thread).
//
// The virtual operations are declared in their slot order.
class TBVXTableFileBuffer : public platform::TObject {
  public:
    // Class descriptor: the virtual constructor Create(FileManager).
    using ClassRef = platform::TClassRef<TBVXTableFileBuffer, TBVXTableFileManager*>;
    static const ClassRef& ClassType();

    // Create(FileManager): a data stream of the file's buffer size; reset.
    explicit TBVXTableFileBuffer(TBVXTableFileManager* AFileManager);
    TBVXTableFileBuffer(const TBVXTableFileBuffer&) = delete;
    TBVXTableFileBuffer& operator=(const TBVXTableFileBuffer&) = delete;
    ~TBVXTableFileBuffer() override;

    // ---- fields, in order ----
    TBVXTableFileManager* FileManager = nullptr;  // not owned
    TBVXTableFileBufferBucket* Bucket = nullptr;  // the bucket holding it; not owned
    // A stream in block memory, its data's slot after it, given back there
    // with its buffer.
    struct TStreamRelease {
        size_t Bytes;  // the stream's and its data's slot
        void operator()(TBVXMemoryStream* Stream) const noexcept;
    };
    std::unique_ptr<TBVXMemoryStream, TStreamRelease> DataStream;
    bool Modified = false;     // changed since read or written
    int32_t PinCount = 0;      // current users; a pinned block is never evicted or written
    bool Pending = false;      // queued for writing
    bool Protected = false;    // the next load from a read-ahead run skips it
    bool HeaderParsed = true;  // the header fields are decoded from DataStream
    bool Leaving = false;      // marked for its bucket's DeleteLeaving
    int32_t BlockNumber = 0;
    int32_t Link = 0;                      // next block of a chain or of the free list
    TBVXTableFileBuffer* Newer = nullptr;  // LRU neighbours
    TBVXTableFileBuffer* Older = nullptr;

    // ---- virtual operations, in slot order ----
    // Length of the block header on disk: 4 here (the link).
    virtual int32_t GetHeaderLength();
    // Block-size bytes from Stream's position into DataStream from offset 0.
    virtual void ReadBlock(TBVXMemoryStream& Stream);
    // The first block-size bytes of DataStream to Stream at its position.
    virtual void WriteBlock(TBVXMemoryStream& Stream);
    // Modified, block number, link and the whole data stream.
    virtual void Assign(const TBVXTableFileBuffer& Source);
    // Equal block numbers and links (block classes compare their fields too).
    virtual bool SameHeader(const TBVXTableFileBuffer& Other) const;
    // Skips one block of Run when pinned, modified or protected (clearing
    // protected); otherwise reads one block and marks the header unparsed.
    virtual void LoadFromRun(TBVXMemoryStream& Run);
    // The header fields into DataStream at 0, then the whole block onto Run;
    // clears pending.
    virtual void SaveToRun(TBVXMemoryStream& Run);
    // The link, then the block class's fields; clears modified.
    virtual void WriteHeader(TBVXMemoryStream& Stream);
    virtual void ReadHeader(TBVXMemoryStream& Stream);
    // Link 0, not protected, not pending, header parsed, not modified.
    virtual void Reset();

    // ---- non-virtual ----
    // ReadHeader from DataStream at 0 when the header is not parsed.
    void EnsureHeaderRead();
    void SetBlockNumber(int32_t Value);
    // Marks the block modified when the link changes.
    void SetLink(int32_t Value);
    void Pin();
    void Unpin();  // never below 0

    // Blocks and their data live in block memory (blockmemory.h): a long
    // transaction's thousands of cached blocks cost no heap allocation each.
    static void* operator new(size_t Size);
    static void operator delete(void* Memory, size_t Size) noexcept;
    // Grows the data stream to Size bytes (an index page before its split),
    // moving the data out of block memory when its slot is too small.
    void GrowData(int32_t Size);

  private:
    int32_t SlotBytes = 0;  // the data's part of the stream's slot; 0 when the stream owns it
};

// The array of a bucket: its first eight entries (a bucket's first capacity,
// and all that a bucket of a cache as wide as its capacity mostly holds)
// inside the bucket, the rest on the heap. A bucket then costs one allocation
// instead of three, and a search reads the bucket itself.
template <class T>
class TBVXBucketArray {
  public:
    static constexpr size_t InlineCount = 8;
    T& operator[](size_t I) { return I < InlineCount ? Inline[I] : Spill[I - InlineCount]; }
    const T& operator[](size_t I) const {
        return I < InlineCount ? Inline[I] : Spill[I - InlineCount];
    }
    // Room for N entries; never shrinks.
    void resize(size_t N) {
        if (N > InlineCount && N - InlineCount > Spill.size()) Spill.resize(N - InlineCount);
    }

  private:
    std::array<T, InlineCount> Inline{};
    std::vector<T> Spill;
};

// TBVXTableFileBufferBucket: the cached blocks whose block number hashes to
// one bucket, sorted ascending by block number.
//
// Ownership: owns its buffers.
class TBVXTableFileBufferBucket : public platform::TObject {
  public:
    explicit TBVXTableFileBufferBucket(TBVXTableFileManager* AFileManager);
    ~TBVXTableFileBufferBucket() override;

    TBVXTableFileManager* FileManager = nullptr;  // not owned
    int32_t Count = 0;
    int32_t Capacity = 0;  // a multiple of 8, never shrinks
    // The block number of each buffer, beside it: the search reads these
    // instead of every buffer it passes. They come first, so that a search
    // reads the count and the numbers from one cache line.
    TBVXBucketArray<int32_t> Numbers;
    TBVXBucketArray<std::unique_ptr<TBVXTableFileBuffer>> Buffers;

    // Buckets live in block memory as their blocks do.
    static void* operator new(size_t Size);
    static void operator delete(void* Memory, size_t Size) noexcept;

    // Binary search: true when found; Index is where the block is or would go.
    bool Find(int32_t BlockNumber, int32_t& Index) const;
    // Inserts at Index, shifting the tail; the buffer's Bucket becomes this.
    TBVXTableFileBuffer* Insert(int32_t Index, std::unique_ptr<TBVXTableFileBuffer> Buffer);
    // Takes the buffer at Index out (its Bucket cleared) and hands it over.
    std::unique_ptr<TBVXTableFileBuffer> Delete(int32_t Index);
    // Takes every buffer marked Leaving out in one pass, each as Delete
    // would (the mark cleared), appended to Into in bucket order; the
    // number taken out.
    int32_t DeleteLeaving(std::vector<std::unique_ptr<TBVXTableFileBuffer>>& Into);
    // Frees every buffer, or with ModifiedOnly only the modified ones, each
    // unlinked from the owner's LRU list first.
    void Clear(bool ModifiedOnly);

  private:
    // Buffer, block BlockNumber, leaves this bucket: forgotten by the
    // owner's look-ups, its Bucket cleared.
    void LetGo(int32_t BlockNumber, TBVXTableFileBuffer& Buffer);
};

// TBVXTableFileManager: one table file and its block cache. Subclasses give
// the extension, data start, header fields, block class, sizes and block
// verification of their file kind.
//
// Ownership: owns its streams, digests, buckets and cached blocks; Owner and
// the table object are borrowed.
// Threading: one session thread; every seek-and-read or seek-and-write runs
// inside the shared file's critical section (EnterFile/LeaveFile).
// Failures: 601 (RaiseCorrupt), 407 (CheckFull), 100 (through the table
// manager), 1300 and 1301 (backup and restore copies); the file manager's
// errors pass unchanged.
//
// The virtual operations are declared in their slot order.
class TBVXTableFileManager : public platform::TObject {
  public:
    // Class descriptor of the virtual constructor Create(TableManager); the
    // base is abstract, each file kind describes itself with this as parent.
    using ClassRef = platform::TClassRef<TBVXTableFileManager, TBVXTableManager*>;
    static const ClassRef& ClassType();

    // Create(TableManager): closed; names are valid after InitHeader.
    explicit TBVXTableFileManager(TBVXTableManager* AOwner);
    TBVXTableFileManager(const TBVXTableFileManager&) = delete;
    TBVXTableFileManager& operator=(const TBVXTableFileManager&) = delete;
    // Lets the file go and drops the cache. The file kind's header fields can
    // be written only while the whole object stands, so whoever frees an open
    // file closes it first (a file kind's destructor may call Close).
    ~TBVXTableFileManager() override;

    // ---- fields, in order ----
    TBVXTableManager* Owner = nullptr;  // not owned
    std::string FileBaseName;           // the table's stored name and the extension
    std::string CurrentExtension;
    std::unique_ptr<TBVXFileStream> FileStream;  // nullptr while closed
    std::unique_ptr<TBVXMemoryStream> HeaderStream;
    uint32_t StructureID = 0;
    TBVXDigest SignatureDigest;
    int32_t CharacterSet = 0;
    bool Encrypted = false;
    TBVXDigest PasswordDigest;
    int32_t NextBlockNumber = 1;
    int32_t FreeListHead = 0;
    int32_t ChangeCounter = 0;
    bool WriteInProgress = false;
    // Block cache.
    std::unique_ptr<TBVXMemoryStream> ReadStream;  // staging of a read run
    int32_t ReadFirst = 0;                         // the run being read; 0 when none
    int32_t ReadLast = 0;
    std::unique_ptr<TBVXMemoryStream> WriteStream;  // staging of a write run
    TBVXTableFileBuffer* MostRecent = nullptr;      // LRU ends
    TBVXTableFileBuffer* LeastRecent = nullptr;
    int32_t BufferCount = 0;  // buffers held
    int32_t BucketCount = 0;  // also the cache capacity
    bool Scanning = false;    // BeginScan widened the capacity
    // Percent of the buffer size a block's data may grow beyond it (an index
    // page before its split) and stay in its slot of block memory.
    int32_t BufferRoomPercent = 0;
    std::vector<std::unique_ptr<TBVXTableFileBufferBucket>> Buckets;
    // The buffer FindBuffer found last, while it stays in its bucket: rows
    // read one after another mostly lie in one block.
    TBVXTableFileBuffer* LastFound = nullptr;
    // Beside the buckets, every cached buffer by its block number in one
    // open-addressed table (linear probing, a power of two at most half
    // full; block number 0 marks a free slot): a look-up reads one slot
    // where the buckets read three objects. The buckets' Insert and Delete
    // keep it.
    struct TBufferSlot {
        int32_t BlockNumber = 0;
        TBVXTableFileBuffer* Buffer = nullptr;
    };
    std::vector<TBufferSlot> BufferSlots;
    int32_t SlotsUsed = 0;
    // No cached buffer has a higher block number (the highest noted since the
    // table was last emptied): an append beyond it needs no look-up.
    int32_t HighestNoted = 0;
    // The bucket count a bucket's index was last divided by, and its
    // reciprocal: the remainder then costs two multiplications instead of a
    // division for every block placed or taken out.
    uint32_t BucketDivisor = 0;
    uint64_t BucketReciprocal = 0;
    uint32_t BucketIndex(int32_t Block);
    void NoteBuffer(int32_t BlockNumber, TBVXTableFileBuffer* Buffer);
    void ForgetBuffer(int32_t BlockNumber, const TBVXTableFileBuffer* Buffer);
    // Empties the look-up table (every buffer leaves the cache at once).
    void ForgetAllBuffers();
    int32_t PendingCount = 0;
    int32_t PendingHighWater = 0;
    std::vector<TBVXTableFileBuffer*> PendingList;
    int32_t PendingCapacity = 0;  // grown in steps of 128
    uint8_t AccessMode = BVX_ACCESS_IMMEDIATE;
    // Statistics.
    int64_t Hits = 0;
    int64_t Misses = 0;
    int64_t Reads = 0;
    int64_t BytesRead = 0;
    int64_t Writes = 0;
    int64_t BytesWritten = 0;
    // Every write of blocks to the file and every drop of the cache, never
    // reset: a copy of blocks kept beside the cache holds while it stands.
    int64_t ContentChanges = 0;
    // Whether the header fields changed since the header was last written.
    // Setting it counts a change of the fields (Changes), as header reads,
    // header writes and the change counter's steps do.
    struct THeaderModified {
        bool Value = false;
        uint64_t Changes = 0;
        THeaderModified& operator=(bool Modified) {
            Value = Modified;
            if (Modified) ++Changes;
            return *this;
        }
        operator bool() const { return Value; }
    };
    THeaderModified HeaderModified;
    // The header fields saved by SaveHeaderFields: the two digests' bytes,
    // the common whole numbers and flags (kCommonHeaderWords), then the file
    // kind's own whole numbers, its time and its byte.
    struct THeaderFields {
        TBVXBytes Signature;
        TBVXBytes Password;
        std::vector<int32_t> Words;
        int64_t Stamp = 0;
        uint8_t Byte = 0;
    };
    static constexpr size_t kCommonHeaderWords = 7;
    bool TruncatePending = false;
    // This manager wrote the write-in-progress mark to the disk and has not
    // cleared it yet (a write of several files, or a full cache's flush in
    // buffered mode, leaves it set until the whole write is done).
    bool HeaderMarked = false;
    // The mark stays until the commit journal the file's write belongs to
    // stands (TBVXCommitJournal::Stand clears it); until then a header
    // write of this file does nothing.
    bool AwaitingStand = false;
    // Called with every block a retrieval hands out (pinned, its header
    // parsed), before the caller changes it: a row write keeps the images it
    // needs to take itself back. Unset outside such a write.
    std::function<void(TBVXTableFileBuffer& Block)> OnBlockRetrieved;
    // Called before a change of the bytes From .. To - 1 and of the header
    // fields of Block, which changes no other byte of it until it is kept
    // again (the keep of a retrieval, or another range): the row write keeps
    // only those bytes when it holds no image of the block yet. Unset
    // outside such a write; a descent's unkept reads leave it set.
    std::function<void(TBVXTableFileBuffer& Block, int32_t From, int32_t To)> OnBlockChanging;

    // ---- virtual operations, in slot order ----
    virtual void GetFileExtension(std::string& Ext) = 0;
    // 407 when appending one block would pass the file limit.
    virtual void CheckFull();
    virtual int32_t GetDataStart() = 0;
    // 54 here; each file kind rounds 54 + its fields up to 8.
    virtual int32_t GetHeaderSize();
    virtual void ReadHeader(bool Check);
    virtual void WriteHeader(bool FlushToDisk);
    // ReadHeader(false), then every modified cached block is discarded.
    virtual void ReloadHeader();
    virtual void InitHeader();
    // Parses the common fields from HeaderStream at 0; file kinds parse theirs after.
    virtual void ReadHeaderFields();
    virtual void CheckHeader();
    // Composes the common fields into HeaderStream at 0 (advancing the change
    // counter first when asked); file kinds write theirs after.
    virtual void WriteHeaderFields(bool IncrementCounter);
    // Copies the counters of another file of the same kind (nothing here).
    virtual void CopyHeaderFields(TBVXTableFileManager& Source);
    // The header fields as they stand, saved by a row write when it begins;
    // RestoreHeaderFields puts them back as reading a header that holds them
    // does (the counts a header read moves move). A file kind with fields of
    // its own saves and restores them after the common ones.
    virtual void SaveHeaderFields(THeaderFields& Into);
    virtual void RestoreHeaderFields(const THeaderFields& From);
    // Advances the change counter when the header is modified or a block pending.
    virtual void IncrementChangeCounter();
    virtual void AddBlock();
    virtual void FlushBlocks();
    virtual void GetBlockNoun(std::string& Noun) = 0;
    virtual std::unique_ptr<TBVXTableFileBuffer> CreateBuffer() = 0;
    // 601 "The <kind> <table> is corrupt (Detail)".
    [[noreturn]] virtual void RaiseCorrupt(const std::string& Detail);
    virtual int32_t GetBufferCount() = 0;
    virtual int32_t GetBlockSize() = 0;
    virtual int32_t GetBufferSize() = 0;
    [[noreturn]] virtual void RaiseBackupReadError();
    [[noreturn]] virtual void RaiseBackupWriteError();
    [[noreturn]] virtual void RaiseBackupError(const std::string& Detail);
    [[noreturn]] virtual void RaiseRestoreReadError();
    [[noreturn]] virtual void RaiseRestoreWriteError();
    [[noreturn]] virtual void RaiseRestoreError(const std::string& Detail);
    // Sends the finding to the session's log messages; raises nothing.
    virtual void ReportVerifyError(const std::string& Detail, const TBVXConfigObject* Object,
                                   bool Repair);
    virtual bool VerifyHeader(bool& Repaired, bool Repair);
    // Repaired := false, true here; each file kind checks its blocks.
    virtual bool VerifyBlocks(bool& Repaired, bool Repair);
    virtual void Open();
    virtual void OpenExisting();
    virtual void Revalidate();
    // True (the cache dropped) when the header on disk has another counter.
    virtual bool CheckChangeCounter();
    virtual void Close();
    virtual void BeginAccess();
    virtual void StartTransaction();
    virtual void CommitTransaction(bool FlushToDisk, bool TrimCache);
    virtual void RollbackTransaction();
    virtual bool Verify(bool& Repaired, bool Repair);
    virtual void RenameFile(const std::string& NewBaseName);
    virtual void SaveOldCopy(bool MoveFile);
    virtual void RestoreOldCopy(bool MoveFile);
    virtual void DeleteOldCopy();
    virtual void DeleteFile();
    virtual void Empty();
    // Empty, the cached buffers kept for the blocks the file takes in next
    // when KeepBuffers holds (DropBlocksKeepingBuffers).
    void EmptyKeeping(bool KeepBuffers);
    // The file in chunks of a 32-bit length and the (compressed) bytes, then
    // a 32-bit 0; false when the session's progress asked to stop.
    virtual bool BackupCopy(TBVXStream& Stream, int64_t& Done, bool Skip, int32_t CompressionLevel,
                            int64_t Total);
    virtual bool RestoreCopy(TBVXStream& Stream, int64_t& Done, int32_t CompressionLevel,
                             int64_t Total);
    // Shared by the four file kinds (each may narrow the read-ahead):
    virtual std::unique_ptr<TBVXTableFileBuffer> CreateBlock();  // CreateBuffer
    // GetBlockEx without the retry answer (nullptr on a retry).
    virtual TBVXTableFileBuffer* GetBlock(int32_t BlockNumber, bool ReadAhead, int32_t Count,
                                          int32_t Direction);
    // A pinned cached block (RetrieveBlock with the caller's read-ahead).
    virtual TBVXTableFileBuffer* GetBlockEx(int32_t BlockNumber, bool ReadAhead, bool& Retry,
                                            int32_t Count, int32_t Direction);
    // A pinned, reset block from the free list or appended.
    virtual TBVXTableFileBuffer* AllocateBlock();
    // Pushes Block onto the free list (nothing else in it changes).
    virtual void FreeBlock(TBVXTableFileBuffer* Block);
    // Unpins Block and queues it for writing when modified.
    virtual void ReleaseBlock(TBVXTableFileBuffer* Block);

    // ---- the steps of a header write, for a write of several files ----
    // Whether a header write has anything to do: a changed header, a pending
    // block or a mark left set.
    bool NeedsHeaderWrite() const {
        return HeaderModified || PendingCount > 0 || HeaderMarked || HasSpilledBlocks();
    }
    // Writes the header with the write-in-progress mark set and the change
    // counter advanced; nothing when the mark is set already.
    void MarkHeaderWrite();
    // Writes the pending blocks.
    void WritePendingBlocks();
    // Writes the header with the mark cleared; the header is then unmodified.
    void ClearHeaderWrite();
    // The header as ClearHeaderWrite writes it, bytes as on the disk;
    // nothing is written.
    std::vector<uint8_t> ClearedHeader();
    // Makes what was written to the file durable.
    void SyncFile();
    // Buffered mode with a full cache: the pending blocks are written with
    // every file of the table marked (the table manager's files, or this file
    // alone when its owner keeps no files); the marks stay set until the
    // table's next header write clears them.
    void FlushForSpace();

    // ---- plain methods ----
    std::string GetFolder();
    std::string GetFileName();
    std::string GetOldFileName();
    void SetExtension(const std::string& Ext);
    bool FileExists();
    bool IsOpen() const { return FileStream != nullptr; }
    // Keeping the open file between the table's opens: Park marks its stream
    // parked with the file manager (false when the manager keeps no more);
    // Resume takes it back, true when the file is still the one its name
    // names, after which RevalidateResumed reads and checks the header as an
    // open does, dropping the cached blocks when its change counter moved.
    bool Park();
    bool Resume();
    void RevalidateResumed();
    // A cache of more than Most blocks, or whose look-up table a larger
    // cache grew, is dropped and sized as a fresh open sizes it.
    void KeepSmallCache(int32_t Most);
    // Next block number - 1; 0 for a damaged header whose number is below 1.
    int32_t GetBlockCount() const { return NextBlockNumber > 0 ? NextBlockNumber - 1 : 0; }
    int32_t GetNextFreeBlock() const;
    void SetFreeListHead(int32_t N);
    void UpdateAccessMode();
    TBVXEngineManager* GetEngineManager();
    TBVXLocalSession& GetSessionManager();
    TBVXDatabaseContainer& GetDatabase();

    // ---- the block cache ----
    // The pinned buffer of BlockNumber, reading it (with read-ahead of up to
    // Count blocks in Direction) when not cached; nullptr with Retry when the
    // table changed under the caller.
    TBVXTableFileBuffer* RetrieveBlock(int32_t BlockNumber, bool ReadAhead, bool& Retry,
                                       int32_t Count, int32_t Direction);
    void ReleaseBuffer(TBVXTableFileBuffer* Buffer);
    int32_t GetReadAheadCount() const { return BucketCount / 4; }
    // A pass over the whole file (VERIFY, REPAIR, OPTIMIZE): the cache grows
    // to hold Bytes (never less than its own capacity), so that read-ahead
    // runs are a quarter of that; EndScan gives clean blocks beyond the
    // cache's own capacity back and returns to it. Scans do not nest.
    void BeginScan(int64_t Bytes);
    void EndScan();
    // A walk in block order over a file larger than its cache (WalkPassesCache):
    // up to Count blocks from First read from the file into Run, deciphered,
    // without placing them in the cache, so that the walk neither evicts
    // what the cache holds nor makes a buffer for each block; the blocks
    // read (fewer at the file's end, at least 1: 601 otherwise). 0 with Retry set when the table
    // changed under the cache (as RetrieveBlock). The cache's copy of a block
    // (HoldsBlock) is newer than Run's and is the one to take.
    int32_t ReadUncachedRun(int32_t First, int32_t Count, TBVXMemoryStream& Run, bool& Retry);
    bool WalkPassesCache() const { return GetBlockCount() > BucketCount; }
    bool HoldsBlock(int32_t Block) { return FindBuffer(Block) || IsSpilled(Block); }
    // Block pinned from the cache as RetrieveBlock hands out a cached block
    // (made the most recent, counted a hit, its header read); nullptr, the
    // cache untouched, where RetrieveBlock would not find it so: not cached,
    // not a block of the file, or a retrieval hook set.
    TBVXTableFileBuffer* GetCachedBlock(int32_t Block);
    // Reads every block of the file not cached yet, in file order and in
    // read-ahead runs, when the cache holds them all; false (nothing read)
    // when it cannot.
    bool ReadWholeFile();
    // Block, numbered the next block of a file without free blocks, written
    // to the file and appended without a cached buffer (a query result's
    // generation: its rows are read back in another order than written, so
    // that a buffer kept for each only evicts another); the error of a
    // failed flush when it cannot be written, nothing appended then.
    void AppendBesideCache(TBVXTableFileBuffer& Block);
    // Frees clean unpinned buffers from the least recently used end while
    // more are held than the limit (the pending high-water mark or the capacity).
    void TrimCache(bool ToHighWater);
    void DropBuffers(bool ModifiedOnly);
    // DropBuffers(false) for a file emptied for its next generation (a query
    // result's rows file: each row block would otherwise be freed now and
    // made and placed in its bucket again): the cached buffers stay where
    // they are, clean, as leftovers of blocks the file no longer has, which
    // the blocks of their numbers take when the file grows to them; at most
    // as many as the cache holds.
    void DropBlocksKeepingBuffers();
    // Drops the cached blocks numbered From and beyond, modified or not, and
    // takes them out of the queue of blocks to write (the blocks a failed
    // row write appended); none of them may be pinned.
    void DropBlocksFrom(int32_t From);
    void ClearStatistics();

    // ---- a transaction's changed blocks beyond the cache (scratchblocks.cpp) ----
    // In transaction mode a full cache moves its oldest changed blocks to a
    // scratch file of the session's (never to the table file, which other
    // processes read) instead of growing; a look-up reads them back, a
    // header write writes them to the table file before the cached ones, and
    // a drop of the changed blocks drops them too.
    std::unique_ptr<TBVXScratchBlocks> Spill;  // nullptr while nothing was moved
    // A transaction's changed blocks of one file stay in memory up to this
    // many bytes, or the cache's capacity when that is larger, before the
    // oldest move out: a write that comes back to its blocks (keys added to
    // an index in random order) then seldom reads them back from the scratch
    // file. Tests lower it to move blocks out of small caches.
    static inline int64_t SpillFloor = 1 << 20;
    // This file's share of the floor. A table's rows file and index file
    // share two floors unevenly: a changed row is seldom read again in its
    // transaction, while an index page is whenever a key lands near it, so
    // the rows file moves its rows out first and the index keeps its pages.
    virtual int64_t GetSpillFloor() { return SpillFloor; }
    bool HasSpilledBlocks() const;
    bool IsSpilled(int32_t Block) const;
    // Moves a quarter of the oldest changed blocks not in use out of the
    // cache; false when the cache is not full in transaction mode, is below
    // the floor or has none. 600 with the system's error text when the scratch
    // file cannot be made or written, every block left as it was.
    bool SpillForSpace();
    // The block read back into the cache, changed and its header parsed.
    TBVXTableFileBuffer* ReadSpilledBlock(int32_t Block);
    // The buffers of the blocks last moved out, kept for the blocks the cache
    // takes in next (a block read back, an appended one) instead of each
    // freed and a new one made; let go with the scratch file.
    std::vector<std::unique_ptr<TBVXTableFileBuffer>> SpareBuffers;
    // A spare buffer with its bytes zeroed (left as they were when Filled:
    // the caller writes the whole block into it before anything reads it);
    // nullptr when there is none.
    std::unique_ptr<TBVXTableFileBuffer> TakeSpareBuffer(bool Filled = false);
    // Writes the moved blocks to the table file in sorted runs, then lets
    // the scratch file go.
    void WriteSpilledBlocks();

  protected:
    // The staged block BlockNumber (WriteStream's first BlockSize bytes)
    // written straight into the pages of a query result's file held in
    // memory, counted as WriteStagedRun counts it; false, with nothing
    // written, when the file is another or the write must go through the
    // file's stream.
    bool WriteHeldRow(int32_t BlockNumber, int32_t BlockSize);
    // 407 when the block about to be appended would end beyond Limit.
    void CheckFullAt(int64_t Limit);
    [[noreturn]] void RaiseSpillError(const char* Action, int Error);
    // The header fields into HeaderStream (enciphered when the table is) and
    // onto the disk at offset 0.
    void ComposeAndWriteHeader(bool IncrementCounter);
    // The header composed into HeaderStream (encrypted when the table is).
    void ComposeHeader(bool IncrementCounter);
    // RaiseCorrupt with Format filled with the block noun.
    [[noreturn]] void RaiseCorruptWithNoun(const char* Format);
    // 1300 and 1301 for the owner's database with Detail.
    [[noreturn]] void RaiseBackupFailure(const std::string& Detail);
    [[noreturn]] void RaiseRestoreFailure(const std::string& Detail);
    // ReadHeader without the check of the write mark.
    void ReadHeaderOnce(bool Check);
    // The cache's capacity from GetBufferCount, rounded up to 2; grows only.
    void SizeCache();
    // The cached blocks spread over Count buckets, Count the new capacity.
    void Rebucket(int32_t Count);
    // A buffer for Block, taken from the cache's least used or made; Filled
    // as for TakeSpareBuffer.
    std::unique_ptr<TBVXTableFileBuffer> GetBuffer(int32_t Block, bool Filled = false);
    std::unique_ptr<TBVXTableFileBuffer> NewBuffer(int32_t Block, bool Filled = false);
    std::unique_ptr<TBVXTableFileBuffer> RecycleBuffer(int32_t Block, bool Filled = false);
    TBVXTableFileBuffer* FindVictim();
    TBVXTableFileBuffer* FindBuffer(int32_t Block);
    // Pins Buffer, handed out, and reads its header; a header that cannot
    // be read leaves it cached but not pinned.
    void PinWithHeader(TBVXTableFileBuffer& Buffer);
    TBVXTableFileBuffer* AddToBucket(std::unique_ptr<TBVXTableFileBuffer> Buffer);
    std::unique_ptr<TBVXTableFileBuffer> RemoveFromBucket(TBVXTableFileBuffer* Buffer,
                                                          const char* Failure);
    // RemoveFromBucket for each of Buffers (none twice), appended to Into:
    // each bucket is passed once for all of its buffers instead of once for
    // each. Raises Failure (nothing taken out) when one is in no bucket.
    void RemoveFromBuckets(const std::vector<TBVXTableFileBuffer*>& Buffers,
                           std::vector<std::unique_ptr<TBVXTableFileBuffer>>& Into,
                           const char* Failure);
    void AddAtMRU(TBVXTableFileBuffer* Buffer);
    void MoveToMRU(TBVXTableFileBuffer* Buffer);
    void Unlink(TBVXTableFileBuffer* Buffer);
    TBVXTableFileBuffer* ReadBlocks(int32_t First, int32_t Count, int32_t Direction);
    // Count blocks from RunFirst read from the file into Run (sized to
    // them) and deciphered; the blocks read. Raises 601 for a short read.
    int32_t ReadFromFile(int32_t RunFirst, int32_t Count, TBVXMemoryStream& Run);
    void AddPending(TBVXTableFileBuffer* Buffer);
    void SortPending();
    // The bucket of a block number (created on first use).
    TBVXTableFileBufferBucket& BucketOf(int32_t Block);

    friend class TBVXTableFileBufferBucket;
};

}  // namespace dbengine
