// Text functions: parts of texts, searching, trimming, case mapping,
// repeating, replacing and quoting, with the NULL rules of both modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/eval/tests/eval_fixture.h"

namespace dbengine {
namespace strfuncs_test {
namespace {

using Case = TEvalCase;

// Passes the rows on to RunEvalCases with Standard as the NULL mode. Expected texts are compared
// exactly, so trailing blanks count and an empty text differs from "NULL".
void RunCases(bool Standard, const std::vector<Case>& Cases) {
    RunEvalCases(Standard, Cases);
}

TEST(StringFunctions, PartsOfTexts) {
    // Positions count from 1. A start before the text is moved to its first character without
    // using up the count, so FROM -4 FOR 2 still gives two characters. A start past the end or a
    // negative count gives an empty text, and too large a count gives what is there. Column e is
    // padded with blanks to 5 characters, hence "bc  " and a length of 5 for "abc"; column b keeps
    // its own length.
    RunCases(true, {
                       {"SUBSTRING('abcdef' FROM 3)", "cdef", {}},
                       {"SUBSTRING('abcdef' FROM 3 FOR 0)", "", {}},
                       {"SUBSTRING('abcdef' FROM 9)", "", {}},
                       {"SUBSTRING('abcdef' FROM 2 FOR 3)", "bcd", {}},
                       {"SUBSTRING('abcdef' FROM 0 FOR 2)", "ab", {}},
                       {"SUBSTRING('abcdef' FROM -4 FOR 2)", "ab", {}},
                       {"SUBSTRING('abcdef' FROM 5 FOR 10)", "ef", {}},
                       {"SUBSTRING('abcdef' FROM 2 FOR -1)", "", {}},
                       {"SUBSTRING(e FROM 2)", "bc  ", {{"T", "e", "abc"}}},
                       {"LEFT('abcdef', 2)", "ab", {}},
                       {"LEFT('abc', -1)", "", {}},
                       {"LEFT('abc', 5)", "abc", {}},
                       {"RIGHT('abcdef', 2)", "ef", {}},
                       {"RIGHT('abc', 5)", "abc", {}},
                       {"RIGHT('abc', -2)", "", {}},
                       {"LENGTH('abcd')", "4", {}},
                       {"LENGTH('')", "0", {}},
                       {"LENGTH(e)", "5", {{"T", "e", "abc"}}},
                       {"LENGTH(b)", "7", {{"T", "b", "abc def"}}},
                       {"LENGTH(k)", "4", {{"T", "k", "text"}}},
                       {"CONCAT('abc', 'def')", "abcdef", {}},
                       {"CONCAT(b, '!')", "hi!", {{"T", "b", "hi"}}},
                   });
}

TEST(StringFunctions, SearchingAndReplacing) {
    // POSITION gives the first match counted from 1, or 0 for none, and case matters. OCCURS
    // counts matches that do not overlap: 'aa' is found twice in 'aaaa', not three times. REPLACE
    // does not search the text it has just inserted, or turning 'b' into 'bb' would never end.
    RunCases(true, {
                       {"POSITION('b' IN 'abcb')", "2", {}},
                       {"POSITION('cb' IN 'abcb')", "3", {}},
                       {"POSITION('z' IN 'abcb')", "0", {}},
                       {"POSITION('B' IN 'abcb')", "0", {}},
                       {"OCCURS('b' IN 'abcb')", "2", {}},
                       {"OCCURS('aa' IN 'aaaa')", "2", {}},
                       {"OCCURS('z' IN 'aaaa')", "0", {}},
                       {"REPLACE('A' WITH 'x' IN 'aAa')", "axa", {}},
                       {"REPLACE('ab' WITH '' IN 'abcabc')", "cc", {}},
                       {"REPLACE('b' WITH 'bb' IN 'abc')", "abbc", {}},
                       {"REPEAT('ab' FOR 3)", "ababab", {}},
                       {"REPEAT('ab' FOR 0)", "", {}},
                       {"REPEAT('ab' FOR -2)", "", {}},
                   });
}

TEST(StringFunctions, TrimmingCaseAndQuoting) {
    // TRIM removes a whole run of the character at the chosen ends and leaves inner ones alone.
    // The bytes E9 and C9 are the small and capital e with acute accent in Latin-1, so case
    // mapping reaches past ASCII. A C++ hex escape swallows any hex digits that follow it; here a
    // quote ends it. QUOTEDSTR wraps the text in the quote character, by default a single quote,
    // and doubles those inside.
    RunCases(true, {
                       {"TRIM(BOTH 'x' FROM 'xxabxx')", "ab", {}},
                       {"TRIM(LEADING 'x' FROM 'xxabxx')", "abxx", {}},
                       {"TRIM(TRAILING 'x' FROM 'xxabxx')", "xxab", {}},
                       {"TRIM(BOTH ' ' FROM '  a b  ')", "a b", {}},
                       {"UPPER('abc\xe9')", "ABC\xc9", {}},
                       {"LOWER('ABC\xc9')", "abc\xe9", {}},
                       {"QUOTEDSTR('O''Neil')", "'O''Neil'", {}},
                       {"QUOTEDSTR('say \"hi\"', '\"')", "\"say \"\"hi\"\"\"", {}},
                       {"QUOTEDSTR('')", "''", {}},
                   });
}

// Functions that return text give NULL for a NULL text, whichever argument it is. LENGTH, POSITION
// and OCCURS return a number and give 0 instead, even in this mode.
TEST(StringFunctions, NullsWithStandardBehavior) {
    const std::vector<TEvalSetting> nullB = {{"T", "b", nullptr}};
    RunCases(true, {
                       {"CONCAT('abc', b)", "NULL", nullB},
                       {"CONCAT(b, 'abc')", "NULL", nullB},
                       {"LENGTH(b)", "0", nullB},
                       {"LEFT(b, 2)", "NULL", nullB},
                       {"RIGHT(b, 2)", "NULL", nullB},
                       {"SUBSTRING(b FROM 2)", "NULL", nullB},
                       {"UPPER(b)", "NULL", nullB},
                       {"LOWER(b)", "NULL", nullB},
                       {"TRIM(BOTH 'x' FROM b)", "NULL", nullB},
                       {"POSITION('a' IN b)", "0", nullB},
                       {"OCCURS('a' IN b)", "0", nullB},
                       {"POSITION(b IN 'abc')", "0", nullB},
                       {"REPEAT(b FOR 2)", "NULL", nullB},
                       {"REPLACE(b WITH 'x' IN 'abc')", "NULL", nullB},
                       {"REPLACE('a' WITH b IN 'abc')", "NULL", nullB},
                       {"REPLACE('a' WITH 'x' IN b)", "NULL", nullB},
                       {"QUOTEDSTR(b)", "NULL", nullB},
                       // A NULL count reads as 0 in both modes.
                       {"LEFT('abc', a)", "", {{"T", "a", nullptr}}},
                       {"SUBSTRING('abc' FROM a)", "abc", {{"T", "a", nullptr}}},
                       {"REPEAT('abc' FOR a)", "", {{"T", "a", nullptr}}},
                   });
}

// Here a NULL text takes part as an empty one. Searching for it finds nothing, so POSITION gives 0
// and REPLACE leaves 'abc' alone, while putting it in place of 'b' deletes the letter and gives
// "ac". Results that were NULL under the standard rules become an empty text.
TEST(StringFunctions, NullsWithoutStandardBehavior) {
    const std::vector<TEvalSetting> nullB = {{"T", "b", nullptr}};
    RunCases(false, {
                        {"CONCAT('abc', b)", "abc", nullB},
                        {"LENGTH(b)", "0", nullB},
                        {"LEFT(b, 2)", "", nullB},
                        {"UPPER(b)", "", nullB},
                        {"POSITION('a' IN b)", "0", nullB},
                        {"POSITION(b IN 'abc')", "0", nullB},
                        {"REPLACE(b WITH 'x' IN 'abc')", "abc", nullB},
                        {"REPLACE('b' WITH b IN 'abc')", "ac", nullB},
                        {"QUOTEDSTR(b)", "''", nullB},
                        {"LEFT('abc', a)", "", {{"T", "a", nullptr}}},
                    });
}

// A result value is reused for every row: a NULL row must not show the
// previous row's text.
TEST(StringFunctions, EachRowGetsItsOwnResult) {
    EvalFixture f(true);
    // Compiling comes first, before the column has a value; each Evaluate then reads whatever
    // SetColumn stored last.
    ASSERT_EQ(f.Compile("LEFT(b, 2)"), "ok");
    f.Evaluator.SetColumn("T", "b", "hello");
    EXPECT_EQ(f.Evaluate(), "he");
    f.Evaluator.SetColumn("T", "b", nullptr);
    EXPECT_EQ(f.Evaluate(), "NULL");
    // A text after the NULL row shows that the NULL state is cleared again, not just that the old
    // text is hidden.
    f.Evaluator.SetColumn("T", "b", "world");
    EXPECT_EQ(f.Evaluate(), "wo");
}

TEST(StringFunctions, CurrentGuidIsNewOnEveryEvaluation) {
    EvalFixture f(true);
    // Both values come from one compiled expression, so a GUID fixed at compile time would make
    // them equal and fail.
    ASSERT_EQ(f.Compile("CURRENT_GUID"), "ok");
    const std::string first = f.Evaluate();
    const std::string second = f.Evaluate();
    EXPECT_NE(first, second);
    for (const std::string& g : {first, second}) {
        // 38 characters are 32 hex digits, four hyphens and two braces. This is an ASSERT because
        // the checks below index into the text and need it to be long enough.
        ASSERT_EQ(g.size(), 38u);
        EXPECT_EQ(g.front(), '{');
        EXPECT_EQ(g.back(), '}');
        // The opening brace is at index 0 and the groups have 8, 4, 4, 4 and 12 digits, which puts
        // the hyphens at 9, 14, 19 and 24.
        for (size_t i : {9u, 14u, 19u, 24u}) EXPECT_EQ(g[i], '-');
    }
}

// Declared lengths up to 2,147,483,647 are taken without reserving them; a
// result text too long for a value is refused with the range error.
TEST(StringFunctions, LongestDeclaredLengths) {
    // REPEAT('ab' FOR 2000000000) would need 4,000,000,000 characters, more than a signed 32-bit
    // length can express, so the size has to be checked before any text is built. An empty text
    // repeated any number of times stays empty and is accepted. VARCHAR holds just the two
    // characters given, whereas CHAR is filled up to its declared length, as the length of 1000000
    // shows.
    RunCases(true, {
                       {"CAST('ab' AS VARCHAR(2147483647))", "ab", {}},
                       {"CAST('ab' AS VARCHAR(2147483647)) || 'x'", "abx", {}},
                       {"CAST(b AS VARCHAR(2147483647))", "abc", {{"T", "b", "abc"}}},
                       {"LEFT('x', 2147483646)", "x", {}},
                       {"LEFT('xyz', 2147483647)", "xyz", {}},
                       {"RIGHT('xyz', 2147483647)", "xyz", {}},
                       {"REPEAT('ab' FOR 2000000000)", "error 1011", {}},
                       {"REPEAT('a' FOR 2147483647)", "error 1011", {}},
                       {"REPEAT('' FOR 2147483647)", "", {}},
                       {"REPEAT('ab' FOR 3)", "ababab", {}},
                       // A fixed length is held in full: 2 GB is more than a value holds.
                       {"CAST('ab' AS CHAR(2147483647))", "error 1011", {}},
                       {"LENGTH(CAST('ab' AS CHAR(1000000)))", "1000000", {}},
                   });
    EvalFixture g(true);
    EXPECT_EQ(g.Eval("CAST('ab' AS CHAR(2147483647))"), "error 1011");
    // For the cast, the value in the message is the declared length and the type named is Char.
    EXPECT_EQ(g.LastMessage,
              "Brevantix Error #1011 An error occurred with the value 2147483647 (The value is out "
              "of the range of permissible values for the Char type)");
    EvalFixture f(true);
    EXPECT_EQ(f.Eval("REPEAT('ab' FOR 2000000000)"), "error 1011");
    // For REPEAT, the message shows the call itself with its argument values filled in, without
    // quotes around ab, and names the type VarChar.
    EXPECT_EQ(f.LastMessage,
              "Brevantix Error #1011 An error occurred with the value REPEAT(ab FOR 2000000000) "
              "(The value is out of the range of permissible values for the VarChar type)");
}

}  // namespace
}  // namespace strfuncs_test
}  // namespace dbengine
