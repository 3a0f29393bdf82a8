// The validator's framework: the validation run, dispatch through the kind,
// function, statement and procedural tables, type and kind checks with their
// messages, and the release of bindings after a failure.
#include "dbengine/sql/validator.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

using K = TokenKind;

// Joins names as the messages list them: "A", "A or B", "A, B, or C"; then
// " expression".
std::string JoinNames(const std::vector<std::string>& Names) {
    // An empty list gives just " expression", because the suffix is added whatever the loop did.
    std::string text;
    for (size_t i = 0; i < Names.size(); ++i) {
        if (i > 0) {
            // Two names take a bare " or " with no comma. With three names, the second gets ", "
            // and the third, where i + 1 is 3, gets ", or ", giving "A, B, or C".
            if (Names.size() == 2)
                text += " or ";
            else if (i + 1 == Names.size())
                text += ", or ";
            else
                text += ", ";
        }
        text += Names[i];
    }
    return text + " expression";
}

// Returns a null pointer for a kind that has no noun, so a caller must test the result before
// building a string from it; TokenText and DescribeKinds both do. The three column reference kinds
// share one noun.
const char* KindNoun(TokenKind Kind) {
    switch (Kind) {
        case K::tkArrayReference:
            return "array variable name";
        case K::tkArrayElementReference:
            return "array variable element name";
        case K::tkBinaryOperator:
            return "binary operator";
        case K::tkColumnReference:
        case K::tkOtherTableColumnReference:
        case K::tkRowColumnReference:
            return "column name";
        case K::tkConstant:
            return "constant value";
        case K::tkCursorReference:
            return "cursor name";
        case K::tkDynamicParameterReference:
            return "dynamic parameter";
        case K::tkExtendedOperator:
            return "extended binary operator";
        case K::tkFunctionCall:
            return "function name";
        case K::tkParameterReference:
            return "parameter name";
        case K::tkQuery:
            return "query";
        case K::tkRowValue:
            return "row value";
        case K::tkStatementReference:
            return "statement name";
        case K::tkTableReference:
            return "table name";
        case K::tkUnaryOperator:
            return "unary operator";
        case K::tkVariableReference:
            return "variable name";
        default:
            return nullptr;
    }
}

// Validate uses this to send a whole routine to ValidateRoutine instead of the handler table for
// kinds.
bool IsRoutineKind(TokenKind Kind) {
    return Kind == K::tkFunction || Kind == K::tkJob || Kind == K::tkProcedure ||
           Kind == K::tkScript || Kind == K::tkTrigger;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and tables
// ---------------------------------------------------------------------------

TBVXExprValidater::TBVXExprValidater(bool AStandardNullBehavior)
    : StandardNullBehavior(AStandardNullBehavior) {
    // The setters simply overwrite a slot, so when two registrations name the same kind or code,
    // the later one wins. The order of these calls matters if their entries ever overlap.
    SetKindHandler(K::tkFunctionCall, &TBVXExprValidater::ValidateFunctionCall);
    InitBindingHandlers();
    InitTypingHandlers();
    InitFunctionTypingHandlers();
    InitQueryRuleHandlers();
    InitStatementRuleHandlers();
}

// The table holds only the codes from the first to the last validated one, so the first code reads
// slot 0 and a code two above it reads slot 2. A code outside the range gives a null handler,
// which ValidateFunctionCall takes as nothing to check.
TBVXValidateHandler TBVXExprValidater::FunctionHandler(uint8_t Code) const {
    if (Code < FirstValidatedFunctionCode || Code > LastValidatedFunctionCode) return nullptr;
    return FunctionHandlers[Code - FirstValidatedFunctionCode];
}

// Unlike the lookup, which tolerates a code out of range, registration throws. A write at that
// index would fall outside the array, and a handler dropped silently would leave its function
// unchecked.
void TBVXExprValidater::SetFunctionHandler(uint8_t Code, TBVXValidateHandler Handler) {
    if (Code < FirstValidatedFunctionCode || Code > LastValidatedFunctionCode)
        throw std::out_of_range("function code outside the handler table");
    FunctionHandlers[Code - FirstValidatedFunctionCode] = Handler;
}

// Same scheme as FunctionHandler, with its own code range: null means ValidateStatement runs no
// check.
TBVXValidateHandler TBVXExprValidater::StatementHandler(uint8_t Code) const {
    if (Code < FirstValidatedStatementCode || Code > LastValidatedStatementCode) return nullptr;
    return StatementHandlers[Code - FirstValidatedStatementCode];
}

void TBVXExprValidater::SetStatementHandler(uint8_t Code, TBVXValidateHandler Handler) {
    if (Code < FirstValidatedStatementCode || Code > LastValidatedStatementCode)
        throw std::out_of_range("statement code outside the handler table");
    StatementHandlers[Code - FirstValidatedStatementCode] = Handler;
}

TBVXValidateHandler TBVXExprValidater::ProceduralHandler(uint8_t Code) const {
    if (Code < FirstValidatedProceduralCode || Code > LastValidatedProceduralCode) return nullptr;
    return ProceduralHandlers[Code - FirstValidatedProceduralCode];
}

void TBVXExprValidater::SetProceduralHandler(uint8_t Code, TBVXValidateHandler Handler) {
    if (Code < FirstValidatedProceduralCode || Code > LastValidatedProceduralCode)
        throw std::out_of_range("procedural code outside the handler table");
    ProceduralHandlers[Code - FirstValidatedProceduralCode] = Handler;
}

// This table starts at kind 0, so the kind is the index itself and only the upper bound needs a
// test.
TBVXValidateHandler TBVXExprValidater::KindHandler(TokenKind Kind) const {
    const auto k = static_cast<uint8_t>(Kind);
    if (k > LastValidatedKind) return nullptr;
    return KindHandlers[k];
}

void TBVXExprValidater::SetKindHandler(TokenKind Kind, TBVXValidateHandler Handler) {
    const auto k = static_cast<uint8_t>(Kind);
    if (k > LastValidatedKind) throw std::out_of_range("token kind outside the handler table");
    KindHandlers[k] = Handler;
}

// ---------------------------------------------------------------------------
// The validation run
// ---------------------------------------------------------------------------

bool TBVXExprValidater::HasTextIndex(const TBVXExprToken* Column) {
    // Answers false when no compiled expression is set.
    return Expression && Expression->HasTextIndex(Column);
}

// Resets the state that belongs to one run, so that parameter numbering starts again at 1 and no
// search condition flag carries over from an earlier expression. Call it before Validate, which
// reads the tree from the Expression stored here. The expected type and subtype are not touched.
void TBVXExprValidater::BeginValidate(TBVXCompiledExpr* AExpression) {
    Expression = AExpression;
    ParameterDirection = CodeByte(ClauseCode::ccIn);
    NextParameterNumber = 1;
    InCondition = false;
}

// Picks the route by the root's kind. Statements and routines return early, so only a plain
// expression reaches the comparison with the expected type. Without an expression or a tree, the
// run ends with no error.
void TBVXExprValidater::Validate() {
    TBVXExprToken* root = Expression ? Expression->Tree : nullptr;
    if (!root) return;
    if (root->Kind == K::tkStatement) {
        ValidateStatement(root);
        return;
    }
    if (IsRoutineKind(root->Kind)) {
        ValidateRoutine(root);
        return;
    }
    ValidateToken(root);
    // An expected type of 0 means the caller asks for no particular type. The check comes after
    // ValidateToken so that it sees the root's type as the handlers leave it.
    if (ExpectedDataType != 0)
        CheckType(root, AssignableTypes(root, ExpectedDataType, ExpectedSubType));
}

// Dispatches one token only and does not descend into its operands; that is left to the handlers.
// A null token or a kind without a handler is accepted without an error.
void TBVXExprValidater::ValidateToken(TBVXExprToken* Token) {
    if (!Token) return;
    TBVXValidateHandler handler = KindHandler(Token->Kind);
    if (!handler) return;
    if (Token->Kind != K::tkQuery) {
        (this->*handler)(Token);
        return;
    }
    // A query is validated outside of any search condition around it.
    const bool saved = InCondition;
    InCondition = false;
    try {
        (this->*handler)(Token);
    } catch (...) {
        // The flag is restored on the failure path too, so whoever catches the error finds it as
        // it was before the query.
        InCondition = saved;
        throw;
    }
    InCondition = saved;
}

void TBVXExprValidater::ValidateFunctionCall(TBVXExprToken* Token) {
    // The handler runs first, so a call that fails its check is never reported to the expression.
    // A call whose code has no handler is still reported.
    if (TBVXValidateHandler handler = FunctionHandler(Token->Code)) (this->*handler)(Token);
    if (Expression) Expression->NoticeFunctionCall(Token);
}

void TBVXExprValidater::ValidateStatement(TBVXExprToken* Token) {
    if (TBVXValidateHandler handler = StatementHandler(Token->Code)) (this->*handler)(Token);
}

void TBVXExprValidater::ValidateProceduralStatement(TBVXExprToken* Token) {
    if (TBVXValidateHandler handler = ProceduralHandler(Token->Code)) (this->*handler)(Token);
}

// ---------------------------------------------------------------------------
// Checks and messages
// ---------------------------------------------------------------------------

void TBVXExprValidater::CheckType(TBVXExprToken* Token, const TBVXByteSet& TypeSet,
                                  const TBVXByteSet& SubTypeSet) {
    // Type and subtype are tested separately, and both must be in their sets. The sets do not say
    // which subtype goes with which type: with types 1 and 3 and subtypes 0 and 150, each of the
    // four pairings passes.
    if (TypeSet.Contains(Token->DataType) && SubTypeSet.Contains(Token->SubType)) return;
    RaiseExpectedTypes(Token, TypeSet, SubTypeSet);
}

void TBVXExprValidater::CheckType(TBVXExprToken* Token, const TBVXTypeSets& Sets) {
    CheckType(Token, Sets.Types, Sets.SubTypes);
}

// One matching kind is enough. An empty list matches nothing and so raises the error for every
// token.
void TBVXExprValidater::RequireKinds(TBVXExprToken* Token, const std::vector<TokenKind>& Kinds) {
    for (TokenKind k : Kinds)
        if (Token->Kind == k) return;
    RaiseExpectedKinds(Token, Kinds);
}

// Finds a name for the token in three steps: the text built from the expression, then the word at
// its source position, then the noun for its kind. The result can still be empty when none of them
// applies.
std::string TBVXExprValidater::TokenText(TBVXExprToken* Token) {
    std::string text;
    if (Expression) Expression->BuildText(Token, false, false, false, text);
    // A null token also leaves here, which lets the code below dereference Token freely.
    if (!text.empty() || !Token) return text;
    // Clauses and statements build no text of their own: the message names
    // them by the word they start with in the source (INTO, ITERATE, ...).
    if (Expression && Token->Position >= 1 &&
        static_cast<size_t>(Token->Position) <= Expression->Text.size()) {
        const std::string& source = Expression->Text;
        // Position counts from 1 and the string index from 0. In "SELECT a INTO b" a token at
        // position 10 starts at index 9, the scan stops at 13, and the four characters taken are
        // "INTO".
        size_t end = static_cast<size_t>(Token->Position) - 1;
        const size_t start = end;
        while (end < source.size() &&
               (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_'))
            ++end;
        // A token that starts with a symbol such as "(" is named by that one character. At a space
        // the text stays empty, so the noun below is used. Reading source[start] is within bounds
        // because Position was checked against the text size.
        if (end == start && !std::isspace(static_cast<unsigned char>(source[start]))) ++end;
        text = source.substr(start, end - start);
    }
    if (text.empty())
        if (const char* noun = KindNoun(Token->Kind)) text = noun;
    return text;
}

namespace {

// Raises Message at the first token of Token's expression through the
// compiled expression; without one, as the positioned compile error itself.
[[noreturn]] void RaiseAt(TBVXCompiledExpr* Expression, TBVXExprToken* Token,
                          const std::string& Message) {
    // The error points to where the expression begins, which for an operator can be its left
    // operand. Without a token, line and column are 0.
    TBVXExprToken* first = Token ? Token->EarliestOperand() : nullptr;
    const int32_t line = first ? first->Line : 0;
    const int32_t column = first ? first->Column : 0;
    if (Expression) Expression->RaiseError(Message, line, column);
    RaiseErrorWithPosition(TBVXErrorMessage::CompileError, line, column,
                           {"expression", std::to_string(line), std::to_string(column), Message});
}

}  // namespace

// Expected already ends in " expression" when it comes from DescribeTypes or DescribeKinds, so a
// message reads "Expected column name expression but instead found INTO".
void TBVXExprValidater::RaiseExpected(TBVXExprToken* Token, const std::string& Expected) {
    RaiseAt(Expression, Token,
            FormatText("Expected %s but instead found %s", {Expected, TokenText(Token)}));
}

void TBVXExprValidater::RaiseExpectedTypes(TBVXExprToken* Token, const TBVXByteSet& TypeSet,
                                           const TBVXByteSet& SubTypeSet) {
    RaiseExpected(Token, DescribeTypes(TypeSet, SubTypeSet));
}

void TBVXExprValidater::RaiseExpectedKinds(TBVXExprToken* Token,
                                           const std::vector<TokenKind>& Kinds) {
    RaiseExpected(Token, DescribeKinds(Kinds));
}

void TBVXExprValidater::RaiseInvalid(TBVXExprToken* Token, const std::string& Reason) {
    RaiseAt(Expression, Token,
            FormatText("Invalid expression %s found, %s", {TokenText(Token), Reason}));
}

// Lists names in the order of the type codes. With types 0 and 1 and subtype 0, "NULL" is added
// first, then only "VarChar" of the three entries for type 1, and the result is "NULL or VarChar
// expression".
std::string TBVXExprValidater::DescribeTypes(const TBVXByteSet& TypeSet,
                                             const TBVXByteSet& SubTypeSet) {
    struct Entry {
        int32_t SubType;
        const char* Name;
    };
    std::vector<std::string> names;
    // GUID is a subtype of both Char and Byte: it is named once.
    auto add = [&](int32_t Type, std::initializer_list<Entry> Entries) {
        // A type that is in its set but has none of its listed subtypes in SubTypeSet adds no
        // name.
        if (!TypeSet.Contains(Type)) return;
        for (const Entry& e : Entries)
            if (SubTypeSet.Contains(e.SubType) &&
                std::find(names.begin(), names.end(), e.Name) == names.end())
                names.emplace_back(e.Name);
    };
    if (TypeSet.Contains(0)) names.emplace_back("NULL");
    add(1, {{130, "Char"}, {140, "GUID"}, {0, "VarChar"}});
    add(2, {{130, "Byte"}, {140, "GUID"}, {0, "VarByte"}});
    add(3, {{150, "CLOB"}, {0, "BLOB"}});
    static const char* const kPlain[] = {"Boolean", "SmallInt", "Integer", "BigInt",   "Float",
                                         "Decimal", "Date",     "Time",    "Timestamp"};
    // These types are named whatever SubTypeSet holds. Type 4 maps to index 0 and type 12 to index
    // 8, so the loop bounds and the nine names must change together.
    for (int32_t t = 4; t <= 12; ++t)
        if (TypeSet.Contains(t)) names.emplace_back(kPlain[t - 4]);
    // Interval subtypes are sums of one bit per field: Year 4 and Month 2 give 6 for Year To
    // Month. Below, Day 128, Hour 64, Minute 32 and Second 16 give 240 for Day To Second. A range
    // includes the fields between its ends.
    add(13, {{4, "Interval Year"}, {6, "Interval Year To Month"}, {2, "Interval Month"}});
    add(14, {{128, "Interval Day"},
             {192, "Interval Day To Hour"},
             {224, "Interval Day To Minute"},
             {240, "Interval Day To Second"},
             {248, "Interval Day To MSecond"},
             {64, "Interval Hour"},
             {96, "Interval Hour To Minute"},
             {112, "Interval Hour To Second"},
             {120, "Interval Hour To MSecond"},
             {32, "Interval Minute"},
             {48, "Interval Minute To Second"},
             {56, "Interval Minute To MSecond"},
             {16, "Interval Second"},
             {24, "Interval Second To MSecond"},
             {8, "Interval MSecond"}});
    return JoinNames(names);
}

std::string TBVXExprValidater::DescribeKinds(const std::vector<TokenKind>& Kinds) {
    std::vector<std::string> names;
    // Kinds without a noun are left out of the list.
    for (TokenKind k : Kinds)
        if (const char* noun = KindNoun(k)) names.emplace_back(noun);
    return JoinNames(names);
}

// ---------------------------------------------------------------------------
// Releasing bindings
// ---------------------------------------------------------------------------

void TBVXExprValidater::ReleaseBindings() {
    // ReleaseTokenBindings uses Expression without testing it, so this guard has to come first.
    if (!Expression || !Expression->Tree) return;
    ReleaseTokenBindings(Expression->Tree);
}

// Walks the whole tree, operands and items before the token itself. It keeps no record of how far
// validation got: the calls below depend on a token's kind and code alone, so they are also made
// for tokens the failed run had not reached.
void TBVXExprValidater::ReleaseTokenBindings(TBVXExprToken* Token) {
    if (!Token) return;
    ReleaseTokenBindings(Token->Left);
    ReleaseTokenBindings(Token->Right);
    for (int32_t i = 0; i < Token->Count; ++i)
        ReleaseTokenBindings(Token->Items[static_cast<size_t>(i)]);
    switch (Token->Kind) {
        case K::tkTableReference:
        case K::tkProcedureCall:
            Expression->LeaveObjectDatabase(Token);
            break;
        case K::tkFunctionCall:
            // Of the function calls, only those to user functions release an object's database;
            // the other codes are passed over.
            if (Token->Code == static_cast<uint8_t>(SQLFunctionCode::fcUserFunction))
                Expression->LeaveObjectDatabase(Token);
            break;
        case K::tkProceduralStatement:
            // Here the database is released through the statement's item at kUseDatabase, not
            // through the statement token as in the cases above.
            if (Token->Code == static_cast<uint8_t>(ProceduralStatementCode::psUse))
                Expression->LeaveDatabase(ItemAt(Token, kUseDatabase));
            break;
        default:
            break;
    }
}

}  // namespace dbengine
