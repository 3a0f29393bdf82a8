// A writer process killed at a point of its row writes: it inserts, updates
// and deletes rows of a table with a primary key, an index and a text index,
// one row at a time and in table transactions. Each time, the table it
// leaves opens with the rows as before the change under way or as after it,
// every row whole and every index agreeing with the rows key by key; or it
// is refused as needing repair, and opened for repair its rows are whole. A normal run kills the
// writer at a few chosen writes; BVX_TABLE_CRASH_ROUNDS asks for more rounds, the further ones at
// random writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dbengine/catalog/privileges.h"
#include "dbengine/storage/tests/killing_files.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_keyed_table.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace tablewritecrash_test {
namespace {

// The rows as the writer means them: Code -> row.
using TModel = std::map<int32_t, TKeyedRow>;

// One row change of a step.
struct TChange {
    char Kind;  // 'I' insert, 'U' update (Amount, Notes), 'D' delete
    TKeyedRow Row;
};

// A step of the writer: one change on its own, or (every fifth step) three
// changes in one table transaction, or (every twentieth) a bulk insert of
// kBulkRows rows in one table transaction, whose commit writes long runs.
struct TStep {
    bool Transaction = false;
    std::vector<TChange> Changes;
};

constexpr int32_t kFirstRows = 12;

TModel FirstModel() {
    TModel Model;
    for (int32_t Code = 1; Code <= kFirstRows; ++Code)
        Model[Code] = {Code, Code % 13, KeyedNotes(Code)};
    return Model;
}

// The code of an existing row picked by Pick (the model is not empty).
int32_t PickCode(const TModel& Model, int32_t Pick) {
    auto It = Model.begin();
    std::advance(It, Pick % static_cast<int32_t>(Model.size()));
    return It->first;
}

void Apply(TModel& Model, const TChange& Change) {
    if (Change.Kind == 'D')
        Model.erase(Change.Row.Code);
    else
        Model[Change.Row.Code] = Change.Row;
}

// The change number Part of step S: inserts, updates that keep some words
// of the notes, deletes; an insert where nothing is left to change.
TChange ChangeOf(const TModel& Model, int32_t S, int32_t Part) {
    const int32_t N = S * 3 + Part;
    const int32_t Kind = Model.empty() ? 0 : N % 3;
    if (Kind == 0) return {'I', {1000 + N, N % 13, KeyedNotes(N)}};
    const int32_t Code = PickCode(Model, N * 7);
    if (Kind == 2) return {'D', Model.at(Code)};
    const TKeyedRow& Old = Model.at(Code);
    return {'U', {Code, (Old.Amount + 5) % 13, KeyedNotes(N / 2 + 3)}};
}

constexpr int32_t kBulkRows = 60;

TStep StepOf(const TModel& Model, int32_t S) {
    TStep Step;
    const bool Bulk = S % 20 == 19;
    Step.Transaction = Bulk || S % 5 == 4;
    TModel After = Model;
    for (int32_t Part = 0; Part < (Bulk ? kBulkRows : Step.Transaction ? 3 : 1); ++Part) {
        const int32_t Code = 100000 + S * kBulkRows + Part;
        Step.Changes.push_back(Bulk ? TChange{'I', {Code, Part % 13, KeyedNotes(S + Part)}}
                                    : ChangeOf(After, S, Part));
        Apply(After, Step.Changes.back());
    }
    return Step;
}

std::string Describe(const TModel& Model) {
    std::ostringstream Out;
    for (const auto& [Code, Row] : Model)
        Out << "(" << Code << " " << Row.Amount << " '" << Row.Notes << "') ";
    return Out.str();
}

// The rows stored, by code; a code stored twice is a fault. Unrepaired: a
// row whose block the header counts but the file does not hold yet (601)
// is left to the repair.
TModel StoredModel(TBVXTableManager& M, bool Unrepaired = false) {
    TModel Stored;
    for (int32_t N = 1; N <= M.GetRowBlockCount(); ++N) {
        TKeyedRow Row;
        const TRaised Reading = RaisedBy([&] { Row = ReadKeyedRow(M, N); });
        if (Unrepaired && Reading.Code == 601) continue;
        EXPECT_EQ(Reading, (TRaised{0, "(no error)"})) << "row " << N;
        if (Row.RowID == 0) continue;
        EXPECT_EQ(Stored.count(Row.Code), 0u) << "code " << Row.Code << " stored twice";
        Stored[Row.Code] = Row;
    }
    return Stored;
}

// The rounds of a normal run and the writes they kill before: single
// changes and transactions, early and later in the run.
constexpr int32_t kChosenKills[] = {1, 2, 5, 9, 17, 30, 48, 77};
constexpr int32_t kChosenRounds = static_cast<int32_t>(std::size(kChosenKills));

class TableWriteCrash : public ::testing::Test {
  protected:
    TableWriteCrash() : Folder("bvxwritecrash") {}

    // Fresh files holding the first rows.
    void Prepare() {
        std::filesystem::remove_all(Folder.Path);
        std::filesystem::create_directories(Folder.Path);
        TKeyedSession Session(Folder.Path);
        TBVXTableManager& M = Session.Open();
        for (const auto& [Code, Row] : FirstModel()) InsertKeyed(M, Row);
        M.Close(false, true);
    }

    // In the child: the steps one after another, each reported when done,
    // with the table shared or held exclusively; the process dies before its
    // KillAt-th table file write.
    void WriteUntilKilled(int32_t KillAt, bool Exclusive,
                          const std::function<void(int32_t)>& Done) {
        TKillingFileManager Files;
        TKeyedSession Session(Folder.Path, &Files);
        TBVXTableManager& M = Session.Open(Exclusive);
        TModel Model;
        std::map<int32_t, int32_t> Numbers;  // Code -> row number
        for (const auto& [Number, Row] : ReadKeyed(M)) {
            Model[Row.Code] = Row;
            Numbers[Row.Code] = Number;
        }
        Files.Arm(KillAt);
        for (int32_t S = 0; S < 100000; ++S) {
            const TStep Step = StepOf(Model, S);
            if (Step.Transaction) M.StartTableTransaction();
            for (const TChange& Change : Step.Changes) {
                if (Change.Kind == 'I') {
                    Numbers[Change.Row.Code] = InsertKeyed(M, Change.Row);
                } else if (Change.Kind == 'U') {
                    UpdateKeyed(M, Numbers.at(Change.Row.Code), Change.Row.Amount,
                                Change.Row.Notes);
                } else {
                    DeleteKeyed(M, Numbers.at(Change.Row.Code));
                    Numbers.erase(Change.Row.Code);
                }
                Apply(Model, Change);
            }
            if (Step.Transaction) M.CommitTableTransaction();
            Done(S);
        }
    }

    // The rounds of a writer with the table shared or held exclusively.
    void KillRounds(bool Exclusive);

    TNamedTempFolder Folder;
};

// The states the table may be left in by a writer whose last reported step
// is LastDone: with the table shared, as before or after the step under way
// (every row write reaches the files); held exclusively, the rows reach the
// files only when the cache overflows, so any earlier state is one too.
struct TAccepted {
    std::vector<TModel> States;
    // Every row that was in any of the states, by code.
    std::multimap<int32_t, TKeyedRow> Rows;

    TAccepted(int32_t LastDone, bool Exclusive) {
        TModel Model = FirstModel();
        for (int32_t S = 0; S <= LastDone + 1; ++S) {
            if (S >= LastDone + 1 || Exclusive) Keep(Model);
            for (const TChange& Change : StepOf(Model, S).Changes) Apply(Model, Change);
        }
        Keep(Model);
    }
    void Keep(const TModel& Model) {
        States.push_back(Model);
        for (const auto& [Code, Row] : Model) {
            auto [First, Last] = Rows.equal_range(Code);
            if (std::none_of(First, Last, [&](const auto& Known) { return Known.second == Row; }))
                Rows.emplace(Code, Row);
        }
    }
    bool HasState(const TModel& Stored) const {
        return std::find(States.begin(), States.end(), Stored) != States.end();
    }
    bool HasRow(const TKeyedRow& Row) const {
        auto [First, Last] = Rows.equal_range(Row.Code);
        return std::any_of(First, Last, [&](const auto& Known) { return Known.second == Row; });
    }
};

void TableWriteCrash::KillRounds(bool Exclusive) {
    int32_t Refused = 0;
    for (int32_t Round = 0; Round < CrashRounds(kChosenRounds); ++Round) {
        SCOPED_TRACE(Round);
        Prepare();
        const int32_t KillAt = KillPoint(
            Round, kChosenRounds, [](int32_t R) { return kChosenKills[R]; }, 400);
        SCOPED_TRACE(KillAt);
        const TKilledWriter Writer = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                WriteUntilKilled(KillAt, Exclusive, Done);
            },
            1000000, 0);
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the writer ended with " << Writer.Status;
        const TAccepted Accepted(Writer.LastDone, Exclusive);

        TKeyedSession Reader(Folder.Path);
        const TRaised Opening = RaisedBy([&] { Reader.Open(); });
        if (Opening.Code != 0) {
            EXPECT_EQ(Opening, UnfinishedWriteRefusal());
            ++Refused;
            // Opened for repair, the rows are whole: each one of an accepted
            // state (the indexes wait for the repair).
            Reader.Orders->ObjectState |= BVX_STATE_REPAIRING;
            ASSERT_EQ(RaisedBy([&] { Reader.Open(); }), (TRaised{0, "(no error)"}));
            for (const auto& [Code, Row] : StoredModel(Reader.Table(), true))
                EXPECT_TRUE(Accepted.HasRow(Row))
                    << "a row that was never written: " << Describe({{Code, Row}});
            Reader.Table().Close(false, true);
            continue;
        }
        TBVXTableManager& M = Reader.Table();
        const TModel Stored = StoredModel(M);
        EXPECT_TRUE(Accepted.HasState(Stored))
            << "stored: " << Describe(Stored)
            << "\nlast accepted: " << Describe(Accepted.States.back());
        EXPECT_EQ(KeyedTableFaults(M), "");
        M.Close(false, true);
    }
    // Not a requirement of any one round; recorded so that a run shows both paths.
    RecordProperty("RefusedRounds", Refused);
}

TEST_F(TableWriteCrash, KilledWriterLeavesRowsAndIndexesAgreeingOrAsksForRepair) {
    KillRounds(false);
}

TEST_F(TableWriteCrash, KilledWriterHoldingTheTableExclusivelyLeavesAnEarlierStateOrAsksForRepair) {
    KillRounds(true);
}

}  // namespace
}  // namespace tablewritecrash_test
}  // namespace dbengine::testing
