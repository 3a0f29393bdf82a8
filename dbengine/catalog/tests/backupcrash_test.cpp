// A BACKUP killed at a random point: a restore from whatever file it left
// refuses it with 1301 or brings back exactly what the database holds, and
// the database stays as it was. BVX_BACKUP_CRASH_ROUNDS asks for more rounds
// than the few of a normal run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "tests/support/dbengine_backup_world.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace backupcrash_test {
namespace {

int32_t BackupCrashRounds() {
    const char* Asked = std::getenv("BVX_BACKUP_CRASH_ROUNDS");
    const int32_t N = Asked ? std::atoi(Asked) : 0;
    return N > 4 ? N : 4;
}

TEST(BackupCrash, AKilledBackupLeavesAFileThatRestoreRefusesOrThatChangesNothing) {
    TBackupWorld W(2000);
    const std::map<std::string, TSqlRows> Rows = W.Rows();
    const std::map<std::string, std::string> Files = TableFilesOf(W.SalesFolder);
    const std::string Config = W.Root.Path;
    int32_t Refused = 0;
    int32_t Missing = 0;
    for (int32_t Round = 0; Round < BackupCrashRounds(); ++Round) {
        SCOPED_TRACE(Round);
        std::filesystem::remove(W.BackupFile("crash"));
        std::mt19937 Random(static_cast<uint32_t>(Round) * 7919u + 1u);
        const int32_t Steps = static_cast<int32_t>(Random() % 12);
        const useconds_t Delay = static_cast<useconds_t>(Random() % 3000);
        const bool WithCatalog = Round % 2 == 1;
        const TKilledWriter Writer = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                TSqlSession Child(Config);
                Child.Session->SetProgressTimeInterval(0);
                int32_t Step = 0;
                Child.Session->OnProgress = [&](int32_t, bool& Continue) {
                    Continue = true;
                    Done(++Step);
                };
                Child.Use("Sales");
                auto& D = static_cast<TBVXLocalDatabaseManager&>(*Child.Database);
                // A backup that ends before the kill goes round again.
                for (;;)
                    D.BackupDatabase("crash", "Backups", {}, "", Random() % 2 ? 6 : 0, WithCatalog,
                                     false, true);
            },
            Steps, Delay);
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << Writer.Status;
        if (!std::filesystem::exists(W.BackupFile("crash"))) {
            ++Missing;
            continue;
        }
        const TSqlError Error = SqlErrorOf([&] { W.Restore("Sales", "crash", {}, WithCatalog); });
        if (Error.Code != 0) {
            EXPECT_EQ(Error.Code, 1301) << Error.Message;
            ++Refused;
        }
        EXPECT_TRUE(TableFilesOf(W.SalesFolder) == Files);
        EXPECT_EQ(W.Rows(), Rows);
    }
    RecordProperty("RefusedRounds", Refused);
    RecordProperty("NoFileRounds", Missing);
}

}  // namespace
}  // namespace backupcrash_test
}  // namespace dbengine::testing
