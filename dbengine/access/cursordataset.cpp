// The dataset over an engine cursor: the cursor-row pool behind the record
// buffers, fetching by the cursor's BOF and EOF flags, bookmarks built from
// the active index's key, edits, filters compiled by the cursor, and
// searches.
#include "dbengine/access/cursordataset.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "dbengine/access/blobstream.h"
#include "dbengine/access/componenterrors.h"
#include "dbengine/access/componentprops.h"
#include "dbengine/access/engine.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/values.h"
#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "platform/system/sysutils.h"

namespace dbengine {

using platform::TBookmarkFlag;
using platform::TDataSetState;
using platform::TGetMode;
using platform::TGetResult;
using platform::TRecordBuffer;

namespace {

// A record buffer starts with the number of its row in the cursor-row pool, followed by the
// calculated fields. Column values are not in the buffer: they live in the pool row that the
// number names.
constexpr int32_t kSlotAt = 0;
constexpr int32_t kCalcAt = 4;
constexpr int32_t kRowSlots = 16;

int32_t ReadInt32(const uint8_t* At) {
    // Copied bytewise because the calculated fields can have any length, so the offsets behind
    // them need not be multiples of four.
    int32_t N;
    std::memcpy(&N, At, 4);
    return N;
}

void WriteInt32(uint8_t* At, int32_t N) {
    std::memcpy(At, &N, 4);
}

[[noreturn]] void CannotModify(const platform::TField* Field) {
    platform::DatabaseError("Field '" + Field->DisplayName() + "' cannot be modified");
}

// Bytes a bookmark column takes: its null byte and its value in the plain
// form, character values with their zero byte.
int32_t BookmarkWidth(const TBVXColumn& Column) {
    // A variable character column of row size 23 (null byte, two-byte length, 20 characters) gives
    // 22: null byte, 20 characters, zero byte. A fixed one of row size 21 gives 22 as well.
    int32_t Width = Column.GetRowDataSize();
    if (Column.DataType == static_cast<int32_t>(DATATYPE_CHAR)) {
        if (Column.SubType == SUBTYPE_VARIABLE)
            --Width;  // the storage counts a two-byte length prefix
        else
            ++Width;  // fixed and GUID: the zero byte
    }
    return Width;
}

}  // namespace

TBVXDataSet::TBVXDataSet(platform::TComponent* AOwner) : platform::TDataSet(AOwner) {
    // The block size InternalOpen gives the cursor, until SetBlockReadSize sets another.
    FFetchSize = 10;
}

TBVXDataSet::~TBVXDataSet() {
    try {
        // Closed here because virtual calls made from the base destructor would no longer reach
        // this class's CloseCursor and InternalClose.
        Close();
    } catch (...) {
        // The dataset goes all the same.
    }
    // InternalClose normally empties the pool; this covers a Close that failed before it got
    // there.
    FreeCursorRows();
}

// ---- the cursor-row pool ----

int32_t TBVXDataSet::AllocateCursorRow() {
    // The row is made before a slot is chosen, so a failing CreateRow leaves the pool unchanged.
    // Slots freed earlier are reused before a new one is opened.
    std::unique_ptr<TBVXCursorRow> Row = FCursor->CreateRow();
    int32_t Slot = -1;
    for (int32_t i = 0; i < FRowsUsed; ++i)
        if (!FRows[static_cast<size_t>(i)]) {
            Slot = i;
            break;
        }
    if (Slot < 0) {
        // Grows in steps of 16: 0 used slots give 16 entries, 16 give 32. Buffers hold slot
        // numbers rather than addresses, so moving the vector's contents does not disturb them.
        if (FRowsUsed == static_cast<int32_t>(FRows.size()))
            FRows.resize(static_cast<size_t>((FRowsUsed / kRowSlots + 1) * kRowSlots));
        Slot = FRowsUsed++;
    }
    FRows[static_cast<size_t>(Slot)] = std::move(Row);
    ++FLiveRows;
    return Slot;
}

void TBVXDataSet::FreeCursorRow(int32_t Slot) {
    // A slot that is out of range or already empty is ignored, so a record buffer may still be
    // freed after FreeCursorRows has emptied the pool.
    if (Slot < 0 || Slot >= FRowsUsed || !FRows[static_cast<size_t>(Slot)]) return;
    FRows[static_cast<size_t>(Slot)].reset();
    --FLiveRows;
}

void TBVXDataSet::FreeCursorRows() {
    FRows.clear();
    FRowsUsed = 0;
    FLiveRows = 0;
}

TBVXCursorRow& TBVXDataSet::RowOf(TRecordBuffer Buffer) const {
    // The slot is not checked: the buffer must come from AllocRecordBuffer and its row must still
    // be in the pool. The reference lasts until the row is freed or replaced.
    return *FRows[static_cast<size_t>(ReadInt32(Buffer + kSlotAt))];
}

TBVXValue& TBVXDataSet::ColumnValue(TBVXCursorRow& Row, int32_t Index) const {
    // Index is a field's FieldNo less one. FColumnPositions turns it into the source column's
    // position, since the cursor's columns need not stand in the order of the row.
    return *Row.RowValues->RowValue(FColumnPositions[static_cast<size_t>(Index)]);
}

void TBVXDataSet::RecreateCursorRows() {
    if (!FCursor) return;
    // Rows are replaced slot by slot, so record buffers keep their slot numbers while the values
    // in the old rows are lost.
    for (int32_t i = 0; i < FRowsUsed; ++i)
        if (FRows[static_cast<size_t>(i)]) FRows[static_cast<size_t>(i)] = FCursor->CreateRow();
}

TRecordBuffer TBVXDataSet::AllocRecordBuffer() {
    // FRecordSize must have been set by InternalOpen. The zeroed bytes make calculated fields
    // start as null. If no row can be had, the buffer is deleted at once, as nobody else knows of
    // it yet.
    auto* Buffer = new uint8_t[static_cast<size_t>(FRecordSize)]();
    try {
        WriteInt32(Buffer + kSlotAt, AllocateCursorRow());
    } catch (...) {
        delete[] Buffer;
        throw;
    }
    return Buffer;
}

void TBVXDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    if (!Buffer) return;
    FreeCursorRow(ReadInt32(Buffer + kSlotAt));
    delete[] Buffer;
    Buffer = nullptr;
}

int32_t TBVXDataSet::GetRecordSize() {
    return FCursor ? FCursor->Columns->RowLength : 0;
}

void TBVXDataSet::CopyRecord(TRecordBuffer From, TRecordBuffer To) {
    TBVXCursorRow& Target = RowOf(To);
    Target.ClearValues();
    Target.Assign(RowOf(From));
    // The copy starts behind the slot number. Copying that as well would leave two buffers sharing
    // one row, and freeing the first would take the row from the second.
    std::memcpy(To + kCalcAt, From + kCalcAt, static_cast<size_t>(FRecordSize - kCalcAt));
}

// ---- opening and closing ----

std::unique_ptr<TBVXCursor> TBVXDataSet::CreateHandle() {
    // There is no cursor at this level. OpenCursor turns the null answer into an error, so a
    // descendant has to supply one.
    return nullptr;
}

void TBVXDataSet::DestroyHandle() {
    // The two bookmark lists were made over the cursor, so they go before it.
    FBookmarks1.reset();
    FBookmarks2.reset();
    FCursor.reset();
}

void TBVXDataSet::OpenCursor(bool InfoQuery) {
    // An engine failure of the descendant's open reaches the application as
    // EBVXError, as every other does.
    AbortSilently([&] { FCursor = CreateHandle(); });
    if (!FCursor) platform::DatabaseError("Error creating table handle");
    // The cursor has to exist by now: InternalOpen returns at once without one and no fields or
    // buffers would be set up.
    platform::TDataSet::OpenCursor(InfoQuery);
}

void TBVXDataSet::CloseCursor() {
    // The base closes first because InternalClose still needs the cursor to drop its filter, and
    // without one it would return before freeing the rows.
    platform::TDataSet::CloseCursor();
    DestroyHandle();
}

// Lays a bookmark out as the active index's columns at fixed widths, followed by a four-byte row
// ID when the index is not the primary one. Column widths of 5 and 22 on such an index make 5 + 22
// + 4 = 31 bytes.
void TBVXDataSet::ComputeBookmarkLayout() {
    FBookmarkWidths.clear();
    int32_t Size = 0;
    TBVXBookmarkColumns& Columns = *FCursor->BookmarkColumns;
    for (int32_t i = 0; i < Columns.Count; ++i) {
        TBVXColumn* Column = Columns.GetItem(i)->GetColumn();
        // A column that cannot be resolved still takes one byte, its null byte, so that encoding
        // and decoding step through the same offsets.
        const int32_t Width = Column ? BookmarkWidth(*Column) : 1;
        FBookmarkWidths.push_back(Width);
        Size += Width;
    }
    FBookmarkRowID = FCursor->NonPrimaryIndex;
    if (FBookmarkRowID) Size += 4;
    SetBookmarkSize(Size);
    // Record buffers hold the widest bookmark, so that a switch of index
    // keeps them.
    FMaxBookmarkSize = Size;
    // BookmarkSize follows the active index, while FMaxBookmarkSize takes the largest over all of
    // them. A primary key needs no row ID, hence 0 bytes for it and 4 for the others.
    TBVXCursorIndexes& Indexes = *FCursor->Indexes;
    for (int32_t i = 0; i < Indexes.Count; ++i) {
        TBVXIndex* Index = Indexes.GetItem(i);
        int32_t Width = Index->IndexType == itPrimaryKey ? 0 : 4;
        for (int32_t c = 0; c < Index->Columns->Count; ++c) {
            TBVXColumn* Column = Index->Columns->GetItem(c)->GetColumn();
            Width += Column ? BookmarkWidth(*Column) : 1;
        }
        FMaxBookmarkSize = std::max(FMaxBookmarkSize, Width);
    }
}

void TBVXDataSet::SwitchIndex(const std::string& Name) {
    // Pool rows, layout and bookmark lists all mirror the active index and are rebuilt together;
    // with one left behind, EncodeBookmark would write one index's values at another's widths.
    // Bookmarks the application took before the switch still have the old layout.
    ConsumeAbort([&] { FCursor->SetActiveIndexName(Name); });
    for (int32_t i = 0; i < FRowsUsed; ++i)
        if (FRows[static_cast<size_t>(i)]) FRows[static_cast<size_t>(i)]->BuildBookmarkValues();
    ComputeBookmarkLayout();
    CreateBookmarkLists();
}

void TBVXDataSet::CreateBookmarkLists() {
    // FBookmarks1 serves for positioning and as the first side of a comparison, FBookmarks2 as the
    // second side. Both take their columns from the active index, so they are made anew when it
    // changes.
    FBookmarks1 = std::make_unique<TBVXContainedBookmarkValues>(FCursor.get());
    FBookmarks2 = std::make_unique<TBVXContainedBookmarkValues>(FCursor.get());
}

void TBVXDataSet::InternalOpen() {
    // The order below matters: the bookmark layout and the bound fields give the record size, the
    // record size is needed by AllocRecordBuffer, and the filter buffer must exist before
    // ActivateFilters, because AcceptRow reads into it.
    if (!FCursor) return;
    ComputeBookmarkLayout();
    CreateBookmarkLists();
    FModifiable = !FCursor->ReadOnly;
    // Marked as out of date so that Update builds the definitions from this cursor;
    // InternalInitFieldDefs fills FColumnPositions along with them.
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    MapFieldsToColumns();
    // With 10 bytes of calculated fields the record number lies at 14, the flag at 18 and the
    // bookmark at 22; a widest bookmark of 31 bytes then makes a buffer of 53.
    FRecNoAt = kCalcAt + CalcFieldsSize();
    FFlagAt = FRecNoAt + 4;
    FBookmarkAt = FFlagAt + 4;
    FRecordSize = FBookmarkAt + FMaxBookmarkSize;
    FFilterBuffer = AllocRecordBuffer();
    FOldValuesBuffer = AllocRecordBuffer();
    FCursor->RowBlockSize = FFetchSize;
    AllocateCursorData();
    if (Filtered()) ActivateFilters();
    // Done after the filters are in place, so that the first row is one they accept.
    ConsumeAbort([&] { FCursor->First(); });
}

void TBVXDataSet::InternalClose() {
    if (!FCursor) return;
    // Filtering ends while the cursor and the filter buffer still exist. This removes the row
    // callback and switches the compiled filter off but keeps its handle, which is why the handle
    // is dropped separately next.
    DeactivateFilters();
    if (FFilterHandle != 0) {
        const int32_t Handle = FFilterHandle;
        // Forgotten before the drop, so that a drop that fails is not tried again with the same
        // handle.
        FFilterHandle = 0;
        ConsumeAbort([&] { FCursor->DropFilter(Handle); });
    }
    FreeCursorData();
    FreeRecordBuffer(FFilterBuffer);
    FreeRecordBuffer(FOldValuesBuffer);
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FModifiable = false;
    FSequenceField = nullptr;
    FreeCursorRows();
}

void TBVXDataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    FColumnPositions.clear();
    if (!FCursor) return;
    using platform::TFieldType;
    for (int32_t i = 0; i < FCursor->CursorColumns->Count; ++i) {
        TBVXCursorColumn* Shown = FCursor->CursorColumns->GetItem(i);
        TBVXColumn& C = *Shown->GetSourceColumn();
        // Entry i belongs to the field numbered i + 1, so this list and the definitions have to
        // grow in step, one entry for each cursor column.
        FColumnPositions.push_back(C.Position);
        TFieldType Type = FieldTypeFromDataType(static_cast<uint32_t>(C.DataType));
        int32_t Size = 0;
        // Refines the type by subtype as SetParamDataType does, but here character and byte
        // lengths are carried over and an identity integer becomes ftAutoInc.
        switch (static_cast<uint32_t>(C.DataType)) {
            case DATATYPE_CHAR:
                if (C.SubType == SUBTYPE_FIXED) Type = TFieldType::ftFixedChar;
                if (C.SubType == SUBTYPE_GUID) Type = TFieldType::ftGuid;
                Size = C.Length;
                break;
            case DATATYPE_BYTE:
                if (C.SubType == SUBTYPE_FIXED) Type = TFieldType::ftBytes;
                if (C.SubType == SUBTYPE_GUID) Type = TFieldType::ftGuid;
                Size = C.Length;
                break;
            case DATATYPE_LOB:
                Type = C.SubType == SUBTYPE_CLOB ? TFieldType::ftMemo : TFieldType::ftBlob;
                break;
            case DATATYPE_INTEGER:
                if (C.Identity) Type = TFieldType::ftAutoInc;
                break;
            case DATATYPE_DECIMAL:
                Size = C.Scale;
                break;
            default:
                break;
        }
        platform::TFieldDef* Def = FieldDefs().Add(Shown->Name, Type, Size, false);
        Def->SetFieldNo(i + 1);
        // Either side can forbid writing: the cursor's own column or the source column behind it.
        if (Shown->ReadOnly || C.ReadOnly)
            Def->SetAttributes(Def->Attributes() +
                               platform::TFieldAttributes{platform::TFieldAttribute::faReadonly});
    }
}

void TBVXDataSet::MapFieldsToColumns() {
    if (!FCursor) return;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        platform::TField* Field = Fields()[i];
        const platform::TFieldKind Kind = Field->FieldKind();
        // Calculated and lookup fields have no cursor column to take an origin from. A field
        // number outside the cursor's columns is passed over below in the same way.
        if (Kind != platform::TFieldKind::fkData && Kind != platform::TFieldKind::fkInternalCalc &&
            Kind != platform::TFieldKind::fkAggregate)
            continue;
        const int32_t At = Field->FieldNo() - 1;
        if (At < 0 || At >= FCursor->CursorColumns->Count) continue;
        Field->SetOrigin(FCursor->CursorColumns->GetItem(At)->Description);
    }
}

void TBVXDataSet::InternalHandleException() {
    platform::HandleApplicationException(this);
}

// ---- records ----

void TBVXDataSet::InitRecord(TRecordBuffer Buffer) {
    platform::TDataSet::InitRecord(Buffer);
    WriteInt32(Buffer + FRecNoAt, 0);
    // Marks the record as having no row behind it yet, which makes GetCurrentRecord answer false
    // for it.
    Buffer[FFlagAt] = static_cast<uint8_t>(TBookmarkFlag::bfInserted);
}

void TBVXDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    // An abort is passed on as a silent one: going on would leave a new record whose row was not
    // fully initialized.
    AbortSilently([&] { FCursor->InitializeRow(RowOf(Buffer)); });
}

void TBVXDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    // A zero leading byte is what GetFieldData reads as null, so clearing the area makes all
    // calculated fields null.
    std::memset(Buffer + kCalcAt, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TBVXDataSet::InternalFirst() {
    ConsumeAbort([&] { FCursor->First(); });
}

void TBVXDataSet::InternalLast() {
    ConsumeAbort([&] { FCursor->Last(); });
}

void TBVXDataSet::ReadRecord(TRecordBuffer Buffer) {
    // Fills a buffer from the cursor's current row. The row comes first because calculating fields
    // may read its columns; the bookmark is then encoded from the row's own bookmark values, so it
    // names exactly the row that was read.
    TBVXCursorRow& Row = RowOf(Buffer);
    FCursor->GetCurrentRow(Row, false);
    WriteInt32(Buffer + FRecNoAt, 0);
    Buffer[FFlagAt] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
    GetCalcFields(Buffer);
    EncodeBookmark(*Row.BookmarkValues, Row.BookmarkValues->GetRowID(), RecordBookmark(Buffer));
}

// Performs one step of buffer filling. FBOF without FEOF means the cursor stands on a first row
// not yet handed out, so gmNext reads before it moves; gmPrior does the same on the last row under
// FEOF. Otherwise the cursor moves first and the row is read if the move did not run off the end.
TGetResult TBVXDataSet::FetchRecord(TRecordBuffer Buffer, TGetMode GetMode) {
    // The flags the cursor cached at the end of its last move: a row filter
    // that finds nothing further puts the cursor back on the last row it
    // accepted and leaves the flag set, which the navigator's own answer
    // would not show.
    TBVXCursor& C = *FCursor;
    switch (GetMode) {
        case TGetMode::gmCurrent: {
            const bool Bof = C.FBOF;
            const bool Eof = C.FEOF;
            // Both flags together mean there is no row at all; one alone reports that end.
            if (Bof && Eof) return TGetResult::grError;
            if (Bof) return TGetResult::grBOF;
            if (Eof) return TGetResult::grEOF;
            ReadRecord(Buffer);
            return TGetResult::grOK;
        }
        case TGetMode::gmNext:
            if (C.FBOF && !C.FEOF) {
                // On the first row: read it, and leave the cursor on it.
                ReadRecord(Buffer);
                // Were FBOF still set at the next gmNext, this row would be read twice, so the
                // cursor steps off it and back. If the step runs into the end, there is no further
                // row, and the bookmark of the row just read brings the cursor back.
                C.Next();
                if (!C.FEOF)
                    C.Prior();
                else
                    C.SetToBookmark(*RowOf(Buffer).BookmarkValues);
                return TGetResult::grOK;
            }
            if (C.FEOF) return TGetResult::grEOF;
            C.Next();
            if (C.FEOF) return TGetResult::grEOF;
            ReadRecord(Buffer);
            return TGetResult::grOK;
        case TGetMode::gmPrior:
            if (C.FEOF && !C.FBOF) {
                // The mirror of the gmNext case: after Last the unread last row is read, then the
                // cursor steps back and forward again, or returns by bookmark when no earlier row
                // exists.
                ReadRecord(Buffer);
                C.Prior();
                if (!C.FBOF)
                    C.Next();
                else
                    C.SetToBookmark(*RowOf(Buffer).BookmarkValues);
                return TGetResult::grOK;
            }
            if (C.FBOF) return TGetResult::grBOF;
            C.Prior();
            if (C.FBOF) return TGetResult::grBOF;
            ReadRecord(Buffer);
            return TGetResult::grOK;
    }
    return TGetResult::grError;
}

TGetResult TBVXDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool /*DoCheck*/) {
    // Only the engine's abort ends a fetch quietly; a damaged row, a lock
    // that cannot be had or a failed read reaches the caller.
    TGetResult Result = TGetResult::grError;
    // If the abort ends the fetch, Result keeps grError, so the buffer is not taken for a record.
    ConsumeAbort([&] { Result = FetchRecord(Buffer, GetMode); });
    return Result;
}

int32_t TBVXDataSet::GetNextRecords() {
    const int32_t Saved = FCursor->RowBlockSize;
    // Raises the block size to at least the number of record buffers while they are filled: 25
    // buffers over a block size of 10 ask for 25, 5 buffers leave it at 10. The saved size is put
    // back on success and on failure.
    FCursor->RowBlockSize = std::max(BufferCount(), Saved);
    int32_t N = 0;
    try {
        N = platform::TDataSet::GetNextRecords();
    } catch (...) {
        FCursor->RowBlockSize = Saved;
        throw;
    }
    FCursor->RowBlockSize = Saved;
    return N;
}

int32_t TBVXDataSet::GetPriorRecords() {
    const int32_t Saved = FCursor->RowBlockSize;
    // The same raising and restoring as in GetNextRecords, for filling the buffers backwards.
    FCursor->RowBlockSize = std::max(BufferCount(), Saved);
    int32_t N = 0;
    try {
        N = platform::TDataSet::GetPriorRecords();
    } catch (...) {
        FCursor->RowBlockSize = Saved;
        throw;
    }
    FCursor->RowBlockSize = Saved;
    return N;
}

bool TBVXDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
    // Records that are newly inserted, or otherwise not flagged bfCurrent, have no row the cursor
    // could be read for.
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent) return false;
    try {
        // The cursor may stand on another row than the active record, since filling the buffers
        // moves it; this brings it back before the read. A failure here or in the read answers
        // false instead of raising.
        UpdateCursorPos();
        FCursor->GetCurrentRow(RowOf(Buffer), false);
    } catch (...) {
        return false;
    }
    return true;
}

int32_t TBVXDataSet::GetRecordCount() {
    CheckActive();
    return FCursor->GetRowCount();
}

int32_t TBVXDataSet::GetRecNo() {
    CheckActive();
    if (FSequenceField) return FSequenceField->AsInteger();
    // While fields are being calculated, the record in question is the one under calculation, not
    // the active one.
    TRecordBuffer Buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
    return Buffer ? ReadInt32(Buffer + FRecNoAt) : 0;
}

void TBVXDataSet::SetRecNoValue(int32_t Value) {
    CheckBrowseMode();
    if (Value == RecNo()) return;
    DoBeforeScroll();
    // With a sequence field the move is left to the OnSetSequenceNumber handler, otherwise the
    // cursor makes it. Either way the buffers are then refilled from where the cursor stands.
    if (FSequenceField)
        DoSetSequenceNumber(Value);
    else
        ConsumeAbort([&] { FCursor->SetToSequenceNumber(Value); });
    Resync(platform::TResyncMode());
    DoAfterScroll();
}

void TBVXDataSet::SetSequenceField(const std::string& FieldName) {
    CheckActive();
    if (FSequenceField && platform::SameText(FSequenceField->FieldName(), FieldName)) return;
    platform::TField* Field = FindField(FieldName);
    // An unknown field name gives a null field and ends with the same message as a wrong type.
    if (!Field || Field->DataType() != platform::TFieldType::ftInteger)
        platform::DatabaseError("A sequence field must have an Integer field type");
    FSequenceField = Field;
    Resync(platform::TResyncMode());
}

void TBVXDataSet::DoSetSequenceNumber(int32_t Value) {
    if (OnSetSequenceNumber) OnSetSequenceNumber(this, Value);
}

// ---- bookmarks ----

TBookmarkFlag TBVXDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
    return static_cast<TBookmarkFlag>(Buffer[FFlagAt]);
}

void TBVXDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
    Buffer[FFlagAt] = static_cast<uint8_t>(Value);
}

void TBVXDataSet::GetBookmarkData(TRecordBuffer Buffer, uint8_t* Data) {
    // Copies the active index's bookmark size, not the widest one the buffer has room for; Data
    // must hold that many bytes.
    std::memcpy(Data, RecordBookmark(Buffer), static_cast<size_t>(BookmarkSize()));
}

void TBVXDataSet::SetBookmarkData(TRecordBuffer Buffer, const uint8_t* Data) {
    std::memcpy(RecordBookmark(Buffer), Data, static_cast<size_t>(BookmarkSize()));
}

void TBVXDataSet::EncodeBookmark(TBVXKeyValues& Values, int32_t RowID, uint8_t* Out) {
    // Zeroing first supplies the zero byte behind each text and the filling behind short values,
    // and removes what an earlier bookmark left in the buffer.
    std::memset(Out, 0, static_cast<size_t>(BookmarkSize()));
    uint8_t* At = Out;
    for (size_t i = 0; i < FBookmarkWidths.size(); ++i) {
        const int32_t Width = FBookmarkWidths[i];
        TBVXValue* V = static_cast<int32_t>(i) < Values.Count() ? Values.Values[i] : nullptr;
        if (!V || V->IsNull()) {
            // A leading 1 marks a null value, and also a column for which the row has no value;
            // the rest of the column stays zero.
            At[0] = 1;
        } else if (V->DataType == DATATYPE_CHAR) {
            // The characters and a zero byte, within the column's width.
            const std::string Text = V->GetAsString();
            // The null byte and the closing zero byte take two, so a width of 22 leaves room for
            // 20 characters and a longer text is cut.
            const size_t Room = static_cast<size_t>(std::max(Width - 2, 0));
            std::memcpy(At + 1, Text.data(), std::min(Text.size(), Room));
        } else if (V->DataType == DATATYPE_BYTE) {
            TBVXBytes Bytes;
            V->GetBytes(Bytes);
            if (V->SubType == SUBTYPE_VARIABLE) {
                // The null byte and the two-byte count take three, so a width of 23 leaves room
                // for 20 bytes.
                const int32_t N =
                    std::min(static_cast<int32_t>(Bytes.size()), std::max(Width - 3, 0));
                platform::PutFieldVarBytes(At + 1, Bytes.data(), N);
            } else {
                const size_t N = std::min(Bytes.size(), static_cast<size_t>(Width - 1));
                std::memcpy(At + 1, Bytes.data(), N);
            }
        } else {
            uint8_t Plain[16] = {};
            // The flag false has to match the one in DecodeBookmark, or the value would be read
            // back in another form than it was written in.
            V->GetFieldData(Plain, false);
            std::memcpy(At + 1, Plain, static_cast<size_t>(std::min(Width - 1, 16)));
        }
        At += Width;
    }
    // The loop has stepped past all the columns, so At now stands on the four bytes reserved for
    // the row ID.
    if (FBookmarkRowID) WriteInt32(At, RowID);
}

void TBVXDataSet::DecodeBookmark(const uint8_t* Bookmark, TBVXContainedBookmarkValues& Values) {
    // A null bookmark becomes null values with row ID 0. Otherwise the loop below reads back what
    // EncodeBookmark wrote, and both must step by the same widths: the bookmark has to come from
    // the layout now in force.
    if (!Bookmark) {
        for (int32_t i = 0; i < Values.Count(); ++i) Values.Values[i]->SetNull(true);
        Values.SetRowID(0);
        return;
    }
    const uint8_t* At = Bookmark;
    for (size_t i = 0; i < FBookmarkWidths.size(); ++i) {
        const int32_t Width = FBookmarkWidths[i];
        if (static_cast<int32_t>(i) < Values.Count()) {
            TBVXValue& V = *Values.Values[i];
            if (At[0] != 0) {
                V.SetNull(true);
            } else if (V.DataType == DATATYPE_CHAR) {
                const char* Text = reinterpret_cast<const char*>(At + 1);
                // The length limit keeps the read inside the column even when no zero byte is
                // found there.
                V.SetAsString(std::string(Text, strnlen(Text, static_cast<size_t>(Width - 1))));
            } else if (V.DataType == DATATYPE_BYTE && V.SubType == SUBTYPE_VARIABLE) {
                uint16_t N;
                std::memcpy(&N, At + 1, 2);
                // The stored count is limited to the column's room, so a count that is too large
                // does not take in the next column's bytes.
                const int32_t Count = std::min<int32_t>(N, std::max(Width - 3, 0));
                V.SetAsBytes(TBVXBytes(At + 3, At + 3 + Count));
            } else if (V.DataType == DATATYPE_BYTE) {
                // A fixed byte value comes back at the column's full width, with zeros where the
                // written value was shorter.
                V.SetAsBytes(TBVXBytes(At + 1, At + Width));
            } else {
                uint8_t Plain[16] = {};
                std::memcpy(Plain, At + 1, static_cast<size_t>(std::min(Width - 1, 16)));
                V.SetFieldData(Plain, false);
            }
        }
        At += Width;
    }
    Values.SetRowID(FBookmarkRowID ? ReadInt32(At) : 0);
}

void TBVXDataSet::InternalGotoBookmark(const uint8_t* Bookmark) {
    // FBookmarks1 is shared working storage: each positioning, validity test and comparison
    // overwrites it, so nothing may rely on its contents between calls.
    DecodeBookmark(Bookmark, *FBookmarks1);
    ConsumeAbort([&] { FCursor->SetToBookmark(*FBookmarks1); });
}

void TBVXDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    InternalGotoBookmark(RecordBookmark(Buffer));
}

bool TBVXDataSet::BookmarkValid(const platform::TBookmark& Bookmark) {
    if (!FCursor) return false;
    // Before decoding, the length is all there is to check. A bookmark from an index with another
    // layout is refused here if its length differs.
    if (Bookmark.size() != static_cast<size_t>(BookmarkSize()) || Bookmark.empty()) return false;
    // The test really moves the cursor, so the base class is told that the cursor may no longer
    // stand on the active record.
    CursorPosChanged();
    DecodeBookmark(Bookmark.data(), *FBookmarks1);
    bool Valid = false;
    ConsumeAbort([&] { Valid = FCursor->SetToBookmark(*FBookmarks1); });
    return Valid;
}

int32_t TBVXDataSet::CompareBookmarks(const platform::TBookmark& B1,
                                      const platform::TBookmark& B2) {
    const size_t Size = static_cast<size_t>(BookmarkSize());
    const bool Missing1 = B1.empty() || B1.size() != Size || !FCursor;
    const bool Missing2 = B2.empty() || B2.size() != Size || !FCursor;
    // Empty bookmarks, those of the wrong length and all bookmarks without a cursor count as
    // missing. Two missing ones are equal, and a missing one sorts after a usable one.
    if (Missing1 && Missing2) return 0;
    if (Missing2) return -1;
    if (Missing1) return 1;
    DecodeBookmark(B1.data(), *FBookmarks1);
    DecodeBookmark(B2.data(), *FBookmarks2);
    const int32_t Result = FBookmarks1->Compare(*FBookmarks2, 0, false);
    // Rows with equal keys in a non-primary index are told apart by row ID: equal keys with row
    // IDs 7 and 9 give -1. Without a row ID the key alone decides.
    if (Result != 0 || !FBookmarkRowID) return Result < 0 ? -1 : (Result > 0 ? 1 : 0);
    const int32_t R1 = FBookmarks1->GetRowID();
    const int32_t R2 = FBookmarks2->GetRowID();
    return R1 < R2 ? -1 : (R1 > R2 ? 1 : 0);
}

// ---- edits ----

void TBVXDataSet::InternalEdit() {
    // Edits turn an engine abort into a silent abort, while moves consume it: had an edit step
    // returned normally, the base class would take it as done.
    AbortSilently([&] {
        FCursor->GetCurrentRow(RowOf(ActiveBuffer()), true);
        // Taken right after the fresh read and before any change, so the old values are those the
        // cursor had when the edit began.
        CopyRecord(ActiveBuffer(), FOldValuesBuffer);
    });
}

void TBVXDataSet::InternalPost() {
    AbortSilently([&] {
        // The base's part runs before the row goes to the cursor, so a failure in it keeps the row
        // from being written.
        platform::TDataSet::InternalPost();
        if (State() == TDataSetState::dsEdit)
            FCursor->UpdateRow(RowOf(ActiveBuffer()));
        else if (State() == TDataSetState::dsInsert)
            FCursor->InsertRow(RowOf(ActiveBuffer()));
    });
}

void TBVXDataSet::InternalAddRecord(TRecordBuffer Buffer, bool /*Append*/) {
    // Append makes no difference here: the row is handed to the cursor in the same way for both.
    AbortSilently([&] { FCursor->InsertRow(RowOf(Buffer)); });
}

void TBVXDataSet::InternalDelete() {
    AbortSilently([&] { FCursor->DeleteRow(RowOf(ActiveBuffer())); });
}

void TBVXDataSet::InternalCancel() {
    // An edit has read its row from the cursor, and CancelRow ends that. An inserted row is not
    // given to the cursor before it is posted, so there is nothing to take back.
    if (State() != TDataSetState::dsEdit) return;
    ConsumeAbort([&] { FCursor->CancelRow(RowOf(ActiveBuffer())); });
}

void TBVXDataSet::DoBeforeDelete() {
    CheckBrowseMode();
    // Saved after CheckBrowseMode, which can still settle a pending edit, and before the base runs
    // the handlers, so that they can read the old values of the record about to go.
    CopyRecord(ActiveBuffer(), FOldValuesBuffer);
    platform::TDataSet::DoBeforeDelete();
}

void TBVXDataSet::DoOnNewRecord() {
    TRecordBuffer Active = nullptr;
    // With copy-on-append the new record starts from the cursor's current row, and the old values
    // get the same copy. Otherwise the old values are set to null, so that they show nothing of an
    // earlier record. Both happen before the base's part, so a new-record handler has the last
    // word.
    if (FCopyOnAppend) {
        UpdateCursorPos();
        Active = GetActiveRecordBuffer();
    }
    if (Active) {
        AbortSilently([&] {
            std::unique_ptr<TBVXCursorRow> Current = FCursor->CopyCurrentRow();
            TBVXCursorRow& Target = RowOf(Active);
            Target.ClearValues();
            // With no current row, as in an empty table, the new record just stays cleared.
            if (Current) Target.Assign(*Current);
            CopyRecord(Active, FOldValuesBuffer);
        });
    } else {
        TBVXRowValues& Old = *RowOf(FOldValuesBuffer).RowValues;
        for (int32_t i = 0; i < Old.Count(); ++i) Old.Values[i]->SetNull(true);
    }
    platform::TDataSet::DoOnNewRecord();
}

void TBVXDataSet::InternalRefresh() {
    ConsumeAbort([&] { FCursor->Refresh(); });
}

// ---- field data ----

TRecordBuffer TBVXDataSet::GetActiveRecordBuffer() {
    // The dataset's state alone decides which buffer the fields work on. Switching the state for a
    // while, as AcceptRow and Lookup do, is therefore enough to point the same fields at another
    // record. An empty dataset has no record to browse, yet an insert into it does have a buffer.
    switch (State()) {
        case TDataSetState::dsBrowse:
        case TDataSetState::dsBlockRead:
            return IsEmpty() ? nullptr : ActiveBuffer();
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
        case TDataSetState::dsNewValue:
            return ActiveBuffer();
        case TDataSetState::dsCalcFields:
            return CalcBuffer();
        case TDataSetState::dsFilter:
            return FFilterBuffer;
        case TDataSetState::dsOldValue:
            return FOldValuesBuffer;
        default:
            return nullptr;
    }
}

bool TBVXDataSet::GetFieldData(const platform::TField* Field, void* Buffer) {
    // Fields with a positive number read the cursor row. The others lie in the record buffer
    // itself, each behind a byte that is 1 for a value and 0 for null.
    if (Field->FieldNo() > 0) return GetFieldData(Field->FieldNo(), Buffer);
    TRecordBuffer Record = GetActiveRecordBuffer();
    if (!Record) return false;
    const uint8_t* At = Record + kCalcAt + Field->Offset();
    // Buffer may be null; the answer then just tells whether the field has a value.
    if (At[0] && Buffer) std::memcpy(Buffer, At + 1, static_cast<size_t>(Field->DataSize()));
    return At[0] != 0;
}

bool TBVXDataSet::GetFieldData(int32_t FieldNo, void* Buffer) {
    TRecordBuffer Record = GetActiveRecordBuffer();
    if (!Record || FieldNo < 1 || FieldNo > static_cast<int32_t>(FColumnPositions.size()))
        return false;
    return ColumnValue(RowOf(Record), FieldNo - 1).GetFieldData(Buffer, true);
}

void TBVXDataSet::SetFieldData(platform::TField* Field, const void* Buffer) {
    const TDataSetState S = State();
    switch (S) {
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
        case TDataSetState::dsSetKey:
        case TDataSetState::dsCalcFields:
        case TDataSetState::dsFilter:
        case TDataSetState::dsNewValue:
        case TDataSetState::dsInternalCalc:
            break;
        default:
            platform::DatabaseError("Table is not in edit or insert mode");
    }
    TRecordBuffer Record = GetActiveRecordBuffer();
    // The switch lets through states for which GetActiveRecordBuffer has no buffer; they end here
    // with the same message.
    if (!Record) platform::DatabaseError("Table is not in edit or insert mode");
    const platform::TFieldKind Kind = Field->FieldKind();
    if (Kind == platform::TFieldKind::fkCalculated || Kind == platform::TFieldKind::fkLookup) {
        uint8_t* At = Record + kCalcAt + Field->Offset();
        // A null Buffer makes the field null; its old bytes stay behind the marker but are no
        // longer read.
        At[0] = Buffer ? 1 : 0;
        if (Buffer) std::memcpy(At + 1, Buffer, static_cast<size_t>(Field->DataSize()));
    } else {
        // During calculation a handler may write calculated and lookup fields but not change the
        // record's columns.
        if (S == TDataSetState::dsCalcFields)
            platform::DatabaseError("Table is not in edit or insert mode");
        // Read-only does not apply to search keys and filter values, as they do not change the
        // record.
        if (Field->ReadOnly() && S != TDataSetState::dsSetKey && S != TDataSetState::dsFilter)
            CannotModify(Field);
        // Validated before it is stored, so a value that is refused leaves the row as it was.
        Field->Validate(Buffer);
        if (Kind != platform::TFieldKind::fkInternalCalc && Field->FieldNo() > 0) {
            TBVXValue& V = ColumnValue(RowOf(Record), Field->FieldNo() - 1);
            AbortSilently([&] { V.SetFieldData(Buffer, true); });
        }
    }
    // Writes in these three states are not announced. In the others the field's address travels as
    // the event's Info.
    if (S != TDataSetState::dsCalcFields && S != TDataSetState::dsFilter &&
        S != TDataSetState::dsNewValue)
        DataEvent(platform::TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(Field));
}

void TBVXDataSet::SetStateFieldValue(TDataSetState AState, platform::TField* Field,
                                     const platform::Variant& Value) {
    // The old values are a snapshot for comparison, so writing them is refused before the base
    // switches to that state.
    if (AState == TDataSetState::dsOldValue) CannotModify(Field);
    platform::TDataSet::SetStateFieldValue(AState, Field, Value);
}

std::unique_ptr<platform::TStream> TBVXDataSet::CreateBlobStream(platform::TField* Field,
                                                                 platform::TBlobStreamMode Mode) {
    // Only BLOB and memo fields have one; the platform's field reports any
    // other as a field it cannot access as a BLOB.
    auto* Blob = dynamic_cast<platform::TBlobField*>(Field);
    if (!Blob) return nullptr;
    return std::make_unique<TBVXBlobStream>(Blob, Mode);
}

void TBVXDataSet::DataEvent(platform::TDataEvent Event, intptr_t Info) {
    // A change of state clears the modified marks of the BLOB fields, so that those of a finished
    // edit do not carry over into the next.
    if (Event == platform::TDataEvent::deUpdateState)
        for (int32_t i = 0; i < FieldCount(); ++i)
            if (auto* Blob = dynamic_cast<platform::TBlobField*>(Fields()[i]))
                Blob->SetModified(false);
    platform::TDataSet::DataEvent(Event, Info);
}

void TBVXDataSet::CloseBlob(platform::TField* Field) {
    TRecordBuffer Record = GetActiveRecordBuffer();
    // Without a record there is no row to release from, and a field without a positive number has
    // no column in it.
    if (!Record || Field->FieldNo() < 1) return;
    static_cast<TBVXRowValue&>(ColumnValue(RowOf(Record), Field->FieldNo() - 1)).ReleaseBlob();
}

void TBVXDataSet::SetBlockReadSize(int32_t Value) {
    platform::TDataSet::SetBlockReadSize(Value);
    // Zero, which ends block reading, leaves the last positive size in force for the cursor and
    // for later opens.
    if (Value > 0 && Value != FFetchSize) {
        FFetchSize = Value;
        if (FCursor) FCursor->RowBlockSize = Value;
    }
}

void TBVXDataSet::CreateParam(const std::string& Name, int32_t Kind, platform::TParams& Params) {
    Params.CreateParam(platform::TFieldType::ftUnknown, Name, ParamTypeFromParamKind(Kind));
}

// ---- filters ----

int32_t TBVXDataSet::CompileFilter(const std::string& Text,
                                   const platform::TFilterOptions& Options) {
    // Handle 0 means no filter throughout this group. Empty text gives it, and so does a compile
    // ended by the engine's abort.
    if (Text.empty()) return 0;
    int32_t Handle = 0;
    // The options reach the compile step by their names; the cost estimate
    // is asked for.
    ConsumeAbort([&] {
        Handle = FCursor->CreateFilter(
            Text, Options.Contains(platform::TFilterOption::foCaseInsensitive),
            Options.Contains(platform::TFilterOption::foNoPartialCompare), 1);
    });
    return Handle;
}

void TBVXDataSet::InstallFilter(int32_t Handle) {
    // Takes over Handle and drops the one held before, so the dataset holds one compiled filter at
    // a time. It is activated while Filtered is on or FindRecord forces filtering; otherwise it is
    // just kept.
    ConsumeAbort([&] {
        if (Filtered() || FForcedFilters) {
            CursorPosChanged();
            if (FFilterHandle != 0) FCursor->DropFilter(FFilterHandle);
            FFilterHandle = Handle;
            if (Handle != 0) FCursor->ActivateFilter(Handle);
        } else {
            if (FFilterHandle != 0) FCursor->DropFilter(FFilterHandle);
            FFilterHandle = Handle;
        }
    });
}

void TBVXDataSet::ActivateFilters() {
    FFilterExecutionTime = 0;
    // Compiles anew each time, because DeactivateFilters leaves the old handle in place;
    // InstallFilter then drops that one. The time is zeroed first, so a failed compile does not
    // leave the previous filter's figure.
    InstallFilter(CompileFilter(Filter(), FilterOptions()));
    FFilterExecutionTime = FCursor->GetFilterExecutionTime();
    if (OnFilterRecord()) InstallRowCallback(true);
}

void TBVXDataSet::DeactivateFilters() {
    if (!FCursor) return;
    InstallRowCallback(false);
    // Switched off but not dropped: FFilterHandle still names it until InstallFilter replaces it
    // or InternalClose drops it.
    if (FFilterHandle != 0) ConsumeAbort([&] { FCursor->DeactivateFilter(FFilterHandle); });
}

void TBVXDataSet::InstallRowCallback(bool On) {
    // The callback holds a pointer to this dataset and uses its filter buffer, so it has to be
    // removed before either goes; InternalClose does that through DeactivateFilters.
    if (On)
        FCursor->OnRowFilter = [this](bool& Accept) { AcceptRow(Accept); };
    else
        FCursor->OnRowFilter = nullptr;
}

void TBVXDataSet::AcceptRow(bool& Accept) {
    // The row the cursor asks about is read into the filter buffer's row.
    TBVXCursorRow& Row = RowOf(FFilterBuffer);
    Row.Assign(*FCursor->CurrentRow);
    // In this state GetActiveRecordBuffer answers the filter buffer, so the handler sees the row
    // in question through the dataset's ordinary fields.
    const TDataSetState Saved = SetTempState(TDataSetState::dsFilter);
    // A row is accepted unless the handler says otherwise.
    Accept = true;
    try {
        if (OnFilterRecord()) OnFilterRecord()(this, Accept);
    } catch (...) {
        try {
            // A failure in the handler is reported to the application instead of breaking off the
            // cursor's move, and the row keeps the answer set so far. If the reporting itself
            // raises, the state is put back before that passes on.
            InternalHandleException();
        } catch (...) {
            RestoreState(Saved);
            throw;
        }
    }
    RestoreState(Saved);
}

void TBVXDataSet::SetFiltered(bool Value) {
    // On a closed dataset the value is just stored; InternalOpen activates the filters later.
    if (!Active()) {
        platform::TDataSet::SetFiltered(Value);
        return;
    }
    CheckBrowseMode();
    if (Value != Filtered()) {
        // Stored before ActivateFilters runs, because InstallFilter looks at Filtered() to decide
        // whether to activate the handle.
        platform::TDataSet::SetFiltered(Value);
        if (Value)
            ActivateFilters();
        else
            DeactivateFilters();
    }
    First();
}

void TBVXDataSet::SetFilterText(const std::string& Value) {
    const bool Live = Active() && Filtered();
    if (Live) {
        CheckBrowseMode();
        if (Value != Filter()) {
            // Compiled before anything is replaced, so a text the engine refuses raises here and
            // leaves the old filter and the old text in force.
            const int32_t Handle = CompileFilter(Value, FilterOptions());
            FFilterExecutionTime = 0;
            InstallFilter(Handle);
            FFilterExecutionTime = FCursor->GetFilterExecutionTime();
        }
    }
    platform::TDataSet::SetFilterText(Value);
    if (Live) First();
}

void TBVXDataSet::SetFilterOptions(const platform::TFilterOptions& Value) {
    const bool Live = Active() && Filtered();
    if (Live) {
        CheckBrowseMode();
        if (!(Value == FilterOptions())) {
            // The options are compiled into the filter, so the same text has to be compiled again
            // when they change.
            const int32_t Handle = CompileFilter(Filter(), Value);
            FFilterExecutionTime = 0;
            InstallFilter(Handle);
            FFilterExecutionTime = FCursor->GetFilterExecutionTime();
        }
    }
    platform::TDataSet::SetFilterOptions(Value);
    if (Live) First();
}

void TBVXDataSet::SetOnFilterRecord(platform::TFilterRecordEvent Value) {
    // While filtering is off the handler is just stored; ActivateFilters installs the callback
    // when filtering is turned on.
    if (!Active() || !Filtered()) {
        platform::TDataSet::SetOnFilterRecord(std::move(Value));
        return;
    }
    CheckBrowseMode();
    // Read before Value is moved from, as its contents cannot be relied on afterwards.
    const bool On = static_cast<bool>(Value);
    platform::TDataSet::SetOnFilterRecord(std::move(Value));
    InstallRowCallback(On);
    First();
}

void TBVXDataSet::SuspendFilters() {
    // There is one set of saved filters, so a second call before ResumeFilters would overwrite the
    // first.
    FSavedFilters.Filtered = Filtered();
    FSavedFilters.Forced = FForcedFilters;
    FSavedFilters.Text = Filter();
    FSavedFilters.Options = FilterOptions();
    FSavedFilters.Handle = FFilterHandle;
    FSavedFilters.OnFilterRecord = OnFilterRecord();
    FSavedFilters.ExecutionTime = FFilterExecutionTime;
    // Set to 0 without dropping the filter, so that a filter installed in the meantime does not
    // drop the saved one in InstallFilter.
    FFilterHandle = 0;
    FFilterExecutionTime = 0;
    FForcedFilters = false;
    // The base's setters are called directly to change the stored values without the compiling and
    // the move to the first row that this class's own setters bring.
    platform::TDataSet::SetFiltered(false);
    platform::TDataSet::SetFilterText("");
    platform::TDataSet::SetFilterOptions(platform::TFilterOptions());
}

void TBVXDataSet::ClearFilters() {
    // Turned off first: the setters below then find Filtered() false and just store their empty
    // values, with no recompiling and no further moves.
    SetFiltered(false);
    FForcedFilters = false;
    SetOnFilterRecord(nullptr);
    SetFilterText("");
    SetFilterOptions(platform::TFilterOptions());
}

void TBVXDataSet::ResumeFilters() {
    // Takes the compiled filter back by its handle, so nothing is compiled again. Filtered is
    // restored last: were it already on in an open dataset, SetOnFilterRecord would move to the
    // first row.
    FFilterHandle = FSavedFilters.Handle;
    SetOnFilterRecord(FSavedFilters.OnFilterRecord);
    FForcedFilters = FSavedFilters.Forced;
    FFilterExecutionTime = FSavedFilters.ExecutionTime;
    platform::TDataSet::SetFilterText(FSavedFilters.Text);
    platform::TDataSet::SetFilterOptions(FSavedFilters.Options);
    platform::TDataSet::SetFiltered(FSavedFilters.Filtered);
}

bool TBVXDataSet::FindRecord(bool Restart, bool GoForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    // Makes the base put the cursor back on the active record, so that a search without Restart
    // goes on from the record the user sees.
    CursorPosChanged();
    UpdateCursorPos();
    const bool Forcing = !Filtered();
    if (Forcing) {
        // A find goes by the filter even when Filtered is off, so filtering is forced for this one
        // move. The flag comes first, because InstallFilter activates nothing without it.
        FForcedFilters = true;
        ActivateFilters();
    }
    bool Found = false;
    try {
        ConsumeAbort([&] {
            TBVXCursor& C = *FCursor;
            if (GoForward) {
                if (Restart)
                    C.First();
                else
                    C.Next();
                // With the filter active the cursor stops on rows it accepts, so reaching the end
                // flag means that no further row matches.
                Found = !C.FEOF;
            } else {
                if (Restart)
                    C.Last();
                else
                    C.Prior();
                Found = !C.FBOF;
            }
        });
    } catch (...) {
        // Forced filtering is undone on failure too, or later moves would skip rows although
        // Filtered is off.
        if (Forcing) {
            DeactivateFilters();
            FForcedFilters = false;
        }
        throw;
    }
    if (Forcing) {
        DeactivateFilters();
        FForcedFilters = false;
    }
    // The record buffers have not been touched, so the dataset still shows the record it had, with
    // Found false.
    if (!Found) return false;
    Resync(platform::TResyncMode());
    SetFound(true);
    DoAfterScroll();
    return true;
}

// ---- searches ----

bool TBVXDataSet::LocateRecord(const std::string& KeyFields, const platform::Variant& KeyValues,
                               const platform::TLocateOptions& Options) {
    CheckBrowseMode();
    // The search moves the cursor while the buffers stay, so the base must not assume it still
    // stands on the active record.
    CursorPosChanged();
    if (platform::Trim(KeyFields).empty())
        platform::DatabaseError("No fields specified for locate");
    bool Found = false;
    ConsumeAbort([&] {
        std::unique_ptr<TBVXMappedCursorColumns> Columns = FCursor->GetColumnList(KeyFields);
        TBVXContainedCursorColumnValues Values(Columns.get());
        const int32_t N = Values.Count();
        int32_t Supplied = 0;
        if (KeyValues.IsArray()) {
            // Fewer values than fields are allowed and surplus ones are ignored: three fields with
            // two values supply two.
            Supplied = std::min(N, KeyValues.ArrayCount());
            for (int32_t i = 0; i < Supplied; ++i)
                Values.Values[i]->SetAsVariant(KeyValues.GetElement(KeyValues.ArrayLowBound() + i));
        } else if (N > 0) {
            Supplied = 1;
            Values.Values[0]->SetAsVariant(KeyValues);
        }
        int32_t PartialLength = 0;
        // Partial matching concerns the last value supplied, and that only if it is a text and not
        // null. For the values Smith and Jo the length is 2; without the option it stays 0.
        if (Options.Contains(platform::TLocateOption::loPartialKey) && Supplied > 0) {
            TBVXValue& Last = *Values.Values[Supplied - 1];
            if (Last.IsTextKind() && !Last.IsNull())
                PartialLength = static_cast<int32_t>(Last.GetAsString().size());
        }
        Found = FCursor->LocateRow(*Columns, Values, PartialLength,
                                   Options.Contains(platform::TLocateOption::loCaseInsensitive));
    });
    return Found;
}

bool TBVXDataSet::Locate(const std::string& KeyFields, const platform::Variant& KeyValues,
                         const platform::TLocateOptions& Options) {
    DoBeforeScroll();
    // On a miss the buffers are left alone and the same record stays active, although the
    // before-scroll handlers have already run.
    if (!LocateRecord(KeyFields, KeyValues, Options)) return false;
    Resync(platform::TResyncMode());
    DoAfterScroll();
    return true;
}

platform::Variant TBVXDataSet::Lookup(const std::string& KeyFields,
                                      const platform::Variant& KeyValues,
                                      const std::string& ResultFields) {
    platform::Variant Result = platform::Variant::Null();
    if (!LocateRecord(KeyFields, KeyValues, platform::TLocateOptions())) return Result;
    // No resync follows the search, so the record shown does not change. The found row is read
    // into the temporary buffer, and this state makes the fields read from there.
    const TDataSetState Saved = SetTempState(TDataSetState::dsCalcFields);
    try {
        TRecordBuffer Temp = TempBuffer();
        FCursor->GetCurrentRow(RowOf(Temp), false);
        // The fields now read the temporary buffer, as CalcBuffer.
        CalculateFields(Temp);
        std::vector<platform::Variant> Values;
        for (const std::string& Name : platform::SplitFieldNames(ResultFields))
            Values.push_back(FieldByName(Name)->Value());
        // One result field gives its plain value; several give an array in the order they were
        // named.
        Result = Values.size() == 1 ? Values[0] : platform::VarArrayOf(Values);
    } catch (...) {
        // Left in the calculation state, the fields would go on reading the temporary buffer
        // instead of the active record.
        RestoreState(Saved);
        throw;
    }
    RestoreState(Saved);
    return Result;
}

// ---- provider ----

std::unique_ptr<platform::EUpdateError> TBVXDataSet::PSGetUpdateException(
    const std::exception& E, const platform::EUpdateError* Prev) {
    const auto* Engine = dynamic_cast<const EBVXException*>(&E);
    if (!Engine) return nullptr;
    // Carries the code of the error before it in the chain, or 0 when there is none.
    return std::make_unique<platform::EUpdateError>(Engine->Message(), Engine->ErrorCode,
                                                    Prev ? Prev->ErrorCode() : 0);
}

void TBVXDataSet::PSReset() {
    if (FCursor) ConsumeAbort([&] { FCursor->Refresh(); });
}

bool TBVXDataSet::PSUpdateRecord(TUpdateKind UpdateKind, platform::TDataSet* /*Delta*/) {
    if (!OnUpdateRecord) return false;
    // Preset to failure, so a handler that leaves Action alone is not taken to have applied the
    // update.
    TUpdateAction Action = TUpdateAction::uaFail;
    OnUpdateRecord(this, UpdateKind, Action);
    return Action == TUpdateAction::uaApplied;
}

// ---- published properties ----

const platform::TPropList& TBVXDataSet::PublishedProperties() const {
    using C = TBVXDataSet;
    static const platform::TPropList kList = [] {
        // Starts from the plain component's list rather than the platform dataset's. The list is
        // built once and shared by the instances, which works because the getters and setters take
        // the object as an argument.
        platform::TPropList L = platform::TComponent(nullptr).PublishedProperties();
        platform::TPropInfo Active = FlagProp<C>(
            "Active", [](const C& D) { return D.Active(); }, [](C& D, bool V) { D.SetActive(V); },
            false);
        Active.Stored = [](const platform::TPersistent& P) {
            // An open dataset is stored as open only while an engine instance exists and its
            // StoreActive is set.
            const TBVXEngineInstance* E = TBVXEngine::Instance();
            return static_cast<const C&>(P).Active() && E && E->StoreActive;
        };
        L.push_back(std::move(Active));
        L.push_back(FlagProp<C>(
            "AutoCalcFields", [](const C& D) { return D.AutoCalcFields(); },
            [](C& D, bool V) { D.SetAutoCalcFields(V); }, true));
        L.push_back(FlagProp<C>(
            "CopyOnAppend", [](const C& D) { return D.CopyOnAppend(); },
            [](C& D, bool V) { D.SetCopyOnAppend(V); }, false));
        L.push_back(TextProp<C>(
            "Filter", [](const C& D) { return D.Filter(); },
            [](C& D, const std::string& V) { D.SetFilter(V); }));
        L.push_back(FlagProp<C>(
            "Filtered", [](const C& D) { return D.Filtered(); },
            [](C& D, bool V) { D.SetFilteredValue(V); }, false));
        // The options as bits: 1 case-insensitive, 2 no partial compare.
        L.push_back(NumberProp<C>(
            "FilterOptions",
            [](const C& D) {
                // Both options together give 3. The setter reads the same two bits and ignores
                // higher ones.
                int32_t Bits = 0;
                if (D.FilterOptions().Contains(platform::TFilterOption::foCaseInsensitive))
                    Bits |= 1;
                if (D.FilterOptions().Contains(platform::TFilterOption::foNoPartialCompare))
                    Bits |= 2;
                return Bits;
            },
            [](C& D, int32_t V) {
                platform::TFilterOptions O;
                if (V & 1) O.Include(platform::TFilterOption::foCaseInsensitive);
                if (V & 2) O.Include(platform::TFilterOption::foNoPartialCompare);
                D.SetFilterOptionsValue(O);
            },
            0));
        return L;
    }();
    return kList;
}

}  // namespace dbengine
