// Date and time functions: the parts of EXTRACT from dates, times,
// timestamps and intervals, and the clock readings of CURRENT_DATE,
// CURRENT_TIME and CURRENT_TIMESTAMP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "dbengine/eval/calendar.h"
#include "dbengine/eval/tests/eval_fixture.h"

namespace dbengine {
namespace datefuncs_test {
namespace {

using Case = TEvalCase;

void RunCases(bool Standard, const std::vector<Case>& Cases) {
    RunEvalCases(Standard, Cases);
}

TEST(DateFunctions, ExtractFromDatesAndTimes) {
    RunCases(true, {
                       {"EXTRACT(DAYOFWEEK FROM DATE '2024-01-01')", "1", {}},
                       {"EXTRACT(DAYOFWEEK FROM DATE '2024-01-07')", "7", {}},
                       {"EXTRACT(WEEK FROM DATE '2021-01-03')", "53", {}},
                       {"EXTRACT(WEEK FROM DATE '2021-01-04')", "1", {}},
                       {"EXTRACT(DAYOFYEAR FROM DATE '2024-12-31')", "366", {}},
                       {"EXTRACT(DAYOFYEAR FROM DATE '2023-12-31')", "365", {}},
                       {"EXTRACT(YEAR FROM DATE '1999-02-28')", "1999", {}},
                       {"EXTRACT(MONTH FROM DATE '1999-02-28')", "2", {}},
                       {"EXTRACT(DAY FROM DATE '1999-02-28')", "28", {}},
                       {"EXTRACT(HOUR FROM TIME '13:45:07.123')", "13", {}},
                       {"EXTRACT(MINUTE FROM TIME '13:45:07.123')", "45", {}},
                       {"EXTRACT(SECOND FROM TIME '13:45:07.123')", "7", {}},
                       {"EXTRACT(MSECOND FROM TIME '13:45:07.123')", "123", {}},
                       {"EXTRACT(HOUR FROM TIMESTAMP '2024-05-06 13:45:00')", "13", {}},
                       {"EXTRACT(DAY FROM TIMESTAMP '2024-05-06 13:45:00')", "6", {}},
                       {"EXTRACT(MONTH FROM g)", "5", {{"T", "g", "2024-05-06 13:45:07.250"}}},
                       {"EXTRACT(YEAR FROM g)", "2024", {{"T", "g", "2024-05-06 13:45:07.250"}}},
                       {"EXTRACT(DAYOFWEEK FROM g)", "1", {{"T", "g", "2024-05-06 13:45:07.250"}}},
                       {"EXTRACT(WEEK FROM g)", "19", {{"T", "g", "2024-05-06 13:45:07.250"}}},
                       {"EXTRACT(MINUTE FROM g)", "45", {{"T", "g", "2024-05-06 13:45:07.250"}}},
                       {"EXTRACT(MSECOND FROM g)", "250", {{"T", "g", "2024-05-06 13:45:07.250"}}},
                       {"EXTRACT(DAY FROM d)", "29", {{"T", "d", "2000-02-29"}}},
                   });
}

// The first field of an interval's kind takes the whole quotient; later
// fields take what is left.
TEST(DateFunctions, ExtractFromIntervals) {
    RunCases(true, {
                       {"EXTRACT(HOUR FROM INTERVAL '25:01:01' HOUR TO SECOND)", "25", {}},
                       {"EXTRACT(MINUTE FROM INTERVAL '25:01:01' HOUR TO SECOND)", "1", {}},
                       {"EXTRACT(SECOND FROM INTERVAL '25:01:02' HOUR TO SECOND)", "2", {}},
                       {"EXTRACT(MINUTE FROM INTERVAL '90' MINUTE)", "90", {}},
                       {"EXTRACT(DAY FROM INTERVAL '3' DAY)", "3", {}},
                       {"EXTRACT(MONTH FROM INTERVAL '2-3' YEAR TO MONTH)", "3", {}},
                       {"EXTRACT(YEAR FROM INTERVAL '2-3' YEAR TO MONTH)", "2", {}},
                       {"EXTRACT(MONTH FROM INTERVAL '27' MONTH)", "27", {}},
                       {"EXTRACT(YEAR FROM INTERVAL '-2-3' YEAR TO MONTH)", "-2", {}},
                       {"EXTRACT(MONTH FROM INTERVAL '-2-3' YEAR TO MONTH)", "-3", {}},
                       {"EXTRACT(DAY FROM INTERVAL '-3' DAY)", "-3", {}},
                       // A whole quotient beyond the 32-bit result is the range error.
                       {"EXTRACT(MINUTE FROM INTERVAL '3000000000' MINUTE)", "error 1011", {}},
                   });
    EvalFixture f(true);
    const std::string interval = f.Eval("INTERVAL '3000000000' MINUTE");
    EXPECT_EQ(interval.find("error"), std::string::npos) << interval;
}

// Parts that the argument's kind does not have are refused when the
// expression is compiled.
TEST(DateFunctions, ExtractRefusesPartsTheKindLacks) {
    RunCases(true, {
                       {"EXTRACT(DAYOFWEEK FROM TIME '10:00')", "error 700", {}},
                       {"EXTRACT(HOUR FROM DATE '2024-01-01')", "error 700", {}},
                       {"EXTRACT(DAY FROM INTERVAL '2-3' YEAR TO MONTH)", "error 700", {}},
                       {"EXTRACT(MONTH FROM INTERVAL '3' DAY)", "error 700", {}},
                       {"EXTRACT(WEEK FROM INTERVAL '3' DAY)", "error 700", {}},
                       {"EXTRACT(YEAR FROM a)", "error 700", {}},
                   });
}

TEST(DateFunctions, ExtractOfNull) {
    RunCases(true, {
                       {"EXTRACT(YEAR FROM d)", "NULL", {{"T", "d", nullptr}}},
                       {"EXTRACT(HOUR FROM g)", "NULL", {{"T", "g", nullptr}}},
                   });
    // Without the standard rules a NULL reads as day 0 and midnight.
    RunCases(false, {
                        {"EXTRACT(YEAR FROM d)", "0", {{"T", "d", nullptr}}},
                        {"EXTRACT(HOUR FROM g)", "0", {{"T", "g", nullptr}}},
                    });
}

// The result value is reused for every row: a NULL row must not show the
// previous row's part.
TEST(DateFunctions, EachRowGetsItsOwnResult) {
    EvalFixture f(true);
    ASSERT_EQ(f.Compile("EXTRACT(MONTH FROM d)"), "ok");
    f.Evaluator.SetColumn("T", "d", "2024-03-01");
    EXPECT_EQ(f.Evaluate(), "3");
    f.Evaluator.SetColumn("T", "d", nullptr);
    EXPECT_EQ(f.Evaluate(), "NULL");
    f.Evaluator.SetColumn("T", "d", "2024-11-30");
    EXPECT_EQ(f.Evaluate(), "11");
}

// Pins the process's time zone (a POSIX TZ text, which needs no zone data)
// for the life of the guard; the zone in force before comes back after, also
// when an expectation fails.
class TTimeZoneGuard {
  public:
    explicit TTimeZoneGuard(const char* Zone) {
        if (const char* saved = std::getenv("TZ")) {
            FHadZone = true;
            FSaved = saved;
        }
        setenv("TZ", Zone, 1);
        tzset();
    }
    ~TTimeZoneGuard() {
        if (FHadZone)
            setenv("TZ", FSaved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TTimeZoneGuard(const TTimeZoneGuard&) = delete;
    TTimeZoneGuard& operator=(const TTimeZoneGuard&) = delete;

  private:
    bool FHadZone = false;
    std::string FSaved;
};

// Two zones far from UTC on either side: at every hour of the day the local
// date differs from the UTC date in at least one of them (in the first from
// 10:00 UTC on, in the second before 12:00 UTC), and the local time of day
// always differs. So a reading of the wrong clock fails below whatever zone
// the machine runs in.
struct TZoneCase {
    const char* zone;
    int64_t offset;  // local time less UTC, in milliseconds
};
const TZoneCase kZones[] = {
    {"HMT-14", 14 * 3600000LL},   // UTC+14
    {"HMT+12", -12 * 3600000LL},  // UTC-12
};

// Evaluates Text between two readings of the calendar's clock (its UTC
// clock when UTC): Before and After receive the readings, Take the result.
void EvaluateBetweenReadings(const std::string& Text, bool UTC, int64_t& Before, int64_t& After,
                             const std::function<void(TBVXValue&)>& Take) {
    EvalFixture f(true);
    ASSERT_EQ(f.Compile(Text), "ok");
    Before = CurrentTimestampValue(UTC);
    f.Evaluate();
    After = CurrentTimestampValue(UTC);
    Take(f.Result());
}

// The clock is read again on every evaluation; (UTC) asks for UTC. The
// expectations bracket the evaluation with the calendar's own clock
// readings, so a change of day or second in between cannot fail them.
TEST(DateFunctions, CurrentDateAndTime) {
    for (const TZoneCase& z : kZones) {
        TTimeZoneGuard zone(z.zone);
        for (bool utc : {false, true}) {
            SCOPED_TRACE(std::string(z.zone) + (utc ? " UTC" : " local"));
            const std::string suffix = utc ? "(UTC)" : "";
            int64_t before = 0, after = 0;

            int32_t date = 0;
            EvaluateBetweenReadings("CURRENT_DATE" + suffix, utc, before, after,
                                    [&](TBVXValue& V) { date = V.GetAsDate(); });
            EXPECT_GE(date, TimestampToDayNumber(before));
            EXPECT_LE(date, TimestampToDayNumber(after));

            int64_t timestamp = 0;
            EvaluateBetweenReadings("CURRENT_TIMESTAMP" + suffix, utc, before, after,
                                    [&](TBVXValue& V) { timestamp = V.GetAsTimestamp(); });
            EXPECT_GE(timestamp, before);
            EXPECT_LE(timestamp, after);

            int32_t time = 0;
            EvaluateBetweenReadings("CURRENT_TIME" + suffix, utc, before, after,
                                    [&](TBVXValue& V) { time = V.GetAsTime(); });
            // Unless midnight passed in between, the time lies between the two.
            if (TimestampToDayNumber(before) == TimestampToDayNumber(after)) {
                EXPECT_GE(time, TimestampToTimeOfDay(before));
                EXPECT_LE(time, TimestampToTimeOfDay(after));
            }
        }
    }
}

// Local and UTC readings differ by the zone's offset.
TEST(DateFunctions, UtcAndLocalTimestampsDifferByTheZoneOffset) {
    for (const TZoneCase& z : kZones) {
        SCOPED_TRACE(z.zone);
        TTimeZoneGuard zone(z.zone);
        EvalFixture local(true), utc(true);
        ASSERT_EQ(local.Compile("CURRENT_TIMESTAMP"), "ok");
        ASSERT_EQ(utc.Compile("CURRENT_TIMESTAMP(UTC)"), "ok");
        utc.Evaluate();
        local.Evaluate();
        const int64_t difference = local.Result().GetAsTimestamp() - utc.Result().GetAsTimestamp();
        // The local reading comes second: the offset, plus at most the time
        // between the two readings.
        EXPECT_GE(difference, z.offset);
        EXPECT_LE(difference, z.offset + 60000);
    }
}

}  // namespace
}  // namespace datefuncs_test
}  // namespace dbengine
