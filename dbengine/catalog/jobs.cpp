// Jobs: schedule fields, display texts, the due test over one replaceable
// clock, the run-as user, and the job image.
#include "dbengine/catalog/jobs.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/users.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"

namespace dbengine {

namespace {

// Each job owns one slot of kLockSlotSize bytes from here on, chosen by its LockIndex; LockOffset
// and LockLength turn this into a range.
constexpr int64_t kJobLockBase = 16785410;
constexpr int64_t kLockSlotSize = 4096;
constexpr int64_t kMillisecondsPerHour = 3600000;
constexpr int64_t kMillisecondsPerMinute = 60000;

// Monday comes first: entry i names Days[i], so day number 1 is "Mon" and 7 is "Sun". The order
// must stay in step with SetDay and with the weekday test in IsDue.
const char* const kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by WeekOfMonth - 1; the value 5 stands for the last such weekday of the month, not the
// fifth.
const char* const kOrdinals[] = {"First", "Second", "Third", "Fourth", "Last"};
// Indexed directly by the schedule type, so the entries must keep the order of the st constants
// from stOnce to stEveryXMinutes.
const char* const kScheduleNames[] = {"Once",    "Daily",         "Weekly",
                                      "Monthly", "Every X Days",  "Every X Weeks",
                                      "Hourly",  "Every X Hours", "Every X Minutes"};

int64_t SystemClock() {
    return CurrentTimestampValue(false);
}

// The static inside the function is set up on first use, so the clock is ready even for a caller
// that runs during static initialization. The atomic lets one thread replace the clock while
// another reads it.
std::atomic<TBVXJobClock>& JobClock() {
    static std::atomic<TBVXJobClock> clock{&SystemClock};
    return clock;
}

// Takes a time of day in milliseconds: 13:45 is 49500000, which gives hour 13 here and, through
// MinuteOf, 825 % 60 = 45.
int64_t HourOf(int64_t Time) {
    return Time / kMillisecondsPerHour;
}

int64_t MinuteOf(int64_t Time) {
    return (Time / kMillisecondsPerMinute) % 60;
}

// The selected names, separated by ", ".
template <size_t N>
std::string SelectedNames(const bool (&Flags)[N], const char* const (&Names)[N]) {
    std::string text;
    for (size_t i = 0; i < N; ++i) {
        if (!Flags[i]) continue;
        if (!text.empty()) text += ", ";
        text += Names[i];
    }
    // No flag set gives an empty text; Monday and Wednesday set give "Mon, Wed".
    return text;
}

// The common body of most setters: an equal value returns early, so Changed runs, and
// ConfigVersion is stamped, only for a real difference. Field and Value must have the very same
// type for T to be deduced.
template <class T>
void Change(TBVXJob& Job, T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Job.Changed(true);
}

// Users are matched by name, ignoring case, so a reference is found even while RunAsUser is unset.
// An empty name matches no user, and an object that is not a user never matches, even with an
// equal name.
bool NamesUser(const TBVXConfigObject& Target, const std::string& Name) {
    return dynamic_cast<const TBVXUser*>(&Target) && !Name.empty() &&
           SameTextCI(Name, Target.GetName());
}

// An overridden raiser must raise; one that returns is reported as a fault.
[[noreturn]] void RaiserReturned() {
    throw platform::Exception("An error raiser of the configuration returned");
}

}  // namespace

// The clock is shared by the whole process: a replacement affects IsDue of every job until a null
// Clock puts the system clock back.
void SetJobClock(TBVXJobClock Clock) {
    JobClock().store(Clock ? Clock : &SystemClock);
}

int64_t ReadJobClock() {
    return JobClock().load()();
}

// The range test guards the array access, as the type may come unchecked from SetScheduleType or a
// stream; an unknown type gives an empty name.
std::string GetScheduleTypeName(int32_t ScheduleType) {
    if (ScheduleType < stOnce || ScheduleType > stEveryXMinutes) return std::string();
    return kScheduleNames[ScheduleType];
}

// ---------------------------------------------------------------------------
// TBVXJob

const TBVXConfigObject::ClassRef& TBVXJob::ClassType() {
    static const ClassRef ref("TBVXJob", &TBVXLockableConfigObject::ClassType(),
                              platform::MakeFactory<TBVXJob, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

// The definition is created with the job, because Assign, SaveToStream and LoadFromStream use it
// without a null test. A job without a root starts with ConfigVersion 0.
TBVXJob::TBVXJob(TBVXConfig* ARoot)
    : TBVXLockableConfigObject(ARoot), Definition(std::make_unique<TBVXJobRoutine>(this)) {
    ConfigVersion = ARoot ? ARoot->Version : 0;
}

TBVXJob::~TBVXJob() = default;

std::string TBVXJob::GetTypeName() const {
    return "job";
}

bool TBVXJob::HasAttributes() const {
    return true;
}

// ConfigVersion is stamped before the base class handles the change, so whatever that triggers
// already sees the new value. Without a root, or with Modified false, the old stamp stays.
void TBVXJob::Changed(bool Modified) {
    if (Modified && Root) ConfigVersion = Root->Version;
    TBVXLockableConfigObject::Changed(Modified);
}

// Only the borrowed pointer is dropped. UserName stays, so GetRunAsUser can find the user again by
// name.
void TBVXJob::ClearDependencies() {
    TBVXLockableConfigObject::ClearDependencies();
    RunAsUser = nullptr;
}

void TBVXJob::ReportReferenceTo(TBVXConfigObject& Target) {
    if (NamesUser(Target, UserName)) Target.GetDependencies().Add(this);
}

// Must run while Target still has its old name, since NamesUser compares UserName with the current
// one. RunAsUser may stay, as the user object itself remains the same.
void TBVXJob::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    if (!NamesUser(Target, UserName)) return;
    UserName = NewName;
    Changed(true);
}

void TBVXJob::DropReferenceTo(TBVXConfigObject& Target) {
    // The pointer is compared by identity and cleared before the name test; the early return below
    // would otherwise leave it pointing at a dropped user whose name no longer matches.
    if (&Target == RunAsUser) RunAsUser = nullptr;
    if (!NamesUser(Target, UserName)) return;
    UserName.clear();
    RunAsUser = nullptr;
    Changed(true);
}

// Copies the fields directly, without the setters, so ConfigVersion ends as the source's value
// instead of a new stamp. LockIndex is not copied: the target keeps its own lock slot. A source
// that is not a job gives only its base part.
void TBVXJob::Assign(const TBVXConfigObject& Source) {
    TBVXLockableConfigObject::Assign(Source);
    const auto* s = dynamic_cast<const TBVXJob*>(&Source);
    if (!s) return;
    Version = s->Version;
    UserName = s->UserName;
    // The source may belong to another configuration, so its user pointer is not taken over;
    // GetRunAsUser resolves the copied name in this job's own root.
    RunAsUser = nullptr;
    Category = s->Category;
    ScheduleType = s->ScheduleType;
    StartDate = s->StartDate;
    EndDate = s->EndDate;
    StartTime = s->StartTime;
    EndTime = s->EndTime;
    Interval = s->Interval;
    std::copy(std::begin(s->Days), std::end(s->Days), std::begin(Days));
    DayNumber = s->DayNumber;
    WeekOfMonth = s->WeekOfMonth;
    WeekDay = s->WeekDay;
    std::copy(std::begin(s->Months), std::end(s->Months), std::begin(Months));
    Definition->Assign(*s->Definition);
    LastRun = s->LastRun;
    ConfigVersion = s->ConfigVersion;
}

// The order and types of these writes are the image format and must match LoadFromStream step by
// step. StructureOnly matters only to the base class; the job's own fields, LastRun included, are
// written either way.
void TBVXJob::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXLockableConfigObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteCurrency(Version);
    Stream.WriteString(UserName);
    Stream.WriteString(Category);
    Stream.WriteInteger(ScheduleType);
    Stream.WriteInteger(StartDate);
    Stream.WriteInteger(EndDate);
    Stream.WriteInteger(StartTime);
    Stream.WriteInteger(EndTime);
    Stream.WriteInteger(Interval);
    for (bool day : Days) Stream.WriteBoolean(day);
    Stream.WriteInteger(DayNumber);
    Stream.WriteInteger(WeekOfMonth);
    Stream.WriteInteger(WeekDay);
    for (bool month : Months) Stream.WriteBoolean(month);
    Definition->SaveToStream(Stream);
    Stream.WriteInt64(LastRun);
    Stream.WriteCurrency(ConfigVersion);
    Stream.WriteInteger(LockIndex);
}

void TBVXJob::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXLockableConfigObject::LoadFromStream(Stream);
    // Images below version 20400 hold neither Version nor ConfigVersion. Reading them there would
    // shift every later field, so both get fixed defaults instead.
    const bool current = GetVersion() >= 20400;
    Version = current ? Stream.ReadCurrency() : 10000;
    Stream.ReadString(UserName);
    // The pointer belonged to the name held before loading; clearing it makes GetRunAsUser look up
    // the new one.
    RunAsUser = nullptr;
    Stream.ReadString(Category);
    ScheduleType = Stream.ReadInteger();
    StartDate = Stream.ReadInteger();
    EndDate = Stream.ReadInteger();
    StartTime = Stream.ReadInteger();
    EndTime = Stream.ReadInteger();
    Interval = Stream.ReadInteger();
    for (bool& day : Days) day = Stream.ReadBoolean();
    DayNumber = Stream.ReadInteger();
    WeekOfMonth = Stream.ReadInteger();
    WeekDay = Stream.ReadInteger();
    for (bool& month : Months) month = Stream.ReadBoolean();
    Definition->LoadFromStream(Stream);
    LastRun = Stream.ReadInt64();
    ConfigVersion = current ? Stream.ReadCurrency() : 0;
    LockIndex = Stream.ReadInteger();
}

void TBVXJob::Validate() {
    TBVXLockableConfigObject::Validate();
    // DayNumber counts only for a monthly job that is not set by weekday, so other jobs may hold
    // any value. 31 is accepted for all months because IsDue falls back to the last day of shorter
    // ones.
    if (ScheduleType == stMonthly && WeekOfMonth == 0 && (DayNumber < 1 || DayNumber > 31))
        RaiseInvalidDayNumber();
}

// Kinds 1 and 2 share the job's slot: LockIndex 2 gives 16785410 + 2 * 4096 = 16793602. Any other
// kind gets offset 0 and, from LockLength, length 0.
int64_t TBVXJob::LockOffset(uint8_t Kind) const {
    return (Kind == 1 || Kind == 2) ? kJobLockBase + kLockSlotSize * LockIndex : 0;
}

int64_t TBVXJob::LockLength(uint8_t Kind) const {
    return (Kind == 1 || Kind == 2) ? kLockSlotSize : 0;
}

void TBVXJob::RaiseInvalidDayNumber() {
    RaiseMetadataError("Day number for month must be between 1 and 31", 0, 0);
    RaiserReturned();
}

void TBVXJob::SetVersion(int64_t Value) {
    Change(*this, Version, Value);
}
// Compared ignoring case, so a value that differs only in case changes nothing and the old
// spelling stays.
void TBVXJob::SetCategory(const std::string& Value) {
    if (SameTextCI(Category, Value)) return;
    Category = Value;
    Changed(true);
}
void TBVXJob::SetScheduleType(int32_t Value) {
    Change(*this, ScheduleType, Value);
}
void TBVXJob::SetStartDate(int32_t Value) {
    Change(*this, StartDate, Value);
}
void TBVXJob::SetEndDate(int32_t Value) {
    Change(*this, EndDate, Value);
}
void TBVXJob::SetStartTime(int32_t Value) {
    Change(*this, StartTime, Value);
}
void TBVXJob::SetEndTime(int32_t Value) {
    Change(*this, EndTime, Value);
}
void TBVXJob::SetInterval(int32_t Value) {
    Change(*this, Interval, Value);
}
// Days count from 1 for Monday; a number outside 1 to 7 is ignored without an error, as is a month
// outside 1 to 12 in SetMonth.
void TBVXJob::SetDay(int32_t Day, bool Flag) {
    if (Day >= 1 && Day <= 7) Change(*this, Days[Day - 1], Flag);
}
void TBVXJob::SetMonth(int32_t Month, bool Flag) {
    if (Month >= 1 && Month <= 12) Change(*this, Months[Month - 1], Flag);
}
void TBVXJob::SetDayNumber(int32_t Value) {
    Change(*this, DayNumber, Value);
}
void TBVXJob::SetWeekOfMonth(int32_t Value) {
    Change(*this, WeekOfMonth, Value);
}
void TBVXJob::SetWeekDay(int32_t Value) {
    Change(*this, WeekDay, Value);
}
// LastRun 0 means never run to IsDue. Recording a run counts as a change like any other and stamps
// ConfigVersion.
void TBVXJob::SetLastRun(int64_t Timestamp) {
    Change(*this, LastRun, Timestamp);
}
void TBVXJob::SetLockIndex(int32_t Value) {
    Change(*this, LockIndex, Value);
}

// The pointer is stored before the name test, so another user object with the same name is taken
// over without marking the job as changed. A null User empties the name.
void TBVXJob::SetRunAsUser(TBVXUser* User) {
    RunAsUser = User;
    const std::string name = User ? User->GetName() : std::string();
    if (SameTextCI(name, UserName)) return;
    UserName = name;
    Changed(true);
}

// A name looked up here is not stored in RunAsUser, so the search is repeated on each call until
// SetRunAsUser sets the pointer. A job without a root has nowhere to search and gives null.
TBVXUser* TBVXJob::GetRunAsUser() {
    if (RunAsUser) return RunAsUser;
    if (!Root) return nullptr;
    return Root->FindUserOrSystem(UserName);
}

std::string TBVXJob::GetDaysText() const {
    return SelectedNames(Days, kDayNames);
}

std::string TBVXJob::GetMonthsText() const {
    return SelectedNames(Months, kMonthNames);
}

// WeekOfMonth 2 with WeekDay 2 gives "Second Tue". WeekOfMonth 0, meaning that DayNumber applies,
// gives an empty text, as does any value out of range.
std::string TBVXJob::GetDayOfMonthText() const {
    if (WeekOfMonth < 1 || WeekOfMonth > 5 || WeekDay < 1 || WeekDay > 7) return std::string();
    return std::string(kOrdinals[WeekOfMonth - 1]) + " " + kDayNames[WeekDay - 1];
}

bool TBVXJob::IsDue() const {
    // The clock is read once, so that day and time of day come from the same moment even around
    // midnight.
    const int64_t now = ReadJobClock();
    const int64_t D = TimestampToDayNumber(now);
    const int64_t T = TimestampToTimeOfDay(now);
    // A job that never ran counts as last run on day 0 at time 0, which lets the "not yet today"
    // and elapsed-time tests below pass without a special case.
    const int64_t LD = LastRun != 0 ? TimestampToDayNumber(LastRun) : 0;
    const int64_t LT = LastRun != 0 ? TimestampToTimeOfDay(LastRun) : 0;
    const bool inDates = StartDate <= D && D <= EndDate;
    // Both bounds are inclusive and belong to the same day: a StartTime later than EndTime matches
    // no time at all.
    const bool inTimes = StartTime <= T && T <= EndTime;
    const bool window = inDates && inTimes;
    const int32_t today = static_cast<int32_t>(D);
    const int32_t weekday = DayOfWeekNumber(today);
    const bool weekdaySelected = weekday >= 1 && weekday <= 7 && Days[weekday - 1];
    switch (ScheduleType) {
        case stOnce:
            return LastRun == 0 && window;
        case stDaily:
            // Comparing days, not times, allows one run per day, whatever the hour of the last
            // one.
            return window && LD < D;
        case stWeekly:
            return window && LD < D && weekdaySelected;
        case stMonthly: {
            int32_t year = 0, month = 0, day = 0;
            DecodeDayNumber(today, year, month, day);
            if (!inDates || month < 1 || !Months[month - 1]) return false;
            // A DayNumber past the end of the month falls on its last day: 31 in April is due on
            // the 30th, where 31 > 30 and today is the last day, but not on the 29th.
            if (WeekOfMonth != 0) {
                if (!IsNthWeekdayOfMonth(today, WeekOfMonth, WeekDay)) return false;
            } else if (!(day == DayNumber || (DayNumber > day && today == LastDayOfMonth(today)))) {
                return false;
            }
            return inTimes && LD < D;
        }
        case stEveryXDays:
            return window && D >= LD + Interval;
        case stEveryXWeeks:
            // Counted from the day of the last run: with Interval 2 and a last run on day 100, the
            // job is due from day 114, on a selected weekday. The cast keeps the product in 64
            // bits.
            return weekdaySelected && window && D >= LD + 7 * static_cast<int64_t>(Interval);
        case stHourly:
            // A last run dated after today, as when the clock was set back, keeps the job waiting
            // until the clock reaches that day.
            if (!window || LD > D) return false;
            // Hours are compared as clock hours and the minute of StartTime is the mark within
            // each: with start 08:15 and a last run at 09:20, the job is due from 10:15, after 55
            // minutes. On a later day only the minute mark counts.
            if (LD == D) return HourOf(T) >= HourOf(LT) + 1 && MinuteOf(T) >= MinuteOf(StartTime);
            return MinuteOf(T) >= MinuteOf(StartTime);
        case stEveryXHours:
            if (!window || LD > D) return false;
            // The day difference carries the count over midnight: last run at 23:00, now 02:00 the
            // next day, gives 24 + 2 - 23 = 3 hours. Minutes are left out of this count.
            if (24 * (D - LD) + HourOf(T) - HourOf(LT) < Interval) return false;
            return MinuteOf(T) >= MinuteOf(StartTime);
        case stEveryXMinutes: {
            if (!window || LD > D) return false;
            if (LD == D && HourOf(LT) > HourOf(T)) return false;
            const int64_t elapsed =
                1440 * (D - LD) + 60 * (HourOf(T) - HourOf(LT)) + MinuteOf(T) - MinuteOf(LT);
            // Whole minutes, with seconds dropped: from 23:50 to 00:05 the next day is 1440 - 1380
            // + 5 - 50 = 15, so an Interval of 15 is due.
            return elapsed >= Interval;
        }
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// TBVXJobs

const TBVXConfigObjectsClassRef& TBVXJobs::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXJobs", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXJobs, TBVXConfigObject, TBVXConfig*>(),
        &TBVXJobs::GetSystemTableName, &TBVXJobs::DefineSystemTable);
    return ref;
}

std::string TBVXJobs::GetSystemTableName() {
    return "Jobs";
}

void TBVXJobs::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // The widths follow the display texts: GetMonthsText gives at most 12 * 3 + 11 * 2 = 58
    // characters for the 60 of Months, and "Every X Minutes" fills all 15 of Type, so a longer
    // schedule name would need a wider column.
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"Attributes", icClob},
                            {"Version", icDecimal, 2},
                            {"Category", icVarChar, 15},
                            {"UserName", icVarChar, 40},
                            {"StartDate", icDate},
                            {"EndDate", icDate},
                            {"Type", icVarChar, 15},
                            {"Interval", icInteger},
                            {"Days", icVarChar, 60},
                            {"DayNumber", icInteger},
                            {"DayOfMonth", icVarChar, 15},
                            {"Months", icVarChar, 60},
                            {"StartTime", icTime},
                            {"EndTime", icTime},
                            {"Definition", icClob},
                            {"LastRun", icTimestamp}},
                           {"Name"});
}

TBVXJobs::TBVXJobs(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXJobs::GetTypeName() const {
    return "job";
}

int32_t TBVXJobs::MaxCount() const {
    return 4096;
}

// Passing Root lets the new job take the configuration's version as its ConfigVersion. Item and
// FindJob cast without a check and rely on this list holding nothing but TBVXJob objects.
std::unique_ptr<TBVXConfigObject> TBVXJobs::CreateItem() {
    return std::make_unique<TBVXJob>(Root);
}

// Index is not tested here; the caller must keep it within the list.
TBVXJob* TBVXJobs::Item(int32_t Index) const {
    return static_cast<TBVXJob*>(Items[static_cast<size_t>(Index)]);
}

// The cast keeps a null result null, so callers that pass MustExist as false can test for it.
TBVXJob* TBVXJobs::FindJob(const std::string& AName, bool MustExist) {
    return static_cast<TBVXJob*>(FindByName(AName, MustExist));
}

}  // namespace dbengine
