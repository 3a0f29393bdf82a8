// Tests of the query and clause rules: select column naming and typing,
// GROUP BY / ORDER BY binding, aggregates, set operations, join checks,
// condition distribution, the rewrite of bare search conditions, SELECT ...
// INTO targets, RANGE bounds and the implicit order of IN sub-queries.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/sql/tests/tree_dump.h"
#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {
namespace queryrules_test {
namespace {

class QueryExpr : public TestCompiledExpr {
  public:
    QueryExpr() {
        Grammar = FixtureGrammar::fgStatement;
        Flags = ppDynamicParameters | ppQueries | ppSchemaQualifier | ppTableQualifier | ppInto;
    }
};

TBVXExprToken* Column(QueryExpr& E, int32_t I) {
    return SelectList(E.Tree)->Items[I];
}

TEST(QueryRules, Errors) {
    struct Case {
        const char* text;
        const char* expected;
    };
    static const Case kCases[] = {
        {"SELECT a, COUNT(*) FROM T",
         "error 700 at 1:8: Invalid expression \"a\" found, the necessary GROUP BY clause is "
         "missing"},
        {"SELECT COUNT(*) FROM T ORDER BY a",
         "error 700 at 1:33: Invalid expression \"a\" found, ORDER BY clause not allowed"},
        // A column number must name a visible select column.
        {"SELECT a, b FROM T ORDER BY 3",
         "error 700 at 1:29: Invalid expression 3 found, the ORDER BY column number 3 is not in "
         "the select list"},
        {"SELECT a FROM T ORDER BY a, 0",
         "error 700 at 1:29: Invalid expression 0 found, the ORDER BY column number 0 is not in "
         "the select list"},
        {"SELECT NULL FROM T",
         "error 700 at 1:8: Invalid expression NULL found, a constant NULL value is not allowed "
         "as a SELECT expression"},
        {"SELECT a FROM T UNION SELECT x, y FROM U",
         "error 700 at 1:30: Invalid expression \"x\" found, column counts do not match"},
        // UNION without ALL compares whole rows: no large objects.
        {"SELECT k FROM T UNION SELECT k FROM T",
         "error 700 at 1:8: Expected Char, GUID, VarChar, Byte, VarByte, Boolean, SmallInt, "
         "Integer, BigInt, Float, Decimal, Date, Time, Timestamp, Interval Year, Interval Year To "
         "Month, Interval Month, Interval Day, Interval Day To Hour, Interval Day To Minute, "
         "Interval Day To Second, Interval Day To MSecond, Interval Hour, Interval Hour To "
         "Minute, Interval Hour To Second, Interval Hour To MSecond, Interval Minute, Interval "
         "Minute To Second, Interval Minute To MSecond, Interval Second, Interval Second To "
         "MSecond, or Interval MSecond expression but instead found \"k\""},
        {"SELECT SUM(COUNT(a)) FROM T",
         "error 700 at 1:8: Invalid expression SUM(COUNT(\"a\")) found, nested aggregate "
         "functions not allowed"},
        // A bare column is no ON condition: only WHERE and HAVING conditions
        // are compared with TRUE.
        {"SELECT T.a FROM T JOIN U ON U.x",
         "error 700 at 1:29: Expected Boolean expression but instead found \"U\".\"x\""},
        // LIKE takes character values and CLOBs, and says so.
        {"SELECT a FROM T WHERE f LIKE 'x'",
         "error 700 at 1:23: Expected Char, GUID, VarChar, or CLOB expression but instead found "
         "\"f\""},
        {"SELECT a FROM T WHERE k LIKE f",
         "error 700 at 1:30: Expected Char, GUID, VarChar, or CLOB expression but instead found "
         "\"f\""},
        {"SELECT T.a FROM T JOIN U ON U.x = V.a JOIN T V ON V.a = U.x",
         "error 700 at 1:29: Invalid expression \"U\".\"x\" = \"V\".\"a\" found, this "
         "expression refers to a table or column that is not in scope yet"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        QueryExpr e;
        EXPECT_EQ(CompileOutcome(e, c.text), c.expected);
    }
}

TEST(QueryRules, AcceptedQueries) {
    static const char* const kTexts[] = {
        "SELECT k FROM T UNION ALL SELECT k FROM T",
        "SELECT a, COUNT(*) FROM T GROUP BY a",
        "SELECT T.a FROM T LEFT OUTER JOIN U ON T.a = U.x WHERE U.y = 1",
    };
    for (const char* text : kTexts) {
        QueryExpr e;
        EXPECT_EQ(CompileOutcome(e, text), "ok") << text;
    }
}

TEST(QueryRules, ColumnNames) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    static const Case kCases[] = {
        {"SELECT a, a FROM T", {"a", "a1"}},
        {"SELECT 1, 2, 3 FROM T", {"Expression", "Expression1", "Expression2"}},
        {"SELECT SUM(a), SUM(c) FROM T", {"SUM of a", "SUM of c"}},
    };
    for (const Case& c : kCases) {
        QueryExpr e;
        ASSERT_EQ(CompileOutcome(e, c.text), "ok") << c.text;
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(Column(e, static_cast<int32_t>(i))->Alias, c.names[i]) << c.text;
    }
}

TEST(QueryRules, HiddenColumnsForOrderAndAggregates) {
    QueryExpr e;
    ASSERT_EQ(CompileOutcome(e, "SELECT b FROM T ORDER BY upper(b)"), "ok");
    ASSERT_EQ(SelectList(e.Tree)->Count, 2);
    EXPECT_TRUE(Column(e, 1)->Hidden);
    QueryExpr e2;
    ASSERT_EQ(CompileOutcome(e2, "SELECT b FROM T ORDER BY b"), "ok");
    EXPECT_EQ(SelectList(e2.Tree)->Count, 1);
    // A column number refers to the select column, hidden ones not counted;
    // a signed or computed number stays an expression of its own.
    QueryExpr numbered;
    ASSERT_EQ(CompileOutcome(numbered, "SELECT b, a FROM T ORDER BY upper(b), 2, 1 + 1"), "ok");
    TBVXExprToken* order = ItemAt(numbered.Tree, kQueryOrderBy);
    ASSERT_EQ(order->Count, 3);
    EXPECT_EQ(ItemAt(order->Items[1], kSortExpression)->Reference, Column(numbered, 1));
    EXPECT_NE(ItemAt(order->Items[2], kSortExpression)->Reference, Column(numbered, 1));
    QueryExpr e3;
    ASSERT_EQ(CompileOutcome(e3, "SELECT AVG(a) FROM T"), "ok");
    ASSERT_EQ(SelectList(e3.Tree)->Count, 3);
    EXPECT_EQ(ItemAt(Column(e3, 1), kSelectExpression)->Code, CodeByte(SQLFunctionCode::fcSum));
    EXPECT_EQ(ItemAt(Column(e3, 2), kSelectExpression)->Code, CodeByte(SQLFunctionCode::fcCount));
}

TEST(QueryRules, GroupByLimit) {
    for (int32_t n : {256, 257}) {
        std::string text = "SELECT a FROM T GROUP BY a";
        for (int32_t i = 1; i < n; ++i) text += ", a";
        QueryExpr e;
        const std::string outcome = CompileOutcome(e, text);
        if (n == 256)
            EXPECT_EQ(outcome, "ok");
        else  // reported at the first item
            EXPECT_EQ(outcome,
                      "error 700 at 1:26: Invalid expression \"a\" found, the maximum number of "
                      "GROUP BY columns (256) exceeded");
    }
}

TEST(QueryRules, ConditionDistributionAndOuterJoins) {
    QueryExpr inner;
    ASSERT_EQ(CompileOutcome(inner, "SELECT T.a FROM T JOIN U ON T.a = U.x WHERE U.y = 1"), "ok");
    TBVXExprToken* u = FromList(inner.Tree)->Items[1];
    EXPECT_EQ(ItemAt(u, kTableRestrictions)->Count, 1);  // moved to U's condition list
    QueryExpr outer;
    ASSERT_EQ(
        CompileOutcome(outer, "SELECT T.a FROM T LEFT OUTER JOIN U ON T.a = U.x WHERE U.y = 1"),
        "ok");
    EXPECT_EQ(ItemAt(FromList(outer.Tree)->Items[1], kTableRestrictions)->Count, 0);
    EXPECT_EQ(ItemAt(outer.Tree, kQueryWhere)->Count, 1);  // stays in WHERE
    // An outer join whose only ON condition is on its target stays outer and
    // prints the restriction in ON.
    QueryExpr only;
    ASSERT_EQ(CompileOutcome(only, "SELECT T.a FROM T LEFT OUTER JOIN U ON U.y = 1"), "ok");
    TBVXExprToken* join = JoinList(FromList(only.Tree)->Items[0])->Items[0];
    EXPECT_EQ(join->Code, CodeByte(ClauseCode::ccLeftOuterJoin));
    std::string text;
    only.BuildText(nullptr, false, false, false, text);
    EXPECT_NE(text.find("ON"), std::string::npos) << text;
    EXPECT_EQ(text.find("WHERE"), std::string::npos) << text;
}

// A bare Boolean or integer condition is compared with TRUE, the integer
// as well as the Boolean.
TEST(QueryRules, BareConditions) {
    QueryExpr e;
    ASSERT_EQ(CompileOutcome(e, "SELECT a FROM T WHERE h AND a"), "ok");
    std::string text;
    e.BuildText(nullptr, false, false, false, text);
    EXPECT_NE(text.find("\"h\" = TRUE"), std::string::npos) << text;
    EXPECT_NE(text.find("\"a\" = TRUE"), std::string::npos) << text;
    EXPECT_EQ(text.find("<> 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("= 1"), std::string::npos) << text;
}

// A select column named through its alias is written as its expression; as
// the right operand of a subtraction that sum keeps its parentheses, so the
// built text reads back as the same tree.
TEST(QueryRules, AnAliasedSumOnTheRightOfASubtractionIsWrittenInParentheses) {
    QueryExpr e;
    ASSERT_EQ(CompileOutcome(e, "SELECT SUM(c) - i AS a, a + SUM(j) AS i FROM T GROUP BY e"), "ok");
    std::string text;
    e.BuildText(nullptr, false, false, false, text);
    EXPECT_NE(text.find("SUM(\"c\") - (\"T\".\"a\" + SUM(\"j\"))"), std::string::npos) << text;
}

// ORDER BY of a set operation may name a column of the first query by its
// alias: the right operand has the result column at that position.
TEST(QueryRules, SetOperationOrderByNamesTheFirstQuerysAlias) {
    struct Case {
        const char* text;
        int32_t rightColumns;  // select columns of the right operand, hidden ones included
    };
    const Case kCases[] = {
        {"SELECT a AS k2 FROM T UNION SELECT x FROM U ORDER BY k2", 1},
        {"SELECT a AS k2, c FROM T UNION ALL SELECT x, y FROM U ORDER BY k2, c", 2},
        // The first query's column names the result's column: the operand's
        // own column of that name (U.a) is not added to it.
        {"SELECT a FROM T UNION SELECT x FROM U ORDER BY a", 1},
        // An expression of the first query is added to the operand.
        {"SELECT a FROM T UNION SELECT x FROM U ORDER BY a + 1", 2},
        // A column number names the result's column too.
        {"SELECT a, c FROM T UNION SELECT x, y FROM U ORDER BY 2", 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        QueryExpr e;
        ASSERT_EQ(CompileOutcome(e, c.text), "ok");
        TBVXExprToken* right = ItemAt(e.Tree, kQueryRightOperand);
        ASSERT_NE(right, nullptr);
        EXPECT_EQ(SelectList(right)->Count, c.rightColumns);
    }
}

// The first query below Token (Token itself excluded), depth first.
TBVXExprToken* FindSubQuery(TBVXExprToken* Token) {
    if (!Token) return nullptr;
    TBVXExprToken* children[] = {Token->Left, Token->Right};
    for (TBVXExprToken* child : children) {
        if (!child) continue;
        if (child->Kind == TokenKind::tkQuery) return child;
        if (TBVXExprToken* found = FindSubQuery(child)) return found;
    }
    for (int32_t i = 0; i < Token->Count; ++i) {
        TBVXExprToken* child = Token->Items[i];
        if (!child) continue;
        if (child->Kind == TokenKind::tkQuery) return child;
        if (TBVXExprToken* found = FindSubQuery(child)) return found;
    }
    return nullptr;
}

// The query's RANGE clause, or nil.
TBVXExprToken* RangeClause(TBVXExprToken* Query) {
    for (int32_t i = kQueryFirstOption; i < Query->Count; ++i)
        if (Query->Items[i] && Query->Items[i]->Code == CodeByte(ClauseCode::ccRange))
            return Query->Items[i];
    return nullptr;
}

// INTO targets: as many "?" as visible select columns, each typed like its
// column and declared OUT; the direction of later parameters is IN again.
TEST(QueryRules, SelectInto) {
    struct Case {
        const char* text;
        const char* outcome;
        const char* parameters;  // dump of the parameter definitions when ok
        const char* into;        // dump of the INTO list when ok
    };
    static const Case kCases[] = {
        {"SELECT a, b INTO ?, ? FROM T", "ok",
         "(Clause (DynamicParameter:169 Parameter1 type=6) (DynamicParameter:169 Parameter2 "
         "type=1))",
         "(Clause (DynamicParameterReference type=6) (DynamicParameterReference type=1))"},
        // A star counts as the columns it stands for.
        {"SELECT * INTO ?, ?, ? FROM U", "ok",
         "(Clause (DynamicParameter:169 Parameter1 type=6) (DynamicParameter:169 Parameter2 "
         "type=8) "
         "(DynamicParameter:169 Parameter3 type=6))",
         "(Clause (DynamicParameterReference type=6) (DynamicParameterReference type=8) "
         "(DynamicParameterReference type=6))"},
        // The hidden SUM and COUNT columns of AVG are not INTO columns.
        {"SELECT AVG(x) INTO ? FROM U", "ok", "(Clause (DynamicParameter:169 Parameter1 type=6))",
         "(Clause (DynamicParameterReference type=6))"},
        {"SELECT c, d, h INTO ?, ?, ? FROM T WHERE a = 1", "ok",
         "(Clause (DynamicParameter:169 Parameter1 type=9) (DynamicParameter:169 Parameter2 "
         "type=10) "
         "(DynamicParameter:169 Parameter3 type=4))",
         "(Clause (DynamicParameterReference type=9) (DynamicParameterReference type=10) "
         "(DynamicParameterReference type=4))"},
        {"SELECT a, b INTO ? FROM T",
         "error 700 at 1:13: Invalid expression INTO found, the number of SELECT column must match "
         "the "
         "number of INTO clause parameters",
         nullptr, nullptr},
        {"SELECT a INTO ?, ? FROM T",
         "error 700 at 1:10: Invalid expression INTO found, the number of SELECT column must match "
         "the "
         "number of INTO clause parameters",
         nullptr, nullptr},
        {"SELECT * INTO ?, ? FROM U",
         "error 700 at 1:10: Invalid expression INTO found, the number of SELECT column must match "
         "the "
         "number of INTO clause parameters",
         nullptr, nullptr},
        // Only "?" receives a value.
        {"SELECT a, b INTO ?, 1 FROM T",
         "error 700 at 1:21: Expected dynamic parameter expression but instead found 1", nullptr,
         nullptr},
        {"SELECT a INTO 'x' FROM T",
         "error 700 at 1:15: Expected dynamic parameter expression but instead found 'x'", nullptr,
         nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        QueryExpr e;
        ASSERT_EQ(CompileOutcome(e, c.text), c.outcome);
        EXPECT_EQ(e.Validator.ParameterDirection, CodeByte(ClauseCode::ccIn));
        if (!c.parameters) continue;
        EXPECT_EQ(DumpTree(ItemAt(e.Tree, kQueryParameters)), c.parameters);
        EXPECT_EQ(DumpTree(ItemAt(e.Tree, kQueryInto)), c.into);
    }
}

// RANGE bounds: a constant or a "?", the "?" made Integer, integer either way.
TEST(QueryRules, RangeBounds) {
    struct Case {
        const char* text;
        const char* outcome;
        const char* range;  // dump of the RANGE clause when ok
    };
    static const Case kCases[] = {
        {"SELECT a FROM T RANGE 1 TO 10", "ok",
         "(Clause:134 (Constant '1' type=6) (Constant '10' type=6))"},
        {"SELECT a FROM T RANGE 5", "ok", "(Clause:134 (Constant '5' type=6) nil)"},
        {"SELECT a FROM T RANGE 3000000000", "ok",
         "(Clause:134 (Constant '3000000000' type=7) nil)"},
        {"SELECT a FROM T RANGE ? TO ?", "ok",
         "(Clause:134 (DynamicParameterReference type=6) (DynamicParameterReference type=6))"},
        {"SELECT a FROM T RANGE 1 TO ?", "ok",
         "(Clause:134 (Constant '1' type=6) (DynamicParameterReference type=6))"},
        {"SELECT a FROM T RANGE 2 TO 1 NOJOINOPTIMIZE", "ok",
         "(Clause:134 (Constant '2' type=6) (Constant '1' type=6))"},
        {"SELECT a FROM T RANGE 'x'",
         "error 700 at 1:23: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'",
         nullptr},
        {"SELECT a FROM T RANGE 1.5",
         "error 700 at 1:23: Expected SmallInt, Integer, or BigInt expression but instead found "
         "1.5",
         nullptr},
        {"SELECT a FROM T RANGE NULL",
         "error 700 at 1:23: Expected SmallInt, Integer, or BigInt expression but instead found "
         "NULL",
         nullptr},
        {"SELECT a FROM T RANGE 5 TO 'x'",
         "error 700 at 1:28: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'",
         nullptr},
        {"SELECT a FROM T RANGE a",
         "error 700 at 1:23: Expected constant value expression but instead found \"a\"", nullptr},
        {"SELECT a FROM T RANGE (1 + 2)",
         "error 700 at 1:24: Expected constant value expression but instead found (1 + 2)",
         nullptr},
        {"SELECT a FROM T RANGE 1 TO b",
         "error 700 at 1:28: Expected constant value expression but instead found \"b\"", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        QueryExpr e;
        ASSERT_EQ(CompileOutcome(e, c.text), c.outcome);
        if (!c.range) continue;
        TBVXExprToken* range = RangeClause(e.Tree);
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(DumpTree(range), c.range);
    }
}

TEST(QueryRules, RangeParametersAreIntegers) {
    QueryExpr e;
    ASSERT_EQ(CompileOutcome(e, "SELECT a FROM T RANGE ? TO ?"), "ok");
    EXPECT_EQ(DumpTree(ItemAt(e.Tree, kQueryParameters)),
              "(Clause (DynamicParameter:165 Parameter1 type=6) (DynamicParameter:165 Parameter2 "
              "type=6))");
}

// A sub-query read by IN or NOT IN without an ORDER BY of its own is ordered
// by its visible columns, by name; other sub-queries are left alone.
TEST(QueryRules, InSubQueriesAreReadInOrder) {
    struct Case {
        const char* text;
        const char* order;  // dump of the sub-query's ORDER BY list
    };
    static const Case kCases[] = {
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U)",
         "(Clause (SelectColumnReference (SelectColumnReference x type=6) nil nil))"},
        {"SELECT a FROM T WHERE a NOT IN (SELECT x FROM U)",
         "(Clause (SelectColumnReference (SelectColumnReference x type=6) nil nil))"},
        {"SELECT a FROM T WHERE a IN (SELECT x AS z FROM U)",
         "(Clause (SelectColumnReference (SelectColumnReference z type=6) nil nil))"},
        {"SELECT a FROM T WHERE a IN (SELECT x + 1 FROM U)",
         "(Clause (SelectColumnReference (SelectColumnReference Expression type=6) nil nil))"},
        {"SELECT a FROM T WHERE (a, i) IN (SELECT x, a FROM U)",
         "(Clause (SelectColumnReference (SelectColumnReference x type=6) nil nil) "
         "(SelectColumnReference (SelectColumnReference a type=6) nil nil))"},
        // The hidden column GROUP BY adds is not ordered.
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U GROUP BY x, y)",
         "(Clause (SelectColumnReference (SelectColumnReference x type=6) nil nil))"},
        // An aggregate query with plain columns is ordered too.
        {"SELECT a FROM T WHERE (a, i) IN (SELECT MAX(y), a FROM U GROUP BY a)",
         "(Clause (SelectColumnReference (SelectColumnReference \"MAX of y\" type=8) nil nil) "
         "(SelectColumnReference (SelectColumnReference a type=6) nil nil))"},
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U WHERE U.a = T.a)",
         "(Clause (SelectColumnReference (SelectColumnReference x type=6) nil nil))"},
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U UNION SELECT a FROM T)",
         "(Clause (SelectColumnReference (SelectColumnReference x type=6) nil nil))"},
        // A written ORDER BY stays as written.
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U ORDER BY y DESC)",
         "(Clause (SelectColumnReference (SelectColumnReference y type=8) nil (Clause:124)))"},
        // One row, or no IN: nothing to order.
        {"SELECT a FROM T WHERE a IN (SELECT COUNT(*) FROM U)", "nil"},
        {"SELECT a FROM T WHERE a IN (SELECT MAX(x) FROM U)", "nil"},
        {"SELECT a FROM T WHERE EXISTS (SELECT x FROM U)", "nil"},
        {"SELECT a FROM T WHERE a = (SELECT MAX(x) FROM U)", "nil"},
        {"SELECT (SELECT MAX(x) FROM U) FROM T", "nil"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        QueryExpr e;
        ASSERT_EQ(CompileOutcome(e, c.text), "ok");
        TBVXExprToken* sub = FindSubQuery(e.Tree);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(DumpTree(ItemAt(sub, kQueryOrderBy)), c.order);
    }
}

// The implicit order is the order one would have written: the trees match.
TEST(QueryRules, ImplicitOrderEqualsWrittenOrder) {
    struct Case {
        const char* implicit;
        const char* written;
    };
    static const Case kCases[] = {
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U)",
         "SELECT a FROM T WHERE a IN (SELECT x FROM U ORDER BY x)"},
        {"SELECT a FROM T WHERE (a, i) IN (SELECT x AS p, a AS q FROM U)",
         "SELECT a FROM T WHERE (a, i) IN (SELECT x AS p, a AS q FROM U ORDER BY p, q)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.implicit);
        QueryExpr implicit, written;
        ASSERT_EQ(CompileOutcome(implicit, c.implicit), "ok");
        ASSERT_EQ(CompileOutcome(written, c.written), "ok");
        EXPECT_EQ(DumpTree(implicit.Tree), DumpTree(written.Tree));
        // Each item refers to the visible select column at its position.
        TBVXExprToken* sub = FindSubQuery(implicit.Tree);
        ASSERT_NE(sub, nullptr);
        TBVXExprToken* order = ItemAt(sub, kQueryOrderBy);
        ASSERT_NE(order, nullptr);
        for (int32_t i = 0; i < order->Count; ++i)
            EXPECT_EQ(ItemAt(order->Items[i], kSortExpression)->Reference,
                      SelectList(sub)->Items[i]);
    }
}

}  // namespace
}  // namespace queryrules_test
}  // namespace dbengine
