// The database manager a local session makes for each database it opens, and
// the table manager of its base tables: the catalog's managers with what they
// need of the session (its evaluator for computed columns).
#pragma once

#include <memory>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

// TBVXSessionTableManager: the manager of one base table of a session's
// database; a computed column is evaluated by the session's evaluator in the
// manager's own context, with the row being written as its current row.
class TBVXSessionTableManager : public TBVXTableManager {
  public:
    using TBVXTableManager::TBVXTableManager;

    void ComputeColumn(TBVXRowValues& Row, TBVXExprToken* Tree) override;

    // Index changes are not made by this session's table managers yet: each
    // is refused with error 402 naming the table.
    bool AddIndex(int32_t IndexPosition, bool EmptyTable) override;
    void DropIndex(int32_t IndexPosition) override;
    bool RebuildIndex(int32_t IndexPosition) override;
    void CancelIndexChange() override;
    bool RemoveIndex(int32_t IndexPosition, bool EmptyTable) override;

  private:
    [[noreturn]] void RefuseIndexChange(const char* Operation);
};

// TBVXSessionDatabaseManager: the local database manager of a session. Its
// lists make a TBVXSessionTableManager for a base table, the query result
// table manager for a table holding a query's result, a view manager for a
// view and a routine manager for a procedure or function.
//
// Ownership, threading and failures as TBVXLocalDatabaseManager. Scripts are
// not run by this manager yet: PREPARE SCRIPT is refused with error 900.
class TBVXSessionDatabaseManager : public TBVXLocalDatabaseManager {
  public:
    using TBVXLocalDatabaseManager::TBVXLocalDatabaseManager;

    TBVXScriptManager* PrepareScript(const std::string& Text) override;
    std::unique_ptr<TBVXSchemaObjectManager> CreateTableManager(
        TBVXPrivilegedSchemaObject& SchemaObject) override;
    std::unique_ptr<TBVXSchemaObjectManager> CreateViewManager(
        TBVXPrivilegedSchemaObject& SchemaObject) override;
    std::unique_ptr<TBVXSchemaObjectManager> CreateRoutineManager(
        TBVXPrivilegedSchemaObject& SchemaObject) override;
};

}  // namespace dbengine
