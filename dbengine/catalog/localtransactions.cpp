// The database transaction of a local database manager: the tables it
// locks and in which order, the locks given back when one fails, the table
// managers that join, commit and roll back, and the end of a transaction.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/commitjournal.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// A commit's write locks and the transaction's own locks wait as long as it
// takes: the transaction already holds what others would need to finish.
constexpr int32_t kNoTimeLimit = -1;

TBVXReferencedTables& TransactionTablesOf(TBVXCatalog& Catalog) {
    return *Catalog.DefaultSchema->TransactionTables;
}

TBVXBaseTable& TableAt(TBVXReferencedTables& Tables, int32_t Index) {
    return *static_cast<TBVXBaseTable*>(Tables.Items[static_cast<size_t>(Index)]);
}

// Step over every table manager of the list, in handle order; nothing
// without a list (a subclass may free its lists before the destructor's
// close rolls a transaction back).
template <class Step>
void ForEachTableManager(const std::unique_ptr<TBVXTableManagers>& Managers, Step step) {
    if (!Managers) return;
    int32_t Position = 0;
    TBVXSchemaObjectManager* Manager = nullptr;
    while (Managers->GetNextManager(Position, Manager))
        if (auto* Table = dynamic_cast<TBVXTableManager*>(Manager)) step(*Table);
}

// Runs Body; a failure is written to the session's log with FunctionCode and
// passed on.
template <class Body>
void Logged(TBVXLocalSession& Session, int32_t FunctionCode, Body body) {
    try {
        body();
    } catch (const std::exception& Error) {
        Session.LogError(Error, FunctionCode);
        throw;
    }
}

// Selected := the named base tables of the default schema (every one for
// none), looked up under the catalog read lock with the current user's
// privilege check; Arrange then orders them. A failure empties the list.
template <class Arrange>
void SelectNamedTables(TBVXLocalDatabaseManager& D, TBVXReferencedTables& Selected,
                       const std::vector<std::string>& Tables, Arrange arrange) {
    Selected.Clear();
    TBVXSchema& Schema = *D.Catalog->DefaultSchema;
    D.CatalogManager->BeginRead();
    try {
        if (Tables.empty()) {
            for (int32_t i = 0; i < Schema.BaseTables->Count; ++i)
                Selected.Add(Schema.BaseTables->GetItem(i));
        } else {
            TBVXUser* User = D.SessionManager->GetCurrentUser();
            for (const std::string& Name : Tables)
                Selected.Add(D.Catalog->FindBaseTable(&Schema, Name, false, true, User));
        }
        arrange(Selected);
    } catch (...) {
        D.CatalogManager->EndRead();
        Selected.Clear();
        throw;
    }
    D.CatalogManager->EndRead();
}

}  // namespace

void TBVXLocalDatabaseManager::SelectTransactionTables(const std::vector<std::string>& Tables) {
    SelectNamedTables(*this, TransactionTablesOf(*Catalog), Tables,
                      [](TBVXReferencedTables& Selected) {
                          // A table named twice lies beside itself once sorted.
                          SortTablesByLockNumber(Selected);
                          RemoveDuplicateTables(Selected);
                      });
}

// ---- the operation tables of backup, restore and update files ----

namespace {

void ClearStatementFields(TBVXBaseTable& Table) {
    Table.StatementPosition = 0;
    Table.StatementSize = 0;
    Table.StatementDataSize = 0;
    Table.InStatementList = false;
}

}  // namespace

TBVXReferencedTables& TBVXLocalDatabaseManager::OperationTables() {
    return *Catalog->DefaultSchema->StatementTables;
}

void TBVXLocalDatabaseManager::SelectOperationTables(const std::vector<std::string>& Tables) {
    SelectNamedTables(*this, OperationTables(), Tables, [](TBVXReferencedTables& Selected) {
        SortTablesByID(Selected);
        RemoveDuplicateTables(Selected);
        for (int32_t i = 0; i < Selected.Count; ++i) ClearStatementFields(TableAt(Selected, i));
    });
}

void TBVXLocalDatabaseManager::ClearOperationTables() noexcept {
    if (!Catalog || !Catalog->DefaultSchema) return;
    TBVXReferencedTables& Selected = OperationTables();
    for (int32_t i = 0; i < Selected.Count; ++i) ClearStatementFields(TableAt(Selected, i));
    Selected.Clear();
}

bool TBVXLocalDatabaseManager::HoldsEveryBaseTable() {
    TBVXBaseTables& All = *Catalog->DefaultSchema->BaseTables;
    TBVXReferencedTables& Selected = TransactionTablesOf(*Catalog);
    if (Selected.Count != All.Count) return false;
    for (int32_t i = 0; i < All.Count; ++i)
        if (Selected.IndexOf(All.GetItem(i)) < 0) return false;
    return true;
}

void TBVXLocalDatabaseManager::LockTransactionTables(int32_t Timeout) {
    // The database object's lock covers every table's transaction byte and
    // is passed on to the listed tables' lock states and counts.
    if (HoldsEveryBaseTable()) {
        LockManager->LockObject(*Database, LOCK_TRANSACTION, Timeout);
        return;
    }
    TBVXReferencedTables& Selected = TransactionTablesOf(*Catalog);
    int32_t Taken = 0;
    try {
        for (; Taken < Selected.Count; ++Taken)
            LockManager->LockObject(TableAt(Selected, Taken), LOCK_TRANSACTION, Timeout);
    } catch (...) {
        // Each lock that answered is given back (a nested one only counts
        // down), the last taken first.
        for (int32_t i = Taken - 1; i >= 0; --i) {
            try {
                LockManager->UnlockObject(TableAt(Selected, i), LOCK_TRANSACTION);
            } catch (...) {
                // The lock's own failure is the one reported.
            }
        }
        throw;
    }
}

void TBVXLocalDatabaseManager::UnlockTransactionTables() {
    if (Database->HoldsLock(LOCK_TRANSACTION)) {
        LockManager->UnlockObject(*Database, LOCK_TRANSACTION);
        return;
    }
    TBVXReferencedTables& Selected = TransactionTablesOf(*Catalog);
    std::exception_ptr Failure;
    for (int32_t i = Selected.Count - 1; i >= 0; --i) {
        TBVXBaseTable& Table = TableAt(Selected, i);
        KeepFirstFailure(Failure,
                         [this, &Table] { LockManager->UnlockObject(Table, LOCK_TRANSACTION); });
    }
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::EndTransaction() {
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [this] { Database->ClearInTransaction(); });
    KeepFirstFailure(Failure, [this] { UnlockTransactionTables(); });
    if (TableManagers) KeepFirstFailure(Failure, [this] { TableManagers->CloseIdleManagers(); });
    TransactionTablesOf(*Catalog).Clear();
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::StartTransaction(const std::vector<std::string>& Tables,
                                                int32_t Timeout) {
    Logged(*SessionManager, fcStartTransaction, [&] {
        const std::string Operation = FormatText("START TRANSACTION ON %s", {Database->Name});
        CheckOpen(Operation);
        CheckNoTransaction(Operation);
        // Spare result tables stay out of transactions.
        DropSpareResultTables();
        SelectTransactionTables(Tables);
        try {
            LockTransactionTables(Timeout);
        } catch (...) {
            TransactionTablesOf(*Catalog).Clear();
            throw;
        }
        try {
            Database->SetInTransaction();
            ForEachTableManager(TableManagers,
                                [](TBVXTableManager& Manager) { Manager.JoinTransaction(true); });
        } catch (...) {
            // Those that joined leave again; nothing of the transaction stays.
            ForEachTableManager(TableManagers, [](TBVXTableManager& Manager) {
                try {
                    Manager.RollbackJoinedTransaction();
                } catch (...) {
                    // The join's failure is the one reported.
                }
            });
            try {
                EndTransaction();
            } catch (...) {
                // As above.
            }
            throw;
        }
    });
}

std::unique_ptr<TBVXCommitJournal> TBVXLocalDatabaseManager::StartCommitJournal(bool FlushToDisk) {
    std::unique_ptr<TBVXCommitJournal> Journal;
    bool Whole = true;
    ForEachTableManager(TableManagers, [&](TBVXTableManager& Manager) {
        if (!Whole || !Manager.Opened || !Manager.InTransaction() || Manager.InTableTransaction())
            return;
        // Only the files in the database folder are the journal's.
        if (Manager.Table->Internal || Manager.Table->Temporary || !Manager.FileManager ||
            Manager.FileManager->GetInMemory())
            return;
        if (!Journal) Journal = Manager.NewJournal();
        if (!Journal) return;
        // A table with blocks on disk that no journal holds cannot be taken
        // back: the commit then goes on as before, under the files' marks.
        if (!Manager.JournalFiles(*Journal)) Whole = false;
        Manager.Journal = Journal.get();
    });
    if (!Journal) return nullptr;
    if (!Whole || Journal->IsEmpty()) {
        ForEachTableManager(TableManagers,
                            [](TBVXTableManager& Manager) { Manager.Journal = nullptr; });
        return nullptr;
    }
    // Every table's marks stay until every table is written.
    Journal->HoldMarks();
    Journal->Write(FlushToDisk);
    return Journal;
}

void TBVXLocalDatabaseManager::Commit(bool ForceFlush, bool KeepActive) {
    Logged(*SessionManager, fcCommitTransaction, [&] {
        CheckTransaction(FormatText("COMMIT ON %s", {Database->Name}));
        const bool FlushToDisk = ForceFlush || SessionManager->GetEngineSession().ForceBufferFlush;
        // The write lock keeps every other session from reading a table
        // whose files are half written.
        std::vector<TBVXLockableConfigObject*> Writing;
        std::unique_ptr<TBVXCommitJournal> Journal;
        std::exception_ptr Failure;
        try {
            if (Database->HoldsLock(LOCK_TRANSACTION)) {
                if (LockManager->LockObject(*Database, LOCK_WRITE, kNoTimeLimit))
                    Writing.push_back(Database);
            } else {
                TBVXReferencedTables& Selected = TransactionTablesOf(*Catalog);
                for (int32_t i = 0; i < Selected.Count; ++i)
                    if (LockManager->LockObject(TableAt(Selected, i), LOCK_WRITE, kNoTimeLimit))
                        Writing.push_back(&TableAt(Selected, i));
            }
            // One journal holds what the commit overwrites in every table
            // before the first block of any is written, and goes after the
            // last: a crash in between leaves the next session to take every
            // table back to its state before the commit.
            Journal = StartCommitJournal(FlushToDisk);
            // Every table of the transaction carries the write mark before
            // the first of them is written (made durable at once only
            // without a journal, which holds the headers as they were).
            const bool SyncMarks = FlushToDisk && !Journal;
            ForEachTableManager(TableManagers, [SyncMarks](TBVXTableManager& Manager) {
                Manager.MarkJoinedTransaction(SyncMarks);
            });
            ForEachTableManager(TableManagers, [FlushToDisk](TBVXTableManager& Manager) {
                Manager.CommitJoinedTransaction(FlushToDisk);
            });
            if (Journal) {
                Journal->Stand(FlushToDisk);
                Journal->Remove();
            }
        } catch (...) {
            Failure = std::current_exception();
            // What was written goes back: the commit leaves no trace.
            if (Journal) KeepFirstFailure(Failure, [&Journal] { Journal->RollBack(); });
        }
        ForEachTableManager(TableManagers,
                            [](TBVXTableManager& Manager) { Manager.Journal = nullptr; });
        Journal.reset();
        for (auto Object = Writing.rbegin(); Object != Writing.rend(); ++Object)
            KeepFirstFailure(Failure,
                             [this, Object] { LockManager->UnlockObject(**Object, LOCK_WRITE); });
        if (Failure) std::rethrow_exception(Failure);
        if (!KeepActive) {
            EndTransaction();
            return;
        }
        // The transaction goes on: the managers that wrote their part take
        // up buffering again.
        ForEachTableManager(TableManagers,
                            [](TBVXTableManager& Manager) { Manager.JoinTransaction(true); });
    });
}

void TBVXLocalDatabaseManager::Rollback() {
    Logged(*SessionManager, fcRollbackTransaction, [&] {
        CheckTransaction(FormatText("ROLLBACK ON %s", {Database->Name}));
        std::exception_ptr Failure;
        ForEachTableManager(TableManagers, [&Failure](TBVXTableManager& Manager) {
            KeepFirstFailure(Failure, [&Manager] { Manager.RollbackJoinedTransaction(); });
        });
        KeepFirstFailure(Failure, [this] { EndTransaction(); });
        if (Failure) std::rethrow_exception(Failure);
    });
}

}  // namespace dbengine
