// The rows of the Configuration system tables as SQL reads them through real
// sessions: what an administrator and an ordinary user each see of users,
// roles, databases, stores and their grants, what the stores' secrets look
// like to each of them, and what modules and the session's migrator tell.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/tests/admin_world.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/storeheaders.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/cursor.h"
#include "tests/support/dbengine_query_world.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace systemtablerows_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// The rows of a SELECT run in Session, each value as text ("NULL" for none).
TRows Select(TAdminSession& Session, const std::string& Text) {
    // The statement is declared before the cursor, so the cursor is destroyed first. The values
    // are already text by then, so the result outlives both. A statement that yields no cursor
    // gives an empty TRows, which a caller cannot tell from a SELECT that found nothing.
    std::unique_ptr<TBVXStatementManager> Statement(Session.Database->PrepareStatement(Text));
    std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
    return Cursor ? TQueryWorld::Rows(*Cursor) : TRows{};
}

// Builds one small world for the tests: Bob holds Clerks, Carl holds Auditors, and three databases
// differ only in who may reach them. Tests count on these exact names and grants, so an object
// added here can change the expected rows of several tests at once.
class SystemTableRows : public ::testing::Test {
  protected:
    void SetUp() override {
        Admin = As("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        Admin->Run("CREATE USER Bob PASSWORD 'bobpw' DESCRIPTION 'Counter clerk'");
        Admin->Run("CREATE USER Carl PASSWORD 'carlpw'");
        Admin->Run("CREATE ROLE Clerks DESCRIPTION 'Front office'");
        Admin->Run("CREATE ROLE Auditors");
        Admin->Run("GRANT Clerks TO Bob");
        Admin->Run("GRANT Auditors TO Carl");
        Admin->Run("CREATE DATABASE Shop PATH '" + Folder.Path + "Shop' DESCRIPTION 'Sales'");
        Admin->Run("CREATE DATABASE Books PATH '" + Folder.Path + "Books'");
        // The revoke is what makes Books a test of roles. Shop keeps the grants it was created
        // with, and the expected rows show Select for Public among them. With that grant left on
        // Books, Bob would see it through Public and the grant to Clerks would prove nothing.
        Admin->Run("REVOKE ALL PRIVILEGES ON DATABASE Books FROM Public");
        Admin->Run("GRANT SELECT ON DATABASE Books TO Clerks");
        // Secret is granted only to a role Bob does not hold, so it must show in the
        // administrator's list of databases and be absent from Bob's.
        Admin->Run("CREATE DATABASE Secret PATH '" + Folder.Path + "Secret'");
        Admin->Run("REVOKE ALL PRIVILEGES ON DATABASE Secret FROM Public");
        Admin->Run("GRANT SELECT ON DATABASE Secret TO Auditors");
        Admin->Run("CREATE STORE Vault AS LOCAL PATH '" + Folder.Path + "Vault'");
        // USER Bob is here the login name kept in the store's definition, and it comes back in the
        // UserName column. The store carries two separate secrets, 'farpw' and 'encpw', so that a
        // test can follow each one on its own.
        Admin->Run(
            "CREATE STORE Far AS REMOTE HOST 'far.example' PORT 12010 USER Bob "
            "PASSWORD 'farpw' STORE Depot ENCRYPTED WITH PASSWORD 'encpw'");
    }

    // Each call makes a session of its own over the same folder, so what one session creates can
    // be read by another. The user must already exist, which is why SetUp creates Bob before a
    // test asks for him.
    std::unique_ptr<TAdminSession> As(const std::string& User, const std::string& Password) {
        return std::make_unique<TAdminSession>(Folder.Path, User, Password);
    }

    // Folder is declared before Admin because members are destroyed in reverse order: the session
    // goes while its folder object still exists. As() also reads Folder.Path, so the folder has to
    // be there first.
    TNamedTempFolder Folder{"bvxsysrows"};
    std::unique_ptr<TAdminSession> Admin;
};

// Each table's rows as the administrator and as Bob (a holder of Clerks)
// read them.
TEST_F(SystemTableRows, EachUserSeesTheRowsHisRightsAllow) {
    auto Bob = As("Bob", "bobpw");
    struct TCase {
        const char* Query;
        bool AsAdministrator;
        TRows Expected;
    };
    // Rows are compared in order, so each query that expects more than one row has an ORDER BY.
    // Where sizes tie, Name decides: Date and Integer both have 4 and come in that order. The
    // administrator's queries filter out Public or the built-in grantees where those rows are not
    // the point. The count of 2 for Public on StorePrivileges matches the two stores made in
    // SetUp.
    const TCase Cases[] = {
        {"SELECT Name, Description FROM Users ORDER BY Name",
         true,
         {{"Administrator", "Administrator User"},
          {"Bob", "Counter clerk"},
          {"Carl", "NULL"},
          {"System", "System User"}}},
        {"SELECT Name, Password FROM Users", false, {{"Bob", "bobpw"}}},
        {"SELECT Name FROM Roles WHERE Name <> 'Public' ORDER BY Name",
         true,
         {{"Administrators"}, {"Auditors"}, {"Clerks"}}},
        // Every user holds "Public" as well.
        {"SELECT Name, Description FROM Roles ORDER BY Name",
         false,
         {{"Clerks", "Front office"}, {"Public", "Public Role"}}},
        {"SELECT Name, GrantedTo, GrantedBy FROM UserRoles WHERE Name <> 'Public' "
         "ORDER BY GrantedTo",
         true,
         {{"Administrators", "Administrator", "System"},
          {"Clerks", "Bob", "Administrator"},
          {"Auditors", "Carl", "Administrator"}}},
        {"SELECT Name, GrantedTo FROM UserRoles ORDER BY Name",
         false,
         {{"Clerks", "Bob"}, {"Public", "Bob"}}},
        {"SELECT Name FROM Databases ORDER BY Name", true, {{"Books"}, {"Secret"}, {"Shop"}}},
        {"SELECT Name, Description FROM Databases ORDER BY Name",
         false,
         {{"Books", "NULL"}, {"Shop", "Sales"}}},
        {"SELECT Name, Privilege, GrantedTo FROM DatabasePrivileges WHERE Name = 'Books' "
         "AND GrantedTo <> 'Administrators' AND GrantedTo <> 'System' "
         "AND GrantedTo <> 'Administrator' ORDER BY Privilege",
         true,
         {{"Books", "Select", "Clerks"}}},
        {"SELECT Name, Privilege, GrantedTo FROM DatabasePrivileges ORDER BY Name, Privilege",
         false,
         {{"Books", "Select", "Clerks"}, {"Shop", "Select", "Public"}}},
        {"SELECT Name, Type FROM Stores ORDER BY Name",
         true,
         {{"Far", "Remote"}, {"Vault", "Local"}}},
        {"SELECT Name FROM StorePrivileges WHERE GrantedTo = 'Bob'", false, {}},
        {"SELECT Name, BinarySize FROM DataTypes WHERE Name IN ('Char', 'Boolean', 'SmallInt', "
         "'Integer', 'BigInt', 'Decimal', 'Timestamp', 'Date') ORDER BY BinarySize, Name",
         false,
         {{"Char", "0"},
          {"Boolean", "1"},
          {"SmallInt", "2"},
          {"Date", "4"},
          {"Integer", "4"},
          {"BigInt", "8"},
          {"Decimal", "8"},
          {"Timestamp", "8"}}},
        {"SELECT COUNT(*) FROM DataTypes", false, {{"34"}}},
        {"SELECT Name FROM Collations WHERE Name = 'ANSI'", false, {{"ANSI"}}},
        {"SELECT COUNT(*) FROM StorePrivileges WHERE GrantedTo = 'Public'", true, {{"2"}}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Query);
        TAdminSession& Reader = Case.AsAdministrator ? *Admin : *Bob;
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the trace
        // above names the query that failed.
        EXPECT_EQ(Select(Reader, Case.Query), Case.Expected);
    }
}

TEST_F(SystemTableRows, DatabasesShowTheirSettingsAndNeverTheBuiltInOnes) {
    const TRows Rows = Select(*Admin,
                              "SELECT Name, Path, InMemory, EncryptedCatalog, DefaultCollation, "
                              "CatalogVersion FROM Databases WHERE Name = 'Shop'");
    // A fatal check, since the lines below index Rows[0] and would read past the end of an empty
    // result.
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0][1], Folder.Path + "Shop");
    EXPECT_EQ(Rows[0][2], "FALSE");
    EXPECT_EQ(Rows[0][3], "FALSE");
    EXPECT_EQ(Rows[0][4], "ANSI");
    // The exact version is left open. Neither NULL nor 0 is enough to show that a real value was
    // read from the database's catalog.
    EXPECT_NE(Rows[0][5], "NULL");
    EXPECT_NE(Rows[0][5], "0");
    // COUNT(*) gives one row even when nothing matches, so the expected result is a row holding
    // "0" and not an empty TRows. The name is asked for in two spellings so that a difference in
    // case cannot hide a built-in database.
    EXPECT_EQ(Select(*Admin,
                     "SELECT COUNT(*) FROM Databases WHERE Name IN ('Configuration', "
                     "'configuration', '__Cursor__Cache')"),
              (TRows{{"0"}}));
    // Reading the version opened no database for good.
    EXPECT_EQ(Admin->Session->Config->Databases->FindDatabase("Shop", true)->Handle, 0);
}

// The credentials of a remote store stay with the administrators, although
// every user may see the store.
TEST_F(SystemTableRows, RemoteStoreCredentialsOnlyForAdministrators) {
    auto Bob = As("Bob", "bobpw");
    // Both readers run the same text, so any difference in the result comes from the reader's
    // rights and not from the query.
    const std::string Query =
        "SELECT Name, Path, Host, Port, UserName, Password, RemoteStore, Encrypted, "
        "EncryptionPassword FROM Stores WHERE Name = 'Far'";
    EXPECT_EQ(
        Select(*Admin, Query),
        (TRows{{"Far", "NULL", "far.example", "12010", "Bob", "farpw", "Depot", "TRUE", "encpw"}}));
    // Bob's row differs from the administrator's in two columns only, Password and
    // EncryptionPassword. Encrypted stays TRUE, so he can tell that the store is encrypted while
    // the password itself reads as NULL.
    EXPECT_EQ(
        Select(*Bob, Query),
        (TRows{{"Far", "NULL", "far.example", "12010", "Bob", "NULL", "Depot", "TRUE", "NULL"}}));
    // A local store fills Path and leaves Host NULL, the reverse of the remote store above. The
    // path is shown to Bob as well.
    EXPECT_EQ(Select(*Bob, "SELECT Name, Path, Host FROM Stores WHERE Name = 'Vault'"),
              (TRows{{"Vault", Folder.Path + "Vault", "NULL"}}));
}

// The tables for administrators refuse every other reader for lack of the
// Select privilege (not as tables that do not exist), however the table is
// reached; the statement is refused before it runs.
TEST_F(SystemTableRows, AdministratorOnlyTablesRefuseOthers) {
    auto Bob = As("Bob", "bobpw");
    for (const char* Table :
         {"Jobs", "LogEvents", "ServerSessions", "ServerSessionLocks", "ServerSessionStatistics"}) {
        // The second form hides the table in a subquery under Users, which Bob may read. A check
        // made only on the outermost table would let that one through.
        for (const std::string& Query :
             {std::string("SELECT * FROM ") + Table,
              std::string("SELECT COUNT(*) FROM Users WHERE Name IN (SELECT Name FROM ") + Table +
                  ")"}) {
            SCOPED_TRACE(Query);
            // Only PrepareStatement is called and Execute never is, so the error has to be raised
            // while the statement is being prepared.
            const TSqlError Error = SqlErrorOf([&] {
                std::unique_ptr<TBVXStatementManager> Statement(
                    Bob->Database->PrepareStatement(Query));
            });
            EXPECT_EQ(Error.Code, 503) << Error.Message;
            EXPECT_NE(Error.Message.find(Table), std::string::npos) << Error.Message;
        }
        // The administrator's count may be any number, so only the presence of its single row is
        // checked. This shows that the refusal above depends on the reader and not on the table.
        EXPECT_EQ(Select(*Admin, std::string("SELECT COUNT(*) FROM ") + Table).size(), 1u);
    }
    // A table that is not there is still reported as such.
    EXPECT_EQ(Bob->CodeOf("SELECT * FROM NoSuchTable"), 700);
    // Bob may read the tables open to everyone.
    EXPECT_EQ(Bob->CodeOf("SELECT * FROM Modules"), 0);
}

// The log lists the session's records; error records carry their code.
TEST_F(SystemTableRows, LogEventsListTheLogForAdministrators) {
    // This failing statement comes first because it produces the error record that the query below
    // looks for.
    EXPECT_NE(Admin->CodeOf("DROP USER Nobody"), 0);
    const TRows Errors = Select(*Admin,
                                "SELECT \"ErrorCode\", \"User\", Description FROM LogEvents "
                                "WHERE Category = 'Error'");
    bool Found = false;
    // The log may hold other errors too, so the loop searches for one row that has both the code
    // 401 and the user, instead of comparing the whole result.
    for (const auto& Row : Errors) Found = Found || (Row[0] == "401" && Row[1] == "Administrator");
    EXPECT_TRUE(Found) << ::testing::PrintToString(Errors);
    EXPECT_EQ(Select(*Admin,
                     "SELECT COUNT(*) FROM LogEvents WHERE Category <> 'Error' AND "
                     "\"ErrorCode\" IS NOT NULL"),
              (TRows{{"0"}}));
    // Keeps the check above from passing emptily: if the log held nothing but error records, no
    // other record could break the rule on ErrorCode.
    EXPECT_NE(Select(*Admin, "SELECT COUNT(*) FROM LogEvents WHERE Category = 'Information'"),
              (TRows{{"0"}}));
}

// A change made by another session shows at the next read.
TEST_F(SystemTableRows, AnotherSessionsChangeShowsAtTheNextRead) {
    auto Other = As("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    // This read before the change matters. It gives the session a chance to hold on to the old
    // list of users, so the next read proves that the change is picked up. The drop further down
    // tests the same in the other direction.
    EXPECT_EQ(Select(*Admin, "SELECT COUNT(*) FROM Users WHERE Name = 'Dora'"), (TRows{{"0"}}));
    Other->Run("CREATE USER Dora PASSWORD 'd' DESCRIPTION 'New'");
    EXPECT_EQ(Select(*Admin, "SELECT Description FROM Users WHERE Name = 'Dora'"),
              (TRows{{"New"}}));
    Other->Run("DROP USER Dora");
    EXPECT_EQ(Select(*Admin, "SELECT COUNT(*) FROM Users WHERE Name = 'Dora'"), (TRows{{"0"}}));
}

// A job's schedule shows in the columns its kind uses; the others stay NULL.
TEST_F(SystemTableRows, JobsShowTheirScheduleByKind) {
    // Body and From are joined around the schedule, so their blanks count: From begins and ends
    // with one, Body begins with one but ends without. ByDay, for example, becomes "CREATE JOB
    // ByDay RUN AS Bob FROM DATE ... MONTHLY ON DAY 10 OF Jan, Dec BETWEEN TIME ...".
    const std::string Body =
        " BETWEEN TIME '01:00:00' AND TIME '02:30:00' BEGIN SET STATUS MESSAGE TO 'x'; END";
    const std::string From = " RUN AS Bob FROM DATE '2026-01-01' TO DATE '2026-12-31' ";
    Admin->Run("CREATE JOB Weekly" + From + "WEEKLY ON Mon, Fri" + Body + " DESCRIPTION 'w'");
    Admin->Run("CREATE JOB ByDay" + From + "MONTHLY ON DAY 10 OF Jan, Dec" + Body);
    Admin->Run("CREATE JOB ByRule" + From + "MONTHLY ON LAST Fri OF Jul" + Body);
    // The weekly job fills Days alone. The two monthly jobs both fill Months, but "DAY 10" goes to
    // DayNumber while "LAST Fri" goes to DayOfMonth, so exactly one of those two columns is set
    // for each.
    EXPECT_EQ(
        Select(*Admin,
               "SELECT Name, Description, UserName, \"Type\", \"Interval\", \"Days\", "
               "DayNumber, DayOfMonth, \"Months\", LastRun FROM Jobs ORDER BY Name"),
        (TRows{
            {"ByDay", "NULL", "Bob", "Monthly", "NULL", "NULL", "10", "NULL", "Jan, Dec", "NULL"},
            {"ByRule", "NULL", "Bob", "Monthly", "NULL", "NULL", "NULL", "Last Fri", "Jul", "NULL"},
            {"Weekly", "w", "Bob", "Weekly", "NULL", "Mon, Fri", "NULL", "NULL", "NULL", "NULL"}}));
    const TRows Times =
        Select(*Admin, "SELECT StartDate, EndTime, Definition FROM Jobs WHERE Name = 'Weekly'");
    ASSERT_EQ(Times.size(), 1u);
    // These checks search for a part of the text, so they do not depend on how a date or time is
    // laid out as a whole.
    EXPECT_NE(Times[0][0].find("2026"), std::string::npos) << Times[0][0];
    EXPECT_NE(Times[0][1].find("02:30"), std::string::npos) << Times[0][1];
    EXPECT_NE(Times[0][2].find("SET STATUS MESSAGE"), std::string::npos) << Times[0][2];
}

// Backups, Updates and Files list the folder of the store set for each; a
// damaged file with the backup extension lists as a plain file.
TEST_F(SystemTableRows, StoreFoldersListTheirBackupsUpdatesAndFiles) {
    TBVXDatabaseManager* Shop = Admin->Session->OpenDatabase("Shop", LOCK_SHARED);
    {
        // The inner block destroys the statement while Shop is still open; CloseDatabase follows
        // only after that.
        std::unique_ptr<TBVXStatementManager> Create(
            Shop->PrepareStatement("CREATE TABLE Items (ID INTEGER, Name VARCHAR(20))"));
        Create->Execute();
    }
    Admin->Session->CloseDatabase(Shop);
    Admin->Run("PUBLISH DATABASE Shop");
    Admin->Run("BACKUP DATABASE Shop AS Monday TO STORE Vault DESCRIPTION 'Weekly'");
    Admin->Run("SAVE UPDATES FOR DATABASE Shop AS Changes TO STORE Vault");
    // Each temporary stream is closed at the end of its own line, so the contents are on disk
    // before any SELECT reads the folder. Vault already exists here because the backup above was
    // written to it; a file stream would not create the folder.
    std::ofstream(Folder.Path + "Vault/Junk.BVXBkp") << "not a backup at all";
    std::ofstream(Folder.Path + "Vault/notes.txt") << "notes";

    // The files are all in Vault by now, yet the three tables are empty, because no store has been
    // set for them. Rows appear only after the matching SET statement.
    for (const char* Table : {"Backups", "Updates", "Files"})
        EXPECT_EQ(Select(*Admin, std::string("SELECT * FROM ") + Table), TRows{}) << Table;

    Admin->Run("SET BACKUPS STORE TO Vault");
    // Junk gets its name from the file name without the extension, and every column that would
    // come from a header is NULL.
    EXPECT_EQ(Select(*Admin,
                     "SELECT Name, Description, DatabaseName, CreatedBy, IncludesCatalog, "
                     "NumTables, Tables FROM Backups ORDER BY Name"),
              (TRows{{"Junk", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
                     {"Monday", "Weekly", "Shop", "Administrator", "FALSE", "1", "Items"}}));
    // Size and creation time are present for the damaged file too, so both rows count.
    EXPECT_EQ(Select(*Admin,
                     "SELECT COUNT(*) FROM Backups WHERE Size > 0 AND CreatedOn IS "
                     "NOT NULL"),
              (TRows{{"2"}}));
    Admin->Run("SET UPDATES STORE TO Vault");
    EXPECT_EQ(Select(*Admin, "SELECT Name, DatabaseName, NumTables, Tables FROM Updates"),
              (TRows{{"Changes", "Shop", "1", "Items"}}));
    // Files lists whole file names with their extensions, and it includes the backup and update
    // files that the other two tables show by bare name.
    Admin->Run("SET FILES STORE TO Vault");
    EXPECT_EQ(Select(*Admin, "SELECT Name FROM Files ORDER BY Name"),
              (TRows{{"Changes.BVXUpd"}, {"Junk.BVXBkp"}, {"Monday.BVXBkp"}, {"notes.txt"}}));
    // A file that arrives later is there at the next read.
    std::ofstream(Folder.Path + "Vault/later.txt") << "x";
    EXPECT_EQ(Select(*Admin, "SELECT COUNT(*) FROM Files"), (TRows{{"5"}}));
}

// A backup or update file whose header reads but whose names do not fit the
// table's columns lists as a plain file; the SELECT does not fail.
TEST_F(SystemTableRows, HeadersWithNamesTooLongListAsPlainFiles) {
    Admin->Run("SET BACKUPS STORE TO Vault");
    Admin->Run("SET UPDATES STORE TO Vault");
    // No backup has been written in this test, so the folder must be made here; otherwise the
    // streams below would fail to open and write nothing.
    std::filesystem::create_directories(Folder.Path + "Vault");
    // Writes any header type that has SaveToStream. The header goes to memory first because its
    // length must stand in front of it in the file, as four bytes in the machine's own byte order.
    const auto Write = [&](const std::string& Name, const auto& Header) {
        TBVXMemoryStream Image;
        Header.SaveToStream(Image);
        std::ofstream Out(Folder.Path + "Vault/" + Name, std::ios::binary);
        const int32_t Length = Image.Size();
        Out.write(reinterpret_cast<const char*>(&Length), 4);
        Out.write(reinterpret_cast<const char*>(Image.Memory), Length);
    };
    TBVXBackupHeader Backup;
    // The session's own digest is put in so that the name's length is the only thing wrong with
    // the header.
    Backup.SignatureDigest.Assign(Admin->Session->Settings->SignatureDigest());
    Backup.DatabaseName = std::string(41, 'D');
    Backup.UserName = "Administrator";
    Write("Long.BVXBkp", Backup);
    // The same header is written again with only the database name changed. Since this file lists
    // in full, the NULLs for Long come from the 41 characters and from nothing else.
    Backup.DatabaseName = "Shop";
    Write("Fits.BVXBkp", Backup);
    TBVXUpdateHeader Update;
    Update.SignatureDigest.Assign(Admin->Session->Settings->SignatureDigest());
    Update.DatabaseName = "Shop";
    // Here the user name is too long and the database name fits. Both columns are still expected
    // as NULL: one bad name drops the whole header, not just its own column.
    Update.UserName = std::string(41, 'U');
    Write("Long.BVXUpd", Update);
    EXPECT_EQ(Select(*Admin, "SELECT Name, DatabaseName, CreatedBy FROM Backups ORDER BY Name"),
              (TRows{{"Fits", "Shop", "Administrator"}, {"Long", "NULL", "NULL"}}));
    EXPECT_EQ(Select(*Admin, "SELECT Name, DatabaseName, CreatedBy FROM Updates"),
              (TRows{{"Long", "NULL", "NULL"}}));
}

// The test migrator library held open by the test, so that its controls and
// the engine's instances share one copy of it.
class TMigratorLibrary {
  public:
    // Opening a library that is already loaded gives the same copy and raises its reference count,
    // so a control set here reaches the engine's instances. A failed dlopen leaves Handle null,
    // which the fixture's SetUp checks before any control is used.
    TMigratorLibrary() : Handle(dlopen(BVX_TEST_MODULE_MIGRATOR, RTLD_NOW)) {}
    ~TMigratorLibrary() {
        if (!Handle) return;
        // The controls live in the library, which may stay loaded after this object is gone.
        // Switching them off keeps one test's settings from leaking into the next.
        Set("BVXTestMigratorFullSource", false);
        Set("BVXTestMigratorParamKinds", false);
        dlclose(Handle);
    }
    // A copy would close the same handle a second time.
    TMigratorLibrary(const TMigratorLibrary&) = delete;
    TMigratorLibrary& operator=(const TMigratorLibrary&) = delete;

    // Handle must not be null, and Control must name an exported function that takes one byte,
    // because the cast is not checked.
    void Set(const char* Control, bool On) {
        reinterpret_cast<void (*)(uint8_t)>(dlsym(Handle, Control))(On ? 1 : 0);
    }
    int32_t OpenInstances() {
        return reinterpret_cast<int32_t (*)()>(dlsym(Handle, "BVXTestInstances"))();
    }

    void* Handle;
};

class ModuleTableRows : public SystemTableRows {
  protected:
    void SetUp() override {
        SystemTableRows::SetUp();
        // A fatal failure in SetUp makes the framework skip the test body, so no test calls Set or
        // OpenInstances on a null handle.
        ASSERT_NE(Library.Handle, nullptr);
        Admin->Run("CREATE MODULE FilterMod PATH '" BVX_TEST_MODULE_FILTER
                   "' DESCRIPTION 'Strips tags'");
        Admin->Run("CREATE MODULE GenMod PATH '" BVX_TEST_MODULE_WORDGEN "'");
        Admin->Run("CREATE MODULE MigMod PATH '" BVX_TEST_MODULE_MIGRATOR "'");
        // A module whose library went away after it was made.
        std::filesystem::copy_file(BVX_TEST_MODULE_FILTER, Folder.Path + "libgone.so");
        // The library is still present while the module is created and is removed only afterwards,
        // which leaves a valid entry whose file cannot be loaded.
        Admin->Run("CREATE MODULE Lost PATH '" + Folder.Path + "libgone.so'");
        std::filesystem::remove(Folder.Path + "libgone.so");
        Admin->Run("CREATE TEXT FILTER Html TYPE 'html' MODULE FilterMod DESCRIPTION 'Pages'");
        Admin->Run("CREATE WORD GENERATOR Words MODULE GenMod");
        Admin->Run("CREATE MIGRATOR Legacy MODULE MigMod DESCRIPTION 'Old system'");
    }

    // Every module of Reader's configuration is let go again.
    static void ExpectModulesUnloaded(TAdminSession& Reader) {
        // The load state is looked up in the configuration of the session passed in, so callers
        // hand over the session that did the reading. Checking another one would say nothing about
        // that read.
        TBVXModules& Modules = *Reader.Config().Modules;
        for (int32_t i = 0; i < Modules.Count; ++i) {
            SCOPED_TRACE(Modules.Item(i)->Name);
            EXPECT_EQ(Modules.Item(i)->LibraryHandle, nullptr);
            EXPECT_EQ(Modules.Item(i)->UseCount, 0);
        }
    }

    TMigratorLibrary Library;
};

// Each module is loaded for its row and let go after it; one whose library
// cannot be loaded still has its row, without what only the library tells.
TEST_F(ModuleTableRows, ModulesShowWhatTheirLibrariesTell) {
    auto Bob = As("Bob", "bobpw");
    // The Lost row keeps its name and path, which come from the configuration, and loses Type and
    // CharacterSet, which the library would have to tell. FileVersion and FileDescription are NULL
    // even for the modules that load.
    EXPECT_EQ(
        Select(*Bob,
               "SELECT Name, Description, FilePath, FileVersion, FileDescription, \"Type\", "
               "CharacterSet FROM Modules ORDER BY Name"),
        (TRows{
            {"FilterMod", "Strips tags", BVX_TEST_MODULE_FILTER, "NULL", "NULL", "Text Filter",
             "ANSI"},
            {"GenMod", "NULL", BVX_TEST_MODULE_WORDGEN, "NULL", "NULL", "Word Generator", "ANSI"},
            {"Lost", "NULL", Folder.Path + "libgone.so", "NULL", "NULL", "NULL", "NULL"},
            {"MigMod", "NULL", BVX_TEST_MODULE_MIGRATOR, "NULL", "NULL", "Migrator", "ANSI"}}));
    ExpectModulesUnloaded(*Bob);
    EXPECT_EQ(Library.OpenInstances(), 0);
}

TEST_F(ModuleTableRows, FiltersGeneratorsAndMigratorsNameTheirModules) {
    auto Bob = As("Bob", "bobpw");
    const struct {
        const char* Query;
        TRows Expected;
    } Cases[] = {
        {"SELECT Name, Description, \"Type\", ModuleName FROM TextFilters",
         {{"Html", "Pages", "html", "FilterMod"}}},
        // The built-in generator has no module.
        {"SELECT Name, ModuleName FROM WordGenerators ORDER BY Name",
         {{"Default", "NULL"}, {"Words", "GenMod"}}},
        {"SELECT Name, Description, ModuleName FROM Migrators",
         {{"Legacy", "Old system", "MigMod"}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Query);
        EXPECT_EQ(Select(*Bob, Case.Query), Case.Expected);
        // The administrator must get the same rows as Bob, so these tables are not filtered by the
        // reader's rights.
        EXPECT_EQ(Select(*Admin, Case.Query), Case.Expected);
    }
}

// The migrator tables read the migrator the session set, through its
// module, which is let go again after each reading.
TEST_F(ModuleTableRows, MigratorTablesReadTheSessionsMigrator) {
    auto Bob = As("Bob", "bobpw");
    // With no migrator set, all five tables are readable and empty; that is not an error.
    const char* const Tables[] = {"MigratorParams", "MigratorTables", "MigratorViews",
                                  "MigratorFunctions", "MigratorProcedures"};
    for (const char* Table : Tables)
        EXPECT_EQ(Select(*Bob, std::string("SELECT * FROM ") + Table), TRows{}) << Table;

    Library.Set("BVXTestMigratorFullSource", true);
    Bob->Run("SET MIGRATOR TO Legacy");
    const struct {
        const char* Table;
        TRows Expected;
    } Cases[] = {
        {"MigratorTables", {{"Customers"}, {"Orders"}}},
        {"MigratorViews", {{"Big"}}},
        {"MigratorFunctions", {{"Twice"}}},
        {"MigratorProcedures", {{"Scale"}}},
        {"MigratorParams", {{"Delivered"}, {"FailAt"}, {"Label"}, {"Rows"}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Table);
        EXPECT_EQ(Select(*Bob, std::string("SELECT Name FROM ") + Case.Table + " ORDER BY Name"),
                  Case.Expected);
        // Checked inside the loop, so a reading that leaves an instance or a module behind is
        // pinned to its own table and not found only at the end.
        EXPECT_EQ(Library.OpenInstances(), 0);
        ExpectModulesUnloaded(*Bob);
    }
    // Another migrator set: its rows come at the next read.
    Library.Set("BVXTestMigratorFullSource", false);
    // The same name is set again after the library's answer was changed. The functions and
    // parameters listed a moment ago must be gone, so rows from the first SET may not be kept.
    Bob->Run("SET MIGRATOR TO Legacy");
    EXPECT_EQ(Select(*Bob, "SELECT Name FROM MigratorFunctions"), TRows{});
    EXPECT_EQ(Select(*Bob, "SELECT Name FROM MigratorParams"), TRows{});
}

// One parameter of each kind: the columns that describe its type, its mode
// and its value as text; OrdinalPos stays NULL.
TEST_F(ModuleTableRows, MigratorParamsDescribeEachParameter) {
    Library.Set("BVXTestMigratorParamKinds", true);
    Admin->Run("SET MIGRATOR TO Legacy");
    // Each type fills only the columns that apply to it. Length shows for VarChar (30) and VarByte
    // (8) but not for CLOB, Collation for the two character types, Precision for Float (16) and
    // Decimal (19). Scale is 2 for Decimal and 0, not NULL, for SmallInt and BigInt. Level also
    // covers an unknown mode and a missing default.
    EXPECT_EQ(
        Select(*Admin,
               "SELECT Name, Mode, \"Type\", \"Collation\", \"Length\", \"Precision\", \"Scale\", "
               "DefaultValue, OrdinalPos FROM MigratorParams ORDER BY Name"),
        (TRows{{"Level", "Unknown", "SmallInt", "NULL", "NULL", "NULL", "0", "NULL", "NULL"},
               {"Notes", "In", "CLOB", "ANSI", "NULL", "NULL", "NULL", "note", "NULL"},
               {"Rate", "Out", "Float", "NULL", "NULL", "16", "NULL", "2.5", "NULL"},
               {"Share", "InOut", "Decimal", "NULL", "NULL", "19", "2", "12.34", "NULL"},
               {"Stamp", "In", "VarByte", "NULL", "8", "NULL", "NULL", "0102", "NULL"},
               {"Title", "In", "VarChar", "ANSI", "30", "NULL", "NULL", "Report", "NULL"},
               {"Total", "In", "BigInt", "NULL", "NULL", "NULL", "0", "7", "NULL"}}));
    EXPECT_EQ(Library.OpenInstances(), 0);
}

// A migrator dropped by another session after this one set it: its tables
// fail with 401 and nothing stays loaded.
TEST_F(ModuleTableRows, MigratorTablesOfADroppedMigratorFail) {
    auto Bob = As("Bob", "bobpw");
    Bob->Run("SET MIGRATOR TO Legacy");
    // A successful read before the drop shows that the migrator worked in this session, so the
    // failures below are due to the drop alone.
    EXPECT_EQ(Select(*Bob, "SELECT COUNT(*) FROM MigratorTables"), (TRows{{"2"}}));
    Admin->Run("DROP MIGRATOR Legacy");
    for (const char* Table : {"MigratorTables", "MigratorParams"}) {
        // The whole Select is wrapped, so the error may come from preparing or from running the
        // statement.
        const TSqlError Error =
            SqlErrorOf([&] { Select(*Bob, std::string("SELECT * FROM ") + Table); });
        EXPECT_EQ(Error.Code, 401) << Table << ": " << Error.Message;
        EXPECT_NE(Error.Message.find("Legacy"), std::string::npos) << Error.Message;
    }
    // The failed reads must clean up as well as successful ones do.
    ExpectModulesUnloaded(*Bob);
    EXPECT_EQ(Library.OpenInstances(), 0);
}

}  // namespace
}  // namespace systemtablerows_test
}  // namespace dbengine::testing
