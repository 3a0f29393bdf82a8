// The statement value that procedural code prepares, executes and reads a
// cursor through: the database it prepares on, arguments bound to the
// parameters and output values copied back, the result cursor and its row,
// the name of a cursor declared over it, and its errors at the place given.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/exec/refvalues.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/exprtree.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace statementvalues_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// A list of argument tokens, each holding a value as an evaluated argument
// does (a NULL integer unless set).
class TArguments {
  public:
    // The list is a clause token whose items are variable references, each owning its value, which
    // is the shape Execute takes its arguments in. The values start as integers, so a test that
    // expects text back changes the type and length of that argument first.
    explicit TArguments(int32_t Count) : List(new TBVXExprToken()) {
        List->Kind = TokenKind::tkClause;
        for (int32_t i = 0; i < Count; ++i) {
            auto* argument = new TBVXExprToken();
            argument->Kind = TokenKind::tkVariableReference;
            auto value = std::make_unique<TBVXContainedValue>();
            value->SetDataType(DATATYPE_INTEGER);
            argument->Value = std::move(value);
            List->AddItem(argument);
        }
    }
    ~TArguments() { FreeExprTree(List); }
    // List is a raw pointer freed by the destructor, so a copy would free the same tree twice.
    TArguments(const TArguments&) = delete;
    TArguments& operator=(const TArguments&) = delete;

    // Index counts from 0 and is not checked against Count. The reference points into the token's
    // current value, so one taken earlier dangles once a test replaces that token's Value.
    TBVXValue& operator[](int32_t Index) { return *List->Items[static_cast<size_t>(Index)]->Value; }
    TBVXExprToken* List;
};

// Items (Code INTEGER NOT NULL primary key, Name VARCHAR(20)) with three
// rows, and a statement declaration token "s" with its value.
class StatementValueTest : public ::testing::Test {
  protected:
    StatementValueTest() {
        World.AddTable("Items", {"Code INTEGER NOT NULL", "Name VARCHAR(20)"}, {"Code"});
        World.Insert("Items", {{1, "one"}, {2, "two"}, {3, "three"}});
        Declaration->Kind = TokenKind::tkStatementDeclaration;
        Declaration->Name = "s";
        // This gives the token its Value, which Value() dereferences, so it has to run before a
        // test body starts.
        World.Evaluator().PrepareTokenValue(Declaration);
    }
    // The tokens go in the destructor body, while World still stands: the value points at World's
    // evaluator and may still hold uses of its database. Once DeclareCursor has run, the
    // declaration is an item of the cursor token, so freeing both would free it twice.
    ~StatementValueTest() override {
        if (Cursor)
            FreeExprTree(Cursor);  // frees the declaration it holds
        else
            FreeExprTree(Declaration);
    }

    // The cast is to a reference, so a value of another type throws std::bad_cast rather than
    // giving a null pointer.
    TBVXStatementValue& Value() { return dynamic_cast<TBVXStatementValue&>(*Declaration->Value); }

    // Puts the declaration under a cursor declaration "c", as DECLARE c
    // CURSOR FOR s does.
    void DeclareCursor() {
        // Call this at most once in a test. A second call would lose the first cursor token and
        // leave the declaration under two parents.
        Cursor = new TBVXExprToken();
        Cursor->Kind = TokenKind::tkCursorDeclaration;
        Cursor->Name = "c";
        // The empty item takes index 0, so that the statement declaration stands at index 1.
        Cursor->AddItem(nullptr);
        Cursor->AddItem(Declaration);
    }

    TQueryWorld World;
    TBVXExprToken* Declaration = new TBVXExprToken();
    TBVXExprToken* Cursor = nullptr;
};

TEST_F(StatementValueTest, TheFactoryMakesAStatementValueForADeclaration) {
    TBVXStatementValue& value = Value();
    EXPECT_EQ(value.Token, Declaration);
    EXPECT_EQ(value.Evaluator, &World.Evaluator());
    EXPECT_TRUE(value.RequestSensitive);
    EXPECT_EQ(value.GetReferencedValue(), nullptr);
}

TEST_F(StatementValueTest, PreparingHoldsTheCurrentDatabaseOnceUntilUnprepared) {
    TBVXLocalDatabaseManager& database = World.DatabaseManager();
    // The count is compared with this starting point, not with a fixed number, so uses that World
    // already holds do not matter.
    const int32_t uses = database.UseCount;
    Value().Prepare("SELECT Name FROM Items", 1, 1);
    EXPECT_EQ(Value().DatabaseManager, &database);
    // The value's use, and the use of the table reference the query opened.
    const int32_t prepared = database.UseCount;
    EXPECT_EQ(prepared, uses + 2);
    ASSERT_NE(Value().StatementManager, nullptr);
    // Preparing again gives the first uses back before taking new ones.
    Value().Prepare("SELECT Code FROM Items", 1, 1);
    // With u uses at the start, the first Prepare gives u + 2. A second one that kept the old uses
    // would give u + 4.
    EXPECT_EQ(database.UseCount, prepared);
    Value().Unprepare();
    EXPECT_EQ(database.UseCount, uses);
    EXPECT_EQ(Value().StatementManager, nullptr);
    EXPECT_EQ(Value().DatabaseManager, nullptr);
}

// The place passed to Prepare (12, 5) is what the error carries, in its fields as well as in its
// text. The rfind call with position 0 tests only how the message starts, so the inner compile
// message in the parentheses is left open.
TEST_F(StatementValueTest, ACompileErrorIsReportedWhereTheTextStands) {
    const EBVXException e =
        CatchEngineError([&] { Value().Prepare("SELECT Name FROM Nowhere", 12, 5); });
    EXPECT_EQ(e.ErrorCode, 700);
    EXPECT_EQ(e.ErrorLine, 12);
    EXPECT_EQ(e.ErrorColumn, 5);
    EXPECT_EQ(e.ErrorMsg.rfind("An error was found in the statement at line 12 and column 5 (", 0),
              0u)
        << e.ErrorMsg;
    // A failed Prepare leaves no statement manager behind, so the value is as unprepared as before
    // the call.
    EXPECT_EQ(Value().StatementManager, nullptr);
}

TEST_F(StatementValueTest, ExecutingKeepsTheResultCursorAndItsFirstRow) {
    Value().Prepare("SELECT Code, Name FROM Items WHERE Code >= ? ORDER BY Code", 1, 1);
    TArguments arguments(1);
    arguments[0].SetAsInteger(2);
    Value().Execute(arguments.List, 3, 4);
    ASSERT_NE(Value().Cursor, nullptr);
    ASSERT_NE(Value().Row, nullptr);
    // RowValue counts columns from 1: column 1 is Code, which gives "2", where Name would give
    // "two".
    EXPECT_EQ(Value().Row->RowValues->RowValue(1)->GetAsString(), "2");
    // Without a cursor declaration above the statement, the result has this general name. The
    // statement's own name "s" appears in error messages instead.
    EXPECT_EQ(Value().Cursor->Name, "Query");
    EXPECT_EQ(TQueryWorld::Rows(*Value().Cursor), (TRows{{"2", "two"}, {"3", "three"}}));
    // Both checks pass by returning. An error raised by either would leave the test body and fail
    // the test.
    Value().CheckCursorOpen(1, 1);
    Value().CheckActiveRow(1, 1);
    // Executing again starts with a fresh cursor.
    arguments[0].SetAsInteger(3);
    Value().Execute(arguments.List, 3, 4);
    EXPECT_EQ(TQueryWorld::Rows(*Value().Cursor), (TRows{{"3", "three"}}));
}

// In the first run Code = 9 matches no row, but the second parameter has no argument, so ? IS NULL
// holds and all three rows come back. In the second run there is no list at all: Code = NULL is
// unknown, and the OR still holds through the second parameter.
TEST_F(StatementValueTest, MissingArgumentsLeaveTheirParametersNull) {
    Value().Prepare("SELECT Code FROM Items WHERE Code = ? OR ? IS NULL ORDER BY Code", 1, 1);
    TArguments arguments(1);
    arguments[0].SetAsInteger(9);
    Value().Execute(arguments.List, 1, 1);
    EXPECT_EQ(TQueryWorld::Rows(*Value().Cursor), (TRows{{"1"}, {"2"}, {"3"}}));
    Value().Execute(nullptr, 1, 1);
    EXPECT_EQ(TQueryWorld::Rows(*Value().Cursor), (TRows{{"1"}, {"2"}, {"3"}}));
}

// Arguments match parameters by their position in the text, outputs included: the INTO target is
// argument 0 and the key is argument 1. Argument 0 is made a 20 character string first, to match
// the Name column it receives.
TEST_F(StatementValueTest, OutputParametersComeBackToTheirArguments) {
    Value().Prepare("SELECT Name INTO ? FROM Items WHERE Code = ?", 1, 1);
    TArguments arguments(2);
    arguments[0].SetDataType(DATATYPE_CHAR);
    arguments[0].SetLength(20);
    arguments[1].SetAsInteger(3);
    Value().Execute(arguments.List, 1, 1);
    EXPECT_EQ(arguments[0].GetAsString(), "three");
    EXPECT_EQ(Value().Cursor, nullptr) << "INTO keeps no cursor";
}

// An empty result is open but has no row to stand on, so CheckActiveRow gives its own message here
// and not the one for a closed cursor.
TEST_F(StatementValueTest, AStatementWithoutRowsHasACursorWithoutAnActiveRow) {
    DeclareCursor();
    Value().Prepare("SELECT Code FROM Items WHERE Code > 10", 1, 1);
    Value().Execute(nullptr, 1, 1);
    ASSERT_NE(Value().Cursor, nullptr);
    EXPECT_EQ(Value().Cursor->Name, "c") << "the declared cursor names the result";
    const EBVXException e = CatchEngineError([&] { Value().CheckActiveRow(7, 9); });
    EXPECT_EQ(e.ErrorCode, 1000);
    EXPECT_EQ(e.ErrorMsg,
              "An error occurred with the cursor c at line 7 and column 9 (The cursor has no "
              "active row)");
    EXPECT_EQ(e.ErrorLine, 7);
    EXPECT_EQ(e.ErrorColumn, 9);
}

// Nothing is prepared in this test, so the cursor is closed throughout. The name in the messages
// is the statement's until a cursor declaration stands above it, and then the cursor's.
TEST_F(StatementValueTest, CursorErrorsNameTheCursorAndThePlace) {
    struct Case {
        bool declared;
        const char* name;
    };
    // The undeclared case has to come first, because the fixture has no way to take the cursor
    // declaration off again.
    for (const Case c : {Case{false, "s"}, Case{true, "c"}}) {
        SCOPED_TRACE(c.name);
        if (c.declared && !Cursor) DeclareCursor();
        const EBVXException closed = CatchEngineError([&] { Value().CheckCursorOpen(2, 3); });
        EXPECT_EQ(closed.ErrorCode, 1000);
        EXPECT_EQ(closed.ErrorMsg, std::string("An error occurred with the cursor ") + c.name +
                                       " at line 2 and column 3 (An attempt was made to access a "
                                       "closed cursor)");
        EXPECT_EQ(closed.ErrorLine, 2);
        // CheckActiveRow reports the closed cursor before it looks for a row, so both checks give
        // the same text for the same place.
        const EBVXException noRow = CatchEngineError([&] { Value().CheckActiveRow(2, 3); });
        EXPECT_EQ(noRow.ErrorMsg, closed.ErrorMsg) << "a closed cursor has no row either";
        // This call raises without comparing any counts itself. The caller finds the mismatch and
        // passes the operation's name, which ends the message.
        const EBVXException count =
            CatchEngineError([&] { Value().RaiseColumnCountMismatch("FETCH", 4, 5); });
        EXPECT_EQ(count.ErrorCode, 1000);
        EXPECT_EQ(count.ErrorMsg,
                  std::string("An error occurred with the cursor ") + c.name +
                      " at line 4 and column 5 (The number of columns in the cursor does not "
                      "match the source or target values for the FETCH)");
        EXPECT_EQ(count.ErrorColumn, 5);
    }
}

// Here the message speaks of the statement and names "s", with code 900, where the cursor checks
// use code 1000.
TEST_F(StatementValueTest, AnUnpreparedStatementRaises900AtThePlaceGiven) {
    const EBVXException e = CatchEngineError([&] { Value().Execute(nullptr, 4, 11); });
    EXPECT_EQ(e.ErrorCode, 900);
    EXPECT_EQ(e.ErrorMsg,
              "An error occurred with the statement at line 4 and column 11 (An attempt was made "
              "to execute the unprepared statement s)");
    EXPECT_EQ(e.ErrorLine, 4);
    EXPECT_EQ(e.ErrorColumn, 11);
}

TEST_F(StatementValueTest, ExecutionErrorsAreRaisedAgainAtThePlaceGiven) {
    Value().Prepare("INSERT INTO Items (Code, Name) VALUES (?, 'again')", 1, 1);
    TArguments arguments(1);
    // Code 1 is already in the table and Code is the primary key, so the INSERT fails when it runs
    // and not when it is prepared.
    arguments[0].SetAsInteger(1);
    const EBVXException e = CatchEngineError([&] { Value().Execute(arguments.List, 6, 2); });
    EXPECT_EQ(e.ErrorCode, 1004) << "an engine error keeps its code";
    EXPECT_EQ(e.ErrorLine, 6);
    EXPECT_EQ(e.ErrorColumn, 2);
    const std::string head = "An error occurred with the statement at line 6 and column 2 (";
    ASSERT_EQ(e.ErrorMsg.rfind(head, 0), 0u) << e.ErrorMsg;
    EXPECT_EQ(e.ErrorMsg.back(), ')');
    EXPECT_EQ(e.ErrorMsg.find("Brevantix Error #"), std::string::npos)
        << "the inner message is without its prefix";
    // The statement stays prepared and runs with other arguments.
    arguments[0].SetAsInteger(4);
    // Key 4 is free, so the same prepared INSERT now succeeds. The failed run must not have left
    // anything that stops a later one.
    Value().Execute(arguments.List, 6, 2);
    EXPECT_EQ(World.StatementRows("SELECT Name FROM Items WHERE Code = 4"), (TRows{{"again"}}));
}

TEST_F(StatementValueTest, ACursorTakenOverOutlivesTheValue) {
    Value().Prepare("SELECT Code FROM Items ORDER BY Code", 1, 1);
    Value().Execute(nullptr, 1, 1);
    // From here until CloseCursor(false), both the value and taken hold the same cursor. The false
    // argument makes the value let go without freeing it, which is why the rows can still be read
    // below. Nothing that frees the value's cursor may come between the two lines.
    std::unique_ptr<TBVXCursor> taken(Value().Cursor.get());
    Value().CloseCursor(false);
    EXPECT_EQ(Value().Cursor, nullptr);
    EXPECT_EQ(Value().Row, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*taken), (TRows{{"1"}, {"2"}, {"3"}}));
    // The cursor is freed while the statement that produced it is still prepared.
    taken.reset();
    Value().Unprepare();
}

}  // namespace
}  // namespace statementvalues_test
}  // namespace dbengine::testing

namespace dbengine::testing {
namespace statementvalues_test {
namespace {

// Procedures called through the routine value of a call token "Name" at
// line 3, column 8, as procedural code calls them.
class RoutineValueTest : public ::testing::Test {
  protected:
    RoutineValueTest() {
        World.AddTable("Items", {"Code INTEGER NOT NULL", "Name VARCHAR(20)"}, {"Code"});
        World.Insert("Items", {{1, "one"}, {2, "two"}});
        // Shift is the procedure whose SQL body does the work in a test. Depth and Swap have empty
        // bodies, because their tests supply the work through the evaluator's Body function, which
        // can look at the parameters while a call runs.
        World.AddRoutine(
            "PROCEDURE Shift (IN a INTEGER, OUT b INTEGER, INOUT c INTEGER) BEGIN SET b = a + 1; "
            "SET c = c * 2; END");
        World.AddRoutine("PROCEDURE Touch () BEGIN END");
        World.AddRoutine("PROCEDURE Depth (IN n INTEGER, OUT total INTEGER) BEGIN END");
        World.AddRoutine(
            "PROCEDURE Swap (IN a INTEGER, IN b INTEGER, IN depth INTEGER, OUT seen VARCHAR(40)) "
            "BEGIN END");
    }
    // The call tokens are freed before World is destroyed, since their values were made by its
    // evaluator.
    ~RoutineValueTest() override {
        for (TBVXExprToken*& call : Calls) FreeExprTree(call);
    }

    // The routine value of a new call token of Name.
    TBVXRoutineValue& Call(const std::string& Name) {
        auto* call = new TBVXExprToken();
        call->Kind = TokenKind::tkProcedureCall;
        call->Name = Name;
        call->Line = 3;
        call->Column = 8;
        // The token is recorded before its value is made, so the destructor frees it even if the
        // next steps throw.
        Calls.push_back(call);
        World.Evaluator().PrepareTokenValue(call);
        return dynamic_cast<TBVXRoutineValue&>(*call->Value);
    }

    // The value of the Index-th parameter of the running routine Routine
    // (a body keeps the routine token: the run's record moves when a nested
    // call records its own).
    static TBVXValue& Param(TBVXExprToken* Routine, int32_t Index) {
        // Index counts from 0. Nested runs of one routine share these parameter tokens, so the
        // value found here is that of the level running now. Copy what is needed before making a
        // nested call.
        return *ItemAt(ItemAt(Routine, kRoutineParameters), Index)->Value;
    }

    TQueryWorld World;
    std::vector<TBVXExprToken*> Calls;
};

TEST_F(RoutineValueTest, TheFactoryMakesARoutineValueForACall) {
    TBVXRoutineValue& value = Call("Touch");
    EXPECT_EQ(value.GetRoutineName(), "Touch");
    EXPECT_EQ(value.ProcedureManager, nullptr);
    EXPECT_TRUE(value.IsNull());
}

// Execute takes no place here, unlike the statement value: the line and column in the error come
// from the call token.
TEST_F(RoutineValueTest, AnUnpreparedCallRaises901AtTheCall) {
    TBVXRoutineValue& value = Call("Touch");
    const EBVXException e = CatchEngineError([&] { value.Execute(nullptr); });
    EXPECT_EQ(e.ErrorCode, 901);
    EXPECT_EQ(e.ErrorMsg,
              "An error occurred with the Touch routine at line 3 and column 8 (An attempt was "
              "made to execute the unprepared procedure Touch)");
    EXPECT_EQ(e.ErrorLine, 3);
    EXPECT_EQ(e.ErrorColumn, 8);
}

TEST_F(RoutineValueTest, PreparingHoldsTheDatabaseAndNestsTheCall) {
    TBVXLocalDatabaseManager& database = World.DatabaseManager();
    const int32_t uses = database.UseCount;
    TBVXRoutineValue& value = Call("Touch");
    value.Prepare("Touch");
    ASSERT_NE(value.ProcedureManager, nullptr);
    EXPECT_TRUE(value.ProcedureManager->Nested);
    EXPECT_TRUE(value.ProcedureManager->DiscardResultSet);
    EXPECT_EQ(value.DatabaseManager, &database);
    // One use is taken, where the prepared SELECT on a statement value took two, because this call
    // opens no table.
    EXPECT_EQ(database.UseCount, uses + 1);
    value.Execute(nullptr);
    EXPECT_TRUE(World.Session().StatusMessages.empty()) << "a nested call reports nothing";
    value.Unprepare();
    EXPECT_EQ(value.ProcedureManager, nullptr);
    EXPECT_EQ(database.UseCount, uses);
    EXPECT_TRUE(value.IsNull());
}

TEST_F(RoutineValueTest, ArgumentsGoInAndOutputsComeBack) {
    // With this set the evaluator runs the SQL text of the body: b = 4 + 1 = 5 and c = 5 * 2 = 10.
    // Argument 1 is left NULL on the way in, as b is an OUT parameter.
    World.Evaluator().RunBodies = true;
    TBVXRoutineValue& value = Call("Shift");
    value.Prepare("Shift");
    TArguments arguments(3);
    arguments[0].SetAsInteger(4);
    arguments[2].SetAsInteger(5);
    value.Execute(arguments.List);
    EXPECT_EQ(arguments[0].GetAsInteger(), 4) << "an IN argument stays";
    EXPECT_EQ(arguments[1].GetAsInteger(), 5);
    EXPECT_EQ(arguments[2].GetAsInteger(), 10);
    EXPECT_TRUE(value.IsNull()) << "a procedure returns no value";
}

// One routine value is executed again from inside its own run, so Execute has to put the outer
// level's parameters back after each inner call.
TEST_F(RoutineValueTest, EachLevelOfARecursionKeepsItsOwnValues) {
    TBVXRoutineValue& value = Call("Depth");
    value.Prepare("Depth");
    // Depth(n) calls Depth(n - 1) down to 0; total is the sum of the levels.
    std::vector<int32_t> seenAfterInnerCall;
    // The function holds the test's locals by reference, so it may run only while this test body
    // does.
    World.Evaluator().Body = [&](const TTestEvaluator::TRun& Run, TBVXEvaluatorContext&) {
        TBVXExprToken* routine = Run.Routine;
        const int32_t n = Param(routine, 0).GetAsInteger();
        if (n == 0) {
            Param(routine, 1).SetAsInteger(0);
            return;
        }
        TArguments inner(2);
        inner[0].SetAsInteger(n - 1);
        value.Execute(inner.List);
        // The inner level had n - 1 and its own total; this level's are back.
        seenAfterInnerCall.push_back(Param(routine, 0).GetAsInteger());
        // The totals build up on the way out: 0 for n = 0, then 1, 3, 6 and 10 for n = 4. If the
        // inner call left its values behind, Param(routine, 0) would be n - 1 after it.
        Param(routine, 1).SetAsInteger(inner[1].GetAsInteger() + n);
    };
    TArguments arguments(2);
    arguments[0].SetAsInteger(4);
    value.Execute(arguments.List);
    EXPECT_EQ(arguments[1].GetAsInteger(), 4 + 3 + 2 + 1);
    // Each level records after its inner call returns, so the deepest comes first. Level 0 returns
    // early and records nothing.
    EXPECT_EQ(seenAfterInnerCall, (std::vector<int32_t>{1, 2, 3, 4}));
}

// The inner call passes (b, a) for (a, b). With a = 1 and b = 2, writing a before reading the
// second argument would give "2,2" instead of "2,1". So all arguments must be read before a
// parameter is overwritten.
TEST_F(RoutineValueTest, ArgumentsNamingTheCallersOwnParametersAreReadFirst) {
    TBVXRoutineValue& value = Call("Swap");
    value.Prepare("Swap");
    std::vector<std::string> levels;
    World.Evaluator().Body = [&](const TTestEvaluator::TRun& Run, TBVXEvaluatorContext&) {
        TBVXExprToken* routine = Run.Routine;
        // This is a copy as text, so it still holds this level's values when they are compared
        // after the inner call.
        const std::string mine =
            Param(routine, 0).GetAsString() + "," + Param(routine, 1).GetAsString();
        levels.push_back(mine);
        if (Param(routine, 2).GetAsInteger() == 0) {
            Param(routine, 3).SetAsString(mine);
            return;
        }
        // CALL Swap(b, a, depth - 1, seen): the first two arguments refer to
        // this level's own parameters, as a call in its body does.
        TBVXExprToken* params = ItemAt(routine, kRoutineParameters);
        TArguments inner(4);
        for (int32_t i = 0; i < 2; ++i) {
            TBVXExprToken* argument = inner.List->Items[static_cast<size_t>(i)];
            argument->Kind = TokenKind::tkParameterReference;
            // The index 1 - i crosses the two over: argument 0 refers to parameter 1 and argument
            // 1 to parameter 0. The reference value made next replaces the plain integer that
            // TArguments put there.
            argument->Reference = ItemAt(params, 1 - i);
            argument->Value =
                std::make_unique<TBVXRoutineParamReferenceValue>(&World.Evaluator(), argument);
        }
        inner[2].SetAsInteger(Param(routine, 2).GetAsInteger() - 1);
        inner[3].SetDataType(DATATYPE_CHAR);
        inner[3].SetLength(40);
        value.Execute(inner.List);
        EXPECT_EQ(Param(routine, 0).GetAsString() + "," + Param(routine, 1).GetAsString(), mine);
        // The deepest level writes "1,2", the middle one makes it "1,2<2,1" and the outermost
        // "1,2<2,1<1,2". That is 11 characters, well within the 40 declared for seen.
        Param(routine, 3).SetAsString(inner[3].GetAsString() + "<" + mine);
    };
    TArguments arguments(4);
    arguments[0].SetAsInteger(1);
    arguments[1].SetAsInteger(2);
    arguments[2].SetAsInteger(2);
    arguments[3].SetDataType(DATATYPE_CHAR);
    arguments[3].SetLength(40);
    value.Execute(arguments.List);
    EXPECT_EQ(levels, (std::vector<std::string>{"1,2", "2,1", "1,2"}));
    EXPECT_EQ(arguments[3].GetAsString(), "1,2<2,1<1,2");
}

TEST_F(RoutineValueTest, FailuresAreRaisedAgainAtTheCall) {
    TBVXRoutineValue& value = Call("Touch");
    value.Prepare("Touch");
    struct Case {
        bool engine;
        int32_t code;
        std::string inner;
    };
    // An engine error keeps its own code, while another C++ exception is given 901. An unprepared
    // call has code 901 too, so the message is what tells those two apart.
    const Case kCases[] = {
        {true, 401, "The table Gone does not exist"},
        {false, 901, "the body fell over"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        TBVXUser* caller = World.Session().CurrentUser;
        World.Evaluator().Body = [&c](const TTestEvaluator::TRun&, TBVXEvaluatorContext&) {
            // RaiseError leaves by throwing, so the line after it is reached only in the case that
            // is not an engine error.
            if (c.engine) RaiseError(TBVXErrorMessage::ObjectNotFound, {"table", "Gone"});
            throw std::runtime_error(c.inner);
        };
        const EBVXException e = CatchEngineError([&] { value.Execute(nullptr); });
        EXPECT_EQ(e.ErrorCode, c.code);
        EXPECT_EQ(e.ErrorMsg, "An error occurred with the Touch routine at line 3 and column 8 (" +
                                  c.inner + ")");
        EXPECT_EQ(e.ErrorLine, 3);
        EXPECT_EQ(e.ErrorColumn, 8);
        // The user must be restored on the failure path as well, or the caller would go on under
        // whatever user the routine's run had set.
        EXPECT_EQ(World.Session().CurrentUser, caller) << "the caller's user is back";
    }
    // Still prepared: the next call runs.
    World.Evaluator().Body = nullptr;
    // There is nothing to compare here: an exception from this call would fail the test.
    value.Execute(nullptr);
}

}  // namespace
}  // namespace statementvalues_test
}  // namespace dbengine::testing
