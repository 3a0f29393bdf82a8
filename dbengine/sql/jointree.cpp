// Join forest of a query: lookup, renumbering, reversal of join chains and
// the scope check of ON conditions.
#include "dbengine/sql/jointree.h"

namespace dbengine {
namespace {

using K = TokenKind;

int32_t CountOf(const TBVXExprToken* List) {
    return List ? List->Count : 0;
}

int32_t PositionIn(const TBVXExprToken* List, const TBVXExprToken* Node) {
    for (int32_t i = 0; i < CountOf(List); ++i)
        if (List->Items[static_cast<size_t>(i)] == Node) return i;
    return -1;
}

bool IsOuterJoin(const TBVXExprToken* Join) {
    return Join && (Join->Code == CodeByte(ClauseCode::ccLeftOuterJoin) ||
                    Join->Code == CodeByte(ClauseCode::ccRightOuterJoin));
}

// MoveJoin with a bound on the chain it follows: a chain longer than the
// FROM list can only be a cycle of a damaged forest, and is left alone.
void MoveJoinWithin(TBVXExprToken* Q, uint8_t Code, TBVXExprToken* T, bool KeepIndex,
                    int32_t StepsLeft) {
    // StepsLeft starts at the number of FROM entries and drops by one for each owner climbed.
    // Three tables allow calls with 3, 2 and 1, enough for the longest chain without a cycle.
    if (StepsLeft <= 0) return;
    TBVXExprToken* owner = FindJoin(Q, Code, T);
    if (!owner) owner = FindJoin(Q, CodeByte(ClauseCode::ccCommaJoin), T);
    if (!owner || owner == T) return;

    // The owner's own chain is turned first, so the owner already heads it when T takes over: with
    // A joining B and B joining C, a call for C makes B point at A, then C point at B. KeepIndex
    // is false here, so only the join leading to the requested T can return to its former index.
    MoveJoinWithin(Q, Code, owner, false, StepsLeft - 1);

    // Counted after the recursion and before the removal, so the count covers both the join about
    // to leave and one the owner has just received from its own chain.
    TBVXExprToken* ownerJoins = JoinList(owner);
    const bool many = CountOf(ownerJoins) > 1;
    TBVXExprToken* join = nullptr;
    for (int32_t i = 0; i < CountOf(ownerJoins); ++i) {
        TBVXExprToken* j = ownerJoins->Items[static_cast<size_t>(i)];
        if (j && j->Target == T) {
            join = j;
            ownerJoins->DeleteItem(i);
            break;
        }
    }
    // The join was found a moment ago; reversing the owner's chain never
    // takes it out of the owner's list.
    if (!join) return;

    // A RIGHT OUTER JOIN B keeps the unmatched rows of B, just as B LEFT OUTER JOIN A does, so the
    // code has to change when the sides do.
    if (join->Code == CodeByte(ClauseCode::ccRightOuterJoin))
        join->Code = CodeByte(ClauseCode::ccLeftOuterJoin);
    join->Target = owner;
    for (int32_t i = 0; i < join->Count; ++i)
        ReverseComparisons(join->Items[static_cast<size_t>(i)]);

    TBVXExprToken* targetJoins = JoinList(T);
    if (!targetJoins) {
        // A table reference without its join list gets one, so that the
        // reversed join is never lost.
        targetJoins = new TBVXExprToken();
        targetJoins->Kind = K::tkClause;
        targetJoins->CopyPosition(*T);
        if (T->Count <= kTableJoins) T->SetItemCount(kTableJoins + 1);
        T->SetItem(kTableJoins, targetJoins);
    }
    // join->Index still holds the place from the last numbering with joins, because
    // MoveTableReference renumbers FROM entries only. The place is then clamped to the list: -1
    // becomes 0, and 3 in a list of one join becomes 1, its end.
    int32_t at = KeepIndex ? join->Index : JoinInsertPosition(T, join);
    if (at < 0) at = 0;
    if (at > targetJoins->Count) at = targetJoins->Count;
    targetJoins->InsertItem(at, join);

    // If the owner had further joins, T is shifted in front of it. With A joining B and C in FROM
    // A, B, C, a call for C gives C, A, B; an exchange would give C, B, A and put B ahead of A,
    // which joins it.
    MoveTableReference(Q, owner, T, many);
    if (many) {
        // The tables T itself joins follow it to the front of the owner: with A joining C and B,
        // and B joining D, FROM A, C, B, D becomes B, A, C, D and then B, D, A, C.
        for (int32_t i = 0; i < targetJoins->Count; ++i) {
            TBVXExprToken* j = targetJoins->Items[static_cast<size_t>(i)];
            if (j && j->Target && j->Target != owner) MoveTableReference(Q, owner, j->Target, true);
        }
    }
}

}  // namespace

bool HasMultipleTables(const TBVXExprToken* Q) {
    return CountOf(FromList(Q)) > 1;
}

bool HasRestrictions(const TBVXExprToken* Q) {
    if (ItemAt(Q, kQueryWhere)) return true;
    const TBVXExprToken* from = FromList(Q);
    for (int32_t i = 0; i < CountOf(from); ++i)
        if (CountOf(ItemAt(ItemAt(from, i), kTableRestrictions)) > 0) return true;
    return false;
}

bool HasNoJoinOptimize(const TBVXExprToken* Q) {
    for (int32_t i = kQueryFirstOption; Q && i < Q->Count; ++i) {
        const TBVXExprToken* item = ItemAt(Q, i);
        if (item && item->Code == CodeByte(ClauseCode::ccNoJoinOptimize)) return true;
    }
    return false;
}

bool HasJoinOptimizeCosts(const TBVXExprToken* Q) {
    for (int32_t i = kQueryFirstOption; Q && i < Q->Count; ++i) {
        const TBVXExprToken* item = ItemAt(Q, i);
        if (item && item->Code == CodeByte(ClauseCode::ccJoinOptimizeCosts)) return true;
    }
    return false;
}

const TBVXExprToken* FindJoin(const TBVXExprToken* Q, uint8_t Code, const TBVXExprToken* T) {
    // A nil T must not reach the search, where it would match a join without a target.
    if (!T) return nullptr;
    const TBVXExprToken* from = FromList(Q);
    for (int32_t i = 0; i < CountOf(from); ++i) {
        const TBVXExprToken* table = ItemAt(from, i);
        const TBVXExprToken* joins = JoinList(table);
        for (int32_t j = 0; j < CountOf(joins); ++j) {
            const TBVXExprToken* join = ItemAt(joins, j);
            if (join && join->Code == Code && join->Target == T) return table;
        }
    }
    return nullptr;
}

TBVXExprToken* FindJoin(TBVXExprToken* Q, uint8_t Code, const TBVXExprToken* T) {
    return const_cast<TBVXExprToken*>(FindJoin(static_cast<const TBVXExprToken*>(Q), Code, T));
}

bool IsInnerJoinTarget(const TBVXExprToken* Q, const TBVXExprToken* T) {
    return FindJoin(Q, CodeByte(ClauseCode::ccInnerJoin), T) != nullptr;
}

// Climbs from T through inner joins until a join of Code is found. With A LEFT OUTER JOIN B and B
// INNER JOIN C, a call for C finds no outer join at C, climbs to B and answers true there.
bool IsJoinedThrough(const TBVXExprToken* Q, uint8_t Code, const TBVXExprToken* T) {
    // Each step climbs one table up a chain; more steps than tables would be
    // a cycle.
    for (int32_t steps = CountOf(FromList(Q)) + 1; T && steps > 0; --steps) {
        if (FindJoin(Q, Code, T)) return true;
        T = FindJoin(Q, CodeByte(ClauseCode::ccInnerJoin), T);
    }
    return false;
}

bool IsJoinTargetElsewhere(const TBVXExprToken* Q, const TBVXExprToken* J, const TBVXExprToken* T) {
    const TBVXExprToken* from = FromList(Q);
    for (int32_t i = 0; i < CountOf(from); ++i) {
        const TBVXExprToken* joins = JoinList(ItemAt(from, i));
        for (int32_t j = 0; j < CountOf(joins); ++j) {
            const TBVXExprToken* join = ItemAt(joins, j);
            if (join && join != J && join->Target == T) return true;
        }
    }
    return false;
}

bool JoinConditionsInScope(const TBVXExprToken* Q, const TBVXExprToken* Owner,
                           const TBVXExprToken* J) {
    if (!Owner || !J) return true;
    const TBVXExprToken* from = FromList(Q);
    // A numbered Index is used without a search, so it must match the current FROM order;
    // MoveTableReference renumbers after a change for that reason.
    const int32_t ownerAt = Owner->Index >= 0 ? Owner->Index : PositionIn(from, Owner);
    if (ownerAt < 0) return true;
    // The entry right after the owner is never tested. For an owner at 0 in FROM A, B, C, D the
    // loop looks at C and D, and a reference to either fails the check unless it is J's own
    // target.
    for (int32_t i = ownerAt + 2; i < CountOf(from); ++i) {
        const TBVXExprToken* table = ItemAt(from, i);
        if (table && table != J->Target && ItemsReferenceTable(J, table)) return false;
    }
    return true;
}

bool JoinOrderValid(const TBVXExprToken* Q) {
    const TBVXExprToken* from = FromList(Q);
    for (int32_t i = 0; i < CountOf(from); ++i) {
        const TBVXExprToken* table = ItemAt(from, i);
        const TBVXExprToken* joins = JoinList(table);
        for (int32_t j = 0; j < CountOf(joins); ++j)
            if (!JoinConditionsInScope(Q, table, ItemAt(joins, j))) return false;
    }
    return true;
}

void NumberTableReferences(TBVXExprToken* Q, bool WithJoins) {
    TBVXExprToken* from = FromList(Q);
    for (int32_t i = 0; i < CountOf(from); ++i) {
        TBVXExprToken* table = ItemAt(from, i);
        if (!table) continue;
        table->Index = i;
        if (!WithJoins) continue;
        TBVXExprToken* joins = JoinList(table);
        for (int32_t j = 0; j < CountOf(joins); ++j)
            if (TBVXExprToken* join = ItemAt(joins, j)) join->Index = j;
    }
}

int32_t JoinInsertPosition(const TBVXExprToken* T, const TBVXExprToken* J) {
    const TBVXExprToken* joins = JoinList(T);
    // Runs from the end so that the last referenced target decides. With joins to B, C and D and a
    // J that refers to B and C, the match is at 1 and J goes to 2, after the join to C.
    for (int32_t i = CountOf(joins) - 1; i >= 0; --i) {
        const TBVXExprToken* join = ItemAt(joins, i);
        if (join && join->Target && ItemsReferenceTable(J, join->Target)) return i + 1;
    }
    if (J && J->Code == CodeByte(ClauseCode::ccInnerJoin)) {
        for (int32_t i = 0; i < CountOf(joins); ++i)
            if (IsOuterJoin(ItemAt(joins, i))) return i;
    }
    return 0;
}

void MoveTableReference(TBVXExprToken* Q, TBVXExprToken* A, TBVXExprToken* B, bool Shift) {
    TBVXExprToken* from = FromList(Q);
    const int32_t a = PositionIn(from, A);
    const int32_t b = PositionIn(from, B);
    if (a < 0 || b < 0 || a == b) {
        NumberTableReferences(Q, false);
        return;
    }
    if (Shift) {
        from->DeleteItem(b);
        // A is looked up again because removing B from a place ahead of it moves it down by one.
        // In B, X, A the index of A falls from 2 to 1, and B lands between X and A.
        from->InsertItem(PositionIn(from, A), B);
    } else {
        from->SetItem(a, B);
        from->SetItem(b, A);
    }
    NumberTableReferences(Q, false);
}

void MoveJoin(TBVXExprToken* Q, uint8_t Code, TBVXExprToken* T, bool KeepIndex) {
    MoveJoinWithin(Q, Code, T, KeepIndex, CountOf(FromList(Q)));
}

}  // namespace dbengine
