// The expression evaluator: walks a validated token tree and leaves each
// token's result in the token's own value, through handler tables per code.
#pragma once

#include <array>
#include <cstdint>

#include "dbengine/foundation/valuelists.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"
#include "platform/system/object.h"

namespace dbengine {

// The value of a token: a contained value that takes the declared length of
// a VarChar or VarByte without reserving it, since such a result holds only
// its own text and a declared length may be 2,147,483,647. A fixed length
// too large for a value raises the range error 1011. (evaluator.cpp)
class TBVXTokenContainedValue : public TBVXContainedValue {
  public:
    TBVXTokenContainedValue();
    void SetLength(int32_t NewLength) override;

  protected:
    explicit TBVXTokenContainedValue(bool AEnforcesLength);
};

// The value of a CAST with a length: it enforces its declared length, and
// since token values never raise on truncation, a longer text is cut.
// (cast.cpp)
class TBVXCastContainedValue : public TBVXTokenContainedValue {
  public:
    TBVXCastContainedValue();
    bool EnforcesLength() override;
};

// The longest text a VarChar value can hold: its 4-byte length prefix and
// the text share the 2 GB of one memory stream.
constexpr int64_t MaxValueTextLength = 2147483647 - 4;

// Stores Text in Result; a text longer than MaxValueTextLength raises the
// range error 1011 instead. (strfuncs.cpp)
void StoreText(TBVXValue& Result, const std::string& Text);

// Stores X in Result as a Float. A value that is not finite once narrowed
// to a double (an overflow, or NaN from an invalid operation) raises the
// range error 1011 instead, so no infinity or NaN ever becomes a value.
// (operators.cpp)
void StoreFiniteFloat(TBVXValue& Result, long double X);

// TBVXExprEvaluator: evaluates validated token trees.
//
// Ownership: token values belong to the tree's tokens; the evaluator owns
// nothing but its handler tables.
// Threading: one evaluator per session, used by one thread at a time; two
// evaluators must not evaluate the same tree at the same time.
// Failures: the framework raises nothing of its own; value conversions and
// range checks raise EBVXException 1011, format texts 1400. An exception
// leaves the values evaluated so far as they are.
//
// The hooks that depend on rows, subqueries, text indexes and the session
// are virtual; the base does what its comment says and the local evaluator
// of statement execution overrides them.
class TBVXExprEvaluator : public platform::TObject {
  public:
    // A handler bound to this evaluator; pointers to virtual operations
    // dispatch to the instance's own class.
    using THandler = void (TBVXExprEvaluator::*)(TBVXExprToken* Token);

    // Create: stores the flag and fills the three handler tables.
    explicit TBVXExprEvaluator(bool AStandardNullBehavior);
    TBVXExprEvaluator(const TBVXExprEvaluator&) = delete;
    TBVXExprEvaluator& operator=(const TBVXExprEvaluator&) = delete;
    ~TBVXExprEvaluator() override = default;

    bool StandardNullBehavior = false;
    // Indexed by code - FirstOperatorCode, FirstExtendedOperatorCode and
    // FirstFunctionCode; nil: no handler.
    std::array<THandler, LastOperatorCode - FirstOperatorCode + 1> OperatorHandlers{};
    std::array<THandler, LastExtendedOperatorCode - FirstExtendedOperatorCode + 1>
        ExtendedOperatorHandlers{};
    std::array<THandler, LastFunctionCode - FirstFunctionCode + 1> FunctionHandlers{};

    // ---- virtual operations, in slot order (evaluator.cpp) ----
    // A TBVXCastContainedValue for a CAST with a length, else a contained
    // value; RaiseOnTruncation false in both. The caller owns the result.
    virtual TBVXValue* CreateTokenValue(TBVXExprToken* Token);
    // Creates Token's value when it has none, typed as the token; a
    // constant gets its text converted once, everything else stays NULL.
    virtual void PrepareTokenValue(TBVXExprToken* Token);
    virtual void EvaluateRowValue(TBVXExprToken* Token);
    // Empty: the local evaluator runs the subquery.
    virtual void EvaluateQuery(TBVXExprToken* Token);
    // Empty: the local evaluator evaluates a table reference.
    virtual void EvaluateTable(TBVXExprToken* Token);
    // Empty: user-defined function call (fcUserFunction).
    virtual void CallFunction(TBVXExprToken* Token);
    // Empty: one step of COUNT, LIST, MAX, MIN, SUM and sum of squares for
    // the current row.
    virtual void AggregateCount(TBVXExprToken* Token);
    virtual void AggregateList(TBVXExprToken* Token);
    virtual void AggregateMax(TBVXExprToken* Token);
    virtual void AggregateMin(TBVXExprToken* Token);
    virtual void AggregateSum(TBVXExprToken* Token);
    virtual void AggregateSumOfSquares(TBVXExprToken* Token);
    // Empty: IN and EXISTS over an evaluated subquery.
    virtual void InQuery(TBVXExprToken* Operand, int32_t PartialLength, TBVXExprToken* QueryToken,
                         TBVXExprToken* Token);
    virtual void Exists(TBVXExprToken* QueryToken, TBVXExprToken* Token);
    // The word test over the column's text: TRUE when every word of the
    // search text (wildcards '*' allowed) is a word of the column's text,
    // as the text index extracts them (case-insensitive under the column's
    // collation, stop words dropped). The local evaluator answers from the
    // column's text index instead.
    virtual void Contains(TBVXExprToken* ColumnToken, TBVXExprToken* SearchToken,
                          TBVXExprToken* Token);
    // Empty: session, cursor and statement functions.
    virtual void ErrorFunction(TBVXExprToken* Token);
    // Sets the value FALSE.
    virtual void Aborted(TBVXExprToken* Token);
    virtual void CursorFunction(TBVXExprToken* Token);
    virtual void RowsAffected(TBVXExprToken* Token);
    virtual void Cardinality(TBVXExprToken* Token);
    virtual void CurrentComputer(TBVXExprToken* Token);
    virtual void CurrentDatabase(TBVXExprToken* Token);
    virtual void CurrentUser(TBVXExprToken* Token);
    virtual void CurrentVersion(TBVXExprToken* Token);
    virtual void InTransaction(TBVXExprToken* Token);
    virtual void LoadingUpdates(TBVXExprToken* Token);
    virtual void Operation(TBVXExprToken* Token);
    // Empty: prepares one token before its tree is first evaluated.
    virtual void PrepareToken(TBVXExprToken* Token);
    // Left, Right, every non-nil item, then PrepareToken of Token.
    virtual void PrepareTokens(TBVXExprToken* Token);
    // Left, Right, every non-nil item, then ReleaseTokenValue of Token.
    virtual void ReleaseTokens(TBVXExprToken* Token);
    // Token's Value becomes nil, then the former value is freed.
    virtual void ReleaseTokenValue(TBVXExprToken* Token);
    // Evaluate, nil-safe.
    virtual void EvaluateToken(TBVXExprToken* Token);

    // ---- interface (evaluator.cpp) ----
    // Evaluates Token and, through its handler, its operands.
    void Evaluate(TBVXExprToken* Token);
    void PrepareTree(TBVXExprToken* Token);
    // After it no token of the tree has a value.
    void ReleaseTree(TBVXExprToken* Token);

    // Whether Token, an arithmetic, comparison or logical operator or IF, is
    // served by the handler this class registers for it (no subclass put
    // another in its place): programs that do that handler's work check it.
    bool ServesWithOwnHandler(const TBVXExprToken* Token) const;

  protected:
    // The null check of the handlers: with StandardNullBehavior and A NULL,
    // Token's value becomes NULL and the answer is true (the handler stops).
    bool NullCheck(TBVXExprToken* Token, TBVXExprToken* A);
    bool NullCheck(TBVXExprToken* Token, TBVXExprToken* A, TBVXExprToken* B);
    // The operand step of a binary operator: evaluates Left and Right and
    // answers false when the null check made Token's value NULL (the
    // handler stops). Shared by the arithmetic operators and comparisons.
    bool EvaluateOperands(TBVXExprToken* Token);

    // ---- table registration; each file registers its own handlers ----
    void InitFrameworkHandlers();    // evaluator.cpp
    void InitOperatorHandlers();     // operators.cpp
    void InitConditionalHandlers();  // conditional.cpp
    void InitCastHandlers();         // cast.cpp
    void InitStringHandlers();       // strfuncs.cpp
    void InitNumericHandlers();      // numfuncs.cpp
    void InitDateHandlers();         // datefuncs.cpp
    void SetFunctionHandler(SQLFunctionCode Code, THandler Handler);

    // ---- framework handlers that forward to a virtual operation (evaluator.cpp) ----
    void FunctionCursor(
        TBVXExprToken* Token);  // BOF, EOF, COLUMNCOUNT, COLUMNNAME, ROWCOUNT, SENSITIVE
    void FunctionError(TBVXExprToken* Token);         // ERRORCODE, ERRORMSG
    void FunctionRowsAffected(TBVXExprToken* Token);  // ROWSAFFECTED
    void FunctionUser(TBVXExprToken* Token);          // user-defined function (fcUserFunction)

    // ---- operators (operators.cpp) ----
    void OperatorAdd(TBVXExprToken* Token);
    void OperatorAnd(TBVXExprToken* Token);
    void OperatorDivide(TBVXExprToken* Token);
    void OperatorEqual(TBVXExprToken* Token);
    void OperatorGreaterOrEqual(TBVXExprToken* Token);
    void OperatorGreater(TBVXExprToken* Token);
    void OperatorLessOrEqual(TBVXExprToken* Token);
    void OperatorLess(TBVXExprToken* Token);
    void OperatorMod(TBVXExprToken* Token);
    void OperatorMultiply(TBVXExprToken* Token);
    void OperatorNotEqual(TBVXExprToken* Token);
    void OperatorNegate(TBVXExprToken* Token);
    void OperatorNot(TBVXExprToken* Token);
    void OperatorOr(TBVXExprToken* Token);
    void OperatorSubtract(TBVXExprToken* Token);
    void OperatorIntervalSubtract(TBVXExprToken* Token);
    void OperatorBetween(TBVXExprToken* Token);
    void OperatorContains(TBVXExprToken* Token);
    void OperatorIn(TBVXExprToken* Token);
    void OperatorIsNotNull(TBVXExprToken* Token);
    void OperatorIsNull(TBVXExprToken* Token);
    void OperatorLike(TBVXExprToken* Token);
    void OperatorNotBetween(TBVXExprToken* Token);
    void OperatorDoesNotContain(TBVXExprToken* Token);
    void OperatorNotIn(TBVXExprToken* Token);
    void OperatorNotLike(TBVXExprToken* Token);

    // ---- string functions (strfuncs.cpp) ----
    // One TRIM form: the text of the second argument with Trim applied for
    // the first character of the first; NULL text gives NULL.
    void EvaluateTrim(TBVXExprToken* Token, std::string (*Trim)(std::string_view, char));
    void FunctionConcat(TBVXExprToken* Token);
    void FunctionLeft(TBVXExprToken* Token);
    void FunctionRight(TBVXExprToken* Token);
    void FunctionSubstring(TBVXExprToken* Token);
    void FunctionLength(TBVXExprToken* Token);
    void FunctionLower(TBVXExprToken* Token);
    void FunctionUpper(TBVXExprToken* Token);
    void FunctionAllTrim(TBVXExprToken* Token);
    void FunctionLTrim(TBVXExprToken* Token);
    void FunctionRTrim(TBVXExprToken* Token);
    void FunctionPosition(TBVXExprToken* Token);
    void FunctionOccurs(TBVXExprToken* Token);
    void FunctionRepeat(TBVXExprToken* Token);
    void FunctionReplace(TBVXExprToken* Token);
    void FunctionQuotedStr(TBVXExprToken* Token);
    void FunctionCurrentGuid(TBVXExprToken* Token);

    // ---- CAST (cast.cpp) ----
    void FunctionCast(TBVXExprToken* Token);

    // ---- numeric functions (numfuncs.cpp) ----
    // A one-argument float function: NULL in gives NULL out, else Fn of the
    // argument stored as a Float; with ErrorsGiveNull an arithmetic error
    // gives NULL instead of passing on.
    void EvaluateFloatFunction(TBVXExprToken* Token, long double (*Fn)(long double),
                               bool ErrorsGiveNull);
    void FunctionAcos(TBVXExprToken* Token);
    void FunctionAsin(TBVXExprToken* Token);
    void FunctionAtan(TBVXExprToken* Token);
    void FunctionAtan2(TBVXExprToken* Token);
    void FunctionCos(TBVXExprToken* Token);
    void FunctionCot(TBVXExprToken* Token);
    void FunctionDegrees(TBVXExprToken* Token);
    void FunctionExp(TBVXExprToken* Token);
    void FunctionLn(TBVXExprToken* Token);
    void FunctionLog10(TBVXExprToken* Token);
    void FunctionPower(TBVXExprToken* Token);
    void FunctionRadians(TBVXExprToken* Token);
    void FunctionSin(TBVXExprToken* Token);
    void FunctionSqrt(TBVXExprToken* Token);
    void FunctionTan(TBVXExprToken* Token);
    void FunctionPi(TBVXExprToken* Token);
    void FunctionAbs(TBVXExprToken* Token);
    void FunctionCeiling(TBVXExprToken* Token);
    void FunctionFloor(TBVXExprToken* Token);
    void FunctionSign(TBVXExprToken* Token);
    void FunctionRound(TBVXExprToken* Token);
    void FunctionTruncate(TBVXExprToken* Token);
    void FunctionRand(TBVXExprToken* Token);

    // ---- date and time functions (datefuncs.cpp) ----
    void FunctionCurrentDate(TBVXExprToken* Token);
    void FunctionCurrentTime(TBVXExprToken* Token);
    void FunctionCurrentTimestamp(TBVXExprToken* Token);
    // fcExtractDay to fcExtractYear, the part chosen by the token's Code.
    void FunctionExtract(TBVXExprToken* Token);

    // ---- conditional functions and final aggregate steps (conditional.cpp) ----
    void FunctionCase(TBVXExprToken* Token);
    void FunctionCoalesce(TBVXExprToken* Token);
    void FunctionIf(TBVXExprToken* Token);
    void FunctionIfNull(TBVXExprToken* Token);
    void FunctionNullIf(TBVXExprToken* Token);
    void FunctionAvg(TBVXExprToken* Token);
    void FunctionStdDev(TBVXExprToken* Token);
    void FunctionRunSum(TBVXExprToken* Token);
    void FunctionExists(TBVXExprToken* Token);
};

}  // namespace dbengine
