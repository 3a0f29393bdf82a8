// Sparse bitmap: point operations down the radix tree, searches that skip
// empty children through the node bitmaps, run lengths, and combining.
#include "dbengine/foundation/sparse_bitmap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>

#include "dbengine/foundation/common.h"

namespace dbengine {

namespace {

using Node = TBVXSparseBitmapNode;
using platform::TObject;

constexpr int32_t kLeafLevel = 3;
constexpr int32_t kFanOut = 256;
constexpr int32_t kSlotStep = 32;

// Positions one child of a node of this level covers (1 at a leaf): the
// positions a node of the level above the child covers, divided by 256.
int64_t ChildSpan(int32_t level) {
    static constexpr int64_t kLevelSpans[] = {2147483648LL, 16777216LL, 65536LL, 256LL};
    return kLevelSpans[level] / kFanOut;
}

// Positions a node of this level covers: a level-1 node uses only the first
// 128 of its child slots.
int64_t Coverage(int32_t level) {
    static constexpr int64_t kNodeSpans[] = {2147483648LL, 8388608LL, 65536LL, 256LL};
    return kNodeSpans[level];
}
int64_t Coverage(const Node& n) {
    return Coverage(n.Level);
}

int32_t ChildrenUsed(int32_t level) {
    return static_cast<int32_t>(Coverage(level) / ChildSpan(level));
}

bool IsLeaf(const Node& n) {
    return n.Level >= kLeafLevel;
}

bool IsEmpty(const Node& n) {
    int32_t c = 0;
    return !n.Bitmap.FindNextSet(c);
}

// Child slot holding relative position Rel >= 1, and the remainder (1..span)
// handed to that child.
// Spans are powers of two: a shift in place of a division.
int32_t Decompose(int64_t rel, int64_t span, int64_t& remainder) {
    const int shift = std::countr_zero(static_cast<uint64_t>(span));
    const int64_t c = ((rel - 1) >> shift) + 1;
    remainder = rel - ((c - 1) << shift);
    return static_cast<int32_t>(c);
}

Node* ChildAt(const Node& n, int32_t c) {
    return c < n.ChildCount ? n.Children[c].get() : nullptr;
}

// Nodes a tree let go, kept emptied (with the room of their slot arrays) for
// the next node any tree of the thread makes: a bitmap cleared and filled
// again for each statement (a key look-up's path of four nodes) then
// allocates nothing. Per thread, as a tree belongs to one thread at a time.
constexpr size_t kSpareNodes = 64;

thread_local bool SpareNodesGone = false;

struct TSpareNodes {
    std::vector<std::unique_ptr<Node>> Nodes;
    ~TSpareNodes() { SpareNodesGone = true; }
};

// The thread's spare nodes; nullptr once the thread's are gone (a tree
// cleared by a destructor that runs after them frees its nodes).
std::vector<std::unique_ptr<Node>>* SpareNodes() {
    if (SpareNodesGone) return nullptr;
    thread_local TSpareNodes spare;
    return &spare.Nodes;
}

// Frees a node and its subtree, keeping emptied nodes as spares while there
// is room.
void LetGo(std::unique_ptr<Node> n) {
    if (!n) return;
    std::vector<std::unique_ptr<Node>>* spare = SpareNodes();
    if (!spare || spare->size() >= kSpareNodes) return;
    for (int32_t c = 1; c < n->ChildCount; ++c) LetGo(std::move(n->Children[c]));
    if (spare->size() >= kSpareNodes) return;
    n->Children.clear();
    n->ChildCount = 0;
    n->ChildCapacity = 0;
    if (n->OwnsObjects)
        for (int32_t p = 1; p < n->ObjectCount; ++p) delete n->Objects[p];
    n->Objects.clear();
    n->ObjectCount = 0;
    n->ObjectCapacity = 0;
    n->Bitmap.ClearAll();
    spare->push_back(std::move(n));
}

// A new empty child node of Parent: a spare when there is one.
std::unique_ptr<Node> MakeNode(Node& parent) {
    std::vector<std::unique_ptr<Node>>* spare = SpareNodes();
    if (!spare || spare->empty())
        return std::make_unique<Node>(&parent, parent.Level + 1, parent.FreeNodes,
                                      parent.OwnsObjects);
    std::unique_ptr<Node> n = std::move(spare->back());
    spare->pop_back();
    n->Level = std::clamp(parent.Level + 1, 0, kLeafLevel);
    n->Parent = &parent;
    n->FreeNodes = parent.FreeNodes;
    n->OwnsObjects = parent.OwnsObjects;
    return n;
}

Node& EnsureChild(Node& n, int32_t c) {
    if (c >= n.ChildCapacity) {
        n.ChildCapacity = RoundUpToMultiple(c + 1, kSlotStep);
        n.Children.resize(static_cast<size_t>(n.ChildCapacity));
    }
    if (!n.Children[c]) n.Children[c] = MakeNode(n);
    n.ChildCount = std::max(n.ChildCount, c + 1);
    return *n.Children[c];
}

void TrimChildCount(Node& n) {
    while (n.ChildCount > 0 && !n.Children[n.ChildCount - 1]) --n.ChildCount;
}

void TrimObjectCount(Node& n) {
    while (n.ObjectCount > 0 && !n.Objects[n.ObjectCount - 1]) --n.ObjectCount;
}

// Empties slot P of a leaf, freeing its object when asked and owned.
void DropObject(Node& leaf, int32_t p, bool freeIt) {
    if (p >= leaf.ObjectCount) return;
    TObject* held = leaf.Objects[p];
    leaf.Objects[p] = nullptr;
    if (freeIt && leaf.OwnsObjects) delete held;
    if (p == leaf.ObjectCount - 1) TrimObjectCount(leaf);
}

// Stores Obj in slot P of a leaf; the object held before is freed when
// FreeOld and owned, unless it is Obj itself.
void StoreObject(Node& leaf, int32_t p, TObject* obj, bool freeOld) {
    if (!obj) {
        DropObject(leaf, p, freeOld);
        return;
    }
    if (p >= leaf.ObjectCapacity) {
        leaf.ObjectCapacity = RoundUpToMultiple(p + 1, kSlotStep);
        leaf.Objects.resize(static_cast<size_t>(leaf.ObjectCapacity), nullptr);
    }
    TObject* old = leaf.Objects[p];
    leaf.Objects[p] = obj;
    leaf.ObjectCount = std::max(leaf.ObjectCount, p + 1);
    if (old && old != obj && freeOld && leaf.OwnsObjects) delete old;
}

// Frees (when owned) and forgets every object of a node.
void DropAllObjects(Node& n) {
    for (int32_t p = n.ObjectCount - 1; p >= 1; --p) DropObject(n, p, true);
    n.ObjectCount = 0;
}

// After a word operation on a leaf: positions that stopped being members
// lose their objects, so that a later SetBit cannot bring a stale one back.
void SweepObjects(Node& leaf) {
    for (int32_t p = leaf.ObjectCount - 1; p >= 1; --p)
        if (leaf.Objects[p] && !leaf.Bitmap.IsSet(p)) DropObject(leaf, p, true);
}

// Removes every member below N and keeps N.
void ClearNode(Node& n) {
    DropAllObjects(n);
    for (int32_t c = 1; c < n.ChildCount; ++c) {
        if (!n.Children[c]) continue;
        if (n.FreeNodes)
            LetGo(std::move(n.Children[c]));
        else
            ClearNode(*n.Children[c]);
    }
    TrimChildCount(n);
    n.Bitmap.ClearAll();
}

// Child C stops holding members: freed with FreeNodes, else emptied and kept.
void ReleaseChild(Node& n, int32_t c) {
    n.Bitmap.ClearBit(c);
    Node* child = ChildAt(n, c);
    if (!child) return;
    if (n.FreeNodes) {
        LetGo(std::move(n.Children[c]));
        TrimChildCount(n);
    } else {
        ClearNode(*child);
    }
}

// The leaf holding relative position Rel (1..coverage of N), or nullptr when a node
// on the way holds no member there; R becomes the position within the leaf.
const Node* FindLeaf(const Node& root, int64_t rel, int32_t& r) {
    const Node* n = &root;
    while (!IsLeaf(*n)) {
        const int64_t span = ChildSpan(n->Level);
        int64_t rest = 0;
        const int32_t c = Decompose(rel, span, rest);
        if (!n->Bitmap.IsSet(c)) return nullptr;
        n = ChildAt(*n, c);
        if (!n) return nullptr;
        rel = rest;
    }
    r = static_cast<int32_t>(rel);
    return n;
}

// The leaf for relative position Rel, creating nodes and setting bits on the way.
Node& MakeLeaf(Node& root, int64_t rel, int32_t& r) {
    Node* n = &root;
    while (!IsLeaf(*n)) {
        const int64_t span = ChildSpan(n->Level);
        int64_t rest = 0;
        const int32_t c = Decompose(rel, span, rest);
        n->Bitmap.SetBit(c);
        n = &EnsureChild(*n, c);
        rel = rest;
    }
    r = static_cast<int32_t>(rel);
    return *n;
}

// Removes relative position Rel (a member) below N; true when N became empty.
bool ClearIn(Node& n, int64_t rel, bool freeObject) {
    if (IsLeaf(n)) {
        const int32_t r = static_cast<int32_t>(rel);
        DropObject(n, r, freeObject);
        n.Bitmap.ClearBit(r);
        return IsEmpty(n);
    }
    const int64_t span = ChildSpan(n.Level);
    int64_t rest = 0;
    const int32_t c = Decompose(rel, span, rest);
    Node* child = ChildAt(n, c);
    if (!child || !ClearIn(*child, rest, freeObject)) return false;
    ReleaseChild(n, c);
    return IsEmpty(n);
}

int32_t CountIn(const Node& n) {
    if (IsLeaf(n)) return n.Bitmap.CountSet();
    int32_t total = 0;
    int32_t c = 0;
    while (n.Bitmap.FindNextSet(c))
        if (const Node* child = ChildAt(n, c)) total += CountIn(*child);
    return total;
}

// The members of N (whose first position is Base + 1) up to Size into
// Words, a leaf at a time.
void CopyBitsIn(const Node& n, int64_t base, int64_t size, uint64_t* words) {
    if (base >= size) return;
    if (IsLeaf(n)) {
        // A leaf starts on a word: its four words are taken whole, those
        // beyond Size cut off.
        for (int32_t k = 0; k < 4; ++k) {
            const int64_t low = base + int64_t{k} * 64;  // positions low + 1 .. low + 64
            if (low >= size) return;
            const uint64_t high = n.Bitmap.Word(2 * k + 1);
            uint64_t word = high << 32 | n.Bitmap.Word(2 * k);
            if (size - low < 64) word &= (uint64_t{1} << (size - low)) - 1;
            words[low >> 6] |= word;
        }
        return;
    }
    const int64_t span = ChildSpan(n.Level);
    int32_t c = 0;
    while (n.Bitmap.FindNextSet(c))
        if (const Node* child = ChildAt(n, c))
            CopyBitsIn(*child, base + (c - 1) * span, size, words);
}

// The first member after Rel within N (Rel 0 stands before the first
// position); Found is relative to N. Obj, when given, receives its object,
// and Leaf the leaf it was found in.
bool NextIn(const Node& n, int64_t rel, int64_t& found, TObject** obj, const Node** leaf) {
    if (IsLeaf(n)) {
        int32_t b = static_cast<int32_t>(rel);
        if (!n.Bitmap.FindNextSet(b)) return false;
        found = b;
        if (obj) *obj = b < n.ObjectCount ? n.Objects[b] : nullptr;
        *leaf = &n;
        return true;
    }
    const int64_t span = ChildSpan(n.Level);
    int32_t c = 1;
    int64_t rest = 0;
    if (rel > 0) c = Decompose(rel, span, rest);
    if (n.Bitmap.IsSet(c)) {
        const Node* child = ChildAt(n, c);
        if (child && NextIn(*child, rest, found, obj, leaf)) {
            found += span * (c - 1);
            return true;
        }
    }
    while (n.Bitmap.FindNextSet(c)) {
        const Node* child = ChildAt(n, c);
        if (child && NextIn(*child, 0, found, obj, leaf)) {
            found += span * (c - 1);
            return true;
        }
    }
    return false;
}

// The last member before Rel within N (Rel 0 stands after the last position).
bool PriorIn(const Node& n, int64_t rel, int64_t& found) {
    if (IsLeaf(n)) {
        int32_t b = rel == 0 ? kFanOut + 1 : static_cast<int32_t>(rel);
        if (!n.Bitmap.FindPriorSet(b)) return false;
        found = b;
        return true;
    }
    const int64_t span = ChildSpan(n.Level);
    int32_t c = kFanOut;
    int64_t rest = 0;
    if (rel > 0) c = Decompose(rel, span, rest);
    if (n.Bitmap.IsSet(c)) {
        const Node* child = ChildAt(n, c);
        if (child && PriorIn(*child, rest, found)) {
            found += span * (c - 1);
            return true;
        }
    }
    while (n.Bitmap.FindPriorSet(c)) {
        const Node* child = ChildAt(n, c);
        if (child && PriorIn(*child, 0, found)) {
            found += span * (c - 1);
            return true;
        }
    }
    return false;
}

// The first non-member after Rel within N; false when every later position
// of N is a member. A child without members answers at once; a full one sends
// the search on to the next child.
bool NextClearIn(const Node& n, int64_t rel, int64_t& found) {
    if (IsLeaf(n)) {
        int32_t b = static_cast<int32_t>(rel);
        if (!n.Bitmap.FindNextClear(b)) return false;
        found = b;
        return true;
    }
    const int64_t span = ChildSpan(n.Level);
    int32_t c = 1;
    int64_t rest = 0;
    if (rel > 0) c = Decompose(rel, span, rest);
    if (rest == span) {  // Rel is the last position of child c: start after it
        ++c;
        rest = 0;
    }
    for (const int32_t used = ChildrenUsed(n.Level); c <= used; ++c, rest = 0) {
        const Node* child = n.Bitmap.IsSet(c) ? ChildAt(n, c) : nullptr;
        if (!child) {
            found = span * (c - 1) + rest + 1;
            return true;
        }
        if (NextClearIn(*child, rest, found)) {
            found += span * (c - 1);
            return true;
        }
    }
    return false;
}

enum class TCombineOp : int32_t { And = 0, Or = 1, Invert = 2, SetAll = 3 };

// The next child slot after C set in either bitmap (Other may be nullptr).
bool NextInEither(const Node& n, const Node* other, int32_t& c) {
    int32_t mine = c;
    int32_t theirs = c;
    const bool hasMine = n.Bitmap.FindNextSet(mine);
    const bool hasTheirs = other && other->Bitmap.FindNextSet(theirs);
    if (!hasMine && !hasTheirs) return false;
    c = !hasTheirs ? mine : !hasMine ? theirs : std::min(mine, theirs);
    return true;
}

// Combines N with Other (the node of the other tree at the same place, nullptr
// when it has none) over N's first Keep positions (Keep >= 1); everything
// beyond Keep is dropped. true when N keeps members.
bool CombineIn(Node& n, const Node* other, int64_t keep, TCombineOp op) {
    if (IsLeaf(n)) {
        // Sizing the bitmap down for the operation clears the bits beyond Keep.
        n.Bitmap.SetSize(static_cast<int32_t>(keep));
        switch (op) {
            case TCombineOp::And:
                if (other)
                    n.Bitmap.AndWith(other->Bitmap);
                else
                    n.Bitmap.ClearAll();
                break;
            case TCombineOp::Or:
                if (other) n.Bitmap.OrWith(other->Bitmap);
                break;
            case TCombineOp::Invert:
                n.Bitmap.Invert();
                break;
            case TCombineOp::SetAll:
                n.Bitmap.SetAll();
                break;
        }
        n.Bitmap.SetSize(kFanOut);
        SweepObjects(n);
        return !IsEmpty(n);
    }

    const int64_t span = ChildSpan(n.Level);
    int64_t keepLast = 0;
    const int32_t last = Decompose(keep, span, keepLast);
    auto keepOf = [&](int32_t c) { return c < last ? span : keepLast; };
    auto otherChild = [&](int32_t c) -> const Node* {
        return other && other->Bitmap.IsSet(c) ? ChildAt(*other, c) : nullptr;
    };

    // Children beyond the one holding the last kept position are dropped.
    for (int32_t c = last; n.Bitmap.FindNextSet(c);) ReleaseChild(n, c);

    switch (op) {
        case TCombineOp::And:
            for (int32_t c = 0; n.Bitmap.FindNextSet(c);) {
                const Node* theirs = otherChild(c);
                Node* mine = ChildAt(n, c);
                if (!theirs || !mine || !CombineIn(*mine, theirs, keepOf(c), op))
                    ReleaseChild(n, c);
            }
            break;
        case TCombineOp::Or:
            for (int32_t c = 0; NextInEither(n, other, c) && c <= last;) {
                const Node* theirs = otherChild(c);
                if (theirs) {
                    n.Bitmap.SetBit(c);
                    if (!CombineIn(EnsureChild(n, c), theirs, keepOf(c), op)) ReleaseChild(n, c);
                } else if (c == last && keepLast < span) {
                    // Only here, and partly beyond the kept range: cut it back.
                    Node* mine = ChildAt(n, c);
                    if (!mine || !CombineIn(*mine, nullptr, keepLast, op)) ReleaseChild(n, c);
                }
            }
            break;
        case TCombineOp::Invert:
        case TCombineOp::SetAll:
            for (int32_t c = 1; c <= last; ++c) {
                n.Bitmap.SetBit(c);
                if (!CombineIn(EnsureChild(n, c), nullptr, keepOf(c), op)) ReleaseChild(n, c);
            }
            break;
    }
    return !IsEmpty(n);
}

// Makes N a copy of Other: level, bitmap, children; object references are
// taken over only when N does not own objects (shared objects would be freed
// twice otherwise).
void AssignIn(Node& n, const Node& other) {
    n.Level = other.Level;
    n.Bitmap.Assign(other.Bitmap);
    if (IsLeaf(n)) {
        for (int32_t c = 1; c < n.ChildCount; ++c) n.Children[c].reset();
        n.ChildCount = 0;
        const bool share = !n.OwnsObjects;
        const int32_t slots = std::max(n.ObjectCount, share ? other.ObjectCount : 0);
        for (int32_t p = slots - 1; p >= 1; --p) {
            TObject* theirs = share && p < other.ObjectCount ? other.Objects[p] : nullptr;
            StoreObject(n, p, theirs, true);
        }
        return;
    }
    DropAllObjects(n);
    const int32_t slots = std::max(n.ChildCount, other.ChildCount);
    for (int32_t c = 1; c < slots; ++c) {
        if (const Node* theirs = ChildAt(other, c)) {
            AssignIn(EnsureChild(n, c), *theirs);
        } else if (Node* mine = ChildAt(n, c)) {
            if (n.FreeNodes)
                LetGo(std::move(n.Children[c]));
            else
                ClearNode(*mine);
        }
    }
    TrimChildCount(n);
}

}  // namespace

TBVXSparseBitmapNode::TBVXSparseBitmapNode(TBVXSparseBitmapNode* parent, int32_t level,
                                           bool freeNodes, bool ownsObjects)
    : Level(std::clamp(level, 0, kLeafLevel)),
      Parent(parent),
      FreeNodes(freeNodes),
      OwnsObjects(ownsObjects) {
    Bitmap.SetSize(kFanOut);
}

TBVXSparseBitmapNode::~TBVXSparseBitmapNode() {
    if (OwnsObjects)
        for (int32_t p = 1; p < ObjectCount; ++p) delete Objects[p];
}

TBVXSparseBitmap::TBVXSparseBitmap(bool freeNodes, bool ownsObjects, int32_t level)
    : Root(std::make_unique<TBVXSparseBitmapNode>(nullptr, level, freeNodes, ownsObjects)) {
    // Every bitmap made gets stamps of its own in the high half; its changes
    // count in the low half.
    static std::atomic<uint64_t> made{0};
    Stamp = made.fetch_add(uint64_t{1} << 32, std::memory_order_relaxed) + (uint64_t{1} << 32);
}

TBVXSparseBitmap::~TBVXSparseBitmap() = default;

const Node* TBVXSparseBitmap::KeptLeafOf(int32_t p, int32_t& r) const {
    if (!KeptLeaf || (p - 1) >> 8 != KeptBlock) return nullptr;
    r = ((p - 1) & (kFanOut - 1)) + 1;
    return KeptLeaf;
}

void TBVXSparseBitmap::Keep(const Node* leaf, int32_t p) const {
    KeptLeaf = leaf;
    KeptBlock = (p - 1) >> 8;
}

bool TBVXSparseBitmap::IsSet(int32_t p) const {
    if (p < 1 || p > Coverage(*Root)) return false;
    int32_t r = 0;
    const Node* leaf = KeptLeafOf(p, r);
    if (!leaf) {
        leaf = FindLeaf(*Root, p, r);
        if (leaf) Keep(leaf, p);
    }
    return leaf && leaf->Bitmap.IsSet(r);
}

bool TBVXSparseBitmap::GetObject(int32_t p, platform::TObject*& obj) const {
    obj = nullptr;
    if (p < 1 || p > Coverage(*Root)) return false;
    int32_t r = 0;
    const Node* leaf = KeptLeafOf(p, r);
    if (!leaf) {
        leaf = FindLeaf(*Root, p, r);
        if (leaf) Keep(leaf, p);
    }
    if (!leaf || !leaf->Bitmap.IsSet(r)) return false;
    if (r < leaf->ObjectCount) obj = leaf->Objects[r];
    return true;
}

// The leaf that P goes into: the kept one while it has members (its bits
// are set on the way down to it; an emptied leaf a tree of FreeNodes false
// keeps has them cleared), else made down the tree.
Node& TBVXSparseBitmap::LeafToSet(int32_t p, int32_t& r) {
    if (const Node* kept = KeptLeafOf(p, r); kept && !IsEmpty(*kept))
        return const_cast<Node&>(*kept);
    Node& leaf = MakeLeaf(*Root, p, r);
    Keep(&leaf, p);
    return leaf;
}

void TBVXSparseBitmap::SetBit(int32_t p) {
    ++Stamp;
    if (p < 1 || p > Coverage(*Root)) return;
    int32_t r = 0;
    LeafToSet(p, r).Bitmap.SetBit(r);
}

void TBVXSparseBitmap::SetBits(const int32_t* Positions, int32_t Count) {
    ++Stamp;
    const int64_t coverage = Coverage(*Root);
    Node* leaf = nullptr;
    int32_t block = -1;
    for (int32_t i = 0; i < Count; ++i) {
        const int32_t p = Positions[i];
        if (p < 1 || p > coverage) continue;
        if (((p - 1) >> 8) != block || !leaf) {
            int32_t r = 0;
            leaf = &MakeLeaf(*Root, p, r);
            block = (p - 1) >> 8;
        }
        leaf->Bitmap.SetBit(((p - 1) & (kFanOut - 1)) + 1);
    }
}

void TBVXSparseBitmap::SetObject(int32_t p, platform::TObject* obj, bool freeOld) {
    ++Stamp;
    if (p < 1 || p > Coverage(*Root)) return;
    int32_t r = 0;
    Node& leaf = LeafToSet(p, r);
    leaf.Bitmap.SetBit(r);
    StoreObject(leaf, r, obj, freeOld);
}

void TBVXSparseBitmap::ClearBit(int32_t p, bool freeObject) {
    ++Stamp;
    if (!IsSet(p)) return;
    // A member that is not its leaf's last goes from the kept leaf (IsSet
    // kept it); the last one empties the leaf, which may let nodes go.
    int32_t r = 0;
    if (const Node* kept = KeptLeafOf(p, r); kept && kept->Bitmap.CountSet() > 1) {
        Node& leaf = const_cast<Node&>(*kept);
        DropObject(leaf, r, freeObject);
        leaf.Bitmap.ClearBit(r);
        return;
    }
    ForgetKeptLeaf();
    ClearIn(*Root, p, freeObject);
}

int32_t TBVXSparseBitmap::CountSet() const {
    return CountIn(*Root);
}

void TBVXSparseBitmap::CopyBits(std::vector<uint64_t>& Words) const {
    const int32_t size = std::max(Size, 0);
    Words.assign((static_cast<size_t>(size) + 63) / 64, 0);
    if (size > 0) CopyBitsIn(*Root, 0, std::min<int64_t>(size, Coverage(*Root)), Words.data());
}

bool TBVXSparseBitmap::FindNextSet(int32_t& p) const {
    TObject* obj = nullptr;
    return FindNextObject(p, obj);
}

bool TBVXSparseBitmap::FindNextObject(int32_t& p, platform::TObject*& obj) const {
    obj = nullptr;
    if (p >= Size) return false;
    const int64_t after = std::max(p, 0);
    if (after >= Coverage(*Root)) return false;
    // A walk from member to member finds most of them in the leaf it found
    // the last one in.
    int32_t r = 0;
    if (const Node* kept = KeptLeafOf(static_cast<int32_t>(after) + 1, r)) {
        int32_t b = r - 1;
        if (kept->Bitmap.FindNextSet(b)) {
            const int64_t next = after + (b - (r - 1));
            if (next > Size) return false;
            p = static_cast<int32_t>(next);
            obj = b < kept->ObjectCount ? kept->Objects[b] : nullptr;
            return true;
        }
    }
    int64_t found = 0;
    TObject* held = nullptr;
    const Node* leaf = nullptr;
    if (!NextIn(*Root, after, found, &held, &leaf) || found > Size) return false;
    p = static_cast<int32_t>(found);
    obj = held;
    Keep(leaf, p);
    return true;
}

bool TBVXSparseBitmap::FindNextClear(int32_t& p) const {
    if (p >= Size) return false;
    const int64_t after = std::max(p, 0);
    const int64_t coverage = Coverage(*Root);
    int64_t found = after + 1;  // positions beyond the root are never members
    if (after < coverage && !NextClearIn(*Root, after, found)) found = coverage + 1;
    if (found > INT32_MAX) return false;
    p = static_cast<int32_t>(found);
    return true;
}

bool TBVXSparseBitmap::FindPriorSet(int32_t& p) const {
    if (p <= 0) return false;
    const int64_t before = std::min({int64_t{p}, int64_t{Size} + 1, Coverage(*Root) + 1});
    if (before <= 1) return false;
    int64_t found = 0;
    if (!PriorIn(*Root, before, found)) return false;
    p = static_cast<int32_t>(found);
    return true;
}

int32_t TBVXSparseBitmap::RunLengthAfter(int32_t p, int32_t limit) const {
    if (p < 0 || p >= Size) return 1;
    int32_t bound = static_cast<int32_t>(std::min<int64_t>(int64_t{Size} - p, Coverage(*Root) - p));
    if (limit > 0) bound = std::min(bound, limit);
    int32_t count = 0;
    int64_t at = p;  // the last position walked
    while (count < bound) {
        int32_t r = 0;
        const Node* leaf = KeptLeafOf(static_cast<int32_t>(at + 1), r);
        if (!leaf) {
            leaf = FindLeaf(*Root, at + 1, r);
            if (!leaf) break;
            Keep(leaf, static_cast<int32_t>(at + 1));
        }
        int32_t n = r - 1;
        if (!leaf->Bitmap.AdvanceRun(n, count, bound)) break;
        at += n - (r - 1);
        if (n < kFanOut) break;  // the run ended inside this leaf
    }
    return std::max(count, 1);
}

int32_t TBVXSparseBitmap::RunLengthBefore(int32_t p, int32_t limit) const {
    if (p <= 1 || int64_t{p} - 1 > Size || int64_t{p} - 1 > Coverage(*Root)) return 1;
    int32_t bound = p - 1;
    if (limit > 0) bound = std::min(bound, limit);
    int32_t count = 0;
    int64_t at = p;  // the last position walked
    while (count < bound) {
        int32_t r = 0;
        const Node* leaf = FindLeaf(*Root, at - 1, r);
        if (!leaf) break;
        while (r >= 1 && count < bound && leaf->Bitmap.IsSet(r)) {
            --r;
            --at;
            ++count;
        }
        if (r >= 1) break;  // stopped inside this leaf
    }
    return std::max(count, 1);
}

bool TBVXSparseBitmap::AndWith(const TBVXSparseBitmap& other) {
    ++Stamp;
    ForgetKeptLeaf();
    if (Size <= 0) {
        ClearAll();
        return false;
    }
    const int64_t keep = std::min<int64_t>(Size, Coverage(*Root));
    // With itself, or with a tree of another shape, the members beyond Size are
    // cut first and the rest is tested member by member.
    if (&other == this || other.Root->Level != Root->Level) {
        if (!CombineIn(*Root, nullptr, keep, TCombineOp::Or)) return false;
        if (&other == this) return true;
        for (int32_t p = 0; FindNextSet(p);)
            if (!other.IsSet(p)) ClearBit(p, true);
        int32_t first = 0;
        return FindNextSet(first);
    }
    return CombineIn(*Root, other.Root.get(), keep, TCombineOp::And);
}

bool TBVXSparseBitmap::OrWith(const TBVXSparseBitmap& other) {
    ++Stamp;
    ForgetKeptLeaf();
    if (Size <= 0) {
        ClearAll();
        return false;
    }
    const int64_t keep = std::min<int64_t>(Size, Coverage(*Root));
    if (&other == this || other.Root->Level != Root->Level) {
        bool any = CombineIn(*Root, nullptr, keep, TCombineOp::Or);
        if (&other == this) return any;
        int64_t found = 0;
        const Node* leaf = nullptr;
        for (int64_t p = 0; p < keep && p < Coverage(*other.Root) &&
                            NextIn(*other.Root, p, found, nullptr, &leaf) && found <= keep;
             p = found) {
            SetBit(static_cast<int32_t>(found));
            any = true;
        }
        return any;
    }
    return CombineIn(*Root, other.Root.get(), keep, TCombineOp::Or);
}

bool TBVXSparseBitmap::Invert() {
    ++Stamp;
    ForgetKeptLeaf();
    if (Size <= 0) {
        ClearAll();
        return false;
    }
    return CombineIn(*Root, nullptr, std::min<int64_t>(Size, Coverage(*Root)), TCombineOp::Invert);
}

void TBVXSparseBitmap::ClearAll() {
    ++Stamp;
    ForgetKeptLeaf();
    ClearNode(*Root);
}

void TBVXSparseBitmap::SetAll() {
    ++Stamp;
    ForgetKeptLeaf();
    if (Size <= 0) {
        ClearAll();
        return;
    }
    CombineIn(*Root, nullptr, std::min<int64_t>(Size, Coverage(*Root)), TCombineOp::SetAll);
}

void TBVXSparseBitmap::Assign(const TBVXSparseBitmap& other) {
    ++Stamp;
    ForgetKeptLeaf();
    if (&other == this) return;
    Size = other.Size;
    AssignIn(*Root, *other.Root);
}

bool TBVXSparseBitmapProbe::IsSetOfNewLeaf(const TBVXSparseBitmap& Bitmap, int32_t P) {
    if (P < 1 || P > Coverage(*Bitmap.Root)) return false;
    const int32_t block = (P - 1) >> 8;
    if (&Bitmap != Of || Bitmap.GetStamp() != Stamp || block != Block) {
        int32_t r = 0;
        Leaf = FindLeaf(*Bitmap.Root, P, r);
        Of = &Bitmap;
        Stamp = Bitmap.GetStamp();
        Block = block;
    }
    return Leaf && Leaf->Bitmap.IsSet(((P - 1) & (kFanOut - 1)) + 1);
}

}  // namespace dbengine
