// Parsing a text for the SQL compiler's tests: the tree's dump on success,
// or the compile error's code, position and message in one line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {

// "error <code> at <line>:<column>: <message>" for a compile error raised for
// a holder of Description ("expression" for a plain holder), where the
// message is the inner text without the compile error's wording around it.
inline std::string ErrorOutcome(const EBVXException& e,
                                const std::string& Description = "expression") {
    std::string message = e.ErrorMsg;
    const std::string prefix = "An error was found in the " + Description + " at line " +
                               std::to_string(e.ErrorLine) + " and column " +
                               std::to_string(e.ErrorColumn) + " (";
    if (message.rfind(prefix, 0) == 0 && !message.empty() && message.back() == ')')
        message = message.substr(prefix.size(), message.size() - prefix.size() - 1);
    return "error " + std::to_string(e.ErrorCode) + " at " + std::to_string(e.ErrorLine) + ":" +
           std::to_string(e.ErrorColumn) + ": " + message;
}

// An entry point of the parser, called after BeginParse.
using ParseEntry = std::function<TBVXExprToken*(TBVXExprParser&)>;

// The dump of the tree Entry builds from Text, or
// "error <code> at <line>:<column>: <message>" for a compile error, where the
// message is the parser's own text inside the compile error's wording.
inline std::string ParseOutcome(TBVXExprParser& Parser, std::string_view Text,
                                const ParseEntry& Entry, bool WithPositions = false) {
    TBVXExpr holder;  // raises nothing itself: the parser raises error 700
    TBVXExprToken* tree = nullptr;
    try {
        Parser.BeginParse(&holder, Text);
        tree = Entry(Parser);
    } catch (const EBVXException& e) {
        return ErrorOutcome(e);
    }
    std::string dump = DumpTree(tree, WithPositions);
    FreeExprTree(tree);
    return dump;
}

// A whole-text expression under Flags.
inline std::string ParseExpressionOutcome(std::string_view Text, ParsePermissions Flags,
                                          bool WithPositions = false) {
    TBVXExprParser parser;
    return ParseOutcome(
        parser, Text, [Flags](TBVXExprParser& P) { return P.ParseExpression(Flags); },
        WithPositions);
}

// A query expression under Flags that must be the whole text.
inline std::string ParseQueryOutcome(std::string_view Text, ParsePermissions Flags,
                                     bool WithPositions = false) {
    TBVXExprParser parser;
    return ParseOutcome(
        parser, Text,
        [Flags](TBVXExprParser& P) {
            TBVXExprTokenPtr q(P.ParseQueryExpression(Flags));
            if (!P.IsChar(TOKEN_END)) P.ErrorExpected("end of expression");
            return q.release();
        },
        WithPositions);
}

// True when the statement parsed from Text dumps to text that builds back to
// an equal tree (the dump loses nothing a statement tree holds).
inline bool StatementDumpBuildsBack(std::string_view Text, ParsePermissions Flags) {
    TBVXExprParser parser;
    TBVXExpr holder;
    parser.BeginParse(&holder, Text);
    TBVXExprTokenPtr tree(parser.ParseStatement(Flags));
    TBVXExprTokenPtr rebuilt(BuildTree(DumpTree(tree.get())));
    return ExprTreesEqual(tree.get(), rebuilt.get());
}

}  // namespace dbengine
