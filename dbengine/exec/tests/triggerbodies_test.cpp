// Trigger bodies run for real by the row operations of the test world: a
// BEFORE trigger changing the new row or stopping the write, and ERROR
// triggers that swallow the error (ABORT), repeat the operation (RETRY), or
// raise it again (RAISE): a fired ERROR trigger that does none of these
// drops the error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/triggers.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace triggerbodies_test {
namespace {

using TTexts = std::vector<std::vector<std::string>>;

// Orders (No primary key, Qty, Note) with real trigger bodies.
class TriggerBodiesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        World.Evaluator().RunBodies = true;
        World.AddTable("Orders", {"No INTEGER NOT NULL", "Qty INTEGER", "Note VARCHAR(20)"},
                       {"No"});
    }

    TTexts Orders() { return World.Result("SELECT No, Qty, Note FROM Orders ORDER BY No"); }

    // Inserts one order and answers the engine error it ends with ("none").
    std::string InsertError(const TWorldRow& Row) {
        try {
            World.Insert("Orders", {Row});
        } catch (const EBVXException& e) {
            return std::to_string(e.ErrorCode) + " " + e.ErrorMsg;
        }
        return "none";
    }

    TQueryWorld World;
};

TEST_F(TriggerBodiesTest, ABeforeTriggerChangesTheNewRow) {
    World.AddTrigger("Orders", "Doubles", ttBefore, ttInsert,
                     "BEGIN SET NEWROW.Qty = NEWROW.Qty * 2; "
                     "IF NEWROW.Note IS NULL THEN SET NEWROW.Note = OPERATION(); END IF; END");
    World.Insert("Orders", {{1, 4, nullptr}, {2, 5, "kept"}});
    EXPECT_EQ(Orders(), (TTexts{{"1", "8", "Insert"}, {"2", "10", "kept"}}));
}

TEST_F(TriggerBodiesTest, AnAfterTriggerWritesAnotherTable) {
    World.AddTable("Journal", {"No INTEGER", "Qty INTEGER", "Kind VARCHAR(10)"});
    World.AddTrigger("Orders", "Record", ttAfter, ttAll,
                     "BEGIN "
                     "IF OPERATION() = 'Insert' THEN "
                     "  EXECUTE IMMEDIATE 'INSERT INTO Journal VALUES (?, ?, ?)' "
                     "    USING NEWROW.No, NEWROW.Qty, OPERATION(); "
                     "END IF; "
                     "END");
    World.Insert("Orders", {{1, 4, nullptr}, {2, 5, nullptr}});
    EXPECT_EQ(World.Result("SELECT No, Qty, Kind FROM Journal ORDER BY No"),
              (TTexts{{"1", "4", "Insert"}, {"2", "5", "Insert"}}));
}

TEST_F(TriggerBodiesTest, ABeforeTriggerThatAbortsPreventsTheWrite) {
    World.AddTrigger("Orders", "Gate", ttBefore, ttInsert,
                     "BEGIN IF NEWROW.Qty < 0 THEN ABORT; END IF; END");
    World.AddTrigger("Orders", "Audit", ttAfter, ttInsert, "BEGIN END");
    World.Insert("Orders", {{1, 3, nullptr}, {2, -1, nullptr}});
    EXPECT_EQ(Orders(), (TTexts{{"1", "3", "NULL"}}));
    // The AFTER trigger ran for the written row only.
    EXPECT_EQ(World.Evaluator().RunNames(), (std::vector<std::string>{"Gate", "Audit", "Gate"}));
}

TEST_F(TriggerBodiesTest, AnErrorTriggerThatAbortsSwallowsTheError) {
    World.AddTrigger("Orders", "Swallow", ttError, ttInsert,
                     "BEGIN IF ERRORCODE() = 1004 THEN ABORT; END IF; END");
    // A NULL key breaks the NOT NULL rule: the error trigger ends the
    // operation without an error, and nothing is written.
    EXPECT_EQ(InsertError({nullptr, 1, nullptr}), "none");
    ASSERT_EQ(World.Evaluator().Runs.size(), 1u);
    EXPECT_EQ(World.Evaluator().Runs[0].ErrorCode, 1004);
    EXPECT_EQ(Orders(), TTexts{});
}

TEST_F(TriggerBodiesTest, AnErrorTriggerThatRetriesRunsTheWholeOperationAgain) {
    World.AddTrigger("Orders", "Count", ttBefore, ttInsert, "BEGIN SET NEWROW.Note = 'seen'; END");
    World.AddTrigger("Orders", "Mend", ttError, ttInsert, "BEGIN SET NEWROW.No = 99; RETRY; END");
    EXPECT_EQ(InsertError({nullptr, 1, nullptr}), "none");
    EXPECT_EQ(Orders(), (TTexts{{"99", "1", "seen"}}));
    // BEFORE, the failed write, ERROR, then BEFORE again.
    EXPECT_EQ(World.Evaluator().RunNames(), (std::vector<std::string>{"Count", "Mend", "Count"}));
}

TEST_F(TriggerBodiesTest, AnErrorTriggerRaisingTheErrorAgainLetsItPass) {
    // The handled error is still the trigger's once an inner handler ended.
    World.AddTrigger(
        "Orders", "Again", ttError, ttInsert,
        "BEGIN "
        "BEGIN RAISE ERROR CODE 8 MESSAGE 'inner'; EXCEPTION SET NEWROW.Note = 'x'; END; "
        "IF ERRORCODE() = 1004 THEN RAISE; END IF; "
        "END");
    EXPECT_EQ(InsertError({nullptr, 1, nullptr}).substr(0, 4), "1004");
    EXPECT_EQ(Orders(), TTexts{});
}

TEST_F(TriggerBodiesTest, AnErrorRaisedByABeforeTriggerReachesTheErrorTriggers) {
    World.AddTrigger("Orders", "Refuse", ttBefore, ttInsert,
                     "BEGIN IF NEWROW.Qty > 100 THEN "
                     "RAISE ERROR CODE 4711 MESSAGE 'too many'; END IF; END");
    World.AddTrigger("Orders", "Cap", ttError, ttInsert,
                     "BEGIN IF ERRORCODE() = 4711 THEN SET NEWROW.Qty = 100; RETRY; END IF; END");
    EXPECT_EQ(InsertError({1, 500, nullptr}), "none");
    EXPECT_EQ(Orders(), (TTexts{{"1", "100", "NULL"}}));
}

}  // namespace
}  // namespace triggerbodies_test
}  // namespace dbengine::testing
