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
};

// TBVXSessionDatabaseManager: the local database manager of a session. Its
// lists make a TBVXSessionTableManager for a base table, the query result
// table manager for a table holding a query's result, a view manager for a
// view and a routine manager for a procedure or function.
//
// Ownership, threading and failures as TBVXLocalDatabaseManager.
class TBVXSessionDatabaseManager : public TBVXLocalDatabaseManager {
  public:
    using TBVXLocalDatabaseManager::TBVXLocalDatabaseManager;

    std::unique_ptr<TBVXSchemaObjectManager> CreateTableManager(
        TBVXPrivilegedSchemaObject& SchemaObject) override;
    std::unique_ptr<TBVXSchemaObjectManager> CreateViewManager(
        TBVXPrivilegedSchemaObject& SchemaObject) override;
    std::unique_ptr<TBVXSchemaObjectManager> CreateRoutineManager(
        TBVXPrivilegedSchemaObject& SchemaObject) override;
};

}  // namespace dbengine
