// The index navigator on a real index file: walks, searches, sequence
// numbers and estimates checked against an ordered multimap under random
// inserts and removals; root splits and collapses; an index emptied to its
// last page; Retry when a second session changed the file.
#include "dbengine/storage/indexnav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/values.h"
#include "dbengine/storage/indexbuild.h"
#include "dbengine/storage/tests/index_fixture.h"

namespace dbengine {
namespace indexnav_test {
namespace {

using testing::RaisedBy;
using testing::TRaised;

// An entry as the walks see it: key (code or id), row ID, row number.
using TEntry = std::tuple<int32_t, int32_t, int32_t>;
constexpr int32_t kMaxRow = std::numeric_limits<int32_t>::max();

class IndexNavigator : public testing::IndexFileTest {
  protected:
    // The navigator of index N over a file opened on first use.
    TBVXIndexNavigator& Nav(int32_t N = 0) {
        if (!File) File = OpenIndexFile();
        while (static_cast<int32_t>(Navs.size()) <= N)
            Navs.push_back(std::make_unique<TBVXIndexNavigator>(File.get(),
                                                                static_cast<int32_t>(Navs.size())));
        return *Navs[static_cast<size_t>(N)];
    }
    TBVXIndex* IndexOf(TBVXIndexNavigator& N) { return N.CurrentLeaf->Index; }
    void Add(TBVXIndexNavigator& N, int32_t Code, int32_t RowID, int32_t Row) {
        N.AddKey(*Key(IndexOf(N), {Code}, RowID), Row);
    }
    void Remove(TBVXIndexNavigator& N, int32_t Code, int32_t RowID) {
        N.RemoveKey(*Key(IndexOf(N), {Code}, RowID));
    }
    // The current entry: the key's first value as an integer (NULL: -1).
    static TEntry Current(TBVXIndexNavigator& N) {
        N.PositionKey->ReadValues();
        TBVXValue& v = *N.PositionKey->Values[0];
        return {v.IsNull() ? -1 : v.GetAsInteger(), N.PositionKey->RowID, N.GetRowID()};
    }
    static std::vector<TEntry> WalkForward(TBVXIndexNavigator& N) {
        std::vector<TEntry> out;
        bool retry = false;
        if (!N.First(retry)) return out;
        for (;;) {
            out.push_back(Current(N));
            N.Next(retry);
            EXPECT_FALSE(retry);
            if (N.FEOF || retry) return out;
        }
    }
    static std::vector<TEntry> WalkBackward(TBVXIndexNavigator& N) {
        std::vector<TEntry> out;
        bool retry = false;
        if (!N.Last(retry)) return out;
        for (;;) {
            out.push_back(Current(N));
            N.Prior(retry);
            EXPECT_FALSE(retry);
            if (N.FBOF || retry) return out;
        }
    }
    // Whether no cached page of the file is pinned.
    bool Unpinned() {
        for (auto& bucket : File->Buckets) {
            if (!bucket) continue;
            for (int32_t i = 0; i < bucket->Count; ++i)
                if (bucket->Buffers[i]->PinCount != 0) return false;
        }
        return true;
    }
    // The pages on the free list.
    int32_t FreePages() {
        int32_t count = 0;
        for (int32_t page = File->FreeListHead; page != 0 && count <= File->GetBlockCount();
             ++count) {
            TBVXIndexPage* p = File->GetBlock(page);
            page = p->Link;
            File->ReleaseBlock(p);
        }
        return count;
    }
    // Writes the file and verifies it: the findings (none for a sound tree).
    std::vector<std::string> Verified() {
        File->WriteHeader(false);
        Session->LogMessages.clear();
        bool repaired = false;
        EXPECT_TRUE(File->Verify(repaired, false));
        EXPECT_FALSE(IndexOf(Nav())->NeedsRebuild);
        return Session->LogMessages;
    }

    std::unique_ptr<TBVXIndexManager> File;
    std::vector<std::unique_ptr<TBVXIndexNavigator>> Navs;
};

// The reference: codes in key order, each with its row IDs in ascending order
// (row IDs are handed out ascending, so a multimap keeps them in that order).
using TReference = std::multimap<int32_t, int32_t>;

std::vector<TEntry> Entries(const TReference& Reference) {
    std::vector<TEntry> out;
    for (const auto& [code, rowID] : Reference) out.emplace_back(code, rowID, rowID);
    return out;
}

TEST_F(IndexNavigator, RandomInsertsAndRemovalsOfDuplicateKeysFollowAnOrderedMultimap) {
    AddIndex("ByCode", itIndex, {"code"});
    TBVXIndexNavigator& nav = Nav();
    std::mt19937 random(32);
    TReference reference;
    int32_t nextRowID = 0;
    auto check = [&](int32_t Step) {
        SCOPED_TRACE("step " + std::to_string(Step));
        const std::vector<TEntry> expected = Entries(reference);
        ASSERT_EQ(WalkForward(nav), expected);
        ASSERT_EQ(WalkBackward(nav), std::vector<TEntry>(expected.rbegin(), expected.rend()));
        ASSERT_EQ(nav.GetRowCount(), static_cast<int32_t>(reference.size()));
        ASSERT_EQ(Verified(), std::vector<std::string>{});
        if (reference.empty()) return;
        // Every tenth sequence number, the one past the end and 0.
        for (int32_t n = 0; n <= static_cast<int32_t>(expected.size()) + 1; n += 10) {
            bool retry = false;
            nav.SetToPosition(n, retry);
            const size_t at =
                std::clamp<size_t>(static_cast<size_t>(std::max(n, 1)) - 1, 0, expected.size() - 1);
            EXPECT_EQ(Current(nav), expected[at]) << n;
        }
        // FindKey on an entry, and between entries.
        for (int32_t probe = 0; probe < 20; ++probe) {
            const TEntry& e = expected[random() % expected.size()];
            bool retry = false;
            auto found = Key(IndexOf(nav), {std::get<0>(e)}, std::get<1>(e));
            EXPECT_EQ(nav.FindKey(*found, retry), 0);
            EXPECT_EQ(Current(nav), e);
            EXPECT_TRUE(nav.KeyExists(*found, std::get<2>(e)));
            EXPECT_FALSE(nav.KeyExists(*found, std::get<2>(e) + 1));
            auto between = Key(IndexOf(nav), {std::get<0>(e)}, std::get<1>(e) + 1);
            const auto next = std::upper_bound(expected.begin(), expected.end(),
                                               TEntry{std::get<0>(e), std::get<1>(e), kMaxRow});
            const int32_t c = nav.FindKey(*between, retry);
            if (next != expected.end() && std::get<0>(*next) == std::get<0>(e) &&
                std::get<1>(*next) == std::get<1>(e) + 1) {
                EXPECT_EQ(c, 0);
            } else if (c > 0) {
                ASSERT_NE(next, expected.end());
                EXPECT_EQ(Current(nav), *next);  // the entry after it
            } else {
                EXPECT_EQ(c, -1);
                EXPECT_EQ(Current(nav), e);  // the entry before it
            }
        }
    };
    for (int32_t step = 1; step <= 3000; ++step) {
        if (reference.empty() || random() % 10 < 6) {
            const auto code = static_cast<int32_t>(random() % 40);
            ++nextRowID;
            Add(nav, code, nextRowID, nextRowID);
            reference.emplace(code, nextRowID);
        } else {
            auto it = reference.begin();
            std::advance(it, random() % reference.size());
            Remove(nav, it->first, it->second);
            reference.erase(it);
        }
        if (step % 300 == 0) check(step);
    }
    ASSERT_GT(File->GetInternalPageCount(), 0) << "the tree has three levels";
    // Every removal down to the last frees every page.
    while (!reference.empty()) {
        auto it = reference.begin();
        std::advance(it, random() % reference.size());
        Remove(nav, it->first, it->second);
        reference.erase(it);
    }
    check(0);
    EXPECT_EQ(File->GetRootPage(), 0);
    EXPECT_EQ(File->Entries[0].InternalPageCount, 0);
    EXPECT_EQ(File->Entries[0].ExternalPageCount, 0);
    EXPECT_EQ(FreePages(), File->GetBlockCount());
    bool retry = false;
    EXPECT_FALSE(nav.First(retry));
    EXPECT_TRUE(nav.FBOF && nav.FEOF);
    EXPECT_EQ(nav.GetRowID(), 0);
}

// Batches of key changes applied leaf by leaf from sorted builders, as an
// UPDATE applies its gathered changes: each batch moves some entries to
// other keys (the row ID kept), removes some and adds some, over keys with
// long groups of duplicates, on both an ascending and a descending index of
// tiny pages; the index then walks as an ordered set both ways, verifies
// (parent keys equal their children's first keys, links, counts) and finds
// every probed entry. The last batches empty the index and fill it again.
TEST_F(IndexNavigator, SortedChangesMergedLeafByLeafFollowAnOrderedSet) {
    AddIndex("ByCode", itIndex, {"code"});
    AddIndex("ByCodeDown", itIndex, {"-code"});
    for (const int32_t N : {0, 1}) {
        const bool Descending = N == 1;
        const std::string Name = Descending ? "ByCodeDown" : "ByCode";
        SCOPED_TRACE(Name);
        TBVXIndexNavigator& nav = Nav(N);
        std::mt19937 random(Descending ? 71 : 17);
        // (code, row ID, row): row IDs are unique; a moved entry keeps its row ID.
        std::set<TEntry> reference;
        int32_t nextRowID = 0;
        auto order = [&](std::vector<TEntry> Entries) {
            if (Descending)
                std::stable_sort(
                    Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) {
                        return std::get<0>(A) != std::get<0>(B) ? std::get<0>(A) > std::get<0>(B)
                                                                : std::get<1>(A) < std::get<1>(B);
                    });
            return Entries;
        };
        auto apply = [&](const std::vector<TEntry>& Gone, const std::vector<TEntry>& Come) {
            TBVXIndexBuilder removed(*File, N), added(*File, N);
            for (const TEntry& e : Gone)
                removed.Add(*Key(IndexOf(nav), {std::get<0>(e)}, std::get<1>(e)), std::get<2>(e));
            for (const TEntry& e : Come)
                added.Add(*Key(IndexOf(nav), {std::get<0>(e)}, std::get<1>(e)), std::get<2>(e));
            ASSERT_TRUE(removed.Sort());
            ASSERT_TRUE(added.Sort());
            ASSERT_TRUE(nav.ApplySortedChanges(removed, added));
            for (const TEntry& e : Gone) reference.erase(e);
            for (const TEntry& e : Come) reference.insert(e);
        };
        auto check = [&](int32_t Round) {
            SCOPED_TRACE("round " + std::to_string(Round));
            const std::vector<TEntry> expected =
                order(std::vector<TEntry>(reference.begin(), reference.end()));
            ASSERT_EQ(WalkForward(nav), expected);
            ASSERT_EQ(WalkBackward(nav), std::vector<TEntry>(expected.rbegin(), expected.rend()));
            ASSERT_EQ(nav.GetRowCount(), static_cast<int32_t>(reference.size()));
            ASSERT_EQ(Verified(), std::vector<std::string>{});
            for (int32_t probe = 0; probe < 20 && !expected.empty(); ++probe) {
                const TEntry& e = expected[random() % expected.size()];
                bool retry = false;
                auto found = Key(IndexOf(nav), {std::get<0>(e)}, std::get<1>(e));
                EXPECT_EQ(nav.FindKey(*found, retry), 0);
                EXPECT_EQ(Current(nav), e);
            }
        };
        for (int32_t round = 1; round <= 60; ++round) {
            std::vector<TEntry> gone, come;
            const bool emptying = round == 50;
            const int32_t spread = round % 3 == 0 ? 8 : 200;
            for (const TEntry& e : reference) {
                const uint32_t pick = random() % 10;
                if (emptying || pick == 0) {
                    gone.push_back(e);
                } else if (pick < 4) {
                    // Moved to another key, as an UPDATE moves a row's key.
                    gone.push_back(e);
                    const int32_t code = round % 4 == 1 ? std::get<0>(e) + 1
                                                        : static_cast<int32_t>(random() % spread);
                    come.emplace_back(code, std::get<1>(e), std::get<2>(e));
                }
            }
            const int32_t fresh = emptying ? 0 : static_cast<int32_t>(random() % 120);
            for (int32_t i = 0; i < fresh; ++i) {
                ++nextRowID;
                come.emplace_back(static_cast<int32_t>(random() % spread), nextRowID, nextRowID);
            }
            apply(gone, come);
            if (::testing::Test::HasFatalFailure()) return;
            check(round);
            if (::testing::Test::HasFatalFailure()) return;
            // The other index is empty while the first one is changed.
            if (emptying) {
                EXPECT_EQ(File->GetRootPage(), 0);
                if (N == 0) {
                    EXPECT_EQ(FreePages(), File->GetBlockCount());
                }
            }
        }
        EXPECT_GT(File->GetInternalPageCount(), 0) << "the tree has three levels";
        // A removal of an entry the index does not hold raises as RemoveKey
        // does, after the changes before it were made.
        const TEntry first = *reference.begin();
        std::vector<TEntry> gone{first, TEntry{std::get<0>(first), nextRowID + 5, 1}};
        TBVXIndexBuilder removed(*File, N), added(*File, N);
        for (const TEntry& e : gone)
            removed.Add(*Key(IndexOf(nav), {std::get<0>(e)}, std::get<1>(e)), std::get<2>(e));
        ASSERT_TRUE(removed.Sort());
        ASSERT_TRUE(added.Sort());
        EXPECT_EQ(RaisedBy([&] { nav.ApplySortedChanges(removed, added); }),
                  (TRaised{601, "The table Orders is corrupt (The index " + Name +
                                    " is missing a required key)"}));
        reference.erase(first);
        check(0);
    }
}

// The sort images a builder makes of whole-number keys, and the order its
// sort gives them, agree with the index's own comparison of the keys: NULL,
// both extremes, negative and positive values around byte boundaries, on an
// ascending and a descending one-column key (whose images fit in a whole
// number) and a two-column key of mixed directions (whose do not).
TEST_F(IndexNavigator, SortImagesOrderKeysAsTheIndexComparesThem) {
    AddIndex("ByCode", itIndex, {"code"});
    AddIndex("ByCodeDown", itIndex, {"-code"});
    AddIndex("ByCodeIdDown", itIndex, {"code", "-id"});
    const int32_t Low = std::numeric_limits<int32_t>::min();
    const int32_t High = std::numeric_limits<int32_t>::max();
    // Key values; an empty list leaves the key NULL.
    const std::vector<std::vector<int32_t>> Values = {
        {},         {0, 5},    {-1, 5},   {1, 7},       {255, 1},
        {256, 2},   {-256, 3}, {Low, 1},  {High, 9},    {-70000, 4},
        {65536, 6}, {-1, 6},   {0, 4},    {Low + 1, 2}, {High - 1, 2},
        {},         {128, 8},  {-129, 8}, {0, High},    {0, Low}};
    for (int32_t N : {0, 1, 2}) {
        SCOPED_TRACE(N);
        TBVXIndexNavigator& nav = Nav(N);
        TBVXIndex* Index = IndexOf(nav);
        TBVXIndexBuilder keys(*File, N);
        ASSERT_TRUE(keys.SortsAsBytes());
        const size_t Size = static_cast<size_t>(GetKeyImageSize(*Index));
        std::vector<std::unique_ptr<TBVXContainedIndexKeyValues>> Made;
        std::vector<std::vector<uint8_t>> Sorts;
        for (size_t I = 0; I < Values.size(); ++I) {
            Made.push_back(Key(Index, Values[I], static_cast<int32_t>(I) + 1));
            std::vector<uint8_t> Image(Size), Sort(Size);
            Made.back()->WriteImage(Image.data());
            keys.WriteSortImage(Image.data(), Sort.data());
            Sorts.push_back(Sort);
            keys.Add(*Made.back(), static_cast<int32_t>(I) + 1);
        }
        for (size_t A = 0; A < Made.size(); ++A)
            for (size_t B = 0; B < Made.size(); ++B) {
                const int32_t Compared = Made[A]->Compare(*Made[B], 0, false);
                const int Bytes = std::memcmp(Sorts[A].data(), Sorts[B].data(), Size);
                EXPECT_EQ(Compared < 0, Bytes < 0) << A << " against " << B;
                EXPECT_EQ(Compared == 0, Bytes == 0) << A << " against " << B;
            }
        std::vector<size_t> Expected(Made.size());
        for (size_t I = 0; I < Expected.size(); ++I) Expected[I] = I;
        std::stable_sort(Expected.begin(), Expected.end(), [&](size_t A, size_t B) {
            return Made[A]->Compare(*Made[B], 0, false) < 0;
        });
        ASSERT_TRUE(keys.Sort());
        ASSERT_EQ(keys.GetSortedCount(), Made.size());
        for (size_t At = 0; At < Made.size(); ++At) {
            EXPECT_EQ(keys.SortedRowNumber(At), static_cast<int32_t>(Expected[At]) + 1) << At;
            std::vector<uint8_t> Image(Size);
            Made[Expected[At]]->WriteImage(Image.data());
            EXPECT_EQ(std::vector<uint8_t>(keys.SortedImage(At), keys.SortedImage(At) + Size),
                      Image);
        }
    }
}

// Thousands of keys gathered in no order, many alike, NULL, both extremes
// and values around byte boundaries, sort as the index compares them and
// then by their row IDs (negative ones among them); a primary key's
// distinct keys as it compares them. Each sort is checked in row numbers
// and row IDs against a stable sort by the index's comparison.
TEST_F(IndexNavigator, ManyKeysSortAsTheIndexComparesThemThenByRowID) {
    AddIndex("ByCode", itIndex, {"code"});
    AddIndex("ByCodeDown", itIndex, {"-code"});
    AddIndex("PK", itPrimaryKey, {"id"});
    const int32_t Low = std::numeric_limits<int32_t>::min();
    const int32_t High = std::numeric_limits<int32_t>::max();
    const std::vector<int32_t> Edges = {Low, Low + 1, -65536, -257, -256,  -255,  -1,  0,
                                        1,   255,     256,    257,  65535, 65536, High};
    constexpr int32_t kKeys = 6000;
    for (int32_t N : {0, 1, 2}) {
        SCOPED_TRACE(N);
        const bool Primary = N == 2;
        TBVXIndex* Index = IndexOf(Nav(N));
        std::mt19937 Random(static_cast<uint32_t>(11 + N));
        std::vector<int32_t> RowIDs(kKeys);
        for (int32_t I = 0; I < kKeys; ++I) RowIDs[I] = I % 7 == 3 ? -I : I + 1;
        std::shuffle(RowIDs.begin(), RowIDs.end(), Random);
        std::vector<std::unique_ptr<TBVXContainedIndexKeyValues>> Made;
        TBVXIndexBuilder keys(*File, N);
        ASSERT_TRUE(keys.SortsAsBytes());
        for (int32_t I = 0; I < kKeys; ++I) {
            std::vector<int32_t> Value;
            const uint32_t Pick = Random() % 10;
            if (Primary)
                Value = {static_cast<int32_t>(Random())};
            else if (Pick == 0)
                Value = {};
            else if (Pick < 3)
                Value = {Edges[Random() % Edges.size()]};
            else if (Pick < 7)
                Value = {static_cast<int32_t>(Random() % 40) - 20};
            else
                Value = {static_cast<int32_t>(Random())};
            Made.push_back(Key(Index, Value, RowIDs[I]));
            keys.Add(*Made.back(), I + 1);
        }
        std::vector<size_t> Expected(Made.size());
        for (size_t I = 0; I < Expected.size(); ++I) Expected[I] = I;
        std::stable_sort(Expected.begin(), Expected.end(), [&](size_t A, size_t B) {
            const int32_t Compared = Made[A]->Compare(*Made[B], 0, false);
            if (Compared != 0) return Compared < 0;
            return !Primary && Made[A]->RowID < Made[B]->RowID;
        });
        if (Primary) {
            const auto Alike = [&](size_t A, size_t B) {
                return Made[A]->Compare(*Made[B], 0, false) == 0;
            };
            ASSERT_EQ(std::adjacent_find(Expected.begin(), Expected.end(), Alike), Expected.end())
                << "the primary key's random values are distinct";
        }
        ASSERT_TRUE(keys.Sort());
        ASSERT_EQ(keys.GetSortedCount(), Made.size());
        int32_t Wrong = 0;
        for (size_t At = 0; At < Made.size(); ++At) {
            const size_t Want = Expected[At];
            if (keys.SortedRowNumber(At) != static_cast<int32_t>(Want) + 1 ||
                keys.SortedRowID(At) != Made[Want]->RowID)
                ++Wrong;
        }
        EXPECT_EQ(Wrong, 0);
    }
}

// Keys with text sort on their images as the index compares their values:
// the text under the column's collation (case-sensitive and not), NULL,
// the empty text, trailing and inner spaces, descending, and text with a
// whole number after it; then by row ID. Each sort is checked in row
// numbers against a stable sort by the index's comparison.
TEST_F(IndexNavigator, TextKeysSortAsTheIndexComparesThemThenByRowID) {
    AddIndex("ByName", itIndex, {"name"});
    AddIndex("ByNameDown", itIndex, {"-name"});
    AddIndex("ByNameCode", itIndex, {"name", "-code"});
    AddIndex("ByNameNoCase", itIndex, {"name"})->Columns->GetItem(0)->Collation =
        1 << COLLATION_CASE_INSENSITIVE_BIT;
    const std::vector<std::string> Texts = {"a",   "A", "b", "B",  "ab", "aB", "a b",
                                            "a  ", "",  " ", "z9", "Z",  "10", "9",
                                            "ä",   "Ä", "é", "e",  "a-", "-a"};
    constexpr int32_t kKeys = 3000;
    for (int32_t N : {0, 1, 2, 3}) {
        SCOPED_TRACE(N);
        TBVXIndex* Index = IndexOf(Nav(N));
        std::mt19937 Random(static_cast<uint32_t>(29 + N));
        std::vector<int32_t> RowIDs(kKeys);
        for (int32_t I = 0; I < kKeys; ++I) RowIDs[I] = I + 1;
        std::shuffle(RowIDs.begin(), RowIDs.end(), Random);
        std::vector<std::unique_ptr<TBVXContainedIndexKeyValues>> Made;
        TBVXIndexBuilder keys(*File, N);
        for (int32_t I = 0; I < kKeys; ++I) {
            auto key = std::make_unique<TBVXContainedIndexKeyValues>(Index);
            if (Random() % 8 != 0) key->Values[0]->SetAsString(Texts[Random() % Texts.size()]);
            if (key->Count() > 1) key->Values[1]->SetAsInteger(static_cast<int32_t>(Random() % 5));
            key->SetRowID(RowIDs[I]);
            Made.push_back(std::move(key));
            keys.Add(*Made.back(), I + 1);
        }
        std::vector<size_t> Expected(Made.size());
        for (size_t I = 0; I < Expected.size(); ++I) Expected[I] = I;
        std::stable_sort(Expected.begin(), Expected.end(), [&](size_t A, size_t B) {
            const int32_t Compared = Made[A]->Compare(*Made[B], 0, false);
            if (Compared != 0) return Compared < 0;
            return Made[A]->RowID < Made[B]->RowID;
        });
        ASSERT_TRUE(keys.Sort());
        ASSERT_EQ(keys.GetSortedCount(), Made.size());
        int32_t Wrong = 0;
        for (size_t At = 0; At < Made.size(); ++At)
            if (keys.SortedRowNumber(At) != static_cast<int32_t>(Expected[At]) + 1) ++Wrong;
        EXPECT_EQ(Wrong, 0);
    }
}

TEST_F(IndexNavigator, APrimaryKeyFollowsAnOrderedMapInAscendingAndRandomOrder) {
    AddIndex("PK", itPrimaryKey, {"id"});
    TBVXIndexNavigator& nav = Nav();
    std::map<int32_t, int32_t> reference;
    for (int32_t id = 1; id <= 300; ++id) {
        Add(nav, id, 0, id + 500);
        reference[id] = id + 500;
    }
    std::mt19937 random(5);
    for (int32_t step = 0; step < 1500; ++step) {
        const auto id = static_cast<int32_t>(random() % 1000);
        if (reference.count(id)) {
            Remove(nav, id, 0);
            reference.erase(id);
        } else {
            Add(nav, id, 0, id + 500);
            reference[id] = id + 500;
        }
    }
    std::vector<TEntry> expected;
    for (const auto& [id, row] : reference) expected.emplace_back(id, 0, row);
    EXPECT_EQ(WalkForward(nav), expected);
    EXPECT_EQ(WalkBackward(nav), std::vector<TEntry>(expected.rbegin(), expected.rend()));
    EXPECT_EQ(Verified(), std::vector<std::string>{});
    const int32_t present = reference.begin()->first;
    EXPECT_EQ(RaisedBy([&] { Add(nav, present, 0, 1); }),
              (TRaised{601, "The table Orders is corrupt (The index PK contains duplicate keys)"}));
    int32_t absent = 0;
    while (reference.count(absent)) ++absent;
    EXPECT_EQ(
        RaisedBy([&] { Remove(nav, absent, 0); }),
        (TRaised{601, "The table Orders is corrupt (The index PK is missing a required key)"}));
    // Nothing stays pinned after the failures.
    for (auto& bucket : File->Buckets) {
        if (!bucket) continue;
        for (int32_t i = 0; i < bucket->Count; ++i) {
            EXPECT_EQ(bucket->Buffers[i]->PinCount, 0);
        }
    }
    EXPECT_EQ(Verified(), std::vector<std::string>{});
    // FindRow with the whole key of a primary key: the first key not below it.
    auto values = Key(IndexOf(nav), {absent}, 0);
    bool retry = false;
    const auto above = reference.upper_bound(absent);
    EXPECT_EQ(nav.FindRow(*values, 0, retry, false), above == reference.end() ? -1 : 1);
    if (above != reference.end()) {
        EXPECT_EQ(Current(nav), (TEntry{above->first, 0, above->second}));
    }
}

// Keys added in ascending order go in at the end of the last leaf without a
// search; the tree, the searches and the duplicate checks answer as after
// keys added anywhere. Runs of equal codes with rising row IDs, and keys
// below the last one, take the search again.
TEST_F(IndexNavigator, KeysAddedInAscendingOrderGoInAtTheEndAsBySearch) {
    struct Case {
        const char* Name;
        int32_t Type;
        int32_t Repeats;  // each code this many times (a primary key: 1)
        // The fewest keys KeyAboveAll finds above the last one: after
        // misses in a row it looks only now and then.
        int32_t SeenAbove;
    };
    const Case kCases[] = {{"PK", itPrimaryKey, 1, 100}, {"ByCode", itIndex, 3, 30}};
    for (const Case& c : kCases) AddIndex(c.Name, c.Type, {c.Type == itPrimaryKey ? "id" : "code"});
    int32_t number = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TBVXIndexNavigator& nav = Nav(number++);
        const bool primary = c.Type == itPrimaryKey;
        TReference reference;
        int32_t rowID = 0;
        int32_t aboveAll = 0;  // keys KeyAboveAll found above the last one
        auto add = [&](int32_t Code) {
            ++rowID;
            const int32_t id = primary ? 0 : rowID;
            auto key = Key(IndexOf(nav), {Code}, id);
            // Above all only where it is (it may also not look).
            const bool above = reference.empty() || Code > reference.rbegin()->first;
            if (nav.KeyAboveAll(*key)) {
                EXPECT_TRUE(above) << Code;
                ++aboveAll;
            }
            Add(nav, Code, id, rowID + 1000);
            reference.emplace(Code, rowID);
            // The key just added is found where it went.
            bool retry = false;
            EXPECT_EQ(nav.FindKey(*key, retry), 0);
            EXPECT_EQ(Current(nav), (TEntry{Code, id, rowID + 1000}));
        };
        for (int32_t code = 1; code <= 200; ++code) {
            for (int32_t r = 0; r < c.Repeats; ++r) add(code * 10);
            // Now and then a key below the last one.
            if (code % 37 == 0) add(code * 10 - 5);
        }
        EXPECT_GE(aboveAll, c.SeenAbove);
        std::vector<TEntry> expected;
        for (const auto& [code, row] : reference)
            expected.emplace_back(code, primary ? 0 : row, row + 1000);
        EXPECT_EQ(WalkForward(nav), expected);
        EXPECT_EQ(WalkBackward(nav), std::vector<TEntry>(expected.rbegin(), expected.rend()));
        EXPECT_EQ(Verified(), std::vector<std::string>{});
        nav.SelectIndex();
        EXPECT_GT(File->GetInternalPageCount(), 0) << "the tree has three levels";
        if (primary) {
            EXPECT_EQ(
                RaisedBy([&] { Add(nav, 2000, 0, 1); }),
                (TRaised{601,
                         "The table Orders is corrupt (The index PK contains duplicate keys)"}));
        }
    }
}

// A navigator that appends keys remembers the index's last leaf and tries it
// first. Another navigator of the same index may split that leaf, so that it
// is no longer the last, or free it, after which the page may serve another
// index: a key above the remembered leaf's last entry is then no longer
// above all, and an append goes where a search would put it.
TEST_F(IndexNavigator, ALastLeafRememberedForAppendsIsLeftOnceAnotherSplitOrFreedIt) {
    AddIndex("PK", itPrimaryKey, {"id"});
    AddIndex("ByCode", itIndex, {"code"});
    TBVXIndexNavigator& pk = Nav(0);
    TBVXIndexNavigator& byCode = Nav(1);
    TBVXIndexNavigator other(File.get(), 0);
    std::map<int32_t, int32_t> reference;
    auto append = [&](TBVXIndexNavigator& N, int32_t Id) {
        auto key = Key(IndexOf(pk), {Id}, 0);
        const bool above = reference.empty() || Id > reference.rbegin()->first;
        if (N.KeyAboveAll(*key)) {
            EXPECT_TRUE(above) << Id;
        }
        Add(N, Id, 0, Id + 5000);
        reference[Id] = Id + 5000;
    };
    auto expected = [&] {
        std::vector<TEntry> out;
        for (const auto& [id, row] : reference) out.emplace_back(id, 0, row);
        return out;
    };
    for (int32_t id = 1; id <= 40; ++id) append(pk, id * 10);
    // The other navigator appends until the leaf pk met last has leaves after it.
    for (int32_t id = 41; id <= 80; ++id) append(other, id * 10);
    for (const int32_t between : {405, 395, 805}) {
        SCOPED_TRACE(between);
        auto key = Key(IndexOf(pk), {between}, 0);
        // Below the last key: never above all (above it, it may not look).
        if (between < 800) {
            EXPECT_FALSE(pk.KeyAboveAll(*key));
        }
        append(pk, between);
        EXPECT_EQ(WalkForward(pk), expected());
    }
    // The other navigator empties the upper leaves; ByCode takes pages from
    // the free list for its own last leaves.
    for (int32_t id = 80; id >= 50; --id) {
        Remove(other, id * 10, 0);
        reference.erase(id * 10);
    }
    Remove(other, 805, 0);
    reference.erase(805);
    ASSERT_GT(FreePages(), 0);
    for (int32_t code = 1; code <= 60; ++code) Add(byCode, code, code, code);
    for (int32_t id = 90; id <= 120; ++id) append(pk, id * 10);
    EXPECT_EQ(WalkForward(pk), expected());
    EXPECT_EQ(WalkBackward(pk), [&] {
        std::vector<TEntry> out = expected();
        return std::vector<TEntry>(out.rbegin(), out.rend());
    }());
    std::vector<TEntry> codes;
    for (int32_t code = 1; code <= 60; ++code) codes.emplace_back(code, code, code);
    EXPECT_EQ(WalkForward(byCode), codes);
    EXPECT_EQ(Verified(), std::vector<std::string>{});
    EXPECT_TRUE(Unpinned());
}

TEST_F(IndexNavigator, TheFirstKeysMakeARootLeafThenARootBranchOverTwoLinkedLeaves) {
    AddIndex("ByCode", itIndex, {"code"});
    TBVXIndexNavigator& nav = Nav();
    Add(nav, 10, 1, 1);
    EXPECT_EQ(File->GetRootPage(), 1);
    EXPECT_EQ(File->GetExternalPageCount(), 1);
    TBVXIndexPage* root = File->GetBlock(1);
    EXPECT_EQ(root->PageType, BVX_INDEX_ROOT_LEAF);
    File->ReleaseBlock(root);
    // A leaf of 128 bytes holds 7 entries of a new key each.
    for (int32_t i = 2; i <= 8; ++i) Add(nav, 10 * i, i, i);
    EXPECT_EQ(File->GetRootPage(), 3);
    EXPECT_EQ(File->GetExternalPageCount(), 2);
    EXPECT_EQ(File->GetInternalPageCount(), 0);
    TBVXIndexPage* left = File->GetBlock(1);
    TBVXIndexPage* right = File->GetBlock(2);
    TBVXIndexPage* branch = File->GetBlock(3);
    EXPECT_EQ(left->PageType, BVX_INDEX_LEAF);
    EXPECT_EQ(right->PageType, BVX_INDEX_LEAF);
    EXPECT_EQ(branch->PageType, BVX_INDEX_ROOT_BRANCH);
    EXPECT_EQ((std::vector<int32_t>{left->PriorLeaf, left->Link, right->PriorLeaf, right->Link}),
              (std::vector<int32_t>{0, 2, 1, 0}));
    EXPECT_EQ(left->PointerCount + right->PointerCount, 8);
    EXPECT_EQ(branch->PointerCount, 2);
    for (TBVXIndexPage* p : {left, right, branch}) File->ReleaseBlock(p);

    // A key below every other goes first and renews the root's first key.
    Add(nav, 5, 9, 9);
    TBVXIndexPage* top = File->GetBlock(3);
    TBVXIndexKey first(top->Index, top);
    first.First();
    first.ReadValues();
    EXPECT_EQ((std::pair<int32_t, int32_t>{first.Values[0]->GetInteger(), first.RowID}),
              (std::pair<int32_t, int32_t>{5, 9}));
    EXPECT_EQ(first.GetPointer(), 1);
    File->ReleaseBlock(top);
    EXPECT_EQ(Verified(), std::vector<std::string>{});

    // Removing down to one leaf makes that leaf the root again.
    for (int32_t i = 5; i <= 8; ++i) Remove(nav, 10 * i, i);
    EXPECT_EQ(File->GetRootPage(), 1);
    TBVXIndexPage* again = File->GetBlock(1);
    EXPECT_EQ((std::vector<int32_t>{again->PageType, again->PriorLeaf, again->Link}),
              (std::vector<int32_t>{BVX_INDEX_ROOT_LEAF, 0, 0}));
    File->ReleaseBlock(again);
    EXPECT_EQ(File->GetExternalPageCount(), 1);
    EXPECT_EQ(FreePages(), 2);
    EXPECT_EQ(WalkForward(nav),
              (std::vector<TEntry>{{5, 9, 9}, {10, 1, 1}, {20, 2, 2}, {30, 3, 3}, {40, 4, 4}}));
    EXPECT_EQ(Verified(), std::vector<std::string>{});
}

TEST_F(IndexNavigator, SequenceNumbersPastTheEndGoToTheLastEntry) {
    AddIndex("ByCode", itIndex, {"code"});
    TBVXIndexNavigator& nav = Nav();
    bool retry = false;
    nav.SetToPosition(3, retry);
    EXPECT_TRUE(nav.FBOF && nav.FEOF);
    for (int32_t i = 1; i <= 30; ++i) Add(nav, i, i, i);
    const std::pair<int32_t, int32_t> cases[] = {{1, 1},   {2, 2},    {15, 15}, {16, 16}, {30, 30},
                                                 {31, 30}, {500, 30}, {0, 1},   {-4, 1}};
    for (const auto& [n, row] : cases) {
        nav.SetToPosition(n, retry);
        EXPECT_FALSE(retry);
        EXPECT_EQ(nav.GetRowID(), row) << n;
    }
}

TEST_F(IndexNavigator, FindRowComparesPartialKeysDescendingColumnsAndNulls) {
    // Names ascending, codes descending within a name.
    AddIndex("ByNameCode", itIndex, {"name", "-code"});
    TBVXIndexNavigator& nav = Nav();
    TBVXIndex* index = IndexOf(nav);
    struct Row {
        const char* name;  // nullptr: NULL
        int32_t code;
    };
    const Row rows[] = {{"abd", 1}, {"ab", 7}, {nullptr, 3}, {"abc", 2},   {"b", 9}, {"abc", 8},
                        {"ab", 2},  {"", 4},   {"abc", 5},   {nullptr, 8}, {"b", 1}, {"abd", 6}};
    int32_t rowID = 0;
    for (const Row& r : rows) {
        auto key = std::make_unique<TBVXContainedIndexKeyValues>(index);
        if (r.name)
            key->Values[0]->SetAsString(r.name);
        else
            key->Values[0]->SetNull(true);
        key->Values[1]->SetAsInteger(r.code);
        key->SetRowID(++rowID);
        nav.AddKey(*key, rowID);
    }
    // Row numbers in key order: NULL names first, codes descending.
    auto order = [&] {
        std::vector<int32_t> rowsInOrder;
        bool retry = false;
        if (nav.First(retry)) do
                rowsInOrder.push_back(nav.GetRowID());
            while ((nav.Next(retry), !nav.FEOF));
        return rowsInOrder;
    };
    EXPECT_EQ(order(), (std::vector<int32_t>{10, 3, 8, 2, 7, 6, 9, 4, 12, 1, 5, 11}));

    struct Case {
        const char* name;  // nullptr: NULL
        int32_t code;      // -1: only the name is searched
        int32_t partial;
        int32_t result;
        int32_t row;
    };
    const Case cases[] = {
        {"ab", -1, 2, 0, 2},                             // the first name starting "ab"
        {"abc", -1, 0, 0, 6},                            // the first "abc", the largest code
        {"abc", 5, 0, 0, 9},                             // exactly
        {"abc", 6, 0, 1, 9},                             // codes descend: 5 follows 6
        {"abc", 1, 0, 1, 12},                            // past the last "abc"
        {"abb", -1, 0, 1, 6},                            // between names
        {nullptr, -1, 0, 0, 10},                         // NULL sorts first
        {"", -1, 0, 0, 8},       {"zz", -1, 0, -1, 11},  // past every key: the last entry
        {"abz", -1, 2, 0, 2},                            // the partial length cuts the last value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "NULL") + "/" + std::to_string(c.code));
        TBVXIndexKeyValues values(index);
        TBVXContainedValue name;
        name.SetDataType(DATATYPE_CHAR);
        name.SetLength(10);
        if (c.name)
            name.SetAsString(c.name);
        else
            name.SetNull(true);
        TBVXContainedValue code;
        code.SetDataType(DATATYPE_INTEGER);
        code.SetAsInteger(c.code);
        values.Add(&name);
        if (c.code >= 0) values.Add(&code);
        bool retry = false;
        EXPECT_EQ(nav.FindRow(values, c.partial, retry, false), c.result);
        EXPECT_FALSE(retry);
        EXPECT_EQ(nav.GetRowID(), c.row);
    }
}

TEST_F(IndexNavigator, PositionEstimatesCountEntriesBeforeTheKey) {
    AddIndex("ByCode", itIndex, {"code"});
    TBVXIndexNavigator& nav = Nav();
    TBVXIndex* index = IndexOf(nav);
    bool retry = false;
    EXPECT_EQ(nav.GetFirstPosition(*Key(index, {2}, 0), 0, retry, false), 0);
    for (int32_t i = 1; i <= 5; ++i) Add(nav, i == 3 ? 2 : i, i, i);  // codes 1 2 2 4 5
    struct Case {
        int32_t code, first, last;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 3}, {3, 3, 3}, {5, 4, 4}, {9, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(nav.GetFirstPosition(*Key(index, {c.code}, 0), 0, retry, false), c.first);
        EXPECT_EQ(nav.GetLastPosition(*Key(index, {c.code}, 0), 0, retry, false), c.last);
    }
    // Over several levels the first key still lies at 0, and the end beyond it.
    for (int32_t i = 6; i <= 400; ++i) Add(nav, i, i, i);
    ASSERT_GT(File->GetInternalPageCount(), 0);
    EXPECT_EQ(nav.GetFirstPosition(*Key(index, {0}, 0), 0, retry, false), 0);
    EXPECT_GT(nav.GetLastPosition(*Key(index, {999}, 0), 0, retry, false), 40);
}

TEST_F(IndexNavigator, PointersAheadAreThoseOfAsManySingleStepsWithinTheLeaf) {
    AddIndex("ByCode", itIndex, {"code"});
    AddIndex("PK", itPrimaryKey, {"id"});
    // Groups of 1 to 4 duplicates over several leaves, the row numbers
    // scattered; the primary key's rows likewise.
    std::mt19937 random(7);
    int32_t rowID = 0;
    for (int32_t code = 0; code < 400; ++code)
        for (int32_t d = 0; d <= code % 4; ++d) {
            ++rowID;
            Add(Nav(0), code, rowID, static_cast<int32_t>(random() % 100000) + 1);
        }
    for (int32_t id = 1; id <= 900; ++id)
        Add(Nav(1), id, 0, static_cast<int32_t>(random() % 100000) + 1);
    for (int32_t n = 0; n < 2; ++n) {
        TBVXIndexNavigator& nav = Nav(n);
        bool retry = false;
        ASSERT_TRUE(nav.First(retry));
        int32_t visited = 0;
        int32_t leaves = 0;  // entries that start a leaf
        while (!nav.FEOF && !retry) {
            ++visited;
            if (nav.PositionKey->KeyNumber == 0 && nav.PositionKey->Duplicate == 0) ++leaves;
            for (int32_t steps : {0, 1, 2, 5, 8, 40, 1000})
                for (bool forward : {true, false}) {
                    // The reference: the position copied and stepped once at a
                    // time within its page.
                    TBVXIndexKey probe(IndexOf(nav), nav.PositionKey->Page);
                    probe.CopyPosition(*nav.PositionKey);
                    bool within = true;
                    for (int32_t i = 0; i < steps && within; ++i)
                        within = forward ? probe.Next() : probe.Prior();
                    const int32_t expected = within ? probe.GetPointer() : 0;
                    ASSERT_EQ(nav.PointerAhead(steps, forward), expected)
                        << "index " << n << " entry " << visited << " steps " << steps
                        << (forward ? " forward" : " back");
                }
            nav.Next(retry);
        }
        EXPECT_FALSE(retry);
        EXPECT_EQ(visited, n == 0 ? rowID : 900);
        EXPECT_GT(leaves, 2);
    }
    EXPECT_TRUE(Unpinned());
}

TEST_F(IndexNavigator, ReadAheadCountsRunsOfFollowingRowNumbers) {
    AddIndex("PK", itPrimaryKey, {"id"});
    TBVXIndexNavigator& nav = Nav();
    for (int32_t id = 1; id <= 6; ++id) Add(nav, id, 0, id == 6 ? 9 : id + 10);  // 11..15, 9
    bool retry = false;
    nav.First(retry);
    EXPECT_EQ(nav.GetReadAheadCount(0, BVX_NAVIGATE_FORWARD, 10), 5);
    EXPECT_EQ(nav.GetReadAheadCount(0, BVX_NAVIGATE_FORWARD, 3), 3);
    EXPECT_EQ(nav.GetReadAheadCount(0, 0, 10), 1);
    nav.SetToPosition(5, retry);
    EXPECT_EQ(nav.GetReadAheadCount(0, BVX_NAVIGATE_BACKWARD, 10), 5);
    nav.Last(retry);
    EXPECT_EQ(nav.GetReadAheadCount(0, BVX_NAVIGATE_BACKWARD, 10), 1);
    nav.ClearCurrentRow();
    EXPECT_EQ(RaisedBy([&] { nav.GetReadAheadCount(0, BVX_NAVIGATE_FORWARD, 10); }),
              (TRaised{601, "The table Orders is corrupt (The index page is empty)"}));
}

TEST_F(IndexNavigator, ATextIndexIgnoresTheSameWordTwiceAndAMissingWord) {
    Table.IndexPageSize = 256;
    AddIndex("Words", itTextIndex, {"name"});
    TBVXIndexNavigator& nav = Nav();
    auto word = [&](const char* Text, int32_t RowID) {
        auto key = std::make_unique<TBVXContainedIndexKeyValues>(IndexOf(nav));
        key->SetWord(Text);
        key->SetRowID(RowID);
        return key;
    };
    nav.AddKey(*word("help", 1), 1);
    nav.AddKey(*word("help", 1), 1);
    nav.AddKey(*word("index", 1), 1);
    EXPECT_EQ(nav.GetRowCount(), 2);
    nav.RemoveKey(*word("page", 1));
    nav.RemoveKey(*word("help", 2));
    EXPECT_EQ(nav.GetRowCount(), 2);
    nav.RemoveKey(*word("help", 1));
    EXPECT_EQ(nav.GetRowCount(), 1);
    EXPECT_EQ(Verified(), std::vector<std::string>{});
}

// Damaged trees raise 601 and leave no page pinned: a header root that is
// not a root page, a leaf linked to a branch, a branch below the root that
// claims to be a root.
TEST_F(IndexNavigator, DamagedTreesRaiseCorruptAndLeaveNoPagePinned) {
    AddIndex("ByCode", itIndex, {"code"});
    TBVXIndexNavigator& nav = Nav();
    for (int32_t i = 1; i <= 8; ++i) Add(nav, i * 10, i, i);  // leaves 1 and 2 under root 3
    auto damaged = [](int32_t Page) {
        return TRaised{601, "The table Orders is corrupt (The index page " + std::to_string(Page) +
                                " is damaged)"};
    };
    auto change = [&](int32_t Page, const std::function<void(TBVXIndexPage&)>& Change) {
        TBVXIndexPage* p = File->GetBlock(Page);
        Change(*p);
        File->ReleaseBlock(p);
    };
    bool retry = false;
    File->Entries[0].RootPage = 2;
    EXPECT_EQ(RaisedBy([&] { Add(nav, 5, 9, 9); }), damaged(2));
    EXPECT_EQ(RaisedBy([&] { nav.First(retry); }), damaged(2));
    EXPECT_TRUE(Unpinned());
    File->Entries[0].RootPage = 3;

    change(1, [](TBVXIndexPage& P) { P.Link = 3; });
    ASSERT_TRUE(nav.First(retry));
    EXPECT_EQ(RaisedBy([&] {
                  for (int32_t i = 0; i < 5; ++i) nav.Next(retry);
              }),
              damaged(3));
    EXPECT_TRUE(Unpinned());
    change(1, [](TBVXIndexPage& P) { P.Link = 2; });

    change(1, [](TBVXIndexPage& P) { P.PageType = BVX_INDEX_ROOT_LEAF; });
    EXPECT_EQ(RaisedBy([&] { nav.First(retry); }), damaged(1));
    EXPECT_EQ(RaisedBy([&] { Remove(nav, 10, 1); }), damaged(1));
    EXPECT_TRUE(Unpinned());
    change(1, [](TBVXIndexPage& P) { P.PageType = BVX_INDEX_LEAF; });

    // A walk that meets a leaf twice stops with 601 instead of going round.
    struct Loop {
        const char* Damage;
        int32_t Page;
        std::function<void(TBVXIndexPage&)> Change;
        bool Forward;
    };
    const Loop kLoops[] = {
        {"the last leaf linked back to the first", 2, [](TBVXIndexPage& P) { P.Link = 1; }, true},
        {"the last leaf linked to itself", 2, [](TBVXIndexPage& P) { P.Link = 2; }, true},
        {"the first leaf's prior leaf is itself", 1, [](TBVXIndexPage& P) { P.PriorLeaf = 1; },
         false},
    };
    for (const Loop& L : kLoops) {
        SCOPED_TRACE(L.Damage);
        int32_t before = 0;
        int32_t link = 0;
        change(L.Page, [&](TBVXIndexPage& P) {
            before = P.PriorLeaf;
            link = P.Link;
            L.Change(P);
        });
        const TRaised raised = RaisedBy([&] {
            if (L.Forward) {
                nav.First(retry);
                for (int32_t i = 0; i < 100 && !nav.FEOF; ++i) nav.Next(retry);
            } else {
                nav.Last(retry);
                for (int32_t i = 0; i < 100 && !nav.FBOF; ++i) nav.Prior(retry);
            }
        });
        EXPECT_EQ(raised.Code, 601);
        EXPECT_NE(raised.Message.find(" is damaged)"), std::string::npos) << raised.Message;
        EXPECT_TRUE(Unpinned());
        change(L.Page, [&](TBVXIndexPage& P) {
            P.PriorLeaf = before;
            P.Link = link;
        });
    }
    // Turning back and forth across the leaves is no loop.
    ASSERT_TRUE(nav.First(retry));
    for (int32_t round = 0; round < 5; ++round) {
        for (int32_t i = 0; i < 7; ++i) nav.Next(retry);
        EXPECT_EQ(Current(nav), TEntry(80, 8, 8));
        for (int32_t i = 0; i < 7; ++i) nav.Prior(retry);
        EXPECT_EQ(Current(nav), TEntry(10, 1, 1));
    }
    EXPECT_EQ(WalkForward(nav).size(), 8u);
}

// A cursor's navigator over the codes Low..High of an index on "code".
class TRangeNavigator : public TBVXIndexNavigator {
  public:
    TRangeNavigator(TBVXIndexManager* File, int32_t Low, int32_t High)
        : TBVXIndexNavigator(File, 0),
          Start(CurrentLeaf->Index),
          End(CurrentLeaf->Index),
          FLow(Low),
          FHigh(High) {
        Start.Values[0]->SetAsInteger(Low);
        End.Values[0]->SetAsInteger(High);
    }
    bool HasRange() override { return true; }
    TBVXKeyValues* GetRangeStart() override { return &Start; }
    TBVXKeyValues* GetRangeEnd() override { return &End; }
    int32_t CompareWithRange(TBVXKeyValues& Key) override {
        const int32_t code = Key.Values[0]->GetAsInteger();
        return code < FLow ? -1 : (code > FHigh ? 1 : 0);
    }

    TBVXContainedIndexKeyValues Start;
    TBVXContainedIndexKeyValues End;
    int32_t FLow;
    int32_t FHigh;
};

TEST_F(IndexNavigator, ARangeOfACursorBoundsTheWalksBothWays) {
    AddIndex("ByCode", itIndex, {"code"});
    TBVXIndexNavigator& all = Nav();
    for (int32_t round = 0; round < 2; ++round)
        for (int32_t code = 1; code <= 50; ++code)
            Add(all, code, code + 50 * round, code + 50 * round);
    struct Case {
        int32_t low, high;
        std::vector<int32_t> codes;  // each code holds row IDs code and code + 50
    };
    const Case cases[] = {{10, 20, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
                          {-5, 1, {1}},
                          {50, 90, {50}},
                          {100, 200, {}},
                          {-9, 0, {}},
                          {23, 22, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        TRangeNavigator nav(File.get(), c.low, c.high);
        std::vector<TEntry> expected;
        for (int32_t code : c.codes) {
            expected.emplace_back(code, code, code);
            expected.emplace_back(code, code + 50, code + 50);
        }
        EXPECT_EQ(WalkForward(nav), expected);
        EXPECT_EQ(WalkBackward(nav), std::vector<TEntry>(expected.rbegin(), expected.rend()));
        // A key before the range finds its first entry, one beyond it its last.
        bool retry = false;
        const int32_t below = nav.FindKey(*Key(IndexOf(nav), {c.low - 1}, 0), retry);
        if (!expected.empty()) {
            EXPECT_EQ(below, 1);
            EXPECT_EQ(Current(nav), expected.front());
            EXPECT_EQ(nav.FindKey(*Key(IndexOf(nav), {c.high + 1}, 0), retry), -1);
            EXPECT_EQ(Current(nav), expected.back());
        } else {
            EXPECT_TRUE(nav.FBOF && nav.FEOF);
        }
    }
}

// A parked navigator lets go of its position and of its hints about the
// file's pages: after another navigator split, merged and freed the pages it
// had walked, each move answers as the same move of a new navigator, and no
// page stays pinned.
TEST_F(IndexNavigator, AParkedNavigatorMovesAsANewOneAfterAnotherChangedThePages) {
    AddIndex("ByCode", itIndex, {"code"});
    TBVXIndexNavigator& kept = Nav();
    TReference reference;
    // Keys in ascending order: the navigator keeps its guesses about the end.
    for (int32_t i = 1; i <= 300; ++i) {
        Add(kept, i * 2, i, i);
        reference.emplace(i * 2, i);
    }
    bool retry = false;
    ASSERT_EQ(kept.FindKey(*Key(IndexOf(kept), {300}, 150), retry), 0);
    kept.Park();
    EXPECT_EQ(kept.GetRowID(), 0);
    EXPECT_FALSE(kept.FBOF || kept.FEOF);
    EXPECT_TRUE(Unpinned());
    // Another navigator splits every leaf (odd keys between) and merges the
    // middle ones away (keys 100 to 500 removed).
    TBVXIndexNavigator other(File.get(), 0);
    for (int32_t i = 1; i <= 300; ++i) {
        Add(other, i * 2 - 1, 1000 + i, 1000 + i);
        reference.emplace(i * 2 - 1, 1000 + i);
    }
    for (auto it = reference.begin(); it != reference.end();) {
        if (it->first < 100 || it->first > 500) {
            ++it;
            continue;
        }
        Remove(other, it->first, it->second);
        it = reference.erase(it);
    }
    std::vector<TEntry> expected;
    for (const auto& [code, rowID] : reference) expected.emplace_back(code, rowID, rowID);
    // Each move of the parked navigator against a new one's.
    using TMove = std::function<std::vector<TEntry>(TBVXIndexNavigator&)>;
    auto step = [](bool Forward) {
        return [Forward](TBVXIndexNavigator& N) {
            bool r = false;
            if (Forward)
                N.Next(r);
            else
                N.Prior(r);
            std::vector<TEntry> out{{N.FBOF, N.FEOF, r}};
            if (N.GetRowID() != 0) out.push_back(Current(N));
            return out;
        };
    };
    auto find = [this](int32_t Code, int32_t RowID) {
        return [this, Code, RowID](TBVXIndexNavigator& N) {
            bool r = false;
            const int32_t c = N.FindKey(*Key(IndexOf(N), {Code}, RowID), r);
            std::vector<TEntry> out{{c, r, 0}, Current(N)};
            N.Next(r);
            out.push_back(Current(N));
            return out;
        };
    };
    const std::vector<std::pair<const char*, TMove>> moves = {
        {"Next", step(true)},
        {"Prior", step(false)},
        {"walk forward", WalkForward},
        {"walk backward", WalkBackward},
        {"find a removed key", find(300, 150)},
        {"find a key past the removed ones", find(502, 251)},
        {"find a key added between", find(41, 1021)},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        kept.Park();
        TBVXIndexNavigator fresh(File.get(), 0);
        EXPECT_EQ(move(kept), move(fresh));
        EXPECT_TRUE(Unpinned());
    }
    kept.Park();
    EXPECT_EQ(WalkForward(kept), expected);
    // Keys added and removed through the parked navigator land as through a
    // new one: above the last key, below the first and in the middle.
    for (const auto& [code, rowID] :
         std::vector<std::pair<int32_t, int32_t>>{{700, 2001}, {0, 2002}, {300, 2003}}) {
        kept.Park();
        Add(kept, code, rowID, rowID);
        reference.emplace(code, rowID);
    }
    kept.Park();
    Remove(kept, 41, 1021);
    reference.erase(reference.find(41));
    expected.clear();
    for (const auto& [code, rowID] : reference) expected.emplace_back(code, rowID, rowID);
    kept.Park();
    EXPECT_EQ(WalkForward(kept), expected);
    std::reverse(expected.begin(), expected.end());
    kept.Park();
    EXPECT_EQ(WalkBackward(kept), expected);
    EXPECT_TRUE(Verified().empty());
}

// A second session's index file on the same table: a walk that reads a page
// after the other session changed the file answers Retry, and positions again.
// Leaves read in runs with the pages after them (a forward step onto the
// leaf that follows in the file, a descent of a walk up its keys) give the
// entries single page reads give: over a cache of 16 pages, two indexes
// whose pages lie one after the other and then mixed, walked both ways,
// searched in rising order each in turn (pages one index read ahead are
// the other's), after removals and additions, and the tree verifies. The
// forward walk over the leaves laid out in order reads fewer runs than
// leaves.
TEST_F(IndexNavigator, LeavesReadInRunsGiveTheEntriesOfSingleReads) {
    Table.MaxIndexBufferSize = 1024;  // 16 pages cached
    AddIndex("ByCode", itIndex, {"code"});
    AddIndex("ById", itIndex, {"id"});
    std::array<TReference, 2> reference;
    const auto add = [&](int32_t N, int32_t Code, int32_t Row) {
        Add(Nav(N), Code, Row, Row);
        reference[static_cast<size_t>(N)].emplace(Code, Row);
    };
    // Index 0's leaves first, one after the other; then index 1's; then both
    // mixed, so that leaves link to pages anywhere.
    int32_t row = 0;
    for (int32_t code = 1; code <= 600; ++code) add(0, code * 3, ++row);
    for (int32_t code = 1; code <= 600; ++code) add(1, code * 5, ++row);
    for (int32_t code = 1; code <= 300; ++code) {
        add(0, code * 7 + 1, ++row);
        add(1, code * 11 + 2, ++row);
    }
    const auto expectWalks = [&](const std::string& When) {
        SCOPED_TRACE(When);
        for (int32_t n = 0; n < 2; ++n) {
            const std::vector<TEntry> expected = Entries(reference[static_cast<size_t>(n)]);
            EXPECT_EQ(WalkForward(Nav(n)), expected) << "index " << n;
            EXPECT_EQ(WalkBackward(Nav(n)), std::vector<TEntry>(expected.rbegin(), expected.rend()))
                << "index " << n;
        }
        // Every ninth entry of each index in rising order, the two in turn.
        std::array<std::vector<TEntry>, 2> wanted;
        for (int32_t n = 0; n < 2; ++n) {
            const std::vector<TEntry> all = Entries(reference[static_cast<size_t>(n)]);
            for (size_t i = 0; i < all.size(); i += 9)
                wanted[static_cast<size_t>(n)].push_back(all[i]);
        }
        for (size_t i = 0; i < std::max(wanted[0].size(), wanted[1].size()); ++i) {
            for (int32_t n = 0; n < 2; ++n) {
                if (i >= wanted[static_cast<size_t>(n)].size()) continue;
                const TEntry entry = wanted[static_cast<size_t>(n)][i];
                TBVXIndexNavigator& nav = Nav(n);
                nav.DescentReadAhead = TBVXIndexNavigator::kLeafRunReadAhead;
                bool retry = false;
                auto key = Key(IndexOf(nav), {std::get<0>(entry)}, std::get<1>(entry));
                EXPECT_EQ(nav.FindKey(*key, retry), 0) << "index " << n << " key " << i;
                nav.DescentReadAhead = 1;
                EXPECT_FALSE(retry);
                EXPECT_EQ(Current(nav), entry) << "index " << n;
            }
        }
    };
    // The pages written, the cache emptied: every page comes from the file.
    File->FlushBlocks();
    File->WriteHeader(false);
    File->DropBuffers(false);
    expectWalks("written");
    // From a cache without the leaves: those laid out in order come in runs.
    File->DropBuffers(false);
    bool retry = false;
    const int64_t readsBefore = File->Reads;
    ASSERT_TRUE(Nav(0).First(retry));
    int32_t leaves = 1;
    int32_t leaf = Nav(0).CurrentLeaf->BlockNumber;
    for (int32_t i = 0; i < 500 && !Nav(0).FEOF; ++i) {
        Nav(0).Next(retry);
        ASSERT_FALSE(retry);
        if (Nav(0).CurrentLeaf->BlockNumber != leaf) {
            leaf = Nav(0).CurrentLeaf->BlockNumber;
            ++leaves;
        }
    }
    EXPECT_GT(leaves, 20);
    EXPECT_LT(File->Reads - readsBefore, leaves / 2);

    for (int32_t code = 1; code <= 600; code += 4) {
        for (int32_t n = 0; n < 2; ++n) {
            TReference& ref = reference[static_cast<size_t>(n)];
            const int32_t value = code * (n == 0 ? 3 : 5);
            const auto found = ref.find(value);
            if (found == ref.end()) continue;
            Remove(Nav(n), value, found->second);
            ref.erase(found);
        }
    }
    for (int32_t code = 1; code <= 200; ++code) {
        add(0, code * 13, ++row);
        add(1, 7000 - code, ++row);
    }
    expectWalks("changed");
    EXPECT_EQ(Verified(), std::vector<std::string>{});
}

TEST_F(IndexNavigator, AWalkAnswersRetryWhenASecondSessionChangedTheFile) {
    Table.MaxIndexBufferSize = 1024;  // 16 pages cached
    AddIndex("ByCode", itIndex, {"code"});
    testing::TTestTableManager other(*Session, Database, Table, Engine->OSFileManager.get(),
                                     Folder.Path);
    auto otherFile = OpenIndexFile(&other);
    TBVXIndexNavigator writer(otherFile.get(), 0);
    for (int32_t i = 1; i <= 40; ++i) Add(writer, i * 2, i, i);
    otherFile->WriteHeader(false);

    TBVXIndexNavigator& reader = Nav();
    Manager->ChangeCheck = [&] { return File->CheckChangeCounter(); };
    File->CheckChangeCounter();
    bool retry = false;
    ASSERT_TRUE(reader.First(retry));
    EXPECT_EQ(Current(reader), (TEntry{2, 1, 1}));

    // The other session adds odd codes; the reader steps on into a page it
    // has not read since.
    for (int32_t i = 1; i <= 40; ++i) Add(writer, i * 2 - 1, 100 + i, 100 + i);
    otherFile->WriteHeader(false);
    // The private copy of the first leaf still shows the keys as they were;
    // the first page read after it answers Retry.
    std::vector<TEntry> seen{Current(reader)};
    size_t retriedAt = 0;
    int32_t retries = 0;
    while (!reader.FEOF) {
        reader.Next(retry);
        if (retry) {
            ++retries;
            retriedAt = seen.size();
            // Position again on the last entry seen, then go on.
            const TEntry last = seen.back();
            auto key = Key(IndexOf(reader), {std::get<0>(last)}, std::get<1>(last));
            ASSERT_EQ(reader.FindKey(*key, retry), 0);
            ASSERT_FALSE(retry);
            continue;
        }
        if (!reader.FEOF) seen.push_back(Current(reader));
    }
    EXPECT_EQ(retries, 1);
    ASSERT_GT(retriedAt, 1u);
    std::vector<TEntry> expected;
    for (size_t i = 1; i <= retriedAt; ++i)
        expected.emplace_back(static_cast<int32_t>(2 * i), static_cast<int32_t>(i),
                              static_cast<int32_t>(i));
    for (auto code = static_cast<int32_t>(2 * retriedAt + 1); code <= 80; ++code) {
        const int32_t row = code % 2 == 0 ? code / 2 : 100 + (code + 1) / 2;
        expected.emplace_back(code, row, row);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(reader.GetRowCount(), 80);
}

}  // namespace
}  // namespace indexnav_test
}  // namespace dbengine
