// Walks whose rows lie apart in a rows file larger than its cache (a walk in
// an index's order, the hits of a word search): the rows ahead are read
// under one read lock, so that a statement's lock calls and header reads
// follow the index leaves and the kept rows' room, not the rows; the rows
// are those a walk row by row gives; a commit of another session or process
// between two statements or during a walk leaves each row the walk gives as
// it was before or after the commit, the next statement gives the committed
// rows, and a cursor left open between calls holds no writer back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbengine/foundation/diskfiles.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace walkreads_test {
namespace {

// Disk files that count the engine's byte-range lock calls and the reads of
// a table file's header (a read at offset 0 of a rows, index or BLOB file).
class TCountingFiles : public TBVXOSFileManager {
  public:
    TCountingFiles() : TBVXOSFileManager(nullptr) {}
    std::unique_ptr<TBVXFile> CreateFileObject() override;
    int64_t LockCalls = 0;
    int64_t HeaderReads = 0;
    int64_t RowReads = 0;  // reads of a rows file past its header
};

class TCountingFile : public TBVXOSFile {
  public:
    explicit TCountingFile(TCountingFiles* AManager) : TBVXOSFile(AManager), Counter(AManager) {}
    int32_t ReadAt(TBVXFileStream& Stream, void* Buffer, int32_t Count) override {
        const bool tableFile = Name.find(".BVXTbl") != std::string::npos ||
                               Name.find(".BVXIdx") != std::string::npos ||
                               Name.find(".BVXBlb") != std::string::npos;
        const int64_t at = SeekStream(Stream, 1, 0);
        if (tableFile && at == 0) ++Counter->HeaderReads;
        if (at > 0 && Name.find(".BVXTbl") != std::string::npos) ++Counter->RowReads;
        return TBVXOSFile::ReadAt(Stream, Buffer, Count);
    }
    bool LockRange(int64_t Offset, int64_t Length) override {
        ++Counter->LockCalls;
        return TBVXOSFile::LockRange(Offset, Length);
    }
    bool UnlockRange(int64_t Offset, int64_t Length) override {
        ++Counter->LockCalls;
        return TBVXOSFile::UnlockRange(Offset, Length);
    }
    TCountingFiles* Counter;
};

std::unique_ptr<TBVXFile> TCountingFiles::CreateFileObject() {
    return std::make_unique<TCountingFile>(this);
}

class TCountingEngine : public TBVXEngineManager {
  public:
    std::unique_ptr<TBVXFileManager> CreateOSFileManager() override {
        return std::make_unique<TCountingFiles>();
    }
    TCountingFiles& Files() { return static_cast<TCountingFiles&>(*OSFileManager); }
};

// Size of page Id among Count pages: a permutation of 0 .. Count - 1 that
// puts rows next in the index's order far apart in the rows file.
int32_t SizeOf(int32_t Id, int32_t Count) {
    return static_cast<int32_t>((static_cast<int64_t>(Id - 1) * 7919) % Count);
}
std::string TitleOf(int32_t Id) {
    return "Page " + std::to_string(Id) + " of the manual";
}
// Note Id holds "often" every second note, "seldom" every fortieth.
std::string BodyOf(int32_t Id) {
    std::string body = "note " + std::to_string(Id);
    if (Id % 2 == 0) body += " often";
    if (Id % 40 == 0) body += " seldom";
    return body + " of the manual";
}

// Pages (Id, Title, Size indexed) and Notes (Id, Body with a text index) of
// Count rows each in the database Walks, through counting files.
class TWalkWorld {
  public:
    explicit TWalkWorld(int32_t ACount) : Count(ACount) {
        auto engine = std::make_unique<TCountingEngine>();
        engine->AfterConstruction();
        Engine = engine.get();
        Mine = std::make_unique<TSqlSession>(Folder.Path, std::move(engine));
        Mine->CreateDatabase("Walks", Folder.Path + "Walks");
        Mine->Use("Walks");
        Mine->Run("CREATE TABLE Pages (Id INTEGER PRIMARY KEY, Title VARCHAR(60), Size INTEGER)");
        Mine->Run("CREATE INDEX BySize ON Pages (Size)");
        Mine->Run("CREATE TABLE Notes (Id INTEGER PRIMARY KEY, Body VARCHAR(120))");
        Mine->Run("CREATE TEXT INDEX Words ON Notes (Body)");
        Fill("INSERT INTO Pages VALUES (?, ?, ?)", [&](int32_t Id, TBVXParamValues& P) {
            P.Values[0]->SetAsInteger(Id);
            P.Values[1]->SetAsString(TitleOf(Id));
            P.Values[2]->SetAsInteger(SizeOf(Id, Count));
        });
        Fill("INSERT INTO Notes VALUES (?, ?)", [&](int32_t Id, TBVXParamValues& P) {
            P.Values[0]->SetAsInteger(Id);
            P.Values[1]->SetAsString(BodyOf(Id));
        });
    }
    void Fill(const std::string& Text, const std::function<void(int32_t, TBVXParamValues&)>& Set) {
        std::unique_ptr<TBVXStatementManager> insert(Mine->Database->PrepareStatement(Text));
        Mine->Start();
        for (int32_t id = 1; id <= Count; ++id) {
            Set(id, *insert->Params);
            insert->Execute();
        }
        Mine->Commit();
    }
    // The rows of Text, the lock calls and header reads of its run counted.
    TSqlRows Counted(const std::string& Text) {
        const int64_t locks = Engine->Files().LockCalls;
        const int64_t headers = Engine->Files().HeaderReads;
        const int64_t rowReads = Engine->Files().RowReads;
        TSqlRows rows = Mine->Query(Text);
        LockCalls = Engine->Files().LockCalls - locks;
        HeaderReads = Engine->Files().HeaderReads - headers;
        RowReads = Engine->Files().RowReads - rowReads;
        return rows;
    }

    const int32_t Count;
    TNamedTempFolder Folder{"bvxwalkreads"};
    TCountingEngine* Engine = nullptr;
    std::unique_ptr<TSqlSession> Mine;
    int64_t LockCalls = 0;
    int64_t HeaderReads = 0;
    int64_t RowReads = 0;
};

// The pages in Size's order and the notes holding Word, as the data says.
TSqlRows PagesBySize(int32_t Count) {
    TSqlRows rows(static_cast<size_t>(Count));
    for (int32_t id = 1; id <= Count; ++id)
        rows[static_cast<size_t>(SizeOf(id, Count))] = {std::to_string(id), TitleOf(id)};
    return rows;
}
TSqlRows NotesWith(const std::string& Word, int32_t Count) {
    TSqlRows rows;
    for (int32_t id = 1; id <= Count; ++id)
        if (BodyOf(id).find(" " + Word + " ") != std::string::npos)
            rows.push_back({std::to_string(id)});
    return rows;
}

struct TCountCase {
    const char* What;
    int32_t Count;
    // The statement and the word of a word search (empty: the index walk).
    const char* Word;
    int32_t Hits;
};
const TCountCase kCountCases[] = {
    {"index order, 1,000 rows", 1000, "", 1000},
    {"index order, 20,000 rows", 20000, "", 20000},
    {"CONTAINS, 100 hits", 4000, "seldom", 100},
    {"CONTAINS, 2,000 hits", 4000, "often", 2000},
};

TEST(WalkReads, LockCallsAndHeaderReadsOfAWalkDoNotFollowItsRows) {
    std::map<int32_t, std::unique_ptr<TWalkWorld>> worlds;
    for (const TCountCase& c : kCountCases) {
        SCOPED_TRACE(c.What);
        std::unique_ptr<TWalkWorld>& world = worlds[c.Count];
        if (!world) world = std::make_unique<TWalkWorld>(c.Count);
        const bool search = c.Word[0] != '\0';
        const std::string text =
            search ? std::string("SELECT Id FROM Notes WHERE Body CONTAINS '") + c.Word + "'"
                   : std::string("SELECT Id, Title FROM Pages ORDER BY Size");
        // A first run leaves the cache as a walk leaves it; the second is
        // counted.
        world->Mine->Query(text);
        const TSqlRows rows = world->Counted(text);
        const TSqlRows expected = search ? NotesWith(c.Word, c.Count) : PagesBySize(c.Count);
        ASSERT_EQ(static_cast<int32_t>(expected.size()), c.Hits);
        EXPECT_EQ(rows, expected);
        // Row by row a walk took a lock, gave it back and read two headers
        // for each row: now a handful for the statement and a lock, its
        // release and the headers once for each index leaf or room of kept
        // rows (1,000 rows: 22 lock calls; 20,000 rows: 270).
        EXPECT_LE(world->LockCalls, 16 + c.Hits / 50);
        EXPECT_LE(world->HeaderReads, 16 + c.Hits / 50);
    }
}

struct TRowReadCase {
    const char* What;
    const char* Word;  // empty: the walk in index order
    bool Body;         // the search gives each note's text too
    int32_t Hits;
};
const TRowReadCase kRowReadCases[] = {
    {"CONTAINS, 100 hits", "seldom", false, 100},
    {"CONTAINS, 2,000 hits", "often", false, 2000},
    {"CONTAINS, 2,000 hits with their text", "often", true, 2000},
    {"index order, 4,000 rows", "", false, 4000},
};

TEST(WalkReads, RowsKeptAheadAreCopiedFromTheFilesMappingNotReadSpanBySpan) {
    TWalkWorld world(4000);
    for (const TRowReadCase& c : kRowReadCases) {
        SCOPED_TRACE(c.What);
        const bool search = c.Word[0] != '\0';
        const std::string text = !search ? std::string("SELECT Id, Title FROM Pages ORDER BY Size")
                                         : std::string(c.Body ? "SELECT Id, Body" : "SELECT Id") +
                                               " FROM Notes WHERE Body CONTAINS '" + c.Word + "'";
        world.Mine->Query(text);
        const TSqlRows rows = world.Counted(text);
        TSqlRows expected = search ? NotesWith(c.Word, 4000) : PagesBySize(4000);
        if (c.Body)
            for (std::vector<std::string>& row : expected) row.push_back(BodyOf(std::stoi(row[0])));
        ASSERT_EQ(static_cast<int32_t>(expected.size()), c.Hits);
        EXPECT_EQ(rows, expected);
        // Span by span the rows kept ahead took reads of the rows file (the
        // rows of 2,000 hits 17, a walk of 4,000 rows in index order 120;
        // the 100 hits stay in the cache from the first run): now none but
        // the headers'.
        EXPECT_EQ(world.RowReads, 0);
    }
}

// The rows of Text as Session's cursor walks them, every column as text;
// During runs once Pause rows are read (never when Pause is beyond them).
TSqlRows WalkWith(TSqlSession& Session, const std::string& Text, size_t Pause,
                  const std::function<void()>& During) {
    TSqlRows rows;
    Session.Execute(Text, {}, [&](TBVXCursor& Cursor) {
        std::vector<int32_t> visible;
        for (int32_t c = 0; c < Cursor.CursorColumns->Count; ++c)
            visible.push_back(Cursor.CursorColumns->GetItem(c)->GetSourceColumn()->Position);
        std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
        Cursor.First();
        while (!Cursor.GetEOF()) {
            if (rows.size() == Pause) During();
            Cursor.GetCurrentRow(*row, false);
            std::vector<std::string> texts;
            for (int32_t i : visible) {
                TBVXValue& value = *row->RowValues->RowValue(i);
                texts.push_back(value.IsNull() ? std::string("NULL") : value.GetAsString());
            }
            rows.push_back(std::move(texts));
            Cursor.Next();
        }
    });
    return rows;
}

// An insert, an update and a delete of each table, each committed alone.
const std::vector<std::string>& WriterTexts() {
    static const std::vector<std::string> texts = {
        "INSERT INTO Pages VALUES (5001, 'Page added', -1)",
        "UPDATE Pages SET Title = 'Title changed' WHERE Id = 8",
        "DELETE FROM Pages WHERE Id = 10",
        "INSERT INTO Notes VALUES (5001, 'note added often')",
        "UPDATE Notes SET Body = 'note changed seldom' WHERE Id = 8",
        "DELETE FROM Notes WHERE Id = 10",
    };
    return texts;
}

struct TWriterCase {
    const char* What;
    const char* Text;
    bool Process;  // the writer is another process, else a second session
    bool During;   // the writer commits halfway through the walk
};
const char* const kIndexWalk = "SELECT Id, Title FROM Pages ORDER BY Size";
const char* const kPhysicalWalk = "SELECT Id, Title FROM Pages";
const char* const kSearchWalk = "SELECT Id, Body FROM Notes WHERE Body CONTAINS 'often'";
const char* const kJoin =
    "SELECT p.Id, p.Title, n.Body FROM Pages p INNER JOIN Notes n ON n.Id = p.Id "
    "WHERE n.Body CONTAINS 'often' ORDER BY p.Size";
const TWriterCase kWriterCases[] = {
    {"index order, session, between", kIndexWalk, false, false},
    {"index order, session, during", kIndexWalk, false, true},
    {"index order, process, between", kIndexWalk, true, false},
    {"index order, process, during", kIndexWalk, true, true},
    {"physical order, session, during", kPhysicalWalk, false, true},
    {"physical order, process, during", kPhysicalWalk, true, true},
    {"CONTAINS, session, between", kSearchWalk, false, false},
    {"CONTAINS, session, during", kSearchWalk, false, true},
    {"CONTAINS, process, between", kSearchWalk, true, false},
    {"CONTAINS, process, during", kSearchWalk, true, true},
    {"join, session, during", kJoin, false, true},
    {"join, process, during", kJoin, true, true},
};

TEST(WalkReads, AnotherWritersCommitShowsWholeAndHoldsNoWriterBack) {
    constexpr int32_t kRows = 600;
    for (const TWriterCase& c : kWriterCases) {
        SCOPED_TRACE(c.What);
        TWalkWorld world(kRows);
        TSqlSession& reader = *world.Mine;
        // The reader's statements before the commit leave rows cached and kept.
        const TSqlRows before = WalkWith(reader, c.Text, SIZE_MAX, [] {});
        ASSERT_FALSE(before.empty());
        bool written = false;
        const auto write = [&] {
            if (c.Process) {
                int status = -1;
                written =
                    RunInChildProcess(world.Folder.Path, "Walks", WriterTexts(), status) == 1 &&
                    status == 0;
            } else {
                written = SqlErrorOf([&] {
                              reader.RunInSecondSession(world.Folder.Path, "Walks", WriterTexts());
                          }).Code == 0;
            }
        };
        const size_t pause = c.During ? before.size() / 2 : SIZE_MAX;
        if (!c.During) write();
        const TSqlRows walked = WalkWith(reader, c.Text, pause, write);
        ASSERT_TRUE(written) << "the writer's commit was refused";
        // The committed rows, as a session of another process reads them.
        TSqlSession fresh(world.Folder.Path);
        fresh.Use("Walks");
        const TSqlRows after = fresh.Query(c.Text);
        ASSERT_NE(after, before);
        if (!c.During) {
            EXPECT_EQ(walked, after);
        } else {
            // Each row as it was before the commit or after it, none twice.
            std::set<std::vector<std::string>> known(before.begin(), before.end());
            known.insert(after.begin(), after.end());
            std::set<std::string> ids;
            for (const std::vector<std::string>& row : walked) {
                EXPECT_TRUE(known.count(row)) << row[0] << " is a row of neither";
                EXPECT_TRUE(ids.insert(row[0]).second) << row[0] << " came twice";
            }
        }
        // The reader's next statement gives the committed rows.
        EXPECT_EQ(WalkWith(reader, c.Text, SIZE_MAX, [] {}), after);
    }
}

// Word searches whose hits the walk takes in row order while the rows lie
// in key order: every statement gives the notes holding its words in key
// order, before another session's commit and after it, once rows lie out of
// key order (a key moved to the front, a key written again).
struct TSearchCase {
    const char* What;
    const char* Condition;                                   // after WHERE
    std::function<bool(int32_t, const std::string&)> Holds;  // of a note's Id and body
};
bool HasWord(const std::string& Body, const std::string& Word) {
    return (" " + Body + " ").find(" " + Word + " ") != std::string::npos;
}
const std::vector<TSearchCase>& SearchCases() {
    static const std::vector<TSearchCase> cases = {
        {"a word", "Body CONTAINS 'seldom'",
         [](int32_t, const std::string& B) { return HasWord(B, "seldom"); }},
        {"a frequent word", "Body CONTAINS 'often'",
         [](int32_t, const std::string& B) { return HasWord(B, "often"); }},
        {"two words", "Body CONTAINS 'often seldom'",
         [](int32_t, const std::string& B) { return HasWord(B, "often") && HasWord(B, "seldom"); }},
        {"a word and a key range", "Body CONTAINS 'often' AND Id > 1500",
         [](int32_t I, const std::string& B) { return I > 1500 && HasWord(B, "often"); }},
        {"a word or another", "Body CONTAINS 'seldom' OR Body CONTAINS 'changed'",
         [](int32_t, const std::string& B) {
             return HasWord(B, "seldom") || HasWord(B, "changed");
         }},
    };
    return cases;
}

TEST(WalkReads, WordSearchesGiveTheirNotesInKeyOrderAsRowsLeaveIt) {
    constexpr int32_t kRows = 4000;
    TWalkWorld world(kRows);
    std::map<int32_t, std::string> notes;  // the notes by key, as committed
    for (int32_t id = 1; id <= kRows; ++id) notes[id] = BodyOf(id);
    const auto check = [&](const char* When) {
        for (const TSearchCase& c : SearchCases()) {
            SCOPED_TRACE(std::string(c.What) + ", " + When);
            TSqlRows expected;
            for (const auto& [id, body] : notes)
                if (c.Holds(id, body)) expected.push_back({std::to_string(id), body});
            ASSERT_FALSE(expected.empty());
            const std::string text = std::string("SELECT Id, Body FROM Notes WHERE ") + c.Condition;
            EXPECT_EQ(world.Mine->Query(text), expected);
            // Run again, the cursor kept from the first run.
            EXPECT_EQ(world.Mine->Query(text), expected);
        }
    };
    check("rows in key order");
    // Another session moves a key of a word's note to the front (its row
    // stays), writes a deleted key again and changes a text.
    world.Mine->RunInSecondSession(
        world.Folder.Path, "Walks",
        {"UPDATE Notes SET Id = -40 WHERE Id = 40", "DELETE FROM Notes WHERE Id = 80",
         "INSERT INTO Notes VALUES (80, 'note again often seldom')",
         "UPDATE Notes SET Body = 'note changed seldom' WHERE Id = 81",
         "INSERT INTO Notes VALUES (0, 'note first often seldom')"});
    notes[-40] = notes[40];
    notes.erase(40);
    notes[80] = "note again often seldom";
    notes[81] = "note changed seldom";
    notes[0] = "note first often seldom";
    check("after another session's commit");
}

}  // namespace
}  // namespace walkreads_test
}  // namespace dbengine::testing
