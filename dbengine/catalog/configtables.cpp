// The Configuration database's system tables: the registration order and
// flags, the shared steps that make one such table, and the item-less list
// classes of the tables that no configuration list holds.
#include "dbengine/catalog/configtables.h"

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/typelists.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/collations.h"

namespace dbengine {

// The one register of the Configuration database's system tables. A row pairs a list class with
// the AdminOnly and AlwaysRefill flags that DefineConfigSystemTable applies; a table without a row
// here cannot be found by FindConfigTableKind.
const std::array<TBVXConfigTableKind, 26>& ConfigTableKinds() {
    // Rows hold the addresses of the ClassType functions, not class references, so each reference
    // is built on its first use and no initialization order between source files matters. The size
    // 26 is part of the type: change it here and in the return type whenever a row is added or
    // removed, since a shorter list would leave rows at the end with no function to call.
    static const std::array<TBVXConfigTableKind, 26> kinds = {{
        {&TBVXDataTypes::ClassType, false, false},
        {&TBVXCollations::ClassType, false, false},
        {&TBVXModules::ClassType, false, false},
        {&TBVXTextFilters::ClassType, false, false},
        {&TBVXWordGenerators::ClassType, false, false},
        {&TBVXMigrators::ClassType, false, false},
        {&TBVXMigratorParams::ClassType, false, false},
        {&TBVXMigratorTables::ClassType, false, false},
        {&TBVXMigratorViews::ClassType, false, false},
        {&TBVXMigratorFunctions::ClassType, false, false},
        {&TBVXMigratorProcedures::ClassType, false, false},
        {&TBVXLogEvents::ClassType, true, false},
        {&TBVXBackups::ClassType, false, true},
        {&TBVXServerSessions::ClassType, true, true},
        {&TBVXServerSessionLocks::ClassType, true, true},
        {&TBVXServerStatistics::ClassType, true, true},
        {&TBVXUpdates::ClassType, false, true},
        {&TBVXUsers::ClassType, false, false},
        {&TBVXRoles::ClassType, false, false},
        {&TBVXUserRoles::ClassType, false, false},
        {&TBVXDatabaseContainers::ClassType, false, false},
        {&TBVXDatabasePrivileges::ClassType, false, false},
        {&TBVXJobs::ClassType, true, false},
        {&TBVXStores::ClassType, false, false},
        {&TBVXStoreFiles::ClassType, false, true},
        {&TBVXStorePrivileges::ClassType, false, false},
    }};
    return kinds;
}

const TBVXConfigTableKind* FindConfigTableKind(const std::string& Name) {
    // The comparison uses the table name, not the class name, and ignores case:
    // "serversessionstatistics" finds the row of TBVXServerStatistics. The first match wins, so
    // table names must be unique. The result points into the static array and stays valid; an
    // unknown name gives nullptr.
    for (const TBVXConfigTableKind& Kind : ConfigTableKinds())
        if (SameTextCI(Kind.ListClass().GetSystemTableName(), Name)) return &Kind;
    return nullptr;
}

// Applies the steps common to all these tables, then lets the list class add its own columns. It
// builds the structure only and leaves the table marked as not filled.
void DefineConfigSystemTable(TBVXCatalog* Catalog, TBVXBaseTable& Table,
                             const TBVXConfigTableKind& Kind) {
    const TBVXConfigObjectsClassRef& ListClass = Kind.ListClass();
    Table.SetSystem(true);
    Table.ReadOnly = true;
    Table.Name = ListClass.GetSystemTableName();
    // StoredName normally comes from reading a stream. This table is built in memory, so it is set
    // to match by hand.
    Table.StoredName = Table.Name;
    // The key is built on this column, so the column must come first. The class's own columns are
    // added later and follow it.
    Table.AddRowIDColumn();
    Table.AddRowIDPrimaryKey(false);
    Table.GrantDefaultPrivileges();
    TBVXConfig* Config = Table.Root;
    // Users has both flags off, so the Public role may select from it; ServerSessions has both on
    // and gets no such grant. The grant is also skipped when the table has no root or the root has
    // no Public role.
    if (!Kind.AdminOnly && Config && Config->PublicRole)
        Table.Grant(Config->SystemUser, *Config->PublicRole, piSelect);
    // The call goes through the function pointer kept in the class reference, so no list instance
    // is needed. A class registered without a definer gets the list base's, which adds nothing,
    // and its table would keep just the row ID column.
    ListClass.DefineSystemTable(Catalog, &Table);
    Table.AlwaysRefill = Kind.AlwaysRefill;
    // No rows exist yet, whatever AlwaysRefill says.
    Table.RowsFilled = false;
}

// ---------------------------------------------------------------------------
// TBVXLogEvents

const TBVXConfigObjectsClassRef& TBVXLogEvents::ClassType() {
    // Built on the first call and shared from then on. The parent's ClassType runs while the
    // arguments are evaluated, so the parent reference is complete before this one. The name and
    // definer functions are static and cannot be overridden, so each class has to pass its own
    // pair here.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXLogEvents", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXLogEvents, TBVXConfigObject, TBVXConfig*>(),
        &TBVXLogEvents::GetSystemTableName, &TBVXLogEvents::DefineSystemTable);
    return ref;
}

std::string TBVXLogEvents::GetSystemTableName() {
    // This text is both the table's name and the key by which FindConfigTableKind finds the row.
    return "LogEvents";
}

// The catalog parameter is unnamed because these columns depend on nothing in it; the signature
// has to match DefineSystemTableFunc.
void TBVXLogEvents::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // The second list repeats names from the first, so renaming a column such as Category means
    // changing it in both places.
    DefineInformationTable(*Table,
                           {{"Category", icVarChar, 15},
                            {"Function", icVarChar, 40},
                            {"ErrorCode", icInteger},
                            {"Description", icClob},
                            {"LogTimeStamp", icTimestamp},
                            {"Version", icDecimal, 2},
                            {"Build", icInteger},
                            {"ProductType", icVarChar, 40},
                            {"User", icVarChar, 40},
                            {"Process", icVarChar, 40},
                            {"ThreadID", icInteger},
                            {"SessionID", icInteger},
                            {"SessionName", icVarChar, 40},
                            {"SessionDescription", icClob},
                            {"IPAddress", icVarChar, 16},
                            {"Encrypted", icBoolean}},
                           {"Category", "Version", "User", "Process"});
}

// The factory in ClassType creates instances through this constructor, so it must keep taking just
// the root.
TBVXLogEvents::TBVXLogEvents(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

// ---------------------------------------------------------------------------
// TBVXBackups

const TBVXConfigObjectsClassRef& TBVXBackups::ClassType() {
    // The class is named in the text, the factory and both function pointers. One left over from a
    // copied block would still compile: two classes answering "Backups" would make
    // FindConfigTableKind return the earlier row for both.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXBackups", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXBackups, TBVXConfigObject, TBVXConfig*>(),
        &TBVXBackups::GetSystemTableName, &TBVXBackups::DefineSystemTable);
    return ref;
}

std::string TBVXBackups::GetSystemTableName() {
    return "Backups";
}

void TBVXBackups::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // Size is icBigInt because a backup can exceed the 2,147,483,647 bytes that a 32-bit integer
    // holds. CreatedBy is case-sensitive, unlike the other short text columns here.
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 255},
                            {"Description", icClob},
                            {"DatabaseName", icVarChar, 40},
                            {"DatabasePath", icVarChar, 255},
                            {"CreatedOn", icTimestamp},
                            {"CreatedBy", icCaseSensitiveVarChar, 40},
                            {"CompressionLevel", icInteger},
                            {"Size", icBigInt},
                            {"IncludesCatalog", icBoolean},
                            {"CatalogVersion", icDecimal, 2},
                            {"NumTables", icInteger},
                            {"Tables", icClob}},
                           {"Name", "CreatedOn"});
}

// The root is borrowed and must outlive the list.
TBVXBackups::TBVXBackups(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

// ---------------------------------------------------------------------------
// TBVXServerSessions

const TBVXConfigObjectsClassRef& TBVXServerSessions::ClassType() {
    // The parent given here must be the real C++ base class, because the reference describes the
    // same inheritance to code that works with class references.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXServerSessions", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXServerSessions, TBVXConfigObject, TBVXConfig*>(),
        &TBVXServerSessions::GetSystemTableName, &TBVXServerSessions::DefineSystemTable);
    return ref;
}

std::string TBVXServerSessions::GetSystemTableName() {
    return "ServerSessions";
}

void TBVXServerSessions::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // The session's own columns are ID and Name; the lock and statistics tables carry the same
    // values under SessionID and SessionName. ID comes in addition to the row ID column that
    // DefineConfigSystemTable has already added.
    DefineInformationTable(*Table,
                           {{"ID", icInteger},
                            {"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"Created", icTimestamp},
                            {"LastConnected", icTimestamp},
                            {"Connected", icBoolean},
                            {"Encrypted", icBoolean},
                            {"IPAddress", icVarChar, 16},
                            {"User", icVarChar, 40},
                            {"Process", icVarChar, 40}},
                           {"ID", "Name"});
}

TBVXServerSessions::TBVXServerSessions(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

// ---------------------------------------------------------------------------
// TBVXServerSessionLocks

const TBVXConfigObjectsClassRef& TBVXServerSessionLocks::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXServerSessionLocks", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXServerSessionLocks, TBVXConfigObject, TBVXConfig*>(),
        &TBVXServerSessionLocks::GetSystemTableName, &TBVXServerSessionLocks::DefineSystemTable);
    return ref;
}

std::string TBVXServerSessionLocks::GetSystemTableName() {
    // Must differ from "ServerSessions" as a whole: the lookup compares full names, not prefixes.
    return "ServerSessionLocks";
}

void TBVXServerSessionLocks::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // The first three columns have the same names and types as in the statistics table, and here
    // they also make up the whole second list.
    DefineInformationTable(*Table,
                           {{"SessionID", icInteger},
                            {"SessionName", icVarChar, 40},
                            {"DatabaseName", icVarChar, 40},
                            {"ObjectName", icVarChar, 40},
                            {"ObjectType", icVarChar, 15},
                            {"LockType", icVarChar, 15},
                            {"Number", icInteger}},
                           {"SessionID", "SessionName", "DatabaseName"});
}

TBVXServerSessionLocks::TBVXServerSessionLocks(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

// ---------------------------------------------------------------------------
// TBVXServerStatistics

const TBVXConfigObjectsClassRef& TBVXServerStatistics::ClassType() {
    // The name given here is that of the class; the table's name comes from the function below and
    // differs from it.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXServerStatistics", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXServerStatistics, TBVXConfigObject, TBVXConfig*>(),
        &TBVXServerStatistics::GetSystemTableName, &TBVXServerStatistics::DefineSystemTable);
    return ref;
}

std::string TBVXServerStatistics::GetSystemTableName() {
    // The table name contains "Session", which the class name lacks, so searches and queries must
    // use this text.
    return "ServerSessionStatistics";
}

void TBVXServerStatistics::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // The hit, miss, read and write counters and the byte totals are icBigInt because they can
    // grow past 32 bits, while the two buffer sizes are icInteger. The second list has TableName
    // as a fourth name, which the session locks table does not have.
    DefineInformationTable(*Table,
                           {{"SessionID", icInteger},
                            {"SessionName", icVarChar, 40},
                            {"DatabaseName", icVarChar, 40},
                            {"TableName", icVarChar, 40},
                            {"BufferMgr", icVarChar, 40},
                            {"MaxBufferSize", icInteger},
                            {"CurrentBufferSize", icInteger},
                            {"Hits", icBigInt},
                            {"Misses", icBigInt},
                            {"HitRatio", icDecimal, 2},
                            {"Reads", icBigInt},
                            {"BytesRead", icBigInt},
                            {"Writes", icBigInt},
                            {"BytesWritten", icBigInt}},
                           {"SessionID", "SessionName", "DatabaseName", "TableName"});
}

TBVXServerStatistics::TBVXServerStatistics(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

// ---------------------------------------------------------------------------
// TBVXUpdates

const TBVXConfigObjectsClassRef& TBVXUpdates::ClassType() {
    // Later calls return the same object, so its address can serve as the identity of the class.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXUpdates", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXUpdates, TBVXConfigObject, TBVXConfig*>(),
        &TBVXUpdates::GetSystemTableName, &TBVXUpdates::DefineSystemTable);
    return ref;
}

std::string TBVXUpdates::GetSystemTableName() {
    return "Updates";
}

void TBVXUpdates::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // These are the columns of Backups without IncludesCatalog and CatalogVersion. The ten shared
    // ones have the same names, types and lengths in both tables, so a change to one of them
    // usually belongs in both places.
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 255},
                            {"Description", icClob},
                            {"DatabaseName", icVarChar, 40},
                            {"DatabasePath", icVarChar, 255},
                            {"CreatedOn", icTimestamp},
                            {"CreatedBy", icCaseSensitiveVarChar, 40},
                            {"CompressionLevel", icInteger},
                            {"Size", icBigInt},
                            {"NumTables", icInteger},
                            {"Tables", icClob}},
                           {"Name", "CreatedOn"});
}

// Like the other lists here, it passes on the root and sets nothing else, so it starts empty.
TBVXUpdates::TBVXUpdates(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

}  // namespace dbengine
