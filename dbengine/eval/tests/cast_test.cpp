// CAST: conversions, cut lengths, and the text formats of dates, times,
// decimals and Booleans.
#include <gtest/gtest.h>

#include "dbengine/eval/tests/eval_fixture.h"

namespace dbengine {
namespace cast_test {
namespace {

// One row of a test table: the SQL text and the exact string Eval must return. Null comes back as
// "NULL" and a failure as "error" plus its code, so one table can hold values, nulls and errors
// together.
struct Case {
    const char* Text;
    const char* Expected;
};

TEST(Cast, ConversionsAndFormats) {
    // The Boolean literals apply to h, which holds TRUE, but leave the 1 in a as it is. DECIMAL
    // CHAR swaps the separator only in the text, so 3.5 becomes 3,5.
    const Case cases[] = {
        {"CAST('abcdef' AS VARCHAR(3))", "abc"},
        {"CAST('abcdef' AS VARCHAR)", "abcdef"},
        {"CAST('42' AS INTEGER) + 1", "43"},
        {"CAST(d AS VARCHAR(20))", "2024-03-07"},
        {"CAST(d AS VARCHAR(20) DATE FORMAT 'dd/mm/yyyy')", "07/03/2024"},
        {"CAST(g AS VARCHAR(30) DATE FORMAT 'mm/dd/yyyy' TIME FORMAT 'hh:mm')", "05/06/2024 13:45"},
        {"CAST(h AS VARCHAR(5) BOOLEAN TRUE LITERAL 'Y' FALSE LITERAL 'N')", "Y"},
        {"CAST(a AS VARCHAR(5) BOOLEAN TRUE LITERAL 'Y' FALSE LITERAL 'N')", "1"},
        {"CAST(c AS VARCHAR(10) DECIMAL CHAR ',')", "3,5"},
        {"CAST('abc' AS INTEGER)", "error 1011"},
        {"CAST(d AS VARCHAR(20) DATE FORMAT 'qq')", "error 1400"},
        {"CAST(i AS VARCHAR(10))", "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // A new fixture for each case keeps columns and error state from leaking into the next.
        // Column i is not set here, and the last case expects it to read as NULL.
        EvalFixture f(true);
        f.Evaluator.SetColumn("T", "d", "2024-03-07");
        f.Evaluator.SetColumn("T", "g", "2024-05-06 13:45:00");
        f.Evaluator.SetColumn("T", "h", "TRUE");
        f.Evaluator.SetColumn("T", "a", "1");
        f.Evaluator.SetColumn("T", "c", "3.5");
        EXPECT_EQ(f.Eval(c.Text), c.Expected);
    }
}

// The n part writes a 12-hour clock with the AM or PM text: midnight is
// 12 AM, noon 12 PM.
TEST(Cast, TwelveHourTimeFormats) {
    // 13:05 becomes hour 1, which hh pads to 01, while h and m write 1:2 without padding. AM
    // LITERAL and PM LITERAL replace the default texts, and a doubled n is rejected.
    const Case cases[] = {
        {"CAST(TIME '13:05' AS VARCHAR(20) TIME FORMAT 'hh:mm n')", "01:05 PM"},
        {"CAST(TIME '00:05' AS VARCHAR(20) TIME FORMAT 'hh:mm n')", "12:05 AM"},
        {"CAST(TIME '12:00' AS VARCHAR(20) TIME FORMAT 'hh:mm n')", "12:00 PM"},
        {"CAST(TIME '11:59' AS VARCHAR(20) TIME FORMAT 'h:mm n')", "11:59 AM"},
        {"CAST(TIME '01:02' AS VARCHAR(20) TIME FORMAT 'h:m n')", "1:2 AM"},
        {"CAST(TIME '23:59:58' AS VARCHAR(20) TIME FORMAT 'hh:mm:ss n' AM LITERAL 'vorm.' PM "
         "LITERAL 'nachm.')",
         "11:59:58 nachm."},
        {"CAST(TIME '09:00' AS VARCHAR(20) TIME FORMAT 'hh:mm n' AM LITERAL 'vorm.' PM LITERAL "
         "'nachm.')",
         "09:00 vorm."},
        {"CAST(TIMESTAMP '2024-05-06 00:30' AS VARCHAR(30) DATE FORMAT 'dd/mm/yyyy' TIME FORMAT "
         "'hh:mm n')",
         "06/05/2024 12:30 AM"},
        {"CAST(TIME '13:05' AS VARCHAR(20) TIME FORMAT 'hh:mm nn')", "error 1400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EvalFixture f(true);
        EXPECT_EQ(f.Eval(c.Text), c.Expected);
    }
    // The table compares only the short error code, so the failing case is run again here to check
    // the full text. LastMessage must be read after Eval.
    EvalFixture f(true);
    EXPECT_EQ(f.Eval("CAST(TIME '13:05' AS VARCHAR(20) TIME FORMAT 'hh:mm nn')"), "error 1400");
    EXPECT_EQ(f.LastMessage,
              "Brevantix Error #1400 Error in the format string hh:mm nn (Invalid 12-hour (a) "
              "component)");
}

TEST(Cast, NullWithoutStandardFormatsTheEmptyDatum) {
    // Neither fixture sets c. With the flag false the cast formats the null as decimal zero; with
    // it true the null is kept.
    EvalFixture f(false);
    EXPECT_EQ(f.Eval("CAST(c AS VARCHAR(10) DECIMAL CHAR ',')"), "0");
    EvalFixture g(true);
    EXPECT_EQ(g.Eval("CAST(c AS VARCHAR(10) DECIMAL CHAR ',')"), "NULL");
}

}  // namespace
}  // namespace cast_test
}  // namespace dbengine
