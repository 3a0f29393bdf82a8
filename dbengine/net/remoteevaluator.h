// The client's evaluator of a remote cursor's computed columns: the base
// evaluator whose column references read the values of the row being
// computed, so that one compiled tree serves every row.
#pragma once

#include <memory>

#include "dbengine/eval/evaluator.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

class TBVXRowValues;

// TBVXRemoteExprEvaluator: one per remote session.
//
// Ownership: CurrentRow is borrowed; the token values belong to the tokens.
// Threading: the remote session's thread.
// Failures: those of the base evaluator.
class TBVXRemoteExprEvaluator : public TBVXExprEvaluator {
  public:
    // Standard NULL behaviour by default, as the engine's setting.
    explicit TBVXRemoteExprEvaluator(bool AStandardNullBehavior = true);

    // The row whose columns the expressions refer to; nullptr: none.
    TBVXRowValues* CurrentRow = nullptr;

    // A column reference's value becomes a TBVXRemoteColumnReferenceValue;
    // every other token is prepared as by the base. A token that has a value
    // keeps it.
    void PrepareTokenValue(TBVXExprToken* Token) override;

    // The remote cursor's computation of a column: Expression (prepared on
    // its first use) evaluated over Row; the result is Expression's value.
    TBVXValue* ComputeColumn(TBVXExprToken* Expression, TBVXRowValues& Row);
};

// TBVXRemoteColumnReferenceValue: the value of a column reference, which
// stands for the evaluator's current row's value at the token's column
// position at each read.
//
// Ownership: Evaluator and Token are borrowed; owns the NULL it reads as
// while no current row is set (or the position lies outside the row).
class TBVXRemoteColumnReferenceValue : public TBVXReferenceValue {
  public:
    // Takes the token's data type, subtype, scale and collation.
    TBVXRemoteColumnReferenceValue(TBVXRemoteExprEvaluator* AEvaluator, TBVXExprToken* AToken);

    TBVXRemoteExprEvaluator* Evaluator = nullptr;  // not owned
    TBVXExprToken* Token = nullptr;                // not owned

    TBVXValue* GetReferencedValue() override;

  private:
    std::unique_ptr<TBVXContainedValue> FNoRow;
};

}  // namespace dbengine
