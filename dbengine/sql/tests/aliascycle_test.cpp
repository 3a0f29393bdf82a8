// Binding by select alias: an alias never makes a select column refer to
// itself or close a loop of columns, and grouping by the alias of an
// aggregate is refused as grouping by the aggregate is.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/sql/tests/query_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace aliascycle_test {
namespace {

// True when a select-column reference below a select column's expression
// leads back to that column, directly or through other columns.
bool SelectColumnsLoop(const TBVXExprToken* Query) {
    const TBVXExprToken* list = SelectList(Query);
    for (int32_t i = 0; list && i < list->Count; ++i) {
        const TBVXExprToken* start = list->Items[i];
        std::vector<const TBVXExprToken*> pending{ItemAt(start, kSelectExpression)};
        int32_t steps = 0;
        while (!pending.empty() && ++steps < 10000) {
            const TBVXExprToken* n = pending.back();
            pending.pop_back();
            if (!n) continue;
            if (n->Kind == TokenKind::tkSelectColumnReference && n->Reference) {
                if (n->Reference == start) return true;
                pending.push_back(ItemAt(n->Reference, kSelectExpression));
            }
            pending.push_back(n->Left);
            pending.push_back(n->Right);
            for (int32_t k = 0; k < n->Count; ++k) pending.push_back(n->Items[k]);
        }
        if (steps >= 10000) return true;
    }
    return false;
}

struct Case {
    const char* text;
    const char* outcome;  // "ok" or the full compile error
    const char* built;    // the built text when it compiles
    // The built text compiles to an equal tree; a column bound to another
    // by alias is written as that column's expression, which compiles to
    // the same value but not the same tree.
    bool sameTree;
};

TEST(SelectAliasBinding, NeverBindsAColumnToItselfOrALoop) {
    static const Case kCases[] = {
        // The alias names the column that holds it: the name is the table's
        // column, beside the aggregate.
        {"SELECT MAX(a) - a AS a FROM T GROUP BY b", "ok",
         "SELECT ALL MAX(\"a\") - \"T\".\"a\" AS \"a\" FROM \"T\" GROUP BY \"b\"", true},
        {"SELECT MAX(c) - c AS c FROM T GROUP BY b", "ok",
         "SELECT ALL MAX(\"c\") - \"T\".\"c\" AS \"c\" FROM \"T\" GROUP BY \"b\"", true},
        // Two columns naming each other: the second name is the table's.
        {"SELECT i + SUM(c) AS a, a + SUM(j) AS i FROM T GROUP BY e", "ok",
         "SELECT ALL \"T\".\"a\" + SUM(\"j\") + SUM(\"c\") AS \"a\", \"T\".\"a\" + SUM(\"j\") AS "
         "\"i\" FROM "
         "\"T\" GROUP BY \"e\"",
         false},
        // A sub-query column written without parentheses, named beside an
        // aggregate: written in parentheses where it is used.
        {"SELECT i + SUM(c) AS s, SELECT MAX(x) FROM U GROUP BY x AS i FROM T GROUP BY e", "ok",
         "SELECT ALL (SELECT ALL MAX(\"x\") AS \"MAX of x\" FROM \"U\" GROUP BY \"x\") + "
         "SUM(\"c\") AS \"s\", SELECT ALL MAX(\"x\") AS \"MAX of x\" FROM \"U\" GROUP BY \"x\" "
         "AS \"i\" FROM \"T\" GROUP BY \"e\"",
         false},
        // An alias of another column still binds.
        {"SELECT i AS a, MAX(c) - a AS m FROM T GROUP BY i", "ok",
         "SELECT ALL \"i\" AS \"a\", MAX(\"c\") - \"i\" AS \"m\" FROM \"T\" GROUP BY \"i\"", true},
        {"SELECT a AS s FROM T GROUP BY s", "ok",
         "SELECT ALL \"a\" AS \"s\" FROM \"T\" GROUP BY \"a\"", true},
        // Grouping by the alias of an aggregate.
        {"SELECT SUM(a) AS s FROM T GROUP BY s",
         "error 700 at 1:36: Invalid expression SUM(\"a\") found, aggregate functions not allowed "
         "in "
         "the GROUP BY clause",
         "", true},
        {"SELECT b, COUNT(*) AS n FROM T GROUP BY b, n",
         "error 700 at 1:44: Invalid expression COUNT(*) found, aggregate functions not allowed in "
         "the GROUP BY clause",
         "", true},
        {"SELECT SUM(a) FROM T GROUP BY SUM(a)",
         "error 700 at 1:31: Invalid expression SUM found, aggregate functions not allowed", "",
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        QueryExpr first;
        ASSERT_EQ(CompileOutcome(first, c.text), c.outcome);
        if (std::string(c.outcome) != "ok") continue;
        EXPECT_FALSE(SelectColumnsLoop(first.Tree)) << DumpTree(first.Tree);
        const std::string built = BuiltText(first);
        EXPECT_EQ(built, c.built);
        QueryExpr second;
        ASSERT_EQ(CompileOutcome(second, built), "ok");
        if (c.sameTree) {
            EXPECT_TRUE(ExprTreesEqual(first.Tree, second.Tree)) << DumpTree(first.Tree) << "\n"
                                                                 << DumpTree(second.Tree);
        }
    }
}

}  // namespace
}  // namespace aliascycle_test
}  // namespace dbengine
