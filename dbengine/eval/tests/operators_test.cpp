// Operators: arithmetic with overflow and zero divisors, dates and
// intervals, comparisons, three-valued logic, BETWEEN, IN, LIKE, IS NULL
// and the CONTAINS word test, in both NULL modes.
#include <gtest/gtest.h>

#include "dbengine/eval/tests/eval_fixture.h"

namespace dbengine {
namespace {

using Case = TEvalCase;

void RunCases(bool Standard, const std::vector<Case>& Cases) {
    RunEvalCases(Standard, Cases, ppContains);
}

TEST(Operators, ArithmeticOverNumbers) {
    RunCases(true, {
                       {"7 / 2", "3.5", {}},
                       {"7 MOD 2", "1", {}},
                       {"-7 MOD 2", "-1", {}},
                       {"7 MOD 0", "NULL", {}},
                       {"7 / 0", "NULL", {}},
                       {"a / 0.0", "NULL", {{"T", "a", "4"}}},
                       {"a * 3 - 2", "10", {{"T", "a", "4"}}},
                       {"c * 2.5", "3.75", {{"T", "c", "1.5"}}},
                       {"c * c", "2.25", {{"T", "c", "1.5"}}},
                       {"c + c", "3", {{"T", "c", "1.5"}}},
                       {"a - c", "2.5", {{"T", "a", "4"}, {"T", "c", "1.5"}}},
                       {"c - a", "-2.5", {{"T", "a", "4"}, {"T", "c", "1.5"}}},
                       {"a / c", "0.33", {{"T", "a", "1"}, {"T", "c", "3"}}},
                       {"j + 1", "2147483648", {{"T", "j", "2147483647"}}},
                       {"i + i", "40000", {{"T", "i", "20000"}}},
                       {"-i", "-5", {{"T", "i", "5"}}},
                   });
}

TEST(Operators, IntegerOverflowIsAValueError) {
    RunCases(true, {
                       {"a + 1", "error 1011", {{"T", "a", "2147483647"}}},
                       {"a - 1", "error 1011", {{"T", "a", "-2147483648"}}},
                       {"a * a", "error 1011", {{"T", "a", "65536"}}},
                       {"-a", "error 1011", {{"T", "a", "-2147483648"}}},
                       {"-i", "error 1011", {{"T", "i", "-32768"}}},
                       {"j + j", "error 1011", {{"T", "j", "9223372036854775807"}}},
                       {"-j", "error 1011", {{"T", "j", "-9223372036854775808"}}},
                       {"a MOD -1", "0", {{"T", "a", "-2147483648"}}},
                       {"j MOD -1", "0", {{"T", "j", "-9223372036854775808"}}},
                   });
}

TEST(Operators, NullOperands) {
    // Standard: a NULL operand makes the result NULL.
    RunCases(true, {
                       {"b + 'x'", "NULL", {}},
                       {"a + 1", "NULL", {}},
                       {"a = a", "NULL", {}},
                       {"-a", "NULL", {}},
                       {"NOT h", "NULL", {}},
                       {"a / 0", "NULL", {}},
                   });
    // Otherwise NULL takes part as the empty datum.
    RunCases(false, {
                        {"'ab' + b", "ab", {}},
                        {"a + 1", "1", {}},
                        {"a = a", "TRUE", {}},
                        {"a < 5", "TRUE", {}},
                        {"NOT h", "TRUE", {}},
                        {"a / 0", "NULL", {}},
                    });
}

TEST(Operators, DatesAndIntervals) {
    RunCases(
        true,
        {
            {"d + INTERVAL '1' MONTH", "2024-03-02", {{"T", "d", "2024-01-31"}}},
            {"d - INTERVAL '1' YEAR", "2023-03-01", {{"T", "d", "2024-02-29"}}},
            {"d + INTERVAL '2' DAY", "2024-01-02", {{"T", "d", "2023-12-31"}}},
            {"g + INTERVAL '90' MINUTE", "2024-05-06 15:15", {{"T", "g", "2024-05-06 13:45:00"}}},
            {"d - d", "0", {{"T", "d", "2024-01-31"}}},
            // An interval plus a date, and an integer plus an interval, mirror
            // the listed forms.
            {"INTERVAL '1' MONTH + d", "2024-03-02", {{"T", "d", "2024-01-31"}}},
            {"a + INTERVAL '3' MONTH", "5", {{"T", "a", "2"}}},
            {"a * INTERVAL '3' MONTH", "6", {{"T", "a", "2"}}},
            {"INTERVAL '3' MONTH * a", "6", {{"T", "a", "2"}}},
            {"INTERVAL '7' MONTH / a", "NULL", {{"T", "a", "0"}}},
            {"INTERVAL '7' MONTH MOD a", "1", {{"T", "a", "2"}}},
            {"-INTERVAL '7' MONTH", "-7", {}},
            {"(d - DATE '2024-01-01') MONTH", "1", {{"T", "d", "2024-02-15"}}},
        });
}

TEST(Operators, Comparisons) {
    RunCases(true, {
                       {"a = 3", "TRUE", {{"T", "a", "3"}}},
                       {"a <> 3", "FALSE", {{"T", "a", "3"}}},
                       {"a > 2", "TRUE", {{"T", "a", "3"}}},
                       {"a >= 3", "TRUE", {{"T", "a", "3"}}},
                       {"a < 3", "FALSE", {{"T", "a", "3"}}},
                       {"a <= 2", "FALSE", {{"T", "a", "3"}}},
                       {"b = 'abc'", "TRUE", {{"T", "b", "abc"}}},
                       {"b < 'abd'", "TRUE", {{"T", "b", "abc"}}},
                       {"b COLLATE ANSI_CI = 'ABC'", "TRUE", {{"T", "b", "abc"}}},
                   });
}

TEST(Operators, ThreeValuedLogic) {
    // Rows: h is TRUE, FALSE or NULL; the right operand is h of the other
    // value through a comparison with a NULL column.
    struct Logic {
        const char* Text;
        const char* Standard;
        const char* NotStandard;
    };
    const Logic cases[] = {
        {"a IS NULL AND h", "NULL", "FALSE"},       // T AND N
        {"h AND a IS NULL", "NULL", "TRUE"},        // N AND T
        {"h AND a IS NOT NULL", "FALSE", "FALSE"},  // N AND F
        {"a IS NOT NULL AND h", "FALSE", "FALSE"},  // F AND N
        {"a IS NULL OR h", "TRUE", "TRUE"},         // T OR N
        {"a IS NOT NULL OR h", "NULL", "FALSE"},    // F OR N
        {"h OR a IS NOT NULL", "NULL", "FALSE"},    // N OR F
        {"h OR a IS NULL", "TRUE", "TRUE"},         // N OR T
        {"h OR h", "NULL", "FALSE"},
        {"h AND h", "NULL", "FALSE"},
    };
    for (const Logic& c : cases) {
        SCOPED_TRACE(c.Text);
        EvalFixture standard(true), plain(false);
        EXPECT_EQ(standard.Eval(c.Text), c.Standard);
        EXPECT_EQ(plain.Eval(c.Text), c.NotStandard);
    }
}

TEST(Operators, ShortCircuitLeavesRightUnevaluated) {
    EvalFixture f(true);
    f.Evaluator.SetColumn("T", "a", "1");
    ASSERT_EQ(f.Eval("a = 2 AND a / 0 = 1"), "FALSE");
    EXPECT_TRUE(f.Expr.Tree->Right->Left->Value == nullptr ||
                f.Expr.Tree->Right->Left->Value->IsNull());
    ASSERT_EQ(f.Eval("a = 1 OR a / 0 = 1"), "TRUE");
    EXPECT_TRUE(f.Expr.Tree->Right->Left->Value == nullptr ||
                f.Expr.Tree->Right->Left->Value->IsNull());
}

TEST(Operators, BetweenInAndIsNull) {
    RunCases(true, {
                       {"a BETWEEN 1 AND 5", "TRUE", {{"T", "a", "5"}}},
                       {"a BETWEEN 5 AND 1", "FALSE", {{"T", "a", "3"}}},
                       {"a NOT BETWEEN 1 AND 5", "TRUE", {{"T", "a", "6"}}},
                       {"a NOT BETWEEN 1 AND 5", "FALSE", {{"T", "a", "1"}}},
                       {"a BETWEEN 1 AND 5", "NULL", {}},
                       {"3 BETWEEN a AND 5", "NULL", {}},
                       {"a IN (1, 2, 3)", "TRUE", {{"T", "a", "2"}}},
                       {"a IN (1, i, 4)", "FALSE", {{"T", "a", "3"}}},
                       {"a NOT IN (1, i)", "TRUE", {{"T", "a", "3"}}},
                       {"a NOT IN (i)", "FALSE", {{"T", "a", "3"}}},
                       {"a NOT IN (1, 3)", "FALSE", {{"T", "a", "3"}}},
                       {"a IN (1, 2)", "NULL", {}},
                       {"a NOT IN (1, 2)", "NULL", {}},
                       {"a IS NULL", "TRUE", {}},
                       {"a IS NOT NULL", "FALSE", {}},
                       {"a IS NULL", "FALSE", {{"T", "a", "0"}}},
                   });
    RunCases(false, {
                        {"3 IN (1, NULL)", "FALSE", {}},
                        {"3 NOT IN (1, NULL)", "TRUE", {}},
                        {"3 NOT IN (NULL)", "FALSE", {}},
                        {"NULL IS NULL", "TRUE", {}},
                        // A NULL orders before 0, so it is no member.
                        {"a IN (0, 1)", "FALSE", {}},
                    });
}

TEST(Operators, InStopsAtFirstMatch) {
    EvalFixture f(true);
    f.Evaluator.SetColumn("T", "a", "1");
    ASSERT_EQ(f.Eval("a IN (1, a / 0)"), "TRUE");
    TBVXExprToken* last = ItemAt(f.Expr.Tree, kInFirstMember + 1);
    EXPECT_TRUE(last->Left->Value == nullptr || last->Left->Value->IsNull());
}

TEST(Operators, LikeAndContains) {
    RunCases(true, {
                       {"b LIKE 'ab%'", "TRUE", {{"T", "b", "abc"}}},
                       {"b LIKE 'a_c'", "TRUE", {{"T", "b", "abc"}}},
                       {"b LIKE 'a_'", "FALSE", {{"T", "b", "abc"}}},
                       {"b NOT LIKE 'x%'", "TRUE", {{"T", "b", "abc"}}},
                       {"b LIKE '50!%' ESCAPE '!'", "TRUE", {{"T", "b", "50%"}}},
                       {"b LIKE '50!%' ESCAPE '!'", "FALSE", {{"T", "b", "500"}}},
                       {"b LIKE '50%' ESCAPE ''", "TRUE", {{"T", "b", "500"}}},
                       {"b LIKE 'a%'", "NULL", {}},
                       {"b CONTAINS 'brown'", "TRUE", {{"T", "b", "the quick brown fox"}}},
                       {"b CONTAINS 'quick fox'", "TRUE", {{"T", "b", "the quick brown fox"}}},
                       {"b CONTAINS 'qu*'", "TRUE", {{"T", "b", "the quick brown fox"}}},
                       {"b CONTAINS 'dog'", "FALSE", {{"T", "b", "the quick brown fox"}}},
                       {"b DOES NOT CONTAIN 'dog'", "TRUE", {{"T", "b", "the quick brown fox"}}},
                       // Stop words and short words are no words of the text.
                       {"b CONTAINS 'THE'", "FALSE", {{"T", "b", "THE QUICK BROWN FOX"}}},
                       {"b CONTAINS 'QUICK'", "TRUE", {{"T", "b", "THE QUICK BROWN FOX"}}},
                       {"b CONTAINS 'quick'", "FALSE", {{"T", "b", "THE QUICK BROWN FOX"}}},
                       {"b CONTAINS 'brown'", "NULL", {}},
                   });
}

}  // namespace
}  // namespace dbengine
