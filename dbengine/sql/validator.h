// The validator of a session: walks a parsed tree once, binds names, types
// every value and refuses what cannot be evaluated; errors are positioned
// compile errors raised through the compiled expression.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "dbengine/foundation/values.h"
#include "dbengine/sql/compiledexpr.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"
#include "platform/system/object.h"

namespace dbengine {

// The data type codes in the width of a token's DataType, as the type sets of
// the validator's rules hold them. A rules file brings them in with a using
// directive.
namespace sqltypes {
constexpr int32_t kNone = static_cast<int32_t>(DATATYPE_NONE);
constexpr int32_t kChar = static_cast<int32_t>(DATATYPE_CHAR);
constexpr int32_t kByte = static_cast<int32_t>(DATATYPE_BYTE);
constexpr int32_t kLob = static_cast<int32_t>(DATATYPE_LOB);
constexpr int32_t kBoolean = static_cast<int32_t>(DATATYPE_BOOLEAN);
constexpr int32_t kSmallInt = static_cast<int32_t>(DATATYPE_SMALLINT);
constexpr int32_t kInteger = static_cast<int32_t>(DATATYPE_INTEGER);
constexpr int32_t kBigInt = static_cast<int32_t>(DATATYPE_BIGINT);
constexpr int32_t kFloat = static_cast<int32_t>(DATATYPE_FLOAT);
constexpr int32_t kDecimal = static_cast<int32_t>(DATATYPE_DECIMAL);
constexpr int32_t kDate = static_cast<int32_t>(DATATYPE_DATE);
constexpr int32_t kTime = static_cast<int32_t>(DATATYPE_TIME);
constexpr int32_t kTimestamp = static_cast<int32_t>(DATATYPE_TIMESTAMP);
constexpr int32_t kYearMonth = static_cast<int32_t>(DATATYPE_YEARMONTH);
constexpr int32_t kDayTime = static_cast<int32_t>(DATATYPE_DAYTIME);
}  // namespace sqltypes

// A set of byte values 0..255 (data types or subtypes of a type check).
// Values outside 0..255 are never members.
class TBVXByteSet {
  public:
    TBVXByteSet() = default;
    TBVXByteSet(std::initializer_list<int32_t> Members) {
        for (int32_t m : Members) Include(m);
    }
    bool Contains(int32_t V) const {
        return V >= 0 && V <= 255 && FBits.test(static_cast<size_t>(V));
    }
    TBVXByteSet& Include(int32_t V) {
        if (V >= 0 && V <= 255) FBits.set(static_cast<size_t>(V));
        return *this;
    }
    TBVXByteSet& Exclude(int32_t V) {
        if (V >= 0 && V <= 255) FBits.reset(static_cast<size_t>(V));
        return *this;
    }
    bool Empty() const { return FBits.none(); }
    friend TBVXByteSet operator+(TBVXByteSet A, const TBVXByteSet& B) {
        A.FBits |= B.FBits;
        return A;
    }
    friend TBVXByteSet operator-(TBVXByteSet A, const TBVXByteSet& B) {
        A.FBits &= ~B.FBits;
        return A;
    }
    friend bool operator==(const TBVXByteSet& A, const TBVXByteSet& B) {
        return A.FBits == B.FBits;
    }

  private:
    std::bitset<256> FBits;
};

// A type check: the data types and the subtypes a token may have.
struct TBVXTypeSets {
    TBVXByteSet Types;
    TBVXByteSet SubTypes;
};

class TBVXExprValidater;

// A handler: a bound method taking the token (function, statement,
// procedural statement, or any token of a kind) as its only argument.
using TBVXValidateHandler = void (TBVXExprValidater::*)(TBVXExprToken* Token);

// The first and last codes of the handler tables.
constexpr uint8_t FirstValidatedFunctionCode = FirstFunctionCode;
constexpr uint8_t LastValidatedFunctionCode = LastFunctionCode;
constexpr uint8_t FirstValidatedStatementCode = FirstStatementCode;
constexpr uint8_t LastValidatedStatementCode = LastStatementCode;
constexpr uint8_t FirstValidatedProceduralCode = FirstProceduralCode;
constexpr uint8_t LastValidatedProceduralCode = LastProceduralCode;
// Every token kind up to MaxTokenKind has a slot in the kind table.
constexpr uint8_t LastValidatedKind = MaxTokenKind;

// The validator of one session.
//
// Use: BeginValidate(Expression); set ExpectedDataType, ExpectedSubType (and
// InCondition for filters); Validate. On an exception the caller calls
// ReleaseBindings and re-raises. The tree is typed and rewritten in place;
// rewrites are not undone on error (the caller throws the tree away).
// Ownership: Expression is not owned. Tokens the validator creates are added
// to the tree and belong to it.
// Threading: one validator per session, used by that session's thread only.
// Failures: the first error raises (through Expression->RaiseError, error
// 700); exceptions of the expression's hooks pass through unchanged.
//
// Dispatch: ValidateToken looks the token's kind up in the kind table; the
// function, statement and procedural tables are looked up by code. An empty
// entry accepts the token as parsed. Each source file registers only the
// handlers it implements, through its own Init...Handlers member, which the
// constructor calls.
class TBVXExprValidater : public platform::TObject {
  public:
    // Create: stores the flag and fills the handler tables.
    explicit TBVXExprValidater(bool AStandardNullBehavior);
    TBVXExprValidater(const TBVXExprValidater&) = delete;
    TBVXExprValidater& operator=(const TBVXExprValidater&) = delete;

    // ==================================================================
    // Framework and dispatch (validator.cpp)
    // ==================================================================

    // ---- fields ----
    TBVXCompiledExpr* Expression = nullptr;  // not owned
    bool StandardNullBehavior = false;
    // Entry n at n - First...Code; nil entries accept the token unchecked.
    std::array<TBVXValidateHandler, LastValidatedFunctionCode - FirstValidatedFunctionCode + 1>
        FunctionHandlers{};
    std::array<TBVXValidateHandler, LastValidatedStatementCode - FirstValidatedStatementCode + 1>
        StatementHandlers{};
    std::array<TBVXValidateHandler, LastValidatedProceduralCode - FirstValidatedProceduralCode + 1>
        ProceduralHandlers{};
    // The per-kind step of ValidateToken, entry n for kind n.
    std::array<TBVXValidateHandler, LastValidatedKind + 1> KindHandlers{};
    int32_t ExpectedDataType = 0;  // 0: any type
    int32_t ExpectedSubType = 0;
    bool InCondition = false;
    // ccIn, ccOut or ccInOut.
    uint8_t ParameterDirection = CodeByte(ClauseCode::ccIn);
    // While INSERT or UPDATE checks the values it stores, a type error of
    // CheckAssignable names the column that refuses the value.
    bool NamingStoredColumn = false;
    int32_t NextParameterNumber = 1;

    // ---- virtual operations, in slot order ----
    // Forwards to the compiled expression's HasTextIndex.
    virtual bool HasTextIndex(const TBVXExprToken* Column);

    // ---- the validation run ----
    // Expression := AExpression, ParameterDirection 165,
    // NextParameterNumber 1, InCondition false. The expected type is left
    // alone: the caller sets it after this call.
    void BeginValidate(TBVXCompiledExpr* AExpression);
    // Validates Expression's tree; raises on the first error.
    void Validate();
    // After a failed validation: gives back the databases and objects that
    // binding entered (LeaveObjectDatabase, LeaveDatabase).
    void ReleaseBindings();

    // ---- dispatch ----
    // Validates and types one token and, through it, its subtree.
    void ValidateToken(TBVXExprToken* Token);
    // tkFunctionCall: the function handler of its Code, then NoticeFunctionCall.
    void ValidateFunctionCall(TBVXExprToken* Token);
    // tkStatement: the statement handler of its Code.
    void ValidateStatement(TBVXExprToken* Token);
    // tkProceduralStatement: the procedural handler of its Code.
    void ValidateProceduralStatement(TBVXExprToken* Token);

    // Handler tables: getters answer nil outside their range or where
    // nothing is registered; setters raise (plain exception) outside it.
    TBVXValidateHandler FunctionHandler(uint8_t Code) const;
    void SetFunctionHandler(uint8_t Code, TBVXValidateHandler Handler);
    TBVXValidateHandler StatementHandler(uint8_t Code) const;
    void SetStatementHandler(uint8_t Code, TBVXValidateHandler Handler);
    TBVXValidateHandler ProceduralHandler(uint8_t Code) const;
    void SetProceduralHandler(uint8_t Code, TBVXValidateHandler Handler);
    TBVXValidateHandler KindHandler(TokenKind Kind) const;
    void SetKindHandler(TokenKind Kind, TBVXValidateHandler Handler);

    // Registration, one member per source file, each implemented in (and
    // registering only the handlers of) its own file.
    void InitBindingHandlers();         // binding.cpp
    void InitTypingHandlers();          // typing.cpp
    void InitFunctionTypingHandlers();  // functyping.cpp

    // ---- checks and messages ----
    // Passes when DataType is in Sets.Types and SubType in Sets.SubTypes;
    // else RaiseExpectedTypes.
    void CheckType(TBVXExprToken* Token, const TBVXByteSet& TypeSet, const TBVXByteSet& SubTypeSet);
    void CheckType(TBVXExprToken* Token, const TBVXTypeSets& Sets);
    // Passes when the token's Kind is in Kinds; else RaiseExpectedKinds.
    void RequireKinds(TBVXExprToken* Token, const std::vector<TokenKind>& Kinds);
    // "Expected %s but instead found %s" at the token's first position.
    [[noreturn]] void RaiseExpected(TBVXExprToken* Token, const std::string& Expected);
    [[noreturn]] void RaiseExpectedTypes(TBVXExprToken* Token, const TBVXByteSet& TypeSet,
                                         const TBVXByteSet& SubTypeSet);
    [[noreturn]] void RaiseExpectedKinds(TBVXExprToken* Token, const std::vector<TokenKind>& Kinds);
    // "Invalid expression %s found, %s" at the token's first position.
    [[noreturn]] void RaiseInvalid(TBVXExprToken* Token, const std::string& Reason);
    // "Date or Timestamp expression", "Char, GUID, or VarChar expression".
    static std::string DescribeTypes(const TBVXByteSet& TypeSet, const TBVXByteSet& SubTypeSet);
    // "array variable name, array variable element name, or variable name
    // expression".
    static std::string DescribeKinds(const std::vector<TokenKind>& Kinds);
    // The SQL text of the token's subtree, as messages quote it.
    std::string TokenText(TBVXExprToken* Token);

    // ---- releasing bindings ----
    // Walks Token's subtree and hands every token that binding may have
    // entered a database for (table references, user function calls, called
    // procedures, USE) back to LeaveObjectDatabase or LeaveDatabase.
    void ReleaseTokenBindings(TBVXExprToken* Token);

    // ==================================================================
    // Name resolution and binding (binding.cpp)
    // ==================================================================
    // Binds a column reference to a FROM table of the enclosing queries.
    void ResolveColumn(TBVXExprToken* Column);
    // Final binding of a name token through the expression's BindToken.
    void BindName(TBVXExprToken* Token, TokenKind Kind);
    // Answer whether the token was bound; MustExist raises instead of
    // answering false.
    bool BindVariable(TBVXExprToken* Token, bool MustExist);
    bool BindRoutineParameter(TBVXExprToken* Token, bool MustExist);
    void BindCursor(TBVXExprToken* Token);
    void BindStatement(TBVXExprToken* Token);
    void BindLabel(TBVXExprToken* Token);
    void BindDynamicParameter(TBVXExprToken* Token);
    // Binds the COLLATE items of a reference and takes an explicit COLLATE
    // clause's collation.
    void BindCollateItems(TBVXExprToken* Token);
    // Kind handlers: 2 and 58, 3, 13, 18, 22, 35, 48.
    void ValidateVariableReference(TBVXExprToken* Token);
    void ValidateArrayElementReference(TBVXExprToken* Token);
    void ValidateColumnReference(TBVXExprToken* Token);
    void ValidateCursorReference(TBVXExprToken* Token);
    void ValidateDynamicParameterReference(TBVXExprToken* Token);
    void ValidateParameterReference(TBVXExprToken* Token);
    void ValidateStatementReference(TBVXExprToken* Token);
    // Function handler of fcUserFunction (user-defined function call);
    // NoticeFunctionCall follows in ValidateFunctionCall.
    void ValidateUserFunctionCall(TBVXExprToken* Token);

    // ==================================================================
    // Type inference and type compatibility (typing.cpp)
    // ==================================================================
    // Operand rules of one binary operator (operator code, the result type
    // and subtype the parser gave an operator 16).
    void CheckBinaryOperands(uint8_t Operator, int32_t AResultType, TBVXExprToken* Left,
                             TBVXExprToken* Right, int32_t AResultSubType);
    // The result tables.
    int32_t ResultType(uint8_t Operator, int32_t LeftType, int32_t LeftSubType, int32_t RightType,
                       int32_t RightSubType);
    int32_t ResultSubType(uint8_t Operator, int32_t LeftType, int32_t LeftSubType,
                          int32_t RightType, int32_t RightSubType);
    int32_t ResultCollation(uint8_t Operator, TBVXExprToken* Left, TBVXExprToken* Right);
    // The sets Value must satisfy to be assigned to or compared with a
    // target of TargetType and TargetSubType.
    TBVXTypeSets AssignableTypes(TBVXExprToken* Value, int32_t TargetType, int32_t TargetSubType);
    void CheckAssignable(TBVXExprToken* Value, TBVXExprToken* Target);
    void CheckCast(TBVXExprToken* Value, TBVXExprToken* Target);
    // Common type of Token.Items[First..], given to Token.
    void ResolveAlternatives(TBVXExprToken* Token, int32_t First);
    void WidenType(TBVXExprToken* Result, TBVXExprToken* Alternative);
    // Checks a written data type (CAST target, declaration, RETURNS).
    void ValidateTypeSpec(TBVXExprToken* TypeToken);
    // Operand checks: "row values not allowed", "array references not
    // allowed".
    void CheckNoRowValue(TBVXExprToken* Token);
    void CheckNoArrayReference(TBVXExprToken* Token);
    // ValidateToken, then both operand checks: the step every built-in
    // function argument goes through.
    void ValidateArgument(TBVXExprToken* Argument);
    // A row value: tkRowValue, or a query with more than one visible column;
    // its member count.
    bool IsRowValue(const TBVXExprToken* Token) const;
    int32_t RowValueCount(const TBVXExprToken* Token) const;
    // "?" typing: the marker's definition copies Model's type (a variable
    // Char or Byte without length) and the marker the definition's; the
    // default form gives the definition DataType (Char with Length 0).
    void InferParameterType(TBVXExprToken* Marker, TBVXExprToken* Model);
    void SetParameterType(TBVXExprToken* Marker, int32_t DataType);
    // Kind handlers: 6, 54, 24, 14, 42.
    void ValidateBinaryOperator(TBVXExprToken* Token);
    void ValidateUnaryOperator(TBVXExprToken* Token);
    void ValidateExtendedOperator(TBVXExprToken* Token);
    void ValidateConstant(TBVXExprToken* Token);
    void ValidateRowValue(TBVXExprToken* Token);
    // Function handler of fcCast.
    void ValidateCastFunction(TBVXExprToken* Token);

    // ==================================================================
    // Built-in function typing (functyping.cpp)
    // ==================================================================
    // Function handlers, by code.
    void ValidateAbsFunction(TBVXExprToken* Token);  // 18
    // 19-21, 34, 35, 45, 50, 71, 72, 83, 94, 95, 100
    void ValidateFloatFunction(TBVXExprToken* Token);
    void ValidateFloatPairFunction(TBVXExprToken* Token);      // 22, 81
    void ValidateAvgFunction(TBVXExprToken* Token);            // 23
    void ValidateCursorFunction(TBVXExprToken* Token);         // 24, 31, 46, 89, 92
    void ValidateCardinalityFunction(TBVXExprToken* Token);    // 25
    void ValidateCaseConditions(TBVXExprToken* Token);         // 26
    void ValidateCaseResults(TBVXExprToken* Token);            // 27
    void ValidateCeilingFunction(TBVXExprToken* Token);        // 29, 62
    void ValidateCoalesceFunction(TBVXExprToken* Token);       // 30
    void ValidateColumnNameFunction(TBVXExprToken* Token);     // 32
    void ValidateConcatFunction(TBVXExprToken* Token);         // 33
    void ValidateCountFunction(TBVXExprToken* Token);          // 36
    void ValidateExistsFunction(TBVXExprToken* Token);         // 49
    void ValidateExtractFunction(TBVXExprToken* Token);        // 52-61
    void ValidateCaseFunction(TBVXExprToken* Token);           // 63
    void ValidateIfNullFunction(TBVXExprToken* Token);         // 64
    void ValidateIfFunction(TBVXExprToken* Token);             // 65
    void ValidateInTransactionFunction(TBVXExprToken* Token);  // 66
    void ValidateLeftRightFunction(TBVXExprToken* Token);      // 67, 87
    void ValidateLengthFunction(TBVXExprToken* Token);         // 68
    void ValidateListFunction(TBVXExprToken* Token);           // 69
    void ValidateCaseMappingFunction(TBVXExprToken* Token);    // 73, 107
    void ValidateMinMaxFunction(TBVXExprToken* Token);         // 74, 75
    void ValidateNullIfFunction(TBVXExprToken* Token);         // 76
    void ValidatePositionFunction(TBVXExprToken* Token);       // 77, 80
    void ValidatePiFunction(TBVXExprToken* Token);             // 79
    void ValidateQuotedStrFunction(TBVXExprToken* Token);      // 82
    void ValidateRandFunction(TBVXExprToken* Token);           // 84
    void ValidateRepeatFunction(TBVXExprToken* Token);         // 85
    void ValidateReplaceFunction(TBVXExprToken* Token);        // 86
    void ValidateRoundFunction(TBVXExprToken* Token);          // 88, 105
    void ValidateRowsAffectedFunction(TBVXExprToken* Token);   // 90
    void ValidateSumFunction(TBVXExprToken* Token);            // 91, 98
    void ValidateSignFunction(TBVXExprToken* Token);           // 93
    void ValidateStdDevFunction(TBVXExprToken* Token);         // 96
    void ValidateSubstringFunction(TBVXExprToken* Token);      // 97
    void ValidateSumOfSquaresFunction(TBVXExprToken* Token);   // 99
    void ValidateTrimFunction(TBVXExprToken* Token);           // 101-104
    // Function argument Index of Token: ValidateArgument, the "?" default
    // DataType (0: none), then CheckType against Sets.
    void CheckFunctionArgument(TBVXExprToken* Token, int32_t Index, const TBVXTypeSets& Sets,
                               int32_t DefaultType);

    // ==================================================================
    // Name resolution and binding, further members (binding.cpp)
    // ==================================================================
    // CALL: the routine call rules for the called procedure token (tkProcedureCall),
    // then NoticeProcedureCall.
    void ValidateProcedureCall(TBVXExprToken* Call);
    // A FROM table at its 0-based Position: Index, EnterObjectDatabase,
    // BindName (51), NoticeTableReference. A derived table's query is
    // validated by the caller first.
    void BindFromTable(TBVXExprToken* Table, int32_t Position);
    // The target table of INSERT, UPDATE and DELETE: EnterObjectDatabase,
    // BindName (51).
    void BindTargetTable(TBVXExprToken* Table);
    // After a query's FROM tables are bound: aliases must be valid object
    // names and correlation names must not repeat.
    void CheckCorrelationNames(TBVXExprToken* Query);

    // ==================================================================
    // Query and clause rules (queryrules.cpp)
    // ==================================================================
    // Registers ValidateQuery for tkQuery and the condition rewrite of
    // column references.
    void InitQueryRuleHandlers();
    // tkQuery and the entry for every query: a SELECT or TABLE statement, a
    // sub-query, a derived table, INSERT ... SELECT, CREATE TABLE ... AS and
    // a view's query. Binds and numbers the FROM tables, validates every
    // clause and leaves the query in the optimiser's form.
    void ValidateQuery(TBVXExprToken* Query);
    // One search condition: validated with InCondition true (restored, also
    // on error), checked Boolean and NOT pushed down. Answers the node that
    // takes Condition's place: the caller stores it back.
    TBVXExprToken* ValidateSearchCondition(TBVXExprToken* Condition);
    // Validates every condition of a WHERE holder (nil: nothing) through
    // ValidateSearchCondition, storing each result back.
    void ValidateWhereConditions(TBVXExprToken* Where);
    // Moves the conditions of Query's WHERE holder (kQueryWhere) that concern one
    // table into that table's condition list.
    void DistributeWhere(TBVXExprToken* Query);
    // Moves single-table ON conditions to the condition lists of their
    // tables; joins left without conditions are dropped or become comma
    // joins.
    void DistributeJoinConditions(TBVXExprToken* Query);
    // Moves Condition (already detached) to the table it concerns, or back
    // into WHERE; answers false when the condition stays where it is (the
    // caller keeps it). FromWhere: a WHERE condition; otherwise an ON
    // condition of Join.
    bool AttachCondition(TBVXExprToken* Query, TBVXExprToken* Condition, bool FromWhere,
                         TBVXExprToken* Join);
    // A Boolean or integer token standing directly as a search condition
    // becomes "token = TRUE" (in place).
    void WrapAsTrueComparison(TBVXExprToken* Token);
    // A select column's name when it has no Alias, made unique in its list.
    void DefaultColumnName(TBVXExprToken* Query, TBVXExprToken* Column);
    // Binds Expression (an ORDER BY or GROUP BY item, or a column beside an
    // aggregate) to a select column of Query, appending a hidden one when
    // none matches; answers the select column.
    TBVXExprToken* BindToSelectColumn(TBVXExprToken* Query, TBVXExprToken* Expression,
                                      bool KeepFound, bool NoLOBCheck, bool ByAlias);
    TBVXExprToken* AddHiddenSelectColumn(TBVXExprToken* Query, TBVXExprToken* Expression);
    // The visible select column that an ORDER BY item written as an unsigned
    // integer numbers (from 1); nil when the item is something else. A
    // number outside the visible columns raises Invalid.
    TBVXExprToken* NumberedSelectColumn(TBVXExprToken* Query, TBVXExprToken* Expression);
    // Turns Expression into a reference to the select column Column.
    void ReferToSelectColumn(TBVXExprToken* Expression, TBVXExprToken* Column, bool NoLOBCheck);
    bool SameExpression(const TBVXExprToken* A, const TBVXExprToken* B) const;
    // Aggregate rules over one expression of Query's select list or HAVING.
    void PlanAggregates(TBVXExprToken* Query, TBVXExprToken* Expression, bool InsideAggregate);
    // tkColumnReference and tkFunctionCall steps: the binding or function step, then the
    // condition rewrite of a column reference or a "condition" function.
    void ValidateConditionColumnReference(TBVXExprToken* Token);
    void ValidateConditionFunctionCall(TBVXExprToken* Token);
    // ==================================================================
    // Statement and procedural rules (stmtrules.cpp)
    // ==================================================================
    // Registers the statement and procedural handlers.
    void InitStatementRuleHandlers();
    // A routine token (function, job, procedure, script, trigger): parameter
    // and result types, duplicate parameters, the body, the RETURN type.
    void ValidateRoutine(TBVXExprToken* Routine);
    // Declarations, statement list, RETURN and FINALLY or EXCEPTION section.
    void ValidateBlock(TBVXExprToken* Block);
    // Types the DECLARE list of Block and refuses duplicate declarations.
    void ValidateDeclarations(TBVXExprToken* Block);
    // The target of SET and FETCH: its kind, an INPUT parameter, a trigger
    // row's column, whole-array assignments. Value may be nil.
    void CheckAssignTarget(TBVXExprToken* Target, TBVXExprToken* Value);
    // Constant clauses (nil passes, except for CheckConstant).
    void CheckConstant(TBVXExprToken* Token);
    void CheckConstantText(TBVXExprToken* Token);
    void CheckConstantInteger(TBVXExprToken* Token);
    void CheckConstantNumeric(TBVXExprToken* Token);
    void CheckConstantDate(TBVXExprToken* Token);
    void CheckConstantTime(TBVXExprToken* Token);
    // A constant text that must not be empty (Reason otherwise).
    void CheckNonEmptyText(TBVXExprToken* Token, const char* Reason);
    // ERROR CODE (constant integer, at least 10000) and MESSAGE (text).
    void CheckErrorClause(TBVXExprToken* Clause);
    // Validated, then text (Char or CLOB).
    void ValidateTextExpression(TBVXExprToken* Token);
    // Statement handlers.
    void ValidateInsertStatement(TBVXExprToken* Token);        // 229
    void ValidateUpdateStatement(TBVXExprToken* Token);        // 248
    void ValidateDeleteStatement(TBVXExprToken* Token);        // 216
    void ValidateDefinitionStatement(TBVXExprToken* Token);    // 211, 215
    void ValidateBackupStatement(TBVXExprToken* Token);        // 212, 243
    void ValidateMigrateStatement(TBVXExprToken* Token);       // 231
    void ValidateImportExportStatement(TBVXExprToken* Token);  // 223, 228
    void ValidateSessionStatement(TBVXExprToken* Token);       // 219, 234, 238
    // The WHERE holder of an UPDATE or DELETE query: validated, distributed.
    void ValidateDmlCondition(TBVXExprToken* Query);
    void ValidateTableDefinition(TBVXExprToken* Token);
    void ValidateColumnDefinition(TBVXExprToken* Column);
    void ValidateConstraintDefinition(TBVXExprToken* Constraint);
    // Procedural handlers.
    void ValidateCallStatement(TBVXExprToken* Token);              // 179
    void ValidateBranchStatement(TBVXExprToken* Token);            // 180, 189
    void ValidateNameStatement(TBVXExprToken* Token);              // 181, 184, 197, 207
    void ValidateOpenStatement(TBVXExprToken* Token);              // 185, 194
    void ValidateExecuteImmediateStatement(TBVXExprToken* Token);  // 186
    void ValidateFetchStatement(TBVXExprToken* Token);             // 187
    void ValidateCursorInsertStatement(TBVXExprToken* Token);      // 190
    void ValidateLoopStatement(TBVXExprToken* Token);              // 193
    void ValidatePrepareStatement(TBVXExprToken* Token);           // 195
    void ValidateRaiseStatement(TBVXExprToken* Token);             // 196
    void ValidateRepeatStatement(TBVXExprToken* Token);            // 198
    void ValidateReturnStatement(TBVXExprToken* Token);            // 200
    void ValidateSetStatement(TBVXExprToken* Token);               // 202
    void ValidateMessageStatement(TBVXExprToken* Token);           // 203, 205
    void ValidateProgressStatement(TBVXExprToken* Token);          // 204
    void ValidateStartTransactionStatement(TBVXExprToken* Token);  // 206
    void ValidateCursorUpdateStatement(TBVXExprToken* Token);      // 208
    void ValidateUseStatement(TBVXExprToken* Token);               // 209
    void ValidateWhileStatement(TBVXExprToken* Token);             // 210
};

}  // namespace dbengine
