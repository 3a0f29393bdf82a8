// INSERT, UPDATE and DELETE on tables: the query-shaped token with its fixed
// item positions, the source forms of INSERT, correlation names, dynamic
// parameters and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/parse_helper.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace dmlgrammar_test {
namespace {

// The catalog set leaves out dynamic parameters and the INTO clause, and kPrepared adds both, so
// the choice of set decides whether a refusal comes from a missing permission or from the grammar
// itself.
constexpr ParsePermissions kCatalog = ppTableQualifier | ppSchemaQualifier | ppQueries;
constexpr ParsePermissions kPrepared = kCatalog | ppDynamicParameters | ppInto;

// A new parser for each call keeps one case's error state out of the next. The result is the tree
// dump, or the error text when the parse fails.
std::string Statement(std::string_view Text, ParsePermissions Flags = kCatalog) {
    TBVXExprParser parser;
    return ParseOutcome(parser, Text,
                        [Flags](TBVXExprParser& P) { return P.ParseStatement(Flags); });
}

// The FROM list of a statement with its target table.
std::string Target(const std::string& Name, const std::string& As = "") {
    // The alias is printed only when given: Target("t", "x") yields "(Clause (TableReference t
    // as=x nil (Clause) (Clause)))".
    return "(Clause (TableReference " + Name + (As.empty() ? "" : " as=" + As) +
           " nil (Clause) (Clause)))";
}
std::string Col(const std::string& Name) {
    return "(ColumnReference " + Name + " nil nil)";
}
std::string Int(const char* V) {
    return std::string("(Constant '") + V + "' type=6)";
}
std::string Str(const char* V) {
    return std::string("(Constant '") + V + "' type=1)";
}
// Columns and Values are spliced in straight after the word Clause, so a non-empty argument has to
// begin with a space and an empty one leaves "(Clause)". The target is fixed to t, so cases using
// this helper must insert into t.
std::string Insert(const std::string& Columns, const std::string& Values,
                   const std::string& Source = "nil") {
    return "(Statement:229 (Query (Clause) (Clause) (Clause" + Columns + ") (Clause" + Values +
           ") " + Source + " nil " + Target("t") + "))";
}

struct Case {
    const char* text;
    std::string outcome;
};

TEST(InsertStatement, ValuesColumnsAndSources) {
    // One expected tree serves both SELECT * FROM s and TABLE s, which pins TABLE as a short form
    // of the wildcard query.
    const std::string sourceQuery =
        "(Query (Clause) (Clause) (Clause:118 (SelectItem (ColumnReference * nil nil))) nil nil "
        "nil (Clause (TableReference s nil (Clause) (Clause))) nil nil nil nil nil)";
    const std::string selectX =
        "(Query (Clause) (Clause) (Clause:118 (SelectItem " + Col("x") +
        ")) nil nil nil (Clause (TableReference s nil (Clause) (Clause))) nil nil nil nil nil)";
    // A parenthesis straight after the table name opens the column list. In "INSERT INTO t (SELECT
    // x FROM s)" SELECT is therefore taken as a column name, and the error falls on x at column
    // 23. A parenthesized source query needs a column list before it.
    const Case cases[] = {
        {"INSERT INTO t VALUES (1, 'a')",
         Insert("", " (RowValue " + Int("1") + " " + Str("a") + ")")},
        {"INSERT INTO t (a, b) VALUES (1, 'a'), (2, 'b')",
         Insert(" " + Col("a") + " " + Col("b"), " (RowValue " + Int("1") + " " + Str("a") +
                                                     ") (RowValue " + Int("2") + " " + Str("b") +
                                                     ")")},
        {"INSERT INTO t SELECT * FROM s", Insert("", "", sourceQuery)},
        {"INSERT INTO t (a) (SELECT x FROM s)", Insert(" " + Col("a"), "", selectX)},
        {"INSERT INTO t (a) (TABLE s)", Insert(" " + Col("a"), "", sourceQuery)},
        {"INSERT INTO t (SELECT x FROM s)", "error 700 at 1:23: Expected ) but instead found x"},
        {"INSERT INTO t TABLE s",
         "error 700 at 1:15: Expected VALUES, SELECT but instead found TABLE"},
        {"INSERT t VALUES (1)", "error 700 at 1:8: Expected INTO but instead found t"},
        {"INSERT INTO t", "error 700 at 1:13: Missing VALUES, SELECT"},
        {"INSERT INTO t (a VALUES (1)", "error 700 at 1:18: Expected ) but instead found VALUES"},
        {"INSERT INTO t SELECT x INTO y FROM s",
         "error 700 at 1:24: Invalid expression INTO found, INTO clause not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // kPrepared includes ppInto, so the refusal of SELECT x INTO y shows that a source query
        // of INSERT rejects INTO even when the caller permits it.
        EXPECT_EQ(Statement(c.text, kPrepared), c.outcome);
    }
}

TEST(InsertStatement, ParenthesizedSourceAndPosition) {
    for (const char* text :
         {"INSERT INTO t (a) (SELECT x FROM s)", "INSERT INTO t SELECT x FROM s"}) {
        SCOPED_TRACE(text);
        TBVXExprParser parser;
        TBVXExpr holder;
        parser.BeginParse(&holder, text);
        TBVXExprToken* tree = parser.ParseStatement(kCatalog);
        // Index 14 is the character after "INSERT INTO t ". It is the parenthesis of the column
        // list in the first text and the S of SELECT in the second, and only the first text also
        // has its source in parentheses, so this one character gives the expected flag for both.
        EXPECT_EQ(ItemAt(ItemAt(tree, kDataChangeQuery), kQueryInsertSource)->Parenthesized,
                  text[14] == '(');
        EXPECT_EQ(tree->Column, 1);
        FreeExprTree(tree);
    }
}

TEST(UpdateStatement, AssignmentsAliasAndWhere) {
    // Targets and new values go into two parallel clauses matched by position. (a, b) = (1, 2)
    // adds one RowValue to each clause instead of two separate pairs. In "UPDATE t a = 1" the a is
    // read as a correlation name, so SET is missed at the = sign.
    const Case cases[] = {
        {"UPDATE t x SET x.a = 1 WHERE x.b = 2",
         "(Statement:248 (Query (Clause) (Clause) (Clause (ColumnReference x.a nil nil)) (Clause " +
             Int("1") + ") nil nil " + Target("t", "x") +
             " (Clause (BinaryOperator:4 type=4 (ColumnReference x.b nil nil) " + Int("2") +
             "))))"},
        {"UPDATE t SET (a, b) = (1, 2)",
         "(Statement:248 (Query (Clause) (Clause) (Clause (RowValue " + Col("a") + " " + Col("b") +
             ")) (Clause (RowValue " + Int("1") + " " + Int("2") + ")) nil nil " + Target("t") +
             " nil))"},
        {"UPDATE t AS u SET a = ?, b = a + 1",
         "(Statement:248 (Query (Clause) (Clause) (Clause " + Col("a") + " " + Col("b") +
             ") (Clause (DynamicParameterReference) (BinaryOperator:1 " + Col("a") + " " +
             Int("1") + ")) nil nil " + Target("t", "u") + " nil))"},
        {"UPDATE t a = 1", "error 700 at 1:12: Expected SET but instead found ="},
        {"UPDATE t SET a 1", "error 700 at 1:16: Expected = but instead found 1"},
        {"UPDATE t SET a = 1 WHERE b = ?",
         "error 700 at 1:30: Invalid expression ? found, dynamic parameter references not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // kCatalog has no ppDynamicParameters, yet the ? in SET a = ? is accepted while the one in
        // WHERE b = ? is refused at column 30. Running these cases with kPrepared would hide that
        // difference.
        EXPECT_EQ(Statement(c.text), c.outcome);
    }
}

TEST(DeleteStatement, TargetAliasAndWhere) {
    // DELETE has no column list or values, so those positions hold nil where INSERT has clauses.
    // The positions stay in place, which keeps the target table and WHERE at the same index as in
    // UPDATE.
    const Case cases[] = {
        {"DELETE FROM t",
         "(Statement:216 (Query (Clause) (Clause) nil nil nil nil " + Target("t") + " nil))"},
        {"DELETE FROM t x WHERE x.a = ?",
         "(Statement:216 (Query (Clause) (Clause) nil nil nil nil " + Target("t", "x") +
             " (Clause (BinaryOperator:4 type=4 (ColumnReference x.a nil nil) "
             "(DynamicParameterReference)))))"},
        {"DELETE t", "error 700 at 1:8: Expected FROM, FILE but instead found t"},
        {"DELETE", "error 700 at 1:6: Missing FROM, FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Statement(c.text, kPrepared), c.outcome);
    }
    // The statement token stands at the table name.
    TBVXExprParser parser;
    TBVXExpr holder;
    // The line break puts the table name at 2:2 while DELETE stands at 1:1, so the two checks
    // below can tell the positions apart.
    parser.BeginParse(&holder, "DELETE FROM\n t");
    TBVXExprToken* tree = parser.ParseStatement(kCatalog);
    EXPECT_EQ(tree->Line, 2);
    EXPECT_EQ(tree->Column, 2);
    FreeExprTree(tree);
}

TEST(DataManipulation, DumpsBuildBackToEqualTrees) {
    const char* texts[] = {"INSERT INTO t (a, b) VALUES (1, 2), (3, 4)",
                           "UPDATE t x SET x.a = 1 WHERE x.b = 2", "DELETE FROM t WHERE a > 1"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // kCatalog is enough here, because the INTO of INSERT INTO needs no ppInto and none of the
        // texts has a dynamic parameter.
        EXPECT_TRUE(StatementDumpBuildsBack(text, kCatalog));
    }
}

}  // namespace
}  // namespace dmlgrammar_test
}  // namespace dbengine
