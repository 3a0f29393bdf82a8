// CREATE and ALTER of configuration objects, jobs and their schedules, and
// GRANT and REVOKE.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"

namespace dbengine {
namespace configgrammar_test {
namespace {

// Parses configuration statements, job schedules and privilege statements, and compares the
// resulting token tree, or the error, with an expected string. Statement runs one text through a
// fresh parser with these permissions and returns either the dump or the positioned error, so good
// and bad input share one table format. Small helpers build the repeated parts of the expected
// dumps, and Job and JobDump wrap a schedule in the same statement on the input and the output
// side. The stored-text test works on the parser directly, because it needs the token's Text and a
// second parse.
constexpr ParsePermissions kCatalog = ppQueries | ppSchemaQualifier | ppTableQualifier;

std::string Statement(std::string_view Text) {
    TBVXExprParser parser;
    return ParseOutcome(parser, Text, [](TBVXExprParser& P) { return P.ParseStatement(kCatalog); });
}

// Expected dump of a string literal. Type 1 marks strings, while Int below uses type 6, so '10' as
// text and 10 as a number give different dumps.
std::string Str(const std::string& Text) {
    return "(Constant '" + Text + "' type=1)";
}
std::string Int(const std::string& Text) {
    return "(Constant '" + Text + "' type=6)";
}
// Joins N empty slots with single blanks and none at either end: Nils(3) gives "nil nil nil".
// Callers add the blanks around it themselves.
std::string Nils(int N) {
    std::string s;
    for (int i = 0; i < N; ++i) s += i ? " nil" : "nil";
    return s;
}

// One input with its expected outcome. In the error table, dump holds the error text instead of a
// tree.
struct Case {
    std::string text;
    std::string dump;
};

TEST(ConfigGrammar, LaysOutConfigurationObjects) {
    // Items are positional: a clause that is left out leaves nil in its slot, so later items keep
    // their index. A store has 16 slots in each of its rows. The local form fills the path and
    // leaves 12 nil before the description; the remote form leaves the path nil and fills the
    // connection slots. CREATE dumps as 215 and ALTER as 211, with the same slots for the same
    // kind of object.
    const Case kCases[] = {
        {"CREATE DATABASE d IN MEMORY", "(Statement:215 sub=1 (Database d) nil nil nil nil)"},
        {"CREATE DATABASE d PATH 'c:\\x' ENCRYPTED CATALOG DESCRIPTION 'x' ATTRIBUTES 'a'",
         "(Statement:215 sub=1 (Database d) " + Str("c:\\x") + " (Constant 'TRUE' type=4) " +
             Str("x") + " " + Str("a") + ")"},
        {"ALTER DATABASE d PATH p UNENCRYPTED CATALOG",
         "(Statement:211 sub=1 (Database d) (ColumnReference p nil nil) (Constant 'FALSE' "
         "type=4) nil nil)"},
        {"CREATE USER u PASSWORD 'pw' DESCRIPTION 'x'",
         "(Statement:215 sub=13 (User u) " + Str("pw") + " " + Str("x") + " nil)"},
        {"ALTER USER u PASSWORD 'pw'", "(Statement:211 sub=13 (User u) " + Str("pw") + " nil nil)"},
        {"CREATE ROLE r ATTRIBUTES 'a'", "(Statement:215 sub=8 (Role r) nil " + Str("a") + ")"},
        {"CREATE MODULE m PATH 'm.so'",
         "(Statement:215 sub=16 (Module m) " + Str("m.so") + " nil)"},
        {"CREATE TEXT FILTER f TYPE 'html' MODULE m DESCRIPTION 'x'",
         "(Statement:215 sub=10 (TextFilter f) " + Str("html") + " (Module m) " + Str("x") + ")"},
        {"ALTER TEXT FILTER f DESCRIPTION 'x'",
         "(Statement:211 sub=10 (TextFilter f) nil nil " + Str("x") + ")"},
        {"CREATE WORD GENERATOR g MODULE m",
         "(Statement:215 sub=15 (WordGenerator g) (Module m) nil)"},
        {"ALTER WORD GENERATOR g", "(Statement:211 sub=15 (WordGenerator g) nil nil)"},
        {"CREATE MIGRATOR g MODULE m DESCRIPTION 'x'",
         "(Statement:215 sub=6 (Migrator g) (Module m) " + Str("x") + ")"},
        {"ALTER MIGRATOR g DESCRIPTION 'x'",
         "(Statement:211 sub=6 (Migrator g) nil " + Str("x") + ")"},
        {"CREATE STORE s AS LOCAL PATH 'p' DESCRIPTION 'x'",
         "(Statement:215 sub=5 (Store s) " + Str("p") + " " + Nils(12) + " " + Str("x") + " nil)"},
        {"CREATE STORE s AS REMOTE HOST 'h' PORT 12010 USER u PASSWORD 'pw' STORE r",
         "(Statement:215 sub=5 (Store s) nil nil " + Str("h") + " " + Int("12010") +
             " nil (User u) " + Str("pw") + " (Store r) " + Nils(7) + ")"},
        {"ALTER STORE s AS REMOTE ADDRESS 'a' SERVICE 's' USER u PASSWORD 'pw' STORE r "
         "SIGNATURE 'sg' ENCRYPTED WITH PASSWORD 'e' COMPRESSION 6 TIMEOUT 1 PING 2 "
         "DESCRIPTION 'd' ATTRIBUTES 'at'",
         "(Statement:211 sub=5 (Store s) nil " + Str("a") + " nil nil " + Str("s") + " (User u) " +
             Str("pw") + " (Store r) " + Str("sg") + " " + Str("e") + " " + Int("6") + " " +
             Int("1") + " " + Int("2") + " " + Str("d") + " " + Str("at") + ")"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

// CREATE JOB j RUN AS u FROM '1' TO '2' <Schedule> BETWEEN '3' AND '4' BEGIN END
std::string Job(const std::string& Schedule) {
    // The text before the schedule is 38 characters long, so a schedule starts at column 39. The
    // error positions below depend on this: in WEEKLY ON Mon, Mon the second Mon is character 16
    // of the schedule, hence column 54. Changing this prefix shifts all of those columns.
    return "CREATE JOB j RUN AS u FROM '1' TO '2' " + Schedule + " BETWEEN '3' AND '4' BEGIN END";
}
// Its dump from the schedule token and items 5-9.
std::string JobDump(const std::string& ScheduleItems) {
    // The statement has 16 slots: job, user and the FROM and TO values in 0 to 3, the schedule
    // token in 4, its details in 5 to 9, the BETWEEN values in 10 and 11, and four optional ones
    // that stay nil here. ScheduleItems must therefore supply exactly six entries.
    return "(Statement:215 sub=4 (Job j (Clause) nil nil nil nil (Block:168 (BlockSection) "
           "(BlockSection) nil nil)) (User u) " +
           Str("1") + " " + Str("2") + " " + ScheduleItems + " " + Str("3") + " " + Str("4") +
           " nil nil nil nil)";
}
std::string Day(const std::string& Word) {
    // Day and month words are dumped without a type, unlike the literals made by Str.
    return "(Constant '" + Word + "')";
}

TEST(ConfigGrammar, ReadsJobSchedules) {
    // A weekday list has seven fixed slots starting with Monday, so Mon fills slot 0 and Fri slot
    // 4 whatever the order in the text. The input spells it fri, but the token carries Fri.
    const std::string monFri = "(Clause " + Day("Mon") + " nil nil nil " + Day("Fri") + " nil nil)";
    // The sub value of the clause tells the kind of schedule, and the five details after it are
    // the interval, the weekday list, the day of the month, the weekday within the month and the
    // month list. Months use twelve slots, so Jul lands in slot 6. For LAST Fri the outer constant
    // 5 stands for LAST and the nested 5 for Friday, counting Monday as 1; Sun accordingly nests
    // 7.
    const Case kCases[] = {
        {"ONCE", "(Clause) " + Nils(5)},
        {"DAILY", "(Clause sub=1) " + Nils(5)},
        {"HOURLY", "(Clause sub=6) " + Nils(5)},
        {"WEEKLY ON Mon, fri", "(Clause sub=2) nil " + monFri + " nil nil nil"},
        {"EVERY 15 MINUTES", "(Clause sub=8) " + Int("15") + " " + Nils(4)},
        {"EVERY 2 HOURS", "(Clause sub=7) " + Int("2") + " " + Nils(4)},
        {"EVERY 3 DAYS", "(Clause sub=4) " + Int("3") + " " + Nils(4)},
        {"EVERY 2 WEEKS ON Sat", "(Clause sub=5) " + Int("2") + " (Clause nil nil nil nil nil " +
                                     Day("Sat") + " nil) nil nil nil"},
        {"MONTHLY ON DAY 10 OF Dec", "(Clause sub=3) nil nil " + Int("10") + " nil (Clause " +
                                         Nils(11) + " " + Day("Dec") + ")"},
        {"MONTHLY ON LAST Fri OF Jan, Jul",
         "(Clause sub=3) nil nil nil (Constant '5' type=6 (Constant '5' type=6)) (Clause " +
             Day("Jan") + " nil nil nil nil nil " + Day("Jul") + " nil nil nil nil nil)"},
        {"MONTHLY ON Sun OF Feb",
         "(Clause sub=3) nil nil nil (Constant '' type=6 (Constant '7' "
         "type=6)) (Clause nil " +
             Day("Feb") + " " + Nils(10) + ")"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(Job(c.text)), JobDump(c.dump));
    }
}

TEST(ConfigGrammar, KeepsTheJobBodyAsStoredText) {
    TBVXExprParser parser;
    TBVXExpr holder;
    parser.BeginParse(&holder,
                      "CREATE JOB \"a\"\"b\" RUN AS u FROM '1' TO '2' ONCE BETWEEN '3' AND '4' "
                      "CATEGORY 'c' BEGIN -- first\n  USE d; /* x */ END VERSION 1");
    TBVXExprTokenPtr root(parser.ParseStatement(kCatalog));
    // The stored text is the job name, quoted again with its inner quote doubled, a line break,
    // and then the source from BEGIN up to VERSION exactly as written. Comments, the inner line
    // break and even the blank before VERSION survive. The user, schedule and category are not
    // part of it; they live only in the items.
    EXPECT_EQ(root->Text, "JOB \"a\"\"b\"\r\nBEGIN -- first\n  USE d; /* x */ END ");
    // Fatal, because the items are indexed below. The count runs through the attributes slot
    // although the statement gives no attributes.
    ASSERT_EQ(root->Count, kJobAttributes + 1);
    // CATEGORY comes before the body and VERSION after it, so these checks cover optional clauses
    // on both sides of the stored text.
    ASSERT_NE(ItemAt(root.get(), kJobCategory), nullptr);
    EXPECT_EQ(ItemAt(root.get(), kJobCategory)->Text, "c");
    ASSERT_NE(ItemAt(root.get(), kJobVersion), nullptr);
    EXPECT_EQ(ItemAt(root.get(), kJobVersion)->Text, "1");

    // The stored text reads back to the same job token.
    TBVXExpr stored;
    // The same parser starts over on the stored text. The root must stay alive, since it supplies
    // this text and the job token for the comparison.
    parser.BeginParse(&stored, root->Text);
    TBVXExprTokenPtr job(parser.ParseJobDefinition(ppNoParameterList | ppDatabaseOperations |
                                                   ppSchemaQualifier | ppTableQualifier |
                                                   ppEndOfText));
    // Items[0] is the job token of the full statement. Equality shows that name and body can be
    // rebuilt from the stored text alone.
    EXPECT_TRUE(ExprTreesEqual(job.get(), root->Items[0]));
}

TEST(ConfigGrammar, LaysOutGrantAndRevoke) {
    // The first word selects the form. An unquoted privilege word leads to 226 or 241, with the
    // object between the privileges and the grantees; any other name, or a quoted one, is a role
    // and leads to 227 or 242. Grantees of a role are dumped as User, but grantees of a privilege
    // as AuthorizationName, which covers Managers and Ann alike. Privilege words keep their
    // spelling, so update stays in lower case.
    const Case kCases[] = {
        {"GRANT Managers TO Ann, Bob",
         "(Statement:227 (Clause (Role Managers)) (Clause (User Ann) (User Bob)))"},
        {"REVOKE a, b FROM c", "(Statement:242 (Clause (Role a) (Role b)) (Clause (User c)))"},
        // A role named like a privilege is granted when quoted.
        {"GRANT \"Select\" TO Ann", "(Statement:227 (Clause (Role Select)) (Clause (User Ann)))"},
        {"GRANT SELECT, update ON TABLE Orders TO Managers",
         "(Statement:226 (Clause (Privilege SELECT) (Privilege update)) (Table Orders) (Clause "
         "(AuthorizationName Managers)))"},
        {"GRANT ALL PRIVILEGES ON DATABASE d TO Ann",
         "(Statement:226 (Clause (Privilege ALL)) (Database d) (Clause (AuthorizationName Ann)))"},
        {"REVOKE EXECUTE ON PROCEDURE p FROM a, b",
         "(Statement:241 (Clause (Privilege EXECUTE)) (Procedure p) (Clause (AuthorizationName a) "
         "(AuthorizationName b)))"},
        {"GRANT MAINTAIN, BACKUP, RESTORE ON STORE s TO a",
         "(Statement:226 (Clause (Privilege MAINTAIN) (Privilege BACKUP) (Privilege RESTORE)) "
         "(Store s) (Clause (AuthorizationName a)))"},
        {"GRANT SELECT ON VIEW v TO a",
         "(Statement:226 (Clause (Privilege SELECT)) (View v) (Clause (AuthorizationName a)))"},
        {"GRANT EXECUTE ON FUNCTION f TO a",
         "(Statement:226 (Clause (Privilege EXECUTE)) (Function f) (Clause (AuthorizationName "
         "a)))"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

TEST(ConfigGrammar, ReportsErrors) {
    // An error points at the offending token, or at the last token when the text ends too early:
    // CREATE DATABASE d reports column 17, where d stands. After a trailing comma the blamed token
    // is the next one, BETWEEN. Duplicates are found without regard to case, as Jan, jan shows. A
    // qualified table name is refused in GRANT even though kCatalog permits schema qualifiers.
    const Case kCases[] = {
        {"CREATE DATABASE d", "error 700 at 1:17: Missing IN"},
        {"CREATE DATABASE d IN DISK", "error 700 at 1:22: Expected MEMORY but instead found DISK"},
        {"ALTER USER u DESCRIPTION 'x'",
         "error 700 at 1:14: Expected PASSWORD but instead found DESCRIPTION"},
        {"CREATE TEXT FILTER f MODULE m",
         "error 700 at 1:22: Expected TYPE but instead found MODULE"},
        {"CREATE STORE s AS CLOUD",
         "error 700 at 1:19: Expected LOCAL, REMOTE but instead found CLOUD"},
        {"CREATE STORE s AS REMOTE PORT 1",
         "error 700 at 1:26: Expected ADDRESS, HOST but instead found PORT"},
        {"CREATE STORE s AS REMOTE HOST 'h' USER u",
         "error 700 at 1:35: Expected PORT, SERVICE but instead found USER"},
        {"CREATE STORE s AS REMOTE HOST 'h' PORT 1 STORE r",
         "error 700 at 1:42: Expected USER but instead found STORE"},
        {Job("WEEKLY ON Mon, Mon"),
         "error 700 at 1:54: Invalid expression Mon found, duplicate day specified"},
        {Job("WEEKLY ON Mon,"),
         "error 700 at 1:54: Invalid expression BETWEEN found, at least one day must be specified"},
        {Job("WEEKLY ON Monday"),
         "error 700 at 1:49: Invalid expression Monday found, at least one day must be specified"},
        {Job("MONTHLY ON FIRST Day1 OF Jan"),
         "error 700 at 1:56: Invalid expression Day1 found, a day must be specified"},
        {Job("MONTHLY ON DAY 1 OF Jan, jan"),
         "error 700 at 1:64: Invalid expression jan found, duplicate month specified"},
        {Job("MONTHLY ON DAY 1 OF 1"),
         "error 700 at 1:59: Invalid expression 1 found, at least one month must be specified"},
        {Job("EVERY 2 MONTHS"), "error 700 at 1:47: Expected DAYS, WEEKS but instead found MONTHS"},
        {Job("YEARLY"),
         "error 700 at 1:39: Expected ONCE, HOURLY, DAILY, WEEKLY, MONTHLY, EVERY but instead "
         "found YEARLY"},
        {"CREATE JOB j RUN u", "error 700 at 1:18: Expected AS but instead found u"},
        {"GRANT SELECT, USAGE ON TABLE t TO a",
         "error 700 at 1:15: Expected SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, "
         "MAINTAIN, BACKUP, RESTORE, EXECUTE but instead found USAGE"},
        {"GRANT SELECT ON SCHEMA s TO a",
         "error 700 at 1:17: Expected DATABASE, STORE, TABLE, VIEW, PROCEDURE, FUNCTION but "
         "instead found SCHEMA"},
        {"GRANT ALL ON TABLE t TO a",
         "error 700 at 1:11: Expected PRIVILEGES but instead found ON"},
        {"GRANT SELECT ON TABLE s.t TO a",
         "error 700 at 1:24: Invalid expression . found, schema qualifier not allowed"},
        {"REVOKE r TO u", "error 700 at 1:10: Expected FROM but instead found TO"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The whole string is compared, so the wording and the order of the expected keywords
        // count as well as the position.
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

}  // namespace
}  // namespace configgrammar_test
}  // namespace dbengine
