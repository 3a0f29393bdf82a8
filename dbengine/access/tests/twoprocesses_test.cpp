// Two processes on one database, each with its own engine and local session:
// what one commits the other sees after the commit and not before, what one
// rolls back the other never sees, and while one writes in transactions the
// other's reads never show half of a transaction or of a row. The processes
// keep in step through pipes only.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace twoprocesses_test {
namespace {

class TwoProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        Mine = std::make_unique<TSqlSession>(Folder.Path);
        Mine->CreateDatabase("Bank", Folder.Path + "Bank");
        Mine->Use("Bank");
    }
    // The child's own session on the same configuration and database.
    std::unique_ptr<TSqlSession> ChildSession() const {
        auto Session = std::make_unique<TSqlSession>(Folder.Path);
        Session->Use("Bank");
        return Session;
    }
    static void ExpectExitedWith(int Status, int Code) {
        ASSERT_TRUE(WIFEXITED(Status)) << "the child ended by signal " << WTERMSIG(Status);
        EXPECT_EQ(WEXITSTATUS(Status), Code);
    }

    TNamedTempFolder Folder{"bvxtwoproc"};
    std::unique_ptr<TSqlSession> Mine;
    TProcessLink Link;
};

// What a side of the visibility test sees of Notes: row count, the body of
// note 2 by its key (0 none, 1 "two", 2 "TWO") and whether note 3 is there.
int64_t Seen(TSqlSession& S) {
    const int64_t Count = S.Numbers("SELECT COUNT(*) FROM Notes")[0];
    const TSqlRows Two = S.Query("SELECT Body FROM Notes WHERE ID = ?", {2});
    const int64_t Body = Two.empty() ? 0 : Two[0][0] == "two" ? 1 : 2;
    const int64_t Three = static_cast<int64_t>(S.Query("SELECT ID FROM Notes WHERE ID = 3").size());
    return Count * 100 + Body * 10 + Three;
}

TEST_F(TwoProcesses, CommittedRowsAreSeenAfterTheCommitAndNotBefore) {
    Mine->Run("CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))");
    Link.Fork([this] {
        auto Child = ChildSession();
        Link.Send(Seen(*Child));
        // Three notes written in a transaction; the parent looks before the
        // commit and after it.
        Child->Start();
        for (int32_t Id : {1, 2, 3}) Child->Run("INSERT INTO Notes (ID) VALUES (?)", {Id});
        Child->Run("UPDATE Notes SET Body = 'two' WHERE ID = 2");
        Link.Send(Seen(*Child));
        if (Link.Next() != 1) return 3;
        Child->Commit();
        Link.Send(1);
        // Now the parent writes: this side looks before and after.
        if (Link.Next() != 2) return 4;
        Link.Send(Seen(*Child));
        if (Link.Next() != 3) return 5;
        Link.Send(Seen(*Child));
        if (Link.Next() != 4) return 6;
        Link.Send(Seen(*Child));
        return 0;
    });
    EXPECT_EQ(Link.Next(), 0) << "the child starts with an empty table";
    EXPECT_EQ(Link.Next(), 3 * 100 + 10 + 1) << "the child sees its own writes";
    EXPECT_EQ(Seen(*Mine), 0) << "nothing of the child's transaction before its commit";
    Link.Send(1);
    ASSERT_EQ(Link.Next(), 1);
    EXPECT_EQ(Seen(*Mine), 3 * 100 + 10 + 1) << "everything after the commit";

    // This side changes a note, deletes one and adds one in a transaction.
    Mine->Start();
    Mine->Run("UPDATE Notes SET Body = 'TWO' WHERE ID = 2");
    Mine->Run("DELETE FROM Notes WHERE ID = 3");
    Mine->Run("INSERT INTO Notes VALUES (4, 'four')");
    Mine->Run("INSERT INTO Notes VALUES (5, 'five')");
    EXPECT_EQ(Seen(*Mine), 4 * 100 + 20 + 0);
    Link.Send(2);
    EXPECT_EQ(Link.Next(), 3 * 100 + 10 + 1) << "the other process sees nothing before the commit";
    Mine->Commit();
    Link.Send(3);
    EXPECT_EQ(Link.Next(), 4 * 100 + 20 + 0) << "and all of it after";

    // What is rolled back is never seen.
    Mine->Start();
    Mine->Run("DELETE FROM Notes");
    Mine->Run("INSERT INTO Notes VALUES (3, 'again')");
    Mine->Rollback();
    Link.Send(4);
    EXPECT_EQ(Link.Next(), 4 * 100 + 20 + 0) << "a rollback leaves what was committed";
    EXPECT_EQ(Seen(*Mine), 4 * 100 + 20 + 0);
    ExpectExitedWith(Link.Wait(), 0);
}

// The bank: kAccounts accounts of kOpening each, spread over four branches,
// and a ledger whose rows for an account add up to its amount. Every row
// keeps Mirror = -Amount.
constexpr int32_t kAccounts = 8;
constexpr int32_t kOpening = 500;
constexpr int64_t kTotal = int64_t{kAccounts} * kOpening;

void OpenBank(TSqlSession& S) {
    S.Run(
        "CREATE TABLE Accounts (ID INTEGER PRIMARY KEY, Branch INTEGER NOT NULL, "
        "Amount INTEGER NOT NULL, Mirror INTEGER NOT NULL)");
    S.Run("CREATE INDEX ByBranch ON Accounts (Branch)");
    S.Run(
        "CREATE TABLE Ledger (Seq INTEGER PRIMARY KEY, Account INTEGER NOT NULL, "
        "Delta INTEGER NOT NULL)");
    S.Run("CREATE INDEX ByAccount ON Ledger (Account)");
    S.Start();
    for (int32_t Id = 1; Id <= kAccounts; ++Id) {
        S.Run("INSERT INTO Accounts VALUES (?, ?, ?, ?)", {Id, Id % 4, kOpening, -kOpening});
        S.Run("INSERT INTO Ledger VALUES (?, ?, ?)", {Id, Id, kOpening});
    }
    S.Commit();
}

// Transaction Round of the writer: a transfer between two accounts with its
// two ledger rows; every fifth round an account moves to another branch;
// every seventh the ledger of the paying account is compacted into one row
// of its amount (deletes and an insert); every eleventh is rolled back.
// Seq is the next free ledger number; the answer tells whether it committed.
bool Transfer(TSqlSession& S, int32_t Round, int32_t& Seq) {
    const int32_t From = 1 + (Round * 7) % kAccounts;
    int32_t To = 1 + (Round * 13 + 5) % kAccounts;
    if (To == From) To = From % kAccounts + 1;
    const int32_t Delta = 1 + Round % 37;
    S.Start();
    S.Run("UPDATE Accounts SET Amount = Amount - ?, Mirror = Mirror + ? WHERE ID = ?",
          {Delta, Delta, From});
    S.Run("INSERT INTO Ledger VALUES (?, ?, ?)", {Seq, From, -Delta});
    S.Run("UPDATE Accounts SET Amount = Amount + ?, Mirror = Mirror - ? WHERE ID = ?",
          {Delta, Delta, To});
    S.Run("INSERT INTO Ledger VALUES (?, ?, ?)", {Seq + 1, To, Delta});
    if (Round % 5 == 0) S.Run("UPDATE Accounts SET Branch = ? WHERE ID = ?", {(Round / 5) % 4, To});
    int32_t Used = 2;
    if (Round % 7 == 0) {
        const int64_t Amount = S.Numbers("SELECT Amount FROM Accounts WHERE ID = ?", {From})[0];
        S.Run("DELETE FROM Ledger WHERE Account = ?", {From});
        S.Run("INSERT INTO Ledger VALUES (?, ?, ?)", {Seq + 2, From, static_cast<int32_t>(Amount)});
        Used = 3;
    }
    if (Round % 11 == 0) {
        S.Rollback();
        return false;
    }
    S.Commit();
    Seq += Used;
    return true;
}

// Appends to Faults what differs between Got and Want.
void Compare(std::string& Faults, const char* What, const std::vector<int64_t>& Got,
             const std::vector<int64_t>& Want) {
    if (Got == Want) return;
    Faults += What;
    for (int64_t V : Got) Faults += " " + std::to_string(V);
    Faults += "; ";
}

// Reads outside a transaction. Every navigation step of a cursor reads under
// the table's read lock, which a commit's write lock excludes, so a row is
// seen whole, before or after another process's commit: no account is ever
// seen with half of its change, by its key or through the branch index. (A
// statement that visits many rows may see some before and some after a
// commit; that is what the reader's own transaction is for, below.)
std::string RowReadFaults(TSqlSession& S, int32_t Probe) {
    std::string Faults;
    Compare(Faults, "one account by key",
            S.Numbers("SELECT COUNT(*), SUM(Amount + Mirror) FROM Accounts WHERE ID = ?", {Probe}),
            {1, 0});
    Compare(Faults, "half-changed rows by scan",
            S.Numbers("SELECT COUNT(*) FROM Accounts WHERE Amount + Mirror <> 0"), {0});
    Compare(Faults, "half-changed rows by branch index",
            S.Numbers("SELECT COUNT(*) FROM Accounts WHERE Branch >= 0 AND Amount + Mirror <> 0"),
            {0});
    return Faults;
}

// Reads inside the reader's own transaction, which waits for the writer's
// transaction to end and keeps the writer's next one waiting: everything
// agrees. Counts and sums by a full scan, through the primary key and through
// an index on another column; every account's amount, found by its key,
// equals its ledger rows found through the ledger's index; and both tables
// hold the same total.
std::string TransactionReadFaults(TSqlSession& S) {
    std::string Faults;
    S.Start();
    Compare(Faults, "accounts by scan",
            S.Numbers("SELECT COUNT(*), SUM(Amount), SUM(Mirror) FROM Accounts"),
            {kAccounts, kTotal, -kTotal});
    Compare(Faults, "accounts by key",
            S.Numbers("SELECT COUNT(*), SUM(Amount) FROM Accounts WHERE ID >= 1"),
            {kAccounts, kTotal});
    Compare(Faults, "accounts by branch index",
            S.Numbers("SELECT COUNT(*), SUM(Amount) FROM Accounts WHERE Branch >= 0"),
            {kAccounts, kTotal});
    const std::vector<int64_t> Ledger = S.Numbers("SELECT COUNT(*), SUM(Delta) FROM Ledger");
    Compare(Faults, "ledger by scan", {Ledger[1]}, {kTotal});
    Compare(Faults, "ledger by account index",
            S.Numbers("SELECT COUNT(*), SUM(Delta) FROM Ledger WHERE Account >= 1"), Ledger);
    for (int32_t Id = 1; Id <= kAccounts; ++Id) {
        const int64_t Amount = S.Numbers("SELECT Amount FROM Accounts WHERE ID = ?", {Id})[0];
        const int64_t Rows = S.Numbers("SELECT SUM(Delta) FROM Ledger WHERE Account = ?", {Id})[0];
        if (Amount != Rows)
            Faults += "account " + std::to_string(Id) + ": " + std::to_string(Amount) +
                      " by key, " + std::to_string(Rows) + " in the ledger; ";
    }
    S.Rollback();
    return Faults;
}

TEST_F(TwoProcesses, ReadsNeverShowHalfOfAnotherProcesssTransaction) {
    OpenBank(*Mine);
    constexpr int32_t kReads = 30;
    constexpr int32_t kCommits = 20;
    // The child writes until told to stop, sending 1 after each commit; its
    // last number is how many it committed, negative when it failed.
    Link.Fork([this] {
        auto Child = ChildSession();
        int32_t Seq = kAccounts + 1;
        int64_t Committed = 0;
        for (int32_t Round = 1; !Link.Ready(); ++Round) {
            if (Transfer(*Child, Round, Seq)) {
                ++Committed;
                Link.Send(1);
            }
        }
        Link.Next();
        Link.Send(-Committed);
        return 0;
    });

    int32_t Reads = 0;
    int64_t Commits = 0;
    std::set<int64_t> LedgerSizes;  // different sizes seen: reads ran between commits
    while (Reads < kReads || Commits < kCommits) {
        while (Link.Ready()) {
            const int64_t Got = Link.Next(0);
            ASSERT_EQ(Got, 1) << "the writer failed or ended";
            ++Commits;
        }
        ++Reads;
        SCOPED_TRACE("read " + std::to_string(Reads) + " after " + std::to_string(Commits) +
                     " commits");
        ASSERT_EQ(RowReadFaults(*Mine, 1 + Reads % kAccounts), "");
        if (Reads % 3 == 0) {
            ASSERT_EQ(TransactionReadFaults(*Mine), "");
        }
        LedgerSizes.insert(Mine->Numbers("SELECT COUNT(*) FROM Ledger")[0]);
    }
    Link.Send(0);
    int64_t Last = 0;
    while ((Last = Link.Next(0)) == 1) ++Commits;
    EXPECT_EQ(-Last, Commits) << "every commit was reported";
    ExpectExitedWith(Link.Wait(), 0);
    EXPECT_GT(LedgerSizes.size(), 1u) << "the reads ran while the writer committed";

    // Once the writer is gone everything agrees, and the ledger holds the
    // rows of the committed rounds only.
    EXPECT_EQ(RowReadFaults(*Mine, 1), "");
    EXPECT_EQ(TransactionReadFaults(*Mine), "");
    int32_t Seq = kAccounts + 1;
    for (int32_t Round = 1, Done = 0; Done < Commits; ++Round) {
        if (Round % 11 == 0) continue;
        ++Done;
        Seq += Round % 7 == 0 ? 3 : 2;
    }
    EXPECT_EQ(Mine->Numbers("SELECT MAX(Seq) FROM Ledger")[0], Seq - 1)
        << "the last committed round's ledger row is the last";
}

// One process commits the same new number to every row of two tables in
// each transaction; the other reads outside any transaction, pairing the rows
// of both tables in one statement. The statement reads each table in one
// state from its first row to its last, so a pair never shows two numbers:
// another process's commit is seen whole or not at all.
TEST_F(TwoProcesses, OneStatementSeesAnotherProcesssCommitWholeOrNotAtAll) {
    constexpr int32_t kPairs = 30;
    Mine->Run("CREATE TABLE Lefts (ID INTEGER PRIMARY KEY, V INTEGER NOT NULL)");
    Mine->Run("CREATE TABLE Rights (ID INTEGER PRIMARY KEY, V INTEGER NOT NULL)");
    Mine->Start();
    for (int32_t Id = 1; Id <= kPairs; ++Id) {
        Mine->Run("INSERT INTO Lefts VALUES (?, 0)", {Id});
        Mine->Run("INSERT INTO Rights VALUES (?, 0)", {Id});
    }
    Mine->Commit();
    Link.Fork([this] {
        auto Child = ChildSession();
        int32_t Round = 0;
        while (!Link.Ready()) {
            ++Round;
            Child->Start();
            Child->Run("UPDATE Lefts SET V = ?", {Round});
            Child->Run("UPDATE Rights SET V = ?", {Round});
            Child->Commit();
            Link.Send(1);
        }
        Link.Next();
        Link.Send(-Round);
        return 0;
    });
    int64_t Commits = 0;
    int32_t Reads = 0;
    std::set<int64_t> Seen;  // the numbers seen: the reads ran between commits
    while (Reads < 150 || Commits < 60) {
        while (Link.Ready()) {
            ASSERT_EQ(Link.Next(0), 1) << "the writer failed or ended";
            ++Commits;
        }
        ++Reads;
        SCOPED_TRACE("read " + std::to_string(Reads) + " after " + std::to_string(Commits) +
                     " commits");
        ASSERT_EQ(Mine->Number("SELECT COUNT(*) FROM Lefts L INNER JOIN Rights R ON R.ID = L.ID "
                               "WHERE L.V <> R.V"),
                  0)
            << "a pair with one side before a commit and the other after it";
        const std::vector<int64_t> Range = Mine->Numbers("SELECT MIN(V), MAX(V) FROM Lefts");
        ASSERT_EQ(Range[0], Range[1]) << "a table seen half before and half after a commit";
        Seen.insert(Range[0]);
    }
    Link.Send(0);
    int64_t Last = 0;
    while ((Last = Link.Next(0)) == 1) ++Commits;
    EXPECT_EQ(-Last, Commits) << "every commit was reported";
    ExpectExitedWith(Link.Wait(), 0);
    EXPECT_GT(Seen.size(), 1u) << "the reads ran while the writer committed";
}

// One process alters a table again and again while the other updates one of
// its rows: the alteration holds the table from its copy of the rows to its
// new files, so an update waits for it or gets the lock error, and every
// update that answered is in the final count.
TEST_F(TwoProcesses, UpdatesBesideAlterTableAreNeverLost) {
    Mine->Run("CREATE TABLE Tally (ID INTEGER PRIMARY KEY, N INTEGER NOT NULL, Pad VARCHAR(40))");
    Mine->Start();
    for (int32_t Id = 1; Id <= 300; ++Id)
        Mine->Run("INSERT INTO Tally VALUES (?, 0, 'padding of the row that the copy carries')",
                  {Id});
    Mine->Commit();
    constexpr int32_t kAlters = 6;
    // The child alters; it sends 1 once it has started and its count of
    // completed alterations at the end (negative for another error).
    Link.Fork([this] {
        auto Child = ChildSession();
        Link.Send(1);
        int64_t Done = 0;
        for (int32_t Round = 0; Round < kAlters; ++Round) {
            const std::string Column = "Extra" + std::to_string(Round);
            for (const std::string& Text : {"ALTER TABLE Tally ADD COLUMN " + Column + " INTEGER",
                                            "ALTER TABLE Tally DROP COLUMN " + Column}) {
                try {
                    Child->Run(Text);
                    ++Done;
                } catch (const EBVXException& Error) {
                    if (Error.ErrorCode != 300) {
                        Link.Send(-Error.ErrorCode);
                        return 3;
                    }
                }
            }
        }
        Link.Send(Done);
        return 0;
    });
    ASSERT_EQ(Link.Next(), 1);
    int64_t Updated = 0;
    int64_t LockErrors = 0;
    std::string Faults;
    while (!Link.Ready()) {
        try {
            Updated += Mine->Run("UPDATE Tally SET N = N + 1 WHERE ID = 7");
        } catch (const EBVXException& Error) {
            if (Error.ErrorCode == 300)
                ++LockErrors;
            else
                Faults += std::to_string(Error.ErrorCode) + " " + Error.what() + "; ";
        }
    }
    const int64_t Alters = Link.Next();
    ExpectExitedWith(Link.Wait(), 0);
    EXPECT_EQ(Faults, "") << "an update beside an alteration gets no other error than 300";
    EXPECT_GT(Alters, 0) << "the alterations ran";
    EXPECT_GT(Updated, 0) << "the updates ran";
    EXPECT_EQ(Mine->Number("SELECT N FROM Tally WHERE ID = 7"), Updated)
        << "every update that answered is kept (" << LockErrors << " lock errors)";
    EXPECT_EQ(Mine->Number("SELECT SUM(N) FROM Tally"), Updated);
}

}  // namespace
}  // namespace twoprocesses_test
}  // namespace dbengine::testing
