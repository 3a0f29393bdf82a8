// A dataset over rows held in memory, as the engine's cursor dataset supplies
// its records: one value slot per record buffer, a bookmark per row, a filter
// call-back, BLOB streams, and failures injected into chosen fetches and
// posts. Shared by the dataset tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/dberrors.h"
#include "platform/data/fields.h"

namespace platform {
namespace rows_dataset {

// One column: its name, type, size and whether it is read-only.
struct TColumn {
    std::string Name;
    TFieldType Type;
    // The meaning depends on the type: characters for strings, bytes for byte fields, decimal
    // places for BCD.
    int32_t Size = 0;
    bool ReadOnly = false;
    bool Required = false;
};

// A value in its native field-buffer form (BLOBs: the bytes); nullopt: NULL.
using TValue = std::optional<std::vector<uint8_t>>;

// The id is what bookmarks hold. It stays with the row when others are inserted or deleted, while
// the position in the list does not.
struct TRow {
    int32_t Id = 0;
    std::vector<TValue> Values;
};

inline TValue IntValue(int32_t v) {
    std::vector<uint8_t> b(4);
    PutFieldInt32(b.data(), v);
    return b;
}

// One byte more than the size, all zero, leaves room for the terminator. The size must be that of
// the column, because reading the field copies this whole block into a buffer made for the column.
inline TValue StrValue(const std::string& s, int32_t size) {
    std::vector<uint8_t> b(static_cast<size_t>(size) + 1, 0);
    PutFieldString(b.data(), s);
    return b;
}

// A record buffer is a small byte block that holds no field values, only the index of a slot in
// FSlots where they are. Reading a row copies its values into the slot, edits change the slot, and
// only a post copies them back to Rows. Rows are found again by id, never by a remembered
// position.
class TRowsDataSet : public TDataSet {
  public:
    // Record buffer layout: slot index, row id (the bookmark), flag, the
    // calculated area.
    static constexpr int32_t kSlotAt = 0;
    // Everything from here to the end of the buffer is copied between buffers; the slot index
    // before it must stay with its own buffer.
    static constexpr int32_t kIdAt = 4;
    static constexpr int32_t kFlagAt = 8;
    static constexpr int32_t kCalcAt = 12;

    TRowsDataSet(TComponent* owner, std::vector<TColumn> columns)
        : TDataSet(owner), Columns(std::move(columns)) {}
    // Closing has to happen here, while the overrides of this class can still be called; in the
    // base destructor they no longer can. An exception leaving a destructor would end the program,
    // so it is dropped.
    ~TRowsDataSet() override {
        try {
            Close();
        } catch (...) {
        }
    }
    std::string ClassName() const override { return "TRowsDataSet"; }

    // Appends a row and answers its id.
    int32_t AddRow(std::vector<TValue> values) {
        // Ids start at 1, which leaves 0 free to mean no row, and are not given out again after a
        // delete. An old bookmark therefore cannot lead to a newer row.
        Rows.push_back({++FLastId, std::move(values)});
        return FLastId;
    }

    std::vector<TColumn> Columns;
    std::vector<TRow> Rows;
    // The fetch (counted from 1 after the setting) that raises; 0: none.
    int32_t FailFetch = 0;
    // Posts that raise before one succeeds.
    int32_t FailPosts = 0;
    // Counts each call of GetRecord, including those that raise or find no row.
    int32_t Fetches = 0;
    // Buffers allocated and not yet freed. While open this includes the two that the dataset makes
    // for filtering and for old values.
    int32_t LiveBuffers = 0;

    // The id of the row in the active buffer; 0 without one.
    int32_t ActiveId() const { return ActiveBuffer() && !IsEmpty() ? IdOf(ActiveBuffer()) : 0; }
    // The ids in the buffered window, in order.
    std::vector<int32_t> WindowIds() const {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < BufferedRecordCount(); ++i) ids.push_back(IdOf(Buffers(i)));
        return ids;
    }
    // The id is copied out rather than read through a cast pointer, since the buffer is plain
    // bytes.
    static int32_t IdOf(TRecordBuffer buffer) {
        int32_t id;
        std::memcpy(&id, buffer + kIdAt, 4);
        return id;
    }

    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

  protected:
    TRecordBuffer AllocRecordBuffer() override {
        // The trailing brackets zero the block, so all calculated fields begin as NULL. The size
        // of the calculated area must be final by now, which is why opening binds the fields
        // first.
        auto* buffer = new uint8_t[static_cast<size_t>(kCalcAt + CalcFieldsSize())]();
        // Each buffer gets a slot of its own at the end of the list. Slots of freed buffers are
        // not reused; they stay until the dataset closes.
        const int32_t slot = static_cast<int32_t>(FSlots.size());
        FSlots.push_back(std::vector<TValue>(Columns.size()));
        std::memcpy(buffer + kSlotAt, &slot, 4);
        ++LiveBuffers;
        return buffer;
    }
    void FreeRecordBuffer(TRecordBuffer& buffer) override {
        // The pointer is set to null below, so freeing the same variable twice does nothing and
        // the count stays right.
        if (!buffer) return;
        delete[] buffer;
        buffer = nullptr;
        --LiveBuffers;
    }
    int32_t GetRecordSize() override { return kCalcAt + CalcFieldsSize(); }

    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override {
        ++Fetches;
        // With 3 set, two calls pass and the third raises, leaving 0 so that later calls pass
        // again. It raises before the cursor moves, so a repeated fetch reads the row that failed.
        if (FailFetch > 0 && --FailFetch == 0) DatabaseError("Read failed");
        const int32_t n = static_cast<int32_t>(Rows.size());
        switch (mode) {
            case TGetMode::gmCurrent:
                if (FCursor < 0) return TGetResult::grBOF;
                if (FCursor >= n) return TGetResult::grEOF;
                // The cursor stands on a row that the filter hides. That is an error and not an
                // end, since there may be visible rows on both sides.
                if (!Visible(FCursor)) return TGetResult::grError;
                break;
            case TGetMode::gmNext:
                // Steps at least once, then over hidden rows. The bound is tested before Visible,
                // which indexes Rows with the position.
                do ++FCursor;
                while (FCursor < n && !Visible(FCursor));
                if (FCursor >= n) {
                    // Held exactly one past the last row, however often the end is hit, so that
                    // the next step back lands on the last row.
                    FCursor = n;
                    return TGetResult::grEOF;
                }
                break;
            case TGetMode::gmPrior:
                do --FCursor;
                while (FCursor >= 0 && !Visible(FCursor));
                if (FCursor < 0) {
                    // Likewise held at -1, so that the next step forward reads row 0.
                    FCursor = -1;
                    return TGetResult::grBOF;
                }
                break;
        }
        ReadRow(FCursor, buffer);
        return TGetResult::grOK;
    }

    void InternalOpen() override {
        // Marks the definitions as out of date so that the update below builds them anew from
        // Columns.
        FieldDefs().SetUpdated(false);
        FieldDefs().Update();
        if (DefaultFields()) CreateFields();
        // Binding settles the field numbers and the room for calculated fields. It must come
        // before the two buffers are allocated, because their size depends on it.
        BindFields(true);
        SetBookmarkSize(4);
        FFilterBuffer = AllocRecordBuffer();
        FOldBuffer = AllocRecordBuffer();
        FOpen = true;
        FCursor = -1;
    }
    void InternalClose() override {
        BindFields(false);
        if (DefaultFields()) DestroyFields();
        FreeRecordBuffer(FFilterBuffer);
        FreeRecordBuffer(FOldBuffer);
        // Freeing a buffer does not look into the slots, so buffers may be released before or
        // after this. Slot numbers start again from 0 at the next open.
        FSlots.clear();
        FOpen = false;
    }
    bool IsCursorOpen() const override { return FOpen; }
    // The cursor goes before the first row and not onto it; the following gmNext then finds the
    // first visible one. InternalLast does the same past the end.
    void InternalFirst() override { FCursor = -1; }
    void InternalLast() override { FCursor = static_cast<int32_t>(Rows.size()); }
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        for (const TColumn& c : Columns) {
            TFieldDef* def = FieldDefs().Add(c.Name, c.Type, c.Size, c.Required);
            if (c.ReadOnly)
                def->SetAttributes(def->Attributes() +
                                   TFieldAttributes{TFieldAttribute::faReadonly});
        }
    }
    // Empties the values only. The id and the bookmark flag in the buffer are left to the callers
    // that set them.
    void InternalInitRecord(TRecordBuffer buffer) override {
        for (TValue& v : Slot(buffer)) v.reset();
    }
    void InternalGotoBookmark(const uint8_t* bookmark) override {
        int32_t id;
        std::memcpy(&id, bookmark, 4);
        // A bookmark of a row that is gone leaves the cursor after the last.
        const int32_t at = IndexOfId(id);
        FCursor = at >= 0 ? at : static_cast<int32_t>(Rows.size());
    }
    // The bytes at the id are the bookmark, so the buffer can be passed on from there.
    void InternalSetToRecord(TRecordBuffer buffer) override {
        InternalGotoBookmark(buffer + kIdAt);
    }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override {
        return static_cast<TBookmarkFlag>(buffer[kFlagAt]);
    }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override {
        buffer[kFlagAt] = static_cast<uint8_t>(value);
    }
    void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override {
        std::memcpy(data, buffer + kIdAt, 4);
    }
    void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override {
        std::memcpy(buffer + kIdAt, data, 4);
    }
    void InternalAddRecord(TRecordBuffer buffer, bool) override {
        // The row is always appended with a new id, and the cursor stays where it was.
        Rows.push_back({++FLastId, Slot(buffer)});
    }
    void InternalDelete() override {
        const int32_t at = IndexOfId(IdOf(ActiveBuffer()));
        if (at < 0) DatabaseError("Record not found");
        Rows.erase(Rows.begin() + at);
        // The position now belongs to the row that followed. Deleting the second of three rows
        // leaves the cursor on the former third; deleting the last leaves it past the end.
        FCursor = at;
    }
    // Keeps the record as it was before the changes; reads in the old-value state go to this copy.
    void InternalEdit() override { CopyBuffer(ActiveBuffer(), FOldBuffer); }
    void InternalPost() override {
        TDataSet::InternalPost();
        // With 2 set, two posts raise and the third goes through. This comes before any change to
        // Rows, so a failed post leaves the data as it was.
        if (FailPosts > 0) {
            --FailPosts;
            DatabaseError("Post failed");
        }
        TRecordBuffer buffer = ActiveBuffer();
        if (State() == TDataSetState::dsEdit) {
            // The row is looked up by the id in the buffer, because the cursor may have moved
            // elsewhere to fill the window.
            const int32_t at = IndexOfId(IdOf(buffer));
            if (at < 0) DatabaseError("Record not found");
            Rows[static_cast<size_t>(at)].Values = Slot(buffer);
            FCursor = at;
            return;
        }
        // A new row goes before the record it was inserted at, or last.
        int32_t at = static_cast<int32_t>(Rows.size());
        // For an inserted record the buffer holds the id of the row it was inserted at. With rows
        // 1, 2, 3 and an insert at 2, the new row 4 goes to position 1 and the order becomes 1, 4,
        // 2, 3. If that row is gone, the new one goes last.
        if (GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) {
            const int32_t before = IndexOfId(IdOf(buffer));
            if (before >= 0) at = before;
        }
        // Only the row gets the new id here; the buffer shows it once the row is read again.
        Rows.insert(Rows.begin() + at, TRow{++FLastId, Slot(buffer)});
        FCursor = at;
    }
    int32_t GetRecordCount() override {
        int32_t count = 0;
        // Hidden rows are not counted, so with a filter on this calls the filter handler for every
        // row.
        for (int32_t i = 0; i < static_cast<int32_t>(Rows.size()); ++i) count += Visible(i) ? 1 : 0;
        return count;
    }
    int32_t GetRecNo() override {
        if (IsEmpty()) return 0;
        const int32_t at = IndexOfId(IdOf(ActiveBuffer()));
        int32_t n = 0;
        // The number counts visible rows from 1. If only the second and fourth rows pass the
        // filter, the fourth has number 2.
        for (int32_t i = 0; i <= at; ++i) n += Visible(i) ? 1 : 0;
        return n;
    }

  public:
    bool BookmarkValid(const TBookmark& bookmark) override {
        if (bookmark.size() != 4) return false;
        int32_t id;
        std::memcpy(&id, bookmark.data(), 4);
        // Only the existence of the row counts; a row that the filter hides still has a valid
        // bookmark.
        return IndexOfId(id) >= 0;
    }
    int32_t CompareBookmarks(const TBookmark& b1, const TBookmark& b2) override {
        if (b1.empty() && b2.empty()) return 0;
        // An empty bookmark sorts after any other, and two empty ones are equal.
        if (b2.empty()) return -1;
        if (b1.empty()) return 1;
        int32_t i1;
        int32_t i2;
        std::memcpy(&i1, b1.data(), 4);
        std::memcpy(&i2, b2.data(), 4);
        const int32_t p1 = IndexOfId(i1);
        const int32_t p2 = IndexOfId(i2);
        // Bookmarks compare by the present position of their rows, not by id: a row 4 inserted
        // before row 2 sorts before it. A row that is gone has position -1 and so comes before
        // those that exist.
        return p1 < p2 ? -1 : (p1 > p2 ? 1 : 0);
    }

  protected:
    void SetFiltered(bool value) override {
        TDataSet::SetFiltered(value);
        // The active record may be hidden under the new setting, so an open dataset starts again
        // at its first visible row.
        if (Active()) First();
    }
    bool FindRecord(bool restart, bool goForward) override {
        CheckBrowseMode();
        DoBeforeScroll();
        SetFound(false);
        // The cursor may be at the edge of the window after buffering. This puts it back on the
        // active record, from where a search without restart goes on.
        UpdateCursorPos();
        CursorPosChanged();
        const bool wasForced = FForced;
        // Makes the filter handler count even while Filtered is off, which lets a search use it
        // over an unfiltered dataset.
        FForced = true;
        const int32_t n = static_cast<int32_t>(Rows.size());
        // A restart begins just outside the rows, at -1 or n, because the loop steps before it
        // tests. Its first candidate is then row 0 or row n - 1.
        int32_t at = restart ? (goForward ? -1 : n) : FCursor;
        do at += goForward ? 1 : -1;
        while (at >= 0 && at < n && !Visible(at));
        // Restored before the resync, so that the window is filled by the Filtered setting alone
        // and not by the search.
        FForced = wasForced;
        if (at < 0 || at >= n) return false;
        FCursor = at;
        Resync(TResyncMode());
        SetFound(true);
        DoAfterScroll();
        return true;
    }

    bool GetFieldData(const TField* field, void* buffer) override {
        TRecordBuffer record = RecordOfState();
        if (!record) return false;
        if (field->FieldKind() != TFieldKind::fkData) {
            // A calculated field takes a flag byte, 0 for NULL, followed by its data, at its
            // offset in the calculated area.
            const uint8_t* at = record + kCalcAt + field->Offset();
            if (at[0] && buffer)
                std::memcpy(buffer, at + 1, static_cast<size_t>(field->DataSize()));
            return at[0] != 0;
        }
        // Field numbers start at 1, the values at 0.
        const TValue& value = Slot(record)[static_cast<size_t>(field->FieldNo() - 1)];
        if (!value) return false;
        // A null buffer only asks whether there is a value. The bytes of a BLOB are not copied, as
        // their length is not that of a field buffer; they are read through CreateBlobStream.
        if (buffer && !field->IsBlob()) std::memcpy(buffer, value->data(), value->size());
        return true;
    }
    void SetFieldData(TField* field, const void* buffer) override {
        const TDataSetState s = State();
        // Tested before anything else, so calculated fields are refused in these states too.
        if (s == TDataSetState::dsBrowse || s == TDataSetState::dsInactive ||
            s == TDataSetState::dsBlockRead || s == TDataSetState::dsOldValue)
            DatabaseError(s == TDataSetState::dsOldValue
                              ? "Field '" + field->DisplayName() + "' cannot be modified"
                              : "Dataset not in edit or insert mode");
        TRecordBuffer record = RecordOfState();
        if (field->FieldKind() != TFieldKind::fkData) {
            uint8_t* at = record + kCalcAt + field->Offset();
            at[0] = buffer ? 1 : 0;
            if (buffer) std::memcpy(at + 1, buffer, static_cast<size_t>(field->DataSize()));
        } else {
            // While records are calculated only the calculated fields may be set; the row's own
            // data is out of reach of the handler.
            if (s == TDataSetState::dsCalcFields)
                DatabaseError("Dataset not in edit or insert mode");
            if (field->ReadOnly() && s != TDataSetState::dsSetKey && s != TDataSetState::dsFilter)
                DatabaseError("Field '" + field->DisplayName() + "' cannot be modified");
            // Runs before the slot is touched, so an exception from it leaves the old value in
            // place. A null buffer, meaning NULL, is validated as well.
            field->Validate(buffer);
            TValue& value = Slot(record)[static_cast<size_t>(field->FieldNo() - 1)];
            if (!buffer)
                value.reset();
            else
                value =
                    std::vector<uint8_t>(static_cast<const uint8_t*>(buffer),
                                         static_cast<const uint8_t*>(buffer) + field->DataSize());
        }
        // Sent after the value is stored, so that whoever reacts reads the new one. Writes made
        // while calculating, while filtering or to new values send no event.
        if (s != TDataSetState::dsCalcFields && s != TDataSetState::dsFilter &&
            s != TDataSetState::dsNewValue)
            DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
    }
    void ClearCalcFields(TRecordBuffer buffer) override {
        // A zero flag byte is NULL, so this empties all calculated fields at once.
        std::memset(buffer + kCalcAt, 0, static_cast<size_t>(CalcFieldsSize()));
    }

  public:
    // The value slot of a buffer.
    std::vector<TValue>& Slot(TRecordBuffer buffer) {
        // The reference holds only until the next buffer is allocated or the dataset closes, since
        // the slot list may then move its contents or be cleared. Fetch it anew instead of keeping
        // it.
        int32_t slot;
        std::memcpy(&slot, buffer + kSlotAt, 4);
        return FSlots[static_cast<size_t>(slot)];
    }
    TRecordBuffer RecordOfState() {
        // Field reads, field writes and BLOB streams all find their record here, so the state
        // alone decides which buffer they reach. In browse state an empty dataset has no record,
        // and its fields then read as NULL.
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
                return FOldBuffer;
            default:
                return nullptr;
        }
    }

  private:
    int32_t IndexOfId(int32_t id) const {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Id == id) return static_cast<int32_t>(i);
        return -1;
    }
    void ReadRow(int32_t at, TRecordBuffer buffer) {
        const TRow& row = Rows[static_cast<size_t>(at)];
        Slot(buffer) = row.Values;
        std::memcpy(buffer + kIdAt, &row.Id, 4);
        SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
        // Comes last because the calculation reads the values and the id just placed in the
        // buffer.
        GetCalcFields(buffer);
    }
    void CopyBuffer(TRecordBuffer from, TRecordBuffer to) {
        // The values are copied from slot to slot and the bytes only from the id on. Copying the
        // slot index too would make both buffers share one slot, and an edit would change the old
        // values with it.
        Slot(to) = Slot(from);
        std::memcpy(to + kIdAt, from + kIdAt,
                    static_cast<size_t>(kCalcAt - kIdAt + CalcFieldsSize()));
    }
    bool Visible(int32_t at) {
        // Without a handler nothing is hidden, even when Filtered is on.
        if ((!Filtered() && !FForced) || !OnFilterRecord()) return true;
        // The handler reads fields as usual, so the row is put into the filter buffer and the
        // state below directs reads there. Only the values are copied; the calculated area is not
        // filled for the row.
        Slot(FFilterBuffer) = Rows[static_cast<size_t>(at)].Values;
        const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
        bool accept = true;
        try {
            OnFilterRecord()(this, accept);
        } catch (...) {
            // The error is reported instead of passed on, so the state is restored below in this
            // case too. The row counts as accepted unless the handler had already refused it.
            InternalHandleException();
        }
        RestoreState(saved);
        return accept;
    }

    // The values live outside the record buffers because those are raw bytes, in which vectors
    // could not be constructed and destroyed.
    std::vector<std::vector<TValue>> FSlots;
    TRecordBuffer FFilterBuffer = nullptr;
    TRecordBuffer FOldBuffer = nullptr;
    // A position in Rows, or -1 before the first and the row count after the last.
    int32_t FCursor = -1;
    int32_t FLastId = 0;
    bool FOpen = false;
    bool FForced = false;
};

// A BLOB stream on a field of the active record: loaded from the value, and
// written back (with the field-change event) when it goes after a write.
class TRowsBlobStream : public TMemoryStream {
  public:
    TRowsBlobStream(TRowsDataSet& dataSet, TField& field, TBlobStreamMode mode)
        : FDataSet(dataSet), FField(field), FMode(mode) {
        TRecordBuffer record = dataSet.RecordOfState();
        // Raising in the constructor means the destructor does not run, so a refused stream writes
        // nothing back.
        if (mode != TBlobStreamMode::bmRead) {
            if (dataSet.State() != TDataSetState::dsEdit &&
                dataSet.State() != TDataSetState::dsInsert)
                DatabaseError("Dataset not in edit or insert mode");
            if (field.ReadOnly())
                DatabaseError("Field '" + field.DisplayName() + "' cannot be modified");
        }
        // A stream opened only for writing starts empty and replaces the value; the other modes
        // start with the present bytes, at position 0.
        if (record && mode != TBlobStreamMode::bmWrite) {
            const TValue& value = dataSet.Slot(record)[static_cast<size_t>(field.FieldNo() - 1)];
            if (value && !value->empty())
                WriteBuffer(value->data(), static_cast<int32_t>(value->size()));
            SetPosition(0);
        }
        // Set after the loading, which may itself pass through Write and would then mark an
        // unchanged stream as written. Write mode counts as written from the start, so closing it
        // without writing a byte makes the field NULL.
        FWritten = mode == TBlobStreamMode::bmWrite;
    }
    ~TRowsBlobStream() override {
        if (!FWritten || FMode == TBlobStreamMode::bmRead) return;
        // The record is looked up again here, so the stream must go while the dataset is still on
        // the record it was opened for.
        TRecordBuffer record = FDataSet.RecordOfState();
        if (!record) return;
        TValue& value = FDataSet.Slot(record)[static_cast<size_t>(FField.FieldNo() - 1)];
        // A stream without bytes is stored as NULL, not as a value of length 0.
        if (Size() == 0)
            value.reset();
        else
            value = std::vector<uint8_t>(Memory(), Memory() + Size());
        // The value is already stored; an exception from a reaction to the event must not leave
        // the destructor.
        try {
            FDataSet.DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&FField));
        } catch (...) {
        }
    }
    int32_t Write(const void* buffer, int32_t count) override {
        FWritten = true;
        return TMemoryStream::Write(buffer, count);
    }

  private:
    // Plain references: the dataset and the field must outlive the stream, whose destructor still
    // uses both.
    TRowsDataSet& FDataSet;
    TField& FField;
    TBlobStreamMode FMode;
    bool FWritten = false;
};

// Defined here because it needs the complete stream class, which in turn needs the complete
// dataset. Being inline, it can be included by several tests.
inline std::unique_ptr<TStream> TRowsDataSet::CreateBlobStream(TField* field,
                                                               TBlobStreamMode mode) {
    return std::make_unique<TRowsBlobStream>(*this, *field, mode);
}

}  // namespace rows_dataset
}  // namespace platform
