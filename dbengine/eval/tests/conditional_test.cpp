// Conditional functions and the final steps of AVG, STDDEV and RUNSUM.
#include <gtest/gtest.h>

#include <cmath>

#include "dbengine/eval/tests/eval_fixture.h"

namespace dbengine {
namespace conditional_test {
namespace {

// One row for RunCases: the expression, the expected text, and the single column value it depends
// on.
struct Case {
    const char* Text;
    const char* Expected;
    const char* A;  // T.a for the row, nullptr for NULL
};

// Evaluates each case in its own fixture under the given null mode. A null pointer in A is passed
// on to SetColumn, which is how a case makes T.a null.
void RunCases(bool Standard, const std::vector<Case>& Cases) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Text);
        EvalFixture f(Standard);
        f.Evaluator.SetColumn("T", "a", c.A);
        EXPECT_EQ(f.Eval(c.Text), c.Expected);
    }
}

TEST(Conditional, CaseCoalesceIfNullIf) {
    // With a null, a = 1 is not true, so CASE and IF fall to ELSE, and a CASE without ELSE gives
    // NULL. Column i is not set and counts as null, so COALESCE(a, i, 3, 4) passes over two nulls
    // to reach 3.
    RunCases(true, {
                       {"CASE WHEN a = 1 THEN 10 WHEN a = 2 THEN 20 ELSE 30 END", "20", "2"},
                       {"CASE WHEN a = 1 THEN 10 ELSE 30 END", "30", nullptr},
                       {"CASE WHEN a = 1 THEN 10 END", "NULL", "5"},
                       {"CASE a WHEN 5 THEN 'five' ELSE 'other' END", "five", "5"},
                       {"COALESCE(a, i, 3, 4)", "3", nullptr},
                       {"COALESCE(a, 3)", "7", "7"},
                       {"COALESCE(a, i)", "NULL", nullptr},
                       {"IF(a = 1 THEN 1 ELSE 2)", "2", nullptr},
                       {"IF(a = 1 THEN 1 ELSE 2)", "1", "1"},
                       {"IFNULL(a THEN 1 ELSE 2)", "1", nullptr},
                       {"IFNULL(a THEN 1 ELSE 2)", "2", "5"},
                       {"NULLIF(a, 3)", "NULL", "3"},
                       {"NULLIF(a, 3)", "4", "4"},
                       {"NULLIF(a, 3)", "NULL", nullptr},
                   });
}

// The operand that must not be evaluated raises an error when it is; the
// same operand where it is reached shows that it does.
TEST(Conditional, StopAtTheFirstValueOrChosenBranch) {
    // The expected results are the same in both null modes, so skipping an operand must not depend
    // on the flag.
    for (bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "standard" : "not standard");
        // SQRT(-1) works as a tripwire: error 1011 appears only if it is evaluated. For example,
        // COALESCE(i, 3, SQRT(-1)) stops at 3, while COALESCE(i, SQRT(-1)) has to go on and fails.
        RunEvalCases(
            standard,
            {
                {"COALESCE(i, 3, SQRT(-1))", "3", {{"T", "i", nullptr}}},
                {"COALESCE(i, SQRT(-1))", "error 1011", {{"T", "i", nullptr}}},
                {"IFNULL(i THEN 1.5 ELSE SQRT(-1))", "1.5", {{"T", "i", nullptr}}},
                {"IFNULL(i THEN 1.5 ELSE SQRT(-1))", "error 1011", {{"T", "i", "5"}}},
                {"IFNULL(i THEN SQRT(-1) ELSE 1.5)", "1.5", {{"T", "i", "5"}}},
                {"CASE WHEN a = 1 THEN 2 ELSE SQRT(-1) END", "2", {{"T", "a", "1"}}},
                {"CASE WHEN a = 2 THEN 2 ELSE SQRT(-1) END", "error 1011", {{"T", "a", "1"}}},
                {"IF(a = 1, 2, SQRT(-1))", "2", {{"T", "a", "1"}}},
                {"IF(a = 2, 2, SQRT(-1))", "error 1011", {{"T", "a", "1"}}},
            });
    }
}

// The final aggregate steps read hidden SUM, sum-of-squares and COUNT items
// that the local evaluator accumulates; the test evaluator fills them with
// fixed values as the accumulation would leave them.
class AggregateEvaluator : public TestEvaluator {
  public:
    using TestEvaluator::TestEvaluator;
    // Kept as text so that one field serves Integer, Decimal and Float sums; nullptr stands for
    // the null sum of a group without rows.
    const char* Sum = nullptr;
    double SumOfSquares = 0;
    int32_t Count = 0;
    // Counts calls to AggregateSum, so a test can tell that the override ran and how often.
    int32_t SumCalls = 0;
    void AggregateSum(TBVXExprToken* Token) override {
        ++SumCalls;
        if (Sum)
            Token->Value->SetAsString(Sum);
        else
            Token->Value->SetNull(true);
    }
    void AggregateSumOfSquares(TBVXExprToken* Token) override {
        Token->Value->SetAsFloat(SumOfSquares);
    }
    void AggregateCount(TBVXExprToken* Token) override { Token->Value->SetAsInteger(Count); }
};

// Builds AVG, STDDEV or RUNSUM with hidden items as the query validator
// appends them: SUM (and the sum of squares) and COUNT of a value of Type.
TBVXExprToken* Aggregate(SQLFunctionCode Code, uint32_t Type) {
    auto call = [](SQLFunctionCode C, uint32_t T) {
        auto* t = new TBVXExprToken();
        t->Kind = TokenKind::tkFunctionCall;
        t->Code = CodeByte(C);
        t->DataType = static_cast<int32_t>(T);
        return t;
    };
    // STDDEV yields a Float whatever the argument type, while AVG and RUNSUM keep the type of
    // their argument.
    TBVXExprToken* root = call(Code, Code == SQLFunctionCode::fcStdDev ? DATATYPE_FLOAT : Type);
    root->AddItem(call(SQLFunctionCode::fcSum, Type));  // stands for the argument
    root->AddItem(call(SQLFunctionCode::fcSum, Type));  // kAggregateSum
    if (Code == SQLFunctionCode::fcStdDev)
        root->AddItem(call(SQLFunctionCode::fcSumSquare, DATATYPE_FLOAT));
    if (Code != SQLFunctionCode::fcRunSum)
        root->AddItem(call(SQLFunctionCode::fcCount, DATATYPE_INTEGER));
    return root;
}

// Tests for null first, so that a null result can be told apart from a zero or an empty text.
std::string Result(TBVXExprToken* T) {
    return T->Value->IsNull() ? "NULL" : T->Value->GetAsString();
}

TEST(Conditional, Average) {
    struct Avg {
        uint32_t Type;
        const char* Sum;
        int32_t Count;
        bool Standard;
        const char* Expected;
    };
    // The result type decides the rounding: 3 / 2 gives 1 as Integer but 1.5 as Float. At scale 4,
    // 0.0005 / 2 = 0.00025 is a tie and goes to the even 0.0002, while 0.00035 goes to 0.0004. A
    // count of zero must give NULL or 0, not a division error.
    const Avg cases[] = {
        {DATATYPE_INTEGER, "3", 2, true, "1"},    // truncated
        {DATATYPE_INTEGER, "-3", 2, true, "-1"},  // toward zero
        {DATATYPE_FLOAT, "3", 2, true, "1.5"},
        {DATATYPE_DECIMAL, "0.0005", 2, true, "0.0002"},  // ties to even
        {DATATYPE_DECIMAL, "0.0007", 2, true, "0.0004"},
        {DATATYPE_INTEGER, nullptr, 0, true, "NULL"},  // no rows
        {DATATYPE_INTEGER, nullptr, 0, false, "0"},
        {DATATYPE_BIGINT, "10", 0, false, "0"},
    };
    for (const Avg& c : cases) {
        SCOPED_TRACE(c.Sum ? c.Sum : "NULL");
        AggregateEvaluator e(c.Standard);
        e.Sum = c.Sum;
        e.Count = c.Count;
        TBVXExprToken* t = Aggregate(SQLFunctionCode::fcAvg, c.Type);
        // Both the result and the hidden SUM need scale 4, since the cases depend on the fourth
        // decimal place.
        if (c.Type == DATATYPE_DECIMAL) {
            t->Scale = 4;
            ItemAt(t, kAggregateSum)->Scale = 4;
        }
        e.Evaluate(t);
        EXPECT_EQ(Result(t), c.Expected);
        // The argument item is a SUM call too, so exactly one call also shows that the final step
        // does not evaluate the argument again.
        EXPECT_EQ(e.SumCalls, 1);  // the override is reached through the table
        // ReleaseTree drops evaluation state but leaves the tokens usable, as RunningSum shows, so
        // FreeExprTree still has to follow, and comes last.
        e.ReleaseTree(t);
        FreeExprTree(t);
    }
}

TEST(Conditional, StandardDeviation) {
    struct Dev {
        const char* Sum;
        double Squares;
        int32_t Count;
        double Expected;
    };
    // The expected value is sqrt((Q - S * S / N) / (N - 1)). In the first case 232 - 1600 / 8 =
    // 32, divided by 7. The second has squares beyond the 32-bit range: 6.1e9 - 6.05e9 = 5e7. With
    // one row N - 1 is zero, and the answer must be 0 rather than NaN.
    const Dev cases[] = {
        {"40", 232, 8, 2.138089935299395},  // 2, 4, 4, 4, 5, 5, 7, 9: sqrt(32 / 7)
        {"110000", 6100000000.0, 2, 7071.0678118654755},
        {"5", 25, 1, 0.0},  // one row
    };
    for (const Dev& c : cases) {
        SCOPED_TRACE(c.Sum);
        AggregateEvaluator e(true);
        e.Sum = c.Sum;
        e.SumOfSquares = c.Squares;
        e.Count = c.Count;
        TBVXExprToken* t = Aggregate(SQLFunctionCode::fcStdDev, DATATYPE_FLOAT);
        e.Evaluate(t);
        ASSERT_FALSE(t->Value->IsNull());
        EXPECT_FALSE(std::isnan(t->Value->GetAsFloat()));
        EXPECT_NEAR(t->Value->GetAsFloat(), c.Expected, 1e-6);
        e.ReleaseTree(t);
        FreeExprTree(t);
    }
}

TEST(Conditional, StandardDeviationOfEqualValuesClampsAtZero) {
    // Three times 0.1: S*S/N exceeds Q in floating arithmetic.
    const double x = 0.1;
    const double q = x * x + x * x + x * x;
    const double s = x + x + x;
    // Checks the premise: unless the difference is really negative here, the test would pass
    // without any clamping.
    ASSERT_LT(q - s * s / 3, 0.0);
    AggregateEvaluator e(true);
    // All 17 digits are needed to give back the same double as s; "0.3" would be a different
    // value.
    e.Sum = "0.30000000000000004";
    e.SumOfSquares = q;
    e.Count = 3;
    TBVXExprToken* t = Aggregate(SQLFunctionCode::fcStdDev, DATATYPE_FLOAT);
    e.Evaluate(t);
    // Compared exactly, because a clamped difference gives a true zero, whereas the root of a
    // negative number would be NaN.
    EXPECT_EQ(t->Value->GetAsFloat(), 0.0);
    e.ReleaseTree(t);
    FreeExprTree(t);
}

TEST(Conditional, RunningSum) {
    AggregateEvaluator e(true);
    TBVXExprToken* t = Aggregate(SQLFunctionCode::fcRunSum, DATATYPE_INTEGER);
    std::vector<std::string> seen;
    // The same tree is evaluated once per row, so the total has to survive between calls: 10, then
    // 10 + 20 = 30, and a null sum leaves it at 30. The cast is needed because a braced list must
    // have a single element type.
    for (const char* sum : {"10", "20", static_cast<const char*>(nullptr)}) {
        e.Sum = sum;
        e.Evaluate(t);
        seen.push_back(Result(t));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"10", "30", "30"}));
    // Releasing the tree starts the total again.
    e.ReleaseTree(t);
    // Had the old total survived the release, this would give 35 instead of 5.
    e.Sum = "5";
    e.Evaluate(t);
    EXPECT_EQ(Result(t), "5");
    e.ReleaseTree(t);
    FreeExprTree(t);
}

TEST(Conditional, RunningSumOfFloatsNeverStoresAnInfinity) {
    AggregateEvaluator e(true);
    TBVXExprToken* t = Aggregate(SQLFunctionCode::fcRunSum, DATATYPE_FLOAT);
    // One such sum fits in a double, whose limit is about 1.8e308, but adding it a second time
    // gives 2e308, which does not.
    e.Sum = "1e308";
    e.Evaluate(t);
    EXPECT_EQ(Result(t), "1E308");
    // The exception is caught by hand so that both its code and its message can be checked;
    // ADD_FAILURE reports the case where nothing is thrown.
    try {
        e.Evaluate(t);
        ADD_FAILURE() << "no error for a total beyond the Float range";
    } catch (const EBVXException& x) {
        EXPECT_EQ(x.ErrorCode, 1011);
        EXPECT_STREQ(x.what(),
                     "Brevantix Error #1011 An error occurred with the value 2e+308 (The value is "
                     "out of the range of permissible values for the Float type)");
    }
    // The total keeps its last finite value.
    EXPECT_EQ(Result(t), "1E308");
    e.ReleaseTree(t);
    FreeExprTree(t);
}

}  // namespace
}  // namespace conditional_test
}  // namespace dbengine
