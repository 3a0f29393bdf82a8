// Administration statements: backups, updates, publishing, migration, store
// choices, import and export, file operations, table maintenance, sessions.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"

namespace dbengine {
namespace admingrammar_test {
namespace {

// The default permissions of the Statement helper, so the cases below parse with both schema and
// table qualifiers allowed. The refusals of x.t after TABLES and after EMPTY TABLE therefore come
// from the rules of those statements, not from a missing flag.
constexpr ParsePermissions kCatalog = ppQueries | ppSchemaQualifier | ppTableQualifier;

// Turns one statement into one comparable string: the dump of its tree when it parses, or the
// error line with its position when it does not. That is why the layout tests and the error test
// can share the same loop.
std::string Statement(std::string_view Text, ParsePermissions Flags = kCatalog) {
    // A fresh parser for each call keeps one case, above all one that ended in an error, from
    // affecting the next.
    TBVXExprParser parser;
    return ParseOutcome(parser, Text,
                        [Flags](TBVXExprParser& P) { return P.ParseStatement(Flags); });
}

// Builds the dump of a string constant. The text goes in unescaped, so Str("\"") yields a lone
// double quote between the single quotes.
std::string Str(const std::string& Text) {
    return "(Constant '" + Text + "' type=1)";
}
// Builds the dump of an integer constant; the number is passed as text because the dump quotes it.
// A negative number is not such a constant: -5 is expected as a UnaryOperator around Int("5").
std::string Int(const std::string& Text) {
    return "(Constant '" + Text + "' type=6)";
}
// The mark of a switched-on option in BACKUP and RESTORE, printed without a type. Other statements
// mark an option with an empty (Clause) instead, so the two forms are not interchangeable in the
// expected dumps.
const std::string kOn = "(Constant 'TRUE')";

// One statement and the exact string expected for it, which is a tree dump in the layout tests and
// an error line in ReportsErrors.
struct Case {
    const char* text;
    // Owned as a string because many expectations are joined at run time from head, Str, Int and
    // kOn.
    std::string dump;
};

// The dumps are positional: a clause that was not written still prints nil, so a value in the
// wrong slot fails the comparison. For SAVE UPDATES the four slots after the store hold tables,
// description, compression and IF NOT EMPTY. BY ROW shows as sub=1, BY COLUMN as a Clause without
// sub, and a missing BY as nil.
TEST(AdminGrammar, LaysOutBackupsAndUpdates) {
    // The part shared by the BACKUP cases. Six slots follow it: tables, description, compression,
    // INCLUDE CATALOG, ONLY and EXCLUDE PUBLISHED UPDATES. INCLUDE CATALOG ONLY thus fills the
    // fourth and the fifth.
    const std::string head = "(Statement:212 (Database d) (BackupName b) (Store s) ";
    const Case kCases[] = {
        {"BACKUP DATABASE d AS b TO STORE s", head + "nil nil nil nil nil nil)"},
        {"BACKUP DATABASE d AS b TO STORE s EXCLUDE PUBLISHED UPDATES",
         head + "nil nil nil nil nil " + kOn + ")"},
        {"BACKUP DATABASE d AS b TO STORE s INCLUDE CATALOG ONLY EXCLUDE PUBLISHED UPDATES",
         head + "nil nil nil " + kOn + " " + kOn + " " + kOn + ")"},
        // Every listed table carries the database's name.
        {"BACKUP DATABASE d AS b TO STORE s TABLES t, u DESCRIPTION 'x' COMPRESSION 6 INCLUDE "
         "CATALOG",
         head + "(Clause (Table d..t) (Table d..u)) " + Str("x") + " " + Int("6") + " " + kOn +
             " nil nil)"},
        {"RESTORE DATABASE d FROM b IN STORE s",
         "(Statement:239 (Database d) (BackupName b) (Store s) nil nil nil nil)"},
        {"RESTORE DATABASE d FROM b IN STORE s INCLUDE CATALOG ONLY RESET PUBLISHED TABLES",
         "(Statement:239 (Database d) (BackupName b) (Store s) nil " + kOn + " " + kOn + " " + kOn +
             ")"},
        {"RESTORE DATABASE d FROM b IN STORE s TABLES t INCLUDE CATALOG",
         "(Statement:239 (Database d) (BackupName b) (Store s) (Clause (Table d..t)) " + kOn +
             " nil nil)"},
        {"SAVE UPDATES FOR DATABASE d AS u TO STORE s IF NOT EMPTY",
         "(Statement:243 (Database d) (Updates u) (Store s) nil nil nil (Clause))"},
        {"SAVE UPDATES FOR DATABASE d AS u TO STORE s TABLES t DESCRIPTION 'x' COMPRESSION 1",
         "(Statement:243 (Database d) (Updates u) (Store s) (Clause (Table d..t)) " + Str("x") +
             " " + Int("1") + " nil)"},
        {"LOAD UPDATES FOR DATABASE d FROM u IN STORE s IGNORE MISSING UPDATES",
         "(Statement:230 (Database d) (Updates u) (Store s) nil (Clause))"},
        {"PUBLISH DATABASE d", "(Statement:233 (Database d) nil nil)"},
        {"PUBLISH DATABASE d TABLES t BY ROW",
         "(Statement:233 (Database d) (Clause (Table d..t)) (Clause sub=1))"},
        {"PUBLISH DATABASE d BY COLUMN", "(Statement:233 (Database d) nil (Clause))"},
        {"UNPUBLISH DATABASE d TABLES t", "(Statement:247 (Database d) (Clause (Table d..t)))"},
    };
    for (const Case& c : kCases) {
        // Adds the statement's text to a failure message, without which a failing row of the table
        // could not be told from the others.
        SCOPED_TRACE(c.text);
        // A non-fatal check, so one wrong row does not hide the results of the rows after it.
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

// Leaving out USING gives an empty Clause rather than nil, so the parameter list is present in
// both MIGRATE and SET MIGRATOR. WITH NO DATA leaves the same tree as writing nothing; WITH DATA
// alone fills the last slot of MIGRATE. The three store choices have one shape and differ in the
// statement code.
TEST(AdminGrammar, LaysOutMigrationAndStoreChoices) {
    const Case kCases[] = {
        {"MIGRATE DATABASE FROM m", "(Statement:231 (Migrator m) (Clause) nil)"},
        {"MIGRATE DATABASE FROM m USING a = 1, b = 'x' WITH DATA",
         "(Statement:231 (Migrator m) (Clause (Clause (Parameter a) " + Int("1") +
             ") (Clause (Parameter b) " + Str("x") + ")) (Clause))"},
        {"MIGRATE DATABASE FROM m WITH NO DATA", "(Statement:231 (Migrator m) (Clause) nil)"},
        {"SET MIGRATOR TO m", "(Statement:246 (Migrator m) (Clause))"},
        {"SET MIGRATOR TO m USING p = 2",
         "(Statement:246 (Migrator m) (Clause (Clause (Parameter p) " + Int("2") + ")))"},
        {"SET BACKUPS STORE TO s", "(Statement:213 (Store s))"},
        {"SET FILES STORE TO s", "(Statement:224 (Store s))"},
        {"SET UPDATES STORE TO s", "(Statement:249 (Store s))"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

// Ten slots follow the store: columns, encoding, delimiter, quote, date format, time format,
// decimal character, boolean literals, headers and maximum rows. Encoding is filled even when
// unwritten: sub=-1 stands for both AUTO and no clause, UNICODE gives sub=1 and ANSI prints no
// sub. The AM and PM literals hang below the time format constant, which prints two nils without
// them. FORMAT XML shows as sub=1 on the statement itself.
TEST(AdminGrammar, LaysOutImportAndExport) {
    const Case kCases[] = {
        {"EXPORT TABLE t TO f IN STORE s",
         "(Statement:223 (Table t) (File f) (Store s) nil (Clause sub=-1) nil nil nil nil nil nil "
         "nil nil)"},
        {"IMPORT TABLE t FROM f IN STORE s (a, b) FORMAT DELIMITED ENCODING ANSI DELIMITER CHAR "
         "',' QUOTE CHAR '\"' DATE FORMAT 'yyyy' TIME FORMAT 'hh' AM LITERAL 'a' PM LITERAL 'p' "
         "DECIMAL CHAR '.' BOOLEAN TRUE LITERAL 'y' FALSE LITERAL 'n' USE HEADERS MAX ROWS -5",
         "(Statement:228 (Table t) (File f) (Store s) (Clause (Column a) (Column b)) (Clause) " +
             Str(",") + " " + Str("\"") + " " + Str("yyyy") + " (Constant 'hh' type=1 " + Str("a") +
             " " + Str("p") + ") " + Str(".") + " (Clause " + Str("y") + " " + Str("n") +
             ") (Clause) (UnaryOperator:12 type=6 " + Int("5") + "))"},
        {"EXPORT TABLE t TO f IN STORE s FORMAT XML ENCODING UNICODE TIME FORMAT 'hh' INCLUDE "
         "HEADERS",
         "(Statement:223 sub=1 (Table t) (File f) (Store s) nil (Clause sub=1) nil nil nil "
         "(Constant 'hh' type=1 nil nil) nil nil (Clause) nil)"},
        // The table keeps the qualifiers the statement's flags allow.
        {"EXPORT TABLE Default.t TO f IN STORE s ENCODING AUTO",
         "(Statement:223 (Table Default.t) (File f) (Store s) nil (Clause sub=-1) nil nil nil "
         "nil nil nil nil nil)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

// Optional parts keep their slot here too: COPY without a second store ends in nil, and REPAIR
// with STATISTICS alone prints nil before its Clause. The parentheses around a session number
// leave no trace in the tree.
TEST(AdminGrammar, LaysOutFileTableAndSessionStatements) {
    const Case kCases[] = {
        {"COPY FILE a IN STORE s TO b", "(Statement:214 (File a) (Store s) (File b) nil)"},
        {"COPY FILE a IN STORE s TO b IN STORE r",
         "(Statement:214 (File a) (Store s) (File b) (Store r))"},
        {"RENAME FILE a IN STORE s TO b", "(Statement:236 (File a) (Store s) (File b))"},
        {"DELETE FILE a FROM STORE s", "(Statement:217 (File a) (Store s))"},
        {"EMPTY TABLE t", "(Statement:221 (Table t) nil)"},
        {"EMPTY TABLE t IGNORE CONSTRAINTS", "(Statement:221 (Table t) (Clause))"},
        {"REPAIR TABLE t STRUCTURE ONLY STATISTICS", "(Statement:237 (Table t) (Clause) (Clause))"},
        {"REPAIR TABLE t STATISTICS", "(Statement:237 (Table t) nil (Clause))"},
        {"VERIFY TABLE t STRUCTURE ONLY", "(Statement:250 (Table t) (Clause))"},
        {"OPTIMIZE TABLE t USING i", "(Statement:232 (Table t) (Index i))"},
        {"OPTIMIZE TABLE t", "(Statement:232 (Table t) nil)"},
        {"DISCONNECT SERVER SESSION 12", "(Statement:219 " + Int("12") + ")"},
        {"REMOVE SERVER SESSION (7)", "(Statement:234 " + Int("7") + ")"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

// Positions are line:column counted from 1, so the d of "BACKUP d" is at 1:8. Text that ends too
// early is reported at its last character: "MIGRATE DATABASE FROM m WITH" is 28 characters long
// and fails at 1:28. A clause that does not fit where it stands, such as RESET without INCLUDE
// CATALOG or USE HEADERS in an EXPORT, surfaces as an expected end of expression.
TEST(AdminGrammar, ReportsErrors) {
    const Case kCases[] = {
        {"BACKUP DATABASE d AS b TO STORE s TABLES t INCLUDE CATALOG ONLY",
         "error 700 at 1:60: Invalid expression ONLY found, the ONLY clause can only be "
         "specified when the TABLES clause is not specified"},
        {"RESTORE DATABASE d FROM b IN STORE s RESET PUBLISHED TABLES",
         "error 700 at 1:38: Expected end of expression but instead found RESET"},
        {"BACKUP DATABASE d AS b TO STORE s TABLES x.t",
         "error 700 at 1:43: Invalid expression . found, schema qualifier not allowed"},
        {"BACKUP DATABASE d TO STORE s", "error 700 at 1:19: Expected AS but instead found TO"},
        {"BACKUP d", "error 700 at 1:8: Expected DATABASE but instead found d"},
        {"IMPORT TABLE t FROM f IN STORE s FORMAT XML DELIMITER CHAR ','",
         "error 700 at 1:45: Expected end of expression but instead found DELIMITER"},
        {"IMPORT TABLE t FROM f IN STORE s FORMAT CSV",
         "error 700 at 1:41: Expected DELIMITED, XML but instead found CSV"},
        {"IMPORT TABLE t FROM f IN STORE s ENCODING UTF8",
         "error 700 at 1:43: Expected AUTO, ANSI, UNICODE but instead found UTF8"},
        {"EXPORT TABLE t TO f IN STORE s USE HEADERS",
         "error 700 at 1:32: Expected end of expression but instead found USE"},
        {"PUBLISH DATABASE d BY CELL",
         "error 700 at 1:23: Expected COLUMN, ROW but instead found CELL"},
        {"SET CATALOG STORE TO s",
         "error 700 at 1:5: Expected BACKUPS, FILES, UPDATES but instead found CATALOG"},
        {"SET BACKUPS TO s", "error 700 at 1:13: Expected STORE but instead found TO"},
        {"DELETE STORE s", "error 700 at 1:8: Expected FROM, FILE but instead found STORE"},
        {"DELETE FILE a IN STORE s", "error 700 at 1:15: Expected FROM but instead found IN"},
        {"EMPTY TABLE x.t",
         "error 700 at 1:14: Invalid expression . found, schema qualifier not allowed"},
        {"MIGRATE DATABASE FROM m WITH", "error 700 at 1:28: Missing DATA"},
        {"MIGRATE DATABASE FROM m USING a 1", "error 700 at 1:33: Expected = but instead found 1"},
        {"DISCONNECT SESSION 1", "error 700 at 1:12: Expected SERVER but instead found SESSION"},
        {"SAVE UPDATES DATABASE d AS u TO STORE s",
         "error 700 at 1:14: Expected FOR but instead found DATABASE"},
        {"LOAD UPDATES FOR DATABASE d FROM u IN STORE s IGNORE UPDATES",
         "error 700 at 1:54: Expected MISSING but instead found UPDATES"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The dump field holds an error line here; a statement that parsed by mistake would return
        // its tree and fail the comparison.
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

}  // namespace
}  // namespace admingrammar_test
}  // namespace dbengine
