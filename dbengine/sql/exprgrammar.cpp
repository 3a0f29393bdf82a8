// The parser framework (tables, token tests, text marks, token creation,
// nesting bound) and the expression grammar with its operator precedence.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/parser.h"
#include "platform/system/object.h"

namespace dbengine {
namespace {

// Both the starting size of the text mark stack and the unit it grows by.
constexpr int32_t kTextMarkStep = 16;

constexpr int32_t kBoolean = static_cast<int32_t>(DATATYPE_BOOLEAN);

uint8_t Op(OperatorCode C) {
    return CodeByte(C);
}

// The raw text of the current token, without a copy.
std::string_view CurrentText(const TBVXExprParser& P) {
    // Positions count from 1 and Position is the place just after the token. In "a OR b" the word
    // OR has TokenStart 3 and Position 5, so the view starts at index 2 and has length 2. A token
    // without text, or one that starts past the end, gives an empty view.
    if (P.Position <= P.TokenStart || P.TokenStart > static_cast<int32_t>(P.SourceText.size()))
        return std::string_view();
    // Position may run past the text; the bound of size + 1 keeps the view inside it.
    const int32_t end = std::min(P.Position, static_cast<int32_t>(P.SourceText.size()) + 1);
    return P.SourceText.substr(static_cast<size_t>(P.TokenStart - 1),
                               static_cast<size_t>(end - P.TokenStart));
}

// Takes the position of the current token and does not advance, so the caller still has to pass
// the word NULL. No data type is set.
TBVXExprToken* NullConstant(TBVXExprParser& P) {
    TBVXExprToken* t = P.NewToken(TokenKind::tkConstant, 0);
    t->Text = "NULL";
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and tables
// ---------------------------------------------------------------------------

TBVXExprParser::TBVXExprParser() {
    InitFunctionCodes();
    InitStatementCodes();
    InitProceduralCodes();
    InitFunctionHandlers();
    InitStatementHandlers();
    InitProceduralHandlers();
    TextMarkStack.resize(kTextMarkStep);
}

// The codes run parallel to the name list: LookupFunctionCode uses the index from FindFunctionName
// to read this table. Changing the order of one list without the other would give names the codes
// of their neighbours.
void TBVXExprParser::InitFunctionCodes() {
    const std::span<const uint8_t> codes = FunctionNameCodes();
    for (size_t i = 0; i < FunctionCodes.size() && i < codes.size(); ++i)
        FunctionCodes[i] = codes[i];
}

// Parallel to the words searched by FindStatementFirstWord, in the same way as the function codes.
void TBVXExprParser::InitStatementCodes() {
    const std::span<const uint8_t> codes = StatementFirstWordCodes();
    for (size_t i = 0; i < StatementCodes.size() && i < codes.size(); ++i)
        StatementCodes[i] = codes[i];
}

// Parallel to the words searched by FindProceduralWord; LookupProceduralCode reads it by that
// index.
void TBVXExprParser::InitProceduralCodes() {
    const std::span<const uint8_t> codes = ProceduralWordCodes();
    for (size_t i = 0; i < ProceduralCodes.size() && i < codes.size(); ++i)
        ProceduralCodes[i] = codes[i];
}

// The table starts at FirstFunctionCode, so the code is reduced by it before indexing. A code
// outside the range gives nil, just as an unset entry does, and ParsePrimary turns that into an
// exception.
TBVXFunctionHandler TBVXExprParser::FunctionHandler(uint8_t Code) const {
    if (Code < FirstFunctionCode || Code > LastFunctionCode) return nullptr;
    return FunctionHandlers[Code - FirstFunctionCode];
}

void TBVXExprParser::SetFunctionHandler(uint8_t Code, TBVXFunctionHandler Handler) {
    // Reading a code out of range gives nil, but setting one throws: a handler that was silently
    // dropped would show up only when a text used the function.
    if (Code < FirstFunctionCode || Code > LastFunctionCode)
        throw platform::Exception("SetFunctionHandler: code outside the function codes");
    FunctionHandlers[Code - FirstFunctionCode] = Handler;
}

// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------

void TBVXExprParser::BeginParse(TBVXExpr* Holder, std::string_view Text) {
    // An exception inside a nested query skips its PopTextMark, so marks of an earlier parse may
    // still be on the stack. All of this state is reset before the new text is scanned.
    TextMark = 1;
    TextMarkDepth = 0;
    TextMarkStack.assign(kTextMarkStep, 0);
    NestingDepth = 0;
    BeginScan(Holder, Text);
}

TBVXExprToken* TBVXExprParser::ParseExpression(ParsePermissions Flags) {
    // The whole text must be one expression: in "a b" the tree for a is complete, but b is still
    // the current token and is refused. The owning pointer frees the tree in that case.
    TBVXExprTokenPtr tree(ParseOr(Flags));
    if (!IsChar(TOKEN_END)) ErrorExpected("end of expression");
    CheckTreeDepth(tree.get());
    return tree.release();
}

// NestingGuard bounds only the recursion of the parser. The operator loops build deep trees
// without recursing: 1 + 1 + 1 + 1 puts each sum in the left branch of the next, one level deeper
// per operator. So the finished tree needs a bound of its own.
void TBVXExprParser::CheckTreeDepth(const TBVXExprToken* Root) {
    const TBVXExprToken* deep = FindNodeDeeperThan(Root, MaxExprTreeDepth);
    if (!deep) return;
    // The scanner goes back to the node's token, so that the refusal names
    // it and stands at its position.
    Position = deep->Position;
    Line = deep->Line;
    // Works the start of the line back from the column: a node at position 25 in column 5 gives
    // 21, the position of column 1.
    LineStart = deep->Position - deep->Column + 1;
    NextToken();
    ErrorInvalid("nesting too deep");
}

// ---------------------------------------------------------------------------
// Token tests
// ---------------------------------------------------------------------------

bool TBVXExprParser::IsIdentifier() const {
    // A quoted identifier is a name as good as a plain one here, whereas IsKeyword accepts plain
    // words only.
    return TokenClass == TOKEN_IDENTIFIER || TokenClass == TOKEN_QUOTED_IDENTIFIER;
}

bool TBVXExprParser::IsString() const {
    return TokenClass == TOKEN_STRING;
}

bool TBVXExprParser::IsKeyword(std::string_view Word) const {
    // A quoted word is never a keyword, so a column called "select" can be written in quotes.
    if (TokenClass != TOKEN_IDENTIFIER) return false;
    const std::string_view text = CurrentText(*this);
    // The grammar asks for many keywords at each word: most differ in
    // length or first letter, which answers at once.
    return SameWordCI(text, Word);
}

bool TBVXExprParser::IsChar(uint8_t C) const {
    // The class of a single-character token is the character itself, so one comparison serves both
    // characters and classes such as TOKEN_END.
    return TokenClass == C;
}

bool TBVXExprParser::PeekChar(uint8_t C) {
    // Looks one token ahead. The state is restored on the error path too, so an exception from
    // NextToken leaves the scanner on the current token.
    SaveScanState();
    bool result;
    try {
        NextToken();
        result = IsChar(C);
    } catch (...) {
        RestoreScanState();
        throw;
    }
    RestoreScanState();
    return result;
}

// Same look-ahead as PeekChar, for a word. ParseComparison uses it to see NULL after NOT before
// deciding whether the NOT is its own.
bool TBVXExprParser::PeekKeyword(std::string_view Word) {
    SaveScanState();
    bool result;
    try {
        NextToken();
        result = IsKeyword(Word);
    } catch (...) {
        RestoreScanState();
        throw;
    }
    RestoreScanState();
    return result;
}

// Three families of tests: Check refuses a mismatch and stays on the token, Skip advances on a
// match and reports whether it did, and Expect refuses a mismatch or advances. After a false Skip
// the token is still there for the next test.
void TBVXExprParser::CheckChar(uint8_t C) {
    if (!IsChar(C)) ErrorExpectedChar(static_cast<char>(C));
}

void TBVXExprParser::CheckKeyword(std::string_view Word) {
    if (!IsKeyword(Word)) ErrorExpected(std::string(Word));
}

bool TBVXExprParser::SkipChar(uint8_t C) {
    if (!IsChar(C)) return false;
    NextToken();
    return true;
}

bool TBVXExprParser::SkipKeyword(std::string_view Word) {
    if (!IsKeyword(Word)) return false;
    NextToken();
    return true;
}

void TBVXExprParser::ExpectChar(uint8_t C) {
    CheckChar(C);
    NextToken();
}

void TBVXExprParser::ExpectKeyword(std::string_view Word) {
    CheckKeyword(Word);
    NextToken();
}

// A plain word is its own value (it holds no quote): the look-ups below
// take its text without a copy.
uint8_t TBVXExprParser::LookupFunctionCode() const {
    const int32_t i = TokenClass == TOKEN_IDENTIFIER ? FindFunctionName(CurrentText(*this))
                                                     : FindFunctionName(GetTokenValue());
    // Code 0 means the word is no function; ParsePrimary relies on that to go on to user functions
    // and columns.
    return i < 0 ? 0 : FunctionCodes[static_cast<size_t>(i)];
}

uint8_t TBVXExprParser::LookupStatementCode() const {
    const int32_t i = TokenClass == TOKEN_IDENTIFIER ? FindStatementFirstWord(CurrentText(*this))
                                                     : FindStatementFirstWord(GetTokenValue());
    // As with functions, 0 is the answer for a word that is not in the list.
    return i < 0 ? 0 : StatementCodes[static_cast<size_t>(i)];
}

uint8_t TBVXExprParser::LookupProceduralCode() const {
    const int32_t i = TokenClass == TOKEN_IDENTIFIER ? FindProceduralWord(CurrentText(*this))
                                                     : FindProceduralWord(GetTokenValue());
    return i < 0 ? 0 : ProceduralCodes[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------
// Text marks
// ---------------------------------------------------------------------------

void TBVXExprParser::PushTextMark() {
    // Grows in whole steps, so not each push resizes: at depth 16 with 16 entries the need is 17,
    // which rounds up to 32.
    if (TextMarkDepth >= static_cast<int32_t>(TextMarkStack.size()))
        TextMarkStack.resize(
            static_cast<size_t>(RoundUpToMultiple(TextMarkDepth + 1, kTextMarkStep)));
    TextMarkStack[static_cast<size_t>(TextMarkDepth++)] = TextMark;
    // The mark is the start of the current token, so the text taken later includes that token. The
    // outer mark is saved first, which lets marked queries nest.
    TextMark = TokenStart;
}

std::string TBVXExprParser::PopTextMark() {
    // Returns the text from the mark up to, but not including, the current token. In "(SELECT a)"
    // the mark is 2 and the closing parenthesis stands at 10, so 8 characters are taken: "SELECT
    // a". Spaces before the current token are part of the result.
    const int32_t length = static_cast<int32_t>(SourceText.size());
    // At the end of the text a token may start past the last character. The bound of length + 1
    // keeps substr from being called with a start out of range.
    const int32_t from = std::min(TextMark, length + 1);
    const int32_t to = std::min(TokenStart, length + 1);
    std::string text;
    if (to > from)
        text.assign(
            SourceText.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from)));
    // Back to the mark of the enclosing level. With nothing left on the stack the mark is 1, the
    // start of the text.
    TextMark = TextMarkDepth > 0 ? TextMarkStack[static_cast<size_t>(--TextMarkDepth)] : 1;
    return text;
}

// ---------------------------------------------------------------------------
// Tokens and shared routines
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXExprParser::NewToken(TokenKind Kind, uint8_t Code) {
    // Position, line and column come from the current token, so a caller chooses where a node
    // stands by calling this before or after NextToken. The caller owns the result until it is
    // handed to a parent.
    TBVXExprToken* t = new TBVXExprToken();
    t->Kind = Kind;
    t->Code = Code;
    // A procedural statement takes the line kept in StatementLine; the column and position still
    // come from the current token.
    t->Line = Kind == TokenKind::tkProceduralStatement ? StatementLine : TokenLine;
    t->Column = TokenColumn();
    t->Position = TokenStart;
    return t;
}

TBVXExprToken* TBVXExprParser::NewClause(uint8_t Code) {
    return NewToken(TokenKind::tkClause, Code);
}

void TBVXExprParser::CheckNoWildcard(TBVXExprToken* Token) {
    // Called on a left operand once an operator has been seen: a lone * or t.* passes, while * + 1
    // is refused here. Right operands need no such call, since they are parsed without ppWildcard.
    if (Token && Token->Kind == TokenKind::tkColumnReference && Token->Name == "*")
        ErrorInvalid("columns wildcard (*) not allowed");
}

// Adding "A" and then "B" to an empty list gives "A, B".
void TBVXExprParser::AppendToList(std::string& List, const std::string& Word) {
    if (List.empty())
        List = Word;
    else
        List += ", " + Word;
}

void TBVXExprParser::ParseCollateAndDirection(TBVXExprToken* Token, ParsePermissions Flags) {
    // With ppNoCollate the word COLLATE is left unread for the caller, and the place of the
    // collation is still filled with nil.
    if (!(Flags & ppNoCollate) && IsKeyword("COLLATE")) {
        TBVXExprTokenPtr clause(NewClause(CodeByte(ClauseCode::ccCollate)));
        NextToken();
        clause->AddItem(ParseCollationToken());
        Token->AddItem(clause.release());
    } else {
        Token->AddItem(nullptr);
    }
    // Without this permission no direction item is added at all, not even nil, so the number of
    // items depends on the flags.
    if (!(Flags & ppSortDirection)) return;
    uint8_t direction = 0;
    if (IsKeyword("ASC") || IsKeyword("ASCENDING"))
        direction = CodeByte(ClauseCode::ccAscending);
    else if (IsKeyword("DESC") || IsKeyword("DESCENDING"))
        direction = CodeByte(ClauseCode::ccDescending);
    if (direction == 0) {
        Token->AddItem(nullptr);
        return;
    }
    // The clause is made before its word is passed, so that it stands at ASC or DESC.
    Token->AddItem(NewClause(direction));
    NextToken();
}

TBVXExprToken* TBVXExprParser::ParseCollationToken() {
    if (!IsIdentifier()) ErrorExpected("collation name");
    // The name is only recorded here, whether plain or quoted.
    TBVXExprTokenPtr t(NewToken(TokenKind::tkCollation, 0));
    t->Name = GetTokenValue();
    NextToken();
    return t.release();
}

TBVXExprParser::NestingGuard::NestingGuard(TBVXExprParser& Parser) : FParser(Parser) {
    // The test comes before the increment: when a constructor throws, the destructor does not run,
    // so an earlier increment would never be undone and the depth would stay too high.
    if (FParser.NestingDepth >= MaxParseNesting) FParser.ErrorInvalid("nesting too deep");
    ++FParser.NestingDepth;
}

TBVXExprParser::NestingGuard::~NestingGuard() {
    --FParser.NestingDepth;
}

// ---------------------------------------------------------------------------
// Expression grammar
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXExprParser::ParseOr(ParsePermissions Flags) {
    // Precedence follows from the chain of calls: OR, AND, NOT, comparison, additive,
    // multiplicative, sign, primary, each level taking its operands from the next. The loop groups
    // to the left, so a OR b OR c becomes (a OR b) OR c.
    TBVXExprTokenPtr left(ParseAnd(Flags));
    while (IsKeyword("OR")) {
        // Checked only once OR is seen, because a wildcard standing alone must be able to pass up
        // to the caller.
        CheckNoWildcard(left.get());
        NextToken();
        // Made after the operator is passed, so the node carries the position of the first token
        // of the right operand.
        TBVXExprTokenPtr node(NewToken(TokenKind::tkBinaryOperator, Op(OperatorCode::opOr)));
        node->SetDataType(kBoolean);
        // The left operand moves into the node before the right one is parsed; if that throws, the
        // node frees both itself and the operand.
        node->SetLeft(left.release());
        node->SetRight(ParseAnd(Flags & ~ppWildcard));
        left = std::move(node);
    }
    return left.release();
}

TBVXExprToken* TBVXExprParser::ParseAnd(ParsePermissions Flags) {
    // Binds tighter than OR, since ParseOr takes its operands from here: a OR b AND c becomes a OR
    // (b AND c).
    TBVXExprTokenPtr left(ParseNot(Flags));
    while (IsKeyword("AND")) {
        CheckNoWildcard(left.get());
        NextToken();
        TBVXExprTokenPtr node(NewToken(TokenKind::tkBinaryOperator, Op(OperatorCode::opAnd)));
        node->SetDataType(kBoolean);
        node->SetLeft(left.release());
        node->SetRight(ParseNot(Flags & ~ppWildcard));
        left = std::move(node);
    }
    return left.release();
}

TBVXExprToken* TBVXExprParser::ParseNot(ParsePermissions Flags) {
    if (!IsKeyword("NOT")) return ParseComparison(Flags);
    NextToken();
    TBVXExprTokenPtr node(NewToken(TokenKind::tkUnaryOperator, Op(OperatorCode::opNot)));
    node->SetDataType(kBoolean);
    // The operand is one whole comparison: NOT a = b negates a = b, and NOT a AND b becomes (NOT
    // a) AND b.
    node->SetLeft(ParseComparison(Flags & ~ppWildcard));
    return node.release();
}

TBVXExprToken* TBVXExprParser::ParseComparison(ParsePermissions Flags) {
    TBVXExprTokenPtr a(ParseAdditive(Flags));
    // The first operand may be a wildcard, if nothing follows it; operands after an operator may
    // not.
    const ParsePermissions operandFlags = Flags & ~ppWildcard;

    // Comparison operators; two-character ones are two tokens.
    uint8_t comparison = 0;
    if (IsChar('=')) {
        CheckNoWildcard(a.get());
        NextToken();
        comparison = Op(OperatorCode::opEqual);
    } else if (IsChar('<')) {
        CheckNoWildcard(a.get());
        NextToken();
        // Because the two characters are separate tokens, "< >" with a space between them is also
        // read as not equal.
        if (SkipChar('>'))
            comparison = Op(OperatorCode::opNotEqual);
        else if (SkipChar('='))
            comparison = Op(OperatorCode::opLessOrEqual);
        else
            comparison = Op(OperatorCode::opLess);
    } else if (IsChar('>')) {
        CheckNoWildcard(a.get());
        NextToken();
        // "><" is accepted as another spelling of not equal.
        if (SkipChar('<'))
            comparison = Op(OperatorCode::opNotEqual);
        else if (SkipChar('='))
            comparison = Op(OperatorCode::opGreaterOrEqual);
        else
            comparison = Op(OperatorCode::opGreater);
    }
    if (comparison != 0) {
        TBVXExprTokenPtr node(NewToken(TokenKind::tkBinaryOperator, comparison));
        node->SetDataType(kBoolean);
        node->SetLeft(a.release());
        // Takes a single comparison and does not loop: in a = b = c the second '=' stays unread,
        // and ParseExpression then refuses it.
        node->SetRight(ParseAdditive(operandFlags));
        return node.release();
    }

    // Predicates: extended operators whose first item is A.
    TBVXExprTokenPtr node;
    // Moves A into the new node as its first item and leaves a empty. From then on a must not be
    // used, which is why the branches below check A and create the node only when negated is
    // false.
    auto newPredicate = [&](OperatorCode Code) {
        node.reset(NewToken(TokenKind::tkExtendedOperator, Op(Code)));
        node->SetDataType(kBoolean);
        node->AddItem(a.release());
    };
    bool negated = false;
    if (IsKeyword("NOT")) {
        // Leaves NOT unread for a caller that expects NOT NULL after the expression: with this
        // permission, 5 NOT NULL returns just the 5.
        if ((Flags & ppNotNullFollows) && PeekKeyword("NULL")) return a.release();
        CheckNoWildcard(a.get());
        NextToken();
        // The word after NOT is tested but not passed: the branch below that handles it does so,
        // for the plain and the negated form alike.
        if (!IsKeyword("BETWEEN") && !IsKeyword("LIKE") && !IsKeyword("IN"))
            ErrorExpected("BETWEEN, LIKE, IN");
        negated = true;
        // The node of a negated predicate carries the position of its word.
        newPredicate(IsKeyword("BETWEEN") ? OperatorCode::opNotBetween
                     : IsKeyword("LIKE")  ? OperatorCode::opNotLike
                                          : OperatorCode::opNotIn);
    }

    if (IsKeyword("LIKE")) {
        if (!negated) CheckNoWildcard(a.get());
        NextToken();
        if (!negated) newPredicate(OperatorCode::opLike);
        // The items are A, the pattern and, only if ESCAPE is given, the escape value. The number
        // of items tells whether there was one.
        node->AddItem(ParseAdditive(operandFlags));
        if (SkipKeyword("ESCAPE")) node->AddItem(ParsePrimary(operandFlags));
        return node.release();
    }
    if (IsKeyword("BETWEEN")) {
        if (!negated) CheckNoWildcard(a.get());
        NextToken();
        if (!negated) newPredicate(OperatorCode::opBetween);
        // The bounds are additive expressions, so neither takes in the AND: x BETWEEN 1 AND 2 AND
        // y reads as (x BETWEEN 1 AND 2) AND y, with the items x, 1 and 2 in the predicate.
        node->AddItem(ParseAdditive(operandFlags));
        ExpectKeyword("AND");
        node->AddItem(ParseAdditive(operandFlags));
        return node.release();
    }
    if (IsKeyword("IN")) {
        if (!negated) CheckNoWildcard(a.get());
        NextToken();
        if (!negated) newPredicate(OperatorCode::opIn);
        ExpectChar('(');
        // The members follow A in the same item list: a IN (1, 2) has three items. At least one
        // member is required, as ParseAdditive refuses the closing parenthesis of an empty list. A
        // query goes through the same path and becomes a single member if ppQueries allows it.
        do {
            node->AddItem(ParseAdditive(operandFlags));
        } while (SkipChar(','));
        ExpectChar(')');
        return node.release();
    }
    if (IsKeyword("IS")) {
        CheckNoWildcard(a.get());
        NextToken();
        OperatorCode code = OperatorCode::opIsNull;
        if (!IsKeyword("NULL")) {
            if (!IsKeyword("NOT")) ErrorExpected("NULL, NOT");
            NextToken();
            if (!IsKeyword("NULL")) ErrorExpected("NULL");
            code = OperatorCode::opIsNotNull;
        }
        // Both forms reach this point with NULL as the current token, so the node and its constant
        // take the position of that word. It is passed only after both are made.
        newPredicate(code);
        node->AddItem(NullConstant(*this));
        NextToken();
        return node.release();
    }
    if (IsKeyword("CONTAINS")) {
        if (!(Flags & ppContains))
            ErrorInvalid("CONTAINS and DOES NOT CONTAIN operators not allowed");
        CheckNoWildcard(a.get());
        NextToken();
        newPredicate(OperatorCode::opContains);
        // The operand is a primary only: in a CONTAINS b + c the operand is b, and the '+' is not
        // taken by this level.
        node->AddItem(ParsePrimary(operandFlags));
        return node.release();
    }
    if (IsKeyword("DOES")) {
        if (!(Flags & ppContains))
            ErrorInvalid("CONTAINS and DOES NOT CONTAIN operators not allowed");
        CheckNoWildcard(a.get());
        NextToken();
        // The words NOT and CONTAIN are required once DOES is seen, and the node is made after
        // them, at the operand.
        ExpectKeyword("NOT");
        ExpectKeyword("CONTAIN");
        newPredicate(OperatorCode::opDoesNotContain);
        node->AddItem(ParsePrimary(operandFlags));
        return node.release();
    }
    // No operator followed. A wildcard is returned unchecked here, which is how a lone * reaches
    // the select list.
    return a.release();
}

TBVXExprToken* TBVXExprParser::ParseAdditive(ParsePermissions Flags) {
    TBVXExprTokenPtr left(ParseMultiplicative(Flags));
    for (;;) {
        uint8_t code;
        // Concatenation shares opAdd with '+', so the tree itself does not tell a || b from a + b.
        if (IsChar('+') || IsChar('|'))
            code = Op(OperatorCode::opAdd);
        else if (IsChar('-'))
            code = Op(OperatorCode::opSubtract);
        else
            break;
        CheckNoWildcard(left.get());
        // "||" arrives as two tokens; a single '|' is refused by ExpectChar.
        if (IsChar('|')) {
            NextToken();
            ExpectChar('|');
        } else {
            NextToken();
        }
        TBVXExprTokenPtr node(NewToken(TokenKind::tkBinaryOperator, code));
        // The type is read from left before the next line releases it; in the other order left
        // would be nil here. The node takes the type of its left operand, whatever the right one
        // is.
        node->SetDataType(left->DataType);
        node->SetLeft(left.release());
        node->SetRight(ParseMultiplicative(Flags & ~ppWildcard));
        // The result becomes the left operand of the next round, so 10 - 4 - 3 is grouped as (10 -
        // 4) - 3.
        left = std::move(node);
    }
    return left.release();
}

TBVXExprToken* TBVXExprParser::ParseMultiplicative(ParsePermissions Flags) {
    TBVXExprTokenPtr left(ParseSigned(Flags));
    for (;;) {
        uint8_t code;
        // A '*' after an operand is multiplication; at the start of an operand it reaches
        // ParsePrimary, which reads it as the wildcard.
        if (IsChar('*'))
            code = Op(OperatorCode::opMultiply);
        else if (IsChar('/'))
            code = Op(OperatorCode::opDivide);
        else if (IsKeyword("MOD"))
            code = Op(OperatorCode::opMod);
        else
            break;
        CheckNoWildcard(left.get());
        NextToken();
        TBVXExprTokenPtr node(NewToken(TokenKind::tkBinaryOperator, code));
        // Read before left is released, as in ParseAdditive.
        node->SetDataType(left->DataType);
        node->SetLeft(left.release());
        node->SetRight(ParseSigned(Flags & ~ppWildcard));
        left = std::move(node);
    }
    return left.release();
}

TBVXExprToken* TBVXExprParser::ParseSigned(ParsePermissions Flags) {
    // A plus sign leaves no node. Only one sign is taken: in - - 5 the second '-' reaches
    // ParsePrimary, which refuses it.
    if (SkipChar('+')) return ParsePrimary(Flags & ~ppWildcard);
    if (!IsChar('-')) return ParsePrimary(Flags);
    NextToken();
    TBVXExprTokenPtr node(NewToken(TokenKind::tkUnaryOperator, Op(OperatorCode::opNegate)));
    node->SetLeft(ParsePrimary(Flags & ~ppWildcard));
    // The type is known only once the operand is parsed. A negative number is thus an opNegate
    // node over a positive constant.
    node->SetDataType(node->Left->DataType);
    return node.release();
}

// Sets the type and subtype of Token from words such as DAY TO SECOND. When Required is false and
// no start word is present, it returns false with the scanner and Token unchanged, so the caller
// can simply try it.
bool TBVXExprParser::ParseIntervalQualifier(TBVXExprToken* Token, bool Required) {
    struct EndWord {
        std::string_view word;
        int32_t subType;
    };
    int32_t dataType = static_cast<int32_t>(DATATYPE_DAYTIME);
    // The subtype is a set of bits, one per unit: YEAR 4, MONTH 2, DAY 128, HOUR 64, MINUTE 32,
    // SECOND 16, MSECOND 8. A range holds the bits of all units from start to end: DAY TO SECOND
    // is 128 + 64 + 32 + 16 = 240. An entry added to the tables below must keep to this.
    int32_t subType = 0;
    // The end words a start word may be followed by after TO, and the list
    // its refusal names.
    std::span<const EndWord> ends;
    std::string_view endList;
    static constexpr EndWord kYearEnds[] = {{"MONTH", 6}};
    static constexpr EndWord kDayEnds[] = {
        {"HOUR", 192}, {"MINUTE", 224}, {"SECOND", 240}, {"MSECOND", 248}};
    static constexpr EndWord kHourEnds[] = {{"MINUTE", 96}, {"SECOND", 112}, {"MSECOND", 120}};
    static constexpr EndWord kMinuteEnds[] = {{"SECOND", 48}, {"MSECOND", 56}};
    static constexpr EndWord kSecondEnds[] = {{"MSECOND", 24}};
    if (IsKeyword("YEAR")) {
        dataType = static_cast<int32_t>(DATATYPE_YEARMONTH);
        subType = 4;
        ends = kYearEnds;
        endList = "MONTH";
    } else if (IsKeyword("MONTH")) {
        dataType = static_cast<int32_t>(DATATYPE_YEARMONTH);
        subType = 2;
    } else if (IsKeyword("DAY")) {
        subType = 128;
        ends = kDayEnds;
        endList = "HOUR, MINUTE, SECOND, MSECOND";
    } else if (IsKeyword("HOUR")) {
        subType = 64;
        ends = kHourEnds;
        endList = "MINUTE, SECOND, MSECOND";
    } else if (IsKeyword("MINUTE")) {
        subType = 32;
        ends = kMinuteEnds;
        endList = "SECOND, MSECOND";
    } else if (IsKeyword("SECOND")) {
        subType = 16;
        ends = kSecondEnds;
        endList = "MSECOND";
    } else if (IsKeyword("MSECOND")) {
        subType = 8;
    } else {
        if (Required) ErrorExpected("YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, MSECOND");
        return false;
    }
    NextToken();
    // MONTH and MSECOND have no end words, so a TO after them is not taken here.
    if (!ends.empty() && SkipKeyword("TO")) {
        bool found = false;
        for (const EndWord& e : ends) {
            if (IsKeyword(e.word)) {
                subType = e.subType;
                found = true;
                break;
            }
        }
        // Only units finer than the start word are in its list, so HOUR TO DAY is refused with the
        // words that would fit.
        if (!found) ErrorExpected(std::string(endList));
        NextToken();
    }
    Token->SetDataType(dataType);
    Token->SetSubType(subType);
    return true;
}

TBVXExprToken* TBVXExprParser::ParsePrimary(ParsePermissions Flags) {
    // Parentheses, subscripts and function arguments all come back through this function, so one
    // guard here bounds the recursion. It counts levels that are open at the same time: the terms
    // of a long sum do not add up.
    NestingGuard nesting(*this);
    switch (TokenClass) {
        case TOKEN_IDENTIFIER: {
            // The word is tested against the words that open a constant or a
            // query, as IsKeyword would, its text taken once.
            const std::string_view word = CurrentText(*this);
            const auto is = [word](std::string_view Keyword) { return SameWordCI(word, Keyword); };
            if (is("TRUE") || is("FALSE")) {
                TBVXExprTokenPtr t(NewToken(TokenKind::tkConstant, 0));
                t->SetDataType(kBoolean);
                t->Text = GetTokenText();
                NextToken();
                return t.release();
            }
            if (is("NULL")) {
                // No data type is set, unlike for the other constants.
                TBVXExprTokenPtr t(NewToken(TokenKind::tkConstant, 0));
                t->Text = GetTokenText();
                NextToken();
                return t.release();
            }
            if (is("DATE") || is("TIME") || is("TIMESTAMP")) {
                // These words open a constant whenever they stand here, so a column named DATE has
                // to be quoted; without a string after it the word is refused.
                uint32_t type = DATATYPE_DATE;
                const char* what = "date constant";
                if (is("TIME")) {
                    type = DATATYPE_TIME;
                    what = "time constant";
                } else if (is("TIMESTAMP")) {
                    type = DATATYPE_TIMESTAMP;
                    what = "timestamp constant";
                }
                // Made before the word is passed, so the constant stands at DATE, TIME or
                // TIMESTAMP and not at its string.
                TBVXExprTokenPtr t(NewToken(TokenKind::tkConstant, 0));
                NextToken();
                if (!IsString()) ErrorExpected(what);
                t->SetDataType(static_cast<int32_t>(type));
                t->Text = GetTokenValue();
                NextToken();
                return t.release();
            }
            if (is("INTERVAL")) {
                TBVXExprTokenPtr t(NewToken(TokenKind::tkConstant, 0));
                NextToken();
                if (!IsString()) ErrorExpected("interval constant");
                t->Text = GetTokenValue();
                NextToken();
                // The qualifier is required, so an interval constant that is returned has both a
                // type and a subtype: INTERVAL '5' DAY gets DATATYPE_DAYTIME and 128.
                ParseIntervalQualifier(t.get(), true);
                return t.release();
            }
            if (is("SELECT") || is("TABLE")) {
                if (!(Flags & ppQueries)) ErrorInvalid("query expression not allowed");
                ParsePermissions queryFlags = Flags & ~ppInto;
                // Inside a select list a nested query may use '?' even if the surrounding flags
                // did not allow it.
                if (Flags & ppSelectList) queryFlags |= ppDynamicParameters;
                // The mark is set while SELECT or TABLE is current and popped when the query is
                // complete, so Text holds the source of the query from that word up to the next
                // token.
                PushTextMark();
                TBVXExprTokenPtr q(ParseQueryExpression(queryFlags));
                q->Text = PopTextMark();
                return q.release();
            }
            // Function names are looked up before user functions and columns, so those two see
            // only the words that have no function code.
            const uint8_t code = LookupFunctionCode();
            if (code != 0) {
                const TBVXFunctionHandler handler = FunctionHandler(code);
                // A code without a handler means that the function tables do not match each other,
                // not that the text is wrong; hence a plain exception and not a parse error.
                if (!handler)
                    throw platform::Exception("ParsePrimary: no grammar for function code " +
                                              std::to_string(code));
                return (this->*handler)(Flags);
            }
            return ParseUserFunctionOrColumn(Flags);
        }
        case TOKEN_STRING: {
            TBVXExprTokenPtr t(NewToken(TokenKind::tkConstant, 0));
            t->SetDataType(static_cast<int32_t>(DATATYPE_CHAR));
            t->Text = GetTokenValue();
            // The length counts the bytes of the value as the scanner returns it.
            t->SetLength(static_cast<int32_t>(t->Text.size()));
            NextToken();
            return t.release();
        }
        case TOKEN_QUOTED_IDENTIFIER:
            return ParseColumnReference(Flags);
        case TOKEN_CHARACTER_CODE: {
            const std::string text = GetTokenText();
            uint8_t byte = 0;
            if (!IsByteValueText(text.substr(1)) || !CharCodeTextToByte(text, byte))
                ErrorExpected("character constant");
            TBVXExprTokenPtr t(NewToken(TokenKind::tkConstant, 0));
            t->SetDataType(static_cast<int32_t>(DATATYPE_CHAR));
            // Builds the string by count, so a byte of 0 also gives a text of length 1.
            t->Text = std::string(1, static_cast<char>(byte));
            t->SetLength(1);
            NextToken();
            return t.release();
        }
        case TOKEN_INTEGER:
        case TOKEN_NUMBER: {
            const std::string text = GetTokenText();
            // Tries the narrowest type first: digits that do not pass as INTEGER are tried as
            // BIGINT and then as FLOAT. A TOKEN_NUMBER goes straight to the FLOAT test.
            // ErrorExpected must not return, or type would be used unset.
            uint32_t type;
            if (TokenClass == TOKEN_INTEGER && IsIntegerText(text, false))
                type = DATATYPE_INTEGER;
            else if (TokenClass == TOKEN_INTEGER && IsInt64Text(text))
                type = DATATYPE_BIGINT;
            else if (IsFloatText(text))
                type = DATATYPE_FLOAT;
            else
                ErrorExpected("numeric constant");
            TBVXExprTokenPtr t(NewToken(TokenKind::tkConstant, 0));
            t->SetDataType(static_cast<int32_t>(type));
            t->Text = text;
            NextToken();
            return t.release();
        }
        case TOKEN_HEX_STRING: {
            TBVXExprTokenPtr t(NewToken(TokenKind::tkConstant, 0));
            t->SetDataType(static_cast<int32_t>(DATATYPE_BYTE));
            t->Text = GetTokenValue();
            // Two hexadecimal digits make one byte: six digits give a length of 3.
            t->SetLength(static_cast<int32_t>(t->Text.size() / 2));
            NextToken();
            return t.release();
        }
        case '(': {
            NextToken();
            // ppForceRowValue applies to this parenthesis only. In VALUES ((1 + 2) * 3) the outer
            // one becomes a row of one item, and the inner one must stay a plain expression to be
            // multiplied.
            ParsePermissions inner = Flags & ~(ppWildcard | ppForceRowValue);
            // A row value may itself be the first member of a parenthesised list.
            if (!IsChar('(')) inner &= ~ppRowValues;
            TBVXExprTokenPtr e(ParseOr(inner));
            e->Parenthesized = true;
            // A comma makes a row of the parenthesis, and ppForceRowValue does so without one.
            // This is known only after the first member is parsed, so the row is built around it.
            if (IsChar(',') || (Flags & ppForceRowValue)) {
                if (!(Flags & ppRowValues)) ErrorInvalid("row values not allowed");
                TBVXExprTokenPtr row(NewToken(TokenKind::tkRowValue, 0));
                // The current token is already past the first member, so the row takes the
                // position of that member.
                row->CopyPosition(*e);
                // The parentheses belong to the row, so the mark set above is taken off its first
                // member.
                e->Parenthesized = false;
                row->AddItem(e.release());
                while (SkipChar(','))
                    row->AddItem(ParseOr(Flags & ~(ppRowValues | ppForceRowValue | ppWildcard)));
                ExpectChar(')');
                return row.release();
            }
            // A qualifier is tried only after a parenthesised subtraction, since the kind and code
            // are tested before the call that advances the scanner. For (a - b) DAY the node gets
            // the interval type and then its code is changed to opIntervalSubtract. After (a + b)
            // a word such as DAY is left unread.
            ExpectChar(')');
            // (a - b) followed by an interval qualifier: the difference as an interval.
            if (e->Kind == TokenKind::tkBinaryOperator && e->Code == Op(OperatorCode::opSubtract) &&
                ParseIntervalQualifier(e.get(), false))
                e->Code = Op(OperatorCode::opIntervalSubtract);
            return e.release();
        }
        case '*': {
            if (!(Flags & ppWildcard)) ErrorInvalid("columns wildcard (*) not allowed");
            TBVXExprTokenPtr t(NewToken(TokenKind::tkColumnReference, 0));
            t->Name = "*";
            // Two nil items stand for the subscript and the collation, as on a column without
            // either, so the items can be read by the same positions.
            t->AddItem(nullptr);
            t->AddItem(nullptr);
            NextToken();
            return t.release();
        }
        case '?': {
            // The token records no name or number, only its position in the text.
            if (!(Flags & ppDynamicParameters))
                ErrorInvalid("dynamic parameter references not allowed");
            TBVXExprTokenPtr t(NewToken(TokenKind::tkDynamicParameterReference, 0));
            NextToken();
            return t.release();
        }
        default:
            // The end of the text also comes here, so "a +" is refused for its missing operand.
            ErrorExpected("expression");
    }
}

TBVXExprToken* TBVXExprParser::ParseColumnReference(ParsePermissions Flags) {
    TBVXExprTokenPtr t(NewToken(TokenKind::tkColumnReference, 0));
    // The first name is taken as the column until a '.' shows that it was the qualifier: t.c ends
    // with QualifierName t and Name c.
    t->Name = GetTokenValue();
    NextToken();
    if (IsChar('.')) {
        if (!(Flags & ppTableQualifier)) ErrorInvalid("table qualifier not allowed");
        t->QualifierName = t->Name;
        NextToken();
        if (IsIdentifier()) {
            t->Name = GetTokenValue();
            NextToken();
        } else if (IsChar('*')) {
            if (!(Flags & ppWildcard)) ErrorInvalid("columns wildcard (*) not allowed");
            t->Name = "*";
            NextToken();
            if (IsChar('[')) ErrorInvalid("columns wildcard (*) not allowed");
        } else {
            ErrorExpected("column name");
        }
    }
    // The items are added in a fixed order: subscript, collation and, with ppSortDirection,
    // direction. Nil fills the place of a missing subscript so that the others do not move.
    if (IsChar('[')) {
        TBVXExprTokenPtr subscript(NewClause(0));
        NextToken();
        // A subscript is an additive expression, so a comparison inside the brackets is not
        // accepted unless it is parenthesised.
        subscript->AddItem(ParseAdditive(Flags & ~ppWildcard));
        ExpectChar(']');
        t->AddItem(subscript.release());
    } else {
        t->AddItem(nullptr);
    }
    ParseCollateAndDirection(t.get(), Flags);
    return t.release();
}

TBVXExprToken* TBVXExprParser::ParseUserFunctionOrColumn(ParsePermissions Flags) {
    // Only the parenthesis tells f(x) from a column f. Looking ahead keeps the name as the current
    // token, which both paths need.
    if (!PeekChar('(')) return ParseColumnReference(Flags);
    if (Flags & ppNoUserFunctions) ErrorInvalid("user-defined function references not allowed");
    TBVXExprTokenPtr t(
        NewToken(TokenKind::tkFunctionCall, CodeByte(SQLFunctionCode::fcUserFunction)));
    t->Name = GetTokenValue();
    // Passes the name and then the parenthesis, which PeekChar has already confirmed.
    NextToken();
    NextToken();
    // f() is valid and gives a call without items. The wildcard is dropped for arguments, so f(*)
    // is refused.
    if (!IsChar(')')) {
        do {
            t->AddItem(ParseOr(Flags & ~ppWildcard));
        } while (SkipChar(','));
    }
    ExpectChar(')');
    return t.release();
}

TBVXExprToken* TBVXExprParser::ParseProcedureCall(ParsePermissions Flags) {
    TBVXExprTokenPtr t(NewToken(TokenKind::tkProcedureCall, 0));
    t->Name = GetTokenValue();
    NextToken();
    // Unlike for a function, the parentheses are optional: p and p() give the same token, without
    // items.
    if (SkipChar('(')) {
        if (!IsChar(')')) {
            do {
                t->AddItem(ParseOr(Flags & ~ppWildcard));
            } while (SkipChar(','));
        }
        ExpectChar(')');
    }
    return t.release();
}

}  // namespace dbengine
