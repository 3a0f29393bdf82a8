// The administration statements compiled and run through the evaluator: each
// clause reaches the session's or the database's operation with its default
// when not written, the backup, restore, publishing and update statements
// leave their information entries in the log, failures are logged with the
// statement's function code and passed on, privileges are granted privilege
// by privilege and grantee by grantee, and EXPORT writes a real file of a
// store with its default text form.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_query_world.h"
#include "tests/support/dbengine_store_session.h"

namespace dbengine::testing {
namespace adminhandlers_test {
namespace {

using TTexts = std::vector<std::string>;

// Puts names between brackets with a bare comma, so {"Orders", "Items"} becomes "[Orders,Items]"
// and an empty list "[]". The brackets keep an empty list visible in a recorded call. The log
// texts join names with a comma and a space instead, so the two forms are not interchangeable.
std::string Joined(const std::vector<std::string>& Names) {
    std::string text;
    for (const std::string& name : Names) text += (text.empty() ? "" : ",") + name;
    return "[" + text + "]";
}

// Booleans become one digit, so the expected call texts can name a flag and its value, as in
// "catalog 1".
std::string Flag(bool Value) {
    return Value ? "1" : "0";
}

// A session that records every call the administration handlers make of it
// as a text of its arguments; with FailWith set each raises that engine
// error instead.
class TAdminSession : public TTestLocalSession {
  public:
    using TTestLocalSession::TTestLocalSession;

    // Like the other overrides here it only records, so no backup is made and the stores and
    // backups named in the statements need not exist. IncludePublishedUpdates is the reverse of
    // the written clause: EXCLUDE PUBLISHED UPDATES arrives as false and is recorded as "updates
    // 0".
    void BackupDatabase(const std::string& Name, const std::string& BackupName,
                        const std::string& StoreName, const std::vector<std::string>& Tables,
                        const std::string& Description, int32_t Compression, bool IncludeCatalog,
                        bool IncludePublishedUpdates, bool CatalogOnly) override {
        // The description stands in quotes so that an empty one still shows as '' between the
        // table list and the compression.
        Record("BackupDatabase " + Name + " " + BackupName + " " + StoreName + " " +
               Joined(Tables) + " '" + Description + "' " + std::to_string(Compression) +
               " catalog " + Flag(IncludeCatalog) + " updates " + Flag(IncludePublishedUpdates) +
               " only " + Flag(CatalogOnly));
    }
    // A restore has neither description nor compression. Its three flags come in the order
    // catalog, reset, catalog only, and the labels in the text keep them apart when a handler
    // swaps two of them.
    void RestoreDatabase(const std::string& Name, const std::string& BackupName,
                         const std::string& StoreName, const std::vector<std::string>& Tables,
                         bool IncludeCatalog, bool ResetPublishedTables,
                         bool CatalogOnly) override {
        Record("RestoreDatabase " + Name + " " + BackupName + " " + StoreName + " " +
               Joined(Tables) + " catalog " + Flag(IncludeCatalog) + " reset " +
               Flag(ResetPublishedTables) + " only " + Flag(CatalogOnly));
    }
    // PublishColumns is recorded as the plain number: the cases expect 1 for BY ROW, and 0 both
    // for BY COLUMN and for no BY clause.
    void PublishDatabase(const std::string& Name, const std::vector<std::string>& Tables,
                         int32_t PublishColumns) override {
        Record("PublishDatabase " + Name + " " + Joined(Tables) + " by " +
               std::to_string(PublishColumns));
    }
    void UnpublishDatabase(const std::string& Name,
                           const std::vector<std::string>& Tables) override {
        Record("UnpublishDatabase " + Name + " " + Joined(Tables));
    }
    // IfNotEmpty is the last argument and becomes "ifnotempty 1" when the statement ends with IF
    // NOT EMPTY.
    void SaveDatabaseUpdates(const std::string& Name, const std::string& UpdateName,
                             const std::string& StoreName, const std::vector<std::string>& Tables,
                             const std::string& Description, int32_t Compression,
                             bool IfNotEmpty) override {
        Record("SaveDatabaseUpdates " + Name + " " + UpdateName + " " + StoreName + " " +
               Joined(Tables) + " '" + Description + "' " + std::to_string(Compression) +
               " ifnotempty " + Flag(IfNotEmpty));
    }
    // Loading takes no description or compression; the one flag is true when IGNORE MISSING
    // UPDATES is written.
    void LoadDatabaseUpdates(const std::string& Name, const std::string& UpdateName,
                             const std::string& StoreName, const std::vector<std::string>& Tables,
                             bool IgnoreMissingUpdates) override {
        Record("LoadDatabaseUpdates " + Name + " " + UpdateName + " " + StoreName + " " +
               Joined(Tables) + " ignore " + Flag(IgnoreMissingUpdates));
    }
    // Receives the name alone. Assignments written after USING are no argument of this call, so
    // they cannot show up in the recorded text.
    void SetMigrator(const std::string& Name) override { Record("SetMigrator " + Name); }
    void SetBackupsStore(const std::string& Name) override { Record("SetBackupsStore " + Name); }
    void SetFilesStore(const std::string& Name) override { Record("SetFilesStore " + Name); }
    void SetUpdatesStore(const std::string& Name) override { Record("SetUpdatesStore " + Name); }
    // The target store is quoted because the handler passes an empty one when the statement names
    // no second store. The argument order differs from the statement's, with the target store
    // before the target file.
    void CopyStoreFile(const std::string& Store, const std::string& File,
                       const std::string& TargetStore, const std::string& TargetFile) override {
        Record("CopyStoreFile " + Store + " " + File + " '" + TargetStore + "' " + TargetFile);
    }
    void RenameStoreFile(const std::string& Store, const std::string& File,
                         const std::string& NewName) override {
        Record("RenameStoreFile " + Store + " " + File + " " + NewName);
    }
    void DeleteStoreFile(const std::string& Store, const std::string& File) override {
        Record("DeleteStoreFile " + Store + " " + File);
    }
    // The number is recorded as it arrives; no session with that ID has to exist.
    void DisconnectSession(int32_t SessionID) override {
        Record("DisconnectSession " + std::to_string(SessionID));
    }
    void RemoveSession(int32_t SessionID) override {
        Record("RemoveSession " + std::to_string(SessionID));
    }
    // Takes one privilege and one grantee, so a statement with lists leads to several calls. In
    // the expected texts the last number, Kind, is 0 for a database and 1 for a store.
    void GrantPrivilege(const std::string& Grantee, const std::string& ObjectName,
                        int32_t PrivilegeIndex, int32_t Kind) override {
        Record("GrantPrivilege " + Grantee + " " + ObjectName + " " +
               std::to_string(PrivilegeIndex) + " " + std::to_string(Kind));
    }
    void RevokePrivilege(const std::string& Grantee, const std::string& ObjectName,
                         int32_t PrivilegeIndex, int32_t Kind) override {
        Record("RevokePrivilege " + Grantee + " " + ObjectName + " " +
               std::to_string(PrivilegeIndex) + " " + std::to_string(Kind));
    }

    // Holds the calls in the order they were made, across statements. A test that runs several
    // statements clears it before each one whose calls it compares.
    TTexts Calls;
    // Zero lets the calls succeed. Another value stays in force for the calls that follow until a
    // test changes it, so the tests set it after the statements that are meant to run.
    int32_t FailWith = 0;

  private:
    // Shared by the overrides above, so that recording and the failure switch work alike for each
    // of them.
    void Record(const std::string& Call) {
        Calls.push_back(Call);
        // Raised after the text is stored, so a failing call still appears in Calls. The privilege
        // test depends on this to show which call was tried first.
        if (FailWith != 0) throw EBVXException(FailWith, "The operation failed");
    }
};

// The world compiles the statements against the database "Sales" with the
// tables Orders and Items; they run through an evaluator of the recording
// session over the world's configuration.
class AdminStatements : public ::testing::Test {
  protected:
    // Engine has to exist before Session is built from its pointer; the member order below sees to
    // that. The body then joins the recording session to the world, so that statements compiled
    // there run against the same configuration and database.
    AdminStatements() : Engine(TBVXEngineManager::ClassType().Create()), Session(Engine.get()) {
        // The table grant and the statistics tests look Orders up again in the world's default
        // schema, so its name must stay as it is here.
        World.AddTable("Orders", {"Code INTEGER NOT NULL", "Label VARCHAR(20)"}, {"Code"});
        World.AddTable("Items", {"Code INTEGER NOT NULL"}, {"Code"});
        Session.Config = World.Session().Config;
        Session.CurrentUser = World.Session().CurrentUser;
        Evaluator = std::make_unique<TTestEvaluator>(&Session);
        // Gives the evaluator the world's database as the current one. Operations on tables act on
        // that database directly and do not pass through the recording session.
        Context.SetDatabaseManager(&World.DatabaseManager());
        Evaluator->SetContext(&Context);
    }
    // Context is declared after Evaluator and so is destroyed first. Detaching it here, while both
    // still exist, keeps the evaluator from holding a pointer to a dead context during its own
    // destruction.
    ~AdminStatements() override { Evaluator->SetContext(nullptr); }

    // Compiles and runs Text; what it raises passes on.
    void Run(const std::string& Text) { Evaluator->ExecuteStatement(World.Compile(Text)); }
    // The engine error code Text raises; 0 when it runs.
    int32_t ErrorOf(const std::string& Text) {
        try {
            Run(Text);
        } catch (const EBVXException& e) {
            // Catches engine exceptions alone; an exception of another type leaves the helper and
            // fails the test.
            return e.ErrorCode;
        }
        // Zero means that nothing was raised, so a handler that swallows an error shows up as 0
        // against the expected code.
        return 0;
    }

    // The declaration order is also the lifetime order. World comes first because Session and
    // Context refer to its configuration and database manager, Engine precedes Session, and
    // Session precedes the Evaluator that holds its address. Destruction runs the other way round.
    TQueryWorld World;
    std::unique_ptr<TBVXEngineManager> Engine;
    TAdminSession Session;
    std::unique_ptr<TTestEvaluator> Evaluator;
    TBVXEvaluatorContext Context;
};

// Each row checks two results of one statement: the arguments of the single session call and the
// one log entry written after it succeeded.
TEST_F(AdminStatements, BackupAndUpdateStatementsPassTheirClausesAndLogThem) {
    struct Case {
        const char* text;
        const char* call;
        // Identifies the kind of statement in the log: 51 backup, 53 restore, 55 publish, 56
        // unpublish, 57 save updates, 59 load updates. The failure test expects the same codes on
        // error entries.
        int32_t functionCode;
        // Compared in full, spacing included: an empty description leaves two blanks before
        // "Compression". An empty table list is logged as "All Tables". CATALOG ONLY has no mark
        // of its own in the text; it reads as "Catalog Included: Yes".
        const char* logText;
    };
    // The row without optional clauses fixes the defaults: compression 6, no catalog, published
    // updates included. COMPRESSION 0 shows that a written zero is kept and not taken for a
    // missing clause. Note the reversed wording: "updates 1" in the call goes with "Published
    // Updates Excluded: No" in the log.
    const Case kCases[] = {
        {"BACKUP DATABASE Sales AS Nightly TO STORE Vault",
         "BackupDatabase Sales Nightly Vault [] '' 6 catalog 0 updates 1 only 0", 51,
         "Database: Sales Backup Name: Nightly Destination: Vault Tables: All Tables "
         "Description:  Compression: 6 Catalog Included: No Published Updates Excluded: No"},
        {"BACKUP DATABASE Sales AS Nightly TO STORE Vault TABLES Orders, Items DESCRIPTION "
         "'before the move' COMPRESSION 9 INCLUDE CATALOG EXCLUDE PUBLISHED UPDATES",
         "BackupDatabase Sales Nightly Vault [Orders,Items] 'before the move' 9 catalog 1 "
         "updates 0 only 0",
         51,
         "Database: Sales Backup Name: Nightly Destination: Vault Tables: Orders, Items "
         "Description: before the move Compression: 9 Catalog Included: Yes Published Updates "
         "Excluded: Yes"},
        {"BACKUP DATABASE Sales AS Nightly TO STORE Vault COMPRESSION 0 INCLUDE CATALOG ONLY",
         "BackupDatabase Sales Nightly Vault [] '' 0 catalog 1 updates 1 only 1", 51,
         "Database: Sales Backup Name: Nightly Destination: Vault Tables: All Tables "
         "Description:  Compression: 0 Catalog Included: Yes Published Updates Excluded: No"},
        {"RESTORE DATABASE Sales FROM Nightly IN STORE Vault",
         "RestoreDatabase Sales Nightly Vault [] catalog 0 reset 0 only 0", 53,
         "Database: Sales Backup Name: Nightly Destination: Vault Tables: All Tables Catalog "
         "Included: No Published Tables Reset: No"},
        {"RESTORE DATABASE Sales FROM Nightly IN STORE Vault TABLES Items INCLUDE CATALOG RESET "
         "PUBLISHED TABLES",
         "RestoreDatabase Sales Nightly Vault [Items] catalog 1 reset 1 only 0", 53,
         "Database: Sales Backup Name: Nightly Destination: Vault Tables: Items Catalog "
         "Included: Yes Published Tables Reset: Yes"},
        {"RESTORE DATABASE Sales FROM Nightly IN STORE Vault INCLUDE CATALOG ONLY",
         "RestoreDatabase Sales Nightly Vault [] catalog 1 reset 0 only 1", 53,
         "Database: Sales Backup Name: Nightly Destination: Vault Tables: All Tables Catalog "
         "Included: Yes Published Tables Reset: No"},
        {"SAVE UPDATES FOR DATABASE Sales AS Monday TO STORE Outbox",
         "SaveDatabaseUpdates Sales Monday Outbox [] '' 6 ifnotempty 0", 57,
         "Database: Sales Updates Name: Monday Destination: Outbox Tables: All Tables "
         "Description:  Compression: 6"},
        {"SAVE UPDATES FOR DATABASE Sales AS Monday TO STORE Outbox TABLES Orders DESCRIPTION "
         "'weekly' COMPRESSION 2 IF NOT EMPTY",
         "SaveDatabaseUpdates Sales Monday Outbox [Orders] 'weekly' 2 ifnotempty 1", 57,
         "Database: Sales Updates Name: Monday Destination: Outbox Tables: Orders Description: "
         "weekly Compression: 2"},
        {"LOAD UPDATES FOR DATABASE Sales FROM Monday IN STORE Inbox",
         "LoadDatabaseUpdates Sales Monday Inbox [] ignore 0", 59,
         "Database: Sales Updates Name: Monday Destination: Inbox Tables: All Tables"},
        {"LOAD UPDATES FOR DATABASE Sales FROM Monday IN STORE Inbox TABLES Orders, Items IGNORE "
         "MISSING UPDATES",
         "LoadDatabaseUpdates Sales Monday Inbox [Orders,Items] ignore 1", 59,
         "Database: Sales Updates Name: Monday Destination: Inbox Tables: Orders, Items"},
        {"PUBLISH DATABASE Sales", "PublishDatabase Sales [] by 0", 55,
         "Database: Sales Tables: All Tables"},
        {"PUBLISH DATABASE Sales TABLES Orders BY ROW", "PublishDatabase Sales [Orders] by 1", 55,
         "Database: Sales Tables: Orders"},
        {"PUBLISH DATABASE Sales TABLES Orders, Items BY COLUMN",
         "PublishDatabase Sales [Orders,Items] by 0", 55, "Database: Sales Tables: Orders, Items"},
        {"UNPUBLISH DATABASE Sales", "UnpublishDatabase Sales []", 56,
         "Database: Sales Tables: All Tables"},
        {"UNPUBLISH DATABASE Sales TABLES Items", "UnpublishDatabase Sales [Items]", 56,
         "Database: Sales Tables: Items"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // One session serves all rows, so both lists are emptied first. Otherwise the second row
        // would find two calls and two entries.
        Session.Calls.clear();
        Session.LogEntries.clear();
        Run(c.text);
        // Comparing the whole list also rejects an extra call, not just a wrong one.
        EXPECT_EQ(Session.Calls, TTexts{c.call});
        // An assertion, because the lines below read entry 0 and would go out of range on an empty
        // list.
        ASSERT_EQ(Session.LogEntries.size(), 1u);
        EXPECT_EQ(Session.LogEntries[0].Category, 0) << "an information entry";
        EXPECT_EQ(Session.LogEntries[0].FunctionCode, c.functionCode);
        EXPECT_EQ(Session.LogEntries[0].Text, c.logText);
    }
}

// These statements write no entry when they succeed. That is a property of success only: the next
// test shows that most of them do log a failure.
TEST_F(AdminStatements, SettingsFilesAndServerSessionsReachTheSessionUnlogged) {
    struct Case {
        const char* text;
        const char* call;
    };
    // The two SET MIGRATOR rows expect the same call, since the USING values are not part of it.
    // The session numbers are passed as integers and recorded as such.
    const Case kCases[] = {
        {"SET MIGRATOR TO Legacy", "SetMigrator Legacy"},
        {"SET MIGRATOR TO Legacy USING Folder = '/old', Level = 3", "SetMigrator Legacy"},
        {"SET BACKUPS STORE TO Vault", "SetBackupsStore Vault"},
        {"SET FILES STORE TO Shelf", "SetFilesStore Shelf"},
        {"SET UPDATES STORE TO Outbox", "SetUpdatesStore Outbox"},
        // Without a second IN STORE the copy stays in its store.
        {"COPY FILE Report IN STORE Vault TO Duplicate", "CopyStoreFile Vault Report '' Duplicate"},
        {"COPY FILE Report IN STORE Vault TO Duplicate IN STORE Shelf",
         "CopyStoreFile Vault Report 'Shelf' Duplicate"},
        {"RENAME FILE Report IN STORE Vault TO Summary", "RenameStoreFile Vault Report Summary"},
        {"DELETE FILE Report FROM STORE Vault", "DeleteStoreFile Vault Report"},
        {"DISCONNECT SERVER SESSION 7", "DisconnectSession 7"},
        {"REMOVE SERVER SESSION 12", "RemoveSession 12"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Session.Calls.clear();
        Session.LogEntries.clear();
        Run(c.text);
        EXPECT_EQ(Session.Calls, TTexts{c.call});
        // Guards against a handler that gains an information entry by being written after the
        // pattern of the backup statements.
        EXPECT_TRUE(Session.LogEntries.empty());
    }
}

// Runs one statement of each kind against a session whose operations throw, and checks both ends
// of the failure: what the caller receives and what the log keeps.
TEST_F(AdminStatements, FailureIsLoggedWithTheFunctionCodeAndPassedOnUnchanged) {
    struct Case {
        const char* text;
        int32_t functionCode;  // 0: not logged
    };
    // The six statements that also log on success carry the same codes as in the first test. GRANT
    // and REVOKE have separate codes, 80 and 81. The two server session statements are expected to
    // fail without leaving an entry.
    const Case kCases[] = {
        {"BACKUP DATABASE Sales AS Nightly TO STORE Vault", 51},
        {"RESTORE DATABASE Sales FROM Nightly IN STORE Vault", 53},
        {"SAVE UPDATES FOR DATABASE Sales AS Monday TO STORE Outbox", 57},
        {"LOAD UPDATES FOR DATABASE Sales FROM Monday IN STORE Inbox", 59},
        {"PUBLISH DATABASE Sales", 55},
        {"UNPUBLISH DATABASE Sales", 56},
        {"SET MIGRATOR TO Legacy", 50},
        {"SET BACKUPS STORE TO Vault", 52},
        {"SET FILES STORE TO Shelf", 400},
        {"SET UPDATES STORE TO Outbox", 58},
        {"COPY FILE Report IN STORE Vault TO Duplicate", 410},
        {"RENAME FILE Report IN STORE Vault TO Summary", 411},
        {"DELETE FILE Report FROM STORE Vault", 412},
        {"GRANT MAINTAIN ON DATABASE Sales TO Ann", 80},
        {"REVOKE MAINTAIN ON STORE Vault FROM Ann", 81},
        {"DISCONNECT SERVER SESSION 7", 0},
        {"REMOVE SERVER SESSION 7", 0},
    };
    // Set once for the whole table. The fake raises whatever nonzero number stands here, so
    // getting 1300 back shows that the handler did not replace the error by one of its own.
    Session.FailWith = 1300;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Calls may keep growing, as this test does not read it; the entries must be emptied
        // because their count is checked per row.
        Session.LogEntries.clear();
        EXPECT_EQ(ErrorOf(c.text), 1300);
        if (c.functionCode == 0) {
            EXPECT_TRUE(Session.LogEntries.empty());
            continue;
        }
        // The error entry only: no information entry after a failure.
        ASSERT_EQ(Session.LogEntries.size(), 1u);
        // Category 2 marks the failure, where the successful statements above leave category 0.
        EXPECT_EQ(Session.LogEntries[0].Category, 2);
        EXPECT_EQ(Session.LogEntries[0].FunctionCode, c.functionCode);
        // The entry holds the exception's message alone, without the description of database,
        // store and tables that a successful run logs.
        EXPECT_EQ(Session.LogEntries[0].Text, "The operation failed");
    }
}

// The handler's two loops show in the order of the calls: the outer one runs over the privileges,
// the inner one over the grantees. Two privileges for two grantees make 2 x 2 = 4 calls.
TEST_F(AdminStatements, DatabaseAndStorePrivilegesGoToTheSessionPrivilegeByPrivilege) {
    struct Case {
        const char* text;
        // Compared element by element, so the order of the calls counts as much as their content.
        TTexts calls;
    };
    // SELECT is recorded as privilege 0, CREATE as 4 and BACKUP as 8. ALL PRIVILEGES is one call
    // with index 11; it is not spread over the single privileges.
    const std::vector<Case> kCases = {
        {"GRANT SELECT, BACKUP ON DATABASE Sales TO Ann, Bob",
         {"GrantPrivilege Ann Sales 0 0", "GrantPrivilege Bob Sales 0 0",
          "GrantPrivilege Ann Sales 8 0", "GrantPrivilege Bob Sales 8 0"}},
        {"REVOKE ALL PRIVILEGES ON STORE Vault FROM Ann", {"RevokePrivilege Ann Vault 11 1"}},
        {"GRANT CREATE ON STORE Vault TO Bob", {"GrantPrivilege Bob Vault 4 1"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Session.Calls.clear();
        Run(c.text);
        EXPECT_EQ(Session.Calls, c.calls);
    }
    // The first failure ends the statement.
    Session.Calls.clear();
    // Switched on after the loop, whose statements had to succeed. The code differs from the 1300
    // used above, and it too must come back unchanged.
    Session.FailWith = 401;
    EXPECT_EQ(ErrorOf("GRANT SELECT, BACKUP ON DATABASE Sales TO Ann, Bob"), 401);
    // The first pair is recorded and then throws, so the other three of the four pairs are never
    // tried. Nothing in the recorded calls takes back a grant.
    EXPECT_EQ(Session.Calls, TTexts{"GrantPrivilege Ann Sales 0 0"});
}

// Grants on a table change the table's own privilege list in the world's catalog, so the test
// reads that list and not the recorded calls.
TEST_F(AdminStatements, TablePrivilegesAreGrantedForEachPrivilegeToEachGranteeInOrder) {
    TBVXConfig& config = *World.Session().Config;
    // The grantees are made as users of the world's configuration before the statement runs. No
    // fake stands between this grant and the catalog, unlike the grants to Ann and Bob above.
    for (const char* name : {"u1", "u2"}) {
        auto user = std::make_unique<TBVXUser>(&config);
        user->Name = name;
        user->SetPassword("pw");
        // After release() the unique_ptr no longer deletes the user and the list holds it. Until
        // this line an exception while setting the name or password would still free it.
        config.Users->Add(user.release());
    }
    // Must run before the count is taken, so that whatever it adds to the table is not mistaken
    // for the result of the GRANT.
    World.DatabaseManager().Database->GrantDefaultPrivileges();
    TBVXBaseTable& table = static_cast<TBVXBaseTable&>(
        *World.Catalog().DefaultSchema->BaseTables->FindByName("Orders", true));
    // Marks where the statement's own entries begin. With 3 entries before, for example, the new
    // ones are at 3 to 6 and the count becomes 7.
    const int32_t before = table.Privileges->Count;
    Run("GRANT SELECT, INSERT ON TABLE Orders TO u1, u2");
    // Stops the test on a wrong count: two privileges for two grantees must add exactly four
    // entries.
    ASSERT_EQ(table.Privileges->Count, before + 4);
    TTexts grants;
    for (int32_t i = before; i < table.Privileges->Count; ++i) {
        const TBVXPrivilege& grant = *table.Privileges->Item(i);
        // Turned into text such as "Select u1", so that privilege and grantee are compared as a
        // pair and a mismatch is readable.
        grants.push_back(GetPrivilegeName(grant.PrivilegeIndex) + " " + grant.GranteeName);
    }
    EXPECT_EQ(grants, (TTexts{"Select u1", "Select u2", "Insert u1", "Insert u2"}));
    EXPECT_TRUE(Session.Calls.empty()) << "a table's privileges are the database's";
}

// Calls the reader on the compiled tree and does not execute the statement, so no migrator named
// Legacy is needed.
TEST_F(AdminStatements, MigrateEvaluatesItsAssignmentsInOrder) {
    TBVXExprToken* statement = World.Compile(
        "MIGRATE DATABASE FROM Legacy USING Folder = '/old/data', Level = 3, Strict = TRUE WITH "
        "DATA");
    // The same vector goes into both calls below, so the second one starts with three assignments
    // in it.
    std::vector<TBVXMigratorAssignment> assignments;
    Evaluator->ReadMigratorAssignments(statement, assignments);
    // Has to hold before the entries are read by index.
    ASSERT_EQ(assignments.size(), 3u);
    EXPECT_EQ(assignments[0].Name, "Folder");
    EXPECT_EQ(assignments[0].Value.AsString(), "/old/data");
    EXPECT_EQ(assignments[1].Name, "Level");
    // Each value keeps the type of its literal: a string, an integer and a boolean are read
    // through the matching accessor.
    EXPECT_EQ(assignments[1].Value.AsInteger(), 3);
    EXPECT_EQ(assignments[2].Name, "Strict");
    EXPECT_TRUE(assignments[2].Value.AsBoolean());
    // Without USING there is nothing to assign.
    Evaluator->ReadMigratorAssignments(World.Compile("MIGRATE DATABASE FROM Legacy"), assignments);
    // The reader has to empty the vector itself; if it only appended, the three assignments of the
    // first statement would still be here.
    EXPECT_TRUE(assignments.empty());
}

// Reads the options from compiled EXPORT and IMPORT trees without moving any data; the store and
// the file need not exist.
TEST_F(AdminStatements, TransferOptionsTakeTheirDefaultsAndEveryClause) {
    // One object serves all three calls on purpose. The reader must set every option anew, or a
    // value of the second statement would show through in the third.
    TBVXTextTransferOptions options;
    Evaluator->ReadTransferOptions(World.Compile("EXPORT TABLE Orders TO Listing IN STORE Vault"),
                                   options);
    // An empty list stands for a statement that names no columns.
    EXPECT_TRUE(options.Columns.empty());
    EXPECT_EQ(options.Format, BVX_TEXT_DELIMITED);
    EXPECT_EQ(options.Encoding, BVX_TEXT_AUTO);
    EXPECT_EQ(options.DelimiterChar, ',');
    EXPECT_EQ(options.QuoteChar, '"');
    EXPECT_EQ(options.DecimalChar, '.');
    EXPECT_EQ(options.DateFormat, "yyyy-mm-dd");
    EXPECT_EQ(options.TimeFormat, "hh:mm:ss.zzz");
    EXPECT_EQ(options.AMText, "AM");
    EXPECT_EQ(options.PMText, "PM");
    EXPECT_EQ(options.TrueText, "TRUE");
    EXPECT_EQ(options.FalseText, "FALSE");
    EXPECT_FALSE(options.Headers);
    // The value -1 says that no MAX ROWS clause was written, which keeps it apart from a written
    // count.
    EXPECT_EQ(options.MaxRows, -1);

    // The written values differ from the defaults except for the format, so a clause that is
    // ignored is noticed. The delimiter moves to ';' because the decimal character takes ','.
    Evaluator->ReadTransferOptions(
        World.Compile("IMPORT TABLE Orders FROM Incoming IN STORE Vault (Label, Code) FORMAT "
                      "DELIMITED ENCODING UNICODE DELIMITER CHAR ';' QUOTE CHAR '|' DATE FORMAT "
                      "'dd/mm/yyyy' TIME FORMAT 'hh:mm ampm' AM LITERAL 'a' PM LITERAL 'p' "
                      "DECIMAL CHAR ',' BOOLEAN TRUE LITERAL 'Y' FALSE LITERAL 'N' USE HEADERS "
                      "MAX ROWS 10"),
        options);
    // The list keeps the order of the statement, Label before Code, although the table declares
    // Code first.
    EXPECT_EQ(options.Columns, (TTexts{"Label", "Code"}));
    EXPECT_EQ(options.Format, BVX_TEXT_DELIMITED);
    EXPECT_EQ(options.Encoding, BVX_TEXT_UNICODE);
    EXPECT_EQ(options.DelimiterChar, ';');
    EXPECT_EQ(options.QuoteChar, '|');
    EXPECT_EQ(options.DecimalChar, ',');
    EXPECT_EQ(options.DateFormat, "dd/mm/yyyy");
    EXPECT_EQ(options.TimeFormat, "hh:mm ampm");
    EXPECT_EQ(options.AMText, "a");
    EXPECT_EQ(options.PMText, "p");
    EXPECT_EQ(options.TrueText, "Y");
    EXPECT_EQ(options.FalseText, "N");
    // USE HEADERS of an import and INCLUDE HEADERS of an export set the same field.
    EXPECT_TRUE(options.Headers);
    EXPECT_EQ(options.MaxRows, 10);

    // XML with the time format alone: the designators stay "AM" and "PM".
    Evaluator->ReadTransferOptions(
        World.Compile("EXPORT TABLE Orders TO Listing IN STORE Vault FORMAT XML ENCODING ANSI TIME "
                      "FORMAT 'hh:mm' INCLUDE HEADERS"),
        options);
    EXPECT_EQ(options.Format, BVX_TEXT_XML);
    EXPECT_EQ(options.Encoding, BVX_TEXT_ANSI);
    EXPECT_EQ(options.TimeFormat, "hh:mm");
    // The second statement left "a" and "p" here, so "AM" shows that the defaults were put back
    // even though a TIME FORMAT clause was read.
    EXPECT_EQ(options.AMText, "AM");
    EXPECT_EQ(options.PMText, "PM");
    EXPECT_TRUE(options.Headers);
    // The columns of the IMPORT are gone as well, since this statement names none.
    EXPECT_TRUE(options.Columns.empty());
}

// The counters belong to the managers of open tables, so the test opens one, plants values in it
// and runs the statement on a session that has the database open.
TEST_F(AdminStatements, ResetServerSessionStatisticsClearsTheOpenTablesCounters) {
    // The statement has no text of its own: DISCONNECT's tree, whose only
    // item is the number too, runs under its code.
    TBVXExprToken* statement = World.Compile("DISCONNECT SERVER SESSION 3");
    // Changes the compiled tree in place before it is executed. The empty Calls at the end shows
    // that DISCONNECT was not what ran.
    statement->Code = CodeByte(StatementCode::scServerSessionStatistics);
    TBVXBaseTable& orders = static_cast<TBVXBaseTable&>(
        *World.Catalog().DefaultSchema->BaseTables->FindByName("Orders", true));
    // Opens Orders so that there is a manager whose counters can be reset. The reference is used
    // up to the Close at the end.
    auto& manager = static_cast<TBVXTableManager&>(
        *World.DatabaseManager().TableManagers->OpenManager(orders, LOCK_SHARED));
    // Planted by hand with nonzero values, in the row manager as well as the index manager, so
    // that a zero afterwards can only come from a reset.
    manager.RowsetManager->Hits = 5;
    manager.RowsetManager->Writes = 2;
    manager.IndexManager->BytesRead = 9;
    // The session resets the tables of the databases it has open.
    Session.Databases->Add(&World.DatabaseManager(), false);
    Session.Calls.clear();
    Session.LogEntries.clear();
    Evaluator->ExecuteStatement(statement);
    // Takes the world's database manager out of the session's list again, so the list no longer
    // refers to it when the fixture is torn down.
    Session.Databases->Remove(&World.DatabaseManager(), false);
    EXPECT_EQ(manager.RowsetManager->Hits, 0);
    EXPECT_EQ(manager.RowsetManager->Writes, 0);
    EXPECT_EQ(manager.IndexManager->BytesRead, 0);
    EXPECT_TRUE(Session.Calls.empty()) << "no session is disconnected";
    EXPECT_TRUE(Session.LogEntries.empty());
    // Comes last because the expectations read the counters through this manager.
    manager.Close(false, true);
}

// EXPORT and IMPORT through a real session with a store on disk.
class TransferStatements : public ::testing::Test {
  protected:
    // The order matters: the settings get their folder before the session opens, and the login
    // precedes the creation of store and database. Engine needs no line here because its member
    // initializer has already run.
    TransferStatements() {
        Session = std::make_unique<TStoreSession>(Engine.get());
        Session->Settings->SetConfigPath(Config.Path);
        Session->Open("host:5", "Transfer", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        // FileText reads from this same folder, so the two paths have to change together.
        Session->AddStore("Shelf", Data.Path + "shelf", BVX_STORE_LOCAL);
        // The container is owned here between Begin and End. The path is set on it in that
        // interval, and EndCreateDatabase then takes it by reference to finish the creation.
        std::unique_ptr<TBVXDatabaseContainer> entry = Session->BeginCreateDatabase("Books");
        entry->SetPath(Data.Path + "books");
        Session->EndCreateDatabase(entry);
        Database = Session->OpenDatabase("Books", LOCK_SHARED);
    }
    // The database is closed before its session. An exception must not leave a destructor, which
    // would end the whole test program, so errors of the cleanup are dropped; if the first call
    // throws, the second is skipped.
    ~TransferStatements() override {
        try {
            Session->CloseDatabase(Database);
            Session->Close();
        } catch (...) {
        }
    }

    // Prepares a new statement for each text and deletes it on return, also when Execute throws.
    // The error itself reaches the test.
    void Exec(const std::string& Text) {
        std::unique_ptr<TBVXStatementManager> statement(Database->PrepareStatement(Text));
        statement->Execute();
    }
    // Reads in binary mode so that line ends arrive as they are on disk. A file that does not
    // exist gives an empty string and no exception, so the comparison fails and not the helper.
    std::string FileText(const std::string& Name) {
        std::ifstream in(Data.Path + "shelf/" + Name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Declared first so that both folder objects outlive the engine and the session that work in
    // them.
    TNamedTempFolder Config{"bvxadmincfg"};
    TNamedTempFolder Data{"bvxadmindata"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TStoreSession> Session;
    // Comes from OpenDatabase and is given back through CloseDatabase in the destructor, not
    // deleted.
    TBVXDatabaseManager* Database = nullptr;
};

// Checks the text form once against written lines and then by a round trip: table to file, file to
// a second table, second table to a second file.
TEST_F(TransferStatements, ExportWithoutOptionsWritesDelimitedTextAndImportReadsItBack) {
    Exec("CREATE TABLE Loans (Id INTEGER, Title VARCHAR(30), Due DATE, Back TIME)");
    // The first row has milliseconds and the second has none, so both the kept fraction .250 and
    // the filled-in .000 can be seen in the file.
    Exec("INSERT INTO Loans VALUES (1, 'Dune', DATE '2024-01-31', TIME '13:45:07.250')");
    Exec("INSERT INTO Loans VALUES (2, 'Emma', DATE '2023-12-01', TIME '08:00:00')");
    Exec("EXPORT TABLE Loans TO Listing IN STORE Shelf");
    const std::string text = FileText("Listing");
    // Searches for the line and does not compare the whole file, so line ends are left open.
    // Strings are in quotes; numbers, dates and times are not.
    EXPECT_NE(text.find("1,\"Dune\",2024-01-31,13:45:07.250"), std::string::npos) << text;
    EXPECT_NE(text.find("2,\"Emma\",2023-12-01,08:00:00.000"), std::string::npos) << text;

    // Has the same columns in the same order as Loans, so the IMPORT can do without a column list.
    Exec("CREATE TABLE Copies (Id INTEGER, Title VARCHAR(30), Due DATE, Back TIME)");
    Exec("IMPORT TABLE Copies FROM Listing IN STORE Shelf");
    Exec("EXPORT TABLE Copies TO Relisted IN STORE Shelf");
    // Both files must agree byte for byte. A lost millisecond, a changed quote or another row
    // order on the way through the second table would break this.
    EXPECT_EQ(FileText("Relisted"), text);
}

TEST_F(TransferStatements, FailingMigrationIsLoggedWithItsFunctionCode) {
    // The configuration has no migrator Legacy: the statement fails, its
    // failure is logged with the function code of MIGRATE DATABASE and
    // passes on.
    Session->Logged.clear();
    // Accepts an exception of whatever type; the check that matters is the function code in the
    // log below.
    EXPECT_ANY_THROW(Exec("MIGRATE DATABASE FROM Legacy USING Level = 3 WITH DATA"));
    ASSERT_FALSE(Session->Logged.empty());
    // Logged keeps pairs of function code and error code. Only the first half is compared, which
    // leaves the error of the missing migrator open.
    EXPECT_EQ(Session->Logged.front().first, 54);
}

// Here the refusals come from a real session and not from a fake, so the rows also show how far a
// statement gets before it is refused.
TEST_F(TransferStatements, RefusedMaintenanceIsLoggedWithTheStatementsFunctionCode) {
    struct Case {
        const char* text;
        int32_t functionCode;
        int32_t errorCode;
        const char* firstMessage;  // nullptr: none
    };
    // The first two rows name a database that exists but is refused with 200 after work was
    // announced. The last two name a database that does not exist and fail with 401 before any
    // message is sent.
    const Case kCases[] = {
        // The system database is refused after its start message.
        {"BACKUP DATABASE Configuration AS Nightly TO STORE Shelf", 51, 200,
         "Backing up the database Configuration..."},
        {"RESTORE DATABASE Configuration FROM Nightly IN STORE Shelf", 53, 200,
         "Restoring the database Configuration..."},
        {"PUBLISH DATABASE Nosuch", 55, 401, nullptr},
        {"SAVE UPDATES FOR DATABASE Nosuch AS Monday TO STORE Shelf", 57, 401, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Both lists belong to the one session of the fixture, so what an earlier row or the setup
        // left must go first.
        Session->Logged.clear();
        Session->Messages.clear();
        const EBVXException refused = CatchEngineError([&] { Exec(c.text); });
        EXPECT_EQ(refused.ErrorCode, c.errorCode);
        ASSERT_FALSE(Session->Logged.empty());
        // Compares the first entry as a pair, for example (51, 200) for the refused backup, so the
        // logged error code has to match the one thrown.
        EXPECT_EQ(Session->Logged.front(), std::make_pair(c.functionCode, c.errorCode));
        if (c.firstMessage) {
            // Two messages are expected, but only the text of the first is fixed. The assertion
            // keeps the index below in range.
            ASSERT_EQ(Session->Messages.size(), 2u);
            EXPECT_EQ(Session->Messages[0], c.firstMessage);
        } else {
            EXPECT_TRUE(Session->Messages.empty());
        }
    }
}

}  // namespace
}  // namespace adminhandlers_test
}  // namespace dbengine::testing
