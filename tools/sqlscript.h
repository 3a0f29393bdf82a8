// The SQL driver's input: statements ended by a delimiter line, driver
// commands on lines of their own, comments, and the SQL literals that a
// procedure call command passes as parameter values.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace dbengine {
class TBVXExprParser;
}

namespace runsql {

// One unit of input: a statement (its text without the delimiter) or a
// driver command (the line after the dot split into its name and argument).
// Lines holds the unit as read, for echoing.
struct TScriptItem {
    bool IsCommand = false;
    std::string Text;      // the statement text
    std::string Command;   // the command's name, as written (".Start" gives "Start")
    std::string Argument;  // the rest of the command line, trimmed
    std::vector<std::string> Lines;
};

// TScriptReader: splits a stream into statements and commands.
//
// A statement runs from its first line to the line whose last non-blank text
// is the delimiter (";" until SetDelimiter changes it), unless the engine's
// lexer finds that delimiter inside a string literal (which may span lines),
// a quoted identifier or a comment ("--" to the line's end, or "/* */"); the
// delimiter is cut off. Outside a statement, blank lines are skipped, a line
// starting with "--" is a comment and a line starting with "." is a command
// (a trailing delimiter on it is cut off, except on ".delimiter", whose
// argument is the new delimiter). Text left without a delimiter at the end
// of the input is the last statement. A carriage return before a line feed
// is dropped, and so is a UTF-8 byte-order mark at the very start.
// Ownership: reads from In, which must outlive the reader.
class TScriptReader {
  public:
    explicit TScriptReader(std::istream& In);
    ~TScriptReader();

    // The next statement or command; false at the end of the input.
    bool Next(TScriptItem& Item);
    // The delimiter that ends the statements read from now on; false (and
    // the delimiter kept) for an empty text or one holding blanks.
    bool SetDelimiter(const std::string& Delimiter);
    const std::string& GetDelimiter() const { return FDelimiter; }

  private:
    bool ReadLine(std::string& Line);
    // Whether the delimiter at the end of Text (which ends with it) ends the
    // statement: it is a token of its own to the engine's lexer.
    bool EndsWithDelimiter(const std::string& Text);
    // The next unit, a statement possibly empty.
    bool NextItem(TScriptItem& Item);

    std::istream& FIn;
    std::string FDelimiter = ";";
    bool FReadAny = false;                             // a line was read
    std::unique_ptr<dbengine::TBVXExprParser> FLexer;  // made at the first use
};

// A value written as an SQL literal: NULL, TRUE or FALSE, a number, a
// quoted string ('' for a quote inside), or DATE, TIME or TIMESTAMP followed
// by a quoted string. Text holds the number, or the string's characters.
struct TLiteral {
    enum class TKind : uint8_t { Null, Boolean, Number, String, Date, Time, Timestamp };
    TKind Kind = TKind::Null;
    std::string Text;
    bool Boolean = false;
};

// The argument of a procedure call command: "<name>" or "<name>(<literal>,
// ...)"; a name may be quoted with double quotes or brackets. False with a
// reason in Error when the text is not of that form.
bool ParseCall(const std::string& Argument, std::string& Procedure, std::vector<TLiteral>& Values,
               std::string& Error);

// The table names of the start-transaction command: a comma-separated list,
// each name trimmed and unquoted; an empty argument gives no names. False
// with a reason in Error for an empty name in the list.
bool ParseNameList(const std::string& Argument, std::vector<std::string>& Names,
                   std::string& Error);

// Text with every line break (CR LF, CR or LF) made one space.
std::string OneLine(const std::string& Text);

// Text between the terminal's encoding (UTF-8 when Utf8, else Windows-1252)
// and the engine's single-byte Windows-1252. TerminalToEngine answers false,
// with the first character that Windows-1252 lacks in Refused (in the
// terminal's encoding; bytes that are not UTF-8 count as U+FFFD), and leaves
// Engine unspecified; with a Windows-1252 terminal the bytes pass unchanged.
[[nodiscard]] bool TerminalToEngine(const std::string& Text, bool Utf8, std::string& Engine,
                                    std::string& Refused);
std::string EngineToTerminal(const std::string& Text, bool Utf8);

}  // namespace runsql
