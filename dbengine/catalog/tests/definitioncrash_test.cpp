// A process killed in the middle of data definition through the database
// manager: ALTER TABLE adds a column (every row rewritten into new files that
// then take the table's place), OPTIMIZE TABLE rewrites the rows in the order
// of an index, CREATE INDEX builds a new index, each committed in the catalog
// file. Killed before a chosen write, rename or delete of a table file, the
// database it leaves opens its table with the definition the catalog holds,
// every row and every key; or the table refuses with an error that names the
// problem, and REPAIR TABLE mends it. It never opens empty or with rows lost.
// A normal run kills at a few chosen points; BVX_TABLE_CRASH_ROUNDS asks for
// more rounds at random points.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/storage/tests/killing_files.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_keyed_table.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace definitioncrash_test {
namespace {

// Folder To made anew as a copy of folder From.
void CopyFolder(const std::string& From, const std::string& To) {
    std::filesystem::remove_all(To);
    std::filesystem::create_directories(To);
    std::filesystem::copy(From, To,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

constexpr int32_t kRows = 2000;

// The administrator may alter and maintain the database of S.
void GrantDefinition(TKeyedSession& S) {
    TBVXUser* Administrator = S.Config.AdministratorUser;
    for (int32_t Privilege : {piAlter, piMaintain, piCreate})
        S.Database.Grant(Administrator, *Administrator, Privilege);
}

// The child: the three statements' operations, each reported when done.
void Define(const std::string& Path, TKillingFileManager& Files, int32_t KillAt,
            const std::function<void(int32_t)>& Done) {
    TKeyedSession S(Path, &Files);
    GrantDefinition(S);
    TBVXLocalDatabaseManager& D = *S.Manager;
    Files.Arm(KillAt);
    // ALTER TABLE Orders ADD COLUMN Extra INTEGER.
    TBVXBaseTable* Table = D.BeginAlterTable("Orders");
    TBVXBaseTable* Copy = D.CreateWorkingCopy(Table);
    AddTableColumn(*Copy, {"Extra", DATATYPE_INTEGER});
    LayOutTable(*Copy);
    Copy->Columns->GetItem(Copy->Columns->Count - 1)->AlterSourcePosition = -1;
    Copy->RestructureFlags = 1 | 4 | 128 | 256;
    D.EndAlterTable(Table, Copy);
    Done(1);
    D.OptimizeTable("Orders", "ByAmount");
    Done(2);
    // CREATE INDEX AmountAgain ON Orders (Amount).
    TBVXIndex* Index = D.BeginCreateIndex("AmountAgain", "Orders");
    Index->IndexType = itIndex;
    std::unique_ptr<TBVXConfigObject> Key = Index->Columns->NewItem();
    static_cast<TBVXIndexColumn*>(Key.get())->SetColumn(
        static_cast<TBVXColumn*>(Index->GetTableColumns()->FindByName("Amount", true)));
    Index->Columns->Add(Key.release());
    D.EndCreateIndex(Index);
    Done(3);
}

// The rows that differ between A and B by code (values or row ID); empty
// when they hold the same rows.
std::string RowDifferences(const std::map<int32_t, TKeyedRow>& A,
                           const std::map<int32_t, TKeyedRow>& B) {
    std::string Found;
    if (A.size() != B.size())
        Found += std::to_string(A.size()) + " rows for " + std::to_string(B.size()) + "; ";
    for (const auto& [Code, Row] : A) {
        auto It = B.find(Code);
        if (It == B.end() || !(It->second == Row) || It->second.RowID != Row.RowID)
            Found += std::to_string(Code) + " ";
    }
    return Found;
}

// The sorted entries of the index at Position without their row numbers.
std::vector<std::pair<std::string, int32_t>> KeysOf(TBVXTableManager& M, int32_t Position) {
    std::vector<std::pair<std::string, int32_t>> Keys;
    for (const TKeyedEntry& E : KeyedIndexEntries(M, Position))
        Keys.emplace_back(std::get<0>(E), std::get<1>(E));
    std::sort(Keys.begin(), Keys.end());
    return Keys;
}

// The kill points of a normal run, in hundredths of a whole run's points:
// the alteration's rewrite and swap, the optimisation's copy and swap, the
// index build.
constexpr int32_t kChosenKills[] = {0, 15, 35, 50, 62, 80, 97};
constexpr int32_t kChosenRounds = static_cast<int32_t>(std::size(kChosenKills));

class DefinitionCrash : public ::testing::Test {
  protected:
    DefinitionCrash() : Template("bvxdefcrashT"), Folder("bvxdefcrash") {}

    void SetUp() override {
        {
            TKeyedSession S(Template.Path);
            TBVXTableManager& M = S.Open(true);
            Rows = FillScatteredKeyed(M, kRows, 13, 5);
            M.Close(false, true);
            S.SaveCatalog();
        }
        // How many kill points a whole run has.
        CopyTemplate();
        TSwapKillingFiles Files;
        Define(Folder.Path, Files, INT_MAX, [](int32_t) {});
        Points = Files.Writes;
    }

    void CopyTemplate() { CopyFolder(Template.Path, Folder.Path); }

    TNamedTempFolder Template;
    TNamedTempFolder Folder;
    std::map<int32_t, TKeyedRow> Rows;
    int32_t Points = 0;
};

TEST_F(DefinitionCrash, AKilledStatementLeavesTheOldOrTheNewTableOrARefusalThatRepairMends) {
    ASSERT_GT(Points, 20);
    int32_t Refused = 0;
    for (int32_t Round = 0; Round < CrashRounds(kChosenRounds); ++Round) {
        SCOPED_TRACE(Round);
        CopyTemplate();
        const int32_t KillAt = KillPoint(
            Round, kChosenRounds, [&](int32_t R) { return 1 + Points * kChosenKills[R] / 100; },
            Points);
        SCOPED_TRACE(KillAt);
        int32_t Reached = 0;
        const TKilledWriter Writer = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                TSwapKillingFiles Files;
                Define(Folder.Path, Files, KillAt, Done);
            },
            1000000, 0);
        Reached = Writer.LastDone;
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the statements ended with " << Writer.Status;

        TKeyedSession Reader(Folder.Path);
        GrantDefinition(Reader);
        const int32_t Columns = Reader.Orders->Columns->Count;
        const int32_t Indexes = Reader.Orders->Indexes->Count;
        SCOPED_TRACE(::testing::Message() << Columns << " columns, " << Indexes << " indexes");
        // What the catalog holds is no older than the last statement that
        // reported its end.
        if (Reached >= 1) {
            EXPECT_EQ(Columns, 5);
        }
        if (Reached >= 3) {
            EXPECT_EQ(Indexes, 4);
        }
        const TRaised Opening = RaisedBy([&] { Reader.Open().Close(false, true); });
        if (Opening.Code != 0) {
            EXPECT_TRUE(NamesTheProblem(Opening)) << Opening;
            ++Refused;
            ASSERT_EQ(RaisedBy([&] { Reader.Manager->RepairTable("Orders", false); }),
                      (TRaised{0, "(no error)"}));
            ASSERT_EQ(RaisedBy([&] { Reader.Open().Close(false, true); }),
                      (TRaised{0, "(no error)"}));
        }
        TBVXTableManager& M = Reader.Open();
        const std::map<int32_t, TKeyedRow> Stored = ReadKeyed(M);
        EXPECT_EQ(RowDifferences(KeyedByCode(Stored), Rows), "");
        EXPECT_EQ(KeyedTableFaults(M), "");
        if (Indexes == 4) {
            EXPECT_TRUE(KeysOf(M, 3) == KeysOf(M, kKeyedByAmount));
        }
        M.Close(false, true);
    }
    RecordProperty("RefusedRounds", Refused);
}

// ---- committed transactions between the statements ----

// The rows of the table by code after each step of Work (0: as made).
using TStates = std::vector<std::map<int32_t, TKeyedRow>>;

// One table transaction of Change on the table of S opened shared; Change
// gets the rows by row number.
void InTransaction(
    TKeyedSession& S,
    const std::function<void(TBVXTableManager&, const std::map<int32_t, TKeyedRow>&)>& Change) {
    TBVXTableManager& M = S.Open();
    const std::map<int32_t, TKeyedRow> Rows = ReadKeyed(M);
    M.StartTableTransaction();
    try {
        Change(M, Rows);
        M.CommitTableTransaction();
    } catch (...) {
        M.RollbackTableTransaction();
        M.Close(false, true);
        throw;
    }
    M.Close(false, true);
}

// The child: transactions that change the rows, the VARCHAR notes and their
// word index, with ALTER TABLE, OPTIMIZE TABLE and CREATE INDEX between
// them; each step reported when committed. With States the rows after each
// step are kept there.
void Work(const std::string& Path, TKillingFileManager& Files, int32_t KillAt,
          const std::function<void(int32_t)>& Done, TStates* States) {
    TKeyedSession S(Path, &Files);
    GrantDefinition(S);
    TBVXLocalDatabaseManager& D = *S.Manager;
    int32_t Step = 0;
    auto done = [&] {
        Done(++Step);
        if (!States) return;
        TBVXTableManager& M = S.Open();
        States->push_back(KeyedByCode(ReadKeyed(M)));
        M.Close(false, true);
    };
    // Every update of a transaction: code -> new amount and notes.
    auto update = [&](int32_t Every, int32_t Seed) {
        InTransaction(S, [&](TBVXTableManager& M, const std::map<int32_t, TKeyedRow>& Rows) {
            for (const auto& [Number, Row] : Rows)
                if (Row.Code % Every == 0)
                    UpdateKeyed(M, Number, Row.Amount + Seed, KeyedNotes(Row.Code + Seed));
        });
        done();
    };
    if (States) {
        TBVXTableManager& M = S.Open();
        States->push_back(KeyedByCode(ReadKeyed(M)));
        M.Close(false, true);
    }
    Files.Arm(KillAt);
    update(1, 1000);
    // ALTER TABLE Orders ADD COLUMN Extra INTEGER.
    TBVXBaseTable* Table = D.BeginAlterTable("Orders");
    TBVXBaseTable* Copy = D.CreateWorkingCopy(Table);
    AddTableColumn(*Copy, {"Extra", DATATYPE_INTEGER});
    LayOutTable(*Copy);
    Copy->Columns->GetItem(Copy->Columns->Count - 1)->AlterSourcePosition = -1;
    Copy->RestructureFlags = 1 | 4 | 128 | 256;
    D.EndAlterTable(Table, Copy);
    done();
    update(7, 40);
    D.OptimizeTable("Orders", "ByAmount");
    done();
    InTransaction(S, [&](TBVXTableManager& M, const std::map<int32_t, TKeyedRow>&) {
        for (int32_t Code = 1001; Code <= 1100; ++Code)
            InsertKeyed(M, {Code, Code % 17, KeyedNotes(Code * 3)});
    });
    done();
    // CREATE INDEX AmountAgain ON Orders (Amount).
    TBVXIndex* Index = D.BeginCreateIndex("AmountAgain", "Orders");
    Index->IndexType = itIndex;
    std::unique_ptr<TBVXConfigObject> Key = Index->Columns->NewItem();
    static_cast<TBVXIndexColumn*>(Key.get())->SetColumn(
        static_cast<TBVXColumn*>(Index->GetTableColumns()->FindByName("Amount", true)));
    Index->Columns->Add(Key.release());
    D.EndCreateIndex(Index);
    done();
    InTransaction(S, [&](TBVXTableManager& M, const std::map<int32_t, TKeyedRow>& Rows) {
        for (const auto& [Number, Row] : Rows)
            if (Row.Code % 9 == 0) DeleteKeyed(M, Number);
    });
    done();
    D.OptimizeTable("Orders", "");
    done();
    update(3, 7);
}

// What differs between Stored and the two states a kill may leave (Before,
// the last reported step, and After, the step under way), row by row: each
// code holds its row of one of them (or none where one has none).
std::string RowsOfNeither(const std::map<int32_t, TKeyedRow>& Stored,
                          const std::map<int32_t, TKeyedRow>& Before,
                          const std::map<int32_t, TKeyedRow>& After) {
    std::set<int32_t> Codes;
    for (const auto* Rows : {&Stored, &Before, &After})
        for (const auto& [Code, Row] : *Rows) Codes.insert(Code);
    auto same = [](const std::map<int32_t, TKeyedRow>& Rows, int32_t Code, const TKeyedRow* Row) {
        auto It = Rows.find(Code);
        if (It == Rows.end()) return Row == nullptr;
        return Row != nullptr && It->second == *Row && It->second.RowID == Row->RowID;
    };
    std::string Found;
    for (const int32_t Code : Codes) {
        auto It = Stored.find(Code);
        const TKeyedRow* Row = It == Stored.end() ? nullptr : &It->second;
        if (!same(Before, Code, Row) && !same(After, Code, Row))
            Found += std::to_string(Code) + " ";
    }
    return Found;
}

class WorkCrash : public ::testing::Test {
  protected:
    WorkCrash() : Template("bvxworkcrashT"), Folder("bvxworkcrash") {}

    void SetUp() override {
        {
            TKeyedSession S(Template.Path);
            TBVXTableManager& M = S.Open(true);
            FillScatteredKeyed(M, 400, 13, 5);
            M.Close(false, true);
            S.SaveCatalog();
        }
        // How many kill points a whole run has, and the rows after each step.
        CopyTemplate();
        TSwapKillingFiles Files;
        Work(
            Folder.Path, Files, INT_MAX, [](int32_t) {}, &States);
        Points = Files.Writes;
    }

    void CopyTemplate() { CopyFolder(Template.Path, Folder.Path); }

    TNamedTempFolder Template;
    TNamedTempFolder Folder;
    TStates States;
    int32_t Points = 0;
};

// The kill points of a normal run, in hundredths of a whole run's points.
constexpr int32_t kWorkKills[] = {3, 21, 44, 58, 71, 86, 96};
constexpr int32_t kWorkRounds = static_cast<int32_t>(std::size(kWorkKills));

// Killed anywhere in its writes, and in every other round with the index file
// lost as well, the table holds exactly the committed transactions after the
// reopen and at most one REPAIR: no step undone, no copy of older files put
// back, every key in every index, and VERIFY finds nothing.
TEST_F(WorkCrash, AKilledWriterLosesNoCommittedTransactionAndOneRepairMendsTheRest) {
    ASSERT_EQ(States.size(), 10u);
    ASSERT_GT(Points, 20);
    int32_t Refused = 0;
    for (int32_t Round = 0; Round < CrashRounds(kWorkRounds); ++Round) {
        SCOPED_TRACE(Round);
        CopyTemplate();
        const int32_t KillAt = KillPoint(
            Round, kWorkRounds, [&](int32_t R) { return 1 + Points * kWorkKills[R] / 100; },
            Points);
        SCOPED_TRACE(KillAt);
        const TKilledWriter Writer = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                TSwapKillingFiles Files;
                Work(Folder.Path, Files, KillAt, Done, nullptr);
            },
            1000000, 0);
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the writer ended with " << Writer.Status;
        const size_t Reached = static_cast<size_t>(std::max(Writer.LastDone, 0));
        ASSERT_LT(Reached + 1, States.size());
        SCOPED_TRACE(Reached);
        const bool LoseIndex = Round % 2 == 1;
        if (LoseIndex) std::filesystem::remove(Folder.Path + "Orders.BVXIdx");

        TKeyedSession Reader(Folder.Path);
        GrantDefinition(Reader);
        const TRaised Opening = RaisedBy([&] { Reader.Open().Close(false, true); });
        if (Opening.Code != 0) {
            const bool Named =
                NamesTheProblem(Opening) ||
                Opening.Message.find("is missing and a repair is required") != std::string::npos;
            EXPECT_TRUE(Named) << Opening;
            ++Refused;
            ASSERT_EQ(RaisedBy([&] { Reader.Manager->RepairTable("Orders", false); }),
                      (TRaised{0, "(no error)"}));
        } else {
            EXPECT_FALSE(LoseIndex) << "a lost index file is never made anew unasked";
        }
        TBVXTableManager& M = Reader.Open();
        const std::map<int32_t, TKeyedRow> Stored = KeyedByCode(ReadKeyed(M));
        EXPECT_EQ(RowsOfNeither(Stored, States[Reached], States[Reached + 1]), "");
        if (Opening.Code == 0) {
            EXPECT_TRUE(Stored == States[Reached] || Stored == States[Reached + 1]);
        }
        EXPECT_EQ(KeyedTableFaults(M), "");
        M.Close(false, true);
        Reader.Session().LogMessages.clear();
        ASSERT_EQ(RaisedBy([&] { Reader.Manager->VerifyTable("Orders", false); }),
                  (TRaised{0, "(no error)"}));
        for (const std::string& Message : Reader.Session().LogMessages)
            EXPECT_EQ(Message.find("Verification error"), std::string::npos) << Message;
    }
    RecordProperty("RefusedRounds", Refused);
}

}  // namespace
}  // namespace definitioncrash_test
}  // namespace dbengine::testing
