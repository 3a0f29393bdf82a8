// CREATE and ALTER tails of tables, indexes, text indexes and views: element
// lists, column definitions, constraints, ALTER TABLE actions and the table
// attribute clauses, every optional part at a fixed item position.
#include <iterator>
#include <string>
#include <string_view>

#include "dbengine/sql/parser.h"

namespace dbengine {
namespace {

using OT = StatementObjectType;

uint8_t Clause(ClauseCode C) {
    return CodeByte(C);
}

bool IsCreate(const TBVXExprToken* Statement) {
    return Statement->Code == CodeByte(StatementCode::scCreate);
}

// Decides whether a table element or an ALTER TABLE action concerns a constraint or a column.
// REFERENCES is left out because it opens a constraint only inside a column definition.
bool IsConstraintWord(const TBVXExprParser& P) {
    return P.IsKeyword("CONSTRAINT") || P.IsKeyword("PRIMARY") || P.IsKeyword("UNIQUE") ||
           P.IsKeyword("FOREIGN") || P.IsKeyword("CHECK");
}

// The constraint name after CONSTRAINT, or a column name, as plain text.
std::string ReadName(TBVXExprParser& P, const char* Noun) {
    if (!P.IsIdentifier()) P.ErrorExpected(Noun);
    std::string name = P.GetTokenValue();
    P.NextToken();
    return name;
}

// "(" name {"," name} ")": a tkClause list of column names.
TBVXExprToken* ParseColumnList(TBVXExprParser& P) {
    TBVXExprTokenPtr list(P.NewClause(0));
    P.ExpectChar('(');
    do {
        list->AddItem(P.ParseObjectName(TokenKind::tkColumn));
    } while (P.SkipChar(','));
    P.ExpectChar(')');
    return list.release();
}

// The ERROR CODE primary MESSAGE primary pair into Holder.
void ParseErrorPair(TBVXExprParser& P, TBVXExprToken* Holder) {
    P.ExpectKeyword("CODE");
    Holder->AddItem(P.ParsePrimary(0));
    P.ExpectKeyword("MESSAGE");
    Holder->AddItem(P.ParsePrimary(0));
}

// The ERROR clause holder of a constraint (kConstraintError), or nil.
void AddErrorClause(TBVXExprParser& P, TBVXExprToken* Constraint) {
    // One item is added either way, so a DESCRIPTION that follows keeps its position. The holder
    // is attached before it is filled, so the constraint frees it if the pair fails to parse.
    if (!P.IsKeyword("ERROR")) {
        Constraint->AddItem(nullptr);
        return;
    }
    TBVXExprToken* holder = P.NewClause(0);
    Constraint->AddItem(holder);
    P.NextToken();
    ParseErrorPair(P, holder);
}

// A referential rule token, or nil for NO ACTION.
TBVXExprToken* ParseRule(TBVXExprParser& P) {
    if (P.IsKeyword("CASCADE") || P.IsKeyword("RESTRICT")) {
        TBVXExprToken* rule = P.NewClause(
            Clause(P.IsKeyword("CASCADE") ? ClauseCode::ccCascade : ClauseCode::ccRestrict));
        P.NextToken();
        return rule;
    }
    if (P.IsKeyword("SET")) {
        P.NextToken();
        uint8_t code = 0;
        if (P.IsKeyword("NULL"))
            code = Clause(ClauseCode::ccSetNull);
        else if (P.IsKeyword("DEFAULT"))
            code = Clause(ClauseCode::ccSetDefault);
        else
            P.ErrorExpected("NULL, DEFAULT");
        TBVXExprToken* rule = P.NewClause(code);
        P.NextToken();
        return rule;
    }
    if (P.SkipKeyword("NO")) {
        P.ExpectKeyword("ACTION");
        // Nil is also what ParseRules stores when no rule was written, so NO ACTION and an omitted
        // rule look the same in the tree.
        return nullptr;
    }
    // There is no return after this call: the function relies on ErrorExpected not returning.
    P.ErrorExpected("CASCADE, SET, RESTRICT, NO");
}

// The update and delete rules: always two items.
void ParseRules(TBVXExprParser& P, TBVXExprToken* Constraint) {
    // The update rule is the first item and the delete rule the second, and UPDATE must be written
    // first when both are given. "ON DELETE CASCADE" gives nil, cascade; "ON UPDATE CASCADE ON
    // DELETE SET NULL" gives cascade, set null.
    if (!P.SkipKeyword("ON")) {
        Constraint->AddItem(nullptr);
        Constraint->AddItem(nullptr);
        return;
    }
    if (P.SkipKeyword("UPDATE")) {
        Constraint->AddItem(ParseRule(P));
        if (P.SkipKeyword("ON")) {
            P.ExpectKeyword("DELETE");
            Constraint->AddItem(ParseRule(P));
        } else {
            Constraint->AddItem(nullptr);
        }
        return;
    }
    if (!P.SkipKeyword("DELETE")) P.ErrorExpected("UPDATE, DELETE");
    Constraint->AddItem(nullptr);
    Constraint->AddItem(ParseRule(P));
}

// PRIMARY KEY and UNIQUE (and FOREIGN KEY) column list by the flags.
TBVXExprToken* ParseKeyColumns(TBVXExprParser& P, ParsePermissions Flags) {
    // ppNoColumnList wins and gives nil at once, as for column constraints. With
    // ppColumnListRequired the call goes straight to ParseColumnList, which demands the
    // parenthesis. With neither flag the list is optional and is read when "(" follows.
    if (Flags & ppNoColumnList) return nullptr;
    if (!(Flags & ppColumnListRequired) && !P.IsChar('(')) return nullptr;
    return ParseColumnList(P);
}

// A clause holding an expression and its source text.
TBVXExprToken* ParseTextExpression(TBVXExprParser& P, uint8_t Code, ParsePermissions Flags,
                                   bool Additive) {
    // The mark is set before the first token of the expression and taken after the last, so Text
    // holds the source of this expression alone. Additive picks the additive-level parser in place
    // of the OR-level one; the DEFAULT callers use it, while generated and computed columns take
    // the full expression.
    TBVXExprTokenPtr clause(P.NewClause(Code));
    P.PushTextMark();
    clause->AddItem(Additive ? P.ParseAdditive(Flags) : P.ParseOr(Flags));
    clause->Text = P.PopTextMark();
    return clause.release();
}

// IDENTITY [( START WITH primary [, INCREMENT BY primary] )]: the identity
// token with its two option items.
TBVXExprToken* ParseIdentity(TBVXExprParser& P, uint8_t Code) {
    TBVXExprTokenPtr identity(P.NewClause(Code));
    P.ExpectKeyword("IDENTITY");
    // Two items come out in any case, start and then increment. "(START WITH 10)" gives 10 and
    // nil; INCREMENT is not accepted without START.
    if (!P.SkipChar('(')) {
        identity->AddItem(nullptr);
        identity->AddItem(nullptr);
        return identity.release();
    }
    P.ExpectKeyword("START");
    P.ExpectKeyword("WITH");
    identity->AddItem(P.ParsePrimary(0));
    if (P.SkipChar(',')) {
        P.ExpectKeyword("INCREMENT");
        P.ExpectKeyword("BY");
        identity->AddItem(P.ParsePrimary(0));
    } else {
        identity->AddItem(nullptr);
    }
    P.ExpectChar(')');
    return identity.release();
}

// The value clause of a column definition (kColumnValue).
TBVXExprToken* ParseValueClause(TBVXExprParser& P) {
    if (P.IsKeyword("GENERATED")) {
        P.NextToken();
        if (P.SkipKeyword("ALWAYS")) {
            P.ExpectKeyword("AS");
            if (P.IsKeyword("IDENTITY"))
                return ParseIdentity(P, Clause(ClauseCode::ccGeneratedAlwaysAsIdentity));
            // ppNotNullFollows is passed because the column's own NOT NULL may come right after
            // this expression, with no comma or bracket between them.
            return ParseTextExpression(P, Clause(ClauseCode::ccGeneratedAlwaysAs), ppNotNullFollows,
                                       false);
        }
        if (P.SkipKeyword("BY")) {
            P.ExpectKeyword("DEFAULT");
            P.ExpectKeyword("AS");
            return ParseIdentity(P, Clause(ClauseCode::ccGeneratedByDefaultAsIdentity));
        }
        P.ErrorExpected("ALWAYS, BY");
    }
    if (P.SkipKeyword("COMPUTED")) {
        P.ExpectKeyword("ALWAYS");
        P.ExpectKeyword("AS");
        return ParseTextExpression(P, Clause(ClauseCode::ccComputedAlwaysAs),
                                   ppNotNullFollows | ppNoUserFunctions, false);
    }
    if (P.SkipKeyword("DEFAULT"))
        return ParseTextExpression(P, Clause(ClauseCode::ccDefault), 0, true);
    return nullptr;
}

// Whether the column constraint list is absent: the next token ends the
// column definition.
bool AtColumnConstraintStop(const TBVXExprParser& P, bool Alter) {
    // Words that end the constraint list of a column. A word that is neither here nor the start of
    // a constraint is handed to ParseConstraint, which rejects it, so a new clause that may follow
    // a column has to be added to these lists.
    static constexpr std::string_view kCreateStops[] = {"DESCRIPTION", "VERSION",   "ATTRIBUTES",
                                                        "READONLY",    "ENCRYPTED", "INDEX",
                                                        "BLOB",        "PUBLISH",   "MAX"};
    static constexpr std::string_view kAlterStops[] = {"DESCRIPTION", "AT",        "VERSION",
                                                       "ATTRIBUTES",  "ENCRYPTED", "INDEX",
                                                       "BLOB",        "PUBLISH",   "MAX"};
    if (P.IsChar(TOKEN_END) || P.IsChar(',') || P.IsChar(P.StatementTerminator)) return true;
    // In CREATE the columns stand in parentheses, so ")" ends a column; an ALTER action has no
    // enclosing pair.
    if (!Alter && P.IsChar(')')) return true;
    if (Alter) {
        for (std::string_view w : kAlterStops)
            if (P.IsKeyword(w)) return true;
    } else {
        for (std::string_view w : kCreateStops)
            if (P.IsKeyword(w)) return true;
    }
    return false;
}

// A table constraint with its ERROR and DESCRIPTION items.
TBVXExprToken* ParseTableConstraint(TBVXExprParser& P, ParsePermissions Flags) {
    // ppColumnListRequired makes the key column list compulsory and shuts out the bare REFERENCES
    // form, since a table constraint has no column of its own to refer to. ParseConstraint adds
    // five items, so ERROR becomes the sixth and DESCRIPTION the seventh.
    TBVXExprTokenPtr c(P.ParseConstraint(Flags | ppColumnListRequired));
    AddErrorClause(P, c.get());
    P.ParseOptionalClause(c.get(), "DESCRIPTION");
    return c.release();
}

// A column token of Code with eight nil items (an ALTER COLUMN change).
TBVXExprToken* NewColumnChange(TBVXExprParser& P, TBVXExprToken& Name, uint8_t Code) {
    // Carries one change to an existing column in the same eight positions that a full ALTER
    // definition fills. Code says which change it is, and the caller fills at most one slot. Name
    // and position are copied, so the name token stays with the caller, which lets it go.
    TBVXExprTokenPtr column(P.NewToken(TokenKind::tkColumn, Code));
    column->CopyPosition(Name);
    column->Name = Name.Name;
    column->SetItemCount(kColumnSlots);
    return column.release();
}

// Index columns: name, nil, then collation (and direction for indexes).
TBVXExprToken* ParseIndexColumns(TBVXExprParser& P, bool TextIndex) {
    TBVXExprTokenPtr list(P.NewClause(0));
    P.ExpectChar('(');
    do {
        TBVXExprToken* column = P.ParseObjectName(TokenKind::tkColumn);
        list->AddItem(column);
        column->AddItem(nullptr);
        // A text index takes one column without a sort direction: ppSortDirection is not passed,
        // and the loop condition stops after the first round, so a comma there fails at the
        // closing parenthesis.
        P.ParseCollateAndDirection(column, TextIndex ? 0 : ppSortDirection);
    } while (!TextIndex && P.SkipChar(','));
    P.ExpectChar(')');
    return list.release();
}

}  // namespace

void TBVXExprParser::InitDdlHandlers() {
    SetDefinitionTail(static_cast<int32_t>(OT::otTable), &TBVXExprParser::ParseTableTail);
    SetDefinitionTail(static_cast<int32_t>(OT::otIndex), &TBVXExprParser::ParseIndexTail);
    SetDefinitionTail(static_cast<int32_t>(OT::otTextIndex), &TBVXExprParser::ParseTextIndexTail);
    SetDefinitionTail(static_cast<int32_t>(OT::otView), &TBVXExprParser::ParseViewTail);
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

void TBVXExprParser::ParseTableTail(TBVXExprToken* Statement, ParsePermissions Flags) {
    // The table name comes first. Both branches then add two items, a query slot and a list, and
    // end in ParseTableAttributes, so the attributes stand at the same positions for CREATE and
    // ALTER.
    Statement->AddItem(ParseTableName(Flags & ~ppSchemaQualifier, ""));
    if (IsCreate(Statement))
        ParseTableElements(Statement, Flags);
    else
        ParseAlterTableActions(Statement, Flags);
}

// Three forms are read: an element list, AS with a query, and a list of bare names followed by AS
// with a query. asForm tells them apart; it is known at once when AS comes first, and otherwise
// may be switched on by the first element.
void TBVXExprParser::ParseTableElements(TBVXExprToken* Statement, ParsePermissions Flags) {
    Statement->AddItem(nullptr);
    TBVXExprToken* elements = NewClause(0);
    Statement->AddItem(elements);
    bool asForm = IsKeyword("AS");
    if (asForm) {
        Statement->SetItem(kTableDefQuery, NewClause(0));
    } else {
        ExpectChar('(');
        bool first = true;
        do {
            TBVXExprToken* wrapper = NewClause(1);
            elements->AddItem(wrapper);
            // Tested before the constraint words and LIKE: once the list is known to hold bare
            // names, each further entry is read as a name.
            if (asForm) {
                wrapper->AddItem(ParseObjectName(TokenKind::tkColumn));
            } else if (IsConstraintWord(*this)) {
                wrapper->AddItem(ParseTableConstraint(*this, Flags));
            } else if (IsKeyword("LIKE")) {
                NextToken();
                TBVXExprToken* source = ParseTableName(Flags, "");
                wrapper->AddItem(source);
                static constexpr std::string_view kOptions[] = {
                    "IDENTITY", "DEFAULTS", "GENERATED", "CONSTRAINTS", "INDEXES", "TRIGGERS"};
                // One slot per option, in the order of kOptions.
                constexpr int32_t kOptionCount = static_cast<int32_t>(std::size(kOptions));
                // A slot holds a marker when its option is included and nil otherwise. "INCLUDING
                // DEFAULTS INCLUDING INDEXES" sets slots 1 and 4.
                source->SetItemCount(kOptionCount);
                auto anyUnset = [source] {
                    for (int32_t i = 0; i < kOptionCount; ++i)
                        if (!source->Items[i]) return true;
                    return false;
                };
                while (anyUnset() && (IsKeyword("INCLUDING") || IsKeyword("EXCLUDING"))) {
                    const bool including = IsKeyword("INCLUDING");
                    NextToken();
                    int32_t option = -1;
                    for (int32_t i = 0; i < kOptionCount; ++i)
                        if (IsKeyword(kOptions[i]) && !source->Items[i]) option = i;
                    // EXCLUDING names any option; INCLUDING one still unset.
                    if (option < 0 && !including)
                        for (int32_t i = 0; i < kOptionCount; ++i)
                            if (IsKeyword(kOptions[i])) option = i;
                    // Reached with -1 for an unknown word, or for INCLUDING with an option already
                    // set; the message lists the options still open.
                    if (option < 0) {
                        std::string unset;
                        for (int32_t i = 0; i < kOptionCount; ++i)
                            if (!source->Items[i]) AppendToList(unset, std::string(kOptions[i]));
                        ErrorExpected(unset);
                    }
                    // EXCLUDING has its option word checked but writes nothing, and leaves the
                    // slot as it is.
                    if (including) source->SetItem(option, NewMarker());
                    NextToken();
                }
            } else {
                TBVXExprTokenPtr column(ParseObjectName(TokenKind::tkColumn));
                // A first name directly followed by a comma has no data type, so this must be the
                // bare name list of the AS form. The query holder is made here and the later
                // entries take the asForm branch. "(a, b) AS" switches after a, while "(a INTEGER,
                // b" goes on to the column definition.
                if (first && IsChar(',')) {
                    asForm = true;
                    Statement->SetItem(kTableDefQuery, NewClause(0));
                } else {
                    ParseColumnDefinition(column.get(), Flags, false, false);
                }
                wrapper->AddItem(column.release());
            }
            first = false;
        } while (SkipChar(','));
        ExpectChar(')');
    }
    if (asForm) {
        TBVXExprToken* holder = ItemAt(Statement, kTableDefQuery);
        // A column list in the AS form must be followed by its query.
        ExpectKeyword("AS");
        const ParsePermissions queryFlags = (Flags & ~ppInto) | ppNoRange | ppSetOperation;
        if (SkipChar('(')) {
            holder->AddItem(ParseQueryExpression(queryFlags));
            ItemAt(holder, kAsQuery)->Parenthesized = true;
            ExpectChar(')');
        } else {
            holder->AddItem(ParseQueryExpression(queryFlags));
        }
        ExpectKeyword("WITH");
        if (SkipKeyword("NO")) {
            ExpectKeyword("DATA");
            holder->AddItem(nullptr);
        } else {
            // A marker means WITH DATA and nil means WITH NO DATA; one of the two must be written.
            // CheckKeyword leaves DATA as the current word, so NextToken is still needed.
            CheckKeyword("DATA");
            holder->AddItem(NewMarker());
            NextToken();
        }
    }
    ParseTableAttributes(Statement);
}

// Adds the items in a fixed order: type, compression, value, not null, constraints, description.
// With Alter two more follow, position and a nil, to make the eight of NewColumnChange. Each
// clause is tried once in that order, so the source must follow it too. AtClause admits the AT
// position; it is passed for ADD but not for the AS form of ALTER COLUMN.
void TBVXExprParser::ParseColumnDefinition(TBVXExprToken* Column, ParsePermissions Flags,
                                           bool Alter, bool AtClause) {
    TBVXExprToken* type = NewToken(TokenKind::tkDataType, 0);
    Column->AddItem(type);
    ParseDataType(type, true);

    if (IsKeyword("COMPRESSION")) {
        TBVXExprToken* compression = NewClause(0);
        Column->AddItem(compression);
        NextToken();
        compression->AddItem(ParsePrimary(0));
    } else {
        Column->AddItem(nullptr);
    }

    Column->AddItem(ParseValueClause(*this));

    if (IsKeyword("NOT")) {
        // The presence of this clause is what means NOT NULL. The error pair goes directly into it
        // as two items, unlike that of a constraint, which sits in a holder of its own.
        TBVXExprToken* notNull = NewClause(0);
        Column->AddItem(notNull);
        NextToken();
        ExpectKeyword("NULL");
        if (SkipKeyword("ERROR")) {
            ParseErrorPair(*this, notNull);
        } else {
            notNull->AddItem(nullptr);
            notNull->AddItem(nullptr);
        }
    } else {
        Column->AddItem(nullptr);
    }

    if (AtColumnConstraintStop(*this, Alter)) {
        Column->AddItem(nullptr);
    } else {
        TBVXExprToken* constraints = NewClause(0);
        Column->AddItem(constraints);
        // A column constraint applies to its own column, so a key list is neither needed nor read:
        // "PRIMARY KEY" after the type gets a nil column list. Clearing ppColumnListRequired also
        // opens the bare REFERENCES form.
        const ParsePermissions columnFlags = (Flags & ~ppColumnListRequired) | ppNoColumnList;
        // Constraints follow one another with no separator, so the stop test is what ends the
        // list. DESCRIPTION is a stop word: it belongs to the column, and column constraints carry
        // no description item.
        do {
            TBVXExprToken* c = ParseConstraint(columnFlags);
            constraints->AddItem(c);
            AddErrorClause(*this, c);
        } while (!AtColumnConstraintStop(*this, Alter));
    }

    ParseOptionalClause(Column, "DESCRIPTION");
    if (!Alter) return;
    if (AtClause)
        ParseOptionalClause(Column, "AT");
    else
        Column->AddItem(nullptr);
    Column->AddItem(nullptr);
}

TBVXExprToken* TBVXExprParser::ParseConstraint(ParsePermissions Flags) {
    TBVXExprTokenPtr c(NewToken(TokenKind::tkConstraint, 0));
    if (SkipKeyword("CONSTRAINT")) c->Name = ReadName(*this, "constraint name");
    ParseConstraintBody(c.get(), Flags);
    return c.release();
}

// Sets the code from the opening word and adds five items for every kind: key columns or check
// expression, referenced table, referenced columns, update rule, delete rule. Kinds without the
// last four pad with nils, so that the ERROR item added by the callers has one position. Also
// called directly for the AS form of ALTER CONSTRAINT, where the name was read already.
void TBVXExprParser::ParseConstraintBody(TBVXExprToken* Constraint, ParsePermissions Flags) {
    if (IsKeyword("PRIMARY") || IsKeyword("UNIQUE")) {
        const bool primary = IsKeyword("PRIMARY");
        Constraint->Code = Clause(primary ? ClauseCode::ccPrimaryKey : ClauseCode::ccUnique);
        NextToken();
        if (primary) ExpectKeyword("KEY");
        Constraint->AddItem(ParseKeyColumns(*this, Flags));
        for (int32_t i = 1; i <= 4; ++i) Constraint->AddItem(nullptr);
        return;
    }
    const bool foreign = IsKeyword("FOREIGN");
    if (foreign || (IsKeyword("REFERENCES") && !(Flags & ppColumnListRequired))) {
        Constraint->Code = Clause(ClauseCode::ccForeignKey);
        NextToken();
        if (foreign) {
            ExpectKeyword("KEY");
            Constraint->AddItem(ParseKeyColumns(*this, Flags));
            ExpectKeyword("REFERENCES");
        } else {
            Constraint->AddItem(nullptr);
        }
        Constraint->AddItem(ParseTableName(Flags & ~ppSchemaQualifier, ""));
        Constraint->AddItem(ParseColumnList(*this));
        ParseRules(*this, Constraint);
        return;
    }
    if (IsKeyword("CHECK")) {
        Constraint->Code = Clause(ClauseCode::ccCheck);
        NextToken();
        // The mark is set after CHECK has been passed, so Text holds the condition and not the
        // keyword.
        PushTextMark();
        Constraint->AddItem(ParseOr(0));
        Constraint->Text = PopTextMark();
        for (int32_t i = 1; i <= 4; ++i) Constraint->AddItem(nullptr);
        return;
    }
    ErrorExpected("PRIMARY, UNIQUE, FOREIGN, REFERENCES, CHECK");
}

void TBVXExprParser::ParseAlterTableActions(TBVXExprToken* Statement, ParsePermissions Flags) {
    // Fills the place of the query, which ALTER does not have, so the actions stand where CREATE
    // keeps its elements.
    Statement->AddItem(nullptr);
    TBVXExprToken* actions = NewClause(0);
    Statement->AddItem(actions);
    bool afterComma = false;
    for (;;) {
        uint8_t code = 0;
        if (IsKeyword("ADD"))
            code = AlterActionAdd;
        else if (IsKeyword("ALTER"))
            code = AlterActionAlter;
        else if (IsKeyword("RENAME"))
            code = AlterActionRename;
        else if (IsKeyword("DROP"))
            code = AlterActionDrop;
        // With no action word the loop ends quietly, so an ALTER TABLE may carry attributes alone.
        // After a comma an action is due and its absence is an error. The test relies on the
        // action codes not being 0.
        if (code == 0) {
            if (afterComma) ErrorExpected("ADD, ALTER, RENAME, DROP");
            break;
        }
        TBVXExprToken* action = NewClause(code);
        actions->AddItem(action);
        NextToken();
        if (IsConstraintWord(*this)) {
            if (code == AlterActionAdd) {
                action->AddItem(ParseTableConstraint(*this, Flags));
            } else {
                // ALTER, RENAME and DROP work on an existing constraint, so the word CONSTRAINT
                // and a name are required here; only ADD may open with PRIMARY, UNIQUE, FOREIGN or
                // CHECK.
                ExpectKeyword("CONSTRAINT");
                TBVXExprToken* c = NewToken(TokenKind::tkConstraint, 0);
                action->AddItem(c);
                c->Name = ReadName(*this, "constraint name");
                if (code == AlterActionAlter) {
                    if (SkipKeyword("DESCRIPTION")) {
                        c->Code = Clause(ClauseCode::ccDescription);
                        // Pads with nils up to the description's index, so the value added next
                        // lands at the same position as in a full constraint.
                        c->SetItemCount(kConstraintDescription);
                        c->AddItem(ParsePrimary(0));
                    } else {
                        ExpectKeyword("AS");
                        ParseConstraintBody(c, Flags | ppColumnListRequired);
                        AddErrorClause(*this, c);
                        ParseOptionalClause(c, "DESCRIPTION");
                    }
                } else if (code == AlterActionRename) {
                    ExpectKeyword("TO");
                    c->AddItem(ParseObjectName(TokenKind::tkConstraint));
                }
            }
        } else {
            SkipKeyword("COLUMN");
            if (code == AlterActionAdd) {
                TBVXExprToken* column = ParseObjectName(TokenKind::tkColumn);
                action->AddItem(column);
                ParseColumnDefinition(column, Flags, true, true);
            } else if (code == AlterActionAlter) {
                // Held apart because the forms differ in what they keep: AS turns this token into
                // the full definition, while the others copy its name into a change token and this
                // one is freed on leaving the scope.
                TBVXExprTokenPtr name(ParseObjectName(TokenKind::tkColumn));
                if (SkipKeyword("AS")) {
                    ParseColumnDefinition(name.get(), Flags, true, false);
                    action->AddItem(name.release());
                } else if (SkipKeyword("MOVE")) {
                    ExpectKeyword("TO");
                    TBVXExprToken* column =
                        NewColumnChange(*this, *name, Clause(ClauseCode::ccMoveTo));
                    action->AddItem(column);
                    column->SetItem(kColumnPosition, ParsePrimary(0));
                } else if (SkipKeyword("SET")) {
                    TBVXExprToken* column =
                        NewColumnChange(*this, *name, Clause(ClauseCode::ccSetDefault));
                    action->AddItem(column);
                    column->SetItem(
                        kColumnValue,
                        ParseTextExpression(*this, Clause(ClauseCode::ccDefault), 0, true));
                } else if (SkipKeyword("DROP")) {
                    ExpectKeyword("DEFAULT");
                    action->AddItem(
                        NewColumnChange(*this, *name, Clause(ClauseCode::ccDropDefault)));
                } else if (SkipKeyword("DESCRIPTION")) {
                    TBVXExprToken* column =
                        NewColumnChange(*this, *name, Clause(ClauseCode::ccDescription));
                    action->AddItem(column);
                    column->SetItem(kColumnDescription, ParsePrimary(0));
                } else if (SkipKeyword("RESTART")) {
                    ExpectKeyword("WITH");
                    TBVXExprToken* column =
                        NewColumnChange(*this, *name, Clause(ClauseCode::ccRestartWith));
                    action->AddItem(column);
                    column->SetItem(kColumnRestartWith, ParsePrimary(0));
                } else {
                    ErrorExpected("SET, DROP, MOVE, DESCRIPTION, RESTART");
                }
            } else {
                // RENAME and DROP both come here. RENAME adds the new name as an item; DROP adds
                // nothing.
                TBVXExprToken* column = ParseObjectName(TokenKind::tkColumn);
                action->AddItem(column);
                if (code == AlterActionRename) {
                    ExpectKeyword("TO");
                    column->AddItem(ParseObjectName(TokenKind::tkColumn));
                }
            }
        }
        if (!SkipChar(',')) break;
        afterComma = true;
    }
    ParseTableAttributes(Statement);
}

// Shared by CREATE and ALTER TABLE. Every attribute gets one item, nil if absent, in the order
// read here. Apart from the MAX sizes, which come in any order among themselves, the clauses are
// tried once each in this order, so one written out of turn is not picked up.
void TBVXExprParser::ParseTableAttributes(TBVXExprToken* Statement) {
    ParseOptionalClause(Statement, "DESCRIPTION");  // kTableDefDescription
    ParseOptionalClause(Statement, "VERSION");      // kTableDefVersion
    // kTableDefReadOnly, kTableDefEncrypted: switches.
    for (const auto& pair : {std::pair<const char*, const char*>{"READONLY", "READWRITE"},
                             std::pair<const char*, const char*>{"ENCRYPTED", "UNENCRYPTED"}}) {
        if (IsKeyword(pair.first) || IsKeyword(pair.second)) {
            // True for the first word of the pair, false for the second and nil when neither is
            // written, so an unmentioned switch can be told from one turned off.
            Statement->AddItem(NewBooleanConstant(IsKeyword(pair.first)));
            NextToken();
        } else {
            Statement->AddItem(nullptr);
        }
    }
    // kTableDefIndexPageSize, kTableDefBlobBlockSize.
    if (SkipKeyword("INDEX")) {
        ExpectKeyword("PAGE");
        ExpectKeyword("SIZE");
        Statement->AddItem(ParsePrimary(0));
    } else {
        Statement->AddItem(nullptr);
    }
    if (SkipKeyword("BLOB")) {
        ExpectKeyword("BLOCK");
        ExpectKeyword("SIZE");
        Statement->AddItem(ParsePrimary(0));
    } else {
        Statement->AddItem(nullptr);
    }
    // kTableDefPublishBlockSize [PUBLISH COMPRESSION], kTableDefPublishCompression.
    Statement->AddItem(nullptr);
    Statement->AddItem(nullptr);
    // The two slots are added before parsing because COMPRESSION may come without BLOCK SIZE. With
    // Count at 11 the block size is item 9 and the compression item 10.
    const int32_t blockSize = Statement->Count - 2;
    if (SkipKeyword("PUBLISH")) {
        bool compression = false;
        if (SkipKeyword("BLOCK")) {
            ExpectKeyword("SIZE");
            Statement->SetItem(blockSize, ParsePrimary(0));
            if (SkipKeyword("PUBLISH")) {
                // After the block size a second PUBLISH can introduce nothing but COMPRESSION.
                // CheckKeyword leaves the word current, as IsKeyword does in the other branch, so
                // both share the one NextToken below.
                CheckKeyword("COMPRESSION");
                compression = true;
            }
        } else if (IsKeyword("COMPRESSION")) {
            compression = true;
        } else {
            ErrorExpected("BLOCK, COMPRESSION");
        }
        if (compression) {
            NextToken();
            Statement->SetItem(blockSize + 1, ParsePrimary(0));
        }
    }
    // kTableDefFirstBufferSize on: MAX ROW, INDEX, BLOB, PUBLISH BUFFER SIZE, in
    // any order.
    static constexpr std::string_view kBuffers[] = {"ROW", "INDEX", "BLOB", "PUBLISH"};
    constexpr int32_t kBufferCount = static_cast<int32_t>(std::size(kBuffers));
    // Index of the first of four slots, in kBuffers order: MAX BLOB, at 2, goes to firstBuffer +
    // 2.
    const int32_t firstBuffer = Statement->Count;
    for (int32_t i = 0; i < kBufferCount; ++i) Statement->AddItem(nullptr);
    auto anyUnset = [&] {
        for (int32_t i = 0; i < kBufferCount; ++i)
            if (!Statement->Items[firstBuffer + i]) return true;
        return false;
    };
    while (anyUnset() && SkipKeyword("MAX")) {
        int32_t which = -1;
        for (int32_t i = 0; i < kBufferCount; ++i)
            if (IsKeyword(kBuffers[i]) && !Statement->Items[firstBuffer + i]) which = i;
        // Either an unknown word or a size given twice. The loop condition guarantees an empty
        // slot, so an error is raised for the first one found and which is a valid index below.
        // With just ROW set, a second MAX ROW is reported as INDEX expected.
        if (which < 0) {
            for (int32_t i = 0; i < kBufferCount; ++i)
                if (!Statement->Items[firstBuffer + i]) ErrorExpected(std::string(kBuffers[i]));
        }
        NextToken();
        ExpectKeyword("BUFFER");
        ExpectKeyword("SIZE");
        Statement->SetItem(firstBuffer + which, ParsePrimary(0));
    }
    ParseOptionalClause(Statement, "ATTRIBUTES");  // kTableDefAttributes
}

// ---------------------------------------------------------------------------
// Indexes and views
// ---------------------------------------------------------------------------

void TBVXExprParser::ParseIndexTail(TBVXExprToken* Statement, ParsePermissions Flags) {
    Statement->AddItem(ParseObjectName(TokenKind::tkIndex));
    ExpectKeyword("ON");
    Statement->AddItem(ParseTableName(Flags & ~ppSchemaQualifier, ""));
    Statement->AddItem(ParseIndexColumns(*this, false));
    ParseOptionalClause(Statement, "DESCRIPTION");
}

// The first four items match ParseIndexTail. Three more follow, each nil when its clause is
// missing: word length, filter type column and word generator. The clauses are accepted in this
// order only.
void TBVXExprParser::ParseTextIndexTail(TBVXExprToken* Statement, ParsePermissions Flags) {
    Statement->AddItem(ParseObjectName(TokenKind::tkIndex));
    ExpectKeyword("ON");
    Statement->AddItem(ParseTableName(Flags & ~ppSchemaQualifier, ""));
    Statement->AddItem(ParseIndexColumns(*this, true));
    ParseOptionalClause(Statement, "DESCRIPTION");
    if (SkipKeyword("INDEXED")) {
        ExpectKeyword("WORD");
        ExpectKeyword("LENGTH");
        Statement->AddItem(ParsePrimary(0));
    } else {
        Statement->AddItem(nullptr);
    }
    if (SkipKeyword("FILTER")) {
        ExpectKeyword("TYPE");
        ExpectKeyword("COLUMN");
        Statement->AddItem(ParseObjectName(TokenKind::tkColumn));
    } else {
        Statement->AddItem(nullptr);
    }
    if (SkipKeyword("WORD")) {
        ExpectKeyword("GENERATOR");
        Statement->AddItem(ParseObjectName(TokenKind::tkWordGenerator));
    } else {
        Statement->AddItem(nullptr);
    }
}

void TBVXExprParser::ParseViewTail(TBVXExprToken* Statement, ParsePermissions Flags) {
    Statement->AddItem(ParseObjectName(TokenKind::tkView));
    ExpectKeyword("AS");
    // Set after AS, so the statement's Text is the query alone, without the view name or the CHECK
    // OPTION.
    PushTextMark();
    Statement->AddItem(ParseQueryExpression(Flags & ~(ppDatabaseQualifier | ppDynamicParameters)));
    Statement->Text = PopTextMark();
    if (IsKeyword("WITH") || IsKeyword("WITHOUT")) {
        const bool with = IsKeyword("WITH");
        // Held by the pointer until CHECK OPTION has been read, as a failure there would leave it
        // without an owner. False stands for WITHOUT, nil for no clause at all.
        TBVXExprTokenPtr option(NewBooleanConstant(with));
        NextToken();
        ExpectKeyword("CHECK");
        ExpectKeyword("OPTION");
        Statement->AddItem(option.release());
    } else {
        Statement->AddItem(nullptr);
    }
    ParseOptionalClause(Statement, "DESCRIPTION");
    ParseOptionalClause(Statement, "VERSION");
    ParseOptionalClause(Statement, "ATTRIBUTES");
}

}  // namespace dbengine
