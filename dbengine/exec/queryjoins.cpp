// The sources of an insensitive query: the FROM items' cursors with their
// condition and join filters, the join order the optimiser chooses, the plan
// sections that describe them, and the walk over the joined rows by nested
// loops.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/jointree.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

namespace {

constexpr uint8_t kCommaJoin = CodeByte(ClauseCode::ccCommaJoin);
constexpr uint8_t kInnerJoin = CodeByte(ClauseCode::ccInnerJoin);
constexpr uint8_t kLeftOuterJoin = CodeByte(ClauseCode::ccLeftOuterJoin);
constexpr uint8_t kRightOuterJoin = CodeByte(ClauseCode::ccRightOuterJoin);

int32_t CountOf(const TBVXExprToken* List) {
    return List ? List->Count : 0;
}

// The cursor value a FROM item evaluated to; a FROM item that was not
// evaluated into an open local cursor is a fault of the caller.
TBVXCursorValue& SourceValue(TBVXExprToken* T) {
    TBVXCursorValue* value = T ? AsCursorValue(T->Value.get()) : nullptr;
    if (!value || !value->Cursor || !value->Row)
        throw std::logic_error("a FROM item of the query has no open cursor");
    return *value;
}

TBVXLocalCursor& SourceCursor(TBVXExprToken* T) {
    auto* cursor = dynamic_cast<TBVXLocalCursor*>(SourceValue(T).Cursor.get());
    if (!cursor) throw std::logic_error("a FROM item of the query has no local cursor");
    return *cursor;
}

// The FROM item's evaluation for a cursor that its Open left on its first
// row, moved by nothing since: the refresh the Open would run, and the walk
// to the first row and the row's read only when the refresh met a change;
// without one the walk would stop on the row the cursor stands on, whose
// values Row holds. False, having done nothing, for an item that is not
// such a cursor.
bool RefreshAtFirstRow(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Item) {
    Evaluator.PrepareTokenValue(Item);
    TBVXCursorValue* value = AsCursorValue(Item->Value.get());
    auto* cursor =
        value && value->Row ? CastByClass<TBVXIndexedLocalCursor>(value->Cursor.get()) : nullptr;
    if (!cursor) return false;
    const bool changed = cursor->Refresh();
    cursor->StatementSource = true;
    if (changed) {
        cursor->First();
        cursor->GetCurrentRow(*value->Row, false);
    }
    return true;
}

// The FROM item's name with " (" alias ")" when it has an alias.
std::string ItemName(const TBVXExprToken* T) {
    std::string name = T->Name;
    if (!T->Alias.empty()) name += " (" + T->Alias + ")";
    return name;
}

const char* JoinWords(uint8_t Code) {
    if (Code == kLeftOuterJoin) return "left outer join";
    if (Code == kRightOuterJoin) return "right outer join";
    return "inner join";
}

// The condition of a join: its first condition item (the validator keeps
// the rest of an ON clause there); nullptr when the conditions all moved to
// the joined table.
TBVXExprToken* JoinCondition(TBVXExprToken* J) {
    return ItemAt(J, kJoinCondition);
}

// X may lead the joins: it is the target of an inner join (the chain to it
// can be reversed) and no left outer join leads to it.
bool CanLeadJoins(const TBVXExprToken* Q, const TBVXExprToken* X) {
    return IsInnerJoinTarget(Q, X) && !IsJoinedThrough(Q, kLeftOuterJoin, X);
}

int32_t CombineLevels(int32_t A, int32_t B) {
    return A == B ? A : BVX_FILTER_PARTLY_OPTIMIZED;
}

// The FROM item's row reads as NULL values, and so do the rows of the items
// it leads: the NULL row of an outer join's unmatched side.
void ShowNullRow(TBVXExprToken* T, int32_t Depth) {
    if (!T || Depth <= 0) return;
    TBVXCursorRow& row = *SourceValue(T).Row;
    row.RowNumber = 0;
    row.Status = 0;
    row.RowID = 0;
    row.RowValues->SetAllNull();
    TBVXExprToken* joins = JoinList(T);
    for (int32_t i = 0; i < CountOf(joins); ++i)
        if (TBVXExprToken* join = ItemAt(joins, i)) ShowNullRow(join->Target, Depth - 1);
}

// The item has no current row: its cursor is at EOF or it shows a NULL row.
bool HasNoRow(TBVXExprToken* T) {
    TBVXCursorValue& value = SourceValue(T);
    return value.Cursor->GetEOF() || value.Row->RowNumber == 0;
}

// Plain SQL text of a condition through the session's builder (a builder of
// its own when the session has none).
std::string SqlText(TBVXLocalExprEvaluator* Evaluator, const TBVXExprToken* Token) {
    TBVXExprBuilder* shared = nullptr;
    if (Evaluator && Evaluator->SessionManager)
        if (TBVXConfig* config = Evaluator->SessionManager->GetConfig()) shared = config->Builder;
    TBVXExprBuilder own;
    TBVXExprBuilder& builder = shared ? *shared : own;
    builder.Clear();
    builder.IndentLevel = -1;
    builder.LineBreaks = false;
    builder.Plan = false;
    builder.Costs = false;
    builder.ParamValues = false;
    builder.BuildExpression(Token);
    std::string text;
    builder.GetText(text);
    builder.Clear();
    return text;
}

// A join's conditions as one SQL text.
std::string JoinConditionText(TBVXLocalExprEvaluator* Evaluator, const TBVXExprToken* J) {
    std::string text;
    for (int32_t i = kJoinCondition; i < CountOf(J); ++i) {
        const TBVXExprToken* condition = ItemAt(J, i);
        if (!condition) continue;
        if (!text.empty()) text += " AND ";
        text += SqlText(Evaluator, condition);
    }
    return text;
}

// A filter prepares its condition in place and may replace its root (a NOT
// pushed into the comparisons below it goes, and its node with it); the
// query's slot takes the root the filter works on, under the slot's holder.
void KeepConditionRoot(TBVXExprToken* Holder, int32_t Index, TBVXQueryFilter& Filter) {
    TBVXExprToken* root = Filter.Root();
    if (!root) return;
    if (ItemAt(Holder, Index) != root) Holder->SetItem(Index, root);
    root->Parent = Holder;
}

// A filter on a joined item marks the condition's references to the other
// tables as outer ones, and the join-tree tests no longer see them. The
// marks go before the tree is rearranged and checked; the join filters made
// afterwards mark them again for their own table. Sub-queries keep theirs.
void UnmarkOuterReferences(TBVXExprToken* Tree) {
    if (!Tree || Tree->Kind == TokenKind::tkQuery) return;
    if (Tree->Kind == TokenKind::tkOtherTableColumnReference)
        Tree->Kind = TokenKind::tkColumnReference;
    UnmarkOuterReferences(Tree->Left);
    UnmarkOuterReferences(Tree->Right);
    for (int32_t i = 0; i < Tree->Count; ++i) UnmarkOuterReferences(ItemAt(Tree, i));
}

void UnmarkJoinConditions(TBVXExprToken* Q) {
    TBVXExprToken* from = FromList(Q);
    for (int32_t i = 0; i < CountOf(from); ++i) {
        TBVXExprToken* joins = JoinList(ItemAt(from, i));
        for (int32_t j = 0; j < CountOf(joins); ++j) {
            TBVXExprToken* join = ItemAt(joins, j);
            for (int32_t c = kJoinCondition; c < CountOf(join); ++c)
                UnmarkOuterReferences(ItemAt(join, c));
        }
    }
}

bool IsAnd(const TBVXExprToken* T) {
    return T && T->Kind == TokenKind::tkBinaryOperator &&
           T->Code == CodeByte(OperatorCode::opAnd) && T->Left && T->Right;
}

bool IsFromItem(TBVXExprToken* Q, const TBVXExprToken* T) {
    TBVXExprToken* from = FromList(Q);
    for (int32_t i = 0; i < CountOf(from); ++i)
        if (T && ItemAt(from, i) == T) return true;
    return false;
}

// The join that leads to T, with the FROM item whose list holds it and its
// place there; nullptr for an item no join leads to (the driver).
TBVXExprToken* JoinTo(TBVXExprToken* Q, const TBVXExprToken* T, TBVXExprToken*& Owner,
                      int32_t& Place) {
    TBVXExprToken* from = FromList(Q);
    for (int32_t i = 0; i < CountOf(from); ++i) {
        TBVXExprToken* item = ItemAt(from, i);
        TBVXExprToken* joins = JoinList(item);
        for (int32_t j = 0; j < CountOf(joins); ++j) {
            TBVXExprToken* join = ItemAt(joins, j);
            if (join && join->Target == T) {
                Owner = item;
                Place = j;
                return join;
            }
        }
    }
    Owner = nullptr;
    Place = -1;
    return nullptr;
}

// A is T or leads to T through joins.
bool Leads(TBVXExprToken* Q, const TBVXExprToken* A, TBVXExprToken* T) {
    for (int32_t depth = 0; T && depth <= CountOf(FromList(Q)); ++depth) {
        if (T == A) return true;
        TBVXExprToken* owner = nullptr;
        int32_t place = -1;
        if (!JoinTo(Q, T, owner, place)) return false;
        T = owner;
    }
    return false;
}

// An outer join lies on the way from the driver to T: T may show the NULL
// row of an unmatched outer join.
bool OuterOnPath(TBVXExprToken* Q, TBVXExprToken* T) {
    for (int32_t depth = 0; T && depth <= CountOf(FromList(Q)); ++depth) {
        TBVXExprToken* owner = nullptr;
        int32_t place = -1;
        TBVXExprToken* join = JoinTo(Q, T, owner, place);
        if (!join) return false;
        if (join->Code == kLeftOuterJoin || join->Code == kRightOuterJoin) return true;
        T = owner;
    }
    return true;
}

// A column reference without a subscript or a COLLATE clause of its own.
bool IsPlainColumn(const TBVXExprToken* T, TokenKind Kind) {
    return T && T->Kind == Kind && !ItemAt(T, 0) && !ItemAt(T, 1);
}

// A comparison of a column of one FROM item of Q with a column of another.
bool ComparesTwoItems(TBVXExprToken* Q, const TBVXExprToken* C, TBVXExprToken*& A,
                      TBVXExprToken*& B) {
    if (!C || C->Kind != TokenKind::tkBinaryOperator || !IsComparisonOperatorCode(C->Code))
        return false;
    if (!IsPlainColumn(C->Left, TokenKind::tkColumnReference) ||
        !IsPlainColumn(C->Right, TokenKind::tkColumnReference))
        return false;
    A = C->Left->Reference;
    B = C->Right->Reference;
    return A && B && A != B && IsFromItem(Q, A) && IsFromItem(Q, B);
}

// The FROM item at the head of the chain of inner joins that leads to T: T
// when no inner join leads to it.
TBVXExprToken* InnerChainHead(TBVXExprToken* Q, TBVXExprToken* T) {
    for (int32_t depth = 0; depth <= CountOf(FromList(Q)); ++depth) {
        TBVXExprToken* owner = nullptr;
        int32_t place = -1;
        TBVXExprToken* join = JoinTo(Q, T, owner, place);
        if (!join || join->Code != kInnerJoin) return T;
        T = owner;
    }
    return T;
}

// Makes T the head of its chain of inner joins, whose head a comma join
// leads to: the inner joins on the way from the head to T are reversed (each
// hangs on its former target, its comparisons turned round) and the comma
// join leads to T. Inner joins give the same rows either way round. False,
// with nothing changed, when no comma join leads to the head.
bool LeadInnerChain(TBVXExprToken* Q, TBVXExprToken* T) {
    std::vector<TBVXExprToken*> path{T};
    TBVXExprToken* owner = nullptr;
    int32_t place = -1;
    TBVXExprToken* join = nullptr;
    while (path.size() <= static_cast<size_t>(CountOf(FromList(Q)))) {
        join = JoinTo(Q, path.back(), owner, place);
        if (!join || join->Code != kInnerJoin) break;
        path.push_back(owner);
    }
    if (path.size() == 1) return true;
    if (!join || join->Code != kCommaJoin || join->Count != 0) return false;
    for (TBVXExprToken* item : path)
        if (!JoinList(item)) return false;
    TBVXExprToken* comma = join;
    for (size_t i = path.size() - 1; i > 0; --i) {
        TBVXExprToken* head = path[i];
        TBVXExprToken* next = path[i - 1];
        TBVXExprToken* joins = JoinList(head);
        for (int32_t j = 0; j < CountOf(joins); ++j) {
            TBVXExprToken* inner = ItemAt(joins, j);
            if (!inner || inner->Target != next) continue;
            joins->DeleteItem(j);
            inner->Target = head;
            for (int32_t k = 0; k < inner->Count; ++k) ReverseComparisons(ItemAt(inner, k));
            TBVXExprToken* nextJoins = JoinList(next);
            nextJoins->InsertItem(JoinInsertPosition(next, inner), inner);
            break;
        }
    }
    comma->Target = T;
    return true;
}

// Makes the comma join that leads to one of the two FROM items that C
// compares an inner join on C, as the ON form of the join reads, when the
// join order stays valid and no outer join leads to either item; false,
// with the tree as it was, otherwise. Where an inner join leads to each of
// the two (each hangs on its own chain of inner joins already), the chain of
// one is turned round so that the comma join leads to the item, and the
// chains join into one: a tree of equalities joins all its tables whatever
// the order of its comparisons.
bool JoinOnComparison(TBVXExprToken* Q, TBVXExprToken* C) {
    TBVXExprToken* a = nullptr;
    TBVXExprToken* b = nullptr;
    if (!ComparesTwoItems(Q, C, a, b)) return false;
    const auto joinOn = [&](int32_t Side) {
        TBVXExprToken* u = Side == 0 ? b : a;  // the joined item
        TBVXExprToken* x = Side == 0 ? a : b;  // the item it is compared with
        TBVXExprToken* owner = nullptr;
        int32_t place = -1;
        TBVXExprToken* join = JoinTo(Q, u, owner, place);
        if (!join || join->Code != kCommaJoin || join->Count != 0) return false;
        if (OuterOnPath(Q, u) || OuterOnPath(Q, x) || Leads(Q, u, x)) return false;
        TBVXExprToken* xJoins = JoinList(x);
        const bool stays = Leads(Q, x, owner);
        if (!stays && !xJoins) return false;
        join->Code = kInnerJoin;
        join->AddItem(C);
        int32_t xPlace = -1;
        if (!stays) {
            // The join hangs on the item it compares with.
            JoinList(owner)->DeleteItem(place);
            xPlace = JoinInsertPosition(x, join);
            xJoins->InsertItem(xPlace, join);
        }
        NumberTableReferences(Q, true);
        if (JoinOrderValid(Q)) return true;
        if (!stays) {
            xJoins->DeleteItem(xPlace);
            JoinList(owner)->InsertItem(place, join);
        }
        join->DeleteItem(0);
        join->Code = kCommaJoin;
        NumberTableReferences(Q, true);
        return false;
    };
    for (int32_t side = 0; side < 2; ++side)
        if (joinOn(side)) return true;
    for (int32_t side = 0; side < 2; ++side) {
        TBVXExprToken* u = side == 0 ? b : a;
        TBVXExprToken* head = InnerChainHead(Q, u);
        if (head == u || head == InnerChainHead(Q, side == 0 ? a : b)) continue;
        if (!LeadInnerChain(Q, u)) continue;
        NumberTableReferences(Q, true);
        if (JoinOrderValid(Q) && joinOn(side)) return true;
        LeadInnerChain(Q, head);
        NumberTableReferences(Q, true);
    }
    return false;
}

// What stays of the WHERE item C when its comparisons of two FROM items
// have become join conditions: C itself, the other side of an AND whose one
// side moved, or nullptr when all of it moved.
TBVXExprToken* MoveJoinComparisons(TBVXExprToken* Q, TBVXExprToken* C) {
    if (!IsAnd(C)) return JoinOnComparison(Q, C) ? nullptr : C;
    TBVXExprToken* left = MoveJoinComparisons(Q, C->Left);
    TBVXExprToken* right = MoveJoinComparisons(Q, C->Right);
    if (left && right) {
        if (left != C->Left) C->SetLeft(left);
        if (right != C->Right) C->SetRight(right);
        return C;
    }
    C->Left = nullptr;
    C->Right = nullptr;
    FreeExprTree(C);
    return left ? left : right;
}

bool IsIntegerType(int32_t DataType) {
    return DataType == static_cast<int32_t>(DATATYPE_SMALLINT) ||
           DataType == static_cast<int32_t>(DATATYPE_INTEGER) ||
           DataType == static_cast<int32_t>(DATATYPE_BIGINT);
}

TBVXValue* RowValueAt(TBVXCursorRow& Row, int32_t Index) {
    TBVXRowValues* values = Row.RowValues.get();
    if (!values || Index < 0 || Index >= values->Count()) return nullptr;
    return values->Values[static_cast<size_t>(Index)];
}

// An outer item may drive a hash of its joined item when it has at least
// this share of the joined item's rows; with fewer outer rows the join
// filter's index look-ups cost less than reading every joined row once.
constexpr int64_t kHashOuterShare = 8;

// The most bytes of row images a hash holds; a larger joined item is served
// by its join filter.
constexpr int32_t kHashImageLimit = 256 * 1024 * 1024;

// A hashed row's own image: the row header fields before the row's bytes
// past the rows file's row header. Read back, the row is as a local cursor
// row's LoadFromStream leaves it from its stream image without BLOBs.
struct TRowImageHeader {
    int32_t RowNumber;
    int32_t RowID;
    int32_t RowVersion;
    int32_t HeaderExtra;
    uint8_t Status;
};

bool TakesOwnImages(TBVXCursorRow& Row) {
    return IsExactly<TBVXLocalCursorRow>(Row) && Row.RowValues && Row.RowValues->RowStream;
}

// Appends Row's image to the Used bytes of Images, which grow by doubling
// (up to a little past the hash's limit); the bytes used now.
int32_t AppendRowImage(TBVXMemoryStream& Images, int32_t Used, TBVXCursorRow& Row) {
    const TBVXMemoryStream& bytes = *Row.RowValues->RowStream;
    const int32_t n = std::max(0, bytes.Size() - BVX_ROW_HEADER_SIZE);
    const TRowImageHeader header{Row.RowNumber, Row.RowID, Row.RowVersion, Row.HeaderExtra,
                                 Row.Status};
    const int64_t end = int64_t{Used} + static_cast<int64_t>(sizeof header) + n;
    if (end > Images.Size())
        Images.SetSize(
            std::max(end, std::min(int64_t{Images.Size()} * 2, int64_t{kHashImageLimit} + 65536)));
    std::memcpy(Images.Memory + Used, &header, sizeof header);
    if (n > 0)
        std::memcpy(Images.Memory + Used + sizeof header, bytes.Memory + BVX_ROW_HEADER_SIZE,
                    static_cast<size_t>(n));
    return static_cast<int32_t>(end);
}

// Row takes the image of Length bytes at Image.
void TakeRowImage(TBVXCursorRow& Row, const uint8_t* Image, int32_t Length) {
    TRowImageHeader header;
    std::memcpy(&header, Image, sizeof header);
    Row.RowNumber = header.RowNumber;
    Row.Status = header.Status;
    Row.RowID = header.RowID;
    Row.RowVersion = header.RowVersion;
    Row.HeaderExtra = header.HeaderExtra;
    TBVXRowValues& values = *Row.RowValues;
    values.ClearModified();
    TBVXMemoryStream& bytes = *values.RowStream;
    const int32_t room = std::max(0, bytes.Size() - BVX_ROW_HEADER_SIZE);
    const int32_t n = std::min(room, Length - static_cast<int32_t>(sizeof header));
    if (n > 0)
        std::memcpy(bytes.Memory + BVX_ROW_HEADER_SIZE, Image + sizeof header,
                    static_cast<size_t>(n));
}

}  // namespace

// ---------------------------------------------------------------------------
// Sources and their filters

void TBVXQueryManager::DropSourceFilters() {
    JoinHashes.clear();
    std::vector<TBVXSourceFilter> filters;
    filters.swap(SourceFilters);
    TBVXExprToken* from = FromList(Token);
    for (const TBVXSourceFilter& filter : filters) {
        // A filter whose cursor is no longer an item's went with its cursor.
        bool present = false;
        for (int32_t i = 0; i < CountOf(from) && !present; ++i) {
            auto* value = dynamic_cast<TBVXCursorValue*>(ItemAt(from, i)->Value.get());
            present = value && value->Cursor.get() == filter.Cursor;
        }
        if (present) filter.Cursor->DropQueryFilter(filter.Handle);
    }
}

void TBVXQueryManager::ActivateConditionFilters(int32_t MinLevel, int32_t MaxLevel, bool Position) {
    for (const TBVXSourceFilter& filter : SourceFilters)
        if (!filter.Join && filter.Level >= MinLevel && filter.Level <= MaxLevel)
            filter.Cursor->ActivateQueryFilter(filter.Handle, Position);
}

void TBVXQueryManager::AddFilterPlan(const std::string& Message, TBVXQueryFilter& Filter) {
    std::string text;
    Filter.Expression->GetFormattedText(text);
    AddPlanLine(Message, true);
    AddPlanLine();
    AddPlanLine(text, true);
    AddPlanLine();
}

void TBVXQueryManager::PrepareSources(bool NewExecution) {
    (void)NewExecution;
    TBVXExprToken* from = FromList(Token);
    const int32_t count = CountOf(from);

    // 1. Every FROM item opens or refreshes its cursor.
    SourceEncrypted = false;
    const bool atFirstRow = std::exchange(SourcesAtFirstRow, false);
    for (int32_t i = 0; i < count; ++i) {
        TBVXExprToken* item = ItemAt(from, i);
        if (!atFirstRow || !RefreshAtFirstRow(*Evaluator, item)) Evaluator->Evaluate(item);
        TBVXLocalCursor& cursor = SourceCursor(item);
        if (cursor.Manager && cursor.Manager->IsEncrypted()) SourceEncrypted = true;
        if (PlanWanted)
            AddPlanLine(ItemName(item) + ": " + std::to_string(cursor.GetRowCount()) + " rows",
                        true);
    }

    // 2. The result set section.
    if (PlanWanted) {
        AddPlanLine();
        AddPlanLine("Result Set", true);
        AddPlanLine(std::string(10, '-'), true);
        AddPlanLine("The result set was insensitive and read-only", true);
        AddPlanLine(SingleRowAggregate ? "The result set consisted of one row"
                                       : "The result set consisted of zero or more rows",
                    true);
        AddPlanLine();
    }

    // 3. The filters of the last generation go.
    DropSourceFilters();

    // 4. A condition filter per condition of each FROM item.
    const bool conditions = HasRestrictions(Token);
    if (conditions) {
        if (PlanWanted) {
            AddPlanLine("Filtering", true);
            AddPlanLine(std::string(9, '-'), true);
            AddPlanLine();
        }
        for (int32_t i = 0; i < count; ++i) {
            TBVXExprToken* item = ItemAt(from, i);
            TBVXExprToken* list = ItemAt(item, kTableRestrictions);
            TBVXLocalCursor& cursor = SourceCursor(item);
            for (int32_t c = 0; c < CountOf(list); ++c) {
                TBVXExprToken* condition = ItemAt(list, c);
                if (!condition) continue;
                TBVXQueryFilter* filter = cursor.CreateQueryFilter(
                    Context.get(), condition, false, item, true, false, false, false, false);
                KeepConditionRoot(list, c, *filter);
                condition = filter->Root();
                SourceFilters.push_back(
                    {condition, &cursor, filter->ID, filter->OptimizationLevel, false});
                if (PlanWanted)
                    AddFilterPlan("The following filter condition was applied to the " +
                                      ItemName(item) + " table:",
                                  *filter);
            }
        }
        if (PlanWanted) {
            TBVXExprToken* where = ItemAt(Token, kQueryWhere);
            for (int32_t i = 0; i < CountOf(where); ++i) {
                TBVXExprToken* condition = ItemAt(where, i);
                if (!condition) continue;
                AddPlanLine(
                    "The following filter condition was applied to the result set rows as they "
                    "were generated:",
                    true);
                AddPlanLine();
                AddPlanLine(SqlText(Evaluator, condition), true);
                AddPlanLine();
            }
        }
    }

    if (count <= 1) {
        // 6. One FROM item: all its condition filters at once. The walk that
        // follows positions the cursor itself (its first row, or a count of
        // the filtered rows), so the activations do not: a resync would be a
        // key search and a row read for nothing.
        ActivateConditionFilters(BVX_FILTER_NOT_OPTIMIZED, BVX_FILTER_FULLY_OPTIMIZED, false);
        return;
    }

    // 5. The joins. The index-optimised conditions reduce the row counts
    // that the join order is chosen by.
    if (conditions)
        ActivateConditionFilters(BVX_FILTER_PARTLY_OPTIMIZED, BVX_FILTER_FULLY_OPTIMIZED);
    if (PlanWanted) {
        AddPlanLine("Joins", true);
        AddPlanLine(std::string(5, '-'), true);
        AddPlanLine();
        AddJoinPlan();
        AddPlanLine();
    }
    if (!HasNoJoinOptimize(Token)) {
        if (PlanWanted) {
            AddPlanLine("The optimizer attempted to re-order the joins to a more optimal order",
                        true);
            AddPlanLine();
        }
        const bool reordered = ReorderJoins();
        if (PlanWanted) {
            if (reordered) {
                AddPlanLine(
                    "The optimizer successfully re-ordered the joins into this more optimal "
                    "order:",
                    true);
                AddPlanLine();
                AddJoinPlan();
                AddPlanLine();
            } else {
                AddPlanLine("The joins were already in the most optimal order", true);
                AddPlanLine();
            }
        }
    } else if (PlanWanted) {
        AddPlanLine(
            "The NOJOINOPTIMIZE clause was used and the optimizer left the joins in their "
            "declared order",
            true);
        AddPlanLine();
    }
    if (conditions) ActivateConditionFilters(BVX_FILTER_NOT_OPTIMIZED, BVX_FILTER_NOT_OPTIMIZED);

    // A join filter per join with a condition, on the joined item's cursor.
    const bool costs = HasJoinOptimizeCosts(Token);
    from = FromList(Token);
    for (int32_t i = 0; i < CountOf(from); ++i) {
        TBVXExprToken* joins = JoinList(ItemAt(from, i));
        for (int32_t j = 0; j < CountOf(joins); ++j) {
            TBVXExprToken* join = ItemAt(joins, j);
            if (!join || join->Code == kCommaJoin || !join->Target) continue;
            TBVXExprToken* condition = JoinCondition(join);
            if (!condition) continue;  // an outer join whose ON named only its target
            TBVXLocalCursor& cursor = SourceCursor(join->Target);
            TBVXQueryFilter* filter = cursor.CreateQueryFilter(
                Context.get(), condition, false, join->Target, true, costs, costs, false, false);
            KeepConditionRoot(join, kJoinCondition, *filter);
            SourceFilters.push_back({join, &cursor, filter->ID, filter->OptimizationLevel, true});
            NoteJoinHash(ItemAt(from, i), join, *filter);
            if (PlanWanted)
                AddFilterPlan("The following join condition was applied to the " +
                                  ItemName(join->Target) + " table:",
                              *filter);
        }
    }
}

// ---------------------------------------------------------------------------
// The join list and the join order

void TBVXQueryManager::AddJoinPlan() {
    TBVXExprToken* from = FromList(Token);
    if (CountOf(from) == 0) return;
    AddPlanLine("The driver table was the " + ItemName(ItemAt(from, 0)) + " table", true);
    for (int32_t i = 0; i < CountOf(from); ++i) {
        TBVXExprToken* item = ItemAt(from, i);
        TBVXExprToken* joins = JoinList(item);
        for (int32_t j = 0; j < CountOf(joins); ++j) {
            TBVXExprToken* join = ItemAt(joins, j);
            if (!join || join->Code == kCommaJoin || !join->Target) continue;
            AddPlanLine();
            AddPlanLine("The " + ItemName(item) + " table was joined to the " +
                            ItemName(join->Target) + " table with the " + JoinWords(join->Code) +
                            " expression:",
                        true);
            AddPlanLine();
            AddPlanLine(JoinConditionText(Evaluator, join), true);
        }
    }
}

void TBVXQueryManager::CostJoins(TBVXExprToken* T, bool Costs, int32_t Depth, int32_t& Level,
                                 double& Estimate) {
    Level = BVX_FILTER_FULLY_OPTIMIZED;
    Estimate = 0;
    if (Depth <= 0) return;  // a cycle of a damaged join forest
    const bool hasRows = SourceCursor(T).GetRowCount() > 0;
    TBVXExprToken* joins = JoinList(T);
    for (int32_t j = 0; j < CountOf(joins); ++j) {
        TBVXExprToken* join = ItemAt(joins, j);
        if (!join || join->Code == kCommaJoin || !join->Target) continue;
        TBVXExprToken* u = join->Target;
        TBVXLocalCursor& cursor = SourceCursor(u);
        // A join without a condition reads every row of its target.
        int32_t filterLevel = BVX_FILTER_NOT_OPTIMIZED;
        double filterRows = cursor.GetRowCount();
        if (TBVXExprToken* condition = JoinCondition(join)) {
            TBVXQueryFilter* filter = cursor.CreateQueryFilter(Context.get(), condition, false, u,
                                                               true, Costs, Costs, false, false);
            KeepConditionRoot(join, kJoinCondition, *filter);
            filterLevel = filter->OptimizationLevel;
            TBVXExprToken* root = filter->Root();
            filterRows = root ? root->EstimatedRows : 0;
            cursor.DropQueryFilter(filter->ID);
            UnmarkOuterReferences(JoinCondition(join));
        }
        if (CountOf(JoinList(u)) == 0) {
            Level = CombineLevels(Level, filterLevel);
            if (Costs && hasRows) Estimate += filterRows;
        } else {
            int32_t uLevel = BVX_FILTER_FULLY_OPTIMIZED;
            double uEstimate = 0;
            CostJoins(u, Costs, Depth - 1, uLevel, uEstimate);
            Level = CombineLevels(Level, uLevel);
            if (Costs && hasRows) Estimate += uEstimate * filterRows;
        }
    }
}

bool TBVXQueryManager::ReorderJoins() {
    const bool costs = HasJoinOptimizeCosts(Token);
    const int32_t count = CountOf(FromList(Token));
    bool changed = false;
    UnmarkJoinConditions(Token);
    // Every kept change drives from an item with fewer rows, so there are at
    // most as many passes as items.
    for (int32_t pass = 0; pass <= count; ++pass) {
        TBVXExprToken* from = FromList(Token);
        const std::vector<TBVXExprToken*> items(from->Items.begin(),
                                                from->Items.begin() + from->Count);
        TBVXExprToken* driver = items.empty() ? nullptr : items.front();
        if (!driver) return changed;
        TBVXExprToken* previous = driver;
        TBVXExprToken* candidate = driver;
        int32_t least = SourceCursor(driver).GetRowCount();
        bool kept = false;
        for (size_t i = 1; i < items.size() && !kept; ++i) {
            TBVXExprToken* x = items[i];
            if (!x || !CanLeadJoins(Token, x)) continue;
            const int32_t rows = SourceCursor(x).GetRowCount();
            if (rows >= least) continue;
            previous = candidate;
            candidate = x;
            least = rows;
            if (candidate == driver) continue;

            int32_t level0 = 0, level1 = 0;
            double estimate0 = 0, estimate1 = 0;
            CostJoins(previous, costs, count, level0, estimate0);
            MoveJoin(Token, kInnerJoin, candidate, false);
            NumberTableReferences(Token, false);
            CostJoins(candidate, costs, count, level1, estimate1);
            if (estimate0 >= estimate1 && level1 >= level0 && JoinOrderValid(Token)) {
                NumberTableReferences(Token, true);
                changed = true;
                kept = true;
            } else {
                MoveJoin(Token, kInnerJoin, previous, true);
                NumberTableReferences(Token, false);
                least = SourceCursor(previous).GetRowCount();
                candidate = previous;
            }
        }
        if (!kept) break;
    }
    return changed;
}

// ---------------------------------------------------------------------------
// Joined-row navigation

bool TBVXQueryManager::FirstRow(TBVXExprToken* T) {
    if (TBVXJoinHash* hash = HashOf(T)) {
        hash->Next = hash->First;
        return NextHashedRow(*hash, T);
    }
    TBVXCursorValue& value = SourceValue(T);
    value.Cursor->First();
    value.Cursor->GetCurrentRow(*value.Row, false);
    while (value.Row->Status == BVX_ROW_STATUS_FREE && !value.Cursor->GetEOF()) {
        value.Cursor->NextRow();
        value.Cursor->GetCurrentRow(*value.Row, false);
    }
    return !HasNoRow(T);
}

bool TBVXQueryManager::NextRow(TBVXExprToken* T) {
    if (TBVXJoinHash* hash = HashOf(T)) return NextHashedRow(*hash, T);
    TBVXCursorValue& value = SourceValue(T);
    do {
        value.Cursor->NextRow();
        value.Cursor->GetCurrentRow(*value.Row, false);
    } while (value.Row->Status == BVX_ROW_STATUS_FREE && !value.Cursor->GetEOF());
    return !HasNoRow(T);
}

bool TBVXQueryManager::JoinFirst(TBVXExprToken* J, bool NewExecution, bool& Continue) {
    TBVXExprToken* u = J->Target;
    if (!u) return false;
    if (J->Code != kCommaJoin) {
        bool hashed = false;
        for (TBVXJoinHash& hash : JoinHashes)
            if (hash.Join == J) hashed = ProbeJoinHash(hash);
        if (!hashed)
            for (const TBVXSourceFilter& filter : SourceFilters)
                if (filter.Join && filter.Owner == J)
                    filter.Cursor->ActivateQueryFilter(filter.Handle);
    }
    const bool found = FirstJoinedRow(u, NewExecution, Continue);
    return found || J->Code == kLeftOuterJoin;
}

bool TBVXQueryManager::AllJoinsFirst(TBVXExprToken* T, bool NewExecution, bool& Continue) {
    TBVXExprToken* joins = JoinList(T);
    bool all = true;
    for (int32_t i = 0; i < CountOf(joins) && Continue; ++i) {
        TBVXExprToken* join = ItemAt(joins, i);
        if (join && !JoinFirst(join, NewExecution, Continue)) all = false;
    }
    return all && Continue;
}

bool TBVXQueryManager::SeekJoinedRow(TBVXExprToken* T, bool MoveOn, bool NewExecution,
                                     bool& Continue) {
    const bool driver = T == ItemAt(FromList(Token), 0);
    for (;; MoveOn = true) {
        if (MoveOn) {
            NextRow(T);
            if (NewExecution && !Evaluator->SessionManager->GetEngineSession().ProgressTick()) {
                Continue = false;
                return false;
            }
        }
        if (HasNoRow(T)) {
            // The items T leads show NULL rows with it.
            if (!driver) ShowNullRow(T, CountOf(FromList(Token)));
            return false;
        }
        if (CountOf(JoinList(T)) == 0) return true;
        if (AllJoinsFirst(T, NewExecution, Continue)) return true;
        if (!Continue) return false;
    }
}

bool TBVXQueryManager::FirstJoinedRow(TBVXExprToken* T, bool NewExecution, bool& Continue) {
    FirstRow(T);
    return SeekJoinedRow(T, false, NewExecution, Continue);
}

bool TBVXQueryManager::AdvanceJoins(TBVXExprToken* T, int32_t Index, bool NewExecution,
                                    bool& Continue) {
    if (Index < 0 || !Continue) return false;
    TBVXExprToken* join = ItemAt(JoinList(T), Index);
    if (!join || !join->Target) return AdvanceJoins(T, Index - 1, NewExecution, Continue);
    TBVXExprToken* u = join->Target;
    if (NextJoinedRow(u, NewExecution, Continue)) return true;
    // The joins before this one move on; this one starts again from its
    // first row (its rows depend on T's row only, which stays).
    while (AdvanceJoins(T, Index - 1, NewExecution, Continue)) {
        if (FirstJoinedRow(u, NewExecution, Continue) || join->Code == kLeftOuterJoin) return true;
        if (!Continue) return false;
    }
    return false;
}

bool TBVXQueryManager::NextJoinedRow(TBVXExprToken* T, bool NewExecution, bool& Continue) {
    // An item showing the NULL row of an unmatched outer join has no next
    // row: the one NULL combination was the only one.
    if (HasNoRow(T)) return false;
    if (CountOf(JoinList(T)) == 0) return NextRow(T);
    if (AdvanceJoins(T, CountOf(JoinList(T)) - 1, NewExecution, Continue)) return true;
    return Continue && SeekJoinedRow(T, true, NewExecution, Continue);
}

// ---------------------------------------------------------------------------
// Hashed joins

bool TBVXQueryManager::JoinHashed(const TBVXExprToken* T) const {
    for (const TBVXJoinHash& hash : JoinHashes)
        if (hash.Target == T) return hash.Hashed;
    return false;
}

TBVXQueryManager::TBVXJoinHash* TBVXQueryManager::HashOf(TBVXExprToken* T) {
    for (TBVXJoinHash& hash : JoinHashes)
        if (hash.Target == T) return hash.Hashed ? &hash : nullptr;
    return nullptr;
}

void TBVXQueryManager::NoteJoinHash(TBVXExprToken* Owner, TBVXExprToken* J,
                                    TBVXQueryFilter& Filter) {
    if (J->Code != kInnerJoin && J->Code != kLeftOuterJoin) return;
    // A row image holds no BLOB contents: an item with BLOBs is not hashed.
    TBVXSelectedColumns* blobs = SourceValue(J->Target).Row->RowValues->Columns->BlobColumns.get();
    if (blobs && blobs->Count > 0) return;
    std::vector<TBVXExprToken*> pending{Filter.Root()};
    while (!pending.empty()) {
        TBVXExprToken* c = pending.back();
        pending.pop_back();
        if (!c) continue;
        if (IsAnd(c)) {
            pending.push_back(c->Right);
            pending.push_back(c->Left);
            continue;
        }
        if (c->Kind != TokenKind::tkBinaryOperator || c->Code != CodeByte(OperatorCode::opEqual))
            continue;
        for (int32_t side = 0; side < 2; ++side) {
            TBVXExprToken* inner = side == 0 ? c->Left : c->Right;
            TBVXExprToken* outer = side == 0 ? c->Right : c->Left;
            if (!IsPlainColumn(inner, TokenKind::tkColumnReference) ||
                !IsPlainColumn(outer, TokenKind::tkOtherTableColumnReference) ||
                inner->Reference != J->Target || outer->Reference == J->Target ||
                !IsFromItem(Token, outer->Reference) || !IsIntegerType(inner->DataType) ||
                !IsIntegerType(outer->DataType))
                continue;
            TBVXJoinHash hash;
            hash.Join = J;
            hash.Owner = Owner;
            hash.Target = J->Target;
            hash.Filter = &Filter;
            hash.InnerIndex = inner->Index;
            hash.Outer = outer;
            hash.Equality = c;
            // Under the non-standard NULL behaviour NULL equals NULL.
            hash.NullsEqual = !Filter.StandardNullBehavior();
            JoinHashes.push_back(std::move(hash));
            return;
        }
    }
}

namespace {

// The most key slots a hash reserves before it has seen its rows; a larger
// table grows as its keys come.
constexpr int64_t kReservedKeySlots = int64_t{1} << 20;

}  // namespace

size_t TBVXJoinKeys::SlotOf(int64_t Key) const {
    // Multiplicative hashing: the product's high bits name the slot, so
    // that keys in a run spread over the table.
    return static_cast<size_t>((static_cast<uint64_t>(Key) * 0x9E3779B97F4A7C15ull) >> Shift);
}

void TBVXJoinKeys::Resize(int32_t Bits) {
    std::vector<TSlot> old(size_t{1} << Bits);
    old.swap(Slots);
    Shift = 64 - Bits;
    const size_t mask = Slots.size() - 1;
    for (const TSlot& slot : old) {
        if (slot.First < 0) continue;
        size_t at = SlotOf(slot.Key);
        while (Slots[at].First >= 0) at = (at + 1) & mask;
        Slots[at] = slot;
    }
}

void TBVXJoinKeys::Reserve(int64_t Count) {
    int32_t bits = 4;
    while ((int64_t{1} << bits) < std::min(2 * Count, kReservedKeySlots)) ++bits;
    if (Slots.size() < (size_t{1} << bits)) Resize(bits);
}

int32_t TBVXJoinKeys::Add(int64_t Key, int32_t Entry) {
    if (Slots.empty()) Reserve(0);
    if (2 * (static_cast<size_t>(KeyCount) + 1) > Slots.size()) Resize(65 - Shift);
    const size_t mask = Slots.size() - 1;
    size_t at = SlotOf(Key);
    while (Slots[at].First >= 0 && Slots[at].Key != Key) at = (at + 1) & mask;
    TSlot& slot = Slots[at];
    const int32_t last = slot.Last;
    if (slot.First < 0) {
        slot.Key = Key;
        slot.First = Entry;
        ++KeyCount;
    }
    slot.Last = Entry;
    return last;
}

int32_t TBVXJoinKeys::First(int64_t Key) const {
    if (Slots.empty()) return -1;
    const size_t mask = Slots.size() - 1;
    for (size_t at = SlotOf(Key); Slots[at].First >= 0; at = (at + 1) & mask)
        if (Slots[at].Key == Key) return Slots[at].First;
    return -1;
}

void TBVXJoinKeys::Clear() {
    Slots = {};
    KeyCount = 0;
    Shift = 64;
}

bool TBVXQueryManager::ProbeJoinHash(TBVXJoinHash& H) {
    if (!H.Decided) {
        H.Decided = true;
        const int64_t innerRows = SourceCursor(H.Target).GetRowCount();
        const int64_t outerRows = SourceCursor(H.Owner).GetRowCount();
        if (H.Filter->OptimizationLevel != BVX_FILTER_NOT_OPTIMIZED &&
            outerRows * kHashOuterShare < innerRows)
            return false;
        // One pass over the joined item's cursor, with its condition filters
        // and without its join filter, in the cursor's order.
        TBVXCursorValue& value = SourceValue(H.Target);
        H.Images = std::make_unique<TBVXMemoryStream>();
        H.Images->Granularity = 65536;
        H.Image = std::make_unique<TBVXMemoryStream>();
        H.Keys.Reserve(innerRows);
        bool fits = true;
        H.OwnImages = TakesOwnImages(*value.Row);
        if (H.OwnImages) {
            // Each row's image is as long as the row's: room for the rows the
            // cursor counts is made once instead of by doubling as they come.
            const int64_t each =
                int64_t{sizeof(TRowImageHeader)} +
                std::max(0, value.Row->RowValues->RowStream->Size() - BVX_ROW_HEADER_SIZE);
            H.Images->SetSize(std::min(innerRows * each, int64_t{kHashImageLimit} + 65536));
        }
        int32_t used = 0;  // the bytes of Images the rows' images take
        value.Cursor->First();
        value.Cursor->GetCurrentRow(*value.Row, false);
        while (!value.Cursor->GetEOF() && fits) {
            if (value.Row->Status != BVX_ROW_STATUS_FREE && value.Row->RowNumber > 0) {
                TBVXValue* key = RowValueAt(*value.Row, H.InnerIndex);
                const bool null = key && key->IsNull();
                if (key && (!null || H.NullsEqual)) {
                    const int32_t at = used;
                    if (H.OwnImages) {
                        used = AppendRowImage(*H.Images, used, *value.Row);
                    } else {
                        value.Row->SaveToStream(*H.Images);
                        H.Images->WriteInteger(0);  // no BLOB section: the item has no BLOBs
                        used = H.Images->Size();
                    }
                    const auto entry = static_cast<int32_t>(H.Entries.size());
                    H.Entries.push_back({at, used - at, -1});
                    // The entry goes to the end of its key's chain.
                    int32_t last = -1;
                    if (!null) {
                        last = H.Keys.Add(key->GetAsBigInt(), entry);
                    } else {
                        last = H.NullRows.second;
                        if (last < 0) H.NullRows.first = entry;
                        H.NullRows.second = entry;
                    }
                    if (last >= 0) H.Entries[static_cast<size_t>(last)].Next = entry;
                    fits = used <= kHashImageLimit;
                }
            }
            value.Cursor->NextRow();
            value.Cursor->GetCurrentRow(*value.Row, false);
        }
        // The cursor stands on a row again (the item's rows now come from
        // the images); an empty cursor leaves an empty hash.
        value.Cursor->First();
        if (!fits) {
            // Too large to hold: the join filter serves the join.
            H.Entries = {};
            H.Keys.Clear();
            H.NullRows = {-1, -1};
            H.Images.reset();
            H.Image.reset();
            return false;
        }
        H.Hashed = true;
    }
    if (!H.Hashed) return false;
    H.First = -1;
    TBVXExprToken* outer = H.Outer->Reference;
    // An outer item without a row reads as NULLs, which only NULL keys can
    // equal.
    if (!HasNoRow(outer) || H.NullsEqual) {
        TBVXValue* key = RowValueAt(*SourceValue(outer).Row, H.Outer->Index);
        if (key && !key->IsNull()) {
            H.First = H.Keys.First(key->GetAsBigInt());
        } else if (key && H.NullsEqual) {
            H.First = H.NullRows.first;
        }
    }
    H.Next = H.First;
    return true;
}

bool TBVXQueryManager::NextHashedRow(TBVXJoinHash& H, TBVXExprToken* T) {
    TBVXCursorValue& value = SourceValue(T);
    // A join condition that is the hashed equality alone holds for every row
    // of the bucket: integer keys equal as whole numbers, or both NULL where
    // NULL equals NULL.
    const bool keyDecides = H.Filter->Root() == H.Equality;
    while (H.Next >= 0) {
        const TBVXJoinHash::TImageEntry entry = H.Entries[static_cast<size_t>(H.Next)];
        H.Next = entry.Next;
        if (H.OwnImages) {
            TakeRowImage(*value.Row, H.Images->Memory + entry.At, entry.Length);
        } else {
            // The image is read where it is kept, through a stream bounded to it.
            H.Image->AttachMemory(H.Images->Memory + entry.At, entry.Length, entry.Length);
            value.Row->LoadFromStream(*H.Image);
        }
        if (keyDecides || H.Filter->RowPasses(*value.Row->RowValues)) return true;
    }
    // No row left: the item reads as the NULL row, as at its cursor's end.
    value.Row->RowNumber = 0;
    value.Row->Status = 0;
    value.Row->RowID = 0;
    value.Row->RowValues->SetAllNull();
    return false;
}

// ---------------------------------------------------------------------------
// The WHERE form of a join

void TBVXQueryManager::PlanWhereJoins() {
    TBVXExprToken* where = ItemAt(Token, kQueryWhere);
    if (CountOf(FromList(Token)) < 2 || CountOf(where) == 0) return;
    for (int32_t i = 0; i < where->Count;) {
        TBVXExprToken* c = ItemAt(where, i);
        TBVXExprToken* rest = c ? MoveJoinComparisons(Token, c) : nullptr;
        if (c && !rest) {
            where->DeleteItem(i);
            continue;
        }
        if (rest != c) {
            where->SetItem(i, rest);
            rest->Parent = where;
        }
        ++i;
    }
    if (where->Count == 0) {
        Token->SetItem(kQueryWhere, nullptr);
        FreeExprTree(where);
    }
}

}  // namespace dbengine
