// Cursor columns, indexes, bookmark columns, rows and their key values: what
// the local and the remote cursor share, so a row, a key or a bookmark has
// the same shape whichever engine serves the cursor.
#include "dbengine/foundation/cursorrows.h"

#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine {

// ---- TBVXCursorColumn ----

TBVXCursorColumn::TBVXCursorColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObject(ARoot, ACatalog) {}

// ColumnID stays, so the next GetSourceColumn call can find the column again by its ID.
void TBVXCursorColumn::ClearDependencies() {
    TBVXCatalogObject::ClearDependencies();
    SourceColumn = nullptr;
}

void TBVXCursorColumn::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObject::Assign(Source);
    if (const auto* c = dynamic_cast<const TBVXCursorColumn*>(&Source)) {
        ColumnID = c->ColumnID;
        // The cached pointer isn't copied, because the copy may sit in another cursor's list,
        // where the same ID leads to a different column object. GetSourceColumn then resolves it
        // through the copy's own Parent.
        SourceColumn = nullptr;
    }
}

// Compares the ID and not the cached pointer, so a column that has already been resolved still
// equals one that hasn't.
bool TBVXCursorColumn::Equals(const TBVXConfigObject& Other) const {
    const auto* c = dynamic_cast<const TBVXCursorColumn*>(&Other);
    return c && TBVXCatalogObject::Equals(Other) && ColumnID == c->ColumnID;
}

void TBVXCursorColumn::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXCatalogObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(ColumnID);
}

void TBVXCursorColumn::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObject::LoadFromStream(Stream);
    ColumnID = Stream.ReadInteger();
}

// Sets pointer and ID together so that they agree; a null Column stores ID 0.
void TBVXCursorColumn::SetSourceColumn(TBVXColumn* Column) {
    SourceColumn = Column;
    ColumnID = Column ? Column->ID : 0;
}

// Resolves on first use and keeps the result. The way to the catalog column runs through Parent,
// so a column that isn't in a TBVXCursorColumns list with a cursor gives nullptr and caches
// nothing.
TBVXColumn* TBVXCursorColumn::GetSourceColumn() {
    if (SourceColumn) return SourceColumn;
    const auto* list = dynamic_cast<const TBVXCursorColumns*>(Parent);
    if (!list || !list->Cursor) return nullptr;
    SourceColumn = static_cast<TBVXColumn*>(list->Cursor->Columns->FindByID(ColumnID, true));
    return SourceColumn;
}

std::string TBVXCursorColumn::GetTypeName() const {
    return "column";
}

// ---- TBVXCursorColumns ----

TBVXCursorColumns::TBVXCursorColumns(TBVXCursor* ACursor)
    : TBVXCatalogObjects(nullptr, nullptr), Cursor(ACursor) {}

std::string TBVXCursorColumns::GetTypeName() const {
    return "column";
}

// GetItem casts without a check, so the items made here must be TBVXCursorColumn objects or
// derived from it.
std::unique_ptr<TBVXConfigObject> TBVXCursorColumns::CreateItem() {
    return std::make_unique<TBVXCursorColumn>(Root, Catalog);
}

TBVXCursorColumn* TBVXCursorColumns::GetItem(int32_t Index) const {
    return static_cast<TBVXCursorColumn*>(Items.at(static_cast<size_t>(Index)));
}

// ---- TBVXMappedCursorColumns ----

TBVXMappedCursorColumns::TBVXMappedCursorColumns(TBVXCursor* ACursor) : TBVXCursorColumns(ACursor) {
    // Once this class's part is destroyed, a virtual call from a base destructor no longer reaches
    // the OwnsObjects override, so the flag carries the same answer.
    FOwnsObjects = false;
}

bool TBVXMappedCursorColumns::OwnsObjects() const {
    return false;
}

// Writes positions instead of whole columns: a selection of the columns at 3 and 1 becomes 2, 3,
// 1. The image therefore only makes sense to a cursor whose CursorColumns have the same order.
void TBVXMappedCursorColumns::SaveToStream(TBVXMemoryStream& Stream, bool /*StructureOnly*/) {
    TBVXCursorColumns& all = *Cursor->CursorColumns;
    Stream.WriteInteger(Count);
    for (int32_t i = 0; i < Count; ++i) Stream.WriteInteger(all.IndexOf(GetItem(i)));
}

void TBVXMappedCursorColumns::LoadFromStream(TBVXMemoryStream& Stream) {
    // Clearing before the first check means that a bad count also leaves the list empty.
    Clear();
    TBVXCursorColumns& all = *Cursor->CursorColumns;
    const int32_t n = Stream.ReadInteger();
    // Each position takes 4 bytes, so with 8 bytes left a count of 3 needs 12 and is refused
    // before the loop starts. The product is taken in 64 bits because a count of 1073741824 times
    // 4 would not fit in 32.
    if (n < 0 || static_cast<int64_t>(n) * 4 > Stream.Remaining())
        RaiseMetadataError(
            "The number of columns in the image is not valid (" + std::to_string(n) + ")", 0, 0);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t at = Stream.ReadInteger();
        if (at < 0 || at >= all.Count) {
            // Drops the columns added before the bad position, so no partial selection survives
            // the error.
            Clear();
            RaiseMetadataError(
                "The column position in the image is not valid (" + std::to_string(at) + ")", 0, 0);
        }
        Add(all.GetItem(at));
    }
}

// ---- TBVXMappedColumns ----

TBVXMappedColumns::TBVXMappedColumns() : TBVXColumns(nullptr, nullptr) {
    FOwnsObjects = false;
}

bool TBVXMappedColumns::OwnsObjects() const {
    return false;
}

void TBVXMappedColumns::Assign(const TBVXConfigObject& Source) {
    const auto* mapped = dynamic_cast<const TBVXMappedCursorColumns*>(&Source);
    if (!mapped) {
        TBVXColumns::Assign(Source);
        return;
    }
    // Clear comes after the type test, as the base Assign handles other sources by itself. The
    // columns added below belong to the source's cursor, which is why this list must not own them.
    Clear();
    for (int32_t i = 0; i < mapped->Count; ++i) Add(mapped->GetItem(i)->GetSourceColumn());
}

// ---- TBVXCursorIndexes ----

TBVXCursorIndexes::TBVXCursorIndexes(TBVXCursor* ACursor)
    : TBVXIndexes(nullptr, nullptr), Cursor(ACursor) {}

// Index columns are looked up among the cursor's own column copies, so their positions fit the
// cursor's rows.
TBVXColumns* TBVXCursorIndexes::GetColumns() const {
    return Cursor->Columns.get();
}

// ---- bookmark columns ----

TBVXBookmarkColumn::TBVXBookmarkColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXIndexColumn(ARoot, ACatalog) {}

std::string TBVXBookmarkColumn::GetTypeName() const {
    return "bookmark column";
}

void TBVXBookmarkColumn::Assign(const TBVXConfigObject& Source) {
    TBVXIndexColumn::Assign(Source);
    // The cast is to the base TBVXIndexColumn, so a plain index column can be the source as well
    // as a bookmark column. With the pointer taken over, GetColumn needs no lookup.
    if (const auto* c = dynamic_cast<const TBVXIndexColumn*>(&Source)) Column = c->Column;
}

TBVXColumn* TBVXBookmarkColumn::GetColumn() {
    // A column just made for a copy has no column yet.
    if (Column || ColumnID == 0) return Column;
    // The search goes through the owning list, so a bookmark column outside a TBVXBookmarkColumns
    // list gives nullptr. A column that is found is cached for later calls.
    const auto* list = dynamic_cast<const TBVXBookmarkColumns*>(Parent);
    if (!list || !list->Columns) return nullptr;
    Column = static_cast<TBVXColumn*>(list->Columns->FindByID(ColumnID, true));
    return Column;
}

TBVXBookmarkColumns::TBVXBookmarkColumns(TBVXColumns* AColumns)
    : TBVXIndexColumns(nullptr, nullptr), Columns(AColumns) {}

std::string TBVXBookmarkColumns::GetTypeName() const {
    return "bookmark column";
}

std::unique_ptr<TBVXConfigObject> TBVXBookmarkColumns::CreateItem() {
    return std::make_unique<TBVXBookmarkColumn>(Root, Catalog);
}

TBVXBookmarkColumn* TBVXBookmarkColumns::GetItem(int32_t Index) const {
    return static_cast<TBVXBookmarkColumn*>(Items.at(static_cast<size_t>(Index)));
}

// ---- row values and keys of a cursor row ----

TBVXCursorRowValues::TBVXCursorRowValues(TBVXCursorRow* ARow, TBVXColumns* AColumns)
    : TBVXRowValues(AColumns), Row(ARow) {
    // The values work on the row's own stream, so the row must have created RowStream before it
    // builds this object.
    SetRowStream(ARow->RowStream.get());
}

void TBVXCursorRowValues::LoadBlobHook(int32_t Block, TBVXMemoryStream& Stream, bool Compressed) {
    // RowID is read at the moment of the call, so the row header must be filled in before a blob
    // is loaded.
    Row->Cursor->ReadBlob(Row->RowID, Block, Compressed, Stream);
}

void TBVXCursorRowValues::SaveBlobHook(void* Arg, int32_t& Block, int32_t& Length,
                                       int32_t Compression, TBVXMemoryStream& Stream) {
    // Block and Length are passed on by reference, so changes the cursor makes to them reach the
    // caller.
    Row->Cursor->WriteBlob(Arg, Block, Length, Compression, Stream);
}

void TBVXCursorRowValues::ComputeColumnHook(TBVXExprToken* Tree) {
    Row->Cursor->ComputeColumn(Tree, *this);
}

TBVXExprToken* TBVXCursorRowValues::ComputedColumnTree(TBVXColumn* Column) {
    // The cursor's tree wins; the base class is asked only when the cursor has none for this
    // column.
    if (TBVXExprToken* tree = Row->Cursor->ComputedColumnTree(Column)) return tree;
    return TBVXRowValues::ComputedColumnTree(Column);
}

namespace {

// Column Index of the cursor's active index; nullptr without one.
TBVXIndexColumn* ActiveIndexColumn(TBVXCursor* Cursor, int32_t Index) {
    TBVXIndex* index = Cursor ? Cursor->ActiveIndex() : nullptr;
    // A missing index and an Index outside its columns give the same answer, so callers need just
    // one null test.
    if (!index || Index < 0 || Index >= index->Columns->Count) return nullptr;
    return index->Columns->GetItem(Index);
}

// Shared by the row's key and the stand-alone key, so both report the same rules for a key column.
// It asks for the active index on each call and so follows a change of index; without a matching
// column the result is 0.
uint32_t KeyCollation(TBVXCursor* Cursor, int32_t Index) {
    TBVXIndexColumn* column = ActiveIndexColumn(Cursor, Index);
    return column ? static_cast<uint32_t>(column->Collation) : 0;
}

// Without a matching column the order counts as ascending.
bool KeyDescending(TBVXCursor* Cursor, int32_t Index) {
    TBVXIndexColumn* column = ActiveIndexColumn(Cursor, Index);
    return column && column->Descending;
}

}  // namespace

TBVXCursorKeyValues::TBVXCursorKeyValues(TBVXCursorRow* ARow) : Row(ARow) {}

uint32_t TBVXCursorKeyValues::GetKeyCollation(int32_t Index) {
    return KeyCollation(Row->Cursor, Index);
}

bool TBVXCursorKeyValues::IsKeyDescending(int32_t Index) {
    return KeyDescending(Row->Cursor, Index);
}

// Takes the ID from the row's first value, not from Row->RowID. An empty value list gives 0, as
// does having no active index.
int32_t TBVXCursorKeyValues::GetRowID() {
    TBVXIndex* index = Row->Cursor->ActiveIndex();
    if (!index) return 0;
    switch (index->IndexType) {
        case itIndex:
        case itForeignKey:
        case itUnique:
            return Row->RowValues->Count() > 0 ? Row->RowValues->Values[0]->GetAsInteger() : 0;
        default:
            return 0;
    }
}

// The ID is derived from the row's values, so there is nothing to store here.
void TBVXCursorKeyValues::SetRowID(int32_t /*ID*/) {}

TBVXContainedCursorKeyValues::TBVXContainedCursorKeyValues(TBVXCursor* ACursor)
    : TBVXKeyValues(true), Cursor(ACursor) {
    // The key is shaped by the index active now. A later change of index alters the collations and
    // directions reported, but not the number or types of the values already made. Without an
    // active index the key is empty.
    TBVXIndex* index = ACursor->ActiveIndex();
    const int32_t n = index ? index->Columns->Count : 0;
    SetCapacity(n);
    for (int32_t i = 0; i < n; ++i) Add(CreateValue(i));
}

// Makes an unfilled value typed like the index column's catalog column. An Index outside the
// active index gives nullptr.
TBVXValue* TBVXContainedCursorKeyValues::CreateValue(int32_t Index) {
    TBVXIndexColumn* key = ActiveIndexColumn(Cursor, Index);
    if (!key) return nullptr;
    TBVXColumn* column = key->GetColumn();
    auto* value = new TBVXContainedValue();
    if (column) {
        value->SetDataType(static_cast<uint32_t>(column->DataType));
        value->SetSubType(column->SubType);
        value->SetLength(column->Length);
        value->SetScale(static_cast<uint32_t>(column->Scale));
    }
    // The collation comes from the index column, not the catalog column, so it agrees with
    // GetKeyCollation.
    value->SetCollation(static_cast<uint32_t>(key->Collation));
    return value;
}

uint32_t TBVXContainedCursorKeyValues::GetKeyCollation(int32_t Index) {
    return KeyCollation(Cursor, Index);
}

bool TBVXContainedCursorKeyValues::IsKeyDescending(int32_t Index) {
    return KeyDescending(Cursor, Index);
}

int32_t TBVXContainedCursorKeyValues::GetRowID() {
    return RowID;
}

// A stand-alone key has no row to read the ID from, so it keeps the one it is given.
void TBVXContainedCursorKeyValues::SetRowID(int32_t ID) {
    RowID = ID;
}

TBVXContainedCursorColumnValues::TBVXContainedCursorColumnValues(TBVXMappedCursorColumns* AColumns)
    : Columns(AColumns) {
    SetCapacity(AColumns->Count);
    for (int32_t i = 0; i < AColumns->Count; ++i) Add(CreateValue(i));
}

// Unlike the key version, this takes the collation from the column itself, as no index is
// involved.
TBVXValue* TBVXContainedCursorColumnValues::CreateValue(int32_t Index) {
    if (Index < 0 || Index >= Columns->Count) return nullptr;
    TBVXColumn* column = Columns->GetItem(Index)->GetSourceColumn();
    auto* value = new TBVXContainedValue();
    value->SetDataType(static_cast<uint32_t>(column->DataType));
    value->SetSubType(column->SubType);
    value->SetLength(column->Length);
    value->SetScale(static_cast<uint32_t>(column->Scale));
    value->SetCollation(static_cast<uint32_t>(column->Collation));
    return value;
}

// ---- TBVXCursorRow ----

namespace {

// Four int32 fields and one byte: 4 + 1 + 4 + 4 + 4 = 17. It must change together with the fields
// in SaveToStreamEx and LoadFromStreamEx.
constexpr int32_t kCursorRowHeaderSize = 17;

}  // namespace

TBVXCursorRow::TBVXCursorRow(TBVXCursor* ACursor)
    : Cursor(ACursor), RowStream(std::make_unique<TBVXMemoryStream>()) {
    // The order matters from here on: the stream gets its size before the values attach to it, and
    // both value lists must exist before BuildBookmarkValues fills one from the other.
    RowStream->SetSize(ACursor->Columns->RowLength);
    RowValues = std::make_unique<TBVXCursorRowValues>(this, ACursor->Columns.get());
    BookmarkValues = std::make_unique<TBVXBookmarkValues>(this);
    BuildBookmarkValues();
    KeyValues = std::make_unique<TBVXCursorKeyValues>(this);
}

TBVXCursorRow::~TBVXCursorRow() {
    // Goes backwards through the dependencies: the lists that refer to row values go first, then
    // the values, then the stream they work on.
    KeyValues.reset();
    BookmarkValues.reset();
    RowValues.reset();
    RowStream.reset();
}

// Adds the row's own value objects, not copies, so the bookmark shows what the row holds. With
// bookmark columns at positions 2 and 0, the list refers to row values 2 and 0, in that order.
// Clearing first lets it be called again.
void TBVXCursorRow::BuildBookmarkValues() {
    BookmarkValues->Clear();
    TBVXBookmarkColumns& columns = *Cursor->BookmarkColumns;
    for (int32_t i = 0; i < columns.Count; ++i) {
        TBVXColumn* column = columns.GetItem(i)->GetColumn();
        // Position serves as a zero-based index into the row values. The -1 sends an unresolved
        // column into the same error as a position outside the row.
        const int32_t at = column ? column->Position : -1;
        if (at < 0 || at >= RowValues->Count())
            RaiseError(TBVXErrorMessage::ObjectCorrupt,
                       {"bookmark column", column ? column->Name : std::string(),
                        "The column is not in the row"});
        BookmarkValues->Add(RowValues->Values[static_cast<size_t>(at)]);
    }
}

// Copies the header fields and the values; Cursor stays, so the row remains with its own cursor.
void TBVXCursorRow::Assign(TBVXCursorRow& Other) {
    RowNumber = Other.RowNumber;
    Status = Other.Status;
    RowID = Other.RowID;
    RowVersion = Other.RowVersion;
    HeaderExtra = Other.HeaderExtra;
    RowValues->Assign(*Other.RowValues);
}

// The header fields, such as RowID and Status, keep their contents.
void TBVXCursorRow::ClearValues() {
    RowValues->SetAllNull();
}

void TBVXCursorRow::SaveToStream(TBVXMemoryStream& Stream) {
    // The call is virtual, so a class that overrides SaveToStreamEx changes this form too.
    SaveToStreamEx(Stream, false);
}

void TBVXCursorRow::LoadFromStream(TBVXMemoryStream& Stream) {
    LoadFromStreamEx(Stream, false);
}

void TBVXCursorRow::SaveToStreamEx(TBVXMemoryStream& Stream, bool WithModified) {
    // The field order is the image format and must match LoadFromStreamEx.
    Stream.WriteInteger(RowNumber);
    Stream.WriteByte(Status);
    Stream.WriteInteger(RowID);
    Stream.WriteInteger(RowVersion);
    Stream.WriteInteger(HeaderExtra);
    RowValues->SaveRowToStream(Stream, WithModified);
}

void TBVXCursorRow::LoadFromStreamEx(TBVXMemoryStream& Stream, bool WithModified) {
    // Tested before the first assignment, so with 16 bytes left the row is untouched. The test
    // covers the header alone; the header fields are already replaced by the time the values are
    // read.
    if (Stream.Remaining() < kCursorRowHeaderSize)
        RaiseError(TBVXErrorMessage::ObjectCorrupt,
                   {"cursor row", Cursor->Name, "The row image is incomplete"});
    RowNumber = Stream.ReadInteger();
    Status = Stream.ReadByte();
    RowID = Stream.ReadInteger();
    RowVersion = Stream.ReadInteger();
    HeaderExtra = Stream.ReadInteger();
    RowValues->LoadRowFromStream(Stream, WithModified);
}

}  // namespace dbengine
