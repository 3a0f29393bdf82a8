// The managers a local session's databases make for their tables, views and
// routines.
#include "dbengine/access/sessiondatabase.h"

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/views.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/viewmanager.h"

namespace dbengine {

// Evaluates a computed column against the row being written and chooses the manager class for a
// table, view or routine of a local session's database. The table managers made here hold a
// context whose current row is replaced only for the length of one evaluation.
void TBVXSessionTableManager::ComputeColumn(TBVXRowValues& Row, TBVXExprToken* Tree) {
    TBVXContextSwap swap(*Evaluator, Context.get());
    // Kept so that the context gets its earlier row back on both paths; otherwise it would still
    // point at the caller's Row after the call.
    TBVXRowValues* former = Context->CurrentRow;
    Context->CurrentRow = &Row;
    try {
        Evaluator->Evaluate(Tree);
    } catch (...) {
        Context->CurrentRow = former;
        throw;
    }
    Context->CurrentRow = former;
}

std::unique_ptr<TBVXSchemaObjectManager> TBVXSessionDatabaseManager::CreateTableManager(
    TBVXPrivilegedSchemaObject& SchemaObject) {
    auto& table = static_cast<TBVXBaseTable&>(SchemaObject);
    // Information tables live in memory files whatever the database's files are.
    const TBVXSchema* information = Catalog->InformationSchema;
    // Membership is decided by the parent list's address, not by name, and tested before
    // QueryResult, so an information table gets the "Information" file manager even if it holds a
    // result.
    if (information && table.Parent == information->BaseTables.get())
        return std::make_unique<TBVXSessionTableManager>(this, &table,
                                                         GetSchemaFileManager("Information"));
    if (table.QueryResult)
        return std::make_unique<TBVXQueryResultTableManager>(this, &table, FileManager);
    return std::make_unique<TBVXSessionTableManager>(this, &table, FileManager);
}

std::unique_ptr<TBVXSchemaObjectManager> TBVXSessionDatabaseManager::CreateViewManager(
    TBVXPrivilegedSchemaObject& SchemaObject) {
    // The cast is unchecked: SchemaObject must be a TBVXView.
    return std::make_unique<TBVXViewManager>(this, static_cast<TBVXView*>(&SchemaObject));
}

std::unique_ptr<TBVXSchemaObjectManager> TBVXSessionDatabaseManager::CreateRoutineManager(
    TBVXPrivilegedSchemaObject& SchemaObject) {
    return std::make_unique<TBVXRoutineManager>(this, static_cast<TBVXRoutine*>(&SchemaObject));
}

}  // namespace dbengine
