// Fuzzing the SQL parser: any bytes, under any permission set, parse to a
// well-formed tree or to the positioned compile error 700, never a crash, a
// leak or an unbounded recursion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/parser.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// Every node lies inside the text and is linked to its parent (an explicit
// stack: a left-deep operator chain may be very deep).
void CheckTree(dbengine::TBVXExprToken* Root, int32_t Length) {
    std::vector<dbengine::TBVXExprToken*> pending{Root};
    while (!pending.empty()) {
        dbengine::TBVXExprToken* n = pending.back();
        pending.pop_back();
        Check(n->Line >= 1 && n->Column >= 1);
        Check(n->Position >= 1 && n->Position <= Length + 1);
        auto child = [&](dbengine::TBVXExprToken* c) {
            if (!c) return;
            Check(c->Parent == n);
            pending.push_back(c);
        };
        child(n->Left);
        child(n->Right);
        for (int32_t i = 0; i < n->Count; ++i) child(n->Items[i]);
    }
}

}  // namespace

// The first four bytes are the permission set, the fifth chooses the entry
// point (expression or query expression); the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 5) return 0;
    const uint32_t flags = static_cast<uint32_t>(Data[0]) | static_cast<uint32_t>(Data[1]) << 8 |
                           static_cast<uint32_t>(Data[2]) << 16 |
                           static_cast<uint32_t>(Data[3]) << 24;
    const bool query = (Data[4] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(Data + 5), Size - 5);
    const int32_t length = static_cast<int32_t>(text.size());
    dbengine::TBVXExpr holder;
    dbengine::TBVXExprParser parser;
    dbengine::TBVXExprToken* tree = nullptr;
    try {
        parser.BeginParse(&holder, text);
        if (query) {
            dbengine::TBVXExprTokenPtr q(parser.ParseQueryExpression(flags));
            if (!parser.IsChar(dbengine::TOKEN_END)) parser.ErrorExpected("end of expression");
            tree = q.release();
        } else {
            tree = parser.ParseExpression(flags);
        }
        Check(tree != nullptr);
        CheckTree(tree, length);
        dbengine::FreeExprTree(tree);
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 700);
        Check(e.ErrorLine >= 1 && e.ErrorColumn >= 1);
    }
    Check(parser.NestingDepth == 0);
    return 0;
}
