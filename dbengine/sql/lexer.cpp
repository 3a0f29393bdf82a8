// The scanning half of the SQL parser: tokens, line and column bookkeeping,
// one token of look-ahead and the three parse error routines.
#include <algorithm>
#include <array>
#include <string>

#include "dbengine/foundation/charsets.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/parser.h"

namespace dbengine {
namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint8_t kSingleQuote = '\'';
constexpr uint8_t kDoubleQuote = '"';

// The scanner's character classes, one byte of flags a character, made once
// from the engine's character sets: a token's every character is tested
// against several sets, and a set's own test goes through its bitmap.
constexpr uint8_t kClassBlank = 0x01;
constexpr uint8_t kClassIdentStart = 0x02;
constexpr uint8_t kClassDigit = 0x04;
constexpr uint8_t kClassLineEnd = 0x08;
constexpr uint8_t kClassExponent = 0x10;
constexpr uint8_t kClassSign = 0x20;

std::array<uint8_t, 256> MakeCharClasses() {
    std::array<uint8_t, 256> classes{};
    for (int32_t i = 0; i < 256; ++i) {
        const auto c = static_cast<uint8_t>(i);
        uint8_t flags = 0;
        if (BlankChars().Contains(c)) flags |= kClassBlank;
        if (IdentStartChars().Contains(c)) flags |= kClassIdentStart;
        if (DigitChars().Contains(c)) flags |= kClassDigit;
        if (LineEndChars().Contains(c)) flags |= kClassLineEnd;
        if (ExponentChars().Contains(c)) flags |= kClassExponent;
        if (SignChars().Contains(c)) flags |= kClassSign;
        classes[static_cast<size_t>(i)] = flags;
    }
    return classes;
}

// The table, made at the first use by any thread; a reference read once per
// scanning step after that.
const std::array<uint8_t, 256>& CharClasses() {
    static const std::array<uint8_t, 256> table = MakeCharClasses();
    return table;
}

// Class may combine several flags, and one shared bit is enough: kClassIdentStart | kClassDigit
// accepts either kind.
bool InClass(const std::array<uint8_t, 256>& Classes, uint8_t C, uint8_t Class) {
    return (Classes[C] & Class) != 0;
}

}  // namespace

// Answering 0 outside the text lets the scanner look one character ahead without a bounds test.
// The text may hold a character 0 itself, so loops that run to the end test AtEnd as well.
uint8_t TBVXExprParser::CharAt(int32_t Offset) const {
    if (Offset < 1 || Offset > TextLength()) return 0;
    return static_cast<uint8_t>(SourceText[static_cast<size_t>(Offset - 1)]);
}

void TBVXExprParser::BeginScan(TBVXExpr* Holder, std::string_view Text) {
    Source = Holder;
    SourceText = Text;
    Position = 1;
    TokenStart = 1;
    TokenLineStart = 1;
    TokenLine = 1;
    Line = 1;
    LineStart = 1;
    TokenClass = TOKEN_END;
    NextToken();
}

void TBVXExprParser::NewLine() {
    ++Line;
    LineStart = Position;
}

// A step that may cross a line break has to use this, since a plain ++Position leaves Line and
// LineStart behind. For the text a, CR, LF, b with Position at 2 it moves to 4, adds one line and
// sets LineStart to 4.
void TBVXExprParser::Advance() {
    if (AtEnd()) return;
    const uint8_t c = CharAt(Position);
    ++Position;
    if (c == kCR) {
        if (!AtEnd() && CharAt(Position) == kLF) ++Position;
        NewLine();
    } else if (c == kLF) {
        NewLine();
    }
}

void TBVXExprParser::SkipWhitespace() {
    const std::array<uint8_t, 256>& classes = CharClasses();
    while (!AtEnd() && InClass(classes, CharAt(Position), kClassBlank)) Advance();
}

void TBVXExprParser::SkipBlanksAndComments() {
    const std::array<uint8_t, 256>& classes = CharClasses();
    for (;;) {
        SkipWhitespace();
        if (CharAt(Position) == '-' && CharAt(Position + 1) == '-') {
            // Stops in front of the line end, which the next SkipWhitespace passes through
            // Advance, so that the line is counted.
            Position += 2;
            while (!AtEnd() && !InClass(classes, CharAt(Position), kClassLineEnd)) ++Position;
            continue;
        }
        if (CharAt(Position) == '/' && CharAt(Position + 1) == '*') {
            // Stepping over both opening characters keeps their star from also serving as the
            // start of the closing pair. Block comments do not nest: the first closing pair ends
            // one.
            Position += 2;
            while (!AtEnd() && !(CharAt(Position) == '*' && CharAt(Position + 1) == '/')) Advance();
            if (AtEnd()) {
                // Moves the token start to the end of the text, so that the error reads as a
                // missing character there and does not quote the previous token.
                MarkTokenStart();
                ErrorExpectedChar('/');
            }
            Position += 2;
            continue;
        }
        return;
    }
}

// The token keeps its own copy of the line fields, because a string may span lines and the scan
// position's Line and LineStart then move on before the token is complete.
void TBVXExprParser::MarkTokenStart() {
    TokenStart = Position;
    TokenLineStart = LineStart;
    TokenLine = Line;
}

// TokenClass is set only once the token is complete, so an error raised on the way leaves the
// previous class in place. At the end of the text further calls answer TOKEN_END again.
uint8_t TBVXExprParser::NextToken() {
    if (AtEnd()) {
        MarkTokenStart();
        return TokenClass = TOKEN_END;
    }
    SkipBlanksAndComments();
    if (AtEnd()) {
        MarkTokenStart();
        return TokenClass = TOKEN_END;
    }
    MarkTokenStart();

    const std::array<uint8_t, 256>& classes = CharClasses();
    const uint8_t c = CharAt(Position);
    uint8_t tokenClass;
    if (InClass(classes, c, kClassIdentStart)) {
        if ((c == 'X' || c == 'x') && CharAt(Position + 1) == kSingleQuote) {
            // A hexadecimal string; the token starts at its quote and the
            // first quote after it closes it (no doubling inside).
            Advance();
            // Leaves the X out of the token, so that GetTokenValue can strip one character at each
            // end: X'0A1B' has the text '0A1B' with its quotes and the value 0A1B.
            MarkTokenStart();
            Advance();
            while (!AtEnd() && CharAt(Position) != kSingleQuote) Advance();
            if (AtEnd()) {
                MarkTokenStart();
                ErrorExpectedChar('\'');
            }
            Advance();
            tokenClass = TOKEN_HEX_STRING;
        } else {
            ++Position;
            while (!AtEnd() && InClass(classes, CharAt(Position), kClassIdentStart | kClassDigit))
                ++Position;
            tokenClass = TOKEN_IDENTIFIER;
        }
    } else if (c == '#') {
        ++Position;
        while (!AtEnd() && InClass(classes, CharAt(Position), kClassDigit)) ++Position;
        tokenClass = TOKEN_CHARACTER_CODE;
    } else if (c == kSingleQuote) {
        // A string literal; it may span lines, and '' stands for one quote.
        Advance();
        for (;;) {
            if (AtEnd()) {
                MarkTokenStart();
                ErrorExpectedChar('\'');
            }
            if (CharAt(Position) == kSingleQuote) {
                Advance();
                // A quote followed by another is content, and a quote followed by anything else
                // closes the string. In 'it''s' the scan passes the pair in the middle and stops
                // after the last quote.
                if (!AtEnd() && CharAt(Position) == kSingleQuote) {
                    Advance();
                    continue;
                }
                break;
            }
            Advance();
        }
        tokenClass = TOKEN_STRING;
    } else if (c == kDoubleQuote) {
        // A quoted identifier; it ends on its line, and "" stands for one quote.
        ++Position;
        for (;;) {
            if (AtEnd() || InClass(classes, CharAt(Position), kClassLineEnd)) {
                // With the mark on the line end or past the text, ErrorExpectedChar reports a
                // missing quote at the place where it was due.
                MarkTokenStart();
                ErrorExpectedChar('"');
            }
            if (CharAt(Position) == kDoubleQuote) {
                ++Position;
                if (!AtEnd() && CharAt(Position) == kDoubleQuote) {
                    ++Position;
                    continue;
                }
                break;
            }
            ++Position;
        }
        tokenClass = TOKEN_QUOTED_IDENTIFIER;
    } else if (InClass(classes, c, kClassDigit)) {
        // Any run of digits, points, exponent letters and signs after an
        // exponent letter is one number; the literal conversion judges it.
        while (!AtEnd() && InClass(classes, CharAt(Position), kClassDigit)) ++Position;
        // Stays an integer only if the loop takes nothing more: 12 is an integer, 12.5 and 1E+5
        // are numbers. In 1+5 the sign follows a digit, not an exponent letter, so the token is
        // just 1.
        tokenClass = TOKEN_INTEGER;
        for (;;) {
            const uint8_t n = CharAt(Position);
            if (AtEnd()) break;
            const bool continues = InClass(classes, n, kClassDigit | kClassExponent) || n == '.' ||
                                   (InClass(classes, n, kClassSign) &&
                                    InClass(classes, CharAt(Position - 1), kClassExponent));
            if (!continues) break;
            ++Position;
            tokenClass = TOKEN_NUMBER;
        }
    } else if (c == '.' && InClass(classes, CharAt(Position + 1), kClassDigit)) {
        ++Position;
        tokenClass = TOKEN_NUMBER;
        // A second point ends the token here, so .5.3 is read as .5 and then .3.
        for (;;) {
            const uint8_t n = CharAt(Position);
            if (AtEnd()) break;
            const bool continues = InClass(classes, n, kClassDigit | kClassExponent) ||
                                   (InClass(classes, n, kClassSign) &&
                                    InClass(classes, CharAt(Position - 1), kClassExponent));
            if (!continues) break;
            ++Position;
        }
    } else {
        ++Position;
        // Operators are not combined here: <= arrives as < and then =.
        tokenClass = c;
    }
    return TokenClass = tokenClass;
}

std::string TBVXExprParser::GetTokenText() const {
    if (Position <= TokenStart || TokenStart > TextLength()) return std::string();
    const int32_t end = std::min(Position, TextLength() + 1);
    return std::string(SourceText.substr(static_cast<size_t>(TokenStart - 1),
                                         static_cast<size_t>(end - TokenStart)));
}

std::string TBVXExprParser::GetTokenValue() const {
    // A plain word holds no quote: it is its own value.
    if (TokenClass == TOKEN_IDENTIFIER) return GetTokenText();
    std::string text = GetTokenText();
    if (TokenClass == TOKEN_STRING || TokenClass == TOKEN_QUOTED_IDENTIFIER ||
        TokenClass == TOKEN_HEX_STRING) {
        // The quotes at both ends go before doubled ones are collapsed; otherwise the empty string
        // '' would be taken for a doubled quote.
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        if (TokenClass == TOKEN_STRING) return UndoubleChar('\'', text);
    }
    // A word without quotes (every plain name and keyword) is its own value.
    if (text.find_first_of("'\"") == std::string::npos) return text;
    return UndoubleChar('"', UndoubleChar('\'', text));
}

int32_t TBVXExprParser::TokenColumn() const {
    // A token at offset 7 on a line that starts at 5 has column 3. At the end of a text of 10
    // characters whose last line starts at 5, the column is 6, that of the last character.
    if (TokenStart <= TextLength()) return TokenStart - TokenLineStart + 1;
    if (TokenLineStart > TextLength()) return 1;
    return TextLength() - TokenLineStart + 1;
}

void TBVXExprParser::SaveScanState() {
    // The values must follow the order in which ScanState declares its fields: six of them are
    // int32_t, so a swapped pair would compile unnoticed.
    FSaved =
        ScanState{TokenClass, Position, TokenStart, TokenLineStart, TokenLine, Line, LineStart};
}

void TBVXExprParser::RestoreScanState() {
    TokenClass = FSaved.TokenClass;
    Position = FSaved.Position;
    TokenStart = FSaved.TokenStart;
    TokenLineStart = FSaved.TokenLineStart;
    TokenLine = FSaved.TokenLine;
    Line = FSaved.Line;
    LineStart = FSaved.LineStart;
}

void TBVXExprParser::MarkStatementLine() {
    // The line of the scan position, which is where the current token ends when it spans lines.
    StatementLine = Line;
}

void TBVXExprParser::ErrorExpectedChar(char Ch) {
    const std::array<uint8_t, 256>& classes = CharClasses();
    const std::string expected(1, Ch);
    if (TokenStart <= TextLength() && !InClass(classes, CharAt(TokenStart), kClassLineEnd))
        RaiseParseError(FormatText("Expected %s but instead found %s", {expected, GetTokenText()}),
                        Line, TokenColumn());
    RaiseParseError(FormatText("Missing %s", {expected}), Line, TokenColumn());
}

void TBVXExprParser::ErrorExpected(const std::string& What) {
    if (TokenStart > TextLength())
        RaiseParseError(FormatText("Missing %s", {What}), Line, TokenColumn());
    RaiseParseError(FormatText("Expected %s but instead found %s", {What, GetTokenText()}), Line,
                    TokenColumn());
}

void TBVXExprParser::ErrorInvalid(const std::string& Reason) {
    RaiseParseError(FormatText("Invalid expression %s found, %s", {GetTokenText(), Reason}), Line,
                    TokenColumn());
}

void TBVXExprParser::RaiseParseError(const std::string& Message, int32_t ALine, int32_t AColumn) {
    if (Source) Source->RaiseError(Message, ALine, AColumn);
    // The holder is expected to raise. One that returns (the plain holder
    // does nothing) must not turn a parse error into success: raise the
    // positioned compile error in its name.
    std::string description = "expression";
    if (Source) Source->GetDescription(description);
    // This call has to raise: the routine is declared [[noreturn]], and returning from it would be
    // undefined behaviour.
    RaiseErrorWithPosition(TBVXErrorMessage::CompileError, ALine, AColumn,
                           {description, std::to_string(ALine), std::to_string(AColumn), Message});
}

}  // namespace dbengine
