// Socket wrappers, the server's accept and connection threads, and the client
// and server socket objects.
#include "dbengine/net/socketwrappers.h"

#include <algorithm>

#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/lockfile.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/sysutils.h"

namespace dbengine {

namespace {

// Connections wait in the system's queue while the accept thread hands the
// one before to a thread: the longest queue the system allows, so that a
// burst of connects is never dropped (a dropped one waits a second for its
// client to ask again).
constexpr int32_t kListenBacklog = platform::kLongestListenBacklog;
// Lists of connections and threads grow in steps of this many entries.
constexpr size_t kListStep = 64;
// The pause of the accept thread after an accept that failed (for example
// while the process has no descriptor left), so that it does not spin.
constexpr int32_t kAcceptRetryPauseMs = 100;

// Grows the list by whole steps rather than by the vector's own rule: an empty list reserves 64
// entries, and a full one of 64 reserves (64 / 64 + 1) * 64 = 128. The list holds plain pointers
// and owns nothing.
template <class T>
void AppendToList(std::vector<T*>& List, T* Item) {
    if (List.size() == List.capacity()) List.reserve((List.size() / kListStep + 1) * kListStep);
    List.push_back(Item);
}

// An item that is not in the list is ignored, so an entry may be removed twice; StopServing relies
// on this when a thread has already taken itself off.
template <class T>
void RemoveFromList(std::vector<T*>& List, T* Item) {
    auto found = std::find(List.begin(), List.end(), Item);
    if (found != List.end()) List.erase(found);
}

}  // namespace

// Does not return. The code is passed in rather than read here, because calls made since the
// failure could have replaced the system's last error.
void RaiseSocketError(int32_t Code, const std::string& ApiName) {
    throw platform::Exception(
        FormatText("Socket error: %s (%s), on API '%s'",
                   {TrimBlanks(SystemErrorText(Code)), IntToText(Code), ApiName}));
}

// ---- TBVXSocketWrapper -------------------------------------------------------

TBVXSocketWrapper::TBVXSocketWrapper(platform::TSocketHandle AHandle) {
    // A wrapper around an accepted handle starts open; one around the invalid handle starts closed
    // and gets its handle later from Listen or Connect.
    Handle = AHandle;
    Open = AHandle != platform::kInvalidSocket;
}

// The handlers go first, so deleting a wrapper that is still open raises no closing event to an
// owner that may itself be going away.
TBVXSocketWrapper::~TBVXSocketWrapper() {
    OnSocketEvent = nullptr;
    OnSocketError = nullptr;
    try {
        if (Open) TBVXSocketWrapper::Close(Handle);
    } catch (...) {
        // A destructor raises nothing; the handle is gone either way.
    }
}

void TBVXSocketWrapper::DoEvent(TBVXSocketWrapper* Socket, TBVXSocketEventKind Kind) {
    if (OnSocketEvent) OnSocketEvent(this, Socket, Kind);
}

void TBVXSocketWrapper::DoError(TBVXSocketWrapper* Socket, TBVXSocketErrorKind Kind,
                                int32_t& ErrorCode) {
    if (OnSocketError) OnSocketError(this, Socket, Kind, ErrorCode);
}

void TBVXSocketWrapper::Accept(platform::TSocketHandle) {}

// Closes in two phases: a shutdown without Lock, then the real close under it. The caller names
// the handle it means, so a late or second call for a handle already replaced or closed does
// nothing.
void TBVXSocketWrapper::Close(platform::TSocketHandle AHandle) {
    if (AHandle == platform::kInvalidSocket) return;
    {
        // Wakes a transfer or wait blocked on the handle, which may hold Lock.
        std::lock_guard<std::mutex> guard(FHandleLock);
        // Compared under FHandleLock, which also covers the reset of Handle below; otherwise the
        // shutdown could hit a number that the system has meanwhile given to another socket.
        if (AHandle != Handle) return;
        platform::ShutdownSocket(AHandle);
    }
    TBVXSectionGuard guard(Lock);
    // Another caller may have finished the close while this one waited for Lock, so the handle is
    // compared again.
    if (AHandle != Handle) return;
    // Handlers run while Handle and Open are still set. An exception from a handler leaves the
    // handle unclosed, a case that CloseAfterFailure picks up for a socket that was never opened.
    DoEvent(this, TBVXSocketEventKind::seClosing);
    int32_t rc;
    {
        std::unique_lock<std::mutex> handleGuard(FHandleLock);
        // A wait woken by the shutdown gives the handle back at once; the
        // number must not go to another handle while it is still in use.
        FHandleFree.wait(handleGuard, [this] { return FHandleUsers == 0; });
        rc = platform::CloseSocket(AHandle);
        // The error is saved at once but raised only after the fields are reset, so the wrapper
        // counts as closed even when the system reports a failure.
        if (rc != 0) LastError = platform::LastSocketError();
        Handle = platform::kInvalidSocket;
        Address = platform::TSocketAddress{};
        Open = false;
    }
    if (rc != 0) RaiseSocketError(LastError, "closesocket");
}

// For calls that report success as 0. It must directly follow the call it checks, since the reason
// is read from the system's last error.
void TBVXSocketWrapper::CheckSocketError(int32_t Result, const std::string& ApiName) {
    if (Result == 0) return;
    LastError = platform::LastSocketError();
    RaiseSocketError(LastError, ApiName);
}

// A host name wins over an address, and an address over the default of any local address, which is
// allowed only when Required is false. Address is assigned at the end, so a raised error leaves
// the former one in place.
void TBVXSocketWrapper::SetAddress(const std::string& AHost, const std::string& AAddress,
                                   bool Required, int32_t APort, const std::string& AService) {
    platform::TSocketAddress result;
    result.Family = platform::kAddressFamilyIPv4;
    if (!AHost.empty()) {
        uint32_t found = platform::kAnyAddress;
        if (!platform::LookupHostAddress(AHost, found)) found = platform::kAnyAddress;
        result.Address = found;
    } else if (!AAddress.empty()) {
        result.Address = platform::ParseIPv4Address(AAddress);
    } else if (Required) {
        throw platform::Exception("No socket address specified");
    } else {
        result.Address = platform::kAnyAddress;
    }
    int32_t port = APort;
    // A service name replaces APort altogether; a name that is not found gives port 0, not APort.
    if (!AService.empty()) {
        uint16_t found = 0;
        port = platform::LookupServicePort(AService, found) ? found : 0;
    }
    // Only the low 16 bits count, and they are stored in network byte order; GetPort turns them
    // back.
    result.Port = platform::HostToNetworkPort(static_cast<uint16_t>(port & 0xFFFF));
    Address = result;
}

// Leaves the wrapper half made: Handle is set while Open stays false until Listen or Connect
// succeeds. CloseAfterFailure recognises an unfinished socket by exactly that state.
void TBVXSocketWrapper::CreateHandle() {
    const platform::TSocketHandle created = platform::CreateStreamSocket();
    if (created == platform::kInvalidSocket) {
        LastError = platform::LastSocketError();
        throw platform::Exception("Cannot create new socket");
    }
    std::lock_guard<std::mutex> guard(FHandleLock);
    Handle = created;
}

// Undoes a failed Listen or Connect without raising, so that the caller can rethrow the first
// error. Close runs first because it also sends the closing event, which resets what the listening
// or connected event had set.
void TBVXSocketWrapper::CloseAfterFailure() {
    try {
        Close(Handle);
    } catch (...) {
        // The failure that brought us here is the one to report.
    }
    // Close leaves a handle that is no longer the wrapper's to another
    // caller; a half-made one is always ours.
    std::lock_guard<std::mutex> guard(FHandleLock);
    // A handle is still here when Close was left early, for example by a closing handler that
    // raised.
    if (Handle != platform::kInvalidSocket && !Open) {
        platform::CloseSocket(Handle);
        Handle = platform::kInvalidSocket;
    }
}

// Binds and starts listening but accepts nothing; StartListening adds the accept thread. Open
// turns true last, so any failure on the way goes through CloseAfterFailure.
void TBVXSocketWrapper::Listen(const std::string& AHost, const std::string& AAddress, int32_t APort,
                               const std::string& AService) {
    TBVXSectionGuard guard(Lock);
    if (Open) throw platform::Exception("Cannot listen on an open socket");
    CreateHandle();
    try {
        SetAddress(AHost, AAddress, false, APort, AService);
        CheckSocketError(platform::BindSocket(Handle, Address), "bind");
        // The bound address names the port the system picked for port 0.
        platform::TSocketAddress bound;
        if (platform::GetLocalSocketAddress(Handle, bound) == 0) Address = bound;
        platform::SetSocketBlocking(Handle, true);
        // Sent before the system call that listens, so a handler that raises stops the socket from
        // opening. If the call itself fails, the closing event sent by CloseAfterFailure takes the
        // notice back.
        DoEvent(this, TBVXSocketEventKind::seListening);
        CheckSocketError(platform::ListenSocket(Handle, kListenBacklog), "listen");
        Open = true;
    } catch (...) {
        CloseAfterFailure();
        throw;
    }
}

// Returns once the connection is made or raises; in contrast to Listen, a host or an address must
// be given.
void TBVXSocketWrapper::Connect(const std::string& AHost, const std::string& AAddress,
                                int32_t APort, const std::string& AService) {
    TBVXSectionGuard guard(Lock);
    if (Open) throw platform::Exception("Socket already open");
    CreateHandle();
    try {
        SetAddress(AHost, AAddress, true, APort, AService);
        // Blocking mode is set before connecting, so that the connect call returns with the
        // outcome and not with a report that it is still in progress.
        platform::SetSocketBlocking(Handle, true);
        DoEvent(this, TBVXSocketEventKind::seConnecting);
        CheckSocketError(platform::ConnectSocket(Handle, Address), "connect");
        // Requests and replies are whole messages, mostly small: each goes
        // out at once rather than wait for the acknowledgement of the last.
        platform::SetSocketNoDelay(Handle, true);
        // Set before the event, because Transfer moves nothing while Open is false and a connected
        // handler may want to send at once. If the handler raises, the connection is closed again.
        Open = true;
        DoEvent(this, TBVXSocketEventKind::seConnected);
    } catch (...) {
        CloseAfterFailure();
        throw;
    }
}

// Moves up to Count bytes between the socket and Message at its current position. The result may
// be less than Count; it is 0 for a closed wrapper or a Count of 0, kNothingArrived when an
// Arrived call finds no data, and -1 when the error handler cleared the error.
int32_t TBVXSocketWrapper::Transfer(TBVXMemoryStream& Message, int32_t Count,
                                    TBVXSocketErrorKind Kind, bool Arrived) {
    TBVXSectionGuard guard(Lock);
    if (!Open) return 0;
    // A receive does not enlarge the stream; the caller sizes it beforehand. With Size 100 and
    // Position 40, a Count of 60 passes and 61 raises.
    if (Count < 0 || Count > Message.Size() - Message.Position())
        throw platform::Exception("Socket transfer reaches beyond the message");
    if (Count == 0) return 0;
    const bool sending = Kind == TBVXSocketErrorKind::eeSend;
    uint8_t* at = Message.Memory + Message.Position();
    const int32_t moved = sending   ? platform::SendSocket(Handle, at, Count)
                          : Arrived ? platform::ReceiveSocketNow(Handle, at, Count)
                                    : platform::ReceiveSocket(Handle, at, Count);
    if (moved < 0) {
        int32_t ErrorCode = platform::LastSocketError();
        // Having no data yet is an ordinary answer for an Arrived call, so it must leave before
        // the error handler and the close below.
        if (Arrived && platform::SocketWouldBlock(ErrorCode)) return kNothingArrived;
        LastError = ErrorCode;
        // The handler gets a local copy by reference and may set it to 0 to suppress the
        // exception; LastError keeps the real code. The connection is closed in either case.
        DoError(this, Kind, ErrorCode);
        Close(Handle);
        if (ErrorCode != 0) RaiseSocketError(ErrorCode, sending ? "send" : "recv");
        return -1;
    }
    // Advancing by what was really moved lets the caller go on after a partial transfer: if 100 of
    // 250 bytes went, the next call asks for the remaining 150 from the new position.
    Message.SetPosition(Message.Position() + moved);
    return moved;
}

int32_t TBVXSocketWrapper::Send(TBVXMemoryStream& Message, int32_t Count) {
    return Transfer(Message, Count, TBVXSocketErrorKind::eeSend);
}

int32_t TBVXSocketWrapper::Receive(TBVXMemoryStream& Message, int32_t Count) {
    return Transfer(Message, Count, TBVXSocketErrorKind::eeReceive);
}

int32_t TBVXSocketWrapper::ReceiveArrived(TBVXMemoryStream& Message, int32_t Count) {
    return Transfer(Message, Count, TBVXSocketErrorKind::eeReceive, true);
}

// Lends the handle to a call that runs without Lock, so that a long wait does not hold up a send.
// A valid handle is counted and must be given back with ReleaseHandle; an invalid one is not
// counted and must not be.
platform::TSocketHandle TBVXSocketWrapper::TakeHandle() {
    std::lock_guard<std::mutex> guard(FHandleLock);
    if (Handle != platform::kInvalidSocket) ++FHandleUsers;
    return Handle;
}

void TBVXSocketWrapper::ReleaseHandle() {
    std::lock_guard<std::mutex> guard(FHandleLock);
    // The last user wakes Close, which waits for the count to reach 0 before it gives the handle
    // back to the system.
    if (--FHandleUsers == 0) FHandleFree.notify_all();
}

bool TBVXSocketWrapper::WaitReadable(int32_t Milliseconds) {
    const platform::TSocketHandle handle = TakeHandle();
    if (handle == platform::kInvalidSocket) return false;
    // A negative time counts as 0, so this does not wait without end. Any result other than 1
    // reads as not readable, which makes a time-out and a failed wait look the same to the caller.
    const bool readable = platform::WaitSocketReadable(handle, std::max(Milliseconds, 0)) == 1;
    ReleaseHandle();
    return readable;
}

// A wrapper that is closed on this side also answers true, so callers need no separate test for
// it.
bool TBVXSocketWrapper::PeerClosed() {
    const platform::TSocketHandle handle = TakeHandle();
    if (handle == platform::kInvalidSocket) return true;
    const bool closed = platform::SocketPeerClosed(handle);
    ReleaseHandle();
    return closed;
}

// Gives an empty string when closed, but raises when the system cannot name the peer of an open
// socket.
std::string TBVXSocketWrapper::GetPeerAddress() {
    TBVXSectionGuard guard(Lock);
    if (!Open) return std::string();
    platform::TSocketAddress peer;
    CheckSocketError(platform::GetPeerSocketAddress(Handle, peer), "getpeername");
    return platform::IPv4AddressText(peer.Address);
}

// After a Listen on port 0 this gives the port the system picked, because Listen reads the bound
// address back.
int32_t TBVXSocketWrapper::GetPort() const {
    return platform::NetworkToHostPort(Address.Port);
}

// ---- TBVXServerClientSocketWrapper ------------------------------------------

TBVXServerClientSocketWrapper::TBVXServerClientSocketWrapper(platform::TSocketHandle AHandle,
                                                             TBVXServerSocketWrapper* AServer)
    : TBVXSocketWrapper(AHandle), Server(AServer) {
    if (Server != nullptr) Server->AddClient(this);
    if (AHandle != platform::kInvalidSocket) DoEvent(this, TBVXSocketEventKind::seConnected);
}

// Leaves the server's list before the base destructor closes the socket. The last loop of
// StopServing depends on this: it deletes the last entry until the list is empty.
TBVXServerClientSocketWrapper::~TBVXServerClientSocketWrapper() {
    if (Server != nullptr) Server->RemoveClient(this);
}

// ---- TBVXServerAcceptThread --------------------------------------------------

TBVXServerAcceptThread::TBVXServerAcceptThread(TBVXServerSocketWrapper* AServer)
    : TBVXThread(true), Server(AServer) {}

// WaitFor returns only after a blocked accept has returned, so whoever destroys a running accept
// thread must first shut the listening socket down, as StopServing does.
TBVXServerAcceptThread::~TBVXServerAcceptThread() {
    if (Started && !Finished) {
        Terminate();
        WaitFor();
    }
}

void TBVXServerAcceptThread::Execute() {
    while (!Terminated) {
        try {
            Server->Accept(Server->Handle);
        } catch (...) {
            // One connection that could not be served does not end accepting.
            if (!Terminated) Server->FAcceptPause.WaitFor(kAcceptRetryPauseMs);
        }
    }
}

// ---- TBVXServerClientThread --------------------------------------------------

TBVXServerClientThread::TBVXServerClientThread(bool CreateSuspended,
                                               TBVXServerClientSocketWrapper* AClient)
    : TBVXThread(CreateSuspended), WakeEvent(std::make_unique<TBVXEvent>()) {
    // By default the thread frees itself; StopServing withdraws this for a thread it claims and
    // deletes it there.
    FreeOnTerminate = true;
    AssignClient(AClient);
}

TBVXServerClientThread::~TBVXServerClientThread() {
    if (Started && !Finished) {
        Terminate();
        WaitFor();
    }
}

// Called by the constructor for a new thread, and by GetClientThread under ListLock for an idle
// one. A null wrapper only clears Client and wakes nobody.
void TBVXServerClientThread::AssignClient(TBVXServerClientSocketWrapper* Wrapper) {
    Client = Wrapper;
    if (Wrapper == nullptr) return;
    Server = Wrapper->Server;
    if (Server != nullptr) Server->AddThread(this);
    Wrapper->OnSocketEvent = [this](TBVXSocketWrapper*, TBVXSocketWrapper*,
                                    TBVXSocketEventKind Kind) { ClientEvent(Kind); };
    Wrapper->OnSocketError = [this](TBVXSocketWrapper*, TBVXSocketWrapper*,
                                    TBVXSocketErrorKind Kind,
                                    int32_t& ErrorCode) { ClientError(Kind, ErrorCode); };
    // Comes last: the thread may start serving as soon as it wakes, and by then Client, Server and
    // the handlers must be in place.
    WakeEvent->Signal();
}

// Terminate signals the same event, so waking does not prove that a client came; false means the
// thread is to end.
bool TBVXServerClientThread::WaitForClient() {
    WakeEvent->WaitFor(-1);
    return !Terminated;
}

// Drops the served connection and tells whether the thread ends. Client and FEnding change
// together under ListLock, the lock under which GetClientThread looks for an idle thread, so an
// ending thread is not handed a new connection.
bool TBVXServerClientThread::ReleaseClient() {
    TBVXServerClientSocketWrapper* released;
    bool ends;
    {
        std::unique_ptr<TBVXSectionGuard> guard;
        if (Server != nullptr) guard = std::make_unique<TBVXSectionGuard>(Server->ListLock);
        released = Client;
        Client = nullptr;
        ends = Terminated || !KeepCached;
        FEnding = ends;
    }
    // Deleted after the lock is released, as closing may have to wait for users of the handle.
    // StopServing reaches a client through Client under ListLock, so once that is null it no
    // longer touches this wrapper.
    delete released;
    return ends;
}

void TBVXServerClientThread::DoTerminate() {
    TBVXThread::DoTerminate();
    // This is how a thread claimed by StopServing leaves the list; one that was not claimed has
    // already left in Execute and cleared Server.
    if (Server != nullptr) Server->RemoveThread(this);
}

void TBVXServerClientThread::Execute() {
    // A server that stops (and so terminates this thread) does not wait out
    // the lock waits of the request this thread serves.
    AbandonLockWaitsWhen(&Terminated);
    if (Server != nullptr) Server->DoThreadStart(this);
    try {
        do {
            if (WaitForClient()) ClientExecute();
        } while (!ReleaseClient());
    } catch (...) {
        // The thread ends after its connection and is not kept for reuse; the
        // connection goes with it.
        KeepCached = false;
        // With KeepCached false, ReleaseClient also marks the thread as ending, so it is not
        // picked for another connection on its way out.
        try {
            ReleaseClient();
        } catch (...) {
        }
    }
    if (Server == nullptr) return;
    try {
        Server->DoThreadEnd(this);
    } catch (...) {
    }
    // Decided under the list's lock: either the server's Close has claimed
    // the thread and will free it, or the thread leaves the list now and
    // frees itself, and Close no longer sees it.
    TBVXSectionGuard guard(Server->ListLock);
    FEnding = true;
    if (!FClaimed) {
        Server->RemoveThread(this);
        // Cleared because nothing waits for an unclaimed thread: the server wrapper may be gone by
        // the time DoTerminate runs. A claimed thread keeps the pointer, since StopServing waits
        // for it.
        Server = nullptr;
    }
}

// The flag is set before the signal, so a thread woken in WaitForClient finds Terminated already
// true.
void TBVXServerClientThread::Terminate() {
    TBVXThread::Terminate();
    WakeEvent->Signal();
}

void TBVXServerClientThread::ClientExecute() {}

// Forwards just the connected and closing events; the other kinds are dropped here.
void TBVXServerClientThread::ClientEvent(TBVXSocketEventKind Kind) {
    if (Server == nullptr) return;
    if (Kind == TBVXSocketEventKind::seConnected)
        Server->DoClientConnect(Client);
    else if (Kind == TBVXSocketEventKind::seClosing)
        Server->DoClientDisconnect(Client);
}

// ErrorCode stays a reference all the way from Transfer, so a server handler can clear it and
// prevent the exception.
void TBVXServerClientThread::ClientError(TBVXSocketErrorKind Kind, int32_t& ErrorCode) {
    if (Server != nullptr) Server->DoClientError(Client, Kind, ErrorCode);
}

// ---- TBVXServerSocketWrapper -------------------------------------------------

TBVXServerSocketWrapper::TBVXServerSocketWrapper(platform::TSocketHandle AHandle)
    : TBVXSocketWrapper(AHandle) {
    Lock.SetRank(TBVXLockRank::lrListenSocket, "the listening socket");
}

// Ends the threads here, while the lists and locks they use still exist; the base destructor then
// closes the listening handle.
TBVXServerSocketWrapper::~TBVXServerSocketWrapper() {
    OnSocketEvent = nullptr;
    OnSocketError = nullptr;
    try {
        StopServing();
    } catch (...) {
    }
}

// The result is not the caller's to delete: the thread is on the server's list from its
// constructor on and frees itself unless StopServing claims it.
TBVXServerClientThread* TBVXServerSocketWrapper::CreateClientThread(
    TBVXServerClientSocketWrapper* Wrapper) {
    auto* thread = new TBVXServerClientThread(false, Wrapper);
    thread->AfterConstruction();
    return thread;
}

void TBVXServerSocketWrapper::DoThreadEnd(TBVXServerClientThread* Thread) {
    if (OnThreadEnd) OnThreadEnd(this, Thread);
}

void TBVXServerSocketWrapper::DoThreadStart(TBVXServerClientThread* Thread) {
    if (OnThreadStart) OnThreadStart(this, Thread);
}

TBVXServerClientSocketWrapper* TBVXServerSocketWrapper::CreateClientSocket(
    platform::TSocketHandle AHandle) {
    TBVXServerClientSocketWrapper* wrapper = nullptr;
    if (OnCreateClientSocket) OnCreateClientSocket(this, AHandle, wrapper);
    if (wrapper == nullptr) wrapper = new TBVXServerClientSocketWrapper(AHandle, this);
    return wrapper;
}

// Prefers an idle cached thread. All three conditions matter: no client, not already leaving its
// loop, and not told to terminate. Search and assignment share one hold of ListLock, so a thread
// cannot be given two connections.
void TBVXServerSocketWrapper::GetClientThread(TBVXServerClientSocketWrapper* Wrapper) {
    {
        TBVXSectionGuard guard(ListLock);
        for (TBVXServerClientThread* thread : Threads) {
            if (thread->Client == nullptr && !thread->FEnding && !thread->Terminated) {
                thread->AssignClient(Wrapper);
                return;
            }
        }
    }
    // The new thread is made outside ListLock; its constructor puts it on the list through
    // AssignClient. A handler that leaves the pointer null gets the default thread.
    TBVXServerClientThread* thread = nullptr;
    if (OnCreateClientThread) OnCreateClientThread(this, Wrapper, thread);
    if (thread == nullptr) CreateClientThread(Wrapper);
}

void TBVXServerSocketWrapper::DoClientConnect(TBVXServerClientSocketWrapper* Wrapper) {
    if (OnClientConnect) OnClientConnect(this, Wrapper);
}

void TBVXServerSocketWrapper::DoClientDisconnect(TBVXServerClientSocketWrapper* Wrapper) {
    if (OnClientDisconnect) OnClientDisconnect(this, Wrapper);
}

void TBVXServerSocketWrapper::DoClientError(TBVXServerClientSocketWrapper* Wrapper,
                                            TBVXSocketErrorKind Kind, int32_t& ErrorCode) {
    if (OnClientError) OnClientError(this, Wrapper, Kind, ErrorCode);
}

// Takes one connection and passes its ownership on: the bare handle belongs to this method until a
// wrapper exists, the wrapper until a thread holds it. Each catch block frees what is still owned
// at that point.
void TBVXServerSocketWrapper::Accept(platform::TSocketHandle ListeningHandle) {
    const platform::TSocketHandle accepted = platform::AcceptSocket(ListeningHandle);
    if (accepted == platform::kInvalidSocket) {
        LastError = platform::LastSocketError();
        // Closing ends the accepts at once; any other failure waits a little.
        if (!FStopping) FAcceptPause.WaitFor(kAcceptRetryPauseMs);
        return;
    }
    platform::SetSocketNoDelay(accepted, true);  // as the client's end
    TBVXServerClientSocketWrapper* wrapper = nullptr;
    try {
        wrapper = CreateClientSocket(accepted);
    } catch (...) {
        platform::CloseSocket(accepted);
        throw;
    }
    try {
        DoEvent(wrapper, TBVXSocketEventKind::seAccepted);
        GetClientThread(wrapper);
    } catch (...) {
        // No thread took the connection: it ends here.
        bool taken = false;
        {
            TBVXSectionGuard guard(ListLock);
            // A failure can come after a thread has already received the wrapper; then that thread
            // deletes it, and deleting it here as well would free it twice.
            for (TBVXServerClientThread* thread : Threads) taken |= thread->Client == wrapper;
        }
        if (!taken) delete wrapper;
        throw;
    }
}

// Ends accepting, then the connection threads, then connections without a thread, but leaves the
// listening handle itself for Close. Calling it with nothing running is harmless.
void TBVXServerSocketWrapper::StopServing() {
    TBVXSectionGuard guard(Lock);
    const int32_t cacheSize = ThreadCacheSize;
    try {
        // With a cache of 0 every listed thread loses KeepCached and ends after its connection
        // instead of waiting for another. The former size is put back at the end for the next
        // start.
        SetThreadCacheSize(0);
        // Accepting stops first, so that no connection arrives while the
        // threads are ended. The shutdown wakes the blocked accept; the
        // handle itself is closed last, once nobody uses it.
        if (AcceptThread != nullptr) {
            // Set before the shutdown, so that the accept it wakes returns at once instead of
            // pausing for a retry.
            FStopping = true;
            AcceptThread->Terminate();
            {
                std::lock_guard<std::mutex> handleGuard(FHandleLock);
                if (Handle != platform::kInvalidSocket) platform::ShutdownSocket(Handle);
            }
            FAcceptPause.Signal();
            // Waits for the accept thread while Lock is held. This works because Accept and
            // GetClientThread take ListLock but not Lock; code added to the accept path must keep
            // to that.
            AcceptThread.reset();
            FStopping = false;
        }
        for (;;) {
            TBVXServerClientThread* thread = nullptr;
            {
                TBVXSectionGuard listGuard(ListLock);
                if (Threads.empty()) break;
                thread = Threads.back();
                // Claiming under ListLock settles who frees the thread: Execute checks FClaimed
                // under the same lock, and from here on the delete below is responsible.
                thread->FClaimed = true;
                thread->FreeOnTerminate = false;
                thread->Terminate();
                TBVXServerClientSocketWrapper* client = thread->Client;
                // Closing the connection wakes a thread blocked in a transfer, which would
                // otherwise not notice Terminate until its peer sent something.
                if (client != nullptr && client->Open) client->Close(client->Handle);
            }
            // Waits without ListLock, since the ending thread needs that lock in ReleaseClient and
            // at the end of Execute; holding it here would block both for good.
            if (thread->Started) thread->WaitFor();
            // Its DoTerminate has taken it off the list.
            RemoveThread(thread);
            delete thread;
        }
        // What remains are wrappers that no thread holds. The list is read afresh on each pass,
        // because each delete shortens it.
        for (;;) {
            TBVXServerClientSocketWrapper* client = nullptr;
            {
                TBVXSectionGuard listGuard(ListLock);
                if (Clients.empty()) break;
                client = Clients.back();
            }
            delete client;  // unregisters itself
        }
    } catch (...) {
        FStopping = false;
        ThreadCacheSize = cacheSize;
        throw;
    }
    ThreadCacheSize = cacheSize;
}

void TBVXServerSocketWrapper::Close(platform::TSocketHandle AHandle) {
    if (AHandle == platform::kInvalidSocket || AHandle != Handle) return;
    TBVXSectionGuard guard(Lock);
    // The threads are ended before the handle is closed, so the accept thread cannot use a number
    // the system has given to something else.
    StopServing();
    TBVXSocketWrapper::Close(AHandle);
}

void TBVXServerSocketWrapper::StartListening(const std::string& AHost, const std::string& AAddress,
                                             int32_t APort, const std::string& AService) {
    Listen(AHost, AAddress, APort, AService);
    if (!Open) return;
    // Created suspended and resumed once AcceptThread holds it, so StopServing can find the thread
    // from its first accept on.
    AcceptThread = std::make_unique<TBVXServerAcceptThread>(this);
    AcceptThread->Resume();
}

void TBVXServerSocketWrapper::SetThreadCacheSize(int32_t Count) {
    if (Count == ThreadCacheSize) return;
    TBVXSectionGuard guard(ListLock);
    ThreadCacheSize = Count;
    // The first Count threads of the list are kept. With 12 threads and a Count of 10, entries 0
    // to 9 stay cached, while 10 and 11 end when ReleaseClient next reads the flag. The signed
    // comparison makes a negative Count keep none.
    for (size_t i = 0; i < Threads.size(); ++i)
        Threads[i]->KeepCached = static_cast<int64_t>(i) < Count;
}

void TBVXServerSocketWrapper::AddClient(TBVXServerClientSocketWrapper* Wrapper) {
    TBVXSectionGuard guard(ListLock);
    if (std::find(Clients.begin(), Clients.end(), Wrapper) == Clients.end())
        AppendToList(Clients, Wrapper);
}

void TBVXServerSocketWrapper::RemoveClient(TBVXServerClientSocketWrapper* Wrapper) {
    TBVXSectionGuard guard(ListLock);
    RemoveFromList(Clients, Wrapper);
}

void TBVXServerSocketWrapper::AddThread(TBVXServerClientThread* Thread) {
    TBVXSectionGuard guard(ListLock);
    // A reused thread comes through here again with each new client; it is already listed and
    // keeps its flag.
    if (std::find(Threads.begin(), Threads.end(), Thread) != Threads.end()) return;
    AppendToList(Threads, Thread);
    // The size already includes the new thread: with a cache of 10 the tenth thread is kept and
    // the eleventh ends after its connection.
    Thread->KeepCached = static_cast<int64_t>(Threads.size()) <= ThreadCacheSize;
}

void TBVXServerSocketWrapper::RemoveThread(TBVXServerClientThread* Thread) {
    TBVXSectionGuard guard(ListLock);
    RemoveFromList(Threads, Thread);
}

// ---- TBVXCustomSocket and its two kinds ----------------------------------------

void TBVXCustomSocket::SocketEvent(TBVXSocketWrapper* Socket, TBVXSocketEventKind Kind) {
    // Active is changed before the handler is called, so a handler sees the new state. An accepted
    // connection does not change it, as it concerns the listening socket's client and not the
    // socket itself.
    switch (Kind) {
        case TBVXSocketEventKind::seConnecting:
            if (OnConnecting) OnConnecting(this, Socket);
            break;
        case TBVXSocketEventKind::seConnected:
            Active = true;
            if (OnConnect) OnConnect(this, Socket);
            break;
        case TBVXSocketEventKind::seClosing:
            Active = false;
            if (OnDisconnect) OnDisconnect(this, Socket);
            break;
        case TBVXSocketEventKind::seListening:
            Active = true;
            if (OnListen) OnListen(this, Socket);
            break;
        case TBVXSocketEventKind::seAccepted:
            if (OnAccept) OnAccept(this, Socket);
            break;
    }
}

void TBVXCustomSocket::SocketError(TBVXSocketWrapper* Socket, TBVXSocketErrorKind Kind,
                                   int32_t& ErrorCode) {
    if (OnError) OnError(this, Socket, Kind, ErrorCode);
}

// Guards the four setters below: their values are read when the socket opens, so changing them
// later would make them disagree with the live connection. Setting an equal value returns earlier
// and is allowed at any time.
void TBVXCustomSocket::CheckInactive() const {
    if (Active) throw platform::Exception("Cannot perform this operation when the socket is open");
}

void TBVXCustomSocket::SetHost(const std::string& Value) {
    if (platform::SameText(Value, Host)) return;
    CheckInactive();
    Host = Value;
}

void TBVXCustomSocket::SetAddress(const std::string& Value) {
    if (platform::SameText(Value, Address)) return;
    CheckInactive();
    Address = Value;
}

void TBVXCustomSocket::SetPort(int32_t Value) {
    if (Value == Port) return;
    CheckInactive();
    Port = Value;
}

void TBVXCustomSocket::SetService(const std::string& Value) {
    if (platform::SameText(Value, Service)) return;
    CheckInactive();
    Service = Value;
}

// The handlers capture this object, so the wrapper must not outlive it; both kinds of socket own
// their wrapper and destroy it in their destructor.
void TBVXCustomSocket::RouteEvents(TBVXSocketWrapper& Wrapper) {
    Wrapper.OnSocketEvent = [this](TBVXSocketWrapper*, TBVXSocketWrapper* Socket,
                                   TBVXSocketEventKind Kind) { SocketEvent(Socket, Kind); };
    Wrapper.OnSocketError = [this](TBVXSocketWrapper*, TBVXSocketWrapper* Socket,
                                   TBVXSocketErrorKind Kind,
                                   int32_t& ErrorCode) { SocketError(Socket, Kind, ErrorCode); };
}

TBVXClientSocket::TBVXClientSocket()
    : Wrapper(std::make_unique<TBVXClientSocketWrapper>(platform::kInvalidSocket)) {
    RouteEvents(*Wrapper);
}

// The wrapper drops its handlers before closing, so destroying an open client socket does not call
// OnDisconnect.
TBVXClientSocket::~TBVXClientSocket() {
    Wrapper.reset();
}

void TBVXClientSocket::SetActive(bool Value) {
    // Compares with the wrapper's Open and not with Active, which already turns true at the
    // listening event, before the socket is really open.
    if (Value == Wrapper->Open) return;
    if (Wrapper->Open)
        Wrapper->Close(Wrapper->Handle);
    else
        Wrapper->Connect(Host, Address, Port, Service);
}

TBVXServerSocket::TBVXServerSocket()
    : Wrapper(std::make_unique<TBVXServerSocketWrapper>(platform::kInvalidSocket)) {
    // Set directly on the field, since there are no threads yet whose flags would need adjusting.
    Wrapper->ThreadCacheSize = 10;
    RouteEvents(*Wrapper);
}

TBVXServerSocket::~TBVXServerSocket() {
    try {
        // Closes while events are still routed, so OnDisconnect is called here, unlike in the
        // client socket's destructor; a failure is swallowed and the wrapper's destructor finishes
        // the work.
        SetActive(false);
    } catch (...) {
    }
    Wrapper.reset();
}

void TBVXServerSocket::SetActive(bool Value) {
    if (Value == Wrapper->Open) return;
    if (Wrapper->Open)
        Wrapper->Close(Wrapper->Handle);
    else
        Wrapper->StartListening(Host, Address, Port, Service);
}

void TBVXServerSocket::SetThreadCacheSize(int32_t Count) {
    Wrapper->SetThreadCacheSize(Count);
}

// The handler chooses the thread class that serves connections. It is consulted only when no
// cached thread is idle, so threads made earlier go on being reused after a change.
void TBVXServerSocket::SetCreateThreadHandler(
    TBVXServerSocketWrapper::TCreateClientThreadEvent Handler) {
    Wrapper->OnCreateClientThread = std::move(Handler);
}

}  // namespace dbengine
