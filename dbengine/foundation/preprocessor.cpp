// SQL text pre-processor: named parameters become '?', and stored routine
// texts are read word by word, both over one scanner that knows strings,
// quoted names and comments.
#include "dbengine/foundation/preprocessor.h"

#include "dbengine/foundation/charsets.h"

namespace dbengine {
namespace {

// Walks SQL text with one cursor, a 1-based Position that the scan steps share and move forward,
// and hands on what it passes through Output. ScanSQLStatement is the loop: it tries blanks, then
// comments, then picks a step by the character found, so quotes and colons inside comments have no
// effect. PreprocessSQL runs it to the end of the text, while PreprocessSQLText stops it after one
// word. Calling PreprocessSQLText again with the same Position variable yields the following word.
// No state outlives a call except the Position held by the caller.
int32_t TextLength(std::string_view SQL) {
    return static_cast<int32_t>(SQL.size());
}

// The character at a 1-based offset; 0 outside the text.
uint8_t CharAt(std::string_view SQL, int32_t Position) {
    // The 0 given outside the text lets callers look one character ahead without a bounds check. A
    // real zero byte reads the same, so loops test Position against the length as well.
    if (Position < 1 || Position > TextLength(SQL)) return 0;
    return static_cast<uint8_t>(SQL[static_cast<size_t>(Position - 1)]);
}

// A string or quoted name from its opening quote up to the closing quote of
// the same kind; a doubled quote stays inside.
void ScanQuoted(std::string_view SQL, int32_t& Position, std::string& Output, bool Copy) {
    const uint8_t quote = CharAt(SQL, Position);
    const int32_t len = TextLength(SQL);
    ScanSQLCopyChar(SQL, Position, Output, Copy);
    while (Position <= len) {
        if (CharAt(SQL, Position) == quote) {
            // In 'it''s' the quote after t is followed by another one, so both are passed and the
            // scan goes on to the last quote.
            if (CharAt(SQL, Position + 1) == quote) {
                ScanSQLCopyChar(SQL, Position, Output, Copy);
                ScanSQLCopyChar(SQL, Position, Output, Copy);
                continue;
            }
            ScanSQLCopyChar(SQL, Position, Output, Copy);
            return;
        }
        ScanSQLCopyChar(SQL, Position, Output, Copy);
    }
}

void ScanIdentifierRun(std::string_view SQL, int32_t& Position, std::string& Output, bool Copy) {
    while (Position <= TextLength(SQL) && IsIdentChar(CharAt(SQL, Position)))
        ScanSQLCopyChar(SQL, Position, Output, Copy);
}

// A ':' at Position: the parameter name after it becomes '?' (rewrite mode)
// and is reported; a ':' without a name is written back.
void ScanParameter(std::string_view SQL, int32_t& Position, std::string& Output, bool Rewrite,
                   platform::TObject* Params, const TBVXPreprocessParamEvent& OnParam) {
    const int32_t len = TextLength(SQL);
    ++Position;  // the ':' is dropped
    std::string name;
    if (CharAt(SQL, Position) == '"') {
        const int32_t start = Position + 1;
        int32_t end = start;
        while (end <= len && CharAt(SQL, end) != '"') ++end;
        name.assign(SQL.substr(static_cast<size_t>(start - 1), static_cast<size_t>(end - start)));
        // For :"" the name is empty and Position stays on the opening quote, so the ':' is written
        // back and the main loop then reads "" as a quoted name. A name without its closing quote
        // runs to the end of the text.
        if (!name.empty()) Position = end <= len ? end + 1 : end;
    } else {
        // Copy is true whatever the mode, since the run is collected in name and not in Output.
        ScanIdentifierRun(SQL, Position, name, true);
    }
    if (name.empty()) {
        if (Rewrite) Output += ':';
        return;
    }
    if (OnParam) OnParam(name, Params);
    if (Rewrite) Output += '?';
}

}  // namespace

void ScanSQLCopyChar(std::string_view SQL, int32_t& Position, std::string& Output, bool Copy) {
    const uint8_t c = CharAt(SQL, Position);
    // Outside the text nothing moves, so a loop around this step must test Position itself or it
    // would not end.
    if (Position < 1 || Position > TextLength(SQL)) return;
    const int32_t n = (c == '\r' && CharAt(SQL, Position + 1) == '\n') ? 2 : 1;
    if (Copy) Output.append(SQL.substr(static_cast<size_t>(Position - 1), static_cast<size_t>(n)));
    Position += n;
}

bool ScanSQLSkipBlanks(std::string_view SQL, int32_t& Position, std::string& Output, bool Copy) {
    const int32_t start = Position;
    while (Position <= TextLength(SQL) && BlankChars().Contains(CharAt(SQL, Position)))
        ScanSQLCopyChar(SQL, Position, Output, Copy);
    return Position != start;
}

bool ScanSQLSkipComments(std::string_view SQL, int32_t& Position, std::string& Output, bool Copy) {
    const int32_t len = TextLength(SQL);
    const uint8_t c = CharAt(SQL, Position);
    const uint8_t next = CharAt(SQL, Position + 1);
    if (c == '-' && next == '-') {
        // The line end itself is left for the blanks.
        while (Position <= len && CharAt(SQL, Position) != '\r' && CharAt(SQL, Position) != '\n')
            ScanSQLCopyChar(SQL, Position, Output, Copy);
        return true;
    }
    if (c == '/' && next == '*') {
        ScanSQLCopyChar(SQL, Position, Output, Copy);
        ScanSQLCopyChar(SQL, Position, Output, Copy);
        while (Position <= len) {
            if (CharAt(SQL, Position) == '*') {
                if (CharAt(SQL, Position + 1) == '/') {
                    ScanSQLCopyChar(SQL, Position, Output, Copy);
                    ScanSQLCopyChar(SQL, Position, Output, Copy);
                    return true;
                }
                // A lone '*' ending an open comment is read by the next step.
                if (Position == len) return true;
            }
            ScanSQLCopyChar(SQL, Position, Output, Copy);
        }
        return true;
    }
    return false;
}

void ScanSQLStatement(std::string_view SQL, int32_t& Position, std::string& Output,
                      TBVXScanSQLMode Mode, platform::TObject* Params,
                      const TBVXPreprocessParamEvent& OnParam) {
    const bool rewrite = Mode == TBVXScanSQLMode::smRewrite;
    const int32_t len = TextLength(SQL);
    if (Position < 1) Position = 1;
    while (Position <= len) {
        // The scan restarts here after a blank run or a comment, since the two can alternate.
        if (ScanSQLSkipBlanks(SQL, Position, Output, rewrite)) continue;
        if (ScanSQLSkipComments(SQL, Position, Output, rewrite)) continue;
        const uint8_t c = CharAt(SQL, Position);
        if (c == '\'' || c == '"') {
            // Copy is true in both modes: blanks and comments reach Output only when rewriting,
            // but a word is wanted either way.
            ScanQuoted(SQL, Position, Output, true);
        } else if (c == ':') {
            ScanParameter(SQL, Position, Output, rewrite, Params, OnParam);
            // A parameter skips the return below, so in word mode the text ":a b" yields b.
            continue;
        } else if (IsIdentChar(c)) {
            ScanIdentifierRun(SQL, Position, Output, true);
        } else {
            ScanSQLCopyChar(SQL, Position, Output, true);
        }
        if (!rewrite) return;
    }
}

std::string PreprocessSQL(std::string_view SQL, int32_t& Position, platform::TObject* Params,
                          const TBVXPreprocessParamEvent& OnParam) {
    std::string result;
    ScanSQLStatement(SQL, Position, result, TBVXScanSQLMode::smRewrite, Params, OnParam);
    if (Position <= TextLength(SQL)) Position = TextLength(SQL) + 1;
    return result;
}

std::string PreprocessSQLText(std::string_view SQL, int32_t& Position) {
    std::string word;
    ScanSQLStatement(SQL, Position, word, TBVXScanSQLMode::smWord, nullptr, nullptr);
    return word;
}

}  // namespace dbengine
