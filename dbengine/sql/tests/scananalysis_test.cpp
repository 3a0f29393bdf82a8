// Tests of the scan analysis of filter conditions and of the plan
// annotations the text builder writes after each analysed condition.
#include "dbengine/sql/scananalysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/sql/builder.h"
#include "dbengine/sql/tests/tree_dump.h"
#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {
namespace scananalysis_test {
namespace {

// A filter on table T (rows of 100 bytes, 1000 rows) with an index on a
// (50 keys) and a text index on b (20 keys).
class ScanFilter : public TestCompiledExpr {
  public:
    explicit ScanFilter(bool WithCosts) {
        EstimateCosts = WithCosts;
        Flags |= ppContains | ppRowValues;  // as a cursor filter allows
        Indexes = {{"a", "IdxA", 50, false}, {"b", "TxtB", 20, true}};
    }

    // Compiles Text, optimises it and answers the plan text of the whole
    // condition.
    std::string Plan(const std::string& AText) {
        const std::string outcome = CompileOutcome(*this, AText);
        EXPECT_EQ(outcome, "ok") << AText;
        if (outcome != "ok") return outcome;
        Optimize();
        std::string text;
        GetFormattedText(text);
        return text;
    }
};

const char* const kBreak = "\r\n\r\n";

std::string Lines(const std::vector<std::string>& Parts) {
    std::string text;
    for (size_t i = 0; i < Parts.size(); ++i) {
        if (i > 0) text += kBreak;
        text += Parts[i];
    }
    return text;
}

std::string Hint(const std::string& Column) {
    return "Hint: Create index (T) on column " + Column + " for possible better performance";
}

// ---------------------------------------------------------------------------
// Analysis and plan text through the compile road
// ---------------------------------------------------------------------------

struct PlanCase {
    const char* Text;
    bool Costs;
    std::string Expected;
};

TEST(ScanAnalysisPlan, GoldenPlanTexts) {
    const PlanCase cases[] = {
        // One indexed and one unindexed comparison, with and without costs.
        {"a = 1", false, Lines({"\"a\" = 1", "Index scan (T.IdxA)"})},
        {"a = 1", true,
         Lines({"\"a\" = 1", "Index scan (T.IdxA): 50 keys, 500 bytes estimated cost"})},
        {"e = 'x'", false, Lines({"\"e\" = 'x'", "Row scan (T)", Hint("\"e\"")})},
        {"e = 'x'", true,
         Lines({"\"e\" = 'x'", "Row scan (T): 1000 rows, 100000 bytes estimated cost",
                Hint("\"e\"")})},
        // Only the right side has an index: it moves to the front; with
        // costs the other side reads the rows it leaves.
        {"e = 'x' AND a = 1", false,
         Lines({"\"a\" = 1", "Index scan (T.IdxA)", "AND", "\"e\" = 'x'", "Row scan (T)",
                Hint("\"e\"")})},
        {"e = 'x' AND a = 1", true,
         Lines({"\"a\" = 1", "Index scan (T.IdxA): 50 keys, 500 bytes estimated cost", "AND",
                "\"e\" = 'x'", "Row scan (T): 50 rows, 5000 bytes estimated cost"})},
        // Two row scans are one scan of the table as a whole; equal
        // conditions change places (the second one wins a tie).
        {"e = 'x' AND i = 2", false,
         Lines({"\"i\" = 2 AND \"e\" = 'x'", "Row scan (T)", Hint("\"i\",\"e\"")})},
        {"e = 'x' OR e = 'y'", false,
         Lines({"\"e\" = 'x' OR \"e\" = 'y'", "Row scan (T)", Hint("\"e\"")})},
        // An OR of an index scan and a row scan: each side on its own.
        {"a = 1 OR e = 'x'", false,
         Lines({"\"a\" = 1", "Index scan (T.IdxA)", "OR", "\"e\" = 'x'", "Row scan (T)",
                Hint("\"e\"")})},
        // The cheapest leaf of a chain is lifted out of a nested AND, from
        // either side, and the rest of the chain is reordered too.
        {"(e = 'x' AND a = 1) AND i = 2", false,
         Lines({"\"a\" = 1", "Index scan (T.IdxA)", "AND", "(\"i\" = 2 AND \"e\" = 'x')",
                "Row scan (T)", Hint("\"i\",\"e\"")})},
        {"i = 2 AND (e = 'x' AND a = 1)", false,
         Lines({"\"a\" = 1", "Index scan (T.IdxA)", "AND", "(\"i\" = 2 AND \"e\" = 'x')",
                "Row scan (T)", Hint("\"i\",\"e\"")})},
        {"e = 'x' AND i = 2 AND a = 1", true,
         Lines({"\"a\" = 1", "Index scan (T.IdxA): 50 keys, 500 bytes estimated cost", "AND",
                "\"i\" = 2 AND \"e\" = 'x'", "Row scan (T): 50 rows, 5000 bytes estimated cost"})},
        // Predicates over a column.
        {"a BETWEEN 1 AND 5", false, Lines({"\"a\" BETWEEN 1 AND 5", "Index scan (T.IdxA)"})},
        {"a IN (1, 2)", true,
         Lines({"\"a\" IN (1, 2)", "Index scan (T.IdxA): 50 keys, 500 bytes estimated cost"})},
        {"e IS NULL", false, Lines({"\"e\" IS NULL", "Row scan (T)", Hint("\"e\"")})},
        {"b CONTAINS 'word'", false, Lines({"\"b\" CONTAINS 'word'", "Index scan (T.TxtB)"})},
        // A comparison the analysis leaves alone keeps the whole-table scan
        // and gets no hint.
        {"a + 1 = 2", false, Lines({"\"a\" + 1 = 2", "Row scan (T)"})},
        {"a = i", true,
         Lines({"\"a\" = \"i\"", "Row scan (T): 1000 rows, 100000 bytes estimated cost"})},
    };
    for (const PlanCase& c : cases) {
        ScanFilter filter(c.Costs);
        EXPECT_EQ(filter.Plan(c.Text), c.Expected) << c.Text << (c.Costs ? " with costs" : "");
    }
}

TEST(ScanAnalysisPlan, PartialLengthNoteStandsBeforeTheScanLine) {
    ScanFilter filter(false);
    filter.Indexes.clear();
    ASSERT_EQ(CompileOutcome(filter, "b = 'Smi*'"), "ok");
    filter.PrepareFilter(false, false);
    ASSERT_EQ(filter.Tree->PartialLength, 3);
    filter.Optimize();
    std::string text;
    filter.GetFormattedText(text);
    EXPECT_EQ(text, Lines({"\"b\" = 'Smi'", "Partial length match on 3 char(s) Row scan (T)",
                           Hint("\"b\"")}));
}

TEST(ScanAnalysis, FieldsOfAnalysedConditions) {
    ScanFilter filter(true);
    filter.Plan("e = 'x' AND a = 1");
    TBVXExprToken* root = filter.Tree;
    ASSERT_TRUE(root && root->Left && root->Right);
    EXPECT_EQ(root->ScanKind, ScanKindPartlyIndexed);
    EXPECT_EQ(root->EstimatedRows, 50);
    EXPECT_EQ(root->EstimatedCost, 5500);
    EXPECT_EQ(root->ScanName, "");
    EXPECT_EQ(root->Left->NavigatorIndex, 0);
    EXPECT_EQ(root->Left->ScanName, "T.IdxA");
    EXPECT_EQ(root->Right->NavigatorIndex, -1);
    EXPECT_EQ(root->Right->HintColumn, "");
    EXPECT_EQ(root->Right->EstimatedRows, 50);
    EXPECT_EQ(root->Right->EstimatedCost, 5000);
}

TEST(ScanAnalysis, WithoutCostsNothingIsEstimated) {
    ScanFilter filter(false);
    filter.Plan("e = 'x' AND a = 1");
    TBVXExprToken* root = filter.Tree;
    ASSERT_TRUE(root && root->Left && root->Right);
    for (TBVXExprToken* t : {root, root->Left, root->Right}) {
        EXPECT_EQ(t->EstimatedRows, 0);
        EXPECT_EQ(t->EstimatedCost, 0);
    }
    EXPECT_EQ(root->ScanKind, ScanKindPartlyIndexed);
    EXPECT_EQ(root->Left->ScanKind, ScanKindIndexScan);
    EXPECT_EQ(root->Right->HintColumn, "\"e\"");
}

TEST(ScanAnalysis, OrCombinesIndexAndRowScans) {
    struct OrCase {
        const char* Text;
        int32_t ScanKind;
    };
    const OrCase cases[] = {
        {"a = 1 OR e = 'x'", 0},           // a row scan as a whole
        {"b CONTAINS 'w' OR e = 'x'", 1},  // partly by the text index
        {"e = 'x' OR b CONTAINS 'w'", 1},
        {"a = 1 OR a = 2", 2},
    };
    for (const OrCase& c : cases) {
        ScanFilter filter(true);
        filter.Plan(c.Text);
        ASSERT_TRUE(filter.Tree);
        EXPECT_EQ(filter.Tree->ScanKind, c.ScanKind) << c.Text;
    }
    // The OR reads the larger of its sides.
    ScanFilter filter(true);
    filter.Plan("a = 1 OR e = 'x'");
    EXPECT_EQ(filter.Tree->EstimatedRows, 1000);
    EXPECT_EQ(filter.Tree->EstimatedCost, 100000);
}

TEST(ScanAnalysis, ContainsIsNeverTurnedIntoARowScan) {
    ScanFilter filter(true);
    filter.Indexes[1].Keys = 5000;  // the text index reads more than a row scan
    const std::string text = filter.Plan("b CONTAINS 'w' AND a = 1");
    EXPECT_EQ(text, Lines({"\"a\" = 1", "Index scan (T.IdxA): 50 keys, 500 bytes estimated cost",
                           "AND", "\"b\" CONTAINS 'w'",
                           "Index scan (T.TxtB): 5000 keys, 50000 bytes estimated cost"}));
}

TEST(ScanAnalysis, TheOwnerIsAskedOnlyAboutLeavesItCanAnswer) {
    struct LeafCase {
        const char* Text;
        std::vector<std::string> Asked;
    };
    const LeafCase cases[] = {
        // Asked once each: nothing moved, so no second analysis.
        {"a = 1 AND e = 'x'", {"\"a\" = 1", "\"e\" = 'x'"}},
        // Moved: the whole tree is analysed again.
        {"e = 'x' AND a = 1", {"\"e\" = 'x'", "\"a\" = 1", "\"a\" = 1", "\"e\" = 'x'"}},
        {"a BETWEEN 1 AND i", {}},
        {"a IN (1, i)", {}},
        {"e LIKE 'x%'", {"\"e\" LIKE 'x%'"}},
        {"(a, i) = (1, 2)", {"(\"a\", \"i\") = (1, 2)"}},
        {"1 = a", {}},
        {"1 = 1", {"1 = 1"}},
    };
    for (const LeafCase& c : cases) {
        ScanFilter filter(false);
        filter.Plan(c.Text);
        EXPECT_EQ(filter.OptimizedConditions, c.Asked) << c.Text;
    }
}

TEST(ScanAnalysis, AFalseConditionUnderAndScansNothingAndGoesFirst) {
    ScanFilter filter(true);
    ASSERT_EQ(CompileOutcome(filter, "e = 'x' AND FALSE"), "ok");
    filter.Optimize();
    TBVXExprToken* root = filter.Tree;
    ASSERT_TRUE(root && root->Left && root->Right);
    EXPECT_EQ(root->Left->Kind, TokenKind::tkConstant);
    EXPECT_EQ(root->Left->EstimatedCost, 0);
    EXPECT_EQ(root->Left->ScanName, "");
    EXPECT_EQ(root->EstimatedCost, 0);
    // A row scan over no rows costs nothing either.
    EXPECT_EQ(root->Right->EstimatedRows, 0);
    EXPECT_EQ(root->Right->EstimatedCost, 0);
}

TEST(ScanAnalysis, NothingHappensUncompiled) {
    ScanFilter filter(true);
    filter.SetText("a = 1");
    filter.Optimize();
    EXPECT_EQ(filter.Tree, nullptr);
    EXPECT_TRUE(filter.OptimizedConditions.empty());
}

// ---------------------------------------------------------------------------
// Shared rules
// ---------------------------------------------------------------------------

TEST(ScanAnalysisRules, CombineHintColumns) {
    const struct {
        const char *Left, *Right, *Expected;
    } cases[] = {
        {"a", "A", "a"}, {"", "b", "b"}, {"a", "", "a"}, {"a", "b", "a,b"}, {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CombineHintColumns(c.Left, c.Right), c.Expected);
}

TEST(ScanAnalysisRules, CheaperCondition) {
    TBVXExprToken a, b;
    a.ScanKind = ScanKindIndexScan;
    a.EstimatedCost = 900;
    b.ScanKind = ScanKindRowScan;
    b.EstimatedCost = 100;
    EXPECT_EQ(CheaperCondition(&a, &b, true), &b);   // the cheaper cost
    EXPECT_EQ(CheaperCondition(&a, &b, false), &a);  // the larger scan kind
    b.EstimatedCost = 900;
    EXPECT_EQ(CheaperCondition(&a, &b, true), &a);
    b.ScanKind = ScanKindIndexScan;
    EXPECT_EQ(CheaperCondition(&a, &b, true), &b);  // a tie goes to B
}

// ---------------------------------------------------------------------------
// Plan annotations on trees stated directly
// ---------------------------------------------------------------------------

std::string NoteText(TBVXExprToken* Tree, bool Costs) {
    TBVXExprBuilder builder;
    builder.IndentLevel = -1;
    builder.Plan = true;
    builder.Costs = Costs;
    builder.BuildExpression(Tree);
    std::string text;
    builder.GetText(text);
    return text;
}

void SetScan(TBVXExprToken* Token, int32_t Kind, const char* Name, const char* Hint, int32_t Rows,
             int64_t Cost) {
    Token->ScanKind = Kind;
    Token->ScanName = Name;
    Token->HintColumn = Hint;
    Token->EstimatedRows = Rows;
    Token->EstimatedCost = Cost;
}

TEST(ScanAnalysisNotes, PartlyIndexedAndUnnamedConditionsWriteNoScanLine) {
    TBVXExprToken* tree = BuildTree("(BinaryOperator:4 (ColumnReference a) (Constant '1' type=6))");
    SetScan(tree, 1, "T", "", 10, 20);
    EXPECT_EQ(NoteText(tree, true), "\"a\" = 1\r\n\r\n");
    SetScan(tree, 0, "", "\"a\"", 10, 20);
    EXPECT_EQ(NoteText(tree, true), "\"a\" = 1\r\n\r\n");
    SetScan(tree, 0, "T", "\"a\"", 3000000, 9000000000);
    EXPECT_EQ(NoteText(tree, true),
              Lines({"\"a\" = 1", "Row scan (T): 3000000 rows, 9000000000 bytes estimated cost",
                     Hint("\"a\"")}));
    FreeExprTree(tree);
}

TEST(ScanAnalysisNotes, ConditionsWithoutColumnsGetNoNote) {
    TBVXExprToken* tree =
        BuildTree("(BinaryOperator:4 (Constant '1' type=6) (Constant '1' type=6))");
    SetScan(tree, 0, "T", "", 0, 0);
    EXPECT_EQ(NoteText(tree, false), "1 = 1\r\n\r\n");
    FreeExprTree(tree);
}

TEST(ScanAnalysisNotes, AndScannedAsOneWithSidesTurnedDifferentHintsEachSide) {
    // An AND named as one scan whose right side later became a row scan
    // over the left side's rows: the hints are those of each side.
    TBVXExprToken* tree = BuildTree(
        "(BinaryOperator:2 (BinaryOperator:4 (ColumnReference e) (Constant '1' type=6)) "
        "(ExtendedOperator:112 (ColumnReference i) (Constant 'NULL')))");
    SetScan(tree, 0, "T", "\"e\",\"i\"", 5, 50);
    SetScan(tree->Left, 0, "T", "\"e\"", 5, 50);
    SetScan(tree->Right, 0, "T2", "\"i\"", 5, 50);
    EXPECT_EQ(NoteText(tree, false),
              Lines({"\"e\" = 1 AND \"i\" IS NULL", "Row scan (T)", Hint("\"e\""),
                     "Hint: Create index (T2) on column \"i\" for possible better performance"}));
    // Sides scanned alike: the AND's own hint.
    tree->Right->ScanName = "t";
    EXPECT_EQ(NoteText(tree, false),
              Lines({"\"e\" = 1 AND \"i\" IS NULL", "Row scan (T)", Hint("\"e\",\"i\"")}));
    FreeExprTree(tree);
}

}  // namespace
}  // namespace scananalysis_test
}  // namespace dbengine
