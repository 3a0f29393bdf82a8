// Compiled expressions: the compile road with its positioned errors, text
// and state changes, renaming, filter preparation and outer-reference marks.
#include <gtest/gtest.h>

#include <string>

#include "dbengine/foundation/stream.h"
#include "dbengine/sql/tests/tree_dump.h"
#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {
namespace compiledexpr_test {
namespace {

// Drives a compiled expression through parsing, validation, text changes, streaming, renaming and
// filter preparation, and checks the text, the tree and the Compiled flag after each step. Most
// tests set a text on the TestCompiledExpr fixture, compile it, then read the tree directly or
// through DumpTree. CompileOutcome folds success and failure into one string, either "ok" or the
// error code with its position and message. The tests keep no shared state, since each builds its
// own expression. Calls that work on the tree, such as PrepareFilter, are made after a successful
// compile, while RenameReferences is also called on text that is not compiled yet.
struct ErrorCase {
    const char* text;
    const char* outcome;
};

TEST(CompiledExprCompile, ErrorsCarryCodeLineAndColumn) {
    const ErrorCase kCases[] = {
        {"a +", "error 700 at 1:3: Missing expression"},
        {"a +\n  (b", "error 700 at 2:4: Missing )"},
        {"a + zz", "error 700 at 1:5: the column zz does not exist"},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr e;
        const std::string outcome = CompileOutcome(e, c.text);
        // Sixteen characters reach exactly to the end of "error 700 at 1:3", so code, line and
        // column are compared and the message is only printed on a mismatch. A case with a
        // two-digit line or column would be cut short here.
        EXPECT_EQ(outcome.substr(0, 16), std::string(c.outcome).substr(0, 16)) << outcome;
        EXPECT_FALSE(e.Compiled);
        EXPECT_EQ(e.Tree, nullptr);
        EXPECT_EQ(e.Text, c.text);  // the text survives a failed compile
    }
}

// A compile that parses but fails validation has already built tokens. They must go back through
// the release hook, the compile counter must stay at zero, and the object must remain usable for
// another text.
TEST(CompiledExprCompile, FailedValidationReleasesEveryToken) {
    TestCompiledExpr e;
    e.DefaultTable = "T";
    EXPECT_NE(CompileOutcome(e, "a + zz"), "ok");
    EXPECT_EQ(e.Tree, nullptr);
    // a, zz and the operator were each released once.
    EXPECT_EQ(e.Released.size(), 3u);
    EXPECT_EQ(e.Compiles, 0);
    // The next compile tries again.
    e.DefaultTable = "U";
    e.SetText("a + x");
    EXPECT_NO_THROW(e.Compile());
    EXPECT_TRUE(e.Compiled);
    EXPECT_EQ(e.Compiles, 1);
}

TEST(CompiledExprCompile, OuterPositionOverridesTokenPosition) {
    TestCompiledExpr e;
    e.ErrorLine = 3;
    e.ErrorColumn = 10;
    EXPECT_EQ(CompileOutcome(e, "a +\n\n  zz"), "error 700 at 3:10: the column zz does not exist");
    try {
        e.Compile();
        // Reached only if Compile does not throw, so a silent success cannot pass as a checked
        // message.
        FAIL();
    } catch (const EBVXException& ex) {
        EXPECT_EQ(ex.ErrorMsg,
                  "An error was found in the expression at line 3 and column 10 (the column zz "
                  "does not exist)");
    }
}

TEST(CompiledExprState, SetTextKeepsOrDropsTheTree) {
    TestCompiledExpr e;
    e.SetText("a + 1");
    e.Compile();
    // The address is kept to show that setting an identical text leaves the very same tree in
    // place, not a rebuilt equal one.
    TBVXExprToken* tree = e.Tree;
    e.SetText("a + 1");
    EXPECT_TRUE(e.Compiled);
    EXPECT_EQ(e.Tree, tree);
    // The comparison in SetText is case-sensitive: a change from a to A alone drops the tree. This
    // is the one uncompile counted below.
    e.SetText("A + 1");
    EXPECT_FALSE(e.Compiled);
    EXPECT_EQ(e.Tree, nullptr);
    EXPECT_EQ(e.TextLength, 5);
    EXPECT_EQ(e.Uncompiles, 1);
}

// Parse compiles again from inside; the nested call must return at once.
class NestedCompileExpr : public TestCompiledExpr {
  public:
    int32_t Parses = 0;
    TBVXExprToken* Parse() override {
        ++Parses;
        // Compiling is already under way here, so this call has to return without parsing.
        // Otherwise Parse and Compile would call each other without end.
        Compile();
        return TestCompiledExpr::Parse();
    }
};

TEST(CompiledExprState, NestedCompileReturnsAtOnce) {
    NestedCompileExpr e;
    e.SetText("a * 2");
    e.Compile();
    EXPECT_EQ(e.Parses, 1);
    EXPECT_TRUE(e.Compiled);
    EXPECT_FALSE(e.Compiling);
}

TEST(CompiledExprState, EqualsComparesTreesOrTexts) {
    TestCompiledExpr a, b;
    a.SetText("a + 1");
    // Uncompiled texts are equal despite different case and trailing blanks, which is looser than
    // the comparison SetText makes.
    b.SetText("A + 1  ");
    EXPECT_TRUE(a.Equals(b));
    b.SetText("a + 2");
    EXPECT_FALSE(a.Equals(b));  // two uncompiled texts that differ
    b.SetText("a + 1");
    a.Compile();
    b.Compile();
    EXPECT_TRUE(a.Equals(b));
    b.SetText("a + 3");
    b.Compile();
    EXPECT_FALSE(a.Equals(b));
}

TEST(CompiledExprState, StreamRoundTripAndAssign) {
    TestCompiledExpr a, b;
    a.SetText("a + 1");
    a.Compile();
    TBVXMemoryStream s;
    a.SaveToStream(s);
    // Saving leaves the position behind the written data, so the stream is rewound before loading.
    s.SetPosition(0);
    b.SetText("x");
    b.LoadFromStream(s);
    EXPECT_EQ(b.Text, "a + 1");
    EXPECT_EQ(b.TextLength, 5);
    // Loading replaces the old text x but brings no tree along; b has to be compiled before its
    // tree can be used.
    EXPECT_FALSE(b.Compiled);

    TestCompiledExpr c;
    c.Assign(a);
    EXPECT_TRUE(c.Compiled);
    EXPECT_EQ(c.Text, "a + 1");
    EXPECT_EQ(DumpTree(c.Tree), DumpTree(a.Tree));
    // Assign copies the tree node by node: the dumps match but the roots differ, so neither
    // expression depends on the other's tokens.
    EXPECT_NE(c.Tree, a.Tree);
}

TEST(CompiledExprRename, RenamesQualifiedAndShiftedReferences) {
    TestCompiledExpr e;
    e.Flags = ppSchemaQualifier | ppTableQualifier;
    e.SetText("T.a + a");
    // The name matches without regard to case and the qualifier T stays. The first replacement
    // adds three characters, so the second reference moves from offset 6 to 9, and its replacement
    // must allow for that shift. The result is 13 characters long.
    e.RenameReferences(TokenKind::tkColumnReference, "A", "Name");
    EXPECT_EQ(e.Text, "T.Name + Name");
    EXPECT_EQ(e.TextLength, 13);
    EXPECT_TRUE(e.Compiled);
    EXPECT_EQ(e.Tree->Left->Name, "Name");
    EXPECT_EQ(e.Tree->Right->Name, "Name");
}

TEST(CompiledExprRename, CopiedAndMovedNamesDoNotCorruptTheText) {
    TestCompiledExpr e;
    e.SetText("a = 1 OR a = 2");
    e.Compile();
    // As the validator does: a name copied elsewhere in the tree, and
    // conditions exchanged so that tree order differs from text order.
    e.Tree->Right->AddItem(CopyExprTree(e.Tree->Left->Left));
    // Replacements made in plain tree order would now reach the later a first, so offsets cannot
    // simply be added up during the walk.
    e.Tree->SwapOperands();
    e.RenameReferences(TokenKind::tkColumnReference, "a", "abc");
    EXPECT_EQ(e.Text, "abc = 1 OR abc = 2");
}

struct FilterCase {
    const char* text;
    bool caseInsensitive;
    bool noPartial;
    const char* dump;
    int32_t partialLength;
};

// A trailing * becomes a prefix match: 'Sm*' turns into 'Sm' with PartialLength 2. A lone *
// becomes a null check, unless noPartial keeps it as an ordinary character. A constant on the left
// changes sides, so 'x' < b is mirrored to b > 'x', and NOT is folded into the comparison beneath
// it.
TEST(CompiledExprFilter, PrepareFilterRewritesComparisons) {
    const FilterCase kCases[] = {
        {"b = 'Sm*'", false, false,
         "(BinaryOperator:4 type=4 (ColumnReference b type=1 nil nil) (Constant 'Sm' type=1))", 2},
        {"b = '*'", false, false,
         "(ExtendedOperator:111 type=4 (ColumnReference b type=1 nil nil) (Constant 'NULL'))", 0},
        // The negation of "matches anything" is IS NULL, not IS NOT NULL.
        {"b <> '*'", false, false,
         "(ExtendedOperator:112 type=4 (ColumnReference b type=1 nil nil) (Constant 'NULL'))", 0},
        {"b = '*'", false, true,
         "(BinaryOperator:4 type=4 (ColumnReference b type=1 nil nil) (Constant '*' type=1))", 0},
        {"'x' < b", false, false,
         "(BinaryOperator:6 type=4 (ColumnReference b type=1 nil nil) (Constant 'x' type=1))", 0},
        {"NOT (b = '*')", false, false,
         "(ExtendedOperator:112 type=4 (ColumnReference b type=1 nil nil) (Constant 'NULL'))", 0},
    };
    for (const FilterCase& c : kCases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr e;
        // A fatal check, because the lines below dereference the tree.
        ASSERT_EQ(CompileOutcome(e, c.text), "ok");
        e.PrepareFilter(c.caseInsensitive, c.noPartial);
        EXPECT_EQ(DumpTree(e.Tree), c.dump);
        EXPECT_EQ(e.Tree->PartialLength, c.partialLength);
    }
}

TEST(CompiledExprFilter, CaseInsensitiveFlagOnCharacterComparisons) {
    TestCompiledExpr e;
    ASSERT_EQ(CompileOutcome(e, "b = 'x' AND a = 1"), "ok");
    e.PrepareFilter(true, false);
    // The flag sits on the column operand, not on the comparison. The comparison of a with a
    // number stays unmarked even though the whole filter was prepared as case-insensitive.
    EXPECT_TRUE(e.Tree->Left->Left->IsCaseInsensitive());
    EXPECT_FALSE(e.Tree->Right->Left->IsCaseInsensitive());
}

TEST(CompiledExprFilter, MarkOuterReferencesByTable) {
    TestCompiledExpr e;
    ASSERT_EQ(CompileOutcome(e, "a = 1"), "ok");
    TBVXExprToken own, other;
    e.Tree->Left->Reference = &own;
    // A column whose Reference is a different table becomes an outer reference. The mark is
    // reversible: the next call, with the column's own table, restores the ordinary kind.
    e.MarkOuterReferences(&other);
    EXPECT_EQ(e.Tree->Left->Kind, TokenKind::tkOtherTableColumnReference);
    e.MarkOuterReferences(&own);
    EXPECT_EQ(e.Tree->Left->Kind, TokenKind::tkColumnReference);
    e.MarkOuterReferences(nullptr);
    EXPECT_EQ(e.Tree->Left->Kind, TokenKind::tkColumnReference);
}

TEST(CompiledExprBase, FreeStandingAnswers) {
    TBVXCompiledExpr e;
    EXPECT_EQ(e.StatementTerminator, ';');
    e.SetText("anything");
    e.Compile();  // no parser: an empty tree, compiled
    EXPECT_TRUE(e.Compiled);
    // Compiled does not promise a tree. The base class yields a null Tree here, so code that walks
    // it must check for null.
    EXPECT_EQ(e.Tree, nullptr);
    TBVXExprToken t;
    // A nonzero code is set first so that the zero below proves BindRowReference reset it.
    t.Code = CodeByte(OperatorCode::opGreaterOrEqual);
    e.BindRowReference(&t);
    EXPECT_EQ(t.Code, 0);
    EXPECT_FALSE(e.HasTextIndex(&t));
    EXPECT_EQ(e.FindFunctionParams("f", 0), nullptr);
    try {
        e.RaiseError("inner", 2, 7);
        FAIL();
    } catch (const EBVXException& ex) {
        EXPECT_EQ(ex.ErrorCode, 700);
        EXPECT_EQ(ex.ErrorLine, 2);
        EXPECT_EQ(ex.ErrorColumn, 7);
        EXPECT_EQ(ex.ErrorMsg,
                  "An error was found in the expression at line 2 and column 7 (inner)");
    }
}

}  // namespace
}  // namespace compiledexpr_test
}  // namespace dbengine
