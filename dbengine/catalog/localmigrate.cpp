// MIGRATE DATABASE of the local database manager: the database built from
// the SQL texts a migrator module gives (each table with its rows, indexes
// and triggers, then views, functions and procedures), and the running of
// one such text as a statement of the database.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/virtualtable.h"
#include "platform/system/strings.h"

namespace dbengine {

namespace {

// Trunc(Done / Total x 100); 0 without a total.
int32_t PercentOf(int64_t Done, int64_t Total) {
    return Total > 0 ? static_cast<int32_t>(Done * 100 / Total) : 0;
}

// Runs Step and drops what it raises: the failure already on its way out is
// the one the caller gets.
template <class Step>
void Quietly(Step step) noexcept {
    try {
        step();
    } catch (...) {
        // As above.
    }
}

// The configuration's read bracket for the length of a migration: the
// migrator found stays the configuration's object (a re-read of the
// configuration would free it) while its module works.
class TConfigRead {
  public:
    explicit TConfigRead(TBVXConfigManager* AManager) : Manager(AManager) {
        if (Manager) Manager->BeginRead();
    }
    ~TConfigRead() {
        if (Manager) Quietly([&] { Manager->EndRead(); });
    }
    TConfigRead(const TConfigRead&) = delete;
    TConfigRead& operator=(const TConfigRead&) = delete;

  private:
    TBVXConfigManager* Manager;
};

// The parameter Name of the migrator; 401 naming the migrator when it has
// none of that name.
TBVXParamValue& MigratorParam(TBVXMigrator& Migrator, const std::string& Name) {
    TBVXParamValues& Params = *Migrator.Params;
    for (int32_t i = 0; i < Params.Count(); ++i) {
        auto* Param = static_cast<TBVXParamValue*>(Params.Values[static_cast<size_t>(i)]);
        if (Param && SameTextCI(Param->Name, Name)) return *Param;
    }
    RaiseError(TBVXErrorMessage::ObjectNotFoundIn,
               {"parameter", Name, Migrator.GetTypeName(), Migrator.Name});
}

// The module's parameters with the statement's values assigned by name, sent
// back to the module.
void ApplyParameters(TBVXMigrator& Migrator,
                     const std::vector<TBVXMigratorAssignment>& Parameters) {
    Migrator.GetParams();
    for (const TBVXMigratorAssignment& Assignment : Parameters)
        MigratorParam(Migrator, Assignment.Name).SetAsVariant(Assignment.Value);
    Migrator.SetParams();
}

// Executes the text the migrator gives for each name, in list order.
template <class TextOf>
void CreateEach(TBVXLocalDatabaseManager& Database, const platform::TStrings& Names, TextOf Text) {
    for (int32_t i = 0; i < Names.Count(); ++i) Database.ExecuteSQL(Text(Names.Strings(i)));
}

// The rows of the source table Source into the table TableName just made,
// inside the table's own transaction (flushed after every batch of rows the
// row cache holds, committed at the end, rolled back on a failure), with
// progress by rows done. False when the progress call-back asked to stop;
// the rows inserted until then stay.
bool CopyRows(TBVXLocalDatabaseManager& Database, TBVXMigrator& Migrator, const std::string& Source,
              const std::string& TableName) {
    TBVXSessionManager& Session = Database.SessionManager->GetEngineSession();
    TBVXSchemaObjectManager* Opened = Database.OpenSchemaObject("", TableName, false);
    auto* Manager = dynamic_cast<TBVXVirtualTableManager*>(Opened);
    if (!Manager) {
        Opened->Close(false, true);
        RaiseError(TBVXErrorMessage::ObjectNotFound, {"table", TableName});
    }
    bool Completed = true;
    try {
        try {
            // A run whose first report fails is open all the same: Finish
            // closes it.
            Session.ProgressStart();
            Manager->StartTableTransaction();
            try {
                const int32_t Count = Migrator.GetRowsToInsert(Source);
                const int32_t Batch = std::max(Manager->GetRowBufferCount(), 1);
                for (int32_t Row = 1; Row <= Count; ++Row) {
                    const std::string Text = Migrator.GetInsertStatement(Source);
                    if (Text.empty()) break;
                    Database.ExecuteSQL(Text);
                    if (Row % Batch == 0) Manager->FlushTableTransaction();
                    if (!Session.ProgressStep(PercentOf(Row, Count))) {
                        Completed = false;
                        break;
                    }
                }
                Manager->CommitTableTransaction();
            } catch (...) {
                Quietly([&] { Manager->RollbackTableTransaction(); });
                throw;
            }
        } catch (...) {
            Quietly([&] { Session.ProgressFinish(); });
            throw;
        }
        Session.ProgressFinish();
    } catch (...) {
        Quietly([&] { Manager->Close(false, true); });
        throw;
    }
    Manager->Close(false, true);
    return Completed;
}

// The migration with the migrator's module open: false when stopped, which
// ends it at once (no further table, index, trigger, view or routine).
bool Migrate(TBVXLocalDatabaseManager& Database, TBVXMigrator& Migrator,
             const std::vector<TBVXMigratorAssignment>& Parameters, bool WithData) {
    ApplyParameters(Migrator, Parameters);
    platform::TStringList Tables;
    Migrator.GetTableNames(Tables);
    platform::TStringList Names;
    for (int32_t i = 0; i < Tables.Count(); ++i) {
        const std::string Source = Tables.Strings(i);
        Database.LastCreatedTable = nullptr;
        Database.ExecuteSQL(Migrator.GetCreateTableStatement(Source));
        if (WithData && Database.LastCreatedTable) {
            const std::string Created = Database.LastCreatedTable->Name;
            if (!CopyRows(Database, Migrator, Source, Created)) return false;
        }
        Migrator.GetIndexNames(Source, Names);
        CreateEach(Database, Names, [&](const std::string& Index) {
            return Migrator.GetCreateIndexStatement(Source, Index);
        });
        Migrator.GetTriggerNames(Source, Names);
        CreateEach(Database, Names, [&](const std::string& Trigger) {
            return Migrator.GetCreateTriggerStatement(Source, Trigger);
        });
    }
    Migrator.GetViewNames(Names);
    CreateEach(Database, Names,
               [&](const std::string& View) { return Migrator.GetCreateViewStatement(View); });
    Migrator.GetFunctionNames(Names);
    CreateEach(Database, Names, [&](const std::string& Function) {
        return Migrator.GetCreateFunctionStatement(Function);
    });
    Migrator.GetProcedureNames(Names);
    CreateEach(Database, Names, [&](const std::string& Procedure) {
        return Migrator.GetCreateProcedureStatement(Procedure);
    });
    return true;
}

}  // namespace

void TBVXLocalDatabaseManager::MigrateDatabase(
    const std::string& MigratorName, const std::vector<TBVXMigratorAssignment>& Parameters,
    bool WithData) {
    const std::string Operation = FormatText("MIGRATE FROM %s", {MigratorName});
    CheckOpen(Operation);
    CheckWritable(Operation);
    CheckNoTransaction(Operation);
    TBVXLocalSession& Session = *SessionManager;
    Session.ReportMigrateStatus(BVX_STATUS_STARTED, *Database);
    bool Completed = false;
    try {
        TBVXConfig* Config = Session.GetConfig();
        if (!Config) RaiseError(TBVXErrorMessage::ObjectNotFound, {"migrator", MigratorName});
        TConfigRead Read(Session.GetConfigManager());
        TBVXMigrator& Migrator = *Config->Migrators->FindMigrator(MigratorName, true);
        Migrator.Open();
        try {
            Completed = Migrate(*this, Migrator, Parameters, WithData);
        } catch (...) {
            Quietly([&] { Migrator.Close(); });
            throw;
        }
        Migrator.Close();
    } catch (...) {
        Quietly([&] { Session.ReportMigrateStatus(BVX_STATUS_INCOMPLETE, *Database); });
        throw;
    }
    Session.ReportMigrateStatus(Completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE, *Database);
}

void TBVXLocalDatabaseManager::ExecuteSQL(const std::string& Text) {
    std::unique_ptr<TBVXStatementManager> Statement(PrepareStatement(Text));
    std::unique_ptr<TBVXCursor> Result = Statement->Execute();
    // A query's result goes before its statement.
    Result.reset();
}

}  // namespace dbengine
