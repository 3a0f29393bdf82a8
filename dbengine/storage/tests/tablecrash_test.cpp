// A writer process killed at a point of its writes while each of its writes
// changes a row and the BLOB it goes with: the table it leaves is as before
// the write under way, as after it, or refused as needing repair (and opened
// when repairing); never a row without its BLOB. A normal run kills the
// writer before each of its first file writes in turn; BVX_TABLE_CRASH_ROUNDS
// asks for more rounds, the further ones at random writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dbengine/foundation/diskfiles.h"
#include "dbengine/storage/tests/killing_files.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "dbengine/storage/tests/table_fixture.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace tablecrash_test {
namespace {

// The Amount (and BLOB version) that write Step gives the row.
int32_t VersionOf(int32_t Step) {
    return 2 + Step;
}
// The BLOB that goes with Amount: its size moves around the block payloads.
std::string Content(int32_t Version) {
    const int32_t Size = ((Version * 7) % 9) * 200 + Version % 5;
    std::string S(Size, '\0');
    for (int32_t i = 0; i < Size; ++i) S[i] = static_cast<char>(Version * 31 + i);
    return S;
}

// The rounds of a normal run: each kills before one of the first writes.
constexpr int32_t kChosenRounds = 14;

class TableCrash : public ::testing::Test {
  protected:
    TableCrash() : Folder("bvxcrash") {}

    // Writes the BLOB of Version into the chain at First (made when 0).
    static void WriteNotes(TBVXTableManager& M, int32_t Version, int32_t& First) {
        TBVXMemoryStream Stream;
        const std::string V = Content(Version);
        Stream.Write(V.data(), static_cast<int32_t>(V.size()));
        M.BlobManager->WriteBlob(Version, First, Stream);
    }

    // A fresh table with one row of Amount 1 and its BLOB.
    void Prepare() {
        for (const char* Ext : {".BVXTbl", ".BVXIdx", ".BVXBlb"})
            std::filesystem::remove(Folder.Path + "Orders" + Ext);
        TOtherProcess P(Folder.Path);
        TDiskTableManager& M = P.Session->Open();
        Row = InsertOrder(M, 0);
        First = 0;
        WriteRows(M, [&] {
            SetAmount(M, Row, 1);
            WriteNotes(M, 1, First);
        });
        M.Close(false, true);
    }

    // In the child: each write changes the row and its BLOB together,
    // durably, and is then reported; the process dies before its KillAt-th
    // file write.
    void WriteUntilKilled(int32_t KillAt, const std::function<void(int32_t)>& Done) {
        TKillingFileManager Files;
        TOtherProcess P(Folder.Path, &Files);
        TDiskTableManager& M = P.Session->Open();
        Files.Arm(KillAt);
        for (int32_t Step = 0; Step < 100000; ++Step) {
            int32_t Chain = First;
            WriteRows(
                M,
                [&] {
                    SetAmount(M, Row, VersionOf(Step));
                    WriteNotes(M, VersionOf(Step), Chain);
                },
                true);
            Done(Step);
        }
    }

    TNamedTempFolder Folder;
    int32_t Row = 0;
    int32_t First = 0;
};

TEST_F(TableCrash, KilledWriterLeavesTheTableBeforeOrAfterItsWriteOrAsksForRepair) {
    int32_t Refused = 0;
    for (int32_t Round = 0; Round < CrashRounds(kChosenRounds); ++Round) {
        SCOPED_TRACE(Round);
        Prepare();
        const int32_t KillAt = KillPoint(
            Round, kChosenRounds, [](int32_t R) { return R + 1; }, 60);
        // The writer ends itself; the parent only collects its reports.
        const TKilledWriter Writer = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) { WriteUntilKilled(KillAt, Done); },
            1000000, 0);
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the writer ended with " << Writer.Status;
        const int32_t Before = Writer.LastDone < 0 ? 1 : VersionOf(Writer.LastDone);
        const int32_t After = VersionOf(Writer.LastDone + 1);

        TOtherProcess P(Folder.Path);
        const TRaised Opening = RaisedBy([&] { P.Session->Open(); });
        if (Opening.Code != 0) {
            EXPECT_EQ(Opening, UnfinishedWriteRefusal());
            ++Refused;
            P.Session->Orders->ObjectState |= BVX_STATE_REPAIRING;
            EXPECT_EQ(RaisedBy([&] { P.Session->Open(); }), (TRaised{0, "(no error)"}));
            continue;
        }
        TDiskTableManager& M = P.Session->Table();
        const std::map<int32_t, int32_t> Rows = ReadOrders(M);
        ASSERT_EQ(Rows.size(), 1u);
        const int32_t Amount = Rows.begin()->second;
        EXPECT_TRUE(Amount == Before || Amount == After)
            << "amount " << Amount << ", before " << Before << ", after " << After;
        TBVXMemoryStream Stream;
        const TRaised Reading = RaisedBy([&] { M.BlobManager->ReadBlob(Amount, First, Stream); });
        EXPECT_EQ(Reading, (TRaised{0, "(no error)"}));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(Stream.Memory), Stream.Size()),
                  Content(Amount))
            << "the BLOB does not go with the row's amount " << Amount;
    }
    // Not a requirement of any one round; recorded so that a run shows both paths.
    RecordProperty("RefusedRounds", Refused);
}

}  // namespace
}  // namespace tablecrash_test
}  // namespace dbengine::testing
