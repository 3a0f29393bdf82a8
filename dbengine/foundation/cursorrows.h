// The companions of a cursor: its visible columns, its indexes and bookmark
// columns, the row buffer with its row values, key values and bookmark, and
// the stand-alone key and column value lists used for searches and ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/catalogbase.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/valuelists.h"

namespace dbengine {

class TBVXCursor;
class TBVXCursorRow;

// TBVXFilter: a filter made on a cursor, named by its handle; the local and
// remote filters add everything else.
class TBVXFilter : public TBVXHandleObject {};

// TBVXCursorColumn: one visible column of a cursor, showing the catalog
// column with ColumnID.
class TBVXCursorColumn : public TBVXCatalogObject {
  public:
    int32_t ColumnID = 0;
    TBVXColumn* SourceColumn = nullptr;  // a cache, not owned

    TBVXCursorColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

    std::string GetTypeName() const override;  // "column"
    void ClearDependencies() override;         // forgets SourceColumn
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    // The inherited image, then ColumnID as int32.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    void SetSourceColumn(TBVXColumn* Column);
    // The cached column, else the cursor column list's cursor's column with
    // ColumnID (the column list's not-found error when missing).
    TBVXColumn* GetSourceColumn();
};

// TBVXCursorColumns: the cursor's visible columns, owned; kind word "column".
class TBVXCursorColumns : public TBVXCatalogObjects {
  public:
    TBVXCursor* Cursor = nullptr;

    explicit TBVXCursorColumns(TBVXCursor* ACursor);

    std::string GetTypeName() const override;  // "column"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    TBVXCursorColumn* GetItem(int32_t Index) const;
};

// TBVXMappedCursorColumns: a selection of a cursor's visible columns, not
// owned. Stream image: int32 count, then each column's int32 position in the
// cursor's CursorColumns.
// Failures: a count beyond what the image holds, or a position outside the
// cursor's columns, raises the metadata error 100 and leaves the list empty.
class TBVXMappedCursorColumns : public TBVXCursorColumns {
  public:
    explicit TBVXMappedCursorColumns(TBVXCursor* ACursor);

    bool OwnsObjects() const override;  // false
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
};

// TBVXMappedColumns: a column list that does not own its columns; from a
// mapped cursor column list it takes each column's source column.
class TBVXMappedColumns : public TBVXColumns {
  public:
    TBVXMappedColumns();

    bool OwnsObjects() const override;  // false
    void Assign(const TBVXConfigObject& Source) override;
};

// TBVXCursorIndexes: the cursor's indexes; their columns are the cursor's.
class TBVXCursorIndexes : public TBVXIndexes {
  public:
    TBVXCursor* Cursor = nullptr;

    explicit TBVXCursorIndexes(TBVXCursor* ACursor);

    TBVXColumns* GetColumns() const override;
};

// TBVXBookmarkColumn: a column of the cursor's bookmark (the active index's
// column), kind word "bookmark column".
class TBVXBookmarkColumn : public TBVXIndexColumn {
  public:
    TBVXBookmarkColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

    std::string GetTypeName() const override;  // "bookmark column"
    // Also takes the other column's cached catalog column.
    void Assign(const TBVXConfigObject& Source) override;
    // The catalog column with ColumnID among the bookmark list's Columns.
    TBVXColumn* GetColumn() override;
};

// TBVXBookmarkColumns: the active index's columns, over the cursor's Columns.
class TBVXBookmarkColumns : public TBVXIndexColumns {
  public:
    TBVXColumns* Columns = nullptr;  // not owned

    explicit TBVXBookmarkColumns(TBVXColumns* AColumns);

    std::string GetTypeName() const override;  // "bookmark column"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    TBVXBookmarkColumn* GetItem(int32_t Index) const;
};

// TBVXCursorRowValues: a cursor row's values; the hooks go to the cursor.
class TBVXCursorRowValues : public TBVXRowValues {
  public:
    TBVXCursorRow* Row = nullptr;

    TBVXCursorRowValues(TBVXCursorRow* ARow, TBVXColumns* AColumns);

    void LoadBlobHook(int32_t Block, TBVXMemoryStream& Stream, bool Compressed) override;
    void SaveBlobHook(void* Arg, int32_t& Block, int32_t& Length, int32_t Compression,
                      TBVXMemoryStream& Stream) override;
    void ComputeColumnHook(TBVXExprToken* Tree) override;
    // The cursor's tree for the column (its columns are uncompiled copies).
    TBVXExprToken* ComputedColumnTree(TBVXColumn* Column) override;
};

// TBVXCursorKeyValues: the key of a row under the cursor's active index;
// references to the row's own values.
class TBVXCursorKeyValues : public TBVXKeyValues {
  public:
    TBVXCursorRow* Row = nullptr;

    explicit TBVXCursorKeyValues(TBVXCursorRow* ARow);

    uint32_t GetKeyCollation(int32_t Index) override;
    bool IsKeyDescending(int32_t Index) override;
    // The hidden row-ID column's value under an index, foreign key or unique
    // index; 0 under the primary key and a text index.
    int32_t GetRowID() override;
    void SetRowID(int32_t ID) override;  // ignored
};

// TBVXBookmarkValues: a row's bookmark, the row's values of the active
// index's columns.
class TBVXBookmarkValues : public TBVXCursorKeyValues {
  public:
    using TBVXCursorKeyValues::TBVXCursorKeyValues;
};

// TBVXContainedCursorKeyValues: a stand-alone key for the cursor's active
// index (range limits, find values, a saved position); owns its values.
class TBVXContainedCursorKeyValues : public TBVXKeyValues {
  public:
    TBVXCursor* Cursor = nullptr;
    int32_t RowID = 0;

    // One contained value per column of the active index.
    explicit TBVXContainedCursorKeyValues(TBVXCursor* ACursor);

    TBVXValue* CreateValue(int32_t Index) override;
    uint32_t GetKeyCollation(int32_t Index) override;
    bool IsKeyDescending(int32_t Index) override;
    int32_t GetRowID() override;
    void SetRowID(int32_t ID) override;
};

// TBVXContainedBookmarkValues: a stand-alone bookmark.
class TBVXContainedBookmarkValues : public TBVXContainedCursorKeyValues {
  public:
    using TBVXContainedCursorKeyValues::TBVXContainedCursorKeyValues;
};

// TBVXContainedCursorColumnValues: values for a list of cursor columns
// (search and locate values), each typed like its column; owned.
class TBVXContainedCursorColumnValues : public TBVXValues {
  public:
    TBVXMappedCursorColumns* Columns = nullptr;  // not owned

    explicit TBVXContainedCursorColumnValues(TBVXMappedCursorColumns* AColumns);

    TBVXValue* CreateValue(int32_t Index) override;
};

// TBVXCursorRow: the buffer of one row of a cursor.
//
// Stream image: int32 RowNumber, byte Status, int32 RowID, int32 RowVersion,
// int32 HeaderExtra, then the row values' row stream image.
// Ownership: owns its stream and value lists; Cursor is borrowed.
// Failures: a stream image shorter than its 17-byte header raises 601 and
// leaves the row as it was.
class TBVXCursorRow : public platform::TObject {
  public:
    TBVXCursor* Cursor = nullptr;
    std::unique_ptr<TBVXMemoryStream> RowStream;
    int32_t RowNumber = 0;
    uint8_t Status = 0;
    int32_t RowID = 0;
    int32_t RowVersion = 0;
    int32_t HeaderExtra = 0;
    std::unique_ptr<TBVXCursorRowValues> RowValues;
    std::unique_ptr<TBVXBookmarkValues> BookmarkValues;
    std::unique_ptr<TBVXCursorKeyValues> KeyValues;

    // Create(Cursor): the stream sized to the cursor's row, the values over
    // it, the bookmark built.
    explicit TBVXCursorRow(TBVXCursor* ACursor);
    ~TBVXCursorRow() override;

    // ---- virtual operations, in slot order after Create ----
    virtual void Assign(TBVXCursorRow& Other);
    virtual void SaveToStream(TBVXMemoryStream& Stream);
    virtual void LoadFromStream(TBVXMemoryStream& Stream);
    virtual void SaveToStreamEx(TBVXMemoryStream& Stream, bool WithModified);
    virtual void LoadFromStreamEx(TBVXMemoryStream& Stream, bool WithModified);

    // The row's values of the bookmark columns, in order.
    void BuildBookmarkValues();
    void ClearValues();
};

}  // namespace dbengine
