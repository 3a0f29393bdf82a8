// The database component: binding to its session by name, the unique
// database name, connecting and disconnecting through the session manager,
// and transactions.
#include "dbengine/access/databasecomponent.h"

#include <string>
#include <utility>
#include <vector>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/componentprops.h"
#include "dbengine/access/dbdataset.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/foundation/lockkinds.h"
#include "platform/data/dberrors.h"
#include "platform/system/sysutils.h"

namespace dbengine {

namespace {

// Ties a named database component to one session and holds the engine's database manager for as
// long as it is connected. FDatabaseManager is the connected state: DoConnect binds the session,
// connects it and takes the manager, and DoDisconnect closes the client datasets before giving the
// manager back. Names are checked for clashes both when they are set and when the component is
// bound, because a name read from a stream is stored unchecked. Transactions need an open
// connection and are mirrored in FInTransaction and FTransactionTables once the engine has
// accepted them. Execute runs SQL through a query that finds this database by session and database
// name.
constexpr const char* kOpenDatabase = "Cannot perform this operation on an open database";
constexpr const char* kClosedDatabase = "Cannot perform this operation on a closed database";

bool Reading(const platform::TComponent& C) {
    return C.ComponentState().Contains(platform::TComponentStateItem::csReading);
}

// Can be nullptr when no engine component exists, so each caller tests the result before using it.
TBVXEngineInstance* InstanceOf() {
    return TBVXEngine::Instance();
}

}  // namespace

TBVXDatabase::TBVXDatabase(platform::TComponent* AOwner) : platform::TCustomConnection(AOwner) {
    auto* Owning = dynamic_cast<TBVXSession*>(AOwner);
    TBVXEngineInstance* I = InstanceOf();
    FSession = Owning ? Owning : (I ? I->FindSession("") : nullptr);
    if (FSession) {
        FSessionName = FSession->SessionName;
        FSession->AddDatabase(this);
    }
    FKeepConnection = true;
}

TBVXDatabase::~TBVXDatabase() {
    // Set before closing: from here BindSession returns at once, and CheckDatabaseName run for
    // another component will not delete this one a second time.
    FDestroying = true;
    try {
        Close();
    } catch (...) {
        // The component goes all the same.
    }
    // Datasets that still hold it (a provider transaction, a definitions
    // read) let go of it.
    while (ClientCount() > 0) {
        platform::TObject* Client = Clients(ClientCount() - 1);
        // Unregistering comes before the notice, so the client list shrinks on each pass even for
        // a client that is not a TBVXDBDataSet, and the loop ends.
        UnRegisterClient(Client);
        if (auto* DataSet = dynamic_cast<TBVXDBDataSet*>(Client)) DataSet->DatabaseFreed();
    }
    if (FSession) FSession->RemoveDatabase(this);
    FSession = nullptr;
}

const platform::TComponentClass& TBVXDatabase::ComponentClass() {
    static const platform::TComponentClass kClass(
        "TBVXDatabase", nullptr,
        platform::MakeFactory<TBVXDatabase, platform::TComponent, platform::TComponent*>());
    return kClass;
}

std::string TBVXDatabase::EngineVersion() const {
    return BVX_ENGINE_VERSION_TEXT;
}

// ---- binding ----

void TBVXDatabase::BindSession(bool Connecting) {
    if (FDestroying) return;
    TBVXEngineInstance* I = InstanceOf();
    if (!I) platform::DatabaseError("No engine component exists");
    // Only a connecting call goes through GetSession. With FindSession an unknown name yields
    // nothing, and the component then stays with the session it had.
    TBVXSession* Found = Connecting ? I->GetSession(FSessionName) : I->FindSession(FSessionName);
    if (!Found) return;
    if (Found != FSession) {
        if (FSession) FSession->RemoveDatabase(this);
        FSession = Found;
        FSession->AddDatabase(this);
    }
    // The check runs after the move because it scans the list of the session now in FSession. On a
    // clash the component stays in the new session but loses its name, so two components there
    // never share one.
    if (!FDatabaseName.empty()) {
        try {
            CheckDatabaseName(FDatabaseName);
        } catch (...) {
            FDatabaseName.clear();
            throw;
        }
    }
    if (Connecting) FSession->SetConnected(true);
}

void TBVXDatabase::CheckDatabaseName(const std::string& Name) {
    if (!FSession) return;
    for (int32_t i = 0; i < FSession->Databases.Count(); ++i) {
        TBVXDatabase* Other = FSession->Databases.Items(i);
        if (Other == this || !platform::SameText(Other->FDatabaseName, Name)) continue;
        if (Other->FTemporary && Other->FUserCount == 0 && !Other->FDestroying) {
            // A temporary component nobody uses gives way to this one.
            delete Other;
            // The destructor takes the deleted component out of the list being scanned, so the
            // loop must not go on with its old index and count.
            return;
        }
        platform::DatabaseError("Database name '" + Name + "' already exists");
    }
}

void TBVXDatabase::SessionRemoved(TBVXSession* Gone) {
    try {
        Close();
    } catch (...) {
        // The session goes; what its database raises on the way is dropped.
    }
    // Cleared before rebinding, so that BindSession does not call RemoveDatabase on the session
    // that is going away.
    if (FSession == Gone) FSession = nullptr;
    TBVXEngineInstance* I = InstanceOf();
    TBVXSession* Default = I ? I->FindSession("") : nullptr;
    // Without another default session to move to, the component stays unbound and keeps its
    // FSessionName.
    if (FDestroying || !Default || Default == Gone) return;
    FSessionName.clear();
    try {
        BindSession(false);
    } catch (...) {
        // A clash of names on the default session leaves the name cleared.
    }
}

void TBVXDatabase::Loaded() {
    // Read before the base class runs, so nothing done there can alter the choice below. For a
    // component streamed as connected, binding is left to DoConnect, which also connects the
    // session.
    const bool Streamed = StreamedConnected();
    platform::TCustomConnection::Loaded();
    if (!Streamed) BindSession(false);
}

void TBVXDatabase::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
    platform::TCustomConnection::Notification(AComponent, Operation);
    if (Operation != platform::TOperation::opRemove || !FSession ||
        AComponent != static_cast<platform::TComponent*>(FSession))
        return;
    TBVXEngineInstance* I = InstanceOf();
    // Removal of the default session is not handled here; only a component bound to another
    // session falls back.
    if (I && FSession == I->FindSession("")) return;
    SessionRemoved(FSession);
}

// ---- properties ----

void TBVXDatabase::SetDatabaseName(const std::string& Value) {
    if (Reading(*this)) {
        FDatabaseName = Value;
        return;
    }
    // Comes before the connected test, so setting the same name on an open database raises
    // nothing. The comparison ignores case: changing "Sales" to "SALES" leaves "Sales" in place.
    if (platform::SameText(Value, FDatabaseName)) return;
    if (Connected()) platform::DatabaseError(kOpenDatabase);
    // Checked before the assignment, so a clash leaves the old name standing. An empty name is
    // exempt, and any number of components may have one.
    if (!Value.empty()) CheckDatabaseName(Value);
    FDatabaseName = Value;
}

void TBVXDatabase::SetDatabase(const std::string& Value) {
    if (platform::SameText(Value, FDatabase)) return;
    if (Connected()) platform::DatabaseError(kOpenDatabase);
    FDatabase = Value;
}

void TBVXDatabase::SetKeepConnection(bool Value) {
    if (Value == FKeepConnection) return;
    FKeepConnection = Value;
    // Turning the flag off closes the database at once only when no holds are counted in
    // FUserCount.
    if (!Value && FUserCount == 0) Close();
}

void TBVXDatabase::SetSessionName(const std::string& Value) {
    if (Reading(*this)) {
        FSessionName = Value;
        return;
    }
    if (Value == FSessionName) return;
    if (Connected()) platform::DatabaseError(kOpenDatabase);
    FSessionName = Value;
    // An unknown name raises nothing here. It is kept in FSessionName and looked up again when the
    // database connects.
    BindSession(false);
}

// ---- connecting ----

void TBVXDatabase::DoConnect() {
    if (FDatabaseManager) return;
    if (FDatabaseName.empty()) platform::DatabaseError("Database name is missing");
    // Must precede the use of FSession below: it may switch to another session, and it connects
    // the session whose manager is asked for.
    BindSession(true);
    TBVXSessionManager* Manager = FSession->GetSessionManager();
    // The field is assigned only when OpenDatabase returns, so a failure or an abort leaves the
    // component disconnected.
    AbortSilently([&] { FDatabaseManager = Manager->OpenDatabase(FDatabase, LOCK_SHARED); });
}

void TBVXDatabase::DoDisconnect() {
    if (!FDatabaseManager) return;
    // The datasets go first, the last registered first; each unregisters
    // itself when its last usage flag clears.
    FDisconnecting = true;
    try {
        for (int32_t i = ClientCount() - 1; i >= 0; --i) {
            // One Disconnect can unregister several clients. With five clients, if closing index 4
            // leaves two, indexes 3 and 2 are skipped and the loop resumes at 1.
            if (i >= ClientCount()) continue;
            if (auto* DataSet = dynamic_cast<TBVXDBDataSet*>(Clients(i))) DataSet->Disconnect();
        }
    } catch (...) {
        // A dataset that fails to close stops the disconnect while the manager is still held, so
        // the database stays connected and Close can be tried again.
        FDisconnecting = false;
        throw;
    }
    FDisconnecting = false;
    // Tested again because the loop above runs dataset code, which could have ended the connection
    // already.
    if (FDatabaseManager) {
        TBVXDatabaseManager* Closing = FDatabaseManager;
        // The reference goes in every case: the session manager frees what
        // it could not close when it closes.
        FDatabaseManager = nullptr;
        TBVXSessionManager* Manager = FSession ? FSession->SessionManager.get() : nullptr;
        if (Manager) ConsumeAbort([&] { Manager->CloseDatabase(Closing); });
    }
    FUserCount = 0;
    FInTransaction = false;
    FTransactionTables.clear();
}

// ---- statements ----

int32_t TBVXDatabase::Execute(const std::string& SQL, const platform::TParams* Params,
                              TBVXQuery* Query) {
    Open();
    std::unique_ptr<TBVXQuery> Own;
    if (!Query) {
        Own = std::make_unique<TBVXQuery>(nullptr);
        Query = Own.get();
    }
    // A query passed in may be open on another database, so it is closed before its session,
    // database and text are replaced.
    Query->Close();
    Query->SetSessionName(FSessionName);
    Query->SetDatabaseName(FDatabaseName);
    Query->SetSQLText(SQL);
    Query->SetRequestSensitive(true);
    // Assigned after the SQL text, so the caller's parameters are the ones in place when the
    // statement runs.
    if (Params) Query->Params().Assign(Params);
    // Only the private query takes over this component's events; a query passed in keeps its own
    // handlers.
    if (Own) {
        Query->OnProgress = OnProgress;
        Query->OnStatusMessage = OnStatusMessage;
        Query->OnLogMessage = OnLogMessage;
    }
    Query->ExecSQL();
    return Query->RowsAffected();
}

// ---- transactions ----

void TBVXDatabase::StartTransaction(const std::vector<std::string>& Tables, int32_t Timeout) {
    if (!Connected()) platform::DatabaseError(kClosedDatabase);
    if (FInTransaction)
        platform::DatabaseError("Database '" + FDatabaseName +
                                "' already has an active transaction");
    // Tables and flag are recorded only after the engine has started the transaction, so an abort
    // or failure here leaves InTransaction False.
    AbortSilently([&] { FDatabaseManager->StartTransaction(Tables, Timeout); });
    FTransactionTables = Tables;
    FInTransaction = true;
}

void TBVXDatabase::StartTransaction(const std::vector<platform::Variant>& Tables, int32_t Timeout) {
    std::vector<std::string> Names;
    // Every name is converted before the transaction starts, so a bad entry starts nothing.
    // Positions count from 0: for the list "a", 5 the message names position 1.
    for (size_t i = 0; i < Tables.size(); ++i) {
        const platform::TVarType T = Tables[i].VarType();
        if (T != platform::varString && T != platform::varOleStr)
            platform::DatabaseError("Invalid table name passed to StartTransaction in position " +
                                    std::to_string(i));
        Names.push_back(Tables[i].AsString());
    }
    StartTransaction(Names, Timeout);
}

void TBVXDatabase::Commit(bool ForceFlush) {
    if (!Connected()) platform::DatabaseError(kClosedDatabase);
    EndTransaction(true, ForceFlush);
}

void TBVXDatabase::Rollback() {
    if (!Connected()) platform::DatabaseError(kClosedDatabase);
    EndTransaction(false, false);
}

void TBVXDatabase::EndTransaction(bool Commit, bool ForceFlush) {
    if (!FDatabaseManager || !FInTransaction)
        platform::DatabaseError("Database '" + FDatabaseName + "' has no active transaction");
    // A consumed abort still counts as the end of the transaction. Any other failure leaves this
    // method before the flag is cleared, so the caller can commit again or roll back.
    ConsumeAbort([&] {
        if (Commit)
            FDatabaseManager->Commit(ForceFlush, false);
        else
            FDatabaseManager->Rollback();
    });
    FInTransaction = false;
    FTransactionTables.clear();
}

// ---- published properties ----

const platform::TPropList& TBVXDatabase::PublishedProperties() const {
    using C = TBVXDatabase;
    // Built once, on the first call, and shared by all instances, so the accessors take the
    // component as an argument and capture nothing.
    static const platform::TPropList kList = [] {
        platform::TPropList L = platform::TComponent(nullptr).PublishedProperties();
        L.push_back(TextProp<C>(
            "DatabaseName", [](const C& D) { return D.DatabaseName(); },
            [](C& D, const std::string& V) { D.SetDatabaseName(V); }));
        L.push_back(TextProp<C>(
            "Database", [](const C& D) { return D.Database(); },
            [](C& D, const std::string& V) { D.SetDatabase(V); }));
        L.push_back(TextProp<C>(
            "SessionName", [](const C& D) { return D.SessionName(); },
            [](C& D, const std::string& V) { D.SetSessionName(V); }));
        L.push_back(FlagProp<C>(
            "KeepConnection", [](const C& D) { return D.KeepConnection(); },
            [](C& D, bool V) { D.SetKeepConnection(V); }, true));
        platform::TPropInfo Connected = FlagProp<C>(
            "Connected", [](const C& D) { return D.Connected(); },
            [](C& D, bool V) { D.SetConnected(V); }, false);
        // Connected is written to a stream only when the database is open and the engine
        // component's StoreActive is set; without an engine instance it is not stored.
        Connected.Stored = [](const platform::TPersistent& P) {
            const TBVXEngineInstance* E = TBVXEngine::Instance();
            return static_cast<const C&>(P).Connected() && E && E->StoreActive;
        };
        L.push_back(std::move(Connected));
        return L;
    }();
    return kList;
}

}  // namespace dbengine
