// Formatted text conversions: user date and time formats in both directions,
// numbers with a user decimal character, and Booleans with user texts.
#include "dbengine/foundation/formats.h"

#include <gtest/gtest.h>

#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/tests/date_values.h"

namespace dbengine {
namespace formats_test {
namespace {

using testing::Day;
using testing::Time;

// Exercises the conversions between text and dates, times, timestamps, numbers and Booleans. The
// two helpers here turn a format string into a parsed format, and the tests hand that to the
// reading and writing functions. Most tests walk a table of cases and name the current one with
// SCOPED_TRACE, so a failure points to its row. A failed read is expected to return false and also
// to overwrite the caller's variable with zero or false, which is why result variables often start
// at a value such as -1.
TBVXDateFormat DateFormat(const std::string& Format) {
    TBVXDateFormat f;
    ParseDateFormat(Format, f);
    return f;
}

// The markers are fixed to AM and PM, so texts read or written through a format with an n part
// must use them. An error raised by the parser passes straight through, which the bad format test
// relies on.
TBVXTimeFormat TimeFormat(const std::string& Format) {
    TBVXTimeFormat f;
    ParseTimeFormat(Format, "AM", "PM", f);
    return f;
}

TEST(ParseDateFormat, SplitsFormatsIntoComponentsAndTemplate) {
    struct Case {
        const char* format;
        // Components stand in the order they appear in the format, not in a fixed year, month, day
        // order.
        std::array<std::string, 3> components;
        const char* templ;
    };
    // Each run of one letter becomes an upper-case component and a two-character placeholder in
    // the template; other characters are copied. For "d.M.yy" the runs d, M and yy give "D", "M",
    // "YY" and the template "%D.%M.%Y", so the run length survives only in Components.
    const Case kCases[] = {
        {"mm/dd/yyyy", {"MM", "DD", "YYYY"}, "%M/%D/%Y"},
        {"ddmmyyyy", {"DD", "MM", "YYYY"}, "%D%M%Y"},
        {"d.M.yy", {"D", "M", "YY"}, "%D.%M.%Y"},
        {"YYYY-MM-DD", {"YYYY", "MM", "DD"}, "%Y-%M-%D"},
        {"dd/mm/yyy", {"DD", "MM", "YYY"}, "%D/%M/%Y"},
        {"[yyyy] mm, dd.", {"YYYY", "MM", "DD"}, "[%Y] %M, %D."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        const TBVXDateFormat f = DateFormat(c.format);
        EXPECT_EQ(f.Components, c.components);
        EXPECT_EQ(f.Template, c.templ);
    }
}

TEST(ParseTimeFormat, SplitsFormatsIntoComponentsAndTemplate) {
    struct Case {
        const char* format;
        // Slots fill from the left and the unused ones at the end stay empty. In "hh:mm n" the
        // marker therefore lands in the third slot, not in one reserved for it.
        std::array<std::string, 5> components;
        const char* templ;
    };
    const Case kCases[] = {
        {"hhmmss", {"HH", "MM", "SS", "", ""}, "%H%M%S"},
        {"hh:mm n", {"HH", "MM", "N", "", ""}, "%H:%M %N"},
        {"hh:mm:ss.zzz n", {"HH", "MM", "SS", "ZZZ", "N"}, "%H:%M:%S.%Z %N"},
        {"H.m", {"H", "M", "", "", ""}, "%H.%M"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        TBVXTimeFormat f;
        // Markers other than those of the helper show that the texts are stored as passed in.
        ParseTimeFormat(c.format, "vorm.", "nachm.", f);
        EXPECT_EQ(f.Components, c.components);
        EXPECT_EQ(f.Template, c.templ);
        EXPECT_EQ(f.AMText, "vorm.");
        EXPECT_EQ(f.PMText, "nachm.");
    }
}

TEST(ParseFormats, BadFormatsRaiseFormatStringErrors) {
    struct Case {
        const char* format;
        bool time;
        const char* message;
    };
    const Case kCases[] = {
        {"dd/mm/y", false, "Invalid year (y) component"},
        {"dd/mm/yyyyy", false, "Invalid year (y) component"},
        {"mm/yyyy", false, "Missing year (y), month (m), or day (d) component"},
        {"", false, "Missing year (y), month (m), or day (d) component"},
        {"dd/mm/yyyy/dd", false, "Too many date components"},
        {"ddd/mm/yyyy", false, "Invalid day (d) component"},
        {"mmm/dd/yyyy", false, "Invalid month (m) component"},
        {"dD/mm/yyyy", false, "Too many date components"},  // a change of case starts a part
        {"hh", true, "Missing hour (h) or minute (m) component"},
        {"hhh:mm", true, "Invalid hour (h) component"},
        {"hh:mmm", true, "Invalid minute (m) component"},
        {"hh:mm:sss", true, "Invalid second (s) component"},
        {"hh:mm:ss.zz", true, "Invalid millisecond (z) component"},
        {"hh:mm nn", true, "Invalid 12-hour (a) component"},
        {"h:m:s:z:n:h", true, "Too many time components"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        try {
            if (c.time) {
                TimeFormat(c.format);
            } else {
                DateFormat(c.format);
            }
            // Without this line a format that is wrongly accepted would leave the loop body
            // quietly and the case would pass.
            ADD_FAILURE() << "no error raised";
        } catch (const EBVXException& e) {
            // The code is the same for date and time formats; only the message tells the cases
            // apart. It quotes the format with its case unchanged, and for an empty format two
            // blanks stand before the bracket.
            EXPECT_EQ(e.ErrorCode, 1400);
            EXPECT_EQ(e.ErrorMsg, std::string("Error in the format string ") + c.format + " (" +
                                      c.message + ")");
        }
    }
}

TEST(CheckFormatParts, OptionalPartsMayBeEmpty) {
    EXPECT_NO_THROW(CheckTimeFormatPart("hh:mm", "", true));
    // The last argument decides whether an empty part passes: the same call with true is accepted
    // just above.
    EXPECT_THROW(CheckTimeFormatPart("hh:mm", "", false), EBVXException);
    EXPECT_THROW(CheckDateFormatPart("mm/yyyy", "", false), EBVXException);
    EXPECT_NO_THROW(CheckDateFormatPart("yyy", "yyy", false));  // accepted, never converted
    EXPECT_NO_THROW(CheckTimeFormatPart("z", "z", true));
    // Being optional excuses only an empty part. A part that is present must still have a valid
    // length, and zz has neither one z nor three.
    EXPECT_THROW(CheckTimeFormatPart("zz", "zz", true), EBVXException);
}

TEST(FormattedTextToDate, ReadsFieldsThroughTheTemplate) {
    struct Case {
        const char* text;
        const char* format;
        int32_t date;  // 0: rejected
    };
    // A field takes the whole run of digits, whatever the length of its component, so "7" and
    // "0007" both read as month 7 under mm. Literals must match, text left over after the template
    // is ignored, and the finished date must exist: February 29 passes in 2024, February 30 does
    // not.
    const Case kCases[] = {
        {"7/4/2024", "mm/dd/yyyy", Day(2024, 7, 4)},
        {"07/04/2024", "mm/dd/yyyy", Day(2024, 7, 4)},
        {"04.07.2024", "dd.mm.yyyy", Day(2024, 7, 4)},
        {"04072024", "ddmmyyyy", 0},  // one digit run swallows every field
        {"2024-7-4 and more", "yyyy-mm-dd", Day(2024, 7, 4)},
        {"0007/0004/2024", "mm/dd/yyyy", Day(2024, 7, 4)},
        {"13/01/2024", "mm/dd/yyyy", 0},
        {"02/30/2024", "mm/dd/yyyy", 0},
        {"02/29/2024", "mm/dd/yyyy", Day(2024, 2, 29)},
        {"07-04-2024", "mm/dd/yyyy", 0},
        {"/4/2024", "mm/dd/yyyy", 0},
        {"07/04", "mm/dd/yyyy", 0},  // no year read
        {"07/04/10000", "mm/dd/yyyy", 0},
        {"07/04/99999999999999999999", "mm/dd/yyyy", 0},
        {"07/04/2024", "mm/dd/yyy", 0},  // a YYY year is never read
        {"", "mm/dd/yyyy", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " as " + c.format);
        // Starting at -1 shows that a rejected text sets the date to 0 and does not just leave it
        // alone.
        int32_t date = -1;
        // The expected return value comes from the date column, where 0 marks a rejected text.
        EXPECT_EQ(FormattedTextToDate(c.text, DateFormat(c.format), date), c.date != 0);
        EXPECT_EQ(date, c.date);
    }
}

TEST(FormattedTextToDate, TwoDigitYearsFallInTheHundredYearsFromFiftyBack) {
    struct Case {
        int32_t value;
        int32_t currentYear;
        int32_t year;
    };
    // The window starts fifty years before the current year and is a hundred years long. For 2026
    // it runs from 1976 to 2075, so 75 becomes 2075 and 76 becomes 1976; for 2000 it runs from
    // 1950 to 2049.
    const Case kCases[] = {
        {24, 2026, 2024}, {75, 2026, 2075}, {76, 2026, 1976}, {0, 2026, 2000},
        {99, 2026, 1999}, {50, 2000, 1950}, {49, 2000, 2049}, {0, 2050, 2000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TwoDigitYearToYear(c.value, c.currentYear), c.year);
    }
    int32_t date = 0;
    ASSERT_TRUE(FormattedTextToDate("07/04/24", DateFormat("mm/dd/yy"), date));
    int32_t year = 0, month = 0, day = 0;
    DecodeDayNumber(date, year, month, day);
    // The expected year is worked out from today's year, since the window moves with the clock and
    // a fixed year would not hold for good.
    EXPECT_EQ(year, TwoDigitYearToYear(24, CurrentYear()));
    EXPECT_EQ(year % 100, 24);
    EXPECT_EQ(month, 7);
    EXPECT_EQ(day, 4);
}

TEST(FormattedTextToTime, ReadsTwelveAndTwentyFourHourClocks) {
    struct Case {
        const char* text;
        const char* format;
        bool ok;
        int32_t time;
    };
    // With a marker, 12 AM becomes hour 0, 12 PM stays 12 and 1 PM becomes 13; the marker is
    // matched without regard to case. A fraction is read as a plain number of milliseconds, so
    // ".5" under z is 5 milliseconds, not 500.
    const Case kCases[] = {
        {"12:05 AM", "hh:mm n", true, Time(0, 5)},
        {"12:05 PM", "hh:mm n", true, Time(12, 5)},
        {"1:05 pm", "hh:mm n", true, Time(13, 5)},
        {"1:05 am", "hh:mm n", true, Time(1, 5)},
        {"1:05 XM", "hh:mm n", false, 0},
        {"1:05 ", "hh:mm n", true, Time(1, 5)},  // unread template does not matter
        {"1:05", "hh:mm n", true, Time(1, 5)},   // the text ran out before the marker
        {"13:07:02.045", "hh:mm:ss.zzz", true, Time(13, 7, 2, 45)},
        {"13:07:02.5", "hh:mm:ss.z", true, Time(13, 7, 2, 5)},
        {"130702", "hhmmss", false, 0},
        {"24:00", "hh:mm", false, 0},
        {"23:60", "hh:mm", false, 0},
        {"13 PM", "h n", true, Time(13, 0)},  // an afternoon hour stays as read
        {"abc", "hh:mm", false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " as " + c.format);
        int32_t time = -1;
        EXPECT_EQ(FormattedTextToTime(c.text, TimeFormat(c.format), time), c.ok);
        EXPECT_EQ(time, c.time);
    }
}

TEST(FormattedText, WritesDatesAndTimesThroughTheTemplate) {
    const int32_t date = Day(2024, 7, 4);
    struct DateCase {
        const char* format;
        const char* text;
    };
    // Doubled letters pad to two digits and single ones do not, so July is "07" under mm and "7"
    // under m. A yyy year has no conversion, and its placeholder stays in the text.
    const DateCase kDateCases[] = {
        {"mm/dd/yyyy", "07/04/2024"}, {"dd.mm.yyyy", "04.07.2024"}, {"d/m/yy", "4/7/24"},
        {"yyyymmdd", "20240704"},     {"dd/mm/yyy", "04/07/%Y"},
    };
    for (const DateCase& c : kDateCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(DateToFormattedText(date, DateFormat(c.format)), c.text);
    }
    EXPECT_EQ(DateToFormattedText(Day(2005, 12, 31), DateFormat("dd/mm/yy")), "31/12/05");
    // A four-letter year is not padded: 987 comes out with three digits.
    EXPECT_EQ(DateToFormattedText(Day(987, 1, 2), DateFormat("yyyy-m-d")), "987-1-2");

    struct TimeCase {
        int32_t time;
        const char* format;
        const char* text;
    };
    // The n part switches the hour to the twelve-hour clock: 13 is written as 01 PM, and both 0
    // and 12 as 12. The same time without n keeps hour 13. Milliseconds are padded to three digits
    // under zzz only.
    const TimeCase kTimeCases[] = {
        {Time(13, 7, 2, 45), "hh:mm:ss.zzz n", "01:07:02.045 PM"},
        {Time(13, 7, 2, 45), "hh:mm:ss.zzz", "13:07:02.045"},
        {Time(0, 5), "hh:mm n", "12:05 AM"},
        {Time(11, 59), "h:mm n", "11:59 AM"},
        {Time(12, 0), "h:mm n", "12:00 PM"},
        {Time(23, 1), "h:mm n", "11:01 PM"},
        {Time(9, 5, 3, 7), "h:m:s.z", "9:5:3.7"},
        {Time(9, 5, 3), "hhmmss", "090503"},
    };
    for (const TimeCase& c : kTimeCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(TimeToFormattedText(c.time, TimeFormat(c.format)), c.text);
    }
}

TEST(FormattedText, TimestampsRoundTripThroughDateBlankTime) {
    const TBVXDateFormat d = DateFormat("dd/mm/yyyy");
    const TBVXTimeFormat t = TimeFormat("hh:mm:ss.zzz n");
    // The cast has to come before the multiplication: at 86400000 milliseconds a day, an int32_t
    // would overflow after 24 days.
    const int64_t ts =
        static_cast<int64_t>(Day(2024, 7, 4)) * MillisecondsPerDay + Time(15, 30, 1, 2);
    const std::string text = TimestampToFormattedText(d, t, ts);
    EXPECT_EQ(text, "04/07/2024 03:30:01.002 PM");
    int64_t back = -1;
    ASSERT_TRUE(FormattedTextToTimestamp(text, d, t, back));
    EXPECT_EQ(back, ts);

    // Both halves must be valid: the rows have no time, an hour of 25, a date that does not exist,
    // and no date before the blank.
    const char* const kRejected[] = {"04/07/2024", "04/07/2024 25:00:00.000 PM", "31/02/2024 01:00",
                                     " 01:00"};
    for (const char* r : kRejected) {
        SCOPED_TRACE(r);
        // Set again for each text, because the 0 left by one rejected text would hide a missing
        // write for the next.
        back = -1;
        EXPECT_FALSE(FormattedTextToTimestamp(r, d, t, back));
        EXPECT_EQ(back, 0);
    }
}

TEST(FormattedText, PercentSignsInTheFormatNeverReadPastTheComponents) {
    // The last percent sign is a literal with no component letter behind it, so the template ends
    // in a bare sign that must not be taken for a placeholder.
    const TBVXDateFormat f = DateFormat("dd/mm/yyyy %");
    EXPECT_EQ(f.Template, "%D/%M/%Y %");
    int32_t date = -1;
    EXPECT_FALSE(FormattedTextToDate("04/07/2024 5", f, date));
    EXPECT_EQ(date, 0);
    // Here the text ends before the literal tail of the template, which is accepted just as a
    // missing time marker is.
    EXPECT_TRUE(FormattedTextToDate("04/07/2024", f, date));
    EXPECT_EQ(date, Day(2024, 7, 4));
}

TEST(FormattedText, NumbersWithAUserDecimalCharacter) {
    double f = -1;
    EXPECT_TRUE(FormattedTextToFloat("3,25", ',', f));
    EXPECT_DOUBLE_EQ(f, 3.25);
    EXPECT_TRUE(FormattedTextToFloat("-1,5E3", ',', f));
    EXPECT_DOUBLE_EQ(f, -1500);
    EXPECT_FALSE(FormattedTextToFloat("abc", ',', f));
    // The variable still held -1500 from the read before, so 0 shows that the failure wrote to it.
    EXPECT_EQ(f, 0);
    // The value lies beyond the range of a double and is rejected, not returned as infinity.
    EXPECT_FALSE(FormattedTextToFloat("1e999", '.', f));
    EXPECT_EQ(f, 0);
    EXPECT_EQ(FloatToFormattedText(3.25, ','), "3,25");
    EXPECT_EQ(FloatToFormattedText(-0.5, '#'), "-0#5");

    int64_t d = -1;
    EXPECT_TRUE(FormattedTextToCurr("3,25", ',', d));
    // Currency values are integers with four implied decimals: 3.25 times 10000 is 32500, and 12
    // becomes 120000.
    EXPECT_EQ(d, 32500);
    EXPECT_TRUE(FormattedTextToCurr("12", ',', d));
    EXPECT_EQ(d, 120000);
    // A second decimal character makes the whole text invalid; the part before it is not used.
    EXPECT_FALSE(FormattedTextToCurr("3,2,5", ',', d));
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(FormattedTextToCurr("99999999999999999999", ',', d));
    EXPECT_EQ(d, 0);
    // Trailing zeros are dropped on writing, and the decimal character goes too when nothing
    // follows it: -120000 gives "-12".
    EXPECT_EQ(CurrToFormattedText(32500, ','), "3,25");
    EXPECT_EQ(CurrToFormattedText(-120000, ','), "-12");
}

TEST(FormattedText, BooleansWithUserTexts) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    // User texts are compared without regard to case, and only the two texts passed in count, so
    // "yes" is rejected here.
    const Case kCases[] = {
        {"Ja", true, true},    {"JA", true, true}, {"nein", true, false},
        {"yes", false, false}, {"", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected value, so the check below passes only if the call
        // wrote the result, for rejected texts too.
        bool b = !c.value;
        EXPECT_EQ(FormattedTextToBoolean(c.text, "ja", "Nein", b), c.ok);
        EXPECT_EQ(b, c.value);
    }
}

}  // namespace
}  // namespace formats_test
}  // namespace dbengine
