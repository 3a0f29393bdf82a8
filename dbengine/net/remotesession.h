// The remote session: the client side of a session whose work runs on a
// database server. Every operation is one request over one TCP connection;
// the session connects and logs in, serves the server's call-backs while it
// waits for a reply, pings, reconnects with the application's consent and
// traces every message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/foundation/enginemanager.h"
#include "dbengine/net/commsmanager.h"
#include "dbengine/net/requests.h"

namespace dbengine {

class TBVXCachedUpdatesManager;
class TBVXClientSocketWrapper;
class TBVXCompressionManager;
class TBVXExprBuilder;
class TBVXExprParser;
class TBVXExprValidater;
class TBVXRemoteExprEvaluator;
class TBVXRemoteSessionManager;
class TBVXThreadTimer;

// TBVXRemoteSessionTrace: one traced message. Time is an engine timestamp
// (local time), Duration the transfer's milliseconds, Compression the
// header's compression word, ReplyCode -1 for an outgoing message, Size the
// message's bytes with its header (as sent, or after opening), Text the
// statement or table text of a request that carries one.
class TBVXRemoteSessionTrace : public platform::TObject {
  public:
    int64_t Time = 0;
    int32_t Duration = 0;
    int32_t Compression = 0;
    int32_t RequestCode = 0;
    int32_t ReplyCode = 0;
    int32_t Size = 0;
    std::string Text;

    // ---- virtual operations, in slot order ----
    virtual void Assign(const TBVXRemoteSessionTrace& Other);
    // Every field but Text.
    virtual bool Equals(const TBVXRemoteSessionTrace& Other) const;
    // Time as Int64, the five Int32 in the order above, Text as a string.
    virtual void SaveToStream(TBVXMemoryStream& Stream) const;
    // The same order; raises 601 for a stream that ends too soon.
    virtual void LoadFromStream(TBVXMemoryStream& Stream);

    // The function-code name of RequestCode ("Prepare Statement").
    std::string GetFunctionName() const;
};

// TBVXRemoteSessionEngineManagerSettings: the remote session's copy of the
// engine settings; a change is refused (408) only while the owning session
// is open, so the remote signature and password can be set before Open.
class TBVXRemoteSessionEngineManagerSettings : public TBVXEngineManagerSettings {
  public:
    TBVXRemoteSessionEngineManagerSettings(TBVXEngineManager* AEngineManager,
                                           TBVXRemoteSessionManager* ASession);
    TBVXRemoteSessionManager* Session = nullptr;  // the owner
    void CheckNotActive(const std::string& Operation) override;
};

// TBVXRemoteCommsManager: the comms manager of a remote session; a
// time-out, progress and a lost connection go to the session. A handshake
// runs while NoEncryption is set.
class TBVXRemoteCommsManager : public TBVXCommsManager {
  public:
    TBVXRemoteCommsManager(TBVXEnvironment& AEnvironment, TBVXRemoteSessionManager* ASession,
                           TBVXCompressionManager& ACompressor,
                           const TBVXEngineManagerSettings& ASettings);

    TBVXRemoteSessionManager* Session = nullptr;  // the owner

    // StayConnected := false; outside a handshake the session is asked.
    void HandleTimeout(bool& StayConnected) override;
    void SendProgress(int32_t Bytes, int32_t Percent) override;
    void ReceiveProgress(int32_t Bytes, int32_t Percent) override;
    // 1100 during a handshake, else 1101 after disconnecting.
    [[noreturn]] void ConnectionLost(const std::string& Text) override;
};

// The events the session component sets.
using TBVXRemoteSessionTimeoutEvent = std::function<void(bool& StayConnected)>;
using TBVXRemoteSessionProgressEvent = std::function<void(int32_t NumBytes, int32_t PercentDone)>;
using TBVXRemoteSessionTraceEvent = std::function<void(const TBVXRemoteSessionTrace& Trace)>;
using TBVXRemoteSessionReconnectEvent =
    std::function<void(bool& Handled, bool& Continue, bool& StopAsking)>;

// TBVXRemoteSessionManager: one session on a server.
//
// Lifecycle: created (settings only) -> Open (resources made, connected
// after the handshake) -> Login (LoggedIn; the ping timer runs when
// RemotePing) -> requests -> Logout (timer stopped, request 4,
// disconnected) -> Close (disconnected, resources freed). A lost connection
// leaves Connected false and LoggedIn true; the next request (or ping)
// reconnects to the same server session, so what was open stays valid.
// Ownership: owns Settings, the connection's objects (socket, compressor,
// comms manager, trace records, ping timer), the compiler objects and the
// evaluator, and the database and store managers it opened (in the handle
// tables of the abstract session).
// Threading: requests run on the thread that uses the session and pings on
// the ping timer's thread; both take the session's lock in the engine's
// session table (a request with SessionLockAttempts tries 10 ms apart, a
// ping one try). Call-back handlers run with the lock released.
// Failures: the server's errors as EBVXException with its code, text, line
// and column; 1100 when no connection can be made, 1101 when it is lost
// (see SendAndWait), the silent abort once reconnecting was declined with
// StopAsking; 506 when the session's lock cannot be had. Close,
// CloseDatabase, CloseStore, Logout and Ping raise nothing.
class TBVXRemoteSessionManager : public TBVXEngineSessionManager {
  public:
    // Create(EngineManager, Lock): registered in the engine's session table;
    // Settings copied from the engine.
    TBVXRemoteSessionManager(TBVXEngineManager* AEngineManager, bool Lock);
    // Close, then Settings.
    ~TBVXRemoteSessionManager() override;

    // ---- fields, in order ----
    bool ResourcesCreated = false;
    int32_t ServerSessionID = 0;
    // What the connect reply gave, from which each reconnect proves that
    // it comes from this session.
    std::string ReconnectSecret;
    // The count of the last reconnect sent: each attempt takes the next.
    int32_t ReconnectCount = 0;
    int32_t ThreadID = 0;
    int32_t SessionLockAttempts = 0;
    std::unique_ptr<TBVXRemoteSessionEngineManagerSettings> Settings;
    std::unique_ptr<TBVXCompressionManager> CompressionManager;
    std::unique_ptr<TBVXExprParser> Parser;
    std::unique_ptr<TBVXExprValidater> Validator;
    std::unique_ptr<TBVXExprBuilder> Builder;
    std::unique_ptr<TBVXRemoteExprEvaluator> Evaluator;
    int64_t ServerVersion = 0;
    int32_t ServerBuild = 0;
    std::string ServerTag;
    bool Connected = false;
    bool LoggedIn = false;
    bool StopAsking = false;
    // Set when this client answers a progress call-back with stop; a run
    // clears it when it starts.
    bool RunStopped = false;
    std::string RemoteHost;
    std::string RemoteAddress = "127.0.0.1";
    int32_t RemotePort = 12010;
    std::string RemoteService;
    bool RemoteTrace = false;
    std::unique_ptr<TBVXRemoteSessionTrace> RequestTrace;
    std::unique_ptr<TBVXRemoteSessionTrace> ReplyTrace;
    std::string UserName;
    std::unique_ptr<TBVXClientSocketWrapper> Socket;
    std::unique_ptr<TBVXRemoteCommsManager> Comms;
    bool RemoteEncryption = false;
    int32_t RemoteCompression = 0;
    int32_t RemoteTimeout = 180;
    bool RemotePing = true;
    int32_t RemotePingInterval = 60;
    bool Pinging = false;
    std::unique_ptr<TBVXThreadTimer> PingTimer;
    TBVXRemoteSessionTimeoutEvent OnRemoteTimeout;
    TBVXRemoteSessionProgressEvent OnRemoteSendProgress;
    TBVXRemoteSessionProgressEvent OnRemoteReceiveProgress;
    TBVXRemoteSessionTraceEvent OnRemoteTrace;
    TBVXRemoteSessionReconnectEvent OnRemoteReconnect;
    // The cache of this session's cursors' cached updates: started with the
    // session, stopped at its end.
    std::unique_ptr<TBVXCachedUpdatesManager> CachedUpdates;

    // ---- the abstract session's operations, in slot order ----
    // UserName when logged in, else Name unchanged.
    void GetCurrentUserName(std::string& Name) override;
    int32_t GetTickCount() override;
    int32_t TicksBetween(int32_t Start, int32_t Stop) override;
    // Base Open, CreateResources, StartSession; a failure undoes them.
    void Open(const std::string& AClientID, const std::string& ASessionName,
              const std::string& ASessionDescription) override;
    // Base Close; EndSession (what it raises is dropped); FreeResources.
    void Close() override;
    // 3: UserName is kept before the reply; LoggedIn and the ping timer
    // after it. The server may prompt through the login call-back.
    void Login(const std::string& AUserName, const std::string& Password) override;
    // 4, without a reply; then disconnected. Raises nothing.
    void Logout() override;
    void GetCollationName(int32_t Collation, std::string& Name) override;
    // 33: a TBVXRemoteDatabaseManager, open, in the Databases table.
    TBVXDatabaseManager* OpenDatabase(const std::string& Name, uint8_t LockKind) override;
    // Base CloseDatabase, 34, the manager freed; raises nothing.
    void CloseDatabase(TBVXDatabaseManager*& Database) override;
    // 38: a TBVXRemoteStoreManager, open, in the Stores table.
    TBVXStoreManager* OpenStore(const std::string& Name, uint8_t LockKind,
                                bool LocalOperation) override;
    // Base CloseStore, 39, the manager freed; raises nothing.
    void CloseStore(TBVXStoreManager*& Store) override;

    // ---- virtual operations added, in slot order ----
    // OnRemoteTimeout when set, else StayConnected := false.
    virtual void DoRemoteTimeout(bool& StayConnected);
    // The progress events unless a ping runs.
    virtual void DoRemoteSendProgress(int32_t NumBytes, int32_t PercentDone);
    virtual void DoRemoteReceiveProgress(int32_t NumBytes, int32_t PercentDone);
    virtual void DoRemoteTrace(const TBVXRemoteSessionTrace& Trace);
    // OnRemoteReconnect's Handled (false without a handler).
    virtual bool DoRemoteReconnect(bool& Continue, bool& AStopAsking);
    // 1100 "A connection to the server at '<server>' cannot be established
    // ('<Message>')".
    [[noreturn]] virtual void RaiseConnectError(const std::string& Message);
    // "The connection to the server at '<server>' has been lost
    // ('<Message>')": silently (the abort) without disconnecting, else
    // after Disconnect as 1101.
    [[noreturn]] virtual void RaiseConnectionLost(const std::string& Message, bool Silent);
    virtual void StartSession();  // Connect, then the cached updates started
    // The cached updates stopped; Disconnect in every case.
    virtual void EndSession();

    // ---- the settings the session component changes while open ----
    // Only while not connected.
    void SetRemoteEncryption(bool Value);
    void SetRemoteCompression(int32_t Value);
    void SetRemoteTimeout(int32_t Value);
    // True starts the ping timer (when logged in), false stops it.
    void SetRemotePing(bool Value);
    void SetRemotePingInterval(int32_t Value);

    // ---- the request cycle (used by the remote managers) ----
    // RemoteHost when set, else RemoteAddress.
    std::string GetServerText() const;
    // ReconnectWithConsent when not connected.
    void EnsureConnected();
    // Sends the finished current message and waits for its reply, serving
    // call-backs. A request that did not leave whole is sent again once
    // after a consented reconnection; one that left whole is never sent
    // again: the session reconnects (with consent) so that it stays usable
    // and the request raises 1101. A wait that times out raises 1101.
    void SendAndWait(const std::string& Text);
    // Raises the reply's failure; nothing for code 0.
    void CheckReplyError();
    // The whole request cycle of Call: the session's lock, EnsureConnected,
    // the message, SendAndWait, CheckReplyError and the reply's fields read
    // into Call; the lock released in every case.
    template <class C>
    void Perform(C& Call, const std::string& Text = std::string()) {
        TLockedRequest Locked(*this);
        EnsureConnected();
        Comms->BeginMessage(C::Code);
        WriteRequest(Comms->CurrentMessage(), Call, ServerVersion);
        Comms->FinishMessage();
        SendAndWait(Text);
        CheckReplyError();
        ReadReply(*Comms->ReceiveMsg, Call, ServerVersion);
    }

    // The connection: Connect (2), Reconnect (5), Disconnect.
    void Connect();
    void Reconnect();
    void ReconnectWithConsent();
    void Disconnect();
    // Run by the ping timer: request 800 when the session's lock is free.
    void Ping();

  private:
    // Takes the session's lock for a request and releases it when it goes.
    class TLockedRequest {
      public:
        explicit TLockedRequest(TBVXRemoteSessionManager& ASession);
        ~TLockedRequest();
        TLockedRequest(const TLockedRequest&) = delete;
        TLockedRequest& operator=(const TLockedRequest&) = delete;

      private:
        TBVXRemoteSessionManager& Session;
    };

    void CreateResources();
    void FreeResources() noexcept;
    void StartPingTimer();
    void StopPingTimer();
    // Sends the current message and traces it.
    void SendRequest(const std::string& Text);
    // Receives until a reply arrives (true), serving call-backs; false when
    // the wait was given up.
    bool ReceiveReply();
    // Sends the handshake message and reads its reply (1100 or 1101 when
    // that fails).
    void Handshake();
    void TraceRequest(const std::string& Text);
    void TraceReply();
    // The call-backs: read, the session's handler with the lock released,
    // the answer.
    void HandleCallback(int32_t Code);
    void ServeCallback(int32_t Code);
    template <class C>
    void Answer(C& Callback);
    // The peer version requests are written for: the server's once known.
    int64_t PeerVersion() const;
};

}  // namespace dbengine
