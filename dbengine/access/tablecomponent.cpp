// The table component: opening a table cursor by schema-qualified name, the
// index selection and definitions, key buffers for searches and ranges, and
// the master link that ranges a detail table by its master's record.
#include "dbengine/access/tablecomponent.h"

#include <string>
#include <utility>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/componentprops.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/engine.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/rowvalues.h"
#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "platform/data/provider.h"
#include "platform/system/filer.h"
#include "platform/system/streams.h"

namespace dbengine {

using platform::TDataSetState;

namespace {

bool Reading(const platform::TComponent& C) {
    return C.ComponentState().Contains(platform::TComponentStateItem::csReading);
}

// Builds the semicolon-separated lists that index definitions hold: "A" and then "B" give "A;B".
// The separator depends on the list being non-empty, so a first name gets none in front.
void AppendName(std::string& List, const std::string& Name) {
    if (!List.empty()) List += ';';
    List += Name;
}

// ---- definitions as binary data ----
//
// Field definitions: an int32 count, then per definition its name, the
// field type's ordinal (1 byte), Size and Precision (int32 each) and the
// attributes as a bit mask (1 byte). Index definitions: an int32 count,
// then per definition its name, Fields, DescFields, CaseInsFields and the
// options as a bit mask (1 byte). A text is an int32 length and its bytes;
// integers are little-endian.

constexpr uint8_t kLastFieldType = static_cast<uint8_t>(platform::TFieldType::ftGuid);

// Shifting an unsigned value keeps the result independent of the machine's byte order and well
// defined for negatives; 258 goes out as the bytes 2, 1, 0, 0.
void PutInt32(platform::TStream& Stream, int32_t Value) {
    uint8_t Bytes[4];
    for (int i = 0; i < 4; ++i)
        Bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(Value) >> (8 * i));
    Stream.WriteBuffer(Bytes, 4);
}

void PutByte(platform::TStream& Stream, uint8_t Value) {
    Stream.WriteBuffer(&Value, 1);
}

// The length counts bytes, not characters. An empty text is four zero bytes and nothing more,
// which is what TDefReader::Text expects back.
void PutText(platform::TStream& Stream, const std::string& Text) {
    PutInt32(Stream, static_cast<int32_t>(Text.size()));
    if (!Text.empty()) Stream.WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
}

// Reads what PutInt32, PutByte and PutText wrote, refusing data that ends
// early or claims more than is left.
class TDefReader {
  public:
    TDefReader(platform::TStream& AStream, const char* AWhat) : Stream(AStream), What(AWhat) {}

    int64_t Left() { return Stream.Size() - Stream.Position(); }
    // Throws unless Count more bytes can be read. A negative Count is refused too, and that is how
    // a negative text length or item count is caught, since neither caller tests for it.
    void Need(int64_t Count) {
        if (Count < 0 || Count > Left())
            throw platform::EReadError(std::string("Invalid component stream: ") + What);
    }
    uint8_t Byte() {
        Need(1);
        uint8_t Value = 0;
        Stream.ReadBuffer(&Value, 1);
        return Value;
    }
    int32_t Int32() {
        Need(4);
        uint8_t Bytes[4];
        Stream.ReadBuffer(Bytes, 4);
        uint32_t Value = 0;
        for (int i = 0; i < 4; ++i) Value |= static_cast<uint32_t>(Bytes[i]) << (8 * i);
        return static_cast<int32_t>(Value);
    }
    // A count of items each taking at least MinBytes.
    int32_t Count(int32_t MinBytes) {
        const int32_t N = Int32();
        // The product is taken in 64 bits: a claimed count of 200,000,000 items of 14 bytes is
        // 2,800,000,000, which would overflow an int32 and could slip past the check.
        Need(static_cast<int64_t>(N) * MinBytes);
        return N;
    }
    std::string Text() {
        const int32_t N = Int32();
        // Checked before the string is allocated, so a damaged length cannot ask for more memory
        // than the stream has bytes left.
        Need(N);
        std::string Value(static_cast<size_t>(N), '\0');
        if (N > 0) Stream.ReadBuffer(Value.data(), N);
        return Value;
    }
    [[noreturn]] void Invalid() {
        throw platform::EReadError(std::string("Invalid component stream: ") + What);
    }

  private:
    // Held by reference, so the stream must outlive the reader. Each read moves its position, and
    // the order of calls has to follow the order of writing.
    platform::TStream& Stream;
    // The pointer is kept, not the text; the callers pass string literals, which live long enough.
    const char* What;
};

// The order and widths written here must match LoadFieldDefs, as the data carries no tags. The
// field number is not written, because the loader derives it from the position in the list.
void SaveFieldDefs(platform::TStream& Stream, const platform::TFieldDefs& Defs) {
    PutInt32(Stream, Defs.Count());
    for (int32_t i = 0; i < Defs.Count(); ++i) {
        const platform::TFieldDef& Def = *Defs.Items(i);
        PutText(Stream, Def.Name());
        PutByte(Stream, static_cast<uint8_t>(Def.DataType()));
        PutInt32(Stream, Def.Size());
        PutInt32(Stream, Def.Precision());
        PutByte(Stream, static_cast<uint8_t>(Def.Attributes().ToMask()));
    }
}

// The whole list is read before any of it replaces Defs.
void LoadFieldDefs(platform::TStream& Stream, platform::TFieldDefs& Defs) {
    TDefReader In(Stream, "field definitions");
    platform::TFieldDefs Read;
    // 14 is the least a definition can take: 4 bytes of name length, 1 for the type, 4 for Size, 4
    // for Precision and 1 for the attributes. A change of the layout must change this number as
    // well.
    const int32_t Count = In.Count(14);
    for (int32_t i = 0; i < Count; ++i) {
        const std::string Name = In.Text();
        const uint8_t Type = In.Byte();
        const int32_t Size = In.Int32();
        const int32_t Precision = In.Int32();
        const uint8_t Attributes = In.Byte();
        // The type byte is checked before it is cast to the enum, so an ordinal past the last
        // known field type never becomes a TFieldType.
        if (Type > kLastFieldType || Size < 0 || Precision < 0) In.Invalid();
        platform::TFieldDef* Def = Read.AddFieldDef();
        Def->SetName(Name);
        Def->SetDataType(static_cast<platform::TFieldType>(Type));
        Def->SetSize(Size);
        Def->SetPrecision(Precision);
        Def->SetAttributes(platform::TFieldAttributes::FromMask(Attributes));
        // Field numbers count from 1 in list order; KeyField and GetIsIndexField rely on the same
        // offset between a field number and a cursor column's position.
        Def->SetFieldNo(i + 1);
    }
    Defs.Assign(&Read);
}

void SaveIndexDefs(platform::TStream& Stream, const platform::TIndexDefs& Defs) {
    PutInt32(Stream, Defs.Count());
    for (int32_t i = 0; i < Defs.Count(); ++i) {
        const platform::TIndexDef& Def = *Defs.Items(i);
        PutText(Stream, Def.Name());
        PutText(Stream, Def.Fields());
        PutText(Stream, Def.DescFields());
        PutText(Stream, Def.CaseInsFields());
        PutByte(Stream, static_cast<uint8_t>(Def.Options().ToMask()));
    }
}

void LoadIndexDefs(platform::TStream& Stream, platform::TIndexDefs& Defs) {
    TDefReader In(Stream, "index definitions");
    platform::TIndexDefs Read;
    // 17 is an index definition with four empty texts, 4 bytes of length each, and 1 byte of
    // options.
    const int32_t Count = In.Count(17);
    for (int32_t i = 0; i < Count; ++i) {
        platform::TIndexDef* Def = Read.AddIndexDef();
        Def->SetName(In.Text());
        Def->SetFields(In.Text());
        Def->SetDescFields(In.Text());
        Def->SetCaseInsFields(In.Text());
        Def->SetOptions(platform::TIndexOptions::FromMask(In.Byte()));
    }
    // Reached after the last definition was read, so data that ends early throws with Defs still
    // untouched.
    Defs.Assign(&Read);
}

}  // namespace

TBVXTable::TBVXTable(platform::TComponent* AOwner) : TBVXDBDataSet(AOwner) {
    // Filling on demand: an update of the list comes back to ReadIndexDefs, which takes the
    // definitions from the open cursor or from a temporary one.
    FIndexDefs.OnUpdate = [this](platform::TDefCollection*) { ReadIndexDefs(); };
    // A change of either list that the table did not make itself from its
    // cursor marks the definitions as the form's to keep.
    FIndexDefs.OnChange = [this](platform::TDefCollection*) {
        if (!FFillingDefs) FStoreDefs = true;
    };
    FieldDefs().OnChange = [this](platform::TDefCollection*) {
        if (!FFillingDefs) FStoreDefs = true;
    };
    FMasterLink = std::make_unique<platform::TMasterDataLink>(this);
    FMasterLink->OnMasterChange = [this](platform::TObject*) { MasterChanged(); };
    FMasterLink->OnMasterDisable = [this](platform::TObject*) { MasterDisabled(); };
}

TBVXTable::~TBVXTable() {
    try {
        // Closed here rather than left to the base destructor, because virtual calls still reach
        // this class's overrides while this body runs. An exception must not leave a destructor,
        // as that would end the program.
        Close();
    } catch (...) {
        // The table goes all the same.
    }
    FMasterLink->SetDataSource(nullptr);
}

const platform::TComponentClass& TBVXTable::ComponentClass() {
    static const platform::TComponentClass kClass(
        "TBVXTable", nullptr,
        platform::MakeFactory<TBVXTable, platform::TComponent, platform::TComponent*>());
    return kClass;
}

std::string TBVXTable::EngineVersion() const {
    return BVX_ENGINE_VERSION_TEXT;
}

// ---- opening ----

void TBVXTable::SplitTableName(std::string& Schema, std::string& Table) const {
    // The first dot splits the name: "sales.orders" gives schema "sales" and table "orders", while
    // "a.b.c" gives "a" and "b.c". Without a dot the schema is passed on empty.
    const size_t Dot = FTableName.find('.');
    if (Dot == std::string::npos) {
        Schema.clear();
        Table = FTableName;
    } else {
        Schema = FTableName.substr(0, Dot);
        Table = FTableName.substr(Dot + 1);
    }
}

// Opens a new cursor that the caller owns; FCursor is not touched. The result can be null when
// ConsumeAbort returns without the open having finished, so callers test it before use.
std::unique_ptr<TBVXCursor> TBVXTable::OpenTableCursor(bool AExclusive, bool AReadOnly) {
    if (FTableName.empty()) platform::DatabaseError("Missing table name");
    std::string Schema;
    std::string Table;
    SplitTableName(Schema, Table);
    std::unique_ptr<TBVXCursor> Cursor;
    ConsumeAbort([&] {
        Cursor = Database()->DatabaseManager()->OpenTable(Schema, Table, AExclusive, AReadOnly);
    });
    return Cursor;
}

// Gives the cursor the table will run on. One supplied by the base class is returned as it is,
// without the table name, the open modes or the index selection being applied here.
std::unique_ptr<TBVXCursor> TBVXTable::CreateHandle() {
    if (std::unique_ptr<TBVXCursor> Supplied = TBVXDBDataSet::CreateHandle()) return Supplied;
    if (FTableName.empty()) platform::DatabaseError("Missing table name");
    // Definitions left from an earlier opening may describe another table. Marking them stale
    // makes ResolveIndexName refill them from the cursor opened below when the index is chosen by
    // fields.
    FIndexDefs.SetUpdated(false);
    std::unique_ptr<TBVXCursor> Cursor = OpenTableCursor(FExclusive, FReadOnly);
    if (!Cursor) return nullptr;
    // The cursor decides what mode it got, and GetCanModify goes by this value afterwards.
    FReadOnly = Cursor->ReadOnly;
    // The new cursor is handed over explicitly because it is not FCursor yet; with a null argument
    // the lookup would go through UpdateIndexDefs instead.
    const std::string Name = ResolveIndexName(FIndexText, FIndexByFields, Cursor.get());
    // An empty name means no selection, and the cursor stays on the order it opened with.
    if (!Name.empty()) ConsumeAbort([&] { Cursor->SetActiveIndexName(Name); });
    return Cursor;
}

void TBVXTable::InternalInitFieldDefs() {
    // The earlier value is put back instead of false, so a call made while definitions are already
    // being filled does not end that outer fill's protection against setting FStoreDefs.
    const bool WasFilling = FFillingDefs;
    FFillingDefs = true;
    try {
        InitFieldDefsFromTable();
    } catch (...) {
        FFillingDefs = WasFilling;
        throw;
    }
    FFillingDefs = WasFilling;
}

// On an open table the base class reads the definitions from FCursor. On a closed one a temporary
// cursor is placed in FCursor for the length of the call and removed again on both the normal and
// the failing path.
void TBVXTable::InitFieldDefsFromTable() {
    if (FCursor) {
        TBVXDBDataSet::InternalInitFieldDefs();
        return;
    }
    SetDBFlag(BVX_DBFLAG_FIELDDEFS, true);
    try {
        if (FTableName.empty()) platform::DatabaseError("Missing table name");
        ConsumeAbort([&] {
            // Shared and read-only whatever the table's own settings are, since reading
            // definitions needs no more than that.
            FCursor = OpenTableCursor(false, true);
            if (FCursor) TBVXDBDataSet::InternalInitFieldDefs();
        });
    } catch (...) {
        // FCursor must not stay set on a closed table: ReadIndexDefs, ResetCursorRange and others
        // take a non-null cursor as the open one. The flag is dropped after the cursor has gone.
        FCursor.reset();
        SetDBFlag(BVX_DBFLAG_FIELDDEFS, false);
        throw;
    }
    FCursor.reset();
    SetDBFlag(BVX_DBFLAG_FIELDDEFS, false);
}

// ---- index definitions ----

void TBVXTable::FillIndexDefs(TBVXCursor& Cursor) {
    // Keeps the OnChange handler from taking these changes for the form's own and setting
    // FStoreDefs. Both exits below switch it off again.
    FFillingDefs = true;
    try {
        // The list is rebuilt from scratch, so pointers to earlier TIndexDef items must not be
        // kept across a refill.
        FIndexDefs.Clear();
        TBVXCursorIndexes& Indexes = *Cursor.Indexes;
        for (int32_t i = 0; i < Indexes.Count; ++i) {
            TBVXIndex& Index = *Indexes.GetItem(i);
            // Hidden and text indexes are left out, so they cannot be found by fields or offered
            // as a key or default order.
            if (Index.Hidden || Index.IndexType == itTextIndex) continue;
            std::string Fields;
            std::string Desc;
            std::string CaseIns;
            // Builds three parallel lists in key order. An index on A descending and B
            // case-insensitive gives Fields "A;B", DescFields "A" and CaseInsFields "B".
            for (int32_t c = 0; c < Index.Columns->Count; ++c) {
                TBVXIndexColumn& Key = *Index.Columns->GetItem(c);
                TBVXColumn* Column = Key.GetColumn();
                const std::string Name = Column ? Column->Name : std::string();
                AppendName(Fields, Name);
                if (Key.Descending) AppendName(Desc, Name);
                if (IsBitSet(static_cast<uint32_t>(Key.Collation), COLLATION_CASE_INSENSITIVE_BIT))
                    AppendName(CaseIns, Name);
            }
            platform::TIndexOptions Options;
            // A primary key is marked ixPrimary but not ixUnique. Code that accepts either kind
            // has to test for both, as PSGetDefaultOrder does.
            if (Index.IndexType == itPrimaryKey) Options.Include(platform::TIndexOption::ixPrimary);
            if (Index.IndexType == itUnique) Options.Include(platform::TIndexOption::ixUnique);
            platform::TIndexDef* Def = FIndexDefs.Add(Index.Name, Fields, Options);
            Def->SetDescFields(Desc);
            Def->SetCaseInsFields(CaseIns);
        }
    } catch (...) {
        FFillingDefs = false;
        throw;
    }
    FFillingDefs = false;
}

// Fills FIndexDefs from the open cursor, or from a temporary shared read-only one when the table
// is closed. The database flag is raised for the whole read and dropped on failure too.
void TBVXTable::ReadIndexDefs() {
    SetDBFlag(BVX_DBFLAG_INDEXDEFS, true);
    try {
        ConsumeAbort([&] {
            // Comes before the test of FCursor. InitFieldDefsFromTable borrows FCursor on a closed
            // table but resets it before returning, so the test below still tells open from
            // closed.
            FieldDefs().Update();
            if (FCursor) {
                FillIndexDefs(*FCursor);
                // Leaves the lambda only; the flag is still cleared at the end of the method.
                return;
            }
            std::unique_ptr<TBVXCursor> Temporary = OpenTableCursor(false, true);
            if (Temporary) FillIndexDefs(*Temporary);
        });
    } catch (...) {
        SetDBFlag(BVX_DBFLAG_INDEXDEFS, false);
        throw;
    }
    SetDBFlag(BVX_DBFLAG_INDEXDEFS, false);
}

void TBVXTable::UpdateIndexDefs() {
    FIndexDefs.Update();
}

// ---- the index selection ----

std::string TBVXTable::ResolveIndexName(const std::string& Text, bool ByFields, TBVXCursor* Using) {
    // A text that is already an index name, or is empty, needs no lookup. A field list such as
    // "City;Name" is turned into the name of the index over those fields, because the cursor is
    // switched by name.
    if (Text.empty() || !ByFields) return Text;
    if (!FIndexDefs.Updated()) {
        if (Using) {
            FillIndexDefs(*Using);
            // FillIndexDefs does not mark the list itself. Without this the next lookup would fill
            // it again.
            FIndexDefs.SetUpdated(true);
        } else {
            UpdateIndexDefs();
        }
    }
    return FIndexDefs.FindIndexForFields(Text)->Name();
}

// Must follow each change of the active index: KeyField and SetKeyFields check against this count.
// With no active index it is 0, which makes both refuse.
void TBVXTable::ComputeKeyInfo() {
    TBVXIndex* Index = FCursor ? FCursor->ActiveIndex() : nullptr;
    FKeyFieldCount = Index ? Index->Columns->Count : 0;
}

// Both index properties end here and share FIndexText; ByFields tells whether that text is a field
// list or a name. On a closed table the choice is just stored, and CreateHandle resolves it at
// opening.
void TBVXTable::SetIndex(const std::string& Value, bool ByFields) {
    if (Active()) CheckBrowseMode();
    if (Value == FIndexText && ByFields == FIndexByFields) return;
    if (Active()) {
        // Resolved before anything is changed, so a lookup that throws leaves the range and the
        // present index in place.
        const std::string Name = ResolveIndexName(Value, ByFields, FCursor.get());
        // The order matters. A range is made of the old index's key values, so it goes first; then
        // the cursor is put on the current record, the index is switched, the key columns are
        // counted again, and the master's range is rebuilt over the new key.
        ResetCursorRange();
        UpdateCursorPos();
        SwitchIndex(Name);
        ComputeKeyInfo();
        CheckMasterRange();
    }
    // Stored after the switch went through, so an exception above leaves the properties naming the
    // old selection.
    FIndexText = Value;
    FIndexByFields = ByFields;
    if (Active()) Resync(platform::TResyncMode());
}

void TBVXTable::SetIndexName(const std::string& Value) {
    SetIndex(Value, false);
}

void TBVXTable::SetIndexFieldNames(const std::string& Value) {
    // An empty list is stored as an empty name, so clearing either property leaves the same state
    // and a later comparison in SetIndex sees them as equal.
    SetIndex(Value, !Value.empty());
}

// Finds the field behind key column Index, counted from 0, in two steps: key column to cursor
// column through the shared table column, then cursor column to field by number. A match at cursor
// column 2 looks for FieldNo 3.
platform::TField* TBVXTable::KeyField(int32_t Index) {
    // Also covers a table without an active index: the count is then 0, so the line below never
    // follows a null index.
    if (Index < 0 || Index >= FKeyFieldCount) platform::DatabaseError("Field index out of range");
    TBVXIndexColumn& Key = *FCursor->ActiveIndex()->Columns->GetItem(Index);
    TBVXColumn* Column = Key.GetColumn();
    int32_t Shown = -1;
    for (int32_t i = 0; Column && i < FCursor->CursorColumns->Count; ++i)
        if (FCursor->CursorColumns->GetItem(i)->GetSourceColumn() == Column) Shown = i;
    // The key column may not be among the cursor's columns, or the key part may have no column at
    // all, which is reported as __RowID.
    if (Shown < 0)
        platform::DatabaseError("Cannot access index field '" +
                                (Column ? Column->Name : std::string("__RowID")) + "'");
    // A second search is needed because the cursor can have a column for which the data set has no
    // field object.
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (Fields()[i]->FieldNo() == Shown + 1) return Fields()[i];
    platform::DatabaseError("Cannot access index field '" + FieldDefs().Items(Shown)->Name() + "'");
}

bool TBVXTable::GetIsIndexField(const platform::TField* Field) {
    // A number of 0 or less has no cursor column behind it, and the lookup below would use a
    // negative position.
    if (Field->FieldNo() <= 0 || !FCursor) return false;
    TBVXIndex* Index = FCursor->ActiveIndex();
    if (!Index || Field->FieldNo() > FCursor->CursorColumns->Count) return false;
    TBVXColumn* Column = FCursor->CursorColumns->GetItem(Field->FieldNo() - 1)->GetSourceColumn();
    for (int32_t i = 0; i < Index->Columns->Count; ++i)
        if (Index->Columns->GetItem(i)->GetColumn() == Column) return true;
    return false;
}

// ---- key buffers ----

void TBVXTable::AllocateKeyBuffers(TKeyBuffers& Buffers) {
    for (TKeyBuffer& Buffer : Buffers) {
        Buffer.Record = AllocRecordBuffer();
        ClearKeyBuffer(Buffer);
    }
}

// The records go back to FreeRecordBuffer and the entries are reset, so no entry keeps a pointer
// to a released record.
void TBVXTable::FreeKeyBuffers(TKeyBuffers& Buffers) {
    for (TKeyBuffer& Buffer : Buffers) {
        FreeRecordBuffer(Buffer.Record);
        Buffer = TKeyBuffer();
    }
}

// Brings a buffer to its neutral state. A FieldCount of 0 does not mean an empty key: LoadKey
// takes it as the whole key.
void TBVXTable::ClearKeyBuffer(TKeyBuffer& Buffer) {
    Buffer.Modified = false;
    Buffer.FieldCount = 0;
    BufferRow(Buffer.Record).RowValues->SetAllNull();
}

// Copies contents, not the record pointer, so each buffer keeps its own record and both must be
// allocated. The target's old values are cleared before the assignment.
void TBVXTable::CopyKeyBuffer(const TKeyBuffer& From, TKeyBuffer& To) {
    To.Modified = From.Modified;
    To.FieldCount = From.FieldCount;
    TBVXCursorRow& Target = BufferRow(To.Record);
    Target.ClearValues();
    Target.Assign(BufferRow(From.Record));
}

// Turns the field values in the buffer's row into key values for the active index. Two fields set
// on a three-column index pass 2, a partial key; 0 passes -1. The result lives in the row and is
// rebuilt by the next call for the same buffer, so it is not for keeping.
TBVXKeyValues& TBVXTable::LoadKey(TKeyBuffer& Buffer) {
    TBVXCursorRow& Row = BufferRow(Buffer.Record);
    FCursor->BuildRowKeyValues(Row, Buffer.FieldCount == 0 ? -1 : Buffer.FieldCount);
    return *Row.KeyValues;
}

bool TBVXTable::SameKeyBuffers(TKeyBuffer& A, TKeyBuffer& B) {
    // A key of one field and a key of two are different ranges whatever their values, so this
    // settles the matter before any key values are built.
    if (A.Modified != B.Modified || A.FieldCount != B.FieldCount) return false;
    TBVXKeyValues& KA = LoadKey(A);
    TBVXKeyValues& KB = LoadKey(B);
    return KA.Count() == KB.Count() && KA.Compare(KB, 0, false) == 0;
}

// Puts Values into a key buffer by position, the first into the first key column. More values than
// key columns make KeyField throw, and the data set's state is restored in that case too.
void TBVXTable::SetKeyFields(TKeyIndex Which, const std::vector<platform::Variant>& Values) {
    if (FKeyFieldCount == 0) platform::DatabaseError("No fields defined for the current index");
    TKeyBuffer& Buffer = FKeys[static_cast<size_t>(Which)];
    // In this state GetActiveRecordBuffer hands out FKeyBuffer's record, so setting a field below
    // writes into the key buffer and not into the current row.
    const TDataSetState Saved = SetTempState(TDataSetState::dsSetKey);
    try {
        ClearKeyBuffer(Buffer);
        FKeyBuffer = &Buffer;
        for (size_t i = 0; i < Values.size(); ++i)
            KeyField(static_cast<int32_t>(i))->SetAsVariant(Values[i]);
        Buffer.Modified = Modified();
        // Fewer values than key columns make a partial key: one value on a two-column index
        // searches by the first column alone.
        Buffer.FieldCount = static_cast<int32_t>(Values.size());
    } catch (...) {
        RestoreState(Saved);
        throw;
    }
    RestoreState(Saved);
}

// Starts an edit of a key buffer that lasts until Post or Cancel. The old contents go to kiSave
// for Cancel, and the buffer itself starts out cleared. There is a single kiSave, so one key edit
// at a time can be undone.
void TBVXTable::EditKeyBuffer(TKeyIndex Which) {
    CheckBrowseMode();
    TKeyBuffer& Buffer = FKeys[static_cast<size_t>(Which)];
    FKeyBuffer = &Buffer;
    CopyKeyBuffer(Buffer, FKeys[kiSave]);
    ClearKeyBuffer(Buffer);
    SetState(TDataSetState::dsSetKey);
    SetModified(Buffer.Modified);
    DataEvent(platform::TDataEvent::deDataSetChange, 0);
}

// Ends what EditKeyBuffer began. The values were written straight into the key buffer, so a commit
// just records whether something was set, while a cancel copies the saved contents back.
void TBVXTable::EndKeyEdit(bool Commit) {
    // Sent while the state is still dsSetKey, so whatever listeners write in answer lands in the
    // key buffer.
    DataEvent(platform::TDataEvent::deCheckBrowseMode, 0);
    if (Commit)
        FKeyBuffer->Modified = Modified();
    else
        CopyKeyBuffer(FKeys[kiSave], *FKeyBuffer);
    SetState(TDataSetState::dsBrowse);
    DataEvent(platform::TDataEvent::deDataSetChange, 0);
}

void TBVXTable::SetRangeStart() {
    EditKeyBuffer(kiRangeStart);
}

void TBVXTable::SetRangeEnd() {
    EditKeyBuffer(kiRangeEnd);
}

void TBVXTable::Post() {
    if (State() == TDataSetState::dsSetKey) {
        // Collects pending input from controls before the key edit is closed. Nothing is written
        // to the table in this state.
        UpdateRecord();
        EndKeyEdit(true);
        return;
    }
    TBVXDBDataSet::Post();
}

void TBVXTable::Cancel() {
    if (State() == TDataSetState::dsSetKey) {
        EndKeyEdit(false);
        return;
    }
    TBVXDBDataSet::Cancel();
}

// The switch that makes key editing work: in dsSetKey, field access is directed to the selected
// key buffer, otherwise to the base class's choice. After FreeCursorData there is no key buffer
// and the result is null.
platform::TRecordBuffer TBVXTable::GetActiveRecordBuffer() {
    if (State() == TDataSetState::dsSetKey) return FKeyBuffer ? FKeyBuffer->Record : nullptr;
    return TBVXDBDataSet::GetActiveRecordBuffer();
}

// ---- searches ----

bool TBVXTable::FindKey(const std::vector<platform::Variant>& KeyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, KeyValues);
    return GotoKey();
}

// Searches with whatever kiLookup holds, which FindKey fills first. When nothing matches, the data
// set is not resynchronised and no after-scroll event is raised, although the before-scroll event
// has already run.
bool TBVXTable::GotoKey() {
    CheckBrowseMode();
    DoBeforeScroll();
    // The search moves the cursor away from the record the data set shows, so the known position
    // is given up beforehand.
    CursorPosChanged();
    bool Found = false;
    ConsumeAbort([&] { Found = FCursor->FindKey(LoadKey(FKeys[kiLookup]), false, false); });
    if (!Found) return false;
    Resync(platform::TResyncMode());
    DoAfterScroll();
    return true;
}

// ---- ranges ----

bool TBVXTable::SetCursorRange() {
    // Compares the wanted range with the one in force and does nothing when they agree. The false
    // result lets ApplyRange leave the current record alone.
    if (SameKeyBuffers(FKeys[kiRangeStart], FKeys[kiCurRangeStart]) &&
        SameKeyBuffers(FKeys[kiRangeEnd], FKeys[kiCurRangeEnd]))
        return false;
    ConsumeAbort([&] {
        TBVXKeyValues& Start = LoadKey(FKeys[kiRangeStart]);
        TBVXKeyValues& End = LoadKey(FKeys[kiRangeEnd]);
        FCursor->SetRange(Start, End);
        // Recorded after SetRange has returned. If it throws, the buffers still describe the old
        // range and the next call tries again.
        CopyKeyBuffer(FKeys[kiRangeStart], FKeys[kiCurRangeStart]);
        CopyKeyBuffer(FKeys[kiRangeEnd], FKeys[kiCurRangeEnd]);
    });
    return true;
}

bool TBVXTable::ResetCursorRange() {
    if (!FCursor || !FCursor->GetRangeActive()) return false;
    ConsumeAbort([&] { FCursor->CancelRange(); });
    // With these cleared, the next SetCursorRange sees a difference and applies the range. The
    // wanted start and end are kept, so ApplyRange can bring back a range that was cancelled.
    ClearKeyBuffer(FKeys[kiCurRangeStart]);
    ClearKeyBuffer(FKeys[kiCurRangeEnd]);
    return true;
}

void TBVXTable::ApplyRange() {
    CheckBrowseMode();
    if (SetCursorRange()) First();
}

void TBVXTable::CancelRange() {
    CheckBrowseMode();
    // Puts the cursor on the current record while the range still holds, so that the resync below
    // can stay on that record once the range is gone.
    UpdateCursorPos();
    if (ResetCursorRange()) Resync(platform::TResyncMode());
}

// ---- the master ----

void TBVXTable::SetLinkRanges(const std::vector<platform::TField*>& MasterFieldList) {
    // Writes the master's values into the key buffer as if typed, the first master field into the
    // first key column, then uses the same key as the end. A master value of 7 on an index over
    // two columns gives start 7 and end 7 with FieldCount 1, which takes in the rows whose first
    // column is 7.
    const TDataSetState Saved = SetTempState(TDataSetState::dsSetKey);
    try {
        TKeyBuffer& Start = FKeys[kiRangeStart];
        ClearKeyBuffer(Start);
        FKeyBuffer = &Start;
        for (size_t i = 0; i < MasterFieldList.size(); ++i)
            KeyField(static_cast<int32_t>(i))->SetAsVariant(MasterFieldList[i]->AsVariant());
        // Set outright, so a link range differs from a cleared current-range buffer at the first
        // test in SameKeyBuffers, even if the master's values are null.
        Start.Modified = true;
        Start.FieldCount = static_cast<int32_t>(MasterFieldList.size());
        CopyKeyBuffer(Start, FKeys[kiRangeEnd]);
    } catch (...) {
        RestoreState(Saved);
        throw;
    }
    RestoreState(Saved);
}

// Ranges the table by its master without moving to the first record as ApplyRange does; SetIndex,
// for one, resynchronises afterwards by itself.
void TBVXTable::CheckMasterRange() {
    if (!FMasterLink->Active() || FMasterLink->Fields().empty()) return;
    SetLinkRanges(FMasterLink->Fields());
    SetCursorRange();
}

void TBVXTable::MasterChanged() {
    // A closed detail takes its range from the master when it opens.
    if (!Active()) return;
    CheckBrowseMode();
    SetLinkRanges(FMasterLink->Fields());
    ApplyRange();
}

void TBVXTable::MasterDisabled() {
    try {
        CancelRange();
    } catch (...) {
        // A master that goes leaves the detail as it is.
    }
}

void TBVXTable::SetMasterSource(platform::TDataSource* Value) {
    // Tested before the link changes, so a refused source leaves the old one in place. A ring of
    // masters would have each table's change set off the next without end.
    if (LinksBackTo(Value, this)) platform::DatabaseError("Circular data links are not allowed");
    FMasterLink->SetDataSource(Value);
}

// The lists pair up by position but need not be equally long: the detail list takes the fields of
// the whole index. Without an index to go by, the detail list stays empty while the master list is
// filled.
void TBVXTable::GetDetailLinkFields(std::vector<platform::TField*>& MasterFieldList,
                                    std::vector<platform::TField*>& DetailFieldList) {
    MasterFieldList.clear();
    DetailFieldList.clear();
    platform::TDataSet* Master = MasterSource() ? MasterSource()->DataSet() : nullptr;
    if (!Master || MasterFields().empty()) return;
    for (const std::string& Name : platform::SplitFieldNames(MasterFields()))
        MasterFieldList.push_back(Master->FieldByName(Name));
    UpdateIndexDefs();
    platform::TIndexDef* Def = nullptr;
    if (!IndexName().empty())
        Def = FIndexDefs.Find(IndexName());
    else if (!IndexFieldNames().empty())
        Def = FIndexDefs.GetIndexForFields(IndexFieldNames(), false);
    // Falls back to the primary key when no index was selected and also when the selected one was
    // not found, as the loop runs while Def is null.
    for (int32_t i = 0; !Def && i < FIndexDefs.Count(); ++i)
        if (FIndexDefs.Items(i)->Options().Contains(platform::TIndexOption::ixPrimary))
            Def = FIndexDefs.Items(i);
    if (!Def) return;
    for (const std::string& Name : platform::SplitFieldNames(Def->Fields()))
        if (platform::TField* Field = FindField(Name)) DetailFieldList.push_back(Field);
}

void TBVXTable::DoOnNewRecord() {
    // The link values go in before the base class does its part, so the new record already belongs
    // to the master's range by then.
    if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
        const std::vector<platform::TField*>& Master = FMasterLink->Fields();
        for (size_t i = 0; i < Master.size(); ++i)
            KeyField(static_cast<int32_t>(i))->SetAsVariant(Master[i]->AsVariant());
    }
    TBVXDBDataSet::DoOnNewRecord();
}

// ---- cursor data ----

void TBVXTable::AllocateCursorData() {
    // The order matters: CheckMasterRange at the end writes through KeyField, which needs the key
    // column count, and into key buffers that must be allocated.
    ComputeKeyInfo();
    AllocateKeyBuffers(FKeys);
    AllocateKeyBuffers(FKeyCopies);
    FKeyBuffer = &FKeys[kiLookup];
    // Called for its side effect. With a selection by fields it fills stale index definitions from
    // the open cursor; the name itself is not needed here.
    ResolveIndexName(FIndexText, FIndexByFields, FCursor.get());
    CheckMasterRange();
}

void TBVXTable::RecreateCursorRows() {
    // The buffers hold rows made for the old layout, so they are released before the base class
    // rebuilds and allocated anew after it. They come back empty, so keys and range values do not
    // survive. FKeyBuffer stays valid, as the array entries themselves do not move.
    FreeKeyBuffers(FKeys);
    FreeKeyBuffers(FKeyCopies);
    TBVXDBDataSet::RecreateCursorRows();
    if (FCursor) {
        AllocateKeyBuffers(FKeys);
        AllocateKeyBuffers(FKeyCopies);
    }
}

void TBVXTable::FreeCursorData() {
    FreeKeyBuffers(FKeys);
    FreeKeyBuffers(FKeyCopies);
    // Together these two make later use fail cleanly: GetActiveRecordBuffer returns null in
    // dsSetKey, and KeyField refuses each index before it touches the cursor.
    FKeyBuffer = nullptr;
    FKeyFieldCount = 0;
}

// ---- filters ----

void TBVXTable::SuspendFilters() {
    TBVXDBDataSet::SuspendFilters();
    // The master link is taken apart as well, since a move of the master would otherwise set a new
    // range while filters are suspended. ResumeFilters puts both parts back.
    FSavedMasterFields = MasterFields();
    FSavedMasterSource = MasterSource();
    SetMasterFields("");
    SetMasterSource(nullptr);
    if (!FCursor) return;
    for (size_t i = 0; i < FKeys.size(); ++i) {
        // Dropping the master may already have cancelled the range, but ResetCursorRange clears
        // just the current-range buffers. The wanted start and end are still intact here and are
        // what gets saved.
        CopyKeyBuffer(FKeys[i], FKeyCopies[i]);
        ClearKeyBuffer(FKeys[i]);
    }
}

void TBVXTable::ClearFilters() {
    TBVXDBDataSet::ClearFilters();
    // Goes to the cursor directly and leaves the current-range buffers as they are; ResumeFilters
    // clears them before it sets a range again.
    if (FCursor && FCursor->GetRangeActive()) ConsumeAbort([&] { FCursor->CancelRange(); });
}

void TBVXTable::ResumeFilters() {
    TBVXDBDataSet::ResumeFilters();
    // The fields are restored before the source, so the link knows its fields by the time it is
    // attached.
    SetMasterFields(FSavedMasterFields);
    SetMasterSource(FSavedMasterSource);
    if (!FCursor) return;
    for (size_t i = 0; i < FKeys.size(); ++i) CopyKeyBuffer(FKeyCopies[i], FKeys[i]);
    // Forgets which range was last applied. SetCursorRange then compares the restored keys with
    // empty ones, and a range with its Modified flag set is applied again.
    ClearKeyBuffer(FKeys[kiCurRangeStart]);
    ClearKeyBuffer(FKeys[kiCurRangeEnd]);
    SetCursorRange();
}

// ---- properties ----

void TBVXTable::DataEvent(platform::TDataEvent Event, intptr_t Info) {
    // A property change such as a new table name makes the index definitions stale; they are read
    // again at the next use.
    if (Event == platform::TDataEvent::dePropertyChange) FIndexDefs.SetUpdated(false);
    TBVXDBDataSet::DataEvent(Event, Info);
}

bool TBVXTable::GetCanModify() const {
    return TBVXDBDataSet::GetCanModify() && !FReadOnly;
}

void TBVXTable::SetExclusive(bool Value) {
    // Returns before CheckInactive, so assigning the present value to an open table is allowed.
    // SetReadOnly and SetTableName work the same way.
    if (Value == FExclusive) return;
    CheckInactive();
    FExclusive = Value;
}

void TBVXTable::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    CheckInactive();
    FReadOnly = Value;
}

void TBVXTable::SetTableName(const std::string& Value) {
    // While the component is being read from a stream the name is just stored. No event goes out,
    // so index definitions loaded from the same stream are not marked stale.
    if (Reading(*this)) {
        FTableName = Value;
        return;
    }
    if (Value == FTableName) return;
    CheckInactive();
    FTableName = Value;
    DataEvent(platform::TDataEvent::dePropertyChange, 0);
}

void TBVXTable::PSSetCommandText(const std::string& Value) {
    // An empty text is ignored and the table keeps its name.
    if (!Value.empty()) SetTableName(Value);
}

// Tells whether all of an index's fields are among the field definitions. An index over a column
// the data set does not have is of no use as a key or an order to the callers.
bool TBVXTable::FieldsOfTable(const platform::TIndexDef& Def) {
    for (const std::string& Name : platform::SplitFieldNames(Def.Fields()))
        if (!FieldDefs().Find(Name)) return false;
    return true;
}

std::unique_ptr<platform::TIndexDefs> TBVXTable::PSGetIndexDefs(
    const platform::TIndexOptions& IndexTypes) {
    UpdateIndexDefs();
    return platform::GetIndexDefs(FIndexDefs, IndexTypes);
}

// Picks the order in three steps: the selected index, then a primary key, then a unique index,
// passing over those with fields the data set lacks. Null means that none fits.
std::unique_ptr<platform::TIndexDef> TBVXTable::PSGetDefaultOrder() {
    UpdateIndexDefs();
    platform::TIndexDef* Def = nullptr;
    if (!IndexName().empty())
        Def = FIndexDefs.Find(IndexName());
    else if (!IndexFieldNames().empty())
        Def = FIndexDefs.GetIndexForFields(IndexFieldNames(), false);
    if (Def && !FieldsOfTable(*Def)) Def = nullptr;
    // The kinds form the outer loop, so a primary key wins even if a unique index stands before it
    // in the list.
    for (const platform::TIndexOption Kind :
         {platform::TIndexOption::ixPrimary, platform::TIndexOption::ixUnique})
        for (int32_t i = 0; !Def && i < FIndexDefs.Count(); ++i) {
            platform::TIndexDef* Candidate = FIndexDefs.Items(i);
            if (Candidate->Options().Contains(Kind) && FieldsOfTable(*Candidate)) Def = Candidate;
        }
    if (!Def) return nullptr;
    // The caller gets a copy of its own, because the items of FIndexDefs are cleared whenever the
    // list is filled again.
    auto Copy = std::make_unique<platform::TIndexDef>(nullptr);
    Copy->Assign(Def);
    return Copy;
}

// Key fields that the platform can tell from the data set come first; otherwise the first unique
// index with all its fields present supplies them. The result is empty if there is none.
std::string TBVXTable::PSGetKeyFields() {
    std::string Keys = platform::GetKeyFields(*this);
    if (!Keys.empty()) return Keys;
    UpdateIndexDefs();
    for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
        const platform::TIndexDef& Def = *FIndexDefs.Items(i);
        if (Def.Options().Contains(platform::TIndexOption::ixUnique) && FieldsOfTable(Def))
            return Def.Fields();
    }
    return std::string();
}

void TBVXTable::DefineProperties(platform::TFiler& Filer) {
    TBVXDBDataSet::DefineProperties(Filer);
    // The condition decides on writing: definitions the table merely read from its cursor leave
    // FStoreDefs unset and are not stored.
    Filer.DefineBinaryProperty(
        "FieldDefs", [this](platform::TStream& Stream) { LoadFieldDefs(Stream, FieldDefs()); },
        [this](platform::TStream& Stream) { SaveFieldDefs(Stream, FieldDefs()); },
        FStoreDefs && FieldDefs().Count() > 0);
    Filer.DefineBinaryProperty(
        "IndexDefs", [this](platform::TStream& Stream) { LoadIndexDefs(Stream, FIndexDefs); },
        [this](platform::TStream& Stream) { SaveIndexDefs(Stream, FIndexDefs); },
        FStoreDefs && FIndexDefs.Count() > 0);
}

// Parameters become a range with equal start and end. A parameter without a name goes to the key
// column at its own position, a named one to the field of that name. An empty list lifts the range
// if the table is open.
void TBVXTable::PSSetParams(const platform::TParams& Params) {
    if (Params.Count() > 0) {
        // Must come first, since KeyField and the key buffers need an open cursor.
        Open();
        const auto Fill = [&] {
            for (int32_t i = 0; i < Params.Count(); ++i) {
                const platform::TParam& Param = *Params.Items(i);
                platform::TField* Field =
                    Param.Name().empty() ? KeyField(i) : FieldByName(Param.Name());
                Field->SetAsVariant(Param.Value());
            }
        };
        // Each of these two calls clears its buffer and enters dsSetKey, so the Fill after it
        // writes into that buffer. The CheckBrowseMode in the next call ends the edit before it.
        SetRangeStart();
        Fill();
        SetRangeEnd();
        Fill();
        ApplyRange();
    } else if (Active()) {
        CancelRange();
    }
    PSReset();
}

// ---- published properties ----

const platform::TPropList& TBVXTable::PublishedProperties() const {
    using C = TBVXTable;
    // Built once, at the first call, and shared by all tables. A temporary base component supplies
    // the inherited entries, to which the table's own are added.
    static const platform::TPropList kList = [] {
        platform::TPropList L = TBVXDBDataSet(nullptr).PublishedProperties();
        L.push_back(TextProp<C>(
            "TableName", [](const C& T) { return T.TableName(); },
            [](C& T, const std::string& V) { T.SetTableName(V); }));
        // The selection is one text: only the kind that holds it is
        // written, so that reading the other cannot clear it.
        platform::TPropInfo ByName = TextProp<C>(
            "IndexName", [](const C& T) { return T.IndexName(); },
            [](C& T, const std::string& V) { T.SetIndexName(V); });
        ByName.Default = std::string();
        L.push_back(ByName);
        platform::TPropInfo ByFields = TextProp<C>(
            "IndexFieldNames", [](const C& T) { return T.IndexFieldNames(); },
            [](C& T, const std::string& V) { T.SetIndexFieldNames(V); });
        ByFields.Default = std::string();
        L.push_back(ByFields);
        L.push_back(TextProp<C>(
            "MasterFields", [](const C& T) { return T.MasterFields(); },
            [](C& T, const std::string& V) { T.SetMasterFields(V); }));
        L.push_back(FlagProp<C>(
            "Exclusive", [](const C& T) { return T.Exclusive(); },
            [](C& T, bool V) { T.SetExclusive(V); }, false));
        L.push_back(FlagProp<C>(
            "ReadOnly", [](const C& T) { return T.ReadOnly(); },
            [](C& T, bool V) { T.SetReadOnly(V); }, false));
        L.push_back(FlagProp<C>(
            "StoreDefs", [](const C& T) { return T.StoreDefs(); },
            [](C& T, bool V) { T.SetStoreDefs(V); }, false));
        return L;
    }();
    return kList;
}

}  // namespace dbengine
