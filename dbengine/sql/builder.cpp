// The SQL text builder: token heads, literals, expressions, queries with
// their FROM forest and clauses, and the data-manipulation statements.
#include "dbengine/sql/builder.h"

#include <iterator>

#include "dbengine/catalog/datatypes.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/jointree.h"
#include "dbengine/sql/scananalysis.h"

namespace dbengine {
namespace {

using K = TokenKind;

// Restores a Boolean flag when the writing of a subtree is done.
class TFlagRestorer {
  public:
    explicit TFlagRestorer(bool& Flag) : FFlag(Flag), FSaved(Flag) {}
    TFlagRestorer(const TFlagRestorer&) = delete;
    TFlagRestorer& operator=(const TFlagRestorer&) = delete;
    ~TFlagRestorer() { FFlag = FSaved; }

  private:
    bool& FFlag;
    bool FSaved;
};

bool HasItems(const TBVXExprToken* Token) {
    if (!Token) return false;
    for (int32_t i = 0; i < Token->Count; ++i)
        if (Token->Items[static_cast<size_t>(i)]) return true;
    return false;
}

// Names of the built-in functions by code; nil for codes without one (the
// CASE lists, the user function, and EXTRACT and TRIM before the parser
// chose their form).
const char* FunctionName(uint8_t Code) {
    using F = SQLFunctionCode;
    struct Entry {
        F code;
        const char* name;
    };
    static constexpr Entry kNames[] = {
        {F::fcAborted, "ABORTED"},
        {F::fcAbs, "ABS"},
        {F::fcAcos, "ACOS"},
        {F::fcAsin, "ASIN"},
        {F::fcAtan, "ATAN"},
        {F::fcAtan2, "ATAN2"},
        {F::fcAvg, "AVG"},
        {F::fcBof, "BOF"},
        {F::fcCardinality, "CARDINALITY"},
        {F::fcCast, "CAST"},
        {F::fcCeiling, "CEILING"},
        {F::fcCoalesce, "COALESCE"},
        {F::fcColumnCount, "COLUMNCOUNT"},
        {F::fcColumnName, "COLUMNNAME"},
        {F::fcConcat, "CONCAT"},
        {F::fcCos, "COS"},
        {F::fcCot, "COT"},
        {F::fcCount, "COUNT"},
        {F::fcCurrentComputer, "CURRENT_COMPUTER"},
        {F::fcCurrentDatabase, "CURRENT_DATABASE"},
        {F::fcCurrentDate, "CURRENT_DATE"},
        {F::fcCurrentGuid, "CURRENT_GUID"},
        {F::fcCurrentTime, "CURRENT_TIME"},
        {F::fcCurrentTimestamp, "CURRENT_TIMESTAMP"},
        {F::fcCurrentUser, "CURRENT_USER"},
        {F::fcCurrentVersion, "CURRENT_VERSION"},
        {F::fcDegrees, "DEGREES"},
        {F::fcEof, "EOF"},
        {F::fcErrorCode, "ERRORCODE"},
        {F::fcErrorMsg, "ERRORMSG"},
        {F::fcExists, "EXISTS"},
        {F::fcExp, "EXP"},
        {F::fcExtractDay, "EXTRACT"},
        {F::fcExtractDayOfWeek, "EXTRACT"},
        {F::fcExtractDayOfYear, "EXTRACT"},
        {F::fcExtractHour, "EXTRACT"},
        {F::fcExtractMinute, "EXTRACT"},
        {F::fcExtractMonth, "EXTRACT"},
        {F::fcExtractMSecond, "EXTRACT"},
        {F::fcExtractSecond, "EXTRACT"},
        {F::fcExtractWeek, "EXTRACT"},
        {F::fcExtractYear, "EXTRACT"},
        {F::fcFloor, "FLOOR"},
        {F::fcCase, "CASE"},
        {F::fcIfNull, "IFNULL"},
        {F::fcIf, "IF"},
        {F::fcInTransaction, "INTRANSACTION"},
        {F::fcLeft, "LEFT"},
        {F::fcLength, "LENGTH"},
        {F::fcList, "LIST"},
        {F::fcLoadingUpdates, "LOADINGUPDATES"},
        {F::fcLn, "LOG"},
        {F::fcLog10, "LOG10"},
        {F::fcLower, "LOWER"},
        {F::fcMax, "MAX"},
        {F::fcMin, "MIN"},
        {F::fcNullIf, "NULLIF"},
        {F::fcOccurs, "OCCURS"},
        {F::fcOperation, "OPERATION"},
        {F::fcPi, "PI"},
        {F::fcPosition, "POS"},
        {F::fcPower, "POWER"},
        {F::fcQuotedStr, "QUOTEDSTR"},
        {F::fcRadians, "RADIANS"},
        {F::fcRand, "RAND"},
        {F::fcRepeat, "REPEAT"},
        {F::fcReplace, "REPLACE"},
        {F::fcRight, "RIGHT"},
        {F::fcRound, "ROUND"},
        {F::fcRowCount, "ROWCOUNT"},
        {F::fcRowsAffected, "ROWSAFFECTED"},
        {F::fcRunSum, "RUNSUM"},
        {F::fcSensitive, "SENSITIVE"},
        {F::fcSign, "SIGN"},
        {F::fcSin, "SIN"},
        {F::fcSqrt, "SQRT"},
        {F::fcStdDev, "STDDEV"},
        {F::fcSubstring, "SUBSTRING"},
        {F::fcSum, "SUM"},
        {F::fcSumSquare, "SUMSQUARE"},
        {F::fcTan, "TAN"},
        {F::fcAllTrim, "TRIM"},
        {F::fcLTrim, "TRIM"},
        {F::fcRTrim, "TRIM"},
        {F::fcTruncate, "TRUNCATE"},
        {F::fcUpper, "UPPER"},
    };
    for (const Entry& e : kNames)
        if (CodeByte(e.code) == Code) return e.name;
    return nullptr;
}

// The part word of EXTRACT by code, fcExtractDay to fcExtractYear.
const char* ExtractPartWord(uint8_t Code) {
    static const char* const kParts[] = {"DAY",   "DAYOFWEEK", "DAYOFYEAR", "HOUR", "MINUTE",
                                         "MONTH", "MSECOND",   "SECOND",    "WEEK", "YEAR"};
    static_assert(std::size(kParts) == CodeByte(SQLFunctionCode::fcExtractYear) -
                                           CodeByte(SQLFunctionCode::fcExtractDay) + 1);
    return kParts[Code - CodeByte(SQLFunctionCode::fcExtractDay)];
}

const char* BinaryOperatorWord(uint8_t Code) {
    using O = OperatorCode;
    switch (static_cast<O>(Code)) {
        case O::opAdd:
            return "+";
        case O::opAnd:
            return "AND";
        case O::opDivide:
            return "/";
        case O::opEqual:
            return "=";
        case O::opGreaterOrEqual:
            return ">=";
        case O::opGreater:
            return ">";
        case O::opLessOrEqual:
            return "<=";
        case O::opLess:
            return "<";
        case O::opMod:
            return "MOD";
        case O::opMultiply:
            return "*";
        case O::opNotEqual:
            return "<>";
        case O::opOr:
            return "OR";
        case O::opSubtract:
        case O::opIntervalSubtract:
            return "-";
        default:
            return "";
    }
}

const char* ExtendedOperatorWords(uint8_t Code) {
    using O = OperatorCode;
    switch (static_cast<O>(Code)) {
        case O::opBetween:
            return "BETWEEN";
        case O::opContains:
            return "CONTAINS";
        case O::opIn:
            return "IN";
        case O::opIsNotNull:
            return "IS NOT NULL";
        case O::opIsNull:
            return "IS NULL";
        case O::opLike:
            return "LIKE";
        case O::opNotBetween:
            return "NOT BETWEEN";
        case O::opDoesNotContain:
            return "DOES NOT CONTAIN";
        case O::opNotIn:
            return "NOT IN";
        case O::opNotLike:
            return "NOT LIKE";
        default:
            return "";
    }
}

const char* SetOperationWords(uint8_t Code) {
    using C = ClauseCode;
    switch (static_cast<C>(Code)) {
        case C::ccExcept:
            return "EXCEPT";
        case C::ccExceptAll:
            return "EXCEPT ALL";
        case C::ccIntersect:
            return "INTERSECT";
        case C::ccIntersectAll:
            return "INTERSECT ALL";
        case C::ccUnion:
            return "UNION";
        case C::ccUnionAll:
            return "UNION ALL";
        default:
            return nullptr;
    }
}

const char* JoinWords(uint8_t Code) {
    using C = ClauseCode;
    switch (static_cast<C>(Code)) {
        case C::ccInnerJoin:
            return "INNER JOIN";
        case C::ccLeftOuterJoin:
            return "LEFT OUTER JOIN";
        case C::ccRightOuterJoin:
            return "RIGHT OUTER JOIN";
        default:
            return "";
    }
}

constexpr uint8_t kCommaJoin = CodeByte(ClauseCode::ccCommaJoin);
constexpr uint8_t kLeftOuterJoin = CodeByte(ClauseCode::ccLeftOuterJoin);
constexpr uint8_t kDefaultBranch = CodeByte(ClauseCode::ccDefault);

// Whether Table is the target of a join in FromList whose code is a comma
// join (Comma) or any other join (not Comma).
bool IsJoinTarget(const TBVXExprToken* FromList, const TBVXExprToken* Table, bool Comma) {
    if (!FromList) return false;
    for (int32_t i = 0; i < FromList->Count; ++i) {
        const TBVXExprToken* joins = JoinList(ItemAt(FromList, i));
        if (!joins) continue;
        for (int32_t j = 0; j < joins->Count; ++j) {
            const TBVXExprToken* join = ItemAt(joins, j);
            if (join && join->Target == Table && (join->Code == kCommaJoin) == Comma) return true;
        }
    }
    return false;
}

// Whether Table's join list holds a join that is not a comma join.
bool HasJoins(const TBVXExprToken* Table) {
    const TBVXExprToken* joins = JoinList(Table);
    if (!joins) return false;
    for (int32_t j = 0; j < joins->Count; ++j) {
        const TBVXExprToken* join = ItemAt(joins, j);
        if (join && join->Code != kCommaJoin) return true;
    }
    return false;
}

}  // namespace

const TBVXExprBuilder::ClassRef& TBVXExprBuilder::ClassType() {
    static const ClassRef ref("TBVXExprBuilder", nullptr,
                              platform::MakeFactory<TBVXExprBuilder, TBVXExprBuilder>());
    return ref;
}

TBVXExprBuilder::TBVXExprBuilder() : StringBuilder(std::make_unique<TBVXStringBuilder>()) {}

TBVXExprBuilder::~TBVXExprBuilder() = default;

void TBVXExprBuilder::GetText(std::string& Text) {
    Text = StringBuilder->GetText();
}

void TBVXExprBuilder::Clear() {
    StringBuilder->SetLength(0);
}

void TBVXExprBuilder::Append(std::string_view Text) {
    StringBuilder->Append(Text);
}

void TBVXExprBuilder::Newline() {
    Append(LineBreaks ? "\r\n" : " ");
    for (int32_t i = 0; i <= IndentLevel; ++i) Append("   ");
}

// The wildcard stays bare: in double quotes it would name a column "*".
void TBVXExprBuilder::WriteQuotedName(const std::string& Name) {
    if (Name == "*") {
        Append(Name);
        return;
    }
    Append("\"");
    Append(Name);
    Append("\"");
}

// Item is a COLLATE clause holding the collation, or the collation itself.
void TBVXExprBuilder::WriteCollateClause(const TBVXExprToken* Item) {
    if (!Item) return;
    const TBVXExprToken* collation =
        Item->Kind == K::tkClause ? ItemAt(Item, kClauseContent) : Item;
    Append(" COLLATE ");
    WriteTokenHead(collation);
}

void TBVXExprBuilder::WriteLiteral(const std::string& Text, int32_t DataType, int32_t SubType) {
    switch (static_cast<uint32_t>(DataType)) {
        case DATATYPE_LOB:
            if (SubType == SUBTYPE_CLOB) {
                Append("'");
                Append(DoubleChar('\'', Text));
                Append("'");
            } else if (SubType == SUBTYPE_VARIABLE) {
                Append("X'");
                Append(Text);
                Append("'");
            } else {
                Append(Text);
            }
            break;
        case DATATYPE_CHAR:
            Append("'");
            Append(DoubleChar('\'', Text));
            Append("'");
            break;
        case DATATYPE_BYTE:
            Append("X'");
            Append(Text);
            Append("'");
            break;
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_TIMESTAMP:
            Append(DataType == static_cast<int32_t>(DATATYPE_DATE)   ? "DATE '"
                   : DataType == static_cast<int32_t>(DATATYPE_TIME) ? "TIME '"
                                                                     : "TIMESTAMP '");
            Append(Text);
            Append("'");
            break;
        case DATATYPE_YEARMONTH:
        case DATATYPE_DAYTIME: {
            Append("INTERVAL '");
            Append(Text);
            Append("'");
            const std::string qualifier = GetIntervalQualifierText(DataType, SubType);
            if (!qualifier.empty()) {
                Append(" ");
                Append(qualifier);
            }
            break;
        }
        default:
            Append(Text);
            break;
    }
}

void TBVXExprBuilder::WriteTypeDefinition(const TBVXExprToken* Token) {
    if (!Token) return;
    Append(GetDataTypeDefinition(Token->DataType, Token->SubType, Token->Length, Token->Scale));
    const bool characters =
        Token->DataType == static_cast<int32_t>(DATATYPE_CHAR) ||
        (Token->DataType == static_cast<int32_t>(DATATYPE_LOB) && Token->SubType == SUBTYPE_CLOB);
    if (characters) WriteCollateClause(ItemAt(Token, kTypeCollation));
}

void TBVXExprBuilder::WriteTokenHead(const TBVXExprToken* Token) {
    if (!Token) return;
    switch (Token->Kind) {
        case K::tkNone:
        case K::tkColumnReference:
        case K::tkOtherTableColumnReference:
        case K::tkRowColumnReference:
        case K::tkTableReference:
            if (Token->Code == CodeByte(ClauseCode::ccDerivedTable)) {
                IndentLevel = -1;
                Append("(");
                BuildQuery(ItemAt(Token, kTableDerivedQuery), true);
                Append(")");
            } else {
                if (!Token->DatabaseName.empty()) {
                    WriteQuotedName(Token->DatabaseName);
                    Append(".");
                }
                if (!Token->QualifierName.empty()) {
                    WriteQuotedName(Token->QualifierName);
                    Append(".");
                }
                WriteQuotedName(Token->Name);
            }
            if (Token->Kind == K::tkTableReference && !Token->Alias.empty()) {
                Append(" AS ");
                WriteQuotedName(Token->Alias);
            }
            if (Token->Kind == K::tkColumnReference) {
                if (const TBVXExprToken* subscript = ItemAt(Token, kReferenceSubscript)) {
                    Append(" [");
                    BuildExpression(subscript->Kind == K::tkClause
                                        ? ItemAt(subscript, kClauseContent)
                                        : subscript);
                    Append("]");
                }
                WriteCollateClause(ItemAt(Token, kCollateItem));
            }
            break;
        case K::tkArray:
            Append(Token->Name);
            Append(" [");
            Append(std::to_string(Token->Count));
            Append("]");
            break;
        case K::tkArrayReference:
        case K::tkParameterReference:
        case K::tkVariableReference:
            Append(Token->Name);
            WriteCollateClause(ItemAt(Token, kCollateItem));
            break;
        case K::tkArrayElementReference: {
            Append(Token->Name);
            Append(" [");
            const TBVXExprToken* subscript = ItemAt(Token, kReferenceSubscript);
            BuildExpression(subscript && subscript->Kind == K::tkClause
                                ? ItemAt(subscript, kClauseContent)
                                : subscript);
            Append("]");
            WriteCollateClause(ItemAt(Token, kCollateItem));
            break;
        }
        case K::tkAuthorizationName:
        case K::tkBackupName:
        case K::tkCollation:
        case K::tkColumn:
        case K::tkConstraint:
        case K::tkDatabase:
        case K::tkFunction:
        case K::tkIndex:
        case K::tkJob:
        case K::tkMigrator:
        case K::tkModule:
        case K::tkProcedure:
        case K::tkRole:
        case K::tkTable:
        case K::tkTextFilter:
        case K::tkUser:
        case K::tkWordGenerator:
            WriteQuotedName(Token->Name);
            break;
        case K::tkBinaryOperator:
            Append(BinaryOperatorWord(Token->Code));
            break;
        case K::tkConstant:
            WriteLiteral(Token->Text, Token->DataType, Token->SubType);
            break;
        case K::tkCursorDeclaration:
        case K::tkCursorReference:
        case K::tkProcedureCall:
        case K::tkStatementDeclaration:
        case K::tkStatementReference:
        case K::tkParameter:
        case K::tkVariable:
            Append(Token->Name);
            break;
        case K::tkDynamicParameterReference: {
            // The evaluator keeps the value on the reference, or on the
            // declaration it is bound to.
            TBVXValue* value = Token->Value.get();
            if (!value && Token->Reference) value = Token->Reference->Value.get();
            if (ParamValues && value) {
                if (value->IsNull())
                    Append("NULL");
                else
                    WriteLiteral(value->GetAsString(), Token->DataType, Token->SubType);
            } else {
                Append("?");
            }
            break;
        }
        case K::tkExtendedOperator:
            Append(ExtendedOperatorWords(Token->Code));
            break;
        case K::tkFunctionCall:
            if (Token->Code == CodeByte(SQLFunctionCode::fcUserFunction)) {
                Append(Token->Name);
            } else if (const char* name = FunctionName(Token->Code)) {
                Append(name);
            }
            break;
        case K::tkQuery: {
            const TBVXExprToken* item = ItemAt(SelectList(Token), kFirstItem);
            if (item && !item->Text.empty())
                Append(item->Text);
            else
                BuildExpression(ItemAt(item, kSelectExpression));
            break;
        }
        case K::tkSelectItem:
            WriteQuotedName(Token->Alias);
            break;
        case K::tkSelectColumnReference: {
            // A group or sort item not bound yet holds its own expression.
            const TBVXExprToken* item = Token->Reference;
            if (item && item != Token && item->Kind == K::tkSelectItem)
                BuildExpression(ItemAt(item, kSelectExpression));
            else
                BuildExpression(ItemAt(Token, kSortExpression));
            break;
        }
        case K::tkUnaryOperator:
            if (Token->Code == CodeByte(OperatorCode::opNegate))
                Append("-");
            else if (Token->Code == CodeByte(OperatorCode::opNot))
                Append("NOT");
            break;
        default:
            // Kind 10 is never produced by the parser but is named like the
            // other object names.
            if (static_cast<uint8_t>(Token->Kind) == 10) WriteQuotedName(Token->Name);
            break;
    }
}

void TBVXExprBuilder::WriteItems(const TBVXExprToken* Token, int32_t First) {
    bool first = true;
    for (int32_t i = First; i < Token->Count; ++i) {
        const TBVXExprToken* item = ItemAt(Token, i);
        if (!item) continue;
        if (!first) Append(", ");
        BuildExpression(item);
        first = false;
    }
}

void TBVXExprBuilder::BuildExpression(const TBVXExprToken* Token) {
    if (!Token) return;
    const bool parenthesized = Token->Parenthesized && Token->Kind != K::tkQuery;
    if (parenthesized) Append("(");
    switch (Token->Kind) {
        case K::tkBinaryOperator:
            WriteBinaryOperator(Token, parenthesized);
            return;
        case K::tkExtendedOperator:
            WriteExtendedOperator(Token, parenthesized);
            return;
        case K::tkFunctionCall:
            WriteFunctionCall(Token);
            break;
        case K::tkQuery:
            IndentLevel = -1;
            BuildQuery(Token, true);
            break;
        case K::tkRowValue:
            Append("(");
            WriteItems(Token, kFirstItem);
            Append(")");
            break;
        case K::tkUnaryOperator:
            WriteTokenHead(Token);
            Append(" ");
            BuildExpression(Token->Left);
            break;
        default:
            WriteTokenHead(Token);
            break;
    }
    if (parenthesized) Append(")");
}

void TBVXExprBuilder::WriteBinaryOperator(const TBVXExprToken* Token, bool Parenthesized) {
    TFlagRestorer restoreLineBreaks(LineBreaks);
    if (Plan) LineBreaks = true;
    const uint8_t code = Token->Code;
    const bool andOr =
        code == CodeByte(OperatorCode::opAnd) || code == CodeByte(OperatorCode::opOr);
    if (andOr && Plan && !Token->ScanName.empty()) {
        // Scanned one way as a whole: the sides carry no layout of their own.
        {
            TFlagRestorer restorePlan(Plan);
            Plan = false;
            BuildExpression(Token->Left);
            Append(" ");
            WriteTokenHead(Token);
            Append(" ");
            BuildExpression(Token->Right);
        }
        if (Parenthesized) Append(")");
        Newline();
        Newline();
        WritePlanNote(Token);
    } else if (andOr && Plan) {
        BuildExpression(Token->Left);
        Newline();
        Newline();
        WriteTokenHead(Token);
        Newline();
        Newline();
        BuildExpression(Token->Right);
        if (Parenthesized) Append(")");
    } else if (code == CodeByte(OperatorCode::opIntervalSubtract)) {
        // The difference stands in parentheses before its qualifier.
        if (!Parenthesized) Append("(");
        BuildExpression(Token->Left);
        Append(" - ");
        BuildExpression(Token->Right);
        Append(")");
        const std::string qualifier = GetIntervalQualifierText(Token->DataType, Token->SubType);
        if (!qualifier.empty()) {
            Append(" ");
            Append(qualifier);
        }
    } else {
        BuildExpression(Token->Left);
        Append(" ");
        WriteTokenHead(Token);
        Append(" ");
        BuildExpression(Token->Right);
        if (Parenthesized) Append(")");
        if (Plan && IsComparisonOperatorCode(code)) {
            Newline();
            Newline();
            WritePlanNote(Token);
        }
    }
}

void TBVXExprBuilder::WriteExtendedOperator(const TBVXExprToken* Token, bool Parenthesized) {
    TFlagRestorer restoreLineBreaks(LineBreaks);
    if (Plan) LineBreaks = true;
    BuildExpression(ItemAt(Token, kPredicateValue));
    Append(" ");
    WriteTokenHead(Token);
    switch (static_cast<OperatorCode>(Token->Code)) {
        case OperatorCode::opBetween:
        case OperatorCode::opNotBetween:
            Append(" ");
            BuildExpression(ItemAt(Token, kBetweenLow));
            for (int32_t i = kBetweenHigh; i < Token->Count; ++i) {
                Append(" AND ");
                BuildExpression(ItemAt(Token, i));
            }
            break;
        case OperatorCode::opContains:
        case OperatorCode::opDoesNotContain:
            Append(" ");
            BuildExpression(ItemAt(Token, kContainsSearch));
            break;
        case OperatorCode::opIn:
        case OperatorCode::opNotIn:
            Append(" (");
            WriteItems(Token, kInFirstMember);
            Append(")");
            break;
        case OperatorCode::opLike:
        case OperatorCode::opNotLike:
            Append(" ");
            BuildExpression(ItemAt(Token, kLikePattern));
            if (const TBVXExprToken* escape = ItemAt(Token, kLikeEscape)) {
                Append(" ESCAPE ");
                BuildExpression(escape);
            }
            break;
        default:
            break;
    }
    if (Parenthesized) Append(")");
    if (Plan) {
        Newline();
        Newline();
        WritePlanNote(Token);
    }
}

// ---------------------------------------------------------------------------
// Plan annotations
// ---------------------------------------------------------------------------

namespace {

// The index hint of one condition scanned row by row on a column that an
// index would serve.
void AppendIndexHint(const TBVXExprToken* Token, std::string& Note) {
    if (!Token || Token->ScanKind != ScanKindRowScan || Token->HintColumn.empty()) return;
    Note += FormatText("Hint: Create index (%s) on column %s for possible better performance",
                       {Token->ScanName, Token->HintColumn});
}

}  // namespace

void TBVXExprBuilder::WritePlanNote(const TBVXExprToken* Token) {
    if (!Token || Token->ScanName.empty() || !HasColumnReference(Token)) return;
    if (Token->PartialLength != 0) {
        Append(FormatText("Partial length match on %s char(s)", {IntToText(Token->PartialLength)}));
        Append(" ");
    }
    const char* scanFormat = nullptr;
    if (Token->ScanKind == ScanKindRowScan)
        scanFormat = Costs ? "Row scan (%s): %s rows, %s bytes estimated cost" : "Row scan (%s)";
    else if (Token->ScanKind == ScanKindIndexScan)
        scanFormat =
            Costs ? "Index scan (%s): %s keys, %s bytes estimated cost" : "Index scan (%s)";
    if (scanFormat) {
        if (Costs)
            Append(FormatText(scanFormat, {Token->ScanName, IntToText(Token->EstimatedRows),
                                           Int64ToText(Token->EstimatedCost)}));
        else
            Append(FormatText(scanFormat, {Token->ScanName}));
    }
    // Hints: of the condition as a whole when it is one scan, else of each
    // side of an AND or OR that was scanned its own way.
    const TBVXExprToken* sides[2] = {Token, nullptr};
    if (IsAndOrCondition(Token) && !HaveSameScan(Token->Left, Token->Right)) {
        sides[0] = Token->Left;
        sides[1] = Token->Right;
    }
    for (const TBVXExprToken* side : sides) {
        std::string hint;
        AppendIndexHint(side, hint);
        if (hint.empty()) continue;
        Newline();
        Newline();
        Append(hint);
    }
}

void TBVXExprBuilder::WriteFunctionCall(const TBVXExprToken* Token) {
    const uint8_t code = Token->Code;
    const bool isCase = code == CodeByte(SQLFunctionCode::fcCase);
    WriteTokenHead(Token);
    if (isCase || code == CodeByte(SQLFunctionCode::fcExists)) Append(" ");
    // INTRANSACTION takes no empty parentheses: without its argument it is
    // the name alone.
    if (code == CodeByte(SQLFunctionCode::fcInTransaction) && !HasItems(Token)) return;
    if (!isCase) Append("(");
    if (IsAggregateFunctionCode(code)) {
        if (Token->SubCode == AggregateDistinct) Append("DISTINCT ");
        BuildExpression(ItemAt(Token, kFirstArgument));
        // The separator of LIST is an argument; the validator's own items
        // (the SUM and COUNT of AVG and the like) are not written.
        if (code == CodeByte(SQLFunctionCode::fcList)) {
            if (const TBVXExprToken* separator = ItemAt(Token, kSecondArgument)) {
                Append(", ");
                BuildExpression(separator);
            }
        }
    } else if (code == CodeByte(SQLFunctionCode::fcCast)) {
        // Each format clause is its words and then its value, when present.
        auto clause = [this](const char* words, const TBVXExprToken* value) {
            if (!value) return;
            Append(words);
            BuildExpression(value);
        };
        BuildExpression(ItemAt(Token, kCastOperand));
        Append(", ");
        WriteTypeDefinition(ItemAt(Token, kCastType));
        clause(" DATE FORMAT ", ItemAt(Token, kCastFormats + kDateFormat));
        if (const TBVXExprToken* timeFormat = ItemAt(Token, kCastFormats + kTimeFormat)) {
            clause(" TIME FORMAT ", timeFormat);
            clause(" AM LITERAL ", ItemAt(timeFormat, kAmLiteral));
            clause(" PM LITERAL ", ItemAt(timeFormat, kPmLiteral));
        }
        clause(" DECIMAL CHAR ", ItemAt(Token, kCastFormats + kDecimalChar));
        if (const TBVXExprToken* literals = ItemAt(Token, kCastFormats + kBooleanLiterals)) {
            Append(" BOOLEAN");
            clause(" TRUE LITERAL ", ItemAt(literals, kTrueLiteral));
            clause(" FALSE LITERAL ", ItemAt(literals, kFalseLiteral));
        }
    } else if (code >= CodeByte(SQLFunctionCode::fcExtractDay) &&
               code <= CodeByte(SQLFunctionCode::fcExtractYear)) {
        Append(ExtractPartWord(code));
        Append(", ");
        BuildExpression(ItemAt(Token, kFirstArgument));
    } else if (isCase) {
        Newline();
        const TBVXExprToken* conditions = ItemAt(Token, kCaseConditions);
        const TBVXExprToken* results = ItemAt(Token, kCaseResults);
        const int32_t count = conditions ? conditions->Count : 0;
        for (int32_t i = 0; i < count; ++i) {
            const TBVXExprToken* condition = ItemAt(conditions, i);
            if (condition && condition->Code == kDefaultBranch) {
                Append("ELSE");
            } else {
                Append("WHEN ");
                BuildExpression(condition);
                Append(" THEN");
            }
            Append(" ");
            BuildExpression(ItemAt(results, i));
            Newline();
        }
        Append("END");
    } else if (code >= CodeByte(SQLFunctionCode::fcAllTrim) &&
               code <= CodeByte(SQLFunctionCode::fcRTrim)) {
        Append(code == CodeByte(SQLFunctionCode::fcAllTrim) ? "BOTH "
               : code == CodeByte(SQLFunctionCode::fcLTrim) ? "LEADING "
                                                            : "TRAILING ");
        BuildExpression(ItemAt(Token, kFirstArgument));
        Append(", ");
        BuildExpression(ItemAt(Token, kSecondArgument));
    } else {
        WriteItems(Token, kFirstArgument);
    }
    if (!isCase) Append(")");
}

void TBVXExprBuilder::BuildQuery(const TBVXExprToken* Query, bool Nested) {
    if (!Query) return;
    const TBVXExprToken* setClause = ItemAt(Query, kQuerySetOperation);
    if (const char* words = SetOperationWords(setClause ? setClause->Code : 0)) {
        Append(words);
        Newline();
    }
    if (Query->Parenthesized) Append("(");
    {
        TFlagRestorer restoreLineBreaks(LineBreaks);
        if (Nested || Query->Code == CodeByte(ClauseCode::ccCorrelatedSubquery) ||
            Query->Code == CodeByte(ClauseCode::ccNestedSubquery))
            LineBreaks = false;
        const TBVXExprToken* list = SelectList(Query);
        Append(list && list->Code == CodeByte(ClauseCode::ccDistinct) ? "SELECT DISTINCT"
                                                                      : "SELECT ALL");
        WriteSelectList(list);
        if (const TBVXExprToken* into = ItemAt(Query, kQueryInto)) {
            Newline();
            Append("INTO");
            bool first = true;
            for (int32_t i = 0; i < into->Count; ++i) {
                const TBVXExprToken* target = ItemAt(into, i);
                if (!target) continue;
                if (!first) Append(",");
                Append(" ");
                WriteTokenHead(target);
                first = false;
            }
        }
        WriteFrom(Query);
        WriteWhere(Query);
        const TBVXExprToken* groupBy = ItemAt(Query, kQueryGroupBy);
        if (HasItems(groupBy)) {
            Newline();
            Append("GROUP BY ");
            WriteSortItems(groupBy);
        }
        if (const TBVXExprToken* having = ItemAt(Query, kQueryHaving)) {
            Newline();
            Append("HAVING ");
            BuildExpression(having);
        }
        if (const TBVXExprToken* next = ItemAt(Query, kQueryRightOperand)) {
            Newline();
            BuildQuery(next, false);
        }
        const TBVXExprToken* orderBy = ItemAt(Query, kQueryOrderBy);
        if (HasItems(orderBy)) {
            Newline();
            Append("ORDER BY ");
            WriteSortItems(orderBy);
        }
        for (int32_t i = kQueryFirstOption; i < Query->Count; ++i) {
            const TBVXExprToken* option = ItemAt(Query, i);
            if (!option) continue;
            switch (option->Code) {
                case CodeByte(ClauseCode::ccJoinOptimizeCosts):
                    Newline();
                    Append("JOINOPTIMIZECOSTS");
                    break;
                case CodeByte(ClauseCode::ccNoJoinOptimize):
                    Newline();
                    Append("NOJOINOPTIMIZE");
                    break;
                case CodeByte(ClauseCode::ccRange):
                    Newline();
                    Append("RANGE ");
                    WriteTokenHead(ItemAt(option, kRangeFrom));
                    if (const TBVXExprToken* last = ItemAt(option, kRangeTo)) {
                        Append(" TO ");
                        WriteTokenHead(last);
                    }
                    break;
                default:
                    break;
            }
        }
    }
    if (Query->Parenthesized) Append(")");
}

void TBVXExprBuilder::WriteSelectList(const TBVXExprToken* List) {
    if (!List) return;
    bool first = true;
    for (int32_t i = 0; i < List->Count; ++i) {
        const TBVXExprToken* item = ItemAt(List, i);
        if (!item || item->Hidden) continue;
        if (!first) Append(",");
        Newline();
        BuildExpression(ItemAt(item, kSelectExpression));
        if (!item->Alias.empty()) {
            Append(" AS ");
            WriteQuotedName(item->Alias);
        }
        first = false;
    }
}

void TBVXExprBuilder::WriteFrom(const TBVXExprToken* Query) {
    const TBVXExprToken* from = FromList(Query);
    Newline();
    Append("FROM");
    if (!from) return;
    bool firstEntry = true;
    bool previousHadJoins = false;  // the entry written before this one
    for (int32_t i = 0; i < from->Count; ++i) {
        const TBVXExprToken* table = ItemAt(from, i);
        if (!table) continue;
        const bool entry = !(IsJoinTarget(from, table, false) && !IsJoinTarget(from, table, true));
        if (entry) {
            if (firstEntry) {
                Append(" ");
            } else {
                Append(",");
                if (previousHadJoins)
                    Newline();
                else
                    Append(" ");
            }
            WriteTokenHead(table);
            firstEntry = false;
            previousHadJoins = HasJoins(table);
        }
        if (HasJoins(table)) {
            if (entry)
                Append(" ");
            else
                Newline();
            const TBVXExprToken* joins = JoinList(table);
            bool firstJoin = true;
            for (int32_t j = 0; j < joins->Count; ++j) {
                const TBVXExprToken* join = ItemAt(joins, j);
                if (!join || join->Code == kCommaJoin) continue;
                if (!firstJoin) {
                    Append(",");
                    Newline();
                }
                Append(JoinWords(join->Code));
                Append(" ");
                WriteTokenHead(join->Target);
                Append(" ON");
                bool firstCondition = true;
                for (int32_t c = 0; c < join->Count; ++c) {
                    const TBVXExprToken* condition = ItemAt(join, c);
                    if (!condition) continue;
                    if (!firstCondition) Append(" AND");
                    Append(" ");
                    BuildExpression(condition);
                    firstCondition = false;
                }
                // The restriction of an outer join's target belongs to its
                // ON clause: written in WHERE it would drop the outer rows.
                if (join->Code == kLeftOuterJoin)
                    if (const TBVXExprToken* restriction = ItemAt(join->Target, kTableRestrictions))
                        for (int32_t c = 0; c < restriction->Count; ++c) {
                            const TBVXExprToken* condition = ItemAt(restriction, c);
                            if (!condition) continue;
                            if (!firstCondition) Append(" AND");
                            Append(" ");
                            BuildExpression(condition);
                            firstCondition = false;
                        }
                firstJoin = false;
            }
        }
    }
}

void TBVXExprBuilder::WriteWhere(const TBVXExprToken* Query) {
    bool first = true;
    auto writeConditions = [this, &first](const TBVXExprToken* Clause) {
        if (!Clause) return;
        for (int32_t i = 0; i < Clause->Count; ++i) {
            const TBVXExprToken* condition = ItemAt(Clause, i);
            if (!condition) continue;
            if (first) {
                Newline();
                Append("WHERE ");
            } else {
                Append(" AND ");
            }
            BuildExpression(condition);
            first = false;
        }
    };
    if (const TBVXExprToken* from = FromList(Query))
        for (int32_t i = 0; i < from->Count; ++i) {
            const TBVXExprToken* table = ItemAt(from, i);
            if (table && FindJoin(Query, kLeftOuterJoin, table)) continue;  // written in ON
            writeConditions(ItemAt(table, kTableRestrictions));
        }
    writeConditions(ItemAt(Query, kQueryWhere));
}

void TBVXExprBuilder::WriteSortItems(const TBVXExprToken* List) {
    bool first = true;
    for (int32_t i = 0; i < List->Count; ++i) {
        const TBVXExprToken* item = ItemAt(List, i);
        if (!item) continue;
        if (!first) Append(", ");
        if (item->Kind == K::tkSelectColumnReference && ItemAt(item, kSortExpression))
            BuildExpression(ItemAt(item, kSortExpression));
        else
            BuildExpression(item);
        WriteCollateClause(ItemAt(item, kCollateItem));
        if (const TBVXExprToken* direction = ItemAt(item, kDirectionItem)) {
            if (direction->Code == CodeByte(ClauseCode::ccAscending))
                Append(" ASC");
            else if (direction->Code == CodeByte(ClauseCode::ccDescending))
                Append(" DESC");
        }
        first = false;
    }
}

void TBVXExprBuilder::BuildStatement(const TBVXExprToken* Token) {
    if (!Token) return;
    if (Token->Kind != K::tkStatement) {
        BuildExpression(Token);
        return;
    }
    const TBVXExprToken* parts = ItemAt(Token, kDataChangeQuery);
    const TBVXExprToken* table = ItemAt(FromList(parts), kFirstItem);
    switch (Token->Code) {
        case CodeByte(StatementCode::scInsert): {
            Newline();
            Append("INSERT INTO ");
            WriteTokenHead(table);
            // An empty column list is left out: "()" would not read back.
            const TBVXExprToken* columns = ItemAt(parts, kQueryInsertColumns);
            if (HasItems(columns)) {
                Newline();
                Append("(");
                bool first = true;
                for (int32_t i = 0; i < columns->Count; ++i) {
                    const TBVXExprToken* column = ItemAt(columns, i);
                    if (!column) continue;
                    if (!first) Append(", ");
                    WriteTokenHead(column);
                    first = false;
                }
                Append(")");
            }
            if (const TBVXExprToken* source = ItemAt(parts, kQueryInsertSource)) {
                Newline();
                BuildQuery(source, false);
            } else {
                Newline();
                Append("VALUES ");
                if (const TBVXExprToken* rows = ItemAt(parts, kQueryInsertRows))
                    WriteItems(rows, kFirstItem);
            }
            break;
        }
        case CodeByte(StatementCode::scUpdate): {
            Newline();
            Append("UPDATE ");
            WriteTokenHead(table);
            Newline();
            Append("SET ");
            const TBVXExprToken* targets = ItemAt(parts, kQueryUpdateTargets);
            const TBVXExprToken* values = ItemAt(parts, kQueryUpdateValues);
            const int32_t count = targets ? targets->Count : 0;
            for (int32_t i = 0; i < count; ++i) {
                if (i > 0) {
                    Append(",");
                    Newline();
                }
                // A row of targets, (a, b) = (1, 2), is written whole.
                BuildExpression(ItemAt(targets, i));
                Append(" = ");
                BuildExpression(ItemAt(values, i));
            }
            WriteWhere(parts);
            break;
        }
        case CodeByte(StatementCode::scDelete):
            Newline();
            Append("DELETE FROM ");
            WriteTokenHead(table);
            WriteWhere(parts);
            break;
        default:
            break;
    }
}

}  // namespace dbengine
