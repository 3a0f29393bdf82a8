// The handlers of the administration statements: backup, restore, publishing
// and update files through the session (with their information entries in
// the session's log), migration, import and export on the current database,
// the session's store and migrator settings, files in stores and the server
// session commands. Each reads its clauses and makes one call.
#include <cstddef>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/definitionclauses.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/logfile.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {
namespace {

// The items of the statements, in the parser's order.
// BACKUP DATABASE d AS b TO STORE s, RESTORE DATABASE d FROM b IN STORE s,
// SAVE UPDATES FOR DATABASE d AS u TO STORE s, LOAD UPDATES FOR DATABASE d
// FROM u IN STORE s: the database, the file, the store, TABLES.
constexpr int32_t kDatabase = 0;
constexpr int32_t kFileName = 1;
constexpr int32_t kStore = 2;
constexpr int32_t kTables = 3;
// BACKUP and SAVE UPDATES: DESCRIPTION and COMPRESSION (kBackupDescription,
// kBackupCompression), then BACKUP's INCLUDE CATALOG, ONLY and EXCLUDE
// PUBLISHED UPDATES, SAVE UPDATES' IF NOT EMPTY.
constexpr int32_t kBackupIncludeCatalog = 6;
constexpr int32_t kBackupCatalogOnly = 7;
constexpr int32_t kBackupExcludeUpdates = 8;
constexpr int32_t kSaveIfNotEmpty = 6;
// RESTORE: INCLUDE CATALOG, ONLY, RESET PUBLISHED TABLES.
constexpr int32_t kRestoreIncludeCatalog = 4;
constexpr int32_t kRestoreCatalogOnly = 5;
constexpr int32_t kRestoreResetPublished = 6;
// LOAD UPDATES: IGNORE MISSING UPDATES.
constexpr int32_t kLoadIgnoreMissing = 4;
// PUBLISH and UNPUBLISH DATABASE d: TABLES, then PUBLISH's BY (SubCode 0
// COLUMN, 1 ROW).
constexpr int32_t kPublishTables = 1;
constexpr int32_t kPublishBy = 2;
// MIGRATE DATABASE FROM m and SET MIGRATOR TO m: the migrator, USING
// (kMigrateParameters), then MIGRATE's WITH DATA.
constexpr int32_t kMigrator = 0;
constexpr int32_t kMigrateWithData = 2;
// SET BACKUPS, FILES, UPDATES STORE TO s.
constexpr int32_t kSetStore = 0;
// COPY FILE f IN STORE s TO g [IN STORE t], RENAME FILE f IN STORE s TO g,
// DELETE FILE f FROM STORE s.
constexpr int32_t kFile = 0;
constexpr int32_t kFileStore = 1;
constexpr int32_t kTargetFile = 2;
constexpr int32_t kTargetStore = 3;
// IMPORT TABLE t FROM f IN STORE s and EXPORT TABLE t TO f IN STORE s: the
// table, the file, the store, the column list, ENCODING (SubCode), then
// DELIMITER, QUOTE, the four format options and MAX ROWS
// (kTransferDelimiter .. kTransferMaxRows) with USE or INCLUDE HEADERS
// before MAX ROWS. FORMAT is the statement's SubCode.
constexpr int32_t kTransferTable = 0;
constexpr int32_t kTransferFile = 1;
constexpr int32_t kTransferStore = 2;
constexpr int32_t kTransferColumns = 3;
constexpr int32_t kTransferEncoding = 4;
constexpr int32_t kTransferHeaders = 11;

// The compression of BACKUP and SAVE UPDATES without COMPRESSION.
constexpr int32_t kDefaultCompression = 6;

const std::string& NameAt(TBVXExprToken* Statement, int32_t Item) {
    return ItemAt(Statement, Item)->Name;
}

// A clause of fixed words: on when it was written.
bool Written(TBVXExprToken* Statement, int32_t Item) {
    return ItemAt(Statement, Item) != nullptr;
}

// The names of a TABLES clause in order; none without the clause.
std::vector<std::string> TableNames(TBVXExprToken* Statement, int32_t Item) {
    std::vector<std::string> names;
    TBVXExprToken* list = ItemAt(Statement, Item);
    for (int32_t i = 0; list && i < list->Count; ++i) names.push_back(ItemAt(list, i)->Name);
    return names;
}

// The tables as the log entries name them.
std::string TablesText(const std::vector<std::string>& Tables) {
    if (Tables.empty()) return "All Tables";
    std::string text;
    for (const std::string& name : Tables) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

std::string YesNo(bool Flag) {
    return Flag ? "Yes" : "No";
}

// DESCRIPTION: empty when not written.
std::string DescriptionOf(TBVXClauseReader& Reader, TBVXExprToken* Statement) {
    TBVXExprToken* clause = ItemAt(Statement, kBackupDescription);
    return clause ? Reader.Text(clause) : std::string();
}

// COMPRESSION: 6 when not written.
int32_t CompressionOf(TBVXClauseReader& Reader, TBVXExprToken* Statement) {
    TBVXExprToken* clause = ItemAt(Statement, kBackupCompression);
    return clause ? Reader.Integer(clause) : kDefaultCompression;
}

// The first character of a clause's text, or Default when not written (or
// empty).
char CharOf(TBVXClauseReader& Reader, TBVXExprToken* Clause, char Default) {
    if (!Clause) return Default;
    const std::string text = Reader.Text(Clause);
    return text.empty() ? Default : text[0];
}

// A text clause, or Default when not written.
std::string TextOf(TBVXClauseReader& Reader, TBVXExprToken* Clause, const std::string& Default) {
    return Clause ? Reader.Text(Clause) : Default;
}

// The information entry of a statement that succeeded.
void LogInformation(TBVXLocalSession& Session, int32_t FunctionCode, const std::string& Text) {
    Session.LogEvent(static_cast<int32_t>(TBVXLogCategory::lcInformation), FunctionCode, Text);
}

// The session number of the server session statements.
int32_t SessionNumberOf(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Statement) {
    TBVXClauseReader reader(Evaluator);
    return reader.Integer(ItemAt(Statement, kSessionNumber));
}

}  // namespace

// ---- backup, restore, publishing and update files ----

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteBackupDatabase(TBVXExprToken* Statement) {
    TBVXClauseReader reader(*this);
    const std::string& database = NameAt(Statement, kDatabase);
    const std::string& backup = NameAt(Statement, kFileName);
    const std::string& store = NameAt(Statement, kStore);
    const std::vector<std::string> tables = TableNames(Statement, kTables);
    const std::string description = DescriptionOf(reader, Statement);
    const int32_t compression = CompressionOf(reader, Statement);
    const bool includeCatalog = Written(Statement, kBackupIncludeCatalog);
    const bool catalogOnly = Written(Statement, kBackupCatalogOnly);
    const bool excludeUpdates = Written(Statement, kBackupExcludeUpdates);
    SessionManager->BackupDatabase(database, backup, store, tables, description, compression,
                                   includeCatalog, !excludeUpdates, catalogOnly);
    LogInformation(
        *SessionManager, fcBackupDatabase,
        FormatText("Database: %s Backup Name: %s Destination: %s Tables: %s "
                   "Description: %s Compression: %s Catalog Included: %s "
                   "Published Updates Excluded: %s",
                   {database, backup, store, TablesText(tables), description,
                    IntToText(compression), YesNo(includeCatalog), YesNo(excludeUpdates)}));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRestoreDatabase(TBVXExprToken* Statement) {
    const std::string& database = NameAt(Statement, kDatabase);
    const std::string& backup = NameAt(Statement, kFileName);
    const std::string& store = NameAt(Statement, kStore);
    const std::vector<std::string> tables = TableNames(Statement, kTables);
    const bool includeCatalog = Written(Statement, kRestoreIncludeCatalog);
    const bool catalogOnly = Written(Statement, kRestoreCatalogOnly);
    const bool resetPublished = Written(Statement, kRestoreResetPublished);
    SessionManager->RestoreDatabase(database, backup, store, tables, includeCatalog, resetPublished,
                                    catalogOnly);
    LogInformation(*SessionManager, fcRestoreDatabase,
                   FormatText("Database: %s Backup Name: %s Destination: %s Tables: %s "
                              "Catalog Included: %s Published Tables Reset: %s",
                              {database, backup, store, TablesText(tables), YesNo(includeCatalog),
                               YesNo(resetPublished)}));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteSaveUpdates(TBVXExprToken* Statement) {
    TBVXClauseReader reader(*this);
    const std::string& database = NameAt(Statement, kDatabase);
    const std::string& updates = NameAt(Statement, kFileName);
    const std::string& store = NameAt(Statement, kStore);
    const std::vector<std::string> tables = TableNames(Statement, kTables);
    const std::string description = DescriptionOf(reader, Statement);
    const int32_t compression = CompressionOf(reader, Statement);
    SessionManager->SaveDatabaseUpdates(database, updates, store, tables, description, compression,
                                        Written(Statement, kSaveIfNotEmpty));
    LogInformation(*SessionManager, fcSaveDatabaseUpdates,
                   FormatText("Database: %s Updates Name: %s Destination: %s Tables: %s "
                              "Description: %s Compression: %s",
                              {database, updates, store, TablesText(tables), description,
                               IntToText(compression)}));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteLoadUpdates(TBVXExprToken* Statement) {
    const std::string& database = NameAt(Statement, kDatabase);
    const std::string& updates = NameAt(Statement, kFileName);
    const std::string& store = NameAt(Statement, kStore);
    const std::vector<std::string> tables = TableNames(Statement, kTables);
    SessionManager->LoadDatabaseUpdates(database, updates, store, tables,
                                        Written(Statement, kLoadIgnoreMissing));
    // The store the file came from stands in the Destination place.
    LogInformation(*SessionManager, fcLoadDatabaseUpdates,
                   FormatText("Database: %s Updates Name: %s Destination: %s Tables: %s",
                              {database, updates, store, TablesText(tables)}));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecutePublishDatabase(TBVXExprToken* Statement) {
    const std::string& database = NameAt(Statement, kDatabase);
    const std::vector<std::string> tables = TableNames(Statement, kPublishTables);
    // BY COLUMN (0) unless BY ROW (1) is written.
    TBVXExprToken* by = ItemAt(Statement, kPublishBy);
    SessionManager->PublishDatabase(database, tables, by ? by->SubCode : 0);
    LogInformation(*SessionManager, fcPublishDatabase,
                   FormatText("Database: %s Tables: %s", {database, TablesText(tables)}));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteUnpublishDatabase(TBVXExprToken* Statement) {
    const std::string& database = NameAt(Statement, kDatabase);
    const std::vector<std::string> tables = TableNames(Statement, kPublishTables);
    SessionManager->UnpublishDatabase(database, tables);
    LogInformation(*SessionManager, fcUnpublishDatabase,
                   FormatText("Database: %s Tables: %s", {database, TablesText(tables)}));
    return nullptr;
}

// ---- migration and the session's settings ----

void TBVXLocalExprEvaluator::ReadMigratorAssignments(
    TBVXExprToken* Statement, std::vector<TBVXMigratorAssignment>& Assignments) {
    Assignments.clear();
    TBVXExprToken* pairs = ItemAt(Statement, kMigrateParameters);
    for (int32_t i = 0; pairs && i < pairs->Count; ++i) {
        TBVXExprToken* pair = ItemAt(pairs, i);
        Evaluate(pair->Right);
        Assignments.push_back({pair->Left->Name, pair->Right->Value->GetAsVariant()});
    }
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteMigrateDatabase(TBVXExprToken* Statement) {
    std::vector<TBVXMigratorAssignment> assignments;
    ReadMigratorAssignments(Statement, assignments);
    StatementDatabase(*this).MigrateDatabase(NameAt(Statement, kMigrator), assignments,
                                             Written(Statement, kMigrateWithData));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteSetMigrator(TBVXExprToken* Statement) {
    // The USING list is accepted and not passed on.
    SessionManager->SetMigrator(NameAt(Statement, kMigrator));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteSetBackupsStore(TBVXExprToken* Statement) {
    SessionManager->SetBackupsStore(NameAt(Statement, kSetStore));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteSetFilesStore(TBVXExprToken* Statement) {
    SessionManager->SetFilesStore(NameAt(Statement, kSetStore));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteSetUpdatesStore(TBVXExprToken* Statement) {
    SessionManager->SetUpdatesStore(NameAt(Statement, kSetStore));
    return nullptr;
}

// ---- files in stores ----

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteCopyFile(TBVXExprToken* Statement) {
    // Without a second IN STORE the copy stays in the store (an empty
    // target store).
    TBVXExprToken* target = ItemAt(Statement, kTargetStore);
    SessionManager->CopyStoreFile(NameAt(Statement, kFileStore), NameAt(Statement, kFile),
                                  target ? target->Name : std::string(),
                                  NameAt(Statement, kTargetFile));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRenameFile(TBVXExprToken* Statement) {
    SessionManager->RenameStoreFile(NameAt(Statement, kFileStore), NameAt(Statement, kFile),
                                    NameAt(Statement, kTargetFile));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDeleteFile(TBVXExprToken* Statement) {
    SessionManager->DeleteStoreFile(NameAt(Statement, kFileStore), NameAt(Statement, kFile));
    return nullptr;
}

// ---- IMPORT and EXPORT ----

void TBVXLocalExprEvaluator::ReadTransferOptions(TBVXExprToken* Statement,
                                                 TBVXTextTransferOptions& Options) {
    TBVXClauseReader reader(*this);
    const TBVXTextTransferOptions defaults;
    Options = defaults;
    if (TBVXExprToken* columns = ItemAt(Statement, kTransferColumns))
        for (int32_t i = 0; i < columns->Count; ++i)
            Options.Columns.push_back(ItemAt(columns, i)->Name);
    Options.Format = Statement->SubCode;
    if (TBVXExprToken* encoding = ItemAt(Statement, kTransferEncoding))
        Options.Encoding = encoding->SubCode;
    Options.DelimiterChar =
        CharOf(reader, ItemAt(Statement, kTransferDelimiter), defaults.DelimiterChar);
    Options.QuoteChar = CharOf(reader, ItemAt(Statement, kTransferQuote), defaults.QuoteChar);
    Options.DateFormat =
        TextOf(reader, ItemAt(Statement, kTransferFormats + kDateFormat), defaults.DateFormat);
    if (TBVXExprToken* time = ItemAt(Statement, kTransferFormats + kTimeFormat)) {
        Options.TimeFormat = reader.Text(time);
        // The designators are given with the time format.
        Options.AMText = TextOf(reader, ItemAt(time, kAmLiteral), defaults.AMText);
        Options.PMText = TextOf(reader, ItemAt(time, kPmLiteral), defaults.PMText);
    }
    Options.DecimalChar =
        CharOf(reader, ItemAt(Statement, kTransferFormats + kDecimalChar), defaults.DecimalChar);
    if (TBVXExprToken* booleans = ItemAt(Statement, kTransferFormats + kBooleanLiterals)) {
        Options.TrueText = TextOf(reader, ItemAt(booleans, kTrueLiteral), defaults.TrueText);
        Options.FalseText = TextOf(reader, ItemAt(booleans, kFalseLiteral), defaults.FalseText);
    }
    Options.Headers = Written(Statement, kTransferHeaders);
    if (TBVXExprToken* maxRows = ItemAt(Statement, kTransferMaxRows))
        Options.MaxRows = reader.Integer(maxRows);
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteImportTable(TBVXExprToken* Statement) {
    TBVXTextTransferOptions options;
    ReadTransferOptions(Statement, options);
    TBVXExprToken* table = ItemAt(Statement, kTransferTable);
    // A stop through progress is no failure: the manager has reported it.
    StatementDatabase(*this).ImportTable(table->QualifierName, table->Name,
                                         NameAt(Statement, kTransferFile),
                                         NameAt(Statement, kTransferStore), options);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteExportTable(TBVXExprToken* Statement) {
    TBVXTextTransferOptions options;
    ReadTransferOptions(Statement, options);
    TBVXExprToken* table = ItemAt(Statement, kTransferTable);
    StatementDatabase(*this).ExportTable(table->QualifierName, table->Name,
                                         NameAt(Statement, kTransferFile),
                                         NameAt(Statement, kTransferStore), options);
    return nullptr;
}

// ---- server sessions ----

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDisconnectServerSession(TBVXExprToken* Statement) {
    SessionManager->DisconnectSession(SessionNumberOf(*this, Statement));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRemoveServerSession(TBVXExprToken* Statement) {
    SessionManager->RemoveSession(SessionNumberOf(*this, Statement));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteResetServerSessionStatistics(
    TBVXExprToken* Statement) {
    SessionManager->ResetSessionStatistics(SessionNumberOf(*this, Statement));
    return nullptr;
}

void TBVXLocalExprEvaluator::RegisterAdminHandlers() {
    struct Entry {
        StatementCode Code;
        TStatementHandler Handler;
    };
    using E = TBVXLocalExprEvaluator;
    using S = StatementCode;
    static constexpr Entry kEntries[] = {
        {S::scBackupDatabase, &E::ExecuteBackupDatabase},
        {S::scRestoreDatabase, &E::ExecuteRestoreDatabase},
        {S::scSaveUpdates, &E::ExecuteSaveUpdates},
        {S::scLoadUpdates, &E::ExecuteLoadUpdates},
        {S::scPublishDatabase, &E::ExecutePublishDatabase},
        {S::scUnpublishDatabase, &E::ExecuteUnpublishDatabase},
        {S::scMigrateDatabase, &E::ExecuteMigrateDatabase},
        {S::scSetMigrator, &E::ExecuteSetMigrator},
        {S::scSetBackupsStore, &E::ExecuteSetBackupsStore},
        {S::scSetFilesStore, &E::ExecuteSetFilesStore},
        {S::scSetUpdatesStore, &E::ExecuteSetUpdatesStore},
        {S::scCopyFile, &E::ExecuteCopyFile},
        {S::scRenameFile, &E::ExecuteRenameFile},
        {S::scDeleteFile, &E::ExecuteDeleteFile},
        {S::scImportTable, &E::ExecuteImportTable},
        {S::scExportTable, &E::ExecuteExportTable},
        {S::scDisconnectServerSession, &E::ExecuteDisconnectServerSession},
        {S::scRemoveServerSession, &E::ExecuteRemoveServerSession},
        {S::scServerSessionStatistics, &E::ExecuteResetServerSessionStatistics},
    };
    for (const Entry& e : kEntries)
        SQLHandlers[static_cast<size_t>(CodeByte(e.Code) - FirstStatementCode)] = e.Handler;
}

}  // namespace dbengine
