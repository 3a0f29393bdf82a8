// PUBLISH, UNPUBLISH, SAVE UPDATES and LOAD UPDATES of the local database
// manager between two copies of one database: the copy that loads the
// changes the other saved holds the same rows, entries of several tables
// apply in the order they were made, a change that came from the copy is not
// applied again, the update file's header is laid out byte for byte, and a
// damaged file is refused with the database left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/localstore.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/storeheaders.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/update_world.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace localupdates_test {
namespace {

// The little-endian bytes the layout gives a header field.
std::string Int32Bytes(int32_t Value) {
    std::string Out;
    for (int i = 0; i < 4; ++i)
        Out += static_cast<char>((static_cast<uint32_t>(Value) >> (8 * i)) & 0xFF);
    return Out;
}
std::string Int64Bytes(int64_t Value) {
    std::string Out;
    for (int i = 0; i < 8; ++i)
        Out += static_cast<char>((static_cast<uint64_t>(Value) >> (8 * i)) & 0xFF);
    return Out;
}
std::string TextBytes(const std::string& Value) {
    return Int32Bytes(static_cast<int32_t>(Value.size())) + Value;
}
int32_t Int32At(const std::string& Bytes, size_t At) {
    uint32_t Value = 0;
    for (int i = 3; i >= 0; --i)
        Value = (Value << 8) | static_cast<uint8_t>(Bytes[At + static_cast<size_t>(i)]);
    return static_cast<int32_t>(Value);
}

// The header of an update file's bytes.
TBVXUpdateHeader HeaderOf(const std::string& File) {
    TBVXMemoryStream Stream;
    Stream.Write(reinterpret_cast<const uint8_t*>(File.data()), static_cast<int32_t>(File.size()));
    Stream.SetPosition(0);
    TBVXUpdateHeader Header;
    if (!Header.ReadFromFile(Stream)) ADD_FAILURE() << "the update file's header does not read";
    return Header;
}
// File with its header replaced by Header's bytes.
std::string WithHeader(const std::string& File, const TBVXUpdateHeader& Header) {
    TBVXMemoryStream Stream;
    Header.WriteToFile(Stream);
    const std::string Bytes(reinterpret_cast<const char*>(Stream.Memory),
                            static_cast<size_t>(Stream.Size()));
    return Bytes + File.substr(4 + static_cast<size_t>(Int32At(File, 0)));
}
// The file positions of the entries of a run.
std::vector<size_t> EntryStarts(const std::string& File, const TBVXUpdateTableEntry& Run) {
    std::vector<size_t> Starts;
    auto At = static_cast<size_t>(Run.DataOffset);
    const auto End = static_cast<size_t>(Run.DataOffset + Run.DataSize);
    while (At < End) {
        Starts.push_back(At);
        At += 4 + static_cast<size_t>(Int32At(File, At));
    }
    return Starts;
}

// Whether the table Name of the database D is published.
bool IsPublished(TBVXLocalDatabaseManager& D, const std::string& Name) {
    auto* Table =
        static_cast<TBVXBaseTable*>(D.Catalog->DefaultSchema->BaseTables->FindByName(Name, true));
    return Table->Published;
}

TSqlError ErrorOf(const std::function<void()>& Body) {
    return SqlErrorOf(Body);
}

// The changes of a day at the source: a new part and order, a part's
// stock and an order's amount changed, an order deleted, a part's name set
// and its stock cleared.
void MakeChanges(TUpdateWorld& W) {
    W.Run("Source", "INSERT INTO Parts VALUES (6, 'new', 60)");
    W.Run("Source", "UPDATE Parts SET Stock = 25 WHERE ID = 2");
    W.Run("Source", "INSERT INTO Orders VALUES (4, 6, 400)");
    W.Run("Source", "UPDATE Orders SET Amount = 150 WHERE ID = 1");
    W.Run("Source", "DELETE FROM Orders WHERE ID = 3");
    W.Run("Source", "UPDATE Parts SET Name = 'renamed', Stock = NULL WHERE ID = 5");
}
bool SaveFrom(TUpdateWorld& W, const std::string& Name, int32_t Compression = 6,
              bool IfNotEmpty = false, const std::vector<std::string>& Tables = {}) {
    return W.On("Source").SaveUpdates(Name, "Transfer", Tables, "nightly", Compression, IfNotEmpty);
}
bool LoadInto(TUpdateWorld& W, const std::string& Name, const std::string& Into = "Copy") {
    return W.On(Into).LoadUpdates(Name, "Transfer", {}, false);
}

class UpdateFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Folder.Path.empty());
        W.Build();
        // Every progress step reaches the session's handler.
        W.S->Session->SetProgressTimeInterval(0);
    }

    void ChangeSource() { MakeChanges(W); }
    bool Save(const std::string& Name, int32_t Compression = 6, bool IfNotEmpty = false,
              const std::vector<std::string>& Tables = {}) {
        return SaveFrom(W, Name, Compression, IfNotEmpty, Tables);
    }
    bool Load(const std::string& Name, const std::string& Into = "Copy") {
        return LoadInto(W, Name, Into);
    }

    TNamedTempFolder Folder{"bvxupdates"};
    TUpdateWorld W{Folder.Path};
};

struct SaveCase {
    const char* Name;
    int32_t PublishColumns;  // 0 changed columns, 1 every column
    int32_t Compression;
};
const SaveCase kSaveCases[] = {
    {"changed columns, deflated", 0, 6},
    {"changed columns, stored", 0, 0},
    {"every column, deflated", 1, 9},
    {"every column, stored", 1, 0},
};

TEST(UpdateFileRoundTrips, TheCopyThatLoadsTheSavedChangesEqualsTheSource) {
    for (const SaveCase& C : kSaveCases) {
        SCOPED_TRACE(C.Name);
        TNamedTempFolder Folder{"bvxupdcase"};
        TUpdateWorld W(Folder.Path);
        W.Build();
        TBVXLocalDatabaseManager& Source = W.On("Source");
        EXPECT_TRUE(Source.PublishDatabase({}, C.PublishColumns));
        EXPECT_TRUE(IsPublished(Source, "Parts"));
        EXPECT_TRUE(IsPublished(Source, "Orders"));
        MakeChanges(W);
        ASSERT_TRUE(SaveFrom(W, "day1", C.Compression));
        ASSERT_TRUE(W.HasUpdate("day1"));
        EXPECT_EQ(HeaderOf(W.ReadUpdate("day1")).Compression, C.Compression);
        EXPECT_NE(W.Contents("Copy"), W.Contents("Source"));
        ASSERT_TRUE(LoadInto(W, "day1"));
        EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
        // The logs were emptied: nothing more to save.
        EXPECT_TRUE(SaveFrom(W, "day2", C.Compression, true));
        EXPECT_FALSE(W.HasUpdate("day2"));
        // Later changes travel in the next file.
        W.Run("Source", "DELETE FROM Orders WHERE ID = 2");
        W.Run("Source", "UPDATE Parts SET Stock = 0 WHERE ID = 1");
        ASSERT_TRUE(SaveFrom(W, "day3", C.Compression, true));
        ASSERT_TRUE(LoadInto(W, "day3"));
        EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
    }
}

TEST_F(UpdateFiles, EntriesOfSeveralTablesApplyInTheOrderTheyWereMade) {
    W.On("Source").PublishDatabase({}, 0);
    // Only in this order do the foreign key's checks pass: a part before
    // the order that refers to it, an order deleted before its part.
    W.Run("Source", "INSERT INTO Parts VALUES (7, 'seven', 70)");
    W.Run("Source", "INSERT INTO Orders VALUES (7, 7, 700)");
    W.Run("Source", "DELETE FROM Orders WHERE ID = 1");
    W.Run("Source", "DELETE FROM Parts WHERE ID = 1");
    W.Run("Source", "UPDATE Orders SET Part = 7 WHERE ID = 2");
    W.Run("Source", "DELETE FROM Parts WHERE ID = 2");
    ASSERT_TRUE(Save("ordered"));
    // Table by table the deletes of parts 1 and 2 would come before the
    // orders that let go of them.
    const TBVXUpdateHeader Header = HeaderOf(W.ReadUpdate("ordered"));
    ASSERT_EQ(Header.Tables.size(), 2u);
    EXPECT_EQ(Header.Tables[0].Name, "Parts");
    ASSERT_TRUE(Load("ordered"));
    EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
}

TEST_F(UpdateFiles, AChangeThatCameFromTheTargetIsNotAppliedAgain) {
    W.On("Source").PublishDatabase({}, 0);
    W.On("Copy").PublishDatabase({}, 0);
    ChangeSource();
    ASSERT_TRUE(Save("there"));
    ASSERT_TRUE(Load("there"));
    // The copy logged what it applied, with the source among the origins.
    ASSERT_TRUE(W.On("Copy").SaveUpdates("back", "Transfer", {}, "", 6, true));
    ASSERT_TRUE(W.HasUpdate("back"));
    const TBVXUpdateHeader Back = HeaderOf(W.ReadUpdate("back"));
    ASSERT_EQ(Back.Tables.size(), 2u);
    EXPECT_GT(Back.Tables[0].DataSize + Back.Tables[1].DataSize, 0);
    const TSqlRows Before = W.Contents("Source");
    // Applied again, the inserts would collide with their own rows.
    EXPECT_TRUE(Load("back", "Source"));
    EXPECT_EQ(W.Contents("Source"), Before);
    // Nor did it log the returning changes a second time.
    EXPECT_TRUE(Save("echo", 6, true));
    EXPECT_FALSE(W.HasUpdate("echo"));
}

TEST_F(UpdateFiles, NothingLoggedWritesNoFileOnlyWhenAsked) {
    W.On("Source").PublishDatabase({}, 0);
    EXPECT_TRUE(Save("none", 6, true));
    EXPECT_FALSE(W.HasUpdate("none"));
    EXPECT_TRUE(Save("empty", 6, false));
    ASSERT_TRUE(W.HasUpdate("empty"));
    const TBVXUpdateHeader Header = HeaderOf(W.ReadUpdate("empty"));
    ASSERT_EQ(Header.Tables.size(), 2u);
    for (const TBVXUpdateTableEntry& Table : Header.Tables) EXPECT_EQ(Table.DataSize, 0);
    const TSqlRows Before = W.Contents("Copy");
    EXPECT_TRUE(Load("empty"));
    EXPECT_EQ(W.Contents("Copy"), Before);
    // A file of the same name from an earlier save stays as it was.
    ChangeSource();
    ASSERT_TRUE(Save("kept", 6, true));
    const std::string Kept = W.ReadUpdate("kept");
    EXPECT_TRUE(Save("kept", 6, true));
    EXPECT_EQ(W.ReadUpdate("kept"), Kept);
}

TEST_F(UpdateFiles, ARunOfATableTheTargetLacksIsIgnored) {
    W.Run("Source", "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(40))");
    W.On("Source").PublishDatabase({}, 0);
    W.Run("Source", "INSERT INTO Notes VALUES (1, 'only at the source')");
    ChangeSource();
    W.Run("Source", "INSERT INTO Notes VALUES (2, 'again')");
    ASSERT_TRUE(Save("withnotes"));
    EXPECT_EQ(HeaderOf(W.ReadUpdate("withnotes")).Tables.size(), 3u);
    ASSERT_TRUE(Load("withnotes"));
    EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
}

TEST_F(UpdateFiles, AnUpdateOfARowTheCopyLacksFailsUnlessMissingUpdatesAreIgnored) {
    W.On("Source").PublishDatabase({}, 0);
    ChangeSource();
    // The copy let go of part 5, whose name and stock the source changed.
    W.Run("Copy", "DELETE FROM Parts WHERE ID = 5");
    ASSERT_TRUE(Save("missing"));
    const TSqlRows Before = W.Contents("Copy");
    const TSqlError Error = ErrorOf([&] { Load("missing"); });
    EXPECT_EQ(Error.Code, 1305);
    EXPECT_NE(Error.Message.find("No row found in the table Parts"), std::string::npos)
        << Error.Message;
    EXPECT_EQ(W.Contents("Copy"), Before);
    ASSERT_TRUE(W.On("Copy").LoadUpdates("missing", "Transfer", {}, true));
    W.Run("Source", "DELETE FROM Parts WHERE ID = 5");
    EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
}

TEST_F(UpdateFiles, OnlyTheNamedTablesAreSavedAndLoaded) {
    W.On("Source").PublishDatabase({}, 0);
    ChangeSource();
    const TSqlRows CopyBefore = W.Contents("Copy");
    ASSERT_TRUE(Save("parts", 6, false, {"Parts"}));
    const TBVXUpdateHeader Header = HeaderOf(W.ReadUpdate("parts"));
    ASSERT_EQ(Header.Tables.size(), 1u);
    EXPECT_EQ(Header.Tables[0].Name, "Parts");
    // The orders' log keeps its entries for a later file.
    ASSERT_TRUE(Save("orders", 6, true, {"Orders"}));
    ASSERT_TRUE(W.HasUpdate("orders"));
    // Loading the parts' file with TABLES Orders applies nothing.
    EXPECT_TRUE(W.On("Copy").LoadUpdates("parts", "Transfer", {"Orders"}, false));
    EXPECT_EQ(W.Contents("Copy"), CopyBefore);
    ASSERT_TRUE(Load("parts"));
    ASSERT_TRUE(Load("orders"));
    EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
}

TEST_F(UpdateFiles, UnpublishedTablesLogNothingAndCannotBeSaved) {
    TBVXLocalDatabaseManager& Source = W.On("Source");
    Source.PublishDatabase({}, 0);
    EXPECT_TRUE(Source.UnpublishDatabase({"Orders"}));
    EXPECT_TRUE(IsPublished(Source, "Parts"));
    EXPECT_FALSE(IsPublished(Source, "Orders"));
    // Unpublishing twice, or publishing again, leaves the others alone.
    EXPECT_TRUE(Source.UnpublishDatabase({"Orders"}));
    W.Run("Source", "INSERT INTO Orders VALUES (9, 1, 900)");
    W.Run("Source", "UPDATE Parts SET Stock = 1 WHERE ID = 1");
    const TSqlError NotPublished = ErrorOf([&] { Save("all"); });
    EXPECT_EQ(NotPublished.Code, 1304);
    EXPECT_NE(NotPublished.Message.find("is not published"), std::string::npos)
        << NotPublished.Message;
    EXPECT_FALSE(W.HasUpdate("all"));
    ASSERT_TRUE(Save("parts", 6, true, {"Parts"}));
    ASSERT_TRUE(Load("parts"));
    EXPECT_EQ(W.Query("Copy", "SELECT Stock FROM Parts WHERE ID = 1"), (TSqlRows{{"1"}}));
    EXPECT_TRUE(W.Query("Copy", "SELECT ID FROM Orders WHERE ID = 9").empty());
    // The failed save emptied no log: the parts' change went in this file.
    EXPECT_TRUE(W.On("Source").UnpublishDatabase({}));
    EXPECT_FALSE(IsPublished(W.On("Source"), "Parts"));
}

TEST_F(UpdateFiles, TemporaryTablesAreRefused) {
    // The temporary table lives while the database stays open.
    TBVXLocalDatabaseManager& Source = W.On("Source");
    W.S->Run("CREATE TEMPORARY TABLE Scratch (ID INTEGER PRIMARY KEY)");
    const TSqlError Publish = ErrorOf([&] { Source.PublishDatabase({"Scratch"}, 0); });
    EXPECT_EQ(Publish.Code, 1302);
    EXPECT_NE(Publish.Message.find("Cannot publish the temporary table Scratch"), std::string::npos)
        << Publish.Message;
    const TSqlError Unpublish = ErrorOf([&] { Source.UnpublishDatabase({"Scratch"}); });
    EXPECT_EQ(Unpublish.Code, 1303);
    EXPECT_NE(Unpublish.Message.find("temporary table Scratch"), std::string::npos)
        << Unpublish.Message;
    // The refusal came before any table changed.
    const TSqlError Mixed = ErrorOf([&] { Source.PublishDatabase({"Parts", "Scratch"}, 0); });
    EXPECT_EQ(Mixed.Code, 1302);
    EXPECT_FALSE(IsPublished(Source, "Parts"));
    EXPECT_TRUE(Source.PublishDatabase({"Parts"}, 0));
    EXPECT_TRUE(IsPublished(Source, "Parts"));
}

TEST_F(UpdateFiles, TheHeaderIsLaidOutByteForByte) {
    W.On("Source").PublishDatabase({}, 0);
    ChangeSource();
    ASSERT_TRUE(Save("layout", 0));
    const std::string File = W.ReadUpdate("layout");
    const TBVXUpdateHeader Header = HeaderOf(File);
    ASSERT_EQ(Header.Tables.size(), 2u);
    TBVXMemoryStream Digest;
    W.S->Session->Settings->SignatureDigest().WriteToStream(Digest);
    std::string Body(reinterpret_cast<const char*>(Digest.Memory), 16);
    Body += TextBytes("nightly") + TextBytes("Source") + TextBytes("Source");
    Body += Int64Bytes(Header.LastUpdate) + TextBytes("Administrator") + Int32Bytes(0);
    Body += Int32Bytes(2);
    const int64_t DataStart = 4 + static_cast<int64_t>(Body.size()) + 2 * (4 + 8 + 8) +
                              static_cast<int64_t>(std::string("PartsOrders").size());
    const int64_t PartsSize = Header.Tables[0].DataSize;
    Body += TextBytes("Parts") + Int64Bytes(DataStart) + Int64Bytes(PartsSize);
    Body += TextBytes("Orders") + Int64Bytes(DataStart + PartsSize) +
            Int64Bytes(static_cast<int64_t>(File.size()) - DataStart - PartsSize);
    ASSERT_GE(File.size(), Body.size() + 4);
    EXPECT_EQ(File.substr(0, Body.size() + 4),
              Int32Bytes(static_cast<int32_t>(Body.size())) + Body);
    // Each run: three entries of parts and three of orders, stored as they
    // were logged, each length-prefixed; the last update is the latest entry.
    EXPECT_EQ(EntryStarts(File, Header.Tables[0]).size(), 3u);
    EXPECT_EQ(EntryStarts(File, Header.Tables[1]).size(), 3u);
    int64_t Latest = 0;
    for (const TBVXUpdateTableEntry& Run : Header.Tables)
        for (size_t At : EntryStarts(File, Run)) {
            const size_t Origin = At + 4 + 4;
            const size_t Stamp = Origin + 4 + static_cast<size_t>(Int32At(File, Origin)) + 4;
            Latest =
                std::max(Latest, static_cast<int64_t>(static_cast<uint32_t>(Int32At(File, Stamp))) |
                                     (static_cast<int64_t>(Int32At(File, Stamp + 4)) << 32));
        }
    EXPECT_EQ(Header.LastUpdate, Latest);
}

// A damage done to a good update file, which LOAD UPDATES refuses.
struct DamageCase {
    const char* Name;
    std::function<std::string(const std::string&)> Damage;
};

// The header of File changed by Change.
std::string Rewritten(const std::string& File,
                      const std::function<void(TBVXUpdateHeader&)>& Change) {
    TBVXUpdateHeader Header = HeaderOf(File);
    Change(Header);
    return WithHeader(File, Header);
}
// File with the int32 at At set to Value.
std::string Patched(std::string File, size_t At, int32_t Value) {
    File.replace(At, 4, Int32Bytes(Value));
    return File;
}
// The position of the last entry of the last run.
size_t LastEntry(const std::string& File) {
    const TBVXUpdateHeader Header = HeaderOf(File);
    return EntryStarts(File, Header.Tables.back()).back();
}

const DamageCase kDamageCases[] = {
    {"a header length beyond the file",
     [](const std::string& F) { return Patched(F, 0, 0x7FFFFFF0); }},
    {"a negative header length", [](const std::string& F) { return Patched(F, 0, -8); }},
    {"a header cut short", [](const std::string& F) { return F.substr(0, 30); }},
    {"another engine's signature",
     [](std::string F) {
         F[5] = static_cast<char>(F[5] ^ 0x5A);
         return F;
     }},
    {"a compression level beyond 9",
     [](const std::string& F) {
         return Rewritten(F, [](TBVXUpdateHeader& H) { H.Compression = 12; });
     }},
    {"a run inside the header",
     [](const std::string& F) {
         return Rewritten(F, [](TBVXUpdateHeader& H) { H.Tables[1].DataOffset = 8; });
     }},
    {"a run at offset 0 with a size",
     [](const std::string& F) {
         return Rewritten(F, [](TBVXUpdateHeader& H) { H.Tables[1].DataOffset = 0; });
     }},
    {"a run beyond the file's end",
     [](const std::string& F) {
         return Rewritten(F, [](TBVXUpdateHeader& H) { H.Tables[1].DataSize += 1000; });
     }},
    {"a run of a negative size",
     [](const std::string& F) {
         return Rewritten(F, [](TBVXUpdateHeader& H) { H.Tables[1].DataSize = -4; });
     }},
    {"a run past the largest offset",
     [](const std::string& F) {
         return Rewritten(F, [](TBVXUpdateHeader& H) { H.Tables[1].DataOffset = INT64_MAX - 2; });
     }},
    {"two runs for one table",
     [](const std::string& F) {
         return Rewritten(F, [](TBVXUpdateHeader& H) { H.Tables[0].Name = "Orders"; });
     }},
    {"a file cut inside its last entry",
     [](const std::string& F) { return F.substr(0, F.size() - 3); }},
    {"an entry longer than its run",
     [](const std::string& F) {
         const TBVXUpdateHeader H = HeaderOf(F);
         return Patched(F, static_cast<size_t>(H.Tables[0].DataOffset),
                        static_cast<int32_t>(H.Tables[0].DataSize));
     }},
    {"an entry of a negative length",
     [](const std::string& F) { return Patched(F, LastEntry(F), -1); }},
    {"a last entry that does not inflate",
     [](std::string F) {
         const size_t At = LastEntry(F);
         for (size_t i = At + 4; i < F.size(); ++i) F[i] = static_cast<char>(0xFF);
         return F;
     }},
    {"a last entry that inflates to noise",
     [](const std::string& F) {
         // A zlib stream holding one stored block of eight letters.
         const std::string Noise(
             "\x78\x01\x01\x08\x00\xF7\xFF"
             "ABCDEFGH"
             "\x09\x80\x02\x25",
             19);
         const size_t At = LastEntry(F);
         const std::string Cut = F.substr(0, At) + Int32Bytes(19) + Noise;
         return Rewritten(Cut, [&Cut](TBVXUpdateHeader& H) {
             H.Tables.back().DataSize =
                 static_cast<int64_t>(Cut.size()) - H.Tables.back().DataOffset;
         });
     }},
};

TEST_F(UpdateFiles, ADamagedFileIsRefusedAndTheDatabaseStaysAsItWas) {
    W.On("Source").PublishDatabase({}, 0);
    ChangeSource();
    ASSERT_TRUE(Save("good", 6));
    const std::string Good = W.ReadUpdate("good");
    const TSqlRows Before = W.Contents("Copy");
    for (const DamageCase& C : kDamageCases) {
        SCOPED_TRACE(C.Name);
        W.WriteUpdate("bad", C.Damage(Good));
        const TSqlError Error = ErrorOf([&] { Load("bad"); });
        EXPECT_EQ(Error.Code, 1305) << Error.Message;
        EXPECT_EQ(W.Contents("Copy"), Before);
    }
    // The database works on: the good file loads whole.
    ASSERT_TRUE(Load("good"));
    EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
}

TEST_F(UpdateFiles, ALoadStoppedThroughProgressAppliesNothingAndLoadsLater) {
    W.On("Source").PublishDatabase({}, 0);
    ChangeSource();
    ASSERT_TRUE(Save("stopped"));
    const TSqlRows Before = W.Contents("Copy");
    int32_t Steps = 0;
    W.S->Session->OnProgress = [&Steps](int32_t, bool& Continue) { Continue = ++Steps < 3; };
    EXPECT_FALSE(Load("stopped"));
    EXPECT_GE(Steps, 3);
    W.S->Session->OnProgress = nullptr;
    EXPECT_EQ(W.Contents("Copy"), Before);
    ASSERT_TRUE(Load("stopped"));
    EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
}

TEST_F(UpdateFiles, ASaveStoppedThroughProgressKeepsNoFileAndEmptiesNoLog) {
    W.On("Source").PublishDatabase({}, 0);
    ChangeSource();
    W.S->Session->OnProgress = [](int32_t, bool& Continue) { Continue = false; };
    EXPECT_FALSE(Save("stopped"));
    W.S->Session->OnProgress = nullptr;
    EXPECT_FALSE(W.HasUpdate("stopped"));
    ASSERT_TRUE(Save("whole", 6, true));
    ASSERT_TRUE(Load("whole"));
    EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
}

// A store whose ending of a written file fails while armed, as a disk that
// fills up makes the last write of a file fail.
class TFailingEndStore : public TBVXLocalStoreManager {
  public:
    using TBVXLocalStoreManager::TBVXLocalStoreManager;
    void EndWriteFile() override {
        if (Armed && *Armed)
            SessionManager->GetEngineSession().RaiseFileWriteError(Store->Name, "update file");
        TBVXLocalStoreManager::EndWriteFile();
    }
    const bool* Armed = nullptr;
};
class TFailingEndSession : public TBVXLocalSessionManager {
  public:
    using TBVXLocalSessionManager::TBVXLocalSessionManager;
    std::unique_ptr<TBVXLocalStoreManager> CreateStoreManager(TBVXStore* Store) override {
        auto Made = std::make_unique<TFailingEndStore>(
            Store, this, EngineManager->GetFileManager(false, Settings->LargeFileSupport()));
        Made->Armed = &FailEnd;
        return Made;
    }
    bool FailEnd = false;
};

TEST_F(UpdateFiles, AFileThatCannotBeEndedKeepsNoFileAndTheLogsKeepTheirChanges) {
    W.On("Source").PublishDatabase({}, 0);
    ChangeSource();
    // The world's session again, with the failing store.
    W.S->Session->CloseDatabase(W.S->Database);
    W.S->Session->Close();
    auto Failing = std::make_unique<TFailingEndSession>(W.S->Engine.get(), false);
    TFailingEndSession& Session = *Failing;
    W.S->Session = std::move(Failing);
    Session.Settings->SetConfigPath(Folder.Path);
    Session.Open("host", "Tests", "");
    Session.Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    Session.FailEnd = true;
    const TSqlError Error = ErrorOf([&] { Save("failed"); });
    EXPECT_NE(Error.Code, 0);
    EXPECT_FALSE(W.HasUpdate("failed"));
    Session.FailEnd = false;
    ASSERT_TRUE(Save("whole", 6, true));
    ASSERT_TRUE(Load("whole"));
    EXPECT_EQ(W.Contents("Copy"), W.Contents("Source"));
}

TEST_F(UpdateFiles, ATableInUseByAnotherSessionIsNotPublishedAndThoseBeforeItStay) {
    // A table of its own, after the others by ID, that no other refers to.
    W.Run("Source", "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(40))");
    TProcessLink Link;
    Link.Fork([&] {
        TSqlSession Other(Folder.Path);
        Other.Use("Source");
        std::unique_ptr<TBVXCursor> Cursor = Other.Database->OpenTable("", "Notes", false, true);
        Link.Send(1);
        // Held until the parent has tried.
        return Link.Next() == 2 ? 0 : 3;
    });
    ASSERT_EQ(Link.Next(), 1);
    const TSqlError Error = ErrorOf([&] { W.On("Source").PublishDatabase({}, 0); });
    Link.Send(2);
    const int Status = Link.Wait();
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    EXPECT_EQ(Error.Code, 300) << Error.Message;
    EXPECT_TRUE(IsPublished(W.On("Source"), "Parts"));
    EXPECT_TRUE(IsPublished(W.On("Source"), "Orders"));
    EXPECT_FALSE(IsPublished(W.On("Source"), "Notes"));
    // So it stays for a session that reads the catalog from its file.
    {
        TSqlSession Fresh(Folder.Path);
        Fresh.Use("Source");
        auto& D = dynamic_cast<TBVXLocalDatabaseManager&>(*Fresh.Database);
        EXPECT_TRUE(IsPublished(D, "Orders"));
        EXPECT_FALSE(IsPublished(D, "Notes"));
    }
    // Once let go, the rest of the list is published.
    EXPECT_TRUE(W.On("Source").PublishDatabase({}, 0));
    EXPECT_TRUE(IsPublished(W.On("Source"), "Notes"));
}

TEST_F(UpdateFiles, PublishingSurvivesTheCatalogBeingReadAgain) {
    W.On("Source").PublishDatabase({"Orders"}, 1);
    // A second session reads the catalog from its file.
    TSqlSession Other(Folder.Path);
    Other.Use("Source");
    auto& D = dynamic_cast<TBVXLocalDatabaseManager&>(*Other.Database);
    EXPECT_FALSE(IsPublished(D, "Parts"));
    EXPECT_TRUE(IsPublished(D, "Orders"));
    Other.Run("INSERT INTO Orders VALUES (5, 5, 500)");
    ASSERT_TRUE(D.SaveUpdates("other", "Transfer", {"Orders"}, "", 6, true));
    ASSERT_TRUE(Load("other"));
    EXPECT_EQ(W.Query("Copy", "SELECT Amount FROM Orders WHERE ID = 5"), (TSqlRows{{"500"}}));
}

}  // namespace
}  // namespace localupdates_test
}  // namespace dbengine::testing
