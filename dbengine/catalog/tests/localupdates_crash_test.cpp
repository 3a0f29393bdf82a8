// A process killed in the middle of SAVE UPDATES or LOAD UPDATES. Killed
// while saving, the update file it leaves is refused or applies nothing, or
// is complete; as long as it is not complete, the source's logs still hold
// every change, so a later file brings the copy level with the source.
// Killed while loading before the commit, the copy's tables are as before.
// A normal run kills at a few random points; BVX_UPDATES_CRASH_ROUNDS asks
// for more rounds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tests/update_world.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace localupdates_crash_test {
namespace {

constexpr int32_t kNewParts = 150;
constexpr int32_t kChangedParts = 60;
constexpr int32_t kNewOrders = 90;
// One published-updates entry per change.
constexpr int32_t kEntries = kNewParts + kChangedParts + kNewOrders;

int32_t CrashRounds() {
    const char* Text = std::getenv("BVX_UPDATES_CRASH_ROUNDS");
    const int32_t Asked = Text ? std::atoi(Text) : 0;
    return Asked > 0 ? Asked : 3;
}

class UpdatesCrash : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Template.Path.empty());
        TUpdateWorld W(Template.Path);
        W.Build();
        W.On("Source").PublishDatabase({}, 0);
        W.Use("Source");
        TSqlSession& S = *W.S;
        S.Start();
        for (int32_t Id = 100; Id < 100 + kNewParts; ++Id)
            S.Run("INSERT INTO Parts VALUES (?, 'batch', ?)", {Id, Id});
        for (int32_t Id = 100; Id < 100 + kChangedParts; ++Id)
            S.Run("UPDATE Parts SET Stock = ? WHERE ID = ?", {Id * 2, Id});
        for (int32_t Id = 10; Id < 10 + kNewOrders; ++Id)
            S.Run("INSERT INTO Orders VALUES (?, ?, ?)", {Id, 100 + Id % kNewParts, Id});
        S.Commit();
    }

    // The template again in Folder.
    void CopyTemplate() {
        std::filesystem::remove_all(Folder.Path);
        std::filesystem::create_directories(Folder.Path);
        std::filesystem::copy(Template.Path, Folder.Path,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    // Runs Work in a child on Folder's world, each progress step reported,
    // killed after a random number of steps and a random delay.
    TKilledWriter KillWhile(std::mt19937& Random, const std::function<void(TUpdateWorld&)>& Work) {
        std::uniform_int_distribution<int32_t> Steps(1, kEntries + 1);
        std::uniform_int_distribution<int32_t> Delay(0, 3000);
        const int32_t StepsFirst = Steps(Random);
        const auto Wait = static_cast<useconds_t>(Delay(Random));
        return RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                TUpdateWorld W(Folder.Path);
                W.S->Session->SetProgressTimeInterval(0);
                int32_t Step = 0;
                W.S->Session->OnProgress = [&](int32_t, bool& Continue) {
                    Done(++Step);
                    Continue = true;
                };
                Done(0);
                Work(W);
                Done(1000000);
            },
            StepsFirst, Wait);
    }

    TNamedTempFolder Template{"bvxupdcrashT"};
    TNamedTempFolder Folder{"bvxupdcrash"};
};

TEST_F(UpdatesCrash, AKilledSaveLeavesAFileThatIsRefusedAppliesNothingOrIsComplete) {
    std::mt19937 Random(20261213);
    for (int32_t Round = 0; Round < CrashRounds(); ++Round) {
        SCOPED_TRACE(Round);
        CopyTemplate();
        const TKilledWriter Killed = KillWhile(Random, [](TUpdateWorld& W) {
            W.On("Source").SaveUpdates("killed", "Transfer", {}, "", 6, false);
        });
        SCOPED_TRACE(Killed.LastDone);
        TUpdateWorld W(Folder.Path);
        const TSqlRows Source = W.Contents("Source");
        const TSqlRows Before = W.Contents("Copy");
        bool Complete = false;
        if (W.HasUpdate("killed")) {
            const TSqlError Error =
                SqlErrorOf([&] { W.On("Copy").LoadUpdates("killed", "Transfer", {}, false); });
            const TSqlRows After = W.Contents("Copy");
            if (Error.Code != 0) {
                EXPECT_EQ(Error.Code, 1305) << Error.Message;
                EXPECT_EQ(After, Before);
            } else {
                Complete = After == Source;
                EXPECT_TRUE(Complete || After == Before) << "a file applied in part";
            }
        }
        if (Complete) continue;
        // Everything not in a complete file is still in the logs.
        ASSERT_TRUE(W.On("Source").SaveUpdates("rest", "Transfer", {}, "", 6, false));
        ASSERT_TRUE(W.On("Copy").LoadUpdates("rest", "Transfer", {}, false));
        EXPECT_EQ(W.Contents("Copy"), Source);
    }
}

TEST_F(UpdatesCrash, ALoadKilledBeforeItsCommitLeavesTheTablesAsBefore) {
    std::mt19937 Random(1213);
    for (int32_t Round = 0; Round < CrashRounds(); ++Round) {
        SCOPED_TRACE(Round);
        CopyTemplate();
        TSqlRows Source;
        TSqlRows Before;
        {
            TUpdateWorld W(Folder.Path);
            ASSERT_TRUE(W.On("Source").SaveUpdates("full", "Transfer", {}, "", 6, false));
            Source = W.Contents("Source");
            Before = W.Contents("Copy");
        }
        const TKilledWriter Killed = KillWhile(Random, [](TUpdateWorld& W) {
            W.On("Copy").LoadUpdates("full", "Transfer", {}, false);
        });
        SCOPED_TRACE(Killed.LastDone);
        TUpdateWorld W(Folder.Path);
        if (Killed.LastDone < kEntries) {
            // Every entry applied reports a step before the commit.
            EXPECT_EQ(W.Contents("Copy"), Before);
            ASSERT_TRUE(W.On("Copy").LoadUpdates("full", "Transfer", {}, false));
            EXPECT_EQ(W.Contents("Copy"), Source);
            continue;
        }
        // Killed in or after the commit: the whole file or none of it, or a
        // table that its interrupted write leaves asking for repair.
        const TSqlError Error = SqlErrorOf([&] {
            const TSqlRows After = W.Contents("Copy");
            EXPECT_TRUE(After == Before || After == Source);
        });
        if (Error.Code != 0) {
            EXPECT_EQ(Error.Code, 100) << Error.Message;
        }
    }
}

}  // namespace
}  // namespace localupdates_crash_test
}  // namespace dbengine::testing
