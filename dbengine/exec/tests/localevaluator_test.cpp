// The local evaluator: contexts nest and come back after every evaluation,
// the statement call-back and the stop request, statement dispatch, the value
// stack, arguments, and the session functions.
#include "dbengine/exec/localevaluator.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine {
namespace {

using testing::TTestEvaluator;
using testing::TTestLocalSession;

class LocalEvaluatorTest : public ::testing::Test {
  protected:
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TTestLocalSession> Session = std::make_unique<TTestLocalSession>(Engine.get());
    TTestEvaluator Evaluator{Session.get()};

    void TearDown() override { Session.reset(); }
};

TEST_F(LocalEvaluatorTest, ContextsNestAndTheOuterOneComesBackAfterAnException) {
    TBVXEvaluatorContext outer;
    TBVXEvaluatorContext inner;
    EXPECT_EQ(Evaluator.SwapContext(&outer), nullptr);
    {
        TBVXContextSwap swap(Evaluator, &inner);
        EXPECT_EQ(&Evaluator.GetContext(), &inner);
    }
    EXPECT_EQ(&Evaluator.GetContext(), &outer);
    try {
        TBVXContextSwap swap(Evaluator, &inner);
        Evaluator.Body = [](const TTestEvaluator::TRun&, TBVXEvaluatorContext&) {
            RaiseError(TBVXErrorMessage::ValueError, {"value", "x", "y"});
        };
        Evaluator.ExecuteRoutine(nullptr);
        FAIL() << "the body's error was lost";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1011);
    }
    EXPECT_EQ(&Evaluator.GetContext(), &outer);
    EXPECT_EQ(Evaluator.SwapContext(nullptr), &outer);
    EXPECT_THROW(Evaluator.GetContext(), platform::Exception);
}

TEST_F(LocalEvaluatorTest, TheTestEvaluatorRecordsRunsAndPassesOnAbortAndRetry) {
    TBVXEvaluatorContext context;
    context.Aborted = true;
    context.Retry = true;
    context.ExitState = BVX_EXIT_STOP;
    context.Operation = BVX_OPERATION_DELETE;
    TBVXContextSwap swap(Evaluator, &context);
    TBVXExprToken routine;
    routine.Name = "AuditOrders";
    std::vector<bool> seen;
    Evaluator.Body = [&](const TTestEvaluator::TRun&, TBVXEvaluatorContext& c) {
        // Cleared before the body runs.
        seen = {c.Aborted, c.Retry, c.ExitState != BVX_EXIT_RUNNING};
        c.Retry = true;
    };
    Evaluator.ExecuteRoutine(&routine);
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(context.Retry);
    EXPECT_FALSE(context.Aborted);
    ASSERT_EQ(Evaluator.Runs.size(), 1u);
    EXPECT_EQ(Evaluator.Runs[0].Name, "AuditOrders");
    EXPECT_EQ(Evaluator.Runs[0].Operation, BVX_OPERATION_DELETE);
    EXPECT_FALSE(Evaluator.Runs[0].HasOldRow);
    EXPECT_FALSE(Evaluator.Runs[0].HasNewRow);
}

}  // namespace
}  // namespace dbengine
