// A writer process dies in the middle of a commit over two tables, its
// journal left in the database folder. Its take-back is a write: it waits for
// the reads of the other processes on the journal's tables, and once it is
// done every process sees the tables as they were before that commit. The
// processes keep in step through pipes and the writer dies at a chosen write,
// so that every run meets the same moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "dbengine/access/tests/account_tables.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/storage/tests/killing_files.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace deadwriter_test {
namespace {

namespace fs = std::filesystem;

bool IsTableFile(const std::string& Name) {
    for (const char* Extension : {".BVXTbl", ".BVXIdx", ".BVXBlb"})
        if (Name.size() > 7 && Name.compare(Name.size() - 7, 7, Extension) == 0) return true;
    return false;
}

// Where the writer dies in its commit.
enum class TKillPoint {
    // Before the commit's first block: every file carries its mark.
    FirstBlock,
    // Every block written, before the journal's closing section.
    ClosingSection,
    // The marks cleared, before the journal goes.
    JournalRemoval,
};

bool EndsWith(const std::string& Text, const std::string& End) {
    return Text.size() >= End.size() &&
           Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

// Disk files whose process dies, once armed, at the chosen point of a commit.
class TCommitKillingFiles : public TSwapKillingFiles {
  public:
    void BeforeWrite(const std::string& Name) override {
        if (KillAt == 0) return;
        switch (Point) {
            case TKillPoint::FirstBlock:
                // A table file written a second time: its mark went first.
                if (IsTableFile(Name) && !Written.insert(Name).second) raise(SIGKILL);
                break;
            case TKillPoint::ClosingSection:
            case TKillPoint::JournalRemoval:
                // The journal in place is written once (its closing
                // section) and then deleted.
                if (EndsWith(Name, ".BVXJnl") &&
                    ++JournalEvents == (Point == TKillPoint::ClosingSection ? 1 : 2))
                    raise(SIGKILL);
                break;
        }
    }
    TKillPoint Point = TKillPoint::FirstBlock;
    std::set<std::string> Written;
    int32_t JournalEvents = 0;
};

class TCommitKillingEngine : public TBVXEngineManager {
  public:
    std::unique_ptr<TBVXFileManager> CreateOSFileManager() override {
        return std::make_unique<TCommitKillingFiles>();
    }
    TCommitKillingFiles& Files() { return static_cast<TCommitKillingFiles&>(*OSFileManager); }
};

constexpr int32_t kRows = 10;
constexpr int32_t kOpening = 1000;

// The balances of the two tables of the writer's commit, their sums through
// the index on Bal, their first rows, and the rows of Acc3: what every
// process must agree on.
std::string Seen(TSqlSession& S) {
    std::string Out;
    for (const char* Table : {"Acc", "Acc2"}) {
        const std::string Name = Table;
        Out += Name + ": " + std::to_string(S.Number("SELECT SUM(Bal) FROM " + Name)) + " " +
               std::to_string(S.Number("SELECT SUM(Bal) FROM " + Name + " WHERE Bal >= 0")) + " " +
               std::to_string(S.Number("SELECT Bal FROM " + Name + " WHERE Id = 1")) + "; ";
    }
    return Out + "Acc3: " + std::to_string(S.Number("SELECT COUNT(*) FROM Acc3"));
}

std::string Bytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

// Every file of the database folder but the lock file, with its size and a
// hash of its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& Folder) {
    std::map<std::string, std::string> Out;
    for (const auto& Entry : fs::directory_iterator(Folder)) {
        const std::string Name = Entry.path().filename().string();
        if (Name.find(".BVXLck") != std::string::npos) continue;
        const std::string Content = Bytes(Entry.path().string());
        Out[Name] = std::to_string(Content.size()) + " bytes, hash " +
                    std::to_string(std::hash<std::string>{}(Content));
    }
    return Out;
}

TBVXBaseTable& TableNamed(TSqlSession& S, const std::string& Name) {
    auto& Database = static_cast<TBVXLocalDatabaseManager&>(*S.Database);
    TBVXBaseTables& All = *Database.Catalog->DefaultSchema->BaseTables;
    for (int32_t I = 0; I < All.Count; ++I) {
        auto* Table = static_cast<TBVXBaseTable*>(All.Items[static_cast<size_t>(I)]);
        if (SameTextCI(Table->Name, Name)) return *Table;
    }
    throw std::logic_error("no table " + Name);
}

class DeadWriter : public ::testing::Test {
  protected:
    // A new folder with the bank: Acc and Acc2 with their rows, Acc3 empty.
    void MakeBank() {
        Root = std::make_unique<TNamedTempFolder>("bvxdeadwriter");
        TSqlSession S(Folder().Path);
        S.CreateDatabase("Bank", Folder().Path + "Bank");
        S.Use("Bank");
        MakeAccountTables(S, {"Acc", "Acc2"}, kRows, kOpening);
        MakeAccountTables(S, {"Acc3"}, 0, 0);
    }

    // A writer process that moves 250 from Acc to Acc2 in one transaction
    // and dies at Point of its commit.
    void KillWriterInItsCommit(TKillPoint Point) {
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            int Code = 2;
            try {
                auto Engine = std::make_unique<TCommitKillingEngine>();
                Engine->AfterConstruction();
                TCommitKillingFiles& Killing = Engine->Files();
                TSqlSession Writer(Folder().Path, std::move(Engine));
                Writer.Use("Bank");
                Writer.Start();
                Writer.Run("UPDATE Acc SET Bal = Bal - 250 WHERE Id = 1");
                Writer.Run("UPDATE Acc2 SET Bal = Bal + 250 WHERE Id = 1");
                Killing.Point = Point;
                Killing.Arm(1);
                Writer.Commit();
                Code = 0;
            } catch (...) {
                Code = 3;
            }
            _exit(Code);
        }
        int Status = 0;
        waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFSIGNALED(Status)) << "the writer ended before the chosen point";
        ASSERT_TRUE(fs::exists(Journal())) << "the writer left its journal";
    }

    std::string Journal() const { return Folder().Path + "Bank/BVXDatabase.BVXJnl"; }

    const TNamedTempFolder& Folder() const { return *Root; }

    std::unique_ptr<TNamedTempFolder> Root;
};

// A second process has the database open before the writer dies; it reads
// the tables where no mark keeps it from them (the writer's marks were all
// cleared) and then keeps a read of Acc2 open. A third opens the database
// while that read is held: its open leaves the journal and every file as
// they are; it then commits a row to Acc3, which waits for the read to go
// before the journal is dealt with and the row written. Then all three, and
// a fourth session, agree: the commit is taken back where no one can have
// read it, and kept where its marks were cleared.
TEST_F(DeadWriter, ATakeBackWaitsForTheReadsOfItsTablesAndThenAllAgree) {
    const std::string Before = "Acc: 10000 10000 1000; Acc2: 10000 10000 1000; Acc3: ";
    const std::string After = "Acc: 9750 9750 750; Acc2: 10250 10250 1250; Acc3: ";
    struct TCase {
        const char* Name;
        TKillPoint Point;
        bool Readable;  // the writer cleared its marks: the tables can be read
        std::string Expected;
    };
    const TCase Cases[] = {
        {"killed at the commit's first block", TKillPoint::FirstBlock, false, Before},
        {"killed after the last table write, before the commit stood", TKillPoint::ClosingSection,
         false, Before},
        {"killed after the commit stood, before its journal went", TKillPoint::JournalRemoval, true,
         After},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        MakeBank();
        TProcessLink Reader;
        Reader.Fork([this, &Reader, &Case] {
            TSqlSession S(Folder().Path);
            S.Use("Bank");
            Reader.Send(1);
            if (Reader.Next() != 1) return 4;  // the writer is dead
            if (Case.Readable && Seen(S) != Case.Expected + "0") return 5;
            TBVXBaseTable& Acc2 = TableNamed(S, "Acc2");
            auto& Locks = *static_cast<TBVXLocalDatabaseManager&>(*S.Database).LockManager;
            if (!Locks.LockObject(Acc2, LOCK_READ, -1)) return 6;
            Reader.Send(2);
            if (Reader.Next() != 2) return 7;  // let go
            Locks.UnlockObject(Acc2, LOCK_READ);
            Reader.Send(3);
            if (Reader.Next() != 3) return 8;
            return Seen(S) == Case.Expected + "1" ? 0 : 9;
        });
        ASSERT_EQ(Reader.Next(), 1);
        KillWriterInItsCommit(Case.Point);
        Reader.Send(1);
        ASSERT_EQ(Reader.Next(), 2) << "the second process holds its read";
        const std::map<std::string, std::string> Left = FolderBytes(Folder().Path + "Bank");

        TProcessLink Opener;
        Opener.Fork([this, &Opener, &Case] {
            TSqlSession S(Folder().Path);
            S.Use("Bank");
            Opener.Send(1);
            if (Opener.Next() != 1) return 3;
            S.Start();
            S.Run("INSERT INTO Acc3 VALUES (1, 5)");
            S.Commit();
            return Seen(S) == Case.Expected + "1" ? 0 : 4;
        });
        ASSERT_EQ(Opener.Next(), 1) << "the third process opened the database";
        EXPECT_EQ(FolderBytes(Folder().Path + "Bank"), Left)
            << "the open wrote nothing while another process reads a table of the journal";
        // The third commits while the read is held: it waits for it.
        Opener.Send(1);
        EXPECT_EQ(FolderBytes(Folder().Path + "Bank"), Left);
        Reader.Send(2);
        ASSERT_EQ(Reader.Next(), 3);
        const int Third = Opener.Wait();
        EXPECT_TRUE(WIFEXITED(Third) && WEXITSTATUS(Third) == 0)
            << "the third process committed and saw " << Case.Expected;
        EXPECT_FALSE(fs::exists(Journal())) << "the journal was dealt with";
        Reader.Send(3);
        const int Second = Reader.Wait();
        EXPECT_TRUE(WIFEXITED(Second) && WEXITSTATUS(Second) == 0)
            << "the second process agrees (its status " << Second << ")";
        {
            TSqlSession S(Folder().Path);
            S.Use("Bank");
            EXPECT_EQ(Seen(S), Case.Expected + "1");
        }
    }
}

// A journal left while another process reads a table of it stays after the
// open of a third; once the read is gone, the third rebuilds, repairs,
// renames or drops a table of the journal, then commits to Acc3. The
// statement deals with the journal first: a take-back after it would write
// the commit's images over files made since, or miss files renamed. Every
// table then reads as before the dead commit, and VERIFY finds nothing.
TEST_F(DeadWriter, AStatementThatReplacesTheFilesOfATableOfALeftJournalDealsWithItFirst) {
    const std::string Before = "Acc: 10000 10000 1000; Acc2: 10000 10000 1000; Acc3: 1";
    struct TCase {
        const char* Name;
        // FirstBlock: the writer died in its first table, the other one
        // unmarked; ClosingSection: both tables marked.
        TKillPoint Point;
        // The statements run before the commit to Acc3, and after it.
        std::function<void(TSqlSession&)> Change;
        std::function<void(TSqlSession&)> After;
    };
    auto Run = [](const char* Statement) {
        return [Statement](TSqlSession& S) { S.Run(Statement); };
    };
    const TCase Cases[] = {
        {"OPTIMIZE, the unmarked table", TKillPoint::FirstBlock, Run("OPTIMIZE TABLE Acc2"), {}},
        {"OPTIMIZE, the marked tables", TKillPoint::ClosingSection, Run("OPTIMIZE TABLE Acc2"), {}},
        {"ALTER", TKillPoint::FirstBlock, Run("ALTER TABLE Acc2 ADD COLUMN Memo VARCHAR(10)"), {}},
        {"REPAIR", TKillPoint::ClosingSection, Run("REPAIR TABLE Acc2"), {}},
        {"RENAME", TKillPoint::ClosingSection, Run("RENAME TABLE Acc2 TO Acc9"),
         Run("RENAME TABLE Acc9 TO Acc2")},
        {"DROP and CREATE",
         TKillPoint::ClosingSection,
         [](TSqlSession& S) {
             S.Run("DROP TABLE Acc2");
             MakeAccountTables(S, {"Acc2"}, kRows, kOpening);
         },
         {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        MakeBank();
        TProcessLink Reader;
        Reader.Fork([this, &Reader] {
            TSqlSession S(Folder().Path);
            S.Use("Bank");
            Reader.Send(1);
            if (Reader.Next() != 1) return 4;  // the writer is dead
            TBVXBaseTable& Acc = TableNamed(S, "Acc");
            auto& Locks = *static_cast<TBVXLocalDatabaseManager&>(*S.Database).LockManager;
            if (!Locks.LockObject(Acc, LOCK_READ, -1)) return 5;
            Reader.Send(2);
            if (Reader.Next() != 2) return 6;  // let go
            Locks.UnlockObject(Acc, LOCK_READ);
            Reader.Send(3);
            return Reader.Next() == 3 ? 0 : 7;
        });
        ASSERT_EQ(Reader.Next(), 1);
        KillWriterInItsCommit(Case.Point);
        Reader.Send(1);
        ASSERT_EQ(Reader.Next(), 2) << "the second process holds its read";
        {
            TSqlSession S(Folder().Path);
            S.Use("Bank");
            ASSERT_TRUE(fs::exists(Journal())) << "the open left the journal to the read";
            Reader.Send(2);
            ASSERT_EQ(Reader.Next(), 3);
            const TSqlError Changed = SqlErrorOf([&] { Case.Change(S); });
            EXPECT_EQ(Changed.Code, 0) << Changed.Message;
            const TSqlError Committed = SqlErrorOf([&] {
                S.Start();
                S.Run("INSERT INTO Acc3 VALUES (1, 5)");
                S.Commit();
                if (Case.After) Case.After(S);
            });
            EXPECT_EQ(Committed.Code, 0) << Committed.Message;
            EXPECT_FALSE(fs::exists(Journal())) << "the journal was dealt with";
        }
        Reader.Send(3);
        const int Second = Reader.Wait();
        EXPECT_TRUE(WIFEXITED(Second) && WEXITSTATUS(Second) == 0) << "its status " << Second;
        TSqlSession S(Folder().Path);
        S.Use("Bank");
        const TSqlError Read = SqlErrorOf([&] { EXPECT_EQ(Seen(S), Before); });
        EXPECT_EQ(Read.Code, 0) << Read.Message;
        for (const char* Table : {"Acc", "Acc2", "Acc3"}) {
            const TSqlError Verify =
                SqlErrorOf([&] { S.Run(std::string("VERIFY TABLE ") + Table); });
            EXPECT_EQ(Verify.Code, 0) << Table << ": " << Verify.Message;
        }
    }
}

}  // namespace
}  // namespace deadwriter_test
}  // namespace dbengine::testing
