// A local session on a real configuration folder: opening and closing, the
// configuration file made once and read later, two processes side by side,
// login and logout with their log records, the log's category rules, the
// user stack and the privilege checks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/access/sessiondatabase.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/typelists.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace session_test {
namespace {

using testing::CatchEngineError;
using testing::TNamedTempFolder;

// The real session; only its stop can be made to fail after it ran.
class TRealSession : public TBVXLocalSessionManager {
  public:
    // The session borrows the engine by plain pointer, so the engine must outlive it. In these
    // tests the engine belongs to the fixture or to the child process's own block.
    explicit TRealSession(TBVXEngineManager* Engine) : TBVXLocalSessionManager(Engine, false) {
        UnlockOnFree = false;
    }
    // The real stop runs first and the exception comes afterwards. A failing test stop has
    // therefore already done its work, and only the caller's handling of the error is put to the
    // test.
    void StopSession() override {
        TBVXLocalSessionManager::StopSession();
        if (FailStop) throw std::runtime_error("the stop failed");
    }
    // Read at each stop, so a test may switch it on and off on an open session.
    bool FailStop = false;
};

// The database managers in the session's handle table.
int32_t OpenManagers(TBVXLocalSessionManager& Session) {
    // FindNext moves Position along itself and answers false at the end, so the count is the
    // number of successful calls. A released manager no longer counts.
    int32_t Count = 0;
    int32_t Position = 0;
    TBVXHandleObject* Object = nullptr;
    while (Session.Databases->FindNext(Position, Object)) ++Count;
    return Count;
}

// Every record of the session's log, oldest first.
std::vector<TBVXLogEvent> LogRecords(TBVXLocalSessionManager& Session) {
    // BeginRead and EndRead bracket the walk. One Event is filled again and again, and push_back
    // copies it, so the records stay valid after the bracket has ended. An empty log gives an
    // empty vector because the first read already answers false.
    std::vector<TBVXLogEvent> Records;
    TBVXLogManager& Log = *Session.LogManager;
    Log.BeginRead();
    TBVXLogEvent Event;
    for (bool More = Log.ReadFirstEvent(Event); More; More = Log.ReadNextEvent(Event))
        Records.push_back(Event);
    Log.EndRead();
    return Records;
}

// Holds what the sessions of one test share: the engine, the folder and the client ID. The
// sessions themselves are locals of the test bodies, so they are gone before the fixture's members
// are destroyed. GoogleTest makes a fresh fixture for each test, hence a new folder each time.
class SessionTest : public ::testing::Test {
  protected:
    // Answers a session that is set up but not yet open, for tests that must change settings
    // before Open reads them, such as an empty path or other log categories.
    std::unique_ptr<TRealSession> NewSession() {
        auto Session = std::make_unique<TRealSession>(Engine.get());
        Session->Settings->SetConfigPath(Folder.Path);
        return Session;
    }
    // Opens but logs nobody in. The description is derived from the name: "Reports" gives "Tests
    // of Reports", which the log record test expects to read back.
    std::unique_ptr<TRealSession> OpenSession(const std::string& Name = "Default") {
        auto Session = NewSession();
        Session->Open(ClientID, Name, "Tests of " + Name);
        return Session;
    }
    // A new user of the configuration, saved to its file.
    static void AddUser(TBVXLocalSessionManager& Session, const std::string& Name,
                        const std::string& Password) {
        // Every caller logs in as Administrator first. The change runs between BeginUpdate and
        // EndUpdate, and it is the end of the bracket that makes the new user visible to later
        // sessions and other processes.
        TBVXConfig& Config = *Session.Config;
        Session.ConfigManager->BeginUpdate();
        std::unique_ptr<TBVXConfigObject> Made = Config.Users->NewItem();
        auto& User = static_cast<TBVXUser&>(*Made);
        User.SetName(Name);
        User.SetPassword(Password);
        User.SetLockIndex(Config.NextUserLockIndex());
        // The list takes over ownership here. Name, password and lock index are set before this,
        // so the list never holds a half-filled user.
        Config.Users->Add(Made.release());
        // Done after the user is in the list and still inside the update bracket, so that the
        // rebuilt authorizations take the new user into account.
        Config.RebuildAuthorizations();
        Session.ConfigManager->EndUpdate();
    }
    // Path and file name are joined without a separator, so Folder.Path has to end with one.
    // File(".BVXLog") gives the folder followed by "BVXConfig.BVXLog".
    std::string File(const std::string& Extension) const {
        return Folder.Path + "BVXConfig" + Extension;
    }

    // Declared before the folder and therefore destroyed after it, as members go in reverse order.
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TNamedTempFolder Folder{"bvxsession"};
    // Carries the process number of the test itself. It comes back in the path of the
    // "Configuration" database and in the Process field of log records.
    const std::string ClientID = "host:" + std::to_string(getpid());
};

// Runs Check in a forked process with its own engine and a session open on
// Path; answers what Check answered (-1 when it raised or the child did not
// end normally).
int32_t InChild(const std::string& Path, const std::function<int32_t(TRealSession&)>& Check) {
    // The child starts with a copy of the parent's memory, including its engine and open session.
    // It leaves those alone and builds its own, so the two processes meet only through the files
    // in Path.
    const pid_t Pid = fork();
    if (Pid == 0) {
        // An exit status carries only eight bits, so Check may answer 0 to 254, and 255 is kept
        // for failure. A Check that answers 2 ends the child with 2 and InChild answers 2; an
        // exception ends it with 255 and InChild answers -1.
        int Code = 255;
        try {
            std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
            auto Session = std::make_unique<TRealSession>(Engine.get());
            Session->Settings->SetConfigPath(Path);
            Session->Open("child:" + std::to_string(getpid()), "Child", "");
            Code = Check(*Session);
            // Closed inside the try block, so an error while closing also counts as a failure of
            // the child.
            Session->Close();
            Session.reset();
        } catch (...) {
            Code = 255;
        }
        // _exit ends the child without running destructors up the stack or exit handlers. A plain
        // return would carry on with the parent's test in a second process and close the session
        // copied from the parent.
        _exit(Code);
    }
    int Status = 0;
    // The failed fork is tested first because waitpid with -1 would wait for any child. A child
    // killed by a signal did not exit normally and gives -1 as well.
    if (Pid < 0 || waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status)) return -1;
    const int Code = WEXITSTATUS(Status);
    return Code == 255 ? -1 : Code;
}

// Follows one configuration from its making to its second reading: the first session creates the
// files, fills the lists, adds a user and closes, and a second session must then find that user.
TEST_F(SessionTest, OpenMakesTheConfigurationOnceAndReadsItLater) {
    ASSERT_FALSE(Folder.Path.empty());
    auto Session = OpenSession();
    EXPECT_TRUE(Session->Active);
    EXPECT_TRUE(Session->SetUp);
    for (const char* Extension : {".BVXCfg", ".BVXLck", ".BVXLog"}) {
        SCOPED_TRACE(Extension);
        EXPECT_TRUE(std::filesystem::exists(File(Extension)));
    }
    // Slots count from 1, and the first session on a fresh folder gets the first one.
    EXPECT_EQ(Session->ConfigLockManager->GetSessionID(), 1);
    // The lists the definers fill, in their order.
    TBVXDataTypes& Types = *Session->Config->DataTypes;
    // Checking the count with the first and last entry catches a type that was left out or added
    // at either end; the names in between are not compared.
    ASSERT_EQ(Types.Count, 34);
    EXPECT_EQ(Types.Item(0)->Name, "Char");
    EXPECT_EQ(Types.Item(33)->Name, "Interval MSecond");
    ASSERT_GT(Session->Config->Collations->Count, 0);
    EXPECT_EQ(Session->Config->Collations->Item(0)->ID, Engine->Environment->Locales[0]->ID);
    // The "Configuration" database is open in memory, named for this session.
    ASSERT_NE(Session->ConfigurationDatabase, nullptr);
    EXPECT_EQ(Session->ConfigurationDatabase->Database, Session->Config->ConfigurationDatabase);
    // The single use is the session's own, held from Open on without any test having asked for the
    // database.
    EXPECT_EQ(Session->ConfigurationDatabase->UseCount, 1);
    EXPECT_TRUE(Session->ConfigurationDatabase->FileManager->GetInMemory());
    // Client ID and session number keep the databases of different sessions apart in the engine's
    // shared memory files. With client "host:77" and session number 4 the path is
    // "host:77/4/Default/Configuration".
    EXPECT_EQ(
        Session->Config->ConfigurationDatabase->Path,
        ClientID + "/" + std::to_string(Session->GetSessionNumber()) + "/Default/Configuration");
    EXPECT_EQ(Session->GetDatabaseManager(*Session->Config->ConfigurationDatabase),
              Session->ConfigurationDatabase);

    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    AddUser(*Session, "Ann", "quill");
    // Copied into a string before Close, because the database manager that knows the name is gone
    // afterwards and the file's absence must still be checked.
    const std::string Catalog = Session->ConfigurationDatabase->CatalogManager->GetFileName();
    EXPECT_TRUE(Engine->ConfigMemoryFileManager->FileExists(Catalog));
    Session->Close();
    // The "Configuration" database went with the session.
    EXPECT_FALSE(Engine->ConfigMemoryFileManager->FileExists(Catalog));
    EXPECT_FALSE(Session->Active);
    EXPECT_FALSE(Session->SetUp);
    EXPECT_EQ(Session->Config, nullptr);
    EXPECT_EQ(OpenManagers(*Session), 0);

    // A later session reads what the first one saved.
    auto Later = OpenSession("Later");
    // Ann exists only because the first session saved her, so this login proves that the file was
    // read and not made anew.
    Later->Login("Ann", "quill");
    EXPECT_EQ(Later->CurrentUser->Name, "Ann");
}

// No path is set here at all, the same state that otherwise makes Open fail.
TEST_F(SessionTest, ConfigurationInMemoryNeedsNoPath) {
    auto Session = std::make_unique<TRealSession>(Engine.get());
    Session->Settings->SetConfigMemory(true);
    Session->Open(ClientID, "Memory", "");
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    AddUser(*Session, "Ann", "quill");
    EXPECT_TRUE(Session->FileManager->GetInMemory());
    Session->Close();
    // The configuration outlives the session in the engine's memory files.
    Session->Open(ClientID, "Memory", "");
    EXPECT_NE(Session->Config->Users->FindUser("Ann", false), nullptr);
}

TEST_F(SessionTest, FailedOpenLeavesNoSlotFileOrObject) {
    // Each case says how Open is made to fail and which engine error it must raise. The two flags
    // are independent, and the code is compared for both cases.
    struct Case {
        const char* Name;
        bool EmptyPath;
        bool DamagedFile;
        int32_t Code;
    };
    const Case kCases[] = {
        {"empty configuration path", true, false, 409},
        {"damaged configuration file", false, true, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // The stream is a temporary and closes at the end of the statement, so all 300 bytes are
        // in the file before the session opens it.
        if (c.DamagedFile) std::ofstream(File(".BVXCfg")) << std::string(300, 'x');
        auto Session = NewSession();
        // Replaces the folder that NewSession has just set.
        if (c.EmptyPath) Session->Settings->SetConfigPath("");
        EBVXException E = CatchEngineError([&] { Session->Open(ClientID, "Default", ""); });
        EXPECT_EQ(E.ErrorCode, c.Code);
        if (c.EmptyPath) {
            EXPECT_EQ(E.ErrorMsg, "The configuration path is empty");
        }
        // From here on the failed session must look as if Open had never been called: inactive,
        // with no configuration, no lock manager and no database manager left behind.
        EXPECT_FALSE(Session->Active);
        EXPECT_FALSE(Session->SetUp);
        EXPECT_EQ(Session->Config, nullptr);
        EXPECT_EQ(Session->ConfigLockManager, nullptr);
        EXPECT_EQ(OpenManagers(*Session), 0);
        // The settings copy survives and may be changed again.
        EXPECT_NO_THROW(Session->Settings->SetTempTablesPath("/var/tmp/"));
        if (c.DamagedFile) {
            // The damaged file has to go, or the next session would fail on it too instead of
            // making a new one.
            std::filesystem::remove(File(".BVXCfg"));
            // The slot the failed open claimed is free again.
            auto Next = OpenSession();
            // The failed session object is still alive at this point. Getting slot 1 again
            // therefore shows that Open itself gave the slot back, not the destructor.
            EXPECT_EQ(Next->ConfigLockManager->GetSessionID(), 1);
        }
    }
}

TEST_F(SessionTest, OpenAndCloseTwiceDoNothingTheSecondTime) {
    auto Session = OpenSession();
    // Kept for comparison: an unchanged address after the second Open shows that nothing was
    // rebuilt. The unchanged session name shows the same for the arguments.
    TBVXConfigManager* Manager = Session->ConfigManager.get();
    Session->Open(ClientID, "Other", "");
    EXPECT_EQ(Session->ConfigManager.get(), Manager);
    EXPECT_EQ(Session->SessionName, "Default");
    Session->Close();
    EXPECT_NO_THROW(Session->Close());
    EXPECT_FALSE(Session->Active);
    // Opened again, it builds every object anew.
    Session->Open(ClientID, "Again", "");
    EXPECT_TRUE(Session->SetUp);
    EXPECT_EQ(Session->SessionName, "Again");
    // A login needs the configuration, the users and the log together, so it shows that the
    // objects built by the second opening work.
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    EXPECT_TRUE(Session->IsLoggedIn());
}

// An error from the stop must reach the caller of Close, yet must not keep the session half open.
// The test checks both, then reuses the same object.
TEST_F(SessionTest, CloseWhoseStopFailsStillClosesAndCanOpenAgain) {
    auto Session = OpenSession();
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    Session->FailStop = true;
    EXPECT_THROW(Session->Close(), std::runtime_error);
    EXPECT_FALSE(Session->Active);
    EXPECT_FALSE(Session->SetUp);
    EXPECT_EQ(Session->CurrentUser, nullptr);
    // FailStop is still set, so this Close would throw again if it got as far as StopSession. It
    // does not, because the session is no longer active.
    EXPECT_NO_THROW(Session->Close());
    Session->FailStop = false;
    Session->Open(ClientID, "Default", "");
    // Slot 1 is handed out again, so the Close that raised had released it all the same.
    EXPECT_EQ(Session->ConfigLockManager->GetSessionID(), 1);
    EXPECT_NE(Session->ConfigurationDatabase, nullptr);
}

TEST_F(SessionTest, TwoProcessesOpenOneFolderEachWithItsOwnSlot) {
    auto Session = OpenSession();
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    AddUser(*Session, "Ann", "quill");
    // The child logs in as a user that only the parent created, which proves that it reads the
    // shared file. Its slot number travels back as the exit code.
    const int32_t ChildSlot = InChild(Folder.Path, [](TRealSession& Child) {
        Child.Login("Ann", "quill");
        return Child.ConfigLockManager->GetSessionID();
    });
    // The parent still holds slot 1 while the child runs, so the child must get the next one.
    EXPECT_EQ(ChildSlot, 2);
    EXPECT_EQ(Session->ConfigLockManager->GetSessionID(), 1);
}

TEST_F(SessionTest, LoggedInUsersRegionIsShareLockedAsAnotherProcessSees) {
    auto Session = OpenSession();
    // 1 when another session cannot lock the Administrator exclusively.
    const auto Refused = [this] {
        // Each call forks a new process, because the question is what a second process sees of
        // this session's locks, and the child looks the user up in its own configuration.
        return InChild(Folder.Path, [](TRealSession& Child) {
            TBVXUser* User = Child.Config->Users->FindUser("Administrator", true);
            try {
                Child.ConfigLockManager->LockObject(*User, LOCK_EXCLUSIVE, 0);
            } catch (const EBVXException& E) {
                // Only error 300 counts as a refusal. Another engine error gives 2, and a child
                // that fails otherwise gives -1, so neither can pass for the expected 1 or 0.
                return E.ErrorCode == 300 ? 1 : 2;
            }
            // The probe gives its lock back, so a successful attempt leaves nothing behind for the
            // next one.
            Child.ConfigLockManager->UnlockObject(*User, LOCK_EXCLUSIVE);
            return 0;
        });
    };
    EXPECT_EQ(Refused(), 0);
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    // A share lock is enough to refuse the exclusive one. The results 0, 1 and 0 tie the lock to
    // the time between login and logout.
    EXPECT_EQ(Refused(), 1);
    Session->Logout();
    EXPECT_EQ(Refused(), 0);
}

TEST_F(SessionTest, LoginChecksAtMostThreePasswordsAndAsksTheCallBack) {
    // One reply of the call-back, copied field by field into its reference parameters. Handled
    // false means that it declines to give a pair; Continue false aborts the login.
    struct Answer {
        bool Handled;
        const char* User;
        const char* Password;
        bool Continue;
    };
    struct Case {
        const char* Name;
        const char* User;
        const char* Password;
        std::vector<Answer> Answers;  // what the call-back answers, in turn
        bool CallBack;
        const char* Failure;  // the text after "Login failed (", nullptr: logged in
        // How often the call-back must have been asked. This also shows how many pairs were
        // checked, since a pair given to Login counts as the first.
        int32_t Asked;
    };
    const char* kIncorrect = "The user name or password is incorrect";
    const char* kExceeded = "The maximum number of login attempts has been exceeded";
    // For the limit, the given pair is the first check and the two answers are the second and
    // third, so the login fails with two questions asked. The pair "QUILL" fails and "quill"
    // succeeds, so passwords respect case although user names do not. System fails with each of
    // its three pairs.
    const std::vector<Case> kCases = {
        {"no name, no call-back", "", "", {}, false, kIncorrect, 0},
        {"wrong password, no call-back", "Administrator", "x", {}, false, kIncorrect, 0},
        {"wrong pairs until the limit",
         "Administrator",
         "x",
         {{true, "Administrator", "y", true}, {true, "Ann", "z", true}},
         true,
         kExceeded,
         2},
        {"call-back declines", "", "", {{false, "", "", true}}, true, kIncorrect, 1},
        {"call-back aborts", "", "", {{true, "Ann", "quill", false}}, true, "Login aborted", 1},
        {"System never logs in",
         "System",
         "x",
         {{true, "System", "", true}, {true, "System", "System", true}},
         true,
         kExceeded,
         2},
        {"right pair from the call-back",
         "Ann",
         "QUILL",
         {{true, "Ann", "quill", true}},
         true,
         nullptr,
         1},
        {"name ignores case, trailing blanks of the password ignored",
         "ann",
         "quill  ",
         {},
         false,
         nullptr,
         0},
    };
    auto Session = OpenSession();
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    AddUser(*Session, "Ann", "quill");
    // The cases need nobody logged in at the start, since a login on top of another does nothing.
    Session->Logout();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        size_t Asked = 0;
        // One session serves all cases. The call-back of the previous case refers to that round's
        // locals and must not outlive it.
        Session->OnLogin = nullptr;
        if (c.CallBack)
            Session->OnLogin = [&](bool& Handled, std::string& User, std::string& Password,
                                   bool& Continue) {
                // Fails the test if the session asks more often than the case has answers, before
                // the index runs past the end. Inside the lambda the assertion leaves only the
                // call-back, not the test.
                ASSERT_LT(Asked, c.Answers.size());
                const Answer& A = c.Answers[Asked++];
                Handled = A.Handled;
                User = A.User;
                Password = A.Password;
                Continue = A.Continue;
            };
        if (c.Failure) {
            const EBVXException E = CatchEngineError([&] { Session->Login(c.User, c.Password); });
            EXPECT_EQ(static_cast<int32_t>(Asked), c.Asked);
            // All failures share one code, so only the text tells a wrong pair, an abort and the
            // limit apart.
            EXPECT_EQ(E.ErrorCode, 501);
            EXPECT_EQ(E.ErrorMsg, std::string("Login failed (") + c.Failure + ")");
            EXPECT_EQ(Session->CurrentUser, nullptr);
            // A failed login leaves the session open, which the following cases depend on.
            EXPECT_TRUE(Session->Active);
            // The failure must be the newest record in the log, written as an error (category 2)
            // under the login function.
            const TBVXLogEvent Last = LogRecords(*Session).back();
            EXPECT_EQ(Last.Function, fcLoginToSession);
            EXPECT_EQ(Last.ErrorCode, 501);
            EXPECT_EQ(Last.Category, 2);
        } else {
            EXPECT_NO_THROW(Session->Login(c.User, c.Password));
            EXPECT_EQ(static_cast<int32_t>(Asked), c.Asked);
            ASSERT_NE(Session->CurrentUser, nullptr);
            // For the input "ann" this shows that the session holds the stored user and not the
            // name as typed.
            EXPECT_EQ(Session->CurrentUser->Name, "Ann");
            EXPECT_EQ(Session->CurrentUserID, Session->CurrentUser->ID);
            Session->Logout();
        }
    }
}

TEST_F(SessionTest, LoginTwiceIsNothingAndLogoutKeepsTheUserID) {
    auto Session = OpenSession();
    int32_t Asked = 0;
    Session->OnLogin = [&](bool&, std::string&, std::string&, bool&) { ++Asked; };
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    TBVXUser* Administrator = Session->CurrentUser;
    // An empty pair would fail if it were checked. It passes because somebody is already logged
    // in, and the call-back is not asked either.
    Session->Login("", "");
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(Session->CurrentUser, Administrator);
    Session->Logout();
    EXPECT_EQ(Session->CurrentUser, nullptr);
    // The user goes but the ID stays, so after a logout CurrentUserID alone does not tell whether
    // anybody is logged in.
    EXPECT_EQ(Session->CurrentUserID, Administrator->ID);
    EXPECT_NO_THROW(Session->Logout());
}

TEST_F(SessionTest, LoginAndLogoutRecordsReadBackAsWritten) {
    auto Session = OpenSession("Reports");
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    Session->Logout();
    const std::vector<TBVXLogEvent> Records = LogRecords(*Session);
    // Exactly two records: opening the session wrote none of its own.
    ASSERT_EQ(Records.size(), 2u);
    const int32_t Functions[] = {fcLoginToSession, fcLogoutFromSession};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TBVXLogEvent& R = Records[i];
        EXPECT_EQ(R.Category, 0);
        EXPECT_EQ(R.Function, Functions[i]);
        EXPECT_EQ(R.ErrorCode, 0);
        EXPECT_EQ(R.Description, "");
        EXPECT_GT(R.LogTimeStamp, 0);
        // The same number that a saved configuration carries as its version.
        EXPECT_EQ(R.Version, 20500);
        EXPECT_EQ(R.Build, 9);
        EXPECT_EQ(R.ProductType, "Server");
        EXPECT_EQ(R.User, "Administrator");
        EXPECT_EQ(R.Process, ClientID);
        // The engine's thread ID is narrowed to the 32 bits of the record's field, so both sides
        // are compared in that form.
        EXPECT_EQ(R.ThreadID, static_cast<int32_t>(Engine->Environment->GetThreadID()));
        EXPECT_EQ(R.SessionID, Session->GetSessionNumber());
        EXPECT_EQ(R.SessionName, "Reports");
        EXPECT_EQ(R.SessionDescription, "Tests of Reports");
        EXPECT_EQ(R.IPAddress, "");
        EXPECT_FALSE(R.Encrypted);
    }
}

TEST_F(SessionTest, LogCategoriesFilterAndRowStateErrorsAreWarnings) {
    using C = TBVXLogCategory;
    struct Case {
        const char* Name;
        TBVXLogCategories Categories;
        C Category;
        int32_t ErrorCode;
        int32_t Written;  // the category written; -1: nothing
    };
    // The error code is looked at before the filter. Code 1010 sent as information becomes a
    // warning and passes a filter that allows only warnings, written as 1. Code 1008 sent as an
    // error also becomes a warning, so a filter with information and errors but no warnings drops
    // it.
    const Case kCases[] = {
        {"error logged", {C::lcInformation, C::lcWarning, C::lcError}, C::lcError, 700, 2},
        {"nothing logged", {}, C::lcError, 700, -1},
        {"errors left out", {C::lcInformation, C::lcWarning}, C::lcError, 700, -1},
        {"1008 is a warning", {C::lcWarning}, C::lcError, 1008, 1},
        {"1010 is a warning", {C::lcWarning}, C::lcInformation, 1010, 1},
        {"1008 without warnings", {C::lcInformation, C::lcError}, C::lcError, 1008, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        auto Session = NewSession();
        // Set before Open, as the session is to start with these categories.
        Session->Settings->SetLogCategories(c.Categories);
        Session->Open(ClientID, "Default", "");
        // All cases use the same folder, so the log still holds the records of earlier rounds.
        // Only the difference to this count says what the case wrote.
        const size_t Before = LogRecords(*Session).size();
        Session->LogEvent(static_cast<int32_t>(c.Category), fcOpenSession, c.ErrorCode, "text");
        const std::vector<TBVXLogEvent> Records = LogRecords(*Session);
        if (c.Written < 0) {
            EXPECT_EQ(Records.size(), Before);
        } else {
            ASSERT_EQ(Records.size(), Before + 1);
            EXPECT_EQ(Records.back().Category, c.Written);
            EXPECT_EQ(Records.back().ErrorCode, c.ErrorCode);
            EXPECT_EQ(Records.back().Description, "text");
        }
    }
}

TEST_F(SessionTest, LogErrorWritesTheCodeAndTextOfAnyException) {
    auto Session = OpenSession();
    Session->LogError(EBVXException(401, "The table Orders does not exist"), 123);
    Session->LogError(std::runtime_error("out of memory"), 33);
    const std::vector<TBVXLogEvent> Records = LogRecords(*Session);
    ASSERT_EQ(Records.size(), 2u);
    EXPECT_EQ(Records[0].Function, 123);
    EXPECT_EQ(Records[0].ErrorCode, 401);
    EXPECT_EQ(Records[0].Description, "The table Orders does not exist");
    EXPECT_EQ(Records[1].Function, 33);
    // An exception that is not the engine's own has no error code, so the record gets 9999 and
    // keeps the exception's text.
    EXPECT_EQ(Records[1].ErrorCode, 9999);
    EXPECT_EQ(Records[1].Description, "out of memory");
}

TEST_F(SessionTest, UserStackRunsAsSystemWhileRecordsNameTheRealUser) {
    auto Session = OpenSession();
    // An empty stack: popping changes nothing, nothing is saved.
    Session->PopCurrentUser();
    EXPECT_EQ(Session->CurrentUser, nullptr);
    EXPECT_EQ(Session->GetSavedUser(), nullptr);
    // A null argument asks about the current user. Nobody is logged in here, so the answer is no;
    // further down the same call says yes while System is current.
    EXPECT_FALSE(Session->IsAdministrator(nullptr));
    EXPECT_FALSE(Session->IsSystemUser(nullptr));

    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    TBVXUser* Administrator = Session->CurrentUser;
    TBVXUser* System = Session->Config->SystemUser;
    // Each push saves the current user and leaves it in place; the switch is a separate step.
    // After both rounds the stack holds Administrator below System, and the current user is null.
    Session->PushCurrentUser();
    Session->SetCurrentUser(System);
    Session->PushCurrentUser();
    Session->SetCurrentUser(nullptr);
    EXPECT_EQ(Session->GetSavedUser(), System);
    std::string Name;
    // The name comes from the bottom of the stack, the user who really logged in, while
    // GetSavedUser answers the top. Here that gives "Administrator" against System.
    Session->GetCurrentUserName(Name);
    EXPECT_EQ(Name, "Administrator");
    Session->PopCurrentUser();
    EXPECT_EQ(Session->CurrentUser, System);
    EXPECT_TRUE(Session->IsSystemUser(nullptr));
    EXPECT_TRUE(Session->IsAdministrator(nullptr));
    EXPECT_EQ(Session->GetSavedUser(), Administrator);
    Session->LogEvent(0, fcOpenTable, 0, "internal work");
    // System is the current user at this moment, yet the record names the person on whose behalf
    // the work runs.
    EXPECT_EQ(LogRecords(*Session).back().User, "Administrator");
    Session->PopCurrentUser();
    EXPECT_EQ(Session->CurrentUser, Administrator);
    EXPECT_EQ(Session->GetSavedUser(), nullptr);
    Session->GetCurrentUserName(Name);
    EXPECT_EQ(Name, "Administrator");
}

TEST_F(SessionTest, ChecksRaiseWithTheStatementText) {
    auto Session = OpenSession();
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    AddUser(*Session, "Ann", "quill");
    Session->Logout();
    TBVXDatabaseContainer& Configuration = *Session->Config->ConfigurationDatabase;
    const std::string Text = "DROP DATABASE Sales";
    // Each case pairs a user and the read-only flag with one check. Code 0 means that the check
    // must pass without raising.
    struct Case {
        const char* Name;
        const char* User;  // nullptr: nobody logged in
        bool ReadOnly;
        std::function<void(TBVXLocalSessionManager&)> Check;
        int32_t Code;
        std::string Message;
    };
    // The lambdas hold Text and Configuration by reference; both are declared before the list and
    // outlive it. Each message ends with the statement in brackets, so a caller's text must arrive
    // unchanged. With nobody logged in CheckPrivilege raises 503, the missing privilege, and not
    // the 500 of CheckLoggedIn.
    const std::vector<Case> kCases = {
        {"nobody logged in", nullptr, false,
         [&](TBVXLocalSessionManager& S) { S.CheckLoggedIn(Text); }, 500,
         "A user must be logged in in order to perform this operation (DROP DATABASE Sales)"},
        {"administrator passes", "Administrator", false,
         [&](TBVXLocalSessionManager& S) {
             S.CheckLoggedIn(Text);
             S.CheckAdministrator(Text);
             S.CheckPrivilege(Configuration, piDrop, Text);
             S.CheckConfigWritable(Text);
         },
         0, ""},
        {"not an administrator", "Ann", false,
         [&](TBVXLocalSessionManager& S) { S.CheckAdministrator(Text); }, 502,
         "Administrator privileges are required to perform this operation (DROP DATABASE "
         "Sales)"},
        {"privilege missing", "Ann", false,
         [&](TBVXLocalSessionManager& S) { S.CheckPrivilege(Configuration, piDrop, Text); }, 503,
         "The current user does not have the proper privileges to perform this operation (DROP "
         "DATABASE Sales)"},
        {"nobody holds no privilege", nullptr, false,
         [&](TBVXLocalSessionManager& S) { S.CheckPrivilege(Configuration, piSelect, Text); }, 503,
         "The current user does not have the proper privileges to perform this operation (DROP "
         "DATABASE Sales)"},
        {"read-only configuration", "Administrator", true,
         [&](TBVXLocalSessionManager& S) { S.CheckConfigWritable(Text); }, 403,
         "The configuration BVXConfig is read-only and this operation cannot be performed (DROP "
         "DATABASE Sales)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        if (c.User) Session->Login(c.User, c.User == std::string("Ann") ? "quill" : "Kwplantern");
        // Set after the login and cleared before the logout, so that the flag bears on nothing but
        // the check.
        Session->Config->ReadOnly = c.ReadOnly;
        if (c.Code == 0) {
            EXPECT_NO_THROW(c.Check(*Session));
        } else {
            const EBVXException E = CatchEngineError([&] { c.Check(*Session); });
            EXPECT_EQ(E.ErrorCode, c.Code);
            EXPECT_EQ(E.ErrorMsg, c.Message);
        }
        Session->Config->ReadOnly = false;
        // Also runs in the cases without a user, where it does nothing.
        Session->Logout();
    }
}

TEST_F(SessionTest, EvaluatorContextReportsThroughTheSession) {
    auto Session = OpenSession();
    std::vector<std::string> Seen;
    Session->OnProgress = [&](int32_t Percent, bool& Continue) {
        Seen.push_back("progress " + std::to_string(Percent));
        // Lets the run go on below 50 percent: 20 answers true and 60 answers false. The answer
        // has to travel back through the context to its caller.
        Continue = Percent < 50;
    };
    Session->OnStatusMessage = [&](const std::string& Text) { Seen.push_back("status " + Text); };
    Session->OnLogMessage = [&](const std::string& Text) { Seen.push_back("log " + Text); };
    // With an interval of 0 no report is held back for coming too soon after the last, so the list
    // of calls is the same on every run.
    Session->SetProgressTimeInterval(0);
    ASSERT_NE(Session->Evaluator, nullptr);
    TBVXEvaluatorContext& Context = *Session->EvaluatorContext;
    EXPECT_EQ(Session->Evaluator->Context, &Context);
    Session->ProgressStart();
    bool Continue = true;
    Context.OnProgress(20, Continue);
    EXPECT_TRUE(Continue);
    Context.OnProgress(60, Continue);
    EXPECT_FALSE(Continue);
    Session->ProgressFinish();
    Context.OnStatusMessage("Working");
    Context.OnLogMessage("Checked");
    // The run itself reports its start and end.
    EXPECT_EQ(Seen, (std::vector<std::string>{"progress 0", "progress 20", "progress 60",
                                              "progress 100", "status Working", "log Checked"}));
    EXPECT_NE(Session->CompressionManager, nullptr);
    Session->Close();
    // Evaluator and compression manager belong to the open state and go with Close. The reference
    // Context must not be used from here on.
    EXPECT_EQ(Session->Evaluator, nullptr);
    EXPECT_EQ(Session->CompressionManager, nullptr);
}

TEST_F(SessionTest, SavedConfigurationCarriesTheEngineVersion) {
    auto Session = OpenSession();
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    // A deliberately different version, so that the value after saving can only come from the save
    // done by AddUser.
    Session->Config->SetVersion(10000);
    AddUser(*Session, "Ann", "quill");
    EXPECT_EQ(Session->Config->Version, 20500);
}

TEST_F(SessionTest, CatalogHooksOpenTheDatabaseForTheirBracket) {
    auto Session = OpenSession();
    TBVXDatabaseContainer& Cache = *Session->Config->CursorCacheDatabase;
    // Begin and End are member function pointers, so one loop runs all three brackets. Update
    // tells which trace the bracket must leave in the catalog manager.
    struct Case {
        const char* Name;
        void (TBVXLocalSessionManager::*Begin)(TBVXDatabaseContainer*);
        void (TBVXLocalSessionManager::*End)(TBVXDatabaseContainer*);
        bool Update;
    };
    const Case kCases[] = {
        {"read", &TBVXLocalSessionManager::BeginCatalogRead,
         &TBVXLocalSessionManager::EndCatalogRead, false},
        {"update ended", &TBVXLocalSessionManager::BeginCatalogUpdate,
         &TBVXLocalSessionManager::EndCatalogUpdate, true},
        {"update cancelled", &TBVXLocalSessionManager::BeginCatalogUpdate,
         &TBVXLocalSessionManager::CancelCatalogUpdate, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        (Session.get()->*c.Begin)(&Cache);
        // Asked for after Begin, this answers the manager that the hook has just opened. It stays
        // registered after End, so the pointer may still be used for the checks below.
        TBVXLocalDatabaseManager* Manager = Session->GetDatabaseManager(Cache);
        EXPECT_EQ(Manager->UseCount, 1);
        if (c.Update)
            EXPECT_TRUE(Manager->CatalogManager->Updating);
        else
            EXPECT_EQ(Manager->CatalogManager->ReadCount, 1);
        (Session.get()->*c.End)(&Cache);
        // The bracket gives back its one use, whether it ended or was cancelled. Both marks are
        // checked for each case, so a read that left an update behind would show as well.
        EXPECT_EQ(Manager->UseCount, 0);
        EXPECT_FALSE(Manager->CatalogManager->Updating);
        EXPECT_EQ(Manager->CatalogManager->ReadCount, 0);
    }
}

TEST_F(SessionTest, DatabaseManagersAreKeptPerEntryAndReleased) {
    auto Session = OpenSession();
    TBVXDatabaseContainer& Cache = *Session->Config->CursorCacheDatabase;
    TBVXLocalDatabaseManager* Manager = Session->GetDatabaseManager(Cache);
    // The entry itself remembers its manager by handle; 0 means that it has none. This is how the
    // second request finds the same manager instead of making another.
    EXPECT_NE(Cache.Handle, 0);
    EXPECT_FALSE(Manager->HasInformationSchema);
    EXPECT_TRUE(Session->ConfigurationDatabase->HasInformationSchema);
    EXPECT_EQ(Session->GetDatabaseManager(Cache), Manager);
    // One for the cache and one for "Configuration", which the session opened by itself.
    EXPECT_EQ(OpenManagers(*Session), 2);
    Session->ReleaseDatabaseManager(Cache);
    EXPECT_EQ(Cache.Handle, 0);
    EXPECT_EQ(Session->Databases->GetObject(2), nullptr);
    // With the handle back at 0 there is nothing to release, so a repeated call does no harm.
    EXPECT_NO_THROW(Session->ReleaseDatabaseManager(Cache));
    // An entry gone from the configuration as it was read again takes its
    // manager with it; other objects are ignored.
    Session->GetDatabaseManager(Cache);
    Session->ConfigObjectRemoved(&Cache);
    EXPECT_EQ(Cache.Handle, 0);
    Session->ConfigObjectRemoved(Session->Config->SystemUser);
    // Only the manager of "Configuration" is left, which neither the removed entry nor the user
    // touched.
    EXPECT_EQ(OpenManagers(*Session), 1);
}

}  // namespace
}  // namespace session_test
}  // namespace dbengine

namespace dbengine {
namespace session_test {
namespace {

// A table "T" with one integer column in the database's catalog, opened; its
// manager.
TBVXTableManager& OpenTable(TBVXLocalDatabaseManager& Database) {
    // Puts the table together by hand in the loaded catalog, without SQL and without a catalog
    // update, so the statistics test depends on no statement being run.
    TBVXCatalog& Catalog = *Database.Catalog;
    auto Made = std::make_unique<TBVXBaseTable>(Catalog.Root, &Catalog, nullptr);
    TBVXBaseTable& Table = *Made;
    Table.Name = "T";
    Table.StoredName = "T";
    // Raises the catalog's last ID first and then uses it, so the table gets a number that no
    // later object is given again.
    Table.ID = ++Catalog.LastID;
    Table.SetLockNumber(1);
    Table.AddRowIDColumn();
    // The row ID column was the first one added and therefore sits at position 0.
    Table.Columns->GetItem(0)->ID = 1;
    testing::AddTableColumn(Table, {"N", DATATYPE_INTEGER});
    // The layout is worked out from the columns, so it comes after the last of them has been
    // added.
    testing::LayOutTable(Table);
    Table.IndexPageSize = 4096;
    Table.GrantDefaultPrivileges();
    // The schema takes over ownership, and only then can the table be opened by its name.
    Catalog.DefaultSchema->BaseTables->Add(Made.release());
    return static_cast<TBVXTableManager&>(*Database.OpenSchemaObject("", "T", false));
}

TEST_F(SessionTest, ResetStatisticsClearsTheCountersOfOpenTablesButTheConfigurations) {
    auto Session = OpenSession();
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    TBVXLocalDatabaseManager& Cache =
        *Session->GetDatabaseManager(*Session->Config->CursorCacheDatabase);
    // The test opens the cache database itself, since asking for its manager does not do so.
    // "Configuration" has been open since the session started.
    Cache.Open(LOCK_SHARED);
    TBVXTableManager& Table = OpenTable(Cache);
    TBVXTableManager& Configuration = OpenTable(*Session->ConfigurationDatabase);
    EXPECT_NE(dynamic_cast<TBVXSessionTableManager*>(&Table), nullptr);
    // The counters are set by hand to known values, so the test need not know how many reads and
    // writes real work would cause.
    for (TBVXTableManager* Manager : {&Table, &Configuration}) {
        Manager->RowsetManager->Hits = 5;
        Manager->RowsetManager->Writes = 3;
        Manager->IndexManager->BytesRead = 7;
    }
    Session->ResetStatistics();
    EXPECT_EQ(Table.RowsetManager->Hits, 0);
    EXPECT_EQ(Table.RowsetManager->Writes, 0);
    EXPECT_EQ(Table.IndexManager->BytesRead, 0);
    // The table in "Configuration" was prepared in the same way, so its unchanged 5 and 7 show
    // that ResetStatistics passes over that database.
    EXPECT_EQ(Configuration.RowsetManager->Hits, 5);
    EXPECT_EQ(Configuration.IndexManager->BytesRead, 7);
    Table.Close(false, true);
    Configuration.Close(false, true);
    // A statement is no script: the compile error of the script.
    EBVXException E = CatchEngineError([&] { Cache.PrepareScript("SELECT 1"); });
    EXPECT_EQ(E.ErrorCode, 700);
}

}  // namespace
}  // namespace session_test
}  // namespace dbengine
