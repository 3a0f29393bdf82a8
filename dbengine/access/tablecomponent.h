// The table component: a dataset over one base table of its database,
// ordered by an index chosen by name or by field list, with key searches,
// key ranges edited in the set-key state, a master data link, and the
// table's field and index definitions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/dbdataset.h"
#include "platform/data/datalinks.h"
#include "platform/data/dbdefs.h"
#include "platform/system/variant.h"

namespace dbengine {

// TBVXTable: closed, or open on a table cursor of the database held through
// flag 0. TableName is "schema.table" or "table". The index selection is
// one text with a kind: an index name (IndexName) or a ";"-separated field
// list (IndexFieldNames); each reads empty while the other kind is set.
// Key buffers (lookup, range start, range end, current range start and end,
// saved) each hold a modified flag, a field count (0: all key fields) and a
// cursor row with the key values; in the set-key state the fields read and
// write the current key buffer.
//
// Ownership: owns IndexDefs, the master link and the key buffers (whose
// cursor rows are the dataset's pool's).
// Threading: the user-interface thread.
// Failures: "Missing table name", "No fields defined for the current
// index", "Field index out of range", "Cannot access index field '%s'",
// "Circular data links are not allowed"; the platform's index-not-found
// error for a field list no index starts with; engine failures as
// EBVXError, an engine abort consumed (a key search then finds nothing).
class TBVXTable : public TBVXDBDataSet {
  public:
    explicit TBVXTable(platform::TComponent* AOwner);
    ~TBVXTable() override;
    std::string ClassName() const override { return "TBVXTable"; }
    static const platform::TComponentClass& ComponentClass();
    const platform::TPropList& PublishedProperties() const override;

    // ---- properties ----
    const std::string& TableName() const { return FTableName; }
    void SetTableName(const std::string& Value);
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    std::string IndexName() const { return FIndexByFields ? std::string() : FIndexText; }
    void SetIndexName(const std::string& Value);
    std::string IndexFieldNames() const { return FIndexByFields ? FIndexText : std::string(); }
    void SetIndexFieldNames(const std::string& Value);
    // The table's indexes without hidden and text indexes; read also while
    // the table is closed (through a short-lived read-only cursor).
    platform::TIndexDefs& IndexDefs() { return FIndexDefs; }
    void SetIndexDefs(const platform::TIndexDefs& Value) { FIndexDefs.Assign(&Value); }
    void UpdateIndexDefs();
    bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool Value) { FStoreDefs = Value; }
    platform::TDataSource* MasterSource() const { return FMasterLink->DataSource(); }
    void SetMasterSource(platform::TDataSource* Value);
    const std::string& MasterFields() const { return FMasterLink->FieldNames(); }
    void SetMasterFields(const std::string& Value) { FMasterLink->SetFieldNames(Value); }
    platform::TDataSource* GetDataSource() const override { return MasterSource(); }
    std::string EngineVersion() const;
    // Columns of the active index.
    int32_t KeyFieldCount() const { return FKeyFieldCount; }
    // The table field of key column Index (0-based) of the active index.
    platform::TField* KeyField(int32_t Index);

    // ---- keys and ranges ----
    // Moves to the row whose leading key fields equal KeyValues; false (the
    // record unchanged) when there is none.
    bool FindKey(const std::vector<platform::Variant>& KeyValues);
    bool GotoKey();
    void SetRangeStart();
    void SetRangeEnd();
    void ApplyRange();
    void CancelRange();
    // In the set-key state: keeps (Post) or restores (Cancel) the key.
    void Post() override;
    void Cancel() override;
    // The field's column is a column of the active index.
    bool GetIsIndexField(const platform::TField* Field);
    void GetDetailLinkFields(std::vector<platform::TField*>& MasterFieldList,
                             std::vector<platform::TField*>& DetailFieldList);

    // ---- dataset operations replaced ----
    platform::TRecordBuffer GetActiveRecordBuffer() override;
    void SuspendFilters() override;
    void ClearFilters() override;
    void ResumeFilters() override;
    // Every cursor row anew; the key buffers are freed and made again, so
    // their keys, flags and field counts start empty.
    void RecreateCursorRows() override;
    void DataEvent(platform::TDataEvent Event, intptr_t Info) override;

    // ---- provider ----
    const std::string& PSGetTableName() const { return FTableName; }
    void PSSetCommandText(const std::string& Value);
    void PSSetParams(const platform::TParams& Params);
    // Copies of the index definitions with one of IndexTypes (all without).
    std::unique_ptr<platform::TIndexDefs> PSGetIndexDefs(const platform::TIndexOptions& IndexTypes);
    // A copy of the index that orders the rows: the chosen one, else the
    // first primary, else the first unique index, each only when all its
    // fields are the table's; nullptr when none qualifies.
    std::unique_ptr<platform::TIndexDef> PSGetDefaultOrder();
    // The fields marked as key, else those of the first unique index whose
    // fields are all the table's; ";"-separated.
    std::string PSGetKeyFields();

  protected:
    std::unique_ptr<TBVXCursor> CreateHandle() override;
    void InternalInitFieldDefs() override;
    void AllocateCursorData() override;
    void FreeCursorData() override;
    void DoOnNewRecord() override;
    bool GetCanModify() const override;
    // FieldDefs and IndexDefs as binary data, written while StoreDefs is set
    // and the list is not empty.
    void DefineProperties(platform::TFiler& Filer) override;

  private:
    enum TKeyIndex : int32_t {
        kiLookup = 0,
        kiRangeStart = 1,
        kiRangeEnd = 2,
        kiCurRangeStart = 3,
        kiCurRangeEnd = 4,
        kiSave = 5,
    };
    struct TKeyBuffer {
        bool Modified = false;
        int32_t FieldCount = 0;
        platform::TRecordBuffer Record = nullptr;
    };
    using TKeyBuffers = std::array<TKeyBuffer, 6>;

    void SplitTableName(std::string& Schema, std::string& Table) const;
    // Field definitions from the cursor, or from a short-lived one.
    void InitFieldDefsFromTable();
    std::unique_ptr<TBVXCursor> OpenTableCursor(bool Exclusive, bool ReadOnly);
    void FillIndexDefs(TBVXCursor& Cursor);
    void ReadIndexDefs();
    std::string ResolveIndexName(const std::string& Text, bool ByFields, TBVXCursor* Using);
    void SetIndex(const std::string& Value, bool ByFields);
    void ComputeKeyInfo();
    // Key buffers.
    void AllocateKeyBuffers(TKeyBuffers& Buffers);
    void FreeKeyBuffers(TKeyBuffers& Buffers);
    void ClearKeyBuffer(TKeyBuffer& Buffer);
    void CopyKeyBuffer(const TKeyBuffer& From, TKeyBuffer& To);
    bool SameKeyBuffers(TKeyBuffer& A, TKeyBuffer& B);
    TBVXKeyValues& LoadKey(TKeyBuffer& Buffer);
    void SetKeyFields(TKeyIndex Which, const std::vector<platform::Variant>& Values);
    void EditKeyBuffer(TKeyIndex Which);
    void EndKeyEdit(bool Commit);
    // Ranges and the master.
    bool SetCursorRange();
    bool ResetCursorRange();
    void SetLinkRanges(const std::vector<platform::TField*>& Fields);
    void CheckMasterRange();
    void MasterChanged();
    void MasterDisabled();
    // Every field of the definition is a column of the table.
    bool FieldsOfTable(const platform::TIndexDef& Def);

    std::string FTableName;
    bool FExclusive = false;
    bool FReadOnly = false;
    std::string FIndexText;
    bool FIndexByFields = false;
    platform::TIndexDefs FIndexDefs;
    bool FStoreDefs = false;
    bool FFillingDefs = false;
    std::unique_ptr<platform::TMasterDataLink> FMasterLink;
    int32_t FKeyFieldCount = 0;
    TKeyBuffers FKeys;
    TKeyBuffers FKeyCopies;
    TKeyBuffer* FKeyBuffer = nullptr;
    // What SuspendFilters saved of the master.
    std::string FSavedMasterFields;
    platform::TDataSource* FSavedMasterSource = nullptr;
};

}  // namespace dbengine
