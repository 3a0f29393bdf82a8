// INSERT, UPDATE and DELETE on tables, each a statement token holding a
// query-shaped token, and the SELECT and TABLE statements.
#include <string>

#include "dbengine/sql/parser.h"

namespace dbengine {
namespace {

// The query-shaped token with its first two (empty) lists.
TBVXExprToken* NewQueryShape(TBVXExprParser& P) {
    // The owning pointer frees the query if a later NewClause throws. After release the caller
    // owns it, and the callers here hang it on their statement token at once.
    TBVXExprTokenPtr q(P.NewToken(TokenKind::tkQuery, 0));
    q->AddItem(P.NewClause(0));
    q->AddItem(P.NewClause(0));
    return q.release();
}

// The target table in the layout of a FROM entry: a table reference with a
// nil item and two empty lists, held by a FROM list appended to Query.
TBVXExprToken* AddTargetTable(TBVXExprParser& P, TBVXExprToken* Query, ParsePermissions Flags) {
    // The list is attached to Query before the table name is parsed, so an error in the name
    // leaves it owned by the statement tree and freed with it.
    TBVXExprToken* from = P.NewClause(0);
    Query->AddItem(from);
    TBVXExprToken* table = P.ParseTableReferenceName(Flags);
    from->AddItem(table);
    table->AddItem(nullptr);
    table->AddItem(P.NewClause(0));
    table->AddItem(P.NewClause(0));
    return table;
}

// WHERE condition into a holder, or nil.
void AddWhere(TBVXExprParser& P, TBVXExprToken* Query, ParsePermissions Flags) {
    if (!P.IsKeyword("WHERE")) {
        // The nil still takes the place of the condition, so the items of the query keep their
        // positions with or without WHERE.
        Query->AddItem(nullptr);
        return;
    }
    // Made while WHERE is still the current token, so the holder carries the position of that
    // word.
    TBVXExprToken* where = P.NewClause(0);
    Query->AddItem(where);
    P.NextToken();
    where->AddItem(P.ParseWhereCondition(Flags));
}

}  // namespace

void TBVXExprParser::InitDmlHandlers() {
    SetStatementHandler(CodeByte(StatementCode::scInsert), &TBVXExprParser::ParseInsertStatement);
    SetStatementHandler(CodeByte(StatementCode::scUpdate), &TBVXExprParser::ParseUpdateStatement);
    SetStatementHandler(CodeByte(StatementCode::scDelete), &TBVXExprParser::ParseDeleteStatement);
    SetStatementHandler(CodeByte(StatementCode::scSelect), &TBVXExprParser::ParseSelectStatement);
}

TBVXExprToken* TBVXExprParser::ParseInsertStatement(ParsePermissions Flags) {
    // NewToken reads the current token, so the statement must be made before NextToken to stand at
    // the word INSERT.
    TBVXExprTokenPtr statement(NewToken(TokenKind::tkStatement, CodeByte(StatementCode::scInsert)));
    NextToken();
    ExpectKeyword("INTO");
    TBVXExprToken* q = NewQueryShape(*this);
    statement->AddItem(q);
    // Items are found by position, and these places come before the FROM list although the text
    // names the table first. The lists are therefore added empty here and filled through these
    // pointers, which q owns.
    TBVXExprToken* columns = NewClause(0);
    q->AddItem(columns);
    TBVXExprToken* values = NewClause(0);
    q->AddItem(values);
    q->AddItem(nullptr);  // the source query, filled below
    q->AddItem(nullptr);
    AddTargetTable(*this, q, Flags);

    // A parenthesis after the table always opens the column list.
    if (SkipChar('(')) {
        do {
            if (!IsIdentifier()) ErrorExpected("column name");
            // The caller's Flags are not passed on: t.c is accepted as a column, while t.* is
            // refused because ppWildcard is absent.
            columns->AddItem(ParseColumnReference(ppTableQualifier));
        } while (SkipChar(','));
        ExpectChar(')');
    }

    if (SkipKeyword("VALUES")) {
        do {
            // ppForceRowValue makes even a single parenthesised value a row: VALUES (1), (2) adds
            // two row tokens of one item each.
            values->AddItem(
                ParsePrimary(Flags | ppRowValues | ppForceRowValue | ppDynamicParameters));
        } while (SkipChar(','));
        return statement.release();
    }
    if (!IsChar('(') && !IsKeyword("SELECT")) ErrorExpected("VALUES, SELECT");
    const bool parenthesized = SkipChar('(');
    // SetItem fills the place reserved above. An INTO inside the source query is not permitted.
    q->SetItem(kQueryInsertSource, ParseQueryExpression(Flags & ~ppInto));
    if (parenthesized) {
        ItemAt(q, kQueryInsertSource)->Parenthesized = true;
        ExpectChar(')');
    }
    return statement.release();
}

TBVXExprToken* TBVXExprParser::ParseUpdateStatement(ParsePermissions Flags) {
    TBVXExprTokenPtr statement(NewToken(TokenKind::tkStatement, CodeByte(StatementCode::scUpdate)));
    NextToken();
    TBVXExprToken* q = NewQueryShape(*this);
    statement->AddItem(q);
    // Targets and values run in parallel: SET a = 1, b = 2 gives the lists a, b and 1, 2, paired
    // by index.
    TBVXExprToken* targets = NewClause(0);
    q->AddItem(targets);
    TBVXExprToken* values = NewClause(0);
    q->AddItem(values);
    q->AddItem(nullptr);
    q->AddItem(nullptr);
    TBVXExprToken* table = AddTargetTable(*this, q, Flags);
    ParseCorrelationName(table, false);

    ExpectKeyword("SET");
    do {
        // ParsePrimary stops before '=', where ParseOr would take the whole assignment as a
        // comparison. Row values let (a, b) = (1, 2) count as one pair.
        targets->AddItem(ParsePrimary(ppRowValues | ppTableQualifier));
        ExpectChar('=');
        values->AddItem(ParseOr(Flags | ppRowValues | ppDynamicParameters));
    } while (SkipChar(','));
    AddWhere(*this, q, Flags);
    return statement.release();
}

TBVXExprToken* TBVXExprParser::ParseDeleteStatement(ParsePermissions Flags) {
    NextToken();
    // DELETE is already passed, so the other handler starts at the word FILE. With no handler set,
    // FILE falls through to the refusal below.
    if (IsKeyword("FILE")) {
        const TBVXStatementHandler file = StatementHandler(CodeByte(StatementCode::scDeleteFile));
        if (file) return (this->*file)(Flags);
    }
    if (!SkipKeyword("FROM")) ErrorExpected("FROM, FILE");
    // Made after FROM is passed, so this statement carries the position of the word that follows
    // it.
    TBVXExprTokenPtr statement(NewToken(TokenKind::tkStatement, CodeByte(StatementCode::scDelete)));
    TBVXExprToken* q = NewQueryShape(*this);
    statement->AddItem(q);
    // Nil items hold the places between the first two lists and the FROM list, which
    // AddTargetTable then appends.
    for (int32_t i = kQuerySelectList; i <= kQueryInto; ++i) q->AddItem(nullptr);
    TBVXExprToken* table = AddTargetTable(*this, q, Flags);
    ParseCorrelationName(table, false);
    AddWhere(*this, q, Flags);
    return statement.release();
}

TBVXExprToken* TBVXExprParser::ParseSelectStatement(ParsePermissions Flags) {
    if (!(Flags & ppQueries)) ErrorInvalid("query expression not allowed");
    return ParseQueryExpression(Flags);
}

}  // namespace dbengine
