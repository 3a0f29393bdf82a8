// Sparse bitmap: tree shape, members and their objects, searches, run lengths
// and combining, with a randomized cross-check against an ordered set.
#include "dbengine/foundation/sparse_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace dbengine {
namespace sparse_bitmap_test {
namespace {

using platform::TObject;

// An object that counts the live instances in a counter of the test.
class TTracked : public TObject {
  public:
    explicit TTracked(int* alive) : FAlive(alive) { ++*FAlive; }
    ~TTracked() override { --*FAlive; }

  private:
    // Not owned. The counter must outlive the object, so tests declare it outside the block that
    // holds the bitmap and read it once the bitmap's destructor has run.
    int* FAlive;
};

// Members in ascending order, walked with FindNextSet.
std::vector<int32_t> Members(const TBVXSparseBitmap& b) {
    std::vector<int32_t> out;
    // FindNextSet moves p to the member it finds, so the loop needs no step of its own. The search
    // looks strictly after p, hence the start at 0 for a first member of 1. Members beyond Size
    // are not listed; tests that want them raise Size first.
    for (int32_t p = 0; b.FindNextSet(p);) out.push_back(p);
    return out;
}

// The positions From..To.
std::vector<int32_t> Positions(int32_t From, int32_t To) {
    std::vector<int32_t> out;
    // Both ends are included. To must be below INT32_MAX, since p has to step past it to end the
    // loop.
    for (int32_t p = From; p <= To; ++p) out.push_back(p);
    return out;
}

// Adds to both counters by a depth-first walk, so the caller sets them to zero first. It follows
// the child pointers and not the bitmap marks, and therefore also counts nodes that are kept while
// empty.
void CountNodes(const TBVXSparseBitmapNode& n, int32_t& inner, int32_t& leaves) {
    if (n.Level == 3) {
        ++leaves;
        return;
    }
    ++inner;
    // Children are numbered from 1, so slot 0 is passed over. ChildCount is the highest slot in
    // use plus one, and slots below it may be null.
    for (int32_t c = 1; c < n.ChildCount; ++c)
        if (n.Children[c]) CountNodes(*n.Children[c], inner, leaves);
}

// The root counts as an inner node, so an empty tree gives 0 leaves.
int32_t LeafCount(const TBVXSparseBitmap& b) {
    int32_t inner = 0, leaves = 0;
    CountNodes(*b.Root, inner, leaves);
    return leaves;
}

// The engine's kind of sparse bitmap (frees nodes, owns objects) of a given Size.
struct TTestBitmap : TBVXSparseBitmap {
    // Size belongs to the base class, so it is assigned in the body and not in the initializer
    // list.
    explicit TTestBitmap(int32_t size) : TBVXSparseBitmap(true, true, 0) { Size = size; }
};

TEST(SparseBitmap, StartsWithAnEmptyRoot) {
    TBVXSparseBitmap b(true, true, 0);
    b.Size = 1000;
    EXPECT_EQ(b.Root->Level, 0);
    EXPECT_EQ(b.Root->Parent, nullptr);
    EXPECT_EQ(b.Root->ChildCount, 0);
    EXPECT_EQ(b.CountSet(), 0);
    int32_t p = 0;
    EXPECT_FALSE(b.FindNextSet(p));
    // One past Size, so that the backward search has the whole of 1..1000 to look through.
    p = 1001;
    EXPECT_FALSE(b.FindPriorSet(p));
    p = 0;
    EXPECT_TRUE(b.FindNextClear(p));
    EXPECT_EQ(p, 1);
    // Run lengths have a floor of 1: with no member next to P the answer is 1 and not 0.
    EXPECT_EQ(b.RunLengthAfter(0, 0), 1);
    EXPECT_EQ(b.RunLengthBefore(10, 0), 1);
}

// A leaf covers 256 positions, a level-2 node 65536 and a level-1 node 8388608, since level 1 uses
// only 128 children. Numbering starts at 1: for 300, (300 - 1) / 256 = 1 gives level-2 child 2,
// and 300 - 256 = 44 is the bit in that leaf.
TEST(SparseBitmap, PositionsLandInTheirNodes) {
    TBVXSparseBitmap b(true, true, 0);
    b.Size = 2147483647;
    b.SetBit(300);  // root child 1, level-1 child 1, level-2 child 2, leaf bit 44
    // This reference is read again after the second SetBit, so it relies on the root staying the
    // same node while its child array grows.
    const TBVXSparseBitmapNode& root = *b.Root;
    ASSERT_TRUE(root.Bitmap.IsSet(1));
    EXPECT_EQ(root.ChildCount, 2);
    // Slots 0 and 1 make a count of 2, while the capacity is a multiple of 32.
    EXPECT_EQ(root.ChildCapacity, 32);
    const TBVXSparseBitmapNode& l1 = *root.Children[1];
    EXPECT_EQ(l1.Level, 1);
    EXPECT_EQ(l1.Parent, &root);
    ASSERT_TRUE(l1.Bitmap.IsSet(1));
    const TBVXSparseBitmapNode& l2 = *l1.Children[1];
    EXPECT_EQ(l2.Level, 2);
    ASSERT_TRUE(l2.Bitmap.IsSet(2));
    EXPECT_EQ(l2.ChildCount, 3);
    const TBVXSparseBitmapNode& leaf = *l2.Children[2];
    EXPECT_EQ(leaf.Level, 3);
    EXPECT_TRUE(leaf.Bitmap.IsSet(44));
    EXPECT_EQ(leaf.Bitmap.CountSet(), 1);

    // The highest position: root child 256, level-1 child 128, level-2 child 256, bit 255.
    b.SetBit(2147483647);
    ASSERT_TRUE(root.Bitmap.IsSet(256));
    // Child 256 needs 257 slots, and the next multiple of 32 is 288.
    EXPECT_EQ(root.ChildCapacity, 288);
    const TBVXSparseBitmapNode& top1 = *root.Children[256];
    ASSERT_TRUE(top1.Bitmap.IsSet(128));
    // Child 128 needs 129 slots, which rounds up to 160.
    EXPECT_EQ(top1.ChildCapacity, 160);
    const TBVXSparseBitmapNode& top2 = *top1.Children[128];
    ASSERT_TRUE(top2.Bitmap.IsSet(256));
    EXPECT_TRUE(top2.Children[256]->Bitmap.IsSet(255));
    EXPECT_TRUE(b.IsSet(2147483647));
    // The neighbour shares the leaf at bit 254, so this shows that a single bit was set.
    EXPECT_FALSE(b.IsSet(2147483646));

    // Positions below 1 are never members.
    b.SetBit(0);
    b.SetBit(-5);
    EXPECT_FALSE(b.IsSet(0));
    EXPECT_FALSE(b.IsSet(-5));
    EXPECT_EQ(b.CountSet(), 2);
}

TEST(SparseBitmap, SearchesCrossLeavesAndSubtrees) {
    TTestBitmap b(20000000);
    // The members sit on edges: 256 ends the first leaf, 257 starts the second, and 8388609 =
    // 8388608 + 1 is the first position under root child 2.
    const std::vector<int32_t> kMembers = {1, 256, 257, 8388609};
    for (int32_t p : kMembers) b.SetBit(p);
    EXPECT_EQ(Members(b), kMembers);
    // The backward search looks strictly below P, so it starts one above the highest member in
    // order to find it.
    int32_t p = 8388610;
    std::vector<int32_t> backwards;
    while (b.FindPriorSet(p)) backwards.push_back(p);
    EXPECT_EQ(backwards, std::vector<int32_t>({8388609, 257, 256, 1}));
    EXPECT_EQ(b.CountSet(), 4);

    // One start position with the expected outcome in each direction. nextAt and priorAt count
    // only when their flag is true.
    struct Case {
        int32_t from;
        bool next;
        int32_t nextAt;
        bool prior;
        int32_t priorAt;
    };
    // 65536 and 8388608 are the last positions of a level-2 node and of a level-1 node, so going
    // on from them means climbing to a higher level. The starts at and beyond Size fail forwards
    // but still find members backwards.
    const Case kCases[] = {
        {-3, true, 1, false, 0},
        {0, true, 1, false, 0},
        {1, true, 256, false, 0},
        {2, true, 256, true, 1},
        {256, true, 257, true, 1},
        {257, true, 8388609, true, 256},
        {65536, true, 8388609, true, 257},
        {8388608, true, 8388609, true, 257},
        {8388609, false, 0, true, 257},
        {19999999, false, 0, true, 8388609},
        {20000000, false, 0, true, 8388609},
        {2147483647, false, 0, true, 8388609},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.from);
        int32_t n = c.from;
        EXPECT_EQ(b.FindNextSet(n), c.next);
        // A failed search must leave P untouched, which is why the start value is expected in that
        // case.
        EXPECT_EQ(n, c.next ? c.nextAt : c.from);
        n = c.from;
        EXPECT_EQ(b.FindPriorSet(n), c.prior);
        EXPECT_EQ(n, c.prior ? c.priorAt : c.from);
    }
}

TEST(SparseBitmap, SizeBoundsTheSearches) {
    TTestBitmap b(1000);
    b.SetBit(10);
    // SetBit stores positions beyond Size too; Size only limits what the searches report.
    b.SetBit(2000);
    int32_t p = 10;
    EXPECT_FALSE(b.FindNextSet(p));  // 2000 lies beyond Size
    p = 1000;
    EXPECT_FALSE(b.FindNextSet(p));  // P >= Size fails at once
    p = 5000;
    // The search passes over the stored member 2000, which lies above Size 1000, and goes on down
    // to 10.
    EXPECT_TRUE(b.FindPriorSet(p));
    EXPECT_EQ(p, 10);
    // The members are still stored, but with Size 0 neither direction may report one.
    b.Size = 0;
    p = 0;
    EXPECT_FALSE(b.FindNextSet(p));
    p = 5000;
    EXPECT_FALSE(b.FindPriorSet(p));
}

TEST(SparseBitmap, ClearingTheLastMemberReleasesTheNodes) {
    TTestBitmap b(100000000);
    b.SetBit(70000);
    b.SetBit(70001);
    b.ClearBit(70001, true);
    // 70000 and 70001 share the leaf of 69889..70144, so the leaf stays as long as one of them is
    // a member.
    EXPECT_EQ(LeafCount(b), 1);
    b.ClearBit(5, true);  // not a member: nothing changes
    EXPECT_EQ(LeafCount(b), 1);
    b.ClearBit(70000, true);
    EXPECT_EQ(b.CountSet(), 0);
    // Removing the last member takes away the leaf and its ancestors up to the root, and the
    // root's child count goes back to 0.
    EXPECT_EQ(b.Root->ChildCount, 0);
    EXPECT_EQ(b.Root->Bitmap.CountSet(), 0);
    EXPECT_EQ(LeafCount(b), 0);
    int32_t p = 0;
    EXPECT_FALSE(b.FindNextSet(p));

    // A sibling keeps the shared parents alive.
    b.SetBit(1);
    // 1 and 300 lie in neighbouring leaves under one level-2 node, so clearing 300 may release its
    // leaf but not the nodes above it.
    b.SetBit(300);
    b.ClearBit(300, true);
    EXPECT_EQ(LeafCount(b), 1);
    EXPECT_EQ(Members(b), std::vector<int32_t>({1}));
}

TEST(SparseBitmap, WithoutFreeNodesEmptyNodesAreKeptButUnmarked) {
    int alive = 0;
    {
        TBVXSparseBitmap b(false, true, 0);
        b.Size = 1000;
        b.SetObject(300, new TTracked(&alive), true);
        b.ClearBit(300, true);
        // The object is freed at once although the node that held it stays.
        EXPECT_EQ(alive, 0);
        // LeafCount follows pointers and still sees the leaf. The searches go by the marks, so the
        // root's bitmap has to be empty for them to skip it.
        EXPECT_EQ(LeafCount(b), 1);
        EXPECT_EQ(b.Root->Bitmap.CountSet(), 0);
        EXPECT_EQ(b.CountSet(), 0);
        int32_t p = 0;
        EXPECT_FALSE(b.FindNextSet(p));
        p = 0;
        EXPECT_TRUE(b.FindNextClear(p));
        EXPECT_EQ(p, 1);
        // The kept nodes are used again.
        b.SetBit(301);
        // 301 falls into the kept leaf of 257..512, so no second leaf appears.
        EXPECT_EQ(LeafCount(b), 1);
        EXPECT_EQ(Members(b), std::vector<int32_t>({301}));
        b.SetAll();
        EXPECT_EQ(b.CountSet(), 1000);
        EXPECT_FALSE(b.Invert());
        EXPECT_EQ(b.CountSet(), 0);
        // 1000 positions take four leaves, the last one covering 769..1024.
        EXPECT_EQ(LeafCount(b), 4);  // cleared, not freed
    }
    EXPECT_EQ(alive, 0);
}

// Every node below N has N as parent, the next level, the tree's flags,
// slot arrays as long as their capacities, objects only at members and a
// marked child for every non-empty child.
void ExpectSoundNodes(const TBVXSparseBitmapNode& n, bool freeNodes, bool ownsObjects) {
    // These checks are EXPECT and not ASSERT, so one bad node does not stop the walk over the
    // others.
    EXPECT_EQ(n.FreeNodes, freeNodes);
    EXPECT_EQ(n.OwnsObjects, ownsObjects);
    EXPECT_EQ(static_cast<int32_t>(n.Children.size()), n.ChildCapacity);
    EXPECT_EQ(static_cast<int32_t>(n.Objects.size()), n.ObjectCapacity);
    // The test runs one way only: an object needs a member, but a member may have no object.
    for (int32_t p = 1; p < n.ObjectCount; ++p)
        if (n.Objects[p]) {
            EXPECT_TRUE(n.Bitmap.IsSet(p)) << p;
        }
    for (int32_t c = 1; c < n.ChildCount; ++c) {
        const TBVXSparseBitmapNode* child = n.Children[c].get();
        if (!child) continue;
        EXPECT_EQ(child->Parent, &n);
        EXPECT_EQ(child->Level, n.Level + 1);
        // With freeNodes false an emptied child stays in its slot without a mark, so the mark can
        // be demanded only of trees that free their nodes.
        if (freeNodes) {
            EXPECT_TRUE(n.Bitmap.IsSet(c)) << c;
        }
        ExpectSoundNodes(*child, freeNodes, ownsObjects);
    }
}

// Nodes one tree lets go serve the next trees of the thread: they carry no
// member, object, level, parent or flag of the tree they came from.
TEST(SparseBitmap, NodesLetGoServeOtherTreesEmpty) {
    int alive = 0;
    // The two lists have no position in common, so a member left behind in a reused node would
    // show up as an extra member. They also reach into different subtrees, so nodes of all levels
    // change hands.
    const std::vector<int32_t> kFirst = {1, 300, 70000, 8388609, 2147483647};
    const std::vector<int32_t> kSecond = {2, 65537, 300000, 9000000};
    // Rounds after the first can be served by nodes the earlier rounds let go, including those of
    // trees that were destroyed.
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TTestBitmap owner(INT32_MAX);
        for (int32_t p : kFirst) owner.SetObject(p, new TTracked(&alive), true);
        EXPECT_EQ(alive, 5);
        // Clearing lets go of the nodes that held five members with objects, just before the next
        // tree starts to take nodes.
        owner.ClearAll();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(owner.CountSet(), 0);

        TBVXSparseBitmap sharing(true, false, 0);
        sharing.Size = INT32_MAX;
        // Lives on the stack, so it must go only into a tree that does not own its objects. It is
        // destroyed before sharing is, but the ClearAll below has dropped the reference by then.
        TTracked shared(&alive);
        for (int32_t p : kSecond) sharing.SetBit(p);
        sharing.SetObject(300000, &shared, true);
        EXPECT_EQ(Members(sharing), kSecond);
        for (int32_t p : kFirst) EXPECT_FALSE(sharing.IsSet(p)) << p;
        TObject* held = nullptr;
        EXPECT_TRUE(sharing.GetObject(2, held));
        // 2 was set without an object. A pointer left in a reused node would come back here.
        EXPECT_EQ(held, nullptr);
        EXPECT_TRUE(sharing.GetObject(300000, held));
        EXPECT_EQ(held, &shared);
        ExpectSoundNodes(*sharing.Root, true, false);

        // A tree that keeps its empty nodes keeps those it took.
        TBVXSparseBitmap keeping(false, true, 0);
        keeping.Size = INT32_MAX;
        sharing.ClearAll();
        EXPECT_EQ(alive, 1) << "an object the tree does not own stays";
        // This tree has the opposite flags, so a taken node that kept its old flags would fail the
        // check that follows.
        keeping.SetBit(70000);
        ExpectSoundNodes(*keeping.Root, false, true);
        keeping.ClearBit(70000, true);
        EXPECT_EQ(LeafCount(keeping), 1);
        EXPECT_EQ(keeping.CountSet(), 0);

        // Assign and combining over trees made of taken nodes.
        owner.Size = INT32_MAX;
        for (int32_t p : kFirst) owner.SetBit(p);
        // Replaces what sharing holds with the members of owner. Combining with that same tree
        // afterwards must then change nothing.
        sharing.Assign(owner);
        EXPECT_EQ(Members(sharing), kFirst);
        sharing.AndWith(owner);
        EXPECT_EQ(Members(sharing), kFirst);
        ExpectSoundNodes(*sharing.Root, true, false);
    }
    EXPECT_EQ(alive, 0);
}

TEST(SparseBitmap, ObjectsFollowTheirMembers) {
    int alive = 0;
    {
        TTestBitmap b(1000);
        TTracked* first = new TTracked(&alive);
        b.SetObject(5, first, false);
        TObject* got = nullptr;
        EXPECT_TRUE(b.GetObject(5, got));
        EXPECT_EQ(got, first);
        // 5 is bit 5 of the first leaf, so slots 0..5 make a count of 6, again with a capacity of
        // 32.
        EXPECT_EQ(b.Root->Children[1]->Children[1]->Children[1]->ObjectCount, 6);
        EXPECT_EQ(b.Root->Children[1]->Children[1]->Children[1]->ObjectCapacity, 32);

        // FreeOld false leaves the old object alive; the caller still holds it.
        TTracked* second = new TTracked(&alive);
        b.SetObject(5, second, false);
        EXPECT_EQ(alive, 2);
        // The bitmap no longer refers to the first object, so the test has to delete it, or alive
        // would stay one too high.
        delete first;
        // FreeOld true frees it.
        b.SetObject(5, new TTracked(&alive), true);
        EXPECT_EQ(alive, 1);
        // Storing the same object again never frees it.
        EXPECT_TRUE(b.GetObject(5, got));
        // FreeOld is true here, but the old and the new object are the same; freeing it would
        // leave the slot with a dangling pointer.
        b.SetObject(5, got, true);
        EXPECT_EQ(alive, 1);

        // A member without an object, and a non-member.
        b.SetBit(6);
        EXPECT_TRUE(b.GetObject(6, got));
        EXPECT_EQ(got, nullptr);
        // A non-member clears what the caller had in got.
        TObject marker;
        // Starting from a pointer that is not null proves that the failed call itself writes the
        // null.
        got = &marker;
        EXPECT_FALSE(b.GetObject(7, got));
        EXPECT_EQ(got, nullptr);

        // FindNextObject gives each member's object.
        TTracked* far = new TTracked(&alive);
        b.SetObject(900, far, true);
        int32_t p = 5;
        // The search starts after 5, so the first answer is 6 with a null object: a member is
        // reported whether or not it has one.
        EXPECT_TRUE(b.FindNextObject(p, got));
        EXPECT_EQ(p, 6);
        EXPECT_EQ(got, nullptr);
        EXPECT_TRUE(b.FindNextObject(p, got));
        EXPECT_EQ(p, 900);
        EXPECT_EQ(got, far);

        // ClearBit frees the object only when asked.
        b.ClearBit(900, false);
        // The objects at 5 and 900 both live on; the one at 900 now belongs to the test, which
        // deletes it next.
        EXPECT_EQ(alive, 2);
        delete far;
        b.ClearBit(5, true);
        EXPECT_EQ(alive, 0);
        // Setting the position again brings no old object back.
        b.SetBit(5);
        EXPECT_TRUE(b.GetObject(5, got));
        EXPECT_EQ(got, nullptr);

        b.SetObject(10, new TTracked(&alive), true);
        b.SetObject(700, new TTracked(&alive), true);
        b.ClearAll();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(b.CountSet(), 0);
        b.SetObject(10, new TTracked(&alive), true);
        // Lies beyond Size 1000. The destructor has to free objects there as well.
        b.SetObject(70000, new TTracked(&alive), true);
    }
    EXPECT_EQ(alive, 0);  // the destructor freed the rest
}

TEST(SparseBitmap, ObjectsNotOwnedAreNeverFreed) {
    int alive = 0;
    // Both objects are on the stack and declared before the bitmap, so they outlive it and
    // deleting either one would be an error.
    TTracked a(&alive), c(&alive);
    {
        TBVXSparseBitmap b(true, false, 0);
        b.Size = 100;
        b.SetObject(1, &a, true);
        b.SetObject(1, &c, true);
        // One object at two positions works only without ownership; an owning tree would free it
        // twice.
        b.SetObject(2, &a, true);
        b.ClearBit(2, true);
        // Removes member 1 together with its object reference, so Invert is covered by the
        // ownership rule too.
        b.Invert();
        b.SetObject(50, &a, true);
        b.ClearAll();
        b.SetObject(3, &a, true);
    }
    EXPECT_EQ(alive, 2);
}

TEST(SparseBitmap, CombiningDropsObjectsOfRemovedMembers) {
    int alive = 0;
    {
        TTestBitmap b(1000);
        TTestBitmap other(1000);
        b.SetObject(10, new TTracked(&alive), true);
        b.SetObject(20, new TTracked(&alive), true);
        b.SetObject(600, new TTracked(&alive), true);
        other.SetBit(10);
        other.SetBit(600);
        EXPECT_TRUE(b.AndWith(other));
        // 20 is missing from other, so its object goes. The objects at 10 and 600 stay with their
        // members although other holds none.
        EXPECT_EQ(alive, 2);
        TObject* got = nullptr;
        EXPECT_TRUE(b.GetObject(10, got));
        EXPECT_NE(got, nullptr);
        b.SetBit(20);
        EXPECT_TRUE(b.GetObject(20, got));
        EXPECT_EQ(got, nullptr);
        // The members 10, 20 and 600 all drop out, and with them the two objects that were left.
        EXPECT_TRUE(b.Invert());
        EXPECT_EQ(alive, 0);
        EXPECT_TRUE(b.GetObject(11, got));
        EXPECT_EQ(got, nullptr);
        // 1000 positions less the three former members.
        EXPECT_EQ(b.CountSet(), 997);
    }
    EXPECT_EQ(alive, 0);
}

// Both calls count the consecutive members next to P without P itself, after it or before it. The
// count stops at the limit and at Size, and is at least 1.
TEST(SparseBitmap, RunLengths) {
    struct Range {
        int32_t from;
        int32_t to;
    };
    struct Case {
        const char* name;
        std::vector<Range> members;
        int32_t size;
        bool after;
        int32_t p;
        int32_t limit;
        // A limit of zero or below means no limit.
        int32_t expected;
    };
    const std::vector<Range> kFull = {{1, 300}};
    const std::vector<Range> kGap = {{1, 10}, {12, 300}};
    const std::vector<Range> kLong = {{100, 70000}};
    // Worked examples: after 255 the run is 256..300, which gives 45. Before 301 with the gap at
    // 11 it is 12..300, which gives 289. From 100 to 70000 there are 69901 members. Before 260
    // with Size 200 the neighbour 259 lies beyond Size, so the answer is 1.
    const Case kCases[] = {
        {"after, whole run", kFull, 1000, true, 0, 1000, 300},
        {"after, limited", kFull, 1000, true, 0, 100, 100},
        {"after, up to the gap", kGap, 1000, true, 0, 1000, 10},
        {"after, past the run", kFull, 1000, true, 300, 1000, 1},
        {"after, next not a member", kGap, 1000, true, 10, 1000, 1},
        {"after, no limit", kFull, 1000, true, 0, 0, 300},
        {"after, negative limit", kFull, 1000, true, 50, -1, 250},
        {"after, stops at Size", kFull, 200, true, 0, 0, 200},
        {"after, P at Size", kFull, 200, true, 200, 0, 1},
        {"after, P beyond Size", kFull, 200, true, 250, 0, 1},
        {"after, from a leaf's last position", kFull, 1000, true, 255, 0, 45},
        {"after, from a leaf's first position", kFull, 1000, true, 256, 0, 44},
        {"after, across many leaves", kLong, 100000, true, 99, 0, 69901},
        {"after, across the subtree edge", kLong, 100000, true, 65000, 2000, 2000},
        {"before, whole run", kFull, 1000, false, 301, 1000, 300},
        {"before, up to the gap", kGap, 1000, false, 301, 1000, 289},
        {"before, limited", kFull, 1000, false, 301, 7, 7},
        {"before, no limit", kFull, 1000, false, 301, 0, 300},
        {"before, P at 1", kFull, 1000, false, 1, 0, 1},
        {"before, P at 0", kFull, 1000, false, 0, 0, 1},
        {"before, previous not a member", kGap, 1000, false, 12, 0, 1},
        {"before, from a leaf's first position", kFull, 1000, false, 257, 0, 256},
        {"before, from a leaf's second position", kFull, 1000, false, 258, 0, 257},
        {"before, across many leaves", kLong, 100000, false, 70001, 0, 69901},
        {"before, across the subtree edge", kLong, 100000, false, 66000, 1000, 1000},
        {"before, from beyond Size", kFull, 200, false, 260, 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new bitmap for each case. SetBit stores the members past Size as well, so the cases
        // with Size 200 show that the count itself stops there.
        TTestBitmap b(c.size);
        for (const Range& r : c.members)
            for (int32_t p = r.from; p <= r.to; ++p) b.SetBit(p);
        const int32_t got =
            c.after ? b.RunLengthAfter(c.p, c.limit) : b.RunLengthBefore(c.p, c.limit);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(SparseBitmap, FindNextClear) {
    TTestBitmap b(1000);
    for (int32_t p = 1; p <= 600; ++p) b.SetBit(p);
    // Leaves 601 as the one gap, so a search from 601 has to step over 602 and land on 603.
    b.SetBit(602);
    struct Case {
        int32_t size;
        int32_t from;
        bool found;
        int32_t at;
    };
    // Only the start is compared with Size. From 499 with Size 500 the search runs through the
    // members beyond Size and answers 601, while a start at Size fails and leaves P as it was.
    const Case kCases[] = {
        {1000, 0, true, 601},
        {1000, 255, true, 601},  // from a leaf's last position, across
                                 // full leaves
        {1000, 256, true, 601},
        {1000, 601, true, 603},
        {1000, 603, true, 604},
        {1000, 999, true, 1000},
        {1000, 1000, false, 0},  // P >= Size
        {500, 0, true, 601},     // all of 1..Size members: the answer exceeds Size
        {500, 499, true, 601},
        {1000, -7, true, 601},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " from " << c.from);
        b.Size = c.size;
        int32_t p = c.from;
        EXPECT_EQ(b.FindNextClear(p), c.found);
        EXPECT_EQ(p, c.found ? c.at : c.from);
    }

    // From the last position of an empty leaf or subtree into a member.
    TTestBitmap edges(1000000);
    edges.SetBit(257);
    edges.SetBit(65537);
    edges.SetBit(65538);
    struct Edge {
        int32_t from;
        int32_t at;
    };
    // 257, 65537 and 65538 are members, so the search goes from 256 to 258 and from 65536 to
    // 65539. The starts 255 and 512 lead into positions that have no leaf, which count as clear.
    const Edge kEdges[] = {{256, 258}, {255, 256}, {65536, 65539}, {512, 513}};
    for (const Edge& e : kEdges) {
        SCOPED_TRACE(e.from);
        int32_t p = e.from;
        EXPECT_TRUE(edges.FindNextClear(p));
        EXPECT_EQ(p, e.at);
    }

    // A whole level-2 subtree full: the search runs on into the next one.
    TTestBitmap wide(200000);
    wide.SetAll();
    // 131073 = 2 * 65536 + 1 is the first position of the third level-2 subtree, so the full
    // subtree of 65537..131072 has to be crossed to reach it.
    wide.ClearBit(131073, true);
    int32_t p = 10;
    EXPECT_TRUE(wide.FindNextClear(p));
    EXPECT_EQ(p, 131073);
    EXPECT_TRUE(wide.FindNextClear(p));
    // With no gap left, the answer is Size + 1.
    EXPECT_EQ(p, 200001);
}

TEST(SparseBitmap, AndWithHonoursSize) {
    TTestBitmap b(100);
    TTestBitmap other(100);
    // Both bitmaps hold members beyond Size 100: 101 in the same leaf, 300 in the next one and
    // 70000 in another subtree.
    for (int32_t p : {5, 50, 99, 100, 101, 300, 70000}) {
        b.SetBit(p);
        other.SetBit(p);
    }
    other.ClearBit(50, true);
    EXPECT_TRUE(b.AndWith(other));
    EXPECT_EQ(b.CountSet(), 3);
    // Raising Size shows that 101, 300 and 70000 were really removed and not just hidden from the
    // searches.
    b.Size = 1000000;
    EXPECT_EQ(Members(b), std::vector<int32_t>({5, 99, 100}));
    EXPECT_EQ(LeafCount(b), 1);

    // Nothing in common: empty, and every node but the root released.
    TTestBitmap none(100);
    none.SetBit(7);
    // The return value tells whether a member is left.
    EXPECT_FALSE(b.AndWith(none));
    EXPECT_EQ(b.CountSet(), 0);
    EXPECT_EQ(b.Root->ChildCount, 0);
}

TEST(SparseBitmap, OrWithHonoursSize) {
    TTestBitmap b(70000);
    TTestBitmap other(5);  // the other's Size plays no part
    b.SetBit(1);
    b.SetBit(69999);
    b.SetBit(70001);    // beyond Size in the same leaf
    b.SetBit(9000000);  // beyond Size in another subtree
    other.SetBit(2);
    other.SetBit(65537);
    other.SetBit(70000);
    other.SetBit(70002);
    EXPECT_TRUE(b.OrWith(other));
    // With the higher Size, members that had only been hidden would appear. 70001 and 9000000 of
    // this tree and 70002 of the other must be gone.
    b.Size = 10000000;
    EXPECT_EQ(Members(b), std::vector<int32_t>({1, 2, 65537, 69999, 70000}));
    EXPECT_EQ(other.CountSet(), 4);  // Other unchanged

    // A leaf only here, holding members beyond Size: cut back to Size.
    TTestBitmap mine(200);
    TTestBitmap theirs(200);
    mine.SetBit(10);
    mine.SetBit(250);
    // Lies beyond the Size of mine, so it must not be taken over.
    theirs.SetBit(300);
    EXPECT_TRUE(mine.OrWith(theirs));
    mine.Size = 1000;
    EXPECT_EQ(Members(mine), std::vector<int32_t>({10}));

    TTestBitmap empty(0);
    // At Size 0 no position is allowed, so combining also removes the members b already had.
    b.Size = 0;
    EXPECT_FALSE(b.OrWith(empty));
    EXPECT_EQ(b.CountSet(), 0);
}

TEST(SparseBitmap, InvertAndSetAllAllocateALeafPer256Positions) {
    struct Case {
        int32_t size;
        int32_t leaves;
    };
    // The number of leaves is Size / 256 rounded up: 100000 / 256 = 390.6 gives 391.
    const Case kCases[] = {{1, 1}, {256, 1}, {257, 2}, {65536, 256}, {65537, 257}, {100000, 391}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.size);
        TTestBitmap b(c.size);
        b.SetAll();
        EXPECT_EQ(b.CountSet(), c.size);
        EXPECT_EQ(LeafCount(b), c.leaves);
        int32_t p = 0;
        EXPECT_TRUE(b.FindNextClear(p));
        EXPECT_EQ(p, c.size + 1);
        // Inverting a full bitmap leaves no member, so it returns false and the leaves are
        // released. The second Invert has to build them again.
        EXPECT_FALSE(b.Invert());
        EXPECT_EQ(LeafCount(b), 0);
        EXPECT_TRUE(b.Invert());
        EXPECT_EQ(b.CountSet(), c.size);
        EXPECT_EQ(LeafCount(b), c.leaves);
    }

    TTestBitmap b(600);
    b.SetBit(3);
    b.SetBit(599);
    b.SetBit(601);  // beyond Size: dropped by Invert
    EXPECT_TRUE(b.Invert());
    // 600 positions less the members 3 and 599. 601 lies beyond Size and does not count.
    EXPECT_EQ(b.CountSet(), 598);
    EXPECT_FALSE(b.IsSet(3));
    EXPECT_FALSE(b.IsSet(599));
    EXPECT_FALSE(b.IsSet(601));
    EXPECT_TRUE(b.IsSet(600));
    b.Size = 0;
    EXPECT_FALSE(b.Invert());
    EXPECT_EQ(b.CountSet(), 0);
}

TEST(SparseBitmap, AssignCopiesTheTree) {
    int alive = 0;
    {
        TTestBitmap source(10000000);
        for (int32_t p : {1, 2, 256, 257, 70000, 9000000}) source.SetBit(p);
        TTestBitmap copy(5);
        // The copy starts with objects and with members far beyond its own Size of 5; Assign has
        // to drop all of them.
        for (int32_t p : {3, 300, 80000, 9500000}) copy.SetObject(p, new TTracked(&alive), true);
        copy.Assign(source);
        EXPECT_EQ(alive, 0);  // the copy's own objects were freed
        EXPECT_EQ(copy.Size, 10000000);
        EXPECT_EQ(Members(copy), Members(source));
        EXPECT_EQ(LeafCount(copy), LeafCount(source));
        // The copy is independent.
        copy.ClearBit(1, true);
        EXPECT_TRUE(source.IsSet(1));
        // Assigning a tree to itself must not clear it first. Five members remain, as 1 was
        // removed from the six copied.
        copy.Assign(copy);
        EXPECT_EQ(copy.CountSet(), 5);

        // Object references go only into a tree that does not own objects.
        TTestBitmap owner(100);
        TTracked* held = new TTracked(&alive);
        owner.SetObject(9, held, true);
        // Borrows the object from owner. It is declared later and therefore destroyed first.
        TBVXSparseBitmap view(true, false, 0);
        view.Assign(owner);
        TObject* got = nullptr;
        EXPECT_TRUE(view.GetObject(9, got));
        EXPECT_EQ(got, held);
        TTestBitmap owningCopy(1);
        // If this copy took the pointer, both trees would free held. It takes the member and
        // leaves the object out.
        owningCopy.Assign(owner);
        EXPECT_TRUE(owningCopy.GetObject(9, got));
        EXPECT_EQ(got, nullptr);
    }
    EXPECT_EQ(alive, 0);
}

// The reference model: members, their objects and Size.
struct TReference {
    // May hold members above size, as the bitmap does; each query applies the bound itself.
    std::set<int32_t> members;
    int32_t size = 0;

    bool Next(int32_t& p) const {
        if (p >= size) return false;
        // upper_bound gives the first member strictly above p, and a negative p counts as 0.
        auto it = members.upper_bound(std::max(p, 0));
        if (it == members.end() || *it > size) return false;
        p = *it;
        return true;
    }
    bool NextClear(int32_t& p) const {
        if (p >= size) return false;
        // Walk the members that follow without a gap.
        int64_t q = int64_t{std::max(p, 0)} + 1;
        for (auto it = members.lower_bound(static_cast<int32_t>(std::min<int64_t>(q, INT32_MAX)));
             it != members.end() && *it == q; ++it)
            ++q;
        // No clear position is left that fits the result type. An answer above size but within
        // that range is valid.
        if (q > INT32_MAX) return false;
        p = static_cast<int32_t>(q);
        return true;
    }
    bool Prior(int32_t& p) const {
        if (p <= 0) return false;
        // A start beyond size is pulled back to size + 1: p 5000 with size 1000 searches below
        // 1001. The sum is 64-bit because size may be INT32_MAX.
        const int32_t before = static_cast<int32_t>(std::min<int64_t>(p, int64_t{size} + 1));
        // lower_bound gives the first member at or above the bound, so the one before it is the
        // largest member below.
        auto it = members.lower_bound(before);
        if (it == members.begin()) return false;
        p = *std::prev(it);
        return true;
    }
    int32_t RunAfter(int32_t p, int32_t limit) const {
        if (p < 0 || p >= size) return 1;
        // Counts the positions from p + 1 to size, so p 0 with size 200 gives at most 200. The
        // limit can only lower this.
        int32_t bound = size - p;
        if (limit > 0) bound = std::min(bound, limit);
        int32_t count = 0;
        // If p + 1 is no member, find returns end, the loop does not run, and the floor of 1 below
        // applies.
        for (auto it = members.find(p + 1);
             it != members.end() && count < bound && *it == p + count + 1; ++it)
            ++count;
        return std::max(count, 1);
    }
    int32_t RunBefore(int32_t p, int32_t limit) const {
        // The run has to begin at p - 1, so if that position is below 1 or beyond size there is
        // nothing to count.
        if (p <= 1 || p - 1 > size) return 1;
        int32_t bound = p - 1;
        if (limit > 0) bound = std::min(bound, limit);
        int32_t count = 0;
        auto it = members.find(p - 1);
        if (it == members.end()) return 1;
        // A reverse iterator points at the element before its base, so the base is one past p - 1
        // for the walk to start at p - 1 itself.
        for (auto back = std::make_reverse_iterator(std::next(it));
             back != members.rend() && count < bound && *back == p - count - 1; ++back)
            ++count;
        return std::max(count, 1);
    }
    // Models what OrWith does to the members the tree already had.
    void KeepWithinSize() { members.erase(members.upper_bound(size), members.end()); }
};

// Both ends are included.
struct TWindow {
    int32_t from;
    int32_t to;
};

struct TRandomConfig {
    const char* name;
    std::vector<TWindow> windows;  // where members are picked
    int32_t size;
    bool invert;  // Invert and SetAll touch every position up to Size
    bool freeNodes;
};

// Sparse bitmap against an ordered set over random operations, with objects
// on some members; positions cluster around leaf and subtree edges.
// A probe walking positions in turn answers as IsSet across leaves, gaps of
// whole leaves, changes of the tree between its questions (a leaf freed and
// its node taken by another tree, members added where no leaf was), another
// bitmap, and a new bitmap made where the last one was.
TEST(SparseBitmap, ProbeAnswersAsIsSet) {
    // Walks from -1 to last + 1, up and then down, so each leaf edge is crossed in both directions
    // and the positions outside the range are asked as well. A failed ASSERT leaves only this
    // lambda, not the test.
    auto walkBoth = [](TBVXSparseBitmapProbe& probe, const TBVXSparseBitmap& b, int32_t last) {
        for (int32_t p = -1; p <= last + 1; ++p) ASSERT_EQ(probe.IsSet(b, p), b.IsSet(p)) << p;
        for (int32_t p = last + 1; p >= -1; --p) ASSERT_EQ(probe.IsSet(b, p), b.IsSet(p)) << p;
    };
    // One probe serves the whole test, so whatever it remembers from one question is still there
    // at the next.
    TBVXSparseBitmapProbe probe;
    // The optional lets the bitmap be destroyed and built again in the same storage further down.
    std::optional<TTestBitmap> b(std::in_place, 3000);
    for (int32_t p : {1, 2, 255, 256, 257, 700, 1800, 1801, 2999}) b->SetBit(p);
    walkBoth(probe, *b, 3000);

    // The leaf of 1..256 freed while the probe holds it, its node taken by
    // another tree; then members where the probe saw no leaf.
    ASSERT_TRUE(probe.IsSet(*b, 2));
    for (int32_t p : {1, 2, 255, 256}) b->ClearBit(p, true);
    TTestBitmap taker(3000);
    taker.SetBit(100);
    // 100 is a member of taker only. A probe that still read the node it held before would say yes
    // if taker now uses that node.
    EXPECT_FALSE(probe.IsSet(*b, 100));
    EXPECT_FALSE(probe.IsSet(*b, 2));
    EXPECT_TRUE(probe.IsSet(taker, 100));
    // No leaf covers 769..1024 at this point. The SetBit that follows creates one, so an answer of
    // no leaf must not be remembered past it.
    EXPECT_FALSE(probe.IsSet(*b, 1000));
    b->SetBit(1000);
    EXPECT_TRUE(probe.IsSet(*b, 1000));
    walkBoth(probe, *b, 3000);

    // Combining, clearing and copying change the answers the probe gives.
    TTestBitmap other(3000);
    other.SetBit(700);
    // Brings the probe onto the leaf of 1800 just before AndWith removes that member.
    ASSERT_TRUE(probe.IsSet(*b, 1800));
    b->AndWith(other);
    EXPECT_FALSE(probe.IsSet(*b, 1800));
    walkBoth(probe, *b, 3000);
    b->Invert();
    walkBoth(probe, *b, 3000);
    b->ClearAll();
    walkBoth(probe, *b, 3000);
    b->SetAll();
    walkBoth(probe, *b, 3000);
    b->Assign(other);
    walkBoth(probe, *b, 3000);

    // A new bitmap in the old one's place.
    ASSERT_TRUE(probe.IsSet(*b, 700));
    b.reset();
    b.emplace(3000);
    // The address is the same as before, so the probe cannot tell the bitmaps apart by address
    // alone.
    EXPECT_FALSE(probe.IsSet(*b, 700));
    b->SetBit(5);
    walkBoth(probe, *b, 3000);
}

// Point operations on positions side by side (a transaction's row locks
// taken, kept and given back row after row) reach their leaf without a
// descent while no node went; every answer stays that of an ordered set:
// leaves emptied and filled again (freed, or kept unmarked), members of one
// leaf given back but its last, objects replaced and dropped, and the
// searches that go through the inner nodes' bits.
TEST(SparseBitmap, PointOperationsSideBySideAnswerAsTheSet) {
    for (const bool freeNodes : {true, false}) {
        SCOPED_TRACE(freeNodes ? "nodes freed" : "nodes kept");
        int alive = 0;
        {
            TBVXSparseBitmap b(freeNodes, true, 0);
            b.Size = 5000;
            std::set<int32_t> ref;
            // Compares three views: IsSet for 0..5001, the walk with FindNextSet, and CountSet.
            // IsSet alone would not show a wrong mark in an inner node.
            auto check = [&](const char* what) {
                for (int32_t p = 0; p <= 5001; ++p)
                    ASSERT_EQ(b.IsSet(p), ref.count(p) == 1) << what << " " << p;
                std::vector<int32_t> found;
                for (int32_t p = 0; b.FindNextSet(p);) found.push_back(p);
                ASSERT_EQ(found, std::vector<int32_t>(ref.begin(), ref.end())) << what;
                ASSERT_EQ(b.CountSet(), static_cast<int32_t>(ref.size())) << what;
            };
            // Rows locked one after another, each asked first.
            for (int32_t p = 1; p <= 3000; ++p) {
                // Asking first means the leaf is sometimes found missing right before SetBit
                // creates it, as happens at 257.
                ASSERT_FALSE(b.IsSet(p));
                b.SetBit(p);
                ref.insert(p);
            }
            check("filled");
            // Every other row given back, then the rest of the leaf of 257..512.
            for (int32_t p = 2; p <= 3000; p += 2) {
                b.ClearBit(p, true);
                ref.erase(p);
            }
            check("halved");
            // The even positions are already clear, so this also clears positions that are not
            // members. The leaf empties at 511, the last odd one.
            for (int32_t p = 257; p <= 512; ++p) {
                b.ClearBit(p, true);
                ref.erase(p);
            }
            check("leaf emptied");
            // The emptied leaf filled again, asked before each member goes in.
            for (int32_t p = 300; p <= 310; ++p) {
                EXPECT_FALSE(b.IsSet(p));
                b.SetBit(p);
                ref.insert(p);
            }
            check("leaf filled again");
            // Objects on members of one leaf: replaced, dropped, the last
            // member's leaf let go with its object.
            for (int32_t p = 4001; p <= 4010; ++p) {
                b.SetObject(p, new TTracked(&alive), true);
                ref.insert(p);
            }
            b.SetObject(4005, new TTracked(&alive), true);
            // Eleven objects were created and the one replaced at 4005 was freed.
            EXPECT_EQ(alive, 10);
            for (int32_t p = 4001; p <= 4010; ++p) {
                TObject* got = nullptr;
                ASSERT_TRUE(b.GetObject(p, got));
                EXPECT_NE(got, nullptr);
                b.ClearBit(p, true);
                ref.erase(p);
                EXPECT_FALSE(b.GetObject(p, got));
            }
            EXPECT_EQ(alive, 0);
            check("objects gone");
            // A leaf held between structural changes answers anew after them.
            ASSERT_TRUE(b.IsSet(1));
            b.ClearAll();
            ref.clear();
            check("cleared");
            b.SetBit(1);
            ref.insert(1);
            TBVXSparseBitmap other(freeNodes, false, 0);
            other.Size = 5000;
            other.SetBit(2);
            // Asked right before AndWith, which removes 1 because other holds only 2.
            ASSERT_TRUE(b.IsSet(1));
            b.AndWith(other);
            ref.clear();
            check("and");
            b.OrWith(other);
            ref.insert(2);
            check("or");
            b.Assign(other);
            check("assigned");
        }
        EXPECT_EQ(alive, 0);
    }
}

TEST(SparseBitmap, CopyBitsAnswersAsIsSet) {
    struct Case {
        const char* name;
        std::vector<int32_t> members;
        int32_t size;
    };
    const Case kCases[] = {
        {"empty", {}, 1000},
        {"size 0", {1, 5}, 0},
        {"leaf ends and word ends", {1, 63, 64, 65, 128, 255, 256, 257, 512, 513}, 600},
        {"members above Size left out", {10, 70, 700, 900}, 700},
        {"across level-2 and level-1 nodes", {3, 65536, 65537, 131073, 8388608, 8388609}, 8388700},
        {"Size within a word", {1, 99, 100}, 99},
        {"Size within a leaf's second word", {64, 65, 100, 126, 127, 128, 129}, 127},
        {"a whole leaf and the next one's first", Positions(1, 257), 300},
        {"every position of two leaves, Size before the end", Positions(1, 512), 448},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TTestBitmap b(c.size);
        for (int32_t p : c.members) b.SetBit(p);    // SetBit does not look at Size
        std::vector<uint64_t> words{~uint64_t{0}};  // replaced whole
        b.CopyBits(words);
        // Size / 64 rounded up: 600 gives 10 words, and Size 0 gives none.
        ASSERT_EQ(words.size(), (static_cast<size_t>(c.size) + 63) / 64);
        // Goes to the end of the last word and not only to Size, so the bits past Size must be
        // zero. With Size 99 there are two words, and 100..128 are checked too.
        for (int32_t p = 1; p <= static_cast<int32_t>(words.size()) * 64; ++p) {
            // Position p is bit (p - 1) % 64 of word (p - 1) / 64, so 64 is the top bit of word 0
            // and 65 is bit 0 of word 1.
            const bool bit = (words[static_cast<size_t>(p - 1) / 64] >> ((p - 1) % 64)) & 1;
            ASSERT_EQ(bit, p <= c.size && b.IsSet(p)) << p;
        }
    }
    // A random tree of many leaves, against IsSet.
    std::mt19937 random(7);
    TTestBitmap b(300000);
    for (int32_t i = 0; i < 5000; ++i) b.SetBit(static_cast<int32_t>(random() % 300000) + 1);
    std::vector<uint64_t> words;
    b.CopyBits(words);
    for (int32_t p = 1; p <= 300000; ++p)
        ASSERT_EQ((words[static_cast<size_t>(p - 1) / 64] >> ((p - 1) % 64)) & 1,
                  b.IsSet(p) ? 1u : 0u)
            << p;
}

// SetBits gives the members, nodes and probe answers of SetBit one position
// at a time: runs within a leaf, across leaves and subtrees, out of order,
// repeated, and positions outside what the tree covers.
TEST(SparseBitmap, SetBitsAsSetBitOneByOne) {
    std::mt19937 random(11);
    // Starts with the special cases: 0 and -5, which must be ignored, a repeated 2, steps
    // backwards, leaf and subtree edges, and the highest position.
    std::vector<int32_t> positions = {0,   -5,    1,     2, 256,     257,
                                      255, 65536, 65537, 2, 8388609, INT_MAX};
    for (int32_t i = 0; i < 3000; ++i) {
        const int32_t from = static_cast<int32_t>(random() % 400000) + 1;
        // Up to 20 positions within 600 of a common start, unsorted and possibly repeated, so a
        // batch jumps between neighbouring leaves.
        for (int32_t n = static_cast<int32_t>(random() % 20); n >= 0; --n)
            positions.push_back(from + static_cast<int32_t>(random() % 600));
    }
    TTestBitmap one(INT_MAX);
    TTestBitmap batched(INT_MAX);
    for (int32_t p : positions) one.SetBit(p);
    TBVXSparseBitmapProbe probe;
    // Lets the probe see the empty tree first, so a remembered answer would be wrong after the
    // batch.
    ASSERT_FALSE(probe.IsSet(batched, 2));
    // A count of 0 must add nothing, even with a valid pointer.
    batched.SetBits(positions.data(), 0);
    batched.SetBits(positions.data(), static_cast<int32_t>(positions.size()));
    EXPECT_TRUE(probe.IsSet(batched, 2));  // the stamp moved
    EXPECT_EQ(Members(batched), Members(one));
    EXPECT_EQ(LeafCount(batched), LeafCount(one));
}

TEST(SparseBitmap, RandomOperationsMatchAnOrderedSet) {
    const TRandomConfig kConfigs[] = {
        {"dense small range", {{1, 1200}, {65000, 66100}}, 66000, true, true},
        {"dense small range, nodes kept", {{1, 700}, {65300, 65800}}, 65700, true, false},
        {"sparse wide range",
         {{1, 700},
          {65280, 65800},
          {8388300, 8388900},
          {16777000, 16777500},
          {2147483000, 2147483647}},
         2147483647,
         false,
         true},
    };
    // One generator runs through all the configurations, so one more or one fewer draw anywhere
    // changes every later operation.
    std::mt19937 rng(77123);
    for (const TRandomConfig& config : kConfigs) {
        SCOPED_TRACE(config.name);
        int alive = 0;
        {
            TBVXSparseBitmap b(config.freeNodes, true, 0);
            TBVXSparseBitmap other(config.freeNodes, false, 0);
            TReference ref, oref;
            // The object expected at each position. b owns the objects; these pointers are only
            // compared and never followed, as b may have freed them.
            std::map<int32_t, TObject*> objects;
            b.Size = ref.size = other.Size = oref.size = config.size;

            auto pick = [&]() -> int32_t {
                const TWindow& w = config.windows[rng() % config.windows.size()];
                return w.from +
                       static_cast<int32_t>(rng() % static_cast<uint32_t>(w.to - w.from + 1));
            };
            auto probe = [&]() -> int32_t {
                // A quarter of the probes fall on -1..1, a quarter on size - 1 or size, and half
                // next to a picked position. 2147483647 - 1 + 2 would exceed 32 bits, so the sum
                // is 64-bit and clamped.
                switch (rng() % 4) {
                    case 0:
                        return static_cast<int32_t>(rng() % 3) - 1;
                    case 1:
                        return ref.size - 1 + static_cast<int32_t>(rng() % 2);
                    default:
                        return static_cast<int32_t>(
                            std::min<int64_t>(int64_t{pick()} - 1 + rng() % 3, INT32_MAX));
                }
            };
            // Objects of positions that stopped being members are gone.
            auto syncObjects = [&] {
                for (auto it = objects.begin(); it != objects.end();)
                    it = ref.members.count(it->first) ? std::next(it) : objects.erase(it);
            };
            auto fillRange = [&](TBVXSparseBitmap& bm, TReference& r) {
                const int32_t from = pick();
                const int32_t length = static_cast<int32_t>(rng() % 600);
                // The loop variable is 64-bit so that it can step past 2147483647 and end.
                for (int64_t p = from; p <= std::min<int64_t>(int64_t{from} + length, 2147483647);
                     ++p) {
                    bm.SetBit(static_cast<int32_t>(p));
                    r.members.insert(static_cast<int32_t>(p));
                }
            };

            // Kept across steps and switched between the two trees, as a
            // cursor's probe sees its bitmap change between its walks.
            TBVXSparseBitmapProbe walker;
            for (int step = 0; step < 2500; ++step) {
                const int32_t p = pick();
                // The limits in the chain are cumulative: op below 30 sets a bit, 30..37 stores an
                // object, and so on. An op of 85..87 whose extra condition fails falls through to
                // the branch that moves Size.
                const uint32_t op = rng() % 100;
                if (op < 30) {
                    // Setting a position that is already a member keeps its object, so the objects
                    // map is left alone.
                    b.SetBit(p);
                    ref.members.insert(p);
                } else if (op < 38) {
                    TObject* obj = new TTracked(&alive);
                    b.SetObject(p, obj, true);
                    ref.members.insert(p);
                    objects[p] = obj;
                } else if (op < 55) {
                    b.ClearBit(p, true);
                    ref.members.erase(p);
                    objects.erase(p);
                } else if (op < 58) {
                    fillRange(b, ref);
                } else if (op < 70) {
                    other.SetBit(p);
                    oref.members.insert(p);
                } else if (op < 76) {
                    other.ClearBit(p, false);
                    oref.members.erase(p);
                } else if (op < 78) {
                    fillRange(other, oref);
                } else if (op < 81) {
                    const bool any = b.AndWith(other);
                    std::set<int32_t> both;
                    // AndWith also removes members beyond Size, even those held by both trees.
                    for (int32_t m : ref.members)
                        if (m <= ref.size && oref.members.count(m)) both.insert(m);
                    ref.members.swap(both);
                    syncObjects();
                    ASSERT_EQ(any, !ref.members.empty()) << "and, step " << step;
                } else if (op < 85) {
                    const bool any = b.OrWith(other);
                    ref.KeepWithinSize();
                    for (int32_t m : oref.members)
                        if (m <= ref.size) ref.members.insert(m);
                    // Members cut off at Size lose their objects, while the others keep theirs.
                    syncObjects();
                    ASSERT_EQ(any, !ref.members.empty()) << "or, step " << step;
                } else if (op < 87 && config.invert && rng() % 2 == 0) {
                    const bool any = b.Invert();
                    std::set<int32_t> flipped;
                    auto it = ref.members.begin();
                    for (int32_t m = 1; m <= ref.size; ++m) {
                        while (it != ref.members.end() && *it < m) ++it;
                        // Both walks run upwards, so one pass is enough, and the end hint keeps
                        // each insert cheap.
                        if (it == ref.members.end() || *it != m) flipped.insert(flipped.end(), m);
                    }
                    ref.members.swap(flipped);
                    syncObjects();
                    ASSERT_EQ(any, !ref.members.empty()) << "invert, step " << step;
                } else if (op < 88 && config.invert && rng() % 2 == 0) {
                    b.SetAll();
                    ref.members.clear();
                    for (int32_t m = 1; m <= ref.size; ++m)
                        ref.members.insert(ref.members.end(), m);
                    // Members within Size keep their objects through SetAll; only those beyond
                    // Size lose theirs.
                    syncObjects();
                } else if (op < 89) {
                    // Size moves within the windows; members beyond it stay until combined.
                    b.Size = ref.size = std::max(1, pick());
                } else if (op < 90) {
                    // This copy owns its objects as b does, so it must come out without the
                    // pointers, or its destructor would free objects b still holds.
                    TBVXSparseBitmap copy(true, true, 0);
                    copy.Assign(b);
                    ASSERT_EQ(copy.Size, b.Size);
                    ASSERT_EQ(copy.CountSet(), b.CountSet());
                    // Members beyond Size are copied too; raising Size lets the walk list them for
                    // the comparison.
                    copy.Size = 2147483647;
                    std::vector<int32_t> all(ref.members.begin(), ref.members.end());
                    ASSERT_EQ(Members(copy), all) << "assign, step " << step;
                } else if (op < 91 && ref.members.size() < 400) {
                    b.ClearAll();
                    ref.members.clear();
                    objects.clear();
                }

                // Every query from a few probe positions.
                ASSERT_EQ(b.CountSet(), static_cast<int32_t>(ref.members.size()))
                    << "step " << step;
                for (int k = 0; k < 4; ++k) {
                    const int32_t from = probe();
                    // Runs from -20 to 379, so it also covers zero and negative values, which mean
                    // no limit.
                    const int32_t limit = static_cast<int32_t>(rng() % 400) - 20;
                    SCOPED_TRACE(::testing::Message()
                                 << "step " << step << " from " << from << " limit " << limit
                                 << " size " << ref.size);
                    // Both start equal and are compared after each call, which also checks that a
                    // failed search leaves P alone.
                    int32_t got = from, want = from;
                    ASSERT_EQ(b.FindNextSet(got), ref.Next(want));
                    ASSERT_EQ(got, want);
                    got = want = from;
                    ASSERT_EQ(b.FindPriorSet(got), ref.Prior(want));
                    ASSERT_EQ(got, want);
                    got = want = from;
                    ASSERT_EQ(b.FindNextClear(got), ref.NextClear(want));
                    ASSERT_EQ(got, want);
                    ASSERT_EQ(b.RunLengthAfter(from, limit), ref.RunAfter(from, limit));
                    ASSERT_EQ(b.RunLengthBefore(from, limit), ref.RunBefore(from, limit));
                    const bool member = ref.members.count(from) > 0;
                    ASSERT_EQ(b.IsSet(from), member);
                    for (int64_t at = int64_t{from} - 1; at <= int64_t{from} + 1; ++at) {
                        if (at < INT32_MIN || at > INT32_MAX) continue;
                        const auto near = static_cast<int32_t>(at);
                        ASSERT_EQ(walker.IsSet(b, near), ref.members.count(near) > 0) << near;
                    }
                    ASSERT_EQ(walker.IsSet(other, from), oref.members.count(from) > 0);
                    TObject* obj = nullptr;
                    ASSERT_EQ(b.GetObject(from, obj), member);
                    auto held = objects.find(from);
                    ASSERT_EQ(obj, held == objects.end() ? nullptr : held->second);
                }
                // Catches an object that is leaked or freed too early in the very step where it
                // happens.
                ASSERT_EQ(alive, static_cast<int>(objects.size())) << "step " << step;
            }
            // A full walk in both directions.
            b.Size = ref.size = 2147483647;
            std::vector<int32_t> all(ref.members.begin(), ref.members.end());
            EXPECT_EQ(Members(b), all);
            std::vector<int32_t> down;
            for (int32_t p = 2147483647; b.FindPriorSet(p);) down.push_back(p);
            // FindPriorSet looks strictly below P and no start above 2147483647 exists, so this
            // walk cannot reach the top position. It is added from the reference.
            if (ref.members.count(2147483647)) down.insert(down.begin(), 2147483647);
            std::reverse(down.begin(), down.end());
            EXPECT_EQ(down, all);
        }
        EXPECT_EQ(alive, 0);
    }
}

}  // namespace
}  // namespace sparse_bitmap_test
}  // namespace dbengine
