// Cursor navigators: the storage navigators with the row count, acceptance,
// ranges and key restriction of their cursor, and the walk of the cursor's
// filter bitmap.
#include "dbengine/exec/cursornav.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/filternav.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

// ---- TBVXCursorRowsetNavigator ----------------------------------------------

TBVXCursorRowsetNavigator::TBVXCursorRowsetNavigator(TBVXLocalCursor* ACursor,
                                                     TBVXRowsetManager* ARowsFile)
    : TBVXRowsetNavigator(ARowsFile), Cursor(ACursor) {}

bool TBVXCursorRowsetNavigator::Filtered() {
    return Cursor->GetFiltered();
}

int32_t TBVXCursorRowsetNavigator::GetRowCount() {
    return Cursor->GetRowCount();
}

bool TBVXCursorRowsetNavigator::IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) {
    if (!TBVXRowsetNavigator::IsRowAccepted(RowID, Direction, Stop)) return false;
    // A free block is a deleted row: never shown, filtered or not.
    if (RowID == GetRowNumber() && CurrentRow->Status() == BVX_ROW_STATUS_FREE) return false;
    return Cursor->IsRowNumberSelected(RowID);
}

int32_t TBVXCursorRowsetNavigator::GetReadAheadCount(int32_t Position, int32_t Direction,
                                                     int32_t Maximum) {
    if (!Filtered()) return RowsFile->GetReadAheadCount();
    if (Direction != BVX_NAVIGATE_FORWARD && Direction != BVX_NAVIGATE_BACKWARD) return 1;
    const int32_t limit = std::max(Maximum, 1);
    const TBVXSparseBitmap& selected = *Cursor->FilterBitmap;
    // The run that starts at Position itself: the members that follow the
    // position before it (or precede the one after it) without a gap.
    const int32_t run = Direction == BVX_NAVIGATE_FORWARD
                            ? selected.RunLengthAfter(Position - 1, limit)
                            : selected.RunLengthBefore(Position + 1, limit);
    return std::clamp(run, 1, limit);
}

void TBVXCursorRowsetNavigator::ClearBoth() {
    ClearCurrentRow();
    FBOF = true;
    FEOF = true;
}

bool TBVXCursorRowsetNavigator::VisitSelected(int32_t Position, int32_t Direction, bool& Retry,
                                              bool& Used) {
    Used = false;
    const int32_t count = GetReadAheadCount(Position, Direction, RowsFile->GetReadAheadCount());
    const int32_t read = Direction == BVX_NAVIGATE_BACKWARD ? BVX_READ_BACKWARD : BVX_READ_FORWARD;
    if (read == BVX_READ_FORWARD && count <= 1 && !KeepSelectedAhead(Position, Retry)) return false;
    // The rows a filter's scan kept (the selected ones) come from there
    // through the rows file's scan, instead of a file read per row.
    TBVXRowsetScan* scan = nullptr;
    if (read == BVX_READ_FORWARD && RowsFile->HasKeptRows()) {
        if (!AheadRun) AheadRun = std::make_unique<TBVXRowsetScan>(*RowsFile);
        scan = AheadRun.get();
    }
    TBVXRowsetRow* row = scan ? scan->Get(Position, count, Retry)
                              : RowsFile->GetRow(Position, true, Retry, count, read);
    if (!row) {
        Retry = true;
        return false;
    }
    const auto release = [&] {
        if (scan)
            scan->Release(row);
        else
            RowsFile->ReleaseBlock(row);
    };
    VisitedRow = row;
    try {
        Used = row->Status() != BVX_ROW_STATUS_FREE;
        if (Used) SetCurrentRow(row);
    } catch (...) {
        VisitedRow = nullptr;
        release();
        throw;
    }
    VisitedRow = nullptr;
    release();
    return true;
}

bool TBVXCursorRowsetNavigator::KeepSelectedAhead(int32_t Position, bool& Retry) {
    Retry = false;
    TBVXRowsetManager& rows = *RowsFile;
    if (!rows.WalkPassesCache() || rows.ReadsAloneBesideCache() || rows.HoldsBlock(Position) ||
        rows.IsRowKept(Position))
        return true;
    const TBVXSparseBitmap& selected = *Cursor->FilterBitmap;
    const int32_t room = rows.KeptRowRoom();
    const int32_t blocks = rows.GetBlockCount();
    RowsAhead.clear();
    RowsAhead.push_back(Position);
    int32_t next = Position;
    while (static_cast<int32_t>(RowsAhead.size()) < room && selected.FindNextSet(next) &&
           next <= blocks)
        RowsAhead.push_back(next);
    rows.KeepRowsRead(RowsAhead, Retry);
    return !Retry;
}

namespace {

// A selected position names a row block only while it lies within the rows
// file: a bitmap older than the file's last shrink must not make the cache
// append a block.
bool Within(int32_t Position, TBVXRowsetManager& RowsFile) {
    return Position >= 1 && Position <= RowsFile.GetBlockCount();
}

}  // namespace

bool TBVXCursorRowsetNavigator::SeekSelected(int32_t From, int32_t Direction, bool& Retry) {
    const TBVXSparseBitmap& selected = *Cursor->FilterBitmap;
    int32_t position = From;
    for (;;) {
        const bool found = Direction == BVX_NAVIGATE_BACKWARD ? selected.FindPriorSet(position)
                                                              : selected.FindNextSet(position);
        if (!found || !Within(position, *RowsFile)) return false;
        // A selected row deleted since the filters last ran is passed over.
        bool used = false;
        if (!VisitSelected(position, Direction, Retry, used)) return false;
        if (used) return true;
    }
}

bool TBVXCursorRowsetNavigator::First(bool& Restart) {
    if (!Filtered()) return TBVXRowsetNavigator::First(Restart);
    Restart = false;
    if (Cursor->FilterBitmap->Size > 0 && SeekSelected(0, BVX_NAVIGATE_FORWARD, Restart)) {
        FBOF = true;
        FEOF = false;
        return true;
    }
    if (!Restart) ClearBoth();
    return false;
}

void TBVXCursorRowsetNavigator::Next(bool& Restart) {
    if (Filtered())
        StepSelected(BVX_NAVIGATE_FORWARD, Restart);
    else
        TBVXRowsetNavigator::Next(Restart);
}

void TBVXCursorRowsetNavigator::Prior(bool& Restart) {
    if (Filtered())
        StepSelected(BVX_NAVIGATE_BACKWARD, Restart);
    else
        TBVXRowsetNavigator::Prior(Restart);
}

void TBVXCursorRowsetNavigator::StepSelected(int32_t Direction, bool& Restart) {
    Restart = false;
    if (Cursor->FilterBitmap->Size < 1) {
        ClearBoth();
        return;
    }
    const bool forward = Direction == BVX_NAVIGATE_FORWARD;
    // Backward from a row the file no longer has starts below its end.
    const int32_t from =
        forward ? GetRowNumber() : std::min(GetRowNumber(), RowsFile->GetBlockCount() + 1);
    if (SeekSelected(from, Direction, Restart)) {
        FBOF = false;
        FEOF = false;
    } else if (!Restart) {
        // None further: the end is reached and the current row stays.
        FBOF = !forward;
        FEOF = forward;
    }
}

bool TBVXCursorRowsetNavigator::Last(bool& Restart) {
    if (!Filtered()) return TBVXRowsetNavigator::Last(Restart);
    Restart = false;
    // The highest selected position that is still a block of the file.
    const int32_t bound = std::min(Cursor->FilterBitmap->Size, RowsFile->GetBlockCount());
    if (bound > 0 && SeekSelected(bound + 1, BVX_NAVIGATE_BACKWARD, Restart)) {
        FBOF = false;
        FEOF = true;
        return true;
    }
    if (!Restart) ClearBoth();
    return false;
}

int32_t TBVXCursorRowsetNavigator::FindRow(TBVXValues& Values, int32_t PartialLength, bool& Retry,
                                           bool IgnoreCase) {
    if (!Filtered()) return TBVXRowsetNavigator::FindRow(Values, PartialLength, Retry, IgnoreCase);
    Retry = false;
    if (Cursor->FilterBitmap->Size < 1 || !SeekSelected(0, BVX_NAVIGATE_FORWARD, Retry)) {
        if (!Retry) ClearBoth();
        return 1;
    }
    do {
        if (CurrentValues->Compare(Values, PartialLength, IgnoreCase) == 0) {
            FBOF = false;
            FEOF = false;
            return 0;
        }
    } while (SeekSelected(GetRowNumber(), BVX_NAVIGATE_FORWARD, Retry));
    if (Retry) return 1;
    FBOF = false;
    FEOF = true;
    return 1;
}

// ---- TBVXCursorIndexNavigator -------------------------------------------------

TBVXCursorIndexNavigator::TBVXCursorIndexNavigator(TBVXLocalCursor* ACursor, int32_t AIndexNumber,
                                                   TBVXIndexManager* AIndexFile)
    : TBVXIndexNavigator(AIndexFile, AIndexNumber), Cursor(ACursor) {}

TBVXCursorIndexNavigator::~TBVXCursorIndexNavigator() = default;

int32_t TBVXCursorIndexNavigator::GetRowCount() {
    return Cursor->GetRowCount();
}

bool TBVXCursorIndexNavigator::IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) {
    ++KeysTested;
    if (!TBVXIndexNavigator::IsRowAccepted(RowID, Direction, Stop)) return false;
    return Cursor->IsRowNumberSelected(RowID);
}

// ---- the selected walk ----

namespace {

// The key image of Index for the row Values holds into Image (strings cut to
// their slots), and into Key's row ID the row's ID where equal keys may
// repeat.
void ReadRowKey(TBVXContainedIndexKeyValues& Key, TBVXRowValues& Values, uint8_t* Image) {
    TBVXIndex& index = *Key.Index;
    TBVXIndexColumns& columns = *index.Columns;
    for (int32_t i = 0; i < columns.Count && i < Key.Count(); ++i) {
        TBVXColumn* column = columns.GetItem(i)->GetColumn();
        TBVXValue& target = *Key.Values[static_cast<size_t>(i)];
        if (column && column->Position < Values.Count())
            target.Assign(*Values.RowValue(column->Position));
        else
            target.SetNull(true);
    }
    Key.WriteImage(Image);
    const bool carriesRowID = index.IndexType != itPrimaryKey && index.IndexType != itTextIndex;
    Key.RowID = carriesRowID && Values.Count() > 0 ? Values.RowValue(0)->GetAsInteger() : 0;
}

}  // namespace

void TBVXCursorIndexNavigator::ForgetSelection() {
    ForgetSteps();
    Selected.clear();
    Images.clear();
    RowPlaces.clear();
    // Copies of every leaf outlive the selection: they are the index's.
    if (!CopiesWhole) LeafCopiesUsed = 0;
    SelectionKnown = false;
    RowsRead = false;
    RowsAscend = false;
    LastPlace = -1;
}

void TBVXCursorIndexNavigator::ParkWithCursor() {
    Park();
    // Copies of every leaf serve the next statement's selections while the
    // index file stays as it was (each use checks it); other copies go with
    // the spares.
    CopiesWhole = CopiesWhole && CopiesCurrent();
    if (!CopiesWhole) ForgetRowEntries();
    ForgetSelection();
    LeafCopies.resize(static_cast<size_t>(LeafCopiesUsed));
    SelectedEntries = std::vector<int32_t>();
    KeysTested = 0;
    SelectedWalkShare = kSelectedWalkShare;
    FoundEntriesTaken = 0;
    SelectionChangeCount = 0;
    SelectionRowCount = 0;
    SelectionSize = 0;
    MoveStart = TMoveStart::Anywhere;
    MoveAt = -1;
}

bool TBVXCursorIndexNavigator::WalksSelection() {
    if (!SelectionKnown) return false;
    if (!Cursor->GetFiltered() || Cursor->GetActiveIndex() != IndexNumber ||
        Cursor->Manager->GetChangeCount() != SelectionChangeCount ||
        Cursor->GetRowCount() != SelectionRowCount || Cursor->FilterBitmap->Size != SelectionSize) {
        ForgetSelection();
        return false;
    }
    return true;
}

bool TBVXCursorIndexNavigator::SelectionInRowOrder() {
    if (!RowsAscend || Selected.empty() || HasKeyRestriction() || !WalksSelection() ||
        static_cast<int32_t>(Selected.size()) != SelectionRowCount)
        return false;
    // The keys are in index order: the first and the last within the range
    // hold every one between.
    if (HasRange() && (CompareWithRange(KeyAt(0)) != 0 ||
                       CompareWithRange(KeyAt(static_cast<int32_t>(Selected.size()) - 1)) != 0))
        return false;
    return true;
}

bool TBVXCursorIndexNavigator::FewAgainstLeaves(int32_t Count, int32_t Keys) {
    TBVXIndex& index = *KeyValues->Index;
    // An entry of a leaf: the key image and its row pointer (and row ID).
    const int32_t entry = GetKeyImageSize(index) + 8;
    const int32_t perLeaf = std::max(
        (IndexFile->GetBlockSize() - BVX_INDEX_LEAF_HEADER_LENGTH) / std::max(entry, 1), 1);
    return int64_t{Count} * kFewRowsShare <= Keys / perLeaf;
}

bool TBVXCursorIndexNavigator::PrepareSelection(bool& Restart, bool Few) {
    Restart = false;
    if (WalksSelection()) return true;
    TBVXIndex& index = *KeyValues->Index;
    if (!Cursor->GetFiltered() || Cursor->GetActiveIndex() != IndexNumber ||
        index.IndexType == itTextIndex)
        return true;
    const int32_t count = Cursor->GetRowCount();
    if (count <= 0 || SelectedWalkShare <= 0) return true;
    // The keys the walk of every key would test: the index's, or those of
    // the range it is limited to (estimated from two descents).
    SelectIndex();
    int32_t walked = IndexFile->GetExternalKeyCount();
    if (HasRange()) {
        TBVXKeyValues* start = GetRangeStart();
        TBVXKeyValues* end = GetRangeEnd();
        if (!start || !end) return true;
        bool retry = false;
        const int32_t first = GetFirstPosition(*start, 0, retry, false);
        const int32_t last = retry ? 0 : GetLastPosition(*end, 0, retry, false);
        if (retry) return true;
        walked = std::min(walked, last - first);
    }
    if (int64_t{count} * SelectedWalkShare > walked) return true;
    const bool few = FewAgainstLeaves(count, walked);
    // Copies of every leaf as the file still is give the selection without
    // a read: it is gathered at First or Last as a few rows' is.
    if (Few && !few && (HasRange() || !CopiesWhole || !CopiesCurrent())) return true;
    TBVXRowsetManager& rows = *Cursor->RowsetNavigator->RowsFile;
    const TBVXSparseBitmap& bitmap = *Cursor->FilterBitmap;
    std::vector<TSelectedKey> keys;
    keys.reserve(static_cast<size_t>(count));
    std::vector<uint8_t> images;
    const auto imageSize = static_cast<size_t>(GetKeyImageSize(index));
    images.reserve(static_cast<size_t>(count) * imageSize);
    // Without a range the walk would test every key of the index: its
    // leaves give the selected rows' keys in index order, each leaf read
    // once, instead of a key made from each selected row and a sort; a few
    // rows against many leaves give their keys themselves.
    if (!HasRange() && !few) {
        if (!SelectedKeysFromLeaves(keys, images, Restart)) return false;
        KeepSelection(std::move(keys), std::move(images));
        if (ReadSelectedRows(Restart)) return true;
        ForgetSelection();  // the table changed: as a row read that meets it
        return false;
    }
    TBVXRowsetRowValues values(&rows, rows.Owner->Table->Columns.get());
    TBVXContainedIndexKeyValues key(&index);
    const int32_t blocks = std::min(rows.GetBlockCount(), bitmap.Size);
    const int32_t readAhead = std::max(rows.GetReadAheadCount(), 1);
    int32_t row = 0;
    int32_t runEnd = 0;
    // The rows a filter's scan kept serve through the rows file's scan;
    // others come through the cache, where the cursor's visits find them.
    TBVXRowsetScan scan(rows);
    const bool kept = rows.HasKeptRows();
    while (bitmap.FindNextSet(row) && row <= blocks) {
        int32_t ahead = 1;
        if (row > runEnd) {
            ahead = bitmap.RunLengthAfter(row - 1, readAhead);
            runEnd = row + ahead - 1;
        }
        TBVXRowsetRow* block = kept ? scan.Get(row, 1, Restart)
                                    : rows.GetRow(row, ahead > 1, Restart, ahead, BVX_READ_FORWARD);
        if (!block) {
            Restart = true;
            return false;
        }
        try {
            // A deleted row has no key: the index walk never meets it.
            if (block->Status() != BVX_ROW_STATUS_FREE) {
                values.SetRow(block);
                TSelectedKey selected;
                selected.Image = images.size();
                selected.Row = row;
                images.resize(images.size() + imageSize);
                ReadRowKey(key, values, &images[selected.Image]);
                selected.RowID = key.RowID;
                keys.push_back(selected);
            }
        } catch (...) {
            values.SetRow(nullptr);
            scan.Release(block);
            throw;
        }
        values.SetRow(nullptr);
        scan.Release(block);
    }
    // Index order: the key, then the row ID where equal keys may repeat.
    // Rows written in key order come sorted already.
    const bool primary = index.IndexType == itPrimaryKey;
    TBVXContainedIndexKeyValues a(&index);
    TBVXContainedIndexKeyValues b(&index);
    const auto before = [&](const TSelectedKey& A, const TSelectedKey& B) {
        a.ReadImage(&images[A.Image]);
        b.ReadImage(&images[B.Image]);
        const int32_t c = a.Compare(b, 0, false);
        if (c != 0 || primary) return c < 0;
        return A.RowID < B.RowID;
    };
    if (!std::is_sorted(keys.begin(), keys.end(), before))
        std::sort(keys.begin(), keys.end(), before);
    KeepSelection(std::move(keys), std::move(images));
    return true;
}

void TBVXCursorIndexNavigator::KeepSelection(std::vector<TSelectedKey>&& Keys,
                                             std::vector<uint8_t>&& KeyImages) {
    Selected = std::move(Keys);
    Images = std::move(KeyImages);
    RowPlaces.clear();
    RowPlaces.reserve(Selected.size());
    for (size_t i = 0; i < Selected.size(); ++i)
        RowPlaces.emplace_back(Selected[i].Row, static_cast<int32_t>(i));
    // Rows written in key order come sorted already.
    RowsAscend = std::adjacent_find(RowPlaces.begin(), RowPlaces.end(),
                                    [](const std::pair<int32_t, int32_t>& A,
                                       const std::pair<int32_t, int32_t>& B) {
                                        return A.first >= B.first;
                                    }) == RowPlaces.end();
    if (!RowsAscend) std::sort(RowPlaces.begin(), RowPlaces.end());
    SelectionKnown = true;
    SelectionChangeCount = Cursor->Manager->GetChangeCount();
    SelectionRowCount = Cursor->GetRowCount();
    SelectionSize = Cursor->FilterBitmap->Size;
}

bool TBVXCursorIndexNavigator::CopiesCurrent() const {
    return IndexFile->ChangeCounter == CopiesChangeCounter &&
           IndexFile->NextBlockNumber == CopiesNextBlock &&
           IndexFile->ContentChanges == CopiesContent;
}

bool TBVXCursorIndexNavigator::SelectedKeysFromLeaves(std::vector<TSelectedKey>& Keys,
                                                      std::vector<uint8_t>& KeyImages,
                                                      bool& Restart) {
    TBVXIndex& index = *KeyValues->Index;
    // The selected rows as plain bits: a leaf entry's test is one look-up.
    const int32_t size = Cursor->FilterBitmap->Size;
    std::vector<uint64_t> chosen;
    Cursor->FilterBitmap->CopyBits(chosen);
    const auto imageSize = static_cast<size_t>(GetKeyImageSize(index));
    const bool primary = index.IndexType == itPrimaryKey;
    // The entry Entry stands on in Leaf (the copy at Copy), of Row, selected.
    const auto add = [&](TBVXIndexPage& Leaf, TBVXIndexKey& Entry, int32_t Row, int32_t Copy) {
        // The key's image as the leaf stores it (written by the same
        // WriteImage), and its row ID where equal keys may repeat.
        const uint8_t* images = Leaf.Bytes();
        TSelectedKey selected;
        selected.Image = KeyImages.size();
        selected.RowID = Entry.GetRowID();
        selected.Row = Row;
        selected.Leaf = Leaf.BlockNumber;
        selected.KeyNumber = Entry.KeyNumber;
        selected.Duplicate = Entry.Duplicate;
        selected.Copy = Copy;
        KeyImages.insert(KeyImages.end(), images + Leaf.KeyOffset(Entry.KeyNumber),
                         images + Leaf.KeyOffset(Entry.KeyNumber) + imageSize);
        Keys.push_back(selected);
    };
    // Every entry of Leaf (the copy at Copy) whose row is selected.
    const auto select = [&](TBVXIndexPage& Leaf, TBVXIndexKey& Entry, int32_t Copy) {
        int32_t first = 0;
        int32_t stride = 0;
        int32_t entries = 0;
        Leaf.PointerLayout(first, stride, entries);
        const uint64_t* bits = chosen.data();
        const int32_t last = size;
        const uint8_t* pointers = Leaf.Bytes() + first;
        // Each entry's row pointer read straight from the leaf; only the
        // selected ones are placed and their keys read.
        for (int32_t e = 0; e < entries; ++e, pointers += stride) {
            int32_t row = 0;
            std::memcpy(&row, pointers, 4);
            if (row < 1 || row > last ||
                !((bits[static_cast<uint32_t>(row - 1) >> 6] >> ((row - 1) & 63)) & 1))
                continue;
            if (primary) {
                Entry.KeyNumber = e;
                Entry.Duplicate = 0;
            } else {
                Leaf.EntryPosition(e, Entry.KeyNumber, Entry.Duplicate);
            }
            add(Leaf, Entry, row, Copy);
        }
    };
    // The file as it was when every leaf was copied: the copies serve.
    if (CopiesWhole && CopiesCurrent()) {
        TBVXIndexKey entry(&index, nullptr);
        // A primary key's entries are found from the selected rows through
        // the rows' places in the copies, in the order of their places.
        if (primary && PlaceRowEntries()) {
            std::vector<int32_t>& places = SelectedEntries;
            places.clear();
            const auto rows = static_cast<int64_t>(EntryOfRow.size());
            for (size_t w = 0; w < chosen.size(); ++w) {
                for (uint64_t bits = chosen[w]; bits != 0; bits &= bits - 1) {
                    const int64_t row = static_cast<int64_t>(w) * 64 + std::countr_zero(bits) + 1;
                    if (row > rows) break;
                    if (const int32_t place = EntryOfRow[static_cast<size_t>(row - 1)]; place > 0)
                        places.push_back(place - 1);
                }
            }
            if (!std::is_sorted(places.begin(), places.end()))
                std::sort(places.begin(), places.end());
            size_t copy = 0;
            for (const int32_t place : places) {
                while (copy + 1 < CopyStarts.size() && CopyStarts[copy + 1] <= place) ++copy;
                TBVXIndexPage& leaf = *LeafCopies[copy];
                entry.Page = &leaf;
                entry.KeyNumber = place - CopyStarts[copy];
                entry.Duplicate = 0;
                add(leaf, entry, entry.GetPointer(), static_cast<int32_t>(copy));
            }
            return true;
        }
        for (int32_t i = 0; i < LeafCopiesUsed; ++i) {
            TBVXIndexPage& leaf = *LeafCopies[static_cast<size_t>(i)];
            entry.Page = &leaf;
            entry.First();
            select(leaf, entry, i);
        }
        return true;
    }
    // Each leaf is copied as the walk meets it while the copies stay within
    // their bytes; a leaf left without a copy leaves them partial.
    LeafCopiesUsed = 0;
    CopiesWhole = false;
    ForgetRowEntries();
    bool whole = true;
    const int32_t copiesMost = kLeafCopyBytes / std::max(IndexFile->GetBlockSize(), 1);
    const auto visit = [&](TBVXIndexPage& Leaf, TBVXIndexKey& Entry) {
        int32_t copy = -1;
        if (LeafCopiesUsed < copiesMost) {
            if (LeafCopiesUsed == static_cast<int32_t>(LeafCopies.size()))
                LeafCopies.emplace_back(
                    static_cast<TBVXIndexPage*>(IndexFile->CreateBlock().release()));
            LeafCopies[static_cast<size_t>(LeafCopiesUsed)]->AssignPage(Leaf);
            copy = LeafCopiesUsed++;
        } else {
            whole = false;
        }
        select(Leaf, Entry, copy);
        return true;
    };
    if (WalkLeaves(visit, Restart)) {
        CopiesChangeCounter = IndexFile->ChangeCounter;
        CopiesNextBlock = IndexFile->NextBlockNumber;
        CopiesContent = IndexFile->ContentChanges;
        CopiesWhole = whole;
        return true;
    }
    LeafCopiesUsed = 0;
    Keys.clear();
    KeyImages.clear();
    Restart = true;
    return false;
}

bool TBVXCursorIndexNavigator::PlaceRowEntries() {
    if (RowEntries != TRowEntries::Unknown) return RowEntries == TRowEntries::Placed;
    RowEntries = TRowEntries::Unusable;
    int64_t total = 0;
    for (int32_t i = 0; i < LeafCopiesUsed; ++i) {
        int32_t first = 0, stride = 0, entries = 0;
        LeafCopies[static_cast<size_t>(i)]->PointerLayout(first, stride, entries);
        total += entries;
    }
    // Rows far beyond the entries (a table of many free rows) would make
    // the table large: the copies' entries are tested instead.
    const int64_t most = total * kRowEntrySpread + 1024;
    if (total >= std::numeric_limits<int32_t>::max()) return false;
    std::vector<int32_t> entryOfRow;
    std::vector<int32_t> copyStarts;
    copyStarts.reserve(static_cast<size_t>(LeafCopiesUsed));
    int32_t place = 0;
    for (int32_t i = 0; i < LeafCopiesUsed; ++i) {
        TBVXIndexPage& leaf = *LeafCopies[static_cast<size_t>(i)];
        int32_t first = 0, stride = 0, entries = 0;
        leaf.PointerLayout(first, stride, entries);
        copyStarts.push_back(place);
        const uint8_t* pointers = leaf.Bytes() + first;
        for (int32_t e = 0; e < entries; ++e, pointers += stride, ++place) {
            int32_t row = 0;
            std::memcpy(&row, pointers, 4);
            if (row < 1) continue;  // never selected
            if (row > most) return false;
            if (static_cast<size_t>(row) > entryOfRow.size())
                entryOfRow.resize(std::max(static_cast<size_t>(row), entryOfRow.size() * 2), 0);
            int32_t& slot = entryOfRow[static_cast<size_t>(row - 1)];
            if (slot != 0) return false;  // a row of two entries: each is tested
            slot = place + 1;
        }
    }
    EntryOfRow = std::move(entryOfRow);
    CopyStarts = std::move(copyStarts);
    RowEntries = TRowEntries::Placed;
    return true;
}

void TBVXCursorIndexNavigator::ForgetRowEntries() {
    RowEntries = TRowEntries::Unknown;
    EntryOfRow.clear();
    EntryOfRow.shrink_to_fit();
    CopyStarts.clear();
}

bool TBVXCursorIndexNavigator::ReadSelectedRows(bool& Restart) {
    // In row order, a run of selected rows in one read, as the cursor's
    // visits in key order would read them one at a time.
    TBVXRowsetManager& rows = *Cursor->RowsetNavigator->RowsFile;
    if (rows.WalkPassesCache()) return KeepSelectedRows(Restart);
    if (rows.HasKeptRows()) return true;  // the visits take the kept rows
    const TBVXSparseBitmap& bitmap = *Cursor->FilterBitmap;
    const int32_t blocks = std::min(rows.GetBlockCount(), bitmap.Size);
    const int32_t readAhead = std::max(rows.GetReadAheadCount(), 1);
    int32_t runEnd = 0;
    for (const std::pair<int32_t, int32_t>& place : RowPlaces) {
        const int32_t row = place.first;
        if (row <= runEnd) continue;
        if (row > blocks) break;
        const int32_t ahead = bitmap.RunLengthAfter(row - 1, readAhead);
        runEnd = row + ahead - 1;
        TBVXRowsetRow* block = rows.GetRow(row, ahead > 1, Restart, ahead, BVX_READ_FORWARD);
        if (!block) {
            Restart = true;
            return false;
        }
        rows.ReleaseBlock(block);
    }
    RowsRead = true;  // the cache holds the whole file
    return true;
}

bool TBVXCursorIndexNavigator::KeepSelectedRows(bool& Restart) {
    TBVXRowsetManager& rows = *Cursor->RowsetNavigator->RowsFile;
    if (rows.GetBlockSize() <= 0) return true;
    const int32_t blocks = std::min(rows.GetBlockCount(), Cursor->FilterBitmap->Size);
    // Rows a filter's scan kept for this selection serve as they are; those
    // of an earlier statement's go.
    const auto kept = [&](const std::pair<int32_t, int32_t>& Place) {
        return Place.first > blocks || rows.IsRowKept(Place.first) || rows.HoldsBlock(Place.first);
    };
    if (rows.HasKeptRows() && std::all_of(RowPlaces.begin(), RowPlaces.end(), kept)) {
        RowsRead = true;
        return true;
    }
    std::vector<int32_t> numbers;
    numbers.reserve(RowPlaces.size());
    for (const std::pair<int32_t, int32_t>& place : RowPlaces) {
        if (place.first > blocks) break;
        numbers.push_back(place.first);
    }
    // Rows past the room are read by the visits.
    if (!rows.KeepRowsRead(numbers, Restart)) return !Restart;
    RowsRead = true;
    return true;
}

TBVXContainedIndexKeyValues& TBVXCursorIndexNavigator::KeyAt(int32_t Place) {
    const TSelectedKey& selected = Selected[static_cast<size_t>(Place)];
    if (!PlaceKey) PlaceKey = std::make_unique<TBVXContainedIndexKeyValues>(KeyValues->Index);
    PlaceKey->ReadImage(&Images[selected.Image]);
    PlaceKey->RowID = selected.RowID;
    return *PlaceKey;
}

int32_t TBVXCursorIndexNavigator::CurrentPlace() {
    if (CurrentLeaf->KeyCount == 0) return -1;
    const int32_t row = GetRowID();
    if (LastPlace >= 0 && LastPlace < static_cast<int32_t>(Selected.size()) &&
        Selected[static_cast<size_t>(LastPlace)].Row == row)
        return LastPlace;
    return PlaceOfRow(row);
}

bool TBVXCursorIndexNavigator::MoveToSelected(int32_t Place, bool& Restart, bool& Lost) {
    TSelectedKey& selected = Selected[static_cast<size_t>(Place)];
    Lost = false;
    if (OnWalkedEntry(selected)) {
        FBOF = false;
        FEOF = false;
        LastPlace = Place;
        return true;
    }
    TBVXContainedIndexKeyValues& key = KeyAt(Place);
    // A selected key near the current one is mostly on the private leaf:
    // found there, no descent is needed; one on another leaf the walk
    // copied comes from the copy.
    if (OntoLeafCopy(selected)) {
        FBOF = false;
        FEOF = false;
    } else if (CurrentLeaf->KeyCount > 0 && CurrentLeaf->FindEntry(key, *PositionKey) == 0 &&
               GetRowID() == selected.Row) {
        FBOF = false;
        FEOF = false;
    } else {
        // A walk up the selected keys descends to the leaves in key order:
        // a leaf the cache lacks is read with those that follow it.
        struct TAhead {
            int32_t& Pages;
            ~TAhead() { Pages = 1; }
        } ahead{DescentReadAhead};
        DescentReadAhead = Place > LastPlace ? kLeafRunReadAhead : 1;
        const int32_t answer = FindKey(key, Restart);
        if (Restart) return false;
        if (answer != 0 || GetRowID() != selected.Row) {
            Lost = true;
            return false;
        }
    }
    LastPlace = Place;
    return true;
}

bool TBVXCursorIndexNavigator::OnWalkedEntry(const TSelectedKey& Selected) {
    TBVXIndexPage& leaf = *CurrentLeaf;
    if (Selected.Leaf == 0 || leaf.BlockNumber != Selected.Leaf || leaf.KeyCount == 0 ||
        Selected.KeyNumber >= leaf.KeyCount ||
        Selected.Duplicate >= leaf.GroupSize(Selected.KeyNumber))
        return false;
    TBVXIndexKey& position = *PositionKey;
    const int32_t keyNumber = position.KeyNumber;
    const int32_t duplicate = position.Duplicate;
    position.KeyNumber = Selected.KeyNumber;
    position.Duplicate = Selected.Duplicate;
    if (position.GetPointer() == Selected.Row) return true;
    position.KeyNumber = keyNumber;
    position.Duplicate = duplicate;
    return false;
}

bool TBVXCursorIndexNavigator::OntoLeafCopy(const TSelectedKey& Selected) {
    if (Selected.Copy < 0 || Selected.Copy >= LeafCopiesUsed || !CopiesCurrent()) return false;
    const TBVXIndexPage& leaf = *LeafCopies[static_cast<size_t>(Selected.Copy)];
    if (leaf.BlockNumber != Selected.Leaf || Selected.KeyNumber >= leaf.KeyCount ||
        Selected.Duplicate >= leaf.GroupSize(Selected.KeyNumber))
        return false;
    TakeLeafCopy(leaf, Selected.KeyNumber, Selected.Duplicate);
    if (PositionKey->GetPointer() == Selected.Row) return true;
    // Not the row the walk met there: the position goes, as after a miss.
    ClearCurrentRow();
    return false;
}

int32_t TBVXCursorIndexNavigator::PlaceOfRow(int32_t Row) {
    const auto at =
        std::lower_bound(RowPlaces.begin(), RowPlaces.end(), std::pair<int32_t, int32_t>(Row, -1));
    return at != RowPlaces.end() && at->first == Row ? at->second : -1;
}

template <class Move>
auto TBVXCursorIndexNavigator::NotingStart(TMoveStart Start, int32_t At, Move&& Run)
    -> decltype(Run()) {
    MoveStart = Start;
    MoveAt = At;
    struct TClear {
        TBVXCursorIndexNavigator& Nav;
        ~TClear() { Nav.MoveStart = TMoveStart::Anywhere; }
    } clear{*this};
    return Run();
}

void TBVXCursorIndexNavigator::PrepareFewRows() {
    if (WalksSelection()) return;
    bool changed = false;
    PrepareSelection(changed, true);  // a changed table leaves the walk as it is
}

bool TBVXCursorIndexNavigator::First(bool& Restart) {
    ForgetSteps();
    PrepareFewRows();
    const TMoveStart start = WalksSelection() ? TMoveStart::AtStart : TMoveStart::Anywhere;
    return NotingStart(start, -1, [&] { return TBVXIndexNavigator::First(Restart); });
}

bool TBVXCursorIndexNavigator::TakeFoundEntry(TBVXFilterIndexNavigator& Source, int32_t Row) {
    if (Source.IndexFile != IndexFile || Source.IndexNumber != IndexNumber ||
        !Source.HoldsFoundEntry(Row) || GetRowCount() <= 0)
        return false;
    ForgetSteps();
    TakeLeafOf(Source, Source.FoundKeyNumber, Source.FoundDuplicate);
    // First's flags where its walk from the start finds an accepted key.
    FBOF = true;
    FEOF = false;
    bool stop = false;
    if (GetRowID() != Row || !IsRowAccepted(Row, BVX_NAVIGATE_FORWARD, stop)) return false;
    ++FoundEntriesTaken;
    return true;
}

bool TBVXCursorIndexNavigator::Last(bool& Restart) {
    ForgetSteps();
    PrepareFewRows();
    const TMoveStart start = WalksSelection() ? TMoveStart::AtEnd : TMoveStart::Anywhere;
    return NotingStart(start, -1, [&] { return TBVXIndexNavigator::Last(Restart); });
}

void TBVXCursorIndexNavigator::Next(bool& Restart) {
    Step(true, Restart);
}

void TBVXCursorIndexNavigator::Prior(bool& Restart) {
    Step(false, Restart);
}

void TBVXCursorIndexNavigator::ForgetSteps() {
    StepsMeasured = 0;
    KeysInSteps = 0;
}

void TBVXCursorIndexNavigator::Step(bool Forward, bool& Restart) {
    const auto inherited = [&] {
        if (Forward)
            TBVXIndexNavigator::Next(Restart);
        else
            TBVXIndexNavigator::Prior(Restart);
    };
    // The steps of the inherited walk's own Resync move on key by key.
    if (Resyncing) return inherited();
    // Steps of the walk of every key that test many keys each: the selected
    // keys are read once, and the walk goes on from selected key to selected
    // key.
    bool walking = WalksSelection();
    if (!walking && StepsMeasured >= kMeasuredSteps &&
        KeysInSteps >= int64_t{SelectedWalkShare} * StepsMeasured) {
        ForgetSteps();
        bool changed = false;
        PrepareSelection(changed);  // a changed table leaves the walk as it is
        walking = WalksSelection();
    }
    const int32_t here = walking ? CurrentPlace() : -1;
    if (here >= 0) {
        if (StepOntoSelected(Forward, here)) {
            Restart = false;
            return;
        }
        NotingStart(Forward ? TMoveStart::AfterKey : TMoveStart::BeforeKey, here, inherited);
        return;
    }
    const int64_t tested = KeysTested;
    inherited();
    ++StepsMeasured;
    KeysInSteps += KeysTested - tested;
}

bool TBVXCursorIndexNavigator::NextOnLeaf() {
    if (Resyncing || WalksSelection()) return false;
    // A step that would turn the walk into the selected walk first takes
    // Step's way.
    if (StepsMeasured >= kMeasuredSteps &&
        KeysInSteps >= int64_t{SelectedWalkShare} * StepsMeasured)
        return false;
    const int64_t tested = KeysTested;
    if (!NextAcceptedOnLeaf()) {
        KeysTested = tested;
        return false;
    }
    ++StepsMeasured;
    KeysInSteps += KeysTested - tested;
    ++StepsOnLeaf;
    return true;
}

bool TBVXCursorIndexNavigator::StepOntoSelected(bool Forward, int32_t Here) {
    if (FBOF || FEOF || HasRange() || HasKeyRestriction() || CurrentLeaf->KeyCount == 0)
        return false;
    const int32_t next = Here + (Forward ? 1 : -1);
    if (next < 0 || next >= static_cast<int32_t>(Selected.size()) || GetRowCount() <= 0)
        return false;
    const TSelectedKey& selected = Selected[static_cast<size_t>(next)];
    TBVXIndexKey& position = *PositionKey;
    const int32_t keyNumber = position.KeyNumber;
    const int32_t duplicate = position.Duplicate;
    if (!OnWalkedEntry(selected)) return false;
    bool stop = false;
    if (!IsRowAccepted(selected.Row, Forward ? BVX_NAVIGATE_FORWARD : BVX_NAVIGATE_BACKWARD,
                       stop)) {
        position.KeyNumber = keyNumber;
        position.Duplicate = duplicate;
        return false;
    }
    FBOF = false;
    FEOF = false;
    LastPlace = next;
    return true;
}

void TBVXCursorIndexNavigator::Resync(int32_t Direction, bool& Restart) {
    const TMoveStart start = MoveStart;
    MoveStart = TMoveStart::Anywhere;
    if (Resyncing || start == TMoveStart::Anywhere || !WalksSelection()) {
        TBVXIndexNavigator::Resync(Direction, Restart);
        return;
    }
    const auto count = static_cast<int32_t>(Selected.size());
    const int32_t here = CurrentPlace();
    int32_t ahead = here;
    int32_t back = here;
    if (here < 0) {
        // The current key is not selected: it lies between two selected
        // keys that the move's start tells.
        switch (start) {
            case TMoveStart::AtStart:
                ahead = 0;
                back = -1;
                break;
            case TMoveStart::AtEnd:
                ahead = count;
                back = count - 1;
                break;
            case TMoveStart::AfterKey:
                ahead = MoveAt + 1;
                back = MoveAt;
                break;
            default:  // BeforeKey
                ahead = MoveAt;
                back = MoveAt - 1;
                break;
        }
    }
    Resyncing = true;
    try {
        ResyncSelected(Direction, here, ahead, back, Restart);
    } catch (...) {
        Resyncing = false;
        throw;
    }
    Resyncing = false;
}

bool TBVXCursorIndexNavigator::TestSelected(int32_t Place, int32_t Direction, bool& Accepted,
                                            bool& Stop, bool& Restart, bool& Lost) {
    Accepted = false;
    Stop = false;
    Lost = false;
    TSelectedKey& selected = Selected[static_cast<size_t>(Place)];
    // A key outside the range is refused (or ends the walk) as the key
    // test refuses it, without a search that the range would turn aside.
    if (HasRange()) {
        const int32_t c = CompareWithRange(KeyAt(Place));
        if (c != 0) {
            Stop = c < 0 ? Direction == BVX_NAVIGATE_BACKWARD : Direction != BVX_NAVIGATE_BACKWARD;
            return true;
        }
    }
    if (!MoveToSelected(Place, Restart, Lost)) return false;
    Accepted = IsRowAccepted(selected.Row, Direction, Stop);
    return true;
}

void TBVXCursorIndexNavigator::ResyncSelected(int32_t Direction, int32_t Here, int32_t Ahead,
                                              int32_t Back, bool& Restart) {
    Restart = false;
    const auto clear = [&] {
        ClearCurrentRow();
        FBOF = true;
        FEOF = true;
    };
    if (GetRowCount() <= 0) {
        clear();
        return;
    }
    const auto count = static_cast<int32_t>(Selected.size());
    const bool forward = Direction <= BVX_NAVIGATE_FORWARD;
    // The flag of the end walked to first, and of the end walked to after.
    bool& firstEnd = forward ? FEOF : FBOF;
    bool& otherEnd = forward ? FBOF : FEOF;
    const bool savedOther = otherEnd;
    const int32_t firstWay = forward ? BVX_NAVIGATE_FORWARD : BVX_NAVIGATE_BACKWARD;
    const int32_t otherWay = forward ? BVX_NAVIGATE_BACKWARD : BVX_NAVIGATE_FORWARD;
    const int32_t firstStep = forward ? 1 : -1;
    // Walks the selected keys from Place by Step while they lie in Selected;
    // Found, Stopped, Restarted or Lost as the walk ended (Exhausted else).
    enum class TEnd { Found, Stopped, Exhausted, Restarted, Lost };
    const auto walk = [&](int32_t Place, int32_t Step, int32_t Way) {
        for (; Place >= 0 && Place < count; Place += Step) {
            if (Place == Here) continue;  // the current key, tested already
            bool accepted = false, stop = false, lost = false;
            if (!TestSelected(Place, Way, accepted, stop, Restart, lost))
                return lost ? TEnd::Lost : TEnd::Restarted;
            if (accepted) return TEnd::Found;
            if (stop) return TEnd::Stopped;
        }
        return TEnd::Exhausted;
    };
    // A key no longer where the selection had it: the selection is dropped
    // and the inherited walk goes on from where this one stands.
    const auto lost = [&] {
        ForgetSelection();
        Resyncing = false;
        TBVXIndexNavigator::Resync(Direction, Restart);
        Resyncing = true;
    };
    bool stop = false;
    // The first way, from the current key on, as long as that end's flag is
    // clear; the inherited walk steps off the current key unless it stops
    // there.
    bool moved = false;
    if (!firstEnd) {
        if (IsRowAccepted(GetRowID(), firstWay, stop)) {
            otherEnd = savedOther;
            return;
        }
        if (!stop) {
            moved = true;
            const TEnd end = walk(forward ? Ahead : Back, firstStep, firstWay);
            if (end == TEnd::Restarted) return;
            if (end == TEnd::Lost) return lost();
            if (end == TEnd::Found) {
                firstEnd = false;
                otherEnd = savedOther;
                return;
            }
            if (end == TEnd::Exhausted) firstEnd = true;
        }
    }
    // Back the other way: a step off the current key has cleared the other
    // end's flag; otherwise it is as on entry.
    if (moved) otherEnd = false;
    if (otherEnd) return clear();
    if (!moved) {
        if (IsRowAccepted(GetRowID(), otherWay, stop)) {
            firstEnd = true;
            otherEnd = savedOther;
            return;
        }
        if (stop) return clear();
    }
    const TEnd end = walk(forward ? Back : Ahead, -firstStep, otherWay);
    if (end == TEnd::Restarted) return;
    if (end == TEnd::Lost) return lost();
    if (end == TEnd::Found) {
        firstEnd = true;
        otherEnd = savedOther;
        return;
    }
    clear();
}

bool TBVXCursorIndexNavigator::HasRange() {
    // A range on another index than the cursor's active one does not limit
    // this navigator: its keys are not the range's.
    return Cursor->GetRangeActive() && Cursor->GetActiveIndex() == IndexNumber;
}

TBVXKeyValues* TBVXCursorIndexNavigator::GetRangeStart() {
    return Cursor->GetRangeStartValues();
}

TBVXKeyValues* TBVXCursorIndexNavigator::GetRangeEnd() {
    return Cursor->GetRangeEndValues();
}

int32_t TBVXCursorIndexNavigator::CompareWithRange(TBVXKeyValues& Key) {
    if (!Cursor->GetRangeActive() || Cursor->GetActiveIndex() != IndexNumber) return 0;
    if (TBVXKeyValues* start = Cursor->GetRangeStartValues())
        if (start->Compare(Key, 0, false) > 0) return -1;
    if (TBVXKeyValues* end = Cursor->GetRangeEndValues())
        if (end->Compare(Key, 0, false) < 0) return 1;
    return 0;
}

bool TBVXCursorIndexNavigator::HasKeyRestriction() {
    return Cursor->KeyRestriction;
}

int32_t TBVXCursorIndexNavigator::CompareWithKeyRestriction(TBVXKeyValues& Key) {
    if (!Cursor->KeyRestriction || !Cursor->KeyRestrictionValues) return 0;
    return Key.Compare(*Cursor->KeyRestrictionValues, Cursor->KeyRestrictionLength,
                       Cursor->KeyRestrictionIgnoreCase);
}

}  // namespace dbengine
