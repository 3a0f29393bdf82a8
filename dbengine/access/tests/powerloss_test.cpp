// The power goes while a writer rebuilds a table (OPTIMIZE, ALTER, REPAIR,
// CREATE INDEX), each change followed by a flushed transaction. The disk
// files of the writer note what a power loss would keep: at each flush of a
// file its bytes, by inode; at each sync of the database folder the folder's
// names and the inode each names. The writer is killed at a point of its
// writes, and the folder is built again as the disk would hold it after the
// power loss: strict (the synced names, each with its file's synced bytes;
// a file never flushed comes back empty) and mixed (each file's names and
// bytes as the writer left them or as synced, at random). Each must open (after REPAIR where the
// table asks for it) with exactly the transactions reported committed, or
// one more, every BLOB whole, and VERIFY must find nothing. A normal run
// kills at a few chosen points; BVX_POWER_LOSS_ROUNDS asks for more rounds at
// random points.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dbengine/foundation/literals.h"
#include "dbengine/storage/tests/killing_files.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace powerloss_test {
namespace {

namespace fs = std::filesystem;

bool IsTableFile(const std::string& Name) {
    for (const char* Extension : {".BVXTbl", ".BVXIdx", ".BVXBlb", ".BVXPbl"})
        if (Name.size() > 7 && Name.compare(Name.size() - 7, 7, Extension) == 0) return true;
    return false;
}

uint64_t InodeOf(int Handle) {
    struct stat Info {};
    return fstat(Handle, &Info) == 0 ? static_cast<uint64_t>(Info.st_ino) : 0;
}

// Bytes written to Path whole or not at all (a kill in between leaves the
// file as it was).
void WriteWhole(const std::string& Path, const std::string& Bytes) {
    const std::string Passing = Path + ".part";
    {
        std::ofstream Out(Passing, std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    }
    fs::rename(Passing, Path);
}

std::string ReadWhole(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// What a power loss keeps of the folder Folder, noted in the folder Shadow:
// Shadow/<inode> the bytes of the file at its last flush, Shadow/names the
// lines "inode name" of the folder at its last sync.
struct TDurable {
    std::string Folder;
    std::string Shadow;

    std::string SyncedBytesPath(uint64_t Inode) const { return Shadow + std::to_string(Inode); }

    void NoteFlush(int Handle) const {
        const uint64_t Inode = InodeOf(Handle);
        std::string Bytes;
        char Piece[65536];
        off_t At = 0;
        for (;;) {
            const ssize_t Got = pread(Handle, Piece, sizeof Piece, At);
            if (Got <= 0) break;
            Bytes.append(Piece, static_cast<size_t>(Got));
            At += Got;
        }
        WriteWhole(SyncedBytesPath(Inode), Bytes);
    }
    // A file made anew has nothing durable yet (its inode may have been
    // another file's).
    void NoteMade(int Handle) const { fs::remove(SyncedBytesPath(InodeOf(Handle))); }
    void NoteNames() const {
        std::string Lines;
        for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) {
            struct stat Info {};
            if (stat(Entry.path().c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) continue;
            Lines += std::to_string(Info.st_ino) + " " + Entry.path().filename().string() + "\n";
        }
        WriteWhole(Shadow + "names", Lines);
    }
    // The folder as it stands is durable (before the writer starts).
    void NoteAll() const {
        fs::remove_all(Shadow);
        fs::create_directories(Shadow);
        for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) {
            if (!Entry.is_regular_file()) continue;
            const int Handle = open(Entry.path().c_str(), O_RDONLY);
            NoteFlush(Handle);
            close(Handle);
        }
        NoteNames();
    }
    // Name -> inode at the last sync.
    std::map<std::string, uint64_t> SyncedNames() const {
        std::map<std::string, uint64_t> Names;
        std::ifstream In(Shadow + "names");
        uint64_t Inode = 0;
        std::string Name;
        while (In >> Inode >> Name) Names[Name] = Inode;
        return Names;
    }
};

// Disk files that kill their process before the KillAt-th write, rename or
// delete of a table file, and note what a power loss would keep of the
// database folder.
class TPowerFiles : public TSwapKillingFiles {
  public:
    explicit TPowerFiles(const TDurable& ADurable) : Durable(ADurable) {}
    std::unique_ptr<TBVXFile> CreateFileObject() override;
    void BeforeWrite(const std::string& Name) override {
        if (IsTableFile(Name)) TSwapKillingFiles::BeforeWrite(Name);
    }
    bool InFolder(const std::string& Name) const {
        return Name.compare(0, Durable.Folder.size(), Durable.Folder) == 0 &&
               Name.find_first_of("/\\", Durable.Folder.size()) == std::string::npos;
    }
    void SyncFolder(const std::string& FileName) override {
        TSwapKillingFiles::SyncFolder(FileName);
        if (InFolder(FileName)) Durable.NoteNames();
    }

    TDurable Durable;
};

class TPowerFile : public TSwapKillingFile {
  public:
    explicit TPowerFile(TPowerFiles* AManager) : TSwapKillingFile(AManager), Power(AManager) {}
    std::unique_ptr<TBVXFileStream> CreateStream() override {
        std::unique_ptr<TBVXFileStream> Stream = TSwapKillingFile::CreateStream();
        if (Power->InFolder(Name)) Power->Durable.NoteMade(Handle);
        return Stream;
    }
    void FlushBuffers() override {
        TSwapKillingFile::FlushBuffers();
        if (Power->InFolder(Name)) Power->Durable.NoteFlush(Handle);
    }

    TPowerFiles* Power;
};

std::unique_ptr<TBVXFile> TPowerFiles::CreateFileObject() {
    return std::make_unique<TPowerFile>(this);
}

class TPowerEngine : public TBVXEngineManager {
  public:
    explicit TPowerEngine(const TDurable& ADurable) : Durable(ADurable) {}
    std::unique_ptr<TBVXFileManager> CreateOSFileManager() override {
        return std::make_unique<TPowerFiles>(Durable);
    }
    TPowerFiles& Files() { return static_cast<TPowerFiles&>(*OSFileManager); }

    TDurable Durable;
};

constexpr int32_t kRows = 50;

// The BLOB of row Id: 6 KB of letters in runs.
std::string DocOf(int32_t Id) {
    std::string Text(6144, ' ');
    uint32_t State = static_cast<uint32_t>(Id) * 2654435761u | 1;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (I % 8 == 0) State = State * 1103515245u + 12345u;
        Text[I] = static_cast<char>('a' + (State >> 16) % 26);
    }
    return Text;
}

void InsertDoc(TSqlSession& S, int32_t Id) {
    std::unique_ptr<TBVXStatementManager> Statement(
        S.Database->PrepareStatement("INSERT INTO T (Id, Ver, Doc) VALUES (?, 1, ?)"));
    Statement->Params->Values[0]->SetAsInteger(Id);
    const std::string Doc = DocOf(Id);
    Statement->Params->Values[1]->SetAsBytes(TBVXBytes(Doc.begin(), Doc.end()));
    Statement->Execute();
}

// The changes of the writer, each followed by the flushed transaction that
// sets Ver = 2 on the row whose Id is the transaction's number.
const std::vector<std::string>& Changes() {
    static const std::vector<std::string> kChanges = {
        "OPTIMIZE TABLE T", "ALTER TABLE T ADD COLUMN Extra INTEGER", "REPAIR TABLE T",
        "CREATE INDEX TByVer ON T (Ver)", "OPTIMIZE TABLE T USING TByVer"};
    return kChanges;
}

// The writer: each change, then its transaction, reported when committed.
void Work(TSqlSession& S, const std::function<void(int32_t)>& Done) {
    int32_t Number = 0;
    for (const std::string& Change : Changes()) {
        S.Run(Change);
        S.Start();
        S.Run("UPDATE T SET Ver = 2 WHERE Id = ?", {++Number});
        S.Database->Commit(true, false);
        Done(Number);
    }
}

// Folder To made anew as a copy of folder From.
void CopyFolder(const std::string& From, const std::string& To) {
    fs::remove_all(To);
    fs::create_directories(To);
    fs::copy(From, To, fs::copy_options::recursive);
}

// The database folder Into as the disk holds it after the power loss. Strict:
// the synced names, each with its file's synced bytes. Mixed: each file at
// random under the names it had when the folder was last synced or under
// those it has now (a rename is whole: a file keeps one of its names), and
// at random with its synced bytes or its bytes now; a name claimed both ways
// goes to the file that has it now.
void BuildAfterPowerLoss(const TDurable& Durable, const std::string& Into, bool Mixed,
                         uint32_t Seed) {
    fs::remove_all(Into);
    fs::create_directories(Into);
    std::map<uint64_t, std::vector<std::string>> SyncedNames;
    for (const auto& [Name, Inode] : Durable.SyncedNames()) SyncedNames[Inode].push_back(Name);
    std::map<uint64_t, std::vector<std::string>> LiveNames;
    for (const fs::directory_entry& Entry : fs::directory_iterator(Durable.Folder)) {
        struct stat Info {};
        if (stat(Entry.path().c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) continue;
        LiveNames[Info.st_ino].push_back(Entry.path().filename().string());
    }
    std::set<uint64_t> Inodes;
    for (const auto& Each : SyncedNames) Inodes.insert(Each.first);
    for (const auto& Each : LiveNames) Inodes.insert(Each.first);
    std::mt19937 Random(Seed);
    // Name -> (the bytes, whether the name is the file's name now).
    std::map<std::string, std::pair<std::string, bool>> Built;
    for (const uint64_t Inode : Inodes) {
        const bool LiveName = Mixed && Random() % 2 == 0;
        const bool LiveBytes = Mixed && Random() % 2 == 0;
        const std::vector<std::string>& Names = LiveName ? LiveNames[Inode] : SyncedNames[Inode];
        if (Names.empty()) continue;
        std::string Bytes;
        if (LiveBytes && !LiveNames[Inode].empty())
            Bytes = ReadWhole(Durable.Folder + LiveNames[Inode].front());
        else if (fs::exists(Durable.SyncedBytesPath(Inode)))
            Bytes = ReadWhole(Durable.SyncedBytesPath(Inode));
        for (const std::string& Name : Names) {
            auto It = Built.find(Name);
            if (It != Built.end() && It->second.second) continue;
            Built[Name] = {Bytes, LiveName};
        }
    }
    for (const auto& [Name, Made] : Built) WriteWhole(Into + Name, Made.first);
}

// The rounds: Chosen, or more when BVX_POWER_LOSS_ROUNDS asks for more.
int32_t PowerLossRounds(int32_t Chosen) {
    const char* Asked = std::getenv("BVX_POWER_LOSS_ROUNDS");
    const int32_t N = Asked ? std::atoi(Asked) : 0;
    return std::max(N, Chosen);
}

// The kill points of a normal run, in hundredths of a whole run's points.
constexpr int32_t kChosenKills[] = {9, 27, 48, 71, 93};
constexpr int32_t kChosenRounds = static_cast<int32_t>(std::size(kChosenKills));

class PowerLoss : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            TSqlSession S(Template.Path);
            S.CreateDatabase("Shop", "Shop");
            S.Use("Shop");
            S.Run(
                "CREATE TABLE T (Id INTEGER NOT NULL, Ver INTEGER NOT NULL, Doc BLOB, "
                "CONSTRAINT TKey PRIMARY KEY (Id))");
            S.Start();
            for (int32_t Id = 1; Id <= kRows; ++Id) InsertDoc(S, Id);
            S.Database->Commit(true, false);
        }
        // How many kill points a whole run has.
        Prepare();
        auto Engine = std::make_unique<TPowerEngine>(Durable());
        Engine->AfterConstruction();
        TPowerEngine& Own = *Engine;
        TSqlSession S(Folder.Path, std::move(Engine));
        S.Use("Shop");
        Own.Files().Arm(INT_MAX);
        Work(S, [](int32_t) {});
        Points = Own.Files().Writes;
    }

    TDurable Durable() const { return {Folder.Path + "Shop/", Shadow.Path}; }
    void Prepare() {
        CopyFolder(Template.Path, Folder.Path);
        Durable().NoteAll();
    }

    // The table in the folder Path holds the committed transactions or one
    // more, every BLOB whole, and VERIFY finds nothing; REPAIR first where
    // the table refuses to open with an error that asks for it.
    void Check(const std::string& Path, int32_t Committed, int32_t& Refused) {
        TSqlSession Reader(Path);
        std::vector<std::string> Findings;
        Reader.Session->OnLogMessage = [&](const std::string& Text) {
            if (Text.find("Verification error") != std::string::npos) Findings.push_back(Text);
        };
        Reader.Use("Shop");
        const TSqlError Opening = SqlErrorOf([&] { Reader.Number("SELECT COUNT(*) FROM T"); });
        if (Opening.Code != 0) {
            EXPECT_EQ(Opening.Code, 100) << Opening.Message;
            ++Refused;
            const TSqlError Repair = SqlErrorOf([&] { Reader.Run("REPAIR TABLE T"); });
            ASSERT_EQ(Repair.Code, 0) << Repair.Message;
        }
        TSqlRows Rows;
        const TSqlError Reading =
            SqlErrorOf([&] { Rows = Reader.Query("SELECT Id, Ver, Doc FROM T ORDER BY Id"); });
        ASSERT_EQ(Reading.Code, 0) << Reading.Message;
        ASSERT_EQ(Rows.size(), static_cast<size_t>(kRows));
        int32_t Updated = 0;
        for (int32_t Id = 1; Id <= kRows; ++Id) {
            const std::vector<std::string>& Row = Rows[static_cast<size_t>(Id - 1)];
            ASSERT_EQ(Row[0], std::to_string(Id));
            const std::string Doc = DocOf(Id);
            EXPECT_EQ(Row[2], BytesToHexText(TBVXBytes(Doc.begin(), Doc.end()))) << Id;
            if (Row[1] == "2") {
                EXPECT_EQ(Updated, Id - 1) << "transaction " << Id << " without those before";
                Updated = Id;
            }
        }
        EXPECT_TRUE(Updated == Committed || Updated == Committed + 1)
            << Updated << " transactions found, " << Committed << " committed";
        Findings.clear();
        const TSqlError Verify = SqlErrorOf([&] { Reader.Run("VERIFY TABLE T"); });
        EXPECT_EQ(Verify.Code, 0) << Verify.Message;
        EXPECT_EQ(Findings, std::vector<std::string>{});
    }

    TNamedTempFolder Template{"bvxpowerT"};
    TNamedTempFolder Folder{"bvxpower"};
    TNamedTempFolder Shadow{"bvxpowerS"};
    TNamedTempFolder Rebuilt{"bvxpowerR"};
    int32_t Points = 0;
};

TEST_F(PowerLoss, ARebuiltTableKeepsEveryCommittedTransactionAfterAPowerLoss) {
    ASSERT_GT(Points, 20);
    int32_t Refused = 0;
    for (int32_t Round = 0; Round < PowerLossRounds(kChosenRounds); ++Round) {
        SCOPED_TRACE(Round);
        Prepare();
        const int32_t KillAt = KillPoint(
            Round, kChosenRounds, [&](int32_t R) { return 1 + Points * kChosenKills[R] / 100; },
            Points);
        SCOPED_TRACE(KillAt);
        const TKilledWriter Writer = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                auto Engine = std::make_unique<TPowerEngine>(Durable());
                Engine->AfterConstruction();
                TPowerEngine& Own = *Engine;
                TSqlSession S(Folder.Path, std::move(Engine));
                S.Use("Shop");
                Own.Files().Arm(KillAt);
                Work(S, Done);
            },
            1000000, 0);
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the writer ended with " << Writer.Status;
        const int32_t Committed = std::max(Writer.LastDone, 0);
        SCOPED_TRACE(Committed);
        for (const bool Mixed : {false, true}) {
            SCOPED_TRACE(Mixed ? "mixed" : "strict");
            CopyFolder(Folder.Path, Rebuilt.Path);
            BuildAfterPowerLoss(Durable(), Rebuilt.Path + "Shop/", Mixed,
                                static_cast<uint32_t>(Round));
            Check(Rebuilt.Path, Committed, Refused);
        }
    }
    RecordProperty("RefusedRounds", Refused);
}

// An unflushed commit puts its journal in place without a flush; the power
// goes before any table write of the commit reaches the disk, and the
// journal's name survives it without its bytes (a torn journal: empty, or
// with the bytes it had at its last flush, which it never had). The
// database opens, the commit is not there, and the table verifies clean.
TEST_F(PowerLoss, ATornJournalOfAnUnflushedCommitDoesNotKeepTheDatabaseShut) {
    Prepare();
    const TKilledWriter Writer = RunAndKillWriter(
        [&](const std::function<void(int32_t)>&) {
            auto Engine = std::make_unique<TPowerEngine>(Durable());
            Engine->AfterConstruction();
            TPowerEngine& Own = *Engine;
            TSqlSession S(Folder.Path, std::move(Engine));
            S.Use("Shop");
            S.Start();
            S.Run("UPDATE T SET Ver = 2 WHERE Id = ?", {1});
            // The commit dies at its first table write, its journal in place.
            Own.Files().Arm(1);
            S.Database->Commit(false, false);
        },
        1000000, 0);
    ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the writer ended with " << Writer.Status;
    const std::string Journal = "BVXDatabase.BVXJnl";
    ASSERT_TRUE(fs::exists(Durable().Folder + Journal));
    CopyFolder(Folder.Path, Rebuilt.Path);
    BuildAfterPowerLoss(Durable(), Rebuilt.Path + "Shop/", false, 0);
    // The journal's name reached the disk, its bytes did not.
    struct stat Info {};
    ASSERT_EQ(stat((Durable().Folder + Journal).c_str(), &Info), 0);
    const std::string Synced = Durable().SyncedBytesPath(static_cast<uint64_t>(Info.st_ino));
    WriteWhole(Rebuilt.Path + "Shop/" + Journal, fs::exists(Synced) ? ReadWhole(Synced) : "");
    int32_t Refused = 0;
    Check(Rebuilt.Path, 0, Refused);
    EXPECT_EQ(Refused, 0) << "no table carried the commit's mark";
    EXPECT_FALSE(fs::exists(Rebuilt.Path + "Shop/" + Journal));
}

}  // namespace
}  // namespace powerloss_test
}  // namespace dbengine::testing
