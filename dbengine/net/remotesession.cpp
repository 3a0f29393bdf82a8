// The remote session: handshake, login, the request cycle with its
// call-backs, reconnection, ping and trace.
#include "dbengine/net/remotesession.h"

#include "dbengine/access/cachedupdates.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/threads.h"
#include "dbengine/net/remotedatabase.h"
#include "dbengine/net/remoteevaluator.h"
#include "dbengine/net/socketwrappers.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "platform/net/sockets.h"

namespace dbengine {

namespace {

// Given as the reason in the 1101 error, both when a handshake goes unanswered and when an
// ordinary request's wait is given up.
constexpr const char* kTimedOut = "Timed out while receiving stream";
constexpr const char* kReconnectCancelled = "The reconnection was cancelled";
// Raised by CheckReplyError in place of the server's own failure text when a login fails on an
// encrypted session.
constexpr const char* kLoginIncorrect = "The user name or password is incorrect";
// The edition tag a client sends in its handshakes.
constexpr const char* kClientEditionTag = "BVXClient";
// Milliseconds between the attempts at the session's lock.
constexpr int32_t kLockWait = 10;

}  // namespace

// ---- TBVXRemoteSessionTrace ---------------------------------------------------

void TBVXRemoteSessionTrace::Assign(const TBVXRemoteSessionTrace& Other) {
    // Copies Text as well, which Equals leaves out, so two records that compare equal can still
    // differ in their text.
    Time = Other.Time;
    Duration = Other.Duration;
    Compression = Other.Compression;
    RequestCode = Other.RequestCode;
    ReplyCode = Other.ReplyCode;
    Size = Other.Size;
    Text = Other.Text;
}

bool TBVXRemoteSessionTrace::Equals(const TBVXRemoteSessionTrace& Other) const {
    return Time == Other.Time && Duration == Other.Duration && Compression == Other.Compression &&
           RequestCode == Other.RequestCode && ReplyCode == Other.ReplyCode && Size == Other.Size;
}

void TBVXRemoteSessionTrace::SaveToStream(TBVXMemoryStream& Stream) const {
    // The order is the format: LoadFromStream reads the fields back one after another with no tags
    // between them. A field added or moved here has to be added or moved there as well.
    Stream.WriteInt64(Time);
    Stream.WriteInteger(Duration);
    Stream.WriteInteger(Compression);
    Stream.WriteInteger(RequestCode);
    Stream.WriteInteger(ReplyCode);
    Stream.WriteInteger(Size);
    Stream.WriteString(Text);
}

void TBVXRemoteSessionTrace::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXFieldReader f(Stream, BVX_PROTOCOL_VERSION, 0);
    f.I64(Time);
    f.I32(Duration);
    f.I32(Compression);
    f.I32(RequestCode);
    f.I32(ReplyCode);
    f.I32(Size);
    f.Str(Text);
}

std::string TBVXRemoteSessionTrace::GetFunctionName() const {
    std::string Name;
    // The namespace is spelled out because this method's own name hides the free function that
    // looks the code up.
    dbengine::GetFunctionName(RequestCode, Name);
    return Name;
}

// ---- settings and comms manager -------------------------------------------------

TBVXRemoteSessionEngineManagerSettings::TBVXRemoteSessionEngineManagerSettings(
    TBVXEngineManager* AEngineManager, TBVXRemoteSessionManager* ASession)
    : TBVXEngineManagerSettings(AEngineManager), Session(ASession) {}

void TBVXRemoteSessionEngineManagerSettings::CheckNotActive(const std::string& Operation) {
    // Active decides, not Connected, so a session whose connection was lost still refuses changes
    // to its settings until it is closed. Without an owner nothing is refused.
    if (Session && Session->Active) RaiseEngineActive(Operation);
}

TBVXRemoteCommsManager::TBVXRemoteCommsManager(TBVXEnvironment& AEnvironment,
                                               TBVXRemoteSessionManager* ASession,
                                               TBVXCompressionManager& ACompressor,
                                               const TBVXEngineManagerSettings& ASettings)
    : TBVXCommsManager(AEnvironment, ACompressor, ASettings), Session(ASession) {}

void TBVXRemoteCommsManager::HandleTimeout(bool& StayConnected) {
    // The default is to give up. NoEncryption marks a handshake, in which the application is not
    // asked, so a server that never answers cannot hold up Connect or Reconnect for longer than
    // one time-out.
    StayConnected = false;
    if (!NoEncryption) Session->DoRemoteTimeout(StayConnected);
}

void TBVXRemoteCommsManager::SendProgress(int32_t Bytes, int32_t Percent) {
    Session->DoRemoteSendProgress(Bytes, Percent);
}

void TBVXRemoteCommsManager::ReceiveProgress(int32_t Bytes, int32_t Percent) {
    Session->DoRemoteReceiveProgress(Bytes, Percent);
}

void TBVXRemoteCommsManager::ConnectionLost(const std::string& Text) {
    // In a handshake the loss counts as a failure to connect (1100). Nothing is disconnected on
    // this path, because Connect and Reconnect do that in their own catch blocks.
    if (NoEncryption) Session->RaiseConnectError(Text);
    Session->RaiseConnectionLost(Text, false);
    // Both raise; an override that returns still ends the transfer.
    RaiseError(TBVXErrorMessage::ConnectionLost, {Session->GetServerText(), Text});
}

// ---- TBVXRemoteSessionManager ---------------------------------------------------

TBVXRemoteSessionManager::TLockedRequest::TLockedRequest(TBVXRemoteSessionManager& ASession)
    : Session(ASession) {
    // When the lock cannot be had, LockSession raises and the constructor does not complete. The
    // destructor then does not run, so a lock that was not taken is not released.
    Session.LockSession(Session.SessionLockAttempts, kLockWait);
}

TBVXRemoteSessionManager::TLockedRequest::~TLockedRequest() {
    Session.UnlockSession();
}

TBVXRemoteSessionManager::TBVXRemoteSessionManager(TBVXEngineManager* AEngineManager, bool Lock)
    : TBVXEngineSessionManager(AEngineManager, Lock) {
    // Made here rather than in CreateResources, so that the settings can be changed before Open
    // and outlast a Close. They start as a copy of the engine's, if there is an engine.
    Settings = std::make_unique<TBVXRemoteSessionEngineManagerSettings>(AEngineManager, this);
    if (AEngineManager) Settings->Assign(AEngineManager->Settings.get());
    // A tenth more than the time-out, divided by ten, in whole numbers: the default 180 gives (180
    // + 18) / 10 = 19 attempts.
    SessionLockAttempts = (RemoteTimeout + RemoteTimeout / 10) / 10;
}

TBVXRemoteSessionManager::~TBVXRemoteSessionManager() {
    // The session's databases, cursors and statements call back into this
    // session as they go (a cursor frees its server cursor): they go while
    // the session is whole, not from the base class's destructor.
    for (TBVXHandleObjects* Objects : {Scripts.get(), Procedures.get(), Statements.get(),
                                       Cursors.get(), Stores.get(), Databases.get()}) {
        // The try block sits inside the loop, so a failure in one table does not keep the later
        // ones from being freed. Databases come last, after the objects that may depend on them.
        try {
            if (Objects) Objects->FreeAll();
        } catch (...) {
            // A destructor passes nothing on.
        }
    }
    // A virtual call made in a destructor reaches this class's own Close, not an override in a
    // derived class.
    Close();
}

void TBVXRemoteSessionManager::GetCurrentUserName(std::string& Name) {
    // UserName is set before the server has accepted it, so it counts only once LoggedIn is true.
    // Otherwise the caller's text is left as it was.
    if (LoggedIn) Name = UserName;
}

int32_t TBVXRemoteSessionManager::GetTickCount() {
    // Ticks are carried as signed numbers, so a high count shows as negative: 4294967295 becomes
    // -1. TicksBetween casts back to unsigned before it subtracts, so compare ticks through it and
    // not directly.
    return static_cast<int32_t>(EngineManager->Environment->GetTickCount());
}

int32_t TBVXRemoteSessionManager::TicksBetween(int32_t Start, int32_t Stop) {
    return static_cast<int32_t>(EngineManager->Environment->ElapsedTicks(
        static_cast<uint32_t>(Start), static_cast<uint32_t>(Stop)));
}

void TBVXRemoteSessionManager::Open(const std::string& AClientID, const std::string& ASessionName,
                                    const std::string& ASessionDescription) {
    TBVXSessionManager::Open(AClientID, ASessionName, ASessionDescription);
    try {
        // From here on a failure at any step is undone below. If the base Open itself raises, it
        // lies outside the try block and nothing here is undone.
        CreateResources();
        StartSession();
    } catch (...) {
        try {
            // Copes with a half-made session: a missing cache is skipped, and Disconnect returns
            // at once when no connection was made.
            EndSession();
        } catch (...) {
            // The open's own failure is the one reported.
        }
        TBVXSessionManager::Close();
        FreeResources();
        throw;
    }
}

void TBVXRemoteSessionManager::Close() {
    // A ping under way ends before the connection goes.
    if (PingTimer) PingTimer->SetEnabled(false);
    TBVXSessionManager::Close();
    try {
        // Runs before FreeResources, because stopping the cached updates and disconnecting both
        // use objects that are freed there.
        EndSession();
    } catch (...) {
        // Closing raises nothing.
    }
    FreeResources();
}

void TBVXRemoteSessionManager::CreateResources() {
    // A second call while the resources exist changes nothing. The flag is set last, and a failure
    // part-way frees whatever had been made.
    if (ResourcesCreated) return;
    try {
        ThreadID = static_cast<int32_t>(EngineManager->Environment->GetThreadID());
        // Worked out again because RemoteTimeout may have been changed since the constructor ran.
        SessionLockAttempts = (RemoteTimeout + RemoteTimeout / 10) / 10;
        RequestTrace = std::make_unique<TBVXRemoteSessionTrace>();
        ReplyTrace = std::make_unique<TBVXRemoteSessionTrace>();
        Socket = std::make_unique<TBVXClientSocketWrapper>(platform::kInvalidSocket);
        CompressionManager = std::make_unique<TBVXCompressionManager>();
        // Needs the compression manager and the settings to exist already. The socket is only
        // attached later, by Connect or Reconnect.
        Comms = std::make_unique<TBVXRemoteCommsManager>(*EngineManager->Environment, this,
                                                         *CompressionManager, *Settings);
        // The three transfer settings chosen before Open reach the comms manager here, since their
        // setters had no comms manager to pass them to.
        Comms->Encrypted = RemoteEncryption;
        Comms->Compression = RemoteCompression;
        Comms->Timeout = RemoteTimeout;
        Parser = std::make_unique<TBVXExprParser>();
        Validator = std::make_unique<TBVXExprValidater>(true);
        Builder = std::make_unique<TBVXExprBuilder>();
        Evaluator = std::make_unique<TBVXRemoteExprEvaluator>(Settings->StandardNullBehavior());
        PingTimer = std::make_unique<TBVXThreadTimer>();
        // The cache of cached updates; a remote session is no local owner.
        CachedUpdates = std::make_unique<TBVXCachedUpdatesManager>(EngineManager, nullptr);
        ResourcesCreated = true;
    } catch (...) {
        FreeResources();
        throw;
    }
}

// Works from any partly built state, because resetting an empty pointer does nothing.
// CreateResources relies on this in its catch block, and so does a Close that follows another.
void TBVXRemoteSessionManager::FreeResources() noexcept {
    CachedUpdates.reset();
    PingTimer.reset();
    Parser.reset();
    Validator.reset();
    Builder.reset();
    Evaluator.reset();
    // The comms manager is detached and freed before the compression manager it was given and the
    // socket it was attached to.
    if (Comms && Comms->Attached) Comms->Detach();
    Comms.reset();
    CompressionManager.reset();
    Socket.reset();
    RequestTrace.reset();
    ReplyTrace.reset();
    Connected = false;
    ResourcesCreated = false;
}

void TBVXRemoteSessionManager::StartSession() {
    Connect();
    // Started only after the connection stands, so a failed Connect leaves no running cache
    // behind.
    if (CachedUpdates) CachedUpdates->Start();
}

void TBVXRemoteSessionManager::EndSession() {
    try {
        if (CachedUpdates) CachedUpdates->Stop();
    } catch (...) {
        // The connection goes even when the cache fails to stop. The failure is passed on
        // afterwards, and Close drops it.
        Disconnect();
        throw;
    }
    Disconnect();
}

// ---- settings while open ----

void TBVXRemoteSessionManager::SetRemoteEncryption(bool Value) {
    // A change is ignored while connected, because each handshake tells the server whether the
    // session is encrypted and both sides must keep to that until the connection ends.
    if (Connected) return;
    RemoteEncryption = Value;
    if (Comms) Comms->Encrypted = Value;
}

void TBVXRemoteSessionManager::SetRemoteCompression(int32_t Value) {
    RemoteCompression = Value;
    if (Comms && Connected) Comms->Compression = Value;
}

void TBVXRemoteSessionManager::SetRemoteTimeout(int32_t Value) {
    RemoteTimeout = Value;
    if (Comms && Connected) Comms->Timeout = Value;
}

void TBVXRemoteSessionManager::SetRemotePing(bool Value) {
    RemotePing = Value;
    // Before login this only stores the wish: StartPingTimer does nothing until LoggedIn is set,
    // and Login calls it again.
    if (Value)
        StartPingTimer();
    else if (PingTimer)
        PingTimer->SetEnabled(false);
}

void TBVXRemoteSessionManager::SetRemotePingInterval(int32_t Value) {
    RemotePingInterval = Value;
    // Only a running timer is restarted with the new interval. A stopped one stays stopped and
    // picks the value up when it is next started.
    if (PingTimer && PingTimer->Enabled()) {
        PingTimer->SetEnabled(false);
        StartPingTimer();
    }
}

// ---- events ----

void TBVXRemoteSessionManager::DoRemoteTimeout(bool& StayConnected) {
    // A handler that leaves StayConnected true lets the wait go on. False makes ReceiveReply
    // return false, which its callers turn into a lost connection.
    if (OnRemoteTimeout)
        OnRemoteTimeout(StayConnected);
    else
        StayConnected = false;
}

void TBVXRemoteSessionManager::DoRemoteSendProgress(int32_t NumBytes, int32_t PercentDone) {
    // Pings run on the timer's thread, so leaving their progress out also keeps this handler from
    // being called there on their account.
    if (OnRemoteSendProgress && !Pinging) OnRemoteSendProgress(NumBytes, PercentDone);
}

void TBVXRemoteSessionManager::DoRemoteReceiveProgress(int32_t NumBytes, int32_t PercentDone) {
    if (OnRemoteReceiveProgress && !Pinging) OnRemoteReceiveProgress(NumBytes, PercentDone);
}

void TBVXRemoteSessionManager::DoRemoteTrace(const TBVXRemoteSessionTrace& Trace) {
    if (OnRemoteTrace) OnRemoteTrace(Trace);
}

bool TBVXRemoteSessionManager::DoRemoteReconnect(bool& Continue, bool& AStopAsking) {
    bool Handled = false;
    // Continue only counts when the handler sets Handled. Unhandled, ReconnectWithConsent goes
    // ahead without asking.
    if (OnRemoteReconnect) OnRemoteReconnect(Handled, Continue, AStopAsking);
    return Handled;
}

std::string TBVXRemoteSessionManager::GetServerText() const {
    return RemoteHost.empty() ? RemoteAddress : RemoteHost;
}

void TBVXRemoteSessionManager::RaiseConnectError(const std::string& Message) {
    RaiseError(TBVXErrorMessage::ConnectFailed, {GetServerText(), Message});
}

void TBVXRemoteSessionManager::RaiseConnectionLost(const std::string& Message, bool Silent) {
    // The silent form is used when reconnecting has already been declined for good. The connection
    // is gone by then, so there is nothing to disconnect.
    if (Silent)
        RaiseAbort(
            FormatErrorMessage(TBVXErrorMessage::ConnectionLost, {GetServerText(), Message}));
    // Connected has to be false before the error goes out: SendAndWait and Logout look at it to
    // tell a lost connection from an error on one that still works.
    Disconnect();
    RaiseError(TBVXErrorMessage::ConnectionLost, {GetServerText(), Message});
}

// ---- connection ----

int64_t TBVXRemoteSessionManager::PeerVersion() const {
    // Until a connect reply has given the server's version, messages are written and read in this
    // client's own.
    return ServerVersion != 0 ? ServerVersion : BVX_PROTOCOL_VERSION;
}

void TBVXRemoteSessionManager::Disconnect() {
    // May be called repeatedly, as nested catch blocks do. LoggedIn is left alone, so the next
    // request knows to reconnect to the same server session.
    if (!Connected) return;
    if (Comms) Comms->Detach();
    if (Socket && Socket->Open) Socket->Close(Socket->Handle);
    Connected = false;
}

void TBVXRemoteSessionManager::Handshake() {
    // The caller has already built and finished the message. Any message that comes back counts as
    // the reply, so the caller must check its code.
    SendRequest("");
    if (!ReceiveReply()) RaiseConnectionLost(kTimedOut, false);
}

void TBVXRemoteSessionManager::Connect() {
    if (Connected) return;
    // Connect starts a new server session, so the identity, secret and count of an earlier one are
    // dropped. Reconnect, in contrast, depends on all three.
    StopAsking = false;
    ServerSessionID = 0;
    ReconnectSecret.clear();
    ReconnectCount = 0;
    try {
        Socket->Connect(RemoteHost, RemoteAddress, RemotePort, RemoteService);
    } catch (const platform::Exception& Failure) {
        RaiseConnectError(Failure.Message());
    }
    try {
        Comms->Attach(Socket.get());
        Connected = true;
        // Marks the handshake for the whole class: while it is set, ReceiveReply serves no
        // call-backs, a time-out is not put to the application and a lost connection is reported
        // as 1100. It must be cleared on every way out.
        Comms->NoEncryption = true;
        // Until its login is answered the server has no reason to send more.
        Comms->SetReceiveLimit(LoggedIn ? BVX_MESSAGE_RECEIVE_LIMIT : BVX_LOGIN_MESSAGE_LIMIT);
        TBVXConnectSessionCall Call;
        Call.EditionTag = kClientEditionTag;
        Call.Encrypted = RemoteEncryption;
        Call.ClientID = ClientID;
        Call.SessionName = SessionName;
        Call.SessionDescription = SessionDescription;
        Call.ClientThreadID = ThreadID;
        Call.KeepTablesOpen = KeepTablesOpen;
        Call.RecordLockProtocol = RecordLockProtocol;
        Call.RecordLockRetryCount = RecordLockRetryCount;
        Call.RecordLockWaitTime = RecordLockWaitTime;
        Call.RecordChangeDetection = RecordChangeDetection;
        Call.ForceBufferFlush = ForceBufferFlush;
        Call.ProgressTimeInterval = GetProgressTimeInterval();
        Call.SessionSetting = AuxiliarySetting;
        Comms->Encrypted = RemoteEncryption;
        Comms->BeginMessage(Call.Code);
        WriteRequest(Comms->CurrentMessage(), Call, BVX_PROTOCOL_VERSION);
        Comms->FinishMessage();
        Handshake();
        if (Comms->ReceiveMsg->Code != BVX_MESSAGE_REPLY_OK) CheckReplyError();
        ReadReply(*Comms->ReceiveMsg, Call, BVX_PROTOCOL_VERSION);
        // Kept for the life of the session: the version shapes later messages, and the session ID
        // and secret are what Reconnect identifies itself with.
        ServerVersion = Call.ServerVersion;
        ServerBuild = Call.ServerBuild;
        ServerTag = Call.ServerEditionTag;
        ServerSessionID = Call.ServerSessionID;
        ReconnectSecret = Call.ReconnectSecret;
        Comms->NoEncryption = false;
    } catch (...) {
        if (Comms) Comms->NoEncryption = false;
        // Connected was set before the handshake began, so it has to be taken back when the
        // handshake fails.
        Disconnect();
        throw;
    }
}

void TBVXRemoteSessionManager::Reconnect() {
    if (Connected) return;
    try {
        Socket->Connect(RemoteHost, RemoteAddress, RemotePort, RemoteService);
    } catch (const platform::Exception& Failure) {
        RaiseConnectError(Failure.Message());
    }
    // A request may already be finished and waiting in the current message when the connection is
    // found lost. The handshake below builds its own message there, so the request is set aside,
    // and it is put back on success and on failure alike. SendAndWait relies on this to send it
    // again without rebuilding it.
    Comms->SaveCurrentMessage();
    try {
        Comms->Attach(Socket.get());
        Connected = true;
        Comms->NoEncryption = true;
        TBVXReconnectSessionCall Call;
        Call.EditionTag = kClientEditionTag;
        Call.Encrypted = RemoteEncryption;
        Call.ClientID = ClientID;
        Call.SessionName = SessionName;
        Call.ClientThreadID = ThreadID;
        Call.ServerSessionID = ServerSessionID;
        // The count goes up before sending and is not taken back on failure, so no proof is made
        // twice for one session. If the first attempt sends 1 and fails, the next sends 2.
        Call.ReconnectCount = ++ReconnectCount;
        Call.ReconnectProof = MakeReconnectProof(Settings->EncryptionPasswordDigest(),
                                                 ReconnectSecret, ServerSessionID, ReconnectCount);
        Comms->BeginMessage(Call.Code);
        WriteRequest(Comms->CurrentMessage(), Call, BVX_PROTOCOL_VERSION);
        Comms->FinishMessage();
        Handshake();
        // Only the code is looked at, as there are no fields to take over: session ID, secret and
        // server version stay those from Connect.
        CheckReplyError();
        Comms->NoEncryption = false;
    } catch (...) {
        Comms->NoEncryption = false;
        Disconnect();
        Comms->RestoreCurrentMessage();
        throw;
    }
    Comms->RestoreCurrentMessage();
}

void TBVXRemoteSessionManager::ReconnectWithConsent() {
    // Set by the application's earlier answer. A handler that sets Continue false and StopAsking
    // true gets the ordinary 1101 this time, and from the next attempt on the silent abort without
    // being asked. A new Connect clears it.
    if (StopAsking) RaiseConnectionLost(kReconnectCancelled, true);
    bool Continue = true;
    // A ping reconnects without asking, since it runs on the timer's thread with no user waiting.
    // It still respects an earlier StopAsking.
    if (!Pinging) {
        if (!DoRemoteReconnect(Continue, StopAsking)) {
            Reconnect();
            return;
        }
    }
    if (!Continue) RaiseConnectionLost(kReconnectCancelled, false);
    StopAsking = false;
    Reconnect();
}

void TBVXRemoteSessionManager::EnsureConnected() {
    if (!Connected) ReconnectWithConsent();
}

// ---- the request cycle ----

void TBVXRemoteSessionManager::SendRequest(const std::string& Text) {
    // A connection the server has closed takes nothing whole: the request
    // has not left.
    if (!Connected || Socket->PeerClosed()) RaiseConnectionLost(BVX_SEND_ERROR_TEXT, false);
    Comms->SendMessage();
    // Traced after the transfer, because the record holds the time it took.
    TraceRequest(Text);
}

bool TBVXRemoteSessionManager::ReceiveReply() {
    for (;;) {
        // Checked on each round, since serving a call-back can end the connection.
        if (!Connected) RaiseConnectionLost(BVX_RECEIVE_ERROR_TEXT, false);
        bool StayConnected = true;
        Comms->ReceiveMessage(StayConnected);
        if (!StayConnected) return false;
        const int32_t Code = Comms->OpenReceivedMessage().Code;
        TraceReply();
        // A handshake holds no session lock and has no call-backs: whatever
        // comes is its reply.
        if (Comms->NoEncryption) return true;
        switch (Code) {
            case BVX_MESSAGE_LOGIN_PROMPT:
            case BVX_MESSAGE_PROGRESS:
            case BVX_MESSAGE_STATUS:
            case BVX_MESSAGE_LOG:
            case BVX_MESSAGE_DEBUGGER_STOPPED:
            case BVX_MESSAGE_DEBUGGER_FINISHED:
                // The answer is sent inside this call, then the loop waits again. With two
                // progress messages and then a result, this runs twice before true is returned.
                HandleCallback(Code);
                break;
            default:
                return true;
        }
    }
}

void TBVXRemoteSessionManager::SendAndWait(const std::string& Text) {
    bool Retried = false;
    // Runs at most twice. Say the server closed the connection while idle: SendRequest raises and
    // disconnects, the session reconnects, and the second round sends the same message. A second
    // loss raises.
    for (;;) {
        bool SentWhole = false;
        bool Replied = false;
        try {
            SendRequest(Text);
            // Divides the two kinds of loss. Before this point the request cannot have been
            // carried out whole, after it it may have been, and repeating it could apply a change
            // twice.
            SentWhole = true;
            Replied = ReceiveReply();
        } catch (const EBVXException&) {
            // An engine error with the connection still up (a damaged
            // message, a call-back handler's failure) is the request's own.
            if (Connected || Retried) throw;
            Retried = true;
            if (SentWhole) {
                // The server may have carried the request out: it is not
                // sent again, but the session is made usable again.
                ReconnectWithConsent();
                // Passes on the original loss. If the reconnection itself fails or is declined,
                // that error leaves instead.
                throw;
            }
            ReconnectWithConsent();
            continue;
        }
        // The connection is dropped because a late reply would otherwise be read as the answer to
        // the next request. This lies outside the try block, so reconnecting is left to that
        // request.
        if (!Replied) RaiseConnectionLost(kTimedOut, false);
        return;
    }
}

void TBVXRemoteSessionManager::CheckReplyError() {
    TBVXCommsMemoryStream& Reply = *Comms->ReceiveMsg;
    if (Reply.Code == BVX_MESSAGE_REPLY_OK) return;
    // The failure's body is not read in this case; the fixed text is raised instead.
    if (Reply.Code == ErrorCodeOf(TBVXErrorMessage::LoginFailed) && RemoteEncryption)
        RaiseError(TBVXErrorMessage::LoginFailed, {kLoginIncorrect});
    TBVXFailureReply Failure;
    Failure.Code = Reply.Code;
    ReadFailureReply(Reply, Failure, PeerVersion());
    RaiseFailureReply(Failure);
}

// ---- call-backs ----

template <class C>
void TBVXRemoteSessionManager::Answer(C& Callback) {
    // The answer replaces the request as the current message. That is acceptable because a request
    // that drew a call-back has left whole, and SendAndWait does not send it again.
    Comms->BeginMessage(C::AnswerCode);
    WriteReply(Comms->CurrentMessage(), Callback, PeerVersion());
    Comms->FinishMessage();
    SendRequest("");
}

void TBVXRemoteSessionManager::HandleCallback(int32_t Code) {
    try {
        ServeCallback(Code);
    } catch (const EBVXException& Error) {
        // A call-back that does not read is never answered: the server
        // waits for the answer, so the connection is out of step and goes.
        if (Error.ErrorCode == ErrorCodeOf(TBVXErrorMessage::ObjectCorrupt)) Disconnect();
        throw;
    }
}

void TBVXRemoteSessionManager::ServeCallback(int32_t Code) {
    TBVXMemoryStream& In = *Comms->ReceiveMsg;
    const int64_t Version = PeerVersion();
    // The application's handler runs with the session's lock released; the
    // lock is taken again before the answer, also when the handler raises.
    auto Unlocked = [&](const std::function<void()>& Handler) {
        // Each call-back is read in full before this point, so nothing is needed from the received
        // message once other threads can take the lock.
        UnlockSession();
        try {
            Handler();
        } catch (...) {
            LockSession(SessionLockAttempts, kLockWait);
            throw;
        }
        LockSession(SessionLockAttempts, kLockWait);
    };
    switch (Code) {
        case BVX_MESSAGE_LOGIN_PROMPT: {
            TBVXLoginPromptCallback Call;
            bool Readable = true;
            try {
                ReadRequest(In, Call, Version);
            } catch (const EBVXException&) {
                // A prompt enciphered under another password: answered
                // unhandled, so that the server refuses the login.
                Readable = false;
                Call = TBVXLoginPromptCallback();
            }
            // The answer starts out as what the prompt held, so a handler that changes only the
            // password sends the user name back as it came.
            Call.AnswerUserName = Call.UserName;
            Call.AnswerPassword = Call.Password;
            Call.AnswerContinue = Call.Continue;
            if (Readable)
                Unlocked([&] {
                    Call.Handled =
                        DoLogin(Call.AnswerUserName, Call.AnswerPassword, Call.AnswerContinue);
                });
            // A handled prompt may have changed the name Login stored, so the one actually
            // answered is kept.
            if (Call.Handled) UserName = Call.AnswerUserName;
            Answer(Call);
            break;
        }
        case BVX_MESSAGE_PROGRESS: {
            TBVXProgressCallback Call;
            ReadRequest(In, Call, Version);
            Unlocked([&] { Call.Continue = DoProgress(Call.PercentDone); });
            // Noted before the answer goes out, so the stop is remembered even if sending it
            // fails.
            if (!Call.Continue) RunStopped = true;
            Answer(Call);
            break;
        }
        case BVX_MESSAGE_STATUS:
        // Both messages have the same layout and the same answer. Only the handler differs, chosen
        // by Code.
        case BVX_MESSAGE_LOG: {
            TBVXStatusMessageCallback Call;
            ReadRequest(In, Call, Version);
            Unlocked([&] {
                if (Code == BVX_MESSAGE_STATUS)
                    DoStatusMessage(Call.Text);
                else
                    DoLogMessage(Call.Text);
            });
            Answer(Call);
            break;
        }
        case BVX_MESSAGE_DEBUGGER_STOPPED: {
            TBVXScriptBreakCallback Call;
            ReadRequest(In, Call, Version);
            Unlocked([&] {
                if (Call.ErrorCode == 0) {
                    DoScriptDebug(Call.Line, nullptr, false);
                } else {
                    // Lives only for the duration of the handler, which must copy whatever it
                    // wants to keep from the error.
                    const EBVXException Error(Call.ErrorCode, Call.ErrorMessage, Call.ErrorLine,
                                              Call.ErrorColumn);
                    DoScriptDebug(Call.Line, &Error, false);
                }
            });
            Answer(Call);
            break;
        }
        case BVX_MESSAGE_DEBUGGER_FINISHED: {
            TBVXScriptEndCallback Call;
            ReadRequest(In, Call, Version);
            Unlocked([&] { DoScriptDebugEnd(Call.Flag); });
            Answer(Call);
            break;
        }
        default:
            break;
    }
}

// ---- trace ----

void TBVXRemoteSessionManager::TraceRequest(const std::string& Text) {
    if (!RemoteTrace || !RequestTrace) return;
    TBVXRemoteSessionTrace& T = *RequestTrace;
    const TBVXCommsMemoryStream& Sent = *Comms->SendMsg;
    T.Time = CurrentTimestampValue(false);
    T.Duration = static_cast<int32_t>(Comms->GetSendTime());
    T.Compression = Sent.CompressionWord;
    T.RequestCode = Sent.Code;
    // Marks the record as outgoing, which is how a trace handler tells it from a reply.
    T.ReplyCode = -1;
    T.Size = static_cast<int32_t>(const_cast<TBVXCommsMemoryStream&>(Sent).GetSize());
    T.Text = Text;
    DoRemoteTrace(T);
}

void TBVXRemoteSessionManager::TraceReply() {
    if (!RemoteTrace || !RequestTrace) return;
    // The request's record is filled again, so RequestCode stays that of the last message sent.
    // After a call-back has been answered, that is the answer's code.
    TBVXRemoteSessionTrace& T = *RequestTrace;
    TBVXCommsMemoryStream& Received = *Comms->ReceiveMsg;
    T.Time = CurrentTimestampValue(false);
    T.Duration = static_cast<int32_t>(Comms->GetReceiveTime());
    T.Compression = Received.CompressionWord;
    T.ReplyCode = Received.Code;
    T.Size = static_cast<int32_t>(Received.GetSize());
    T.Text.clear();
    DoRemoteTrace(T);
}

// ---- session requests ----

void TBVXRemoteSessionManager::Login(const std::string& AUserName, const std::string& Password) {
    TLockedRequest Locked(*this);
    TBVXLoginToSessionCall Call;
    Call.UserName = AUserName;
    Call.Password = Password;
    UserName = AUserName;
    Comms->BeginMessage(Call.Code);
    WriteRequest(Comms->CurrentMessage(), Call, PeerVersion());
    Comms->FinishMessage();
    SendAndWait("");
    CheckReplyError();
    // Set only once the server has accepted, and before StartPingTimer, which does nothing without
    // it. The receive limit is raised at the same point, from the small one that Connect sets
    // before login.
    LoggedIn = true;
    Comms->SetReceiveLimit(BVX_MESSAGE_RECEIVE_LIMIT);
    StartPingTimer();
}

void TBVXRemoteSessionManager::Logout() {
    if (!LoggedIn) return;
    try {
        // Comes before LoggedIn is cleared, because StopPingTimer does nothing once it is false,
        // and before the lock is taken.
        StopPingTimer();
        TLockedRequest Locked(*this);
        try {
            auto Send = [&] {
                EnsureConnected();
                Comms->BeginMessage(fcLogoutFromSession);
                Comms->FinishMessage();
                // Only sent, never waited for, so SendAndWait with its resending cannot be used
                // and the single retry is written out below.
                SendRequest("");
            };
            try {
                Send();
            } catch (const EBVXException&) {
                // An error on a connection that still works is not retried. Only a lost one is
                // made again, after which the message is built afresh.
                if (Connected) throw;
                ReconnectWithConsent();
                Send();
            }
        } catch (...) {
            // The session ends logged out and disconnected all the same.
        }
        LoggedIn = false;
        Disconnect();
    } catch (...) {
        LoggedIn = false;
        Disconnect();
    }
}

void TBVXRemoteSessionManager::StartPingTimer() {
    if (!LoggedIn || !RemotePing || !PingTimer) return;
    PingTimer->SetOnTimer([this](platform::TObject*) { Ping(); });
    // The interval is passed on multiplied by 1000: the default 60 becomes 60000.
    PingTimer->SetInterval(RemotePingInterval * 1000);
    PingTimer->SetEnabled(true);
}

void TBVXRemoteSessionManager::StopPingTimer() {
    if (LoggedIn && PingTimer) PingTimer->SetEnabled(false);
}

void TBVXRemoteSessionManager::Ping() {
    try {
        // One try without waiting: when a request holds the lock, this ping is left out and the
        // timer's next turn tries again. Nothing was locked on this path, so nothing is unlocked.
        if (!TryLockSession(1, 0)) return;
    } catch (...) {
        return;
    }
    Pinging = true;
    try {
        // A connection the server closed is made again without asking.
        if (Connected && Socket->PeerClosed()) Disconnect();
        EnsureConnected();
        Comms->BeginMessage(fcPingServer);
        Comms->FinishMessage();
        // No reply is waited for, so the lock is held only briefly.
        SendRequest("");
    } catch (...) {
        // A ping raises nothing; the next request finds what is wrong.
    }
    // Cleared while the lock is still held, so the next request does not start with its progress
    // events and reconnect question switched off.
    Pinging = false;
    UnlockSession();
}

void TBVXRemoteSessionManager::GetCollationName(int32_t Collation, std::string& Name) {
    // Answered by the local engine without a request to the server.
    EngineManager->GetCollationName(static_cast<uint32_t>(Collation), Name);
}

TBVXDatabaseManager* TBVXRemoteSessionManager::OpenDatabase(const std::string& Name,
                                                            uint8_t LockKind) {
    TBVXOpenDatabaseCall Call;
    Call.Name = Name;
    Call.Flag = LockKind;
    Perform(Call, Name);
    // The unique pointer frees the manager if opening it or adding it to the table raises. It is
    // released to the caller only when both have succeeded.
    auto Made = std::make_unique<TBVXRemoteDatabaseManager>(this, Call.Handle);
    Made->Open(LockKind);
    Databases->Add(Made.get(), false);
    return Made.release();
}

void TBVXRemoteSessionManager::CloseDatabase(TBVXDatabaseManager*& Database) {
    if (!Database) return;
    // Kept before the base call, which takes the caller's pointer by reference. The steps below
    // use this copy.
    auto* Remote = static_cast<TBVXRemoteDatabaseManager*>(Database);
    try {
        TBVXSessionManager::CloseDatabase(Database);
    } catch (...) {
    }
    try {
        // Sent even if the base close failed, and its own failure does not stop the local manager
        // from being removed and freed.
        TBVXCloseDatabaseCall Call;
        Call.Handle = Remote->ServerHandle;
        Perform(Call);
    } catch (...) {
        // Closing raises nothing.
    }
    Databases->Remove(Remote, false);
    delete Remote;
    Database = nullptr;
}

TBVXStoreManager* TBVXRemoteSessionManager::OpenStore(const std::string& Name, uint8_t LockKind,
                                                      bool) {
    TBVXOpenStoreCall Call;
    Call.Name = Name;
    Call.Flag = LockKind;
    Perform(Call, Name);
    // Follows the same pattern as OpenDatabase: the server's handle is wrapped in a local manager
    // that is entered in the table before ownership passes on. The last parameter has no effect
    // here.
    auto Made = std::make_unique<TBVXRemoteStoreManager>(this, Call.Handle);
    Made->Open(LockKind);
    Stores->Add(Made.get(), false);
    return Made.release();
}

void TBVXRemoteSessionManager::CloseStore(TBVXStoreManager*& Store) {
    if (!Store) return;
    auto* Remote = static_cast<TBVXRemoteStoreManager*>(Store);
    try {
        TBVXSessionManager::CloseStore(Store);
    } catch (...) {
    }
    try {
        TBVXCloseStoreCall Call;
        Call.Handle = Remote->ServerHandle;
        Perform(Call);
    } catch (...) {
        // Closing raises nothing.
    }
    Stores->Remove(Remote, false);
    // The manager is freed and the caller's pointer cleared whatever happened above, so a second
    // call with the same variable returns at once.
    delete Remote;
    Store = nullptr;
}

}  // namespace dbengine
