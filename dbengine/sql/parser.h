// The SQL parser of a session; here its scanning half, which reads tokens on
// demand, keeps lines and columns, and raises the parse errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbengine/sql/exprtree.h"
#include "platform/system/object.h"

namespace dbengine {

// Token classes (TokenClass). A one-character token has its character code
// as class; codes 0..32 are white space and never become tokens, so they
// cannot collide with the classes below. Class 2 is not used.
constexpr uint8_t TOKEN_END = 0;                // end of the text
constexpr uint8_t TOKEN_IDENTIFIER = 1;         // as written
constexpr uint8_t TOKEN_STRING = 3;             // 'text'
constexpr uint8_t TOKEN_QUOTED_IDENTIFIER = 4;  // "name"
constexpr uint8_t TOKEN_CHARACTER_CODE = 5;     // #digits
constexpr uint8_t TOKEN_INTEGER = 6;            // digits
constexpr uint8_t TOKEN_NUMBER = 7;             // decimal or exponent number
constexpr uint8_t TOKEN_HEX_STRING = 8;         // X'0A1B'

// The parser of a session, reused for every text the session compiles.
//
// Positions are 1-based character offsets into the source text; lines count
// from 1. Scanning works in place: the text handed to BeginScan must stay
// alive and unchanged while it is scanned.
// Threading: one parser per session, used by that session's thread only.
// Failures: the error routines raise through the holder's RaiseError; they
// never return (a holder whose RaiseError returns gets the positioned compile
// error 700 raised here instead).
class TBVXExprParser : public platform::TObject {
  public:
    TBVXExprParser() = default;
    TBVXExprParser(const TBVXExprParser&) = delete;
    TBVXExprParser& operator=(const TBVXExprParser&) = delete;

    // ---- scanner state ----
    TBVXExpr* Source = nullptr;   // the holder being parsed; errors go to it
    std::string_view SourceText;  // the holder's source text
    uint8_t TokenClass = TOKEN_END;
    int32_t Position = 1;        // next character to scan
    int32_t TokenStart = 1;      // first character of the current token
    int32_t TokenLineStart = 1;  // offset at which the current token's line starts
    int32_t TokenLine = 1;       // line of the current token's first character
    int32_t Line = 1;            // line of the scan position
    int32_t LineStart = 1;       // offset at which the scan position's line starts
    int32_t StatementLine = 0;   // set by MarkStatementLine

    // ---- virtual operations, in slot order ----
    // Scans the next token, sets TokenClass and the token's position fields,
    // and answers the class.
    virtual uint8_t NextToken();

    // Binds the scanner to Holder and its Text, resets every position to 1
    // and TokenClass to 0 (StatementLine keeps its value), then reads the
    // first token, so that there is always a current token.
    void BeginScan(TBVXExpr* Holder, std::string_view Text);

    // ---- scanning steps ----
    // Moves over one character; CR, LF and CR LF each count as one line break.
    void Advance();
    // Line + 1 and LineStart := Position.
    void NewLine();
    void SkipWhitespace();
    // Skips blanks, -- comments and /* */ comments; raises "Missing /" for a
    // block comment without its end.
    void SkipBlanksAndComments();
    void MarkTokenStart();

    // ---- the current token ----
    // The raw source text of the current token.
    std::string GetTokenText() const;
    // Quotes removed and doubled quotes collapsed, by class.
    std::string GetTokenValue() const;
    // The column of the current token's first character; at the end of the
    // text the column of the last character (1 on an empty last line).
    int32_t TokenColumn() const;

    // One token of look-ahead: a single saved copy of the scanner fields
    // (not a stack).
    void SaveScanState();
    void RestoreScanState();
    void MarkStatementLine();

    // ---- error routines; all raise ----
    // "Expected <Ch> but instead found <token>", or "Missing <Ch>" at the end
    // of the text or at a line end.
    [[noreturn]] void ErrorExpectedChar(char Ch);
    // "Missing <What>" at the end of the text, else "Expected <What> but
    // instead found <token>".
    [[noreturn]] void ErrorExpected(const std::string& What);
    // "Invalid expression <token> found, <Reason>".
    [[noreturn]] void ErrorInvalid(const std::string& Reason);
    // Hands the message and position to the holder's RaiseError.
    [[noreturn]] void RaiseParseError(const std::string& Message, int32_t ALine, int32_t AColumn);

  private:
    struct ScanState {
        uint8_t TokenClass = TOKEN_END;
        int32_t Position = 1;
        int32_t TokenStart = 1;
        int32_t TokenLineStart = 1;
        int32_t TokenLine = 1;
        int32_t Line = 1;
        int32_t LineStart = 1;
    };

    int32_t TextLength() const { return static_cast<int32_t>(SourceText.size()); }
    // The character at a 1-based offset; 0 beyond the text.
    uint8_t CharAt(int32_t Offset) const;
    bool AtEnd() const { return Position > TextLength(); }

    ScanState FSaved;
};

}  // namespace dbengine
