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

namespace dbengine {

using platform::TDataSetState;

namespace {

bool Reading(const platform::TComponent& C) {
    return C.ComponentState().Contains(platform::TComponentStateItem::csReading);
}

void AppendName(std::string& List, const std::string& Name) {
    if (!List.empty()) List += ';';
    List += Name;
}

}  // namespace

TBVXTable::TBVXTable(platform::TComponent* AOwner) : TBVXDBDataSet(AOwner) {
    FIndexDefs.OnUpdate = [this](platform::TDefCollection*) { ReadIndexDefs(); };
    FIndexDefs.OnChange = [this](platform::TDefCollection*) {
        if (!FFillingDefs) FStoreDefs = true;
    };
    FMasterLink = std::make_unique<platform::TMasterDataLink>(this);
    FMasterLink->OnMasterChange = [this](platform::TObject*) { MasterChanged(); };
    FMasterLink->OnMasterDisable = [this](platform::TObject*) { MasterDisabled(); };
}

TBVXTable::~TBVXTable() {
    try {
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
    const size_t Dot = FTableName.find('.');
    if (Dot == std::string::npos) {
        Schema.clear();
        Table = FTableName;
    } else {
        Schema = FTableName.substr(0, Dot);
        Table = FTableName.substr(Dot + 1);
    }
}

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

std::unique_ptr<TBVXCursor> TBVXTable::CreateHandle() {
    if (std::unique_ptr<TBVXCursor> Supplied = TBVXDBDataSet::CreateHandle()) return Supplied;
    if (FTableName.empty()) platform::DatabaseError("Missing table name");
    FIndexDefs.SetUpdated(false);
    std::unique_ptr<TBVXCursor> Cursor = OpenTableCursor(FExclusive, FReadOnly);
    if (!Cursor) return nullptr;
    FReadOnly = Cursor->ReadOnly;
    const std::string Name = ResolveIndexName(FIndexText, FIndexByFields, Cursor.get());
    if (!Name.empty()) ConsumeAbort([&] { Cursor->SetActiveIndexName(Name); });
    return Cursor;
}

void TBVXTable::InternalInitFieldDefs() {
    if (FCursor) {
        TBVXDBDataSet::InternalInitFieldDefs();
        return;
    }
    SetDBFlag(BVX_DBFLAG_FIELDDEFS, true);
    try {
        if (FTableName.empty()) platform::DatabaseError("Missing table name");
        ConsumeAbort([&] {
            FCursor = OpenTableCursor(false, true);
            if (FCursor) TBVXDBDataSet::InternalInitFieldDefs();
        });
    } catch (...) {
        FCursor.reset();
        SetDBFlag(BVX_DBFLAG_FIELDDEFS, false);
        throw;
    }
    FCursor.reset();
    SetDBFlag(BVX_DBFLAG_FIELDDEFS, false);
}

// ---- index definitions ----

void TBVXTable::FillIndexDefs(TBVXCursor& Cursor) {
    FFillingDefs = true;
    try {
        FIndexDefs.Clear();
        TBVXCursorIndexes& Indexes = *Cursor.Indexes;
        for (int32_t i = 0; i < Indexes.Count; ++i) {
            TBVXIndex& Index = *Indexes.GetItem(i);
            if (Index.Hidden || Index.IndexType == itTextIndex) continue;
            std::string Fields;
            std::string Desc;
            std::string CaseIns;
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

void TBVXTable::ReadIndexDefs() {
    SetDBFlag(BVX_DBFLAG_INDEXDEFS, true);
    try {
        ConsumeAbort([&] {
            FieldDefs().Update();
            if (FCursor) {
                FillIndexDefs(*FCursor);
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
    if (Text.empty() || !ByFields) return Text;
    if (!FIndexDefs.Updated()) {
        if (Using) {
            FillIndexDefs(*Using);
            FIndexDefs.SetUpdated(true);
        } else {
            UpdateIndexDefs();
        }
    }
    return FIndexDefs.FindIndexForFields(Text)->Name();
}

void TBVXTable::ComputeKeyInfo() {
    TBVXIndex* Index = FCursor ? FCursor->ActiveIndex() : nullptr;
    FKeyFieldCount = Index ? Index->Columns->Count : 0;
}

void TBVXTable::SetIndex(const std::string& Value, bool ByFields) {
    if (Active()) CheckBrowseMode();
    if (Value == FIndexText && ByFields == FIndexByFields) return;
    if (Active()) {
        const std::string Name = ResolveIndexName(Value, ByFields, FCursor.get());
        ResetCursorRange();
        UpdateCursorPos();
        SwitchIndex(Name);
        ComputeKeyInfo();
        CheckMasterRange();
    }
    FIndexText = Value;
    FIndexByFields = ByFields;
    if (Active()) Resync(platform::TResyncMode());
}

void TBVXTable::SetIndexName(const std::string& Value) {
    SetIndex(Value, false);
}

void TBVXTable::SetIndexFieldNames(const std::string& Value) {
    SetIndex(Value, !Value.empty());
}

platform::TField* TBVXTable::KeyField(int32_t Index) {
    if (Index < 0 || Index >= FKeyFieldCount) platform::DatabaseError("Field index out of range");
    TBVXIndexColumn& Key = *FCursor->ActiveIndex()->Columns->GetItem(Index);
    TBVXColumn* Column = Key.GetColumn();
    int32_t Shown = -1;
    for (int32_t i = 0; Column && i < FCursor->CursorColumns->Count; ++i)
        if (FCursor->CursorColumns->GetItem(i)->GetSourceColumn() == Column) Shown = i;
    if (Shown < 0)
        platform::DatabaseError("Cannot access index field '" +
                                (Column ? Column->Name : std::string("__RowID")) + "'");
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (Fields()[i]->FieldNo() == Shown + 1) return Fields()[i];
    platform::DatabaseError("Cannot access index field '" + FieldDefs().Items(Shown)->Name() + "'");
}

bool TBVXTable::GetIsIndexField(const platform::TField* Field) {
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

void TBVXTable::FreeKeyBuffers(TKeyBuffers& Buffers) {
    for (TKeyBuffer& Buffer : Buffers) {
        FreeRecordBuffer(Buffer.Record);
        Buffer = TKeyBuffer();
    }
}

void TBVXTable::ClearKeyBuffer(TKeyBuffer& Buffer) {
    Buffer.Modified = false;
    Buffer.FieldCount = 0;
    BufferRow(Buffer.Record).RowValues->SetAllNull();
}

void TBVXTable::CopyKeyBuffer(const TKeyBuffer& From, TKeyBuffer& To) {
    To.Modified = From.Modified;
    To.FieldCount = From.FieldCount;
    TBVXCursorRow& Target = BufferRow(To.Record);
    Target.ClearValues();
    Target.Assign(BufferRow(From.Record));
}

TBVXKeyValues& TBVXTable::LoadKey(TKeyBuffer& Buffer) {
    TBVXCursorRow& Row = BufferRow(Buffer.Record);
    FCursor->BuildRowKeyValues(Row, Buffer.FieldCount == 0 ? -1 : Buffer.FieldCount);
    return *Row.KeyValues;
}

bool TBVXTable::SameKeyBuffers(TKeyBuffer& A, TKeyBuffer& B) {
    if (A.Modified != B.Modified || A.FieldCount != B.FieldCount) return false;
    TBVXKeyValues& KA = LoadKey(A);
    TBVXKeyValues& KB = LoadKey(B);
    return KA.Count() == KB.Count() && KA.Compare(KB, 0, false) == 0;
}

void TBVXTable::SetKeyFields(TKeyIndex Which, const std::vector<platform::Variant>& Values) {
    if (FKeyFieldCount == 0) platform::DatabaseError("No fields defined for the current index");
    TKeyBuffer& Buffer = FKeys[static_cast<size_t>(Which)];
    const TDataSetState Saved = SetTempState(TDataSetState::dsSetKey);
    try {
        ClearKeyBuffer(Buffer);
        FKeyBuffer = &Buffer;
        for (size_t i = 0; i < Values.size(); ++i)
            KeyField(static_cast<int32_t>(i))->SetAsVariant(Values[i]);
        Buffer.Modified = Modified();
        Buffer.FieldCount = static_cast<int32_t>(Values.size());
    } catch (...) {
        RestoreState(Saved);
        throw;
    }
    RestoreState(Saved);
}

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

void TBVXTable::EndKeyEdit(bool Commit) {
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

bool TBVXTable::GotoKey() {
    CheckBrowseMode();
    DoBeforeScroll();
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
    if (SameKeyBuffers(FKeys[kiRangeStart], FKeys[kiCurRangeStart]) &&
        SameKeyBuffers(FKeys[kiRangeEnd], FKeys[kiCurRangeEnd]))
        return false;
    ConsumeAbort([&] {
        TBVXKeyValues& Start = LoadKey(FKeys[kiRangeStart]);
        TBVXKeyValues& End = LoadKey(FKeys[kiRangeEnd]);
        FCursor->SetRange(Start, End);
        CopyKeyBuffer(FKeys[kiRangeStart], FKeys[kiCurRangeStart]);
        CopyKeyBuffer(FKeys[kiRangeEnd], FKeys[kiCurRangeEnd]);
    });
    return true;
}

bool TBVXTable::ResetCursorRange() {
    if (!FCursor || !FCursor->GetRangeActive()) return false;
    ConsumeAbort([&] { FCursor->CancelRange(); });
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
    UpdateCursorPos();
    if (ResetCursorRange()) Resync(platform::TResyncMode());
}

// ---- the master ----

void TBVXTable::SetLinkRanges(const std::vector<platform::TField*>& MasterFieldList) {
    const TDataSetState Saved = SetTempState(TDataSetState::dsSetKey);
    try {
        TKeyBuffer& Start = FKeys[kiRangeStart];
        ClearKeyBuffer(Start);
        FKeyBuffer = &Start;
        for (size_t i = 0; i < MasterFieldList.size(); ++i)
            KeyField(static_cast<int32_t>(i))->SetAsVariant(MasterFieldList[i]->AsVariant());
        Start.Modified = true;
        Start.FieldCount = static_cast<int32_t>(MasterFieldList.size());
        CopyKeyBuffer(Start, FKeys[kiRangeEnd]);
    } catch (...) {
        RestoreState(Saved);
        throw;
    }
    RestoreState(Saved);
}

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
    if (LinksBackTo(Value, this)) platform::DatabaseError("Circular data links are not allowed");
    FMasterLink->SetDataSource(Value);
}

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
    for (int32_t i = 0; !Def && i < FIndexDefs.Count(); ++i)
        if (FIndexDefs.Items(i)->Options().Contains(platform::TIndexOption::ixPrimary))
            Def = FIndexDefs.Items(i);
    if (!Def) return;
    for (const std::string& Name : platform::SplitFieldNames(Def->Fields()))
        if (platform::TField* Field = FindField(Name)) DetailFieldList.push_back(Field);
}

void TBVXTable::DoOnNewRecord() {
    if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
        const std::vector<platform::TField*>& Master = FMasterLink->Fields();
        for (size_t i = 0; i < Master.size(); ++i)
            KeyField(static_cast<int32_t>(i))->SetAsVariant(Master[i]->AsVariant());
    }
    TBVXDBDataSet::DoOnNewRecord();
}

// ---- cursor data ----

void TBVXTable::AllocateCursorData() {
    ComputeKeyInfo();
    AllocateKeyBuffers(FKeys);
    AllocateKeyBuffers(FKeyCopies);
    FKeyBuffer = &FKeys[kiLookup];
    ResolveIndexName(FIndexText, FIndexByFields, FCursor.get());
    CheckMasterRange();
}

void TBVXTable::FreeCursorData() {
    FreeKeyBuffers(FKeys);
    FreeKeyBuffers(FKeyCopies);
    FKeyBuffer = nullptr;
    FKeyFieldCount = 0;
}

// ---- filters ----

void TBVXTable::SuspendFilters() {
    TBVXDBDataSet::SuspendFilters();
    FSavedMasterFields = MasterFields();
    FSavedMasterSource = MasterSource();
    SetMasterFields("");
    SetMasterSource(nullptr);
    if (!FCursor) return;
    for (size_t i = 0; i < FKeys.size(); ++i) {
        CopyKeyBuffer(FKeys[i], FKeyCopies[i]);
        ClearKeyBuffer(FKeys[i]);
    }
}

void TBVXTable::ClearFilters() {
    TBVXDBDataSet::ClearFilters();
    if (FCursor && FCursor->GetRangeActive()) ConsumeAbort([&] { FCursor->CancelRange(); });
}

void TBVXTable::ResumeFilters() {
    TBVXDBDataSet::ResumeFilters();
    SetMasterFields(FSavedMasterFields);
    SetMasterSource(FSavedMasterSource);
    if (!FCursor) return;
    for (size_t i = 0; i < FKeys.size(); ++i) CopyKeyBuffer(FKeyCopies[i], FKeys[i]);
    ClearKeyBuffer(FKeys[kiCurRangeStart]);
    ClearKeyBuffer(FKeys[kiCurRangeEnd]);
    SetCursorRange();
}

// ---- properties ----

void TBVXTable::DataEvent(platform::TDataEvent Event, intptr_t Info) {
    if (Event == platform::TDataEvent::dePropertyChange) FIndexDefs.SetUpdated(false);
    TBVXDBDataSet::DataEvent(Event, Info);
}

bool TBVXTable::GetCanModify() const {
    return TBVXDBDataSet::GetCanModify() && !FReadOnly;
}

void TBVXTable::SetExclusive(bool Value) {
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
    if (!Value.empty()) SetTableName(Value);
}

void TBVXTable::PSSetParams(const platform::TParams& Params) {
    if (Params.Count() > 0) {
        Open();
        const auto Fill = [&] {
            for (int32_t i = 0; i < Params.Count(); ++i) {
                const platform::TParam& Param = *Params.Items(i);
                platform::TField* Field =
                    Param.Name().empty() ? KeyField(i) : FieldByName(Param.Name());
                Field->SetAsVariant(Param.Value());
            }
        };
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
    static const platform::TPropList kList = [] {
        platform::TPropList L = TBVXDBDataSet(nullptr).PublishedProperties();
        L.push_back(TextProp<C>(
            "TableName", [](const C& T) { return T.TableName(); },
            [](C& T, const std::string& V) { T.SetTableName(V); }));
        L.push_back(TextProp<C>(
            "IndexName", [](const C& T) { return T.IndexName(); },
            [](C& T, const std::string& V) { T.SetIndexName(V); }));
        L.push_back(TextProp<C>(
            "IndexFieldNames", [](const C& T) { return T.IndexFieldNames(); },
            [](C& T, const std::string& V) { T.SetIndexFieldNames(V); }));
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
