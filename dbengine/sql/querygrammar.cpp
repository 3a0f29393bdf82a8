// The query expression grammar: SELECT and TABLE, FROM lists with their join
// forest, grouping, set operations, ordering and ranges, laid out in the
// fixed item slots of the query token.
#include <string>
#include <string_view>

#include "dbengine/foundation/collations.h"
#include "dbengine/sql/parser.h"

namespace dbengine {
namespace {

// Recursive descent over the query grammar: ParseQueryExpression reads the clauses in source order
// and appends one item per slot, nil where a clause is absent, so the order of the AddItem calls
// is the layout that later ItemAt lookups depend on. It calls itself again through
// ParseTableReference for derived tables and through ParseSetOperation and ParseSetOperand for
// right operands. The permission flags travel down these calls and decide what a nested level may
// contain. Tokens under construction are held in a TBVXExprTokenPtr, or are attached to their
// parent at once, until release() passes them to the caller.
uint8_t Clause(ClauseCode C) {
    return CodeByte(C);
}

// Words that end a table reference instead of naming it.
bool IsCorrelationStopWord(const TBVXExprParser& P) {
    // Without this list, FROM t LEFT JOIN u would read LEFT as the alias of t and then fail at
    // JOIN. A new keyword that can directly follow a table reference has to be added here too.
    static constexpr std::string_view kWords[] = {"SET",
                                                  "LEFT",
                                                  "RIGHT",
                                                  "INNER",
                                                  "FULL",
                                                  "JOIN",
                                                  "ON",
                                                  "WHERE",
                                                  "ORDER",
                                                  "GROUP",
                                                  "HAVING",
                                                  "RANGE",
                                                  "NOJOINOPTIMIZE",
                                                  "JOINOPTIMIZECOSTS",
                                                  "UNION",
                                                  "INTERSECT",
                                                  "EXCEPT",
                                                  "DESCRIPTION",
                                                  "VERSION",
                                                  "ATTRIBUTES",
                                                  "WITH",
                                                  "WITHOUT"};
    for (std::string_view w : kWords)
        if (P.IsKeyword(w)) return true;
    return false;
}

// Gives a table reference of the FROM list its restriction clause
// (kTableRestrictions) and its join list (kTableJoins).
void AddTableClauses(TBVXExprParser& P, TBVXExprToken* T) {
    // ParseTableReference has already added one item, the subquery or nil, so these become the
    // second and third. Call this once per table and before JoinList is used on it.
    T->AddItem(P.NewClause(0));
    T->AddItem(P.NewClause(0));
}

}  // namespace

TBVXExprToken* TBVXExprParser::ParseQueryExpression(ParsePermissions Flags) {
    // Queries recurse through derived tables and set operands, so each level holds its own guard;
    // its destructor runs on every way out, errors included.
    NestingGuard nesting(*this);
    // TABLE t is laid out as SELECT * FROM t, with the slots filled in the same order as below. It
    // returns straight after the table reference, so a WHERE, ORDER BY or set operation that
    // follows is left unread for the caller.
    if (IsKeyword("TABLE")) {
        TBVXExprTokenPtr q(NewToken(TokenKind::tkQuery, 0));
        NextToken();
        q->AddItem(NewClause(0));
        q->AddItem(NewClause(0));
        TBVXExprToken* list = NewClause(Clause(ClauseCode::ccAll));
        q->AddItem(list);
        TBVXExprToken* item = NewToken(TokenKind::tkSelectItem, 0);
        list->AddItem(item);
        TBVXExprToken* wildcard = NewToken(TokenKind::tkColumnReference, 0);
        item->AddItem(wildcard);
        wildcard->Name = "*";
        wildcard->AddItem(nullptr);
        wildcard->AddItem(nullptr);
        q->AddItem(nullptr);
        q->AddItem(nullptr);
        q->AddItem(nullptr);
        TBVXExprToken* from = NewClause(0);
        q->AddItem(from);
        TBVXExprToken* t = ParseTableReference(Flags);
        from->AddItem(t);
        AddTableClauses(*this, t);
        // Nil items keep the slot count equal to that of a SELECT, both bounds included.
        for (int32_t i = kQueryWhere; i <= kQueryOrderBy; ++i) q->AddItem(nullptr);
        return q.release();
    }
    if (!IsKeyword("SELECT")) ErrorExpected("SELECT, TABLE");

    // 1. The query token with the parameter declarations and the set
    //    operation clause.
    TBVXExprTokenPtr q(NewToken(TokenKind::tkQuery, 0));
    NextToken();
    q->AddItem(NewClause(0));
    q->AddItem(NewClause(0));

    // 2, 3. The select list.
    TBVXExprToken* list;
    if (IsKeyword("DISTINCT")) {
        list = NewClause(Clause(ClauseCode::ccDistinct));
        q->AddItem(list);
        NextToken();
    } else {
        list = NewClause(Clause(ClauseCode::ccAll));
        q->AddItem(list);
        // ALL is the default, so the word is consumed without leaving a trace in the tree.
        SkipKeyword("ALL");
    }
    do {
        TBVXExprToken* item = NewToken(TokenKind::tkSelectItem, 0);
        list->AddItem(item);
        ParseSelectItem(item, Flags);
    } while (SkipChar(','));

    // 4. Slots of INSERT and UPDATE.
    q->AddItem(nullptr);
    q->AddItem(nullptr);

    // 5. INTO.
    if (IsKeyword("INTO")) {
        // Nested queries arrive here without ppInto, because ParseTableReference and
        // ParseSetOperand remove it. INTO is therefore refused in a derived table or a right
        // operand.
        if (!(Flags & ppInto)) ErrorInvalid("INTO clause not allowed");
        TBVXExprToken* into = NewClause(0);
        q->AddItem(into);
        NextToken();
        do {
            into->AddItem(ParsePrimary(ppDynamicParameters));
        } while (SkipChar(','));
    } else {
        q->AddItem(nullptr);
    }

    // 6, 7. The FROM list and its join forest; a query without FROM (SELECT 1)
    //       leaves the slot nil.
    if (IsKeyword("FROM")) {
        TBVXExprToken* from = NewClause(0);
        q->AddItem(from);
        NextToken();
        // The from clause lists the tables flat in source order, while the joins hang on the
        // tables themselves. FROM a JOIN b ON x, c JOIN d ON y lists a, b, c, d; a holds an inner
        // join to b and a comma join to c, and c holds an inner join to d.
        TBVXExprToken* head = nullptr;
        for (;;) {
            // A comma join hangs on the first table of the list.
            TBVXExprTokenPtr commaJoin;
            // The comma join is created before its table is parsed and has no parent yet, so the
            // smart pointer owns it should ParseTableReference fail.
            if (head) commaJoin.reset(NewToken(TokenKind::tkJoin, Clause(ClauseCode::ccCommaJoin)));
            TBVXExprToken* t = ParseTableReference(Flags);
            from->AddItem(t);
            AddTableClauses(*this, t);
            if (head) {
                // Target is a cross reference; the table itself was added to the from clause. A
                // comma join gets no condition item, unlike the joins below.
                commaJoin->Target = t;
                JoinList(head)->AddItem(commaJoin.release());
            } else {
                head = t;
            }
            // Explicit joins chain from the table before them: in a JOIN b ON x JOIN c ON y the
            // second join hangs on b, not on a. After a comma the chain starts afresh at the new
            // table.
            TBVXExprToken* last = t;
            for (;;) {
                uint8_t code;
                if (SkipKeyword("JOIN")) {
                    code = Clause(ClauseCode::ccInnerJoin);
                } else if (SkipKeyword("INNER")) {
                    ExpectKeyword("JOIN");
                    code = Clause(ClauseCode::ccInnerJoin);
                } else if (SkipKeyword("LEFT")) {
                    SkipKeyword("OUTER");
                    ExpectKeyword("JOIN");
                    code = Clause(ClauseCode::ccLeftOuterJoin);
                } else if (SkipKeyword("RIGHT")) {
                    SkipKeyword("OUTER");
                    ExpectKeyword("JOIN");
                    code = Clause(ClauseCode::ccRightOuterJoin);
                } else if (IsKeyword("FULL")) {
                    // This relies on ErrorInvalid not returning, since code has no value on this
                    // path.
                    ErrorInvalid("FULL OUTER JOINs not supported");
                } else {
                    break;
                }
                TBVXExprToken* join = NewToken(TokenKind::tkJoin, code);
                // The join is attached before its table is parsed, so the tree already holds it if
                // parsing fails; Target stays unset until the table exists.
                JoinList(last)->AddItem(join);
                TBVXExprToken* u = ParseTableReference(Flags);
                from->AddItem(u);
                AddTableClauses(*this, u);
                join->Target = u;
                ExpectKeyword("ON");
                // The ON condition is mandatory for explicit joins and becomes the first item of
                // the join token.
                join->AddItem(ParseJoinCondition(Flags));
                last = u;
            }
            if (!SkipChar(',')) break;
        }
    } else {
        q->AddItem(nullptr);
    }

    // 8. WHERE.
    if (IsKeyword("WHERE")) {
        // WHERE is wrapped in a clause token, whereas HAVING below stores its condition directly
        // in the slot. Code that walks the slots must allow for the difference.
        TBVXExprToken* where = NewClause(0);
        q->AddItem(where);
        NextToken();
        where->AddItem(ParseWhereCondition(Flags));
    } else {
        q->AddItem(nullptr);
    }

    // 9. GROUP BY.
    if (SkipKeyword("GROUP")) {
        ExpectKeyword("BY");
        TBVXExprToken* group = NewClause(0);
        q->AddItem(group);
        do {
            group->AddItem(ParseGroupByItem());
        } while (SkipChar(','));
    } else {
        q->AddItem(nullptr);
    }

    // 10. HAVING: the condition itself.
    if (SkipKeyword("HAVING"))
        q->AddItem(ParseHavingCondition(Flags));
    else
        q->AddItem(nullptr);

    // 11. A set operation; the chain nests to the right.
    q->AddItem(ParseSetOperation(Flags | ppSetOperation));

    // 12. ORDER BY belongs to the first query of a chain only.
    if (!(Flags & ppSetOperation) && SkipKeyword("ORDER")) {
        // In A UNION B ORDER BY x, B is parsed with ppSetOperation and leaves ORDER unread, so
        // control returns to A, which takes the clause for the whole chain.
        ExpectKeyword("BY");
        TBVXExprToken* order = NewClause(0);
        q->AddItem(order);
        do {
            order->AddItem(ParseOrderByItem());
        } while (SkipChar(','));
    } else {
        q->AddItem(nullptr);
    }

    // 13. RANGE.
    if (IsKeyword("RANGE")) {
        // From here on no nil is added for an absent clause. ORDER BY is the twelfth item;
        // NOJOINOPTIMIZE is the thirteenth without a RANGE and the fourteenth with one, so these
        // trailing items have to be told apart by their Code, not by position.
        if (Flags & ppNoRange) ErrorInvalid("RANGE clause not allowed");
        NextToken();
        q->AddItem(ParseRangeClause(Flags | ppDynamicParameters));
    }

    // 14. Optimiser hints, in this order only.
    if (IsKeyword("NOJOINOPTIMIZE")) {
        q->AddItem(NewClause(Clause(ClauseCode::ccNoJoinOptimize)));
        NextToken();
    }
    if (IsKeyword("JOINOPTIMIZECOSTS")) {
        q->AddItem(NewClause(Clause(ClauseCode::ccJoinOptimizeCosts)));
        NextToken();
    }
    return q.release();
}

void TBVXExprParser::ParseSelectItem(TBVXExprToken* Item, ParsePermissions Flags) {
    // The mark brackets the expression alone, so Text holds its source without the alias that may
    // follow.
    PushTextMark();
    Item->AddItem(
        ParseOr((Flags & ~ppDynamicParameters) | ppAggregates | ppWildcard | ppSelectList));
    Item->Text = PopTextMark();
    TBVXExprToken* expression = ItemAt(Item, kSelectExpression);
    // A wildcard gets the plain text "*", whatever source text was captured for it.
    if (expression->Name == "*") Item->Text = "*";
    if (IsKeyword("AS")) {
        CheckNoWildcard(expression);
        NextToken();
        if (!IsIdentifier()) ErrorExpected("column correlation name");
        Item->Alias = GetTokenValue();
        NextToken();
    } else if (IsIdentifier() && !IsKeyword("INTO") && !IsKeyword("FROM")) {
        // An alias may follow without AS. INTO and FROM are excluded because they open the next
        // clauses of the query.
        Item->Alias = GetTokenValue();
        NextToken();
    }
}

TBVXExprToken* TBVXExprParser::ParseTableReferenceName(ParsePermissions Flags) {
    if (!IsIdentifier()) ErrorExpected("table name");
    TBVXExprTokenPtr t(NewToken(TokenKind::tkTableReference, 0));
    t->Name = GetTokenValue();
    NextToken();
    // Names shift one place to the left as qualifiers turn up: t gives Name t, and a.b.c ends as
    // DatabaseName a, QualifierName b, Name c. Each part is first stored as Name, since the parser
    // cannot yet know whether another dot follows.
    if (!IsChar('.')) return t.release();
    if (!(Flags & ppSchemaQualifier)) ErrorInvalid("schema qualifier not allowed");
    NextToken();
    if (!IsIdentifier()) ErrorExpected("table name");
    t->QualifierName = t->Name;
    t->Name = GetTokenValue();
    NextToken();
    if (IsChar('.')) {
        if (!(Flags & ppDatabaseQualifier)) ErrorInvalid("database qualifier not allowed");
        NextToken();
        if (!IsIdentifier()) ErrorExpected("table name");
        // The order matters: QualifierName must be saved before Name overwrites it, and Name
        // before the last part replaces it.
        t->DatabaseName = t->QualifierName;
        t->QualifierName = t->Name;
        t->Name = GetTokenValue();
        NextToken();
    } else if (!SameTextCI(t->QualifierName, "Information") &&
               !SameTextCI(t->QualifierName, "Default")) {
        // One qualifier names a database unless it is one of the two schemas.
        t->DatabaseName = t->QualifierName;
        // For Sales.Orders the result is DatabaseName Sales with an empty qualifier; for
        // Information.Tables the qualifier Information stays and DatabaseName is not set.
        t->QualifierName.clear();
    }
    return t.release();
}

void TBVXExprParser::ParseCorrelationName(TBVXExprToken* Token, bool Required) {
    // After AS the stop words are not consulted, so they can serve as aliases there.
    if (SkipKeyword("AS")) {
        if (!IsIdentifier()) ErrorExpected("table or query correlation name");
        Token->Alias = GetTokenValue();
        NextToken();
        return;
    }
    // A quoted identifier skips the stop word test: t "LEFT" names the alias LEFT, while t LEFT is
    // left for the join loop.
    if (TokenClass == TOKEN_QUOTED_IDENTIFIER ||
        (TokenClass == TOKEN_IDENTIFIER && !IsCorrelationStopWord(*this))) {
        Token->Alias = GetTokenValue();
        NextToken();
        return;
    }
    if (Required) ErrorExpected("table or query correlation name");
}

TBVXExprToken* TBVXExprParser::ParseTableReference(ParsePermissions Flags) {
    if (!IsChar('(')) {
        TBVXExprTokenPtr t(ParseTableReferenceName(Flags));
        // A named table has no subquery; the nil keeps the first item reserved so that the
        // restriction and join clauses land in the same places as for a derived table.
        t->AddItem(nullptr);
        ParseCorrelationName(t.get(), false);
        return t.release();
    }
    TBVXExprTokenPtr t(NewToken(TokenKind::tkTableReference, Clause(ClauseCode::ccDerivedTable)));
    NextToken();
    if (!IsKeyword("SELECT")) ErrorExpected("SELECT");
    if (!(Flags & ppQueries)) ErrorInvalid("query expression not allowed");
    PushTextMark();
    // Dropping ppSetOperation lets a derived table have its own ORDER BY even when the query
    // around it is a right operand.
    t->AddItem(ParseQueryExpression(Flags & ~(ppInto | ppSetOperation)));
    t->Text = PopTextMark();
    t->Parenthesized = true;
    ExpectChar(')');
    ParseCorrelationName(t.get(), true);
    // A derived table has no name of its own, so the mandatory alias fills Name as well.
    t->Name = t->Alias;
    return t.release();
}

TBVXExprToken* TBVXExprParser::ParseJoinCondition(ParsePermissions Flags) {
    return ParseOr(Flags | ppRowValues);
}

TBVXExprToken* TBVXExprParser::ParseWhereCondition(ParsePermissions Flags) {
    return ParseOr(Flags | ppRowValues | ppContains);
}

TBVXExprToken* TBVXExprParser::ParseHavingCondition(ParsePermissions Flags) {
    return ParseOr(Flags | ppRowValues | ppAggregates);
}

TBVXExprToken* TBVXExprParser::ParseGroupByItem() {
    TBVXExprTokenPtr t(NewToken(TokenKind::tkSelectColumnReference, 0));
    // The query's flags are not passed on, so aggregates and subqueries are not permitted through
    // them. ppNoCollate leaves a collation to ParseCollateAndDirection, which runs next on the
    // whole item; the 0 there grants no sort direction.
    t->AddItem(ParseOr(ppTableQualifier | ppNoCollate));
    ParseCollateAndDirection(t.get(), 0);
    return t.release();
}

TBVXExprToken* TBVXExprParser::ParseOrderByItem() {
    TBVXExprTokenPtr t(NewToken(TokenKind::tkSelectColumnReference, 0));
    t->AddItem(ParseOr(ppTableQualifier | ppNoCollate));
    // Differs from a GROUP BY item just in this flag, which admits a sort direction.
    ParseCollateAndDirection(t.get(), ppSortDirection);
    return t.release();
}

TBVXExprToken* TBVXExprParser::ParseSetOperation(ParsePermissions Flags) {
    ClauseCode code;
    if (SkipKeyword("UNION"))
        code = SkipKeyword("ALL") ? ClauseCode::ccUnionAll : ClauseCode::ccUnion;
    else if (SkipKeyword("EXCEPT"))
        code = SkipKeyword("ALL") ? ClauseCode::ccExceptAll : ClauseCode::ccExcept;
    else if (SkipKeyword("INTERSECT"))
        code = SkipKeyword("ALL") ? ClauseCode::ccIntersectAll : ClauseCode::ccIntersect;
    else
        return nullptr;
    return ParseSetOperand(Flags, Clause(code));
}

TBVXExprToken* TBVXExprParser::ParseSetOperand(ParsePermissions Flags, uint8_t Code) {
    // The text mark is set after the opening parenthesis and popped before the closing one is
    // consumed, so the parentheses are recorded in Parenthesized rather than by the mark.
    const bool parenthesized = SkipChar('(');
    PushTextMark();
    TBVXExprTokenPtr q(ParseQueryExpression(Flags & ~ppInto));
    q->Text = PopTextMark();
    if (parenthesized) {
        q->Parenthesized = true;
        ExpectChar(')');
        // The chain goes on after a parenthesised operand as after a plain
        // one: A UNION (B) EXCEPT C nests C under B.
        if (!ItemAt(q.get(), kQueryRightOperand))
            q->SetItem(kQueryRightOperand, ParseSetOperation(Flags));
    }
    // The operator is stored on the right operand: in A UNION ALL B, the clause of B receives
    // ccUnionAll and that of A keeps 0. Both forms of ParseQueryExpression create this clause, so
    // the lookup finds it.
    ItemAt(q.get(), kQuerySetOperation)->Code = Code;
    return q.release();
}

TBVXExprToken* TBVXExprParser::ParseRangeClause(ParsePermissions Flags) {
    // Two items are always present: RANGE 5 TO 10 stores both bounds, and RANGE 5 stores the first
    // bound and nil.
    TBVXExprTokenPtr t(NewClause(Clause(ClauseCode::ccRange)));
    t->AddItem(ParsePrimary(Flags));
    if (SkipKeyword("TO"))
        t->AddItem(ParsePrimary(Flags));
    else
        t->AddItem(nullptr);
    return t.release();
}

}  // namespace dbengine
