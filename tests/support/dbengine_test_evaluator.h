// A local evaluator for tests that records every routine body it is asked to
// run: each trigger, job or procedure body, with the old and new row its row
// variables hold, the operation, the loading-updates flag, the error handed
// over and the current user. By default the body is not run: a test's body
// action can then ask to abort or retry, or raise. With RunBodies the real
// body runs after the record is taken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine::testing {

class TTestEvaluator : public TBVXLocalExprEvaluator {
  public:
    // One routine run as the evaluator saw it when it began.
    struct TRun {
        TBVXExprToken* Routine = nullptr;
        std::string Name;  // the routine token's name (the trigger's name)
        // The rows the row variables held, one text per column ("NULL" for a
        // NULL value); Has...Row false when the variable held no row.
        bool HasOldRow = false;
        bool HasNewRow = false;
        std::vector<std::string> OldRow;
        std::vector<std::string> NewRow;
        uint8_t Operation = 0;
        bool LoadingUpdates = false;
        int32_t ErrorCode = 0;  // of the context's current exception; 0 for none
        TBVXUser* CurrentUser = nullptr;
        std::string CurrentUserName;
    };

    explicit TTestEvaluator(TBVXLocalSessionManager* ASession, bool AStandardNullBehavior = false)
        : TBVXLocalExprEvaluator(ASession, AStandardNullBehavior) {}

    // Records the run; with RunBodies the routine's own body runs then.
    // Otherwise: clears the aborted flag, the exit state and the retry flag,
    // calls Body (when set) as the routine's body, then sets the current
    // database back to the home one.
    void ExecuteRoutine(TBVXExprToken* Routine) override {
        TBVXEvaluatorContext& context = GetContext();
        context.Aborted = false;
        context.ExitState = BVX_EXIT_RUNNING;
        context.Retry = false;
        TRun run;
        run.Routine = Routine;
        run.Name = Routine ? Routine->Name : std::string();
        TBVXExprToken* rows = ItemAt(Routine, kRoutineRows);
        run.HasOldRow = Snapshot(ItemAt(rows, TriggerOldRow), run.OldRow);
        run.HasNewRow = Snapshot(ItemAt(rows, TriggerNewRow), run.NewRow);
        run.Operation = context.Operation;
        run.LoadingUpdates = context.LoadingUpdates;
        run.ErrorCode = context.CurrentException ? context.CurrentException->ErrorCode : 0;
        run.CurrentUser = SessionManager ? SessionManager->GetCurrentUser() : nullptr;
        run.CurrentUserName = run.CurrentUser ? run.CurrentUser->Name : std::string();
        Runs.push_back(run);
        if (RunBodies) {
            TBVXLocalExprEvaluator::ExecuteRoutine(Routine);
            return;
        }
        if (Body) Body(Runs.back(), context);
        context.ResetCurrentDatabase();
    }

    // The names of the routines run so far, in order.
    std::vector<std::string> RunNames() const {
        std::vector<std::string> names;
        for (const TRun& run : Runs) names.push_back(run.Name);
        return names;
    }

    std::vector<TRun> Runs;
    // Run the real bodies (triggers and procedures then work for real); off
    // by default, so that a body action stands in for them.
    bool RunBodies = false;
    // The body every routine runs: may set Context.Aborted or Context.Retry,
    // or raise.
    std::function<void(const TRun& Run, TBVXEvaluatorContext& Context)> Body;

  private:
    // The texts of the row a row variable holds; false when it holds none.
    static bool Snapshot(TBVXExprToken* RowToken, std::vector<std::string>& Texts) {
        auto* variable =
            RowToken ? dynamic_cast<TBVXRowVariableValue*>(RowToken->Value.get()) : nullptr;
        if (!variable || !variable->Row) return false;
        TBVXRowValues& row = *variable->Row;
        for (int32_t i = 0; i < row.Count(); ++i) {
            TBVXValue* value = row.Values[static_cast<size_t>(i)];
            Texts.push_back(!value || value->IsNull() ? std::string("NULL") : value->GetAsString());
        }
        return true;
    }
};

}  // namespace dbengine::testing
