// A writer process killed at random points while it rewrites BLOB values:
// the file it leaves holds every value as of its last completed write, or is
// refused as needing repair, after which a repairing verification opens it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dbengine/catalog/privileges.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/tests/blob_memory_source.h"
#include "dbengine/storage/tests/storage_fixture.h"

namespace dbengine {
namespace blobcrash_test {
namespace {

using testing::kBlockSize;

constexpr int32_t kChains = 4;

// The value of chain I as written by step Step (row version 2 + Step): its
// size moves around multiples of the block payloads, shrinking and growing.
int32_t VersionOf(int32_t Step) {
    return 2 + Step;
}
int32_t ChainOf(int32_t Step) {
    return Step % kChains;
}
std::string Content(int32_t Chain, int32_t Version) {
    const int32_t Size = ((Version * 7 + Chain * 3) % 9) * 50 + Version % 5;
    std::string S(Size, '\0');
    for (int32_t i = 0; i < Size; ++i) S[i] = static_cast<char>(Version * 31 + Chain + i);
    return S;
}

class BlobFileCrash : public testing::StorageTest {
  public:
    BlobFileCrash() { Table.BlobBlockSize = kBlockSize; }

    std::unique_ptr<TBVXBlobManager> NewFile() {
        auto File = std::make_unique<TBVXBlobManager>(Manager.get());
        File->InitHeader();
        return File;
    }
    std::string FileName() const { return Folder.Path + "Orders.BVXBlb"; }

    // Writes one value to each chain (version 1) and notes their first blocks.
    void Prepare() {
        std::filesystem::remove(FileName());
        FirstBlocks.clear();
        auto File = NewFile();
        File->Open();
        for (int32_t C = 0; C < kChains; ++C) {
            TBVXMemoryStream Stream;
            const std::string V = Content(C, 1);
            Stream.Write(V.data(), static_cast<int32_t>(V.size()));
            int32_t First = 0;
            File->WriteBlob(1, First, Stream);
            File->WriteHeader(true);
            FirstBlocks.push_back(First);
        }
        File->Close();
    }

    // The value of chain C read with RowVersion, or the error raised.
    testing::TRaised ReadValue(TBVXBlobManager& File, int32_t C, int32_t RowVersion,
                               std::string& Value) {
        TBVXMemoryStream Stream;
        const testing::TRaised R =
            testing::RaisedBy([&] { File.ReadBlob(RowVersion, FirstBlocks[C], Stream); });
        Value.assign(reinterpret_cast<const char*>(Stream.Memory), Stream.Size());
        return R;
    }

    // In the child: rewrites the chains in turn, each write made durable and
    // then reported as its step number on Report; never returns.
    // Writes the values step by step, reporting each completed write.
    void WriteUntilKilled(const std::function<void(int32_t)>& Done) {
        auto File = NewFile();
        File->Open();
        for (int32_t Step = 0; Step < 100000; ++Step) {
            const int32_t C = ChainOf(Step);
            TBVXMemoryStream Stream;
            const std::string V = Content(C, VersionOf(Step));
            Stream.Write(V.data(), static_cast<int32_t>(V.size()));
            int32_t First = FirstBlocks[C];
            File->WriteBlob(VersionOf(Step), First, Stream);
            File->WriteHeader(true);
            Done(Step);
        }
    }

    std::vector<int32_t> FirstBlocks;  // of the chains, as Prepare leaves them
};

TEST_F(BlobFileCrash, KilledWriterLeavesValuesAsOfTheLastCompletedWriteOrAsksForRepair) {
    int32_t Refused = 0;
    for (uint32_t Round = 0; Round < 16; ++Round) {
        SCOPED_TRACE(Round);
        Prepare();
        std::mt19937 Random(Round);
        // Let the writer complete a few writes, then kill it somewhere.
        const int32_t Wait = 1 + static_cast<int32_t>(Random() % 24);
        const useconds_t Delay = Random() % 3000;
        const testing::TKilledWriter Writer = testing::RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) { WriteUntilKilled(Done); }, Wait, Delay);
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the writer ended with " << Writer.Status;
        const int32_t LastDone = Writer.LastDone;

        // The write under way when the writer died may or may not have completed.
        const int32_t InFlight = LastDone + 1;
        bool Repaired = false;
        auto File = NewFile();
        const testing::TRaised Opening = testing::RaisedBy([&] { File->Open(); });
        if (Opening.Code != 0) {
            EXPECT_EQ(Opening, (testing::TRaised{100,
                                                 "There is an error in the metadata for the table "
                                                 "Orders (A write operation did not complete and "
                                                 "a repair is required)"}));
            ++Refused;
            File = NewFile();
            Table.ObjectState |= BVX_STATE_REPAIRING;
            File->Open();
            EXPECT_TRUE(File->Verify(Repaired, true));
            EXPECT_TRUE(Repaired);
            File->WriteHeader(true);
            File->Close();
            Table.ObjectState &= ~BVX_STATE_REPAIRING;
            File = NewFile();
            ASSERT_EQ(testing::RaisedBy([&] { File->Open(); }),
                      (testing::TRaised{0, "(no error)"}));
        }
        for (int32_t C = 0; C < kChains; ++C) {
            SCOPED_TRACE(C);
            int32_t Done = 1;
            for (int32_t S = 0; S <= LastDone; ++S)
                if (ChainOf(S) == C) Done = VersionOf(S);
            std::string Value;
            const testing::TRaised Reading = ReadValue(*File, C, Done, Value);
            if (Reading.Code == 0 && Value == Content(C, Done)) continue;
            if (ChainOf(InFlight) == C) {
                // The write under way completed without being reported; after a
                // repair it may be torn instead.
                const testing::TRaised Newer = ReadValue(*File, C, VersionOf(InFlight), Value);
                if (Opening.Code == 0) {
                    EXPECT_EQ(Newer, (testing::TRaised{0, "(no error)"}));
                    EXPECT_EQ(Value, Content(C, VersionOf(InFlight)));
                }
                continue;
            }
            ADD_FAILURE() << "chain " << C << " version " << Done << ": " << Reading.Message;
        }
    }
    // Not a requirement of any one round; recorded so that a run shows both paths.
    RecordProperty("RefusedRounds", Refused);
}

}  // namespace
}  // namespace blobcrash_test
}  // namespace dbengine
