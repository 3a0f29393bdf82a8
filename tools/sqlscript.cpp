// Splitting the driver's input into statements and commands, reading the
// SQL literals of a procedure call, and the text conversion between the
// terminal and the engine.
#include "tools/sqlscript.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "dbengine/sql/parser.h"
#include "platform/system/codepage.h"

namespace runsql {

namespace {

// Tests a fixed set of six characters, so the outcome does not depend on the locale as
// std::isspace would.
bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v';
}

// Narrows the half-open range First..Last from both ends; for text that is empty or all blanks the
// two meet and the result is an empty string.
std::string Trim(const std::string& Text) {
    size_t First = 0;
    size_t Last = Text.size();
    while (First < Last && IsBlank(Text[First])) ++First;
    while (Last > First && IsBlank(Text[Last - 1])) --Last;
    return Text.substr(First, Last - First);
}

std::string TrimRight(const std::string& Text) {
    size_t Last = Text.size();
    while (Last > 0 && IsBlank(Text[Last - 1])) --Last;
    return Text.substr(0, Last);
}

// compare() clamps its length to what Text holds, so a Text shorter than Prefix compares unequal
// and needs no length check of its own.
bool StartsWith(const std::string& Text, const char* Prefix) {
    return Text.compare(0, std::char_traits<char>::length(Prefix), Prefix) == 0;
}

// Text without a trailing Delimiter (blanks before it go too); false when
// Text does not end with it.
bool CutDelimiter(const std::string& Text, const std::string& Delimiter, std::string& Cut) {
    const std::string Trimmed = TrimRight(Text);
    // The length test must come first: without it the subtraction of the two unsigned sizes would
    // wrap for a text shorter than the delimiter.
    if (Trimmed.size() < Delimiter.size() ||
        Trimmed.compare(Trimmed.size() - Delimiter.size(), Delimiter.size(), Delimiter) != 0)
        return false;
    // With ";" the line "SELECT 1 ;  " is first trimmed to "SELECT 1 ;" and then cut to "SELECT
    // 1". Leading blanks stay, as the text may be the middle of a statement.
    Cut = TrimRight(Trimmed.substr(0, Trimmed.size() - Delimiter.size()));
    return true;
}

// Folds only the ASCII letters A to Z; bytes from 0x80 up must match exactly, whatever code page
// the text is in.
bool EqualsIgnoreCase(const std::string& A, const char* B) {
    const size_t Length = std::char_traits<char>::length(B);
    if (A.size() != Length) return false;
    for (size_t i = 0; i < Length; ++i) {
        const auto X = static_cast<uint8_t>(A[i]);
        const auto Y = static_cast<uint8_t>(B[i]);
        const auto Lower = [](uint8_t C) {
            return C >= 'A' && C <= 'Z' ? static_cast<uint8_t>(C + 32) : C;
        };
        if (Lower(X) != Lower(Y)) return false;
    }
    return true;
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Decides where a bare word ends in ReadLiteral, and in ReadNumber whether something is glued to
// the digits.
bool IsWordChar(char C) {
    const auto U = static_cast<uint8_t>(C);
    return (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || IsDigit(C) || U == '_';
}

// A name as written, its quotes (double quotes or brackets) taken off.
bool Unquote(const std::string& Written, std::string& Name) {
    const std::string Text = Trim(Written);
    if (Text.empty()) return false;
    if (Text.size() >= 2 && ((Text.front() == '"' && Text.back() == '"') ||
                             (Text.front() == '[' && Text.back() == ']'))) {
        // Only the outer pair is removed; quote characters inside the name stay as written. A
        // quoted name with nothing inside, such as "" or [], is refused like a missing one.
        Name = Text.substr(1, Text.size() - 2);
        return !Name.empty();
    }
    Name = Text;
    return true;
}

// Reads the literals of a value list from Text at Pos (just after the '(')
// up to and including the closing ')'.
class TLiteralReader {
  public:
    // Keeps a reference to the text, not a copy, so the string passed in must outlive the reader.
    explicit TLiteralReader(const std::string& AText, size_t APos) : Text(AText), Pos(APos) {}

    bool ReadList(std::vector<TLiteral>& Values, std::string& Error) {
        SkipBlanks();
        // An empty list "()" is accepted here only. After a comma the loop demands a literal, so
        // "(1,)" fails in ReadLiteral.
        if (Peek() == ')') {
            ++Pos;
            return true;
        }
        for (;;) {
            TLiteral Value;
            if (!ReadLiteral(Value, Error)) return false;
            Values.push_back(std::move(Value));
            SkipBlanks();
            const char C = Peek();
            // Steps over the separator before it is examined, so on success Pos stands just after
            // the ')'. At the end of the text Peek gives '\0', which matches neither separator and
            // ends in the error below.
            ++Pos;
            if (C == ')') return true;
            if (C != ',') {
                Error = "a comma or a closing parenthesis is expected after the value " +
                        std::to_string(Values.size());
                return false;
            }
            SkipBlanks();
        }
    }

    size_t Position() const { return Pos; }

  private:
    // The '\0' returned past the end is no digit, word character, quote or separator, so the
    // scanning loops stop there without bounds checks of their own.
    char Peek() const { return Pos < Text.size() ? Text[Pos] : '\0'; }
    void SkipBlanks() {
        while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
    }

    // A quoted string at Pos; '' stands for one quote.
    bool ReadString(std::string& Value, std::string& Error) {
        if (Peek() != '\'') {
            Error = "a quoted string is expected";
            return false;
        }
        ++Pos;
        Value.clear();
        while (Pos < Text.size()) {
            const char C = Text[Pos++];
            if (C != '\'') {
                Value += C;
                continue;
            }
            // Pos is already past the quote just read: another quote here makes a doubled pair and
            // adds one quote to Value, anything else means the string has ended. 'it''s' gives
            // it's.
            if (Peek() != '\'') return true;
            Value += '\'';
            ++Pos;
        }
        Error = "a string is not closed";
        return false;
    }

    // [sign] digits [. digits] [E [sign] digits], or . digits in place of
    // the whole digits.
    bool ReadNumber(std::string& Value, std::string& Error) {
        const size_t Start = Pos;
        if (Peek() == '-' || Peek() == '+') ++Pos;
        // Counts digits on both sides of the point together, so "5.", ".5" and "5.5" pass while a
        // lone "." or "-" leaves zero and is refused.
        size_t Digits = 0;
        while (IsDigit(Peek())) ++Pos, ++Digits;
        if (Peek() == '.') {
            ++Pos;
            while (IsDigit(Peek())) ++Pos, ++Digits;
        }
        if (Digits > 0 && (Peek() == 'E' || Peek() == 'e')) {
            ++Pos;
            if (Peek() == '-' || Peek() == '+') ++Pos;
            size_t Exponent = 0;
            while (IsDigit(Peek())) ++Pos, ++Exponent;
            // An E without digits after it spoils the whole number: clearing the count sends "1E"
            // or "1E+" to the error below.
            if (Exponent == 0) Digits = 0;
        }
        // The word character test refuses "12abc" as a whole instead of reading 12 and complaining
        // about a missing comma.
        if (Digits == 0 || IsWordChar(Peek())) {
            Error = "the value at position " + std::to_string(Start + 1) + " is not a number";
            return false;
        }
        // The number is kept as text exactly as written, sign included, so no precision is lost
        // here.
        Value = Text.substr(Start, Pos - Start);
        return true;
    }

    // The first character selects the kind; whatever is no quote, digit, sign or point is read as
    // a whole word, so "NULLS" does not pass for NULL.
    bool ReadLiteral(TLiteral& Value, std::string& Error) {
        const char C = Peek();
        if (C == '\'') {
            Value.Kind = TLiteral::TKind::String;
            return ReadString(Value.Text, Error);
        }
        if (IsDigit(C) || C == '-' || C == '+' || C == '.') {
            Value.Kind = TLiteral::TKind::Number;
            return ReadNumber(Value.Text, Error);
        }
        const size_t Start = Pos;
        while (IsWordChar(Peek())) ++Pos;
        const std::string Word = Text.substr(Start, Pos - Start);
        if (EqualsIgnoreCase(Word, "NULL")) {
            Value.Kind = TLiteral::TKind::Null;
            return true;
        }
        if (EqualsIgnoreCase(Word, "TRUE") || EqualsIgnoreCase(Word, "FALSE")) {
            Value.Kind = TLiteral::TKind::Boolean;
            Value.Boolean = EqualsIgnoreCase(Word, "TRUE");
            return true;
        }
        if (EqualsIgnoreCase(Word, "DATE") || EqualsIgnoreCase(Word, "TIME") ||
            EqualsIgnoreCase(Word, "TIMESTAMP")) {
            Value.Kind = EqualsIgnoreCase(Word, "DATE")   ? TLiteral::TKind::Date
                         : EqualsIgnoreCase(Word, "TIME") ? TLiteral::TKind::Time
                                                          : TLiteral::TKind::Timestamp;
            SkipBlanks();
            if (ReadString(Value.Text, Error)) return true;
            Error = Word + " must be followed by a quoted string";
            return false;
        }
        // Start counts from zero while the message counts from one, in the trimmed argument that
        // ParseCall hands over. An empty word, as for "(,", ends here too.
        Error = "the value at position " + std::to_string(Start + 1) + " is not an SQL literal";
        return false;
    }

    const std::string& Text;
    size_t Pos;
};

}  // namespace

TScriptReader::TScriptReader(std::istream& In) : FIn(In) {}

// Defined here because the header only forward-declares the lexer's class, and the unique_ptr
// needs the complete type to destroy it.
TScriptReader::~TScriptReader() = default;

bool TScriptReader::ReadLine(std::string& Line) {
    // getline drops the line feed and still delivers a last line that lacks one; it fails only
    // when nothing is left to read.
    if (!std::getline(FIn, Line)) return false;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    // A byte-order mark (Windows editors write one) opens the input only.
    if (!FReadAny && StartsWith(Line, "\xEF\xBB\xBF")) Line.erase(0, 3);
    FReadAny = true;
    return true;
}

bool TScriptReader::EndsWithDelimiter(const std::string& Text) {
    const std::string Trimmed = TrimRight(Text);
    // Relies on Text ending with the delimiter, as CutDelimiter has established in NextItem;
    // otherwise this unsigned subtraction could wrap.
    const size_t At = Trimmed.size() - FDelimiter.size();
    if (!FLexer) FLexer = std::make_unique<dbengine::TBVXExprParser>();
    dbengine::TBVXExprParser& Lexer = *FLexer;
    // The lexer reports faults by exception. In a text of 9 characters a Position of 10 means it
    // ran off the end, so the statement continues; 9 or less means a fault within the text, and
    // the statement is closed there so that it does not swallow the lines that follow.
    try {
        Lexer.BeginScan(nullptr, Trimmed);
        // The delimiter ends the text when a token starts where it does: one
        // inside a string, a quoted identifier or a comment starts none.
        while (Lexer.TokenClass != dbengine::TOKEN_END) {
            // TokenStart counts from one. In "SELECT 1;" At is 8, and the token of the semicolon
            // has TokenStart 9, hence Start 8.
            const size_t Start = static_cast<size_t>(Lexer.TokenStart - 1);
            if (Start == At) return true;
            // A token starting beyond At means no token began at the delimiter, so it belongs to
            // something larger.
            if (Start > At) return false;
            Lexer.NextToken();
        }
        return false;
    } catch (const std::exception&) {
        // A string or comment still open at the end goes on in the next
        // line; any other fault is the engine's to report.
        return static_cast<size_t>(Lexer.Position) <= Trimmed.size();
    }
}

// An empty delimiter would match at the end of every line, and one ending in a blank could never
// match, since the text is trimmed on the right before the comparison.
bool TScriptReader::SetDelimiter(const std::string& Delimiter) {
    if (Delimiter.empty()) return false;
    for (char C : Delimiter)
        if (IsBlank(C)) return false;
    FDelimiter = Delimiter;
    return true;
}

bool TScriptReader::Next(TScriptItem& Item) {
    // A lone delimiter is no statement: read on.
    while (NextItem(Item))
        if (Item.IsCommand || !Item.Text.empty()) return true;
    return false;
}

bool TScriptReader::NextItem(TScriptItem& Item) {
    // Clears what the caller's item still holds from the previous unit, as Lines and Text are
    // appended to below.
    Item = TScriptItem();
    std::string Line;
    // Outside a statement: blank lines, comments and commands.
    for (;;) {
        if (!ReadLine(Line)) return false;
        const std::string Trimmed = Trim(Line);
        if (Trimmed.empty() || StartsWith(Trimmed, "--")) continue;
        if (Trimmed.front() == '.') {
            Item.IsCommand = true;
            Item.Lines.push_back(Line);
            size_t End = 1;
            while (End < Trimmed.size() && !IsBlank(Trimmed[End])) ++End;
            Item.Command = Trimmed.substr(1, End - 1);
            Item.Argument = Trim(Trimmed.substr(End));
            std::string Cut;
            // Must return before the cutting: with ";" in force, ".delimiter ;" would otherwise
            // lose its argument.
            if (EqualsIgnoreCase(Item.Command, "delimiter")) return true;
            // The delimiter may end a command too: ".commit;".
            if (CutDelimiter(Item.Command, FDelimiter, Cut) && Item.Argument.empty())
                Item.Command = Cut;
            else if (CutDelimiter(Item.Argument, FDelimiter, Cut))
                Item.Argument = Cut;
            return true;
        }
        break;
    }
    // A statement: up to the line that ends with the delimiter.
    for (;;) {
        Item.Lines.push_back(Line);
        std::string Cut;
        // The plain text comparison runs first, which spares most lines the lexer and meets
        // EndsWithDelimiter's precondition. The lexer gets the statement from its beginning,
        // because only the earlier lines tell whether a string or comment is still open.
        if (CutDelimiter(Line, FDelimiter, Cut) && EndsWithDelimiter(Item.Text + Line)) {
            Item.Text += Cut;
            break;
        }
        Item.Text += Line;
        // Puts back the line feed that ReadLine removed; without it a "--" comment would run on
        // into the next line and strings spanning lines would lose their breaks.
        Item.Text += '\n';
        if (!ReadLine(Line)) break;
    }
    // Drops the line feed left when the input ends without a delimiter. A unit of only a delimiter
    // becomes empty here, which Next skips.
    Item.Text = Trim(Item.Text);
    return true;
}

bool ParseCall(const std::string& Argument, std::string& Procedure, std::vector<TLiteral>& Values,
               std::string& Error) {
    Values.clear();
    const std::string Text = Trim(Argument);
    // The name ends at the first '(' outside its quotes.
    size_t Open = std::string::npos;
    char Quote = '\0';
    for (size_t i = 0; i < Text.size(); ++i) {
        const char C = Text[i];
        // Inside quotes only the matching closing quote counts, so for "a(b"(1) the parenthesis at
        // index 2 is passed over and Open becomes 5.
        if (Quote != '\0') {
            if (C == Quote) Quote = '\0';
        } else if (C == '"') {
            Quote = '"';
        } else if (C == '[') {
            Quote = ']';
        } else if (C == '(') {
            Open = i;
            break;
        }
    }
    // Without a parenthesis Open is npos and substr takes the whole text as the name.
    if (!Unquote(Text.substr(0, Open), Procedure)) {
        Error = "the procedure's name is missing";
        return false;
    }
    if (Open == std::string::npos) return true;
    TLiteralReader Reader(Text, Open + 1);
    if (!Reader.ReadList(Values, Error)) return false;
    // Text was trimmed at the start, so blanks after the ')' are no error, but any other character
    // is.
    if (Reader.Position() != Text.size()) {
        Error = "unexpected text after the closing parenthesis";
        return false;
    }
    return true;
}

bool ParseNameList(const std::string& Argument, std::vector<std::string>& Names,
                   std::string& Error) {
    Names.clear();
    if (Trim(Argument).empty()) return true;
    size_t Start = 0;
    for (;;) {
        const size_t Comma = Argument.find(',', Start);
        std::string Name;
        // For "a, [b c]" the first piece is "a" and the second " [b c]", which Unquote trims and
        // strips to "b c". A trailing comma leaves an empty last piece, which is an error.
        if (!Unquote(Argument.substr(
                         Start, Comma == std::string::npos ? std::string::npos : Comma - Start),
                     Name)) {
            Error = "a table name is missing in the list";
            return false;
        }
        Names.push_back(Name);
        if (Comma == std::string::npos) return true;
        Start = Comma + 1;
    }
}

std::string OneLine(const std::string& Text) {
    std::string Line;
    Line.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const char C = Text[i];
        if (C == '\r') {
            // Skips the line feed of a CR LF pair so that the pair gives one space; "\n\r" is two
            // breaks and gives two.
            if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
            Line += ' ';
        } else if (C == '\n') {
            Line += ' ';
        } else {
            Line += C;
        }
    }
    return Line;
}

namespace {

constexpr uint32_t kEngineCodePage = 1252;

bool IsAscii(const std::string& Text) {
    for (const char C : Text)
        if (static_cast<uint8_t>(C) >= 0x80) return false;
    return true;
}

}  // namespace

bool TerminalToEngine(const std::string& Text, bool Utf8, std::string& Engine,
                      std::string& Refused) {
    Refused.clear();
    // ASCII bytes mean the same in UTF-8 and Windows-1252, so such text needs no conversion.
    if (!Utf8 || IsAscii(Text)) {
        Engine = Text;
        return true;
    }
    const std::u16string Wide = platform::MultiByteToWide(platform::CP_UTF8, Text);
    bool Lacking = false;
    // Converts the whole text at once and learns from Lacking whether any character was replaced;
    // the search for the culprit below runs only then.
    Engine = platform::WideToMultiByte(kEngineCodePage, Wide, '?', &Lacking);
    if (!Lacking) return true;
    // The first character that has no byte; a surrogate pair is one.
    for (size_t i = 0; i < Wide.size(); ++i) {
        const bool Pair = Wide[i] >= 0xD800 && Wide[i] <= 0xDBFF && i + 1 < Wide.size();
        // Views one character in place, two units for a surrogate pair, so that a character beyond
        // U+FFFF is tested and reported whole.
        const std::u16string_view One(Wide.data() + i, Pair ? 2 : 1);
        bool Missing = false;
        (void)platform::WideToMultiByte(kEngineCodePage, One, '?', &Missing);
        if (Missing) {
            Refused = platform::WideToMultiByte(platform::CP_UTF8, One);
            break;
        }
        if (Pair) ++i;
    }
    // Keeps Refused from being empty on failure, even when no character tested by itself was
    // reported as missing.
    if (Refused.empty()) Refused = "?";
    return false;
}

// Goes through UTF-16 in the opposite direction to TerminalToEngine; text for a Windows-1252
// terminal is returned byte for byte.
std::string EngineToTerminal(const std::string& Text, bool Utf8) {
    if (!Utf8 || IsAscii(Text)) return Text;
    return platform::WideToMultiByte(platform::CP_UTF8,
                                     platform::MultiByteToWide(kEngineCodePage, Text));
}

}  // namespace runsql
