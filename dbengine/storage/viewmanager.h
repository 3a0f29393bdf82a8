// The managers of views and routines: a view is opened like a table and,
// when it sits on one base table (directly or through other views), hands
// every storage operation to that table's manager; a routine's open
// prepares its SQL body or opens its external module instance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/storage/virtualtable.h"

namespace dbengine {

class TBVXRoutine;
class TBVXView;
class TBVXViewQueryManager;

// TBVXViewManager: the manager of one view of a database manager's view
// list. Its open compiles the view and makes the view query; activation
// prepares that query and finds BaseTableManager by following the source
// manager through nested views; cursors come from the view query.
//
// Row writes through the view (InsertRow, UpdateRow, DeleteRow of the base)
// test the view's read-only flag and privileges and fire the view's own
// triggers; the storage-level writes, and every file, count, lock, index,
// BLOB and published-updates operation, go to BaseTableManager with the same
// arguments and result, so the base table's keys and constraints apply and
// its triggers do not fire.
//
// Ownership: owns ViewQuery; View and BaseTableManager are borrowed.
// BaseTableManager is valid only while the manager is activated.
// Threading: the session's thread.
// Failures: a forwarded operation without a base table manager raises 402
// for the view ("must be open"); what the view's compile, the view query and
// the base table manager raise passes on.
class TBVXViewManager : public TBVXVirtualTableManager {
  public:
    // Create(DatabaseManager, View): closed, no view query.
    TBVXViewManager(TBVXLocalDatabaseManager* ADatabaseManager, TBVXView* AView);
    ~TBVXViewManager() override;

    // ---- fields added, in order ----
    TBVXView* View = nullptr;  // not owned
    std::unique_ptr<TBVXViewQueryManager> ViewQuery;
    TBVXVirtualTableManager* BaseTableManager = nullptr;  // not owned

    // ---- schema object manager slots ----
    // Compiles the view; with the evaluator in this manager's context makes
    // ViewQuery, marked as a view query and asked for a sensitive result
    // when the view is updateable.
    void DoOpen() override;
    // With the evaluator in this manager's context the view query prepares
    // its statement and execution state; then BaseTableManager is found.
    void Activate() override;
    // Unless the view is a derived table its prepared definition is
    // released; BaseTableManager := nullptr; the view query releases its
    // execution state.
    void Deactivate() override;
    // Frees ViewQuery; the view releases its compiled definition.
    void DoClose() override;

    // ---- virtual table manager slots ----
    // With the evaluator in this manager's context the view query runs and
    // opens its result cursor (Name, ReadOnly, Indexed). This manager's one
    // open for the cursor is the cursor's to give back; a failure gives it
    // back here.
    std::unique_ptr<TBVXLocalCursor> OpenCursor(const std::string& Name, bool ReadOnly,
                                                bool Indexed, bool CursorFlag) override;
    TBVXRowsetManager* GetRowsetManager() override;
    TBVXIndexManager* GetIndexManager() override;
    TBVXBlobManager* GetBlobManager() override;
    TBVXPublishedUpdatesManager* GetPublishedUpdatesManager() override;
    int32_t GetRowCount() override;
    int32_t GetRowBlockCount() override;
    int32_t GetRowBlockSize() override;
    int32_t GetChangeCount() override;
    int32_t GetRowBufferCount() override;
    bool IsEncrypted() override;
    // The base table's column and index lists.
    TBVXColumns* GetColumns() override;
    TBVXIndexes* GetIndexes() override;
    void InsertRowValues(TBVXRowValues& Values, int32_t& RowNumber, bool KeepRowID,
                         int32_t ReadAheadHint, int32_t& RowVersion) override;
    void UpdateRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t RowVersion) override;
    void DeleteRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t RowVersion) override;
    bool CheckForChanges(bool Force) override;
    void StartTableTransaction() override;
    void FlushTableTransaction() override;
    void CommitTableTransaction() override;
    void RollbackTableTransaction() override;
    void FlushHeaders() override;
    void CheckRowState(int32_t RowNumber, int32_t RowID, int32_t RowVersion) override;
    bool LockRow(TBVXHandleObject* Owner, int32_t RowNumber, bool Keep, bool CompareVersion,
                 bool SkipVersion, int32_t RowVersion, int32_t RowID) override;
    void CheckRowPosition(int32_t RowNumber, int32_t NewRowNumber) override;
    void UnlockRow(int32_t RowNumber) override;
    void UnlockAllRows() override;
    std::unique_ptr<TBVXRowsetRow> CreateRow() override;
    TBVXRowsetRow* GetRow(int32_t RowNumber, bool ForWrite) override;
    void ReleaseRow(TBVXRowsetRow* Row) override;
    bool AddIndex(int32_t IndexPosition, bool EmptyTable) override;
    void DropIndex(int32_t IndexPosition) override;
    bool RebuildIndex(int32_t IndexPosition) override;
    void CancelIndexChange() override;
    bool RemoveIndex(int32_t IndexPosition, bool KeepOldCopy) override;
    // The base behaviour first (true), then the base table manager's Empty.
    bool Empty(bool SkipCheck) override;
    void ReadBlob(int32_t RowVersion, int32_t FirstBlock, TBVXMemoryStream& Stream,
                  bool Compressed) override;
    void WriteBlob(int32_t RowVersion, int32_t& FirstBlock, TBVXMemoryStream& Stream,
                   int32_t CompressionLevel, int32_t& StoredSize) override;
    void ReadPublishedUpdate(int32_t& EntryNumber, TBVXMemoryStream& Stream,
                             bool Compressed) override;
    void WritePublishedUpdate(TBVXMemoryStream& Stream, int32_t CompressionLevel) override;

    // Follows the view query's source manager through nested views to the
    // first table manager (a query result table's manager counts as one);
    // a manager of any other kind ends the search as it is.
    void FindBaseTableManager();

  private:
    // BaseTableManager, or 402 for the view when there is none.
    TBVXVirtualTableManager& Base();
};

// TBVXRoutineManager: the manager of one function or procedure. Its open
// runs as the configuration's System user: an SQL routine compiles and its
// body is prepared in this manager's context; an external routine compiles
// and opens an instance of its module (kind 100), giving the module's use
// back when the instance cannot be opened. Its close releases them.
//
// Ownership: Routine is borrowed.
// Threading: the session's thread.
// Failures: compile errors (700) and the module errors pass on; the current
// user is restored on every exit.
class TBVXRoutineManager : public TBVXSchemaObjectManager {
  public:
    TBVXRoutineManager(TBVXLocalDatabaseManager* ADatabaseManager, TBVXRoutine* ARoutine);
    ~TBVXRoutineManager() override;

    // ---- fields added ----
    TBVXRoutine* Routine = nullptr;  // not owned

    void DoOpen() override;
    void DoClose() override;
};

}  // namespace dbengine
