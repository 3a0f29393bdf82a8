// The local store manager over a store folder on disk: the listing with the
// details of backup and update headers (foreign and damaged ones listed as
// plain files), the header layouts byte for byte, block transfers and their
// rules, copies that end, stop or fail, renames, deletes, refused file names,
// and dropping and renaming the store.
#include "dbengine/catalog/localstore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/storeheaders.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_store_session.h"

namespace dbengine {
namespace localstore_test {
namespace {

using testing::CatchEngineError;
using testing::TNamedTempFolder;
using testing::TStoreSession;

// Takes the stream's content from its first byte to its size, whatever the current position is, so
// no rewind is needed after writing.
std::string Bytes(TBVXMemoryStream& Stream) {
    return std::string(reinterpret_cast<const char*>(Stream.Memory),
                       static_cast<size_t>(Stream.Size()));
}

// The header bytes as the layout gives them, built by hand.
class TLayout {
  public:
    // Each method returns the object itself, so a layout can be written as one chain that reads in
    // the order of the bytes.
    TLayout& Raw(const std::string& Text) {
        Out += Text;
        return *this;
    }
    // Writes the least significant byte first on any machine: 12 becomes 0C 00 00 00. The cast to
    // unsigned keeps the shift free of sign extension, so -1 gives four FF bytes, which the tests
    // of damaged headers use.
    TLayout& Int32(int32_t Value) {
        for (int i = 0; i < 4; ++i)
            Out += static_cast<char>((static_cast<uint32_t>(Value) >> (8 * i)) & 0xFF);
        return *this;
    }
    // Follows the same byte order over eight bytes; 400 is 0x190 and becomes 90 01 followed by six
    // zero bytes.
    TLayout& Int64(int64_t Value) {
        for (int i = 0; i < 8; ++i)
            Out += static_cast<char>((static_cast<uint64_t>(Value) >> (8 * i)) & 0xFF);
        return *this;
    }
    // A text is its length in bytes as a 32-bit number and then the bytes, without a terminator.
    // "Sales" takes 4 + 5 = 9 bytes, and an empty text is four zero bytes.
    TLayout& Text(const std::string& Value) {
        Int32(static_cast<int32_t>(Value.size()));
        return Raw(Value);
    }
    TLayout& Byte(uint8_t Value) { return Raw(std::string(1, static_cast<char>(Value))); }
    std::string Out;
};

// The manager is made but not opened, because some tests depend on the store folder not existing
// yet. Files is a plain pointer that the fixture never deletes, while Manager is owned and works
// with both Files and the session.
class StoreManager : public ::testing::Test {
  protected:
    StoreManager() {
        Session = std::make_unique<TStoreSession>(Engine.get());
        Session->Settings->SetConfigPath(Config.Path);
        Session->Open("host:1", "Stores", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        // The copy test expects one report per block, so the interval between progress reports is
        // set to 0.
        Session->SetProgressTimeInterval(0);
        Files = AddStore("Files", StoreFolder());
        Manager = NewManager(*Files);
    }
    // The manager was built on the session's pointer, so it is destroyed while the session is
    // still open.
    ~StoreManager() override {
        Manager.reset();
        Session->Close();
    }

    std::string StoreFolder() const { return Data.Path + "files"; }
    std::string PathOf(const std::string& Name) const { return StoreFolder() + "/" + Name; }

    TBVXStore* AddStore(const std::string& Name, const std::string& Path,
                        int32_t Type = BVX_STORE_LOCAL) {
        return Session->AddStore(Name, Path, Type);
    }
    // The new manager is not open. Tests call this for further stores, or for a manager that is
    // needed for a single call.
    std::unique_ptr<TBVXLocalStoreManager> NewManager(TBVXStore& Store) {
        return std::make_unique<TBVXLocalStoreManager>(&Store, Session.get(),
                                                       Engine->GetFileManager(false, false));
    }

    // Writes past the manager, straight to disk, and creates the folder first, so a test can place
    // files before or after the store is opened. Binary mode keeps the header bytes unchanged.
    void WriteFile(const std::string& Name, const std::string& Content) {
        std::filesystem::create_directories(StoreFolder());
        std::ofstream Out(PathOf(Name), std::ios::binary);
        Out << Content;
    }
    // A file that does not exist also gives an empty string, so an empty result alone does not
    // prove that the file is there; Exists tells the two apart.
    std::string ReadFile(const std::string& Name) const {
        std::ifstream In(PathOf(Name), std::ios::binary);
        return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    }
    bool Exists(const std::string& Name) const { return std::filesystem::exists(PathOf(Name)); }

    // The session's signature digest, as backups of this engine carry it.
    const TBVXDigest& Signature() const { return Session->Settings->SignatureDigest(); }
    // A backup header of two tables with a catalog image of version 2.05.
    void FillBackup(TBVXBackupHeader& Header, bool WithCatalog) {
        Header.SignatureDigest.Assign(Signature());
        Header.Description = "nightly";
        Header.DatabaseName = "Sales";
        Header.DatabasePath = "/data/sales";
        Header.Created = 63'842'000'000'000;
        Header.UserName = "Administrator";
        Header.Compression = 4;
        Header.IncludesCatalog = WithCatalog;
        if (WithCatalog) {
            // The image is 12 bytes long: an 8-byte version followed by a 4-byte number. The
            // version is stored times 10,000, so 20500 stands for 2.05.
            TBVXMemoryStream Image;
            Image.WriteCurrency(20500);
            Image.WriteInteger(77);
            Header.Catalog.assign(Image.Memory, Image.Memory + Image.Size());
            // The length is a field of its own beside the bytes; the placeholder test relies on
            // being able to change one without the other.
            Header.CatalogLength = Image.Size();
        }
        // Each entry holds a name, a structure ID, a data offset and a data size. The numbers fit
        // together: Orders starts at 400 and takes 12,288 bytes, so Lines starts at 12,688.
        Header.Tables = {{"Orders", 11, 400, 12'288}, {"Lines", 12, 12'688, 4'096}};
    }
    // The empty path, the compression of 0 and the data size of 0 are deliberate, so that empty
    // and zero fields are written, read and listed as well.
    void FillUpdate(TBVXUpdateHeader& Header) {
        Header.SignatureDigest.Assign(Signature());
        Header.Description = "to branch";
        Header.DatabaseName = "Sales";
        Header.DatabasePath = "";
        Header.LastUpdate = 63'842'000'123'456;
        Header.UserName = "Clerk";
        Header.Compression = 0;
        Header.Tables = {{"Orders", 100, 0}};
    }
    // A file of the header's bytes followed by Tail.
    template <class THeader>
    void WriteHeaderFile(const std::string& Name, const THeader& Header,
                         const std::string& Tail = "") {
        TBVXMemoryStream Stream;
        ASSERT_TRUE(Header.WriteToFile(Stream));
        WriteFile(Name, Bytes(Stream) + Tail);
    }

    // One line per listed entry: kind, name, description, database, path,
    // created, user, compression, size, catalog, version, tables.
    std::vector<std::string> Listing(const std::string& Pattern = "*.*") {
        Manager->ListFiles(Pattern);
        std::vector<std::string> Lines;
        for (int32_t i = 0; i < Manager->FilesList->Count; ++i) {
            const TBVXStoreFile& F = *Manager->FilesList->GetItem(i);
            // A plain file's creation time differs from run to run, so a dash takes its place in
            // the line; headers carry a fixed time, which is printed.
            std::string Line = std::to_string(F.FileKind) + "|" + F.Name + "|" + F.Description +
                               "|" + F.DatabaseName + "|" + F.DatabasePath + "|" +
                               (F.FileKind == 0 ? std::string("-") : std::to_string(F.CreatedOn)) +
                               "|" + F.CreatedBy + "|" + std::to_string(F.CompressionLevel) + "|" +
                               std::to_string(F.Size) + "|" + (F.IncludesCatalog ? "C" : "-") +
                               "|" + std::to_string(F.CatalogVersion);
            for (const std::string& T : F.Tables) Line += "|" + T;
            Lines.push_back(Line);
            // Times that cannot be predicted are at least required to be set, for plain files too.
            EXPECT_GT(F.ModifiedOn, 0) << F.Name;
            EXPECT_GT(F.CreatedOn, 0) << F.Name;
        }
        return Lines;
    }

    TNamedTempFolder Config{"bvxstorecfg"};
    TNamedTempFolder Data{"bvxstoredata"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TStoreSession> Session;
    TBVXStore* Files = nullptr;
    std::unique_ptr<TBVXLocalStoreManager> Manager;
};

// The expected bytes are put together without the header classes, so an error made alike in
// writing and reading, which a round trip would hide, still shows.
TEST_F(StoreManager, HeadersAreLaidOutByteForByte) {
    auto Backup = std::make_unique<TBVXBackupHeader>();
    FillBackup(*Backup, true);
    TBVXMemoryStream Written;
    ASSERT_TRUE(Backup->WriteToFile(Written));
    // The digest is written as its 16 raw bytes, with no length in front, unlike the texts.
    const std::string Digest(reinterpret_cast<const char*>(Signature().Digest.data()), 16);
    // The body is built first because the header begins with its length, and that length does not
    // count its own four bytes. After the flag byte 1 come the catalog length 12 and the 12-byte
    // image, then the number of tables.
    TLayout Body;
    Body.Raw(Digest)
        .Text("nightly")
        .Text("Sales")
        .Text("/data/sales")
        .Int64(63'842'000'000'000)
        .Text("Administrator")
        .Int32(4)
        .Byte(1)
        .Int32(12)
        .Int64(20500)
        .Int32(77)
        .Int32(2)
        .Text("Orders")
        .Int32(11)
        .Int64(400)
        .Int64(12'288)
        .Text("Lines")
        .Int32(12)
        .Int64(12'688)
        .Int64(4'096);
    EXPECT_EQ(Bytes(Written),
              TLayout().Int32(static_cast<int32_t>(Body.Out.size())).Out + Body.Out);

    auto Update = std::make_unique<TBVXUpdateHeader>();
    FillUpdate(*Update);
    TBVXMemoryStream UpdateBytes;
    ASSERT_TRUE(Update->WriteToFile(UpdateBytes));
    // An update header has no catalog part, neither flag nor length nor image, and its table
    // entries carry no structure ID: the count of tables follows the compression directly.
    TLayout UpdateBody;
    UpdateBody.Raw(Digest)
        .Text("to branch")
        .Text("Sales")
        .Text("")
        .Int64(63'842'000'123'456)
        .Text("Clerk")
        .Int32(0)
        .Int32(1)
        .Text("Orders")
        .Int64(100)
        .Int64(0);
    EXPECT_EQ(Bytes(UpdateBytes),
              TLayout().Int32(static_cast<int32_t>(UpdateBody.Out.size())).Out + UpdateBody.Out);

    // Read back, both give the same fields.
    Written.SetPosition(0);
    auto Read = std::make_unique<TBVXBackupHeader>();
    // The fields checked after this sit behind texts of different lengths, and the second table
    // behind the image, so a reader that lost its place anywhere before them would fail here.
    ASSERT_TRUE(Read->ReadFromFile(Written));
    EXPECT_TRUE(Read->SignatureDigest.SameDigest(Signature()));
    EXPECT_EQ(Read->Description, "nightly");
    EXPECT_EQ(Read->CatalogVersion(), 20500);
    ASSERT_EQ(Read->Tables.size(), 2u);
    EXPECT_EQ(Read->Tables[1].Name, "Lines");
    EXPECT_EQ(Read->Tables[1].StructureID, 12u);
    EXPECT_EQ(Read->Tables[1].DataOffset, 12'688);
    UpdateBytes.SetPosition(0);
    auto ReadUpdate = std::make_unique<TBVXUpdateHeader>();
    ASSERT_TRUE(ReadUpdate->ReadFromFile(UpdateBytes));
    EXPECT_EQ(ReadUpdate->UserName, "Clerk");
    EXPECT_EQ(ReadUpdate->LastUpdate, 63'842'000'123'456);
    ASSERT_EQ(ReadUpdate->Tables.size(), 1u);
    EXPECT_EQ(ReadUpdate->Tables[0].DataSize, 0);
}

TEST_F(StoreManager, APlaceholderPassKeepsTheHeaderLength) {
    // The first pass announces no catalog while its image already takes its
    // place, and offsets of 0: the final pass overwrites it in place.
    auto Header = std::make_unique<TBVXBackupHeader>();
    FillBackup(*Header, true);
    const int32_t Length = Header->CatalogLength;
    // The length is set to 0 while the image bytes stay in Catalog. The writer must still put the
    // 12 bytes down, or the final header would be longer and run into the table data.
    Header->CatalogLength = 0;
    for (TBVXBackupTableEntry& Table : Header->Tables) Table.DataOffset = 0;
    TBVXMemoryStream File;
    ASSERT_TRUE(Header->WriteToFile(File));
    const int32_t FirstSize = File.Size();
    // These ten bytes stand for the table data that is written between the two passes.
    File.Write("table data", 10);
    Header->CatalogLength = Length;
    // Offsets have a fixed width of eight bytes, so the real value takes exactly the room of the 0
    // written before it.
    Header->Tables[0].DataOffset = FirstSize;
    File.SetPosition(0);
    ASSERT_TRUE(Header->WriteToFile(File));
    // The size is unchanged apart from the ten data bytes, so the second pass neither moved the
    // end of the file nor appended anything.
    EXPECT_EQ(File.Size(), FirstSize + 10);
    File.SetPosition(0);
    auto Read = std::make_unique<TBVXBackupHeader>();
    ASSERT_TRUE(Read->ReadFromFile(File));
    EXPECT_EQ(Read->Tables[0].DataOffset, FirstSize);
    EXPECT_EQ(File.Position(), FirstSize) << "the table data starts behind the header";
}

TEST_F(StoreManager, DamagedHeadersDoNotRead) {
    auto Header = std::make_unique<TBVXBackupHeader>();
    FillBackup(*Header, true);
    TBVXMemoryStream Whole;
    ASSERT_TRUE(Header->WriteToFile(Whole));
    const std::string Good = Bytes(Whole);
    // Every cut of the file, and the header's own length larger than what
    // the file holds.
    for (size_t Cut = 0; Cut < Good.size(); ++Cut) {
        TBVXMemoryStream Part;
        Part.Write(Good.data(), static_cast<int32_t>(Cut));
        Part.SetPosition(0);
        auto Read = std::make_unique<TBVXBackupHeader>();
        EXPECT_FALSE(Read->ReadFromFile(Part)) << "cut at " << Cut;
    }
    const std::string Digest(reinterpret_cast<const char*>(Signature().Digest.data()), 16);
    struct Case {
        const char* Name;
        std::string Body;
    };
    // The fields before the catalog: signature, three texts, time, user and
    // compression.
    const std::string Front =
        TLayout().Raw(Digest).Text("").Text("").Text("").Int64(0).Text("").Int32(6).Out;
    // The table count of 0x7FFFFFFF is the largest a signed 32-bit number holds, with no entry
    // behind it: the reader has to refuse it by the bytes that are left and not try to make room
    // for that many tables.
    const Case kCases[] = {
        {"a negative text length", TLayout().Raw(Digest).Int32(-1).Out},
        {"a text longer than the header", TLayout().Raw(Digest).Int32(1000).Raw("abc").Out},
        {"a Boolean byte of 2", TLayout().Raw(Front).Byte(2).Out},
        {"a negative catalog length", TLayout().Raw(Front).Byte(1).Int32(-8).Out},
        {"more tables than the header holds",
         TLayout().Raw(Front).Byte(0).Int32(0).Int32(0x7FFFFFFF).Out},
        {"a negative table count", TLayout().Raw(Front).Byte(0).Int32(0).Int32(-1).Out},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TBVXMemoryStream File;
        // The length in front matches the body exactly, so the check of the length passes and the
        // refusal has to come from the field inside.
        const std::string Bytes = TLayout().Int32(static_cast<int32_t>(c.Body.size())).Out + c.Body;
        File.Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
        File.SetPosition(0);
        auto Read = std::make_unique<TBVXBackupHeader>();
        EXPECT_FALSE(Read->ReadFromFile(File));
    }
    // A length that claims more than the file holds is refused before
    // anything is read.
    TBVXMemoryStream Huge;
    Huge.WriteInteger(0x7FFFFFF0);
    // The first four bytes of a good header are its length; they are replaced by the huge one, and
    // the rest is kept as it was.
    Huge.Write(Good.data() + 4, static_cast<int32_t>(Good.size() - 4));
    Huge.SetPosition(0);
    auto Read = std::make_unique<TBVXUpdateHeader>();
    EXPECT_FALSE(Read->ReadFromFile(Huge));
}

TEST_F(StoreManager, ListingShowsHeadersAndTreatsForeignAndDamagedFilesAsPlain) {
    auto Backup = std::make_unique<TBVXBackupHeader>();
    FillBackup(*Backup, true);
    // The 100 bytes behind the header belong to the file's size in the listing, but must not
    // disturb the reading of the header.
    WriteHeaderFile("Monday.BVXBkp", *Backup, std::string(100, 'x'));
    auto NoCatalog = std::make_unique<TBVXBackupHeader>();
    FillBackup(*NoCatalog, false);
    // Without tables and catalog this is the shortest backup the listing has to show; its line
    // ends after the version 0.
    NoCatalog->Tables.clear();
    WriteHeaderFile("bare.bvxbkp", *NoCatalog);
    auto Update = std::make_unique<TBVXUpdateHeader>();
    FillUpdate(*Update);
    WriteHeaderFile("Branch.BVXUpd", *Update);
    // Another engine's signature.
    auto Foreign = std::make_unique<TBVXBackupHeader>();
    FillBackup(*Foreign, true);
    // The signature alone is replaced, and the rest of the header stays readable, so the listing
    // must compare digests and not just check that the header can be read.
    Foreign->SignatureDigest.DigestText("another engine");
    WriteHeaderFile("Foreign.BVXBkp", *Foreign);
    // A header cut short, and one whose length says more than the file has.
    TBVXMemoryStream Cut;
    Update->WriteToFile(Cut);
    // Thirty bytes are the length (4), the digest (16), the description's length (4) and the six
    // characters "to bra", so the cut falls inside a text while the signature is still whole and
    // matches.
    WriteFile("Cut.BVXUpd", Bytes(Cut).substr(0, 30));
    // The length claims 5,000 bytes and five follow, which makes the nine bytes shown in the
    // expected line.
    WriteFile("Long.BVXBkp", TLayout().Int32(5000).Raw("short").Out);
    WriteFile("Empty.BVXBkp", "");
    WriteFile("notes.txt", "plain text");
    std::filesystem::create_directories(PathOf("Older.BVXBkp"));  // a folder is not listed

    Manager->Open(LOCK_SHARED);
    // The order ignores case: by byte values "Branch" would come before "bare". In the tables'
    // part each entry is the name, a tab and the data size, so 12288 is the size of Orders and not
    // its offset.
    const std::vector<std::string> Expected = {
        "1|bare.bvxbkp|nightly|Sales|/data/sales|63842000000000|Administrator|4|" +
            std::to_string(std::filesystem::file_size(PathOf("bare.bvxbkp"))) + "|-|0",
        "2|Branch.BVXUpd|to branch|Sales||63842000123456|Clerk|0|" +
            std::to_string(std::filesystem::file_size(PathOf("Branch.BVXUpd"))) + "|-|0|Orders\t0",
        "0|Cut.BVXUpd||||-||0|30|-|0",
        "0|Empty.BVXBkp||||-||0|0|-|0",
        "0|Foreign.BVXBkp||||-||0|" +
            std::to_string(std::filesystem::file_size(PathOf("Foreign.BVXBkp"))) + "|-|0",
        "0|Long.BVXBkp||||-||0|9|-|0",
        "1|Monday.BVXBkp|nightly|Sales|/data/sales|63842000000000|Administrator|4|" +
            std::to_string(std::filesystem::file_size(PathOf("Monday.BVXBkp"))) +
            "|C|20500|Orders\t12288|Lines\t4096",
        "0|notes.txt||||-||0|10|-|0",
    };
    EXPECT_EQ(Listing(), Expected);
    // The pattern is matched with the extension, ignoring case.
    const std::vector<std::string> Backups = Listing("*.bvxBKP");
    ASSERT_EQ(Backups.size(), 5u);
    // Thirteen characters cover the kind, the separator and the name "bare.bvxbkp".
    EXPECT_EQ(Backups.front().substr(0, 13), "1|bare.bvxbkp");
    // Listing again starts from an empty list.
    EXPECT_EQ(Listing("n*").size(), 1u);
}

TEST_F(StoreManager, OpeningMakesTheFolderAndRefusesStoresWithoutOne) {
    // The fixture has registered the store without touching the disk, so the folder found after
    // the open is the work of Open.
    ASSERT_FALSE(std::filesystem::exists(StoreFolder()));
    Manager->Open(LOCK_SHARED);
    EXPECT_TRUE(std::filesystem::is_directory(StoreFolder()));
    EXPECT_TRUE(Files->HoldsLock(LOCK_SHARED));
    EXPECT_TRUE(Manager->Active);

    // A plain file stands where the third case needs a parent folder, so creating "inner" below it
    // has to fail on disk.
    WriteFile("blocker", "a file where a folder should be");
    struct Case {
        const char* Name;
        std::string Path;
        int32_t Type;
        const char* Detail;
    };
    // A path of blanks counts as no path, as the empty pair of brackets in the message shows. The
    // remote store has none either, and the last case has a path that cannot be created.
    const Case kCases[] = {
        {"Blank", "  ", BVX_STORE_LOCAL, "()"},
        {"Remote", "", BVX_STORE_REMOTE, "()"},
        {"Blocked", PathOf("blocker") + "/inner", BVX_STORE_LOCAL, "blocker/inner)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TBVXStore* Store = AddStore(c.Name, c.Path, c.Type);
        auto Other = NewManager(*Store);
        const EBVXException Error = CatchEngineError([&] { Other->Open(LOCK_SHARED); });
        EXPECT_EQ(Error.ErrorCode, 401);
        EXPECT_NE(Error.ErrorMsg.find("The path specified for the store " + std::string(c.Name) +
                                      " does not exist"),
                  std::string::npos)
            << Error.ErrorMsg;
        EXPECT_NE(Error.ErrorMsg.find(c.Detail), std::string::npos) << Error.ErrorMsg;
        EXPECT_FALSE(Store->HoldsLock(LOCK_SHARED)) << "a failed open gives its lock back";
        // A failed open must not count, or a later close would be taken for an inner one and leave
        // the manager open.
        EXPECT_EQ(Other->OpenCount, 0);
    }
    // A relative path lies under the configuration folder.
    TBVXStore* Near = AddStore("Near", "backups");
    auto NearManager = NewManager(*Near);
    // The path is already resolved before the store is opened.
    EXPECT_EQ(NearManager->GetStorePath(), Config.Path + "backups");
    // The folder is made with LOCK_NONE as well, so creating it does not depend on taking a lock.
    NearManager->Open(LOCK_NONE);
    EXPECT_TRUE(std::filesystem::is_directory(Config.Path + "backups"));
}

TEST_F(StoreManager, OpensNestAndTheLastCloseGivesTheLockBack) {
    Manager->Open(LOCK_SHARED);
    Manager->Open(LOCK_SHARED);
    EXPECT_EQ(Manager->OpenCount, 2);
    // A write is left open across both closes, because the inner close must leave it alone and the
    // last one must cancel it and delete its file.
    Manager->BeginWriteFile("open.dat");
    Manager->Close(false);
    EXPECT_TRUE(Manager->Active);
    EXPECT_TRUE(Manager->Writing) << "an inner close keeps the transfer";
    EXPECT_TRUE(Files->HoldsLock(LOCK_SHARED));
    Manager->Close(false);
    EXPECT_FALSE(Manager->Active);
    EXPECT_FALSE(Manager->Writing);
    EXPECT_FALSE(Exists("open.dat")) << "closing cancels an open write";
    EXPECT_FALSE(Files->HoldsLock(LOCK_SHARED));
    // One close too many is ignored; the count stays at 0 and does not go negative, which would
    // upset the next open.
    Manager->Close(false);
    EXPECT_EQ(Manager->OpenCount, 0);

    // A forced close ends every open at once; an exclusive open releases
    // its exclusive lock. Within one session the exclusive lock admits no
    // second lock on the store.
    Manager->Open(LOCK_EXCLUSIVE);
    // The refused open raises 300 and leaves the count at 1, which is why the LOCK_NONE open after
    // it brings the count to 2.
    EXPECT_EQ(CatchEngineError([&] { Manager->Open(LOCK_SHARED); }).ErrorCode, 300);
    Manager->Open(LOCK_NONE);
    EXPECT_EQ(Manager->OpenCount, 2);
    EXPECT_TRUE(Files->HoldsLock(LOCK_EXCLUSIVE));
    // The count goes from 2 to 0 in one call, where a plain close would have left one open and the
    // exclusive lock in place.
    Manager->Close(true);
    EXPECT_EQ(Manager->OpenCount, 0);
    EXPECT_FALSE(Files->HoldsLock(LOCK_EXCLUSIVE));
    EXPECT_FALSE(Files->HoldsLock(LOCK_SHARED));
}

TEST_F(StoreManager, FilesStreamInAndOutBlockByBlock) {
    Manager->Open(LOCK_SHARED);
    std::string Content(150'000, '\0');
    // The pattern repeats after 251 bytes, which divides neither 7,000 nor 65,536, so a block that
    // is lost, doubled or put in the wrong place changes the content.
    for (size_t i = 0; i < Content.size(); ++i) Content[i] = static_cast<char>((i * 31) % 251);
    TBVXMemoryStream Source;
    Source.Write(Content.data(), static_cast<int32_t>(Content.size()));
    Source.SetPosition(0);
    Manager->BeginWriteFile("big.bin");
    int32_t Blocks = 0;
    while (Source.Remaining() > 0) {
        // The last block is shorter: 21 blocks of 7,000 make 147,000, and the remaining 3,000
        // bytes are the 22nd.
        const int32_t Want = std::min(7'000, Source.Remaining());
        ASSERT_EQ(Manager->WriteFile(Source, Want), Want);
        ++Blocks;
    }
    Manager->EndWriteFile();
    EXPECT_EQ(Blocks, 22);
    EXPECT_EQ(ReadFile("big.bin"), Content);

    const int64_t Size = Manager->BeginReadFile("big.bin");
    EXPECT_EQ(Size, 150'000);
    std::string Back;
    TBVXMemoryStream Buffer;
    Buffer.SetSize(65'536);
    // A result of 0 marks the end of the file. The reads give 65,536, 65,536 and 18,928 bytes,
    // together 150,000, and the fourth gives 0; the transfer stays open until EndReadFile.
    for (;;) {
        // Each read writes at the buffer's position and moves it on, so without the rewind the
        // second block would find no room left.
        Buffer.SetPosition(0);
        const int32_t Got = Manager->ReadFile(Buffer, 65'536);
        if (Got == 0) break;
        EXPECT_EQ(Buffer.Position(), Got);
        Back.append(reinterpret_cast<const char*>(Buffer.Memory), static_cast<size_t>(Got));
    }
    Manager->EndReadFile();
    EXPECT_EQ(Back, Content);
    // Without an open transfer nothing moves.
    Buffer.SetPosition(0);
    EXPECT_EQ(Manager->ReadFile(Buffer, 10), 0);
    EXPECT_EQ(Manager->WriteFile(Buffer, 10), 0);
    // A read never goes beyond the room the stream has.
    Manager->BeginReadFile("big.bin");
    // Of the 65,536 bytes in the buffer, six are left behind position 65,530, so a request for 100
    // bytes is cut to 6.
    Buffer.SetPosition(65'530);
    EXPECT_EQ(Manager->ReadFile(Buffer, 100), 6);
    Manager->CancelReadFile();
    EXPECT_FALSE(Manager->Reading);
}

TEST_F(StoreManager, OneTransferAtATime) {
    Manager->Open(LOCK_SHARED);
    WriteFile("old.txt", "previous content");
    TBVXMemoryStream Data;
    Data.Write("new", 3);

    // Beginning a write while a read is open ends the read.
    Manager->BeginReadFile("old.txt");
    Manager->BeginWriteFile("partial.txt");
    EXPECT_FALSE(Manager->Reading);
    EXPECT_TRUE(Manager->Writing);
    // Filling the stream left its position at the end, so without the rewind there would be no
    // bytes to hand over.
    Data.SetPosition(0);
    EXPECT_EQ(Manager->WriteFile(Data, 3), 3);
    // Beginning a read while a write is open deletes the partly written file.
    Manager->BeginReadFile("old.txt");
    EXPECT_FALSE(Exists("partial.txt"));
    EXPECT_TRUE(Manager->Reading);
    Manager->EndReadFile();

    // An existing file is emptied by a write; a cancelled write leaves no file.
    Manager->BeginWriteFile("old.txt");
    // The content is gone as soon as the write begins, so the cancel cannot bring it back: it
    // removes the file altogether.
    EXPECT_EQ(ReadFile("old.txt"), "");
    Manager->CancelWriteFile();
    EXPECT_FALSE(Exists("old.txt"));
    // A file being written is not listed (it is held exclusively).
    Manager->BeginWriteFile("busy.txt");
    WriteFile("free.txt", "x");
    Manager->ListFiles("*.*");
    // The count of 1 also depends on the steps before, in which partial.txt and old.txt were both
    // deleted by cancelled writes.
    ASSERT_EQ(Manager->FilesList->Count, 1);
    EXPECT_EQ(Manager->FilesList->GetItem(0)->Name, "free.txt");
    // Ending a write keeps the file even though nothing was written to it, where cancelling would
    // have deleted it.
    Manager->EndWriteFile();
    EXPECT_TRUE(Exists("busy.txt"));
}

TEST_F(StoreManager, CopiesReportTheirStatusAndLeaveNoCutTarget) {
    Manager->Open(LOCK_SHARED);
    const std::string Content(200'000, 'c');
    WriteFile("source.dat", Content);
    int32_t Reports = 0;
    std::vector<int32_t> Percents;
    Session->OnProgress = [&](int32_t Percent, bool&) {
        ++Reports;
        Percents.push_back(Percent);
    };
    // The copy's messages are compared as a whole list, so what the setup left behind is cleared
    // first.
    Session->Messages.clear();
    Manager->CopyFile("source.dat", "copy.dat");
    EXPECT_EQ(ReadFile("copy.dat"), Content);
    // The two messages name different files: the opening one names the target, the closing one the
    // source.
    EXPECT_EQ(Session->Messages,
              (std::vector<std::string>{"Copying the file copy.dat in the store Files...",
                                        "The file source.dat in the store Files was copied "
                                        "successfully"}));
    // Start, one report per block of 65,536 bytes, finish.
    EXPECT_EQ(Percents, (std::vector<int32_t>{0, 32, 65, 98, 100, 100}));

    // Stopped through progress after the first block: no target stays.
    Session->OnProgress = [&](int32_t Percent, bool& Continue) {
        // The report of 0 is let pass, so the stop comes at 32 percent, when the target already
        // holds a block that has to be removed.
        if (Percent > 0 && Percent < 100) Continue = false;
    };
    Session->Messages.clear();
    // A stopped copy returns without an exception, unlike the failed one below; the message and
    // the missing target are its only signs.
    Manager->CopyFile("source.dat", "stopped.dat");
    EXPECT_FALSE(Exists("stopped.dat"));
    EXPECT_EQ(Session->Messages.back(),
              "The copy of the file source.dat in the store Files did not complete");

    // Failed: the source shrinks under the copy, the read comes back empty.
    Session->OnProgress = [&](int32_t Percent, bool&) {
        // The source is cut to 1,000 bytes at the report after the first block. The next read
        // would start at 65,536, behind the new end, and gets nothing although more was due, which
        // must count as an error and not as the end of the copy.
        if (Percent > 0 && Percent < 100) std::filesystem::resize_file(PathOf("source.dat"), 1000);
    };
    Session->Messages.clear();
    const EBVXException Failed =
        CatchEngineError([&] { Manager->CopyFile("source.dat", "failed.dat"); });
    EXPECT_EQ(Failed.ErrorCode, 1306);
    EXPECT_NE(Failed.ErrorMsg.find("Error with the store Files (Error reading from the file "
                                   "source.dat)"),
              std::string::npos)
        << Failed.ErrorMsg;
    EXPECT_FALSE(Exists("failed.dat")) << "a failed copy deletes its partial target";
    EXPECT_EQ(Session->Messages.back(),
              "The copy of the file source.dat in the store Files did not complete");
    // Without a call-back the copies below run freely; the last one would act on source.dat
    // whichever file was being copied.
    Session->OnProgress = nullptr;

    // An empty file copies to an empty file; a copy onto itself is refused
    // and keeps the file; a missing source makes no target.
    WriteFile("empty.dat", "");
    Manager->CopyFile("empty.dat", "empty2.dat");
    EXPECT_TRUE(Exists("empty2.dat"));
    WriteFile("self.dat", "keep me");
    // The two names differ only in case and still count as the same file, even where the file
    // system would keep them apart.
    EXPECT_EQ(CatchEngineError([&] { Manager->CopyFile("self.dat", "SELF.dat"); }).ErrorCode, 600);
    EXPECT_EQ(ReadFile("self.dat"), "keep me");
    EXPECT_EQ(CatchEngineError([&] { Manager->CopyFile("missing.dat", "made.dat"); }).ErrorCode,
              600);
    EXPECT_FALSE(Exists("made.dat"));
}

TEST_F(StoreManager, RenameAndDelete) {
    Manager->Open(LOCK_SHARED);
    WriteFile("a.txt", "A");
    WriteFile("b.txt", "B");
    // The content is checked under the new name, so a rename that merely made an empty file would
    // not pass.
    Manager->RenameFile("a.txt", "c.txt");
    EXPECT_FALSE(Exists("a.txt"));
    EXPECT_EQ(ReadFile("c.txt"), "A");
    // Renaming onto an existing file is refused and keeps both.
    EXPECT_EQ(CatchEngineError([&] { Manager->RenameFile("c.txt", "b.txt"); }).ErrorCode, 600);
    EXPECT_EQ(ReadFile("b.txt"), "B");
    EXPECT_EQ(ReadFile("c.txt"), "A");
    Manager->DeleteFile("b.txt");
    EXPECT_FALSE(Exists("b.txt"));
    // Deleting a file that is already gone is an error, not a silent success.
    EXPECT_EQ(CatchEngineError([&] { Manager->DeleteFile("b.txt"); }).ErrorCode, 600);
    // A file being read cannot be renamed or deleted.
    Manager->BeginReadFile("c.txt");
    // The read holds the file, and it has to end before the file can be changed again.
    EXPECT_EQ(CatchEngineError([&] { Manager->DeleteFile("c.txt"); }).ErrorCode, 600);
    Manager->EndReadFile();
}

TEST_F(StoreManager, NamesWithAFolderPartAreRefused) {
    Manager->Open(LOCK_SHARED);
    WriteFile("in.txt", "inside");
    std::filesystem::create_directories(PathOf("sub"));
    // The names cover the parent folder, a subfolder with either kind of slash, the two dot names,
    // an absolute path, a colon as in a drive prefix, and the empty name.
    const std::vector<std::string> kNames = {"../in.txt", "sub/in.txt", "sub\\in.txt", "..",
                                             ".",         "/tmp/x",     "c:x",         ""};
    // Each entry puts the tested name into one argument and gives a plain name for the other, so
    // the refusal can come only from the tested one. Copy and rename appear twice, once for each
    // side.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> kOps = {
        {"BeginReadFile", [&](const std::string& N) { Manager->BeginReadFile(N); }},
        {"BeginWriteFile", [&](const std::string& N) { Manager->BeginWriteFile(N); }},
        {"CopyFile from", [&](const std::string& N) { Manager->CopyFile(N, "out.txt"); }},
        {"CopyFile to", [&](const std::string& N) { Manager->CopyFile("in.txt", N); }},
        {"RenameFile from", [&](const std::string& N) { Manager->RenameFile(N, "out.txt"); }},
        {"RenameFile to", [&](const std::string& N) { Manager->RenameFile("in.txt", N); }},
        {"DeleteFile", [&](const std::string& N) { Manager->DeleteFile(N); }},
        {"ListFiles", [&](const std::string& N) { Manager->ListFiles(N); }},
    };
    // Eight operations with eight names make 64 calls, and each must give the same error with the
    // name as it was passed.
    for (const auto& [Op, Run] : kOps) {
        for (const std::string& Name : kNames) {
            SCOPED_TRACE(std::string(Op) + " " + Name);
            const EBVXException Error = CatchEngineError([&] { Run(Name); });
            EXPECT_EQ(Error.ErrorCode, 1306);
            EXPECT_NE(Error.ErrorMsg.find("Error with the store Files (The file name " + Name +
                                          " must not name a folder)"),
                      std::string::npos)
                << Error.ErrorMsg;
        }
    }
    // After all those calls the disk is as it was: the source is unchanged, no target was made,
    // and nothing went into the subfolder.
    EXPECT_EQ(ReadFile("in.txt"), "inside");
    EXPECT_FALSE(Exists("out.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(PathOf("sub")));
}

TEST_F(StoreManager, DropAndRenameTheStore) {
    Manager->Open(LOCK_SHARED);
    WriteFile("one.txt", "1");
    WriteFile("two.BVXBkp", "2");
    // The drops and the rename below run on a closed manager, and the lock checks after them show
    // that the exclusive lock does not outlast the call.
    Manager->Close(false);

    // Keeping the files leaves the folder as it is.
    Manager->DropStore(true);
    EXPECT_TRUE(Exists("one.txt"));
    Manager->DropStore(false);
    EXPECT_FALSE(std::filesystem::exists(StoreFolder()));
    EXPECT_FALSE(Files->HoldsLock(LOCK_EXCLUSIVE));
    // A store whose folder is gone drops without complaint.
    Manager->DropStore(false);

    // A store with a blank path has no folder of its own: its drop never
    // touches the configuration folder.
    TBVXStore* Blank = AddStore("Blank", "");
    // A default-made iterator marks the end, so the distance is the number of entries in the
    // folder. The store's path resolves relative to that folder, so a blank one could otherwise
    // lead to it.
    const auto Before = std::distance(std::filesystem::directory_iterator(Config.Path), {});
    NewManager(*Blank)->DropStore(false);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Config.Path), {}), Before);
    EXPECT_TRUE(std::filesystem::exists(Config.Path + "BVXConfig.BVXCfg"));

    // Dropping dealt with the folder alone; the store's entry is still there and can take a new
    // name.
    Manager->RenameStore("Archive");
    EXPECT_EQ(Files->Name, "Archive");
    EXPECT_FALSE(Files->HoldsLock(LOCK_EXCLUSIVE));
}

// The raising methods are called directly, on a manager that was never opened, because the texts
// are what is tested: the name Files comes from the store, and the part in brackets is the
// argument.
TEST_F(StoreManager, ErrorsNameTheStore) {
    const struct {
        std::function<void()> Raise;
        int32_t Code;
        const char* Text;
    } kCases[] = {
        {[&] { Manager->RaiseNotOpen("LIST"); }, 402,
         "The store Files must be open in order to perform this operation (LIST)"},
        {[&] { Manager->RaiseReadOnly("WRITE"); }, 403,
         "The store Files is read-only and this operation cannot be performed (WRITE)"},
        {[&] { Manager->RaisePathNotFound("/x"); }, 401,
         "The path specified for the store Files does not exist (/x)"},
    };
    for (const auto& c : kCases) {
        const EBVXException Error = CatchEngineError(c.Raise);
        EXPECT_EQ(Error.ErrorCode, c.Code);
        // The texts are compared whole here, unlike in the other tests, which look for a part.
        EXPECT_EQ(Error.ErrorMsg, c.Text);
    }
}

}  // namespace
}  // namespace localstore_test
}  // namespace dbengine
