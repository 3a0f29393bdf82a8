// The BLOB stream over memo and BLOB fields: values written and read back
// through the fields at the sizes around the engine's block, the edit
// checks, the stream's edge cases, whole sizes passed to the engine, and
// browsing that keeps no BLOB in memory.
#include "dbengine/access/blobstream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/tablecomponent.h"
#include "dbengine/access/tests/component_world.h"
#include "dbengine/foundation/rowvalues.h"
#include "platform/data/fields.h"
#include "platform/system/streams.h"

namespace dbengine {
namespace blobstream_test {
namespace {

using component_world::ComponentWorld;
using component_world::ErrorOf;
using component_world::kLocalSession;
using component_world::kSessionKinds;
using component_world::OverEachSession;
using component_world::SessionKindName;
using component_world::TSessionKind;
using platform::TBlobStreamMode;

// A table that shows the column value behind a field of its active record.
class TPeekTable : public TBVXTable {
  public:
    using TBVXTable::TBVXTable;
    TBVXStaticRowValue& ValueOf(const std::string& FieldName) {
        platform::TField* Field = FieldByName(FieldName);
        return static_cast<TBVXStaticRowValue&>(
            ColumnValue(BufferRow(GetActiveRecordBuffer()), Field->FieldNo() - 1));
    }
};

// Bytes of every value 0..255 in turn, so that a cut or a shift shows.
std::string Pattern(size_t Size) {
    std::string Bytes(Size, '\0');
    for (size_t i = 0; i < Size; ++i) Bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return Bytes;
}

class BlobStreamWorld : public ComponentWorld {
  protected:
    explicit BlobStreamWorld(const TSessionKind& Kind = kLocalSession) : ComponentWorld(Kind) {
        Run("CREATE TABLE Pages (ID INTEGER PRIMARY KEY, Memo CLOB, Data BLOB)");
        Database->Close();
    }
    TPeekTable* NewPages(const std::string& SessionName = "Pages",
                         const std::string& DatabaseName = "yor") {
        auto* T = new TPeekTable(Form.get());
        T->SetSessionName(SessionName);
        T->SetDatabaseName(DatabaseName);
        T->SetTableName("Pages");
        return Fetching(T);
    }
    // A second session component with its own database component "other".
    void OpenSecondSession() {
        auto* S = new TBVXSession(Form.get());
        S->SetSessionName("Second");
        S->SetLoginUser("Administrator");
        S->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
        OverTheWorldsSession(*S);
        auto* D = new TBVXDatabase(S);
        D->SetDatabaseName("other");
        D->SetDatabase("Manual");
    }
    static std::string Saved(platform::TField* Field) {
        platform::TMemoryStream Out;
        static_cast<platform::TBlobField*>(Field)->SaveToStream(Out);
        return std::string(reinterpret_cast<const char*>(Out.Memory()),
                           static_cast<size_t>(Out.Size()));
    }
};

// Every case runs over a local session and over a remote one with fetch
// sizes 1 and 10.
using BlobStream = OverEachSession<BlobStreamWorld>;
INSTANTIATE_TEST_SUITE_P(Sessions, BlobStream, ::testing::ValuesIn(kSessionKinds), SessionKindName);

TEST_P(BlobStream, ValuesAtEverySizeComeBackInAnotherSession) {
    // 0 bytes, 1 byte, around the BLOB file's 512-byte block, and 1 MB.
    const size_t kSizes[] = {0, 1, 511, 512, 513, 1024, 1 << 20};
    TPeekTable* Pages = NewPages();
    Pages->Open();
    int32_t ID = 0;
    for (size_t Size : kSizes) {
        SCOPED_TRACE(Size);
        const std::string Text = Pattern(Size);
        Pages->Append();
        Pages->FieldByName("ID")->SetAsInteger(++ID);
        // The memo through AsString, the BLOB through LoadFromStream.
        Pages->FieldByName("Memo")->SetAsString(Text);
        platform::TStringStream In(Text);
        static_cast<platform::TBlobField*>(Pages->FieldByName("Data"))->LoadFromStream(In);
        Pages->Post();
    }
    Pages->Close();

    OpenSecondSession();
    TPeekTable* Other = NewPages("Second", "other");
    Other->Open();
    ID = 0;
    for (size_t Size : kSizes) {
        SCOPED_TRACE(Size);
        ASSERT_TRUE(Other->FindKey({platform::Variant(++ID)}));
        const std::string Text = Pattern(Size);
        EXPECT_EQ(Other->FieldByName("Memo")->IsNull(), Size == 0);
        EXPECT_EQ(Other->FieldByName("Memo")->AsString(), Text);
        EXPECT_EQ(Saved(Other->FieldByName("Data")), Text);
    }
}

TEST_P(BlobStream, TheEditChecksOfAWritableStream) {
    Run("INSERT INTO Pages VALUES (1, 'text', NULL)");
    TPeekTable* Pages = NewPages();
    Pages->Open();
    platform::TField* Memo = Pages->FieldByName("Memo");
    // Browsing: a read stream is fine, a writable one is refused.
    EXPECT_EQ(ErrorOf([&] { Pages->CreateBlobStream(Memo, TBlobStreamMode::bmWrite); }),
              "Table is not in edit or insert mode");
    std::unique_ptr<platform::TStream> Read =
        Pages->CreateBlobStream(Memo, TBlobStreamMode::bmRead);
    EXPECT_EQ(ErrorOf([&] { Read->Write("x", 1); }), "Field 'Memo' cannot be modified");
    Read.reset();
    // A read-only field refuses a writable stream even while editing, until
    // the field was modified in this edit.
    Pages->Edit();
    Memo->SetReadOnly(true);
    EXPECT_EQ(ErrorOf([&] { Pages->CreateBlobStream(Memo, TBlobStreamMode::bmReadWrite); }),
              "Field 'Memo' cannot be modified");
    Memo->SetReadOnly(false);
    Pages->CreateBlobStream(Memo, TBlobStreamMode::bmWrite)->Write("new", 3);
    Memo->SetReadOnly(true);
    EXPECT_TRUE(static_cast<platform::TBlobField*>(Memo)->Modified());
    {
        // A read/write stream starts at the beginning of what is there.
        std::unique_ptr<platform::TStream> Append =
            Pages->CreateBlobStream(Memo, TBlobStreamMode::bmReadWrite);
        EXPECT_EQ(Append->Size(), 3);
        Append->Seek(0, platform::TSeekOrigin::soEnd);
        Append->Write("er", 2);
    }
    Memo->SetReadOnly(false);
    Pages->Post();
    EXPECT_FALSE(static_cast<platform::TBlobField*>(Memo)->Modified());
    EXPECT_EQ(Query("SELECT Memo FROM Pages"), (component_world::TSqlRows{{"newer"}}));
}

TEST_P(BlobStream, EdgeCasesOfTheStream) {
    Run("INSERT INTO Pages VALUES (1, NULL, NULL)");
    Run("INSERT INTO Pages VALUES (2, 'abcdef', NULL)");
    TPeekTable* Pages = NewPages();
    Pages->Open();
    platform::TField* Memo = Pages->FieldByName("Memo");
    int32_t Changes = 0;
    Memo->OnChange = [&](platform::TField*) { ++Changes; };

    // A read stream on a NULL value is empty.
    {
        std::unique_ptr<platform::TStream> S =
            Pages->CreateBlobStream(Memo, TBlobStreamMode::bmRead);
        char Byte = 0;
        EXPECT_EQ(S->Size(), 0);
        EXPECT_EQ(S->Read(&Byte, 1), 0);
    }
    // A write stream freed unwritten leaves the field NULL and modified, and
    // posting stores NULL over the old value.
    ASSERT_TRUE(Pages->FindKey({platform::Variant(2)}));
    Pages->Edit();
    Pages->CreateBlobStream(Memo, TBlobStreamMode::bmWrite).reset();
    EXPECT_TRUE(Memo->IsNull());
    EXPECT_TRUE(static_cast<platform::TBlobField*>(Memo)->Modified());
    EXPECT_EQ(Changes, 1);
    Pages->Post();
    EXPECT_EQ(Query("SELECT Memo FROM Pages WHERE ID = 2"), (component_world::TSqlRows{{"NULL"}}));

    // Writing 0 bytes through a read/write stream counts as a change.
    Pages->Edit();
    Pages->CreateBlobStream(Memo, TBlobStreamMode::bmReadWrite)->Write("", 0);
    EXPECT_EQ(Changes, 2);
    EXPECT_TRUE(static_cast<platform::TBlobField*>(Memo)->Modified());
    Pages->Cancel();

    // Seeking: both widths, and an origin outside 0..2 answers 0 unmoved.
    Run("UPDATE Pages SET Memo = 'abcdef' WHERE ID = 2");
    Pages->Refresh();
    auto S = std::unique_ptr<TBVXBlobStream>(static_cast<TBVXBlobStream*>(
        Pages->CreateBlobStream(Memo, TBlobStreamMode::bmRead).release()));
    EXPECT_EQ(S->Seek(int32_t{2}, uint16_t{0}), 2);
    EXPECT_EQ(S->Seek(int32_t{1}, uint16_t{1}), 3);
    EXPECT_EQ(S->Seek(int32_t{0}, uint16_t{3}), 0);
    EXPECT_EQ(S->Seek(int64_t{0}, platform::TSeekOrigin::soCurrent), 3);
    EXPECT_EQ(S->Seek(int64_t{-2}, platform::TSeekOrigin::soEnd), 4);
    char Two[2] = {};
    EXPECT_EQ(S->Read(Two, 2), 2);
    EXPECT_EQ(std::string(Two, 2), "ef");
    S.reset();

    // The first read stream let go of the loaded value; a second one loads
    // it again.
    EXPECT_FALSE(Pages->ValueOf("Memo").BlobLoaded);
    EXPECT_EQ(Memo->AsString(), "abcdef");
    EXPECT_FALSE(Pages->ValueOf("Memo").BlobLoaded);
}

TEST_P(BlobStream, SetSizePassesTheWholeSizeAndRefusesWhatTheValueCannotHold) {
    Run("INSERT INTO Pages VALUES (1, 'abcdef', NULL)");
    TPeekTable* Pages = NewPages();
    Pages->Open();
    Pages->Edit();
    auto S = std::unique_ptr<TBVXBlobStream>(static_cast<TBVXBlobStream*>(
        Pages->CreateBlobStream(Pages->FieldByName("Memo"), TBlobStreamMode::bmReadWrite)
            .release()));
    // 4 GiB + 1 would be 1 byte by its low 32 bits; 2 GiB is one past what
    // the value holds. Both are refused and the value stays.
    const int64_t kRefused[] = {(int64_t{1} << 32) + 1, int64_t{1} << 31};
    for (int64_t Size : kRefused) {
        SCOPED_TRACE(Size);
        EXPECT_THROW(S->SetSize(Size), EBVXError);
        EXPECT_EQ(S->Size(), 6);
    }
    // Sizes it can hold are taken, with 64 and 32 bits alike.
    S->SetSize(int64_t{4});
    EXPECT_EQ(S->Size(), 4);
    S->SetSize(int32_t{3});
    EXPECT_EQ(S->Size(), 3);
    S.reset();
    Pages->Post();
    EXPECT_EQ(Query("SELECT Memo FROM Pages"), (component_world::TSqlRows{{"abc"}}));
}

TEST_P(BlobStream, BrowsingLargeValuesKeepsNoneInMemory) {
    TPeekTable* Pages = NewPages();
    Pages->Open();
    for (int32_t ID = 1; ID <= 6; ++ID) {
        Pages->Append();
        Pages->FieldByName("ID")->SetAsInteger(ID);
        Pages->FieldByName("Memo")->SetAsString(Pattern(200000 + static_cast<size_t>(ID)));
        Pages->Post();
    }
    Pages->First();
    int32_t Read = 0;
    while (!Pages->Eof()) {
        EXPECT_EQ(Pages->FieldByName("Memo")->AsString().size(), 200000u + ++Read);
        TBVXStaticRowValue& Value = Pages->ValueOf("Memo");
        EXPECT_FALSE(Value.BlobLoaded);
        EXPECT_EQ(Value.BlobStream->Capacity(), 0);
        Pages->Next();
    }
    EXPECT_EQ(Read, 6);
}

}  // namespace
}  // namespace blobstream_test
}  // namespace dbengine
