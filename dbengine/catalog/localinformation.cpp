// The local database manager's Information schema: the definition of its 21
// tables and their filling for the session's user through their table
// managers.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The rows a filler makes go to the table the database manager fills.
class TInformationSink : public TBVXInformationRowSink {
  public:
    // Holds references only, so the sink must not outlive the manager or the target.
    // FillInformationTable keeps it on the stack for the length of one filling.
    TInformationSink(TBVXLocalDatabaseManager& AManager, TBVXSchemaObjectManager& ATarget)
        : FManager(AManager), FTarget(ATarget) {}

    void InsertRow(const TBVXInformationRow& Row) override {
        FManager.InsertInformationRow(FTarget, Row);
    }

  private:
    TBVXLocalDatabaseManager& FManager;
    TBVXSchemaObjectManager& FTarget;
};

// Clears a pointer when the scope ends, however it ends.
class TTargetScope {
  public:
    // The slot must be null on entry, because the destructor sets it to null and does not restore
    // an earlier value. RefreshInformationTable makes sure of this by returning when RefreshTarget
    // is already set.
    TTargetScope(TBVXSchemaObjectManager*& ASlot, TBVXSchemaObjectManager& Target) : FSlot(ASlot) {
        FSlot = &Target;
    }
    // A copy would clear the slot when it was destroyed, while the first scope was still running.
    TTargetScope(const TTargetScope&) = delete;
    TTargetScope& operator=(const TTargetScope&) = delete;
    ~TTargetScope() { FSlot = nullptr; }

  private:
    TBVXSchemaObjectManager*& FSlot;
};

// The table manager that Target is: an Information table is a base table.
TBVXTableManager& AsTableManager(TBVXSchemaObjectManager& Target) {
    // A target of another kind ends in an exception here, so the callers below use the result
    // without a null check.
    auto* Manager = dynamic_cast<TBVXTableManager*>(&Target);
    if (!Manager) throw platform::Exception("An Information table is filled by its table manager");
    return *Manager;
}

}  // namespace

void TBVXLocalDatabaseManager::StartInformationTransaction(TBVXSchemaObjectManager& Target) {
    AsTableManager(Target).StartTableTransaction();
}

// Called between the start and the commit of the table's transaction, so that a failed filling is
// rolled back together with the emptying.
void TBVXLocalDatabaseManager::EmptyInformationTable(TBVXSchemaObjectManager& Target) {
    // Nothing refers to an Information table's rows.
    AsTableManager(Target).Empty(true);
}

// Places the filler's values by position, one further on than in Row: Row[0] goes to value 1, and
// value 0 stays null. DefineInformationTables adds the row ID column ahead of the columns of each
// table kind, so fillers do not supply it.
void TBVXLocalDatabaseManager::InsertInformationRow(TBVXSchemaObjectManager& Target,
                                                    const TBVXInformationRow& Row) {
    TBVXTableManager& Manager = AsTableManager(Target);
    std::unique_ptr<TBVXRowsetRow> Buffer = Manager.CreateRow();
    TBVXRowsetRowValues Values(Manager.RowsetManager.get(), Manager.Table->Columns.get());
    Values.SetRow(Buffer.get());
    // Values that a short row does not reach keep this null.
    Values.SetAllNull();
    // The limit keeps the index within the table's values. With Values.Count() at 5, a row of 6
    // entries gives min(6, 4) = 4, so values 1 to 4 are set and two entries are dropped; a row of
    // 2 entries sets values 1 and 2.
    const int32_t Count = std::min(static_cast<int32_t>(Row.size()), Values.Count() - 1);
    for (int32_t I = 0; I < Count; ++I)
        Values.RowValue(I + 1)->SetAsVariant(Row[static_cast<size_t>(I)]);
    int32_t RowNumber = 0;
    int32_t RowVersion = 0;
    Manager.InsertRow(Values, RowNumber, false, 0, RowVersion);
}

void TBVXLocalDatabaseManager::CommitInformationTransaction(TBVXSchemaObjectManager& Target) {
    AsTableManager(Target).CommitTableTransaction();
}

void TBVXLocalDatabaseManager::RollbackInformationTransaction(TBVXSchemaObjectManager& Target) {
    AsTableManager(Target).RollbackTableTransaction();
}

// Does its work once. InformationDefined is set only after every table has been added, so a failed
// run, whose tables are taken out again, can be repeated by a later call.
void TBVXLocalDatabaseManager::DefineInformationTables() {
    if (!HasInformationSchema || InformationDefined) return;
    TBVXBaseTables& Tables = *Catalog->InformationSchema->BaseTables;
    TBVXConfig* Config = Database->Root;
    // The tables are engine-internal and never saved: defining them is no
    // change of the catalog.
    const bool WasModified = Catalog->IsModified();
    const int32_t Before = Tables.Count;
    try {
        for (const TBVXInformationTableKind& Kind : InformationTableKinds()) {
            // Made owns the table until the list has it. The release comes after Tables.Add, so an
            // exception at any earlier step frees the table.
            std::unique_ptr<TBVXPrivilegedConfigObject> Made = Tables.NewItemFor(nullptr);
            auto* Table = static_cast<TBVXBaseTable*>(Made.get());
            Table->SetSystem(true);
            Table->SetInternal(true);
            Table->ReadOnly = true;
            Table->Name = Kind.GetSystemTableName();
            Table->StoredName = Table->Name;
            // Must come before DefineSystemTable: InsertInformationRow counts on the row ID taking
            // the first position.
            Table->AddRowIDColumn();
            Table->AddRowIDPrimaryKey(false);
            Table->GrantDefaultPrivileges();
            if (Config && Config->PublicRole) Table->Grant(nullptr, *Config->PublicRole, piSelect);
            Kind.DefineSystemTable(Catalog.get(), Table);
            // The function pointer is copied so that the closure holds no reference to Kind. It
            // does hold this, so the manager must still exist whenever the table is filled.
            const auto Filler = Kind.Filler;
            Table->Filler = [this, Filler](TBVXBaseTable& Filled) {
                FillInformationTable(Filled, Filler);
            };
            Table->Definer = nullptr;
            // With false, rows once filled are kept until RowsFilled is cleared; see the test in
            // RefreshInformationTable.
            Table->AlwaysRefill = false;
            Tables.Add(Table);
            Made.release();
        }
    } catch (...) {
        // Takes out the tables of this run, last first, down to the count at the start. If Before
        // is 0 and the fourth kind fails, the three already added are removed and the fourth is
        // freed by Made.
        while (Tables.Count > Before) {
            TBVXConfigObject* Added = Tables.Items[Tables.Count - 1];
            Tables.Delete(Tables.Count - 1);
            delete Added;
        }
        Catalog->Changed(WasModified);
        throw;
    }
    Catalog->Changed(WasModified);
    InformationDefined = true;
}

void TBVXLocalDatabaseManager::FillInformationTable(
    TBVXBaseTable& Table, void (*Filler)(TBVXInformationFillContext& Context)) {
    // RefreshTarget is set only while RefreshInformationTable runs, so a filler called at any
    // other time inserts nothing.
    if (!RefreshTarget || !Filler) return;
    // RefreshInformationTable has made the system user the current one by now. What the rows may
    // show depends on the user saved before that switch.
    const TBVXUser* User = SessionManager->GetSavedUser();
    // Without a user nothing is visible: the table stays empty.
    if (!User) return;
    TInformationSink Sink(*this, *RefreshTarget);
    TBVXInformationFillContext Context{*Catalog,
                                       *User,
                                       SessionManager->IsAdministrator(User),
                                       Table,
                                       Sink,
                                       [this](int32_t Collation) {
                                           std::string Name;
                                           SessionManager->GetEngineSession().GetCollationName(
                                               Collation, Name);
                                           return Name;
                                       }};
    Filler(Context);
}

// Emptying, filling and committing form one transaction. The start stands outside the try because
// there is nothing to roll back if it fails. A table without a filler ends up empty.
void TBVXLocalDatabaseManager::FillInTransaction(TBVXSchemaObjectManager& Target,
                                                 TBVXBaseTable& Table) {
    StartInformationTransaction(Target);
    try {
        EmptyInformationTable(Target);
        if (Table.Filler) Table.Filler(Table);
        CommitInformationTransaction(Target);
    } catch (...) {
        try {
            RollbackInformationTransaction(Target);
        } catch (const std::exception&) {
            // The filling's own failure is the one reported.
        }
        throw;
    }
}

void TBVXLocalDatabaseManager::RefreshInformationTable(TBVXSchemaObjectManager& Target,
                                                       bool Current) {
    auto* Table = dynamic_cast<TBVXBaseTable*>(Target.SchemaObject);
    // A set RefreshTarget means a filling is under way. A refresh that the filling itself sets off
    // returns here, so fillings do not nest.
    if (!Table || RefreshTarget || !IsInformationTable(*Table)) return;
    TTargetScope Scope(RefreshTarget, Target);
    // Nothing is read between these two calls; the bracket is entered for its own effect on the
    // catalog. RowsFilled is tested again afterwards, so a change made to it meanwhile counts.
    if (Table->RowsFilled && !Table->AlwaysRefill && Current) {
        CatalogManager->BeginRead();
        CatalogManager->EndRead();
    }
    // An unfilled table is always filled. A filled one is filled again only if both AlwaysRefill
    // and Current are true; with either of them false the rows stay as they are.
    if (Table->RowsFilled && !(Table->AlwaysRefill && Current)) return;
    // Cleared before the work starts, so that a failed filling leaves the table marked unfilled
    // and the next refresh tries again.
    Table->RowsFilled = false;
    TBVXConfig* Config = Database->Root;
    // Each push needs exactly one pop, on the failure path as well as the normal one, or the
    // session would go on as the system user.
    SessionManager->PushCurrentUser();
    try {
        SessionManager->SetCurrentUser(Config ? Config->SystemUser : nullptr);
        FillInTransaction(Target, *Table);
    } catch (...) {
        SessionManager->PopCurrentUser();
        throw;
    }
    SessionManager->PopCurrentUser();
    Table->RowsFilled = true;
}

}  // namespace dbengine
