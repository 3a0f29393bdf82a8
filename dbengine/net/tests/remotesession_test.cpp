// The remote session against a server engine on 127.0.0.1: handshake and
// login (with the server's prompts), databases, transactions and store files
// through the remote managers with a local session as the oracle, the trace,
// and lost connections (through a relay that drops them): consented
// reconnection, declined reconnection, a request whose reply was lost, the
// ping, and logout and close with the server gone.
#include "dbengine/net/remotesession.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dbengine/catalog/localstore.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/net/remotedatabase.h"
#include "dbengine/net/tests/relay_proxy.h"
#include "dbengine/net/tests/server_test_client.h"
#include "platform/net/sockets.h"

namespace dbengine {
namespace remotesession_test {
namespace {

using net_test::Eventually;
using net_test::TRelayProxy;
using server_test::TServerWorld;

// The engine error Body raises: code and text; code 0 when none.
testing::TSqlError ErrorOf(const std::function<void()>& Body) {
    return testing::SqlErrorOf(Body);
}

class RemoteSession : public ::testing::Test {
  protected:
    ~RemoteSession() override {
        Sessions.clear();
        Relay.reset();
    }

    // A remote session to Port (the server's by default), opened and, unless
    // User is empty, logged in as User.
    TBVXRemoteSessionManager& Connect(int32_t Port = 0, const std::string& User = "Administrator",
                                      const std::string& Password = BVX_ADMINISTRATOR_PASSWORD,
                                      bool Encrypted = false) {
        auto Made = std::make_unique<TBVXRemoteSessionManager>(Client.get(), false);
        Made->RemotePort = Port != 0 ? Port : World.Port;
        Made->RemotePing = false;
        Made->SetRemoteEncryption(Encrypted);
        Made->Open("tester:1", "Remote", "the remote session's tests");
        if (!User.empty()) Made->Login(User, Password);
        Sessions.push_back(std::move(Made));
        return *Sessions.back();
    }
    // A session through a relay, whose reconnection questions are counted
    // and answered with Continue and StopAsking.
    TBVXRemoteSessionManager& ConnectThroughRelay() {
        Relay = std::make_unique<TRelayProxy>(World.Port);
        TBVXRemoteSessionManager& S = Connect(Relay->Port);
        S.OnRemoteReconnect = [this](bool& Handled, bool& Continue, bool& StopAsking) {
            ++Questions;
            Handled = true;
            Continue = AnswerContinue;
            StopAsking = AnswerStopAsking;
        };
        return S;
    }
    // Drops the relay's connections and waits until the session's socket
    // sees its end.
    void DropConnection(TBVXRemoteSessionManager& S) {
        Relay->DropAll();
        ASSERT_TRUE(Eventually([&] { return S.Socket->PeerClosed(); }));
    }

    TServerWorld World;
    std::unique_ptr<TBVXEngineManager> Client{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TRelayProxy> Relay;
    std::vector<std::unique_ptr<TBVXRemoteSessionManager>> Sessions;
    int32_t Questions = 0;
    bool AnswerContinue = true;
    bool AnswerStopAsking = false;
};

TEST_F(RemoteSession, ConnectsLogsInAndRunsDatabaseRequests) {
    TBVXRemoteSessionManager& S = Connect();
    EXPECT_TRUE(S.Connected);
    EXPECT_TRUE(S.LoggedIn);
    EXPECT_EQ(S.ServerVersion, BVX_PROTOCOL_VERSION);
    EXPECT_EQ(S.ServerBuild, BVX_PROTOCOL_BUILD);
    EXPECT_NE(S.ServerSessionID, 0);
    EXPECT_FALSE(S.ReconnectSecret.empty());
    EXPECT_EQ(S.SessionLockAttempts, 19);
    std::string Name;
    S.GetCurrentUserName(Name);
    EXPECT_EQ(Name, "Administrator");
    EXPECT_EQ(World.ServerSessions(), 1);

    TBVXDatabaseManager* Db = S.OpenDatabase("Db", LOCK_SHARED);
    ASSERT_NE(Db, nullptr);
    EXPECT_TRUE(Db->Active);
    EXPECT_NE(static_cast<TBVXRemoteDatabaseManager*>(Db)->ServerHandle, 0);
    Db->StartTransaction({}, -1);
    Db->Commit(false, false);
    Db->StartTransaction({"Items"}, 1000);
    Db->Rollback();
    // What the server refuses comes back as the local engine refuses it.
    testing::TSqlSession Local(World.Folder.Path);
    const testing::TSqlError Expected = ErrorOf([&] { Local.Use("Nowhere"); });
    ASSERT_NE(Expected.Code, 0);
    const testing::TSqlError Got = ErrorOf([&] { S.OpenDatabase("Nowhere", LOCK_SHARED); });
    EXPECT_EQ(Got.Code, Expected.Code);
    EXPECT_EQ(Got.Message, Expected.Message);
    const testing::TSqlError Committed = ErrorOf([&] { Db->Commit(false, false); });
    Local.Use("Db");
    const testing::TSqlError LocalCommitted = ErrorOf([&] { Local.Commit(); });
    EXPECT_EQ(Committed.Code, LocalCommitted.Code);
    EXPECT_NE(Committed.Code, 0);
    // A statement prepared and left to the database goes when it closes.
    EXPECT_NE(Db->PrepareStatement("SELECT * FROM Items"), nullptr);
    S.CloseDatabase(Db);
    EXPECT_EQ(Db, nullptr);

    S.Logout();
    EXPECT_FALSE(S.LoggedIn);
    EXPECT_FALSE(S.Connected);
    EXPECT_TRUE(Eventually([&] { return World.ServerSessions() == 0; }));
    S.Close();
}

TEST_F(RemoteSession, LoginFailuresAndTheServersPrompt) {
    // A wrong password: the server's prompt is answered unhandled.
    TBVXRemoteSessionManager& Plain = Connect(0, "");
    testing::TSqlError Failed = ErrorOf([&] { Plain.Login("Administrator", "wrong"); });
    EXPECT_EQ(Failed.Code, 501);
    EXPECT_FALSE(Plain.LoggedIn);
    // A prompt handler gives the right password at the server's prompt.
    int32_t Prompts = 0;
    Plain.OnLogin = [&](bool& Handled, std::string& User, std::string& Password, bool& Continue) {
        ++Prompts;
        Handled = true;
        User = "Reader";
        Password = "secret";
        Continue = true;
    };
    Plain.Login("Administrator", "wrong");
    EXPECT_TRUE(Plain.LoggedIn);
    EXPECT_EQ(Prompts, 1);
    std::string Name;
    Plain.GetCurrentUserName(Name);
    EXPECT_EQ(Name, "Reader");

    // Under encryption a refused login reads the fixed text.
    TBVXRemoteSessionManager& Enciphered = Connect(0, "", "", true);
    Failed = ErrorOf([&] { Enciphered.Login("Administrator", "wrong"); });
    EXPECT_EQ(Failed.Code, 501);
    EXPECT_EQ(Failed.Message, "Login failed (The user name or password is incorrect)");
    Enciphered.Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    EXPECT_NE(Enciphered.OpenDatabase("Db", LOCK_SHARED), nullptr);

    // Enciphered under a password the server does not share: refused.
    for (bool Encrypted : {true, false}) {
        SCOPED_TRACE(Encrypted);
        auto Stranger = std::make_unique<TBVXRemoteSessionManager>(Client.get(), false);
        Stranger->RemotePort = World.Port;
        Stranger->RemotePing = false;
        Stranger->Settings->SetEncryptionPassword("not the password");
        Stranger->SetRemoteEncryption(Encrypted);
        Stranger->Open("tester:1", "Stranger", "");
        Failed = ErrorOf([&] { Stranger->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD); });
        EXPECT_EQ(Failed.Code, 501) << Failed.Message;
        EXPECT_FALSE(Stranger->LoggedIn);
        Stranger->Close();
    }
}

TEST_F(RemoteSession, StoreFilesMoveAsTheLocalStoreManagerMovesThem) {
    TBVXRemoteSessionManager& S = Connect();
    TBVXStoreManager* Store = S.OpenStore("Files", LOCK_SHARED, false);
    ASSERT_NE(Store, nullptr);
    std::string Bytes;
    for (int32_t i = 0; i < 150000; ++i) Bytes += static_cast<char>((i * 7 + i / 300) & 0xFF);

    // Written in three pieces.
    Store->BeginWriteFile("Data.bin");
    TBVXMemoryStream Out;
    Out.Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    Out.SetPosition(0);
    int32_t Written = 0;
    for (int32_t Piece : {65536, 65536, 65536}) Written += Store->WriteFile(Out, Piece);
    EXPECT_EQ(Written, static_cast<int32_t>(Bytes.size()));
    Store->EndWriteFile();
    Store->CopyFile("Data.bin", "Copy.bin");
    Store->RenameFile("Copy.bin", "Moved.bin");

    // Read back in pieces into a buffer the caller sized.
    ASSERT_EQ(Store->BeginReadFile("Moved.bin"), static_cast<int64_t>(Bytes.size()));
    TBVXMemoryStream In;
    In.SetSize(static_cast<int32_t>(Bytes.size()));
    int32_t Read = 0;
    while (Read < static_cast<int32_t>(Bytes.size())) {
        const int32_t Got = Store->ReadFile(In, 40000);
        ASSERT_GT(Got, 0);
        Read += Got;
    }
    Store->EndReadFile();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(In.Memory), Bytes.size()), Bytes);

    // The list equals the local store manager's.
    Store->ListFiles("*.bin");
    testing::TSqlSession Local(World.Folder.Path);
    TBVXStoreManager* Oracle = Local.Session->OpenStore("Files", LOCK_SHARED, false);
    Oracle->ListFiles("*.bin");
    auto Names = [](TBVXStoreFilesList& List) {
        std::vector<std::pair<std::string, int64_t>> Found;
        for (int32_t i = 0; i < List.Count; ++i)
            Found.emplace_back(List.GetItem(i)->Name, List.GetItem(i)->Size);
        std::sort(Found.begin(), Found.end());
        return Found;
    };
    EXPECT_EQ(Names(*Store->FilesList), Names(*Oracle->FilesList));
    EXPECT_EQ(Store->FilesList->Count, 2);
    Local.Session->CloseStore(Oracle);

    Store->DeleteFile("Moved.bin");
    // A failure of the server's store is its error, and the store goes on.
    const testing::TSqlError Missing = ErrorOf([&] { Store->BeginReadFile("Moved.bin"); });
    EXPECT_NE(Missing.Code, 0);
    Store->ListFiles("*");
    EXPECT_EQ(Store->FilesList->Count, 1);
    S.CloseStore(Store);
    EXPECT_EQ(Store, nullptr);
}

TEST_F(RemoteSession, TheTraceSeesOneRecordPerMessage) {
    TBVXRemoteSessionManager& S = Connect();
    std::vector<TBVXRemoteSessionTrace> Records;
    S.RemoteTrace = true;
    S.OnRemoteTrace = [&](const TBVXRemoteSessionTrace& T) {
        Records.emplace_back();
        Records.back().Assign(T);
    };
    TBVXDatabaseManager* Db = S.OpenDatabase("Db", LOCK_SHARED);
    ASSERT_EQ(Records.size(), 2u);
    EXPECT_EQ(Records[0].RequestCode, 33);
    EXPECT_EQ(Records[0].ReplyCode, -1);
    EXPECT_EQ(Records[0].Text, "Db");
    EXPECT_EQ(Records[0].GetFunctionName(), "Open Database");
    EXPECT_EQ(Records[0].Size % 8, 0);
    EXPECT_GT(Records[0].Size, 32);
    EXPECT_EQ(Records[1].RequestCode, 33);
    EXPECT_EQ(Records[1].ReplyCode, 0);
    EXPECT_EQ(Records[1].Size, 32 + 4);  // the reply's header and its handle
    EXPECT_TRUE(Records[1].Text.empty());
    S.CloseDatabase(Db);
    ASSERT_EQ(Records.size(), 4u);
    EXPECT_EQ(Records[2].GetFunctionName(), "Close Database");

    // The record's stream form keeps every field.
    TBVXMemoryStream Stream;
    Records[0].SaveToStream(Stream);
    Stream.SetPosition(0);
    TBVXRemoteSessionTrace Back;
    Back.LoadFromStream(Stream);
    EXPECT_TRUE(Back.Equals(Records[0]));
    EXPECT_EQ(Back.Text, "Db");
    Stream.SetSize(10);
    Stream.SetPosition(0);
    EXPECT_THROW(Back.LoadFromStream(Stream), EBVXException);
}

TEST_F(RemoteSession, ALostConnectionReconnectsWithConsentAndSendsAgain) {
    TBVXRemoteSessionManager& S = ConnectThroughRelay();
    const int32_t ID = S.ServerSessionID;
    TBVXDatabaseManager* Db = S.OpenDatabase("Db", LOCK_SHARED);
    DropConnection(S);
    // The request never left: one question, one reconnection to the same
    // server session, the request sent again on the new connection.
    Db->StartTransaction({}, -1);
    EXPECT_EQ(Questions, 1);
    EXPECT_EQ(Relay->Accepted(), 2);
    EXPECT_EQ(S.ServerSessionID, ID);
    Db->Commit(false, false);
    EXPECT_EQ(World.ServerSessions(), 1);

    // Without a handler the session reconnects without asking.
    S.OnRemoteReconnect = nullptr;
    DropConnection(S);
    Db->StartTransaction({}, -1);
    Db->Rollback();
    EXPECT_EQ(Relay->Accepted(), 3);
    S.CloseDatabase(Db);
}

TEST_F(RemoteSession, AReconnectionDeclinedGives1101ThenSilentAborts) {
    TBVXRemoteSessionManager& S = ConnectThroughRelay();
    TBVXDatabaseManager* Db = S.OpenDatabase("Db", LOCK_SHARED);
    AnswerContinue = false;
    DropConnection(S);
    testing::TSqlError Declined = ErrorOf([&] { Db->StartTransaction({}, -1); });
    EXPECT_EQ(Declined.Code, 1101);
    EXPECT_EQ(Declined.Message,
              "The connection to the server at '127.0.0.1' has been lost ('The reconnection was "
              "cancelled')");
    EXPECT_FALSE(S.Connected);
    EXPECT_EQ(Questions, 1);

    // Declined with StopAsking: 1101 once, then every request aborts
    // silently without asking.
    AnswerStopAsking = true;
    EXPECT_EQ(ErrorOf([&] { Db->StartTransaction({}, -1); }).Code, 1101);
    EXPECT_EQ(Questions, 2);
    for (int i = 0; i < 2; ++i) EXPECT_THROW(Db->StartTransaction({}, -1), EBVXAbortException);
    EXPECT_EQ(Questions, 2);
    EXPECT_FALSE(S.Connected);
    S.CloseDatabase(Db);  // raises nothing
}

TEST_F(RemoteSession, AReconnectionAcceptedWithStopAskingClearsIt) {
    TBVXRemoteSessionManager& S = ConnectThroughRelay();
    TBVXDatabaseManager* Db = S.OpenDatabase("Db", LOCK_SHARED);
    AnswerStopAsking = true;
    DropConnection(S);
    Db->StartTransaction({}, -1);
    EXPECT_FALSE(S.StopAsking);
    Db->Rollback();
    DropConnection(S);
    Db->StartTransaction({}, -1);
    EXPECT_EQ(Questions, 2);
    Db->Rollback();
}

TEST_F(RemoteSession, ARequestWhoseReplyWasLostIsNotCarriedOutTwice) {
    TBVXRemoteSessionManager& S = ConnectThroughRelay();
    TBVXStoreManager* Store = S.OpenStore("Files", LOCK_SHARED, false);
    Store->BeginWriteFile("Once.bin");
    TBVXMemoryStream Out;
    Out.Write("abcdef", 6);
    Out.SetPosition(0);
    // The server writes the bytes, but its reply never arrives.
    Relay->DropNextReply();
    const testing::TSqlError Lost = ErrorOf([&] { Store->WriteFile(Out, 6); });
    EXPECT_EQ(Lost.Code, 1101);
    // The session reconnected (with consent) and goes on.
    EXPECT_EQ(Questions, 1);
    EXPECT_TRUE(S.Connected);
    Store->EndWriteFile();
    EXPECT_EQ(Store->BeginReadFile("Once.bin"), 6);
    Store->EndReadFile();
    S.CloseStore(Store);
}

TEST_F(RemoteSession, PingReconnectsWithoutAskingAndWaitsForNoRequest) {
    TBVXRemoteSessionManager& S = ConnectThroughRelay();
    std::vector<int32_t> Sent;
    S.RemoteTrace = true;
    S.OnRemoteTrace = [&](const TBVXRemoteSessionTrace& T) {
        if (T.ReplyCode == -1) Sent.push_back(T.RequestCode);
    };
    // While a request holds the session's lock a ping does nothing.
    S.LockSession(1, 0);
    S.Ping();
    S.UnlockSession();
    EXPECT_TRUE(Sent.empty());
    S.Ping();
    EXPECT_EQ(Sent, (std::vector<int32_t>{800}));

    // A ping that finds the connection gone reconnects without asking.
    DropConnection(S);
    Sent.clear();
    S.Ping();
    EXPECT_EQ(Questions, 0);
    EXPECT_TRUE(S.Connected);
    EXPECT_EQ(Sent, (std::vector<int32_t>{5, 800}));
    EXPECT_NE(S.OpenDatabase("Db", LOCK_SHARED), nullptr);

    // The timer pings on its own thread.
    Sent.clear();
    std::atomic<int32_t> Pings{0};
    S.OnRemoteTrace = [&](const TBVXRemoteSessionTrace& T) {
        if (T.RequestCode == 800 && T.ReplyCode == -1) ++Pings;
    };
    S.RemotePingInterval = 1;
    S.SetRemotePing(true);
    EXPECT_TRUE(Eventually([&] { return Pings.load() >= 1; }));
    S.SetRemotePing(false);
}

TEST_F(RemoteSession, LogoutAndCloseWithTheServerGoneRaiseNothing) {
    TBVXRemoteSessionManager& S = ConnectThroughRelay();
    AnswerContinue = true;
    Relay.reset();  // nothing answers any more
    EXPECT_NO_THROW(S.Logout());
    EXPECT_FALSE(S.LoggedIn);
    EXPECT_FALSE(S.Connected);
    EXPECT_NO_THROW(S.Close());
    EXPECT_FALSE(S.Active);
}

TEST_F(RemoteSession, ConnectFailuresAndLockAttempts) {
    // Nobody listens: 1100 naming the server, and the session is not open.
    auto Lone = std::make_unique<TBVXRemoteSessionManager>(Client.get(), false);
    {
        TRelayProxy Gone(World.Port);
        Lone->RemotePort = Gone.Port;
    }
    const testing::TSqlError Failed = ErrorOf([&] { Lone->Open("tester:1", "Lone", ""); });
    EXPECT_EQ(Failed.Code, 1100);
    EXPECT_EQ(
        Failed.Message.rfind("A connection to the server at '127.0.0.1' cannot be established", 0),
        0u)
        << Failed.Message;
    EXPECT_FALSE(Lone->Active);
    EXPECT_FALSE(Lone->ResourcesCreated);

    // The attempts at the session's lock follow the time-out.
    struct Case {
        int32_t Timeout;
        int32_t Attempts;
    };
    for (const Case& c : {Case{180, 19}, Case{60, 6}}) {
        Lone->RemoteTimeout = c.Timeout;
        Lone->RemotePort = World.Port;
        Lone->Open("tester:1", "Lone", "");
        EXPECT_EQ(Lone->SessionLockAttempts, c.Attempts);
        Lone->Close();
    }
}

// A server of one connection on 127.0.0.1 that receives the client's
// handshake, sends what Answer builds in its place (with the handshake's
// encryption rule) and waits until the client goes away.
class TOneReplyServer {
  public:
    explicit TOneReplyServer(std::function<void(net_test::TRecordingCommsManager&)> Answer) {
        Address.Address = platform::ParseIPv4Address("127.0.0.1");
        if (platform::BindSocket(Listener, Address) != 0 ||
            platform::ListenSocket(Listener, 1) != 0 ||
            platform::GetLocalSocketAddress(Listener, Address) != 0)
            throw std::runtime_error("no listening socket");
        Server = std::thread([this, Answer] {
            sockaddr_in Peer{};
            socklen_t Length = sizeof(Peer);
            const int Handle =
                accept(static_cast<int>(Listener), reinterpret_cast<sockaddr*>(&Peer), &Length);
            if (Handle < 0) return;
            TBVXSocketWrapper Socket(Handle);
            auto Settings = net_test::MakeSettings();
            net_test::TRecordingCommsManager Comms(*Settings);
            Comms.Timeout = 10;
            Comms.Attach(&Socket);
            try {
                bool Stay = true;
                Comms.ReceiveMessage(Stay);
                Comms.NoEncryption = true;
                Answer(Comms);
                Comms.FinishMessage();
                Comms.SendMessage();
                Comms.ReceiveMessage(Stay);  // the client goes away
            } catch (const std::exception&) {
            }
            Comms.Detach();
        });
    }
    ~TOneReplyServer() {
        if (Server.joinable()) Server.join();
        platform::CloseSocket(Listener);
    }
    int32_t Port() const { return platform::NetworkToHostPort(Address.Port); }

  private:
    platform::TSocketHandle Listener = platform::CreateStreamSocket();
    platform::TSocketAddress Address;
    std::thread Server;
};

// A stand-in server that answers the handshake with a call-back: the
// handshake holds no session lock and serves no call-back, so the message is
// its failure, and the session's lock stays free for the next open.
TEST_F(RemoteSession, ACallbackInPlaceOfTheHandshakesReplyFailsTheConnect) {
    auto Lone = std::make_unique<TBVXRemoteSessionManager>(Client.get(), false);
    {
        TOneReplyServer Server([](net_test::TRecordingCommsManager& Comms) {
            Comms.BeginMessage(BVX_MESSAGE_PROGRESS);
            Comms.SendMsg->WriteInteger(50);
        });
        Lone->RemotePort = Server.Port();
        Lone->RemotePing = false;
        EXPECT_NE(ErrorOf([&] { Lone->Open("tester:1", "Lone", ""); }).Code, 0);
    }
    EXPECT_FALSE(Lone->Active);
    EXPECT_TRUE(Lone->TryLockSession(1, 0));
    Lone->UnlockSession();
}

// Until its login is answered a client takes no reply above 64 KiB, raw or
// inflated: a server that sends more fails the connect. Once logged in, the
// client takes a value of the inflation cap with its framing.
TEST_F(RemoteSession, ARepliesSizeIsBoundedByWhatTheClientCanNeed) {
    struct Case {
        const char* what;
        std::string payload;
        int32_t compression;
    };
    const Case kCases[] = {
        {"raw, above the limit", std::string(100 * 1024, '\0'), 0},
        {"inflating past the limit", std::string(1024 * 1024, '\0'), 9},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto Lone = std::make_unique<TBVXRemoteSessionManager>(Client.get(), false);
        {
            TOneReplyServer Server([&](net_test::TRecordingCommsManager& Comms) {
                Comms.Compression = c.compression;
                Comms.BeginMessage(BVX_MESSAGE_REPLY_OK);
                Comms.SendMsg->Write(c.payload.data(), static_cast<int32_t>(c.payload.size()));
            });
            Lone->RemotePort = Server.Port();
            Lone->RemotePing = false;
            EXPECT_NE(ErrorOf([&] { Lone->Open("tester:1", "Lone", ""); }).Code, 0);
        }
        EXPECT_FALSE(Lone->Active);
    }
    // Against the real server: the limit rises with the answered login.
    auto Made = std::make_unique<TBVXRemoteSessionManager>(Client.get(), false);
    Made->RemotePort = World.Port;
    Made->RemotePing = false;
    Made->Open("tester:1", "Remote", "");
    EXPECT_EQ(Made->Comms->ReceiveLimit(), BVX_LOGIN_MESSAGE_LIMIT);
    Made->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    EXPECT_EQ(Made->Comms->ReceiveLimit(), BVX_MESSAGE_RECEIVE_LIMIT);
    Sessions.push_back(std::move(Made));
}

}  // namespace
}  // namespace remotesession_test
}  // namespace dbengine
