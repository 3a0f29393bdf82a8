// The navigators of a local cursor: the rows file in physical order and each
// index in key order, with the row count, acceptance, key range and key
// restriction answered by the cursor, and a walk of the filter bitmap in
// place of the row blocks while the cursor is filtered.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/rowset.h"

namespace dbengine {

class TBVXFilterIndexNavigator;
class TBVXLocalCursor;

// TBVXCursorRowsetNavigator: the rows file of the cursor's table. Positions
// are row block numbers (1 to the block count).
//
// Unfiltered it walks the blocks as the storage navigator does and refuses
// free blocks (deleted rows); filtered it steps from selected position to
// selected position of the cursor's FilterBitmap, reading ahead only along
// runs of selected positions.
// Ownership: Cursor and the rows file are borrowed. Threading: the cursor's.
// Failures: the rows file's; a fetch that meets a changed table returns at
// once with Retry set.
class TBVXCursorRowsetNavigator : public TBVXRowsetNavigator {
  public:
    TBVXCursorRowsetNavigator(TBVXLocalCursor* ACursor, TBVXRowsetManager* ARowsFile);

    TBVXLocalCursor* Cursor = nullptr;  // not owned

    int32_t GetRowCount() override;  // the cursor's (filtered) row count
    // Refuses a free block; else the cursor's IsRowNumberSelected decides.
    bool IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) override;
    bool First(bool& Restart) override;
    void Next(bool& Restart) override;
    void Prior(bool& Restart) override;
    bool Last(bool& Restart) override;
    int32_t FindRow(TBVXValues& Values, int32_t PartialLength, bool& Retry,
                    bool IgnoreCase) override;
    // Unfiltered: the rows file's read-ahead count; filtered: 1 for direction
    // 0, else the run of selected positions from Position in Direction (1 to
    // Maximum).
    using TBVXRowsetNavigator::GetReadAheadCount;
    int32_t GetReadAheadCount(int32_t Position, int32_t Direction, int32_t Maximum);

  private:
    bool Filtered();
    // Fetches block Position with the read-ahead of the filtered walk, makes
    // it current unless it is free (Used false) and releases it; false on
    // Retry.
    bool VisitSelected(int32_t Position, int32_t Direction, bool& Retry, bool& Used);
    // A forward walk of selected rows that lie apart in a rows file larger
    // than its cache: the selected rows from Position on are read in rising
    // order beside the cache and kept by the rows file
    // (TBVXRowsetManager::KeepRowsRead) for the visits that follow, so that
    // the walk takes the read lock and looks at the file headers once for
    // many rows instead of once a row. False with Retry when the table
    // changed.
    bool KeepSelectedAhead(int32_t Position, bool& Retry);
    std::vector<int32_t> RowsAhead;  // KeepSelectedAhead's row numbers
    // Onto the next (or prior) selected row in use after (before) From;
    // false when there is none or on Retry.
    bool SeekSelected(int32_t From, int32_t Direction, bool& Retry);
    // Next and Prior of the filtered walk.
    void StepSelected(int32_t Direction, bool& Restart);
    // No current row, BOF and EOF set.
    void ClearBoth();
};

// TBVXCursorIndexNavigator: one index of the cursor's table in key order,
// limited to the cursor's range (when it is on the cursor's active index)
// and key restriction, accepting only keys whose row the filters select.
//
// The selected walk: when the steps of a walk on the cursor's active index
// test many keys each (SelectedWalkShare on average over kMeasuredSteps
// steps) and the filtered cursor's selection is small against the keys the
// walk would test, the selected rows' keys are gathered once in index order
// (from the index's leaves; with a range, from their rows and sorted). While
// that selection stays current (the filters not applied again; the table's
// change count, the cursor's row count and the bitmap's size as they were),
// the moves' Resync goes from selected key to selected key (on the current
// leaf, else by a key search) instead of testing every key between them, and
// ends where the inherited walk ends, with the same BOF and EOF; otherwise
// the inherited walk runs.
// A run of selected keys, or a dense selection, keeps the inherited walk.
// Ownership: Cursor and the index file are borrowed; the selected keys are
// owned. Threading: the cursor's.
class TBVXCursorIndexNavigator : public TBVXIndexNavigator {
  public:
    TBVXCursorIndexNavigator(TBVXLocalCursor* ACursor, int32_t AIndexNumber,
                             TBVXIndexManager* AIndexFile);
    ~TBVXCursorIndexNavigator() override;

    TBVXLocalCursor* Cursor = nullptr;  // not owned
    // The keys IsRowAccepted has tested since the navigator was made.
    int64_t KeysTested = 0;
    // The selected walk serves a selection of at most one key in this many
    // of those the walk would test, once steps test as many keys each (a key
    // search per selected row then costs less than testing every key between
    // them); 0 turns it off.
    static constexpr int32_t kSelectedWalkShare = 4;
    int32_t SelectedWalkShare = kSelectedWalkShare;

    int32_t GetRowCount() override;
    bool IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) override;
    bool First(bool& Restart) override;
    void Next(bool& Restart) override;
    void Prior(bool& Restart) override;
    bool Last(bool& Restart) override;
    void Resync(int32_t Direction, bool& Restart) override;
    // Next onto the entry after the current one on the private leaf where
    // Next would stop there at once (NextAcceptedOnLeaf) and would walk
    // every key (not the selected walk, nor turning into it now), counted
    // as that step: the same position, flags and counts. False, nothing
    // changed, when not so.
    bool NextOnLeaf();
    // The steps NextOnLeaf took since the navigator was made.
    int64_t StepsOnLeaf = 0;
    bool HasRange() override;
    TBVXKeyValues* GetRangeStart() override;
    TBVXKeyValues* GetRangeEnd() override;
    // 0 inside (or without a range on this index), -1 before, 1 beyond.
    int32_t CompareWithRange(TBVXKeyValues& Key) override;
    bool HasKeyRestriction() override;
    int32_t CompareWithKeyRestriction(TBVXKeyValues& Key) override;

    // The steps a walk of every key is measured over before it may turn
    // into the selected walk.
    static constexpr int32_t kMeasuredSteps = 8;

    // First from the entry an equality walk of a filter met alone for Row,
    // the cursor's only selected row: on Source's private leaf, taken in
    // exchange for this navigator's, while that still holds the entry (see
    // HoldsFoundEntry); Source keeps no position. It ends where First ends
    // when that entry is accepted (within the range and the restriction):
    // First walks from the range start to the first accepted key, and no
    // other key is selected. False, the position left for First to make
    // anew, when not so.
    bool TakeFoundEntry(TBVXFilterIndexNavigator& Source, int32_t Row);
    // The Firsts TakeFoundEntry served since the navigator was made.
    int64_t FoundEntriesTaken = 0;

    // Drops the selected keys: the cursor's selection changed.
    void ForgetSelection();
    // Whether the selected walk serves the moves now.
    bool WalksSelection();
    // Whether the selected walk serves the moves now and meets its rows in
    // rising row order: one entry a row, every row the cursor selects among
    // them, no key restriction, every selected key within the range. A
    // forward walk from a selected key then meets the rows a walk of the
    // filter bitmap meets from its row, in the same order.
    bool SelectionInRowOrder();
    // Whether the selection's rows were all read when it was gathered (kept
    // beside the cache, or read into a cache that holds the whole file), so
    // that the walk's visits need no read-ahead of their own.
    bool SelectedRowsRead() const { return RowsRead; }
    // Parks the navigator with its cursor (TBVXIndexNavigator::Park) and
    // forgets its selection, measured steps and counts, as a new navigator
    // has none. Copies of every leaf of its index stay while the file is as
    // it was when they were made, for the selections of the statement that
    // takes the cursor next; other copies go.
    void ParkWithCursor();
    // Whether the navigator holds copies of every leaf of its index that
    // holds entries (made by a leaf walk, kept through parks while current).
    bool HoldsEveryLeaf() const { return CopiesWhole; }

  private:
    // One selected row: its key as the index holds it (the key image at
    // Image in Images, and the row ID), and its row number.
    // From the leaf walk also where its entry stood: the leaf's page number
    // (0: not known), key number and duplicate.
    struct TSelectedKey {
        size_t Image = 0;
        int32_t RowID = 0;
        int32_t Row = 0;
        int32_t Leaf = 0;
        int32_t KeyNumber = 0;
        int32_t Duplicate = 0;
        int32_t Copy = -1;  // the copy of its leaf in LeafCopies; -1: none
    };
    // Where the move that calls Resync began: anywhere (the inherited walk
    // decides), at either end of the index, or one step after or before the
    // selected key MoveAt.
    enum class TMoveStart : uint8_t { Anywhere, AtStart, AtEnd, AfterKey, BeforeKey };

    std::vector<TSelectedKey> Selected;  // in index order
    std::vector<uint8_t> Images;         // the selected keys' images
    // The key of the selected place last asked for (KeyAt).
    std::unique_ptr<TBVXContainedIndexKeyValues> PlaceKey;
    std::vector<std::pair<int32_t, int32_t>> RowPlaces;  // (row, place in Selected), by row
    bool SelectionKnown = false;
    bool RowsRead = false;
    // Whether the selected keys' rows rise in index order.
    bool RowsAscend = false;
    int32_t SelectionChangeCount = 0;
    int32_t SelectionRowCount = 0;
    int32_t SelectionSize = 0;
    TMoveStart MoveStart = TMoveStart::Anywhere;
    int32_t MoveAt = -1;
    // The place of the selected key the walk moved onto last (a hint).
    int32_t LastPlace = -1;
    // Steps of the walk of every key since First, Last or the last change
    // of the selection, and the keys they tested.
    int32_t StepsMeasured = 0;
    int64_t KeysInSteps = 0;

    void ForgetSteps();
    // Next (Forward) and Prior.
    void Step(bool Forward, bool& Restart);
    // A step from the selected key at Here onto the selected key next to it
    // (after it, or before it when not Forward) where the leaf walk met that
    // one on the private leaf and it is accepted: the position, BOF and EOF
    // the inherited step and the Resync over the selected keys leave, as
    // the keys between are not selected, without a key test of each. Only
    // on an entry, without a range or key restriction; false, the position
    // as it was, when not so.
    bool StepOntoSelected(bool Forward, int32_t Here);

    // Builds the selected keys when the selection is small enough against
    // the keys the walk would test and not known yet (Few: only when its
    // keys come from its rows, a few rows against many leaves, or from
    // copies of every leaf that are current); false with Restart when the
    // table changed while reading its rows.
    bool PrepareSelection(bool& Restart, bool Few = false);
    // Whether Count selected rows are few against the leaves of an index of
    // Keys entries: a key search for each costs less than reading every
    // leaf, so their keys are taken from the rows and the selection is
    // gathered at First or Last already, instead of a walk of every key to
    // the first selected one.
    bool FewAgainstLeaves(int32_t Count, int32_t Keys);
    static constexpr int32_t kFewRowsShare = 2;  // at most a row for so many leaves
    // The selection gathered at First or Last when it is a few rows
    // against many leaves (FewAgainstLeaves).
    void PrepareFewRows();
    // The selected rows' keys read from the index's leaves in index order
    // (every entry whose row the filter bitmap holds), as the index holds
    // them; false with Restart when the table changed under the walk.
    bool SelectedKeysFromLeaves(std::vector<TSelectedKey>& Keys, std::vector<uint8_t>& KeyImages,
                                bool& Restart);
    // Keys (their images in KeyImages) become the selection, current for the
    // table's change count, the cursor's row count and the bitmap's size as
    // they are now.
    void KeepSelection(std::vector<TSelectedKey>&& Keys, std::vector<uint8_t>&& KeyImages);
    // Reads the selected rows into the cache ahead of the cursor's visits;
    // false with Restart when the table changed.
    bool ReadSelectedRows(bool& Restart);
    // ReadSelectedRows of a rows file larger than its cache: the selected
    // rows are read beside the cache, a span of them at a time, and kept by
    // the rows file (TBVXRowsetManager::KeepRowBytes) for the visits, so
    // that the visits of more rows than the cache holds evict nothing.
    bool KeepSelectedRows(bool& Restart);
    // Copies of the leaves the leaf walk met (the first LeafCopiesUsed, in
    // the walk's order; the rest are spares), at most kLeafCopyBytes of
    // them, and the index file's change counter, block count and content
    // changes when they were made: a move onto a selected key of another
    // leaf takes the copy while the file is as it was, instead of a descent
    // that reads the leaf again. CopiesWhole: the copies are every leaf
    // that holds entries, so that the next leaf walk (of the next
    // selection) reads them instead of the file while it is as it was.
    static constexpr int32_t kLeafCopyBytes = 1024 * 1024;
    std::vector<std::unique_ptr<TBVXIndexPage>> LeafCopies;
    int32_t LeafCopiesUsed = 0;
    bool CopiesWhole = false;
    int32_t CopiesChangeCounter = 0;
    int32_t CopiesNextBlock = 0;
    int64_t CopiesContent = 0;
    // With copies of every leaf of a primary key, for each row (at row - 1)
    // one more than the place of its entry in the walk of the copies (0:
    // none), and the place of each copy's first entry: the selected rows
    // find their entries in the copies instead of a test of every entry.
    // Made when the copies first serve a selection (PlaceRowEntries; false
    // when a row has two entries, or the rows lie too far apart for the
    // entries, kRowEntrySpread rows for one), dropped with the copies.
    enum class TRowEntries : uint8_t { Unknown, Placed, Unusable };
    TRowEntries RowEntries = TRowEntries::Unknown;
    std::vector<int32_t> EntryOfRow;
    std::vector<int32_t> CopyStarts;
    std::vector<int32_t> SelectedEntries;  // the places of a selection's entries
    static constexpr int32_t kRowEntrySpread = 4;
    bool PlaceRowEntries();
    void ForgetRowEntries();
    // Whether the index file is as it was when the copies were made (every
    // write of this session, another session's or another process's once
    // the file's header was read again, moves one of the three).
    bool CopiesCurrent() const;
    // Onto the selected key from the copy of its leaf when there is one,
    // the file is as it was when it was made and its entry still points at
    // the row; false, the position as it was, when not so.
    bool OntoLeafCopy(const TSelectedKey& Selected);
    // Whether the private leaf is the leaf the walk met the selected key at
    // Place on and the entry there still points at its row: the position
    // is put on that entry (the one a search of the leaf would find, as a
    // row has one entry), else left as it was.
    bool OnWalkedEntry(const TSelectedKey& Selected);
    // The selected key at Place (PlaceKey, valid until the next call).
    TBVXContainedIndexKeyValues& KeyAt(int32_t Place);
    // The place of Row in Selected; -1 when it is not selected.
    int32_t PlaceOfRow(int32_t Row);
    // The place of the current key's row (-1: not selected, or no key).
    int32_t CurrentPlace();
    // Onto the entry of the selected key at Place: on the private leaf when
    // it is there (where the leaf walk met it, or found by a search of the
    // leaf), else by a key search; false on Restart or when the key is no
    // longer where it was (Lost).
    bool MoveToSelected(int32_t Place, bool& Restart, bool& Lost);
    // Runs a move with MoveStart noted for Resync, cleared however the move
    // ends.
    template <class Move>
    auto NotingStart(TMoveStart Start, int32_t At, Move&& Run) -> decltype(Run());
    // Resync over the selected keys from the places around the current key
    // (Ahead: the first selected key at or after it; Back: the last at or
    // before it; equal when the current key is selected).
    void ResyncSelected(int32_t Direction, int32_t Here, int32_t Ahead, int32_t Back,
                        bool& Restart);
    // Tests the selected key at Place as IsRowAccepted tests a key, moving
    // onto it when its range answer lets it pass; false on Restart or when
    // the key is no longer where it was (Lost).
    bool TestSelected(int32_t Place, int32_t Direction, bool& Accepted, bool& Stop, bool& Restart,
                      bool& Lost);
};

}  // namespace dbengine
