// The index file of a table: its header entries, the pages of the current
// index, indexes added, emptied and dropped, and the verification of the free
// list and of every index's tree.
#include "dbengine/storage/indexfile.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// No sound tree is deeper than this (every branch holds at least two
// entries); a deeper walk is following a damaged pointer.
constexpr int32_t kMaxTreeDepth = 64;
constexpr int32_t kMaxInt32 = std::numeric_limits<int32_t>::max();

// Trunc(Done / Total x 100); 0 when there is nothing to measure against.
int32_t PercentOf(int64_t Done, int64_t Total) {
    // Done may pass Total, because Total comes from stored counts while Done is counted along the
    // walk: 7 of 5 gives 140, which the minimum cuts to 100, and 1 of 3 gives 33. The product is
    // taken in 64 bits, so an int32 count times 100 cannot overflow.
    if (Total <= 0) return 0;
    return static_cast<int32_t>(std::min<int64_t>(Done * 100 / Total, 100));
}

// A page pinned for the length of a scope.
class TPinnedPage {
  public:
    // Takes over a pin the caller already holds (GetBlock's result) and does not pin again. A null
    // page is accepted and makes Release do nothing.
    TPinnedPage(TBVXIndexManager& AFile, TBVXIndexPage* APage) : File(AFile), Page(APage) {}
    ~TPinnedPage() {
        try {
            Release();
        } catch (...) {
            // A destructor raises nothing; the page stays cached either way.
        }
    }
    // A copy would release the same pin a second time.
    TPinnedPage(const TPinnedPage&) = delete;
    TPinnedPage& operator=(const TPinnedPage&) = delete;
    void Release() {
        // Page is cleared before ReleaseBlock runs, so a release that raises is not tried again by
        // the destructor.
        if (Page) File.ReleaseBlock(std::exchange(Page, nullptr));
    }

    TBVXIndexManager& File;
    TBVXIndexPage* Page;
};

}  // namespace

// ---- construction and the file kind ----

const TBVXTableFileManager::ClassRef& TBVXIndexManager::ClassType() {
    static const ClassRef Ref(
        "TBVXIndexManager", &TBVXTableFileManager::ClassType(),
        platform::MakeFactory<TBVXIndexManager, TBVXTableFileManager, TBVXTableManager*>());
    return Ref;
}

TBVXIndexManager::TBVXIndexManager(TBVXTableManager* AOwner) : TBVXTableFileManager(AOwner) {
    // A page takes its next entry before it splits.
    BufferRoomPercent = 25;
}

TBVXIndexManager::~TBVXIndexManager() {
    try {
        // Closed here and not left to the base destructor: while this body runs, Entries still
        // exists and virtual calls still reach this class, as writing the header needs.
        Close();
    } catch (...) {
        // A destructor raises nothing; the header write that failed is the
        // table manager's to report when it closes the file itself.
    }
}

void TBVXIndexManager::GetFileExtension(std::string& Ext) {
    Ext = GetSessionManager().GetSettings().TableIndexExtension();
}

int32_t TBVXIndexManager::GetDataStart() {
    return Owner->Table->System ? BVX_INDEX_SYSTEM_DATA_START : BVX_INDEX_DATA_START;
}

int32_t TBVXIndexManager::GetHeaderSize() {
    // The size follows Entries, so it changes as soon as an index is added or dropped.
    // CheckIndexCount keeps it within GetDataStart, where the pages begin.
    return RoundUpToMultiple(
        BVX_BASE_HEADER_SIZE + BVX_INDEX_HEADER_ENTRY_SIZE * static_cast<int32_t>(Entries.size()),
        8);
}

int32_t TBVXIndexManager::GetMaxIndexCount() {
    const int32_t start = GetDataStart();
    // The division ignores the rounding to 8 that GetHeaderSize applies, so this is a first guess
    // that the loop lowers until the rounded size fits. If the base took 40 bytes, an entry 20 and
    // the data started at 100, the guess would be 3; 100 bytes round up to 104, which is too far,
    // so the answer would be 2.
    int32_t n = std::max(0, (start - BVX_BASE_HEADER_SIZE) / BVX_INDEX_HEADER_ENTRY_SIZE);
    while (n > 0 &&
           RoundUpToMultiple(BVX_BASE_HEADER_SIZE + BVX_INDEX_HEADER_ENTRY_SIZE * n, 8) > start)
        --n;
    return n;
}

void TBVXIndexManager::CheckIndexCount(int32_t Count) {
    const int32_t maximum = GetMaxIndexCount();
    // One entry more would run the header into the first page, so callers check before they size,
    // read or write the entries.
    if (Count <= maximum) return;
    TBVXBaseTable& table = *Owner->Table;
    RaiseError(TBVXErrorMessage::MaximumReachedIn,
               {"index", table.GetTypeName(), table.GetName(), std::to_string(maximum)});
}

void TBVXIndexManager::InitHeader() {
    const int32_t count = Owner->Table->Indexes->Count;
    CheckIndexCount(count);
    // The entries are in place before the base class sets up the header, since GetHeaderSize is
    // computed from their number.
    Entries.assign(static_cast<size_t>(count), TBVXIndexHeaderEntry{});
    CurrentIndex = 0;
    TBVXTableFileManager::InitHeader();
}

void TBVXIndexManager::ReadHeaderFields() {
    // The counter rises here as in RestoreHeaderFields, Empty, FreeBlock and a change of root: the
    // points after which a page number remembered from before may stand for something else.
    ++PageGeneration;
    CheckIndexCount(static_cast<int32_t>(Entries.size()));
    TBVXTableFileManager::ReadHeaderFields();
    TBVXMemoryStream& s = *HeaderStream;
    // No entry count is read here: as many entries are taken as Entries holds, so it must have its
    // size by now. The five integers follow the common fields in the order WriteHeaderFields puts
    // them.
    for (TBVXIndexHeaderEntry& entry : Entries) {
        entry.RootPage = s.ReadInteger();
        entry.InternalPageCount = s.ReadInteger();
        entry.InternalKeyCount = s.ReadInteger();
        entry.ExternalPageCount = s.ReadInteger();
        entry.ExternalKeyCount = s.ReadInteger();
    }
}

void TBVXIndexManager::WriteHeaderFields(bool IncrementCounter) {
    CheckIndexCount(static_cast<int32_t>(Entries.size()));
    TBVXTableFileManager::WriteHeaderFields(IncrementCounter);
    TBVXMemoryStream& s = *HeaderStream;
    for (const TBVXIndexHeaderEntry& entry : Entries) {
        s.WriteInteger(entry.RootPage);
        s.WriteInteger(entry.InternalPageCount);
        s.WriteInteger(entry.InternalKeyCount);
        s.WriteInteger(entry.ExternalPageCount);
        s.WriteInteger(entry.ExternalKeyCount);
    }
}

void TBVXIndexManager::SaveHeaderFields(THeaderFields& Into) {
    TBVXTableFileManager::SaveHeaderFields(Into);
    // Five words per entry after the common ones; RestoreHeaderFields finds entry i by that
    // layout, so the order and the number of words must change in both places together.
    for (const TBVXIndexHeaderEntry& entry : Entries)
        Into.Words.insert(Into.Words.end(),
                          {entry.RootPage, entry.InternalPageCount, entry.InternalKeyCount,
                           entry.ExternalPageCount, entry.ExternalKeyCount});
}

void TBVXIndexManager::RestoreHeaderFields(const THeaderFields& From) {
    ++PageGeneration;
    CheckIndexCount(static_cast<int32_t>(Entries.size()));
    TBVXTableFileManager::RestoreHeaderFields(From);
    // The minimum keeps the unsigned subtraction from wrapping when fewer words than the common
    // ones were saved. With 12 words beyond the common ones, 12 / 5 restores two entries and
    // leaves the two odd words; entries past the saved ones keep their present values.
    const size_t own = From.Words.size() - std::min(From.Words.size(), kCommonHeaderWords);
    for (size_t i = 0; i < Entries.size() && i < own / 5; ++i) {
        const int32_t* word = From.Words.data() + kCommonHeaderWords + i * 5;
        Entries[i] = {word[0], word[1], word[2], word[3], word[4]};
    }
}

void TBVXIndexManager::CopyHeaderFields(TBVXTableFileManager& Source) {
    if (auto* other = dynamic_cast<TBVXIndexManager*>(&Source)) {
        // Replaces the entries and their number. The root page numbers come over unchanged, so
        // they hold only where this file has the same pages at the same numbers.
        Entries = other->Entries;
        HeaderModified = true;
    }
}

void TBVXIndexManager::GetBlockNoun(std::string& Noun) {
    Noun = "index page";
}

std::unique_ptr<TBVXTableFileBuffer> TBVXIndexManager::CreateBuffer() {
    // A new buffer is bound to the index that is current now, which is why ForCurrentIndex has to
    // rebind a cached page once another index is current.
    TBVXIndex* index = GetIndex();
    // Pages exist only for indexes: a table without any has none to read.
    if (!index) RaiseCorruptWithNoun("Cannot find %s during retrieval from cache");
    return std::make_unique<TBVXIndexPage>(this, index);
}

int32_t TBVXIndexManager::GetBufferCount() {
    const TBVXBaseTable& table = *Owner->Table;
    // Also keeps the division below from a zero page size. A 65536 byte buffer with 4096 byte
    // pages gives 16 buffers, unless the minimum is higher.
    if (table.IndexPageSize < 1) return BVX_INDEX_MIN_BUFFERS;
    return std::max(table.MaxIndexBufferSize / table.IndexPageSize, BVX_INDEX_MIN_BUFFERS);
}

int32_t TBVXIndexManager::GetBlockSize() {
    return Owner->Table->IndexPageSize;
}

int32_t TBVXIndexManager::GetBufferSize() {
    return GetBlockSize();
}

void TBVXIndexManager::Empty() {
    ++PageGeneration;
    // A query result's index file emptied for its next generation keeps its
    // page buffers, as its rows file does: the pages the next generation
    // appends take them reset and zeroed instead of new ones.
    EmptyKeeping(Owner->Table->QueryResult);
    // The entries stay, one per index, but their roots and counts go to zero because the pages
    // they spoke of are gone.
    for (TBVXIndexHeaderEntry& entry : Entries) entry = TBVXIndexHeaderEntry{};
}

// ---- pages ----

TBVXTableFileBuffer* TBVXIndexManager::GetBlockEx(int32_t BlockNumber, bool, bool& Retry, int32_t,
                                                  int32_t) {
    // The read-ahead arguments given to this overload are ignored and one page is read. Reading
    // ahead goes through the overload that takes Ahead, which also checks the page number against
    // the file.
    return ForCurrentIndex(RetrieveBlock(BlockNumber, false, Retry, 0, BVX_READ_NONE));
}

TBVXTableFileBuffer* TBVXIndexManager::ForCurrentIndex(TBVXTableFileBuffer* Block) {
    // The file's own pages are all of one class: the answer is kept.
    auto* page = CastByClass<TBVXIndexPage>(Block);
    TBVXIndex* index = GetIndex();
    if (page && index && page->Index != index) {
        // Cached while another index was current: read for this one. A page
        // changed since it was read (one freed, above all) has its header
        // only in its fields: the bytes take it first, so that they read as
        // the page is now, and it stays to be written.
        try {
            // Kept aside because the page is parsed anew below, and a change not yet written must
            // still reach the file afterwards.
            const bool modified = page->Modified;
            if (modified) {
                page->DataStream->SetPosition(0);
                page->WriteHeader(*page->DataStream);
            }
            page->SetIndex(index);
            page->DataStream->SetPosition(0);
            page->ReadHeader(*page->DataStream);
            page->Modified = modified;
        } catch (...) {
            // The caller never receives the page when this raises, so its pin has to be given back
            // here.
            ReleaseBlock(page);
            throw;
        }
    }
    return Block;
}

TBVXIndexPage* TBVXIndexManager::GetBlockEx(int32_t PageNumber, bool& Retry, int32_t Ahead) {
    // Page numbers come from pages and the header: one beyond the file
    // would append a page instead of reading one.
    if (PageNumber < 1 || PageNumber > GetBlockCount())
        RaiseCorruptWithNoun("Invalid %s number specified for retrieval from cache");
    // Pages read with it stay cached unparsed: each is parsed when its own
    // index retrieves it, as any cached page is.
    if (Ahead > 1)
        return static_cast<TBVXIndexPage*>(
            ForCurrentIndex(RetrieveBlock(PageNumber, true, Retry, Ahead, BVX_READ_FORWARD)));
    return static_cast<TBVXIndexPage*>(GetBlockEx(PageNumber, false, Retry, 0, BVX_READ_NONE));
}

// Answers a pinned page and never null: a page that was not found is raised as corruption. The
// caller must release it, as TPinnedPage does at the end of its scope.
TBVXIndexPage* TBVXIndexManager::GetBlock(int32_t PageNumber) {
    bool retry = false;
    TBVXIndexPage* page = GetBlockEx(PageNumber, retry);
    if (!page) RaiseCorruptWithNoun("Cannot find %s during retrieval from cache");
    return page;
}

TBVXIndexPage* TBVXIndexManager::AllocateBlock(uint8_t PageType) {
    auto* page = static_cast<TBVXIndexPage*>(TBVXTableFileManager::AllocateBlock());
    // The buffer may have served another index before, so it is bound to the current one and reset
    // first; the type is set last so that it stands.
    page->SetIndex(GetIndex());
    page->Reset();
    page->SetPageType(PageType);
    // The new page is counted in the current index's entry, so the index it is for must be
    // current. A type that is neither a branch nor a leaf is not counted.
    if (PageType == BVX_INDEX_BRANCH) {
        IncInternalPageCount();
    } else if (PageType >= BVX_INDEX_LEAF) {
        SetCount(Entry().ExternalPageCount, static_cast<int64_t>(Entry().ExternalPageCount) + 1);
    }
    return page;
}

// The page leaves the counts of the current index, so its own index must be current. Key counts
// are not touched here; EmptyIndex and DropIndex deal with them by clearing or erasing the whole
// entry.
void TBVXIndexManager::FreeBlock(TBVXTableFileBuffer* Block) {
    ++PageGeneration;
    if (auto* page = dynamic_cast<TBVXIndexPage*>(Block)) {
        // The type is looked at before Clear, after which the page would pass for a leaf and a
        // freed branch would lower the wrong count.
        if (page->PageType == BVX_INDEX_BRANCH)
            DecInternalPageCount();
        else if (page->IsLeaf())
            SetCount(Entry().ExternalPageCount,
                     static_cast<int64_t>(Entry().ExternalPageCount) - 1);
        // A free page reads as an empty leaf for whichever index takes it.
        page->Clear();
    }
    TBVXTableFileManager::FreeBlock(Block);
}

// ---- the current index's entry ----

TBVXIndexHeaderEntry& TBVXIndexManager::Entry() {
    // Stands in when CurrentIndex names no entry: getters then read zeros, and what is written to
    // it is lost. It is zeroed on each such call so that an earlier write does not show. The
    // reference answered otherwise points into Entries and does not outlive a resize or an erase.
    static thread_local TBVXIndexHeaderEntry none;
    if (CurrentIndex < 0 || CurrentIndex >= static_cast<int32_t>(Entries.size())) {
        none = TBVXIndexHeaderEntry{};
        return none;
    }
    return Entries[static_cast<size_t>(CurrentIndex)];
}

void TBVXIndexManager::SetCount(int32_t& Field, int64_t Value) {
    // Callers add and subtract in 64 bits, so an overflow arrives here as a plain large value and
    // is held at the int32 maximum. Taking 5 from a count of 2 gives -3, which is stored as 0.
    const auto value = static_cast<int32_t>(std::clamp<int64_t>(Value, 0, kMaxInt32));
    // An unchanged count does not mark the header for writing.
    if (Field == value) return;
    Field = value;
    HeaderModified = true;
}

// The number is not checked. One out of range makes GetIndex answer null and Entry answer zeros,
// and pages in the cache are rebound when they are next retrieved, not here.
void TBVXIndexManager::SetCurrentIndex(int32_t IndexNumber) {
    CurrentIndex = IndexNumber;
}

TBVXIndex* TBVXIndexManager::GetIndex() {
    TBVXIndexes& indexes = *Owner->Table->Indexes;
    // Bounded by the table's index list, while Entry is bounded by Entries; the two can differ in
    // length while an index is being added or dropped.
    if (CurrentIndex < 0 || CurrentIndex >= indexes.Count) return nullptr;
    return indexes.GetItem(CurrentIndex);
}

int32_t TBVXIndexManager::GetRootPage() {
    return Entry().RootPage;
}

void TBVXIndexManager::SetRootPage(int32_t Page) {
    TBVXIndexHeaderEntry& entry = Entry();
    // Setting the same root again leaves PageGeneration alone, so nothing that depends on it is
    // upset for no reason.
    if (entry.RootPage == Page) return;
    ++PageGeneration;
    entry.RootPage = Page;
    HeaderModified = true;
}

int32_t TBVXIndexManager::GetInternalPageCount() {
    return Entry().InternalPageCount;
}

void TBVXIndexManager::IncInternalPageCount() {
    SetCount(Entry().InternalPageCount, static_cast<int64_t>(Entry().InternalPageCount) + 1);
}

void TBVXIndexManager::DecInternalPageCount() {
    SetCount(Entry().InternalPageCount, static_cast<int64_t>(Entry().InternalPageCount) - 1);
}

int32_t TBVXIndexManager::GetInternalKeyCount() {
    return Entry().InternalKeyCount;
}

void TBVXIndexManager::SetInternalKeyCount(int32_t Count) {
    SetCount(Entry().InternalKeyCount, Count);
}

void TBVXIndexManager::IncInternalKeyCount(int32_t Count) {
    SetCount(Entry().InternalKeyCount, static_cast<int64_t>(Entry().InternalKeyCount) + Count);
}

void TBVXIndexManager::DecInternalKeyCount(int32_t Count) {
    SetCount(Entry().InternalKeyCount, static_cast<int64_t>(Entry().InternalKeyCount) - Count);
}

int32_t TBVXIndexManager::GetExternalPageCount() {
    return Entry().ExternalPageCount;
}

int32_t TBVXIndexManager::GetExternalKeyCount() {
    return Entry().ExternalKeyCount;
}

void TBVXIndexManager::IncExternalKeyCount(int32_t Count) {
    SetCount(Entry().ExternalKeyCount, static_cast<int64_t>(Entry().ExternalKeyCount) + Count);
}

void TBVXIndexManager::DecExternalKeyCount(int32_t Count) {
    SetCount(Entry().ExternalKeyCount, static_cast<int64_t>(Entry().ExternalKeyCount) - Count);
}

int32_t TBVXIndexManager::GetAverageInternalKeys() {
    const TBVXIndexHeaderEntry& entry = Entry();
    // Rounded down: 250 keys on 3 pages give 83. An index without pages answers 0 and does not
    // divide.
    return entry.InternalPageCount > 0 ? entry.InternalKeyCount / entry.InternalPageCount : 0;
}

int32_t TBVXIndexManager::GetAverageExternalKeys() {
    const TBVXIndexHeaderEntry& entry = Entry();
    return entry.ExternalPageCount > 0 ? entry.ExternalKeyCount / entry.ExternalPageCount : 0;
}

int64_t TBVXIndexManager::EstimateReadBytes(int32_t KeyCount) {
    const int32_t average = GetAverageExternalKeys();
    const int64_t pageSize = GetBlockSize();
    // With no average to go by, or when one average leaf holds that many keys, the estimate is a
    // single page.
    if (average <= 0 || average >= KeyCount) return pageSize;
    // Rounded up: 250 keys at 100 per leaf are 2 full pages and a part, so 3 pages.
    const int64_t pages = KeyCount / average + (KeyCount % average != 0 ? 1 : 0);
    return pages * pageSize;
}

void TBVXIndexManager::ClearEntry() {
    // Forgets the root without freeing a page, so the tree must have been deleted before.
    Entry() = TBVXIndexHeaderEntry{};
    HeaderModified = true;
}

// ---- indexes coming and going ----

void TBVXIndexManager::AddIndex(int32_t IndexNumber) {
    const int32_t count = Owner->Table->Indexes->Count;
    CheckIndexCount(count);
    // Fits whether or not the table's list already counts the new index: with a count of 2 and
    // index number 2 there are 3 entries, and with a count of 3 there are 3 as well.
    Entries.resize(static_cast<size_t>(std::max(count, IndexNumber + 1)));
    Entries[static_cast<size_t>(IndexNumber)] = TBVXIndexHeaderEntry{};
    HeaderModified = true;
    WriteHeader(true);
}

void TBVXIndexManager::EmptyIndex(int32_t IndexNumber) {
    SetCurrentIndex(IndexNumber);
    int32_t done = 0;
    // The pages go before the entry is cleared, since the walk starts from the entry's root and
    // FreeBlock lowers the entry's page counts. The external key count serves as the total for the
    // progress shown.
    if (GetRootPage() != 0) DeletePages(GetRootPage(), GetExternalKeyCount(), done);
    ClearEntry();
    WriteHeader(true);
}

bool TBVXIndexManager::DropIndex(int32_t IndexNumber) {
    SetCurrentIndex(IndexNumber);
    int32_t done = 0;
    const bool finished =
        GetRootPage() == 0 || DeletePages(GetRootPage(), GetExternalKeyCount(), done);
    // A stopped deletion keeps the index: its entry is not erased, and the caller learns of it
    // from the false answer.
    if (!finished) {
        ReloadHeader();
        return false;
    }
    // Done while the entry still exists, so that a root that was set also raises PageGeneration.
    SetRootPage(0);
    // Erasing moves the later entries down by one: of indexes 0 to 3, dropping 1 makes 2 and 3
    // into 1 and 2. The table's list must lose its item at the same position, or entries and
    // indexes no longer match.
    if (IndexNumber >= 0 && IndexNumber < static_cast<int32_t>(Entries.size()))
        Entries.erase(Entries.begin() + IndexNumber);
    HeaderModified = true;
    WriteHeader(true);
    // The old number now names the following index or none at all.
    CurrentIndex = 0;
    return true;
}

// Frees the tree under Page from the bottom up, a branch after its children. False means only that
// the progress step asked to stop; a pointer that leads nowhere usable answers true, so that a
// damaged tree does not hold up the rest of the deletion.
bool TBVXIndexManager::DeletePages(int32_t Page, int32_t Total, int32_t& Done) {
    // A damaged tree may chain far more branches than a sound one ever has.
    if (Page < 1 || Page > GetBlockCount() || DeleteDepth >= kMaxTreeDepth) return true;
    TPinnedPage pinned(*this, GetBlock(Page));
    TBVXIndexPage& page = *pinned.Page;
    // Pinned by somebody else (or by this walk: a loop), or already free.
    if (page.PinCount > 1 || page.KeyCount == 0) return true;
    bool goOn = true;
    if (page.IsLeaf()) {
        // Leaves alone move the progress, by their pointers, which is what the external key count
        // in Total is compared with.
        Done = static_cast<int32_t>(
            std::min<int64_t>(static_cast<int64_t>(Done) + page.PointerCount, kMaxInt32));
    } else {
        // The child page numbers are copied out first, so the key is no longer stepping through
        // this page while pages below it are freed. First finds an entry because a page without
        // keys has already been passed over.
        std::vector<int32_t> children;
        TBVXIndexKey key(page.Index, &page);
        key.First();
        do children.push_back(key.GetPointer());
        while (key.Next());
        // DeleteDepth is a member and outlives this call, so it is lowered on an exception too.
        // Otherwise later deletions would start deeper and reach kMaxTreeDepth early, leaving
        // pages behind.
        ++DeleteDepth;
        try {
            for (int32_t child : children) {
                // Progress is asked for only after the child is done, and a stop from further down
                // is passed up without asking again.
                goOn = DeletePages(child, Total, Done) &&
                       GetSessionManager().GetEngineSession().ProgressStep(PercentOf(Done, Total));
                if (!goOn) break;
            }
        } catch (...) {
            --DeleteDepth;
            throw;
        }
        --DeleteDepth;
    }
    // After a stop the branch is not freed, as some of its children may still be in use.
    if (goOn) FreeBlock(&page);
    return goOn;
}

// ---- verification ----

bool TBVXIndexManager::VerifyHeader(bool& Repaired, bool Repair) {
    const bool Whole = TBVXTableFileManager::VerifyHeader(Repaired, Repair);
    std::string noun;
    GetBlockNoun(noun);
    TBVXIndexes& indexes = *Owner->Table->Indexes;
    for (size_t i = 0; i < Entries.size(); ++i) {
        TBVXIndexHeaderEntry& entry = Entries[i];
        // Zero is a valid root: the index has no pages. Only the range is checked here; what the
        // root page holds is for VerifyBlocks to walk.
        if (entry.RootPage >= 0 && entry.RootPage <= GetBlockCount()) continue;
        const auto n = static_cast<int32_t>(i);
        ReportVerifyError(
            FormatText("Invalid root %s pointer (%s)", {noun, std::to_string(entry.RootPage)}),
            n < indexes.Count ? indexes.GetItem(n) : nullptr, Repair);
        if (Repair) {
            entry.RootPage = 0;
            HeaderModified = true;
        }
        // Set for a fault that was found, also when Repair is false and nothing was changed. The
        // other checks in this section use it the same way.
        Repaired = true;
    }
    return Whole;
}

// What the walk of one index's tree found and counted.
struct TBVXIndexManager::TTreeWalk {
    // One bitmap for the free list and the trees of all indexes, so a page claimed twice is
    // noticed even when the two claims come from different trees.
    TBVXSparseBitmap& Visited;
    TBVXIndex* Index;
    bool Repair;
    bool& Repaired;
    std::string Noun;
    // Faulty ends the walk of this index and marks it for a rebuild. Stopped, set when the
    // progress step answers false, ends the whole verification. They are kept apart because a stop
    // says nothing against the index.
    bool Faulty = false;
    bool Stopped = false;
    int32_t Depth = 0;
    int32_t Reading = 0;  // the page being read, for "Error accessing"
    int64_t InternalPages = 0;
    int64_t InternalKeys = 0;
    int64_t ExternalPages = 0;
    int64_t ExternalKeys = 0;
    int64_t StoredPages = 0;  // the entry's internal plus external page counts
};

// Checks one page and then, depth first, the pages below it. ParentKey is the branch entry that
// led here, or null for the root. The first fault ends the walk: callers up the tree see Faulty or
// Stopped and return.
void TBVXIndexManager::VerifyPage(int32_t Page, TBVXIndexKey* ParentKey, TTreeWalk& Walk) {
    const int32_t n = GetBlockCount();
    auto report = [&](const char* Template, const std::vector<std::string>& Args,
                      bool AgainstIndex) {
        ReportVerifyError(FormatText(Template, Args), AgainstIndex ? Walk.Index : nullptr,
                          Walk.Repair);
        Walk.Repaired = true;
        Walk.Faulty = true;
    };
    // Set before the page is retrieved, so that when GetBlock raises, VerifyBlocks can name the
    // page.
    Walk.Reading = Page;
    TPinnedPage pinned(*this, GetBlock(Page));
    TBVXIndexPage& page = *pinned.Page;
    // Marked before its children are visited, so a child pointer back to this page or one above it
    // is caught as recursive.
    Walk.Visited.SetBit(Page);
    const std::string number = std::to_string(Page);
    // Zero is allowed and means no next page; the same goes for PriorLeaf below.
    if (page.Link < 0 || page.Link > n) {
        report("Invalid next %s %s pointer (%s)", {Walk.Noun, number, std::to_string(page.Link)},
               false);
        return;
    }
    if (page.IsLeaf() && (page.PriorLeaf < 0 || page.PriorLeaf > n)) {
        report("Invalid prior %s %s pointer (%s)",
               {Walk.Noun, number, std::to_string(page.PriorLeaf)}, false);
        return;
    }
    // Checked before the key is placed on the first entry, which an empty page does not have. This
    // holds for the root too: an index without keys has root 0, not an empty page.
    if (page.KeyCount == 0) {
        report("Invalid %s %s key count (%s)", {Walk.Noun, number, "0"}, true);
        return;
    }
    TBVXIndexKey key(page.Index, &page);
    key.First();
    key.ReadValues();
    if (ParentKey) {
        // A branch entry repeats the first key of the page it points to, row ID included. If the
        // entry says key M with row ID 7, the child must begin with exactly that, or searches
        // would go down the wrong branch.
        if (key.Compare(*ParentKey, 0, false) != 0 || key.RowID != ParentKey->RowID) {
            report("Invalid %s %s key value (%s)",
                   {Walk.Noun, number, TBVXIndexKey::KeyValuesText(key)}, true);
            return;
        }
    }
    if (page.IsLeaf()) {
        ++Walk.ExternalPages;
        Walk.ExternalKeys += page.PointerCount;
        // Without a rows file at hand there is no upper bound to check against, so row pointers
        // only have to be 1 or more.
        const int32_t rows = RowsFile ? RowsFile->GetBlockCount() : kMaxInt32;
        do {
            const int32_t row = key.GetPointer();
            if (row < 1 || row > rows) {
                report("Invalid %s %s key row pointer (%s)",
                       {Walk.Noun, number, std::to_string(row)}, true);
                break;
            }
        } while (key.Next());
        return;
    }
    if (page.PageType == BVX_INDEX_BRANCH) {
        ++Walk.InternalPages;
        Walk.InternalKeys += page.PointerCount;
    }
    do {
        const int32_t child = key.GetPointer();
        // The root is at depth 0, so depths 0 to 63 are walked and a pointer that would lead to
        // depth 64 is reported. The range is checked before the bitmap is asked about the child.
        if (child < 1 || child > n || Walk.Depth + 1 >= kMaxTreeDepth) {
            report("Invalid %s %s key page pointer (%s)",
                   {Walk.Noun, number, std::to_string(child)}, true);
            break;
        }
        if (Walk.Visited.IsSet(child)) {
            report("Invalid recursive %s %s key page pointer (%s)",
                   {Walk.Noun, number, std::to_string(child)}, true);
            break;
        }
        // Reads this entry's values so that the child can compare its first key with them.
        key.ReadValues();
        // Unlike DeleteDepth, this need not be restored on an exception: one ends this index's
        // walk, and the next index starts with a new TTreeWalk.
        ++Walk.Depth;
        VerifyPage(child, &key, Walk);
        --Walk.Depth;
        if (Walk.Faulty || Walk.Stopped) break;
        const int64_t counted = Walk.InternalPages + Walk.ExternalPages;
        if (!GetSessionManager().GetEngineSession().ProgressStep(
                PercentOf(counted, Walk.StoredPages))) {
            Walk.Stopped = true;
            break;
        }
    } while (key.Next());
}

// Answers false only when the progress step stopped the walk. Faults are told through Repaired and
// through NeedsRebuild on the indexes.
bool TBVXIndexManager::VerifyBlocks(bool& Repaired, bool Repair) {
    Repaired = false;
    TBVXSessionManager& session = GetSessionManager().GetEngineSession();
    TBVXIndexes& indexes = *Owner->Table->Indexes;
    std::string noun;
    GetBlockNoun(noun);
    auto reportFile = [&](const char* Template, const std::vector<std::string>& Args) {
        ReportVerifyError(FormatText(Template, Args), nullptr, Repair);
        Repaired = true;
    };
    // Marks of an earlier pass are cleared first, so that afterwards a mark means a fault this
    // pass found.
    for (int32_t i = 0; i < indexes.Count; ++i) indexes.GetItem(i)->NeedsRebuild = false;
    const int32_t indexCount =
        std::min<int32_t>(indexes.Count, static_cast<int32_t>(Entries.size()));
    if (indexCount == 0) return true;
    // Reading the free list needs a current index as well, because CreateBuffer refuses to make a
    // page without one.
    SetCurrentIndex(0);
    const int32_t n = GetBlockCount();
    TBVXSparseBitmap visited(true, false, 0);
    // A pass over the whole table reads the file in file order first, when
    // the cache holds it; the walks below then find every page cached. A
    // page that cannot be read is left to the walk to report.
    if (Scanning) {
        try {
            ReadWholeFile();
        } catch (const std::exception&) {
            // Read one page at a time by the walks below.
        }
    }

    // The free list: only the links are looked at.
    bool damaged = false;
    // Ends at a link of 0 or just beyond the last page. Pages on the list are marked as visited,
    // so a tree that still points to a free page is reported below.
    for (int32_t block = FreeListHead; block >= 1 && block <= n && !visited.IsSet(block);) {
        visited.SetBit(block);
        TBVXIndexPage* page = nullptr;
        try {
            page = GetBlock(block);
        } catch (const std::exception&) {
            reportFile("Error accessing %s (%s)", {noun, std::to_string(block)});
            damaged = true;
            break;
        }
        TPinnedPage pinned(*this, page);
        const int32_t link = page->Link;
        // A link one past the last page is accepted as an end of the list: with 10 pages, 11 ends
        // the loop quietly and 12 is reported.
        if (link < 0 || link > n + 1) {
            reportFile("Invalid next free %s pointer (%s)", {noun, std::to_string(link)});
        } else if (link >= 1 && link <= n && visited.IsSet(link)) {
            reportFile("Recursive next %s pointer (%s)", {noun, std::to_string(link)});
        } else {
            block = link;
            continue;
        }
        // Cuts the list at the last page whose link could be followed; the pages before it stay on
        // the list.
        if (Repair) page->SetLink(0);
        damaged = true;
        break;
    }
    // With the free list in doubt the trees are not walked at all, and each index is marked for a
    // rebuild instead.
    if (damaged) {
        for (int32_t i = 0; i < indexes.Count; ++i) indexes.GetItem(i)->NeedsRebuild = true;
        return true;
    }

    for (int32_t i = 0; i < indexCount; ++i) {
        // Pages are parsed for the current index, so it must be this one before its root is
        // retrieved.
        SetCurrentIndex(i);
        TBVXIndex* index = indexes.GetItem(i);
        session.StatusMessage(FormatText("Verifying %s %s (structure-only)",
                                         {index->GetTypeName(), index->GetName()}),
                              false);
        session.ProgressStart();
        TBVXIndexHeaderEntry& entry = Entries[static_cast<size_t>(i)];
        TTreeWalk walk{visited, index, Repair, Repaired, noun};
        walk.StoredPages = static_cast<int64_t>(entry.InternalPageCount) +
                           static_cast<int64_t>(entry.ExternalPageCount);
        const int32_t root = entry.RootPage;
        if (root != 0) {
            // A root already visited belongs to the free list or to an earlier index's tree. A
            // root out of range is left to VerifyPage, where GetBlock raises and the page is
            // reported as one that cannot be accessed.
            if (root >= 1 && root <= n && visited.IsSet(root)) {
                reportFile("Invalid recursive root %s pointer (%s)", {noun, std::to_string(root)});
                walk.Faulty = true;
            } else {
                try {
                    VerifyPage(root, nullptr, walk);
                } catch (const std::exception&) {
                    reportFile("Error accessing %s (%s)", {noun, std::to_string(walk.Reading)});
                    walk.Faulty = true;
                }
            }
        }
        if (walk.Stopped) {
            session.ProgressFinish();
            return false;
        }
        // The counts are compared only after a complete walk; after a fault they would be partial,
        // and storing them would replace figures that may be right.
        if (walk.Faulty) {
            index->NeedsRebuild = true;
        } else {
            // Stored refers to the field in the entry, so a repair changes the header directly
            // through SetCount, which also marks it for writing. A stored 120 against 118 counted
            // is reported as 120 and becomes 118.
            auto check = [&](const char* Template, int32_t& Stored, int64_t Counted) {
                if (Stored == Counted) return;
                ReportVerifyError(FormatText(Template, {noun, std::to_string(Stored)}), index,
                                  Repair);
                Repaired = true;
                if (Repair) SetCount(Stored, Counted);
            };
            check("Invalid internal %s count (%s)", entry.InternalPageCount, walk.InternalPages);
            check("Invalid internal %s key count (%s)", entry.InternalKeyCount, walk.InternalKeys);
            check("Invalid external %s count (%s)", entry.ExternalPageCount, walk.ExternalPages);
            check("Invalid external %s key count (%s)", entry.ExternalKeyCount, walk.ExternalKeys);
        }
        session.ProgressFinish();
    }
    return true;
}

}  // namespace dbengine
