// Store files: entry and list images per kind in golden bytes, capacity
// steps, assignment, and damaged images refused.
#include "dbengine/foundation/storefiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/tests/test_support.h"

namespace dbengine {
namespace storefiles_test {
namespace {

using testing::CatchEngineError;

// Golden image bytes written field by field.
struct Image {
    std::vector<uint8_t> B;
    // Writes the value least significant byte first. The cast to unsigned comes before the shift,
    // so a negative count such as -1 gives a plain FF FF FF FF.
    Image& I32(int32_t V) {
        for (int i = 0; i < 4; ++i)
            B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i)));
        return *this;
    }
    Image& I64(int64_t V) {
        for (int i = 0; i < 8; ++i)
            B.push_back(static_cast<uint8_t>(static_cast<uint64_t>(V) >> (8 * i)));
        return *this;
    }
    // A text is a 32-bit byte length followed by the bytes with no terminator, so "Sales" becomes
    // 05 00 00 00 and five letters.
    Image& Str(const std::string& S) {
        I32(static_cast<int32_t>(S.size()));
        B.insert(B.end(), S.begin(), S.end());
        return *this;
    }
    Image& Byte(uint8_t V) {
        B.push_back(V);
        return *this;
    }
};

// Copies up to Size, not Capacity, so the padding a stream keeps behind its content never enters a
// comparison.
std::vector<uint8_t> Bytes(const TBVXMemoryStream& S) {
    return std::vector<uint8_t>(S.Memory, S.Memory + S.Size());
}

// Gives every kind the same field values. Differences between the saved images then come from the
// kind alone.
TBVXStoreFile Entry(int32_t Kind) {
    TBVXStoreFile f;
    f.FileKind = Kind;
    f.Name = "Sales.bkp";
    // No expected image below contains this text: saving drops the description, and only Assign
    // carries it over.
    f.Description = "nightly";
    f.DatabaseName = "Sales";
    f.DatabasePath = "/data/sales";
    // Needs more than 32 bits, so a date cut to an integer would show up in the golden bytes.
    f.CreatedOn = 63000000000000;
    f.CreatedBy = "Admin";
    f.CompressionLevel = 6;
    f.Size = 4096;
    f.ModifiedOn = 63000000001000;
    f.IncludesCatalog = true;
    f.CatalogVersion = 52000;  // 5.20
    f.Tables = {"Customers\t12", "Orders\t40"};
    return f;
}

TEST(StoreFiles, EntryImagesByKind) {
    struct Case {
        int32_t Kind;
        Image Expected;
    };
    // The image of a backup or update file up to its kind's own fields.
    auto described = [](int32_t Kind) {
        // Fixes the field order that kinds 1 and 2 share: kind, name, database name and path,
        // creation, compression level, size, modification. Moving one field breaks both images.
        return Image()
            .I32(Kind)
            .Str("Sales.bkp")
            .Str("Sales")
            .Str("/data/sales")
            .I64(63000000000000)
            .Str("Admin")
            .I32(6)
            .I64(4096)
            .I64(63000000001000);
    };
    // Kind 0 skips the database fields, kind 1 puts the catalog flag and version before its
    // tables, and kind 2 goes straight to the table count. Kind 7 shows that another kind is
    // stored with just its kind and name.
    const Case kCases[] = {
        {0, Image().I32(0).Str("Sales.bkp").I64(63000000000000).I64(4096).I64(63000000001000)},
        {1, described(1).Byte(1).I64(52000).I32(2).Str("Customers\t12").Str("Orders\t40")},
        {2, described(2).I32(2).Str("Customers\t12").Str("Orders\t40")},
        {7, Image().I32(7).Str("Sales.bkp")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Kind);
        TBVXMemoryStream s;
        Entry(c.Kind).SaveToStream(s);
        EXPECT_EQ(Bytes(s), c.Expected.B);
        if (c.Kind == 0) {
            // 4 for the kind, 4 for the name's length, 9 for "Sales.bkp" and 24 for three 64-bit
            // values make 41 bytes.
            EXPECT_EQ(s.Size(), 4 + 4 + 9 + 24);
        }

        TBVXStoreFile back;
        // Old values in the target show that loading resets even those fields that the image
        // doesn't hold.
        back.Description = "stale";
        back.DatabaseName = "stale";
        s.SetPosition(0);
        back.LoadFromStream(s);
        // Loading must consume exactly what saving wrote, because in a list the next entry starts
        // right there.
        EXPECT_EQ(s.Remaining(), 0);
        EXPECT_EQ(back.FileKind, c.Kind);
        EXPECT_EQ(back.Name, "Sales.bkp");
        EXPECT_EQ(back.Description, "");
        const bool hasDatabase = c.Kind == 1 || c.Kind == 2;
        EXPECT_EQ(back.DatabaseName, hasDatabase ? "Sales" : "");
        EXPECT_EQ(back.CreatedBy, hasDatabase ? "Admin" : "");
        EXPECT_EQ(back.Tables.size(), hasDatabase ? 2u : 0u);
        EXPECT_EQ(back.IncludesCatalog, c.Kind == 1);
    }
}

TEST(StoreFiles, ListsGrowInStepsOf64AndRoundTrip) {
    TBVXStoreFilesList list;
    for (int32_t i = 0; i < 65; ++i) {
        auto* f = new TBVXStoreFile();
        f->Name = "f" + std::to_string(i);
        // Cycles through kinds 0, 1 and 2, so entries of different lengths follow each other in
        // the list image.
        f->FileKind = i % 3;
        list.Add(f);
    }
    EXPECT_EQ(list.Count, 65);
    // The 65th entry no longer fits the first step of 64, so the capacity goes to 128.
    EXPECT_EQ(list.Capacity, 128);

    TBVXMemoryStream s;
    list.SaveToStream(s);
    TBVXStoreFilesList back;
    s.SetPosition(0);
    back.LoadFromStream(s);
    // Stops the test on a short list, before index 64 is read.
    ASSERT_EQ(back.Count, 65);
    EXPECT_EQ(back.GetItem(64)->Name, "f64");
    // 64 % 3 is 1.
    EXPECT_EQ(back.GetItem(64)->FileKind, 1);
    TBVXMemoryStream again;
    back.SaveToStream(again);
    // Saving the loaded list again and comparing bytes covers every stored field without naming
    // each one.
    EXPECT_EQ(Bytes(again), Bytes(s));

    TBVXStoreFilesList copy;
    copy.Assign(list);
    EXPECT_EQ(copy.Count, 65);
    // Emptying the source after Assign shows that the copy has entries of its own. Clear drops the
    // entries but keeps the room for 128.
    list.Clear();
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Capacity, 128);
    EXPECT_EQ(copy.GetItem(3)->Name, "f3");

    TBVXStoreFile described = Entry(1);
    TBVXStoreFile assigned;
    assigned.Assign(described);
    EXPECT_EQ(assigned.Description, "nightly");
    EXPECT_EQ(assigned.Tables, described.Tables);
    // Growing from two tables to three keeps the list and appends an empty text.
    assigned.SetTableCount(3);
    EXPECT_EQ(assigned.Tables.back(), "");
}

TEST(StoreFiles, DamagedImagesAreRefused) {
    struct Case {
        Image Input;
        const char* Message;
        int32_t Kept;  // entries left in the list
    };
    // A count of 3 is refused up front: only 9 bytes follow, while kind and name length alone take
    // 8 per entry. The third case has a blank where the name belongs, as reading the name itself
    // failed. In the fourth, entry "a" loads whole and "b" lacks two of its three 64-bit values.
    const Case kCases[] = {
        {Image().I32(3).I32(0).Str("a"),
         "The store file list is corrupt (The number of files is not valid (3))", 0},
        {Image().I32(-1), "The store file list is corrupt (The number of files is not valid (-1))",
         0},
        {Image().I32(1).I32(0).I32(1000).Str("x"),
         "The store file  is corrupt (A text is longer than the image)", 1},
        {Image().I32(2).I32(7).Str("a").I32(0).Str("b").I64(1),
         "The store file b is corrupt (The image is incomplete)", 2},
        {Image().I32(1).I32(2).Str("u").Str("").Str("").I64(0).Str("").I32(0).I64(0).I64(0).I32(
             1000000),
         "The store file u is corrupt (The number of tables is not valid (1000000))", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Message);
        TBVXMemoryStream s;
        s.Write(c.Input.B.data(), static_cast<int32_t>(c.Input.B.size()));
        s.SetPosition(0);
        TBVXStoreFilesList list;
        EBVXException e = CatchEngineError([&] { list.LoadFromStream(s); });
        EXPECT_EQ(e.ErrorCode, 601);
        EXPECT_EQ(std::string(e.what()), std::string("Brevantix Error #601 ") + c.Message);
        // The entry being read when loading fails is already in the list, so it counts: "a" and
        // the broken "b" make 2.
        EXPECT_EQ(list.Count, c.Kept);
    }
}

TEST(StoreManager, OpenAndCloseKeepItsState) {
    // Stubs out the file operations so that the state kept by the base class can be tested without
    // any storage.
    class TFolderlessStore : public TBVXStoreManager {
      public:
        void ListFiles(const std::string&) override { FilesList->Clear(); }
        int64_t BeginReadFile(const std::string&) override { return 0; }
        int32_t ReadFile(TBVXMemoryStream&, int32_t) override { return 0; }
        void CancelReadFile() override {}
        void EndReadFile() override {}
        void BeginWriteFile(const std::string&) override {}
        int32_t WriteFile(TBVXMemoryStream&, int32_t Count) override { return Count; }
        void CancelWriteFile() override {}
        void EndWriteFile() override {}
        void CopyFile(const std::string&, const std::string&) override {}
        void RenameFile(const std::string&, const std::string&) override {}
        void DeleteFile(const std::string&) override {}
    };
    TFolderlessStore store;
    EXPECT_FALSE(store.Active);
    // The list must exist before Open, since ListFiles above uses it unchecked.
    ASSERT_NE(store.FilesList, nullptr);
    store.Open(BVX_STORE_LOCK_SHARED);
    EXPECT_TRUE(store.Active);
    store.Close(false);
    EXPECT_FALSE(store.Active);
}

}  // namespace
}  // namespace storefiles_test
}  // namespace dbengine
