// The built text of a validated query compiles again to an equal tree and
// builds to the same text: joins of every shape, aliases in ORDER BY and
// GROUP BY, set operations, sub-queries, derived tables and quoted names.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/sql/tests/query_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace roundtrip_test {
namespace {

// Runs SQL through compile, build, compile and build again, so a fault in the parser, the
// validator or the builder shows up as a differing tree or text. The table-driven query tests hand
// their cases to CheckRoundTrip, which also pins the exact text of the first build. Quoted names
// go through the parser and builder alone, without validation, and refused queries are checked
// only for their error message. The last test generates its queries and has no expected texts, so
// it checks only that each one that compiles reproduces itself. Fresh expression objects for each
// query keep one case from influencing the next.
struct Case {
    const char* text;
    const char* built;  // the text of the first build
};

// Compiles C.text, builds it, compiles the built text and compares.
void CheckRoundTrip(const Case& C) {
    SCOPED_TRACE(C.text);
    QueryExpr first;
    // A failed ASSERT returns from this function only, so the caller's loop still goes on to its
    // remaining cases.
    ASSERT_EQ(CompileOutcome(first, C.text), "ok");
    const std::string built = BuiltText(first);
    // An EXPECT, not an ASSERT: when the wording differs from the table, the text actually built
    // is still compiled and compared below, which tells a mere change of wording from a broken
    // round trip.
    EXPECT_EQ(built, C.built);
    QueryExpr second;
    ASSERT_EQ(CompileOutcome(second, built), "ok") << built;
    EXPECT_TRUE(ExprTreesEqual(first.Tree, second.Tree)) << DumpTree(first.Tree) << "\n"
                                                         << DumpTree(second.Tree);
    // Compared with the first build, not with C.built, so this shows that building is stable: text
    // that has been built once no longer changes.
    EXPECT_EQ(BuiltText(second), built);
}

// The builder has no RIGHT JOIN to write: the tree holds it as a LEFT OUTER JOIN with the tables
// swapped. "T RIGHT JOIN U ON T.a = U.x" is built as U LEFT OUTER JOIN T, with the condition
// turned round to U.x = T.a. In a longer chain the preserved table moves to the front: "T JOIN U
// RIGHT JOIN V" comes back as V, then U, then T, and each condition stands where both of its
// tables are already known.
TEST(BuiltTextRoundTrip, Joins) {
    static const Case kCases[] = {
        {"SELECT T.a FROM T, U", "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\", \"U\""},
        {"SELECT T.a FROM T JOIN U ON T.a = U.x",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" INNER JOIN \"U\" ON \"T\".\"a\" = "
         "\"U\".\"x\""},
        {"SELECT T.a FROM T LEFT JOIN U ON T.a = U.x",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" LEFT OUTER JOIN \"U\" ON \"T\".\"a\" = "
         "\"U\".\"x\""},
        {"SELECT T.a FROM T RIGHT JOIN U ON T.a = U.x",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"U\" LEFT OUTER JOIN \"T\" ON \"U\".\"x\" = "
         "\"T\".\"a\""},
        {"SELECT T.a FROM T JOIN U ON T.a = U.x JOIN T V ON V.a = U.x",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" INNER JOIN \"U\" ON \"T\".\"a\" = \"U\".\"x\" "
         "INNER JOIN \"T\" AS \"V\" ON \"V\".\"a\" = \"U\".\"x\""},
        {"SELECT T.a FROM T JOIN U ON T.a = U.x JOIN T V ON V.a = T.a",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" INNER JOIN \"U\" ON \"T\".\"a\" = \"U\".\"x\" "
         "INNER JOIN \"T\" AS \"V\" ON \"V\".\"a\" = \"T\".\"a\""},
        {"SELECT T.a FROM T RIGHT JOIN U ON T.a = U.x JOIN T V ON V.a = U.x",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"U\" LEFT OUTER JOIN \"T\" ON \"U\".\"x\" = "
         "\"T\".\"a\" INNER JOIN \"T\" AS \"V\" ON \"V\".\"a\" = \"U\".\"x\""},
        {"SELECT T.a FROM T JOIN U ON T.a = U.x RIGHT JOIN T V ON V.a = U.x",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" AS \"V\" LEFT OUTER JOIN \"U\" ON \"U\".\"x\" "
         "= \"V\".\"a\" INNER JOIN \"T\" ON \"U\".\"x\" = \"T\".\"a\""},
        {"SELECT T.a FROM T LEFT JOIN U ON T.a = U.x LEFT JOIN T V ON V.a = T.a",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" LEFT OUTER JOIN \"U\" ON \"T\".\"a\" = "
         "\"U\".\"x\" LEFT OUTER JOIN \"T\" AS \"V\" ON \"V\".\"a\" = \"T\".\"a\""},
        {"SELECT T.a FROM T RIGHT JOIN U ON T.a = U.x RIGHT JOIN T V ON V.a = U.x",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" AS \"V\" LEFT OUTER JOIN \"U\" ON \"U\".\"x\" "
         "= \"V\".\"a\" LEFT OUTER JOIN \"T\" ON \"U\".\"x\" = \"T\".\"a\""},
        {"SELECT T.a FROM T JOIN U ON T.a = U.x, T V JOIN U W ON V.a = W.x",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" INNER JOIN \"U\" ON \"T\".\"a\" = "
         "\"U\".\"x\", \"T\" AS \"V\" INNER JOIN \"U\" AS \"W\" ON \"V\".\"a\" = \"W\".\"x\""},
        {"SELECT T.a FROM T JOIN U ON T.a = U.x JOIN T V ON V.a = T.a JOIN U W ON W.x = T.a",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" INNER JOIN \"U\" ON \"T\".\"a\" = \"U\".\"x\" "
         "INNER JOIN \"T\" AS \"V\" ON \"V\".\"a\" = \"T\".\"a\" INNER JOIN \"U\" AS \"W\" ON "
         "\"W\".\"x\" = \"T\".\"a\""},
    };
    for (const Case& c : kCases) CheckRoundTrip(c);
}

// An alias in ORDER BY is built as the alias when it stands for an aggregate or a sub-query, but
// as the plain column otherwise: "a AS z ... ORDER BY z DESC" gives ORDER BY "a" DESC. GROUP BY p
// is built as the expression (a + 1). A column number turns into the column's name, so ORDER BY 2
// becomes ORDER BY "COUNT of ALL". In the last case the bare a is built as "T"."a", which sets the
// table's column apart from the select alias a.
TEST(BuiltTextRoundTrip, AliasesInOrderAndGroupBy) {
    static const Case kCases[] = {
        {"SELECT b, SUM(a) AS s FROM T GROUP BY b ORDER BY s",
         "SELECT ALL \"b\" AS \"b\", SUM(\"a\") AS \"s\" FROM \"T\" GROUP BY \"b\" ORDER BY \"s\""},
        {"SELECT b, COUNT(*) FROM T GROUP BY b ORDER BY 2",
         "SELECT ALL \"b\" AS \"b\", COUNT(*) AS \"COUNT of ALL\" FROM \"T\" GROUP BY \"b\" ORDER "
         "BY \"COUNT of ALL\""},
        {"SELECT (SELECT MAX(x) FROM U) AS m FROM T ORDER BY m",
         "SELECT ALL (SELECT ALL MAX(\"x\") AS \"MAX of x\" FROM \"U\") AS \"m\" FROM \"T\" ORDER "
         "BY \"m\""},
        {"SELECT (a + 1) AS p FROM T GROUP BY p",
         "SELECT ALL (\"a\" + 1) AS \"p\" FROM \"T\" GROUP BY (\"a\" + 1)"},
        {"SELECT (a + 1) AS p FROM T GROUP BY (a + 1)",
         "SELECT ALL (\"a\" + 1) AS \"p\" FROM \"T\" GROUP BY (\"a\" + 1)"},
        {"SELECT a AS z FROM T ORDER BY z DESC",
         "SELECT ALL \"a\" AS \"z\" FROM \"T\" ORDER BY \"a\" DESC"},
        {"SELECT b, MAX(a) - a AS a FROM T GROUP BY b",
         "SELECT ALL \"b\" AS \"b\", MAX(\"a\") - \"T\".\"a\" AS \"a\" FROM \"T\" GROUP BY \"b\""},
    };
    for (const Case& c : kCases) CheckRoundTrip(c);
}

// Some built texts hold more than was written: the IN sub-query gains an ORDER BY and EXISTS gains
// "= TRUE". The second compile must take these as already present; adding them once more would
// make the trees differ.
TEST(BuiltTextRoundTrip, SetOperationsSubQueriesAndDerivedTables) {
    static const Case kCases[] = {
        {"SELECT a FROM T UNION SELECT x FROM U ORDER BY a",
         "SELECT ALL \"a\" AS \"a\" FROM \"T\" UNION SELECT ALL \"x\" AS \"x\" FROM \"U\" ORDER BY "
         "\"a\""},
        {"SELECT a FROM T EXCEPT ALL SELECT x FROM U INTERSECT SELECT a FROM U",
         "SELECT ALL \"a\" AS \"a\" FROM \"T\" EXCEPT ALL SELECT ALL \"x\" AS \"x\" FROM \"U\" "
         "INTERSECT SELECT ALL \"a\" AS \"a\" FROM \"U\""},
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U)",
         "SELECT ALL \"a\" AS \"a\" FROM \"T\" WHERE \"a\" IN (SELECT ALL \"x\" AS \"x\" FROM "
         "\"U\" ORDER BY \"x\")"},
        {"SELECT a FROM T WHERE EXISTS (SELECT x FROM U WHERE U.x = T.a)",
         "SELECT ALL \"a\" AS \"a\" FROM \"T\" WHERE EXISTS (SELECT ALL \"x\" AS \"x\" FROM \"U\" "
         "WHERE \"U\".\"x\" = \"T\".\"a\") = TRUE"},
        {"SELECT D.x FROM (SELECT x FROM U) AS D",
         "SELECT ALL \"D\".\"x\" AS \"x\" FROM (SELECT ALL \"x\" AS \"x\" FROM \"U\") AS \"D\""},
        {"SELECT D.s FROM (SELECT SUM(x) AS s FROM U) D WHERE D.s > 1",
         "SELECT ALL \"D\".\"s\" AS \"s\" FROM (SELECT ALL SUM(\"x\") AS \"s\" FROM \"U\") AS "
         "\"D\" WHERE \"D\".\"s\" > 1"},
        {"SELECT T.a FROM T JOIN (SELECT x FROM U) D ON D.x = T.a",
         "SELECT ALL \"T\".\"a\" AS \"a\" FROM \"T\" INNER JOIN (SELECT ALL \"x\" AS \"x\" FROM "
         "\"U\") AS \"D\" ON \"D\".\"x\" = \"T\".\"a\""},
    };
    for (const Case& c : kCases) CheckRoundTrip(c);
}

// Trees the validator builds carry no parentheses: the builder writes those
// the grammar needs.
TEST(BuiltTextRoundTrip, OperatorsTheValidatorBuilds) {
    // CASE with an operand becomes comparisons in each WHEN, so 5 = ("a" > 1) needs its
    // parentheses, and a missing ELSE becomes ELSE NULL. The two blanks after CASE belong to the
    // expected text. NOT is pushed inward: NOT (a = 1 OR b = 'x') turns into a <> 1 AND b <> 'x',
    // and NOT h into "h" <> TRUE.
    static const Case kCases[] = {
        {"SELECT CASE 5 WHEN a > 1 THEN 'x' ELSE 'y' END FROM T",
         "SELECT ALL CASE  WHEN 5 = (\"a\" > 1) THEN 'x' ELSE 'y' END AS \"Expression\" FROM "
         "\"T\""},
        {"SELECT CASE h WHEN a > 1 OR a < 0 THEN 1 END FROM T",
         "SELECT ALL CASE  WHEN \"h\" = (\"a\" > 1 OR \"a\" < 0) THEN 1 ELSE NULL END AS "
         "\"Expression\" FROM \"T\""},
        {"SELECT a FROM T WHERE NOT (a = 1 OR b = 'x')",
         "SELECT ALL \"a\" AS \"a\" FROM \"T\" WHERE (\"a\" <> 1 AND \"b\" <> 'x')"},
        {"SELECT a FROM T WHERE NOT (a BETWEEN 1 AND 2) AND NOT h",
         "SELECT ALL \"a\" AS \"a\" FROM \"T\" WHERE (\"a\" NOT BETWEEN 1 AND 2) AND \"h\" <> "
         "TRUE"},
    };
    for (const Case& c : kCases) CheckRoundTrip(c);
}

// FROM is required: the parser, the validator and the builder agree that a
// query reads from tables.
TEST(BuiltTextRoundTrip, SelectWithoutFromIsRefused) {
    struct Refusal {
        const char* text;
        const char* outcome;
    };
    static const Refusal kCases[] = {
        {"SELECT 1", "error 700 at 1:8: Missing FROM"},
        // WHERE is read as the column's correlation name.
        {"SELECT 1 WHERE 1 = 1", "error 700 at 1:16: Expected FROM but instead found 1"},
        {"SELECT FROM T", "error 700 at 1:8: Expected column expression but instead found FROM"},
        {"SELECT a, FROM T",
         "error 700 at 1:11: Expected column expression but instead found FROM"},
        {"SELECT a FROM T WHERE a IN (SELECT 1)",
         "error 700 at 1:37: Expected FROM but instead found )"},
    };
    for (const Refusal& c : kCases) {
        SCOPED_TRACE(c.text);
        QueryExpr e;
        EXPECT_EQ(CompileOutcome(e, c.text), c.outcome);
    }
}

// Names holding quotes: the scanner collapses doubled quotes inside a
// quoted name, so the builder doubles them.
TEST(BuiltTextRoundTrip, QuotedNames) {
    // The first name is a"b, and the name in the last case is a single quote character. Single
    // quotes inside a quoted name come back unchanged, while the string literal beside it needs
    // its doubled ones.
    static const Case kCases[] = {
        {"\"a\"\"b\" = 1", "\"a\"\"b\" = 1"},
        {"\"q\"\"\".\"x\"\"\" > 2", "\"q\"\"\".\"x\"\"\" > 2"},
        {"\"it''s\" = 'it''s'", "\"it''s\" = 'it''s'"},
        {"\"\"\"\" IS NULL", "\"\"\"\" IS NULL"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXExprParser parser;
        TBVXExpr holder;
        parser.BeginParse(&holder, c.text);
        TBVXExprTokenPtr first(parser.ParseExpression(ppTableQualifier));
        TBVXExprBuilder builder;
        builder.IndentLevel = -1;
        builder.BuildExpression(first.get());
        std::string built;
        builder.GetText(built);
        EXPECT_EQ(built, c.built);
        // The parser and its holder are used a second time here, while the first tree must stay
        // alive because the comparison below reads both.
        parser.BeginParse(&holder, built);
        TBVXExprTokenPtr second(parser.ParseExpression(ppTableQualifier));
        EXPECT_TRUE(ExprTreesEqual(first.get(), second.get())) << DumpTree(first.get()) << "\n"
                                                               << DumpTree(second.get());
    }
}

}  // namespace
}  // namespace roundtrip_test
}  // namespace dbengine

namespace dbengine {
namespace roundtrip_test {
namespace {

TEST(BuiltTextRoundTrip, GeneratedJoinShapes) {
    // Four tables joined by every mix of comma, INNER, LEFT and RIGHT joins,
    // each ON condition naming the table before it or the first table.
    static const char* const kTables[] = {"T", "U", "T V", "U W"};
    // These arrays run parallel to kTables. T and U each occur twice, so the second occurrence has
    // a correlation name and conditions must use V or W; the column follows the underlying table,
    // a for T and x for U.
    static const char* const kNames[] = {"T", "U", "V", "W"};
    static const char* const kColumns[] = {"a", "x", "a", "x"};
    static const char* const kJoins[] = {",", "JOIN", "LEFT JOIN", "RIGHT JOIN"};
    int compiled = 0, failed = 0;
    // The nine bits of shape give 512 queries: two bits for each of the three joins, then one bit
    // for each join's ON target. Shape 313 is 1 + 2*4 + 3*16 + 256, so it reads JOIN U ON U.x =
    // T.a, LEFT JOIN T V ON V.a = U.x, RIGHT JOIN U W ON W.x = T.a.
    for (int shape = 0; shape < 4 * 4 * 4 * 8; ++shape) {
        std::string text = std::string("SELECT T.a FROM ") + kTables[0];
        for (int t = 1; t < 4; ++t) {
            const int join = (shape >> (2 * (t - 1))) & 3;
            // For t = 1 the table before is already the first one, so its bit changes nothing and
            // shapes that differ only there repeat the same text.
            const bool toFirst = ((shape >> (6 + t - 1)) & 1) != 0 && t > 1;
            text += std::string(" ") + kJoins[join] + " " + kTables[t];
            // A comma join takes no ON condition, so its target bit is ignored as well.
            if (join == 0) continue;
            const int other = toFirst ? 0 : t - 1;
            text += std::string(" ON ") + kNames[t] + "." + kColumns[t] + " = " + kNames[other] +
                    "." + kColumns[other];
        }
        QueryExpr first;
        // A shape that does not compile has no built text to read back, so it is passed over and
        // not counted as a failure.
        if (CompileOutcome(first, text) != "ok") continue;
        ++compiled;
        const std::string built = BuiltText(first);
        QueryExpr second;
        const std::string outcome = CompileOutcome(second, built);
        // The order matters: the second tree is compared and built only once its compile has
        // returned "ok".
        if (outcome != "ok" || !ExprTreesEqual(first.Tree, second.Tree) ||
            BuiltText(second) != built) {
            ++failed;
            // Does not end the test, so one run reports each failing shape. An outcome of "ok" in
            // the message means that the text compiled but the tree or the second build differed.
            ADD_FAILURE() << text << "\n" << built << "\n" << outcome;
        }
    }
    // Without this check the test would pass with nothing compared if all the generated queries
    // were refused.
    EXPECT_GT(compiled, 0);
    EXPECT_EQ(failed, 0) << "of " << compiled;
}

}  // namespace
}  // namespace roundtrip_test
}  // namespace dbengine
