// The shared routines: entry codes, text helpers and typed date entries.
#include "controls/routines.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/system/datetimefmt.h"
#include "platform/system/object.h"
#include "platform/system/paths.h"
#include "platform/system/shortdates.h"
#include "platform/system/sysutils.h"

using platform::TDateTime;

namespace controls {

namespace {

// Turns typed date text into date-times, carries overlong day counts into later months, and
// supplies small text helpers and random entry codes. ParseDateEntry looks at the start of an
// entry and passes signed ones to ParseRelative, which moves the caller's Value, and runs of
// digits and separators to ParseAbsolute, which ends in the platform's short-date reading. Failure
// is a false result, with one of the message constants here once the entry has a recognised form.
// AddDays stands apart: it works on separate year, month and day numbers and throws when the year
// no longer fits.
constexpr const char* kRelativeError = "+ or - ERROR";
constexpr const char* kRelativeNumberError = "+ or - ERROR (i)";
constexpr const char* kEntryError = "ERROR";

// The first and the day after the last day of the calendar (1 January 1
// and 31 December 9999) as date-times; a value with a time part lies
// strictly between them.
constexpr double kFirstDay = -693593.0;
constexpr double kAfterLastDay = 2958466.0;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

TDateTime Today() {
    return std::trunc(platform::Now());
}

// Before day 0 the time part counts away from zero, so noon on 1 January 1 is -693593.5. The lower
// bound therefore lies a whole day below kFirstDay.
bool OnCalendar(double value) {
    return value > kFirstDay - 1.0 && value < kAfterLastDay;
}

int32_t MonthLength(int64_t Year, int64_t Month) {
    if (Month == 0 || Month > 12) return 28;
    if (Month == 2) return Year % 4 == 0 ? 29 : 28;
    if (Month == 4 || Month == 6 || Month == 9 || Month == 11) return 30;
    return 31;
}

// "+" or "-", a number and an optional unit letter.
bool ParseRelative(const std::string& Entry, TDateTime& Value, std::string& Message) {
    // ParseDateEntry has already made sure of two characters, so index 1 exists. The test also
    // stops a second sign, as in "+-3", before the conversion.
    if (!IsDigit(Entry[1])) {
        Message = kRelativeError;
        return false;
    }
    const bool add = Entry[0] == '+';
    const std::string rest = platform::LowerCase(std::string_view(Entry).substr(1));
    char unit = 'd';
    size_t at = std::string::npos;
    // Text after the unit letter is ignored: "+2weeks" finds w, converts "2" and moves 14 days.
    // Without a letter, at stays npos and the substr below takes the whole rest.
    for (char letter : {'d', 'w', 'm', 'y'}) {
        at = rest.find(letter);
        if (at != std::string::npos) {
            unit = letter;
            break;
        }
    }
    const auto fail = [&] {
        Message = kRelativeNumberError;
        return false;
    };
    int32_t number = 0;
    if (!platform::TryStrToInt(rest.substr(0, at), number)) return fail();
    // Widened to 64 bits so that the factor of seven for weeks cannot overflow.
    int64_t amount = add ? int64_t{number} : -int64_t{number};
    if (unit == 'w') amount *= 7;
    if (!OnCalendar(Value)) return fail();
    if (unit == 'd' || unit == 'w') {
        const double moved = Value + static_cast<double>(amount);
        if (!OnCalendar(moved)) return fail();
        Value = moved;
        return true;
    }
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    platform::DecodeDateTime(Value, year, month, day, hour, minute, second, ms);
    int64_t newYear = year, newMonth = month;
    (unit == 'm' ? newMonth : newYear) += amount;
    // The test runs on the 64-bit sums, so the casts below cannot change the values. Months do not
    // carry into the year: November with "+2m" gives 13 and fails.
    if (newMonth < 1 || newMonth > 12 || newYear < 1 || newYear > 9999) return fail();
    TDateTime moved = 0;
    if (!platform::TryEncodeDateTime(static_cast<int32_t>(newYear), static_cast<int32_t>(newMonth),
                                     day, 0, 0, 0, 0, moved))
        return fail();
    Value = moved;
    return true;
}

// Digits and separators: separators put in by the entry's length, then the
// locale's reading of a short date.
bool ParseAbsolute(const std::string& Entry, TDateTime& Value, std::string& Message, char Sep) {
    std::string text = Entry;
    // Four bare digits are split here because InsertDateSeparators leaves that length alone. With
    // '.' as separator, "1299" becomes "12.99" and then "1.2.99".
    if (text.size() == 4 && text.find(Sep) == std::string::npos) {
        text.insert(2, 1, Sep);  // a one-digit day and month, then the year
        text.insert(1, 1, Sep);
    } else {
        InsertDateSeparators(text, Sep);
    }
    TDateTime date = 0;
    if (platform::TryStrToDate(text, date)) {
        Value = date;
        return true;
    }
    // A failed relative entry keeps Value, but this path overwrites it, so a caller that wants the
    // old date must save it first.
    Value = Today();
    Message = kEntryError;
    return false;
}

}  // namespace

void InsertDateSeparators(std::string& Text, char Sep) {
    // Puts the separator before the character now at position P (from 1).
    const auto insertAt = [&](size_t P) { Text.insert(P - 1, 1, Sep); };
    // The day is one digit when the month starts "10", "11" or "12".
    const auto oneDigitDay = [&] {
        return Text.size() >= 3 && Text[1] == '1' && Text[2] >= '0' && Text[2] <= '2';
    };
    // Both counts describe the text before any insertion. Where two separators go in, the right
    // one goes first, so the position of the left one still holds.
    const size_t L = Text.size();
    const size_t seps = static_cast<size_t>(std::count(Text.begin(), Text.end(), Sep));
    if (seps == 1) {
        // b is the separator's position from 1, so L - b counts the characters after it. Two or
        // four are taken as the year and the digits before are split: "112.99" gives "1.12.99",
        // "251.99" gives "25.1.99".
        const size_t b = Text.find(Sep) + 1;
        if (L - b == 2 || L - b == 4) {
            if (b == 3)
                insertAt(2);
            else if (b == 4)
                insertAt(oneDigitDay() ? 2 : 3);
            else if (b == 5)
                insertAt(3);
        } else if (b < 4) {
            // Here the tail holds month and year run together: "3.199" becomes "3.1.99" and
            // "3.121999" becomes "3.12.1999".
            if (L - b == 3)
                insertAt(L - 1);  // the last two characters are the year
            else if (L - b == 5 || L - b == 6)
                insertAt(L - 3);  // the last four characters are the year
        }
    } else if (seps == 0) {
        switch (L) {
            case 5:
            case 7:
                // Cutting off the year first leaves three digits for day and month: "11299"
                // becomes "112.99", then "1.12.99".
                insertAt(4);
                insertAt(oneDigitDay() ? 2 : 3);
                break;
            case 6:
                // Six digits can be read two ways. A third and fourth digit of 19 or 20 mark a
                // four-digit year, so "121999" gives "1.2.1999", while "311299" gives "31.12.99".
                if (Text.compare(2, 2, "19") == 0 || Text.compare(2, 2, "20") == 0) {
                    insertAt(3);
                    insertAt(2);
                } else {
                    insertAt(5);
                    insertAt(3);
                }
                break;
            case 8:
                insertAt(5);
                insertAt(3);
                break;
            default:
                break;
        }
    }
}

std::string NewCode() {
    std::random_device source;
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const uint32_t word = source();
        for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    // A random GUID: version 4, the variant of RFC 4122.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The first digit of the fourth group thus becomes 8, 9, A or B; 0xFF, for example, turns into
    // 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char kHex[] = "0123456789ABCDEF";
    std::string code;
    code.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) code += '-';
        code += kHex[bytes[i] >> 4];
        code += kHex[bytes[i] & 0x0F];
    }
    return code;
}

int32_t CountChar(const std::string& Text, const std::string& Ch) {
    if (Ch.size() != 1) return 0;
    int32_t count = 0;
    for (char c : Text)
        if (c == Ch[0]) ++count;
    return count;
}

std::string GetTempDir() {
    return platform::GetTempDirectory();
}

std::string StripControlChars(const std::string& Text) {
    std::string out;
    out.reserve(Text.size());
    // Without the cast, bytes from 128 up would be negative where char is signed, and UTF-8 text
    // would lose them.
    for (char c : Text)
        if (static_cast<uint8_t>(c) >= 32) out += c;
    return out;
}

std::string GetField(const std::string& Text, char Separator, int32_t N) {
    if (N < 1) N = 1;
    size_t start = 0;
    // Each pass steps over one separator: for field 2 of "a;b;c", start moves to 2 and the next
    // separator at 3 ends the field, giving "b".
    for (int32_t field = 1; field < N; ++field) {
        const size_t next = Text.find(Separator, start);
        if (next == std::string::npos) return std::string();
        start = next + 1;
    }
    const size_t end = Text.find(Separator, start);
    return Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool ParseDateEntry(const std::string& Entry, TDateTime& Value, std::string& Message) {
    if (Entry == "0") {
        Value = Today();
        Message.clear();
        return true;
    }
    if (Entry.size() < 2) return false;
    // Signs are tested before the separator, so a leading '-' means a relative entry even where
    // the locale separates dates with '-'.
    if (Entry[0] == '+' || Entry[0] == '-') return ParseRelative(Entry, Value, Message);
    const char sep = platform::DateSeparator();
    for (char c : Entry)
        if (!IsDigit(c) && c != sep) return false;
    return ParseAbsolute(Entry, Value, Message, sep);
}

int32_t DaysInMonth(uint16_t Year, uint16_t Month) {
    return MonthLength(Year, Month);
}

void AddDays(uint16_t& Year, uint16_t& Month, uint16_t& Day, bool SkipWeekend) {
    int64_t year = Year, month = Month, day = Day;
    const auto normalise = [&] {
        if (month > 12) {
            // Counting from month - 1 keeps December in its own year: month 24 adds one year and
            // stays 12, month 25 adds two and becomes 1.
            year += (month - 1) / 12;
            month = (month - 1) % 12 + 1;
        }
        if (year > 0xFFFF) throw platform::EConvertError("Date out of range");
    };
    normalise();
    // Each pass removes at least 28 days, so the loop ends. Day 60 of January 2023 loses 31, then
    // 28, and becomes 1 March.
    while (day > MonthLength(year, month)) {
        day -= MonthLength(year, month);
        ++month;
        normalise();
    }
    TDateTime date = 0;
    if (SkipWeekend && year <= 9999 &&
        platform::TryEncodeDateTime(static_cast<int32_t>(year), static_cast<int32_t>(month),
                                    static_cast<int32_t>(day), 0, 0, 0, 0, date)) {
        // Day 0 of the date-times, 30 December 1899, was a Saturday.
        const int64_t weekday = ((static_cast<int64_t>(date) % 7) + 7) % 7;
        if (weekday <= 1) {
            // Remainder 0 is Saturday and 1 is Sunday. Moving the date-time and decoding it again
            // carries a weekend at the end of a month into the next month or year.
            date += weekday == 0 ? 2 : 1;
            int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
            platform::DecodeDateTime(date, y, m, d, h, n, s, ms);
            year = y, month = m, day = d;
        }
    }
    Year = static_cast<uint16_t>(year);
    Month = static_cast<uint16_t>(month);
    Day = static_cast<uint16_t>(day);
}

}  // namespace controls
