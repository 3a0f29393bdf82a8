// The SQL text builder: golden texts of expressions, functions, queries and
// statements, and parse -> build -> parse giving the same tree.
#include "dbengine/sql/builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace builder_test {
namespace {

// Parses short SQL texts into trees, has TBVXExprBuilder write them back and compares the result
// with fixed strings. Tables of SQL text go through CheckRoundTrip, which joins Parse, Text and
// ExprTreesEqual, with a ParseEntry choosing the grammar rule to start from. Where a tree cannot
// easily be had from the parser, BuildTree makes it from a dump, or a test changes a parsed tree
// by hand as later stages would. The remaining tests drive a builder directly to check its modes,
// its literals and the state it keeps between builds. A builder collects text in a buffer until
// GetText is called, so most helpers take a new builder for each text.
constexpr ParsePermissions kExpr = ppTableQualifier | ppSchemaQualifier | ppQueries |
                                   ppDynamicParameters | ppRowValues | ppContains | ppAggregates;
// Adds what a whole query needs beyond kExpr: a database qualifier for names such as db1.s.t, and
// INTO. It carries no aggregate or row value flag, yet the query cases use COUNT(*) and (p, q) =
// (y.p, y.q), so they also check that the query clauses accept these on their own.
constexpr ParsePermissions kQuery = ppTableQualifier | ppSchemaQualifier | ppDatabaseQualifier |
                                    ppQueries | ppInto | ppDynamicParameters;

// Exposes the head and literal writers.
class TTestBuilder : public TBVXExprBuilder {
  public:
    using TBVXExprBuilder::WriteLiteral;
    using TBVXExprBuilder::WriteTokenHead;
};

// Turns a parse error into a test failure that shows the text and the parser's message, and
// returns null, so callers must check the pointer before using it. The parser and the holder are
// gone once it returns, so the tree handed out must not depend on either.
TBVXExprTokenPtr Parse(std::string_view Text, const ParseEntry& Entry) {
    TBVXExprParser parser;
    TBVXExpr holder;
    try {
        parser.BeginParse(&holder, Text);
        return TBVXExprTokenPtr(Entry(parser));
    } catch (const EBVXException& e) {
        // ADD_FAILURE is used because the fatal gtest macros return without a value and so cannot
        // stand in a function that returns a pointer.
        ADD_FAILURE() << "parse of <" << Text << "> failed: " << e.ErrorMsg;
        return nullptr;
    }
}

// Flags is captured by value because the returned entry is called after this function has ended.
ParseEntry ExpressionEntry(ParsePermissions Flags) {
    return [Flags](TBVXExprParser& P) { return P.ParseExpression(Flags); };
}

ParseEntry QueryEntry(ParsePermissions Flags) {
    return [Flags](TBVXExprParser& P) {
        // The smart pointer owns the query while the end of the text is checked, so an exception
        // from ErrorExpected frees the tree. release() then hands it to Parse, which wraps it
        // again.
        TBVXExprTokenPtr q(P.ParseQueryExpression(Flags));
        // Text left over after a complete query counts as an error; without the check, a golden
        // text with a stray tail could still pass as the same tree.
        if (!P.IsChar(TOKEN_END)) P.ErrorExpected("end of expression");
        return q.release();
    };
}

// The text of one build on a builder set up as its users set it.
std::string Text(TBVXExprToken* Tree, bool LineBreaks = false, bool AsQuery = false) {
    TBVXExprBuilder builder;
    // With -1 a line break is followed by no blanks, which is what the golden texts with line
    // breaks expect. The default is 0, so it has to be set for each new builder.
    builder.IndentLevel = -1;
    builder.LineBreaks = LineBreaks;
    // BuildStatement also serves the expression cases, because a tree that is not a statement is
    // written as an expression.
    if (AsQuery)
        builder.BuildQuery(Tree, false);
    else
        builder.BuildStatement(Tree);
    std::string text;
    builder.GetText(text);
    return text;
}

struct Case {
    // Input of the case: SQL text for the round trip tables, but a tree dump for BuildTree in
    // kStatementCases.
    const char* text;
    // The exact text expected from the builder, including blanks. In round trip tables it must
    // also be valid input for the same entry.
    const char* golden;
};

// Golden text first; then the golden text parses to a tree equal to the
// first one, and builds to itself again.
void CheckRoundTrip(const Case& C, const ParseEntry& Entry, bool AsQuery) {
    // Names the case in failure messages, since a whole table runs inside one test.
    SCOPED_TRACE(C.text);
    TBVXExprTokenPtr tree = Parse(C.text, Entry);
    // ASSERT_TRUE leaves just this function, so the loop in the calling test goes on with the next
    // case.
    ASSERT_TRUE(tree);
    EXPECT_EQ(Text(tree.get(), false, AsQuery), C.golden);
    TBVXExprTokenPtr again = Parse(C.golden, Entry);
    ASSERT_TRUE(again);
    // Spelling differences have to vanish in the parser for this to hold: CEIL(x) and CEILING("x")
    // must give equal trees. Both dumps are printed on failure, so the differing node can be
    // found.
    EXPECT_TRUE(ExprTreesEqual(tree.get(), again.get())) << DumpTree(tree.get()) << "\n"
                                                         << DumpTree(again.get());
    // Building the second tree shows that the output is stable: text the builder wrote itself
    // comes back unchanged.
    EXPECT_EQ(Text(again.get(), false, AsQuery), C.golden);
}

// ---------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------

const Case kExpressionCases[] = {
    {"t.c", "\"t\".\"c\""},
    {"c", "\"c\""},
    {"1 + 2 * 3", "1 + 2 * 3"},
    {"(1 + 2) * 3", "(1 + 2) * 3"},
    {"1 - 2 - 3", "1 - 2 - 3"},
    {"a / b MOD c", "\"a\" / \"b\" MOD \"c\""},
    {"a OR b AND NOT c", "\"a\" OR \"b\" AND NOT \"c\""},
    {"(a OR b) AND c", "(\"a\" OR \"b\") AND \"c\""},
    {"NOT (a = b)", "NOT (\"a\" = \"b\")"},
    {"a < > b", "\"a\" <> \"b\""},
    {"a < = b", "\"a\" <= \"b\""},
    {"a >= b", "\"a\" >= \"b\""},
    {"a > b", "\"a\" > \"b\""},
    {"a < b", "\"a\" < \"b\""},
    {"-x * 2", "- \"x\" * 2"},
    {"-(-5)", "- (- 5)"},
    {"'x' || 'y'", "'x' + 'y'"},
    {"'It''s'", "'It''s'"},
    {"''", "''"},
    {"#65", "'A'"},
    {"X'0A1B'", "X'0A1B'"},
    {"DATE '2010-01-01'", "DATE '2010-01-01'"},
    {"TIME '10:30'", "TIME '10:30'"},
    {"TIMESTAMP '2010-01-01 10:30'", "TIMESTAMP '2010-01-01 10:30'"},
    {"INTERVAL '5' DAY TO HOUR", "INTERVAL '5' DAY TO HOUR"},
    {"INTERVAL '1-6' YEAR TO MONTH", "INTERVAL '1-6' YEAR TO MONTH"},
    {"INTERVAL '3' MONTH", "INTERVAL '3' MONTH"},
    {"INTERVAL '1.5' SECOND TO MSECOND", "INTERVAL '1.5' SECOND TO MSECOND"},
    {"TRUE", "TRUE"},
    {"NULL", "NULL"},
    {"1.5", "1.5"},
    {"2147483648", "2147483648"},
    {"a BETWEEN 1 AND 5", "\"a\" BETWEEN 1 AND 5"},
    {"a NOT BETWEEN 1 AND 5 AND b", "\"a\" NOT BETWEEN 1 AND 5 AND \"b\""},
    {"a IN (1, 2, 3)", "\"a\" IN (1, 2, 3)"},
    {"a NOT IN ('x')", "\"a\" NOT IN ('x')"},
    {"a LIKE 'x%'", "\"a\" LIKE 'x%'"},
    {"a LIKE 'x!%' ESCAPE '!'", "\"a\" LIKE 'x!%' ESCAPE '!'"},
    {"a NOT LIKE 'x'", "\"a\" NOT LIKE 'x'"},
    {"a IS NULL", "\"a\" IS NULL"},
    {"a IS NOT NULL", "\"a\" IS NOT NULL"},
    {"a CONTAINS 'x'", "\"a\" CONTAINS 'x'"},
    {"a DOES NOT CONTAIN 'x'", "\"a\" DOES NOT CONTAIN 'x'"},
    {"(t2 - t1) DAY TO SECOND", "(\"t2\" - \"t1\") DAY TO SECOND"},
    {"(t2 - t1) YEAR", "(\"t2\" - \"t1\") YEAR"},
    {"a = ?", "\"a\" = ?"},
    {"(1, 2) = (a, b)", "(1, 2) = (\"a\", \"b\")"},
    {"c COLLATE ansi_ci", "\"c\" COLLATE \"ansi_ci\""},
    {"c[1 + i]", "\"c\" [1 + \"i\"]"},
    {"\"TRUE\"", "\"TRUE\""},
    {"\"order lines\".\"unit price\"", "\"order lines\".\"unit price\""},
    {"myfunc(1, a)", "myfunc(1, \"a\")"},
    {"noargs()", "noargs()"},
};

// The expression table fixes how spellings are normalized. Column names gain quotes, || becomes +,
// the character code #65 becomes 'A', and an operator typed with a blank inside, as in a < > b,
// comes out joined. Grouping must survive: (1 + 2) * 3 keeps its parentheses, while 1 + 2 * 3
// gains none.
TEST(BuilderExpressions, GoldenTextParsesToSameTree) {
    for (const Case& c : kExpressionCases) CheckRoundTrip(c, ExpressionEntry(kExpr), false);
}

// Keyword separators turn into commas, as in SUBSTRING(s FROM 2 FOR 3), and synonyms share one
// name: LN gives LOG, and ALLTRIM(s) gives TRIM(BOTH ' ', "s"). A CASE with an operand is turned
// into conditions, so CASE x WHEN 1 becomes WHEN "x" = 1, and a missing ELSE is written as ELSE
// NULL. Both the keyword form and the comma form must therefore stay readable by the parser.
const Case kFunctionCases[] = {
    {"ABS(-1)", "ABS(- 1)"},
    {"ATAN2(a, b)", "ATAN2(\"a\", \"b\")"},
    {"CEIL(x)", "CEILING(\"x\")"},
    {"LN(x) + LOG10(x)", "LOG(\"x\") + LOG10(\"x\")"},
    {"POWER(x TO 2)", "POWER(\"x\", 2)"},
    {"ROUND(x TO 2)", "ROUND(\"x\", 2)"},
    {"TRUNC(x)", "TRUNCATE(\"x\")"},
    {"PI", "PI()"},
    {"RAND(RANGE 10)", "RAND(10)"},
    {"UCASE(s) || LCASE(s)", "UPPER(\"s\") + LOWER(\"s\")"},
    {"CHAR_LENGTH(s)", "LENGTH(\"s\")"},
    {"LEFT(s FOR 2)", "LEFT(\"s\", 2)"},
    {"CONCAT(a WITH b)", "CONCAT(\"a\", \"b\")"},
    {"SUBSTRING(s FROM 2 FOR 3)", "SUBSTRING(\"s\", 2, 3)"},
    {"SUBSTR(s, 2)", "SUBSTRING(\"s\", 2)"},
    {"REPLACE('a' WITH 'b' IN s)", "REPLACE('a', 'b', \"s\")"},
    {"POSITION('a' IN s)", "POS('a', \"s\")"},
    {"OCCURS('a' IN s)", "OCCURS('a', \"s\")"},
    {"QUOTEDSTR(s USING '''')", "QUOTEDSTR(\"s\", '''')"},
    {"TRIM(LEADING 'x' FROM s)", "TRIM(LEADING 'x', \"s\")"},
    {"TRIM(TRAILING ' ', s)", "TRIM(TRAILING ' ', \"s\")"},
    {"ALLTRIM(s)", "TRIM(BOTH ' ', \"s\")"},
    {"RTRIM(s)", "TRIM(TRAILING ' ', \"s\")"},
    {"EXTRACT(YEAR FROM d)", "EXTRACT(YEAR, \"d\")"},
    {"EXTRACT(DAYOFWEEK, d)", "EXTRACT(DAYOFWEEK, \"d\")"},
    {"EXTRACT(MSECOND FROM t)", "EXTRACT(MSECOND, \"t\")"},
    {"CARDINALITY(a = 1)", "CARDINALITY(\"a\" = 1)"},
    {"CAST(x AS INTEGER)", "CAST(\"x\", INTEGER)"},
    {"CAST(x AS CHAR)", "CAST(\"x\", CHAR)"},
    {"CAST(x AS DOUBLE PRECISION)", "CAST(\"x\", FLOAT)"},
    {"CAST(x AS INTERVAL DAY TO HOUR)", "CAST(\"x\", INTERVAL DAY TO HOUR)"},
    {"CAST(s AS CLOB COLLATE ansi_ci)", "CAST(\"s\", CLOB COLLATE \"ansi_ci\")"},
    {"CAST(b AS VARCHAR BOOLEAN TRUE LITERAL 'yes' FALSE LITERAL 'no')",
     "CAST(\"b\", VARCHAR BOOLEAN TRUE LITERAL 'yes' FALSE LITERAL 'no')"},
    {"CAST(d AS VARCHAR DATE FORMAT 'yyyy' TIME FORMAT 'hh' AM LITERAL 'a' PM LITERAL 'p' "
     "DECIMAL CHAR ',')",
     "CAST(\"d\", VARCHAR DATE FORMAT 'yyyy' TIME FORMAT 'hh' AM LITERAL 'a' PM LITERAL 'p' "
     "DECIMAL CHAR ',')"},
    {"CAST(d AS TIMESTAMP TIME FORMAT 'hh')", "CAST(\"d\", TIMESTAMP TIME FORMAT 'hh')"},
    {"IF(a > 1 THEN 'x' ELSE 'y')", "IF(\"a\" > 1, 'x', 'y')"},
    {"IFNULL(a, 0, 1)", "IFNULL(\"a\", 0, 1)"},
    {"NULLIF(a, 0)", "NULLIF(\"a\", 0)"},
    {"COALESCE(a, b, 'c')", "COALESCE(\"a\", \"b\", 'c')"},
    {"CURRENT_DATE", "CURRENT_DATE()"},
    {"CURRENT_TIMESTAMP(UTC)", "CURRENT_TIMESTAMP(UTC)"},
    {"CURRENT_GUID()", "CURRENT_GUID()"},
    {"INTRANSACTION", "INTRANSACTION"},
    {"INTRANSACTION(x)", "INTRANSACTION(\"x\")"},
    {"COUNT(*)", "COUNT(*)"},
    {"COUNT(DISTINCT a)", "COUNT(DISTINCT \"a\")"},
    {"SUM(DISTINCT a + 1)", "SUM(DISTINCT \"a\" + 1)"},
    {"AVG(a)", "AVG(\"a\")"},
    {"MAX(a) - MIN(a)", "MAX(\"a\") - MIN(\"a\")"},
    {"LIST(a USING ';')", "LIST(\"a\", ';')"},
    {"LIST(DISTINCT a)", "LIST(DISTINCT \"a\")"},
    {"CASE WHEN a THEN 1 END", "CASE  WHEN \"a\" THEN 1 ELSE NULL END"},
    {"CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END",
     "CASE  WHEN \"x\" = 1 THEN 'a' WHEN \"x\" = 2 THEN 'b' ELSE 'c' END"},
    {"EXISTS(SELECT a FROM t)", "EXISTS (SELECT ALL \"a\" FROM \"t\")"},
    {"x IN (SELECT a FROM t)", "\"x\" IN (SELECT ALL \"a\" FROM \"t\")"},
    {"(SELECT MAX(a) FROM t) + 1", "(SELECT ALL MAX(\"a\") FROM \"t\") + 1"},
};

TEST(BuilderExpressions, FunctionsComeOutInTheirCommaForms) {
    for (const Case& c : kFunctionCases) CheckRoundTrip(c, ExpressionEntry(kExpr), false);
}

// The validator's hidden SUM and COUNT items of AVG are not written.
TEST(BuilderExpressions, HiddenAggregateItemsAreLeftOut) {
    TBVXExprTokenPtr avg = Parse("AVG(a)", ExpressionEntry(kExpr));
    ASSERT_TRUE(avg);
    // The parser alone does not add these items, so the test appends them to the parsed call. The
    // call then has extra items after its argument, and the builder has to stop at that argument.
    avg->AddItem(BuildTree("(FunctionCall:98 (ColumnReference a nil nil))"));
    avg->AddItem(BuildTree("(FunctionCall:36 (ColumnReference a nil nil))"));
    EXPECT_EQ(Text(avg.get()), "AVG(\"a\")");
}

// The length and scale of a validated target type are written.
TEST(BuilderExpressions, CastWritesTheTypedTarget) {
    TBVXExprTokenPtr cast = Parse("CAST(x AS VARCHAR(20) COLLATE ansi)", ExpressionEntry(kExpr));
    ASSERT_TRUE(cast);
    // No validator runs here, so the length is put on the target type by hand. The collation must
    // still follow the closing parenthesis of the length.
    ItemAt(cast.get(), kCastType)->SetLength(20);
    EXPECT_EQ(Text(cast.get()), "CAST(\"x\", VARCHAR(20) COLLATE \"ansi\")");
    TBVXExprTokenPtr dec = Parse("CAST(x AS DECIMAL(19, 2))", ExpressionEntry(kExpr));
    ASSERT_TRUE(dec);
    // Just the scale is set by the test; the precision 19 has to come out without it. The pair is
    // written with no blank after the comma, unlike function arguments.
    ItemAt(dec.get(), kCastType)->SetScale(2);
    EXPECT_EQ(Text(dec.get()), "CAST(\"x\", DECIMAL(19,2))");
    TBVXExprTokenPtr guid = Parse("CAST(x AS GUID)", ExpressionEntry(kExpr));
    ASSERT_TRUE(guid);
    // A type with neither length nor scale is written as its bare name, without empty parentheses.
    EXPECT_EQ(Text(guid.get()), "CAST(\"x\", GUID)");
}

TEST(BuilderExpressions, CaseBranchesStandOnLinesWithLineBreaks) {
    TBVXExprTokenPtr tree = Parse("CASE WHEN a THEN 1 ELSE 2 END", ExpressionEntry(kExpr));
    ASSERT_TRUE(tree);
    // A blank is written after CASE before the break. Without line breaks the break itself turns
    // into a blank, which is why the one-line golden texts have two blanks between CASE and WHEN.
    EXPECT_EQ(Text(tree.get(), true), "CASE \r\nWHEN \"a\" THEN 1\r\nELSE 2\r\nEND");
}

// ---------------------------------------------------------------------------
// Heads and literals
// ---------------------------------------------------------------------------

struct HeadCase {
    // Dump notation read by BuildTree: the node kind, an optional code after a colon, the name,
    // attributes such as as= and type=, then the child nodes in parentheses, with nil for an empty
    // slot.
    const char* dump;
    // Expected output of WriteTokenHead alone. It is empty for kinds that have no head, such as
    // Block and DataType.
    const char* head;
};

// The table separates quoted from bare names: tables, columns, indexes, users and collations are
// quoted, while parameters, variables, cursors, arrays and procedures are not. An empty qualifier
// is dropped, so db..t gives "db"."t". An Array shows its number of items, three nil slots giving
// [3], whereas an ArrayElementReference shows its index expression, here [2]. A SelectItem with an
// alias gives just the alias.
const HeadCase kHeadCases[] = {
    {"(TableReference db.s.t as=x nil (Clause) (Clause))", "\"db\".\"s\".\"t\" AS \"x\""},
    {"(TableReference db..t)", "\"db\".\"t\""},
    {"(ColumnReference t.c nil (Clause:120 (Collation ansi)))", "\"t\".\"c\" COLLATE \"ansi\""},
    {"(ColumnReference t.*)", "\"t\".*"},
    {"(OtherTableColumnReference t.c)", "\"t\".\"c\""},
    {"(RowColumnReference r.c)", "\"r\".\"c\""},
    {"(Array arr nil nil nil)", "arr [3]"},
    {"(ArrayReference arr nil (Clause:120 (Collation ansi)))", "arr COLLATE \"ansi\""},
    {"(ArrayElementReference arr (Clause (Constant '2' type=6)))", "arr [2]"},
    {"(ParameterReference p)", "p"},
    {"(VariableReference v)", "v"},
    {"(Table t)", "\"t\""},
    {"(Index i)", "\"i\""},
    {"(User u)", "\"u\""},
    {"(Database d)", "\"d\""},
    {"(Collation c)", "\"c\""},
    {"(WordGenerator w)", "\"w\""},
    {"(CursorReference c)", "c"},
    {"(CursorDeclaration c)", "c"},
    {"(ProcedureCall p (Constant '1' type=6))", "p"},
    {"(StatementReference s)", "s"},
    {"(Parameter p)", "p"},
    {"(Variable v)", "v"},
    {"(SelectItem as=x (ColumnReference a nil nil))", "\"x\""},
    {"(FunctionCall:106 f (Constant '1' type=6))", "f"},
    {"(FunctionCall:61 (ColumnReference d nil nil))", "EXTRACT"},
    {"(FunctionCall:26)", ""},
    {"(ExtendedOperator:115)", "DOES NOT CONTAIN"},
    {"(BinaryOperator:16)", "-"},
    {"(UnaryOperator:12)", "-"},
    {"(Block)", ""},
    {"(DataType type=6)", ""},
};

TEST(BuilderHeads, EachKindWritesItsHead) {
    for (const HeadCase& c : kHeadCases) {
        SCOPED_TRACE(c.dump);
        TBVXExprToken* tree = BuildTree(c.dump);
        TTestBuilder builder;
        builder.WriteTokenHead(tree);
        std::string text;
        builder.GetText(text);
        // EXPECT_EQ does not leave the test on a mismatch, so the raw tree is still freed below
        // and the remaining cases still run.
        EXPECT_EQ(text, c.head);
        FreeExprTree(tree);
    }
}

// Three heads are written into one builder and land in its buffer with nothing between them. The
// expected string is therefore the captured text a + 1 with its trailing blank, then "a" + 1 built
// from the tree, then "b" for the referenced item.
TEST(BuilderHeads, QueryAndSelectColumnHeadsWriteTheirExpression) {
    TBVXExprTokenPtr q = Parse("SELECT a + 1 AS x, b FROM t", QueryEntry(kQuery));
    ASSERT_TRUE(q);
    TTestBuilder builder;
    builder.WriteTokenHead(q.get());  // the captured text of the first item
    // With the captured text emptied, the builder has to fall back to the item's expression, which
    // shows as the quoted "a" in the second part.
    SelectList(q.get())->Items[0]->Text.clear();
    builder.WriteTokenHead(q.get());  // its expression
    TBVXExprToken* ref = BuildTree("(SelectColumnReference)");
    // The reference merely points at an item that the query owns, so ref is freed on its own at
    // the end while q keeps the item.
    ref->Reference = SelectList(q.get())->Items[1];
    builder.WriteTokenHead(ref);
    std::string text;
    builder.GetText(text);
    EXPECT_EQ(text, "a + 1 \"a\" + 1\"b\"");
    FreeExprTree(ref);
}

struct LiteralCase {
    // The plain value, not SQL source: quotes in it are not yet doubled and binary data is given
    // as hex digits.
    const char* text;
    int32_t type;
    // Refines the type. For type 13 it selects the interval fields: 2 gives MONTH, 4 gives YEAR
    // and their sum 6 gives YEAR TO MONTH. For type 3 it decides between quoted text and the
    // X'...' form.
    int32_t subType;
    const char* literal;
};

// Each quote in a text value is doubled and the whole is then enclosed, so a value of two quotes
// becomes six. Day and time intervals combine like the year ones: 48 gives MINUTE TO SECOND,
// adding 64 and 8 for 120 gives HOUR TO MSECOND, and adding 128 for 248 gives DAY TO MSECOND. A
// sub type that matches no range, such as 7, leaves the unit out.
const LiteralCase kLiteralCases[] = {
    {"It's", 1, 0, "'It''s'"},
    {"''", 1, 130, "''''''"},
    {"long text", 3, 150, "'long text'"},
    {"0A1B", 3, 0, "X'0A1B'"},
    {"0A1B", 2, 0, "X'0A1B'"},
    {"2010-01-01", 10, 0, "DATE '2010-01-01'"},
    {"10:30", 11, 0, "TIME '10:30'"},
    {"2010-01-01 10:30", 12, 0, "TIMESTAMP '2010-01-01 10:30'"},
    {"3", 13, 2, "INTERVAL '3' MONTH"},
    {"1", 13, 4, "INTERVAL '1' YEAR"},
    {"1-6", 13, 6, "INTERVAL '1-6' YEAR TO MONTH"},
    {"5", 14, 8, "INTERVAL '5' MSECOND"},
    {"5", 14, 48, "INTERVAL '5' MINUTE TO SECOND"},
    {"5", 14, 120, "INTERVAL '5' HOUR TO MSECOND"},
    {"5", 14, 248, "INTERVAL '5' DAY TO MSECOND"},
    {"5", 14, 7, "INTERVAL '5'"},
    {"42", 6, 0, "42"},
    {"1.5", 8, 0, "1.5"},
    {"12.50", 9, 2, "12.50"},
    {"True", 4, 0, "True"},
    {"NULL", 0, 0, "NULL"},
};

TEST(BuilderHeads, LiteralsTakeTheirTypedForms) {
    for (const LiteralCase& c : kLiteralCases) {
        SCOPED_TRACE(c.literal);
        TTestBuilder builder;
        builder.WriteLiteral(c.text, c.type, c.subType);
        std::string text;
        builder.GetText(text);
        EXPECT_EQ(text, c.literal);
    }
}

TEST(BuilderHeads, DynamicParameterIsWrittenAsItsValueOnlyWithParamValues) {
    TBVXExprTokenPtr tree = Parse("a = ?", ExpressionEntry(kExpr));
    ASSERT_TRUE(tree);
    // Borrowed pointer to the parameter on the right of the comparison. The tree keeps ownership,
    // so it stays valid through the test.
    TBVXExprToken* param = tree->Right;
    // Builds the same tree again with a new builder on each call, so changes made to param between
    // calls show up in the next text.
    auto text = [&](bool ParamValues) {
        TBVXExprBuilder builder;
        builder.IndentLevel = -1;
        builder.ParamValues = ParamValues;
        builder.BuildExpression(tree.get());
        std::string t;
        builder.GetText(t);
        return t;
    };
    EXPECT_EQ(text(true), "\"a\" = ?");  // no value yet
    param->Value = std::make_unique<TBVXContainedValue>();
    param->Value->SetDataType(DATATYPE_CHAR);
    param->Value->SetAsString("It's");
    // The type is set on the parameter as well as on its value, as the literal's form depends on a
    // data type: CHAR leads to a quoted text here and DATE to a DATE literal further down.
    param->SetDataType(DATATYPE_CHAR);
    EXPECT_EQ(text(false), "\"a\" = ?");
    EXPECT_EQ(text(true), "\"a\" = 'It''s'");
    // A null value is written as the bare word NULL, although the type is still CHAR and the old
    // text had been set before.
    param->Value->SetNull(true);
    EXPECT_EQ(text(true), "\"a\" = NULL");
    // A value held by the declaration the reference is bound to.
    TBVXExprToken* declaration = BuildTree("(DynamicParameter)");
    declaration->Value = std::make_unique<TBVXContainedValue>();
    declaration->Value->SetDataType(DATATYPE_DATE);
    declaration->Value->SetAsString("2010-01-02");
    // The parameter's own value is removed so that the text can come from nowhere but the
    // declaration reached through Reference.
    param->Value.reset();
    param->SetDataType(DATATYPE_DATE);
    param->Reference = declaration;
    EXPECT_EQ(text(true), "\"a\" = DATE '2010-01-02'");
    // The declaration is not part of the tree, so it is freed separately, and after the last build
    // because param still points at it.
    FreeExprTree(declaration);
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

const Case kQueryCases[] = {
    {"SELECT a AS x, b y FROM t", "SELECT ALL \"a\" AS \"x\", \"b\" AS \"y\" FROM \"t\""},
    {"SELECT DISTINCT * FROM t", "SELECT DISTINCT * FROM \"t\""},
    {"SELECT t.* FROM db1.t", "SELECT ALL \"t\".* FROM \"db1\".\"t\""},
    {"SELECT a FROM db1.s.t x", "SELECT ALL \"a\" FROM \"db1\".\"s\".\"t\" AS \"x\""},
    {"SELECT a FROM \"Default\".t", "SELECT ALL \"a\" FROM \"Default\".\"t\""},
    {"TABLE t", "SELECT ALL * FROM \"t\""},
    {"SELECT a INTO x, y FROM t", "SELECT ALL \"a\" INTO \"x\", \"y\" FROM \"t\""},
    {"SELECT a FROM a, b, c", "SELECT ALL \"a\" FROM \"a\", \"b\", \"c\""},
    {"SELECT x FROM a JOIN b ON p = q JOIN c ON r = s",
     "SELECT ALL \"x\" FROM \"a\" INNER JOIN \"b\" ON \"p\" = \"q\" INNER JOIN \"c\" ON \"r\" = "
     "\"s\""},
    {"SELECT x FROM a LEFT JOIN b ON p, c",
     "SELECT ALL \"x\" FROM \"a\" LEFT OUTER JOIN \"b\" ON \"p\", \"c\""},
    {"SELECT x FROM a, b RIGHT JOIN c ON p",
     "SELECT ALL \"x\" FROM \"a\", \"b\" RIGHT OUTER JOIN \"c\" ON \"p\""},
    {"SELECT x FROM a INNER JOIN b AS y ON (p, q) = (y.p, y.q)",
     "SELECT ALL \"x\" FROM \"a\" INNER JOIN \"b\" AS \"y\" ON (\"p\", \"q\") = (\"y\".\"p\", "
     "\"y\".\"q\")"},
    {"SELECT a FROM (SELECT b FROM u) d WHERE a > 1",
     "SELECT ALL \"a\" FROM (SELECT ALL \"b\" FROM \"u\") AS \"d\" WHERE \"a\" > 1"},
    {"SELECT a, COUNT(*) FROM t WHERE b IS NULL GROUP BY a COLLATE ansi, c HAVING COUNT(*) > 1 "
     "ORDER BY 2 DESC, a ASC, c",
     "SELECT ALL \"a\", COUNT(*) FROM \"t\" WHERE \"b\" IS NULL GROUP BY \"a\" COLLATE \"ansi\", "
     "\"c\" HAVING COUNT(*) > 1 ORDER BY 2 DESC, \"a\" ASC, \"c\""},
    {"SELECT a FROM t UNION ALL (SELECT b FROM u) EXCEPT SELECT c FROM v ORDER BY 1",
     "SELECT ALL \"a\" FROM \"t\" UNION ALL (SELECT ALL \"b\" FROM \"u\" EXCEPT SELECT ALL \"c\" "
     "FROM \"v\") ORDER BY 1"},
    {"SELECT a FROM t INTERSECT ALL SELECT a FROM u UNION SELECT a FROM w",
     "SELECT ALL \"a\" FROM \"t\" INTERSECT ALL SELECT ALL \"a\" FROM \"u\" UNION SELECT ALL \"a\" "
     "FROM \"w\""},
    {"SELECT a FROM t EXCEPT ALL SELECT a FROM u INTERSECT SELECT a FROM w",
     "SELECT ALL \"a\" FROM \"t\" EXCEPT ALL SELECT ALL \"a\" FROM \"u\" INTERSECT SELECT ALL "
     "\"a\" "
     "FROM \"w\""},
    {"SELECT a FROM t RANGE 1 TO 10 NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
     "SELECT ALL \"a\" FROM \"t\" RANGE 1 TO 10 NOJOINOPTIMIZE JOINOPTIMIZECOSTS"},
    {"SELECT a FROM t RANGE ?", "SELECT ALL \"a\" FROM \"t\" RANGE ?"},
    {"SELECT a, (SELECT MAX(b) FROM u WHERE u.c = t.c) m FROM t",
     "SELECT ALL \"a\", (SELECT ALL MAX(\"b\") FROM \"u\" WHERE \"u\".\"c\" = \"t\".\"c\") AS "
     "\"m\" "
     "FROM \"t\""},
};

// Defaults are written out: SELECT becomes SELECT ALL, JOIN becomes INNER JOIN, an alias gains AS,
// and TABLE t becomes SELECT ALL * FROM "t". Set operators nest to the right, so in the UNION ALL
// ... EXCEPT case the parentheses end up around the whole EXCEPT part, while ORDER BY stays
// outside and applies to the complete query.
TEST(BuilderQueries, GoldenTextParsesToSameTree) {
    for (const Case& c : kQueryCases) CheckRoundTrip(c, QueryEntry(kQuery), true);
}

TEST(BuilderQueries, LineBreaksLayOutClausesAndKeepSubqueriesOnOneLine) {
    TBVXExprTokenPtr q =
        Parse("SELECT a, (SELECT b FROM u) FROM t JOIN v ON p, w WHERE a = 1 ORDER BY a",
              QueryEntry(kQuery));
    ASSERT_TRUE(q);
    // Select items each take a line, but the subquery among them is written flat even though
    // LineBreaks is on.
    EXPECT_EQ(
        Text(q.get(), true, true),
        "SELECT ALL\r\n\"a\",\r\n(SELECT ALL \"b\" FROM \"u\")\r\nFROM \"t\" INNER JOIN \"v\" "
        "ON \"p\",\r\n\"w\"\r\nWHERE \"a\" = 1\r\nORDER BY \"a\"");
    TBVXExprTokenPtr u = Parse("SELECT a FROM t UNION SELECT b FROM u", QueryEntry(kQuery));
    ASSERT_TRUE(u);
    // The set operator stands on a line of its own, and both operands are laid out like separate
    // queries.
    EXPECT_EQ(Text(u.get(), true, true),
              "SELECT ALL\r\n\"a\"\r\nFROM \"t\"\r\nUNION\r\nSELECT ALL\r\n\"b\"\r\nFROM \"u\"");
    // A query marked as a correlated subquery is kept on one line too.
    u->Code = CodeByte(ClauseCode::ccCorrelatedSubquery);
    // LineBreaks is still true here; the mark on the outer query alone flattens both operands of
    // the UNION.
    EXPECT_EQ(Text(u.get(), true, true),
              "SELECT ALL \"a\" FROM \"t\" UNION SELECT ALL \"b\" FROM \"u\"");
}

// A later entry after a table with joins starts a new line; a table joined
// to a joined table continues on a new line.
TEST(BuilderQueries, JoinChainsBreakLines) {
    TBVXExprTokenPtr q = Parse("SELECT x FROM a JOIN b ON p JOIN c ON q, d, e", QueryEntry(kQuery));
    ASSERT_TRUE(q);
    // The first join stays on the FROM line and the second opens a new one. After that chain d
    // also starts a line, but e follows d on the same line because d has no joins.
    EXPECT_EQ(Text(q.get(), true, true),
              "SELECT ALL\r\n\"x\"\r\nFROM \"a\" INNER JOIN \"b\" ON \"p\"\r\nINNER JOIN \"c\" ON "
              "\"q\",\r\n\"d\", \"e\"");
    TBVXExprTokenPtr r = Parse("SELECT x FROM a, b JOIN c ON p, d", QueryEntry(kQuery));
    ASSERT_TRUE(r);
    // Here b stays beside a, which has no join, even though b itself is joined to c. The join on b
    // then moves d to the next line.
    EXPECT_EQ(Text(r.get(), true, true),
              "SELECT ALL\r\n\"x\"\r\nFROM \"a\", \"b\" INNER JOIN \"c\" ON \"p\",\r\n\"d\"");
    // Without line breaks every break is a blank.
    EXPECT_EQ(Text(r.get(), false, true),
              "SELECT ALL \"x\" FROM \"a\", \"b\" INNER JOIN \"c\" ON \"p\", \"d\"");
}

TEST(BuilderQueries, IndentationFollowsEveryLineBreak) {
    TBVXExprTokenPtr q = Parse("SELECT a FROM t", QueryEntry(kQuery));
    ASSERT_TRUE(q);
    TBVXExprBuilder builder;
    builder.LineBreaks = true;
    // Level 1 puts six blanks after each break. The first line gets none, because indentation is
    // written after a break and not at the start of the text.
    builder.IndentLevel = 1;
    builder.BuildQuery(q.get(), false);
    std::string text;
    builder.GetText(text);
    EXPECT_EQ(text, "SELECT ALL\r\n      \"a\"\r\n      FROM \"t\"");
}

// Hidden select items stay out; conditions moved onto a FROM table come
// before the query's own.
TEST(BuilderQueries, HiddenItemsAndTableConditions) {
    TBVXExprTokenPtr q = Parse("SELECT a FROM t, u WHERE b = 2 ORDER BY c", QueryEntry(kQuery));
    ASSERT_TRUE(q);
    TBVXExprToken* hidden = BuildTree("(SelectItem (ColumnReference c nil nil))");
    // Stands for a column that the select list needs for ORDER BY c but that the query text never
    // selected. It must not appear in the list, while ORDER BY still names it.
    hidden->Hidden = true;
    SelectList(q.get())->AddItem(hidden);
    // The condition on u is added before the one on t, yet the expected text has t.y first. The
    // conditions thus follow the order of the FROM tables, not the order in which they were
    // attached, and are joined to b = 2 with AND.
    ItemAt(FromList(q.get())->Items[1], kTableRestrictions)
        ->AddItem(
            BuildTree("(BinaryOperator:6 (ColumnReference u.x nil nil) (Constant '0' type=6))"));
    ItemAt(FromList(q.get())->Items[0], kTableRestrictions)
        ->AddItem(
            BuildTree("(ExtendedOperator:111 (ColumnReference t.y nil nil) (Constant 'NULL'))"));
    EXPECT_EQ(
        Text(q.get(), false, true),
        "SELECT ALL \"a\" FROM \"t\", \"u\" WHERE \"t\".\"y\" IS NOT NULL AND \"u\".\"x\" > 0 "
        "AND \"b\" = 2 ORDER BY \"c\"");
}

// ---------------------------------------------------------------------------
// Plan layout
// ---------------------------------------------------------------------------

std::string PlanText(TBVXExprToken* Tree) {
    TBVXExprBuilder builder;
    builder.IndentLevel = -1;
    builder.Plan = true;
    builder.BuildExpression(Tree);
    // Plan output contains line breaks although LineBreaks was never set here, so the builder must
    // switch them on for the build and put the caller's value back afterwards.
    EXPECT_FALSE(builder.LineBreaks);  // restored
    std::string text;
    builder.GetText(text);
    return text;
}

TEST(BuilderPlan, ConditionsStandOnTheirOwnLines) {
    TBVXExprTokenPtr tree = Parse("a = 1 AND (b LIKE 'x' OR c + 1 > 2)", ExpressionEntry(kExpr));
    ASSERT_TRUE(tree);
    // Splitting happens at AND and OR: four breaks before the operator and two after it, with two
    // more before the closing parenthesis. A single condition stays whole, so the addition in "c"
    // + 1 > 2 is not split.
    EXPECT_EQ(
        PlanText(tree.get()),
        "\"a\" = 1\r\n\r\n\r\n\r\nAND\r\n\r\n(\"b\" LIKE 'x'\r\n\r\n\r\n\r\nOR\r\n\r\n\"c\" + 1 "
        "> 2\r\n\r\n)");
    // An AND scanned one way as a whole is written in one piece, followed
    // by its scan annotation.
    tree->ScanName = "t";
    // The scan name on the AND also keeps the nested OR on the same line; two breaks separate the
    // condition from its annotation.
    EXPECT_EQ(PlanText(tree.get()),
              "\"a\" = 1 AND (\"b\" LIKE 'x' OR \"c\" + 1 > 2)\r\n\r\nRow scan (t)");
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

const Case kStatementCases[] = {
    {"(Statement:229 (Query (Clause) (Clause) (Clause (ColumnReference a nil nil) "
     "(ColumnReference b nil nil)) (Clause (RowValue (Constant '1' type=6) (Constant 'It''s' "
     "type=1)) (RowValue (Constant '2' type=6) (DynamicParameterReference))) nil nil (Clause "
     "(TableReference db..t nil (Clause) (Clause)))))",
     " INSERT INTO \"db\".\"t\" (\"a\", \"b\") VALUES (1, 'It''s'), (2, ?)"},
    {"(Statement:229 (Query (Clause) (Clause) (Clause) (Clause (RowValue (Constant '1' type=6))) "
     "nil nil (Clause (TableReference t nil (Clause) (Clause)))))",
     " INSERT INTO \"t\" VALUES (1)"},
    {"(Statement:248 (Query (Clause) (Clause) (Clause (ColumnReference x.a nil nil) (RowValue "
     "(ColumnReference b nil nil) (ColumnReference c nil nil))) (Clause (Constant '1' type=6) "
     "(RowValue (Constant '2' type=6) (Constant '3' type=6))) nil nil (Clause (TableReference t "
     "as=x nil (Clause) (Clause))) (Clause (BinaryOperator:4 (ColumnReference x.b nil nil) "
     "(Constant '2' type=6)))))",
     " UPDATE \"t\" AS \"x\" SET \"x\".\"a\" = 1, (\"b\", \"c\") = (2, 3) WHERE \"x\".\"b\" = 2"},
    {"(Statement:216 (Query (Clause) (Clause) nil nil nil nil (Clause (TableReference t nil "
     "(Clause (BinaryOperator:6 (ColumnReference a nil nil) (Constant '0' type=6))) (Clause))) "
     "(Clause (ExtendedOperator:112 (ColumnReference b nil nil) (Constant 'NULL')))))",
     " DELETE FROM \"t\" WHERE \"a\" > 0 AND \"b\" IS NULL"},
    {"(Statement:216 (Query (Clause) (Clause) nil nil nil nil (Clause (TableReference t nil "
     "(Clause) (Clause))) nil))",
     " DELETE FROM \"t\""},
    {"(Statement:221 (Table t))", ""},
    {"(Statement:244)", ""},
};

// In these dumps the third slot of the Query holds the target columns, the fourth the values, the
// seventh the table and the eighth the WHERE conditions. UPDATE pairs columns and values by
// position, so the second pair gives ("b", "c") = (2, 3). The leading blank is the statement's
// opening line break with LineBreaks off. A condition on the table comes before the statement's
// own, and the last two statement codes produce no text.
TEST(BuilderStatements, DataManipulationStatementsHaveGoldenTexts) {
    for (const Case& c : kStatementCases) {
        SCOPED_TRACE(c.text);
        TBVXExprToken* tree = BuildTree(c.text);
        EXPECT_EQ(Text(tree), c.golden);
        FreeExprTree(tree);
    }
}

TEST(BuilderStatements, InsertFromQueryAndLineBreaks) {
    TBVXExprToken* insert = BuildTree(
        "(Statement:229 (Query (Clause) (Clause) (Clause (ColumnReference a nil nil)) nil nil "
        "nil (Clause (TableReference t nil (Clause) (Clause)))))");
    TBVXExprTokenPtr source = Parse("SELECT x FROM s WHERE y = 1", QueryEntry(kQuery));
    ASSERT_TRUE(source);
    // The parentheses around the source query come from this flag; an INSERT whose source was
    // written without them is built without them.
    source->Parenthesized = true;
    // release() passes the query to the INSERT tree, so freeing insert also frees the source.
    ItemAt(insert, kDataChangeQuery)->SetItem(kQueryInsertSource, source.release());
    EXPECT_EQ(Text(insert),
              " INSERT INTO \"t\" (\"a\") (SELECT ALL \"x\" FROM \"s\" WHERE \"y\" = 1)");
    // Unlike a subquery in a select list, the source query of an INSERT keeps its line breaks,
    // inside the parentheses too.
    EXPECT_EQ(
        Text(insert, true),
        "\r\nINSERT INTO \"t\"\r\n(\"a\")\r\n(SELECT ALL\r\n\"x\"\r\nFROM \"s\"\r\nWHERE \"y\" = "
        "1)");
    FreeExprTree(insert);

    TBVXExprToken* update = BuildTree(
        "(Statement:248 (Query (Clause) (Clause) (Clause (ColumnReference a nil nil) "
        "(ColumnReference b nil nil)) (Clause (Constant '1' type=6) (Constant '2' type=6)) nil nil "
        "(Clause (TableReference t nil (Clause) (Clause))) nil))");
    // The first assignment stays behind SET and each later one starts a line. The empty WHERE slot
    // adds neither the keyword nor a break.
    EXPECT_EQ(Text(update, true), "\r\nUPDATE \"t\"\r\nSET \"a\" = 1,\r\n\"b\" = 2");
    FreeExprTree(update);
}

// Statements read by the statement grammar come back to the same tree.
const Case kStatementRoundTrips[] = {
    {"INSERT INTO t VALUES (1, 'a')", " INSERT INTO \"t\" VALUES (1, 'a')"},
    {"INSERT INTO s.t (a, b) VALUES (1, 'a'), (2, ?)",
     " INSERT INTO \"s\".\"t\" (\"a\", \"b\") VALUES (1, 'a'), (2, ?)"},
    {"INSERT INTO t SELECT * FROM s", " INSERT INTO \"t\" SELECT ALL * FROM \"s\""},
    {"INSERT INTO t (a) (SELECT x FROM s WHERE y = 1)",
     " INSERT INTO \"t\" (\"a\") (SELECT ALL \"x\" FROM \"s\" WHERE \"y\" = 1)"},
    {"UPDATE t x SET x.a = 1, b = b + 1 WHERE x.c = 2",
     " UPDATE \"t\" AS \"x\" SET \"x\".\"a\" = 1, \"b\" = \"b\" + 1 WHERE \"x\".\"c\" = 2"},
    {"UPDATE t SET (a, b) = (1, ?)", " UPDATE \"t\" SET (\"a\", \"b\") = (1, ?)"},
    {"DELETE FROM t", " DELETE FROM \"t\""},
    {"DELETE FROM t AS x WHERE x.a IN (SELECT b FROM u)",
     " DELETE FROM \"t\" AS \"x\" WHERE \"x\".\"a\" IN (SELECT ALL \"b\" FROM \"u\")"},
    {"SELECT a FROM t", "SELECT ALL \"a\" FROM \"t\""},
};

TEST(BuilderStatements, GoldenTextParsesToSameStatement) {
    // The flags leave out the database qualifier, so names in these cases go no further than s.t.
    const ParseEntry entry = [](TBVXExprParser& P) {
        return P.ParseStatement(ppTableQualifier | ppSchemaQualifier | ppQueries |
                                ppDynamicParameters);
    };
    // AsQuery is false, so the plain SELECT case also goes through BuildStatement. Its golden text
    // has no leading blank, unlike those of INSERT, UPDATE and DELETE.
    for (const Case& c : kStatementRoundTrips) CheckRoundTrip(c, entry, false);
}

// ---------------------------------------------------------------------------
// The builder itself
// ---------------------------------------------------------------------------

TEST(BuilderState, CreateClearAndAppending) {
    // Creates the builder through its class object instead of a constructor call, and checks that
    // the defaults are in place on that path as well.
    std::unique_ptr<TBVXExprBuilder> builder = TBVXExprBuilder::ClassType().Create();
    ASSERT_TRUE(builder);
    EXPECT_FALSE(builder->ParamValues);
    EXPECT_FALSE(builder->Plan);
    EXPECT_FALSE(builder->Costs);
    EXPECT_FALSE(builder->LineBreaks);
    EXPECT_EQ(builder->IndentLevel, 0);
    // The old content shows that GetText replaces the string it is given and does not append to
    // it, even when the builder is empty.
    std::string text = "stale";
    builder->GetText(text);
    EXPECT_EQ(text, "");
    // A null tree is accepted by all three build calls and writes nothing.
    builder->BuildExpression(nullptr);
    builder->BuildStatement(nullptr);
    builder->BuildQuery(nullptr, false);
    builder->GetText(text);
    EXPECT_EQ(text, "");
    TBVXExprTokenPtr a = Parse("a + 1", ExpressionEntry(kExpr));
    ASSERT_TRUE(a);
    builder->BuildExpression(a.get());
    builder->BuildStatement(a.get());  // not a statement: written as an expression
    builder->GetText(text);
    // Successive builds add to the same buffer without a separator, so whoever reuses a builder
    // has to call Clear between texts that must stay apart.
    EXPECT_EQ(text, "\"a\" + 1\"a\" + 1");
    builder->Clear();
    builder->GetText(text);
    EXPECT_EQ(text, "");
    // A subquery sets IndentLevel to -1 for good.
    TBVXExprTokenPtr sub = Parse("EXISTS(SELECT a FROM t)", ExpressionEntry(kExpr));
    ASSERT_TRUE(sub);
    builder->BuildExpression(sub.get());
    builder->GetText(text);
    EXPECT_EQ(text, "EXISTS (SELECT ALL \"a\" FROM \"t\")");
    // The level was 0 before this build. Code that reuses a builder after a subquery must set
    // IndentLevel again if it wants indented lines.
    EXPECT_EQ(builder->IndentLevel, -1);
}

}  // namespace
}  // namespace builder_test
}  // namespace dbengine
