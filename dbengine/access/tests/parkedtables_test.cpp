// Tables that a statement read keep their open files and cached blocks for
// the session's next statement, without holding the table: another session
// of the process and another process still change, drop, rename, alter and
// repair the table in between, and the next statement sees what they left.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/files.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace parkedtables_test {
namespace {

using TTexts = std::vector<std::string>;

// A database Notes with a table Notes of two rows, opened by this session.
class TNotesWorld {
  public:
    TNotesWorld() : Mine(std::make_unique<TSqlSession>(Folder.Path)) {
        MakeNotes(*Mine, Folder.Path, {"one", "two"});
    }
    // Runs each statement of Texts in a second session of this process, on
    // the same engine, then closes it.
    void RunInSecondSession(const TTexts& Texts) {
        Mine->RunInSecondSession(Folder.Path, "Notes", Texts);
    }
    // The rows of Table as "ID Body" texts in key order.
    TTexts Rows(const std::string& Table = "Notes") {
        TTexts Seen;
        for (const auto& Row : Mine->Query("SELECT ID, Body FROM " + Table + " ORDER BY ID"))
            Seen.push_back(Row[0] + " " + Row[1]);
        return Seen;
    }

    TNamedTempFolder Folder{"bvxparked"};
    std::unique_ptr<TSqlSession> Mine;
};

void ExpectExitedWith(int Status, int Code) {
    ASSERT_TRUE(WIFEXITED(Status)) << "the child ended by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), Code);
}

struct TChange {
    const char* Name;
    TTexts Texts;      // run by the other side after this session read Notes
    const char* Read;  // the table this session reads then
    TTexts Expected;   // its rows
};

// Each change meets Notes read (and so kept open) by this session.
const std::vector<TChange>& Changes() {
    static const std::vector<TChange> kChanges = {
        {"rows changed",
         {"UPDATE Notes SET Body = 'TWO' WHERE ID = 2", "INSERT INTO Notes VALUES (3, 'three')"},
         "Notes",
         {"1 one", "2 TWO", "3 three"}},
        {"dropped and made anew",
         {"DROP TABLE Notes", "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))",
          "INSERT INTO Notes VALUES (9, 'nine')"},
         "Notes",
         {"9 nine"}},
        {"altered",
         {"ALTER TABLE Notes ADD COLUMN Extra INTEGER", "DELETE FROM Notes WHERE ID = 1"},
         "Notes",
         {"2 two"}},
        {"renamed, another table given its name",
         {"RENAME TABLE Notes TO Memos",
          "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))",
          "INSERT INTO Notes VALUES (5, 'five')"},
         "Notes",
         {"5 five"}},
        {"renamed", {"RENAME TABLE Notes TO Memos"}, "Memos", {"1 one", "2 two"}},
        {"repaired and optimised",
         {"DELETE FROM Notes WHERE ID = 1", "REPAIR TABLE Notes", "OPTIMIZE TABLE Notes"},
         "Notes",
         {"2 two"}},
    };
    return kChanges;
}

TEST(ParkedTables, AnotherSessionsChangesAfterAReadAreSeenByTheNextStatement) {
    for (const TChange& Change : Changes()) {
        SCOPED_TRACE(Change.Name);
        TNotesWorld World;
        ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
        // The other session is not refused, though this one keeps the
        // table's files open.
        World.RunInSecondSession(Change.Texts);
        EXPECT_EQ(World.Rows(Change.Read), Change.Expected);
        // The session's own writes and reads go on.
        const std::string Table = Change.Read;
        World.Mine->Run("INSERT INTO " + Table + " (ID, Body) VALUES (20, 'x')");
        EXPECT_EQ(World.Mine->Number("SELECT COUNT(*) FROM " + Table),
                  static_cast<int64_t>(Change.Expected.size()) + 1);
    }
}

TEST(ParkedTables, AnotherProcesssChangesAfterAReadAreSeenByTheNextStatement) {
    for (const TChange& Change : Changes()) {
        SCOPED_TRACE(Change.Name);
        TNotesWorld World;
        ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
        int Status = 0;
        EXPECT_EQ(RunInChildProcess(World.Folder.Path, "Notes", Change.Texts, Status), 1)
            << "the other process ran every statement";
        ExpectExitedWith(Status, 0);
        EXPECT_EQ(World.Rows(Change.Read), Change.Expected);
    }
}

TEST(ParkedTables, SessionsOwnDefinitionChangesAfterAReadAreSeen) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
    Mine.Run("ALTER TABLE Notes ADD COLUMN Extra INTEGER");
    Mine.Run("UPDATE Notes SET Extra = ID * 10");
    EXPECT_EQ(Mine.Number("SELECT SUM(Extra) FROM Notes"), 30);
    Mine.Run("RENAME TABLE Notes TO Memos");
    EXPECT_EQ(World.Rows("Memos"), (TTexts{"1 one", "2 two"}));
    EXPECT_NE(CatchEngineError([&World] { World.Rows("Notes"); }).ErrorCode, 0);
    Mine.Run("DROP TABLE Memos");
    Mine.Run("CREATE TABLE Memos (ID INTEGER PRIMARY KEY, Body VARCHAR(20))");
    EXPECT_EQ(World.Rows("Memos"), TTexts{});
}

TEST(ParkedFiles, AFileHeldOnlyByParkedStreamsLeavesTheTableInsteadOfRefusing) {
    TNamedTempFolder Folder("bvxparkfile");
    auto Engine = std::unique_ptr<TBVXEngineManager>(TBVXEngineManager::ClassType().Create());
    TBVXFileManager& Files = *Engine->OSFileManager;
    const std::string Name = Folder.Path + "a.dat";
    const std::string Other = Folder.Path + "b.dat";
    Files.CreateFile(Name, false, false, false).reset();
    std::unique_ptr<TBVXFileStream> Kept = Files.OpenFile(Name, false, false, false);
    std::unique_ptr<TBVXFileStream> Used = Files.OpenFile(Name, false, false, false);
    ASSERT_TRUE(Files.ParkStream(*Kept));
    // A stream in use still refuses the delete.
    EXPECT_EQ(CatchEngineError([&] { Files.DeleteFile(Name); }).ErrorCode, 600);
    Used.reset();
    // A rename takes the parked stream along; the owner sees the new name.
    Files.RenameFile(Name, Other);
    EXPECT_FALSE(Files.ResumeStream(*Kept, Name));
    ASSERT_TRUE(Files.ParkStream(*Kept));
    EXPECT_TRUE(Files.ResumeStream(*Kept, Other));
    ASSERT_TRUE(Files.ParkStream(*Kept));
    // A delete and a create of the name detach the parked file.
    Files.DeleteFile(Other);
    EXPECT_FALSE(Files.FileExists(Other));
    EXPECT_FALSE(Files.ResumeStream(*Kept, Other));
    Kept.reset();
    EXPECT_TRUE(Files.DetachedFiles.empty()) << "the detached file goes with its last stream";
    EXPECT_EQ(Files.ParkedStreams, 0);
    // A file replaced on disk behind the manager's back is no longer named.
    Files.CreateFile(Name, false, false, false).reset();
    Kept = Files.OpenFile(Name, false, false, false);
    ASSERT_TRUE(Files.ParkStream(*Kept));
    ASSERT_EQ(std::rename(Name.c_str(), Other.c_str()), 0);
    Files.CreateFile(Folder.Path + "c.dat", false, false, false).reset();
    ASSERT_EQ(std::rename((Folder.Path + "c.dat").c_str(), Name.c_str()), 0);
    std::unique_ptr<TBVXFileStream> Fresh = Files.OpenFile(Name, false, false, false);
    EXPECT_NE(Fresh->File, Kept->File) << "an open reads the file that the name names now";
    EXPECT_FALSE(Files.ResumeStream(*Kept, Name));
    Kept.reset();
    Fresh.reset();
    EXPECT_EQ(Files.FileCount, 0);
}

}  // namespace
}  // namespace parkedtables_test
}  // namespace dbengine::testing
