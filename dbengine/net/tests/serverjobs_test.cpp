// The server's scheduled jobs with the job clock replaced: a due job runs on
// a thread and session of its own as its run-as user, one that cannot be
// prepared is logged and not started again, the job category filters and
// ServerRunJobs off starts nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/net/serverengine.h"
#include "dbengine/net/tests/server_test_client.h"

namespace dbengine {
namespace serverjobs_test {
namespace {

using server_test::TServerWorld;

// 2026-06-01 01:30, inside the jobs' window.
int64_t JobTime() {
    int32_t Day = 0;
    if (!EncodeDayNumber(2026, 6, 1, false, Day)) return 0;
    return static_cast<int64_t>(Day) * 86400000 + 90 * 60000;
}

void DefineJobs(const std::string& Folder) {
    testing::TSqlSession Admin(Folder);
    Admin.Use("Configuration");
    const std::string Window =
        " FROM DATE '2026-01-01' TO DATE '2026-12-31' DAILY BETWEEN TIME '01:00:00' AND TIME "
        "'02:00:00' ";
    Admin.Run("CREATE JOB Nightly RUN AS Administrator" + Window +
              "CATEGORY 'night' BEGIN SET STATUS MESSAGE TO 'ran'; END DESCRIPTION 'every night'");
    // Its run-as user is no administrator: the job cannot be prepared.
    Admin.Run("CREATE JOB Broken RUN AS Reader" + Window + "CATEGORY 'night' BEGIN END");
    Admin.Run("CREATE JOB Daytime RUN AS Administrator" + Window + "CATEGORY 'day' BEGIN END");
}

struct TLogRow {
    std::string Function;
    std::string User;
    std::string SessionName;
    std::string Description;
};

std::vector<TLogRow> Log(const std::string& Folder) {
    testing::TSqlSession Reader(Folder);
    Reader.Use("Configuration");
    std::vector<TLogRow> Rows;
    for (const auto& Row :
         Reader.Query("SELECT Function, User, SessionName, Description FROM LogEvents"))
        Rows.push_back({Row[0], Row[1], Row[2], Row[3]});
    return Rows;
}

int64_t LastRun(const std::string& Folder, const std::string& Job) {
    testing::TSqlSession Reader(Folder);
    return Reader.Session->Config->Jobs->FindJob(Job, true)->LastRun;
}

class ServerJobs : public ::testing::Test {
  protected:
    void SetUp() override { SetJobClock(&JobTime); }
    void TearDown() override { SetJobClock(nullptr); }
};

TEST_F(ServerJobs, DueJobsOfTheCategoryRunOnceAndAFailedOneStaysStopped) {
    TServerWorld World([](TBVXServerEngineManager& E) {
        DefineJobs(E.Settings->ConfigPath());
        E.ServerJobCategory = "NIGHT";
    });
    const std::string& Folder = World.Folder.Path;
    World.Engine->RunDueJobs();
    World.Engine->WaitForJobs();
    EXPECT_GT(LastRun(Folder, "Nightly"), 0);
    EXPECT_EQ(LastRun(Folder, "Daytime"), 0);
    TBVXJobs& Jobs = *World.Engine->JobManagerSession->Config->Jobs;
    EXPECT_TRUE(Jobs.FindJob("Broken", true)->FailedToPrepare);
    EXPECT_FALSE(Jobs.FindJob("Broken", true)->Running);
    EXPECT_FALSE(Jobs.FindJob("Nightly", true)->FailedToPrepare);
    EXPECT_FALSE(Jobs.FindJob("Nightly", true)->Running);

    const auto Count = [](const std::vector<TLogRow>& Rows, const std::string& Function,
                          const std::string& Session) {
        return std::count_if(Rows.begin(), Rows.end(), [&](const TLogRow& R) {
            return R.Function == Function && R.SessionName == Session;
        });
    };
    std::vector<TLogRow> Rows = Log(Folder);
    EXPECT_EQ(Count(Rows, "Prepare Job", "Broken"), 1);
    const auto Ran = std::find_if(Rows.begin(), Rows.end(), [](const TLogRow& R) {
        return R.Function == "Execute Job" && R.SessionName == "Nightly";
    });
    ASSERT_NE(Ran, Rows.end());
    EXPECT_EQ(Ran->User, "Administrator");
    EXPECT_EQ(Ran->Description, "Job: Nightly Description: every night");

    // The next round leaves the failed job, and the daily one, which has
    // run today (its last run is stored), alone.
    World.Engine->RunDueJobs();
    World.Engine->WaitForJobs();
    Rows = Log(Folder);
    EXPECT_EQ(Count(Rows, "Prepare Job", "Broken"), 1);
    EXPECT_EQ(Count(Rows, "Execute Job", "Nightly"), 1);
    EXPECT_EQ(Count(Rows, "Execute Job", "Daytime"), 0);
}

TEST_F(ServerJobs, WithoutRunJobsNothingStarts) {
    TServerWorld World([](TBVXServerEngineManager& E) {
        DefineJobs(E.Settings->ConfigPath());
        E.ServerRunJobs = false;
    });
    World.Engine->RunDueJobs();
    World.Engine->WaitForJobs();
    EXPECT_EQ(LastRun(World.Folder.Path, "Nightly"), 0);
    EXPECT_EQ(LastRun(World.Folder.Path, "Daytime"), 0);
}

}  // namespace
}  // namespace serverjobs_test
}  // namespace dbengine
