// The dataset over one engine cursor: every record buffer is backed by a
// cursor row that holds the column values; navigation, edits, bookmarks,
// filters and searches go to the cursor, and fields read and write the
// cursor row's values in the platform's native field forms.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/cursorrows.h"
#include "platform/data/dataset.h"
#include "platform/data/dberrors.h"
#include "platform/data/params.h"

namespace dbengine {

// What a provider asks a dataset to apply, and what the dataset's handler
// answers.
enum class TUpdateKind : uint8_t { ukModify = 0, ukInsert = 1, ukDelete = 2 };
enum class TUpdateAction : uint8_t {
    uaFail = 0,
    uaAbort = 1,
    uaSkip = 2,
    uaRetry = 3,
    uaApplied = 4
};
using TUpdateRecordEvent =
    std::function<void(platform::TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& Action)>;
// Asked for the sequence number of the active record to be set.
using TBVXSequenceNumberEvent = std::function<void(platform::TObject* Sender, int32_t Value)>;

// TBVXDataSet: closed (no cursor) or open on the cursor a descendant's
// CreateHandle supplies. Record buffer: the int32 slot of its cursor row,
// the calculated area, the int32 record number (always 0), the bookmark flag
// byte, three unused bytes and the bookmark. A bookmark holds, per column of
// the cursor's active index, a null byte and the value in its plain form,
// then the int32 row ID when the active index is not the primary key.
//
// Ownership: owns the cursor, the cursor rows (one per record buffer, kept
// in a pool of slots growing by 16), the filter and old-values buffers and
// the two bookmark lists.
// Threading: the user-interface thread only; no lock of its own. Row locks
// belong to the cursor.
// Failures: engine failures as EBVXError; an engine abort is consumed or
// becomes the silent abort as each operation says. A fetch that fails other
// than by an abort raises EBVXError rather than ending the data. Own
// messages: "Error creating table handle", "Table is not in edit or insert
// mode", "Field '%s' cannot be modified", "No fields specified for locate",
// "A sequence field must have an Integer field type".
class TBVXDataSet : public platform::TDataSet {
  public:
    explicit TBVXDataSet(platform::TComponent* AOwner);
    // Closes (what that raises is dropped) and frees every cursor row.
    ~TBVXDataSet() override;
    std::string ClassName() const override { return "TBVXDataSet"; }
    const platform::TPropList& PublishedProperties() const override;

    // ---- virtual operations added, in slot order ----
    // The buffer whose record the state shows: browse and block-read the
    // active buffer (none when empty); the edit states the active buffer;
    // calculated fields CalcBuffer; filter and old value the private
    // buffers; any other state none.
    virtual platform::TRecordBuffer GetActiveRecordBuffer();
    // Saves the filter state and switches filters off at the platform level
    // without telling the cursor; ResumeFilters puts it back.
    virtual void SuspendFilters();
    // Filtered False, forced filters off, no OnFilterRecord, empty text and
    // options, through the dataset's setters.
    virtual void ClearFilters();
    virtual void ResumeFilters();
    // Every live cursor row replaced in its slot by a new row of the cursor.
    virtual void RecreateCursorRows();
    // The cursor to open; none in the base.
    virtual std::unique_ptr<TBVXCursor> CreateHandle();
    // Frees the bookmark lists and the cursor.
    virtual void DestroyHandle();
    virtual void AllocateCursorData() {}
    virtual void FreeCursorData() {}
    // Origin of the data fields := their column's description.
    virtual void MapFieldsToColumns();
    // A parameter Name in Params with the type of the engine kind.
    virtual void CreateParam(const std::string& Name, int32_t Kind, platform::TParams& Params);
    // The Integer field FieldName becomes the sequence field.
    virtual void SetSequenceField(const std::string& FieldName);
    virtual void DoSetSequenceNumber(int32_t Value);

    // ---- bookmarks and searches ----
    bool BookmarkValid(const platform::TBookmark& Bookmark) override;
    // Missing bookmarks: both 0, the second -1, the first 1; else the key
    // values under their collations, then the row ID.
    int32_t CompareBookmarks(const platform::TBookmark& B1, const platform::TBookmark& B2) override;
    bool Locate(const std::string& KeyFields, const platform::Variant& KeyValues,
                const platform::TLocateOptions& Options) override;
    platform::Variant Lookup(const std::string& KeyFields, const platform::Variant& KeyValues,
                             const std::string& ResultFields) override;
    void SetBlockReadSize(int32_t Value) override;
    void SetStateFieldValue(platform::TDataSetState State, platform::TField* Field,
                            const platform::Variant& Value) override;
    // A BLOB stream (TBVXBlobStream) on Field in Mode; none for a field that
    // is not a BLOB or memo field.
    std::unique_ptr<platform::TStream> CreateBlobStream(platform::TField* Field,
                                                        platform::TBlobStreamMode Mode) override;
    // The platform's; a change of state also ends what BLOB streams changed
    // in the edit (the BLOB fields' Modified flags).
    void DataEvent(platform::TDataEvent Event, intptr_t Info) override;

    // ---- provider ----
    // An engine exception becomes the platform's update error with its code
    // and Prev's (0 without one); others are left to the caller (nullptr).
    std::unique_ptr<platform::EUpdateError> PSGetUpdateException(
        const std::exception& E, const platform::EUpdateError* Prev);
    bool PSIsSQLSupported() { return true; }
    void PSReset();
    virtual bool PSUpdateRecord(TUpdateKind UpdateKind, platform::TDataSet* Delta);

    // ---- state ----
    TBVXCursor* Cursor() const { return FCursor.get(); }
    bool CopyOnAppend() const { return FCopyOnAppend; }
    void SetCopyOnAppend(bool Value) { FCopyOnAppend = Value; }
    int32_t FetchSize() const { return FFetchSize; }
    platform::TField* SequenceField() const { return FSequenceField; }
    double FilterExecutionTime() const { return FFilterExecutionTime; }
    // Cursor rows alive in the pool, and the pool's slots (a multiple of 16).
    int32_t LiveCursorRows() const { return FLiveRows; }
    int32_t CursorRowCapacity() const { return static_cast<int32_t>(FRows.size()); }

    TUpdateRecordEvent OnUpdateRecord;
    TBVXSequenceNumberEvent OnSetSequenceNumber;

  protected:
    // ---- the record-buffer protocol ----
    void OpenCursor(bool InfoQuery) override;
    void CloseCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    bool IsCursorOpen() const override { return FCursor != nullptr; }
    void InternalHandleException() override;
    platform::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(platform::TRecordBuffer& Buffer) override;
    int32_t GetRecordSize() override;
    void InitRecord(platform::TRecordBuffer Buffer) override;
    void InternalInitRecord(platform::TRecordBuffer Buffer) override;
    void ClearCalcFields(platform::TRecordBuffer Buffer) override;
    void InternalFirst() override;
    void InternalLast() override;
    platform::TGetResult GetRecord(platform::TRecordBuffer Buffer, platform::TGetMode GetMode,
                                   bool DoCheck) override;
    int32_t GetNextRecords() override;
    int32_t GetPriorRecords() override;
    bool GetCurrentRecord(platform::TRecordBuffer Buffer) override;
    int32_t GetRecordCount() override;
    int32_t GetRecNo() override;
    void SetRecNoValue(int32_t Value) override;
    bool IsSequenced() override { return FSequenceField != nullptr; }
    platform::TBookmarkFlag GetBookmarkFlag(platform::TRecordBuffer Buffer) override;
    void SetBookmarkFlag(platform::TRecordBuffer Buffer, platform::TBookmarkFlag Value) override;
    void GetBookmarkData(platform::TRecordBuffer Buffer, uint8_t* Data) override;
    void SetBookmarkData(platform::TRecordBuffer Buffer, const uint8_t* Data) override;
    void InternalGotoBookmark(const uint8_t* Bookmark) override;
    void InternalSetToRecord(platform::TRecordBuffer Buffer) override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalAddRecord(platform::TRecordBuffer Buffer, bool Append) override;
    void InternalDelete() override;
    void InternalCancel() override;
    void DoBeforeDelete() override;
    void DoOnNewRecord() override;
    void InternalRefresh() override;
    bool GetCanModify() const override { return FModifiable; }
    using platform::TDataSet::GetFieldData;
    bool GetFieldData(const platform::TField* Field, void* Buffer) override;
    // The value of cursor column FieldNo - 1 in the active record.
    bool GetFieldData(int32_t FieldNo, void* Buffer);
    void SetFieldData(platform::TField* Field, const void* Buffer) override;
    void CloseBlob(platform::TField* Field) override;
    void SetFiltered(bool Value) override;
    void SetFilterText(const std::string& Value) override;
    void SetFilterOptions(const platform::TFilterOptions& Value) override;
    void SetOnFilterRecord(platform::TFilterRecordEvent Value) override;
    bool FindRecord(bool Restart, bool GoForward) override;

    // The cursor row behind a record buffer.
    TBVXCursorRow& RowOf(platform::TRecordBuffer Buffer) const;
    // The row value behind cursor column Index (0-based).
    TBVXValue& ColumnValue(TBVXCursorRow& Row, int32_t Index) const;
    // Makes the index Name the cursor's active index (an engine abort is
    // consumed) and takes the bookmark layout of the new key; record
    // buffers stay, sized at open for the widest bookmark of any index.
    void SwitchIndex(const std::string& Name);
    // The cursor row behind a key or record buffer made by AllocRecordBuffer.
    TBVXCursorRow& BufferRow(platform::TRecordBuffer Buffer) const { return RowOf(Buffer); }
    // The cursor that CreateHandle answered, for descendants that keep one.
    std::unique_ptr<TBVXCursor> FCursor;

  private:
    friend class TBVXBlobStream;

    // Cursor rows.
    int32_t AllocateCursorRow();
    void FreeCursorRow(int32_t Slot);
    void FreeCursorRows();
    void CopyRecord(platform::TRecordBuffer From, platform::TRecordBuffer To);
    // Fetch: reads the current row into Buffer.
    void ReadRecord(platform::TRecordBuffer Buffer);
    platform::TGetResult FetchRecord(platform::TRecordBuffer Buffer, platform::TGetMode GetMode);
    // Bookmarks.
    void ComputeBookmarkLayout();
    void CreateBookmarkLists();
    void EncodeBookmark(TBVXKeyValues& Values, int32_t RowID, uint8_t* Out);
    void DecodeBookmark(const uint8_t* Bookmark, TBVXContainedBookmarkValues& Values);
    uint8_t* RecordBookmark(platform::TRecordBuffer Buffer) const { return Buffer + FBookmarkAt; }
    // Filters.
    int32_t CompileFilter(const std::string& Text, const platform::TFilterOptions& Options);
    void InstallFilter(int32_t Handle);
    void ActivateFilters();
    void DeactivateFilters();
    void InstallRowCallback(bool On);
    void AcceptRow(bool& Accept);
    // Searches.
    bool LocateRecord(const std::string& KeyFields, const platform::Variant& KeyValues,
                      const platform::TLocateOptions& Options);

    // The pool of cursor rows; an empty slot is nullptr.
    std::vector<std::unique_ptr<TBVXCursorRow>> FRows;
    int32_t FRowsUsed = 0;
    int32_t FLiveRows = 0;
    platform::TRecordBuffer FFilterBuffer = nullptr;
    platform::TRecordBuffer FOldValuesBuffer = nullptr;
    std::unique_ptr<TBVXContainedBookmarkValues> FBookmarks1;
    std::unique_ptr<TBVXContainedBookmarkValues> FBookmarks2;
    // Positions of the cursor columns' values in a cursor row.
    std::vector<int32_t> FColumnPositions;
    // Bytes each bookmark column takes (its null byte included).
    std::vector<int32_t> FBookmarkWidths;
    bool FBookmarkRowID = false;
    // The widest bookmark of any index of the cursor.
    int32_t FMaxBookmarkSize = 0;
    int32_t FRecNoAt = 0;
    int32_t FFlagAt = 0;
    int32_t FBookmarkAt = 0;
    int32_t FRecordSize = 0;
    int32_t FFilterHandle = 0;
    bool FForcedFilters = false;
    double FFilterExecutionTime = 0;
    bool FModifiable = false;
    int32_t FFetchSize = 10;
    bool FCopyOnAppend = false;
    platform::TField* FSequenceField = nullptr;
    // What SuspendFilters saved.
    struct TSavedFilters {
        bool Filtered = false;
        bool Forced = false;
        std::string Text;
        platform::TFilterOptions Options;
        int32_t Handle = 0;
        platform::TFilterRecordEvent OnFilterRecord;
        double ExecutionTime = 0;
    } FSavedFilters;
};

}  // namespace dbengine
