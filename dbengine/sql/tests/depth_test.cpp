// Deep token trees: the parser refuses a tree deeper than MaxExprTreeDepth
// (long flat operator chains count one level per operator), a tree at the
// bound compiles, builds, copies, compares and frees on a 1 MB thread stack,
// and copying, comparing and freeing take any depth.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dbengine/sql/tests/parse_helper.h"
#include "tests/support/dbengine_compile_fixture.h"
#include "tests/support/small_stack.h"

namespace dbengine {
namespace depth_test {
namespace {

// Count terms joined by Op: "a Op a Op ...".
std::string Chain(const std::string& Term, const std::string& Op, int32_t Count) {
    std::string text = Term;
    for (int32_t i = 1; i < Count; ++i) text += " " + Op + " " + Term;
    return text;
}

// Runs Body on a thread with a 1 MB stack, as the engine's smallest
// threads have.
void OnSmallStack(const std::function<void()>& Body) {
    ASSERT_TRUE(dbengine::testing::RunOnSmallStack(Body));
}

TEST(TreeDepth, ChainsPastTheBoundAreRefusedAtTheirPosition) {
    struct Case {
        std::string text;
        std::string outcome;
    };
    const int32_t past = MaxExprTreeDepth + 1;
    const Case kCases[] = {
        // The first operand lies deepest in a left-deep chain.
        {Chain("a", "+", past), "error 700 at 1:1: Invalid expression a found, nesting too deep"},
        // An operator stands at the token after its word.
        {Chain("(a = 1)", "OR", past),
         "error 700 at 1:6: Invalid expression 1 found, nesting too deep"},
        // Far past the bound: the operator that passes it.
        {Chain("a", "*", 100000),
         "error 700 at 1:395997: Invalid expression a found, nesting too deep"},
        {Chain("a > 1", "AND", 100000),
         "error 700 at 1:989991: Invalid expression a found, nesting too deep"},
        // A chain inside parentheses counts with the levels above it.
        {"1 + (" + Chain("a", "-", MaxExprTreeDepth) + ")",
         "error 700 at 1:6: Invalid expression a found, nesting too deep"},
        // On a later line.
        {"a = 1 OR\n" + Chain("a", "+", past) + " > 0",
         "error 700 at 2:9: Invalid expression a found, nesting too deep"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(ParseExpressionOutcome(c.text, ppRowValues), c.outcome);
        TestCompiledExpr e;
        EXPECT_EQ(CompileOutcome(e, c.text), c.outcome);
    }
}

TEST(TreeDepth, StatementsAndQueriesAreBoundedToo) {
    const int32_t past = MaxExprTreeDepth + 1;
    TBVXExprParser parser;
    const std::string query = "SELECT a FROM T WHERE " + Chain("a", "+", past) + " > 1";
    EXPECT_EQ(ParseQueryOutcome(query, ppQueries),
              "error 700 at 1:35: Invalid expression a found, nesting too deep");
    EXPECT_EQ(
        ParseOutcome(parser, query, [](TBVXExprParser& P) { return P.ParseStatement(ppQueries); }),
        "error 700 at 1:35: Invalid expression a found, nesting too deep");
}

TEST(TreeDepth, TreesAtTheBoundCompileBuildAndCopyOnASmallStack) {
    // The deepest chains the parser takes, through the validator, the
    // builder, copy, comparison and freeing, on a 1 MB stack.
    const std::string texts[] = {
        Chain("a", "+", MaxExprTreeDepth),
        Chain("a = 1", "OR", MaxExprTreeDepth / 2),
        Chain("a > 1", "AND", MaxExprTreeDepth / 2),
        Chain("-a", "*", MaxExprTreeDepth / 2),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string outcome, built;
        bool equal = false;
        OnSmallStack([&] {
            TestCompiledExpr e;
            outcome = CompileOutcome(e, text);
            if (outcome != "ok") return;
            e.BuildText(nullptr, false, false, false, built);
            TBVXExprToken* copy = CopyExprTree(e.Tree);
            equal = ExprTreesEqual(copy, e.Tree);
            FreeExprTree(copy);
        });
        EXPECT_EQ(outcome, "ok");
        EXPECT_TRUE(equal);
        EXPECT_FALSE(built.empty());
    }
}

TEST(TreeDepth, CopyCompareAndFreeTakeAnyDepth) {
    // A left-deep chain of 200,000 operators, built by hand: far deeper
    // than a recursion on a 1 MB stack could go.
    constexpr int32_t kDepth = 200000;
    TBVXExprToken* root = new TBVXExprToken();
    root->Kind = TokenKind::tkColumnReference;
    root->Name = "a";
    for (int32_t i = 0; i < kDepth; ++i) {
        auto* op = new TBVXExprToken();
        op->Kind = TokenKind::tkBinaryOperator;
        op->Code = CodeByte(OperatorCode::opAdd);
        op->SetLeft(root);
        auto* leaf = new TBVXExprToken();
        leaf->Kind = TokenKind::tkConstant;
        leaf->Text = "1";
        op->SetRight(leaf);
        root = op;
    }
    OnSmallStack([&] {
        TBVXExprToken* copy = CopyExprTree(root);
        EXPECT_TRUE(ExprTreesEqual(root, copy));
        TBVXExprToken* deepest = copy;
        while (deepest->Left) deepest = deepest->Left;
        deepest->Name = "b";
        EXPECT_FALSE(ExprTreesEqual(root, copy));
        EXPECT_EQ(FindNodeDeeperThan(copy, kDepth), deepest);
        EXPECT_EQ(FindNodeDeeperThan(copy, kDepth + 1), nullptr);
        FreeExprTree(copy);
        EXPECT_EQ(copy, nullptr);
        FreeExprTree(root);
    });
}

}  // namespace
}  // namespace depth_test
}  // namespace dbengine
