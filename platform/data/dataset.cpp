// The dataset: buffers, navigation, edit states, bookmarks and data events.
#include "platform/data/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "platform/system/sysutils.h"

namespace platform {

namespace {

// Slides a window of record buffers over a cursor supplied by a descendant, and reports moves and
// edits to data sources and their links. FBuffers holds FBufferCount + 1 pointers: the first
// FRecordCount are records, the last is the temporary buffer. FActiveRecord is the user's row in
// that window; FCurrentRecord is the row the cursor stands on, or -1 when unknown. After an edit,
// Resync rebuilds the window around the cursor. Events run from DataEvent through TDataSource to
// TDataLink, which keeps its own smaller window inside the dataset's.
bool IsEditState(TDataSetState state) {
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

}  // namespace

// ---- TFields ----------------------------------------------------------------

TField* TFields::Fields(int32_t index) const {
    if (index < 0 || index >= Count())
        throw Exception("List index out of bounds (" + IntToStr(index) + ")");
    return FList[static_cast<size_t>(index)];
}

// Names are compared through SameText and the first match in list order wins. A missing name gives
// nullptr here, while FieldByName raises.
TField* TFields::FindField(const std::string& name) const {
    for (TField* f : FList)
        if (SameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField* TFields::FieldByName(const std::string& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseError("Field '" + name + "' not found");
    return f;
}

int32_t TFields::IndexOf(const TField* field) const {
    auto it = std::find(FList.begin(), FList.end(), field);
    return it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
}

void TFields::Add(TField* field) {
    // Adding a field twice keeps its first position, so indexes already handed out stay valid.
    if (IndexOf(field) < 0) FList.push_back(field);
}

void TFields::Remove(TField* field) {
    FList.erase(std::remove(FList.begin(), FList.end(), field), FList.end());
}

// ---- TDataSet: life ---------------------------------------------------------

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), FFieldDefs(std::make_unique<TFieldDefs>()), FFields(this) {
    // The callback holds a raw pointer to this dataset; it stays valid because the dataset owns
    // the definitions.
    FFieldDefs->OnUpdate = [this](TDefCollection*) { InternalInitFieldDefs(); };
}

TDataSet::~TDataSet() {
    // A descendant closes in its own destructor, while its protocol still
    // stands; here only what the base owns goes.
    for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->SetDataSet(nullptr);
    if (FDefaultFields) DestroyFields();
    // Fields still listed here can outlive the dataset, so their back pointer is cleared before
    // the list goes.
    for (TField* field : std::vector<TField*>(FFields.FList)) field->FDataSet = nullptr;
    FFields.FList.clear();
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::SetActive(bool value) {
    if (ComponentState().Contains(TComponentStateItem::csReading)) {
        // While a form resource is read the value is only stored; Loaded opens the dataset later.
        FStreamedActive = value;
        return;
    }
    if (value == Active()) return;
    if (value) {
        DoBeforeOpen();
        try {
            FState = TDataSetState::dsOpening;
            OpenCursor(false);
        } catch (...) {
            // The state is put back directly rather than through SetState, so the sources hear
            // nothing of an open that failed.
            FState = TDataSetState::dsInactive;
            try {
                // An error raised while cleaning up is swallowed, so that the caller gets the one
                // that made the open fail.
                CloseCursor();
            } catch (...) {
            }
            throw;
        }
        FState = TDataSetState::dsInactive;
        // The window was filled by OpenCursor before this call, because the state change activates
        // the links and they take their range from it at once.
        SetState(TDataSetState::dsBrowse);
        DoAfterOpen();
        if (!IsEmpty()) DoAfterScroll();
    } else {
        // During destruction the close events are left out, though the cursor and buffers are
        // still released.
        const bool destroying = ComponentState().Contains(TComponentStateItem::csDestroying);
        if (!destroying) DoBeforeClose();
        // The state goes first, so that links turn inactive before CloseCursor frees the buffers
        // they look into.
        SetState(TDataSetState::dsInactive);
        CloseCursor();
        if (!destroying) DoAfterClose();
    }
}

void TDataSet::OpenCursor(bool infoQuery) {
    // An info query reads the field definitions only; no cursor is opened and no buffer is made.
    if (infoQuery) {
        InternalInitFieldDefs();
        return;
    }
    // Taken before InternalOpen, while the count still tells whether the fields were set up
    // beforehand. The destructor destroys the dataset's own fields only if this is true.
    FDefaultFields = FieldCount() == 0;
    InternalOpen();
    // The order matters: UpdateBufferCount does nothing until the cursor is open, and FillFromEnd
    // needs the temporary buffer that it allocates.
    UpdateBufferCount();
    FillFromEnd(false);
}

void TDataSet::CloseCursor() {
    FreeBuffers();
    // This also runs after a failed open, when the cursor may not have been opened at all.
    if (IsCursorOpen()) InternalClose();
    // A dataset without records stands at both ends, so MoveBy returns 0 in either direction.
    FBOF = true;
    FEOF = true;
    FModified = false;
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (!FStreamedActive) return;
    try {
        SetActive(true);
    } catch (...) {
        if (!ComponentState().Contains(TComponentStateItem::csDesigning)) throw;
        HandleApplicationException(this);
    }
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    // A field that is being freed leaves the list here. Fields whose FDataSet was cleared
    // beforehand, as DestroyFields does, are passed over.
    if (auto* field = dynamic_cast<TField*>(component); field && field->FDataSet == this)
        RemoveField(field);
}

// ---- fields -----------------------------------------------------------------

std::vector<std::string> TDataSet::GetFieldNames() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < FFields.Count(); ++i) names.push_back(FFields[i]->FieldName());
    return names;
}

void TDataSet::CreateFields() {
    FFieldDefs->Update();
    for (int32_t i = 0; i < FFieldDefs->Count(); ++i) {
        const TFieldDef* def = FFieldDefs->Items(i);
        TField* field = CreateFieldOfType(def->DataType(), this);
        if (!field) {
            // The fields made so far are dropped before raising, so that a failure does not leave
            // a partial set behind.
            DestroyFields();
            DatabaseError("Field '" + def->Name() + "' is of an unsupported type");
        }
        field->SetFieldName(def->Name());
        field->SetSize(def->Size());
        field->FRequired = def->Required();
        field->FReadOnly = def->Attributes().Contains(TFieldAttribute::faReadonly);
        field->FDataSet = this;
        AddField(field);
    }
}

void TDataSet::DestroyFields() {
    // Iterates over a copy because RemoveField changes the list. Fields with another owner are
    // kept.
    for (TField* field : std::vector<TField*>(FFields.FList)) {
        if (field->Owner() != this) continue;
        RemoveField(field);
        // Cleared before the delete, so that a removal notice for this field no longer matches in
        // Notification.
        field->FDataSet = nullptr;
        delete field;
    }
}

// Ties the fields to the cursor's definitions and lays out the space for the other kinds. A field
// that is not fkData gets an offset and takes its data size plus one byte: sizes 4 and 8 give
// offsets 0 and 5 and a total of 14. Unbinding sets numbers and offsets back to 0.
void TDataSet::BindFields(bool binding) {
    FCalcFieldsSize = 0;
    for (int32_t i = 0; i < FFields.Count(); ++i) {
        TField* field = FFields[i];
        if (!binding) {
            field->FFieldNo = 0;
            field->FOffset = 0;
            continue;
        }
        if (field->FFieldKind == TFieldKind::fkData) {
            const TFieldDef* def = FFieldDefs->Find(field->FieldName());
            if (!def) DatabaseError("Field '" + field->FieldName() + "' not found");
            // A field created earlier can disagree with what the cursor now delivers; this stops
            // the binding before values are read as the wrong type.
            if (def->DataType() != field->DataType())
                DatabaseError("Type mismatch for field '" + field->DisplayName() + "'");
            field->FFieldNo = def->FieldNo();
        } else {
            field->FFieldNo = 0;
            field->FOffset = FCalcFieldsSize;
            FCalcFieldsSize += field->DataSize() + 1;
        }
    }
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    // With no space laid out by BindFields there is nothing to calculate, and OnCalcFields does
    // not run.
    if (FCalcFieldsSize == 0) return;
    // The state is switched without events for the time of the calculation and put back on both
    // ways out, so a raising handler cannot leave the dataset in dsCalcFields.
    const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
    try {
        CalculateFields(buffer);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    FCalcBuffer = buffer;
    // Old results are wiped first, so a field that the handler leaves alone does not keep a value
    // from the buffer's previous use. In dsInternalCalc they are kept.
    if (FState != TDataSetState::dsInternalCalc) ClearCalcFields(buffer);
    DoOnCalcFields();
}

// Reads the field as it appears in another state, by lending FState that value for one call. The
// old state returns even if the read raises.
Variant TDataSet::GetStateFieldValue(TDataSetState state, const TField* field) {
    const TDataSetState saved = SetTempState(state);
    Variant value;
    try {
        value = field->AsVariant();
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return value;
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
    const TDataSetState saved = SetTempState(state);
    try {
        field->SetAsVariant(value);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

// Bypasses SetState on purpose of its callers: no deUpdateState is sent and FModified is kept.
// Each call has to be paired with RestoreState, also when an exception passes.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
    const TDataSetState old = FState;
    FState = value;
    return old;
}

void TDataSet::RestoreState(TDataSetState value) {
    FState = value;
}

void TDataSet::SetState(TDataSetState value) {
    // Setting the state it already has sends no event and leaves FModified as it is.
    if (FState == value) return;
    FState = value;
    // Each real change of state starts unmodified. Edit relies on this, and so does the return to
    // dsBrowse after Post or Cancel.
    FModified = false;
    DataEvent(TDataEvent::deUpdateState, 0);
}

// ---- buffers ----------------------------------------------------------------

TRecordBuffer TDataSet::ActiveBuffer() const {
    if (FBuffers.empty()) return nullptr;
    return FBuffers[static_cast<size_t>(FActiveRecord)];
}

TRecordBuffer TDataSet::Buffers(int32_t index) const {
    // An index equal to FBufferCount is allowed: it names the temporary buffer behind the window.
    if (index < 0 || index > FBufferCount || FBuffers.empty())
        throw Exception("List index out of bounds (" + IntToStr(index) + ")");
    return FBuffers[static_cast<size_t>(index)];
}

// Sizes the window for the most demanding link, with 1 as the minimum. A link that wants 10 rows
// and another that wants 1 give a count of 10, and SetBufferCount then allocates 11 buffers.
void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    int32_t count = 1;
    for (TDataSource* source : FDataSources)
        for (TDataLink* link : source->FLinks)
            if (link->BufferCount() > count) count = link->BufferCount();
    SetBufferCount(count);
}

void TDataSet::SetBufferCount(int32_t value) {
    if (value == FBufferCount && !FBuffers.empty()) return;
    // Keep the active record inside the window: drop records before it when
    // the window shrinks below it.
    if (!FBuffers.empty() && value < FRecordCount) {
        // With 5 records, active row 3 and a new count of 2, drop is 3 - 1 = 2. Two records rotate
        // out at the front and the active record ends up in row 1, the last one of the smaller
        // window.
        const int32_t drop = std::max(0, FActiveRecord - (value - 1));
        for (int32_t i = 0; i < drop; ++i) MoveBuffer(0, FBufferCount);
        FActiveRecord -= drop;
        // The cursor's row shifts with the records; if it falls outside the new window it becomes
        // -1 and the cursor is set again on next use.
        if (FCurrentRecord >= 0) FCurrentRecord = std::max(-1, FCurrentRecord - drop);
        if (FCurrentRecord >= value) FCurrentRecord = -1;
        FRecordCount = value;
    }
    // Buffers beyond the new count (the old temporary one included) go;
    // new ones are made; the last is the temporary buffer.
    std::vector<TRecordBuffer> kept;
    // Only buffers with records are worth keeping. The others are freed, and new ones bring the
    // total to the new count plus one.
    const int32_t keep = std::min<int32_t>(value, FRecordCount);
    for (int32_t i = 0; i < keep; ++i) kept.push_back(FBuffers[static_cast<size_t>(i)]);
    for (size_t i = static_cast<size_t>(keep); i < FBuffers.size(); ++i)
        FreeRecordBuffer(FBuffers[i]);
    FBuffers = std::move(kept);
    try {
        while (static_cast<int32_t>(FBuffers.size()) < value + 1)
            FBuffers.push_back(AllocRecordBuffer());
    } catch (...) {
        // A failed allocation leaves no window rather than one of the wrong length, since other
        // methods index up to FBufferCount.
        FreeBuffers();
        throw;
    }
    FBufferCount = value;
    // A larger window is filled with following records first, then with earlier ones if the end
    // was reached. An empty dataset is left alone.
    if (FRecordCount > 0 && FRecordCount < FBufferCount && Active()) {
        KeepBuffersOnFailure([&] {
            GetNextRecords();
            GetPriorRecords();
        });
    }
    // The links' windows stand on other buffers now.
    if (Active()) DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::FreeBuffers() {
    for (TRecordBuffer& buffer : FBuffers) FreeRecordBuffer(buffer);
    FBuffers.clear();
    FBufferCount = 0;
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FCalcBuffer = nullptr;
}

// Empties the window but keeps the buffers allocated, ready for the next fetch. Both end flags are
// set, and callers clear them as records arrive.
void TDataSet::ClearBuffers() {
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = true;
    FEOF = true;
}

// Declares the buffer in slot 0 to be the single, active record under the cursor. The caller has
// to move the filled buffer there first.
void TDataSet::ActivateBuffers() {
    FRecordCount = 1;
    FActiveRecord = 0;
    FCurrentRecord = 0;
    FBOF = false;
    FEOF = false;
}

// Only pointers are moved, not record bytes. The buffers in between shift by one: moving slot 3 to
// slot 0 turns A B C T into T A B C.
void TDataSet::MoveBuffer(int32_t from, int32_t to) {
    if (from == to) return;
    TRecordBuffer buffer = FBuffers[static_cast<size_t>(from)];
    FBuffers.erase(FBuffers.begin() + from);
    FBuffers.insert(FBuffers.begin() + to, buffer);
}

// Puts the descendant's cursor on the record of the given row, guided by the bookmark flag in its
// buffer. Calls for the row it already stands on cost nothing, so FCurrentRecord must be -1
// whenever the cursor may have moved elsewhere.
void TDataSet::SetCurrentRecord(int32_t index) {
    if (FCurrentRecord == index) return;
    TRecordBuffer buffer = FBuffers[static_cast<size_t>(index)];
    switch (GetBookmarkFlag(buffer)) {
        case TBookmarkFlag::bfCurrent:
        case TBookmarkFlag::bfInserted:
            InternalSetToRecord(buffer);
            break;
        // A new record flagged for an end of the dataset has no place of its own, so the cursor
        // goes to that end.
        case TBookmarkFlag::bfBOF:
            InternalFirst();
            break;
        case TBookmarkFlag::bfEOF:
            InternalLast();
            break;
    }
    FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
    if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Runs the body and, if it raises, puts back the order of the buffers, the counts and the end
// flags. The record bytes are not saved, and the body must not allocate or free buffers, because
// the saved order holds bare pointers.
void TDataSet::KeepBuffersOnFailure(const std::function<void()>& body) {
    const int32_t recordCount = FRecordCount;
    const int32_t activeRecord = FActiveRecord;
    const bool bof = FBOF;
    const bool eof = FEOF;
    const std::vector<TRecordBuffer> order = FBuffers;
    try {
        body();
    } catch (...) {
        FBuffers = order;
        FRecordCount = recordCount;
        FActiveRecord = activeRecord;
        FBOF = bof;
        FEOF = eof;
        // The cursor may have moved before the failure, so its row counts as unknown.
        FCurrentRecord = -1;
        throw;
    }
}

// Fetches into the temporary buffer, so that a failing fetch leaves every
// buffered record as it was; the fetched buffer then takes its place.
bool TDataSet::GetNextRecord() {
    // Fetching goes on from the last row of the window, whatever row the user is on.
    if (FRecordCount > 0) SetCurrentRecord(FRecordCount - 1);
    TGetMode mode = TGetMode::gmNext;
    // With the cursor placed through an active buffer flagged bfCurrent during an insert, the
    // record under the cursor itself is wanted, not the one after it.
    if (FState == TDataSetState::dsInsert && FCurrentRecord == FActiveRecord &&
        GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
        mode = TGetMode::gmCurrent;
    TGetResult result;
    try {
        result = GetRecord(FBuffers[static_cast<size_t>(FBufferCount)], mode, true);
    } catch (...) {
        CursorPosChanged();
        throw;
    }
    if (result != TGetResult::grOK) {
        // The cursor may have run off the last record, so it no longer matches a row of the
        // window.
        CursorPosChanged();
        return false;
    }
    // The fetched buffer goes behind the last record. With 2 records in a window of 5 it moves
    // from slot 5 to slot 2 and the count becomes 3; in a full window it is already in place.
    MoveBuffer(FBufferCount, FRecordCount);
    if (FRecordCount == 0) {
        ActivateBuffers();
    } else if (FRecordCount < FBufferCount) {
        ++FRecordCount;
    } else {
        // The window is full: the first record leaves it.
        MoveBuffer(0, FBufferCount);
    }
    // The cursor now stands on the record just fetched, which saves setting it again before the
    // next one.
    FCurrentRecord = FRecordCount - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    // The mirror of GetNextRecord: it goes on from the first row.
    if (FRecordCount > 0) SetCurrentRecord(0);
    TGetResult result;
    try {
        result = GetRecord(FBuffers[static_cast<size_t>(FBufferCount)], TGetMode::gmPrior, true);
    } catch (...) {
        CursorPosChanged();
        throw;
    }
    if (result != TGetResult::grOK) {
        CursorPosChanged();
        return false;
    }
    // Moving the new record to the front pushes the others back by one. In a full window this
    // alone puts the former last record into the temporary slot.
    MoveBuffer(FBufferCount, 0);
    if (FRecordCount == 0) {
        ActivateBuffers();
    } else if (FRecordCount < FBufferCount) {
        ++FRecordCount;
        // The active record was pushed back by one too, and its index follows.
        ++FActiveRecord;
    } else {
        // The window is full: the last record leaves it.
        MoveBuffer(FBufferCount, FBufferCount);
    }
    FCurrentRecord = 0;
    return true;
}

// Fetches until the window is full or the records end, and returns how many came in. A full window
// gives 0 without touching the cursor.
int32_t TDataSet::GetNextRecords() {
    int32_t count = 0;
    while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
    return count;
}

int32_t TDataSet::GetPriorRecords() {
    int32_t count = 0;
    while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
    return count;
}

// ---- navigation -------------------------------------------------------------

bool TDataSet::IsEmpty() const {
    // A new record being inserted counts as content, even before it is posted.
    return FRecordCount == 0 && FState != TDataSetState::dsInsert;
}

void TDataSet::FillFromEnd(bool last) {
    KeepBuffersOnFailure([&] {
        ClearBuffers();
        if (last) {
            InternalLast();
            // GetPriorRecord moves the active index along with its record, so the last record
            // stays active. In a window of 3 it ends in row 2 with two records before it.
            if (GetPriorRecord()) GetPriorRecords();
            FEOF = true;
        } else {
            InternalFirst();
            if (GetNextRecord()) GetNextRecords();
            // Set after the fetches because ActivateBuffers clears both end flags when the first
            // record arrives.
            FBOF = true;
        }
    });
}

void TDataSet::MoveToEnd(bool last) {
    // A pending edit is posted or cancelled before the window is thrown away.
    CheckBrowseMode();
    DoBeforeScroll();
    FillFromEnd(last);
    DataEvent(TDataEvent::deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Next() {
    if (FBlockReadSize > 0 && FState == TDataSetState::dsBlockRead) {
        // Block reads move without telling the controls.
        if (FActiveRecord < FRecordCount - 1) {
            ++FActiveRecord;
        } else {
            KeepBuffersOnFailure([&] {
                // In a full window a successful fetch drops the first record, and the active row
                // stays the last.
                if (!GetNextRecord())
                    FEOF = true;
                else
                    FActiveRecord = FRecordCount - 1;
            });
        }
        return;
    }
    MoveBy(1);
}

void TDataSet::Prior() {
    MoveBy(-1);
}

// Moves by up to the given distance and returns the signed number of records really moved. The
// active row moves first; records are fetched only at the edge of the window. Moving by 5 with 2
// records left returns 2 and sets FEOF.
int32_t TDataSet::MoveBy(int32_t distance) {
    CheckBrowseMode();
    int32_t moved = 0;
    // At the end that lies in the direction of the move nothing happens, and no scroll event runs.
    if ((distance > 0 && FEOF) || (distance < 0 && FBOF) || distance == 0) return 0;
    DoBeforeScroll();
    FBOF = false;
    FEOF = false;
    const int32_t oldActive = FActiveRecord;
    int32_t scrolled = 0;
    KeepBuffersOnFailure([&] {
        while (distance > 0) {
            if (FActiveRecord < FRecordCount - 1) {
                ++FActiveRecord;
            } else {
                // Has to be read before the fetch, since fetching can fill the window. Only a full
                // window loses a record and shifts its rows, which is what scrolled counts.
                const bool full = FRecordCount == FBufferCount;
                if (!GetNextRecord()) {
                    FEOF = true;
                    break;
                }
                if (full) ++scrolled;
                FActiveRecord = FRecordCount - 1;
            }
            --distance;
            ++moved;
        }
        while (distance < 0) {
            if (FActiveRecord > 0) {
                --FActiveRecord;
            } else {
                const bool full = FRecordCount == FBufferCount;
                if (!GetPriorRecord()) {
                    FBOF = true;
                    break;
                }
                if (full) --scrolled;
                FActiveRecord = 0;
            }
            ++distance;
            --moved;
        }
    });
    // The sources learn how far the rows shifted: with 3 full rows and the last one active, one
    // step forward sends 1, as the active row stays 2.
    if (moved != 0 || scrolled != 0 || FActiveRecord != oldActive)
        DataEvent(TDataEvent::deDataSetScroll, scrolled);
    DoAfterScroll();
    return moved;
}

// Rebuilds the window around the record at the cursor, so callers position the cursor first. With
// rmExact that very record must exist; otherwise the next or the previous one will do, which is
// how a deletion lands on a neighbour.
void TDataSet::Resync(const TResyncMode& mode) {
    TRecordBuffer temp = FBuffers[static_cast<size_t>(FBufferCount)];
    if (mode.Contains(TResyncModeItem::rmExact)) {
        CursorPosChanged();
        if (GetRecord(temp, TGetMode::gmCurrent, true) != TGetResult::grOK)
            DatabaseError("Record not found");
    } else if (GetRecord(temp, TGetMode::gmCurrent, false) != TGetResult::grOK &&
               GetRecord(temp, TGetMode::gmNext, false) != TGetResult::grOK &&
               GetRecord(temp, TGetMode::gmPrior, false) != TGetResult::grOK) {
        // No record was found in any direction, so the dataset is shown as empty.
        ClearBuffers();
        DataEvent(TDataEvent::deDataSetChange, 0);
        return;
    }
    // Says how many records should precede the active one: with rmCenter and 5 buffers it is 2,
    // otherwise the old row is kept so that the display does not jump.
    int32_t before =
        mode.Contains(TResyncModeItem::rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    KeepBuffersOnFailure([&] {
        MoveBuffer(FBufferCount, 0);
        ActivateBuffers();
        while (before > 0 && GetPriorRecord()) --before;
        GetNextRecords();
        // If too few records follow, the free rows are filled from the front, and the active row
        // moves down accordingly.
        GetPriorRecords();
    });
    DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    // The cursor is set to the active record before the data is refreshed, because Resync reads
    // from the cursor.
    UpdateCursorPos();
    InternalRefresh();
    Resync(TResyncMode());
    DoAfterRefresh();
}

void TDataSet::SetBlockReadSize(int32_t value) {
    if (value > 0) {
        CheckActive();
        FBlockReadSize = value;
        if (FState == TDataSetState::dsBrowse) SetState(TDataSetState::dsBlockRead);
    } else {
        FBlockReadSize = 0;
        if (FState == TDataSetState::dsBlockRead) {
            SetState(TDataSetState::dsBrowse);
            // Rows may have moved silently during block reading, so the links are told to read
            // everything anew.
            DataEvent(TDataEvent::deDataSetChange, 0);
        }
    }
}

// ---- editing ----------------------------------------------------------------

void TDataSet::CheckCanModify() const {
    if (!GetCanModify()) DatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::CheckEditState() const {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert &&
        FState != TDataSetState::dsSetKey)
        DatabaseError("Dataset not in edit or insert mode");
}

// Ends a pending edit before the dataset moves or changes. Links hear of it first, then write
// their values back through UpdateRecord; only after that does FModified tell whether to post or
// to cancel.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    if (IsEditState(FState)) {
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
    } else if (FState == TDataSetState::dsSetKey) {
        // In dsSetKey, Post just returns to browsing and stores no record.
        Post();
    }
}

void TDataSet::UpdateRecord() {
    CheckEditState();
    DataEvent(TDataEvent::deUpdateRecord, 0);
}

// Runs a store operation and lets the error event choose what a database error leads to. Without a
// handler, daFail rethrows it. An answer other than daFail or daAbort repeats the loop. Other
// exceptions pass through without the event.
void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            // Repeated for each attempt, since the operation works on the cursor's record and a
            // handler may have moved it.
            UpdateCursorPos();
            operation();
            return;
        } catch (const EDatabaseError& e) {
            TDataAction action = TDataAction::daFail;
            if (errorEvent) errorEvent(this, e, action);
            if (action == TDataAction::daFail) throw;
            if (action == TDataAction::daAbort) Abort();
        }
    }
}

void TDataSet::Edit() {
    if (IsEditState(FState)) return;
    // With no record to edit, editing begins a new one.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    // The calculated fields are brought up to date before the state change shows the record to the
    // links.
    GetCalcFields(ActiveBuffer());
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(TDataSetState::dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // If OnNewRecord raises, the new record is given up: the cursor returns to its place, then
        // Resync rebuilds the window from there without it.
        UpdateCursorPos();
        SetState(TDataSetState::dsBrowse);
        Resync(TResyncMode());
        throw;
    }
    // Values filled in by OnNewRecord do not count as changes, so leaving an otherwise untouched
    // new record cancels it instead of posting it.
    FModified = false;
    DataEvent(TDataEvent::deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // Read before the buffers move, because ActiveBuffer is the new record's buffer afterwards.
    const TBookmark current = GetBookmark();
    // The temporary buffer opens a slot at the active record; a full window
    // lets its last record go.
    MoveBuffer(FBufferCount, FActiveRecord);
    TRecordBuffer buffer = ActiveBuffer();
    InternalInsert();
    try {
        InitRecord(buffer);
    } catch (...) {
        // The reverse move restores the previous order of the buffers.
        MoveBuffer(FActiveRecord, FBufferCount);
        throw;
    }
    if (FRecordCount == 0) {
        // In an empty dataset there is no neighbour to remember, so the flag sends the cursor to
        // the start.
        SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
    } else if (!current.empty()) {
        // The new record carries the bookmark of the record it was inserted at, which lets the
        // cursor find that place again.
        SetBookmarkData(buffer, current.data());
    }
    if (FRecordCount < FBufferCount) ++FRecordCount;
    CursorPosChanged();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    KeepBuffersOnFailure([&] {
        ClearBuffers();
        MoveBuffer(FBufferCount, 0);
        TRecordBuffer buffer = FBuffers[0];
        InitRecord(buffer);
        // Replaces the flag set by InitRecord. GetPriorRecords below then places the cursor with
        // InternalLast and fetches the records before the new one, which moves down as they come
        // in: in a window of 3 it ends in row 2.
        SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
        FRecordCount = 1;
        FBOF = false;
        GetPriorRecords();
    });
    EndInsertAppend();
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::CheckRequiredFields() {
    for (int32_t i = 0; i < FFields.Count(); ++i) {
        TField* field = FFields[i];
        // Read-only fields are left out because the user could not fill them, and calculated ones
        // because they are not stored.
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == TFieldKind::fkData &&
            field->IsNull()) {
            // The field gets the focus before the error is raised, so the user is taken to the
            // missing value.
            field->FocusControl();
            DatabaseError("Field '" + field->DisplayName() + "' must have a value");
        }
    }
}

void TDataSet::Post() {
    // Raises outside the edit states. In them, links write their pending values into the record
    // before it is checked and stored.
    UpdateRecord();
    if (FState == TDataSetState::dsSetKey) {
        DataEvent(TDataEvent::deCheckBrowseMode, 0);
        SetState(TDataSetState::dsBrowse);
        return;
    }
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    DoBeforePost();
    // If storing fails, the exception leaves here with the edit state intact, so the user can
    // correct the values and post again.
    CheckOperation([this] { InternalPost(); }, OnPostError);
    SetState(TDataSetState::dsBrowse);
    // The stored record may now sit elsewhere in the order, so the window is read again around it
    // before AfterPost runs.
    Resync(TResyncMode());
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (FState == TDataSetState::dsSetKey) {
        SetState(TDataSetState::dsBrowse);
        return;
    }
    if (!IsEditState(FState)) return;
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    DoBeforeCancel();
    // Resync reads from the cursor, so it has to stand on the record being given up, or for a new
    // one on the place its bookmark or flag names.
    UpdateCursorPos();
    // A new record exists in the buffer alone, and Resync drops it; an edit was announced by
    // InternalEdit and is undone here.
    if (FState == TDataSetState::dsEdit) InternalCancel();
    SetState(TDataSetState::dsBrowse);
    Resync(TResyncMode());
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // A record that was never posted has nothing to delete, so the insert is simply cancelled,
    // without the delete events.
    if (FState == TDataSetState::dsInsert || FState == TDataSetState::dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0) DatabaseError("Cannot perform this operation on an empty dataset");
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(TDataSetState::dsBrowse);
    // The cursor's record is gone; Resync takes the next one, or the previous one after the last.
    Resync(TResyncMode());
    DoAfterDelete();
    DoAfterScroll();
}

// ---- bookmarks --------------------------------------------------------------

bool TDataSet::BookmarkAvailable() const {
    // A new record has no stored place to return to, so it offers no bookmark. The cast is needed
    // because GetBookmarkFlag is not const.
    return Active() && FRecordCount > 0 && FState != TDataSetState::dsInsert &&
           const_cast<TDataSet*>(this)->GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    // An empty bookmark is the answer for no record; GotoBookmark ignores it.
    if (!BookmarkAvailable() || FBookmarkSize <= 0) return {};
    TBookmark bookmark(static_cast<size_t>(FBookmarkSize));
    GetBookmarkData(ActiveBuffer(), bookmark.data());
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    // The exact mode raises if the bookmarked record no longer exists, rather than landing on a
    // neighbour, and the record found is shown in the middle of the window.
    Resync(TResyncMode{TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
    DoAfterScroll();
}

// The base knows no bookmarks; a descendant that supports them overrides this.
bool TDataSet::BookmarkValid(const TBookmark& /*bookmark*/) {
    return false;
}

int32_t TDataSet::CompareBookmarks(const TBookmark& b1, const TBookmark& b2) {
    // Orders by the bookmark values alone, without asking the cursor where the records stand. An
    // empty bookmark sorts behind a filled one.
    if (b1 == b2) return 0;
    if (b1.empty()) return 1;
    if (b2.empty()) return -1;
    return b1 < b2 ? -1 : 1;
}

// ---- searches ---------------------------------------------------------------

bool TDataSet::Locate(const std::string& /*keyFields*/, const Variant& /*keyValues*/,
                      const TLocateOptions& /*options*/) {
    // The base has no search, so nothing is found; Lookup likewise answers Null.
    return false;
}

Variant TDataSet::Lookup(const std::string& /*keyFields*/, const Variant& /*keyValues*/,
                         const std::string& /*resultFields*/) {
    return Variant::Null();
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* /*field*/, TBlobStreamMode /*mode*/) {
    return nullptr;
}

void TDataSet::InternalHandleException() {
    HandleApplicationException(this);
}

// ---- events -----------------------------------------------------------------

void TDataSet::DoBeforeOpen() {
    CallEvent(BeforeOpen);
}
void TDataSet::DoAfterOpen() {
    CallEvent(AfterOpen);
}
void TDataSet::DoBeforeClose() {
    CallEvent(BeforeClose);
}
void TDataSet::DoAfterClose() {
    CallEvent(AfterClose);
}
void TDataSet::DoBeforeInsert() {
    CallEvent(BeforeInsert);
}
void TDataSet::DoAfterInsert() {
    CallEvent(AfterInsert);
}
void TDataSet::DoBeforeEdit() {
    CallEvent(BeforeEdit);
}
void TDataSet::DoAfterEdit() {
    CallEvent(AfterEdit);
}
void TDataSet::DoBeforePost() {
    CallEvent(BeforePost);
}
void TDataSet::DoAfterPost() {
    CallEvent(AfterPost);
}
void TDataSet::DoBeforeCancel() {
    CallEvent(BeforeCancel);
}
void TDataSet::DoAfterCancel() {
    CallEvent(AfterCancel);
}
void TDataSet::DoBeforeDelete() {
    CallEvent(BeforeDelete);
}
void TDataSet::DoAfterDelete() {
    CallEvent(AfterDelete);
}
void TDataSet::DoBeforeScroll() {
    CallEvent(BeforeScroll);
}
void TDataSet::DoAfterScroll() {
    CallEvent(AfterScroll);
}
void TDataSet::DoBeforeRefresh() {
    CallEvent(BeforeRefresh);
}
void TDataSet::DoAfterRefresh() {
    CallEvent(AfterRefresh);
}
void TDataSet::DoOnCalcFields() {
    CallEvent(OnCalcFields);
}
void TDataSet::DoOnNewRecord() {
    CallEvent(OnNewRecord);
}

// ---- data events and controls -----------------------------------------------

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
    // Done before the check for disabled controls, so that FModified and the calculated fields
    // stay right even while the display is frozen.
    if (event == TDataEvent::deFieldChange) {
        auto* field = reinterpret_cast<TField*>(info);
        if (field && (field->FieldKind() == TFieldKind::fkData ||
                      field->FieldKind() == TFieldKind::fkInternalCalc)) {
            FModified = true;
            if (FAutoCalcFields && IsEditState(FState) && FCalcFieldsSize > 0)
                GetCalcFields(ActiveBuffer());
        }
        if (field) field->Change();
    }
    if (ControlsDisabled()) {
        // A state change needs no mark here, since EnableControls finds it by comparing with
        // FDisableState.
        if (event != TDataEvent::deUpdateState && event != TDataEvent::deCheckBrowseMode)
            FHeldDataEvent = true;
        // Links must still be able to settle a pending edit while controls are disabled, so this
        // event goes through.
        if (event != TDataEvent::deCheckBrowseMode) return;
    }
    SendDataEvent(event, info);
}

void TDataSet::SendDataEvent(TDataEvent event, intptr_t info) {
    // The copy keeps the loop valid if a handler attaches or detaches a source.
    for (TDataSource* source : std::vector<TDataSource*>(FDataSources))
        source->DataEvent(event, info);
}

void TDataSet::DisableControls() {
    // Calls nest, and only the outermost one records the state to compare with later.
    if (FDisableCount == 0) {
        FDisableState = FState;
        FHeldDataEvent = false;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls() {
    // A surplus call is ignored, so the count cannot fall below 0.
    if (FDisableCount == 0) return;
    if (--FDisableCount > 0) return;
    if (FDisableState != FState) SendDataEvent(TDataEvent::deUpdateState, 0);
    // However many events were held back, one full change stands for them. A dataset that was
    // closed before and is closed now sends nothing.
    if ((FDisableState != TDataSetState::dsInactive || FState != TDataSetState::dsInactive) &&
        (FHeldDataEvent || FDisableState != FState))
        SendDataEvent(TDataEvent::deDataSetChange, 0);
    FHeldDataEvent = false;
}

void TDataSet::AddDataSource(TDataSource* source) {
    if (std::find(FDataSources.begin(), FDataSources.end(), source) == FDataSources.end())
        FDataSources.push_back(source);
    // The links of the new source may need more rows than the window has.
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source),
                       FDataSources.end());
    UpdateBufferCount();
}

// ---- TDataSource ------------------------------------------------------------

TDataSource::~TDataSource() {
    // Works on a copy, as each link removes itself from FLinks when it is detached.
    for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* value) {
    if (value == FDataSet) return;
    // Checked before anything changes, so a refused dataset leaves the old connection in place.
    if (value && IsLinkedTo(value)) DatabaseError("Circular data links are not allowed");
    if (FDataSet) {
        FDataSet->RemoveFreeNotification(this);
        FDataSet->RemoveDataSource(this);
    }
    FDataSet = value;
    if (FDataSet) {
        FDataSet->FreeNotification(this);
        // The source is registered, and the window sized for its links, before the state change
        // below makes them active.
        FDataSet->AddDataSource(this);
    }
    SetState(FDataSet && FEnabled ? FDataSet->State() : TDataSetState::dsInactive);
}

void TDataSource::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    SetState(FDataSet && FEnabled ? FDataSet->State() : TDataSetState::dsInactive);
}

void TDataSource::Edit() {
    // Only a source in dsBrowse starts an edit, and that state implies an enabled source with a
    // dataset.
    if (FAutoEdit && FState == TDataSetState::dsBrowse) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    // Follows the chain of master sources from DataSet: reaching this source
    // would make a circle.
    for (int32_t depth = 0; dataSet && depth < 1000; ++depth) {
        const TDataSource* master = dataSet->GetDataSource();
        if (!master) return false;
        if (master == this) return true;
        dataSet = master->DataSet();
    }
    // False if the chain ended at a source without a dataset. A chain still going after 1000 steps
    // counts as linked, which also ends a circle that does not pass through this source.
    return dataSet != nullptr;
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FDataSet) {
        // The dataset is already being removed, so the pointer is just dropped, without calling
        // back into it.
        FDataSet = nullptr;
        SetState(TDataSetState::dsInactive);
    }
}

void TDataSource::AddDataLink(TDataLink* link) {
    FLinks.push_back(link);
    // Even a link that is not active yet counts towards the size of the window.
    if (FDataSet) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
    if (FDataSet) FDataSet->UpdateBufferCount();
}

void TDataSource::SetState(TDataSetState value) {
    if (value == FState) return;
    const TDataSetState old = FState;
    FState = value;
    // Links follow the state before the handler runs. On the way from inactive to active they then
    // also get a full change, so that they show the first record.
    NotifyDataLinks(TDataEvent::deUpdateState, 0);
    if (OnStateChange) OnStateChange(this);
    if (old == TDataSetState::dsInactive && value != TDataSetState::dsInactive)
        NotifyDataLinks(TDataEvent::deDataSetChange, 0);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
    if (event == TDataEvent::deUpdateState) {
        // A disabled source reports dsInactive whatever its dataset does, which keeps its links
        // empty.
        SetState(FDataSet && FEnabled ? FDataSet->State() : TDataSetState::dsInactive);
        return;
    }
    if (!FEnabled || FState == TDataSetState::dsInactive) return;
    // Links come before the source's own handler, so in deUpdateRecord OnUpdateData runs after
    // they have written their values. OnDataChange gets a field only for deFieldChange and nullptr
    // for the wider changes.
    NotifyDataLinks(event, info);
    switch (event) {
        case TDataEvent::deFieldChange:
        case TDataEvent::deRecordChange:
        case TDataEvent::deDataSetChange:
        case TDataEvent::deDataSetScroll:
        case TDataEvent::deLayoutChange:
            if (OnDataChange)
                OnDataChange(this, event == TDataEvent::deFieldChange
                                       ? reinterpret_cast<TField*>(info)
                                       : nullptr);
            break;
        case TDataEvent::deUpdateRecord:
            if (OnUpdateData) OnUpdateData(this);
            break;
        default:
            break;
    }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
    // A link may detach others while it is being notified. The copy keeps the loop valid, and the
    // search skips those that have left the list.
    for (TDataLink* link : std::vector<TDataLink*>(FLinks))
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
            link->DataEvent(event, info);
}

// ---- TDataLink --------------------------------------------------------------

TDataLink::~TDataLink() {
    // Leaves the source without UpdateState, so no change methods are called on a link that is
    // half destroyed.
    if (FDataSource) FDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* value) {
    if (value == FDataSource) return;
    if (FDataSource) FDataSource->RemoveDataLink(this);
    FDataSource = value;
    if (FDataSource) FDataSource->AddDataLink(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const {
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
    if (value == FReadOnly) return;
    FReadOnly = value;
    UpdateState();
}

int32_t TDataLink::ActiveRecord() const {
    if (!FActive) return 0;
    // Counts from the top of this link's window: the dataset's row 7 with FFirstRecord 5 is row 2
    // here.
    return DataSet()->ActiveRecord() - FFirstRecord;
}

void TDataLink::SetActiveRecord(int32_t value) {
    if (!FActive) return;
    // Changes the dataset's active row directly, with no event, no cursor move and no range check;
    // the value counts from the top of this link's window.
    DataSet()->FActiveRecord = value + FFirstRecord;
}

void TDataLink::SetBufferCount(int32_t value) {
    if (value < 1) value = 1;
    if (value == FBufferCount) return;
    FBufferCount = value;
    // The dataset resizes its buffers first, so that UpdateRange below works with the new number
    // of records.
    if (TDataSet* ds = DataSet()) ds->UpdateBufferCount();
    if (FActive) UpdateRange();
}

int32_t TDataLink::RecordCount() const {
    if (!FActive) return 0;
    // Near the end of the data the window is only partly filled: 10 rows over 4 buffered records
    // give 4.
    return std::min(FBufferCount, DataSet()->FRecordCount - FFirstRecord);
}

bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource) FDataSource->Edit();
    // Asking to edit can be refused by the source or a read-only link, so the answer is the
    // editing state that was actually reached.
    return FEditing;
}

void TDataLink::UpdateRecord() {
    if (FUpdating) return;
    // Blocks a nested call, and also makes DataEvent ignore field and record changes while
    // UpdateData writes, so that a control is not refreshed from a half-written record.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TDataLink::SetActive(bool value) {
    if (value == FActive) return;
    FActive = value;
    if (FActive) {
        // The range is set before ActiveChanged, so an override already finds a valid window.
        FFirstRecord = 0;
        UpdateRange();
    }
    ActiveChanged();
}

void TDataLink::UpdateState() {
    const TDataSetState state = FDataSource ? FDataSource->State() : TDataSetState::dsInactive;
    // Activity is settled before editing, so EditingChanged runs on a link whose active state is
    // already right.
    SetActive(state != TDataSetState::dsInactive);
    const bool editing =
        !FReadOnly && (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
                       state == TDataSetState::dsSetKey);
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

// Moves the link's window as little as possible to keep the active record inside and returns the
// distance. With 3 rows, 10 buffered records and row 7 active, low is 5 and high is 7; a first row
// of 2 becomes 5 and the answer is 3.
int32_t TDataLink::UpdateRange() {
    TDataSet* ds = DataSet();
    const int32_t active = ds->FActiveRecord;
    const int32_t low = std::max(0, active - FBufferCount + 1);
    const int32_t high =
        std::max(low, std::min(active, std::max(0, ds->FRecordCount - FBufferCount)));
    const int32_t old = FFirstRecord;
    FFirstRecord = std::clamp(FFirstRecord, low, high);
    return FFirstRecord - old;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
    if (event == TDataEvent::deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive) return;
    switch (event) {
        case TDataEvent::deFieldChange:
        case TDataEvent::deRecordChange:
            if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
            break;
        case TDataEvent::deDataSetChange:
            UpdateRange();
            DataSetChanged();
            break;
        case TDataEvent::deDataSetScroll: {
            // The dataset's buffers moved up by Info; the window follows its
            // records, then keeps the active record inside.
            // Answers how far the window's contents moved.
            FFirstRecord -= static_cast<int32_t>(info);
            // For example, 3 rows at the end of 10 full buffers begin at row 7. A scroll by 1
            // makes that 6, the active row 9 pulls it back to 7, and the link is told that its
            // contents moved by 1.
            DataSetScrolled(UpdateRange());
            break;
        }
        case TDataEvent::deLayoutChange:
            UpdateRange();
            LayoutChanged();
            break;
        case TDataEvent::deUpdateRecord:
            UpdateRecord();
            break;
        case TDataEvent::deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case TDataEvent::deFocusControl:
            FocusControl(reinterpret_cast<TField*>(info));
            break;
        default:
            break;
    }
}

}  // namespace platform
