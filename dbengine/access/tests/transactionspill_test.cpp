// A transaction that changes more blocks than the table's caches hold: the
// oldest changed blocks wait in a scratch file of the session's own. Inside
// the transaction every row reads back as written, by key and by index; a
// commit writes it all (a fresh session sees every row and every index
// entry); a rollback and a close leave the table files byte for byte as
// before; another process sees only what was committed; the scratch file is
// gone once the transaction is over; and a scratch folder that cannot be
// used is reported with the system's error text, the transaction left as it
// was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/dbengine_spill_floor.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace transactionspill_test {
namespace {

// Caches at their floors: 256 rows, 16 index pages, 128 BLOB blocks.
std::string CreateItems(bool Encrypted) {
    return std::string(
               "CREATE TABLE Items (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Amount "
               "INTEGER, Body CLOB) ") +
           (Encrypted ? "ENCRYPTED " : "") +
           "MAX ROW BUFFER SIZE 1 MAX INDEX BUFFER SIZE 1 MAX BLOB BUFFER SIZE 1";
}
// Rows enough for each cache many times over.
constexpr int32_t kRows = 1200;

struct TItem {
    std::string Name;
    int64_t Amount = 0;
    std::string Body;
};
using TModel = std::map<int32_t, TItem>;

// Names spread over the index in no order of the keys, bodies of a few
// hundred characters that differ row by row.
TItem ItemOf(int32_t Id) {
    TItem Item;
    Item.Name = "N" + std::to_string(100000 + (Id * 7919) % 100003);
    Item.Amount = Id;
    Item.Body = std::string(200 + Id % 300, static_cast<char>('a' + Id % 26)) + std::to_string(Id);
    return Item;
}

std::string Insert(int32_t Id, const TItem& Item) {
    return "INSERT INTO Items VALUES (" + std::to_string(Id) + ", '" + Item.Name + "', " +
           std::to_string(Item.Amount) + ", '" + Item.Body + "')";
}

// The open descriptors of this process on files in Folder.
int32_t OpenFilesIn(const std::string& Folder) {
    int32_t Count = 0;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code Ignored;
        const std::string Target = std::filesystem::read_symlink(Entry.path(), Ignored).string();
        if (Target.rfind(Folder, 0) == 0) ++Count;
    }
    return Count;
}

// What the files of this process in Folder hold, one after another.
std::string OpenFileBytes(const std::string& Folder) {
    std::string Bytes;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code Ignored;
        const std::string Target = std::filesystem::read_symlink(Entry.path(), Ignored).string();
        if (Target.rfind(Folder, 0) != 0) continue;
        std::ifstream In(Entry.path(), std::ios::binary);
        Bytes.append(std::istreambuf_iterator<char>(In), {});
    }
    return Bytes;
}

class TransactionSpill : public ::testing::Test {
  protected:
    // The caches are at their floors: their blocks move out at once.
    const TSpillFloor NoFloor;
    void SetUp() override {
        ASSERT_FALSE(Folder.Path.empty());
        ASSERT_FALSE(Scratch.Path.empty());
        Mine = NewSession(Scratch.Path);
        Mine->CreateDatabase("Shop", Folder.Path + "Shop");
        Mine->Use("Shop");
        Mine->Run(CreateItems(false));
        Mine->Run("CREATE INDEX ByName ON Items (Name)");
    }
    // A session whose engine keeps temporary files in TempPath.
    std::unique_ptr<TSqlSession> NewSession(const std::string& TempPath) const {
        std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
        Engine->Settings->SetTempTablesPath(TempPath);
        return std::make_unique<TSqlSession>(Folder.Path, std::move(Engine));
    }
    void Reopen(const std::string& TempPath) {
        Mine.reset();
        Mine = NewSession(TempPath);
        Mine->Use("Shop");
    }
    // Every row by key, and every row found again by its name through the index.
    void ExpectRows(TSqlSession& S, const TModel& Model, const std::string& When) {
        const TSqlRows Rows = S.Query("SELECT ID, Name, Amount, Body FROM Items ORDER BY ID");
        ASSERT_EQ(Rows.size(), Model.size()) << When;
        size_t I = 0;
        for (const auto& [Id, Item] : Model) {
            const std::vector<std::string>& Row = Rows[I++];
            ASSERT_EQ(Row[0], std::to_string(Id)) << When;
            EXPECT_EQ(Row[1], Item.Name) << When << ", row " << Id;
            EXPECT_EQ(Row[2], std::to_string(Item.Amount)) << When << ", row " << Id;
            EXPECT_EQ(Row[3], Item.Body) << When << ", row " << Id;
        }
        const TSqlRows ByName = S.Query("SELECT Name, ID FROM Items ORDER BY Name");
        ASSERT_EQ(ByName.size(), Model.size()) << When;
        for (size_t K = 1; K < ByName.size(); ++K)
            EXPECT_LT(ByName[K - 1][0], ByName[K][0]) << When;
        int32_t Looked = 0;
        for (const auto& [Id, Item] : Model) {
            if (Id % 17 != 0) continue;
            const TSqlRows Found = S.Query("SELECT ID FROM Items WHERE Name = '" + Item.Name + "'");
            ASSERT_EQ(Found.size(), 1u) << When << ", name of row " << Id;
            EXPECT_EQ(Found[0][0], std::to_string(Id)) << When;
            ++Looked;
        }
        EXPECT_GT(Looked, 0);
    }
    // Commits; the scratch file goes, a fresh session reads Model back and
    // VERIFY finds nothing corrupt.
    void CommitAndVerify(const TModel& Model) {
        Mine->Commit();
        EXPECT_EQ(OpenFilesIn(Scratch.Path), 0) << "the scratch file goes with the commit";
        Reopen(Scratch.Path);
        ExpectRows(*Mine, Model, "in a fresh session");
        const TSqlRows Verified = Mine->Query("VERIFY TABLE Items");
        for (const auto& Row : Verified)
            for (const std::string& Field : Row)
                EXPECT_EQ(Field.find("corrupt"), std::string::npos);
    }
    // The bytes of every file of the database folder but its lock file.
    std::map<std::string, std::vector<uint8_t>> TableBytes() const {
        std::map<std::string, std::vector<uint8_t>> Files;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path + "Shop")) {
            const std::string Name = Entry.path().filename().string();
            if (Name.find("Items") == std::string::npos) continue;
            std::ifstream In(Entry.path(), std::ios::binary);
            Files[Name] = std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
        }
        return Files;
    }
    // Rows From .. To inserted, and into Model.
    void InsertRows(TModel& Model, int32_t From, int32_t To) {
        for (int32_t Id = From; Id <= To; ++Id) {
            Model[Id] = ItemOf(Id);
            Mine->Run(Insert(Id, Model[Id]));
        }
    }
    // Inserts, updates and deletes of a transaction on Model, in place.
    void ChangeMany(TModel& Model, int32_t First) {
        InsertRows(Model, First, First + kRows - 1);
        EXPECT_EQ(OpenFilesIn(Scratch.Path), 3)
            << "the changed rows, index pages and BLOB blocks went to scratch files";
        // Every third row: changed blocks lie between blocks the file has as
        // they are, which a read-ahead from the file must not take back.
        Mine->Run("UPDATE Items SET Amount = Amount + 1000000 WHERE ID < ? AND ID MOD 3 = 0",
                  {First + 200});
        for (auto& [Id, Item] : Model)
            if (Id < First + 200 && Id % 3 == 0) Item.Amount += 1000000;
        Mine->Run("DELETE FROM Items WHERE ID > ? AND ID < ?", {First + 300, First + 450});
        for (int32_t Id = First + 301; Id < First + 450; ++Id) Model.erase(Id);
    }

    TNamedTempFolder Folder{"bvxspill"};
    TNamedTempFolder Scratch{"bvxspillscratch"};
    std::unique_ptr<TSqlSession> Mine;
};

TEST_F(TransactionSpill, ATransactionBeyondTheCachesReadsBackAndCommitsWhole) {
    TModel Model;
    Mine->Start();
    ChangeMany(Model, 1);
    ExpectRows(*Mine, Model, "inside the transaction");
    Mine->Commit();
    EXPECT_EQ(OpenFilesIn(Scratch.Path), 0) << "the scratch file goes with the commit";
    ExpectRows(*Mine, Model, "after the commit");

    // A second transaction over the committed rows: the blocks it changes
    // are on disk already, so the scratch file holds newer images of them.
    Mine->Start();
    ChangeMany(Model, kRows + 1);
    Mine->Run("UPDATE Items SET Name = 'Z' || Name WHERE ID < 100");
    for (auto& [Id, Item] : Model)
        if (Id < 100) Item.Name = "Z" + Item.Name;
    ExpectRows(*Mine, Model, "inside the second transaction");
    CommitAndVerify(Model);
}

// Above the floor a table's rows file moves its changed rows out first while
// its index file keeps its pages up to most of two floors; past that the
// index pages move out too. Either way the rows read back by key and in
// index order inside the transaction, a rollback leaves the files as they
// were, and a commit writes everything.
TEST_F(TransactionSpill, ChangedRowsMoveOutBeforeIndexPages) {
    const TSpillFloor Floor(64 * 1024);
    TModel Model;
    InsertRows(Model, 1, 200);
    const auto Before = TableBytes();
    for (const bool Commit : {false, true}) {
        SCOPED_TRACE(Commit ? "committed" : "rolled back");
        TModel Changed = Model;
        Mine->Start();
        InsertRows(Changed, 1001, 1800);
        EXPECT_EQ(OpenFilesIn(Scratch.Path), 2)
            << "the changed rows and BLOB blocks moved out, the index pages stayed";
        int32_t Next = 1801;
        while (OpenFilesIn(Scratch.Path) < 3 && Next < 20000) {
            InsertRows(Changed, Next, Next + 499);
            Next += 500;
        }
        ASSERT_EQ(OpenFilesIn(Scratch.Path), 3) << "the index pages moved out past their share";
        Mine->Run("UPDATE Items SET Name = 'Z' || Name WHERE ID MOD 5 = 0");
        for (auto& [Id, Item] : Changed)
            if (Id % 5 == 0) Item.Name = "Z" + Item.Name;
        ExpectRows(*Mine, Changed, "inside the transaction");
        if (!Commit) {
            Mine->Rollback();
            EXPECT_EQ(OpenFilesIn(Scratch.Path), 0);
            EXPECT_TRUE(TableBytes() == Before) << "the files as before the transaction";
            ExpectRows(*Mine, Model, "after the rollback");
            continue;
        }
        CommitAndVerify(Changed);
    }
}

// The scratch file holds a table's blocks as its files do: an enciphered
// table's enciphered.
TEST_F(TransactionSpill, TheScratchFileOfAnEncipheredTableHoldsNoPlainText) {
    for (const bool Encrypted : {false, true}) {
        SCOPED_TRACE(Encrypted ? "enciphered" : "plain");
        Mine->Run("DROP TABLE Items");
        Mine->Run(CreateItems(Encrypted));
        Mine->Run("CREATE INDEX ByName ON Items (Name)");
        TModel Model;
        Mine->Start();
        InsertRows(Model, 1, kRows);
        const std::string Scratched = OpenFileBytes(Scratch.Path);
        ASSERT_FALSE(Scratched.empty());
        int32_t Seen = 0;
        for (int32_t Id = 1; Id <= 50; ++Id)
            if (Scratched.find(ItemOf(Id).Name) != std::string::npos) ++Seen;
        EXPECT_EQ(Seen > 0, !Encrypted) << Seen << " of the first names are in the scratch file";
        ExpectRows(*Mine, Model, "inside the transaction");
        Mine->Commit();
        Reopen(Scratch.Path);
        ExpectRows(*Mine, Model, "after the commit");
    }
}

TEST_F(TransactionSpill, ARollbackAndACloseLeaveTheFilesAsTheyWere) {
    TModel Model;
    Mine->Start();
    InsertRows(Model, 1, 300);
    Mine->Commit();
    const auto Before = TableBytes();
    ASSERT_FALSE(Before.empty());

    TModel Changed = Model;
    Mine->Start();
    ChangeMany(Changed, 1000);
    ExpectRows(*Mine, Changed, "before the rollback");
    Mine->Rollback();
    EXPECT_EQ(OpenFilesIn(Scratch.Path), 0) << "the scratch file goes with the rollback";
    EXPECT_TRUE(TableBytes() == Before) << "the files as before the transaction";
    ExpectRows(*Mine, Model, "after the rollback");

    // A database closed in the middle of a transaction rolls it back.
    Changed = Model;
    Mine->Start();
    ChangeMany(Changed, 5000);
    Mine.reset();
    EXPECT_EQ(OpenFilesIn(Scratch.Path), 0) << "the scratch file goes with the close";
    EXPECT_TRUE(TableBytes() == Before);
    Reopen(Scratch.Path);
    ExpectRows(*Mine, Model, "after the close");
}

TEST_F(TransactionSpill, AnotherProcessSeesOnlyWhatWasCommitted) {
    Mine->Start();
    for (int32_t Id = 1; Id <= 100; ++Id) Mine->Run(Insert(Id, ItemOf(Id)));
    Mine->Commit();
    TProcessLink Link;
    Link.Fork([this, &Link] {
        auto Child = std::make_unique<TSqlSession>(Folder.Path);
        Child->Use("Shop");
        for (int64_t Step = 1; Step <= 2; ++Step) {
            if (Link.Next() != Step) return 3;
            Link.Send(Child->Number("SELECT COUNT(*) FROM Items"));
            Link.Send(Child->Number("SELECT COUNT(*) FROM Items WHERE Name > 'N'"));
        }
        return 0;
    });
    Mine->Start();
    for (int32_t Id = 101; Id <= 100 + kRows; ++Id) Mine->Run(Insert(Id, ItemOf(Id)));
    EXPECT_EQ(OpenFilesIn(Scratch.Path), 3);
    Link.Send(1);
    EXPECT_EQ(Link.Next(), 100) << "nothing of the open transaction";
    EXPECT_EQ(Link.Next(), 100);
    Mine->Commit();
    Link.Send(2);
    EXPECT_EQ(Link.Next(), 100 + kRows) << "all of it after the commit";
    EXPECT_EQ(Link.Next(), 100 + kRows);
    const int Status = Link.Wait();
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
}

TEST_F(TransactionSpill, AScratchFolderThatCannotBeUsedIsReportedAndTheTransactionStands) {
    TModel Model;
    Mine->Start();
    InsertRows(Model, 1, 100);
    Mine->Commit();
    const auto Before = TableBytes();
    Reopen(Scratch.Path + "missing/");

    Mine->Start();
    TSqlError Error;
    int32_t Id = 101;
    for (; Id <= 100 + kRows && Error.Code == 0; ++Id) {
        const TItem Item = ItemOf(Id);
        Error = SqlErrorOf([&] { Mine->Run(Insert(Id, Item)); });
        if (Error.Code == 0) Model[Id] = Item;
    }
    ASSERT_EQ(Error.Code, 600) << "the full cache cannot move its changed blocks";
    EXPECT_NE(Error.Message.find("scratch file"), std::string::npos) << Error.Message;
    EXPECT_NE(Error.Message.find("No such file or directory"), std::string::npos) << Error.Message;
    // The failed row left nothing; the rows before it are committed whole.
    Mine->Commit();
    EXPECT_EQ(OpenFilesIn(Scratch.Path), 0);
    Reopen(Scratch.Path);
    ExpectRows(*Mine, Model, "after the commit of the rows before the failure");
    EXPECT_FALSE(TableBytes() == Before);
}

// ---- a writer killed in the commit of a transaction beyond its caches ----

constexpr int32_t kRoundRows = 300;

// Round R adds rows (R - 1) x kRoundRows + 1 .. R x kRoundRows and gives the
// older rows whose ID MOD 3 is R MOD 3 the amount R x 1,000,000 + ID.
void SpillRound(TSqlSession& S, int32_t R, const std::function<void()>& Committing) {
    S.Start();
    for (int32_t Id = (R - 1) * kRoundRows + 1; Id <= R * kRoundRows; ++Id)
        S.Run(Insert(Id, ItemOf(Id)));
    S.Run("UPDATE Items SET Amount = ? + ID WHERE ID <= ? AND ID MOD 3 = ?",
          {R * 1000000, (R - 1) * kRoundRows, R % 3});
    Committing();
    S.Database->Commit(true, false);
}

// The table after Rounds rounds as Observe lists it.
std::string Expected(int32_t Rounds) {
    std::map<int32_t, int64_t> Amounts;
    for (int32_t R = 1; R <= Rounds; ++R) {
        for (auto& [Id, Amount] : Amounts)
            if (Id % 3 == R % 3) Amount = int64_t{R} * 1000000 + Id;
        for (int32_t Id = (R - 1) * kRoundRows + 1; Id <= R * kRoundRows; ++Id) Amounts[Id] = Id;
    }
    std::string Out;
    for (const auto& [Id, Amount] : Amounts)
        Out += " " + std::to_string(Id) + "/" + std::to_string(Amount) + "/" +
               std::to_string(ItemOf(Id).Body.size());
    return Out + " by-name: " + std::to_string(Amounts.size());
}

std::string Observe(TSqlSession& S) {
    std::string Out;
    for (const auto& Row : S.Query("SELECT ID, Amount, Body FROM Items ORDER BY ID")) {
        const TItem Item = ItemOf(std::stoi(Row[0]));
        // A body that is not the row's own shows as its length of -1.
        Out += " " + Row[0] + "/" + Row[1] + "/" +
               (Row[2] == Item.Body ? std::to_string(Item.Body.size()) : std::string("-1"));
    }
    return Out +
           " by-name: " + std::to_string(S.Number("SELECT COUNT(*) FROM Items WHERE Name > 'N'"));
}

TEST_F(TransactionSpill, AKilledCommitOfASpilledTransactionLeavesTheTableBeforeOrAfterIt) {
    SpillRound(*Mine, 1, [] {});
    Mine.reset();
    std::mt19937 Random(20261215u);
    int32_t Committed = 1;
    int32_t Torn = 0;
    const char* Wanted = std::getenv("BVX_COMMIT_CRASH_KILLS");
    const int32_t Kills = Wanted ? std::max(1, std::atoi(Wanted)) : 3;
    for (int32_t Kill = 0; Kill < Kills; ++Kill) {
        const int32_t First = Committed + 1;
        // Steps 2R - 1 (round R about to commit) and 2R (committed); the kill
        // follows the announcement of a commit by up to 30 ms.
        const int32_t StepsFirst = 1 + 2 * static_cast<int32_t>(Random() % 2);
        const auto Delay = static_cast<useconds_t>(Random() % 30000);
        const TKilledWriter Run = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                auto Writer = NewSession(Scratch.Path);
                Writer->Use("Shop");
                for (int32_t R = First;; ++R) {
                    SpillRound(*Writer, R, [&] { Done(2 * R - 1); });
                    Done(2 * R);
                }
            },
            StepsFirst, Delay);
        ASSERT_TRUE(WIFSIGNALED(Run.Status)) << "the writer ended before it was killed";
        const int32_t Reported = std::max(Run.LastDone / 2, Committed);
        SCOPED_TRACE("kill " + std::to_string(Kill) + " after round " + std::to_string(Reported));
        // A journal in the folder: the kill fell inside the commit's writes.
        if (std::filesystem::exists(Folder.Path + "Shop/BVXDatabase.BVXJnl")) ++Torn;
        Reopen(Scratch.Path);
        const std::string Seen = Observe(*Mine);
        if (Seen == Expected(Reported)) {
            Committed = Reported;
        } else {
            ASSERT_EQ(Seen, Expected(Reported + 1));
            Committed = Reported + 1;
        }
        Mine.reset();
    }
    EXPECT_TRUE(std::filesystem::is_empty(Scratch.Path)) << "no scratch file outlives its writer";
    RecordProperty("KillsInsideCommitWrites", Torn);
}

}  // namespace
}  // namespace transactionspill_test
}  // namespace dbengine::testing
