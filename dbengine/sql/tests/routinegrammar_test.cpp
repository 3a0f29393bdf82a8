// Functions, procedures, scripts and triggers: the routine token from
// statements and from stored texts, parameter lists, stored source texts,
// ENABLE and DISABLE TRIGGER.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace routinegrammar_test {
namespace {

// Statements kept in the catalog, and the stored-text entry flags.
constexpr ParsePermissions kCatalog = ppQueries | ppSchemaQualifier | ppTableQualifier;
// A stored function gets nothing beyond the end-of-text check. Because ppResultCursors is left
// out, ParseFunctionDefinition refuses DECLARE c CURSOR WITH RETURN, and the last stored case
// below relies on that.
constexpr ParsePermissions kStoredFunction = ppEndOfText;
constexpr ParsePermissions kStoredProcedure = ppResultCursors | ppEndOfText;
// Scripts add ppDatabaseOperations to the procedure flags; the script case below has USE d in its
// body, which dumps as ProceduralStatement:209.
constexpr ParsePermissions kStoredScript = ppDatabaseOperations | ppResultCursors | ppEndOfText;
// A stored trigger text goes from the name straight to the body, hence ppNoParameterList. The tree
// still has an empty clause in the parameter slot.
constexpr ParsePermissions kStoredTrigger =
    ppNoParameterList | ppSchemaQualifier | ppTableQualifier | ppEndOfText;
// The stored text does not say that the trigger was an ERROR trigger, so the caller has to tell
// the parser through ppExceptionHandling and ppRetry. The same text with BEGIN RETRY; END parses
// with these flags and fails at RETRY with kStoredTrigger.
constexpr ParsePermissions kStoredErrorTrigger = ppNoParameterList | ppExceptionHandling |
                                                 ppSchemaQualifier | ppTableQualifier |
                                                 ppEndOfText | ppRetry;

// Parses one statement with a new parser, so no case depends on what an earlier one left behind.
// The answer is the token tree as text or a message with its position, which lets accepted and
// refused statements be compared in the same way.
std::string Statement(std::string_view Text, ParsePermissions Flags = kCatalog) {
    TBVXExprParser parser;
    return ParseOutcome(parser, Text,
                        [Flags](TBVXExprParser& P) { return P.ParseStatement(Flags); });
}

// The statement token's stored source text.
std::string StoredText(std::string_view Text) {
    TBVXExprParser parser;
    TBVXExpr holder;
    // The stored text does not appear in a tree dump, so this helper parses by hand instead of
    // going through ParseOutcome. BeginParse has to come first, since it gives the parser its
    // source text.
    parser.BeginParse(&holder, Text);
    TBVXExprTokenPtr root(parser.ParseStatement(kCatalog));
    // The returned string is built before root and holder are destroyed, so it does not depend on
    // the tree afterwards.
    return root->Text;
}

using Entry = TBVXExprToken* (TBVXExprParser::*)(ParsePermissions);

// Takes the entry point as a pointer to member, so one table can mix function, procedure, script
// and trigger definitions. The flags are passed on unchanged, with no default, because they decide
// what a stored text may contain.
std::string Stored(Entry E, std::string_view Text, ParsePermissions Flags) {
    TBVXExprParser parser;
    return ParseOutcome(parser, Text, [E, Flags](TBVXExprParser& P) { return (P.*E)(Flags); });
}

// Tree of BEGIN END. The first section holds declarations and the second holds statements; the
// slot after them takes a function's closing RETURN, as in ProceduralStatement:200 below, and is
// nil when there is none.
const std::string kEmptyBody = "(Block:168 (BlockSection) (BlockSection) nil nil)";
// Trigger trees hold this clause although the statement never declares the rows. It sits in the
// slot after the parameters, which is nil for functions and procedures.
const std::string kRows = "(Clause (RowVariable OldRow) (RowVariable NewRow sub=1))";
// The type number is the one that integer constants carry in the dumps, as in Constant '1' type=6;
// VARCHAR likewise shares type=1 with string constants.
std::string IntType() {
    return "(DataType type=6)";
}
// RETURNS is kept as a clause with one parameter named Result. Its code 173 sets it apart from the
// declared ones: 165 for IN or no mode word, 166 for INOUT and 169 for OUT.
std::string Result(const std::string& Type) {
    return "(Clause (Parameter:173 Result " + Type + "))";
}

struct Case {
    const char* text;
    // Expected outcome, which is a tree, an error message or, in BuildsStoredTexts, the stored
    // source text. It is a std::string because many entries are joined from the helpers above.
    std::string dump;
};

// The slots of a routine token are fixed: parameters, rows, result, one that stays nil here,
// module, body. EXTERNAL NAME m fills the module and leaves the body nil; a BEGIN block does the
// reverse. The statement token then adds description, version and attributes. Code 215 is CREATE
// and 211 is ALTER, while sub gives the object type, 7 for a procedure and 2 for a function.
TEST(RoutineGrammar, LaysOutFunctionsAndProcedures) {
    // Shared by the first two cases: leaving out the parameter list and writing () must both give
    // an empty clause, not nil.
    const std::string procedure = "(Procedure p (Clause) nil nil nil nil " + kEmptyBody + ")";
    const Case kCases[] = {
        {"CREATE PROCEDURE p BEGIN END", "(Statement:215 sub=7 " + procedure + " nil nil nil)"},
        {"CREATE PROCEDURE p () BEGIN END;", "(Statement:215 sub=7 " + procedure + " nil nil nil)"},
        {"ALTER PROCEDURE p (IN a INTEGER DESCRIPTION 'x', INOUT b INTEGER) EXTERNAL NAME m "
         "DESCRIPTION 'd' VERSION 2 ATTRIBUTES 'at'",
         "(Statement:211 sub=7 (Procedure p (Clause (Parameter:165 a " + IntType() +
             " (Constant 'x' type=1)) (Parameter:166 b " + IntType() +
             " nil)) nil nil nil (Module m) nil) (Constant 'd' type=1) (Constant '2' type=6) "
             "(Constant 'at' type=1))"},
        {"CREATE FUNCTION f (OUT a INTEGER) RETURNS INTEGER BEGIN RETURN 1; END",
         "(Statement:215 sub=2 (Function f (Clause (Parameter:169 a " + IntType() + " nil)) nil " +
             Result(IntType()) +
             " nil nil (Block:168 (BlockSection) (BlockSection) "
             "(ProceduralStatement:200 (Constant '1' type=6)) nil)) nil nil nil)"},
        {"CREATE FUNCTION f () RETURNS VARCHAR EXTERNAL NAME m",
         "(Statement:215 sub=2 (Function f (Clause) nil " + Result("(DataType type=1 nil nil)") +
             " nil (Module m) nil) nil nil nil)"},
        // Procedures may return result cursors; their bodies may not RETURN.
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR WITH RETURN FOR s; END",
         "(Statement:215 sub=7 (Procedure p (Clause) nil nil nil nil (Block:168 (BlockSection "
         "(ProceduralStatement:183 (Clause (CursorDeclaration c sub=1 (StatementDeclaration) "
         "(StatementDeclaration s))))) (BlockSection) nil nil)) nil nil nil)"},
    };
    for (const Case& c : kCases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace is needed to tell which
        // statement failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

// The number on the Trigger token joins time and event, such as 143 for AFTER UPDATE, 144 for
// BEFORE ALL and 157 for ERROR INSERT. After that token come the OF columns, the table, the AT
// position, the WHEN clause and the description, with nil for parts left out. ENABLE and DISABLE
// name an existing trigger, so their token has no number, but the table keeps its slot behind a
// nil.
TEST(RoutineGrammar, LaysOutTriggers) {
    const std::string body = kEmptyBody;
    const Case kCases[] = {
        {"CREATE TRIGGER t AFTER UPDATE OF a, b ON x BEGIN END",
         "(Statement:215 sub=12 (Trigger:143 t (Clause) " + kRows + " nil nil nil " + body +
             ") (Clause (Column a) (Column b)) (Table x) nil nil nil)"},
        {"CREATE TRIGGER t BEFORE ALL ON x AT 2 BEGIN END DESCRIPTION 'd'",
         "(Statement:215 sub=12 (Trigger:144 t (Clause) " + kRows + " nil nil nil " + body +
             ") nil (Table x) (Constant '2' type=6) nil (Constant 'd' type=1))"},
        {"ALTER TRIGGER t BEFORE LOAD UPDATE ON x BEGIN END",
         "(Statement:211 sub=12 (Trigger:147 t (Clause) " + kRows + " nil nil nil " + body +
             ") nil (Table x) nil nil nil)"},
        {"CREATE TRIGGER t AFTER DELETE ON x WHEN OldRow.a > 1 BEGIN END",
         "(Statement:215 sub=12 (Trigger:140 t (Clause) " + kRows + " nil nil nil " + body +
             ") nil (Table x) nil (Clause (BinaryOperator:6 type=4 (ColumnReference OldRow.a nil "
             "nil) (Constant '1' type=6))) nil)"},
        // ERROR triggers may use the error functions and RETRY.
        {"CREATE TRIGGER t ERROR ALL ON x WHEN ERRORCODE() = 300 BEGIN RETRY; END",
         "(Statement:215 sub=12 (Trigger:155 t (Clause) " + kRows +
             " nil nil nil (Block:168 (BlockSection) (BlockSection (ProceduralStatement:199)) nil "
             "nil)) nil (Table x) nil (Clause (BinaryOperator:4 type=4 (FunctionCall:47 type=6) "
             "(Constant '300' type=6))) nil)"},
        {"CREATE TRIGGER t ERROR INSERT ON x BEGIN END",
         "(Statement:215 sub=12 (Trigger:157 t (Clause) " + kRows + " nil nil nil " + body +
             ") nil (Table x) nil nil nil)"},
        {"ENABLE TRIGGER t ON x", "(Statement:222 sub=12 (Trigger t) nil (Table x))"},
        {"DISABLE TRIGGER t ON x", "(Statement:218 sub=12 (Trigger t) nil (Table x))"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

// A stored text drops CREATE, writes the name in double quotes with inner quotes doubled, and
// copies the rest of the source with its comments and line breaks. The terminator and the
// DESCRIPTION part are cut off, though a blank before DESCRIPTION stays, giving "BEGIN END ". For
// triggers everything between name and body is replaced by one CR LF, so time, table and condition
// are not in the text.
TEST(RoutineGrammar, BuildsStoredTexts) {
    const Case kCases[] = {
        {"CREATE FUNCTION f () RETURNS INTEGER EXTERNAL NAME m",
         "FUNCTION \"f\" () RETURNS INTEGER EXTERNAL NAME m"},
        {"CREATE PROCEDURE \"my \"\"p\"\"\" (a INTEGER)\n  BEGIN /* kept */ END;",
         "PROCEDURE \"my \"\"p\"\"\" (a INTEGER)\n  BEGIN /* kept */ END"},
        {"CREATE PROCEDURE p BEGIN END DESCRIPTION 'd'", "PROCEDURE \"p\" BEGIN END "},
        {"CREATE TRIGGER t ERROR ALL ON x WHEN ERRORCODE() = 300 BEGIN RETRY; END DESCRIPTION 'd'",
         "TRIGGER \"t\"\r\nBEGIN RETRY; END "},
        {"CREATE TRIGGER t AFTER INSERT ON x BEGIN\n  -- note\nEND",
         "TRIGGER \"t\"\r\nBEGIN\n  -- note\nEND"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StoredText(c.text), c.dump);
    }
}

// The condition keeps its own source text because the trigger's stored text leaves it out.
TEST(RoutineGrammar, KeepsTheWhenConditionText) {
    TBVXExprParser parser;
    TBVXExpr holder;
    parser.BeginParse(&holder, "CREATE TRIGGER t AFTER ALL ON x WHEN NewRow.a = 1 BEGIN END");
    TBVXExprTokenPtr root(parser.ParseStatement(kCatalog));
    // An assertion that stops the test, since the next line dereferences this item.
    ASSERT_NE(ItemAt(root.get(), kTriggerWhen), nullptr);
    // The text runs from the first word after WHEN up to BEGIN, which is why the blank at the end
    // belongs to the expected value.
    EXPECT_EQ(ItemAt(root.get(), kTriggerWhen)->Text, "NewRow.a = 1 ");
}

// Feeds texts in the stored form to the definition entry points. Triggers come back without the
// number for time and event, because the text no longer holds them. Error positions count CR LF as
// one line break: in the two-line trigger text RETRY is at 2:7, after BEGIN and a blank.
TEST(RoutineGrammar, ReadsStoredTextsBack) {
    struct StoredCase {
        Entry entry;
        const char* text;
        // Part of the case because the outcome depends on it: the trigger text with RETRY is
        // listed twice, once giving a tree and once an error.
        ParsePermissions flags;
        std::string dump;
    };
    const StoredCase kCases[] = {
        {&TBVXExprParser::ParseFunctionDefinition,
         "FUNCTION \"f\" (OUT a INTEGER) RETURNS INTEGER BEGIN RETURN 1; END", kStoredFunction,
         "(Function f (Clause (Parameter:169 a " + IntType() + " nil)) nil " + Result(IntType()) +
             " nil nil (Block:168 (BlockSection) (BlockSection) (ProceduralStatement:200 "
             "(Constant '1' type=6)) nil))"},
        {&TBVXExprParser::ParseFunctionDefinition,
         "FUNCTION \"f\" () RETURNS INTEGER EXTERNAL NAME m", kStoredFunction,
         "(Function f (Clause) nil " + Result(IntType()) + " nil (Module m) nil)"},
        {&TBVXExprParser::ParseProcedureDefinition, "PROCEDURE \"p\" BEGIN END", kStoredProcedure,
         "(Procedure p (Clause) nil nil nil nil " + kEmptyBody + ")"},
        {&TBVXExprParser::ParseScriptDefinition, "SCRIPT (a INTEGER) BEGIN USE d; END",
         kStoredScript,
         "(Script (Clause (Parameter:165 a " + IntType() +
             " nil)) nil nil nil nil (Block:168 (BlockSection) (BlockSection "
             "(ProceduralStatement:209 (Database d))) nil nil))"},
        {&TBVXExprParser::ParseTriggerDefinition, "TRIGGER \"t\"\r\nBEGIN END", kStoredTrigger,
         "(Trigger t (Clause) " + kRows + " nil nil nil " + kEmptyBody + ")"},
        {&TBVXExprParser::ParseTriggerDefinition, "TRIGGER \"t\"\r\nBEGIN RETRY; END",
         kStoredErrorTrigger,
         "(Trigger t (Clause) " + kRows +
             " nil nil nil (Block:168 (BlockSection) (BlockSection (ProceduralStatement:199)) nil "
             "nil))"},
        // A stored text ends with its body's END, or with its module name.
        {&TBVXExprParser::ParseProcedureDefinition, "PROCEDURE \"p\" BEGIN END;", kStoredProcedure,
         "error 700 at 1:24: Expected end of expression but instead found ;"},
        {&TBVXExprParser::ParseFunctionDefinition,
         "FUNCTION \"f\" () RETURNS INTEGER EXTERNAL NAME m n", kStoredFunction,
         "error 700 at 1:49: Expected end of expression but instead found n"},
        {&TBVXExprParser::ParseTriggerDefinition, "TRIGGER \"t\"\r\nBEGIN RETRY; END",
         kStoredTrigger,
         "error 700 at 2:7: Invalid expression RETRY found, exception handling statements and "
         "functions not allowed"},
        {&TBVXExprParser::ParseProcedureDefinition, "FUNCTION \"p\" BEGIN END", kStoredProcedure,
         "error 700 at 1:1: Expected PROCEDURE but instead found FUNCTION"},
        // Stored functions take no result cursors.
        {&TBVXExprParser::ParseFunctionDefinition,
         "FUNCTION f RETURNS INTEGER BEGIN DECLARE c CURSOR WITH RETURN FOR s; END",
         kStoredFunction,
         "error 700 at 1:51: Invalid expression WITH found, result cursor declarations not "
         "allowed"},
    };
    for (const StoredCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Stored(c.entry, c.text, c.flags), c.dump);
    }
}

// Positions are line and column, counted from 1, of the token that was refused. In CREATE FUNCTION
// f (1) the constant stands at column 20. Some refusals do not follow from kCatalog: s.x is turned
// down at its dot although ppSchemaQualifier is set, and RETRY and ERRORCODE depend on whether the
// trigger is an ERROR trigger.
TEST(RoutineGrammar, ReportsErrors) {
    const Case kCases[] = {
        {"CREATE TRIGGER t AFTER INSERT OF a ON x BEGIN END",
         "error 700 at 1:31: Expected ON but instead found OF"},
        {"CREATE TRIGGER t AFTER ALL ON x BEGIN RETRY; END",
         "error 700 at 1:39: Invalid expression RETRY found, exception handling statements and "
         "functions not allowed"},
        {"CREATE TRIGGER t AFTER ALL ON x WHEN ERRORCODE() = 1 BEGIN END",
         "error 700 at 1:38: Invalid expression ERRORCODE found, exception handling statements "
         "and functions not allowed"},
        {"CREATE TRIGGER t DURING ALL ON x BEGIN END",
         "error 700 at 1:18: Expected BEFORE, AFTER, ERROR but instead found DURING"},
        {"CREATE TRIGGER t AFTER MERGE ON x BEGIN END",
         "error 700 at 1:24: Expected ALL, INSERT, UPDATE, DELETE, LOAD UPDATE but instead found "
         "MERGE"},
        {"CREATE TRIGGER t AFTER LOAD ON x BEGIN END",
         "error 700 at 1:29: Expected UPDATE but instead found ON"},
        {"CREATE TRIGGER t AFTER ALL ON s.x BEGIN END",
         "error 700 at 1:32: Invalid expression . found, schema qualifier not allowed"},
        {"CREATE FUNCTION f () BEGIN END",
         "error 700 at 1:22: Expected RETURNS but instead found BEGIN"},
        {"CREATE FUNCTION f () RETURNS INTEGER EXTERNAL m",
         "error 700 at 1:47: Expected NAME but instead found m"},
        {"CREATE FUNCTION f (1) RETURNS INTEGER BEGIN END",
         "error 700 at 1:20: Expected parameter name but instead found 1"},
        {"CREATE PROCEDURE p (a) BEGIN END",
         "error 700 at 1:22: Expected data type but instead found )"},
        {"CREATE PROCEDURE p BEGIN RETURN 1; END",
         "error 700 at 1:26: Invalid expression RETURN found, RETURN statement not allowed"},
        {"ENABLE t ON x", "error 700 at 1:8: Expected TRIGGER but instead found t"},
        {"DISABLE TRIGGER t FROM x", "error 700 at 1:19: Expected ON but instead found FROM"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text), c.dump);
    }
}

// Calls the list reader directly, since the rule depends on the flags it is given. The second
// parse uses the same parser after a failed one, so an error must not spoil the next parse.
TEST(RoutineGrammar, RefusesOutputParametersWithoutTheirFlag) {
    TBVXExprParser parser;
    const std::string outcome =
        ParseOutcome(parser, "(a INTEGER, OUT b INTEGER)",
                     [](TBVXExprParser& P) { return P.ParseParameterList(0); });
    EXPECT_EQ(outcome,
              "error 700 at 1:13: Invalid expression OUT found, output parameters not allowed");
    // With ppNoParameterList the answer is an empty clause and no error, even though the text does
    // hold a list.
    const std::string none = ParseOutcome(parser, "(a INTEGER)", [](TBVXExprParser& P) {
        return P.ParseParameterList(ppNoParameterList);
    });
    EXPECT_EQ(none, "(Clause)");
}

}  // namespace
}  // namespace routinegrammar_test
}  // namespace dbengine
