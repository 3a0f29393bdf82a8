// The managers that execute a prepared INSERT, UPDATE or DELETE on the target
// table's cursor: rows written inside a table-local transaction flushed every
// row-cache's worth of rows, progress per row and the optional plan text.
#pragma once

#include <cstdint>
#include <memory>

#include "dbengine/exec/querymanager.h"

namespace dbengine {

// TBVXInsertManager: INSERT ... VALUES (one row per row constructor, output
// parameters receiving the stored values, no table-local transaction) and
// INSERT ... SELECT (the source query's rows copied in a fixed row set,
// flushed every N rows and committed at the end).
//
// Token is the statement token (its first item holds the statement's parts
// in the shape of a query).
// Ownership: owns SourceQuery; Evaluator and Token are borrowed.
// Threading: the session's thread.
// Failures: raises nothing of its own; errors of evaluation, reading and row
// writes pass on after the table-local transaction is rolled back and the
// progress run finished. A stop through progress is no error: Execute
// answers false and the rows written so far stay.
class TBVXInsertManager : public TBVXExecutionManager {
  public:
    // Create(Evaluator, Token): SourceQuery for INSERT ... SELECT, on the
    // statement's query and asking for a sensitive result.
    TBVXInsertManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    ~TBVXInsertManager() override;

    // ---- fields added, in order ----
    bool RequestPlan = false;
    std::unique_ptr<TBVXQueryManager> SourceQuery;

    // Prepares the column list and the value lists, evaluates every table
    // reference (which opens the target cursor), then prepares SourceQuery.
    void Prepare() override;
    // Evaluates every parameter of the statement again.
    void Reset() override;
    // Runs the statement; false when the application stopped it.
    bool Execute() override;

  private:
    // The rows of SourceQuery's result into the target; the continue flag.
    bool InsertFromQuery();
    // One row per row constructor; the continue flag (always true).
    bool InsertValues();
};

// TBVXUpdateManager: UPDATE of every row of the target cursor that its
// filters and the residual conditions let through, each visited once.
//
// Under the pessimistic record lock protocol each row is locked for its
// update without joining the cursor's own locked rows, and that lock is
// given back when the assignment or the update fails.
// Ownership, threading and failures as TBVXInsertManager.
class TBVXUpdateManager : public TBVXExecutionManager {
  public:
    TBVXUpdateManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    ~TBVXUpdateManager() override;

    // ---- fields added ----
    bool RequestPlan = false;

    // Prepares the column list, the assignments, the table references and
    // the residual conditions, then evaluates every table reference.
    void Prepare() override;
    void Reset() override;
    bool Execute() override;
};

// TBVXDeleteManager: DELETE of every row of the target cursor that its
// filters and the residual conditions let through, each visited once.
// Ownership, threading and failures as TBVXInsertManager.
class TBVXDeleteManager : public TBVXExecutionManager {
  public:
    TBVXDeleteManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    ~TBVXDeleteManager() override;

    // ---- fields added ----
    bool RequestPlan = false;

    // Prepares the table references and the residual conditions, then
    // evaluates every table reference.
    void Prepare() override;
    void Reset() override;
    bool Execute() override;
};

}  // namespace dbengine
