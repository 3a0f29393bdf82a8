// Date and time pictures: the calendar, the fixed clock and the picture
// formatter with its defaults and rejected pictures.
#include "platform/system/datetimefmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/system/object.h"

using namespace platform;

namespace datetimefmt_test {
namespace {

// Builds a date value for the tests. EXPECT is used because ASSERT works only in functions
// returning void, so a rejected date marks the test as failed but still returns a value.
TDateTime At(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0,
             int32_t ms = 0) {
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, ms, v));
    return v;
}

TEST(DateTimeEncode, SerialsCountDaysFromTheEndOf1899) {
    EXPECT_EQ(At(1899, 12, 30), 0.0);
    EXPECT_EQ(At(1900, 1, 1), 2.0);
    EXPECT_EQ(At(2000, 2, 29), 36585.0);
    // Before day zero the time of day is taken away from the negative day number: 29 December is
    // -1 and 06:00 is a quarter day, giving -1.25 and not -0.75.
    EXPECT_EQ(At(1899, 12, 29, 6), -1.25);
    EXPECT_DOUBLE_EQ(At(2026, 12, 13, 18), 46369.75);
    TDateTime v = 0;
    // Each call breaks one limit: a 29 February outside a leap year, year 0, month 13 and hour 24.
    EXPECT_FALSE(TryEncodeDateTime(2001, 2, 29, 0, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeDateTime(0, 1, 1, 0, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeDateTime(2000, 13, 1, 0, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeDateTime(2000, 1, 1, 24, 0, 0, 0, v));
}

struct PictureCase {
    const char* picture;
    const char* expected;
};
// Sunday 7 March 2027, 14:05:09.045.
const PictureCase kPictures[] = {
    {"d.M.yyyy", "7.3.2027"},
    {"dd.MM.yy", "07.03.27"},
    {"ddd, dddd", "Sun, Sunday"},
    {"MMM MMMM", "Mar March"},
    {"HH:mm:ss", "14:05:09"},
    {"h:mm AM/PM", "2:05 PM"},
    {"hh:nn a/p", "02:05 p"},
    {"h ampm", "2 PM"},
    {"zzz", "045"},
    {"ddddd", "3/7/2027"},
    {"dddddd", "Sunday, March 7, 2027"},
    {"t", "2:05 PM"},
    {"tt", "2:05:09 PM"},
    {"c", "3/7/2027 2:05:09 PM"},
    {"'day' d \"of\" MMMM", "day 7 of March"},
    {"yyyy-MM-dd", "2027-03-07"},
    {"", ""},
    {"#!?", "#!?"},
};

TEST(DateTimeFormat, Pictures) {
    const TDateTime value = At(2027, 3, 7, 14, 5, 9, 45);
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.picture);
        std::string out;
        EXPECT_TRUE(TryFormatDateTime(c.picture, value, out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(DateTimeFormat, MidnightMorningAndDateOnly) {
    EXPECT_EQ(FormatDateTime("h:mm AMPM", At(2027, 3, 7)), "12:00 AM");
    // The slash form copies the case of the picture, so "am/pm" gives "am". The form without a
    // slash gives capitals even when written in lower case, as the "h ampm" row above shows.
    EXPECT_EQ(FormatDateTime("h:mm am/pm", At(2027, 3, 7, 9, 30)), "9:30 am");
    // At exactly midnight the "c" picture leaves out the time, whereas the afternoon value above
    // prints both parts.
    EXPECT_EQ(FormatDateTime("c", At(2027, 3, 7)), "3/7/2027");
    EXPECT_EQ(FormatDateTime("dddd", At(1899, 12, 30)), "Saturday");
    // The year is padded to four digits, and the weekday must also come out right for a large
    // negative day number.
    EXPECT_EQ(FormatDateTime("dddd yyyy", At(1, 1, 1)), "Monday 0001");
}

TEST(DateTimeFormat, RejectedPicturesAndValues) {
    const struct {
        const char* picture;
        double value;
    } cases[] = {
        {"dd 'MM", 1000},
        {"\"open", 1000},
        {"d", std::numeric_limits<double>::quiet_NaN()},
        {"d", std::numeric_limits<double>::infinity()},
        {"d", 1e300},
        {"d", -1e9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        // Starts non-empty to show that a rejected call clears the output and does not leave old
        // text behind.
        std::string out = "x";
        EXPECT_FALSE(TryFormatDateTime(c.picture, c.value, out));
        EXPECT_TRUE(out.empty());
        EXPECT_THROW(FormatDateTime(c.picture, c.value), EConvertError);
    }
    // A picture whose text grows past 4,096 bytes.
    std::string long_picture;
    // The picture is only 300 times 6, or 1,800 bytes, so it is the formatted text and not the
    // picture that passes the limit.
    for (int i = 0; i < 300; ++i) long_picture += "dddddd";
    std::string out;
    EXPECT_FALSE(TryFormatDateTime(long_picture, 1000, out));
}

TEST(DateTimeClock, TestsFixTheClock) {
    SetFixedClock(At(2027, 3, 7, 14));
    EXPECT_EQ(Now(), At(2027, 3, 7, 14));
    // The fixed time outlasts the call that set it, so it is removed here to bring back the real
    // clock for later code. The bounds below are wide because the real time is unknown.
    SetFixedClock(std::nullopt);
    const TDateTime now = Now();
    EXPECT_GT(now, At(2020, 1, 1));
    EXPECT_LT(now, At(2200, 1, 1));
}

}  // namespace
}  // namespace datetimefmt_test
