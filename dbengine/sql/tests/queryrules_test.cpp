// Tests of the query and clause rules: select column naming and typing,
// GROUP BY / ORDER BY binding, aggregates, set operations, join checks,
// condition distribution and the rewrite of bare search conditions.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/sql/tests/compile_fixture.h"

namespace dbengine {
namespace {

class QueryExpr : public TestCompiledExpr {
  public:
    QueryExpr() {
        Grammar = FixtureGrammar::fgStatement;
        Flags = 0xC40 | 0x4 | 0x4000000;
    }
};

TBVXExprToken* Column(QueryExpr& E, int32_t I) { return E.Tree->Items[2]->Items[I]; }

TEST(QueryRules, Errors) {
    struct Case {
        const char* text;
        const char* expected;
    };
    static const Case kCases[] = {
        {"SELECT a, COUNT(*) FROM T", "the necessary GROUP BY clause is missing"},
        {"SELECT COUNT(*) FROM T ORDER BY a", "ORDER BY clause not allowed"},
        {"SELECT NULL FROM T", "a constant NULL value is not allowed as a SELECT expression"},
        {"SELECT a FROM T UNION SELECT x, y FROM U", "column counts do not match"},
        {"SELECT k FROM T UNION SELECT k FROM T", "Expected"},
        {"SELECT SUM(COUNT(a)) FROM T", "nested aggregate functions not allowed"},
        {"SELECT T.a FROM T JOIN U ON U.x = V.a JOIN T V ON V.a = U.x",
         "this expression refers to a table or column that is not in scope yet"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        QueryExpr e;
        EXPECT_NE(CompileOutcome(e, c.text).find(c.expected), std::string::npos)
            << CompileOutcome(e, c.text);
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
    ASSERT_EQ(e.Tree->Items[2]->Count, 2);
    EXPECT_TRUE(Column(e, 1)->Hidden);
    QueryExpr e2;
    ASSERT_EQ(CompileOutcome(e2, "SELECT b FROM T ORDER BY b"), "ok");
    EXPECT_EQ(e2.Tree->Items[2]->Count, 1);
    QueryExpr e3;
    ASSERT_EQ(CompileOutcome(e3, "SELECT AVG(a) FROM T"), "ok");
    ASSERT_EQ(e3.Tree->Items[2]->Count, 3);
    EXPECT_EQ(Column(e3, 1)->Items[0]->Code, 98);
    EXPECT_EQ(Column(e3, 2)->Items[0]->Code, 36);
}

TEST(QueryRules, GroupByLimit) {
    for (int32_t n : {256, 257}) {
        std::string text = "SELECT a FROM T GROUP BY a";
        for (int32_t i = 1; i < n; ++i) text += ", a";
        QueryExpr e;
        const std::string outcome = CompileOutcome(e, text);
        if (n == 256)
            EXPECT_EQ(outcome, "ok");
        else
            EXPECT_NE(outcome.find("the maximum number of GROUP BY columns (256) exceeded"),
                      std::string::npos);
    }
}

TEST(QueryRules, ConditionDistributionAndOuterJoins) {
    QueryExpr inner;
    ASSERT_EQ(CompileOutcome(inner, "SELECT T.a FROM T JOIN U ON T.a = U.x WHERE U.y = 1"), "ok");
    TBVXExprToken* u = inner.Tree->Items[6]->Items[1];
    EXPECT_EQ(u->Items[1]->Count, 1);  // moved to U's condition list
    QueryExpr outer;
    ASSERT_EQ(CompileOutcome(outer, "SELECT T.a FROM T LEFT OUTER JOIN U ON T.a = U.x WHERE U.y = 1"), "ok");
    EXPECT_EQ(outer.Tree->Items[6]->Items[1]->Items[1]->Count, 0);
    EXPECT_EQ(outer.Tree->Items[7]->Count, 1);  // stays in WHERE
    // An outer join whose only ON condition is on its target stays outer and
    // prints the restriction in ON.
    QueryExpr only;
    ASSERT_EQ(CompileOutcome(only, "SELECT T.a FROM T LEFT OUTER JOIN U ON U.y = 1"), "ok");
    TBVXExprToken* join = only.Tree->Items[6]->Items[0]->Items[2]->Items[0];
    EXPECT_EQ(join->Code, 132);
    std::string text;
    only.BuildText(nullptr, false, false, false, text);
    EXPECT_NE(text.find("ON"), std::string::npos) << text;
    EXPECT_EQ(text.find("WHERE"), std::string::npos) << text;
}

TEST(QueryRules, BareConditions) {
    QueryExpr e;
    ASSERT_EQ(CompileOutcome(e, "SELECT a FROM T WHERE h AND a"), "ok");
    std::string text;
    e.BuildText(nullptr, false, false, false, text);
    EXPECT_NE(text.find("= TRUE"), std::string::npos) << text;
    EXPECT_NE(text.find("<> 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("= 1"), std::string::npos) << text;
}

}  // namespace
}  // namespace dbengine
