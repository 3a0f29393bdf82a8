// The local session's settings copy, its construction, the user stack, the
// privilege checks, the log, its database managers and the configuration's
// call-backs.
#include "dbengine/access/localsession.h"

#include "dbengine/access/cachedupdates.h"
#include "dbengine/access/sessiondatabase.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/catalog/views.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/compiledexpr.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/publishfile.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The name of the one system table that lists the log.
constexpr const char* kLogEventsTable = "LogEvents";
// The database whose manager gets no Information schema.
constexpr const char* kCursorCacheDatabase = "__Cursor__Cache";

// The database entry whose catalog holds Object (a table, view or routine);
// nullptr for an object outside every catalog.
TBVXDatabaseContainer* DatabaseOf(const TBVXConfigObject& Object) {
    // The climb starts at the parent, so Object itself is never taken for the catalog. The first
    // catalog met decides: if its parent is not a database entry, the cast gives nullptr and the
    // climb does not go on.
    for (TBVXConfigObject* up = Object.Parent; up; up = up->Parent)
        if (dynamic_cast<TBVXCatalog*>(up)) return dynamic_cast<TBVXDatabaseContainer*>(up->Parent);
    return nullptr;
}

}  // namespace

TBVXLocalSessionEngineManagerSettings::TBVXLocalSessionEngineManagerSettings(
    TBVXEngineManager* AEngineManager, TBVXLocalSessionManager* ASessionManager)
    : TBVXEngineManagerSettings(AEngineManager), SessionManager(ASessionManager) {}

void TBVXLocalSessionEngineManagerSettings::CheckNotActive(const std::string& Operation) {
    // Settings without an owning session pass the check, so their values can be changed freely.
    if (SessionManager && SessionManager->Active) RaiseEngineActive(Operation);
}

TBVXLocalSessionManager::TBVXLocalSessionManager(TBVXEngineManager* AEngineManager, bool Lock,
                                                 bool AWithSystemTables)
    : TBVXEngineSessionManager(AEngineManager, Lock), WithSystemTables(AWithSystemTables) {
    // The settings object must exist before Assign can fill it. Without an engine manager there is
    // nothing to copy, and the values from its own constructor stay.
    Settings = std::make_unique<TBVXLocalSessionEngineManagerSettings>(AEngineManager, this);
    if (AEngineManager) Settings->Assign(AEngineManager->Settings.get());
}

const TBVXLocalSessionManager::ClassRef& TBVXLocalSessionManager::ClassType() {
    // A function-local static is built on the first call, which also makes sure the parent's
    // descriptor exists first. The factory signature carries no third argument, so
    // WithSystemTables keeps its default of true.
    static const ClassRef kClass(
        "TBVXLocalSessionManager", &TBVXEngineSessionManager::ClassType(),
        platform::MakeFactory<TBVXLocalSessionManager, TBVXEngineSessionManager, TBVXEngineManager*,
                              bool>());
    return kClass;
}

TBVXLocalSessionManager::~TBVXLocalSessionManager() {
    // An exception leaving a destructor would end the process, so whatever Close raises is dropped
    // here.
    try {
        TBVXLocalSessionManager::Close();
    } catch (...) {
        // The session objects are freed by Close in any case.
    }
    // Store managers refer to the configuration's entries and lock manager.
    FreeStoreManagers();
    // Close does nothing for a session that is not open, so session objects made without a
    // completed Open are freed by this call. Settings goes after them.
    FreeSessionObjects();
    Settings.reset();
}

// ---- the abstract session manager's slots ----

void TBVXLocalSessionManager::GetCurrentUserName(std::string& Name) {
    Name.clear();
    // Slot 0 holds the user saved by the outermost PushCurrentUser. If A pushes and becomes
    // System, and System pushes and becomes B, the name is still A's, while GetSavedUser gives
    // System.
    const TBVXUser* User = UserStackTop > 0 ? UserStack[0] : CurrentUser;
    if (User) Name = User->GetName();
}

// A tick count above 2147483647 comes out negative: 3000000000 becomes -1294967296. Two results
// must therefore not be compared or subtracted directly; TicksBetween is there for that.
int32_t TBVXLocalSessionManager::GetTickCount() {
    return static_cast<int32_t>(EngineManager->Environment->GetTickCount());
}

int32_t TBVXLocalSessionManager::TicksBetween(int32_t Start, int32_t Stop) {
    // The casts back to unsigned restore the original counts, so -1294967296 is again 3000000000
    // before the difference is taken.
    return static_cast<int32_t>(EngineManager->Environment->ElapsedTicks(
        static_cast<uint32_t>(Start), static_cast<uint32_t>(Stop)));
}

void TBVXLocalSessionManager::GetCollationName(int32_t Collation, std::string& Name) {
    EngineManager->GetCollationName(static_cast<uint32_t>(Collation), Name);
}

// ---- log ----

void TBVXLocalSessionManager::LogEvent(int32_t Category, int32_t FunctionCode,
                                       const std::string& Text) {
    // Error code 0 stands for a record without an error.
    LogEvent(Category, FunctionCode, 0, Text);
}

void TBVXLocalSessionManager::LogEvent(int32_t Category, int32_t FunctionCode, int32_t ErrorCode,
                                       const std::string& Message) {
    // The category is changed before the filter below is asked, so these two errors follow the
    // setting for warnings: they are dropped when warnings are off, even if errors are logged.
    if (ErrorCode == ErrorCodeOf(TBVXErrorMessage::RowModified) ||
        ErrorCode == ErrorCodeOf(TBVXErrorMessage::RowNotVisible))
        Category = static_cast<int32_t>(TBVXLogCategory::lcWarning);
    if (!IsInSet(Settings->LogCategories(), static_cast<TBVXLogCategory>(Category))) return;
    // Before the session objects are made, after they are freed, or while the log is closed, the
    // call returns silently. Error handlers can therefore log without first testing the state of
    // the session.
    if (!EventRecord || !LogManager || !LogManager->IsOpen) return;
    EventRecord->Category = Category;
    EventRecord->Function = FunctionCode;
    EventRecord->ErrorCode = ErrorCode;
    EventRecord->Description = Message;
    EventRecord->LogTimeStamp = CurrentTimestampValue(false);
    // EventRecord is reused, so this method and StampLogEvent together have to overwrite its
    // fields before the write; a field left out would carry the value of the previous record.
    StampLogEvent();
    LogManager->WriteEvent(*EventRecord);
}

// Without an engine manager, the version and build come from the compiled-in constants and the
// thread number is 0, so a record can still be stamped.
void TBVXLocalSessionManager::StampLogEvent() {
    EventRecord->Version = EngineManager ? EngineManager->Version : BVX_ENGINE_VERSION;
    EventRecord->Build = EngineManager ? EngineManager->Build : BVX_ENGINE_BUILD;
    // Cuts off the three-letter class prefix: "BVXServer" gives "Server". A tag shorter than three
    // characters would make substr throw.
    EventRecord->ProductType = std::string(BVX_EDITION_TAG).substr(3);
    // This takes the bottom of the user stack, so work done while acting as another user is logged
    // under the user who logged in.
    GetCurrentUserName(EventRecord->User);
    EventRecord->Process = ClientID;
    EventRecord->ThreadID =
        EngineManager ? static_cast<int32_t>(EngineManager->Environment->GetThreadID()) : 0;
    EventRecord->SessionID = GetSessionNumber();
    EventRecord->SessionName = SessionName;
    EventRecord->SessionDescription = SessionDescription;
    // The address and the encryption mark are reset on every stamp, because the record outlives
    // each event.
    EventRecord->IPAddress.clear();
    EventRecord->Encrypted = false;
}

void TBVXLocalSessionManager::LogError(const std::exception& Error, int32_t FunctionCode) {
    const auto* engine = dynamic_cast<const EBVXException*>(&Error);
    // lcError is only the category asked for; LogEvent still turns the two row errors into
    // warnings. Exceptions from outside the engine carry no code of their own and get 9999.
    if (engine)
        LogEvent(static_cast<int32_t>(TBVXLogCategory::lcError), FunctionCode, engine->ErrorCode,
                 engine->ErrorMsg);
    else
        LogEvent(static_cast<int32_t>(TBVXLogCategory::lcError), FunctionCode, 9999, Error.what());
}

// ---- errors and checks ----

void TBVXLocalSessionManager::RaiseLoginError(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::LoginFailed, {Detail});
}

void TBVXLocalSessionManager::RaiseNotLoggedIn(const std::string& Operation) {
    RaiseError(TBVXErrorMessage::LoginRequired, {Operation});
}

bool TBVXLocalSessionManager::IsLoggedIn() {
    // The test is on CurrentUser, not on CurrentUserID, which keeps its value after a logout. A
    // user put in place by SetCurrentUser counts as logged in too.
    return CurrentUser != nullptr;
}

void TBVXLocalSessionManager::CheckLoggedIn(const std::string& Operation) {
    if (!IsLoggedIn()) RaiseNotLoggedIn(Operation);
}

void TBVXLocalSessionManager::RaiseConfigError(const std::string& Message) {
    RaiseError(TBVXErrorMessage::ConfigurationError, {Message});
}

std::unique_ptr<TBVXConfigLockManager> TBVXLocalSessionManager::CreateConfigLockManager() {
    // The lock manager is given plain pointers to the configuration, this session and the file
    // manager. Config and FileManager must be set before this call and must outlive the result.
    return std::make_unique<TBVXConfigLockManager>(Config.get(), this, FileManager);
}

void TBVXLocalSessionManager::CheckConfigPath() {
    if (!Settings->ConfigMemory() && Settings->ConfigPath().empty())
        RaiseConfigError("The configuration path is empty");
}

void TBVXLocalSessionManager::RaiseAdministratorError(const std::string& Operation) {
    RaiseError(TBVXErrorMessage::AdministratorRequired, {Operation});
}

void TBVXLocalSessionManager::RaiseConfigReadOnly(const std::string& Operation) {
    // The type and name fall back to a plain word and the configured name, so the message can be
    // built even when no configuration object exists.
    RaiseError(TBVXErrorMessage::ObjectReadOnly,
               {Config ? Config->GetTypeName() : std::string("configuration"),
                Config ? Config->Name : Settings->ConfigName(), Operation});
}

void TBVXLocalSessionManager::RaisePrivilegeError(const std::string& Operation) {
    RaiseError(TBVXErrorMessage::PrivilegeRequired, {Operation});
}

void TBVXLocalSessionManager::DisconnectSession(int32_t) {}

void TBVXLocalSessionManager::RemoveSession(int32_t) {}

bool TBVXLocalSessionManager::IsSystemUser(const TBVXUser* User) {
    if (!User) User = CurrentUser;
    // The comparison is by address, so User must be the configuration's own object; a copy with
    // the same name does not match. With no user or no configuration the answer is false.
    return User && Config && User == Config->SystemUser;
}

bool TBVXLocalSessionManager::IsAdministrator(const TBVXUser* User) {
    if (!User) User = CurrentUser;
    return User && Config && Config->IsAdministrator(User);
}

void TBVXLocalSessionManager::CheckAdministrator(const std::string& Operation) {
    // The check is made on the user in effect at this moment. Between PushCurrentUser and
    // PopCurrentUser that is the substituted user, not the one who logged in.
    if (!IsAdministrator(nullptr)) RaiseAdministratorError(Operation);
}

void TBVXLocalSessionManager::CheckConfigWritable(const std::string& Operation) {
    // With no configuration loaded the check passes.
    if (Config && Config->ReadOnly) RaiseConfigReadOnly(Operation);
}

void TBVXLocalSessionManager::CheckPrivilege(TBVXPrivilegedConfigObject& Object,
                                             int32_t PrivilegeIndex,
                                             const std::string& StatementText) {
    // A missing user raises the privilege error here, not the login error of CheckLoggedIn.
    // Callers that want the latter must check the login first.
    if (!CurrentUser || !Object.HasPrivilege(*CurrentUser, PrivilegeIndex))
        RaisePrivilegeError(StatementText);
}

void TBVXLocalSessionManager::RaiseModuleError(const TBVXConfigObject& Module,
                                               const std::string& Detail) {
    RaiseError(TBVXErrorMessage::ModuleError, {Module.GetTypeName(), Module.GetName(), Detail});
}

// ---- the user stack ----

TBVXConfig* TBVXLocalSessionManager::GetConfig() {
    return Config.get();
}

TBVXConfigLockManager* TBVXLocalSessionManager::GetConfigLockManager() {
    return ConfigLockManager.get();
}

TBVXEngineSessionManager& TBVXLocalSessionManager::GetEngineSession() {
    return *this;
}

TBVXEngineManagerSettings& TBVXLocalSessionManager::GetSettings() {
    return *Settings;
}

TBVXCompressionManager& TBVXLocalSessionManager::GetCompressionManager() {
    return *CompressionManager;
}

TBVXConfigManager* TBVXLocalSessionManager::GetConfigManager() {
    return ConfigManager.get();
}

TBVXLocalDatabaseManager* TBVXLocalSessionManager::GetConfigurationDatabase() {
    return ConfigurationDatabase;
}

TBVXUser* TBVXLocalSessionManager::GetCurrentUser() {
    return CurrentUser;
}

TBVXLocalExprEvaluator* TBVXLocalSessionManager::GetEvaluator() {
    return Evaluator.get();
}

void TBVXLocalSessionManager::PushCurrentUser() {
    // The vector never shrinks; slots above UserStackTop are reused. After one push and one pop
    // its size is 1 and the top 0, so the next push writes slot 0 instead of appending.
    // UserStackTop must stay between 0 and the vector's size.
    if (UserStackTop == static_cast<int32_t>(UserStack.size()))
        UserStack.push_back(CurrentUser);
    else
        UserStack[static_cast<size_t>(UserStackTop)] = CurrentUser;
    // CurrentUser itself is unchanged by the push. The usual order is push, SetCurrentUser, the
    // work, then PopCurrentUser on every way out, failures included.
    ++UserStackTop;
}

void TBVXLocalSessionManager::SetCurrentUser(TBVXUser* User) {
    // Neither CurrentUserID nor the stack is touched, so the former user is lost unless it was
    // pushed before.
    CurrentUser = User;
}

TBVXUser* TBVXLocalSessionManager::GetSavedUser() {
    return UserStackTop > 0 ? UserStack[static_cast<size_t>(UserStackTop - 1)] : nullptr;
}

void TBVXLocalSessionManager::PopCurrentUser() {
    // A pop on an empty stack leaves CurrentUser as it is.
    if (UserStackTop == 0) return;
    --UserStackTop;
    CurrentUser = UserStack[static_cast<size_t>(UserStackTop)];
}

// ---- database managers ----

std::unique_ptr<TBVXLocalDatabaseManager> TBVXLocalSessionManager::CreateDatabaseManager(
    TBVXDatabaseContainer* Database, bool HasInformationSchema) {
    // The file manager is asked for with the large-file setting of the session's own copy, not
    // with the engine manager's current value.
    return std::make_unique<TBVXSessionDatabaseManager>(
        Database, HasInformationSchema, this,
        EngineManager->GetDatabaseFileManager(*Database, Settings->LargeFileSupport()));
}

TBVXLocalDatabaseManager* TBVXLocalSessionManager::GetDatabaseManager(
    TBVXDatabaseContainer& Database) {
    // The handle in the entry is only a hint. It counts when the table still holds a database
    // manager under it and that manager belongs to this very entry. If the number 7 now leads to
    // another database's manager, the entry is reset to 0 and gets a new manager.
    if (Database.Handle != 0) {
        if (auto* open =
                dynamic_cast<TBVXLocalDatabaseManager*>(Databases->GetObject(Database.Handle));
            open && open->Database == &Database)
            return open;
        Database.Handle = 0;
    }
    std::unique_ptr<TBVXLocalDatabaseManager> made =
        CreateDatabaseManager(&Database, !SameTextCI(Database.Name, kCursorCacheDatabase));
    // The handle is read after the manager has been added to the table. Until release, the unique
    // pointer frees the manager if a step fails; afterwards the session must free it through
    // ReleaseDatabaseManager. A new manager is returned without being opened here.
    Databases->Add(made.get(), false);
    Database.Handle = made->Handle;
    return made.release();
}

void TBVXLocalSessionManager::ReleaseDatabaseManager(TBVXDatabaseContainer& Database) {
    if (Database.Handle == 0) return;
    TBVXHandleObject* open = Databases->GetObject(Database.Handle);
    // The entry is cleared before the lookup result is tested, so a stale handle is wiped even
    // when the table no longer knows it.
    Database.Handle = 0;
    if (!open) return;
    // ConfigChanged and LogChanged test this pointer before using it, so it must not be left
    // pointing at a freed manager.
    if (open == ConfigurationDatabase) ConfigurationDatabase = nullptr;
    // The manager leaves the table before it is deleted, so a lookup can never find a freed
    // object.
    Databases->Remove(open, false);
    delete open;
}

// ---- the configuration's call-backs ----

void TBVXLocalSessionManager::ConfigChanged() {
    if (!IsLoggedIn() || !ConfigurationDatabase) return;
    TBVXSchema* Schema = ConfigurationDatabase->Catalog->DefaultSchema;
    if (!Schema) return;
    // Only the marks are lowered; nothing is read or filled inside the call-back. The rows are
    // made again when a table is next refreshed.
    for (int32_t i = 0; i < Schema->BaseTables->Count; ++i)
        Schema->BaseTables->GetItem(i)->RowsFilled = false;
}

void TBVXLocalSessionManager::BeforeConfigSave() {
    Config->SetVersion(EngineManager ? EngineManager->Version : BVX_ENGINE_VERSION);
}

void TBVXLocalSessionManager::LogChanged() {
    if (!IsLoggedIn() || !ConfigurationDatabase) return;
    TBVXSchema* Schema = ConfigurationDatabase->Catalog->DefaultSchema;
    if (!Schema) return;
    for (int32_t i = 0; i < Schema->BaseTables->Count; ++i) {
        TBVXBaseTable* Table = Schema->BaseTables->GetItem(i);
        // The other tables do not depend on the log and keep their rows.
        if (SameTextCI(Table->Name, kLogEventsTable)) Table->RowsFilled = false;
    }
}

void TBVXLocalSessionManager::ConfigObjectRemoved(TBVXConfigObject* Object) {
    // Object must still be alive and linked to its parents during this call, since its handle and
    // its chain of parents are read below.
    if (!Object) return;
    if (auto* database = dynamic_cast<TBVXDatabaseContainer*>(Object)) {
        ReleaseDatabaseManager(*database);
        return;
    }
    if (auto* store = dynamic_cast<TBVXStore*>(Object)) {
        ReleaseStoreManager(*store);
        return;
    }
    const bool Table = dynamic_cast<TBVXBaseTable*>(Object) != nullptr;
    const bool View = dynamic_cast<TBVXView*>(Object) != nullptr;
    const bool Routine = dynamic_cast<TBVXRoutine*>(Object) != nullptr;
    if (!Table && !View && !Routine) return;
    TBVXDatabaseContainer* database = DatabaseOf(*Object);
    if (!database) return;
    // If the session has no manager for this database yet, one is made here, so the calls below
    // always have a manager to ask.
    TBVXLocalDatabaseManager* Manager = GetDatabaseManager(*database);
    // This cast is not checked at run time; it relies on the three kind tests above having let
    // through only tables, views and routines.
    auto& SchemaObject = static_cast<TBVXPrivilegedSchemaObject&>(*Object);
    if (Table)
        Manager->TableManagers->FreeManager(SchemaObject);
    else if (View)
        Manager->ViewManagers->FreeManager(SchemaObject);
    else
        Manager->RoutineManagers->FreeManager(SchemaObject);
}

void TBVXLocalSessionManager::BeginCatalogRead(TBVXDatabaseContainer* Database) {
    TBVXLocalDatabaseManager* Manager = GetDatabaseManager(*Database);
    // On success the database stays open until EndCatalogRead closes it. No lock is asked for with
    // the open; the catalog manager's bracket does the locking. After a failure the open has
    // already been given back, so EndCatalogRead must not follow.
    Manager->Open(LOCK_NONE);
    try {
        Manager->CatalogManager->BeginRead();
    } catch (...) {
        Manager->Close(false);
        throw;
    }
}

void TBVXLocalSessionManager::EndCatalogRead(TBVXDatabaseContainer* Database) {
    // The entry's handle leads back to the manager that BeginCatalogRead opened, so the handle
    // must not be cleared between the two calls.
    TBVXLocalDatabaseManager* Manager = GetDatabaseManager(*Database);
    try {
        Manager->CatalogManager->EndRead();
    } catch (...) {
        Manager->Close(false);
        throw;
    }
    // This Close stands outside the try block on purpose: inside it, a Close that raised would be
    // run a second time by the handler.
    Manager->Close(false);
}

// A successful call must be followed by either EndCatalogUpdate or CancelCatalogUpdate, each of
// which closes the database once.
void TBVXLocalSessionManager::BeginCatalogUpdate(TBVXDatabaseContainer* Database) {
    TBVXLocalDatabaseManager* Manager = GetDatabaseManager(*Database);
    Manager->Open(LOCK_NONE);
    try {
        Manager->CatalogManager->BeginUpdate();
    } catch (...) {
        Manager->Close(false);
        throw;
    }
}

// The database is closed even when the cancel itself fails, and that failure then passes on.
void TBVXLocalSessionManager::CancelCatalogUpdate(TBVXDatabaseContainer* Database) {
    TBVXLocalDatabaseManager* Manager = GetDatabaseManager(*Database);
    try {
        Manager->CatalogManager->CancelUpdate();
    } catch (...) {
        Manager->Close(false);
        throw;
    }
    Manager->Close(false);
}

void TBVXLocalSessionManager::EndCatalogUpdate(TBVXDatabaseContainer* Database) {
    TBVXLocalDatabaseManager* Manager = GetDatabaseManager(*Database);
    try {
        Manager->CatalogManager->EndUpdate();
    } catch (...) {
        // A failed EndUpdate has already given back the open taken by BeginCatalogUpdate when the
        // exception reaches the caller.
        Manager->Close(false);
        throw;
    }
    Manager->Close(false);
}

void TBVXLocalSessionManager::LockModule(TBVXModule* Module) {
    // An exclusive lock already covers shared use. UnlockModule makes the same test, so the
    // exclusive lock must not be taken or released between the two calls; otherwise a shared lock
    // would stay behind, or one never taken would be released.
    if (!Module->HoldsLock(LOCK_EXCLUSIVE)) ConfigLockManager->LockObject(*Module, LOCK_SHARED, -1);
}

void TBVXLocalSessionManager::ModuleLoadFailed(TBVXModule* Module, const std::exception& Error) {
    // The lock goes first because writing the log can raise, and the module would then stay
    // locked. The caller must not call UnlockModule again after this.
    UnlockModule(Module);
    LogError(Error, fcOpenSession);
}

void TBVXLocalSessionManager::UnlockModule(TBVXModule* Module) {
    if (!Module->HoldsLock(LOCK_EXCLUSIVE)) ConfigLockManager->UnlockObject(*Module, LOCK_SHARED);
}

}  // namespace dbengine
