// The engine instance through the engine component: the setter rules while
// stopped and started, start failures and the order of the start and stop
// events, two engine components on one instance, the session registry and
// the auto-session numbers.
#include "dbengine/access/engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine {
namespace engine_test {
namespace {

// Compared whole with the text of a refused setter's EDatabaseError, so a change of wording in the
// engine fails the refused rows of the setter table.
constexpr const char* kStarted = "Cannot perform this operation when the engine has been started";

// One setting of the engine component as text: how to set it and read it.
struct TSetting {
    std::function<void(TBVXEngine&, const std::string&)> Set;
    std::function<std::string(const TBVXEngine&)> Get;
};

// The member pointers are captured by value, so the two functions outlive this call. Get copies
// the string the engine returns by reference, which keeps the text valid after a later set.
TSetting Text(void (TBVXEngine::*Set)(const std::string&),
              const std::string& (TBVXEngine::*Get)() const) {
    return {[Set](TBVXEngine& E, const std::string& V) { (E.*Set)(V); },
            [Get](const TBVXEngine& E) { return (E.*Get)(); }};
}

// std::stoi accepts a sign, so "-4" reaches the setter as -4. Text that is no number throws
// std::invalid_argument, which the setter test doesn't catch, so a mistyped row fails instead of
// passing for a refusal.
TSetting Number(void (TBVXEngine::*Set)(int32_t), int32_t (TBVXEngine::*Get)() const) {
    return {[Set](TBVXEngine& E, const std::string& V) { (E.*Set)(std::stoi(V)); },
            [Get](const TBVXEngine& E) { return std::to_string((E.*Get)()); }};
}

// Only "1" means true; other text, "true" included, sets false.
TSetting Flag(void (TBVXEngine::*Set)(bool), bool (TBVXEngine::*Get)() const) {
    return {[Set](TBVXEngine& E, const std::string& V) { (E.*Set)(V == "1"); },
            [Get](const TBVXEngine& E) { return std::string((E.*Get)() ? "1" : "0"); }};
}

TSetting Lines(void (TBVXEngine::*Set)(const platform::TStrings&),
               const platform::TStrings& (TBVXEngine::*Get)() const) {
    return {[Set](TBVXEngine& E, const std::string& V) {
                platform::TStringList L;
                L.SetText(V);
                (E.*Set)(L);
            },
            [Get](const TBVXEngine& E) { return (E.*Get)().Text(); }};
}

const std::map<std::string, TSetting>& Settings() {
    using E = TBVXEngine;
    // Built once, on first use. The entries hold no engine, since the component is passed at each
    // call, so the map stays good when an engine instance is freed and made again.
    static const std::map<std::string, TSetting> kSettings = {
        {"Signature", Text(&E::SetSignature, &E::Signature)},
        {"ConfigPath", Text(&E::SetConfigPath, &E::ConfigPath)},
        {"TableExtension", Text(&E::SetTableExtension, &E::TableExtension)},
        {"LogExtension", Text(&E::SetLogExtension, &E::LogExtension)},
        {"ServerName", Text(&E::SetServerName, &E::ServerName)},
        {"MaxLogFileSize", Number(&E::SetMaxLogFileSize, &E::MaxLogFileSize)},
        {"ServerThreadCacheSize", Number(&E::SetServerThreadCacheSize, &E::ServerThreadCacheSize)},
        {"ServerSessionTimeout", Number(&E::SetServerSessionTimeout, &E::ServerSessionTimeout)},
        {"ServerDeadSessionInterval",
         Number(&E::SetServerDeadSessionInterval, &E::ServerDeadSessionInterval)},
        {"ServerDeadSessionExpiration",
         Number(&E::SetServerDeadSessionExpiration, &E::ServerDeadSessionExpiration)},
        {"ServerMaxDeadSessions", Number(&E::SetServerMaxDeadSessions, &E::ServerMaxDeadSessions)},
        {"ServerPort", Number(&E::SetServerPort, &E::ServerPort)},
        {"LargeFileSupport", Flag(&E::SetLargeFileSupport, &E::LargeFileSupport)},
        {"StoreActive", Flag(&E::SetStoreActive, &E::StoreActive)},
        {"ServerAuthorizedAddresses",
         Lines(&E::SetServerAuthorizedAddresses, &E::ServerAuthorizedAddresses)},
        {"ServerBlockedAddresses",
         Lines(&E::SetServerBlockedAddresses, &E::ServerBlockedAddresses)},
    };
    return kSettings;
}

// The engine back at its defaults and stopped, whatever a test left.
void ResetEngine() {
    TBVXEngineInstance& I = *TBVXEngine::Instance();
    // The stop has to come first: the setters below it are refused while the engine is started,
    // the blocked address list even when the value is unchanged.
    I.SetActive(false);
    // typeid compares the exact class, so a manager derived from TBVXEngineManager, such as
    // TFailingEngineManager, is replaced too; a dynamic_cast would let it through. EngineManager
    // must not be null here.
    if (typeid(*I.EngineManager) != typeid(TBVXEngineManager))
        I.EngineManager = TBVXEngineManager::ClassType().Create();
    I.SetDefaults();
    platform::TStringList None;
    I.SetServerBlockedAddresses(None);
    I.SetServerJobCategory("");
}

// The tests share one engine instance for the whole process. It is reset before each test, against
// what an earlier one left, and again afterwards, so that tests outside this fixture don't inherit
// a started engine or a failing manager.
class EngineComponent : public ::testing::Test {
  protected:
    EngineComponent() { ResetEngine(); }
    ~EngineComponent() override { ResetEngine(); }
    TBVXEngine& E() { return *Engine(); }
};

// The rows run in order on one engine, and each begins with the value the rows before it left.
// Moving or removing a row can therefore change what a later one must expect.
TEST_F(EngineComponent, SettersCompareThenCheckThenAdjust) {
    // The stored value is checked after a refusal as well: a refused set has to leave the old
    // value.
    struct Case {
        const char* property;
        bool started;
        const char* value;
        const char* stored;  // what the setting holds afterwards
        bool refused;        // the started engine's message was raised
    };
    // The order compare, check, adjust shows in MaxLogFileSize. Stopped, 0 is raised to 262144.
    // Started, 262144 equals the held value and passes, but 100 is refused although the minimum
    // would have made it 262144 too: it is compared before it is raised. In the same way ".bvxtbl"
    // equals ".BVXTbl", so the old spelling stays.
    const Case kCases[] = {
        // The dot rule; the comparison ignores case and trailing blanks.
        {"TableExtension", false, "BVXTbl", ".BVXTbl", false},
        {"TableExtension", false, ".bvxtbl", ".BVXTbl", false},
        {"TableExtension", true, ".BVXTBL  ", ".BVXTbl", false},
        {"TableExtension", true, ".Rows", ".BVXTbl", true},
        {"LogExtension", false, "Journal", ".Journal", false},
        // Minimums apply after the comparison.
        {"MaxLogFileSize", false, "0", "262144", false},
        {"MaxLogFileSize", true, "262144", "262144", false},
        {"MaxLogFileSize", true, "100", "262144", true},
        {"MaxLogFileSize", false, "262145", "262145", false},
        {"ServerThreadCacheSize", false, "0", "1", false},
        {"ServerSessionTimeout", false, "0", "60", false},
        {"ServerDeadSessionInterval", false, "12", "30", false},
        {"ServerDeadSessionExpiration", false, "5", "10", false},
        {"ServerMaxDeadSessions", false, "-4", "1", false},
        {"ServerPort", true, "12010", "12010", false},
        {"ServerPort", true, "12011", "12010", true},
        // Case-sensitive with trailing blanks ignored.
        {"Signature", true, "BrevantixCore   ", "BrevantixCore", false},
        {"Signature", true, "brevantixcore", "BrevantixCore", true},
        {"Signature", false, "Harbour", "Harbour", false},
        // Ignoring case with trailing blanks ignored; stored as given.
        {"ConfigPath", false, "/srv/Help/", "/srv/Help/", false},
        {"ConfigPath", true, "/SRV/HELP/ ", "/srv/Help/", false},
        {"ConfigPath", true, "/srv/other/", "/srv/Help/", true},
        // Exact.
        {"ServerName", true, "BVXSrvr", "BVXSrvr", false},
        {"ServerName", true, "bvxsrvr", "BVXSrvr", true},
        {"ServerName", false, "Archive", "Archive", false},
        {"LargeFileSupport", true, "0", "0", false},
        {"LargeFileSupport", true, "1", "0", true},
        // The address lists are refused whenever the engine is started.
        {"ServerAuthorizedAddresses", true, "*", "*\r\n", true},
        {"ServerBlockedAddresses", true, "", "", true},
        {"ServerAuthorizedAddresses", false, "10.0.0.*\n192.168.1.5", "10.0.0.*\r\n192.168.1.5\r\n",
         false},
        // StoreActive is never checked.
        {"StoreActive", true, "0", "0", false},
        {"StoreActive", true, "1", "1", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.property) + (c.started ? " started " : " stopped ") + c.value);
        const TSetting& S = Settings().at(c.property);
        // Outside the try, so that an engine that fails to start ends the test and isn't counted
        // as a refused set.
        E().SetActive(c.started);
        try {
            S.Set(E(), c.value);
            EXPECT_FALSE(c.refused) << "no error";
        } catch (const platform::EDatabaseError& Error) {
            EXPECT_TRUE(c.refused) << Error.what();
            EXPECT_EQ(std::string(Error.what()), kStarted);
        }
        // Read through the component on both paths, so it also catches a setter that raises the
        // error after it has already stored the value.
        EXPECT_EQ(S.Get(E()), c.stored);
    }
}

TEST_F(EngineComponent, StartsWithTheDefaultsAndCopiesThemIntoTheEngineManager) {
    EXPECT_EQ(E().EngineVersion(), "2.05 Build 9");
    EXPECT_EQ(E().EngineType(), TBVXEngineType::etClient);
    EXPECT_EQ(E().ConfigName(), "BVXConfig");
    EXPECT_EQ(E().MaxLogFileSize(), 1048576);
    EXPECT_EQ(E().ServerAuthorizedAddresses().Text(), "*\r\n");
    EXPECT_EQ(E().ServerDescription(), "Brevantix Server");
    // "BrevantixCore" has 13 characters.
    EXPECT_EQ(E().Signature().size(), 13u);
    EXPECT_EQ(E().EncryptionPassword(), "mossyharbor");
    EXPECT_EQ(E().TempTablesPath(), TBVXEnvironment::GetTempPath());
    EXPECT_FALSE(E().Active());

    E().SetTableExtension("Rows");
    // An empty set, so that finding lcError in the manager's settings would mean the categories
    // set here had not arrived there.
    E().SetLogCategories(TBVXLogCategories());
    // Above the minimum of 262144, so the value must reach the manager unadjusted.
    E().SetMaxLogFileSize(300000);
    E().SetActive(true);
    EXPECT_TRUE(E().EngineManager()->Active);
    const TBVXEngineManagerSettings& S = *E().EngineManager()->Settings;
    EXPECT_EQ(S.TableExtension(), ".Rows");
    EXPECT_EQ(S.MaxLogFileSize(), 300000);
    EXPECT_FALSE(IsInSet(S.LogCategories(), TBVXLogCategory::lcError));
    E().SetActive(false);
    EXPECT_FALSE(E().EngineManager()->Active);
}

// An engine manager whose start fails.
class TFailingEngineManager : public TBVXEngineManager {
  public:
    // Throws an EBVXException, while the callers of SetActive catch an EBVXError: the engine turns
    // one into the other and keeps the code 409 and the message.
    void DoStart() override { throw EBVXException(409, "The configuration path is empty"); }
};

// The start fails inside the manager, so AfterStart must not fire, but the stop events still do: a
// handler that prepared something in BeforeStart gets its chance to undo it.
TEST_F(EngineComponent, AFailingStartFiresTheStopEventsAndRaisesTheEngineError) {
    auto Failing = std::make_unique<TFailingEngineManager>();
    // std::make_unique runs only the constructor, so the test makes this second step itself before
    // the instance takes the manager over.
    Failing->AfterConstruction();
    TBVXEngineInstance& I = *TBVXEngine::Instance();
    I.EngineManager = std::move(Failing);
    std::vector<std::string> Fired;
    std::vector<platform::TObject*> Senders;
    // Name is captured by value because it is a parameter of the outer lambda and gone once that
    // returns. The two vectors are captured by reference and collect from all four handlers, which
    // gives one common order.
    auto Record = [&](const char* Name) {
        return [&Fired, &Senders, Name](platform::TObject* Sender) {
            Fired.push_back(Name);
            Senders.push_back(Sender);
        };
    };
    E().SetBeforeStart(Record("BeforeStart"));
    E().SetAfterStart(Record("AfterStart"));
    E().SetBeforeStop(Record("BeforeStop"));
    E().SetAfterStop(Record("AfterStop"));
    try {
        E().SetActive(true);
        FAIL() << "no error";
    } catch (const EBVXError& Error) {
        EXPECT_EQ(Error.ErrorCode, 409);
        EXPECT_EQ(Error.ErrorMsg, "The configuration path is empty");
    }
    EXPECT_EQ(Fired, (std::vector<std::string>{"BeforeStart", "BeforeStop", "AfterStop"}));
    // Parentheses, not braces: three elements, each the component that assigned the handlers.
    EXPECT_EQ(Senders, (std::vector<platform::TObject*>(3, &E())));
    EXPECT_FALSE(E().Active());
}

// Here the manager has already started when the handler throws, so the engine must stop it again,
// not merely report the error.
TEST_F(EngineComponent, AFailingAfterStartLeavesTheEngineManagerStopped) {
    std::vector<std::string> Fired;
    E().SetAfterStart([&](platform::TObject*) {
        Fired.push_back("AfterStart");
        // Not one of the engine's own exceptions, so it carries no code: it arrives as an
        // EBVXError with code 9999 and its what() as the message.
        throw std::runtime_error("the form is not ready");
    });
    E().SetBeforeStop([&](platform::TObject*) { Fired.push_back("BeforeStop"); });
    E().SetAfterStop([&](platform::TObject*) { Fired.push_back("AfterStop"); });
    try {
        E().SetActive(true);
        FAIL() << "no error";
    } catch (const EBVXError& Error) {
        EXPECT_EQ(Error.ErrorCode, 9999);
        EXPECT_EQ(Error.ErrorMsg, "the form is not ready");
    }
    // BeforeStart is absent only because this test assigns no handler for it.
    EXPECT_EQ(Fired, (std::vector<std::string>{"AfterStart", "BeforeStop", "AfterStop"}));
    EXPECT_FALSE(E().Active());
    EXPECT_FALSE(E().EngineManager()->Active);
}

TEST_F(EngineComponent, TwoComponentsShareTheInstance) {
    platform::TComponent Form1(nullptr);
    platform::TComponent Form2(nullptr);
    auto* First = new TBVXEngine(&Form1);
    auto* Second = new TBVXEngine(&Form2);
    // The start-up component and the two made here.
    EXPECT_EQ(TBVXEngine::EngineComponentCount(), 3);
    First->SetConfigPath("/srv/manual/");
    EXPECT_EQ(Second->ConfigPath(), "/srv/manual/");
    EXPECT_EQ(Engine()->ConfigPath(), "/srv/manual/");
    // The Sender is the component that assigned the event.
    platform::TObject* Sender = nullptr;
    Second->SetBeforeStart([&](platform::TObject* S) { Sender = S; });
    // Started through First, yet the handler assigned through Second fires: the events belong to
    // the shared instance.
    First->SetActive(true);
    EXPECT_EQ(Sender, Second);
    EXPECT_TRUE(Second->Active());
    // Deleted ahead of its owner, Form1, which must then no longer count it among the components
    // it frees. The engine keeps running, since other engine components remain.
    delete First;
    EXPECT_TRUE(Engine()->Active());
    EXPECT_EQ(TBVXEngine::EngineComponentCount(), 2);
    delete Second;
    EXPECT_EQ(TBVXEngine::EngineComponentCount(), 1);
    EXPECT_NE(TBVXEngine::Instance(), nullptr);
}

TEST_F(EngineComponent, AComponentDroppedInTheDesignerStartsFromTheDefaults) {
    E().SetConfigPath("/srv/manual/");
    E().SetActive(true);
    // Not designed: the new component shows the instance as it is.
    auto Running = std::make_unique<platform::TComponent>(nullptr);
    new TBVXEngine(Running.get());
    EXPECT_TRUE(E().Active());
    EXPECT_EQ(E().ConfigPath(), "/srv/manual/");
    // Frees the second component through its owner. The next step depends on it: the return to the
    // defaults is expected while the start-up component is the only one.
    Running.reset();
    // In the designer, while only the start-up component exists.
    platform::TComponent Designer(nullptr);
    // Set before the component is made, because the constructor alone has to bring the stop and
    // the defaults; nothing else is called before the checks.
    Designer.SetDesigning(true);
    new TBVXEngine(&Designer);
    EXPECT_FALSE(E().Active());
    EXPECT_EQ(E().ConfigPath(), "");
}

// The designer's exception handler: the messages it was shown.
std::vector<std::string>& Shown() {
    static std::vector<std::string> kShown;
    return kShown;
}

// One component loads twice with the same failing manager. While designing, the error goes to the
// application's exception handler and EndLoad returns; otherwise EndLoad throws and the handler
// sees nothing.
TEST_F(EngineComponent, AFailedStartWhileLoadingInTheDesignerIsShown) {
    auto Failing = std::make_unique<TFailingEngineManager>();
    Failing->AfterConstruction();
    TBVXEngine::Instance()->EngineManager = std::move(Failing);
    Shown().clear();
    // The handler is global to the application, so the previous one is kept and put back at the
    // end.
    platform::TApplicationExceptionHandler Before =
        platform::SetApplicationExceptionHandler([](platform::TObject*, std::exception_ptr Error) {
            try {
                std::rethrow_exception(Error);
            } catch (const std::exception& E) {
                Shown().push_back(E.what());
            }
        });
    platform::TComponent Form(nullptr);
    auto* Designed = new TBVXEngine(&Form);
    for (bool Designing : {true, false}) {
        SCOPED_TRACE(Designing);
        // Without this the message of the designing pass would still be listed when the second
        // pass expects none.
        Shown().clear();
        Designed->SetDesigning(Designing);
        Designed->BeginLoad();
        Designed->SetActive(true);  // read from the form: kept for Loaded
        EXPECT_TRUE(Designed->StreamedActive);
        if (Designing) {
            Designed->EndLoad();
            // The handler records what(), which puts the product name and the number before the
            // text; ErrorMsg, checked in the tests above, is the bare text.
            EXPECT_EQ(
                Shown(),
                (std::vector<std::string>{"Brevantix Error #409 The configuration path is empty"}));
            // The failed start doesn't clear the wish to be active, though Active itself is false.
            EXPECT_TRUE(Designed->StreamedActive);
        } else {
            EXPECT_THROW(Designed->EndLoad(), EBVXError);
            EXPECT_TRUE(Shown().empty());
        }
        EXPECT_FALSE(Designed->Active());
    }
    platform::SetApplicationExceptionHandler(Before);
}

// Records the components it was told are freed.
class TFreeWatcher : public platform::TComponent {
  public:
    TFreeWatcher() : platform::TComponent(nullptr) {}
    std::vector<platform::TComponent*> Freed;

  protected:
    // The pointers kept here belong to components being freed: compare them, never follow them.
    void Notification(platform::TComponent* Component, platform::TOperation Operation) override {
        platform::TComponent::Notification(Component, Operation);
        if (Operation == platform::TOperation::opRemove) Freed.push_back(Component);
    }
};

// Without the fixture, since it takes down the start-up engine and session that the fixture relies
// on. Only with those gone can Form2's engine be the last one, and the registry hold just the two
// sessions made here.
TEST(EngineInstance, FreeingTheLastEngineComponentStopsTheEngineAndFreesTheSessions) {
    ShutdownBVXComponents();
    EXPECT_EQ(TBVXEngine::Instance(), nullptr);
    EXPECT_EQ(TBVXEngine::EngineComponentCount(), 0);
    TFreeWatcher Watcher;
    auto Form1 = std::make_unique<platform::TComponent>(nullptr);
    auto Form2 = std::make_unique<platform::TComponent>(nullptr);
    auto* First = new TBVXEngine(Form1.get());
    new TBVXEngine(Form2.get());
    auto* Owned = new TBVXSession(Form1.get());
    Owned->SetSessionName("Owned");
    // A session without an owner is the engine's to free.
    auto* Loose = new TBVXSession(nullptr);
    Loose->SetSessionName("Loose");
    // The watcher doesn't own the session, so it has to ask to be told when it goes.
    Watcher.FreeNotification(Loose);
    First->SetActive(true);
    TBVXEngineInstance* Instance = TBVXEngine::Instance();
    // In order of creation, with no default session ahead of them after the shutdown.
    EXPECT_EQ(Instance->Sessions, (TBVXSessions{Owned, Loose}));
    // Form1's session leaves the registry with its form; the engine goes on.
    Form1.reset();
    EXPECT_EQ(TBVXEngine::Instance(), Instance);
    EXPECT_EQ(Instance->Sessions, (TBVXSessions{Loose}));
    EXPECT_TRUE(Instance->GetActive());
    EXPECT_TRUE(Watcher.Freed.empty());
    // Form2's engine goes last: the instance is freed, the loose session with it.
    Form2.reset();
    EXPECT_EQ(TBVXEngine::Instance(), nullptr);
    EXPECT_EQ(Watcher.Freed, (std::vector<platform::TComponent*>{Loose}));
    // Brings back the start-up engine and the default session, which the other tests reach through
    // Engine() and Session().
    StartupBVXComponents();
    EXPECT_EQ(Session()->SessionName, "Default");
}

// This program names no class of the server: the engine component alone
// brings the server's engine manager along for the server type.
TEST(EngineInstance, TheServerTypeMakesTheServersEngineManager) {
    // An instance of its own, apart from the shared one and never started, so changing its type
    // leaves the other tests alone.
    TBVXEngineInstance Instance;
    Instance.SetEngineType(TBVXEngineType::etServer);
    ASSERT_NE(Instance.EngineManager, nullptr);
    const TBVXEngineManager& Made = *Instance.EngineManager;
    // The text of type_info::name() depends on the compiler and may hold more than the class name,
    // hence a search and not a comparison.
    EXPECT_NE(std::string(typeid(Made).name()).find("TBVXServerEngineManager"), std::string::npos)
        << typeid(Made).name();
    Instance.SetEngineType(TBVXEngineType::etClient);
    // Fetched again because the change of type puts another manager in place; Made must not be
    // used after it.
    const TBVXEngineManager& Local = *Instance.EngineManager;
    EXPECT_EQ(std::string(typeid(Local).name()).find("TBVXServerEngineManager"), std::string::npos);
}

TEST_F(EngineComponent, SessionsAreFoundByNameAndTheDefaultByAnEmptyName) {
    EXPECT_EQ(E().GetSession(""), Session());
    // Names match whatever their case and trailing blanks. For an unknown name FindSession returns
    // null, where GetSession throws.
    EXPECT_EQ(E().FindSession("DEFAULT "), Session());
    EXPECT_EQ(Session()->SessionDescription, "Auto-Created Default Session");
    EXPECT_EQ(E().FindSession("Elsewhere"), nullptr);
    try {
        E().GetSession("Elsewhere");
        FAIL() << "no error";
    } catch (const platform::EDatabaseError& Error) {
        EXPECT_EQ(std::string(Error.what()), "Session name 'Elsewhere' is not valid");
    }
    // The default session is the first registered.
    EXPECT_EQ(TBVXEngine::Instance()->Sessions.front(), Session());
}

// After 0, 1 and 2 are handed out and 1 is released, the next is 1, the lowest free number, and
// then 3. Releasing -1 must do nothing: were it taken as a free number, it would come out before
// 1.
TEST_F(EngineComponent, AutoSessionNumbersAreReusedLowestFirst) {
    EXPECT_EQ(E().NewAutoSessionNumber(), 0);
    EXPECT_EQ(E().NewAutoSessionNumber(), 1);
    EXPECT_EQ(E().NewAutoSessionNumber(), 2);
    E().ReleaseAutoSessionNumber(1);
    E().ReleaseAutoSessionNumber(-1);
    EXPECT_EQ(E().NewAutoSessionNumber(), 1);
    EXPECT_EQ(E().NewAutoSessionNumber(), 3);
    for (int32_t n = 0; n < 4; ++n) E().ReleaseAutoSessionNumber(n);
    EXPECT_EQ(E().NewAutoSessionNumber(), 0);
    // Gives the last number back, so the shared instance ends with none of this test's numbers
    // taken.
    E().ReleaseAutoSessionNumber(0);
}

}  // namespace
}  // namespace engine_test
}  // namespace dbengine
