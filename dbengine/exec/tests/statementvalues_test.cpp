// The statement value that procedural code prepares, executes and reads a
// cursor through: the database it prepares on, arguments bound to the
// parameters and output values copied back, the result cursor and its row,
// the name of a cursor declared over it, and its errors at the place given.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/exprtree.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// A list of argument tokens, each holding a value as an evaluated argument
// does (a NULL integer unless set).
class TArguments {
  public:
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
    TArguments(const TArguments&) = delete;
    TArguments& operator=(const TArguments&) = delete;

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
        World.Evaluator().PrepareTokenValue(Declaration);
    }
    ~StatementValueTest() override {
        if (Cursor)
            FreeExprTree(Cursor);  // frees the declaration it holds
        else
            FreeExprTree(Declaration);
    }

    TBVXStatementValue& Value() { return dynamic_cast<TBVXStatementValue&>(*Declaration->Value); }

    // Puts the declaration under a cursor declaration "c", as DECLARE c
    // CURSOR FOR s does.
    void DeclareCursor() {
        Cursor = new TBVXExprToken();
        Cursor->Kind = TokenKind::tkCursorDeclaration;
        Cursor->Name = "c";
        Cursor->AddItem(nullptr);
        Cursor->AddItem(Declaration);
    }

    // The engine error Action raises; a failure when it raises none.
    template <typename TAction>
    static EBVXException ErrorOf(TAction Action) {
        try {
            Action();
        } catch (const EBVXException& e) {
            return e;
        }
        ADD_FAILURE() << "no engine error";
        return EBVXException(0, "");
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
    const int32_t uses = database.UseCount;
    Value().Prepare("SELECT Name FROM Items", 1, 1);
    EXPECT_EQ(Value().DatabaseManager, &database);
    // The value's use, and the use of the table reference the query opened.
    const int32_t prepared = database.UseCount;
    EXPECT_EQ(prepared, uses + 2);
    ASSERT_NE(Value().StatementManager, nullptr);
    // Preparing again gives the first uses back before taking new ones.
    Value().Prepare("SELECT Code FROM Items", 1, 1);
    EXPECT_EQ(database.UseCount, prepared);
    Value().Unprepare();
    EXPECT_EQ(database.UseCount, uses);
    EXPECT_EQ(Value().StatementManager, nullptr);
    EXPECT_EQ(Value().DatabaseManager, nullptr);
}

TEST_F(StatementValueTest, ACompileErrorIsReportedWhereTheTextStands) {
    const EBVXException e = ErrorOf([&] { Value().Prepare("SELECT Name FROM Nowhere", 12, 5); });
    EXPECT_EQ(e.ErrorCode, 700);
    EXPECT_EQ(e.ErrorLine, 12);
    EXPECT_EQ(e.ErrorColumn, 5);
    EXPECT_EQ(e.ErrorMsg.rfind("An error was found in the statement at line 12 and column 5 (", 0),
              0u)
        << e.ErrorMsg;
    EXPECT_EQ(Value().StatementManager, nullptr);
}

TEST_F(StatementValueTest, ExecutingKeepsTheResultCursorAndItsFirstRow) {
    Value().Prepare("SELECT Code, Name FROM Items WHERE Code >= ? ORDER BY Code", 1, 1);
    TArguments arguments(1);
    arguments[0].SetAsInteger(2);
    Value().Execute(arguments.List, 3, 4);
    ASSERT_NE(Value().Cursor, nullptr);
    ASSERT_NE(Value().Row, nullptr);
    EXPECT_EQ(Value().Row->RowValues->RowValue(1)->GetAsString(), "2");
    EXPECT_EQ(Value().Cursor->Name, "Query");
    EXPECT_EQ(TQueryWorld::Rows(*Value().Cursor), (TRows{{"2", "two"}, {"3", "three"}}));
    Value().CheckCursorOpen(1, 1);
    Value().CheckActiveRow(1, 1);
    // Executing again starts with a fresh cursor.
    arguments[0].SetAsInteger(3);
    Value().Execute(arguments.List, 3, 4);
    EXPECT_EQ(TQueryWorld::Rows(*Value().Cursor), (TRows{{"3", "three"}}));
}

TEST_F(StatementValueTest, MissingArgumentsLeaveTheirParametersNull) {
    Value().Prepare("SELECT Code FROM Items WHERE Code = ? OR ? IS NULL ORDER BY Code", 1, 1);
    TArguments arguments(1);
    arguments[0].SetAsInteger(9);
    Value().Execute(arguments.List, 1, 1);
    EXPECT_EQ(TQueryWorld::Rows(*Value().Cursor), (TRows{{"1"}, {"2"}, {"3"}}));
    Value().Execute(nullptr, 1, 1);
    EXPECT_EQ(TQueryWorld::Rows(*Value().Cursor), (TRows{{"1"}, {"2"}, {"3"}}));
}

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

TEST_F(StatementValueTest, AStatementWithoutRowsHasACursorWithoutAnActiveRow) {
    DeclareCursor();
    Value().Prepare("SELECT Code FROM Items WHERE Code > 10", 1, 1);
    Value().Execute(nullptr, 1, 1);
    ASSERT_NE(Value().Cursor, nullptr);
    EXPECT_EQ(Value().Cursor->Name, "c") << "the declared cursor names the result";
    const EBVXException e = ErrorOf([&] { Value().CheckActiveRow(7, 9); });
    EXPECT_EQ(e.ErrorCode, 1000);
    EXPECT_EQ(e.ErrorMsg,
              "An error occurred with the cursor c at line 7 and column 9 (The cursor has no "
              "active row)");
    EXPECT_EQ(e.ErrorLine, 7);
    EXPECT_EQ(e.ErrorColumn, 9);
}

TEST_F(StatementValueTest, CursorErrorsNameTheCursorAndThePlace) {
    struct Case {
        bool declared;
        const char* name;
    };
    for (const Case c : {Case{false, "s"}, Case{true, "c"}}) {
        SCOPED_TRACE(c.name);
        if (c.declared && !Cursor) DeclareCursor();
        const EBVXException closed = ErrorOf([&] { Value().CheckCursorOpen(2, 3); });
        EXPECT_EQ(closed.ErrorCode, 1000);
        EXPECT_EQ(closed.ErrorMsg, std::string("An error occurred with the cursor ") + c.name +
                                       " at line 2 and column 3 (An attempt was made to access a "
                                       "closed cursor)");
        EXPECT_EQ(closed.ErrorLine, 2);
        const EBVXException noRow = ErrorOf([&] { Value().CheckActiveRow(2, 3); });
        EXPECT_EQ(noRow.ErrorMsg, closed.ErrorMsg) << "a closed cursor has no row either";
        const EBVXException count =
            ErrorOf([&] { Value().RaiseColumnCountMismatch("FETCH", 4, 5); });
        EXPECT_EQ(count.ErrorCode, 1000);
        EXPECT_EQ(count.ErrorMsg,
                  std::string("An error occurred with the cursor ") + c.name +
                      " at line 4 and column 5 (The number of columns in the cursor does not "
                      "match the source or target values for the FETCH)");
        EXPECT_EQ(count.ErrorColumn, 5);
    }
}

TEST_F(StatementValueTest, AnUnpreparedStatementRaises900AtThePlaceGiven) {
    const EBVXException e = ErrorOf([&] { Value().Execute(nullptr, 4, 11); });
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
    arguments[0].SetAsInteger(1);
    const EBVXException e = ErrorOf([&] { Value().Execute(arguments.List, 6, 2); });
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
    Value().Execute(arguments.List, 6, 2);
    EXPECT_EQ(World.StatementRows("SELECT Name FROM Items WHERE Code = 4"), (TRows{{"again"}}));
}

TEST_F(StatementValueTest, ACursorTakenOverOutlivesTheValue) {
    Value().Prepare("SELECT Code FROM Items ORDER BY Code", 1, 1);
    Value().Execute(nullptr, 1, 1);
    std::unique_ptr<TBVXCursor> taken(Value().Cursor.get());
    Value().CloseCursor(false);
    EXPECT_EQ(Value().Cursor, nullptr);
    EXPECT_EQ(Value().Row, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*taken), (TRows{{"1"}, {"2"}, {"3"}}));
    taken.reset();
    Value().Unprepare();
}

}  // namespace
}  // namespace dbengine::testing
