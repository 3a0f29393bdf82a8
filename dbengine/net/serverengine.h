// The database server: the engine manager of a server engine with its
// listening socket, its log and job sessions and its two timers; the server
// session made for every client connection, which outlives its connection
// for a while so that the client can reconnect to it; the system sessions
// of the server and the thread of one scheduled job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dbengine/catalog/configfiles.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/threads.h"
#include "dbengine/net/mixedsession.h"
#include "dbengine/net/socketwrappers.h"

namespace platform {
class TObject;
}

namespace dbengine {

// Defined with the engine component; its values 0 to 5 are seOpen,
// seConnect, seLogin, seLogout, seDisconnect and seClose.
enum class TBVXServerSessionEventType : uint8_t;

class TBVXJob;
class TBVXServerEngineManager;
class TBVXServerSessionManager;
class TBVXServerThread;
struct TBVXConnectSessionCall;

// The length of the secret a connect reply hands the client; a reconnect
// must send it back.
constexpr int32_t BVX_RECONNECT_SECRET_SIZE = 16;
// The attempts and the pause of every wait for a busy server session.
constexpr int32_t BVX_SERVER_LOCK_ATTEMPTS = 120;
constexpr int32_t BVX_SERVER_LOCK_WAIT = 500;
// The edition tag a server sends in its connect reply.
constexpr const char* BVX_SERVER_EDITION_TAG = "BVXServer";

// TBVXServerConfigLockManager: the configuration lock manager of the
// server's sessions; it takes a session slot in the configuration's lock
// file as every local session does.
class TBVXServerConfigLockManager : public TBVXConfigLockManager {
  public:
    using TBVXConfigLockManager::TBVXConfigLockManager;
};

// TBVXServerSessionManager: the session of one client. Its connection
// (Thread) comes and goes; a session that is logged in stays when its
// connection breaks, as a dead session, until the client reconnects, the
// dead-session check removes it or REMOVE SERVER SESSION does.
//
// Ownership: registered with (and so owned by) the engine manager; Thread is
// borrowed while attached. UserObject is the application's and never freed.
// Threading: one request at a time holds the session's registry lock; the
// attach fields (Thread, IPAddress, Encrypted, ConnectTime) are guarded by
// the engine's AttachLock, ClientThreadID is atomic, so the ServerSessions
// table and the engine's look-ups read them from other threads.
// Failures: 1107 and 1108 from DisconnectSession and RemoveSession; 506
// when another session stays locked.
class TBVXServerSessionManager : public TBVXMixedSessionManager {
  public:
    TBVXServerSessionManager(TBVXServerEngineManager* AEngine, bool Lock);
    // Closes (firing seClose for an open session) and forgets the session's
    // reconnect key.
    ~TBVXServerSessionManager() override;

    // ---- fields, in order ----
    TBVXServerEngineManager* Engine = nullptr;
    int64_t CreateTime = 0;
    int64_t ConnectTime = 0;
    TBVXServerThread* Thread = nullptr;
    std::string IPAddress;
    std::atomic<int32_t> ClientThreadID{0};
    bool Encrypted = false;
    // The 16 random bytes a reconnect must present.
    std::string ReconnectSecret;
    // The application's object for this session (OnServerSessionEvent).
    platform::TObject* UserObject = nullptr;

    // ---- overrides of the local session, in slot order ----
    // Nothing when open; else the local Open, then seOpen.
    void Open(const std::string& AClientID, const std::string& ASessionName,
              const std::string& ASessionDescription) override;
    // When open: the local Close, then seClose even when it failed.
    void Close() override;
    // The local Login, then seLogin.
    void Login(const std::string& UserName, const std::string& Password) override;
    // When logged in: the local Logout, then seLogout.
    void Logout() override;
    // The local stamp, then the connection's thread id, address and
    // encryption.
    void StampLogEvent() override;
    // DISCONNECT and REMOVE SERVER SESSION: 1108 for the session's own ID,
    // 1107 when the engine finds no session of that ID.
    void DisconnectSession(int32_t SessionID) override;
    void RemoveSession(int32_t SessionID) override;
    // RESET SERVER SESSION STATISTICS n: the statistics of server session n
    // (this one's own without a lock); 1107 when there is none.
    void ResetSessionStatistics(int32_t SessionID) override;
    // A server session keeps no cache of cursor edits.
    std::unique_ptr<TBVXCachedUpdatesManager> CreateCachedUpdatesManager() override;
    std::unique_ptr<TBVXConfigLockManager> CreateConfigLockManager() override;
    // The registry's identity check and interruption (FindSession).
    int32_t GetConnectionID() override;
    void DisconnectClient() override;
    // The record the engine component and the ServerSessions table show.
    bool GetServerSessionInfo(TBVXServerSessionInfo& Info) override;

    // ---- added ----
    // Closes the attached connection (from any thread).
    virtual void DisconnectConnection();
    virtual int32_t GetClientThreadID();
    [[noreturn]] virtual void RaiseSessionNotFound(int32_t ID);
    [[noreturn]] virtual void RaiseCannotRemoveCurrent(int32_t ID);
    // Attaches the session to AThread (moving it from another thread, which
    // forgets it): information record 2, the saved call-backs back, seConnect.
    void Attach(TBVXServerThread* AThread);
    // Nothing when not attached: information record 6, the call-backs saved
    // and cleared, the connection closed, seDisconnect.
    void Detach();
    bool IsAttached();
    // The thread the session is attached to (under the engine's AttachLock).
    TBVXServerThread* AttachedThread();
    // The cursors, statements, procedures and scripts handed to the client,
    // by table and handle: a handle the client sends names one of these or
    // nothing (never an object the engine uses for itself). An entry whose
    // object has left its table since (a closed database frees its objects)
    // names nothing.
    void AddClientObject(TBVXHandleObjects& Table, TBVXHandleObject* Object);
    TBVXHandleObject* ClientObject(TBVXHandleObjects& Table, int32_t Handle);
    void RemoveClientObject(TBVXHandleObjects& Table, TBVXHandleObject* Object);
    // Forgets the entries whose objects have left their tables.
    void DropGoneClientObjects();

  private:
    std::map<std::pair<const TBVXHandleObjects*, int32_t>, TBVXHandleObject*> FClientObjects;
    // What GetServerSessionInfo shows besides the attach fields, kept under
    // the engine's AttachLock.
    TBVXServerSessionInfo FInfo;
    // The call-backs Detach put aside for the next Attach.
    TSavedEvents FDetachedEvents;
    bool FEventsSaved = false;
};

// TBVXServerSystemSessionManager: a session of the server itself (its log,
// its job scheduler, each job run); it acts as a user without a login.
class TBVXServerSystemSessionManager : public TBVXMixedSessionManager {
  public:
    TBVXServerSystemSessionManager(TBVXEngineManager* AEngine, bool Lock, bool AWithSystemTables);
    // The current user is dropped before the session closes.
    ~TBVXServerSystemSessionManager() override;

    std::unique_ptr<TBVXCachedUpdatesManager> CreateCachedUpdatesManager() override;
    std::unique_ptr<TBVXConfigLockManager> CreateConfigLockManager() override;

    using TBVXMixedSessionManager::DropUser;
    // The configuration's administrator, or the user Name (401 when there is
    // none), as the current user, under the configuration's read lock.
    void ActAsAdministrator();
    void ActAsUser(const std::string& Name);
    // No current user.
    void DropUser();
};

// TBVXServerJobThread: one run of a due job on a session of its own; frees
// itself when it ends.
class TBVXServerJobThread : public TBVXThread {
  public:
    TBVXServerJobThread(TBVXServerEngineManager* AEngine, TBVXJob* AJob);
    ~TBVXServerJobThread() override;

    TBVXServerEngineManager* Engine = nullptr;
    TBVXJob* Job = nullptr;
    std::unique_ptr<TBVXServerSystemSessionManager> Session;
    // Taken at the start: the job object may go while the run goes on.
    std::string JobName;
    std::string JobDescription;
    std::string RunAsUser;

  protected:
    void Execute() override;
};

// TBVXServerEngineManager: the engine manager of a server engine.
//
// Ownership: owns the listening socket, the timers, the two system sessions
// (registered, but freed by Stop before the base frees the others) and,
// through the registry, every server session.
// Threading: Start, Stop and the settings belong to the owner's thread. The
// accept thread, the connection threads, the two timer threads and the job
// threads call the rest. AttachLock guards the sessions' attach fields and
// the reconnect keys; LogLock the log session; JobsLock the running jobs.
// Failures: 505 when the socket cannot be opened or closed; 506, 1107 and
// 1108 from the session operations; timer work logs its failures.
class TBVXServerEngineManager : public TBVXEngineManager {
  public:
    using TServerSessionEvent = std::function<void(TBVXServerSessionEventType EventType,
                                                   TBVXServerSessionManager* Session)>;

    static const ClassRef& ClassType();

    TBVXServerEngineManager();
    // Stops the engine first, while the server's own parts still exist.
    ~TBVXServerEngineManager() override;

    // ---- fields, in order ----
    std::string ServerName = "BVXSrvr";
    std::string ServerDescription = "Brevantix Server";
    std::string ServerAddress;
    int32_t ServerPort = 12010;
    int32_t ServerThreadCacheSize = 10;
    int32_t ServerSessionTimeout = 180;
    int32_t ServerDeadSessionInterval = 30;
    int32_t ServerDeadSessionExpiration = 300;
    int32_t ServerMaxDeadSessions = 64;
    std::vector<std::string> ServerAuthorizedAddresses;
    std::vector<std::string> ServerBlockedAddresses;
    std::unique_ptr<TBVXServerSocket> Socket;
    int64_t StartTime = 0;
    bool ServerEncryptedOnly = false;
    std::unique_ptr<TBVXThreadTimer> DeadSessionTimer;
    TServerSessionEvent OnServerSessionEvent;
    std::unique_ptr<TBVXServerSystemSessionManager> LogManagerSession;
    // Off: no scheduled job starts.
    bool ServerRunJobs = true;
    std::string ServerJobCategory;
    std::unique_ptr<TBVXThreadTimer> JobTimer;
    std::unique_ptr<TBVXServerSystemSessionManager> JobManagerSession;

    TBVXCriticalSection AttachLock{TBVXLockRank::lrServerAttach, "the server's connections"};
    TBVXCriticalSection LogLock{TBVXLockRank::lrServerLog, "the server's log"};

    // ---- the engine manager's start and stop steps ----
    void DoStart() override;
    void DoStop() override;
    // OnServerSessionEvent when assigned; what it raises is dropped.
    virtual void DoServerSessionEvent(TBVXServerSessionEventType EventType,
                                      TBVXServerSessionManager* Session);

    // ---- operations ----
    void StartServer();
    void StopServer();
    // The port the socket listens on (the one the system picked for 0).
    int32_t GetListeningPort();
    bool IsAddressAllowed(const std::string& IPAddress);
    // A new open session attached to Thread, locked; the handshake's
    // settings applied. On failure nothing is left.
    TBVXServerSessionManager* CreateServerSession(TBVXServerThread* Thread,
                                                  const TBVXConnectSessionCall& Call);
    // The server session ID (locked when Lock), nullptr when there is none;
    // 506 when it stays busy.
    TBVXServerSessionManager* FindServerSession(int32_t ID, bool Lock);
    // Request 5: true when session ID belongs to the thread's client (its
    // identification, session name and thread id), Count is higher than any
    // count taken for the session before and Proof is the session's
    // reconnect proof of Count under the engine's encryption password
    // (compared in constant time); the session is then attached to Thread.
    // A valid proof uses its count up, whatever follows.
    bool ReattachSession(TBVXServerThread* Thread, int32_t ID, int32_t Count,
                         const std::string& Proof);
    // DISCONNECT SERVER SESSION and every connection end: detached, and
    // freed when not logged in. True when a session was found.
    bool DisconnectSession(int32_t ID);
    // The end of Thread's connection: DisconnectSession of its session,
    // unless the session has moved to another connection meanwhile.
    void DisconnectSessionOf(TBVXServerThread* Thread);
    // REMOVE SERVER SESSION: logged out, detached, closed and freed.
    bool RemoveSession(int32_t ID);
    void LogServerError(const std::exception& Error, int32_t FunctionCode);
    // One record through the log session (nothing while it does not exist).
    void LogServerEvent(int32_t Category, int32_t FunctionCode, int32_t ErrorCode,
                        const std::string& Text);
    // The socket's OnCreateClientThread.
    void CreateConnectionThread(TBVXServerClientSocketWrapper* Wrapper,
                                TBVXServerClientThread*& Thread);
    // The dead-session timer's work.
    void CheckDeadSessions();
    // The job timer's work.
    void RunDueJobs();
    void StartJob(TBVXJob* Job);
    // Waits while any job of the scheduler's configuration runs.
    void WaitForJobs();
    // The end of a job's run: the job marked not running, unless the
    // configuration let the object go meanwhile.
    void JobEnded(TBVXJob* Job);
    // A run found its job impossible to prepare: it is not started again.
    void JobFailedToPrepare(TBVXJob* Job);

    // The client identification of the server's own sessions.
    std::string ServerClientID();

  private:
    friend class TBVXServerSessionManager;
    // The reconnect keys of the server sessions, by ID.
    struct TReconnectKey {
        std::string ClientID;
        std::string SessionName;
        int32_t ClientThreadID = 0;
        std::string Secret;
        // The highest reconnect count taken so far.
        int32_t LastCount = 0;
    };
    std::map<int32_t, TReconnectKey> FKeys;
    // The sessions without a connection, by ID (under AttachLock).
    std::set<int32_t> FDeadSessions;
    // Whether Session, just detached, is beyond the ServerMaxDeadSessions
    // lowest IDs of the sessions without a connection.
    bool BeyondKeptDeadSessions(TBVXServerSessionManager* Session);
    // Jobs whose run goes on; guarded by FJobsLock.
    std::vector<TBVXJob*> FRunningJobs;
    std::mutex FJobsLock;
    std::atomic<int32_t> FJobThreads{0};
    // Signalled under FJobsLock when a job thread is done with the manager.
    std::condition_variable FJobsEnded;
    // Frees a session that is locked by the caller (its lock goes with it).
    void FreeSession(TBVXServerSessionManager* Session);
    // The session of ID locked, interrupting a connection that holds it;
    // nullptr when there is none.
    TBVXServerSessionManager* LockServerSession(int32_t ID);
    void RemoveLockedSession(TBVXServerSessionManager* Session, int32_t FunctionCode);
    // Detaches a session the caller locked: freed when not logged in, else
    // unlocked as a dead session. Session is nullptr afterwards.
    void DetachLockedSession(TBVXServerSessionManager*& Session);
};

}  // namespace dbengine
