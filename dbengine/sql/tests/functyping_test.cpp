// Built-in function typing: argument checks, "?" defaults and result types of
// function calls, compiled through the compile road over the fixture's table.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {
namespace functyping_test {
namespace {

// The rows include aggregate calls such as SUM(a) as well as COUNT(*), so ppAggregates and
// ppWildcard are set for every row alike.
constexpr ParsePermissions kFlags =
    ppAggregates | ppWildcard | ppSchemaQualifier | ppTableQualifier;

struct Case {
    const char* text;
    const char* outcome;  // "ok" or the error's start
    // Compared with the root of the compiled tree when the row compiles. Refused rows hold zeros
    // here that nothing reads.
    int32_t dataType, subType, length;
};

TEST(FunctionTyping, ResultTypesAndRefusals) {
    // Lengths follow the arguments: e has length 5, so REPEAT(e, 3) gives 3 * 5 = 15 and CONCAT(e
    // WITH e) gives 5 + 5 = 10. A literal count sets the length itself, as in LEFT(e, 2), while a
    // column as the count leaves SUBSTRING at the 20 of b. Error positions are line:column from 1,
    // so LOWER(a) is refused at 1:7, where its argument starts.
    const Case kCases[] = {
        {"SUBSTRING(e FROM 2 FOR 3)", "ok", 1, 0, 3},
        {"SUBSTRING(b FROM 2 FOR a)", "ok", 1, 0, 20},
        {"LEFT(e, 2)", "ok", 1, 0, 2},
        {"REPEAT(e, 3)", "ok", 1, 0, 15},
        {"CONCAT(e WITH e)", "ok", 1, 130, 10},
        {"UPPER(e)", "ok", 1, 130, 5},
        {"LENGTH(f)", "ok", 6, 0, 0},
        {"SUM(i)", "ok", 6, 0, 0},
        {"SUM(a)", "ok", 7, 0, 0},
        {"SUM(c)", "ok", 9, 0, 0},
        {"AVG(a)", "ok", 6, 0, 0},
        {"COUNT(*)", "ok", 6, 0, 0},
        {"LIST(b)", "ok", 3, 150, 0},
        {"ABS(c)", "ok", 9, 0, 0},
        {"SQRT(a)", "ok", 8, 0, 0},
        {"FLOOR(h)", "error 700 at 1:7: Expected SmallInt", 0, 0, 0},
        {"CEILING(c)", "ok", 6, 0, 0},
        {"EXTRACT(HOUR FROM INTERVAL '1 2:03' DAY TO MINUTE)", "ok", 6, 0, 0},
        {"EXTRACT(HOUR FROM d)", "error 700 at 1:19: Expected Time, Timestamp", 0, 0, 0},
        {"EXTRACT(DAY FROM INTERVAL '2' HOUR)", "error 700 at 1:18: Expected Date", 0, 0, 0},
        {"MAX(f)", "error 700 at 1:5: Expected Char, GUID, VarChar, Byte, VarByte, Boolean", 0, 0,
         0},
        {"TRIM(BOTH 'ab' FROM b)",
         "error 700 at 1:11: Invalid expression 'ab' found, only a single character allowed", 0, 0,
         0},
        {"QUOTEDSTR(b, '')",
         "error 700 at 1:14: Invalid expression '' found, only a single character allowed", 0, 0,
         0},
        {"COALESCE(a)",
         "error 700 at 1:1: Invalid expression COALESCE(\"a\") found, the COALESCE function must "
         "contain more than one argument",
         0, 0, 0},
        {"IF(a > 1 THEN 'x' ELSE b)", "ok", 1, 0, 20},
        {"IF(d THEN 1 ELSE 2)", "error 700 at 1:4: Expected Boolean", 0, 0, 0},
        {"LOWER(a)", "error 700 at 1:7: Expected Char, GUID, or VarChar", 0, 0, 0},
        {"POSITION('a' IN k)", "ok", 6, 0, 0},
        {"ROUND(c TO 1)", "ok", 9, 0, 0},
        {"STDDEV(d)", "error 700 at 1:8: Expected SmallInt", 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr e;
        e.Flags = kFlags;
        const std::string outcome = CompileOutcome(e, c.text);
        // Cutting the outcome to the expected length lets a row state just the beginning of a long
        // message; the full text is printed on a mismatch.
        EXPECT_EQ(outcome.substr(0, std::string(c.outcome).size()), c.outcome) << outcome;
        // A refused expression has no result type to check, so the tree is read after a successful
        // compile and not otherwise.
        if (outcome != "ok") continue;
        EXPECT_EQ(e.Tree->DataType, c.dataType);
        EXPECT_EQ(e.Tree->SubType, c.subType);
        EXPECT_EQ(e.Tree->Length, c.length);
    }
}

}  // namespace
}  // namespace functyping_test
}  // namespace dbengine
