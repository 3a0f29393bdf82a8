// The procedural language run for real: procedures and functions of the test
// world open through their routine manager (which compiles and prepares the
// body) and run through the evaluator's ExecuteRoutine; IN parameters are set
// and OUT parameters and a function's result read from the parameter values.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace procedural_test {
namespace {

class ProceduralTest : public ::testing::Test {
  protected:
    ProceduralTest() { World.Evaluator().RunBodies = true; }
    ~ProceduralTest() override {
        for (TBVXSchemaObjectManager* manager : Opened) manager->Close(false, true);
    }

    // Adds the routine of Text and opens its manager; answers the routine's
    // compiled and prepared token.
    TBVXExprToken* Routine(const std::string& Text) {
        TBVXRoutine& routine = World.AddRoutine(Text);
        Opened.push_back(
            World.DatabaseManager().RoutineManagers->OpenManager(routine, LOCK_SHARED));
        return routine.Routine->Tree;
    }

    // The value of the parameter Name of Routine ("Result": a function's),
    // made when the routine has not run yet.
    TBVXValue& Param(TBVXExprToken* Routine, const std::string& Name) {
        TBVXExprToken* found = ItemAt(ItemAt(Routine, kRoutineResult), kFirstItem);
        if (Name != "Result") found = nullptr;
        TBVXExprToken* parameters = ItemAt(Routine, kRoutineParameters);
        for (int32_t i = 0; !found && parameters && i < parameters->Count; ++i) {
            TBVXExprToken* parameter = ItemAt(parameters, i);
            if (parameter && SameTextCI(parameter->Name, Name)) found = parameter;
        }
        if (!found) throw std::invalid_argument("no parameter " + Name);
        World.Evaluator().PrepareTokenValue(found);
        return *found->Value;
    }
    std::string Text(TBVXExprToken* Routine, const std::string& Name) {
        TBVXValue& value = Param(Routine, Name);
        return value.IsNull() ? std::string("NULL") : value.GetAsString();
    }

    void Run(TBVXExprToken* Routine) { World.Evaluator().ExecuteRoutine(Routine); }
    TBVXEvaluatorContext& Context() { return World.Evaluator().GetContext(); }
    int32_t StackDepth() { return World.Evaluator().ValueStack->Count(); }

    // Runs Routine and answers the engine error it raises ("none" when it
    // raises nothing): its code, then its message.
    std::string ErrorOf(TBVXExprToken* Routine) {
        try {
            Run(Routine);
        } catch (const EBVXException& e) {
            return std::to_string(e.ErrorCode) + " " + e.what();
        }
        return "none";
    }

    TQueryWorld World;
    std::vector<TBVXSchemaObjectManager*> Opened;
};

TEST_F(ProceduralTest, DeclarationsTakeTheirDefaultsAtEveryEntry) {
    TBVXExprToken* p = Routine(
        "PROCEDURE Defaults (OUT Total INTEGER, OUT Word VARCHAR(10), OUT Third INTEGER, "
        "OUT Card INTEGER, OUT Missing BOOLEAN, OUT Early INTEGER) BEGIN "
        "DECLARE x, y INTEGER DEFAULT 5; "
        "DECLARE s VARCHAR(10) DEFAULT 'ab'; "
        "DECLARE z INTEGER; "
        "DECLARE arr INTEGER ARRAY[3] DEFAULT 7; "
        "DECLARE blank INTEGER ARRAY[4]; "
        "SET Early = x; "
        "SET x = x + 1; "
        "SET Total = x + y; "
        "SET Word = s || 'c'; "
        "SET Third = arr[3] + CARDINALITY(blank); "
        "SET Card = CARDINALITY(arr); "
        "SET Missing = z IS NULL; "
        "END");
    const int32_t depth = StackDepth();
    // A second run starts from the defaults again: nothing of the first run
    // stays in the declarations.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Run(p);
        EXPECT_EQ(Text(p, "Early"), "5");
        EXPECT_EQ(Text(p, "Total"), "11");
        EXPECT_EQ(Text(p, "Word"), "abc");
        EXPECT_EQ(Text(p, "Third"), "7");
        EXPECT_EQ(Text(p, "Card"), "3");
        EXPECT_TRUE(Param(p, "Missing").GetAsBoolean());
        EXPECT_EQ(StackDepth(), depth);
    }
}

TEST_F(ProceduralTest, AFailingDeclarationGivesBackWhatItDeclared) {
    TBVXExprToken* p = Routine(
        "PROCEDURE Declares (OUT Trace VARCHAR(20)) BEGIN "
        "SET Trace = 'outer'; "
        "BEGIN "
        "  DECLARE a INTEGER DEFAULT 1; "
        "  DECLARE v VARCHAR(2) DEFAULT 'toolong'; "
        "  SET Trace = 'not reached'; "
        "END; "
        "EXCEPTION SET Trace = 'caught ' || CAST(ERRORCODE() AS VARCHAR(5)); "
        "END");
    const int32_t depth = StackDepth();
    Run(p);
    EXPECT_EQ(Text(p, "Trace"), "caught 1011");
    EXPECT_EQ(StackDepth(), depth) << "the value stack lost its balance";
}

TEST_F(ProceduralTest, LeaveAndIterateReachTheirTargets) {
    struct Case {
        const char* Name;
        const char* Body;
        const char* Expected;
    };
    const Case kCases[] = {
        // LEAVE of an outer loop passes through the inner loop and the IF;
        // ITERATE of the outer loop skips the rest of its pass.
        {"Nested",
         "DECLARE i INTEGER DEFAULT 0; SET Trace = ''; "
         "l1: LOOP "
         "  SET i = i + 1; "
         "  l2: WHILE i > 0 DO "
         "    IF i = 2 THEN ITERATE l1; END IF; "
         "    IF i = 4 THEN LEAVE l1; END IF; "
         "    SET Trace = Trace || CAST(i AS VARCHAR(5)); "
         "    LEAVE l2; "
         "  END WHILE; "
         "  SET Trace = Trace || ';'; "
         "END LOOP; "
         "SET Trace = Trace || 'end';",
         "1;3;end"},
        // LEAVE naming the labelled block ends that block's list only.
        {"Block",
         "SET Trace = 'a'; "
         "b1: BEGIN SET Trace = Trace || 'b'; LEAVE b1; SET Trace = Trace || 'x'; END; "
         "SET Trace = Trace || 'c';",
         "abc"},
        // An unlabelled LEAVE leaves the innermost loop.
        {"Innermost",
         "DECLARE i INTEGER DEFAULT 0; SET Trace = ''; "
         "WHILE i < 2 DO SET i = i + 1; "
         "  LOOP SET Trace = Trace || 'L'; LEAVE; END LOOP; "
         "END WHILE;",
         "LL"},
        // ITERATE of a WHILE whose body has just made the condition false
        // runs the body once more.
        {"WhileIterate",
         "DECLARE i, runs INTEGER DEFAULT 0; "
         "w: WHILE i < 1 DO "
         "  SET runs = runs + 1; SET i = i + 1; "
         "  IF runs = 1 THEN ITERATE w; END IF; "
         "END WHILE; "
         "SET Trace = CAST(runs AS VARCHAR(5));",
         "2"},
        // REPEAT asks UNTIL after each pass; ITERATE skips the question.
        {"Repeat",
         "DECLARE n INTEGER DEFAULT 0; SET Trace = ''; "
         "r: REPEAT SET n = n + 1; SET Trace = Trace || CAST(n AS VARCHAR(5)); "
         "  IF n = 1 THEN ITERATE r; END IF; "
         "UNTIL n >= 1 END REPEAT;",
         "12"},
        // A block with FINALLY swallows a LEAVE of its list: the loop goes on.
        {"Finally",
         "DECLARE i INTEGER DEFAULT 0; SET Trace = ''; "
         "lp: LOOP "
         "  SET i = i + 1; "
         "  IF i > 3 THEN LEAVE lp; END IF; "
         "  BEGIN LEAVE lp; FINALLY SET Trace = Trace || 'f'; END; "
         "END LOOP;",
         "fff"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TBVXExprToken* p = Routine(std::string("PROCEDURE ") + c.Name +
                                   " (OUT Trace VARCHAR(40)) BEGIN " + c.Body + " END");
        Run(p);
        EXPECT_EQ(Text(p, "Trace"), c.Expected);
    }
}

TEST_F(ProceduralTest, IfAndCaseRunTheFirstTrueBranch) {
    TBVXExprToken* p = Routine(
        "PROCEDURE Branches (IN x INTEGER, OUT ViaIf VARCHAR(10), OUT ViaCase VARCHAR(10), "
        "OUT ViaSearch VARCHAR(10)) BEGIN "
        "SET ViaIf = 'none'; SET ViaCase = 'none'; SET ViaSearch = 'none'; "
        "IF x > 10 THEN SET ViaIf = 'big'; ELSEIF x > 0 THEN SET ViaIf = 'small'; "
        "ELSE SET ViaIf = 'other'; END IF; "
        "CASE x WHEN 1 THEN SET ViaCase = 'one'; WHEN 2 THEN SET ViaCase = 'two'; END CASE; "
        "CASE WHEN x IS NULL THEN SET ViaSearch = 'null'; WHEN x > 1 THEN SET ViaSearch = 'gt'; "
        "ELSE SET ViaSearch = 'le'; END CASE; "
        "END");
    struct Case {
        const char* X;  // nullptr for NULL
        std::vector<std::string> Expected;
    };
    const Case kCases[] = {
        {"20", {"big", "none", "gt"}},
        {"1", {"small", "one", "le"}},
        {"2", {"small", "two", "gt"}},
        // A NULL condition is not TRUE: the ELSE branch runs.
        {nullptr, {"other", "none", "null"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.X ? c.X : "NULL");
        if (c.X)
            Param(p, "x").SetAsString(c.X);
        else
            Param(p, "x").SetNull(true);
        Run(p);
        EXPECT_EQ(
            (std::vector<std::string>{Text(p, "ViaIf"), Text(p, "ViaCase"), Text(p, "ViaSearch")}),
            c.Expected);
    }
}

TEST_F(ProceduralTest, ReturnInABranchAssignsTheResultAndTheBodyGoesOn) {
    TBVXExprToken* f = Routine(
        "FUNCTION Pick (x INTEGER, OUT Later INTEGER) RETURNS INTEGER BEGIN "
        "IF x > 0 THEN RETURN x * 10; END IF; "
        "SET Later = 1; "
        "END");
    Param(f, "x").SetAsInteger(5);
    Run(f);
    EXPECT_EQ(Text(f, "Result"), "50");
    EXPECT_EQ(Text(f, "Later"), "1") << "RETURN ended the routine";

    TBVXExprToken* g = Routine(
        "FUNCTION Last (x INTEGER) RETURNS VARCHAR(10) BEGIN "
        "DECLARE s VARCHAR(10) DEFAULT 'v'; SET s = s || CAST(x AS VARCHAR(3)); RETURN s; END");
    Param(g, "x").SetAsInteger(7);
    Run(g);
    EXPECT_EQ(Text(g, "Result"), "v7");
}

TEST_F(ProceduralTest, ExceptionSectionsCatchEngineErrorsAndRaiseAgain) {
    TBVXExprToken* p = Routine(
        "PROCEDURE Handles (IN Num INTEGER, OUT Caught INTEGER, OUT Said VARCHAR(200), "
        "OUT Trace VARCHAR(40)) BEGIN "
        "DECLARE v VARCHAR(2); "
        "SET Trace = 'a'; "
        "BEGIN "
        "  IF Num = 0 THEN SET v = 'toolong'; END IF; "
        "  RAISE ERROR CODE Num MESSAGE 'custom'; "
        "  SET Trace = 'not reached'; "
        "EXCEPTION "
        "  SET Caught = ERRORCODE(); SET Said = ERRORMSG(); SET Trace = Trace || 'h'; "
        "  IF Num = 77 THEN RAISE; END IF; "
        "END; "
        "SET Trace = Trace || 'z'; "
        "END");
    // An assignment error of the engine.
    Param(p, "Num").SetAsInteger(0);
    Run(p);
    EXPECT_EQ(Text(p, "Caught"), "1011");
    EXPECT_NE(Text(p, "Said").find("The value would result in truncation"), std::string::npos);
    EXPECT_EQ(Text(p, "Trace"), "ahz");
    // RAISE with a code below 10000: the handler reads the code and the
    // bare message.
    Param(p, "Num").SetAsInteger(42);
    Run(p);
    EXPECT_EQ(Text(p, "Caught"), "42");
    EXPECT_EQ(Text(p, "Said"), "custom");
    // A bare RAISE in the handler raises the same error again, after the
    // handler's own statements.
    Param(p, "Num").SetAsInteger(77);
    EXPECT_EQ(ErrorOf(p), "77 Brevantix Error #77 custom");
    EXPECT_EQ(Text(p, "Trace"), "ah");
    EXPECT_EQ(Context().CurrentException, nullptr) << "the handled error stayed current";
}

TEST_F(ProceduralTest, RaiseBuildsTheMessageByTheCodesRange) {
    TBVXExprToken* p =
        Routine("PROCEDURE Raises (IN Num INTEGER) BEGIN RAISE ERROR CODE Num MESSAGE 'x'; END");
    struct Case {
        int32_t Code;
        const char* Expected;
    };
    const Case kCases[] = {
        {1, "1 Brevantix Error #1 x"},
        {9999, "9999 Brevantix Error #9999 x"},
        {10000, "10000 x"},
        {0, "0 x"},
    };
    for (const Case& c : kCases) {
        Param(p, "Num").SetAsInteger(c.Code);
        EXPECT_EQ(ErrorOf(p), c.Expected);
    }
}

TEST_F(ProceduralTest, OnlyEngineErrorsAreHandledAndFinallyRunsForEveryFailure) {
    // The statement call-back fails with a plain exception at ABORT.
    Context().OnStatement = [](TBVXExprToken* Statement, const std::exception* Error) {
        if (!Error && Statement->Code == CodeByte(ProceduralStatementCode::psAbort))
            throw std::runtime_error("disk gone");
    };
    TBVXExprToken* handled = Routine(
        "PROCEDURE Plain (OUT Trace VARCHAR(20)) BEGIN "
        "DECLARE i INTEGER DEFAULT 1; "
        "SET Trace = 'a'; "
        "BEGIN ABORT; EXCEPTION SET Trace = 'caught'; END; "
        "END");
    const int32_t depth = StackDepth();
    EXPECT_THROW(Run(handled), std::runtime_error);
    EXPECT_EQ(Text(handled, "Trace"), "a");
    EXPECT_EQ(StackDepth(), depth);

    TBVXExprToken* finally = Routine(
        "PROCEDURE Cleans (OUT Trace VARCHAR(20)) BEGIN "
        "SET Trace = 'a'; "
        "BEGIN ABORT; FINALLY SET Trace = Trace || 'f'; END; "
        "END");
    EXPECT_THROW(Run(finally), std::runtime_error);
    EXPECT_EQ(Text(finally, "Trace"), "af");

    TBVXExprToken* engine = Routine(
        "PROCEDURE CleansEngine (OUT Trace VARCHAR(20)) BEGIN "
        "SET Trace = 'a'; "
        "BEGIN RAISE ERROR CODE 5 MESSAGE 'm'; FINALLY SET Trace = Trace || 'f'; END; "
        "END");
    EXPECT_EQ(ErrorOf(engine), "5 Brevantix Error #5 m");
    EXPECT_EQ(Text(engine, "Trace"), "af");
}

TEST_F(ProceduralTest, ErrorFunctionsAfterAHandlerEndedReadTheOuterError) {
    // Run under the address sanitizer: the inner handler's error is gone
    // when the outer handler reads the error functions again.
    TBVXExprToken* p = Routine(
        "PROCEDURE Nested (OUT InnerCode INTEGER, OUT OuterCode INTEGER, OUT Said VARCHAR(20)) "
        "BEGIN "
        "RAISE ERROR CODE 7 MESSAGE 'outer'; "
        "EXCEPTION "
        "  BEGIN RAISE ERROR CODE 8 MESSAGE 'inner'; EXCEPTION SET InnerCode = ERRORCODE(); END; "
        "  SET OuterCode = ERRORCODE(); SET Said = ERRORMSG(); "
        "END");
    Run(p);
    EXPECT_EQ(Text(p, "InnerCode"), "8");
    EXPECT_EQ(Text(p, "OuterCode"), "7");
    EXPECT_EQ(Text(p, "Said"), "outer");
    EXPECT_EQ(Context().CurrentException, nullptr);
}

TEST_F(ProceduralTest, ABareRaiseWithNothingHandledIsAnEngineError) {
    // The compiler admits a bare RAISE only where an error is handled; a
    // list run without one must still fail in order.
    TBVXExprToken block;
    block.Kind = TokenKind::tkBlock;
    auto* list = new TBVXExprToken();
    list->Kind = TokenKind::tkBlockSection;
    block.AddItem(list);
    auto* raise = new TBVXExprToken();
    raise->Kind = TokenKind::tkProceduralStatement;
    raise->Code = CodeByte(ProceduralStatementCode::psRaise);
    raise->Line = 3;
    raise->Column = 9;
    list->AddItem(raise);
    bool reraise = false;
    try {
        World.Evaluator().ExecuteStatementList(list, reraise);
        FAIL() << "nothing was raised";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 900);
        EXPECT_EQ(e.ErrorMsg,
                  "An error occurred with the statement at line 3 and column 9 (There is no error "
                  "to raise again)");
    }
    EXPECT_FALSE(reraise);
    for (int32_t i = block.Count - 1; i >= 0; --i) {
        TBVXExprToken* item = block.Items[static_cast<size_t>(i)];
        block.DeleteItem(i);
        FreeExprTree(item);
    }
}

TEST_F(ProceduralTest, ProgressMessagesAndAbort) {
    std::vector<std::string> events;
    TBVXExprToken* p = Routine(
        "PROCEDURE Reports (IN Percent INTEGER, OUT Stopped BOOLEAN, OUT Later INTEGER) BEGIN "
        "SET LOG MESSAGE TO 'log ' || CAST(Percent AS VARCHAR(5)); "
        "SET STATUS MESSAGE TO 'status'; "
        "SET PROGRESS TO Percent; "
        "SET Stopped = ABORTED(); "
        "SET Later = 1; "
        "END");
    // Without call-backs nothing else happens and the flag stays.
    Param(p, "Percent").SetAsInteger(10);
    Run(p);
    EXPECT_FALSE(Param(p, "Stopped").GetAsBoolean());

    TBVXEvaluatorContext& context = Context();
    context.OnLogMessage = [&](const std::string& Text) { events.push_back(Text); };
    context.OnStatusMessage = [&](const std::string& Text) { events.push_back(Text); };
    context.OnProgress = [&](int32_t Percent, bool& Continue) {
        events.push_back("progress " + std::to_string(Percent));
        Continue = Percent < 50;
    };
    Param(p, "Percent").SetAsInteger(60);
    Run(p);
    EXPECT_EQ(events, (std::vector<std::string>{"log 60", "status", "progress 60"}));
    EXPECT_TRUE(Param(p, "Stopped").GetAsBoolean());
    EXPECT_EQ(Text(p, "Later"), "1") << "a stop request is no stop of the body";
    EXPECT_TRUE(context.Aborted);
    // A call-back that lets the work go on clears the flag again.
    Param(p, "Percent").SetAsInteger(20);
    Run(p);
    EXPECT_FALSE(Param(p, "Stopped").GetAsBoolean());

    TBVXExprToken* a = Routine(
        "PROCEDURE Aborts (OUT Stopped BOOLEAN, OUT Later INTEGER) BEGIN "
        "ABORT; SET Stopped = ABORTED(); SET Later = 2; END");
    Run(a);
    EXPECT_TRUE(Param(a, "Stopped").GetAsBoolean());
    EXPECT_EQ(Text(a, "Later"), "2");
    EXPECT_TRUE(context.Aborted) << "the caller reads the flag after the routine";
    // The next routine starts with the flag cleared.
    Param(p, "Percent").SetAsInteger(20);
    Run(p);
    EXPECT_FALSE(context.Aborted);
}

TEST_F(ProceduralTest, AStopRequestEndsLoopsAndLists) {
    TBVXExprToken* p = Routine(
        "PROCEDURE Spins (OUT Total INTEGER) BEGIN "
        "SET Total = 0; "
        "LOOP SET Total = Total + 1; END LOOP; "
        "END");
    int32_t seen = 0;
    Context().OnStatement = [&](TBVXExprToken*, const std::exception* Error) {
        if (!Error && ++seen == 10) Context().ExitState = BVX_EXIT_STOP;
    };
    Run(p);
    // The tenth announcement stops the body before its statement runs.
    EXPECT_LT(Param(p, "Total").GetAsInteger(), 10);
    EXPECT_GT(Param(p, "Total").GetAsInteger(), 0);
    EXPECT_EQ(Context().ExitState, BVX_EXIT_STOP);
    // The next run starts afresh and is stopped again.
    seen = 0;
    Run(p);
    EXPECT_EQ(Context().ExitState, BVX_EXIT_STOP);
}

TEST_F(ProceduralTest, AResultCursorOutlivesItsBlockUntilTheCallerTakesIt) {
    World.AddTable("Orders", {"No INTEGER NOT NULL", "Qty INTEGER"}, {"No"});
    World.Insert("Orders", {{1, 5}, {2, 6}, {3, 7}});
    TBVXExprToken* p = Routine(
        "PROCEDURE Listing (IN Least INTEGER) BEGIN "
        "DECLARE c INSENSITIVE CURSOR WITH RETURN FOR s; "
        "PREPARE s FROM 'SELECT No, Qty FROM Orders WHERE No >= ? ORDER BY No'; "
        "OPEN c USING Least; "
        "END");
    TBVXExprToken* link = ItemAt(p, kRoutineResultCursor);
    ASSERT_NE(link, nullptr);
    const int32_t depth = StackDepth();
    Param(p, "Least").SetAsInteger(2);
    Run(p);
    EXPECT_EQ(StackDepth(), depth);
    std::unique_ptr<TBVXCursor> cursor = World.Evaluator().DetachResultCursor(link, true);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*cursor),
              (std::vector<std::vector<std::string>>{{"2", "6"}, {"3", "7"}}));
    // Taken once: the holder keeps its statement without a cursor.
    EXPECT_EQ(World.Evaluator().DetachResultCursor(link, true), nullptr);
    // The caller is done with the result set before the routine runs again:
    // the next run frees what the former one left, its query included.
    cursor.reset();

    // A second run gives up what the former run left and returns anew; a
    // caller that discards the result set frees it.
    Param(p, "Least").SetAsInteger(3);
    Run(p);
    Run(p);
    TBVXExprToken* holder = link->Reference;
    ASSERT_NE(holder, nullptr);
    auto* statement = dynamic_cast<TBVXStatementValue*>(holder->Value.get());
    ASSERT_NE(statement, nullptr);
    EXPECT_FALSE(statement->RequestSensitive) << "declared INSENSITIVE";
    ASSERT_NE(statement->Cursor, nullptr);
    EXPECT_EQ(World.Evaluator().DetachResultCursor(ItemAt(holder->Parent, kFirstItem), false),
              nullptr);
    EXPECT_EQ(holder->Value, nullptr);
}

TEST_F(ProceduralTest, ACursorWithoutReturnEndsWithItsBlock) {
    World.AddTable("Orders", {"No INTEGER NOT NULL", "Qty INTEGER"}, {"No"});
    World.Insert("Orders", {{1, 5}, {2, 6}});
    TBVXExprToken* p = Routine(
        "PROCEDURE Sums (OUT Total INTEGER) BEGIN "
        "DECLARE q INTEGER; "
        "DECLARE c CURSOR FOR s; "
        "SET Total = 0; "
        "PREPARE s FROM 'SELECT Qty FROM Orders'; "
        "OPEN c; "
        "FETCH FIRST FROM c INTO q; "
        "SET Total = Total + q; "
        "FETCH NEXT FROM c INTO q; "
        "SET Total = Total + q; "
        "END");
    TBVXExprToken* body = ItemAt(p, kRoutineBody);
    TBVXExprToken* cursor =
        ItemAt(ItemAt(ItemAt(ItemAt(body, kBlockDeclarations), 1), kDeclareNames), kFirstItem);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(cursor->Kind, TokenKind::tkCursorDeclaration);
    TBVXExprToken* source = ItemAt(cursor, kCursorStatement);
    TBVXValue* prepared = source->Value.get();
    const int32_t uses = World.DatabaseManager().UseCount;
    for (int run = 0; run < 2; ++run) {
        Run(p);
        EXPECT_EQ(Text(p, "Total"), "11");
        // The block's statement value went with its prepared statement; the
        // value the token had before the run is back.
        EXPECT_EQ(source->Value.get(), prepared);
        EXPECT_EQ(World.DatabaseManager().UseCount, uses);
    }
}

TEST_F(ProceduralTest, ABodyRunsThroughTheProcedureManager) {
    World.AddTable("Orders", {"No INTEGER NOT NULL", "Qty INTEGER"}, {"No"});
    World.Insert("Orders", {{1, 5}, {2, 6}, {3, 7}});
    World.AddRoutine(
        "PROCEDURE Report (IN Least INTEGER, OUT Seen INTEGER, OUT Note VARCHAR(40)) BEGIN "
        "DECLARE c CURSOR WITH RETURN FOR s; "
        "DECLARE n INTEGER DEFAULT 0; "
        "IF Least < 0 THEN RAISE ERROR CODE 20002 MESSAGE 'no such orders'; END IF; "
        "WHILE n < Least DO SET n = n + 1; END WHILE; "
        "SET Seen = n; "
        "BEGIN RAISE ERROR CODE 20001 MESSAGE 'inner'; EXCEPTION SET Note = ERRORMSG(); END; "
        "PREPARE s FROM 'SELECT No FROM Orders WHERE No >= ? ORDER BY No'; "
        "OPEN c USING Least; "
        "END");
    std::unique_ptr<TBVXCursor> cursor;
    TBVXLocalProcedureManager& report = World.Call("Report", {2}, &cursor);
    EXPECT_EQ(TQueryWorld::ParamTexts(report), (std::vector<std::string>{"2", "2", "inner"}));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*cursor), (std::vector<std::vector<std::string>>{{"2"}, {"3"}}));
    cursor.reset();
    const int32_t depth = StackDepth();
    try {
        World.Call("Report", {-1}, &cursor);
        ADD_FAILURE() << "the body's error was lost";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 20002);
        EXPECT_EQ(e.ErrorMsg, "no such orders");
    }
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(StackDepth(), depth);
}

}  // namespace
}  // namespace procedural_test
}  // namespace dbengine::testing
