// The virtual table manager: the door through which cursors and statements
// change the rows of a table or view. It wraps the subclass's storage-level
// row writes with the read-only and privilege tests, the row lock and
// row-state test, and the BEFORE, AFTER and ERROR triggers of the object, and
// declares the table operations that the table manager implements and the
// view manager forwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/handles.h"
#include "dbengine/storage/schemamanagers.h"

namespace dbengine {

class EBVXException;
class TBVXBlobManager;
class TBVXColumns;
class TBVXIndexManager;
class TBVXIndexes;
class TBVXLocalCursor;
class TBVXLocalSession;
class TBVXMemoryStream;
class TBVXPublishedUpdatesManager;
class TBVXReferencedTriggers;
class TBVXRowValues;
class TBVXRowsetManager;
class TBVXRowsetRow;
class TBVXRowsetRowValues;
class TBVXTrigger;
class TBVXVirtualTable;
class TBVXVirtualTableManager;

// TBVXTriggerState: the old row of the row operation whose triggers are
// firing, as the trigger bodies see it through OldRow: only the columns that
// some trigger of the object uses are copied from the stored row; the others
// read as NULL.
//
// Ownership: owns RowBuffer, OldRow and ReadValues; Manager is borrowed and
// StoredRow is held only while the copy is made.
class TBVXTriggerState : public platform::TObject {
  public:
    explicit TBVXTriggerState(TBVXVirtualTableManager* AManager);
    ~TBVXTriggerState() override;
    TBVXTriggerState(const TBVXTriggerState&) = delete;
    TBVXTriggerState& operator=(const TBVXTriggerState&) = delete;

    // ---- fields, in order ----
    TBVXVirtualTableManager* Manager = nullptr;
    std::unique_ptr<TBVXRowsetRow> RowBuffer;     // made by the manager's CreateRow
    std::unique_ptr<TBVXRowsetRowValues> OldRow;  // bound to RowBuffer
    TBVXRowsetRow* StoredRow = nullptr;           // released at once after the copy
    std::unique_ptr<TBVXRowsetRowValues> ReadValues;
};

// TBVXVirtualTableManager: the common manager of base tables and views.
//
// InsertRow, UpdateRow and DeleteRow run, in this order: the read-only test
// (403) and the privilege test (503), before any lock or trigger; for update
// and delete the row lock or row-state test (1005-1010); then, in a loop that
// an ERROR trigger's RETRY repeats, the BEFORE triggers, the storage write of
// the subclass and the AFTER triggers. Engine errors of the write or the
// triggers go to the ERROR triggers, which may drop them (ABORT), repeat the
// operation (RETRY) or, when none fires, let them pass; any other exception
// passes at once. The trigger state and a row lock taken by UpdateRow or
// DeleteRow are given back on every exit.
//
// Trigger bodies run with the session's evaluator switched to this manager's
// context and the session's current user switched to the configuration's
// System user; both are restored on every exit. A failure inside a trigger
// is written to the session's error log with function code 153 ("Execute
// Trigger") and passes on.
//
// Ownership: Table is borrowed (the catalog object served); the current
// TriggerState and the suspended ones in TriggerStates are owned.
// Threading: the session's thread.
//
// The virtual operations are declared in their slot order, after those of
// the schema object manager.
class TBVXVirtualTableManager : public TBVXSchemaObjectManager {
  public:
    // Create(DatabaseManager, SchemaObject): Table is also the current table
    // of the manager's evaluation context.
    TBVXVirtualTableManager(TBVXLocalDatabaseManager* ADatabaseManager, TBVXVirtualTable* ATable);
    ~TBVXVirtualTableManager() override;

    TBVXVirtualTableManager* AsVirtualTable() override;

    // ---- fields added, in order ----
    TBVXVirtualTable* Table = nullptr;
    std::unique_ptr<TBVXTriggerState> TriggerState;  // of the row operation in progress
    // Suspended trigger states: made by the subclass's DoOpen and freed by
    // its DoClose (a push without one makes it).
    std::unique_ptr<TBVXObjectStack> TriggerStates;
    // Set by update loading while it applies published updates to a base
    // table; trigger bodies read it as LOADINGUPDATES().
    bool ApplyingUpdates = false;
    // Row bitmaps of filter builds kept for the session's next statements
    // over the unchanged table (made and read by the cursor filters; nullptr
    // until a build is kept).
    std::unique_ptr<platform::TObject> KeptFilterBuilds;

    // ---- virtual operations added, in slot order ----
    // A local cursor on the object (an indexed one, on the first primary-key
    // index, when Indexed), read-only when ReadOnly or the object is; its
    // cursor columns built. The caller has opened this manager once for the
    // cursor, which closes it once; a failure closes it too.
    virtual std::unique_ptr<TBVXLocalCursor> OpenCursor(const std::string& Name, bool ReadOnly,
                                                        bool Indexed, bool CursorFlag);
    // The four file managers.
    virtual TBVXRowsetManager* GetRowsetManager() = 0;
    virtual TBVXIndexManager* GetIndexManager() = 0;
    virtual TBVXBlobManager* GetBlobManager() = 0;
    virtual TBVXPublishedUpdatesManager* GetPublishedUpdatesManager() = 0;
    // Row count of the rows-file header; blocks in use in the rows file and
    // their size; the sum of the files' change counters (cursors compare it to
    // notice changes); the rows file's cache capacity in blocks; the table's
    // Encrypted setting; its columns and indexes.
    virtual int32_t GetRowCount() = 0;
    virtual int32_t GetRowBlockCount() = 0;
    virtual int32_t GetRowBlockSize() = 0;
    virtual int32_t GetChangeCount() = 0;
    virtual int32_t GetRowBufferCount() = 0;
    virtual bool IsEncrypted() = 0;
    virtual TBVXColumns* GetColumns() = 0;
    virtual TBVXIndexes* GetIndexes() = 0;
    // With the evaluator in this manager's context, prepares (and releases)
    // the compiled WHEN condition and body of every trigger of the object;
    // nothing for a working copy, which fires no triggers.
    virtual void PrepareTriggers();
    virtual void UnprepareTriggers();
    // Each names the object's kind word and name.
    // 1005 "Cannot lock the row in the %s %s".
    [[noreturn]] virtual void RaiseRowLockError();
    // 1006 "Cannot unlock the row in the %s %s".
    [[noreturn]] virtual void RaiseRowUnlockError();
    // 1007 "The row has been deleted since last cached for the %s %s".
    [[noreturn]] virtual void RaiseRowDeletedError();
    // 1008 "The row has been modified since last cached for the %s %s".
    [[noreturn]] virtual void RaiseRowModifiedError();
    // 1010 "The row is no longer visible in the %s %s".
    [[noreturn]] virtual void RaiseRowNotVisibleError();
    // 403 "The %s %s is read-only and this operation cannot be performed (%s)".
    [[noreturn]] virtual void RaiseReadOnlyError(const std::string& OperationName);
    // Fills the NULL columns that have defaults; nothing here.
    virtual void ApplyDefaults(TBVXRowValues& Values);
    // The storage-level row writes (keys, constraints, files).
    virtual void InsertRowValues(TBVXRowValues& Values, int32_t& RowNumber, bool KeepRowID,
                                 int32_t ReadAheadHint, int32_t& RowVersion) = 0;
    virtual void UpdateRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t RowVersion) = 0;
    virtual void DeleteRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t RowVersion) = 0;
    // True when the caller's cached view of the table is stale; the read
    // lock it takes is the caller's to release.
    virtual bool CheckForChanges(bool Force) = 0;
    virtual void StartTableTransaction() = 0;
    virtual void FlushTableTransaction() = 0;
    virtual void CommitTableTransaction() = 0;
    virtual void RollbackTableTransaction() = 0;
    virtual void FlushHeaders() = 0;
    // The row-state test against the caller's cached row ID and version:
    // 1007 when the row is gone, 1008 when it changed.
    virtual void CheckRowState(int32_t RowNumber, int32_t RowID, int32_t RowVersion) = 0;
    // True when this call took the row's lock; 1005 when another owner holds
    // it, 1007 or 1008 (lock given back) when the row is gone or changed.
    virtual bool LockRow(TBVXHandleObject* Owner, int32_t RowNumber, bool Keep, bool CompareVersion,
                         bool SkipVersion, int32_t RowVersion, int32_t RowID) = 0;
    // When the row moved, its lock is given back and 1010 raised.
    virtual void CheckRowPosition(int32_t RowNumber, int32_t NewRowNumber) = 0;
    // 1006 when the row's lock cannot be given back.
    virtual void UnlockRow(int32_t RowNumber) = 0;
    virtual void UnlockAllRows() = 0;
    // A new row buffer of the rows file (the caller owns it); a stored row
    // block (pinned for writing when ForWrite), given back with ReleaseRow;
    // nullptr when there is no such block.
    virtual std::unique_ptr<TBVXRowsetRow> CreateRow() = 0;
    virtual TBVXRowsetRow* GetRow(int32_t RowNumber, bool ForWrite) = 0;
    virtual void ReleaseRow(TBVXRowsetRow* Row) = 0;
    // Index maintenance of the table's files.
    virtual bool AddIndex(int32_t IndexPosition, bool EmptyTable) = 0;
    virtual void DropIndex(int32_t IndexPosition) = 0;
    virtual bool RebuildIndex(int32_t IndexPosition) = 0;
    virtual void CancelIndexChange() = 0;
    virtual bool RemoveIndex(int32_t IndexPosition, bool KeepOldCopy) = 0;
    // Deletes every row; true when completed. True here.
    virtual bool Empty(bool SkipCheck);
    // A large object of the row of RowVersion whose chain starts at
    // FirstBlock, into Stream (uncompressed when Compressed); storing one,
    // with FirstBlock and StoredSize receiving where and how much.
    virtual void ReadBlob(int32_t RowVersion, int32_t FirstBlock, TBVXMemoryStream& Stream,
                          bool Compressed) = 0;
    virtual void WriteBlob(int32_t RowVersion, int32_t& FirstBlock, TBVXMemoryStream& Stream,
                           int32_t CompressionLevel, int32_t& StoredSize) = 0;
    // The published-updates entry EntryNumber (advanced past it) into Stream;
    // appending Stream as an entry.
    virtual void ReadPublishedUpdate(int32_t& EntryNumber, TBVXMemoryStream& Stream,
                                     bool Compressed) = 0;
    virtual void WritePublishedUpdate(TBVXMemoryStream& Stream, int32_t CompressionLevel) = 0;

    // ---- row operations ----
    // Writes a new row; true when it was written. RowNumber and RowVersion
    // receive the new row's; KeepRowID and ReadAheadHint go to the write.
    bool InsertRow(TBVXRowValues& Values, int32_t& RowNumber, bool KeepRowID, int32_t ReadAheadHint,
                   int32_t& RowVersion);
    // Writes the changed values of the row at RowNumber, cached by Owner as
    // RowID with RowVersion; true when written. Values without a modified
    // mark write nothing (false). Under the optimistic protocol the row is
    // locked for the call (kept to the end of a transaction); under the
    // pessimistic one the caller holds the lock and the row state is tested.
    bool UpdateRow(TBVXHandleObject* Owner, TBVXRowValues& Values, int32_t RowVersion,
                   int32_t RowID, int32_t RowNumber);
    // Set by a cursor right before UpdateRow when the row's lock, taken
    // moments before with the test of the row's state and with nothing run
    // since that could change the row, proves that state current: that
    // UpdateRow does not test it again. Every UpdateRow clears it.
    bool RowStateProven = false;
    // Deletes the row at RowNumber; the row is locked for the call under
    // either protocol (a lock the caller holds already stays its own).
    bool DeleteRow(TBVXHandleObject* Owner, TBVXRowValues& Values, int32_t RowVersion,
                   int32_t RowID, int32_t RowNumber);
    // 403 naming OperationName when the object is read-only and not built in.
    void CheckReadOnly(const std::string& OperationName);

    // ---- trigger states and firing ----
    // Nothing when the object has no triggers; else the current state is
    // suspended and a new one holds the used columns of the stored row at
    // RowNumber (the stored row is given back also on failure).
    void PushTriggerState(int32_t RowNumber);
    // Frees the current state and resumes the suspended one.
    void PopTriggerState();
    // The triggers of the object to fire at Time (ttBefore, ttAfter,
    // ttError) for Operation (toInsert .. toLoad), in firing order.
    TBVXReferencedTriggers& GetTriggerList(int32_t Time, int32_t Operation);
    // Fires List in order as the System user for the row Operation (0
    // insert, 1 update, 2 delete); stops after a trigger that asks to abort
    // and answers whether one did.
    bool FireBeforeTriggers(TBVXReferencedTriggers& List, uint8_t Operation, TBVXRowValues* NewRow,
                            TBVXRowValues* OldRow);
    bool FireAfterTriggers(TBVXReferencedTriggers& List, uint8_t Operation, TBVXRowValues* NewRow,
                           TBVXRowValues* OldRow);
    // The same for the ERROR triggers with the error handed over; stops also
    // after a retry request. Answers whether any trigger fired.
    bool FireErrorTriggers(TBVXReferencedTriggers& List, uint8_t Operation,
                           const EBVXException& Error, TBVXRowValues* NewRow, TBVXRowValues* OldRow,
                           bool& Abort, bool& Retry);
    // Fires one trigger unless it is disabled, its UPDATE OF columns did not
    // change (BEFORE: modified marks; AFTER: the marks before the write
    // cleared them) or its WHEN condition is not true. Answers whether it
    // fired, with the body's abort and retry requests.
    bool FireTrigger(TBVXTrigger& Trigger, uint8_t Operation, const EBVXException* Error,
                     TBVXRowValues* NewRow, TBVXRowValues* OldRow, bool& Abort, bool& Retry);

  protected:
    TBVXLocalSession& GetSession();

  private:
    // The retry loop of the three row operations around Write, with the
    // lists of Operation.
    template <class Write>
    bool RunRowOperation(uint8_t Operation, TBVXRowValues* NewRow, TBVXRowValues* OldRow,
                         Write WriteRow);
    // Update and delete: the row operation with the trigger state of
    // RowNumber; the state, and the row lock when Locked, are given back on
    // every exit.
    template <class Write>
    bool RunLockedRowOperation(uint8_t Operation, TBVXRowValues* NewRow, int32_t RowNumber,
                               bool Locked, Write WriteRow);
    // Runs the lists with the session's current user switched to the
    // configuration's System user.
    bool FireList(TBVXReferencedTriggers& List, uint8_t Operation, const EBVXException* Error,
                  TBVXRowValues* NewRow, TBVXRowValues* OldRow, bool StopOnRetry, bool& Abort,
                  bool& Retry);
    // Whether any listed UPDATE OF column changed in NewRow against OldRow,
    // by the modified marks (Previous: the marks before the write).
    bool UpdatedColumnChanged(TBVXTrigger& Trigger, TBVXRowValues& NewRow, TBVXRowValues* OldRow,
                              bool Previous);
    // Whether the object has triggers to fire: a working copy fires none.
    bool HasTriggers() const;
};

}  // namespace dbengine
