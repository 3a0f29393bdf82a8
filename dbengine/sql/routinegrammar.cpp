// Functions, procedures, scripts and triggers: the routine token, parameter
// lists, the CREATE and ALTER tails with their stored source texts, and
// ENABLE and DISABLE TRIGGER.
#include <string>
#include <string_view>

#include "dbengine/sql/parser.h"

namespace dbengine {
namespace {

using CC = ClauseCode;

// [IN | OUT | INOUT] name data-type [DESCRIPTION primary]
TBVXExprToken* ParseParameter(TBVXExprParser& P, ParsePermissions Flags) {
    // A parameter written without a mode word is an input parameter, so "x INTEGER" and "IN x
    // INTEGER" give the same Code.
    CC mode = CC::ccIn;
    if (P.IsKeyword("OUT") || P.IsKeyword("INOUT")) {
        if (!(Flags & ppOutputParameters)) P.ErrorInvalid("output parameters not allowed");
        // The mode has to be taken from the current token before NextToken moves past the word.
        mode = P.IsKeyword("OUT") ? CC::ccOut : CC::ccInOut;
        P.NextToken();
    } else {
        P.SkipKeyword("IN");
    }
    TBVXExprTokenPtr parameter(P.ParseObjectName(TokenKind::tkParameter));
    parameter->Code = CodeByte(mode);
    TBVXExprToken* type = P.NewToken(TokenKind::tkDataType, 0);
    // The type token joins the parameter before it is filled, so the partial tree hangs together
    // under one owner if ParseDataType fails.
    parameter->AddItem(type);
    P.ParseDataType(type, false);
    P.ParseOptionalClause(parameter.get(), "DESCRIPTION");
    return parameter.release();
}

// kRoutineModule and kRoutineBody of a function or procedure: EXTERNAL NAME
// module and a nil body, or a nil module and the BEGIN ... END body read with
// BodyFlags.
void ParseModuleOrBody(TBVXExprParser& P, TBVXExprToken* Routine, ParsePermissions BodyFlags) {
    // Both branches append exactly two items, module first and body second, with nil for the one
    // that is absent. Code that reads a routine by item position depends on this.
    if (!P.SkipKeyword("EXTERNAL")) {
        Routine->AddItem(nullptr);
        Routine->AddItem(P.ParseRoutineBody(BodyFlags));
        return;
    }
    P.ExpectKeyword("NAME");
    Routine->AddItem(P.ParseObjectName(TokenKind::tkModule));
    Routine->AddItem(nullptr);
    // A stored text must end here as it would after a body's END.
    if ((BodyFlags & ppEndOfText) && !P.IsChar(TOKEN_END)) P.ErrorExpected("end of expression");
}

// The row list of a trigger: the old and the new row.
TBVXExprToken* NewRowList(TBVXExprParser& P) {
    TBVXExprTokenPtr rows(P.NewClause(0));
    struct Row {
        int32_t subCode;
        std::string_view name;
    };
    // The order of this table is the order of the items: the old row comes first, the new row
    // second, and SubCode tells them apart.
    static constexpr Row kRows[] = {{TriggerOldRow, "OldRow"}, {TriggerNewRow, "NewRow"}};
    for (const Row& r : kRows) {
        TBVXExprToken* row = P.NewToken(TokenKind::tkRowVariable, 0);
        row->SubCode = r.subCode;
        row->Name = std::string(r.name);
        rows->AddItem(row);
    }
    return rows.release();
}

// DESCRIPTION, VERSION, ATTRIBUTES of a function or procedure statement.
void ParseRoutineOptions(TBVXExprParser& P, TBVXExprToken* Statement) {
    // The clauses are tried once each in this order, so a DESCRIPTION written after VERSION is not
    // picked up here.
    P.ParseOptionalClause(Statement, "DESCRIPTION");
    P.ParseOptionalClause(Statement, "VERSION");
    P.ParseOptionalClause(Statement, "ATTRIBUTES");
}

// ENABLE TRIGGER and DISABLE TRIGGER: name ON table.
TBVXExprToken* ParseTriggerSwitch(TBVXExprParser& P, ParsePermissions Flags, StatementCode Code) {
    // The current token is still ENABLE or DISABLE here; the caller's Code already says which, so
    // the word is just passed over.
    P.NextToken();
    P.ExpectKeyword("TRIGGER");
    TBVXExprTokenPtr statement(P.NewToken(TokenKind::tkStatement, CodeByte(Code)));
    statement->SubCode = static_cast<int32_t>(StatementObjectType::otTrigger);
    statement->AddItem(P.ParseObjectName(TokenKind::tkTrigger));
    // Nil stands where ParseTriggerTail puts the OF columns, which keeps the table two items after
    // the trigger in both kinds of statement.
    statement->AddItem(nullptr);
    P.ExpectKeyword("ON");
    statement->AddItem(P.ParseTableName(Flags & ~ppSchemaQualifier, std::string()));
    return statement.release();
}

}  // namespace

// ENABLE and DISABLE TRIGGER are registered as whole statements by statement code, while
// functions, procedures and triggers register only a tail, keyed by object type, that completes a
// statement token it is given.
void TBVXExprParser::InitRoutineHandlers() {
    SetStatementHandler(CodeByte(StatementCode::scEnableTrigger),
                        &TBVXExprParser::ParseEnableTriggerStatement);
    SetStatementHandler(CodeByte(StatementCode::scDisableTrigger),
                        &TBVXExprParser::ParseDisableTriggerStatement);
    SetDefinitionTail(static_cast<int32_t>(StatementObjectType::otFunction),
                      &TBVXExprParser::ParseFunctionTail);
    SetDefinitionTail(static_cast<int32_t>(StatementObjectType::otProcedure),
                      &TBVXExprParser::ParseProcedureTail);
    SetDefinitionTail(static_cast<int32_t>(StatementObjectType::otTrigger),
                      &TBVXExprParser::ParseTriggerTail);
}

// Builds the opening of a stored text: Word, the name in double quotes with inner quotes doubled,
// then Separator. For Word FUNCTION, the name a"b and a blank, the result is FUNCTION "a""b" and a
// blank.
std::string TBVXExprParser::StoredTextHead(std::string_view Word, const std::string& Name,
                                           std::string_view Separator) {
    std::string head(Word);
    head += " \"";
    for (char c : Name) {
        if (c == '"') head += '"';
        head += c;
    }
    head += '"';
    head += Separator;
    return head;
}

// The result is a clause and never nil, even when there are no parameters. With ppNoParameterList
// no token is consumed, so a following parenthesis is left to the caller.
TBVXExprToken* TBVXExprParser::ParseParameterList(ParsePermissions Flags) {
    TBVXExprTokenPtr list(NewClause(0));
    if (Flags & ppNoParameterList) return list.release();
    // Without parentheses the routine has no parameters.
    if (!SkipChar('(')) return list.release();
    // An empty pair of parentheses is accepted, but after a comma another parameter must follow.
    if (!IsChar(')')) {
        do {
            list->AddItem(ParseParameter(*this, Flags));
        } while (SkipChar(','));
    }
    ExpectChar(')');
    return list.release();
}

// Appends six items in the layout shared by all the routine parsers here: parameters, row list,
// result, a nil item, module, body. A function leaves the row list nil. A null StoredText means
// that no source text is captured.
TBVXExprToken* TBVXExprParser::ParseFunctionRoutine(ParsePermissions Flags,
                                                    std::string* StoredText) {
    TBVXExprTokenPtr routine(ParseObjectName(TokenKind::tkFunction));
    // The mark is set after the name, because StoredTextHead writes the name again in quoted form.
    // It must be matched by the PopTextMark below.
    if (StoredText) PushTextMark();
    routine->AddItem(ParseParameterList(Flags | ppOutputParameters));
    routine->AddItem(nullptr);
    ExpectKeyword("RETURNS");
    TBVXExprToken* result = NewClause(0);
    routine->AddItem(result);
    // The return value is modelled as a parameter named Result with its data type as first item,
    // the same shape ParseParameter produces.
    TBVXExprToken* parameter = NewToken(TokenKind::tkParameter, CodeByte(CC::ccResult));
    parameter->Name = "Result";
    result->AddItem(parameter);
    TBVXExprToken* type = NewToken(TokenKind::tkDataType, 0);
    parameter->AddItem(type);
    ParseDataType(type, false);
    routine->AddItem(nullptr);
    ParseModuleOrBody(*this, routine.get(), Flags | ppReturn);
    if (StoredText) *StoredText = StoredTextHead("FUNCTION", routine->Name, " ") + PopTextMark();
    return routine.release();
}

// Works like ParseFunctionRoutine, but the result item is nil too, and the body is read with
// ppResultCursors instead of ppReturn.
TBVXExprToken* TBVXExprParser::ParseProcedureRoutine(ParsePermissions Flags,
                                                     std::string* StoredText) {
    TBVXExprTokenPtr routine(ParseObjectName(TokenKind::tkProcedure));
    if (StoredText) PushTextMark();
    routine->AddItem(ParseParameterList(Flags | ppOutputParameters));
    routine->AddItem(nullptr);
    routine->AddItem(nullptr);
    routine->AddItem(nullptr);
    ParseModuleOrBody(*this, routine.get(), Flags | ppResultCursors);
    if (StoredText) *StoredText = StoredTextHead("PROCEDURE", routine->Name, " ") + PopTextMark();
    return routine.release();
}

TBVXExprToken* TBVXExprParser::ParseScriptRoutine(ParsePermissions Flags) {
    TBVXExprTokenPtr routine(NewToken(TokenKind::tkScript, 0));
    routine->AddItem(ParseParameterList(Flags | ppOutputParameters));
    // Four nil items stand for row list, result, the unused item and module, so the body is the
    // sixth item as in the other routines.
    for (int32_t i = 0; i < 4; ++i) routine->AddItem(nullptr);
    routine->AddItem(ParseRoutineBody(Flags));
    return routine.release();
}

// Reads only a name and a body, with no timing, table or condition. That is what follows the word
// TRIGGER in the text ParseTriggerTail stores.
TBVXExprToken* TBVXExprParser::ParseTriggerRoutine(ParsePermissions Flags) {
    TBVXExprTokenPtr routine(ParseObjectName(TokenKind::tkTrigger));
    routine->AddItem(ParseParameterList(Flags | ppNoParameterList));
    routine->AddItem(NewRowList(*this));
    for (int32_t i = 0; i < 3; ++i) routine->AddItem(nullptr);
    routine->AddItem(ParseRoutineBody(Flags));
    return routine.release();
}

void TBVXExprParser::ParseFunctionTail(TBVXExprToken* Statement, ParsePermissions Flags) {
    // The text is complete before the options are read, so DESCRIPTION, VERSION and ATTRIBUTES are
    // not part of Statement->Text.
    Statement->AddItem(ParseFunctionRoutine(Flags, &Statement->Text));
    ParseRoutineOptions(*this, Statement);
}

void TBVXExprParser::ParseProcedureTail(TBVXExprToken* Statement, ParsePermissions Flags) {
    Statement->AddItem(ParseProcedureRoutine(Flags, &Statement->Text));
    ParseRoutineOptions(*this, Statement);
}

void TBVXExprParser::ParseTriggerTail(TBVXExprToken* Statement, ParsePermissions Flags) {
    TBVXExprToken* trigger = ParseObjectName(TokenKind::tkTrigger);
    Statement->AddItem(trigger);

    // Timing and event: the trigger's Code is the first code of its timing
    // plus the event's place in ALL, DELETE, INSERT, LOAD UPDATE, UPDATE.
    uint8_t first;
    // ErrorExpected must not return, since first and, further down, event would otherwise be used
    // without a value.
    if (IsKeyword("AFTER"))
        first = CodeByte(CC::ccAfterAll);
    else if (IsKeyword("BEFORE"))
        first = CodeByte(CC::ccBeforeAll);
    else if (IsKeyword("ERROR"))
        first = CodeByte(CC::ccErrorAll);
    else
        ErrorExpected("BEFORE, AFTER, ERROR");
    NextToken();
    uint8_t event;
    if (IsKeyword("ALL"))
        event = 0;
    else if (IsKeyword("DELETE"))
        event = 1;
    else if (IsKeyword("INSERT"))
        event = 2;
    else if (IsKeyword("LOAD"))
        event = 3;
    else if (IsKeyword("UPDATE"))
        event = 4;
    else
        ErrorExpected("ALL, INSERT, UPDATE, DELETE, LOAD UPDATE");
    NextToken();
    if (event == 3) ExpectKeyword("UPDATE");
    // BEFORE UPDATE gives ccBeforeAll + 4. This works only while the five codes of each timing are
    // consecutive and in the order of the event numbers above.
    trigger->Code = static_cast<uint8_t>(first + event);
    const bool error = first == CodeByte(CC::ccErrorAll);

    // OF columns: only for ALL and UPDATE triggers before or after.
    if (!error && (event == 0 || event == 4) && IsKeyword("OF")) {
        TBVXExprToken* columns = NewClause(0);
        Statement->AddItem(columns);
        NextToken();
        do {
            columns->AddItem(ParseObjectName(TokenKind::tkColumn));
        } while (SkipChar(','));
    } else {
        Statement->AddItem(nullptr);
    }

    ExpectKeyword("ON");
    Statement->AddItem(ParseTableName(Flags & ~ppSchemaQualifier, std::string()));
    ParseOptionalClause(Statement, "AT");

    // WHEN condition, with its source text; ERROR triggers may use the
    // error functions in it.
    if (IsKeyword("WHEN")) {
        TBVXExprToken* when = NewClause(0);
        Statement->AddItem(when);
        NextToken();
        // Marking after NextToken keeps the word WHEN out of the condition's text.
        PushTextMark();
        // ppWildcard is cleared for every trigger, whichever side of the conditional is taken.
        when->AddItem(ParseOr((error ? Flags | ppExceptionHandling : Flags) & ~ppWildcard));
        when->Text = PopTextMark();
    } else {
        Statement->AddItem(nullptr);
    }

    // From here the trigger gets the same six items as in ParseTriggerRoutine, which can't be
    // called because the clauses above stand between name and body.
    trigger->AddItem(ParseParameterList(Flags | ppNoParameterList));
    trigger->AddItem(NewRowList(*this));
    for (int32_t i = 0; i < 3; ++i) trigger->AddItem(nullptr);
    // The mark starts at the body, so timing, columns, table and condition stay out of
    // Statement->Text and live only in the statement's items.
    PushTextMark();
    // ppRetry is granted to the body of an ERROR trigger but not to its WHEN condition.
    trigger->AddItem(ParseRoutineBody(error ? Flags | ppExceptionHandling | ppRetry : Flags));
    Statement->Text = StoredTextHead("TRIGGER", trigger->Name, "\r\n") + PopTextMark();
    ParseOptionalClause(Statement, "DESCRIPTION");
}

// Shares its whole syntax with DISABLE TRIGGER; the two statements differ only in their Code.
TBVXExprToken* TBVXExprParser::ParseEnableTriggerStatement(ParsePermissions Flags) {
    return ParseTriggerSwitch(*this, Flags, StatementCode::scEnableTrigger);
}

TBVXExprToken* TBVXExprParser::ParseDisableTriggerStatement(ParsePermissions Flags) {
    return ParseTriggerSwitch(*this, Flags, StatementCode::scDisableTrigger);
}

}  // namespace dbengine
