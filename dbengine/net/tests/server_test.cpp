// The database server over loopback: the handshakes and the login, the
// refusals, database, transaction and store requests, and the failure
// replies, spoken by the test client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/net/commsmanager.h"
#include "dbengine/net/serverengine.h"
#include "dbengine/net/tests/server_test_client.h"

namespace dbengine {
namespace server_test_cases {
namespace {

using server_test::TAnswer;
using server_test::TServerWorld;
using server_test::TTestClient;

constexpr int32_t kInvalidRequest = 1103;

// The server session's open database of a client's handle, looked at on the
// server with the session locked; Look runs while it is held.
void WithServerDatabase(TServerWorld& World, int32_t SessionID, int32_t Handle,
                        const std::function<void(TBVXLocalDatabaseManager&)>& Look) {
    TBVXServerSessionManager* Session = World.Engine->FindServerSession(SessionID, true);
    ASSERT_NE(Session, nullptr);
    auto* Database = dynamic_cast<TBVXLocalDatabaseManager*>(Session->Databases->GetObject(Handle));
    if (Database) Look(*Database);
    World.Engine->UnlockSession(Session);
    ASSERT_NE(Database, nullptr);
}

bool InTransaction(TBVXLocalDatabaseManager& Database) {
    return (Database.Database->ObjectState & BVX_STATE_IN_TRANSACTION) != 0;
}

TEST(ServerHandshake, TheConnectReplyNamesTheServerTheSessionAndItsSecret) {
    TServerWorld World;
    TTestClient Client(World.Port);
    ASSERT_EQ(Client.Connect().Code, 0);
    EXPECT_EQ(Client.LastConnect.ServerVersion, 20500);
    EXPECT_EQ(Client.LastConnect.ServerBuild, 9);
    EXPECT_EQ(Client.LastConnect.ServerEditionTag, "BVXServer");
    EXPECT_GT(Client.SessionID, 0);
    EXPECT_EQ(Client.Secret.size(), 16u);
    // Two sessions never share their secret.
    TTestClient Other(World.Port);
    ASSERT_EQ(Other.Connect().Code, 0);
    EXPECT_NE(Other.SessionID, Client.SessionID);
    EXPECT_NE(Other.Secret, Client.Secret);

    TBVXGetServerNameCall Name;
    ASSERT_EQ(Client.Call(Name).Code, 0);
    EXPECT_EQ(Name.Text, "BVXSrvr");
    TBVXGetServerDescriptionCall Description;
    ASSERT_EQ(Client.Call(Description).Code, 0);
    EXPECT_EQ(Description.Text, "Brevantix Server");
    TBVXGetServerUTCDateTimeCall Utc;
    ASSERT_EQ(Client.Call(Utc).Code, 0);
    EXPECT_GT(Utc.DateTime, 46000.0);  // after 2025
}

TEST(ServerLogin, AWrongPasswordIsPromptedForTwiceThenRefused) {
    TServerWorld World;
    TTestClient Client(World.Port);
    ASSERT_EQ(Client.Connect().Code, 0);
    Client.PromptAnswers = {{"Administrator", "wrong again"}, {"Administrator", "still wrong"}};
    const TAnswer Answer = Client.Login("Administrator", "wrong");
    EXPECT_EQ(Client.Prompts, 2);
    EXPECT_EQ(Answer.Code, 501);
    EXPECT_EQ(Answer.Failure.Message,
              "Login failed (The maximum number of login attempts has been exceeded)");
    // The connection stays, and a right answer to a prompt logs in.
    Client.Prompts = 0;
    Client.PromptAnswers = {{"Administrator", BVX_ADMINISTRATOR_PASSWORD}};
    EXPECT_EQ(Client.Login("Administrator", "wrong").Code, 0);
    EXPECT_EQ(Client.Prompts, 1);
}

TEST(ServerLogin, TextsLongerThanFortyCharactersNeverLogIn) {
    TServerWorld World;
    struct Case {
        std::string User;
        std::string Password;
    };
    const std::vector<Case> Cases = {
        {std::string(41, 'A'), BVX_ADMINISTRATOR_PASSWORD},
        {"Administrator", std::string(41, 'p')},
    };
    for (const Case& Each : Cases) {
        TTestClient Client(World.Port);
        ASSERT_EQ(Client.Connect().Code, 0);
        const TAnswer Answer = Client.Login(Each.User, Each.Password);
        EXPECT_EQ(Answer.Code, 501);
        EXPECT_EQ(Client.OpenDatabase("Db"), -500);
    }
}

TEST(ServerLogin, AnEncryptedClientLogsInAndAnotherPasswordFailsTheLogin) {
    TServerWorld World;
    {
        TTestClient Client(World.Port);
        ASSERT_EQ(Client.Connect(true).Code, 0);
        EXPECT_EQ(Client.LoginAsAdministrator().Code, 0);
        EXPECT_GT(Client.OpenDatabase("Db"), 0);
    }
    // A client enciphering under another password: its login payload is
    // garbage to the server, which then tries a GUID text and fails.
    TTestClient Client(World.Port, "another password");
    ASSERT_EQ(Client.Connect(false).Code, 0);
    const TAnswer Answer = Client.Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    EXPECT_TRUE(Answer.Code == 501 || Client.ClosedByServer()) << Answer.Code;
}

TEST(ServerRequests, WithoutASessionOrAValidCodeTheServerAnswers1103) {
    TServerWorld World;
    TTestClient Client(World.Port);
    // A login before the handshake.
    EXPECT_EQ(Client.LoginAsAdministrator().Code, kInvalidRequest);
    EXPECT_EQ(Client.OpenDatabase("Db"), -kInvalidRequest);
    ASSERT_EQ(Client.Connect().Code, 0);
    // A second handshake on a connection that has its session.
    EXPECT_EQ(Client.Connect().Code, kInvalidRequest);
    // Before its login a client reaches no database and no store.
    EXPECT_EQ(Client.OpenDatabase("Db"), -500);
    EXPECT_EQ(Client.OpenStore("Files"), -500);
    ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
    // An unknown code.
    Client.Send(12345, nullptr);
    TAnswer Unknown = Client.Answer();
    EXPECT_EQ(Unknown.Code, kInvalidRequest);
    EXPECT_EQ(Unknown.Failure.Message, "An invalid or unknown request was sent to the server");
    // A ping gets nothing back: the next reply is the next request's.
    Client.Send(fcPingServer, nullptr);
    TBVXGetServerNameCall Name;
    ASSERT_EQ(Client.Call(Name).Code, 0);
    EXPECT_EQ(Name.Text, "BVXSrvr");
    // Handles that name nothing open.
    const int32_t Database = Client.OpenDatabase("Db");
    ASSERT_GT(Database, 0);
    EXPECT_EQ(Client.HandleRequest<fcCloseDatabase>(Database), 0);
    EXPECT_EQ(Client.HandleRequest<fcCloseDatabase>(Database), kInvalidRequest);
    for (int32_t Stale : {0, -1, 4097, 999}) {
        SCOPED_TRACE(Stale);
        EXPECT_EQ(Client.HandleRequest<fcRollbackTransaction>(Stale), kInvalidRequest);
        EXPECT_EQ(Client.HandleRequest<fcCloseStore>(Stale), kInvalidRequest);
        EXPECT_EQ(Client.HandleRequest<fcEndReadingFileFromStore>(Stale), kInvalidRequest);
    }
    // The session's own Configuration database is none of the client's.
    TBVXServerSessionManager* Session = World.Engine->FindServerSession(Client.SessionID, true);
    ASSERT_NE(Session, nullptr);
    const int32_t Own = Session->ConfigurationDatabase->Handle;
    World.Engine->UnlockSession(Session);
    EXPECT_EQ(Client.HandleRequest<fcCloseDatabase>(Own), kInvalidRequest);
}

// After the login a request is taken only as large as its fields can be:
// one of fixed-size values and names stays within the login's 64 KiB, on
// the wire and inflated, and a larger one drops the connection before it is
// inflated further; a statement's text may be larger.
TEST(ServerRequests, ARequestIsTakenOnlyAsLargeAsItsFieldsNeed) {
    TServerWorld World;
    struct Case {
        const char* what;
        int32_t code;
        std::string payload;
        int32_t compression;
        bool dropped;
    };
    std::string Noise(100 * 1024, '\0');
    uint32_t Seed = 12345;
    for (char& Byte : Noise) {
        Seed = Seed * 1103515245u + 12345u;
        Byte = static_cast<char>(Seed >> 24);
    }
    const Case kCases[] = {
        {"a field-less request of 100 KB", fcGetServerName, Noise, 0, true},
        {"a field-less request inflating to 16 MiB", fcGetServerName,
         std::string(16 * 1024 * 1024, '\0'), 9, true},
        {"a request of handles inflating past 64 KiB", fcCloseDatabase,
         std::string(BVX_LOGIN_MESSAGE_LIMIT, '\0'), 9, true},
        {"a field-less request within 64 KiB", fcGetServerName, std::string(60000, '\0'), 9, false},
        {"a statement of 100 KB", fcPrepareStatement, Noise, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TTestClient> Client = World.Client();
        Client->Comms->Compression = c.compression;
        // A server that drops the connection early may do so while the
        // request is still being sent.
        bool SendFailed = false;
        try {
            Client->Send(c.code, [&](TBVXMemoryStream& S) {
                S.Write(reinterpret_cast<const uint8_t*>(c.payload.data()),
                        static_cast<int32_t>(c.payload.size()));
            });
        } catch (const std::exception&) {
            SendFailed = true;
        }
        if (c.dropped) {
            EXPECT_TRUE(SendFailed || Client->ClosedByServer());
            continue;
        }
        ASSERT_FALSE(SendFailed);
        // Answered, well or not, on a connection that stays.
        Client->Answer();
        TBVXGetServerNameCall Name;
        ASSERT_EQ(Client->Call(Name).Code, 0);
        EXPECT_EQ(Name.Text, "BVXSrvr");
    }
}

TEST(ServerRequests, FailureRepliesCarryLineAndColumnFromVersion109On) {
    TServerWorld World;
    struct Case {
        int64_t Version;
        int32_t TrailingBytes;
    };
    for (const Case& Each : {Case{10800, 0}, Case{10900, 8}, Case{20500, 8}}) {
        SCOPED_TRACE(Each.Version);
        TTestClient Client(World.Port);
        Client.Version = Each.Version;
        ASSERT_EQ(Client.Connect().Code, 0);
        ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
        TBVXOpenDatabaseCall Call;
        Call.Name = "Nowhere";
        Client.SendCall(Call);
        const int32_t Code = Client.Receive();
        EXPECT_EQ(Code, 401);
        TBVXMemoryStream& Reply = *Client.Comms->ReceiveMsg;
        std::string Text;
        Reply.ReadString(Text);
        EXPECT_EQ(Text, "The database Nowhere does not exist");
        EXPECT_EQ(Reply.Remaining(), Each.TrailingBytes);
    }
}

TEST(ServerRequests, LogoutClosesTheConnectionWithoutAReplyAndFreesTheSession) {
    TServerWorld World;
    std::unique_ptr<TTestClient> Client = World.Client();
    EXPECT_EQ(World.ServerSessions(), 1);
    Client->Send(fcLogoutFromSession, nullptr);
    EXPECT_TRUE(Client->ClosedByServer());
    EXPECT_TRUE(net_test::Eventually([&] { return World.ServerSessions() == 0; }));
}

TEST(ServerDatabases, DatabasesOpenCloseAndRunTransactions) {
    TServerWorld World;
    for (int64_t Version : {int64_t{20500}, int64_t{20200}}) {
        SCOPED_TRACE(Version);
        TTestClient Client(World.Port);
        Client.Version = Version;
        ASSERT_EQ(Client.Connect().Code, 0);
        ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
        const int32_t Handle = Client.OpenDatabase("Db");
        ASSERT_GT(Handle, 0);
        // A second open answers the same manager.
        EXPECT_EQ(Client.OpenDatabase("Db"), Handle);
        EXPECT_EQ(Client.HandleRequest<fcCloseDatabase>(Handle), 0);

        TBVXStartTransactionCall Start;
        Start.Database = Handle;
        Start.Option = 5000;
        ASSERT_EQ(Client.Call(Start).Code, 0);
        WithServerDatabase(World, Client.SessionID, Handle,
                           [](TBVXLocalDatabaseManager& D) { EXPECT_TRUE(InTransaction(D)); });
        TBVXCommitTransactionCall Commit;
        Commit.Database = Handle;
        ASSERT_EQ(Client.Call(Commit).Code, 0);
        WithServerDatabase(World, Client.SessionID, Handle,
                           [](TBVXLocalDatabaseManager& D) { EXPECT_FALSE(InTransaction(D)); });
        // A transaction named by tables; a table that does not exist fails
        // and the connection goes on.
        Start.Tables = {"Items"};
        ASSERT_EQ(Client.Call(Start).Code, 0);
        EXPECT_EQ(Client.HandleRequest<fcRollbackTransaction>(Handle), 0);
        WithServerDatabase(World, Client.SessionID, Handle,
                           [](TBVXLocalDatabaseManager& D) { EXPECT_FALSE(InTransaction(D)); });
        Start.Tables = {"Missing"};
        const TAnswer Failed = Client.Call(Start);
        EXPECT_NE(Failed.Code, 0);
        EXPECT_FALSE(Failed.Failure.Message.empty());
        EXPECT_EQ(Client.HandleRequest<fcCloseDatabase>(Handle), 0);
        EXPECT_EQ(Client.OpenDatabase("Nowhere"), -401);
    }
}

// The store's file brackets: a 200 KB file written in pieces, listed, read
// in pieces, copied, renamed and deleted.
TEST(ServerStores, AFileGoesInAndOutOfAStoreInPieces) {
    TServerWorld World;
    std::unique_ptr<TTestClient> Client = World.Client();
    const int32_t Store = Client->OpenStore("Files");
    ASSERT_GT(Store, 0);
    std::string Content(204800, '\0');
    for (size_t i = 0; i < Content.size(); ++i) Content[i] = static_cast<char>((i * 131) % 251);

    TBVXBeginWritingFileCall Begin;
    Begin.Handle = Store;
    Begin.Text = "big.bin";
    ASSERT_EQ(Client->Call(Begin).Code, 0);
    for (size_t At = 0; At < Content.size(); At += 65536) {
        TBVXWriteFileCall Write;
        Write.Store = Store;
        Write.Data = Content.substr(At, 65536);
        ASSERT_EQ(Client->Call(Write).Code, 0);
        EXPECT_EQ(Write.Written, static_cast<int32_t>(Write.Data.size()));
    }
    ASSERT_EQ(Client->HandleRequest<fcEndWritingFileToStore>(Store), 0);

    TBVXStoreFilesList Files;
    TBVXListStoreFilesCall List;
    List.Store = Store;
    List.Pattern = "*.bin";
    List.Files = &Files;
    ASSERT_EQ(Client->Call(List).Code, 0);
    ASSERT_EQ(Files.Count, 1);
    EXPECT_EQ(Files.GetItem(0)->Name, "big.bin");
    EXPECT_EQ(Files.GetItem(0)->Size, 204800);

    TBVXBeginReadingFileCall Open;
    Open.Store = Store;
    Open.FileName = "big.bin";
    ASSERT_EQ(Client->Call(Open).Code, 0);
    EXPECT_EQ(Open.FileSize, 204800);
    std::string Read;
    // A piece larger than the rest gives the rest, then 0.
    for (int32_t Wanted : {100000, 100000, 10000, 10000}) {
        TBVXReadFileCall Piece;
        Piece.Store = Store;
        Piece.Wanted = Wanted;
        ASSERT_EQ(Client->Call(Piece).Code, 0);
        Read += Piece.Data;
    }
    EXPECT_EQ(Read, Content);
    ASSERT_EQ(Client->HandleRequest<fcEndReadingFileFromStore>(Store), 0);

    TBVXCopyFileCall Copy;
    Copy.Handle = Store;
    Copy.Text1 = "big.bin";
    Copy.Text2 = "copy.bin";
    ASSERT_EQ(Client->Call(Copy).Code, 0);
    TBVXRenameFileCall Rename;
    Rename.Handle = Store;
    Rename.Text1 = "copy.bin";
    Rename.Text2 = "renamed.bin";
    ASSERT_EQ(Client->Call(Rename).Code, 0);
    TBVXDeleteFileCall Delete;
    Delete.Handle = Store;
    Delete.Text = "big.bin";
    ASSERT_EQ(Client->Call(Delete).Code, 0);
    Files.Clear();
    ASSERT_EQ(Client->Call(List).Code, 0);
    ASSERT_EQ(Files.Count, 1);
    EXPECT_EQ(Files.GetItem(0)->Name, "renamed.bin");
    EXPECT_EQ(Files.GetItem(0)->Size, 204800);
    // A file that is not there fails; the connection goes on.
    Delete.Text = "none.bin";
    EXPECT_NE(Client->Call(Delete).Code, 0);
    EXPECT_EQ(Client->HandleRequest<fcCloseStore>(Store), 0);
    EXPECT_EQ(Client->HandleRequest<fcCloseStore>(Store), kInvalidRequest);
}

// Counts the client gives are refused before anything is made for them: a
// negative read, and a write whose count is negative or larger than the
// bytes the request holds.
TEST(ServerStores, CountsTheRequestCannotHoldAreRefused) {
    TServerWorld World;
    std::unique_ptr<TTestClient> Client = World.Client();
    const int32_t Store = Client->OpenStore("Files");
    ASSERT_GT(Store, 0);
    TBVXBeginWritingFileCall Begin;
    Begin.Handle = Store;
    Begin.Text = "small.bin";
    ASSERT_EQ(Client->Call(Begin).Code, 0);
    struct Case {
        int32_t Count;
        int32_t Bytes;
    };
    for (const Case& Each : {Case{-1, 0}, Case{11, 10}, Case{0x7FFFFFFF, 10}, Case{-5, 3}}) {
        SCOPED_TRACE(Each.Count);
        Client->Send(fcWriteFileToStore, [&](TBVXMemoryStream& S) {
            S.WriteInteger(Store);
            S.WriteInteger(Each.Count);
            S.WriteFixedString(std::string(static_cast<size_t>(Each.Bytes), 'x'), Each.Bytes);
        });
        EXPECT_EQ(Client->Answer().Code, kInvalidRequest);
    }
    TBVXWriteFileCall Write;
    Write.Store = Store;
    Write.Data = "0123456789";
    ASSERT_EQ(Client->Call(Write).Code, 0);
    ASSERT_EQ(Client->HandleRequest<fcEndWritingFileToStore>(Store), 0);

    TBVXBeginReadingFileCall Open;
    Open.Store = Store;
    Open.FileName = "small.bin";
    ASSERT_EQ(Client->Call(Open).Code, 0);
    EXPECT_EQ(Open.FileSize, 10);  // nothing of the refused writes
    TBVXReadFileCall Negative;
    Negative.Store = Store;
    Negative.Wanted = -1;
    EXPECT_EQ(Client->Call(Negative).Code, kInvalidRequest);
    // A count of 2 GB on a file of 10 bytes answers the 10 bytes.
    TBVXReadFileCall Huge;
    Huge.Store = Store;
    Huge.Wanted = 0x7FFFFFFF;
    ASSERT_EQ(Client->Call(Huge).Code, 0);
    EXPECT_EQ(Huge.Data, "0123456789");
    EXPECT_LT(Client->Comms->ReceiveMsg->Size(), 4096);
    EXPECT_EQ(Client->HandleRequest<fcCancelReadingFileFromStore>(Store), 0);
}

}  // namespace
}  // namespace server_test_cases
}  // namespace dbengine
