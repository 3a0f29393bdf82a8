// The SQL driver run as a user runs it, on a fresh configuration folder in a
// temporary directory: statements from a file and from standard input, the
// delimiter and procedure bodies, every command, the output form, failures
// that let the run go on, the exit statuses, the login options and --echo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/tests/run_sql_runner.h"

namespace runsql::testing {
namespace run_sql_test {
namespace {

// Drives the SQL driver end to end and compares its standard output, standard error and exit
// status with fixed texts. Each test gets a fresh temporary folder; runs inside one test share the
// configuration folder below it, so a database, user or row made by one run is there for the next.
// The current database and the login are not carried over and must be given again for each run.
// Tests that need a table call MakeSales first. Status 0 means that nothing failed, 1 that a
// statement or command failed and the run went on, 2 that the run ended before its input was
// executed.
class RunSqlDriver : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no run starts with paths
    // built on an empty folder name.
    void SetUp() override { ASSERT_FALSE(Folder.Path.empty()); }

    // The same path for the whole test: this is what lets a second run find what the first one
    // stored.
    std::string Config() const { return Folder / "config"; }
    // The driver on the test's configuration, Input on standard input.
    TSqlRun Run(const std::string& Input, std::vector<std::string> Args = {}) {
        // Args is a copy, and the option goes in front, so the caller's own options and script
        // name keep their order after it.
        Args.insert(Args.begin(), {"--config", Config()});
        return RunSql(Args, Input, Folder);
    }
    // A database Sales with the table Items (Code primary key, Name, Price),
    // made by one run that must succeed.
    void MakeSales() {
        // The .database line holds for this run only. Tests that work on Items therefore pass
        // --database Sales or give the command again.
        const TSqlRun Made = Run(
            "CREATE DATABASE Sales PATH '" + (Folder / "sales") +
            "';\n"
            ".database Sales\n"
            "CREATE TABLE Items (Code INTEGER NOT NULL, Name VARCHAR(20), Price DECIMAL(10,2),\n"
            "  CONSTRAINT PK PRIMARY KEY (Code));\n");
        // The output is attached because a failed statement is reported on standard output, not
        // only on standard error.
        ASSERT_EQ(Made.Status, 0) << Made.Out << Made.Err;
    }

    // GoogleTest builds a new fixture object for each test, so databases of the same name in
    // different tests don't meet.
    TSqlTempFolder Folder;
};

TEST_F(RunSqlDriver, RunsStatementsAndPrintsRowsInTheStableForm) {
    MakeSales();
    // The UPDATE has no WHERE and counts both rows, although NULL * 2 leaves Ink's price NULL.
    // Pen's price becomes 1.5 * 2 and is printed as 3, without the zeros of DECIMAL(10,2).
    const TSqlRun R =
        Run("INSERT INTO Items (Code, Name, Price) VALUES (1, 'Pen', 1.5);\n"
            "INSERT INTO Items (Code, Name) VALUES (2, 'Ink');\n"
            "UPDATE Items SET Price = Price * 2;\n"
            "SELECT Code, Name, Price FROM Items ORDER BY Code;\n"
            "SELECT Name FROM Items WHERE Code > 5;\n",
            {"--database", "Sales"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    // The whole output is compared, so a line too many fails as well. A query that finds nothing
    // still prints its column header before the count.
    EXPECT_EQ(R.Out,
              "OK (1 rows affected)\n"
              "OK (1 rows affected)\n"
              "OK (2 rows affected)\n"
              "Code | Name | Price\n"
              "1 | Pen | 3\n"
              "2 | Ink | NULL\n"
              "(2 rows)\n"
              "Name\n"
              "(0 rows)\n");
    EXPECT_EQ(R.Err, "");
}

TEST_F(RunSqlDriver, AFailureIsPrintedWithItsCodeAndTheRunGoesOn) {
    MakeSales();
    // Three kinds of failure in a row: a duplicate primary key, a syntax error and an unknown
    // table. The good statements around them show that the run carries on.
    const TSqlRun R =
        Run("INSERT INTO Items (Code, Name) VALUES (1, 'Pen');\n"
            "INSERT INTO Items (Code, Name) VALUES (1, 'Again');\n"
            "SELEKT * FROM Items;\n"
            "SELECT Name FROM Missing;\n"
            "SELECT Name FROM Items;\n",
            {"--database", "Sales"});
    EXPECT_EQ(R.Status, 1);
    std::vector<std::string> Lines;
    // Splits at the newlines and drops them: "ab\ncd\n" gives "ab" and "cd", and Start then equals
    // the size, so the final newline adds no empty line.
    for (size_t Start = 0, End; Start < R.Out.size(); Start = End + 1) {
        End = R.Out.find('\n', Start);
        Lines.push_back(R.Out.substr(Start, End - Start));
    }
    // One line for the INSERT, three errors, then header, row and count make seven. The assertion
    // is fatal because the fixed indexes below would otherwise read past the end.
    ASSERT_EQ(Lines.size(), 7u) << R.Out;
    EXPECT_EQ(Lines[0], "OK (1 rows affected)");
    for (size_t i : {1, 2, 3}) {
        SCOPED_TRACE(i);
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with". The same idiom is used in the tests below.
        EXPECT_EQ(Lines[i].rfind("ERROR ", 0), 0u) << Lines[i];
    }
    EXPECT_EQ(Lines[2].rfind("ERROR 700: ", 0), 0u) << "a compile error";
    EXPECT_EQ(Lines[3].rfind("ERROR 700: ", 0), 0u) << "a missing table, found when compiling";
    EXPECT_NE(Lines[3].find("Missing"), std::string::npos);
    EXPECT_EQ(Lines[4], "Name");
    // Pen is the only row, so the INSERT refused for its duplicate key left nothing behind.
    EXPECT_EQ(Lines[5], "Pen");
    EXPECT_EQ(Lines[6], "(1 rows)");
}

TEST_F(RunSqlDriver, ReadsAFileOrStandardInputAndKeepsTheConfiguration) {
    // The script opens with a comment line, which must produce no output of its own: a single OK
    // line is expected for the file.
    const std::string Script = Folder.Write("make.sql",
                                            "-- a database made from a file\n"
                                            "CREATE DATABASE Files PATH '" +
                                                (Folder / "files") + "';\n");
    // Standard input holds a query on a table that doesn't exist. Had it been read, there would be
    // an error line and status 1.
    const TSqlRun FromFile = Run("SELECT 1 FROM Nowhere;\n", {Script});
    EXPECT_EQ(FromFile.Status, 0) << FromFile.Out << FromFile.Err;
    EXPECT_EQ(FromFile.Out, "OK (0 rows affected)\n") << "the file, not standard input";
    // The first run creates the configuration file itself; the test prepares nothing in that
    // folder.
    EXPECT_TRUE(std::filesystem::exists(Config() + "/BVXConfig.BVXCfg"));

    // A later run on the same folder finds the database.
    const TSqlRun Later =
        Run("CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (7);\nSELECT A FROM T;\n",
            {"--database", "Files"});
    EXPECT_EQ(Later.Status, 0) << Later.Out << Later.Err;
    EXPECT_EQ(Later.Out, "OK (0 rows affected)\nOK (1 rows affected)\nA\n7\n(1 rows)\n");
}

TEST_F(RunSqlDriver, ProcedureBodiesAreWrittenAfterANewDelimiterAndCalledWithValues) {
    MakeSales();
    // The body contains semicolons, so with the usual delimiter the procedure would be cut at its
    // first one. With // in force, only the END line closes it. The first call passes NULL in the
    // places of the OUT parameters, the second leaves them out; both forms must work, with or
    // without a closing semicolon.
    const TSqlRun R =
        Run("INSERT INTO Items (Code, Name, Price) VALUES (1, 'Pen', 1.5);\n"
            "INSERT INTO Items (Code, Name, Price) VALUES (2, 'Ink', 4);\n"
            ".delimiter //\n"
            "CREATE PROCEDURE Dearer (IN MinPrice DECIMAL(10,2), IN Note VARCHAR(10),\n"
            "                         OUT Found INTEGER, OUT Said VARCHAR(20))\n"
            "BEGIN\n"
            "  DECLARE c CURSOR WITH RETURN FOR s;\n"
            "  PREPARE s FROM 'SELECT Code, Name FROM Items WHERE Price > ? ORDER BY Code';\n"
            "  OPEN c USING MinPrice;\n"
            "  SET Found = ROWCOUNT(c);\n"
            "  SET Said = Note || '!';\n"
            "END //\n"
            ".delimiter ;\n"
            ".call Dearer(2, 'it''s', NULL, NULL);\n"
            ".call Dearer(0.5, NULL)\n",
            {"--database", "Sales"});
    EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
    // Each call prints the cursor's rows, then the OUT parameters, then OK. With MinPrice 2 only
    // Ink at 4 qualifies, so Found is 1; with 0.5 both rows do, so Found is 2. The doubled quote
    // in the argument arrives as one, and NULL || '!' stays NULL.
    EXPECT_EQ(R.Out,
              "OK (1 rows affected)\n"
              "OK (1 rows affected)\n"
              "OK\n"
              "OK (0 rows affected)\n"
              "OK\n"
              "Code | Name\n"
              "2 | Ink\n"
              "(1 rows)\n"
              "Found = 1\n"
              "Said = it's!\n"
              "OK\n"
              "Code | Name\n"
              "1 | Pen\n"
              "2 | Ink\n"
              "(2 rows)\n"
              "Found = 2\n"
              "Said = NULL\n"
              "OK\n");
}

TEST_F(RunSqlDriver, TransactionCommandsWorkOnTheCurrentDatabase) {
    MakeSales();
    // Three transactions: one rolled back, one started with a table name, one committed with NO
    // FLUSH in mixed case and with two blanks between the words. The last .commit has no
    // transaction to end and is the one expected failure.
    const TSqlRun R =
        Run(".start\n"
            "INSERT INTO Items (Code, Name) VALUES (1, 'Gone');\n"
            ".rollback\n"
            ".start Items\n"
            "INSERT INTO Items (Code, Name) VALUES (2, 'Kept');\n"
            ".commit\n"
            ".start\n"
            "INSERT INTO Items (Code, Name) VALUES (3, 'Also kept');\n"
            ".commit No  Flush\n"
            "SELECT Code, Name FROM Items;\n"
            ".commit\n",
            {"--database", "Sales"});
    EXPECT_EQ(R.Status, 1);
    // Cuts the output at the last ERROR. An earlier error would remain in the first part and break
    // the comparison. Row 1 is missing from the result because of the rollback.
    EXPECT_EQ(R.Out.substr(0, R.Out.rfind("ERROR")),
              "OK\nOK (1 rows affected)\nOK\n"
              "OK\nOK (1 rows affected)\nOK\n"
              "OK\nOK (1 rows affected)\nOK\n"
              "Code | Name\n2 | Kept\n3 | Also kept\n(2 rows)\n");
    EXPECT_EQ(R.Out.substr(R.Out.rfind("ERROR")).rfind("ERROR 404: Transaction error: ", 0), 0u)
        << "a commit without a transaction";
}

TEST_F(RunSqlDriver, TheDatabaseCommandSwitchesTheCurrentDatabase) {
    MakeSales();
    // No --database is given here, so the first SELECT runs against the configuration. The name
    // may be quoted and followed by a semicolon.
    const TSqlRun R =
        Run("SELECT Code FROM Items;\n"
            ".database \"Sales\";\n"
            "SELECT Code FROM Items;\n"
            ".database Nowhere\n"
            "SELECT Code FROM Items;\n");
    EXPECT_EQ(R.Status, 1);
    // The OK of the .database command, followed by the empty result of the SELECT after it.
    const std::string Rows = "OK\nCode\n(0 rows)\n";
    ASSERT_EQ(R.Out.rfind("ERROR 700: ", 0), 0u) << "no table Items in the configuration";
    // Skips the rest of the first error line, since only its code is checked and not its wording.
    const size_t AfterFirst = R.Out.find('\n') + 1;
    EXPECT_EQ(R.Out.substr(AfterFirst, Rows.size()), Rows);
    const std::string Rest = R.Out.substr(AfterFirst + Rows.size());
    EXPECT_EQ(Rest.rfind("ERROR 401: ", 0), 0u) << "a missing database";
    // The query after the failed switch still finds Items, so a refused .database must leave the
    // current database alone.
    EXPECT_EQ(Rest.substr(Rest.find('\n') + 1), "Code\n(0 rows)\n")
        << "the former database stays current";
}

TEST_F(RunSqlDriver, CommandErrorsAreReportedAndTheQuitCommandEndsTheInput) {
    MakeSales();
    struct Case {
        const char* command;
        const char* start;  // the start of its error line
    };
    // Malformed commands expect 9999, while well-formed ones that name something missing expect
    // 401. Where the text after the code is left out of the table, it is not checked.
    const Case kCases[] = {
        {".frobnicate", "ERROR 9999: unknown command .frobnicate"},
        {".call Nowhere(1)", "ERROR 401: "},
        {".call", "ERROR 9999: the procedure's name is missing"},
        {".call p(1,", "ERROR 9999: "},
        {".start Nowhere", "ERROR 401: "},
        {".start a,,b", "ERROR 9999: "},
        {".commit now", "ERROR 9999: .commit takes nothing or NO FLUSH"},
        {".commit no flush now", "ERROR 9999: .commit takes nothing or NO FLUSH"},
        {".rollback now", "ERROR 9999: .rollback takes no argument"},
        {".database", "ERROR 9999: .database needs one database name"},
        {".database a, b", "ERROR 9999: .database needs one database name"},
        {".delimiter", "ERROR 9999: .delimiter needs a text without blanks"},
    };
    std::string Input;
    // No semicolons are added: the end of the line is enough to end a command.
    for (const Case& c : kCases) Input += std::string(c.command) + "\n";
    // If the driver read on after .quit, the SELECT would add output and the final check on Start
    // would fail.
    const TSqlRun R = Run(Input + ".quit\nSELECT 1 FROM Items;\n", {"--database", "Sales"});
    EXPECT_EQ(R.Status, 1);
    size_t Start = 0;
    // Walks the output in step with the table, one line per command in the same order. The fatal
    // check on End comes before End + 1 is used, since npos + 1 would wrap to 0.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.command);
        const size_t End = R.Out.find('\n', Start);
        ASSERT_NE(End, std::string::npos) << R.Out;
        const std::string Line = R.Out.substr(Start, End - Start);
        EXPECT_EQ(Line.rfind(c.start, 0), 0u) << Line;
        Start = End + 1;
    }
    EXPECT_EQ(Start, R.Out.size()) << "nothing after .quit: " << R.Out.substr(Start);
}

TEST_F(RunSqlDriver, EchoShowsEachStatementAndCommandAsRead) {
    // The input has a comment, a statement over two lines and an empty line, to show which parts
    // are echoed and how.
    const TSqlRun R =
        Run("-- not echoed\n"
            "CREATE DATABASE Echo\n"
            "  PATH '" +
                (Folder / "echo") +
                "' ;\n"
                "\n"
                ".database Echo;\n",
            {"--echo"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    // Each line of a statement gets its own "> ", with indentation and the blank before the
    // semicolon kept. The comment and the empty line are not echoed, and each echo comes before
    // its result.
    EXPECT_EQ(R.Out, "> CREATE DATABASE Echo\n>   PATH '" + (Folder / "echo") +
                         "' ;\n"
                         "OK (0 rows affected)\n"
                         "> .database Echo;\n"
                         "OK\n");
}

TEST_F(RunSqlDriver, LoginAndUsageFailuresEndWithStatusTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after --config unless noConfig
        // Set for most --server cases: a configuration folder together with a server is an error
        // of its own and would hide the one being tested.
        bool noConfig;
        const char* err;  // a text that standard error holds
    };
    // The bytes C4 80 are valid UTF-8 for a letter that Windows-1252 lacks, so that case fails in
    // the conversion, with 1011, and not as a wrong login.
    const Case kCases[] = {
        {"wrong password", {"--password", "wrong"}, false, "ERROR 501: "},
        {"unknown user", {"--user", "Nobody", "--password", "x"}, false, "ERROR 501: "},
        {"another user without a password", {"--user", "Administrator"}, false, "ERROR 501: "},
        {"missing database", {"--database", "Nowhere"}, false, "ERROR 401: "},
        {"no configuration folder", {}, true, "usage:"},
        {"an option without its value", {"--user"}, false, "usage:"},
        {"an unknown option", {"--fast"}, false, "usage:"},
        {"two input files", {"a.sql", "b.sql"}, false, "usage:"},
        {"a missing input file",
         {"/nonexistent/run.sql"},
         false,
         "cannot read /nonexistent/run.sql: No such file or directory"},
        {"an unknown encoding", {"--encoding", "latin-9"}, false, "usage:"},
        {"a user name the code page lacks", {"--user", "\xC4\x80"}, false, "ERROR 1011: "},
        {"a folder and a server", {"--server", "127.0.0.1:12010"}, false, "exclude each other"},
        {"a server without a port", {"--server", "127.0.0.1"}, true, "usage:"},
        {"a server port out of range", {"--server", "127.0.0.1:70000"}, true, "usage:"},
        {"encryption without a server", {"--encrypted"}, false, "need --server"},
        {"a compression level above 9",
         {"--server", "127.0.0.1:1", "--compression", "10"},
         true,
         "usage:"},
        // Nothing listens on port 1 of the loopback address.
        {"a server that is not there", {"--server", "127.0.0.1:1"}, true, "ERROR 1100: "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        if (!c.noConfig) args.insert(args.begin(), {"--config", Config()});
        // Calls RunSql directly because Run would add --config each time. The query would print an
        // error on standard output if it were executed, so empty output shows that the run stopped
        // before its input.
        const TSqlRun R = RunSql(args, "SELECT 1 FROM Nowhere;\n", Folder);
        EXPECT_EQ(R.Status, 2);
        EXPECT_EQ(R.Out, "") << "nothing on standard output";
        EXPECT_NE(R.Err.find(c.err), std::string::npos) << R.Err;
    }

    // Help that was asked for is a success with status 0, yet its text goes to standard error like
    // the usage text after a wrong option.
    const TSqlRun Help = RunSql({"--help"}, "", Folder);
    EXPECT_EQ(Help.Status, 0);
    EXPECT_EQ(Help.Out, "");
    // Looks for words, not for the whole text, so the help can be reworded around them. One phrase
    // in the second list spans a line break with its indentation, so rewrapping that passage needs
    // a change here too.
    for (const char* Named :
         {"usage:", ".database", ".start", ".commit", ".rollback", ".call", ".delimiter", ".quit",
          "--echo", "--user", "--password", "--encoding", "utf-8", "windows-1252", "1011",
          "--server", "--encrypted", "--compression"})
        EXPECT_NE(Help.Err.find(Named), std::string::npos) << Named;
    // The input reader's rules, and hints for users of other SQL shells.
    for (const char* Named : {"byte-order mark", "quoted\n  identifier", "RANGE 2 TO 4", "IS NULL",
                              "at most 40 characters"})
        EXPECT_NE(Help.Err.find(Named), std::string::npos) << Named;
}

// The engine's text is Windows-1252: a UTF-8 terminal's text is converted on
// the way in and out, so a letter counts once and case mapping gives UTF-8;
// a character the code page lacks is refused before the engine sees it.
TEST_F(RunSqlDriver, TextIsConvertedBetweenTheTerminalsEncodingAndTheEnginesCodePage) {
    MakeSales();
    // Seven bytes in UTF-8 but six letters, which tells a length counted in bytes from one counted
    // in characters: with " city" added the expected length is 11.
    const std::string Zurich = "Z\xC3\xBCrich";  // UTF-8
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string out;
    };
    // The cases run in order on the same database. The second renames the only row, and the others
    // select just literals, so they don't depend on its name. In the last case FF can't occur in
    // UTF-8 and is reported as the replacement character EF BF BD; the query after the two
    // refusals still runs.
    const Case kCases[] = {
        {"UTF-8 by default",
         {},
         "SELECT UPPER('\xC3\x84pfel'), LENGTH('" + Zurich +
             " city'), '\xE2\x82\xAC' FROM Items;\n",
         "Expression | Expression1 | Expression2\n\xC3\x84PFEL | 11 | \xE2\x82\xAC\n(1 rows)\n"},
        {"stored and found again",
         {"--encoding", "UTF-8"},
         "UPDATE Items SET Name = '" + Zurich +
             "';\n"
             "SELECT Name, LENGTH(Name) FROM Items WHERE Name = '" +
             Zurich + "';\n",
         "OK (1 rows affected)\nName | Expression\n" + Zurich + " | 6\n(1 rows)\n"},
        {"Windows-1252 terminals pass bytes unchanged",
         {"--encoding", "windows-1252"},
         "SELECT UPPER('\xE4pfel'), LENGTH('Z\xFCrich') FROM Items;\n",
         "Expression | Expression1\n\xC4PFEL | 6\n(1 rows)\n"},
        {"a character the code page lacks",
         {},
         "SELECT '\xC4\x80' FROM Items;\nSELECT 'a\xFF' FROM Items;\nSELECT 'ok' FROM Items;\n",
         "ERROR 1011: An error occurred with the value \xC4\x80 (A conversion error occurred)\n"
         "ERROR 1011: An error occurred with the value \xEF\xBF\xBD (A conversion error "
         "occurred)\n"
         "Expression\nok\n(1 rows)\n"},
    };
    // Items must hold exactly one row, because the queries on literals print one line for each row
    // of the table.
    ASSERT_EQ(
        Run("INSERT INTO Items (Code, Name) VALUES (1, 'Pen');\n", {"--database", "Sales"}).Status,
        0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--database", "Sales"});
        const TSqlRun R = Run(c.input, args);
        EXPECT_EQ(R.Out, c.out);
        // The expected status follows from the expected output: 1 if it contains an error line,
        // otherwise 0.
        EXPECT_EQ(R.Status, c.out.find("ERROR") == std::string::npos ? 0 : 1) << R.Err;
    }
}

TEST_F(RunSqlDriver, TheAdministratorsPasswordMayBeGivenExplicitly) {
    // Other tests create databases without any login option. Naming the administrator in full must
    // lead to the same result.
    const TSqlRun R = Run("CREATE DATABASE Named PATH '" + (Folder / "named") + "';\n",
                          {"--user", "Administrator", "--password", "Kwplantern"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, "OK (0 rows affected)\n");
}

TEST_F(RunSqlDriver, ANewUserTakesOverWhatTheAdministratorGaveIt) {
    MakeSales();
    const TSqlRun Admin =
        Run("CREATE USER Robin PASSWORD 'first';\n"
            "CREATE STORE Backups AS LOCAL PATH '" +
            (Folder / "backups") +
            "';\n"
            "BACKUP DATABASE Sales AS Monday TO STORE Backups;\n");
    EXPECT_EQ(Admin.Status, 0) << Admin.Out << Admin.Err;
    EXPECT_EQ(Admin.Out, "OK (0 rows affected)\nOK (0 rows affected)\nOK (0 rows affected)\n");
    // A local store keeps its backups as files in the folder given by PATH, named after the
    // backup.
    EXPECT_TRUE(std::filesystem::exists(Folder / "backups/Monday.BVXBkp"));

    // Robin may choose a store that the administrator made and change his own password, and the
    // run goes on after that change. Creating a user is refused with 502, which alone makes the
    // status 1.
    const TSqlRun Robin =
        Run("SET BACKUPS STORE TO Backups;\n"
            "ALTER USER Robin PASSWORD 'second';\n"
            "CREATE USER Mallory PASSWORD 'x';\n",
            {"--user", "Robin", "--password", "first"});
    EXPECT_EQ(Robin.Status, 1);
    EXPECT_EQ(Robin.Out,
              "OK (0 rows affected)\n"
              "OK (0 rows affected)\n"
              "ERROR 502: Administrator privileges are required to perform this operation "
              "(CREATE USER Mallory)\n");

    // The new password is the one that logs in now.
    EXPECT_EQ(Run("SELECT 1 FROM Nowhere;\n", {"--user", "Robin", "--password", "first"}).Status,
              2);
    // Together with the status 2 of the old password just above, this shows that the change was
    // stored in the configuration and outlived the run that made it.
    const TSqlRun Again =
        Run("SET BACKUPS STORE TO Backups;\n", {"--user", "Robin", "--password", "second"});
    EXPECT_EQ(Again.Status, 0) << Again.Out << Again.Err;
}

// What a new user sees of the configuration through the system tables: his
// own row of Users, and the administrator's backup once he has set the
// backups store.
TEST_F(RunSqlDriver, ANewUserSeesHisOwnRowAndTheBackupsOfHisStore) {
    MakeSales();
    // The count is limited to two names, so further rows in Users would not disturb it. The alias
    // only fixes the column header that is searched for below.
    const TSqlRun Admin =
        Run("CREATE USER Robin PASSWORD 'first';\n"
            "CREATE STORE Backups AS LOCAL PATH '" +
            (Folder / "backups") +
            "';\n"
            "BACKUP DATABASE Sales AS Monday TO STORE Backups DESCRIPTION 'Weekly';\n"
            "SELECT COUNT(*) AS Users FROM Users WHERE Name IN ('Administrator', 'Robin');\n");
    EXPECT_EQ(Admin.Status, 0) << Admin.Out << Admin.Err;
    EXPECT_NE(Admin.Out.find("Users\n2\n(1 rows)\n"), std::string::npos) << Admin.Out;

    // Backups is queried before and after the store is set: first it is empty, then it shows
    // Monday.
    const TSqlRun Robin =
        Run("SELECT Name FROM Users;\n"
            "SELECT Name FROM Backups;\n"
            "SET BACKUPS STORE TO Backups;\n"
            "SELECT Name, Description, DatabaseName, CreatedBy, NumTables, Tables FROM Backups;\n",
            {"--user", "Robin", "--password", "first"});
    EXPECT_EQ(Robin.Status, 0) << Robin.Out << Robin.Err;
    // CreatedBy is Administrator although the first run gave no --user, so that is the default
    // login. The single table listed is the Items made by MakeSales.
    EXPECT_EQ(Robin.Out,
              "Name\n"
              "Robin\n"
              "(1 rows)\n"
              "Name\n"
              "(0 rows)\n"
              "OK (0 rows affected)\n"
              "Name | Description | DatabaseName | CreatedBy | NumTables | Tables\n"
              "Monday | Weekly | Sales | Administrator | 1 | Items\n"
              "(1 rows)\n");
}

}  // namespace
}  // namespace run_sql_test
}  // namespace runsql::testing
