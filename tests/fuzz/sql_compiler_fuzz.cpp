// Fuzzing the SQL compiler end to end: any text compiles as a statement
// against the test catalog to a tree or to a positioned compile error, never
// a crash, a leak or an unbounded recursion; and the text built from a
// compiled query compiles again and builds to the same text.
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
    Statement second;
    Check(dbengine::CompileOutcome(second, built) == "ok");
    Check(Built(second) == built);
    return 0;
}
