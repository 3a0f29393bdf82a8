// Type inference and type compatibility: result types of operators, CAST,
// literals and alternatives, and the refusals of bad operands, compiled
// through the compile road over the fixture's table T.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <string>

#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {
namespace typing_test {
namespace {

// Expressions with "?" markers, queries and row values.
constexpr ParsePermissions kFlags = ppDynamicParameters | ppQueries | ppSchemaQualifier |
                                    ppTableQualifier | ppContains | ppRowValues;

// An expression and the four values expected on the root token of its compiled tree, in the order
// data type, subtype, length and scale. The row {"c + a", 9, 0, 0, 2}, for example, expects data
// type 9 with no length and a scale of 2.
struct TypeCase {
    const char* text;
    int32_t dataType;
    int32_t subType;
    int32_t length;
    int32_t scale;
};

// Compiles each row in a fresh expression, so nothing carries over from one case to the next, and
// compares the root token alone, not the operands below it. StandardNulls is handed to the
// expression's constructor and selects how NULL operands are treated.
void ExpectTypes(const TypeCase* Cases, size_t N, bool StandardNulls = false) {
    for (size_t i = 0; i < N; ++i) {
        const TypeCase& c = Cases[i];
        SCOPED_TRACE(c.text);
        TestCompiledExpr e(StandardNulls);
        e.Flags = kFlags;
        // Compared as text, so a failure prints the compile error itself. The assertion leaves
        // this helper before the tree is read: the remaining rows of the table are then skipped,
        // but the calling test goes on.
        ASSERT_EQ(CompileOutcome(e, c.text), "ok");
        ASSERT_NE(e.Tree, nullptr);
        EXPECT_EQ(e.Tree->DataType, c.dataType);
        EXPECT_EQ(e.Tree->SubType, c.subType);
        EXPECT_EQ(e.Tree->Length, c.length);
        EXPECT_EQ(e.Tree->Scale, c.scale);
    }
}

// An expression and the full text its compilation must give: ok, or the error with its number, its
// position as line:column and its message. A change in the wording or order of a type list
// therefore breaks the matching rows.
struct ErrorCase {
    const char* text;
    const char* outcome;
};

// Compiles each case and compares its whole outcome; a failed compile leaves
// the expression uncompiled.
void ExpectErrors(const ErrorCase* Cases, size_t N, bool StandardNulls = false) {
    for (size_t i = 0; i < N; ++i) {
        const ErrorCase& c = Cases[i];
        SCOPED_TRACE(c.text);
        TestCompiledExpr e(StandardNulls);
        e.Flags = kFlags;
        // Kept in a variable because it is used twice: for the text comparison and to decide
        // whether Compiled must be false. These are EXPECT checks, so a mismatch does not stop the
        // rows after it.
        const std::string outcome = CompileOutcome(e, c.text);
        EXPECT_EQ(outcome, c.outcome);
        if (outcome != "ok") {
            EXPECT_FALSE(e.Compiled);
        }
    }
}

// Covers text, number and Boolean operators over the fixture's columns. The numbers can be read
// off the rows: 1 is text, 3 CLOB, 4 Boolean, 6 Integer, 7 BigInt, 8 Float and 9 Decimal.
TEST(TypingOperators, ResultTypesOfArithmetic) {
    // Concatenation adds the lengths: b holds 20 characters and e holds 5, so b + e expects 25,
    // and 'ab' + 'cd' expects 2 + 2 = 4. Subtype 130 marks fixed Char and appears just when both
    // sides are fixed columns; the two literals give subtype 0. A Decimal stays one beside an
    // Integer, but multiplying it by the literal 1.5 gives Float.
    const TypeCase kCases[] = {
        {"e + e", 1, 130, 10, 0},  // two fixed Char(5): fixed, lengths added
        {"b + e", 1, 0, 25, 0},    // VarChar with Char: variable
        {"'ab' + 'cd'", 1, 0, 4, 0}, {"b + k", 3, 150, 20, 0},  // Char and CLOB: a CLOB
        {"7 / 2", 8, 0, 0, 0},                                  // two integers divide to Float
        {"7 MOD 2", 6, 0, 0, 0},     {"j MOD a", 7, 0, 0, 0},   // BigInt MOD Integer
        {"i + i", 6, 0, 0, 0},                                  // two SmallInt give Integer
        {"a * j", 7, 0, 0, 0},       {"c + a", 9, 0, 0, 2},     // Decimal keeps the larger scale
        {"c * 1.5", 8, 0, 0, 0},     {"a / c", 9, 0, 0, 2},       {"-c", 9, 0, 0, 2},
        {"NOT h", 4, 0, 0, 0},       {"a > 1 AND h", 4, 0, 0, 0},
    };
    ExpectTypes(kCases, std::size(kCases));
}

// Here 10 is Date, 12 Timestamp, 13 a year-month interval and 14 a day-time interval. Adding a day
// or a month to a Date keeps it a Date, while adding an hour needs a time part and gives a
// Timestamp.
TEST(TypingOperators, ResultTypesOfDatesAndIntervals) {
    // For intervals the subtype tells which units are covered: a DAY has 128, and DAY plus HOUR
    // gives 192, the range that spans both. Multiplying or dividing by a number keeps the unit,
    // here 32 for MINUTE. Compare g - d, which expects 248, with (g - d) DAY, where the written
    // qualifier narrows the same difference to 128.
    const TypeCase kCases[] = {
        {"DATE '2020-01-01' + INTERVAL '1' DAY", 10, 0, 0, 0},
        {"DATE '2020-01-01' + INTERVAL '1' HOUR", 12, 0, 0, 0},
        {"d + INTERVAL '2' MONTH", 10, 0, 0, 0},
        {"d - d", 14, 128, 0, 0},
        {"g - d", 14, 248, 0, 0},
        {"TIME '10:00' - TIME '09:00'", 14, 120, 0, 0},
        {"INTERVAL '1' DAY + INTERVAL '2' HOUR", 14, 192, 0, 0},
        {"INTERVAL '1' YEAR + INTERVAL '2' MONTH", 13, 6, 0, 0},
        {"2 * INTERVAL '3' MINUTE", 14, 32, 0, 0},
        {"INTERVAL '3' MINUTE / 2", 14, 32, 0, 0},
        {"g + INTERVAL '1-02' YEAR TO MONTH", 12, 0, 0, 0},
        {"(g - d) DAY", 14, 128, 0, 0},  // keeps the qualifier the parser gave
    };
    ExpectTypes(kCases, std::size(kCases));
}

// Checks that a bad operand is refused with the list of types that would have fitted. The position
// is that of the blamed operand, not of the operator: h + 1 fails at column 1 because a Boolean
// takes no arithmetic at all, while a + 'x' fails at column 5 because the left side is fine and
// the right side does not match it.
TEST(TypingOperators, RefusedOperands) {
    // The expected list depends on the other operand. After INTERVAL '2' DAY it includes the
    // integer types, but after INTERVAL '1 2' DAY TO HOUR it does not, since an integer combines
    // with single-unit intervals. A row value is reported at its first member, so (1, 2) + 1 names
    // column 2 and not the bracket in column 1.
    const ErrorCase kCases[] = {
        {"h + 1",
         "error 700 at 1:1: Expected Char, GUID, VarChar, Byte, VarByte, CLOB, BLOB, "
         "SmallInt, Integer, BigInt, Float, Decimal, Date, Time, Timestamp, Interval Year, "
         "Interval Year To Month, Interval Month, Interval Day, Interval Day To Hour, Interval "
         "Day To Minute, Interval Day To Second, Interval Day To MSecond, Interval Hour, "
         "Interval Hour To Minute, Interval Hour To Second, Interval Hour To MSecond, Interval "
         "Minute, Interval Minute To Second, Interval Minute To MSecond, Interval Second, "
         "Interval Second To MSecond, or Interval MSecond expression but instead found \"h\""},
        {"a + 'x'",
         "error 700 at 1:5: Expected SmallInt, Integer, BigInt, Float, Decimal, Interval Year, "
         "Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression but instead found 'x'"},
        {"b + f", "error 700 at 1:5: Expected CLOB expression but instead found \"f\""},
        // A Timestamp adds intervals only: refused at the integer.
        {"d = g + 1",
         "error 700 at 1:9: Expected Interval Year, Interval Year To Month, Interval Month, "
         "Interval Day, Interval Day To Hour, Interval Day To Minute, Interval Day To Second, "
         "Interval Day To MSecond, Interval Hour, Interval Hour To Minute, Interval Hour To "
         "Second, Interval Hour To MSecond, Interval Minute, Interval Minute To Second, Interval "
         "Minute To MSecond, Interval Second, Interval Second To MSecond, or Interval MSecond "
         "expression but instead found 1"},
        {"d = g", "error 700 at 1:5: Expected Date expression but instead found \"g\""},
        {"a AND h", "error 700 at 1:1: Expected Boolean expression but instead found \"a\""},
        {"1.5 MOD 2",
         "error 700 at 1:1: Expected SmallInt, Integer, BigInt, Interval Year, Interval Month, "
         "Interval Day, Interval Hour, Interval Minute, Interval Second, or Interval MSecond "
         "expression but instead found 1.5"},
        {"TIME '10:00' + INTERVAL '1' DAY",
         "error 700 at 1:16: Expected Interval Hour, Interval Hour To Minute, Interval Hour To "
         "Second, Interval Hour To MSecond, Interval Minute, Interval Minute To Second, Interval "
         "Minute To MSecond, Interval Second, Interval Second To MSecond, or Interval MSecond "
         "expression but instead found INTERVAL '1' DAY"},
        // Interval and time forms the evaluator has no result for are refused
        // here rather than when evaluated: an interval times, over or MOD an
        // interval, an interval plus a Time unless a day-less day-time one,
        // and the difference of a Timestamp and a Time.
        {"INTERVAL '1' MONTH * INTERVAL '1' YEAR",
         "error 700 at 1:22: Expected SmallInt, Integer, or BigInt expression but instead found "
         "INTERVAL '1' YEAR"},
        {"INTERVAL '2' DAY / INTERVAL '3' HOUR",
         "error 700 at 1:20: Expected SmallInt, Integer, or BigInt expression but instead found "
         "INTERVAL '3' HOUR"},
        {"INTERVAL '1' YEAR MOD INTERVAL '1' MONTH",
         "error 700 at 1:23: Expected SmallInt, Integer, or BigInt expression but instead found "
         "INTERVAL '1' MONTH"},
        {"INTERVAL '7' SECOND MOD INTERVAL '7' SECOND",
         "error 700 at 1:25: Expected SmallInt, Integer, or BigInt expression but instead found "
         "INTERVAL '7' SECOND"},
        {"INTERVAL '1' MONTH + TIME '10:00'",
         "error 700 at 1:22: Expected SmallInt, Integer, BigInt, Date, Timestamp, Interval Year, "
         "Interval Year To Month, or Interval Month expression but instead found TIME '10:00'"},
        {"INTERVAL '2' DAY + TIME '10:00'",
         "error 700 at 1:20: Expected SmallInt, Integer, BigInt, Date, Timestamp, Interval Day, "
         "Interval Day To Hour, Interval Day To Minute, Interval Day To Second, Interval Day To "
         "MSecond, Interval Hour, Interval Hour To Minute, Interval Hour To Second, Interval Hour "
         "To MSecond, Interval Minute, Interval Minute To Second, Interval Minute To MSecond, "
         "Interval Second, Interval Second To MSecond, or Interval MSecond expression but instead "
         "found TIME '10:00'"},
        {"INTERVAL '1 2' DAY TO HOUR + TIME '10:00'",
         "error 700 at 1:30: Expected Date, Timestamp, Interval Day, Interval Day To Hour, "
         "Interval Day To Minute, Interval Day To Second, Interval Day To MSecond, Interval Hour, "
         "Interval Hour To Minute, Interval Hour To Second, Interval Hour To MSecond, Interval "
         "Minute, Interval Minute To Second, Interval Minute To MSecond, Interval Second, Interval "
         "Second To MSecond, or Interval MSecond expression but instead found TIME '10:00'"},
        {"(g - TIME '10:00') HOUR",
         "error 700 at 1:6: Expected Date or Timestamp expression but instead found TIME '10:00'"},
        {"-h",
         "error 700 at 1:2: Expected SmallInt, Integer, BigInt, Float, Decimal, Interval Year, "
         "Interval Year To Month, Interval Month, Interval Day, Interval Day To Hour, Interval "
         "Day To Minute, Interval Day To Second, Interval Day To MSecond, Interval Hour, "
         "Interval Hour To Minute, Interval Hour To Second, Interval Hour To MSecond, Interval "
         "Minute, Interval Minute To Second, Interval Minute To MSecond, Interval Second, "
         "Interval Second To MSecond, or Interval MSecond expression but instead found \"h\""},
        {"NOT a", "error 700 at 1:5: Expected Boolean expression but instead found \"a\""},
        {"(1, 2) + 1", "error 700 at 1:2: Invalid expression (1, 2) found, row values not allowed"},
    };
    ExpectErrors(kCases, std::size(kCases));
}

TEST(TypingOperators, NullLiteralOperands) {
    // Non-standard NULLs borrow the other operand's type for the check only.
    {
        // The false argument turns standard NULL handling off, which lets a = NULL compile as an
        // ordinary comparison with a Boolean result.
        TestCompiledExpr e(false);
        e.Flags = kFlags;
        ASSERT_EQ(CompileOutcome(e, "a = NULL"), "ok");
        EXPECT_EQ(e.Tree->DataType, static_cast<int32_t>(DATATYPE_BOOLEAN));
        // Column a is an Integer, so a type left behind on the literal by the check would show up
        // here.
        EXPECT_EQ(e.Tree->Right->DataType, static_cast<int32_t>(DATATYPE_NONE));
        EXPECT_EQ(e.Tree->Right->SubType, 0);
    }
    // Standard NULLs cannot be operands; a failed check still leaves the NULL
    // untyped.
    const ErrorCase kCases[] = {
        {"a = NULL",
         "error 700 at 1:5: Expected Boolean, SmallInt, Integer, BigInt, Float, Decimal, "
         "Interval Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval "
         "Second, or Interval MSecond expression but instead found NULL"},
        {"NULL IN (1, 2)",
         "error 700 at 1:1: Expected Char, GUID, VarChar, Byte, VarByte, "
         "CLOB, BLOB, Boolean, SmallInt, Integer, BigInt, Float, Decimal, Date, "
         "Time, Timestamp, Interval Year, Interval Year To Month, Interval "
         "Month, Interval Day, Interval Day To Hour, Interval Day To Minute, "
         "Interval Day To Second, Interval Day To MSecond, Interval Hour, "
         "Interval Hour To Minute, Interval Hour To Second, Interval Hour To "
         "MSecond, Interval Minute, Interval Minute To Second, Interval Minute "
         "To MSecond, Interval Second, Interval Second To MSecond, or Interval "
         "MSecond expression but instead found NULL"},
    };
    // The true argument switches to standard NULLs, under which the same a = NULL that compiled
    // above is refused. The error points at the NULL itself, on whichever side it stands: column 5
    // in the first case and column 1 in the second.
    ExpectErrors(kCases, std::size(kCases), true);
}

// Comparing two row values gives one Boolean for the whole row, whatever the member types are.
TEST(TypingOperators, RowValueComparisons) {
    const TypeCase kTypes[] = {{"(a, b) = (1, 'x')", 4, 0, 0, 0}};
    ExpectTypes(kTypes, std::size(kTypes));
    // The three refusals differ in kind: a wrong number of members, a single value beside a row
    // value, and a member of the wrong type. In (a, b) = (1, 2) the pair a and 1 passes, then b is
    // text and 2 is not, so the error lands on the 2 at column 14. In a = (1, 2) the single value
    // is blamed, not the row.
    const ErrorCase kCases[] = {
        {"(a, b) = (1, 2, 3)",
         "error 700 at 1:11: Invalid expression (1, 2, 3) found, invalid number of row value "
         "members specified"},
        {"a = (1, 2)", "error 700 at 1:1: Expected row value but instead found \"a\""},
        // Members are compared pair by pair.
        {"(a, b) = (1, 2)",
         "error 700 at 1:14: Expected Char, GUID, or VarChar expression but instead found 2"},
    };
    ExpectErrors(kCases, std::size(kCases));
}

// Validates the WHERE condition of a parsed query directly, so that "?"
// markers find their query: "ok" or the compile error as CompileOutcome
// words it.
std::string ValidateWhere(TestCompiledExpr& E, const std::string& Text) {
    E.Text = Text;
    // Parsing stands outside the try block, so an exception raised here reaches the test itself
    // and is not turned into an outcome text. The tree is stored in E, where the caller later
    // reads the parameters.
    E.Tree = E.Parse();
    // Has to come before ValidateToken, as it gives the validator the expression it works on.
    E.Validator.BeginValidate(&E);
    try {
        // Takes the WHERE clause out of the query and then the clause's first item, which is the
        // condition. The select list and the other clauses are not passed to the validator here.
        E.Validator.ValidateToken(ItemAt(ItemAt(E.Tree, kQueryWhere), kFirstItem));
    } catch (const EBVXException& e) {
        return ErrorOutcome(e);
    }
    return "ok";
}

// A marker has no type of its own and takes one from its surroundings. The tests validate a
// condition first and then look at the parameter definitions kept in the query, since validation
// is what fills in their types.
TEST(TypingParameters, InferredFromTheOtherOperand) {
    {
        TestCompiledExpr e;
        e.Flags = kFlags;
        // The three markers get their types from three sources: the 5 makes the first an Integer,
        // the literal 'ab' makes the second a Char, and NOT makes the third a Boolean although it
        // has no other operand.
        ASSERT_EQ(ValidateWhere(e, "SELECT a FROM T WHERE ? = 5 AND 'ab' = ? AND NOT ?"), "ok");
        TBVXExprToken* params = ItemAt(e.Tree, kQueryParameters);
        // Asserted, not just expected, because the lines below index Items and must not read past
        // the end. The definitions stand in the order of the markers in the text.
        ASSERT_EQ(params->Count, 3);
        EXPECT_EQ(params->Items[0]->DataType, static_cast<int32_t>(DATATYPE_INTEGER));
        // A character model gives its definition no length.
        EXPECT_EQ(params->Items[1]->DataType, static_cast<int32_t>(DATATYPE_CHAR));
        EXPECT_EQ(params->Items[1]->Length, 0);
        EXPECT_EQ(params->Items[2]->DataType, static_cast<int32_t>(DATATYPE_BOOLEAN));
    }
    {
        TestCompiledExpr e;
        e.Flags = kFlags;
        // Column c is a Decimal with scale 2, and the first bound of BETWEEN takes over both the
        // type and the scale. The LIKE pattern becomes a Char from the text column b.
        ASSERT_EQ(ValidateWhere(e, "SELECT a FROM T WHERE c BETWEEN ? AND ? AND b LIKE ?"), "ok");
        TBVXExprToken* params = ItemAt(e.Tree, kQueryParameters);
        ASSERT_EQ(params->Count, 3);
        EXPECT_EQ(params->Items[0]->DataType, static_cast<int32_t>(DATATYPE_DECIMAL));
        EXPECT_EQ(params->Items[0]->Scale, 2);
        EXPECT_EQ(params->Items[2]->DataType, static_cast<int32_t>(DATATYPE_CHAR));
    }
    // The first four cases offer nothing to infer from: the other operands are markers too, or
    // there is none, as with the unary minus. When several markers are untyped the first one is
    // blamed, at column 23, right after the 22 characters up to and including the blank that
    // follows WHERE.
    const ErrorCase kCases[] = {
        {"SELECT a FROM T WHERE ? = ?",
         "error 700 at 1:23: Invalid expression ? found, dynamic parameter type cannot be "
         "inferred"},
        {"SELECT a FROM T WHERE -? > 1",
         "error 700 at 1:24: Invalid expression ? found, dynamic parameter type cannot be "
         "inferred"},
        {"SELECT a FROM T WHERE ? BETWEEN ? AND ?",
         "error 700 at 1:23: Invalid expression ? found, dynamic parameter type cannot be "
         "inferred"},
        {"SELECT a FROM T WHERE ? LIKE ?",
         "error 700 at 1:23: Invalid expression ? found, dynamic parameter type cannot be "
         "inferred"},
        // MOD gives the marker no type of its own: it must be typed already.
        {"SELECT a FROM T WHERE ? MOD 2 = 1",
         "error 700 at 1:23: Expected SmallInt, Integer, BigInt, Interval Year, Interval Month, "
         "Interval Day, Interval Hour, Interval Minute, Interval Second, or Interval MSecond "
         "expression but instead found ?"},
    };
    // Runs its own loop because ExpectErrors goes through CompileOutcome, while these cases need
    // ValidateWhere. Each case gets a new expression, so no parameter definitions carry over.
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr e;
        e.Flags = kFlags;
        EXPECT_EQ(ValidateWhere(e, c.text), c.outcome);
    }
}

// Mixes accepted and refused forms in one table, so that each rule is seen from both sides. LIKE
// needs text on the left, and a CLOB column counts as text; ESCAPE needs exactly one character, so
// '!' passes and '!!' does not.
TEST(TypingPredicates, LikeInBetweenContains) {
    // IN checks its list members against the left operand one at a time: 1 and 2 suit the Integer
    // a, and the error falls on 'x' at column 13. CONTAINS depends on the column and not just on
    // its type: b is accepted, the text column e is refused for lacking a suitable index, and a
    // literal is refused for not being a column.
    const ErrorCase kCases[] = {
        {"b LIKE 'a%'", "ok"},
        {"b LIKE 'a%' ESCAPE '!'", "ok"},
        {"b LIKE 'a%' ESCAPE '!!'",
         "error 700 at 1:20: Invalid expression '!!' found, only a single character allowed"},
        {"a LIKE 'x'",
         "error 700 at 1:1: Expected Char, GUID, VarChar, or CLOB expression but instead "
         "found \"a\""},
        {"k LIKE 'x%'", "ok"},
        {"a BETWEEN 1 AND 10", "ok"},
        {"a IN (1, 2, 'x')",
         "error 700 at 1:13: Expected Boolean, SmallInt, Integer, BigInt, Float, Decimal, "
         "Interval Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval "
         "Second, or Interval MSecond expression but instead found 'x'"},
        {"b CONTAINS 'word'", "ok"},
        {"e CONTAINS 'word'",
         "error 700 at 1:1: Invalid expression \"e\" found, CONTAINS or DOES NOT CONTAIN can only "
         "be "
         "used with a text-indexed column with a matching collation"},
        {"'x' CONTAINS 'word'",
         "error 700 at 1:1: Expected column name expression but instead found 'x'"},
    };
    ExpectErrors(kCases, std::size(kCases));
}

// A typed literal is checked for its content at compile time, so a month of 13 or an hour of 25 is
// an error before anything is evaluated. The position is that of the keyword, and the message
// repeats the whole literal.
TEST(TypingConstants, DateTimeAndIntervalTexts) {
    const ErrorCase kCases[] = {
        {"DATE '2020-01-31'", "ok"},
        {"DATE '2020-13-45'",
         "error 700 at 1:1: Expected Date expression but instead found DATE "
         "'2020-13-45'"},
        {"TIME '25:00'",
         "error 700 at 1:1: Expected Time expression but instead found TIME "
         "'25:00'"},
        {"INTERVAL 'x' YEAR",
         "error 700 at 1:1: Expected Interval Year, Interval Year To Month, or Interval Month "
         "expression but instead found INTERVAL 'x' YEAR"},
    };
    // Starts at the second row, so the count must shrink by one as well or the helper would read
    // past the end of the array.
    ExpectErrors(kCases + 1, std::size(kCases) - 1);
    // The valid first row is compiled on its own, with the expression's default flags instead of
    // kFlags, as a plain date literal uses none of the extra syntax.
    TestCompiledExpr e;
    EXPECT_EQ(CompileOutcome(e, kCases[0].text), "ok");
}

// The result takes its type from the target, whatever the source was; even CAST(NULL AS DATE) is a
// typed Date. Length is filled for text targets, such as 3 for CHAR(3) and a fixed 38 for GUID,
// and scale for DECIMAL(19,2), whose precision of 19 is not among the compared values.
TEST(TypingCast, TargetTypesAndRefusals) {
    const TypeCase kTypes[] = {
        {"CAST(a AS VARCHAR(20))", 1, 0, 20, 0},
        {"CAST(b AS CHAR(3))", 1, 130, 3, 0},
        {"CAST(b AS GUID)", 1, 140, 38, 0},
        {"CAST('1.25' AS DECIMAL(19,2))", 9, 0, 0, 2},
        {"CAST(d AS VARCHAR(20) DATE FORMAT 'yyyy-mm-dd')", 1, 0, 20, 0},
        {"CAST(NULL AS DATE)", 10, 0, 0, 0},
        {"CAST(5 AS INTERVAL DAY)", 14, 128, 0, 0},
    };
    ExpectTypes(kTypes, std::size(kTypes));
    // The position shows which part is at fault. A source that cannot be converted is reported at
    // column 6, just after the opening bracket, while a bad detail of the target is reported where
    // it stands: the 0 of CHAR(0) at column 16 and the empty decimal character at column 37.
    const ErrorCase kErrors[] = {
        {"CAST(TIME '10:00' AS VARCHAR(20) DATE FORMAT 'yyyy-mm-dd')",
         "error 700 at 1:6: Expected Date or Timestamp expression but instead found TIME "
         "'10:00'"},
        {"CAST(a AS CHAR(0))",
         "error 700 at 1:16: Invalid expression 0 found, an invalid length was specified"},
        // A Date casts to text only; a number to a single-unit interval only.
        {"CAST(d AS INTEGER)",
         "error 700 at 1:6: Expected Char, VarChar, Byte, VarByte, Boolean, SmallInt, Integer, "
         "BigInt, Float, Decimal, Interval Year, Interval Month, Interval Day, Interval Hour, "
         "Interval Minute, Interval Second, or Interval MSecond expression but instead found "
         "\"d\""},
        {"CAST(5 AS INTERVAL DAY TO HOUR)",
         "error 700 at 1:6: Expected Char, VarChar, Byte, VarByte, Interval Day, Interval Day To "
         "Hour, Interval Day To Minute, Interval Day To Second, Interval Day To MSecond, Interval "
         "Hour, Interval Hour To Minute, Interval Hour To Second, Interval Hour To MSecond, "
         "Interval Minute, Interval Minute To Second, Interval Minute To MSecond, Interval "
         "Second, Interval Second To MSecond, or Interval MSecond expression but instead found "
         "5"},
        {"CAST(1.5 AS VARCHAR(9) DECIMAL CHAR '')",
         "error 700 at 1:37: Invalid expression '' found, the decimal character cannot be empty"},
    };
    ExpectErrors(kErrors, std::size(kErrors));
}

// Alternatives share one result type wide enough for all of them. For text that is the longest
// length, not the sum: e with 5 and b with 20 give 20, where e + b would add them up. CASE follows
// the same rule as COALESCE for the same two columns.
TEST(TypingAlternatives, CommonTypeAndRefusals) {
    // A NULL among the alternatives adds no type, so COALESCE(NULL, a) is the Integer of a.
    // Decimal with the literal 1.5 becomes Float, as it does in multiplication.
    const TypeCase kTypes[] = {
        {"COALESCE(e, b)", 1, 0, 20, 0},    // fixed widened to VarChar, longer length
        {"COALESCE(i, a, j)", 7, 0, 0, 0},  // SmallInt widened to BigInt
        {"COALESCE(c, 1.5)", 8, 0, 0, 0},
        {"COALESCE(NULL, a)", 6, 0, 0, 0},
        {"CASE WHEN a > 1 THEN e ELSE b END", 1, 0, 20, 0},
    };
    ExpectTypes(kTypes, std::size(kTypes));
    // With nothing but NULLs there is no type to take, and the first NULL is reported. In the
    // second case NULL heads the list of accepted types, since an alternative may be NULL, and the
    // text 'a' is refused because the first alternative has made the result numeric.
    const ErrorCase kErrors[] = {
        {"COALESCE(NULL, NULL)",
         "error 700 at 1:10: Invalid expression NULL found, at least one of the result "
         "expressions must be non-NULL"},
        {"COALESCE(a, 'a')",
         "error 700 at 1:13: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, "
         "or Interval MSecond expression but instead found 'a'"},
    };
    ExpectErrors(kErrors, std::size(kErrors));
}

// Checks a finished expression against the type its surroundings ask for, as opposed to the
// operand checks above. The match need not be exact: a number may go into another number type, and
// a Date into a Timestamp.
TEST(TypingAssignable, ExpectedTypeOfAWholeExpression) {
    // Unlike in TypeCase, type and subType are the wanted target and go into the expression before
    // compiling; they are not values read from the result.
    struct Case {
        const char* text;
        int32_t type, subType;
        const char* outcome;
    };
    // Several pairs show that the direction or the exact subtype matters. Date d fits a Timestamp,
    // but Timestamp g does not fit a Date. The integer a fits the single-unit subtype 128, but not
    // 192, which spans two units. For target 240 an interval of one DAY is accepted and one of an
    // HOUR is refused, as the accepted intervals all begin with Day.
    const Case kCases[] = {
        {"a + 1", 9, 0, "ok"},  // an integer into a Decimal
        {"'x'", 6, 0,
         "error 700 at 1:1: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression but instead found 'x'"},
        {"k", 1, 0, "ok"},  // a CLOB into a Char
        // A BLOB into a Char: refused.
        {"f", 1, 0, "error 700 at 1:1: Expected CLOB expression but instead found \"f\""},
        {"b", 3, 150, "ok"},  // a Char into a CLOB
        {"INTERVAL '1' DAY", 14, 240, "ok"},
        {"INTERVAL '1' HOUR", 14, 240,
         "error 700 at 1:1: Expected NULL, Interval Day, Interval Day To Hour, Interval Day To "
         "Minute, Interval Day To Second, or Interval Day To MSecond expression but instead found "
         "INTERVAL '1' HOUR"},
        {"a", 14, 128, "ok"},  // an integer into a single-unit interval
        {"a", 14, 192,
         "error 700 at 1:1: Expected NULL, Interval Day, Interval Day To Hour, Interval Day To "
         "Minute, Interval Day To Second, or Interval Day To MSecond expression but instead found "
         "\"a\""},
        {"d", 12, 0, "ok"},
        {"g", 10, 0, "error 700 at 1:1: Expected NULL or Date expression but instead found \"g\""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr e;
        e.Flags = kFlags;
        // Both expected fields must be set before CompileOutcome runs, because the comparison with
        // the target is part of compiling. ExpectErrors has no place for them, hence the separate
        // loop.
        e.ExpectedDataType = c.type;
        e.ExpectedSubType = c.subType;
        EXPECT_EQ(CompileOutcome(e, c.text), c.outcome);
    }
}

}  // namespace
}  // namespace typing_test
}  // namespace dbengine
