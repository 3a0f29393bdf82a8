// The session's maintenance of databases over a real configuration folder:
// the checks in their order (login, writable configuration for publishing,
// the database, the system database), the status messages around the
// database manager's operation, the options reaching it unchanged, a stop
// reported as no completion, and the configuration's read lock given back
// on every path. The database manager records its calls instead of working.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/access/sessiondatabase.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace sessionmaintenance_test {
namespace {

using testing::CatchEngineError;
using testing::TNamedTempFolder;
using TTexts = std::vector<std::string>;

// Runs six maintenance operations through a real session whose CreateDatabaseManager hands out
// managers that write each call down as text and do no work. The table in Operations() pairs each
// operation with the call text, messages and statement text expected from it, and the tests loop
// over that table. Behaviour is steered through the session's Script before the call: Answer makes
// the manager report a stop, FailWith makes it throw. Calls, Messages and Records pile up in the
// session, so a test clears what it is about to compare.
std::string Joined(const std::vector<std::string>& Names) {
    std::string text;
    for (const std::string& name : Names) text += (text.empty() ? "" : ",") + name;
    return "[" + text + "]";
}

std::string Flag(bool Value) {
    return Value ? "1" : "0";
}

// What every recording manager of one session does: the calls it saw (each
// with the configuration's read count at that moment), the answer it gives
// and the failure it raises instead when set.
struct TManagerScript {
    // Each recorded call adds one entry here and one to ReadCounts.
    TTexts Calls;
    std::vector<int32_t> ReadCounts;
    // False is how a manager reports that it was stopped, which is not an error.
    bool Answer = true;
    int32_t FailWith = 0;  // an engine error code; 0: no failure
};

// The session's database manager with the six maintenance operations
// recorded as texts of their options.
class TRecordingDatabaseManager : public TBVXSessionDatabaseManager {
  public:
    // Keeps a reference to the script, so the session that owns it has to outlive the manager.
    TRecordingDatabaseManager(TBVXDatabaseContainer* ADatabase, bool AHasInformationSchema,
                              TBVXLocalSessionManager* ASession, TBVXFileManager* AFileManager,
                              TManagerScript& AScript)
        : TBVXSessionDatabaseManager(ADatabase, AHasInformationSchema, ASession, AFileManager),
          Script(AScript) {}

    bool BackupDatabase(const std::string& BackupName, const std::string& StoreName,
                        const std::vector<std::string>& Tables, const std::string& Description,
                        int32_t Compression, bool IncludeCatalog, bool CatalogOnly,
                        bool IncludePublishedUpdates) override {
        // The words catalog, only and updates label the flags, so two flags that swapped places
        // would change the text as long as their values differ.
        return Record("Backup " + BackupName + " " + StoreName + " " + Joined(Tables) + " " +
                      Description + " " + std::to_string(Compression) + " catalog " +
                      Flag(IncludeCatalog) + " only " + Flag(CatalogOnly) + " updates " +
                      Flag(IncludePublishedUpdates));
    }
    bool RestoreDatabase(const std::string& BackupName, const std::string& StoreName,
                         const std::vector<std::string>& Tables, bool IncludeCatalog,
                         bool CatalogOnly, bool ResetPublishedTables) override {
        return Record("Restore " + BackupName + " " + StoreName + " " + Joined(Tables) +
                      " catalog " + Flag(IncludeCatalog) + " only " + Flag(CatalogOnly) +
                      " reset " + Flag(ResetPublishedTables));
    }
    bool PublishDatabase(const std::vector<std::string>& Tables, int32_t PublishColumns) override {
        return Record("Publish " + Joined(Tables) + " by " + std::to_string(PublishColumns));
    }
    bool UnpublishDatabase(const std::vector<std::string>& Tables) override {
        return Record("Unpublish " + Joined(Tables));
    }
    bool SaveUpdates(const std::string& UpdateName, const std::string& StoreName,
                     const std::vector<std::string>& Tables, const std::string& Description,
                     int32_t Compression, bool IfNotEmpty) override {
        return Record("Save " + UpdateName + " " + StoreName + " " + Joined(Tables) + " " +
                      Description + " " + std::to_string(Compression) + " ifnotempty " +
                      Flag(IfNotEmpty));
    }
    bool LoadUpdates(const std::string& UpdateName, const std::string& StoreName,
                     const std::vector<std::string>& Tables, bool IgnoreMissingUpdates) override {
        return Record("Load " + UpdateName + " " + StoreName + " " + Joined(Tables) + " ignore " +
                      Flag(IgnoreMissingUpdates));
    }

  private:
    // The call and the read count are stored before the throw, so a failing call leaves its trace
    // too. The read count shows whether the session holds the configuration's lock at the moment
    // the manager works; checking afterwards could not.
    bool Record(const std::string& Call) {
        Script.Calls.push_back(Call);
        Script.ReadCounts.push_back(SessionManager->GetConfigManager()->ReadCount);
        if (Script.FailWith != 0) throw EBVXException(Script.FailWith, "The operation failed");
        return Script.Answer;
    }

    TManagerScript& Script;
};

// A real session whose database managers record; it keeps its status
// messages and every log record it writes.
class TMaintenanceSession : public TBVXLocalSessionManager {
  public:
    explicit TMaintenanceSession(TBVXEngineManager* Engine)
        : TBVXLocalSessionManager(Engine, false) {
        UnlockOnFree = false;
        // The callback captures this, so the session must not move once built; NewSession keeps it
        // on the heap.
        OnStatusMessage = [this](const std::string& Text) { Messages.push_back(Text); };
    }
    // The point where the recording manager takes the place of the ordinary one. The file manager
    // still comes from the engine, and Script goes in by reference, so managers made by one
    // session share one script.
    std::unique_ptr<TBVXLocalDatabaseManager> CreateDatabaseManager(
        TBVXDatabaseContainer* Database, bool HasInformationSchema) override {
        return std::make_unique<TRecordingDatabaseManager>(
            Database, HasInformationSchema, this,
            EngineManager->GetDatabaseFileManager(*Database, Settings->LargeFileSupport()), Script);
    }
    // Keeps just the function code, then lets the base class handle the record as usual.
    void LogEvent(int32_t Category, int32_t FunctionCode, int32_t ErrorCode,
                  const std::string& Message) override {
        Records.push_back(FunctionCode);
        TBVXLocalSessionManager::LogEvent(Category, FunctionCode, ErrorCode, Message);
    }
    using TBVXLocalSessionManager::LogEvent;

    TManagerScript Script;
    TTexts Messages;
    std::vector<int32_t> Records;  // function codes of the log records written
};

// One of the six operations on the database Name with fixed options.
struct TOperation {
    const char* Label;
    // Calls the session's own method with options fixed in the table; only the database name is
    // left to the test.
    std::function<void(TBVXLocalSessionManager&, const std::string& Name)> Run;
    // Ends in a space so that the name can follow directly, as in BACKUP DATABASE Nosuch.
    const char* Statement;   // the statement text before the name
    // Compared whole, so it has to follow the wording of TRecordingDatabaseManager exactly.
    const char* Call;        // the manager's call as recorded
    const char* Verb;        // the three status messages: start verb,
    // Read into a sentence such as: The updates save of the database Sales did not complete.
    const char* Noun;        // failure noun
    const char* Participle;  // success participle
    // True for PUBLISH and UNPUBLISH, the two refused with 403 when the configuration is
    // read-only.
    bool NeedsWritableConfig;
};

// The table is built on the first call and kept, so the reference stays valid between tests.
const std::vector<TOperation>& Operations() {
    static const std::vector<TOperation> kOperations = {
        {"BACKUP",
         [](TBVXLocalSessionManager& S, const std::string& N) {
             // The session takes its last three flags in another order than the manager: of true,
             // false, true the middle one arrives as updates 0, and the outer two as catalog 1 and
             // only 1.
             S.BackupDatabase(N, "Nightly", "Vault", {"Orders", "Items"}, "before the move", 4,
                              true, false, true);
         },
         "BACKUP DATABASE ",
         "Backup Nightly Vault [Orders,Items] before the move 4 catalog 1 only 1 updates 0",
         "Backing up", "back up", "backed up", false},
        {"RESTORE",
         [](TBVXLocalSessionManager& S, const std::string& N) {
             // Here the third flag, false, arrives as only 0, the manager's second flag, while
             // catalog and reset are 1.
             S.RestoreDatabase(N, "Nightly", "Vault", {"Orders"}, true, true, false);
         },
         "RESTORE DATABASE ", "Restore Nightly Vault [Orders] catalog 1 only 0 reset 1",
         "Restoring", "restore", "restored", false},
        {"PUBLISH",
         [](TBVXLocalSessionManager& S, const std::string& N) {
             S.PublishDatabase(N, {"Orders"}, 1);
         },
         "PUBLISH DATABASE ", "Publish [Orders] by 1", "Publishing", "publish", "published", true},
        {"UNPUBLISH",
         [](TBVXLocalSessionManager& S, const std::string& N) { S.UnpublishDatabase(N, {}); },
         "UNPUBLISH DATABASE ", "Unpublish []", "Unpublishing", "unpublish", "unpublished", true},
        {"SAVE UPDATES",
         [](TBVXLocalSessionManager& S, const std::string& N) {
             // An empty table list is passed on as it is and shows up as [].
             S.SaveDatabaseUpdates(N, "Monday", "Outbox", {}, "weekly", 9, true);
         },
         "SAVE UPDATES TO DATABASE ", "Save Monday Outbox [] weekly 9 ifnotempty 1",
         "Saving updates for", "updates save", "saved", false},
        {"LOAD UPDATES",
         [](TBVXLocalSessionManager& S, const std::string& N) {
             S.LoadDatabaseUpdates(N, "Monday", "Inbox", {"Items"}, true);
         },
         "LOAD UPDATES FOR DATABASE ", "Load Monday Inbox [Items] ignore 1", "Loading updates for",
         "updates load", "loaded", false},
    };
    return kOperations;
}

// Each test gets its own pair of folders, engine and logged-in session, so a script or flag set in
// one can't reach the next.
class SessionMaintenance : public ::testing::Test {
  protected:
    SessionMaintenance() {
        Session = NewSession(true);
        // The entry belongs to the caller between the begin and end calls, which is when its path
        // has to be set.
        std::unique_ptr<TBVXDatabaseContainer> Entry = Session->BeginCreateDatabase("Sales");
        Entry->SetPath(Data.Path + "sales");
        Session->EndCreateDatabase(Entry);
        // Creating Sales may have sent messages or log records; the tests start from none.
        Session->Messages.clear();
        Session->Records.clear();
    }
    // Ends the session while the engine it was made from is still there.
    ~SessionMaintenance() override { Session.reset(); }

    // Without a login the session is open but has no user logged in, which is the state the 500
    // refusal needs.
    std::unique_ptr<TMaintenanceSession> NewSession(bool LoggedIn) {
        auto Made = std::make_unique<TMaintenanceSession>(Engine.get());
        Made->Settings->SetConfigPath(Config.Path);
        Made->Open("host:3", "Maintenance", "");
        if (LoggedIn) Made->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        return Made;
    }
    // Two messages in order, a start and an end. For BACKUP on Sales they are 'Backing up the
    // database Sales...' and then 'The database Sales was backed up successfully', or 'The back up
    // of the database Sales did not complete'.
    static TTexts MessagesOf(const TOperation& Op, const std::string& Database, bool Completed) {
        return {std::string(Op.Verb) + " the database " + Database + "...",
                Completed ? "The database " + Database + " was " + Op.Participle + " successfully"
                          : std::string("The ") + Op.Noun + " of the database " + Database +
                                " did not complete"};
    }

    TNamedTempFolder Config{"bvxmaintcfg"};
    TNamedTempFolder Data{"bvxmaintdata"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TMaintenanceSession> Session;
};

TEST_F(SessionMaintenance, CompletedOperationReachesTheManagerWithItsOptionsUnchanged) {
    for (const TOperation& Op : Operations()) {
        SCOPED_TRACE(Op.Label);
        // A leftover from the previous operation would break the exact comparisons below.
        Session->Messages.clear();
        Session->Script.Calls.clear();
        Session->Script.ReadCounts.clear();
        Op.Run(*Session, "sales");
        EXPECT_EQ(Session->Script.Calls, TTexts{Op.Call});
        // The manager works under the configuration's read lock, which is
        // given back afterwards.
        EXPECT_EQ(Session->Script.ReadCounts, std::vector<int32_t>{1});
        EXPECT_EQ(Session->ConfigManager->ReadCount, 0);
        // The entry's own name is in the messages, whatever case was asked.
        EXPECT_EQ(Session->Messages, MessagesOf(Op, "Sales", true));
    }
    // The information entries are the statement handlers' to write.
    EXPECT_TRUE(Session->Records.empty());
}

TEST_F(SessionMaintenance, StoppedOperationSendsTheFailureMessageAndRaisesNothing) {
    // The manager returns false instead of throwing; the session then has to send the failure
    // message and return normally.
    Session->Script.Answer = false;
    for (const TOperation& Op : Operations()) {
        SCOPED_TRACE(Op.Label);
        Session->Messages.clear();
        Session->Script.Calls.clear();
        EXPECT_NO_THROW(Op.Run(*Session, "Sales"));
        EXPECT_EQ(Session->Script.Calls, TTexts{Op.Call});
        EXPECT_EQ(Session->Messages, MessagesOf(Op, "Sales", false));
        EXPECT_EQ(Session->ConfigManager->ReadCount, 0);
    }
}

TEST_F(SessionMaintenance, FailedOperationSendsTheFailureMessageAndPassesItOn) {
    // The code only has to come through unchanged; the manager throws it after recording the call.
    Session->Script.FailWith = 503;
    for (const TOperation& Op : Operations()) {
        SCOPED_TRACE(Op.Label);
        Session->Messages.clear();
        EXPECT_EQ(CatchEngineError([&] { Op.Run(*Session, "Sales"); }).ErrorCode, 503);
        // The same two messages as after a stop; only the exception tells the two outcomes apart.
        EXPECT_EQ(Session->Messages, MessagesOf(Op, "Sales", false));
        // The lock has to be released on the way out of the exception too.
        EXPECT_EQ(Session->ConfigManager->ReadCount, 0);
    }
    EXPECT_TRUE(Session->Records.empty()) << "the statement handlers log the failure";
}

TEST_F(SessionMaintenance, RefusalsComeInTheirOrderBeforeTheManagerIsAsked) {
    auto Nobody = NewSession(false);
    for (const TOperation& Op : Operations()) {
        SCOPED_TRACE(Op.Label);
        // Without a login, before anything else: 500 naming the statement.
        const EBVXException NotLoggedIn = CatchEngineError([&] { Op.Run(*Nobody, "Nosuch"); });
        // Nosuch doesn't exist either, so 500 instead of 401 shows that the login is checked
        // first.
        EXPECT_EQ(NotLoggedIn.ErrorCode, 500);
        // The text names the statement with the name as asked, for example (BACKUP DATABASE
        // Nosuch).
        EXPECT_NE(NotLoggedIn.ErrorMsg.find(std::string("(") + Op.Statement + "Nosuch)"),
                  std::string::npos)
            << NotLoggedIn.ErrorMsg;
        EXPECT_TRUE(Nobody->Messages.empty());

        // A database that does not exist: 401, no message, the lock back.
        Session->Messages.clear();
        const EBVXException Missing = CatchEngineError([&] { Op.Run(*Session, "Nosuch"); });
        EXPECT_EQ(Missing.ErrorCode, 401);
        EXPECT_NE(Missing.ErrorMsg.find("Nosuch"), std::string::npos);
        // The start message waits until the database is found, so a missing one sends none.
        EXPECT_TRUE(Session->Messages.empty());
        EXPECT_EQ(Session->ConfigManager->ReadCount, 0);
    }
    EXPECT_TRUE(Session->Script.Calls.empty());
    EXPECT_TRUE(Nobody->Script.Calls.empty());
}

TEST_F(SessionMaintenance, SystemDatabaseIsRefusedEvenToTheSystemUser) {
    struct Case {
        const char* Label;
        bool AsSystem;
    };
    const Case kCases[] = {{"Administrator", false}, {"System", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Label);
        // Push and pop belong together: the pop restores the administrator for the next case. The
        // checks between them are EXPECT, so a failed one doesn't skip the pop.
        Session->PushCurrentUser();
        if (c.AsSystem) Session->SetCurrentUser(Session->Config->SystemUser);
        for (const TOperation& Op : Operations()) {
            SCOPED_TRACE(Op.Label);
            Session->Messages.clear();
            const EBVXException Refused =
                CatchEngineError([&] { Op.Run(*Session, "Configuration"); });
            // 200 comes for the system user as well, so the refusal rests on the database and not
            // on privileges.
            EXPECT_EQ(Refused.ErrorCode, 200);
            EXPECT_NE(Refused.ErrorMsg.find("system database Configuration"), std::string::npos)
                << Refused.ErrorMsg;
            // The entry was found: its start and failure messages go out.
            EXPECT_EQ(Session->Messages, MessagesOf(Op, "Configuration", false));
            EXPECT_EQ(Session->ConfigManager->ReadCount, 0);
        }
        Session->PopCurrentUser();
    }
    EXPECT_TRUE(Session->Script.Calls.empty());
}

TEST_F(SessionMaintenance, ReadOnlyConfigurationRefusesOnlyPublishingAndFirst) {
    Session->Config->ReadOnly = true;
    for (const TOperation& Op : Operations()) {
        SCOPED_TRACE(Op.Label);
        Session->Script.Calls.clear();
        Session->Messages.clear();
        if (!Op.NeedsWritableConfig) {
            Op.Run(*Session, "Sales");
            EXPECT_EQ(Session->Script.Calls, TTexts{Op.Call});
            continue;
        }
        // Before the database is looked for: a missing one gives 403 too.
        for (const char* Name : {"Sales", "Nosuch"}) {
            const EBVXException Refused = CatchEngineError([&] { Op.Run(*Session, Name); });
            EXPECT_EQ(Refused.ErrorCode, 403);
            EXPECT_NE(Refused.ErrorMsg.find(std::string("(") + Op.Statement + Name + ")"),
                      std::string::npos)
                << Refused.ErrorMsg;
        }
        // Refused before the start message, unlike the system database, which is refused after it.
        EXPECT_TRUE(Session->Script.Calls.empty());
        EXPECT_TRUE(Session->Messages.empty());
        EXPECT_EQ(Session->ConfigManager->ReadCount, 0);
    }
}

}  // namespace
}  // namespace sessionmaintenance_test
}  // namespace dbengine
