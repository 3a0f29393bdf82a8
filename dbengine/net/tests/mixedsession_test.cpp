// The mixed session: a local session on a configuration folder whose
// "Configuration" database has the system tables.
#include "dbengine/net/mixedsession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/serverhooks.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/tests/server_test_client.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace mixedsession_test {
namespace {

using testing::TNamedTempFolder;

TEST(MixedSession, OpensALocalSessionWithTheSystemTables) {
    // Declared first and so destroyed last: the folder outlives the engine and the session that
    // keeps its configuration there.
    TNamedTempFolder Folder("bvxmixed");
    std::unique_ptr<TBVXEngineManager> Engine = TBVXEngineManager::ClassType().Create();
    const TBVXMixedSessionManager::ClassRef& Class = TBVXMixedSessionManager::ClassType();
    EXPECT_EQ(Class.ClassName(), "TBVXMixedSessionManager");
    std::unique_ptr<TBVXEngineSessionManager> Made = Class.Create(Engine.get(), false);
    // This check has to come before the static_cast below, which would not notice a session of
    // another class.
    ASSERT_NE(dynamic_cast<TBVXMixedSessionManager*>(Made.get()), nullptr);
    // Ownership passes from the root-typed pointer to one of the local session type, whose members
    // the rest of the test uses.
    std::unique_ptr<TBVXLocalSessionManager> Session(
        static_cast<TBVXLocalSessionManager*>(Made.release()));
    Session->UnlockOnFree = false;
    EXPECT_TRUE(Session->WithSystemTables);
    EXPECT_GT(Session->GetSessionNumber(), 0);
    // The path is set before Open and Login, so that the session works on this test's own folder.
    Session->Settings->SetConfigPath(Folder.Path);
    Session->Open("host:7", "Mixed", "");
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    // The chain is followed without null checks, so it may be used here just because Login has
    // already brought up the configuration database and its catalog.
    TBVXSchema& Schema = *Session->ConfigurationDatabase->Catalog->DefaultSchema;
    for (const char* Table : {"DataTypes", "Users", "Databases", "Stores", "LogEvents"}) {
        SCOPED_TRACE(Table);
        EXPECT_NE(Schema.BaseTables->FindByName(Table, true), nullptr);
    }
    Session->Close();
    // The session is freed while the engine manager it was created with still exists.
    Session.reset();
}

// The session family's descriptors: the engine session at the root, made
// by none; the local and the mixed session each made by their own
// descriptor with the engine manager and the lock flag, and each naming its
// parent.
TEST(MixedSession, TheSessionFamilysDescriptorsChainToTheEngineSession) {
    // All three descriptors are held by reference and compared by address below, so ClassType has
    // to hand out the same object for a class at each call.
    const TBVXEngineSessionManager::ClassRef& Root = TBVXEngineSessionManager::ClassType();
    const TBVXEngineSessionManager::ClassRef& Local = TBVXLocalSessionManager::ClassType();
    const TBVXEngineSessionManager::ClassRef& Mixed = TBVXMixedSessionManager::ClassType();
    EXPECT_EQ(Root.ClassName(), "TBVXEngineSessionManager");
    EXPECT_EQ(Root.ClassParent(), nullptr);
    EXPECT_TRUE(Root.IsAbstract());
    EXPECT_EQ(Local.ClassName(), "TBVXLocalSessionManager");
    EXPECT_EQ(Local.ClassParent(), &Root);
    EXPECT_EQ(Mixed.ClassParent(), &Local);
    EXPECT_TRUE(Mixed.InheritsFrom(&Root));
    EXPECT_TRUE(Mixed.InheritsFrom(&Local));
    EXPECT_FALSE(Local.InheritsFrom(&Mixed));

    std::unique_ptr<TBVXEngineManager> Engine = TBVXEngineManager::ClassType().Create();
    // The abstract root answers with a null pointer and does not throw, so a caller that creates
    // through an unknown descriptor has to check the result.
    EXPECT_EQ(Root.Create(Engine.get(), false), nullptr);
    // Looks a session up by its handle and gives null when the engine does not know it. The
    // pointer is borrowed; the session stays with its unique_ptr.
    const auto Registered = [&](int32_t ID) {
        TBVXEngineSessionManager* Found = nullptr;
        return Engine->FindSession(ID, Found, false, 0, 0, false, "", "", 0) ? Found : nullptr;
    };
    // The handles are kept outside the block so that the registry can still be asked about them
    // after both sessions are gone.
    int32_t LocalID = 0;
    int32_t MixedID = 0;
    {
        std::unique_ptr<TBVXEngineSessionManager> L = Local.Create(Engine.get(), false);
        auto* AsLocal = dynamic_cast<TBVXLocalSessionManager*>(L.get());
        ASSERT_NE(AsLocal, nullptr);
        // The local descriptor makes a plain local session; a mixed one would pass the check above
        // as well, since it derives from the local class.
        EXPECT_EQ(dynamic_cast<TBVXMixedSessionManager*>(L.get()), nullptr);
        EXPECT_TRUE(AsLocal->WithSystemTables);
        EXPECT_EQ(L->EngineManager, Engine.get());
        std::unique_ptr<TBVXEngineSessionManager> M = Mixed.Create(Engine.get(), false);
        EXPECT_NE(dynamic_cast<TBVXMixedSessionManager*>(M.get()), nullptr);
        LocalID = L->Handle;
        MixedID = M->Handle;
        EXPECT_NE(LocalID, MixedID);
        // Creating a session is enough to register it: neither one has been opened or logged in.
        EXPECT_EQ(Registered(LocalID), L.get());
        EXPECT_EQ(Registered(MixedID), M.get());
    }
    // Freed through the root's type, each left the engine's registry.
    EXPECT_EQ(Registered(LocalID), nullptr);
    EXPECT_EQ(Registered(MixedID), nullptr);
}

// The session component's hooks: a mixed session for a local session, a
// remote session set up with the component's settings and events, and the
// live settings reaching only a remote session.
TEST(MixedSession, TheSessionHooksMakeAndSetUpTheComponentsSessions) {
    std::unique_ptr<TBVXEngineManager> Engine = TBVXEngineManager::ClassType().Create();
    const TBVXSessionHooks& Hooks = SessionHooks();
    std::unique_ptr<TBVXLocalSessionManager> Local = Hooks.CreateLocal(Engine.get());
    // The hook's return type promises a local session, yet the object behind it is a mixed one,
    // which is what lets the component reach remote stores.
    EXPECT_NE(dynamic_cast<TBVXMixedSessionManager*>(Local.get()), nullptr);
    Local->UnlockOnFree = false;

    std::unique_ptr<TBVXSessionManager> Made = Hooks.CreateRemote(Engine.get());
    // Remote is a second view of the session that Made owns, used to read fields the base type
    // does not have.
    auto* Remote = dynamic_cast<TBVXRemoteSessionManager*>(Made.get());
    ASSERT_NE(Remote, nullptr);
    // The numbers and texts all differ from one another, so a setting copied into the wrong field
    // would be caught.
    TBVXRemoteSessionSettings Settings;
    Settings.Compression = 6;
    Settings.Signature = "sig";
    Settings.EncryptionPassword = "secret";
    Settings.Encryption = true;
    Settings.Host = "db";
    Settings.Address = "10.0.0.9";
    Settings.Port = 4321;
    Settings.Service = "bvx";
    Settings.Trace = true;
    Settings.Timeout = 90;
    Settings.Ping = false;
    Settings.PingInterval = 45;
    // The handlers note their calls here by reference, which lets one comparison check both their
    // order and what they were given.
    std::vector<std::string> Seen;
    TBVXRemoteSessionEvents Events;
    Events.OnTimeout = [&](bool&) { Seen.push_back("timeout"); };
    Events.OnTrace = [&](const TBVXRemoteTraceRecord& Record) {
        Seen.push_back(Record.RequestName + " " + std::to_string(Record.Size));
    };
    // Setting Handled is what makes DoRemoteReconnect return true below; the other two flags are
    // left as they came.
    Events.OnReconnect = [&](bool& Handled, bool&, bool&) {
        Handled = true;
        Seen.push_back("reconnect");
    };
    // Settings and events go in together, before the events are raised by hand further down. No
    // connection is made for any of this.
    Hooks.SetUpRemote(*Made, Settings, Events);
    EXPECT_EQ(Remote->RemoteCompression, 6);
    EXPECT_EQ(Remote->Settings->Signature(), "sig");
    EXPECT_EQ(Remote->Settings->EncryptionPassword(), "secret");
    EXPECT_TRUE(Remote->RemoteEncryption);
    EXPECT_EQ(Remote->RemoteHost, "db");
    EXPECT_EQ(Remote->RemoteAddress, "10.0.0.9");
    EXPECT_EQ(Remote->RemotePort, 4321);
    EXPECT_EQ(Remote->RemoteService, "bvx");
    EXPECT_TRUE(Remote->RemoteTrace);
    EXPECT_EQ(Remote->RemoteTimeout, 90);
    EXPECT_FALSE(Remote->RemotePing);
    EXPECT_EQ(Remote->RemotePingInterval, 45);
    bool Stay = true;
    Remote->DoRemoteTimeout(Stay);
    TBVXRemoteSessionTrace Trace;
    // The code 250 reaches the handler as the request name "Prepare Statement", so the trace
    // record is translated on its way from the session to the component's event.
    Trace.RequestCode = 250;
    Trace.Size = 77;
    Remote->DoRemoteTrace(Trace);
    bool Continue = true;
    bool StopAsking = false;
    EXPECT_TRUE(Remote->DoRemoteReconnect(Continue, StopAsking));
    EXPECT_EQ(Seen, (std::vector<std::string>{"timeout", "Prepare Statement 77", "reconnect"}));

    // Live changes pass each value as an integer, whatever the type of the field: 0 for the trace
    // setting becomes false.
    Hooks.ChangeRemote(*Made, TBVXRemoteSetting::Compression, 2);
    Hooks.ChangeRemote(*Made, TBVXRemoteSetting::Trace, 0);
    Hooks.ChangeRemote(*Made, TBVXRemoteSetting::Timeout, 120);
    Hooks.ChangeRemote(*Made, TBVXRemoteSetting::PingInterval, 40);
    EXPECT_EQ(Remote->RemoteCompression, 2);
    EXPECT_FALSE(Remote->RemoteTrace);
    EXPECT_EQ(Remote->RemoteTimeout, 120);
    EXPECT_EQ(Remote->RemotePingInterval, 40);
    // A local session takes no remote setting.
    Hooks.ChangeRemote(*Local, TBVXRemoteSetting::Compression, 9);
}

// A mixed session on a configuration of its own (the database "Shop" and
// the local store "Near") beside a server world whose store "Files" the
// remote store definitions name.
class MixedStores : public ::testing::Test {
  protected:
    // The members are built before this body runs, so Config.Path is ready. The database and the
    // store are set up through a separate session, and the mixed session later finds them in the
    // same configuration folder.
    MixedStores() {
        testing::TSqlSession Admin(Config.Path);
        Admin.CreateDatabase("Shop", Config.Path + "shop");
        Admin.Use("Shop");
        Admin.Run("CREATE TABLE Goods (ID INTEGER, Name VARCHAR(20))");
        // The rows run from (1, 'g1') to (50, 'g50'), which gives the backup some content to
        // carry.
        for (int32_t Id = 1; Id <= 50; ++Id)
            Admin.Run("INSERT INTO Goods VALUES (" + std::to_string(Id) + ", 'g" +
                      std::to_string(Id) + "')");
        Admin.Release();
        // The folder is made before the store that points to it is defined.
        std::filesystem::create_directories(Config.Path + "near");
        Admin.AddStore("Near", Config.Path + "near");
    }
    // Runs before the members are destroyed, so the session is still whole. The database is closed
    // before its session, and both checks are needed because a test may end before Open has set
    // either pointer.
    ~MixedStores() override {
        if (Session) {
            if (Shop) Session->CloseDatabase(Shop);
            Session->Close();
        }
    }

    // The mixed session, with Signature when given, logged in, with "Shop"
    // open.
    void Open(const std::string& Signature = "") {
        std::unique_ptr<TBVXEngineSessionManager> Made =
            TBVXMixedSessionManager::ClassType().Create(Engine.get(), false);
        // The cast is unchecked and relies on the mixed descriptor making a mixed session.
        Session.reset(static_cast<TBVXMixedSessionManager*>(Made.release()));
        Session->Settings->SetConfigPath(Config.Path);
        // The signature must be in place before the session opens; an empty argument leaves the
        // one the settings already have.
        if (!Signature.empty()) Session->Settings->SetSignature(Signature);
        Session->Open("host:9", "Mixed", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        // The database is reached through a borrowed pointer, which the destructor gives back with
        // CloseDatabase.
        Shop = Session->OpenDatabase("Shop", LOCK_SHARED);
    }
    // Runs a statement on "Shop"; the engine error's code (0 when none) and
    // text.
    testing::TSqlError Run(const std::string& Sql) {
        // Open must have been called, since Shop is used without a check. An engine error from
        // preparing or executing comes back as the result, and the statement is freed either way.
        return testing::SqlErrorOf([&] {
            std::unique_ptr<TBVXStatementManager> Statement(Shop->PrepareStatement(Sql));
            Statement->Execute();
        });
    }
    // A remote store Name on the world's store "Files" with the extra
    // clauses.
    void DefineRemote(const std::string& Name, const std::string& Clauses = "") {
        // The clauses are put at the end of the statement, behind the store name. The port comes
        // from the running server world, so the definition is good for this test alone.
        const testing::TSqlError E =
            Run("CREATE STORE " + Name + " AS REMOTE ADDRESS '127.0.0.1' PORT " +
                std::to_string(World.Port) + " USER Administrator PASSWORD '" +
                BVX_ADMINISTRATOR_PASSWORD + "' STORE Files " + Clauses);
        // A failed ASSERT leaves this helper but not the calling test, which then goes on without
        // the store.
        ASSERT_EQ(E.Code, 0) << E.Message;
    }
    static std::string Bytes(const std::string& Path) {
        // Binary mode keeps line ends as they are, so copies can be compared byte for byte. A file
        // that cannot be opened gives an empty string.
        std::ifstream In(Path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    }
    // The only file of a folder.
    static std::string OnlyFile(const std::string& Folder) {
        // Gives an empty string when the folder has no regular file, and passes over subfolders.
        // With several files the last one visited would win, so callers use it while there is just
        // one.
        std::string Found;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder))
            if (Entry.is_regular_file()) Found = Entry.path().filename().string();
        return Found;
    }

    // The order of these members matters, as they are destroyed from the bottom up: the session
    // goes before its engine, then the configuration folder, and the server world last, so a
    // remote store has its server until the end.
    server_test::TServerWorld World;
    TNamedTempFolder Config{"bvxmixedstores"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TBVXMixedSessionManager> Session;
    TBVXDatabaseManager* Shop = nullptr;
};

TEST_F(MixedStores, ARemoteStoreTakesCopiesOfABackupAndGivesThemBack) {
    Open();
    DefineRemote("Far");
    ASSERT_EQ(Run("BACKUP DATABASE Shop AS Nightly TO STORE Near").Code, 0);
    // The backup's file name is not known beforehand, so it is read from the folder, which holds
    // nothing else at this point.
    const std::string Backup = OnlyFile(Config.Path + "near");
    ASSERT_FALSE(Backup.empty());
    const std::string Original = Bytes(Config.Path + "near/" + Backup);
    ASSERT_GT(Original.size(), 100u);

    testing::TSqlError E =
        Run("COPY FILE \"" + Backup + "\" IN STORE Near TO \"" + Backup + "\" IN STORE Far");
    ASSERT_EQ(E.Code, 0) << E.Message;
    // The server's store "Files" lies in the folder "files" of the world, so the upload can be
    // checked on disk without going through the server.
    EXPECT_EQ(Bytes(World.Folder.Path + "files/" + Backup), Original);
    // The copy comes back under a new name beside the first file, which shows that the bytes
    // really made the trip to the server and back.
    E = Run("COPY FILE \"" + Backup + "\" IN STORE Far TO \"Back.bin\" IN STORE Near");
    ASSERT_EQ(E.Code, 0) << E.Message;
    EXPECT_EQ(Bytes(Config.Path + "near/Back.bin"), Original);

    // A remote store is no target of a local operation.
    E = Run("BACKUP DATABASE Shop AS Other TO STORE Far");
    // The refusal is an ordinary engine error, and its text names the store the statement asked
    // for.
    EXPECT_EQ(E.Code, 1306);
    EXPECT_EQ(E.Message,
              "Error with the store Far (A remote store cannot be the target of a "
              "local operation)");

    // Its files list through the local store manager, as the server's own
    // listing gives them.
    TBVXStoreManager* Far = Session->OpenStore("Far", LOCK_SHARED, false);
    // The session returns its stores under the common type; this shows that a remote definition is
    // served by the mixed store manager.
    ASSERT_NE(dynamic_cast<TBVXMixedStoreManager*>(Far), nullptr);
    Far->ListFiles("*");
    // A second local session works directly on the server's folder, so its listing does not pass
    // through the connection under test and can serve as the expected result.
    testing::TSqlSession Server(World.Folder.Path);
    TBVXStoreManager* Files = Server.Session->OpenStore("Files", LOCK_SHARED, false);
    Files->ListFiles("*");
    // The counts are asserted before the first item is used, since item 0 would not exist in an
    // empty list.
    ASSERT_EQ(Far->FilesList->Count, Files->FilesList->Count);
    ASSERT_EQ(Far->FilesList->Count, 1);
    TBVXMemoryStream Listed;
    TBVXMemoryStream Expected;
    // Both lists are compared in their saved form, so a difference in any field that is saved
    // counts, not just in the name and kind checked below.
    Far->FilesList->SaveToStream(Listed);
    Files->FilesList->SaveToStream(Expected);
    EXPECT_EQ(Far->FilesList->GetItem(0)->Name, Backup);
    EXPECT_EQ(Far->FilesList->GetItem(0)->FileKind, BVX_STORE_FILE_BACKUP);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Listed.Memory), Listed.Size()),
              std::string(reinterpret_cast<const char*>(Expected.Memory), Expected.Size()));
    // Each store is closed by the session that opened it; the two managers belong to different
    // sessions.
    Server.Session->CloseStore(Files);
    Session->CloseStore(Far);
    // The remote session ended with the store.
    EXPECT_TRUE(net_test::Eventually([&] { return World.ServerSessions() == 0; }));
}

TEST_F(MixedStores, TheSignatureAndPasswordOfTheConnection) {
    // The local session signs with "Other", which the server does not know:
    // a definition without a signature uses it and cannot connect; one that
    // names the server's signature can.
    Open("Other");
    // Defining a store succeeds even though its signature cannot work: the definition does not
    // connect, and the error appears at the first use.
    DefineRemote("Unsigned");
    DefineRemote("Signed", std::string("SIGNATURE '") + BVX_DEFAULT_SIGNATURE + "'");
    // The signature is the right one here, so the failure further down can come from the password
    // alone.
    DefineRemote("Locked", std::string("SIGNATURE '") + BVX_DEFAULT_SIGNATURE +
                               "' ENCRYPTED WITH PASSWORD 'not the password' COMPRESSION 0");
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the first copy reads them.
    std::ofstream(Config.Path + "near/A.bin", std::ios::binary) << "some bytes";
    // A wrong signature fails as a connection error, 1100, and the next line shows that no file is
    // left behind on the server.
    EXPECT_EQ(Run("COPY FILE \"A.bin\" IN STORE Near TO \"A.bin\" IN STORE Unsigned").Code, 1100);
    EXPECT_FALSE(std::filesystem::exists(World.Folder.Path + "files/A.bin"));
    testing::TSqlError E = Run("COPY FILE \"A.bin\" IN STORE Near TO \"A.bin\" IN STORE Signed");
    EXPECT_EQ(E.Code, 0) << E.Message;
    EXPECT_EQ(Bytes(World.Folder.Path + "files/A.bin"), "some bytes");
    // An encryption password the server does not share is refused at login.
    E = Run("COPY FILE \"A.bin\" IN STORE Near TO \"B.bin\" IN STORE Locked");
    // The code is 501, a failed login, and not the 1100 of the unsigned store: the signature was
    // accepted and the attempt got as far as the login message.
    EXPECT_EQ(E.Code, 501);
    EXPECT_EQ(E.Message, "Login failed (The user name or password is incorrect)");
    EXPECT_FALSE(std::filesystem::exists(World.Folder.Path + "files/B.bin"));
}

}  // namespace
}  // namespace mixedsession_test
}  // namespace dbengine
