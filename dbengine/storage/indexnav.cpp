// The index navigator: descents of the B+ tree, walks along the leaf chain,
// searches and sequence numbers, and key upkeep with splits, merges and root
// changes.
#include "dbengine/storage/indexnav.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "dbengine/catalog/indexes.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/values.h"
#include "dbengine/storage/indexbuild.h"

namespace dbengine {

namespace {

// No sound tree is deeper than this (every branch holds at least two
// entries); a deeper descent is following a damaged pointer.
constexpr int32_t kMaxTreeDepth = 64;
// Attempts of key upkeep and positioning that meet a changed table.
constexpr int32_t kMaxRetries = 16;
// A search's answer that ends a descent where it is, holding no page.
constexpr int32_t kStopDescent = std::numeric_limits<int32_t>::min();
// The most pointers one key of a page can count.
constexpr int32_t kMaxPointerCount = 65535;

// Takes 64 bits so that the difference of two 32-bit row IDs cannot overflow before its sign is
// taken: 2147483647 less -1 is 2147483648, which still fits and gives 1.
int32_t Sign(int64_t V) {
    return V < 0 ? -1 : (V > 0 ? 1 : 0);
}

}  // namespace

// ---- TBVXIndexLevel ----

TBVXIndexLevel::TBVXIndexLevel(TBVXIndex* AIndex)
    : Key(std::make_unique<TBVXIndexKey>(AIndex, nullptr)) {}

// The level takes over a page that is already pinned and becomes the place it is released from.
// Level and key must name the same page, and the key starts on the first entry. A page still held
// here would be overwritten without its release, so a spare level is emptied with ReleaseSpare
// before it is used again.
void TBVXIndexLevel::SetPage(TBVXIndexPage* APage) {
    Page = APage;
    Key->Page = APage;
    Key->First();
}

// ---- construction ----

TBVXIndexNavigator::TBVXIndexNavigator(TBVXIndexManager* AIndexFile, int32_t AIndexNumber)
    : IndexFile(AIndexFile), IndexNumber(AIndexNumber) {
    // The index file serves one index at a time, so the index must be selected before GetIndex and
    // CreateBlock, which both answer for the current one.
    SelectIndex();
    TBVXIndex* index = IndexFile->GetIndex();
    // CreateBlock raises for a table without this index.
    CurrentLeaf.reset(static_cast<TBVXIndexPage*>(IndexFile->CreateBlock().release()));
    CurrentLeaf->Reset();
    // Both keys stand on CurrentLeaf, which is the navigator's own page and not one of the cache.
    // The position therefore outlasts the release of the pages a descent held. ScratchKey looks
    // ahead on the same leaf without moving the position.
    PositionKey = std::make_unique<TBVXIndexKey>(index, CurrentLeaf.get());
    ScratchKey = std::make_unique<TBVXIndexKey>(index, CurrentLeaf.get());
    NeighbourLevel = std::make_unique<TBVXIndexLevel>(index);
    // The levels of key upkeep are made by the first change (MakeChangeLevels):
    // a navigator that only reads, made for one statement, needs none.
    KeyValues = std::make_unique<TBVXContainedIndexKeyValues>(index);
}

TBVXIndexNavigator::~TBVXIndexNavigator() {
    try {
        ReleaseAll();
    } catch (...) {
        // A destructor raises nothing; the pages stay cached either way.
    }
}

// ---- pages held ----

TBVXIndexLevel& TBVXIndexNavigator::PushLevel() {
    // Depth counts the levels in use and may be below the size of Levels. Levels left over from a
    // deeper or earlier descent keep their key objects and are used again. As each level is
    // allocated on its own, a reference to one stays good when the vector grows.
    if (Depth == static_cast<int32_t>(Levels.size()))
        Levels.push_back(std::make_unique<TBVXIndexLevel>(CurrentLeaf->Index));
    return *Levels[static_cast<size_t>(Depth++)];
}

// Gives up the path from the deepest level upwards. AfterRetry drops the pages without releasing
// them, as is done once a read found the table changed. Each level is cleared and Depth lowered
// before ReleaseBlock is called, so if that raises, a second call goes on with the levels above
// and releases no page twice.
void TBVXIndexNavigator::ReleaseLevels(bool AfterRetry) {
    for (int32_t i = Depth - 1; i >= 0; --i) {
        TBVXIndexLevel& level = *Levels[static_cast<size_t>(i)];
        TBVXIndexPage* page = std::exchange(level.Page, nullptr);
        level.Key->Page = nullptr;
        Depth = i;
        if (page && !AfterRetry) IndexFile->ReleaseBlock(page);
    }
    Depth = 0;
}

// A level without a page is left as it is, so releasing twice does no harm. The level is cleared
// first for the same reason as in ReleaseLevels: a failing release is not repeated.
void TBVXIndexNavigator::ReleaseSpare(TBVXIndexLevel& Level) {
    TBVXIndexPage* page = std::exchange(Level.Page, nullptr);
    Level.Key->Page = nullptr;
    if (page) IndexFile->ReleaseBlock(page);
}

void TBVXIndexNavigator::ReleaseAll() {
    ReleaseLevels(false);
    // The last three of these levels are null until the first change makes them, hence the test
    // for each.
    for (TBVXIndexLevel* level :
         {NeighbourLevel.get(), NewRootLevel.get(), SplitLevel.get(), MergeLevel.get()})
        if (level) ReleaseSpare(*level);
}

void TBVXIndexNavigator::MakeChangeLevels() {
    // SplitLevel is made last, so its presence proves that the other two exist. Should an
    // allocation fail halfway, SplitLevel is still null and the next call makes the set anew.
    if (SplitLevel) return;
    TBVXIndex* index = CurrentLeaf->Index;
    NewRootLevel = std::make_unique<TBVXIndexLevel>(index);
    MergeLevel = std::make_unique<TBVXIndexLevel>(index);
    SplitLevel = std::make_unique<TBVXIndexLevel>(index);
}

// Forgets every page held without releasing it, then raises. The pages must be dropped first: the
// exception passes through Guarded, whose ReleaseAll then finds nothing left to release. It does
// not return, and callers such as DescendForChange rely on that.
void TBVXIndexNavigator::RaiseChangedTable() {
    ReleaseLevels(true);
    for (TBVXIndexLevel* level :
         {NeighbourLevel.get(), NewRootLevel.get(), SplitLevel.get(), MergeLevel.get()}) {
        if (!level) continue;
        level->Page = nullptr;
        level->Key->Page = nullptr;
    }
    const std::string detail =
        FormatText("Cannot find %s during retrieval from cache", {"index page"});
    IndexFile->RaiseCorrupt(detail);
    // An override must raise; should one return, the base raises anyway.
    IndexFile->TBVXTableFileManager::RaiseCorrupt(detail);
}

// For pages needed in the middle of a change, such as a leaf's neighbours. The change cannot be
// started over at that point, so a changed table raises here instead of being reported as a retry.
// The read stands outside any TUnkeptReads, so a row write under way keeps the page's image as it
// is retrieved.
TBVXIndexPage* TBVXIndexNavigator::ReadForChange(int32_t Page) {
    bool retry = false;
    TBVXIndexPage* page = IndexFile->GetBlockEx(Page, retry);
    if (!page) RaiseChangedTable();
    return page;
}

// The page goes into the level before it is tested. If it proves damaged, the level already holds
// it and Guarded releases it on the way out.
void TBVXIndexNavigator::HoldLeaf(TBVXIndexLevel& Level, TBVXIndexPage* Page) {
    Level.SetPage(Page);
    // Leaves link only to leaves below the root, which never lie empty.
    if (Page->PageType != BVX_INDEX_LEAF || Page->KeyCount == 0) Page->RaiseDamaged();
}

// Runs an operation and releases every page held if it raises. A normal return releases nothing,
// so the body must give back its own pages. Calls may nest, as when SetToPosition calls First: the
// inner one releases, and the outer one finds nothing left.
template <class Body>
auto TBVXIndexNavigator::Guarded(Body&& Run) -> decltype(Run()) {
    try {
        return Run();
    } catch (...) {
        try {
            ReleaseAll();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
}

// ---- descents ----

template <class Search>
bool TBVXIndexNavigator::Descend(Search&& Find, int32_t& LeafResult, bool& Retry) {
    // Walks from the root to a leaf and holds every page of the path. Find stands the level's key
    // on an entry, whose pointer names the next page down. True leaves the leaf at Levels[Depth -
    // 1] with its path above it. False leaves nothing held, either with Retry set or because Find
    // answered kStopDescent. The index must not be empty: callers test the root page first.
    ReleaseLevels(false);
    Retry = false;
    // A descent starts a new walk.
    WalkDirection = 0;
    // Its pages are only read: a change keeps the images of those it changes.
    TBVXIndexManager::TUnkeptReads Unkept(*IndexFile);
    int32_t number = IndexFile->GetRootPage();
    for (;;) {
        // With 64 levels held, the deepest page is reported before another is read, so pointers
        // that form a loop cannot keep the descent going.
        if (Depth >= kMaxTreeDepth) Levels[static_cast<size_t>(Depth - 1)]->Page->RaiseDamaged();
        TBVXIndexPage* page =
            IndexFile->GetBlockEx(number, Retry, Depth > 0 ? DescentReadAhead : 1);
        if (!page) {
            // No page means that the table changed under the read, so the path is dropped without
            // releases and the caller decides whether to begin again.
            ReleaseLevels(true);
            return false;
        }
        TBVXIndexLevel& level = PushLevel();
        level.SetPage(page);
        // Only the first page is a root; every page below it is not.
        const bool root =
            page->PageType == BVX_INDEX_ROOT_BRANCH || page->PageType == BVX_INDEX_ROOT_LEAF;
        // PushLevel has already counted this page, so the root is the one met at Depth 1. A root
        // type further down, or another type at the top, shows a wrong pointer.
        if (root != (Depth == 1)) page->RaiseDamaged();
        LeafResult = Find(*page, *level.Key);
        if (LeafResult == kStopDescent) {
            ReleaseLevels(false);
            return false;
        }
        if (page->IsLeaf()) return true;
        number = level.Key->GetPointer();
    }
}

template <class Search>
int32_t TBVXIndexNavigator::DescendForChange(Search&& Find) {
    // Starts the descent again up to 16 times while the table changes under it, then raises. The
    // answer is Find's result on the leaf, where 0 means the exact entry was found. Find must not
    // answer kStopDescent here: Descend returns false for that too, and the loop would take it for
    // a changed table.
    int32_t result = 0;
    bool retry = false;
    for (int32_t attempt = 0; attempt < kMaxRetries; ++attempt)
        if (Descend(Find, result, retry)) return result;
    RaiseChangedTable();
}

bool TBVXIndexNavigator::DescendAboveAll(TBVXKeyValues& Values) {
    int32_t result = 0;
    return DescendToEnd(Values, false, result);
}

// Goes down the right edge of the tree and gives up at the first page where Values do not belong
// at the end. With AppendMisses at 2, AppendSkips runs 1 to 31 without a try, and at 32 the masked
// value is 0 and one is made. A hit sets the misses back to 0. False therefore says nothing about
// where the key lies, and the caller must search in full.
bool TBVXIndexNavigator::DescendToEnd(TBVXKeyValues& Values, bool OrLast, int32_t& LeafResult) {
    // Keys mostly come in order or not at all: after two misses in a row
    // only every 32nd key tries.
    if (AppendMisses >= 2 && (++AppendSkips & 31) != 0) return false;
    bool retry = false;
    if (Descend(
            [&](TBVXIndexPage& P, TBVXIndexKey& K) {
                int32_t result = -1;
                const bool found =
                    OrLast ? P.FindEntryAtLast(Values, K, result) : P.FindEntryAboveLast(Values, K);
                return found ? result : kStopDescent;
            },
            LeafResult, retry)) {
        AppendMisses = 0;
        // The last leaf is remembered for HoldLastLeafBelow, together with the page generation.
        // The number counts only while the generation has not moved, since the page may have
        // become something else afterwards.
        LastLeaf = Levels[static_cast<size_t>(Depth - 1)]->Page->BlockNumber;
        LastLeafGeneration = IndexFile->PageGeneration;
        return true;
    }
    // A table changed under the descent leaves its pages to the next one.
    if (AppendMisses < 2) ++AppendMisses;
    return false;
}

// Takes the remembered last leaf without a descent. It becomes the only level held, so there is no
// parent at hand, and a caller may make only changes that need none. Every doubt ends in nullptr
// with nothing held, which sends the caller to an ordinary descent.
TBVXIndexLevel* TBVXIndexNavigator::HoldLastLeafBelow(TBVXKeyValues& Values) {
    // Keys that do not come in order try the descent now and then only.
    if (LastLeaf <= 0 || LastLeafGeneration != IndexFile->PageGeneration || AppendMisses >= 2 ||
        LastLeaf >= IndexFile->NextBlockNumber)
        return nullptr;
    bool retry = false;
    TBVXIndexPage* page = nullptr;
    {
        // Read without an image: it is kept only when the page changes.
        TBVXIndexManager::TUnkeptReads Unkept(*IndexFile);
        page = IndexFile->GetBlockEx(LastLeaf, retry);
    }
    if (!page) return nullptr;
    TBVXIndexLevel& leaf = PushLevel();
    leaf.SetPage(page);
    // The page must still be a leaf, still be the last one, which a Link of 0 shows, and hold an
    // entry that Values lie above. Another leaf may have been added behind it since it was
    // remembered.
    if (!page->IsLeaf() || page->Link != 0 || page->KeyCount == 0 ||
        !page->FindEntryAboveLast(Values, *leaf.Key)) {
        ReleaseLevels(false);
        return nullptr;
    }
    return &leaf;
}

// True means that Values belong behind every entry, or that the index is empty. False is weaker:
// it is also the answer when DescendToEnd skips its try after two misses. The position is not
// touched, as only levels are used.
bool TBVXIndexNavigator::KeyAboveAll(TBVXKeyValues& Values) {
    return Guarded([&] {
        SelectIndex();
        if (IsEmptyIndex()) return true;
        const bool above = HoldLastLeafBelow(Values) != nullptr || DescendAboveAll(Values);
        ReleaseLevels(false);
        return above;
    });
}

// Keeps the images of the whole path, which Descend read without them. This must come before the
// first change to any of these pages, since an image taken later would already show the change.
void TBVXIndexNavigator::KeepLevels() {
    for (int32_t i = 0; i < Depth; ++i) {
        TBVXIndexPage* page = Levels[static_cast<size_t>(i)]->Page;
        if (page) IndexFile->KeepForChange(*page);
    }
}

// Turns the end of a descent into the position: the leaf is copied into CurrentLeaf and the
// entry's numbers are taken over. Both must happen before ReleaseLevels, which clears the level's
// page. Afterwards the navigator holds no cached page for its position.
void TBVXIndexNavigator::PositionAtLeaf() {
    TBVXIndexLevel& leaf = *Levels[static_cast<size_t>(Depth - 1)];
    CurrentLeaf->AssignPage(*leaf.Page);
    PositionKey->Page = CurrentLeaf.get();
    PositionKey->KeyNumber = leaf.Key->KeyNumber;
    PositionKey->Duplicate = leaf.Key->Duplicate;
    ReleaseLevels(false);
}

// Source gets this navigator's old page in exchange, so every key that points at either page must
// be set again. Three are set here, and Source's position key is set by ClearAtBothEnds, which
// also leaves Source without a position. This navigator's own FBOF and FEOF stay as they were.
void TBVXIndexNavigator::TakeLeafOf(TBVXIndexNavigator& Source, int32_t KeyNumber,
                                    int32_t Duplicate) {
    SelectIndex();
    ReleaseLevels(false);
    // As after a descent: a new walk starts here.
    WalkDirection = 0;
    // The leaves change hands instead of a copy of the page.
    std::swap(CurrentLeaf, Source.CurrentLeaf);
    PositionKey->Page = CurrentLeaf.get();
    PositionKey->KeyNumber = KeyNumber;
    PositionKey->Duplicate = Duplicate;
    ScratchKey->Page = CurrentLeaf.get();
    Source.ScratchKey->Page = Source.CurrentLeaf.get();
    Source.ClearAtBothEnds();
}

// As TakeLeafOf, but from a page that stays with its owner. The contents go into the same
// CurrentLeaf object, so the keys need no new page pointer, only the entry's numbers.
void TBVXIndexNavigator::TakeLeafCopy(const TBVXIndexPage& Leaf, int32_t KeyNumber,
                                      int32_t Duplicate) {
    SelectIndex();
    ReleaseLevels(false);
    WalkDirection = 0;
    CurrentLeaf->AssignPage(Leaf);
    PositionKey->KeyNumber = KeyNumber;
    PositionKey->Duplicate = Duplicate;
}

// False has two meanings: the chain ends here and the position stays on this leaf, or the table
// changed and Retry is set. Callers therefore look at Retry and not at the result.
bool TBVXIndexNavigator::StepToNextLeaf(bool& Retry) {
    const int32_t link = CurrentLeaf->Link;
    if (link == 0) return false;
    const bool run = link == CurrentLeaf->BlockNumber + 1;
    TBVXIndexPage* page = IndexFile->GetBlockEx(link, Retry, run ? kLeafRunReadAhead : 1);
    if (!page) return false;
    HoldLeaf(*NeighbourLevel, page);
    NoteLeafStep(*page, true);
    CurrentLeaf->AssignPage(*page);
    PositionKey->First();
    ReleaseSpare(*NeighbourLevel);
    return true;
}

// Guards a walk against a chain that runs in a circle. In a file of 10 blocks, nine steps in one
// direction pass, enough for ten leaves, and the tenth raises. The count runs on across calls. A
// descent sets WalkDirection to 0, so the next step starts it again.
void TBVXIndexNavigator::NoteLeafStep(TBVXIndexPage& Page, bool Forward) {
    const int32_t direction = Forward ? 1 : -1;
    // Turning back is no loop: steps are counted in one direction only.
    if (direction != WalkDirection) {
        LeafSteps = 0;
        WalkDirection = direction;
    }
    if (++LeafSteps >= IndexFile->GetBlockCount()) Page.RaiseDamaged();
}

// The common start of the positioning calls: Retry is cleared and the index selected. An empty
// index leaves the navigator at both ends and answers false, so that no descent begins at page 0.
bool TBVXIndexNavigator::StartOn(bool& Retry) {
    Retry = false;
    SelectIndex();
    if (!IsEmptyIndex()) return true;
    ClearAtBothEnds();
    return false;
}

bool TBVXIndexNavigator::IsEmptyIndex() {
    return IndexFile->GetRootPage() == 0;
}

void TBVXIndexNavigator::ClearAtBothEnds() {
    ClearCurrentRow();
    FBOF = true;
    FEOF = true;
}

// Moving a key sets only its entry numbers, as PositionAtLeaf does. The values must be read from
// the page before they are compared, so comparisons of the position go through here.
TBVXIndexKey& TBVXIndexNavigator::CurrentKey() {
    PositionKey->ReadValues();
    return *PositionKey;
}

// Gives the sign of the current entry against Values: below 0 when the entry sorts before them, 0
// when they match. A leaf without entries answers 1, the same as a search that found nothing. Row
// IDs break a tie only when asked for and never in a primary key.
int32_t TBVXIndexNavigator::CompareCurrent(TBVXKeyValues& Values, int32_t PartialLength,
                                           bool IgnoreCase, bool WithRowID) {
    if (CurrentLeaf->KeyCount == 0) return 1;
    TBVXIndexKey& key = CurrentKey();
    int32_t c = key.Compare(Values, PartialLength, IgnoreCase);
    if (c == 0 && WithRowID && !CurrentLeaf->IsPrimary())
        c = Sign(static_cast<int64_t>(key.RowID) - Values.GetRowID());
    return c;
}

// The full search is for a primary key with a value for each of its columns and no partial length.
// With fewer values, or a partial last one, FindRow and EstimatePosition use the general search.
bool TBVXIndexNavigator::UsesFullSearch(TBVXKeyValues& Values, int32_t PartialLength) {
    return CurrentLeaf->IsPrimary() && PartialLength == 0 &&
           Values.Count() >= CurrentLeaf->Index->Columns->Count;
}

// Matters only for a partial search. The column looked at is the last one given a value: with two
// values for a key of three columns it is column 1, counted from 0. A collation that is not 0 once
// its flags are stripped asks for the sequential search.
bool TBVXIndexNavigator::UsesSequentialSearch(TBVXKeyValues& Values, int32_t PartialLength) {
    if (PartialLength <= 0) return false;
    const int32_t last = std::min(Values.Count(), KeyValues->Count()) - 1;
    if (last < 0) return false;
    uint32_t collation = KeyValues->GetKeyCollation(last);
    StripCollationFlags(collation);
    return collation != 0;
}

// ---- navigator slots ----

int32_t TBVXIndexNavigator::GetRowCount() {
    // The count comes from the header entry and covers the whole index, also when a range or
    // restriction is set.
    SelectIndex();
    return IndexFile->GetExternalKeyCount();
}

// Leaves an empty private page, and a KeyCount of 0 is what the other methods read as no position.
// The position key is pointed at CurrentLeaf again because TakeLeafOf may just have exchanged the
// pages.
void TBVXIndexNavigator::ClearCurrentRow() {
    CurrentLeaf->Reset();
    CurrentLeaf->BlockNumber = 0;
    PositionKey->Page = CurrentLeaf.get();
    PositionKey->First();
}

// Judges the current entry by its key; the row number plays no part. Stop tells that going on is
// useless: an entry before the range ends a backward walk, one behind it ends a forward walk or a
// look at a single row. An entry before the range in a forward walk is refused without Stop, since
// accepted ones may follow. The restriction is tested only once the range has accepted.
bool TBVXIndexNavigator::IsRowAccepted(int32_t, int32_t Direction, bool& Stop) {
    Stop = false;
    const bool range = HasRange();
    const bool restriction = HasKeyRestriction();
    if (!range && !restriction) return true;
    if (CurrentLeaf->KeyCount == 0) return false;
    TBVXIndexKey& key = CurrentKey();
    auto accepts = [&](int32_t C) {
        if (C < 0) Stop = Direction == BVX_NAVIGATE_BACKWARD;
        if (C > 0) Stop = Direction == 0 || Direction == BVX_NAVIGATE_FORWARD;
        return C == 0;
    };
    if (range && !accepts(CompareWithRange(key))) return false;
    if (restriction && !accepts(CompareWithKeyRestriction(key))) return false;
    return true;
}

int32_t TBVXIndexNavigator::GetRowID() {
    if (CurrentLeaf->KeyCount == 0) return 0;
    return PositionKey->GetPointer();
}

// The tree is ordered by key, so a row number alone names no path through it. The answer is false
// and the position stays.
bool TBVXIndexNavigator::SetToRow(int32_t, bool& Restart) {
    Restart = false;
    return false;
}

// Walks from the nearer end, one entry at a time, so the cost grows with the distance. With 10
// entries, position 8 is Last and two steps back, and position 3 is First and two steps on. An N
// of 1 or less ends on the first entry, one above the count on the last. If the table changes, the
// walk begins anew, 16 times at most, and Restart is then left set.
void TBVXIndexNavigator::SetToPosition(int32_t N, bool& Restart) {
    Guarded([&] {
        if (!StartOn(Restart)) return;
        for (int32_t attempt = 0; attempt < kMaxRetries; ++attempt) {
            Restart = false;
            const int32_t count = IndexFile->GetExternalKeyCount();
            auto walking = [&] { return !FBOF && !FEOF && !Restart; };
            if (N > count) {
                Last(Restart);
            } else if (N > count / 2) {
                Last(Restart);
                if (!Restart && !FBOF) {
                    // Last leaves FEOF set, and walking() would stop before the first step. The
                    // flag is cleared because the position now moves away from the end; FBOF is
                    // treated likewise after First.
                    FEOF = false;
                    for (int32_t i = 0; i < count - N && walking(); ++i) Prior(Restart);
                }
            } else {
                First(Restart);
                if (!Restart && !FEOF) {
                    FBOF = false;
                    for (int32_t i = 0; i < N - 1 && walking(); ++i) Next(Restart);
                }
            }
            if (!Restart) return;
        }
    });
}

bool TBVXIndexNavigator::First(bool& Restart) {
    return GoToEnd(true, Restart);
}

bool TBVXIndexNavigator::Last(bool& Restart) {
    return GoToEnd(false, Restart);
}

// First and Last in one body. The descent ends on the outermost entry, or on the range's bound
// when there is one. Then the flag of that end is set and Resync is told to look inwards for an
// accepted entry. The result is false when that look ran out at the opposite end, or when the
// table changed.
bool TBVXIndexNavigator::GoToEnd(bool AtStart, bool& Restart) {
    return Guarded([&] {
        if (!StartOn(Restart)) return false;
        // With a range the descent looks for its bound, else it keeps to
        // the first (last) entry of every page.
        TBVXKeyValues* bound = nullptr;
        if (HasRange()) bound = AtStart ? GetRangeStart() : GetRangeEnd();
        auto find = [&](TBVXIndexPage& P, TBVXIndexKey& K) {
            if (bound) return AtStart ? P.FindRangeStart(*bound, K) : P.FindRangeEnd(*bound, K);
            if (AtStart)
                K.First();
            else
                K.Last();
            return 0;
        };
        int32_t result = 0;
        if (!Descend(find, result, Restart)) return false;
        PositionAtLeaf();
        // Every key of the leaf lies before the range: it starts on the next leaf.
        if (bound && AtStart && result < 0) {
            StepToNextLeaf(Restart);
            if (Restart) return false;
        }
        FBOF = AtStart;
        FEOF = !AtStart;
        Resync(AtStart ? BVX_NAVIGATE_FORWARD : BVX_NAVIGATE_BACKWARD, Restart);
        return !Restart && !(AtStart ? FEOF : FBOF);
    });
}

void TBVXIndexNavigator::Next(bool& Restart) {
    StepOn(true, Restart);
}

void TBVXIndexNavigator::Prior(bool& Restart) {
    StepOn(false, Restart);
}

// Next and Prior in one body, with behind and ahead naming the end flags by direction. The step is
// first tried on the private leaf, and only at its edge is the neighbouring leaf read. Where the
// next entry lies past the range or restriction, the position stays on the last one inside and
// only the flag ahead is set.
void TBVXIndexNavigator::StepOn(bool Forward, bool& Restart) {
    Guarded([&] {
        if (!StartOn(Restart)) return;
        // The flag of the end left behind clears; the one ahead is set at the end.
        bool& behind = Forward ? FBOF : FEOF;
        bool& ahead = Forward ? FEOF : FBOF;
        const int32_t onward = Forward ? BVX_NAVIGATE_FORWARD : BVX_NAVIGATE_BACKWARD;
        const int32_t back = Forward ? BVX_NAVIGATE_BACKWARD : BVX_NAVIGATE_FORWARD;
        const int32_t outside = Forward ? 1 : -1;
        behind = false;
        const bool bounded = HasRange() || HasKeyRestriction();
        // Whether Key lies beyond the range or the restriction in this direction.
        auto past = [&](TBVXIndexKey& Key) {
            // Only the far side counts. An entry before the range in this direction is not past
            // it, and such entries are left to Resync.
            if (!bounded) return false;
            Key.ReadValues();
            return (HasRange() && CompareWithRange(Key) == outside) ||
                   (HasKeyRestriction() && CompareWithKeyRestriction(Key) == outside);
        };
        TBVXIndexKey& position = *PositionKey;
        if (CurrentLeaf->KeyCount > 0 && (Forward ? position.Next() : position.Prior())) {
            // The key has already moved when this is found out, so it is moved back before the end
            // flag is set.
            if (past(position)) {
                if (Forward)
                    position.Prior();
                else
                    position.Next();
                ahead = true;
                Resync(back, Restart);
                return;
            }
            ahead = false;
        } else {
            const int32_t link = Forward ? CurrentLeaf->Link : CurrentLeaf->PriorLeaf;
            if (link == 0) {
                ahead = true;
                return;
            }
            // Leaves written in key order follow one another in the file.
            const bool run = Forward && link == CurrentLeaf->BlockNumber + 1;
            TBVXIndexPage* page = IndexFile->GetBlockEx(link, Restart, run ? kLeafRunReadAhead : 1);
            if (!page) return;
            // The neighbour is judged while it is still in its own level, before CurrentLeaf is
            // overwritten. At the end of a range the old leaf and position are thus still there to
            // stay on. HoldLeaf stands the key on the first entry, so a backward step must move it
            // to the last.
            HoldLeaf(*NeighbourLevel, page);
            if (!Forward) NeighbourLevel->Key->Last();
            if (past(*NeighbourLevel->Key)) {
                ahead = true;
                ReleaseSpare(*NeighbourLevel);
                Resync(back, Restart);
                return;
            }
            NoteLeafStep(*page, Forward);
            CurrentLeaf->AssignPage(*page);
            if (Forward)
                position.First();
            else
                position.Last();
            ahead = false;
            ReleaseSpare(*NeighbourLevel);
        }
        Resync(onward, Restart);
    });
}

// Counts how many entries from the current one on point at rows that follow each other in the
// direction of the walk, so that they can be read in one go. Pointers 20, 21, 22, 40 give 3 going
// forward. The count ends at the leaf's edge and at Maximum, and ScratchKey does the stepping so
// the position stays.
int32_t TBVXIndexNavigator::GetReadAheadCount(int32_t, int32_t Direction, int32_t Maximum) {
    if (Direction == 0) return 1;
    if (CurrentLeaf->KeyCount == 0)
        IndexFile->RaiseCorrupt(FormatText("The %s is empty", {"index page"}));
    const bool forward = Direction == BVX_NAVIGATE_FORWARD;
    ScratchKey->CopyPosition(*PositionKey);
    int32_t count = 1;
    // Held in 64 bits so that adding 1 to the highest 32-bit pointer cannot overflow.
    int64_t previous = ScratchKey->GetPointer();
    while (count < Maximum && (forward ? ScratchKey->Next() : ScratchKey->Prior())) {
        const int64_t pointer = ScratchKey->GetPointer();
        if (pointer != previous + (forward ? 1 : -1)) break;
        previous = pointer;
        ++count;
    }
    return count;
}

// The row pointer Steps entries on, or 0 when that lies outside this leaf. With GroupStarts 0, 3,
// 5, the position on key 0, duplicate 2 and one step forward give entry 3, the first of key 1.
// Entry 5 equals the last start, which is the number of pointers on the page, and gives 0.
int32_t TBVXIndexNavigator::PointerAhead(int32_t Steps, bool Forward) {
    if (!CurrentLeaf || CurrentLeaf->KeyCount == 0) return 0;
    const TBVXIndexKey& at = *PositionKey;
    if (at.Page && !at.Page->IsPrimary() && Steps >= 0 && at.KeyNumber >= 0 &&
        at.KeyNumber < at.Page->KeyCount && at.Duplicate >= 0 &&
        at.Duplicate < at.Page->GroupSize(at.KeyNumber)) {
        // The page's pointer entries lie in key order, each group's
        // duplicates side by side: the entry Steps on is found by its number
        // on the page, as Steps single steps within the page would find it.
        const TBVXIndexPage& page = *at.Page;
        const int64_t entry = int64_t{page.GroupStarts[static_cast<size_t>(at.KeyNumber)]} +
                              at.Duplicate + (Forward ? Steps : -Steps);
        if (entry < 0 || entry >= page.GroupStarts[static_cast<size_t>(page.KeyCount)]) return 0;
        // A pointer entry holds the row ID in its first four bytes and the pointer in the next
        // four, hence the 4 added to the offset.
        return page.ReadInt32(page.PointerOffset(static_cast<int32_t>(entry)) + 4);
    }
    ScratchKey->CopyPosition(*PositionKey);
    for (int32_t i = 0; i < Steps; ++i)
        if (!(Forward ? ScratchKey->Next() : ScratchKey->Prior())) return 0;
    return ScratchKey->GetPointer();
}

// Begins with the current entry itself, so a leaf with entries gives at least one pointer when
// Most is above 0. The list ends at the leaf's edge even when fewer than Most were found, and the
// neighbouring leaf is not read.
void TBVXIndexNavigator::PointersAhead(int32_t Most, bool Forward, std::vector<int32_t>& Pointers) {
    Pointers.clear();
    if (!CurrentLeaf || CurrentLeaf->KeyCount == 0 || Most <= 0) return;
    ScratchKey->CopyPosition(*PositionKey);
    do {
        Pointers.push_back(ScratchKey->GetPointer());
    } while (static_cast<int32_t>(Pointers.size()) < Most &&
             (Forward ? ScratchKey->Next() : ScratchKey->Prior()));
}

int32_t TBVXIndexNavigator::FindRow(TBVXKeyValues& Values, int32_t PartialLength, bool& Retry,
                                    bool IgnoreCase) {
    // Positions on the first entry that matches Values, or on the one where it would stand, and
    // returns how the entry reached compares with them. A caller must test for 0 to know that it
    // was found. 1 is also the answer for an empty index and, with Retry set, for a changed table.
    return Guarded([&] {
        if (!StartOn(Retry)) return 1;
        const bool full = UsesFullSearch(Values, PartialLength);
        const bool sequential = UsesSequentialSearch(Values, PartialLength);
        int32_t result = 0;
        if (!Descend(
                [&](TBVXIndexPage& P, TBVXIndexKey& K) {
                    return full ? P.FindFirstFull(Values, IgnoreCase, K)
                                : P.FindFirst(Values, PartialLength, sequential, K, IgnoreCase);
                },
                result, Retry))
            return 1;
        PositionAtLeaf();
        // Below 0 means that every entry of this leaf sorts before Values, so the first candidate
        // is on the next leaf. At the end of the chain the position stays where it is, and the
        // comparison below then shows that nothing matched.
        if (result < 0) {
            StepToNextLeaf(Retry);
            if (Retry) return 1;
        }
        FBOF = false;
        FEOF = false;
        Resync(0, Retry);
        return CompareCurrent(Values, PartialLength, IgnoreCase, false);
    });
}

// ---- range hooks: no range, no restriction ----

bool TBVXIndexNavigator::HasRange() {
    return false;
}

TBVXKeyValues* TBVXIndexNavigator::GetRangeStart() {
    return nullptr;
}

TBVXKeyValues* TBVXIndexNavigator::GetRangeEnd() {
    return nullptr;
}

int32_t TBVXIndexNavigator::CompareWithRange(TBVXKeyValues&) {
    return 0;
}

bool TBVXIndexNavigator::HasKeyRestriction() {
    return false;
}

int32_t TBVXIndexNavigator::CompareWithKeyRestriction(TBVXKeyValues&) {
    return 0;
}

void TBVXIndexNavigator::SelectIndex() {
    IndexFile->SetCurrentIndex(IndexNumber);
}

// ---- finding ----

int32_t TBVXIndexNavigator::FindKey(TBVXKeyValues& Values, bool& Retry) {
    return Guarded([&] {
        if (!StartOn(Retry)) return 1;
        // A key outside the range cannot be a valid position. The navigator goes to the nearer end
        // of the range instead, and the comparison returned tells the caller that another entry
        // was reached.
        if (HasRange()) {
            const int32_t c = CompareWithRange(Values);
            if (c != 0) {
                if (c < 0)
                    First(Retry);
                else
                    Last(Retry);
                return CompareCurrent(Values, 0, false, true);
            }
        }
        int32_t result = 0;
        // A key written last is found at the end without a search.
        if (!DescendToEnd(Values, true, result) &&
            !Descend([&](TBVXIndexPage& P, TBVXIndexKey& K) { return P.FindEntry(Values, K); },
                     result, Retry))
            return 1;
        PositionAtLeaf();
        FBOF = false;
        FEOF = false;
        Resync(0, Retry);
        // Unlike FindRow this compares the row ID too, so 0 means this very entry and not just one
        // with equal values.
        return CompareCurrent(Values, 0, false, true);
    });
}

bool TBVXIndexNavigator::KeyExists(TBVXKeyValues& Values, int32_t RowNumber) {
    return Guarded([&] {
        SelectIndex();
        if (IsEmptyIndex()) return false;
        // Works on the cached pages alone and leaves the position as it was. Finding the entry is
        // not enough: its pointer must also be RowNumber, since in a primary key equal values may
        // belong to another row.
        const int32_t result = DescendForChange(
            [&](TBVXIndexPage& P, TBVXIndexKey& K) { return P.FindEntry(Values, K); });
        const bool exists =
            result == 0 && Levels[static_cast<size_t>(Depth - 1)]->Key->GetPointer() == RowNumber;
        ReleaseLevels(false);
        return exists;
    });
}

// Estimates an entry's sequence number from one descent. Each level multiplies what was counted
// above by the average entries of a page plus one, and adds the entry's place on this page. With
// entry 2 in the root, leaves averaging 50 and entry 7 in the leaf, the result is 2 + 2 * 50 + 7 =
// 109. An empty index and a changed table both give 0; Retry tells them apart.
int32_t TBVXIndexNavigator::EstimatePosition(TBVXKeyValues& Values, int32_t PartialLength,
                                             bool& Retry, bool IgnoreCase, bool Last) {
    return Guarded([&] {
        Retry = false;
        SelectIndex();
        if (IsEmptyIndex()) return 0;
        const bool full = UsesFullSearch(Values, PartialLength);
        const bool sequential = UsesSequentialSearch(Values, PartialLength);
        const int64_t ceiling = std::numeric_limits<int32_t>::max();
        int64_t d = 0;
        int32_t result = 0;
        auto find = [&](TBVXIndexPage& P, TBVXIndexKey& K) {
            int32_t c = 0;
            if (Last)
                c = full ? P.FindLastFull(Values, IgnoreCase, K)
                         : P.FindLast(Values, PartialLength, sequential, K, IgnoreCase);
            else
                c = full ? P.FindFirstFull(Values, IgnoreCase, K)
                         : P.FindFirst(Values, PartialLength, sequential, K, IgnoreCase);
            const int64_t average = P.IsLeaf() ? IndexFile->GetAverageExternalKeys()
                                               : IndexFile->GetAverageInternalKeys();
            // Cut to the largest 32-bit number on each level, not just at the end, so that the
            // next product of two 32-bit numbers always fits in 64 bits.
            d = std::min(ceiling, d + d * average + P.GetEntryNumber(K));
            return c;
        };
        if (!Descend(find, result, Retry)) return 0;
        ReleaseLevels(false);
        return static_cast<int32_t>(d);
    });
}

int32_t TBVXIndexNavigator::GetFirstPosition(TBVXKeyValues& Values, int32_t PartialLength,
                                             bool& Retry, bool IgnoreCase) {
    return EstimatePosition(Values, PartialLength, Retry, IgnoreCase, false);
}

int32_t TBVXIndexNavigator::GetLastPosition(TBVXKeyValues& Values, int32_t PartialLength,
                                            bool& Retry, bool IgnoreCase) {
    return EstimatePosition(Values, PartialLength, Retry, IgnoreCase, true);
}

// ---- key upkeep ----

void TBVXIndexNavigator::InsertFirstKeyOf(TBVXIndexLevel& Parent, TBVXIndexPage& Child) {
    // A parent entry is its child's first key and row ID, pointing at the child's block number.
    // The child must therefore hold an entry. KeyValues is one shared buffer, overwritten by each
    // call. The parent's key is left on the new entry, and Rebalance relies on this when it goes
    // up a level.
    KeyValues->ReadImage(Child.Bytes() + Child.KeyOffset(0));
    KeyValues->RowID = Child.IsPrimary() ? 0 : Child.ReadInt32(Child.PointerOffset(0));
    Parent.Page->InsertKey(*KeyValues, Child.BlockNumber, *Parent.Key);
}

// Chooses the slot that remembers the leaf where a similar key was last changed. Keys that come in
// order share slot 0; others go by a hash of their first value. Nullptr means nothing is
// remembered: for a primary key, for a first value that is missing or NULL, and for types other
// than text and integer.
TBVXIndexNavigator::TKeptLeaf* TBVXIndexNavigator::KeptLeafOf(TBVXKeyValues& Key) {
    const int32_t Type = CurrentLeaf->Index->IndexType;
    if (Type == itPrimaryKey) return nullptr;
    const bool Text = Type == itTextIndex;
    const bool InOrder = !Text && KeysInOrder;
    uint32_t Hash = kHashBasis;
    auto mix = [&Hash](uint8_t Byte) { Hash = MixHash(Hash, Byte); };
    if (!InOrder) {
        if (Key.Count() < 1 || Key.Values[0]->IsNull()) return nullptr;
        TBVXValue& First = *Key.Values[0];
        if (First.IsTextKind()) {
            int32_t Length = 0;
            const char* Chars = First.GetStringBuffer(Length);
            for (int32_t I = 0; I < Length; ++I) mix(static_cast<uint8_t>(Chars[I]));
        } else if (!Text && First.DataType == DATATYPE_INTEGER) {
            const auto Number = static_cast<uint32_t>(First.GetAsInteger());
            for (int32_t B = 0; B < 4; ++B) mix(static_cast<uint8_t>(Number >> (8 * B)));
        } else {
            return nullptr;
        }
    }
    if (!KeptLeaves) KeptLeaves = std::make_unique<std::array<TKeptLeaf, kKeptLeaves>>();
    // When the generation has moved, any remembered page may have been freed or become something
    // else, so all slots are emptied at once.
    if (KeptLeavesGeneration != IndexFile->PageGeneration) {
        KeptLeaves->fill(TKeptLeaf{});
        KeptLeavesGeneration = IndexFile->PageGeneration;
    }
    if (InOrder) return &(*KeptLeaves)[0];
    // Values whose hashes share a slot displace each other. The new tag comes with page 0, which
    // HoldKeptLeaf declines, so the next change descends and fills the slot. A text index keeps
    // the slot whatever the tag, and the tests on the leaf itself decide whether it serves.
    TKeptLeaf& Kept = (*KeptLeaves)[Hash % kKeptLeaves];
    // Another value's leaf tells nothing of this one's.
    if (!Text && Kept.Tag != Hash) Kept = {0, 0, Hash};
    return &Kept;
}

// Holds the remembered page as the only level, with no parent. Numbers outside 1 to
// NextBlockNumber - 1 are declined before the read. The page is not examined here, so callers must
// test that it is a leaf the key belongs on.
TBVXIndexLevel* TBVXIndexNavigator::HoldKeptLeaf(const TKeptLeaf& Kept) {
    if (Kept.Page <= 0 || Kept.Page >= IndexFile->NextBlockNumber) return nullptr;
    bool retry = false;
    TBVXIndexPage* page = nullptr;
    {
        // Read without an image: it is kept only when the page changes.
        TBVXIndexManager::TUnkeptReads Unkept(*IndexFile);
        page = IndexFile->GetBlockEx(Kept.Page, retry);
    }
    if (!page) return nullptr;
    TBVXIndexLevel& leaf = PushLevel();
    leaf.SetPage(page);
    return &leaf;
}

bool TBVXIndexNavigator::AddToLastLeaf(TBVXContainedIndexKeyValues& Key, int32_t RowNumber,
                                       TKeptLeaf* Kept) {
    TBVXIndexLevel* held = HoldLastLeafBelow(Key);
    if (!held) return false;
    TBVXIndexPage* page = held->Page;
    // Counts a new key entry and a pointer entry, the most one insert can need, because without a
    // parent at hand the page must not split. With a page of 4096 bytes, 4080 used and entries of
    // 14 and 8 bytes, the sum is 4102 and the insert is left to a full descent. The parent key
    // stays right, since the new entry comes last.
    const bool fits =
        page->UsedBytes + page->KeyEntrySize + page->PointerEntrySize <= page->GetPageSize();
    if (fits) {
        // The insert keeps what it changes of the page.
        page->InsertKey(Key, RowNumber, *held->Key, page->KeyCount);
        if (Kept) {
            Kept->Page = page->BlockNumber;
            Kept->KeyNumber = held->Key->KeyNumber;
        }
    }
    ReleaseLevels(false);
    return fits;
}

// Inserts without a descent, so no Rebalance can follow. The leaf must neither overflow nor get a
// new first entry, and the three tests are there to ensure this. If one fails, nothing was changed
// and AddKey goes on to its next way.
bool TBVXIndexNavigator::AddToKeptLeaf(TBVXContainedIndexKeyValues& Key, int32_t RowNumber,
                                       TKeptLeaf& Kept) {
    TBVXIndexLevel* held = HoldKeptLeaf(Kept);
    if (!held) return false;
    TBVXIndexLevel& leaf = *held;
    TBVXIndexPage* page = leaf.Page;
    const bool fits =
        page->IsLeaf() &&
        page->UsedBytes + page->KeyEntrySize + page->PointerEntrySize <= page->GetPageSize() &&
        page->HoldsStrictlyInside(Key);
    if (fits) {
        page->InsertKey(Key, RowNumber, *leaf.Key, Kept.KeyNumber);
        Kept.KeyNumber = leaf.Key->KeyNumber;
    }
    ReleaseLevels(false);
    return fits;
}

bool TBVXIndexNavigator::RemoveFromKeptLeaf(TBVXContainedIndexKeyValues& Key, TKeptLeaf& Kept) {
    TBVXIndexLevel* held = HoldKeptLeaf(Kept);
    if (!held) return false;
    TBVXIndexLevel& leaf = *held;
    TBVXIndexPage* page = leaf.Page;
    // The entries a leaf keeps at least, as IsUnderflowing counts them.
    const int32_t fit = page->IsLeaf() && page->KeyEntrySize + page->PointerEntrySize > 0
                            ? (page->GetPageSize() - page->HeaderLength) /
                                  (page->KeyEntrySize + page->PointerEntrySize)
                            : 0;
    // Nothing can be mended here, so the leaf must stay full enough without the entry. With 4000
    // bytes for entries of 12 + 8 bytes, 200 fit, and at least 101 pointers must be present. A
    // root leaf is left to the full removal, as is an entry that is not found exactly.
    const bool there = page->PageType == BVX_INDEX_LEAF && page->PointerCount - 1 >= fit / 2 &&
                       page->HoldsStrictlyInside(Key) && page->FindEntry(Key, *leaf.Key) == 0;
    if (there) {
        // The leaf was read without its image, so the image is kept here, after the tests and
        // before the delete.
        IndexFile->KeepForChange(*page);
        page->DeleteKey(*leaf.Key);
        Kept.KeyNumber = leaf.Key->KeyNumber;
    }
    ReleaseLevels(false);
    return there;
}

// Tries the cheap ways first: the remembered leaf, then the last leaf, then a descent along the
// right edge, then a full search. The first two hold a single page and decline whatever would
// touch a parent. The last two hold the whole path, which Rebalance needs to split pages and renew
// parent keys.
void TBVXIndexNavigator::AddKey(TBVXContainedIndexKeyValues& Key, int32_t RowNumber) {
    Guarded([&] {
        SelectIndex();
        if (IsEmptyIndex()) {
            TBVXIndexLevel& level = PushLevel();
            level.SetPage(IndexFile->AllocateBlock(BVX_INDEX_ROOT_LEAF));
            // The first key of an index makes a root that is itself a leaf. The header entry must
            // name it, since a root page of 0 is read as an empty index.
            IndexFile->SetRootPage(level.Page->BlockNumber);
            level.Page->InsertKey(Key, RowNumber, *level.Key);
            ReleaseLevels(false);
            return;
        }
        TKeptLeaf* kept = KeptLeafOf(Key);
        if (kept && AddToKeptLeaf(Key, RowNumber, *kept)) return;
        if (AddToLastLeaf(Key, RowNumber, kept)) return;
        const bool aboveAll = DescendAboveAll(Key);
        if (!aboveAll)
            DescendForChange(
                [&](TBVXIndexPage& P, TBVXIndexKey& K) { return P.FindEntry(Key, K); });
        TBVXIndexLevel& leaf = *Levels[static_cast<size_t>(Depth - 1)];
        // The insert keeps what it changes of the leaf; a split or a new
        // first entry keeps every level (Rebalance).
        leaf.Page->InsertKey(Key, RowNumber, *leaf.Key,
                             aboveAll ? leaf.Page->KeyCount : leaf.Key->KeyNumber);
        // Remembered before Rebalance, while the key still stands on the new entry. A split may
        // move that entry to another page; the next use tests the leaf again and falls back to a
        // descent if it does not serve.
        if (kept) {
            kept->Page = leaf.Page->BlockNumber;
            kept->KeyNumber = leaf.Key->KeyNumber;
        }
        Rebalance();
        ReleaseLevels(false);
    });
}

// Puts the path in order after its deepest page changed. From the leaf upwards it splits a page
// that overflows and renews the parent's entry when a page's first entry changed. Either may
// change the first entry of the parent or make it overflow, so the loop goes on one level up. It
// ends at the first page that needs neither.
void TBVXIndexNavigator::Rebalance() {
    if (Depth == 0) return;
    MakeChangeLevels();
    // A leaf that overflows, or whose first entry changed, changes the pages
    // above it: their images are kept first. Otherwise nothing changes.
    TBVXIndexLevel& deepest = *Levels[static_cast<size_t>(Depth - 1)];
    if (deepest.Page->IsOverflowing() || (Depth > 1 && deepest.Page->KeyCount > 0 &&
                                          deepest.Page->GetEntryNumber(*deepest.Key) == 0))
        KeepLevels();
    for (int32_t d = Depth - 1; d >= 0; --d) {
        TBVXIndexLevel& level = *Levels[static_cast<size_t>(d)];
        TBVXIndexPage& page = *level.Page;
        // The page's first entry changed when the change was made there.
        const bool atFirst = page.GetEntryNumber(*level.Key) == 0;
        if (page.IsOverflowing()) {
            const bool leaf = page.IsLeaf();
            const uint8_t type = leaf ? BVX_INDEX_LEAF : BVX_INDEX_BRANCH;
            // The new page gets an ordinary type even when a root is split, because both halves
            // end up below a new root.
            SplitLevel->SetPage(IndexFile->AllocateBlock(type));
            TBVXIndexPage& fresh = *SplitLevel->Page;
            page.SplitInto(fresh);
            fresh.SetPageType(type);
            if (leaf) {
                // The new leaf goes between the page and its old successor: 5 and 9 become 5, 12,
                // 9. The page's Link is overwritten last, since the new leaf and the search for
                // the old successor both still need its former value.
                fresh.SetPriorLeaf(page.BlockNumber);
                fresh.SetLink(page.Link);
                if (page.Link != 0) {
                    HoldLeaf(*NeighbourLevel, ReadForChange(page.Link));
                    NeighbourLevel->Page->SetPriorLeaf(fresh.BlockNumber);
                    ReleaseSpare(*NeighbourLevel);
                }
                page.SetLink(fresh.BlockNumber);
            }
            SplitLevel->Key->First();
            if (page.PageType == BVX_INDEX_ROOT_BRANCH || page.PageType == BVX_INDEX_ROOT_LEAF) {
                RootSplit(level);
                return;
            }
            TBVXIndexLevel& parent = *Levels[static_cast<size_t>(d - 1)];
            // When the first entry did not change, the parent's entry for this page still holds
            // and only the new page needs one.
            if (!atFirst) {
                InsertFirstKeyOf(parent, fresh);
            } else {
                // The parent still holds the page's former first key, so that entry is replaced.
                // The page is inserted after the new one so that the parent's key ends on the
                // page's entry. The next round asks whether that is the parent's first entry and,
                // if so, renews the key above as well.
                parent.Page->DeleteKey(*parent.Key);
                InsertFirstKeyOf(parent, fresh);
                InsertFirstKeyOf(parent, page);
            }
            ReleaseSpare(*SplitLevel);
            continue;
        }
        // Nothing above depends on a page whose first entry is unchanged, and a root has no
        // parent. A page left empty has no first key to hand up.
        if (d == 0 || !atFirst || page.KeyCount == 0) return;
        TBVXIndexLevel& parent = *Levels[static_cast<size_t>(d - 1)];
        parent.Page->DeleteKey(*parent.Key);
        InsertFirstKeyOf(parent, page);
    }
}

// The tree grows by one level: both halves become ordinary pages under a new root with two
// entries. The header's internal counts leave out the root, so a former root branch now joins them
// with its page and the pointers of both halves; 60 and 60 add 120. Leaves need no such step, as a
// root leaf is counted among the leaves already.
void TBVXIndexNavigator::RootSplit(TBVXIndexLevel& Level) {
    TBVXIndexPage& old = *Level.Page;
    TBVXIndexPage& fresh = *SplitLevel->Page;
    if (old.IsLeaf()) {
        old.SetPageType(BVX_INDEX_LEAF);
    } else {
        old.SetPageType(BVX_INDEX_BRANCH);
        IndexFile->IncInternalPageCount();
        IndexFile->IncInternalKeyCount(old.PointerCount + fresh.PointerCount);
    }
    NewRootLevel->SetPage(IndexFile->AllocateBlock(BVX_INDEX_ROOT_BRANCH));
    IndexFile->SetRootPage(NewRootLevel->Page->BlockNumber);
    InsertFirstKeyOf(*NewRootLevel, old);
    InsertFirstKeyOf(*NewRootLevel, fresh);
    ReleaseSpare(*NewRootLevel);
    ReleaseSpare(*SplitLevel);
}

// Joins the two neighbours to each other: with leaves 4, 7, 9 and page 7 leaving, 4 links to 9 and
// 9 back to 4. It must run before the page is freed, while its own links can still be read. One
// level serves both neighbours, so the first is released before the second is read.
void TBVXIndexNavigator::UnlinkLeaf(TBVXIndexPage& Page) {
    if (Page.PriorLeaf != 0) {
        HoldLeaf(*NeighbourLevel, ReadForChange(Page.PriorLeaf));
        NeighbourLevel->Page->SetLink(Page.Link);
        ReleaseSpare(*NeighbourLevel);
    }
    if (Page.Link != 0) {
        HoldLeaf(*NeighbourLevel, ReadForChange(Page.Link));
        NeighbourLevel->Page->SetPriorLeaf(Page.PriorLeaf);
        ReleaseSpare(*NeighbourLevel);
    }
}

// Removes one exact entry, row ID included. An entry that is not there raises for an ordinary
// index, since index and rows then disagree; a text index passes over it.
void TBVXIndexNavigator::RemoveKey(TBVXContainedIndexKeyValues& Key) {
    Guarded([&] {
        SelectIndex();
        MakeChangeLevels();
        TBVXIndex& index = *CurrentLeaf->Index;
        const bool text = index.IndexType == itTextIndex;
        auto missing = [&] {
            ReleaseLevels(false);
            if (text) return;
            IndexFile->RaiseCorrupt(
                FormatText("The index %s is missing a required key", {index.GetName()}));
        };
        if (IsEmptyIndex()) return missing();
        // Removals keep leaves only for keys that come in order.
        TKeptLeaf* kept = text || !KeysInOrder ? nullptr : KeptLeafOf(Key);
        if (kept && RemoveFromKeptLeaf(Key, *kept)) return;
        const int32_t found = DescendForChange(
            [&](TBVXIndexPage& P, TBVXIndexKey& K) { return P.FindEntry(Key, K); });
        if (found != 0) return missing();
        if (kept) {
            const TBVXIndexLevel& leaf = *Levels[static_cast<size_t>(Depth - 1)];
            kept->Page = leaf.Page->BlockNumber;
            kept->KeyNumber = leaf.Key->KeyNumber;
        }
        // A removal may free or merge any page of its path.
        KeepLevels();
        TBVXIndexLevel& leaf = *Levels[static_cast<size_t>(Depth - 1)];
        // The order matters. MendUnderflow first frees or merges pages and shortens the path to
        // those that remain, and only then can Rebalance renew the first keys along it.
        leaf.Page->DeleteKey(*leaf.Key);
        MendUnderflow();
        Rebalance();
        ReleaseLevels(false);
    });
}

// ---- sorted changes merged into leaves ----

namespace {

// The bytes a sort image buffer of the merge takes: at least 8, those
// beyond the image zero, so that two images compare as two whole numbers
// read big end first when the image fits in 8 bytes.
size_t SortRoom(size_t ImageSize) {
    return std::max<size_t>(ImageSize, 8);
}

// One side of sorted key changes: the builder's keys from At on, with the
// sort image and row ID of the key at At.
class TChangeSide {
  public:
    TChangeSide(TBVXIndexBuilder& AKeys, size_t ImageSize)
        : Keys(AKeys), Sort(SortRoom(ImageSize)) {
        Load();
    }
    bool Done() const { return At >= Keys.GetSortedCount(); }
    void Step() {
        ++At;
        Load();
    }
    void MoveTo(size_t Position) {
        At = Position;
        Load();
    }
    size_t Position() const { return At; }
    const uint8_t* SortImage() const { return Sort.data(); }
    const uint8_t* Image() const { return Keys.SortedImage(At); }
    int32_t RowID() const { return Row; }
    int32_t RowNumber() const { return Keys.SortedRowNumber(At); }

  private:
    // Past the last key the old image and row ID stay in place, so Done must be asked before they
    // are used. The sort image is written once per step because the merge compares it several
    // times.
    void Load() {
        if (Done()) return;
        Keys.WriteSortImage(Keys.SortedImage(At), Sort.data());
        Row = Keys.SortedRowID(At);
    }
    TBVXIndexBuilder& Keys;
    size_t At = 0;
    std::vector<uint8_t> Sort;
    int32_t Row = 0;
};

// -1, 0, 1: sort image A against B, both of SortRoom(Size) bytes.
int32_t CompareSortImages(const uint8_t* A, const uint8_t* B, size_t Size) {
    // Loaded as a whole number on a little-endian machine, the first byte would count least; the
    // swap makes it count most. Images starting 01 00 and 00 FF then compare as memcmp would order
    // them, the first one greater. The 8 bytes read are always there, thanks to SortRoom.
    if (Size <= 8) {
        uint64_t X = 0, Y = 0;
        std::memcpy(&X, A, 8);
        std::memcpy(&Y, B, 8);
        X = __builtin_bswap64(X);
        Y = __builtin_bswap64(Y);
        return X < Y ? -1 : (X > Y ? 1 : 0);
    }
    const int C = std::memcmp(A, B, Size);
    return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

// -1, 0, 1: the entry of sort image A and row ID RowA against B's.
int32_t CompareSorted(const uint8_t* A, int32_t RowA, const uint8_t* B, int32_t RowB, size_t Size) {
    if (const int32_t C = CompareSortImages(A, B, Size); C != 0) return C;
    return RowA < RowB ? -1 : (RowA > RowB ? 1 : 0);
}

void AppendBytes(std::vector<uint8_t>& To, const void* From, size_t Count) {
    const auto* Bytes = static_cast<const uint8_t*>(From);
    To.insert(To.end(), Bytes, Bytes + Count);
}

}  // namespace

// Applies two sorted lists of changes leaf by leaf: each run descends once, merges all changes
// that belong on that leaf, and rewrites it once. False means that nothing was changed and the
// caller must apply the changes another way. That is the answer for text and primary key indexes
// and for keys that do not sort as bytes.
bool TBVXIndexNavigator::ApplySortedChanges(TBVXIndexBuilder& Removed, TBVXIndexBuilder& Added) {
    TBVXIndex& index = *CurrentLeaf->Index;
    if (index.IndexType == itTextIndex || index.IndexType == itPrimaryKey ||
        !Removed.SortsAsBytes() || !Added.SortsAsBytes())
        return false;
    Guarded([&] {
        SelectIndex();
        MakeChangeLevels();
        const auto size = static_cast<size_t>(GetKeyImageSize(index));
        TBVXContainedIndexKeyValues change(&index);
        TChangeSide gone(Removed, size), come(Added, size);
        // Of two equal changes the removal goes first, as one-by-one
        // changes in key order take them.
        auto removalFirst = [&] {
            return !gone.Done() &&
                   (come.Done() || CompareSorted(gone.SortImage(), gone.RowID(), come.SortImage(),
                                                 come.RowID(), size) <= 0);
        };
        // The change that goes first, read into Change; its side.
        auto nextChange = [&]() -> TChangeSide& {
            TChangeSide& side = removalFirst() ? gone : come;
            change.ReadImage(side.Image());
            change.RowID = side.RowID();
            return side;
        };
        auto applyOne = [&] {
            TChangeSide& side = nextChange();
            if (&side == &gone)
                RemoveKey(change);
            else
                AddKey(change, side.RowNumber());
            side.Step();
        };
        std::vector<uint8_t> bound(SortRoom(size)), lastSort(SortRoom(size)),
            oldSort(SortRoom(size));
        while (!gone.Done() || !come.Done()) {
            // There is no leaf to merge into. One addition through AddKey makes the root leaf, and
            // the merging starts with the next round; a removal raises through RemoveKey.
            if (IsEmptyIndex()) {
                applyOne();
                continue;
            }
            // The start of the run is noted so that both sides can be moved back to it if the
            // merge is given up.
            const size_t goneStart = gone.Position(), comeStart = come.Position();
            nextChange();
            DescendForChange(
                [&](TBVXIndexPage& P, TBVXIndexKey& K) { return P.FindEntry(change, K); });
            TBVXIndexLevel& leaf = *Levels[static_cast<size_t>(Depth - 1)];
            TBVXIndexPage& page = *leaf.Page;
            if (!page.IsLeaf()) page.RaiseDamaged();
            // The leaf takes the changes below the parent key that follows
            // its own on the nearest level that has one: a descent for any
            // of them ends here.
            bool bounded = false;
            int32_t boundRow = 0;
            // Under entry 3 of a branch with five entries, the bound is the key of entry 4. Under
            // the last entry the branch gives no bound and the next one up is asked. If no level
            // gives one, this is the last leaf of the index and it takes every change that is
            // left.
            for (int32_t d = Depth - 2; d >= 0 && !bounded; --d) {
                TBVXIndexLevel& level = *Levels[static_cast<size_t>(d)];
                TBVXIndexPage& branch = *level.Page;
                const int32_t next = branch.GetEntryNumber(*level.Key) + 1;
                if (next >= branch.PointerCount) continue;
                int32_t key = 0, dup = 0;
                branch.EntryPosition(next, key, dup);
                Added.WriteSortImage(branch.Bytes() + branch.KeyOffset(key), bound.data());
                boundRow = branch.ReadInt32(branch.PointerOffset(next));
                bounded = true;
            }
            auto below = [&](const TChangeSide& Side) {
                return !Side.Done() &&
                       (!bounded || CompareSorted(Side.SortImage(), Side.RowID(), bound.data(),
                                                  boundRow, size) < 0);
            };
            // The merge: the leaf's entries, less those removed, with those
            // added, in key order. The entries may reach half a page past
            // the page (one split parts them); an addition that would pass
            // that waits for the next run.
            const int32_t keyEntry = page.KeyEntrySize, pointerEntry = page.PointerEntrySize;
            const int32_t limit = page.GetPageSize() + page.GetPageSize() / 2;
            const int32_t oldKeys = page.KeyCount, oldPointers = page.PointerCount;
            MergedKeys.clear();
            MergedPointers.clear();
            int32_t keys = 0, pointers = 0;
            bool refused = false;
            // Builds the two arrays in the page's own layout: a key image with a two-byte pointer
            // count, and pairs of row ID and pointer. A key equal to the one before adds no key
            // entry and only raises the count in the last two bytes. A group already at 65,535
            // sets refused, and the merged result is then not used.
            auto emit = [&](const uint8_t* Image, const uint8_t* Sort, int32_t RowID,
                            int32_t Pointer) {
                if (keys > 0 && CompareSortImages(lastSort.data(), Sort, size) == 0) {
                    uint8_t* count = MergedKeys.data() + MergedKeys.size() - 2;
                    uint16_t n = 0;
                    std::memcpy(&n, count, 2);
                    if (n >= kMaxPointerCount) refused = true;
                    ++n;
                    std::memcpy(count, &n, 2);
                } else {
                    AppendBytes(MergedKeys, Image, size);
                    const uint16_t one = 1;
                    AppendBytes(MergedKeys, &one, 2);
                    std::memcpy(lastSort.data(), Sort, size);
                    ++keys;
                }
                AppendBytes(MergedPointers, &RowID, 4);
                AppendBytes(MergedPointers, &Pointer, 4);
                ++pointers;
            };
            int32_t entry = 0, oldKey = -1;
            while (!refused) {
                const bool haveOld = entry < oldPointers;
                int32_t oldRow = 0;
                if (haveOld) {
                    int32_t key = 0, dup = 0;
                    page.EntryPosition(entry, key, dup);
                    // The duplicates of one key share its sort image, so the image is written only
                    // when the walk reaches a new key.
                    if (key != oldKey) {
                        oldKey = key;
                        Added.WriteSortImage(page.Bytes() + page.KeyOffset(key), oldSort.data());
                    }
                    oldRow = page.ReadInt32(page.PointerOffset(entry));
                }
                const bool haveGone = below(gone);
                bool haveCome = below(come);
                if (haveCome) {
                    // Room for the entries still to come from the leaf.
                    const int32_t rest = (oldKeys - std::max(oldKey, 0)) * keyEntry +
                                         (oldPointers - entry) * pointerEntry;
                    // With a limit of 6144, a header of 96 and entries of 12 + 8 bytes, 122 merged
                    // entries take 2536 bytes and 180 still to come take 3600. One more addition
                    // makes 6156, so the run ends here.
                    const int32_t used =
                        page.HeaderLength + keys * keyEntry + pointers * pointerEntry;
                    if (used + rest + keyEntry + pointerEntry > limit) {
                        // The run ends before this addition.
                        std::memcpy(bound.data(), come.SortImage(), size);
                        // The addition itself becomes the bound. As the bound is exclusive, it and
                        // all later changes wait for the next run, while removals before it are
                        // still taken and the rest of the leaf is still copied.
                        boundRow = come.RowID();
                        bounded = true;
                        continue;
                    }
                }
                if (!haveOld && !haveGone && !haveCome) break;
                // The least of the three; a removal before an equal addition.
                int32_t goneVsOld = 1, comeVsOld = 1;
                if (haveOld && haveGone)
                    goneVsOld =
                        CompareSorted(gone.SortImage(), gone.RowID(), oldSort.data(), oldRow, size);
                if (haveOld && haveCome)
                    comeVsOld =
                        CompareSorted(come.SortImage(), come.RowID(), oldSort.data(), oldRow, size);
                const bool removalBeforeAddition =
                    haveGone &&
                    (!haveCome || CompareSorted(gone.SortImage(), gone.RowID(), come.SortImage(),
                                                come.RowID(), size) <= 0);
                if (haveGone && removalBeforeAddition && (!haveOld || goneVsOld <= 0)) {
                    // A removal of an entry the leaf does not hold.
                    if (goneVsOld != 0) {
                        refused = true;
                        break;
                    }
                    // Leaving the entry out of the merged arrays is the whole removal.
                    gone.Step();
                    ++entry;
                    continue;
                }
                if (haveCome && (!haveOld || comeVsOld <= 0)) {
                    // An addition of an entry the leaf holds.
                    if (haveOld && comeVsOld == 0) {
                        refused = true;
                        break;
                    }
                    emit(come.Image(), come.SortImage(), come.RowID(), come.RowNumber());
                    come.Step();
                    continue;
                }
                emit(page.Bytes() + page.KeyOffset(oldKey), oldSort.data(), oldRow,
                     page.ReadInt32(page.PointerOffset(entry) + 4));
                ++entry;
            }
            // A run takes at least its first change; should it not, the
            // one-by-one changes go on.
            if (gone.Position() == goneStart && come.Position() == comeStart) refused = true;
            if (refused) {
                // One by one from the run's start: they raise what is wrong.
                ReleaseLevels(false);
                // The merge wrote only to its own arrays, so the leaf is still as it was and going
                // back to the run's start is enough. The changes left, beyond this leaf too, are
                // then all applied one by one. They come in key order, and with KeysInOrder on,
                // KeptLeafOf uses its one slot and removals try the remembered leaf as well.
                gone.MoveTo(goneStart);
                come.MoveTo(comeStart);
                TGuardFlag inOrder(KeysInOrder);
                while (!gone.Done() || !come.Done()) applyOne();
                return;
            }
            // Compares the first key and its row ID, which together make up the parent's entry;
            // the row pointer plays no part. This must be settled before ReplaceEntries overwrites
            // the old entries.
            const bool firstChanged =
                pointers == 0 || oldPointers == 0 ||
                std::memcmp(MergedKeys.data(), page.Bytes() + page.KeyOffset(0), size) != 0 ||
                std::memcmp(MergedPointers.data(), page.Bytes() + page.PointerOffset(0), 4) != 0;
            // Works out in advance whether the leaf will overflow or run low, because the images
            // of the pages above must be kept before anything is changed.
            const int32_t used = page.HeaderLength + keys * keyEntry + pointers * pointerEntry;
            const int32_t fit =
                (page.GetPageSize() - page.HeaderLength) / (keyEntry + pointerEntry);
            // A split, merge or new first entry changes the pages above.
            if (firstChanged || used > page.GetPageSize() || pointers < fit / 2)
                KeepLevels();
            else
                IndexFile->KeepForChange(page);
            page.ReplaceEntries(MergedKeys.data(), keys, MergedPointers.data(), pointers);
            // Rebalance renews the parent keys when the leaf's key stands on
            // its first entry.
            if (firstChanged)
                leaf.Key->First();
            else
                leaf.Key->Last();
            if (page.IsUnderflowing()) MendUnderflow();
            Rebalance();
            ReleaseLevels(false);
        }
    });
    return true;
}

// Goes up the path from the leaf for as long as pages run low. An empty page is freed and its
// entry taken out of the parent, which may then run low itself. A leaf with few entries is moved
// into the leaf before it where both fit. At the root the tree loses a level or becomes empty.
void TBVXIndexNavigator::MendUnderflow() {
    int32_t d = Depth - 1;
    while (d >= 0) {
        TBVXIndexLevel& level = *Levels[static_cast<size_t>(d)];
        TBVXIndexPage& page = *level.Page;
        if (!page.IsUnderflowing()) break;
        // A root leaf may hold as few entries as it likes. Only when it is empty is it freed, and
        // root page 0 then marks the index as empty.
        if (page.PageType == BVX_INDEX_ROOT_LEAF) {
            if (page.KeyCount == 0) {
                IndexFile->FreeBlock(&page);
                IndexFile->SetRootPage(0);
            }
            break;
        }
        if (page.PageType == BVX_INDEX_ROOT_BRANCH) {
            if (page.KeyCount == 0) {
                IndexFile->FreeBlock(&page);
                IndexFile->SetRootPage(0);
            } else if (page.PointerCount == 1) {
                // A root with a single child serves no purpose, so the child becomes the root.
                // This undoes RootSplit: a child that is a branch leaves the internal counts, with
                // 40 pointers one page and 40 keys less.
                level.Key->First();
                MergeLevel->SetPage(ReadForChange(level.Key->GetPointer()));
                TBVXIndexPage& child = *MergeLevel->Page;
                if (child.PageType != BVX_INDEX_BRANCH && child.PageType != BVX_INDEX_LEAF)
                    child.RaiseDamaged();
                if (child.IsLeaf()) {
                    child.SetPageType(BVX_INDEX_ROOT_LEAF);
                } else {
                    child.SetPageType(BVX_INDEX_ROOT_BRANCH);
                    IndexFile->DecInternalPageCount();
                    IndexFile->DecInternalKeyCount(child.PointerCount);
                }
                // A root stands alone on its level, so it may keep no links to neighbours.
                child.SetLink(0);
                child.SetPriorLeaf(0);
                IndexFile->SetRootPage(child.BlockNumber);
                IndexFile->FreeBlock(&page);
                ReleaseSpare(*MergeLevel);
            }
            break;
        }
        TBVXIndexLevel& parent = *Levels[static_cast<size_t>(d - 1)];
        if (page.KeyCount == 0) {
            // The neighbours must be joined before FreeBlock empties the page and its links with
            // it.
            if (page.IsLeaf()) UnlinkLeaf(page);
            IndexFile->FreeBlock(&page);
            parent.Page->DeleteKey(*parent.Key);
            --d;
            continue;
        }
        // A branch that still has entries is left as it is, however few they are. So is the first
        // leaf of the chain, which has none before it to merge into.
        if (!page.IsLeaf() || page.PriorLeaf == 0) break;
        // The leaf before may hang under another parent. That does no harm: its first entry stays
        // the same, so its own parent entry remains right, and only this page's entry has to go.
        HoldLeaf(*MergeLevel, ReadForChange(page.PriorLeaf));
        TBVXIndexPage& prior = *MergeLevel->Page;
        bool skipFirst = false;
        bool merges = page.CanTakeContentOf(prior) && prior.KeyCount > 0;
        if (merges && !page.IsPrimary()) {
            level.Key->First();
            level.Key->ReadValues();
            MergeLevel->Key->Last();
            MergeLevel->Key->ReadValues();
            if (level.Key->Compare(*MergeLevel->Key, 0, false) == 0) {
                // The last key of the leaf before equals the first key here, so both groups become
                // one key entry with their counts added. skipFirst then tells AppendToPrior not to
                // write the key a second time. Counts of 40,000 and 30,000 would make 70,000, too
                // many for one key, and the leaves stay apart.
                const int32_t moved = level.Key->GetPointerCount();
                // One key counts at most 65,535 pointers: such a group stays split.
                merges = moved + MergeLevel->Key->GetPointerCount() <= kMaxPointerCount;
                if (merges) MergeLevel->Key->IncPointerCount(moved);
                skipFirst = true;
            }
        }
        if (!merges) {
            ReleaseSpare(*MergeLevel);
            break;
        }
        page.AppendToPrior(prior, skipFirst);
        prior.SetLink(page.Link);
        if (page.Link != 0) {
            HoldLeaf(*NeighbourLevel, ReadForChange(page.Link));
            NeighbourLevel->Page->SetPriorLeaf(prior.BlockNumber);
            ReleaseSpare(*NeighbourLevel);
        }
        IndexFile->FreeBlock(&page);
        ReleaseSpare(*MergeLevel);
        parent.Page->DeleteKey(*parent.Key);
        --d;
    }
    // The levels below d hold freed pages: they take no part in renewing keys.
    while (Depth > d + 1) {
        TBVXIndexLevel& gone = *Levels[static_cast<size_t>(Depth - 1)];
        ReleaseSpare(gone);
        --Depth;
    }
}

// ---- parking ----

void TBVXIndexNavigator::Park() {
    // Brings the navigator back to a state without position, walk or remembered leaves, while its
    // pages and key objects are kept for the next use. LastLeaf 0 and the emptied slots make the
    // shortcuts decline until a descent has filled them again.
    ReleaseAll();
    ClearCurrentRow();
    FBOF = false;
    FEOF = false;
    Resyncing = false;
    KeysInOrder = false;
    LeafSteps = 0;
    WalkDirection = 0;
    AppendMisses = 0;
    AppendSkips = 0;
    LastLeaf = 0;
    if (KeptLeaves) KeptLeaves->fill(TKeptLeaf{});
    KeptLeavesGeneration = 0;
}

// The private leaf and the key buffers were made for one index object. They can be used again only
// if the file still gives that same object for this number, so pointers are compared and not
// names. Another file is turned down before its current index is touched.
bool TBVXIndexNavigator::FitsIndexFile(TBVXIndexManager& File) {
    if (&File != IndexFile) return false;
    SelectIndex();
    TBVXIndex* index = IndexFile->GetIndex();
    return index && index == CurrentLeaf->Index && index == KeyValues->Index;
}

// ---- the leaf walk ----

bool TBVXIndexNavigator::WalkLeaves(const TLeafVisit& Visit, bool& Retry) {
    // Shows each leaf with entries to Visit, in key order, with the key on its first entry. True
    // means that the walk reached the end or Visit stopped it; false comes with Retry set when the
    // table changed. The position is not moved. One leaf is held at a time and released after its
    // visit, so Visit must not keep the page or the key.
    return Guarded([&] {
        Retry = false;
        SelectIndex();
        if (IsEmptyIndex()) return true;
        int32_t result = 0;
        const auto first = [](TBVXIndexPage&, TBVXIndexKey& K) {
            K.First();
            return 0;
        };
        if (!Descend(first, result, Retry)) return false;
        // Only the number of the first leaf is needed from the descent. The path is released at
        // once so that a long walk does not hold it.
        int32_t number = Levels[static_cast<size_t>(Depth - 1)]->Page->BlockNumber;
        ReleaseLevels(false);
        // The pages are only read.
        TBVXIndexManager::TUnkeptReads unkept(*IndexFile);
        TBVXIndexLevel& level = *NeighbourLevel;
        for (int32_t steps = 0; number != 0; ++steps) {
            TBVXIndexPage* page = IndexFile->GetBlockEx(number, Retry);
            if (!page) return false;
            level.SetPage(page);
            // Only leaves are linked, and a walk meets each once.
            if (!page->IsLeaf() || steps > IndexFile->GetBlockCount()) page->RaiseDamaged();
            TBVXIndexKey& key = *level.Key;
            if (page->KeyCount > 0) {
                if (!Visit(*page, key)) {
                    ReleaseSpare(level);
                    return true;
                }
            }
            // The link is read before the release, as the level no longer has the page afterwards.
            number = page->Link;
            ReleaseSpare(level);
        }
        return true;
    });
}

// ---- the step within the private leaf ----

bool TBVXIndexNavigator::StepWithinLeaf() {
    // Needs no Resync, because HasEntryAfter answers false when a range or restriction is set.
    // False leaves the position where it was, and the caller takes the ordinary step.
    return HasEntryAfter() && PositionKey->Next();
}

// A short way for Next that stays on the private leaf and reads no page for the step. Only true is
// a final answer. False means that the position has not moved and the full step must decide,
// whether the leaf ends here, the entry is refused or an end flag is set.
bool TBVXIndexNavigator::NextAcceptedOnLeaf() {
    if (FBOF || FEOF || Resyncing || CurrentLeaf->KeyCount == 0) return false;
    TBVXIndexKey& position = *PositionKey;
    const int32_t last = CurrentLeaf->KeyCount - 1;
    if (position.KeyNumber > last ||
        (position.KeyNumber == last && position.Duplicate + 1 >= CurrentLeaf->GroupSize(last)))
        return false;
    // Resync walks no row for a navigator without rows.
    if (GetRowCount() <= 0) return false;
    return Guarded([&] {
        if (!position.Next()) return false;
        // Resync's first test of the entry; an entry it accepts lies within
        // the range and the restriction, so StepOn's own look at them would
        // not have turned the step back.
        bool stop = false;
        if (IsRowAccepted(position.GetPointer(), BVX_NAVIGATE_FORWARD, stop)) {
            FBOF = false;
            FEOF = false;
            return true;
        }
        // The refused entry is stepped back from, so that the full step starts from the same
        // place.
        position.Prior();
        return false;
    });
}

// On the last key the duplicates decide: in a group of 3, duplicate 1 still has an entry after it
// and duplicate 2 has none. With a range or restriction the answer is false even if an entry
// follows, since that entry might not be accepted.
bool TBVXIndexNavigator::HasEntryAfter() {
    if (FBOF || FEOF || Resyncing || CurrentLeaf->KeyCount == 0) return false;
    if (HasRange() || HasKeyRestriction()) return false;
    const TBVXIndexKey& key = *PositionKey;
    const int32_t last = CurrentLeaf->KeyCount - 1;
    return key.KeyNumber < last ||
           (key.KeyNumber == last && key.Duplicate + 1 < CurrentLeaf->GroupSize(last));
}

}  // namespace dbengine
