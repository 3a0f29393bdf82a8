// Insensitive result generation: the aggregate steps on a grouped row, and
// the generation paths, set operations and I/O statistics of queries run
// against small tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/valuelists.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine {
namespace {

using testing::TTestEvaluator;
using testing::TTestLocalSession;

// One aggregate over a grouped row of one accumulator: the select item, the
// call and its argument (a token whose value a step reads as it is set).
class AggregateStepTest : public ::testing::Test {
  protected:
    AggregateStepTest() {
        Evaluator.SetContext(&Context);
        Context.CurrentAggregateRow = &Grouped;
        Grouped.Add(new TBVXContainedValue());  // the row ID
    }
    ~AggregateStepTest() override {
        for (auto& token : Tokens) {
            token->Value.reset();
            for (auto& item : token->Items) item = nullptr;
        }
        Session.reset();
    }

    TBVXExprToken* New(TokenKind Kind, uint32_t DataType, int32_t Length = 0) {
        Tokens.push_back(std::make_unique<TBVXExprToken>());
        TBVXExprToken* token = Tokens.back().get();
        token->Kind = Kind;
        token->DataType = static_cast<int32_t>(DataType);
        token->Length = Length;
        if (DataType == DATATYPE_CHAR) token->SubType = SUBTYPE_VARIABLE;
        if (DataType == DATATYPE_DECIMAL) token->Scale = 4;
        return token;
    }

    // Code(argument [, separator]) typed Result, with DISTINCT when asked;
    // its accumulator is a fresh NULL column of the grouped row.
    TBVXExprToken* Aggregate(SQLFunctionCode Code, uint32_t Result, uint32_t Argument,
                             bool Distinct = false, int32_t Length = 0) {
        TBVXExprToken* item = New(TokenKind::tkSelectItem, Result);
        item->Index = Grouped.Count() - 1;
        TBVXExprToken* call = New(TokenKind::tkFunctionCall, Result, Length);
        call->Code = CodeByte(Code);
        if (Distinct) call->SubCode = AggregateDistinct;
        item->AddItem(call);
        TBVXExprToken* argument = New(TokenKind::tkVariable, Argument, Length);
        call->AddItem(argument);
        auto accumulator = std::make_unique<TBVXContainedValue>();
        accumulator->SetDataType(Result);
        if (Result == DATATYPE_CHAR) accumulator->SetSubType(SUBTYPE_VARIABLE);
        if (Result == DATATYPE_DECIMAL) accumulator->SetScale(4);
        if (Length > 0 && Result == DATATYPE_CHAR) accumulator->SetLength(Length);
        Grouped.Add(accumulator.release());
        Evaluator.PrepareTokenValue(argument);
        return call;
    }
    TBVXExprToken* Star(TBVXExprToken* Count) {
        TBVXExprToken* argument = ItemAt(Count, kFirstArgument);
        argument->Kind = TokenKind::tkColumnReference;
        argument->Name = "*";
        return Count;
    }
    TBVXValue& Accumulator(TBVXExprToken* Call) {
        return *Grouped.Values[static_cast<size_t>(Call->Parent->Index + 1)];
    }
    // One step with the argument's value set by Set (NULL when not given).
    template <class Setter>
    void Step(TBVXExprToken* Call, Setter Set) {
        TBVXValue& argument = *ItemAt(Call, kFirstArgument)->Value;
        argument.SetNull(true);
        Set(argument);
        Evaluator.Evaluate(Call);
    }
    void StepNull(TBVXExprToken* Call) {
        Step(Call, [](TBVXValue&) {});
    }
    void StepInt(TBVXExprToken* Call, int32_t X) {
        Step(Call, [X](TBVXValue& V) { V.SetAsInteger(X); });
    }
    void StepText(TBVXExprToken* Call, const char* Text) {
        Step(Call, [Text](TBVXValue& V) { V.SetAsString(Text); });
    }
    std::string Text(TBVXExprToken* Call) {
        TBVXValue& value = Accumulator(Call);
        return value.IsNull() ? "NULL" : value.GetAsString();
    }

    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TTestLocalSession> Session = std::make_unique<TTestLocalSession>(Engine.get());
    TTestEvaluator Evaluator{Session.get()};
    TBVXEvaluatorContext Context;
    TBVXValues Grouped;
    std::vector<std::unique_ptr<TBVXExprToken>> Tokens;
};

TEST_F(AggregateStepTest, CountSkipsNullsButNeverStaysNullWhileCountStarCountsEveryRow) {
    TBVXExprToken* onlyNulls =
        Aggregate(SQLFunctionCode::fcCount, DATATYPE_INTEGER, DATATYPE_INTEGER);
    TBVXExprToken* some = Aggregate(SQLFunctionCode::fcCount, DATATYPE_INTEGER, DATATYPE_INTEGER);
    TBVXExprToken* star =
        Star(Aggregate(SQLFunctionCode::fcCount, DATATYPE_INTEGER, DATATYPE_INTEGER));
    for (int32_t i = 0; i < 3; ++i) {
        StepNull(onlyNulls);
        StepNull(star);
    }
    StepInt(some, 4);
    StepNull(some);
    StepInt(some, 4);
    EXPECT_EQ(Text(onlyNulls), "0");
    EXPECT_EQ(Text(some), "2");
    EXPECT_EQ(Text(star), "3");
}

TEST_F(AggregateStepTest, ListJoinsTheTextsWithItsSeparator) {
    TBVXExprToken* comma =
        Aggregate(SQLFunctionCode::fcList, DATATYPE_CHAR, DATATYPE_CHAR, false, 20);
    TBVXExprToken* semicolon =
        Aggregate(SQLFunctionCode::fcList, DATATYPE_CHAR, DATATYPE_CHAR, false, 20);
    TBVXExprToken* separator = New(TokenKind::tkVariable, DATATYPE_CHAR, 5);
    semicolon->AddItem(separator);
    Evaluator.PrepareTokenValue(separator);
    separator->Value->SetAsString("; ");
    for (TBVXExprToken* call : {comma, semicolon}) {
        StepText(call, "a");
        StepNull(call);
        StepText(call, "b");
    }
    EXPECT_EQ(Text(comma), "a,b");
    EXPECT_EQ(Text(semicolon), "a; b");
}

TEST_F(AggregateStepTest, SumAddsByItsResultTypeAndStaysNullOverNothing) {
    TBVXExprToken* untouched = Aggregate(SQLFunctionCode::fcSum, DATATYPE_BIGINT, DATATYPE_INTEGER);
    TBVXExprToken* whole = Aggregate(SQLFunctionCode::fcSum, DATATYPE_BIGINT, DATATYPE_INTEGER);
    TBVXExprToken* real = Aggregate(SQLFunctionCode::fcSum, DATATYPE_FLOAT, DATATYPE_FLOAT);
    TBVXExprToken* money = Aggregate(SQLFunctionCode::fcSum, DATATYPE_DECIMAL, DATATYPE_DECIMAL);
    for (int32_t x : {2000000000, 2000000000, 7}) StepInt(whole, x);
    StepNull(whole);
    for (double x : {0.5, 0.25}) Step(real, [x](TBVXValue& V) { V.SetAsFloat(x); });
    // Ten-thousandths: 1.2345 + 2.0001.
    for (int64_t x : {12345, 20001}) Step(money, [x](TBVXValue& V) { V.SetAsDecimal(x); });
    EXPECT_EQ(Text(untouched), "NULL");
    EXPECT_EQ(Accumulator(whole).GetAsBigInt(), 4000000007);
    EXPECT_DOUBLE_EQ(Accumulator(real).GetAsFloat(), 0.75);
    EXPECT_EQ(Accumulator(money).GetAsDecimal(), 32346);
}

TEST_F(AggregateStepTest, ASumPastItsTypesRangeIsARangeError) {
    TBVXExprToken* sum = Aggregate(SQLFunctionCode::fcSum, DATATYPE_INTEGER, DATATYPE_INTEGER);
    StepInt(sum, 2147483000);
    try {
        StepInt(sum, 1000);
        FAIL() << "the overflow went unnoticed";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1011);
    }
    EXPECT_EQ(Accumulator(sum).GetAsInteger(), 2147483000) << "the sum before stays";
}

TEST_F(AggregateStepTest, SumsOfIntervalsAddMonthsAndMilliseconds) {
    TBVXExprToken* months =
        Aggregate(SQLFunctionCode::fcSum, DATATYPE_YEARMONTH, DATATYPE_YEARMONTH);
    TBVXExprToken* millis = Aggregate(SQLFunctionCode::fcSum, DATATYPE_DAYTIME, DATATYPE_DAYTIME);
    for (int32_t m : {14, 11}) Step(months, [m](TBVXValue& V) { V.SetAsYearMonthInterval(m); });
    for (int64_t ms : {int64_t{86400000}, int64_t{1500}})
        Step(millis, [ms](TBVXValue& V) { V.SetAsDayTimeInterval(ms); });
    EXPECT_EQ(Accumulator(months).GetAsYearMonthInterval(), 25);
    EXPECT_EQ(Accumulator(millis).GetAsDayTimeInterval(), 86401500);
}

TEST_F(AggregateStepTest, MaxAndMinKeepTheFirstOfEqualValuesUnderTheArgumentsCollation) {
    TBVXExprToken* highest =
        Aggregate(SQLFunctionCode::fcMax, DATATYPE_CHAR, DATATYPE_CHAR, false, 10);
    TBVXExprToken* lowest =
        Aggregate(SQLFunctionCode::fcMin, DATATYPE_CHAR, DATATYPE_CHAR, false, 10);
    for (TBVXExprToken* call : {highest, lowest}) {
        ItemAt(call, kFirstArgument)->SetCaseInsensitive(true);
        for (const char* s : {"pear", "Zebra", "apple", "ZEBRA", "APPLE"}) StepText(call, s);
        StepNull(call);
    }
    EXPECT_EQ(Text(highest), "Zebra");
    EXPECT_EQ(Text(lowest), "apple");
}

TEST_F(AggregateStepTest, SumOfSquaresIsExactForSmallIntegersAndIgnoresOtherKinds) {
    TBVXExprToken* squares =
        Aggregate(SQLFunctionCode::fcSumSquare, DATATYPE_FLOAT, DATATYPE_SMALLINT);
    StepInt(squares, 300);
    StepInt(squares, 301);
    StepNull(squares);
    EXPECT_DOUBLE_EQ(Accumulator(squares).GetAsFloat(), 180601.0);
    TBVXExprToken* text =
        Aggregate(SQLFunctionCode::fcSumSquare, DATATYPE_FLOAT, DATATYPE_CHAR, false, 5);
    StepText(text, "12");
    EXPECT_EQ(Text(text), "NULL");
}

TEST_F(AggregateStepTest, DistinctCountsEachValueOncePerGroup) {
    TBVXExprToken* count =
        Aggregate(SQLFunctionCode::fcCount, DATATYPE_INTEGER, DATATYPE_INTEGER, true);
    TBVXExprToken* sum = Aggregate(SQLFunctionCode::fcSum, DATATYPE_BIGINT, DATATYPE_INTEGER, true);
    for (TBVXExprToken* call : {count, sum})
        for (std::optional<int32_t> x :
             {std::optional<int32_t>(5), std::optional<int32_t>(3), std::optional<int32_t>(5),
              std::optional<int32_t>(), std::optional<int32_t>(3)}) {
            if (x)
                StepInt(call, *x);
            else
                StepNull(call);
        }
    EXPECT_EQ(Text(count), "2");
    EXPECT_EQ(Text(sum), "8");
    // A new group starts with a NULL accumulator; its first value NULL must
    // not keep the values of the group before as seen.
    Accumulator(count).SetNull(true);
    Accumulator(sum).SetNull(true);
    for (TBVXExprToken* call : {count, sum}) {
        StepNull(call);
        StepInt(call, 5);
        StepInt(call, 5);
    }
    EXPECT_EQ(Text(count), "1");
    EXPECT_EQ(Text(sum), "5");
}

TEST_F(AggregateStepTest, DistinctKeepsASetPerGroupWhenTheGroupsRowsInterleave) {
    TBVXExprToken* count =
        Aggregate(SQLFunctionCode::fcCount, DATATYPE_INTEGER, DATATYPE_INTEGER, true);
    TBVXValue& rowID = *Grouped.Values[0];
    rowID.SetDataType(DATATYPE_INTEGER);
    // Each group's accumulator as its stored row holds it between its rows.
    std::vector<std::optional<int32_t>> stored(3);
    int32_t current = 0;
    auto row = [&](int32_t Group, std::optional<int32_t> X) {
        if (current != 0) {
            TBVXValue& held = Accumulator(count);
            stored[static_cast<size_t>(current)] =
                held.IsNull() ? std::nullopt : std::optional<int32_t>(held.GetAsInteger());
        }
        current = Group;
        rowID.SetAsInteger(Group);
        if (const auto& kept = stored[static_cast<size_t>(Group)])
            Accumulator(count).SetAsInteger(*kept);
        else
            Accumulator(count).SetNull(true);
        if (X)
            StepInt(count, *X);
        else
            StepNull(count);
    };
    row(1, 5);
    row(2, 7);
    row(1, 7);
    row(2, 7);
    row(1, std::nullopt);
    row(1, 5);
    EXPECT_EQ(Text(count), "2") << "group 1 saw 5 and 7";
    row(2, 5);
    EXPECT_EQ(Text(count), "2") << "group 2 saw 7 and 5";
}

}  // namespace
}  // namespace dbengine
