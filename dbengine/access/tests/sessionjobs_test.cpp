// PREPARE JOB and EXECUTE JOB as a server's scheduler calls them on a session
// of its own: the body runs in the "Configuration" database, the run is
// logged and stored as the job's last run, and no failure is raised.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/tests/admin_world.h"
#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/logfile.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace sessionjobs_test {
namespace {

// Runs a stored job through a session used the way a scheduler's is, and judges the result by what
// that session leaves behind. The fixture creates the job in an administrator's session, then
// opens the scheduler's session over the same folder. The pointer PrepareJob returns goes on to
// ExecuteJob, and the order matters: a job not prepared ends in an error record. TJobSession
// collects status messages and log records, while a fresh administrator's session reads the stored
// last run back.
constexpr int32_t kInformation = static_cast<int32_t>(TBVXLogCategory::lcInformation);
constexpr int32_t kError = static_cast<int32_t>(TBVXLogCategory::lcError);

// One log record as the session writes it.
struct TRecord {
    int32_t Category;
    int32_t FunctionCode;
    int32_t ErrorCode;
    std::string Message;
};

// A session that keeps the records it writes to the log.
class TJobSession : public TBVXLocalSessionManager {
  public:
    // The callback captures this, so the session has to stay at the address it was built at for as
    // long as messages can arrive.
    explicit TJobSession(TBVXEngineManager* Engine) : TBVXLocalSessionManager(Engine, false) {
        OnStatusMessage = [this](const std::string& Text) { Messages.push_back(Text); };
    }
    using TBVXLocalSessionManager::LogEvent;
    // The record is kept before the base class writes its own, so a test sees the attempt even if
    // that write throws.
    void LogEvent(int32_t Category, int32_t FunctionCode, int32_t ErrorCode,
                  const std::string& Message) override {
        Records.push_back({Category, FunctionCode, ErrorCode, Message});
        TBVXLocalSessionManager::LogEvent(Category, FunctionCode, ErrorCode, Message);
    }
    bool Logged(int32_t Category, int32_t FunctionCode) const {
        return std::any_of(Records.begin(), Records.end(), [&](const TRecord& R) {
            return R.Category == Category && R.FunctionCode == FunctionCode;
        });
    }
    std::vector<TRecord> Records;
    std::vector<std::string> Messages;
};

class SessionJobs : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            TAdminSession Admin(Folder.Path, "Administrator", BVX_ADMINISTRATOR_PASSWORD);
            Admin.Run(
                "CREATE JOB Nightly RUN AS Administrator FROM DATE '2026-01-01' TO DATE "
                "'2026-12-31' DAILY BETWEEN TIME '01:00:00' AND TIME '02:00:00' BEGIN SET STATUS "
                "MESSAGE TO 'the job ran'; END DESCRIPTION 'every night'");
        }
        Engine = TBVXEngineManager::ClassType().Create();
        Session = std::make_unique<TJobSession>(Engine.get());
        Session->Settings->SetConfigPath(Folder.Path);
        Session->Open("scheduler", "Jobs", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    }
    void TearDown() override {
        if (Session) Session->Close();
    }

    // Members go in reverse order: the session before the engine it was built from, and both
    // before the folder they work in.
    TNamedTempFolder Folder{"bvxjobs"};
    std::unique_ptr<TBVXEngineManager> Engine;
    std::unique_ptr<TJobSession> Session;
};

TEST_F(SessionJobs, APreparedJobRunsLogsAndStoresItsLastRun) {
    const int64_t Before = CurrentTimestampValue(false);
    // The name is given in lower case, yet the job created as Nightly is found.
    TBVXJob* Job = Session->PrepareJob("nightly");
    ASSERT_NE(Job, nullptr);
    Session->ExecuteJob(Job);
    EXPECT_NE(std::find(Session->Messages.begin(), Session->Messages.end(), "the job ran"),
              Session->Messages.end());
    ASSERT_FALSE(Session->Records.empty());
    const auto Run = std::find_if(Session->Records.begin(), Session->Records.end(),
                                  [](const TRecord& R) { return R.FunctionCode == fcExecuteJob; });
    ASSERT_NE(Run, Session->Records.end());
    EXPECT_EQ(Run->Category, kInformation);
    EXPECT_EQ(Run->Message, "Job: Nightly Description: every night");
    EXPECT_FALSE(Session->Logged(kError, fcExecuteJob));

    // The file holds the run; the job's lock was given back.
    TAdminSession Reader(Folder.Path, "Administrator", BVX_ADMINISTRATOR_PASSWORD);
    const TBVXJob& Written = *Reader.Config().Jobs->FindJob("Nightly", true);
    // Both bounds are inclusive, since the run may fall on the same clock value as either reading.
    EXPECT_GE(Written.LastRun, Before);
    EXPECT_LE(Written.LastRun, CurrentTimestampValue(false));
    // Dropping the job from a second session while the scheduler's is still open is what would
    // show a lock left behind.
    Reader.Run("DROP JOB Nightly");
}

TEST_F(SessionJobs, FailuresAreLoggedAndNeverRaised) {
    // A body that no longer compiles.
    TBVXJob& Job = *Session->Config->Jobs->FindJob("Nightly", true);
    // Replaces the definition held by this session's configuration; the SELECT has no column list,
    // so it can't compile.
    Job.Definition->SetText("JOB \"Nightly\" BEGIN SELECT FROM; END");
    TBVXJob* Prepared = nullptr;
    // Prepared starts as null, so the null check below can't tell a throw from a refusal; this
    // line does.
    EXPECT_NO_THROW(Prepared = Session->PrepareJob("Nightly"));
    EXPECT_EQ(Prepared, nullptr);
    EXPECT_TRUE(Session->Logged(kError, fcPrepareJob));

    // A job that does not exist.
    Session->Records.clear();
    EXPECT_EQ(Session->PrepareJob("Nobody"), nullptr);
    ASSERT_EQ(Session->Records.size(), 1u);
    EXPECT_EQ(Session->Records[0].ErrorCode, 401);

    // A job that was not prepared runs nothing and stores no run.
    Session->Records.clear();
    // Job is the entry whose preparation failed above, so it has no compiled body to run.
    EXPECT_NO_THROW(Session->ExecuteJob(&Job));
    EXPECT_TRUE(Session->Logged(kError, fcExecuteJob));
    TAdminSession Reader(Folder.Path, "Administrator", BVX_ADMINISTRATOR_PASSWORD);
    // Read through a new session, so it is the stored value that counts; 0 means no run.
    EXPECT_EQ(Reader.Config().Jobs->FindJob("Nightly", true)->LastRun, 0);
}

TEST_F(SessionJobs, OnlyAnAdministratorPreparesOrRunsAJob) {
    {
        TAdminSession Admin(Folder.Path, "Administrator", BVX_ADMINISTRATOR_PASSWORD);
        Admin.Run("CREATE USER Bob PASSWORD 'bobpw'");
    }
    TJobSession Bob(Engine.get());
    Bob.Settings->SetConfigPath(Folder.Path);
    Bob.Open("scheduler", "Bob", "");
    Bob.Login("Bob", "bobpw");
    EXPECT_EQ(Bob.PrepareJob("Nightly"), nullptr);
    ASSERT_FALSE(Bob.Records.empty());
    // Looks at the last record, as opening and logging in may have written earlier ones.
    EXPECT_EQ(Bob.Records.back().ErrorCode, 502);
    EXPECT_EQ(Bob.Records.back().FunctionCode, fcPrepareJob);
    Bob.Close();
}

}  // namespace
}  // namespace sessionjobs_test
}  // namespace dbengine::testing
