// Table maintenance on the keyed table on disk: indexes added, dropped,
// rebuilt and removed with the old index file as undo, verification and
// repair of contents, optimisation into a working copy keeping row IDs, the
// alteration pieces, and the file-set operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dbengine/catalog/privileges.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/storage/indexbuild.h"
#include "dbengine/storage/rowappend.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tests/killing_files.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_keyed_copy.h"
#include "tests/support/dbengine_keyed_table.h"
#include "tests/support/dbengine_spill_floor.h"

namespace dbengine::testing {
namespace maintenance_test {
namespace {

// Rows 1..Count (Amount = Code % 7, Notes from the code), then every fifth
// row deleted, so that the rows file has free blocks.
std::map<int32_t, TKeyedRow> FillKeyed(TBVXTableManager& M, int32_t Count) {
    std::map<int32_t, int32_t> Numbers;
    for (int32_t Code = 1; Code <= Count; ++Code)
        Numbers[Code] = InsertKeyed(M, {Code, Code % 7, KeyedNotes(Code)});
    for (int32_t Code = 5; Code <= Count; Code += 5) DeleteKeyed(M, Numbers[Code]);
    return ReadKeyed(M);
}

// The entries the index at Position must hold for Rows, by its kind: the
// primary key (Code, row ID 0), a text index (its words), any other index
// over Amount or Code (the value, the row's ID).
std::vector<TKeyedEntry> ExpectedEntries(TBVXTableManager& M,
                                         const std::map<int32_t, TKeyedRow>& Rows,
                                         int32_t Position) {
    TBVXIndex& Index = *M.Table->Indexes->GetItem(Position);
    std::vector<TKeyedEntry> Entries;
    const std::string Column = Index.Columns->GetItem(0)->GetColumn()->Name;
    for (const auto& [Number, Row] : Rows) {
        if (Index.IndexType == itTextIndex) {
            const std::unique_ptr<TBVXWordList> Words = Index.BuildWordList(Row.Notes, false);
            for (int32_t I = 0; I < Words->Count; ++I)
                Entries.emplace_back(Words->Words[static_cast<size_t>(I)]->Text, Row.RowID, Number);
            continue;
        }
        const int32_t Value = Column == "Code" ? Row.Code : Row.Amount;
        const int32_t RowID = Index.IndexType == itPrimaryKey ? 0 : Row.RowID;
        Entries.emplace_back(std::to_string(Value), RowID, Number);
    }
    return Entries;
}

// Text with its letters a to z in upper case.
std::string UpperCase(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

std::vector<TKeyedEntry> Sorted(std::vector<TKeyedEntry> Entries) {
    for (TKeyedEntry& E : Entries) std::get<0>(E) = UpperCase(std::get<0>(E));
    std::sort(Entries.begin(), Entries.end());
    return Entries;
}

// The indexes whose entries differ from the rows', by name; empty when every
// index agrees with the rows.
std::string IndexFaults(TBVXTableManager& M) {
    const std::map<int32_t, TKeyedRow> Rows = ReadKeyed(M);
    std::string Faults;
    for (int32_t P = 0; P < M.Table->Indexes->Count; ++P)
        if (Sorted(KeyedIndexEntries(M, P)) != Sorted(ExpectedEntries(M, Rows, P)))
            Faults += M.Table->Indexes->GetItem(P)->Name + " ";
    return Faults;
}

// The index definition at Position taken out of Table and freed.
void DropIndexDefinition(TBVXBaseTable& Table, int32_t Position) {
    std::unique_ptr<TBVXConfigObject> Gone(Table.Indexes->GetItem(Position));
    Table.Indexes->Delete(Position);
}

// A new index definition at Position of Table.
void AddIndexAt(TBVXBaseTable& Table, const char* Name, int32_t Type, const char* Column,
                int32_t Position) {
    TBVXIndex* Index = AddTableIndex(Table, Name, Type, {Column});
    Table.Indexes->Delete(Table.Indexes->Count - 1);
    Table.Indexes->Insert(Position, Index);
}

// The run budget of index builds while it lives.
class TRunBudget : public TScopedValue<int64_t> {
  public:
    explicit TRunBudget(int64_t Bytes) : TScopedValue(TBVXIndexBuilder::RunBudget, Bytes) {}
};

// A budget no test table reaches, and one that a few dozen keys fill.
constexpr int64_t kWholeBudget = int64_t{1} << 30;
constexpr int64_t kTinyBudget = 1024;

class TableMaintenance : public ::testing::Test {
  protected:
    TableMaintenance() : Folder("bvxmaintenance") {}

    // A session on the folder whose table has Extra (an index added to the
    // definition before the table opens).
    std::unique_ptr<TKeyedSession> NewSession() {
        auto Session = std::make_unique<TKeyedSession>(Folder.Path);
        Session->Session().SetProgressTimeInterval(0);
        return Session;
    }
    std::string File(const std::string& Extension) const {
        return Folder.Path + "Orders" + Extension;
    }
    bool Exists(const std::string& Extension) const {
        return std::filesystem::exists(File(Extension));
    }
    // The messages of the session that contain Text.
    static int32_t Logged(TKeyedSession& S, const std::string& Text) {
        const auto& Messages = S.Session().LogMessages;
        return static_cast<int32_t>(std::count_if(Messages.begin(), Messages.end(), [&](auto& M) {
            return M.find(Text) != std::string::npos;
        }));
    }

    TNamedTempFolder Folder;
};

// ---- indexes ----

struct TNewIndex {
    const char* Name;
    int32_t Type;
    const char* Column;
    int32_t Position;
};

const TNewIndex kNewIndexes[] = {
    {"AmountAgain", itIndex, "Amount", 3},
    {"CodeUnique", itUnique, "Code", 3},
    {"NotesAgain", itTextIndex, "Notes", 3},
    // Among the existing indexes: the later ones move up one place.
    {"AmountFirst", itIndex, "Amount", 1},
};

// Row count, every index walked whole against the rows, VERIFY clean.
void ExpectWhole(TKeyedSession& S, TBVXTableManager& M, int32_t Count) {
    EXPECT_EQ(M.GetRowCount(), Count);
    EXPECT_EQ(static_cast<int32_t>(ReadKeyed(M).size()), Count);
    EXPECT_EQ(IndexFaults(M), "");
    S.Session().LogMessages.clear();
    ASSERT_TRUE(M.VerifyTable(false, false));
    for (const std::string& Message : S.Session().LogMessages)
        EXPECT_EQ(Message.find("Verification error"), std::string::npos) << Message;
}

// Table transactions that fill the table's smallest caches (their index
// pages split as keys come in order and out of it; the rows stay within one
// stretch of rows locked ahead): a commit keeps every row written and a
// rollback none, and after each the row count, every index walked whole and
// VERIFY agree, and again when the table is opened anew.
TEST_F(TableMaintenance, TransactionsThatFillTheCachesCommitOrRollBackWhole) {
    const TSpillFloor NoFloor;
    constexpr int32_t kRows = 250;
    struct Step {
        const char* What;
        bool Commit;
        int32_t RowsAfter;
    };
    const Step kSteps[] = {
        {"a committed transaction", true, kRows},
        {"a rolled back transaction", false, kRows},
        {"a second committed transaction", true, 2 * kRows},
    };
    // Caches at their smallest.
    auto S = NewSession();
    S->Orders->MaxRowBufferSize = 4096;
    S->Orders->MaxIndexBufferSize = 8192;
    int32_t First = 1;
    for (const Step& Case : kSteps) {
        SCOPED_TRACE(Case.What);
        TBVXTableManager& M = S->Open();
        M.StartTableTransaction();
        for (int32_t Code = First; Code < First + kRows; ++Code)
            InsertKeyed(M, {Code, (Code * 37) % 1009, KeyedNotes(Code)});
        if (Case.Commit) {
            M.CommitTableTransaction();
            First += kRows;
        } else {
            M.RollbackTableTransaction();
        }
        ExpectWhole(*S, M, Case.RowsAfter);
        M.Close(false, true);
        TBVXTableManager& Again = S->Open();
        ExpectWhole(*S, Again, Case.RowsAfter);
        Again.Close(false, true);
    }
}

// The rows of the table by code, as the session reads them.
std::map<int32_t, TKeyedRow> RowsByCode(TBVXTableManager& M) {
    std::map<int32_t, TKeyedRow> Rows;
    for (const auto& [Number, Row] : ReadKeyed(M)) Rows[Row.Code] = Row;
    return Rows;
}

// No lock of the session on M's table but the open's; After names the work
// that went before.
void ExpectOnlyTheOpensLock(TBVXTableManager& M, const std::string& After) {
    for (const uint8_t Kind : {LOCK_READ, LOCK_WRITE, LOCK_TRANSACTION})
        EXPECT_FALSE(M.Table->HoldsLock(Kind))
            << "lock kind " << int32_t{Kind} << " after " << After;
}

// The rows of Model, every index walked whole against them, VERIFY clean
// and the row count, each check giving back the locks it took.
void ExpectModel(TKeyedSession& S, TBVXTableManager& M, const std::map<int32_t, TKeyedRow>& Model) {
    EXPECT_EQ(RowsByCode(M), Model);
    ExpectOnlyTheOpensLock(M, "the rows");
    EXPECT_EQ(IndexFaults(M), "");
    ExpectOnlyTheOpensLock(M, "the index walks");
    S.Session().LogMessages.clear();
    ASSERT_TRUE(M.VerifyTable(false, false));
    for (const std::string& Message : S.Session().LogMessages)
        EXPECT_EQ(Message.find("Verification error"), std::string::npos) << Message;
    ExpectOnlyTheOpensLock(M, "the verification");
    EXPECT_EQ(M.GetRowCount(), static_cast<int32_t>(Model.size()));
}

// A pass over the whole table through its manager, opened shared; Copy
// names a working copy the pass may make.
struct TMaintenancePass {
    const char* Name;
    std::function<bool(TKeyedSession& S, TBVXTableManager& M, const std::string& Copy)> Run;
};
const std::vector<TMaintenancePass>& MaintenancePasses() {
    static const std::vector<TMaintenancePass> kPasses = {
        {"verification", [](TKeyedSession&, TBVXTableManager& M,
                            const std::string&) { return M.VerifyTable(false, false); }},
        {"verification of the files only",
         [](TKeyedSession&, TBVXTableManager& M, const std::string&) {
             return M.VerifyTable(false, true);
         }},
        {"optimisation into a working copy",
         [](TKeyedSession& S, TBVXTableManager& M, const std::string& Copy) {
             TBVXTableManager& Target = OpenKeyedCopy(S, KeyedWorkingCopy(S, Copy));
             const bool Completed = M.OptimizeTable(Target, kKeyedPrimaryKey);
             EXPECT_EQ(ReadKeyed(Target).size(), ReadKeyed(M).size());
             Target.Close(false, true);
             return Completed;
         }},
    };
    return kPasses;
}

// Table transactions larger than the default caches (200, 1,000 and 5,000
// rows committed, 1,000 rolled back), on a table with and without its
// secondary indexes and with the forced buffer flush on and off. After
// each, every maintenance pass through the manager gives back the read
// lock that the change checks of its cache misses took, so that another
// session's transaction and then this session's next one both commit; the
// rows, the index walks and VERIFY then agree.
TEST_F(TableMaintenance, PassesAfterALargeTransactionLeaveTheNextCommitsFree) {
    struct TShape {
        const char* Name;
        bool Indexed;
        bool ForceFlush;
    };
    const TShape kShapes[] = {
        {"primary key only, buffered", false, false},
        {"primary key only, flushed", false, true},
        {"secondary indexes, buffered", true, false},
        {"secondary indexes, flushed", true, true},
    };
    struct TRound {
        int32_t Rows;
        bool Committed;
    };
    const TRound kRounds[] = {{200, true}, {1000, true}, {1000, false}, {5000, true}};
    auto RowOf = [](int32_t Code) { return TKeyedRow{Code, (Code * 37) % 1009, KeyedNotes(Code)}; };
    for (const TShape& Shape : kShapes) {
        SCOPED_TRACE(Shape.Name);
        const std::string Path = Folder.Path + (Shape.Indexed ? "indexed" : "keyed") +
                                 (Shape.ForceFlush ? "flushed/" : "buffered/");
        auto S = std::make_unique<TKeyedSession>(Path, nullptr, Shape.ForceFlush);
        if (!Shape.Indexed) {
            DropIndexDefinition(*S->Orders, kKeyedWords);
            DropIndexDefinition(*S->Orders, kKeyedByAmount);
        }
        // The other session reads the table's definition from the catalog.
        S->SaveCatalog();
        TBVXTableManager& M = S->Open();
        std::map<int32_t, TKeyedRow> Model;
        int32_t Next = 1;
        int32_t Copies = 0;
        for (const TRound& Round : kRounds) {
            SCOPED_TRACE(std::to_string(Round.Rows) +
                         (Round.Committed ? " rows committed" : " rows rolled back"));
            M.StartTableTransaction();
            for (int32_t Code = Next; Code < Next + Round.Rows; ++Code) InsertKeyed(M, RowOf(Code));
            if (Round.Committed) {
                M.CommitTableTransaction();
                for (int32_t Code = Next; Code < Next + Round.Rows; ++Code)
                    Model[Code] = RowOf(Code);
            } else {
                M.RollbackTableTransaction();
            }
            Next += Round.Rows;
            ExpectModel(*S, M, Model);
            for (const TMaintenancePass& Pass : MaintenancePasses()) {
                SCOPED_TRACE(Pass.Name);
                EXPECT_TRUE(Pass.Run(*S, M, "OrdersCopy" + std::to_string(++Copies)));
                ExpectOnlyTheOpensLock(M, Pass.Name);
                // Another session updates the first row in use, deletes the
                // last one and inserts one, in a transaction.
                {
                    TKeyedSession Other(Path, nullptr, Shape.ForceFlush);
                    TBVXTableManager& O = Other.Open();
                    int32_t First = 1;
                    while (ReadKeyedRow(O, First).RowID == 0) ++First;
                    int32_t Last = O.GetRowBlockCount();
                    while (ReadKeyedRow(O, Last).RowID == 0) --Last;
                    const TKeyedRow Updated = ReadKeyedRow(O, First);
                    const TKeyedRow Deleted = ReadKeyedRow(O, Last);
                    const TRaised Raised = RaisedBy([&] {
                        O.StartTableTransaction();
                        UpdateKeyed(O, First, Updated.Amount + 1, Updated.Notes);
                        DeleteKeyed(O, Last);
                        InsertKeyed(O, RowOf(Next));
                        O.CommitTableTransaction();
                    });
                    EXPECT_EQ(Raised.Code, 0) << Raised.Message;
                    ++Model[Updated.Code].Amount;
                    Model.erase(Deleted.Code);
                    Model[Next] = RowOf(Next);
                    ++Next;
                    O.Close(false, true);
                }
                // This session's next transaction.
                const TRaised Raised = RaisedBy([&] {
                    M.StartTableTransaction();
                    InsertKeyed(M, RowOf(Next));
                    M.CommitTableTransaction();
                });
                ASSERT_EQ(Raised.Code, 0) << Raised.Message;
                Model[Next] = RowOf(Next);
                ++Next;
            }
            ExpectModel(*S, M, Model);
        }
        M.Close(false, true);
    }
}

TEST_F(TableMaintenance, AddIndexBuildsTheKeysOfEveryRowAndTheyStayAfterReopening) {
    for (const TNewIndex& Case : kNewIndexes) {
        SCOPED_TRACE(Case.Name);
        std::filesystem::remove_all(Folder.Path);
        std::filesystem::create_directories(Folder.Path);
        {
            auto S = NewSession();
            TBVXTableManager& M = S->Open(true);
            FillKeyed(M, 300);
            AddIndexAt(*S->Orders, Case.Name, Case.Type, Case.Column, Case.Position);
            ASSERT_TRUE(M.AddIndex(Case.Position, false));
            EXPECT_EQ(M.IndexNavigators.size(), 4u);
            EXPECT_EQ(IndexFaults(M), "");
            M.Close(false, true);
            // The undo of a completed change stays for the caller to drop.
            EXPECT_TRUE(Exists(".BVXIdx.Old"));
            M.DeleteOldCopies();
            EXPECT_FALSE(Exists(".BVXIdx.Old"));
        }
        auto S = NewSession();
        AddIndexAt(*S->Orders, Case.Name, Case.Type, Case.Column, Case.Position);
        TBVXTableManager& M = S->Open();
        EXPECT_EQ(IndexFaults(M), "");
        // Later rows keep the new index too.
        InsertKeyed(M, {5000, 3, "harbor meadow"});
        EXPECT_EQ(IndexFaults(M), "");
        M.Close(false, true);
    }
}

TEST_F(TableMaintenance, AnIndexThatCannotBeMadeLeavesTheIndexFileAsItWas) {
    // A unique key over Amount meets duplicates; a build stopped through the
    // session's progress ends early. Either way the old copy comes back.
    for (const bool Stop : {false, true}) {
        SCOPED_TRACE(Stop ? "stopped" : "duplicate");
        std::filesystem::remove_all(Folder.Path);
        std::filesystem::create_directories(Folder.Path);
        auto S = NewSession();
        TBVXTableManager& M = S->Open(true);
        FillKeyed(M, 300);
        M.FlushHeaders();
        const std::string Before = DiskText(File(".BVXIdx"));
        if (Stop) {
            S->Session().OnProgress = [](int32_t Percent, bool& Continue) {
                Continue = Percent < 40;
            };
            AddTableIndex(*S->Orders, "AmountAgain", itIndex, {"Amount"});
            EXPECT_FALSE(M.AddIndex(3, false));
        } else {
            AddKey(*S->Orders, "AmountKey", ctUnique, {"Amount"});
            const TRaised Raised = RaisedBy([&] { M.AddIndex(3, false); });
            EXPECT_EQ(Raised.Code, 1004) << Raised.Message;
            EXPECT_NE(Raised.Message.find("Duplicate key"), std::string::npos) << Raised.Message;
        }
        EXPECT_EQ(M.IndexNavigators.size(), 3u);
        EXPECT_EQ(DiskText(File(".BVXIdx")), Before);
        EXPECT_FALSE(Exists(".BVXIdx.Old"));
        M.Close(false, true);
    }
}

TEST_F(TableMaintenance, DropAndRebuildGiveTheIndexItsKeysBack) {
    auto S = NewSession();
    TBVXTableManager& M = S->Open(true);
    FillKeyed(M, 400);
    for (int32_t Position = 0; Position < kKeyedIndexCount; ++Position) {
        SCOPED_TRACE(Position);
        M.DropIndex(Position);
        EXPECT_EQ(M.IndexNavigators[static_cast<size_t>(Position)], nullptr);
        ASSERT_TRUE(M.RebuildIndex(Position));
        EXPECT_EQ(IndexFaults(M), "");
    }
    M.Close(false, true);
}

// The entries of the index at Position walked from the first to the last
// and back: (first value as text, row ID, row number).
std::vector<TKeyedEntry> WalkBothWays(TBVXTableManager& M, int32_t Position) {
    std::vector<TKeyedEntry> Entries = KeyedIndexEntries(M, Position);
    TBVXIndexNavigator& Nav = *M.IndexNavigators[static_cast<size_t>(Position)];
    bool Retry = false;
    if (Nav.Last(Retry)) {
        while (!Nav.FBOF && !Retry) {
            Nav.PositionKey->ReadValues();
            TBVXValue& V = *Nav.PositionKey->Values[0];
            Entries.emplace_back(V.IsNull() ? "NULL" : V.GetAsString(), Nav.PositionKey->RowID,
                                 Nav.GetRowID());
            Nav.Prior(Retry);
        }
    }
    return Entries;
}

TEST_F(TableMaintenance, ARebuiltIndexWalksFindsAndVerifiesAsTheOneBuiltRowByRow) {
    // Beside the keyed table's indexes: the notes as one value under a
    // case-insensitive collation (with rows whose notes differ from others
    // only in case), and Amount descending with Code.
    auto S = NewSession();
    TBVXIndex* Notes = AddTableIndex(*S->Orders, "NotesOrder", itIndex, {"Notes"});
    Notes->Columns->GetItem(0)->CollationFromColumn = false;
    Notes->Columns->GetItem(0)->Collation = 1 << COLLATION_CASE_INSENSITIVE_BIT;
    AddTableIndex(*S->Orders, "AmountDown", itIndex, {"-Amount", "Code"});
    TBVXTableManager& M = S->Open(true);
    std::map<int32_t, int32_t> Numbers;
    for (int32_t Code = 1; Code <= 1200; ++Code)
        Numbers[Code] = InsertKeyed(M, {Code, Code % 7, KeyedNotes(Code)});
    for (int32_t Code = 1; Code <= 100; ++Code) {
        if (Code % 5 == 0) continue;
        InsertKeyed(M, {1200 + Code, Code % 7, UpperCase(KeyedNotes(Code))});
    }
    for (int32_t Code = 5; Code <= 1200; Code += 5) DeleteKeyed(M, Numbers[Code]);
    const std::map<int32_t, TKeyedRow> Rows = ReadKeyed(M);
    for (int32_t Position = 0; Position < M.Table->Indexes->Count; ++Position) {
        SCOPED_TRACE(M.Table->Indexes->GetItem(Position)->Name);
        const std::vector<TKeyedEntry> Before = WalkBothWays(M, Position);
        const TBVXIndexHeaderEntry Grown = M.IndexManager->Entries[static_cast<size_t>(Position)];
        M.DropIndex(Position);
        ASSERT_TRUE(M.RebuildIndex(Position));
        EXPECT_EQ(WalkBothWays(M, Position), Before);
        const TBVXIndexHeaderEntry Built = M.IndexManager->Entries[static_cast<size_t>(Position)];
        EXPECT_EQ(Built.ExternalKeyCount, Grown.ExternalKeyCount);
        // Built leaves are full; grown ones are split in halves.
        EXPECT_LT(Built.ExternalPageCount, Grown.ExternalPageCount);
        for (const auto& [Number, Row] : Rows) {
            TKeyedValues Values(M);
            Values.Values.RowValue(0)->SetAsInteger(Row.RowID);
            Values.Values.RowValue(1)->SetAsInteger(Row.Code);
            Values.Values.RowValue(2)->SetAsInteger(Row.Amount);
            Values.Values.RowValue(3)->SetAsString(Row.Notes);
            const bool Found = M.Table->Indexes->GetItem(Position)->IndexType == itTextIndex
                                   ? M.RowWordKeysExist(Values.Values, Number, Position)
                                   : M.RowKeyExists(Values.Values, Number, Position);
            ASSERT_TRUE(Found) << "row " << Number;
        }
    }
    ASSERT_TRUE(M.VerifyTable(false, false));
    EXPECT_EQ(Logged(*S, "Verification error"), 0);
    // Rows written after the build go into its full pages.
    for (int32_t Code = 2000; Code < 2300; ++Code)
        InsertKeyed(M, {Code, Code % 3, KeyedNotes(Code)});
    EXPECT_EQ(M.IndexManager->Entries[0].ExternalKeyCount, M.GetRowCount());
    ASSERT_TRUE(M.VerifyTable(false, false));
    EXPECT_EQ(Logged(*S, "Verification error"), 0);
    M.Close(false, true);
}

TEST_F(TableMaintenance, RemoveIndexMovesTheLaterIndexesDown) {
    {
        auto S = NewSession();
        TBVXTableManager& M = S->Open(true);
        FillKeyed(M, 200);
        ASSERT_TRUE(M.RemoveIndex(kKeyedByAmount, true));
        // The definition follows the file.
        DropIndexDefinition(*S->Orders, kKeyedByAmount);
        EXPECT_EQ(M.IndexNavigators.size(), 2u);
        InsertKeyed(M, {7000, 1, "orchid pebble"});
        EXPECT_EQ(IndexFaults(M), "");
        M.Close(false, true);
    }
    auto S = NewSession();
    DropIndexDefinition(*S->Orders, kKeyedByAmount);
    TBVXTableManager& M = S->Open();
    EXPECT_EQ(IndexFaults(M), "");
    M.Close(false, true);
}

// ---- verify and repair ----

// Takes the keys of the rows with the given codes out of the index at
// Position (a damaged index).
void RemoveKeys(TBVXTableManager& M, int32_t Position, const std::vector<int32_t>& Codes) {
    for (const auto& [Number, Row] : ReadKeyed(M)) {
        if (std::find(Codes.begin(), Codes.end(), Row.Code) == Codes.end()) continue;
        TKeyedValues Values(M);
        Values.Values.RowValue(0)->SetAsInteger(Row.RowID);
        Values.Values.RowValue(1)->SetAsInteger(Row.Code);
        Values.Values.RowValue(2)->SetAsInteger(Row.Amount);
        Values.Values.RowValue(3)->SetAsString(Row.Notes);
        M.BuildKey(Position, Values.Values, true);
        TBVXContainedIndexKeyValues Key(M.KeyValues[static_cast<size_t>(Position)]->Index);
        Key.Assign(*M.KeyValues[static_cast<size_t>(Position)]);
        Key.RowID = M.KeyValues[static_cast<size_t>(Position)]->RowID;
        M.IndexNavigators[static_cast<size_t>(Position)]->RemoveKey(Key);
    }
}

TEST_F(TableMaintenance, VerifyReportsADamagedIndexAndRepairRebuildsItOnce) {
    auto S = NewSession();
    TBVXTableManager& M = S->Open(true);
    FillKeyed(M, 300);
    RemoveKeys(M, kKeyedByAmount, {3, 17, 44, 101, 250});
    const std::vector<TKeyedEntry> Damaged = KeyedIndexEntries(M, kKeyedByAmount);

    ASSERT_TRUE(M.VerifyTable(false, false));
    EXPECT_EQ(Logged(*S, "Verification of the table Orders started at "), 1);
    EXPECT_EQ(Logged(*S, "Verification of the table Orders ended at "), 1);
    EXPECT_EQ(Logged(*S, "Verification error for the index ByAmount in the Orders table"), 1);
    EXPECT_EQ(Logged(*S, " - Not Fixed"), 1);
    EXPECT_EQ(Logged(*S, "- Fixed"), 0);
    EXPECT_EQ(KeyedIndexEntries(M, kKeyedByAmount), Damaged);

    S->Session().LogMessages.clear();
    ASSERT_TRUE(M.VerifyTable(true, false));
    EXPECT_EQ(Logged(*S, "Verification error for the index ByAmount in the Orders table"), 1);
    EXPECT_EQ(Logged(*S, " - Fixed"), 1);
    const auto& Status = S->Session().StatusMessages;
    EXPECT_EQ(std::count(Status.begin(), Status.end(), "Rebuilding index ByAmount"), 1);
    EXPECT_EQ(IndexFaults(M), "");
    EXPECT_FALSE(Exists(".BVXIdx.Old"));

    // A sound table reports nothing.
    S->Session().LogMessages.clear();
    ASSERT_TRUE(M.VerifyTable(false, false));
    EXPECT_EQ(Logged(*S, "Verification error"), 0);
    M.Close(false, true);
}

TEST_F(TableMaintenance, AStrayKeyIsFoundAndRepaired) {
    auto S = NewSession();
    TBVXTableManager& M = S->Open(true);
    FillKeyed(M, 120);
    // A key of a row that was never stored.
    TKeyedValues Values(M);
    Values.Values.RowValue(0)->SetAsInteger(9999);
    Values.Values.RowValue(2)->SetAsInteger(77);
    M.BuildKey(kKeyedByAmount, Values.Values, true);
    TBVXContainedIndexKeyValues Key(M.KeyValues[kKeyedByAmount]->Index);
    Key.Assign(*M.KeyValues[kKeyedByAmount]);
    Key.RowID = 9999;
    M.IndexNavigators[kKeyedByAmount]->AddKey(Key, 2);
    ASSERT_NE(IndexFaults(M), "");
    ASSERT_TRUE(M.VerifyTable(true, false));
    EXPECT_EQ(Logged(*S, "Verification error for the index ByAmount"), 1);
    EXPECT_EQ(IndexFaults(M), "");
    M.Close(false, true);
}

// Rewrites the stored row Number in the rows file alone (no index hears of
// it): Code and Amount NULL where empty.
void RewriteRow(TBVXTableManager& M, int32_t Number, std::optional<int32_t> Code,
                std::optional<int32_t> Amount) {
    const TKeyedRow Old = ReadKeyedRow(M, Number);
    TKeyedValues Values(M);
    Values.Values.RowValue(0)->SetAsInteger(Old.RowID);
    if (Code) Values.Values.RowValue(1)->SetAsInteger(*Code);
    if (Amount) Values.Values.RowValue(2)->SetAsInteger(*Amount);
    Values.Values.RowValue(3)->SetAsString(Old.Notes);
    int32_t Counter = 0;
    M.RowsetNavigator->UpdateRow(Values.Values, Number, Counter);
}

// Rewrites the Code of the stored row Number in the rows file alone, as
// damage to the file would: NULL when Code is empty.
void DamageCode(TBVXTableManager& M, int32_t Number, std::optional<int32_t> Code) {
    RewriteRow(M, Number, Code, ReadKeyedRow(M, Number).Amount);
}

TEST_F(TableMaintenance, RepairGivesUpARowWhosePrimaryKeyIsNullOrRepeated) {
    auto S = NewSession();
    TBVXTableManager& M = S->Open(true);
    std::map<int32_t, TKeyedRow> Rows = FillKeyed(M, 200);
    auto NumberOf = [&](int32_t Code) {
        for (const auto& [Number, Row] : Rows)
            if (Row.Code == Code) return Number;
        return 0;
    };
    const int32_t Nulled = NumberOf(41);
    const int32_t Repeated = NumberOf(43);  // given Code 44, whose row comes later
    const int32_t Original = NumberOf(44);
    ASSERT_LT(Repeated, Original);
    DamageCode(M, Nulled, std::nullopt);
    DamageCode(M, Repeated, 44);

    ASSERT_TRUE(M.VerifyTable(false, false));
    EXPECT_GT(Logged(*S, "Not Fixed"), 0);
    S->Session().LogMessages.clear();
    ASSERT_TRUE(M.VerifyTable(true, false));
    EXPECT_EQ(Logged(*S, "given up (NULL values are not allowed in the primary key OrdersKey)"), 1);
    EXPECT_EQ(Logged(*S, "Row 44 given up (Duplicate key 44 found in the index OrdersKey)"), 1);
    EXPECT_EQ(Logged(*S, "given up"), 2);

    // Every other row is kept with its keys; the row stored first with a
    // key keeps it.
    Rows.erase(Nulled);
    Rows.erase(Original);
    Rows[Repeated].Code = 44;
    EXPECT_EQ(ReadKeyed(M), Rows);
    EXPECT_EQ(KeyedTableFaults(M), "");
    S->Session().LogMessages.clear();
    ASSERT_TRUE(M.VerifyTable(false, false));
    EXPECT_EQ(Logged(*S, "Verification error"), 0);
    M.Close(false, true);

    // The repair stands after reopening.
    auto Again = NewSession();
    TBVXTableManager& Reopened = Again->Open();
    EXPECT_EQ(ReadKeyed(Reopened).size(), Rows.size());
    EXPECT_EQ(KeyedTableFaults(Reopened), "");
    Reopened.Close(false, true);
}

// Each way an index can fail a row, with the row VERIFY must name: the first
// failing row in row order, whatever the order of the index's keys.
struct TIndexFault {
    const char* Name;
    int32_t Position;
    // Codes whose key is taken out; the key of the first is put back
    // pointing at the row of PointAtCode instead, when that is not 0.
    std::vector<int32_t> Codes;
    int32_t PointAtCode;
    const char* Reported;  // the key text of the row named
};

const TIndexFault kIndexFaults[] = {
    // Amount 6 comes after amount 1 in the index, row 13 before row 22.
    {"a key missing from two rows", kKeyedByAmount, {22, 13}, 0, "(Missing key for the row 13)"},
    // The key count still agrees: only its row tells it apart.
    {"a key pointing at another row", kKeyedByAmount, {13}, 29, "(Missing key for the row 13)"},
    {"a primary key missing", kKeyedPrimaryKey, {118}, 0, "(Missing key for the row 118)"},
    {"one word of a row missing", kKeyedWords, {41}, 0, "(Missing key for the row 41)"},
};

TEST_F(TableMaintenance, VerifyNamesTheFirstRowWhoseKeyAnIndexLacks) {
    int32_t Case = 0;
    // The rows' keys compared with the index from memory, and from runs of
    // a scratch file.
    for (const int64_t Budget : {kWholeBudget, kTinyBudget})
        for (const TIndexFault& Fault : kIndexFaults) {
            SCOPED_TRACE(Fault.Name);
            SCOPED_TRACE(Budget);
            const TRunBudget Runs(Budget);
            const std::string Path = Folder.Path + "case" + std::to_string(++Case) + "/";
            std::filesystem::create_directories(Path);
            auto S = std::make_unique<TKeyedSession>(Path);
            S->Session().SetProgressTimeInterval(0);
            TBVXTableManager& M = S->Open(true);
            const std::map<int32_t, TKeyedRow> Rows = KeyedByCode(FillKeyed(M, 200));
            auto NumberOf = [&](int32_t Code) {
                for (const auto& [Number, Row] : ReadKeyed(M))
                    if (Row.Code == Code) return Number;
                return 0;
            };
            TBVXIndexNavigator& Navigator = *M.IndexNavigators[static_cast<size_t>(Fault.Position)];
            if (Fault.Position == kKeyedWords) {
                // The row's first word alone goes.
                const TKeyedRow& Row = Rows.at(Fault.Codes[0]);
                TBVXIndex& Index = *M.Table->Indexes->GetItem(kKeyedWords);
                const std::unique_ptr<TBVXWordList> Words = Index.BuildWordList(Row.Notes, false);
                ASSERT_GT(Words->Count, 0);
                TBVXContainedIndexKeyValues Key(&Index);
                Key.SetWord(Words->Words[0]->Text);
                Key.SetRowID(Row.RowID);
                Navigator.RemoveKey(Key);
            } else {
                RemoveKeys(M, Fault.Position, Fault.Codes);
            }
            if (Fault.PointAtCode != 0) {
                const TKeyedRow& Row = Rows.at(Fault.Codes[0]);
                TKeyedValues Values(M);
                Values.Values.RowValue(0)->SetAsInteger(Row.RowID);
                Values.Values.RowValue(1)->SetAsInteger(Row.Code);
                Values.Values.RowValue(2)->SetAsInteger(Row.Amount);
                M.BuildKey(Fault.Position, Values.Values, true);
                TBVXContainedIndexKeyValues Key(
                    M.KeyValues[static_cast<size_t>(Fault.Position)]->Index);
                Key.Assign(*M.KeyValues[static_cast<size_t>(Fault.Position)]);
                Key.RowID = Row.RowID;
                Navigator.AddKey(Key, NumberOf(Fault.PointAtCode));
            }
            ASSERT_TRUE(M.VerifyTable(false, false));
            EXPECT_EQ(Logged(*S, "Verification error"), 1);
            EXPECT_EQ(Logged(*S, Fault.Reported), 1);
            const std::string Name = M.Table->Indexes->GetItem(Fault.Position)->Name;
            EXPECT_EQ(Logged(*S, " " + Name + " in the Orders table"), 1);
            S->Session().LogMessages.clear();
            ASSERT_TRUE(M.VerifyTable(true, false));
            EXPECT_EQ(IndexFaults(M), "");
            S->Session().LogMessages.clear();
            ASSERT_TRUE(M.VerifyTable(false, false));
            EXPECT_EQ(Logged(*S, "Verification error"), 0);
            M.Close(false, true);
        }
}

TEST_F(TableMaintenance, VerifyAcceptsGroupsOfEqualKeysAcrossManyPages) {
    // Three amounts over 3,000 rows: each group of equal keys spans leaves
    // (and runs of the rows' keys), and rows deleted and added again leave
    // their row IDs out of row order.
    const TRunBudget Runs(kTinyBudget);
    auto S = NewSession();
    TBVXTableManager& M = S->Open(true);
    std::map<int32_t, int32_t> Numbers;
    for (int32_t Code = 1; Code <= 3000; ++Code)
        Numbers[Code] = InsertKeyed(M, {Code, Code % 3, KeyedNotes(Code)});
    for (int32_t Code = 7; Code <= 3000; Code += 7) DeleteKeyed(M, Numbers[Code]);
    for (int32_t Code = 3001; Code <= 3300; ++Code)
        InsertKeyed(M, {Code, Code % 3, KeyedNotes(Code)});
    ASSERT_EQ(IndexFaults(M), "");
    ASSERT_TRUE(M.VerifyTable(false, false));
    EXPECT_EQ(Logged(*S, "Verification error"), 0);
    M.Close(false, true);
}

TEST_F(TableMaintenance, RepairClearsTheMarkOfAnUnfinishedWrite) {
    {
        auto S = NewSession();
        TBVXTableManager& M = S->Open();
        FillKeyed(M, 50);
        M.Close(false, true);
    }
    PatchDisk(File(".BVXTbl"), BVX_HEADER_WRITE_IN_PROGRESS, std::string(1, '\1'));
    auto S = NewSession();
    EXPECT_EQ(RaisedBy([&] { S->Open(); }), UnfinishedWriteRefusal());
    S->Orders->ObjectState |= BVX_STATE_REPAIRING;
    TBVXTableManager& M = S->Open(true);
    ASSERT_TRUE(M.VerifyTable(true, false));
    EXPECT_EQ(Logged(*S, "(Write interrupted) - Fixed"), 1);
    M.Close(false, true);
    S->Orders->ObjectState &= static_cast<uint8_t>(~BVX_STATE_REPAIRING);
    TBVXTableManager& Again = S->Open();
    EXPECT_EQ(IndexFaults(Again), "");
    Again.Close(false, true);
}

// ---- optimize and alter ----

TEST_F(TableMaintenance, OptimizeRewritesRowsInKeyOrderKeepingEveryRowID) {
    auto S = NewSession();
    TBVXTableManager& M = S->Open(true);
    // Rows stored out of key order, with gaps.
    std::map<int32_t, int32_t> Numbers;
    for (int32_t I = 0; I < 200; ++I) {
        const int32_t Code = (I * 37) % 200 + 1;
        Numbers[Code] = InsertKeyed(M, {Code, Code % 7, KeyedNotes(Code)});
    }
    for (int32_t Code = 3; Code <= 200; Code += 3) DeleteKeyed(M, Numbers[Code]);
    const std::map<int32_t, TKeyedRow> Before = ReadKeyed(M);

    TBVXBaseTable& Copy = KeyedWorkingCopy(*S, "OrdersNew");
    TBVXTableManager& Target = OpenKeyedCopy(*S, Copy);
    ASSERT_TRUE(M.OptimizeTable(Target, kKeyedPrimaryKey));
    EXPECT_EQ(Logged(*S, "Optimization of the table Orders started at "), 1);
    EXPECT_EQ(Logged(*S, "Optimization of the table Orders ended at "), 1);

    const std::map<int32_t, TKeyedRow> After = ReadKeyed(Target);
    ASSERT_EQ(After.size(), Before.size());
    int32_t Number = 0;
    int32_t LastCode = 0;
    std::map<int32_t, int32_t> IDs;
    for (const auto& [N, Row] : Before) IDs[Row.Code] = Row.RowID;
    for (const auto& [N, Row] : After) {
        EXPECT_EQ(N, ++Number) << "rows follow one another from block 1";
        EXPECT_GT(Row.Code, LastCode) << "rows follow the key order";
        LastCode = Row.Code;
        EXPECT_EQ(Row.RowID, IDs.at(Row.Code)) << "code " << Row.Code;
    }
    EXPECT_EQ(IndexFaults(Target), "");
    EXPECT_EQ(Target.RowsetManager->LastRowID(), M.RowsetManager->LastRowID());
    Target.Close(false, true);
    M.Close(false, true);
    // The new files hold it all once closed.
    TBVXTableManager& Reopened = OpenKeyedCopy(*S, Copy);
    EXPECT_EQ(ReadKeyed(Reopened).size(), Before.size());
    EXPECT_EQ(IndexFaults(Reopened), "");
    Reopened.Close(false, true);
}

// The keyed table with a CLOB column Memo after Notes.
constexpr int32_t kMemo = 4;

void AddMemoColumn(TBVXBaseTable& Table) {
    AddTableColumn(Table, {"Memo", DATATYPE_LOB, 0, SUBTYPE_CLOB});
    LayOutTable(Table);
}

// The Memo of a code: NULL for every sixth, else up to a few thousand
// characters, so that some chains take several BLOB blocks.
std::optional<std::string> MemoOfCode(int32_t Code) {
    if (Code % 6 == 0) return std::nullopt;
    return std::string(static_cast<size_t>(Code * 13 % 3000), static_cast<char>('a' + Code % 26)) +
           std::to_string(Code);
}

int32_t InsertWithMemo(TBVXTableManager& M, int32_t Code) {
    std::unique_ptr<TBVXRowsetRow> Buffer = M.CreateRow();
    TBVXRowsetRowValues Values(M.RowsetManager.get(), M.Table->Columns.get());
    Values.SetRow(Buffer.get());
    Values.SetAllNull();
    Values.RowValue(1)->SetAsInteger(Code);
    Values.RowValue(2)->SetAsInteger(Code % 7);
    Values.RowValue(3)->SetAsString(KeyedNotes(Code));
    if (const std::optional<std::string> Memo = MemoOfCode(Code))
        Values.RowValue(kMemo)->SetAsString(*Memo);
    int32_t Number = 0;
    int32_t Version = 0;
    M.InsertRowValues(Values, Number, false, 0, Version);
    Values.SetRow(nullptr);
    return Number;
}

// Code -> Memo ("NULL" for a NULL) of every stored row, read through its chain.
std::map<int32_t, std::string> Memos(TBVXTableManager& M) {
    std::map<int32_t, std::string> Texts;
    for (const auto& [Number, Row] : ReadKeyed(M)) {
        M.CheckForChanges(false);
        TBVXRowsetRow* Stored = M.GetRow(Number, false);
        if (M.Table->HoldsLock(LOCK_READ)) M.UnlockObject(LOCK_READ);
        TBVXRowsetRowValues Values(M.RowsetManager.get(), M.Table->Columns.get());
        Values.SetRow(Stored);
        TBVXValue& Memo = *Values.RowValue(kMemo);
        Texts[Row.Code] = Memo.IsNull() ? "NULL" : Memo.GetAsString();
        Values.SetRow(nullptr);
        M.ReleaseRow(Stored);
    }
    return Texts;
}

// The bytes of a closed table file without the fields that count or time
// its writes: the change counter, and the last write's time of a rows file
// (its whole header when enciphered: the cipher spreads a change).
std::string FileWithoutCounters(const std::string& Name, bool Encrypted) {
    std::string Bytes = DiskText(Name);
    auto Blank = [&](size_t From, size_t Length) {
        if (Bytes.size() >= From + Length) Bytes.replace(From, Length, Length, '\0');
    };
    Blank(BVX_HEADER_CHANGE_COUNTER, 4);
    if (Name.size() > 7 && Name.compare(Name.size() - 7, 7, ".BVXTbl") == 0) {
        if (Encrypted)
            Blank(0, BVX_ROWSET_DATA_START);
        else
            Blank(BVX_ROWSET_HEADER_LAST_WRITE, 8);
    }
    return Bytes;
}

// OPTIMIZE appends the rows to the fresh rows file in runs of blocks and
// reads the source's rows straight from its file. Over deleted rows, BLOBs,
// several indexes and a text index it makes the files that the copy row by
// row through the block cache makes, rows that read back alike and a clean
// VERIFY.
class OptimizeInRuns : public TableMaintenance {
  protected:
    void CompareWithRowByRow(bool Encrypted);
};

void OptimizeInRuns::CompareWithRowByRow(bool Encrypted) {
    auto S = NewSession();
    AddMemoColumn(*S->Orders);
    AddIndexAt(*S->Orders, "CodeUnique", itUnique, "Code", 3);
    if (Encrypted) {
        S->Engine->Settings->SetEncryptionPassword("tidewater");
        S->Orders->Encrypted = true;
    }
    {
        TBVXTableManager& M = S->Open(true);
        std::map<int32_t, int32_t> Numbers;
        for (int32_t I = 0; I < 300; ++I) {
            const int32_t Code = (I * 37) % 300 + 1;
            Numbers[Code] = InsertWithMemo(M, Code);
        }
        for (int32_t Code = 4; Code <= 300; Code += 4) DeleteKeyed(M, Numbers[Code]);
        M.Close(false, true);
    }
    // Into the working copy Name, in runs of at most RunBytes or (0)
    // through the cache.
    auto Optimize = [&](const std::string& Name, int32_t RunBytes) {
        SCOPED_TRACE(Name);
        const bool InRuns = RunBytes > 0;
        TBVXRowAppender::Allowed = InRuns;
        TBVXRowRunReader::Allowed = InRuns;
        if (InRuns) TBVXRowAppender::RunBytes = TBVXRowRunReader::RunBytes = RunBytes;
        // The short runs' copy builds its indexes from sorted runs of keys
        // in a scratch file too.
        TRunBudget KeyRuns(RunBytes == 4096 ? 1024 : TBVXIndexBuilder::RunBudget);
        TBVXTableManager& M = S->Open(true);
        TBVXBaseTable& Copy =
            KeyedWorkingCopy(*S, Name, [&](TBVXBaseTable& C) { C.Encrypted = Encrypted; });
        TBVXTableManager& Target = OpenKeyedCopy(*S, Copy);
        const int64_t Misses = M.RowsetManager->Misses;
        bool Completed = false;
        try {
            Completed = M.OptimizeTable(Target, kKeyedPrimaryKey);
        } catch (...) {
            ADD_FAILURE() << "the optimization failed";
        }
        TBVXRowAppender::Allowed = TBVXRowRunReader::Allowed = true;
        TBVXRowAppender::RunBytes = TBVXRowRunReader::RunBytes = BVX_MAX_WRITE_RUN;
        EXPECT_TRUE(Completed);
        EXPECT_EQ(Target.RowsetManager->BufferCount == 0, InRuns)
            << "rows appended through the cache";
        EXPECT_EQ(M.RowsetManager->Misses == Misses, InRuns) << "rows read through the cache";
        Target.Close(false, true);
        M.Close(false, true);
        return &Copy;
    };
    TBVXBaseTable* ByRows = Optimize("OrdersByRows", 0);
    // Long runs, and runs of a few blocks each.
    const std::vector<TBVXBaseTable*> InRuns = {Optimize("OrdersInRuns", BVX_MAX_WRITE_RUN),
                                                Optimize("OrdersInShortRuns", 4096)};

    for (TBVXBaseTable* Copy : InRuns) {
        int32_t Compared = 0;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path)) {
            const std::filesystem::path Path = Entry.path();
            if (Path.stem() != "OrdersByRows") continue;
            SCOPED_TRACE(Copy->Name + Path.extension().string());
            const std::string Runs = Folder.Path + Copy->Name + Path.extension().string();
            ASSERT_TRUE(std::filesystem::exists(Runs));
            EXPECT_TRUE(FileWithoutCounters(Path.string(), Encrypted) ==
                        FileWithoutCounters(Runs, Encrypted));
            ++Compared;
        }
        EXPECT_EQ(Compared, 3) << "rows, index and BLOB files";
    }

    // What each copy reads back and what VERIFY finds in it.
    auto Contents = [&](TBVXBaseTable& Copy) {
        auto& M = static_cast<TBVXTableManager&>(
            *S->Manager->TableManagers->OpenManager(Copy, LOCK_SHARED));
        std::vector<std::string> Found;
        const size_t Logged = S->Session().LogMessages.size();
        M.LockObject(LOCK_READ);
        EXPECT_TRUE(M.VerifyTable(false, false));
        M.UnlockObject(LOCK_READ);
        const auto& Messages = S->Session().LogMessages;
        for (size_t I = Logged; I < Messages.size(); ++I)
            if (Messages[I].rfind("Verification of", 0) != 0) Found.push_back(Messages[I]);
        EXPECT_EQ(IndexFaults(M), "");
        auto Result =
            std::make_tuple(KeyedByCode(ReadKeyed(M)), Memos(M), Found, M.RowsetManager->RowCount(),
                            M.RowsetManager->LastRowID(), M.RowsetManager->LastRowVersion());
        M.Close(false, true);
        return Result;
    };
    const auto Expected = Contents(*ByRows);
    EXPECT_EQ(std::get<0>(Expected).size(), 225u);
    EXPECT_EQ(std::get<1>(Expected).at(7), *MemoOfCode(7));
    EXPECT_EQ(std::get<1>(Expected).at(6), "NULL");
    EXPECT_TRUE(std::get<2>(Expected).empty());
    for (TBVXBaseTable* Copy : InRuns) EXPECT_TRUE(Contents(*Copy) == Expected) << Copy->Name;
}

TEST_F(OptimizeInRuns, MakeTheFilesOfTheRowByRowCopy) {
    CompareWithRowByRow(false);
}

TEST_F(OptimizeInRuns, MakeTheFilesOfTheRowByRowCopyOfAnEncryptedTable) {
    CompareWithRowByRow(true);
}

TEST_F(TableMaintenance, AlteringAColumnToAnotherTypeKeepsTheRowsWithNullWhereItCannotConvert) {
    auto S = NewSession();
    TBVXTableManager& M = S->Open(true);
    std::map<int32_t, int32_t> Numbers;
    for (int32_t Code = 1; Code <= 60; ++Code)
        Numbers[Code] = InsertKeyed(
            M, {Code, Code % 7, Code % 3 == 0 ? std::to_string(Code * 10) : KeyedNotes(Code)});
    for (int32_t Code = 4; Code <= 60; Code += 4) DeleteKeyed(M, Numbers[Code]);
    const std::map<int32_t, TKeyedRow> Before = ReadKeyed(M);

    // Notes becomes an Integer column; its text index goes.
    auto NotesAsNumber = [](TBVXBaseTable& Copy) {
        DropIndexDefinition(Copy, kKeyedWords);
        TBVXColumn& Notes = *Copy.Columns->GetItem(3);
        Notes.SetDataType(DATATYPE_INTEGER);
        LayOutTable(Copy);
    };
    for (const bool InPlace : {false, true}) {
        SCOPED_TRACE(InPlace ? "rows rewritten in place" : "rows copied");
        S->Session().LogMessages.clear();
        TBVXBaseTable& Copy =
            KeyedWorkingCopy(*S, InPlace ? "OrdersInPlace" : "OrdersCopied", NotesAsNumber);
        TBVXTableManager& Target = OpenKeyedCopy(*S, Copy);
        if (InPlace) {
            ASSERT_TRUE(M.AlterRowsInPlace(Target));
            ASSERT_TRUE(M.AlterIndexes(Target, Target, true));
        } else {
            ASSERT_TRUE(M.CopyRowsForAlter(Target));
        }
        int32_t Unconverted = 0;
        TBVXRowsetRowValues Values(Target.RowsetManager.get(), Target.Table->Columns.get());
        std::map<int32_t, int32_t> Codes;  // code -> number
        for (int32_t N = 1; N <= Target.GetRowBlockCount(); ++N) {
            TBVXRowsetRow* Row = Target.GetRow(N, false);
            ASSERT_NE(Row, nullptr);
            if (Row->Status() == BVX_ROW_STATUS_USED) {
                Values.SetRow(Row);
                const int32_t Code = Values.RowValue(1)->GetAsInteger();
                Codes[Code] = N;
                const TKeyedRow* Old = nullptr;
                for (const auto& [On, R] : Before)
                    if (R.Code == Code) Old = &R;
                EXPECT_NE(Old, nullptr);
                if (Old) {
                    EXPECT_EQ(Values.RowValue(0)->GetAsInteger(), Old->RowID);
                    if (Code % 3 == 0)
                        EXPECT_EQ(Values.RowValue(3)->GetAsInteger(), Code * 10);
                    else
                        EXPECT_TRUE(Values.RowValue(3)->IsNull());
                }
                if (Values.RowValue(3)->IsNull()) ++Unconverted;
                Values.SetRow(nullptr);
            }
            Target.ReleaseRow(Row);
        }
        EXPECT_EQ(Codes.size(), Before.size());
        if (InPlace) {
            for (const auto& [N, Row] : Before) EXPECT_EQ(Codes[Row.Code], N) << "same block";
        }
        EXPECT_EQ(Logged(*S, "The value for the Notes column has been set to NULL for the row "),
                  Unconverted);
        EXPECT_GT(Unconverted, 0);
        EXPECT_EQ(IndexFaults(Target), "");
        Target.Close(false, true);
    }
    M.Close(false, true);
}

// ---- file sets ----

TEST_F(TableMaintenance, OldCopiesAreMovedAsideAndPutBack) {
    auto S = NewSession();
    {
        TBVXTableManager& M = S->Open();
        FillKeyed(M, 40);
        M.Close(false, true);
    }
    TBVXTableManager& M = S->Table();
    const std::string Rows = DiskText(File(".BVXTbl"));
    EXPECT_FALSE(M.OldCopiesExist(BVX_FILES_ALL));
    M.SaveOldCopies(true, BVX_FILES_ALL, false);
    EXPECT_FALSE(Exists(".BVXTbl"));
    EXPECT_FALSE(Exists(".BVXIdx"));
    EXPECT_TRUE(M.OldCopiesExist(BVX_FILES_ALL));
    // Moved aside for no swap: never the table's.
    EXPECT_FALSE(M.HasStrandedOldCopies());
    M.RestoreOldCopies(true, BVX_FILES_ALL);
    EXPECT_TRUE(DiskText(File(".BVXTbl")) == Rows);
    EXPECT_FALSE(M.OldCopiesExist(BVX_FILE_ROWS));

    M.RenameFiles("Archive", BVX_FILE_ROWS | BVX_FILE_INDEX);
    EXPECT_FALSE(Exists(".BVXTbl"));
    EXPECT_TRUE(std::filesystem::exists(Folder.Path + "Archive.BVXTbl"));
    EXPECT_TRUE(std::filesystem::exists(Folder.Path + "Archive.BVXIdx"));
}

TEST_F(TableMaintenance, FilesStrandedByASwapAreRefusedUntilRepairPutsThemBack) {
    auto S = NewSession();
    std::map<int32_t, TKeyedRow> Rows;
    {
        TBVXTableManager& M = S->Open();
        Rows = FillKeyed(M, 80);
        M.Close(false, true);
    }
    TBVXTableManager& M = S->Table();
    // The crash came after the rows file was moved aside for a swap, before
    // the new files took its place.
    M.SaveOldCopies(true, BVX_FILE_ROWS);
    EXPECT_TRUE(M.HasStrandedOldCopies());
    const TRaised Refusal = RaisedBy([&] { S->Open(); });
    EXPECT_EQ(Refusal.Code, 100);
    EXPECT_NE(Refusal.Message.find("moved aside by a change that did not complete"),
              std::string::npos)
        << Refusal.Message;
    EXPECT_FALSE(Exists(".BVXTbl")) << "no empty table is made over them";

    S->Orders->ObjectState |= BVX_STATE_REPAIRING;
    EXPECT_TRUE(S->Table().RestoreStrandedOldCopies());
    TBVXTableManager& Repairing = S->Open(true);
    ASSERT_TRUE(Repairing.VerifyTable(true, false));
    Repairing.Close(false, true);
    S->Orders->ObjectState &= static_cast<uint8_t>(~BVX_STATE_REPAIRING);
    TBVXTableManager& Again = S->Open();
    EXPECT_EQ(ReadKeyed(Again).size(), Rows.size());
    EXPECT_EQ(IndexFaults(Again), "");
    Again.Close(false, true);
}

// ---- index builds in runs ----

// 1,500 rows with every fifth deleted; then rows whose notes differ from
// earlier rows' in case alone, which take the freed blocks (a later row ID
// at a lower row number: the first row of a group in the rows file is not
// its first in the index); every 13th row's Amount NULL.
void FillForRuns(TBVXTableManager& M) {
    std::map<int32_t, int32_t> Numbers;
    for (int32_t Code = 1; Code <= 1500; ++Code)
        Numbers[Code] = InsertKeyed(M, {Code, Code % 7, KeyedNotes(Code)});
    for (int32_t Code = 5; Code <= 1500; Code += 5) DeleteKeyed(M, Numbers[Code]);
    for (int32_t Code = 1; Code <= 200; ++Code) {
        if (Code % 5 == 0) continue;
        InsertKeyed(M, {1500 + Code, Code % 3, UpperCase(KeyedNotes(Code))});
    }
    for (const auto& [Number, Row] : ReadKeyed(M))
        if (Row.Code % 13 == 0) RewriteRow(M, Number, Row.Code, std::nullopt);
}

// An index added for the builds in runs.
struct TRunIndex {
    const char* Name;
    int32_t Type;
    std::vector<std::string> Columns;
    bool CaseInsensitive;  // its text columns
};

const TRunIndex kRunIndexes[] = {
    // Whole numbers sorted packed: long groups, NULLs.
    {"AmountAgain", itIndex, {"Amount"}, false},
    // Whole numbers sorted as bytes, one column descending.
    {"AmountDownCode", itIndex, {"-Amount", "Code"}, false},
    // Text under a collation: groups whose keys differ in case.
    {"NotesNoCase", itIndex, {"Notes"}, true},
    {"NotesDownAmount", itIndex, {"-Notes", "Amount"}, true},
    {"CodeUnique", itUnique, {"Code"}, false},
    {"NotesWords", itTextIndex, {"Notes"}, false},
};

// The index file of Path's table after Case was added to the filled table,
// every index dropped and rebuilt, and a repair of the index file, each
// built under Budget; without its change counter.
std::string IndexFileBuilt(const std::string& Path, const TRunIndex& Case, int64_t Budget) {
    std::filesystem::create_directories(Path);
    TKeyedSession S(Path);
    S.Session().SetProgressTimeInterval(0);
    TBVXTableManager& M = S.Open(true);
    FillForRuns(M);
    TRunBudget Runs(Budget);
    TBVXIndex* Index = AddTableIndex(*S.Orders, Case.Name, Case.Type, Case.Columns);
    for (int32_t I = 0; I < Index->Columns->Count; ++I) {
        TBVXIndexColumn& Column = *Index->Columns->GetItem(I);
        if (!Case.CaseInsensitive || Column.GetColumn()->Name != "Notes") continue;
        Column.CollationFromColumn = false;
        Column.Collation = 1 << COLLATION_CASE_INSENSITIVE_BIT;
    }
    const int32_t Added = S.Orders->Indexes->Count - 1;
    EXPECT_TRUE(M.AddIndex(Added, false));
    for (int32_t Position = 0; Position <= Added; ++Position) {
        M.DropIndex(Position);
        EXPECT_TRUE(M.RebuildIndex(Position));
    }
    RemoveKeys(M, kKeyedByAmount, {3, 17, 44});
    EXPECT_TRUE(M.VerifyTable(true, false));
    S.Session().LogMessages.clear();
    EXPECT_TRUE(M.VerifyTable(false, false));
    for (const std::string& Message : S.Session().LogMessages)
        EXPECT_EQ(Message.find("Verification error"), std::string::npos) << Message;
    M.Close(false, true);
    return FileWithoutCounters(Path + "Orders.BVXIdx", false);
}

TEST_F(TableMaintenance, IndexesBuiltInRunsAreTheFilesOfTheBuildInMemory) {
    for (const TRunIndex& Case : kRunIndexes) {
        SCOPED_TRACE(Case.Name);
        std::filesystem::remove_all(Folder.Path);
        const std::string InMemory = IndexFileBuilt(Folder.Path + "memory/", Case, kWholeBudget);
        const std::string InRuns = IndexFileBuilt(Folder.Path + "runs/", Case, kTinyBudget);
        EXPECT_GT(InMemory.size(), 8192u);
        EXPECT_TRUE(InMemory == InRuns) << "the index files differ";
    }
}

// What a build refuses, as the session sees it: the error raised (or none),
// the messages logged and whether the index file stayed as it was.
struct TRefusal {
    TRaised Raised;
    std::vector<std::string> Logged;
    bool FileKept;
    bool operator==(const TRefusal&) const = default;
};

TEST_F(TableMaintenance, ABuildInRunsRefusesWhatTheBuildInMemoryRefuses) {
    // A unique key over Amount meets duplicates in every run; a unique key
    // over Code meets one only across runs (the row of Code 1,401 given 44); a
    // repair gives up a row whose primary key is NULL and one that repeats
    // another's far from it.
    enum TCase { DuplicatesEverywhere, DuplicateAcrossRuns, RepairedKeys };
    for (const TCase Case : {DuplicatesEverywhere, DuplicateAcrossRuns, RepairedKeys}) {
        SCOPED_TRACE(static_cast<int>(Case));
        auto Refused = [&](int64_t Budget) {
            std::filesystem::remove_all(Folder.Path);
            std::filesystem::create_directories(Folder.Path);
            auto S = NewSession();
            TBVXTableManager& M = S->Open(true);
            const std::map<int32_t, TKeyedRow> Rows = FillKeyed(M, 1500);
            auto NumberOf = [&](int32_t Code) {
                for (const auto& [Number, Row] : Rows)
                    if (Row.Code == Code) return Number;
                return 0;
            };
            if (Case == DuplicateAcrossRuns) DamageCode(M, NumberOf(1401), 44);
            if (Case == RepairedKeys) {
                DamageCode(M, NumberOf(41), std::nullopt);
                DamageCode(M, NumberOf(1301), 1444);
            }
            M.FlushHeaders();
            const std::string Before = DiskText(File(".BVXIdx"));
            S->Session().LogMessages.clear();
            TRunBudget Runs(Budget);
            TRefusal Seen;
            if (Case == RepairedKeys) {
                Seen.Raised = RaisedBy([&] { EXPECT_TRUE(M.VerifyTable(true, false)); });
            } else {
                AddKey(*S->Orders, "Once", ctUnique,
                       {Case == DuplicatesEverywhere ? "Amount" : "Code"});
                Seen.Raised = RaisedBy([&] { M.AddIndex(3, false); });
            }
            for (const std::string& Message : S->Session().LogMessages)
                if (Message.find(" at ") == std::string::npos) Seen.Logged.push_back(Message);
            M.FlushHeaders();
            Seen.FileKept = DiskText(File(".BVXIdx")) == Before;
            M.Close(false, true);
            return Seen;
        };
        const TRefusal InMemory = Refused(kWholeBudget);
        if (Case == RepairedKeys) {
            EXPECT_EQ(InMemory.Logged.size(), 3u);
            EXPECT_FALSE(InMemory.FileKept);
        } else {
            EXPECT_EQ(InMemory.Raised.Code, 1004);
            EXPECT_NE(InMemory.Raised.Message.find(Case == DuplicatesEverywhere
                                                       ? "Duplicate key"
                                                       : "Duplicate key 44 found"),
                      std::string::npos)
                << InMemory.Raised.Message;
            EXPECT_TRUE(InMemory.FileKept);
        }
        EXPECT_TRUE(Refused(kTinyBudget) == InMemory);
    }
}

TEST_F(TableMaintenance, ABuildWhoseScratchFileFailsLeavesTheTableAsItWas) {
    // The scratch file full after a few runs, and a temporary folder that
    // is not there (the session takes it from TMPDIR when it is made).
    for (const bool Full : {true, false}) {
        SCOPED_TRACE(Full ? "full" : "cannot be made");
        std::filesystem::remove_all(Folder.Path);
        std::filesystem::create_directories(Folder.Path);
        const std::string Missing = Folder.Path + "missing/";
        const char* Was = std::getenv("TMPDIR");
        const std::string Temp = Was ? Was : "";
        if (!Full) setenv("TMPDIR", Missing.c_str(), 1);
        auto S = NewSession();
        if (!Full && Was) setenv("TMPDIR", Temp.c_str(), 1);
        if (!Full && !Was) unsetenv("TMPDIR");
        TBVXTableManager& M = S->Open(true);
        FillKeyed(M, 1500);
        M.FlushHeaders();
        const std::string Before = DiskText(File(".BVXIdx"));
        AddTableIndex(*S->Orders, "AmountAgain", itIndex, {"Amount"});
        TRaised Raised;
        {
            const TScopedValue<int64_t> Limit(TBVXIndexBuilder::ScratchLimit,
                                              Full ? 4096 : TBVXIndexBuilder::ScratchLimit);
            TRunBudget Runs(kTinyBudget);
            Raised = RaisedBy([&] { M.AddIndex(3, false); });
        }
        EXPECT_EQ(Raised.Code, 600) << Raised.Message;
        EXPECT_NE(Raised.Message.find(Full ? "Cannot write the transaction's scratch file"
                                           : "Cannot create the transaction's scratch file"),
                  std::string::npos)
            << Raised.Message;
        EXPECT_EQ(M.IndexNavigators.size(), 3u);
        M.FlushHeaders();
        EXPECT_EQ(DiskText(File(".BVXIdx")), Before);
        EXPECT_FALSE(Exists(".BVXIdx.Old"));
        // The same build succeeds once the scratch file can be written.
        std::filesystem::create_directories(Missing);
        {
            TRunBudget Runs(kTinyBudget);
            EXPECT_TRUE(M.AddIndex(3, false));
        }
        EXPECT_EQ(IndexFaults(M), "");
        M.Close(false, true);
    }
}

}  // namespace
}  // namespace maintenance_test
}  // namespace dbengine::testing
