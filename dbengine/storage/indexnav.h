// The index navigator: walks one index of a table in key order through the
// B+ tree of the index file, finds keys and sequence numbers, and adds and
// removes keys with page splits, merges and root changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dbengine/foundation/navigator.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexpage.h"

namespace dbengine {

class TBVXIndex;
class TBVXIndexBuilder;

// TBVXIndexLevel: the page held at one depth of a descent and a key on it.
//
// Ownership: owns Key; Page is a pinned cached page (or nullptr), borrowed.
class TBVXIndexLevel : public platform::TObject {
  public:
    explicit TBVXIndexLevel(TBVXIndex* AIndex);

    TBVXIndexPage* Page = nullptr;
    std::unique_ptr<TBVXIndexKey> Key;

    // The key goes onto the page's first entry.
    void SetPage(TBVXIndexPage* APage);
};

// TBVXIndexNavigator: one index of a table in key order. Rows are known by
// their row numbers (the pointers of the leaves): GetRowID and the RowID of
// IsRowAccepted carry row numbers.
//
// Between calls it holds no cached page: the current position lives in a
// private copy of the current leaf. Each operation first makes its index the
// index file's current one, pins only the pages of one root-to-leaf path (and
// a neighbour), and releases them when it ends, also when it fails.
// Ownership: IndexFile is borrowed; the private leaf, keys, levels and key
// values are owned.
// Threading: the owning cursor's or table manager's thread.
// Failures: the index file's; RemoveKey raises 601 "The index %s is missing
// a required key" for an absent key outside a text index. A move that meets
// a changed table returns with Retry set; the owner positions again.
class TBVXIndexNavigator : public TBVXNavigator {
  public:
    TBVXIndexNavigator(TBVXIndexManager* AIndexFile, int32_t AIndexNumber);
    ~TBVXIndexNavigator() override;

    // ---- fields ----
    TBVXIndexManager* IndexFile = nullptr;  // not owned
    int32_t IndexNumber = 0;
    std::unique_ptr<TBVXIndexPage> CurrentLeaf;  // never in the cache
    std::unique_ptr<TBVXIndexKey> PositionKey;   // on CurrentLeaf
    std::unique_ptr<TBVXIndexKey> ScratchKey;    // on CurrentLeaf
    std::unique_ptr<TBVXIndexLevel> NeighbourLevel;
    // Made by the first key change (nullptr until then).
    std::unique_ptr<TBVXIndexLevel> NewRootLevel;
    std::unique_ptr<TBVXIndexLevel> SplitLevel;
    std::unique_ptr<TBVXIndexLevel> MergeLevel;
    int32_t Depth = 0;  // levels in use
    std::vector<std::unique_ptr<TBVXIndexLevel>> Levels;
    std::unique_ptr<TBVXContainedIndexKeyValues> KeyValues;
    // While set, keys given to AddKey and RemoveKey come in key order: each
    // tries the leaf the key before it went to first, where a descent would
    // end (see AddToKeptLeaf and RemoveFromKeptLeaf).
    bool KeysInOrder = false;
    // Pages a descent reads in one run from a page below the root that the
    // cache lacks (1: that page alone): a walk that descends to keys in
    // rising order (the selected walk) meets the leaves that follow next.
    int32_t DescentReadAhead = 1;
    // Pages a forward step reads in one run from a next leaf that the cache
    // lacks and that follows the current one in the file.
    static constexpr int32_t kLeafRunReadAhead = 8;

    // ---- navigator slots ----
    int32_t GetRowCount() override;  // the index's external key count
    // ClearPosition: the private leaf reset, its key on the first entry.
    void ClearCurrentRow() override;
    // The current key against the key range and the key restriction.
    bool IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) override;
    // GetRowNumber: the current entry's pointer; 0 without keys.
    int32_t GetRowID() override;
    // SetToRowNumber: an index has nothing to do (false).
    bool SetToRow(int32_t Row, bool& Restart) override;
    // SetToSequenceNumber: the N-th entry, walked from the nearer end.
    void SetToPosition(int32_t N, bool& Restart) override;
    bool First(bool& Restart) override;
    void Next(bool& Restart) override;
    void Prior(bool& Restart) override;
    bool Last(bool& Restart) override;

    // The row number of the entry Steps entries from the current one
    // (forward or back) within the private leaf; 0 when the leaf ends first.
    int32_t PointerAhead(int32_t Steps, bool Forward);
    // The row numbers of the entries from the current one on (back with
    // !Forward) within the private leaf, at most Most of them, in the
    // walk's order.
    void PointersAhead(int32_t Most, bool Forward, std::vector<int32_t>& Pointers);

    // ---- added virtual operations, in slot order ----
    // The run of entries from the current one in Direction within the
    // private leaf whose row numbers follow one another (1..Maximum).
    virtual int32_t GetReadAheadCount(int32_t Position, int32_t Direction, int32_t Maximum);
    // The first key not below Values (the partial length applies to the last
    // value); -1/0/1 as that key compares with Values.
    virtual int32_t FindRow(TBVXKeyValues& Values, int32_t PartialLength, bool& Retry,
                            bool IgnoreCase);
    // Range hooks of cursor and filter navigators: here neither a range nor
    // a restriction. A comparison answers -1 before, 1 beyond, 0 inside.
    virtual bool HasRange();
    virtual TBVXKeyValues* GetRangeStart();
    virtual TBVXKeyValues* GetRangeEnd();
    virtual int32_t CompareWithRange(TBVXKeyValues& Key);
    virtual bool HasKeyRestriction();
    virtual int32_t CompareWithKeyRestriction(TBVXKeyValues& Key);
    // Inserts Key (with its row ID) pointing at RowNumber.
    virtual void AddKey(TBVXContainedIndexKeyValues& Key, int32_t RowNumber);
    virtual void SelectIndex();
    // Removes the entry of Key (with its row ID).
    virtual void RemoveKey(TBVXContainedIndexKeyValues& Key);
    // Removes the entries Removed holds and adds those Added holds (both
    // sorted builders of this index, whose keys sort as bytes), leaf by
    // leaf: each leaf a run of changes reaches is written once with its
    // entries and the run's merged in key order, then split, merged with
    // the leaf before it or its parent keys renewed as one-by-one changes
    // would; the index ends with the entries the one-by-one changes leave
    // (page boundaries may differ). A change that one-by-one changes would
    // refuse (a missing entry, an entry there already) sends the rest of
    // the changes through RemoveKey and AddKey, which raise their errors.
    // False, nothing done, for an index whose keys do not sort as bytes
    // (a text or primary-key index among them).
    bool ApplySortedChanges(TBVXIndexBuilder& Removed, TBVXIndexBuilder& Added);

    // ---- plain operations ----
    // The entry of KeyValues and its row ID, else its neighbour; -1/0/1 as
    // the current entry compares with it (1 for an empty index).
    int32_t FindKey(TBVXKeyValues& KeyValues, bool& Retry);
    // True when the index is empty or Values lies above its last key (keys
    // added in ascending order): a search for Values finds nothing. False
    // when not so, and also when the last keys were seldom so and this
    // time it was not looked at.
    bool KeyAboveAll(TBVXKeyValues& Values);
    // Whether the entry of KeyValues (with its row ID) points at RowNumber.
    bool KeyExists(TBVXKeyValues& KeyValues, int32_t RowNumber);
    // Estimated sequence numbers of the first and last keys matching Values.
    int32_t GetFirstPosition(TBVXKeyValues& Values, int32_t PartialLength, bool& Retry,
                             bool IgnoreCase);
    int32_t GetLastPosition(TBVXKeyValues& Values, int32_t PartialLength, bool& Retry,
                            bool IgnoreCase);
    // Takes the private leaf of Source (a navigator of the same index) in
    // exchange for its own, onto the entry at KeyNumber and Duplicate, as a
    // descent that ended there leaves the navigator (flags untouched); Source
    // is left with no position and both flags set. The caller vouches that
    // the leaf is the index's page as the file holds it now.
    void TakeLeafOf(TBVXIndexNavigator& Source, int32_t KeyNumber, int32_t Duplicate);
    // The same from a copy of a leaf of this index (made by AssignPage from
    // the page a walk met), which the caller vouches is the page as the file
    // holds it now.
    void TakeLeafCopy(const TBVXIndexPage& Leaf, int32_t KeyNumber, int32_t Duplicate);
    // Releases every page of the descent (after a Retry they are only
    // forgotten: the cache dropped them) and empties the stack.
    void ReleaseLevels(bool AfterRetry);
    // Splits overflowing pages and renews parent keys, deepest level first.
    void Rebalance();

    // ---- parking (a cursor kept between statements) ----
    // Lets go of every page held and forgets the position and every hint
    // about the file's pages (kept leaves, the walk's direction, keys above
    // the last one, keys in order): the next use descends from the root as
    // a new navigator's first does, so pages another writer split, merged or
    // freed meanwhile are never read from a stale copy. The buffers stay.
    void Park();
    // Whether a parked navigator still serves File: the same file, whose
    // index IndexNumber is the definition its leaf and keys were made for.
    bool FitsIndexFile(TBVXIndexManager& File);

    // ---- the leaf walk ----
    // Visits every leaf of the index in key order from the first, without
    // touching the position: Visit gets each leaf that holds entries, pinned,
    // and a key on it at its first entry (values not read yet; ReadValues
    // reads them), which it may move over the leaf's entries (PointerLayout
    // reads their row pointers in one pass), and answers false to end the
    // walk. False when the walk met a changed table (Retry set, nothing
    // held); a leaf link that leads round a loop raises 601 as the step walk
    // does.
    using TLeafVisit = std::function<bool(TBVXIndexPage& Leaf, TBVXIndexKey& Key)>;
    bool WalkLeaves(const TLeafVisit& Visit, bool& Retry);

    // ---- the step within the private leaf ----
    // Onto the entry after the current one on the private leaf, as Next
    // leaves the navigator there when nothing limits the walk: neither a
    // range nor a key restriction, standing on an entry (neither flag set).
    // No page is read and the index file is not asked: the leaf is the copy
    // the last descent or step made, as Next steps on it. False, nothing
    // moved, when not so or at the leaf's last entry (Next then steps onto
    // the next leaf).
    bool StepWithinLeaf();
    // Whether StepWithinLeaf would move: nothing limits the walk and the
    // private leaf holds an entry after the current one.
    bool HasEntryAfter();
    // Next where the private leaf holds an entry after the current one that
    // lies within the range and the key restriction and that IsRowAccepted
    // accepts: Next's Resync stops on that entry at once, so the navigator
    // ends there with neither flag set, the entry's values read, and the
    // entry tested once, as Next leaves it. No page is read. False, the
    // position as it was, when not so: Next then walks on.
    bool NextAcceptedOnLeaf();

  private:
    // Leaves stepped onto since the last descent without turning back
    // (WalkDirection: 1 forward, -1 backward, 0 none yet).
    int32_t LeafSteps = 0;
    int32_t WalkDirection = 0;
    // Keys above the last key of the index met lately: misses in a row (at
    // most 2) and the keys let by since.
    int32_t AppendMisses = 0;
    uint32_t AppendSkips = 0;

    // Leaves that keys went into lately, found by a hash of the key's first
    // value: of a text index the word, of another index (not a primary key)
    // a text or a whole number. The next row's key of a word or value goes
    // after the last entry of its group, mostly on the leaf its last key
    // went to. Made by the first key added; forgotten when the index file's
    // PageGeneration moves.
    struct TKeptLeaf {
        int32_t Page = 0;       // 0: none
        int32_t KeyNumber = 0;  // where the word's key stood: the next search's hint
        uint32_t Tag = 0;       // outside a text index: the hash of the value kept
    };
    static constexpr size_t kKeptLeaves = 256;
    std::unique_ptr<std::array<TKeptLeaf, kKeptLeaves>> KeptLeaves;
    uint32_t KeptLeavesGeneration = 0;
    // The kept leaf of Key's word in a text index; the one kept leaf of
    // keys in order (KeysInOrder) in another, else that of Key's first
    // value (none kept while another value holds its place); nullptr for a
    // primary key and a first value that is NULL or of another kind.
    TKeptLeaf* KeptLeafOf(TBVXKeyValues& Key);
    // The last leaf of the index, where the last descent to its end ended,
    // at the index file's PageGeneration then (0: none). While no page was
    // freed since and it links to no leaf after it, it is still the last
    // leaf: a key above its last entry lies above every key of the index.
    int32_t LastLeaf = 0;
    uint32_t LastLeafGeneration = 0;
    // The remembered last leaf held on a new level of the descent stack, its
    // key on the last entry, when Values lies above that entry (the leaf
    // read without an image); nullptr, nothing held, when not so or when it
    // cannot be told.
    TBVXIndexLevel* HoldLastLeafBelow(TBVXKeyValues& Values);
    // Appends Key to the remembered last leaf when Key lies above its last
    // entry and the leaf has room: there a descent to the end would insert
    // it, changing nothing above the leaf. False, with nothing changed and
    // no page held, when not so. Kept, when given, becomes the leaf and
    // the key's place, as after the descent's insert.
    bool AddToLastLeaf(TBVXContainedIndexKeyValues& Key, int32_t RowNumber, TKeptLeaf* Kept);
    // Kept's page held on a new level of the descent stack, read without an
    // image; nullptr, nothing held, when there is none or it cannot be read.
    TBVXIndexLevel* HoldKeptLeaf(const TKeptLeaf& Kept);
    // Inserts Key into Kept's leaf when that is a leaf with room on which
    // Key lies strictly between the first and the last entries: there a
    // descent would end and the insert would change nothing above the leaf.
    // False, with nothing changed and no page held, when not so.
    bool AddToKeptLeaf(TBVXContainedIndexKeyValues& Key, int32_t RowNumber, TKeptLeaf& Kept);
    // Removes the entry of Key from Kept's leaf when it lies strictly
    // between the leaf's first and last entries and the leaf keeps enough
    // entries not to underflow: the removal changes nothing above the leaf.
    // False, with nothing changed and no page held, when not so.
    bool RemoveFromKeptLeaf(TBVXContainedIndexKeyValues& Key, TKeptLeaf& Kept);

    TBVXIndexLevel& PushLevel();
    // The spare levels of key upkeep, made once.
    void MakeChangeLevels();
    // Root to leaf, Find placing each level's key on its page; LeafResult is
    // Find's answer at the leaf. False on a Retry (the levels forgotten).
    template <class Search>
    bool Descend(Search&& Find, int32_t& LeafResult, bool& Retry);
    // The same, repeated while it meets a changed table (key upkeep).
    template <class Search>
    int32_t DescendForChange(Search&& Find);
    // A pinned page for a change; a table changed under it raises 601.
    TBVXIndexPage* ReadForChange(int32_t Page);
    // Level holds Page, a leaf below the root with keys (else 601).
    void HoldLeaf(TBVXIndexLevel& Level, TBVXIndexPage* Page);
    // Forgets every page held (the cache dropped them) and raises 601.
    [[noreturn]] void RaiseChangedTable();
    // The leaf of the deepest level becomes the private leaf at its key's
    // position; the levels are released.
    void PositionAtLeaf();
    // Onto the first entry of the leaf after the private one; false when
    // there is none or on a Retry.
    bool StepToNextLeaf(bool& Retry);
    // Notes a step from the private leaf onto Page in the direction Forward.
    // A walk in one direction that steps onto more leaves than the file has
    // pages has met a leaf twice (a damaged link leads round a loop): Page
    // raises 601 instead of being walked again.
    void NoteLeafStep(TBVXIndexPage& Page, bool Forward);
    // First (AtStart) and Last.
    bool GoToEnd(bool AtStart, bool& Restart);
    // Next (Forward) and Prior.
    void StepOn(bool Forward, bool& Restart);
    // Retry := false and the index made current; an empty index clears the
    // position with both flags set (false).
    bool StartOn(bool& Retry);
    bool IsEmptyIndex();
    void ClearAtBothEnds();
    // The current key decoded (values and row ID).
    TBVXIndexKey& CurrentKey();
    // The current key against Values (row IDs decide equal keys outside a
    // primary-key index when WithRowID).
    int32_t CompareCurrent(TBVXKeyValues& Values, int32_t PartialLength, bool IgnoreCase,
                           bool WithRowID);
    int32_t EstimatePosition(TBVXKeyValues& Values, int32_t PartialLength, bool& Retry,
                             bool IgnoreCase, bool Last);
    // Whether the search for Values uses the full-key search, and whether
    // it scans pages instead of halving them.
    bool UsesFullSearch(TBVXKeyValues& Values, int32_t PartialLength);
    bool UsesSequentialSearch(TBVXKeyValues& Values, int32_t PartialLength);
    // The descent of a key above the last key of a non-empty index: the last
    // entry of every page, where FindEntry places it, with one comparison at
    // each page. False (no level held) when Values is not above a page's
    // last key, or not tried (see KeyAboveAll).
    bool DescendAboveAll(TBVXKeyValues& Values);
    // The same, OrLast also taking Values where it is the last entry of the
    // index; LeafResult is FindEntry's answer at the leaf (-1 or 0).
    bool DescendToEnd(TBVXKeyValues& Values, bool OrLast, int32_t& LeafResult);
    // The row write under way keeps the images of the pages of the descent
    // (read without them) before they change.
    void KeepLevels();
    // Inserts the first key of Child into the parent level pointing at Child.
    void InsertFirstKeyOf(TBVXIndexLevel& Parent, TBVXIndexPage& Child);
    void RootSplit(TBVXIndexLevel& Level);
    // From the deepest level up: a page that underflows is freed when
    // empty, else given to the leaf before it when that has room (its
    // parent key goes); a root of one child hands the root to it. The levels
    // of freed pages are let go.
    void MendUnderflow();
    // The merged entries of a leaf being rewritten (ApplySortedChanges).
    std::vector<uint8_t> MergedKeys, MergedPointers;
    // Frees a leaf of a chain, linking its neighbours to each other.
    void UnlinkLeaf(TBVXIndexPage& Page);
    void ReleaseSpare(TBVXIndexLevel& Level);
    void ReleaseAll();
    // Runs Body; every page held is released when it fails.
    template <class Body>
    auto Guarded(Body&& Run) -> decltype(Run());
};

}  // namespace dbengine
