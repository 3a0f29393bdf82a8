// Sparse set of row numbers with an optional object per member: a four-level
// radix tree of 256-way nodes whose memory grows with the members.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dbengine/foundation/bitmap.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXSparseBitmapNode;

using TBVXSparseBitmapNodes = std::vector<std::unique_ptr<TBVXSparseBitmapNode>>;
using TBVXSparseBitmapObjects = std::vector<platform::TObject*>;

// One node of the tree. Level 0 is the root, level 3 a leaf of 256 positions;
// the child spans per level are 8,388,608 / 65,536 / 256 / 1.
//
// Inner node: bit c of Bitmap is set when child c holds members; slot c of
// Children holds child c (owned; slot 0 stays empty). Leaf: bit p is set when
// position p is a member; slot p of Objects holds its object or nullptr, and a
// slot of a non-member is always nullptr. The slot arrays grow in steps of 32.
//
// The fields are readable by anyone; only the tree's own operations change them.
class TBVXSparseBitmapNode : public platform::TObject {
  public:
    TBVXSparseBitmapNode(TBVXSparseBitmapNode* Parent, int32_t Level, bool FreeNodes,
                         bool OwnsObjects);
    // Frees the children, and the objects when OwnsObjects.
    ~TBVXSparseBitmapNode() override;

    TBVXSparseBitmapNode(const TBVXSparseBitmapNode&) = delete;
    TBVXSparseBitmapNode& operator=(const TBVXSparseBitmapNode&) = delete;

    int32_t Level;
    TBVXBitmap Bitmap;             // 256 bits
    TBVXSparseBitmapNode* Parent;  // nullptr for the root
    bool FreeNodes;                // a child that becomes empty is freed, else cleared and kept
    bool OwnsObjects;              // the leaf frees its objects when replaced, cleared or freed
    TBVXSparseBitmapNodes Children;
    int32_t ChildCount = 0;     // one more than the highest child slot used
    int32_t ChildCapacity = 0;  // length of Children, a multiple of 32
    TBVXSparseBitmapObjects Objects;
    int32_t ObjectCount = 0;     // one more than the highest object slot used
    int32_t ObjectCapacity = 0;  // length of Objects, a multiple of 32
};

// Positions 1..2,147,483,647. Size is the highest position that counts: the
// owner sets it (for example to a table's row count) before searching or
// combining. Searches, run lengths and combining look at positions 1..Size only;
// positions outside what the root covers, and positions below 1, are never
// members.
//
// Ownership: the bitmap owns its tree; with OwnsObjects the leaves free the
// objects they hold when these are replaced (as the caller asks), cleared or
// the tree dies. Nothing raises. Not thread-safe: the owner serialises access.
class TBVXSparseBitmap : public platform::TObject {
  public:
    // The engine passes FreeNodes true, OwnsObjects true and Level 0.
    TBVXSparseBitmap(bool FreeNodes, bool OwnsObjects, int32_t Level);
    ~TBVXSparseBitmap() override;

    TBVXSparseBitmap(const TBVXSparseBitmap&) = delete;
    TBVXSparseBitmap& operator=(const TBVXSparseBitmap&) = delete;

    bool IsSet(int32_t P) const;
    // true when P is a member; Obj is then its object (nullptr when none), else nullptr.
    bool GetObject(int32_t P, platform::TObject*& Obj) const;

    // Makes P a member, creating the nodes on the way.
    void SetBit(int32_t P);
    // SetBit of each of the Count positions at Positions: those of one leaf
    // in turn find it once.
    void SetBits(const int32_t* Positions, int32_t Count);
    // Makes P a member holding Obj. The object held before is freed first when
    // FreeOld and the tree owns its objects (never when it is Obj itself).
    void SetObject(int32_t P, platform::TObject* Obj, bool FreeOld);
    // Removes P; its object is freed when FreeObject and the tree owns its
    // objects, else only forgotten. Nodes left empty are released.
    void ClearBit(int32_t P, bool FreeObject);

    // Number of members.
    int32_t CountSet() const;
    // The members 1..Size as plain bits, for a walk that tests many
    // positions: member p sets bit (p - 1) mod 64 of word (p - 1) / 64;
    // Words becomes (Size + 63) / 64 words long.
    void CopyBits(std::vector<uint64_t>& Words) const;

    // The first member after P, up to Size; false at once when P >= Size.
    bool FindNextSet(int32_t& P) const;
    bool FindNextObject(int32_t& P, platform::TObject*& Obj) const;
    // The first non-member after P; false at once when P >= Size. The answer
    // exceeds Size when every position from P + 1 to Size is a member: callers
    // compare it with their bound.
    bool FindNextClear(int32_t& P) const;
    // The last member before P (looking no higher than Size); false when P <= 0.
    bool FindPriorSet(int32_t& P) const;

    // The number of members P + 1, P + 2, ... (up to Size) that follow P without
    // a gap, at most Limit when Limit > 0; 1 when P >= Size or P + 1 is not a
    // member.
    int32_t RunLengthAfter(int32_t P, int32_t Limit) const;
    // The mirror image: members P - 1, P - 2, ... down to 1; 1 when P <= 0 or
    // P - 1 is not a member.
    int32_t RunLengthBefore(int32_t P, int32_t Limit) const;

    // Intersection / union with Other within 1..Size (members above Size are
    // dropped); true when members remain.
    bool AndWith(const TBVXSparseBitmap& Other);
    bool OrWith(const TBVXSparseBitmap& Other);
    // Members become non-members and back within 1..Size; true when members
    // remain. Allocates a leaf for every 256 positions up to Size.
    bool Invert();
    // Removes every member (objects freed when owned).
    void ClearAll();
    // Makes 1..Size members.
    void SetAll();
    // Copies Size and the whole tree. Object references are shared, so they are
    // copied only into a tree that does not own its objects.
    void Assign(const TBVXSparseBitmap& Other);

    int32_t Size = 0;
    std::unique_ptr<TBVXSparseBitmapNode> Root;

    // Different for every bitmap made and changed by every operation that
    // changes members or nodes: a probe's kept leaf holds while it stays.
    uint64_t GetStamp() const { return Stamp; }

  private:
    uint64_t Stamp = 0;
    // The leaf of the last 256 positions a point operation reached (block
    // (P - 1) >> 8) while no node was let go since: a walk over rows side by
    // side (a transaction's row locks) descends the tree once a leaf.
    mutable const TBVXSparseBitmapNode* KeptLeaf = nullptr;
    mutable int32_t KeptBlock = -1;
    // The kept leaf of P, or nullptr; R := P's slot in it.
    const TBVXSparseBitmapNode* KeptLeafOf(int32_t P, int32_t& R) const;
    void Keep(const TBVXSparseBitmapNode* Leaf, int32_t P) const;
    // The leaf P is made a member of (R: its slot), kept.
    TBVXSparseBitmapNode& LeafToSet(int32_t P, int32_t& R);
    void ForgetKeptLeaf() { KeptLeaf = nullptr; }
};

// IsSet for a walk that asks positions mostly of the same leaf in turn: the
// leaf (or the lack of one) of the last 256 positions asked is kept while the
// bitmap is the same one with the same stamp, so that only a new leaf costs
// a descent of the tree. The answers are IsSet's. The probe belongs to its
// owner's thread; the bitmap is only read.
class TBVXSparseBitmapProbe {
  public:
    bool IsSet(const TBVXSparseBitmap& Bitmap, int32_t P) {
        // A position of the kept leaf's 256 lies within what the root covers.
        if (&Bitmap == Of && Bitmap.GetStamp() == Stamp && P >= 1 && ((P - 1) >> 8) == Block)
            return Leaf && Leaf->Bitmap.IsSet(((P - 1) & 255) + 1);
        return IsSetOfNewLeaf(Bitmap, P);
    }

  private:
    // IsSet that keeps the leaf of P's 256 positions first.
    bool IsSetOfNewLeaf(const TBVXSparseBitmap& Bitmap, int32_t P);
    const TBVXSparseBitmap* Of = nullptr;
    uint64_t Stamp = 0;
    int32_t Block = -1;
    const TBVXSparseBitmapNode* Leaf = nullptr;
};

}  // namespace dbengine
