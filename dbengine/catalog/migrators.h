// Migrators: configuration entries naming a module that reads another
// database system's objects and rows for MIGRATE DATABASE.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/configobjects.h"

namespace platform {
class TStrings;
}

namespace dbengine {

class TBVXModule;
class TBVXParamValues;

// TBVXMigrator: a migrator, kind word "migrator".
//
// Ownership: owns Params and its module instance while open (closed when the
// object goes away); Module is the configuration's.
// Failures: 401 for a missing module; 202 from the module (Part of modules).
class TBVXMigrator : public TBVXConfigObject {
  public:
    static const ClassRef& ClassType();

    ~TBVXMigrator() override;

    // ---- fields after the base's, in order ----
    std::string ModuleName;
    TBVXModule* Module = nullptr;  // while the instance is open
    void* Instance = nullptr;
    std::unique_ptr<TBVXParamValues> Params;

    // ---- overrides ----
    std::string GetTypeName() const override;              // "migrator"
    void Assign(const TBVXConfigObject& Source) override;  // ModuleName
    // The same ModuleName ignoring case.
    bool Equals(const TBVXConfigObject& Other) const override;
    // After the base image: ModuleName.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;

    // ---- operations ----
    TBVXModule& GetModule() const;
    void Open();
    void Close();
    void GetParams();
    void SetParams();
    void GetTableNames(platform::TStrings& List);
    void GetViewNames(platform::TStrings& List);
    void GetFunctionNames(platform::TStrings& List);
    void GetProcedureNames(platform::TStrings& List);
    void GetIndexNames(const std::string& Table, platform::TStrings& List);
    void GetTriggerNames(const std::string& Table, platform::TStrings& List);
    std::string GetCreateTableStatement(const std::string& Table);
    std::string GetCreateIndexStatement(const std::string& Table, const std::string& Index);
    std::string GetCreateTriggerStatement(const std::string& Table, const std::string& Trigger);
    std::string GetCreateViewStatement(const std::string& View);
    std::string GetCreateFunctionStatement(const std::string& Function);
    std::string GetCreateProcedureStatement(const std::string& Procedure);
    int32_t GetRowsToInsert(const std::string& Table);
    // The next row's INSERT statement; empty after the last row.
    std::string GetInsertStatement(const std::string& Table);

    explicit TBVXMigrator(TBVXConfig* ARoot);
};

// TBVXMigrators: the configuration's migrators, kind word "migrator".
class TBVXMigrators : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Migrators"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "migrator"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;

    TBVXMigrator* Item(int32_t Index) const;
    TBVXMigrator* FindMigrator(const std::string& AName, bool MustExist);

    explicit TBVXMigrators(TBVXConfig* ARoot);
};

// The item-less list classes of the system tables that show a migrator's
// parameters and the objects of its source.
class TBVXMigratorParams : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "MigratorParams"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXMigratorParams(TBVXConfig* ARoot);
};

class TBVXMigratorTables : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "MigratorTables"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXMigratorTables(TBVXConfig* ARoot);
};

class TBVXMigratorViews : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "MigratorViews"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXMigratorViews(TBVXConfig* ARoot);
};

class TBVXMigratorFunctions : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "MigratorFunctions"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXMigratorFunctions(TBVXConfig* ARoot);
};

class TBVXMigratorProcedures : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "MigratorProcedures"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXMigratorProcedures(TBVXConfig* ARoot);
};

}  // namespace dbengine
