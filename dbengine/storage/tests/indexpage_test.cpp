// Index pages: key images and page bytes, the searches for leaves and
// branches, inserts and deletes with the duplicate rules, splits inside a
// group of duplicates, merges into the prior leaf, and damaged pages.
#include "dbengine/storage/indexpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/foundation/tests/test_support.h"
#include "tests/support/dbengine_index_doubles.h"

namespace dbengine {
namespace indexpage_test {
namespace {

using testing::CatchEngineError;
using testing::kBigInt;
using testing::kChar;
using testing::kInteger;
using testing::kSmallInt;
using testing::TTestCatalog;
using testing::TTestConfig;
using testing::TTestIndexFile;
using testing::TTestTable;
using Bytes = std::vector<uint8_t>;

// The code and message of the engine error Step raises.
std::string RaisedBy(const std::function<void()>& Step) {
    // The text has the same form as Corrupt builds, the code, a space and the message, so a test
    // compares both in one string: 601 with its message gives "601 The table ...".
    const EBVXException e = CatchEngineError(Step);
    return std::to_string(e.ErrorCode) + " " + e.ErrorMsg;
}

// Google Test builds this fixture anew for each test, so the table T starts out with the two
// columns of the constructor, and a test may add columns or indexes without touching another test.
// Pages are locals of the test bodies and go before the fixture does, so the files they point into
// outlive them.
class IndexPages : public ::testing::Test {
  protected:
    // These two columns fix the sizes that the tests count with. An "id" key image takes 5 bytes,
    // a null flag and four bytes of integer; a "name" image takes 6, a null flag, a two-byte
    // length and three characters.
    IndexPages() {
        T = Catalog.AddTable("T");
        T->AddColumn("id", kInteger);
        T->AddColumn("name", kChar, 3);
    }

    // A page of Index on a test file of PageSize-byte blocks, reset.
    std::unique_ptr<TBVXIndexPage> NewPage(TBVXIndex* Index, int32_t PageSize = 64) {
        // The fixture keeps ownership and the page gets a plain pointer. Holding the files through
        // unique_ptr matters here: the vector may grow with a later page, and the files themselves
        // stay where they are.
        Files.push_back(std::make_unique<TTestIndexFile>(PageSize));
        auto page = std::make_unique<TBVXIndexPage>(Files.back().get(), Index);
        page->Reset();
        return page;
    }
    // Inserts (Id, RowID) with Pointer into a page of an index on "id".
    static void Insert(TBVXIndexPage& Page, int32_t Id, int32_t RowID, int32_t Pointer) {
        // InsertKey finds the place by itself, so callers may insert in any order; the position is
        // a local that is dropped afterwards. No split happens here either: an insert can leave
        // the page overflowing, and the caller has to ask IsOverflowing. Tests of a primary key
        // pass 0 as RowID, because such a leaf stores no row ID.
        TBVXContainedIndexKeyValues key(Page.Index);
        key.Values[0]->SetAsInteger(Id);
        key.SetRowID(RowID);
        TBVXIndexKey pos(Page.Index, &Page);
        Page.InsertKey(key, Pointer, pos);
    }
    // The page as stored: header written, then the used bytes.
    static Bytes Stored(TBVXIndexPage& Page) {
        // The header goes to the stream's current position, so the rewind has to come first, or
        // the header would land among the entries. This also means that the call writes into the
        // page's own memory. A primary key leaf with two keys gives 11 + 2 x 9 = 29 bytes.
        Page.DataStream->SetPosition(0);
        Page.WriteHeader(*Page.DataStream);
        return Bytes(Page.DataStream->Memory, Page.DataStream->Memory + Page.UsedBytes);
    }
    // Every entry of a page of an index on "id" as "id/rowID>pointer".
    static std::vector<std::string> Entries(TBVXIndexPage& Page) {
        std::vector<std::string> out;
        // The loop below reads an entry before it asks for the next one, so a page without keys
        // has to leave here.
        if (Page.KeyCount == 0) return out;
        TBVXIndexKey pos(Page.Index, &Page);
        pos.First();
        // Next steps through the rows of a key before it moves to the next key, so a key with two
        // rows yields two texts, such as "7/1>70" and "7/2>71".
        do {
            pos.ReadValues();
            // NULL gets its own text so that it can't pass for the integer 0.
            const std::string id =
                pos.Values[0]->IsNull() ? "NULL" : std::to_string(pos.Values[0]->GetInteger());
            out.push_back(id + "/" + std::to_string(pos.GetRowID()) + ">" +
                          std::to_string(pos.GetPointer()));
        } while (pos.Next());
        return out;
    }
    // Where FindFirst and FindLast place a search for each case's text (a
    // word of a text index is cut as its keys are).
    struct TBoundCase {
        // Partial is the number of leading characters to compare, and 0 compares the whole value.
        // FirstKey and LastKey are key numbers counted from 0, not entry numbers, so a key counts
        // once however many rows it has.
        const char* Search;
        int32_t Partial;
        bool IgnoreCase;
        int32_t FirstKey, LastKey;
    };
    // The page must be a leaf for the expected numbers to hold. There FindFirst stops on the first
    // key that is not below the search and FindLast on the first key above it; when no such key
    // exists, both stay on the last key of the page.
    static void ExpectBounds(TBVXIndexPage& Page, const std::vector<TBoundCase>& Cases) {
        for (const TBoundCase& c : Cases) {
            SCOPED_TRACE(std::string(c.Search) + " " + std::to_string(c.Partial) +
                         (c.IgnoreCase ? " ignoring case" : ""));
            TBVXContainedIndexKeyValues values(Page.Index);
            if (Page.Index->IndexType == itTextIndex)
                values.SetWord(c.Search);
            else
                values.Values[0]->SetAsString(c.Search);
            // Both searches share this position, since each one sets it anew. The false in the
            // third argument asks for the ordinary search and not the sequential scan.
            TBVXIndexKey pos(Page.Index, &Page);
            Page.FindFirst(values, c.Partial, false, pos, c.IgnoreCase);
            EXPECT_EQ(pos.KeyNumber, c.FirstKey);
            Page.FindLast(values, c.Partial, false, pos, c.IgnoreCase);
            EXPECT_EQ(pos.KeyNumber, c.LastKey);
        }
    }
    // The expected messages name the table Orders even though the fixture adds T, so the name
    // doesn't follow the argument of AddTable.
    static std::string Corrupt(const std::string& Detail) {
        return "601 The table Orders is corrupt (" + Detail + ")";
    }

    // Catalog takes the address of Config, so Config has to be declared first: it is then built
    // before the catalog and destroyed after it.
    TTestConfig Config;
    TTestCatalog Catalog{&Config};
    TTestTable* T = nullptr;
    std::vector<std::unique_ptr<TTestIndexFile>> Files;
};

TEST_F(IndexPages, APrimaryKeyLeafIsStoredByteForByte) {
    TBVXIndex* index = T->AddIndex("PK", itPrimaryKey, {"id"});
    // A null flag and four bytes of integer. With the four-byte pointer behind it, a primary key
    // entry takes 9 bytes.
    ASSERT_EQ(index->Columns->KeySize, 5);
    auto page = NewPage(index);
    // The larger key goes in first, so the ascending order in the expected bytes has to come from
    // the insert and not from the order of the calls.
    Insert(*page, 20, 0, 7);
    Insert(*page, 10, 0, 3);
    page->Link = 12;
    page->SetPriorLeaf(4);
    // These bytes pin the stored format, with integers little-endian. The page type is 3 without a
    // call to SetPageType, because that is what Reset leaves. A primary key entry has neither a
    // row count nor a row ID, only the key image and the pointer.
    const Bytes expected = {
        12, 0,  0, 0,                 // next leaf
        3,                            // root that is a leaf
        4,  0,  0, 0,                 // prior leaf
        2,  0,                        // two keys
        1,  10, 0, 0, 0, 3, 0, 0, 0,  // 10 -> row 3
        1,  20, 0, 0, 0, 7, 0, 0, 0,  // 20 -> row 7
    };
    EXPECT_EQ(Stored(*page), expected);

    // Read back from the bytes alone.
    auto again = NewPage(index);
    // Only memory is filled here; the key count, the links and the groups of the page object are
    // still those of an empty page until ReadHeader takes them from the bytes.
    std::copy(expected.begin(), expected.end(), again->DataStream->Memory);
    again->DataStream->SetPosition(0);
    again->ReadHeader(*again->DataStream);
    EXPECT_EQ(again->KeyCount, 2);
    EXPECT_EQ(again->PointerCount, 2);
    EXPECT_EQ(again->PriorLeaf, 4);
    EXPECT_EQ(again->Link, 12);
    EXPECT_EQ(Entries(*again), (std::vector<std::string>{"10/0>3", "20/0>7"}));
    EXPECT_TRUE(again->SamePage(*page));
    auto copy = NewPage(index);
    copy->AssignPage(*page);
    EXPECT_TRUE(copy->SamePage(*page));
    EXPECT_EQ(Stored(*copy), expected);
    // The prior leaf is part of what SamePage compares: the keys and pointers are still equal
    // here, and the changed link alone makes the pages differ.
    copy->SetPriorLeaf(5);
    EXPECT_FALSE(copy->SamePage(*page));
}

// One private copy takes pages of many and of few duplicate groups in turn,
// as a navigator's copy of its current leaf does: each copy reads as its
// page, whatever the copy held before.
TEST_F(IndexPages, ACopyTakesPagesOfMoreAndFewerGroupsInTurn) {
    TBVXIndex* index = T->AddIndex("ById", itIndex, {"id"});
    auto many = NewPage(index, 4096);
    // Every third id gets a second row, which makes 100 keys with 133 pointers, or 11 + 100 x 7 +
    // 133 x 8 = 1775 bytes, well within the 4096 of the page.
    for (int32_t id = 1; id <= 100; ++id) {
        Insert(*many, id, id, 1000 + id);
        if (id % 3 == 0) Insert(*many, id, id + 500, 2000 + id);
    }
    // The test needs more keys than one group step on this page and fewer on the other one. If the
    // step is ever raised to 100 or more, this line fails and the loop above needs more ids.
    ASSERT_GT(many->KeyCount, BVX_INDEX_GROUP_STEP);
    ASSERT_FALSE(many->IsOverflowing());
    auto few = NewPage(index, 4096);
    Insert(*few, 7, 1, 70);
    Insert(*few, 7, 2, 71);
    Insert(*few, 9, 3, 90);
    auto copy = NewPage(index, 4096);
    // The order goes up, down and up again in size. Going from 100 keys back to 2 would show
    // groups left over from the larger page, and the second trip to the larger page starts from a
    // copy that has already shrunk once.
    for (TBVXIndexPage* source : {few.get(), many.get(), few.get(), many.get()}) {
        copy->AssignPage(*source);
        EXPECT_TRUE(copy->SamePage(*source));
        EXPECT_EQ(Entries(*copy), Entries(*source));
        EXPECT_EQ(Stored(*copy), Stored(*source));
    }
}

TEST_F(IndexPages, AnIndexWithDuplicatesGroupsRowsUnderEachKeyByteForByte) {
    TBVXIndex* index = T->AddIndex("ByName", itIndex, {"name"});
    // A null flag, a two-byte length and three characters. In an index with duplicates a two-byte
    // row count follows the image, so a key entry takes 8 bytes, and each row adds another 8 for
    // its row ID and pointer.
    ASSERT_EQ(index->Columns->KeySize, 6);
    auto page = NewPage(index);
    TBVXIndexKey pos(index, page.get());
    // The same position serves all three inserts, so InsertKey has to place each key by its own
    // search and not by where the position was left.
    auto insert = [&](const char* Name, int32_t RowID, int32_t Pointer) {
        TBVXContainedIndexKeyValues key(index);
        if (Name)
            key.Values[0]->SetAsString(Name);
        else
            key.Values[0]->SetNull(true);
        key.SetRowID(RowID);
        page->InsertKey(key, Pointer, pos);
    };
    // The calls run against the stored order on purpose: row 5 comes before row 2 under the same
    // key, and NULL, which sorts below every value, comes last.
    insert("ab", 5, 50);
    insert("ab", 2, 20);
    insert(nullptr, 9, 90);
    // The page was a root leaf until now. Only the type byte changes, from 3 to 2; the header of
    // both leaf types is 11 bytes long.
    page->SetPageType(BVX_INDEX_LEAF);
    // All key entries stand together after the header, and the pointer entries follow as one block
    // in the order of the keys. The row counts are what ties the two parts together: the first
    // pointer entry belongs to NULL, the next two to "ab".
    const Bytes expected = {
        0, 0, 0, 0,                  // last leaf
        2,                           // leaf
        0, 0, 0, 0,                  // first leaf
        2, 0,                        // two keys
        0, 0, 0, 0,   0,   0, 1, 0,  // NULL, one row
        1, 2, 0, 'a', 'b', 0, 2, 0,  // "ab", two rows
        9, 0, 0, 0,   90,  0, 0, 0,  // row ID 9 -> row 90
        2, 0, 0, 0,   20,  0, 0, 0,  // row ID 2 -> row 20
        5, 0, 0, 0,   50,  0, 0, 0,  // row ID 5 -> row 50
    };
    EXPECT_EQ(Stored(*page), expected);
    // The header takes 11 bytes, two key entries take 2 x 8 and three pointer entries 3 x 8.
    EXPECT_EQ(page->UsedBytes, 51);

    // As a branch the header is four bytes shorter and the entries follow it.
    page->SetPageType(BVX_INDEX_BRANCH);
    // A branch has no prior leaf, so its header is the link, the type and the key count, 7 bytes.
    // The first 11 expected bytes are the leaf header and are skipped; the rest must be unchanged,
    // which gives 47 bytes in all.
    Bytes branch = {0, 0, 0, 0, 1, 2, 0};
    branch.insert(branch.end(), expected.begin() + 11, expected.end());
    EXPECT_EQ(Stored(*page), branch);
}

TEST_F(IndexPages, KeyImagesHoldEachColumnAsTheRowImageDoes) {
    T->AddColumn("flag", static_cast<int32_t>(DATATYPE_BOOLEAN));
    T->AddColumn("small", kSmallInt);
    T->AddColumn("big", kBigInt);
    TBVXColumn* code = T->AddColumn("code", kChar, 1);
    // A fixed Char has no length field in its image, so with a length of 3 it takes 4 bytes, while
    // the varying "name" of the same length takes 6.
    code->SetSubType(SUBTYPE_FIXED);
    code->SetLength(3);
    TBVXIndex* index = T->AddIndex("Wide", itIndex, {"flag", "small", "big", "code", "name"});
    // In index order: the Boolean, the SmallInt, the BigInt, the fixed Char and the varying Char,
    // each with one byte for its null flag, 24 bytes in all.
    ASSERT_EQ(index->Columns->KeySize, 2 + 3 + 9 + 4 + 6);
    TBVXContainedIndexKeyValues key(index);
    key.Values[0]->SetAsBoolean(true);
    key.Values[1]->SetAsSmallInt(-2);
    key.Values[2]->SetAsBigInt(0x0102030405060708);
    key.Values[3]->SetAsString("z");
    key.Values[4]->SetNull(true);
    // The filler makes a byte that WriteImage leaves alone visible. It matters most for the NULL
    // name, whose length and characters must be written as zeros and not keep what the buffer
    // held.
    Bytes image(static_cast<size_t>(index->Columns->KeySize), 0xEE);
    key.WriteImage(image.data());
    const Bytes expected = {
        1, 1,                               // TRUE
        1, 0xFE, 0xFF,                      // -2
        1, 8,    7,    6,   5, 4, 3, 2, 1,  // the BigInt, little-endian
        1, 'z',  ' ',  ' ',                 // a fixed Char, blank-padded
        0, 0,    0,    0,   0, 0,           // NULL
    };
    EXPECT_EQ(image, expected);
    TBVXContainedIndexKeyValues back(index);
    back.ReadImage(image.data());
    // The text ends in a comma because a NULL adds no characters after its separator. The fixed
    // Char comes back with its two blanks.
    EXPECT_EQ(TBVXIndexKey::KeyValuesText(back), "TRUE,-2,72623859790382856,z  ,");
    EXPECT_TRUE(back.Values[4]->IsNull());
    EXPECT_EQ(back.Compare(key, 0, false), 0);
}

// The keys 10, 20 and 30 have the numbers 0, 1 and 2. A result is the sign of the key found
// against the value sought: 0 when equal, 1 when the key is above it, -1 when it is below.
TEST_F(IndexPages, SearchesPositionAsTheirRulesSayInLeavesAndBranches) {
    TBVXIndex* index = T->AddIndex("PK", itPrimaryKey, {"id"});
    auto page = NewPage(index);
    for (int32_t id : {10, 20, 30}) Insert(*page, id, 0, id / 10);
    struct Case {
        const char* Routine;
        uint8_t Type;
        int32_t Search;
        int32_t Key;     // position
        int32_t Result;  // -99: not checked (branches answer the last comparison)
    };
    // In a leaf, FindFirst takes the first key not below the value (25 gives 30, key 2) and
    // FindLast the first key above it (20 gives 30). A branch needs the child to descend into:
    // FindFirst takes the last key strictly below (20 gives 10, key 0), FindFirstFull and FindLast
    // the last key not above (20 gives 20, key 1). FindRangeEnd takes the last key not above in a
    // leaf too. Where no key qualifies, the position is the nearest end of the page.
    const Case kCases[] = {
        {"FindFirst", BVX_INDEX_LEAF, 20, 1, 0},
        {"FindFirst", BVX_INDEX_LEAF, 25, 2, 1},
        {"FindFirst", BVX_INDEX_LEAF, 5, 0, 1},
        {"FindFirst", BVX_INDEX_LEAF, 35, 2, -1},
        {"FindFirst", BVX_INDEX_BRANCH, 20, 0, -99},
        {"FindFirst", BVX_INDEX_BRANCH, 25, 1, -99},
        {"FindFirst", BVX_INDEX_BRANCH, 5, 0, -99},
        {"FindFirst", BVX_INDEX_ROOT_BRANCH, 35, 2, -99},
        {"FindFirstFull", BVX_INDEX_LEAF, 20, 1, 0},
        {"FindFirstFull", BVX_INDEX_BRANCH, 20, 1, -99},
        {"FindFirstFull", BVX_INDEX_BRANCH, 25, 1, -99},
        {"FindLast", BVX_INDEX_LEAF, 20, 2, 1},
        {"FindLast", BVX_INDEX_LEAF, 5, 0, 1},
        {"FindLast", BVX_INDEX_LEAF, 30, 2, 0},
        {"FindLast", BVX_INDEX_LEAF, 35, 2, -1},
        {"FindLast", BVX_INDEX_BRANCH, 20, 1, -99},
        {"FindLast", BVX_INDEX_BRANCH, 5, 0, -99},
        {"FindLast", BVX_INDEX_BRANCH, 35, 2, -99},
        {"FindLastFull", BVX_INDEX_ROOT_LEAF, 10, 1, 1},
        {"FindRangeStart", BVX_INDEX_LEAF, 15, 1, 1},
        {"FindRangeEnd", BVX_INDEX_LEAF, 25, 1, -99},
        {"FindRangeEnd", BVX_INDEX_LEAF, 5, 0, -99},
        {"FindRangeEnd", BVX_INDEX_BRANCH, 30, 2, -99},
        {"FindEntry", BVX_INDEX_LEAF, 20, 1, 0},
        {"FindEntry", BVX_INDEX_LEAF, 25, 2, 1},
        {"FindEntry", BVX_INDEX_LEAF, 35, 2, -1},
        {"FindEntry", BVX_INDEX_BRANCH, 25, 1, -1},
        {"FindEntry", BVX_INDEX_BRANCH, 5, 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.Routine) + " type " + std::to_string(c.Type) + " of " +
                     std::to_string(c.Search));
        // One page serves all cases, since a change of type keeps the keys and only moves them to
        // fit the shorter or longer header.
        page->SetPageType(c.Type);
        TBVXContainedIndexKeyValues values(index);
        values.Values[0]->SetAsInteger(c.Search);
        TBVXIndexKey pos(index, page.get());
        const std::string routine = c.Routine;
        // The routine is chosen by its name in the table, so a routine that is added there also
        // needs a line here to be called.
        int32_t result = 0;
        if (routine == "FindFirst") result = page->FindFirst(values, 0, false, pos, false);
        if (routine == "FindFirstFull") result = page->FindFirstFull(values, false, pos);
        if (routine == "FindLast") result = page->FindLast(values, 0, false, pos, false);
        if (routine == "FindLastFull") result = page->FindLastFull(values, false, pos);
        if (routine == "FindRangeStart") result = page->FindRangeStart(values, pos);
        if (routine == "FindRangeEnd") result = page->FindRangeEnd(values, pos);
        if (routine == "FindEntry") result = page->FindEntry(values, pos);
        EXPECT_EQ(pos.KeyNumber, c.Key);
        if (c.Result != -99) {
            EXPECT_EQ(result, c.Result);
        }
        // A sequential scan finds the same place.
        if (routine == "FindFirst" || routine == "FindLast") {
            // The scan gets a position of its own, so it can't profit from where the first search
            // ended. Its result is compared with that of the first search even for branches, where
            // the table gives no result to check.
            TBVXIndexKey scan(index, page.get());
            const int32_t again = routine == "FindFirst"
                                      ? page->FindFirst(values, 0, true, scan, false)
                                      : page->FindLast(values, 0, true, scan, false);
            EXPECT_EQ(scan.KeyNumber, c.Key);
            EXPECT_EQ(again, result);
        }
    }
}

TEST_F(IndexPages, PartialLengthAndIgnoreCaseReachTheComparison) {
    TBVXIndex* index = T->AddIndex("ByName", itIndex, {"name"});
    auto page = NewPage(index, 1024);
    int32_t row = 0;
    for (const char* name : {"ab", "ac", "b", "bc"}) {
        TBVXContainedIndexKeyValues key(index);
        key.Values[0]->SetAsString(name);
        // Row IDs run from 1 to 4, and the pointer is the same number. The names are all
        // different, so each key has one row and the key numbers are simply 0 to 3.
        key.SetRowID(++row);
        TBVXIndexKey pos(index, page.get());
        page->InsertKey(key, row, pos);
    }
    ExpectBounds(*page, {
                            {"a", 1, false, 0, 2},   // "ab" and "ac" start with "a"
                            {"b", 1, false, 2, 3},   // "b" and "bc": no key above, the last entry
                            {"AB", 0, true, 0, 1},   // "ab" equals it, case aside
                            {"AB", 0, false, 0, 0},  // below every key in the byte order
                        });
}

// The entries are 1/2, 1/5 and 3/7, numbered 0, 1 and 2 across the keys. In a leaf, a search that
// finds no equal entry stops on the next one above: 1/3 stops on 1/5 with the result 1. In a
// branch it stops on the last one below: 1/3 stops on 1/2 with -1.
TEST_F(IndexPages, FindEntryOrdersEqualKeysByRowID) {
    TBVXIndex* index = T->AddIndex("ById", itIndex, {"id"});
    auto page = NewPage(index, 1024);
    Insert(*page, 1, 2, 20);
    Insert(*page, 1, 5, 50);
    Insert(*page, 3, 7, 70);
    struct Case {
        uint8_t Type;
        int32_t Id, RowID;
        int32_t Entry, Result;
    };
    const Case kCases[] = {
        {BVX_INDEX_LEAF, 1, 5, 1, 0},    {BVX_INDEX_LEAF, 1, 3, 1, 1},
        {BVX_INDEX_LEAF, 1, 9, 2, 1},    {BVX_INDEX_LEAF, 4, 1, 2, -1},
        {BVX_INDEX_LEAF, 0, 9, 0, 1},    {BVX_INDEX_BRANCH, 1, 5, 1, 0},
        {BVX_INDEX_BRANCH, 1, 3, 0, -1}, {BVX_INDEX_BRANCH, 1, 1, 0, 1},
        {BVX_INDEX_BRANCH, 2, 1, 1, -1}, {BVX_INDEX_BRANCH, 9, 1, 2, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.Type) + ": " + std::to_string(c.Id) + "/" +
                     std::to_string(c.RowID));
        page->SetPageType(c.Type);
        TBVXContainedIndexKeyValues values(index);
        values.Values[0]->SetAsInteger(c.Id);
        values.SetRowID(c.RowID);
        TBVXIndexKey pos(index, page.get());
        EXPECT_EQ(page->FindEntry(values, pos), c.Result);
        // The entry number counts rows and not keys. The row 3/7 lies under key number 1, but two
        // rows of key 1 stand before it, so its entry number is 2.
        EXPECT_EQ(page->GetEntryNumber(pos), c.Entry);
    }
}

TEST_F(IndexPages, SearchingAnEmptyPageRaisesCorrupt) {
    TBVXIndex* index = T->AddIndex("PK", itPrimaryKey, {"id"});
    auto page = NewPage(index);
    TBVXContainedIndexKeyValues values(index);
    values.Values[0]->SetAsInteger(1);
    TBVXIndexKey pos(index, page.get());
    // No position could be given for a page without keys, as the rules for a missing value fall
    // back on the first or last key. The search therefore raises an error, and a caller has to
    // test KeyCount before it searches a page that may be empty.
    EXPECT_EQ(RaisedBy([&] { page->FindFirst(values, 0, false, pos, false); }),
              Corrupt("The index page is empty"));
}

TEST_F(IndexPages, DuplicateEntriesRaiseExceptInATextIndex) {
    TBVXIndex* pk = T->AddIndex("PK", itPrimaryKey, {"id"});
    auto page = NewPage(pk);
    Insert(*page, 4, 0, 1);
    // In a primary key the key alone decides: the second insert fails although its pointer differs
    // from the first.
    EXPECT_EQ(RaisedBy([&] { Insert(*page, 4, 0, 2); }),
              Corrupt("The index PK contains duplicate keys"));

    TBVXIndex* byId = T->AddIndex("ById", itIndex, {"id"});
    auto other = NewPage(byId);
    Insert(*other, 4, 8, 1);
    // With duplicates allowed, it takes the same key and the same row ID to make a duplicate.
    EXPECT_EQ(RaisedBy([&] { Insert(*other, 4, 8, 1); }),
              Corrupt("The index ById contains duplicate keys"));
    Insert(*other, 4, 9, 2);  // another row under the same key
    EXPECT_EQ(Entries(*other), (std::vector<std::string>{"4/8>1", "4/9>2"}));

    TBVXIndex* words = T->AddIndex("Words", itTextIndex, {"name"});
    auto text = NewPage(words);
    TBVXIndexKey pos(words, text.get());
    TBVXContainedIndexKeyValues word(words);
    word.SetWord("help");
    word.SetRowID(3);
    text->InsertKey(word, 30, pos);
    const Bytes before = Stored(*text);
    // A word may occur several times in the same row, so a repeated insert of the word and row ID
    // is accepted and changes nothing, neither the bytes nor the count of pointers.
    text->InsertKey(word, 30, pos);
    EXPECT_EQ(Stored(*text), before);
    EXPECT_EQ(text->PointerCount, 1);
}

TEST_F(IndexPages, AWordOfTheFullIndexedLengthNeverReachesTheCountAfterIt) {
    TBVXIndex* words = T->AddIndex("Words", itTextIndex, {"name"});
    words->SetIndexedWordLength(4);
    // The indexed length of 4 leaves room for three characters: a null flag, a two-byte length and
    // 3 bytes. The fourth position is given up, so a word image always ends before the row count.
    ASSERT_EQ(words->Columns->KeySize, 6);
    auto page = NewPage(words);
    TBVXIndexKey pos(words, page.get());
    TBVXContainedIndexKeyValues word(words);
    // The word goes in through the value and not through SetWord, so the cut has to hold on this
    // way too. If a fourth character were written, it would fall on the low byte of the row count,
    // at offset 11 + 6 = 17.
    word.Values[0]->SetAsString("abcd");
    word.SetRowID(1);
    page->InsertKey(word, 10, pos);
    const Bytes expected = {0, 0, 0, 0,   3,   0,   0, 0, 0, 1, 0,  // header
                            1, 3, 0, 'a', 'b', 'c', 1, 0,           // "abc", one row
                            1, 0, 0, 0,   10,  0,   0, 0};
    EXPECT_EQ(Stored(*page), expected);
    // A search key is cut the same way and finds the word.
    TBVXContainedIndexKeyValues search(words);
    // Without the cut, "abcd" would compare above the stored "abc" and the search would miss a
    // word that was indexed.
    search.SetWord("abcd");
    search.SetRowID(1);
    EXPECT_EQ(search.Values[0]->GetAsString(), "abc");
    EXPECT_EQ(page->FindEntry(search, pos), 0);
}

// Words of a text index compare on the page's bytes under the index's
// collation (case aside), with the search's partial length.
TEST_F(IndexPages, WordsCompareWithPartialLengthAndCaseAsTheirSearchAsks) {
    TBVXIndex* words = T->AddIndex("Words", itTextIndex, {"name"});
    // This leaves five characters a word, so none of the words below is cut and their order
    // depends on the comparison alone.
    words->SetIndexedWordLength(6);
    auto page = NewPage(words, 1024);
    int32_t row = 0;
    // The words come unsorted and with one capital, so that their place on the page is settled by
    // comparisons during the inserts.
    for (const char* word : {"bb", "Ab", "ac", "b", "abc"}) {
        TBVXContainedIndexKeyValues key(words);
        key.SetWord(word);
        key.SetRowID(++row);
        TBVXIndexKey pos(words, page.get());
        page->InsertKey(key, row, pos);
    }
    // Stored order: the decoded comparison's.
    std::vector<std::string> stored;
    for (int32_t i = 0; i < page->KeyCount; ++i) {
        TBVXContainedIndexKeyValues back(words);
        // The key entries stand together before the pointer entries, so KeyOffset(i) gives the
        // image of key i however many rows the keys before it have.
        back.ReadImage(page->Bytes() + page->KeyOffset(i));
        stored.push_back(back.Values[0]->GetAsString());
    }
    // "Ab" stands before "abc" because, case aside, it is the shorter of two words that begin
    // alike.
    EXPECT_EQ(stored, (std::vector<std::string>{"Ab", "abc", "ac", "b", "bb"}));
    ExpectBounds(*page, {
                            {"ab", 0, false, 0, 1},  // "Ab" equals it: words compare case aside
                            {"ab", 2, false, 0, 2},  // "Ab" and "abc" start with "ab"
                            {"AC", 0, true, 2, 3},   // "ac", case aside again
                            {"b", 1, false, 3, 4},   // "b" and "bb": no word above, the last
                            {"zz", 0, false, 4, 4},  // above every word: the last entry
                        });
}

TEST_F(IndexPages, DeletingTheLastDuplicateRemovesTheKey) {
    TBVXIndex* index = T->AddIndex("ById", itIndex, {"id"});
    auto page = NewPage(index, 1024);
    Insert(*page, 1, 1, 10);
    Insert(*page, 1, 2, 20);
    Insert(*page, 2, 3, 30);
    TBVXIndexKey pos(index, page.get());
    TBVXContainedIndexKeyValues values(index);
    values.Values[0]->SetAsInteger(1);
    values.SetRowID(2);
    // FindEntry does more than check here: it leaves the position on the row that DeleteKey then
    // removes. The position is sought again before the next delete because the entries behind a
    // deleted one move.
    ASSERT_EQ(page->FindEntry(values, pos), 0);
    page->DeleteKey(pos);
    EXPECT_EQ(Entries(*page), (std::vector<std::string>{"1/1>10", "2/3>30"}));
    values.SetRowID(1);
    ASSERT_EQ(page->FindEntry(values, pos), 0);
    page->DeleteKey(pos);
    EXPECT_EQ(Entries(*page), (std::vector<std::string>{"2/3>30"}));
    // The header, one key entry of 7 bytes and one pointer entry of 8 remain. Had the key entry of
    // id 1 stayed behind with a count of zero, there would be 7 bytes more.
    EXPECT_EQ(page->UsedBytes, 11 + 7 + 8);
    pos.First();
    page->DeleteKey(pos);
    // A page may become empty; it keeps its 11 bytes of header, and whether to merge or release it
    // is left to the caller.
    EXPECT_EQ(page->KeyCount, 0);
    EXPECT_EQ(page->UsedBytes, 11);
}

TEST_F(IndexPages, KeysSortByColumnDirectionWithNullsFirst) {
    // The minus sign makes the column descend. NULL counts as lower than any value, so the
    // reversed direction moves it from the front of the page to the end.
    TBVXIndex* index = T->AddIndex("Down", itIndex, {"-id"});
    auto page = NewPage(index, 1024);
    Insert(*page, 10, 1, 1);
    Insert(*page, 30, 2, 2);
    Insert(*page, 20, 3, 3);
    TBVXContainedIndexKeyValues null(index);
    null.Values[0]->SetNull(true);
    null.SetRowID(4);
    TBVXIndexKey pos(index, page.get());
    page->InsertKey(null, 4, pos);
    EXPECT_EQ(Entries(*page), (std::vector<std::string>{"30/2>2", "20/3>3", "10/1>1", "NULL/4>4"}));
}

// Keys of whole numbers, booleans and dates are compared on the page's bytes:
// pages filled in random order keep the order the decoded comparison gives,
// and searches with full and partial keys, NULLs, and values of another
// kind than their column land where the decoded comparison puts them.
TEST_F(IndexPages, WholeNumberKeysCompareOnTheirBytesAsDecodedKeysDo) {
    T->AddColumn("flag", static_cast<int32_t>(DATATYPE_BOOLEAN));
    T->AddColumn("small", kSmallInt);
    T->AddColumn("big", kBigInt);
    T->AddColumn("day", static_cast<int32_t>(DATATYPE_DATE));
    TBVXIndex* index = T->AddIndex("Mixed", itIndex, {"flag", "-small", "big", "day"});
    // The page is large enough for 300 keys with their rows, so the whole test works on one page
    // without a split.
    auto page = NewPage(index, 16384);
    // A fixed seed repeats the same keys in every run, so a failing round can be reproduced.
    std::mt19937 random(7);
    auto pick = [&](int32_t Low, int32_t High) {
        return std::uniform_int_distribution<int32_t>(Low, High)(random);
    };
    // A key of random values, each NULL one time in six.
    auto fill = [&](TBVXContainedIndexKeyValues& Key) {
        // The ranges are small so that equal leading columns are frequent and the comparison often
        // has to go on to the later ones. That also produces equal keys, which become rows under
        // one key.
        for (int32_t c = 0; c < 4; ++c) {
            TBVXValue& v = *Key.Values[c];
            if (pick(0, 5) == 0) {
                v.SetNull(true);
                continue;
            }
            if (c == 0) v.SetAsBoolean(pick(0, 1) == 1);
            if (c == 1) v.SetAsSmallInt(static_cast<int16_t>(pick(-3, 3)));
            // The factor is 2^32 + 1, so a value other than zero has bits in both halves of the
            // eight bytes. A comparison that looked at one half, or took the sign from the wrong
            // byte, would put some keys in the wrong order.
            if (c == 2) v.SetAsBigInt(int64_t{pick(-2, 2)} * 0x100000001);
            if (c == 3) {
                // The value goes in as a plain integer, and the null flag is cleared in a step of
                // its own, so that the column doesn't count as NULL.
                v.SetInteger(pick(700000, 700003));
                v.SetNullFlag(false);
            }
        }
    };
    std::vector<std::unique_ptr<TBVXContainedIndexKeyValues>> inserted;
    for (int32_t row = 1; row <= 300; ++row) {
        auto key = std::make_unique<TBVXContainedIndexKeyValues>(index);
        fill(*key);
        key->SetRowID(row);
        TBVXIndexKey pos(index, page.get());
        page->InsertKey(*key, row, pos);
        inserted.push_back(std::move(key));
    }
    // Decoded: the stored keys read back, in page order.
    std::vector<std::unique_ptr<TBVXContainedIndexKeyValues>> stored;
    for (int32_t i = 0; i < page->KeyCount; ++i) {
        stored.push_back(std::make_unique<TBVXContainedIndexKeyValues>(index));
        stored.back()->ReadImage(page->Bytes() + page->KeyOffset(i));
        if (i > 0) {
            // The order must be strict, not just ascending: equal keys share one key entry, so two
            // neighbours that compare as equal would mean a group was split in two.
            EXPECT_LT(stored[static_cast<size_t>(i) - 1]->Compare(*stored.back(), 0, false), 0)
                << i;
        }
    }
    // The searches below mean little on a page of few keys; this makes sure that the random rows
    // gave enough different ones.
    ASSERT_GT(page->KeyCount, 40);
    // This is the reference for FindFirst in a leaf: a plain walk over the decoded keys. It
    // returns KeyCount when every key is below the probe.
    auto firstNotBelow = [&](TBVXKeyValues& Probe) {
        int32_t i = 0;
        // The bound is tested first, since stored has no element at KeyCount.
        while (i < page->KeyCount && stored[static_cast<size_t>(i)]->Compare(Probe, 0, false) < 0)
            ++i;
        return i;
    };
    for (int32_t round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        TBVXContainedIndexKeyValues probe(index);
        fill(probe);
        // Partial keys: the leading columns alone.
        const int32_t kept = pick(1, 4);
        // The partial key borrows the values of the probe by pointer and compares just the columns
        // it was given. With kept at 2, for example, all keys with the same flag and small count
        // as equal, and the first of them is expected.
        TBVXIndexKeyValues partial(index);
        for (int32_t c = 0; c < kept; ++c) partial.Add(probe.Values[c]);
        // A value of another kind than its column: a BIGINT for the SMALLINT.
        TBVXContainedValue wide;
        wide.SetDataType(DATATYPE_BIGINT);
        // Every fifth round qualifies, provided the key reaches the second column and has a value
        // there. The number stays the same and only its type changes, so the expected position
        // must not depend on which type is used.
        if (round % 5 == 0 && kept >= 2 && !probe.Values[1]->IsNull()) {
            wide.SetAsBigInt(probe.Values[1]->GetAsInteger());
            partial.Values[1] = &wide;
        }
        const int32_t expected = firstNotBelow(partial);
        TBVXIndexKey pos(index, page.get());
        page->FindFirst(partial, 0, false, pos, false);
        // When every key is below the probe, the walk ends one past the last key, while FindFirst
        // stays on the last key itself.
        if (expected == page->KeyCount)
            EXPECT_EQ(pos.KeyNumber, page->KeyCount - 1);
        else
            EXPECT_EQ(pos.KeyNumber, expected);
        // The values belong to the probe and to the local BIGINT, so the borrowed pointers are
        // dropped while both still exist.
        partial.Clear();
    }
}

TEST_F(IndexPages, APrimaryKeyPageOfFiveKeysSplitsIntoThreeAndTwo) {
    TBVXIndex* index = T->AddIndex("PK", itPrimaryKey, {"id"});
    auto page = NewPage(index);
    for (int32_t id = 1; id <= 6; ++id) Insert(*page, id, 0, id * 10);
    // The insert accepts a sixth key although the page is then one byte too large, 65 of 64;
    // splitting is left to the caller.
    ASSERT_TRUE(page->IsOverflowing());  // 11 + 6 x 9 > 64
    TBVXIndexKey pos(index, page.get());
    pos.Last();
    // Removing the last key brings the page down to 56 bytes. The split must therefore also work
    // on a page that doesn't overflow, and with an odd number of keys the lower page gets the
    // extra one.
    page->DeleteKey(pos);
    ASSERT_FALSE(page->IsOverflowing());
    auto other = NewPage(index);
    page->SplitInto(*other);
    EXPECT_EQ(Entries(*page), (std::vector<std::string>{"1/0>10", "2/0>20", "3/0>30"}));
    EXPECT_EQ(Entries(*other), (std::vector<std::string>{"4/0>40", "5/0>50"}));
}

TEST_F(IndexPages, ASplitInsideAGroupOfDuplicatesKeepsTheKeyOnBothPages) {
    TBVXIndex* index = T->AddIndex("ById", itIndex, {"id"});
    auto page = NewPage(index);
    for (int32_t row = 1; row <= 6; ++row) Insert(*page, 7, row, row * 10);
    ASSERT_TRUE(page->IsOverflowing());  // 11 + 7 + 6 x 8 > 64
    auto other = NewPage(index);
    // The cut falls between rows 3 and 4 of the only key, so the key image has to be written on
    // both pages, each with a row count of 3. Both pages then take 11 + 7 + 3 x 8 = 42 bytes.
    page->SplitInto(*other);
    EXPECT_EQ(Entries(*page), (std::vector<std::string>{"7/1>10", "7/2>20", "7/3>30"}));
    EXPECT_EQ(Entries(*other), (std::vector<std::string>{"7/4>40", "7/5>50", "7/6>60"}));
    EXPECT_FALSE(page->IsOverflowing());
    EXPECT_FALSE(other->IsOverflowing());

    // Back into one: the second page's first key is the prior's last one.
    TBVXIndexKey last(index, page.get());
    last.Last();
    const uint16_t total = static_cast<uint16_t>(last.GetPointerCount() + 3);
    // The row count follows the 5-byte key image. It is raised to the total, 3 + 3 = 6, before the
    // pages are joined, because the appended rows are to be read as part of this group. The two
    // bytes are copied as they lie in memory, which matches the page on a little-endian machine.
    std::memcpy(page->Bytes() + page->KeyOffset(0) + 5, &total, 2);
    // Both headers count: two pages of 42 bytes are not taken into one of 64.
    EXPECT_FALSE(other->CanTakeContentOf(*page));
    // With true, the first key of the page is taken as the one the prior page ends with, so its
    // rows continue that group and no second entry is made for the key. Without the count set
    // above, the rows 4 to 6 would not be reached through it.
    other->AppendToPrior(*page, true);
    EXPECT_EQ(other->KeyCount, 0);
    EXPECT_EQ(Entries(*page), (std::vector<std::string>{"7/1>10", "7/2>20", "7/3>30", "7/4>40",
                                                        "7/5>50", "7/6>60"}));
}

TEST_F(IndexPages, SplitsOfSeveralKeysChooseTheCutByPointerEntries) {
    TBVXIndex* index = T->AddIndex("ById", itIndex, {"id"});
    auto page = NewPage(index, 96);
    // Key 1 with four rows, key 2 with one, key 3 with four: 11 + 21 + 72 > 96.
    for (int32_t row = 1; row <= 4; ++row) Insert(*page, 1, row, row);
    Insert(*page, 2, 5, 5);
    for (int32_t row = 6; row <= 9; ++row) Insert(*page, 3, row, row);
    ASSERT_TRUE(page->IsOverflowing());
    auto other = NewPage(index, 96);
    // Nine pointer entries divide into five and four. That point lies between key 2 and key 3, so
    // no key has to appear on both pages. The pages take 11 + 2 x 7 + 5 x 8 = 65 and 11 + 7 + 4 x
    // 8 = 50 bytes.
    page->SplitInto(*other);
    EXPECT_EQ(Entries(*page),
              (std::vector<std::string>{"1/1>1", "1/2>2", "1/3>3", "1/4>4", "2/5>5"}));
    EXPECT_EQ(Entries(*other), (std::vector<std::string>{"3/6>6", "3/7>7", "3/8>8", "3/9>9"}));
}

TEST_F(IndexPages, MergingMovesEveryKeyToTheEndOfThePriorLeaf) {
    TBVXIndex* index = T->AddIndex("ById", itIndex, {"id"});
    auto prior = NewPage(index, 1024);
    auto page = NewPage(index, 1024);
    Insert(*prior, 1, 1, 10);
    Insert(*prior, 2, 2, 20);
    Insert(*page, 3, 3, 30);
    Insert(*page, 3, 4, 40);
    Insert(*page, 5, 5, 50);
    // The prior page has 41 bytes and this one 49, so together they fit easily into 1024.
    ASSERT_TRUE(page->CanTakeContentOf(*prior));
    ASSERT_TRUE(page->IsUnderflowing());
    // False because the first key here, 3, isn't the last key of the prior page, 2: all keys move
    // with their own entries. Key 3 takes both of its rows along.
    page->AppendToPrior(*prior, false);
    EXPECT_EQ(page->KeyCount, 0);
    // Emptying the page changes it as well, so it has to be marked like the page that receives the
    // keys.
    EXPECT_TRUE(page->Modified);
    EXPECT_EQ(Entries(*prior),
              (std::vector<std::string>{"1/1>10", "2/2>20", "3/3>30", "3/4>40", "5/5>50"}));
    // The header counts once, then four key entries and five pointer entries: 79 bytes.
    EXPECT_EQ(prior->UsedBytes, 11 + 4 * 7 + 5 * 8);
}

TEST_F(IndexPages, MarkingSetsTheRowsOfOneKeyWithinTheBitmap) {
    TBVXIndex* index = T->AddIndex("ById", itIndex, {"id"});
    auto page = NewPage(index, 1024);
    Insert(*page, 1, 1, 3);
    Insert(*page, 1, 2, 900);  // beyond the bitmap
    Insert(*page, 1, 3, 5);
    Insert(*page, 2, 4, 7);
    TBVXIndexKey pos(index, page.get());
    TBVXSparseBitmap forward(true, true, 0);
    // The bitmap has places for rows below 100, so the pointer 900 must be passed over without an
    // error and without being set.
    forward.Size = 100;
    pos.SetKeyNumber(0);
    pos.SetDuplicate(1);
    // Marking runs from the current row to the end of the key and leaves the position on its last
    // row. Pointer 3 lies before the start and pointer 7 belongs to the next key, so just 5 is
    // set.
    pos.MarkRemainingRows(forward);
    EXPECT_EQ(pos.Duplicate, 2);
    EXPECT_EQ(pos.KeyNumber, 0);
    EXPECT_EQ(forward.CountSet(), 1);
    EXPECT_TRUE(forward.IsSet(5));

    TBVXSparseBitmap backward(true, true, 0);
    backward.Size = 100;
    // The position is still on the third row, where the call above left it. Going back includes
    // that row, so 5 and 3 are both set, 900 is skipped, and the position ends on the first row.
    pos.MarkPrecedingRows(backward);
    EXPECT_EQ(pos.Duplicate, 0);
    EXPECT_EQ(backward.CountSet(), 2);
    EXPECT_TRUE(backward.IsSet(3));
    EXPECT_TRUE(backward.IsSet(5));
}

TEST_F(IndexPages, EntryFieldsChangeInPlace) {
    TBVXIndex* index = T->AddIndex("ByNameId", itIndex, {"name", "id"});
    auto page = NewPage(index, 1024);
    TBVXContainedIndexKeyValues key(index);
    key.Values[0]->SetAsString("ab");
    key.Values[1]->SetAsInteger(7);
    key.SetRowID(4);
    TBVXIndexKey pos(index, page.get());
    page->InsertKey(key, 40, pos);
    pos.ReadValues();
    EXPECT_EQ(TBVXIndexKey::KeyValuesText(pos), "ab,7");
    EXPECT_EQ(pos.GetRowID(), 4);
    pos.SetRowID(6);
    pos.SetPointer(60);
    EXPECT_EQ(pos.GetRowID(), 6);
    EXPECT_EQ(pos.GetPointer(), 60);
    // This changes the count field alone: it reads 3 while the page still has a single pointer
    // entry. A caller has to add or remove the entries itself and keep the two in step.
    pos.IncPointerCount(2);
    const int32_t count = page->KeyOffset(0) + GetKeyImageSize(*index);
    EXPECT_EQ(page->Bytes()[count], 3);
    pos.DecPointerCount(1);
    EXPECT_EQ(page->Bytes()[count], 2);
    // The count goes back to the one row that is really there before the entry is cleared, so that
    // the position and the page agree again.
    pos.SetPointerCount(1);
    pos.ClearEntry();
    // An image of 11 zero bytes, the count 1, a zero pointer entry.
    Bytes cleared(11, 0);
    cleared.insert(cleared.end(), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(page->KeyEntrySize, 13);
    // The compared range covers the key entry of 13 bytes, an image of 11 and the count of 2, and
    // the one pointer entry of 8 behind it.
    EXPECT_EQ(Bytes(page->Bytes() + page->KeyOffset(0),
                    page->Bytes() + page->KeyOffset(0) + page->KeyEntrySize + 8),
              cleared);
}

TEST_F(IndexPages, KeyValuesReadAndWriteThePageInPlace) {
    T->AddColumn("flag", static_cast<int32_t>(DATATYPE_BOOLEAN));
    T->AddColumn("big", kBigInt);
    TBVXColumn* code = T->AddColumn("code", kChar, 1);
    code->SetSubType(SUBTYPE_FIXED);
    code->SetLength(3);
    TBVXIndex* index = T->AddIndex("Wide", itIndex, {"name", "id", "flag", "big", "code"});
    auto page = NewPage(index, 1024);
    // The two keys differ in "id" alone, 7 and 9, so whichever value is read for that column tells
    // which key it came from.
    TBVXContainedIndexKeyValues key(index);
    key.Values[0]->SetAsString("ab");
    key.Values[1]->SetAsInteger(7);
    key.Values[2]->SetAsBoolean(true);
    key.Values[3]->SetAsBigInt(-3);
    key.Values[4]->SetAsString("q");
    key.SetRowID(4);
    TBVXIndexKey pos(index, page.get());
    page->InsertKey(key, 40, pos);
    key.Values[1]->SetAsInteger(9);
    key.SetRowID(5);
    page->InsertKey(key, 50, pos);

    // Reads follow the position.
    pos.SetKeyNumber(1);
    // ReadValues isn't called before this: the values of a position read from the page itself, so
    // a new key number is enough to change what they return.
    EXPECT_EQ(TBVXIndexKey::KeyValuesText(pos), "ab,9,TRUE,-3,q  ");
    pos.SetKeyNumber(0);
    EXPECT_EQ(TBVXIndexKey::KeyValuesText(pos), "ab,7,TRUE,-3,q  ");
    EXPECT_EQ(pos.Values[0]->GetDataSize(), 2);
    // The local key still has the id 9 of the second insert, and the position is on the key with
    // 7, so the position compares as lower.
    EXPECT_EQ(pos.Compare(key, 0, false), -1);

    // Writes land in the key image of the current key only, cut to the slot.
    page->Modified = false;
    // Writing in place doesn't sort the page again. After these calls the first key begins with
    // "abc" and lies above the second, which begins with "ab"; code that changes the order of a
    // key has to delete and insert it.
    pos.Values[0]->SetAsString("abcdef");
    pos.Values[1]->SetAsInteger(-1);
    pos.Values[4]->SetAsString("wxyz");
    pos.Values[2]->SetNull(true);
    EXPECT_TRUE(page->Modified);
    const Bytes image = {
        1, 3,    0,    'a',  'b',  'c',                     // the name cut to its 3 characters
        1, 0xFF, 0xFF, 0xFF, 0xFF,                          // -1
        0, 0,                                               // NULL
        1, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // -3
        1, 'w',  'x',  'y',                                 // cut to 3
    };
    ASSERT_EQ(GetKeyImageSize(*index), static_cast<int32_t>(image.size()));
    EXPECT_EQ(Bytes(page->Bytes() + page->KeyOffset(0),
                    page->Bytes() + page->KeyOffset(0) + GetKeyImageSize(*index)),
              image);
    EXPECT_TRUE(pos.Values[2]->IsNull());
    pos.SetKeyNumber(1);
    EXPECT_EQ(TBVXIndexKey::KeyValuesText(pos), "ab,9,TRUE,-3,q  ");

    // A position outside the page reads nothing.
    pos.SetKeyNumber(200);
    EXPECT_EQ(RaisedBy([&] { pos.Values[3]->GetBigInt(); }),
              Corrupt("The index page 0 is damaged"));
}

TEST_F(IndexPages, AWordInPlaceKeepsOneCharacterLessThanTheIndexedLength) {
    TBVXIndex* index = T->AddIndex("Words", itTextIndex, {"name"});
    index->SetIndexedWordLength(5);
    auto page = NewPage(index, 256);
    TBVXContainedIndexKeyValues word(index);
    // Four characters are the most that an indexed length of 5 can hold, so "help" fills its image
    // to the last byte and the row count follows directly.
    word.SetWord("help");
    TBVXIndexKey pos(index, page.get());
    page->InsertKey(word, 1, pos);
    ASSERT_EQ(pos.Count(), 1);
    EXPECT_EQ(pos.Values[0]->GetAsString(), "help");
    EXPECT_EQ(pos.Values[0]->GetLength(), 5);
    // A fifth character would be written over the low byte of the row count, which the checks
    // below read back as 1.
    pos.Values[0]->SetAsString("manual");
    EXPECT_EQ(pos.Values[0]->GetAsString(), "manu");
    // The pointer count after the image is untouched.
    EXPECT_EQ(pos.GetPointerCount(), 1);
    EXPECT_EQ(pos.GetPointer(), 1);
}

// Random inserts and deletes of keys with duplicates agree with an ordered
// reference; every overflowing page splits into two whose entries follow on,
// and the two merge back into one.
TEST_F(IndexPages, RandomChangesSplitsAndMergesKeepTheOrderOfAReference) {
    TBVXIndex* index = T->AddIndex("ById", itIndex, {"id"});
    std::mt19937 random(32);
    // A map sorts by the pair of id and row ID, which is the order of entries on the page, so
    // walking through it gives the expected texts directly.
    std::map<std::pair<int32_t, int32_t>, int32_t> reference;  // (id, row ID) -> pointer
    auto expected = [&] {
        std::vector<std::string> out;
        for (const auto& [key, pointer] : reference)
            out.push_back(std::to_string(key.first) + "/" + std::to_string(key.second) + ">" +
                          std::to_string(pointer));
        return out;
    };
    auto page = NewPage(index, 160);
    int32_t nextRow = 1, splits = 0;
    for (int32_t step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // About two steps in three insert, so the page keeps growing and overflows again after
        // each split. An empty reference forces an insert, as there would be nothing to delete.
        const bool insert = reference.empty() || random() % 3 != 0;
        if (insert) {
            const int32_t id = static_cast<int32_t>(random() % 6);
            // Row IDs are not used twice, so no insert can meet an equal entry and raise the
            // duplicate error, although there are just six different ids.
            const int32_t row = nextRow++;
            Insert(*page, id, row, row * 2);
            reference[{id, row}] = row * 2;
        } else {
            auto it = reference.begin();
            std::advance(it, static_cast<long>(random() % reference.size()));
            TBVXContainedIndexKeyValues key(index);
            key.Values[0]->SetAsInteger(it->first.first);
            key.SetRowID(it->first.second);
            TBVXIndexKey pos(index, page.get());
            // The entry was taken from the reference, so the page must hold it exactly; any other
            // result means that the two have drifted apart.
            ASSERT_EQ(page->FindEntry(key, pos), 0);
            page->DeleteKey(pos);
            reference.erase(it);
        }
        if (!page->IsOverflowing()) continue;
        auto upper = NewPage(index, 160);
        page->SplitInto(*upper);
        ++splits;
        ASSERT_FALSE(page->IsOverflowing());
        ASSERT_FALSE(upper->IsOverflowing());
        std::vector<std::string> both = Entries(*page);
        // The entries of the upper page are saved here because the merge further down empties it.
        const std::vector<std::string> rest = Entries(*upper);
        both.insert(both.end(), rest.begin(), rest.end());
        // The lower page followed by the upper one must give the whole reference in order. This
        // holds for a cut inside a group too, where the same id ends one page and begins the next.
        ASSERT_EQ(both, expected());
        // Keep the lower half: the reference drops what moved up.
        for (int32_t i = 0; i < upper->PointerCount; ++i)
            reference.erase(std::prev(reference.end()));
        ASSERT_EQ(Entries(*page), expected());
        // A fresh copy of the upper half merges back into an empty prior page.
        auto prior = NewPage(index, 160);
        // This has to come after the loop above, which still needs the pointer count of the upper
        // page. The prior page is empty, so it has no last key to continue and false is passed.
        upper->AppendToPrior(*prior, false);
        ASSERT_EQ(Entries(*prior), rest);
        ASSERT_EQ(upper->KeyCount, 0);
    }
    EXPECT_EQ(Entries(*page), expected());
    // A run that seldom overflowed would pass without having tested much, so a minimum number of
    // splits is part of the test.
    EXPECT_GT(splits, 100);
}

TEST_F(IndexPages, DamagedPagesRaiseCorruptAndNothingIsReadOutsideThem) {
    TBVXIndex* index = T->AddIndex("ById", itIndex, {"id"});
    struct Case {
        const char* What;
        Bytes Image;
    };
    // Each image breaks one rule for a page of 64 bytes. Eight keys need 11 + 8 x 7 = 67 bytes
    // before any row is counted. One key with seven rows needs 11 + 7 + 7 x 8 = 74. A key must
    // have at least one row, and the branch has the highest count that two bytes can hold.
    const Case kCases[] = {
        {"an unknown page type", {0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0}},
        {"more keys than the page holds", {0, 0, 0, 0, 3, 0, 0, 0, 0, 8, 0}},
        {"more pointers than the page holds",
         {0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 7, 0}},
        {"a key without pointers", {0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0}},
        {"a branch with 65,535 keys", {0, 0, 0, 0, 1, 255, 255}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.What);
        auto page = NewPage(index);
        page->BlockNumber = 5;
        // The images are shorter than the page, so the rest is set to zero and ReadHeader meets
        // the same bytes in every run.
        std::memset(page->DataStream->Memory, 0, 64);
        std::copy(c.Image.begin(), c.Image.end(), page->DataStream->Memory);
        page->DataStream->SetPosition(0);
        EXPECT_EQ(RaisedBy([&] { page->ReadHeader(*page->DataStream); }),
                  Corrupt("The index page 5 is damaged"));
        // A failed read must leave the page empty, so that code which goes on after the error
        // finds no keys and follows no offsets taken from the bad header.
        EXPECT_EQ(page->KeyCount, 0);
        EXPECT_EQ(page->PointerCount, 0);
    }
}

// A primary-key leaf holds one row pointer a key, beside the key: a leaf of
// 64 bytes (a header of 11, an entry of 9: a key of 5 and its pointer) reads
// with up to five keys, each its own group of one; from six on the entries run
// past the page and the page is damaged.
TEST_F(IndexPages, APrimaryKeyLeafReadsEachKeyAsAGroupOfOne) {
    TBVXIndex* index = T->AddIndex("PK", itPrimaryKey, {"id"});
    // The count starts at 0, which is valid for a leaf: such a page reads without an error and
    // gives no entries.
    for (uint8_t keys = 0; keys <= 10; ++keys) {
        SCOPED_TRACE(static_cast<int>(keys));
        auto page = NewPage(index);
        page->BlockNumber = 7;
        std::memset(page->DataStream->Memory, 0, 64);
        const Bytes header = {0, 0, 0, 0, 3, 0, 0, 0, 0, keys, 0};
        std::copy(header.begin(), header.end(), page->DataStream->Memory);
        // The loop stops at five entries because the sixth would end at byte 65, past the block.
        // For higher counts the header alone claims the missing entries.
        for (int32_t k = 0; k < std::min<int32_t>(keys, 5); ++k) {
            uint8_t* entry = page->DataStream->Memory + 11 + k * 9;
            // The page was set to zero before, so writing the low byte of the id and of the
            // pointer is enough for these small numbers.
            entry[0] = 1;                             // not NULL
            entry[1] = static_cast<uint8_t>(k + 1);   // id k + 1
            entry[5] = static_cast<uint8_t>(k + 21);  // row k + 21
        }
        page->DataStream->SetPosition(0);
        if (keys > 5) {
            EXPECT_EQ(RaisedBy([&] { page->ReadHeader(*page->DataStream); }),
                      Corrupt("The index page 7 is damaged"));
            EXPECT_EQ(page->KeyCount, 0);
            EXPECT_EQ(page->PointerCount, 0);
            continue;
        }
        page->ReadHeader(*page->DataStream);
        EXPECT_EQ(page->KeyCount, keys);
        EXPECT_EQ(page->PointerCount, keys);
        std::vector<std::string> expected;
        for (int32_t k = 0; k < keys; ++k) {
            // The group size can't come from the page here, since a primary key leaf stores no row
            // counts; it follows from the type of the index.
            EXPECT_EQ(page->GroupSize(k), 1);
            expected.push_back(std::to_string(k + 1) + "/0>" + std::to_string(k + 21));
        }
        EXPECT_EQ(Entries(*page), expected);
    }
}

}  // namespace
}  // namespace indexpage_test
}  // namespace dbengine
