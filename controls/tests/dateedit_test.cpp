// Reading typed dates and times with their shortcuts (a fixed clock on
// Friday 11 December 2026, 10:30, in two locales), showing values by kind,
// and classifying values.
#include "controls/dateedit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/system/datetimefmt.h"
#include "platform/system/shortdates.h"

using namespace controls;
using namespace platform;

namespace dateedit_test {
namespace {

using TKind = TzuvDateTimeKind;

TDateTime At(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t n = 0) {
    // Starts at 0 because the check below only records a failure for an impossible date and lets
    // the test go on.
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, m, d, h, n, 0, 0, v));
    return v;
}

// A time is a fraction of a day of 1440 minutes, with day part 0: 14:30 is 870 / 1440, about
// 0.604.
TDateTime Clock(int32_t h, int32_t n) {
    return (h * 60 + n) / 1440.0;
}

// Run in two locales: day, month, year with "/" and with ".".
class ParseShortcut : public ::testing::TestWithParam<char> {
  protected:
    void SetUp() override {
        // The date format and the clock are global settings, not part of the fixture. TearDown has
        // to put both back, or later tests would run with this separator and a stopped clock.
        SetShortDateFormat(GetParam(), TDateOrder::doDMY);
        SetFixedClock(At(2026, 12, 11, 10, 30));
    }
    void TearDown() override {
        SetShortDateFormat('/', TDateOrder::doMDY);
        SetFixedClock(std::nullopt);
    }
    // Text with "/" standing for the locale's date separator.
    std::string Local(const std::string& text) const {
        // Works on a copy, so one table of entries serves both locales.
        std::string out = text;
        for (char& c : out)
            if (c == '/') c = GetParam();
        return out;
    }
};

// value is checked after failures too: a failed "+" or "-" entry leaves the start value, while a
// DATE ERROR or TIME ERROR replaces it with the clock's date or time.
struct Case {
    const char* text;  // "/" is the locale's date separator
    TDateTime start;   // the value before
    bool ok;
    TDateTime value;    // after
    const char* error;  // ErrorText after ("-" unchanged)
};

void Check(TKind kind, const Case& c, const std::string& text) {
    SCOPED_TRACE(text);
    TDateTime value = c.start;
    // The "-" is a marker no parse result uses, so an error text left alone can be told from one
    // that was cleared to empty.
    std::string error = "-";
    EXPECT_EQ(ParseDateTimeShortcut(kind, text, value, error), c.ok);
    // Times are binary fractions of a day, so they are compared with a tolerance; 1e-7 of a day is
    // under a hundredth of a second.
    EXPECT_NEAR(value, c.value, 1e-7);
    EXPECT_EQ(error, c.error);
}

// Short digit entries take what is missing from the clock: "12" is the 12th of December 2026 and
// "1503" 15 March 2026. Length alone does not settle the split: "111226" is read 11, 12, 26 but
// "122026" as 1, 2, 2026, and "1122026" as 1, 12, 2026 but "3012026" as 30, 1, 2026. Typed dates
// are not moved off a weekend.
TEST_P(ParseShortcut, DateEntries) {
    const TDateTime fri = At(2026, 12, 11), mon = At(2026, 12, 14), today = fri;
    // The weekend rule always moves forward, also when subtracting: 4 March less 3 days is Sunday
    // 1 March and becomes Monday the 2nd. The text "(i)" marks entries with a number that cannot
    // be used: too many digits, an unknown unit, a result off the calendar, or a count beyond the
    // limit, as with 70000 days, which would only reach the year 2218.
    const Case cases[] = {
        {"", fri, true, 0, ""},
        {"0", fri, true, At(2026, 12, 11, 10, 30), ""},
        {"13/12/2026", fri, true, At(2026, 12, 13), "-"},  // as it stands, a Sunday
        // Relative: onto Monday past a weekend, "i" staying on it.
        {"+2d", fri, true, mon, "-"},
        {"i2d", fri, true, At(2026, 12, 13), "-"},
        {"I1D", fri, true, At(2026, 12, 12), "-"},
        {"+1d", fri, true, mon, "-"},
        {"+2", fri, true, mon, "-"},  // days without a unit
        {"+2w", fri, true, At(2026, 12, 25), "-"},
        {"+1m", At(2026, 1, 31), true, At(2026, 3, 3), "-"},  // 31 February carries on
        {"-1d", At(2026, 7, 1), true, At(2026, 6, 30), "-"},
        {"-1m", At(2026, 1, 15), true, At(2025, 12, 15), "-"},
        {"+1y", At(2026, 12, 10), true, At(2027, 12, 10), "-"},
        {"-3d", At(2026, 3, 4), true, At(2026, 3, 2), "-"},  // 1 March, a Sunday
        // Typed digits: day, month, year.
        {"12", fri, true, At(2026, 12, 12), "-"},
        {"1503", fri, true, At(2026, 3, 15), "-"},
        {"111226", fri, true, At(2026, 12, 11), "-"},
        {"122026", fri, true, At(2026, 2, 1), "-"},
        {"1122026", fri, true, At(2026, 12, 1), "-"},
        {"3012026", fri, true, At(2026, 1, 30), "-"},
        {"11122026", fri, true, At(2026, 12, 11), "-"},
        {"1/1", fri, true, At(2026, 1, 1), "-"},
        {"1/12026", fri, true, At(2026, 1, 1), "-"},  // 1, then month and year run together
        // Errors.
        {"+x", fri, false, fri, "+ or - ERROR"},
        {"+99999999999m", fri, false, fri, "+ or - ERROR (i)"},
        {"+70000d", fri, false, fri, "+ or - ERROR (i)"},
        {"-9999y", fri, false, fri, "+ or - ERROR (i)"},
        {"+8000y", fri, false, fri, "+ or - ERROR (i)"},
        {"-2147483648w", fri, false, fri, "+ or - ERROR (i)"},
        {"+2q", fri, false, fri, "+ or - ERROR (i)"},
        {"123456789012", fri, false, today, "DATE ERROR"},
        {"//", fri, false, today, "DATE ERROR"},
        {"3102", fri, false, today, "DATE ERROR"},  // 31 February
        {"/", fri, false, fri, "-"},
        {"7", fri, false, fri, "-"},
        {"ab", fri, false, fri, "-"},
    };
    for (const Case& c : cases) Check(TKind::zuvkDate, c, Local(c.text));
}

TEST_P(ParseShortcut, TimeEntries) {
    // Starting at 10:00 and not at the clock's 10:30 shows which errors keep the value and which
    // replace it.
    const TDateTime ten = Clock(10, 0);
    // A number without a unit means minutes here, not days. Sums wrap round midnight and keep day
    // part 0: 0:30 less 90 is -60 minutes, and 1440 - 60 is 23:00. The dot separates hours and
    // minutes, so "9.5" is 9:05. A "0" gives the full present moment, date included.
    const Case cases[] = {
        {"14", ten, true, Clock(14, 0), "-"},
        {"14:", ten, true, Clock(14, 0), "-"},
        {"14.", ten, true, Clock(14, 0), "-"},
        {".30", ten, true, Clock(0, 30), "-"},
        {"9.5", ten, true, Clock(9, 5), "-"},
        {"14:30", ten, true, Clock(14, 30), "-"},
        {"+90", ten, true, Clock(11, 30), "-"},
        {"+1h", ten, true, Clock(11, 0), "-"},
        {"+30", Clock(23, 45), true, Clock(0, 15), "-"},
        {"-90", Clock(0, 30), true, Clock(23, 0), "-"},
        {"0", ten, true, At(2026, 12, 11, 10, 30), ""},
        {"25", ten, false, Clock(10, 30), "TIME ERROR"},
        {"::", ten, false, Clock(10, 30), "TIME ERROR"},
        {"123456", ten, false, Clock(10, 30), "TIME ERROR"},
        {"-x", ten, false, ten, "+ or - ERROR"},
        {"+99999999999", ten, false, ten, "+ or - ERROR (i)"},
        {"1a", ten, false, ten, "-"},
    };
    // Passed without Local: these entries hold no date separator, and both ":" and "." must work
    // in either locale.
    for (const Case& c : cases) Check(TKind::zuvkTime, c, c.text);
}

TEST_P(ParseShortcut, DateAndTimeEntries) {
    const TDateTime thu = At(2026, 12, 10, 8, 15);
    // Without a unit the number again means minutes, while "+1d" keeps the time of day. Friday
    // 23:45 plus 30 minutes falls on Saturday, so "+30" goes on to Monday 0:15 and "i30" stays on
    // Saturday 0:15. A typed date alone, such as "12", drops the old time.
    const Case cases[] = {
        {"11/12/2026 14:30", thu, true, At(2026, 12, 11, 14, 30), "-"},
        {"+1d", thu, true, At(2026, 12, 11, 8, 15), "-"},
        {"+90", thu, true, At(2026, 12, 10, 9, 45), "-"},
        {"+30", At(2026, 12, 11, 23, 45), true, At(2026, 12, 14, 0, 15), "-"},
        {"i30", At(2026, 12, 11, 23, 45), true, At(2026, 12, 12, 0, 15), "-"},
        {"12", thu, true, At(2026, 12, 12), "-"},
        {"11/12/2026 x", thu, false, thu, "-"},
    };
    for (const Case& c : cases) Check(TKind::zuvkDateTime, c, Local(c.text));
}

// Runs every entry of the three tables twice, once for each separator.
INSTANTIATE_TEST_SUITE_P(Locales, ParseShortcut, ::testing::Values('/', '.'));

TEST(ParseShortcutValue, AValueOffTheCalendarCountsFromDayZero) {
    SetFixedClock(At(2026, 12, 11, 10, 30));
    for (double start : {double(NAN), double(INFINITY), -1e300, 1e300}) {
        TDateTime value = start;
        std::string error;
        EXPECT_TRUE(ParseDateTimeShortcut(TKind::zuvkDate, "i1d", value, error));
        // Day zero is 30 December 1899. The next day is a Sunday, so the entry uses "i"; "+1d"
        // would go on to Monday, 1 January 1900.
        EXPECT_EQ(value, At(1899, 12, 31));
    }
    SetFixedClock(std::nullopt);
}

TEST(FormatDateTimeValue, EachKindAndOrder) {
    SetShortDateFormat('/', TDateOrder::doDMY);
    TFormatting f;
    const TDateTime both = At(2026, 12, 11, 14, 30), date = At(2026, 12, 11);
    struct FormatCase {
        std::optional<TKind> kind;
        bool dateFirst;
        TDateTime value;
        const char* text;
    };
    // For the combined kind the value decides what is shown: a missing time or date leaves out its
    // part and the separator, and 0 gives an empty text. An empty kind falls back on the one set
    // in f, which starts as the date.
    const FormatCase cases[] = {
        {TKind::zuvkDate, true, both, "11/12/2026"},
        {TKind::zuvkTime, true, both, "14:30"},
        {TKind::zuvkDateTime, true, both, "11/12/2026 14:30"},
        {TKind::zuvkDateTime, false, both, "14:30 11/12/2026"},
        {TKind::zuvkDateTime, true, date, "11/12/2026"},  // what the value holds
        {TKind::zuvkDateTime, true, Clock(9, 5), "09:05"},
        {TKind::zuvkDateTime, true, 0, ""},
        {TKind::zuvkBlank, true, both, ""},
        {std::nullopt, true, both, "11/12/2026"},  // the configured kind
    };
    for (const FormatCase& c : cases) {
        f.SetDateFirst(c.dateFirst);
        EXPECT_EQ(FormatDateTimeValue(f, c.kind, c.value), c.text) << c.text;
    }
    // The configured kind matters only when no kind is passed; the explicit zuvkDate below still
    // overrides it.
    f.SetKind(TKind::zuvkTime);
    EXPECT_EQ(FormatDateTimeValue(f, std::nullopt, both), "14:30");
    EXPECT_EQ(FormatDateTimeValue(f, TKind::zuvkDate, 1e300), "");  // off the calendar
    // Undoes the format set at the top by hand, as this test has no fixture to do it.
    SetShortDateFormat('/', TDateOrder::doMDY);
}

TEST(FormatDateTimeValue, FormattingNotifiesItsChanges) {
    TFormatting f;
    EXPECT_EQ(f.DateFmt(), "dd/mm/yyyy");
    EXPECT_EQ(f.TimeFmt(), "hh:mm");
    EXPECT_EQ(f.Separator(), " ");
    EXPECT_TRUE(f.DateFirst());
    EXPECT_EQ(f.Kind(), TKind::zuvkDate);
    int calls = 0;
    f.OnChange = [&](TObject*) { ++calls; };
    // Setting the format it already has does not notify, and neither does SetDateFirst, although
    // that value does change. The four setters after the check each bring a new value and count
    // once.
    f.SetDateFmt("dd/mm/yyyy");
    f.SetDateFirst(false);
    EXPECT_EQ(calls, 0);
    f.SetDateFmt("d/m/yy");
    f.SetTimeFmt("hh:mm:ss");
    f.SetSeparator(", ");
    f.SetKind(TKind::zuvkDateTime);
    EXPECT_EQ(calls, 4);
}

TEST(ClassifyDateTime, WholeAndFractionDecide) {
    struct ClassCase {
        TDateTime value;
        TKind kind;
    };
    // A whole part gives the date and a fraction the time. Negative values are blank before either
    // is looked at: -2.5 has both parts and still counts as blank, as does NAN.
    for (const ClassCase& c :
         {ClassCase{46000.5, TKind::zuvkDateTime}, ClassCase{46000, TKind::zuvkDate},
          ClassCase{0.25, TKind::zuvkTime}, ClassCase{0, TKind::zuvkBlank},
          ClassCase{-2.5, TKind::zuvkBlank}, ClassCase{NAN, TKind::zuvkBlank}})
        EXPECT_EQ(ClassifyDateTime(c.value), c.kind) << c.value;
}

}  // namespace
}  // namespace dateedit_test
