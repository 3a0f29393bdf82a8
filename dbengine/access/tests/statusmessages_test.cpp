// The status texts of the local session: statement execution, operations on
// objects and store files, grants, settings, and the seconds in the locale's
// number form.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/users.h"
#include "dbengine/sql/compiledexpr.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace statusmessages_test {
namespace {

using testing::TNamedTempFolder;
using testing::TTestLocalSession;

// The session that records what it sends; each status message is recorded
// with its force flag.
class TStatusSession : public TTestLocalSession {
  public:
    using TTestLocalSession::TTestLocalSession;
    // The flag is stored before the base class records the text, so one call adds one entry to
    // Forced. The report calls reach this override through virtual dispatch even when made on a
    // TBVXLocalSessionManager reference.
    void StatusMessage(const std::string& Text, bool Force) override {
        Forced.push_back(Force);
        TTestLocalSession::StatusMessage(Text, Force);
    }
    // One entry per status message, in sending order. Sent empties it together with the base's
    // StatusMessages, so the flags it checks belong to the call it has just made.
    std::vector<bool> Forced;
};

// Fixture with one session and one named object of each kind that the texts mention. Tests make a
// report call through Sent and compare the returned texts; nothing is created, dropped or executed
// for real, since a report takes just the object and the values to be worded.
class StatusMessages : public ::testing::Test {
  protected:
    // The expected texts spell these names out, so renaming an object here means changing its rows
    // in the tables below. The Sales database, for example, is expected as "Creating the database
    // Sales...".
    StatusMessages() {
        Table.Name = "Customers";
        Database.Name = "Sales";
        Store.Name = "Archive";
        User.Name = "Ann";
        Role.Name = "Clerks";
        Trigger.Name = "StampOrder";
    }
    // Members are destroyed in reverse order of declaration, which would take the table, database,
    // store and the other objects away before the session. Resetting the session here ends it
    // while those objects and the engine still exist.
    ~StatusMessages() override { Session.reset(); }

    // The texts one call sent, each checked to be unforced.
    std::vector<std::string> Sent(const std::function<void()>& Call) {
        // Both lists are emptied first, so that messages from an earlier call, or from setting the
        // session up, can't appear in this result.
        Session->StatusMessages.clear();
        Session->Forced.clear();
        Call();
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The texts are still returned and compared after a forced message has
        // failed the test.
        for (bool Force : Session->Forced) EXPECT_FALSE(Force);
        // Returned as a copy, so a caller can keep the texts while a later Sent clears the
        // session's list.
        return Session->StatusMessages;
    }

    // Engine must stay declared before Session: the initialisers run in declaration order and the
    // session is constructed with Engine.get(). The same order keeps the engine alive until the
    // session is gone.
    std::unique_ptr<TBVXEngineManager> Engine = TBVXEngineManager::ClassType().Create();
    std::unique_ptr<TStatusSession> Session = std::make_unique<TStatusSession>(Engine.get());
    // This object and those below get null for each constructor argument, so no open database or
    // catalog is needed. The constructor above gives each one its name.
    TBVXBaseTable Table{nullptr, nullptr, nullptr};
    TBVXDatabaseContainer Database{nullptr};
    TBVXStore Store{nullptr};
    TBVXUser User{nullptr};
    TBVXRole Role{nullptr};
    TBVXTrigger Trigger{nullptr, nullptr};
};

// Each builder is wrapped in a lambda of one common signature and looked up by name, so a single
// table of rows can drive report methods with different parameters. A lambda ignores the arguments
// its method doesn't take. To cover a new method, add a lambda to the map and its rows to kCases.
TEST_F(StatusMessages, EveryBuilderGivesItsText) {
    // The lambdas capture this reference, and the fixture for Role, by reference. That holds
    // because the map is local to the test and is gone before the fixture.
    TBVXLocalSessionManager& S = *Session;
    using TBuilder =
        std::function<void(int32_t Kind, const TBVXConfigObject& Object, const char* Extra)>;
    // Extra is the detail, file name, privilege name or setting; the role
    // builders take their role from the fixture.
    const std::map<std::string, TBuilder> Builders = {
        {"Create",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportCreateStatus(K, O); }},
        {"Alter", [&](int32_t K, const TBVXConfigObject& O,
                      const char* D) { S.ReportAlterStatus(K, O, D); }},
        {"Drop",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportDropStatus(K, O); }},
        {"Rename",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportRenameStatus(K, O); }},
        {"Empty",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportEmptyStatus(K, O); }},
        {"Verify", [&](int32_t K, const TBVXConfigObject& O,
                       const char* D) { S.ReportVerifyStatus(K, O, D); }},
        {"Optimize",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportOptimizeStatus(K, O); }},
        {"Import",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportImportStatus(K, O); }},
        {"Export",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportExportStatus(K, O); }},
        {"Backup",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportBackupStatus(K, O); }},
        {"Restore",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportRestoreStatus(K, O); }},
        {"Migrate",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportMigrateStatus(K, O); }},
        {"Publish",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportPublishStatus(K, O); }},
        {"Unpublish",
         [&](int32_t K, const TBVXConfigObject& O, const char*) { S.ReportUnpublishStatus(K, O); }},
        {"SaveUpdates", [&](int32_t K, const TBVXConfigObject& O,
                            const char*) { S.ReportSaveUpdatesStatus(K, O); }},
        {"LoadUpdates", [&](int32_t K, const TBVXConfigObject& O,
                            const char*) { S.ReportLoadUpdatesStatus(K, O); }},
        {"CopyFile", [&](int32_t K, const TBVXConfigObject& O,
                         const char* F) { S.ReportCopyFileStatus(K, O, F); }},
        {"RenameFile", [&](int32_t K, const TBVXConfigObject& O,
                           const char* F) { S.ReportRenameFileStatus(K, O, F); }},
        {"DeleteFile", [&](int32_t K, const TBVXConfigObject& O,
                           const char* F) { S.ReportDeleteFileStatus(K, O, F); }},
        {"GrantPrivilege", [&](int32_t K, const TBVXConfigObject& O,
                               const char* P) { S.ReportGrantPrivilegeStatus(K, O, P); }},
        {"RevokePrivilege", [&](int32_t K, const TBVXConfigObject& O,
                                const char* P) { S.ReportRevokePrivilegeStatus(K, O, P); }},
        {"GrantRole", [&](int32_t K, const TBVXConfigObject& O,
                          const char*) { S.ReportGrantRoleStatus(K, O, Role); }},
        {"RevokeRole", [&](int32_t K, const TBVXConfigObject& O,
                           const char*) { S.ReportRevokeRoleStatus(K, O, Role); }},
        {"Set", [&](int32_t, const TBVXConfigObject&,
                    const char* Setting) { S.ReportSetStatus(Setting); }},
        {"Enabled",
         [&](int32_t, const TBVXConfigObject& O, const char*) { S.ReportEnabledStatus(O); }},
        {"Disabled",
         [&](int32_t, const TBVXConfigObject& O, const char*) { S.ReportDisabledStatus(O); }},
    };
    // One row is one report call and the text it must send. Object points to the common base type,
    // so that tables, databases, stores, users, roles and triggers fit in the same table.
    struct Case {
        // Must match a key of Builders exactly; the lookup uses at(), which throws
        // std::out_of_range for an unknown name.
        const char* Builder;
        int32_t Kind;
        const TBVXConfigObject* Object;
        // Use "" and not null when there is nothing to pass, since the loop appends it to a
        // std::string for the trace.
        const char* Extra;
        // Null means that the call must send no message at all, which differs from sending an
        // empty one.
        const char* Text;
    };
    // Short names for the three kinds keep the rows readable. The rows at the end of the table use
    // 3, -1 and 7 as unknown kinds, so those numbers must stay outside the values of these
    // constants.
    const int32_t Start = BVX_STATUS_STARTED;
    const int32_t Fail = BVX_STATUS_INCOMPLETE;
    const int32_t Done = BVX_STATUS_DONE;
    // The rows point to fixture members, so the table is built anew for each test object and can't
    // be static. A detail shows up in the start text alone: "adding the column Notes" gives
    // "Altering the table Customers - adding the column Notes...", while the incomplete and done
    // texts leave it out, and an empty detail drops the dash too. Set, Enabled and Disabled ignore
    // the kind, so they have no start or incomplete rows; for Set the object is ignored as well
    // and Store merely fills the field.
    const Case kCases[] = {
        {"Create", Start, &Database, "", "Creating the database Sales..."},
        {"Create", Fail, &Database, "", "The creation of the database Sales did not complete"},
        {"Create", Done, &Database, "", "The database Sales was created successfully"},
        {"Alter", Start, &Table, "", "Altering the table Customers..."},
        {"Alter", Start, &Table, "adding the column Notes",
         "Altering the table Customers - adding the column Notes..."},
        {"Alter", Fail, &Table, "adding the column Notes",
         "The alteration of the table Customers did not complete"},
        {"Alter", Done, &Table, "adding the column Notes",
         "The table Customers was altered successfully"},
        {"Drop", Start, &User, "", "Dropping the user Ann..."},
        {"Drop", Fail, &User, "", "The drop of the user Ann did not complete"},
        {"Drop", Done, &User, "", "The user Ann was dropped successfully"},
        {"Rename", Start, &Role, "", "Renaming the role Clerks..."},
        {"Rename", Fail, &Role, "", "The rename of the role Clerks did not complete"},
        {"Rename", Done, &Role, "", "The role Clerks was renamed successfully"},
        {"Empty", Start, &Table, "", "Emptying the table Customers..."},
        {"Empty", Fail, &Table, "", "The empty of the table Customers did not complete"},
        {"Empty", Done, &Table, "", "The table Customers was emptied successfully"},
        {"Verify", Start, &Table, "", "Verifying the table Customers..."},
        {"Verify", Start, &Table, "rows", "Verifying the table Customers - rows..."},
        {"Verify", Fail, &Table, "rows", "The verify of the table Customers did not complete"},
        {"Verify", Done, &Table, "rows", "The table Customers was verified successfully"},
        {"Optimize", Start, &Table, "", "Optimizing the table Customers..."},
        {"Optimize", Fail, &Table, "", "The optimization of the table Customers did not complete"},
        {"Optimize", Done, &Table, "", "The table Customers was optimized successfully"},
        {"Import", Start, &Table, "", "Importing the table Customers..."},
        {"Import", Fail, &Table, "", "The import of the table Customers did not complete"},
        {"Import", Done, &Table, "", "The table Customers was imported successfully"},
        {"Export", Start, &Table, "", "Exporting the table Customers..."},
        {"Export", Fail, &Table, "", "The export of the table Customers did not complete"},
        {"Export", Done, &Table, "", "The table Customers was exported successfully"},
        {"Backup", Start, &Database, "", "Backing up the database Sales..."},
        {"Backup", Fail, &Database, "", "The back up of the database Sales did not complete"},
        {"Backup", Done, &Database, "", "The database Sales was backed up successfully"},
        {"Restore", Start, &Database, "", "Restoring the database Sales..."},
        {"Restore", Fail, &Database, "", "The restore of the database Sales did not complete"},
        {"Restore", Done, &Database, "", "The database Sales was restored successfully"},
        {"Migrate", Start, &Database, "", "Migrating the database Sales..."},
        {"Migrate", Fail, &Database, "", "The migrate of the database Sales did not complete"},
        {"Migrate", Done, &Database, "", "The database Sales was migrated successfully"},
        {"Publish", Start, &Database, "", "Publishing the database Sales..."},
        {"Publish", Fail, &Database, "", "The publish of the database Sales did not complete"},
        {"Publish", Done, &Database, "", "The database Sales was published successfully"},
        {"Unpublish", Start, &Database, "", "Unpublishing the database Sales..."},
        {"Unpublish", Fail, &Database, "", "The unpublish of the database Sales did not complete"},
        {"Unpublish", Done, &Database, "", "The database Sales was unpublished successfully"},
        {"SaveUpdates", Start, &Database, "", "Saving updates for the database Sales..."},
        {"SaveUpdates", Fail, &Database, "",
         "The updates save of the database Sales did not complete"},
        {"SaveUpdates", Done, &Database, "", "The database Sales was saved successfully"},
        {"LoadUpdates", Start, &Database, "", "Loading updates for the database Sales..."},
        {"LoadUpdates", Fail, &Database, "",
         "The updates load of the database Sales did not complete"},
        {"LoadUpdates", Done, &Database, "", "The database Sales was loaded successfully"},
        {"CopyFile", Start, &Store, "May.BVXBkp",
         "Copying the file May.BVXBkp in the store Archive..."},
        {"CopyFile", Fail, &Store, "May.BVXBkp",
         "The copy of the file May.BVXBkp in the store Archive did not complete"},
        {"CopyFile", Done, &Store, "May.BVXBkp",
         "The file May.BVXBkp in the store Archive was copied successfully"},
        {"RenameFile", Start, &Store, "May.BVXBkp",
         "Renaming the file May.BVXBkp in the store Archive..."},
        {"RenameFile", Fail, &Store, "May.BVXBkp",
         "The rename of the file May.BVXBkp in the store Archive did not complete"},
        {"RenameFile", Done, &Store, "May.BVXBkp",
         "The file May.BVXBkp in the store Archive was renamed successfully"},
        {"DeleteFile", Start, &Store, "May.BVXBkp",
         "Deleting the file May.BVXBkp in the store Archive..."},
        {"DeleteFile", Fail, &Store, "May.BVXBkp",
         "The deletion of the file May.BVXBkp in the store Archive did not complete"},
        {"DeleteFile", Done, &Store, "May.BVXBkp",
         "The file May.BVXBkp in the store Archive was deleted successfully"},
        {"GrantPrivilege", Start, &Table, "Select",
         "Granting the privilege Select on the table Customers..."},
        {"GrantPrivilege", Fail, &Table, "Select",
         "The grant of the privilege Select on the table Customers did not complete"},
        {"GrantPrivilege", Done, &Table, "Select",
         "The privilege Select was granted successfully on the table Customers"},
        {"RevokePrivilege", Start, &Database, "Backup",
         "Revoking the privilege Backup on the database Sales..."},
        {"RevokePrivilege", Fail, &Database, "Backup",
         "The revoke of the privilege Backup on the database Sales did not complete"},
        {"RevokePrivilege", Done, &Database, "Backup",
         "The privilege Backup was revoked successfully on the database Sales"},
        {"GrantRole", Start, &User, "", "Granting the role Clerks on the user Ann..."},
        {"GrantRole", Fail, &User, "",
         "The grant of the role Clerks on the user Ann did not complete"},
        {"GrantRole", Done, &User, "", "The role Clerks was granted successfully on the user Ann"},
        {"RevokeRole", Start, &User, "", "Revoking the role Clerks on the user Ann..."},
        {"RevokeRole", Fail, &User, "",
         "The revoke of the role Clerks on the user Ann did not complete"},
        {"RevokeRole", Done, &User, "", "The role Clerks was revoked successfully on the user Ann"},
        {"Set", Done, &Store, "backups store", "The backups store setting was set successfully"},
        {"Set", Done, &Store, "updates store", "The updates store setting was set successfully"},
        {"Set", Done, &Store, "files store", "The files store setting was set successfully"},
        {"Set", Done, &Store, "migrator", "The migrator setting was set successfully"},
        {"Enabled", Done, &Trigger, "", "The trigger StampOrder was enabled successfully"},
        {"Disabled", Done, &Trigger, "", "The trigger StampOrder was disabled successfully"},
        // A kind outside the three sends nothing.
        {"Create", 3, &Database, "", nullptr},
        {"Alter", -1, &Table, "x", nullptr},
        {"CopyFile", 7, &Store, "May.BVXBkp", nullptr},
        {"GrantRole", 3, &User, "", nullptr},
    };
    // The rows are independent, as Sent clears the recorded messages each time, so they can be
    // reordered or extended freely.
    for (const Case& c : kCases) {
        // Rows share one EXPECT, so the trace gives the builder, kind and extra text needed to
        // tell which row failed.
        SCOPED_TRACE(std::string(c.Builder) + " " + std::to_string(c.Kind) + " " + c.Extra);
        // Null is turned into an empty list here, because a std::string can't be built from a null
        // pointer.
        const std::vector<std::string> Expected =
            c.Text ? std::vector<std::string>{c.Text} : std::vector<std::string>{};
        // The whole list is compared, so a message sent twice fails just as a wrong text does. The
        // row with "Verify", Start, &Table and "rows" calls ReportVerifyStatus(Start, Table,
        // "rows") and must yield exactly "Verifying the table Customers - rows...".
        EXPECT_EQ(Sent([&] { Builders.at(c.Builder)(c.Kind, *c.Object, c.Extra); }), Expected);
    }
    // FixedText returns its word directly instead of sending a message, so it is checked without
    // Sent and without a session.
    EXPECT_EQ(TBVXLocalSessionManager::FixedText(true), "Fixed");
    EXPECT_EQ(TBVXLocalSessionManager::FixedText(false), "Not Fixed");
}

// Checks how the kind, the expression's type and the two flags combine into one text. The noun
// follows the object's actual type, though each is passed as a TBVXCompiledExpr: a statement, a
// procedure, or plain "expression" for the base type itself.
TEST_F(StatusMessages, ExecutionTextsNameTheWorkAndItsRowsAndSeconds) {
    // None of these three is executed. They serve to select the noun, while rows and time come
    // from the table.
    TBVXCatalogStatement Statement(nullptr);
    TBVXProcedureRoutine Procedure(nullptr);
    TBVXCompiledExpr Expression;
    // WithRows and WithTime say whether Rows and Milliseconds may appear in the text; the numbers
    // alone don't decide it, as 0 rows and 0 seconds are both printed when their flags are set.
    struct Case {
        TBVXCompiledExpr* Expr;
        int32_t Kind;
        int32_t Rows;
        bool WithRows;
        uint32_t Milliseconds;
        bool WithTime;
        const char* Text;
    };
    // A start text ignores rows and time even with both flags set. Without WithTime the row count
    // is left out too: 3 rows with WithRows set still end at "executed successfully". An
    // incomplete run without rows reads "and was stopped at" instead of "in". Seconds are
    // milliseconds divided by 1000 with no trailing zeros, so 16 gives 0.016, 1500 gives 1.5 and
    // 2000 gives 2. The largest count, 4294967295, must keep all ten digits as 4294967.295, which
    // a six-digit default format would round away. The row count is signed, so -1 is printed as it
    // is.
    const Case kCases[] = {
        {&Statement, BVX_STATUS_STARTED, 0, false, 0, false, "Executing the statement..."},
        {&Procedure, BVX_STATUS_STARTED, 5, true, 90, true, "Executing the procedure..."},
        {&Expression, BVX_STATUS_STARTED, 0, false, 0, false, "Executing the expression..."},
        {&Statement, BVX_STATUS_DONE, 3, true, 16, true,
         "The statement was executed successfully, 3 rows were affected in 0.016 seconds"},
        {&Statement, BVX_STATUS_DONE, 0, true, 0, true,
         "The statement was executed successfully, 0 rows were affected in 0 seconds"},
        {&Procedure, BVX_STATUS_DONE, 0, false, 1500, true,
         "The procedure was executed successfully in 1.5 seconds"},
        {&Procedure, BVX_STATUS_DONE, 0, false, 2000, true,
         "The procedure was executed successfully in 2 seconds"},
        {&Statement, BVX_STATUS_DONE, 3, true, 16, false,
         "The statement was executed successfully"},
        {&Statement, BVX_STATUS_INCOMPLETE, 7, true, 125, true,
         "The execution of the statement did not complete, 7 rows were affected in 0.125 seconds"},
        {&Procedure, BVX_STATUS_INCOMPLETE, 0, false, 1500, true,
         "The execution of the procedure did not complete and was stopped at 1.5 seconds"},
        {&Statement, BVX_STATUS_INCOMPLETE, 7, true, 125, false,
         "The execution of the statement did not complete"},
        // The milliseconds are unsigned: the largest count is about 49 days.
        {&Procedure, BVX_STATUS_DONE, 0, false, 4294967295u, true,
         "The procedure was executed successfully in 4294967.295 seconds"},
        {&Statement, BVX_STATUS_DONE, -1, true, 1, true,
         "The statement was executed successfully, -1 rows were affected in 0.001 seconds"},
    };
    // Each row here must have a text, because it is used both for the trace and as the one
    // expected message. Calls that send nothing are checked after the loop.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Sent([&] {
                      Session->ReportExecutionStatus(c.Kind, *c.Expr, c.Rows, c.WithRows,
                                                     c.Milliseconds, c.WithTime);
                  }),
                  std::vector<std::string>{c.Text});
    }
    // Kind 5 is none of the three statuses, so nothing may be sent even though both flags are set
    // and there are rows and time to report.
    EXPECT_TRUE(
        Sent([&] { Session->ReportExecutionStatus(5, Statement, 1, true, 1, true); }).empty());
}

// A numeric locale whose decimal separator is a comma, compiled by the C
// library's locale compiler into Folder; false when it cannot be made.
bool MakeCommaLocale(const std::string& Folder) {
    // Folder is joined to the file names without a separator, so it must already end in a slash.
    const std::string Source = Folder + "comma.def";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the locale compiler reads it. The definition covers numbers alone, as just
    // LC_NUMERIC is switched later.
    std::ofstream(Source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                             "grouping 3;3\nEND LC_NUMERIC\n";
    // With -c the compiler writes its output despite warnings, which are to be expected from a
    // source that leaves out the other categories. An output name containing a slash makes it
    // write to that directory rather than to the system's locale archive, so no special rights are
    // needed.
    const std::string Command =
        "localedef -c -i '" + Source + "' '" + Folder + "comma' >/dev/null 2>&1";
    (void)std::system(Command.c_str());
    // The exit status is no use here, since localedef also reports warnings through it. Looking
    // for the compiled file covers a missing tool and a failed compilation alike.
    return std::filesystem::exists(Folder + "comma/LC_NUMERIC");
}

// Switches the process's numeric locale, gathers the texts, restores the surroundings and only
// then asserts. Locale and environment belong to the whole process, so an early return in between
// would make other tests see commas where they expect points.
TEST_F(StatusMessages, SecondsFollowTheLocalesDecimalSeparator) {
    TNamedTempFolder Folder("bvxlocale");
    // With an empty path the definition and the compiled locale would be written to the current
    // directory.
    ASSERT_FALSE(Folder.Path.empty());
    // The skip leaves the test before the environment is touched, so there is nothing to restore.
    if (!MakeCommaLocale(Folder.Path)) GTEST_SKIP() << "no locale compiler";
    // The pointer is kept for its null check, which tells a variable that wasn't set from one set
    // to an empty string. Saved holds "" in both cases.
    const char* Previous = std::getenv("LOCPATH");
    // Copied now, because the memory getenv returns may change once setenv replaces the variable.
    const std::string Saved = Previous ? Previous : "";
    // The GNU C library looks for compiled locales in LOCPATH, so the name "comma" below resolves
    // to the directory just made. It must be set before setlocale is called.
    setenv("LOCPATH", Folder.Path.c_str(), 1);
    // The result is remembered instead of asserted at once, as ASSERT_TRUE would return from the
    // test with LOCPATH still pointing to the temporary folder.
    const bool Selected = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    TBVXCatalogStatement Statement(nullptr);
    TBVXProcedureRoutine Procedure(nullptr);
    std::vector<std::string> Texts;
    // If the locale couldn't be selected, Texts stays empty and the assertion after the clean-up
    // reports the failure.
    if (Selected) {
        // Two calls inside one Sent give two texts in calling order, covering both the "in" and
        // the "stopped at" wording.
        Texts = Sent([&] {
            Session->ReportExecutionStatus(BVX_STATUS_DONE, Statement, 3, true, 16, true);
            Session->ReportExecutionStatus(BVX_STATUS_INCOMPLETE, Procedure, 0, false, 1500, true);
        });
    }
    // "C" is the locale a program starts in, and the other tests here rely on its decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // A variable that was absent is removed again rather than set to an empty string, which would
    // leave the environment different from before.
    if (Previous)
        setenv("LOCPATH", Saved.c_str(), 1);
    else
        unsetenv("LOCPATH");
    // From here on the locale and LOCPATH are restored, so a fatal assertion may leave the test.
    ASSERT_TRUE(Selected);
    // The same 16 and 1500 milliseconds that give 0.016 and 1.5 elsewhere now give 0,016 and 1,5.
    // Neither reaches 1000 seconds, so the locale's thousands separator plays no part.
    EXPECT_EQ(Texts, (std::vector<std::string>{
                         "The statement was executed successfully, 3 rows were affected in 0,016 "
                         "seconds",
                         "The execution of the procedure did not complete and was stopped at 1,5 "
                         "seconds"}));
    // Back in the "C" locale the separator is a point again.
    EXPECT_EQ(Sent([&] {
                  // The same session gave 1,5 for 1500 milliseconds a moment ago, so this shows
                  // that the separator is not fixed when the session is created or at its first
                  // use.
                  Session->ReportExecutionStatus(BVX_STATUS_DONE, Procedure, 0, false, 1500, true);
              }),
              std::vector<std::string>{"The procedure was executed successfully in 1.5 seconds"});
}

}  // namespace
}  // namespace statusmessages_test
}  // namespace dbengine
