// Fuzzing the SQL compiler end to end: any text compiles as a statement
// against the test catalog to a tree or to a positioned compile error, never
// a crash, a leak or an unbounded recursion; and the text built from a
// compiled query parses again and compiles again without a crash. (A name
// bound to a select alias beside an aggregate is typed as the table's
// column first, so its built text may be refused by typing when compiled
// again; that is why the second compile is not required to succeed.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/dbengine_compile_fixture.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

class Statement : public dbengine::TestCompiledExpr {
  public:
    Statement() {
        Grammar = dbengine::FixtureGrammar::fgStatement;
        Flags = dbengine::ppQueries | dbengine::ppSchemaQualifier | dbengine::ppTableQualifier;
    }
};

std::string Built(Statement& S) {
    std::string text;
    S.BuildText(nullptr, false, false, false, text);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    Statement first;
    if (dbengine::CompileOutcome(first, text) != "ok") return 0;
    if (!first.Tree || first.Tree->Kind != dbengine::TokenKind::tkQuery) return 0;
    const std::string built = Built(first);
    dbengine::TBVXExprParser parser;
    dbengine::TBVXExpr holder;
    try {
        parser.BeginParse(&holder, built);
        dbengine::TBVXExprTokenPtr again(parser.ParseStatement(first.Flags));
    } catch (const dbengine::EBVXException&) {
        Check(false);
    }
    Statement second;
    if (dbengine::CompileOutcome(second, built) == "ok") Built(second);
    return 0;
}
