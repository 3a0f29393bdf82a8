// Filter navigators: turn one condition into a row bitmap by walking the keys
// of an index (no row read) or the rows of the rows file, and estimate from an
// index how many rows a condition selects.
#pragma once

#include <cstdint>
#include <memory>

#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/foundation/wordlists.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/rowset.h"

namespace dbengine {

class TBVXCursorRow;

class TBVXLocalExprEvaluator;
class TBVXLocalFilter;

// TBVXFilterIndexNavigator: one index of a filter's cursor.
//
// The condition token carries its constant operands already evaluated, the
// index number, the prefix flag (PrefixSearch) and the partial length that
// every search and comparison passes. Walks restart from a cleared bitmap
// when the block cache reports that another session changed the table.
// Ownership: SearchKey owned; Filter borrowed (the owner).
// Threading: the cursor's session thread; no locks of its own.
// Failures: the index file's and the key comparisons' pass through.
class TBVXFilterIndexNavigator : public TBVXIndexNavigator {
  public:
    // Create(Filter, IndexNumber): over the index file of the cursor's table.
    TBVXFilterIndexNavigator(TBVXLocalFilter* AFilter, int32_t AIndexNumber);
    ~TBVXFilterIndexNavigator() override;

    TBVXLocalFilter* Filter = nullptr;
    std::unique_ptr<TBVXIndexKeyValues> SearchKey;
    bool StandardNull = true;

    // SearchKey := Operand's value (a row value: each item's).
    void SetSearchKey(TBVXExprToken* Operand);
    // SearchKey := the literal prefix of the LIKE pattern, held in Value.
    void SetPrefixSearchValue(TBVXExprToken* Condition, TBVXValue& Value);
    int32_t EstimateRowCount(TBVXExprToken* Condition);
    int32_t EstimateWordRows(TBVXExprToken* Condition);
    int32_t EstimateAllKeys(TBVXExprToken* Condition);
    // Comparisons, BETWEEN, NOT BETWEEN, IN, IS [NOT] NULL, prefix LIKE.
    void BuildKeyBitmap(TBVXSparseBitmap& Bitmap, TBVXExprToken* Condition);
    // LIKE and NOT LIKE without prefix, NOT IN, MAX and MIN.
    void BuildKeyTestBitmap(TBVXSparseBitmap& Bitmap, int32_t State, TBVXExprToken* Condition);
    void BuildWordsBitmap(TBVXSparseBitmap& Bitmap, TBVXExprToken* Condition, TBVXWordList& Words);
    // The rows holding every word of Words (with PartialLength > 0 a word
    // matches the keys it begins).
    void BuildWordsBitmap(TBVXSparseBitmap& Bitmap, TBVXWordList& Words, bool IgnoreCase,
                          int32_t PartialLength);
    void BuildWildcardWordsBitmap(TBVXSparseBitmap& Bitmap, TBVXWordList& Words);
    // The rows between the range filter's start and end key.
    void MarkKeyRange(TBVXSparseBitmap& Bitmap);
    void MarkAllKeyRows(TBVXSparseBitmap& Bitmap);

    // ---- the entry an equality walk met alone ----
    // An equality walk that met one entry alone notes where that entry
    // stands on the private leaf, so that a cursor navigator of the index
    // takes the position for its First instead of searching the key again.
    // Whether the private leaf still holds the entry noted for Row while the
    // table's change count is the one the walk began with (every write of
    // the table by this session, another session or another process moves
    // it): only then is the leaf the file's page as it is.
    bool HoldsFoundEntry(int32_t Row);
    // The noted entry's place on the private leaf (valid when held).
    int32_t FoundKeyNumber = 0;
    int32_t FoundDuplicate = 0;

    // ---- kept with the cursor between statements ----
    // Parks the navigator (TBVXIndexNavigator::Park) and forgets the entry
    // noted; the filter it served has gone.
    void ParkForCursor();
    // The parked navigator serves Filter (of the same cursor) as a new
    // navigator of its index would: its search key is made anew.
    void ServeFilter(TBVXLocalFilter& Filter);

  private:
    struct Walk;
    int32_t FoundRow = 0;  // 0: none noted
    int32_t FoundLeaf = 0;
    int32_t FoundChangeCount = 0;
    bool Descending();
    bool FirstValueIsNull();
    int32_t CompareKey(int32_t PartialLength, bool IgnoreCase);
};

// TBVXFilterRowsetNavigator: the rows file of a filter's cursor.
//
// Ownership: CursorRow owned (only for a cursor whose derived columns must
// be computed per row); Filter borrowed.
// Failures: evaluation and block-read errors pass through after the block
// held is released.
class TBVXFilterRowsetNavigator : public TBVXRowsetNavigator {
  public:
    // Create(Filter): over the rows file of the cursor's table.
    explicit TBVXFilterRowsetNavigator(TBVXLocalFilter* AFilter);
    ~TBVXFilterRowsetNavigator() override;

    TBVXLocalFilter* Filter = nullptr;
    std::unique_ptr<TBVXCursorRow> CursorRow;

    // Row by row: State BVX_BUILD_AND tests only the rows set, any other
    // State fills Bitmap with the rows that pass.
    void BuildBitmapByScan(TBVXSparseBitmap& Bitmap, int32_t State,
                           TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Condition);
    // The lowest and highest key of IndexNumber among the rows set.
    void FindKeyRangeOfRows(TBVXSparseBitmap& Bitmap, int32_t IndexNumber, TBVXKeyValues& StartKey,
                            TBVXKeyValues& EndKey);
    // Every used row block.
    void MarkAllRows(TBVXSparseBitmap& Bitmap);
};

}  // namespace dbengine
