// Row scans of a table larger than its row cache (rows read in runs beside
// the cache, conditions on integer columns tested on the stored row's bytes)
// give the rows the same condition gives through the evaluator: with NULLs,
// a CLOB column and an enciphered table, after the session's own writes (in
// a transaction, and rolled back), another session's and another process's;
// and so do ranges through the primary key, walked both ways, and the walks
// that read the rows a scan kept.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dbengine_query_world.h"
#include "tests/support/dbengine_sql_session.h"

namespace dbengine::testing {
namespace scanrows_test {
namespace {

using TTexts = std::vector<std::string>;

// Rows enough for the row cache (at its floor of 256 rows) several times.
constexpr int32_t kRows = 1500;

// Conditions on columns without an index, each checked against itself
// joined to a function call, which the evaluator tests row by row.
const TTexts& Conditions() {
    static const TTexts kConditions = {
        "N < 300",
        "300 > N",
        "N = 77",
        "N <> 77",
        "S >= 50 AND B <= 1500000",
        "N >= 100 AND N <= 200 AND S <> 3",
        "B > 2000000000",
        "N > 500 AND Note IS NULL",
        "N < 20 OR S = 7",
    };
    return kConditions;
}

// A database Facts whose table Facts (ID key, S SMALLINT, N INTEGER,
// B BIGINT, Note CLOB) holds kRows rows with scattered values, a NULL N in
// every seventh row, a NULL S in every eleventh and a note in every fifth.
class TFactsWorld {
  public:
    explicit TFactsWorld(bool Encrypted) : Mine(std::make_unique<TSqlSession>(Folder.Path)) {
        Mine->CreateDatabase("Facts", Folder.Path + "Facts");
        Mine->Use("Facts");
        Mine->Run(std::string("CREATE TABLE Facts (ID INTEGER PRIMARY KEY, S SMALLINT, N INTEGER, "
                              "B BIGINT, Note CLOB) ") +
                  (Encrypted ? "ENCRYPTED " : "") + "MAX ROW BUFFER SIZE 1");
        Mine->Start();
        for (int32_t id = 1; id <= kRows; ++id) {
            const int32_t n = (id * 7919) % 1009;
            const std::string s = id % 11 == 0 ? "NULL" : std::to_string(id % 100);
            const std::string nText = id % 7 == 0 ? "NULL" : std::to_string(n);
            const std::string note = id % 5 == 0 ? "'note " + std::to_string(id) + "'" : "NULL";
            Mine->Run("INSERT INTO Facts VALUES (" + std::to_string(id) + ", " + s + ", " + nText +
                      ", " + std::to_string(int64_t{n} * 3001) + ", " + note + ")");
        }
        Mine->Commit();
    }
    // The IDs the condition selects, in key order; Plain joins it to a
    // function call.
    TTexts Rows(const std::string& Condition, bool Plain) {
        std::string text = "SELECT ID FROM Facts WHERE (" + Condition + ")";
        if (Plain) text += " AND UPPER('a') = 'A'";
        text += " ORDER BY ID";
        TTexts seen;
        for (const auto& row : Mine->Query(text)) seen.push_back(row[0]);
        return seen;
    }
    // Every condition against its plain form; Some: the plain rows of the
    // first condition, which selects rows whatever the changes did.
    void ExpectConditionsHold(const std::string& When) {
        for (const std::string& condition : Conditions()) {
            SCOPED_TRACE(When + ": " + condition);
            const TTexts plain = Rows(condition, true);
            EXPECT_EQ(Rows(condition, false), plain);
            if (&condition == &Conditions().front()) {
                EXPECT_FALSE(plain.empty());
            }
        }
    }

    // Each row of the query as its values joined by "|".
    TTexts Lines(const std::string& Text) {
        TTexts seen;
        for (const auto& row : Mine->Query(Text)) {
            std::string line;
            for (const std::string& value : row) line += value + "|";
            seen.push_back(line);
        }
        return seen;
    }

    // The rows of ID from 150 to 1450 with all their values, through the
    // primary key's range (an index walk that reads its rows ahead beside
    // the cache) or, Plain, through the evaluator, in either order.
    TTexts Range(bool Plain, bool Descending) {
        const std::string text = std::string("SELECT ID, S, N, B, Note FROM Facts WHERE ") +
                                 (Plain ? "ID + 0" : "ID") + " BETWEEN 150 AND 1450 ORDER BY ID" +
                                 (Descending ? " DESC" : "");
        return Lines(text);
    }
    void ExpectRangesHold(const std::string& When) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(When + (descending ? ": descending" : ": ascending"));
            const TTexts plain = Range(true, descending);
            EXPECT_FALSE(plain.empty());
            EXPECT_EQ(Range(false, descending), plain);
        }
    }

    // The rows the condition selects with all their values, in key order
    // (the result's default order walks the primary key over the selected
    // rows): the scan keeps the rows that pass for the walks that read them
    // next; Plain tests the condition through the evaluator.
    TTexts Selected(const std::string& Condition, bool Plain) {
        std::string text = "SELECT ID, S, N, B, Note FROM Facts WHERE (" + Condition + ")";
        if (Plain) text += " AND UPPER('a') = 'A'";
        return Lines(text);
    }

    // Loose: Facts's rows in a table without a primary key, whose filtered
    // walk goes over the selected rows in the file's order.
    void MakeLoose() {
        Mine->Run(
            "CREATE TABLE Loose (ID INTEGER, S SMALLINT, N INTEGER, B BIGINT, Note CLOB) MAX ROW "
            "BUFFER SIZE 1");
        Mine->Run("INSERT INTO Loose SELECT ID, S, N, B, Note FROM Facts");
    }
    // Loose's rows that pass N < 300 with all their values, sorted: walked
    // alone and as the hashed side of a join after the scan kept them, or,
    // Plain, tested on each joined row, so that no scan of Loose runs.
    TTexts LooseSelected(bool Joined, bool Plain) {
        const std::string columns = "SELECT l.ID, l.S, l.N, l.B, l.Note FROM ";
        const std::string text =
            Plain    ? columns + "Facts f JOIN Loose l ON l.ID = f.ID WHERE l.N < 300 + f.ID * 0"
            : Joined ? columns + "Facts f JOIN Loose l ON l.ID = f.ID WHERE l.N < 300"
                     : columns + "Loose l WHERE l.N < 300";
        TTexts lines = Lines(text);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    TNamedTempFolder Folder{"bvxscanrows"};
    std::unique_ptr<TSqlSession> Mine;
};

const TTexts& Changes() {
    static const TTexts kChanges = {
        "UPDATE Facts SET N = 5 WHERE ID >= 400 AND ID < 420",
        "UPDATE Facts SET N = NULL, S = 50 WHERE ID >= 600 AND ID < 640",
        "DELETE FROM Facts WHERE ID >= 700 AND ID < 900",
        "INSERT INTO Facts VALUES (5000, 7, 1, 1, 'added')",
        "INSERT INTO Facts (ID, N) VALUES (5001, 250)",
    };
    return kChanges;
}

// The rows a scan kept serve the walks after it only while they are what
// the table holds: after each write (a row of the kept ones changed, rows
// deleted and added), the primary key's range over rows a scan kept before
// the write, then the scan's own rows with all their values, give the
// evaluator's rows.
void ExpectKeptRowsFollow(TFactsWorld& World, const std::function<void()>& Write,
                          const std::string& When) {
    SCOPED_TRACE(When);
    const std::string kept = "N < 300";
    EXPECT_EQ(World.Selected(kept, false), World.Selected(kept, true)) << "before";
    Write();
    const TTexts range = World.Range(false, false);
    EXPECT_EQ(range, World.Range(true, false)) << "range after";
    EXPECT_EQ(World.Selected(kept, false), World.Selected(kept, true)) << "selected after";
    // The selected rows kept again, then walked again by the range.
    EXPECT_EQ(World.Range(false, false), range) << "range again";
}

const TTexts& KeptRowChanges() {
    static const TTexts kChanges = {
        // Kept rows change their other values, go, and the file grows.
        "UPDATE Facts SET B = B + 1, Note = 'changed' WHERE N < 300 AND ID < 600",
        "UPDATE Facts SET S = NULL WHERE N < 300 AND ID >= 600 AND ID < 800",
        "DELETE FROM Facts WHERE N < 300 AND ID >= 800 AND ID < 900",
        "INSERT INTO Facts VALUES (5002, 1, 2, 3, 'added')",
    };
    return kChanges;
}

TEST(ScanRows, KeptRowsFollowTheSessionsWritesInAndOutOfATransaction) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "enciphered" : "plain");
        TFactsWorld world(encrypted);
        for (const std::string& text : KeptRowChanges())
            ExpectKeptRowsFollow(
                world, [&] { world.Mine->Run(text); }, text);
        world.Mine->Start();
        ExpectKeptRowsFollow(
            world, [&] { world.Mine->Run("UPDATE Facts SET B = 9 WHERE N < 300 AND ID < 1000"); },
            "in a transaction");
        ExpectKeptRowsFollow(
            world, [&] { world.Mine->Rollback(); }, "rolled back");
        world.Mine->Start();
        ExpectKeptRowsFollow(
            world, [&] { world.Mine->Run("UPDATE Facts SET N = N + 1 WHERE ID > 1000"); },
            "second transaction");
        ExpectKeptRowsFollow(
            world, [&] { world.Mine->Commit(); }, "committed");
    }
}

TEST(ScanRows, KeptRowsFollowAnotherSessionsAndAnotherProcesssWrites) {
    TFactsWorld world(false);
    ExpectKeptRowsFollow(
        world,
        [&] {
            world.Mine->RunInSecondSession(world.Folder.Path, "Facts",
                                           {"UPDATE Facts SET B = 11 WHERE N < 300"});
        },
        "another session");
    ExpectKeptRowsFollow(
        world,
        [&] {
            int status = 0;
            EXPECT_EQ(RunInChildProcess(world.Folder.Path, "Facts",
                                        {"UPDATE Facts SET Note = 'other' WHERE N < 300"}, status),
                      1);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        },
        "another process");
}

// The filtered walk of a table without a primary key (alone, and building
// a join's hash) takes the rows the scan kept while they are what the table
// holds: after each write of the session, in and out of a transaction, of
// another session and of another process, it gives the rows tested on each
// joined row.
TEST(ScanRows, KeptRowsServeTheFilteredWalkInTheFilesOrder) {
    TFactsWorld world(false);
    world.MakeLoose();
    const auto expect = [&](const std::string& When) {
        SCOPED_TRACE(When);
        const TTexts plain = world.LooseSelected(false, true);
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(world.LooseSelected(false, false), plain) << "alone";
        EXPECT_EQ(world.LooseSelected(true, false), plain) << "joined";
    };
    expect("before");
    for (const std::string& change : KeptRowChanges()) {
        std::string text = change;
        text.replace(text.find("Facts"), 5, "Loose");
        world.Mine->Run(text);
        // A new row joins a row of Facts too.
        if (text.rfind("INSERT", 0) == 0) world.Mine->Run(change);
        expect(text);
    }
    world.Mine->Start();
    world.Mine->Run("UPDATE Loose SET B = 9, N = N - 1 WHERE N < 300 AND ID < 1000");
    expect("in a transaction");
    world.Mine->Rollback();
    expect("rolled back");
    world.Mine->RunInSecondSession(world.Folder.Path, "Facts",
                                   {"UPDATE Loose SET Note = 'second' WHERE N < 300"});
    expect("another session");
    int status = 0;
    EXPECT_EQ(
        RunInChildProcess(world.Folder.Path, "Facts",
                          {"UPDATE Loose SET N = 299 WHERE ID > 1200 AND ID <= 1300"}, status),
        1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expect("another process");
}

TEST(ScanRows, ScansGiveTheEvaluatorsRowsAfterTheSessionsOwnWrites) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "enciphered" : "plain");
        TFactsWorld world(encrypted);
        world.ExpectConditionsHold("before");
        world.ExpectRangesHold("before");
        for (const std::string& text : Changes()) world.Mine->Run(text);
        world.ExpectConditionsHold("after");
        world.ExpectRangesHold("after");
    }
}

TEST(ScanRows, ScansInATransactionSeeItsWritesAndTheRollbackTakesThemBack) {
    TFactsWorld world(false);
    const TTexts before = world.Rows(Conditions().front(), false);
    world.Mine->Start();
    for (const std::string& text : Changes()) world.Mine->Run(text);
    world.Mine->Run("UPDATE Facts SET N = N + 1 WHERE ID > 1000");
    world.ExpectConditionsHold("in the transaction");
    world.ExpectRangesHold("in the transaction");
    EXPECT_NE(world.Rows(Conditions().front(), false), before);
    world.Mine->Rollback();
    world.ExpectConditionsHold("rolled back");
    world.ExpectRangesHold("rolled back");
    EXPECT_EQ(world.Rows(Conditions().front(), false), before);
}

TEST(ScanRows, ScansSeeAnotherSessionsAndAnotherProcesssWrites) {
    TFactsWorld world(false);
    world.ExpectConditionsHold("before");
    const TTexts before = world.Rows(Conditions().front(), false);
    world.Mine->RunInSecondSession(world.Folder.Path, "Facts", Changes());
    world.ExpectConditionsHold("after another session");
    world.ExpectRangesHold("after another session");
    const TTexts between = world.Rows(Conditions().front(), false);
    EXPECT_NE(between, before);
    int status = 0;
    EXPECT_EQ(RunInChildProcess(world.Folder.Path, "Facts",
                                {"UPDATE Facts SET N = 1 WHERE ID > 1200 AND ID <= 1300",
                                 "DELETE FROM Facts WHERE ID <= 100"},
                                status),
              1)
        << "the other process ran every statement";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    world.ExpectConditionsHold("after another process");
    world.ExpectRangesHold("after another process");
    EXPECT_NE(world.Rows(Conditions().front(), false), between);
}

}  // namespace
}  // namespace scanrows_test
}  // namespace dbengine::testing
