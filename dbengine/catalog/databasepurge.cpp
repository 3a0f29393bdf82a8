// Emptying a database for good: its schema objects with their managers and
// files, then its catalog and lock files. DROP DATABASE and a stopping
// session's "Configuration" database share these steps.
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/views.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// Removes Object from its list and frees it, its manager in Managers first.
void FreeSchemaObject(TBVXSchemaObjectManagers& Managers, TBVXConfigObjects& List,
                      TBVXPrivilegedSchemaObject& Object) {
    Managers.FreeManager(Object);
    List.Extract(&Object);
    delete &Object;
}

// Every object of List, from the last, freed with its manager.
void FreeAll(TBVXSchemaObjectManagers& Managers, TBVXConfigObjects& List) {
    for (int32_t i = List.Count - 1; i >= 0; --i)
        FreeSchemaObject(
            Managers, List,
            *static_cast<TBVXPrivilegedSchemaObject*>(List.Items[static_cast<size_t>(i)]));
}

}  // namespace

void TBVXLocalDatabaseManager::DropSchemaObjects() {
    std::exception_ptr Failure;
    TBVXSchema& Schema = *Catalog->DefaultSchema;
    TBVXBaseTables& Tables = *Schema.BaseTables;
    for (int32_t i = Tables.Count - 1; i >= 0; --i) {
        TBVXBaseTable& Table = *Tables.GetItem(i);
        auto* Manager = dynamic_cast<TBVXTableManager*>(TableManagers->GetManager(Table));
        // A table whose files cannot go is dropped all the same; the first
        // failure passes on.
        if (Manager)
            KeepFirstFailure(Failure, [Manager] {
                Manager->DeleteFiles();
                Manager->DeleteOldCopies();
            });
        FreeSchemaObject(*TableManagers, Tables, Table);
    }
    FreeAll(*ViewManagers, *Schema.Views);
    FreeAll(*RoutineManagers, *Schema.Procedures);
    FreeAll(*RoutineManagers, *Schema.Functions);
    Schema.RebuildVirtualTables();
    Schema.RebuildRoutines();
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::DeleteCatalogFiles() {
    const std::string Backup = CatalogManager->GetBackupFileName();
    CatalogManager->Delete();
    LockManager->DeleteLockFile();
    if (FileManager->FileExists(Backup)) FileManager->DeleteFile(Backup);
}

void TBVXLocalDatabaseManager::Purge() {
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [this] { DropSchemaObjects(); });
    KeepFirstFailure(Failure, [this] { DeleteCatalogFiles(); });
    if (Failure) std::rethrow_exception(Failure);
}

}  // namespace dbengine
