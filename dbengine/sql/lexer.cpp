// The scanning half of the SQL parser: tokens, line and column bookkeeping,
// one token of look-ahead and the three parse error routines.
#include <algorithm>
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

}  // namespace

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
    while (!AtEnd() && BlankChars().Contains(CharAt(Position))) Advance();
}

void TBVXExprParser::SkipBlanksAndComments() {
    for (;;) {
        SkipWhitespace();
        if (CharAt(Position) == '-' && CharAt(Position + 1) == '-') {
            Position += 2;
            while (!AtEnd() && !LineEndChars().Contains(CharAt(Position))) ++Position;
            continue;
        }
        if (CharAt(Position) == '/' && CharAt(Position + 1) == '*') {
            Position += 2;
            while (!AtEnd() && !(CharAt(Position) == '*' && CharAt(Position + 1) == '/')) Advance();
            if (AtEnd()) {
                MarkTokenStart();
                ErrorExpectedChar('/');
            }
            Position += 2;
            continue;
        }
        return;
    }
}

void TBVXExprParser::MarkTokenStart() {
    TokenStart = Position;
    TokenLineStart = LineStart;
    TokenLine = Line;
}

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

    const uint8_t c = CharAt(Position);
    uint8_t tokenClass;
    if (IdentStartChars().Contains(c)) {
        if ((c == 'X' || c == 'x') && CharAt(Position + 1) == kSingleQuote) {
            // A hexadecimal string; the token starts at its quote and the
            // first quote after it closes it (no doubling inside).
            Advance();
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
            while (!AtEnd() && (IdentStartChars().Contains(CharAt(Position)) ||
                                DigitChars().Contains(CharAt(Position))))
                ++Position;
            tokenClass = TOKEN_IDENTIFIER;
        }
    } else if (c == '#') {
        ++Position;
        while (!AtEnd() && DigitChars().Contains(CharAt(Position))) ++Position;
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
            if (AtEnd() || LineEndChars().Contains(CharAt(Position))) {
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
    } else if (DigitChars().Contains(c)) {
        // Any run of digits, points, exponent letters and signs after an
        // exponent letter is one number; the literal conversion judges it.
        while (!AtEnd() && DigitChars().Contains(CharAt(Position))) ++Position;
        tokenClass = TOKEN_INTEGER;
        for (;;) {
            const uint8_t n = CharAt(Position);
            if (AtEnd()) break;
            const bool continues =
                DigitChars().Contains(n) || n == '.' || ExponentChars().Contains(n) ||
                (SignChars().Contains(n) && ExponentChars().Contains(CharAt(Position - 1)));
            if (!continues) break;
            ++Position;
            tokenClass = TOKEN_NUMBER;
        }
    } else if (c == '.' && DigitChars().Contains(CharAt(Position + 1))) {
        ++Position;
        tokenClass = TOKEN_NUMBER;
        for (;;) {
            const uint8_t n = CharAt(Position);
            if (AtEnd()) break;
            const bool continues =
                DigitChars().Contains(n) || ExponentChars().Contains(n) ||
                (SignChars().Contains(n) && ExponentChars().Contains(CharAt(Position - 1)));
            if (!continues) break;
            ++Position;
        }
    } else {
        ++Position;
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
    std::string text = GetTokenText();
    if (TokenClass == TOKEN_STRING || TokenClass == TOKEN_QUOTED_IDENTIFIER ||
        TokenClass == TOKEN_HEX_STRING) {
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        if (TokenClass == TOKEN_STRING) return UndoubleChar('\'', text);
    }
    // A word without quotes (every plain name and keyword) is its own value.
    if (text.find_first_of("'\"") == std::string::npos) return text;
    return UndoubleChar('"', UndoubleChar('\'', text));
}

int32_t TBVXExprParser::TokenColumn() const {
    if (TokenStart <= TextLength()) return TokenStart - TokenLineStart + 1;
    if (TokenLineStart > TextLength()) return 1;
    return TextLength() - TokenLineStart + 1;
}

void TBVXExprParser::SaveScanState() {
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
    StatementLine = Line;
}

void TBVXExprParser::ErrorExpectedChar(char Ch) {
    const std::string expected(1, Ch);
    if (TokenStart <= TextLength() && !LineEndChars().Contains(CharAt(TokenStart)))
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
    RaiseErrorWithPosition(TBVXErrorMessage::CompileError, ALine, AColumn,
                           {description, std::to_string(ALine), std::to_string(AColumn), Message});
}

}  // namespace dbengine
