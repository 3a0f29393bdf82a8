// Compact S-expression text of token trees, and trees built back from that
// text, so that the SQL compiler's tests state whole trees in one line.
#pragma once

#include <string>
#include <string_view>

#include "dbengine/sql/exprtree.h"

namespace dbengine {

// A node is written as
//   (Kind[:Code] [name] ['constant text'] [key=value ...] [@line:column] child ...)
// and an absent node as nil. Kind is the kind's name without its "tk"
// prefix; the code appears when it is not 0. The name is the dotted
// [database.][qualifier.]name (an empty qualifier between a database and a
// name shows as ".."); a part holding other characters than letters, digits,
// "_", "$" and "*" is written in double quotes with inner ones doubled.
// Constant text is in single quotes, inner ones doubled. The keys are sub
// (SubCode), type (DataType), as (Alias). Children: for binary and unary
// operators (and any node that has them) Left and Right, then the items in
// order; the builder reads the children of tkBinaryOperator and
// tkUnaryOperator as Left and Right and of every other kind as items.
// Example: a = 1 AND b IS NULL is
//   (BinaryOperator:2 (BinaryOperator:4 (ColumnReference a) (Constant '1'))
//                     (ExtendedOperator:112 (ColumnReference b)))

// The kind's name without "tk" ("BinaryOperator"); "Kind<n>" for a number
// that names no kind.
std::string TokenKindName(TokenKind Kind);

// The dump of a tree; WithPositions adds @line:column to every node.
std::string DumpTree(const TBVXExprToken* Tree, bool WithPositions = false);

// Builds the tree a dump describes; the caller frees it with FreeExprTree.
// Raises a plain exception naming the offset of a malformed dump.
TBVXExprToken* BuildTree(std::string_view Dump);

}  // namespace dbengine
