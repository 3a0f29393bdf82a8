// Jobs: the due test of every schedule kind over a clock the tests set, the
// display texts, validation, the run-as user and the job image.
#include "dbengine/catalog/jobs.h"

#include <gtest/gtest.h>

#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/catalog/users.h"
#include "dbengine/eval/calendar.h"

namespace dbengine {
namespace jobs_test {
namespace {

using testing::CatchEngineError;
using testing::CreateUser;

// The time the fixture's tests pretend it is, on the same scale as Stamp. It is a global because
// TestClock takes no arguments. Expect sets it for each row, a test that calls IsDue directly must
// set it first, and SetUp does not reset it.
int64_t gNow = 0;
int64_t TestClock() {
    return gNow;
}

// EXPECT_TRUE is used because gtest's ASSERT macros return without a value and so cannot stand in
// a function that returns one. A date that fails to encode marks the test failed, but the test
// runs on.
int32_t Day(int32_t Y, int32_t M, int32_t D) {
    int32_t day = 0;
    EXPECT_TRUE(EncodeDayNumber(Y, M, D, false, day));
    return day;
}

// Milliseconds since midnight: Time(9, 30) is 570 minutes, or 34200000. Even 23:59 gives 86340000,
// well inside int32_t.
int32_t Time(int32_t H, int32_t Mi) {
    return (H * 60 + Mi) * 60000;
}

// The timestamp of the day's midnight plus the time of day in milliseconds, so LastRun and the
// clock can be written as calendar dates.
int64_t Stamp(int32_t Y, int32_t M, int32_t D, int32_t H, int32_t Mi) {
    return DayNumberToTimestamp(Day(Y, M, D)) + Time(H, Mi);
}

// Sets the job clock for the test and puts the system clock back afterwards.
class JobSchedules : public ::testing::Test {
  protected:
    void SetUp() override { SetJobClock(&TestClock); }
    // Also undoes the counting clock that IsDueReadsTheClockOnce installs in place of TestClock.
    void TearDown() override { SetJobClock(nullptr); }

    // A job of Kind allowed all through 2026-2028, all day, every day and month.
    TBVXJob& Job(int32_t Kind) {
        // Destroys the job of an earlier call, so a reference from that call dangles. Tests that
        // switch kinds halfway go on through job or take the new reference.
        job = std::make_unique<TBVXJob>(nullptr);
        job->ScheduleType = Kind;
        job->StartDate = Day(2026, 1, 1);
        job->EndDate = Day(2028, 12, 31);
        job->StartTime = 0;
        // 86340000 + 59999 is 86399999, the last millisecond of the day.
        job->EndTime = Time(23, 59) + 59999;
        for (bool& d : job->Days) d = true;
        for (bool& m : job->Months) m = true;
        return *job;
    }

    // One check of IsDue: the job last ran at lastRun, with 0 for never, and the clock shows now.
    struct Case {
        const char* step;
        int64_t lastRun;
        int64_t now;
        bool due;
    };
    // Runs the rows against the current job, so Job must be called first. It overwrites LastRun
    // and gNow, and the values of the last row stay behind for whatever the test checks next. The
    // trace names the failing row, and the later rows still run.
    template <size_t N>
    void Expect(const Case (&Cases)[N]) {
        for (const Case& c : Cases) {
            SCOPED_TRACE(c.step);
            job->LastRun = c.lastRun;
            gNow = c.now;
            EXPECT_EQ(job->IsDue(), c.due);
        }
    }

    std::unique_ptr<TBVXJob> job;
};

// Each refusing row fails for a single reason. In 2029 the time 09:30 is inside the window and
// only EndDate stops the job; in the last row date and time both fit and only the earlier run
// does.
TEST_F(JobSchedules, OnceRunsOnlyUntilItHasRun) {
    TBVXJob& j = Job(stOnce);
    j.StartTime = Time(9, 0);
    j.EndTime = Time(10, 0);
    const Case kCases[] = {
        {"inside the window", 0, Stamp(2026, 3, 1, 9, 30), true},
        {"before the window", 0, Stamp(2026, 3, 1, 8, 59), false},
        {"after the window", 0, Stamp(2026, 3, 1, 10, 1), false},
        {"after the last day", 0, Stamp(2029, 1, 1, 9, 30), false},
        {"ran once", Stamp(2026, 3, 1, 9, 31), Stamp(2026, 3, 2, 9, 30), false},
    };
    Expect(kCases);
}

TEST_F(JobSchedules, DailyAndWeekly) {
    TBVXJob& j = Job(stDaily);
    j.StartTime = Time(9, 0);
    j.EndTime = Time(10, 0);
    // Daily goes by calendar day, not by 24 hours elapsed: a run on 1 March at 09:05 leaves the
    // job due on 2 March at 09:00, five minutes short of a full day. The window still applies on
    // the new day, so 10:01 is too late.
    const Case kDaily[] = {
        {"first time at 09:00", 0, Stamp(2026, 3, 1, 9, 0), true},
        {"ran today", Stamp(2026, 3, 1, 9, 5), Stamp(2026, 3, 1, 9, 30), false},
        {"next day at 09:00", Stamp(2026, 3, 1, 9, 5), Stamp(2026, 3, 2, 9, 0), true},
        {"next day after the window", Stamp(2026, 3, 1, 9, 5), Stamp(2026, 3, 2, 10, 1), false},
    };
    Expect(kDaily);

    // The new job has the whole-day window again, so the noon rows below are decided by weekday
    // and last run alone. From here j is dangling.
    Job(stWeekly);
    for (bool& d : job->Days) d = false;
    job->SetDay(2, true);  // Tuesday only; 2026-01-06 is a Tuesday
    EXPECT_EQ(job->GetDaysText(), "Tue");
    const Case kWeekly[] = {
        {"Tuesday", 0, Stamp(2026, 1, 6, 12, 0), true},
        {"Wednesday", 0, Stamp(2026, 1, 7, 12, 0), false},
        {"Tuesday, ran that day", Stamp(2026, 1, 6, 8, 0), Stamp(2026, 1, 6, 12, 0), false},
    };
    Expect(kWeekly);
}

// Day 31 is cut to the length of the month at hand: 28 in February 2026, 29 in February 2028, 30
// in April. The day before the last must stay refused, or the job would run early.
TEST_F(JobSchedules, MonthlyOnDay31RunsOnTheLastDayOfShorterMonths) {
    TBVXJob& j = Job(stMonthly);
    j.DayNumber = 31;
    const Case kCases[] = {
        {"31 January", 0, Stamp(2026, 1, 31, 12, 0), true},
        {"30 January", 0, Stamp(2026, 1, 30, 12, 0), false},
        {"28 February", 0, Stamp(2026, 2, 28, 12, 0), true},
        {"28 February of a leap year", 0, Stamp(2028, 2, 28, 12, 0), false},
        {"29 February of a leap year", 0, Stamp(2028, 2, 29, 12, 0), true},
        {"31 March", 0, Stamp(2026, 3, 31, 12, 0), true},
        {"30 March", 0, Stamp(2026, 3, 30, 12, 0), false},
        {"30 April", 0, Stamp(2026, 4, 30, 12, 0), true},
        {"31 December", 0, Stamp(2026, 12, 31, 12, 0), true},
        {"ran that day", Stamp(2026, 4, 30, 1, 0), Stamp(2026, 4, 30, 12, 0), false},
    };
    Expect(kCases);
    // SetMonth counts from 1, so 4 is April. The same noon of 30 April was due in the table, which
    // leaves the month flag as the only reason to refuse.
    j.SetMonth(4, false);
    gNow = Stamp(2026, 4, 30, 12, 0);
    // The last row left a run on 30 April, which would make the job not due by itself and hide the
    // month check.
    j.LastRun = 0;
    EXPECT_FALSE(j.IsDue()) << "April not selected";
}

TEST_F(JobSchedules, MonthlyOnTheLastFriday) {
    TBVXJob& j = Job(stMonthly);
    // 5 means the last such weekday, not the fifth. January 2026 has five Fridays, ending on the
    // 30th, but February has only four, and its last, the 27th, must still be due.
    j.WeekOfMonth = 5;
    j.WeekDay = 5;
    EXPECT_EQ(j.GetDayOfMonthText(), "Last Fri");
    const Case kCases[] = {
        {"30 January 2026", 0, Stamp(2026, 1, 30, 12, 0), true},
        {"23 January 2026", 0, Stamp(2026, 1, 23, 12, 0), false},
        {"27 February 2026", 0, Stamp(2026, 2, 27, 12, 0), true},
        {"28 February 2026, a Saturday", 0, Stamp(2026, 2, 28, 12, 0), false},
    };
    Expect(kCases);
    j.WeekOfMonth = 1;
    j.WeekDay = 1;
    EXPECT_EQ(j.GetDayOfMonthText(), "First Mon");
    // 5 January 2026 is the first Monday of the month. LastRun is still 0 from the last row.
    gNow = Stamp(2026, 1, 5, 12, 0);
    EXPECT_TRUE(j.IsDue());
}

TEST_F(JobSchedules, EveryXDaysAndWeeks) {
    TBVXJob& j = Job(stEveryXDays);
    j.Interval = 3;
    // Days are counted by date: from 10 January 12:00 to 13 January 00:01 is only 60 hours and a
    // minute, yet three days on.
    const Case kDays[] = {
        {"two days on", Stamp(2026, 1, 10, 12, 0), Stamp(2026, 1, 12, 12, 0), false},
        {"three days on", Stamp(2026, 1, 10, 12, 0), Stamp(2026, 1, 13, 0, 1), true},
    };
    Expect(kDays);
    Job(stEveryXWeeks);
    job->Interval = 2;
    for (bool& d : job->Days) d = false;
    // Days is indexed from 0 with Monday first, so this is Tuesday, the day SetDay would call 2.
    // 13 January is a Tuesday but too early; 21 January is late enough but a Wednesday.
    job->Days[1] = true;
    const Case kWeeks[] = {
        {"one week on", Stamp(2026, 1, 6, 12, 0), Stamp(2026, 1, 13, 12, 0), false},
        {"two weeks on", Stamp(2026, 1, 6, 12, 0), Stamp(2026, 1, 20, 12, 0), true},
        {"two weeks and a day on", Stamp(2026, 1, 6, 12, 0), Stamp(2026, 1, 21, 12, 0), false},
    };
    Expect(kWeeks);
}

TEST_F(JobSchedules, HourlyAndEveryXHours) {
    TBVXJob& j = Job(stHourly);
    // The minute of StartTime is the minute at which an hour's run falls due. After a run at 09:31
    // the next is at 10:30, 59 minutes later, not at 10:31. A last run later than the clock keeps
    // the job waiting.
    j.StartTime = Time(8, 30);
    const Case kHourly[] = {
        {"ran 09:31, at 10:29", Stamp(2026, 5, 5, 9, 31), Stamp(2026, 5, 5, 10, 29), false},
        {"ran 09:31, at 10:30", Stamp(2026, 5, 5, 9, 31), Stamp(2026, 5, 5, 10, 30), true},
        {"ran yesterday, at 08:30", Stamp(2026, 5, 4, 23, 31), Stamp(2026, 5, 5, 8, 30), true},
        {"before the window", 0, Stamp(2026, 5, 5, 8, 29), false},
        {"ran tomorrow", Stamp(2026, 5, 6, 9, 0), Stamp(2026, 5, 5, 12, 30), false},
    };
    Expect(kHourly);
    TBVXJob& h = Job(stEveryXHours);
    h.Interval = 3;
    // Hours are counted by the clock and the minute comes from StartTime: 09:20 plus three hours
    // gives hour 12, due from 12:15, after only 2 hours 55 minutes. Likewise 22:00 leads to 01:15
    // the next day.
    h.StartTime = Time(0, 15);
    const Case kHours[] = {
        {"two hours on", Stamp(2026, 5, 5, 9, 20), Stamp(2026, 5, 5, 11, 59), false},
        {"three hours on, minute 14", Stamp(2026, 5, 5, 9, 20), Stamp(2026, 5, 5, 12, 14), false},
        {"three hours on, minute 15", Stamp(2026, 5, 5, 9, 20), Stamp(2026, 5, 5, 12, 15), true},
        {"across midnight", Stamp(2026, 5, 5, 22, 0), Stamp(2026, 5, 6, 1, 15), true},
        {"ran tomorrow", Stamp(2026, 5, 6, 1, 0), Stamp(2026, 5, 5, 12, 30), false},
    };
    Expect(kHours);
}

TEST_F(JobSchedules, EveryXMinutesAcrossHoursAndMidnight) {
    TBVXJob& j = Job(stEveryXMinutes);
    j.Interval = 15;
    // Here true minutes elapsed count, across hour and day: 23:50 to 00:04 is 14 and too few,
    // 23:50 to 00:05 is 15 and enough. Comparing only the minute fields would go wrong at either
    // boundary.
    const Case kCases[] = {
        {"10:50 to 11:00", Stamp(2026, 5, 5, 10, 50), Stamp(2026, 5, 5, 11, 0), false},
        {"10:50 to 11:05", Stamp(2026, 5, 5, 10, 50), Stamp(2026, 5, 5, 11, 5), true},
        {"23:50 to 00:04", Stamp(2026, 5, 5, 23, 50), Stamp(2026, 5, 6, 0, 4), false},
        {"23:50 to 00:05", Stamp(2026, 5, 5, 23, 50), Stamp(2026, 5, 6, 0, 5), true},
        {"ran at a later hour today", Stamp(2026, 5, 5, 12, 0), Stamp(2026, 5, 5, 11, 59), false},
        {"ran tomorrow", Stamp(2026, 5, 6, 0, 0), Stamp(2026, 5, 5, 23, 59), false},
        {"never ran", 0, Stamp(2026, 5, 5, 0, 0), true},
    };
    Expect(kCases);
    // The known kinds are 0 to 8. LastRun is still 0 and the window is open, so only the kind can
    // refuse.
    j.ScheduleType = 9;
    gNow = Stamp(2026, 5, 5, 12, 0);
    EXPECT_FALSE(j.IsDue()) << "an unknown kind is never due";
}

// With two readings, date and time could come from different sides of midnight and describe a
// moment that never was.
TEST_F(JobSchedules, IsDueReadsTheClockOnce) {
    static int32_t reads = 0;
    // A static is initialised only once per process, so a repeated run of the test would otherwise
    // go on from the old count.
    reads = 0;
    SetJobClock([]() -> int64_t {
        ++reads;
        return Stamp(2026, 5, 5, 11, 5);
    });
    TBVXJob& j = Job(stEveryXMinutes);
    j.Interval = 15;
    j.LastRun = Stamp(2026, 5, 5, 10, 50);
    EXPECT_TRUE(j.IsDue());
    EXPECT_EQ(reads, 1);
}

TEST(Jobs, DisplayTextsAndScheduleNames) {
    TBVXJob job(nullptr);
    EXPECT_EQ(job.GetDaysText(), "");
    job.SetDay(1, true);
    job.SetDay(5, true);
    job.SetDay(7, true);
    job.SetDay(8, true);  // outside 1..7: nothing
    EXPECT_EQ(job.GetDaysText(), "Mon, Fri, Sun");
    job.SetMonth(1, true);
    job.SetMonth(12, true);
    EXPECT_EQ(job.GetMonthsText(), "Jan, Dec");
    EXPECT_EQ(job.GetDayOfMonthText(), "") << "no week ordinal";
    const char* const kNames[] = {"Once",    "Daily",         "Weekly",
                                  "Monthly", "Every X Days",  "Every X Weeks",
                                  "Hourly",  "Every X Hours", "Every X Minutes"};
    // The position in kNames is the numeric value of the kind, so reordering the kinds breaks this
    // check.
    for (int32_t k = 0; k < 9; ++k) EXPECT_EQ(GetScheduleTypeName(k), kNames[k]);
    EXPECT_EQ(GetScheduleTypeName(9), "");
}

TEST(Jobs, MonthlyDayNumbersOutside1To31AreRefused) {
    TBVXConfig config;
    struct Case {
        int32_t dayNumber;
        int32_t weekOfMonth;
        bool valid;
    };
    // The last row has day number 0 and is still valid: with a week ordinal set, the day number is
    // not used and so not checked.
    const Case kCases[] = {
        {0, 0, false}, {32, 0, false}, {1, 0, true}, {31, 0, true}, {0, 5, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dayNumber);
        std::unique_ptr<TBVXConfigObject> made = config.Jobs->NewItem();
        auto* job = static_cast<TBVXJob*>(made.get());
        job->Name = "Monthly";
        job->ScheduleType = stMonthly;
        job->DayNumber = c.dayNumber;
        job->WeekOfMonth = c.weekOfMonth;
        if (c.valid) {
            EXPECT_NO_THROW(job->Validate());
            continue;
        }
        const EBVXException e = CatchEngineError([&] { job->Validate(); });
        EXPECT_EQ(e.ErrorCode, 100);
        EXPECT_EQ(e.ErrorMsg,
                  "There is an error in the metadata for the job Monthly (Day number for month "
                  "must be between 1 and 31)");
    }
}

TEST(Jobs, RunAsUserAndChangesStampTheConfigurationVersion) {
    TBVXConfig config;
    config.Version = 20500;
    TBVXUser* ann = CreateUser(config, "Ann");
    std::unique_ptr<TBVXConfigObject> made = config.Jobs->NewItem();
    auto* job = static_cast<TBVXJob*>(made.get());
    job->Name = "Nightly";
    job->LockIndex = config.NextJobLockIndex();
    config.Jobs->Add(job);
    // The list owns the job after Add; without the release, made would delete it a second time.
    made.release();
    EXPECT_EQ(job->Version, 10000);
    EXPECT_EQ(job->LockIndex, 1);
    EXPECT_EQ(job->LockOffset(2), 16785410 + 4096);
    EXPECT_EQ(job->GetRunAsUser(), config.SystemUser);
    // The user was created as "Ann", so the lookup must ignore case.
    job->UserName = "ann";
    EXPECT_EQ(job->GetRunAsUser(), ann);
    // Both marks are cleared so that what follows can only come from SetCategory: Modified turns
    // true and ConfigVersion takes the configuration's 20500.
    job->ConfigVersion = 0;
    config.Modified = false;
    job->SetCategory("NIGHT");
    EXPECT_TRUE(config.Modified);
    EXPECT_EQ(job->ConfigVersion, 20500);
    config.Modified = false;
    job->SetCategory("night");
    EXPECT_FALSE(config.Modified) << "categories compare ignoring case";
    config.Modified = false;
    job->SetRunAsUser(ann);
    EXPECT_EQ(job->UserName, "ann") << "the same name ignoring case is kept";
    EXPECT_FALSE(config.Modified);
    job->SetRunAsUser(config.AdministratorUser);
    EXPECT_EQ(job->UserName, "Administrator");
    EXPECT_EQ(job->GetRunAsUser(), config.AdministratorUser);
    job->Definition->SetText("BEGIN END");
    EXPECT_TRUE(config.Modified) << "a new body marks the job changed";
}

TEST(Jobs, ImagesReadTheFieldsOfTheirVersion) {
    TBVXConfig config;
    config.Version = 20500;
    TBVXJob job(&config);
    job.Name = "Nightly";
    job.Attributes = "a";
    // Differs from the 10000 a new job starts with, so a version lost on the way would show.
    job.Version = 10200;
    job.UserName = "Ann";
    job.Category = "Night";
    job.ScheduleType = stMonthly;
    job.StartDate = 11;
    job.EndDate = 22;
    job.StartTime = 33;
    job.EndTime = 44;
    job.Interval = 5;
    job.Days[6] = true;
    job.DayNumber = 31;
    job.WeekOfMonth = 5;
    job.WeekDay = 5;
    job.Months[11] = true;
    job.Definition->SetText("BEGIN END");
    // Too large for 32 bits, so a shortened LastRun would not come back equal.
    job.LastRun = 123456789012;
    job.ConfigVersion = 20500;
    job.LockIndex = 7;
    TBVXMemoryStream image;
    job.SaveToStream(image, false);
    image.SetPosition(0);
    TBVXJob copy(&config);
    copy.LoadFromStream(image);
    // The reader must end exactly at the end of the image; a field skipped or read twice would
    // leave the position elsewhere.
    EXPECT_EQ(image.GetPosition(), image.Size());
    EXPECT_TRUE(copy.Equals(job));
    EXPECT_EQ(copy.Version, 10200);
    EXPECT_EQ(copy.UserName, "Ann");
    EXPECT_EQ(copy.Category, "Night");
    EXPECT_EQ(copy.EndTime, 44);
    EXPECT_TRUE(copy.Days[6]);
    EXPECT_TRUE(copy.Months[11]);
    EXPECT_EQ(copy.Definition->Text, "BEGIN END");
    EXPECT_EQ(copy.LastRun, 123456789012);
    EXPECT_EQ(copy.ConfigVersion, 20500);
    EXPECT_EQ(copy.LockIndex, 7);

    TBVXJob assigned(&config);
    assigned.Assign(job);
    EXPECT_EQ(assigned.Definition->Text, "BEGIN END");
    EXPECT_EQ(assigned.LockIndex, 0) << "Assign leaves the lock index";

    // An image of 2.03 has neither the job version nor the configuration version.
    TBVXMemoryStream old;
    // The configuration's version decides which layout LoadFromStream expects, so it must be set
    // before older loads.
    config.Version = 20300;
    // Empty Attributes take just their four-byte length in the image, which gives the cut below a
    // fixed size.
    job.Attributes.clear();
    job.SaveToStream(old, false);
    std::vector<uint8_t> bytes(old.Memory, old.Memory + old.Size());
    TBVXMemoryStream legacy;
    // Drop the Attributes, the version and the configuration version: the
    // writer always writes them, an engine of 2.03 did not.
    const size_t header = 4 + 4 + 7 + 4 + 0 + 1 + 1;  // ID, Name, Description, flags
    // The header is 21 bytes, 7 of them the letters of "Nightly", so another job name needs
    // another offset. The 12 bytes after it go: four for the length of the empty Attributes and
    // eight for the version.
    bytes.erase(bytes.begin() + header, bytes.begin() + header + 4 + 8);
    // The last four bytes are the lock index and stay; the eight before them are the configuration
    // version.
    bytes.erase(bytes.end() - 4 - 8, bytes.end() - 4);
    legacy.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    legacy.SetPosition(0);
    TBVXJob older(&config);
    older.LoadFromStream(legacy);
    EXPECT_EQ(legacy.GetPosition(), legacy.Size());
    // Fields absent from the image get fixed values, 10000 and 0, not the 10200 and 20500 of the
    // saved job. LastRun and LockIndex coming back intact show that the reader stayed in step past
    // both cuts.
    EXPECT_EQ(older.Version, 10000);
    EXPECT_EQ(older.ConfigVersion, 0);
    EXPECT_EQ(older.LastRun, 123456789012);
    EXPECT_EQ(older.LockIndex, 7);
}

}  // namespace
}  // namespace jobs_test
}  // namespace dbengine
