// The evaluator's framework: token values, constants converted once, tree
// release, row values, and overrides reached through the handler tables.
#include <gtest/gtest.h>

#include "dbengine/eval/tests/eval_fixture.h"
#include "tests/support/small_stack.h"

namespace dbengine {
namespace evaluator_test {
namespace {

TEST(Evaluator, ConstantTextIsConvertedOnce) {
    EvalFixture f(true);
    ASSERT_EQ(f.Eval("1 + 2"), "3");
    TBVXExprToken* left = f.Expr.Tree->Left;
    TBVXValue* before = left->Value.get();
    left->Text = "40";
    EXPECT_EQ(f.Evaluate(), "3");
    EXPECT_EQ(left->Value.get(), before);
    // After ReleaseTree every token is without a value; the next evaluation
    // converts the text afresh.
    f.Evaluator.ReleaseTree(f.Expr.Tree);
    EXPECT_EQ(left->Value, nullptr);
    EXPECT_EQ(f.Expr.Tree->Value, nullptr);
    EXPECT_EQ(f.Evaluate(), "42");
}

TEST(Evaluator, ResultsFollowTheRow) {
    EvalFixture f(true);
    ASSERT_EQ(f.Compile("a * 2"), "ok");
    for (int32_t n : {1, 5, -3}) {
        f.Evaluator.Column("T", "a").SetAsInteger(n);
        EXPECT_EQ(f.Evaluate(), std::to_string(n * 2));
    }
    f.Evaluator.Column("T", "a").SetNull(true);
    EXPECT_EQ(f.Evaluate(), "NULL");
}

TEST(Evaluator, RowValueNullRule) {
    for (bool standard : {true, false}) {
        SCOPED_TRACE(standard);
        TestEvaluator e(standard);
        auto* row = new TBVXExprToken();
        row->Kind = TokenKind::tkRowValue;
        row->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
        auto* one = new TBVXExprToken();
        one->Kind = TokenKind::tkConstant;
        one->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
        one->Text = "1";
        auto* none = new TBVXExprToken();
        none->Kind = TokenKind::tkConstant;
        none->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
        none->Text = "0";
        row->AddItem(one);
        row->AddItem(none);
        // The second item stands for a NULL operand.
        e.PrepareTokenValue(none);
        none->Value->SetNull(true);
        e.Evaluate(row);
        EXPECT_EQ(row->Value->IsNull(), standard);
        e.ReleaseTree(row);
        FreeExprTree(row);
    }
}

// Overrides of the session and aggregate hooks are what the function table
// calls.
class HookEvaluator : public TestEvaluator {
  public:
    using TestEvaluator::TestEvaluator;
    int32_t Calls = 0;
    void Aborted(TBVXExprToken* Token) override {
        ++Calls;
        Token->Value->SetAsBoolean(true);
    }
    void CurrentUser(TBVXExprToken* Token) override {
        ++Calls;
        Token->Value->SetAsString("ADMIN");
    }
    void AggregateSum(TBVXExprToken* Token) override {
        ++Calls;
        Token->Value->SetAsInteger(99);
    }
};

TEST(Evaluator, OverridesAreReachedThroughTheTable) {
    struct Hook {
        SQLFunctionCode Code;
        uint32_t DataType;
        const char* Base;
        const char* Overridden;
    };
    const Hook hooks[] = {
        {SQLFunctionCode::fcAborted, DATATYPE_BOOLEAN, "FALSE", "TRUE"},
        {SQLFunctionCode::fcCurrentUser, DATATYPE_CHAR, "NULL", "ADMIN"},
        {SQLFunctionCode::fcSum, DATATYPE_INTEGER, "NULL", "99"},
    };
    for (const Hook& h : hooks) {
        SCOPED_TRACE(static_cast<int>(h.Code));
        for (bool overridden : {false, true}) {
            std::unique_ptr<TestEvaluator> e = overridden ? std::make_unique<HookEvaluator>(true)
                                                          : std::make_unique<TestEvaluator>(true);
            auto* t = new TBVXExprToken();
            t->Kind = TokenKind::tkFunctionCall;
            t->Code = CodeByte(h.Code);
            t->DataType = static_cast<int32_t>(h.DataType);
            t->Length = h.DataType == DATATYPE_CHAR ? 20 : 0;
            e->Evaluate(t);
            EXPECT_EQ(t->Value->IsNull() ? "NULL" : t->Value->GetAsString(),
                      overridden ? h.Overridden : h.Base);
            e->ReleaseTree(t);
            FreeExprTree(t);
        }
    }
}

TEST(Evaluator, CastTokenValueCutsInsteadOfRaising) {
    TestEvaluator e(true);
    auto* t = new TBVXExprToken();
    t->Kind = TokenKind::tkFunctionCall;
    t->Code = CodeByte(SQLFunctionCode::fcCast);
    t->DataType = static_cast<int32_t>(DATATYPE_CHAR);
    t->Length = 3;
    std::unique_ptr<TBVXValue> v(e.CreateTokenValue(t));
    EXPECT_NE(dynamic_cast<TBVXCastContainedValue*>(v.get()), nullptr);
    auto* contained = dynamic_cast<TBVXContainedValue*>(v.get());
    ASSERT_NE(contained, nullptr);
    EXPECT_FALSE(contained->RaiseOnTruncation);
    t->Length = 0;
    std::unique_ptr<TBVXValue> plain(e.CreateTokenValue(t));
    EXPECT_EQ(dynamic_cast<TBVXCastContainedValue*>(plain.get()), nullptr);
    FreeExprTree(t);
}

// Long flat operator chains: past the compiler's depth bound the text is
// refused with its coded error before anything is evaluated; a chain at the
// bound evaluates on a thread with a 2 MB stack (the sanitizers' frames take
// about 1.3 KB a level; the engine's threads have the system's default 8 MB).
TEST(Evaluator, LongChainsAreRefusedOrEvaluatedWithinTheBound) {
    auto chain = [](int32_t Count) {
        std::string text = "1";
        for (int32_t i = 1; i < Count; ++i) text += " + 1";
        return text;
    };
    EvalFixture f(true);
    EXPECT_EQ(f.Compile(chain(38000)), "error 700");
    EXPECT_EQ(f.LastMessage,
              "Brevantix Error #700 An error was found in the expression at line 1 and column "
              "147997 (Invalid expression 1 found, nesting too deep)");

    std::string outcome;
    ASSERT_TRUE(testing::RunOnSmallStack(
        [&] {
            EvalFixture g(true);
            outcome = g.Eval(chain(MaxExprTreeDepth));
        },
        2 * 1024 * 1024));
    EXPECT_EQ(outcome, std::to_string(MaxExprTreeDepth));
}

}  // namespace
}  // namespace evaluator_test
}  // namespace dbengine
