// The Configuration database's system tables: the 26 list classes that
// define them, in the order a session registers them, with their flags, and
// the item-less list classes of the tables that no configuration list holds.
#pragma once

#include <array>
#include <string>

#include "dbengine/catalog/configobjects.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXCatalog;

// One Configuration system table: the list class that names and defines it,
// whether only administrators may read it (no Select for "Public") and
// whether every check that asks for currency fills it again.
struct TBVXConfigTableKind {
    const TBVXConfigObjectsClassRef& (*ListClass)() = nullptr;
    bool AdminOnly = false;
    bool AlwaysRefill = false;
};

// The 26 tables in registration order: DataTypes, Collations, Modules,
// TextFilters, WordGenerators, Migrators, MigratorParams, MigratorTables,
// MigratorViews, MigratorFunctions, MigratorProcedures, LogEvents, Backups,
// ServerSessions, ServerSessionLocks, ServerSessionStatistics, Updates,
// Users, Roles, UserRoles, Databases, DatabasePrivileges, Jobs, Stores,
// Files, StorePrivileges.
const std::array<TBVXConfigTableKind, 26>& ConfigTableKinds();

// The kind whose table is named Name (ignoring case); nullptr when none is.
const TBVXConfigTableKind* FindConfigTableKind(const std::string& Name);

// Makes Table, a new unlisted base table of Catalog's "Default" schema
// created for the System user, the system table of Kind: System and
// ReadOnly, named (and stored) by the class's system-table name, the hidden
// "__RowID" column with its "__PrimaryKey", the default grants, Select for
// "Public" granted by "System" unless Kind is admin-only, then the class's
// columns, indexes and storage settings; AlwaysRefill from Kind and not
// filled. Filler and lock number are the caller's. Raises what the lists
// raise (400, 401).
void DefineConfigSystemTable(TBVXCatalog* Catalog, TBVXBaseTable& Table,
                             const TBVXConfigTableKind& Kind);

// The item-less list classes of the tables whose rows come from the log,
// the stores' folders and the server's sessions. Each only names and
// defines its table.
class TBVXLogEvents : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "LogEvents"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXLogEvents(TBVXConfig* ARoot);
};

class TBVXBackups : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Backups"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXBackups(TBVXConfig* ARoot);
};

class TBVXServerSessions : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "ServerSessions"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXServerSessions(TBVXConfig* ARoot);
};

class TBVXServerSessionLocks : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "ServerSessionLocks"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXServerSessionLocks(TBVXConfig* ARoot);
};

class TBVXServerStatistics : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "ServerSessionStatistics"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXServerStatistics(TBVXConfig* ARoot);
};

class TBVXUpdates : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Updates"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXUpdates(TBVXConfig* ARoot);
};

}  // namespace dbengine
