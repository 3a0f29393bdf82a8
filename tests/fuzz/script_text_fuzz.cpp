// Fuzzing client scripts: any text read as a script parses to a script tree or
// to the positioned compile error 700, and the debugger's breakpoint search
// over every line finds only a statement or condition of that tree on that
// line, never crashing or reading past the tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dbengine/exec/scriptmanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/parser.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// Whether Node hangs below Root.
bool IsInside(const dbengine::TBVXExprToken* Node, const dbengine::TBVXExprToken* Root) {
    for (; Node; Node = Node->Parent)
        if (Node == Root) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    dbengine::TBVXExpr holder;
    dbengine::TBVXExprParser parser;
    try {
        parser.BeginParse(&holder, text);
        dbengine::TBVXExprTokenPtr tree(
            parser.ParseScriptDefinition(dbengine::BVX_CLIENT_SCRIPT_FLAGS));
        Check(tree != nullptr);
        Check(tree->Kind == dbengine::TokenKind::tkScript);
        int32_t lines = 1;
        for (char c : text) lines += c == '\n';
        for (int32_t line = 0; line <= lines + 1; ++line) {
            dbengine::TBVXExprToken* found = dbengine::FindScriptStatement(tree.get(), line);
            if (!found) continue;
            Check(found->Line == line);
            Check(IsInside(found, tree.get()));
        }
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 700);
    }
    Check(parser.NestingDepth == 0);
    return 0;
}
