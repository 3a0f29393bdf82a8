// The statements on the configuration's users, roles, jobs, stores and
// modules: the handlers fill what the session's Begin operations answer and
// finish with End, or with Cancel when a clause fails; a session without a
// configuration of its own refuses them all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace confighandlers_test {
namespace {

// A session that keeps the objects its Begin operations make and records
// every definition call as "<operation> <name>".
class TDefinitionSession : public TTestLocalSession {
  public:
    using TTestLocalSession::TTestLocalSession;

    // Differs from the other Begin operations: the caller owns the container until it passes it to
    // End or Cancel, so it is not in Objects while the clauses are being filled in.
    std::unique_ptr<TBVXDatabaseContainer> BeginCreateDatabase(const std::string& Name) override {
        Calls.push_back("BeginCreateDatabase " + Name);
        auto database = std::make_unique<TBVXDatabaseContainer>(Config);
        database->Name = Name;
        return database;
    }
    // The name is recorded before the move, because afterwards Database is null. The move into
    // Objects lets a test inspect the finished container once the statement is over.
    void EndCreateDatabase(std::unique_ptr<TBVXDatabaseContainer>& Database) override {
        Calls.push_back("EndCreateDatabase " + Database->Name);
        Objects.push_back(std::move(Database));
    }
    // Records the name first, since the reset destroys the container. A cancelled database
    // therefore never reaches Objects.
    void CancelCreateDatabase(std::unique_ptr<TBVXDatabaseContainer>& Database) override {
        Calls.push_back("CancelCreateDatabase " + Database->Name);
        Database.reset();
    }
    // The suffix appears only when the contents are kept, so a plain drop is recorded as the bare
    // name.
    void DropDatabase(const std::string& Name, bool KeepContents) override {
        Calls.push_back("DropDatabase " + Name + (KeepContents ? " keep" : ""));
    }
    // The user is already in Objects when the handler gets the pointer, and it stays owned there.
    // The pointer is good until a test clears Objects.
    TBVXUser* BeginCreateUser(const std::string& Name) override {
        return Made<TBVXUser>("BeginCreateUser", Name);
    }
    void EndCreateUser(TBVXUser* User) override { Calls.push_back("EndCreateUser " + User->Name); }
    // Only records the call; the cancelled user stays in Objects, unlike a cancelled database.
    void CancelCreateUser(TBVXUser* User) override {
        Calls.push_back("CancelCreateUser " + User->Name);
    }
    // Makes a new role even though the statement alters one, so no role of that name has to exist
    // in the configuration.
    TBVXRole* BeginAlterRole(const std::string& Name) override {
        return Made<TBVXRole>("BeginAlterRole", Name);
    }
    void EndAlterRole(TBVXRole* Role) override { Calls.push_back("EndAlterRole " + Role->Name); }
    void CancelAlterRole(TBVXRole* Role) override {
        Calls.push_back("CancelAlterRole " + Role->Name);
    }
    TBVXJob* BeginCreateJob(const std::string& Name) override {
        return Made<TBVXJob>("BeginCreateJob", Name);
    }
    void EndCreateJob(TBVXJob* Job) override { Calls.push_back("EndCreateJob " + Job->Name); }
    void CancelCreateJob(TBVXJob* Job) override { Calls.push_back("CancelCreateJob " + Job->Name); }
    TBVXStore* BeginCreateStore(const std::string& Name) override {
        return Made<TBVXStore>("BeginCreateStore", Name);
    }
    void EndCreateStore(TBVXStore* Store) override {
        Calls.push_back("EndCreateStore " + Store->Name);
    }
    void CancelCreateStore(TBVXStore* Store) override {
        Calls.push_back("CancelCreateStore " + Store->Name);
    }
    TBVXModule* BeginCreateModule(const std::string& Name) override {
        return Made<TBVXModule>("BeginCreateModule", Name);
    }
    void EndCreateModule(TBVXModule* Module) override {
        Calls.push_back("EndCreateModule " + Module->Name);
    }
    void CancelCreateModule(TBVXModule* Module) override {
        Calls.push_back("CancelCreateModule " + Module->Name);
    }
    void DropUser(const std::string& Name) override { Calls.push_back("DropUser " + Name); }
    void RenameJob(const std::string& Name, const std::string& NewName) override {
        Calls.push_back("RenameJob " + Name + " " + NewName);
    }
    // The grantee is recorded before the role, the reverse of the statement: GRANT Clerks TO Ann
    // gives "GrantRole Ann Clerks".
    void GrantRole(const std::string& Grantee, const std::string& Role) override {
        Calls.push_back("GrantRole " + Grantee + " " + Role);
    }

    // Grows across statements in call order; the tests that run several statements and compare
    // calls clear it in between.
    std::vector<std::string> Calls;
    // Owns what the Begin operations made. Elements are held by their common base, and a test
    // casts them back to the type its statement creates.
    std::vector<std::unique_ptr<TBVXConfigObject>> Objects;

  private:
    // Common part of the Begin operations that return a plain pointer: it records the call, makes
    // the object over the session's configuration, names it and keeps it.
    template <class T>
    T* Made(const std::string& Operation, const std::string& Name) {
        Calls.push_back(Operation + " " + Name);
        auto object = std::make_unique<T>(Config);
        object->Name = Name;
        // Taken before the move, since object is null once the list owns it.
        T* made = object.get();
        Objects.push_back(std::move(object));
        return made;
    }
};

// The world compiles the statements; they run through an evaluator of the
// recording session over the world's configuration.
class ConfigStatements : public ::testing::Test {
  protected:
    // The configuration is assigned before any statement runs because the Begin operations build
    // their objects over it. The configuration and the current user are the world's, so names such
    // as Administrator are looked up there.
    ConfigStatements() : Engine(TBVXEngineManager::ClassType().Create()), Session(Engine.get()) {
        Session.Config = World.Session().Config;
        Session.CurrentUser = World.Session().CurrentUser;
        Evaluator = std::make_unique<TTestEvaluator>(&Session);
        Context.SetDatabaseManager(&World.DatabaseManager());
        Evaluator->SetContext(&Context);
    }
    // Context is destroyed before Evaluator, so it is detached while both still exist.
    ~ConfigStatements() override { Evaluator->SetContext(nullptr); }

    // Compiles and runs Text; what it raises passes on.
    void Run(const std::string& Text) { Evaluator->ExecuteStatement(World.Compile(Text)); }

    // World outlives the members below, which refer to its configuration and database manager.
    // Session comes after the Engine it is built from and before the Evaluator that uses it.
    TQueryWorld World;
    std::unique_ptr<TBVXEngineManager> Engine;
    TDefinitionSession Session;
    std::unique_ptr<TTestEvaluator> Evaluator;
    TBVXEvaluatorContext Context;
};

// Reads the user after the statement has ended, which works because the recording session keeps
// it.
TEST_F(ConfigStatements, UserIsFilledBetweenBeginAndEnd) {
    Run("CREATE USER Ann PASSWORD 'secret' DESCRIPTION 'Accounts' ATTRIBUTES 'a=1'");
    EXPECT_EQ(Session.Calls,
              (std::vector<std::string>{"BeginCreateUser Ann", "EndCreateUser Ann"}));
    // at(0) throws when no object was made, so a handler that never calls Begin fails here and not
    // in the cast.
    auto& user = static_cast<TBVXUser&>(*Session.Objects.at(0));
    EXPECT_EQ(user.Password, "secret");
    EXPECT_EQ(user.Description, "Accounts");
    EXPECT_EQ(user.Attributes, "a=1");
}

TEST_F(ConfigStatements, DatabaseOnDiskOrInMemory) {
    struct Case {
        const char* text;
        bool inMemory;
        const char* path;
        bool encrypted;
    };
    const Case kCases[] = {
        {"CREATE DATABASE Archive PATH '/data/archive' ENCRYPTED CATALOG DESCRIPTION 'old'", false,
         "/data/archive", true},
        {"CREATE DATABASE Scratch IN MEMORY", true, "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Makes this row's object the first one again, so index 0 below does not return the one
        // from the row before.
        Session.Objects.clear();
        Run(c.text);
        auto& database = static_cast<TBVXDatabaseContainer&>(*Session.Objects.at(0));
        EXPECT_EQ(database.InMemory, c.inMemory);
        EXPECT_EQ(database.Path, c.path);
        EXPECT_EQ(database.EncryptedCatalog, c.encrypted);
    }
    // After the loop index 0 is the database of the last row, Scratch. Its statement has no
    // DESCRIPTION, so the field must be empty.
    EXPECT_EQ(static_cast<TBVXDatabaseContainer&>(*Session.Objects.at(0)).Description, "");
}

// One row leaves the optional clauses out and fixes their defaults; the other writes them all.
TEST_F(ConfigStatements, RemoteStoreTakesItsDefaults) {
    struct Case {
        const char* text;
        bool encrypted;
        std::string password;
        int32_t compression, timeout;
        bool ping;
        int32_t pingInterval;
    };
    // Without the clauses the expected values are compression 6, timeout 180 and a ping that is
    // off but has the interval 60. PING 15 does two things, turning the ping on and setting the
    // interval. The encryption password has a default even when the store is not encrypted.
    const Case kCases[] = {
        {"CREATE STORE S AS REMOTE ADDRESS '10.0.0.1' PORT 12010 USER Bob PASSWORD 'pw' STORE R",
         false, "mossyharbor", 6, 180, false, 60},
        {"CREATE STORE S AS REMOTE HOST 'h' SERVICE 'svc' USER Bob PASSWORD 'pw' STORE R "
         "ENCRYPTED WITH PASSWORD 'key' COMPRESSION 2 TIMEOUT 30 PING 15",
         true, "key", 2, 30, true, 15},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Session.Objects.clear();
        Run(c.text);
        auto& store = static_cast<TBVXStore&>(*Session.Objects.at(0));
        // AS REMOTE gives store type 2 in both rows.
        EXPECT_EQ(store.StoreType, 2);
        EXPECT_EQ(store.UserName, "Bob");
        EXPECT_EQ(store.RemoteStore, "R");
        EXPECT_EQ(store.Encrypted, c.encrypted);
        EXPECT_EQ(store.EncryptionPassword, c.password);
        EXPECT_EQ(store.Compression, c.compression);
        EXPECT_EQ(store.Timeout, c.timeout);
        EXPECT_EQ(store.Ping, c.ping);
        EXPECT_EQ(store.PingInterval, c.pingInterval);
    }
    // ADDRESS clears the host and HOST the address; SERVICE sets port 0.
    auto& byHost = static_cast<TBVXStore&>(*Session.Objects.at(0));
    EXPECT_EQ(byHost.Host, "h");
    EXPECT_EQ(byHost.Address, "");
    EXPECT_EQ(byHost.Service, "svc");
    EXPECT_EQ(byHost.Port, 0);
}

// Each schedule form fills only some of the fields; the rows also check that the others stay at
// zero or unselected.
TEST_F(ConfigStatements, JobScheduleKinds) {
    struct Case {
        const char* schedule;
        int32_t kind;
        int32_t interval, dayNumber, weekOfMonth, weekDay;
        const char* days;    // Monday first, '1' selected
        const char* months;  // January first, '1' selected
    };
    // "WEEKLY ON Mon, Fri" marks positions 1 and 5, giving "1000100". "MONTHLY ON LAST Sun" goes
    // another way: week 5 stands for LAST and weekday 7 for Sunday, counted from Monday as 1,
    // while the day flags stay empty. The number after EVERY becomes the interval.
    const Case kCases[] = {
        {"DAILY", 1, 0, 0, 0, 0, "0000000", nullptr},
        {"WEEKLY ON Mon, Fri", 2, 0, 0, 0, 0, "1000100", nullptr},
        {"MONTHLY ON DAY 15 OF Jan, Dec", 3, 0, 15, 0, 0, "0000000", "100000000001"},
        {"MONTHLY ON LAST Sun OF Jun", 3, 0, 0, 5, 7, "0000000", "000001000000"},
        {"EVERY 3 DAYS", 4, 3, 0, 0, 0, "0000000", nullptr},
        {"EVERY 2 WEEKS ON Tue", 5, 2, 0, 0, 0, "0100000", nullptr},
        {"EVERY 10 MINUTES", 8, 10, 0, 0, 0, "0000000", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.schedule);
        Session.Objects.clear();
        // The schedule is inserted between the date range and the time range, so the same
        // surrounding statement serves every kind.
        Run(std::string("CREATE JOB Nightly RUN AS \"Administrator\" FROM DATE '2026-01-01' TO "
                        "DATE '2026-12-31' ") +
            c.schedule + " BETWEEN TIME '01:00:00' AND TIME '02:00:00' BEGIN END");
        auto& job = static_cast<TBVXJob&>(*Session.Objects.at(0));
        EXPECT_EQ(job.ScheduleType, c.kind);
        EXPECT_EQ(job.Interval, c.interval);
        EXPECT_EQ(job.DayNumber, c.dayNumber);
        EXPECT_EQ(job.WeekOfMonth, c.weekOfMonth);
        EXPECT_EQ(job.WeekDay, c.weekDay);
        std::string days;
        for (bool d : job.Days) days += d ? '1' : '0';
        EXPECT_EQ(days, c.days);
        // A null entry means the schedule names no months. What the job holds in that case is not
        // compared.
        if (c.months) {
            std::string months;
            for (bool m : job.Months) months += m ? '1' : '0';
            EXPECT_EQ(months, c.months);
        }
        EXPECT_EQ(job.UserName, "Administrator");
        // Times are milliseconds since midnight: 01:00 is 1 x 60 x 60 x 1000 = 3600000, and 02:00
        // is twice that.
        EXPECT_EQ(job.StartTime, 3600000);
        EXPECT_EQ(job.EndTime, 7200000);
        // rfind with position 0 can match only at the start, so this is a prefix test. The stored
        // definition begins at JOB, without CREATE, with the name in quotes and a CR LF line end.
        EXPECT_EQ(job.Definition->Text.rfind("JOB \"Nightly\"\r\n", 0), 0u);
    }
}

TEST_F(ConfigStatements, FailingClauseRunsCancel) {
    // A job whose RUN AS user does not exist: 401, and the session undoes.
    try {
        Run("CREATE JOB J RUN AS Nobody FROM DATE '2026-01-01' TO DATE '2026-01-02' ONCE "
            "BETWEEN TIME '01:00:00' AND TIME '02:00:00' BEGIN END");
        // Needed because a statement that runs through would skip the catch block and its check.
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 401);
    }
    // Begin is there although the user is missing, so the clause is read after the object was
    // made. Cancel takes the place of End; both together would be a failure.
    EXPECT_EQ(Session.Calls, (std::vector<std::string>{"BeginCreateJob J", "CancelCreateJob J"}));
    // A module whose library does not load is no valid module: 202.
    Session.Calls.clear();
    try {
        Run("CREATE MODULE M PATH '/nonexistent/library.so'");
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 202);
        // Looks for the sentence inside the message, so text around it may change.
        EXPECT_NE(e.ErrorMsg.find("The module M is not a valid Brevantix module"),
                  std::string::npos);
    }
    EXPECT_EQ(Session.Calls,
              (std::vector<std::string>{"BeginCreateModule M", "CancelCreateModule M"}));
}

// Most rows lead to a single call. ALTER ROLE is a Begin and End pair, and a grant of roles makes
// one call per role and grantee.
TEST_F(ConfigStatements, OneCallStatementsReachTheSession) {
    struct Case {
        const char* text;
        std::vector<std::string> calls;
    };
    // Two roles for two grantees give four calls, with the roles in the outer loop: both grantees
    // get Clerks before Managers is touched.
    const std::vector<Case> kCases = {
        {"DROP USER Ann", {"DropUser Ann"}},
        {"DROP DATABASE Archive KEEP CONTENTS", {"DropDatabase Archive keep"}},
        {"DROP DATABASE Archive", {"DropDatabase Archive"}},
        {"RENAME JOB Nightly TO Daily", {"RenameJob Nightly Daily"}},
        {"ALTER ROLE Clerks DESCRIPTION 'Front desk'",
         {"BeginAlterRole Clerks", "EndAlterRole Clerks"}},
        {"GRANT Clerks, Managers TO Ann, Bob",
         {"GrantRole Ann Clerks", "GrantRole Bob Clerks", "GrantRole Ann Managers",
          "GrantRole Bob Managers"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Session.Calls.clear();
        Run(c.text);
        EXPECT_EQ(Session.Calls, c.calls);
    }
}

// Uses the world's own session and evaluator, not the recording ones of the fixture, whose
// overrides would accept some of these statements.
TEST_F(ConfigStatements, SessionWithoutConfigurationRefusesAndLogs) {
    // The world's session keeps the base operations: 409, logged with the
    // statement's function code.
    const struct {
        const char* text;
        int32_t functionCode;
    } kCases[] = {
        {"CREATE ROLE Clerks", 70},
        {"DROP STORE Archive", 422},
        {"RENAME MODULE M TO N", 23},
        {"REVOKE Clerks FROM Ann", 83},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // The entries are the world session's and would add up over the rows.
        World.Session().LogEntries.clear();
        try {
            World.Evaluator().ExecuteStatement(World.Compile(c.text));
            FAIL() << "no error";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 409);
        }
        // Exactly one entry per refused statement; the assertion also protects the index below.
        ASSERT_EQ(World.Session().LogEntries.size(), 1u);
        EXPECT_EQ(World.Session().LogEntries[0].FunctionCode, c.functionCode);
    }
}

}  // namespace
}  // namespace confighandlers_test
}  // namespace dbengine::testing
