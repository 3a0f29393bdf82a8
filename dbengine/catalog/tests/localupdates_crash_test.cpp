// A process killed in the middle of SAVE UPDATES or LOAD UPDATES. Killed
// while saving, the update file it leaves is refused or applies nothing, or
// is complete; as long as it is not complete, the source's logs still hold
// every change, so a later file brings the copy level with the source.
// Killed while loading before the commit, the copy's tables are as before.
// A normal run kills at a few random points; BVX_UPDATES_CRASH_ROUNDS asks
// for more rounds. A save is also killed before each chosen write, rename or
// delete of its files: every one of its end (the logs emptied, the file's
// final header) and some of its entries.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tests/update_world.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/tests/killing_files.h"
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

// Disk files whose chosen write, rename or delete (counted as the killing
// files count) fails as on a full disk, the process going on.
class TFailingFiles : public TSwapKillingFiles {
  public:
    void BeforeWrite(const std::string& Name) override {
        if (KillAt == 0 || Name.find(".BVXLck") != std::string::npos ||
            Name.find(".BVXCat") != std::string::npos)
            return;
        if (++Writes == KillAt) throw std::runtime_error("No space left on the device");
    }
};

// An engine whose disk files are Files: killing ones that end the process
// before a chosen write, rename or delete (of any file but the lock and
// catalog files), or failing ones.
template <class Files>
class TFilesEngine : public TBVXEngineManager {
  public:
    std::unique_ptr<TBVXFileManager> CreateOSFileManager() override {
        return std::make_unique<Files>();
    }
    TKillingFileManager& Counted() { return static_cast<TKillingFileManager&>(*OSFileManager); }
};
using TKillingEngine = TFilesEngine<TSwapKillingFiles>;
using TFailingEngine = TFilesEngine<TFailingFiles>;

// The world in Folder over an engine of Files; Engine is set to it.
template <class Files>
std::unique_ptr<TUpdateWorld> WorldOver(const std::string& Folder, TFilesEngine<Files>*& Engine) {
    auto Made = std::make_unique<TFilesEngine<Files>>();
    Made->AfterConstruction();
    Engine = Made.get();
    return std::make_unique<TUpdateWorld>(Folder, std::move(Made));
}

void SaveKilled(TUpdateWorld& W) {
    W.On("Source").SaveUpdates("killed", "Transfer", {}, "", 6, false);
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

    // A save run to its end in Folder counts the writes, renames and deletes
    // of its files until its last entry was saved (EntriesSaved) and in all.
    void CountSaveWrites(int32_t& EntriesSaved, int32_t& AllWrites) {
        CopyTemplate();
        TKillingEngine* Engine = nullptr;
        std::unique_ptr<TUpdateWorld> W = WorldOver(Folder.Path, Engine);
        W->Use("Source");
        W->S->Session->SetProgressTimeInterval(0);
        W->S->Session->OnProgress = [&](int32_t, bool& Continue) {
            EntriesSaved = Engine->Counted().Writes;
            Continue = true;
        };
        Engine->Counted().Arm(INT_MAX);
        SaveKilled(*W);
        AllWrites = Engine->Counted().Writes;
        Engine->Counted().Arm(0);
        std::cout << EntriesSaved << " writes save the entries, " << AllWrites - EntriesSaved
                  << " end the save\n";
    }

    // After a save killed in Folder: the file it left is refused or applies
    // nothing to the copy, or is complete; unless complete, every change is
    // still logged in the source, and a complete file leaves the logs empty:
    // a later file brings the copy level, each entry applied once. A source
    // table that refuses to open fails the check.
    void ExpectRefusedEmptyOrComplete() {
        const TSqlError Error = SqlErrorOf([this] { CheckAfterKilledSave(); });
        EXPECT_EQ(Error.Code, 0) << Error.Message;
    }
    void CheckAfterKilledSave() {
        TUpdateWorld W(Folder.Path);
        const TSqlRows Source = W.Contents("Source");
        const TSqlRows Before = W.Contents("Copy");
        if (W.HasUpdate("killed")) {
            const TSqlError Error =
                SqlErrorOf([&] { W.On("Copy").LoadUpdates("killed", "Transfer", {}, false); });
            const TSqlRows After = W.Contents("Copy");
            if (Error.Code != 0) {
                EXPECT_EQ(Error.Code, 1305) << Error.Message;
                EXPECT_EQ(After, Before);
            } else {
                EXPECT_TRUE(After == Source || After == Before) << "a file applied in part";
            }
        }
        // Everything not in a complete file is still in the logs, and only that.
        ASSERT_TRUE(W.On("Source").SaveUpdates("rest", "Transfer", {}, "", 6, false));
        ASSERT_TRUE(W.On("Copy").LoadUpdates("rest", "Transfer", {}, false));
        EXPECT_EQ(W.Contents("Copy"), Source);
    }

    TNamedTempFolder Template{"bvxupdcrashT"};
    TNamedTempFolder Folder{"bvxupdcrash"};
};

TEST_F(UpdatesCrash, AKilledSaveLeavesAFileThatIsRefusedAppliesNothingOrIsComplete) {
    std::mt19937 Random(20261213);
    for (int32_t Round = 0; Round < CrashRounds(); ++Round) {
        SCOPED_TRACE(Round);
        CopyTemplate();
        const TKilledWriter Killed = KillWhile(Random, SaveKilled);
        SCOPED_TRACE(Killed.LastDone);
        ExpectRefusedEmptyOrComplete();
        if (HasFatalFailure()) return;
    }
}

TEST_F(UpdatesCrash, ASaveKilledAtAnyWriteOfItsEndLeavesTheFileCompleteOrTheLogsWhole) {
    int32_t EntriesSaved = 0;
    int32_t AllWrites = 0;
    CountSaveWrites(EntriesSaved, AllWrites);
    ASSERT_GT(AllWrites, EntriesSaved);
    // Every write of the end, and every tenth of the entries' writes.
    std::vector<int32_t> KillAt;
    for (int32_t At = 1; At <= EntriesSaved; At += std::max(EntriesSaved / 10, 1))
        KillAt.push_back(At);
    for (int32_t At = EntriesSaved + 1; At <= AllWrites; ++At) KillAt.push_back(At);
    for (const int32_t At : KillAt) {
        SCOPED_TRACE(At);
        CopyTemplate();
        const TKilledWriter Killed = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                TKillingEngine* Engine = nullptr;
                std::unique_ptr<TUpdateWorld> W = WorldOver(Folder.Path, Engine);
                W->Use("Source");
                Engine->Counted().Arm(At);
                SaveKilled(*W);
                Engine->Counted().Arm(0);
                Done(1);
            },
            1, 0);
        EXPECT_EQ(Killed.LastDone, -1) << "the save ran past its write " << At;
        // Killed anywhere, the last step (between the file's final header
        // and the removal of the logs' journal) included, the save leaves
        // the entries in the file or in the logs, not in both.
        ExpectRefusedEmptyOrComplete();
        if (HasFatalFailure()) return;
    }
}

TEST_F(UpdatesCrash, ASaveFailingAtAnyWriteOfItsEndKeepsNoFileAndTheLogsWhole) {
    int32_t EntriesSaved = 0;
    int32_t AllWrites = 0;
    CountSaveWrites(EntriesSaved, AllWrites);
    ASSERT_GT(AllWrites, EntriesSaved);
    for (int32_t At = EntriesSaved + 1; At <= AllWrites; ++At) {
        SCOPED_TRACE(At);
        CopyTemplate();
        bool Failed = false;
        {
            TFailingEngine* Engine = nullptr;
            std::unique_ptr<TUpdateWorld> W = WorldOver(Folder.Path, Engine);
            W->Use("Source");
            Engine->Counted().Arm(At);
            try {
                SaveKilled(*W);
            } catch (const std::exception&) {
                Failed = true;
            }
            Engine->Counted().Arm(0);
            EXPECT_TRUE(Failed);
            // The session goes on with the logs as they were, and logs its
            // next change after them.
            if (At < AllWrites) {
                const TSqlError Error = SqlErrorOf(
                    [&] { W->Run("Source", "INSERT INTO Parts VALUES (?, 'late', 1)", {9000}); });
                EXPECT_EQ(Error.Code, 0) << Error.Message;
            }
        }
        // The journal's removal fails after the file is complete: the journal
        // left names the complete file, so the logs stay empty when the
        // database next opens.
        if (At < AllWrites) {
            EXPECT_FALSE(std::filesystem::exists(Folder.Path + "Store/killed.BVXUpd"));
        }
        ExpectRefusedEmptyOrComplete();
        if (HasFatalFailure()) return;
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
