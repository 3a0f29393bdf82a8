// Token trees: slots and typing, copy with relinking, comparison, freeing,
// operator rewriting, NOT elimination, tree predicates; the tree holder.
#include "dbengine/sql/exprtree.h"

#include <algorithm>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "dbengine/catalog/datatypes.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/object.h"

namespace dbengine {
namespace {

using K = TokenKind;
using O = OperatorCode;

constexpr int32_t kItemGrowth = 8;

[[noreturn]] void RaiseItemIndexFault(const char* Operation, int32_t Index, int32_t Count) {
    throw platform::Exception(std::string(Operation) + ": item index " + std::to_string(Index) +
                              " outside 0.." + std::to_string(Count));
}

bool IsCode(const TBVXExprToken* Node, O Op) {
    return Node->Code == CodeByte(Op);
}

void SetCollationBit(int32_t& Collation, int32_t Bit, bool On) {
    uint32_t v = static_cast<uint32_t>(Collation);
    if (On)
        SetBit(v, Bit);
    else
        ClearBit(v, Bit);
    Collation = static_cast<int32_t>(v);
}

// The nearest ancestor of Node passing Test. A template, not a function
// object: the walk runs once per name the validator binds, up through every
// operator of the chain the name stands in.
template <class TTest>
TBVXExprToken* FindAncestor(const TBVXExprToken* Node, TTest Test) {
    for (TBVXExprToken* p = Node->Parent; p; p = p->Parent)
        if (Test(p)) return p;
    return nullptr;
}

// ---- deep copy ----

// Copies N's subtree with an explicit stack, so that a deep operator chain
// cannot exhaust the call stack.
TBVXExprToken* CopyExprNode(const TBVXExprToken* N) {
    if (!N) return nullptr;
    struct Pending {
        const TBVXExprToken* From;
        TBVXExprToken* Into;
    };
    std::unique_ptr<TBVXExprToken> root = TBVXExprToken::ClassType().Create();
    root->Assign(*N);
    TBVXExprToken* copy = root.release();
    // A copy failing half-way frees what it made so far.
    try {
        std::vector<Pending> pending{{N, copy}};
        while (!pending.empty()) {
            const Pending p = pending.back();
            pending.pop_back();
            auto child = [&pending](const TBVXExprToken* From) -> TBVXExprToken* {
                std::unique_ptr<TBVXExprToken> c = TBVXExprToken::ClassType().Create();
                c->Assign(*From);
                TBVXExprToken* made = c.release();
                pending.push_back({From, made});
                return made;
            };
            if (p.From->Left) p.Into->SetLeft(child(p.From->Left));
            if (p.From->Right) p.Into->SetRight(child(p.From->Right));
            p.Into->SetItemCount(p.From->Count);
            for (int32_t i = 0; i < p.From->Count; ++i)
                if (p.From->Items[i]) p.Into->SetItem(i, child(p.From->Items[i]));
        }
    } catch (...) {
        FreeExprTree(copy);
        throw;
    }
    return copy;
}

void ForEachNode(TBVXExprToken* Node, const std::function<void(TBVXExprToken*)>& Visit) {
    std::vector<TBVXExprToken*> pending{Node};
    while (!pending.empty()) {
        TBVXExprToken* n = pending.back();
        pending.pop_back();
        if (!n) continue;
        Visit(n);
        for (int32_t i = n->Count - 1; i >= 0; --i) pending.push_back(n->Items[i]);
        pending.push_back(n->Right);
        pending.push_back(n->Left);
    }
}

// Within Q's subtree every Reference or Target equal to OldNode leads to
// NewNode instead.
void ReplaceTokenLinks(TBVXExprToken* Q, const TBVXExprToken* OldNode, TBVXExprToken* NewNode) {
    ForEachNode(Q, [&](TBVXExprToken* n) {
        if (n->Reference == OldNode) n->Reference = NewNode;
        if (n->Target == OldNode) n->Target = NewNode;
    });
}

void RelinkCopiedTree(TBVXExprToken* Copy) {
    ForEachNode(Copy, [](TBVXExprToken* n) {
        if (n->Kind != K::tkSelectItem && n->Kind != K::tkTableReference) return;
        TBVXExprToken* q = n->FindEnclosingQuery();
        if (q) ReplaceTokenLinks(q, n->Source, n);
    });
}

// ---- the expression walk of the tree predicates ----

// A test of the walk on one node.
using TNodeTest = std::function<bool(const TBVXExprToken*)>;

// Binary operators visit Left then Right; extended operators, function calls
// and row values their non-null items; unary operators their operand; every
// other node is a leaf. Answers the first node for which Match holds, as
// const as Node is.
template <class TNode>
TNode* WalkFind(TNode* Node, const TNodeTest& Match) {
    if (!Node) return nullptr;
    if (Match(Node)) return Node;
    switch (Node->Kind) {
        case K::tkBinaryOperator:
            if (TNode* f = WalkFind<TNode>(Node->Left, Match)) return f;
            return WalkFind<TNode>(Node->Right, Match);
        case K::tkExtendedOperator:
        case K::tkFunctionCall:
        case K::tkRowValue:
            for (int32_t i = 0; i < Node->Count; ++i)
                if (TNode* f = WalkFind<TNode>(Node->Items[i], Match)) return f;
            return nullptr;
        case K::tkUnaryOperator:
            return WalkFind<TNode>(Node->Left, Match);
        default:
            return nullptr;
    }
}

bool WalkHas(const TBVXExprToken* Tree, const TNodeTest& Match) {
    return WalkFind(Tree, Match) != nullptr;
}

// Every column reference the walk meets, in walk order.
std::vector<const TBVXExprToken*> ColumnReferencesOf(const TBVXExprToken* Tree) {
    std::vector<const TBVXExprToken*> found;
    WalkFind(Tree, [&](const TBVXExprToken* n) {
        if (n->Kind == K::tkColumnReference) found.push_back(n);
        return false;
    });
    return found;
}

bool AnyColumnReferencesTable(const TBVXExprToken* Tree, const TBVXExprToken* Table) {
    for (const TBVXExprToken* c : ColumnReferencesOf(Tree))
        if (c->Reference == Table) return true;
    return false;
}

// Two tables of one query that are not the same.
bool TablesMix(const TBVXExprToken* A, const TBVXExprToken* B) {
    return A != B && A->FindEnclosingQuery() == B->FindEnclosingQuery();
}

// Whether a table of Some and a table of Others mix.
bool AnyTablesMix(const std::vector<const TBVXExprToken*>& Some,
                  const std::vector<const TBVXExprToken*>& Others) {
    for (const TBVXExprToken* a : Some)
        for (const TBVXExprToken* b : Others)
            if (TablesMix(a, b)) return true;
    return false;
}

// Adds the tables of From that Into lacks.
void MergeTables(std::vector<const TBVXExprToken*>& Into,
                 const std::vector<const TBVXExprToken*>& From) {
    for (const TBVXExprToken* t : From)
        if (std::find(Into.begin(), Into.end(), t) == Into.end()) Into.push_back(t);
}

// Tables := the distinct tables the column references of Tree's walk are
// bound to; answers whether some operator of Tree other than a comparison
// joins operands of different tables of one query (the first item of an
// extended operator, function call or row value against each other item).
// Recursion is bounded by the depth of the tree.
bool MixedTables(const TBVXExprToken* Tree, std::vector<const TBVXExprToken*>& Tables) {
    Tables.clear();
    if (!Tree) return false;
    switch (Tree->Kind) {
        case K::tkColumnReference:
            if (Tree->Reference) Tables.push_back(Tree->Reference);
            return false;
        case K::tkBinaryOperator: {
            std::vector<const TBVXExprToken*> right;
            if (MixedTables(Tree->Left, Tables) || MixedTables(Tree->Right, right)) return true;
            if (!IsComparisonOperatorCode(Tree->Code) && AnyTablesMix(Tables, right)) return true;
            MergeTables(Tables, right);
            return false;
        }
        case K::tkExtendedOperator:
        case K::tkFunctionCall:
        case K::tkRowValue: {
            std::vector<const TBVXExprToken*> first, item;
            for (int32_t i = 0; i < Tree->Count; ++i) {
                if (MixedTables(Tree->Items[i], item)) return true;
                if (i == kFirstItem)
                    first = item;
                else if (AnyTablesMix(first, item))
                    return true;
                MergeTables(Tables, item);
            }
            return false;
        }
        case K::tkUnaryOperator:
            return MixedTables(Tree->Left, Tables);
        default:
            return false;
    }
}

bool IsInputParameterReference(const TBVXExprToken* n) {
    return n->Kind == K::tkDynamicParameterReference && n->Reference &&
           (n->Reference->Code == CodeByte(ClauseCode::ccIn) ||
            n->Reference->Code == CodeByte(ClauseCode::ccInOut));
}

bool SearchInputParameters(const TBVXExprToken* Node);

// The parts of a query that may hold input parameter references.
bool QueryHasInputParameter(const TBVXExprToken* Query) {
    if (const TBVXExprToken* from = FromList(Query)) {
        for (int32_t i = 0; i < from->Count; ++i) {
            const TBVXExprToken* ref = from->Items[i];
            if (!ref) continue;
            if (ref->Code == CodeByte(ClauseCode::ccDerivedTable) &&
                SearchInputParameters(ItemAt(ref, kTableDerivedQuery)))
                return true;
            if (const TBVXExprToken* restriction = ItemAt(ref, kTableRestrictions))
                for (int32_t j = 0; j < restriction->Count; ++j)
                    if (SearchInputParameters(restriction->Items[j])) return true;
            if (const TBVXExprToken* joins = JoinList(ref))
                for (int32_t j = 0; j < joins->Count; ++j)
                    if (joins->Items[j] && IsInputParameterReference(joins->Items[j])) return true;
        }
    }
    if (const TBVXExprToken* where = ItemAt(Query, kQueryWhere))
        for (int32_t i = 0; i < where->Count; ++i)
            if (SearchInputParameters(where->Items[i])) return true;
    return SearchInputParameters(ItemAt(Query, kQueryHaving));
}

bool SearchInputParameters(const TBVXExprToken* Node) {
    return WalkHas(Node, [](const TBVXExprToken* n) {
        if (IsInputParameterReference(n)) return true;
        return n->Kind == K::tkQuery && QueryHasInputParameter(n);
    });
}

}  // namespace

// ---- TBVXExprToken ----

const TBVXExprToken::ClassRef& TBVXExprToken::ClassType() {
    static const ClassRef ref("TBVXExprToken", nullptr,
                              platform::MakeFactory<TBVXExprToken, TBVXExprToken>());
    return ref;
}

TBVXExprToken::TBVXExprToken() = default;
TBVXExprToken::~TBVXExprToken() = default;

namespace {

// The memory of freed nodes, kept for the next nodes of the same thread: a
// statement makes and frees its whole tree at once, and nodes of this size
// are past the allocator's quick per-size caches. At most kKeptNodes are
// kept; the rest go back to the heap. Kept memory is marked unaddressable
// for the address sanitizer, so that a use after free is still caught.
//
// The list is plain thread data that is never destroyed; an object of the
// thread's own gives the kept memory back when the thread ends and closes
// the list, so that nodes freed later (by objects that outlive it) go
// straight back to the heap.
constexpr int32_t kKeptNodes = 256;
thread_local void* KeptNodes[kKeptNodes];
thread_local int32_t KeptCount = 0;
thread_local bool KeepingClosed = false;

void PoisonNode([[maybe_unused]] void* P) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(P, sizeof(TBVXExprToken));
#endif
}

void UnpoisonNode([[maybe_unused]] void* P) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(P, sizeof(TBVXExprToken));
#endif
}

struct TKeptNodesCloser {
    ~TKeptNodesCloser() {
        KeepingClosed = true;
        while (KeptCount > 0) {
            void* p = KeptNodes[--KeptCount];
            UnpoisonNode(p);
            ::operator delete(p);
        }
    }
};

// Registers the thread's closer at its first use; false once it has run.
bool KeepingOpen() {
    thread_local TKeptNodesCloser closer;
    return !KeepingClosed;
}

}  // namespace

void* TBVXExprToken::operator new(size_t Size) {
    if (Size != sizeof(TBVXExprToken) || KeptCount == 0) return ::operator new(Size);
    void* p = KeptNodes[--KeptCount];
    UnpoisonNode(p);
    return p;
}

void TBVXExprToken::operator delete(void* Node, size_t Size) noexcept {
    if (!Node) return;
    if (Size != sizeof(TBVXExprToken) || KeptCount >= kKeptNodes || KeepingClosed ||
        !KeepingOpen()) {
        ::operator delete(Node);
        return;
    }
    PoisonNode(Node);
    KeptNodes[KeptCount++] = Node;
}

int32_t TBVXExprToken::MemorySize() const {
    int64_t size = static_cast<int64_t>(sizeof(TBVXExprToken));
    for (const std::string* s :
         {&Text, &ScanName, &HintColumn, &DatabaseName, &QualifierName, &Name, &Alias})
        size += TextByteLength(*s);
    if (Left) size += Left->MemorySize();
    if (Right) size += Right->MemorySize();
    size += 4 * static_cast<int64_t>(Capacity);
    for (int32_t i = 0; i < Count; ++i)
        if (Items[i]) size += Items[i]->MemorySize();
    if (auto* contained = dynamic_cast<TBVXContainedValue*>(Value.get()))
        size += contained->GetMemorySize();
    return static_cast<int32_t>(size);
}

void TBVXExprToken::Assign(const TBVXExprToken& Other) {
    Text = Other.Text;
    Kind = Other.Kind;
    Code = Other.Code;
    SubCode = Other.SubCode;
    DataType = Other.DataType;
    SubType = Other.SubType;
    Length = Other.Length;
    Scale = Other.Scale;
    Collation = Other.Collation;
    PartialLength = Other.PartialLength;
    PrefixSearch = Other.PrefixSearch;
    ScanKind = Other.ScanKind;
    EstimatedRows = Other.EstimatedRows;
    EstimatedCost = Other.EstimatedCost;
    ScanName = Other.ScanName;
    HintColumn = Other.HintColumn;
    NavigatorIndex = Other.NavigatorIndex;
    ConditionDepth = Other.ConditionDepth;
    Parenthesized = Other.Parenthesized;
    Line = Other.Line;
    Column = Other.Column;
    Position = Other.Position;
    Breakpoint = Other.Breakpoint;
    DatabaseName = Other.DatabaseName;
    QualifierName = Other.QualifierName;
    Reference = Other.Reference;
    Target = Other.Target;
    Name = Other.Name;
    Alias = Other.Alias;
    Index = Other.Index;
    Hidden = Other.Hidden;
    Parent = Other.Parent;
    RunData = Other.RunData;
    Source = &Other;
}

bool TBVXExprToken::Equals(const TBVXExprToken& Other, bool CompareConstantText) const {
    if (Kind != Other.Kind || Code != Other.Code || SubCode != Other.SubCode ||
        DataType != Other.DataType || SubType != Other.SubType || Length != Other.Length ||
        Scale != Other.Scale || Collation != Other.Collation ||
        PartialLength != Other.PartialLength)
        return false;
    if (!SameTextCI(DatabaseName, Other.DatabaseName) ||
        !SameTextCI(QualifierName, Other.QualifierName) || !SameTextCI(Alias, Other.Alias) ||
        !SameTextCI(Name, Other.Name))
        return false;
    if (Kind == K::tkConstant && CompareConstantText && !SameTextCI(Text, Other.Text)) return false;
    return true;
}

void TBVXExprToken::SetLeft(TBVXExprToken* Node) {
    Left = Node;
    if (Node) Node->Parent = this;
}

void TBVXExprToken::SetRight(TBVXExprToken* Node) {
    Right = Node;
    if (Node) Node->Parent = this;
}

void TBVXExprToken::AddItem(TBVXExprToken* Node) {
    InsertItem(Count, Node);
}

void TBVXExprToken::InsertItem(int32_t Index, TBVXExprToken* Node) {
    if (Index < 0 || Index > Count) RaiseItemIndexFault("InsertItem", Index, Count);
    EnsureCapacity(Count + 1);
    for (int32_t i = Count; i > Index; --i) Items[i] = Items[i - 1];
    Items[Index] = Node;
    ++Count;
    if (Node) Node->Parent = this;
}

void TBVXExprToken::DeleteItem(int32_t Index) {
    if (Index < 0 || Index >= Count) RaiseItemIndexFault("DeleteItem", Index, Count - 1);
    for (int32_t i = Index; i < Count - 1; ++i) Items[i] = Items[i + 1];
    Items[Count - 1] = nullptr;
    --Count;
}

void TBVXExprToken::SetItem(int32_t Index, TBVXExprToken* Node) {
    if (Index < 0 || Index >= Count) RaiseItemIndexFault("SetItem", Index, Count - 1);
    Items[Index] = Node;
    if (Node) Node->Parent = this;
}

void TBVXExprToken::SetItemCount(int32_t N) {
    if (N < 0) RaiseItemIndexFault("SetItemCount", N, Count);
    EnsureCapacity(N);
    for (int32_t i = std::min(N, Count); i < std::max(N, Count); ++i) Items[i] = nullptr;
    Count = N;
}

void TBVXExprToken::EnsureCapacity(int32_t N) {
    if (N <= Capacity) return;
    const int32_t grown = RoundUpToMultiple(N, kItemGrowth);
    Items.resize(static_cast<size_t>(grown), nullptr);
    Capacity = grown;
}

void TBVXExprToken::SetDataType(int32_t T) {
    if (T == DataType) return;
    int32_t dataSize = 0;
    ApplyDataType(T, DataType, SubType, Length, dataSize, Scale, Collation);
}

void TBVXExprToken::SetSubType(int32_t S) {
    if (S == SubType) return;
    int32_t dataSize = 0;
    ApplyDataSubType(DataType, S, SubType, Collation, Scale, dataSize, Length);
}

void TBVXExprToken::SetLength(int32_t L) {
    if (L == Length) return;
    int32_t dataSize = 0;
    ApplyDataLength(DataType, SubType, L, false, dataSize, Length);
}

void TBVXExprToken::SetScale(int32_t S) {
    if (S == Scale) return;
    ApplyDataScale(DataType, S, Scale);
}

bool TBVXExprToken::IsCaseInsensitive() const {
    return IsBitSet(static_cast<uint32_t>(Collation), COLLATION_CASE_INSENSITIVE_BIT);
}
void TBVXExprToken::SetCaseInsensitive(bool On) {
    SetCollationBit(Collation, COLLATION_CASE_INSENSITIVE_BIT, On);
}
void TBVXExprToken::SetAccentInsensitive(bool On) {
    SetCollationBit(Collation, COLLATION_ACCENT_INSENSITIVE_BIT, On);
}
void TBVXExprToken::SetKanaInsensitive(bool On) {
    SetCollationBit(Collation, COLLATION_KANA_INSENSITIVE_BIT, On);
}
void TBVXExprToken::SetWidthInsensitive(bool On) {
    SetCollationBit(Collation, COLLATION_WIDTH_INSENSITIVE_BIT, On);
}

void TBVXExprToken::CopyDataType(const TBVXExprToken& From) {
    DataType = From.DataType;
    SubType = From.SubType;
    Scale = From.Scale;
    Collation = From.Collation;
    Length = From.Length;
    if (Kind == K::tkDynamicParameter &&
        (From.DataType == static_cast<int32_t>(DATATYPE_CHAR) ||
         From.DataType == static_cast<int32_t>(DATATYPE_BYTE)) &&
        From.SubType == 0)
        Length = 0;
}

void TBVXExprToken::MakeVariableLength() {
    if (DataType == static_cast<int32_t>(DATATYPE_CHAR) && SubType != 0) SubType = 0;
}

void TBVXExprToken::CopyPosition(const TBVXExprToken& From) {
    Line = From.Line;
    Column = From.Column;
    Position = From.Position;
}

bool TBVXExprToken::IsNullConstant() const {
    return Kind == K::tkConstant && DataType == 0 && SameTextCI(Text, "NULL");
}

TBVXExprToken* TBVXExprToken::FindEnclosingQuery() const {
    return FindAncestor(this, [](const TBVXExprToken* p) { return p->Kind == K::tkQuery; });
}

TBVXExprToken* TBVXExprToken::FindEnclosingPrimaryQuery() const {
    return FindAncestor(
        this, [](const TBVXExprToken* p) { return p->Kind == K::tkQuery && !IsSetOperand(p); });
}

TBVXExprToken* TBVXExprToken::FindEnclosingRoutine() const {
    return FindAncestor(this, [](const TBVXExprToken* p) {
        return p->Kind == K::tkFunction || p->Kind == K::tkProcedure || p->Kind == K::tkScript;
    });
}

TBVXExprToken* TBVXExprToken::FindEnclosingBlock() const {
    return FindAncestor(this, [](const TBVXExprToken* p) { return p->Kind == K::tkBlock; });
}

TBVXExprToken* TBVXExprToken::EarliestOperand() {
    if (Kind == K::tkBinaryOperator) {
        TBVXExprToken* a = Left ? Left->EarliestOperand() : nullptr;
        TBVXExprToken* b = Right ? Right->EarliestOperand() : nullptr;
        if (!a) return b ? b : this;
        if (!b) return a;
        if (a->Line < b->Line || (a->Line == b->Line && a->Column < b->Column)) return a;
        return b;
    }
    if (Kind == K::tkUnaryOperator && Left) return Left->EarliestOperand();
    return this;
}

void TBVXExprToken::MirrorComparison() {
    switch (static_cast<O>(Code)) {
        case O::opGreaterOrEqual:
            Code = CodeByte(O::opLessOrEqual);
            break;
        case O::opGreater:
            Code = CodeByte(O::opLess);
            break;
        case O::opLessOrEqual:
            Code = CodeByte(O::opGreaterOrEqual);
            break;
        case O::opLess:
            Code = CodeByte(O::opGreater);
            break;
        default:
            break;
    }
}

void TBVXExprToken::NegateOperator() {
    static constexpr O kPairs[][2] = {{O::opAnd, O::opOr},
                                      {O::opEqual, O::opNotEqual},
                                      {O::opGreaterOrEqual, O::opLess},
                                      {O::opGreater, O::opLessOrEqual}};
    for (const auto& p : kPairs) {
        if (Code == CodeByte(p[0])) {
            Code = CodeByte(p[1]);
            return;
        }
        if (Code == CodeByte(p[1])) {
            Code = CodeByte(p[0]);
            return;
        }
    }
}

void TBVXExprToken::NegateExtendedOperator() {
    static constexpr O kPairs[][2] = {{O::opBetween, O::opNotBetween},
                                      {O::opContains, O::opDoesNotContain},
                                      {O::opIn, O::opNotIn},
                                      {O::opIsNull, O::opIsNotNull},
                                      {O::opLike, O::opNotLike}};
    for (const auto& p : kPairs) {
        if (Code == CodeByte(p[0])) {
            Code = CodeByte(p[1]);
            return;
        }
        if (Code == CodeByte(p[1])) {
            Code = CodeByte(p[0]);
            return;
        }
    }
}

void TBVXExprToken::SwapOperands() {
    TBVXExprToken* oldLeft = Left;
    SetLeft(Right);
    SetRight(oldLeft);
}

void TBVXExprToken::ReverseComparison() {
    MirrorComparison();
    SwapOperands();
}

// ---- tree routines ----

const TBVXExprToken* ItemAt(const TBVXExprToken* Node, int32_t Index) {
    if (!Node || Index < 0 || Index >= Node->Count) return nullptr;
    return Node->Items[static_cast<size_t>(Index)];
}

TBVXExprToken* ItemAt(TBVXExprToken* Node, int32_t Index) {
    if (!Node || Index < 0 || Index >= Node->Count) return nullptr;
    return Node->Items[static_cast<size_t>(Index)];
}

const TBVXExprToken* FromList(const TBVXExprToken* Query) {
    return ItemAt(Query, kQueryFrom);
}

TBVXExprToken* FromList(TBVXExprToken* Query) {
    return ItemAt(Query, kQueryFrom);
}

const TBVXExprToken* SelectList(const TBVXExprToken* Query) {
    return ItemAt(Query, kQuerySelectList);
}

TBVXExprToken* SelectList(TBVXExprToken* Query) {
    return ItemAt(Query, kQuerySelectList);
}

const TBVXExprToken* JoinList(const TBVXExprToken* Table) {
    return ItemAt(Table, kTableJoins);
}

TBVXExprToken* JoinList(TBVXExprToken* Table) {
    return ItemAt(Table, kTableJoins);
}

bool IsSetOperand(const TBVXExprToken* Query) {
    const TBVXExprToken* holder = ItemAt(Query, kQuerySetOperation);
    return holder && holder->Code != 0;
}

TBVXExprToken* CopyExprTree(const TBVXExprToken* Root) {
    if (!Root) return nullptr;
    TBVXExprToken* copy = CopyExprNode(Root);
    RelinkCopiedTree(copy);
    return copy;
}

bool ExprTreesEqual(const TBVXExprToken* A, const TBVXExprToken* B) {
    // Pairs of nodes still to compare, on an explicit stack so that deep
    // operator chains cannot exhaust the call stack.
    std::vector<std::pair<const TBVXExprToken*, const TBVXExprToken*>> pending{{A, B}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (!a || !b) {
            if (a || b) return false;
            continue;
        }
        if (a->Count != b->Count || !a->Equals(*b, true)) return false;
        pending.emplace_back(a->Left, b->Left);
        pending.emplace_back(a->Right, b->Right);
        for (int32_t i = 0; i < a->Count; ++i) pending.emplace_back(a->Items[i], b->Items[i]);
    }
    return true;
}

namespace {

// The first node past Depth below Node, which stands at Level, in the order
// Left, Right, then the items: the recursion goes at most Depth + 1 calls
// deep, however deep the tree.
// Node is not nullptr; empty slots are passed over without a call (most
// slots of a statement's nodes are empty).
const TBVXExprToken* NodeDeeperThan(const TBVXExprToken* Node, int32_t Level, int32_t Depth) {
    if (Level > Depth) return Node;
    const int32_t below = Level + 1;
    if (Node->Left)
        if (const TBVXExprToken* n = NodeDeeperThan(Node->Left, below, Depth)) return n;
    if (Node->Right)
        if (const TBVXExprToken* n = NodeDeeperThan(Node->Right, below, Depth)) return n;
    TBVXExprToken* const* items = Node->Items.data();
    for (int32_t i = 0; i < Node->Count; ++i)
        if (items[i])
            if (const TBVXExprToken* n = NodeDeeperThan(items[i], below, Depth)) return n;
    return nullptr;
}

}  // namespace

const TBVXExprToken* FindNodeDeeperThan(const TBVXExprToken* Root, int32_t Depth) {
    // The parser's bound recurses without a stack of its own to grow; a
    // larger bound walks with an explicit stack.
    if (Depth <= MaxExprTreeDepth) return Root ? NodeDeeperThan(Root, 1, Depth) : nullptr;
    std::vector<std::pair<const TBVXExprToken*, int32_t>> pending{{Root, 1}};
    while (!pending.empty()) {
        const auto [n, level] = pending.back();
        pending.pop_back();
        if (!n) continue;
        if (level > Depth) return n;
        for (int32_t i = n->Count - 1; i >= 0; --i) pending.emplace_back(n->Items[i], level + 1);
        pending.emplace_back(n->Right, level + 1);
        pending.emplace_back(n->Left, level + 1);
    }
    return nullptr;
}

void FreeExprTree(TBVXExprToken*& Root) {
    if (!Root) return;
    // An explicit stack, so that deep operator chains cannot exhaust the
    // call stack: its first kInPlace entries in place (a statement's tree
    // rarely needs more), the rest in a vector. Entries go to the vector only
    // while the places are full and come from it first, so the order is that
    // of one stack.
    constexpr int32_t kInPlace = 64;
    TBVXExprToken* inPlace[kInPlace];
    int32_t inPlaceCount = 0;
    std::vector<TBVXExprToken*> more;
    const auto push = [&](TBVXExprToken* Node) {
        if (inPlaceCount < kInPlace)
            inPlace[inPlaceCount++] = Node;
        else
            more.push_back(Node);
    };
    push(Root);
    Root = nullptr;
    while (inPlaceCount > 0) {
        TBVXExprToken* n;
        if (!more.empty()) {
            n = more.back();
            more.pop_back();
        } else {
            n = inPlace[--inPlaceCount];
        }
        if (n->Left) push(n->Left);
        if (n->Right) push(n->Right);
        for (int32_t i = 0; i < n->Count; ++i) {
            if (n->Items[i]) push(n->Items[i]);
            n->Items[i] = nullptr;
        }
        n->Left = nullptr;
        n->Right = nullptr;
        delete n;
    }
}

void ExchangeOperands(TBVXExprToken* A, TBVXExprToken* B) {
    TBVXExprToken* pa = A ? A->Parent : nullptr;
    TBVXExprToken* pb = B ? B->Parent : nullptr;
    if (!pa || !pb) throw platform::Exception("ExchangeOperands: an operand has no parent");
    const bool aWasLeft = pa->Left == A;
    const bool bWasLeft = pb->Left == B;
    if (bWasLeft)
        pb->SetLeft(A);
    else
        pb->SetRight(A);
    if (aWasLeft)
        pa->SetLeft(B);
    else
        pa->SetRight(B);
}

int32_t CombineScanKinds(int32_t A, int32_t B) {
    return A == B ? A : 1;
}

int32_t CombineContainsScanKinds(int32_t A, bool AIsContains, int32_t B, bool BIsContains) {
    if (A == B) return A;
    if ((A == 2 && AIsContains) || (B == 2 && BIsContains)) return 1;
    return 0;
}

void ReverseComparisons(TBVXExprToken* Tree) {
    if (!Tree) return;
    if (Tree->Kind == K::tkBinaryOperator) {
        if (IsComparisonOperatorCode(Tree->Code)) {
            Tree->ReverseComparison();
            return;
        }
        ReverseComparisons(Tree->Left);
        ReverseComparisons(Tree->Right);
    } else if (Tree->Kind == K::tkUnaryOperator) {
        ReverseComparisons(Tree->Left);
    }
}

TBVXExprToken* EliminateNot(TBVXExprToken* Node, bool Negate) {
    if (!Node) return nullptr;
    if (Node->Kind == K::tkBinaryOperator &&
        (IsCode(Node, O::opAnd) || IsCode(Node, O::opOr) || IsComparisonOperatorCode(Node->Code))) {
        if (IsCode(Node, O::opAnd) || IsCode(Node, O::opOr)) {
            Node->SetLeft(EliminateNot(Node->Left, Negate));
            Node->SetRight(EliminateNot(Node->Right, Negate));
        }
        if (Negate) Node->NegateOperator();
        return Node;
    }
    if (Node->Kind == K::tkExtendedOperator) {
        if (Negate) Node->NegateExtendedOperator();
        return Node;
    }
    if (Node->Kind == K::tkUnaryOperator && IsCode(Node, O::opNot) && Node->Left) {
        TBVXExprToken* r = EliminateNot(Node->Left, !Negate);
        r->Parent = Node->Parent;
        Node->Left = nullptr;
        FreeExprTree(Node);
        return r;
    }
    if (!Negate) return Node;
    // No negated form: keep the negation as a NOT above the node.
    auto notToken = std::make_unique<TBVXExprToken>();
    notToken->Kind = K::tkUnaryOperator;
    notToken->Code = CodeByte(O::opNot);
    notToken->SetDataType(static_cast<int32_t>(DATATYPE_BOOLEAN));
    notToken->CopyPosition(*Node);
    TBVXExprToken* parent = Node->Parent;
    notToken->SetLeft(Node);
    notToken->Parent = parent;
    return notToken.release();
}

bool HasColumnReference(const TBVXExprToken* Tree) {
    return WalkHas(Tree, [](const TBVXExprToken* n) { return n->Kind == K::tkColumnReference; });
}

bool HasSelectColumnReference(const TBVXExprToken* Tree) {
    return WalkHas(Tree,
                   [](const TBVXExprToken* n) { return n->Kind == K::tkSelectColumnReference; });
}

bool HasQuery(const TBVXExprToken* Tree) {
    return WalkHas(Tree, [](const TBVXExprToken* n) { return n->Kind == K::tkQuery; });
}

bool HasCorrelatedQuery(const TBVXExprToken* Tree) {
    return WalkHas(Tree, [](const TBVXExprToken* n) {
        return n->Kind == K::tkQuery && n->Code == CodeByte(ClauseCode::ccCorrelatedSubquery);
    });
}

bool HasAggregateFunction(const TBVXExprToken* Tree) {
    return WalkHas(Tree, [](const TBVXExprToken* n) {
        return n->Kind == K::tkFunctionCall && IsAggregateFunctionCode(n->Code);
    });
}

bool HasUserFunctionCall(const TBVXExprToken* Tree) {
    return WalkHas(Tree, [](const TBVXExprToken* n) {
        return n->Kind == K::tkFunctionCall && n->Code == CodeByte(SQLFunctionCode::fcUserFunction);
    });
}

bool HasOuterColumnReference(const TBVXExprToken* Tree) {
    return WalkHas(Tree, [](const TBVXExprToken* n) {
        if (n->Kind != K::tkColumnReference) return false;
        TBVXExprToken* q = n->FindEnclosingQuery();
        return q && ItemAt(FromList(q), kFirstItem) != n->Reference;
    });
}

bool HasInputParameterReference(const TBVXExprToken* Tree) {
    return SearchInputParameters(Tree);
}

bool IsColumnReferenceRow(const TBVXExprToken* Node) {
    if (!Node) return false;
    if (Node->Kind == K::tkColumnReference) return true;
    if (Node->Kind != K::tkRowValue) return false;
    for (int32_t i = 0; i < Node->Count; ++i)
        if (!Node->Items[i] || Node->Items[i]->Kind != K::tkColumnReference) return false;
    return true;
}

TBVXExprToken* NextColumnReference(TBVXExprToken* Tree, const TBVXExprToken* After) {
    return WalkFind(Tree, [After](const TBVXExprToken* n) {
        if (n->Kind != K::tkColumnReference) return false;
        if (!After) return true;
        return After->Line < n->Line || (After->Line == n->Line && After->Column < n->Column);
    });
}

bool ReferencesTable(const TBVXExprToken* Tree, const TBVXExprToken* Table) {
    if (!Tree) return false;
    switch (Tree->Kind) {
        case K::tkBinaryOperator:
            if (IsCode(Tree, O::opAnd) || IsCode(Tree, O::opOr))
                return ReferencesTable(Tree->Left, Table) || ReferencesTable(Tree->Right, Table);
            if (IsComparisonOperatorCode(Tree->Code))
                return AnyColumnReferencesTable(Tree->Left, Table) ||
                       AnyColumnReferencesTable(Tree->Right, Table);
            return false;
        case K::tkExtendedOperator:
        case K::tkFunctionCall:
        case K::tkRowValue:
            for (int32_t i = 0; i < Tree->Count; ++i)
                if (AnyColumnReferencesTable(Tree->Items[i], Table)) return true;
            return false;
        case K::tkUnaryOperator:
            return ReferencesTable(Tree->Left, Table);
        default:
            return false;
    }
}

bool ItemsReferenceTable(const TBVXExprToken* Node, const TBVXExprToken* Table) {
    if (!Node) return false;
    for (int32_t i = 0; i < Node->Count; ++i)
        if (ReferencesTable(Node->Items[i], Table)) return true;
    return false;
}

bool MixesTableColumns(const TBVXExprToken* Tree) {
    // One pass from the leaves up: each subtree answers the distinct tables
    // its column references are bound to, and a node mixes when two of its
    // operands bring different tables of one query. Walking each operand
    // again at every node of a long chain would take time square to it.
    std::vector<const TBVXExprToken*> tables;
    return MixedTables(Tree, tables);
}

// ---- TBVXExpr ----

TBVXExpr::~TBVXExpr() {
    try {
        TBVXExpr::ClearTree();
    } catch (...) {
        // Nothing leaves a destructor.
    }
}

void TBVXExpr::GetDescription(std::string& Text) {
    Text = "expression";
}

bool TBVXExpr::OwnsTree() {
    return true;
}

void TBVXExpr::RaiseError(const std::string&, int32_t, int32_t) {}

void TBVXExpr::SetTree(TBVXExprToken* Root) {
    // The copy is made before the old tree goes, so Root may lie inside it.
    TBVXExprToken* next = OwnsTree() ? CopyExprTree(Root) : Root;
    try {
        ClearTree();
    } catch (...) {
        if (OwnsTree()) FreeExprTree(next);
        throw;
    }
    Tree = next;
}

int32_t TBVXExpr::MemorySize() {
    int32_t size = static_cast<int32_t>(sizeof(TBVXExpr));
    if (OwnsTree() && Tree) size += Tree->MemorySize();
    return size;
}

void TBVXExpr::ClearTree() {
    if (OwnsTree())
        FreeExprTree(Tree);
    else
        Tree = nullptr;
}

void TBVXExpr::Assign(TBVXExpr& Other) {
    SetTree(Other.Tree);
}

bool TBVXExpr::Equals(TBVXExpr& Other) {
    return ExprTreesEqual(Tree, Other.Tree);
}

void TBVXExpr::SaveToStream(TBVXMemoryStream&) {}

void TBVXExpr::LoadFromStream(TBVXMemoryStream&) {}

}  // namespace dbengine
