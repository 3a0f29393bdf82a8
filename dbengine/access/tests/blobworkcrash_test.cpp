// A writer process killed at a point of its writes while it inserts, updates
// and deletes rows whose BLOB values (one stored as it is, one compressed)
// cross block boundaries, growing and shrinking, in transactions and one
// statement at a time. After the reopen (and the REPAIR a refusal asks for)
// VERIFY finds nothing, and the table holds exactly the committed
// transactions: each row as before or as after the transaction under way,
// every BLOB read whole and equal to what was written with it. A normal run
// kills at a few chosen writes; BVX_TABLE_CRASH_ROUNDS asks for more rounds
// at random writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbengine/foundation/literals.h"
#include "dbengine/storage/tests/killing_files.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace blobworkcrash_test {
namespace {

bool IsTableFile(const std::string& Name) {
    for (const char* Extension : {".BVXTbl", ".BVXIdx", ".BVXBlb", ".BVXPbl"})
        if (Name.size() > 7 && Name.compare(Name.size() - 7, 7, Extension) == 0) return true;
    return false;
}

// Disk files that kill their process before the KillAt-th write, rename or
// delete of a table file (the configuration, log, lock and catalog files
// are not counted).
class TTableKillingFiles : public TSwapKillingFiles {
  public:
    void BeforeWrite(const std::string& Name) override {
        if (IsTableFile(Name)) TSwapKillingFiles::BeforeWrite(Name);
    }
};

// An engine whose disk files are TTableKillingFiles.
class TKillingEngine : public TBVXEngineManager {
  public:
    std::unique_ptr<TBVXFileManager> CreateOSFileManager() override {
        return std::make_unique<TTableKillingFiles>();
    }
    TTableKillingFiles& Files() { return static_cast<TTableKillingFiles&>(*OSFileManager); }
};

// A row of Docs as the writer means it: its version decides its values.
struct TDoc {
    int32_t Ver = 0;
    bool operator==(const TDoc& Other) const { return Ver == Other.Ver; }
};
using TDocs = std::map<int32_t, TDoc>;  // Id -> row

// The BLOB values of row Id at version Ver: sizes from empty to several
// blocks, letters repeated in runs so that compression has work to do.
std::string BodyOf(int32_t Id, int32_t Ver) {
    const uint32_t Seed = static_cast<uint32_t>(Id * 131 + Ver * 977);
    const size_t Size = (Seed * 2654435761u >> 7) % 14000;
    std::string Text(Size, ' ');
    uint32_t State = Seed | 1;
    for (size_t I = 0; I < Size; ++I) {
        if (I % 16 == 0) State = State * 1103515245u + 12345u;
        Text[I] = static_cast<char>('a' + (State >> 16) % 26);
    }
    return Text;
}
std::string PackedOf(int32_t Id, int32_t Ver) {
    if ((Id + Ver) % 7 == 0) return "NULL";
    return BodyOf(Ver, Id) + std::to_string(Id * 1000 + Ver);
}

// One step of the writer: statements that change rows, committed together
// (or one alone without a transaction).
struct TStep {
    enum { Insert, Update, Delete } Kind;
    int32_t From, To;  // the row IDs it touches: From <= Id < To ...
    int32_t Every;     // ... with Id % Every == 0
    bool InTransaction;
};

const std::vector<TStep>& Steps() {
    static const std::vector<TStep> kSteps = {
        {TStep::Insert, 1, 25, 1, true},   {TStep::Update, 1, 25, 2, true},
        {TStep::Insert, 25, 28, 1, false}, {TStep::Update, 1, 28, 3, false},
        {TStep::Delete, 1, 28, 5, true},   {TStep::Insert, 28, 40, 1, true},
        {TStep::Update, 1, 40, 1, true},   {TStep::Delete, 30, 40, 2, false},
        {TStep::Update, 10, 20, 1, false}, {TStep::Insert, 40, 46, 1, true},
        {TStep::Update, 1, 46, 4, true},
    };
    return kSteps;
}

// The rows after Step was applied to Docs.
TDocs Applied(TDocs Docs, const TStep& Step) {
    for (int32_t Id = Step.From; Id < Step.To; ++Id) {
        if (Id % Step.Every != 0) continue;
        if (Step.Kind == TStep::Insert) Docs[Id] = {1};
        if (Step.Kind == TStep::Update && Docs.count(Id)) ++Docs[Id].Ver;
        if (Step.Kind == TStep::Delete) Docs.erase(Id);
    }
    return Docs;
}

// A parameter: an integer, or a BLOB value ("NULL" gives NULL).
struct TParam {
    TParam(int32_t N) : IsNumber(true), Number(N) {}
    TParam(std::string B) : Blob(std::move(B)) {}
    bool IsNumber = false;
    int32_t Number = 0;
    std::string Blob;
};

// Runs Text with its parameters set in order.
void RunWith(TSqlSession& S, const std::string& Text, const std::vector<TParam>& Params) {
    std::unique_ptr<TBVXStatementManager> Statement(S.Database->PrepareStatement(Text));
    for (size_t At = 0; At < Params.size(); ++At) {
        TBVXValue& Value = *Statement->Params->Values[At];
        if (Params[At].IsNumber) {
            Value.SetAsInteger(Params[At].Number);
        } else if (Params[At].Blob == "NULL") {
            Value.SetNull(true);
        } else {
            Value.SetAsBytes(TBVXBytes(Params[At].Blob.begin(), Params[At].Blob.end()));
        }
    }
    std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
}

// The writer: every step applied to the table of S, each reported when
// committed.
void Work(TSqlSession& S, const std::function<void(int32_t)>& Done) {
    TDocs Docs;
    int32_t Number = 0;
    for (const TStep& Step : Steps()) {
        const TDocs After = Applied(Docs, Step);
        if (Step.InTransaction) S.Start();
        for (int32_t Id = Step.From; Id < Step.To; ++Id) {
            if (Id % Step.Every != 0) continue;
            if (Step.Kind == TStep::Insert) {
                RunWith(S, "INSERT INTO Docs (Id, Ver, Body, Packed) VALUES (?, ?, ?, ?)",
                        {Id, 1, BodyOf(Id, 1), PackedOf(Id, 1)});
            } else if (Step.Kind == TStep::Update && After.count(Id)) {
                const int32_t Ver = After.at(Id).Ver;
                RunWith(S,
                        "UPDATE Docs SET Ver = ?, Body = ?, Packed = ? WHERE Id = " +
                            std::to_string(Id),
                        {Ver, BodyOf(Id, Ver), PackedOf(Id, Ver)});
            } else if (Step.Kind == TStep::Delete) {
                S.Run("DELETE FROM Docs WHERE Id = ?", {Id});
            }
        }
        if (Step.InTransaction) S.Commit();
        Docs = After;
        Done(++Number);
    }
}

// Rows as the reader sees them: Id -> (Ver, Body, Packed).
using TStored = std::map<int32_t, std::vector<std::string>>;

// A BLOB value as a query shows it: its bytes in hexadecimal.
std::string Shown(const std::string& Value) {
    if (Value == "NULL") return Value;
    return BytesToHexText(TBVXBytes(Value.begin(), Value.end()));
}

TStored Expected(const TDocs& Docs) {
    TStored Rows;
    for (const auto& [Id, Doc] : Docs)
        Rows[Id] = {std::to_string(Doc.Ver), Shown(BodyOf(Id, Doc.Ver)),
                    Shown(PackedOf(Id, Doc.Ver))};
    return Rows;
}

TStored ReadDocs(TSqlSession& S) {
    TStored Rows;
    for (const std::vector<std::string>& Row :
         S.Query("SELECT Id, Ver, Body, Packed FROM Docs ORDER BY Id"))
        Rows[std::stoi(Row[0])] = {Row[1], Row[2], Row[3]};
    return Rows;
}

// The IDs whose stored row is that of neither Before nor After (a row
// missing from both counts as the same).
std::string RowsOfNeither(const TStored& Stored, const TStored& Before, const TStored& After) {
    std::set<int32_t> Ids;
    for (const TStored* Rows : {&Stored, &Before, &After})
        for (const auto& [Id, Row] : *Rows) Ids.insert(Id);
    auto same = [](const TStored& Rows, int32_t Id, const std::vector<std::string>* Row) {
        auto It = Rows.find(Id);
        if (It == Rows.end()) return Row == nullptr;
        return Row != nullptr && It->second == *Row;
    };
    std::string Found;
    for (const int32_t Id : Ids) {
        auto It = Stored.find(Id);
        const std::vector<std::string>* Row = It == Stored.end() ? nullptr : &It->second;
        if (!same(Before, Id, Row) && !same(After, Id, Row)) {
            Found += std::to_string(Id);
            if (Row)
                Found += "(Ver " + (*Row)[0] + ", " + std::to_string((*Row)[1].size()) + "/" +
                         std::to_string((*Row)[2].size()) + " bytes)";
            Found += " ";
        }
    }
    return Found;
}

// The kill points of a normal run, in hundredths of a whole run's points.
constexpr int32_t kChosenKills[] = {2, 17, 33, 48, 66, 81, 97};
constexpr int32_t kChosenRounds = static_cast<int32_t>(std::size(kChosenKills));

class BlobWorkCrash : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            TSqlSession S(Template.Path);
            S.CreateDatabase("Shop", "Shop");
            S.Use("Shop");
            S.Run(
                "CREATE TABLE Docs (Id INTEGER NOT NULL PRIMARY KEY, Ver INTEGER NOT NULL, "
                "Body BLOB, Packed BLOB COMPRESSION 6)");
        }
        States.push_back(Expected({}));
        TDocs Docs;
        for (const TStep& Step : Steps()) States.push_back(Expected(Docs = Applied(Docs, Step)));
        // How many kill points a whole run has.
        CopyTemplate();
        auto Engine = std::make_unique<TKillingEngine>();
        Engine->AfterConstruction();
        TKillingEngine& Own = *Engine;
        TSqlSession S(Folder.Path, std::move(Engine));
        S.Use("Shop");
        Own.Files().Arm(INT_MAX);
        Work(S, [](int32_t) {});
        Points = Own.Files().Writes;
        EXPECT_EQ(ReadDocs(S), States.back());
    }

    void CopyTemplate() {
        std::filesystem::remove_all(Folder.Path);
        std::filesystem::copy(Template.Path, Folder.Path, std::filesystem::copy_options::recursive);
    }

    TNamedTempFolder Template{"bvxblobworkT"};
    TNamedTempFolder Folder{"bvxblobwork"};
    std::vector<TStored> States;  // after each step (0: as made)
    int32_t Points = 0;
};

TEST_F(BlobWorkCrash, AKilledWriterLeavesEveryCommittedBlobWholeAfterOneRepair) {
    ASSERT_GT(Points, 50);
    int32_t Refused = 0;
    for (int32_t Round = 0; Round < CrashRounds(kChosenRounds); ++Round) {
        SCOPED_TRACE(Round);
        CopyTemplate();
        const int32_t KillAt = KillPoint(
            Round, kChosenRounds, [&](int32_t R) { return 1 + Points * kChosenKills[R] / 100; },
            Points);
        SCOPED_TRACE(KillAt);
        const TKilledWriter Writer = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                auto Engine = std::make_unique<TKillingEngine>();
                Engine->AfterConstruction();
                TKillingEngine& Own = *Engine;
                TSqlSession S(Folder.Path, std::move(Engine));
                S.Use("Shop");
                Own.Files().Arm(KillAt);
                Work(S, Done);
            },
            1000000, 0);
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the writer ended with " << Writer.Status;
        const size_t Reached = static_cast<size_t>(std::max(Writer.LastDone, 0));
        ASSERT_LT(Reached + 1, States.size());
        SCOPED_TRACE(Reached);

        TSqlSession Reader(Folder.Path);
        std::vector<std::string> Findings;
        Reader.Session->OnLogMessage = [&](const std::string& Text) {
            if (Text.find("Verification error") != std::string::npos) Findings.push_back(Text);
        };
        Reader.Use("Shop");
        const TSqlError Opening = SqlErrorOf([&] { Reader.Number("SELECT COUNT(*) FROM Docs"); });
        if (Opening.Code != 0) {
            EXPECT_EQ(Opening.Code, 100) << Opening.Message;
            ++Refused;
            const TSqlError Repair = SqlErrorOf([&] { Reader.Run("REPAIR TABLE Docs"); });
            ASSERT_EQ(Repair.Code, 0) << Repair.Message;
        }
        Findings.clear();
        const TSqlError Verify = SqlErrorOf([&] { Reader.Run("VERIFY TABLE Docs"); });
        EXPECT_EQ(Verify.Code, 0) << Verify.Message;
        EXPECT_EQ(Findings, std::vector<std::string>{});
        TStored Stored;
        const TSqlError Reading = SqlErrorOf([&] { Stored = ReadDocs(Reader); });
        ASSERT_EQ(Reading.Code, 0) << Reading.Message;
        EXPECT_EQ(RowsOfNeither(Stored, States[Reached], States[Reached + 1]), "");
        // A step in one transaction is all or nothing; a step of single
        // statements may stop between them, each row before or after.
        if (Opening.Code == 0 && Steps()[Reached].InTransaction) {
            EXPECT_TRUE(Stored == States[Reached] || Stored == States[Reached + 1]);
        }
    }
    RecordProperty("RefusedRounds", Refused);
}

}  // namespace
}  // namespace blobworkcrash_test
}  // namespace dbengine::testing
