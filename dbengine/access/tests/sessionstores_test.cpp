// The session's stores over a real configuration folder: OPEN STORE with its
// refusals (each logged), one manager per store with its opens counted, the
// store lock other sessions see, the managers released when the store goes or
// the session stops, and store files copied to and from streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/localstore.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockkinds.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_store_session.h"

namespace dbengine {
namespace sessionstores_test {
namespace {

using testing::CatchEngineError;
using testing::TNamedTempFolder;
using testing::TStoreSession;

// Every test starts from its own configuration folder, data folder and engine. The constructor
// writes the stores and the user through a first session and closes it; the sessions a test makes
// later find them because they are pointed at the same folder. All of them hold a raw pointer to
// the fixture's engine, so they must be gone before the fixture is; as locals of the test body
// they are.
class SessionStores : public ::testing::Test {
  protected:
    SessionStores() {
        auto First = NewSession();
        First->AddStore("Files", Data.Path + "files", BVX_STORE_LOCAL);
        First->AddStore("Other", Data.Path + "other", BVX_STORE_LOCAL);
        First->AddStore("Far", "", BVX_STORE_REMOTE);
        // A user who holds no privilege on the stores.
        First->AddUser("Clerk", "counter");
        First->Close();
    }

    // The configuration path has to be set before Open, or the session would not start from the
    // fixture's folder. An empty User skips the login and leaves the session open with nobody
    // logged in.
    std::unique_ptr<TStoreSession> NewSession(
        const std::string& User = "Administrator",
        const std::string& Password = BVX_ADMINISTRATOR_PASSWORD) {
        auto Session = std::make_unique<TStoreSession>(Engine.get());
        Session->Settings->SetConfigPath(Config.Path);
        Session->Open("host:1", "Stores", "");
        if (!User.empty()) Session->Login(User, Password);
        return Session;
    }
    // The lookup runs inside a configuration read, but the pointer is used after that read has
    // ended. It points into the Config of the session passed in, so two sessions give two
    // different objects for one store.
    static TBVXStore* Find(TBVXLocalSessionManager& Session, const std::string& Name) {
        Session.ConfigManager->BeginRead();
        TBVXStore* Found = Session.Config->Stores->FindStore(Name, true);
        Session.ConfigManager->EndRead();
        return Found;
    }
    // Counts the entries of the session's manager table, whether their stores are open or closed.
    // FindNext moves Position forward and returns false after the last entry.
    static int32_t OpenManagers(TBVXLocalSessionManager& Session) {
        int32_t Count = 0;
        int32_t Position = 0;
        TBVXHandleObject* Object = nullptr;
        while (Session.Stores->FindNext(Position, Object)) ++Count;
        return Count;
    }

    // Members are destroyed in reverse order, so the engine goes first and the two folders it
    // worked on go after it.
    TNamedTempFolder Config{"bvxsesstorecfg"};
    TNamedTempFolder Data{"bvxsesstoredata"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
};

TEST_F(SessionStores, OpenStoreRefusalsAreLogged) {
    auto Admin = NewSession();
    auto Nobody = NewSession("");
    auto Clerk = NewSession("Clerk", "counter");
    struct Case {
        const char* Name;
        TStoreSession* Session;
        const char* Store;
        // Passed on as the third argument of OpenStore. With true a remote store is refused, which
        // the last case relies on.
        bool LocalOnly;
        int32_t Code;
        const char* Text;
    };
    // Clerk is refused with 401, the same code as for a store that does not exist. The last case
    // asks for "far" and expects "Far" in the message, so the lookup ignores case and the message
    // takes the name as it is stored.
    const Case kCases[] = {
        {"no user logged in", Nobody.get(), "Files", false, 500,
         "A user must be logged in in order to perform this operation (OPEN STORE Files)"},
        {"a missing store", Admin.get(), "Nowhere", false, 401, "Nowhere"},
        {"a store the user may not see", Clerk.get(), "Files", false, 401, "Files"},
        {"a remote store for a local operation", Admin.get(), "far", true, 1306,
         "Error with the store Far (A remote store cannot be the target of a local operation)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // Admin serves two of the cases, so entries left from its login or from the earlier case
        // would break the exact comparison of the log below.
        c.Session->Logged.clear();
        const EBVXException Error =
            CatchEngineError([&] { c.Session->OpenStore(c.Store, LOCK_SHARED, c.LocalOnly); });
        EXPECT_EQ(Error.ErrorCode, c.Code);
        EXPECT_NE(Error.ErrorMsg.find(c.Text), std::string::npos) << Error.ErrorMsg;
        // The whole list is compared: one refusal makes one entry, with the function code of OPEN
        // STORE and the same error code the caller got.
        EXPECT_EQ(c.Session->Logged,
                  (std::vector<std::pair<int32_t, int32_t>>{{fcOpenStore, c.Code}}));
        EXPECT_EQ(OpenManagers(*c.Session), 0) << "a refused store gets no manager";
    }
}

TEST_F(SessionStores, OneManagerPerStoreWithItsOpensCounted) {
    auto Session = NewSession();
    TBVXStoreManager* First = Session->OpenStore("Files", LOCK_SHARED, true);
    // Neither the different case of the name nor the other LocalOnly value leads to a second
    // manager; the open is added to the first one, which brings OpenCount to 2.
    TBVXStoreManager* Again = Session->OpenStore("FILES", LOCK_SHARED, false);
    ASSERT_EQ(First, Again);
    auto* Local = dynamic_cast<TBVXLocalStoreManager*>(First);
    ASSERT_NE(Local, nullptr);
    EXPECT_EQ(Local->OpenCount, 2);
    EXPECT_TRUE(std::filesystem::is_directory(Data.Path + "files"));
    TBVXStore* Files = Find(*Session, "Files");
    // The store and its manager are tied by the handle: the store carries the handle of its
    // manager, and GetStoreManager leads back to the same object.
    EXPECT_EQ(Files->Handle, Local->Handle);
    EXPECT_EQ(Session->GetStoreManager(*Files), Local);

    TBVXStoreManager* Other = Session->OpenStore("Other", LOCK_SHARED, true);
    EXPECT_NE(Other, First);
    EXPECT_EQ(OpenManagers(*Session), 2);

    // CloseStore clears the variable it is given, so Local is kept as a separate pointer for
    // looking at the manager afterwards. This close takes back one of two opens, so the store
    // stays active; the close of First takes back the last one and drops the lock.
    Session->CloseStore(Again);
    EXPECT_EQ(Again, nullptr);
    EXPECT_TRUE(Local->Active);
    Session->CloseStore(First);
    EXPECT_FALSE(Local->Active);
    EXPECT_FALSE(Files->HoldsLock(LOCK_SHARED));
    EXPECT_EQ(OpenManagers(*Session), 2) << "closed managers stay in the table";

    // Releasing a store's manager closes what it holds and forgets it.
    Session->OpenStore("Other", LOCK_SHARED, true);
    TBVXStore* OtherStore = Find(*Session, "Other");
    EXPECT_TRUE(OtherStore->HoldsLock(LOCK_SHARED));
    // Other has been opened twice and closed by nobody. The release does not wait for matching
    // closes: the lock goes at once and the store's handle returns to 0. The closed manager of
    // Files is the one entry left.
    Session->ReleaseStoreManager(*OtherStore);
    EXPECT_EQ(OtherStore->Handle, 0);
    EXPECT_FALSE(OtherStore->HoldsLock(LOCK_SHARED));
    EXPECT_EQ(OpenManagers(*Session), 1);
    // A store that vanished from the configuration file loses its manager.
    Session->ConfigObjectRemoved(Files);
    EXPECT_EQ(Files->Handle, 0);
    EXPECT_EQ(OpenManagers(*Session), 0);
}

TEST_F(SessionStores, TheStoreLockHoldsAgainstOtherSessionsUntilTheSessionStops) {
    auto Mine = NewSession();
    auto Theirs = NewSession();
    Mine->OpenStore("Files", LOCK_SHARED, true);
    Mine->OpenStore("Files", LOCK_SHARED, true);
    // The two shared opens of the other session stand in the way of an exclusive one, which fails
    // with 300. Both must go at the stop below, or the same request would fail again.
    EXPECT_EQ(CatchEngineError([&] { Theirs->OpenStore("Files", LOCK_EXCLUSIVE, true); }).ErrorCode,
              300);
    // The session stops without closing its store: the stop releases it.
    Mine->Close();
    EXPECT_EQ(OpenManagers(*Mine), 0);
    TBVXStoreManager* Exclusive = Theirs->OpenStore("Files", LOCK_EXCLUSIVE, true);
    EXPECT_TRUE(Find(*Theirs, "Files")->HoldsLock(LOCK_EXCLUSIVE));
    Theirs->CloseStore(Exclusive);
    EXPECT_FALSE(Find(*Theirs, "Files")->HoldsLock(LOCK_EXCLUSIVE));
    // A closed session opens again and builds its managers anew.
    Mine->Open("host:1", "Stores", "");
    // Opening again does not bring the login back, and OPEN STORE needs a logged-in user.
    Mine->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    TBVXStoreManager* Reopened = Mine->OpenStore("Files", LOCK_SHARED, true);
    EXPECT_TRUE(Reopened->Active);
    Mine->CloseStore(Reopened);
}

TEST_F(SessionStores, StoreFilesCopyToAndFromStreams) {
    auto Session = NewSession();
    std::string Content(140'000, '\0');
    // The pattern repeats every 253 bytes, which divides no power of two. A 65,536-byte block put
    // in the wrong place would be off by 9 in the pattern (65,536 = 259 * 253 + 9) and show up in
    // the comparison. The values 0 to 252 include zero bytes and bytes above 127, so a copy that
    // treats the data as text fails too.
    for (size_t i = 0; i < Content.size(); ++i) Content[i] = static_cast<char>(i % 253);
    TBVXMemoryStream In;
    In.Write(Content.data(), static_cast<int32_t>(Content.size()));
    // Writing left the position at the end; the copy is to start at the first byte.
    In.SetPosition(0);
    Session->SaveStreamToStoreFile("Files", "data.bin", In);
    // Read straight from the disk, past the session, so that an error made alike in both copy
    // directions cannot hide.
    std::ifstream File(Data.Path + "files/data.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(File), {}), Content);

    TBVXMemoryStream Out;
    Session->SaveStoreFileToStream("Files", "data.bin", Out);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(Out.Memory), static_cast<size_t>(Out.Size())),
        Content);
    EXPECT_EQ(Session->Messages.back(),
              "The file data.bin in the store Files was copied successfully");
    EXPECT_FALSE(Find(*Session, "Files")->HoldsLock(LOCK_SHARED)) << "each copy closes the store";
    // A name that reaches outside the store is refused.
    EXPECT_EQ(
        CatchEngineError([&] { Session->SaveStoreFileToStream("Files", "../x", Out); }).ErrorCode,
        1306);
}

}  // namespace
}  // namespace sessionstores_test
}  // namespace dbengine
