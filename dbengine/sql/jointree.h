// Join forest of a query: questions about the query token, join lookup,
// renumbering, join reversal and the scope check that keeps a rearranged
// FROM list valid. Used by the validator and the join optimiser.
#pragma once

#include <cstdint>

#include "dbengine/sql/exprtree.h"

namespace dbengine {

// Every operation takes a query token Q (tkQuery) of the parser's layout:
// kQueryFrom the FROM list of table references (tkTableReference), each with
// kTableRestrictions its restriction clause and kTableJoins its join list of
// joins (tkJoin: Code ccCommaJoin, ccInnerJoin, ccLeftOuterJoin or
// ccRightOuterJoin, Target the joined table reference, kJoinCondition the ON
// condition). Positions (Index) count from 0. The changes touch only the
// FROM list, the join lists, the joins' codes and targets and the comparisons
// of ON conditions; no node is freed, and none is created except the join
// list of a table reference that lacks one and receives a join. Missing
// slots (a nil FROM list, a table reference without a join list) read as
// empty. Nothing here
// raises. Not thread-safe: the tree belongs to one session.

// The FROM list holds more than one table reference.
bool HasMultipleTables(const TBVXExprToken* Q);
// A WHERE clause, or a table reference's restriction clause with members.
bool HasRestrictions(const TBVXExprToken* Q);
// An item from kQueryFirstOption on is a NOJOINOPTIMIZE clause
// (ccNoJoinOptimize).
bool HasNoJoinOptimize(const TBVXExprToken* Q);
// An item from kQueryFirstOption on is a JOINOPTIMIZECOSTS clause
// (ccJoinOptimizeCosts).
bool HasJoinOptimizeCosts(const TBVXExprToken* Q);

// The table reference whose join list holds a join of that Code with Target
// T: the first in FROM order, then join order; nil when there is none.
const TBVXExprToken* FindJoin(const TBVXExprToken* Q, uint8_t Code, const TBVXExprToken* T);
TBVXExprToken* FindJoin(TBVXExprToken* Q, uint8_t Code, const TBVXExprToken* T);
// T is the target of an inner join (ccInnerJoin).
bool IsInnerJoinTarget(const TBVXExprToken* Q, const TBVXExprToken* T);
// T is reached by a join of Code, directly or at the end of a chain of inner
// joins leading to it.
bool IsJoinedThrough(const TBVXExprToken* Q, uint8_t Code, const TBVXExprToken* T);
// A join other than J, in any join list, has Target T.
bool IsJoinTargetElsewhere(const TBVXExprToken* Q, const TBVXExprToken* J, const TBVXExprToken* T);
// J's ON condition refers to no FROM entry standing two or more places after
// Owner (J's own target excepted): those are not in scope yet. Owner's
// position is its Index, or its place in the FROM list when unnumbered.
bool JoinConditionsInScope(const TBVXExprToken* Q, const TBVXExprToken* Owner,
                           const TBVXExprToken* J);
// Every join of every FROM entry is in scope with that entry as owner.
bool JoinOrderValid(const TBVXExprToken* Q);

// Every FROM entry's Index := its position; with WithJoins, every join's
// Index := its position in its join list too.
void NumberTableReferences(TBVXExprToken* Q, bool WithJoins);
// Where J goes in T's join list: after the last join whose target J's ON
// condition refers to; failing that, an inner join goes before the first
// outer join and any other join first (0 also when an inner join meets no
// outer join).
int32_t JoinInsertPosition(const TBVXExprToken* T, const TBVXExprToken* J);
// With Shift, B leaves its place and stands just before A; otherwise A and B
// exchange places. Then the FROM entries are renumbered.
void MoveTableReference(TBVXExprToken* Q, TBVXExprToken* A, TBVXExprToken* B, bool Shift);
// Reverses the join of Code (or, failing one, the comma join) that leads to
// T, after reversing the chain that leads to its owner, so that T drives the
// chain: the join moves into T's join list pointing back at its former
// owner, a RIGHT OUTER JOIN becomes a LEFT OUTER JOIN, its comparisons are
// turned around and the FROM list is reordered. With KeepIndex the join
// takes its former Index in T's list (moving back after a trial). A table
// that no join targets leaves the query unchanged.
void MoveJoin(TBVXExprToken* Q, uint8_t Code, TBVXExprToken* T, bool KeepIndex);

}  // namespace dbengine
