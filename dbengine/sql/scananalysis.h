// Scan analysis of filter conditions: the small rules shared by the analysis
// of a compiled expression and the plan annotations of the text builder.
#pragma once

#include <string>

#include "dbengine/sql/exprtree.h"

namespace dbengine {

// Scan kinds a condition token records in ScanKind.
constexpr int32_t ScanKindRowScan = 0;
constexpr int32_t ScanKindPartlyIndexed = 1;
constexpr int32_t ScanKindIndexScan = 2;

// True for an AND or OR binary operator.
bool IsAndOrCondition(const TBVXExprToken* Token);
// True for an AND binary operator.
bool IsAndCondition(const TBVXExprToken* Token);
// True for a CONTAINS or DOES NOT CONTAIN test.
bool IsContainsCondition(const TBVXExprToken* Token);
// True when both sides are scanned the same way: equal ScanKind and
// ScanName equal ignoring case.
bool HaveSameScan(const TBVXExprToken* Left, const TBVXExprToken* Right);
// The index hints of two sides scanned the same way: equal ignoring case
// gives Left's, one empty gives the other, else Left's "," Right's.
std::string CombineHintColumns(const std::string& Left, const std::string& Right);
// Of two conditions, the one to evaluate first: with costs and different
// estimated costs the cheaper, otherwise the one with the larger ScanKind;
// on equal ScanKind, B.
TBVXExprToken* CheaperCondition(TBVXExprToken* A, TBVXExprToken* B, bool WithCosts);

}  // namespace dbengine
