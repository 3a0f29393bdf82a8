// The remote evaluator: computed columns of a client-side column list
// evaluated over rows, column references reading each row's values (NULL
// included), one compiled tree for every row, and results equal to the
// local engine's for the same expressions over the same rows.
#include "dbengine/net/remoteevaluator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/tests/catalog_doubles.h"
#include "tests/support/dbengine_cursor_doubles.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace remoteevaluator_test {
namespace {

using testing::kInteger;
using testing::kVarChar;

// ID, a, b, s; NULL written as "NULL".
struct TRowData {
    // Each field holds SQL literal text, quotes included, because the same string is pasted into
    // an INSERT for the local engine and converted by SetUp for the client-side row.
    std::string Id, A, B, S;
};
// IDs ascend from 1, so a row's index here is also its place in a result ordered by ID. The rows
// put NULL in each of a, b and s at least once, and the last one has equal negative numbers and an
// empty string.
const std::vector<TRowData> kRows = {
    {"1", "3", "4", "'abc'"},
    {"2", "NULL", "7", "'x'"},
    {"3", "10", "NULL", "NULL"},
    {"4", "-5", "-5", "''"},
};

struct TExpression {
    const char* Text;
    int32_t Type;
};
// The tests pick entries by index (0 is the sum, 2 the plain reference to b, 9 the literal), so a
// new expression belongs at the end.
const std::vector<TExpression> kExpressions = {
    {"a + b", kInteger},
    {"a * 2 - b", kInteger},
    {"b", kInteger},
    {"COALESCE(a, b, 0)", kInteger},
    {"CASE WHEN a > b THEN 'big' ELSE 'small' END", kVarChar},
    {"UPPER(s)", kVarChar},
    {"s || '-' || CAST(ID AS VARCHAR(10))", kVarChar},
    {"CHAR_LENGTH(s)", kInteger},
    {"CASE WHEN a IS NULL THEN 1 ELSE 0 END", kInteger},
    {"7", kInteger},
};

// NULL becomes the word "NULL", which keeps it distinct from the empty string in row 4's s.
std::string Text(TBVXValue& Value) {
    return Value.IsNull() ? "NULL" : Value.GetAsString();
}

class RemoteEvaluator : public testing::CatalogFixture {
  protected:
    void SetUp() override {
        Mirror.Columns->Parser = &Parser;
        Mirror.Columns->Validator = &Validator;
        Mirror.Columns->Builder = &Builder;
        Mirror.AddColumn("ID", kInteger);
        Mirror.AddColumn("a", kInteger);
        Mirror.AddColumn("b", kInteger);
        Mirror.AddColumn("s", kVarChar, 20);
        for (size_t i = 0; i < kExpressions.size(); ++i) {
            // Length 40 leaves room for the longest text result: 20 characters of s, a dash and 10
            // for the cast ID make 31.
            TBVXColumn* Column = Mirror.AddColumn("e" + std::to_string(i),
                                                  static_cast<uint32_t>(kExpressions[i].Type),
                                                  kExpressions[i].Type == kVarChar ? 40 : 0);
            Column->SetComputed(true);
            Column->ComputeExpr->SetText(kExpressions[i].Text);
        }
        Mirror.Open();
        for (size_t i = 0; i < kExpressions.size(); ++i) {
            // The four plain columns take positions 0 to 3, so expression i sits at 4 + i.
            TBVXColumn* Column = Mirror.Columns->GetItem(static_cast<int32_t>(4 + i));
            Column->Compile();
            // These are borrowed pointers to the trees held by the columns' expressions; Mirror
            // has to outlive their use.
            Trees.push_back(Column->ComputeExpr->Tree);
            ASSERT_NE(Trees.back(), nullptr) << kExpressions[i].Text;
        }
        for (const TRowData& Data : kRows) {
            std::unique_ptr<TBVXCursorRow> Row = Mirror.CreateRow();
            Row->ClearValues();
            const std::string Values[] = {Data.Id, Data.A, Data.B, Data.S};
            for (int32_t c = 0; c < 4; ++c) {
                std::string V = Values[c];
                // A NULL column is skipped and stays as ClearValues left it.
                if (V == "NULL") continue;
                // Strips the literal's quotes: 'abc' has 5 characters, so substr(1, 3) gives abc,
                // while '' gives an empty string that is still assigned and so differs from NULL.
                if (V.front() == '\'') V = V.substr(1, V.size() - 2);
                Row->RowValues->RowValue(c)->SetAsString(V);
            }
            Rows.push_back(std::move(Row));
        }
    }
    void TearDown() override {
        // Runs while Evaluator and Mirror both still exist, since fixture members are destroyed
        // only after TearDown.
        for (TBVXExprToken* Tree : Trees) Evaluator.ReleaseTree(Tree);
    }

    testing::TMemoryCursor Mirror{"T"};
    std::vector<TBVXExprToken*> Trees;
    std::vector<std::unique_ptr<TBVXCursorRow>> Rows;
    TBVXRemoteExprEvaluator Evaluator;
};

TEST_F(RemoteEvaluator, ColumnReferencesReadTheRowBeingComputed) {
    TBVXExprToken* Sum = Trees[0];
    TBVXExprToken* B = Trees[2];
    // The same tree over every row, prepared once.
    EXPECT_EQ(Text(*Evaluator.ComputeColumn(Sum, *Rows[0]->RowValues)), "7");
    TBVXValue* Prepared = Sum->Value.get();
    // Row 4 adds -5 and -5; a leftover value from row 1 would give 7 again.
    EXPECT_EQ(Text(*Evaluator.ComputeColumn(Sum, *Rows[3]->RowValues)), "-10");
    // The same value object after a second row shows that the tree was not prepared anew.
    EXPECT_EQ(Sum->Value.get(), Prepared);
    EXPECT_EQ(Text(*Evaluator.ComputeColumn(B, *Rows[2]->RowValues)), "NULL");
    EXPECT_EQ(Text(*Evaluator.ComputeColumn(B, *Rows[1]->RowValues)), "7");
    // A change of the row's value is read at once.
    Rows[1]->RowValues->RowValue(2)->SetAsInteger(9);
    EXPECT_EQ(Text(*Evaluator.ComputeColumn(B, *Rows[1]->RowValues)), "9");
    Rows[1]->RowValues->RowValue(2)->SetNull(true);
    EXPECT_EQ(Text(*Evaluator.ComputeColumn(B, *Rows[1]->RowValues)), "NULL");
}

TEST_F(RemoteEvaluator, AReferenceKnowsItsColumnsTypeAndReadsNullWithoutARow) {
    // Only prepares the token, with no ComputeColumn call, so the reference has not been given a
    // row yet.
    Evaluator.PrepareTokenValue(Trees[2]);
    auto* Reference = dynamic_cast<TBVXRemoteColumnReferenceValue*>(Trees[2]->Value.get());
    ASSERT_NE(Reference, nullptr);
    EXPECT_EQ(Reference->DataType, static_cast<uint32_t>(kInteger));
    EXPECT_TRUE(Reference->IsNull());
    // Literals and operators get the base evaluator's values.
    Evaluator.PrepareTokenValue(Trees[9]);
    ASSERT_NE(Trees[9]->Value, nullptr);
    EXPECT_EQ(dynamic_cast<TBVXRemoteColumnReferenceValue*>(Trees[9]->Value.get()), nullptr);
    EXPECT_EQ(Trees[9]->Value->GetAsString(), "7");
}

TEST_F(RemoteEvaluator, ResultsEqualTheLocalEnginesForTheSameRows) {
    testing::TNamedTempFolder Folder("remoteeval");
    testing::TSqlSession Local(Folder.Path);
    Local.CreateDatabase("Db", Folder.Path + "db");
    Local.Use("Db");
    // Types and the length of s match the columns added to Mirror, so both engines evaluate over
    // like data.
    Local.Run("CREATE TABLE T (ID INTEGER PRIMARY KEY, a INTEGER, b INTEGER, s VARCHAR(20))");
    for (const TRowData& Data : kRows)
        Local.Run("INSERT INTO T (ID, a, b, s) VALUES (" + Data.Id + ", " + Data.A + ", " + Data.B +
                  ", " + Data.S + ")");
    for (size_t e = 0; e < kExpressions.size(); ++e) {
        SCOPED_TRACE(kExpressions[e].Text);
        // The ORDER BY lines up result row r with Rows[r].
        const testing::TSqlRows Expected =
            Local.Query(std::string("SELECT ") + kExpressions[e].Text + " FROM T ORDER BY ID");
        // Fatal on a mismatch, because the loop below indexes Expected by the positions of Rows.
        ASSERT_EQ(Expected.size(), Rows.size());
        for (size_t r = 0; r < Rows.size(); ++r)
            EXPECT_EQ(Text(*Evaluator.ComputeColumn(Trees[e], *Rows[r]->RowValues)), Expected[r][0])
                << "row " << r;
    }
    Local.Release();
}

}  // namespace
}  // namespace remoteevaluator_test
}  // namespace dbengine
