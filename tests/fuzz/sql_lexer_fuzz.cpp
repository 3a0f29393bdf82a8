// Fuzzing the SQL lexer: any bytes scan to the end of the text or to one of
// the lexer's parse errors, with positions that stay inside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/parser.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// The scanner's positions after any token.
void CheckPositions(const dbengine::TBVXExprParser& P, int32_t Length) {
    Check(P.TokenStart >= 1 && P.TokenStart <= P.Position);
    Check(P.Position <= Length + 1);
    Check(P.TokenLine >= 1 && P.TokenLine <= P.Line);
    Check(P.TokenLineStart <= P.TokenStart);
    Check(P.LineStart <= P.Position);
    Check(P.TokenColumn() >= 1);
    Check(static_cast<int32_t>(P.GetTokenText().size()) == P.Position - P.TokenStart);
    Check(P.GetTokenValue().size() <= P.GetTokenText().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    const int32_t length = static_cast<int32_t>(text.size());
    dbengine::TBVXExpr holder;
    dbengine::TBVXExprParser parser;
    try {
        parser.BeginScan(&holder, text);
        for (;;) {
            CheckPositions(parser, length);
            if (parser.TokenClass == dbengine::TOKEN_END) break;
            // One token of look-ahead leaves no trace.
            const int32_t position = parser.Position;
            const std::string token = parser.GetTokenText();
            parser.SaveScanState();
            const int32_t before = parser.Position;
            const uint8_t next = parser.NextToken();
            Check(next == dbengine::TOKEN_END || parser.Position > before);
            parser.RestoreScanState();
            Check(parser.Position == position && parser.GetTokenText() == token);
            parser.NextToken();
        }
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 700);
        Check(e.ErrorLine >= 1 && e.ErrorColumn >= 1);
    }
    return 0;
}
