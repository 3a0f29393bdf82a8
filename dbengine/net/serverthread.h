// The server's connection thread: the connect or reconnect handshake, the
// checks of encryption and address, then the request loop of one client
// connection with the handlers of the session, database, transaction, store
// and server information requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/threads.h"
#include "dbengine/net/commsmanager.h"
#include "dbengine/net/requestfields.h"
#include "dbengine/net/socketwrappers.h"

namespace dbengine {

class TBVXCursor;
class TBVXDatabaseManager;
class TBVXFieldReader;
class TBVXHandleObject;
class TBVXHandleObjects;
class TBVXLocalCursor;
class TBVXScriptManager;
class TBVXServerEngineManager;
class TBVXServerSessionManager;
class TBVXStoreManager;
struct TBVXConnectSessionCall;
struct TBVXWantFlags;

// TBVXServerThread: serves one client connection at a time; kept for the
// next one through the socket's thread cache.
//
// Ownership: owns its compressor and comms manager; the socket wrapper of
// the connection belongs to the base thread; Engine is borrowed and outlives
// the thread (the engine's stop ends every connection thread first).
// Threading: the request loop runs on the thread. SessionID is atomic and
// CloseConnection may be called from any thread (under the engine's
// AttachLock, while a session is attached to this thread).
// Failures: handler failures become failure replies and the connection stays
// open; transfer failures, silence and messages that cannot be opened end
// the connection without a reply. No exception leaves ClientExecute.
class TBVXServerThread : public TBVXServerClientThread {
  public:
    // Create(Engine, Client): suspended, with the comms manager over the
    // engine's environment and settings and its session time-out.
    TBVXServerThread(TBVXServerEngineManager* AEngine, TBVXServerClientSocketWrapper* AClient);
    ~TBVXServerThread() override;

    // ---- fields, in order ----
    TBVXServerEngineManager* Engine = nullptr;
    std::atomic<int32_t> SessionID{0};
    std::unique_ptr<TBVXCompressionManager> Compressor;
    std::unique_ptr<TBVXServerCommsManager> Comms;
    bool DisconnectAfterReply = false;
    int64_t ClientVersion = 0;
    int32_t ClientBuild = 0;
    std::string ClientTag;
    std::string IPAddress;
    std::string ClientID;
    std::string SessionName;
    std::string SessionDescription;
    int32_t ClientThreadID = 0;
    bool Encrypted = false;

    // ---- virtual operations ----
    // Resets the connection's state for a new client.
    virtual void OnAttach();
    // Ends the connection's session (DisconnectSessionOf).
    virtual void OnDetach();
    // Runs one request; Nested while a call-back answer is awaited.
    virtual void Dispatch(int32_t Code, bool Nested);
    void ClientExecute() override;

    // ---- operations ----
    void SendFailure(const std::exception& Error);
    void SendInvalidRequest();
    // Waits for the answer of a call-back, serving requests that arrive
    // meanwhile; true when the answer (9998 or 9999) is the current message.
    bool WaitForCallbackAnswer();
    // The session's login call-back while a login request runs.
    void LoginCallback(bool& Handled, std::string& UserName, std::string& Password, bool& Continue);
    // Closes the socket and detaches the comms manager (the thread's own).
    void Disconnect();
    // Closes the socket and releases a request waiting for the debugger; any
    // thread, under the engine's AttachLock.
    void CloseConnection();
    // Whether the connection's socket is open.
    bool ConnectionOpen();

    // ---- cursors, statements, procedures and scripts ----
    // What a script request waits on while the debugger runs.
    std::unique_ptr<TBVXEvent> DebugEvent;
    // The rows of the next row block (a request's value below 1 counts as
    // 1) and the block being assembled.
    int32_t RowsPerFetch = 1;
    TBVXRowBlock RowBuffer;
    // Signals DebugEvent, so that a request waiting for the debugger ends,
    // then terminates.
    void Terminate() override;
    // The run's call-backs: 9001 (Continue false when no answer came),
    // the connection check used instead when progress is not wanted, 9002
    // and 9003 (answers ignored, failures swallowed), 9004 and 9005. With
    // debugger notices off the two script call-backs send nothing and only
    // release the waiting request: at a stop (Release) and at the end.
    void ProgressCallback(int32_t Percent, bool& Continue);
    void ConnectionCheck(bool& Continue);
    void StatusCallback(const std::string& Text);
    void LogCallback(const std::string& Text);
    void ScriptBreakCallback(int32_t Line, const std::exception* Error, bool Release);
    void ScriptEndCallback(bool Flag);
    // Blocks on DebugEvent without time-out; ReleaseDebugWait signals it.
    void WaitForDebugger();
    void ReleaseDebugWait();
    // Clears the session's progress, status, log and two script handlers.
    static void ClearRunHandlers(TBVXServerSessionManager& Session);

  private:
    void ProcessRequest();
    bool HandleConnect();
    bool HandleReconnect();
    // The handshake's refusals (1105, 1104) under FunctionCode; true when the
    // connection may go on.
    bool CheckConnection(int32_t FunctionCode);
    void RefuseConnection(int32_t FunctionCode, int32_t Code, const std::string& Text);
    void HandleLogin(TBVXServerSessionManager& Session);
    void HandleLogout(TBVXServerSessionManager& Session);
    // The handlers of the session's requests; false for a code without one.
    bool HandleRequest(int32_t Code, TBVXServerSessionManager& Session);
    void HandleStoreRequest(int32_t Code, TBVXServerSessionManager& Session);
    // The open database or store of a handle; nullptr (the request ends with
    // 1103) when the session has none open under it.
    TBVXDatabaseManager* DatabaseOf(TBVXServerSessionManager& Session, int32_t Handle);
    TBVXStoreManager* StoreOf(TBVXServerSessionManager& Session, int32_t Handle);
    // Raised by a handler that met an unknown handle: ends in 1103.
    struct TInvalidRequest {};

    // The cursor requests (servercursors.cpp) and the statement, procedure
    // and script requests (serverstatements.cpp); false for other codes.
    bool HandleCursorRequest(int32_t Code, TBVXServerSessionManager& Session);
    bool HandleStatementRequest(int32_t Code, TBVXServerSessionManager& Session);
    // The served cursor of a handle; TInvalidRequest for any other.
    TBVXLocalCursor* CursorOf(TBVXServerSessionManager& Session, int32_t Handle);
    // Reads CursorPosition and puts the cursor on the client's row unless it
    // is marked positioned.
    void SyncCursorPosition(TBVXFieldReader& Fields, TBVXLocalCursor& Cursor);
    void ReadRowsPerFetch(TBVXFieldReader& Fields);
    void WriteCursorState(TBVXCursor& Cursor);
    // The block of up to RowsPerFetch rows from the current one (backward:
    // the rows before it read forward, the current one last); the cursor's
    // positioned mark is cleared and RowBuffer emptied, also on failure.
    void WriteRowBlock(TBVXLocalCursor& Cursor, bool Backward, bool RefreshFirst);
    // Takes Cursor over into the session's served cursors (its request row
    // made) and writes its description; a single 0 without a cursor.
    void WriteCursorOpen(TBVXServerSessionManager& Session, std::unique_ptr<TBVXCursor> Cursor);
    // The run's progress, status and log handlers by the want flags; with
    // Script also the two script handlers.
    void InstallRunHandlers(TBVXServerSessionManager& Session, const TBVXWantFlags& Want,
                            bool Script);
    // Set by a progress answer of False: the run's reply is a failure.
    std::atomic<bool> FRunStopped{false};
    // Whether the script call-backs send their notices to the client.
    std::atomic<bool> FDebugNotices{false};
    // Set while a request waits for the debugger: a control request that
    // arrives meanwhile runs on the debugger's thread and replies at once.
    std::atomic<bool> FDebugWaiting{false};
    // Set by a handler that freed the session.
    bool FSessionFreed = false;
};

}  // namespace dbengine
