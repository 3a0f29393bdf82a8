// The session's Configuration system tables: their registration in the
// session's own "Configuration" database when the session starts, and the
// filling of a table's rows when its table manager finds them out of date.
#include <exception>
#include <memory>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/configtables.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/logfile.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The rows a filler gives go into the table being filled, through its
// database manager's row insertion.
class TSystemTableSink : public TBVXInformationRowSink {
  public:
    // Both are kept as references, so the sink must not outlive them; the filler makes it as a
    // local for a single run.
    TSystemTableSink(TBVXLocalDatabaseManager& ADatabase, TBVXTableManager& ATarget)
        : FDatabase(ADatabase), FTarget(ATarget) {}

    void InsertRow(const TBVXInformationRow& Row) override {
        FDatabase.InsertInformationRow(FTarget, Row);
    }

  private:
    TBVXLocalDatabaseManager& FDatabase;
    TBVXTableManager& FTarget;
};

}  // namespace

void TBVXLocalSessionManager::DefineSystemTables() {
    // Without the system tables wanted or a configuration database, the session simply has none.
    if (!WithSystemTables || !ConfigurationDatabase) return;
    TBVXDatabaseContainer& Entry = *ConfigurationDatabase->Database;
    // The database entry is made writable for the definitions and gets this value back on success
    // and failure alike.
    const bool WasReadOnly = Entry.ReadOnly;
    // While this flag is set, RefreshSystemTable returns at once, so a table half defined is not
    // filled.
    TGuardFlag Defining(DefiningSystemTables);
    PushCurrentUser();
    // The failure is kept rather than passed on directly, so the flag and the user are restored in
    // one place before it is rethrown.
    std::exception_ptr Failure;
    try {
        SetCurrentUser(Config->SystemUser);
        Entry.ReadOnly = false;
        // Each table has its own catalog update, so a failure leaves the tables before it defined.
        for (const TBVXConfigTableKind& Kind : ConfigTableKinds()) DefineSystemTable(Kind);
    } catch (...) {
        Failure = std::current_exception();
    }
    Entry.ReadOnly = WasReadOnly;
    PopCurrentUser();
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalSessionManager::DefineSystemTable(const TBVXConfigTableKind& Kind) {
    TBVXLocalDatabaseManager& Database = *ConfigurationDatabase;
    TBVXCatalog& Catalog = *Database.Catalog;
    Database.CatalogManager->BeginUpdate();
    // Owns the new table until the schema's list has taken it.
    std::unique_ptr<TBVXPrivilegedConfigObject> Made;
    try {
        Made = Catalog.DefaultSchema->BaseTables->NewItemFor(Config->SystemUser);
        auto& Table = static_cast<TBVXBaseTable&>(*Made);
        DefineConfigSystemTable(&Catalog, Table, Kind);
        Table.SetLockNumber(Catalog.GetFreeTableNumber());
        // The filler keeps this pointer, so the kind must live as long as the table does.
        const TBVXConfigTableKind* Filled = &Kind;
        // The target is not captured: RefreshTable is read when the filler runs, and
        // RefreshSystemTable sets it just before. Called at another time, the filler finds it null
        // and inserts nothing.
        Table.Filler = [this, Filled](TBVXBaseTable& Target) {
            if (!RefreshTable || !RefreshTable->DatabaseManager) return;
            TSystemTableSink Sink(*RefreshTable->DatabaseManager, *RefreshTable);
            FillSystemTable(Target, *Filled, Sink);
        };
        Catalog.DefaultSchema->BaseTables->Add(&Table);
        // Given up after Add has succeeded; a raising Add leaves the table to be freed below.
        Made.release();
    } catch (...) {
        // A table not handed over is freed before the update is cancelled.
        Made.reset();
        Database.CatalogManager->CancelUpdate();
        throw;
    }
    // Outside the try, so a failure to end the update is not followed by a cancel.
    Database.CatalogManager->EndUpdate();
}

void TBVXLocalSessionManager::RefreshSystemTableSource(TBVXBaseTable& Table) {
    // The log events table depends on the log, the other tables on the configuration. The read is
    // begun and ended at once, and no rows are filled here.
    if (SameTextCI(Table.Name, TBVXLogEvents::GetSystemTableName())) {
        if (!LogManager) return;
        LogManager->BeginRead();
        LogManager->EndRead();
        return;
    }
    if (!ConfigManager) return;
    ConfigManager->BeginRead();
    ConfigManager->EndRead();
}

void TBVXLocalSessionManager::CheckSystemTablesUser() {
    // The rows were filled for one user; as long as the same user is current they may stay.
    if (SystemTablesUserID == CurrentUserID || !ConfigurationDatabase) return;
    TBVXSchema* Schema = ConfigurationDatabase->Catalog->DefaultSchema;
    // The new user may see other rows, so every table in the schema is marked and filled again
    // when next needed.
    for (int32_t i = 0; Schema && i < Schema->BaseTables->Count; ++i)
        Schema->BaseTables->GetItem(i)->RowsFilled = false;
    SystemTablesUserID = CurrentUserID;
}

// Empties the table and fills it again in one table transaction, as the system user, so a failed
// filling is rolled back.
void TBVXLocalSessionManager::RefreshSystemTable(TBVXTableManager& Manager) {
    // A refresh asked for during another one, or during definition, is ignored instead of nesting.
    if (DefiningSystemTables || RefreshingSystemTable) return;
    TBVXBaseTable& Table = *Manager.Table;
    TGuardFlag Refreshing(RefreshingSystemTable);
    // Stays false until the very end, so a failed refresh is tried again on the next need.
    Table.RowsFilled = false;
    PushCurrentUser();
    RefreshTable = &Manager;
    std::exception_ptr Failure;
    try {
        SetCurrentUser(Config->SystemUser);
        // Started outside the inner try, so a transaction that never began is not rolled back.
        Manager.StartTableTransaction();
        try {
            // Nothing refers to a system table's rows.
            Manager.Empty(true);
            // A table without a filler is committed empty and still counts as filled.
            if (Table.Filler) Table.Filler(Table);
            Manager.CommitTableTransaction();
        } catch (...) {
            try {
                Manager.RollbackTableTransaction();
            } catch (const std::exception&) {
                // The filling's own failure is the one reported.
            }
            throw;
        }
    } catch (...) {
        Failure = std::current_exception();
    }
    // Cleared on both paths before any rethrow, so a later filler call cannot reach a manager that
    // is gone.
    RefreshTable = nullptr;
    PopCurrentUser();
    if (Failure) std::rethrow_exception(Failure);
    Table.RowsFilled = true;
}

}  // namespace dbengine
