// The database component: one engine database inside one session component,
// opened through the session's manager with the shared lock, with its
// transactions; the datasets that use it are its clients.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/access/sessioncomponent.h"
#include "dbengine/foundation/managers.h"
#include "platform/data/connection.h"
#include "platform/data/params.h"
#include "platform/system/variant.h"

namespace dbengine {

class TBVXQuery;

// TBVXDatabase: disconnected, or connected while it holds the engine's
// database manager. DatabaseName is how datasets find it; it is unique
// among the database components of its session, compared without case.
//
// Ownership: the database manager belongs to the session manager, which the
// component asks to close it; the component is listed in its session
// without being owned by it, except the temporary components the session
// makes for names nobody carries. Registered datasets are not owned.
// Threading: the thread of the application code that uses it.
// Failures: the platform's database error for its own rules ("Database
// name is missing", "Cannot perform this operation on an open database",
// "Cannot perform this operation on a closed database", "Database name
// '%s' already exists", "Database '%s' has no active transaction",
// "Database '%s' already has an active transaction", "Invalid table name
// passed to StartTransaction in position %s"); engine failures as
// EBVXError; an engine abort is consumed or becomes the silent abort, as
// each operation says.
class TBVXDatabase : public platform::TCustomConnection {
  public:
    // Bound to Owner when it is a session component, else to the default
    // session; KeepConnection True.
    explicit TBVXDatabase(platform::TComponent* AOwner);
    // Closes (what that raises is dropped) and leaves its session's list.
    ~TBVXDatabase() override;

    std::string ClassName() const override { return "TBVXDatabase"; }
    static const platform::TComponentClass& ComponentClass();
    const platform::TPropList& PublishedProperties() const override;

    // ---- virtual operations added, in slot order ----
    // "Cannot perform this operation on a closed database" when closed; then
    // the transaction ends with a commit (an abort is consumed; any other
    // failure leaves the transaction running and raises EBVXError).
    virtual void Commit(bool ForceFlush);
    virtual void Rollback();
    // Starts a transaction over Tables (none: every table), waiting at most
    // Timeout milliseconds (-1: without limit).
    virtual void StartTransaction(const std::vector<std::string>& Tables, int32_t Timeout);
    // The same with table names given as variants: each must be a string.
    virtual void StartTransaction(const std::vector<platform::Variant>& Tables, int32_t Timeout);

    // Runs one SQL text on this database (connecting it first) through
    // Query, or through a query of its own that is freed at the end; Params
    // (when given) replaces the query's parameters. Answers the rows
    // affected. A given query stays open when the statement returned rows.
    int32_t Execute(const std::string& SQL, const platform::TParams* Params = nullptr,
                    TBVXQuery* Query = nullptr);

    // ---- properties ----
    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& Value);
    const std::string& Database() const { return FDatabase; }
    void SetDatabase(const std::string& Value);
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& Value);
    bool KeepConnection() const { return FKeepConnection; }
    void SetKeepConnection(bool Value);
    std::string EngineVersion() const;

    // The session component it is bound to; nullptr once that went without
    // a default session to fall back on.
    TBVXSession* Session() const { return FSession; }
    // The engine's database manager while connected.
    TBVXDatabaseManager* DatabaseManager() const { return FDatabaseManager; }
    // Holds taken through the session's OpenDatabase.
    int32_t UserCount() const { return FUserCount; }
    // Made by the session for a name that no component carried.
    bool Temporary() const { return FTemporary; }
    bool InTransaction() const { return FInTransaction; }
    const std::vector<std::string>& TransactionTables() const { return FTransactionTables; }

    bvxcomps::TBVXProgressEvent OnProgress;
    TBVXStatusMessageEvent OnStatusMessage;
    TBVXLogMessageEvent OnLogMessage;

  protected:
    void DoConnect() override;
    void DoDisconnect() override;
    bool GetConnected() const override { return FDatabaseManager != nullptr; }
    void Loaded() override;
    void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;

  private:
    friend class TBVXSession;

    // Binds to the session named SessionName (empty: the default session),
    // checks the name and, when Connecting, connects the session. An unknown
    // name raises only when Connecting.
    void BindSession(bool Connecting);
    // Another component of the session with Name: freed when it is
    // temporary and unused, else "Database name '%s' already exists".
    void CheckDatabaseName(const std::string& Name);
    void EndTransaction(bool Commit, bool ForceFlush);
    // Told by a session that goes: closes and falls back on the default
    // session (when that is not the one going).
    void SessionRemoved(TBVXSession* Gone);

    TBVXSession* FSession = nullptr;
    TBVXDatabaseManager* FDatabaseManager = nullptr;
    std::string FDatabaseName;
    std::string FDatabase;
    std::string FSessionName;
    bool FKeepConnection = true;
    int32_t FUserCount = 0;
    bool FTemporary = false;
    bool FInTransaction = false;
    std::vector<std::string> FTransactionTables;
    bool FDestroying = false;
    // While DoDisconnect runs: the datasets it closes let go of the
    // component without the session closing or freeing it meanwhile.
    bool FDisconnecting = false;
};

}  // namespace dbengine
