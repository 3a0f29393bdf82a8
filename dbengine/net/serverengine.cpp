// The server engine manager, the server sessions and the server's own
// sessions and job threads.
#include "dbengine/net/serverengine.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>

#include "dbengine/access/cachedupdates.h"
#include "dbengine/access/serverhooks.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/users.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/patterns.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/net/requests.h"
#include "dbengine/net/serverthread.h"
#include "platform/system/sysutils.h"

namespace dbengine {

namespace {

// Runs the server side of the engine: it listens on a socket, gives each new connection a thread,
// ties sessions to those threads and runs due jobs on threads of their own. A session outlives its
// connection: Detach parts the two, and ReattachSession joins them again once the client has
// proved itself. AttachLock guards the tie between session and thread, the reconnect keys and the
// set of sessions without a connection; LogLock guards the log session and FJobsLock the running
// jobs. Sessions are passed around locked, and whoever holds one must unlock it, free it or hand
// it on.
constexpr int32_t kInformation = static_cast<int32_t>(TBVXLogCategory::lcInformation);
constexpr int32_t kError = static_cast<int32_t>(TBVXLogCategory::lcError);

// The engine component's event kinds, by their values.
constexpr auto kOpen = static_cast<TBVXServerSessionEventType>(0);
constexpr auto kConnect = static_cast<TBVXServerSessionEventType>(1);
constexpr auto kLogin = static_cast<TBVXServerSessionEventType>(2);
constexpr auto kLogout = static_cast<TBVXServerSessionEventType>(3);
constexpr auto kDisconnect = static_cast<TBVXServerSessionEventType>(4);
constexpr auto kClose = static_cast<TBVXServerSessionEventType>(5);

// The below-normal priority of connection and job threads.
constexpr uint8_t kBelowNormal = 2;

// The value is in milliseconds: CheckDeadSessions divides a difference of two such values by 1000
// to get seconds.
int64_t Now() {
    return CurrentTimestampValue(false);
}

// Random bytes from the system's source.
std::string RandomSecret() {
    std::string Secret(BVX_RECONNECT_SECRET_SIZE, '\0');
    size_t Filled = 0;
    // getrandom may return fewer bytes than asked for, so the loop goes on from Filled until the
    // whole secret is there. A call interrupted by a signal is repeated; another failure raises,
    // so no session gets a partly zero secret.
    while (Filled < Secret.size()) {
        const ssize_t Got = getrandom(Secret.data() + Filled, Secret.size() - Filled, 0);
        if (Got < 0) {
            if (errno == EINTR) continue;
            throw platform::Exception("No random bytes for the session's secret");
        }
        Filled += static_cast<size_t>(Got);
    }
    return Secret;
}

// Equal texts, compared in a time that does not depend on where they differ.
bool SameSecret(const std::string& A, const std::string& B) {
    // Two empty texts count as different, so a session or key without a secret matches nothing.
    // Unequal lengths return early; only the contents are compared in even time.
    if (A.size() != B.size() || A.empty()) return false;
    uint8_t Difference = 0;
    // Differing bits are gathered with OR, so a later equal byte can't clear them: 0x61 against
    // 0x62 leaves 0x03, and the result stays nonzero to the end.
    for (size_t i = 0; i < A.size(); ++i)
        Difference |= static_cast<uint8_t>(static_cast<uint8_t>(A[i]) ^ static_cast<uint8_t>(B[i]));
    return Difference == 0;
}

// The text of a failure for a log record and a 505 message.
std::string FailureText(const std::exception& Error) {
    // An engine exception carries its message in ErrorMsg, so that is preferred to what().
    if (const auto* Engine = dynamic_cast<const EBVXException*>(&Error)) return Engine->ErrorMsg;
    return Error.what();
}

// Swallows whatever Body throws, including things not derived from std::exception. The destructors
// here depend on it, since an exception leaving a destructor ends the process.
void Quietly(const std::function<void()>& Body) {
    try {
        Body();
    } catch (...) {
        // Ending steps go on whatever one of them raises.
    }
}

}  // namespace

// ---- TBVXServerSessionManager -------------------------------------------------

TBVXServerSessionManager::TBVXServerSessionManager(TBVXServerEngineManager* AEngine, bool Lock)
    : TBVXMixedSessionManager(AEngine, Lock), Engine(AEngine) {
    // ConnectTime starts at the creation time, so a session not yet attached to a thread has an
    // age that CheckDeadSessions can measure.
    CreateTime = Now();
    ConnectTime = CreateTime;
    FInfo.ID = Handle;
    FInfo.Created = CreateTime;
    FInfo.LastConnected = CreateTime;
}

// Close runs first, while the overrides and fields of this class still exist. Then the reconnect
// key goes, so that ReattachSession refuses this ID, and a thread still attached has its SessionID
// cleared so that it won't look for the session when it ends. UnlockOnFree tells the registry
// whether the session is still locked and has to be unlocked as it leaves.
TBVXServerSessionManager::~TBVXServerSessionManager() {
    Quietly([this] { Close(); });
    {
        TBVXSectionGuard Guard(Engine->AttachLock);
        Engine->FKeys.erase(Handle);
        Engine->FDeadSessions.erase(Handle);
        if (Thread) Thread->SessionID = 0;
        Thread = nullptr;
    }
    // Out of the registry while this class is whole: a walk of the
    // registry never meets the session half destroyed.
    Quietly([this] { EngineManager->UnregisterSession(this, UnlockOnFree); });
}

// An active session returns at once, so the open event is raised once per opening. The names go
// into FInfo under AttachLock because GetServerSessionInfo copies them from other threads under
// the same lock; the event is raised after the lock is released.
void TBVXServerSessionManager::Open(const std::string& AClientID, const std::string& ASessionName,
                                    const std::string& ASessionDescription) {
    if (Active) return;
    TBVXMixedSessionManager::Open(AClientID, ASessionName, ASessionDescription);
    {
        TBVXSectionGuard Guard(Engine->AttachLock);
        FInfo.ID = Handle;
        FInfo.Name = SessionName;
        FInfo.Description = SessionDescription;
        FInfo.Process = ClientID;
    }
    Engine->DoServerSessionEvent(kOpen, this);
}

// The close event is raised even when the base class fails to close, and the failure then goes on
// to the caller. A session that is not active raises no event, so the destructor may call this
// after an earlier Close.
void TBVXServerSessionManager::Close() {
    if (!Active) return;
    try {
        TBVXMixedSessionManager::Close();
    } catch (...) {
        Engine->DoServerSessionEvent(kClose, this);
        throw;
    }
    Engine->DoServerSessionEvent(kClose, this);
}

// The base class checks the password and throws on failure, so neither FInfo.User nor the login
// event is touched by a failed attempt. The name is read back from the session rather than taken
// from the argument.
void TBVXServerSessionManager::Login(const std::string& UserName, const std::string& Password) {
    TBVXMixedSessionManager::Login(UserName, Password);
    std::string Name;
    GetCurrentUserName(Name);
    {
        TBVXSectionGuard Guard(Engine->AttachLock);
        FInfo.User = Name;
    }
    Engine->DoServerSessionEvent(kLogin, this);
}

void TBVXServerSessionManager::Logout() {
    // Without a logged in user there is nothing to do and no event, which lets RemoveLockedSession
    // call this for sessions in either state.
    if (!IsLoggedIn()) return;
    TBVXMixedSessionManager::Logout();
    {
        TBVXSectionGuard Guard(Engine->AttachLock);
        FInfo.User.clear();
    }
    Engine->DoServerSessionEvent(kLogout, this);
}

// Adds the connection's details to the event record that the base class has filled. They are read
// under AttachLock because Attach may be replacing them for a new connection.
void TBVXServerSessionManager::StampLogEvent() {
    TBVXMixedSessionManager::StampLogEvent();
    TBVXSectionGuard Guard(Engine->AttachLock);
    EventRecord->ThreadID = ClientThreadID;
    EventRecord->IPAddress = IPAddress;
    EventRecord->Encrypted = Encrypted;
}

// A session can't disconnect itself this way, as it is the one running the call. The engine
// returns false only when the ID isn't found; a failure while detaching is logged there and still
// counts as found.
void TBVXServerSessionManager::DisconnectSession(int32_t SessionID) {
    if (SessionID == Handle) RaiseCannotRemoveCurrent(SessionID);
    if (!Engine->DisconnectSession(SessionID)) RaiseSessionNotFound(SessionID);
}

void TBVXServerSessionManager::RemoveSession(int32_t SessionID) {
    if (SessionID == Handle) RaiseCannotRemoveCurrent(SessionID);
    if (!Engine->RemoveSession(SessionID)) RaiseSessionNotFound(SessionID);
}

void TBVXServerSessionManager::ResetSessionStatistics(int32_t SessionID) {
    if (SessionID == Handle) {
        ResetStatistics();
        return;
    }
    // The other session comes back locked, so both the normal path and the failure path below must
    // unlock it, or it would stay out of reach for everyone else.
    TBVXServerSessionManager* Other = Engine->FindServerSession(SessionID, true);
    if (!Other) RaiseSessionNotFound(SessionID);
    try {
        Other->ResetStatistics();
    } catch (...) {
        Engine->UnlockSession(Other);
        throw;
    }
    Engine->UnlockSession(Other);
}

// A server session has no cached updates manager, so callers must expect null.
std::unique_ptr<TBVXCachedUpdatesManager> TBVXServerSessionManager::CreateCachedUpdatesManager() {
    return nullptr;
}

std::unique_ptr<TBVXConfigLockManager> TBVXServerSessionManager::CreateConfigLockManager() {
    return std::make_unique<TBVXServerConfigLockManager>(Config.get(), this, FileManager);
}

int32_t TBVXServerSessionManager::GetConnectionID() {
    return ClientThreadID;
}

void TBVXServerSessionManager::DisconnectClient() {
    DisconnectConnection();
}

// Starts from the stored FInfo and lays the live connection values over it. Detach also sets
// ConnectTime, so for a session without a connection LastConnected is the moment it was lost, not
// the moment it was made.
bool TBVXServerSessionManager::GetServerSessionInfo(TBVXServerSessionInfo& Info) {
    TBVXSectionGuard Guard(Engine->AttachLock);
    Info = FInfo;
    Info.ID = Handle;
    Info.LastConnected = ConnectTime;
    Info.Connected = Thread != nullptr;
    Info.Encrypted = Encrypted;
    Info.IPAddress = IPAddress;
    return true;
}

// Closes the connection only. The session keeps its Thread pointer and counts as attached until
// Detach or the destructor clears it.
void TBVXServerSessionManager::DisconnectConnection() {
    TBVXSectionGuard Guard(Engine->AttachLock);
    if (Thread) Thread->CloseConnection();
}

int32_t TBVXServerSessionManager::GetClientThreadID() {
    return ClientThreadID;
}

void TBVXServerSessionManager::RaiseSessionNotFound(int32_t ID) {
    RaiseError(TBVXErrorMessage::SessionNotPresent, {platform::IntToStr(ID)});
}

void TBVXServerSessionManager::RaiseCannotRemoveCurrent(int32_t ID) {
    RaiseError(TBVXErrorMessage::SessionNotRemovable, {platform::IntToStr(ID)});
}

// Binds the session to a connection thread, for a new session as well as a returning one. The
// caller holds the session locked. Attaching the same thread again leaves the method altogether,
// without a log record or a connect event.
void TBVXServerSessionManager::Attach(TBVXServerThread* AThread) {
    {
        TBVXSectionGuard Guard(Engine->AttachLock);
        if (Thread == AThread) return;
        // A session moved from another connection: that thread forgets it,
        // so that its end leaves the session with its new connection.
        if (Thread) Thread->SessionID = 0;
        // Both directions of the tie change under one hold of AttachLock, so no other thread sees
        // a session pointing to a thread that doesn't point back. Leaving FDeadSessions in the
        // same step keeps a returning session out of the count of sessions without a connection.
        AThread->SessionID = Handle;
        Thread = AThread;
        Engine->FDeadSessions.erase(Handle);
        IPAddress = AThread->IPAddress;
        ClientThreadID = AThread->ClientThreadID;
        Encrypted = AThread->Encrypted;
        ConnectTime = Now();
    }
    // Only a session that went through Detach has saved handlers. Without the flag, a first
    // Attach, or a move straight from one live connection to another, would overwrite the current
    // handlers with empty ones.
    if (FEventsSaved) {
        OnLogin = FDetachedEvents.OnLogin;
        OnProgress = FDetachedEvents.OnProgress;
        OnStatusMessage = FDetachedEvents.OnStatusMessage;
        OnLogMessage = FDetachedEvents.OnLogMessage;
        OnScriptDebug = FDetachedEvents.OnScriptDebug;
        OnScriptDebugEnd = FDetachedEvents.OnScriptDebugEnd;
        FDetachedEvents = {};
        FEventsSaved = false;
    }
    Quietly([this] { LogEvent(kInformation, fcConnectSession, 0, std::string()); });
    Engine->DoServerSessionEvent(kConnect, this);
}

// Takes the session off its connection but keeps it open for a later Attach. A session without a
// thread returns at once, so the disconnect event is raised once per connection even if
// RemoveLockedSession calls this again.
void TBVXServerSessionManager::Detach() {
    if (!IsAttached()) return;
    // Logged before anything changes, so the record can still carry the Encrypted value of the
    // connection being left.
    Quietly([this] { LogEvent(kInformation, fcDisconnectSession, 0, std::string()); });
    // The handlers are put aside and cleared so that nothing calls them while there is no client.
    // Attach puts them back.
    FDetachedEvents = {OnLogin,      OnProgress,    OnStatusMessage,
                       OnLogMessage, OnScriptDebug, OnScriptDebugEnd};
    FEventsSaved = true;
    OnLogin = nullptr;
    OnProgress = nullptr;
    OnStatusMessage = nullptr;
    OnLogMessage = nullptr;
    OnScriptDebug = nullptr;
    OnScriptDebugEnd = nullptr;
    {
        TBVXSectionGuard Guard(Engine->AttachLock);
        if (Thread) {
            Thread->CloseConnection();
            // With SessionID at zero, DisconnectSessionOf returns at once when the thread ends,
            // and the session is not detached a second time.
            Thread->SessionID = 0;
        }
        // From here on ConnectTime marks the start of the time without a connection, which
        // CheckDeadSessions measures against the expiration.
        ConnectTime = Now();
        Encrypted = false;
        Thread = nullptr;
        Engine->FDeadSessions.insert(Handle);
    }
    Engine->DoServerSessionEvent(kDisconnect, this);
}

bool TBVXServerSessionManager::IsAttached() {
    TBVXSectionGuard Guard(Engine->AttachLock);
    return Thread != nullptr;
}

// The pointer may be out of date as soon as the lock is released. DisconnectSessionOf only
// compares it with its own thread and doesn't follow it.
TBVXServerThread* TBVXServerSessionManager::AttachedThread() {
    TBVXSectionGuard Guard(Engine->AttachLock);
    return Thread;
}

// ---- TBVXServerSystemSessionManager -------------------------------------------

TBVXServerSystemSessionManager::TBVXServerSystemSessionManager(TBVXEngineManager* AEngine,
                                                               bool Lock, bool AWithSystemTables)
    : TBVXMixedSessionManager(AEngine, Lock) {
    WithSystemTables = AWithSystemTables;
}

TBVXServerSystemSessionManager::~TBVXServerSystemSessionManager() {
    DropUser();
    Quietly([this] { Close(); });
}

std::unique_ptr<TBVXCachedUpdatesManager>
TBVXServerSystemSessionManager::CreateCachedUpdatesManager() {
    return nullptr;
}

std::unique_ptr<TBVXConfigLockManager> TBVXServerSystemSessionManager::CreateConfigLockManager() {
    return std::make_unique<TBVXServerConfigLockManager>(Config.get(), this, FileManager);
}

// Takes the administrator straight from the configuration, with no password involved. The read
// lock keeps the configuration in place while the user is looked up.
void TBVXServerSystemSessionManager::ActAsAdministrator() {
    ConfigManager->BeginRead();
    SetCurrentUser(Config->AdministratorUser);
    ConfigManager->EndRead();
}

// As with the administrator, no password is asked for. FindUser may throw, and the read lock has
// to be given back then too, or the configuration would stay locked for reading.
void TBVXServerSystemSessionManager::ActAsUser(const std::string& Name) {
    ConfigManager->BeginRead();
    try {
        SetCurrentUser(Config->Users->FindUser(Name, true));
    } catch (...) {
        ConfigManager->EndRead();
        throw;
    }
    ConfigManager->EndRead();
}

void TBVXServerSystemSessionManager::DropUser() {
    SetCurrentUser(nullptr);
}

// ---- TBVXServerJobThread ----------------------------------------------------------

TBVXServerJobThread::TBVXServerJobThread(TBVXServerEngineManager* AEngine, TBVXJob* AJob)
    : TBVXThread(true), Engine(AEngine), Job(AJob) {
    // The job's name, description and user are copied here because the configuration may drop the
    // job object while the thread runs. After this the Job pointer serves as a key into
    // FRunningJobs. A job without a user of its own runs as "System".
    FreeOnTerminate = true;
    JobName = AJob->Name;
    JobDescription = AJob->Description;
    TBVXUser* User = AJob->GetRunAsUser();
    RunAsUser = User ? User->Name : std::string("System");
}

TBVXServerJobThread::~TBVXServerJobThread() {
    // A thread deleted in mid-run is asked to end and waited for, so that Execute doesn't go on
    // using fields that are being destroyed.
    if (Started && !Finished) {
        Terminate();
        Quietly([this] { WaitFor(); });
    }
}

// Runs one job in a session of its own, under the job's user. The job is prepared again by name in
// that session; if that yields null, the scheduled job is marked so that RunDueJobs passes over
// it. Failures go to the server log, since nobody waits for a result.
void TBVXServerJobThread::Execute() {
    try {
        Session = std::make_unique<TBVXServerSystemSessionManager>(Engine, false, true);
        Session->Open(Engine->ServerClientID(), JobName, JobDescription);
        Session->ActAsUser(RunAsUser);
        if (TBVXJob* Prepared = Session->PrepareJob(JobName))
            Session->ExecuteJob(Prepared);
        else
            Engine->JobFailedToPrepare(Job);
        Session->DropUser();
        Session->Close();
    } catch (const std::exception& Error) {
        Engine->LogServerError(Error, fcExecuteJob);
    }
    // The session must be gone before JobEnded: once the last job is counted off, WaitForJobs
    // returns and DoStop goes on to take the engine apart.
    Quietly([this] { Session.reset(); });
    Engine->JobEnded(Job);
}

// ---- TBVXServerEngineManager ----------------------------------------------------

const TBVXServerEngineManager::ClassRef& TBVXServerEngineManager::ClassType() {
    static const ClassRef kClass("TBVXServerEngineManager", &TBVXEngineManager::ClassType(),
                                 []() -> std::unique_ptr<TBVXEngineManager> {
                                     // AfterConstruction is called on the finished object, as the
                                     // hooks at the end also do, so every way of making the
                                     // manager has to include it.
                                     auto Made = std::make_unique<TBVXServerEngineManager>();
                                     Made->AfterConstruction();
                                     return Made;
                                 });
    return kClass;
}

TBVXServerEngineManager::TBVXServerEngineManager()
    : Socket(std::make_unique<TBVXServerSocket>()),
      DeadSessionTimer(std::make_unique<TBVXThreadTimer>()),
      JobTimer(std::make_unique<TBVXThreadTimer>()) {}

TBVXServerEngineManager::~TBVXServerEngineManager() {
    Quietly([this] { Stop(); });
}

// Joins computer name and process ID: a computer "db1" and process 4120 give "db1:4120". The
// server's own sessions and its job sessions use it as their client ID.
std::string TBVXServerEngineManager::ServerClientID() {
    return Environment->GetComputerName() + ":" + platform::IntToStr(Environment->GetProcessID());
}

// The order matters. The log session comes first because StartServer writes to the log; the socket
// opens next; the job session is opened before the job timer is switched on, because RunDueJobs
// works through that session.
void TBVXServerEngineManager::DoStart() {
    TBVXEngineManager::DoStart();
    {
        auto Log = std::make_unique<TBVXServerSystemSessionManager>(this, false, false);
        Log->Open(ServerClientID(), "LogManager", "Log Manager Session");
        Log->ActAsAdministrator();
        // Opening the session is finished before LogLock is taken, which keeps the lock order of
        // registry first and log second. The lock covers only the handover to LogServerEvent.
        TBVXSectionGuard Guard(LogLock);
        LogManagerSession = std::move(Log);
    }
    StartServer();
    DeadSessionTimer->SetOnTimer([this](platform::TObject*) { CheckDeadSessions(); });
    // The interval is set in seconds and the timer counts milliseconds: 30 becomes 30000.
    DeadSessionTimer->SetInterval(ServerDeadSessionInterval * 1000);
    DeadSessionTimer->SetEnabled(true);
    JobManagerSession = std::make_unique<TBVXServerSystemSessionManager>(this, false, false);
    JobManagerSession->Open(ServerClientID(), "JobManager", "Job Manager Session");
    JobManagerSession->ActAsAdministrator();
    // A job object the configuration lets go is no longer marked by the
    // run that started it.
    auto Previous = JobManagerSession->Config->ObjectRemoved;
    JobManagerSession->Config->ObjectRemoved = [this, Previous](TBVXConfigObject* Object) {
        if (auto* Gone = dynamic_cast<TBVXJob*>(Object)) {
            std::lock_guard<std::mutex> Guard(FJobsLock);
            // Only the mark is removed. FJobThreads stays as it is, because the thread that runs
            // the job is still alive and will count itself off in JobEnded.
            FRunningJobs.erase(std::remove(FRunningJobs.begin(), FRunningJobs.end(), Gone),
                               FRunningJobs.end());
        }
        // An earlier handler is called after this one, so whoever set it still hears of each
        // removed object.
        if (Previous) Previous(Object);
    };
    JobTimer->SetOnTimer([this](platform::TObject*) { RunDueJobs(); });
    // Due jobs are looked for once a minute, so a job may start up to about a minute after it
    // falls due.
    JobTimer->SetInterval(60000);
    JobTimer->SetEnabled(true);
}

// Undoes DoStart. Each step runs even if an earlier one failed, and the first failure is thrown
// again at the end, so one error doesn't leave timers, socket or sessions behind. The job timer
// goes off before the wait so that it starts no further jobs, and the log session goes after
// StopServer, which still writes to it.
void TBVXServerEngineManager::DoStop() {
    std::exception_ptr Failure;
    const auto Step = [&Failure](const std::function<void()>& Body) {
        try {
            Body();
        } catch (...) {
            if (!Failure) Failure = std::current_exception();
        }
    };
    Step([this] { JobTimer->SetEnabled(false); });
    if (JobManagerSession) {
        Step([this] { WaitForJobs(); });
        JobManagerSession->DropUser();
        Step([this] { JobManagerSession.reset(); });
    }
    Step([this] { DeadSessionTimer->SetEnabled(false); });
    Step([this] { StopServer(); });
    // The log session leaves under the log's lock and is freed after it:
    // freeing a session takes the registry, which comes before the log.
    std::unique_ptr<TBVXServerSystemSessionManager> Log;
    {
        TBVXSectionGuard Guard(LogLock);
        if (LogManagerSession) {
            LogManagerSession->DropUser();
            Log = std::move(LogManagerSession);
        }
    }
    Step([&Log] { Log.reset(); });
    Step([this] { TBVXEngineManager::DoStop(); });
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXServerEngineManager::DoServerSessionEvent(TBVXServerSessionEventType EventType,
                                                   TBVXServerSessionManager* Session) {
    // What a handler throws is swallowed, so it can't break the login, attach or close that raised
    // the event.
    if (!OnServerSessionEvent) return;
    Quietly([&] { OnServerSessionEvent(EventType, Session); });
}

// Does nothing when the socket is already open. Address, port, cache size and thread handler are
// set before Open, because connections may arrive as soon as the socket listens. A failure is
// logged and raised as CannotStart with the cause in its text.
void TBVXServerEngineManager::StartServer() {
    if (Socket->Active) return;
    try {
        Socket->SetAddress(ServerAddress);
        Socket->SetPort(ServerPort);
        Socket->SetThreadCacheSize(ServerThreadCacheSize);
        Socket->SetCreateThreadHandler(
            [this](TBVXServerSocketWrapper*, TBVXServerClientSocketWrapper* Wrapper,
                   TBVXServerClientThread*& Thread) { CreateConnectionThread(Wrapper, Thread); });
        Socket->Open();
        StartTime = Now();
        LogServerEvent(kInformation, fcStartServer, 0, std::string());
    } catch (const std::exception& Error) {
        const std::string Text = FormatErrorMessage(TBVXErrorMessage::CannotStart,
                                                    {"Brevantix", "server", FailureText(Error)});
        LogServerEvent(kError, fcStartServer, ErrorCodeOf(TBVXErrorMessage::CannotStart), Text);
        throw EBVXException(ErrorCodeOf(TBVXErrorMessage::CannotStart), Text);
    }
}

// Does nothing when the socket is not open, so DoStop may call it after a failed start. The stop
// record is written only once the socket has closed without an error.
void TBVXServerEngineManager::StopServer() {
    if (!Socket->Active) return;
    try {
        Socket->Close();
        LogServerEvent(kInformation, fcStopServer, 0, std::string());
    } catch (const std::exception& Error) {
        const std::string Text = FormatErrorMessage(TBVXErrorMessage::CannotStop,
                                                    {"Brevantix", "server", FailureText(Error)});
        LogServerEvent(kError, fcStopServer, ErrorCodeOf(TBVXErrorMessage::CannotStop), Text);
        throw EBVXException(ErrorCodeOf(TBVXErrorMessage::CannotStop), Text);
    }
}

int32_t TBVXServerEngineManager::GetListeningPort() {
    // Asked of the socket rather than taken from ServerPort, so it is the port really in use.
    return Socket->Wrapper->GetPort();
}

bool TBVXServerEngineManager::IsAddressAllowed(const std::string& IPAddress) {
    const auto Matches = [&IPAddress](const std::vector<std::string>& Masks) {
        return std::any_of(Masks.begin(), Masks.end(), [&IPAddress](const std::string& Mask) {
            return MatchMask(IPAddress, Mask, '\0', true);
        });
    };
    // An address has to match an authorized mask and no blocked one; on a match in both lists,
    // blocked wins. An empty authorized list admits nobody, as any_of over nothing is false, while
    // an empty blocked list blocks nobody.
    return Matches(ServerAuthorizedAddresses) && !Matches(ServerBlockedAddresses);
}

// Makes, opens and attaches a session for a new client and returns it still locked, so the caller
// has to unlock or free it. If a step fails, the session is freed, which also removes its key and
// its tie to the thread, and the error goes on.
TBVXServerSessionManager* TBVXServerEngineManager::CreateServerSession(
    TBVXServerThread* Thread, const TBVXConnectSessionCall& Call) {
    auto* Session = new TBVXServerSessionManager(this, true);
    try {
        Session->ReconnectSecret = RandomSecret();
        Session->Open(Call.ClientID, Call.SessionName, Call.SessionDescription);
        {
            TBVXSectionGuard Guard(AttachLock);
            // The key holds copies of what the client must show to come back, so ReattachSession
            // can judge a claim without finding or locking the session first.
            FKeys[Session->Handle] = {Call.ClientID, Call.SessionName, Call.ClientThreadID,
                                      Session->ReconnectSecret};
        }
        Session->Attach(Thread);
        Session->KeepTablesOpen = Call.KeepTablesOpen;
        Session->RecordLockProtocol = Call.RecordLockProtocol;
        Session->RecordLockRetryCount = Call.RecordLockRetryCount;
        Session->RecordLockWaitTime = Call.RecordLockWaitTime;
        Session->RecordChangeDetection = Call.RecordChangeDetection;
        Session->ForceBufferFlush = Call.ForceBufferFlush;
        Session->SetProgressTimeInterval(Call.ProgressTimeInterval);
        // Clients with an older protocol don't have this setting applied; the session keeps its
        // default.
        if (Call.ClientVersion >= BVX_PROTOCOL_2_01)
            Session->SetAuxiliarySetting(Call.SessionSetting);
    } catch (...) {
        FreeSession(Session);
        throw;
    }
    return Session;
}

// ID 0 means no session, as in a thread's SessionID. The registry also holds the server's own log
// and job sessions; an ID of one of those gives null, and the lock just taken on it is released.
TBVXServerSessionManager* TBVXServerEngineManager::FindServerSession(int32_t ID, bool Lock) {
    if (ID == 0) return nullptr;
    TBVXEngineSessionManager* Found = nullptr;
    if (!FindSession(ID, Found, Lock, BVX_SERVER_LOCK_ATTEMPTS, BVX_SERVER_LOCK_WAIT, false, "", "",
                     0))
        return nullptr;
    auto* Server = dynamic_cast<TBVXServerSessionManager*>(Found);
    if (!Server && Lock) UnlockSession(Found);
    return Server;
}

// Always takes the lock, so a caller that gets a session must unlock it, free it or hand it on.
TBVXServerSessionManager* TBVXServerEngineManager::LockServerSession(int32_t ID) {
    if (ID == 0) return nullptr;
    TBVXEngineSessionManager* Found = nullptr;
    if (!FindSession(ID, Found, true, BVX_SERVER_LOCK_ATTEMPTS, BVX_SERVER_LOCK_WAIT, true, "", "",
                     0))
        return nullptr;
    auto* Server = dynamic_cast<TBVXServerSessionManager*>(Found);
    if (!Server) UnlockSession(Found);
    return Server;
}

// Gives a client its old session back on a new connection. The claim is first checked against the
// stored key under AttachLock, then the session is found and locked, then its secret is compared
// once more. Every refusal returns false without saying which check failed.
bool TBVXServerEngineManager::ReattachSession(TBVXServerThread* Thread, int32_t ID, int32_t Count,
                                              const std::string& Proof) {
    if (ID == 0) return false;
    std::string Secret;
    {
        // Nothing of a session is touched, its connection least of all,
        // before the client has proved that it knows the password.
        TBVXSectionGuard Guard(AttachLock);
        auto Key = FKeys.find(ID);
        if (Key == FKeys.end()) return false;
        TReconnectKey& K = Key->second;
        // The count must rise with each attempt, so a proof can't be used twice: after a LastCount
        // of 3, a 3 is refused unread, while 4 or 7 goes on to the proof, which is computed over
        // the ID and that same count.
        if (Count <= K.LastCount ||
            !SameSecret(
                MakeReconnectProof(Settings->EncryptionPasswordDigest(), K.Secret, ID, Count),
                Proof))
            return false;
        // The count is used up as soon as the proof holds, even if the names or the client thread
        // below don't match.
        K.LastCount = Count;
        if (!SameTextCI(K.ClientID, Thread->ClientID) ||
            !SameTextCI(K.SessionName, Thread->SessionName) ||
            K.ClientThreadID != Thread->ClientThreadID)
            return false;
        // K refers into FKeys and must not be used after the lock is released, so the secret is
        // copied out for the later comparison.
        Secret = K.Secret;
    }
    TBVXEngineSessionManager* Found = nullptr;
    // The search may wait for the session's lock, so AttachLock is already released: the holder of
    // that session may need AttachLock itself, for instance to detach, and the two would wait for
    // each other.
    if (!FindSession(ID, Found, true, BVX_SERVER_LOCK_ATTEMPTS, BVX_SERVER_LOCK_WAIT, true,
                     Thread->ClientID, Thread->SessionName, Thread->ClientThreadID))
        return false;
    auto* Server = dynamic_cast<TBVXServerSessionManager*>(Found);
    // The number may have been given to another session meanwhile.
    if (!Server || !SameSecret(Server->ReconnectSecret, Secret)) {
        UnlockSession(Found);
        return false;
    }
    try {
        Server->Attach(Thread);
    } catch (...) {
        UnlockSession(Found);
        throw;
    }
    UnlockSession(Found);
    return true;
}

// The caller must hold the session locked; UnlockOnFree passes that lock to the registry to
// release. The pointer is invalid afterwards.
void TBVXServerEngineManager::FreeSession(TBVXServerSessionManager* Session) {
    Session->UnlockOnFree = true;
    delete Session;
}

// Takes over the caller's lock. Session is set to null before the session is freed or unlocked, so
// a caller that catches an error can tell: not null means it still holds the lock and must release
// it, null means it must leave the session alone.
void TBVXServerEngineManager::DetachLockedSession(TBVXServerSessionManager*& Session) {
    Session->Detach();
    // Without its connection a session that never logged in is of no use.
    if (!Session->IsLoggedIn()) {
        TBVXServerSessionManager* Leaving = Session;
        Session = nullptr;
        Quietly([Leaving] { Leaving->Close(); });
        FreeSession(Leaving);
    } else if (BeyondKeptDeadSessions(Session)) {
        // More sessions without a connection than are kept: this one goes
        // now rather than at the next check, which would remove it too.
        TBVXServerSessionManager* Removed = Session;
        Session = nullptr;
        RemoveLockedSession(Removed, fcCloseSession);
    } else {
        TBVXServerSessionManager* Kept = Session;
        Session = nullptr;
        UnlockSession(Kept);
    }
}

bool TBVXServerEngineManager::BeyondKeptDeadSessions(TBVXServerSessionManager* Session) {
    TBVXSectionGuard Guard(AttachLock);
    if (static_cast<int64_t>(FDeadSessions.size()) <= ServerMaxDeadSessions) return false;
    // The check keeps the lowest IDs: this one goes when the kept number of
    // lower ones is there.
    const auto At = FDeadSessions.find(Session->Handle);
    // The position in the set is the number of lower IDs. With two kept and sessions 5, 8 and 11
    // in the set, 11 has two before it and goes, while 5 and 8 stay.
    return At != FDeadSessions.end() &&
           std::distance(FDeadSessions.begin(), At) >= ServerMaxDeadSessions;
}

// False means that there was no such session. A failure on the way is logged and still gives true,
// so the caller doesn't report a session as missing that was there.
bool TBVXServerEngineManager::DisconnectSession(int32_t ID) {
    if (ID == 0) return false;
    TBVXServerSessionManager* Session = nullptr;
    try {
        Session = LockServerSession(ID);
        if (!Session) return false;
        DetachLockedSession(Session);
    } catch (const std::exception& Error) {
        LogServerError(Error, fcDisconnectSession);
        if (Session) UnlockSession(Session);
    }
    return true;
}

// The counterpart of DisconnectSession for a connection that ends by itself. The ID is read before
// the session is locked, so the session may have moved in between; that is why the attached thread
// is compared again under the session's lock.
void TBVXServerEngineManager::DisconnectSessionOf(TBVXServerThread* Thread) {
    const int32_t ID = Thread->SessionID;
    if (ID == 0) return;
    TBVXServerSessionManager* Session = nullptr;
    try {
        Session = FindServerSession(ID, true);
        if (!Session) return;
        // Moved to another connection meanwhile: it stays there.
        if (Session->AttachedThread() != Thread) {
            UnlockSession(Session);
            return;
        }
        DetachLockedSession(Session);
    } catch (const std::exception& Error) {
        LogServerError(Error, fcDisconnectSession);
        if (Session) UnlockSession(Session);
    }
}

// Ends a locked session for good: log out, detach, close, free. If a step throws, the remaining
// ones are skipped and the error is logged, but the session is still freed, and its destructor
// closes it and clears its thread. The caller must not touch the pointer afterwards.
void TBVXServerEngineManager::RemoveLockedSession(TBVXServerSessionManager* Session,
                                                  int32_t FunctionCode) {
    try {
        Session->Logout();
        Session->Detach();
        Session->Close();
    } catch (const std::exception& Error) {
        LogServerError(Error, FunctionCode);
    }
    FreeSession(Session);
}

bool TBVXServerEngineManager::RemoveSession(int32_t ID) {
    TBVXServerSessionManager* Session = nullptr;
    try {
        Session = LockServerSession(ID);
    } catch (const std::exception& Error) {
        LogServerError(Error, fcCloseSession);
        // An error while locking says nothing about whether the session exists, so it is logged
        // and not reported as "not found".
        return true;
    }
    if (!Session) return false;
    RemoveLockedSession(Session, fcCloseSession);
    return true;
}

void TBVXServerEngineManager::LogServerError(const std::exception& Error, int32_t FunctionCode) {
    const auto* Engine = dynamic_cast<const EBVXException*>(&Error);
    // Only engine exceptions carry an error code; others are logged under 9999.
    LogServerEvent(kError, FunctionCode, Engine ? Engine->ErrorCode : 9999, FailureText(Error));
}

void TBVXServerEngineManager::LogServerEvent(int32_t Category, int32_t FunctionCode,
                                             int32_t ErrorCode, const std::string& Text) {
    // Holding the lock for the whole call keeps DoStop from taking the log session away in the
    // middle of a record. Before the log session exists and after it is gone, events are dropped
    // silently, and a failure to log never reaches the caller.
    TBVXSectionGuard Guard(LogLock);
    if (!LogManagerSession) return;
    Quietly([&] { LogManagerSession->LogEvent(Category, FunctionCode, ErrorCode, Text); });
}

void TBVXServerEngineManager::CreateConnectionThread(TBVXServerClientSocketWrapper* Wrapper,
                                                     TBVXServerClientThread*& Thread) {
    auto* Made = new TBVXServerThread(this, Wrapper);
    // The priority is set before Resume, so the thread doesn't begin its work at the default one.
    Made->SetPriority(kBelowNormal);
    Made->Resume();
    Thread = Made;
}

// Walks the sessions one at a time, each locked while it is looked at, and removes those without a
// connection that are too many or too old. The server's own sessions fail the cast and are just
// unlocked again.
void TBVXServerEngineManager::CheckDeadSessions() {
    int32_t ID = 0;
    int32_t Count = 0;
    for (;;) {
        TBVXEngineSessionManager* Each = nullptr;
        try {
            if (!GetNextSession(ID, Each, true, 10, 100, 0)) return;
        } catch (const std::exception& Error) {
            LogServerError(Error, fcCheckForDeadServerSessions);
            return;
        }
        auto* Session = dynamic_cast<TBVXServerSessionManager*>(Each);
        bool Locked = true;
        try {
            if (Session && !Session->IsAttached()) {
                ++Count;
                const int64_t Seconds = (Now() - Session->ConnectTime) / 1000;
                // Either limit is enough. The age is cut to whole seconds and must exceed the
                // expiration: with 300, a session goes at 301 seconds and not at 300.9. An
                // expiration of 0 turns the age limit off, but the limit on the number still
                // holds.
                if (Count > ServerMaxDeadSessions ||
                    (ServerDeadSessionExpiration > 0 && Seconds > ServerDeadSessionExpiration)) {
                    // Cleared before the call because RemoveLockedSession frees the session; the
                    // handler below must not unlock it after that.
                    Locked = false;
                    RemoveLockedSession(Session, fcCloseSession);
                    // After a removal the walk starts over and counts anew. With two kept and 5,
                    // 8, 11 and 14 unconnected, 11 is the third and goes; the next round counts 5
                    // and 8 again and removes 14; the round after that finds nothing more.
                    ID = 0;
                    Count = 0;
                    continue;
                }
            }
            Locked = false;
            UnlockSession(Each);
        } catch (const std::exception& Error) {
            LogServerError(Error, fcCheckForDeadServerSessions);
            if (Locked) UnlockSession(Each);
        }
    }
}

// Called by the job timer. The configuration's read lock is held for the whole walk so that the
// job list doesn't change under the index. Jobs only get started here and run on their own
// threads, so the lock isn't held for as long as they take.
void TBVXServerEngineManager::RunDueJobs() {
    if (!ServerRunJobs || !JobManagerSession) return;
    TBVXConfigManager& Manager = *JobManagerSession->ConfigManager;
    try {
        Manager.BeginRead();
    } catch (const std::exception& Error) {
        LogServerError(Error, fcExecuteJob);
        return;
    }
    try {
        TBVXJobs& Jobs = *JobManagerSession->Config->Jobs;
        for (int32_t i = 0; i < Jobs.Count; ++i) {
            TBVXJob* Job = Jobs.Item(i);
            // An empty ServerJobCategory lets jobs of all categories run; otherwise the category
            // must match, ignoring case.
            if (!ServerJobCategory.empty() && !SameTextCI(ServerJobCategory, Job->Category))
                continue;
            if (Job->Running || Job->FailedToPrepare || !Job->IsDue()) continue;
            StartJob(Job);
        }
    } catch (const std::exception& Error) {
        LogServerError(Error, fcExecuteJob);
    }
    Quietly([&Manager] { Manager.EndRead(); });
}

// The job is marked and counted before its thread exists. A thread that finishes very quickly thus
// finds its entry in JobEnded, and the next timer round sees Running and doesn't start the job
// twice.
void TBVXServerEngineManager::StartJob(TBVXJob* Job) {
    {
        std::lock_guard<std::mutex> Guard(FJobsLock);
        Job->Running = true;
        FRunningJobs.push_back(Job);
        ++FJobThreads;
    }
    try {
        auto* Thread = new TBVXServerJobThread(this, Job);
        Thread->SetPriority(kBelowNormal);
        Thread->Resume();
    } catch (...) {
        // No thread will report the end, so the mark and the count are taken back here; otherwise
        // WaitForJobs would wait forever.
        JobEnded(Job);
        throw;
    }
}

void TBVXServerEngineManager::WaitForJobs() {
    // Waiting under the lock: the last job thread has released it before
    // the manager (and the lock) may go.
    std::unique_lock<std::mutex> Guard(FJobsLock);
    // Returns at once when no job thread is running. The condition is checked again after each
    // wake-up, since JobEnded notifies for every job and not just the last.
    FJobsEnded.wait(Guard, [this] { return FJobThreads == 0; });
}

void TBVXServerEngineManager::JobFailedToPrepare(TBVXJob* Job) {
    std::lock_guard<std::mutex> Guard(FJobsLock);
    // The configuration may have dropped the job during the run, and its pointer is then no longer
    // in the list. Only a pointer still found there may be followed.
    if (std::find(FRunningJobs.begin(), FRunningJobs.end(), Job) != FRunningJobs.end())
        Job->FailedToPrepare = true;
}

// Called exactly once for each job counted in StartJob, by its thread or by StartJob itself on
// failure. The job object is touched only if it is still listed, but the count falls in either
// case, because it counts threads and not job objects.
void TBVXServerEngineManager::JobEnded(TBVXJob* Job) {
    std::lock_guard<std::mutex> Guard(FJobsLock);
    auto At = std::find(FRunningJobs.begin(), FRunningJobs.end(), Job);
    if (At != FRunningJobs.end()) {
        Job->Running = false;
        FRunningJobs.erase(At);
    }
    --FJobThreads;
    FJobsEnded.notify_all();
}

// ---- the engine component's hooks ----------------------------------------------

const TBVXServerEngineHooks& ServerEngineHooks() {
    static const TBVXServerEngineHooks Hooks{
        [](TBVXServerEngineEvent OnEvent) -> std::unique_ptr<TBVXEngineManager> {
            auto Server = std::make_unique<TBVXServerEngineManager>();
            Server->AfterConstruction();
            Server->OnServerSessionEvent = [OnEvent = std::move(OnEvent)](
                                               TBVXServerSessionEventType Kind,
                                               TBVXServerSessionManager* Session) {
                // The outside handler takes the session by reference, so an event without a
                // session is not passed on.
                if (Session) OnEvent(Kind, *Session, Session->UserObject);
            };
            return Server;
        },
        [](TBVXEngineManager& Manager, const TBVXServerEngineSettings& Settings) {
            auto* Server = dynamic_cast<TBVXServerEngineManager*>(&Manager);
            // A manager of another class is left unchanged, with no error.
            if (!Server) return;
            // Copying a setting doesn't restart anything. Address, port and cache size are used by
            // StartServer and the check interval by DoStart, while the session limits, address
            // masks and job settings are read each time they are needed and so take effect at the
            // next check.
            Server->ServerName = Settings.ServerName;
            Server->ServerDescription = Settings.ServerDescription;
            Server->ServerSessionTimeout = Settings.ServerSessionTimeout;
            Server->ServerDeadSessionInterval = Settings.ServerDeadSessionInterval;
            Server->ServerDeadSessionExpiration = Settings.ServerDeadSessionExpiration;
            Server->ServerMaxDeadSessions = Settings.ServerMaxDeadSessions;
            Server->ServerAuthorizedAddresses = Settings.ServerAuthorizedAddresses;
            Server->ServerBlockedAddresses = Settings.ServerBlockedAddresses;
            Server->ServerRunJobs = Settings.ServerRunJobs;
            Server->ServerJobCategory = Settings.ServerJobCategory;
            Server->ServerAddress = Settings.ServerAddress;
            Server->ServerPort = Settings.ServerPort;
            Server->ServerThreadCacheSize = Settings.ServerThreadCacheSize;
            Server->ServerEncryptedOnly = Settings.ServerEncryptedOnly;
        }};
    return Hooks;
}

}  // namespace dbengine
