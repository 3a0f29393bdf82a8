// The shared routines: entry codes, counting, the temporary folder, control
// characters, fields, typed date entries with a fixed today, month lengths
// and day arithmetic; and the string bank.
#include "controls/routines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "controls/stringbank.h"
#include "platform/system/datetimefmt.h"
#include "platform/system/object.h"
#include "platform/system/shortdates.h"

using namespace controls;
using platform::TDateOrder;
using platform::TDateTime;

namespace routines_test {
namespace {

// The failing date is printed because these calls sit in long tables, where the line number alone
// says little.
TDateTime Date(int32_t y, int32_t m, int32_t d, int32_t h = 0) {
    TDateTime value = 0;
    EXPECT_TRUE(platform::TryEncodeDateTime(y, m, d, h, 0, 0, 0, value))
        << y << "-" << m << "-" << d;
    return value;
}

// Today is 15 June 2021 at 10:30; the short date format as the test sets it.
class DateEntries : public ::testing::Test {
  protected:
    // The clock stands at 10:30 while the expected "today" is midnight, so an entry that means
    // today must drop the time.
    void SetUp() override {
        TDateTime now = 0;
        ASSERT_TRUE(platform::TryEncodeDateTime(2021, 6, 15, 10, 30, 0, 0, now));
        platform::SetFixedClock(now);
    }
    // Clock and date format are global to the process, so both are put back for the tests that
    // follow.
    void TearDown() override {
        platform::SetFixedClock(std::nullopt);
        platform::SetShortDateFormat('/', TDateOrder::doMDY);
    }
};

// Placed in the message before each call. Finding it afterwards shows that the message was left
// untouched, which is not the same as being cleared to "".
constexpr const char* kKeep = "(kept)";

struct EntryCase {
    const char* entry;
    char separator;
    TDateOrder order;
    bool result;
    // The value after the call: nullopt where it must stay the incoming one.
    std::optional<TDateTime> value;
    const char* message;  // kKeep: unchanged
};

// There are three ways to fail. An entry too short or not numeric leaves both value and message
// alone; a bad relative entry sets a "+ or -" message and keeps the value; an unreadable date sets
// "ERROR" and replaces the value with today.
TEST_F(DateEntries, TypedEntriesGiveDatesOrTheirMessages) {
    // The last day of January at 08:00: the hour shows which entries keep the time, and day 31
    // makes "+1m" ask for 31 February, which is refused. "-1m" is refused as well, so months do
    // not step back into the previous year, while "+11m" still reaches December.
    const TDateTime incoming = Date(2021, 1, 31, 8);
    const TDateTime today = Date(2021, 6, 15);
    const TDateOrder dmy = TDateOrder::doDMY, mdy = TDateOrder::doMDY;
    // Digits are split by how many there are: "3112" is 3/1/12 and not 31/12, and "150799" is
    // 15/07/99. Five digits depend on the month: "31207" is 3/12/07, but 3/15/07 has no such
    // month, so "31507" is 31/5/07. Separators already typed can be overruled too: "15/07" is
    // 1/5/07, while the shorter "5/07" is 5 July of the current year. In "+2dm" the first unit
    // counts.
    const EntryCase cases[] = {
        {"0", '/', dmy, true, today, ""},
        {"", '/', dmy, false, std::nullopt, kKeep},
        {"5", '/', dmy, false, std::nullopt, kKeep},
        {"-", '/', dmy, false, std::nullopt, kKeep},
        {"1a", '/', dmy, false, std::nullopt, kKeep},
        {"31.12", '/', dmy, false, std::nullopt, kKeep},
        // Relative entries: days keep the time, months and years drop it.
        {"+3", '/', dmy, true, Date(2021, 2, 3, 8), kKeep},
        {"-2w", '/', dmy, true, Date(2021, 1, 17, 8), kKeep},
        {"+2dm", '/', dmy, true, Date(2021, 2, 2, 8), kKeep},
        {"+3D", '/', dmy, true, Date(2021, 2, 3, 8), kKeep},
        {"+1y", '/', dmy, true, Date(2022, 1, 31), kKeep},
        {"+11m", '/', dmy, true, Date(2021, 12, 31), kKeep},
        {"+1m", '/', dmy, false, std::nullopt, "+ or - ERROR (i)"},
        {"-1m", '/', dmy, false, std::nullopt, "+ or - ERROR (i)"},
        {"+x", '/', dmy, false, std::nullopt, "+ or - ERROR"},
        {"+-3", '/', dmy, false, std::nullopt, "+ or - ERROR"},
        {"+3x", '/', dmy, false, std::nullopt, "+ or - ERROR (i)"},
        // Amounts that do not fit: never a wrapped date.
        {"+99999999999d", '/', dmy, false, std::nullopt, "+ or - ERROR (i)"},
        {"+3000000d", '/', dmy, false, std::nullopt, "+ or - ERROR (i)"},
        {"-800000d", '/', dmy, false, std::nullopt, "+ or - ERROR (i)"},
        {"+400000000w", '/', dmy, false, std::nullopt, "+ or - ERROR (i)"},
        {"+8000y", '/', dmy, false, std::nullopt, "+ or - ERROR (i)"},
        {"+2147483647m", '/', dmy, false, std::nullopt, "+ or - ERROR (i)"},
        // Absolute entries: separators put in by length.
        {"3112", '/', dmy, true, Date(2012, 1, 3), kKeep},
        {"3112", '/', mdy, true, Date(2012, 3, 1), kKeep},
        {"3112", '.', dmy, true, Date(2012, 1, 3), kKeep},
        {"31122021", '/', dmy, true, Date(2021, 12, 31), kKeep},
        {"31122021", '.', dmy, true, Date(2021, 12, 31), kKeep},
        {"150799", '/', dmy, true, Date(1999, 7, 15), kKeep},
        {"151999", '/', dmy, true, Date(1999, 5, 1), kKeep},
        {"31207", '/', dmy, true, Date(2007, 12, 3), kKeep},
        {"31507", '/', dmy, true, Date(2007, 5, 31), kKeep},
        {"3122007", '/', dmy, true, Date(2007, 12, 3), kKeep},
        {"15/07", '/', dmy, true, Date(2007, 5, 1), kKeep},
        {"15.07", '.', dmy, true, Date(2007, 5, 1), kKeep},
        {"112/07", '/', dmy, true, Date(2007, 12, 1), kKeep},
        {"315/07", '/', dmy, true, Date(2007, 5, 31), kKeep},
        {"3105/2007", '/', dmy, true, Date(2007, 5, 31), kKeep},
        {"1/507", '/', dmy, true, Date(2007, 5, 1), kKeep},
        {"1/52007", '/', dmy, true, Date(2007, 5, 1), kKeep},
        {"31/12/2021", '/', dmy, true, Date(2021, 12, 31), kKeep},
        {"12/31/2021", '/', mdy, true, Date(2021, 12, 31), kKeep},
        {"1/122007", '/', dmy, true, Date(2007, 12, 1), kKeep},
        {"24/12", '/', dmy, true, Date(2012, 4, 2), kKeep},
        {"5/07", '/', dmy, true, Date(2021, 7, 5), kKeep},
        {"5/07", '/', mdy, true, Date(2021, 5, 7), kKeep},
        // What does not read as a date: today and "ERROR".
        {"99999", '/', dmy, false, today, "ERROR"},
        {"//", '/', dmy, false, today, "ERROR"},
        {"..", '.', dmy, false, today, "ERROR"},
        {"3/", '/', dmy, false, today, "ERROR"},
        {"12345678901234567890", '/', dmy, false, today, "ERROR"},
        {"29022021", '/', dmy, false, today, "ERROR"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " with '" + c.separator + "'");
        // Set for every row, since the parser takes separator and order from this global format
        // and rows alternate between them.
        platform::SetShortDateFormat(c.separator, c.order);
        TDateTime value = incoming;
        std::string message = kKeep;
        EXPECT_EQ(ParseDateEntry(c.entry, value, message), c.result);
        // Rows without a value of their own must give back the incoming one exactly.
        EXPECT_DOUBLE_EQ(value, c.value.value_or(incoming));
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(DateEntries, IncomingValuesOffTheCalendarFailRelativeEntries) {
    // Two values far beyond any date, and noon on the last day the calendar has, where one more
    // day, month or year leads past its end. An entry without a unit counts days.
    for (TDateTime incoming : {1e300, -1e300, Date(9999, 12, 31) + 0.5}) {
        for (const char* entry : {"+1", "+1m", "+1y"}) {
            SCOPED_TRACE(entry);
            TDateTime value = incoming;
            std::string message;
            EXPECT_FALSE(ParseDateEntry(entry, value, message));
            EXPECT_EQ(message, "+ or - ERROR (i)");
            EXPECT_EQ(value, incoming);
        }
    }
    // The last day is itself a valid start: stepping back from it works, so only the direction
    // past the end is refused.
    TDateTime value = Date(9999, 12, 31);
    std::string message;
    EXPECT_TRUE(ParseDateEntry("-1", value, message));
    EXPECT_DOUBLE_EQ(value, Date(9999, 12, 30));
}

TEST(Routines, DaysInMonthWithoutTheCenturyRule) {
    struct Case {
        uint16_t year, month;
        int32_t days;
    };
    // A year divisible by four is a leap year with no exception, so February 1900 has 29 days
    // here, unlike in the Gregorian calendar. A month outside 1 to 12 gives 28 and no error, which
    // the day arithmetic below relies on for month 0.
    const Case cases[] = {{1900, 2, 29},  {2000, 2, 29},  {2021, 2, 28},   {2024, 2, 29},
                          {2021, 0, 28},  {2021, 13, 28}, {2021, 200, 28}, {2021, 1, 31},
                          {2021, 4, 30},  {2021, 6, 30},  {2021, 7, 31},   {2021, 9, 30},
                          {2021, 11, 30}, {2021, 12, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(Routines, AddDaysRunsIntoTheFollowingMonthsAndYears) {
    struct Case {
        uint16_t year, month, day;
        bool skipWeekend;
        uint16_t wantYear, wantMonth, wantDay;
    };
    // Day 61 of January 2021 is 61 - 31 = 30 in February, then 30 - 28 = 2 March. Month 0 counts
    // as 28 days, so its day 30 becomes 2 January. Month 25 is 24 + 1, January two years on. 1
    // January 10000 would fall on a Saturday, yet it stays put because the weekend move applies
    // only to dates the calendar can hold.
    const Case cases[] = {
        {2021, 1, 61, false, 2021, 3, 2},
        {2021, 12, 32, false, 2022, 1, 1},
        {2021, 12, 32, true, 2022, 1, 3},  // 1 January 2022 is a Saturday
        {2022, 1, 2, true, 2022, 1, 3},    // a Sunday
        {2022, 1, 4, true, 2022, 1, 4},    // a Tuesday stays
        {2020, 2, 30, false, 2020, 3, 1},
        {2021, 2, 29, false, 2021, 3, 1},
        {1900, 2, 29, false, 1900, 2, 29},  // no century rule
        {1900, 2, 29, true, 1900, 2, 29},   // not on the calendar: no weekend move
        // Months past 12 (three months ahead from November and December)
        // carry into the following years.
        {2021, 14, 10, false, 2022, 2, 10},
        {2021, 15, 31, false, 2022, 3, 31},
        {2021, 15, 32, false, 2022, 4, 1},
        {2021, 25, 1, false, 2023, 1, 1},
        {2021, 0, 30, false, 2021, 1, 2},
        {9999, 12, 32, true, 10000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                     std::to_string(c.day));
        // AddDays changes its arguments in place, so it works on copies of the row.
        uint16_t y = c.year, m = c.month, d = c.day;
        AddDays(y, m, d, c.skipWeekend);
        EXPECT_EQ(y, c.wantYear);
        EXPECT_EQ(m, c.wantMonth);
        EXPECT_EQ(d, c.wantDay);
    }
    // The largest day: about 179 years on, within its month.
    uint16_t y = 2021, m = 1, d = 65535;
    AddDays(y, m, d, true);
    EXPECT_EQ(y, 2200);
    EXPECT_GE(m, 1);
    EXPECT_LE(d, DaysInMonth(y, m));
    // A year past what the field holds is refused, not wrapped.
    uint16_t fy = 65535, fm = 12, fd = 32;
    EXPECT_THROW(AddDays(fy, fm, fd, false), platform::EConvertError);
    // All three are set again, so nothing depends on what the throwing call left in them. This
    // time the months overflow the year: 65535 is 5461 years and three months.
    fy = 65535, fm = 65535, fd = 1;
    EXPECT_THROW(AddDays(fy, fm, fd, false), platform::EConvertError);
}

TEST(Routines, FieldsCountsAndControlCharacters) {
    struct FieldCase {
        const char* text;
        char separator;
        int32_t n;
        const char* field;
    };
    // Fields count from 1. A number below 1 gives the first field, and one past the last gives an
    // empty text, the same as a field that is really empty. The literals are split after \xBB
    // because a following b or c is a hex digit and would be read as part of the escape.
    const FieldCase fields[] = {
        {"a\xBB"
         "b\xBB"
         "c",
         '\xBB', 3, "c"},
        {"a\xBB"
         "b\xBB"
         "c",
         '\xBB', 4, ""},
        {"a\xBB"
         "b\xBB"
         "c",
         '\xBB', 2, "b"},
        {"abc", ',', 1, "abc"},
        {"abc", ',', 2, ""},
        {"a,b", ',', 0, "a"},
        {"a,b", ',', -5, "a"},
        {"a,,b", ',', 2, ""},
        {",x", ',', 2, "x"},
        {"", ',', 1, ""},
    };
    for (const FieldCase& c : fields)
        EXPECT_EQ(GetField(c.text, c.separator, c.n), c.field) << c.text << " " << c.n;

    EXPECT_EQ(CountChar("a\xBB"
                        "b\xBB"
                        "c",
                        "\xBB"),
              2);
    EXPECT_EQ(CountChar("aaa", "a"), 3);
    // The search text must be exactly one character; a longer or an empty one counts as 0.
    EXPECT_EQ(CountChar("aaa", "aa"), 0);
    EXPECT_EQ(CountChar("aaa", ""), 0);
    EXPECT_EQ(CountChar("", "a"), 0);

    EXPECT_EQ(StripControlChars("a\tb\r\nc\x01\x1F"), "abc");
    // Only codes below 0x20 are removed. Bytes from 0x80 up must stay, which would go wrong if
    // they were compared as negative signed characters; 0x7F stays as well.
    EXPECT_EQ(StripControlChars("\xE9\x80 x\x7F"), "\xE9\x80 x\x7F");
}

TEST(Routines, NewCodesAreUpperCaseGuidsNeverTwice) {
    // Groups of 8, 4, 4, 4 and 12 digits with four hyphens make the 36 characters checked below.
    // Lower-case digits do not match.
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string code = NewCode();
        ASSERT_EQ(code.size(), 36u);
        ASSERT_TRUE(std::regex_match(code, shape)) << code;
        // Inserting a code that is already in the set returns false, so a repeat stops the test at
        // once.
        ASSERT_TRUE(seen.insert(code).second) << code;
    }
}

TEST(Routines, TheTemporaryFolderEndsInASlash) {
    const char* saved = std::getenv("TMPDIR");
    // Copied before the environment is changed, because the pointer from getenv may no longer be
    // valid after setenv.
    const std::string keep = saved ? saved : "";
    setenv("TMPDIR", "/var/tmp/helpfiles", 1);
    EXPECT_EQ(GetTempDir(), "/var/tmp/helpfiles/");
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempDir(), "/tmp/");
    // If the variable was not set at the start, the unsetenv above has already left things as they
    // were.
    if (saved) setenv("TMPDIR", keep.c_str(), 1);
}

TEST(StringBank, TextIsEveryLineWithALineBreak) {
    TzuvStringBank bank(nullptr);
    EXPECT_EQ(bank.Count(), 0);
    EXPECT_EQ(bank.GetText(), "");
    platform::TStringList lines;
    lines.Add("a");
    lines.Add("b");
    bank.SetItems(lines);
    lines.Add("c");  // the bank holds a copy
    EXPECT_EQ(bank.Count(), 2);
    // The last line gets its line break too, so two lines give two breaks.
    EXPECT_EQ(bank.GetText(), "a\r\nb\r\n");
    // Items gives access to the bank's own list, so this addition shows up, unlike the one to the
    // caller's list. An empty line still adds its line break.
    bank.Items().Add("");
    EXPECT_EQ(bank.GetText(), "a\r\nb\r\n\r\n");
}

}  // namespace
}  // namespace routines_test
