// Cursor filters: the row bitmaps of WHERE conditions, filter expressions,
// key ranges and sequence ranges, the ordered filter list of a cursor, and the
// filter expression that decides which conditions an index can serve.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/storage/indexpage.h"

namespace dbengine {

class TBVXEvaluatorContext;
class TBVXFilterIndexNavigator;
class TBVXFilterRowsetNavigator;
class TBVXFilterExpr;
class TBVXLocalCursor;
class TBVXLocalExprEvaluator;
class TBVXRowValues;
class TBVXRowsetRow;
class TBVXVirtualTableManager;

// Kinds of local filters; a list keeps them in this order.
constexpr int32_t BVX_FILTER_RANGE = 0;
constexpr int32_t BVX_FILTER_EXPRESSION = 1;  // also the query filter
constexpr int32_t BVX_FILTER_EXPR_RANGE = 2;
constexpr int32_t BVX_FILTER_SEQ_RANGE = 3;

// Optimisation levels of a filter (the ScanKind of its condition's root).
constexpr int32_t BVX_FILTER_NOT_OPTIMIZED = 0;
constexpr int32_t BVX_FILTER_PARTLY_OPTIMIZED = 1;
constexpr int32_t BVX_FILTER_FULLY_OPTIMIZED = 2;

// States of a bitmap build: fill from nothing, keep only rows already set,
// add rows to those set.
constexpr int32_t BVX_BUILD_FILL = 0;
constexpr int32_t BVX_BUILD_AND = 2;
constexpr int32_t BVX_BUILD_OR = 14;

// TBVXLocalFilter: one filter of a local cursor with the bitmap of the row
// positions (row block numbers) that pass it.
//
// Ownership: owns RowBitmap and its navigators (made on first use); Cursor
// is borrowed and outlives the filter. Its list owns the filter.
// Threading: the cursor's session thread.
// Failures: evaluation and storage errors pass through unchanged; a bitmap
// left by a failed build is only partly filled (the cursor rebuilds it).
class TBVXLocalFilter : public TBVXFilter {
  public:
    // Create(Cursor): the bitmap and one empty navigator slot per index of
    // the cursor's table.
    explicit TBVXLocalFilter(TBVXLocalCursor* ACursor);
    ~TBVXLocalFilter() override;
    TBVXLocalFilter(const TBVXLocalFilter&) = delete;
    TBVXLocalFilter& operator=(const TBVXLocalFilter&) = delete;

    // ---- fields, in order ----
    int32_t ID = 0;  // handle given by the list
    TBVXLocalCursor* Cursor = nullptr;
    int32_t FPosition = 0;
    bool FReevaluate = false;
    bool FActive = false;
    std::unique_ptr<TBVXSparseBitmap> RowBitmap;
    int32_t Kind = BVX_FILTER_RANGE;
    int32_t OptimizationLevel = BVX_FILTER_NOT_OPTIMIZED;
    std::unique_ptr<TBVXFilterRowsetNavigator> RowsetNavigator;
    std::vector<std::unique_ptr<TBVXFilterIndexNavigator>> IndexNavigators;

    // ---- virtual operations, in slot order ----
    // No change when equal; deactivating clears the row bitmap.
    virtual void SetActive(bool Flag);
    virtual void SetPosition(int32_t Index);
    virtual void SetReevaluate(bool Flag);
    // Hooks, empty here. Data: the index number the filter works for.
    virtual void Prepare(int32_t Data);
    virtual void Unprepare();
    virtual void Compile();
    // (Create is the constructor.)
    virtual void Combine(TBVXLocalFilter& Other);
    // Fills RowBitmap (whose Size the caller has set) in State
    // (BVX_BUILD_...) for the index number Data.
    virtual void BuildBitmap(int32_t State, int32_t Data) = 0;
    // Whether the row's values pass; true here.
    virtual bool RowPasses(TBVXRowValues& Row);
    // Grows the bitmap's Size to RowID, sets or clears the row's bit by
    // RowPasses and answers it.
    virtual bool TestRow(int32_t RowID, TBVXRowValues& Row);
    virtual void IncludeRow(int32_t RowID, TBVXRowValues& Row);
    virtual void ExcludeRow(int32_t RowID);

    // ---- a build kept for the next activation ----
    // Whether the bitmap of the last build still holds for Size rows, so
    // that activating the filter again needs no new build; false here.
    virtual bool KeepsBuild(int32_t Size);
    // Notes a finished build over Size rows; Whole when every row was a
    // candidate (no filter before it narrowed the rows it tested).
    virtual void NoteBuild(int32_t Size, bool Whole);
    // Forgets the noted build and the walked row (see NoteWalkedRow).
    void ForgetBuild() {
        BuildNoted = false;
        WalkedRow = 0;
    }

    // ---- the one row an equality walk found ----
    // An index walk over equal keys that met a single row notes the row and
    // its key (values and row ID) during a build; a selection of that row
    // alone then takes its key range from the note instead of reading the
    // row again. Any change of the bitmap after the build forgets it.
    // TakeWalkedKey copies the key met (forgetting the row noted before);
    // NoteWalkedRow then notes its row once the walk has met no other.
    void TakeWalkedKey(int32_t IndexNumber, TBVXIndexKeyValues& Key);
    void NoteWalkedRow(int32_t IndexNumber, int32_t Row);
    // The key of Row in the index IndexNumber as the filter's build met it;
    // nullptr when the build noted no such row.
    TBVXContainedIndexKeyValues* KeyOfWalkedRow(int32_t IndexNumber, int32_t Row);

    // ---- plain operations ----
    bool Active() const { return FActive; }
    int32_t Position() const { return FPosition; }
    bool Reevaluate() const { return FReevaluate; }
    // The navigators, made on first use. An index navigator also makes its
    // index the index manager's current one.
    TBVXFilterRowsetNavigator& GetRowsetNavigator();
    TBVXFilterIndexNavigator& GetIndexNavigator(int32_t IndexNumber);
    // The primary navigator's rows: the primary key index's, else the first
    // index's, else every used row block.
    void MarkAllRows(TBVXSparseBitmap& Bitmap);

    // ---- what the navigators ask of the cursor ----
    TBVXVirtualTableManager* GetManager() const;
    // The NULL behaviour of the session's evaluator (of its settings when it
    // has none yet).
    bool StandardNullBehavior() const;
    // A cursor row for the derived columns of a cursor linked to a query
    // manager; nullptr for any other cursor.
    std::unique_ptr<TBVXCursorRow> CreateDerivedRow();
    // Row takes Block's number and version and a copy of Values; then the
    // cursor computes its derived columns.
    void ComputeDerivedRow(TBVXCursorRow& Row, TBVXRowsetRow& Block, TBVXRowValues& Values);
    // The cursor's scratch key of IndexNumber built from Values.
    TBVXKeyValues& BuildRowKey(TBVXRowValues& Values, int32_t IndexNumber);
    // Target takes the key last built for IndexNumber (values and row ID).
    void CopyRowKey(TBVXKeyValues& Target, int32_t IndexNumber);

  protected:
    void GrowTo(int32_t RowID);
    // A build was noted and the bitmap has not changed since (a row test or
    // a deactivation forgets it).
    bool BuildNoted = false;

  private:
    int32_t WalkedIndex = -1;
    int32_t WalkedRow = 0;  // 0: no walked row noted
    std::unique_ptr<TBVXContainedIndexKeyValues> WalkedKey;
};

// TBVXExprFilter: a filter expression of an application (kind 1).
//
// Ownership: owns Expression and Context; Evaluator is the session's.
class TBVXExprFilter : public TBVXLocalFilter {
  public:
    explicit TBVXExprFilter(TBVXLocalCursor* ACursor);
    ~TBVXExprFilter() override;

    // ---- fields, in order ----
    std::unique_ptr<TBVXFilterExpr> Expression;
    TBVXLocalExprEvaluator* Evaluator = nullptr;  // the session's
    std::unique_ptr<TBVXEvaluatorContext> Context;

    // ---- overrides ----
    // Installs the context (no current row) and prepares the tree.
    void Prepare(int32_t Data) override;
    // Releases the tree when the expression owns it.
    void Unprepare() override;
    // Compiles the expression (nothing when it is compiled already, so that
    // a caller may apply comparison options with PrepareFilter first) and
    // analyses it; the filter takes the root's optimisation level.
    void Compile() override;
    // Builds from the root of the condition (see filters.cpp).
    void BuildBitmap(int32_t State, int32_t Data) override;
    // The row as the current row; TRUE passes.
    bool RowPasses(TBVXRowValues& Row) override;
    void IncludeRow(int32_t RowID, TBVXRowValues& Row) override;
    // The bitmap holds while the table has not changed, its row count is
    // Size, and the condition, made only of columns, outer references,
    // parameters, constants and operators, meets outer and parameter values
    // equal to those of the build: a correlated sub-query run again for an
    // outer row with the same values keeps its rows without a new scan.
    // Else a build of the same condition, with equal outer and parameter
    // values, kept by an earlier filter on the base table (the session's
    // earlier statement, or a join's earlier outer row) is taken when it
    // still holds (see KeepBuildForTable).
    bool KeepsBuild(int32_t Size) override;
    // Notes the build, and keeps a copy of its bitmap with the base table
    // for the session's next statements, outside a transaction, when the
    // same condition was built before over the table as it is.
    void NoteBuild(int32_t Size, bool Whole) override;

    // ---- virtual operations added ----
    // Makes Expression, bound to the database's catalog.
    virtual void CreateExpression();

    // The condition's root; nullptr before compiling.
    TBVXExprToken* Root() const;

  protected:
    // Builds the bitmap of Token into Bitmap in State.
    void BuildToken(TBVXExprToken* Token, TBVXSparseBitmap& Bitmap, int32_t State);
    void BuildIndexed(TBVXExprToken* Token, TBVXSparseBitmap& Bitmap, int32_t State);
    void BuildContains(TBVXExprToken* Token, TBVXSparseBitmap& Bitmap);
    void BuildByScan(TBVXExprToken* Token, TBVXSparseBitmap& Bitmap, int32_t State);
    // For a LIKE over a text-indexed column whose pattern holds whole words,
    // or an AND with such a LIKE among its sides: the rows whose index words
    // hold them all (a superset of the rows that pass), else nullptr.
    std::unique_ptr<TBVXSparseBitmap> LikeWordRows(TBVXExprToken* Token, int32_t Size);
    // Evaluates Token with no current row; true when TRUE.
    bool EvaluatesTrue(TBVXExprToken* Token, TBVXRowValues* Row);

  private:
    // What the noted build met: the table's change count, its row count,
    // the NULL behaviour and the image of the condition.
    int32_t BuiltChangeCount = 0;
    int32_t BuiltSize = 0;
    bool BuiltStandardNulls = false;
    std::string BuiltImage;
    // The image KeepsBuild made last, for the NoteBuild of the build that
    // follows it (the values it holds do not change during a build).
    std::string PendingImage;
    bool PendingImageMade = false;
    // The condition as one image: every node's kind, codes, typing, names,
    // constants and scan choice, and the values of the outer references
    // and parameters evaluated now. False when the condition holds a node
    // whose rows may differ from one build to the next for the same image
    // (function calls, sub-queries, variables).
    bool ConditionImage(std::string& Image);
    // Takes the PendingImage or makes a new one.
    bool CurrentImage(std::string& Image);
    // Whether the condition is one column's equality with a constant,
    // parameter or outer reference that a primary or unique key of that
    // column alone serves:
    // its build is one key search, cheaper than the condition's image, so
    // that its builds are neither kept nor looked for.
    bool IsKeyLookUp() const;
    // Copies into RowBitmap a build kept with the base table for Image,
    // Size and the NULL behaviour; false when there is none that holds.
    bool TakeTableBuild(const std::string& Image, int32_t Size, bool StandardNulls);
    // Keeps a copy of RowBitmap with the base table.
    void KeepBuildForTable();
};

// TBVXQueryFilter: a WHERE condition of a statement (kind 1), on a tree that
// the filter expression owns only when told so.
class TBVXQueryFilter : public TBVXExprFilter {
  public:
    explicit TBVXQueryFilter(TBVXLocalCursor* ACursor);
    void CreateExpression() override;
};

// TBVXRangeFilter: the rows of the active index between a start and an end
// key (kind 0, level 2).
class TBVXRangeFilter : public TBVXLocalFilter {
  public:
    explicit TBVXRangeFilter(TBVXLocalCursor* ACursor);
    ~TBVXRangeFilter() override;

    // ---- fields, in order ----
    bool Prepared = false;
    int32_t IndexNumber = -1;
    bool Combined = false;
    std::unique_ptr<TBVXContainedIndexKeyValues> StartValues;
    std::unique_ptr<TBVXContainedIndexKeyValues> EndValues;

    // False also clears Combined.
    void SetActive(bool Flag) override;
    // Switched off for a new combination as SetActive(false) does, but the
    // bitmap is left to be overwritten when the range takes part again (a
    // first Combine assigns it, a build clears it first); the caller clears
    // it with DropStaleRows when the range stays off, so that an inactive
    // range holds no rows as before.
    void SwitchOffKeepingRows();
    void DropStaleRows();
    // Makes the start and end keys for the index Data, once.
    void Prepare(int32_t Data) override;
    void Unprepare() override;
    // An active Other widens this range to cover both and intersects the
    // bitmaps.
    void Combine(TBVXLocalFilter& Other) override;
    void BuildBitmap(int32_t State, int32_t Data) override;
    // The row's key for the index lies between start and end key.
    bool RowPasses(TBVXRowValues& Row) override;
    void IncludeRow(int32_t RowID, TBVXRowValues& Row) override;
};

// TBVXExprRangeFilter: a key range derived from a small selection (kind 2,
// level 0): its bitmap holds the rows, BuildBitmap finds their key range.
class TBVXExprRangeFilter : public TBVXRangeFilter {
  public:
    explicit TBVXExprRangeFilter(TBVXLocalCursor* ACursor);
    void BuildBitmap(int32_t State, int32_t Data) override;
    // The range of a selection of one row whose key in the index Data is
    // known: Key is both start and end (no row read).
    void TakeKeyRange(int32_t Data, TBVXKeyValues& Key);
};

// TBVXSeqRangeFilter: the rows between two sequence numbers of an index
// (kind 3).
class TBVXSeqRangeFilter : public TBVXRangeFilter {
  public:
    explicit TBVXSeqRangeFilter(TBVXLocalCursor* ACursor);

    int32_t FirstSequence = 0;
    int32_t LastSequence = 0;

    void BuildBitmap(int32_t State, int32_t Data) override;
};

// TBVXLocalFilters: the ordered filter list of one filter level.
//
// Ownership: owns its filters; Cursor is borrowed.
// Failures: FindFilter raises the cursor's filter error "Filter not found".
class TBVXLocalFilters : public platform::TObject {
  public:
    explicit TBVXLocalFilters(TBVXLocalCursor* ACursor);
    ~TBVXLocalFilters() override;
    TBVXLocalFilters(const TBVXLocalFilters&) = delete;
    TBVXLocalFilters& operator=(const TBVXLocalFilters&) = delete;

    // ---- fields, in order ----
    TBVXLocalCursor* Cursor = nullptr;
    int32_t IDCounter = 0;  // wraps from the largest value back to 1
    int32_t FCount = 0;
    int32_t FCapacity = 0;  // multiples of 8
    std::vector<std::unique_ptr<TBVXLocalFilter>> Filters;

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }
    TBVXLocalFilter* GetItem(int32_t Index) const;

    // Gives Filter the next ID and inserts it after the last filter whose
    // kind is not greater; Ordered also puts it before filters of its kind
    // with a lower level. The list takes it over.
    void Add(std::unique_ptr<TBVXLocalFilter> Filter, bool Ordered);
    // Takes Filter out and frees it.
    void Remove(TBVXLocalFilter* Filter);
    // Frees every filter, last first.
    void Clear();
    // The filter with ID, its position and re-evaluation mark recorded.
    TBVXLocalFilter* FindFilter(int32_t ID);
    bool AnyActive() const;
    bool RowPassesAll(TBVXRowValues& Row);
    void TestRowAll(int32_t RowID, TBVXRowValues& Row);
    void ExcludeRowAll(int32_t RowID);
    // Sizes and builds one active filter over the rows the filters before
    // it let through when it is not fully optimised; a filter that keeps
    // its last build (KeepsBuild) is left as it is.
    void BuildFilter(TBVXLocalFilter& Filter, int32_t Size, int32_t Data);
    // Whether Filter, active and (unless fully optimised) with no active
    // filter before it, keeps the bitmap of its last build for Size rows.
    bool KeepsBuild(TBVXLocalFilter& Filter, int32_t Size);
    void BuildFilters(int32_t FromIndex, int32_t Size, int32_t Data);
    // Combines the active filters: range filters into Range, every bitmap
    // into Result.
    void CombineFilters(TBVXSparseBitmap& Result, TBVXRangeFilter& Range, bool& Combined,
                        bool& Ranges, bool& Expressions);
};

// TBVXFilterExpr: the compiled condition of an expression filter, bound to
// the cursor's table; its analysis chooses indexes with estimates.
//
// Ownership: Filter is the owner (borrowed back).
class TBVXFilterExpr : public TBVXCatalogExpr {
  public:
    explicit TBVXFilterExpr(TBVXExprFilter* AFilter);
    ~TBVXFilterExpr() override;

    TBVXExprFilter* Filter = nullptr;

    void GetDescription(std::string& Text) override;  // "filter expression"
    TBVXExprToken* Parse() override;                  // flags 0x800000
    void Validate() override;                         // a Boolean condition
    void GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) override;
    void BindToken(TBVXExprToken* Token, TokenKind Kind) override;
    bool HasTextIndex(const TBVXExprToken* ColumnToken) override;
    int32_t GetRowSize() override;
    int32_t GetRowCount() override;
    void GetTableName(std::string& Name) override;
    // The per-condition hook of the analysis (see filters.cpp).
    void OptimizeCondition(TBVXExprToken* Token, bool WithCosts) override;
    void Invalidate() override;
    void AfterCompile() override;

  protected:
    // The index (position in the cursor's index list) serving the column
    // side of Token; -1 when none.
    int32_t FindConditionIndex(TBVXExprToken* Token, TBVXExprToken* Column);
    void EvaluateOperand(TBVXExprToken* Token);
};

// TBVXQueryFilterExpr: a filter expression over a query's WHERE tree, owned
// only when FOwnsTree is set.
class TBVXQueryFilterExpr : public TBVXFilterExpr {
  public:
    explicit TBVXQueryFilterExpr(TBVXExprFilter* AFilter);
    ~TBVXQueryFilterExpr() override;

    bool FOwnsTree = false;
    bool OwnsTree() override;
    // A tree handed over is taken as it is (not copied) unless owned.
    void ClearTree() override;
    // The condition is compiled with its query; nothing to parse.
    TBVXExprToken* Parse() override;
    void Validate() override;
    void GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) override;
};

// The number of filter builds kept with Manager's table for the session's
// next statements.
int32_t KeptFilterBuildCount(TBVXVirtualTableManager& Manager);

// The prefix search a LIKE pattern allows under Collation: true with the
// prefix length when the collation (without its flags) is the default one,
// the pattern has no "_" and is a prefix pattern for "%" and Escape.
bool FindLikePrefix(const std::string& Pattern, int32_t Collation, char Escape,
                    int32_t& PrefixLength);

}  // namespace dbengine
