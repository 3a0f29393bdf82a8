// Text indexes and published updates of the table manager: word keys that
// follow each change by word difference, the byte layout of a published
// table's log entries, publishing and unpublishing, and updates saved from
// one database and applied to a copy (origins, LOAD UPDATE triggers, missing
// rows, changed columns, damaged entries and lengths).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/publishfile.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_publish_table.h"

namespace dbengine::testing {
namespace tablepublish_test {
namespace {

// Column positions of Docs.
constexpr int32_t kId = 1;
constexpr int32_t kTitle = 2;
constexpr int32_t kKind = 3;
constexpr int32_t kBody = 4;
constexpr int32_t kAmount = 5;
// Index positions of Docs.
constexpr int32_t kByID = 0;
// Column positions count from 1 and index positions from 0, so the two sets of constants are not
// interchangeable.
constexpr int32_t kWords = 1;

// The text index's navigator that also records every key added and removed
// as "+word" or "-word".
class TRecordingNavigator : public TBVXIndexNavigator {
  public:
    using TBVXIndexNavigator::TBVXIndexNavigator;
    // The change is noted before the base class stores the key, so Changes keeps the order in
    // which the table manager asks for the changes. Values[0] is the word.
    void AddKey(TBVXContainedIndexKeyValues& Key, int32_t RowNumber) override {
        Changes.push_back("+" + Key.Values[0]->GetAsString());
        TBVXIndexNavigator::AddKey(Key, RowNumber);
    }
    void RemoveKey(TBVXContainedIndexKeyValues& Key) override {
        Changes.push_back("-" + Key.Values[0]->GetAsString());
        TBVXIndexNavigator::RemoveKey(Key);
    }
    // Grows until a test clears it. The tests clear it after the insert so that what remains comes
    // from the update or delete that follows.
    std::vector<std::string> Changes;
};

// An entry's bytes as the log stores them, composed field by field.
class TEntryBytes {
  public:
    // Each of the small writers returns the object itself, so an entry can be written as one chain
    // in the order of its fields.
    TEntryBytes& Int(int32_t V) { return Raw(&V, 4); }
    TEntryBytes& Int64(int64_t V) { return Raw(&V, 8); }
    TEntryBytes& Byte(uint8_t V) { return Raw(&V, 1); }
    // A string is its byte count in four bytes, then the bytes with no terminator: "Id" takes 4 +
    // 2 = 6 bytes.
    TEntryBytes& Str(const std::string& S) {
        Int(static_cast<int32_t>(S.size()));
        Bytes += S;
        return *this;
    }
    // A column item: name, DataType, SubType (0), then the value image.
    TEntryBytes& IntColumn(const std::string& Name, int32_t V) {
        // The single zero byte is the null marker, here "not null", and the value follows it. The
        // item for Id is 4 + 2 + 4 + 4 + 1 + 4 = 19 bytes long.
        return Str(Name).Int(static_cast<int32_t>(DATATYPE_INTEGER)).Int(0).Byte(0).Int(V);
    }
    TEntryBytes& TextColumn(const std::string& Name, const std::string& V) {
        // A text value carries its own length after the null marker, so "Pies" adds 4 + 4 bytes
        // there.
        return Str(Name).Int(static_cast<int32_t>(DATATYPE_CHAR)).Int(0).Byte(0).Str(V);
    }
    TEntryBytes& NullColumn(const std::string& Name, uint32_t Type) {
        return Str(Name).Int(static_cast<int32_t>(Type)).Int(0).Byte(1);
    }
    // Copies the value as it lies in memory, so the numbers have the byte order of the machine
    // running the test.
    TEntryBytes& Raw(const void* P, size_t N) {
        Bytes.append(static_cast<const char*>(P), N);
        return *this;
    }
    std::string Bytes;
};

std::string StreamBytes(const TBVXMemoryStream& S) {
    // Takes the whole content from the start and leaves the stream's position alone.
    return std::string(reinterpret_cast<const char*>(S.Memory), static_cast<size_t>(S.Size()));
}

void Load(TBVXMemoryStream& S, const std::string& Bytes) {
    // Old content is dropped first, so a shorter entry leaves no tail of a longer one behind. An
    // empty string gives a stream of size 0.
    S.SetSize(0);
    if (!Bytes.empty()) S.Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    // Writing leaves the position at the end, while a reader has to start at the first byte.
    S.SetPosition(0);
}

// The docs without their row numbers.
std::map<int32_t, TDoc> Docs(TBVXTableManager& M) {
    std::map<int32_t, TDoc> docs;
    // ReadDocs gives each Id with a pair of row number and doc. The row number is dropped because
    // the same doc may sit at another row in the other database.
    for (const auto& [id, row] : ReadDocs(M)) docs[id] = row.second;
    return docs;
}

// Every key of the text index as "word@row number", in key order.
std::vector<std::string> WordKeys(TBVXTableManager& M) {
    std::vector<std::string> keys;
    ReadDocs(M);  // the change check
    TBVXIndexNavigator& nav = *M.IndexNavigators[kWords];
    bool restart = false;
    // Walks the index from its first key until the navigator reports the end. An empty index gives
    // an empty list.
    for (nav.First(restart); !nav.FEOF; nav.Next(restart)) {
        // The values of the current key are read out before Values[0] is used. The row number
        // comes from the navigator itself.
        nav.PositionKey->ReadValues();
        keys.push_back(nav.PositionKey->Values[0]->GetAsString() + "@" +
                       std::to_string(nav.GetRowID()));
    }
    return keys;
}

// Two databases on disk, each with its table Docs: the source and its copy.
class PublishTest : public ::testing::Test {
  protected:
    // The databases are made in the body, when the engine and the configuration files, initialized
    // with the other members, already exist.
    PublishTest() : SourceFolder("bvxpubsrc"), CopyFolder("bvxpubcpy") {
        Source = std::make_unique<TPublishDatabase>(Engine.get(), &ConfigFiles, SourceFolder.Path);
        Copy = std::make_unique<TPublishDatabase>(Engine.get(), &ConfigFiles, CopyFolder.Path);
    }
    ~PublishTest() override {
        // Both databases use the engine and the configuration files, so they go first. The
        // remaining members are destroyed after this body.
        Copy.reset();
        Source.reset();
    }

    // The log's entries of the source, each as its bytes.
    std::vector<std::string> LogEntries(TBVXTableManager& M) {
        std::vector<std::string> entries;
        // Log entries are numbered from 1, so the last one has the number GetBlockCount returns.
        // An empty log never enters the loop.
        int32_t entry = 1;
        while (entry <= M.PublishedUpdatesManager->GetBlockCount()) {
            TBVXMemoryStream bytes;
            // The last argument asks for inflating. It follows the table's own setting, so callers
            // get the plain entry bytes whether or not the log is compressed.
            M.ReadPublishedUpdate(entry, bytes, M.Table->PublishCompression > 0);
            entries.push_back(StreamBytes(bytes));
        }
        return entries;
    }

    // The source's log saved at Level and applied to the copy, entry by
    // entry as the update-file loader reads them.
    void SaveAndApply(int32_t Level, bool IgnoreMissingRows = false) {
        // The source must be open already, since Table is used here and not Open. The copy is
        // opened below if a test has not done so.
        TBVXTableManager& from = Source->Table();
        TBVXMemoryStream file;
        int64_t done = 0;
        int64_t last = 0;
        // The log's full size is passed as the total to save. A failure here leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(from.SaveUpdates(file, done, Level, last, from.GetPublishedUpdatesSize()));
        TBVXTableManager& to = Copy->Open();
        // The primary key index is looked up before the first entry is applied, because updates
        // and deletes find their rows by key values.
        to.FindPrimaryKeyIndex();
        file.SetPosition(0);
        int64_t read = 0;
        while (file.Position() < file.Size()) {
            // Reads one length and its entry into the copy's UpdateEntryBuffer, inflating it when
            // Level is above 0, and adds to read. ApplyUpdateEntry then works from that buffer, so
            // the two calls alternate. Level must be the one the file was saved with.
            to.ReadUpdateEntry(file, read, Level);
            to.ApplyUpdateEntry(IgnoreMissingRows);
        }
        // The running count includes the length fields, so after the last entry it equals the size
        // of the file.
        EXPECT_EQ(read, file.Size());
    }

    // Members are destroyed from last to first, so the folders outlast the engine and the
    // databases whose files lie in them.
    TNamedTempFolder SourceFolder;
    TNamedTempFolder CopyFolder;
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager ConfigFiles{nullptr};
    std::unique_ptr<TPublishDatabase> Source;
    std::unique_ptr<TPublishDatabase> Copy;
};

// ---- text indexes ----

TEST_F(PublishTest, WordKeysFollowEachChangeByWordDifference) {
    struct Case {
        const char* before;
        const char* after;
        std::vector<std::string> changes;
    };
    // Expected changes are listed in word order, not text order: "melon melon grape" adds grape
    // first, and melon once. A word present both before and after causes no change, so "apple
    // apple apple" to "apple" touches nothing.
    const Case kCases[] = {
        {"apple banana cherry", "banana cherry durian", {"-apple", "+durian"}},
        {"apple apple apple", "apple", {}},
        {"apple banana", "", {"-apple", "-banana"}},
        {"", "melon melon grape", {"+grape", "+melon"}},
        {"Apple pie", "apple PIE", {}},  // the index compares words without case
    };
    TBVXTableManager& m = Source->Open();
    auto* nav = new TRecordingNavigator(m.IndexManager.get(), kWords);
    // The index manager's slot takes ownership of the recording navigator. The raw pointer is kept
    // only to read Changes while the table stays open.
    m.IndexNavigators[kWords].reset(nav);
    int32_t id = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        // The table starts empty, so the cases fill rows 1 to 5 and each row number equals its Id.
        // The expected keys at the end rely on this.
        const int32_t row = InsertDoc(m, {++id, "t", "", c.before, 0});
        // Drops the keys the insert added, leaving the update's changes alone in the list.
        nav->Changes.clear();
        ASSERT_TRUE(UpdateDoc(m, id, {{kBody, c.after}}));
        EXPECT_EQ(nav->Changes, c.changes);
        TDocValues stored(m);
        // The row is fetched again to test the stored values and not the ones passed in. They are
        // copied into stored before the block is released, as the checks below run after that.
        TBVXRowsetRow* block = m.GetRow(row, false);
        stored.Row->AssignRow(*block);
        m.ReleaseRow(block);
        EXPECT_TRUE(m.RowWordKeysExist(stored.Values, row, kWords));
        EXPECT_TRUE(m.RowKeyExists(stored.Values, row, kByID));
        // The same values under another row number are not found, which shows that the row number
        // takes part in the match.
        EXPECT_FALSE(m.RowKeyExists(stored.Values, row + 100, kByID));
    }
    // Repeated words give one key each; the keys are exactly the rows' words.
    EXPECT_EQ(WordKeys(m), (std::vector<std::string>{"apple@2", "apple@5", "banana@1", "cherry@1",
                                                     "durian@1", "grape@4", "melon@4", "pie@5"}));
}

TEST_F(PublishTest, UnchangedTextKeepsItsKeysAndDeleteRemovesThem) {
    TBVXTableManager& m = Source->Open();
    auto* nav = new TRecordingNavigator(m.IndexManager.get(), kWords);
    m.IndexNavigators[kWords].reset(nav);
    InsertDoc(m, {1, "t", "", "apple banana", 0});
    EXPECT_EQ(nav->Changes, (std::vector<std::string>{"+apple", "+banana"}));
    nav->Changes.clear();
    // The update changes a column outside the text index, so not one key may be removed and added
    // again.
    ASSERT_TRUE(UpdateDoc(m, 1, {{kTitle, "other"}}));
    EXPECT_TRUE(nav->Changes.empty());
    ASSERT_TRUE(DeleteDoc(m, 1));
    EXPECT_EQ(nav->Changes, (std::vector<std::string>{"-apple", "-banana"}));
    EXPECT_TRUE(WordKeys(m).empty());
}

// A module of Config named Name at Path.
void AddModule(TBVXConfig& Config, const std::string& Name, const char* Path) {
    // NewItem hands over ownership through made, and the typed pointer below only gives access to
    // the module's own fields.
    std::unique_ptr<TBVXConfigObject> made = Config.Modules->NewItem();
    auto* module = static_cast<TBVXModule*>(made.get());
    module->Name = Name;
    module->Path = Path;
    // The lock index is taken from the configuration and set before the module joins the list.
    module->LockIndex = Config.NextModuleLockIndex();
    Config.Modules->Add(module);
    // Ownership passes to the list. The pointer is let go only after Add has returned, so if Add
    // throws, made still frees the module.
    made.release();
}

TEST_F(PublishTest, TheIndexWordGeneratorCutsTheWords) {
    TBVXConfig& config = Source->Config;
    AddModule(config, "Words", BVX_TEST_MODULE_WORDGEN);
    std::unique_ptr<TBVXConfigObject> made = config.WordGenerators->NewItem();
    auto* generator = static_cast<TBVXWordGenerator*>(made.get());
    generator->Name = "Blanks";
    // The generator names its module by the name given to AddModule above, so the two strings must
    // agree.
    generator->ModuleName = "Words";
    config.WordGenerators->Add(generator);
    made.release();
    // Set before the table is opened, so the first insert already goes through this generator.
    Source->Docs->Indexes->GetItem(kWords)->SetWordGenerator(generator);
    // The module cuts at blanks only and keeps words of any length.
    TBVXTableManager& m = Source->Open();
    InsertDoc(m, {1, "t", "", "to be, or not to be", 0});
    // Cutting at blanks alone leaves the comma on "be,", which is a different word from "be". The
    // six pieces to, be,, or, not, to, be hold five different words, because "to" comes twice.
    EXPECT_EQ(WordKeys(m), (std::vector<std::string>{"be@1", "be,@1", "not@1", "or@1", "to@1"}));
    Source->CloseTable();
    config.WordGenerators->CloseAll();
}

TEST_F(PublishTest, TheFilterTypeColumnChoosesTheTextFilter) {
    TBVXConfig& config = Source->Config;
    AddModule(config, "Tags", BVX_TEST_MODULE_FILTER);
    std::unique_ptr<TBVXConfigObject> madeFilter = config.TextFilters->NewItem();
    auto* filter = static_cast<TBVXTextFilter*>(madeFilter.get());
    filter->Name = "Markup";
    // Compared with the row's Kind column, so it is the data of each row that selects this filter.
    filter->FilterType = "html";
    filter->ModuleName = "Tags";
    config.TextFilters->Add(filter);
    madeFilter.release();

    TBVXTableManager& m = Source->Open();
    struct Case {
        const char* kind;
        std::vector<std::string> words;
    };
    const Case kCases[] = {
        {"html", {"apple", "pie"}},          // the tags are gone
        {"text", {"apple", "pie", "span"}},  // no filter of that type
        {"", {"apple", "pie", "span"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        TDocValues values(m);
        values.Set({1, "t", c.kind, "<span>apple</span> pie", 0});
        // Builds the words from values that were never stored, so the filter choice is tested
        // apart from the index.
        std::unique_ptr<TBVXWordList> words = m.BuildRowWords(values.Values, kWords);
        std::vector<std::string> texts;
        // The list comes sorted and without repeats. Unfiltered, the opening and closing tags both
        // give "span", which appears once, after "pie".
        for (int32_t i = 0; i < words->Count; ++i) texts.push_back(words->Words[i]->Text);
        EXPECT_EQ(texts, c.words);
    }
    // A row whose filter type changes is indexed again under the new filter.
    InsertDoc(m, {1, "t", "text", "<span>apple</span>", 0});
    EXPECT_EQ(WordKeys(m), (std::vector<std::string>{"apple@1", "span@1"}));
    // Body itself stays the same, yet its words must be built again: the old row gives apple and
    // span, the new one only apple, so the key for span is removed.
    ASSERT_TRUE(UpdateDoc(m, 1, {{kKind, "html"}}));
    EXPECT_EQ(WordKeys(m), (std::vector<std::string>{"apple@1"}));
    config.TextFilters->CloseAll();
}

// ---- the log entries ----

TEST_F(PublishTest, EachChangeLogsOneEntryLaidOutByteForByte) {
    struct Case {
        int32_t columnsMode;
        int32_t compression;
    };
    // Three passes: changed columns only, every column, then changed columns in a log compressed
    // at level 6. The compressed pass expects the same bytes because LogEntries inflates them.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 6}}) {
        // Gives the passes the trace numbers 0, 10 and 6.
        SCOPED_TRACE(c.columnsMode * 10 + c.compression);
        // The settings below change the table's definition and files, so the table from the
        // previous pass is closed first.
        Source->CloseTable();
        Source->Docs->PublishCompression = c.compression;
        Source->Publish(c.columnsMode);
        TBVXTableManager& m = Source->Open();
        // Read after publishing, since Publish sets it and Unpublish clears it at the end of each
        // pass.
        const std::string id = Source->Docs->PublishID;
        InsertDoc(m, {7, "Pies", "text", "apple pie", 3});
        ASSERT_TRUE(UpdateDoc(m, 7, {{kBody, "apple tart"}}));
        ASSERT_TRUE(DeleteDoc(m, 7));
        const std::vector<std::string> entries = LogEntries(m);
        ASSERT_EQ(entries.size(), 3u);
        // The timestamps rise and the last is the log's.
        std::vector<int64_t> stamps;
        for (const std::string& e : entries) {
            int64_t t = 0;
            // The timestamp lies behind the origin count, the length of the id, the id itself and
            // the operation. With an id of 10 characters it starts at byte 4 + 4 + 10 + 4 = 22. It
            // is copied out because that position need not be aligned for an eight-byte read.
            std::memcpy(&t, e.data() + 4 + 4 + id.size() + 4, 8);
            stamps.push_back(t);
        }
        EXPECT_LT(stamps[0], stamps[1]);
        EXPECT_LT(stamps[1], stamps[2]);
        EXPECT_EQ(stamps[2], m.PublishedUpdatesManager->LastUpdateTimestamp);

        TEntryBytes insert;
        // The head is the number of origins, the origin, the operation (1 for an insert) and the
        // timestamp. An insert then has one section: a column count and that many items.
        insert.Int(1).Str(id).Int(1).Int64(stamps[0]).Int(5);
        insert.IntColumn("Id", 7).TextColumn("Title", "Pies").TextColumn("Kind", "text");
        insert.TextColumn("Body", "apple pie").IntColumn("Amount", 3);
        EXPECT_EQ(entries[0], insert.Bytes);

        TEntryBytes update;
        // An update, operation 2, has two sections. The first holds the primary key that finds the
        // row and the second holds the new values.
        update.Int(1).Str(id).Int(2).Int64(stamps[1]).Int(1).IntColumn("Id", 7);
        if (c.columnsMode == 0) {
            // Only Body was changed, so it is the only column in the second section.
            update.Int(1).TextColumn("Body", "apple tart");
        } else {
            // In this mode the second section holds the full row, so Id appears in both sections.
            update.Int(5).IntColumn("Id", 7).TextColumn("Title", "Pies").TextColumn("Kind", "text");
            update.TextColumn("Body", "apple tart").IntColumn("Amount", 3);
        }
        EXPECT_EQ(entries[1], update.Bytes);

        TEntryBytes erase;
        // A delete, operation 3, needs nothing beyond the primary key section.
        erase.Int(1).Str(id).Int(3).Int64(stamps[2]).Int(1).IntColumn("Id", 7);
        EXPECT_EQ(entries[2], erase.Bytes);

        // Emptied through the manager while the table is still published. Unpublishing below then
        // ends the pass, so the next one publishes anew.
        m.EmptyPublishedUpdates();
        EXPECT_EQ(m.PublishedUpdatesManager->GetBlockCount(), 0);
        Source->Unpublish();
    }
}

TEST_F(PublishTest, PublishingMakesTheLogAndUnpublishingMovesItAside) {
    const std::string log = SourceFolder.Path + "Docs.BVXPbl";
    // Publishing and unpublishing each give the table a new StructureID, so the value is kept
    // before each step to compare with.
    const uint32_t before = Source->Docs->StructureID;
    Source->Publish(1);
    EXPECT_TRUE(Source->Docs->Published);
    EXPECT_FALSE(Source->Docs->PublishID.empty());
    EXPECT_EQ(Source->Docs->PublishColumns, 1);
    EXPECT_NE(Source->Docs->StructureID, before);
    EXPECT_TRUE(std::filesystem::exists(log));
    // The files carry the new structure: the table opens and logs.
    TBVXTableManager& m = Source->Open();
    InsertDoc(m, {1, "a", "", "apple", 1});
    EXPECT_EQ(LogEntries(m).size(), 1u);

    const uint32_t published = Source->Docs->StructureID;
    Source->Unpublish();
    EXPECT_FALSE(Source->Docs->Published);
    EXPECT_TRUE(Source->Docs->PublishID.empty());
    EXPECT_NE(Source->Docs->StructureID, published);
    EXPECT_FALSE(std::filesystem::exists(log));
    // The old log is kept under the added suffix and not deleted.
    EXPECT_TRUE(std::filesystem::exists(log + ".Old"));
    TBVXTableManager& again = Source->Open();
    // The row inserted while the table was published survives the change of structure.
    EXPECT_EQ(Docs(again).size(), 1u);
    InsertDoc(again, {2, "b", "", "banana", 2});
    // The insert just made must leave no trace in the log size, since the table is no longer
    // published.
    EXPECT_EQ(again.GetPublishedUpdatesSize(), 0);
}

// ---- errors ----

TEST_F(PublishTest, UpdateFileErrorsNameTheTableThroughTheDatabase) {
    TBVXTableManager& m = Source->Open();
    // The metadata error takes the column itself, and its name in the message comes from there.
    TBVXColumn& amount = *static_cast<TBVXColumn*>(Source->Docs->Columns->GetItem(kAmount));
    struct Case {
        std::function<void()> raise;
        int32_t code;
        std::string message;
    };
    // Both prefixes open a parenthesis that each case closes. A message with its own detail in
    // parentheses therefore ends in two, as in "(disk full))". Code 1304 belongs to saving and
    // 1305 to loading.
    const std::string save = "Error saving updates for the database Sales (";
    const std::string load = "Error loading the updates for the database Sales (";
    const Case kCases[] = {
        {[&] { m.RaiseNotPublishedError(); }, 1304, save + "The table Docs is not published)"},
        {[&] { m.RaiseUpdateWriteError(); }, 1304,
         save + "Error writing the table Docs to the update file)"},
        {[&] { m.RaiseUpdateSaveError("disk full"); }, 1304,
         save + "Unknown error occurred with the table Docs (disk full))"},
        {[&] { m.RaiseNoPrimaryKeyError(); }, 1305,
         load + "No primary key constraint present in the table Docs)"},
        {[&] { m.RaiseUpdatesBufferError(); }, 1305,
         load + "Updates buffer size of 268435456 exceeded in the table Docs)"},
        {[&] { m.RaiseUpdateReadError(); }, 1305,
         load + "Error reading the table Docs from the update file)"},
        {[&] { m.RaiseUpdateMetadataError(amount); }, 1305,
         load + "Invalid or mismatched metadata for the column Amount in the table Docs in the "
                "update file)"},
        {[&] { m.RaiseUpdateRowNotFoundError("5"); }, 1305,
         load + "No row found in the table Docs with the primary key values of 5)"},
        {[&] { m.RaiseUpdateLoadError("odd"); }, 1305,
         load + "Unknown error occurred with the table Docs (odd))"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.message);
        try {
            c.raise();
            // Reached only when the call returns, so a case that raises nothing fails the test.
            ADD_FAILURE() << "nothing raised";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, c.code);
            EXPECT_EQ(e.ErrorMsg, c.message);
        }
    }
    // Saving from a table that is not published.
    TBVXMemoryStream file;
    int64_t done = 0;
    int64_t last = 0;
    try {
        // Here the error comes through the public call and not from the raising method itself.
        m.SaveUpdates(file, done, 0, last, 0);
        ADD_FAILURE() << "saved";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorMsg, save + "The table Docs is not published)");
    }
}

// ---- saving and applying ----

// Both databases hold rows 1 and 2; the source is published and changed.
class SavedUpdatesTest : public PublishTest {
  protected:
    // The rows go in before the source is published, so its log starts empty while both tables
    // hold equal data.
    SavedUpdatesTest() {
        for (TPublishDatabase* db : {Source.get(), Copy.get()}) {
            TBVXTableManager& m = db->Open();
            InsertDoc(m, {1, "one", "", "apple banana", 10});
            InsertDoc(m, {2, "two", "", "cherry", 20});
            // Closed so that publishing the source, or changing the copy's definition in a test,
            // starts from a closed table.
            db->CloseTable();
        }
        Source->Publish(0);
    }
    // Leaves four log entries in this order: insert 3, update 1, delete 2, update 3. The expected
    // trigger runs and entry counts in the tests depend on that. Row 3 is inserted and later
    // updated, so the entries have to be applied in order.
    void ChangeSource() {
        TBVXTableManager& m = Source->Open();
        InsertDoc(m, {3, "three", "", "durian melon", 30});
        ASSERT_TRUE(UpdateDoc(m, 1, {{kBody, "apple grape"}, {kAmount, "11"}}));
        ASSERT_TRUE(DeleteDoc(m, 2));
        ASSERT_TRUE(UpdateDoc(m, 3, {{kTitle, "THREE"}}));
    }
};

TEST_F(SavedUpdatesTest, AppliedToTheCopyTheyLeaveEqualTables) {
    // The same changes travel once as plain entries and once deflated at level 6.
    for (int32_t level : {0, 6}) {
        SCOPED_TRACE(level);
        ChangeSource();
        SaveAndApply(level);
        TBVXTableManager& from = Source->Table();
        TBVXTableManager& to = Copy->Table();
        EXPECT_EQ(Docs(to), Docs(from));
        // The copy's text index holds exactly its rows' words.
        std::vector<std::string> words;
        // The row number is cut off because a row may have another number in the copy. The words
        // are compared in index order, repeats included.
        for (const std::string& key : WordKeys(to)) words.push_back(key.substr(0, key.find('@')));
        std::vector<std::string> expected;
        for (const std::string& key : WordKeys(from))
            expected.push_back(key.substr(0, key.find('@')));
        EXPECT_EQ(words, expected);
        for (const auto& [id, row] : ReadDocs(to)) {
            TDocValues stored(to);
            TBVXRowsetRow* block = to.GetRow(row.first, false);
            stored.Row->AssignRow(*block);
            to.ReleaseRow(block);
            // The word comparison above would not notice a key pointing to the wrong row, so each
            // row is also checked with its own number.
            EXPECT_TRUE(to.RowWordKeysExist(stored.Values, row.first, kWords)) << id;
        }
        from.EmptyPublishedUpdates();
        // Back to the start for the next level.
        for (TPublishDatabase* db : {Source.get(), Copy.get()}) {
            TBVXTableManager& m = db->Table();
            // Rows 1 and 3 are what ChangeSource leaves. Row 2 is already deleted in both tables,
            // so it can be inserted again directly.
            for (int32_t id : {1, 3})
                if (Docs(m).count(id)) DeleteDoc(m, id);
            InsertDoc(m, {1, "one", "", "apple banana", 10});
            InsertDoc(m, {2, "two", "", "cherry", 20});
        }
        // Resetting the rows is logged at the source as well. Those entries must go, or the next
        // pass would save them ahead of the changes under test.
        from.EmptyPublishedUpdates();
    }
}

TEST_F(SavedUpdatesTest, SavingReportsBytesTimestampAndStopsWhenAsked) {
    ChangeSource();
    TBVXTableManager& m = Source->Table();
    const int64_t total = m.GetPublishedUpdatesSize();
    TBVXMemoryStream file;
    int64_t done = 0;
    int64_t last = 0;
    EXPECT_TRUE(m.SaveUpdates(file, done, 0, last, total));
    EXPECT_EQ(done, total);
    // The caller learns the timestamp of the newest saved entry, which is also the last one the
    // log has recorded.
    EXPECT_EQ(last, m.PublishedUpdatesManager->LastUpdateTimestamp);
    // Each entry: its length, then its bytes as the log holds them.
    std::string expected;
    for (const std::string& e : LogEntries(m)) {
        const auto length = static_cast<int32_t>(e.size());
        // The length covers the entry alone, not its own four bytes.
        expected.append(reinterpret_cast<const char*>(&length), 4);
        expected += e;
    }
    EXPECT_EQ(StreamBytes(file), expected);

    int32_t reports = 0;
    Source->Session().ProgressStart();
    // The handler refuses at its first call. SaveUpdates then returns false without calling it a
    // second time.
    Source->Session().OnProgress = [&](int32_t, bool& Continue) {
        ++reports;
        Continue = false;
    };
    TBVXMemoryStream stopped;
    done = 0;
    EXPECT_FALSE(m.SaveUpdates(stopped, done, 0, last, total));
    EXPECT_EQ(reports, 1);
    // The first entry is complete in the stream, its length and then its bytes, so a stop falls
    // between entries and not inside one.
    EXPECT_EQ(stopped.Size(), 4 + static_cast<int32_t>(LogEntries(m)[0].size()));
    Source->Session().ProgressFinish();
}

TEST_F(SavedUpdatesTest, UpdatesWithSizeLoadIntoTheCopy) {
    ChangeSource();
    TBVXMemoryStream file;
    Source->Table().SaveUpdatesWithSize(file, true);
    file.SetPosition(0);
    // The total stands in front of the entries and does not count itself. Reading it also moves
    // the stream to the first entry, where LoadUpdates has to begin.
    const int32_t total = file.ReadInteger();
    EXPECT_EQ(total, file.Size() - 4);
    TBVXTableManager& to = Copy->Open();
    to.FindPrimaryKeyIndex();
    to.LoadUpdates(file, false, total);
    EXPECT_EQ(Docs(to), Docs(Source->Table()));
    // The loader leaves its buffer empty once the entries are applied.
    EXPECT_EQ(to.UpdateEntryBuffer->Size(), 0);
}

TEST_F(SavedUpdatesTest, ChangesThatCameFromATableAreNotAppliedToItAgain) {
    // The copy needs a log of its own before the changes arrive, otherwise applying them would
    // record nothing to send back.
    Copy->Publish(0);
    ChangeSource();
    SaveAndApply(0);
    TBVXTableManager& from = Source->Table();
    TBVXTableManager& to = Copy->Table();
    // The copy logged the applied changes with both origins.
    const std::vector<std::string> logged = LogEntries(to);
    ASSERT_EQ(logged.size(), 4u);
    TEntryBytes origins;
    // Applied changes keep the origin they came with, and the applying table adds its own id
    // behind it. Two origins are therefore expected, the source first.
    origins.Int(2).Str(Source->Docs->PublishID).Str(Copy->Docs->PublishID);
    for (const std::string& e : logged) EXPECT_EQ(e.substr(0, origins.Bytes.size()), origins.Bytes);

    // Sent back, the source skips every one of them.
    const auto before = Docs(from);
    TBVXMemoryStream file;
    int64_t done = 0;
    int64_t last = 0;
    to.SaveUpdates(file, done, 0, last, to.GetPublishedUpdatesSize());
    file.SetPosition(0);
    from.FindPrimaryKeyIndex();
    int64_t read = 0;
    int32_t entries = 0;
    while (file.Position() < file.Size()) {
        // Each returned entry names the source among its origins, so applying it there does
        // nothing. Without that check the insert of row 3 would meet the row the source already
        // has.
        from.ReadUpdateEntry(file, read, 0);
        from.ApplyUpdateEntry(false);
        ++entries;
    }
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(Docs(from), before);
    // The list still holds the origins of the last entry read, in the order the entry gives them.
    EXPECT_EQ(from.OriginList,
              (std::vector<std::string>{Source->Docs->PublishID, Copy->Docs->PublishID}));
    // And the copy skips what it logged itself.
    const auto copied = Docs(to);
    for (const std::string& e : logged) {
        // Entries put straight into the buffer have no length in front. That field belongs to the
        // file and not to the entry.
        Load(*to.UpdateEntryBuffer, e);
        to.ApplyUpdateEntry(false);
    }
    EXPECT_EQ(Docs(to), copied);
}

TEST_F(SavedUpdatesTest, LoadUpdateTriggersFireAroundEachEntry) {
    // The triggers join the copy's definition while its table is closed, and SaveAndApply opens it
    // afterwards.
    for (int32_t time : {ttBefore, ttAfter}) {
        std::unique_ptr<TBVXConfigObject> made = Copy->Docs->Triggers->NewItem();
        auto* trigger = static_cast<TBVXTrigger*>(made.get());
        trigger->Name = time == ttBefore ? "BeforeLoad" : "AfterLoad";
        trigger->SetActionTime(time);
        trigger->SetActionType(ttLoad);
        trigger->Body->SetText("TRIGGER " + trigger->Name + " BEGIN DECLARE v INTEGER; END");
        Copy->Docs->Triggers->Add(trigger);
        made.release();
    }
    ChangeSource();
    SaveAndApply(0);
    std::vector<std::string> fired;
    // The test evaluator records each trigger run, so the list shows both the order and the
    // operation it was told.
    for (const TTestEvaluator::TRun& run : Copy->Evaluator->Runs) {
        EXPECT_TRUE(run.LoadingUpdates) << run.Name;
        fired.push_back(run.Name + " " + std::to_string(run.Operation));
    }
    // Trigger operations count from 0 (insert 0, update 1, delete 2), while log entries use 1, 2
    // and 3 for the same changes. The four pairs follow the four entries of ChangeSource.
    EXPECT_EQ(fired, (std::vector<std::string>{"BeforeLoad 0", "AfterLoad 0", "BeforeLoad 1",
                                               "AfterLoad 1", "BeforeLoad 2", "AfterLoad 2",
                                               "BeforeLoad 1", "AfterLoad 1"}));
    // The flag is on while the triggers run and must be off again when the last entry is done.
    EXPECT_FALSE(Copy->Table().ApplyingUpdates);
    // A BEFORE trigger that aborts leaves the entry unapplied.
    Copy->Evaluator->Body = [](const TTestEvaluator::TRun& Run, TBVXEvaluatorContext& Context) {
        if (Run.Name == "BeforeLoad") Context.Aborted = true;
    };
    TBVXTableManager& m = Source->Table();
    // Removes the four entries already applied, so the second file carries only the insert of row
    // 9.
    m.EmptyPublishedUpdates();
    InsertDoc(m, {9, "nine", "", "", 9});
    SaveAndApply(0);
    // The abort raises no error: SaveAndApply ran to its end and row 9 is simply absent.
    EXPECT_EQ(Docs(Copy->Table()).count(9), 0u);
}

TEST_F(SavedUpdatesTest, AMissingRowStopsAnUpdateUnlessIgnoredAndADeleteSkipsIt) {
    ChangeSource();
    // The copy lost row 1 (updated at the source) and row 2 (deleted there).
    TBVXTableManager& to = Copy->Open();
    DeleteDoc(to, 1);
    DeleteDoc(to, 2);
    const auto before = Docs(to);
    // The insert of row 3 is applied before the update of row 1 fails. The transaction lets the
    // test take that insert back, otherwise the second attempt would find row 3 already there.
    to.StartTableTransaction();
    try {
        SaveAndApply(0);
        ADD_FAILURE() << "applied";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1305);
        EXPECT_EQ(e.ErrorMsg,
                  "Error loading the updates for the database Sales (No row found in the table "
                  "Docs with the primary key values of 1)");
    }
    to.RollbackTableTransaction();
    EXPECT_EQ(Docs(to), before);
    // With missing rows ignored, row 3 is inserted, the update of row 1 and the delete of row 2
    // are skipped, and row 3 gets its new title. It is the only row left.
    SaveAndApply(0, true);
    auto docs = Docs(to);
    EXPECT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs.at(3).Title, "THREE");
    // A delete of a missing row is skipped even when missing rows count.
    Source->Table().EmptyPublishedUpdates();
    DeleteDoc(to, 3);
    DeleteDoc(Source->Table(), 3);
    // Missing rows are not ignored in this call, yet the single delete entry passes without an
    // error because the row is already gone.
    SaveAndApply(0);
    EXPECT_TRUE(Docs(to).empty());
}

// A copy whose Docs has another column beside, or Amount of another type.
class ChangedCopyTest : public PublishTest {
  protected:
    // Replaces the copy's Amount by a column Name of Type.
    void ReshapeCopy(const char* Name, uint32_t Type) {
        TBVXBaseTable& table = *Copy->Docs;
        // The files are deleted and made again below, so the table must not be open. Rows in the
        // copy are lost with them.
        Copy->CloseTable();
        Copy->Table().DeleteFiles();
        // The column keeps its position, so kAmount still addresses it under its new name and
        // type.
        table.Columns->GetItem(kAmount)->Name = Name;
        table.Columns->GetItem(kAmount)->SetDataType(static_cast<int32_t>(Type));
        // A new type can change the row layout, so that is worked out first. The StructureID
        // follows, and the new files are made last from the finished definition.
        LayOutTable(table);
        table.UpdateStructureID();
        // Its new files, as an alteration leaves them.
        MakeTableFiles(*Copy->Manager->TableManagers, table);
    }
};

TEST_F(ChangedCopyTest, AColumnTheCopyLacksIsSkippedAndATypeChangeRefused) {
    Source->Publish(1);  // every column is logged
    // This single insert entry stays in the source's log and is saved twice, once for each shape
    // of the copy.
    InsertDoc(Source->Open(), {4, "four", "", "kiwi", 40});
    // Amount became text in the copy.
    ReshapeCopy("Amount", DATATYPE_CHAR);
    try {
        SaveAndApply(0);
        ADD_FAILURE() << "applied";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorMsg,
                  "Error loading the updates for the database Sales (Invalid or mismatched "
                  "metadata for the column Amount in the table Docs in the update file)");
    }
    // The refused entry left no partly filled row behind.
    EXPECT_TRUE(Docs(Copy->Table()).empty());

    // The copy has Extra instead of Amount: Amount is skipped, and Extra
    // keeps what the copy stored in it.
    ReshapeCopy("Extra", DATATYPE_BIGINT);
    SaveAndApply(0);
    TBVXTableManager& to = Copy->Table();
    // Extra got no value from the entry, and the doc read back shows 0 in that place and not the
    // 40 logged for Amount.
    EXPECT_EQ(Docs(to).at(4), (TDoc{4, "four", "", "kiwi", 0}));
    // Position 5 is Extra in the copy, so 77 is stored there.
    ASSERT_TRUE(UpdateDoc(to, 4, {{kAmount, "77"}}));
    TBVXTableManager& from = Source->Table();
    from.EmptyPublishedUpdates();
    // The entry carries the full row, Amount 40 included. The copy takes the new title, passes
    // over Amount and must keep its 77.
    ASSERT_TRUE(UpdateDoc(from, 4, {{kTitle, "FOUR"}}));
    SaveAndApply(0);
    EXPECT_EQ(Docs(to).at(4), (TDoc{4, "FOUR", "", "kiwi", 77}));
}

// ---- damaged entries and lengths ----

TEST_F(SavedUpdatesTest, ADamagedEntryRaises1305AndChangesNothing) {
    // An origin other than the copy's own id. An entry naming the copy itself would be skipped
    // without being read further.
    const std::string id = "X";
    // A correct head of 4 + 5 + 4 + 8 = 21 bytes, with the operation left open so that cases can
    // try unknown ones.
    auto head = [&](int32_t op) {
        TEntryBytes b;
        b.Int(1).Str(id).Int(op).Int64(5);
        return b;
    };
    // Takes the entry by value, so insert and update stay whole for the last steps. Cutting 3
    // bytes from a head leaves 5 of the 8 timestamp bytes.
    auto cut = [](TEntryBytes b, size_t n) {
        b.Bytes.resize(b.Bytes.size() - n);
        return b.Bytes;
    };
    TEntryBytes insert = head(1);
    insert.Int(2).IntColumn("Id", 8).TextColumn("Title", "eight");
    TEntryBytes update = head(2);
    update.Int(1).IntColumn("Id", 1).Int(1).TextColumn("Title", "uno");
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each entry is wrong in one place: a count or length that is negative or larger than the
    // bytes left, an unknown code, or an end in the middle of a field. Cutting 2 bytes from
    // insert, for example, leaves 3 of the 5 characters of "eight".
    const Case kCases[] = {
        {"empty", ""},
        {"negative origin count", TEntryBytes().Int(-1).Bytes},
        {"origin count beyond the entry", TEntryBytes().Int(1000000).Bytes},
        {"origin length beyond the entry", TEntryBytes().Int(1).Int(99).Bytes},
        {"negative origin length", TEntryBytes().Int(1).Int(-4).Int(1).Int64(5).Bytes},
        {"unknown operation", head(7).Int(0).Bytes},
        {"operation 0", head(0).Int(0).Bytes},
        {"cut timestamp", cut(head(1), 3)},
        {"negative column count", head(1).Int(-2).Bytes},
        {"column count beyond the entry", head(1).Int(50).IntColumn("Id", 8).Bytes},
        {"column name beyond the entry", head(1).Int(1).Int(500).Bytes},
        {"unknown data type", head(1).Int(1).Str("Id").Int(99).Int(0).Byte(0).Int(8).Bytes},
        {"negative text length", head(1)
                                     .Int(1)
                                     .Str("Title")
                                     .Int(static_cast<int32_t>(DATATYPE_CHAR))
                                     .Int(0)
                                     .Byte(0)
                                     .Int(-3)
                                     .Bytes},
        {"cut text value", cut(insert, 2)},
        {"cut integer value", cut(head(1).Int(1).IntColumn("Id", 8), 1)},
        {"cut null marker", head(1).Int(1).Str("Id").Int(6).Int(0).Bytes},
        {"cut second section of an update", cut(update, 1)},
        {"missing second section of an update", head(2).Int(1).IntColumn("Id", 1).Bytes},
    };
    TBVXTableManager& m = Copy->Open();
    m.FindPrimaryKeyIndex();
    const auto before = Docs(m);
    // The row count is compared as well as the docs, so a row added and not taken back would show
    // up.
    const int32_t rows = m.GetRowCount();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Load(*m.UpdateEntryBuffer, c.bytes);
        try {
            m.ApplyUpdateEntry(false);
            ADD_FAILURE() << "applied";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 1305);
            EXPECT_EQ(e.ErrorMsg,
                      "Error loading the updates for the database Sales (Error reading the table "
                      "Docs from the update file)");
        }
        EXPECT_EQ(Docs(m), before);
        EXPECT_EQ(m.GetRowCount(), rows);
        // The flag is cleared on the error path too, otherwise later ordinary changes would still
        // count as loaded ones.
        EXPECT_FALSE(m.ApplyingUpdates);
    }
    // The whole entries apply.
    Load(*m.UpdateEntryBuffer, insert.Bytes);
    m.ApplyUpdateEntry(false);
    Load(*m.UpdateEntryBuffer, update.Bytes);
    m.ApplyUpdateEntry(false);
    EXPECT_EQ(Docs(m).at(8).Title, "eight");
    EXPECT_EQ(Docs(m).at(1).Title, "uno");
}

TEST_F(SavedUpdatesTest, LengthsFromTheStreamAreCheckedBeforeUse) {
    TBVXTableManager& m = Copy->Open();
    m.FindPrimaryKeyIndex();
    const std::string read =
        "Error loading the updates for the database Sales (Error reading the table Docs from the "
        "update file)";
    const std::string buffer =
        "Error loading the updates for the database Sales (Updates buffer size of 268435456 "
        "exceeded in the table Docs)";
    struct Case {
        const char* what;
        std::string bytes;
        int32_t level;
        std::string error;
    };
    // The buffer limit is 268435456, or 0x10000000, so 0x10000001 is the first length over it and
    // raises the buffer error. 0x00FFFF00 is 16776960, which is below the limit but far beyond the
    // 4 bytes that follow, so it raises the read error. The short entry claims 12 bytes and has 4.
    const Case kCases[] = {
        {"no length", "\x01\x02", 0, read},
        {"negative length", TEntryBytes().Int(-1).Bytes, 0, read},
        {"length beyond the stream", TEntryBytes().Int(0x00FFFF00).Int(1).Bytes, 0, read},
        {"length beyond the buffer", TEntryBytes().Int(0x10000001).Bytes, 0, buffer},
        {"deflated length beyond the buffer", TEntryBytes().Int(0x7FFFFFFE).Bytes, 6, buffer},
        {"short entry", TEntryBytes().Int(12).Int(1).Bytes, 0, read},
        {"not deflated", TEntryBytes().Int(8).Int(1).Int(2).Bytes, 6, read},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TBVXMemoryStream file;
        Load(file, c.bytes);
        int64_t done = 0;
        try {
            m.ReadUpdateEntry(file, done, c.level);
            ADD_FAILURE() << "read";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorMsg, c.error);
        }
        // A failed read does not advance the caller's count, not even by the length field.
        EXPECT_EQ(done, 0);
        // The loader refuses the same lengths instead of looping or
        // allocating what they claim.
        if (c.level > 0) continue;
        // The first attempt moved the stream's position, so the bytes are loaded again from the
        // start.
        Load(file, c.bytes);
        try {
            // The given total of 1000 is more than these streams hold, so the error has to come
            // from the entry's own length or the end of the stream.
            m.LoadUpdates(file, false, 1000);
            ADD_FAILURE() << "loaded";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorMsg, c.error);
        }
        // The buffer is emptied after a failed load as well as after a complete one.
        EXPECT_EQ(m.UpdateEntryBuffer->Size(), 0);
    }
    // A length beyond the bytes the loader was given.
    TBVXMemoryStream file;
    // The stream itself is complete: a length of 8 and 8 bytes, 12 in all. The loader is told of
    // 10, so only 6 remain after the length and the entry no longer fits.
    Load(file, TEntryBytes().Int(8).Int(1).Int(2).Bytes);
    try {
        m.LoadUpdates(file, false, 10);
        ADD_FAILURE() << "loaded";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorMsg, read);
    }
}

TEST_F(SavedUpdatesTest, CopiedLogsKeepTheirEntriesAndCounters) {
    ChangeSource();
    // Set before publishing, so the copy's log is written at level 9 whatever the source uses.
    Copy->Docs->PublishCompression = 9;
    Copy->Publish(0);
    TBVXTableManager& from = Source->Table();
    TBVXTableManager& to = Copy->Open();
    EXPECT_TRUE(from.CopyPublishedUpdates(to));
    // The entries are equal after inflating, each log by its own table's setting. The stored
    // blocks themselves may differ.
    EXPECT_EQ(LogEntries(to), LogEntries(from));
    // The timestamp is carried over with the entries, so the copied log continues from where the
    // source's stands.
    EXPECT_EQ(to.PublishedUpdatesManager->LastUpdateTimestamp,
              from.PublishedUpdatesManager->LastUpdateTimestamp);
    EXPECT_EQ(Source->Session().StatusMessages.back(), "Altering published updates");
}

}  // namespace
}  // namespace tablepublish_test
}  // namespace dbengine::testing
