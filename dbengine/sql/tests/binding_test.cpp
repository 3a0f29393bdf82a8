// Tests of name resolution: columns, tables and correlation names, routine
// variables, parameters, cursors, statements, labels, "?" markers and calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbengine/sql/tests/tree_dump.h"
#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {
namespace binding_test {
namespace {

using K = TokenKind;

// "ok" or "error <code> at <line>:<column>: <inner message>" for a step that
// may raise a compile error of Expr.
std::string Outcome(TestCompiledExpr& Expr, const std::function<void()>& Step) {
    // Only EBVXException is turned into text. Another kind of exception leaves this function and
    // fails the test instead of passing for a compile error.
    try {
        Step();
    } catch (const EBVXException& e) {
        std::string description;
        // The description is read from the expression while the exception is still at hand,
        // because ErrorOutcome builds its line from both.
        Expr.GetDescription(description);
        return ErrorOutcome(e, description);
    }
    return "ok";
}

// Visits a token before its children, then Left, Right and the items in order. The tests rely on
// this order: the outermost query comes first in a collected list, and a holder comes before its
// arguments. Null children are accepted, and Reference links are not followed, so a reference to a
// declaration does not lead the walk out of the tree's own structure.
void Walk(TBVXExprToken* Token, const std::function<void(TBVXExprToken*)>& Visit) {
    if (!Token) return;
    Visit(Token);
    Walk(Token->Left, Visit);
    Walk(Token->Right, Visit);
    for (int32_t i = 0; i < Token->Count; ++i) Walk(Token->Items[i], Visit);
}

// Gathers pointers to the tokens of one kind in walk order. The tokens still belong to the tree,
// so the list must not outlive the expression.
std::vector<TBVXExprToken*> Collect(TBVXExprToken* Tree, K Kind) {
    std::vector<TBVXExprToken*> found;
    Walk(Tree, [&](TBVXExprToken* t) {
        if (t->Kind == Kind) found.push_back(t);
    });
    return found;
}

// Parses Text into Expr's tree with an entry point of the parser and begins
// a validation run, so that single binding steps can be driven on it.
void Load(TestCompiledExpr& Expr, const std::string& Text,
          const std::function<TBVXExprToken*(TBVXExprParser&)>& Entry) {
    // The text has to be set first, because BeginParse is handed the expression's own copy of it.
    Expr.SetText(Text);
    Expr.Parser.BeginParse(&Expr, Expr.Text);
    Expr.Tree = Entry(Expr.Parser);
    // Starts the validation run but applies no rule. The tests then call single binding steps,
    // which would otherwise lack the expression they work on.
    Expr.Validator.BeginValidate(&Expr);
}

// Loads a statement with "?" markers, nested queries and both qualifiers permitted, so an error in
// the tests that use it comes from binding and not from a missing permission.
void LoadStatement(TestCompiledExpr& Expr, const std::string& Text) {
    Load(Expr, Text, [](TBVXExprParser& P) {
        return P.ParseStatement(ppDynamicParameters | ppQueries | ppSchemaQualifier |
                                ppTableQualifier);
    });
}

// What the query rules do around binding: nested queries are marked, every
// FROM table is bound and correlation names are checked, then the column
// references and "?" markers are resolved.
void BindQueries(TestCompiledExpr& Expr) {
    TBVXExprValidater& v = Expr.Validator;
    // Nested queries are marked before any column is resolved, since resolving an outer reference
    // changes that mark to correlated. A query standing directly in a table reference, that is a
    // derived table, is left unmarked and does not see the tables beside it.
    for (TBVXExprToken* q : Collect(Expr.Tree, K::tkQuery)) {
        if (q->FindEnclosingQuery() && !(q->Parent && q->Parent->Kind == K::tkTableReference))
            q->Code = CodeByte(ClauseCode::ccNestedSubquery);
    }
    // The tables of all queries are bound before the first column, because a column in an inner
    // query may belong to a table of an outer one.
    for (TBVXExprToken* q : Collect(Expr.Tree, K::tkQuery)) {
        TBVXExprToken* from = FromList(q);
        // The second argument is the table's place in its own FROM list and ends up as its Index,
        // counted from 0.
        for (int32_t i = 0; from && i < from->Count; ++i) v.BindFromTable(from->Items[i], i);
        v.CheckCorrelationNames(q);
    }
    // The references are collected first and resolved afterwards. Resolving a "?" adds a
    // definition to the outermost query's parameter list, and the tree should not grow while it is
    // being walked.
    std::vector<TBVXExprToken*> leaves;
    Walk(Expr.Tree, [&](TBVXExprToken* t) {
        if (t->Kind == K::tkColumnReference || t->Kind == K::tkDynamicParameterReference)
            leaves.push_back(t);
    });
    for (TBVXExprToken* t : leaves) v.ValidateToken(t);
}

// Where a reference went: "name->table" (the table's alias when it has one).
std::string Bindings(TBVXExprToken* Tree) {
    // Joins the column references in walk order with single blanks. An alias takes precedence over
    // the table name, so T.c over "T o" gives "T.c->o", and an unqualified * bound to no table
    // gives "*->nil".
    std::string out;
    Walk(Tree, [&](TBVXExprToken* t) {
        if (t->Kind != K::tkColumnReference) return;
        if (!out.empty()) out += " ";
        out += (t->QualifierName.empty() ? "" : t->QualifierName + ".") + t->Name + "->";
        if (t->Reference)
            out += t->Reference->Alias.empty() ? t->Reference->Name : t->Reference->Alias;
        else
            out += "nil";
    });
    return out;
}

// ---- compile road ----

struct CompileCase {
    const char* text;
    const char* outcome;
};

// The position of a wrong argument count depends on the direction: too few are reported at the
// call itself, 1:1 for DOUBLEIT(), too many at the first surplus argument, 1:13 for DOUBLEIT(a,
// 1).
TEST(BindingCompile, ColumnsCollationsAndCallsOfExpressions) {
    const CompileCase cases[] = {
        {"a + 1", "ok"},
        {"T.b", "ok"},
        {"b COLLATE ANSI_CI", "ok"},
        {"DOUBLEIT(a)", "ok"},
        {"NOW2()", "ok"},
        {"1 + zz", "error 700 at 1:5: the column zz does not exist"},
        {"b COLLATE NOSUCH", "error 700 at 1:11: the collation NOSUCH does not exist"},
        {"NOSUCH(1)", "error 700 at 1:1: the function NOSUCH does not exist"},
        {"DOUBLEIT()",
         "error 700 at 1:1: Invalid expression DOUBLEIT() found, invalid number of parameters "
         "specified"},
        {"DOUBLEIT(a, 1)",
         "error 700 at 1:13: Invalid expression 1 found, invalid number of parameters specified"},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new expression per case, so neither the tree nor the recorded names of an earlier case
        // can leak into the result.
        TestCompiledExpr expr;
        EXPECT_EQ(CompileOutcome(expr, c.text), c.outcome);
    }
}

// Checks what binding writes onto the token, namely position, type, scale and collation, and which
// names the fixture recorded along the way.
TEST(BindingCompile, ColumnTakesItsTypeAndIsNoticed) {
    TestCompiledExpr expr;
    // Fatal, because the lines below read the tree and would have nothing valid to look at after a
    // failed compile.
    ASSERT_EQ(CompileOutcome(expr, "c COLLATE ANSI_CI"), "ok");
    TBVXExprToken* c = expr.Tree;
    EXPECT_EQ(c->Kind, K::tkColumnReference);
    EXPECT_EQ(c->Index, 2);
    EXPECT_EQ(c->DataType, static_cast<int32_t>(DATATYPE_DECIMAL));
    EXPECT_EQ(c->Scale, 2);
    EXPECT_EQ(c->Collation, 0x100000);  // the explicit COLLATE clause
    EXPECT_EQ(expr.Columns, std::vector<std::string>{"c"});

    TestCompiledExpr call;
    ASSERT_EQ(CompileOutcome(call, "DOUBLEIT(a)"), "ok");
    // The call carries the function's result type, so an enclosing expression can be typed from
    // the call token alone.
    EXPECT_EQ(call.Tree->DataType, static_cast<int32_t>(DATATYPE_INTEGER));
    EXPECT_EQ(call.Tree->Index, 1);
    // Entered and Functions are separate records. They agree here, but a recursive call fills
    // neither Entered nor a lookup, and a failed table lookup fills Entered without the notice.
    EXPECT_EQ(call.Entered, std::vector<std::string>{"DOUBLEIT"});
    EXPECT_EQ(call.Functions, std::vector<std::string>{"DOUBLEIT"});
}

TEST(BindingCompile, NameWithoutAnyTableIsAnError) {
    TestCompiledExpr expr;
    // Takes away the table that bare names are otherwise looked up in. The message then lists the
    // kinds of variable that could still have fitted, unlike "1 + zz" above, which reports a
    // missing column.
    expr.DefaultTable = "";
    EXPECT_EQ(CompileOutcome(expr, "1 + a"),
              "error 700 at 1:5: Expected array variable name, array variable element name, or "
              "variable name expression but instead found \"a\"");
    // A compile that raised an error must not leave the expression marked as compiled.
    EXPECT_FALSE(expr.Compiled);
}

TEST(BindingCompile, DynamicParameterOutsideStatement) {
    TestCompiledExpr expr;
    // The marker is permitted to the parser, so the error arises later, in binding: a plain
    // expression has no enclosing query whose list could hold the definition.
    expr.Flags = ppDynamicParameters | ppSchemaQualifier | ppTableQualifier;
    EXPECT_EQ(CompileOutcome(expr, "a = ?"),
              "error 700 at 1:5: Invalid expression ? found, the referenced dynamic parameter "
              "does not exist");
}

// ---- queries ----

struct QueryCase {
    const char* text;
    const char* outcome;
    const char* bindings;  // when it passes
};

// Covers the search order for columns. An inner query looks in its own FROM list and then outward,
// so T.b inside the IN query reaches the outer T. A qualifier that fits no table is reported with
// the whole quoted name, while an unqualified unknown name is reported as a missing column.
TEST(BindingQueries, ColumnsResolveToFromTables) {
    const QueryCase cases[] = {
        // The first FROM table with the column wins, without an error.
        {"SELECT a FROM T, U", "ok", "a->T"},
        {"SELECT x, U.a FROM T, U", "ok", "x->U U.a->U"},
        {"SELECT o.a FROM T o", "ok", "o.a->o"},
        // Phase two compares the qualifier with table names.
        {"SELECT * FROM T o WHERE T.c > 0", "ok", "*->nil T.c->o"},
        {"SELECT o.* FROM T o", "ok", "o.*->o"},
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U WHERE U.a = T.b)", "ok",
         "a->T a->T x->U U.a->U T.b->T"},
        {"SELECT z.a FROM T",
         "error 700 at 1:8: Expected column name expression but instead found \"z\".\"a\"", ""},
        {"SELECT z.* FROM T",
         "error 700 at 1:8: Expected column name expression but instead found \"z\".*", ""},
        // A derived table does not see the tables beside it.
        {"SELECT * FROM U, (SELECT a FROM T WHERE U.x = 1) AS d",
         "error 700 at 1:41: Expected column name expression but instead found \"U\".\"x\"", ""},
        {"SELECT zz FROM T", "error 700 at 1:8: the column zz does not exist", ""},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr expr;
        LoadStatement(expr, c.text);
        EXPECT_EQ(Outcome(expr, [&] { BindQueries(expr); }), c.outcome);
        // Bindings are compared on success only, since an error stops the run with part of the
        // references still unresolved.
        if (std::string(c.outcome) == "ok") {
            EXPECT_EQ(Bindings(expr.Tree), c.bindings);
        }
    }
}

// T.c stands two queries below the table it names. The search leaves the innermost query, passes
// the middle one and ends in the outermost, and the two it left become correlated. The outermost
// keeps code 0, and the sibling query on U stays merely nested.
TEST(BindingQueries, OuterReferenceMarksTheQueriesCorrelated) {
    TestCompiledExpr expr;
    LoadStatement(expr,
                  "SELECT a FROM T WHERE a IN (SELECT x FROM U WHERE x IN "
                  "(SELECT y FROM U WHERE y = T.c)) AND b IN (SELECT x FROM U)");
    ASSERT_EQ(Outcome(expr, [&] { BindQueries(expr); }), "ok");
    std::vector<TBVXExprToken*> queries = Collect(expr.Tree, K::tkQuery);
    // The order is that of the walk: the outermost query, the first IN query, the query inside it,
    // then the second IN query. The indexes below depend on it.
    ASSERT_EQ(queries.size(), 4u);
    EXPECT_EQ(queries[0]->Code, 0);
    const uint8_t correlated = CodeByte(ClauseCode::ccCorrelatedSubquery);
    const uint8_t nested = CodeByte(ClauseCode::ccNestedSubquery);
    EXPECT_EQ(queries[1]->Code, correlated);  // passed on the way out
    EXPECT_EQ(queries[2]->Code, correlated);  // holds the outer reference
    EXPECT_EQ(queries[3]->Code, nested);      // untouched nested query
    // Tables are noticed once per FROM entry, so U appears three times; the record is not reduced
    // to distinct names.
    EXPECT_EQ(expr.Tables, (std::vector<std::string>{"T", "U", "U", "U"}));

    // Found in its own query by the table name after the alias search went
    // outward in vain: the query refers to no outer table.
    TestCompiledExpr own;
    LoadStatement(own, "SELECT x FROM U WHERE x IN (SELECT a FROM T o WHERE T.a = 1)");
    ASSERT_EQ(Outcome(own, [&] { BindQueries(own); }), "ok");
    EXPECT_EQ(Bindings(own.Tree), "x->U x->U a->o T.a->o");
    EXPECT_EQ(Collect(own.Tree, K::tkQuery)[1]->Code, CodeByte(ClauseCode::ccNestedSubquery));
}

// A table is compared by its alias when it has one and by its name otherwise, which is why "T c, T
// d" passes. The comparison ignores case: the alias u of T collides with the table U. The error is
// placed at the later of the two tables.
TEST(BindingQueries, CorrelationNames) {
    const QueryCase cases[] = {
        {"SELECT * FROM T c, T d", "ok", "*->nil"},
        {"SELECT * FROM T, U", "ok", "*->nil"},
        {"SELECT * FROM T, T",
         "error 700 at 1:18: Invalid expression \"T\" found, duplicate table or table correlation "
         "name found",
         ""},
        {"SELECT * FROM T c, U c",
         "error 700 at 1:20: Invalid expression \"U\" AS \"c\" found, duplicate table or table "
         "correlation name found",
         ""},
        {"SELECT * FROM T u, U",
         "error 700 at 1:20: Invalid expression \"U\" found, duplicate table or table correlation "
         "name found",
         ""},
        {"SELECT * FROM T AS \"1x\"",
         "error 700 at 1:15: Invalid expression \"T\" AS \"1x\" found, invalid correlation name",
         ""},
        {"SELECT * FROM NOSUCH", "error 700 at 1:15: the table NOSUCH does not exist", ""},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr expr;
        LoadStatement(expr, c.text);
        EXPECT_EQ(Outcome(expr, [&] { BindQueries(expr); }), c.outcome);
        if (std::string(c.outcome) == "ok") {
            EXPECT_EQ(Bindings(expr.Tree), c.bindings);
        }
    }
}

// Binding a FROM table leaves three traces, its position on the token and an entry in both
// records, all in the order of the list.
TEST(BindingQueries, FromTablesArePositionedEnteredAndNoticed) {
    TestCompiledExpr expr;
    LoadStatement(expr, "SELECT * FROM T o, U");
    ASSERT_EQ(Outcome(expr, [&] { BindQueries(expr); }), "ok");
    std::vector<TBVXExprToken*> tables = Collect(expr.Tree, K::tkTableReference);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->Index, 0);
    EXPECT_EQ(tables[1]->Index, 1);
    EXPECT_EQ(expr.Entered, (std::vector<std::string>{"T", "U"}));
    EXPECT_EQ(expr.Tables, (std::vector<std::string>{"T", "U"}));
}

// A statement with two markers, the direction in force while they are resolved, and the
// definitions they should produce.
struct MarkerCase {
    const char* text;
    // Set on the validator before the markers are resolved; it comes back as the code of each
    // definition, the last number in the strings below.
    uint8_t direction;
    // Per "?" in the order of the text: its definition's name, index and
    // code, and whether it sits in the outermost query's list.
    std::vector<std::string> definitions;
};

// Wherever a marker stands, in a subquery, a derived table, a VALUES list or an assignment, its
// definition is stored in the outermost query's list. Numbering runs on across nested queries: the
// marker in the subquery on U becomes Parameter2.
TEST(BindingQueries, DynamicParametersGetDefinitionsInTheOutermostQuery) {
    const MarkerCase cases[] = {
        {"SELECT a FROM T WHERE a = ? AND b IN (SELECT x FROM U WHERE x = ?)",
         165,
         {"Parameter1 0 165", "Parameter2 1 165"}},
        {"SELECT * FROM (SELECT a FROM T WHERE a = ?) AS d WHERE d.a = ?",
         165,
         {"Parameter1 0 165", "Parameter2 1 165"}},
        {"INSERT INTO T (a, b) VALUES (?, ?)", 166, {"Parameter1 0 166", "Parameter2 1 166"}},
        {"UPDATE T SET a = ? WHERE b = ?", 165, {"Parameter1 0 165", "Parameter2 1 165"}},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr expr;
        LoadStatement(expr, c.text);
        // Must come before the markers are validated, because each definition takes the direction
        // in force at that moment.
        expr.Validator.ParameterDirection = c.direction;
        std::vector<TBVXExprToken*> markers = Collect(expr.Tree, K::tkDynamicParameterReference);
        // Fatal, since the definitions are indexed below by marker number.
        ASSERT_EQ(markers.size(), c.definitions.size());
        // The derived table's own reference to d.a needs its table bound;
        // only the markers are resolved here.
        for (TBVXExprToken* q : Collect(expr.Tree, K::tkQuery))
            if (q->FindEnclosingQuery() && q->Parent->Kind != K::tkTableReference)
                q->Code = CodeByte(ClauseCode::ccNestedSubquery);
        // Validation order decides the numbering, so the markers are resolved in the order they
        // were collected, which in these cases is the order of the text.
        for (TBVXExprToken* m : markers)
            ASSERT_EQ(Outcome(expr, [&] { expr.Validator.ValidateToken(m); }), "ok");
        // The first query of the walk is the outermost one. INSERT and UPDATE hold a query as
        // well, so this also finds the list for them.
        TBVXExprToken* outer = Collect(expr.Tree, K::tkQuery)[0];
        TBVXExprToken* definitions = ItemAt(outer, kQueryParameters);
        ASSERT_EQ(definitions->Count, static_cast<int32_t>(markers.size()));
        for (size_t i = 0; i < markers.size(); ++i) {
            TBVXExprToken* d = markers[i]->Reference;
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->Kind, K::tkDynamicParameter);
            // Proves that the definition is owned by the outermost list, not merely referred to by
            // the marker.
            EXPECT_EQ(d->Parent, definitions);
            // Name and index differ by one: names count from 1 and indexes from 0, so the second
            // marker gives "Parameter2 1 165".
            EXPECT_EQ(d->Name + " " + std::to_string(d->Index) + " " + std::to_string(d->Code),
                      c.definitions[i]);
        }
        // The counter is left at the next free number, 3 after two markers.
        EXPECT_EQ(expr.Validator.NextParameterNumber, static_cast<int32_t>(markers.size()) + 1);
    }
}

// ---- routine bodies ----

// What the routine rules do before names are bound: parameters and declared
// names take their written data types.
void TypeDeclarations(TBVXExprToken* Tree) {
    // Needed before binding, because a reference copies the type its declaration has at that
    // moment. One DECLARE may name several variables: in "DECLARE x, a INTEGER" both x and a
    // receive the type.
    Walk(Tree, [](TBVXExprToken* t) {
        TBVXExprToken* type = nullptr;
        if (t->Kind == K::tkParameter) type = ItemAt(t, kParameterType);
        if (type && type->Kind == K::tkDataType) t->CopyDataType(*type);
        // Looked up on every token, whatever its kind, so the result means nothing until the kind
        // and code tests below have passed. The data type test then leaves out declarations that
        // carry no written type.
        TBVXExprToken* declared = ItemAt(t, kDeclareType);
        if (t->Kind == K::tkProceduralStatement &&
            t->Code == CodeByte(ProceduralStatementCode::psDeclare) && declared &&
            declared->Kind == K::tkDataType)
            for (int32_t i = 0; i < ItemAt(t, kDeclareNames)->Count; ++i)
                ItemAt(t, kDeclareNames)->Items[i]->CopyDataType(*declared);
    });
}

// Permissions for parsing procedures. The function test further down passes its own smaller set.
constexpr ParsePermissions kRoutineFlags =
    ppDynamicParameters | ppOutputParameters | ppQueries | ppDatabaseOperations |
    ppSchemaQualifier | ppTableQualifier | ppResultCursors | ppEndOfText | ppRetry;

// ITERATE, LEAVE and RETRY: the statements whose label BindLabel resolves.
bool IsJump(const TBVXExprToken* T) {
    using PS = ProceduralStatementCode;
    // Kind is tested along with Code, because the code byte has other meanings on other kinds: on
    // a query it tells nested from correlated, on a parameter definition it is the direction.
    return T->Kind == K::tkProceduralStatement &&
           (T->Code == CodeByte(PS::psIterate) || T->Code == CodeByte(PS::psLeave) ||
            T->Code == CodeByte(PS::psRetry));
}

void LoadProcedure(TestCompiledExpr& Expr, const std::string& Text) {
    Load(Expr, Text, [](TBVXExprParser& P) { return P.ParseProcedureDefinition(kRoutineFlags); });
    // Done as part of loading so that no procedure test can bind names against declarations
    // without types.
    TypeDeclarations(Expr.Tree);
}

// Binds every name of a routine body the way the procedural rules reach
// them: references by ValidateToken, labels by BindLabel, CALL by its rules.
void BindBody(TestCompiledExpr& Expr) {
    // Collected before anything is bound, so that the walk is finished by the time the validator
    // changes tokens. Since the walk visits holders first, a call or an indexed array comes before
    // the references inside it.
    std::vector<TBVXExprToken*> todo;
    Walk(Expr.Tree, [&](TBVXExprToken* t) {
        switch (t->Kind) {
            case K::tkColumnReference:
            case K::tkVariableReference:
            case K::tkArrayReference:
            case K::tkArrayElementReference:
            case K::tkParameterReference:
            case K::tkCursorReference:
            case K::tkStatementReference:
            case K::tkProcedureCall:
                todo.push_back(t);
                break;
            case K::tkProceduralStatement:
                // Other procedural statements have no label to resolve; their names are reached
                // through the reference tokens below them.
                if (IsJump(t)) todo.push_back(t);
                break;
            default:
                break;
        }
    });
    // Three ways to bind: calls and jumps have their own entry points, the rest go through
    // ValidateToken. Testing Reference first keeps an argument already bound by its call, such as
    // q in CALL P1(q), from being bound twice.
    for (TBVXExprToken* t : todo) {
        // A reference inside an index or argument is reached through its
        // holder; skip ones already bound.
        if (t->Kind == K::tkProcedureCall)
            Expr.Validator.ValidateProcedureCall(t);
        else if (t->Kind == K::tkProceduralStatement)
            Expr.Validator.BindLabel(t);
        else if (!t->Reference)
            Expr.Validator.ValidateToken(t);
    }
}

const char* const kProcedureHead =
    "PROCEDURE p (IN q INTEGER, IN x VARCHAR(5))\n"
    "BEGIN\n"
    "  DECLARE x, a INTEGER;\n"
    "  DECLARE arr SMALLINT ARRAY [3];\n"
    "  DECLARE c CURSOR FOR s;\n"
    "  DECLARE s2 STATEMENT;\n";

// The type in the result shows which declaration was chosen: x has type 6, that of the INTEGER
// variable, and not that of the VARCHAR parameter with the same name.
TEST(BindingRoutines, VariablesHideParametersAndColumns) {
    TestCompiledExpr expr;
    LoadProcedure(expr, std::string(kProcedureHead) + "  SET x = q + arr[a] + a;\nEND");
    ASSERT_EQ(Outcome(expr, [&] { BindBody(expr); }), "ok");
    std::string seen;
    Walk(expr.Tree, [&](TBVXExprToken* t) {
        if (t->Kind == K::tkVariableReference || t->Kind == K::tkArrayElementReference ||
            t->Kind == K::tkParameterReference) {
            // Inside the lambda a fatal failure only leaves the current visit. The walk goes on,
            // and the incomplete string then fails the comparison below as well.
            ASSERT_NE(t->Reference, nullptr);
            seen += TokenKindName(t->Kind) + " " + t->Name + " " +
                    TokenKindName(t->Reference->Kind) + " " + std::to_string(t->DataType) + "; ";
        }
    });
    // Walk order again: the target x, then q, then arr before its index a, and last the a added at
    // the end.
    EXPECT_EQ(seen,
              "VariableReference x Variable 6; ParameterReference q Parameter 6; "
              "ArrayElementReference arr Array 5; VariableReference a Variable 6; "
              "VariableReference a Variable 6; ");
    // No column was noticed although a also exists in the table, so the search stopped at the
    // variable.
    EXPECT_TRUE(expr.Columns.empty());
}

// Cursor, statement and FETCH target names are looked up among declarations alone and get messages
// of their own. A name in an expression goes on to the columns, so "SET x = zz" ends with a
// missing column instead of a missing variable.
TEST(BindingRoutines, NamesOfBodies) {
    const CompileCase cases[] = {
        {"  OPEN c;\n  EXECUTE s2;\n  EXECUTE s;\n  CLOSE c;\n", "ok"},
        {"  FETCH FROM c INTO x, arr[1];\n", "ok"},
        {"  CLOSE d;\n",
         "error 700 at 8:9: Invalid expression d found, the referenced cursor does not exist"},
        {"  EXECUTE t;\n",
         "error 700 at 8:11: Invalid expression t found, the referenced statement does not "
         "exist"},
        {"  FETCH FROM c INTO zz;\n",
         "error 700 at 8:21: Invalid expression zz found, the referenced variable does not "
         "exist"},
        // An array without index, a plain variable with one: no declaration fits.
        {"  FETCH FROM c INTO a[1];\n",
         "error 700 at 8:21: Invalid expression a [1] found, the referenced variable does not "
         "exist"},
        {"  SET x = zz;\n", "error 700 at 8:11: the column zz does not exist"},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr expr;
        LoadProcedure(expr, std::string(kProcedureHead) + "  SET a = 1;\n" + c.text + "END");
        EXPECT_EQ(Outcome(expr, [&] { BindBody(expr); }), c.outcome);
    }
}

TEST(BindingRoutines, CursorAndStatementNamesBindToTheirDeclarations) {
    TestCompiledExpr expr;
    LoadProcedure(expr,
                  std::string(kProcedureHead) + "  OPEN c;\n  EXECUTE s2;\n  EXECUTE s;\nEND");
    ASSERT_EQ(Outcome(expr, [&] { BindBody(expr); }), "ok");
    std::vector<TBVXExprToken*> cursors = Collect(expr.Tree, K::tkCursorReference);
    std::vector<TBVXExprToken*> statements = Collect(expr.Tree, K::tkStatementReference);
    ASSERT_EQ(cursors.size(), 1u);
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(cursors[0]->Reference->Kind, K::tkCursorDeclaration);
    EXPECT_EQ(statements[0]->Reference->Kind, K::tkStatementDeclaration);
    // The references come in text order, s2 before s. The first leads to the separate DECLARE of
    // s2.
    EXPECT_EQ(statements[0]->Reference->Name, "s2");
    // The statement a cursor is declared FOR.
    EXPECT_EQ(statements[1]->Reference->Parent, cursors[0]->Reference);
}

// A routine body, its outcome, and a short name for the block or loop that the jump should reach.
struct LabelCase {
    const char* body;
    const char* outcome;
    const char* target;  // what the first ITERATE, LEAVE or RETRY binds to
};

// Without a label, LEAVE takes the innermost block or loop, so inside "LOOP BEGIN" it binds to the
// BEGIN. ITERATE does not look further out in that place but fails, whereas ITERATE with a label
// passes over the block to the loop. RETRY ignores the WHILE around it and binds to the enclosing
// block, here the routine's body.
TEST(BindingRoutines, Labels) {
    const LabelCase cases[] = {
        {"WHILE q > 0 DO LEAVE; END WHILE;", "ok", "WHILE"},
        {"lbl: LOOP LEAVE lbl; END LOOP lbl;", "ok", "LOOP"},
        {"lbl: REPEAT ITERATE; UNTIL q > 0 END REPEAT lbl;", "ok", "REPEAT"},
        {"LOOP BEGIN LEAVE; END; END LOOP;", "ok", "BEGIN"},
        {"out: BEGIN LOOP LEAVE out; END LOOP; END;", "ok", "BEGIN out"},
        {"out: LOOP BEGIN ITERATE out; END; END LOOP out;", "ok", "LOOP"},
        {"WHILE q > 0 DO RETRY; END WHILE;", "ok", "BEGIN body"},
        {"LOOP BEGIN ITERATE; END; END LOOP;",
         "error 700 at 7:14: Invalid expression ITERATE found, ITERATE not allowed in non-looping "
         "statement block",
         ""},
        {"LOOP LEAVE nowhere; END LOOP;",
         "error 700 at 7:8: Invalid expression LEAVE found, the referenced label does not exist",
         ""},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.body);
        TestCompiledExpr expr;
        LoadProcedure(
            expr, "PROCEDURE p (IN q INTEGER)\nBEGIN\n\n\n\n\n  " + std::string(c.body) + "\nEND");
        // Names the routine's outer block, so that a jump to it reads "BEGIN body" and cannot be
        // confused with a nameless inner block.
        ItemAt(expr.Tree, kRoutineBody)->Name = "body";
        EXPECT_EQ(Outcome(expr, [&] { BindBody(expr); }), c.outcome);
        if (std::string(c.outcome) != "ok") continue;
        TBVXExprToken* statement = nullptr;
        Walk(expr.Tree, [&](TBVXExprToken* t) {
            // Keeps the first jump of the walk and ignores later ones.
            if (!statement && IsJump(t)) statement = t;
        });
        ASSERT_NE(statement, nullptr);
        TBVXExprToken* target = statement->Reference;
        ASSERT_NE(target, nullptr);
        std::string what;
        // A block is told by its kind, while loops are procedural statements told apart by their
        // code. Only blocks show their name, so a loop labelled lbl still reads "LOOP".
        if (target->Kind == K::tkBlock)
            what = "BEGIN " + target->Name;
        else if (target->Code == CodeByte(ProceduralStatementCode::psLoop))
            what = "LOOP";
        else if (target->Code == CodeByte(ProceduralStatementCode::psRepeat))
            what = "REPEAT";
        else if (target->Code == CodeByte(ProceduralStatementCode::psWhile))
            what = "WHILE";
        // A nameless block leaves a trailing blank after the joining above; it is cut so the
        // tables can say plain "BEGIN".
        if (what == "BEGIN ") what = "BEGIN";
        EXPECT_EQ(what, c.target);
    }
}

TEST(BindingRoutines, LeaveOutsideAnyBlock) {
    TestCompiledExpr expr;
    // The tree is built by hand as a lone statement, so the label search finds no enclosing block
    // at all. A parsed routine would at least have its body around the jump.
    expr.Tree = BuildTree("(ProceduralStatement:192)");
    // Load is not used here, so the validation run has to be started explicitly.
    expr.Validator.BeginValidate(&expr);
    // A token built without a position reports 0:0; a LEAVE writes no text.
    EXPECT_EQ(Outcome(expr, [&] { expr.Validator.BindLabel(expr.Tree); }),
              "error 700 at 0:0: Invalid expression  found, ITERATE or LEAVE not allowed outside "
              "of block");
}

// The count check is uneven: P1 accepts one argument or two, but refuses none at all and a third.
// The empty call is reported at the procedure's name, 3:8, and the surplus one at the argument,
// 3:19.
TEST(BindingRoutines, ProcedureCalls) {
    const CompileCase cases[] = {
        {"CALL P1(q, 'abc');", "ok"},
        // Fewer arguments than parameters pass.
        {"CALL P1(q);", "ok"},
        {"CALL P1();",
         "error 700 at 3:8: Invalid expression P1 found, invalid number of parameters "
         "specified"},
        {"CALL P1(1, 'a', 3);",
         "error 700 at 3:19: Invalid expression 3 found, invalid number of parameters specified"},
        {"CALL P1(zz);", "error 700 at 3:11: the column zz does not exist"},
        {"CALL NOPE(1);", "error 700 at 3:8: the procedure NOPE does not exist"},
        // A recursive call matches the procedure's own parameters.
        {"CALL p(1);", "ok"},
        {"CALL p(1, 2);",
         "error 700 at 3:13: Invalid expression 2 found, invalid number of parameters specified"},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr expr;
        LoadProcedure(expr,
                      "PROCEDURE p (IN q INTEGER)\nBEGIN\n  " + std::string(c.text) + "\nEND");
        EXPECT_EQ(Outcome(expr, [&] { BindBody(expr); }), c.outcome);
        if (std::string(c.outcome) != "ok") continue;
        std::vector<TBVXExprToken*> calls = Collect(expr.Tree, K::tkProcedureCall);
        ASSERT_EQ(calls.size(), 1u);
        // The routine being compiled is itself called p, so a call of that name is recursive.
        const bool recursive = calls[0]->Name == "p";
        // A recursive call is checked against the definition at hand and is not entered as a
        // lookup, yet it is still noticed as a used procedure, as the next check shows.
        EXPECT_EQ(expr.Entered,
                  recursive ? std::vector<std::string>{} : std::vector<std::string>{"P1"});
        EXPECT_EQ(expr.Procedures, std::vector<std::string>{calls[0]->Name});
    }
}

// While a function is being compiled, a call to itself takes its result type from the RETURNS
// clause of the definition: BIGINT, although the argument is SMALLINT.
TEST(BindingRoutines, RecursiveFunctionCallTakesTheResultType) {
    TestCompiledExpr expr;
    Load(expr, "FUNCTION f (n SMALLINT) RETURNS BIGINT BEGIN RETURN f(n); END",
         [](TBVXExprParser& P) {
             return P.ParseFunctionDefinition(ppOutputParameters | ppQueries | ppSchemaQualifier |
                                              ppTableQualifier | ppEndOfText);
         });
    // Load alone does not do this, unlike LoadProcedure. Without it the parameter n would have no
    // type to hand on to its reference.
    TypeDeclarations(expr.Tree);
    std::vector<TBVXExprToken*> calls = Collect(expr.Tree, K::tkFunctionCall);
    ASSERT_EQ(calls.size(), 1u);
    // Only the call is validated here. That the argument has its type further down shows that
    // validating a call binds its arguments too.
    ASSERT_EQ(Outcome(expr, [&] { expr.Validator.ValidateToken(calls[0]); }), "ok");
    EXPECT_EQ(calls[0]->DataType, static_cast<int32_t>(DATATYPE_BIGINT));
    // The call of DOUBLEIT in the compile test received index 1, while the recursive call has 0
    // and leaves no lookup behind.
    EXPECT_EQ(calls[0]->Index, 0);
    EXPECT_TRUE(expr.Entered.empty());
    std::vector<TBVXExprToken*> params = Collect(expr.Tree, K::tkParameterReference);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0]->DataType, static_cast<int32_t>(DATATYPE_SMALLINT));
}

// Binds the table a statement changes, which goes through BindTargetTable and not through the FROM
// list rules.
TEST(BindingRoutines, TargetTable) {
    TestCompiledExpr expr;
    LoadStatement(expr, "DELETE FROM NOSUCH WHERE a = 1");
    TBVXExprToken* table = Collect(expr.Tree, K::tkTableReference)[0];
    EXPECT_EQ(Outcome(expr, [&] { expr.Validator.BindTargetTable(table); }),
              "error 700 at 1:13: the table NOSUCH does not exist");
    // The name is recorded as entered although the lookup failed, while the notice is missing:
    // entering comes before the lookup and noticing would come after it.
    EXPECT_EQ(expr.Entered, std::vector<std::string>{"NOSUCH"});
    EXPECT_TRUE(expr.Tables.empty());
}

}  // namespace
}  // namespace binding_test
}  // namespace dbengine
