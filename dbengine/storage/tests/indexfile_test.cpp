// The index file on disk: header entries, page and key counts, indexes added,
// emptied and dropped, the room of the header, read estimates and the
// verification of damaged trees.
#include "dbengine/storage/indexfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/storage/tests/index_fixture.h"

namespace dbengine {
namespace indexfile_test {
namespace {

using testing::RaisedBy;
using testing::TRaised;

// Builds small trees page by page through the manager, without a navigator, so that a test knows
// the number of every page and can set the counts held in memory (Counts) against the bytes on
// disk (DiskEntry). The helpers work on whichever index is current in File.
class IndexFile : public testing::IndexFileTest {
  protected:
    // Leaves of Per keys each over the ids 1..Count (row ID and row pointer
    // are the id) under a root branch: pages 1..L are the leaves, L + 1 the
    // root. The header is written.
    void BuildTree(TBVXIndexManager& File, int32_t Count, int32_t Per) {
        // The leaves stay pinned in this list until the root is filled, because each one's link
        // and first key are still needed after later leaves have been allocated.
        std::vector<TBVXIndexPage*> leaves;
        for (int32_t id = 1; id <= Count; ++id) {
            // With Count 15 and Per 5 the remainder is 0 at the ids 1, 6 and 11, so the leaves 1,
            // 2 and 3 hold 1-5, 6-10 and 11-15.
            if ((id - 1) % Per == 0) {
                TBVXIndexPage* leaf = File.AllocateBlock(BVX_INDEX_LEAF);
                if (!leaves.empty()) {
                    // Neighbours are linked both ways, since verification checks the next and the
                    // prior pointer of a leaf separately.
                    leaves.back()->SetLink(leaf->BlockNumber);
                    leaf->SetPriorLeaf(leaves.back()->BlockNumber);
                }
                leaves.push_back(leaf);
            }
            InsertInto(*leaves.back(), id, id, id);
        }
        // Allocating the root last gives it the number after the leaves. This numbering holds only
        // while the free list is empty, because AllocateBlock takes pages from there first.
        TBVXIndexPage* root = File.AllocateBlock(BVX_INDEX_ROOT_BRANCH);
        for (TBVXIndexPage* leaf : leaves) {
            // A branch entry repeats the first key of its child, row ID included, and points to
            // the child's page. With 15 keys in leaves of 5 the root holds 1, 6 and 11, pointing
            // to the pages 1, 2 and 3. Verification reports a child whose first key differs from
            // its parent entry.
            TBVXIndexKey first(leaf->Index, leaf);
            first.First();
            first.ReadValues();
            InsertInto(*root, first.Values[0]->GetInteger(), first.RowID, leaf->BlockNumber);
        }
        File.SetRootPage(root->BlockNumber);
        for (TBVXIndexPage* leaf : leaves) File.ReleaseBlock(leaf);
        File.ReleaseBlock(root);
        // The entry has to be on disk for tests that make the manager read its header again, such
        // as the stopped drop.
        File.WriteHeader(false);
    }
    // A root leaf for the current index holding Ids (row ID and pointer the id).
    static int32_t RootLeaf(TBVXIndexManager& File, const std::vector<int32_t>& Ids) {
        TBVXIndexPage* page = File.AllocateBlock(BVX_INDEX_ROOT_LEAF);
        for (int32_t id : Ids) InsertInto(*page, id, id, id);
        File.SetRootPage(page->BlockNumber);
        // The number is copied while the page is still pinned; the pointer is not used after the
        // release.
        const int32_t number = page->BlockNumber;
        File.ReleaseBlock(page);
        return number;
    }
    // The entry of the current index as {root, internal pages, internal
    // keys, external pages, external keys}.
    static std::vector<int32_t> Counts(TBVXIndexManager& File) {
        // These are the values in memory, which may not be written yet. Their order is that of an
        // element of Entries and of an entry on disk, so all three can be compared directly.
        return {File.GetRootPage(), File.GetInternalPageCount(), File.GetInternalKeyCount(),
                File.GetExternalPageCount(), File.GetExternalKeyCount()};
    }
    // The five values of header entry N on disk.
    std::vector<int32_t> DiskEntry(int32_t N) const {
        std::vector<int32_t> values;
        // An entry is five 32-bit values, 20 bytes, after the 54 bytes of common fields. Entry 1
        // thus has its root page at offset 74 and its external key count at 90. Only what has
        // reached the file shows up here.
        for (int32_t i = 0; i < 5; ++i) values.push_back(DiskInt(54 + 20 * N + 4 * i));
        return values;
    }

  public:
    // A finding against the file or against the index Index.
    std::string FileLine(const std::string& Detail) const {
        return testing::VerificationLine(FileName(), Detail, false);
    }
    // This and FileLine are public because the expectations of the verification test call them
    // through a const IndexFile&, and a derived test class may not reach protected members through
    // a reference to its base.
    std::string IndexLine(const std::string& Index, const std::string& Detail) const {
        return "Verification error for the index " + Index + " in the Orders table file " +
               FileName() + " (" + Detail + ") - Not Fixed";
    }
};

// The sizes are worked out from the table's settings at each call, so changing the table after the
// file is open changes the answers.
TEST_F(IndexFile, KindSizesFollowTheTable) {
    AddIndex("ByID", itIndex, {"id"});
    AddIndex("ByName", itIndex, {"name"});
    AddIndex("ByCode", itIndex, {"code"});
    auto file = OpenIndexFile();
    std::string noun;
    file->GetBlockNoun(noun);
    EXPECT_EQ(noun, "index page");
    EXPECT_EQ(file->CurrentExtension, ".BVXIdx");
    EXPECT_EQ(file->GetHeaderSize(), 120);  // 54 + 3 x 20 rounded up to 8
    EXPECT_EQ(file->GetDataStart(), 8192);
    EXPECT_EQ(file->GetBlockSize(), 128);
    EXPECT_EQ(file->GetBufferCount(), 512);  // 65,536 div 128
    Table.MaxIndexBufferSize = 1024;
    // 1,024 div 128 would give 8 buffers; the expected 16 shows that the count has a lower bound.
    EXPECT_EQ(file->GetBufferCount(), 16);
    // The entries must end before the first page: (8,192 - 54) div 20 = 406.
    EXPECT_EQ(file->GetMaxIndexCount(), 406);
    Table.System = true;
    // A system table starts its pages at 1,024, which leaves room for (1,024 - 54) div 20 = 48
    // entries.
    EXPECT_EQ(file->GetDataStart(), 1024);
    EXPECT_EQ(file->GetMaxIndexCount(), 48);
}

// Only the middle index gets a page, so an entry written at the wrong place would show in one of
// its two empty neighbours.
TEST_F(IndexFile, HeaderEntriesFollowTheCommonFieldsOnePerIndexAndReadBack) {
    TBVXIndex* byName = AddIndex("ByName", itIndex, {"name"});
    AddIndex("ByID", itIndex, {"id"});
    AddIndex("ByCode", itIndex, {"code"});
    {
        auto file = OpenIndexFile();
        file->SetCurrentIndex(1);
        EXPECT_EQ(file->GetIndex()->Name, "ByID");
        // The ids are given out of order and the page number 1 comes back, as this is the first
        // page of a new file.
        EXPECT_EQ(RootLeaf(*file, {30, 10, 20}), 1);
        EXPECT_EQ(Counts(*file), (std::vector<int32_t>{1, 0, 0, 1, 3}));
        file->SetCurrentIndex(0);
        EXPECT_EQ(file->GetIndex(), byName);
        // Switching the current index switches the entry that the count methods read; the other
        // index's keys do not leak into this one.
        EXPECT_EQ(Counts(*file), (std::vector<int32_t>{0, 0, 0, 0, 0}));
        file->WriteHeader(false);
        // One page of 128 bytes follows the 8,192 bytes kept for the header, although the three
        // entries need only 120 of them.
        EXPECT_EQ(FileBytes().size(), 8192u + 128u);
        EXPECT_EQ(DiskEntry(0), (std::vector<int32_t>{0, 0, 0, 0, 0}));
        EXPECT_EQ(DiskEntry(1), (std::vector<int32_t>{1, 0, 0, 1, 3}));
        EXPECT_EQ(DiskEntry(2), (std::vector<int32_t>{0, 0, 0, 0, 0}));
        file->Close();
    }
    // A new manager has nothing cached, so the entry and the page below must come from the file.
    auto file = OpenIndexFile();
    file->SetCurrentIndex(1);
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{1, 0, 0, 1, 3}));
    TBVXIndexPage* page = file->GetBlock(1);
    EXPECT_EQ(page->PageType, BVX_INDEX_ROOT_LEAF);
    EXPECT_EQ(page->KeyCount, 3);
    file->ReleaseBlock(page);
}

// Checks the counts while pages of each type are allocated, filled, emptied and freed. The pages
// are numbered in order of allocation: root 1, branch 2, leaf 3, root leaf 4.
TEST_F(IndexFile, PageCountsFollowTheTypesOfPagesAllocatedAndFreed) {
    AddIndex("ByID", itIndex, {"id"});
    auto file = OpenIndexFile();
    TBVXIndexPage* root = file->AllocateBlock(BVX_INDEX_ROOT_BRANCH);
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{0, 0, 0, 0, 0}))
        << "a root branch is not counted";
    TBVXIndexPage* branch = file->AllocateBlock(BVX_INDEX_BRANCH);
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{0, 1, 0, 0, 0}));
    TBVXIndexPage* leaf = file->AllocateBlock(BVX_INDEX_LEAF);
    TBVXIndexPage* rootLeaf = file->AllocateBlock(BVX_INDEX_ROOT_LEAF);
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{0, 1, 0, 2, 0}));

    // Keys count in leaves and in branches below the root, not in the root.
    InsertInto(*leaf, 5, 1, 1);
    // The same id with another row ID is a key of its own, so the leaf now counts two.
    InsertInto(*leaf, 5, 2, 2);
    InsertInto(*rootLeaf, 6, 3, 3);
    InsertInto(*branch, 7, 4, 3);
    InsertInto(*root, 7, 4, 2);
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{0, 1, 1, 2, 3}));
    TBVXIndexKey position(leaf->Index, leaf);
    position.First();
    leaf->DeleteKey(position);
    // One position object serves both pages: after Page is changed, First must run again, because
    // the old place belongs to the leaf.
    position.Page = branch;
    position.First();
    branch->DeleteKey(position);
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{0, 1, 0, 2, 2}));

    // Freed pages leave the counts and read as empty leaves on the free list.
    const int32_t leafNumber = leaf->BlockNumber;
    // The free list is last in, first out. The leaf (3) goes in first and the branch (2) second,
    // so the head is 2 and page 2 links to 3.
    file->FreeBlock(leaf);
    file->FreeBlock(branch);
    // Freeing a page lowers the page counts only. The leaf still held one key, yet the external
    // keys stay at 2, since key counts move with InsertKey and DeleteKey.
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{0, 0, 0, 1, 2}));
    EXPECT_EQ(file->FreeListHead, 2);
    EXPECT_EQ(branch->Link, leafNumber);
    EXPECT_EQ(branch->PageType, BVX_INDEX_ROOT_LEAF);
    EXPECT_EQ(branch->KeyCount, 0);
    // Freeing does not unpin: the two freed pages need their release just as the others do.
    for (TBVXIndexPage* page : {root, branch, leaf, rootLeaf}) file->ReleaseBlock(page);

    // The next allocation takes the free list's head, reset to its new type.
    TBVXIndexPage* again = file->AllocateBlock(BVX_INDEX_LEAF);
    EXPECT_EQ(again->BlockNumber, 2);
    EXPECT_EQ(again->PageType, BVX_INDEX_LEAF);
    EXPECT_EQ(again->KeyCount, 0);
    // Taking page 2 moves the head on to the page it linked to.
    EXPECT_EQ(file->FreeListHead, leafNumber);
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{0, 0, 0, 2, 2}));
    file->ReleaseBlock(again);
}

// Pages one index freed, still cached with their changes unwritten, are
// taken from the free list by another index: each reads as the empty page
// it was freed as and keeps the free list's order, though its bytes still
// hold the keys written before.
TEST_F(IndexFile, PagesFreedByOneIndexAreTakenEmptyByAnotherBeforeTheyAreWritten) {
    AddIndex("ByID", itIndex, {"id"});
    AddIndex("ByName", itIndex, {"name"});
    auto file = OpenIndexFile();
    file->SetCurrentIndex(0);
    std::vector<int32_t> numbers;
    for (int32_t p = 0; p < 2; ++p) {
        TBVXIndexPage* leaf = file->AllocateBlock(BVX_INDEX_LEAF);
        for (int32_t id = 1; id <= 9; ++id) InsertInto(*leaf, id, id, id);
        numbers.push_back(leaf->BlockNumber);
        file->ReleaseBlock(leaf);
    }
    // The nine keys must reach the file before the pages are freed; otherwise the bytes on disk
    // would hold no old keys that could wrongly come back.
    file->FlushBlocks();
    for (int32_t number : numbers) {
        TBVXIndexPage* leaf = file->GetBlock(number);
        ASSERT_EQ(leaf->KeyCount, 9);
        file->FreeBlock(leaf);
        file->ReleaseBlock(leaf);
    }
    ASSERT_EQ(file->FreeListHead, numbers[1]);

    file->SetCurrentIndex(1);
    // Counts down because the page freed last is handed out first.
    for (int32_t p = 1; p >= 0; --p) {
        TBVXIndexPage* page = file->AllocateBlock(BVX_INDEX_LEAF);
        EXPECT_EQ(page->BlockNumber, numbers[static_cast<size_t>(p)]);
        EXPECT_EQ(page->KeyCount, 0);
        EXPECT_EQ(page->PageType, BVX_INDEX_LEAF);
        for (int32_t id = 1; id <= 5; ++id) InsertInto(*page, id, id, id);
        file->ReleaseBlock(page);
    }
    EXPECT_EQ(file->FreeListHead, 0);
    // Two pages of five keys each, counted for the second index alone; none of the 18 keys of the
    // first index are carried over.
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{0, 0, 0, 2, 10}));

    // Written and read again, the pages hold the second index's keys.
    file->FlushBlocks();
    file->WriteHeader(false);
    // The old manager must be closed here, because the assignment below opens the new one before
    // it destroys the old one.
    file->Close();
    file = OpenIndexFile();
    file->SetCurrentIndex(1);
    for (int32_t number : numbers) {
        TBVXIndexPage* page = file->GetBlock(number);
        EXPECT_EQ(page->PageType, BVX_INDEX_LEAF);
        EXPECT_EQ(page->KeyCount, 5);
        file->ReleaseBlock(page);
    }
}

// The average is keys div pages, and an estimate is the number of leaves needed, rounded up, times
// the page size. For 7 keys in 2 pages the average is 3, so 1,000 keys need 334 leaves of 128
// bytes.
TEST_F(IndexFile, ReadEstimatesCountWholeLeavesOfTheAverageKeys) {
    AddIndex("ByID", itIndex, {"id"});
    auto file = OpenIndexFile();
    struct Case {
        int32_t externalKeys, externalPages, keyCount;
        int32_t average;
        int64_t bytes;
    };
    const Case cases[] = {
        {0, 0, 10, 0, 128},     // no leaves: one page
        {100, 10, 5, 10, 128},  // fewer keys than a leaf holds
        {100, 10, 10, 10, 128}, {100, 10, 25, 10, 384},     {100, 10, 30, 10, 384},
        {100, 10, 31, 10, 512}, {7, 2, 1000, 3, 334 * 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCount);
        // Setting the entry directly gives any mix of counts without building a tree; the values
        // are root, internal pages, internal keys, external pages and external keys.
        file->Entries[0] = {1, 0, 0, c.externalPages, c.externalKeys};
        EXPECT_EQ(file->GetAverageExternalKeys(), c.average);
        EXPECT_EQ(file->EstimateReadBytes(c.keyCount), c.bytes);
    }
    file->Entries[0] = {1, 3, 20, 4, 0};
    EXPECT_EQ(file->GetAverageInternalKeys(), 6);
    // Without internal pages the average is 0 instead of a division by zero.
    file->Entries[0] = {1, 0, 20, 4, 0};
    EXPECT_EQ(file->GetAverageInternalKeys(), 0);
}

// Each index gets a root leaf of its own, so A, B and C own the pages 1, 2 and 3, and a moved
// entry can be recognised by its root page.
TEST_F(IndexFile, IndexesAreAddedEmptiedAndDroppedWithTheLaterEntriesMovingDown) {
    AddIndex("A", itIndex, {"id"});
    AddIndex("B", itIndex, {"id"});
    AddIndex("C", itIndex, {"id"});
    auto file = OpenIndexFile();
    for (int32_t i = 0; i < 3; ++i) {
        file->SetCurrentIndex(i);
        RootLeaf(*file, {i * 10 + 1, i * 10 + 2});
    }
    file->WriteHeader(false);
    EXPECT_EQ(DiskEntry(1), (std::vector<int32_t>{2, 0, 0, 1, 2}));

    // Dropping B frees its page; C's entry moves to the second place.
    EXPECT_TRUE(file->DropIndex(1));
    // C was current at place 2, which no longer exists after the drop; the current index is back
    // at 0.
    EXPECT_EQ(file->CurrentIndex, 0);
    EXPECT_EQ(file->FreeListHead, 2);
    ASSERT_EQ(file->Entries.size(), 2u);
    EXPECT_EQ(file->GetHeaderSize(), 96);
    // No WriteHeader call comes before this, so DropIndex itself has written the moved entries.
    EXPECT_EQ(DiskEntry(0), (std::vector<int32_t>{1, 0, 0, 1, 2}));
    EXPECT_EQ(DiskEntry(1), (std::vector<int32_t>{3, 0, 0, 1, 2}));

    // Emptying A frees its page and leaves C's alone.
    file->EmptyIndex(0);
    EXPECT_EQ(DiskEntry(0), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(DiskEntry(1), (std::vector<int32_t>{3, 0, 0, 1, 2}));
    // Page 1 goes in front of page 2, which the drop of B had freed.
    EXPECT_EQ(file->FreeListHead, 1);
    TBVXIndexPage* c = file->GetBlock(3);
    EXPECT_EQ(c->KeyCount, 2);
    file->ReleaseBlock(c);

    // A new index gets a zeroed entry at its place; the header grows.
    AddIndex("D", itIndex, {"id"});
    // Only two entries are left but D goes to place 3, so a filler takes place 2 first. Its nines
    // would be noticed if they ended up in the new entry.
    file->Entries.push_back({9, 9, 9, 9, 9});
    file->AddIndex(3);
    ASSERT_EQ(file->Entries.size(), 4u);
    EXPECT_EQ(DiskEntry(3), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(file->GetHeaderSize(), 136);
}

// A drop that is stopped half way must leave no trace in memory: the entry and the free list are
// those of the last written header.
TEST_F(IndexFile, DroppingAnIndexThatIsStoppedReadsTheHeaderAgain) {
    AddIndex("A", itIndex, {"id"});
    auto file = OpenIndexFile();
    BuildTree(*file, 12, 4);
    // The dropping statement's progress asks to stop after the first leaf.
    Session->OnProgress = [](int32_t, bool& Continue) { Continue = false; };
    Session->ProgressStart();
    // False means stopped. The fixture sets the progress interval to 0, so the handler is not held
    // back by elapsed time.
    EXPECT_FALSE(file->DropIndex(0));
    Session->ProgressFinish();
    ASSERT_EQ(file->Entries.size(), 1u);
    // The values BuildTree wrote: 12 keys in leaves of 4 make the pages 1-3, with the root at 4.
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{4, 0, 0, 3, 12}));
    EXPECT_EQ(file->FreeListHead, 0);
}

// Header entries never reach into page 1: the 407th index (the 49th of a
// system table) is refused.
TEST_F(IndexFile, AnIndexBeyondTheRoomOfTheHeaderIsRefused) {
    for (int32_t i = 0; i < 406; ++i) AddIndex("I" + std::to_string(i), itIndex, {"id"});
    auto file = OpenIndexFile();
    // 54 + 406 x 20 = 8,174, rounded up to 8,176. One more entry would end at 8,194, past the
    // start of the pages at 8,192.
    EXPECT_EQ(file->GetHeaderSize(), 8176);
    AddIndex("Extra", itIndex, {"id"});
    const TRaised refused{
        405, "The maximum number of indexs in the table Orders has been reached (406)"};
    EXPECT_EQ(RaisedBy([&] { file->AddIndex(406); }), refused);
    // The refusal comes before the list is touched.
    EXPECT_EQ(file->Entries.size(), 406u);
    // Puts a 407th entry in behind AddIndex's back, to show that writing the header checks the
    // limit as well.
    file->Entries.push_back({});
    EXPECT_EQ(RaisedBy([&] { file->WriteHeaderFields(false); }), refused);
    file->Entries.pop_back();
    file->Close();
    // The table still lists the extra index, so opening the file with 407 indexes is refused too.
    EXPECT_EQ(RaisedBy([&] { OpenIndexFile(); }), refused);
    // The file holds just the header of 406 entries; no page was allocated and the refused
    // attempts added nothing.
    EXPECT_EQ(FileBytes().size(), 8176u);
}

TEST_F(IndexFile, ASystemTableHoldsFortyEightIndexes) {
    // Set before the file is opened, so that the header is laid out with the smaller room from the
    // start.
    Table.System = true;
    for (int32_t i = 0; i < 48; ++i) AddIndex("I" + std::to_string(i), itIndex, {"id"});
    auto file = OpenIndexFile();
    // 54 + 48 x 20 = 1,014, rounded up to 1,016; a 49th entry would end at 1,034, beyond 1,024.
    EXPECT_EQ(file->GetHeaderSize(), 1016);
    AddIndex("Extra", itIndex, {"id"});
    EXPECT_EQ(
        RaisedBy([&] { file->AddIndex(48); }),
        (TRaised{405, "The maximum number of indexs in the table Orders has been reached (48)"}));
}

// Damage done to a sound tree of 15 keys in leaves 1-3 under the root branch
// 4, and what verification reports.
struct VerifyCase {
    const char* name;
    // A std::function, because many of these lambdas capture the helpers page and entry. The
    // findings below are plain function pointers, so they cannot capture and take the fixture as
    // an argument.
    std::function<void(TBVXIndexManager&)> damage;
    std::vector<std::string> (*findings)(const IndexFile&);
    // Whether the index must be marked for rebuilding afterwards. Wrong counts alone do not call
    // for it; damage to pages, pointers or the root does.
    bool rebuild;
};

TEST_F(IndexFile, VerificationReportsFaultyTreesAndMarksThemForRebuilding) {
    auto page = [](TBVXIndexManager& File, int32_t N,
                   const std::function<void(TBVXIndexPage&)>& Change) {
        TBVXIndexPage* p = File.GetBlock(N);
        Change(*p);
        // Changes such as P.Link = 50 are plain writes to a field, so the page is flagged as
        // modified by hand.
        p->Modified = true;
        File.ReleaseBlock(p);
    };
    // Positions on entry E of a page, counted from 0. Entry 3 of page 2, which holds 6-10, is the
    // key 9; entry 1 of the root is the key 6.
    auto entry = [](TBVXIndexPage& P, int32_t E) {
        auto key = std::make_unique<TBVXIndexKey>(P.Index, &P);
        key->First();
        for (int32_t i = 0; i < E; ++i) key->Next();
        return key;
    };
    const VerifyCase cases[] = {
        {"sound", [](TBVXIndexManager&) {},
         [](const IndexFile&) { return std::vector<std::string>{}; }, false},
        {"counts",
         [](TBVXIndexManager& F) {
             // The tree really has 0 internal pages and 15 external keys.
             F.Entries[0].InternalPageCount = 2;
             F.Entries[0].ExternalKeyCount = 14;
         },
         [](const IndexFile& T) {
             return std::vector<std::string>{
                 T.IndexLine("ByID", "Invalid internal index page count (2)"),
                 T.IndexLine("ByID", "Invalid external index page key count (14)")};
         },
         false},
        {"row pointer",
         [&](TBVXIndexManager& F) {
             // The rows file gets 20 blocks further down, so a row pointer of 99 lies beyond its
             // end.
             page(F, 2, [&](TBVXIndexPage& P) { entry(P, 3)->SetPointer(99); });
         },
         [](const IndexFile& T) {
             return std::vector<std::string>{
                 T.IndexLine("ByID", "Invalid index page 2 key row pointer (99)")};
         },
         true},
        {"parent key",
         [&](TBVXIndexManager& F) {
             // The root's entry for page 2 now says (6, row ID 7) while the page begins with (6,
             // row ID 6). The finding names the child and its own first key.
             page(F, 4, [&](TBVXIndexPage& P) { entry(P, 1)->SetRowID(7); });
         },
         [](const IndexFile& T) {
             return std::vector<std::string>{
                 T.IndexLine("ByID", "Invalid index page 2 key value (6)")};
         },
         true},
        {"next leaf",
         [&](TBVXIndexManager& F) { page(F, 1, [](TBVXIndexPage& P) { P.Link = 50; }); },
         [](const IndexFile& T) {
             // Faulty links between leaves are reported against the file, not against the index.
             return std::vector<std::string>{T.FileLine("Invalid next index page 1 pointer (50)")};
         },
         true},
        {"prior leaf",
         [&](TBVXIndexManager& F) { page(F, 3, [](TBVXIndexPage& P) { P.PriorLeaf = -1; }); },
         [](const IndexFile& T) {
             return std::vector<std::string>{T.FileLine("Invalid prior index page 3 pointer (-1)")};
         },
         true},
        {"recursive child",
         [&](TBVXIndexManager& F) {
             // The root's third entry now leads to page 1, which its first entry has already
             // reached.
             page(F, 4, [&](TBVXIndexPage& P) { entry(P, 2)->SetPointer(1); });
         },
         [](const IndexFile& T) {
             return std::vector<std::string>{
                 T.IndexLine("ByID", "Invalid recursive index page 4 key page pointer (1)")};
         },
         true},
        {"child beyond the file",
         [&](TBVXIndexManager& F) {
             // The tree has four pages, so 5 is the first number past the end.
             page(F, 4, [&](TBVXIndexPage& P) { entry(P, 2)->SetPointer(5); });
         },
         [](const IndexFile& T) {
             return std::vector<std::string>{
                 T.IndexLine("ByID", "Invalid index page 4 key page pointer (5)")};
         },
         true},
        {"root on the free list", [](TBVXIndexManager& F) { F.SetFreeListHead(4); },
         [](const IndexFile& T) {
             return std::vector<std::string>{
                 T.FileLine("Invalid recursive root index page pointer (4)")};
         },
         true},
        {"free list loop",
         [&](TBVXIndexManager& F) {
             // Page 3 is both a leaf of the tree and the head of the free list here, yet only the
             // free list's fault is expected.
             F.SetFreeListHead(3);
             page(F, 3, [](TBVXIndexPage& P) { P.Link = 3; });
         },
         [](const IndexFile& T) {
             return std::vector<std::string>{T.FileLine("Recursive next index page pointer (3)")};
         },
         true},
        {"free link beyond the file",
         [&](TBVXIndexManager& F) {
             F.SetFreeListHead(3);
             page(F, 3, [](TBVXIndexPage& P) { P.Link = 6; });
         },
         [](const IndexFile& T) {
             return std::vector<std::string>{
                 T.FileLine("Invalid next free index page pointer (6)")};
         },
         true},
        {"root beyond the file", [](TBVXIndexManager& F) { F.Entries[0].RootPage = 40; },
         [](const IndexFile& T) {
             // The bad pointer is reported twice, first for the index that holds it and then for
             // the page that could not be read.
             return std::vector<std::string>{
                 T.IndexLine("ByID", "Invalid root index page pointer (40)"),
                 T.FileLine("Error accessing index page (40)")};
         },
         true},
    };
    TBVXIndex* index = AddIndex("ByID", itIndex, {"id"});
    testing::TTestBlockFile& rows = NewFile();
    rows.Open();
    // Twenty blocks cover the row pointers 1 to 15 that the sound tree uses.
    AppendBlocks(rows, 20, 1);
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new file, so the page numbers in the table above begin at 1
        // again.
        std::filesystem::remove(FileName());
        auto file = OpenIndexFile();
        file->RowsFile = &rows;
        BuildTree(*file, 15, 5);
        ASSERT_EQ(Counts(*file), (std::vector<int32_t>{4, 0, 0, 3, 15}));
        c.damage(*file);
        // Drops messages left by the previous case, so that the log holds only what Verify
        // reports.
        Session->LogMessages.clear();
        Session->StatusMessages.clear();
        // Preset to the opposite of what is expected, so Verify has to write the flag both ways:
        // set it for damage and clear it for a sound tree.
        index->NeedsRebuild = !c.rebuild;
        bool repaired = false;
        // Verify returns true even when it finds faults; the findings show in the log and in
        // repaired.
        EXPECT_TRUE(file->Verify(repaired, false));
        EXPECT_EQ(Session->LogMessages, c.findings(*this));
        // Despite its name, repaired is also set when repairing is off: it tells that something
        // was found.
        EXPECT_EQ(repaired, !Session->LogMessages.empty());
        EXPECT_EQ(index->NeedsRebuild, c.rebuild);
        file->DropBuffers(false);
    }
}

TEST_F(IndexFile, VerificationFixesCountsWhenRepairing) {
    AddIndex("ByID", itIndex, {"id"});
    auto file = OpenIndexFile();
    BuildTree(*file, 15, 5);
    // Keeps the true root page 4 and falsifies all four counts, whose real values are 0, 0, 3 and
    // 15.
    file->Entries[0] = {4, 1, 7, 2, 1};
    bool repaired = false;
    EXPECT_TRUE(file->Verify(repaired, true));
    EXPECT_TRUE(repaired);
    EXPECT_EQ(Counts(*file), (std::vector<int32_t>{4, 0, 0, 3, 15}));
    EXPECT_EQ(Session->StatusMessages,
              (std::vector<std::string>{"Verifying index ByID (structure-only)"}));
    // One line for each wrong count, with the internal page count first.
    ASSERT_EQ(Session->LogMessages.size(), 4u);
    EXPECT_EQ(Session->LogMessages[0],
              "Verification error for the index ByID in the Orders table file " + FileName() +
                  " (Invalid internal index page count (1)) - Fixed");
}

}  // namespace
}  // namespace indexfile_test
}  // namespace dbengine
