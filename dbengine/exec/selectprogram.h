// A select item's expression bound once for a query's generation: column
// references of the FROM items, constants, whole-number +, - and *,
// comparisons, AND, OR, NOT and IF are walked over a flat list of nodes
// instead of through the evaluator's dispatch, the references' look-up of
// their row at every access and the values of intermediate truth values.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"

namespace dbengine {

class TBVXLocalExprEvaluator;
class TBVXCursorValue;

// Whether select items use their bound program where they have one (true,
// the default); false evaluates every item through the evaluator, which
// tests compare the programs with.
extern std::atomic<bool> BoundSelectItems;

// TBVXSelectItemProgram: one select item's nodes.
//
// Run leaves the item's token value as the evaluator leaves it, through the
// same value operations, wherever every value it meets is not NULL and every
// sum stays in its range; anywhere else it answers false having changed
// nothing the evaluator does not set again, and the evaluator must serve
// the row: NULLs, range errors and every other case stay the evaluator's.
class TBVXSelectItemProgram {
  public:
    // The item's program for the generation that starts, the tokens'
    // values made as the evaluator makes them; nullptr when a node of the item is of a kind the
    // program does not serve.
    static std::unique_ptr<TBVXSelectItemProgram> Bind(TBVXLocalExprEvaluator& Evaluator,
                                                       TBVXExprToken* Item);

    // The item evaluated into its token's value; false where the evaluator
    // must evaluate it.
    bool Run();

  private:
    enum class TOp : uint8_t { Column, Constant, Arithmetic, Compare, And, Or, Not, If };
    struct TNode {
        TOp Op = TOp::Constant;
        TBVXExprToken* Token = nullptr;
        // Operands by position in Nodes (IF: condition, then, else).
        int32_t A = -1, B = -1, C = -1;
        // A column: the cursor value of the FROM item whose current row
        // holds it and the token's own value, whose type the stored value
        // must have.
        TBVXCursorValue* Cursor = nullptr;
        TBVXValue* Reference = nullptr;
    };

    explicit TBVXSelectItemProgram(TBVXLocalExprEvaluator& AEvaluator) : Evaluator(AEvaluator) {}
    // Node of Token and its operands; -1 when the program does not serve it.
    int32_t Add(TBVXExprToken* Token);

    // The node's value (a column's stored value, a constant's, or the token
    // value a computed node set); nullptr where the evaluator must serve.
    TBVXValue* Value(int32_t Node);
    // The node as a truth value: 0 or 1; -1 where the evaluator must serve.
    int32_t Test(int32_t Node);

    TBVXLocalExprEvaluator& Evaluator;
    std::vector<TNode> Nodes;
    bool PlainColumns = false;  // a column reads the evaluator's current row when it has one
};

}  // namespace dbengine
