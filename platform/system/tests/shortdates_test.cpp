// Reading short dates by the locale's separator and order, two-digit years
// in the hundred years from fifty years back, the current year for two
// numbers, and what is refused.
#include "platform/system/shortdates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/system/datetimefmt.h"

using namespace platform;

namespace shortdates_test {
namespace {

// Checks that short dates and times are read by the separators and order in force, and that
// malformed text is refused. Expected dates come from Day, which encodes year, month and day, so
// no raw day numbers appear in the tables. The date format, the time separator and the clock are
// shared settings: a test sets those it depends on before reading and sets them again at its end
// for whatever runs next.
TDateTime Day(int32_t y, int32_t m, int32_t d) {
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, m, d, 0, 0, 0, 0, value));
    return value;
}

struct Case {
    const char* text;
    char separator;
    TDateOrder order;
    std::optional<TDateTime> date;  // nullopt: refused
};

TEST(ShortDates, ReadByTheLocalesSeparatorAndOrder) {
    TDateTime now = 0;
    ASSERT_TRUE(TryEncodeDateTime(2021, 6, 15, 10, 30, 0, 0, now));
    // Two-digit years and dates without a year depend on the current year, so the clock is fixed
    // before any text is read. With 2021 the hundred years run from 1971 to 2070, hence 71 is 1971
    // and 70 is 2070.
    SetFixedClock(now);
    const TDateOrder mdy = TDateOrder::doMDY, dmy = TDateOrder::doDMY, ymd = TDateOrder::doYMD;
    // The number of digits decides how a year is read: "0" is a short year and gives 2000, while
    // "0000" means year 0 and is refused. With two numbers the order still says which is the
    // month, and year-month-day order reads "12/24" as month and day.
    const Case cases[] = {
        {"12/31/2021", '/', mdy, Day(2021, 12, 31)},
        {" 31.12.2021 ", '.', dmy, Day(2021, 12, 31)},
        {"2021-12-31", '-', ymd, Day(2021, 12, 31)},
        {"3/1/12", '/', mdy, Day(2012, 3, 1)},
        {"1/5/70", '/', dmy, Day(2070, 5, 1)},   // within fifty years back...
        {"1/5/71", '/', dmy, Day(1971, 5, 1)},   // ...or on
        {"1/5/007", '/', dmy, Day(7, 5, 1)},     // three digits are the year itself
        {"24/12", '/', dmy, Day(2021, 12, 24)},  // two numbers: this year
        {"12/24", '/', mdy, Day(2021, 12, 24)},
        {"12/24", '/', ymd, Day(2021, 12, 24)},
        {"31.12.2021", '/', dmy, std::nullopt},
        {"29/2/2021", '/', dmy, std::nullopt},
        {"1/13/2021", '/', dmy, std::nullopt},
        {"1/1/0", '/', dmy, Day(2000, 1, 1)},
        {"1/1/0000", '/', dmy, std::nullopt},
        {"1/1/10000", '/', dmy, std::nullopt},
        {"00001/1/2021", '/', dmy, std::nullopt},
        {"1/1/2021/1", '/', dmy, std::nullopt},
        {"1//2021", '/', dmy, std::nullopt},
        {"5", '/', dmy, std::nullopt},
        {"", '/', dmy, std::nullopt},
        {"a/b/c", '/', dmy, std::nullopt},
        {"+1/1/2021", '/', dmy, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetShortDateFormat(c.separator, c.order);
        EXPECT_EQ(DateSeparator(), c.separator);
        // The -1 must survive a refusal, which value_or(-1) checks below.
        TDateTime value = -1;
        EXPECT_EQ(TryStrToDate(c.text, value), c.date.has_value());
        EXPECT_EQ(value, c.date.value_or(-1));
    }
    SetShortDateFormat('/', mdy);
    SetFixedClock(std::nullopt);
}

TEST(ShortTimes, ReadHoursMinutesAndSecondsByTheTimeSeparator) {
    struct TimeCase {
        const char* text;
        char separator;
        std::optional<int32_t> seconds;  // nullopt: refused
    };
    // Hours and minutes are required and seconds are optional. " 9:05 " is 9 * 3600 + 5 * 60 =
    // 32700 seconds, and the last second of the day is 86399.
    const TimeCase cases[] = {
        {"14:00", ':', 14 * 3600},
        {" 9:05 ", ':', 9 * 3600 + 5 * 60},
        {"23:59:59", ':', 86399},
        {"00:30", ':', 30 * 60},
        {"14.30", '.', 14 * 3600 + 30 * 60},
        {"14.30", ':', std::nullopt},
        {"24:00", ':', std::nullopt},
        {"12:60", ':', std::nullopt},
        {"12:00:60", ':', std::nullopt},
        {"123:00", ':', std::nullopt},
        {"14", ':', std::nullopt},
        {"14:", ':', std::nullopt},
        {":30", ':', std::nullopt},
        {"1:2:3:4", ':', std::nullopt},
        {"", ':', std::nullopt},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.text);
        SetTimeSeparator(c.separator);
        TDateTime value = -1;
        EXPECT_EQ(TryStrToTime(c.text, value), c.seconds.has_value());
        // A time is a fraction of a day, so multiplying by 86400 gives seconds. The comparison
        // allows a tiny error because most such fractions have no exact binary form.
        if (c.seconds)
            EXPECT_NEAR(value * 86400, *c.seconds, 1e-6);
        else
            EXPECT_EQ(value, -1);
    }
    SetTimeSeparator(':');
}

TEST(ShortTimes, DateAndTimeTogether) {
    SetShortDateFormat('/', TDateOrder::doDMY);
    TDateTime value = 0;
    ASSERT_TRUE(TryStrToDateTime("11/12/2026 14:30", value));
    // Day comes first in this order, so 11/12 is 11 December, and 14:30 adds 14.5 / 24 of a day.
    EXPECT_NEAR(value, Day(2026, 12, 11) + 14.5 / 24, 1e-9);
    ASSERT_TRUE(TryStrToDateTime("11/12/2026", value));
    EXPECT_EQ(value, Day(2026, 12, 11));
    ASSERT_TRUE(TryStrToDateTime("01/01/1800 06:00", value));
    EXPECT_NEAR(value, Day(1800, 1, 1) - 0.25, 1e-9);  // before day 0 the time counts down
    // One bad part refuses the whole text, and the 5 has to remain through all three calls.
    value = 5;
    EXPECT_FALSE(TryStrToDateTime("11/12/2026 25:00", value));
    EXPECT_FALSE(TryStrToDateTime("31/02/2026 10:00", value));
    EXPECT_FALSE(TryStrToDateTime("11/12/2026 x", value));
    EXPECT_EQ(value, 5);
    SetShortDateFormat('/', TDateOrder::doMDY);
}

}  // namespace
}  // namespace shortdates_test
