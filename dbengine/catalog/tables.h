// Tables of a catalog: the schema object with its user version, the virtual
// table (columns, indexes, triggers, lock number), the base table with its
// storage, constraints, publishing state and structure ID, and table lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/catalog/catalogbase.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/triggers.h"

namespace dbengine {

class TBVXReferencedTables;

// The catalog version from which schema objects carry their Version in their
// own part and base tables their PublishColumns.
constexpr int64_t BVX_SCHEMA_VERSION_VERSION = 20400;
// The catalog version from which base tables carry the published-updates
// fields and the published-updates log block size.
constexpr int64_t BVX_PUBLISHING_VERSION = 20000;
// Versions before this one hold a table's triggers in its base-table part.
constexpr int64_t BVX_TABLE_TRIGGERS_VERSION = 10300;
// Versions after this one carry the row, index and BLOB buffer sizes.
constexpr int64_t BVX_BUFFER_SIZES_VERSION = 10400;

// The largest index page: a page's key count and a key's pointer count are
// 16-bit, and pages above 96 x 4,096 bytes could hold more of the smallest keys.
constexpr int32_t BVX_MAX_INDEX_PAGE_SIZE = 393216;

// Restructure bits of CompareStorage.
constexpr int32_t BVX_RESTRUCTURE_TABLE = 1;
constexpr int32_t BVX_RESTRUCTURE_ENCRYPTION = 2;
constexpr int32_t BVX_RESTRUCTURE_BLOBS = 4;
constexpr int32_t BVX_RESTRUCTURE_INDEXES = 16;
constexpr int32_t BVX_RESTRUCTURE_PUBLISHED = 32;

// TBVXPrivilegedSchemaObject: a table, view or routine of a schema, with the
// user-assigned Version (Currency, 1.00 at creation).
class TBVXPrivilegedSchemaObject : public TBVXPrivilegedCatalogObject {
  public:
    int64_t Version = 10000;
    // The handle of the object's manager in its database manager's list, 0
    // when none; never streamed nor copied.
    int32_t ManagerHandle = 0;

    // Assign copies Version after the inherited fields.
    void Assign(const TBVXConfigObject& Source) override;
    // Only the class and Version (subclasses add their parts).
    bool Equals(const TBVXConfigObject& Other) const override;
    // The inherited image, then Version (also in the structure-only image);
    // read only from images of 2.04 on.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    // Changed only when the value differs.
    void SetVersion(int64_t Value);
    // An object with a manager has its catalog free the manager first.
    void Freeing() override;

    TBVXPrivilegedSchemaObject(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner);
};

// TBVXVirtualTable: anything with columns, indexes and triggers (base tables,
// views, result tables, system tables); kind word "table or view".
// Ownership: owns its three lists.
// Lock regions for lock number n: shared and exclusive at
// 12,289 + (n - 1) x 4096, read and write at 16,793,601 + (n - 1) x 4096
// (4096 bytes each), transaction at 16,789,505 + (n - 1) (1 byte).
class TBVXVirtualTable : public TBVXPrivilegedSchemaObject {
  public:
    // ---- fields after the base's, in order ----
    std::unique_ptr<TBVXColumns> Columns;
    std::unique_ptr<TBVXIndexes> Indexes;
    std::unique_ptr<TBVXTriggers> Triggers;
    int32_t LockNumber = 0;
    bool WorkingCopy = false;      // not streamed
    bool HasWorkingCopy = false;   // not streamed
    bool InStatementList = false;  // not streamed

    std::string GetTypeName() const override;  // "table or view"
    void SetHidden(bool Value) override;
    void SetSystem(bool Value) override;
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    bool NeedsIdentifierName() const override;  // not for a working copy
    void ClearDependencies() override;
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    void DropReferenceTo(TBVXConfigObject& Target) override;
    int32_t GetMemorySize() const override;
    int32_t GetObjectCount() const override;
    void ResetDependencies() override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // The name rule, then the columns', indexes' and triggers' validation.
    void Validate() override;
    void Compile() override;
    void Uncompile() override;
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;

    // ---- virtual operations added, in slot order ----
    // The constraints of a base table; nullptr here.
    virtual TBVXConstraints* GetConstraints() const;
    // Appends an index; a base table first raises its index page size.
    virtual void AddResultIndex(TBVXIndex* Index);

    // Appends the hidden Integer column "__RowID".
    void AddRowIDColumn();
    void SetLockNumber(int32_t Value);

    TBVXVirtualTable(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner);

  protected:
    // Whether a working copy writes Index into its structure-only image.
    bool WritesStructureIndex(const TBVXIndex& Index) const;
};

// TBVXBaseTable: a table with storage; kind word "table", or "temporary
// table" when Internal or Temporary and not a working copy.
// Failures: Validate raises 100 with the limit texts in their order;
// FindCandidateKey raises 100 when no key fits.
class TBVXBaseTable : public TBVXVirtualTable {
  public:
    // ---- fields after the base's, in order ----
    uint32_t StructureID = 0;
    bool Encrypted = false;
    int32_t RowSize = 0;
    int32_t IndexPageSize = 4096;
    int32_t BlobBlockSize = 512;
    int32_t PublishBlockSize = 512;
    std::unique_ptr<TBVXConstraints> Constraints;
    bool Visiting = false;  // not streamed
    std::unique_ptr<TBVXReferencedTables> ReferencedTables;
    bool IsReferenced = false;  // not streamed
    int32_t MaxRowBufferSize = 32768;
    int32_t MaxIndexBufferSize = 65536;
    int32_t MaxBlobBufferSize = 32768;
    int32_t MaxPublishBufferSize = 32768;
    int32_t PublishCompression = 0;
    bool Published = false;
    int64_t PublishedOn = 0;
    std::string PublishID;
    int32_t PublishColumns = 0;
    // System-table fields, not streamed.
    std::function<void(TBVXBaseTable&)> Filler;
    TBVXConfigObject* Definer = nullptr;
    bool RowsFilled = false;
    bool AlwaysRefill = false;
    // A query's result table: its manager is a query result table manager.
    bool QueryResult = false;  // not streamed
    // A session's cache of a cursor's edits (not streamed): its computed
    // columns hold the values copied from the source rows, and while
    // CacheLoading the copied rows keep their identity, generated and
    // default values.
    bool CacheTable = false;
    bool CacheLoading = false;
    // Working fields of backup, restore and update-file statements.
    int64_t StatementPosition = 0;
    int64_t StatementSize = 0;
    int64_t StatementDataSize = 0;
    int64_t LoadOrder = 0;
    // Transient restructure state, cleared by ClearDependencies.
    bool DeferredForeignKeyCheck = false;
    bool ReferencedByChanged = false;
    int32_t RestructureFlags = 0;

    std::string GetTypeName() const override;
    void SetHidden(bool Value) override;
    void SetSystem(bool Value) override;
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    void ClearDependencies() override;
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    void DropReferenceTo(TBVXConfigObject& Target) override;
    int32_t GetMemorySize() const override;
    int32_t GetObjectCount() const override;
    void ResetDependencies() override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void Validate() override;
    void Compile() override;
    void Uncompile() override;
    void GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) override;
    void GrantStandardPrivileges(const TBVXUser* Grantor,
                                 const TBVXAuthorization& Grantee) override;
    TBVXConstraints* GetConstraints() const override;
    void AddResultIndex(TBVXIndex* Index) override;

    // ---- setters: Changed only when the value differs ----
    void SetStructureID(uint32_t Value);
    void SetEncrypted(bool Value);
    void SetIndexPageSize(int32_t Value);         // rounded up to a multiple of 8
    void SetBlobBlockSize(int32_t Value);         // rounded up to a multiple of 8
    void SetPublishBlockSize(int32_t Value);      // rounded up to a multiple of 8
    void SetMaxRowBufferSize(int32_t Value);      // at least 4096
    void SetMaxIndexBufferSize(int32_t Value);    // at least 8192
    void SetMaxBlobBufferSize(int32_t Value);     // at least 4096
    void SetMaxPublishBufferSize(int32_t Value);  // at least 4096
    void SetPublishCompression(int32_t Value);
    void SetPublishColumns(int32_t Value);
    // True: PublishedOn := now and PublishID := a new GUID text; false
    // clears both.
    void SetPublished(bool Value);
    void RefreshPublishID();

    // The hidden "__PrimaryKey" constraint over "__RowID", with its index
    // unless WithoutIndex.
    void AddRowIDPrimaryKey(bool WithoutIndex);
    void EnsurePrimaryKey();
    // Deletes the "__PrimaryKey" constraint (and its index unless KeepIndex).
    bool RemoveRowIDPrimaryKey(bool KeepIndex);
    // StructureID := the checksum of the structure-only image.
    void UpdateStructureID();

    // Records this table's ID in its foreign keys and in the keys they target.
    void BindForeignKeys();
    // The tables related by foreign keys, sorted by lock number.
    void BuildReferencedTables();
    void ClearReferencedTables();
    // Removes this table's foreign keys from the keys they target.
    void DetachForeignKeys();
    // Whether a foreign key leads (directly or through other tables) to Other.
    bool References(TBVXBaseTable& Other);
    // The first primary key or unique constraint matching TargetColumns.
    TBVXConstraint* FindCandidateKey(TBVXConstraintColumns& TargetColumns);
    // Key indexes over Column take its collation.
    void UpdateIndexCollations(TBVXColumn& Column);
    // IndexPageSize := at least the index's minimum page size rounded up to a
    // multiple of 4096.
    void RaiseIndexPageSizeTo(const TBVXIndexColumns& IndexColumns);
    // The restructure bits of the storage settings against Old.
    int32_t CompareStorage(const TBVXBaseTable& Old) const;

    TBVXBaseTable(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner);

  private:
    bool WouldReference(TBVXBaseTable& Other);
};

// TBVXVirtualTables: the base tables and views of a schema together, not
// owned; kind word "table or view"; at most 4096.
class TBVXVirtualTables : public TBVXPrivilegedCatalogObjects {
  public:
    std::string GetTypeName() const override;
    int32_t MaxCount() const override;  // 4096
    bool OwnsObjects() const override;  // false
    TBVXVirtualTable* GetItem(int32_t Index) const;
    TBVXVirtualTables(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXBaseTables: the owned base tables of a schema; kind word "table". A
// new name must be free among the schema's tables and views.
class TBVXBaseTables : public TBVXSchemaTableList {
  public:
    static std::string GetSystemTableName();  // "Tables"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    std::string GetTypeName() const override;
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    std::unique_ptr<TBVXPrivilegedConfigObject> CreateItemFor(const TBVXUser* Owner) override;
    TBVXBaseTable* GetItem(int32_t Index) const;
    // RefreshPublishID on every table.
    void RefreshPublishIDs();
    TBVXBaseTables(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXTemporaryTables: the owned temporary tables of a schema (never saved;
// changes do not mark the catalog changed); kind word "temporary table".
class TBVXTemporaryTables : public TBVXBaseTables {
  public:
    static std::string GetSystemTableName();  // "TemporaryTables"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    std::string GetTypeName() const override;
    void Changed(bool Modified) override;  // nothing
    TBVXTemporaryTables(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXReferencedTables: related base tables, not owned, no count limit;
// changes do not mark the catalog changed; kind word "referenced table".
class TBVXReferencedTables : public TBVXBaseTables {
  public:
    std::string GetTypeName() const override;
    void CheckDuplicate(TBVXConfigObject& Item) override;  // nothing
    void ListChanged() override;                           // nothing
    bool OwnsObjects() const override;                     // false
    void Changed(bool Modified) override;                  // nothing
    TBVXReferencedTables(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXTablePrivileges: the grants of a table, for the system table
// "TablePrivileges".
class TBVXTablePrivileges : public TBVXPrivileges {
  public:
    static std::string GetSystemTableName();  // "TablePrivileges"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXTablePrivileges(TBVXConfig* ARoot);
};

// Sorting of table lists (quicksort, not stable).
void SortTablesByLockNumber(TBVXConfigObjects& List);
void SortTablesByID(TBVXConfigObjects& List);
// LoadOrder ascending; for equal keys a table after one it references.
void SortTablesByLoadOrder(TBVXConfigObjects& List);
// Deletes (without freeing) every item whose ID equals its predecessor's.
void RemoveDuplicateTables(TBVXConfigObjects& List);

}  // namespace dbengine
