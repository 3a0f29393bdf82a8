// Built-in function calls, CASE, CAST, data types and format options: the
// trees they parse into and the refusals of malformed calls.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/foundation/values.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace funcgrammar_test {
namespace {

// These tests feed SQL text to TBVXExprParser and compare what comes back as text: either the dump
// of the token tree or a message with its line and column. Expression tables go through
// ParseExpressionOutcome with the permission flags of their row, while the data type tests call
// ParseDataType on a token they create themselves. Where a dump hides a detail, such as a shared
// operand or a scale, ParseTree hands back the tree and the test reads its fields. No state passes
// from one test to another, so a table row stands for itself and can be added or moved freely.
constexpr ParsePermissions kGeneral = ppTableQualifier | ppSchemaQualifier;
// Adds what a select list may hold. Aggregate cases need ppAggregates from here: COUNT(*) parses
// under kSelect, but under kGeneral it is refused at the name COUNT itself.
constexpr ParsePermissions kSelect =
    kGeneral | ppAggregates | ppWildcard | ppQueries | ppSelectList;

// One accepted expression. The dump must match to the last character, because the whole outcome
// string is compared, so a change to the dump format touches each table that uses this type.
struct TreeCase {
    const char* text;
    ParsePermissions flags;
    const char* dump;
};

// Reports a mismatch and goes on to the next row, since EXPECT_EQ does not leave the function. A
// refused text yields its error message as the outcome, so a broken row shows the message next to
// the expected tree.
void ExpectTrees(const TreeCase* Cases, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
        // Puts the SQL text into the failure output; without it a failure would name this shared
        // loop but not the row.
        SCOPED_TRACE(Cases[i].text);
        EXPECT_EQ(ParseExpressionOutcome(Cases[i].text, Cases[i].flags), Cases[i].dump);
    }
}

// The tree of a whole-text expression; the test fails on a compile error.
TBVXExprTokenPtr ParseTree(std::string_view Text, ParsePermissions Flags) {
    // The holder is declared before the parser that is given its address, so it is destroyed after
    // it. Both are gone when the function returns, so the tree handed back must not depend on
    // either.
    TBVXExpr holder;
    TBVXExprParser parser;
    parser.BeginParse(&holder, Text);
    // ParseExpression returns a bare pointer; wrapping it at once gives the tree an owner that
    // frees it when the calling test ends.
    return TBVXExprTokenPtr(parser.ParseExpression(Flags));
}

// Guards the link between two tables: a function name added to the parser's names without a
// handler fails here, before any SQL text that uses the name is tried. The lookup needs no
// BeginParse, as it depends on the code alone.
TEST(FunctionGrammar, EveryFunctionNameHasAGrammar) {
    TBVXExprParser parser;
    for (uint8_t code : FunctionNameCodes()) {
        // The cast makes the code print as a number; a uint8_t would otherwise be written as a
        // character.
        SCOPED_TRACE(static_cast<int>(code));
        EXPECT_NE(parser.FunctionHandler(code), nullptr);
    }
    // Codes that no name leads to have none.
    for (SQLFunctionCode code : {SQLFunctionCode::fcCaseConditions, SQLFunctionCode::fcExtractYear,
                                 SQLFunctionCode::fcSumSquare, SQLFunctionCode::fcUserFunction})
        EXPECT_EQ(parser.FunctionHandler(CodeByte(code)), nullptr);
}

// In a dump the number after "FunctionCall:" is the function code, and type= is the result type
// known at parse time. The type is absent where none is set yet, as for ABS, ROUND, COALESCE or
// IF. The type numbers can be read off the data type table further down: 1 is CHAR, 4 BOOLEAN, 6
// INTEGER, 8 FLOAT.
TEST(FunctionGrammar, ScalarCallsCarryTheirCodeTypeAndArguments) {
    // Keywords inside a call leave no token of their own. TRIM(TRAILING '0', s) becomes code 104
    // with the trimmed character first and the string second, and RTRIM(s) gives the same code
    // with a space filled in. Calls without arguments, such as PI or RAND, parse with or without
    // parentheses. BOF, ROWCOUNT and COLUMNNAME read their first argument as a cursor name and
    // ROWSAFFECTED reads a statement name, so these dump as CursorReference and
    // StatementReference, not as columns.
    const TreeCase kCases[] = {
        {"ABS(-a)", kGeneral, "(FunctionCall:18 (UnaryOperator:12 (ColumnReference a nil nil)))"},
        {"SQRT(2)", kGeneral, "(FunctionCall:95 type=8 (Constant '2' type=6))"},
        {"LOG(x)", kGeneral, "(FunctionCall:71 type=8 (ColumnReference x nil nil))"},
        {"CEIL(x)", kGeneral, "(FunctionCall:29 type=7 (ColumnReference x nil nil))"},
        {"sign(x)", kGeneral, "(FunctionCall:93 type=6 (ColumnReference x nil nil))"},
        {"LCASE(x || 'a')", kGeneral,
         "(FunctionCall:73 type=1 (BinaryOperator:1 (ColumnReference x nil nil) (Constant 'a' "
         "type=1)))"},
        {"CHARACTER_LENGTH(x)", kGeneral, "(FunctionCall:68 type=6 (ColumnReference x nil nil))"},
        {"ATAN2(1, 2)", kGeneral,
         "(FunctionCall:22 type=8 (Constant '1' type=6) (Constant '2' type=6))"},
        {"POWER(2 TO 3)", kGeneral,
         "(FunctionCall:81 type=8 (Constant '2' type=6) (Constant '3' type=6))"},
        {"LEFT(s FOR 2)", kGeneral,
         "(FunctionCall:67 type=1 (ColumnReference s nil nil) (Constant '2' type=6))"},
        {"REPEAT(s, 2)", kGeneral,
         "(FunctionCall:85 type=1 (ColumnReference s nil nil) (Constant '2' type=6))"},
        {"CONCAT(a WITH b)", kGeneral,
         "(FunctionCall:33 type=1 (ColumnReference a nil nil) (ColumnReference b nil nil))"},
        {"POS(a IN b)", kGeneral,
         "(FunctionCall:80 type=6 (ColumnReference a nil nil) (ColumnReference b nil nil))"},
        {"OCCURS('a', b)", kGeneral,
         "(FunctionCall:77 type=6 (Constant 'a' type=1) (ColumnReference b nil nil))"},
        {"SUBSTR(s FROM 2)", kGeneral,
         "(FunctionCall:97 type=1 (ColumnReference s nil nil) (Constant '2' type=6))"},
        {"REPLACE(a WITH b IN c)", kGeneral,
         "(FunctionCall:86 type=1 (ColumnReference a nil nil) (ColumnReference b nil nil) "
         "(ColumnReference c nil nil))"},
        {"QUOTEDSTR(a)", kGeneral, "(FunctionCall:82 type=1 (ColumnReference a nil nil))"},
        {"QUOTEDSTR(a USING '\"')", kGeneral,
         "(FunctionCall:82 type=1 (ColumnReference a nil nil) (Constant '\"' type=1))"},
        {"ROUND(x)", kGeneral, "(FunctionCall:88 (ColumnReference x nil nil))"},
        {"TRUNC(x TO 2)", kGeneral,
         "(FunctionCall:105 (ColumnReference x nil nil) (Constant '2' type=6))"},
        {"TRIM(BOTH 'x' FROM s)", kGeneral,
         "(FunctionCall:102 type=1 (Constant 'x' type=1) (ColumnReference s nil nil))"},
        {"TRIM(TRAILING '0', s)", kGeneral,
         "(FunctionCall:104 type=1 (Constant '0' type=1) (ColumnReference s nil nil))"},
        {"ALLTRIM(s)", kGeneral,
         "(FunctionCall:102 type=1 (Constant ' ' type=1) (ColumnReference s nil nil))"},
        {"RTRIM(s)", kGeneral,
         "(FunctionCall:104 type=1 (Constant ' ' type=1) (ColumnReference s nil nil))"},
        {"EXTRACT(YEAR FROM d)", kGeneral, "(FunctionCall:61 type=6 (ColumnReference d nil nil))"},
        {"EXTRACT(dayofweek, d)", kGeneral, "(FunctionCall:53 type=6 (ColumnReference d nil nil))"},
        {"CARDINALITY(a = b)", kGeneral,
         "(FunctionCall:25 (BinaryOperator:4 type=4 (ColumnReference a nil nil) (ColumnReference b "
         "nil nil)))"},
        {"IFNULL(a THEN 1 ELSE 2)", kGeneral,
         "(FunctionCall:64 (ColumnReference a nil nil) (Constant '1' type=6) (Constant '2' "
         "type=6))"},
        {"NULLIF(a, 0)", kGeneral,
         "(FunctionCall:76 (ColumnReference a nil nil) (Constant '0' type=6))"},
        {"COALESCE(a)", kGeneral, "(FunctionCall:30 (ColumnReference a nil nil))"},
        {"COALESCE(a, b OR c, 1)", kGeneral,
         "(FunctionCall:30 (ColumnReference a nil nil) (BinaryOperator:14 type=4 (ColumnReference "
         "b nil nil) "
         "(ColumnReference c nil nil)) (Constant '1' type=6))"},
        {"PI", kGeneral, "(FunctionCall:79 type=8)"},
        {"PI() * 2", kGeneral,
         "(BinaryOperator:10 type=8 (FunctionCall:79 type=8) (Constant '2' type=6))"},
        {"RAND", kGeneral, "(FunctionCall:84 type=8)"},
        {"RAND()", kGeneral, "(FunctionCall:84 type=8)"},
        {"RAND(5)", kGeneral, "(FunctionCall:84 type=8 (Constant '5' type=6))"},
        {"RAND(RANGE 10)", kGeneral, "(FunctionCall:84 type=8 (Constant '10' type=6))"},
        {"INTRANSACTION", kGeneral, "(FunctionCall:66 type=4)"},
        {"INTRANSACTION(t)", kGeneral, "(FunctionCall:66 type=4 (ColumnReference t nil nil))"},
        {"OPERATION()", kGeneral, "(FunctionCall:78 type=1)"},
        {"ABORTED", kGeneral, "(FunctionCall:17 type=4)"},
        {"LOADINGUPDATES()", kGeneral, "(FunctionCall:70 type=4)"},
        {"CURRENT_USER", kGeneral, "(FunctionCall:43 type=1)"},
        {"CURRENT_DATE", kGeneral, "(FunctionCall:39 type=10)"},
        {"CURRENT_TIME()", kGeneral, "(FunctionCall:41 type=11)"},
        {"CURRENT_TIMESTAMP(UTC)", kGeneral, "(FunctionCall:42 type=12 (Constant 'UTC'))"},
        {"ERRORCODE", ppExceptionHandling, "(FunctionCall:47 type=6)"},
        {"ERRORMSG()", ppExceptionHandling, "(FunctionCall:48 type=1)"},
        {"BOF(c1)", kGeneral, "(FunctionCall:24 type=4 (CursorReference c1))"},
        {"ROWCOUNT(\"My Cursor\")", kGeneral,
         "(FunctionCall:89 type=6 (CursorReference \"My Cursor\"))"},
        {"COLUMNNAME(c, 2)", kGeneral,
         "(FunctionCall:32 type=1 (CursorReference c) (Constant '2' type=6))"},
        {"ROWSAFFECTED(s1)", kGeneral, "(FunctionCall:90 type=6 (StatementReference s1))"},
        {"EXISTS(SELECT a FROM t)", kGeneral | ppQueries,
         "(FunctionCall:49 type=4 (Query (Clause) (Clause) (Clause:118 (SelectItem "
         "(ColumnReference a nil nil))) "
         "nil nil nil (Clause (TableReference t nil (Clause) (Clause))) nil nil nil nil nil))"},
        {"IF(a > 1, 'x', 'y')", kGeneral,
         "(FunctionCall:65 (BinaryOperator:6 type=4 (ColumnReference a nil nil) (Constant '1' "
         "type=6)) "
         "(Constant 'x' type=1) (Constant 'y' type=1))"},
    };
    ExpectTrees(kCases, std::size(kCases));
}

// DISTINCT is kept as sub=1 on the call and adds no argument. COUNT accepts the wildcard on its
// own account: the second row passes with ppAggregates alone, without ppWildcard. The separator of
// LIST is optional, and when given it becomes a second argument, whether it follows USING or a
// comma. No aggregate here has a type= in its dump.
TEST(FunctionGrammar, AggregatesTakeDistinctAndTheWildcard) {
    const TreeCase kCases[] = {
        {"COUNT(*)", kSelect, "(FunctionCall:36 (ColumnReference * nil nil))"},
        {"COUNT(*)", ppAggregates, "(FunctionCall:36 (ColumnReference * nil nil))"},
        {"COUNT(t.*)", ppAggregates | ppTableQualifier,
         "(FunctionCall:36 (ColumnReference t.* nil nil))"},
        {"COUNT(DISTINCT a)", kSelect, "(FunctionCall:36 sub=1 (ColumnReference a nil nil))"},
        {"SUM(DISTINCT a + 1)", kSelect,
         "(FunctionCall:98 sub=1 (BinaryOperator:1 (ColumnReference a nil nil) (Constant '1' "
         "type=6)))"},
        {"AVG(a)", kSelect, "(FunctionCall:23 (ColumnReference a nil nil))"},
        {"RUNSUM(a)", kSelect, "(FunctionCall:91 (ColumnReference a nil nil))"},
        {"STDDEV(DISTINCT a)", kSelect, "(FunctionCall:96 sub=1 (ColumnReference a nil nil))"},
        {"MAX(a) - MIN(a)", kSelect,
         "(BinaryOperator:15 (FunctionCall:74 (ColumnReference a nil nil)) (FunctionCall:75 "
         "(ColumnReference a "
         "nil nil)))"},
        {"LIST(a)", kSelect, "(FunctionCall:69 (ColumnReference a nil nil))"},
        {"LIST(DISTINCT a USING ';')", kSelect,
         "(FunctionCall:69 sub=1 (ColumnReference a nil nil) (Constant ';' type=1))"},
        {"LIST(a, ', ')", kSelect,
         "(FunctionCall:69 (ColumnReference a nil nil) (Constant ', ' type=1))"},
    };
    ExpectTrees(kCases, std::size(kCases));
}

// Whatever works on the tree later needs to know one form per function, because keyword and comma
// spellings, aliases and shorthand forms all end in the same tokens. The last pair shows the
// strongest case: CASE x WHEN 1 is rewritten to the condition x = 1.
TEST(FunctionGrammar, SpellingsOfOneCallGiveOneTree) {
    struct Pair {
        const char* a;
        const char* b;
    };
    // Keyword and comma can be mixed within one call, as in "substr(s, 2 FOR 3)", because each
    // separator is chosen independently of the one before it.
    const Pair kPairs[] = {
        {"SUBSTRING(s FROM 2 FOR 3)", "SUBSTRING(s, 2, 3)"},
        {"SUBSTRING(s FROM 2 FOR 3)", "substr(s, 2 FOR 3)"},
        {"LTRIM(x)", "TRIM(LEADING ' ' FROM x)"},
        {"ALLTRIM(x)", "TRIM(BOTH ' ', x)"},
        {"IF(a > 1, 'x', 'y')", "IF(a > 1 THEN 'x' ELSE 'y')"},
        {"POWER(2 TO 3)", "POWER(2, 3)"},
        {"POSITION('a' IN s)", "POSITION('a', s)"},
        {"REPLACE(a WITH b IN c)", "REPLACE(a, b, c)"},
        {"CEILING(x)", "CEIL(x)"},
        {"UCASE(x)", "UPPER(x)"},
        {"TRUNCATE(x TO 1)", "TRUNC(x, 1)"},
        {"CAST(a AS INT)", "CAST(a, INTEGER)"},
        {"EXTRACT(MONTH FROM d)", "EXTRACT(MONTH, d)"},
        {"CURRENT_DATE", "CURRENT_DATE()"},
        {"CASE WHEN x = 1 THEN 2 END", "CASE x WHEN 1 THEN 2 END"},
    };
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(std::string(p.a) + " / " + p.b);
        TBVXExprTokenPtr a = ParseTree(p.a, kGeneral);
        TBVXExprTokenPtr b = ParseTree(p.b, kGeneral);
        // Equality has to ignore source positions: the 2 stands in column 18 of "SUBSTRING(s FROM
        // 2 FOR 3)" but in column 14 of "SUBSTRING(s, 2, 3)". Comparing the dumps as well shows in
        // the failure output where two trees differ, which a plain false would not.
        EXPECT_TRUE(ExprTreesEqual(a.get(), b.get()));
        EXPECT_EQ(DumpTree(a.get()), DumpTree(b.get()));
    }
}

// A CASE becomes one call with two lists of equal length, conditions and results, matched by
// index. CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END gives the conditions x = 1, x = 2,
// TRUE and the results 'a', 'b', 'c'. ELSE is thus the result of a closing TRUE condition, and a
// missing ELSE puts NULL there. The last condition therefore holds for any row, and a search for
// the first true one finds a result.
TEST(FunctionGrammar, CaseListsConditionsAndResultsInPairs) {
    const TreeCase kCases[] = {
        {"CASE WHEN a THEN 1 END", kGeneral,
         "(FunctionCall:63 (FunctionCall:26 (ColumnReference a nil nil) (Constant:152 'TRUE' "
         "type=4)) "
         "(FunctionCall:27 (Constant '1' type=6) (Constant 'NULL')))"},
        {"CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END", kGeneral,
         "(FunctionCall:63 (FunctionCall:26 (BinaryOperator:4 type=4 (ColumnReference x nil nil) "
         "(Constant '1' type=6)) (BinaryOperator:4 type=4 (ColumnReference x nil nil) (Constant "
         "'2' type=6)) "
         "(Constant:152 'TRUE' type=4)) (FunctionCall:27 (Constant 'a' type=1) (Constant 'b' "
         "type=1) "
         "(Constant 'c' type=1)))"},
        {"case when a > 1 then case when b then 2 end else 3 end", kGeneral,
         "(FunctionCall:63 (FunctionCall:26 (BinaryOperator:6 type=4 (ColumnReference a nil nil) "
         "(Constant '1' type=6)) (Constant:152 'TRUE' type=4)) (FunctionCall:27 (FunctionCall:63 "
         "(FunctionCall:26 (ColumnReference b nil nil) (Constant:152 'TRUE' type=4)) "
         "(FunctionCall:27 "
         "(Constant '2' type=6) (Constant 'NULL'))) (Constant '3' type=6)))"},
    };
    ExpectTrees(kCases, std::size(kCases));

    // The simple form's operand is copied into each condition.
    TBVXExprTokenPtr tree = ParseTree("CASE x + 1 WHEN 1 THEN 'a' WHEN 2 THEN 'b' END", kGeneral);
    // ItemAt fetches a list by its fixed place in the CASE call, so the test does not depend on
    // how the dump lays the lists out.
    TBVXExprToken* conditions = ItemAt(tree.get(), kCaseConditions);
    // Two WHEN branches plus the closing TRUE make 3, although the text has no ELSE. ASSERT is
    // needed instead of EXPECT, because the lines below index Items[0] and Items[1].
    ASSERT_EQ(conditions->Count, 3);
    ASSERT_EQ(ItemAt(tree.get(), kCaseResults)->Count, 3);
    // Left of each generated comparison is the operand x + 1; the WHEN value stands on the right.
    TBVXExprToken* first = conditions->Items[0]->Left;
    TBVXExprToken* second = conditions->Items[1]->Left;
    // Different roots alone would not prove a full copy, so the next line compares the children
    // too. A token has a single Parent, and an operand shared between two comparisons could name
    // only one of them.
    EXPECT_NE(first, second);
    EXPECT_NE(first->Left, second->Left);
    // The copy must be linked to its new comparison, not left pointing at the place it was copied
    // from.
    EXPECT_EQ(first->Parent, conditions->Items[0]);
    EXPECT_TRUE(ExprTreesEqual(first, second));
}

// A CAST call has six places in fixed order: operand, data type, date format, time format, decimal
// character and boolean literals. An option left out stays as nil, so a reader can go by index:
// DECIMAL CHAR ',' alone fills the fifth place and leaves the third, fourth and sixth empty. The
// AM and PM literals hang below the time format constant, and the boolean pair sits in a Clause
// with the TRUE literal first.
TEST(FunctionGrammar, CastReadsTypeAndFormatOptions) {
    // A type word may be followed by the same word as an option. In "DATE DATE FORMAT 'd'" the
    // first DATE is the target type and the second opens the date format. Likewise "DECIMAL(10, 2)
    // DECIMAL CHAR ','" first closes the type and then reads the option.
    const TreeCase kCases[] = {
        {"CAST(x AS VARCHAR)", kGeneral,
         "(FunctionCall:28 (ColumnReference x nil nil) (DataType type=1 nil nil) nil nil nil nil)"},
        {"CAST(x AS CHAR)", kGeneral,
         "(FunctionCall:28 (ColumnReference x nil nil) (DataType type=1 (Constant '1' type=6) nil) "
         "nil nil nil "
         "nil)"},
        {"CAST(d AS VARCHAR(20) DATE FORMAT 'yyyy')", kGeneral,
         "(FunctionCall:28 (ColumnReference d nil nil) (DataType type=1 (Constant '20' type=6) "
         "nil) "
         "(Constant 'yyyy' type=1) nil nil nil)"},
        {"CAST(t AS CHAR(8) TIME FORMAT 'hh:mm' AM LITERAL 'a' PM LITERAL 'p')", kGeneral,
         "(FunctionCall:28 (ColumnReference t nil nil) (DataType type=1 (Constant '8' type=6) nil) "
         "nil "
         "(Constant 'hh:mm' type=1 (Constant 'a' type=1) (Constant 'p' type=1)) nil nil)"},
        {"CAST(t AS VARCHAR(8) TIME FORMAT 'hh')", kGeneral,
         "(FunctionCall:28 (ColumnReference t nil nil) (DataType type=1 (Constant '8' type=6) nil) "
         "nil "
         "(Constant 'hh' type=1 nil nil) nil nil)"},
        {"CAST(n AS DECIMAL(10, 2) DECIMAL CHAR ',')", kGeneral,
         "(FunctionCall:28 (ColumnReference n nil nil) (DataType type=9 (Constant '10' type=6) "
         "(Constant '2' type=6)) nil nil (Constant ',' type=1) nil)"},
        {"CAST(b AS VARCHAR(3) BOOLEAN TRUE LITERAL 'Y' FALSE LITERAL 'N')", kGeneral,
         "(FunctionCall:28 (ColumnReference b nil nil) (DataType type=1 (Constant '3' type=6) nil) "
         "nil nil nil "
         "(Clause (Constant 'Y' type=1) (Constant 'N' type=1)))"},
        {"CAST(x, DATE DATE FORMAT 'd' TIME FORMAT 't' DECIMAL CHAR '.' BOOLEAN TRUE LITERAL 1 "
         "FALSE LITERAL 0)",
         kGeneral,
         "(FunctionCall:28 (ColumnReference x nil nil) (DataType type=10) (Constant 'd' type=1) "
         "(Constant 't' type=1 nil nil) (Constant '.' type=1) (Clause (Constant '1' type=6) "
         "(Constant '0' type=6)))"},
        {"CAST(a = b AS BOOLEAN)", kGeneral,
         "(FunctionCall:28 (BinaryOperator:4 type=4 (ColumnReference a nil nil) (ColumnReference b "
         "nil nil)) "
         "(DataType type=4) nil nil nil nil)"},
    };
    ExpectTrees(kCases, std::size(kCases));
}

// Reads the token fields directly, because the dumps in these tables print neither a scale nor a
// length.
TEST(FunctionGrammar, PresetTypesCarrySubtypeAndScale) {
    TBVXExprTokenPtr guid = ParseTree("CURRENT_GUID", kGeneral);
    // The DataType field is signed while the DATATYPE_ constants are used as unsigned values in
    // these tests; the cast keeps the comparison between equal types.
    EXPECT_EQ(guid->DataType, static_cast<int32_t>(DATATYPE_CHAR));
    EXPECT_EQ(guid->SubType, SUBTYPE_GUID);
    TBVXExprTokenPtr version = ParseTree("CURRENT_VERSION()", kGeneral);
    EXPECT_EQ(version->DataType, static_cast<int32_t>(DATATYPE_DECIMAL));
    EXPECT_EQ(version->Scale, 2);
    TBVXExprTokenPtr trim = ParseTree("LTRIM(x)", kGeneral);
    // The first argument of a trim call is the character to remove. LTRIM(x) has none in its text,
    // so the grammar makes the space itself and has to set its length to 1 as well.
    EXPECT_EQ(ItemAt(trim.get(), kFirstArgument)->Length, 1);
}

// One data type text with the fields it must set. The lengthRequired flag goes straight to
// ParseDataType. The parenthesized flag tells a length that was written from one that was filled
// in: CHAR(5) sets it, while CHARACTER does not, even though it has the item 1.
struct TypeCase {
    const char* text;
    bool lengthRequired;
    uint32_t dataType;
    int32_t subType;
    bool parenthesized;
    const char* items;  // the dump of the data type token
};

// Items hold length and collation for character types, length for byte types, and precision and
// scale for DECIMAL and FLOAT. For intervals the subtype is a set of units: MONTH alone is 2 and
// YEAR TO MONTH is 6, while DAY TO MSECOND is 248, or 8+16+32+64+128, one bit for each of its five
// units, with MINUTE as 32. CHAR and BYTE without a length get the constant 1, but VARCHAR and
// VARBYTE keep a nil item.
TEST(DataTypeGrammar, TypeWordsGiveTypeSubtypeAndItems) {
    // The number of items can depend on how the type was written: NUMERIC has two empty ones,
    // DECIMAL(12) has just the precision, and FLOAT without parentheses has none. Code that reads
    // a scale must check that the item is there.
    const TypeCase kCases[] = {
        {"BOOLEAN", false, DATATYPE_BOOLEAN, 0, false, "(DataType type=4)"},
        {"bool", false, DATATYPE_BOOLEAN, 0, false, "(DataType type=4)"},
        {"SMALLINT", false, DATATYPE_SMALLINT, 0, false, "(DataType type=5)"},
        {"INT", false, DATATYPE_INTEGER, 0, false, "(DataType type=6)"},
        {"BIGINT", false, DATATYPE_BIGINT, 0, false, "(DataType type=7)"},
        {"NUMERIC", false, DATATYPE_DECIMAL, 0, false, "(DataType type=9 nil nil)"},
        {"DECIMAL(12)", false, DATATYPE_DECIMAL, 0, true,
         "(DataType type=9 (Constant '12' type=6))"},
        {"FLOAT", false, DATATYPE_FLOAT, 0, false, "(DataType type=8)"},
        {"FLOAT(10, 3)", false, DATATYPE_FLOAT, 0, true,
         "(DataType type=8 (Constant '10' type=6) (Constant '3' type=6))"},
        {"DOUBLE PRECISION", false, DATATYPE_FLOAT, 0, false, "(DataType type=8)"},
        {"CHARACTER VARYING(30)", true, DATATYPE_CHAR, SUBTYPE_VARIABLE, true,
         "(DataType type=1 (Constant '30' type=6) nil)"},
        {"CHAR VARYING(30) COLLATE ANSI_CI", true, DATATYPE_CHAR, SUBTYPE_VARIABLE, true,
         "(DataType type=1 (Constant '30' type=6) (Collation ANSI_CI))"},
        {"VARCHAR", false, DATATYPE_CHAR, SUBTYPE_VARIABLE, false, "(DataType type=1 nil nil)"},
        {"CHARACTER", true, DATATYPE_CHAR, SUBTYPE_FIXED, false,
         "(DataType type=1 (Constant '1' type=6) nil)"},
        {"CHAR(5)", true, DATATYPE_CHAR, SUBTYPE_FIXED, true,
         "(DataType type=1 (Constant '5' type=6) nil)"},
        {"CHARACTER LARGE OBJECT", false, DATATYPE_LOB, SUBTYPE_CLOB, false,
         "(DataType type=3 nil nil)"},
        {"GUID COLLATE x", false, DATATYPE_CHAR, SUBTYPE_GUID, false,
         "(DataType type=1 nil (Collation x))"},
        {"BYTE VARYING(4)", true, DATATYPE_BYTE, SUBTYPE_VARIABLE, true,
         "(DataType type=2 (Constant '4' type=6))"},
        {"VARBYTE", false, DATATYPE_BYTE, SUBTYPE_VARIABLE, false, "(DataType type=2 nil)"},
        {"BYTE", true, DATATYPE_BYTE, SUBTYPE_FIXED, false,
         "(DataType type=2 (Constant '1' type=6))"},
        {"BINARY LARGE OBJECT", false, DATATYPE_LOB, SUBTYPE_VARIABLE, false, "(DataType type=3)"},
        {"BLOB", false, DATATYPE_LOB, SUBTYPE_VARIABLE, false, "(DataType type=3)"},
        {"CLOB", false, DATATYPE_LOB, SUBTYPE_CLOB, false, "(DataType type=3 nil nil)"},
        {"DATE", false, DATATYPE_DATE, 0, false, "(DataType type=10)"},
        {"TIME", false, DATATYPE_TIME, 0, false, "(DataType type=11)"},
        {"TIMESTAMP", false, DATATYPE_TIMESTAMP, 0, false, "(DataType type=12)"},
        {"INTERVAL YEAR TO MONTH", false, DATATYPE_YEARMONTH, 6, false, "(DataType type=13)"},
        {"INTERVAL MONTH", false, DATATYPE_YEARMONTH, 2, false, "(DataType type=13)"},
        {"INTERVAL DAY TO MSECOND", false, DATATYPE_DAYTIME, 248, false, "(DataType type=14)"},
        {"INTERVAL MINUTE", false, DATATYPE_DAYTIME, 32, false, "(DataType type=14)"},
    };
    for (const TypeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXExpr holder;
        TBVXExprParser parser;
        parser.BeginParse(&holder, c.text);
        // ParseDataType fills a token that its caller provides, so the test creates one first,
        // after BeginParse has set the text.
        TBVXExprTokenPtr type(parser.NewToken(TokenKind::tkDataType, 0));
        parser.ParseDataType(type.get(), c.lengthRequired);
        // ParseDataType stops after the last word it understands and does not complain about what
        // follows. Without this check a type read only in part, say INTERVAL YEAR with TO MONTH
        // left over, could go unnoticed.
        EXPECT_TRUE(parser.IsChar(TOKEN_END));
        EXPECT_EQ(type->DataType, static_cast<int32_t>(c.dataType));
        EXPECT_EQ(type->SubType, c.subType);
        EXPECT_EQ(type->Parenthesized, c.parenthesized);
        EXPECT_EQ(DumpTree(type.get()), c.items);
    }
}

// With lengthRequired set, VARCHAR, VARBYTE and CHARACTER VARYING must be followed by a
// parenthesis. CHAR is exempt because it falls back to 1, and GUID and CLOB pass without a length.
// The length may not be a dynamic parameter, and a quoted word such as "INTEGER" does not count as
// a type name.
TEST(DataTypeGrammar, ColumnDefinitionsRequireTheLengthOfVariableTypes) {
    struct Case {
        const char* text;
        bool lengthRequired;
        const char* outcome;
    };
    // When the text ends too early, the message says "Missing" and points at the last character:
    // VARCHAR has seven, hence 1:7. Empty text reports 1:1. When another token is in the way, the
    // message says "Expected" and points at the start of that token.
    const Case kCases[] = {
        {"VARCHAR", true, "error 700 at 1:7: Missing ("},
        {"VARCHAR", false, "(DataType type=1 nil nil)"},
        {"CHARACTER VARYING COLLATE x", true,
         "error 700 at 1:19: Expected ( but instead found COLLATE"},
        {"VARBYTE NOT NULL", true, "error 700 at 1:9: Expected ( but instead found NOT"},
        {"CHAR NOT NULL", true, "(DataType type=1 (Constant '1' type=6) nil)"},
        {"GUID", true, "(DataType type=1 nil nil)"},
        {"CLOB", true, "(DataType type=3 nil nil)"},
        {"VARCHAR(", true, "error 700 at 1:8: Missing expression"},
        {"VARCHAR(10", true, "error 700 at 1:10: Missing )"},
        {"VARCHAR(?)", true,
         "error 700 at 1:9: Invalid expression ? found, dynamic parameter references not allowed"},
        {"TEXT", true, "error 700 at 1:1: Expected data type but instead found TEXT"},
        {"\"INTEGER\"", true, "error 700 at 1:1: Expected data type but instead found \"INTEGER\""},
        {"", true, "error 700 at 1:1: Missing data type"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXExprParser parser;
        const bool required = c.lengthRequired;
        // ParseOutcome accepts text left over after the type: "CHAR NOT NULL" gives the type and
        // leaves NOT NULL unread for whoever parses the column definition. Here the parser is
        // passed in without a BeginParse call of its own.
        EXPECT_EQ(ParseOutcome(parser, c.text,
                               [required](TBVXExprParser& P) {
                                   // The smart pointer owns the token while ParseDataType runs, so
                                   // leaving through an exception does not leak it. Only a
                                   // finished token is released to ParseOutcome.
                                   TBVXExprTokenPtr type(P.NewToken(TokenKind::tkDataType, 0));
                                   P.ParseDataType(type.get(), required);
                                   return type.release();
                               }),
                  c.outcome);
    }
}

// The outcome is the full message with line and column, both counted from 1. Wording and position
// are therefore both fixed by these rows.
struct ErrorCase {
    const char* text;
    ParsePermissions flags;
    const char* outcome;
};

// The position shows which check speaks first. COUNT(* + 1) fails at the plus, because the star
// alone would have been fine, while SUM(*) fails at the star. MIN has no DISTINCT, so the word is
// read as its argument and the error falls on the a behind it. A forbidden construct is reported
// at its first token, as with SUM in "a + SUM(a)".
TEST(FunctionGrammar, RefusesMalformedCallsAtTheFaultyToken) {
    // How much an argument may contain depends on the function: ABS(a OR b) stops at OR, whereas
    // COALESCE takes "b OR c" as one argument. Some options come only in pairs: once AM LITERAL is
    // given, PM has to follow, and TRUE LITERAL demands FALSE LITERAL.
    const ErrorCase kCases[] = {
        {"TRIM(x)", kGeneral,
         "error 700 at 1:6: Expected LEADING, TRAILING, BOTH but instead found x"},
        {"EXTRACT(QUARTER FROM d)", kGeneral,
         "error 700 at 1:9: Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, "
         "SECOND, MSECOND "
         "but instead found QUARTER"},
        {"SUM(*)", kSelect,
         "error 700 at 1:5: Invalid expression * found, columns wildcard (*) not allowed"},
        {"COUNT(* + 1)", kSelect,
         "error 700 at 1:9: Invalid expression + found, columns wildcard (*) not allowed"},
        {"a + SUM(a)", kGeneral,
         "error 700 at 1:5: Invalid expression SUM found, aggregate functions not allowed"},
        {"COUNT(*)", kGeneral,
         "error 700 at 1:1: Invalid expression COUNT found, aggregate functions not allowed"},
        {"MIN(DISTINCT a)", kSelect, "error 700 at 1:14: Expected ) but instead found a"},
        {"COUNT(DISTINCT)", kSelect, "error 700 at 1:15: Expected expression but instead found )"},
        {"ERRORCODE", kGeneral,
         "error 700 at 1:1: Invalid expression ERRORCODE found, exception handling statements and "
         "functions not "
         "allowed"},
        {"ERRORMSG()", kGeneral,
         "error 700 at 1:1: Invalid expression ERRORMSG found, exception handling statements and "
         "functions not "
         "allowed"},
        {"SUBSTRING(s 2)", kGeneral, "error 700 at 1:13: Expected FROM or , but instead found 2"},
        {"LEFT(s TO 2)", kGeneral, "error 700 at 1:8: Expected FOR or , but instead found TO"},
        {"CONCAT(a b)", kGeneral, "error 700 at 1:10: Expected WITH or , but instead found b"},
        {"POSITION(a FROM b)", kGeneral,
         "error 700 at 1:12: Expected IN or , but instead found FROM"},
        {"POWER(2 3)", kGeneral, "error 700 at 1:9: Expected TO or , but instead found 3"},
        {"ATAN2(1 TO 2)", kGeneral, "error 700 at 1:9: Expected , but instead found TO"},
        {"NULLIF(a THEN b)", kGeneral, "error 700 at 1:10: Expected , but instead found THEN"},
        {"CAST(x VARCHAR)", kGeneral,
         "error 700 at 1:8: Expected AS or , but instead found VARCHAR"},
        {"CAST(x AS)", kGeneral, "error 700 at 1:10: Expected data type but instead found )"},
        {"CAST(x AS DOUBLE)", kGeneral,
         "error 700 at 1:17: Expected PRECISION but instead found )"},
        {"CAST(x AS BINARY)", kGeneral, "error 700 at 1:17: Expected LARGE but instead found )"},
        {"CAST(x AS CHARACTER LARGE)", kGeneral,
         "error 700 at 1:26: Expected OBJECT but instead found )"},
        {"CAST(x AS INTERVAL)", kGeneral,
         "error 700 at 1:19: Expected YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, MSECOND but instead "
         "found )"},
        {"CAST(x AS INTERVAL DAY TO YEAR)", kGeneral,
         "error 700 at 1:27: Expected HOUR, MINUTE, SECOND, MSECOND but instead found YEAR"},
        {"CAST(x AS CHAR(5 DATE)", kGeneral,
         "error 700 at 1:18: Expected ) but instead found DATE"},
        {"CAST(x AS VARCHAR COLLATE)", kGeneral,
         "error 700 at 1:26: Expected collation name but instead found )"},
        {"CAST(x AS DATE DATE 'd')", kGeneral,
         "error 700 at 1:21: Expected FORMAT but instead found 'd'"},
        {"CAST(x AS CHAR TIME FORMAT 'h' AM 'a')", kGeneral,
         "error 700 at 1:35: Expected LITERAL but instead found 'a'"},
        {"CAST(x AS CHAR TIME FORMAT 'h' AM LITERAL 'a')", kGeneral,
         "error 700 at 1:46: Expected PM but instead found )"},
        {"CAST(x AS CHAR BOOLEAN TRUE LITERAL 'y' FALSE 'n')", kGeneral,
         "error 700 at 1:47: Expected LITERAL but instead found 'n'"},
        {"CAST(x AS CHAR BOOLEAN 'y')", kGeneral,
         "error 700 at 1:24: Expected TRUE but instead found 'y'"},
        // Format values are primaries read without permissions.
        {"CAST(x AS CHAR DATE FORMAT ?)", kGeneral | ppDynamicParameters,
         "error 700 at 1:28: Invalid expression ? found, dynamic parameter references not allowed"},
        {"IF(a THEN b c)", kGeneral, "error 700 at 1:13: Expected ELSE or , but instead found c"},
        {"IFNULL(a b)", kGeneral, "error 700 at 1:10: Expected THEN or , but instead found b"},
        // END is no reserved word: here it is the operand of a simple CASE.
        {"CASE END", kGeneral, "error 700 at 1:8: Missing WHEN"},
        {"CASE \"x\" WHEN 1 THEN 2", kGeneral, "error 700 at 1:22: Missing END"},
        {"CASE x END", kGeneral, "error 700 at 1:8: Expected WHEN but instead found END"},
        {"CASE WHEN a 1 END", kGeneral, "error 700 at 1:13: Expected THEN but instead found 1"},
        {"CASE WHEN a THEN 1", kGeneral, "error 700 at 1:18: Missing END"},
        {"CASE WHEN a THEN 1 ELSE 2 WHEN b THEN 3 END", kGeneral,
         "error 700 at 1:27: Expected END but instead found WHEN"},
        {"BOF()", kGeneral, "error 700 at 1:5: Expected cursor name but instead found )"},
        {"COLUMNNAME(c)", kGeneral, "error 700 at 1:13: Expected , but instead found )"},
        {"ROWSAFFECTED(1)", kGeneral,
         "error 700 at 1:14: Expected statement name but instead found 1"},
        {"PI(1)", kGeneral, "error 700 at 1:4: Expected ) but instead found 1"},
        {"CURRENT_DATE(LOCAL)", kGeneral, "error 700 at 1:14: Expected ) but instead found LOCAL"},
        {"RAND(RANGE)", kGeneral, "error 700 at 1:11: Expected expression but instead found )"},
        {"ABS", kGeneral, "error 700 at 1:3: Missing ("},
        {"ABS x", kGeneral, "error 700 at 1:5: Expected ( but instead found x"},
        {"LEFT(s, 2", kGeneral, "error 700 at 1:9: Missing )"},
        {"ABS(a b)", kGeneral, "error 700 at 1:7: Expected ) but instead found b"},
        {"ABS(a OR b)", kGeneral, "error 700 at 1:7: Expected ) but instead found OR"},
        {"ABS(*)", kSelect,
         "error 700 at 1:5: Invalid expression * found, columns wildcard (*) not allowed"},
        {"EXISTS(SELECT a FROM t)", kGeneral,
         "error 700 at 1:8: Invalid expression SELECT found, query expression not allowed"},
        {"UPPER('a') x", kGeneral,
         "error 700 at 1:12: Expected end of expression but instead found x"},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseExpressionOutcome(c.text, c.flags), c.outcome);
    }
}

// Passing true as the third argument adds @line:column to each token of the dump. A later error
// about a call can then point at its name and not at its parenthesis or last argument. The
// addition is recorded at 2:3, where its right operand begins.
TEST(FunctionGrammar, CallsCarryThePositionOfTheirName) {
    EXPECT_EQ(
        ParseExpressionOutcome("1 +\n  SUBSTRING(s,\n 2)", kGeneral, true),
        "(BinaryOperator:1 type=6 @2:3 (Constant '1' type=6 @1:1) (FunctionCall:97 type=1 @2:3 "
        "(ColumnReference s @2:13 nil nil) (Constant '2' type=6 @3:2)))");
    // Tokens without text of their own borrow a position. Both lists take that of CASE, 1:1, and
    // the added TRUE and NULL take 1:20, where END stands.
    EXPECT_EQ(ParseExpressionOutcome("CASE WHEN a THEN b END", kGeneral, true),
              "(FunctionCall:63 @1:1 (FunctionCall:26 @1:1 (ColumnReference a @1:11 nil nil) "
              "(Constant:152 'TRUE' type=4 @1:20)) (FunctionCall:27 @1:1 (ColumnReference b @1:18 "
              "nil nil) "
              "(Constant 'NULL' @1:20)))");
}

// Nested calls are parsed by recursion, so the parser has to count levels and stop before the
// stack runs out. Each row uses a different grammar, because a handler that reads its operands
// without counting would slip past the limit.
TEST(FunctionGrammar, DeepNestingIsACompileErrorNotACrash) {
    struct Case {
        std::string open;
        std::string close;
        const char* outcome;
    };
    // Refused at the token that opens level MaxParseNesting + 1: the 201st
    // call, or the operand read inside the 200th.
    const Case kCases[] = {
        {"ABS(", ")", "error 700 at 1:801: Invalid expression ABS found, nesting too deep"},
        {"CASE WHEN 1 THEN ", " END",
         "error 700 at 1:3394: Invalid expression 1 found, nesting too deep"},
        {"CAST(", " AS INT)",
         "error 700 at 1:1001: Invalid expression CAST found, nesting too deep"},
        {"COALESCE(1, ", ")", "error 700 at 1:2398: Invalid expression 1 found, nesting too deep"},
        {"SUBSTRING(s FROM ", ")",
         "error 700 at 1:3394: Invalid expression s found, nesting too deep"},
        {"COUNT(DISTINCT ", ")",
         "error 700 at 1:3001: Invalid expression COUNT found, nesting too deep"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.open);
        std::string text;
        // Far more levels than the limit of 200, and as many closing parts below, so the text is
        // balanced and depth is the reason for the refusal.
        for (int i = 0; i < 5000; ++i) text += c.open;
        text += "1";
        for (int i = 0; i < 5000; ++i) text += c.close;
        // Runs with kSelect because the COUNT row would otherwise be refused for its aggregate
        // before the depth is reached.
        EXPECT_EQ(ParseExpressionOutcome(text, kSelect), c.outcome);
    }
    // A modest depth parses.
    std::string text;
    for (int i = 0; i < 50; ++i) text += "ABS(";
    text += "1";
    for (int i = 0; i < 50; ++i) text += ")";
    // Calling rfind with position 0 looks only at the start of the string, so a result of 0 means
    // "begins with". The prefix proves that a tree came back, and an error message would not
    // match.
    EXPECT_EQ(ParseExpressionOutcome(text, kGeneral).rfind("(FunctionCall:18 (FunctionCall:18", 0),
              0u);
}

// Cuts the text after each character, so the end of input falls once inside every keyword, string,
// argument list and option. END is the last word of the text, so no shorter piece that begins with
// CASE can be complete.
TEST(FunctionGrammar, TruncatedCallsAreRefusedAtEveryLength) {
    // Every prefix of a text full of calls ends in a parse error or a tree,
    // never in anything else.
    const std::string full =
        "CASE x WHEN 1 THEN CAST(d AS VARCHAR(20) COLLATE c DATE FORMAT 'y' TIME FORMAT 't' AM "
        "LITERAL 'a' PM "
        "LITERAL 'p' DECIMAL CHAR ',' BOOLEAN TRUE LITERAL 'Y' FALSE LITERAL 'N') ELSE "
        "TRIM(LEADING ' ' FROM "
        "SUBSTRING(s, 1 FOR 2)) || LIST(DISTINCT a USING ',') || EXTRACT(YEAR FROM "
        "CURRENT_DATE(UTC)) END";
    // The bound is inclusive, so the last round parses the whole text and proves that it is valid;
    // otherwise the errors for the prefixes would mean little. Round 0 tries the empty text.
    for (size_t n = 0; n <= full.size(); ++n) {
        const std::string outcome = ParseExpressionOutcome(full.substr(0, n), kSelect);
        if (n == full.size()) {
            // Code 63 is the CASE call that encloses everything else, so the closing END was
            // matched with the first word.
            EXPECT_EQ(outcome.rfind("(FunctionCall:63", 0), 0u) << outcome;
        } else if (n >= 4) {  // C, CA and CAS are column names
            // For fewer than four characters neither branch checks the outcome; those rounds only
            // require that parsing returns. From "CASE" onwards each prefix must give a parse
            // error, and the length is printed to show where the cut was.
            EXPECT_EQ(outcome.rfind("error 700 at ", 0), 0u) << n << ": " << outcome;
        }
    }
}

}  // namespace
}  // namespace funcgrammar_test
}  // namespace dbengine
