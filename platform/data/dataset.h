// The dataset: the record-buffer protocol through which a descendant supplies
// records (from a cursor, from memory), the window of buffered records that
// moves with the active record, the edit states with their events, fields
// that read and write the active record through the descendant, bookmarks,
// filters and searches, and the data source and data links through which
// controls follow the dataset.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dbdefs.h"
#include "platform/data/fieldbuffers.h"
#include "platform/system/classes.h"
#include "platform/system/filer.h"
#include "platform/system/set.h"
#include "platform/system/streams.h"
#include "platform/system/variant.h"

namespace platform {

class TDataSet;
class TDataSource;
class TDataLink;
class TField;

// A record buffer: bytes a descendant allocates and lays out as it likes.
using TRecordBuffer = uint8_t*;
// A bookmark: BookmarkSize bytes; empty means none.
using TBookmark = std::vector<uint8_t>;

enum class TDataSetState : uint8_t {
    dsInactive = 0,
    dsBrowse = 1,
    dsEdit = 2,
    dsInsert = 3,
    dsSetKey = 4,
    dsCalcFields = 5,
    dsFilter = 6,
    dsNewValue = 7,
    dsOldValue = 8,
    dsCurValue = 9,
    dsBlockRead = 10,
    dsInternalCalc = 11,
    dsOpening = 12,
};

// What GetRecord is asked for, and what it answers.
enum class TGetMode : uint8_t { gmCurrent = 0, gmNext = 1, gmPrior = 2 };
enum class TGetResult : uint8_t { grOK = 0, grBOF = 1, grEOF = 2, grError = 3 };

// Where a buffer's record stands: a record, before the first, after the
// last, or a new record not yet posted.
enum class TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

enum class TDataEvent : uint8_t {
    deFieldChange = 0,
    deRecordChange = 1,
    deDataSetChange = 2,
    deDataSetScroll = 3,
    deLayoutChange = 4,
    deUpdateRecord = 5,
    deUpdateState = 6,
    deCheckBrowseMode = 7,
    dePropertyChange = 8,
    deFieldListChange = 9,
    deFocusControl = 10,
};

enum class TFieldKind : uint8_t {
    fkData = 0,
    fkCalculated = 1,
    fkLookup = 2,
    fkInternalCalc = 3,
    fkAggregate = 4,
};

// How a provider uses a field when it writes changes back: in the updated
// columns, in the row's WHERE clause, as part of the row's key, hidden.
enum class TProviderFlag : uint8_t {
    pfInUpdate = 0,
    pfInWhere = 1,
    pfInKey = 2,
    pfHidden = 3,
};
using TProviderFlags = TSet<TProviderFlag, 8>;

// What an OnEditError, OnPostError or OnDeleteError handler decides.
enum class TDataAction : uint8_t { daFail = 0, daAbort = 1, daRetry = 2 };

enum class TResyncModeItem : uint8_t { rmExact = 0, rmCenter = 1 };
using TResyncMode = TSet<TResyncModeItem, 8>;

enum class TLocateOption : uint8_t { loCaseInsensitive = 0, loPartialKey = 1 };
using TLocateOptions = TSet<TLocateOption, 8>;

enum class TFilterOption : uint8_t { foCaseInsensitive = 0, foNoPartialCompare = 1 };
using TFilterOptions = TSet<TFilterOption, 8>;

enum class TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet* dataSet, const std::exception& e, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
using TFieldNotifyEvent = std::function<void(TField* sender)>;
// Gives the text a field shows (DisplayText true) or edits (false).
using TFieldGetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;
// Stores a text typed for the field.
using TFieldSetTextEvent = std::function<void(TField* sender, const std::string& text)>;

// One column of a dataset, or a value it calculates per record. A field reads
// and writes the record of the dataset's state through GetFieldData and
// SetFieldData, in the native buffer forms of its type; its typed accessors
// convert. Fields that an owner holds (persistent fields, read from a
// component stream) name their dataset by component name, resolved when
// loading ends; a dataset without persistent fields makes default fields
// from its field definitions when it opens and frees them when it closes.
//
// Ownership: owned by its Owner (the form, or the dataset for default
// fields); the dataset lists it without owning it. A field leaves its
// dataset's list when it is freed.
// Threading: used by the thread of its dataset.
// Failures: EDatabaseError for a conversion the type does not offer ("Cannot
// access field '<name>' as type <type>"), a text that does not convert ("'<text>'
// is not a valid value for field '<name>'"), a value out of range, and for
// writes the dataset refuses.
class TField : public TComponent {
  public:
    explicit TField(TComponent* owner);
    ~TField() override;
    std::string ClassName() const override { return "TField"; }
    // FieldName, DataSet (by component name), FieldKind, Size, Required,
    // ReadOnly, Visible, DisplayLabel, DisplayWidth.
    const TPropList& PublishedProperties() const override;

    TDataSet* DataSet() const { return FDataSet; }
    // Moves the field into another dataset's list; both must be closed.
    void SetDataSet(TDataSet* value);
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::string& value);
    TFieldType DataType() const { return FDataType; }
    int32_t Size() const { return FSize; }
    void SetSize(int32_t value);
    // The number of the column behind a data field (from its definition), 0
    // for calculated fields and before the dataset binds it.
    int32_t FieldNo() const { return FFieldNo; }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind value);
    bool Calculated() const { return FFieldKind == TFieldKind::fkCalculated; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    // The label given, else the field name.
    std::string DisplayLabel() const;
    void SetDisplayLabel(const std::string& value);
    const std::string& DisplayName() const {
        return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
    }
    // The width given, else one the type suggests.
    int32_t DisplayWidth() const;
    void SetDisplayWidth(int32_t value);
    const std::string& Origin() const { return FOrigin; }
    void SetOrigin(const std::string& value) { FOrigin = value; }
    // pfInUpdate and pfInWhere unless set otherwise.
    const TProviderFlags& ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(const TProviderFlags& value) { FProviderFlags = value; }
    // Position of a calculated field's data in the calculated area of a
    // record buffer (a not-null byte, then DataSize bytes).
    int32_t Offset() const { return FOffset; }
    // Position in the dataset's field list; -1 without a dataset.
    int32_t Index() const;
    // Bytes of the native buffer form.
    int32_t DataSize() const { return GetDataSize(); }
    virtual bool IsBlob() const { return false; }
    // The field can be written: it is not read-only, it has a dataset that
    // can be modified, and a data field is bound to a column.
    bool CanModify() const;

    // Reads the native form into Buffer (nullptr only tests); false when the
    // value is NULL. While the field validates a new value, that value.
    bool GetData(void* buffer) const;
    // Writes the native form (nullptr: NULL) through the dataset.
    void SetData(const void* buffer);
    bool IsNull() const;
    void Clear() { SetData(nullptr); }
    // Runs OnValidate for a value about to be stored (nullptr: NULL); the
    // handler reads the new value through the field.
    void Validate(const void* buffer);
    // Told by the dataset after the field's value changed.
    void Change();
    void FocusControl();

    std::string AsString() const { return GetAsString(); }
    void SetAsString(const std::string& value) { SetAsStringValue(value); }
    int32_t AsInteger() const { return GetAsInteger(); }
    void SetAsInteger(int32_t value) { SetAsIntegerValue(value); }
    int64_t AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(int64_t value) { SetAsLargeIntValue(value); }
    double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(double value) { SetAsFloatValue(value); }
    // A count of ten-thousandths.
    int64_t AsCurrency() const { return GetAsCurrency(); }
    void SetAsCurrency(int64_t value) { SetAsCurrencyValue(value); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
    // NULL reads as the Null variant; a Null or Empty variant writes NULL.
    Variant AsVariant() const { return IsNull() ? Variant::Null() : GetAsVariant(); }
    void SetAsVariant(const Variant& value);
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    // The value in the old-value and new-value states of the dataset.
    Variant OldValue() const;
    Variant NewValue() const;

    // The text shown and the text edited: OnGetText's, else AsString;
    // SetText stores through OnSetText, else SetAsString.
    std::string DisplayText() const;
    std::string Text() const;
    void SetText(const std::string& value);

    TFieldNotifyEvent OnValidate;
    TFieldNotifyEvent OnChange;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

  protected:
    virtual int32_t GetDataSize() const { return 0; }
    virtual std::string GetAsString() const;
    virtual void SetAsStringValue(const std::string& value);
    virtual int32_t GetAsInteger() const;
    virtual void SetAsIntegerValue(int32_t value);
    virtual int64_t GetAsLargeInt() const;
    virtual void SetAsLargeIntValue(int64_t value);
    virtual double GetAsFloat() const;
    virtual void SetAsFloatValue(double value);
    virtual int64_t GetAsCurrency() const;
    virtual void SetAsCurrencyValue(int64_t value);
    virtual bool GetAsBoolean() const;
    virtual void SetAsBooleanValue(bool value);
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTimeValue(TDateTime value);
    virtual Variant GetAsVariant() const;
    // A non-null variant, converted by the field's kind.
    virtual void SetVarValue(const Variant& value);
    // The width a display of this type suggests.
    virtual int32_t DefaultWidth() const { return 10; }

    void SetDataType(TFieldType value) { FDataType = value; }
    // "Cannot access field '<name>' as type <type>".
    [[noreturn]] void AccessError(const std::string& typeName) const;
    // "'<text>' is not a valid value for field '<name>'".
    [[noreturn]] void ConvertError(const std::string& text) const;
    // "Field '<name>' cannot be changed while its dataset is open".
    void CheckInactive() const;
    void Loaded() override;

  private:
    friend class TDataSet;

    TDataSet* FDataSet = nullptr;
    std::string FFieldName;
    TFieldType FDataType = TFieldType::ftUnknown;
    int32_t FSize = 0;
    int32_t FFieldNo = 0;
    TFieldKind FFieldKind = TFieldKind::fkData;
    bool FRequired = false;
    bool FReadOnly = false;
    bool FVisible = true;
    std::string FDisplayLabel;
    int32_t FDisplayWidth = 0;
    std::string FOrigin;
    TProviderFlags FProviderFlags{TProviderFlag::pfInUpdate, TProviderFlag::pfInWhere};
    int32_t FOffset = 0;
    // The dataset named while the field was read from a stream.
    std::string FPendingDataSetName;
    // The new value while it is validated (FValidating set).
    const void* FValueBuffer = nullptr;
    bool FValidating = false;
};

// The fields of a dataset, in order. Names are compared ignoring case.
class TFields {
  public:
    explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    // Raises Exception "List index out of bounds (<n>)" outside 0..Count-1.
    TField* Fields(int32_t index) const;
    TField* operator[](int32_t index) const { return Fields(index); }
    TField* FindField(const std::string& name) const;
    // The same; EDatabaseError "Field '<name>' not found" when none.
    TField* FieldByName(const std::string& name) const;
    int32_t IndexOf(const TField* field) const;
    TDataSet* DataSet() const { return FDataSet; }

  private:
    friend class TDataSet;
    void Add(TField* field);
    void Remove(TField* field);

    TDataSet* FDataSet;
    std::vector<TField*> FList;
};

// The dataset. A descendant supplies the records through the record-buffer
// protocol (the protected virtual operations); the dataset keeps up to
// BufferCount records in buffers around the active record, in step with the
// descendant's position, and tells its data sources what changed.
//
// Ownership: owns its record buffers (through AllocRecordBuffer and
// FreeRecordBuffer), its field definitions and its default fields; lists
// persistent fields without owning them; data sources are not owned.
// Threading: used by the thread of the application code that owns it.
// Failures: EDatabaseError with fixed texts: "Cannot perform this operation
// on a closed dataset", "Cannot perform this operation on an open dataset",
// "Dataset not in edit or insert mode", "Cannot modify a read-only dataset",
// "Cannot perform this operation on an empty dataset", "Field '<name>' must
// have a value", "Field '<name>' not found", "Record not found"; what the
// descendant's operations raise passes on, and a failure while buffers fill
// leaves the buffers and the active record as they were.
class TDataSet : public TComponent {
  public:
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;
    std::string ClassName() const override { return "TDataSet"; }

    // ---- opening and closing ----
    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    // "Cannot perform this operation on a closed dataset" when inactive.
    virtual void CheckActive() const;
    void CheckInactive() const;

    // The source of the dataset's master (a detail dataset's master source);
    // nullptr for a dataset without one.
    virtual TDataSource* GetDataSource() const { return nullptr; }

    // ---- fields ----
    TFieldDefs& FieldDefs() { return *FFieldDefs; }
    const TFields& Fields() const { return FFields; }
    int32_t FieldCount() const { return FFields.Count(); }
    TField* FindField(const std::string& name) const { return FFields.FindField(name); }
    TField* FieldByName(const std::string& name) const { return FFields.FieldByName(name); }
    std::vector<std::string> GetFieldNames() const;
    bool DefaultFields() const { return FDefaultFields; }
    // The value of Field in the dataset's State (old value, new value ...).
    Variant GetStateFieldValue(TDataSetState state, const TField* field);
    virtual void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);
    // Recomputes the calculated fields when a data field changes in the edit
    // and insert states.
    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }

    // ---- navigation ----
    void First() { MoveToEnd(false); }
    void Last() { MoveToEnd(true); }
    void Next();
    void Prior();
    // Moves by Distance records; answers how far it moved.
    int32_t MoveBy(int32_t distance);
    bool Bof() const { return FBOF; }
    bool Eof() const { return FEOF; }
    bool IsEmpty() const;
    int32_t RecordCount() { return GetRecordCount(); }
    int32_t RecNo() { return GetRecNo(); }
    void SetRecNo(int32_t value) { SetRecNoValue(value); }
    // Reads the buffers again around the cursor's record.
    void Resync(const TResyncMode& mode);
    // The descendant's position is no longer the buffered one.
    void CursorPosChanged() { FCurrentRecord = -1; }
    // Puts the descendant on the active record.
    void UpdateCursorPos();
    void Refresh();

    // ---- editing ----
    void Edit();
    void Insert();
    void Append();
    // Virtual so that a dataset with a set-key state can keep or restore
    // its key when that state ends.
    virtual void Post();
    virtual void Cancel();
    void Delete();
    // Posts or cancels a pending edit (posts when Modified) and ends set-key.
    void CheckBrowseMode();
    // Asks the data links to write their pending values (edit states only).
    void UpdateRecord();
    bool Modified() const { return FModified; }
    bool CanModify() const { return GetCanModify(); }

    // ---- bookmarks ----
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    TBookmark Bookmark() { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    bool BookmarkAvailable() const;
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // -1, 0 or 1; an empty bookmark sorts after any other... as the
    // descendant defines; the base compares the bytes.
    virtual int32_t CompareBookmarks(const TBookmark& b1, const TBookmark& b2);
    int32_t BookmarkSize() const { return FBookmarkSize; }

    // ---- filters and searches ----
    bool Filtered() const { return FFiltered; }
    void SetFilteredValue(bool value) { SetFiltered(value); }
    const std::string& Filter() const { return FFilterText; }
    void SetFilter(const std::string& value) { SetFilterText(value); }
    const TFilterOptions& FilterOptions() const { return FFilterOptions; }
    void SetFilterOptionsValue(const TFilterOptions& value) { SetFilterOptions(value); }
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
    void SetOnFilterRecordValue(TFilterRecordEvent value) { SetOnFilterRecord(std::move(value)); }
    bool FindFirst() { return FindRecord(true, true); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool FindLast() { return FindRecord(true, false); }
    bool Found() const { return FFound; }
    virtual bool Locate(const std::string& keyFields, const Variant& keyValues,
                        const TLocateOptions& options);
    virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                           const std::string& resultFields);

    // ---- BLOBs ----
    // A stream on the BLOB field's value in the active record; nullptr from
    // a dataset that has none.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

    // ---- buffers and controls ----
    int32_t BufferCount() const { return FBufferCount; }
    int32_t ActiveRecord() const { return FActiveRecord; }
    // Buffered records (0..BufferCount).
    int32_t BufferedRecordCount() const { return FRecordCount; }
    TRecordBuffer ActiveBuffer() const;
    TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
    TRecordBuffer TempBuffer() const { return FBuffers.empty() ? nullptr : FBuffers[FBufferCount]; }
    // The buffer of record Index of the window (0..BufferedRecordCount-1).
    TRecordBuffer Buffers(int32_t index) const;
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    int32_t BlockReadSize() const { return FBlockReadSize; }
    virtual void SetBlockReadSize(int32_t value);
    int32_t CalcFieldsSize() const { return FCalcFieldsSize; }
    // Sends a data event to the data sources (held back while controls are
    // disabled).
    virtual void DataEvent(TDataEvent event, intptr_t info);

    // ---- events ----
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  protected:
    // ---- the record-buffer protocol, supplied by descendants ----
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    // Fetches the record GetMode asks for into Buffer (with its bookmark and
    // flag, and its calculated fields through GetCalcFields).
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) = 0;
    virtual int32_t GetRecordSize() = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void InternalHandleException();
    virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) = 0;
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalDelete() = 0;
    // The base checks required fields; descendants write the record after.
    virtual void InternalPost();
    virtual void InternalEdit() {}
    virtual void InternalCancel() {}
    virtual void InternalInsert() {}
    virtual void InternalRefresh() {}
    virtual bool GetCanModify() const { return true; }
    virtual int32_t GetRecordCount() { return -1; }
    virtual int32_t GetRecNo() { return -1; }
    virtual void SetRecNoValue(int32_t /*value*/) {}
    virtual bool IsSequenced() { return false; }
    // The field's value in the record of the dataset's state.
    virtual bool GetFieldData(const TField* field, void* buffer) = 0;
    virtual void SetFieldData(TField* field, const void* buffer) = 0;
    virtual void CloseBlob(TField* /*field*/) {}

    // ---- overridable steps ----
    virtual void OpenCursor(bool infoQuery);
    virtual void CloseCursor();
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void ClearCalcFields(TRecordBuffer /*buffer*/) {}
    virtual void CalculateFields(TRecordBuffer buffer);
    virtual int32_t GetNextRecords();
    virtual int32_t GetPriorRecords();
    virtual bool GetNextRecord();
    virtual bool GetPriorRecord();
    virtual bool GetCurrentRecord(TRecordBuffer /*buffer*/) { return false; }
    virtual void SetFiltered(bool value) { FFiltered = value; }
    virtual void SetFilterText(const std::string& value) { FFilterText = value; }
    virtual void SetFilterOptions(const TFilterOptions& value) { FFilterOptions = value; }
    virtual void SetOnFilterRecord(TFilterRecordEvent value) { FOnFilterRecord = std::move(value); }
    virtual bool FindRecord(bool /*restart*/, bool /*goForward*/) { return false; }
    void SetFound(bool value) { FFound = value; }

    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoBeforeRefresh();
    virtual void DoAfterRefresh();
    virtual void DoOnCalcFields();
    virtual void DoOnNewRecord();

    // ---- helpers for descendants ----
    // Makes fields from the field definitions (default fields).
    void CreateFields();
    void DestroyFields();
    // Binds the fields to the field definitions (FieldNo, calculated-field
    // offsets, CalcFieldsSize) or releases them.
    void BindFields(bool binding);
    // Fills the calculated fields of Buffer (when there are any).
    void GetCalcFields(TRecordBuffer buffer);
    // Enters State for a moment (no data events), and goes back.
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetState(TDataSetState value);
    void SetModified(bool value) { FModified = value; }
    void SetBookmarkSize(int32_t value) { FBookmarkSize = value; }
    // "Cannot modify a read-only dataset".
    void CheckCanModify() const;
    // Requires one of the edit states ("Dataset not in edit or insert mode").
    void CheckEditState() const;
    bool StreamedActive() const { return FStreamedActive; }
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

  private:
    friend class TField;
    friend class TDataSource;
    friend class TDataLink;

    void AddField(TField* field) { FFields.Add(field); }
    void RemoveField(TField* field) { FFields.Remove(field); }
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    // The largest buffer count of the data links, at least 1.
    void UpdateBufferCount();
    void SetBufferCount(int32_t value);
    void FreeBuffers();
    void ClearBuffers();
    void ActivateBuffers();
    // Fills the window from the first record down, or from the last up.
    void FillFromEnd(bool last);
    void MoveToEnd(bool last);
    // Moves the buffer at From to To, the ones between shifting by one.
    void MoveBuffer(int32_t from, int32_t to);
    void SetCurrentRecord(int32_t index);
    // Runs Operation, asking ErrorEvent what to do about an EDatabaseError.
    void CheckOperation(const std::function<void()>& operation,
                        const TDataSetErrorEvent& errorEvent);
    void CheckRequiredFields();
    void BeginInsertAppend();
    void EndInsertAppend();
    void SendDataEvent(TDataEvent event, intptr_t info);
    // Runs Body; should it raise, the window and the active record are put
    // back as they were and the position is marked unknown.
    void KeepBuffersOnFailure(const std::function<void()>& body);
    void CallEvent(const TDataSetNotifyEvent& event) {
        if (event) event(this);
    }

    std::unique_ptr<TFieldDefs> FFieldDefs;
    TFields FFields;
    std::vector<TDataSource*> FDataSources;
    TDataSetState FState = TDataSetState::dsInactive;
    // FBufferCount record buffers and one more, the temporary buffer.
    std::vector<TRecordBuffer> FBuffers;
    int32_t FBufferCount = 0;
    int32_t FRecordCount = 0;
    int32_t FActiveRecord = 0;
    int32_t FCurrentRecord = -1;
    bool FBOF = true;
    bool FEOF = true;
    bool FModified = false;
    bool FDefaultFields = false;
    bool FStreamedActive = false;
    bool FAutoCalcFields = true;
    bool FFound = false;
    bool FFiltered = false;
    std::string FFilterText;
    TFilterOptions FFilterOptions;
    TFilterRecordEvent FOnFilterRecord;
    TRecordBuffer FCalcBuffer = nullptr;
    int32_t FCalcFieldsSize = 0;
    int32_t FBookmarkSize = 0;
    int32_t FBlockReadSize = 0;
    int32_t FDisableCount = 0;
    TDataSetState FDisableState = TDataSetState::dsInactive;
    bool FHeldDataEvent = false;
};

// Connects data links to a dataset.
//
// Ownership: owns nothing; the dataset and the links are not owned. A data
// source leaves its dataset when it is freed and detaches its links.
// Threading: used by the thread of its dataset.
class TDataSource : public TComponent {
  public:
    explicit TDataSource(TComponent* owner) : TComponent(owner) {}
    ~TDataSource() override;
    std::string ClassName() const override { return "TDataSource"; }

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Links start editing through Edit when AutoEdit is set.
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }
    // The dataset's state; dsInactive without a dataset or while disabled.
    TDataSetState State() const { return FState; }
    // Puts the dataset into the edit state when AutoEdit is set and it is
    // browsing.
    void Edit();
    // true when DataSet reaches this source through its chain of master
    // sources (a circle of data links).
    bool IsLinkedTo(const TDataSet* dataSet) const;
    int32_t LinkCount() const { return static_cast<int32_t>(FLinks.size()); }

    TNotifyEvent OnStateChange;
    std::function<void(TObject* sender, TField* field)> OnDataChange;
    TNotifyEvent OnUpdateData;

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    friend class TDataSet;
    friend class TDataLink;
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    void DataEvent(TDataEvent event, intptr_t info);
    void NotifyDataLinks(TDataEvent event, intptr_t info);
    void SetState(TDataSetState value);

    TDataSet* FDataSet = nullptr;
    std::vector<TDataLink*> FLinks;
    bool FEnabled = true;
    bool FAutoEdit = true;
    TDataSetState FState = TDataSetState::dsInactive;
};

// A control's view of a dataset through a data source: a window of
// BufferCount records with its own active record, and the notices a control
// needs (active, editing, record and layout changes, scrolls).
//
// Ownership: the data source is not owned; a link leaves its source when it
// is freed.
// Threading: used by the thread of its dataset.
class TDataLink : public TPersistent {
  public:
    TDataLink() = default;
    ~TDataLink() override;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    std::string ClassName() const override { return "TDataLink"; }

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const;
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // The link's active record within its window; 0 when inactive.
    int32_t ActiveRecord() const;
    void SetActiveRecord(int32_t value);
    int32_t BufferCount() const { return FBufferCount; }
    void SetBufferCount(int32_t value);
    // Records in the link's window.
    int32_t RecordCount() const;
    // Starts editing through the data source; true when the link is editing.
    bool Edit();
    // Writes a pending value of the control (UpdateData) unless one is being
    // written.
    void UpdateRecord();

  protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    // Distance: how many records the window's contents moved (positive: down
    // the dataset).
    virtual void DataSetScrolled(int32_t /*distance*/) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField* /*field*/) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void UpdateData() {}

  private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, intptr_t info);
    void SetActive(bool value);
    void UpdateState();
    // Keeps the window around the dataset's active record; answers how far
    // its first record moved within the buffers.
    int32_t UpdateRange();

    TDataSource* FDataSource = nullptr;
    int32_t FBufferCount = 1;
    int32_t FFirstRecord = 0;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

}  // namespace platform
