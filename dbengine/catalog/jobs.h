// Jobs: named blocks of procedural SQL in the configuration with a schedule
// and the user they run as, and the test that decides whether one is due.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/configobjects.h"

namespace dbengine {

class TBVXUser;

// Schedule kinds (ScheduleType).
enum TBVXScheduleType : int32_t {
    stOnce = 0,
    stDaily = 1,
    stWeekly = 2,
    stMonthly = 3,
    stEveryXDays = 4,
    stEveryXWeeks = 5,
    stHourly = 6,
    stEveryXHours = 7,
    stEveryXMinutes = 8,
};

// The clock IsDue reads: the local date and time as a timestamp value. One
// process-wide source, the system clock unless replaced (tests set a fixed
// time); nullptr puts the system clock back. Safe from any thread.
using TBVXJobClock = int64_t (*)();
void SetJobClock(TBVXJobClock Clock);
int64_t ReadJobClock();

// The text of a schedule kind ("Once" .. "Every X Minutes"); empty otherwise.
std::string GetScheduleTypeName(int32_t ScheduleType);

// TBVXJob: a job, kind word "job".
//
// Ownership: owns Definition; RunAsUser is borrowed and forgotten whenever
// dependencies are cleared or the user is dropped.
// Failures: Validate raises 100 for a monthly day number outside 1..31.
class TBVXJob : public TBVXLockableConfigObject {
  public:
    static const ClassRef& ClassType();

    ~TBVXJob() override;

    // ---- fields after the base's, in order ----
    int64_t Version = 10000;  // Currency: the job's own version, 1.00 at creation
    TBVXUser* RunAsUser = nullptr;
    std::string UserName;  // empty: the System user
    std::string Category;
    int32_t ScheduleType = stOnce;
    int32_t StartDate = 0;  // day numbers
    int32_t EndDate = 0;
    int32_t StartTime = 0;  // milliseconds of the day
    int32_t EndTime = 0;
    int32_t Interval = 0;
    bool Days[7] = {};  // Monday first
    int32_t DayNumber = 0;
    int32_t WeekOfMonth = 0;                     // 0 none, 1..4, 5 the last
    int32_t WeekDay = 0;                         // 1 Monday .. 7 Sunday
    bool Months[12] = {};                        // January first
    std::unique_ptr<TBVXJobRoutine> Definition;  // owned
    int64_t LastRun = 0;                         // timestamp of the last successful run; 0 never
    int64_t ConfigVersion = 0;  // Currency: the configuration version at the last change
    int32_t LockIndex = 0;
    // Kept on the object only, never stored: a server's scheduler sets
    // Running while a run of the job goes on, and FailedToPrepare once the
    // job could not be prepared, so that it is not started again while this
    // object lives. Read and written from the scheduler's and the run's
    // threads.
    std::atomic<bool> Running{false};
    std::atomic<bool> FailedToPrepare{false};

    // ---- overrides ----
    std::string GetTypeName() const override;  // "job"
    bool HasAttributes() const override;       // True
    // Also stores the configuration's version in ConfigVersion.
    void Changed(bool Modified) override;
    void ClearDependencies() override;  // also forgets the run-as user
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    void DropReferenceTo(TBVXConfigObject& Target) override;
    void Assign(const TBVXConfigObject& Source) override;
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void Validate() override;
    // Shared and exclusive locks at 16,785,410 + 4096 x LockIndex, 4096 bytes.
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;

    // ---- virtual operations added, in slot order ----
    // Error 100 "Day number for month must be between 1 and 31".
    [[noreturn]] virtual void RaiseInvalidDayNumber();

    // ---- setters: store and Changed(True) only when the value differs ----
    void SetVersion(int64_t Value);
    void SetCategory(const std::string& Value);  // ignoring case
    void SetScheduleType(int32_t Value);
    void SetStartDate(int32_t Value);
    void SetEndDate(int32_t Value);
    void SetStartTime(int32_t Value);
    void SetEndTime(int32_t Value);
    void SetInterval(int32_t Value);
    void SetDay(int32_t Day, bool Flag);      // 1..7; others change nothing
    void SetMonth(int32_t Month, bool Flag);  // 1..12; others change nothing
    void SetDayNumber(int32_t Value);
    void SetWeekOfMonth(int32_t Value);
    void SetWeekDay(int32_t Value);
    void SetLastRun(int64_t Timestamp);
    void SetLockIndex(int32_t Value);
    void SetRunAsUser(TBVXUser* User);
    // The cached user, else the user named UserName, else the System user.
    TBVXUser* GetRunAsUser();

    // "Mon, Tue", "Jan, Feb", "Last Fri".
    std::string GetDaysText() const;
    std::string GetMonthsText() const;
    std::string GetDayOfMonthText() const;

    // Whether the job should run now; reads the job clock once.
    bool IsDue() const;

    explicit TBVXJob(TBVXConfig* ARoot);
};

// TBVXJobs: the configuration's jobs, kind word "job", at most 4,096.
class TBVXJobs : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Jobs"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "job"
    int32_t MaxCount() const override;         // 4,096
    std::unique_ptr<TBVXConfigObject> CreateItem() override;

    TBVXJob* Item(int32_t Index) const;
    TBVXJob* FindJob(const std::string& AName, bool MustExist);

    explicit TBVXJobs(TBVXConfig* ARoot);
};

}  // namespace dbengine
