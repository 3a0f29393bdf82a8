// Scan analysis of filter conditions: which conditions an index answers,
// their estimates, and the order in which AND chains are evaluated.
#include "dbengine/sql/scananalysis.h"

#include <algorithm>

#include "dbengine/foundation/collations.h"
#include "dbengine/sql/compiledexpr.h"

namespace dbengine {
namespace {

using K = TokenKind;
using O = OperatorCode;

// Rates how each part of a filter condition can be scanned and puts the cheapest tests of AND
// chains first. AnalyzeCondition works bottom-up: a condition starts as a row scan, indexable
// tests go to OptimizeCondition, and AND and OR nodes merge the results of their two sides.
// ReorderAndChain, ApplyRowScanCosts and CheaperCondition then compare the ScanKind, EstimatedRows
// and EstimatedCost stored in the tokens, so the analysis has to run before them. The estimates
// are written only when EstimateCosts is on; without it the choice rests on ScanKind alone.
bool IsBinaryCode(const TBVXExprToken* Token, O Code) {
    return Token && Token->Kind == K::tkBinaryOperator && Token->Code == CodeByte(Code);
}

bool ItemHasColumnReference(const TBVXExprToken* Token, int32_t Index) {
    return HasColumnReference(ItemAt(Token, Index));
}

// Whether an extended operator over a column (or row of columns) is a test
// that the owner may answer by index: its other operands are free of the
// filtered table's columns.
bool IsIndexableExtendedOperator(const TBVXExprToken* Token) {
    // The tested value itself must be a column or a row of columns; an expression over a column,
    // such as a sum, leaves the condition a row scan.
    if (!IsColumnReferenceRow(ItemAt(Token, kPredicateValue))) return false;
    switch (static_cast<O>(Token->Code)) {
        case O::opBetween:
        case O::opNotBetween:
            // Both bounds have to be free of the table's columns, since a bound that changes from
            // row to row gives no fixed range to look up.
            return !ItemHasColumnReference(Token, kBetweenLow) &&
                   !ItemHasColumnReference(Token, kBetweenHigh);
        case O::opContains:
        case O::opDoesNotContain:
            return !ItemHasColumnReference(Token, kContainsSearch);
        case O::opLike:
        case O::opNotLike:
            return !ItemHasColumnReference(Token, kLikePattern);
        case O::opIn:
        case O::opNotIn:
            // One member that names a column is enough to rule out the index for the whole list.
            // With no members the loop does not run and the result is true.
            for (int32_t i = kInFirstMember; i < Token->Count; ++i)
                if (ItemHasColumnReference(Token, i)) return false;
            return true;
        case O::opIsNull:
        case O::opIsNotNull:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool IsAndOrCondition(const TBVXExprToken* Token) {
    return IsBinaryCode(Token, O::opAnd) || IsBinaryCode(Token, O::opOr);
}

bool IsAndCondition(const TBVXExprToken* Token) {
    return IsBinaryCode(Token, O::opAnd);
}

bool IsContainsCondition(const TBVXExprToken* Token) {
    return Token && Token->Kind == K::tkExtendedOperator &&
           (Token->Code == CodeByte(O::opContains) || Token->Code == CodeByte(O::opDoesNotContain));
}

bool HaveSameScan(const TBVXExprToken* Left, const TBVXExprToken* Right) {
    return Left && Right && Left->ScanKind == Right->ScanKind &&
           SameTextCI(Left->ScanName, Right->ScanName);
}

std::string CombineHintColumns(const std::string& Left, const std::string& Right) {
    // The hints are compared as whole strings and not as lists: "ID" and "id" give "ID", while
    // "A,B" and "B" give "A,B,B".
    if (SameTextCI(Left, Right) || Right.empty()) return Left;
    if (Left.empty()) return Right;
    return Left + "," + Right;
}

TBVXExprToken* CheaperCondition(TBVXExprToken* A, TBVXExprToken* B, bool WithCosts) {
    // Both arguments must be non-null. Equal costs fall through to the ScanKind rule, so with
    // costs 500 and 500 an index scan (2) still wins over a row scan (0).
    if (WithCosts && A->EstimatedCost != B->EstimatedCost)
        return A->EstimatedCost < B->EstimatedCost ? A : B;
    return A->ScanKind > B->ScanKind ? A : B;
}

// ---------------------------------------------------------------------------
// The analysis steps of TBVXCompiledExpr::Optimize
// ---------------------------------------------------------------------------

void TBVXCompiledExpr::AnalyzeCondition(TBVXExprToken* Token) {
    if (!Token) return;
    const bool withCosts = EstimateCosts;
    // Every condition starts as a row scan of the whole table.
    Token->ScanKind = ScanKindRowScan;
    GetTableName(Token->ScanName);
    Token->NavigatorIndex = -1;
    // The cost unit is bytes read: 1000 rows of 200 bytes start at a cost of 200000. The cast
    // comes before the product so that it is not computed in 32 bits.
    if (withCosts) {
        Token->EstimatedRows = GetRowCount();
        Token->EstimatedCost = static_cast<int64_t>(GetRowSize()) * GetRowCount();
    }
    // A condition without columns is the same for every row, so it skips the operator checks below
    // and goes straight to OptimizeCondition.
    if (!HasColumnReference(Token)) {
        OptimizeCondition(Token, withCosts);
        return;
    }
    switch (Token->Kind) {
        case K::tkBinaryOperator: {
            if (IsAndOrCondition(Token)) {
                TBVXExprToken* left = Token->Left;
                TBVXExprToken* right = Token->Right;
                // Both sides are analyzed first because everything below merges their ScanKind,
                // ScanName, HintColumn and estimates.
                AnalyzeCondition(left);
                AnalyzeCondition(right);
                // With an operand missing there is nothing to merge, and the node keeps the row
                // scan values set at the top.
                if (!left || !right) return;
                // ScanName survives only when both sides agree in kind and name; otherwise no
                // single name describes the node, and an empty one says so.
                if (left->ScanKind != right->ScanKind) {
                    Token->ScanName.clear();
                } else if (SameTextCI(left->ScanName, right->ScanName)) {
                    Token->ScanName = left->ScanName;
                    Token->HintColumn = CombineHintColumns(left->HintColumn, right->HintColumn);
                } else {
                    Token->ScanName.clear();
                }
                if (IsAndCondition(Token)) {
                    Token->ScanKind = CombineScanKinds(left->ScanKind, right->ScanKind);
                    if (withCosts) {
                        // An AND keeps at most the rows of its narrower side: 40 and 1000 rows
                        // give 40. The cost is likewise the smaller one, until ScanOverRows
                        // replaces it.
                        Token->EstimatedRows = std::min(left->EstimatedRows, right->EstimatedRows);
                        Token->EstimatedCost = std::min(left->EstimatedCost, right->EstimatedCost);
                    }
                } else {
                    // An OR also passes on which sides are CONTAINS tests, because its scan kind
                    // depends on that as well as on the two kinds.
                    Token->ScanKind =
                        CombineContainsScanKinds(left->ScanKind, IsContainsCondition(left),
                                                 right->ScanKind, IsContainsCondition(right));
                    if (withCosts) {
                        // An OR needs the rows of both sides, so the larger estimate is taken: 40
                        // and 1000 rows give 1000.
                        Token->EstimatedRows = std::max(left->EstimatedRows, right->EstimatedRows);
                        Token->EstimatedCost = std::max(left->EstimatedCost, right->EstimatedCost);
                    }
                }
            } else if (IsComparisonOperatorCode(Token->Code)) {
                // Only the form with the column on the left qualifies. With the column on the
                // right, or on both sides, the comparison stays a row scan.
                if (IsColumnReferenceRow(Token->Left) && !HasColumnReference(Token->Right))
                    OptimizeCondition(Token, withCosts);
            }
            return;
        }
        case K::tkExtendedOperator:
            if (IsIndexableExtendedOperator(Token)) OptimizeCondition(Token, withCosts);
            return;
        case K::tkFunctionCall:
        case K::tkRowValue:
        case K::tkUnaryOperator:
            OptimizeCondition(Token, withCosts);
            return;
        default:
            return;
    }
}

bool TBVXCompiledExpr::ReorderAndChain(TBVXExprToken* Token) {
    if (!Token) return false;
    // Depths are relative to the node being ordered: each recursive call resets its own root to 1,
    // and its operands start at 2.
    Token->ConditionDepth = 1;
    if (!IsAndCondition(Token) || !Token->Left || !Token->Right) return false;
    Token->Left->ConditionDepth = 2;
    Token->Right->ConditionDepth = 2;
    // CheapestAndLeaf reads the depth of the token it is given, so the operands' depths must be
    // set before these two calls.
    TBVXExprToken* a = CheapestAndLeaf(Token->Left);
    TBVXExprToken* b = CheapestAndLeaf(Token->Right);
    bool moved = false;
    if (CheaperCondition(a, b, EstimateCosts) == a) {
        // The cheapest sits on the left already; only a deeper one is lifted.
        if (b->ConditionDepth < a->ConditionDepth) {
            // For (x AND y) AND z with x cheapest, x is at depth 3 and z at 2: the exchange gives
            // (z AND y) AND x, and the swap then x AND (z AND y).
            ExchangeOperands(a, b);
            Token->SwapOperands();
            moved = true;
        }
    } else {
        // For x AND (y AND z) with z cheapest, exchanging x and z puts z first at once. When b is
        // not the deeper one, swapping the two sides is enough.
        if (a->ConditionDepth < b->ConditionDepth)
            ExchangeOperands(a, b);
        else
            Token->SwapOperands();
        moved = true;
    }
    // Both calls are stored before they are combined; written directly into the || expression, a
    // true result on the left would skip ordering the right side.
    const bool leftMoved = ReorderAndChain(Token->Left);
    const bool rightMoved = ReorderAndChain(Token->Right);
    return moved || leftMoved || rightMoved;
}

TBVXExprToken* TBVXCompiledExpr::CheapestAndLeaf(TBVXExprToken* Token) {
    // Whatever is not a complete AND counts as a leaf, so an OR is moved as one unit and its
    // inside is not searched.
    if (!IsAndCondition(Token) || !Token->Left || !Token->Right) return Token;
    Token->Left->ConditionDepth = Token->ConditionDepth + 1;
    Token->Right->ConditionDepth = Token->ConditionDepth + 1;
    TBVXExprToken* left = CheapestAndLeaf(Token->Left);
    TBVXExprToken* right = CheapestAndLeaf(Token->Right);
    return CheaperCondition(left, right, EstimateCosts);
}

void TBVXCompiledExpr::ApplyRowScanCosts(TBVXExprToken* Token) {
    if (!Token || !HasColumnReference(Token) || !IsAndOrCondition(Token)) return;
    TBVXExprToken* left = Token->Left;
    TBVXExprToken* right = Token->Right;
    // The operands are settled first, so this node compares costs that already include row scans
    // chosen further down.
    ApplyRowScanCosts(left);
    ApplyRowScanCosts(right);
    if (!IsAndCondition(Token) || !EstimateCosts || !left || !right) return;
    // A CONTAINS test on either side keeps its own scan; it is not turned into a row scan over the
    // other side's rows.
    if (IsContainsCondition(left) || IsContainsCondition(right)) return;
    if (left->EstimatedCost < right->EstimatedCost) {
        ScanOverRows(left, right, Token);
    } else if (right->EstimatedCost < left->EstimatedCost) {
        ScanOverRows(right, left, Token);
        // The cheaper condition comes first.
        Token->SwapOperands();
    }
}

// Turns Dearer into a row scan over the rows Cheaper leaves when reading
// those rows costs less than Dearer's own scan, and updates the AND.
void TBVXCompiledExpr::ScanOverRows(TBVXExprToken* Cheaper, TBVXExprToken* Dearer,
                                    TBVXExprToken* Condition) {
    // With 100-byte rows and 50 rows left by Cheaper, the row scan costs 5000. A Dearer of 80000
    // is replaced; one of 5000 or less keeps its scan.
    const int64_t rowScanCost = static_cast<int64_t>(GetRowSize()) * Cheaper->EstimatedRows;
    if (rowScanCost >= Dearer->EstimatedCost) return;
    Dearer->ScanKind = ScanKindRowScan;
    GetTableName(Dearer->ScanName);
    // The hint named columns of the scan that was just given up, so it must not outlive it.
    Dearer->HintColumn.clear();
    Dearer->EstimatedRows = Cheaper->EstimatedRows;
    Dearer->EstimatedCost = rowScanCost;
    Condition->EstimatedRows = Cheaper->EstimatedRows;
    // The two scans now run one after the other, so their costs add up: 2000 for Cheaper plus 5000
    // for the row scan gives 7000.
    Condition->EstimatedCost = Cheaper->EstimatedCost + rowScanCost;
    Condition->ScanKind = CombineScanKinds(Cheaper->ScanKind, Dearer->ScanKind);
}

}  // namespace dbengine
