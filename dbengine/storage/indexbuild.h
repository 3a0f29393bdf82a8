// Bulk build of one index: the keys of every row gathered, sorted once and
// laid into the index's empty tree bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dbengine {

class TBVXContainedIndexKeyValues;
class TBVXIndex;
class TBVXIndexKeyValues;
class TBVXIndexManager;
class TBVXIndexNavigator;

// TBVXIndexBuilder: gathers the keys of one index (each with its row ID and
// the row's number), sorts them in the index's order (key values under each
// column's collation and direction, then row ID) and writes the tree:
// leaves filled in key order and linked both ways, then each branch level
// over the first keys of the level below, up to one root page. The tree
// answers every search, walk and verification as one built by inserting
// the same keys one by one; only its page boundaries differ.
//
// Ownership: the index file is borrowed. Threading: the table manager's.
// A build that gathers in runs keeps at most RunBudget bytes of keys in
// memory: beyond them the keys gathered so far go, sorted, as one run to a
// scratch file of the session's (nameless, gone with the process), and Sort
// merges the runs into one sorted stream there that Load reads; the tree is
// the same, byte for byte, as the one built from keys kept in memory.
//
// Failures: Sort answers false for keys that one-by-one inserts would
// refuse (a primary key twice, a unique key twice unless it is all NULL,
// the same key and row ID twice), so that the caller can take the
// one-by-one path and raise exactly what it raises; Load raises the errors
// of the index file. Add, Sort and Load of a build in runs raise the index
// file's scratch file error when the scratch file cannot be made, written
// or read (ScratchFailed tells so afterwards).
class TBVXIndexBuilder {
  public:
    TBVXIndexBuilder(TBVXIndexManager& AIndexFile, int32_t AIndexNumber);
    ~TBVXIndexBuilder();
    TBVXIndexBuilder(const TBVXIndexBuilder&) = delete;
    TBVXIndexBuilder& operator=(const TBVXIndexBuilder&) = delete;

    // The bytes of gathered keys, with what their sort takes beside them,
    // that a build in runs keeps in memory.
    static inline int64_t RunBudget = 2 << 20;
    // The most bytes a build's scratch file may take: a write beyond them
    // fails as on a full disk. Negative: no bound but the disk's.
    static inline int64_t ScratchLimit = -1;

    // Whether the index has no pages, so that a build may fill it.
    bool IndexIsEmpty();
    // Keys beyond RunBudget go to sorted runs in a scratch file: for a build
    // whose keys are only sorted, then loaded or compared with the index
    // (ForEachKey, ForEachKeyOfBoth and the sorted positions take keys kept
    // in memory).
    void GatherInRuns() { InRuns = true; }
    // Whether a scratch file error was raised.
    bool ScratchFailed() const { return ScratchError; }
    // For an index file that keeps its changed pages cached until its table
    // flushes them (a query result's): Load calls it each time the pages it
    // wrote since the last call fill the index file's cache, so that the
    // build holds no more of them than the cache does.
    std::function<void()> FlushWrites;
    // One key (its values, of its index columns' kinds, and row ID) of the
    // row at RowNumber.
    void Add(TBVXIndexKeyValues& Key, int32_t RowNumber);
    // One key given as its image (GetKeyImageSize bytes, as the key values'
    // WriteImage writes it) with its row ID, of the row at RowNumber.
    void AddImage(const uint8_t* Image, int32_t RowID, int32_t RowNumber);
    // Sorts the keys; false when two of them conflict (see above). In a
    // text index the same word of the same row is kept once.
    bool Sort();
    // Writes the sorted keys into the empty index and makes its root.
    void Load();
    // After Sort: walks the index from its first key with Walk (a navigator
    // of this index), in step with the sorted keys, and sets Missing[N] for
    // the row number N of each gathered key that the index does not hold
    // with its row ID and pointing at its row (Missing reaches beyond every
    // row number gathered). Keys of the index that no row gave are passed
    // over. Raises the errors of the walk.
    void MarkMissing(TBVXIndexNavigator& Walk, std::vector<uint8_t>& Missing);
    int64_t GetKeyCount() const { return static_cast<int64_t>(Runs ? MergedCount : Order.size()); }
    // The keys gathered so far; DropGatheredFrom keeps the first Count of
    // them (the keys of a row write that was taken back go).
    size_t GetGatheredCount() const { return Records.size() / static_cast<size_t>(RecordSize); }
    void DropGatheredFrom(size_t Count);
    // Use receives each gathered key (values and row ID) with its row
    // number: in the index's order after a Sort that answered true (Sorted),
    // else in the order they were gathered.
    using TUseKey = std::function<void(TBVXContainedIndexKeyValues&, int32_t)>;
    void ForEachKey(bool Sorted, const TUseKey& Use);
    // After a Sort of each that answered true: the keys of First and Second
    // (builders of one index) together in the index's order, each given to
    // the Use of its builder; of two equal entries First's goes first.
    static void ForEachKeyOfBoth(TBVXIndexBuilder& First, TBVXIndexBuilder& Second,
                                 const TUseKey& UseFirst, const TUseKey& UseSecond);
    // After a Sort that answered true: the key at position At of the index's
    // order (its image, row ID and row number).
    size_t GetSortedCount() const { return Order.size(); }
    const uint8_t* SortedImage(size_t At) const { return Image(Order[At]); }
    int32_t SortedRowID(size_t At) const { return RowIDOf(Order[At]); }
    int32_t SortedRowNumber(size_t At) const { return RowNumberOf(Order[At]); }
    // Whether every key column holds whole numbers, so that the keys sort
    // as the byte strings WriteSortImage makes of their images (GetKeyImageSize
    // bytes each, compared with memcmp).
    bool SortsAsBytes();
    void WriteSortImage(const uint8_t* Image, uint8_t* To) const;

  private:
    class TRuns;
    struct TRunHead;
    // A new record at the end of the gathered ones, its image written by
    // WriteImage, then its row ID and row number; a run written when full.
    template <class TWriteImage>
    void AddRecord(TWriteImage WriteImage, int32_t RowID, int32_t RowNumber);
    // Order := the gathered keys in the index's order (key, then the row ID
    // and row number; a primary key's row number), marking in SameKeyAsPrior
    // (when not null) the keys equal to the one before where that is known
    // from the sort; without that SameKeyAsPrior is left empty.
    void SortGathered(std::vector<uint8_t>* SameKeyAsPrior);
    // The gathered keys sorted and written as one run; none are kept.
    void WriteRun();
    // The runs merged into one sorted stream of the scratch file, with the
    // checks of Sort; false as Sort.
    bool MergeRuns();
    // Each key of the merged stream in order, with the image of its group.
    using TUseLoaded = std::function<void(const uint8_t*, int32_t, int32_t, bool)>;
    void ForEachMerged(const TUseLoaded& Use);
    // Raises the scratch file error Error (0: none) of Action.
    void CheckScratch(int Error, const char* Action);
    // The bytes one gathered key takes with its sort.
    size_t BytesPerKey();
    // One gathered key: its image, then row ID and row number.
    const uint8_t* Image(uint32_t Entry) const;
    int32_t RowIDOf(uint32_t Entry) const;
    int32_t RowNumberOf(uint32_t Entry) const;
    // Left := the key at position At of the sorted order (values, row ID).
    void ReadSorted(size_t At);
    // -1, 0, 1: the key image A against B in the index's order.
    int32_t CompareImages(const uint8_t* A, const uint8_t* B);
    // Whether every key column is text, bytes or a whole number, so that
    // CompareImages compares the images' slots themselves (ImageColumns
    // then holds one per column) instead of reading them into values.
    bool ComparesOnSlots();
    bool AllNull(const uint8_t* Image);
    // Byte strings that sort as the keys do, when every key column is a
    // whole number (SortKeys then holds one per gathered key); false else.
    bool MakeSortKeys();
    // -1, 0, 1: gathered key A against B, by their sort keys when made.
    int32_t CompareEntries(uint32_t A, uint32_t B);
    struct TLevelEntry;
    class TPagePacker;
    // One whole-number column of a key that sorts as bytes.
    struct TSortColumn {
        int32_t Width;
        bool Descending;
    };

    TBVXIndexManager& IndexFile;
    int32_t IndexNumber = 0;
    TBVXIndex* Index = nullptr;
    int32_t ImageSize = 0;
    int32_t RecordSize = 0;
    std::vector<uint8_t> Records;
    std::vector<uint32_t> Order;
    std::vector<uint8_t> SortKeys;
    std::vector<TSortColumn> SortColumns;  // empty: the keys do not sort as bytes
    bool SortColumnsMade = false;
    // One key column as CompareImages reads its slot.
    struct TSlotColumn {
        enum TKind : uint8_t { Text, Bytes, Whole };
        TKind Kind;
        bool Variable;  // text or bytes after a 2-byte length, else the whole slot
        bool Descending;
        int32_t Width;
        uint32_t Collation;
    };
    std::vector<TSlotColumn> SlotColumns;  // empty: compared through the key values
    bool SlotColumnsMade = false;
    // For each position of Order, whether its key equals the previous one.
    std::vector<uint8_t> SameAsPrior;
    std::unique_ptr<TBVXContainedIndexKeyValues> Left, Right;
    bool InRuns = false;
    bool ScratchError = false;
    std::unique_ptr<TRuns> Runs;  // null: every key is in memory
    size_t MergedCount = 0;
};

}  // namespace dbengine
