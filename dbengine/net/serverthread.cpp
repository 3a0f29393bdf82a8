// The server's connection thread and its request handlers.
#include "dbengine/net/serverthread.h"

#include <algorithm>
#include <utility>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/net/requests.h"
#include "dbengine/net/serverengine.h"
#include "platform/system/sysutils.h"

namespace dbengine {

namespace {

constexpr int32_t kError = static_cast<int32_t>(TBVXLogCategory::lcError);

// Store reads go into the reply in pieces of this size, so that a reply
// grows only by what the file still holds.
constexpr int32_t kReadPiece = 65536;

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. Comms
// is built from *Compressor, so Compressor must stay declared ahead of it; otherwise Comms would
// be given a reference taken from a null pointer.
TBVXServerThread::TBVXServerThread(TBVXServerEngineManager* AEngine,
                                   TBVXServerClientSocketWrapper* AClient)
    : TBVXServerClientThread(true, AClient),
      Engine(AEngine),
      Compressor(std::make_unique<TBVXCompressionManager>()),
      Comms(std::make_unique<TBVXServerCommsManager>(*AEngine->Environment, *Compressor,
                                                     *AEngine->Settings)) {
    Comms->Timeout = AEngine->ServerSessionTimeout;
    Comms->FollowCompression = true;
    DebugEvent = std::make_unique<TBVXEvent>();
}

// The thread's loop works on Comms and the other members, which are destroyed as soon as this body
// ends. A thread that has started and not finished is therefore told to stop and waited for first.
// One that never started, or has already finished, is not waited for.
TBVXServerThread::~TBVXServerThread() {
    if (Started && !Finished) {
        Terminate();
        try {
            WaitFor();
        } catch (...) {
            // A destructor passes nothing on.
        }
    }
}

bool TBVXServerThread::ConnectionOpen() {
    return Client != nullptr && Client->Open;
}

// May be called repeatedly: a null or already closed client skips the close. The debug wait is
// released in every case, even when the close raised something, because a request held there could
// not otherwise run to its end.
void TBVXServerThread::CloseConnection() {
    if (Client != nullptr && Client->Open) {
        try {
            Client->Close(Client->Handle);
        } catch (...) {
            // Closing a connection that is going anyway raises nothing.
        }
    }
    // A request waiting for the debugger has nobody left to answer: it ends,
    // and with it the request's hold on the session.
    ReleaseDebugWait();
}

// Closes the connection before Comms lets go of it. Calling it again after CloseConnection or an
// earlier Disconnect does not close the client a second time.
void TBVXServerThread::Disconnect() {
    CloseConnection();
    Comms->Detach();
}

// Puts the thread in the state the handshake expects. SessionID 0 is what lets Dispatch accept a
// connect or reconnect, and the receive limit stays at the login size until HandleLogin succeeds
// or HandleReconnect finds a session already logged in. NoEncryption holds until the first reply
// has gone out, when ProcessRequest clears it. A new per-connection field should be reset here
// too.
void TBVXServerThread::OnAttach() {
    Comms->NoEncryption = true;
    Comms->Encrypted = false;
    Comms->Compression = 0;
    Comms->SetReceiveLimit(BVX_LOGIN_MESSAGE_LIMIT);
    Comms->Attach(Client);
    SessionID = 0;
    DisconnectAfterReply = false;
    IPAddress = Client->GetPeerAddress();
    ClientVersion = 0;
    ClientBuild = 0;
    ClientTag.clear();
    ClientID.clear();
    SessionName.clear();
    SessionDescription.clear();
    ClientThreadID = 0;
    Encrypted = false;
}

// The engine is told while this thread still identifies the session's connection; Comms is
// detached last. If DisconnectSessionOf raises, the Detach below is skipped and ClientExecute
// swallows the error.
void TBVXServerThread::OnDetach() {
    Comms->NoEncryption = false;
    DisconnectAfterReply = false;
    Engine->DisconnectSessionOf(this);
    Comms->Detach();
}

// Runs one connection from attach to detach. Each pass receives one message and hands it to
// ProcessRequest, which has Dispatch build the reply and then sends it. Errors that concern a
// single request are answered inside Dispatch; what escapes to here ends the connection. Once
// OnAttach has been tried, OnDetach follows whichever way the loop ends, so the engine hears that
// the session lost its connection. The early return comes before any attaching and needs no
// detach.
void TBVXServerThread::ClientExecute() {
    if (Terminated || !ConnectionOpen()) return;
    try {
        OnAttach();
        while (!Terminated && ConnectionOpen()) {
            bool StayConnected = true;
            Comms->ReceiveMessage(StayConnected);
            // The receive reports through this flag that the conversation is over. It is set to
            // true before each call, so a false can only come from the call just made.
            if (!StayConnected) {
                Disconnect();
                break;
            }
            ProcessRequest();
        }
    } catch (...) {
        try {
            Disconnect();
        } catch (...) {
        }
    }
    try {
        OnDetach();
    } catch (...) {
        // The connection is over whatever its end raises.
    }
}

// Handles one top-level message: open it, let Dispatch build the reply, then send that reply.
// Handlers only fill Comms->SendMsg; the sending happens here, except during a login prompt, where
// LoginCallback and WaitForCallbackAnswer send for themselves. The received message is reset on
// success and on failure alike, so that nothing of it is left for the next pass.
void TBVXServerThread::ProcessRequest() {
    try {
        TBVXCommsMemoryStream& Message = Comms->OpenReceivedMessage();
        // Copied before Dispatch, since a login may receive further messages through the same
        // Comms while it waits for the prompt's answer. The tests after Dispatch must concern the
        // request that began this pass.
        const int32_t Code = Message.Code;
        Dispatch(Code, false);
        // A ping gets no reply, so there is nothing to send for it, and a ping ahead of the
        // handshake leaves NoEncryption as it was. The connection is tested again because handling
        // the request may have closed it.
        if (!Terminated && ConnectionOpen() && Code != fcPingServer) {
            Comms->SendMessage();
            // The reply goes out first, so that a refused client still learns the reason before
            // the connection closes.
            if (DisconnectAfterReply) Disconnect();
            Comms->NoEncryption = false;
        }
    } catch (...) {
        Comms->ReceiveMsg->Reset();
        throw;
    }
    Comms->ReceiveMsg->Reset();
}

// Routes one request by its code and turns its errors into replies. Handshake codes and pings are
// settled before any session lookup; everything else needs the session named by SessionID. Nested
// is true for requests that arrive while a login prompt awaits its answer: they run under the hold
// taken by the outer request, so they neither take nor release one. Exceptions outside
// platform::Exception and TInvalidRequest are passed on and end the connection.
void TBVXServerThread::Dispatch(int32_t Code, bool Nested) {
    TBVXServerSessionManager* Session = nullptr;
    FSessionFreed = false;
    try {
        if (Code == fcConnectSession) {
            // A handshake is accepted once per connection, while SessionID is still 0. A later one
            // is answered as an invalid request, and the existing session and connection stay as
            // they are.
            if (Nested || SessionID != 0) {
                SendInvalidRequest();
            } else if (!HandleConnect()) {
                DisconnectAfterReply = true;
            }
            return;
        }
        if (Code == fcReconnectSession) {
            if (Nested || SessionID != 0) {
                SendInvalidRequest();
            } else if (!HandleReconnect()) {
                DisconnectAfterReply = true;
            }
            return;
        }
        if (Code == fcPingServer) return;
        // The second argument asks for a hold on the session, wanted only by an outer request.
        // Each way out below must pair it with UnlockSession, unless HandleLogout has deleted the
        // session and with it the hold.
        Session = Engine->FindServerSession(SessionID, !Nested);
        if (!Session) {
            SendInvalidRequest();
            return;
        }
        bool Handled = false;
        try {
            // A request inside a call-back wait runs within the request
            // that waits: it may not log in, log out or free the session
            // under it.
            if (Nested && (Code == fcLoginToSession || Code == fcLogoutFromSession))
                Handled = false;
            else
                Handled = HandleRequest(Code, *Session);
            if (!Handled) SendInvalidRequest();
        } catch (const TInvalidRequest&) {
            // Caught here rather than in the outer handlers, so that after a refused or failed
            // request control still reaches the ordinary unlock below.
            SendInvalidRequest();
        } catch (const platform::Exception& Error) {
            SendFailure(Error);
        }
        if (!Nested && !FSessionFreed) Engine->UnlockSession(Session);
    } catch (const platform::Exception& Error) {
        // Session is still null if the lookup itself raised, and then there is no hold to give
        // back. The unlock comes before the failure reply is built, so an error while writing that
        // reply cannot leave the session held.
        if (Session && !Nested && !FSessionFreed) Engine->UnlockSession(Session);
        SendFailure(Error);
    } catch (...) {
        if (Session && !Nested && !FSessionFreed) Engine->UnlockSession(Session);
        throw;
    }
}

// Builds the reply for an error. An EBVXException brings its own code, line and column; any other
// exception is sent under the general code with only its text. Within the if, Engine names the
// cast exception and hides the member of the same name.
void TBVXServerThread::SendFailure(const std::exception& Error) {
    TBVXFailureReply Reply;
    if (const auto* Engine = dynamic_cast<const EBVXException*>(&Error)) {
        Reply.Code = Engine->ErrorCode;
        Reply.Message = Engine->ErrorMsg;
        Reply.Line = Engine->ErrorLine;
        Reply.Column = Engine->ErrorColumn;
    } else {
        Reply.Code = BVX_MESSAGE_OTHER_ERROR;
        Reply.Message = Error.what();
    }
    Comms->BeginMessage(Reply.Code);
    WriteFailureReply(*Comms->SendMsg, Reply, ClientVersion);
    Comms->FinishMessage();
}

// Carries only the message text after the code, the same form RefuseConnection uses, and not the
// fuller layout of WriteFailureReply.
void TBVXServerThread::SendInvalidRequest() {
    Comms->BeginMessage(ErrorCodeOf(TBVXErrorMessage::InvalidRequest));
    Comms->SendMsg->WriteString(FormatErrorMessage(TBVXErrorMessage::InvalidRequest, {}));
    Comms->FinishMessage();
}

// ---- the handshakes ----

void TBVXServerThread::RefuseConnection(int32_t FunctionCode, int32_t Code,
                                        const std::string& Text) {
    Engine->LogServerEvent(kError, FunctionCode, Code, Text);
    Comms->BeginMessage(Code);
    Comms->SendMsg->WriteString(Text);
    Comms->FinishMessage();
}

// Depends on Encrypted and IPAddress being set already: the handshake handler fills the first from
// the call, OnAttach the second. Encryption is tested first, and each failed test returns at once,
// so a client failing both gets one refusal. A false result travels through the handshake handler
// to Dispatch, which marks the connection to be closed after the reply.
bool TBVXServerThread::CheckConnection(int32_t FunctionCode) {
    if (Engine->ServerEncryptedOnly && !Encrypted) {
        RefuseConnection(FunctionCode, ErrorCodeOf(TBVXErrorMessage::EncryptionRequired),
                         FormatErrorMessage(TBVXErrorMessage::EncryptionRequired, {}));
        return false;
    }
    if (!Engine->IsAddressAllowed(IPAddress)) {
        RefuseConnection(FunctionCode, ErrorCodeOf(TBVXErrorMessage::AddressBlocked),
                         FormatErrorMessage(TBVXErrorMessage::AddressBlocked, {IPAddress}));
        return false;
    }
    return true;
}

// Reads the client's details, checks the connection, creates the session and replies with the
// server's details and the session's handle. False means that a refusal or failure reply is
// already built and the connection is to end after it.
bool TBVXServerThread::HandleConnect() {
    try {
        TBVXConnectSessionCall Call;
        // The call is read under the server's own protocol version, because the client's version
        // is only learned from this very call. The reply further down is written for
        // ClientVersion. If the reading fails, ClientVersion is still 0 from OnAttach, and the
        // failure reply is written for that.
        ReadRequest(*Comms->ReceiveMsg, Call, BVX_PROTOCOL_VERSION);
        ClientVersion = Call.ClientVersion;
        ClientBuild = Call.ClientBuild;
        ClientTag = Call.EditionTag;
        Encrypted = Call.Encrypted;
        ClientID = Call.ClientID;
        SessionName = Call.SessionName;
        SessionDescription = Call.SessionDescription;
        ClientThreadID = Call.ClientThreadID;
        Comms->Encrypted = Encrypted;
        if (!CheckConnection(fcConnectSession)) return false;
        // The session comes back held. Its handle and secret are copied into the call before
        // UnlockSession, so the reply is then written from the copy without touching the session
        // again.
        TBVXServerSessionManager* Session = Engine->CreateServerSession(this, Call);
        Call.ServerVersion = BVX_PROTOCOL_VERSION;
        Call.ServerBuild = BVX_PROTOCOL_BUILD;
        Call.ServerEditionTag = BVX_SERVER_EDITION_TAG;
        Call.ServerSessionID = Session->Handle;
        Call.ReconnectSecret = Session->ReconnectSecret;
        Engine->UnlockSession(Session);
        Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
        WriteReply(*Comms->SendMsg, Call, ClientVersion);
        Comms->FinishMessage();
        return true;
    } catch (const platform::Exception& Error) {
        Engine->LogServerError(Error, fcConnectSession);
        SendFailure(Error);
        return false;
    }
}

// Follows the same course as HandleConnect, but attaches an existing session in place of creating
// one. The reply has no body, since the client already knows the session's handle. When
// ReattachSession declines, the client is told only that the session is not present.
bool TBVXServerThread::HandleReconnect() {
    try {
        TBVXReconnectSessionCall Call;
        ReadRequest(*Comms->ReceiveMsg, Call, BVX_PROTOCOL_VERSION);
        ClientVersion = Call.ClientVersion;
        ClientBuild = Call.ClientBuild;
        ClientTag = Call.EditionTag;
        Encrypted = Call.Encrypted;
        ClientID = Call.ClientID;
        SessionName = Call.SessionName;
        ClientThreadID = Call.ClientThreadID;
        Comms->Encrypted = Encrypted;
        if (!CheckConnection(fcReconnectSession)) return false;
        if (!Engine->ReattachSession(this, Call.ServerSessionID, Call.ReconnectCount,
                                     Call.ReconnectProof)) {
            RefuseConnection(fcReconnectSession, ErrorCodeOf(TBVXErrorMessage::SessionNotPresent),
                             FormatErrorMessage(TBVXErrorMessage::SessionNotPresent,
                                                {platform::IntToStr(Call.ServerSessionID)}));
            return false;
        }
        // A session that is logged in takes the larger requests again.
        if (TBVXServerSessionManager* Session = Engine->FindServerSession(SessionID, false))
            if (Session->IsLoggedIn()) Comms->SetReceiveLimit(BVX_MESSAGE_RECEIVE_LIMIT);
        Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
        Comms->FinishMessage();
        return true;
    } catch (const platform::Exception& Error) {
        Engine->LogServerError(Error, fcReconnectSession);
        SendFailure(Error);
        return false;
    }
}

// ---- login and logout ----

void TBVXServerThread::HandleLogin(TBVXServerSessionManager& Session) {
    // The texts are taken out of ReceiveMsg before Login is called, because a login prompt
    // receives its answer into that same message and would replace them.
    TBVXLoginTexts Texts = ReadLoginTexts(*Comms->ReceiveMsg);
    if (!Texts.Valid) {
        // A payload deciphered under another password fails the login
        // instead of being read as texts.
        Texts.UserName = NewGUIDText();
        Texts.Password = Texts.UserName;
    }
    // The callback captures this thread, while the session can outlive the connection and be
    // reattached through another. It is therefore removed again on both ways out of Login.
    Session.OnLogin = [this](bool& Handled, std::string& UserName, std::string& Password,
                             bool& Continue) {
        LoginCallback(Handled, UserName, Password, Continue);
    };
    try {
        Session.Login(Texts.UserName, Texts.Password);
    } catch (...) {
        Session.OnLogin = nullptr;
        throw;
    }
    Session.OnLogin = nullptr;
    // Reached only when Login has not raised, so a client that fails to log in stays under the
    // smaller limit.
    Comms->SetReceiveLimit(BVX_MESSAGE_RECEIVE_LIMIT);
    Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
    Comms->FinishMessage();
}

// Asks the client for a name and password in the middle of Session.Login and returns the answer
// through the reference parameters. No answer sets Handled to false and leaves the other three as
// they came; an error sets Continue to false. Nothing is raised into the login.
void TBVXServerThread::LoginCallback(bool& Handled, std::string& UserName, std::string& Password,
                                     bool& Continue) {
    try {
        TBVXLoginPromptCallback Prompt;
        Prompt.UserName = UserName;
        Prompt.Password = Password;
        Prompt.Continue = Continue;
        Comms->BeginMessage(TBVXLoginPromptCallback::Code);
        WriteRequest(*Comms->SendMsg, Prompt, ClientVersion);
        Comms->FinishMessage();
        // Sent here directly, because ProcessRequest sends only after the whole login has
        // returned, and the client must see the prompt before it can answer.
        Comms->SendMessage();
        if (!WaitForCallbackAnswer()) {
            Handled = false;
            return;
        }
        ReadReply(*Comms->ReceiveMsg, Prompt, ClientVersion);
        Handled = Prompt.Handled;
        UserName = Prompt.AnswerUserName;
        Password = Prompt.AnswerPassword;
        Continue = Prompt.AnswerContinue;
    } catch (...) {
        Continue = false;
    }
}

// Receives until the client answers the prompt, serving other requests meanwhile as nested ones.
// True means that the answer is the currently opened message, ready for LoginCallback to read.
// False means that the wait ended without one: the thread was terminated, the connection closed,
// or an error led to Disconnect.
bool TBVXServerThread::WaitForCallbackAnswer() {
    try {
        while (!Terminated && ConnectionOpen()) {
            bool StayConnected = true;
            Comms->ReceiveMessage(StayConnected);
            if (!StayConnected) {
                Disconnect();
                break;
            }
            const int32_t Code = Comms->OpenReceivedMessage().Code;
            if (Code == fcLoginCallbackResponse || Code == fcGeneralCallbackResponse) return true;
            Dispatch(Code, true);
            if (!ConnectionOpen()) break;
            // Nested replies have to be sent here, since ProcessRequest is still waiting further
            // up the call chain. As there, a ping has no reply to send.
            if (Code != fcPingServer) Comms->SendMessage();
        }
    } catch (...) {
        Disconnect();
    }
    return false;
}

// Ends the session for good. An error from Logout or Detach leaves it in place, and Dispatch then
// unlocks it and reports the failure. From Close onwards errors no longer count, and the session
// is deleted.
void TBVXServerThread::HandleLogout(TBVXServerSessionManager& Session) {
    Session.Logout();
    Session.Detach();
    try {
        Session.Close();
    } catch (...) {
        // The session goes all the same.
    }
    // The hold taken by Dispatch is left to the session's own destruction. FSessionFreed is set
    // ahead of the delete so that Dispatch does not unlock a session that is gone. The caller's
    // reference is dead after this, so nothing may use Session once this method returns.
    Session.UnlockOnFree = true;
    FSessionFreed = true;
    delete &Session;
}

// ---- the requests of a session ----

TBVXDatabaseManager* TBVXServerThread::DatabaseOf(TBVXServerSessionManager& Session,
                                                  int32_t Handle) {
    // The cast gives null both for an unknown handle and for a handle of some other kind of
    // object, so the two are refused alike. With UseCount 1 only the session's own open of the
    // configuration database is left and the request is refused; after a client's open it is 2 and
    // the request passes.
    auto* Database = dynamic_cast<TBVXDatabaseManager*>(Session.Databases->GetObject(Handle));
    if (!Database || !Database->Active) throw TInvalidRequest();
    // The session's own "Configuration" database serves the client only
    // while the client holds an open of it (Open Database "Configuration"):
    // the session holds one open of its own, which no request may close.
    if (Database == static_cast<TBVXDatabaseManager*>(Session.ConfigurationDatabase) &&
        Session.ConfigurationDatabase->UseCount <= 1)
        throw TInvalidRequest();
    return Database;
}

TBVXStoreManager* TBVXServerThread::StoreOf(TBVXServerSessionManager& Session, int32_t Handle) {
    auto* Store = dynamic_cast<TBVXStoreManager*>(Session.Stores->GetObject(Handle));
    if (!Store || !Store->Active) throw TInvalidRequest();
    return Store;
}

// Returns false only when no handler knows the code, which Dispatch answers as an invalid request.
// Errors in a known request are raised instead. Results are obtained before BeginMessage in the
// cases below, so a request that fails has not yet begun a success reply.
bool TBVXServerThread::HandleRequest(int32_t Code, TBVXServerSessionManager& Session) {
    TBVXMemoryStream& In = *Comms->ReceiveMsg;
    switch (Code) {
        case fcLoginToSession:
            HandleLogin(Session);
            return true;
        case fcLogoutFromSession:
            HandleLogout(Session);
            return true;
        case fcGetServerName:
        case fcGetServerDescription: {
            TBVXGetServerNameCall Call;
            Call.Text = Code == fcGetServerName ? Engine->ServerName : Engine->ServerDescription;
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            WriteReply(*Comms->SendMsg, Call, ClientVersion);
            Comms->FinishMessage();
            return true;
        }
        case fcGetServerDateTime:
        case fcGetServerUTCDateTime: {
            TBVXGetServerDateTimeCall Call;
            Call.DateTime =
                TimestampValueToDateTime(CurrentTimestampValue(Code == fcGetServerUTCDateTime));
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            WriteReply(*Comms->SendMsg, Call, ClientVersion);
            Comms->FinishMessage();
            return true;
        }
        case fcOpenDatabase: {
            TBVXOpenDatabaseCall Call;
            ReadRequest(In, Call, ClientVersion);
            Call.Handle = Session.OpenDatabase(Call.Name, Call.Flag)->Handle;
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            WriteReply(*Comms->SendMsg, Call, ClientVersion);
            Comms->FinishMessage();
            return true;
        }
        case fcOpenStore: {
            TBVXOpenStoreCall Call;
            ReadRequest(In, Call, ClientVersion);
            Call.Handle = Session.OpenStore(Call.Name, Call.Flag, false)->Handle;
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            WriteReply(*Comms->SendMsg, Call, ClientVersion);
            Comms->FinishMessage();
            return true;
        }
        case fcCloseDatabase:
        case fcRollbackTransaction: {
            // Closing and rolling back are read with the same call type, as both need only the
            // database's handle.
            TBVXCloseDatabaseCall Call;
            ReadRequest(In, Call, ClientVersion);
            TBVXDatabaseManager* Database = DatabaseOf(Session, Call.Handle);
            if (Code == fcCloseDatabase) {
                Database->Close(false);
                // The database freed its cursors, statements, procedures and
                // scripts: their handles name nothing of the client's now.
                Session.DropGoneClientObjects();
            } else {
                Database->Rollback();
            }
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            Comms->FinishMessage();
            return true;
        }
        case fcStartTransaction: {
            TBVXStartTransactionCall Call;
            ReadRequest(In, Call, ClientVersion);
            DatabaseOf(Session, Call.Database)->StartTransaction(Call.Tables, Call.Option);
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            Comms->FinishMessage();
            return true;
        }
        case fcCommitTransaction: {
            // The client's two flags are not read: a commit over the wire
            // always flushes the table buffers.
            TBVXFieldReader f(In, ClientVersion, Code);
            int32_t Handle = 0;
            f.I32(Handle);
            DatabaseOf(Session, Handle)->Commit(true, false);
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            Comms->FinishMessage();
            return true;
        }
        case fcCloseStore:
        case fcListStoreFiles:
        case fcBeginReadingFileFromStore:
        case fcReadFileFromStore:
        case fcCancelReadingFileFromStore:
        case fcEndReadingFileFromStore:
        case fcBeginWritingFileToStore:
        case fcWriteFileToStore:
        case fcCancelWritingFileToStore:
        case fcEndWritingFileToStore:
        case fcCopyFileInStore:
        case fcRenameFileInStore:
        case fcDeleteFileInStore:
            HandleStoreRequest(Code, Session);
            return true;
        default:
            // The statement handler is asked only if the cursor handler returns false, so a code
            // both knew would go to the cursor handler.
            return HandleCursorRequest(Code, Session) || HandleStatementRequest(Code, Session);
    }
}

// Works in three steps: read the fields, find the store, then act and reply. The handle comes
// first in each of these requests, and the first switch reads what follows it for the given code.
// Cases that return write their own reply; those that break share the plain one at the end. A new
// code needs its place in both switches and in HandleRequest's list.
void TBVXServerThread::HandleStoreRequest(int32_t Code, TBVXServerSessionManager& Session) {
    TBVXMemoryStream& In = *Comms->ReceiveMsg;
    TBVXFieldReader f(In, ClientVersion, Code);
    int32_t Handle = 0;
    f.I32(Handle);
    std::string Text1;
    std::string Text2;
    int32_t Count = 0;
    switch (Code) {
        case fcListStoreFiles:
        case fcBeginReadingFileFromStore:
        case fcBeginWritingFileToStore:
        case fcDeleteFileInStore:
            f.Str(Text1);
            break;
        case fcCopyFileInStore:
        case fcRenameFileInStore:
            f.Str(Text1);
            f.Str(Text2);
            break;
        case fcReadFileFromStore:
        case fcWriteFileToStore:
            f.I32(Count);
            // A count the client gives is no size to trust: a negative one,
            // or one beyond the bytes a write request holds, is refused.
            if (Count < 0) throw TInvalidRequest();
            // In now stands just after the count, so what remains is the data itself. A count of
            // 100 with 40 bytes left is refused, while 40 with 40 left passes.
            if (Code == fcWriteFileToStore && Count > In.Remaining()) throw TInvalidRequest();
            break;
        default:
            break;
    }
    TBVXStoreManager* Store = StoreOf(Session, Handle);
    switch (Code) {
        case fcCloseStore:
            Store->Close(false);
            break;
        case fcListStoreFiles:
            Store->ListFiles(Text1);
            break;
        case fcBeginReadingFileFromStore: {
            const int64_t Size = Store->BeginReadFile(Text1);
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            Comms->SendMsg->WriteInt64(Size);
            Comms->FinishMessage();
            return;
        }
        case fcReadFileFromStore: {
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            TBVXMemoryStream& Out = *Comms->SendMsg;
            // The number of bytes read precedes the data but is known only afterwards. A zero
            // holds its four bytes for now, and its position is kept so that the real number can
            // be written over it.
            const int32_t Holder = Out.Position();
            Out.WriteInteger(0);
            // Read piece by piece: the reply grows by what the file still
            // holds (plus at most one piece), never by the count asked for.
            int32_t Read = 0;
            while (Read < Count) {
                // For a count of 150000 the pieces are 65536, 65536 and 18928. If the file has
                // only 70000 bytes left, the second piece yields 4464, which is less than asked,
                // and the loop stops with Read at 70000.
                const int32_t Piece = std::min(kReadPiece, Count - Read);
                // The client takes no larger reply.
                if (Out.Position() > BVX_MESSAGE_RECEIVE_LIMIT - kReadPiece - 64) break;
                // Makes room for the coming piece only. Taking the larger of the two values keeps
                // the capacity from ever being reduced.
                Out.SetCapacity(std::max(Out.Capacity(), Out.Position() + Piece));
                const int32_t Got = Store->ReadFile(Out, Piece);
                if (Got <= 0) break;
                Read += Got;
                if (Got < Piece) break;
            }
            // Cuts the reply to the four bytes of the number plus the bytes really read. With Read
            // at 70000 it ends at Holder + 70004. The position then goes back to fill in the
            // number and returns to the end before the message is finished.
            Out.SetSize(static_cast<int64_t>(Holder) + 4 + Read);
            Out.SetPosition(Holder);
            Out.WriteInteger(Read);
            Out.SetPosition(Out.Size());
            Comms->FinishMessage();
            return;
        }
        case fcCancelReadingFileFromStore:
            Store->CancelReadFile();
            break;
        case fcEndReadingFileFromStore:
            Store->EndReadFile();
            break;
        case fcBeginWritingFileToStore:
            Store->BeginWriteFile(Text1);
            break;
        case fcWriteFileToStore: {
            // The data is taken straight from the request, whose position is right after the
            // count. The reply gives the number WriteFile returned, not the count the client sent.
            const int32_t Written = Store->WriteFile(In, Count);
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            Comms->SendMsg->WriteInteger(Written);
            Comms->FinishMessage();
            return;
        }
        case fcCancelWritingFileToStore:
            Store->CancelWriteFile();
            break;
        case fcEndWritingFileToStore:
            Store->EndWriteFile();
            break;
        case fcCopyFileInStore:
            Store->CopyFile(Text1, Text2);
            break;
        case fcRenameFileInStore:
            Store->RenameFile(Text1, Text2);
            break;
        case fcDeleteFileInStore:
            Store->DeleteFile(Text1);
            break;
        default:
            break;
    }
    Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
    if (Code == fcListStoreFiles) {
        TBVXListStoreFilesCall Call;
        // The call borrows the list, which stays the store's own. Listing is the only request that
        // uses Store after the switch; keep it so, since a close has already been carried out by
        // this point.
        Call.Files = Store->FilesList.get();
        WriteReply(*Comms->SendMsg, Call, ClientVersion);
    }
    Comms->FinishMessage();
}

}  // namespace dbengine
