// Grammars of the built-in function calls (arguments, preset result types,
// CASE and CAST), of data types and of the CAST, IMPORT and EXPORT format
// options.
#include <string>
#include <string_view>

#include "dbengine/foundation/values.h"
#include "dbengine/sql/parser.h"

namespace dbengine {
namespace {

using F = SQLFunctionCode;

// Codes are compared and stored as bytes here, because tokens, LookupFunctionCode and the handler
// table work with uint8_t while the enum is only used for readable names.
uint8_t Fn(F Code) {
    return CodeByte(Code);
}

int32_t Type(uint32_t DataType) {
    return static_cast<int32_t>(DataType);
}

// The result type a call has whatever its arguments; other calls are typed
// by the validator.
void PresetResultType(TBVXExprToken* Call) {
    // Runs on the code the token holds at that moment, so a call whose code is settled later must
    // be typed again after the change. TRIM and EXTRACT do this by calling here only once their
    // keyword has replaced the first code.
    switch (static_cast<F>(Call->Code)) {
        case F::fcAcos:
        case F::fcAsin:
        case F::fcAtan:
        case F::fcAtan2:
        case F::fcCos:
        case F::fcCot:
        case F::fcDegrees:
        case F::fcExp:
        case F::fcLn:
        case F::fcLog10:
        case F::fcRadians:
        case F::fcSin:
        case F::fcSqrt:
        case F::fcTan:
        case F::fcPower:
        case F::fcPi:
        case F::fcRand:
            Call->SetDataType(Type(DATATYPE_FLOAT));
            break;
        case F::fcCeiling:
        case F::fcFloor:
            Call->SetDataType(Type(DATATYPE_BIGINT));
            break;
        case F::fcSign:
        case F::fcLength:
        case F::fcPosition:
        case F::fcOccurs:
        case F::fcExtractDay:
        case F::fcExtractDayOfWeek:
        case F::fcExtractDayOfYear:
        case F::fcExtractHour:
        case F::fcExtractMinute:
        case F::fcExtractMonth:
        case F::fcExtractMSecond:
        case F::fcExtractSecond:
        case F::fcExtractWeek:
        case F::fcExtractYear:
        case F::fcErrorCode:
        case F::fcRowCount:
        case F::fcColumnCount:
        case F::fcRowsAffected:
            Call->SetDataType(Type(DATATYPE_INTEGER));
            break;
        case F::fcLower:
        case F::fcUpper:
        case F::fcLeft:
        case F::fcRight:
        case F::fcRepeat:
        case F::fcConcat:
        case F::fcSubstring:
        case F::fcReplace:
        case F::fcQuotedStr:
        case F::fcAllTrim:
        case F::fcLTrim:
        case F::fcRTrim:
        case F::fcOperation:
        case F::fcErrorMsg:
        case F::fcCurrentComputer:
        case F::fcCurrentDatabase:
        case F::fcCurrentUser:
        case F::fcColumnName:
            Call->SetDataType(Type(DATATYPE_CHAR));
            break;
        // A GUID is a Char with its own subtype, the same pair ParseDataType gives to the GUID
        // data type.
        case F::fcCurrentGuid:
            Call->SetDataType(Type(DATATYPE_CHAR));
            Call->SetSubType(SUBTYPE_GUID);
            break;
        case F::fcExists:
        case F::fcInTransaction:
        case F::fcAborted:
        case F::fcLoadingUpdates:
        case F::fcBof:
        case F::fcEof:
        case F::fcSensitive:
            Call->SetDataType(Type(DATATYPE_BOOLEAN));
            break;
        case F::fcCurrentVersion:
            Call->SetDataType(Type(DATATYPE_DECIMAL));
            Call->SetScale(2);
            break;
        case F::fcCurrentDate:
            Call->SetDataType(Type(DATATYPE_DATE));
            break;
        case F::fcCurrentTime:
            Call->SetDataType(Type(DATATYPE_TIME));
            break;
        case F::fcCurrentTimestamp:
            Call->SetDataType(Type(DATATYPE_TIMESTAMP));
            break;
        // Codes such as fcAbs, fcRound, fcSum, fcIf or fcCoalesce land here and leave the token
        // without a preset type.
        default:
            break;
    }
}

// The call token of Code, created while the function name is current and
// typed when its type is fixed; the name is then consumed.
TBVXExprTokenPtr BeginCall(TBVXExprParser& P, uint8_t Code) {
    // The smart pointer owns the token until the handler releases it, so a parse that is abandoned
    // by an exception in the middle of the arguments does not leak the tree built so far. Handlers
    // that need the code themselves must call LookupFunctionCode before this function, since the
    // NextToken below moves past the name.
    TBVXExprTokenPtr call(P.NewToken(TokenKind::tkFunctionCall, Code));
    PresetResultType(call.get());
    P.NextToken();
    return call;
}

// The word or a comma must stand here.
void ExpectWordOrComma(TBVXExprParser& P, std::string_view Word) {
    // Both spellings lead to the same tree, as the separator itself leaves no trace: SUBSTRING(s
    // FROM 2) and SUBSTRING(s, 2) give the same two items.
    if (P.IsKeyword(Word) || P.IsChar(',')) {
        P.NextToken();
        return;
    }
    P.ErrorExpected(std::string(Word) + " or ,");
}

// The optional counterpart of ExpectWordOrComma. On false nothing has been consumed, so the caller
// can go straight on to the closing parenthesis; on true an argument has to follow.
bool SkipWordOrComma(TBVXExprParser& P, std::string_view Word) {
    if (!P.IsKeyword(Word) && !P.IsChar(',')) return false;
    P.NextToken();
    return true;
}

// Optional ( ): when "(" follows, ")" must follow at once.
void SkipEmptyParentheses(TBVXExprParser& P) {
    // PI and PI() are thus read alike, while PI(1) is refused at the 1.
    if (P.SkipChar('(')) P.ExpectChar(')');
}

// A constant of type Char holding Text.
TBVXExprToken* CharConstant(TBVXExprParser& P, const std::string& Text) {
    // The new token is not tied to a word of the statement: the handlers use it for an argument
    // the user left out, so type, text and length are all filled in by hand. The length is the
    // number of char elements in Text, 1 for the single blank of ALLTRIM.
    TBVXExprTokenPtr t(P.NewToken(TokenKind::tkConstant, 0));
    t->SetDataType(Type(DATATYPE_CHAR));
    t->Text = Text;
    t->SetLength(static_cast<int32_t>(Text.size()));
    return t.release();
}

// A parenthesised length, precision or scale of a data type; sets the
// type's Parenthesized.
TBVXExprToken* ParseTypeValue(TBVXExprParser& P, TBVXExprToken* Token) {
    // The permission set is 0, so nothing that depends on a permission is allowed inside a type's
    // parentheses. The flag goes on the type token, not on the value, and tells a written length
    // from an assumed one.
    TBVXExprToken* value = P.ParsePrimary(0);
    Token->Parenthesized = true;
    return value;
}

// ( length ) of a character or byte type; without it a fixed type gets the
// length 1 and a variable one nothing (or a refusal when a length is
// required).
void ParseTypeLength(TBVXExprParser& P, TBVXExprToken* Token, bool LengthRequired) {
    // Each path that returns adds exactly one item, so the length is always item 0 and a collation
    // read afterwards is item 1. CHAR(20) gives the item 20 with Parenthesized set, CHAR gives the
    // constant 1 without it, and VARCHAR gives a null item.
    if (P.SkipChar('(')) {
        Token->AddItem(ParseTypeValue(P, Token));
        P.ExpectChar(')');
        return;
    }
    // This test comes before the one for LengthRequired, so a fixed type without a length is
    // accepted even when the caller demands lengths; only the variable types can be refused.
    if (Token->SubType == SUBTYPE_FIXED) {
        TBVXExprTokenPtr one(P.NewToken(TokenKind::tkConstant, 0));
        one->SetDataType(Type(DATATYPE_INTEGER));
        one->Text = "1";
        Token->AddItem(one.release());
        return;
    }
    if (LengthRequired) P.ErrorExpectedChar('(');
    Token->AddItem(nullptr);
}

// Adds one item in either case, null when there is no COLLATE, so that the item's position holds.
// It must run after the length item has been added, which is why the types without a length add a
// null first.
void ParseTypeCollation(TBVXExprParser& P, TBVXExprToken* Token) {
    if (P.SkipKeyword("COLLATE"))
        Token->AddItem(P.ParseCollationToken());
    else
        Token->AddItem(nullptr);
}

// [ ( precision [ , scale ] ) ]; answers whether the parentheses were there.
bool ParsePrecisionAndScale(TBVXExprParser& P, TBVXExprToken* Token) {
    // On false no item has been added and the caller decides what stands in for them: DECIMAL adds
    // two nulls, FLOAT adds nothing. With parentheses the count follows the text, so DECIMAL(10,2)
    // has two items and DECIMAL(10) only one. Code that reads the scale must check the count
    // first.
    if (!P.SkipChar('(')) return false;
    Token->AddItem(ParseTypeValue(P, Token));
    // The scale does not go through ParseTypeValue because the precision before it has already set
    // Parenthesized.
    if (P.SkipChar(',')) Token->AddItem(P.ParsePrimary(0));
    P.ExpectChar(')');
    return true;
}

// Used for the types whose subtype matters: fixed, variable or GUID for Char and Byte, CLOB or
// variable for LOB. The other types only get a data type and keep the subtype the token was
// created with.
void SetType(TBVXExprToken* Token, uint32_t DataType, int32_t SubType) {
    Token->SetDataType(Type(DataType));
    Token->SetSubType(SubType);
}

}  // namespace

// ---------------------------------------------------------------------------
// The handler table
// ---------------------------------------------------------------------------

void TBVXExprParser::InitFunctionHandlers() {
    // Codes without a binding below stay null. Among them are fcExtractDay and its siblings,
    // fcCaseConditions and fcCaseResults, which have no grammar of their own and are only put on
    // tokens by the handlers of EXTRACT and CASE.
    FunctionHandlers.fill(nullptr);
    struct Binding {
        F code;
        TBVXFunctionHandler handler;
    };
    // A new function needs a row here and, if its result type does not depend on its arguments, a
    // case in PresetResultType. When several codes share a handler, the handler tells them apart
    // through LookupFunctionCode, so check the branches inside it before adding a code to the
    // group.
    static constexpr Binding kBindings[] = {
        {F::fcSum, &TBVXExprParser::ParseAggregateFunction},
        {F::fcRunSum, &TBVXExprParser::ParseAggregateFunction},
        {F::fcAvg, &TBVXExprParser::ParseAggregateFunction},
        {F::fcStdDev, &TBVXExprParser::ParseAggregateFunction},
        {F::fcMin, &TBVXExprParser::ParseAggregateFunction},
        {F::fcMax, &TBVXExprParser::ParseAggregateFunction},
        {F::fcCount, &TBVXExprParser::ParseAggregateFunction},
        {F::fcList, &TBVXExprParser::ParseAggregateFunction},
        {F::fcAbs, &TBVXExprParser::ParseTermFunction},
        {F::fcAcos, &TBVXExprParser::ParseTermFunction},
        {F::fcAsin, &TBVXExprParser::ParseTermFunction},
        {F::fcAtan, &TBVXExprParser::ParseTermFunction},
        {F::fcCos, &TBVXExprParser::ParseTermFunction},
        {F::fcCot, &TBVXExprParser::ParseTermFunction},
        {F::fcDegrees, &TBVXExprParser::ParseTermFunction},
        {F::fcExp, &TBVXExprParser::ParseTermFunction},
        {F::fcLn, &TBVXExprParser::ParseTermFunction},
        {F::fcLog10, &TBVXExprParser::ParseTermFunction},
        {F::fcRadians, &TBVXExprParser::ParseTermFunction},
        {F::fcSin, &TBVXExprParser::ParseTermFunction},
        {F::fcSqrt, &TBVXExprParser::ParseTermFunction},
        {F::fcTan, &TBVXExprParser::ParseTermFunction},
        {F::fcCeiling, &TBVXExprParser::ParseTermFunction},
        {F::fcFloor, &TBVXExprParser::ParseTermFunction},
        {F::fcSign, &TBVXExprParser::ParseTermFunction},
        {F::fcLower, &TBVXExprParser::ParseTermFunction},
        {F::fcUpper, &TBVXExprParser::ParseTermFunction},
        {F::fcLength, &TBVXExprParser::ParseTermFunction},
        {F::fcAtan2, &TBVXExprParser::ParseTwoTermFunction},
        {F::fcPower, &TBVXExprParser::ParseTwoTermFunction},
        {F::fcLeft, &TBVXExprParser::ParseTwoTermFunction},
        {F::fcRight, &TBVXExprParser::ParseTwoTermFunction},
        {F::fcRepeat, &TBVXExprParser::ParseTwoTermFunction},
        {F::fcConcat, &TBVXExprParser::ParseTwoTermFunction},
        {F::fcPosition, &TBVXExprParser::ParseTwoTermFunction},
        {F::fcOccurs, &TBVXExprParser::ParseTwoTermFunction},
        {F::fcRound, &TBVXExprParser::ParseRoundFunction},
        {F::fcTruncate, &TBVXExprParser::ParseRoundFunction},
        {F::fcPi, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcOperation, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcAborted, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcLoadingUpdates, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcErrorCode, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcErrorMsg, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcCurrentComputer, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcCurrentDatabase, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcCurrentUser, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcCurrentGuid, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcCurrentVersion, &TBVXExprParser::ParseNoArgumentFunction},
        {F::fcRand, &TBVXExprParser::ParseRandFunction},
        {F::fcSubstring, &TBVXExprParser::ParseSubstringFunction},
        {F::fcReplace, &TBVXExprParser::ParseReplaceFunction},
        {F::fcQuotedStr, &TBVXExprParser::ParseQuotedStrFunction},
        {F::fcTrim, &TBVXExprParser::ParseTrimFunction},
        {F::fcAllTrim, &TBVXExprParser::ParseAllTrimFunction},
        {F::fcLTrim, &TBVXExprParser::ParseAllTrimFunction},
        {F::fcRTrim, &TBVXExprParser::ParseAllTrimFunction},
        {F::fcExtract, &TBVXExprParser::ParseExtractFunction},
        {F::fcCardinality, &TBVXExprParser::ParseCardinalityFunction},
        {F::fcCast, &TBVXExprParser::ParseCastFunction},
        {F::fcIf, &TBVXExprParser::ParseIfFunction},
        {F::fcIfNull, &TBVXExprParser::ParseIfFunction},
        {F::fcNullIf, &TBVXExprParser::ParseNullIfFunction},
        {F::fcCoalesce, &TBVXExprParser::ParseCoalesceFunction},
        {F::fcExists, &TBVXExprParser::ParseExistsFunction},
        {F::fcCase, &TBVXExprParser::ParseCaseFunction},
        {F::fcInTransaction, &TBVXExprParser::ParseInTransactionFunction},
        {F::fcCurrentDate, &TBVXExprParser::ParseCurrentDateTimeFunction},
        {F::fcCurrentTime, &TBVXExprParser::ParseCurrentDateTimeFunction},
        {F::fcCurrentTimestamp, &TBVXExprParser::ParseCurrentDateTimeFunction},
        {F::fcBof, &TBVXExprParser::ParseCursorFunction},
        {F::fcEof, &TBVXExprParser::ParseCursorFunction},
        {F::fcSensitive, &TBVXExprParser::ParseCursorFunction},
        {F::fcRowCount, &TBVXExprParser::ParseCursorFunction},
        {F::fcColumnCount, &TBVXExprParser::ParseCursorFunction},
        {F::fcColumnName, &TBVXExprParser::ParseColumnNameFunction},
        {F::fcRowsAffected, &TBVXExprParser::ParseRowsAffectedFunction},
    };
    // A code listed twice would silently take the later row, as each call simply sets the handler
    // for that code.
    for (const Binding& b : kBindings) SetFunctionHandler(Fn(b.code), b.handler);
}

// ---------------------------------------------------------------------------
// Aggregates
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXExprParser::ParseAggregateFunction(ParsePermissions Flags) {
    // The permission is tested before the name is consumed, so the error is raised while the
    // function name is still the current token.
    if (!(Flags & ppAggregates)) ErrorInvalid("aggregate functions not allowed");
    const uint8_t code = LookupFunctionCode();
    // Only the wildcard permission is taken away; the others the caller granted reach the argument
    // unchanged.
    const ParsePermissions args = Flags & ~ppWildcard;
    TBVXExprTokenPtr call = BeginCall(*this, code);
    ExpectChar('(');
    // For MIN and MAX the word DISTINCT is not consumed here and goes to the argument parser like
    // any other word.
    const bool distinctAllowed = code != Fn(F::fcMin) && code != Fn(F::fcMax);
    if (distinctAllowed && SkipKeyword("DISTINCT")) {
        call->SubCode = AggregateDistinct;
        // COUNT(DISTINCT ...) passes the caller's set as it is, so a wildcard is accepted only if
        // the caller allowed one. The plain form below adds the permission itself, which makes
        // COUNT(*) valid where a bare * is not. The other aggregates never accept a wildcard as
        // their argument.
        call->AddItem(ParseAdditive(code == Fn(F::fcCount) ? Flags : args));
    } else {
        call->AddItem(ParseAdditive(code == Fn(F::fcCount) ? Flags | ppWildcard : args));
    }
    // LIST(a USING ';') and LIST(a, ';') both add a second item, while LIST(a) has only one. For
    // the other aggregates a comma is left in place and fails at the closing parenthesis.
    if (code == Fn(F::fcList) && SkipWordOrComma(*this, "USING"))
        call->AddItem(ParseAdditive(args));
    ExpectChar(')');
    return call.release();
}

// ---------------------------------------------------------------------------
// Scalar functions
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXExprParser::ParseTermFunction(ParsePermissions Flags) {
    // Shared by the functions of exactly one argument. LookupFunctionCode is evaluated before
    // BeginCall starts, hence while the name is still current.
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    call->AddItem(ParseAdditive(Flags & ~ppWildcard));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseTwoTermFunction(ParsePermissions Flags) {
    // Kept in a local because the separator depends on it and BeginCall consumes the name it is
    // derived from.
    const uint8_t code = LookupFunctionCode();
    std::string_view separator;
    switch (static_cast<F>(code)) {
        case F::fcPower:
            separator = "TO";
            break;
        case F::fcLeft:
        case F::fcRight:
        case F::fcRepeat:
            separator = "FOR";
            break;
        case F::fcConcat:
            separator = "WITH";
            break;
        case F::fcPosition:
        case F::fcOccurs:
            separator = "IN";
            break;
        default:  // ATAN2: a comma only
            break;
    }
    const ParsePermissions args = Flags & ~ppWildcard;
    TBVXExprTokenPtr call = BeginCall(*this, code);
    ExpectChar('(');
    call->AddItem(ParseAdditive(args));
    // Of the codes bound to this handler only ATAN2 arrives without a word. For the rest the comma
    // is always accepted as well: POWER(2 TO 3) and POWER(2, 3) both give the items 2 and 3, in
    // that order.
    if (separator.empty())
        ExpectChar(',');
    else
        ExpectWordOrComma(*this, separator);
    call->AddItem(ParseAdditive(args));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseRoundFunction(ParsePermissions Flags) {
    const ParsePermissions args = Flags & ~ppWildcard;
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    call->AddItem(ParseAdditive(args));
    // The number of digits is read by ParsePrimary, not ParseAdditive, so a sum such as 1 + 1 must
    // be put in parentheses there. Without this part the call has a single item, and ROUND and
    // TRUNCATE alike leave the default to whoever reads the tree.
    if (SkipWordOrComma(*this, "TO")) call->AddItem(ParsePrimary(args));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseNoArgumentFunction(ParsePermissions Flags) {
    const uint8_t code = LookupFunctionCode();
    // ERRORCODE and ERRORMSG are the only functions of this group bound to a context: the caller
    // has to grant ppExceptionHandling. The check uses the code, so it stands before BeginCall.
    if ((code == Fn(F::fcErrorCode) || code == Fn(F::fcErrorMsg)) && !(Flags & ppExceptionHandling))
        ErrorInvalid("exception handling statements and functions not allowed");
    TBVXExprTokenPtr call = BeginCall(*this, code);
    SkipEmptyParentheses(*this);
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseRandFunction(ParsePermissions Flags) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    // Four forms are read. RAND and RAND() give no item, RAND(10) and RAND(RANGE 10) give one.
    // After the word RANGE the argument is no longer optional, so RAND(RANGE) is passed to
    // ParseAdditive and fails there instead of counting as empty.
    if (SkipChar('(')) {
        if (SkipKeyword("RANGE"))
            call->AddItem(ParseAdditive(Flags & ~ppWildcard));
        else if (!IsChar(')'))
            call->AddItem(ParseAdditive(Flags & ~ppWildcard));
        ExpectChar(')');
    }
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseSubstringFunction(ParsePermissions Flags) {
    const ParsePermissions args = Flags & ~ppWildcard;
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    call->AddItem(ParseAdditive(args));
    ExpectWordOrComma(*this, "FROM");
    call->AddItem(ParseAdditive(args));
    // The third item exists only when a length was written. SUBSTRING(s FROM 2 FOR 3) has the
    // items s, 2 and 3, and SUBSTRING(s, 2) has two, with no null in place of the length.
    if (SkipWordOrComma(*this, "FOR")) call->AddItem(ParseAdditive(args));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseReplaceFunction(ParsePermissions Flags) {
    const ParsePermissions args = Flags & ~ppWildcard;
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    // The items stay in the written order, which puts the string to work on last: REPLACE('a' WITH
    // 'b' IN s) gives 'a', 'b', s. The comma form keeps this order too.
    call->AddItem(ParseAdditive(args));
    ExpectWordOrComma(*this, "WITH");
    call->AddItem(ParseAdditive(args));
    ExpectWordOrComma(*this, "IN");
    call->AddItem(ParseAdditive(args));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseQuotedStrFunction(ParsePermissions Flags) {
    const ParsePermissions args = Flags & ~ppWildcard;
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    call->AddItem(ParseAdditive(args));
    // The quote character is optional and, when absent, is not replaced by a default here.
    if (SkipWordOrComma(*this, "USING")) call->AddItem(ParseAdditive(args));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseTrimFunction(ParsePermissions Flags) {
    const ParsePermissions args = Flags & ~ppWildcard;
    // BeginCall is not used because the final code is known only after the keyword inside the
    // parentheses. The token is still created on the function name, and fcTrim is no more than a
    // placeholder that does not survive a successful parse.
    TBVXExprTokenPtr call(NewToken(TokenKind::tkFunctionCall, Fn(F::fcTrim)));
    NextToken();
    ExpectChar('(');
    if (IsKeyword("LEADING"))
        call->Code = Fn(F::fcLTrim);
    else if (IsKeyword("TRAILING"))
        call->Code = Fn(F::fcRTrim);
    else if (IsKeyword("BOTH"))
        call->Code = Fn(F::fcAllTrim);
    else
        ErrorExpected("LEADING, TRAILING, BOTH");
    // Must follow the choice of the code, since fcTrim itself has no preset type. All three codes
    // it can become are typed as Char.
    PresetResultType(call.get());
    NextToken();
    // The characters to trim come first and the string second. TRIM(BOTH 'x' FROM s) becomes
    // fcAllTrim with the items 'x' and s, the same shape that ParseAllTrimFunction builds. The
    // first item is required; TRIM has no default blank.
    call->AddItem(ParsePrimary(args));
    ExpectWordOrComma(*this, "FROM");
    call->AddItem(ParseAdditive(args));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseAllTrimFunction(ParsePermissions Flags) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    // The short functions have no place for the character, so a blank is supplied as item 0.
    // ALLTRIM(s) then yields the same tree as TRIM(BOTH ' ' FROM s), and later stages need to know
    // only one form.
    call->AddItem(CharConstant(*this, " "));
    call->AddItem(ParseAdditive(Flags & ~ppWildcard));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseExtractFunction(ParsePermissions Flags) {
    struct Part {
        std::string_view word;
        F code;
    };
    // The words are matched one by one and a hit replaces the code of the call. A part added here
    // also needs a case in PresetResultType and a mention in the error text below, which is
    // written out by hand.
    static constexpr Part kParts[] = {
        {"DAY", F::fcExtractDay},
        {"DAYOFWEEK", F::fcExtractDayOfWeek},
        {"DAYOFYEAR", F::fcExtractDayOfYear},
        {"HOUR", F::fcExtractHour},
        {"MINUTE", F::fcExtractMinute},
        {"MONTH", F::fcExtractMonth},
        {"MSECOND", F::fcExtractMSecond},
        {"SECOND", F::fcExtractSecond},
        {"WEEK", F::fcExtractWeek},
        {"YEAR", F::fcExtractYear},
    };
    // As with TRIM, the first code is provisional. EXTRACT(YEAR FROM d) ends as fcExtractYear with
    // the single item d; the part lives in the code and is not stored as an item.
    TBVXExprTokenPtr call(NewToken(TokenKind::tkFunctionCall, Fn(F::fcExtract)));
    NextToken();
    ExpectChar('(');
    bool found = false;
    for (const Part& p : kParts) {
        if (IsKeyword(p.word)) {
            call->Code = Fn(p.code);
            found = true;
            break;
        }
    }
    if (!found)
        ErrorExpected(
            "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, MSECOND");
    // Typed only now, as fcExtract has no preset type while each of the parts is an Integer.
    PresetResultType(call.get());
    NextToken();
    ExpectWordOrComma(*this, "FROM");
    call->AddItem(ParseAdditive(Flags & ~ppWildcard));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseCardinalityFunction(ParsePermissions Flags) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    // The argument is read at the level of ParseComparison, unlike the scalar functions above,
    // which use ParseAdditive.
    call->AddItem(ParseComparison(Flags & ~ppWildcard));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseCastFunction(ParsePermissions Flags) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    // The items of a CAST have fixed places: the expression is 0, the data type 1, and the four
    // format options 2 to 5. CAST(x AS INTEGER) therefore has six items, the last four of them
    // null.
    call->AddItem(ParseOr(Flags & ~ppWildcard));
    ExpectWordOrComma(*this, "AS");
    TBVXExprToken* type = NewToken(TokenKind::tkDataType, 0);
    // The type token is handed to the call before it is filled, so the call already owns it if
    // ParseDataType fails halfway.
    call->AddItem(type);
    // With false a length may be missing: CAST(x AS VARCHAR) is accepted and gets a null length
    // item.
    ParseDataType(type, false);
    ParseFormatOptions(call.get());
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseIfFunction(ParsePermissions Flags) {
    const uint8_t code = LookupFunctionCode();
    // IF reads its three expressions with the call's own set.
    const ParsePermissions args = code == Fn(F::fcIf) ? Flags : Flags & ~ppWildcard;
    // IF and IFNULL share one grammar of three required expressions, read as IF(a THEN b ELSE c)
    // or IF(a, b, c). Only the code on the token and the permission set differ between them.
    TBVXExprTokenPtr call = BeginCall(*this, code);
    ExpectChar('(');
    call->AddItem(ParseOr(args));
    ExpectWordOrComma(*this, "THEN");
    call->AddItem(ParseOr(args));
    ExpectWordOrComma(*this, "ELSE");
    call->AddItem(ParseOr(args));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseNullIfFunction(ParsePermissions Flags) {
    const ParsePermissions args = Flags & ~ppWildcard;
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    call->AddItem(ParseOr(args));
    // No word can replace the comma here, unlike in the functions that go through
    // ExpectWordOrComma.
    ExpectChar(',');
    call->AddItem(ParseOr(args));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseCoalesceFunction(ParsePermissions Flags) {
    const ParsePermissions args = Flags & ~ppWildcard;
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    // At least one argument is needed and there is no upper limit. COALESCE(a) is accepted, and
    // the items keep the order in which they were written.
    do {
        call->AddItem(ParseOr(args));
    } while (SkipChar(','));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseExistsFunction(ParsePermissions Flags) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    // The function's own parentheses are consumed by this method, so ParsePrimary starts on the
    // first word inside them.
    call->AddItem(ParsePrimary(Flags & ~ppWildcard));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseCaseFunction(ParsePermissions Flags) {
    const ParsePermissions args = Flags & ~ppWildcard;
    TBVXExprTokenPtr call(NewToken(TokenKind::tkFunctionCall, Fn(F::fcCase)));
    // CASE becomes two parallel lists under one call: condition i decides on result i, so every
    // addition to one list needs its partner in the other. Both are attached to the call at once,
    // which owns them from then on; the raw pointers are only for adding items. This happens
    // before the word CASE is consumed.
    TBVXExprToken* conditions = NewToken(TokenKind::tkFunctionCall, Fn(F::fcCaseConditions));
    call->AddItem(conditions);
    TBVXExprToken* results = NewToken(TokenKind::tkFunctionCall, Fn(F::fcCaseResults));
    call->AddItem(results);
    NextToken();

    // The simple form's operand; only its copies stay in the tree.
    TBVXExprTokenPtr operand;
    // Anything but WHEN after CASE starts the simple form, CASE x WHEN 1. The searched form leaves
    // operand empty, and the loop tells the two forms apart by that alone.
    if (!IsKeyword("WHEN")) operand.reset(ParseOr(args));
    // Makes at least one WHEN branch compulsory. Without it the loop could run zero times, and
    // CASE ELSE 1 END would pass with only the default entry.
    CheckKeyword("WHEN");
    while (SkipKeyword("WHEN")) {
        if (operand) {
            TBVXExprTokenPtr equal(
                NewToken(TokenKind::tkBinaryOperator, CodeByte(OperatorCode::opEqual)));
            equal->SetDataType(Type(DATATYPE_BOOLEAN));
            // Every branch needs its own copy, as each comparison owns its children. With two WHEN
            // parts x appears twice in the tree, and the original is freed when the method
            // returns. The equality is built without the operator parser, so its Boolean type is
            // set here by hand.
            equal->SetLeft(CopyExprTree(operand.get()));
            equal->SetRight(ParseOr(args));
            conditions->AddItem(equal.release());
        } else {
            conditions->AddItem(ParseOr(args));
        }
        ExpectKeyword("THEN");
        results->AddItem(ParseOr(args));
    }

    // The ELSE part is stored as one more condition that always holds, so n branches give n + 1
    // entries in both lists. CASE x WHEN 1 THEN 'a' END becomes the conditions x = 1 and TRUE with
    // the results 'a' and NULL. The code ccDefault distinguishes this entry from a TRUE the user
    // wrote. It must stay last, or it would hide the branches after it.
    TBVXExprTokenPtr otherwise(NewToken(TokenKind::tkConstant, CodeByte(ClauseCode::ccDefault)));
    otherwise->SetDataType(Type(DATATYPE_BOOLEAN));
    otherwise->Text = "TRUE";
    conditions->AddItem(otherwise.release());
    if (SkipKeyword("ELSE")) {
        results->AddItem(ParseOr(args));
    } else {
        // A missing ELSE means NULL, as in standard SQL. The constant gets no data type, so it
        // does not fix the type of the whole CASE.
        TBVXExprTokenPtr null(NewToken(TokenKind::tkConstant, 0));
        null->Text = "NULL";
        results->AddItem(null.release());
    }
    ExpectKeyword("END");
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseInTransactionFunction(ParsePermissions Flags) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    // The parentheses may be left out, but once opened they must hold an argument; an empty pair
    // is not accepted as it is by SkipEmptyParentheses.
    if (SkipChar('(')) {
        call->AddItem(ParseAdditive(Flags & ~ppWildcard));
        ExpectChar(')');
    }
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseCurrentDateTimeFunction(ParsePermissions /*Flags*/) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    if (SkipChar('(')) {
        // CURRENT_DATE, CURRENT_DATE() and CURRENT_DATE(UTC) are all valid. Only the last has an
        // item, so the presence of an item is what marks the UTC form. No other argument is
        // accepted.
        if (IsKeyword("UTC")) {
            TBVXExprTokenPtr utc(NewToken(TokenKind::tkConstant, 0));
            utc->Text = "UTC";
            call->AddItem(utc.release());
            NextToken();
        }
        ExpectChar(')');
    }
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseCursorFunction(ParsePermissions /*Flags*/) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    // The argument is a name, not an expression, and is stored as a cursor reference. That is why
    // the permissions are not used.
    call->AddItem(ParseObjectName(TokenKind::tkCursorReference));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseColumnNameFunction(ParsePermissions Flags) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    call->AddItem(ParseObjectName(TokenKind::tkCursorReference));
    ExpectChar(',');
    // The column is given by an expression, so it may be computed, while the cursor before the
    // comma has to be a plain name.
    call->AddItem(ParseAdditive(Flags & ~ppWildcard));
    ExpectChar(')');
    return call.release();
}

TBVXExprToken* TBVXExprParser::ParseRowsAffectedFunction(ParsePermissions /*Flags*/) {
    TBVXExprTokenPtr call = BeginCall(*this, LookupFunctionCode());
    ExpectChar('(');
    // Differs from the cursor functions only in the kind of reference: the name stands for a
    // statement.
    call->AddItem(ParseObjectName(TokenKind::tkStatementReference));
    ExpectChar(')');
    return call.release();
}

// ---------------------------------------------------------------------------
// Data types and format options
// ---------------------------------------------------------------------------

void TBVXExprParser::ParseDataType(TBVXExprToken* Token, bool LengthRequired) {
    // Each SkipKeyword consumes its word only on a match, so a failed test leaves the word for the
    // next branch. Besides the type, the branches fix the layout of the items: length and
    // collation for Char types and CLOB, length alone for Byte types, precision and scale for
    // DECIMAL. Synonyms such as INT and INTEGER leave no difference in the tree.
    if (SkipKeyword("BOOLEAN") || SkipKeyword("BOOL")) {
        Token->SetDataType(Type(DATATYPE_BOOLEAN));
    } else if (SkipKeyword("SMALLINT")) {
        Token->SetDataType(Type(DATATYPE_SMALLINT));
    } else if (SkipKeyword("INTEGER") || SkipKeyword("INT")) {
        Token->SetDataType(Type(DATATYPE_INTEGER));
    } else if (SkipKeyword("BIGINT")) {
        Token->SetDataType(Type(DATATYPE_BIGINT));
    } else if (SkipKeyword("DECIMAL") || SkipKeyword("NUMERIC")) {
        Token->SetDataType(Type(DATATYPE_DECIMAL));
        // Without parentheses both places are filled with null, whereas FLOAT below stays without
        // items in that case.
        if (!ParsePrecisionAndScale(*this, Token)) {
            Token->AddItem(nullptr);
            Token->AddItem(nullptr);
        }
    } else if (SkipKeyword("FLOAT")) {
        Token->SetDataType(Type(DATATYPE_FLOAT));
        ParsePrecisionAndScale(*this, Token);
    } else if (SkipKeyword("DOUBLE")) {
        ExpectKeyword("PRECISION");
        Token->SetDataType(Type(DATATYPE_FLOAT));
    } else if (SkipKeyword("CHARACTER")) {
        // CHARACTER has to look for LARGE before it settles on a character type. CHARACTER LARGE
        // OBJECT ends in the same layout as CLOB: a null length, then the collation.
        if (SkipKeyword("LARGE")) {
            ExpectKeyword("OBJECT");
            SetType(Token, DATATYPE_LOB, SUBTYPE_CLOB);
            Token->AddItem(nullptr);
        } else {
            SetType(Token, DATATYPE_CHAR,
                    SkipKeyword("VARYING") ? SUBTYPE_VARIABLE : SUBTYPE_FIXED);
            ParseTypeLength(*this, Token, LengthRequired);
        }
        ParseTypeCollation(*this, Token);
    } else if (SkipKeyword("CHAR")) {
        SetType(Token, DATATYPE_CHAR, SkipKeyword("VARYING") ? SUBTYPE_VARIABLE : SUBTYPE_FIXED);
        ParseTypeLength(*this, Token, LengthRequired);
        ParseTypeCollation(*this, Token);
    } else if (SkipKeyword("VARCHAR")) {
        SetType(Token, DATATYPE_CHAR, SUBTYPE_VARIABLE);
        ParseTypeLength(*this, Token, LengthRequired);
        ParseTypeCollation(*this, Token);
    } else if (SkipKeyword("GUID")) {
        SetType(Token, DATATYPE_CHAR, SUBTYPE_GUID);
        // A GUID takes no length, but the null keeps the collation at item 1 as in the other Char
        // types.
        Token->AddItem(nullptr);
        ParseTypeCollation(*this, Token);
    } else if (SkipKeyword("BYTE")) {
        SetType(Token, DATATYPE_BYTE, SkipKeyword("VARYING") ? SUBTYPE_VARIABLE : SUBTYPE_FIXED);
        ParseTypeLength(*this, Token, LengthRequired);
    } else if (SkipKeyword("VARBYTE")) {
        SetType(Token, DATATYPE_BYTE, SUBTYPE_VARIABLE);
        ParseTypeLength(*this, Token, LengthRequired);
    } else if (SkipKeyword("BINARY")) {
        ExpectKeyword("LARGE");
        ExpectKeyword("OBJECT");
        // Equal to BLOB in type and subtype, and like it without any items, as binary data has
        // neither a length nor a collation here.
        SetType(Token, DATATYPE_LOB, SUBTYPE_VARIABLE);
    } else if (SkipKeyword("BLOB")) {
        SetType(Token, DATATYPE_LOB, SUBTYPE_VARIABLE);
    } else if (SkipKeyword("CLOB")) {
        SetType(Token, DATATYPE_LOB, SUBTYPE_CLOB);
        Token->AddItem(nullptr);
        ParseTypeCollation(*this, Token);
    } else if (SkipKeyword("DATE")) {
        Token->SetDataType(Type(DATATYPE_DATE));
    } else if (SkipKeyword("TIME")) {
        Token->SetDataType(Type(DATATYPE_TIME));
    } else if (SkipKeyword("TIMESTAMP")) {
        Token->SetDataType(Type(DATATYPE_TIMESTAMP));
    } else if (SkipKeyword("INTERVAL")) {
        // The qualifier after INTERVAL has a grammar of its own, which sets up the token in place
        // of a SetDataType call here.
        ParseIntervalQualifier(Token, true);
    } else {
        ErrorExpected("data type");
    }
}

void TBVXExprParser::ParseFormatOptions(TBVXExprToken* Token) {
    // 1. DATE FORMAT value.
    if (SkipKeyword("DATE")) {
        // The four options are read in a fixed order and each adds exactly one item to Token, null
        // when it is absent, so readers can go by position. An option out of order is not
        // consumed: after TIME FORMAT a DATE FORMAT is left for the caller, which in CAST then
        // misses its closing parenthesis.
        ExpectKeyword("FORMAT");
        Token->AddItem(ParsePrimary(0));
    } else {
        Token->AddItem(nullptr);
    }
    // 2. TIME FORMAT value [AM LITERAL value PM LITERAL value]: the AM and
    //    PM values hang on the format value.
    if (SkipKeyword("TIME")) {
        ExpectKeyword("FORMAT");
        TBVXExprToken* format = ParsePrimary(0);
        // The format value is attached first, so Token owns it while the literals are still being
        // read.
        Token->AddItem(format);
        if (SkipKeyword("AM")) {
            ExpectKeyword("LITERAL");
            format->AddItem(ParsePrimary(0));
            ExpectKeyword("PM");
            ExpectKeyword("LITERAL");
            format->AddItem(ParsePrimary(0));
        } else {
            // A format value always carries two items, so AM is item 0 and PM item 1 even when
            // both are null. The words come as a pair; AM without PM is refused.
            format->AddItem(nullptr);
            format->AddItem(nullptr);
        }
    } else {
        Token->AddItem(nullptr);
    }
    // 3. DECIMAL CHAR value.
    if (SkipKeyword("DECIMAL")) {
        ExpectKeyword("CHAR");
        Token->AddItem(ParsePrimary(0));
    } else {
        Token->AddItem(nullptr);
    }
    // 4. BOOLEAN TRUE LITERAL value FALSE LITERAL value.
    if (IsKeyword("BOOLEAN")) {
        // The clause token is created while BOOLEAN is still the current word, which is why this
        // option tests with IsKeyword and moves on afterwards. It groups the two literals under
        // one item, TRUE first and FALSE second, and both are required.
        TBVXExprToken* literals = NewClause(0);
        Token->AddItem(literals);
        NextToken();
        ExpectKeyword("TRUE");
        ExpectKeyword("LITERAL");
        literals->AddItem(ParsePrimary(0));
        ExpectKeyword("FALSE");
        ExpectKeyword("LITERAL");
        literals->AddItem(ParsePrimary(0));
    } else {
        Token->AddItem(nullptr);
    }
}

}  // namespace dbengine
