// Insensitive result generation: the aggregate steps on a grouped row, and
// the generation paths, set operations and I/O statistics of queries run
// against small tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/valuelists.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"
#include "dbengine/storage/indexbuild.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_query_world.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine {
namespace querygenerate_test {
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

// ---------------------------------------------------------------------------
// Queries over small tables

using testing::TQueryWorld;
using testing::TWorldQuery;
using testing::TWorldRow;
using testing::TWorldValue;
using TRows = std::vector<std::vector<std::string>>;

// Orders by region, with an index on Amount; regions with their managers.
class QueryGenerateTest : public ::testing::Test {
  protected:
    QueryGenerateTest() {
        World.AddTable("Orders", {"Code INTEGER NOT NULL", "Region VARCHAR(10)", "Amount INTEGER"},
                       {"Code"}, {{"ByAmount", {"Amount"}}});
        World.Insert("Orders", {{1, "North", 10},
                                {2, "South", 20},
                                {3, "North", 30},
                                {4, "East", nullptr},
                                {5, "South", 20},
                                {6, "North", 5},
                                {7, "North", 20}});
        World.AddTable("Regions", {"Name VARCHAR(10) NOT NULL", "Manager VARCHAR(10)"}, {"Name"});
        World.Insert("Regions", {{"North", "Ann"}, {"South", "Bob"}, {"West", "Cy"}});
    }

    // The rows of a query's result, sorted (the tests look at the row set;
    // the result cursor shows the rows in the order they were written).
    TRows SortedRows(const std::string& Text) { return World.Result(Text, true); }

    TQueryWorld World;
};

TEST_F(QueryGenerateTest, GroupingAccumulatesEachGroupAndHavingDropsGroupsAfterAllAreBuilt) {
    struct Case {
        const char* Text;
        TRows Expected;
    };
    const Case kCases[] = {
        {"SELECT Region, COUNT(*), SUM(Amount), MIN(Amount), MAX(Amount) FROM Orders "
         "GROUP BY Region",
         {{"East", "1", "NULL", "NULL", "NULL"},
          {"North", "4", "65", "5", "30"},
          {"South", "2", "40", "20", "20"}}},
        // Each group counts its own distinct values, though their rows
        // interleave with those of other groups.
        {"SELECT Region, COUNT(DISTINCT Amount), COUNT(Amount) FROM Orders GROUP BY Region",
         {{"East", "0", "0"}, {"North", "4", "4"}, {"South", "1", "2"}}},
        // HAVING sees whole groups: North reaches 3 rows only at its last.
        {"SELECT Region, COUNT(*) FROM Orders GROUP BY Region HAVING COUNT(*) > 2",
         {{"North", "4"}}},
        {"SELECT Region, SUM(Amount) + 1 FROM Orders GROUP BY Region HAVING SUM(Amount) >= 40",
         {{"North", "66"}, {"South", "41"}}},
        // AVG from its hidden sum and count once the group is complete (the
        // session's NULL rule here: a NULL sum counts as 0).
        {"SELECT Region, AVG(Amount) FROM Orders GROUP BY Region",
         {{"East", "0"}, {"North", "16"}, {"South", "20"}}},
        {"SELECT Amount, LIST(Region) FROM Orders GROUP BY Amount",
         {{"10", "North"},
          {"20", "South,South,North"},
          {"30", "North"},
          {"5", "North"},
          {"NULL", "East"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(SortedRows(c.Text), c.Expected);
    }
}

// Groups and distinct rows are told apart as the result table's index
// compares their values: trailing blanks do not count (a group shows the
// values of its last row), case does, NULLs make one group, and
// floating-point and date keys group as well.
TEST_F(QueryGenerateTest, GroupsAndDistinctRowsAreEqualWhereTheResultIndexFindsThemEqual) {
    World.AddTable("Marks", {"Id INTEGER NOT NULL", "Tag VARCHAR(10)", "Weight FLOAT", "Day DATE"},
                   {"Id"});
    World.Insert("Marks", {{1, "north", "1.5", "2024-01-02"},
                           {2, "North", "1.5", "2024-01-02"},
                           {3, "North  ", "2.5", "2024-01-03"},
                           {4, nullptr, nullptr, nullptr},
                           {5, "NORTH", "2.5", "2024-01-03"},
                           {6, "South", "1.5", "2024-01-02"},
                           {7, nullptr, "1.5", nullptr}});
    struct Case {
        const char* Text;
        TRows Expected;
    };
    const Case kCases[] = {
        {"SELECT Tag, COUNT(*), MIN(Id) FROM Marks GROUP BY Tag",
         {{"NORTH", "1", "5"},
          {"NULL", "2", "4"},
          {"North  ", "2", "2"},
          {"South", "1", "6"},
          {"north", "1", "1"}}},
        {"SELECT Weight, COUNT(*) FROM Marks GROUP BY Weight",
         {{"1.5", "4"}, {"2.5", "2"}, {"NULL", "1"}}},
        {"SELECT Day, Tag, COUNT(*) FROM Marks GROUP BY Day, Tag",
         {{"2024-01-02", "North", "1"},
          {"2024-01-02", "South", "1"},
          {"2024-01-02", "north", "1"},
          {"2024-01-03", "NORTH", "1"},
          {"2024-01-03", "North  ", "1"},
          {"NULL", "NULL", "2"}}},
        {"SELECT DISTINCT Tag FROM Marks WHERE Id < 4", {{"North"}, {"north"}}},
        {"SELECT DISTINCT Weight, Day FROM Marks",
         {{"1.5", "2024-01-02"}, {"1.5", "NULL"}, {"2.5", "2024-01-03"}, {"NULL", "NULL"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(SortedRows(c.Text), c.Expected);
    }
}

// An indexed result cursor (RANGE asks for one) shows the rows by the
// result's ORDER BY index, and grouped rows without one by their groups.
TEST_F(QueryGenerateTest, AnIndexedResultCursorShowsTheOrderByOrElseTheGroupOrder) {
    struct Case {
        const char* Text;
        TRows Expected;
    };
    const Case kCases[] = {
        {"SELECT Region, COUNT(*) FROM Orders GROUP BY Region RANGE 1 TO 10",
         {{"East", "1"}, {"North", "4"}, {"South", "2"}}},
        {"SELECT Region, COUNT(*) FROM Orders GROUP BY Region ORDER BY 2 DESC RANGE 1 TO 10",
         {{"North", "4"}, {"South", "2"}, {"East", "1"}}},
        {"SELECT DISTINCT Region FROM Orders ORDER BY Region DESC RANGE 1 TO 2",
         {{"South"}, {"North"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Text);
        TWorldQuery run = World.RunQuery(c.Text);
        ASSERT_NE(run.Cursor, nullptr);
        EXPECT_EQ(TQueryWorld::Rows(*run.Cursor), c.Expected);
    }
}

// A result ordered by whole numbers of each width (its ordering index's keys
// written from the rows' own values) shows the rows in key order, NULL
// lowest, equal keys in the order the rows were written, ascending and
// descending, by one and by two columns, against the order sorted here.
TEST_F(QueryGenerateTest, AResultOrderedByWholeNumbersOfEveryWidthShowsTheKeyOrder) {
    World.AddTable("Wide", {"Id INTEGER NOT NULL", "S SMALLINT", "I INTEGER", "L BIGINT"}, {"Id"});
    using TKey = std::optional<int64_t>;
    struct TRowKeys {
        int32_t Id;
        TKey S, I, L;
    };
    std::vector<TRowKeys> rows;
    const std::vector<TKey> smalls = {std::nullopt, -32768, -1, 0, 7, 32767};
    const std::vector<TKey> ints = {std::nullopt, -2147483647, -5, 0, 5, 2147483647};
    const std::vector<TKey> bigs = {std::nullopt, -9000000000000000000, -1, 0,
                                    4294967296,   9000000000000000000};
    for (int32_t id = 1; id <= 72; ++id) {
        const auto at = [id](const std::vector<TKey>& Of, int32_t Step) {
            return Of[static_cast<size_t>(id * Step % 6)];
        };
        rows.push_back({id, at(smalls, 5), at(ints, 7), at(bigs, 11)});
    }
    const auto text = [](const TKey& Key) {
        return Key ? TWorldValue(std::to_string(*Key)) : TWorldValue(nullptr);
    };
    std::vector<TWorldRow> inserted;
    for (const TRowKeys& row : rows)
        inserted.push_back({row.Id, text(row.S), text(row.I), text(row.L)});
    World.Insert("Wide", inserted);
    // NULL lowest; a descending column turns its comparison round.
    const auto before = [](const TKey& A, const TKey& B, bool Descending) {
        if (A == B) return false;
        const bool less = !A || (B && *A < *B);
        return Descending ? !less : less;
    };
    struct TCase {
        const char* Text;
        std::function<bool(const TRowKeys&, const TRowKeys&)> Before;
    };
    const std::vector<TCase> cases = {
        {"SELECT Id FROM Wide ORDER BY S",
         [&](const TRowKeys& A, const TRowKeys& B) { return before(A.S, B.S, false); }},
        {"SELECT Id FROM Wide ORDER BY I DESC",
         [&](const TRowKeys& A, const TRowKeys& B) { return before(A.I, B.I, true); }},
        {"SELECT Id FROM Wide ORDER BY L",
         [&](const TRowKeys& A, const TRowKeys& B) { return before(A.L, B.L, false); }},
        {"SELECT Id FROM Wide ORDER BY L DESC, S",
         [&](const TRowKeys& A, const TRowKeys& B) {
             if (A.L != B.L) return before(A.L, B.L, true);
             return before(A.S, B.S, false);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<TRowKeys> sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(), c.Before);
        TRows expected;
        for (const TRowKeys& row : sorted) expected.push_back({std::to_string(row.Id)});
        EXPECT_EQ(World.Result(c.Text), expected);
    }
}

// Keys set to NULL by an UPDATE keep the bytes of their old values behind
// the NULL flag: in the ordering index they are NULL like any other, lowest
// and in the order their rows were written, whatever their old values were;
// with the key in the select list and hidden, over a result larger than a
// page of keys.
TEST_F(QueryGenerateTest, KeysSetToNullSortAsNullWhateverTheirSlotsHeldBefore) {
    World.AddTable("Stale", {"Id INTEGER NOT NULL", "K INTEGER", "S SMALLINT", "L BIGINT"}, {"Id"});
    constexpr int32_t kRows = 600;
    World.InsertGenerated("Stale", kRows, [](int32_t I, testing::TWorldRow& Row) {
        // Falling values, so that old values sort against the row order.
        Row = {I + 1, kRows - I, (kRows - I) % 300, std::to_string(int64_t{kRows - I} << 33)};
    });
    TBVXLocalStatementManager& update =
        World.Prepare("UPDATE Stale SET K = NULL, S = NULL, L = NULL WHERE Id <= 400");
    World.ExecuteStatement(update);
    World.Free(update);
    TRows nullsFirst;
    for (int32_t id = 1; id <= 400; ++id) nullsFirst.push_back({std::to_string(id)});
    for (int32_t id = kRows; id > 400; --id) nullsFirst.push_back({std::to_string(id)});
    for (const char* text :
         {"SELECT Id FROM Stale ORDER BY K", "SELECT Id FROM Stale ORDER BY S, L",
          "SELECT Id FROM Stale ORDER BY L, Id"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(World.Result(text), nullsFirst);
    }
    TRows withKeys;
    for (int32_t id = 1; id <= 400; ++id) withKeys.push_back({std::to_string(id), "NULL"});
    for (int32_t id = kRows; id > 400; --id)
        withKeys.push_back({std::to_string(id), std::to_string(kRows - id + 1)});
    EXPECT_EQ(World.Result("SELECT Id, K FROM Stale ORDER BY K"), withKeys);
}

// A result whose ordering keys are many times the sort's memory budget is
// sorted in runs of a scratch file that are merged: the rows and their
// order (text under its collation, integers, DESC, NULLs, ties, two keys)
// are those of the sort in memory. A scratch file that cannot take the runs
// fails the statement with its error, and the next statement sorts again.
TEST_F(QueryGenerateTest, AnOrderingPastTheSortsMemoryIsSortedInRunsToTheSameOrder) {
    World.AddTable("Many", {"Id INTEGER NOT NULL", "Cat INTEGER", "Title VARCHAR(30)"}, {"Id"});
    constexpr int32_t kRows = 20000;
    World.InsertGenerated("Many", kRows, [](int32_t I, testing::TWorldRow& Row) {
        const int32_t mix = static_cast<int32_t>((int64_t{I} * 7919) % 5003);
        Row = {I + 1, I % 17 == 0 ? TWorldValue(nullptr) : TWorldValue(std::to_string(mix % 40)),
               I % 23 == 0 ? TWorldValue(nullptr)
                           : TWorldValue((mix % 2 ? "title " : "Title ") + std::to_string(mix))};
    });
    const char* const texts[] = {
        "SELECT Id, Title FROM Many ORDER BY Title",
        "SELECT Id, Title FROM Many ORDER BY Title DESC",
        "SELECT Id, Cat FROM Many ORDER BY Cat, Id",
        "SELECT Id, Cat, Title FROM Many ORDER BY Cat DESC, Title",
        "SELECT Title FROM Many ORDER BY Cat",
    };
    std::vector<TRows> inMemory;
    for (const char* text : texts) inMemory.push_back(World.Result(text));
    const int64_t budget = TBVXIndexBuilder::RunBudget;
    TBVXIndexBuilder::RunBudget = 16 << 10;
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(inMemory[i].size(), static_cast<size_t>(kRows));
        EXPECT_EQ(World.Result(texts[i]), inMemory[i]);
    }
    const int64_t limit = TBVXIndexBuilder::ScratchLimit;
    TBVXIndexBuilder::ScratchLimit = 32 << 10;
    try {
        World.Result(texts[0]);
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_NE(std::string(e.what()).find("scratch"), std::string::npos) << e.what();
    }
    TBVXIndexBuilder::ScratchLimit = limit;
    EXPECT_EQ(World.Result(texts[1]), inMemory[1]);
    TBVXIndexBuilder::RunBudget = budget;
}

// The ordering index of a sorted result many times larger than the index's
// cache is written to the result's file while it is built, the last leaf
// still being linked: the rows read back in the index's order, and the
// index file keeps no more pages cached than its cache holds.
TEST_F(QueryGenerateTest, ASortedResultKeepsNoMoreOrderingPagesThanItsCacheHolds) {
    World.AddTable("Wide", {"Id INTEGER NOT NULL", "Title VARCHAR(200)"}, {"Id"});
    constexpr int32_t kRows = 25000;
    World.InsertGenerated("Wide", kRows, [](int32_t I, testing::TWorldRow& Row) {
        Row = {I + 1, "Title " + std::to_string((int64_t{I} * 7919) % 25013)};
    });
    TWorldQuery run = World.RunQuery("SELECT Id, Title FROM Wide ORDER BY Title");
    ASSERT_NE(run.Cursor, nullptr);
    TBVXIndexManager& index =
        *dynamic_cast<TBVXTableManager&>(*run.Manager->ResultManager).IndexManager;
    const int32_t capacity = index.GetBufferCount();
    EXPECT_GT(index.GetBlockCount(), 2 * capacity);
    EXPECT_LE(index.BufferCount, capacity + 1);
    const TRows rows = testing::TQueryWorld::Rows(*run.Cursor);
    World.Release(run);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const auto& A, const auto& B) { return A[1] < B[1]; }));
}

// A sort that fails at one of its last rows (an overflow in a select item,
// after the result's rows went to its file on disk and its keys to sorted
// runs) gives the item's error and leaves no file in the folder of
// temporary tables once it is freed; the next statement sorts the same rows
// again.
TEST_F(QueryGenerateTest, ASortFailingAtALateRowGivesItsErrorAndLeavesNoFile) {
    World.AddTable("Late", {"Id INTEGER NOT NULL", "Title VARCHAR(30)"}, {"Id"});
    constexpr int32_t kRows = 20000;
    World.InsertGenerated("Late", kRows, [](int32_t I, testing::TWorldRow& Row) {
        Row = {I + 1, "Title " + std::to_string((int64_t{I} * 7919) % 5003)};
    });
    auto& spill =
        dynamic_cast<TBVXSpillFileManager&>(*World.Session().EngineManager->ResultFileManager);
    TScopedValue<int64_t> spillSize(spill.SpillSize, 64 << 10);
    TScopedValue<int64_t> budget(TBVXIndexBuilder::RunBudget, 16 << 10);
    // The files of this process's results in the folder of temporary tables
    // (named after the computer and the process), beside those there before.
    const TBVXEnvironment& environment = *World.Session().EngineManager->Environment;
    const std::string ours =
        environment.GetComputerName() + std::to_string(environment.GetProcessID());
    const std::string folder = World.Session().Settings->TempTablesPath();
    auto results = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (const std::string name = entry.path().filename().string(); name.rfind(ours, 0) == 0)
                names.insert(name);
        return names;
    };
    const std::set<std::string> before = results();
    // 2^63 / 5 * 10^14 lies between the 18,446th and the 18,447th row. The
    // statement is freed after its failure, as a session frees it.
    auto manager = std::make_unique<TBVXQueryManager>(
        &World.Evaluator(),
        World.Compile("SELECT Id, CAST(Id AS BIGINT) * 500000000000000 FROM Late ORDER BY Title"));
    manager->Prepare();
    try {
        bool executed = false;
        std::unique_ptr<TBVXLocalCursor> cursor;
        manager->ExecuteQuery(true, "Result", false, executed, cursor, false, true);
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_NE(std::string(e.what()).find("BIGINT overflow"), std::string::npos) << e.what();
    }
    manager.reset();
    EXPECT_EQ(results(), before);
    const TRows sorted = World.Result("SELECT Id, Title FROM Late ORDER BY Title, Id");
    ASSERT_EQ(sorted.size(), static_cast<size_t>(kRows));
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const auto& A, const auto& B) {
        return A[1] < B[1] || (A[1] == B[1] && std::stoi(A[0]) < std::stoi(B[0]));
    }));
    EXPECT_EQ(results(), before);
}

TEST_F(QueryGenerateTest, AggregateOnlyListsGiveOneRow) {
    struct Case {
        const char* Text;
        TRows Expected;
    };
    const Case kCases[] = {
        {"SELECT COUNT(*) FROM Orders", {{"7"}}},
        {"SELECT COUNT(*) FROM Orders WHERE Amount >= 20", {{"4"}}},
        {"SELECT COUNT(*) FROM Orders WHERE 1 = 0", {{"0"}}},
        {"SELECT COUNT(*) FROM Orders WHERE Amount > (SELECT MIN(Amount) FROM Orders)", {{"5"}}},
        {"SELECT MAX(Amount) FROM Orders WHERE Region = 'South'", {{"20"}}},
        {"SELECT MAX(Amount) FROM Orders", {{"30"}}},
        {"SELECT MIN(Amount) FROM Orders", {{"5"}}},
        {"SELECT COUNT(*), SUM(Amount), COUNT(Amount) FROM Orders", {{"7", "105", "6"}}},
        {"SELECT COUNT(*), SUM(Amount), 'none' FROM Orders WHERE Amount > 100",
         {{"0", "NULL", "none"}}},
        {"SELECT AVG(Amount), COUNT(Amount) FROM Orders", {{"17", "6"}}},
        // No row: every count 0, and AVG and STDDEV of nothing (a NULL sum
        // counts as 0 under the session's NULL rule).
        {"SELECT AVG(Amount), STDDEV(Amount), COUNT(Amount) FROM Orders WHERE Amount > 100",
         {{"0", "0", "0"}}},
        {"SELECT MAX(Amount) - MIN(Amount) FROM Orders", {{"25"}}},
        // A join in which no row qualifies still gives its one row.
        {"SELECT COUNT(*), MAX(o.Amount) FROM Orders o INNER JOIN Regions r "
         "ON o.Region = r.Name WHERE r.Manager = 'Zed'",
         {{"0", "NULL"}}},
        {"SELECT COUNT(*), SUM(o.Amount) FROM Orders o INNER JOIN Regions r "
         "ON o.Region = r.Name WHERE r.Manager = 'Bob'",
         {{"2", "40"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(SortedRows(c.Text), c.Expected);
    }
}

TEST_F(QueryGenerateTest, CountStarOfOneTableIsTheFilteredRowCountWithoutVisitingRows) {
    TWorldQuery run = World.RunQuery("SELECT COUNT(*) FROM Orders WHERE Amount >= 20");
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*run.Cursor), TRows({{"4"}}));
    EXPECT_EQ(run.Manager->TotalRowsVisited, 0);
    // MAX of an indexed column: the index gives the row.
    TWorldQuery highest = World.RunQuery("SELECT MAX(Amount) FROM Orders");
    ASSERT_NE(highest.Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*highest.Cursor), TRows({{"30"}}));
    EXPECT_EQ(highest.Manager->TotalRowsVisited, 0);
    TWorldQuery visiting = World.RunQuery("SELECT COUNT(*), SUM(Amount) FROM Orders");
    EXPECT_EQ(visiting.Manager->TotalRowsVisited, 7);
}

TEST_F(QueryGenerateTest, DistinctAndSetOperationsCompareWholeRows) {
    struct Case {
        const char* Text;
        TRows Expected;
    };
    const Case kCases[] = {
        {"SELECT DISTINCT Region FROM Orders", {{"East"}, {"North"}, {"South"}}},
        {"SELECT DISTINCT Region, Amount FROM Orders WHERE Amount >= 20",
         {{"North", "20"}, {"North", "30"}, {"South", "20"}}},
        {"SELECT Region FROM Orders WHERE Amount >= 20 UNION SELECT Name FROM Regions",
         {{"North"}, {"South"}, {"West"}}},
        {"SELECT Region FROM Orders WHERE Amount >= 20 UNION ALL SELECT Name FROM Regions",
         {{"North"}, {"North"}, {"North"}, {"South"}, {"South"}, {"South"}, {"West"}}},
        {"SELECT Name FROM Regions EXCEPT SELECT Region FROM Orders", {{"West"}}},
        {"SELECT Name FROM Regions INTERSECT SELECT Region FROM Orders", {{"North"}, {"South"}}},
        // Merged from the right: Regions EXCEPT (North, East UNION South).
        {"SELECT Name FROM Regions EXCEPT SELECT Region FROM Orders WHERE Amount < 15 "
         "UNION SELECT Region FROM Orders WHERE Amount = 20",
         {{"West"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(SortedRows(c.Text), c.Expected);
    }
}

// The index of equal rows covers the first 128 select columns: rows that
// differ only after them are told apart by comparing them in full.
TEST_F(QueryGenerateTest, DistinctRowsWiderThanTheirIndexAreComparedInFull) {
    std::vector<std::string> columns;
    for (int32_t i = 1; i <= 130; ++i) columns.push_back("C" + std::to_string(i) + " INTEGER");
    World.AddTable("Wide", columns);
    auto row = [](int32_t Last, int32_t Before) {
        testing::TWorldRow values(130, testing::TWorldValue(1));
        values[128] = Before;
        values[129] = Last;
        return values;
    };
    World.Insert("Wide", {row(1, 1), row(2, 1), row(1, 1), row(2, 1), row(2, 3)});
    const TRows rows = SortedRows("SELECT DISTINCT * FROM Wide");
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> tails;
    for (const auto& r : rows) tails.push_back(r[128] + "," + r[129]);
    EXPECT_EQ(tails, (std::vector<std::string>{"1,1", "1,2", "3,2"}));
}

// Plain select columns reach the result as the source stores them: every
// kind, NULLs, padded and trailing-blank texts, an empty text, and the NULL
// row of an outer join's hashed side; a join condition beyond the hashed
// equality still decides.
TEST_F(QueryGenerateTest, SelectedColumnsOfEveryKindReachTheResultAsStored) {
    const std::vector<std::string> columns = {
        "K INTEGER NOT NULL", "B BOOLEAN", "S SMALLINT",  "L BIGINT", "D DATE", "T TIME", "F FLOAT",
        "M DECIMAL(10,2)",    "C CHAR(5)", "V VARCHAR(8)"};
    World.AddTable("Kinds", columns, {"K"});
    World.Insert(
        "Kinds",
        {{1, "TRUE", 7, "9000000000", "2024-03-05", "10:20:30", "1.5", "12.25", "ab", "xyz  "},
         {2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
         {3, "FALSE", -3, "-1", "1999-12-31", "00:00:00", "-0.25", "-0.5", "abcde", ""}});
    const TRows stored = World.Result("SELECT * FROM Kinds", true, true);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], (std::vector<std::string>{"1", "TRUE", "7", "9000000000", "2024-03-05",
                                                   "10:20:30", "1.5", "12.25", "ab   ", "xyz  "}));
    EXPECT_EQ(stored[2], (std::vector<std::string>{"3", "FALSE", "-3", "-1", "1999-12-31", "00:00",
                                                   "-0.25", "-0.5", "abcde", ""}));
    EXPECT_EQ(World.Result("SELECT K, B, S, L, D, T, F, M, C, V FROM Kinds ORDER BY K", false),
              stored);
    // The joined side without an index on its key: read once into a hash.
    World.AddTable("Refs", {"R INTEGER NOT NULL", "K INTEGER"}, {"R"});
    World.Insert("Refs", {{10, 1}, {20, 3}, {30, 4}, {40, nullptr}});
    TRows joined;
    for (const auto& row : stored) {
        std::vector<std::string> r = {row[0] == "1" ? "10" : "20"};
        r.insert(r.end(), row.begin(), row.end());
        joined.push_back(r);
    }
    const std::vector<std::string> none(columns.size(), "NULL");
    auto unmatched = [&](const char* R) {
        std::vector<std::string> r = {R};
        r.insert(r.end(), none.begin(), none.end());
        return r;
    };
    const TRows outer = {joined[0], joined[2], unmatched("30"), unmatched("40")};
    EXPECT_EQ(
        World.Result("SELECT r.R, k.* FROM Refs r LEFT OUTER JOIN Kinds k ON k.K = r.K", true),
        outer);
    EXPECT_EQ(World.Result("SELECT r.R, k.K, k.B, k.S, k.L, k.D, k.T, k.F, k.M, k.C, k.V FROM "
                           "Kinds k INNER JOIN Refs r ON r.K = k.K",
                           true),
              (TRows{joined[0], joined[2]}));
    EXPECT_EQ(World.Result("SELECT r.R, k.* FROM Refs r LEFT OUTER JOIN Kinds k ON k.K = r.K AND "
                           "k.S > 0",
                           true),
              (TRows{joined[0], unmatched("20"), unmatched("30"), unmatched("40")}));
}

TEST_F(QueryGenerateTest, APlainQueryWithRangeStopsGeneratingAtItsEnd) {
    World.AddTable("Numbers", {"N INTEGER"});
    World.InsertGenerated("Numbers", 100,
                          [](int32_t I, testing::TWorldRow& Row) { Row = {I + 1}; });
    TWorldQuery run = World.RunQuery("SELECT N FROM Numbers RANGE 1 TO 10");
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(run.Manager->ResultManager->GetRowCount(), 10);
    EXPECT_EQ(run.Manager->TotalRowsVisited, 10);
    TRows rows = TQueryWorld::Rows(*run.Cursor);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front(), std::vector<std::string>({"1"}));
    EXPECT_EQ(rows.back(), std::vector<std::string>({"10"}));
    // With ORDER BY every row is written; the cursor shows the range.
    TWorldQuery ordered = World.RunQuery("SELECT N FROM Numbers ORDER BY N DESC RANGE 1 TO 10");
    EXPECT_EQ(ordered.Manager->ResultManager->GetRowCount(), 100);
}

TEST_F(QueryGenerateTest, ALargerRangeEndContinuesFromTheRowWhereGenerationStopped) {
    World.AddTable("Numbers", {"N INTEGER"});
    World.InsertGenerated("Numbers", 30, [](int32_t I, testing::TWorldRow& Row) { Row = {I + 1}; });
    TWorldQuery run = World.RunQuery("SELECT N FROM Numbers RANGE 1 TO 10", false, true);
    const std::string first = TQueryWorld::Plan(*run.Manager);
    // The RANGE end is evaluated at every execution: the next one asks for 20.
    TBVXExprToken* range = nullptr;
    for (int32_t i = kQueryFirstOption; i < run.Manager->Token->Count && !range; ++i) {
        TBVXExprToken* option = ItemAt(run.Manager->Token, i);
        if (option && option->Code == CodeByte(ClauseCode::ccRange)) range = option;
    }
    ASSERT_NE(range, nullptr);
    ItemAt(range, kRangeTo)->Value->SetAsInteger(20);
    World.Execute(run);
    ASSERT_NE(run.Cursor, nullptr);
    EXPECT_EQ(run.Manager->ResultManager->GetRowCount(), 20);
    EXPECT_EQ(run.Manager->TotalRowsVisited, 20) << "the first ten rows are not visited again";
    TRows expected;
    for (int32_t n = 1; n <= 20; ++n) expected.push_back({std::to_string(n)});
    EXPECT_EQ(TQueryWorld::Rows(*run.Cursor), expected);
    const std::string second = TQueryWorld::Plan(*run.Manager);
    EXPECT_EQ(second.rfind(std::string(80, '=') + "\r\nCached Execution Plan:", 0), 0u);
    EXPECT_NE(second.find(first), std::string::npos);
}

TEST_F(QueryGenerateTest, AStopThroughProgressKeepsTheRowsWrittenAndSaysSoInThePlan) {
    World.AddTable("Numbers", {"N INTEGER"});
    World.InsertGenerated("Numbers", 50, [](int32_t I, testing::TWorldRow& Row) { Row = {I + 1}; });
    // The session's progress run, as a timed statement starts it.
    std::vector<int32_t> percents;
    World.Session().OnProgress = [&](int32_t Percent, bool& Continue) {
        percents.push_back(Percent);
        if (Percent >= 40) Continue = false;
    };
    World.Session().ProgressStart();
    TWorldQuery run = World.RunQuery("SELECT N FROM Numbers", false, true);
    World.Session().ProgressFinish();
    World.Session().OnProgress = nullptr;
    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents[1], 2) << "one driver row in 50";
    EXPECT_FALSE(run.Completed);
    EXPECT_FALSE(run.Manager->ResultValid);
    // The rows before the stop stay: the row of the 20th driver row was
    // written before progress was asked.
    EXPECT_EQ(run.Manager->ResultManager->GetRowCount(), 20);
    EXPECT_NE(TQueryWorld::Plan(*run.Manager).find("The execution was aborted"), std::string::npos);
}

TEST_F(QueryGenerateTest, TheNextQuerysPlanFollowsAsTheMergedQueryPlan) {
    TWorldQuery run =
        World.RunQuery("SELECT Name FROM Regions UNION SELECT Region FROM Orders", false, true);
    const std::string plan = TQueryWorld::Plan(*run.Manager);
    const std::string dashes(80, '-');
    const std::string opening = "\r\n" + dashes + "\r\nMerged Query Plan\r\n" + dashes + "\r\n\r\n";
    const size_t merged = plan.find(opening);
    ASSERT_NE(merged, std::string::npos) << plan;
    const size_t from = merged + opening.size();
    const size_t closing = plan.find("\r\n" + dashes, from);
    ASSERT_NE(closing, std::string::npos);
    const std::string inner = plan.substr(from, closing - from);
    // The next query's own plan: its tables, no header of its own and no
    // statistics (they come once, for the whole result, after it).
    EXPECT_NE(inner.find("Orders: 7 rows"), std::string::npos) << inner;
    EXPECT_EQ(inner.find("SQL Query (Executed by"), std::string::npos);
    EXPECT_EQ(inner.find("Result set I/O statistics"), std::string::npos);
    const size_t statistics = plan.find("Result set I/O statistics");
    EXPECT_GT(statistics, closing);
    EXPECT_EQ(plan.find("Result set I/O statistics", statistics + 1), std::string::npos);
}

// The lines of Text split at CR LF.
std::vector<std::string> PlanLines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        const size_t at = Text.find("\r\n", from);
        lines.push_back(Text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return lines;
        from = at + 2;
    }
}

// Line with every number in it shown as "#".
std::string NumbersMasked(const std::string& Line) {
    std::string masked;
    for (size_t i = 0; i < Line.size(); ++i) {
        const bool digit = (Line[i] >= '0' && Line[i] <= '9') || Line[i] == '.';
        if (!digit)
            masked += Line[i];
        else if (masked.empty() || masked.back() != '#')
            masked += '#';
    }
    return masked;
}

// The I/O statistics section: its lines with their numbers, and each hit
// ratio rounded from the hits and misses of its line.
TEST_F(QueryGenerateTest, ThePlanEndsWithTheResultTablesIOStatistics) {
    TWorldQuery run = World.RunQuery("SELECT DISTINCT Region FROM Orders", false, true);
    const std::vector<std::string> lines = PlanLines(TQueryWorld::Plan(*run.Manager));
    auto start = std::find(lines.begin(), lines.end(), "Result set I/O statistics");
    ASSERT_NE(start, lines.end());
    const std::vector<std::string> kFile = {
        "Max buffer size: # Buffer size: #", "", "Hits: #   Misses: #   Hit ratio: #", "",
        "Reads: #   Bytes read: #",          "", "Writes: #   Bytes written: #",       ""};
    std::vector<std::string> expected = {"Result set I/O statistics",
                                         "-------------------------",
                                         "",
                                         "Total rows visited: 7",
                                         "",
                                         "Row buffer manager",
                                         ""};
    expected.insert(expected.end(), kFile.begin(), kFile.end());
    expected.insert(expected.end(), {"Index Page buffer manager", ""});
    expected.insert(expected.end(), kFile.begin(), kFile.end());
    expected.push_back(std::string(80, '='));
    std::vector<std::string> seen;
    for (auto it = start; it != lines.end() && seen.size() < expected.size(); ++it)
        seen.push_back(it->rfind("Total rows", 0) == 0 ? *it : NumbersMasked(*it));
    EXPECT_EQ(seen, expected);
    int32_t ratios = 0;
    for (auto it = start; it != lines.end(); ++it) {
        long long hits = 0, misses = 0;
        char ratio[32] = {};
        if (std::sscanf(it->c_str(), "Hits: %lld   Misses: %lld   Hit ratio: %31s", &hits, &misses,
                        ratio) != 3)
            continue;
        ++ratios;
        const long long total = hits + misses;
        const double expectedRatio =
            total == 0 ? 0 : std::round(static_cast<double>(hits) * 100 / total) / 100;
        EXPECT_DOUBLE_EQ(std::stod(ratio), expectedRatio) << *it;
    }
    EXPECT_EQ(ratios, 2);
}

}  // namespace
}  // namespace querygenerate_test
}  // namespace dbengine
