// Operators: arithmetic with overflow and zero divisors, dates and
// intervals, comparisons, three-valued logic, BETWEEN, IN, LIKE, IS NULL
// and the CONTAINS word test, in both NULL modes.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/eval/tests/eval_fixture.h"

namespace dbengine {
namespace operators_test {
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

TEST(Operators, FloatOverflowIsAValueError) {
    // The result is checked once narrowed to a double: an extended value
    // beyond the double range never becomes an infinity.
    RunCases(true, {
                       {"1e308 * 10", "error 1011", {}},
                       {"1e300 / 1e-300", "error 1011", {}},
                       {"1e308 + 1e308", "error 1011", {}},
                       {"-1e308 - 1e308", "error 1011", {}},
                       {"y * y", "error 1011", {{"U", "y", "1e200"}}},
                       {"y * 2.5", "error 1011", {{"U", "y", "1e308"}}},
                       {"y / CAST(0.01 AS DECIMAL(5,2))", "error 1011", {{"U", "y", "1e308"}}},
                       {"y + CAST(1 AS DECIMAL(5,2))", "1E308", {{"U", "y", "1e308"}}},
                       {"CAST(1e308 * 10 AS VARCHAR(20))", "error 1011", {}},
                       {"1e308 + 1e307", "1.1E308", {}},
                       {"y * y", "1E200", {{"U", "y", "1e100"}}},
                   });
    EvalFixture f(true);
    EXPECT_EQ(f.Eval("1e308 * 10"), "error 1011");
    EXPECT_EQ(f.LastMessage,
              "Brevantix Error #1011 An error occurred with the value 1e+309 (The value is out "
              "of the range of permissible values for the Float type)");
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

// A NULL date plus an interval. Standard: NULL. Otherwise the date takes part
// as its empty datum, day 0, which is no calendar date: the sum is out of the
// Date range (1011), named by the day-0 text, as any unencodable date sum is.
TEST(Operators, NullDatePlusAnInterval) {
    RunCases(true, {
                       {"d + INTERVAL '1' MONTH", "NULL", {}},
                       {"d - INTERVAL '2' DAY", "NULL", {}},
                       {"g + INTERVAL '1' YEAR", "NULL", {}},
                   });
    struct Case {
        const char* text;
        const char* type;
    };
    const Case kCases[] = {
        {"d + INTERVAL '1' MONTH", "Date"},
        {"INTERVAL '1' MONTH + d", "Date"},
        {"g + INTERVAL '1' YEAR", "Timestamp"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EvalFixture f(false);
        f.Expr.DefaultTable = "T";
        EXPECT_EQ(f.Eval(c.text), "error 1011");
        EXPECT_NE(f.LastMessage.find(std::string("permissible values for the ") + c.type),
                  std::string::npos)
            << f.LastMessage;
    }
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
            {"INTERVAL '3' HOUR + TIME '10:00'", "13:00", {}},
            {"a + INTERVAL '3' MONTH", "5", {{"T", "a", "2"}}},
            {"a * INTERVAL '3' MONTH", "6", {{"T", "a", "2"}}},
            {"INTERVAL '3' MONTH * a", "6", {{"T", "a", "2"}}},
            {"INTERVAL '7' MONTH / a", "NULL", {{"T", "a", "0"}}},
            {"INTERVAL '7' MONTH MOD a", "1", {{"T", "a", "2"}}},
            {"-INTERVAL '7' MONTH", "-7", {}},
            {"(d - DATE '2024-01-01') MONTH", "1", {{"T", "d", "2024-02-15"}}},
        });
}

// Date - Date and Timestamp - Date, with the later value on either side.
TEST(Operators, DateDifferencesInBothOrders) {
    const std::vector<TEvalSetting> row = {{"T", "g", "2024-03-01 06:00:00"},
                                           {"T", "d", "2024-02-28"}};
    RunCases(true, {
                       {"d - DATE '2024-03-01'", "-2", row},
                       {"DATE '2024-03-01' - d", "2", row},
                       {"(d - DATE '2024-03-01') DAY", "-2", row},
                       {"(DATE '2024-03-01' - d) DAY", "2", row},
                       {"(d - DATE '2024-04-01') MONTH", "-2", row},
                       {"(DATE '2024-04-01' - d) MONTH", "2", row},
                       // A timestamp less a date: the two dates count.
                       {"(g - d) DAY", "2", row},
                       {"(g - d) HOUR", "48", row},
                       {"(g - d) MONTH", "1", row},
                       {"(TIMESTAMP '2024-02-27 23:00' - d) DAY", "-1", row},
                       // Without a qualifier the date counts as its midnight.
                       {"g - d", "2 6:00:00.0000", row},
                       {"TIMESTAMP '2024-02-27 18:00' - d", "-0 6:00:00.0000", row},
                       // A date less a timestamp is refused.
                       {"d - g", "error 700", row},
                       {"(d - g) DAY", "error 700", row},
                   });
}

// Decimal results are rounded half to even, as the processor stores them;
// ROUND rounds half away from zero.
TEST(Operators, DecimalTiesWhenRounding) {
    RunCases(true,
             {
                 {"CAST('0.0001' AS DECIMAL(19,4)) / 2", "0", {}},
                 {"CAST('0.0003' AS DECIMAL(19,4)) / 2", "0.0002", {}},
                 {"CAST('-0.0003' AS DECIMAL(19,4)) / 2", "-0.0002", {}},
                 {"CAST('0.0005' AS DECIMAL(19,4)) / 2", "0.0002", {}},
                 {"CAST('0.0005' AS DECIMAL(19,4)) * CAST('0.5' AS DECIMAL(19,4))", "0.0002", {}},
                 {"CAST('0.0015' AS DECIMAL(19,4)) * CAST('0.5' AS DECIMAL(19,4))", "0.0008", {}},
                 {"CAST('0.0001' AS DECIMAL(19,4)) * 0.5", "0.00005", {}},
                 {"CAST('0.00005' AS DECIMAL(19,4))", "0", {}},
                 {"CAST('0.00015' AS DECIMAL(19,4))", "0.0002", {}},
                 {"CAST('0.00025' AS DECIMAL(19,4))", "0.0002", {}},
                 {"ROUND(CAST('0.125' AS DECIMAL(19,4)) TO 2)", "0.13", {}},
                 {"ROUND(CAST('-0.125' AS DECIMAL(19,4)) TO 2)", "-0.13", {}},
                 {"ROUND(CAST('0.135' AS DECIMAL(19,4)) TO 2)", "0.14", {}},
             });
}

// Every comparison operator against a value below, equal to and above the
// operand, with the operand on either side, for each kind of operand.
TEST(Operators, ComparisonsOnEitherSideOfEquality) {
    struct Kind {
        const char* Operand;
        std::vector<TEvalSetting> Row;
        const char* Below;
        const char* Same;
        const char* Above;
    };
    const Kind kinds[] = {
        {"a", {{"T", "a", "3"}}, "2", "3", "4"},
        {"i", {{"T", "i", "-5"}}, "-6", "-5", "-4"},
        {"j", {{"T", "j", "9000000000"}}, "8999999999", "9000000000", "9000000001"},
        {"j", {{"T", "j", "3"}}, "2", "3", "4"},
        // Decimal with Float, with an integer and with a Decimal.
        {"c", {{"T", "c", "1.5"}}, "1.45", "1.5", "1.55"},
        {"c", {{"T", "c", "0.1"}}, "0.09999", "0.1", "0.10001"},
        {"c", {{"T", "c", "2"}}, "1", "2", "3"},
        {"c",
         {{"T", "c", "1.5"}},
         "CAST('1.49' AS DECIMAL(19,2))",
         "CAST('1.5' AS DECIMAL(19,4))",
         "CAST('1.51' AS DECIMAL(19,2))"},
        {"y", {{"U", "y", "1.5"}}, "1.4999", "1.5", "1.5001"},
        {"y",
         {{"U", "y", "1.5"}},
         "CAST('1.4999' AS DECIMAL(19,4))",
         "CAST('1.5' AS DECIMAL(19,4))",
         "CAST('1.5001' AS DECIMAL(19,4))"},
        {"b", {{"T", "b", "abc"}}, "'abb'", "'abc'", "'abd'"},
        {"d",
         {{"T", "d", "2024-02-28"}},
         "DATE '2024-02-27'",
         "DATE '2024-02-28'",
         "DATE '2024-02-29'"},
        {"g",
         {{"T", "g", "2024-05-06 13:45:00"}},
         "TIMESTAMP '2024-05-06 13:44:59'",
         "TIMESTAMP '2024-05-06 13:45:00'",
         "TIMESTAMP '2024-05-06 13:45:01'"},
        {"(d - DATE '2024-02-20') DAY",
         {{"T", "d", "2024-02-28"}},
         "INTERVAL '7' DAY",
         "INTERVAL '8' DAY",
         "INTERVAL '9' DAY"},
    };
    // The answers of =, <>, <, <=, >, >= for a left operand that is below,
    // equal to or above the right one.
    const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
    const char* const below[] = {"FALSE", "TRUE", "TRUE", "TRUE", "FALSE", "FALSE"};
    const char* const same[] = {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"};
    const char* const above[] = {"FALSE", "TRUE", "FALSE", "FALSE", "TRUE", "TRUE"};
    std::vector<Case> cases;
    std::vector<std::string> texts;  // owns the texts the cases point to
    texts.reserve(std::size(kinds) * 6 * 6);
    for (const Kind& k : kinds) {
        for (size_t o = 0; o < 6; ++o) {
            const std::string op = std::string(" ") + ops[o] + " ";
            const std::string operand = k.Operand;
            const std::pair<std::string, const char*> forms[] = {
                {operand + op + k.Below, above[o]}, {operand + op + k.Same, same[o]},
                {operand + op + k.Above, below[o]}, {k.Below + op + operand, below[o]},
                {k.Same + op + operand, same[o]},   {k.Above + op + operand, above[o]},
            };
            for (const auto& [text, expected] : forms) {
                texts.push_back(text);
                cases.push_back({texts.back().c_str(), expected, k.Row});
            }
        }
    }
    RunCases(true, cases);
    RunCases(true, {
                       {"b COLLATE ANSI_CI = 'ABC'", "TRUE", {{"T", "b", "abc"}}},
                       {"b COLLATE ANSI_CI <> 'ABC'", "FALSE", {{"T", "b", "abc"}}},
                       {"b COLLATE ANSI_CI <= 'ABC'", "TRUE", {{"T", "b", "abc"}}},
                       {"b COLLATE ANSI_CI > 'ABC'", "FALSE", {{"T", "b", "abc"}}},
                       {"b > 'ABC'", "TRUE", {{"T", "b", "abc"}}},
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

// The operand that must not be evaluated raises an error when it is, so
// evaluating it cannot go unnoticed; the same operand where it is needed
// shows that it does raise.
TEST(Operators, ShortCircuitLeavesRightUnevaluated) {
    for (bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "standard" : "not standard");
        RunCases(standard, {
                               {"a = 2 AND SQRT(-1) > 0", "FALSE", {{"T", "a", "1"}}},
                               {"a = 1 OR SQRT(-1) > 0", "TRUE", {{"T", "a", "1"}}},
                               {"a IN (1, SQRT(-1))", "TRUE", {{"T", "a", "1"}}},
                               {"a = 1 AND SQRT(-1) > 0", "error 1011", {{"T", "a", "1"}}},
                               {"a = 2 OR SQRT(-1) > 0", "error 1011", {{"T", "a", "1"}}},
                               {"a IN (2, SQRT(-1))", "error 1011", {{"T", "a", "1"}}},
                           });
    }
}

TEST(Operators, BetweenInAndIsNull) {
    RunCases(true, {
                       {"a BETWEEN 1 AND 5", "TRUE", {{"T", "a", "5"}}},
                       {"a BETWEEN 5 AND 1", "FALSE", {{"T", "a", "3"}}},
                       {"a NOT BETWEEN 1 AND 5", "TRUE", {{"T", "a", "6"}}},
                       {"a NOT BETWEEN 1 AND 5", "FALSE", {{"T", "a", "1"}}},
                       {"a BETWEEN 1 AND 5", "NULL", {}},
                       {"3 BETWEEN a AND 5", "NULL", {}},
                       // A NULL bound makes NOT BETWEEN NULL even where the
                       // other bound alone decides.
                       {"a NOT BETWEEN 5 AND i", "NULL", {{"T", "a", "3"}}},
                       {"a NOT BETWEEN i AND 2", "NULL", {{"T", "a", "3"}}},
                       {"a NOT BETWEEN 1 AND i", "NULL", {{"T", "a", "3"}}},
                       {"a NOT BETWEEN i AND 5", "NULL", {{"T", "a", "3"}}},
                       {"a BETWEEN i AND 5", "NULL", {{"T", "a", "3"}}},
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
                        // A NULL bound takes part as 0, which orders first.
                        {"a NOT BETWEEN 5 AND i", "TRUE", {{"T", "a", "3"}}},
                        {"a NOT BETWEEN i AND 2", "TRUE", {{"T", "a", "3"}}},
                        {"a NOT BETWEEN i AND 5", "FALSE", {{"T", "a", "3"}}},
                        {"a NOT BETWEEN 1 AND i", "TRUE", {{"T", "a", "3"}}},
                        {"a NOT BETWEEN 1 AND 5", "TRUE", {}},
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
                       // Words compare case-insensitively, as the text index
                       // holds them; stop words and short words are no words
                       // of the text in either case.
                       {"b CONTAINS 'THE'", "FALSE", {{"T", "b", "THE QUICK BROWN FOX"}}},
                       {"b CONTAINS 'the'", "FALSE", {{"T", "b", "the quick brown fox"}}},
                       // A stop word of the search text is dropped as well.
                       {"b CONTAINS 'The fox'", "TRUE", {{"T", "b", "the quick brown fox"}}},
                       {"b CONTAINS 'QUICK'", "TRUE", {{"T", "b", "THE QUICK BROWN FOX"}}},
                       {"b CONTAINS 'quick'", "TRUE", {{"T", "b", "THE QUICK BROWN FOX"}}},
                       {"b CONTAINS 'Quick BROWN'", "TRUE", {{"T", "b", "the quick brown fox"}}},
                       {"b CONTAINS 'QU*'", "TRUE", {{"T", "b", "the quick brown fox"}}},
                       {"b CONTAINS 'ox'", "FALSE", {{"T", "b", "the quick brown fox"}}},
                       {"b DOES NOT CONTAIN 'FOX'", "FALSE", {{"T", "b", "the quick brown fox"}}},
                       {"b CONTAINS 'brown'", "NULL", {}},
                   });
}

}  // namespace
}  // namespace operators_test
}  // namespace dbengine
