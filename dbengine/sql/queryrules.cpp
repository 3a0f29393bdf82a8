// Query and clause rules of the validator: FROM binding and join shaping,
// select columns, WHERE/ON distribution to tables, GROUP BY, HAVING, ORDER BY,
// aggregates, set operations and the rewrite of bare search conditions.
#include <functional>
#include <string>
#include <vector>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/jointree.h"
#include "dbengine/sql/validator.h"

namespace dbengine {

namespace {

using K = TokenKind;
using O = OperatorCode;
using F = SQLFunctionCode;
using C = ClauseCode;
using namespace sqltypes;

// The limit applies separately to GROUP BY and to ORDER BY. Both tests use a greater-than sign, so
// 256 items pass and the 257th raises.
constexpr int32_t kMaxSortItems = 256;

// A token keeps its operator, function or clause code in the same one-byte Code, and Kind tells
// which enumeration it belongs to. Op, Fn and Cl cast the names of the three enumerations for such
// comparisons, so Kind has to be known before a match on Code means anything.
uint8_t Op(O Code) {
    return static_cast<uint8_t>(Code);
}
uint8_t Fn(F Code) {
    return static_cast<uint8_t>(Code);
}
uint8_t Cl(C Code) {
    return static_cast<uint8_t>(Code);
}

// Looks at T itself and not at its arguments: SUM(x) answers true, SUM(x) + 1 answers false
// because its top token is an operator. Null answers false, so callers can pass an empty slot.
bool IsAggregate(const TBVXExprToken* T) {
    if (!T || T->Kind != K::tkFunctionCall) return false;
    switch (static_cast<F>(T->Code)) {
        case F::fcAvg:
        case F::fcCount:
        case F::fcList:
        case F::fcMax:
        case F::fcMin:
        case F::fcRunSum:
        case F::fcStdDev:
        case F::fcSum:
        case F::fcSumSquare:
            return true;
        default:
            return false;
    }
}

// The word a default column name starts with for an aggregate.
const char* AggregateWord(uint8_t Code) {
    // The cases mirror those of IsAggregate. An aggregate added there needs its word here too, or
    // its columns get the fallback name.
    switch (static_cast<F>(Code)) {
        case F::fcAvg:
            return "AVG of";
        case F::fcCount:
            return "COUNT of";
        case F::fcList:
            return "LIST of";
        case F::fcMax:
            return "MAX of";
        case F::fcMin:
            return "MIN of";
        case F::fcRunSum:
            return "RUNSUM of";
        case F::fcStdDev:
            return "STDDEV of";
        case F::fcSum:
            return "SUM of";
        case F::fcSumSquare:
            return "SUM SQUARES of";
        default:
            return "Expression";
    }
}

// Functions whose Boolean or integer result may stand as a search condition.
bool IsConditionFunction(uint8_t Code) {
    // Looks at Code alone. The caller has to test for tkFunctionCall first, since an operator
    // could carry the same number.
    switch (static_cast<F>(Code)) {
        case F::fcAborted:
        case F::fcCoalesce:
        case F::fcExists:
        case F::fcCase:
        case F::fcIfNull:
        case F::fcIf:
        case F::fcLoadingUpdates:
        case F::fcUserFunction:
            return true;
        default:
            return false;
    }
}

bool IsBinary(const TBVXExprToken* T, O Code) {
    return T && T->Kind == K::tkBinaryOperator && T->Code == Op(Code);
}

bool IsAndOr(const TBVXExprToken* T) {
    return IsBinary(T, O::opAnd) || IsBinary(T, O::opOr);
}

// The six operators listed here are the ones the distribution steps may turn around with
// ReverseComparison. Other binary operators, arithmetic as well as AND and OR, answer false.
bool IsComparison(const TBVXExprToken* T) {
    if (!T || T->Kind != K::tkBinaryOperator) return false;
    switch (static_cast<O>(T->Code)) {
        case O::opEqual:
        case O::opNotEqual:
        case O::opLess:
        case O::opLessOrEqual:
        case O::opGreater:
        case O::opGreaterOrEqual:
            return true;
        default:
            return false;
    }
}

// A qualified star such as t.* matches as well, since its table is held in QualifierName and Name
// is still the star.
bool IsStar(const TBVXExprToken* T) {
    return T && T->Kind == K::tkColumnReference && T->Name == "*";
}

bool IsIntegerOrBoolean(int32_t T) {
    return T == kBoolean || T == kSmallInt || T == kInteger || T == kBigInt;
}

TBVXByteSet AllBytes() {
    TBVXByteSet s;
    // The counter is wider than a byte so that it can pass 255 and end the loop.
    for (int32_t i = 0; i <= 255; ++i) s.Include(i);
    return s;
}

// Every data type but NULL (none) and the large objects.
TBVXByteSet NonLobTypes() {
    return AllBytes().Exclude(0).Exclude(kLob);
}

// The FROM tables of Query that column references in Tree (sub-queries not
// entered) are bound to, in walk order.
void CollectTables(const TBVXExprToken* Query, const TBVXExprToken* Tree,
                   std::vector<TBVXExprToken*>& Out) {
    if (!Tree || Tree->Kind == K::tkQuery) return;
    // A column bound to an outer query has a Reference with another parent, so it is not collected
    // here. A table is added once per reference: a.x + a.y yields a twice.
    if (Tree->Kind == K::tkColumnReference && Tree->Reference &&
        Tree->Reference->Parent == FromList(Query)) {
        Out.push_back(Tree->Reference);
        return;
    }
    CollectTables(Query, Tree->Left, Out);
    CollectTables(Query, Tree->Right, Out);
    for (int32_t i = 0; i < Tree->Count; ++i) CollectTables(Query, Tree->Items[i], Out);
}

// A comparison with columns of two different tables of Query on its two
// sides, or an AND or OR containing one.
bool ComparesTwoTables(const TBVXExprToken* Query, const TBVXExprToken* Cond) {
    if (!Cond) return false;
    if (IsAndOr(Cond))
        return ComparesTwoTables(Query, Cond->Left) || ComparesTwoTables(Query, Cond->Right);
    if (!IsComparison(Cond)) return false;
    // For a.x = b.y the lists are {a} and {b}, which differ, so the answer is true. For a.x = a.y
    // both hold a, and for a.x + b.y = 5 the right list is empty, so both answer false. The last
    // case is why callers also ask MixesTableColumns.
    std::vector<TBVXExprToken*> left, right;
    CollectTables(Query, Cond->Left, left);
    CollectTables(Query, Cond->Right, right);
    for (TBVXExprToken* l : left)
        for (TBVXExprToken* r : right)
            if (l != r) return true;
    return false;
}

// The clause holding the conditions of a table reference (its restrictions),
// created when missing.
TBVXExprToken* ConditionList(TBVXExprToken* Table) {
    TBVXExprToken* list = ItemAt(Table, kTableRestrictions);
    if (list) return list;
    // The parts of a table reference are found by fixed index. Empty slots are therefore filled
    // with nullptr until kTableRestrictions exists, and then the new list goes into that slot.
    list = new TBVXExprToken();
    list->Kind = K::tkClause;
    while (Table->Count <= kTableRestrictions) Table->AddItem(nullptr);
    Table->SetItem(kTableRestrictions, list);
    return list;
}

// Frees an AND whose operands were taken away.
void FreeShell(TBVXExprToken* Node) {
    // The operands live on elsewhere in the tree, so the links are cut before FreeExprTree runs.
    // Otherwise it would free them together with the AND.
    Node->SetLeft(nullptr);
    Node->SetRight(nullptr);
    FreeExprTree(Node);
}

// The constant comes back without a parent, and the caller must attach it. It takes the position
// of At, as it has no place of its own in the query text.
TBVXExprToken* NewConstant(const std::string& Text, int32_t DataType, TBVXExprToken* At) {
    auto* c = new TBVXExprToken();
    c->Kind = K::tkConstant;
    c->Text = Text;
    c->SetDataType(DataType);
    c->CopyPosition(*At);
    return c;
}

// The select item whose expression holds Node, or nullptr when Node lies
// in another clause.
const TBVXExprToken* EnclosingSelectItem(const TBVXExprToken* Node) {
    // The walk starts at Node itself and stops at the nearest query. A node in the WHERE of a
    // sub-query therefore gets nullptr, even when that sub-query stands inside a select item of an
    // outer query.
    for (const TBVXExprToken* p = Node; p; p = p->Parent) {
        if (p->Kind == K::tkSelectItem) return p;
        if (p->Kind == K::tkQuery) return nullptr;
    }
    return nullptr;
}

// True when the expression of select item From leads to select item To,
// directly or through the select-column references of the items it meets.
// Binding by alias must not close such a loop: building the text of the
// query would then never end. Walks with an explicit stack.
bool SelectItemLeadsTo(const TBVXExprToken* From, const TBVXExprToken* To) {
    // Example: the expression of item x refers to item y, and To is y. The walk takes x, then its
    // expression, then follows the reference to y and answers true. When From and To are the same
    // item, the first round answers true.
    std::vector<const TBVXExprToken*> pending{From};
    std::vector<const TBVXExprToken*> seen;
    while (!pending.empty()) {
        const TBVXExprToken* n = pending.back();
        pending.pop_back();
        if (!n) continue;
        if (n == To) return true;
        if (n->Kind == K::tkSelectColumnReference && n->Reference &&
            n->Reference->Kind == K::tkSelectItem) {
            // An item reached through a reference enters the stack once. This ends the walk even
            // if references already form a circle.
            bool known = false;
            for (const TBVXExprToken* s : seen) known = known || s == n->Reference;
            if (!known) {
                seen.push_back(n->Reference);
                pending.push_back(n->Reference);
            }
        }
        if (n->Kind == K::tkQuery) continue;  // a sub-query has select items of its own
        // Empty children are pushed too; the null test at the top of the loop drops them.
        pending.push_back(n->Left);
        pending.push_back(n->Right);
        for (int32_t i = 0; i < n->Count; ++i) pending.push_back(n->Items[i]);
    }
    return false;
}

// Table's join list, made when it has none.
TBVXExprToken* EnsureJoinList(TBVXExprToken* Table) {
    if (TBVXExprToken* joins = JoinList(Table)) return joins;
    auto* joins = new TBVXExprToken();
    joins->Kind = K::tkClause;
    while (Table->Count <= kTableJoins) Table->AddItem(nullptr);
    Table->SetItem(kTableJoins, joins);
    return joins;
}

// Every join moves to the latest table before its target that its
// conditions refer to, at its JoinInsertPosition there.
void AttachJoinsToReferencedTables(TBVXExprToken* Q) {
    // Needs an up-to-date Index on the tables, since the order of FROM is judged by it. Both loops
    // run backwards, so taking a join out of a list does not shift those still to be visited.
    TBVXExprToken* from = FromList(Q);
    for (int32_t i = from->Count - 1; i >= 0; --i) {
        TBVXExprToken* table = from->Items[i];
        TBVXExprToken* joins = JoinList(table);
        for (int32_t j = joins ? joins->Count - 1 : -1; j >= 0; --j) {
            TBVXExprToken* join = joins->Items[j];
            if (!join || join->Code == Cl(C::ccCommaJoin) || !join->Target) continue;
            TBVXExprToken* owner = nullptr;
            // Example: in FROM a, b, c the join to c starts on b with the condition a.x = c.x.
            // Table c is not before itself, b is not referred to, a is, so the join moves from b
            // to a. A join that refers to no earlier table stays where it is.
            for (int32_t k = from->Count - 1; k >= 0 && !owner; --k) {
                TBVXExprToken* candidate = from->Items[k];
                if (candidate->Index < join->Target->Index && ItemsReferenceTable(join, candidate))
                    owner = candidate;
            }
            if (!owner || owner == table) continue;
            // DeleteItem takes the join out of the list without freeing it; the same object is
            // inserted into the owner's list below.
            joins->DeleteItem(j);
            TBVXExprToken* ownerJoins = EnsureJoinList(owner);
            ownerJoins->InsertItem(JoinInsertPosition(owner, join), join);
        }
    }
}

// The join leading to each table of the FROM list (nullptr for none), by
// position; every join list is emptied.
std::vector<TBVXExprToken*> DetachJoins(TBVXExprToken* From) {
    // Slot k of the result belongs to the table at position k of From. The joins have no parent
    // list once this returns, so the caller must hang each one somewhere or free it.
    std::vector<TBVXExprToken*> leading(static_cast<size_t>(From->Count), nullptr);
    for (int32_t i = 0; i < From->Count; ++i) {
        TBVXExprToken* joins = JoinList(From->Items[i]);
        for (int32_t j = 0; joins && j < joins->Count; ++j)
            for (int32_t k = 0; k < From->Count; ++k)
                if (joins->Items[j] && joins->Items[j]->Target == From->Items[k])
                    leading[static_cast<size_t>(k)] = joins->Items[j];
        // Emptying the list drops the links but keeps the joins, which the returned vector now
        // holds.
        if (joins) joins->SetItemCount(0);
    }
    return leading;
}

// After joins were turned around, a table may stand in the FROM list before
// the table owning the join that leads to it, and joins hang where the
// turning left them. The query is then shaped as its text, written in FROM
// order, compiles: the list takes the order of a walk of the join forest
// (the tables no join leads to in list order, each followed by the tables
// its joins lead to, in join order) when a joined table stood before its
// owner; each joined table's join hangs on the table before it and each
// other table after the first on a comma join of the first, as the grammar
// hangs them; and AttachJoinsToReferencedTables moves the joins on as for
// any text. The built text thus compiles back to the same forest.
void ShapeJoinsAsWritten(TBVXExprToken* Q) {
    TBVXExprToken* from = FromList(Q);
    if (!from || from->Count == 0) return;
    // The code below uses Index as a subscript into vectors of the size of FROM, so it must match
    // the list positions before the walk starts.
    NumberTableReferences(Q, false);
    // A walk of the forest of joins other than comma joins.
    bool misplaced = false;
    std::vector<bool> joined(static_cast<size_t>(from->Count), false);
    for (int32_t i = 0; i < from->Count; ++i) {
        const TBVXExprToken* joins = JoinList(from->Items[i]);
        for (int32_t j = 0; joins && j < joins->Count; ++j) {
            const TBVXExprToken* join = joins->Items[j];
            if (!join || !join->Target || join->Code == Cl(C::ccCommaJoin)) continue;
            joined[static_cast<size_t>(join->Target->Index)] = true;
            // Example: b at position 1 owns a join leading to a at position 0. As 0 is less than
            // 1, the text would name a before the table its join depends on, so the list has to
            // become b, a.
            if (join->Target->Index < i) misplaced = true;
        }
    }
    if (misplaced) {
        std::vector<TBVXExprToken*> order;
        std::vector<bool> placed(static_cast<size_t>(from->Count), false);
        auto walk = [&](TBVXExprToken* Root) {
            std::vector<TBVXExprToken*> pending{Root};
            while (!pending.empty()) {
                TBVXExprToken* t = pending.back();
                pending.pop_back();
                // A table already placed is skipped, so the walk ends even if joins lead back to a
                // table it has visited.
                if (!t || placed[static_cast<size_t>(t->Index)]) continue;
                placed[static_cast<size_t>(t->Index)] = true;
                order.push_back(t);
                const TBVXExprToken* joins = JoinList(t);
                // The joins are pushed last to first, so the first join's target is popped first.
                // The tables reached through it are then placed before the target of the second
                // join, which gives the order described above.
                for (int32_t j = joins ? joins->Count - 1 : -1; j >= 0; --j)
                    if (joins->Items[j] && joins->Items[j]->Code != Cl(C::ccCommaJoin))
                        pending.push_back(joins->Items[j]->Target);
            }
        };
        for (int32_t i = 0; i < from->Count; ++i)
            if (!joined[static_cast<size_t>(i)]) walk(from->Items[i]);
        // The first pass starts from tables without a leading join. This second pass picks up
        // tables that were reached from none of them, such as those whose joins form a ring. After
        // it, order holds each table of FROM exactly once, which the next loop relies on.
        for (int32_t i = 0; i < from->Count; ++i) walk(from->Items[i]);
        for (int32_t i = 0; i < from->Count; ++i) from->SetItem(i, order[static_cast<size_t>(i)]);
        // The tables changed places, so Index is set again; the join placement at the end compares
        // it.
        NumberTableReferences(Q, false);
    }
    // The joins hang as the grammar hangs them.
    std::vector<TBVXExprToken*> leading = DetachJoins(from);
    // Holds the joins that have no place yet. Comma joins among them are used again for tables
    // that need one, with a new target.
    std::vector<TBVXExprToken*> spare;
    if (leading[0]) spare.push_back(leading[0]);  // nothing leads to the first table
    for (int32_t i = 1; i < from->Count; ++i) {
        TBVXExprToken* join = leading[static_cast<size_t>(i)];
        if (join && join->Code == Cl(C::ccCommaJoin)) {
            spare.push_back(join);
            join = nullptr;
        }
        if (join) {
            // The join first hangs on the table directly before its target, whatever its
            // conditions say. The call at the end of the function then moves it to the table it
            // refers to.
            EnsureJoinList(from->Items[i - 1])->AddItem(join);
            continue;
        }
        TBVXExprToken* comma = nullptr;
        for (size_t k = 0; k < spare.size() && !comma; ++k)
            if (spare[k]->Code == Cl(C::ccCommaJoin)) {
                // The join is taken out of spare as it is reused, so the clean-up below cannot
                // free one that hangs in the tree again.
                comma = spare[k];
                spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(k));
            }
        if (!comma) {
            comma = new TBVXExprToken();
            comma->Kind = K::tkJoin;
            comma->Code = Cl(C::ccCommaJoin);
            comma->CopyPosition(*from->Items[i]);
        }
        // A reused comma join may have led to another table, so its target is set in both cases.
        // Comma joins are gathered on the first table.
        comma->Target = from->Items[i];
        EnsureJoinList(from->Items[0])->AddItem(comma);
    }
    // What is left was detached from its list and belongs to no tree any more, so it is freed
    // here.
    for (TBVXExprToken* unused : spare) FreeExprTree(unused);
    AttachJoinsToReferencedTables(Q);
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration and condition hooks
// ---------------------------------------------------------------------------

void TBVXExprValidater::InitQueryRuleHandlers() {
    // Column references and function calls pass through the condition variants in every clause.
    // Outside a search condition InCondition is false, and these do no more than the plain
    // validation.
    SetKindHandler(K::tkQuery, &TBVXExprValidater::ValidateQuery);
    SetKindHandler(K::tkColumnReference, &TBVXExprValidater::ValidateConditionColumnReference);
    SetKindHandler(K::tkFunctionCall, &TBVXExprValidater::ValidateConditionFunctionCall);
}

void TBVXExprValidater::ValidateConditionColumnReference(TBVXExprToken* Token) {
    // Validation comes first because the wrapping step decides by DataType. Kind is tested again
    // afterwards, since the token may have become something else. A star is left alone, as it is
    // no single value.
    ValidateColumnReference(Token);
    if (InCondition && Token->Kind == K::tkColumnReference && !IsStar(Token))
        WrapAsTrueComparison(Token);
}

void TBVXExprValidater::ValidateConditionFunctionCall(TBVXExprToken* Token) {
    ValidateFunctionCall(Token);
    // Only the functions listed in IsConditionFunction are wrapped. For another function the
    // Boolean check in ValidateSearchCondition decides.
    if (InCondition && Token->Kind == K::tkFunctionCall && IsConditionFunction(Token->Code))
        WrapAsTrueComparison(Token);
}

// Turns a bare operand into a comparison in place: WHERE Active becomes WHERE Active = TRUE. The
// token keeps its address, so its parent's link stays valid, and its old content moves to a new
// left operand. Nothing happens for types other than Boolean and the integers, or where the parent
// uses the token as a value, as in Active = 5.
void TBVXExprValidater::WrapAsTrueComparison(TBVXExprToken* Token) {
    if (!Token || !IsIntegerOrBoolean(Token->DataType)) return;
    if (TBVXExprToken* p = Token->Parent) {
        if (p->Kind == K::tkRowValue) return;
        const bool logical =
            IsAndOr(p) || (p->Kind == K::tkUnaryOperator && p->Code == Op(O::opNot));
        // An ON condition's parent is its join, whose code is the join's kind:
        // a bare column there is not a condition and fails the Boolean check.
        if (!logical && p->Code != 0) return;
        // The test above has let through parents whose Code is 0, such as a plain clause. A binary
        // operator among them still uses the token as a value, so it is not wrapped either.
        if (p->Kind == K::tkBinaryOperator && !logical) return;
    }
    // The operand takes over everything the token held.
    auto* operand = new TBVXExprToken();
    // Assign copies the token; the children are then handed over by pointer, so the subtree is
    // moved and not duplicated. The lines below must empty the token's own links, or two tokens
    // would own the same children.
    operand->Assign(*Token);
    operand->Source = Token->Source;
    operand->Value = std::move(Token->Value);
    operand->Left = Token->Left;
    operand->Right = Token->Right;
    operand->Items = std::move(Token->Items);
    operand->Count = Token->Count;
    operand->Capacity = Token->Capacity;
    // The children still name Token as their parent. Walks up the tree, as in EnclosingSelectItem,
    // would skip the new operand if this were not changed.
    if (operand->Left) operand->Left->Parent = operand;
    if (operand->Right) operand->Right->Parent = operand;
    for (int32_t i = 0; i < operand->Count; ++i)
        if (operand->Items[i]) operand->Items[i]->Parent = operand;
    Token->Left = Token->Right = nullptr;
    Token->Items.clear();
    Token->Count = Token->Capacity = 0;
    // Booleans and integers alike are compared with TRUE.
    Token->Kind = K::tkBinaryOperator;
    // From here on the fields that described the column or function are reset, so that the
    // comparison does not carry a name, binding or length of its operand.
    Token->Code = Op(O::opEqual);
    Token->SubCode = 0;
    Token->Text.clear();
    Token->Name.clear();
    Token->Alias.clear();
    Token->QualifierName.clear();
    Token->DatabaseName.clear();
    Token->Reference = nullptr;
    Token->Target = nullptr;
    Token->Index = -1;
    Token->SubType = 0;
    Token->Length = 0;
    Token->Scale = 0;
    Token->Collation = 0;
    Token->SetDataType(kBoolean);
    Token->SetLeft(operand);
    Token->SetRight(NewConstant("TRUE", kBoolean, operand));
}

// ---------------------------------------------------------------------------
// Search conditions
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXExprValidater::ValidateSearchCondition(TBVXExprToken* Condition) {
    // The returned tree can have another root than Condition, because removing NOT may replace it.
    // Callers must store the result back in the slot the condition came from.
    if (!Condition) return nullptr;
    // The old value is kept and not just set to false, because conditions can nest. It is put back
    // on an exception too; otherwise columns validated later, outside a condition, would be
    // wrapped as comparisons.
    const bool saved = InCondition;
    InCondition = true;
    try {
        ValidateToken(Condition);
    } catch (...) {
        InCondition = saved;
        throw;
    }
    InCondition = saved;
    // A scalar sub-query standing as a condition (its own validation runs
    // outside the condition): walk the AND/OR/NOT spine.
    std::vector<TBVXExprToken*> spine{Condition};
    while (!spine.empty()) {
        TBVXExprToken* t = spine.back();
        spine.pop_back();
        // Only operands of AND, OR and NOT stand as conditions themselves. A sub-query below a
        // comparison is a value and is not reached by this walk.
        if (IsAndOr(t) || (t->Kind == K::tkUnaryOperator && t->Code == Op(O::opNot))) {
            if (t->Left) spine.push_back(t->Left);
            if (t->Right) spine.push_back(t->Right);
            for (int32_t i = 0; i < t->Count; ++i)
                if (t->Items[i]) spine.push_back(t->Items[i]);
        } else if (t->Kind == K::tkQuery && !IsSetOperand(t)) {
            WrapAsTrueComparison(t);
        }
    }
    // Comes after both rounds of wrapping: a bare integer column is by now a comparison of type
    // Boolean and passes, while a bare text column is still text and is refused.
    CheckType(Condition, TBVXByteSet{kBoolean}, TBVXByteSet{0});
    return EliminateNot(Condition, false);
}

void TBVXExprValidater::ValidateWhereConditions(TBVXExprToken* Where) {
    if (!Where) return;
    for (int32_t i = 0; i < Where->Count; ++i) {
        if (!Where->Items[i]) continue;
        TBVXExprToken* result = ValidateSearchCondition(Where->Items[i]);
        if (result != Where->Items[i]) Where->SetItem(i, result);
    }
}

// Hands a condition to the place where it can be applied earliest. True means the tree has taken
// it over and the caller must drop its pointer; false means the caller still owns it. Callers keep
// back conditions that span several tables, so the first table found stands for the whole
// condition.
bool TBVXExprValidater::AttachCondition(TBVXExprToken* Query, TBVXExprToken* Condition,
                                        bool FromWhere, TBVXExprToken* Join) {
    TBVXExprToken* from = FromList(Query);
    std::vector<TBVXExprToken*> tables;
    CollectTables(Query, Condition, tables);
    // A condition without columns, such as 1 = 0, has no table of its own and goes to the first
    // table of FROM.
    TBVXExprToken* table = !tables.empty() ? tables.front() : ItemAt(from, kFirstItem);
    if (!table) return false;
    const uint8_t code = Join ? Join->Code : 0;
    if (IsJoinedThrough(Query, Cl(C::ccLeftOuterJoin), table)) {
        // A WHERE condition filters rows after the outer join has filled in NULLs. As a
        // restriction of the joined table it would act as part of ON, and rows it should remove
        // would come back with NULLs, so it stays in WHERE.
        if (FromWhere) return false;
        // The ON condition of an inner join filters the joined rows, including those an outer join
        // filled with NULLs. WHERE does the same, so the condition moves there and not to the
        // table.
        if (code == Cl(C::ccInnerJoin)) {
            TBVXExprToken* where = ItemAt(Query, kQueryWhere);
            if (!where) {
                where = new TBVXExprToken();
                where->Kind = K::tkClause;
                while (Query->Count <= kQueryWhere) Query->AddItem(nullptr);
                Query->SetItem(kQueryWhere, where);
            }
            where->AddItem(Condition);
            return true;
        }
        if (code == Cl(C::ccLeftOuterJoin)) {
            ConditionList(table)->AddItem(Condition);
            return true;
        }
        return false;
    }
    // The table is not reached through a left outer join here. Filtering it early gives the same
    // rows as filtering in WHERE or in the ON of an inner join.
    if (FromWhere || code == Cl(C::ccInnerJoin)) {
        ConditionList(table)->AddItem(Condition);
        return true;
    }
    // This covers a left outer join whose ON condition concerns a table outside the optional side,
    // as in a LEFT OUTER JOIN b ON a.x = 1. Rows of a that fail it must still appear with NULLs
    // for b, so it may not restrict a and stays on the join.
    return false;
}

namespace {

// Splits an AND whose operands are distributed by Try: answers what stays
// (nil when both sides moved).
template <typename TryFn>
TBVXExprToken* SplitAnd(TBVXExprToken* And, TryFn Try) {
    TBVXExprToken* left = And->Left;
    TBVXExprToken* right = And->Right;
    // The operands are cut loose before Try sees them, since Try may hand them to another list.
    // Whatever it returns belongs to this function again.
    And->Left = And->Right = nullptr;
    TBVXExprToken* restLeft = Try(left);
    TBVXExprToken* restRight = Try(right);
    if (!restLeft && !restRight) {
        FreeExprTree(And);
        return nullptr;
    }
    if (!restLeft || !restRight) {
        // One side is left and takes the place of the AND. In a.x = 1 AND a.y = b.y the left side
        // can move to a, and a.y = b.y is returned alone. The caller must store it where the AND
        // was.
        FreeShell(And);
        return restLeft ? restLeft : restRight;
    }
    And->SetLeft(restLeft);
    And->SetRight(restRight);
    return And;
}

}  // namespace

// Moves what it can from WHERE to the tables, splitting ANDs on the way. With inner joins, a.x = 1
// AND a.y = b.y AND b.z = 5 puts the first part on a and the last on b, and a.y = b.y remains.
// Tables must be bound and joins in their final place, as both decide where a part may go.
void TBVXExprValidater::DistributeWhere(TBVXExprToken* Query) {
    TBVXExprToken* where = ItemAt(Query, kQueryWhere);
    if (!where) return;
    // Answers what of Cond stays in WHERE (nil: moved away).
    std::function<TBVXExprToken*(TBVXExprToken*)> tryMove =
        [&](TBVXExprToken* Cond) -> TBVXExprToken* {
        if (!Cond) return nullptr;
        auto attach = [&]() {
            return AttachCondition(Query, Cond, true, nullptr) ? nullptr : Cond;
        };
        const bool correlated = HasCorrelatedQuery(Cond);
        if (!HasColumnReference(Cond) && !correlated) return attach();
        if (IsAndOr(Cond)) {
            if (!ComparesTwoTables(Query, Cond) && !MixesTableColumns(Cond) && !correlated)
                return attach();
            // An AND that concerns several tables can be split, as both sides must hold anyway. An
            // OR cannot: dropping rows by one side alone would lose those that satisfy the other,
            // so it stays whole.
            if (IsBinary(Cond, O::opAnd)) return SplitAnd(Cond, tryMove);
            return Cond;
        }
        if (IsComparison(Cond)) {
            // Puts the column on the left: 5 < a.x becomes a.x > 5. This is done even if the
            // comparison then stays in WHERE.
            if (!HasColumnReference(Cond->Left) && HasColumnReference(Cond->Right))
                Cond->ReverseComparison();
            if (ComparesTwoTables(Query, Cond) || correlated || MixesTableColumns(Cond))
                return Cond;
            return attach();
        }
        if (Cond->Kind == K::tkExtendedOperator || Cond->Kind == K::tkFunctionCall ||
            Cond->Kind == K::tkRowValue) {
            if (correlated || MixesTableColumns(Cond)) return Cond;
            return attach();
        }
        return Cond;
    };
    for (int32_t i = 0; i < where->Count;) {
        // The slot is emptied first, because the condition may be freed or handed to another list
        // while tryMove runs. When nothing is left the slot is deleted and i stays, as the next
        // condition has moved into it.
        TBVXExprToken* cond = where->Items[i];
        where->SetItem(i, nullptr);
        TBVXExprToken* rest = tryMove(cond);
        if (!rest) {
            where->DeleteItem(i);
            continue;
        }
        where->SetItem(i, rest);
        ++i;
    }
}

// Does for ON conditions what DistributeWhere does for WHERE, with the join passed along so that
// its kind decides the destination. It runs after DistributeWhere, so a condition it puts into
// WHERE stays there.
void TBVXExprValidater::DistributeJoinConditions(TBVXExprToken* Query) {
    TBVXExprToken* from = FromList(Query);
    if (!from) return;
    for (int32_t t = 0; t < from->Count; ++t) {
        TBVXExprToken* joins = JoinList(from->Items[t]);
        if (!joins) continue;
        for (int32_t j = 0; j < joins->Count;) {
            TBVXExprToken* join = joins->Items[j];
            if (!join || join->Code == Cl(C::ccCommaJoin)) {
                ++j;
                continue;
            }
            std::function<TBVXExprToken*(TBVXExprToken*)> tryMove =
                [&](TBVXExprToken* Cond) -> TBVXExprToken* {
                if (!Cond) return nullptr;
                auto attach = [&]() {
                    return AttachCondition(Query, Cond, false, join) ? nullptr : Cond;
                };
                if (IsAndOr(Cond)) {
                    if (!ComparesTwoTables(Query, Cond) && !MixesTableColumns(Cond))
                        return attach();
                    if (IsBinary(Cond, O::opAnd)) return SplitAnd(Cond, tryMove);
                    return Cond;
                }
                if (IsComparison(Cond)) {
                    const bool left = HasColumnReference(Cond->Left);
                    const bool right = HasColumnReference(Cond->Right);
                    // With columns on both sides the comparison stays on the join, even for a.x =
                    // a.y. With columns on neither side, as in 1 = 1, it stays too.
                    if (left == right) return Cond;
                    if (!left) Cond->ReverseComparison();
                    if (MixesTableColumns(Cond)) return Cond;
                    return attach();
                }
                if (Cond->Kind == K::tkExtendedOperator || Cond->Kind == K::tkRowValue) {
                    if (MixesTableColumns(Cond)) return Cond;
                    return attach();
                }
                return Cond;
            };
            for (int32_t c = 0; c < join->Count;) {
                // Works like the WHERE loop: the slot is emptied during the move, and c advances
                // only when something stays in it.
                TBVXExprToken* cond = join->Items[c];
                join->SetItem(c, nullptr);
                TBVXExprToken* rest = tryMove(cond);
                if (!rest) {
                    join->DeleteItem(c);
                    continue;
                }
                join->SetItem(c, rest);
                ++c;
            }
            if (join->Count == 0 && join->Code != Cl(C::ccLeftOuterJoin)) {
                // An outer join keeps its kind: its restriction now lives in
                // its target's condition list and still applies as ON.
                if (joins->Count > 1) {
                    // The join has lost its conditions and the owner has further joins, so it is
                    // removed and freed. Index j then names the following join and must not
                    // advance.
                    joins->DeleteItem(j);
                    FreeExprTree(join);
                    continue;
                }
                // The last remaining join is kept as a comma join with the same target. For a
                // INNER JOIN b ON b.x = 1 the condition goes to b's restrictions, and what remains
                // is a plain product of a and the restricted b.
                join->Code = Cl(C::ccCommaJoin);
            }
            ++j;
        }
    }
}

// ---------------------------------------------------------------------------
// Select columns
// ---------------------------------------------------------------------------

void TBVXExprValidater::DefaultColumnName(TBVXExprToken* Query, TBVXExprToken* Column) {
    if (Column->Alias.empty()) {
        TBVXExprToken* expr = ItemAt(Column, kSelectExpression);
        std::string base;
        // Examples: COUNT(*) is named COUNT of ALL, SUM(Price) is SUM of Price, and SUM(Price * 2)
        // is SUM of Expression.
        if (IsAggregate(expr)) {
            TBVXExprToken* arg = ItemAt(expr, kFirstArgument);
            base = AggregateWord(expr->Code);
            base += ' ';
            if (IsStar(arg))
                base += "ALL";
            else if (arg && arg->Kind == K::tkColumnReference)
                base += arg->Name;
            else
                base += "Expression";
        } else if (expr && expr->Kind == K::tkColumnReference) {
            base = expr->Name;
        } else {
            base = "Expression";
        }
        TBVXExprToken* list = SelectList(Query);
        std::string name = base;
        // The first free name wins. With two unnamed expressions before it, a third finds
        // Expression and Expression1 taken and becomes Expression2. The comparison covers the
        // columns before this one, so names have to be given in list order.
        for (int32_t counter = 1;; ++counter) {
            bool taken = false;
            // SameWordCI: SameTextCI's answer, at once for names of other
            // lengths.
            for (int32_t i = 0; list && i < list->Count && list->Items[i] != Column; ++i)
                if (list->Items[i] && SameWordCI(list->Items[i]->Alias, name)) taken = true;
            if (!taken) break;
            name = base + std::to_string(counter);
        }
        Column->Alias = name;
    }
    // This also checks an alias written in the query, not just the generated ones.
    if (!IsValidObjectName(Column->Alias)) RaiseInvalid(Column, "invalid correlation name");
}

// Appends a column that the query computes but does not show; VisibleColumns skips it, so column
// counts and column numbers stay as written. It holds a copy, and the caller keeps Expression. The
// new column goes to the end, so the positions of existing columns do not change.
TBVXExprToken* TBVXExprValidater::AddHiddenSelectColumn(TBVXExprToken* Query,
                                                        TBVXExprToken* Expression) {
    TBVXExprToken* list = SelectList(Query);
    auto* column = new TBVXExprToken();
    column->Kind = K::tkSelectItem;
    column->Hidden = true;
    column->Index = list->Count;
    column->CopyPosition(*Expression);
    // The column and its copy are hung into the list before validation, so the copy is validated
    // as part of Query and not as a loose tree. The expression is read from its slot again
    // afterwards, as validation may have put another token there.
    list->AddItem(column);
    column->AddItem(CopyExprTree(Expression));
    ValidateToken(ItemAt(column, kSelectExpression));
    column->CopyDataType(*ItemAt(column, kSelectExpression));
    DefaultColumnName(Query, column);
    return column;
}

// Compares two trees by structure. Both should be validated first, since columns and other
// references are equal only when bound to the same object; before binding, a.x and b.x could not
// be told apart. A null on either side answers false.
bool TBVXExprValidater::SameExpression(const TBVXExprToken* A, const TBVXExprToken* B) const {
    if (!A || !B || A->Kind != B->Kind || A->Code != B->Code) return false;
    auto sameItems = [this](const TBVXExprToken* X, const TBVXExprToken* Y) {
        if (X->Count != Y->Count) return false;
        for (int32_t i = 0; i < X->Count; ++i) {
            // An argument left out on both sides counts as equal. If only one side has it, the
            // null test of the nested call answers false.
            if (!X->Items[i] && !Y->Items[i]) continue;
            if (!SameExpression(X->Items[i], Y->Items[i])) return false;
        }
        return true;
    };
    switch (A->Kind) {
        case K::tkArrayReference:
        case K::tkArrayElementReference:
        case K::tkParameterReference:
        case K::tkSelectColumnReference:
        case K::tkVariableReference:
            return A->Reference == B->Reference;
        case K::tkBinaryOperator:
            return SameExpression(A->Left, B->Left) && SameExpression(A->Right, B->Right);
        case K::tkColumnReference:
        case K::tkRowColumnReference:
            return A->Reference == B->Reference && SameTextCI(A->Name, B->Name);
        case K::tkConstant:
            return SameTextCI(A->Text, B->Text);
        case K::tkFunctionCall:
            if (A->Code == Fn(F::fcUserFunction) && !SameTextCI(A->Name, B->Name)) return false;
            return sameItems(A, B);
        case K::tkExtendedOperator:
        case K::tkRowValue:
            return sameItems(A, B);
        case K::tkUnaryOperator:
            // The operand of a unary operator may be held in Left or as the first item, so both
            // places are looked at before comparing.
            return SameExpression(A->Left ? A->Left : ItemAt(A, kFirstItem),
                                  B->Left ? B->Left : ItemAt(B, kFirstItem));
        default:
            return true;
    }
}

namespace {

// An unsigned integer written as a sort item: a column number.
bool IsColumnNumber(const TBVXExprToken* Item) {
    // 2 and 02 are column numbers. 2.5 fails on the point, and 1 + 1 is an operator and not a
    // constant, so both are sorted as expressions.
    return Item->Kind == K::tkConstant && Item->DataType == kInteger && !Item->Text.empty() &&
           Item->Text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// Ties an expression to a select column in three steps: by alias if ByAlias is set, then by equal
// expression, and else by a new hidden column. Expression becomes a reference to that column,
// unless KeepFound is set and one was found. With ByAlias false nothing is validated here, so the
// caller must have done it.
TBVXExprToken* TBVXExprValidater::BindToSelectColumn(TBVXExprToken* Query,
                                                     TBVXExprToken* Expression, bool KeepFound,
                                                     bool NoLOBCheck, bool ByAlias) {
    TBVXExprToken* list = SelectList(Query);
    TBVXExprToken* found = nullptr;
    bool aliasRefused = false;
    if (ByAlias && Expression->Kind == K::tkColumnReference && Expression->QualifierName.empty()) {
        // An alias never names the column that holds the reference, nor one
        // that leads back to it: the name is then the table's column.
        const TBVXExprToken* holder = EnclosingSelectItem(Expression);
        for (int32_t i = 0; list && i < list->Count && !found; ++i) {
            if (!list->Items[i] || !SameTextCI(list->Items[i]->Alias, Expression->Name)) continue;
            // Example: in SELECT Price * SUM(Qty) AS Price, the inner Price matches the alias of
            // its own column. Taking it would make the column refer to itself, so it is refused,
            // bound to the table's column and given a hidden column below.
            if (holder && SelectItemLeadsTo(list->Items[i], holder))
                aliasRefused = true;
            else
                found = list->Items[i];
        }
    }
    if (!found) {
        // The name is looked up among the table columns only after no alias was accepted, so an
        // alias wins over a table column of the same name.
        if (ByAlias) ValidateToken(Expression);
        // The table's column is qualified by its table, so that its text
        // never reads back as the alias.
        if (aliasRefused && Expression->Kind == K::tkColumnReference && Expression->Reference)
            Expression->QualifierName = Expression->Reference->Alias.empty()
                                            ? Expression->Reference->Name
                                            : Expression->Reference->Alias;
        for (int32_t i = 0; list && i < list->Count && !found; ++i)
            if (list->Items[i] &&
                SameExpression(ItemAt(list->Items[i], kSelectExpression), Expression))
                found = list->Items[i];
    }
    if (found && KeepFound) return found;
    TBVXExprToken* column = found ? found : AddHiddenSelectColumn(Query, Expression);
    ReferToSelectColumn(Expression, column, NoLOBCheck);
    return column;
}

// Answers nullptr when the item is not a column number, so the caller can bind it as an
// expression. A number that fits no visible column raises.
TBVXExprToken* TBVXExprValidater::NumberedSelectColumn(TBVXExprToken* Query,
                                                       TBVXExprToken* Expression) {
    if (!IsColumnNumber(Expression)) return nullptr;
    TBVXExprToken* list = SelectList(Query);
    // Leading zeros and digits past the column limit name no column either.
    const size_t digits = Expression->Text.find_first_not_of('0');
    const std::string number =
        digits == std::string::npos ? std::string() : Expression->Text.substr(digits);
    // Numbers of more than six digits are turned into -1 before conversion, so stoi cannot
    // overflow. 007 is cut to 7. 0 is cut to an empty text and gives 0. Both 0 and -1 skip the
    // loop and raise.
    int32_t wanted = number.size() > 6 ? -1 : (number.empty() ? 0 : std::stoi(number));
    for (int32_t i = 0; list && i < list->Count && wanted > 0; ++i) {
        TBVXExprToken* column = list->Items[i];
        // Hidden columns are not counted, as the number refers to the select list the user wrote.
        if (!column || column->Hidden) continue;
        if (--wanted == 0) return column;
    }
    RaiseInvalid(Expression, FormatText("the ORDER BY column number %s is not in the select list",
                                        {Expression->Text}));
}

// Overwrites Expression in place, so links to it stay valid. Its operands and items are freed, so
// a caller may not keep pointers into them. If Column has to resemble the expression, it must hold
// its own copy by now.
void TBVXExprValidater::ReferToSelectColumn(TBVXExprToken* Expression, TBVXExprToken* Column,
                                            bool NoLOBCheck) {
    // The expression becomes a reference to the select Column.
    Expression->Kind = K::tkSelectColumnReference;
    Expression->Code = 0;
    Expression->Text.clear();
    Expression->QualifierName.clear();
    if (Expression->Left) FreeExprTree(Expression->Left);
    if (Expression->Right) FreeExprTree(Expression->Right);
    for (int32_t i = 0; i < Expression->Count; ++i)
        if (Expression->Items[i]) FreeExprTree(Expression->Items[i]);
    Expression->SetItemCount(0);
    Expression->Reference = Column;
    // Named by the column, however it was written: the same column reads
    // back the same from the built text.
    Expression->Name = Column->Alias;
    Expression->CopyDataType(*Column);
    // Sort and group keys must be comparable, which rules out large objects. References made by
    // PlanAggregates pass NoLOBCheck, as they serve as inputs and not as keys.
    if (!NoLOBCheck) CheckType(Expression, NonLobTypes(), AllBytes());
}

// Rewrites an expression so that it reads its aggregates, and with InsideAggregate its plain
// columns too, from select columns. SUM(a) + b turns into a sum of two references to the columns
// SUM(a) and b. An aggregate that is itself a select item stays and instead gets the partial
// results it is computed from.
void TBVXExprValidater::PlanAggregates(TBVXExprToken* Query, TBVXExprToken* Expression,
                                       bool InsideAggregate) {
    if (!Expression) return;
    switch (Expression->Kind) {
        case K::tkColumnReference:
            if (InsideAggregate && !IsStar(Expression))
                BindToSelectColumn(Query, Expression, false, true, true);
            return;
        case K::tkFunctionCall:
            // Leaves the switch for the aggregate handling below. Other functions are only walked
            // through to reach aggregates and columns in their arguments.
            if (IsAggregate(Expression)) break;
            for (int32_t i = 0; i < Expression->Count; ++i)
                PlanAggregates(Query, Expression->Items[i], InsideAggregate);
            return;
        case K::tkBinaryOperator:
        case K::tkUnaryOperator:
        case K::tkExtendedOperator:
        case K::tkRowValue:
            PlanAggregates(Query, Expression->Left, InsideAggregate);
            PlanAggregates(Query, Expression->Right, InsideAggregate);
            for (int32_t i = 0; i < Expression->Count; ++i)
                PlanAggregates(Query, Expression->Items[i], InsideAggregate);
            return;
        default:
            return;
    }
    // An aggregate function.
    for (int32_t i = 0; i < Expression->Count; ++i)
        if (HasAggregateFunction(Expression->Items[i]))
            RaiseInvalid(Expression, "nested aggregate functions not allowed");
    TBVXExprToken* parent = Expression->Parent;
    if (!(parent && parent->Kind == K::tkSelectItem)) {
        // The aggregate sits inside a larger expression or in HAVING, so it gets a select column
        // of its own. The loop over the select list in ValidateQuery later reaches that column,
        // where the aggregate stands alone and is given its parts.
        BindToSelectColumn(Query, Expression, false, true, false);
        return;
    }
    std::vector<uint8_t> parts;
    switch (static_cast<F>(Expression->Code)) {
        // An average is the sum divided by the count, and the standard deviation also needs the
        // sum of squares. The running sum is built on a plain sum. The remaining aggregates need
        // no parts and return.
        case F::fcAvg:
            parts = {Fn(F::fcSum), Fn(F::fcCount)};
            break;
        case F::fcStdDev:
            parts = {Fn(F::fcSum), Fn(F::fcSumSquare), Fn(F::fcCount)};
            break;
        case F::fcRunSum:
            parts = {Fn(F::fcSum)};
            break;
        default:
            return;
    }
    const int32_t arguments = Expression->Count;
    std::vector<TBVXExprToken*> copies;
    // The copies are made before the first one is attached. Otherwise a later copy would contain
    // the earlier parts as extra arguments.
    for (uint8_t code : parts) {
        TBVXExprToken* copy = CopyExprTree(Expression);
        copy->SetItemCount(arguments);
        copy->Code = code;
        copies.push_back(copy);
    }
    for (TBVXExprToken* copy : copies) {
        // The parts follow the real arguments: AVG(x) ends up with the items x, a reference to
        // SUM(x) and a reference to COUNT(x). Validation must come before binding, which is called
        // without ByAlias here. If the query already selects SUM(x), that column is reused.
        Expression->AddItem(copy);
        ValidateToken(copy);
        BindToSelectColumn(Query, copy, false, true, false);
    }
}

// ---------------------------------------------------------------------------
// The query
// ---------------------------------------------------------------------------

namespace {

// Visible select columns of Query, in order.
std::vector<TBVXExprToken*> VisibleColumns(TBVXExprToken* Query) {
    std::vector<TBVXExprToken*> out;
    TBVXExprToken* list = SelectList(Query);
    for (int32_t i = 0; list && i < list->Count; ++i)
        if (list->Items[i] && !list->Items[i]->Hidden) out.push_back(list->Items[i]);
    return out;
}

}  // namespace

// Validates and reshapes one query in numbered steps whose order matters: tables are bound before
// conditions and columns, joins settle before conditions are distributed, and aggregates are
// planned last of the column work. Nested queries and set operands come through here again by way
// of ValidateToken.
void TBVXExprValidater::ValidateQuery(TBVXExprToken* Q) {
    // 1. Nesting.
    if (Q->Code == 0 && !IsSetOperand(Q) && Q->FindEnclosingQuery())
        Q->Code = Cl(C::ccNestedSubquery);
    // 2.-3. Tables.
    TBVXExprToken* from = FromList(Q);
    if (!from || from->Count == 0) RaiseExpected(Q, "table name");
    for (int32_t i = 0; i < from->Count; ++i) {
        TBVXExprToken* table = from->Items[i];
        table->Index = i;
        // The derived query is validated before its table is bound, so its columns have names and
        // types by then.
        if (table->Code == Cl(C::ccDerivedTable))
            if (TBVXExprToken* derived = ItemAt(table, kTableDerivedQuery);
                derived && derived->Kind == K::tkQuery)
                ValidateToken(derived);
        BindFromTable(table, i);
    }
    // 4. ON conditions.
    for (int32_t i = 0; i < from->Count; ++i) {
        TBVXExprToken* joins = JoinList(from->Items[i]);
        for (int32_t j = 0; joins && j < joins->Count; ++j) {
            TBVXExprToken* join = joins->Items[j];
            join->Index = j;
            if (join->Code == Cl(C::ccCommaJoin)) continue;
            for (int32_t c = 0; c < join->Count; ++c) {
                if (!join->Items[c]) continue;
                TBVXExprToken* result = ValidateSearchCondition(join->Items[c]);
                if (result != join->Items[c]) join->SetItem(c, result);
            }
        }
    }
    // 5. Correlation names.
    CheckCorrelationNames(Q);
    // 6. Joins move to the latest earlier table their conditions refer to.
    AttachJoinsToReferencedTables(Q);
    // 7. RIGHT OUTER joins turn around; every ON condition must be in scope.
    bool reshaped = false;  // a join was turned around
    // Turning a join changes the join lists, so the scan starts again from the first table after
    // each turn. It ends with a full pass that finds no right outer join.
    for (bool turned = true; turned;) {
        turned = false;
        for (int32_t i = 0; i < from->Count && !turned; ++i) {
            TBVXExprToken* joins = JoinList(from->Items[i]);
            for (int32_t j = joins ? joins->Count - 1 : -1; j >= 0; --j)
                if (joins->Items[j] && joins->Items[j]->Code == Cl(C::ccRightOuterJoin)) {
                    MoveJoin(Q, Cl(C::ccRightOuterJoin), joins->Items[j]->Target, false);
                    turned = true;
                    reshaped = true;
                    break;
                }
        }
    }
    // Run after the joins are turned, and once more if the tables were put in a new order, because
    // what is in scope at a join depends on both.
    auto checkScope = [&]() {
        for (int32_t i = 0; i < from->Count; ++i) {
            TBVXExprToken* table = from->Items[i];
            TBVXExprToken* joins = JoinList(table);
            for (int32_t j = joins ? joins->Count - 1 : -1; j >= 0; --j) {
                TBVXExprToken* join = joins->Items[j];
                if (!join || join->Code == Cl(C::ccCommaJoin)) continue;
                if (!JoinConditionsInScope(Q, table, join))
                    RaiseInvalid(
                        ItemAt(join, kJoinCondition) ? ItemAt(join, kJoinCondition) : join,
                        "this expression refers to a table or column that is not in scope yet");
            }
        }
    };
    checkScope();
    // 8. A table targeted twice: re-root the inner chain, then give up.
    auto repeatedTarget = [&]() -> TBVXExprToken* {
        for (int32_t i = 0; i < from->Count; ++i) {
            TBVXExprToken* joins = JoinList(from->Items[i]);
            for (int32_t j = 0; joins && j < joins->Count; ++j) {
                TBVXExprToken* join = joins->Items[j];
                if (join && join->Target && IsJoinTargetElsewhere(Q, join, join->Target))
                    return join->Target;
            }
        }
        return nullptr;
    };
    // Moving one chain can leave or create another table with two joins, so the search is
    // repeated. The number of attempts is bounded by the table count, which ends the loop even
    // when no arrangement works; the test after it then raises.
    for (int32_t attempt = 0; attempt <= from->Count; ++attempt) {
        TBVXExprToken* target = repeatedTarget();
        if (!target) break;
        MoveJoin(Q, Cl(C::ccInnerJoin), target, false);
        reshaped = true;
    }
    if (TBVXExprToken* target = repeatedTarget())
        RaiseInvalid(target, "this table is the target of multiple join conditions");
    // Queries whose joins were not moved skip this and keep their order of tables.
    if (reshaped) {
        ShapeJoinsAsWritten(Q);
        checkScope();
    }
    // 9. Numbering.
    NumberTableReferences(Q, true);

    // 10. Select list.
    TBVXExprToken* list = SelectList(Q);
    if (!list || list->Count == 0) RaiseExpected(Q, "column expression");
    for (int32_t i = 0; i < list->Count;) {
        TBVXExprToken* column = list->Items[i];
        column->Index = i;
        TBVXExprToken* expr = ItemAt(column, kSelectExpression);
        // A qualified star is validated to find its table. A bare star passes nullptr instead.
        if (IsStar(expr)) {
            TBVXExprToken* table = nullptr;
            if (!expr->QualifierName.empty()) {
                ValidateToken(expr);
                table = expr->Reference;
            }
            const int32_t before = list->Count;
            int32_t index = i;
            Expression->ExpandSelectAll(Q, table, column, index);
            // Without this step a star that expands to nothing would be visited forever. After an
            // expansion the loop goes on at the index ExpandSelectAll reports.
            if (index == i && list->Count == before)
                ++i;  // nothing expanded
            else
                i = index;
            continue;
        }
        ValidateToken(expr);
        // Read from the slot again, since validation may have replaced the token.
        expr = ItemAt(column, kSelectExpression);
        if (expr->DataType == kChar || expr->DataType == kByte) {
            // Text or bytes longer than 1024 become a large object, so 1024 itself keeps its type.
            // Text gets the CLOB subtype and bytes the variable one. An unknown length of 0 is set
            // to 60.
            if (expr->Length > 1024) {
                const int32_t sub = expr->DataType == kChar ? SUBTYPE_CLOB : SUBTYPE_VARIABLE;
                expr->SetDataType(kLob);
                expr->SetSubType(sub);
            } else if (expr->Length == 0) {
                expr->SetLength(60);
            }
        }
        ++i;
    }
    // 11. Names and types.
    const bool distinct = list->Code == Cl(C::ccDistinct);
    // A second pass is needed because stars may have lengthened the list, so positions are final
    // only now. Names depend on that order too, as each is compared with those before it.
    for (int32_t i = 0; i < list->Count; ++i) {
        TBVXExprToken* column = list->Items[i];
        column->Index = i;
        TBVXExprToken* expr = ItemAt(column, kSelectExpression);
        DefaultColumnName(Q, column);
        if (expr->IsNullConstant())
            RaiseInvalid(expr, "a constant NULL value is not allowed as a SELECT expression");
        // Duplicate rows are found by comparing values, which rules out large objects. Columns
        // turned into large objects by the length rule above are refused here as well.
        if (distinct) CheckType(expr, NonLobTypes(), AllBytes());
        column->CopyDataType(*expr);
    }
    // Sorts the visible columns into those with an aggregate and those with plain column
    // references; constants count as neither. SELECT SUM(a), b sets both and so needs a GROUP BY.
    // The checks on HAVING and ORDER BY read the same two values.
    bool aggregate = false;
    TBVXExprToken* plain = nullptr;
    for (TBVXExprToken* column : VisibleColumns(Q)) {
        TBVXExprToken* expr = ItemAt(column, kSelectExpression);
        if (HasAggregateFunction(expr))
            aggregate = true;
        else if (HasColumnReference(expr))
            plain = expr;
    }
    TBVXExprToken* group = ItemAt(Q, kQueryGroupBy);
    const bool grouped = group && group->Count > 0;
    // 12.
    if (aggregate && plain && !grouped) {
        TBVXExprToken* at = NextColumnReference(plain, nullptr);
        RaiseInvalid(at ? at : plain, "the necessary GROUP BY clause is missing");
    }
    // 13.
    std::vector<TBVXExprToken*> visible = VisibleColumns(Q);
    // A query with one visible column takes that column's type, so it can stand as a value.
    // ValidateSearchCondition reads this type when it decides whether to compare a scalar
    // sub-query with TRUE.
    if (visible.size() == 1) Q->CopyDataType(*visible[0]);
    // 14. INTO.
    if (TBVXExprToken* into = ItemAt(Q, kQueryInto)) {
        if (into->Count != static_cast<int32_t>(visible.size()))
            RaiseInvalid(
                into,
                "the number of SELECT column must match the number of INTO clause parameters");
        // Parameters of INTO receive values, so they are marked as output while they are
        // validated. The direction is set back on an exception too, or later parameters would be
        // taken for output.
        ParameterDirection = Cl(C::ccOut);
        try {
            for (int32_t i = 0; i < into->Count; ++i) {
                TBVXExprToken* target = into->Items[i];
                ValidateToken(target);
                RequireKinds(target, {K::tkDynamicParameterReference});
                // The type goes to the parameter the token refers to as well as to the token, so
                // both agree with the select column.
                if (target->Reference) target->Reference->CopyDataType(*visible[i]);
                target->CopyDataType(*visible[i]);
            }
        } catch (...) {
            ParameterDirection = Cl(C::ccIn);
            throw;
        }
        ParameterDirection = Cl(C::ccIn);
    }
    // 15.-16. WHERE and ON distribution.
    ValidateWhereConditions(ItemAt(Q, kQueryWhere));
    // The joins have their final shape and the columns are bound by now, and both distributions
    // rely on that.
    DistributeWhere(Q);
    DistributeJoinConditions(Q);
    // 17. ORDER BY items of the chain's first query exist in this operand.
    if (IsSetOperand(Q)) {
        // Climbs from a right operand to the query that starts the chain. Its ORDER BY applies to
        // the whole result, so the operands must be able to deliver its sort values. That query
        // validates its right operand before it binds its own ORDER BY, so the items are still as
        // written.
        TBVXExprToken* first = Q;
        while (first->Parent && first->Parent->Kind == K::tkQuery &&
               ItemAt(first->Parent, kQueryRightOperand) == first)
            first = first->Parent;
        TBVXExprToken* order = ItemAt(first, kQueryOrderBy);
        for (int32_t i = 0; order && first != Q && i < order->Count; ++i) {
            TBVXExprToken* item = ItemAt(ItemAt(order, i), kSortExpression);
            if (!item || item->Kind == K::tkSelectColumnReference) continue;
            bool present = false;
            // A name of a visible column of this operand, or of the first
            // query (its alias or its column's name): the result's column at
            // that position, which this operand has as well.
            if (item->Kind == K::tkColumnReference && item->QualifierName.empty())
                for (TBVXExprToken* owner : {Q, first})
                    for (TBVXExprToken* c : VisibleColumns(owner))
                        if (SameTextCI(c->Alias, item->Name)) present = true;
            // A column number names the result's column by position: the
            // first query checks it against its own list.
            if (IsColumnNumber(item)) present = true;
            if (!present) {
                // The sort item belongs to another query, so it cannot be compared with this
                // operand's columns directly. A copy is added and validated against this operand's
                // tables first. If it then equals an earlier column it was not needed, and as the
                // last entry it can be removed without shifting others.
                TBVXExprToken* column = AddHiddenSelectColumn(Q, item);
                for (int32_t k = 0; k + 1 < list->Count && !present; ++k)
                    if (SameExpression(ItemAt(list->Items[k], kSelectExpression),
                                       ItemAt(column, kSelectExpression)))
                        present = true;
                if (present) {
                    list->DeleteItem(list->Count - 1);
                    FreeExprTree(column);
                }
            }
        }
    }
    // 18. GROUP BY.
    if (grouped) {
        if (group->Count > kMaxSortItems)
            RaiseInvalid(ItemAt(group, kFirstItem),
                         FormatText("the maximum number of GROUP BY columns (%s) exceeded",
                                    {std::to_string(kMaxSortItems)}));
        for (int32_t i = 0; i < group->Count; ++i) {
            TBVXExprToken* item = group->Items[i];
            BindCollateItems(item);
            TBVXExprToken* expr = ItemAt(item, kSortExpression);
            // Tested before binding, because binding turns the expression into a plain reference
            // in which the aggregate can no longer be seen.
            if (HasAggregateFunction(expr))
                RaiseInvalid(expr, "aggregate functions not allowed in the GROUP BY clause");
            const TBVXExprToken* column = BindToSelectColumn(Q, expr, false, false, true);
            // Grouping by the alias of an aggregate is grouping by the aggregate.
            if (HasAggregateFunction(ItemAt(column, kSelectExpression)))
                RaiseInvalid(expr, "aggregate functions not allowed in the GROUP BY clause");
        }
    }
    // 19. HAVING.
    if (TBVXExprToken* having = ItemAt(Q, kQueryHaving)) {
        // Without GROUP BY, HAVING filters the single row of an aggregate result. A query that
        // selects plain columns and no aggregate has no such row.
        if (!aggregate && plain && !grouped)
            RaiseInvalid(having, "the necessary GROUP BY clause is missing");
        TBVXExprToken* result = ValidateSearchCondition(having);
        if (result != having) Q->SetItem(kQueryHaving, result);
        // HAVING is evaluated on the select columns, so its plain columns are bound to them as
        // well, with hidden ones added when missing. This must come before step 23: an AVG(x) in
        // the select list still has one item here and equals the AVG(x) of HAVING, but once its
        // parts are attached it would not.
        PlanAggregates(Q, ItemAt(Q, kQueryHaving), true);
    }
    // 20. Set operation.
    if (TBVXExprToken* right = ItemAt(Q, kQueryRightOperand)) {
        // The right operand validates its own right operand in the same way. The types at the end
        // of the chain are thus widened first and reach the first query step by step.
        ValidateToken(right);
        std::vector<TBVXExprToken*> rightColumns = VisibleColumns(right);
        visible = VisibleColumns(Q);
        if (rightColumns.size() != visible.size())
            RaiseInvalid(rightColumns.empty() ? right : rightColumns[0],
                         "column counts do not match");
        const uint8_t op = ItemAt(right, kQuerySetOperation)->Code;
        // Without ALL these operations compare rows to find duplicates or matches, so large
        // objects are refused on both sides.
        const bool noAll =
            op == Cl(C::ccUnion) || op == Cl(C::ccIntersect) || op == Cl(C::ccExcept);
        for (size_t i = 0; i < visible.size(); ++i) {
            CheckAssignable(rightColumns[i], visible[i]);
            if (noAll) {
                CheckType(visible[i], NonLobTypes(), AllBytes());
                CheckType(rightColumns[i], NonLobTypes(), AllBytes());
            }
            // The left column, which describes the result, is widened to take the right one's
            // values. CheckAssignable has already refused pairs that do not fit.
            WidenType(visible[i], rightColumns[i]);
        }
    }
    // 21. An IN sub-query is read in order.
    TBVXExprToken* parent = Q->Parent;
    // Adds an ORDER BY over the visible columns when the query has none. Queries that select
    // aggregates without plain columns are left out, since step 22 would refuse an ORDER BY on
    // them.
    if (!ItemAt(Q, kQueryOrderBy) && Q->Code != 0 && parent &&
        parent->Kind == K::tkExtendedOperator &&
        (parent->Code == Op(O::opIn) || parent->Code == Op(O::opNotIn)) && !(aggregate && !plain)) {
        auto* order = new TBVXExprToken();
        order->Kind = K::tkClause;
        for (TBVXExprToken* column : VisibleColumns(Q)) {
            auto* item = new TBVXExprToken();
            item->Kind = K::tkSelectColumnReference;
            auto* name = new TBVXExprToken();
            // The sort expression is an unqualified name equal to the column's alias. Step 22 can
            // then bind it by alias like a written one, which is why this step has to come first.
            name->Kind = K::tkColumnReference;
            name->Name = column->Alias;
            name->CopyPosition(*column);
            item->AddItem(name);     // kSortExpression
            item->AddItem(nullptr);  // kCollateItem: no COLLATE
            item->AddItem(nullptr);  // kDirectionItem: no direction
            order->AddItem(item);
        }
        while (Q->Count <= kQueryOrderBy) Q->AddItem(nullptr);
        Q->SetItem(kQueryOrderBy, order);
    }
    // 22. ORDER BY.
    if (TBVXExprToken* order = ItemAt(Q, kQueryOrderBy); order && order->Count > 0) {
        if (aggregate && !plain)
            RaiseInvalid(ItemAt(order, kFirstItem), "ORDER BY clause not allowed");
        if (order->Count > kMaxSortItems)
            RaiseInvalid(ItemAt(order, kFirstItem),
                         FormatText("the maximum number of ORDER BY columns (%s) exceeded",
                                    {std::to_string(kMaxSortItems)}));
        for (int32_t i = 0; i < order->Count; ++i) {
            TBVXExprToken* item = order->Items[i];
            BindCollateItems(item);
            TBVXExprToken* expr = ItemAt(item, kSortExpression);
            // An item that already refers to a select column is left as it is.
            if (!expr || expr->Kind == K::tkSelectColumnReference) continue;
            // A bare number orders by that column of the select list, as
            // SQL means it: as a constant it would order nothing.
            if (TBVXExprToken* column = NumberedSelectColumn(Q, expr))
                ReferToSelectColumn(expr, column, false);
            else
                BindToSelectColumn(Q, expr, false, false, true);
        }
    }
    // 23. Aggregates.
    for (int32_t i = 0; i < list->Count; ++i) {
        // Count is read again in each round because PlanAggregates can append hidden columns, and
        // these need planning too. An AVG(x) taken out of AVG(x) + 1 gets its sum and count this
        // way.
        TBVXExprToken* expr = ItemAt(list->Items[i], kSelectExpression);
        PlanAggregates(Q, expr, HasAggregateFunction(expr));
    }
    // 24. RANGE.
    for (int32_t i = kQueryFirstOption; i < Q->Count; ++i) {
        // Options follow the fixed slots of a query in no fixed position, so RANGE is found by its
        // code. Empty slots are skipped.
        TBVXExprToken* range = Q->Items[i];
        if (!range || range->Code != Cl(C::ccRange)) continue;
        for (int32_t k : {kRangeFrom, kRangeTo}) {
            TBVXExprToken* bound = ItemAt(range, k);
            if (!bound) continue;
            ValidateToken(bound);
            if (bound->Kind != K::tkConstant && bound->Kind != K::tkDynamicParameterReference)
                RaiseExpectedKinds(bound, {K::tkConstant});
            // A parameter has no type of its own yet, so it is given the integer type before the
            // type check below.
            if (bound->Kind == K::tkDynamicParameterReference) SetParameterType(bound, kInteger);
            CheckType(bound, TBVXByteSet{kSmallInt, kInteger, kBigInt}, AllBytes());
        }
    }
}

}  // namespace dbengine
