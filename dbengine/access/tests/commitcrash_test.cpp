// A writer process killed at random points of commits over two tables with
// rows, indexes and large objects: the next session that opens the database,
// with no repair asked, finds every table exactly as it was before the
// commit that was cut off, or exactly as that commit left it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace commitcrash_test {
namespace {

// The repetitions of a note written in Round: its text is the round's number
// and ';' that many times, so a note carries the round that wrote it.
int32_t InsertedReps(int32_t Round) {
    return 200 + (Round * 37) % 900;
}
int32_t UpdatedReps(int32_t Round) {
    return 50 + (Round * 53) % 1500;
}

// What the two tables hold after a number of rounds, kept beside the
// database by the same steps the writer takes.
struct TModel {
    struct TOrder {
        int32_t Customer = 0;
        int32_t Tag = 0;
        int32_t Reps = 0;
    };
    struct TLine {
        int32_t Order = 0;
        int32_t Amount = 0;
    };
    std::map<int32_t, TOrder> Orders;
    std::map<int32_t, TLine> Lines;

    void Round(int32_t R) {
        Orders[R] = {R % 5, R, InsertedReps(R)};
        for (int32_t J = 0; J < 3; ++J) Lines[3 * R - 2 + J] = {R, (J + 1) * R};
        if (R > 2) {
            TOrder& Changed = Orders.at(R - 2);
            Changed.Customer += 10;
            Changed.Tag = R;
            Changed.Reps = UpdatedReps(R);
        }
        if (R > 3) Lines.erase(3 * (R - 3));
        if (R > 4 && R % 4 == 0) {
            for (auto Line = Lines.begin(); Line != Lines.end();)
                Line = Line->second.Order == R - 4 ? Lines.erase(Line) : std::next(Line);
            Orders.erase(R - 4);
        }
    }
    // The rows as the queries of Observe list them.
    std::string Text() const {
        std::string Out = "orders:";
        for (const auto& [Id, O] : Orders) {
            const int64_t Length = int64_t{O.Reps} * (std::to_string(O.Tag).size() + 1);
            Out += " " + std::to_string(Id) + "/" + std::to_string(O.Customer) + "/" +
                   std::to_string(O.Tag) + "/" + std::to_string(O.Reps) + "/" +
                   std::to_string(Length);
        }
        Out += " lines:";
        for (const auto& [Id, L] : Lines)
            Out += " " + std::to_string(Id) + "/" + std::to_string(L.Order) + "/" +
                   std::to_string(L.Amount);
        Out += " by-index: " + std::to_string(Orders.size()) + " " + std::to_string(Lines.size());
        Out += " bad-notes: 0";
        return Out;
    }
};

std::string FileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

// One round of the writer: one transaction over both tables. Committing is
// called just before the commit.
void WriteRound(TSqlSession& S, int32_t R, const std::function<void()>& Committing) {
    S.Start();
    // A note is written from the row's own tag and count.
    const char* WriteNote =
        "UPDATE Orders SET Note = REPEAT(CAST(Tag AS VARCHAR(12)) || ';', Reps) WHERE ID = ?";
    S.Run("INSERT INTO Orders (ID, Customer, Tag, Reps) VALUES (?, ?, ?, ?)",
          {R, R % 5, R, InsertedReps(R)});
    S.Run(WriteNote, {R});
    for (int32_t J = 0; J < 3; ++J)
        S.Run("INSERT INTO Lines VALUES (?, ?, ?)", {3 * R - 2 + J, R, (J + 1) * R});
    if (R > 2) {
        S.Run("UPDATE Orders SET Customer = Customer + 10, Tag = ?, Reps = ? WHERE ID = ?",
              {R, UpdatedReps(R), R - 2});
        S.Run(WriteNote, {R - 2});
    }
    if (R > 3) S.Run("DELETE FROM Lines WHERE ID = ?", {3 * (R - 3)});
    if (R > 4 && R % 4 == 0) {
        S.Run("DELETE FROM Lines WHERE OrderID = ?", {R - 4});
        S.Run("DELETE FROM Orders WHERE ID = ?", {R - 4});
    }
    Committing();
    S.Database->Commit(true, false);
}

// The two tables as a session that has just opened the database sees them,
// in the form of TModel::Text.
std::string Observe(TSqlSession& S) {
    std::string Out = "orders:";
    for (const auto& Row : S.Query("SELECT ID, Customer, Tag, Reps, LENGTH(Note) FROM Orders "
                                   "ORDER BY ID"))
        Out += " " + Row[0] + "/" + Row[1] + "/" + Row[2] + "/" + Row[3] + "/" + Row[4];
    Out += " lines:";
    for (const auto& Row : S.Query("SELECT ID, OrderID, Amount FROM Lines ORDER BY ID"))
        Out += " " + Row[0] + "/" + Row[1] + "/" + Row[2];
    // The same rows found through the indexes on other columns.
    Out += " by-index: " +
           std::to_string(S.Number("SELECT COUNT(*) FROM Orders WHERE Customer >= 0")) + " " +
           std::to_string(S.Number("SELECT COUNT(*) FROM Lines WHERE OrderID >= 1"));
    // Every note holds the text of the round its row says wrote it.
    Out +=
        " bad-notes: " + std::to_string(S.Number("SELECT COUNT(*) FROM Orders WHERE Note <> "
                                                 "REPEAT(CAST(Tag AS VARCHAR(12)) || ';', Reps)"));
    return Out;
}

int32_t KillsWanted() {
    // A few in CI; many more by hand through BVX_COMMIT_CRASH_KILLS.
    const char* Wanted = std::getenv("BVX_COMMIT_CRASH_KILLS");
    return Wanted ? std::max(1, std::atoi(Wanted)) : 6;
}

TEST(CommitCrash, AKilledCommitLeavesItsTablesBeforeOrAfterIt) {
    TNamedTempFolder Folder{"bvxcommitcrash"};
    {
        TSqlSession S(Folder.Path);
        S.CreateDatabase("Shop", Folder.Path + "Shop");
        S.Use("Shop");
        S.Run(
            "CREATE TABLE Orders (ID INTEGER PRIMARY KEY, Customer INTEGER NOT NULL, "
            "Tag INTEGER, Reps INTEGER, Note CLOB)");
        S.Run("CREATE INDEX ByCustomer ON Orders (Customer)");
        S.Run(
            "CREATE TABLE Lines (ID INTEGER PRIMARY KEY, OrderID INTEGER NOT NULL, "
            "Amount INTEGER NOT NULL)");
        S.Run("CREATE INDEX ByOrder ON Lines (OrderID)");
        // The first round is written here, where a failure shows its error.
        WriteRound(S, 1, [] {});
    }
    std::vector<TModel> After(2);  // After[k]: the tables after round k
    After[1].Round(1);
    {
        TSqlSession S(Folder.Path);
        S.Use("Shop");
        ASSERT_EQ(Observe(S), After[1].Text());
    }
    std::mt19937 Random(20261214u);
    int32_t Committed = 1;  // the rounds the tables hold
    int32_t CutOff = 0;     // kills after a commit's writes, before its report
    int32_t Torn = 0;       // kills inside a commit's writes
    const int32_t Kills = KillsWanted();
    for (int32_t Kill = 0; Kill < Kills; ++Kill) {
        const int32_t First = Committed + 1;
        // Steps 2R - 1 (round R about to commit) and 2R (committed): the kill
        // follows the announcement of a commit by up to 20 ms, so that most
        // kills fall among the commit's writes.
        const int32_t StepsFirst = 1 + 2 * static_cast<int32_t>(Random() % 3);
        const auto Delay = static_cast<useconds_t>(Random() % 20000);
        const TKilledWriter Run = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                TSqlSession Writer(Folder.Path);
                Writer.Use("Shop");
                for (int32_t R = First;; ++R) {
                    WriteRound(Writer, R, [&] { Done(2 * R - 1); });
                    Done(2 * R);
                }
            },
            StepsFirst, Delay);
        ASSERT_TRUE(WIFSIGNALED(Run.Status)) << "the writer ended before it was killed";
        const int32_t Reported = std::max(Run.LastDone / 2, Committed);
        while (static_cast<int32_t>(After.size()) <= Reported + 1) {
            After.push_back(After.back());
            After.back().Round(static_cast<int32_t>(After.size()) - 1);
        }
        SCOPED_TRACE("kill " + std::to_string(Kill) + " after round " + std::to_string(Reported));
        // A journal in the folder: the kill fell inside a commit's writes.
        if (std::filesystem::exists(Folder.Path + "Shop/BVXDatabase.BVXJnl")) ++Torn;
        TSqlSession Reader(Folder.Path);
        Reader.Use("Shop");
        const std::string Seen = Observe(Reader);
        // The round under way when the writer died is there whole or not at all.
        if (Seen == After[static_cast<size_t>(Reported)].Text()) {
            Committed = Reported;
        } else {
            ASSERT_EQ(Seen, After[static_cast<size_t>(Reported) + 1].Text());
            Committed = Reported + 1;
            ++CutOff;
        }
    }
    EXPECT_GT(Committed, 0) << "the writer committed rounds";
    RecordProperty("KillsInsideCommitWrites", Torn);
    RecordProperty("KillsAfterUnreportedCommits", CutOff);
}

// ---- journals found at open, written from the documented layout ----

void WriteBytes(const std::string& Path, const std::string& Bytes) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}
template <class T>
void Put(std::string& Out, T Value) {
    Out.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}
uint32_t Crc(const std::string& Bytes, size_t From = 0) {
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(Bytes.data() + From),
                                       static_cast<uInt>(Bytes.size() - From)));
}
// A record: kind 1 (a size) or 2 (an image at Offset).
std::string Record(uint8_t Kind, const std::string& Name, int64_t Offset,
                   const std::string& Bytes) {
    std::string Out;
    Put<uint8_t>(Out, Kind);
    Put<uint16_t>(Out, static_cast<uint16_t>(Name.size()));
    Out += Name;
    Put<int64_t>(Out, Offset);
    Put<int32_t>(Out, static_cast<int32_t>(Bytes.size()));
    Out += Bytes;
    Put<uint32_t>(Out, Crc(Out));
    return Out;
}
// A journal of Version; from version 3 on its header carries Flags (1: put
// in place without its flush).
std::string Journal(uint32_t Version, const std::vector<std::string>& Records, uint32_t Flags = 0) {
    std::string Out("BVXJRNL", 8);
    Put<uint32_t>(Out, Version);
    Put<uint32_t>(Out, static_cast<uint32_t>(Records.size()));
    if (Version >= 3) Put<uint32_t>(Out, Flags);
    Put<uint32_t>(Out, Crc(Out));
    for (const std::string& Each : Records) Out += Each;
    return Out;
}

// A journal a writer left in the database folder, found by the next open:
// a sound one is applied (the image written back, the file cut to its size
// before the commit) and removed; a damaged one or one of a newer version is
// refused with 601 and nothing of it is applied, not even its sound records.
// One torn by a power loss (put in place without its flush, its bytes not
// all on the disk) is removed with nothing applied, and the database opens.
TEST(CommitCrash, AJournalFoundAtOpenIsAppliedWholeOrRefusedWhole) {
    TNamedTempFolder Folder{"bvxjournalopen"};
    const std::string Base = Folder.Path + "Shop/";
    {
        TSqlSession S(Folder.Path);
        S.CreateDatabase("Shop", Folder.Path + "Shop");
        S.Use("Shop");
        S.Run("CREATE TABLE Items (ID INTEGER PRIMARY KEY, Name VARCHAR(20))");
        S.Run("INSERT INTO Items VALUES (1, 'one')");
    }
    const std::string Rows = Base + "Items.BVXTbl";
    const std::string Before = FileBytes(Rows);
    ASSERT_GT(Before.size(), 64u);
    // What a commit appended (cut off by the size record) and overwrote at
    // offset 100 (put back by the image).
    std::string Torn = Before;
    Torn[100] = static_cast<char>(Torn[100] ^ 0x5A);
    Torn += std::string(4096, 'x');
    const std::string Image = Record(2, "Items.BVXTbl", 100, Before.substr(100, 1));
    const std::string Size = Record(1, "Items.BVXTbl", static_cast<int64_t>(Before.size()), "");
    std::string BadRecord = Size;
    BadRecord.back() = static_cast<char>(BadRecord.back() ^ 1);
    std::string BadHeader = Journal(1, {Image, Size});
    BadHeader[16] = static_cast<char>(BadHeader[16] ^ 1);
    enum class TFound { Applied, Refused, Removed };
    struct Case {
        const char* What;
        std::string Bytes;
        TFound Found;
    };
    const std::string Unflushed = Journal(3, {Image, Size}, 1);
    const Case Cases[] = {
        {"a sound journal", Journal(1, {Image, Size}), TFound::Applied},
        {"a sound journal of version 3", Journal(3, {Image, Size}), TFound::Applied},
        {"a sound unflushed journal", Unflushed, TFound::Applied},
        {"a newer version", Journal(4, {Image, Size}), TFound::Refused},
        {"a record of a kind its version does not know",
         Journal(1, {Image, Size, Record(3, Base + "Saved.BVXUpd", 4, "head")}), TFound::Refused},
        {"a damaged header", BadHeader, TFound::Refused},
        {"a damaged second record", Journal(1, {Image, BadRecord}), TFound::Refused},
        {"a journal cut short", Journal(1, {Image, Size}).substr(0, 40), TFound::Refused},
        {"a flushed journal cut short", Journal(3, {Image, Size}).substr(0, 40), TFound::Refused},
        {"a record naming a file outside the folder",
         Journal(1, {Image, Record(1, "../Items.BVXTbl", 0, "")}), TFound::Refused},
        // Torn by a power loss: the name reached the disk, not all the bytes.
        {"an unflushed journal cut short", Unflushed.substr(0, 40), TFound::Removed},
        {"an unflushed journal with zeros for its records",
         Unflushed.substr(0, 24) + std::string(Unflushed.size() - 24, '\0'), TFound::Removed},
        {"an empty journal", "", TFound::Removed},
        {"a journal of zeros", std::string(Unflushed.size(), '\0'), TFound::Removed},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        WriteBytes(Rows, Torn);
        WriteBytes(Base + "BVXDatabase.BVXJnl", C.Bytes);
        TSqlSession S(Folder.Path);
        if (C.Found != TFound::Refused) {
            S.Use("Shop");
            EXPECT_EQ(FileBytes(Rows), C.Found == TFound::Applied ? Before : Torn);
            EXPECT_FALSE(std::filesystem::exists(Base + "BVXDatabase.BVXJnl"));
            if (C.Found == TFound::Applied) {
                EXPECT_EQ(S.Query("SELECT Name FROM Items WHERE ID = 1"), TSqlRows({{"one"}}));
            }
        } else {
            EXPECT_EQ(CatchEngineError([&] { S.Use("Shop"); }).ErrorCode, 601);
            EXPECT_EQ(FileBytes(Rows), Torn) << "nothing of the journal was applied";
            EXPECT_TRUE(std::filesystem::exists(Base + "BVXDatabase.BVXJnl"));
        }
    }
}

}  // namespace
}  // namespace commitcrash_test
}  // namespace dbengine::testing
