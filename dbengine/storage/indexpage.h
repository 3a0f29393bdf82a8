// Index keys and index pages: the key image of an index, the key values used
// to search and change an index, and the page of a B+ tree with its searches,
// inserts, deletes, splits and merges.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/valuelists.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine {

class TBVXColumn;
class TBVXContainedIndexKeyValues;
class TBVXIndex;
class TBVXIndexManager;
class TBVXIndexPage;
class TBVXSparseBitmap;

// Page types (the byte after the link).
constexpr uint8_t BVX_INDEX_ROOT_BRANCH = 0;  // the root, a branch
constexpr uint8_t BVX_INDEX_BRANCH = 1;       // a branch below the root
constexpr uint8_t BVX_INDEX_LEAF = 2;         // a leaf below the root
constexpr uint8_t BVX_INDEX_ROOT_LEAF = 3;    // the only page of the index

// Page layout.
constexpr int32_t BVX_INDEX_PAGE_TYPE = 4;
constexpr int32_t BVX_INDEX_PAGE_PRIOR = 5;            // leaves only
constexpr int32_t BVX_INDEX_BRANCH_HEADER_LENGTH = 7;  // key count at 5
constexpr int32_t BVX_INDEX_LEAF_HEADER_LENGTH = 11;   // key count at 9
constexpr int32_t BVX_INDEX_POINTER_ENTRY_SIZE = 8;    // row ID, pointer
// The group starts grow in steps of this many keys.
constexpr int32_t BVX_INDEX_GROUP_STEP = 64;

// The bytes of one key image of Index (its KeySize).
int32_t GetKeyImageSize(const TBVXIndex& Index);
// The characters a text-index word keeps: one less than the indexed word
// length, so that a word never reaches into the count or pointer after it.
int32_t GetStoredWordLength(const TBVXIndex& Index);

// TBVXIndexKeyValues: key values bound to an index, with the collation and
// direction of each index column and one row ID (cleared with the values).
// It refers to values owned elsewhere.
class TBVXIndexKeyValues : public TBVXKeyValues {
  public:
    explicit TBVXIndexKeyValues(TBVXIndex* AIndex);

    TBVXIndex* Index = nullptr;  // not owned
    int32_t RowID = 0;
    // A copy of these values that owns its values, for a key change that
    // needs one (a table manager's key upkeep): made at its first use and
    // kept as long as these values, so that a row write makes none.
    std::unique_ptr<TBVXContainedIndexKeyValues> OwnedCopy;

    void SetAllNull() override;  // the row ID too
    uint32_t GetKeyCollation(int32_t I) override;
    bool IsKeyDescending(int32_t I) override;
    int32_t GetRowID() override { return RowID; }
    void SetRowID(int32_t ID) override { RowID = ID; }
    // The values into a key image (Image: GetKeyImageSize bytes), each
    // read through its own kind, which must be its index column's; a word
    // or string is cut to what its slot holds.
    void WriteImage(uint8_t* Image);

  protected:
    TBVXIndexKeyValues(TBVXIndex* AIndex, bool AOwnsValues);
};

// TBVXContainedIndexKeyValues: key values that own one contained value per
// index column, typed as the column (a text index: one VarChar word of the
// indexed word length) and carrying its collation; the search key and the key
// being inserted or deleted.
class TBVXContainedIndexKeyValues : public TBVXIndexKeyValues {
  public:
    explicit TBVXContainedIndexKeyValues(TBVXIndex* AIndex);

    TBVXValue* CreateValue(int32_t I) override;
    // A text index's word, cut as the key image keeps it.
    void SetWord(const std::string& Word);
    // The values from a key image (Image: GetKeyImageSize bytes); the
    // values go into one through WriteImage.
    void ReadImage(const uint8_t* Image);
};

class TBVXIndexKey;

// TBVXIndexKeyValue: one value of a key, read and written in place in the
// key image at the key's position on its page (the null indicator at the
// value's offset, the datum after it). A text index's word is a VarChar of
// the indexed word length; other values take the kind, subtype, scale and
// length of their table column. A string or byte array set is cut to what
// the slot holds.
//
// Ownership: the key owns its values; Key and Column are borrowed.
// Failures: a slot that would lie outside the page's buffer raises 601
// (nothing is read or written there); a set changes the page (modified).
class TBVXIndexKeyValue : public TBVXValue {
  public:
    TBVXIndexKeyValue(TBVXIndexKey* AKey, int32_t AIndexColumn, int32_t AValueOffset);

    TBVXIndexKey* Key = nullptr;   // not owned
    int32_t IndexColumn = 0;       // 0 in a text index
    int32_t ValueOffset = 0;       // within the key image
    TBVXColumn* Column = nullptr;  // not owned; nullptr in a text index
    int32_t FLength = 0;
    int32_t StorageSize = 0;  // the datum's bytes in the image

    bool IsNull() override;
    void SetNullFlag(bool Flag) override;
    int32_t GetDataSize() override;
    void SetDataSize(int32_t Size) override;  // the slot's size is fixed
    int32_t GetLength() override;
    void SetLength(int32_t NewLength) override;  // the slot's length is fixed
    TBVXMemoryStream* GetBlobStream() override;  // keys hold no large objects
    void GetString(std::string& S) override;
    const char* GetStringBuffer(int32_t& Length) override;
    void GetBytes(TBVXBytes& B) override;
    const uint8_t* GetBytesBuffer(int32_t& Length) override;
    bool GetBoolean() override;
    int16_t GetSmallInt() override;
    int32_t GetInteger() override;
    int64_t GetBigInt() override;
    int64_t GetDecimal() override;
    double GetFloat() override;
    void SetString(const std::string& S) override;
    void SetBytes(const TBVXBytes& B) override;
    void SetBlobFromStream(TBVXStream* Source, int32_t Count) override;
    void SetBoolean(bool B) override;
    void SetSmallInt(int16_t N) override;
    void SetInteger(int32_t N) override;
    void SetBigInt(int64_t N) override;
    void SetDecimal(int64_t N) override;
    void SetFloat(double X) override;

  private:
    // The image bytes [ValueOffset + At, + Width) of the key's current key,
    // checked to lie in the page's buffer.
    uint8_t* Slot(int32_t At, int32_t Width);
    bool IsVariable() const;
    // The characters or bytes a string slot holds.
    int32_t Room() const;
    // The datum as an integer of its width (sign-extended), and back.
    int64_t ReadRaw();
    void WriteRaw(int64_t N);
    // Stores the characters or bytes of Data and marks the value present.
    void StoreString(const uint8_t* Data, int32_t Length);
};

// TBVXIndexKey: a position on one pointer entry of one page (the key number
// and the duplicate within the key's group) whose values are the key's,
// read and written in place (TBVXIndexKeyValue); ReadValues brings the row
// ID of the current entry into RowID.
class TBVXIndexKey : public TBVXIndexKeyValues {
  public:
    TBVXIndexKey(TBVXIndex* AIndex, TBVXIndexPage* APage);

    TBVXIndexPage* Page = nullptr;  // not owned
    int32_t KeyNumber = 0;
    int32_t Duplicate = 0;  // 0 in a primary-key index

    void First();
    void Last();
    void SetKeyNumber(int32_t I);
    void SetDuplicate(int32_t J);
    // The next or previous entry of the page; false at either end.
    bool Next();
    bool Prior();
    void CopyPosition(const TBVXIndexKey& Source);
    // RowID := the current entry's row ID (the values read in place).
    void ReadValues();

    int32_t GetRowID() override;  // 0 in a primary-key index
    void SetRowID(int32_t ID) override;
    int32_t GetPointer();
    void SetPointer(int32_t P);
    int32_t GetPointerCount();  // 1 in a primary-key index
    // The stored pointer count of the current key (nothing in a primary-key
    // index); the page's group starts follow at its next rebuild.
    void SetPointerCount(int32_t N);
    void IncPointerCount(int32_t N);
    void DecPointerCount(int32_t N);
    // Zeroes the key image and, outside primary-key indexes, the pointer entry.
    void ClearEntry();
    // Sets the pointers (row numbers) from the current duplicate to the
    // key's last one in Bitmap, skipping those beyond its size; the position
    // ends on the last duplicate. MarkPrecedingRows: back to the first one.
    void MarkRemainingRows(TBVXSparseBitmap& Bitmap);
    void MarkPrecedingRows(TBVXSparseBitmap& Bitmap);
    // The values as text joined by "," (for error and verification texts).
    static std::string KeyValuesText(TBVXValues& Values);

    // Binary search of the current key's group: 0 on the entry with RowID;
    // else the last entry compared, -1 when its row ID is below RowID, 1 when
    // above (After moves a -1 one entry on). A primary-key index answers 0.
    int32_t FindRowID(int32_t ARowID, bool After);

  private:
    // The count field of the current key as stored (1 in a primary-key index).
    int32_t GetStoredPointerCount();
};

// TBVXIndexPage: one page of an index's B+ tree, the block class of the
// index file. Pointers are row numbers in leaves and child pages in branches.
//
// Ownership: the file and index are borrowed. Threading: the file's.
// Failures: 601 through the file (RaiseCorrupt) for a damaged page (its
// counts do not fit in the page), a search of an empty page and duplicate
// keys; nothing is ever read or written outside the page's buffer.
// On an index file (TBVXIndexManager) a page is read for the file's current
// index, and inserts and deletes move that index's key statistics.
class TBVXIndexPage : public TBVXTableFileBuffer {
  public:
    TBVXIndexPage(TBVXTableFileManager* AIndexFile, TBVXIndex* AIndex);

    // ---- fields after the base's ----
    TBVXTableFileManager* IndexFile = nullptr;  // not owned
    TBVXIndexManager* IndexManager = nullptr;   // IndexFile when it is an index file
    TBVXIndex* Index = nullptr;                 // not owned
    uint8_t PageType = BVX_INDEX_ROOT_LEAF;
    int32_t HeaderLength = BVX_INDEX_LEAF_HEADER_LENGTH;
    int32_t KeyEntrySize = 0;
    int32_t PointerEntrySize = 0;
    int32_t PriorLeaf = 0;
    int32_t KeyCount = 0;
    int32_t PointerCount = 0;
    std::vector<int32_t> GroupStarts;  // KeyCount + 1 elements in use
    int32_t UsedBytes = 0;

    int32_t GetHeaderLength() override;
    void WriteHeader(TBVXMemoryStream& Stream) override;
    // Raises 601 when the counts do not fit in the page.
    void ReadHeader(TBVXMemoryStream& Stream) override;
    void Reset() override;  // type 3, prior 0, no keys

    // ---- added virtual operations, in slot order ----
    virtual void AssignPage(const TBVXIndexPage& Source);
    virtual bool SamePage(const TBVXIndexPage& Other) const;

    void SetPageType(uint8_t Value);
    void SetPriorLeaf(int32_t Value);
    // The page now serves AIndex (nullptr keeps the index); its content is
    // read again or reset after.
    void SetIndex(TBVXIndex* AIndex);
    // Type 3, prior 0, no keys; the page is modified (a page being freed).
    void Clear();
    // 601 "The index page N is damaged".
    [[noreturn]] void RaiseDamaged();
    bool IsLeaf() const { return PageType >= BVX_INDEX_LEAF; }
    bool IsPrimary() const;
    int32_t GetPageSize();

    // Searches (PositionKey is placed as the page's rules say); see the .cpp.
    int32_t FindFirst(TBVXKeyValues& Values, int32_t PartialLength, bool Sequential,
                      TBVXIndexKey& PositionKey, bool IgnoreCase);
    int32_t FindFirstFull(TBVXKeyValues& Values, bool IgnoreCase, TBVXIndexKey& PositionKey);
    int32_t FindLast(TBVXKeyValues& Values, int32_t PartialLength, bool Sequential,
                     TBVXIndexKey& PositionKey, bool IgnoreCase);
    int32_t FindLastFull(TBVXKeyValues& Values, bool IgnoreCase, TBVXIndexKey& PositionKey);
    int32_t FindRangeStart(TBVXKeyValues& Values, TBVXIndexKey& PositionKey);
    int32_t FindRangeEnd(TBVXKeyValues& Values, TBVXIndexKey& PositionKey);
    int32_t FindEntry(TBVXKeyValues& Values, TBVXIndexKey& PositionKey);
    // FindEntry for Values above the page's last key, after that one
    // comparison: PositionKey on the last entry (FindEntry's answer -1, as
    // every key of a sound page lies below Values). False, nothing placed,
    // when the last key is not below Values.
    bool FindEntryAboveLast(TBVXKeyValues& Values, TBVXIndexKey& PositionKey);
    // The same where Values may also be the last entry of a leaf (its key
    // and, outside a primary-key index, its row ID): PositionKey on it and
    // Result 0, as FindEntry answers; above it Result is -1.
    bool FindEntryAtLast(TBVXKeyValues& Values, TBVXIndexKey& PositionKey, int32_t& Result);
    // Whether Values with its row ID lies strictly between the page's first
    // and last entries, so that on a sound tree its entry belongs on this
    // page and not at either end of it (false on a primary-key or empty page).
    bool HoldsStrictlyInside(TBVXKeyValues& Values);

    // Hint: the key number a search of this page for Key placed a key on
    // (KeyCount: Key lies above the last key), checked with a comparison or
    // two before it is taken; -1 searches the page.
    void InsertKey(TBVXContainedIndexKeyValues& Key, int32_t Pointer, TBVXIndexKey& PositionKey,
                   int32_t Hint = -1);
    // Fills a page without keys at once (bulk builds): KeyEntries holds K
    // key entries and PointerEntries the P pointer entries of their groups,
    // laid out as the page stores them (a primary-key index has none: P = K
    // and PointerEntries is not read). The key statistics move by P as if
    // each entry had been inserted; 601 when the counts do not add up.
    void LoadEntries(const uint8_t* KeyEntries, int32_t K, const uint8_t* PointerEntries,
                     int32_t P);
    // The page's entries (of any count) replaced by those given as for
    // LoadEntries; the entries may take more bytes than the page has until
    // a split. The key statistics move by the difference.
    void ReplaceEntries(const uint8_t* KeyEntries, int32_t K, const uint8_t* PointerEntries,
                        int32_t P);
    void DeleteKey(TBVXIndexKey& PositionKey);
    void SplitInto(TBVXIndexPage& NewPage);
    void AppendToPrior(TBVXIndexPage& Prior, bool SkipFirstKey);

    int32_t GetEntryNumber(const TBVXIndexKey& PositionKey) const;
    bool IsOverflowing();
    bool IsUnderflowing();
    bool CanTakeContentOf(TBVXIndexPage& Prior);

    // ---- entry access, for keys on this page ----
    int32_t KeyOffset(int32_t I) const { return HeaderLength + I * KeyEntrySize; }
    int32_t PointerOffset(int32_t P) const {
        return HeaderLength + KeyCount * KeyEntrySize + P * PointerEntrySize;
    }
    int32_t GroupSize(int32_t I) const { return GroupStarts[I + 1] - GroupStarts[I]; }
    uint8_t* Bytes() { return DataStream->Memory; }
    int32_t ReadInt32(int32_t Offset) const;
    void WriteInt32(int32_t Offset, int32_t Value);
    // The key and duplicate of pointer entry E (0..P-1).
    void EntryPosition(int32_t E, int32_t& Key, int32_t& Dup) const;
    // Where a leaf's row pointers lie, for a walk that reads them all: the
    // pointer of entry E (0..Entries-1, in key order; a primary-key page's
    // entry E is key E) is the 32-bit number at First + E * Stride.
    void PointerLayout(int32_t& First, int32_t& Stride, int32_t& Entries) const;
    // Group starts from the pointer counts; 601 when they do not fit.
    void RebuildGroupStarts();

  private:
    // The same, the pointer entries ending within Limit bytes.
    void RebuildGroupStartsWithin(int64_t Limit);
    // The group starts after one pointer entry went into the group of key
    // I (NewKey: key I itself is new, its group of one before the groups
    // that follow), the counts already set: the later starts move by one.
    void ShiftGroupStarts(int32_t I, bool NewKey);
    int32_t CompareKey(int32_t I, TBVXKeyValues& Values, int32_t PartialLength, bool IgnoreCase);
    // The first key for which Above answers true of the comparison (K when none).
    int32_t FirstKey(TBVXKeyValues& Values, int32_t PartialLength, bool IgnoreCase, bool Sequential,
                     bool Above);
    // The first key not below Values (whole, case kept) tried at Hint and
    // the keys before and after it first, else searched; Equal: that key
    // equals Values.
    int32_t FirstKeyFrom(TBVXKeyValues& Values, int32_t Hint, bool& Equal);
    // FindFirst (Above false: the first key not below) and FindLast (Above
    // true: the first key above), placed as leaves and branches need.
    int32_t FindBound(TBVXKeyValues& Values, int32_t PartialLength, bool Sequential,
                      TBVXIndexKey& PositionKey, bool IgnoreCase, bool Above);
    void CheckNotEmpty();
    void PlaceEntry(TBVXIndexKey& PositionKey, int32_t E);
    void PlaceLastOf(TBVXIndexKey& PositionKey, int32_t Key);
    void PlaceLastEntry(TBVXIndexKey& PositionKey);
    void EnsureRoom(int32_t Bytes);
    void ComputeSizes();
    void SetKeyCountAndUsed(int32_t K, int32_t P);
    // The index file's key statistics of this page's level move by Delta.
    void MoveKeyStatistics(int32_t Delta);
    // The column forms of an index whose key columns are all whole numbers,
    // dates, times or booleans; none for any other index.
    void ComputePlainKeyForms();
    // Compares key I with Values on the stored image itself, as Scratch's
    // comparison would; false (Result untouched) where a value of Values is
    // of another kind than its column, which the decoding comparison takes.
    bool ComparePlainKey(int32_t I, TBVXKeyValues& Values, int32_t& Result);

    // The values of a search key as ComparePlainKey reads them, read once
    // for the comparisons of one search.
    static constexpr int32_t kPlainSearchColumns = 8;
    struct TPlainSearchKey {
        int32_t Count = 0;  // columns compared
        std::array<bool, kPlainSearchColumns> Null{};
        std::array<int64_t, kPlainSearchColumns> Datum{};
    };
    // Key := Values read as ComparePlainKey reads them; false where it
    // would not compare them on the image (a value of another kind than its
    // column) or where they are more than Key holds.
    bool ReadPlainSearchKey(TBVXKeyValues& Values, TPlainSearchKey& Key);
    // ComparePlainKey's result of key I with a key that ReadPlainSearchKey read.
    int32_t ComparePlainImage(int32_t I, const TPlainSearchKey& Key);

    // One column of a plain key: its datum's width (1, 2, 4 or 8), data
    // type and order.
    struct TPlainKeyForm {
        int32_t Width = 0;
        uint32_t DataType = 0;
        bool Descending = false;
    };

    std::unique_ptr<TBVXContainedIndexKeyValues> Scratch;
    std::vector<TPlainKeyForm> PlainKeyForms;  // empty: keys are compared decoded

    // The word of a text index as its comparisons take it, found once per
    // index instead of at every comparison: the stored word's most
    // characters, its collation, and for the engine's ANSI collation
    // (locale 0) whether case is ignored, compared without the locale look-up.
    struct TWordForm {
        int32_t StoredLength = 0;
        uint32_t Collation = 0;
        bool ANSI = false;
        bool ANSIIgnoreCase = false;
    };
    TWordForm WordForm;
};

}  // namespace dbengine
