// A process killed in the middle of table maintenance: it optimises the
// keyed table (rows rewritten into new files that then take the table's
// place), adds an index, and alters the table so that every row is
// rewritten, each change committed by a one-line state file standing for the
// catalog. Killed before a chosen write, rename or delete of a table file,
// the table it leaves opens under the committed definition with every row
// and every key, or refuses with an error that names the problem until a
// repair puts it right; it never opens empty or with rows lost. A normal run
// kills at a few chosen points; BVX_TABLE_CRASH_ROUNDS asks for more rounds
// at random points.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "dbengine/catalog/privileges.h"
#include "dbengine/storage/tests/killing_files.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_keyed_copy.h"
#include "tests/support/dbengine_keyed_table.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace maintenancecrash_test {
namespace {

constexpr int32_t kRows = 1500;
constexpr uint32_t kAlteredStructure = 92;

// The committed state of the table: 0 as made, 1 optimised, 2 with the index
// "AmountAgain", 3 altered (the column "Extra" added).
int32_t ReadState(const std::string& Path) {
    std::ifstream In(Path + "state");
    int32_t State = 0;
    In >> State;
    return State;
}

void CommitState(const std::string& Path, int32_t State) {
    {
        std::ofstream Out(Path + "state.new");
        Out << State;
    }
    std::filesystem::rename(Path + "state.new", Path + "state");
}

// The definition of State on a session's table before it opens.
void Define(TBVXBaseTable& Table, int32_t State) {
    if (State >= 2) AddTableIndex(Table, "AmountAgain", itIndex, {"Amount"});
    if (State >= 3) {
        AddTableColumn(Table, {"Extra", DATATYPE_INTEGER});
        LayOutTable(Table);
        Table.StructureID = kAlteredStructure;
    }
}

// Rewrites Orders into a working copy (Rewrite fills it) and swaps the
// files, as OPTIMIZE and ALTER TABLE do; State is committed after the swap
// and the old copies go last.
void RewriteAndSwap(TKeyedSession& S, const std::string& Path, int32_t State,
                    const std::function<void(TBVXBaseTable&)>& Change,
                    const std::function<bool(TBVXTableManager&, TBVXTableManager&)>& Rewrite) {
    TBVXTableManager& M = S.Open(true);
    TBVXTableManager& Target = OpenKeyedCopy(S, KeyedWorkingCopy(S, "OrdersWork", Change));
    if (!Rewrite(M, Target)) throw std::runtime_error("the rewrite did not complete");
    Target.Close(false, true);
    M.Close(false, true);
    M.SaveOldCopies(true, BVX_FILES_ALL);
    Target.RenameFiles("Orders", BVX_FILES_ALL);
    CommitState(Path, State);
    M.DeleteOldCopies();
}

// The child: the three changes, each reported when committed.
void Maintain(const std::string& Path, TKillingFileManager& Files, int32_t KillAt,
              const std::function<void(int32_t)>& Done) {
    TKeyedSession S(Path, &Files);
    Files.Arm(KillAt);
    RewriteAndSwap(S, Path, 1, {}, [](TBVXTableManager& M, TBVXTableManager& Target) {
        return M.OptimizeTable(Target, kKeyedPrimaryKey);
    });
    Done(1);
    {
        AddTableIndex(*S.Orders, "AmountAgain", itIndex, {"Amount"});
        TBVXTableManager& M = S.Open(true);
        if (!M.AddIndex(3, false)) throw std::runtime_error("the index was not made");
        M.Close(false, true);
        CommitState(Path, 2);
        M.DeleteOldCopies();
    }
    Done(2);
    RewriteAndSwap(
        S, Path, 3,
        [](TBVXBaseTable& Copy) {
            AddTableColumn(Copy, {"Extra", DATATYPE_INTEGER});
            LayOutTable(Copy);
            Copy.Columns->GetItem(Copy.Columns->Count - 1)->AlterSourcePosition = -1;
            Copy.StructureID = kAlteredStructure;
            Copy.RestructureFlags = 1 + 4 + 8 + 16;
        },
        [](TBVXTableManager& M, TBVXTableManager& Target) {
            return M.AlterRowsInPlace(Target) && M.AlterIndexes(Target, Target, true);
        });
    Done(3);
}

// Every index of the table against its rows, by kind (primary key on Code,
// text index on Notes, other indexes on Amount); empty when all agree.
std::string IndexFaults(TBVXTableManager& M, const std::map<int32_t, TKeyedRow>& Rows) {
    std::string Faults;
    for (int32_t P = 0; P < M.Table->Indexes->Count; ++P) {
        TBVXIndex& Index = *M.Table->Indexes->GetItem(P);
        std::vector<TKeyedEntry> Wanted;
        for (const auto& [Number, Row] : Rows) {
            if (Index.IndexType == itTextIndex) {
                const auto Words = Index.BuildWordList(Row.Notes, false);
                for (int32_t I = 0; I < Words->Count; ++I)
                    Wanted.emplace_back(Words->Words[static_cast<size_t>(I)]->Text, Row.RowID,
                                        Number);
            } else if (Index.IndexType == itPrimaryKey) {
                Wanted.emplace_back(std::to_string(Row.Code), 0, Number);
            } else {
                Wanted.emplace_back(std::to_string(Row.Amount), Row.RowID, Number);
            }
        }
        std::vector<TKeyedEntry> Stored = KeyedIndexEntries(M, P);
        auto Upper = [](std::vector<TKeyedEntry>& Entries) {
            for (TKeyedEntry& E : Entries)
                for (char& C : std::get<0>(E))
                    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
            std::sort(Entries.begin(), Entries.end());
        };
        Upper(Wanted);
        Upper(Stored);
        if (Wanted != Stored) Faults += Index.Name + " ";
    }
    return Faults;
}

bool SameRows(const std::map<int32_t, TKeyedRow>& A, const std::map<int32_t, TKeyedRow>& B) {
    if (A.size() != B.size()) return false;
    for (const auto& [Code, Row] : A) {
        auto It = B.find(Code);
        if (It == B.end() || !(It->second == Row) || It->second.RowID != Row.RowID) return false;
    }
    return true;
}

// The kill points of a normal run, in hundredths of a whole run's points:
// the optimisation's copy and swap, the index build, the alteration's
// rewrite and swap.
constexpr int32_t kChosenKills[] = {0, 20, 40, 55, 75, 95};
constexpr int32_t kChosenRounds = static_cast<int32_t>(std::size(kChosenKills));

class MaintenanceCrash : public ::testing::Test {
  protected:
    MaintenanceCrash() : Template("bvxmaintcrashT"), Folder("bvxmaintcrash") {}

    void SetUp() override {
        TKeyedSession S(Template.Path);
        TBVXTableManager& M = S.Open(true);
        Rows = FillScatteredKeyed(M, kRows, 11, 6);
        M.Close(false, true);
        // How many kill points a whole run has.
        std::filesystem::copy(Template.Path, Folder.Path,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        TSwapKillingFiles Files;
        Maintain(Folder.Path, Files, INT_MAX, [](int32_t) {});
        Points = Files.Writes;
    }

    TNamedTempFolder Template;
    TNamedTempFolder Folder;
    std::map<int32_t, TKeyedRow> Rows;
    int32_t Points = 0;
};

TEST_F(MaintenanceCrash, AKilledChangeLeavesTheOldOrTheNewTableOrARefusalThatRepairMends) {
    ASSERT_GT(Points, 20);
    int32_t Refused = 0;
    for (int32_t Round = 0; Round < CrashRounds(kChosenRounds); ++Round) {
        SCOPED_TRACE(Round);
        std::filesystem::remove_all(Folder.Path);
        std::filesystem::create_directories(Folder.Path);
        std::filesystem::copy(Template.Path, Folder.Path,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        const int32_t KillAt = KillPoint(
            Round, kChosenRounds, [&](int32_t R) { return 1 + Points * kChosenKills[R] / 100; },
            Points);
        SCOPED_TRACE(KillAt);
        const TKilledWriter Writer = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                TSwapKillingFiles Files;
                Maintain(Folder.Path, Files, KillAt, Done);
            },
            1000000, 0);
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the change ended with " << Writer.Status;
        const int32_t State = ReadState(Folder.Path);
        SCOPED_TRACE(State);

        TKeyedSession Reader(Folder.Path);
        Define(*Reader.Orders, State);
        const TRaised Opening = RaisedBy([&] { Reader.Open(); });
        if (Opening.Code != 0) {
            EXPECT_TRUE(NamesTheProblem(Opening)) << Opening;
            ++Refused;
            // REPAIR TABLE: stranded files back, then the table verified and
            // mended while held exclusively.
            Reader.Orders->ObjectState |= BVX_STATE_REPAIRING;
            Reader.Table().RestoreStrandedOldCopies();
            TBVXTableManager& M = Reader.Open(true);
            ASSERT_EQ(RaisedBy([&] { M.VerifyTable(true, false); }), (TRaised{0, "(no error)"}));
            M.Close(false, true);
            Reader.Orders->ObjectState &= static_cast<uint8_t>(~BVX_STATE_REPAIRING);
            ASSERT_EQ(RaisedBy([&] { Reader.Open(); }), (TRaised{0, "(no error)"}));
        }
        TBVXTableManager& M = Reader.Table();
        const std::map<int32_t, TKeyedRow> Stored = ReadKeyed(M);
        EXPECT_TRUE(SameRows(KeyedByCode(Stored), Rows))
            << Stored.size() << " rows stored of " << Rows.size();
        EXPECT_EQ(IndexFaults(M, Stored), "");
        M.Close(false, true);
    }
    RecordProperty("RefusedRounds", Refused);
}

}  // namespace
}  // namespace maintenancecrash_test
}  // namespace dbengine::testing
