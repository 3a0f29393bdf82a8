// The session component on a configuration folder: connecting on demand
// through a mixed session manager, the login call-back and the installed
// login dialog, the local settings, the setter rules and automatic names.
#include "dbengine/access/sessioncomponent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/engine.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "platform/data/dberrors.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace sessioncomponent_test {
namespace {

using testing::TNamedTempFolder;

// The setter table compares this with the whole error text, so a change of wording in the
// component shows up there.
constexpr const char* kOpenSession = "Cannot perform this operation on an open session";

// The engine on a fresh configuration folder, stopped again afterwards.
class SessionComponent : public ::testing::Test {
  protected:
    // The tests share the engine behind Engine(), so it is stopped first and only then pointed at
    // this test's folder. A test therefore starts with no engine running and no settings read from
    // an earlier folder.
    SessionComponent() {
        Engine()->SetActive(false);
        Engine()->SetConfigPath(Folder.Path);
    }
    // A destructor's body runs before the members are destroyed, so the engine stops, and closes
    // its sessions, while Folder and Form still exist. The switch for local settings is reset
    // because one test turns it on and the next would inherit it.
    ~SessionComponent() override {
        Engine()->SetActive(false);
        Engine()->SetConfigPath("");
        Engine()->SetUseLocalSessionEngineSettings(false);
    }
    // A session on Form named Name, logging in as the administrator.
    TBVXSession* NewSession(const std::string& Name) {
        // Form owns the component and frees it with itself, so a test need not delete the result.
        // The name is set through the checked setter, so two sessions of one test need different
        // names.
        auto* S = new TBVXSession(&Form);
        S->SetSessionName(Name);
        S->SetLoginUser("Administrator");
        S->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
        return S;
    }
    // Valid only while S is connected, because a disconnected component has a null SessionManager.
    // The cast to a reference throws std::bad_cast for another kind of manager, so a wrong type
    // fails the test at once.
    static TBVXLocalSessionManager& Local(TBVXSession& S) {
        return dynamic_cast<TBVXLocalSessionManager&>(*S.SessionManager);
    }

    // Declared before Form and so destroyed after it: the components are gone before their
    // configuration folder is removed.
    TNamedTempFolder Folder{"bvxsessioncomp"};
    platform::TComponent Form{nullptr};
};

TEST_F(SessionComponent, ConnectsOnDemandThroughAMixedSessionManager) {
    TBVXSession* S = NewSession("Reports");
    S->SetSessionDescription("Monthly reports");
    S->SetRecordLockRetryCount(4);
    S->SetProgressTimeInterval(250);
    // The call-backs hold a reference to this local while S lives on in Form, so the session has
    // to be disconnected before the test body ends.
    std::vector<std::string> Events;
    S->BeforeConnect = [&](platform::TObject* Sender) {
        EXPECT_EQ(Sender, S);
        EXPECT_TRUE(Engine()->Active());  // the engine starts first
        Events.push_back("BeforeConnect");
    };
    S->AfterConnect = [&](platform::TObject*) { Events.push_back("AfterConnect"); };
    S->BeforeDisconnect = [&](platform::TObject*) { Events.push_back("BeforeDisconnect"); };
    S->AfterDisconnect = [&](platform::TObject*) { Events.push_back("AfterDisconnect"); };
    EXPECT_FALSE(S->Connected());

    // Nothing has asked for a connection yet; this call makes it, starting the engine on the way.
    // Reading the SessionManager field would not connect.
    TBVXSessionManager* M = S->GetSessionManager();
    ASSERT_NE(M, nullptr);
    EXPECT_TRUE(S->Connected());
    // The local session the session hooks make (the mixed session).
    EXPECT_NE(dynamic_cast<TBVXLocalSessionManager*>(M), nullptr);
    TBVXLocalSessionManager& L = Local(*S);
    const TBVXEnvironment& Env = *Engine()->EngineManager()->Environment;
    // The client is named by computer and process, so a process 4711 on a computer "alpha" gives
    // "alpha:4711".
    EXPECT_EQ(M->ClientID, Env.GetComputerName() + ":" + std::to_string(getpid()));
    // The values set on the closed component must have been handed to the manager made at connect.
    // The interval is unsigned on the manager's side, hence 250u.
    EXPECT_EQ(M->SessionName, "Reports");
    EXPECT_EQ(M->SessionDescription, "Monthly reports");
    EXPECT_EQ(M->RecordLockRetryCount, 4);
    EXPECT_EQ(M->GetProgressTimeInterval(), 250u);
    ASSERT_NE(L.CurrentUser, nullptr);
    EXPECT_EQ(L.CurrentUser->Name, "Administrator");
    EXPECT_EQ(L.Settings->ConfigPath(), Folder.Path);
    EXPECT_TRUE(L.WithSystemTables);
    EXPECT_EQ(S->GetSessionManager(), M);  // connected: the same manager

    // The component lets go of its manager here, so M and L must not be used after this line.
    S->SetConnected(false);
    EXPECT_EQ(S->SessionManager, nullptr);
    EXPECT_EQ(Events, (std::vector<std::string>{"BeforeConnect", "AfterConnect", "BeforeDisconnect",
                                                "AfterDisconnect"}));
    // The engine was started on demand by the session but does not stop with it.
    EXPECT_TRUE(Engine()->Active());
}

TEST_F(SessionComponent, StoppingTheEngineClosesItsSessions) {
    TBVXSession* S = NewSession("Stopped");
    S->SetConnected(true);
    // Only the engine is told to stop; that the session is closed has to follow from it.
    Engine()->SetActive(false);
    EXPECT_FALSE(S->Connected());
}

TEST_F(SessionComponent, OnLoginAnswersTheLoginAsTheLocalLoginAsks) {
    TBVXSession* S = NewSession("Asked");
    S->SetLoginUser("");
    S->SetLoginPassword("");
    int32_t Asked = 0;
    S->OnLogin = [&](platform::TObject* Sender, std::string& User, std::string& Password,
                     bool& Continue) {
        EXPECT_EQ(Sender, S);
        ++Asked;
        // The first answer is wrong; the local login asks again.
        User = "Administrator";
        // Asked is raised before this line, so call 1 answers "wrong" and call 2 the right
        // password. The total of 2 shows that a wrong answer leads to one more question and a
        // right one ends the asking.
        Password = Asked == 1 ? "wrong" : BVX_ADMINISTRATOR_PASSWORD;
        Continue = true;
    };
    S->SetConnected(true);
    EXPECT_EQ(Asked, 2);
    EXPECT_TRUE(S->Connected());
}

TEST_F(SessionComponent, ALoginCancelledEndsWith501AndLeavesTheSessionDisconnected) {
    TBVXSession* S = NewSession("Cancelled");
    S->SetLoginPassword("");
    bool AfterDisconnect = false;
    // The event is expected even though the connection was never completed, so work hung on it
    // also runs after a failed login.
    S->AfterDisconnect = [&](platform::TObject*) { AfterDisconnect = true; };
    S->OnLogin = [](platform::TObject*, std::string&, std::string&, bool& Continue) {
        Continue = false;
    };
    try {
        S->SetConnected(true);
        // FAIL() returns from the test function and throws nothing, so the handler below cannot
        // swallow it.
        FAIL() << "no error";
    } catch (const EBVXError& Error) {
        EXPECT_EQ(Error.ErrorCode, 501);
        EXPECT_EQ(Error.ErrorMsg, "Login failed (Login aborted)");
    }
    EXPECT_FALSE(S->Connected());
    EXPECT_EQ(S->SessionManager, nullptr);
    EXPECT_TRUE(AfterDisconnect);
    EXPECT_TRUE(Engine()->Active());
}

TEST_F(SessionComponent, TheInstalledLoginDialogIsAskedWithoutOnLogin) {
    struct Case {
        bool confirm;
        int32_t code;  // 0: connected
    };
    // A confirmed dialog logs in and leaves Code at 0. A refused one ends with 501, the same code
    // as an OnLogin that clears Continue.
    const Case kCases[] = {{true, 0}, {false, 501}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.confirm);
        TBVXSession* S = NewSession(c.confirm ? "Dialog" : "DialogCancelled");
        S->SetLoginPassword("");
        std::string Shown;
        // The call installs the new dialog and returns the one it replaces, which is kept to be
        // put back.
        platform::TRemoteLoginDialog Before =
            platform::SetRemoteLoginDialog([&](std::string& User, std::string& Password) {
                Shown = User;
                Password = BVX_ADMINISTRATOR_PASSWORD;
                return c.confirm;
            });
        int32_t Code = 0;
        // The error is turned into a number instead of leaving the loop, so the old dialog is
        // restored in both cases.
        try {
            S->SetConnected(true);
        } catch (const EBVXError& Error) {
            Code = Error.ErrorCode;
        }
        // Restored before the checks, because the installed dialog refers to Shown and c, which
        // end with this pass.
        platform::SetRemoteLoginDialog(Before);
        // The dialog is handed the component's login user as its starting value and here only has
        // to fill in the password.
        EXPECT_EQ(Shown, "Administrator");
        EXPECT_EQ(Code, c.code);
        EXPECT_EQ(S->Connected(), c.code == 0);
        // Deleted ahead of Form, so the next pass starts without this session.
        delete S;
    }
}

TEST_F(SessionComponent, LocalSettingsReplaceTheEnginesAsGiven) {
    TNamedTempFolder Own{"bvxsessionown"};
    TBVXSession* S = NewSession("Own");
    EXPECT_EQ(S->LocalConfigPath, Folder.Path);  // copied at creation
    S->SetLocalConfigPath(Own.Path);
    S->SetLocalTableExtension("Rows");
    S->SetLocalMaxLogFileSize(100);
    // Without UseLocalSessionEngineSettings the engine's settings hold.
    S->SetConnected(true);
    // The local values are stored on the component by now, but the connection was made with the
    // switch off and so runs on the engine's folder and extension.
    EXPECT_EQ(Local(*S).Settings->ConfigPath(), Folder.Path);
    EXPECT_EQ(Local(*S).Settings->TableExtension(), ".BVXTbl");
    S->SetConnected(false);
    // The switch is turned while the session is closed and the engine stopped. The settings are
    // taken over at connect, so the new values need a new connection, which also starts the engine
    // again.
    Engine()->SetActive(false);
    Engine()->SetUseLocalSessionEngineSettings(true);
    S->SetConnected(true);
    EXPECT_EQ(Local(*S).Settings->ConfigPath(), Own.Path);
    EXPECT_EQ(Local(*S).Settings->TableExtension(), "Rows");
    // The 100 given above does not come through: it is raised to 262144, which is 256 * 1024. The
    // extension is taken as given, "Rows" without the leading dot that the engine's ".BVXTbl" has.
    EXPECT_EQ(Local(*S).Settings->MaxLogFileSize(), 262144);
    EXPECT_EQ(S->LocalTableExtension, "Rows");
}

TEST_F(SessionComponent, SettersCompareThenCheckTheOpenSession) {
    // One session serves the whole table, so the rows depend on their order: the interval stored
    // as 100 by a closed row is what the later open rows compare with.
    TBVXSession* S = NewSession("Setters");
    struct Case {
        const char* name;
        bool open;
        std::function<void(TBVXSession&)> set;
        std::function<std::string(const TBVXSession&)> get;
        // The value read back as text after the call. For a refused row it is the old value, and
        // for a flag it is "0" or "1".
        const char* stored;
        bool refused;
    };
    using T = TBVXSession;
    // Closed rows show the limits: 50 becomes 100, 12 becomes 9, -2 becomes 0. The limit is
    // applied before the comparison, so 20 on an open session becomes 100, equals the stored 100
    // and raises nothing, while 300 differs and is refused. "bvxtbl " counts as equal to "BVXTbl",
    // so case and the trailing blank do not matter there; the signature in another case does count
    // as a change.
    const Case kCases[] = {
        {"RecordLockRetryCount -3", false, [](T& s) { s.SetRecordLockRetryCount(-3); },
         [](const T& s) { return std::to_string(s.RecordLockRetryCount); }, "0", false},
        {"RecordLockWaitTime -1", false, [](T& s) { s.SetRecordLockWaitTime(-1); },
         [](const T& s) { return std::to_string(s.RecordLockWaitTime); }, "0", false},
        {"ProgressTimeInterval 50", false, [](T& s) { s.SetProgressTimeInterval(50); },
         [](const T& s) { return std::to_string(s.ProgressTimeInterval); }, "100", false},
        {"RemoteCompression 12", false, [](T& s) { s.SetRemoteCompression(12); },
         [](const T& s) { return std::to_string(s.RemoteCompression); }, "9", false},
        {"RemoteCompression -2", false, [](T& s) { s.SetRemoteCompression(-2); },
         [](const T& s) { return std::to_string(s.RemoteCompression); }, "0", false},
        {"RemotePingInterval 10", false, [](T& s) { s.SetRemotePingInterval(10); },
         [](const T& s) { return std::to_string(s.RemotePingInterval); }, "30", false},
        {"RemoteTimeout 5", false, [](T& s) { s.SetRemoteTimeout(5); },
         [](const T& s) { return std::to_string(s.RemoteTimeout); }, "60", false},
        {"LocalTableExtension", false, [](T& s) { s.SetLocalTableExtension("BVXTbl"); },
         [](const T& s) { return s.LocalTableExtension; }, "BVXTbl", false},
        // Open: an equal value raises nothing, another the open session's
        // message; the live settings of a local session are stored.
        {"ProgressTimeInterval 20 open", true, [](T& s) { s.SetProgressTimeInterval(20); },
         [](const T& s) { return std::to_string(s.ProgressTimeInterval); }, "100", false},
        {"ProgressTimeInterval 300 open", true, [](T& s) { s.SetProgressTimeInterval(300); },
         [](const T& s) { return std::to_string(s.ProgressTimeInterval); }, "100", true},
        {"LocalTableExtension open", true, [](T& s) { s.SetLocalTableExtension("bvxtbl "); },
         [](const T& s) { return s.LocalTableExtension; }, "BVXTbl", false},
        {"LocalSignature open", true, [](T& s) { s.SetLocalSignature("brevantixcore"); },
         [](const T& s) { return s.LocalSignature; }, "BrevantixCore", true},
        {"LoginUser open", true, [](T& s) { s.SetLoginUser("Ann"); },
         [](const T& s) { return s.LoginUser; }, "Administrator", true},
        {"SessionDescription open", true, [](T& s) { s.SetSessionDescription("x"); },
         [](const T& s) { return s.SessionDescription; }, "", true},
        {"KeepConnections open", true, [](T& s) { s.SetKeepConnections(false); },
         [](const T& s) { return std::to_string(s.KeepConnections); }, "0", false},
        {"RemoteCompression open", true, [](T& s) { s.SetRemoteCompression(4); },
         [](const T& s) { return std::to_string(s.RemoteCompression); }, "4", false},
        {"RemotePing open", true, [](T& s) { s.SetRemotePing(false); },
         [](const T& s) { return std::to_string(s.RemotePing); }, "0", false},
        {"RemoteHost open", true, [](T& s) { s.SetRemoteHost("archive"); },
         [](const T& s) { return s.RemoteHost; }, "", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each row asks for its own state, so the closed rows come first and the session connects
        // at the first open one.
        S->SetConnected(c.open);
        try {
            c.set(*S);
            // Reached only if the setter did not throw, so it fails exactly for the rows that
            // should have been refused.
            EXPECT_FALSE(c.refused) << "no error";
        } catch (const platform::EDatabaseError& Error) {
            EXPECT_TRUE(c.refused) << Error.what();
            EXPECT_EQ(std::string(Error.what()), kOpenSession);
        }
        // Stands after the handler so that refused rows are checked too: a refusal must leave the
        // stored value alone.
        EXPECT_EQ(c.get(*S), c.stored);
    }
}

TEST_F(SessionComponent, NamesAreUniqueAndRequiredToConnect) {
    TBVXSession* S = NewSession("Unique");
    TBVXSession* Other = NewSession("");
    try {
        // Names are compared without regard to case, so "UNIQUE" clashes with "Unique". The
        // message quotes the name as it was asked for.
        Other->SetSessionName("UNIQUE");
        FAIL() << "no error";
    } catch (const platform::EDatabaseError& Error) {
        EXPECT_EQ(std::string(Error.what()), "Session name 'UNIQUE' already exists");
    }
    try {
        Other->SetConnected(true);
        FAIL() << "no error";
    } catch (const platform::EDatabaseError& Error) {
        EXPECT_EQ(std::string(Error.what()), "Session name is missing");
    }
    EXPECT_FALSE(Other->Connected());
    // Looking up a session ignores case as well, and the refused rename has not disturbed the
    // entry of the first one.
    EXPECT_EQ(Engine()->FindSession("unique"), S);
}

// A form named Name holding a session component Session1 with an
// automatic session name.
std::unique_ptr<platform::TComponent> AutoForm(const std::string& Name) {
    auto Form = std::make_unique<platform::TComponent>(nullptr);
    Form->SetName(Name);
    // The form owns the session, so freeing the form also frees the session and its number.
    auto* S = new TBVXSession(Form.get());
    S->SetName("Session1");
    // From here the name is made from the component's name, an underscore and a number:
    // "Session1_1" for the first.
    S->SetAutoSessionName(true);
    return Form;
}

// Works only while the component is called "Session1"; a renamed one has to be looked up by its
// new name.
TBVXSession& SessionOf(const platform::TComponent& Form) {
    return dynamic_cast<TBVXSession&>(*Form.FindComponent("Session1"));
}

TEST_F(SessionComponent, AutomaticNamesTakeTheLowestFreeNumber) {
    auto Form1 = AutoForm("Form1");
    auto Form2 = AutoForm("Form2");
    EXPECT_EQ(SessionOf(*Form1).SessionName, "Session1_1");
    EXPECT_EQ(SessionOf(*Form2).SessionName, "Session1_2");
    // Frees the session with its form. Number 1 is open again while 2 is still taken, so the next
    // form gets 1 and not 3.
    Form1.reset();
    auto Form3 = AutoForm("Form3");
    EXPECT_EQ(SessionOf(*Form3).SessionName, "Session1_1");

    // Renaming the component renames the session.
    SessionOf(*Form2).SetName("Ledger");
    EXPECT_EQ(SessionOf(*Form3).SessionName, "Session1_1");
    // Only the stem follows the component; the number 2 stays, which turns "Session1_2" into
    // "Ledger_2".
    EXPECT_EQ(dynamic_cast<TBVXSession&>(*Form2->FindComponent("Ledger")).SessionName, "Ledger_2");
    // Its name is the automatic one only.
    try {
        SessionOf(*Form3).SetSessionName("Mine");
        FAIL() << "no error";
    } catch (const platform::EDatabaseError& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Cannot perform this operation on the open auto-session");
    }
    // Turned off, the session keeps its last name and gives its number back.
    SessionOf(*Form3).SetAutoSessionName(false);
    EXPECT_EQ(SessionOf(*Form3).SessionName, "Session1_1");
    // The value -1 means that no number is held.
    EXPECT_EQ(SessionOf(*Form3).AutoSessionNumber, -1);
    // Session names must be unique, so the kept name "Session1_1" is given up too before another
    // form can receive it.
    SessionOf(*Form3).SetSessionName("Archive");
    auto Form4 = AutoForm("Form4");
    EXPECT_EQ(SessionOf(*Form4).SessionName, "Session1_1");
}

TEST_F(SessionComponent, AnAutoSessionIsTheOnlySessionOfItsOwner) {
    auto Form1 = AutoForm("Form1");
    try {
        // The constructor itself throws, so there is no pointer to delete. The count below shows
        // that the failed component has not stayed with its owner.
        new TBVXSession(Form1.get());
        FAIL() << "no error";
    } catch (const platform::EDatabaseError& Error) {
        EXPECT_EQ(std::string(Error.what()), "This auto-session already exists");
    }
    EXPECT_EQ(Form1->ComponentCount(), 1);
    platform::TComponent Form2(nullptr);
    // The rule from the other side: two plain sessions may share an owner, but then neither can
    // become an automatic one.
    auto* A = new TBVXSession(&Form2);
    new TBVXSession(&Form2);
    try {
        A->SetAutoSessionName(true);
        FAIL() << "no error";
    } catch (const platform::EDatabaseError& Error) {
        EXPECT_EQ(std::string(Error.what()), "The open auto-session can be the only open session");
    }
    // The refusal comes before the flag is stored.
    EXPECT_FALSE(A->AutoSessionName);
}

}  // namespace
}  // namespace sessioncomponent_test
}  // namespace dbengine
