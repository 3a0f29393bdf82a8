// The TCP transport under the client/server protocol: socket wrappers with
// blocking transfers straight into message buffers, the server's listening
// socket with its accept thread, its connections and a cache of connection
// threads, and the client and server socket objects with their settings.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/threads.h"
#include "platform/net/sockets.h"
#include "platform/system/object.h"

namespace dbengine {

// What a wrapper reports through OnSocketEvent.
enum class TBVXSocketEventKind : int32_t {
    seConnecting = 0,
    seConnected = 1,
    seClosing = 2,
    seListening = 3,
    seAccepted = 4,
};

// The transfer a wrapper reports a failure of through OnSocketError.
enum class TBVXSocketErrorKind : int32_t {
    eeSend = 1,
    eeReceive = 2,
};

// Raises the plain platform::Exception "Socket error: <text> (<code>), on API
// '<name>'" with the system's text of Code.
[[noreturn]] void RaiseSocketError(int32_t Code, const std::string& ApiName);

class TBVXSocketWrapper;
class TBVXServerSocketWrapper;
class TBVXServerClientSocketWrapper;
class TBVXServerClientThread;

using TBVXSocketEvent = std::function<void(TBVXSocketWrapper* Sender, TBVXSocketWrapper* Socket,
                                           TBVXSocketEventKind Kind)>;
using TBVXSocketErrorEvent =
    std::function<void(TBVXSocketWrapper* Sender, TBVXSocketWrapper* Socket,
                       TBVXSocketErrorKind Kind, int32_t& ErrorCode)>;

// TBVXSocketWrapper: one IPv4 stream socket handle in blocking mode.
//
// Ownership: the wrapper owns its handle and closes it in Close and in its
// destructor. Messages given to Send and Receive are borrowed for the call.
// Threading: Lock serialises Listen, Connect, Send, Receive, Close and
// GetPeerAddress; Receive holds it while the system blocks. Close first ends
// both directions of the handle without the lock, so that a transfer blocked
// on another thread returns and Close never waits for the peer. WaitReadable
// and PeerClosed take no Lock: they hold the handle (FHandleUsers) so that
// Close, which wakes them with its shutdown, closes it only once they are
// done with it. The events run on the thread of the operation that reports.
// Failures: socket calls raise RaiseSocketError with their name; Listen and
// Connect raise "Cannot listen on an open socket", "Socket already open",
// "Cannot create new socket" and "No socket address specified" (all plain
// platform::Exception) and leave no socket behind. A transfer that fails
// closes the socket before it raises.
class TBVXSocketWrapper : public platform::TObject {
  public:
    // Create(Handle): Open when Handle is a socket; address 0.0.0.0 port 0.
    explicit TBVXSocketWrapper(platform::TSocketHandle AHandle);
    // Clears both events, then closes the socket when open.
    ~TBVXSocketWrapper() override;
    TBVXSocketWrapper(const TBVXSocketWrapper&) = delete;
    TBVXSocketWrapper& operator=(const TBVXSocketWrapper&) = delete;

    // ---- fields, in order ----
    std::atomic<platform::TSocketHandle> Handle{platform::kInvalidSocket};
    std::atomic<bool> Open{false};
    // Family, port and address in network byte order; a listening wrapper
    // holds the address it is bound to (the port the system picked for 0).
    platform::TSocketAddress Address;
    TBVXSocketEvent OnSocketEvent;
    TBVXSocketErrorEvent OnSocketError;
    TBVXCriticalSection Lock{TBVXLockRank::lrSocket, "a connection's socket"};
    // The last error code a socket call gave.
    std::atomic<int32_t> LastError{0};

    // ---- virtual operations, in slot order ----
    // OnSocketEvent(this, Socket, Kind) when assigned.
    virtual void DoEvent(TBVXSocketWrapper* Socket, TBVXSocketEventKind Kind);
    // OnSocketError(this, Socket, Kind, ErrorCode) when assigned.
    virtual void DoError(TBVXSocketWrapper* Socket, TBVXSocketErrorKind Kind, int32_t& ErrorCode);
    // Takes a connection of a listening handle; nothing here.
    virtual void Accept(platform::TSocketHandle ListeningHandle);
    // Closes the socket when AHandle is this wrapper's own valid handle:
    // DoEvent(seClosing), closesocket, then closed (handle -1, address 0).
    virtual void Close(platform::TSocketHandle AHandle);

    // ---- operations ----
    // Listens on the address of Host, else Address, else any interface, at
    // Port or the port of Service, with a backlog of 5; reports seListening.
    void Listen(const std::string& AHost, const std::string& AAddress, int32_t APort,
                const std::string& AService);
    // Connects to Host, else Address (one of them is required), reporting
    // seConnecting and seConnected.
    void Connect(const std::string& AHost, const std::string& AAddress, int32_t APort,
                 const std::string& AService);
    // Move Count bytes between the socket and Message's buffer at its
    // position (which must hold them: Count <= Size - Position) and advance
    // the position by the bytes moved; answer that count, 0 when not open or
    // when the peer closed its end (receive). A failure: DoError, Close, and
    // unless the handler cleared the code, the socket error of "send" or
    // "recv"; with the code cleared the answer is -1.
    int32_t Send(TBVXMemoryStream& Message, int32_t Count);
    int32_t Receive(TBVXMemoryStream& Message, int32_t Count);
    // As Receive, taking only what has already arrived: kNothingArrived
    // instead of waiting when nothing has.
    int32_t ReceiveArrived(TBVXMemoryStream& Message, int32_t Count);
    static constexpr int32_t kNothingArrived = -2;
    // Whether a receive would not block within Milliseconds (data, the
    // peer's end, or a failure to be reported by the receive).
    bool WaitReadable(int32_t Milliseconds);
    // Whether the peer has closed its end (data waiting stays unread).
    bool PeerClosed();
    // The peer's dotted IPv4 address; "" when not open.
    std::string GetPeerAddress();
    // The port of Address in host byte order.
    int32_t GetPort() const;

    // The address of Host, else Address, else (not Required) any interface,
    // with the port of Service when one is given; into Address.
    void SetAddress(const std::string& AHost, const std::string& AAddress, bool Required,
                    int32_t APort, const std::string& AService);
    // Keeps the last error and raises the socket error of ApiName when
    // Result is not 0.
    void CheckSocketError(int32_t Result, const std::string& ApiName);

  private:
    int32_t Transfer(TBVXMemoryStream& Message, int32_t Count, TBVXSocketErrorKind Kind,
                     bool Arrived = false);
    // A new socket for Listen and Connect; raises when none can be made.
    void CreateHandle();
    // Closes the handle after a failed Listen or Connect, keeping the failure.
    void CloseAfterFailure();

  protected:
    // Held only around the handle's shutdown and its closing, so that the
    // shutdown never reaches a number the system has given to another handle.
    std::mutex FHandleLock;

  private:
    // Takes the handle for a call without Lock: the handle, or kInvalidSocket
    // when there is none. Each taken handle is given back by ReleaseHandle.
    platform::TSocketHandle TakeHandle();
    void ReleaseHandle();
    // Calls using the handle without Lock (WaitReadable, PeerClosed); the
    // handle is closed only when none is left. Under FHandleLock.
    int32_t FHandleUsers = 0;
    std::condition_variable FHandleFree;
};

// TBVXClientSocketWrapper: the socket of a remote session.
class TBVXClientSocketWrapper : public TBVXSocketWrapper {
  public:
    using TBVXSocketWrapper::TBVXSocketWrapper;
};

// TBVXServerClientSocketWrapper: one accepted connection.
//
// Ownership: a connection thread owns the wrapper of the connection it serves
// (ReleaseClient frees it); the server frees those no thread took.
class TBVXServerClientSocketWrapper : public TBVXSocketWrapper {
  public:
    // Registers with AServer (AddClient) and, for a valid handle, reports
    // seConnected.
    TBVXServerClientSocketWrapper(platform::TSocketHandle AHandle,
                                  TBVXServerSocketWrapper* AServer);
    // Unregisters (RemoveClient), then closes as every wrapper.
    ~TBVXServerClientSocketWrapper() override;

    TBVXServerSocketWrapper* Server = nullptr;
};

// TBVXServerAcceptThread: takes the connections of the server's listening
// socket until terminated.
class TBVXServerAcceptThread : public TBVXThread {
  public:
    explicit TBVXServerAcceptThread(TBVXServerSocketWrapper* AServer);
    ~TBVXServerAcceptThread() override;

    TBVXServerSocketWrapper* Server = nullptr;

  protected:
    void Execute() override;
};

// TBVXServerClientThread: serves one connection at a time and waits on
// WakeEvent for the next while it is kept cached.
//
// Ownership: the thread frees itself when it ends, except when the server's
// Close has claimed it (Close then waits for it and frees it). It owns the
// wrapper of the connection it serves.
// Threading: Client, KeepCached and the claim are guarded by the server's
// ListLock. Execute runs on the thread; AssignClient on the accept thread.
class TBVXServerClientThread : public TBVXThread {
  public:
    // Create(CreateSuspended, Client): frees itself when it ends, a new
    // WakeEvent, AssignClient(AClient). Not suspended: the creator calls
    // AfterConstruction once the most-derived constructor is done.
    TBVXServerClientThread(bool CreateSuspended, TBVXServerClientSocketWrapper* AClient);
    // Ends a thread that still runs (Terminate, WaitFor).
    ~TBVXServerClientThread() override;

    // ---- fields, in order ----
    TBVXServerClientSocketWrapper* Client = nullptr;
    TBVXServerSocketWrapper* Server = nullptr;
    std::unique_ptr<TBVXEvent> WakeEvent;
    bool KeepCached = false;

    // ---- operations ----
    // Client := Wrapper; for a wrapper, the server becomes the wrapper's,
    // the thread is listed with it (AddThread), the wrapper's events are
    // routed to ClientEvent and ClientError, and WakeEvent is signalled.
    void AssignClient(TBVXServerClientSocketWrapper* Wrapper);
    // Waits on WakeEvent without time-out; true unless terminated.
    bool WaitForClient();
    // Frees Client (closing its socket); true when the thread is to end
    // (terminated, or not kept cached).
    bool ReleaseClient();

  protected:
    // ---- virtual operations, in slot order ----
    // The base DoTerminate, then RemoveThread from the server.
    void DoTerminate() override;
    // DoThreadStart; serve connections while kept; DoThreadEnd.
    void Execute() override;

  public:
    // Sets Terminated and wakes a thread waiting for a connection.
    void Terminate() override;
    // Serves Client; nothing here (the server's connection thread serves
    // requests).
    virtual void ClientExecute();
    // seConnected: the server's DoClientConnect; seClosing: its
    // DoClientDisconnect.
    virtual void ClientEvent(TBVXSocketEventKind Kind);
    // The server's DoClientError.
    virtual void ClientError(TBVXSocketErrorKind Kind, int32_t& ErrorCode);

  private:
    friend class TBVXServerSocketWrapper;
    // Set under ListLock: the thread will not take another connection.
    bool FEnding = false;
    // Set under ListLock by the server's Close, which then frees the thread.
    bool FClaimed = false;
};

// TBVXServerSocketWrapper: the listening socket of a server.
//
// Ownership: owns the accept thread, the wrappers no thread has taken, and,
// during Close, the threads it claims; threads and their connections free
// themselves otherwise.
// Threading: ListLock guards Clients, Threads, KeepCached and the threads'
// Client; the events run on the accept thread and the connection threads.
// Failures: as TBVXSocketWrapper; an accept that fails is retried after a
// short pause.
class TBVXServerSocketWrapper : public TBVXSocketWrapper {
  public:
    explicit TBVXServerSocketWrapper(platform::TSocketHandle AHandle);
    // Closes as Close does and frees what is left.
    ~TBVXServerSocketWrapper() override;

    using TCreateClientSocketEvent =
        std::function<void(TBVXServerSocketWrapper* Sender, platform::TSocketHandle Handle,
                           TBVXServerClientSocketWrapper*& Wrapper)>;
    using TCreateClientThreadEvent =
        std::function<void(TBVXServerSocketWrapper* Sender, TBVXServerClientSocketWrapper* Wrapper,
                           TBVXServerClientThread*& Thread)>;
    using TThreadEvent =
        std::function<void(TBVXServerSocketWrapper* Sender, TBVXServerClientThread* Thread)>;
    using TClientEvent = std::function<void(TBVXServerSocketWrapper* Sender,
                                            TBVXServerClientSocketWrapper* Wrapper)>;
    using TClientErrorEvent =
        std::function<void(TBVXServerSocketWrapper* Sender, TBVXServerClientSocketWrapper* Wrapper,
                           TBVXSocketErrorKind Kind, int32_t& ErrorCode)>;

    // ---- fields, in order ----
    int32_t ThreadCacheSize = 0;
    std::vector<TBVXServerClientSocketWrapper*> Clients;
    std::vector<TBVXServerClientThread*> Threads;
    TBVXCriticalSection ListLock{TBVXLockRank::lrListenList, "the server's connection list"};
    std::unique_ptr<TBVXServerAcceptThread> AcceptThread;
    // May supply the wrapper of an accepted handle.
    TCreateClientSocketEvent OnCreateClientSocket;
    // May supply the thread of a connection; a thread it makes is started
    // and given the connection by it.
    TCreateClientThreadEvent OnCreateClientThread;
    TThreadEvent OnThreadStart;
    TThreadEvent OnThreadEnd;
    TClientEvent OnClientConnect;
    TClientEvent OnClientDisconnect;
    TClientErrorEvent OnClientError;

    // ---- virtual operations, continuing the base list ----
    // A new TBVXServerClientThread started with the connection.
    virtual TBVXServerClientThread* CreateClientThread(TBVXServerClientSocketWrapper* Wrapper);
    virtual void DoThreadEnd(TBVXServerClientThread* Thread);
    virtual void DoThreadStart(TBVXServerClientThread* Thread);
    // OnCreateClientSocket's wrapper, else a new TBVXServerClientSocketWrapper.
    virtual TBVXServerClientSocketWrapper* CreateClientSocket(platform::TSocketHandle AHandle);
    // Hands the connection to the first idle cached thread, else to
    // OnCreateClientThread's thread, else to CreateClientThread's.
    virtual void GetClientThread(TBVXServerClientSocketWrapper* Wrapper);
    virtual void DoClientConnect(TBVXServerClientSocketWrapper* Wrapper);
    virtual void DoClientDisconnect(TBVXServerClientSocketWrapper* Wrapper);
    virtual void DoClientError(TBVXServerClientSocketWrapper* Wrapper, TBVXSocketErrorKind Kind,
                               int32_t& ErrorCode);

    // Takes one connection: accept, its wrapper, seAccepted, its thread.
    void Accept(platform::TSocketHandle ListeningHandle) override;
    // For the own handle: stops accepting, ends every connection thread
    // (closing its connection and waiting for it), frees the remaining
    // connections, then closes the listening socket.
    void Close(platform::TSocketHandle AHandle) override;

    // ---- operations ----
    // Listen, then start the accept thread.
    void StartListening(const std::string& AHost, const std::string& AAddress, int32_t APort,
                        const std::string& AService);
    // Threads at list position i (from 0) are kept when i < Count.
    void SetThreadCacheSize(int32_t Count);
    void AddClient(TBVXServerClientSocketWrapper* Wrapper);
    void RemoveClient(TBVXServerClientSocketWrapper* Wrapper);
    // Lists the thread once; it is kept cached while the list holds at most
    // ThreadCacheSize threads.
    void AddThread(TBVXServerClientThread* Thread);
    void RemoveThread(TBVXServerClientThread* Thread);

  private:
    friend class TBVXServerClientThread;
    friend class TBVXServerAcceptThread;
    // Everything of Close but the listening socket itself.
    void StopServing();
    // Wakes the accept thread's pause after a failed accept.
    TBVXEvent FAcceptPause;
    // Set while Close stops the accept thread.
    std::atomic<bool> FStopping{false};
};

// TBVXCustomSocket: host, address, port and service settings over a wrapper.
//
// Threading: settings belong to the owner's thread; Active follows the
// wrapper's events, which may come from the accept thread.
// Failures: a setting changed while active raises "Cannot perform this
// operation when the socket is open" (plain platform::Exception).
class TBVXCustomSocket : public platform::TObject {
  public:
    using TSocketNotifyEvent =
        std::function<void(TBVXCustomSocket* Sender, TBVXSocketWrapper* Socket)>;
    using TSocketErrorNotifyEvent =
        std::function<void(TBVXCustomSocket* Sender, TBVXSocketWrapper* Socket,
                           TBVXSocketErrorKind Kind, int32_t& ErrorCode)>;

    TBVXCustomSocket() = default;
    TBVXCustomSocket(const TBVXCustomSocket&) = delete;
    TBVXCustomSocket& operator=(const TBVXCustomSocket&) = delete;

    // ---- fields, in order ----
    std::atomic<bool> Active{false};
    int32_t Port = 0;  // only the low 16 bits are used
    std::string Address;
    std::string Host;
    std::string Service;
    TSocketNotifyEvent OnConnect;
    TSocketNotifyEvent OnConnecting;
    TSocketNotifyEvent OnDisconnect;
    TSocketNotifyEvent OnListen;
    TSocketNotifyEvent OnAccept;
    TSocketErrorNotifyEvent OnError;

    // ---- virtual operations, in slot order ----
    virtual void SetActive(bool Value) = 0;
    // seConnecting: OnConnecting; seConnected: Active, OnConnect; seClosing:
    // not Active, OnDisconnect; seListening: Active, OnListen; seAccepted:
    // OnAccept.
    virtual void SocketEvent(TBVXSocketWrapper* Socket, TBVXSocketEventKind Kind);
    // OnError.
    virtual void SocketError(TBVXSocketWrapper* Socket, TBVXSocketErrorKind Kind,
                             int32_t& ErrorCode);

    // ---- operations ----
    // Texts compare ignoring case; an equal value is taken while active too.
    void SetHost(const std::string& Value);
    void SetAddress(const std::string& Value);
    void SetPort(int32_t Value);
    void SetService(const std::string& Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

  protected:
    // Routes a wrapper's events to SocketEvent and SocketError.
    void RouteEvents(TBVXSocketWrapper& Wrapper);
    void CheckInactive() const;
};

// TBVXClientSocket: the socket of a remote session; active means connected.
class TBVXClientSocket : public TBVXCustomSocket {
  public:
    TBVXClientSocket();
    ~TBVXClientSocket() override;

    std::unique_ptr<TBVXClientSocketWrapper> Wrapper;

    // Nothing when Value equals the wrapper's Open; else Close or Connect.
    void SetActive(bool Value) override;
};

// TBVXServerSocket: the listening socket of a server; active means listening.
class TBVXServerSocket : public TBVXCustomSocket {
  public:
    // The wrapper keeps 10 connection threads.
    TBVXServerSocket();
    // Becomes inactive first.
    ~TBVXServerSocket() override;

    std::unique_ptr<TBVXServerSocketWrapper> Wrapper;

    // Nothing when Value equals the wrapper's Open; else Close or
    // StartListening.
    void SetActive(bool Value) override;
    void SetThreadCacheSize(int32_t Count);
    // The wrapper's OnCreateClientThread.
    void SetCreateThreadHandler(TBVXServerSocketWrapper::TCreateClientThreadEvent Handler);
};

}  // namespace dbengine
