// The SQL lexer: token classes, raw texts and values, line and column
// positions, look-ahead, and the parse errors with their positions.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dbengine/foundation/charsets.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/parser.h"

namespace dbengine {
namespace lexer_test {
namespace {

// What a holder was asked to raise.
struct RaisedParseError {
    std::string message;
    int32_t line;
    // Both positions count from 1. The column restarts on each line, so a word after two blanks on
    // the second line is at 2:3.
    int32_t column;
};

// A holder that raises what the parser hands it, as a compiled expression
// does, but in a form the tests read directly.
class RecordingExpr : public TBVXExpr {
  public:
    // Throwing here keeps control from going back to the parser, so its own error 700 is not
    // raised. RaisedParseError has no base class, so a handler for EBVXException would not catch
    // it.
    void RaiseError(const std::string& Message, int32_t Line, int32_t Column) override {
        throw RaisedParseError{Message, Line, Column};
    }
};

// A holder that names itself but raises nothing.
class SilentFilterExpr : public TBVXExpr {
  public:
    // RaiseError stays as inherited, so control returns to the parser, which raises error 700
    // itself and uses this text in the message.
    void GetDescription(std::string& Text) override { Text = "filter expression"; }
};

// Makes line feed and carriage return visible so that expected strings and traces stay on one
// line. Other bytes pass unchanged, including a backslash.
std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Every token as class:raw[=value]@line:column, the end token last.
std::string ScanAll(const std::string& Text) {
    RecordingExpr holder;
    TBVXExprParser p;
    // BeginScan already reads the first token, so the loop records the current token before it
    // calls NextToken.
    p.BeginScan(&holder, Text);
    std::string out;
    // The bound stops a scanner that does not reach the end token. The result would then lack its
    // final 0: entry and fail the comparison instead of hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
        if (!out.empty()) out += ' ';
        const std::string raw = p.GetTokenText();
        const std::string value = p.GetTokenValue();
        out += std::to_string(p.TokenClass) + ":" + Escaped(raw);
        // The value is printed when it differs from the raw text. The literal '' has an empty
        // value, so it prints as 3:''= with nothing after the sign.
        if (value != raw) out += "=" + Escaped(value);
        // TokenLine is the line the token starts on, even when a literal spans two lines. The end
        // token takes the position of the last character, not one past it: "x.y" ends at 1:3.
        out += "@" + std::to_string(p.TokenLine) + ":" + std::to_string(p.TokenColumn());
        if (p.TokenClass == TOKEN_END) break;
        p.NextToken();
    }
    return out;
}

// Class 0 is the end, 1 a plain word, 3 and 4 single- and double-quoted text, 5 a # with its
// digits, 6 a whole number, 7 a number with a point or exponent, and 8 a quoted text right after
// X. Any other character is a token whose class is its own code, such as 42 for the star.
TEST(Lexer, ScansTokensWithClassTextValueAndPosition) {
    struct Case {
        const char* text;
        const char* tokens;
    };
    // Numbers are read greedily and not checked. "12east" gives 12e and then ast, and "1e+-2"
    // gives 1e+, a minus and 2. "1.2.3" is one token, but a number that starts with a point ends
    // at the next point, so ".5.5" gives two. The X before a quoted text is in neither the raw
    // text nor the position, hence column 2 for X'0A1B'.
    const Case kCases[] = {
        {"", "0:@1:1"},
        {"   ", "0:@1:3"},
        {"  -- note\n /* more */ ", "0:@2:12"},
        {"a--", "1:a@1:1 0:@1:3"},
        {"SELECT * FROM t", "1:SELECT@1:1 42:*@1:8 1:FROM@1:10 1:t@1:15 0:@1:15"},
        {"'It''s'", "3:'It''s'=It's@1:1 0:@1:7"},
        {"'a' 'b'", "3:'a'=a@1:1 3:'b'=b@1:5 0:@1:7"},
        {"''", "3:''=@1:1 0:@1:2"},
        {"'one\ntwo' x", "3:'one\\ntwo'=one\\ntwo@1:1 1:x@2:6 0:@2:6"},
        {"\"a\"\"b\"", "4:\"a\"\"b\"=a\"b@1:1 0:@1:6"},
        {"\"a''b\"", "4:\"a''b\"=a'b@1:1 0:@1:6"},
        {"\"Order Lines\".x", "4:\"Order Lines\"=Order Lines@1:1 46:.@1:14 1:x@1:15 0:@1:15"},
        {"X'0A1B'", "8:'0A1B'=0A1B@1:2 0:@1:7"},
        {"x'ab\ncd'", "8:'ab\\ncd'=ab\\ncd@1:2 0:@2:3"},
        {"X 'AB'", "1:X@1:1 3:'AB'=AB@1:3 0:@1:6"},
        {"Xray", "1:Xray@1:1 0:@1:4"},
        {"X", "1:X@1:1 0:@1:1"},
        {"_a1 b_2", "1:_a1@1:1 1:b_2@1:5 0:@1:7"},
        {"\xE9t\xE9", "1:\xE9t\xE9@1:1 0:@1:3"},
        {"#13", "5:#13@1:1 0:@1:3"},
        {"#", "5:#@1:1 0:@1:1"},
        {"#1a", "5:#1@1:1 1:a@1:3 0:@1:3"},
        {"12", "6:12@1:1 0:@1:2"},
        {"12.5 .5", "7:12.5@1:1 7:.5@1:6 0:@1:7"},
        {"1e10 1E+10 1.5e-3", "7:1e10@1:1 7:1E+10@1:6 7:1.5e-3@1:12 0:@1:17"},
        {"12+3", "6:12@1:1 43:+@1:3 6:3@1:4 0:@1:4"},
        {"12east", "7:12e@1:1 1:ast@1:4 0:@1:6"},
        {"1.2.3", "7:1.2.3@1:1 0:@1:5"},
        {".5.5", "7:.5@1:1 7:.5@1:3 0:@1:4"},
        {".5e-2-1", "7:.5e-2@1:1 45:-@1:6 6:1@1:7 0:@1:7"},
        {"1e+-2", "7:1e+@1:1 45:-@1:4 6:2@1:5 0:@1:5"},
        {"12E", "7:12E@1:1 0:@1:3"},
        {"x.y", "1:x@1:1 46:.@1:2 1:y@1:3 0:@1:3"},
        {"a<>b", "1:a@1:1 60:<@1:2 62:>@1:3 1:b@1:4 0:@1:4"},
        {"(?,:;=/|[])",
         "40:(@1:1 63:?@1:2 44:,@1:3 58::@1:4 59:;@1:5 61:=@1:6 47:/@1:7 "
         "124:|@1:8 91:[@1:9 93:]@1:10 41:)@1:11 0:@1:11"},
        {"a@b", "1:a@1:1 64:@@1:2 1:b@1:3 0:@1:3"},
        {"a\r\nb\rc\nd", "1:a@1:1 1:b@2:1 1:c@3:1 1:d@4:1 0:@4:1"},
        {"a\n", "1:a@1:1 0:@2:1"},
        {"a\tb", "1:a@1:1 1:b@1:3 0:@1:3"},
        {"--x\ny", "1:y@2:1 0:@2:1"},
        {"/* a /* b */ c", "1:c@1:14 0:@1:14"},
        {"/**/x", "1:x@1:5 0:@1:5"},
        {"/*\n\n*/ x", "1:x@3:4 0:@3:4"},
        {"a - -1", "1:a@1:1 45:-@1:3 45:-@1:5 6:1@1:6 0:@1:6"},
        {"a/ *b", "1:a@1:1 47:/@1:2 42:*@1:4 1:b@1:5 0:@1:5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Escaped(c.text));
        EXPECT_EQ(ScanAll(c.text), c.tokens);
    }
    // A NUL byte inside the text is white space.
    EXPECT_EQ(ScanAll(std::string("a\0b", 3)), "1:a@1:1 1:b@1:3 0:@1:3");
}

// Single-quoted text and comments may run over several lines, so their error stands at the last
// character of the whole text. Double-quoted names must close on their own line, so their error
// stands at the line end character: in a "ab the name breaks off at column 6.
TEST(Lexer, UnterminatedTokensRaiseMissingAtTheEndOrLineEnd) {
    struct Case {
        const char* text;
        const char* message;
        int32_t line, column;
    };
    const Case kCases[] = {
        {"'abc", "Missing '", 1, 4},
        {"x 'ab\ncd", "Missing '", 2, 2},
        {"'ab\n", "Missing '", 2, 1},
        {"'It''", "Missing '", 1, 5},
        {"\"abc", "Missing \"", 1, 4},
        {"a \"ab\ncd\"", "Missing \"", 1, 6},
        {"\"ab\r\n\"", "Missing \"", 1, 4},
        {"X'0A", "Missing '", 1, 4},
        {"X'", "Missing '", 1, 2},
        {"/* abc", "Missing /", 1, 6},
        {"a /* \n\n x", "Missing /", 3, 2},
        {"/*/", "Missing /", 1, 3},
        {"a b /* c */ d /* e", "Missing /", 1, 18},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Escaped(c.text));
        RecordingExpr holder;
        TBVXExprParser p;
        try {
            // The first token is read here, so a text such as 'abc raises before the loop starts.
            // The call must therefore stay inside the try block.
            p.BeginScan(&holder, c.text);
            while (p.NextToken() != TOKEN_END) {
            }
            ADD_FAILURE() << "no error";
        } catch (const RaisedParseError& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.column, c.column);
        }
    }
}

// The current token decides the wording: at the end of the text the message says what is missing,
// elsewhere it quotes the token found. The % case checks that a percent sign in the token reaches
// the message unchanged.
TEST(Lexer, GrammarErrorsQuoteTheCurrentToken) {
    enum class Routine { ExpectedChar, Expected, Invalid };
    struct Case {
        const char* text;
        // Counts the NextToken calls after BeginScan, which already stands on token 0. In "SELECT
        // (1 + 2 FROM t" five steps pass the bracket, 1, the plus and 2 to reach FROM at column
        // 15.
        int tokensToSkip;
        Routine routine;
        const char* message;
        int32_t line, column;
    };
    const Case kCases[] = {
        {"SELECT (1 + 2 FROM t", 5, Routine::ExpectedChar, "Expected ) but instead found FROM", 1,
         15},
        {"SELECT (1 + 2", 5, Routine::ExpectedChar, "Missing )", 1, 13},
        {"SELECT *\n  x", 2, Routine::Expected, "Expected FROM but instead found x", 2, 3},
        {"SELECT *\n", 2, Routine::Expected, "Missing FROM", 2, 1},
        {"SELECT * FROM", 3, Routine::Expected, "Missing FROM", 1, 13},
        {"TRIM(x 'y')", 3, Routine::Expected, "Expected FROM but instead found 'y'", 1, 8},
        {"SUM(a)", 0, Routine::Invalid,
         "Invalid expression SUM found, aggregate functions not allowed", 1, 1},
        {"a %s b", 1, Routine::Invalid,
         "Invalid expression % found, aggregate functions not allowed", 1, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        RecordingExpr holder;
        TBVXExprParser p;
        p.BeginScan(&holder, c.text);
        for (int i = 0; i < c.tokensToSkip; ++i) p.NextToken();
        try {
            // No case needs a break, because each call leaves through the exception that the
            // recording holder throws.
            switch (c.routine) {
                case Routine::ExpectedChar:
                    p.ErrorExpectedChar(')');
                case Routine::Expected:
                    p.ErrorExpected("FROM");
                case Routine::Invalid:
                    p.ErrorInvalid("aggregate functions not allowed");
            }
        } catch (const RaisedParseError& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.column, c.column);
        }
    }
}

// A holder that returns from RaiseError must not turn a parse error into
// success: the positioned compile error is raised in its name.
TEST(Lexer, AHolderThatRaisesNothingStillGetsTheCompileError) {
    struct Case {
        // May be null: the parser then describes the text as a plain "expression".
        TBVXExpr* holder;
        const char* description;
    };
    TBVXExpr plain;
    SilentFilterExpr filter;
    const Case kCases[] = {
        {&plain, "expression"}, {&filter, "filter expression"}, {nullptr, "expression"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.description);
        TBVXExprParser p;
        try {
            p.BeginScan(c.holder, "a\n  'bc");
            p.NextToken();
            ADD_FAILURE() << "no error";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 700);
            EXPECT_EQ(e.ErrorLine, 2);
            EXPECT_EQ(e.ErrorColumn, 5);
            EXPECT_EQ(e.ErrorMsg, std::string("An error was found in the ") + c.description +
                                      " at line 2 and column 5 (Missing ')");
        }
    }
}

// Saving, reading on and restoring must bring back the token, its class and its position as well
// as the scan line. Otherwise the token peeked at would be lost or reported in the wrong place.
TEST(Lexer, LookAheadRestoresTheScanner) {
    RecordingExpr holder;
    TBVXExprParser p;
    p.BeginScan(&holder, "a\n  b c");
    ASSERT_EQ(p.GetTokenText(), "a");
    p.SaveScanState();
    EXPECT_EQ(p.NextToken(), TOKEN_IDENTIFIER);
    EXPECT_EQ(p.GetTokenText(), "b");
    EXPECT_EQ(p.Line, 2);
    p.RestoreScanState();
    EXPECT_EQ(p.GetTokenText(), "a");
    EXPECT_EQ(p.TokenClass, TOKEN_IDENTIFIER);
    // Line had moved to 2 during the look-ahead, so this fails if the restore brings back just the
    // token text.
    EXPECT_EQ(p.Line, 1);
    EXPECT_EQ(p.TokenColumn(), 1);
    // Reading b a second time shows that the scan position was restored too, not merely the
    // current token.
    p.NextToken();
    EXPECT_EQ(p.GetTokenText(), "b");
    EXPECT_EQ(p.TokenLine, 2);
    EXPECT_EQ(p.TokenColumn(), 3);
    p.MarkStatementLine();
    EXPECT_EQ(p.StatementLine, 2);

    // The parser is reused for the next text; StatementLine stays.
    p.BeginScan(&holder, "  (x)");
    EXPECT_EQ(p.TokenClass, '(');
    EXPECT_EQ(p.Line, 1);
    EXPECT_EQ(p.TokenColumn(), 3);
    EXPECT_EQ(p.StatementLine, 2);
    EXPECT_EQ(p.Source, &holder);
}

// Each byte between two words, and inside a number, scans by the engine's
// character sets: part of the word, white space, a number's part, or a token
// of its own.
TEST(Lexer, EveryByteScansByTheCharacterSets) {
    // The counter is wider than a byte, since a uint8_t would wrap to 0 after 255 and the loop
    // would not end.
    for (int32_t i = 0; i < 256; ++i) {
        const auto c = static_cast<uint8_t>(i);
        const std::string ch(1, static_cast<char>(c));
        SCOPED_TRACE(i);
        const bool word = IdentStartChars().Contains(c) || DigitChars().Contains(c);
        const bool blank = BlankChars().Contains(c);
        RecordingExpr holder;
        TBVXExprParser p;
        const std::string text = "a" + ch + "1";
        // The quote opens a literal that the following 1 does not close, so the scan has to raise.
        if (c == '\'' || c == '"') {
            EXPECT_THROW(ScanAll(text), RaisedParseError);
        } else if (word) {
            EXPECT_EQ(ScanAll(text), "1:" + Escaped(text) + "@1:1 0:@1:3");
        } else if (blank) {
            const int32_t column = LineEndChars().Contains(c) ? 1 : 3;
            const int32_t line = LineEndChars().Contains(c) ? 2 : 1;
            const std::string at = "@" + std::to_string(line) + ":" + std::to_string(column);
            EXPECT_EQ(ScanAll(text), "1:a@1:1 6:1" + at + " 0:" + at);
        } else if (c == '#') {
            EXPECT_EQ(ScanAll(text), "1:a@1:1 5:#1@1:2 0:@1:3");
        } else if (c == '.') {
            EXPECT_EQ(ScanAll(text), "1:a@1:1 7:.1@1:2 0:@1:3");
        } else {
            // The class is the byte's unsigned value, so bytes above 127 must not come out
            // negative.
            EXPECT_EQ(ScanAll(text),
                      "1:a@1:1 " + std::to_string(i) + ":" + ch + "@1:2 6:1@1:3 0:@1:3");
        }
        // Inside a number: digits, points and exponent letters continue it, and
        // a sign does right after an exponent letter.
        const bool continues = DigitChars().Contains(c) || c == '.' || ExponentChars().Contains(c);
        if (continues) {
            const char* number = DigitChars().Contains(c) ? "6:1" : "7:1";
            // Six characters hold the class, the colon, the three-character number and the @. For
            // a point that is "7:1.2@", which shows that the number did not stop early.
            EXPECT_EQ(ScanAll("1" + ch + "2").substr(0, 6), number + ch + "2@");
        } else if (!word && !blank && c != '\'' && c != '"' && c != '#') {
            // Eight characters hold the whole first token, "6:1@1:1 ", so the number must end
            // before the byte. Quotes are left out because they would open an unclosed literal and
            // throw.
            EXPECT_EQ(ScanAll("1" + ch + "2").substr(0, 8), "6:1@1:1 ");
        }
        if (SignChars().Contains(c)) {
            EXPECT_EQ(ScanAll("1e" + ch + "2"), "7:1e" + ch + "2@1:1 0:@1:4");
        }
    }
}

// A keyword test answers as the case-insensitive comparison of the current
// plain word with the keyword, whatever the case, letters of the upper half
// (case partners of each other), lengths, trailing blanks of the keyword and
// the token's class.
TEST(Lexer, KeywordTestsAnswerAsTheCaseInsensitiveComparison) {
    // The first entries are edge cases: an empty keyword, a blank one, one with a trailing blank,
    // and accented letters in both cases.
    std::vector<std::string> keywords = {"", " ", "AND ", "\xC9T\xC9", "\xE9T\xE9", "A", "_"};
    for (std::string_view w : ReservedWords()) keywords.emplace_back(w);
    std::vector<std::string> texts = {"\xE9t\xE9", "\xC9t\xC9", "\xE9T", "_", "a", "A1",
                                      "\"AND\"",   "'AND'",     "ANd",   "[", "1"};
    for (std::string_view w : ReservedWords()) {
        const std::string word(w);
        const std::string lower = LowerCaseTextANSI(word);
        texts.push_back(word);
        texts.push_back(lower);
        // Besides the three spellings that should match, each word is tried one character longer,
        // without its first letter, and with that letter replaced by an accented one. These near
        // misses catch a test that compares just length or part of the word.
        texts.push_back(lower.substr(0, 1) + word.substr(1));
        texts.push_back(word + "_");
        texts.push_back(word.substr(1));
        texts.push_back("\xC0" + word.substr(1));
    }
    RecordingExpr holder;
    TBVXExprParser p;
    // Counts the matches that were expected. Without it, a comparison that is false for every pair
    // would agree with a keyword test that is false too, and the test would pass.
    int32_t matches = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        p.BeginScan(&holder, text);
        const std::string raw = p.GetTokenText();
        int32_t wrong = 0;
        for (const std::string& keyword : keywords) {
            // The class check comes first because a quoted "AND" is a name and not a keyword,
            // whatever its letters are.
            const bool expected = p.TokenClass == TOKEN_IDENTIFIER && SameTextCI(raw, keyword);
            if (p.IsKeyword(keyword) != expected) {
                ++wrong;
                ADD_FAILURE() << "keyword " << keyword;
            }
            if (expected) ++matches;
        }
        EXPECT_EQ(wrong, 0);
    }
    // Each reserved word matched in its three spellings, and the words with
    // letters of the upper half matched theirs.
    EXPECT_GE(matches, 3 * static_cast<int32_t>(ReservedWords().size()) + 4);
}

}  // namespace
}  // namespace lexer_test
}  // namespace dbengine
