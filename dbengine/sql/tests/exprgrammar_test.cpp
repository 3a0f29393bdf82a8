// The expression grammar: operator precedence, predicates, literals, names,
// parameters, row values, permission refusals, positions and the nesting bound.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/foundation/values.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace exprgrammar_test {
namespace {

// The sets the engine's callers use, and a generous one for the grammar.
constexpr ParsePermissions kGeneral = ppTableQualifier | ppSchemaQualifier;
constexpr ParsePermissions kWide = kGeneral | ppWildcard | ppDynamicParameters | ppQueries |
                                   ppRowValues | ppContains | ppAggregates;

// The dump field holds the full expected outcome, so a case that must fail puts its error text
// there.
struct TreeCase {
    const char* text;
    ParsePermissions flags;
    const char* dump;
};

TEST(ExprGrammar, BuildsTreesWithPrecedenceAndAssociativity) {
    // The number after the colon is the operator code and type= is the data type, which is left
    // out when the operands do not settle it: 1 + 2 has type=6, while -a * b has none because the
    // column types are unknown. The tighter operator sits deeper, so in 1 + 2 * 3 the code 10 node
    // is the right child of the code 1 node. Concatenation shares code 1 with addition, and type=1
    // marks the string result.
    const TreeCase kCases[] = {
        {"1 + 2 * 3", kGeneral,
         "(BinaryOperator:1 type=6 (Constant '1' type=6) "
         "(BinaryOperator:10 type=6 (Constant '2' type=6) (Constant '3' type=6)))"},
        {"1 - 2 - 3", kGeneral,
         "(BinaryOperator:15 type=6 (BinaryOperator:15 type=6 (Constant '1' type=6) "
         "(Constant '2' type=6)) (Constant '3' type=6))"},
        {"6 / 3 MOD 2", kGeneral,
         "(BinaryOperator:9 type=6 (BinaryOperator:3 type=6 (Constant '6' type=6) "
         "(Constant '3' type=6)) (Constant '2' type=6))"},
        {"a OR b AND c", kGeneral,
         "(BinaryOperator:14 type=4 (ColumnReference a nil nil) (BinaryOperator:2 type=4 "
         "(ColumnReference b nil nil) (ColumnReference c nil nil)))"},
        {"a AND b OR c", kGeneral,
         "(BinaryOperator:14 type=4 (BinaryOperator:2 type=4 (ColumnReference a nil nil) "
         "(ColumnReference b nil nil)) (ColumnReference c nil nil))"},
        {"NOT a = b", kGeneral,
         "(UnaryOperator:13 type=4 (BinaryOperator:4 type=4 (ColumnReference a nil nil) "
         "(ColumnReference b nil nil)))"},
        {"NOT a AND b", kGeneral,
         "(BinaryOperator:2 type=4 (UnaryOperator:13 type=4 (ColumnReference a nil nil)) "
         "(ColumnReference b nil nil))"},
        // The sign binds to the primary only.
        {"- a * b", kGeneral,
         "(BinaryOperator:10 (UnaryOperator:12 (ColumnReference a nil nil)) "
         "(ColumnReference b nil nil))"},
        {"-5", kGeneral, "(UnaryOperator:12 type=6 (Constant '5' type=6))"},
        {"+5", kGeneral, "(Constant '5' type=6)"},
        {"'x' || 'y'", kGeneral,
         "(BinaryOperator:1 type=1 (Constant 'x' type=1) (Constant 'y' type=1))"},
        {"'x' | | 'y'", kGeneral,
         "(BinaryOperator:1 type=1 (Constant 'x' type=1) (Constant 'y' type=1))"},
        {"(1 + 2) * 3", kGeneral,
         "(BinaryOperator:10 type=6 (BinaryOperator:1 type=6 (Constant '1' type=6) "
         "(Constant '2' type=6)) (Constant '3' type=6))"},
    };
    for (const TreeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseExpressionOutcome(c.text, c.flags), c.dump);
    }
}

TEST(ExprGrammar, BuildsComparisonsAndPredicates) {
    // Comparison signs are read one character at a time, so "a < = b" parses with a space inside,
    // and "> <" gives the same code 11 as "< >". A negated predicate has a code of its own, such
    // as 114 for NOT BETWEEN beside 108 for BETWEEN, with no NOT node above it. BETWEEN takes the
    // first AND for its range, so in "a BETWEEN 1 AND 2 AND b" only the second AND becomes a
    // logical operator. IS NULL keeps the NULL constant as its second operand.
    const TreeCase kCases[] = {
        {"a = b", kGeneral,
         "(BinaryOperator:4 type=4 (ColumnReference a nil nil) (ColumnReference b nil nil))"},
        {"a < > b", kGeneral,
         "(BinaryOperator:11 type=4 (ColumnReference a nil nil) (ColumnReference b nil nil))"},
        {"a > < b", kGeneral,
         "(BinaryOperator:11 type=4 (ColumnReference a nil nil) (ColumnReference b nil nil))"},
        {"a < = b", kGeneral,
         "(BinaryOperator:7 type=4 (ColumnReference a nil nil) (ColumnReference b nil nil))"},
        {"a>=b", kGeneral,
         "(BinaryOperator:5 type=4 (ColumnReference a nil nil) (ColumnReference b nil nil))"},
        {"a < b", kGeneral,
         "(BinaryOperator:8 type=4 (ColumnReference a nil nil) (ColumnReference b nil nil))"},
        {"a > b", kGeneral,
         "(BinaryOperator:6 type=4 (ColumnReference a nil nil) (ColumnReference b nil nil))"},
        {"x NOT BETWEEN 1 AND 5", kGeneral,
         "(ExtendedOperator:114 type=4 (ColumnReference x nil nil) (Constant '1' type=6) "
         "(Constant '5' type=6))"},
        {"a BETWEEN 1 AND 2 AND b", kGeneral,
         "(BinaryOperator:2 type=4 (ExtendedOperator:108 type=4 (ColumnReference a nil nil) "
         "(Constant '1' type=6) (Constant '2' type=6)) (ColumnReference b nil nil))"},
        {"x LIKE 'a%' ESCAPE '!'", kGeneral,
         "(ExtendedOperator:113 type=4 (ColumnReference x nil nil) (Constant 'a%' type=1) "
         "(Constant '!' type=1))"},
        {"x NOT LIKE 'a%'", kGeneral,
         "(ExtendedOperator:117 type=4 (ColumnReference x nil nil) (Constant 'a%' type=1))"},
        {"x IN (1, 2, 3)", kGeneral,
         "(ExtendedOperator:110 type=4 (ColumnReference x nil nil) (Constant '1' type=6) "
         "(Constant '2' type=6) (Constant '3' type=6))"},
        {"x NOT IN (1)", kGeneral,
         "(ExtendedOperator:116 type=4 (ColumnReference x nil nil) (Constant '1' type=6))"},
        {"x IS NULL", kGeneral,
         "(ExtendedOperator:112 type=4 (ColumnReference x nil nil) (Constant 'NULL'))"},
        {"x IS NOT NULL", kGeneral,
         "(ExtendedOperator:111 type=4 (ColumnReference x nil nil) (Constant 'NULL'))"},
        {"x CONTAINS 'w'", ppContains,
         "(ExtendedOperator:109 type=4 (ColumnReference x nil nil) (Constant 'w' type=1))"},
        {"x DOES NOT CONTAIN 'w'", ppContains,
         "(ExtendedOperator:115 type=4 (ColumnReference x nil nil) (Constant 'w' type=1))"},
        {"x + 1 > 2 AND y IS NULL", kGeneral,
         "(BinaryOperator:2 type=4 (BinaryOperator:6 type=4 (BinaryOperator:1 (ColumnReference x "
         "nil nil) (Constant '1' type=6)) (Constant '2' type=6)) (ExtendedOperator:112 type=4 "
         "(ColumnReference y nil nil) (Constant 'NULL')))"},
    };
    for (const TreeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseExpressionOutcome(c.text, c.flags), c.dump);
    }
}

TEST(ExprGrammar, BuildsLiteralsNamesAndParameters) {
    // The size of a whole number picks its type: 2147483647 is the largest of type 6, 2147483648
    // moves to type 7, and 9223372036854775808, one past the signed 64-bit range, becomes type 8
    // like 1.5. A character code is converted at once, so #65 is stored as A, while a hexadecimal
    // literal keeps its digits as text. A unit after a parenthesized subtraction turns the
    // subtraction itself into an interval: (t2 - t1) DAY changes code 15 to 16 and sets type 14.
    const TreeCase kCases[] = {
        {"2147483647", 0, "(Constant '2147483647' type=6)"},
        {"2147483648", 0, "(Constant '2147483648' type=7)"},
        {"9223372036854775808", 0, "(Constant '9223372036854775808' type=8)"},
        {"1.5", 0, "(Constant '1.5' type=8)"},
        {"1E3", 0, "(Constant '1E3' type=8)"},
        {".5", 0, "(Constant '.5' type=8)"},
        {"#65", 0, "(Constant 'A' type=1)"},
        {"X'0A1B'", 0, "(Constant '0A1B' type=2)"},
        {"'It''s'", 0, "(Constant 'It''s' type=1)"},
        {"true", 0, "(Constant 'true' type=4)"},
        {"FALSE", 0, "(Constant 'FALSE' type=4)"},
        {"Null", 0, "(Constant 'Null')"},
        {"DATE '2010-01-01'", 0, "(Constant '2010-01-01' type=10)"},
        {"TIME '10:00'", 0, "(Constant '10:00' type=11)"},
        {"TIMESTAMP '2010-01-01 10:00'", 0, "(Constant '2010-01-01 10:00' type=12)"},
        {"INTERVAL '5' DAY TO HOUR", 0, "(Constant '5' type=14)"},
        {"INTERVAL '1-2' YEAR TO MONTH", 0, "(Constant '1-2' type=13)"},
        {"(t2 - t1) DAY", 0,
         "(BinaryOperator:16 type=14 (ColumnReference t2 nil nil) (ColumnReference t1 nil nil))"},
        {"(t2 - t1)", 0,
         "(BinaryOperator:15 (ColumnReference t2 nil nil) (ColumnReference t1 nil nil))"},
        // A quoted word is a name, never a literal or a keyword.
        {"\"TRUE\"", 0, "(ColumnReference TRUE nil nil)"},
        {"\"Order Date\"", 0, "(ColumnReference \"Order Date\" nil nil)"},
        {"t.a", ppTableQualifier, "(ColumnReference t.a nil nil)"},
        {"t.a[1 + 2]", ppTableQualifier,
         "(ColumnReference t.a (Clause (BinaryOperator:1 type=6 (Constant '1' type=6) "
         "(Constant '2' type=6))) nil)"},
        {"a COLLATE ANSI_CI", 0, "(ColumnReference a nil (Clause:120 (Collation ANSI_CI)))"},
        {"*", ppWildcard, "(ColumnReference * nil nil)"},
        {"t.*", ppWildcard | ppTableQualifier, "(ColumnReference t.* nil nil)"},
        {"?", ppDynamicParameters, "(DynamicParameterReference)"},
        {"? + 1", ppDynamicParameters,
         "(BinaryOperator:1 (DynamicParameterReference) (Constant '1' type=6))"},
        {"f(1, a)", 0, "(FunctionCall:106 f (Constant '1' type=6) (ColumnReference a nil nil))"},
        {"f()", 0, "(FunctionCall:106 f)"},
        {"f ( (1) )", 0, "(FunctionCall:106 f (Constant '1' type=6))"},
    };
    for (const TreeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseExpressionOutcome(c.text, c.flags), c.dump);
    }
}

TEST(ExprGrammar, BuildsRowValuesWhereAllowed) {
    // One value in parentheses stays a plain value unless ppForceRowValue is set. A row value may
    // nest as the first member, as in ((1, 2), 3), but in (3, (1, 2)) the inner comma at column 7
    // is refused. Without ppRowValues the first comma is the error, since up to that point the
    // text could still be a parenthesized expression.
    const TreeCase kCases[] = {
        {"(1, 2)", ppRowValues, "(RowValue (Constant '1' type=6) (Constant '2' type=6))"},
        {"(1)", ppRowValues, "(Constant '1' type=6)"},
        {"(1)", ppRowValues | ppForceRowValue, "(RowValue (Constant '1' type=6))"},
        {"((1, 2), 3)", ppRowValues,
         "(RowValue (RowValue (Constant '1' type=6) (Constant '2' type=6)) "
         "(Constant '3' type=6))"},
        {"(a, b) = (1, 2)", ppRowValues,
         "(BinaryOperator:4 type=4 (RowValue (ColumnReference a nil nil) "
         "(ColumnReference b nil nil)) (RowValue (Constant '1' type=6) (Constant '2' type=6)))"},
        {"(3, (1, 2))", ppRowValues,
         "error 700 at 1:7: Invalid expression , found, row values not allowed"},
        {"(1, 2)", 0, "error 700 at 1:3: Invalid expression , found, row values not allowed"},
    };
    for (const TreeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseExpressionOutcome(c.text, c.flags), c.dump);
    }
}

TEST(ExprGrammar, KeepsTypesAndFlagsTheDumpDoesNotShow) {
    TBVXExprParser parser;
    TBVXExpr holder;
    struct Case {
        const char* text;
        int32_t dataType;
        // Compared only when not negative, so -1 means the case makes no claim. For intervals the
        // value is a sum of one bit per unit in the range: MSECOND is 8 and SECOND TO MSECOND is
        // 24, which leaves 16 for SECOND. MINUTE TO MSECOND is 56 and so adds 32, HOUR TO SECOND
        // is 112 = 64 + 32 + 16, and DAY TO HOUR is 192 = 128 + 64.
        int32_t subType;
        // Also skipped when -1. It counts stored units and not source characters: X'0A1B2C' has
        // six digits but length 3, and #65 has length 1.
        int32_t length;
    };
    const Case kCases[] = {
        {"INTERVAL '5' DAY TO HOUR", 14, 192, -1},
        {"INTERVAL '5' YEAR", 13, 4, -1},
        {"INTERVAL '5' MONTH", 13, 2, -1},
        {"INTERVAL '5' MINUTE TO MSECOND", 14, 56, -1},
        {"INTERVAL '5' SECOND TO MSECOND", 14, 24, -1},
        {"INTERVAL '5' MSECOND", 14, 8, -1},
        {"(b - a) HOUR TO SECOND", 14, 112, -1},
        {"'abc'", 1, -1, 3},
        {"#65", 1, -1, 1},
        {"X'0A1B2C'", 2, -1, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // BeginParse restarts the same parser on new text, so one parser and one holder serve the
        // whole test. The trees are separate from both and have to be freed here.
        parser.BeginParse(&holder, c.text);
        TBVXExprToken* t = parser.ParseExpression(0);
        EXPECT_EQ(t->DataType, c.dataType);
        if (c.subType >= 0) {
            EXPECT_EQ(t->SubType, c.subType);
        }
        if (c.length >= 0) {
            EXPECT_EQ(t->Length, c.length);
        }
        FreeExprTree(t);
    }

    // The dump prints nothing for parentheses, so the flag has to be read from the node.
    parser.BeginParse(&holder, "(a + 1)");
    TBVXExprToken* t = parser.ParseExpression(0);
    EXPECT_TRUE(t->Parenthesized);
    FreeExprTree(t);
    // The first member of a row value is no longer parenthesised by itself.
    parser.BeginParse(&holder, "(a, b)");
    t = parser.ParseExpression(ppRowValues);
    EXPECT_FALSE(t->Items[0]->Parenthesized);
    // The first member is parsed before the comma shows that this is a row value, so it has to be
    // attached to the new parent afterwards.
    EXPECT_EQ(t->Items[0]->Parent, t);
    FreeExprTree(t);
}

TEST(ExprGrammar, NotNullEndsTheExpressionWhenAsked) {
    TBVXExprParser parser;
    TBVXExpr holder;
    parser.BeginParse(&holder, "x NOT NULL");
    // ParseOr is called directly because ParseExpression also demands the end of the text, and
    // here NOT NULL is meant to be left over.
    TBVXExprToken* t = parser.ParseOr(ppNotNullFollows);
    EXPECT_EQ(DumpTree(t), "(ColumnReference x nil nil)");
    // The parser must still stand on NOT, so that the caller can read NOT NULL itself. Without
    // ppNotNullFollows the same text fails at NULL, as the malformed cases below show.
    EXPECT_TRUE(parser.IsKeyword("NOT"));
    FreeExprTree(t);

    // NOT BETWEEN is still read.
    EXPECT_EQ(ParseExpressionOutcome("x NOT BETWEEN 1 AND 2", ppNotNullFollows),
              "(ExtendedOperator:114 type=4 (ColumnReference x nil nil) (Constant '1' type=6) "
              "(Constant '2' type=6))");
}

struct ErrorCase {
    const char* text;
    ParsePermissions flags;
    const char* error;
};

TEST(ExprGrammar, RefusesMalformedTextAtTheFaultyToken) {
    // A wrong token is reported where it starts, and a missing one at the last character of the
    // text: "x IN (1, 2" has ten characters, so the missing parenthesis is at 1:10. The empty text
    // reports 1:1. Comparisons do not chain, so in "a = b = c" the second = is left over. A
    // primary takes one sign, so "- - 5" fails at the second. An interval range must run to a
    // smaller unit, so the expected list shrinks with the first unit: after MINUTE TO only SECOND
    // and MSECOND remain.
    const ErrorCase kCases[] = {
        {"", 0, "error 700 at 1:1: Missing expression"},
        {"a = b = c", 0, "error 700 at 1:7: Expected end of expression but instead found ="},
        {"a =< b", 0, "error 700 at 1:4: Expected expression but instead found <"},
        {"a | b", 0, "error 700 at 1:5: Expected | but instead found b"},
        {"x NOT NULL", 0, "error 700 at 1:7: Expected BETWEEN, LIKE, IN but instead found NULL"},
        {"x IN ()", 0, "error 700 at 1:7: Expected expression but instead found )"},
        {"x IN 1", 0, "error 700 at 1:6: Expected ( but instead found 1"},
        {"x IN (1, 2", 0, "error 700 at 1:10: Missing )"},
        {"x IS 5", 0, "error 700 at 1:6: Expected NULL, NOT but instead found 5"},
        {"x IS NOT 5", 0, "error 700 at 1:10: Expected NULL but instead found 5"},
        {"x BETWEEN 1 OR 2", 0, "error 700 at 1:13: Expected AND but instead found OR"},
        {"x DOES CONTAIN 'w'", ppContains,
         "error 700 at 1:8: Expected NOT but instead found CONTAIN"},
        {"- - 5", 0, "error 700 at 1:3: Expected expression but instead found -"},
        {"1.2.3", 0, "error 700 at 1:1: Expected numeric constant but instead found 1.2.3"},
        {"12E", 0, "error 700 at 1:1: Expected numeric constant but instead found 12E"},
        {"#256", 0, "error 700 at 1:1: Expected character constant but instead found #256"},
        {"#", 0, "error 700 at 1:1: Expected character constant but instead found #"},
        {"DATE 5", 0, "error 700 at 1:6: Expected date constant but instead found 5"},
        {"DATE", 0, "error 700 at 1:4: Missing date constant"},
        {"TIMESTAMP x", 0, "error 700 at 1:11: Expected timestamp constant but instead found x"},
        {"INTERVAL 5 DAY", 0, "error 700 at 1:10: Expected interval constant but instead found 5"},
        {"INTERVAL '5'", 0,
         "error 700 at 1:12: Missing YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, MSECOND"},
        {"INTERVAL '5' WEEK", 0,
         "error 700 at 1:14: Expected YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, MSECOND but "
         "instead found WEEK"},
        {"INTERVAL '5' DAY TO YEAR", 0,
         "error 700 at 1:21: Expected HOUR, MINUTE, SECOND, MSECOND but instead found YEAR"},
        {"INTERVAL '5' HOUR TO DAY", 0,
         "error 700 at 1:22: Expected MINUTE, SECOND, MSECOND but instead found DAY"},
        {"INTERVAL '5' MINUTE TO HOUR", 0,
         "error 700 at 1:24: Expected SECOND, MSECOND but instead found HOUR"},
        {"(1 + 2", 0, "error 700 at 1:6: Missing )"},
        {"(1 + 2))", 0, "error 700 at 1:8: Expected end of expression but instead found )"},
        {"a +\n  (b", 0, "error 700 at 2:4: Missing )"},
        {"f(1,", 0, "error 700 at 1:4: Missing expression"},
        {"f(1 2)", 0, "error 700 at 1:5: Expected ) but instead found 2"},
        {"t.", ppTableQualifier, "error 700 at 1:2: Missing column name"},
        {"t.'x'", ppTableQualifier, "error 700 at 1:3: Expected column name but instead found 'x'"},
        {"a[1", 0, "error 700 at 1:3: Missing ]"},
        {"a COLLATE", 0, "error 700 at 1:9: Missing collation name"},
        {"'abc", 0, "error 700 at 1:4: Missing '"},
        {"a + \"b", 0, "error 700 at 1:6: Missing \""},
        {"1 /* open", 0, "error 700 at 1:9: Missing /"},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseExpressionOutcome(c.text, c.flags), c.error);
    }
}

TEST(ExprGrammar, RefusesConstructsWithoutTheirPermission) {
    // The wildcard has to be the whole expression even when ppWildcard is set. With something
    // before it, as in "1 + *" or "(*)", the star itself is reported; with something after it, as
    // in "* + 1", the token that follows is reported. A qualified name without ppTableQualifier
    // fails at the dot and not at the table name, because t alone would be a valid column.
    const ErrorCase kCases[] = {
        {"x CONTAINS 'w'", 0,
         "error 700 at 1:3: Invalid expression CONTAINS found, CONTAINS and DOES NOT CONTAIN "
         "operators not allowed"},
        {"x DOES NOT CONTAIN 'w'", 0,
         "error 700 at 1:3: Invalid expression DOES found, CONTAINS and DOES NOT CONTAIN "
         "operators not allowed"},
        {"?", 0,
         "error 700 at 1:1: Invalid expression ? found, dynamic parameter references not allowed"},
        {"*", 0, "error 700 at 1:1: Invalid expression * found, columns wildcard (*) not allowed"},
        {"1 + *", ppWildcard,
         "error 700 at 1:5: Invalid expression * found, columns wildcard (*) not allowed"},
        {"* + 1", ppWildcard,
         "error 700 at 1:3: Invalid expression + found, columns wildcard (*) not allowed"},
        {"* = 1", ppWildcard,
         "error 700 at 1:3: Invalid expression = found, columns wildcard (*) not allowed"},
        {"* IS NULL", ppWildcard,
         "error 700 at 1:3: Invalid expression IS found, columns wildcard (*) not allowed"},
        {"t.*[1]", ppWildcard | ppTableQualifier,
         "error 700 at 1:4: Invalid expression [ found, columns wildcard (*) not allowed"},
        {"t.*", ppTableQualifier,
         "error 700 at 1:3: Invalid expression * found, columns wildcard (*) not allowed"},
        {"(*)", ppWildcard,
         "error 700 at 1:2: Invalid expression * found, columns wildcard (*) not allowed"},
        {"t.a", 0, "error 700 at 1:2: Invalid expression . found, table qualifier not allowed"},
        {"f(1)", ppNoUserFunctions,
         "error 700 at 1:1: Invalid expression f found, user-defined function references not "
         "allowed"},
        {"SELECT a FROM t", 0,
         "error 700 at 1:1: Invalid expression SELECT found, query expression not allowed"},
        {"x IN (TABLE t)", 0,
         "error 700 at 1:7: Invalid expression TABLE found, query expression not allowed"},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseExpressionOutcome(c.text, c.flags), c.error);
    }
}

TEST(ExprGrammar, GivesOperatorsThePositionOfTheTokenAfterThem) {
    // A node takes the position of the token that is current once its word has been read. In the
    // first case the + gets 2:3, where the 2 stands, and the * gets 2:7, where x stands. NOT
    // BETWEEN is placed after NOT, at the word BETWEEN in 1:7, while plain BETWEEN is placed at
    // its lower bound in 1:11. A row value starts at its first member, inside the parenthesis.
    const TreeCase kCases[] = {
        {"1 +\n  2 * x", 0,
         "(BinaryOperator:1 type=6 @2:3 (Constant '1' type=6 @1:1) (BinaryOperator:10 type=6 "
         "@2:7 (Constant '2' type=6 @2:3) (ColumnReference x @2:7 nil nil)))"},
        {"x BETWEEN 1 AND 2", 0,
         "(ExtendedOperator:108 type=4 @1:11 (ColumnReference x @1:1 nil nil) (Constant '1' "
         "type=6 @1:11) (Constant '2' type=6 @1:17))"},
        {"x NOT BETWEEN 1 AND 2", 0,
         "(ExtendedOperator:114 type=4 @1:7 (ColumnReference x @1:1 nil nil) (Constant '1' "
         "type=6 @1:15) (Constant '2' type=6 @1:21))"},
        {"NOT -a", 0,
         "(UnaryOperator:13 type=4 @1:5 (UnaryOperator:12 @1:6 (ColumnReference a @1:6 nil "
         "nil)))"},
        {"(a, b)", ppRowValues,
         "(RowValue @1:2 (ColumnReference a @1:2 nil nil) (ColumnReference b @1:5 nil nil))"},
    };
    for (const TreeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        // The third argument turns on the @line:column marks in the dump.
        EXPECT_EQ(ParseExpressionOutcome(c.text, c.flags, true), c.dump);
    }
}

TEST(ExprGrammar, ReadsKeywordsAsContextWords) {
    TBVXExprParser parser;
    TBVXExpr holder;
    // The text holds the same word bare and quoted, so the checks can show that quoting alone
    // stops it from matching as a keyword.
    parser.BeginParse(&holder, "select \"SELECT\" x");
    EXPECT_TRUE(parser.IsKeyword("SELECT"));
    // The same token passes as keyword and as identifier, so no word is reserved by the tokenizer
    // and each grammar rule decides how to read it.
    EXPECT_TRUE(parser.IsIdentifier());
    EXPECT_TRUE(parser.PeekKeyword("select") == false);  // quoted: never a keyword
    EXPECT_TRUE(parser.PeekChar(TOKEN_QUOTED_IDENTIFIER));
    EXPECT_TRUE(parser.IsKeyword("Select"));  // look-ahead left no trace
    // SkipKeyword moves on only after a match, so the parser now stands on the quoted word, which
    // matches no keyword although its value is SELECT without the quotes.
    EXPECT_TRUE(parser.SkipKeyword("SELECT"));
    EXPECT_FALSE(parser.IsKeyword("SELECT"));
    EXPECT_EQ(parser.GetTokenValue(), "SELECT");
    // A failed SkipChar consumes nothing; otherwise the NextToken below would step past x and the
    // look-ahead for the end would test the wrong place.
    EXPECT_FALSE(parser.SkipChar('('));
    parser.NextToken();
    EXPECT_TRUE(parser.PeekChar(TOKEN_END));

    // Built-in names, statement words and procedural words map to their codes.
    parser.BeginParse(&holder, "upper");
    // The lookups read the current token in any letter case and return the code as a number, so
    // the enum values go through CodeByte for the comparison.
    EXPECT_EQ(parser.LookupFunctionCode(), CodeByte(SQLFunctionCode::fcUpper));
    parser.BeginParse(&holder, "convert");
    // Zero means that the word has no function code.
    EXPECT_EQ(parser.LookupFunctionCode(), 0);
    parser.BeginParse(&holder, "Select");
    EXPECT_EQ(parser.LookupStatementCode(), CodeByte(StatementCode::scSelect));
    parser.BeginParse(&holder, "while");
    EXPECT_EQ(parser.LookupProceduralCode(), CodeByte(ProceduralStatementCode::psWhile));

    std::string list;
    // The separator goes in only between entries, so the first one is added bare. The result has
    // the form of the word lists in the error messages.
    TBVXExprParser::AppendToList(list, "ON");
    TBVXExprParser::AppendToList(list, "OFF");
    EXPECT_EQ(list, "ON, OFF");
}

TEST(ExprGrammar, CapturesSourceTextWithNestedMarks) {
    TBVXExprParser parser;
    TBVXExpr holder;
    parser.BeginParse(&holder, "a + (b /* c */ ) , d");
    // A mark remembers where the current token starts, and popping returns the source from there
    // up to the start of the token current at that time. Comments and spaces in between are kept,
    // and the current token is left out. The first mark is set on a.
    parser.PushTextMark();
    parser.NextToken();  // +
    parser.NextToken();  // (
    parser.PushTextMark();
    parser.NextToken();  // b
    parser.NextToken();  // )
    // The parser stands on the closing parenthesis, so the text stops just before it. Marks come
    // off in reverse order, which leaves the outer one in place for the next pop.
    EXPECT_EQ(parser.PopTextMark(), "(b /* c */ ");
    parser.NextToken();  // ,
    EXPECT_EQ(parser.PopTextMark(), "a + (b /* c */ ) ");
    // Deeper than the first sixteen marks.
    parser.BeginParse(&holder, "x");
    for (int i = 0; i < 40; ++i) parser.PushTextMark();
    EXPECT_EQ(parser.TextMarkDepth, 40);
    // No token was read since the marks were set, so each one starts at the current token and
    // gives an empty text.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(parser.PopTextMark(), "");
    EXPECT_EQ(parser.TextMarkDepth, 0);
}

TEST(ExprGrammar, ProcedureCallReadsOptionalArguments) {
    struct Case {
        const char* text;
        const char* dump;
    };
    // A name alone and a name with empty parentheses give the same tree, so later code cannot tell
    // the two spellings apart. Once the parenthesis is open it must be closed.
    const Case kCases[] = {
        {"p", "(ProcedureCall p)"},
        {"p()", "(ProcedureCall p)"},
        {"p(1, a)", "(ProcedureCall p (Constant '1' type=6) (ColumnReference a nil nil))"},
        {"p(1", "error 700 at 1:3: Missing )"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXExprParser parser;
        EXPECT_EQ(
            ParseOutcome(parser, c.text, [](TBVXExprParser& P) { return P.ParseProcedureCall(0); }),
            c.dump);
    }
}

// N must not be negative, because the cast to size_t would turn it into a huge reservation.
// Reserving first avoids regrowing the string over tens of thousands of copies.
std::string Repeat(const std::string& S, int N) {
    std::string out;
    out.reserve(S.size() * static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) out += S;
    return out;
}

TEST(ExprGrammar, BoundsTheNestingDepth) {
    // At the bound the text parses; one level deeper it is refused at the
    // token that goes too deep, and thousands of levels cost no more stack.
    const std::string atBound =
        Repeat("(", MaxParseNesting - 1) + "1" + Repeat(")", MaxParseNesting - 1);
    // The expression itself uses one level, so MaxParseNesting - 1 parentheses around it reach the
    // bound exactly. The parentheses leave no nodes, and the result is the bare constant.
    EXPECT_EQ(ParseExpressionOutcome(atBound, 0), "(Constant '1' type=6)");

    // With one more pair, the 1 is the token that goes too deep. It follows MaxParseNesting
    // opening parentheses and so stands at column MaxParseNesting + 1.
    const std::string overBound = Repeat("(", MaxParseNesting) + "1" + Repeat(")", MaxParseNesting);
    EXPECT_EQ(ParseExpressionOutcome(overBound, 0),
              "error 700 at 1:" + std::to_string(MaxParseNesting + 1) +
                  ": Invalid expression 1 found, nesting too deep");

    struct Case {
        std::string text;
        std::string error;
    };
    // Each column is the repeated unit's length times MaxParseNesting, plus the offset of the
    // refused token. "f(" is two characters long, so the next f is at 2 * MaxParseNesting + 1. For
    // "-(" the sign adds no level, so the parenthesis after it is refused one column later. "x =
    // (" is five characters long. In the NOT case the first word is the operator, the second a
    // name, the third starts a negated predicate, and the fourth, at column 13, is not one of the
    // words that may follow.
    const Case kCases[] = {
        {Repeat("(", 100000), "error 700 at 1:" + std::to_string(MaxParseNesting + 1) +
                                  ": Invalid expression ( found, nesting too deep"},
        {Repeat("f(", 20000) + "1" + Repeat(")", 20000),
         "error 700 at 1:" + std::to_string(2 * MaxParseNesting + 1) +
             ": Invalid expression f found, nesting too deep"},
        {Repeat("-(", 20000), "error 700 at 1:" + std::to_string(2 * MaxParseNesting + 2) +
                                  ": Invalid expression ( found, nesting too deep"},
        {Repeat("x = (", 20000), "error 700 at 1:" + std::to_string(5 * MaxParseNesting + 1) +
                                     ": Invalid expression x found, nesting too deep"},
        // A second NOT is a name, so NOT never nests.
        {Repeat("NOT ", 20000) + "a",
         "error 700 at 1:13: Expected BETWEEN, LIKE, IN but instead found NOT"},
    };
    for (const Case& c : kCases) {
        // The texts run to 100,000 characters, so the trace shows just the start.
        SCOPED_TRACE(c.text.substr(0, 12));
        EXPECT_EQ(ParseExpressionOutcome(c.text, ppRowValues), c.error);
    }
}

TEST(ExprGrammar, LongOperatorChainsNeedNoRecursion) {
    // A left-deep chain is built by a loop and freed without recursion (the
    // entry points refuse it as too deep; the grammar itself builds it).
    const int kTerms = 100000;
    std::string text = "1";
    // Odd steps add and even steps multiply, giving 1 + 1 * 2 + 1 * 2 and so on. Each product
    // hangs to the right of an addition, so the 99,999 operators form a left spine of 50,000
    // additions.
    for (int i = 1; i < kTerms; ++i) text += i % 2 ? " + 1" : " * 2";
    TBVXExprParser parser;
    TBVXExpr holder;
    parser.BeginParse(&holder, text);
    TBVXExprToken* t = parser.ParseOr(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Kind, TokenKind::tkBinaryOperator);
    FreeExprTree(t);
    // Freeing also clears the caller's pointer, so a stale tree cannot be used by mistake.
    EXPECT_EQ(t, nullptr);
}

TEST(ExprGrammar, ParserIsReusedAfterAnError) {
    TBVXExprParser parser;
    // Held in a variable so that the failing and the succeeding parse go through the same entry
    // point with the same permissions.
    const ParseEntry entry = [](TBVXExprParser& P) { return P.ParseExpression(ppRowValues); };
    EXPECT_EQ(ParseOutcome(parser, "((((a", entry), "error 700 at 1:5: Missing )");
    // The error leaves from inside four open parentheses. If their levels stayed counted, later
    // parses with this parser would reach the nesting bound too early.
    EXPECT_EQ(parser.NestingDepth, 0);
    EXPECT_EQ(ParseOutcome(parser, "(a, b)", entry),
              "(RowValue (ColumnReference a nil nil) (ColumnReference b nil nil))");
    EXPECT_EQ(parser.NestingDepth, 0);
}

TEST(ExprGrammar, RaisesThroughTheHolder) {
    // A holder that raises its own error is used instead of error 700.
    struct Raised {
        std::string message;
        int32_t line;
        int32_t column;
    };
    class RaisingExpr : public TBVXExpr {
      public:
        // The parser hands over the bare message with line and column as separate values; the
        // "error 700 at" prefix of the other tests is not part of it.
        void RaiseError(const std::string& Message, int32_t Line, int32_t Column) override {
            throw Raised{Message, Line, Column};
        }
    };
    RaisingExpr holder;
    TBVXExprParser parser;
    parser.BeginParse(&holder, "a +\n b c");
    try {
        TBVXExprToken* t = parser.ParseExpression(0);
        FreeExprTree(t);
        // Reached only when the parse returns without raising. The tree is freed first, so that a
        // failing run does not leak it as well.
        FAIL() << "no error";
    } catch (const Raised& r) {
        EXPECT_EQ(r.message, "Expected end of expression but instead found c");
        // The second line is " b c", with its leading space at column 1, which puts the leftover c
        // at column 4.
        EXPECT_EQ(r.line, 2);
        EXPECT_EQ(r.column, 4);
    }
}

}  // namespace
}  // namespace exprgrammar_test
}  // namespace dbengine
