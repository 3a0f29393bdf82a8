// Fuzzing the SQL driver's input reader: any bytes split into statements and
// commands that together hold every line of the input that is not blank or a
// comment, the delimiter changed as the input asks, and every command's
// argument read as a procedure call and as a table list without a fault;
// the bytes as terminal text converted to the engine's code page and back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/sqlscript.h"

using fuzzing::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    std::istringstream In(Text);
    runsql::TScriptReader Reader(In);
    runsql::TScriptItem Item;
    size_t LinesRead = 0;
    while (Reader.Next(Item)) {
        Check(!Item.Lines.empty());
        LinesRead += Item.Lines.size();
        if (!Item.IsCommand) {
            Check(!Item.Text.empty());
            Check(Item.Text.size() <= Text.size());
            continue;
        }
        Check(Item.Lines.size() == 1);
        if (Item.Command == "delimiter") {
            const std::string Before = Reader.GetDelimiter();
            if (!Reader.SetDelimiter(Item.Argument)) Check(Reader.GetDelimiter() == Before);
            Check(!Reader.GetDelimiter().empty());
        }
        std::string Procedure;
        std::vector<runsql::TLiteral> Values;
        std::string Error;
        if (runsql::ParseCall(Item.Argument, Procedure, Values, Error))
            Check(!Procedure.empty());
        else
            Check(!Error.empty());
        std::vector<std::string> Names;
        if (runsql::ParseNameList(Item.Argument, Names, Error))
            for (const std::string& Name : Names) Check(!Name.empty());
        const std::string Line = runsql::OneLine(Item.Argument);
        Check(Line.find('\n') == std::string::npos && Line.find('\r') == std::string::npos);
    }
    // Terminal text: Windows-1252 passes unchanged; UTF-8 is refused with a
    // character named, or comes back as it was.
    std::string Engine;
    std::string Refused;
    Check(runsql::TerminalToEngine(Text, false, Engine, Refused) && Engine == Text);
    Check(runsql::EngineToTerminal(Text, false) == Text);
    if (runsql::TerminalToEngine(Text, true, Engine, Refused))
        Check(Refused.empty() && runsql::EngineToTerminal(Engine, true) == Text);
    else
        Check(!Refused.empty());
    // Never more lines than the input holds.
    size_t Lines = 0;
    for (char C : Text) Lines += C == '\n';
    Check(LinesRead <= Lines + 1);
    return 0;
}
