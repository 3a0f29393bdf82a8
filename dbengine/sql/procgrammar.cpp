// The procedural language of routine, trigger, job and script bodies: blocks
// and their sections, labels, and the procedural statements.
#include <span>
#include <string>
#include <string_view>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/parser.h"

namespace dbengine {
namespace {

using PS = ProceduralStatementCode;

uint8_t Ps(PS Code) {
    return CodeByte(Code);
}

// Words ending the statements of a BEGIN block, of a plain list (branches
// and loop bodies, also FINALLY sections) and of an EXCEPTION section.
constexpr std::string_view kBlockStops[] = {"END", "FINALLY", "EXCEPTION", "RETURN"};
// RETURN is a stop word in all three lists because ParseBlock reads it itself, after the
// statements. ELSEIF, ELSE, WHEN and UNTIL are absent from kBlockStops, so a stray ELSE inside
// BEGIN ... END goes on to the dispatcher and is reported there instead of closing an outer IF.
constexpr std::string_view kListStops[] = {"END",  "FINALLY", "EXCEPTION", "ELSEIF",
                                           "ELSE", "WHEN",    "UNTIL",     "RETURN"};
// FINALLY is left out here: inside an EXCEPTION section it does not end the list but reaches
// ParseProceduralStatement, which has no handler for it and reports an error.
constexpr std::string_view kExceptionStops[] = {"END",  "EXCEPTION", "ELSEIF", "ELSE",
                                                "WHEN", "UNTIL",     "RETURN"};

// Words that start a statement or a block: no label stands in front of them.
constexpr std::string_view kStatementStarts[] = {
    "BEGIN",    "DECLARE",   "RAISE",  "RETRY",  "SET",     "ABORT", "IF",   "CASE",
    "ITERATE",  "LEAVE",     "LOOP",   "REPEAT", "WHILE",   "FOR",   "USE",  "START",
    "ROLLBACK", "COMMIT",    "OPEN",   "CLOSE",  "REFRESH", "FETCH", "CALL", "PREPARE",
    "EXECUTE",  "UNPREPARE", "INSERT", "UPDATE", "DELETE"};

// The words a label may stand in front of.
constexpr std::string_view kLabelledStarts[] = {"BEGIN", "LOOP", "REPEAT", "WHILE", "FOR"};

constexpr const char* kStatementList =
    "BEGIN, DECLARE, SET, ABORT, IF, CASE, LOOP, REPEAT, WHILE, ITERATE, LEAVE, USE, START, "
    "COMMIT, ROLLBACK, PREPARE, EXECUTE, UNPREPARE, OPEN, CLOSE, FETCH, INSERT, UPDATE, DELETE";
// Shown instead of kStatementList when ppExceptionHandling is set, that is, for statements inside
// an EXCEPTION section.
constexpr const char* kStatementListWithRaise =
    "BEGIN, DECLARE, RAISE, SET, ABORT, IF, CASE, LOOP, REPEAT, WHILE, ITERATE, LEAVE, USE, "
    "START, COMMIT, ROLLBACK, PREPARE, EXECUTE, UNPREPARE, OPEN, CLOSE, FETCH, INSERT, UPDATE, "
    "DELETE";

constexpr const char* kExceptionOnly = "exception handling statements and functions not allowed";

bool IsAnyKeyword(const TBVXExprParser& P, std::span<const std::string_view> Words) {
    for (std::string_view w : Words)
        if (P.IsKeyword(w)) return true;
    return false;
}

// Reads statements into List until one of Stops is the current word. Before
// each statement a label is read; Pending is a label already read for the
// first statement by the caller.
void ParseStatementList(TBVXExprParser& P, TBVXExprToken* List, ParsePermissions Flags,
                        std::span<const std::string_view> Stops, std::string Pending) {
    // The stop word is left as the current token, so the caller can tell which word ended the
    // list. An empty list is accepted: when a stop word comes first, nothing is added.
    while (!IsAnyKeyword(P, Stops)) {
        std::string label;
        // The swap empties Pending, so the caller's label goes to the first statement and later
        // rounds read their own labels from the text.
        if (!Pending.empty())
            label.swap(Pending);
        else
            label = P.ParseLabel();
        // BEGIN has no entry in the handler table and is sent to ParseBlock here. ppBeginBlock is
        // added for this call alone; the other statements get Flags unchanged, so the bodies they
        // parse are plain lists.
        if (P.IsKeyword("BEGIN"))
            List->AddItem(P.ParseBlock(Flags | ppBeginBlock, label));
        else
            List->AddItem(P.ParseProceduralStatement(Flags, label));
    }
}

// Drops the links to the nodes a copy was made from, so that a copy outlives
// its original.
void ForgetSources(TBVXExprToken* Node) {
    // Walks Left, Right and Items recursively; the null test is what ends the recursion and also
    // covers empty item slots, such as the missing condition of an ELSE.
    if (!Node) return;
    Node->Source = nullptr;
    ForgetSources(Node->Left);
    ForgetSources(Node->Right);
    for (int32_t i = 0; i < Node->Count; ++i) ForgetSources(Node->Items[static_cast<size_t>(i)]);
}

// An operand of the name lists of FETCH, INSERT, UPDATE and START
// TRANSACTION. Texts stored before version 2.04 wrote plain names there: under
// ppNamesAsText a column reference or function call becomes a Char constant
// holding its name.
TBVXExprToken* ParseNameOperand(TBVXExprParser& P, ParsePermissions Flags) {
    TBVXExprTokenPtr operand(P.ParseAdditive(Flags & ~ppWildcard));
    if (!(Flags & ppNamesAsText) || (operand->Kind != TokenKind::tkColumnReference &&
                                     operand->Kind != TokenKind::tkFunctionCall))
        return operand.release();
    // The replacement takes just the name and the position. The operand it was made from,
    // including any arguments of a function call, is freed when this function returns, so
    // everything needed must be copied before that.
    TBVXExprToken* constant = new TBVXExprToken();
    constant->Kind = TokenKind::tkConstant;
    constant->CopyPosition(*operand);
    constant->Text = operand->Name;
    constant->SetDataType(static_cast<int32_t>(DATATYPE_CHAR));
    return constant;
}

// A FETCH target: a variable name, its array index when "[" follows (the
// token then refers to an array element), and the collation item.
TBVXExprToken* ParseAssignmentTarget(TBVXExprParser& P, ParsePermissions Flags) {
    TBVXExprTokenPtr target(P.ParseObjectName(TokenKind::tkVariableReference));
    if (P.IsChar('[')) {
        // The name comes first, so whether it is a plain variable or an array element is known
        // once "[" is seen, and the kind is corrected afterwards. For a[3], item 0 becomes a
        // clause holding the 3.
        target->Kind = TokenKind::tkArrayElementReference;
        TBVXExprToken* index = P.NewClause(0);
        target->AddItem(index);
        P.NextToken();
        index->AddItem(P.ParseAdditive(Flags & ~ppWildcard));
        P.ExpectChar(']');
    } else {
        // The null keeps item 0 reserved for the index, so that what ParseCollateAndDirection adds
        // does not move into its place.
        target->AddItem(nullptr);
    }
    P.ParseCollateAndDirection(target.get(), Flags);
    return target.release();
}

// Reads the listed columns of FETCH and INSERT into pairs of Pairs.
void ParsePairColumns(TBVXExprParser& P, TBVXExprToken* Pairs, ParsePermissions Flags) {
    P.ExpectChar('(');
    do {
        TBVXExprToken* pair = P.NewClause(0);
        // The pair joins the tree before its column is parsed, so it already has an owner if
        // parsing the column raises an error.
        Pairs->AddItem(pair);
        pair->SetLeft(ParseNameOperand(P, Flags));
    } while (P.SkipChar(','));
    P.ExpectChar(')');
}

// The Index-th value or target becomes Right of the Index-th pair; past the
// listed columns a pair without Left is made for it.
void SetPairRight(TBVXExprToken* Pairs, int32_t Index, TBVXExprToken* Value) {
    // Takes ownership at once, so the value is freed if anything below throws before it is handed
    // to a pair.
    TBVXExprTokenPtr value(Value);
    // With columns (a, b) and values 1, 2, indexes 0 and 1 fill the two pairs already there.
    // Without a column list Count starts at 0, so index 0 appends the first pair, index 1 the
    // second. Callers pass indexes rising by one from 0, which keeps the order of the pairs equal
    // to the order of the values.
    if (Index < Pairs->Count) {
        Pairs->Items[static_cast<size_t>(Index)]->SetRight(value.release());
        return;
    }
    TBVXExprToken* pair = new TBVXExprToken();
    pair->Kind = TokenKind::tkClause;
    // Must run before value is released below, since the position is read through it.
    pair->CopyPosition(*value);
    Pairs->AddItem(pair);
    pair->SetRight(value.release());
}

// USING e {, e}: the argument list of EXECUTE and OPEN, empty without USING.
TBVXExprToken* ParseUsingArguments(TBVXExprParser& P, ParsePermissions Flags) {
    // Made even when USING is missing, so OPEN and EXECUTE have a list as their item 1 and readers
    // of the tree can loop over it without a null test.
    TBVXExprTokenPtr list(P.NewClause(0));
    if (P.SkipKeyword("USING")) {
        do {
            list->AddItem(P.ParseOr((Flags | ppTableQualifier) & ~ppWildcard));
        } while (P.SkipChar(','));
    }
    return list.release();
}

// The optional label after END LOOP, END REPEAT and END WHILE: unless the
// terminator follows, the loop's own label must.
void ParseEndLabel(TBVXExprParser& P, const std::string& Label) {
    // The terminator is tested but not consumed; ParseProceduralStatement expects it after the
    // handler returns.
    if (P.IsChar(P.StatementTerminator)) return;
    // An unlabelled loop can have nothing but the terminator here, so END LOOP x; is reported as a
    // missing terminator. For a loop labelled outer, END LOOP outer; passes in either letter case,
    // while END LOOP inner; is reported as expecting outer.
    if (Label.empty()) P.ErrorExpectedChar(static_cast<char>(P.StatementTerminator));
    if (!P.IsIdentifier() || !SameTextCI(P.GetTokenValue(), Label)) P.ErrorExpected(Label);
    P.NextToken();
}

// ITERATE and LEAVE: the following name, when there is one, is the label.
TBVXExprToken* ParseJump(TBVXExprParser& P, PS Code) {
    TBVXExprTokenPtr s(P.NewToken(TokenKind::tkProceduralStatement, Ps(Code)));
    P.NextToken();
    // Whether the label names an enclosing loop or block is not checked here; without a name, Name
    // stays as NewToken left it.
    if (P.IsIdentifier()) {
        s->Name = P.GetTokenValue();
        P.NextToken();
    }
    return s.release();
}

// CLOSE, REFRESH, UNPREPARE: the first word and one name.
TBVXExprToken* ParseNamed(TBVXExprParser& P, PS Code, TokenKind NameKind) {
    TBVXExprTokenPtr s(P.NewToken(TokenKind::tkProceduralStatement, Ps(Code)));
    P.NextToken();
    s->AddItem(P.ParseObjectName(NameKind));
    return s.release();
}

}  // namespace

// ---------------------------------------------------------------------------
// Handler table
// ---------------------------------------------------------------------------

void TBVXExprParser::InitProceduralHandlers() {
    struct Entry {
        PS code;
        TBVXProceduralHandler handler;
    };
    static constexpr Entry kEntries[] = {
        {PS::psAbort, &TBVXExprParser::ParseAbortStatement},
        {PS::psCall, &TBVXExprParser::ParseCallStatement},
        {PS::psCase, &TBVXExprParser::ParseCaseStatement},
        {PS::psClose, &TBVXExprParser::ParseCloseStatement},
        {PS::psCommit, &TBVXExprParser::ParseCommitStatement},
        {PS::psDeclare, &TBVXExprParser::ParseDeclareStatement},
        {PS::psDelete, &TBVXExprParser::ParseCursorDeleteStatement},
        {PS::psExecute, &TBVXExprParser::ParseExecuteStatement},
        {PS::psFetch, &TBVXExprParser::ParseFetchStatement},
        {PS::psIf, &TBVXExprParser::ParseIfStatement},
        {PS::psInsert, &TBVXExprParser::ParseCursorInsertStatement},
        {PS::psIterate, &TBVXExprParser::ParseIterateStatement},
        {PS::psLeave, &TBVXExprParser::ParseLeaveStatement},
        {PS::psLoop, &TBVXExprParser::ParseLoopStatement},
        {PS::psOpen, &TBVXExprParser::ParseOpenStatement},
        {PS::psPrepare, &TBVXExprParser::ParsePrepareStatement},
        {PS::psRaise, &TBVXExprParser::ParseRaiseStatement},
        {PS::psRefresh, &TBVXExprParser::ParseRefreshStatement},
        {PS::psRepeat, &TBVXExprParser::ParseRepeatStatement},
        {PS::psRetry, &TBVXExprParser::ParseRetryStatement},
        {PS::psRollback, &TBVXExprParser::ParseRollbackStatement},
        {PS::psSet, &TBVXExprParser::ParseSetStatement},
        {PS::psStart, &TBVXExprParser::ParseStartStatement},
        {PS::psUnprepare, &TBVXExprParser::ParseUnprepareStatement},
        {PS::psUpdate, &TBVXExprParser::ParseCursorUpdateStatement},
        {PS::psUse, &TBVXExprParser::ParseUseStatement},
        {PS::psWhile, &TBVXExprParser::ParseWhileStatement},
    };
    for (const Entry& e : kEntries) SetProceduralHandler(Ps(e.code), e.handler);
}

// ---------------------------------------------------------------------------
// Blocks, labels and dispatch
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXExprParser::ParseRoutineBody(ParsePermissions Flags) {
    return ParseBlock(Flags | ppBeginBlock, std::string());
}

// Parses either a BEGIN ... END block or, without ppBeginBlock, the plain statement list of a
// branch or loop body. Both give a tkBlock with four item slots: declarations, statements, RETURN
// or null, and handler section or null. A plain list leaves its closing word to the caller, so IF
// or LOOP reads its own END.
TBVXExprToken* TBVXExprParser::ParseBlock(ParsePermissions Flags, const std::string& Label) {
    // Blocks and statements call each other through the handlers, so nesting in the text becomes
    // recursion here. ParseProceduralStatement holds the same guard, and each lasts until its
    // function returns.
    NestingGuard nesting(*this);
    const bool beginBlock = (Flags & ppBeginBlock) != 0;
    if (beginBlock) CheckKeyword("BEGIN");
    TBVXExprTokenPtr block(
        NewToken(TokenKind::tkBlock, beginBlock ? CodeByte(ClauseCode::ccBeginBlock) : 0));
    if (beginBlock) {
        block->Name = Label;
        NextToken();
    }

    // Declarations: only at the head of a BEGIN block.
    TBVXExprToken* declarations = NewToken(TokenKind::tkBlockSection, 0);
    // An empty section is added for a plain list too, so that the statements stay at item 1 for
    // both kinds of block.
    block->AddItem(declarations);
    if (beginBlock) {
        while (IsKeyword("DECLARE"))
            declarations->AddItem(ParseProceduralStatement(
                Flags | ppDeclarations | ppTerminatorRequired, std::string()));
    }

    // Statements. A plain list keeps no label of its own: a label read for
    // it by the enclosing statement belongs to its first statement.
    ParsePermissions nested = (Flags | ppTerminatorRequired) & ~(ppDeclarations | ppBeginBlock);
    // The list itself may still end in RETURN, since that check below uses Flags, but statements
    // nested in it may not, unless the right is absent already. In a body where RETURN is allowed,
    // IF a THEN RETURN 1; END IF is accepted, while the same IF inside another IF's branch is
    // refused.
    if (!beginBlock) nested &= ~ppReturn;
    TBVXExprToken* statements = NewToken(TokenKind::tkBlockSection, 0);
    block->AddItem(statements);
    if (beginBlock)
        ParseStatementList(*this, statements, nested, kBlockStops, std::string());
    else
        ParseStatementList(*this, statements, nested, kListStops, Label);

    // RETURN, before the handler section.
    MarkStatementLine();
    if (IsKeyword("RETURN")) {
        // Flags is tested and not nested, because nested has already lost ppReturn when this is a
        // plain list.
        if (!(Flags & ppReturn)) ErrorInvalid("RETURN statement not allowed");
        TBVXExprToken* ret = NewToken(TokenKind::tkProceduralStatement, Ps(PS::psReturn));
        block->AddItem(ret);
        NextToken();
        ret->AddItem(ParseOr(Flags & ~ppWildcard));
        // The terminator after RETURN is required whatever ppTerminatorRequired says, unlike the
        // one after END.
        ExpectChar(StatementTerminator);
    } else {
        // Holds the RETURN slot, so the handler section stays at item 3.
        block->AddItem(nullptr);
    }

    // Handler section.
    if (IsKeyword("FINALLY") || IsKeyword("EXCEPTION")) {
        const bool exception = IsKeyword("EXCEPTION");
        TBVXExprToken* section = NewToken(TokenKind::tkBlockSection, 0);
        section->SubCode = static_cast<int32_t>(exception ? BlockSectionKind::bsException
                                                          : BlockSectionKind::bsFinally);
        block->AddItem(section);
        NextToken();
        // ppExceptionHandling is added for this section alone and passes down to what is nested in
        // it, which is what allows a bare RAISE there. A FINALLY section gets no such right from
        // this block.
        if (exception)
            ParseStatementList(*this, section, nested | ppExceptionHandling, kExceptionStops,
                               std::string());
        else
            ParseStatementList(*this, section, nested, kListStops, std::string());
    } else {
        block->AddItem(nullptr);
    }

    if (beginBlock) {
        ExpectKeyword("END");
        // A nested block must be followed by the terminator, because ParseStatementList calls this
        // function directly and does not read one itself. For an outermost block without that
        // flag, ppEndOfText instead demands that no text follows END.
        if (Flags & ppTerminatorRequired)
            ExpectChar(StatementTerminator);
        else if ((Flags & ppEndOfText) && !IsChar(TOKEN_END))
            ErrorExpected("end of expression");
    }
    return block.release();
}

// Returns an empty string, with no token consumed, when a statement or stop word is current, so it
// can be called again at the same place. Any other word is taken for a label: x = 1; without SET
// fails at the missing colon, not with the list of statements.
std::string TBVXExprParser::ParseLabel() {
    // A word that ends a list stands for an empty list, never for a label:
    // IF a THEN RETURN 1; and IF a THEN ELSE ... read no label.
    if (IsAnyKeyword(*this, kStatementStarts) || IsAnyKeyword(*this, kListStops))
        return std::string();
    if (!IsIdentifier()) ErrorExpected("label name");
    std::string label = GetTokenValue();
    NextToken();
    ExpectChar(':');
    // Checked after the colon, so a label before SET or IF is refused here and the handlers of
    // those statements can ignore their label argument.
    if (!IsAnyKeyword(*this, kLabelledStarts)) ErrorExpected("BEGIN, LOOP, REPEAT, WHILE, FOR");
    return label;
}

// Looks up the current word, runs its handler and then reads the terminator. Handlers start with
// their first word still current and must stop before the terminator, or the check after the call
// fails.
TBVXExprToken* TBVXExprParser::ParseProceduralStatement(ParsePermissions Flags,
                                                        const std::string& Label) {
    NestingGuard nesting(*this);
    MarkStatementLine();
    // A quoted identifier is a name, never a statement word.
    const uint8_t code = TokenClass == TOKEN_IDENTIFIER ? LookupProceduralCode() : 0;
    const TBVXProceduralHandler handler = ProceduralHandler(code);
    // ErrorExpected must not return, since the null handler would be called right after it. Code
    // 0, used for a token that is not a plain word, leads here as well.
    if (!handler)
        ErrorExpected((Flags & ppExceptionHandling) ? kStatementListWithRaise : kStatementList);
    TBVXExprTokenPtr statement((this->*handler)(Flags, Label));
    if (Flags & ppTerminatorRequired) ExpectChar(StatementTerminator);
    return statement.release();
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXExprParser::ParseAbortStatement(ParsePermissions, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psAbort)));
    NextToken();
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseCallStatement(ParsePermissions Flags, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psCall)));
    NextToken();
    if (!IsIdentifier()) ErrorExpected("procedure name");
    s->AddItem(ParseProcedureCall(Flags & ~ppWildcard));
    return s.release();
}

// Parses both forms of CASE into two parallel lists, conditions and branches, where condition i
// guards branch i. CASE x WHEN 1 THEN ... is rewritten to the condition x = 1, so the tree has the
// same shape as CASE WHEN x = 1 THEN ... and the selector itself is not stored.
TBVXExprToken* TBVXExprParser::ParseCaseStatement(ParsePermissions Flags, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psCase)));
    NextToken();
    const ParsePermissions operand = Flags & ~ppWildcard;
    TBVXExprTokenPtr selector;
    // A WHEN directly after CASE means the searched form. The selector then stays null, and each
    // WHEN expression is used as the condition unchanged.
    if (!IsKeyword("WHEN")) selector.reset(ParseOr(operand));
    TBVXExprToken* conditions = NewClause(CodeByte(SQLFunctionCode::fcCaseConditions));
    s->AddItem(conditions);
    TBVXExprToken* branches = NewClause(CodeByte(SQLFunctionCode::fcCaseResults));
    s->AddItem(branches);
    do {
        ExpectKeyword("WHEN");
        TBVXExprTokenPtr when(ParseOr(operand));
        if (selector) {
            // selector = value, with a copy of the selector of its own.
            TBVXExprTokenPtr equal(new TBVXExprToken());
            equal->Kind = TokenKind::tkBinaryOperator;
            equal->Code = CodeByte(OperatorCode::opEqual);
            equal->SetDataType(static_cast<int32_t>(DATATYPE_BOOLEAN));
            equal->CopyPosition(*when);
            TBVXExprToken* copy = CopyExprTree(selector.get());
            // The selector is freed when this function returns, while its copies live on in the
            // statement; a Source link left in them would point to freed nodes.
            ForgetSources(copy);
            equal->SetLeft(copy);
            equal->SetRight(when.release());
            when = std::move(equal);
        }
        conditions->AddItem(when.release());
        ExpectKeyword("THEN");
        const std::string label = ParseLabel();
        branches->AddItem(ParseBlock(Flags, label));
    } while (IsKeyword("WHEN"));
    if (SkipKeyword("ELSE")) {
        // A null condition marks the ELSE branch and keeps both lists the same length: two WHENs
        // and an ELSE give three conditions, the last of them null, and three branches.
        conditions->AddItem(nullptr);
        const std::string label = ParseLabel();
        branches->AddItem(ParseBlock(Flags, label));
    }
    ExpectKeyword("END");
    ExpectKeyword("CASE");
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseCloseStatement(ParsePermissions, const std::string&) {
    return ParseNamed(*this, PS::psClose, TokenKind::tkCursorReference);
}

TBVXExprToken* TBVXExprParser::ParseCommitStatement(ParsePermissions, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psCommit)));
    NextToken();
    SkipKeyword("WORK");
    if (IsKeyword("NO")) {
        // The marker's presence at item 0 stands for NO FLUSH; a plain COMMIT has null there. WORK
        // leaves no trace in the tree.
        s->AddItem(NewMarker());
        NextToken();
        ExpectKeyword("FLUSH");
    } else {
        s->AddItem(nullptr);
    }
    return s.release();
}

// The number of items depends on what is declared. Variables and arrays get four: names, type,
// array size or null, default or null. Cursors and statements get the names clause alone, so code
// that reads the tree must look at the kind of the first name before it uses items 1 to 3.
TBVXExprToken* TBVXExprParser::ParseDeclareStatement(ParsePermissions Flags, const std::string&) {
    if (!(Flags & ppDeclarations)) ErrorInvalid("declarations not allowed");
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psDeclare)));
    NextToken();
    TBVXExprToken* names = NewClause(0);
    s->AddItem(names);
    // What is being declared is known only after the names, so they start as tkVariable and their
    // Kind is changed below for cursors, statements and arrays.
    TBVXExprToken* first = ParseObjectName(TokenKind::tkVariable);
    names->AddItem(first);

    // Cursor: the single name, its sensitivity, RETURN option and statement.
    struct Sensitivity {
        std::string_view word;
        CursorSensitivity value;
    };
    static constexpr Sensitivity kSensitivities[] = {
        {"SENSITIVE", CursorSensitivity::csSensitive},
        {"INSENSITIVE", CursorSensitivity::csInsensitive},
        {"ASENSITIVE", CursorSensitivity::csAsensitive},
    };
    // The word is tested but not consumed, because the ExpectKeyword below reads CURSOR for both
    // the bare form and the one with a sensitivity word. A bare CURSOR keeps csSensitive.
    bool cursor = IsKeyword("CURSOR");
    CursorSensitivity sensitivity = CursorSensitivity::csSensitive;
    for (const Sensitivity& k : kSensitivities) {
        if (IsKeyword(k.word)) {
            cursor = true;
            sensitivity = k.value;
            NextToken();
            break;
        }
    }
    if (cursor) {
        first->Kind = TokenKind::tkCursorDeclaration;
        first->SubCode = static_cast<int32_t>(sensitivity);
        ExpectKeyword("CURSOR");
        if (IsKeyword("WITH")) {
            if (!(Flags & ppResultCursors)) ErrorInvalid("result cursor declarations not allowed");
            first->AddItem(NewToken(TokenKind::tkStatementDeclaration, 0));
            NextToken();
            ExpectKeyword("RETURN");
        } else {
            if (SkipKeyword("WITHOUT")) ExpectKeyword("RETURN");
            // Item 0 of the cursor is the RETURN option and item 1 its statement. WITHOUT RETURN
            // and no option at all both give null.
            first->AddItem(nullptr);
        }
        ExpectKeyword("FOR");
        first->AddItem(ParseObjectName(TokenKind::tkStatementDeclaration));
        return s.release();
    }

    while (SkipChar(',')) names->AddItem(ParseObjectName(TokenKind::tkVariable));
    if (SkipKeyword("STATEMENT")) {
        for (int32_t i = 0; i < names->Count; ++i)
            names->Items[static_cast<size_t>(i)]->Kind = TokenKind::tkStatementDeclaration;
        return s.release();
    }
    TBVXExprToken* type = NewToken(TokenKind::tkDataType, 0);
    s->AddItem(type);
    ParseDataType(type, false);
    if (SkipKeyword("ARRAY")) {
        ExpectChar('[');
        s->AddItem(ParsePrimary(0));
        ExpectChar(']');
        // The type, size and default stand once in the statement and apply to all its names, so
        // each name is changed to an array.
        for (int32_t i = 0; i < names->Count; ++i)
            names->Items[static_cast<size_t>(i)]->Kind = TokenKind::tkArray;
    } else {
        s->AddItem(nullptr);
    }
    if (SkipKeyword("DEFAULT"))
        s->AddItem(ParseOr(Flags & ~ppWildcard));
    else
        s->AddItem(nullptr);
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseCursorDeleteStatement(ParsePermissions, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psDelete)));
    NextToken();
    ExpectKeyword("FROM");
    s->AddItem(ParseObjectName(TokenKind::tkCursorReference));
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseExecuteStatement(ParsePermissions Flags, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psExecute)));
    NextToken();
    if (SkipKeyword("IMMEDIATE")) {
        // Item 0 depends on this code: an expression giving the statement text for EXECUTE
        // IMMEDIATE, a statement reference for plain EXECUTE. Item 1 is the argument list in both.
        s->Code = Ps(PS::psExecuteImmediate);
        s->AddItem(ParseAdditive(ppTableQualifier));
    } else {
        s->AddItem(ParseObjectName(TokenKind::tkStatementReference));
    }
    s->AddItem(ParseUsingArguments(*this, Flags));
    return s.release();
}

namespace {

// The row number or offset of FETCH ABSOLUTE and RELATIVE: a primary, where a
// sign before a number belongs to the constant, so that RELATIVE -2 walks
// back.
TBVXExprToken* ParseFetchOffset(TBVXExprParser& P) {
    const bool negative = P.IsChar('-');
    if (negative || P.IsChar('+')) P.NextToken();
    TBVXExprToken* offset = P.ParsePrimary(0);
    // The sign was consumed before the primary was parsed, so it is put back into the text of a
    // digits-only constant: for RELATIVE -2 the Text "2" becomes "-2", and +2 stays "2".
    if (negative && offset && offset->Kind == TokenKind::tkConstant && !offset->Text.empty() &&
        offset->Text.find_first_not_of("0123456789") == std::string::npos)
        offset->Text.insert(0, 1, '-');
    return offset;
}

}  // namespace

// Gives three items: orientation, cursor, and column and target pairs or null. FETCH FIRST FROM c
// (a, b) INTO x, y yields the pairs a/x and b/y; FETCH FROM c INTO x, y yields two pairs with no
// Left.
TBVXExprToken* TBVXExprParser::ParseFetchStatement(ParsePermissions Flags, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psFetch)));
    NextToken();
    struct Orientation {
        std::string_view word;
        FetchDirection direction;
    };
    static constexpr Orientation kOrientations[] = {
        {"NEXT", FetchDirection::fdNext},         {"PRIOR", FetchDirection::fdPrior},
        {"FIRST", FetchDirection::fdFirst},       {"LAST", FetchDirection::fdLast},
        {"ABSOLUTE", FetchDirection::fdAbsolute}, {"RELATIVE", FetchDirection::fdRelative},
    };
    TBVXExprToken* orientation = NewClause(0);
    // Added even when no direction word follows, so the cursor stays at item 1. ABSOLUTE and
    // RELATIVE are the two words that give the clause an item, the offset.
    s->AddItem(orientation);
    for (const Orientation& o : kOrientations) {
        if (!IsKeyword(o.word)) continue;
        orientation->SubCode = static_cast<int32_t>(o.direction);
        NextToken();
        if (o.direction == FetchDirection::fdAbsolute || o.direction == FetchDirection::fdRelative)
            orientation->AddItem(ParseFetchOffset(*this));
        break;
    }
    ExpectKeyword("FROM");
    s->AddItem(ParseObjectName(TokenKind::tkCursorReference));
    // A column list commits the statement to INTO; with neither, the fetch just moves the cursor
    // and item 2 is null.
    if (!IsChar('(') && !IsKeyword("INTO")) {
        s->AddItem(nullptr);
        return s.release();
    }
    TBVXExprToken* pairs = NewClause(0);
    s->AddItem(pairs);
    if (IsChar('(')) ParsePairColumns(*this, pairs, Flags);
    ExpectKeyword("INTO");
    int32_t i = 0;
    do {
        SetPairRight(pairs, i++, ParseAssignmentTarget(*this, Flags));
    } while (SkipChar(','));
    return s.release();
}

// Builds conditions and branches as parallel lists, with a null condition for ELSE as in CASE.
// ELSEIF is one word and adds to this statement, whereas ELSE IF opens a nested IF in the ELSE
// branch that needs its own END IF.
TBVXExprToken* TBVXExprParser::ParseIfStatement(ParsePermissions Flags, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psIf)));
    NextToken();
    TBVXExprToken* conditions = NewClause(CodeByte(ClauseCode::ccIfConditions));
    s->AddItem(conditions);
    TBVXExprToken* branches = NewClause(CodeByte(ClauseCode::ccIfBranches));
    s->AddItem(branches);
    do {
        conditions->AddItem(ParseOr(Flags & ~ppWildcard));
        ExpectKeyword("THEN");
        const std::string label = ParseLabel();
        branches->AddItem(ParseBlock(Flags, label));
    } while (SkipKeyword("ELSEIF"));
    if (SkipKeyword("ELSE")) {
        conditions->AddItem(nullptr);
        const std::string label = ParseLabel();
        branches->AddItem(ParseBlock(Flags, label));
    }
    ExpectKeyword("END");
    ExpectKeyword("IF");
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseCursorInsertStatement(ParsePermissions Flags,
                                                          const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psInsert)));
    NextToken();
    ExpectKeyword("INTO");
    s->AddItem(ParseObjectName(TokenKind::tkCursorReference));
    TBVXExprToken* pairs = NewClause(0);
    s->AddItem(pairs);
    if (IsChar('(')) ParsePairColumns(*this, pairs, Flags);
    ExpectKeyword("VALUES");
    ExpectChar('(');
    int32_t i = 0;
    do {
        // The values are matched to columns by position, with the column list optional as in
        // FETCH: INTO c (a, b) VALUES (1, 2) gives a/1 and b/2, and INTO c VALUES (1, 2) gives two
        // pairs without Left.
        SetPairRight(pairs, i++, ParseOr(Flags & ~ppWildcard));
    } while (SkipChar(','));
    ExpectChar(')');
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseIterateStatement(ParsePermissions, const std::string&) {
    return ParseJump(*this, PS::psIterate);
}

TBVXExprToken* TBVXExprParser::ParseLeaveStatement(ParsePermissions, const std::string&) {
    return ParseJump(*this, PS::psLeave);
}

TBVXExprToken* TBVXExprParser::ParseLoopStatement(ParsePermissions Flags,
                                                  const std::string& Label) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psLoop)));
    s->Name = Label;
    NextToken();
    // Two labels are in play: Label names this loop and is stored in its Name, while first belongs
    // to the first statement of the body. An empty first is harmless, because ParseStatementList
    // then tries again at the same token.
    const std::string first = ParseLabel();
    s->AddItem(ParseBlock(Flags, first));
    ExpectKeyword("END");
    ExpectKeyword("LOOP");
    ParseEndLabel(*this, Label);
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseOpenStatement(ParsePermissions Flags, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psOpen)));
    NextToken();
    s->AddItem(ParseObjectName(TokenKind::tkCursorReference));
    s->AddItem(ParseUsingArguments(*this, Flags));
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParsePrepareStatement(ParsePermissions, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psPrepare)));
    NextToken();
    s->AddItem(ParseObjectName(TokenKind::tkStatementReference));
    ExpectKeyword("FROM");
    s->AddItem(ParseAdditive(ppTableQualifier));
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseRaiseStatement(ParsePermissions Flags, const std::string&) {
    // Re-raising the current error is an exception-handling statement;
    // raising a new one is allowed anywhere.
    if (!(Flags & ppExceptionHandling) && !PeekKeyword("ERROR")) ErrorInvalid(kExceptionOnly);
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psRaise)));
    NextToken();
    if (SkipKeyword("ERROR")) {
        ExpectKeyword("CODE");
        s->AddItem(ParseAdditive(Flags & ~ppWildcard));
        ExpectKeyword("MESSAGE");
        s->AddItem(ParseAdditive(Flags & ~ppWildcard));
    } else {
        // Two nulls mark a re-raise; a new error has its code at item 0 and its message at item 1.
        s->AddItem(nullptr);
        s->AddItem(nullptr);
    }
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseRefreshStatement(ParsePermissions, const std::string&) {
    return ParseNamed(*this, PS::psRefresh, TokenKind::tkCursorReference);
}

TBVXExprToken* TBVXExprParser::ParseRepeatStatement(ParsePermissions Flags,
                                                    const std::string& Label) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psRepeat)));
    s->Name = Label;
    NextToken();
    const std::string first = ParseLabel();
    // The body is item 0 and the condition item 1, the reverse of WHILE, following the order in
    // the text. UNTIL is a stop word of plain lists, which is how the body ends.
    s->AddItem(ParseBlock(Flags, first));
    ExpectKeyword("UNTIL");
    s->AddItem(ParseOr(Flags & ~ppWildcard));
    ExpectKeyword("END");
    ExpectKeyword("REPEAT");
    ParseEndLabel(*this, Label);
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseRetryStatement(ParsePermissions Flags, const std::string&) {
    // ppRetry must come from the caller: ParseBlock adds ppExceptionHandling for an EXCEPTION
    // section but not ppRetry, so being in such a section is not enough.
    if (!(Flags & ppRetry)) ErrorInvalid(kExceptionOnly);
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psRetry)));
    NextToken();
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseRollbackStatement(ParsePermissions, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psRollback)));
    NextToken();
    SkipKeyword("WORK");
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseSetStatement(ParsePermissions Flags, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psSet)));
    NextToken();
    // SET LOG MESSAGE, SET PROGRESS, SET STATUS MESSAGE; a variable of one of
    // these names is still assigned when "=" or "[" follows it.
    const bool statusWord = IsKeyword("LOG") || IsKeyword("PROGRESS") || IsKeyword("STATUS");
    // SET PROGRESS TO 5 takes this path, while SET PROGRESS = 5 and SET LOG[1] = 5 fall through to
    // the assignment loop.
    if (statusWord && !PeekChar('=') && !PeekChar('[')) {
        if (SkipKeyword("LOG")) {
            s->Code = Ps(PS::psSetLogMessage);
            ExpectKeyword("MESSAGE");
        } else if (SkipKeyword("STATUS")) {
            s->Code = Ps(PS::psSetStatusMessage);
            ExpectKeyword("MESSAGE");
        } else {
            NextToken();
            s->Code = Ps(PS::psSetProgress);
        }
        ExpectKeyword("TO");
        // Item 0 is the value itself here, but a target and value pair in an assignment, so
        // readers must look at Code first.
        s->AddItem(ParseComparison(Flags & ~ppWildcard));
        return s.release();
    }
    do {
        TBVXExprToken* pair = NewClause(0);
        s->AddItem(pair);
        // The target is read as a primary so that the "=" after it is left for the assignment and
        // not taken as a comparison. In SET a = b = c the first "=" assigns and the second belongs
        // to the value.
        pair->SetLeft(ParsePrimary(ppTableQualifier));
        ExpectChar('=');
        pair->SetRight(ParseOr(Flags & ~ppWildcard));
    } while (SkipChar(','));
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseStartStatement(ParsePermissions Flags, const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psStart)));
    NextToken();
    ExpectKeyword("TRANSACTION");
    if (IsKeyword("ON")) {
        TBVXExprToken* tables = NewClause(0);
        s->AddItem(tables);
        NextToken();
        ExpectKeyword("TABLES");
        do {
            tables->AddItem(ParseNameOperand(*this, Flags));
        } while (SkipChar(','));
    } else {
        // Keeps the table list at item 0 when ON TABLES is missing, ahead of the TIMEOUT clause.
        s->AddItem(nullptr);
    }
    ParseOptionalClause(s.get(), "TIMEOUT");
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseUnprepareStatement(ParsePermissions, const std::string&) {
    return ParseNamed(*this, PS::psUnprepare, TokenKind::tkStatementReference);
}

TBVXExprToken* TBVXExprParser::ParseCursorUpdateStatement(ParsePermissions Flags,
                                                          const std::string&) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psUpdate)));
    NextToken();
    s->AddItem(ParseObjectName(TokenKind::tkCursorReference));
    ExpectKeyword("SET");
    TBVXExprToken* pairs = NewClause(0);
    s->AddItem(pairs);
    do {
        TBVXExprToken* pair = NewClause(0);
        pairs->AddItem(pair);
        // Each column comes with its value, so both sides of a pair are filled here and
        // SetPairRight is not needed, unlike in FETCH and INSERT.
        pair->SetLeft(ParseNameOperand(*this, Flags));
        ExpectChar('=');
        pair->SetRight(ParseOr(Flags & ~ppWildcard));
    } while (SkipChar(','));
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseUseStatement(ParsePermissions Flags, const std::string&) {
    if (!(Flags & ppDatabaseOperations)) ErrorInvalid("database operations not allowed");
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psUse)));
    NextToken();
    // USE may stand without a name; item 0 is then null. The terminator is left for
    // ParseProceduralStatement.
    if (IsChar(StatementTerminator))
        s->AddItem(nullptr);
    else
        s->AddItem(ParseObjectName(TokenKind::tkDatabase));
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseWhileStatement(ParsePermissions Flags,
                                                   const std::string& Label) {
    TBVXExprTokenPtr s(NewToken(TokenKind::tkProceduralStatement, Ps(PS::psWhile)));
    s->Name = Label;
    NextToken();
    // The condition is item 0 and the body item 1, the reverse of REPEAT.
    s->AddItem(ParseOr(Flags & ~ppWildcard));
    ExpectKeyword("DO");
    const std::string first = ParseLabel();
    s->AddItem(ParseBlock(Flags, first));
    ExpectKeyword("END");
    ExpectKeyword("WHILE");
    ParseEndLabel(*this, Label);
    return s.release();
}

}  // namespace dbengine
