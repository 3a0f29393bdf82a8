// The manager of one open base table: its four block files (rows, indexes,
// BLOBs, published updates), their navigators, the row locks of its session,
// opening, revalidating and closing the files, noticing changes made by other
// sessions and processes, and the table's part in transactions.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/rowlocks.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXBlobManager;
class TBVXColumn;
class TBVXCommitJournal;
class TBVXDeferredKeyChanges;
class TBVXColumns;
class TBVXConstraint;
class TBVXDatabaseContainer;
class TBVXEngineManager;
class TBVXExprToken;
class TBVXFileManager;
class TBVXIndexKeyValues;
class TBVXIndexManager;
class TBVXIndexNavigator;
class TBVXIndex;
class TBVXIndexes;
class TBVXKeyValues;
class TBVXLocalSession;
class TBVXMemoryStream;
class TBVXPublishedUpdatesManager;
class TBVXRowValues;
class TBVXRowsetManager;
class TBVXRowsetNavigator;
class TBVXRowsetRow;
class TBVXRowsetRowValues;
class TBVXStream;
class TBVXTableFileManager;
class TBVXWordList;

// Kinds of a row change for the constraint checks.
constexpr int32_t BVX_CHECK_INSERT = 0;
constexpr int32_t BVX_CHECK_UPDATE = 1;
constexpr int32_t BVX_CHECK_DELETE = 2;

// Operations of a published-updates entry (WritePublishedUpdateEntry).
constexpr int32_t BVX_UPDATE_INSERT = 0;
constexpr int32_t BVX_UPDATE_UPDATE = 1;
constexpr int32_t BVX_UPDATE_DELETE = 2;

// The files of a file-set operation.
constexpr uint8_t BVX_FILE_ROWS = 1;
constexpr uint8_t BVX_FILE_INDEX = 2;
constexpr uint8_t BVX_FILE_BLOB = 4;
constexpr uint8_t BVX_FILE_PUBLISHED = 8;
constexpr uint8_t BVX_FILES_ALL = 15;

// Row states of GetRowStatus.
constexpr int32_t BVX_ROW_CURRENT = 0;
constexpr int32_t BVX_ROW_DELETED = 1;
constexpr int32_t BVX_ROW_MODIFIED = 3;

// The files of a table in their fixed order, at most the four kinds, held
// without an allocation: row writes ask for them several times a row.
class TBVXTableFileList {
  public:
    void push_back(TBVXTableFileManager* File) { Items[Count++] = File; }
    TBVXTableFileManager* const* begin() const { return Items.data(); }
    TBVXTableFileManager* const* end() const { return Items.data() + Count; }
    size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    TBVXTableFileManager* operator[](size_t I) const { return Items[I]; }
    operator std::vector<TBVXTableFileManager*>() const { return {begin(), end()}; }

  private:
    std::array<TBVXTableFileManager*, 4> Items{};
    size_t Count = 0;
};

// TBVXTableManager: the manager of one base table inside one database
// manager of a session. The files exist as objects from DoOpen to DoClose.
// The storage work of later stages (row writes with keys and BLOBs) is done
// by subclasses through the abstract slots.
//
// Ownership: owns the four file managers, the navigators, key buffers,
// row-lock sets and working buffers; Table, FileManager and the database
// manager are borrowed.
// Threading: the session's thread; other sessions and processes are kept
// apart by the table's locks in the database lock file (kinds 3 read, 4
// write, 5 transaction) and by byte-range row locks of the rows file.
// Failures: 100 (metadata, unfinished write), 402, 1005-1010 and what the
// files and lock files raise. A failed header write reloads every header and
// drops the modified blocks; a failed transaction start leaves every file out
// of transaction mode and the keep-open flag as it was.
//
// The virtual operations are declared in their slot order.
class TBVXTableManager : public TBVXVirtualTableManager {
  public:
    // Create(DatabaseManager, Table, FileManager): closed, no files.
    // Table hides the base's field of the same name with its own type.
    TBVXTableManager(TBVXLocalDatabaseManager* ADatabaseManager, TBVXBaseTable* ATable,
                     TBVXFileManager* AFileManager);
    // A manager without a database manager: its subclass gives the session,
    // database and folder (block files used on their own).
    TBVXTableManager(TBVXBaseTable* ATable, TBVXFileManager* AFileManager);
    TBVXTableManager(const TBVXTableManager&) = delete;
    TBVXTableManager& operator=(const TBVXTableManager&) = delete;
    // A temporary table's files go with its manager (DeleteFiles). Raises
    // nothing.
    ~TBVXTableManager() override;

    // ---- fields, in order ----
    TBVXBaseTable* Table = nullptr;          // not owned
    TBVXFileManager* FileManager = nullptr;  // not owned: the files' storage
    std::unique_ptr<TBVXRowsetManager> RowsetManager;
    std::unique_ptr<TBVXIndexManager> IndexManager;
    std::unique_ptr<TBVXBlobManager> BlobManager;
    std::unique_ptr<TBVXPublishedUpdatesManager> PublishedUpdatesManager;
    std::unique_ptr<TBVXRowsetNavigator> RowsetNavigator;
    std::vector<std::unique_ptr<TBVXIndexNavigator>> IndexNavigators;  // one per index
    std::vector<std::unique_ptr<TBVXIndexKeyValues>> KeyValues;        // one per index
    std::unique_ptr<TBVXRowLocks> HeldRowLocks;
    std::unique_ptr<TBVXRowLocks> TransactionRowLocks;
    std::unique_ptr<TBVXRowLocks> KeyRowLocks;
    // Rows at the end of the rows file whose file locks this transaction's
    // appends took ahead, in stretches of kAppendLockStretch rows locked with
    // one call each (0: none).
    static constexpr int32_t kAppendLockStretch = 256;
    int32_t AppendLocksFirst = 0;
    int32_t AppendLocksLast = 0;
    // Rows a statement's walk is about to change whose file locks were taken
    // ahead in one call (LockRowsAhead): AheadCount rows from AheadFirst,
    // bit I of AheadHeld set while row AheadFirst + I's lock is still the
    // run's (neither taken by a row lock nor given back); the first
    // AheadPassed rows the walk has passed.
    static constexpr int32_t kRowsAheadMost = 256;
    int32_t AheadFirst = 0;
    int32_t AheadCount = 0;
    int32_t AheadPassed = 0;
    std::bitset<kRowsAheadMost> AheadHeld;
    // While set, row inserts add no index keys (a key test finds the empty
    // indexes empty): a copy into fresh files builds every index from its
    // rows once they are all in, each sorted once.
    bool IndexKeysDeferred = false;
    // The key changes an UPDATE keeps for its end (see DeferIndexKeyChanges).
    std::shared_ptr<TBVXDeferredKeyChanges> DeferredKeys;
    // Set when applying kept key changes failed part-way: the table's rows
    // and indexes may disagree until the transaction is rolled back, so row
    // writes and the commit are refused.
    bool KeyChangesLost = false;
    std::unique_ptr<TBVXMemoryStream> UpdateEntryBuffer;
    int32_t PrimaryKeyIndex = -1;
    std::unique_ptr<TBVXMemoryStream> CompressionBuffer;
    std::unique_ptr<TBVXRowsetRow> LookupRow;
    std::unique_ptr<TBVXRowsetRowValues> LookupValues;
    std::unique_ptr<TBVXRowsetRow> NewRow;
    std::unique_ptr<TBVXRowsetRowValues> NewValues;
    std::unique_ptr<TBVXMemoryStream> EntryBuffer;
    std::unique_ptr<TBVXRowsetRow> EntryOldRow;
    std::unique_ptr<TBVXRowsetRowValues> EntryOldValues;
    std::unique_ptr<TBVXMemoryStream> BlobBuffer;
    bool RefreshingConfiguration = false;
    bool RefreshingCatalog = false;
    // Set while RESTORE DATABASE rewrites the table's files: a missing file
    // is then created without a log entry.
    bool Restoring = false;
    // The journal of the database commit whose write this table is part of
    // (set by the commit around its writes); not owned. Without one, a
    // header write keeps a journal of its own.
    TBVXCommitJournal* Journal = nullptr;

    // ---- schema object manager slots ----
    // KeepTablesOpen, not Internal, not held exclusively.
    bool ShouldKeepOpen() override;
    // Compiles the table, makes the files and buffers, opens the files
    // (creating them once under kinds 5 and 4 when missing) and joins a
    // transaction of the database.
    void DoOpen() override;
    // Under kind 3 and outside a transaction, each file re-reads its header.
    void Revalidate() override;
    // With the evaluator in the manager's context, prepares the column
    // defaults, the generated columns and (unless a working copy or a backup,
    // restore or update-file statement is involved, which also skip the
    // related tables) the CHECK constraints, after rebuilding the list of
    // related tables; then the triggers. Deactivate releases them in the
    // reverse order.
    void Activate() override;
    void Deactivate() override;
    // Opens the related tables (each under its shared lock, exclusive when
    // its referencing tables changed) as the System user; a failure closes
    // those opened and passes on. BeforeClose closes them, last first.
    void AfterOpen() override;
    void BeforeClose() override;
    // Releases the row locks, closes the files and frees what DoOpen made.
    void DoClose() override;

    // ---- virtual table slots ----
    TBVXRowsetManager* GetRowsetManager() override;
    TBVXIndexManager* GetIndexManager() override;
    TBVXBlobManager* GetBlobManager() override;
    TBVXPublishedUpdatesManager* GetPublishedUpdatesManager() override;
    int32_t GetRowCount() override;
    int32_t GetRowBlockCount() override;
    int32_t GetRowBlockSize() override;
    // Change counters of the rows and index files (and the BLOB file's with
    // LOB columns), summed with wrap-around.
    int32_t GetChangeCount() override;
    int32_t GetRowBufferCount() override;
    bool IsEncrypted() override;
    TBVXColumns* GetColumns() override;
    TBVXIndexes* GetIndexes() override;
    // Fills the NULL columns that have a default with the default's value
    // (nothing for a table of cached updates; on a working copy only the new
    // columns of a restructure).
    void ApplyDefaults(TBVXRowValues& Values) override;
    // The storage of one row change, under kind 5 (kind 4 around the header
    // write): identity, generated and default values (insert), the NOT
    // NULL, key, foreign-key and CHECK tests, the published-updates entry,
    // the row and the keys of every index (a key only when it changed), the
    // header write. Parent rows found by foreign-key tests stay locked until
    // the row is written. A failure leaves no trace of the row: outside a
    // transaction every header is reloaded and the changed blocks dropped;
    // inside one only the blocks this row changed go back to what they were.
    void InsertRowValues(TBVXRowValues& Values, int32_t& RowNumber, bool KeepRowID,
                         int32_t ReadAheadHint, int32_t& RowVersion) override;
    // The rowset navigator stands on the old row (the row-state test left it
    // there).
    void UpdateRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t RowVersion) override;
    void DeleteRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t RowVersion) override;
    // One statement's row updates in a database transaction keep the key
    // changes of the plain indexes of whole-number columns (no constraint's
    // index) for its end instead of applying each at once; true when some
    // index does. Nothing is deferred outside a database transaction, on a
    // table with triggers or during a copy. The caller applies them before
    // anything reads the table again, also when the statement fails.
    bool DeferIndexKeyChanges();
    // Applies the deferred key changes, each index's removals and then its
    // additions in key order, so that a pass over the index takes its pages
    // one after another; the deferral ends (also when this fails).
    void ApplyDeferredKeyChanges();
    // True when the caller's cached view is stale. Leaves the read lock
    // (kind 3) taken when it took one: the caller releases it.
    bool CheckForChanges(bool Force) override;
    // The first step of CheckForChanges: the rows of a Configuration system
    // table or of an Information table made again when they are due (Force
    // asks for current rows); true when they were. Nothing for other tables.
    bool RefreshMadeRows(bool Force);
    void StartTableTransaction() override;
    void FlushTableTransaction() override;
    void CommitTableTransaction() override;
    void RollbackTableTransaction() override;
    void FlushHeaders() override;  // WriteHeaders(true)
    // Raises 1007 for a deleted or reused row, 1008 for a changed version.
    void CheckRowState(int32_t RowNumber, int32_t RowID, int32_t RowVersion) override;
    // True when this call took the row's lock; 1005 when the row is locked
    // by another session or owner, 1007/1008 (lock given back) as above.
    // Held exclusively, every row lock succeeds at once.
    bool LockRow(TBVXHandleObject* Owner, int32_t RowNumber, bool Keep, bool CompareVersion,
                 bool SkipVersion, int32_t RowVersion, int32_t RowID) override;
    // 1010 (the lock of RowNumber given back) when the row moved.
    void CheckRowPosition(int32_t RowNumber, int32_t NewRowNumber) override;
    void UnlockRow(int32_t RowNumber) override;  // 1006 when it cannot
    void UnlockAllRows() override;               // 1006 at the first failure
    // A row buffer of the rows file; the cached block of a row (pinned, read
    // with retries while the table changes under the read); its release.
    std::unique_ptr<TBVXRowsetRow> CreateRow() override;
    TBVXRowsetRow* GetRow(int32_t RowNumber, bool ForWrite) override;
    void ReleaseRow(TBVXRowsetRow* Row) override;
    // Deletes every row; true when completed. Unless SkipCheck, no row may
    // be referenced by a row of another table (1004 of the foreign key, and
    // nothing is emptied) and every NOT NULL column must hold a value.
    bool Empty(bool SkipCheck) override;
    // A large object through its BLOB chain (zlib-compressed when stored
    // so); gives back the read lock the caller's change check took. Nothing
    // without LOB columns.
    void ReadBlob(int32_t RowVersion, int32_t FirstBlock, TBVXMemoryStream& Stream,
                  bool Compressed) override;
    // Stores Stream as a chain (compressed at CompressionLevel 1..9);
    // nothing without LOB columns or for an empty stream.
    void WriteBlob(int32_t RowVersion, int32_t& FirstBlock, TBVXMemoryStream& Stream,
                   int32_t CompressionLevel, int32_t& StoredSize) override;
    // Nothing unless published. The entry that starts at block EntryNumber
    // into Stream (inflated when Compressed), EntryNumber moved past its
    // blocks; the read lock (kind 3) the caller took is given back.
    void ReadPublishedUpdate(int32_t& EntryNumber, TBVXMemoryStream& Stream,
                             bool Compressed) override;
    // Nothing unless published. Appends Stream as one entry, deflated at
    // CompressionLevel when that is above 0 and Stream is not empty.
    void WritePublishedUpdate(TBVXMemoryStream& Stream, int32_t CompressionLevel) override;

    // ---- added by the table manager ----
    // 100 "There is an error in the metadata for the <kind> <name> (Detail)".
    [[noreturn]] virtual void RaiseMetadataError(const std::string& Detail);
    [[noreturn]] void RaiseKeyChangesLost();
    // The same with "A write operation did not complete and a repair is required".
    [[noreturn]] virtual void RaiseWriteIncompleteError();
    // The column's own code and message, else 1004 "The <column kind> <name>
    // in the <kind> <name> cannot be NULL".
    [[noreturn]] virtual void RaiseNotNullError(TBVXColumn& Column);
    // 402 "The <kind> <name> must be open in order to perform this operation
    // (CHECK CONSTRAINT)" for Target.
    [[noreturn]] virtual void RaiseNotOpenError(TBVXBaseTable& Target);
    // The constraint's own code and message, else 1004 "The <constraint
    // kind> <name> for the <kind> <name> has been violated (Detail)".
    [[noreturn]] virtual void RaiseConstraintError(TBVXConstraint& Constraint,
                                                   const std::string& Detail);
    // The update-file errors name the table's kind and name in their detail
    // and go out through the database's 1304 "Error saving updates for the
    // <kind> <name> (detail)" or 1305 "Error loading the updates for the
    // <kind> <name> (detail)".
    // 1304 "The %s %s is not published".
    [[noreturn]] virtual void RaiseNotPublishedError();
    // 1304 "Error writing the %s %s to the update file".
    [[noreturn]] virtual void RaiseUpdateWriteError();
    // 1304 "Unknown error occurred with the %s %s (Message)".
    [[noreturn]] virtual void RaiseUpdateSaveError(const std::string& Message);
    // 1305 "No primary key constraint present in the %s %s".
    [[noreturn]] virtual void RaiseNoPrimaryKeyError();
    // 1305 "Updates buffer size of <n> exceeded in the %s %s", n the
    // session's inflation cap (the compression manager's UncompressLimit).
    [[noreturn]] virtual void RaiseUpdatesBufferError();
    // 1305 "Error reading the %s %s from the update file".
    [[noreturn]] virtual void RaiseUpdateReadError();
    // 1305 "Invalid or mismatched metadata for the column <name> in the %s
    // %s in the update file".
    [[noreturn]] virtual void RaiseUpdateMetadataError(TBVXColumn& Column);
    // 1305 "No row found in the %s %s with the primary key values of KeyText".
    [[noreturn]] virtual void RaiseUpdateRowNotFoundError(const std::string& KeyText);
    // 1305 "Unknown error occurred with the %s %s (Message)".
    [[noreturn]] virtual void RaiseUpdateLoadError(const std::string& Message);
    // In a transaction only the change counters advance; otherwise every
    // file the write touches is marked before the first block of any is
    // written and the marks are cleared only after all are written. A
    // failure reloads every header and passes on.
    virtual void WriteHeaders(bool FlushToDisk);
    virtual void JoinTransaction(bool OnlyIfOpen);
    virtual void CommitJoinedTransaction(bool FlushToDisk);
    virtual void RollbackJoinedTransaction();
    // Delete the old copies, and the files, of all the table's files through
    // a fresh set of file managers; errors are ignored. The files must be
    // closed.
    virtual void DeleteOldCopies();
    virtual void DeleteFiles();
    // Makes the names made, renamed or deleted among the table's files
    // durable (the folder of its files is synced).
    void SyncFolder();
    // CREATE TABLE's files: each of the table's files is made on disk as the
    // first open makes a missing one (under kinds 5 and 4) and closed again,
    // so that a file missing later is known to be lost. The manager must be
    // closed; failures pass on.
    void CreateFiles();
    // Whether any of the table's files is on disk; the manager may be closed.
    bool HasFilesOnDisk();

    // ---- indexes, verify, repair, optimize, alter and file sets (maintenance.cpp) ----
    // Index changes keep a copy of the index file (its old copy) as their
    // undo; CancelIndexChange puts it back. The old copy of a change that
    // completed stays until the caller deletes it (DeleteOldCopies) or takes
    // the change back. The index at IndexPosition is in the table's
    // definition already (AddIndex) or still (DropIndex, RemoveIndex).
    // False: the session's progress asked to stop, and the change was taken
    // back.
    // A new index at IndexPosition: its header entry, navigator and key
    // buffer, and (unless EmptyTable) the keys of every row. A failure takes
    // the change back and passes on.
    bool AddIndex(int32_t IndexPosition, bool EmptyTable) override;
    // Frees the index's pages and its navigator and key buffer; the header
    // entry stays (RebuildIndex fills it again).
    void DropIndex(int32_t IndexPosition) override;
    // A new navigator and key buffer and the keys of every row (not
    // cancellable); a failure (a duplicate key) takes the change back.
    bool RebuildIndex(int32_t IndexPosition) override;
    // The index file as its old copy holds it, the old copy deleted, every
    // file's unwritten changes dropped.
    void CancelIndexChange() override;
    // Deletes the index (pages and header entry); later positions move down.
    // With KeepOldCopy the old copy is taken first and put back when the
    // index file could not finish. False when it could not finish.
    bool RemoveIndex(int32_t IndexPosition, bool KeepOldCopy) override;
    // Adds the keys of every stored row to the index at IndexPosition (word
    // keys for a text index); progress per row block. Only a Cancellable
    // build stops when the session asks; false then.
    bool BuildIndexKeys(int32_t IndexPosition, bool Cancellable);
    // VERIFY TABLE (Repair false) and REPAIR TABLE (Repair true, the table
    // held exclusively and marked Repairing): the files' own checks, then
    // (unless FilesOnly) every row's large objects and index keys; a
    // damaged index is rebuilt once when repairing. Findings go to the
    // session's log messages ("... - Fixed" or "... - Not Fixed"); VERIFY
    // changes nothing. False when the session stopped it.
    bool VerifyTable(bool Repair, bool FilesOnly);
    // Copies every row into Target (a manager of a working copy on fresh
    // files) in the order of the index at OrderIndex, each keeping its row
    // ID; then the published updates and the file counters. False when the
    // session stopped it; the source is never changed.
    bool OptimizeTable(TBVXTableManager& Target, int32_t OrderIndex);

    // The alteration pieces, each run on the source (the table as it is)
    // with Target, a manager of the working copy under the new definition
    // on fresh files. Each answers whether it completed; the source is never
    // changed, and the caller discards Target's files when one fails or
    // answers false. Row failures are logged with the row's primary-key
    // text, then passed on; a value that cannot take its new type becomes
    // NULL, with a log message.
    // Every row into Target's rows (new row blocks), keeping row IDs.
    bool CopyRowsForAlter(TBVXTableManager& Target);
    // Every row block rewritten into Target's rows file at the same number.
    bool AlterRowsInPlace(TBVXTableManager& Target);
    // The NOT NULL and CHECK rules of Target's definition over every row of
    // this table.
    bool CheckAlteredConstraints(TBVXTableManager& Target);
    // This table's index file byte for byte into Target's.
    bool CopyIndexFile(TBVXTableManager& Target);
    // The keys of Target's index at IndexPosition for every row of RowsFile
    // (this table's rows, or Target's once rewritten), added into Target.
    bool BuildIndexFromRows(TBVXTableManager& RowsFile, int32_t IndexPosition,
                            TBVXTableManager& Target);
    // Target's indexes: all rebuilt (RebuildAll), or this index file copied
    // and the changed indexes rebuilt from RowsFile.
    bool AlterIndexes(TBVXTableManager& Target, TBVXTableManager& RowsFile, bool RebuildAll);
    // Target's indexes as AlterIndexes makes them, but the key constraints
    // (primary, foreign and unique keys) that the alteration dropped, added
    // or changed take their indexes with them: a dropped one's index goes
    // from Target's file and definition; an added one gets its index
    // (BuildConstraintIndex) when it has none; an added or changed one is
    // checked against every row of RowsFile as its keys go in
    // (AddConstraintKeys), foreign keys included. A row that breaks a key
    // ends it with the constraint's error (logged with the row's key text).
    bool AlterKeyConstraints(TBVXTableManager& Target, TBVXTableManager& RowsFile, bool RebuildAll);
    // Run on the target: the keys of Constraint for every row of RowsFile,
    // each row checked against the constraint first (a new key, not a
    // stored row, so duplicates and missing parent keys are refused); the
    // parent table of a foreign key is opened for the pass when it is not.
    // With deferred foreign-key checks a second pass checks every row
    // again as stored.
    bool AddConstraintKeys(TBVXTableManager& RowsFile, TBVXConstraint& Constraint);
    // Run on the target: a new index enforcing Constraint (primary key,
    // foreign key or unique index type, named after the constraint or the
    // first free form of that name, over the constraint's columns), bound
    // to it, appended to the definition (whose structure ID is computed
    // anew) and to the index file with its navigator and key buffer; no
    // keys yet. Index is the new index.
    bool BuildConstraintIndex(TBVXConstraint& Constraint, TBVXIndex*& Index);
    // The identity columns of Definition marked for a restart start again at
    // their seed in this table's rows file (at their positions in Definition,
    // which is this table's layout: the table itself or a working copy
    // without a row rewrite).
    void ResetIdentityValues(TBVXBaseTable& Definition);
    // The table's structure ID; every file records it at its next header
    // write.
    void SetStructureID(uint32_t ID);

    // File sets: the files named by Files (BVX_FILE_...; the BLOB file only
    // with LOB columns, the published-updates file only when published).
    // RenameFiles, and SaveOldCopies and RestoreOldCopies with Move, work
    // through fresh file managers (the table's files must be closed); without
    // Move the old copies are made and put back through the open files.
    // Failures pass on.
    void RenameFiles(const std::string& NewName, uint8_t Files);
    // With Move and ForSwap (files moved aside for new ones to take their
    // place) every file is first marked as in the middle of a write and the
    // mark reaches the disk: until the swap is done, a crash leaves either
    // marked files or marked old copies, and the table refuses to open until
    // REPAIR TABLE puts things right. Files moved aside for another reason
    // (ForSwap false) are never taken back by a repair.
    void SaveOldCopies(bool Move, uint8_t Files, bool ForSwap = true);
    // With Move, only a file whose old copy exists is replaced by it.
    void RestoreOldCopies(bool Move, uint8_t Files);
    // Whether the old copy of every file named by Files exists.
    bool OldCopiesExist(uint8_t Files);
    // Whether the table's files were moved aside by a swap that did not
    // finish: the rows file's old copy carries the swap's mark, and the rows
    // file is missing or does not belong to the table's definition (its
    // structure ID differs). The manager may be closed.
    bool HasStrandedOldCopies();
    // 100 "... (The files of the table were moved aside by a change that
    // did not complete and a repair is required)" when HasStrandedOldCopies.
    void CheckNoStrandedOldCopies();
    // REPAIR's first step: stranded old copies are put back (each file
    // whose old copy exists); true when it did. The files must be closed.
    bool RestoreStrandedOldCopies();
    // BACKUP and RESTORE of the table's files through Stream; false when the
    // session asked to stop.
    bool BackupFiles(TBVXStream& Stream, int64_t& Done, bool SkipPublished,
                     int32_t CompressionLevel, int64_t Total);
    bool RestoreFiles(TBVXStream& Stream, int64_t& Done, int32_t CompressionLevel, int64_t Total);

    // ---- text indexes ----
    // The sorted words, each once, of the row's text for the text index at
    // IndexPosition: the first index column's value, passed through the
    // text filter the filter-type column names, cut by the index's word
    // generator. The caller owns the list.
    std::unique_ptr<TBVXWordList> BuildRowWords(TBVXRowValues& Values, int32_t IndexPosition);
    // Whether the index at IndexPosition holds the row's key (a text index:
    // every word key; true for a row without words) pointing at RowNumber.
    // They change nothing.
    bool RowKeyExists(TBVXRowValues& Values, int32_t RowNumber, int32_t IndexPosition);
    bool RowWordKeysExist(TBVXRowValues& Values, int32_t RowNumber, int32_t IndexPosition);

    // ---- published updates ----
    // When published: the log emptied and its header written to disk.
    void EmptyPublishedUpdates();
    // The table becomes published (ColumnsMode 0: changed columns only, 1:
    // all) with its log file made, or unpublished with its log moved to the
    // old copy; the manager must be closed (it makes and frees its files).
    void PublishTable(int32_t ColumnsMode);
    void UnpublishTable();
    // Copies every entry of the log into Stream, each as an int32 length
    // and the entry (deflated at CompressionLevel when above 0), reporting
    // progress BytesDone / TotalBytes; LastTimestamp is the last entry's.
    // False when the session asked to stop. 1304 for every failure.
    bool SaveUpdates(TBVXStream& Stream, int64_t& BytesDone, int32_t CompressionLevel,
                     int64_t& LastTimestamp, int64_t TotalBytes);
    // The same entries uncompressed, after an int32 count of the bytes that
    // follow when WriteSize.
    void SaveUpdatesWithSize(TBVXStream& Stream, bool WriteSize);
    // PrimaryKeyIndex := the first primary-key index (1305 without one).
    void FindPrimaryKeyIndex();
    // Reads one length-prefixed entry of an update file into
    // UpdateEntryBuffer (inflated when CompressionLevel is above 0); answers
    // its length + 4, which BytesDone grows by. A length below 0 or beyond
    // the stream, a short or damaged entry: 1305.
    int32_t ReadUpdateEntry(TBVXStream& Stream, int64_t& BytesDone, int32_t CompressionLevel);
    // Applies the entry in UpdateEntryBuffer to the table through the row
    // operations, with the LOAD UPDATE triggers around them; a change that
    // came from this table is skipped. A damaged entry raises 1305 before
    // anything changes. A missing row: 1305 for an update unless
    // IgnoreMissingRows; a delete skips it.
    void ApplyUpdateEntry(bool IgnoreMissingRows);
    // One column section of the entry in UpdateEntryBuffer into Values:
    // columns this table lacks are skipped, a column whose type changed
    // raises 1305.
    void ReadEntryColumns(TBVXRowValues& Values);
    // Applies the uncompressed length-prefixed entries of TotalBytes of
    // Stream in order.
    void LoadUpdates(TBVXStream& Stream, bool IgnoreMissingRows, int64_t TotalBytes);
    // The timestamp of the entry in UpdateEntryBuffer.
    int64_t ReadEntryTimestamp();
    void ClearUpdatesBuffer();
    // Every entry of this table's log appended to Target's log, then
    // Target takes this log's counters. False when the session stopped it.
    bool CopyPublishedUpdates(TBVXTableManager& Target);
    // The origins of the entry being applied (its publish IDs); a change it
    // causes here is logged with them and this table's PublishID.
    std::vector<std::string> OriginList;

    // ---- the session, database and folder of the files ----
    virtual TBVXLocalSession& GetSessionManager();
    virtual TBVXDatabaseContainer& GetDatabase();
    virtual std::string GetDatabasePath();
    // True for a table of the database's Information schema.
    virtual bool IsInformationTable();
    // Evaluates a computed column's tree with Row as the current row.
    virtual void ComputeColumn(TBVXRowValues& Row, TBVXExprToken* Tree) = 0;

    // ---- file group operations (rows, index, BLOB, published updates) ----
    void OpenFiles();
    void OpenExistingFiles();
    void RevalidateFiles();
    void InitFileHeaders();
    void CloseFiles();
    void BeginFileAccess();
    void MarkHeadersChanged();
    void DiscardFileChanges();
    bool FilesExist();
    int64_t GetFilesSize(bool IncludePublished);
    int64_t GetPublishedUpdatesSize();
    void CopyFileHeaders(TBVXTableManager& Source);
    // The table's files that exist as objects, in the order rows, index,
    // BLOB, published updates.
    TBVXTableFileList GetFiles();
    // Writes the write-in-progress mark into the header of every open file
    // of the table that does not carry it yet (a full cache's flush in
    // buffered mode).
    void MarkFilesForWrite();
    // A statement outside a transaction reads the table under one read lock
    // (kind 3) for its whole run, so that it sees another session's commit
    // whole or not at all: the lock is taken (waiting for a commit's write
    // lock) and the files' change counters checked once; the row reads of
    // the statement then neither lock nor look at the headers again. False
    // when no lock was needed (inside a transaction, a read-only, internal
    // or temporary table, or a lock held already); true when the caller
    // owes one ReleaseStatementRead.
    bool HoldStatementRead();
    void ReleaseStatementRead() noexcept;
    // Asked of the next open by a statement's table reference, whose cursor
    // takes its first step at once: an open that takes back parked files
    // keeps the read lock it checked them under for that step
    // (KeepReadForFirstStep), so the step neither locks nor reads the
    // headers again. The open takes the request whether or not it keeps
    // the lock; a table that opens related tables gives it up before it
    // takes their locks.
    bool KeepReadForStepAsked = false;
    // Before a database commit writes any table of its transaction: when the
    // manager takes part (open, in the database's transaction, not in one of
    // its own), every open file with something to write takes the
    // write-in-progress mark (reaching the disk with FlushToDisk), so that a
    // crash before this table's own write leaves it asking for repair rather
    // than holding another table's half of the transaction silently. The
    // table's own header write clears the marks. A failure reloads every
    // header and passes on.
    void MarkJoinedTransaction(bool FlushToDisk);
    bool HasBlobColumns();

    // ---- keys and constraints of the row writes ----
    // The key buffer of IndexPosition refers to the index columns' values of
    // Values; with WithRowID its row ID is the row's __RowID (0 for a
    // primary key or text index), else 0.
    void BuildKey(int32_t IndexPosition, TBVXRowValues& Values, bool WithRowID);
    // The key buffer of IndexPosition as text: its values joined by ",".
    std::string KeyValuesText(int32_t IndexPosition);
    // Whether an index column's value is marked modified and differs from the
    // rowset navigator's current (old) row under the column's comparison.
    bool KeyChanged(TBVXRowValues& Values, int32_t IndexPosition);
    // Kind: BVX_CHECK_INSERT, _UPDATE or _DELETE. StoredRow: the row is
    // stored already (whole-table checks): only NOT NULL and, for the
    // insert kind, foreign keys (and for the delete kind the references
    // from other tables) are tested. A failure gives back the parent-row
    // locks first.
    void CheckConstraints(TBVXRowValues& Values, int32_t RowNumber, int32_t Kind, bool StoredRow);
    void CheckConstraint(TBVXConstraint& Constraint, TBVXRowValues& Values, int32_t RowNumber,
                         int32_t Kind, bool StoredRow);
    // Whether the index at IndexPosition holds Key in a row other than
    // ExcludedRowNumber (0: any row); the navigator is left on the key found.
    bool FindKeyRow(TBVXKeyValues& Key, int32_t IndexPosition, int32_t ExcludedRowNumber);
    // A new row's row version, row ID unless KeepRowID, identity, generated
    // and default values, and the constraint checks: an insert's steps
    // before its row block is written.
    void PrepareInsertedRow(TBVXRowValues& Values, bool KeepRowID, int32_t& RowVersion);
    // Every open file's header read again (its changed blocks dropped);
    // after a failed write, whose own failure is the one reported: a
    // failed read is left to the next change check.
    void ReloadHeaders();
    // The identity columns' next values (insert).
    void SetIdentityValues(TBVXRowValues& Values);
    // The generated columns' values: all on insert; on update those whose
    // value is marked modified or whose expression calls a function.
    void SetGeneratedValues(TBVXRowValues& Values, bool Insert);
    // CheckConstraints (Kind, stored) over every stored row, ProgressText as
    // the session's progress text; true when completed. A failure logs
    // ErrorFormat with the row's primary-key text and the message, and passes
    // on.
    bool CheckAllRows(int32_t Kind, const std::string& ProgressText,
                      const std::string& ErrorFormat);

    // ---- text-index upkeep and published updates of the row writes ----
    // The word keys of a text index for the row at RowNumber: added,
    // deleted, or changed by the difference of the old and new words.
    void AddWordKeys(TBVXRowValues& Values, int32_t RowNumber, int32_t IndexPosition);
    void DeleteWordKeys(TBVXRowValues& Values, int32_t RowNumber, int32_t IndexPosition);
    void UpdateWordKeys(TBVXRowValues& Values, int32_t RowNumber, int32_t IndexPosition);
    // Composes and appends the entry of one row change (BVX_UPDATE_INSERT,
    // _UPDATE or _DELETE).
    void WritePublishedUpdateEntry(int32_t RowNumber, TBVXRowValues& Values, int32_t Operation);

    // ---- row locks ----
    [[nodiscard]] bool TryLockRow(TBVXHandleObject* Owner, int32_t RowNumber, bool Keep);
    bool ReleaseRowLock(int32_t RowNumber);
    void KeepRowLocked(int32_t RowNumber);
    // Whether the file lock of RowNumber, a row this transaction appended,
    // is held among the rows locked ahead (taking the next stretch of them
    // when it is the next one).
    bool HoldsAppendLock(int32_t RowNumber);
    // Whether RowNumber lies in the stretches locked ahead of the appends.
    bool CoveredByAppendLocks(int32_t RowNumber) const;
    // For a walk that changes the rows First, First + 1, ... in turn: the
    // rest of the run locked ahead before goes back, then the file locks of
    // up to Count rows from First (at most kRowsAheadMost, none this session
    // holds already, none past the rows file's end) are taken in one call;
    // each row's lock then leaves the run when TryLockRow takes it. False,
    // with nothing taken, for fewer than two rows or when the file refuses
    // (another session or process holds one of them): the rows are then
    // locked one by one, with their waits and errors. 1006 when the rest of
    // the run before cannot be given back.
    bool LockRowsAhead(int32_t First, int32_t Count);
    // Whether RowNumber lies in the run locked ahead.
    bool InRowsAhead(int32_t RowNumber) const;
    // Gives back the locks of the run's rows below Below that the walk
    // passed without taking them (all of the run with INT32_MAX, which ends
    // it); 1006 when one cannot be given back.
    void ReleaseRowsAhead(int32_t Below);
    // Whether this session holds the lock of RowNumber (in a transaction
    // also a lock parked until its end).
    bool IsRowLocked(int32_t RowNumber);
    // Locks the current row of the index navigator at IndexPosition (a
    // parent row of a foreign key) until ReleaseKeyRowLocks.
    bool LockKeyRow(int32_t IndexPosition);
    bool ReleaseKeyRowLocks();
    // BVX_ROW_CURRENT, BVX_ROW_DELETED or BVX_ROW_MODIFIED of RowNumber
    // against the cached RowID and RowVersion; the rowset navigator is left
    // on the row.
    int32_t GetRowStatus(int32_t RowNumber, int32_t RowID, int32_t RowVersion, bool CompareVersion,
                         bool SkipVersion);

    // ---- non-virtual ----
    TBVXEngineManager* GetEngineManager();
    // The session's row-lock settings: attempts and milliseconds between them.
    int32_t GetRecordLockRetryCount();
    int32_t GetRecordLockWaitTime();
    bool InTransaction() const;
    bool InTableTransaction() const;
    bool HeldExclusively() const;
    // A new journal for a write of this table's database (it takes the
    // journal byte of the database lock file); nullptr for tables whose
    // files are not on disk (internal, temporary, in memory).
    std::unique_ptr<TBVXCommitJournal> NewJournal();
    // Adds the files of the coming header write that have written nothing
    // yet to Into; false (nothing added) when a file of the table has blocks
    // on disk already that no journal holds (a full cache's flush in
    // buffered mode), which the files' marks then report.
    bool JournalFiles(TBVXCommitJournal& Into);
    // A header found with its write mark set: when a writer that is gone
    // left a commit journal, it is rolled back. True when the header is to be
    // read again.
    bool RecoverUnfinishedCommit();
    // Before a statement rebuilds, replaces, renames or deletes the table's
    // files (the table held exclusively): a commit journal that a writer
    // left is dealt with first, under the locks of its tables, so that its
    // take-back never writes images over files made since. 300 for the
    // database when those locks cannot be had (the journal stays).
    void SettleUnfinishedCommit();

    // The cursor a statement over the table let go of, kept for the
    // session's next statement while the files it was made on stay: it holds
    // no lock, page, filter or row, is in no cursor table, and goes before
    // the files do (DropParkedCursor). Put and taken by the statement's
    // table reference (TBVXLocalCursor::ParkWithManager, TakeParked).
    std::unique_ptr<TBVXLocalCursor> ParkedCursor;
    void DropParkedCursor() noexcept;

  private:
    // Whether the table's writes go through the database's commit journal:
    // its files are on disk in a database with a lock file, and this thread
    // is not inside a journaled write already.
    bool UsesJournal();
    // The file managers a close kept open for the next open (ParkFiles).
    struct TParkedFiles;
    std::unique_ptr<TParkedFiles> ParkedFiles;
    // The most cached blocks a kept file keeps; a larger cache is dropped.
    static constexpr int32_t kParkedBuffers = 64;
    // A close of a table that is read outside a transaction keeps its open
    // files and their cached blocks, without the table's lock, for the next
    // open: false when the table or one of its files does not allow it.
    bool ParkFiles();
    // The next open takes them back when every file is still the file its
    // name names and its header reads and checks as an open's does; else
    // they are closed and the open opens the files anew (false).
    bool ResumeParkedFiles();
    // What DoOpen builds beside the file managers; KeepNavigators parks the
    // rowset and index navigators with the parked files instead (a close
    // that parks them), and DoOpen takes them again when the files resume.
    void FreeWorkObjects(bool KeepNavigators = false);
    // Parks the navigators (no page, position or hint kept); false, with
    // none kept, when one cannot be parked.
    bool ParkNavigators() noexcept;
    // Whether the parked navigators serve the resumed files and the table's
    // indexes as they are now.
    bool ParkedNavigatorsFit();
    // The group header write outside a transaction.
    void WriteFileHeaders(bool FlushToDisk);
    // Runs Step on every file; a failure reloads every header and passes on.
    void ReloadOnFailure(const std::function<void()>& Step);
    // Each file leaves transaction mode (header re-read, modified blocks dropped).
    void RollbackFiles();
    // Each file's StartTransaction, the pending writes of buffered files first.
    void StartFileTransactions();
    // Each file out of transaction mode with its blocks written (commit).
    void CommitFiles(bool FlushToDisk, bool TrimCache);
    void FreeFileObjects();
    // Runs Step under the table's lock of Kind, given back afterwards when
    // this call took it (kind 5 always, its nesting counted).
    void UnderLock(uint8_t Kind, const std::function<void()>& Step);
    // Step on a fresh file manager of each of the table's files (the open
    // ones untouched); a failing step is ignored.
    void ForEachFreshFile(const std::function<void(TBVXTableFileManager&)>& Step);
    // Related tables and CHECK constraints: not for working copies nor the
    // tables of backup, restore and update-file statements.
    bool PreparesConstraints() const;
    bool OpensRelatedTables() const;
    // Step on every expression tree Activate prepares, in its order.
    void ForEachPreparedTree(const std::function<void(TBVXExprToken*)>& Step, bool WithConstraints);
    void ClearState(uint8_t Bits);
    // Gives back the lock of RowNumber that a failing LockRow took: parked
    // again when it was kept for the transaction, else released.
    void UndoRowLock(int32_t RowNumber, bool WasParked);
    // The four file managers, new.
    void CreateFileManagers();
    // Publishing or unpublishing (Change) between a fresh set of open files
    // and their closing: the table's new structure ID goes into every
    // header. The files are freed on every exit.
    void ChangePublishing(const std::function<void()>& Change);
    // The detail goes out as the database's 1304 (Saving) or 1305.
    [[noreturn]] void RaiseUpdateFileError(bool Saving, const std::string& Detail);
    // The primary key built from LookupValues, searched in the primary-key
    // index: its stored row copied into NewRow with its number, version
    // and row ID; false when no row has the key.
    bool FindRowByKey(int32_t& RowNumber, int32_t& RowVersion, int32_t& RowID);
    // The LOAD UPDATE triggers and the row operation of one entry whose
    // first column section is in LookupValues (Operation 1 insert, 2
    // update, 3 delete); true when it ran to its end.
    void ApplyEntryOperation(int32_t Operation, bool IgnoreMissingRows);
    // Reads the log's entries in order, each into UpdateEntryBuffer (Each
    // gets the blocks it took); false when Each asked to stop.
    bool ForEachPublishedUpdate(const std::function<bool(int32_t Blocks)>& Each);
    // One row change: kind 5 around Write and the header write that follows,
    // the files' change checks first. A failure takes back every block Write
    // changed and gives back the parent rows its foreign-key tests locked;
    // otherwise they are given back after the header write.
    template <class F>
    void RunRowWrite(F Write);
};

}  // namespace dbengine
