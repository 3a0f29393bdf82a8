// The local manager of one database of a session: its catalog with the
// catalog and lock files, the managers of its open tables, views and
// routines, its errors and checks, and its Information schema.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/information.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/storage/schemamanagers.h"
#include "platform/system/variant.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXCatalog;
class TBVXConfigObject;
class TBVXDatabaseContainer;
class TBVXCommitJournal;
class TBVXFileManager;
class TBVXFunction;
class TBVXIndex;
class TBVXLocalSession;
class TBVXLocalStatementManager;
class TBVXPrivilegedSchemaObject;
class TBVXProcedure;
class TBVXSchema;
class TBVXTrigger;
class TBVXView;
class TBVXReferencedTables;
struct TBVXTextTransferOptions;

// One USING name = value of MIGRATE DATABASE, its value evaluated.
struct TBVXMigratorAssignment {
    std::string Name;
    platform::Variant Value;
};

// TBVXLocalDatabaseManager: one database container opened by one local
// session. The constructor makes the catalog (the container refers to it
// while the manager lives), the database lock manager, the catalog file
// manager and the three manager lists.
//
// The managers of tables, views and routines are made through virtual
// operations of this class; the table work that fills an Information table
// (its own transaction, emptying, inserting) goes through the table's
// manager.
//
// Ownership: owns Catalog, CatalogManager, LockManager and the three lists;
// SessionManager, Database and FileManager are borrowed and outlive it.
// Threading: the session's thread.
// Failures: errors 401-404 of its Raise operations; the catalog file's 100
// and 101 and the lock file's errors pass through; a failing filler leaves
// the table unfilled and passes on.
//
// The virtual operations are declared in their slot order (after the base's
// Open, Close, OpenTable, PrepareStatement, PrepareProcedure, PrepareScript,
// StartTransaction, Commit and Rollback).
class TBVXLocalDatabaseManager : public TBVXDatabaseManager {
  public:
    // Create(Database, HasInformationSchema, SessionManager, FileManager).
    TBVXLocalDatabaseManager(TBVXDatabaseContainer* ADatabase, bool AHasInformationSchema,
                             TBVXLocalSession* ASessionManager, TBVXFileManager* AFileManager);
    TBVXLocalDatabaseManager(const TBVXLocalDatabaseManager&) = delete;
    TBVXLocalDatabaseManager& operator=(const TBVXLocalDatabaseManager&) = delete;
    // Close(true); then the routine, view and table manager lists, the
    // catalog manager, the lock manager; the container's catalog reference
    // is cleared and the catalog freed. Raises nothing.
    ~TBVXLocalDatabaseManager() override;

    // ---- fields, in order ----
    TBVXLocalSession* SessionManager = nullptr;
    TBVXDatabaseContainer* Database = nullptr;
    std::unique_ptr<TBVXCatalog> Catalog;
    int32_t UseCount = 0;
    bool Closing = false;
    bool Releasing = false;
    bool HasInformationSchema = false;
    std::unique_ptr<TBVXCatalogManager> CatalogManager;
    std::unique_ptr<TBVXDatabaseLockManager> LockManager;
    TBVXFileManager* FileManager = nullptr;
    std::unique_ptr<TBVXTableManagers> TableManagers;
    std::unique_ptr<TBVXViewManagers> ViewManagers;
    std::unique_ptr<TBVXRoutineManagers> RoutineManagers;
    bool InformationDefined = false;
    // The manager of the Information table being filled; nullptr otherwise.
    TBVXSchemaObjectManager* RefreshTarget = nullptr;
    TBVXBaseTable* LastCreatedTable = nullptr;
    // Result tables that queries let go of, kept open and empty for a later
    // query whose result has the same shape (ParkResultTable), oldest first:
    // each with its shape as ResultTableShape wrote it, and the result
    // cursor that read it when its query kept one (out of the cursor tables,
    // open on Manager). Owned: in no list.
    struct TSpareResultTable {
        TBVXBaseTable* Table = nullptr;
        TBVXSchemaObjectManager* Manager = nullptr;
        std::string Shape;
        std::unique_ptr<TBVXCursor> Cursor;
        // The image of what defined the table (the parking query's
        // ResultDefinitionImage), or empty: a query of the same image takes
        // the spare without defining a table to compare.
        std::string Definition;
    };
    std::vector<TSpareResultTable> SpareResultTables;

    // ---- the abstract database manager's slots ----
    // Opens the database for one more user: the folder and the catalog file
    // must be there (401 naming the folder, 100 naming the catalog file that
    // is missing or empty; a database in memory has both made anew), then
    // the lock file and the
    // catalog, the database object's lock
    // of LockKind (0 none, 1 shared, 2 exclusive; no time limit); the first
    // open also takes the catalog's read-only flag and defines the
    // Information tables. A failure gives back the lock taken now and, with
    // no other user, closes the catalog and the lock file again. Failures are
    // logged with 33 "Open Database" and re-raised.
    void Open(uint8_t LockKind) override;
    // Counts one more user of a database already open, without the catalog
    // check of Open: for a caller whose next step opens a table, which checks
    // the catalog under a read bracket of its own before it takes the
    // table's lock. False (nothing counted) when the database is not open for
    // another user, or is closing; Open then does the whole.
    bool CountAnotherUser();
    // One user fewer; with Force or the last user gone: every routine, view
    // and table manager is closed, the handle tables freed, every temporary
    // view and table dropped, the database object's lock (exclusive when
    // held, else shared) released, the catalog and the lock file closed. Every step runs; the first
    // failure is logged with 34 "Close Database" and re-raised. Nothing while a Close runs.
    void Close(bool Force) override;
    // OPEN TABLE: an indexed cursor (the caller's) on the table or view,
    // positioned by its primary key, read-only when ReadOnly or when the
    // object is. 402 on a closed database; failures are logged with 123
    // "Open Table" and re-raised.
    std::unique_ptr<TBVXCursor> OpenTable(const std::string& SchemaName,
                                          const std::string& TableName, bool Exclusive,
                                          bool ReadOnly) override;
    // OpenTable(SchemaName, TableName, false, false) for a statement's table
    // reference: the cursor the table's manager kept from the session's last
    // statement over the table serves when it fits, else a new one is made.
    std::unique_ptr<TBVXCursor> OpenStatementTable(const std::string& SchemaName,
                                                   const std::string& TableName);
    // PREPARE STATEMENT: PrepareStatementAt(Text, 0, 0).
    TBVXStatementManager* PrepareStatement(const std::string& Text) override;
    // PREPARE PROCEDURE: a new procedure manager (the caller's) prepared for
    // the procedure Name. 402 on a closed database; failures are logged with
    // 260 "Prepare Procedure", the half-made manager freed, and re-raised.
    TBVXProcedureManager* PrepareProcedure(const std::string& Name) override;
    // START TRANSACTION ON the database [TABLES ...]: the named tables (every
    // base table for none), in lock-number order, take the transaction lock
    // (Timeout milliseconds, -1 without limit); with every base table in,
    // the database object alone takes it. A lock that fails gives back those
    // taken, in reverse. The database and the tables then are in the
    // transaction and every open table manager joins it. 404 while a
    // transaction is active; failures are logged with 40 "Start Transaction".
    void StartTransaction(const std::vector<std::string>& Tables, int32_t Timeout) override;
    // COMMIT: under the write lock on the transaction's tables (or on the
    // database) every table manager writes its part, flushed to disk with
    // ForceFlush or the session's ForceBufferFlush. Unless KeepActive the
    // transaction then ends: its state cleared, its locks given back in
    // reverse, idle table managers closed. 404 without a transaction;
    // failures are logged with 41 "Commit Transaction".
    void Commit(bool ForceFlush, bool KeepActive) override;
    // The journal of a commit's writes, holding the before-images of every
    // table of the transaction that has something to write, written (made
    // durable when FlushToDisk) and set on those tables' managers; nullptr
    // when there is nothing to journal or a table cannot be journaled.
    std::unique_ptr<TBVXCommitJournal> StartCommitJournal(bool FlushToDisk);
    // ROLLBACK: every table manager drops its buffered changes and the
    // transaction ends as a commit ends it (also when a manager fails). 404
    // without a transaction; failures are logged with 42 "Rollback
    // Transaction".
    void Rollback() override;

    // ---- virtual operations added, in slot order ----
    // Each names the database's type name and name.
    // 402 "The %s %s must be open in order to perform this operation (%s)".
    [[noreturn]] virtual void RaiseNotOpen(const std::string& Operation);
    // 403 "The %s %s is read-only and this operation cannot be performed (%s)".
    [[noreturn]] virtual void RaiseReadOnly(const std::string& Operation);
    // 401 "The path specified for the %s %s does not exist (%s)".
    [[noreturn]] virtual void RaisePathNotFound(const std::string& Path);
    // 404 "Transaction error: %s".
    [[noreturn]] virtual void RaiseTransactionError(const std::string& Message);
    // 404 around "This operation cannot be performed while the %s %s has an
    // active transaction (%s)".
    [[noreturn]] virtual void RaiseActiveTransaction(const std::string& Operation);
    // 404 around "This operation cannot be performed without an active
    // transaction on the %s %s (%s)".
    [[noreturn]] virtual void RaiseNoTransaction(const std::string& Operation);
    // 1304 "Error saving updates for the %s %s (%s)" and 1305 "Error loading
    // the updates for the %s %s (%s)" with Detail.
    [[noreturn]] virtual void RaiseSaveUpdatesError(const std::string& Detail);
    [[noreturn]] virtual void RaiseLoadUpdatesError(const std::string& Detail);
    // CREATE DATABASE's files: the folder (401 when it cannot be made) and
    // an empty catalog file, unless the folder holds a catalog already (a
    // database entry made anew over existing files takes them as they are).
    void CreateFiles();
    // DROP DATABASE [KEEP CONTENTS], after the session's own checks; nothing
    // when the folder is missing. Under the database object's exclusive lock
    // (which fails while any session has the database open) every base
    // table's files, views, procedures and functions go, unless
    // KeepContents; then the catalog file (and its backup copy), the lock
    // file and the folder are deleted, also when deleting a table's files
    // failed. KeepContents leaves every file in place.
    virtual void DeleteFiles(bool KeepContents);
    // RENAME DATABASE, after the session's own checks: under the database
    // object's exclusive lock the catalog takes NewName. The files keep their
    // names (the catalog file is named by the engine's settings).
    virtual void Rename(const std::string& NewName);
    // PREPARE STATEMENT with compile errors reported at Line and Column
    // (both 0: at their own place); the caller owns the manager. 402 on a
    // closed database; failures are logged with 250 "Prepare Statement", the
    // half-made manager freed, and re-raised.
    virtual TBVXLocalStatementManager* PrepareStatementAt(const std::string& SQLText, int32_t Line,
                                                          int32_t Column);

    // The version of the database's catalog (read under the catalog read
    // lock when open; else from the catalog file, opened only for that); 0
    // when there is none or it cannot be read.
    int64_t GetCatalogVersion();
    // The default schema for an empty name, else the schema Name (401 when
    // missing).
    TBVXSchema* FindSchema(const std::string& Name);
    // The release of the handles' hold on the database (guarded by
    // Releasing), by Close and by a stopping session before it closes its
    // databases: each cursor is closed first (it may read what the others
    // hold), then each script ends, each procedure manager lets go of its
    // routine manager and each statement manager of its compiled tree's
    // values. Every object is visited; the first failure passes on.
    void ReleaseAll();

    // ---- data definition of tables and privileges (tabledefinition.cpp) ----
    // Each raises the engine's errors (402, 403, 404 with the statement's
    // text, 401, 400, 200, 201, 502, 503) and reports its status messages;
    // a failure cancels the catalog update and leaves catalog and files as
    // they were. Exactly one End or Cancel follows each Begin.
    //
    // CREATE TABLE Name: the checks, the catalog update begun, a new table
    // (owner: the current user; Name and StoredName := Name; the lowest free
    // lock number; default privileges) for the caller to fill.
    TBVXBaseTable* BeginCreateTable(const std::string& Name);
    // Adds Table to the base tables and commits; files left by an earlier
    // table of the stored name are moved aside as old copies first. The
    // files themselves are made at the table's first open.
    void EndCreateTable(TBVXBaseTable* Table);
    // Frees a table in no list and cancels the catalog update.
    void CancelCreateTable(TBVXBaseTable* Table);
    // ALTER TABLE Name: the checks, the catalog update begun, the temporary
    // or base table found (401 when missing).
    TBVXBaseTable* BeginAlterTable(const std::string& Name);
    // A working copy of Table in the temporary tables, for the caller to
    // change and to set its RestructureFlags; its columns remember their
    // old positions.
    TBVXBaseTable* CreateWorkingCopy(TBVXBaseTable* Table);
    // Carries the files over to Copy's definition as its RestructureFlags
    // select, then Table takes Copy's definition and the update commits;
    // Copy is dropped (nullptr after). A failure runs CancelAlterTable and
    // passes on.
    void EndAlterTable(TBVXBaseTable* Table, TBVXBaseTable*& Copy);
    // Drops Copy (nullptr after) and cancels the catalog update.
    void CancelAlterTable(TBVXBaseTable* Table, TBVXBaseTable*& Copy);
    // DROP TABLE Name; the files go only after the catalog update committed.
    void DropTable(const std::string& Name);
    // RENAME TABLE Name TO NewName; a base table's files take the new name,
    // and take the old one back when the catalog update fails.
    void RenameTable(const std::string& Name, const std::string& NewName);
    // EMPTY TABLE Name [IGNORE CONSTRAINTS]; no catalog update.
    void EmptyTable(const std::string& Name, bool IgnoreConstraints);
    // GRANT and REVOKE Privilege (0..11: Select, Insert, Update, Delete,
    // Create, Alter, Drop, Maintain, Backup, Restore, Execute, All) on the
    // object ObjectName of ObjectKind (0 table, 1 view, 2 procedure, 3
    // function) to or from Grantee (a user or role); administrators only.
    void GrantPrivilege(const std::string& Grantee, const std::string& ObjectName,
                        int32_t ObjectKind, int32_t Privilege);
    void RevokePrivilege(const std::string& Grantee, const std::string& ObjectName,
                         int32_t ObjectKind, int32_t Privilege);

    // ---- data definition of views, indexes, triggers and routines (objectdefinition.cpp) ----
    // The same protocol as the tables': Begin returns the new or existing
    // object for the caller to fill or change, then exactly one End or
    // Cancel; DROP and RENAME are one call. Table-owned objects find their
    // table through their list.
    TBVXView* BeginCreateView(const std::string& Name);
    void EndCreateView(TBVXView* View);
    void CancelCreateView(TBVXView* View);
    // The view's manager is held exclusively until End or Cancel.
    TBVXView* BeginAlterView(const std::string& Name);
    void EndAlterView(TBVXView* View);
    void CancelAlterView(TBVXView* View);
    // 201 while another object refers to the view.
    void DropView(const std::string& Name);
    // The objects that refer to the view take the new name.
    void RenameView(const std::string& Name, const std::string& NewName);

    // CREATE INDEX: a new index of the temporary or base table TableName.
    // End adds it and builds its keys with the old index file as undo; a
    // build that does not complete cancels.
    TBVXIndex* BeginCreateIndex(const std::string& IndexName, const std::string& TableName);
    void EndCreateIndex(TBVXIndex* Index);
    void CancelCreateIndex(TBVXIndex* Index);
    // ALTER INDEX: Begin drops the index's keys, End rebuilds them; a
    // rebuild that fails (a duplicate in a unique key) leaves catalog and
    // files unchanged.
    TBVXIndex* BeginAlterIndex(const std::string& IndexName, const std::string& TableName);
    void EndAlterIndex(TBVXIndex* Index);
    void CancelAlterIndex(TBVXIndex* Index);
    void DropIndex(const std::string& IndexName, const std::string& TableName);
    void RenameIndex(const std::string& IndexName, const std::string& TableName,
                     const std::string& NewName);

    // CREATE TRIGGER on a base table; the table's manager is held
    // exclusively until End or Cancel. End inserts the trigger at Position
    // when AtPosition (negative counts as 0, beyond the end appends), else
    // appends it; EndAlterTrigger moves it there, or keeps the order.
    TBVXTrigger* BeginCreateTrigger(const std::string& TriggerName, const std::string& TableName);
    void EndCreateTrigger(TBVXTrigger* Trigger, bool AtPosition, int32_t Position);
    void CancelCreateTrigger(TBVXTrigger* Trigger);
    TBVXTrigger* BeginAlterTrigger(const std::string& TriggerName, const std::string& TableName);
    void EndAlterTrigger(TBVXTrigger* Trigger, bool AtPosition, int32_t Position);
    void CancelAlterTrigger(TBVXTrigger* Trigger);
    void DropTrigger(const std::string& TriggerName, const std::string& TableName);
    void RenameTrigger(const std::string& TriggerName, const std::string& TableName,
                       const std::string& NewName);
    // In the loaded catalog only: the flag is not stored, so the next
    // reading of the catalog enables the trigger again.
    void EnableTrigger(const std::string& TriggerName, const std::string& TableName);
    void DisableTrigger(const std::string& TriggerName, const std::string& TableName);

    // Functions and procedures; the routine's manager is held exclusively
    // from BeginAlter until End or Cancel.
    TBVXFunction* BeginCreateFunction(const std::string& Name);
    void EndCreateFunction(TBVXFunction* Function);
    void CancelCreateFunction(TBVXFunction* Function);
    TBVXFunction* BeginAlterFunction(const std::string& Name);
    void EndAlterFunction(TBVXFunction* Function);
    void CancelAlterFunction(TBVXFunction* Function);
    void DropFunction(const std::string& Name);
    void RenameFunction(const std::string& Name, const std::string& NewName);
    TBVXProcedure* BeginCreateProcedure(const std::string& Name);
    void EndCreateProcedure(TBVXProcedure* Procedure);
    void CancelCreateProcedure(TBVXProcedure* Procedure);
    TBVXProcedure* BeginAlterProcedure(const std::string& Name);
    void EndAlterProcedure(TBVXProcedure* Procedure);
    void CancelAlterProcedure(TBVXProcedure* Procedure);
    void DropProcedure(const std::string& Name);
    void RenameProcedure(const std::string& Name, const std::string& NewName);

    // ---- REPAIR, VERIFY and OPTIMIZE TABLE (tablemaintenance.cpp) ----
    // Each checks that the database is open and writable and has no active
    // transaction (402, 403, 404 with "REPAIR TABLE <name>" and so on), finds
    // the base table under the catalog's read lock (401), needs the Maintain
    // privilege on the database (503) and, for other users than the
    // built-in administrator, a table that is not a system table (200). The
    // status messages go through the session; the catalog is not changed.
    //
    // REPAIR TABLE: the table held exclusively and marked Repairing (so that
    // a table whose write did not complete opens); files that a change moved
    // aside and did not put back are put back first; then every finding is
    // fixed and a damaged index rebuilt.
    void RepairTable(const std::string& TableName, bool StructureOnly);
    // VERIFY TABLE: shared, under the table's read lock; changes nothing.
    void VerifyTable(const std::string& TableName, bool StructureOnly);
    // OPTIMIZE TABLE [USING IndexName]: the rows rewritten into fresh files
    // in the order of the index (the primary key for an empty name; 401
    // before any file is touched when it is missing), each keeping its row
    // ID, with the published updates and the file counters; then the
    // table's files are moved aside as old copies and the new ones take
    // their place. The table is held exclusively throughout. A copy that
    // fails or is stopped leaves the table's files untouched and no
    // working-copy files behind; a swap that fails puts the old files back.
    void OptimizeTable(const std::string& TableName, const std::string& IndexName);

    // ---- scripts (localscripts.cpp) ----
    // PREPARE SCRIPT: a new script manager (the caller's) with Text
    // compiled and its values prepared. 402 on a closed database; failures
    // are logged with 360 "Prepare Script", the half-made manager freed, and
    // re-raised.
    TBVXScriptManager* PrepareScript(const std::string& Text) override;
    // The step of ReleaseAll after the cursors: every script manager ends its debug run
    // and lets go of its compiled script. Every script is visited; the first
    // failure passes on.
    void ReleaseScripts();

    // ---- IMPORT and EXPORT TABLE (localimportexport.cpp) ----
    // IMPORT TABLE: the rows of the file FileName of the local store
    // StoreName go into the table through an internal cursor (Options pass
    // to its ImportRows unchanged). The file name must be a bare name in the
    // store's folder (1306 naming it otherwise); the store must exist (401)
    // and be local (1306), its folder made when missing (401 when it cannot
    // be). The table must be writable (403 "IMPORT TABLE <name>") and, for
    // other users than the built-in administrator, no system table (200).
    // Status messages "Importing the table T...", then "... was imported
    // successfully" or "The import of ... did not complete". False when the
    // progress call-back stopped it. Failures are logged with 126 and passed
    // on; the file, the cursor and the store are given back in every case.
    bool ImportTable(const std::string& SchemaName, const std::string& TableName,
                     const std::string& FileName, const std::string& StoreName,
                     const TBVXTextTransferOptions& Options);
    // EXPORT TABLE: as IMPORT TABLE, the rows of a read-only internal cursor
    // written to a new file of the store (an existing one is replaced); an
    // export that is stopped or fails leaves no file. Status "Exporting",
    // "exported"; failures are logged with 127.
    bool ExportTable(const std::string& SchemaName, const std::string& TableName,
                     const std::string& FileName, const std::string& StoreName,
                     const TBVXTextTransferOptions& Options);

    // ---- backup, restore and migration (localbackup.cpp, localmigrate.cpp) ----
    // BACKUP DATABASE into the backup file BackupName of the store StoreName
    // (Tables empty: every base table); false when the session stopped it.
    virtual bool BackupDatabase(const std::string& BackupName, const std::string& StoreName,
                                const std::vector<std::string>& Tables,
                                const std::string& Description, int32_t Compression,
                                bool IncludeCatalog, bool CatalogOnly,
                                bool IncludePublishedUpdates);
    // RESTORE DATABASE from the backup file BackupName of the store
    // StoreName; false when the session stopped it.
    virtual bool RestoreDatabase(const std::string& BackupName, const std::string& StoreName,
                                 const std::vector<std::string>& Tables, bool IncludeCatalog,
                                 bool CatalogOnly, bool ResetPublishedTables);
    // MIGRATE DATABASE FROM MigratorName [USING ...] [WITH DATA]: 402, 403
    // and 404 with "MIGRATE FROM <name>" first; then, between the session's
    // "Migrating" status messages, the migrator's module (401 for a missing
    // migrator) gets the USING values (evaluated; 401 for a name that is not
    // one of its parameters) and each of its tables is created, filled with
    // its rows when WithData (inside the table's own transaction, rolled back
    // on a failure) and given its indexes and triggers; then its views,
    // functions and procedures. A stop through the progress call-back keeps
    // the rows so far and ends the migration with the failed status. The
    // configuration's read lock is held throughout; the module is closed on
    // every path; a failure passes on after the failed status.
    void MigrateDatabase(const std::string& MigratorName,
                         const std::vector<TBVXMigratorAssignment>& Parameters, bool WithData);
    // Prepares Text as a statement of this database, executes it and frees it
    // (with its result, for a query); failures pass on.
    void ExecuteSQL(const std::string& Text);
    // 1300 "Error backing up the %s %s (%s)" and 1301 "Error restoring the
    // %s %s (%s)" with Detail.
    [[noreturn]] void RaiseBackupError(const std::string& Detail);
    [[noreturn]] void RaiseRestoreError(const std::string& Detail);

    // ---- publishing and update files (localupdates.cpp) ----
    // PUBLISH DATABASE [TABLES ...] [BY COLUMN | BY ROW] (PublishColumns 0 or
    // 1) and UNPUBLISH DATABASE [TABLES ...]; both answer true.
    virtual bool PublishDatabase(const std::vector<std::string>& Tables, int32_t PublishColumns);
    virtual bool UnpublishDatabase(const std::vector<std::string>& Tables);
    // SAVE UPDATES into the update file UpdateName of the store StoreName;
    // false when the session stopped it.
    virtual bool SaveUpdates(const std::string& UpdateName, const std::string& StoreName,
                             const std::vector<std::string>& Tables, const std::string& Description,
                             int32_t Compression, bool IfNotEmpty);
    // LOAD UPDATES from the update file UpdateName of the store StoreName;
    // false when the session stopped it (nothing of the file applied).
    virtual bool LoadUpdates(const std::string& UpdateName, const std::string& StoreName,
                             const std::vector<std::string>& Tables, bool IgnoreMissingUpdates);
    // 1302 "Error publishing the %s %s (%s)" and 1303 "Error unpublishing the
    // %s %s (%s)" with Detail.
    [[noreturn]] void RaisePublishError(const std::string& Detail);
    [[noreturn]] void RaiseUnpublishError(const std::string& Detail);

    // ---- the operation tables of backup, restore and update files (localtransactions.cpp) ----
    // The default schema's statement tables := the named tables (each looked
    // up with the current user's privilege check; 401 when missing), or every
    // base table when Tables is empty; sorted by ID without duplicates; each
    // selected table's statement position, size and data size zeroed and
    // its InStatementList flag cleared.
    void SelectOperationTables(const std::vector<std::string>& Tables);
    // Zeroes the same fields of every statement table, clears their
    // InStatementList flags and empties the list. Raises nothing.
    void ClearOperationTables() noexcept;
    // The statement tables, in their order.
    TBVXReferencedTables& OperationTables();

    // ---- the work of the table, view and routine managers ----
    // A new closed manager of a base table (or query result table), of a
    // view, of a function or procedure; the lists make theirs through these.
    virtual std::unique_ptr<TBVXSchemaObjectManager> CreateTableManager(
        TBVXPrivilegedSchemaObject& SchemaObject) = 0;
    virtual std::unique_ptr<TBVXSchemaObjectManager> CreateViewManager(
        TBVXPrivilegedSchemaObject& SchemaObject) = 0;
    virtual std::unique_ptr<TBVXSchemaObjectManager> CreateRoutineManager(
        TBVXPrivilegedSchemaObject& SchemaObject) = 0;
    // The steps of filling an Information table, through the table manager
    // Target: its table transaction, emptying it without the reference
    // check, inserting one row (the values after the hidden "__RowID"),
    // committing and rolling back.
    virtual void StartInformationTransaction(TBVXSchemaObjectManager& Target);
    virtual void EmptyInformationTable(TBVXSchemaObjectManager& Target);
    virtual void InsertInformationRow(TBVXSchemaObjectManager& Target,
                                      const TBVXInformationRow& Row);
    virtual void CommitInformationTransaction(TBVXSchemaObjectManager& Target);
    virtual void RollbackInformationTransaction(TBVXSchemaObjectManager& Target);

    // ---- opening tables and views ----
    // The opened manager of the table or view Name in the schema (the
    // default schema for an empty name), looked up under the catalog read
    // lock with the current user's privilege check (401 when missing or not
    // visible). A base table that is not read-only itself takes the
    // database's read-only flag. The manager is opened with the exclusive or
    // shared lock and, unless the object is an internal view, checks for
    // changes by other sessions (the read lock that takes is given back); a
    // failure closes it again. The caller ends with Close(false, true), or
    // hands that over to a cursor. KeepReadForStep: the caller's cursor
    // steps at once, and a table's files looked at by this open may keep
    // their read lock for that step (TBVXTableManager::KeepReadForStepAsked).
    TBVXSchemaObjectManager* OpenSchemaObject(const std::string& SchemaName,
                                              const std::string& Name, bool Exclusive,
                                              bool KeepReadForStep = false);
    // The opened routine manager of the procedure Name in the schema (the
    // default schema for an empty name), looked up under the catalog read
    // lock with the current user's privilege check (401 when missing).
    TBVXSchemaObjectManager* OpenRoutine(const std::string& SchemaName,
                                         const std::string& ProcedureName);
    // As OpenTable, shared and in physical order; the cursor IMPORT and
    // EXPORT work through.
    std::unique_ptr<TBVXCursor> OpenInternalCursor(const std::string& SchemaName,
                                                   const std::string& TableName, bool ReadOnly);

    // ---- temporary tables and views (tempobjects.cpp) ----
    // A new temporary table of the default schema: a user table (CREATE
    // TEMPORARY TABLE) keeps Name and is marked Temporary; an internal one
    // (a query result) is marked Internal and named Name + 1, 2, 3 ... The
    // caller fills it and ends with AddTemporaryTable or
    // ReleaseTemporaryTable.
    TBVXBaseTable* CreateTemporaryTable(const std::string& Name, bool UserTable);
    void AddTemporaryTable(TBVXBaseTable* Table);
    // A table in no list is freed.
    void ReleaseTemporaryTable(TBVXBaseTable* Table);
    // Removes Table from the temporary tables and frees it; its manager goes
    // first (closed, the table's files and old copies deleted, freed), also
    // when that fails; nullptr is ignored. Table becomes nullptr.
    void DropTemporaryTable(TBVXBaseTable*& Table);
    // ---- result tables kept for reuse (tempobjects.cpp) ----
    // A query's result table, made for the current user, marked Internal and
    // named Name + 1, 2, 3 ... (when Name is empty, by its stored name once
    // AddResultTable lists it), not listed: the caller defines its columns
    // and indexes and hands it to AddResultTable.
    std::unique_ptr<TBVXBaseTable> NewResultTable(const std::string& Name);
    // Lists a defined result table among the temporary tables and answers
    // the table listed: a spare result table of the same shape (same columns,
    // indexes, sizes, encryption and owner) in place of Defined, which is
    // freed and whose name it takes, with Opened its manager, open on its
    // emptied files and exclusive lock, whose one use the caller takes over,
    // and Cursor the result cursor parked with it (or nullptr); else Defined
    // itself, with a stored name of its own and the default privileges,
    // Opened and Cursor nullptr. Shape, when given, takes the spare's shape
    // (cleared for Defined itself).
    TBVXBaseTable* AddResultTable(std::unique_ptr<TBVXBaseTable> Defined,
                                  TBVXSchemaObjectManager*& Opened,
                                  std::unique_ptr<TBVXCursor>& Cursor,
                                  std::string* Shape = nullptr);
    // Keeps the result table of a query that lets go of it as a spare for a
    // later query of the same shape: its rows emptied, its manager left open
    // with the query's one use of it, out of the temporary tables; the
    // oldest spare goes past a few. Cursor, when given, is a result cursor
    // open on Manager (its one use of it), out of the cursor tables and tied
    // to no query: it goes with the table to the query that takes it.
    // Nothing (false, Table and Cursor unchanged) while the manager has
    // other users (a cursor still reads it), in a transaction, or while the
    // database closes. Table and Cursor become nullptr when taken; a failure
    // after that drops both and passes on.
    // Definition, when not empty, is the image of what defined the table
    // (TakeResultTableByDefinition); Shape, when not empty, the table's shape
    // as the spare it was taken as had it (a result table's definition does
    // not change while a query uses it).
    bool ParkResultTable(TBVXBaseTable*& Table, TBVXSchemaObjectManager& Manager,
                         std::unique_ptr<TBVXCursor>& Cursor,
                         const std::string& Definition = std::string(),
                         std::string Shape = std::string());
    // The spare result table parked with the definition image Definition
    // (not empty), listed as AddResultTable lists a spare: named Name + 1,
    // 2, 3 ... (its stored name when Name is empty), with Opened and Cursor
    // as there, and Shape its shape; nullptr (Opened and Cursor nullptr,
    // Shape unchanged) when there is none.
    TBVXBaseTable* TakeResultTableByDefinition(const std::string& Definition,
                                               const std::string& Name,
                                               TBVXSchemaObjectManager*& Opened,
                                               std::unique_ptr<TBVXCursor>& Cursor,
                                               std::string& Shape);
    // How many times the catalog was loaded or saved: a definition image
    // holds it, so that no spare outlives a change of the catalog.
    int64_t CatalogLoads = 0;
    // Every spare result table: its manager closed and freed, its files
    // deleted, the table freed; the first failure passes on after the rest.
    // At the database's close and at the start of a transaction.
    void DropSpareResultTables();

    // A spare result table's cursor freed, its manager closed and freed
    // with its files, then the table freed.
    void DropSpare(TBVXBaseTable* Table, std::unique_ptr<TBVXCursor> Cursor);
    // A spare taken out of the list, listed again among the temporary tables
    // under Name, with Opened its manager and Cursor its parked cursor; a
    // failure drops it and passes on.
    TBVXBaseTable* ListSpare(TSpareResultTable& Spare, const std::string& Name,
                             TBVXSchemaObjectManager*& Opened, std::unique_ptr<TBVXCursor>& Cursor);
    // Every temporary table, from the last: its manager locked exclusively,
    // its files and old copies deleted, the manager freed, the table removed
    // and freed. A table whose manager is in use stays; the first failure
    // passes on after the others are dropped.
    void DropAllTemporaryTables();
    // Marks the "TemporaryViews" Information table for refilling.
    void RefreshTemporaryViewsTable();
    // Frees the view's manager, removes the view from its list, frees it and
    // marks the "TemporaryViews" table.
    void RemoveTemporaryView(TBVXConfigObject* View);
    // As RemoveTemporaryView unless the view's manager is in use; such a
    // view stays until the database closes.
    void ReleaseTemporaryView(TBVXConfigObject* View);
    // Frees the manager of a table, view or routine whose catalog is about
    // to free it (nothing when it has none); raises nothing.
    void FreeSchemaObjectManager(TBVXPrivilegedSchemaObject& Object);
    // Every temporary view, from the last, as DropAllTemporaryTables does
    // with tables.
    void DropAllTemporaryViews();

    // ---- non-virtual operations ----
    // The container's Path when absolute; else the configuration folder
    // (ConfigPath with a trailing separator) followed by the Path. Both '/'
    // and '\' separate folders; '/' is never rewritten.
    std::string GetDatabasePath();
    // "" and "Default": FileManager; "Information": the memory file manager
    // of the "Configuration" database; any other name: nullptr.
    TBVXFileManager* GetSchemaFileManager(const std::string& SchemaName);
    // The checks before a statement; Operation is the statement's text.
    void CheckOpen(const std::string& Operation);
    void CheckWritable(const std::string& Operation);
    void CheckNoTransaction(const std::string& Operation);
    void CheckTransaction(const std::string& Operation);
    // Once, and only with HasInformationSchema: the 21 Information tables in
    // the catalog's "Information" schema, each with "__RowID", its hidden
    // primary key, the default grants and Select for "Public", its columns,
    // indexes and storage settings, and its filler bound to this manager.
    // A failure takes back the tables this call added.
    void DefineInformationTables();
    // Fills the Information table that Target manages, unless its rows are
    // current. Current: the open asks for currency (the catalog is refreshed
    // first, and an always-refilled table is refilled). The rows are those
    // the session's current user may see; the filling itself runs as the
    // "System" user inside the table's own transaction. Tables of other
    // schemas, and calls while a filling runs, are ignored.
    void RefreshInformationTable(TBVXSchemaObjectManager& Target, bool Current);
    // Every base table (with its files and old copies), view, procedure and
    // function of the Default schema leaves the catalog in memory, each
    // object's manager freed first. A table whose files cannot be deleted
    // leaves all the same; the first failure passes on after the rest.
    void DropSchemaObjects();
    // Deletes the catalog file with its backup copy, and the lock file (the
    // lock manager is deactivated first). Raises only when the backup copy
    // cannot be deleted.
    void DeleteCatalogFiles();
    // Empties the database for good, when its session stops with it (the
    // session's in-memory "Configuration" database): DropSchemaObjects, then
    // DeleteCatalogFiles. The manager should be closed. Both steps run; the
    // first failure passes on.
    void Purge();

  private:
    // ---- transactions (localtransactions.cpp) ----
    // The transaction tables := the named tables (every base table for
    // none), looked up under the catalog read lock with the current user's
    // privilege check, in lock-number order without duplicates.
    void SelectTransactionTables(const std::vector<std::string>& Tables);
    // Whether the transaction tables are every base table of the default
    // schema: the database object is then locked in their stead.
    bool HoldsEveryBaseTable();
    // The transaction lock on the database object or on each table in list
    // order; a failure gives back the locks taken, in reverse.
    void LockTransactionTables(int32_t Timeout);
    // Gives back the transaction locks (of the database object, or of each
    // table in reverse list order); every lock is tried, the first failure
    // passes on.
    void UnlockTransactionTables();
    // The end of a transaction: the in-transaction state cleared, the
    // transaction locks given back, the table managers without users
    // closed and the transaction tables cleared; every step runs, the first
    // failure passes on.
    void EndTransaction();

    // Whether Table is one of this catalog's Information tables.
    bool IsInformationTable(const TBVXBaseTable& Table) const;
    // Clears RowsFilled of every Information table.
    void MarkInformationUnfilled();
    // Runs Filler over Table for the session's real user, its rows going to
    // RefreshTarget; nothing when no filling runs.
    void FillInformationTable(TBVXBaseTable& Table,
                              void (*Filler)(TBVXInformationFillContext& Context));
    // The filling steps inside the table's own transaction.
    void FillInTransaction(TBVXSchemaObjectManager& Target, TBVXBaseTable& Table);
};

}  // namespace dbengine
