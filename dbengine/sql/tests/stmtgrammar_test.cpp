// Statement dispatch: first words, terminator and end of text, the object
// words of CREATE/ALTER/DROP/RENAME, DROP and RENAME trees, the table-name
// reader and the stored-text entry points' first words.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace stmtgrammar_test {
namespace {

// Statements kept in the catalog.
constexpr ParsePermissions kCatalog = ppTableQualifier | ppSchemaQualifier | ppQueries;

// Parses with a new parser for each call and answers the tree or the error message. WithPositions
// adds the line and column of each token to the dump, as in @1:12, and stays off where layout is
// not what is tested.
std::string Statement(std::string_view Text, ParsePermissions Flags = kCatalog,
                      bool WithPositions = false) {
    TBVXExprParser parser;
    return ParseOutcome(
        parser, Text, [Flags](TBVXExprParser& P) { return P.ParseStatement(Flags); },
        WithPositions);
}

// The order is part of the expected messages, so a word added to the parser's list must be added
// here in the same place. TABLE also starts a statement, as a short form of a query, but the
// message does not name it.
const std::string kStatementWords =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, GRANT, REVOKE, BACKUP, RESTORE, "
    "SET BACKUPS, MIGRATE, REPAIR, VERIFY, OPTIMIZE, IMPORT, EXPORT, DISCONNECT, REMOVE, "
    "PUBLISH, UNPUBLISH, SAVE, LOAD, SET UPDATES, COPY FILE, RENAME FILE, DELETE FILE";

struct Case {
    const char* text;
    // Expected tree dump, or the full error message with its position.
    std::string outcome;
};

// One terminator may end a statement, and blanks may follow it. In SELECT 1 FROM t;; the first
// semicolon at column 16 is accepted and the second at column 17 is reported. An empty text gives
// Missing and a wrong word gives Expected. The quoted 'DROP' is a string constant, so it does not
// count as a first word.
TEST(StatementDispatch, TerminatorEndOfTextAndFirstWord) {
    // The first three cases share this tree, which shows that neither the terminator nor the
    // letter case of the keywords leaves a trace in it.
    const std::string select1 =
        "(Query (Clause) (Clause) (Clause:118 (SelectItem (Constant '1' type=6))) nil nil nil "
        "(Clause (TableReference t nil (Clause) (Clause))) nil nil nil nil nil)";
    const Case cases[] = {
        {"SELECT 1 FROM t", select1},
        {"SELECT 1 FROM t;", select1},
        {"select 1 from t ;  ", select1},
        {"SELECT 1 FROM t;;", "error 700 at 1:17: Expected end of expression but instead found ;"},
        {"SELECT 1 FROM t 2", "error 700 at 1:17: Expected end of expression but instead found 2"},
        {"", "error 700 at 1:1: Missing " + kStatementWords},
        {"FROB x", "error 700 at 1:1: Expected " + kStatementWords + " but instead found FROB"},
        {"'DROP' TABLE t",
         "error 700 at 1:1: Expected " + kStatementWords + " but instead found 'DROP'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.outcome);
    }
}

TEST(StatementDispatch, TerminatorRequiredAndQueryPermission) {
    // Something missing at the end is reported at the last character of the text, here column 12,
    // the table name itself.
    EXPECT_EQ(Statement("DROP TABLE t", kCatalog | ppTerminatorRequired),
              "error 700 at 1:12: Missing ;");
    EXPECT_EQ(Statement("DROP TABLE t;", kCatalog | ppTerminatorRequired),
              "(Statement:220 sub=9 (Table t))");
    // These run without ppQueries. Both are refused at 1:1, on the first word, so the message does
    // not depend on what follows it.
    const Case refused[] = {
        {"SELECT 1",
         "error 700 at 1:1: Invalid expression SELECT found, query expression not "
         "allowed"},
        {"TABLE Customers",
         "error 700 at 1:1: Invalid expression TABLE found, query expression "
         "not allowed"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text, ppTableQualifier), c.outcome);
    }
    // TABLE Customers gives a full Query tree with * as its one select item and Customers as its
    // one table, the shape of SELECT * FROM Customers.
    EXPECT_EQ(Statement("TABLE Customers"),
              "(Query (Clause) (Clause) (Clause:118 (SelectItem (ColumnReference * nil nil))) nil "
              "nil nil (Clause (TableReference Customers nil (Clause) (Clause))) nil nil nil nil "
              "nil)");
}

// Code 220 is DROP and sub is the object type, running from 1 for DATABASE to 16 for MODULE. The
// table of an index is the second child, but that of a trigger is the third, behind a nil, where
// CREATE TRIGGER also has it. KEEP CONTENTS is recorded as an empty clause. A keyword such as
// Select is accepted as a name with or without quotes, and x.y is refused although kCatalog sets
// ppSchemaQualifier.
TEST(StatementDispatch, DropTrees) {
    const Case cases[] = {
        {"DROP TABLE t", "(Statement:220 sub=9 (Table t))"},
        {"DROP TEMPORARY TABLE t",
         "error 700 at 1:6: Expected DATABASE, USER, ROLE, MODULE, TEXT FILTER, WORD GENERATOR, "
         "JOB, TABLE, VIEW, INDEX, TRIGGER, FUNCTION, PROCEDURE, STORE but instead found "
         "TEMPORARY"},
        {"DROP INDEX i FROM t", "(Statement:220 sub=3 (Index i) (Table t))"},
        {"DROP TRIGGER g FROM t", "(Statement:220 sub=12 (Trigger g) nil (Table t))"},
        {"DROP DATABASE d KEEP CONTENTS", "(Statement:220 sub=1 (Database d) (Clause))"},
        {"DROP STORE s", "(Statement:220 sub=5 (Store s) nil)"},
        {"DROP TEXT FILTER f", "(Statement:220 sub=10 (TextFilter f))"},
        {"DROP TEXT INDEX i", "error 700 at 1:11: Expected FILTER but instead found INDEX"},
        {"DROP WORD GENERATOR w", "(Statement:220 sub=15 (WordGenerator w))"},
        {"DROP WORD w", "error 700 at 1:11: Expected GENERATOR but instead found w"},
        {"DROP USER u", "(Statement:220 sub=13 (User u))"},
        {"DROP ROLE r", "(Statement:220 sub=8 (Role r))"},
        {"DROP JOB j", "(Statement:220 sub=4 (Job j))"},
        {"DROP MODULE m", "(Statement:220 sub=16 (Module m))"},
        {"DROP MIGRATOR m", "(Statement:220 sub=6 (Migrator m))"},
        {"DROP VIEW v", "(Statement:220 sub=14 (View v))"},
        {"DROP FUNCTION f", "(Statement:220 sub=2 (Function f))"},
        {"DROP PROCEDURE p", "(Statement:220 sub=7 (Procedure p))"},
        {"DROP TABLE x.y",
         "error 700 at 1:13: Invalid expression . found, schema qualifier not "
         "allowed"},
        {"DROP TABLE", "error 700 at 1:10: Missing table name"},
        {"DROP INDEX i ON t", "error 700 at 1:14: Expected FROM but instead found ON"},
        {"DROP DATABASE d KEEP", "error 700 at 1:20: Missing CONTENTS"},
        {"drop table \"Select\"", "(Statement:220 sub=9 (Table Select))"},
        {"DROP TABLE Select", "(Statement:220 sub=9 (Table Select))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.outcome);
    }
}

// The new name is a token of the same kind as the old one and comes last. Indexes and triggers
// take their table after ON, where DROP wants FROM, and the trigger again leaves a nil before the
// table. The word list of RENAME is that of DROP with FILE added at the end.
TEST(StatementDispatch, RenameTrees) {
    const Case cases[] = {
        {"RENAME TABLE a TO b", "(Statement:235 sub=9 (Table a) (Table b))"},
        {"RENAME VIEW a TO b", "(Statement:235 sub=14 (View a) (View b))"},
        {"RENAME INDEX i ON t TO j", "(Statement:235 sub=3 (Index i) (Table t) (Index j))"},
        {"RENAME TRIGGER g ON t TO h",
         "(Statement:235 sub=12 (Trigger g) nil (Table t) (Trigger h))"},
        {"RENAME USER a b", "error 700 at 1:15: Expected TO but instead found b"},
        {"RENAME TABLE a TO s.b",
         "error 700 at 1:20: Invalid expression . found, schema "
         "qualifier not allowed"},
        {"RENAME SEQUENCE a TO b",
         "error 700 at 1:8: Expected DATABASE, USER, ROLE, MODULE, TEXT FILTER, WORD GENERATOR, "
         "JOB, TABLE, VIEW, INDEX, TRIGGER, FUNCTION, PROCEDURE, STORE, FILE but instead found "
         "SEQUENCE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.outcome);
    }
}

// The list of accepted words depends on the statement: CREATE adds TEMPORARY and TEXT INDEX, which
// ALTER does not name. Once TEXT or TEMPORARY has been read, the error moves to the next word with
// a shorter list, so CREATE TEMPORARY VIEW is reported at column 18, on VIEW.
TEST(StatementDispatch, ObjectWordErrors) {
    const Case cases[] = {
        {"CREATE TEXT SEARCH",
         "error 700 at 1:13: Expected INDEX, FILTER but instead found SEARCH"},
        {"ALTER TEXT SEARCH", "error 700 at 1:12: Expected INDEX, FILTER but instead found SEARCH"},
        {"CREATE TEMPORARY VIEW v", "error 700 at 1:18: Expected TABLE but instead found VIEW"},
        {"CREATE SEQUENCE s",
         "error 700 at 1:8: Expected DATABASE, USER, ROLE, MODULE, TEXT FILTER, WORD GENERATOR, "
         "JOB, TABLE, TEMPORARY, VIEW, INDEX, TEXT INDEX, TRIGGER, FUNCTION, PROCEDURE, STORE but "
         "instead found SEQUENCE"},
        {"ALTER TEMPORARY TABLE t",
         "error 700 at 1:7: Expected DATABASE, USER, ROLE, MODULE, TEXT FILTER, WORD GENERATOR, "
         "JOB, TABLE, VIEW, INDEX, TRIGGER, FUNCTION, PROCEDURE, STORE but instead found "
         "TEMPORARY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.outcome);
    }
}

// The statement token takes the position of the object's name, not of its first word: DROP INDEX i
// starts at column 1 but is marked 1:12, like the index. Leading blanks count, and columns start
// again on a new line, so t after two blanks and FROM is at 2:8.
TEST(StatementDispatch, StatementTokenPositions) {
    EXPECT_EQ(Statement("DROP INDEX i\n  FROM t", kCatalog, true),
              "(Statement:220 sub=3 @1:12 (Index i @1:12) (Table t @2:8))");
    EXPECT_EQ(Statement("  RENAME TABLE a TO b", kCatalog, true),
              "(Statement:235 sub=9 @1:16 (Table a @1:16) (Table b @1:21))");
}

// A single qualifier is read as a database unless it is a schema such as Default or information.
// Sales.Orders therefore becomes Sales..Orders with an empty schema, while Default.Orders stays as
// it is. Three parts need ppDatabaseQualifier as well; without it the second dot, at column 14, is
// refused.
TEST(TableNameReader, QualifiersAndDefaultDatabase) {
    struct NameCase {
        const char* text;
        ParsePermissions flags;
        // Database put before a name that has no qualifier: Sales turns Orders into Sales..Orders,
        // and an empty string adds nothing.
        const char* database;
        std::string outcome;
    };
    const NameCase cases[] = {
        {"Orders", 0, "", "(Table Orders)"},
        {"Orders", 0, "Sales", "(Table Sales..Orders)"},
        {"Default.Orders", ppSchemaQualifier, "", "(Table Default.Orders)"},
        {"information.Orders", ppSchemaQualifier, "", "(Table information.Orders)"},
        {"Sales.Orders", ppSchemaQualifier, "", "(Table Sales..Orders)"},
        {"Sales.Default.Orders", ppSchemaQualifier | ppDatabaseQualifier, "",
         "(Table Sales.Default.Orders)"},
        {"Sales.Default.Orders", ppSchemaQualifier, "",
         "error 700 at 1:14: Invalid expression . found, database qualifier not allowed"},
        {"Sales.Orders", 0, "",
         "error 700 at 1:6: Invalid expression . found, schema qualifier "
         "not allowed"},
        {"Sales.", ppSchemaQualifier, "", "error 700 at 1:6: Missing table name"},
        {"12", 0, "", "error 700 at 1:1: Expected table name but instead found 12"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.text);
        TBVXExprParser parser;
        // A named string that the lambda below captures by reference; it outlives the call, so the
        // reference stays valid.
        const std::string database = c.database;
        EXPECT_EQ(
            ParseOutcome(parser, c.text,
                         [&](TBVXExprParser& P) { return P.ParseTableName(c.flags, database); }),
            c.outcome);
    }
}

// ParseObjectName picks the noun of its messages from the token kind. Some kinds share a noun,
// such as a variable and a reference to it, so the noun alone does not identify the kind.
TEST(NameReaders, NounsByKind) {
    struct NameCase {
        TokenKind kind;
        const char* noun;
    };
    const NameCase cases[] = {
        {TokenKind::tkAuthorizationName, "user or role name"},
        {TokenKind::tkBackupName, "backup name"},
        {TokenKind::tkColumn, "column name"},
        {TokenKind::tkConstraint, "constraint name"},
        {TokenKind::tkCursorReference, "cursor name"},
        {TokenKind::tkDatabase, "database name"},
        {TokenKind::tkFile, "file name"},
        {TokenKind::tkFunction, "function name"},
        {TokenKind::tkIndex, "index name"},
        {TokenKind::tkJob, "job name"},
        {TokenKind::tkMigrator, "migrator name"},
        {TokenKind::tkModule, "module name"},
        {TokenKind::tkParameter, "parameter name"},
        {TokenKind::tkProcedure, "procedure name"},
        {TokenKind::tkRole, "role name"},
        {TokenKind::tkStatementDeclaration, "statement name"},
        {TokenKind::tkStatementReference, "statement name"},
        {TokenKind::tkStore, "store name"},
        {TokenKind::tkTextFilter, "text filter name"},
        {TokenKind::tkTrigger, "trigger name"},
        {TokenKind::tkUpdates, "updates name"},
        {TokenKind::tkUser, "user name"},
        {TokenKind::tkVariable, "variable name"},
        {TokenKind::tkVariableReference, "variable name"},
        {TokenKind::tkView, "view name"},
        {TokenKind::tkWordGenerator, "word generator name"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.noun);
        TBVXExprParser parser;
        // Captures the case by reference and is used for the three parses below, which also share
        // one parser and so check that it works again after an error.
        auto read = [&](TBVXExprParser& P) { return P.ParseObjectName(c.kind); };
        // A constant is not a name, so the reader says Expected and quotes it; the empty text in
        // the next check has nothing to quote and gives Missing.
        EXPECT_EQ(ParseOutcome(parser, "1", read),
                  std::string("error 700 at 1:1: Expected ") + c.noun + " but instead found 1");
        EXPECT_EQ(ParseOutcome(parser, "", read),
                  std::string("error 700 at 1:1: Missing ") + c.noun);
        // The source name is a "b" with its inner quotes doubled. The dump writes it quoted and
        // doubled again because of the blank and the quotes, whereas a plain name such as Select
        // is dumped bare.
        EXPECT_EQ(ParseOutcome(parser, "\"a \"\"b\"\"\"", read),
                  "(" + TokenKindName(c.kind) + " \"a \"\"b\"\"\")");
    }
}

// Each definition reader checks its own first word and does not pass the text on to another
// reader. ROUTINE fits none of them, so the message must name the one word that the called reader
// wants.
TEST(EntryPoints, RefuseAnotherFirstWord) {
    using Entry = TBVXExprToken* (TBVXExprParser::*)(ParsePermissions);
    struct EntryCase {
        Entry entry;
        const char* word;
    };
    const EntryCase cases[] = {
        {&TBVXExprParser::ParseFunctionDefinition, "FUNCTION"},
        {&TBVXExprParser::ParseProcedureDefinition, "PROCEDURE"},
        {&TBVXExprParser::ParseScriptDefinition, "SCRIPT"},
        {&TBVXExprParser::ParseJobDefinition, "JOB"},
        {&TBVXExprParser::ParseTriggerDefinition, "TRIGGER"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.word);
        TBVXExprParser parser;
        // The parentheses around P.*c.entry are required, because a call binds tighter than the
        // pointer-to-member operator.
        EXPECT_EQ(
            ParseOutcome(parser, "ROUTINE x",
                         [&](TBVXExprParser& P) { return (P.*c.entry)(ppEndOfText); }),
            std::string("error 700 at 1:1: Expected ") + c.word + " but instead found ROUTINE");
    }
}

// Statements, procedural statements and definition tails have separate handler tables, each with
// its own range of codes. A lookup outside the range answers nullptr, but registering there
// throws.
TEST(HandlerTables, RangesAndRegistrations) {
    TBVXExprParser parser;
    EXPECT_EQ(parser.StatementHandler(210), nullptr);
    EXPECT_EQ(parser.StatementHandler(251), nullptr);
    EXPECT_EQ(parser.StatementHandler(238), nullptr);  // no first word leads here
    EXPECT_EQ(parser.ProceduralHandler(177), nullptr);
    EXPECT_EQ(parser.ProceduralHandler(211), nullptr);
    EXPECT_EQ(parser.DefinitionTail(0), nullptr);
    // One past the last object type; a type added after otModule would make this check, and the
    // matching one for SetDefinitionTail, test a valid index.
    EXPECT_EQ(parser.DefinitionTail(static_cast<int32_t>(StatementObjectType::otModule) + 1),
              nullptr);
    // Comparing inside EXPECT_TRUE means that a failure does not print the two member pointers.
    EXPECT_TRUE(parser.StatementHandler(CodeByte(StatementCode::scCreate)) ==
                &TBVXExprParser::ParseCreateStatement);
    EXPECT_TRUE(parser.StatementHandler(CodeByte(StatementCode::scInsert)) ==
                &TBVXExprParser::ParseInsertStatement);
    EXPECT_TRUE(parser.DefinitionTail(static_cast<int32_t>(StatementObjectType::otTable)) ==
                &TBVXExprParser::ParseTableTail);
    // The exception comes from the code, not from the null handler, since a null handler for
    // scDrop is accepted further down. A procedural code does not belong in the statement table,
    // and the next check tries the reverse.
    EXPECT_THROW(parser.SetStatementHandler(CodeByte(ProceduralStatementCode::psWhile), nullptr),
                 std::exception);
    EXPECT_THROW(parser.SetProceduralHandler(CodeByte(StatementCode::scAlter), nullptr),
                 std::exception);
    EXPECT_THROW(
        parser.SetDefinitionTail(static_cast<int32_t>(StatementObjectType::otModule) + 1, nullptr),
        std::exception);
    // A code whose handler is taken away is refused like an unknown word.
    parser.SetStatementHandler(CodeByte(StatementCode::scDrop), nullptr);
    // The message still lists DROP among the expected words, because the list is fixed and does
    // not follow the registered handlers. Checks that need DROP on this parser have to come before
    // the handler is removed.
    EXPECT_EQ(ParseOutcome(parser, "DROP TABLE t",
                           [](TBVXExprParser& P) { return P.ParseStatement(kCatalog); }),
              "error 700 at 1:1: Expected " + kStatementWords + " but instead found DROP");
}

// These three cover the less regular shapes: a nil between two children, a third child holding the
// new name, and an empty clause that serves as a mark. Losing one of them in the dump or when
// building back would give a different tree.
TEST(StatementDispatch, DumpsBuildBackToEqualTrees) {
    const char* texts[] = {"DROP TRIGGER g FROM t", "RENAME INDEX i ON t TO j",
                           "DROP DATABASE d KEEP CONTENTS"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(StatementDumpBuildsBack(text, kCatalog));
    }
}

}  // namespace
}  // namespace stmtgrammar_test
}  // namespace dbengine
