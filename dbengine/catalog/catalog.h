// The root of one database's catalog as its objects see it: the source of
// their IDs, the catalog version, the modified flag, and the name binding
// through which their compiled SQL finds tables, columns and routines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/configobjects.h"
#include "dbengine/sql/exprtree.h"

namespace dbengine {

class TBVXColumn;
class TBVXColumns;
class TBVXConstraints;
class TBVXIndex;
class TBVXIndexColumns;
class TBVXIndexes;
class TBVXPrivilegedSchemaObject;
class TBVXSchema;
class TBVXSchemas;
class TBVXVirtualTable;

// A catalog notification: a temporary view was made for a derived table, or
// the tree that made it is going away.
using TBVXTemporaryViewEvent = std::function<void(TBVXConfigObject* View)>;
// A catalog notification: a table, view or routine that has a manager is
// about to be freed (a drop, or a load that no longer holds it); the hook
// frees the manager first and raises nothing.
using TBVXSchemaObjectEvent = std::function<void(TBVXPrivilegedSchemaObject& Object)>;

// The catalog version the engine writes (2.05 as a Currency).
constexpr int64_t BVX_CATALOG_VERSION = 20500;

// TBVXCatalog: ID 1; its objects take their IDs, their version and their
// change reports from it (TBVXCatalogObject and the other catalog bases).
//
// The name binding and the questions about the table that owns a column,
// index, constraint or trigger list are virtual: they are answered by the
// schema and table work that holds the catalog's lists. A table is passed as
// the configuration object that owns those lists.
//
// Ownership: borrowed by every object below it; Root is the configuration.
// Threading: none; a session works on its own catalog under the catalog
// manager's brackets.
// Failures: the look-ups raise the not-found error 401 of the lists (also for
// objects the User may not see) when asked to raise.
class TBVXCatalog : public TBVXLockableConfigObject {
  public:
    // ---- fields after the base's, in order ----
    int32_t LastID = 2;     // the last ID handed out; the catalog itself is 1
    int64_t Version = 0;    // Currency; 0 until loaded or set
    bool Modified = false;  // the catalog differs from its file
    std::unique_ptr<TBVXSchemas> Schemas;
    TBVXSchema* InformationSchema = nullptr;  // "Information", System
    TBVXSchema* DefaultSchema = nullptr;      // "Default": every user object
    TBVXTemporaryViewEvent OnTemporaryViewCreated;
    TBVXTemporaryViewEvent OnTemporaryViewReleased;
    TBVXSchemaObjectEvent OnSchemaObjectFreeing;

    ~TBVXCatalog() override;

    // ---- overrides ----
    int64_t GetVersion() const override;       // Version
    bool IsModified() const override;          // Modified
    void Changed(bool AModified) override;     // Modified := AModified
    bool HasName() const override;             // false: not part of the image
    std::string GetTypeName() const override;  // "catalog"
    // On the catalog and on the Default schema.
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    void ResetDependencies() override;  // also the Default schema's
    int32_t GetMemorySize() const override;
    int32_t GetObjectCount() const override;
    // The base copy; from a catalog also Version, LastID and the schemas.
    void Assign(const TBVXConfigObject& Source) override;
    // The base comparison; against a catalog also equal Versions and schemas.
    bool Equals(const TBVXConfigObject& Other) const override;
    // The whole body of the catalog file, nothing of the base's image:
    // Version (Currency), LastID (Int32), the schema list. Both clear
    // Modified. Loading refuses a Version above 2.05 with the metadata error
    // 100; a damaged image raises 100 or a list error and leaves the two
    // schemas of every catalog in place.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // The base name rule, then the schema list's.
    void Validate() override;
    // Read and write at 8193 (4096 bytes), transaction at 8192 (1 byte).
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;

    // ---- name binding, in the order of their use by catalog expressions ----
    // Missing objects raise the not-found error 401 of their list; so do
    // tables, views and routines on which User (when given) holds no
    // privilege, so that their existence is not revealed.
    // The schema a token names (the Default schema without a qualifier).
    virtual TBVXConfigObject* FindSchemaOfToken(const TBVXExprToken* Token, bool RaiseIfMissing);
    // A table or view of Schema by name; temporary objects first when
    // IncludeTemporary; objects User may not see count as missing.
    virtual TBVXConfigObject* FindTableOrView(TBVXConfigObject* Schema, const std::string& AName,
                                              bool IncludeTemporary, bool RaiseIfMissing,
                                              TBVXConfigObject* User);
    // Types or resolves one token of Kind (collation, column, function call,
    // procedure call, row column, table); raises when the object is missing.
    // A derived table not yet bound becomes an Internal temporary view of
    // the token's schema under a name no table or view of the schema has;
    // the token records the view's ID in SubCode and takes its name, and
    // OnTemporaryViewCreated fires with the view.
    virtual void BindToken(TBVXExprToken* Token, TokenKind Kind,
                           const std::string& DefaultTableName,
                           const std::string& DefaultSchemaName, TBVXConfigObject* OwnerTable,
                           TBVXConfigObject* User);
    // Whether ColumnToken is a column reference naming a column of the table
    // or view TableToken names; never raises.
    virtual bool TableHasColumn(const TBVXExprToken* TableToken, const TBVXExprToken* ColumnToken,
                                TBVXConfigObject* User);
    // Whether the column's table has a text index over it.
    virtual bool ColumnHasTextIndex(const TBVXExprToken* ColumnToken, TBVXConfigObject* User,
                                    const std::string& DefaultTableName,
                                    const std::string& DefaultSchemaName,
                                    TBVXConfigObject* OwnerTable);
    // A new token (owned by the caller) typed like parameter Index of the
    // Default schema's function or procedure; nullptr when there is none.
    virtual TBVXExprToken* GetFunctionParamToken(const std::string& FunctionName, int32_t Index);
    virtual TBVXExprToken* GetProcedureParamToken(const std::string& ProcedureName, int32_t Index);
    // A bound derived-table token is going away: its temporary view lets go
    // of the tree and OnTemporaryViewReleased fires with it.
    virtual void ReleaseTableToken(TBVXExprToken* Token, TBVXConfigObject* User);

    // While a validation runs (between BeginLookupMemo and EndLookupMemo,
    // which nest), FindTableOrView answers a look-up it already answered
    // with an object from a short list of its answers instead of passing over
    // the schema's lists again: a statement's text does not change the
    // catalog while it is validated, so the answer is the same. Failed
    // look-ups are not kept; a derived table's temporary view made or let
    // go empties the list; the last EndLookupMemo empties it.
    void BeginLookupMemo();
    void EndLookupMemo();

    // A base table of Schema by name: first its temporary tables when
    // IncludeTemporary, then its base tables with User.
    TBVXConfigObject* FindBaseTable(TBVXConfigObject* Schema, const std::string& AName,
                                    bool IncludeTemporary, bool RaiseIfMissing,
                                    TBVXConfigObject* User);
    // The table or view a column reference belongs to; raises when its
    // schema or table is missing.
    TBVXConfigObject* ResolveColumnTable(const TBVXExprToken* ColumnToken, TBVXConfigObject* User,
                                         bool IncludeTemporary, const std::string& DefaultTableName,
                                         const std::string& DefaultSchemaName,
                                         TBVXConfigObject* OwnerTable);
    // The column a column of a live view was taken from, followed through
    // live views (each compiled on the way) to a column of a base table or of
    // a view that is not live; Column itself when it has no source. Raises
    // 401 when a link of the chain is missing.
    TBVXColumn* FollowSourceColumn(TBVXColumn* Column);
    // The text index that serves CONTAINS on the column ColumnToken names in
    // Table: a base table's own, or for a live view that of the base column
    // the view column shows, asked under the token's collation; nullptr when
    // there is none. 401 when a live view lacks the column.
    TBVXIndex* FindColumnTextIndex(TBVXConfigObject* Table, const TBVXExprToken* ColumnToken);

    // ---- query analysis of a SELECT token ----
    // The catalog of the named database (this one for an empty name); the
    // database must be listed (401) and its catalog loaded (100).
    TBVXCatalog* GetCatalogOfDatabase(const std::string& DatabaseName);
    // The table or view a table token names, in the catalog of its database
    // qualifier (Found): temporary objects included, no privilege filter;
    // raises when missing.
    TBVXConfigObject* FindTableOfToken(const TBVXExprToken* Token, TBVXCatalog*& Found);
    // The column a qualified name ([[database.]schema.]table.column, the
    // source column name of a view or result column) names, seen from this
    // catalog; Table and Found take its table or view and catalog. Raises
    // 401 for a missing database, schema, table, view or column.
    TBVXColumn* FindColumnByQualifiedName(const std::string& AName, TBVXConfigObject*& Table,
                                          TBVXCatalog*& Found);
    bool QueryHasInto(const TBVXExprToken* Query) const;
    bool QueryHasGroupBy(const TBVXExprToken* Query) const;
    bool QueryHasOrderBy(const TBVXExprToken* Query) const;
    bool QueryHasNextSetOperation(const TBVXExprToken* Query) const;
    // DISTINCT, or EXCEPT, INTERSECT or UNION (without ALL) on either side.
    bool QueryNeedsDistinct(const TBVXExprToken* Query) const;
    // The query's own set operator is one of the six.
    bool QueryIsSetOperand(const TBVXExprToken* Query) const;
    bool QueryIsAggregateOnly(const TBVXExprToken* Query) const;
    // COUNT(*), or MAX or MIN of an index's leading column, over one table.
    bool CanAnswerAggregateDirectly(const TBVXExprToken* Query);
    bool QueryHasRange(const TBVXExprToken* Query) const;
    // The object the first FROM item names (through live views when
    // ResolveViews); raises when it is missing.
    TBVXConfigObject* GetQueryBaseTable(const TBVXExprToken* Query, bool ResolveViews);
    // Whether the query can be served live from its base table, and through
    // which index (IndexPosition; -1 when not).
    bool CanQueryBeSensitive(const TBVXExprToken* Query, int32_t& IndexPosition);
    // Whether the ordering Items (select items or references to them) match
    // the leading columns of Index over the table's Columns.
    bool ItemsMatchIndex(const TBVXExprToken* Query, TBVXColumns* Columns,
                         const TBVXExprToken* Items, TBVXIndex* Index);
    // The columns and indexes of an insensitive result of Query in Table (an
    // empty virtual table); validated.
    void DefineResultTable(const TBVXExprToken* Query, TBVXVirtualTable* Table,
                           bool CopySourceNames, bool AddPrimaryKey);
    // Index columns of Index bound to the result columns that Items name (at
    // most MaxColumns, hidden items skipped).
    void AddIndexColumnsFromItems(TBVXColumns* Columns, TBVXIndex* Index, int32_t MaxColumns,
                                  const TBVXExprToken* Items);
    // The result's default order: the base table's primary-key columns among
    // the selected ones, else "__RowID".
    void AddDefaultOrderColumns(const TBVXExprToken* Query, TBVXColumns* Columns, TBVXIndex* Index);
    // The columns of a live view of Query; validated.
    void DefineViewColumns(const TBVXExprToken* Query, TBVXVirtualTable* View);
    // Numbers the computed columns of a live view after its base table's
    // columns (Count carries the next number).
    void NumberLiveViewColumns(TBVXVirtualTable* View, int32_t& Count);

    // Asks every table, view and routine of the Default schema to report its
    // references to Target (ReportReferenceTo), so that Target's
    // dependencies are collected.
    virtual void ReportReferencesTo(TBVXConfigObject& Target);
    // Asks the same objects to rename their references to Target
    // (RenameReferenceTo).
    virtual void RenameReferencesTo(TBVXConfigObject& Target, const std::string& NewName);
    // Asks the same objects to drop their references to Target
    // (DropReferenceTo).
    virtual void DropReferencesTo(TBVXConfigObject& Target);

    // The base table of the Default schema with the ID (a foreign key's
    // target, a key's referring table); while the table has a working copy,
    // the copy (the temporary table of the same ID).
    virtual TBVXConfigObject* FindBaseTableByID(int32_t AID, bool RaiseIfMissing);

    // ---- the table that owns a column, index, constraint or trigger list ----
    // Answered for the catalog's virtual and base tables; nullptr (false, 0)
    // for other objects.
    virtual TBVXColumns* GetTableColumns(TBVXConfigObject* Table);
    virtual TBVXIndexes* GetTableIndexes(TBVXConfigObject* Table);
    // nullptr for tables without constraints (views, result tables).
    virtual TBVXConstraints* GetTableConstraints(TBVXConfigObject* Table);
    // A base table (not a view, result table or cursor table).
    virtual bool IsBaseTable(const TBVXConfigObject* Table);
    // The index page size a base table's indexes must fit.
    virtual int32_t GetTableIndexPageSize(const TBVXConfigObject* Table);
    // The name of the schema that holds Table ("Default" when unlisted).
    virtual std::string GetTableSchemaName(const TBVXConfigObject* Table);

    // ---- expansion of column lists (skipping Hidden columns) ----
    // One select item per column of Table inserted into Query's select list
    // at Position (advanced), copied from StarItem, its expression a column
    // reference qualified by TableToken's alias (or name), linked to it and
    // bound. StarItem stays the caller's.
    void ExpandTableColumns(TBVXConfigObject* Table, int32_t& Position, TBVXExprToken* StarItem,
                            TBVXExprToken* TableToken, TBVXConfigObject* User);
    // One bound column reference per column of Table appended to Target.
    void ExpandColumnReferences(TBVXConfigObject* Table, TBVXExprToken* TableToken,
                                TBVXExprToken* Target, TBVXConfigObject* User);

    // The first lock number from 1 that no table or view (procedure or
    // function) of the Default schema carries.
    int32_t GetFreeTableNumber() const;
    int32_t GetFreeRoutineNumber() const;

    // LastID + 1 (2,147,483,647 is followed by 1); Modified := true.
    int32_t NextID();
    // A different value is stored and sets Modified.
    void SetVersion(int64_t Value);

    // Create(Config): ID 1, version 0, not modified; the schemas
    // "Information" (System) and "Default" take the IDs 3 and 4, so LastID is
    // 4 and no object of the catalog shares their IDs.
    explicit TBVXCatalog(TBVXConfig* Config);

  private:
    // One answer of FindTableOrView kept during a validation.
    struct TTableLookup {
        TBVXConfigObject* Schema;
        std::string Name;
        TBVXConfigObject* User;
        bool IncludeTemporary;
        bool RaiseIfMissing;
        TBVXConfigObject* Found;
    };
    int32_t FLookupMemoDepth = 0;
    std::vector<TTableLookup> FTableLookups;

    // NumberLiveViewColumns at Depth views down a chain of live views.
    void NumberLiveViewColumnsFrom(TBVXVirtualTable* View, int32_t& Count, int32_t Depth);
    // BindToken's step for a derived table that is not yet bound; a failure
    // frees the half-made view and re-raises.
    void BindDerivedTable(TBVXExprToken* Token, TBVXConfigObject* User);
    // InformationSchema and DefaultSchema := the schemas of those names in
    // Schemas; a missing one is made again.
    void BindSchemas();
};

}  // namespace dbengine
