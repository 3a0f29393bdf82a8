// A scan's condition tested on the bytes of a stored row, where its form
// allows: comparisons of an integer column with an integer constant, and of
// a text column with a text constant, parameter or outer reference (a value
// that stays as it is during the scan), joined by AND. A row scan tests
// every row; through the evaluator each test reads the column through its
// value object and sets a result value at each node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbengine {

class TBVXExprEvaluator;
class TBVXExprToken;
class TBVXRowValue;
class TBVXRowValues;

// TBVXRowBytesCondition: the test of a condition over a row image.
//
// Ownership: holds nothing of the tree or the row. Threading: the scan's.
// Failures: none; a form it does not take leaves it empty (Build false).
class TBVXRowBytesCondition {
  public:
    // Takes Condition when it is a comparison (=, <>, <, <=, >, >=) of a
    // stored SMALLINT, INTEGER or BIGINT column of Row with a non-NULL
    // integer constant of either side, or of a stored text column with a
    // non-NULL text constant, parameter or outer reference of either side,
    // or an AND of such; Evaluator gives those values (once, here). Tested,
    // when given, is the row the evaluator reads the condition's columns
    // from (a cursor's row copied from Row, with computed columns at the
    // positions Derived names): a column is taken only where Tested holds
    // Row's stored column. False, and empty, for any other form.
    bool Build(TBVXExprToken* Condition, TBVXRowValues& Row, TBVXExprEvaluator& Evaluator,
               TBVXRowValues* Tested = nullptr, const std::vector<int32_t>& Derived = {});
    bool Empty() const { return Terms.empty(); }
    // 1 when the row of Size bytes at Image passes, 0 when it fails, -1 when
    // a column it reads is NULL (or lies outside the image): the evaluator
    // decides that row, under the session's NULL behaviour. A text column is
    // read through Row's value, so Row must hold the row of Image.
    int32_t Test(const uint8_t* Image, int64_t Size) const;

  private:
    enum class TCompare : uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
    struct TTerm {
        int32_t Offset = 0;  // the column's slot: its NULL flag, then the datum
        int32_t Width = 0;   // 2, 4 or 8; 0 for a text
        TCompare Compare = TCompare::Equal;
        int64_t Constant = 0;
        // A text column: its value in Row, the text it is compared with, the
        // side it stands on and the collation of the operator's left side.
        TBVXRowValue* Text = nullptr;
        std::string Other;
        bool ColumnLeft = true;
        uint32_t Collation = 0;
    };
    std::vector<TTerm> Terms;
    TBVXRowValues* Tested = nullptr;
    std::vector<int32_t> Derived;
    bool Add(TBVXExprToken* Token, TBVXRowValues& Row, TBVXExprEvaluator& Evaluator);
    // The term's text column against its text: Compare's answer.
    static bool TextPasses(const TTerm& Term);
};

}  // namespace dbengine
