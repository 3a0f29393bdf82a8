// Compiling SELECT statements against the test catalog for the SQL
// compiler's tests, and the one-line text the session builds of them.
#pragma once

#include <string>

#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {

// A statement compiled with queries, parameters and qualified names allowed.
class QueryExpr : public TestCompiledExpr {
  public:
    QueryExpr() {
        Grammar = FixtureGrammar::fgStatement;
        Flags = ppDynamicParameters | ppQueries | ppSchemaQualifier | ppTableQualifier;
    }
};

// The text the session stores and shows for a compiled query: one line.
inline std::string BuiltText(QueryExpr& E) {
    std::string text;
    E.BuildText(nullptr, false, false, false, text);
    return text;
}

}  // namespace dbengine
