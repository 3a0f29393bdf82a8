// Reference values on the value classes directly: arrays and their elements,
// variables and their errors, parameters, row values, column and row-variable
// references, the grouped row and the distinct sets of aggregates.
#include "dbengine/exec/refvalues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/vocabulary.h"
#include "tests/support/dbengine_row_doubles.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine {
namespace refvalues_test {
namespace {

using testing::TTestColumns;
using testing::TTestEvaluator;
using testing::TTestLocalSession;
using testing::TTestRowValues;

// The tokens of one test; links are made as the compiler makes them, and
// every token is freed here (never through its holder).
class TokenArena {
  public:
    // The pointer returned is borrowed. It stays valid while the arena lives, as growing the
    // vector moves the owning pointers and not the tokens.
    TBVXExprToken* New(TokenKind Kind, const std::string& Name = std::string(),
                       uint32_t DataType = DATATYPE_NONE, int32_t Length = 0, int32_t SubType = 0) {
        All.push_back(std::make_unique<TBVXExprToken>());
        TBVXExprToken* token = All.back().get();
        token->Kind = Kind;
        token->Name = Name;
        token->DataType = static_cast<int32_t>(DataType);
        token->Length = Length;
        token->SubType = SubType;
        return token;
    }
    // A constant carries its literal as text, whatever its type; the evaluator makes the value
    // from Text and DataType later.
    TBVXExprToken* Constant(const std::string& Text, uint32_t DataType = DATATYPE_INTEGER) {
        TBVXExprToken* token = New(TokenKind::tkConstant, std::string(), DataType);
        token->Text = Text;
        return token;
    }
    ~TokenArena() {
        // Values first: reference values read nothing when freed, but the
        // tokens must not free each other's values twice.
        for (auto& token : All) token->Value.reset();
        // Cuts the links between tokens before the list itself is destroyed, which happens after
        // this body. A token freed then finds no operand or item that it could free a second time.
        for (auto& token : All) {
            token->Left = token->Right = nullptr;
            for (auto& item : token->Items) item = nullptr;
        }
    }

    // The single owner of the tokens; the links among them and the pointers the tests hold are
    // borrowed.
    std::vector<std::unique_ptr<TBVXExprToken>> All;
};

// The message of the engine error Action raises; "no error" when none.
template <class Action>
std::string ErrorOf(Action action) {
    // Catches engine errors alone. An exception of another type passes through and fails the test
    // instead of being turned into a text.
    try {
        action();
    } catch (const EBVXException& e) {
        // The code comes first, so an expected text such as "1011 An error occurred..." checks the
        // number and the wording together.
        return std::to_string(e.ErrorCode) + " " + e.ErrorMsg;
    }
    return "no error";
}

class RefValuesTest : public ::testing::Test {
  protected:
    // The evaluator is given the address of the context, so a test can set the current row or the
    // operation later and values already made will see it.
    RefValuesTest() { Evaluator.SetContext(&Context); }
    // Left to the member order, the session would go after the tokens, the context and the
    // evaluator. Reset here it goes before them, so their destructors must not use it.
    ~RefValuesTest() override { Session.reset(); }

    // DECLARE <Name> <type> ARRAY[<Size>]: the declaration token.
    TBVXExprToken* DeclareArray(const std::string& Name, int32_t Size,
                                uint32_t DataType = DATATYPE_INTEGER) {
        // Builds the whole statement, with the names clause, the type and the size as its items in
        // that order, but returns the array token. The size is not stored on that token; it is
        // found through the declaration around it.
        TBVXExprToken* declare = Tokens.New(TokenKind::tkProceduralStatement);
        declare->Code = CodeByte(ProceduralStatementCode::psDeclare);
        TBVXExprToken* names = Tokens.New(TokenKind::tkClause);
        TBVXExprToken* array = Tokens.New(TokenKind::tkArray, Name, DataType);
        names->AddItem(array);
        declare->AddItem(names);
        declare->AddItem(Tokens.New(TokenKind::tkDataType, std::string(), DataType));
        declare->AddItem(Tokens.Constant(std::to_string(Size)));
        return array;
    }
    // Copies name and type from the declaration, as the value of a reference takes its type from
    // its own token, and links back so that the value can reach the declared one.
    TBVXExprToken* Reference(TokenKind Kind, TBVXExprToken* Declaration) {
        TBVXExprToken* token =
            Tokens.New(Kind, Declaration->Name, static_cast<uint32_t>(Declaration->DataType),
                       Declaration->Length, Declaration->SubType);
        token->Reference = Declaration;
        return token;
    }
    // a[Index] as the parser writes it: the subscript clause holds the index.
    TBVXExprToken* Element(TBVXExprToken* Array, TBVXExprToken* Index) {
        TBVXExprToken* token = Reference(TokenKind::tkArrayElementReference, Array);
        TBVXExprToken* subscript = Tokens.New(TokenKind::tkClause);
        subscript->AddItem(Index);
        token->AddItem(subscript);
        return token;
    }
    // Makes the value at the first call; later calls for the same token return the same object.
    // The token owns it, so the reference is good until the token's value is reset.
    TBVXValue& ValueOf(TBVXExprToken* Token) {
        Evaluator.PrepareTokenValue(Token);
        return *Token->Value;
    }
    // Asks through an evaluated CARDINALITY call on a fresh array reference, so the path from
    // function to reference to array is tested and not just GetCardinality.
    int32_t CardinalityOf(TBVXExprToken* Array) {
        TBVXExprToken* call =
            Tokens.New(TokenKind::tkFunctionCall, std::string(), DATATYPE_INTEGER);
        call->Code = CodeByte(SQLFunctionCode::fcCardinality);
        call->AddItem(Reference(TokenKind::tkArrayReference, Array));
        Evaluator.Evaluate(call);
        return call->Value->GetAsInteger();
    }

    // Engine, session and evaluator are declared in this order because each is constructed with a
    // pointer to the one before it.
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TTestLocalSession> Session = std::make_unique<TTestLocalSession>(Engine.get());
    TTestEvaluator Evaluator{Session.get()};
    TBVXEvaluatorContext Context;
    TokenArena Tokens;
};

// Size is the declared limit, while the cardinality follows use. The steps take it from 0 to 2 by
// a write and from 2 to 3 by a read.
TEST_F(RefValuesTest, ReadingAnElementCreatesItAndCardinalityIsTheHighestMadeIndex) {
    TBVXExprToken* a = DeclareArray("a", 3);
    EXPECT_EQ(CardinalityOf(a), 0);
    auto& array = static_cast<TBVXArrayValuesValue&>(ValueOf(a));
    EXPECT_EQ(array.Size, 3);
    EXPECT_EQ(array.Elements->Count(), 0) << "nothing made before use";

    ValueOf(Element(a, Tokens.Constant("2"))).SetAsInteger(5);
    // The assignment to a[2] alone gives 2, although a[1] was not touched.
    EXPECT_EQ(CardinalityOf(a), 2);
    EXPECT_EQ(array.GetElement(2)->GetAsInteger(), 5);

    // Reading a[3] without assigning makes it.
    EXPECT_TRUE(ValueOf(Element(a, Tokens.Constant("3"))).IsNull());
    EXPECT_EQ(CardinalityOf(a), 3);
    // a[1] was skipped by both accesses and reads as NULL, not as an error.
    EXPECT_TRUE(array.GetElement(1)->IsNull());
}

// Valid indexes run from 1 to the declared size, so 0, 4 and -1 fail for an array of 3 while 3
// passes.
TEST_F(RefValuesTest, AnIndexOutOfRangeNamesTheArrayAndTheIndex) {
    TBVXExprToken* a = DeclareArray("a", 3);
    struct Case {
        const char* Index;
        const char* Error;
    };
    const Case kCases[] = {
        {"0",
         "1011 An error occurred with the array a (The value 0 is out of the range of "
         "permissible index values)"},
        {"4",
         "1011 An error occurred with the array a (The value 4 is out of the range of "
         "permissible index values)"},
        {"-1",
         "1011 An error occurred with the array a (The value -1 is out of the range of "
         "permissible index values)"},
        {"3", "no error"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Index);
        // Making the value of an element with a bad index succeeds; the error is raised when the
        // element is read or written, which is why this line stands outside ErrorOf.
        TBVXValue& element = ValueOf(Element(a, Tokens.Constant(c.Index)));
        // Reading and writing are tried in turn and must give the same message, since both have to
        // find the element first.
        EXPECT_EQ(ErrorOf([&] { (void)element.IsNull(); }), c.Error);
        EXPECT_EQ(ErrorOf([&] { element.SetAsInteger(1); }), c.Error);
    }
    // A failed access makes nothing.
    EXPECT_EQ(CardinalityOf(a), 3);
}

TEST_F(RefValuesTest, TheIndexExpressionIsEvaluatedAtEveryAccess) {
    TBVXExprToken* a = DeclareArray("a", 3);
    TBVXExprToken* i = Tokens.New(TokenKind::tkVariable, "i", DATATYPE_INTEGER);
    // One element value is made here and used for the whole loop. The index is a reference to the
    // variable i, so the value can follow i without being made again.
    TBVXValue& element = ValueOf(Element(a, Reference(TokenKind::tkVariableReference, i)));
    for (int32_t n = 1; n <= 3; ++n) {
        // Moves the element by changing i alone: i = 1 sends 10 to a[1], i = 2 sends 20 to a[2]
        // and i = 3 sends 30 to a[3].
        ValueOf(i).SetAsInteger(n);
        element.SetAsInteger(n * 10);
    }
    auto& array = static_cast<TBVXArrayValuesValue&>(ValueOf(a));
    EXPECT_EQ(array.GetElement(1)->GetAsInteger(), 10);
    EXPECT_EQ(array.GetElement(2)->GetAsInteger(), 20);
    EXPECT_EQ(array.GetElement(3)->GetAsInteger(), 30);
    // A NULL index counts as out of range and is named NULL in the message; it does not make the
    // element read as NULL.
    ValueOf(i).SetNull(true);
    EXPECT_EQ(ErrorOf([&] { (void)element.GetAsInteger(); }),
              "1011 An error occurred with the array a (The value NULL is out of the range of "
              "permissible index values)");
}

TEST_F(RefValuesTest, ALargeArrayCostsOnlyTheElementsUsed) {
    // The size still fits an int32_t, but reserving that many elements up front would exhaust
    // memory, so the list has to grow with use.
    TBVXExprToken* big = DeclareArray("big", 2000000000);
    auto& array = static_cast<TBVXArrayValuesValue&>(ValueOf(big));
    array.GetElement(40)->SetAsInteger(1);
    // The list reaches as far as the highest index used: 40 entries after an access to element 40,
    // whatever the declared size.
    EXPECT_EQ(array.Elements->Count(), 40);
    EXPECT_EQ(CardinalityOf(big), 40);
    // One past the declared size. GetElement checks the range itself, so a direct call is refused
    // just as an element reference is.
    EXPECT_EQ(ErrorOf([&] { array.GetElement(2000000001); }),
              "1011 An error occurred with the array big (The value 2000000001 is out of the "
              "range of permissible index values)");
}

TEST_F(RefValuesTest, AssigningAValueToAnArrayFillsEveryElement) {
    TBVXExprToken* a = DeclareArray("a", 3);
    TBVXExprToken* seven = Tokens.Constant("7");
    // The source is a plain value, not an array. The assignment goes through the reference to the
    // declared array and makes the three elements, none of which existed before.
    ValueOf(Reference(TokenKind::tkArrayReference, a)).Assign(ValueOf(seven));
    auto& array = static_cast<TBVXArrayValuesValue&>(ValueOf(a));
    EXPECT_EQ(array.GetCardinality(), 3);
    for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(array.GetElement(n)->GetAsInteger(), 7);
}

TEST_F(RefValuesTest, AssigningAnArrayTakesItsSizeAndTheElementsThatExist) {
    TBVXExprToken* a = DeclareArray("a", 3);
    TBVXExprToken* b = DeclareArray("b", 5);
    auto& source = static_cast<TBVXArrayValuesValue&>(ValueOf(b));
    // Just b[2] and b[5] are made; the gaps at 1, 3 and 4 decide what the target keeps.
    source.GetElement(2)->SetAsInteger(9);
    source.GetElement(5)->SetAsInteger(4);
    auto& target = static_cast<TBVXArrayValuesValue&>(ValueOf(a));
    // Given a value beforehand to show that the copy passes over an index for which the source has
    // no element.
    target.GetElement(1)->SetAsInteger(1);
    ValueOf(Reference(TokenKind::tkArrayReference, a))
        .Assign(ValueOf(Reference(TokenKind::tkArrayReference, b)));
    // The target takes the source's size, so an array declared with 3 elements now allows 5.
    EXPECT_EQ(target.Size, 5);
    EXPECT_EQ(target.GetCardinality(), 5);
    EXPECT_EQ(target.GetElement(1)->GetAsInteger(), 1) << "not in the source: kept";
    EXPECT_EQ(target.GetElement(2)->GetAsInteger(), 9);
    // a[3] had no element in either array, so reading it makes a NULL one.
    EXPECT_TRUE(target.GetElement(3)->IsNull());
    EXPECT_EQ(target.GetElement(5)->GetAsInteger(), 4);

    // A smaller source frees the elements beyond its size.
    TBVXExprToken* c = DeclareArray("c", 2);
    // No element of c was ever made, so nothing is copied; its size of 2 alone cuts the target's
    // five elements to two.
    target.Assign(ValueOf(c));
    EXPECT_EQ(target.Size, 2);
    EXPECT_EQ(target.GetCardinality(), 2);
    EXPECT_EQ(target.Elements->Count(), 2);
}

// The wording depends on what is at fault: a text that does not fit names the variable, while a
// number out of range or a text that is no number names the value.
TEST_F(RefValuesTest, VariableErrorsNameTheVariable) {
    TBVXExprToken* text = Tokens.New(TokenKind::tkVariable, "v", DATATYPE_CHAR, 5);
    TBVXExprToken* small = Tokens.New(TokenKind::tkVariable, "n", DATATYPE_SMALLINT);
    TBVXExprToken* a = DeclareArray("codes", 2, DATATYPE_SMALLINT);
    TBVXValue& textRef = ValueOf(Reference(TokenKind::tkVariableReference, text));
    TBVXValue& smallRef = ValueOf(Reference(TokenKind::tkVariableReference, small));
    // An element has no name of its own, so its errors carry the name of the array, codes.
    TBVXValue& element = ValueOf(Element(a, Tokens.Constant("1")));
    struct Case {
        const char* Name;
        std::function<void()> Action;
        const char* Error;
    };
    const Case kCases[] = {
        {"six characters", [&] { textRef.SetAsString("abcdef"); },
         "1011 An error occurred with the variable v (The value would result in truncation)"},
        {"six characters, direct", [&] { ValueOf(text).SetAsString("abcdef"); },
         "1011 An error occurred with the variable v (The value would result in truncation)"},
        {"five and blanks", [&] { textRef.SetAsString("abcde  "); }, "no error"},
        {"text out of range", [&] { smallRef.SetAsString("40000"); },
         "1011 An error occurred with the variable n (The value is out of the range of "
         "permissible values for the SmallInt type)"},
        {"element out of range", [&] { element.SetAsString("40000"); },
         "1011 An error occurred with the variable codes (The value is out of the range of "
         "permissible values for the SmallInt type)"},
        // The incoming number is at fault: the generic wording.
        {"number out of range", [&] { smallRef.SetAsInteger(40000); },
         "1011 An error occurred with the value 40000 (The value is out of the range of "
         "permissible values for the SmallInt type)"},
        {"not a number", [&] { smallRef.SetAsString("x1"); },
         "1011 An error occurred with the value x1 (A conversion error occurred)"},
    };
    // The cases share their variables and run in order. The last text accepted is "abcde  ", and
    // the check after the loop relies on that.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorOf(c.Action), c.Error);
    }
    // The two blanks beyond the length of 5 were dropped without an error, while a sixth letter is
    // refused as truncation.
    EXPECT_EQ(textRef.GetAsString(), "abcde");
}

TEST_F(RefValuesTest, ParametersTakeDirectionAndTypeFromTheirDeclaration) {
    struct Case {
        const char* Name;
        ClauseCode Mode;
        int32_t Direction;
    };
    // The second and the last case have the same mode, OUT; the name Result alone turns the
    // direction into that of a result.
    const Case kCases[] = {
        {"p", ClauseCode::ccIn, PARAM_DIRECTION_INPUT},
        {"p", ClauseCode::ccOut, PARAM_DIRECTION_OUTPUT},
        {"p", ClauseCode::ccInOut, PARAM_DIRECTION_INPUT_OUTPUT},
        {"Result", ClauseCode::ccOut, PARAM_DIRECTION_RESULT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(CodeByte(c.Mode)));
        TBVXExprToken* declaration = Tokens.New(TokenKind::tkParameter, c.Name, DATATYPE_CHAR, 8);
        declaration->Code = CodeByte(c.Mode);
        // Casting to a reference throws when the value is of another class, so a wrong class fails
        // the test here and not at a later read.
        auto& param = dynamic_cast<TBVXRoutineParamValue&>(ValueOf(declaration));
        EXPECT_EQ(param.Direction, c.Direction);
        EXPECT_EQ(param.Name, c.Name);
        EXPECT_EQ(param.DataType, DATATYPE_CHAR);
        EXPECT_EQ(param.FLength, 8);
        TBVXValue& reference = ValueOf(Reference(TokenKind::tkParameterReference, declaration));
        // Written through the reference and read from the parameter: the reference keeps no copy
        // of the data.
        reference.SetAsString("abc");
        EXPECT_EQ(param.GetAsString(), "abc");
        EXPECT_EQ(reference.DataType, DATATYPE_CHAR);
        // The text is at fault: the parameter's generic wording.
        EXPECT_EQ(ErrorOf([&] { reference.SetAsString("123456789"); }),
                  "1011 An error occurred with the value 123456789 (The value would result in "
                  "truncation)");
        // Eight characters fill the declared length of 8 exactly and pass; the nine above are one
        // too many.
        EXPECT_EQ(ErrorOf([&] { reference.SetAsString("12345678"); }), "no error");
    }
}

TEST_F(RefValuesTest, DynamicParameterReferencesFollowTheirDeclaration) {
    TBVXExprToken* declaration = Tokens.New(TokenKind::tkDynamicParameter, "1", DATATYPE_INTEGER);
    declaration->Code = CodeByte(ClauseCode::ccInOut);
    auto& reference = dynamic_cast<TBVXDynamicParamReferenceValue&>(
        ValueOf(Reference(TokenKind::tkDynamicParameterReference, declaration)));
    // The reference stores no mode of its own token; INOUT was set on the declaration alone.
    EXPECT_EQ(reference.GetDirection(), PARAM_DIRECTION_INPUT_OUTPUT);
    EXPECT_EQ(reference.DataType, DATATYPE_INTEGER);
    TBVXValue& param = ValueOf(declaration);
    // The data is shared with the declaration, but the type is a copy, so changing it on the
    // declared value leaves the reference behind until RefreshType is called.
    param.SetDataType(DATATYPE_FLOAT);
    EXPECT_EQ(reference.DataType, DATATYPE_INTEGER) << "copied at creation";
    reference.RefreshType();
    EXPECT_EQ(reference.DataType, DATATYPE_FLOAT);
    param.SetAsFloat(2.5);
    EXPECT_EQ(reference.GetAsFloat(), 2.5);
}

TEST_F(RefValuesTest, RowValuesAssignAndCompareItemByItem) {
    // Evaluating the row token makes the row value; the items are then evaluated too, because
    // comparing and assigning work on the items' own values.
    auto rowOf = [&](std::vector<const char*> Texts) {
        TBVXExprToken* row = Tokens.New(TokenKind::tkRowValue);
        for (const char* text : Texts) row->AddItem(Tokens.Constant(text));
        Evaluator.Evaluate(row);
        for (int32_t i = 0; i < row->Count; ++i) Evaluator.Evaluate(row->Items[i]);
        return row;
    };
    TBVXExprToken* left = rowOf({"1", "2", "3"});
    TBVXExprToken* same = rowOf({"1", "2", "3"});
    TBVXExprToken* greater = rowOf({"1", "5", "0"});
    TBVXValue& l = *left->Value;
    EXPECT_EQ(l.Compare(*same->Value, 0, false, 0), 0);
    // The first items are equal and the second pair decides: 2 is less than 5, so the result is
    // -1. The third pair, 3 and 0, would say the opposite but is not reached.
    EXPECT_EQ(l.Compare(*greater->Value, 0, false, 0), -1);
    EXPECT_EQ(greater->Value->Compare(l, 0, false, 0), 1);
    // With nothing to compare item by item the answer is -1, for a plain value on the other side
    // as for a row without items on this side.
    EXPECT_EQ(l.Compare(ValueOf(Tokens.Constant("1")), 0, false, 0), -1) << "not a row value";
    EXPECT_EQ(ValueOf(Tokens.New(TokenKind::tkRowValue)).Compare(l, 0, false, 0), -1) << "no items";

    // Copies into the values of the left row's own items, so the change shows in Items[1], where
    // the 2 becomes 5.
    l.Assign(*greater->Value);
    EXPECT_EQ(left->Items[1]->Value->GetAsInteger(), 5);
    EXPECT_EQ(l.Compare(*greater->Value, 0, false, 0), 0);
}

// A table of three columns and a row image the row values read.
class RowFixture {
  public:
    // Layout has to come after the last Add and before the image is sized, since RowLength covers
    // the columns laid out. The row is cleared last, once it has a stream to write to.
    RowFixture() {
        Columns.Add("__RowID", DATATYPE_INTEGER);
        Columns.Add("Name", DATATYPE_CHAR, 10);
        Columns.Add("Qty", DATATYPE_INTEGER);
        Columns.Layout();
        Image.SetSize(Columns.List.RowLength);
        // The row points at the column list and the image. It is declared after both, so it is
        // destroyed first.
        Row = std::make_unique<TTestRowValues>(&Columns.List);
        Row->SetRowStream(&Image);
        Row->SetAllNull();
    }
    TTestColumns Columns;
    TBVXMemoryStream Image;
    std::unique_ptr<TTestRowValues> Row;
};

// A row value is NULL as soon as one of its items is, but that state is its own: it must not be
// written through the items into the current row.
TEST_F(RefValuesTest, ARowValueMarkedNullLeavesTheRowItsItemsReferTo) {
    RowFixture table;
    table.Row->Values[1]->SetAsString("Ink");
    Context.CurrentRow = table.Row.get();
    TTestEvaluator standard(Session.get(), true);
    standard.SetContext(&Context);
    TBVXExprToken* row = Tokens.New(TokenKind::tkRowValue);
    TBVXExprToken* name = Tokens.New(TokenKind::tkColumnReference, "Name", DATATYPE_CHAR, 10);
    // Position 0 is the row ID, so Name is 1 and Qty is 2.
    name->Index = 1;
    TBVXExprToken* qty = Tokens.New(TokenKind::tkColumnReference, "Qty", DATATYPE_INTEGER);
    qty->Index = 2;
    row->AddItem(name);
    row->AddItem(qty);
    standard.Evaluate(row);
    EXPECT_TRUE(row->Value->IsNull()) << "Qty is NULL";
    // Name still holds its text although the row value is NULL; writing the NULL through would
    // have erased the data of the table row.
    EXPECT_EQ(table.Row->Values[1]->GetAsString(), "Ink");
    EXPECT_TRUE(table.Row->Values[2]->IsNull());
    row->Value->ClearData();
    EXPECT_EQ(table.Row->Values[1]->GetAsString(), "Ink");
    // These values were made by the local evaluator and refer to the local row. They are released
    // here, as the arena would free them after both are gone.
    for (TBVXExprToken* t : {row, name, qty}) t->Value.reset();
}

// A column reference holds a position and no row. It looks up the context's current row at each
// access, so one value serves whatever row is set.
TEST_F(RefValuesTest, ColumnReferencesReadTheContextsCurrentRow) {
    RowFixture table;
    table.Row->Values[2]->SetAsInteger(12);
    TBVXExprToken* column = Tokens.New(TokenKind::tkColumnReference, "Qty", DATATYPE_INTEGER);
    column->Index = 2;
    TBVXValue& qty = ValueOf(column);
    // The value can be made without a current row; reading it then is an error that names the
    // column.
    EXPECT_EQ(ErrorOf([&] { (void)qty.GetAsInteger(); }),
              "1011 An error occurred with the column Qty (The value is not available)");
    Context.CurrentRow = table.Row.get();
    EXPECT_EQ(qty.GetAsInteger(), 12);
    // Writing goes through the reference to the row itself, as the next check reads from the
    // table's row.
    qty.SetAsInteger(13);
    EXPECT_EQ(table.Row->Values[2]->GetAsInteger(), 13);
    // The condition of a filter with a column reference.
    TBVXExprToken* test = Tokens.New(TokenKind::tkBinaryOperator, "", DATATYPE_BOOLEAN);
    // Qty was raised to 13 above, so the condition is 13 > 12 and holds; with the earlier 12 it
    // would be false.
    test->Code = CodeByte(OperatorCode::opGreater);
    test->SetLeft(column);
    test->SetRight(Tokens.Constant("12"));
    Evaluator.Evaluate(test);
    EXPECT_TRUE(test->Value->GetAsBoolean());
    test->Left = test->Right = nullptr;
}

TEST_F(RefValuesTest, RowColumnsReadTheRowVariableOrNameTheMissingRow) {
    RowFixture table;
    table.Row->Values[1]->SetAsString("Ink");
    // The two variables hang together under one clause, as the rows of a trigger do.
    TBVXExprToken* rows = Tokens.New(TokenKind::tkClause);
    TBVXExprToken* oldRow = Tokens.New(TokenKind::tkRowVariable, "OldRow");
    TBVXExprToken* newRow = Tokens.New(TokenKind::tkRowVariable, "NewRow");
    rows->AddItem(oldRow);
    rows->AddItem(newRow);
    auto rowColumn = [&](TBVXExprToken* Row) {
        TBVXExprToken* token =
            Tokens.New(TokenKind::tkRowColumnReference, "Name", DATATYPE_CHAR, 10);
        // The qualifier names the row and Reference links to its variable; Index 1 picks Name,
        // after the row ID.
        token->QualifierName = Row->Name;
        token->Reference = Row;
        token->Index = 1;
        return &ValueOf(token);
    };
    TBVXValue* oldName = rowColumn(oldRow);
    TBVXValue* newName = rowColumn(newRow);
    // Set after the column values were made: they find the row through the variable at each
    // access. A nullptr says that the operation has no such row.
    SetRowVariable(Evaluator, newRow, table.Row.get());
    SetRowVariable(Evaluator, oldRow, nullptr);
    EXPECT_EQ(newName->GetAsString(), "Ink");
    struct Case {
        // The operation does not decide whether the row is missing; it supplies the word in the
        // message.
        uint8_t Operation;
        TBVXValue* Value;
        const char* Error;
    };
    const Case kCases[] = {
        {BVX_OPERATION_INSERT, oldName,
         "1011 An error occurred with the row OldRow (The row value cannot be referenced in an "
         "INSERT operation)"},
        {BVX_OPERATION_UPDATE, oldName,
         "1011 An error occurred with the row OldRow (The row value cannot be referenced in an "
         "UPDATE operation)"},
        {BVX_OPERATION_DELETE, oldName,
         "1011 An error occurred with the row OldRow (The row value cannot be referenced in an "
         "DELETE operation)"},
        {7, oldName,
         "1011 An error occurred with the row OldRow (The row value cannot be referenced in an "
         "All operation)"},
        {BVX_OPERATION_INSERT, newName, "no error"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Error);
        // The same value gives a different message from one case to the next, because the
        // operation is read from the context when the access fails.
        Context.Operation = c.Operation;
        EXPECT_EQ(ErrorOf([&] { (void)c.Value->GetAsString(); }), c.Error);
    }
    // NEWROW in a delete trigger.
    SetRowVariable(Evaluator, oldRow, table.Row.get());
    // The roles are swapped on the same tokens and values: the old row can now be read and the new
    // one is missing.
    SetRowVariable(Evaluator, newRow, nullptr);
    Context.Operation = BVX_OPERATION_DELETE;
    EXPECT_EQ(oldName->GetAsString(), "Ink");
    // Even the test for NULL raises the error, so a missing row cannot be mistaken for a row of
    // NULLs.
    EXPECT_EQ(ErrorOf([&] { (void)newName->IsNull(); }),
              "1011 An error occurred with the row NewRow (The row value cannot be referenced in "
              "an DELETE operation)");
}

// Position 0 of the grouped row belongs to the row ID, so the select item with index i is found at
// position i + 1.
TEST_F(RefValuesTest, SelectColumnsAndAggregatesReadTheGroupedRowAfterItsRowID) {
    TBVXValues grouped;
    for (int32_t i = 0; i < 3; ++i) {
        auto value = std::make_unique<TBVXContainedValue>();
        value->SetDataType(DATATYPE_INTEGER);
        value->SetAsInteger(100 + i);
        // Hands the value over to the grouped row; the unique_ptr no longer frees it.
        grouped.Add(value.release());
    }
    TBVXExprToken* item = Tokens.New(TokenKind::tkSelectItem, "", DATATYPE_INTEGER);
    item->Index = 1;
    TBVXExprToken* column = Tokens.New(TokenKind::tkSelectColumnReference, "", DATATYPE_INTEGER);
    column->Reference = item;
    TBVXExprToken* count = Tokens.New(TokenKind::tkFunctionCall, "", DATATYPE_INTEGER);
    count->Code = CodeByte(SQLFunctionCode::fcCount);
    // The call is given no index. It hangs under the select item, and the item's index leads it to
    // its accumulator.
    item->AddItem(count);
    TBVXValue& selected = ValueOf(column);
    TBVXValue& accumulator = ValueOf(count);
    ASSERT_NE(dynamic_cast<TBVXAggregateFunctionReferenceValue*>(&accumulator), nullptr);
    // No grouped row is set yet. The column token has an empty name, hence the two spaces in the
    // expected text.
    EXPECT_EQ(ErrorOf([&] { (void)selected.GetAsInteger(); }),
              "1011 An error occurred with the column  (The value is not available)");
    Context.CurrentAggregateRow = &grouped;
    // The item's index 1 leads to position 2, which holds 100 + 2.
    EXPECT_EQ(selected.GetAsInteger(), 102);
    EXPECT_EQ(accumulator.GetAsInteger(), 102);
    item->Index = 0;
    EXPECT_EQ(selected.GetAsInteger(), 101) << "found anew at every access";
}

// The set belongs to the value of the aggregate call, while the accumulator lies in the grouped
// row. A NULL accumulator is the sign that a new group has begun.
TEST_F(RefValuesTest, AddDistinctKeepsEachValueOncePerGroup) {
    TBVXValues grouped;
    auto accumulatorValue = std::make_unique<TBVXContainedValue>();
    accumulatorValue->SetDataType(DATATYPE_INTEGER);
    // Refers to the object and not to the unique_ptr, so it stays good after the release below, as
    // long as grouped holds the value.
    TBVXContainedValue& count = *accumulatorValue;
    grouped.Add(new TBVXContainedValue());  // the row ID position
    grouped.Add(accumulatorValue.release());
    Context.CurrentAggregateRow = &grouped;
    TBVXExprToken* item = Tokens.New(TokenKind::tkSelectItem);
    // Index 0 leads to position 1, the accumulator just added after the row ID position.
    item->Index = 0;
    TBVXExprToken* call = Tokens.New(TokenKind::tkFunctionCall, "", DATATYPE_INTEGER);
    call->Code = CodeByte(SQLFunctionCode::fcCount);
    item->AddItem(call);
    auto& distinct = dynamic_cast<TBVXAggregateFunctionReferenceValue&>(ValueOf(call));

    TBVXContainedValue x;
    x.SetDataType(DATATYPE_INTEGER);
    // COUNT(DISTINCT x) as the aggregate step runs it: the accumulator moves
    // when a value is new.
    auto step = [&](int32_t Value) {
        x.SetAsInteger(Value);
        const bool added = distinct.AddDistinct(x);
        // The first new value has to turn the NULL into 1. Were the accumulator left NULL, the
        // next AddDistinct would take it for another new group and empty the set.
        if (added) count.SetAsInteger(count.IsNull() ? 1 : count.GetAsInteger() + 1);
        return added;
    };
    const std::vector<int32_t> firstGroup = {5, 3, 5, 9, 3, 7, 9, 5};
    std::vector<bool> added;
    for (int32_t v : firstGroup) added.push_back(step(v));
    // The values 5, 3, 9 and 7 are new at their first appearance; the other four are repeats.
    EXPECT_EQ(added, (std::vector<bool>{true, true, false, true, false, true, false, false}));
    EXPECT_EQ(count.GetAsInteger(), 4);
    ASSERT_EQ(distinct.DistinctCount, 4);
    std::vector<int32_t> held;
    // The copies are kept sorted, not in order of arrival: 5, 3, 9, 7 is held as 3, 5, 7, 9.
    for (const auto& copy : distinct.DistinctValues) held.push_back(copy->GetAsInteger());
    EXPECT_EQ(held, (std::vector<int32_t>{3, 5, 7, 9}));
    // Capacity grows in steps of 256, so four values already have room for 256.
    EXPECT_EQ(distinct.DistinctCapacity, 256);

    // The next group starts with a NULL accumulator: the set is emptied.
    count.SetNull(true);
    // 5 was in the first group, yet it is new again here. The second call finds it, as the
    // accumulator is 1 by then.
    EXPECT_TRUE(step(5));
    EXPECT_FALSE(step(5));
    EXPECT_EQ(distinct.DistinctCount, 1);
    EXPECT_EQ(count.GetAsInteger(), 1);

    // Many values: the capacity grows to the next multiple of 256, the
    // copies stay in order.
    for (int32_t v = 600; v > 0; --v) step(v);
    // 5 was held already, so the 600 calls add 599 values to the one present.
    EXPECT_EQ(distinct.DistinctCount, 600);
    // 600 does not fit in 2 * 256 = 512, so the capacity is 3 * 256 = 768.
    EXPECT_EQ(distinct.DistinctCapacity, 768);
    for (int32_t i = 0; i < 600; ++i)
        ASSERT_EQ(distinct.DistinctValues[static_cast<size_t>(i)]->GetAsInteger(), i + 1);
}

TEST_F(RefValuesTest, AddDistinctComparesTextUnderTheCopysCollation) {
    TBVXValues grouped;
    grouped.Add(new TBVXContainedValue());
    auto* count = new TBVXContainedValue();
    count->SetDataType(DATATYPE_INTEGER);
    // Set to 0 and not left NULL, because this test does not move the accumulator: with a NULL
    // there the set would be emptied at each call and no repeat would be found.
    count->SetAsInteger(0);
    grouped.Add(count);
    Context.CurrentAggregateRow = &grouped;
    TBVXExprToken* item = Tokens.New(TokenKind::tkSelectItem);
    item->Index = 0;
    TBVXExprToken* call = Tokens.New(TokenKind::tkFunctionCall, "", DATATYPE_CHAR, 10);
    call->Code = CodeByte(SQLFunctionCode::fcList);
    item->AddItem(call);
    auto& distinct = dynamic_cast<TBVXAggregateFunctionReferenceValue&>(ValueOf(call));
    TBVXContainedValue text;
    text.SetDataType(DATATYPE_CHAR);
    // The value is given the same CHAR type and length of 10 as the call's token, so the texts are
    // held in full.
    text.SetLength(10);
    std::vector<bool> added;
    for (const char* s : {"pear", "apple", "pear", "Apple", "fig"}) {
        text.SetAsString(s);
        added.push_back(distinct.AddDistinct(text));
    }
    // Only the second pear is a repeat. Apple and apple differ in case and count as two values,
    // which leaves pear, apple, Apple and fig.
    EXPECT_EQ(added, (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(distinct.DistinctCount, 4);
}

TEST_F(RefValuesTest, TheValueFactoryChoosesTheClassByTokenKind) {
    using K = TokenKind;
    using F = SQLFunctionCode;
    // The class is held as a type_index, since a type_info object cannot be copied into a table.
    struct Case {
        K Kind;
        uint8_t Code;
        std::type_index Expected;
    };
    // The one declaration the reference kinds point to; for kinds that need none the link is
    // simply set as well.
    TBVXExprToken* declared = Tokens.New(K::tkVariable, "v", DATATYPE_INTEGER);
    const Case kCases[] = {
        {K::tkArray, 0, typeid(TBVXArrayValuesValue)},
        {K::tkArrayReference, 0, typeid(TBVXArrayValuesReferenceValue)},
        {K::tkArrayElementReference, 0, typeid(TBVXArrayElementReferenceValue)},
        {K::tkColumnReference, 0, typeid(TBVXColumnReferenceValue)},
        {K::tkOtherTableColumnReference, 0, typeid(TBVXColumnReferenceValue)},
        {K::tkRowColumnReference, 0, typeid(TBVXColumnReferenceValue)},
        {K::tkCursorReference, 0, typeid(TBVXCursorReferenceValue)},
        {K::tkDynamicParameter, 0, typeid(TBVXDynamicParamValue)},
        {K::tkDynamicParameterReference, 0, typeid(TBVXDynamicParamReferenceValue)},
        {K::tkParameter, 0, typeid(TBVXRoutineParamValue)},
        {K::tkParameterReference, 0, typeid(TBVXRoutineParamReferenceValue)},
        {K::tkRowValue, 0, typeid(TBVXRowValueValue)},
        {K::tkRowVariable, 0, typeid(TBVXRowVariableValue)},
        {K::tkSelectColumnReference, 0, typeid(TBVXSelectColumnReferenceValue)},
        {K::tkStatementReference, 0, typeid(TBVXStatementReferenceValue)},
        {K::tkVariable, 0, typeid(TBVXVariableValue)},
        {K::tkVariableReference, 0, typeid(TBVXVariableReferenceValue)},
        {K::tkFunctionCall, CodeByte(F::fcAvg), typeid(TBVXAggregateFunctionReferenceValue)},
        {K::tkFunctionCall, CodeByte(F::fcCount), typeid(TBVXAggregateFunctionReferenceValue)},
        {K::tkFunctionCall, CodeByte(F::fcList), typeid(TBVXAggregateFunctionReferenceValue)},
        {K::tkFunctionCall, CodeByte(F::fcMax), typeid(TBVXAggregateFunctionReferenceValue)},
        {K::tkFunctionCall, CodeByte(F::fcMin), typeid(TBVXAggregateFunctionReferenceValue)},
        {K::tkFunctionCall, CodeByte(F::fcStdDev), typeid(TBVXAggregateFunctionReferenceValue)},
        {K::tkFunctionCall, CodeByte(F::fcSum), typeid(TBVXAggregateFunctionReferenceValue)},
        {K::tkFunctionCall, CodeByte(F::fcSumSquare), typeid(TBVXAggregateFunctionReferenceValue)},
        // Everything else is the base evaluator's.
        {K::tkFunctionCall, CodeByte(F::fcUpper), typeid(TBVXTokenContainedValue)},
        {K::tkConstant, 0, typeid(TBVXTokenContainedValue)},
        {K::tkBinaryOperator, CodeByte(OperatorCode::opAdd), typeid(TBVXTokenContainedValue)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(static_cast<int32_t>(c.Kind)) + " " + std::to_string(c.Code));
        TBVXExprToken* token = Tokens.New(c.Kind, "v", DATATYPE_INTEGER);
        // The code is set before the value is made, because for a function call it decides the
        // class: SUM becomes an aggregate reference, UPPER a plain contained value.
        token->Code = c.Code;
        token->Text = "1";
        token->Reference = declared;
        TBVXValue& value = ValueOf(token);
        // Applied to a reference to a polymorphic class, typeid gives the class of the object
        // itself and not the declared TBVXValue.
        EXPECT_EQ(std::type_index(typeid(value)), c.Expected);
        Evaluator.PrepareTokenValue(token);
        // Compared by address: preparing a second time must not replace the object, or references
        // handed out by ValueOf would dangle.
        EXPECT_EQ(token->Value.get(), &value) << "a token that has a value keeps it";
    }
}

// The exact class test of the result's column copy answers as typeid
// equality does for every value class the evaluator makes and a row's values,
// and the downcast that keeps answers by class as dynamic_cast does.
TEST_F(RefValuesTest, TheExactClassTestAgreesWithTypeidForEveryValueClass) {
    using K = TokenKind;
    using F = SQLFunctionCode;
    TBVXExprToken* declared = Tokens.New(K::tkVariable, "v", DATATYPE_INTEGER);
    // Borrowed pointers: the tokens' values belong to the arena, the others to the local row and
    // the local value below, which outlive the loops.
    std::vector<TBVXValue*> values;
    for (const auto& [kind, code] : std::vector<std::pair<K, uint8_t>>{
             {K::tkArray, 0},
             {K::tkArrayReference, 0},
             {K::tkArrayElementReference, 0},
             {K::tkColumnReference, 0},
             {K::tkCursorReference, 0},
             {K::tkDynamicParameter, 0},
             {K::tkDynamicParameterReference, 0},
             {K::tkParameter, 0},
             {K::tkParameterReference, 0},
             {K::tkRowValue, 0},
             {K::tkRowVariable, 0},
             {K::tkSelectColumnReference, 0},
             {K::tkStatementReference, 0},
             {K::tkVariable, 0},
             {K::tkVariableReference, 0},
             {K::tkFunctionCall, CodeByte(F::fcSum)},
             {K::tkConstant, 0},
         }) {
        TBVXExprToken* token = Tokens.New(kind, "v", DATATYPE_INTEGER);
        token->Code = code;
        token->Text = "1";
        token->Reference = declared;
        // The token keeps its value, so the address stays good while further tokens are added.
        values.push_back(&ValueOf(token));
    }
    RowFixture table;
    // Brings in the class a table row stores its values in, which no token kind of the list above
    // produces.
    for (int32_t i = 0; i < 3; ++i) values.push_back(table.Row->Values[i]);
    TBVXContainedValue contained;
    values.push_back(&contained);

    int32_t exact = 0;
    for (TBVXValue* value : values) {
        SCOPED_TRACE(typeid(*value).name());
        // Seen as the base class, so the test has to tell the class from the object and not from
        // the type of the expression.
        const TBVXValue& v = *value;
        const bool column = IsExactly<TBVXColumnReferenceValue>(v);
        const bool stored = IsExactly<TBVXStaticRowValue>(v);
        EXPECT_EQ(column, typeid(v) == typeid(TBVXColumnReferenceValue));
        EXPECT_EQ(stored, typeid(v) == typeid(TBVXStaticRowValue));
        EXPECT_EQ(IsExactly<TBVXAggregateFunctionReferenceValue>(v),
                  typeid(v) == typeid(TBVXAggregateFunctionReferenceValue));
        EXPECT_EQ(IsExactly<TBVXContainedValue>(v), typeid(v) == typeid(TBVXContainedValue));
        // A base class is never the exact class of a value of a class derived from it.
        EXPECT_FALSE(IsExactly<TBVXTokenReferenceValue>(v));
        EXPECT_FALSE(IsExactly<TBVXValue>(v));
        // The flags add as 0 or 1, and no value can set both, since it has one exact class.
        exact += column + stored;
    }
    // Guards against a test that answers false throughout: the expected sum is 4, so the true side
    // was met as well.
    EXPECT_EQ(exact, 1 + 3);  // the column reference and the row's three values

    // The downcast that keeps its answers for the last few classes answers
    // as dynamic_cast, for more classes than it keeps, met in turn forwards,
    // backwards and again (so that kept answers are replaced), through const
    // and for no object.
    std::vector<TBVXValue*> order = values;
    // Three passes with a reversal after each: forwards, backwards, forwards. The class met last
    // is thus met first in the next pass, and the first one comes back after the others.
    for (int32_t pass = 0; pass < 3; ++pass) {
        for (TBVXValue* value : order) {
            SCOPED_TRACE(typeid(*value).name());
            EXPECT_EQ(CastByClass<TBVXReferenceValue>(value),
                      dynamic_cast<TBVXReferenceValue*>(value));
            EXPECT_EQ(CastByClass<TBVXTokenReferenceValue>(value),
                      dynamic_cast<TBVXTokenReferenceValue*>(value));
            EXPECT_EQ(CastByClass<TBVXColumnReferenceValue>(value),
                      dynamic_cast<TBVXColumnReferenceValue*>(value));
            const TBVXValue* constant = value;
            // The target type is const as well, so the answers for a const pointer are compared on
            // their own.
            EXPECT_EQ(CastByClass<const TBVXRowValue>(constant),
                      dynamic_cast<const TBVXRowValue*>(constant));
        }
        std::reverse(order.begin(), order.end());
    }
    EXPECT_EQ(CastByClass<TBVXRowValue>(static_cast<TBVXValue*>(nullptr)), nullptr);
}

TEST_F(RefValuesTest, TheTestEvaluatorRecordsTheRowsItsRowVariablesHold) {
    RowFixture table;
    table.Row->Values[1]->SetAsString("Ink");
    table.Row->Values[2]->SetAsInteger(3);
    TBVXExprToken* routine = Tokens.New(TokenKind::tkTrigger, "OnOrders");
    TBVXExprToken* rows = Tokens.New(TokenKind::tkClause);
    TBVXExprToken* oldRow = Tokens.New(TokenKind::tkRowVariable, "OldRow");
    TBVXExprToken* newRow = Tokens.New(TokenKind::tkRowVariable, "NewRow");
    rows->AddItem(oldRow);
    rows->AddItem(newRow);
    // The parameters take item 0 even when there are none. The empty item keeps the row variables
    // at item 1, where the recorder looks for them.
    routine->AddItem(nullptr);  // no parameters
    routine->AddItem(rows);
    SetRowVariable(Evaluator, oldRow, table.Row.get());
    // As in a delete, there is an old row and no new one; the run must record that apart from a
    // row full of NULLs.
    SetRowVariable(Evaluator, newRow, nullptr);
    Context.Operation = BVX_OPERATION_DELETE;
    // The test evaluator notes down a run with the rows and the context as they are at this
    // moment.
    Evaluator.ExecuteRoutine(routine);
    ASSERT_EQ(Evaluator.Runs.size(), 1u);
    const TTestEvaluator::TRun& run = Evaluator.Runs[0];
    EXPECT_EQ(run.Name, "OnOrders");
    EXPECT_TRUE(run.HasOldRow);
    // The row ID at position 0 was not set by the fixture and reads NULL; Name and Qty follow as
    // texts.
    EXPECT_EQ(run.OldRow, (std::vector<std::string>{"NULL", "Ink", "3"}));
    EXPECT_FALSE(run.HasNewRow);
    EXPECT_TRUE(run.NewRow.empty());
    EXPECT_EQ(run.Operation, BVX_OPERATION_DELETE);
    // The context names no user in this test, so the run records none.
    EXPECT_EQ(run.CurrentUser, nullptr);
    EXPECT_EQ(Evaluator.RunNames(), (std::vector<std::string>{"OnOrders"}));
}

TEST_F(RefValuesTest, RowVariablesAreNoValueOfTheirOwn) {
    TBVXExprToken* row = Tokens.New(TokenKind::tkRowVariable, "NewRow");
    TBVXValue& value = ValueOf(row);
    // The variable only leads to a row. Asked for a value itself, even whether it is NULL, it
    // raises an error with the row's name.
    EXPECT_EQ(ErrorOf([&] { (void)value.IsNull(); }),
              "1011 An error occurred with the row NewRow (The value is not available)");
    TBVXExprToken* notARow = Tokens.New(TokenKind::tkVariable, "v", DATATYPE_INTEGER);
    // A token of another kind is refused, even when, as here, the row to set is nullptr.
    EXPECT_THROW(SetRowVariable(Evaluator, notARow, nullptr), platform::Exception);
}

}  // namespace
}  // namespace refvalues_test
}  // namespace dbengine
