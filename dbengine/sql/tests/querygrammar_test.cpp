// The query expression grammar: the fixed layout of the query token, FROM
// lists and their join forest, set operations, clauses and their refusals.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace querygrammar_test {
namespace {

// The set the catalog parses views with, and a wider one.
constexpr ParsePermissions kView = ppTableQualifier | ppSchemaQualifier | ppQueries;
// The wider set tells two kinds of refusal apart. `SELECT a INTO x` fails under kView because
// ppInto is absent, while `SELECT ? FROM t` and `GROUP BY ?` fail under kWide too, so there it is
// the clause that withdraws a permission the caller gave.
constexpr ParsePermissions kWide = kView | ppDatabaseQualifier | ppInto | ppDynamicParameters;

// The dump of a query token from its clauses; Extra holds the items from
// position 12 on, each with a leading blank.
struct Q {
    // The cases fill this struct by position or with designated initializers, and both depend on
    // the declaration order. Moving or inserting a field shifts the clauses of the positional
    // cases without a compile error, since nearly all fields are strings.
    std::string list;
    std::string from = "nil";
    std::string where = "nil";
    std::string group = "nil";
    std::string having = "nil";
    // Holds the dump of the whole right operand query. The code of the operation is not kept here
    // but in the operand's own setCode.
    std::string setOperation = "nil";
    std::string order = "nil";
    std::string extra = "";
    // Declared behind extra although Dump prints it ahead of from. The INTO case therefore passes
    // five "nil" and an empty extra before it reaches this field.
    std::string into = "nil";
    // The set operation that joins this query to the one on its left; 0 stands for a first or lone
    // query and prints a bare "(Clause)" without a code.
    int setCode = 0;

    // Prints the positions in token order: 0 an empty clause, 1 the set operation, 2 the select
    // list, 3 and 4 nil, 5 INTO, 6 FROM, 7 WHERE, 8 GROUP BY, 9 HAVING, 10 the right operand, 11
    // ORDER BY, then extra. An absent clause still prints "nil", so later positions do not move.
    // For `SELECT a FROM t` three nils follow the list and five follow the FROM clause.
    std::string Dump() const {
        return "(Query (Clause) " +
               (setCode ? "(Clause:" + std::to_string(setCode) + ")" : std::string("(Clause)")) +
               " " + list + " nil nil " + into + " " + from + " " + where + " " + group + " " +
               having + " " + setOperation + " " + order + extra + ")";
    }
};

// The name goes in as one piece, qualifier included, so `x.k`, `*` and `t.*` are passed just as
// the dump shows them.
std::string Col(const std::string& Name) {
    return "(ColumnReference " + Name + " nil nil)";
}
// Without a correlation name the dump has no "as=" part at all, rather than an empty one.
std::string Item(const std::string& Expression, const std::string& As = "") {
    return "(SelectItem" + (As.empty() ? "" : " as=" + As) + " " + Expression + ")";
}
// Code 118 is expected for a plain select list, for one with the word ALL and for the wildcard
// list that TABLE t stands for. A DISTINCT list carries 125, and its case spells the clause out by
// hand.
std::string All(const std::string& Items) {
    return "(Clause:118 " + Items + ")";
}
// A table reference of the FROM list with its restriction clause and join list.
std::string Table(const std::string& Name, const std::string& Joins = "",
                  const std::string& As = "") {
    // The nil after the name is the place where a derived table has its query. The first clause is
    // the restriction clause and stays empty in these dumps; Joins fills the second, with several
    // joins separated by one blank.
    return "(TableReference " + Name + (As.empty() ? "" : " as=" + As) + " nil (Clause) (Clause" +
           (Joins.empty() ? "" : " " + Joins) + "))";
}
// Tables stand side by side in the order of the text, joined or not. The structure of the joins is
// not in this clause but in the join lists of the tables.
std::string From(const std::string& Tables) {
    return "(Clause " + Tables + ")";
}
std::string SelectA() {
    return All(Item(Col("a")));
}
std::string FromT() {
    return From(Table("t"));
}

// ParseQueryOutcome returns either a tree dump or an error message as one string, so accepted and
// refused statements can share a table of these.
struct QueryCase {
    const char* text;
    ParsePermissions flags;
    // An owning string, because most of the expected dumps are put together at run time from
    // temporaries.
    std::string dump;
};

// Pairs of spellings are expected to give the same tree: ALL or nothing, a correlation name with
// or without AS, TABLE t or SELECT * FROM t. Quoting turns the keyword WHERE into an ordinary
// correlation name.
TEST(QueryGrammar, LaysOutSelectAndTableQueries) {
    // A qualifier such as `s.t` dumps as `s..t`: it takes the first of three places and leaves the
    // middle one empty. The wildcard accepts `* x` here, while `* AS x` is among the refusals
    // further down. In the nested cases the `?` is accepted in the WHERE of the subquery even
    // though kView lacks ppDynamicParameters, but is refused in the subquery's own select list.
    const QueryCase kCases[] = {
        {"SELECT a FROM t", kView, Q{SelectA(), FromT()}.Dump()},
        {"select all a from t", kView, Q{SelectA(), FromT()}.Dump()},
        {"SELECT DISTINCT a, b FROM t", kView,
         Q{"(Clause:125 " + Item(Col("a")) + " " + Item(Col("b")) + ")", FromT()}.Dump()},
        {"SELECT * FROM t", kView, Q{All(Item(Col("*"))), FromT()}.Dump()},
        {"SELECT t.* FROM t", kView, Q{All(Item(Col("t.*"))), FromT()}.Dump()},
        {"SELECT a AS x, b y, c \"z\" FROM t", kView,
         Q{All(Item(Col("a"), "x") + " " + Item(Col("b"), "y") + " " + Item(Col("c"), "z")),
           FromT()}
             .Dump()},
        // A correlation name after the wildcard is left to the validator.
        {"SELECT * x FROM t", kView, Q{All(Item(Col("*"), "x")), FromT()}.Dump()},
        {"SELECT a FROM t x", kView, Q{SelectA(), From(Table("t", "", "x"))}.Dump()},
        {"SELECT a FROM t AS x", kView, Q{SelectA(), From(Table("t", "", "x"))}.Dump()},
        {"SELECT a FROM t WHERE a = 1", kView,
         Q{SelectA(), FromT(),
           "(Clause (BinaryOperator:4 type=4 " + Col("a") + " (Constant '1' type=6)))"}
             .Dump()},
        {"SELECT a FROM t \"where\"", kView, Q{SelectA(), From(Table("t", "", "where"))}.Dump()},
        {"TABLE t", kView, Q{All(Item(Col("*"))), FromT()}.Dump()},
        {"TABLE s.t x", kView, Q{All(Item(Col("*"))), From(Table("s..t", "", "x"))}.Dump()},
        // FROM is required.
        {"SELECT 1", kView, "error 700 at 1:8: Missing FROM"},
        {"SELECT FROM t", kView,
         "error 700 at 1:8: Expected column expression but instead found FROM"},
        {"SELECT a, b INTO x, ? FROM t", kWide,
         Q{All(Item(Col("a")) + " " + Item(Col("b"))), FromT(), "nil", "nil", "nil", "nil", "nil",
           "", "(Clause " + Col("x") + " (DynamicParameterReference))"}
             .Dump()},
        // A subquery of the select list takes parameters again, outside its
        // own select list.
        {"SELECT (SELECT b FROM u WHERE c = ?) FROM t", kView,
         Q{All(Item(
               Q{All(Item(Col("b"))), From(Table("u")),
                 "(Clause (BinaryOperator:4 type=4 " + Col("c") + " (DynamicParameterReference)))"}
                   .Dump())),
           FromT()}
             .Dump()},
        {"SELECT (SELECT ? FROM u) FROM t", kView,
         "error 700 at 1:16: Invalid expression ? found, dynamic parameter references not "
         "allowed"},
    };
    for (const QueryCase& c : kCases) {
        // The cases share one expectation, so without the trace a failure would not say which
        // statement caused it. EXPECT_EQ lets the remaining cases run after a mismatch.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseQueryOutcome(c.text, c.flags), c.dump);
    }
}

// A join with ON is stored on the table just before it: in `a JOIN b ON x JOIN c ON y`, a holds
// the join to b, and b the join to c. A comma join is stored on the first table of the list, so
// `a, b, c` gives a two joins and b none, and `a LEFT JOIN b ON x, c` gives a first the left join,
// then the comma.
TEST(QueryGrammar, BuildsTheJoinForest) {
    // x and y are the columns used as ON conditions, not tables.
    const std::string x = Col("x");
    const std::string y = Col("y");
    // The words INNER and OUTER leave no trace: JOIN and INNER JOIN both give 128, LEFT with or
    // without OUTER 132, RIGHT 135, and a comma gives 122 with no condition below it. In qualified
    // names `"Default"` and `information` are read as the middle part, whereas `db1.t` dumps as
    // `db1..t`. A derived table takes its correlation name as its own name too, hence `d as=d`.
    const QueryCase kCases[] = {
        {"SELECT a FROM a, b, c", kView,
         Q{SelectA(),
           From(Table("a", "(Join:122) (Join:122)") + " " + Table("b") + " " + Table("c"))}
             .Dump()},
        {"SELECT a FROM a JOIN b ON x JOIN c ON y", kView,
         Q{SelectA(), From(Table("a", "(Join:128 " + x + ")") + " " +
                           Table("b", "(Join:128 " + y + ")") + " " + Table("c"))}
             .Dump()},
        {"SELECT a FROM a LEFT JOIN b ON x, c", kView,
         Q{SelectA(), From(Table("a", "(Join:132 " + x + ") (Join:122)") + " " + Table("b") + " " +
                           Table("c"))}
             .Dump()},
        {"SELECT a FROM a INNER JOIN b ON x RIGHT OUTER JOIN c ON y LEFT OUTER JOIN d ON z", kView,
         Q{SelectA(),
           From(Table("a", "(Join:128 " + x + ")") + " " + Table("b", "(Join:135 " + y + ")") +
                " " + Table("c", "(Join:132 " + Col("z") + ")") + " " + Table("d"))}
             .Dump()},
        {"SELECT a FROM a x RIGHT JOIN b y ON x.k = y.k", kView,
         Q{SelectA(),
           From(Table("a",
                      "(Join:135 (BinaryOperator:4 type=4 " + Col("x.k") + " " + Col("y.k") + "))",
                      "x") +
                " " + Table("b", "", "y"))}
             .Dump()},
        // Join conditions take row values.
        {"SELECT a FROM a JOIN b ON (a.i, a.j) = (b.i, b.j)", kView,
         Q{SelectA(), From(Table("a", "(Join:128 (BinaryOperator:4 type=4 (RowValue " + Col("a.i") +
                                          " " + Col("a.j") + ") (RowValue " + Col("b.i") + " " +
                                          Col("b.j") + ")))") +
                           " " + Table("b"))}
             .Dump()},
        {"SELECT a FROM db1.t", kView, Q{SelectA(), From(Table("db1..t"))}.Dump()},
        {"SELECT a FROM \"Default\".t", kView, Q{SelectA(), From(Table("Default.t"))}.Dump()},
        {"SELECT a FROM information.t", kView, Q{SelectA(), From(Table("information.t"))}.Dump()},
        {"SELECT a FROM db1.s.t", kView | ppDatabaseQualifier,
         Q{SelectA(), From(Table("db1.s.t"))}.Dump()},
        {"SELECT a FROM (SELECT a FROM t) d", kView,
         Q{SelectA(), From("(TableReference:123 d as=d " + Q{SelectA(), FromT()}.Dump() +
                           " (Clause) (Clause))")}
             .Dump()},
    };
    for (const QueryCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseQueryOutcome(c.text, c.flags), c.dump);
    }
}

// A GROUP BY column has two items, the column and its collation; an ORDER BY column has a third
// for the direction. An omitted direction stays nil and is not filled in as ascending, so the tree
// keeps the difference between `ASCENDING` (119) and nothing.
TEST(QueryGrammar, ReadsGroupingOrderingSetOperationsAndHints) {
    // The right operand used by most of the set operation cases: `SELECT b FROM u`.
    const std::string fromU = From(Table("u"));
    const std::string selectB = All(Item(Col("b")));
    // HAVING holds its condition directly, while WHERE wraps it in a clause. In `a UNION ALL (b)
    // EXCEPT c` the first query has b as its right operand, marked ccUnionAll, and b in turn has
    // c, marked ccExcept; the parentheses do not change that nesting. RANGE always has two items,
    // the second nil when TO is left out. Options are appended in the order RANGE, NOJOINOPTIMIZE,
    // JOINOPTIMIZECOSTS, and an omitted one leaves no nil behind.
    const QueryCase kCases[] = {
        {"SELECT a FROM t GROUP BY a COLLATE x, b HAVING a > 1", kView,
         Q{SelectA(), FromT(), "nil",
           "(Clause (SelectColumnReference " + Col("a") +
               " (Clause:120 (Collation x))) (SelectColumnReference " + Col("b") + " nil))",
           "(BinaryOperator:6 type=4 " + Col("a") + " (Constant '1' type=6))"}
             .Dump()},
        {"SELECT a FROM t ORDER BY a DESC, b ASCENDING, c COLLATE y DESCENDING, d", kView,
         Q{SelectA(), FromT(), "nil", "nil", "nil", "nil",
           "(Clause (SelectColumnReference " + Col("a") + " nil (Clause:124)) " +
               "(SelectColumnReference " + Col("b") + " nil (Clause:119)) " +
               "(SelectColumnReference " + Col("c") + " (Clause:120 (Collation y)) (Clause:124)) " +
               "(SelectColumnReference " + Col("d") + " nil nil))"}
             .Dump()},
        // The ORDER BY of a chain is the first query's.
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1", kView,
         Q{SelectA(), FromT(), "nil", "nil", "nil",
           Q{.list = selectB, .from = fromU, .setCode = CodeByte(ClauseCode::ccUnion)}.Dump(),
           "(Clause (SelectColumnReference (Constant '1' type=6) nil nil))"}
             .Dump()},
        // Chains nest to the right.
        {"SELECT a FROM t UNION ALL (SELECT b FROM u) EXCEPT SELECT c FROM v", kView,
         Q{SelectA(), FromT(), "nil", "nil", "nil",
           Q{.list = selectB,
             .from = fromU,
             .setOperation = Q{.list = All(Item(Col("c"))),
                               .from = From(Table("v")),
                               .setCode = CodeByte(ClauseCode::ccExcept)}
                                 .Dump(),
             .setCode = CodeByte(ClauseCode::ccUnionAll)}
               .Dump()}
             .Dump()},
        {"SELECT a FROM t INTERSECT SELECT b FROM u", kView,
         Q{SelectA(), FromT(), "nil", "nil", "nil",
           Q{.list = selectB, .from = fromU, .setCode = CodeByte(ClauseCode::ccIntersect)}.Dump()}
             .Dump()},
        {"SELECT a FROM t INTERSECT ALL SELECT b FROM u", kView,
         Q{SelectA(), FromT(), "nil", "nil", "nil",
           Q{.list = selectB, .from = fromU, .setCode = CodeByte(ClauseCode::ccIntersectAll)}
               .Dump()}
             .Dump()},
        {"SELECT a FROM t EXCEPT ALL TABLE u", kView,
         Q{SelectA(), FromT(), "nil", "nil", "nil",
           Q{.list = All(Item(Col("*"))),
             .from = fromU,
             .setCode = CodeByte(ClauseCode::ccExceptAll)}
               .Dump()}
             .Dump()},
        {"SELECT a FROM t RANGE 1 TO 10", kView,
         Q{.list = SelectA(),
           .from = FromT(),
           .extra = " (Clause:134 (Constant '1' type=6) (Constant '10' type=6))"}
             .Dump()},
        {"SELECT a FROM t RANGE ?", kView,
         Q{.list = SelectA(),
           .from = FromT(),
           .extra = " (Clause:134 (DynamicParameterReference) nil)"}
             .Dump()},
        {"SELECT a FROM t NOJOINOPTIMIZE JOINOPTIMIZECOSTS", kView,
         Q{.list = SelectA(), .from = FromT(), .extra = " (Clause:133) (Clause:131)"}.Dump()},
        {"SELECT a FROM t RANGE 5 JOINOPTIMIZECOSTS", kView,
         Q{.list = SelectA(),
           .from = FromT(),
           .extra = " (Clause:134 (Constant '5' type=6) nil) (Clause:131)"}
             .Dump()},
        {"SELECT a FROM t WHERE x CONTAINS 'w'", kView,
         Q{SelectA(), FromT(),
           "(Clause (ExtendedOperator:109 type=4 " + Col("x") + " (Constant 'w' type=1)))"}
             .Dump()},
    };
    for (const QueryCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseQueryOutcome(c.text, c.flags), c.dump);
    }
}

// Aggregates are accepted in the select list and in HAVING but refused in WHERE and GROUP BY. A
// subquery starts afresh: MAX(b) is valid in its select list although the subquery itself stands
// in a WHERE.
TEST(QueryGrammar, CallsTheBuiltInFunctionGrammarsWithTheClausePermissions) {
    // The last case ends inside a call, inside a subquery, inside an IN list. The error must still
    // come out as the innermost one, with its position counted over the whole statement: column 60
    // is the final parenthesis.
    const QueryCase kCases[] = {
        {"SELECT COUNT(*) FROM t", kView,
         Q{All(Item("(FunctionCall:36 (ColumnReference * nil nil))")), FromT()}.Dump()},
        // A built-in name is a call even without parentheses; quoted, it is a column.
        {"SELECT \"PI\", PI FROM t", kView,
         Q{All(Item(Col("PI")) + " " + Item("(FunctionCall:79 type=8)")), FromT()}.Dump()},
        {"SELECT a FROM t GROUP BY a HAVING SUM(b) > 1", kView,
         Q{SelectA(), FromT(), "nil", "(Clause (SelectColumnReference " + Col("a") + " nil))",
           "(BinaryOperator:6 type=4 (FunctionCall:98 " + Col("b") + ") (Constant '1' type=6))"}
             .Dump()},
        // The select list of a subquery takes aggregates again.
        {"SELECT a FROM t WHERE a = (SELECT MAX(b) FROM u)", kView,
         Q{SelectA(), FromT(),
           "(Clause (BinaryOperator:4 type=4 " + Col("a") + " " +
               Q{All(Item("(FunctionCall:74 " + Col("b") + ")")), From(Table("u"))}.Dump() + "))"}
             .Dump()},
        {"SELECT a FROM t WHERE SUM(a) > 1", kView,
         "error 700 at 1:23: Invalid expression SUM found, aggregate functions not allowed"},
        {"SELECT a FROM t GROUP BY COUNT(a)", kView,
         "error 700 at 1:26: Invalid expression COUNT found, aggregate functions not allowed"},
        {"SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c = UPPER(", kView,
         "error 700 at 1:60: Missing expression"},
    };
    for (const QueryCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseQueryOutcome(c.text, c.flags), c.dump);
    }
}

// Unlike QueryCase this one keeps plain pointers, since the expected messages are literals.
struct ErrorCase {
    const char* text;
    ParsePermissions flags;
    // The position is that of the token refused. When something is missing at the end of the text
    // it is the last character instead: `SELECT a FROM` has 13 characters and reports 1:13, and
    // the empty text reports 1:1. Lines count from 1 and the column restarts on each, so the
    // second `=` of `WHERE a = = 1` on the third line is 3:11.
    const char* error;
};

// Refusals come from three sources: a wrong or missing token, a permission the caller did not
// give, and a clause that takes a permission away. The flags of a case matter as much as its text,
// because with another set the same statement may parse or fail elsewhere.
TEST(QueryGrammar, RefusesMalformedQueriesAtTheFaultyToken) {
    // With ppSchemaQualifier alone the outer SELECT is still read, and the error falls on the one
    // in FROM, so ppQueries governs nested queries. ppNoRange works the other way round from the
    // rest: adding it forbids something. ORDER BY closes a chain: neither a parenthesized operand
    // may have one, nor may a UNION follow it. The optimizer hints have a fixed order, so the
    // reverse of the accepted pair is refused at its second word. CONTAINS, valid in WHERE, is
    // refused in ON.
    const ErrorCase kCases[] = {
        {"UPDATE t", kView, "error 700 at 1:1: Expected SELECT, TABLE but instead found UPDATE"},
        {"", kView, "error 700 at 1:1: Missing SELECT, TABLE"},
        {"SELECT", kView, "error 700 at 1:6: Missing expression"},
        {"SELECT a FROM", kView, "error 700 at 1:13: Missing table name"},
        {"SELECT a FROM t,", kView, "error 700 at 1:16: Missing table name"},
        {"SELECT a FROM 't'", kView,
         "error 700 at 1:15: Expected table name but instead found 't'"},
        {"SELECT a FROM a FULL JOIN b ON x", kView,
         "error 700 at 1:17: Invalid expression FULL found, FULL OUTER JOINs not supported"},
        {"SELECT a FROM a JOIN b WHERE x", kView,
         "error 700 at 1:24: Expected ON but instead found WHERE"},
        {"SELECT a FROM a JOIN b", kView, "error 700 at 1:22: Missing ON"},
        {"SELECT a FROM a LEFT b ON x", kView,
         "error 700 at 1:22: Expected JOIN but instead found b"},
        {"SELECT a FROM a INNER OUTER JOIN b ON x", kView,
         "error 700 at 1:23: Expected JOIN but instead found OUTER"},
        {"SELECT a FROM a JOIN b ON x CONTAINS 'w'", kView,
         "error 700 at 1:29: Invalid expression CONTAINS found, CONTAINS and DOES NOT CONTAIN "
         "operators not allowed"},
        {"SELECT a FROM (SELECT a FROM t)", kView,
         "error 700 at 1:31: Missing table or query correlation name"},
        {"SELECT a FROM (SELECT a FROM t) WHERE", kView,
         "error 700 at 1:33: Expected table or query correlation name but instead found WHERE"},
        {"SELECT a FROM (SELECT a FROM t AS", kView,
         "error 700 at 1:33: Missing table or query correlation name"},
        {"SELECT a FROM (TABLE t) x", kView,
         "error 700 at 1:16: Expected SELECT but instead found TABLE"},
        {"SELECT a FROM (SELECT a FROM t) x", ppSchemaQualifier,
         "error 700 at 1:16: Invalid expression SELECT found, query expression not allowed"},
        {"SELECT a FROM (SELECT a FROM t x", kView, "error 700 at 1:32: Missing )"},
        {"SELECT a FROM t UNION (SELECT b FROM u ORDER BY 1)", kView,
         "error 700 at 1:40: Expected ) but instead found ORDER"},
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1 UNION SELECT c FROM v", kView,
         "error 700 at 1:50: Expected end of expression but instead found UNION"},
        {"SELECT a FROM t UNION", kView, "error 700 at 1:21: Missing SELECT, TABLE"},
        {"SELECT a INTO x FROM t", kView,
         "error 700 at 1:10: Invalid expression INTO found, INTO clause not allowed"},
        {"SELECT a FROM t WHERE a IN (SELECT b INTO x FROM u)", kWide,
         "error 700 at 1:38: Invalid expression INTO found, INTO clause not allowed"},
        {"SELECT a FROM t RANGE 1", kView | ppNoRange,
         "error 700 at 1:17: Invalid expression RANGE found, RANGE clause not allowed"},
        {"SELECT a FROM s.t", ppQueries,
         "error 700 at 1:16: Invalid expression . found, schema qualifier not allowed"},
        {"SELECT a FROM d.s.t", kView,
         "error 700 at 1:18: Invalid expression . found, database qualifier not allowed"},
        {"SELECT a FROM s.", kView, "error 700 at 1:16: Missing table name"},
        {"SELECT a FROM t GROUP a", kView, "error 700 at 1:23: Expected BY but instead found a"},
        {"SELECT a FROM t ORDER a", kView, "error 700 at 1:23: Expected BY but instead found a"},
        {"SELECT a FROM t GROUP BY ?", kWide,
         "error 700 at 1:26: Invalid expression ? found, dynamic parameter references not allowed"},
        {"SELECT a FROM t ORDER BY (SELECT 1)", kView,
         "error 700 at 1:27: Invalid expression SELECT found, query expression not allowed"},
        {"SELECT a AS 1 FROM t", kView,
         "error 700 at 1:13: Expected column correlation name but instead found 1"},
        {"SELECT * AS x FROM t", kView,
         "error 700 at 1:10: Invalid expression AS found, columns wildcard (*) not allowed"},
        {"SELECT ? FROM t", kWide,
         "error 700 at 1:8: Invalid expression ? found, dynamic parameter references not allowed"},
        {"SELECT a FROM t JOINOPTIMIZECOSTS NOJOINOPTIMIZE", kView,
         "error 700 at 1:35: Expected end of expression but instead found NOJOINOPTIMIZE"},
        {"SELECT a FROM t WHERE a = 'x", kView, "error 700 at 1:28: Missing '"},
        {"SELECT a FROM t WHERE (a = 1", kView, "error 700 at 1:28: Missing )"},
        {"SELECT a,\nb FROM t\nWHERE a = = 1", kView,
         "error 700 at 3:11: Expected expression but instead found ="},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseQueryOutcome(c.text, c.flags), c.error);
    }
}

// Parses a query that must succeed; the caller frees it.
TBVXExprToken* ParseQuery(TBVXExprParser& Parser, TBVXExpr& Holder, const std::string& Text,
                          ParsePermissions Flags) {
    // Loads the text and must come before the parse call. The holder is passed by address and,
    // like the parser, belongs to the caller, so both outlive this function.
    Parser.BeginParse(&Holder, Text);
    TBVXExprToken* q = Parser.ParseQueryExpression(Flags);
    // Checks that the whole text was consumed; otherwise a query followed by leftover words could
    // pass for a complete one. It has to be EXPECT, as the ASSERT macros return without a value
    // and do not compile in a function that returns a pointer.
    EXPECT_TRUE(Parser.IsChar(TOKEN_END));
    return q;
}

// The dump prints a join's code and condition but not the table it leads to, so the links are
// checked here on the tokens themselves.
TEST(QueryGrammar, LinksJoinsToTheirTargets) {
    TBVXExprParser parser;
    TBVXExpr holder;
    TBVXExprToken* q =
        ParseQuery(parser, holder, "SELECT a FROM a JOIN b ON x JOIN c ON y, d", kView);
    // Without RANGE or an optimizer hint the token ends where the first option would stand, so its
    // count equals that position.
    ASSERT_EQ(q->Count, kQueryFirstOption);
    TBVXExprToken* from = FromList(q);
    // Must stop the test on a mismatch, because the four lines below index the list without a
    // check.
    ASSERT_EQ(from->Count, 4);
    TBVXExprToken* a = from->Items[0];
    TBVXExprToken* b = from->Items[1];
    TBVXExprToken* c = from->Items[2];
    TBVXExprToken* d = from->Items[3];
    // The two joins of a are the one with ON to b, then the comma join to d. The comma comes after
    // c in the text, yet it is stored on a.
    ASSERT_EQ(JoinList(a)->Count, 2);
    EXPECT_EQ(JoinList(a)->Items[0]->Target, b);
    EXPECT_EQ(JoinList(a)->Items[1]->Code, CodeByte(ClauseCode::ccCommaJoin));
    // The target is d, the table after the comma, and not the neighbour of a in the list.
    EXPECT_EQ(JoinList(a)->Items[1]->Target, d);
    ASSERT_EQ(JoinList(b)->Count, 1);
    EXPECT_EQ(JoinList(b)->Items[0]->Target, c);
    // A table from which no join starts still has a join list, an empty one rather than null.
    EXPECT_EQ(JoinList(c)->Count, 0);
    EXPECT_EQ(JoinList(d)->Count, 0);
    // The parent of a join is the list that holds it, not the table reference above that list.
    EXPECT_EQ(JoinList(a)->Items[0]->Parent, JoinList(a));
    // Freeing the root is enough: a to d and the targets of the joins are tokens inside this same
    // tree and must not be freed on their own or used afterwards.
    FreeExprTree(q);
}

// Captured text runs from the first token of a part up to the start of the token that follows it,
// so blanks in between are kept at the end, and leading ones are dropped. The odd spacing in the
// statement is there to be measured; tidying it breaks the expectations.
TEST(QueryGrammar, CapturesTheSourceTextOfItemsAndSubqueries) {
    TBVXExprParser parser;
    TBVXExpr holder;
    TBVXExprToken* q =
        ParseQuery(parser, holder,
                   "SELECT a + 1 , b, t.*, (SELECT c FROM u) s FROM t, (SELECT d FROM v) w "
                   "WHERE b IN (SELECT e FROM x) UNION ( SELECT f FROM y ) UNION TABLE z",
                   kView);
    TBVXExprToken* list = SelectList(q);
    ASSERT_EQ(list->Count, 4);
    // The blank before the comma belongs to the text; `b` below has none because its comma follows
    // directly.
    EXPECT_EQ(list->Items[0]->Text, "a + 1 ");
    EXPECT_EQ(list->Items[1]->Text, "b");
    // For a qualified wildcard the text is the star alone, although the dump of the same item
    // names the column `t.*`.
    EXPECT_EQ(list->Items[2]->Text, "*");
    // The item's text includes the parentheses and the blank before the correlation name `s`, but
    // not the name. The query inside it, checked next, has the text between the parentheses, and a
    // flag records that they were there.
    EXPECT_EQ(list->Items[3]->Text, "(SELECT c FROM u) ");
    EXPECT_EQ(ItemAt(list->Items[3], kSelectExpression)->Text, "SELECT c FROM u");
    EXPECT_TRUE(ItemAt(list->Items[3], kSelectExpression)->Parenthesized);

    TBVXExprToken* derived = FromList(q)->Items[1];
    EXPECT_EQ(derived->Code, CodeByte(ClauseCode::ccDerivedTable));
    // Neither the parentheses nor the name `w` are part of the text; they are found in
    // Parenthesized and Name.
    EXPECT_EQ(derived->Text, "SELECT d FROM v");
    EXPECT_EQ(derived->Name, "w");
    EXPECT_TRUE(derived->Parenthesized);

    // Two steps are needed: the first gives the WHERE clause, the second the condition wrapped in
    // it, here the IN predicate.
    TBVXExprToken* in = ItemAt(ItemAt(q, kQueryWhere), kFirstItem);
    EXPECT_EQ(ItemAt(in, kInFirstMember)->Kind, TokenKind::tkQuery);
    EXPECT_EQ(ItemAt(in, kInFirstMember)->Text, "SELECT e FROM x");

    // The right operand of the first query is the `f` query, and `TABLE z` hangs below that one,
    // not below q.
    TBVXExprToken* operand = ItemAt(q, kQueryRightOperand);
    ASSERT_NE(operand, nullptr);
    // The text stops at the closing parenthesis, so it does not include the `UNION TABLE z` that
    // is nested under this token.
    EXPECT_EQ(operand->Text, "SELECT f FROM y ");
    EXPECT_TRUE(operand->Parenthesized);
    ASSERT_NE(ItemAt(operand, kQueryRightOperand), nullptr);
    EXPECT_EQ(ItemAt(operand, kQueryRightOperand)->Text, "TABLE z");
    // The flag describes one operand and is not passed down the chain: this query has no
    // parentheses of its own although the one above it does.
    EXPECT_FALSE(ItemAt(operand, kQueryRightOperand)->Parenthesized);
    FreeExprTree(q);
}

// Returns an empty string when N is zero or negative.
std::string Repeat(const std::string& S, int N) {
    std::string out;
    for (int i = 0; i < N; ++i) out += S;
    return out;
}

// The expected columns are computed from MaxParseNesting, so they follow a change of the limit as
// long as 5000 repetitions still exceed it. The factor is the length of the repeated piece, and
// the summand the column within the next one. `SELECT a FROM (` has 15 characters with `a` at 8,
// so a limit of 100 would give 15 * 99 + 8 = 1493; the IN piece has 28, giving 28 * 50 + 1 = 1401,
// the start of a SELECT. The division rounds down for an odd limit.
TEST(QueryGrammar, BoundsTheNestingOfQueries) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Each nested subquery counts twice (its word and its query); each query
    // of a set-operation chain once, with its first select item one deeper.
    const Case kCases[] = {
        {Repeat("SELECT a FROM t WHERE x IN (", 5000),
         "error 700 at 1:" + std::to_string(28 * (MaxParseNesting / 2) + 1) +
             ": Invalid expression SELECT found, nesting too deep"},
        {Repeat("SELECT a FROM (", 5000),
         "error 700 at 1:" + std::to_string(15 * (MaxParseNesting - 1) + 8) +
             ": Invalid expression a found, nesting too deep"},
        {Repeat("SELECT a FROM t UNION ", 5000) + "SELECT a FROM t",
         "error 700 at 1:" + std::to_string(22 * (MaxParseNesting - 1) + 8) +
             ": Invalid expression a found, nesting too deep"},
        {Repeat("SELECT a FROM t UNION (", 5000),
         "error 700 at 1:" + std::to_string(23 * (MaxParseNesting - 1) + 8) +
             ": Invalid expression a found, nesting too deep"},
    };
    for (const Case& c : kCases) {
        // The texts are at least 75,000 characters long. Their first 30 already differ between the
        // four cases, which is enough to identify the one that failed.
        SCOPED_TRACE(c.text.substr(0, 30));
        EXPECT_EQ(ParseQueryOutcome(c.text, kView), c.error);
    }
}

}  // namespace
}  // namespace querygrammar_test
}  // namespace dbengine
