// Numeric functions: the floating-point functions against the C library,
// their domain errors (NULL or the arithmetic error), and the exact
// functions ABS, CEILING, FLOOR, SIGN, ROUND, TRUNCATE and RAND.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dbengine/eval/tests/eval_fixture.h"

namespace dbengine {
namespace numfuncs_test {
namespace {

using Case = TEvalCase;

// Passes the rows on to RunEvalCases, with Standard choosing the NULL mode. A row holds the
// expression text, the expected result text and the column values to set as table, column and
// value. NULL results and errors are matched as text too, as "NULL" or "error 1011".
void RunCases(bool Standard, const std::vector<Case>& Cases) {
    RunEvalCases(Standard, Cases);
}

// Expected is a double because these rows are compared within a tolerance, not by result text as
// in the other tests.
struct FloatCase {
    const char* Text;
    double Expected;
};

// The expected values are the mathematical results, written as numbers.
TEST(NumericFunctions, FloatingFunctionsGiveTheirValues) {
    // The two ATAN2 rows pin the argument order and the use of both signs: ATAN2(1, 0) is pi/2,
    // and ATAN2(-1, -1) is -3pi/4 where ATAN(1) on the quotient would give pi/4. LOG is the
    // natural logarithm, equal to LN. EXP(-800) is about 1e-348, too small for a double, and has
    // to come out as 0 without an error.
    const FloatCase cases[] = {
        {"ACOS(0.5)", 1.0471975511965979},
        {"ASIN(0.5)", 0.5235987755982989},
        {"ATAN(1)", 0.7853981633974483},
        {"ATAN2(1, 0)", 1.5707963267948966},
        {"ATAN2(-1, -1)", -2.356194490192345},
        {"COS(1)", 0.5403023058681398},
        {"COT(1)", 0.6420926159343306},
        {"COT(-0.5)", -1.830487721712452},
        {"DEGREES(1)", 57.29577951308232},
        {"EXP(1)", 2.718281828459045},
        {"EXP(-800)", 0.0},
        {"LN(10)", 2.302585092994046},
        {"LOG(10)", 2.302585092994046},
        {"LOG10(1000)", 3.0},
        {"POWER(2, 10)", 1024.0},
        {"POWER(2, -1)", 0.5},
        {"POWER(9, 0.5)", 3.0},
        {"RADIANS(180)", 3.141592653589793},
        {"SIN(1)", 0.8414709848078965},
        {"SQRT(2)", 1.4142135623730951},
        {"SQRT(0)", 0.0},
        {"TAN(1)", 1.5574077246549023},
        {"PI()", 3.141592653589793},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EvalFixture f(true);
        // ASSERT leaves the whole test at the first failure, so the rows after a text that does
        // not compile are not run.
        ASSERT_EQ(f.Compile(c.Text), "ok");
        // Evaluate has to run before Result is read, and a NULL is ruled out here so that the
        // comparison below works on a computed number.
        ASSERT_NE(f.Evaluate(), "NULL");
        // The tolerance is relative above 1 and absolute below it: 1024 allows about 1e-10, while
        // an expected 0 still allows 1e-13 instead of demanding an exact match.
        EXPECT_NEAR(f.Result().GetAsFloat(), c.Expected,
                    1e-13 * std::max(1.0, std::fabs(c.Expected)));
    }
}

// Domain errors of the caught functions make the result NULL; none gives a
// NaN or an infinity.
TEST(NumericFunctions, CaughtDomainErrorsGiveNull) {
    // EXP(1000) is about 2e434, past the largest double of about 1.8e308, and COT(0) divides by a
    // zero tangent. The rows with y bring the bad argument in through a column instead of a
    // literal.
    RunCases(true, {
                       {"ACOS(2)", "NULL", {}},
                       {"ASIN(-1.5)", "NULL", {}},
                       {"LN(0)", "NULL", {}},
                       {"LN(-1)", "NULL", {}},
                       {"LOG(0)", "NULL", {}},
                       {"LOG10(0)", "NULL", {}},
                       {"LOG10(-10)", "NULL", {}},
                       {"EXP(1000)", "NULL", {}},
                       {"EXP(y)", "NULL", {{"U", "y", "1e300"}}},
                       {"COT(0)", "NULL", {}},
                       {"COT(y)", "NULL", {{"U", "y", "0"}}},
                   });
}

// The functions that do not catch raise the value error 1011, naming their
// arguments and the arithmetic error, instead of storing a NaN or an
// infinity.
TEST(NumericFunctions, UncaughtDomainErrorsAreValueErrors) {
    // Y is the value given to column U.y. It is set for each row, including those whose text has
    // no y, where "0" is a mere filler. Message is compared as a whole, so wording and number
    // format both count.
    struct Uncaught {
        const char* Text;
        const char* Y;
        const char* Message;
    };
    // The rows reach three arithmetic errors: an invalid operation, a division by zero and an
    // overflow. POWER lists both arguments, separated by a comma. DEGREES(1e308) multiplies by
    // about 57.3, giving 5.7e309, which no double can hold; the message shows the argument as
    // 1E308, not the failed product.
    const Uncaught cases[] = {
        {"SQRT(-1)", "0",
         "Brevantix Error #1011 An error occurred with the value -1 (Invalid floating point "
         "operation)"},
        {"SQRT(y)", "-4",
         "Brevantix Error #1011 An error occurred with the value -4 (Invalid floating point "
         "operation)"},
        {"POWER(-8, 0.5)", "0",
         "Brevantix Error #1011 An error occurred with the value -8, 0.5 (Invalid floating point "
         "operation)"},
        {"POWER(0, -1)", "0",
         "Brevantix Error #1011 An error occurred with the value 0, -1 (Floating point division by "
         "zero)"},
        {"POWER(10, 400)", "0",
         "Brevantix Error #1011 An error occurred with the value 10, 400 (Floating point "
         "overflow)"},
        {"DEGREES(y)", "1e308",
         "Brevantix Error #1011 An error occurred with the value 1E308 (Floating point overflow)"},
    };
    for (const Uncaught& c : cases) {
        SCOPED_TRACE(c.Text);
        EvalFixture f(true);
        // The texts name y without a table, so U is made the default table before Eval compiles
        // them; SetColumn then supplies the value under the same table.
        f.Expr.DefaultTable = "U";
        f.Evaluator.SetColumn("U", "y", c.Y);
        EXPECT_EQ(f.Eval(c.Text), "error 1011");
        // LastMessage belongs to the latest evaluation, so it is read after Eval.
        EXPECT_EQ(f.LastMessage, c.Message);
    }
}

// ROUND past the largest Decimal is the range error of the Decimal type.
TEST(NumericFunctions, RoundingPastTheLargestDecimalIsAValueError) {
    // The largest Decimal is 922337203685477.5807. Rounding it to a whole number would give
    // ...478, and rounding to three places ...477.581, both above the limit; the lowest value
    // fails the same way below zero. ...476.5 rounds up to ...477, which still fits. TRUNCATE
    // moves towards zero, so it cannot leave the range.
    RunCases(true,
             {
                 {"ROUND(CAST('922337203685477.5807' AS DECIMAL(19,4)))", "error 1011", {}},
                 {"ROUND(CAST('-922337203685477.5808' AS DECIMAL(19,4)))", "error 1011", {}},
                 {"ROUND(CAST('922337203685477.5807' AS DECIMAL(19,4)) TO 3)", "error 1011", {}},
                 {"ROUND(CAST('922337203685476.5' AS DECIMAL(19,4)))", "922337203685477", {}},
                 {"TRUNCATE(CAST('922337203685477.5807' AS DECIMAL(19,4)))", "922337203685477", {}},
             });
    // The message is checked in a separate fixture because the rows above compare only the result
    // text. It quotes the argument with its four decimals, not the rounded value that did not fit.
    EvalFixture f(true);
    EXPECT_EQ(f.Eval("ROUND(CAST('922337203685477.5807' AS DECIMAL(19,4)))"), "error 1011");
    EXPECT_EQ(f.LastMessage,
              "Brevantix Error #1011 An error occurred with the value 922337203685477.5807 (The "
              "value is out of the "
              "range of permissible values for the Decimal type)");
}

TEST(NumericFunctions, ExactFunctions) {
    // The lowest integer of each width is expected back unchanged from ABS, as its positive
    // counterpart is one past the largest: +32768 does not fit 16 bits. FLOOR goes down and
    // TRUNCATE towards zero, so -2.1 floors to -3 while -2.9 truncates to -2. ROUND takes halves
    // away from zero: 2.5 gives 3 and -2.5 gives -3. Decimals asked of an integer leave it as it
    // is.
    RunCases(true, {
                       {"ABS(i)", "-32768", {{"T", "i", "-32768"}}},
                       {"ABS(i)", "5", {{"T", "i", "-5"}}},
                       {"ABS(a)", "-2147483648", {{"T", "a", "-2147483648"}}},
                       {"ABS(a)", "7", {{"T", "a", "-7"}}},
                       {"ABS(j)", "9000000000", {{"T", "j", "-9000000000"}}},
                       {"ABS(j)", "-9223372036854775808", {{"T", "j", "-9223372036854775808"}}},
                       {"ABS(y)", "2.5", {{"U", "y", "-2.5"}}},
                       {"ABS(c)", "1.5", {{"T", "c", "-1.5"}}},
                       {"ABS(INTERVAL '-3' DAY)", "3", {}},
                       {"ABS(INTERVAL '-1-2' YEAR TO MONTH)", "1-02", {}},
                       {"ABS(INTERVAL '-25:30' HOUR TO MINUTE)", "25:30", {}},
                       {"ABS(INTERVAL '4' MONTH)", "4", {}},
                       {"CEILING(2.1)", "3", {}},
                       {"CEILING(-2.1)", "-2", {}},
                       {"CEILING(4)", "4", {}},
                       {"FLOOR(2.9)", "2", {}},
                       {"FLOOR(-2.1)", "-3", {}},
                       {"FLOOR(y)", "-1", {{"U", "y", "-0.5"}}},
                       {"CEILING(1e15)", "error 1011", {}},
                       {"FLOOR(y)", "error 1011", {{"U", "y", "-1e300"}}},
                       {"SIGN(0.0)", "0", {}},
                       {"SIGN(-0.5)", "-1", {}},
                       {"SIGN(12)", "1", {}},
                       {"ROUND(y)", "3", {{"U", "y", "2.5"}}},
                       {"ROUND(y)", "-3", {{"U", "y", "-2.5"}}},
                       {"ROUND(y TO 2)", "1.24", {{"U", "y", "1.235"}}},
                       {"ROUND(a TO 2)", "7", {{"T", "a", "7"}}},
                       {"ROUND(i TO 1)", "17", {{"T", "i", "17"}}},
                       {"ROUND(1.2355 TO 3)", "1.236", {}},
                       {"ROUND(-1.2355 TO 3)", "-1.236", {}},
                       {"TRUNCATE(1.2399 TO 2)", "1.23", {}},
                       {"TRUNCATE(-1.2399 TO 2)", "-1.23", {}},
                       {"TRUNCATE(y)", "-2", {{"U", "y", "-2.9"}}},
                       {"TRUNCATE(y TO 1)", "2.9", {{"U", "y", "2.99"}}},
                       {"TRUNCATE(j TO 1)", "123", {{"T", "j", "123"}}},
                   });
}

// In the second group y counts as 0, so COS and EXP give 1 and POWER(y, 2) gives 0. LN(y) is still
// NULL there, but for another reason: LN(0) is a caught domain error.
TEST(NumericFunctions, NullArguments) {
    // A nullptr value sets the column to NULL, which is different from the text "0".
    const std::vector<TEvalSetting> nullY = {{"U", "y", nullptr}};
    RunCases(true, {
                       {"ACOS(y)", "NULL", nullY},
                       {"SQRT(y)", "NULL", nullY},
                       {"POWER(y, 2)", "NULL", nullY},
                       {"POWER(2, y)", "NULL", nullY},
                       {"ATAN2(y, 1)", "NULL", nullY},
                       {"ABS(y)", "NULL", nullY},
                       {"CEILING(y)", "NULL", nullY},
                       {"SIGN(y)", "NULL", nullY},
                       {"ROUND(y TO 1)", "NULL", nullY},
                       // Only x is tested: a NULL count of decimals reads as 0.
                       {"ROUND(2.75 TO a)", "3", {{"T", "a", nullptr}}},
                   });
    // Without the standard rules a NULL reads as 0.
    RunCases(false, {
                        {"COS(y)", "1", nullY},
                        {"POWER(y, 2)", "0", nullY},
                        {"ABS(y)", "0", nullY},
                        {"SIGN(y)", "0", nullY},
                        {"EXP(y)", "1", nullY},
                        {"LN(y)", "NULL", nullY},
                    });
}

TEST(NumericFunctions, RandomNumbers) {
    // RAND(n) draws a whole number from 0 to n - 1, so RAND(1) can only be 0. Zero and negative
    // limits give 0 as well, which lets these rows expect a fixed text.
    RunCases(true, {
                       {"RAND(0)", "0", {}},
                       {"RAND(-5)", "0", {}},
                       {"RAND(1)", "0", {}},
                   });
    {
        EvalFixture f(true);
        // Compiled once and evaluated 50 times, so the draws come from the same expression.
        ASSERT_EQ(f.Compile("RAND(10)"), "ok");
        for (int i = 0; i < 50; ++i) {
            f.Evaluate();
            const double r = f.Result().GetAsFloat();
            EXPECT_GE(r, 0.0);
            EXPECT_LE(r, 9.0);
            // A whole number equals its own floor; a fraction such as 3.4 would fail here.
            EXPECT_EQ(r, std::floor(r));
        }
    }
    // The call is accepted with and without parentheses, and both forms give a fraction from 0 up
    // to but not including 1.
    for (const char* text : {"RAND()", "RAND"}) {
        SCOPED_TRACE(text);
        EvalFixture f(true);
        ASSERT_EQ(f.Compile(text), "ok");
        bool varied = false;
        f.Evaluate();
        const double first = f.Result().GetAsFloat();
        for (int i = 0; i < 50; ++i) {
            f.Evaluate();
            const double r = f.Result().GetAsFloat();
            EXPECT_GE(r, 0.0);
            EXPECT_LT(r, 1.0);
            // Two equal draws are allowed. The test fails only if all 50 repeat the first one, as
            // a constant folded at compile time would.
            varied = varied || r != first;
        }
        EXPECT_TRUE(varied);
    }
}

// The result value is reused for every row: a row whose computation fails
// or is NULL must not show the previous row's number.
TEST(NumericFunctions, EachRowGetsItsOwnResult) {
    // One compiled expression serves four rows, and the column is set before each evaluation. The
    // two NULLs arise differently: ACOS(2) is a caught domain error, while the third row has a
    // NULL argument. The last row repeats the first, ACOS(1) = 0, to show that an earlier NULL
    // does not stick.
    EvalFixture f(true);
    f.Expr.DefaultTable = "U";
    ASSERT_EQ(f.Compile("ACOS(y)"), "ok");
    f.Evaluator.SetColumn("U", "y", "1");
    EXPECT_EQ(f.Evaluate(), "0");
    f.Evaluator.SetColumn("U", "y", "2");
    EXPECT_EQ(f.Evaluate(), "NULL");
    f.Evaluator.SetColumn("U", "y", nullptr);
    EXPECT_EQ(f.Evaluate(), "NULL");
    f.Evaluator.SetColumn("U", "y", "1");
    EXPECT_EQ(f.Evaluate(), "0");
}

}  // namespace
}  // namespace numfuncs_test
}  // namespace dbengine
