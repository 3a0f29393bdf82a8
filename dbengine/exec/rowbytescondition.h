// A scan's condition tested on the bytes of a stored row, where its form
// allows: comparisons of an integer column with an integer constant, joined
// by AND. A row scan tests every row; through the evaluator each test reads
// the column through its value object and sets a result value at each node.
#pragma once

#include <cstdint>
#include <vector>

namespace dbengine {

class TBVXExprEvaluator;
class TBVXExprToken;
class TBVXRowValues;

// TBVXRowBytesCondition: the test of a condition over a row image.
//
// Ownership: holds nothing of the tree or the row. Threading: the scan's.
// Failures: none; a form it does not take leaves it empty (Build false).
class TBVXRowBytesCondition {
  public:
    // Takes Condition when it is a comparison (=, <>, <, <=, >, >=) of a
    // stored SMALLINT, INTEGER or BIGINT column of Row with a non-NULL
    // integer constant of either side, or an AND of such; Evaluator gives
    // the constants their values. False, and empty, for any other form.
    bool Build(TBVXExprToken* Condition, TBVXRowValues& Row, TBVXExprEvaluator& Evaluator);
    bool Empty() const { return Terms.empty(); }
    // 1 when the row of Size bytes at Image passes, 0 when it fails, -1 when
    // a column it reads is NULL (or lies outside the image): the evaluator
    // decides that row, under the session's NULL behaviour.
    int32_t Test(const uint8_t* Image, int64_t Size) const;

  private:
    enum class TCompare : uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
    struct TTerm {
        int32_t Offset;  // the column's slot: its NULL flag, then the datum
        int32_t Width;   // 2, 4 or 8
        TCompare Compare;
        int64_t Constant;
    };
    std::vector<TTerm> Terms;
    bool Add(TBVXExprToken* Token, TBVXRowValues& Row, TBVXExprEvaluator& Evaluator);
};

}  // namespace dbengine
