// The procedural language: block layout and sections, labels, every
// procedural statement's items, and the permission refusals.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace procgrammar_test {
namespace {

// A stored function body, a stored procedure body, a job body.
constexpr ParsePermissions kFunction = ppEndOfText | ppReturn;
// Allows cursors declared WITH RETURN but not the RETURN statement, the reverse of kFunction. The
// shared ppEndOfText makes text after the closing END an error, even a lone semicolon.
constexpr ParsePermissions kProcedure = ppEndOfText | ppResultCursors;
// Allows USE, which the other two sets refuse.
constexpr ParsePermissions kJob = ppEndOfText | ppDatabaseOperations;

// Gives the dump of the tree, or one line starting with "error 700 at" when parsing fails, so
// layout tests and refusal tests can compare plain strings. Each call has its own parser, so no
// state passes from one case to the next.
std::string Body(std::string_view Text, ParsePermissions Flags, bool WithPositions = false) {
    TBVXExprParser parser;
    return ParseOutcome(
        parser, Text, [Flags](TBVXExprParser& P) { return P.ParseRoutineBody(Flags); },
        WithPositions);
}

// The dump of BEGIN <Statements> END holding the given statement dumps.
std::string Block(const std::string& Statements, const std::string& Declarations = "") {
    // A block has four slots: declarations, statements, RETURN, and the EXCEPTION or FINALLY
    // section. The last two are fixed as nil here, so cases that fill them spell out the dump. An
    // empty argument adds no blank: Block("") gives "(Block:168 (BlockSection) (BlockSection) nil
    // nil)".
    return "(Block:168 (BlockSection" + (Declarations.empty() ? "" : " " + Declarations) +
           ") (BlockSection" + (Statements.empty() ? "" : " " + Statements) + ") nil nil)";
}
// A plain statement list (a branch or loop body).
std::string List(const std::string& Statements) {
    // Has the same four slots as a BEGIN block but without the 168. Statements must not be empty,
    // because the blank before it is added in any case and would then stand before the bracket.
    return "(Block (BlockSection) (BlockSection " + Statements + ") nil nil)";
}
// A qualified name such as t.a stays one text; the two nil slots follow it either way.
std::string Col(const std::string& Name) {
    return "(ColumnReference " + Name + " nil nil)";
}
// A sign read as part of the constant belongs in Text: Int("-2") stands for -2. A negation made by
// an operator is a UnaryOperator around a positive constant instead.
std::string Int(const std::string& Text) {
    return "(Constant '" + Text + "' type=6)";
}
std::string Str(const std::string& Text) {
    return "(Constant '" + Text + "' type=1)";
}
// SET name = integer.
std::string Set(const std::string& Name, const std::string& Value) {
    // Covers a single assignment. A SET with several has one Clause for each name and value pair,
    // and those cases write the dump out.
    return "(ProceduralStatement:202 (Clause " + Col(Name) + " " + Int(Value) + "))";
}

struct BodyCase {
    const char* text;
    ParsePermissions flags;
    // A std::string, unlike the other texts, because the expected dumps are put together from the
    // helpers above when the test runs.
    std::string dump;
};

// RETURN does not join the statements but fills the third slot, so "BEGIN RETURN 1; END" has an
// empty statement section. Both handler kinds share the fourth slot: sub=1 marks EXCEPTION, and
// FINALLY has no sub. A block may fill both slots, as the case with RETURN before EXCEPTION shows.
TEST(ProcGrammar, LaysOutBlocksAndSections) {
    const BodyCase kCases[] = {
        {"BEGIN END", kFunction, Block("")},
        {"begin end", kFunction, Block("")},
        {"BEGIN DECLARE a INTEGER; SET a = 1; END", kFunction,
         Block(Set("a", "1"),
               "(ProceduralStatement:183 (Clause (Variable a)) (DataType type=6) nil nil)")},
        {"BEGIN RETURN 1; END", kFunction,
         "(Block:168 (BlockSection) (BlockSection) "
         "(ProceduralStatement:200 " +
             Int("1") + ") nil)"},
        {"BEGIN SET a = 1; FINALLY SET b = 2; END", kFunction,
         "(Block:168 (BlockSection) (BlockSection " + Set("a", "1") + ") nil (BlockSection " +
             Set("b", "2") + "))"},
        // Exception sections allow the re-raise.
        {"BEGIN SET a = 1; EXCEPTION RAISE; END", kFunction,
         "(Block:168 (BlockSection) (BlockSection " + Set("a", "1") +
             ") nil (BlockSection sub=1 (ProceduralStatement:196 nil nil)))"},
        {"BEGIN RETURN 1; EXCEPTION SET a = 2; END", kFunction,
         "(Block:168 (BlockSection) (BlockSection) (ProceduralStatement:200 " + Int("1") +
             ") (BlockSection sub=1 " + Set("a", "2") + "))"},
        // A nested block keeps its label; it needs its terminator.
        {"BEGIN inner: BEGIN SET a = 1; END; END", kFunction,
         Block("(Block:168 inner (BlockSection) (BlockSection " + Set("a", "1") + ") nil nil)")},
        // RETURN inside an IF branch of a BEGIN block.
        {"BEGIN IF a THEN RETURN 1; END IF; END", kFunction,
         Block("(ProceduralStatement:189 (Clause:163 " + Col("a") +
               ") (Clause:164 (Block (BlockSection) (BlockSection) (ProceduralStatement:200 " +
               Int("1") + ") nil)))")},
    };
    for (const BodyCase& c : kCases) {
        SCOPED_TRACE(c.text);
        // Compares the whole dump, so an extra, missing or misplaced nil slot fails the case as
        // surely as a wrong statement does.
        EXPECT_EQ(Body(c.text, c.flags), c.dump);
    }
}

// A declaration lists its names, then the data type, the array size and the default, with nil for
// a part left out. "x, y INTEGER ARRAY [10] DEFAULT 0" gives two Array names, type 6, 10 and 0, so
// both names share one type and one default.
TEST(ProcGrammar, LaysOutDeclarations) {
    // For cursors, leaving out the sensitivity word gives sub=1, ASENSITIVE gives no sub and
    // INSENSITIVE gives sub=2. WITHOUT RETURN leaves the same nil as saying nothing, while WITH
    // RETURN puts an unnamed StatementDeclaration in that slot. That last case runs under
    // kProcedure because kFunction refuses it.
    const BodyCase kCases[] = {
        {"BEGIN DECLARE c CURSOR FOR s; END", kFunction,
         Block("",
               "(ProceduralStatement:183 (Clause (CursorDeclaration c sub=1 nil "
               "(StatementDeclaration s))))")},
        {"BEGIN DECLARE c ASENSITIVE CURSOR WITHOUT RETURN FOR s; END", kFunction,
         Block("",
               "(ProceduralStatement:183 (Clause (CursorDeclaration c nil "
               "(StatementDeclaration s))))")},
        {"BEGIN DECLARE c INSENSITIVE CURSOR WITH RETURN FOR s; END", kProcedure,
         Block("",
               "(ProceduralStatement:183 (Clause (CursorDeclaration c sub=2 "
               "(StatementDeclaration) (StatementDeclaration s))))")},
        {"BEGIN DECLARE x, y INTEGER ARRAY [10] DEFAULT 0; END", kFunction,
         Block("", "(ProceduralStatement:183 (Clause (Array x) (Array y)) (DataType type=6) " +
                       Int("10") + " " + Int("0") + ")")},
        {"BEGIN DECLARE s1, s2 STATEMENT; END", kFunction,
         Block("",
               "(ProceduralStatement:183 (Clause (StatementDeclaration s1) "
               "(StatementDeclaration s2)))")},
        // Declarations may leave out the length of variable-length types.
        {"BEGIN DECLARE v VARCHAR DEFAULT 'a' || 'b'; END", kFunction,
         Block("",
               "(ProceduralStatement:183 (Clause (Variable v)) (DataType type=1 nil nil) nil "
               "(BinaryOperator:1 type=1 " +
                   Str("a") + " " + Str("b") + "))")},
    };
    for (const BodyCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Body(c.text, c.flags), c.dump);
    }
}

// Optional parts keep their slot when absent, but not in one uniform way. COMMIT alone holds nil
// and COMMIT WORK NO FLUSH an empty Clause, whereas OPEN and EXECUTE without USING hold an empty
// Clause. Code that reads these trees has to tell nil from empty.
TEST(ProcGrammar, LaysOutStatements) {
    // FETCH and INSERT pair their lists by position. "FETCH NEXT FROM c (x, y) INTO a, b[2]" joins
    // x with a, and y with b[2]. When there are fewer columns than values, the rest get nil: "(a)
    // VALUES (1, 2)" gives a with 1 and nil with 2. The direction of a FETCH is the sub of its
    // first Clause: 1 for NEXT, 4 for LAST, 5 for ABSOLUTE and 6 for RELATIVE.
    const BodyCase kCases[] = {
        {"BEGIN ABORT; END", kFunction, Block("(ProceduralStatement:178)")},
        {"BEGIN CALL p(1, a); CALL q; END", kFunction,
         Block("(ProceduralStatement:179 (ProcedureCall p " + Int("1") + " " + Col("a") +
               ")) (ProceduralStatement:179 (ProcedureCall q))")},
        {"BEGIN CLOSE c; REFRESH c; DELETE FROM c; END", kFunction,
         Block("(ProceduralStatement:181 (CursorReference c)) (ProceduralStatement:197 "
               "(CursorReference c)) (ProceduralStatement:184 (CursorReference c))")},
        {"BEGIN COMMIT; COMMIT WORK NO FLUSH; ROLLBACK WORK; END", kFunction,
         Block("(ProceduralStatement:182 nil) (ProceduralStatement:182 (Clause)) "
               "(ProceduralStatement:201)")},
        {"BEGIN EXECUTE s; EXECUTE s USING 1, t.a; END", kFunction,
         Block("(ProceduralStatement:185 (StatementReference s) (Clause)) "
               "(ProceduralStatement:185 (StatementReference s) (Clause " +
               Int("1") + " " + Col("t.a") + "))")},
        {"BEGIN EXECUTE IMMEDIATE 'x' || y; END", kFunction,
         Block("(ProceduralStatement:186 (BinaryOperator:1 type=1 " + Str("x") + " " + Col("y") +
               ") (Clause))")},
        {"BEGIN PREPARE s FROM 'SELECT 1'; UNPREPARE s; END", kFunction,
         Block("(ProceduralStatement:195 (StatementReference s) " + Str("SELECT 1") +
               ") (ProceduralStatement:207 (StatementReference s))")},
        {"BEGIN OPEN c; OPEN c USING 1; END", kFunction,
         Block("(ProceduralStatement:194 (CursorReference c) (Clause)) "
               "(ProceduralStatement:194 (CursorReference c) (Clause " +
               Int("1") + "))")},
        {"BEGIN FETCH FROM c; END", kFunction,
         Block("(ProceduralStatement:187 (Clause) (CursorReference c) nil)")},
        {"BEGIN FETCH FROM c INTO a, b; END", kFunction,
         Block("(ProceduralStatement:187 (Clause) (CursorReference c) (Clause (Clause nil "
               "(VariableReference a nil nil)) (Clause nil (VariableReference b nil nil))))")},
        {"BEGIN FETCH NEXT FROM c (x, y) INTO a, b[2]; END", kFunction,
         Block("(ProceduralStatement:187 (Clause sub=1) (CursorReference c) (Clause (Clause " +
               Col("x") + " (VariableReference a nil nil)) (Clause " + Col("y") +
               " (ArrayElementReference b (Clause " + Int("2") + ") nil))))")},
        {"BEGIN FETCH LAST FROM c; FETCH RELATIVE n FROM c; END", kFunction,
         Block("(ProceduralStatement:187 (Clause sub=4) (CursorReference c) nil) "
               "(ProceduralStatement:187 (Clause sub=6 " +
               Col("n") + ") (CursorReference c) nil)")},
        // The position is a primary; a sign before a number belongs to the
        // constant, any other expression needs parentheses.
        {"BEGIN FETCH ABSOLUTE (-1) FROM c; END", kFunction,
         Block("(ProceduralStatement:187 (Clause sub=5 (UnaryOperator:12 type=6 " + Int("1") +
               ")) (CursorReference c) nil)")},
        {"BEGIN FETCH RELATIVE -2 FROM c; FETCH ABSOLUTE +3 FROM c; END", kFunction,
         Block("(ProceduralStatement:187 (Clause sub=6 " + Int("-2") +
               ") (CursorReference c) nil) (ProceduralStatement:187 (Clause sub=5 " + Int("3") +
               ") (CursorReference c) nil)")},
        {"BEGIN INSERT INTO c (a) VALUES (1, 2); END", kFunction,
         Block("(ProceduralStatement:190 (CursorReference c) (Clause (Clause " + Col("a") + " " +
               Int("1") + ") (Clause nil " + Int("2") + ")))")},
        {"BEGIN UPDATE c SET a = 1, b = 2; END", kFunction,
         Block("(ProceduralStatement:208 (CursorReference c) (Clause (Clause " + Col("a") + " " +
               Int("1") + ") (Clause " + Col("b") + " " + Int("2") + ")))")},
        {"BEGIN ITERATE; LEAVE; END", kFunction,
         Block("(ProceduralStatement:191) (ProceduralStatement:192)")},
        {"BEGIN RAISE ERROR CODE 10000 MESSAGE 'x'; END", kFunction,
         Block("(ProceduralStatement:196 " + Int("10000") + " " + Str("x") + ")")},
        {"BEGIN SET a = 1, NewRow.b = 2; END", kFunction,
         Block("(ProceduralStatement:202 (Clause " + Col("a") + " " + Int("1") + ") (Clause " +
               Col("NewRow.b") + " " + Int("2") + "))")},
        {"BEGIN SET LOG MESSAGE TO 'x'; SET PROGRESS TO 5; SET STATUS MESSAGE TO 'y'; END",
         kFunction,
         Block("(ProceduralStatement:203 " + Str("x") + ") (ProceduralStatement:204 " + Int("5") +
               ") (ProceduralStatement:205 " + Str("y") + ")")},
        // A variable named like a status word is still assigned.
        {"BEGIN SET Progress = 2; END", kFunction, Block(Set("Progress", "2"))},
        {"BEGIN START TRANSACTION; START TRANSACTION ON TABLES a, 'b' TIMEOUT 5; END", kFunction,
         Block("(ProceduralStatement:206 nil nil) (ProceduralStatement:206 (Clause " + Col("a") +
               " " + Str("b") + ") " + Int("5") + ")")},
        {"BEGIN USE; USE d; END", kJob,
         Block("(ProceduralStatement:209 nil) (ProceduralStatement:209 (Database d))")},
        {"BEGIN WHILE a < 5 DO SET a = 1; END WHILE; END", kFunction,
         Block("(ProceduralStatement:210 (BinaryOperator:8 type=4 " + Col("a") + " " + Int("5") +
               ") " + List(Set("a", "1")) + ")")},
        {"BEGIN REPEAT SET a = 1; UNTIL a END REPEAT; END", kFunction,
         Block("(ProceduralStatement:198 " + List(Set("a", "1")) + " " + Col("a") + ")")},
        {"BEGIN IF a THEN SET b = 1; ELSEIF c THEN SET b = 2; ELSE SET b = 3; END IF; END",
         kFunction,
         Block("(ProceduralStatement:189 (Clause:163 " + Col("a") + " " + Col("c") +
               " nil) (Clause:164 " + List(Set("b", "1")) + " " + List(Set("b", "2")) + " " +
               List(Set("b", "3")) + "))")},
        // With a selector each condition is an equality with its own copy.
        {"BEGIN CASE a WHEN 1 THEN SET b = 1; WHEN 2 THEN SET b = 2; ELSE SET b = 3; END CASE; "
         "END",
         kFunction,
         Block("(ProceduralStatement:180 (Clause:26 (BinaryOperator:4 type=4 " + Col("a") + " " +
               Int("1") + ") (BinaryOperator:4 type=4 " + Col("a") + " " + Int("2") +
               ") nil) (Clause:27 " + List(Set("b", "1")) + " " + List(Set("b", "2")) + " " +
               List(Set("b", "3")) + "))")},
        {"BEGIN CASE WHEN a > 1 THEN SET b = 1; END CASE; END", kFunction,
         Block("(ProceduralStatement:180 (Clause:26 (BinaryOperator:6 type=4 " + Col("a") + " " +
               Int("1") + ")) (Clause:27 " + List(Set("b", "1")) + "))")},
    };
    // IF and CASE hold two parallel lists, conditions and branches, matched by index. ELSE adds a
    // nil condition, so "IF a ... ELSEIF c ... ELSE" has the conditions a, c and nil beside three
    // branches. Without ELSE there is no nil entry, and both lists still have the same length.
    for (const BodyCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Body(c.text, c.flags), c.dump);
    }
}

TEST(ProcGrammar, ReadsLabels) {
    // Serves the first two cases alike, because the label after END LOOP is optional and leaves no
    // trace in the tree.
    const std::string loop =
        "(ProceduralStatement:193 lbl " + List("(ProceduralStatement:192 lbl)") + ")";
    // Labels match whatever their case, so LBL may close a loop opened as Lbl. The tree keeps each
    // spelling as written: the loop shows Lbl and the LEAVE inside it lbl.
    const BodyCase kCases[] = {
        {"BEGIN lbl: LOOP LEAVE lbl; END LOOP lbl; END", kFunction, Block(loop)},
        {"BEGIN lbl: LOOP LEAVE lbl; END LOOP; END", kFunction, Block(loop)},
        {"BEGIN Lbl: LOOP LEAVE lbl; END LOOP LBL; END", kFunction,
         Block("(ProceduralStatement:193 Lbl " + List("(ProceduralStatement:192 lbl)") + ")")},
        {"BEGIN w: WHILE a DO ITERATE w; END WHILE w; END", kFunction,
         Block("(ProceduralStatement:210 w " + Col("a") + " " +
               List("(ProceduralStatement:191 w)") + ")")},
        // A labelled loop first in a branch keeps its label.
        {"BEGIN IF a THEN lbl: LOOP LEAVE lbl; END LOOP lbl; END IF; END", kFunction,
         Block("(ProceduralStatement:189 (Clause:163 " + Col("a") + ") (Clause:164 " + List(loop) +
               "))")},
    };
    for (const BodyCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Body(c.text, c.flags), c.dump);
    }
}

struct ErrorCase {
    const char* text;
    ParsePermissions flags;
    // Has the form "error <code> at <line>:<column>: <message>", with the parser's inner message
    // and not the full compile error text.
    const char* error;
};

// What is allowed depends on the place as well as on the flags. Declarations must come before the
// first statement, so the second DECLARE, after 36 characters, is refused at column 37. RAISE and
// RETRY are refused in the main part of a block, although an EXCEPTION section accepts RAISE under
// the same flags.
TEST(ProcGrammar, RefusesWhatTheFlagsForbid) {
    // RETURN is accepted directly in an IF branch of a function's block, but not one IF deeper,
    // where the inner word at column 27 is refused. In a handler section it is not read as a
    // statement at all, so the message there asks for END instead of naming a missing permission.
    const ErrorCase kCases[] = {
        {"BEGIN DECLARE a INTEGER; SET a = 1; DECLARE b INTEGER; END", kFunction,
         "error 700 at 1:37: Invalid expression DECLARE found, declarations not allowed"},
        {"BEGIN IF a THEN DECLARE b INTEGER; END IF; END", kFunction,
         "error 700 at 1:17: Invalid expression DECLARE found, declarations not allowed"},
        {"BEGIN DECLARE c INSENSITIVE CURSOR WITH RETURN FOR s; END", kFunction,
         "error 700 at 1:36: Invalid expression WITH found, result cursor declarations not "
         "allowed"},
        {"BEGIN RAISE; END", kFunction,
         "error 700 at 1:7: Invalid expression RAISE found, exception handling statements and "
         "functions not allowed"},
        {"BEGIN RETRY; END", kFunction,
         "error 700 at 1:7: Invalid expression RETRY found, exception handling statements and "
         "functions not allowed"},
        {"BEGIN USE d; END", kFunction,
         "error 700 at 1:7: Invalid expression USE found, database operations not allowed"},
        {"BEGIN RETURN 1; END", kProcedure,
         "error 700 at 1:7: Invalid expression RETURN found, RETURN statement not allowed"},
        // Each plain list takes RETURN away from the statements in it.
        {"BEGIN IF a THEN IF b THEN RETURN 1; END IF; END IF; END", kFunction,
         "error 700 at 1:27: Invalid expression RETURN found, RETURN statement not allowed"},
        // RETURN must come before the handler section.
        {"BEGIN EXCEPTION SET a = 1; RETURN 1; END", kFunction,
         "error 700 at 1:28: Expected END but instead found RETURN"},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        // The column is part of the compared text, so a right message that points at the wrong
        // token fails too.
        EXPECT_EQ(Body(c.text, c.flags), c.error);
    }
}

// A word that starts no known statement is taken for a label, so "BEGIN FOO; END" complains about
// the missing colon at column 10 and not about FOO. A quoted "SET" is a name, not a keyword, and
// ends the same way. A number cannot be a label, so it is refused where it stands.
TEST(ProcGrammar, ReportsSyntaxErrorsAtTheirToken) {
    // A closing label is accepted when the loop has one, and must then be the same: "END LOOP x"
    // after an unlabelled loop asks for the semicolon, and closing loop a with b asks for a. The
    // list of allowed statements follows the section, with RAISE added after EXCEPTION. USE with a
    // semicolon is complete, but USE at the end of the text reports a missing database name at its
    // last character.
    const ErrorCase kCases[] = {
        {"BEGIN END;", kFunction,
         "error 700 at 1:10: Expected end of expression but instead found ;"},
        {"BEGIN SET a = 1 END", kFunction, "error 700 at 1:17: Expected ; but instead found END"},
        {"BEGIN FOO; END", kFunction, "error 700 at 1:10: Expected : but instead found ;"},
        {"BEGIN lbl: SET a = 1; END", kFunction,
         "error 700 at 1:12: Expected BEGIN, LOOP, REPEAT, WHILE, FOR but instead found SET"},
        {"BEGIN lbl: FOR a; END", kFunction,
         "error 700 at 1:12: Expected BEGIN, DECLARE, SET, ABORT, IF, CASE, LOOP, REPEAT, WHILE, "
         "ITERATE, LEAVE, USE, START, COMMIT, ROLLBACK, PREPARE, EXECUTE, UNPREPARE, OPEN, CLOSE, "
         "FETCH, INSERT, UPDATE, DELETE but instead found FOR"},
        {"BEGIN SET a = 1; EXCEPTION lbl: FOR a; END", kFunction,
         "error 700 at 1:33: Expected BEGIN, DECLARE, RAISE, SET, ABORT, IF, CASE, LOOP, REPEAT, "
         "WHILE, ITERATE, LEAVE, USE, START, COMMIT, ROLLBACK, PREPARE, EXECUTE, UNPREPARE, OPEN, "
         "CLOSE, FETCH, INSERT, UPDATE, DELETE but instead found FOR"},
        {"BEGIN \"SET\" a = 1; END", kFunction,
         "error 700 at 1:13: Expected : but instead found a"},
        {"BEGIN 1; END", kFunction, "error 700 at 1:7: Expected label name but instead found 1"},
        {"BEGIN LOOP LEAVE; END LOOP x; END", kFunction,
         "error 700 at 1:28: Expected ; but instead found x"},
        {"BEGIN a: LOOP LEAVE; END LOOP b; END", kFunction,
         "error 700 at 1:31: Expected a but instead found b"},
        {"BEGIN USE", kJob, "error 700 at 1:9: Missing database name"},
        {"BEGIN FETCH FROM c (a); END", kFunction,
         "error 700 at 1:23: Expected INTO but instead found ;"},
        {"BEGIN COMMIT NO; END", kFunction,
         "error 700 at 1:16: Expected FLUSH but instead found ;"},
        {"BEGIN SET LOG TO 'x'; END", kFunction,
         "error 700 at 1:15: Expected MESSAGE but instead found TO"},
        {"BEGIN IF a SET b = 1; END IF; END", kFunction,
         "error 700 at 1:12: Expected THEN but instead found SET"},
        {"BEGIN CASE a END CASE; END", kFunction,
         "error 700 at 1:14: Expected WHEN but instead found END"},
        {"BEGIN WHILE a SET b = 1; END WHILE; END", kFunction,
         "error 700 at 1:15: Expected DO but instead found SET"},
        {"BEGIN DECLARE a; END", kFunction,
         "error 700 at 1:16: Expected data type but instead found ;"},
        {"BEGIN CALL 1; END", kFunction,
         "error 700 at 1:12: Expected procedure name but instead found 1"},
        {"SET a = 1;", kFunction, "error 700 at 1:1: Expected BEGIN but instead found SET"},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Body(c.text, c.flags), c.error);
    }
}

TEST(ProcGrammar, StatementsCarryTheLineOfTheirFirstWord) {
    // The statements are split over several lines on purpose, so a position taken from a later
    // token would show a different line. The last argument adds positions to the dump.
    const std::string dump =
        Body("BEGIN\n  IF a\n  THEN\n    SET b =\n 1;\n  END IF;\nEND", kFunction, true);
    // Searches for the opening part alone, because the nodes further in carry positions of their
    // own. The whole dump is printed on failure.
    EXPECT_NE(dump.find("(ProceduralStatement:189 @2:3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("(ProceduralStatement:202 @4:5"), std::string::npos) << dump;
}

// With ppNamesAsText, the listed tables and the assigned columns become string constants instead
// of references. Cursor names and assigned values are read the same way under both settings.
TEST(ProcGrammar, ReadsOldStoredNamesAsText) {
    const std::string text =
        "BEGIN START TRANSACTION ON TABLES Orders, f(1); UPDATE c SET a = 1; END";
    // The argument list of f(1) is read but dropped, leaving the constant 'f'.
    const std::string old = Body(text, kFunction | ppNamesAsText);
    EXPECT_EQ(old, Block("(ProceduralStatement:206 (Clause (Constant 'Orders' type=1) "
                         "(Constant 'f' type=1)) nil) (ProceduralStatement:208 (CursorReference "
                         "c) (Clause (Clause (Constant 'a' type=1) " +
                         Int("1") + ")))"));
    const std::string current = Body(text, kFunction);
    // The same text without the flag keeps f as a FunctionCall with its argument 1, and the plain
    // names as column references.
    EXPECT_EQ(current, Block("(ProceduralStatement:206 (Clause " + Col("Orders") +
                             " (FunctionCall:106 f " + Int("1") +
                             ")) nil) (ProceduralStatement:208 "
                             "(CursorReference c) (Clause (Clause " +
                             Col("a") + " " + Int("1") + ")))"));
}

// Works on the tree itself, since the dump shows equal copies and one shared node alike. The
// selector is a + 1 rather than a plain name, so that the copy has nodes below its top one to
// check.
TEST(ProcGrammar, CaseConditionsOwnTheirSelectorCopies) {
    TBVXExprParser parser;
    TBVXExpr holder;
    parser.BeginParse(&holder,
                      "BEGIN CASE a + 1 WHEN 1 THEN ABORT; WHEN 2 THEN ABORT; END CASE; END");
    // The pointer owns the whole tree. The raw pointers taken below point into it and are valid as
    // long as block lives.
    TBVXExprTokenPtr block(parser.ParseRoutineBody(kFunction));
    // The block has no declarations and no other statement before CASE, so the first item of its
    // statement section is the CASE.
    TBVXExprToken* caseStatement = ItemAt(ItemAt(block.get(), kBlockStatements), kFirstItem);
    TBVXExprToken* conditions = ItemAt(caseStatement, kBranchConditions);
    // Must be an ASSERT, as the next lines index both conditions and would read past the list if
    // one were missing.
    ASSERT_EQ(conditions->Count, 2);
    // Each condition is an equality with the selector on the left and the WHEN value on the right,
    // here a + 1 = 1 and a + 1 = 2.
    TBVXExprToken* first = conditions->Items[0]->Left;
    TBVXExprToken* second = conditions->Items[1]->Left;
    // A node has a single Parent, so one selector node shared by two conditions could not point
    // back to both. The copies must be separate nodes with equal content.
    EXPECT_NE(first, second);
    EXPECT_TRUE(ExprTreesEqual(first, second));
    EXPECT_EQ(first->Source, nullptr);
    // Checks a level deeper, at the a inside a + 1, because clearing Source on the top node alone
    // would pass the line before.
    EXPECT_EQ(first->Left->Source, nullptr);
    // The copy has to be linked to its own equality, not left with the parent of the selector it
    // came from.
    EXPECT_EQ(first->Parent, conditions->Items[0]);
}

// Parses a text, dumps the tree, builds a tree from the dump and dumps that again. Equal dumps
// show that BuildTree reads back what DumpTree writes for arrays, column lists, labels, nested
// lists and a FINALLY section.
TEST(ProcGrammar, RoundTripsThroughTheDump) {
    const char* kTexts[] = {
        "BEGIN DECLARE x INTEGER ARRAY [3]; FETCH FROM c (a) INTO x[1]; END",
        "BEGIN w: WHILE a DO IF b THEN LEAVE w; END IF; END WHILE w; FINALLY ABORT; END",
    };
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        const std::string dump = Body(text, kFunction);
        // The rebuilt tree belongs to the caller and is released by FreeExprTree at the end of
        // each pass. EXPECT_EQ lets the pass go on after a mismatch, so the release is still
        // reached.
        TBVXExprToken* rebuilt = BuildTree(dump);
        EXPECT_EQ(DumpTree(rebuilt), dump);
        FreeExprTree(rebuilt);
    }
}

}  // namespace
}  // namespace procgrammar_test
}  // namespace dbengine
