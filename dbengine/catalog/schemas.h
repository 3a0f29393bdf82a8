// Schemas of a catalog: the lists of base tables, temporary tables, views,
// temporary views and routines, the combined lists of tables and views and
// of routines, the name rules that span them, and the schema's image.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/views.h"

namespace dbengine {

// TBVXSchema: kind word "schema". Owns its lists; the combined lists and the
// two working lists of tables hold references only. Base tables, temporary
// tables, views and temporary views share one namespace; procedures and
// functions another.
// Image: after the inherited image, the base tables, views, procedures and
// functions; temporary tables and temporary views are never written.
// Failures: 400 for a name taken by another table or view (or routine), 405
// when the tables and views together reach 4096.
class TBVXSchema : public TBVXPrivilegedCatalogObject {
  public:
    // ---- fields after the base's, in order ----
    std::unique_ptr<TBVXBaseTables> BaseTables;
    std::unique_ptr<TBVXTemporaryTables> TemporaryTables;
    std::unique_ptr<TBVXTemporaryViews> TemporaryViews;
    // The tables of a backup, restore or update-file statement, and those of
    // the current transaction.
    std::unique_ptr<TBVXReferencedTables> StatementTables;
    std::unique_ptr<TBVXReferencedTables> TransactionTables;
    std::unique_ptr<TBVXViews> Views;
    std::unique_ptr<TBVXVirtualTables> VirtualTables;
    std::unique_ptr<TBVXProcedures> Procedures;
    std::unique_ptr<TBVXFunctions> Functions;
    std::unique_ptr<TBVXRoutines> Routines;

    std::string GetTypeName() const override;  // "schema"
    void SetSystem(bool Value) override;
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    void ResetDependencies() override;
    int32_t GetMemorySize() const override;
    int32_t GetObjectCount() const override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void Validate() override;
    void Uncompile() override;

    // 400 naming the table or view (other than Item) that holds AName.
    void CheckTableName(const TBVXConfigObject& Item, const std::string& AName);
    // 400 naming the procedure or function (other than Item) that holds AName.
    void CheckRoutineName(const TBVXConfigObject& Item, const std::string& AName);
    // Whether a base table, temporary table, view or temporary view holds
    // AName.
    bool TableNameTaken(const std::string& AName) const;
    // VirtualTables := the base tables and views; 405 when it holds 4096.
    void RebuildVirtualTables();
    // Routines := the procedures and functions.
    void RebuildRoutines();
    // The first lock number from 1 that no table or view (routine) carries.
    int32_t GetFreeTableNumber() const;
    int32_t GetFreeRoutineNumber() const;

    TBVXSchema(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  private:
    // The lists the image, assignment, comparison, flags and validation pass
    // through to: base tables, views, procedures, functions.
    std::array<TBVXConfigObjects*, 4> StoredLists() const;
    // The lists that share the names of tables and views.
    std::array<TBVXConfigObjects*, 4> TableNamespace() const;
};

// TBVXSchemas: the owned schemas of a catalog, kind word "schema".
class TBVXSchemas : public TBVXCatalogObjects {
  public:
    static std::string GetSystemTableName();  // "Schema"
    std::string GetTypeName() const override;
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    TBVXSchema* GetItem(int32_t Index) const;
    TBVXSchemas(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

}  // namespace dbengine
