// Local database test doubles shared by the catalog and storage tests: a
// configuration made on its own, a session over it, a schema object manager that records its
// steps and fails where told, and a local database manager whose managers
// are those and whose table work keeps the Information rows it is given.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/storage/schemamanagers.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {

// The configuration root made on its own.
class TDatabaseTestConfig : public TBVXConfig {
  public:
    TDatabaseTestConfig() = default;
};

// One local session over the test's configuration, its lock file in Files.
// The settings are the test's until Open.
struct TDatabaseSession {
    TDatabaseSession(TBVXEngineManager* Engine, TBVXConfig& Config, TBVXFileManager* Files)
        : Session(Engine), ConfigFiles(Files), Root(Config) {
        Session.Settings->SetConfigPath("/cfg");
    }

    void Open() {
        Session.Open("host:7", "Reports", "");
        Session.Config = &Root;
        ConfigLocks = std::make_unique<TBVXConfigLockManager>(&Root, &Session, ConfigFiles);
        ConfigLocks->Activate();
        Session.ConfigLockManager = ConfigLocks.get();
        Session.CurrentUser = Root.AdministratorUser;
    }

    TTestLocalSession Session;
    TBVXFileManager* ConfigFiles;
    TBVXConfig& Root;
    std::unique_ptr<TBVXConfigLockManager> ConfigLocks;
};

// A manager that records each step it runs ("DoOpen", "Activate", ...), also
// in Log when set (which outlives a freed manager), and raises a plain error at the step named in
// FailAt (once; FailAt is then cleared). OnDoOpen runs inside DoOpen, before the failure check.
class TTestSchemaManager : public TBVXSchemaObjectManager {
  public:
    using TBVXSchemaObjectManager::TBVXSchemaObjectManager;

    bool KeepOpenAnswer = false;
    std::string FailAt;
    std::vector<std::string> Steps;
    std::vector<std::string>* Log = nullptr;
    std::function<void()> OnDoOpen;

    bool ShouldKeepOpen() override { return KeepOpenAnswer; }
    void DoOpen() override {
        if (OnDoOpen) OnDoOpen();
        Step("DoOpen");
    }
    void Revalidate() override { Step("Revalidate"); }
    void AfterOpen() override { Step("AfterOpen"); }
    void Activate() override { Step("Activate"); }
    void Deactivate() override { Step("Deactivate"); }
    void BeforeClose() override { Step("BeforeClose"); }
    void DoClose() override { Step("DoClose"); }

  private:
    void Step(const std::string& Name) {
        Steps.push_back(Name);
        if (Log) Log->push_back(Name);
        if (FailAt != Name) return;
        FailAt.clear();
        throw std::runtime_error(Name + " failed");
    }
};

// The local database manager as it is, for tests that make one directly.
class TBareDatabaseManager : public TBVXLocalDatabaseManager {
  public:
    using TBVXLocalDatabaseManager::TBVXLocalDatabaseManager;
};

// A local database manager whose lists make TTestSchemaManager managers (Made
// keeps them in the order made) and whose Information table work keeps the
// rows per table name, with the transaction steps in Steps (a start names
// the user the session acts as). FailInsertAt
// makes the insert of that row number (from 1) raise. ManagerSteps gathers
// the steps of every manager made.
class TTestDatabaseManager : public TBareDatabaseManager {
  public:
    using TBareDatabaseManager::TBareDatabaseManager;
    // The managers log into this object's members: they go first, after
    // the close that frees the statements and cursors still using them.
    ~TTestDatabaseManager() override {
        try {
            Close(true);
        } catch (...) {
            // The lists go in any case.
        }
        RoutineManagers.reset();
        ViewManagers.reset();
        TableManagers.reset();
    }

    std::unique_ptr<TBVXSchemaObjectManager> CreateTableManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return Make(Object);
    }
    std::unique_ptr<TBVXSchemaObjectManager> CreateViewManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return Make(Object);
    }
    std::unique_ptr<TBVXSchemaObjectManager> CreateRoutineManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return Make(Object);
    }

    void StartInformationTransaction(TBVXSchemaObjectManager& Target) override {
        TBVXUser* User = SessionManager->GetCurrentUser();
        Steps.push_back("start " + Target.SchemaObject->Name + " as " +
                        (User ? User->Name : std::string("nobody")));
        Saved = Rows[Target.SchemaObject->Name];
    }
    void EmptyInformationTable(TBVXSchemaObjectManager& Target) override {
        Steps.push_back("empty " + Target.SchemaObject->Name);
        Rows[Target.SchemaObject->Name].clear();
    }
    void InsertInformationRow(TBVXSchemaObjectManager& Target,
                              const TBVXInformationRow& Row) override {
        if (OnInsert) OnInsert();
        if (++Inserted == FailInsertAt) throw std::runtime_error("the insert failed");
        Rows[Target.SchemaObject->Name].push_back(Row);
    }
    void CommitInformationTransaction(TBVXSchemaObjectManager& Target) override {
        Steps.push_back("commit " + Target.SchemaObject->Name);
    }
    void RollbackInformationTransaction(TBVXSchemaObjectManager& Target) override {
        Steps.push_back("rollback " + Target.SchemaObject->Name);
        Rows[Target.SchemaObject->Name] = Saved;
    }

    std::vector<TTestSchemaManager*> Made;  // freed managers stay listed
    std::vector<std::string> ManagerSteps;
    std::vector<std::string> Steps;
    std::map<std::string, std::vector<TBVXInformationRow>> Rows;
    int32_t Inserted = 0;
    int32_t FailInsertAt = 0;
    std::function<void()> OnInsert;  // runs before each insert

  private:
    std::unique_ptr<TBVXSchemaObjectManager> Make(TBVXPrivilegedSchemaObject& Object) {
        auto Manager = std::make_unique<TTestSchemaManager>(this, &Object);
        Manager->Log = &ManagerSteps;
        Made.push_back(Manager.get());
        return Manager;
    }

    std::vector<TBVXInformationRow> Saved;
};

// The files of a table made by hand, made as CREATE TABLE makes them, unless
// any of them is there already (an earlier session's); nothing for a manager
// that is no table manager.
inline void MakeTableFiles(TBVXSchemaObjectManagers& Managers, TBVXBaseTable& Table) {
    auto* Files = dynamic_cast<TBVXTableManager*>(Managers.GetManager(Table));
    if (Files && !Files->HasFilesOnDisk()) Files->CreateFiles();
}

}  // namespace dbengine::testing
