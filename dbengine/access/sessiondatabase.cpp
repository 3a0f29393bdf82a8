// The managers a local session's databases make for their tables, views and
// routines.
#include "dbengine/access/sessiondatabase.h"

#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/views.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/viewmanager.h"

namespace dbengine {

void TBVXSessionTableManager::ComputeColumn(TBVXRowValues& Row, TBVXExprToken* Tree) {
    TBVXContextSwap swap(*Evaluator, Context.get());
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

bool TBVXSessionTableManager::AddIndex(int32_t, bool) {
    RefuseIndexChange("ADD INDEX");
}

void TBVXSessionTableManager::DropIndex(int32_t) {
    RefuseIndexChange("DROP INDEX");
}

bool TBVXSessionTableManager::RebuildIndex(int32_t) {
    RefuseIndexChange("REBUILD INDEX");
}

void TBVXSessionTableManager::CancelIndexChange() {
    RefuseIndexChange("CANCEL INDEX CHANGE");
}

bool TBVXSessionTableManager::RemoveIndex(int32_t, bool) {
    RefuseIndexChange("REMOVE INDEX");
}

void TBVXSessionTableManager::RefuseIndexChange(const char* Operation) {
    RaiseError(TBVXErrorMessage::ObjectNotOpen, {"table", Table->Name, Operation});
}

TBVXScriptManager* TBVXSessionDatabaseManager::PrepareScript(const std::string&) {
    RaiseError(TBVXErrorMessage::StatementError,
               {"1", "1", "Scripts cannot be prepared in this session"});
}

std::unique_ptr<TBVXSchemaObjectManager> TBVXSessionDatabaseManager::CreateTableManager(
    TBVXPrivilegedSchemaObject& SchemaObject) {
    auto& table = static_cast<TBVXBaseTable&>(SchemaObject);
    return std::make_unique<TBVXSessionTableManager>(this, &table, FileManager);
}

std::unique_ptr<TBVXSchemaObjectManager> TBVXSessionDatabaseManager::CreateViewManager(
    TBVXPrivilegedSchemaObject& SchemaObject) {
    return std::make_unique<TBVXViewManager>(this, static_cast<TBVXView*>(&SchemaObject));
}

std::unique_ptr<TBVXSchemaObjectManager> TBVXSessionDatabaseManager::CreateRoutineManager(
    TBVXPrivilegedSchemaObject& SchemaObject) {
    return std::make_unique<TBVXRoutineManager>(this, static_cast<TBVXRoutine*>(&SchemaObject));
}

}  // namespace dbengine
