// Showing and reading the values of the date/time edit.
#include "controls/dateedit.h"

#include <cmath>
#include <limits>

#include "controls/routines.h"
#include "platform/system/datetimefmt.h"
#include "platform/system/shortdates.h"
#include "platform/system/sysutils.h"

using namespace platform;

namespace controls {

namespace {

using TKind = TzuvDateTimeKind;

// The first and the last day of the calendar (1 January 1 and 31 December
// 9999) as date-times.
constexpr double kFirstDay = -693593.0;
// Decode compares with this plus 1, so that a time of day on the last date still counts as on the
// calendar.
constexpr double kLastDay = 2958465.0;

// Days further than the calendar reaches: a subtraction of more is refused
// before it is counted back month by month.
constexpr int64_t kMaxDays = 4000000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The fields are 64 bits wide and signed because ParseRelative adds a typed amount first and
// normalises afterwards: they may be negative or far too large in between. The defaults are day 0
// of TDateTime, 30 December 1899 at midnight.
struct TParts {
    int64_t Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0;
};

// The parts of Value; a value off the calendar (or not a number) counts as
// day 0.
TParts Decode(TDateTime Value) {
    if (!std::isfinite(Value) || Value < kFirstDay || Value >= kLastDay + 1) Value = 0;
    int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDateTime(Value, y, m, d, h, n, s, ms);
    // Seconds and milliseconds are dropped, so a relative entry gives whole minutes.
    return TParts{y, m, d, h, n};
}

TDateTime Today() {
    return std::floor(Now());
}

TDateTime TimeOfDay() {
    const TDateTime now = Now();
    return now - std::floor(now);
}

// Moves the parts back by borrowing from the next larger unit wherever one
// fell below its start; false when the date leaves the calendar.
bool Borrow(TParts& p) {
    // The units go from small to large, since each borrow can push the next one below its start.
    // The division rounds up: -1 minute borrows 1 hour and becomes 59, -60 borrows 1 and becomes
    // 0, -61 borrows 2 and becomes 59.
    if (p.Minute < 0) {
        const int64_t hours = (59 - p.Minute) / 60;
        p.Hour -= hours;
        p.Minute += hours * 60;
    }
    if (p.Hour < 0) {
        const int64_t days = (23 - p.Hour) / 24;
        p.Day -= days;
        p.Hour += days * 24;
    }
    // Months start at 1, so month 0 borrows a year and becomes 12. This comes before the day loop,
    // which needs a real month to ask for its length.
    if (p.Month < 1) {
        const int64_t years = (12 - p.Month) / 12;
        p.Year -= years;
        p.Month += years * 12;
    }
    if (p.Day < -kMaxDays || p.Year < 1) return false;
    // Days are borrowed a month at a time because the lengths differ. 5 March 2023 less 10 days
    // starts as day -5; February adds 28 and gives the 23rd.
    while (p.Day < 1) {
        if (--p.Month < 1) {
            p.Month = 12;
            if (--p.Year < 1) return false;
        }
        p.Day += DaysInMonth(static_cast<uint16_t>(p.Year), static_cast<uint16_t>(p.Month));
    }
    return true;
}

// Step 5: a relative entry ("+", "-", "i" or "I" first).
bool ParseRelative(TKind Kind, const std::string& Text, TDateTime& Value, std::string& ErrorText,
                   TParts p, bool SkipWeekend) {
    // The caller has checked that there are at least two characters. Requiring a digit here also
    // rules out a second sign.
    if (!IsDigit(Text[1])) {
        ErrorText = "+ or - ERROR";
        return false;
    }
    const bool subtract = Text[0] == '-';
    const std::string rest = LowerCase(Text.substr(1));
    char unit = Kind == TKind::zuvkDate ? 'd' : 'n';
    std::string amountText = rest;
    // The letters are tried in this order, not in the order typed, and the text after the one
    // found is ignored: "+3days" is read as 3 with unit d. Without a letter the whole rest is the
    // amount and the default unit stays.
    for (char letter : {'d', 'w', 'm', 'y', 'h', 'n'}) {
        const size_t at = rest.find(letter);
        if (at == std::string::npos) continue;
        unit = letter;
        amountText = rest.substr(0, at);
        break;
    }
    const auto fail = [&] {
        ErrorText = "+ or - ERROR (i)";
        return false;
    };
    int32_t amount32 = 0;
    if (!TryStrToInt(amountText, amount32)) return fail();
    // Widened to 64 bits before the sign and the factor 7 for weeks are applied, so neither can
    // overflow.
    const int64_t amount = subtract ? -static_cast<int64_t>(amount32) : amount32;
    switch (unit) {
        case 'n':
            p.Minute += amount;
            break;
        case 'h':
            p.Hour += amount;
            break;
        case 'd':
            p.Day += amount;
            break;
        case 'w':
            p.Day += 7 * amount;
            break;
        case 'm':
            p.Month += amount;
            break;
        default:
            p.Year += amount;
            break;
    }
    // Carries upwards, borrowing downwards.
    p.Hour += p.Minute >= 60 ? p.Minute / 60 : 0;
    // The hour has already taken its carry from the full minute count, so the minutes can now be
    // reduced. 23:50 with +20n becomes hour 24, minute 10, and then the next day at 00:10.
    p.Minute = p.Minute >= 60 ? p.Minute % 60 : p.Minute;
    p.Day += p.Hour >= 24 ? p.Hour / 24 : 0;
    p.Hour = p.Hour >= 24 ? p.Hour % 24 : p.Hour;
    if (!Borrow(p)) return fail();
    const int64_t kWord = std::numeric_limits<uint16_t>::max();
    // AddDays works on 16-bit parts, so larger values are refused before the casts could wrap
    // them. An entry such as +70000d fails here.
    if (p.Year > kWord || p.Month > kWord || p.Day > kWord) return fail();
    uint16_t year = static_cast<uint16_t>(p.Year), month = static_cast<uint16_t>(p.Month),
             day = static_cast<uint16_t>(p.Day);
    // Day and month may still lie beyond the end of their month or year and are left to AddDays.
    // Its conversion error is turned into a failed parse, so that it does not reach the caller.
    try {
        AddDays(year, month, day, SkipWeekend);
    } catch (const EConvertError&) {
        return fail();
    }
    TDateTime date = 0, time = 0;
    if (!TryEncodeDateTime(year, month, day, 0, 0, 0, 0, date) ||
        !TryEncodeDateTime(1899, 12, 30, static_cast<int32_t>(p.Hour),
                           static_cast<int32_t>(p.Minute), 0, 0, time))
        return fail();
    switch (Kind) {
        case TKind::zuvkDate:
            Value = date;
            break;
        case TKind::zuvkTime:
            Value = time;
            break;
        case TKind::zuvkDateTime:
            // In a TDateTime before day 0 the fraction still counts forward through the day while
            // the whole part is negative: 06:00 on day -2 is -2.25, so the time is subtracted.
            Value = date < 0 ? date - time : date + time;
            break;
        case TKind::zuvkBlank:
            break;
    }
    return true;
}

// Step 6: a time typed without a shortcut.
bool ParseTime(std::string Text, TDateTime& Value, std::string& ErrorText) {
    const char sep = TimeSeparator();
    for (char& c : Text)
        if (c == '.') c = sep;
    // A bare number is taken as hours: "14" becomes 14:00. An open end is filled with zeros, so
    // "14." also gives 14:00 and ".30" gives 00:30.
    if (Text.find(sep) == std::string::npos) {
        Text += sep;
        Text += "00";
    } else {
        if (Text.back() == sep) Text += "00";
        if (Text.front() == sep) Text.insert(0, "00");
    }
    TDateTime time = 0;
    if (!TryStrToTime(Text, time)) {
        Value = TimeOfDay();
        ErrorText = "TIME ERROR";
        return false;
    }
    Value = time;
    return true;
}

// Step 7: a date typed without a shortcut, day, month and year in turn.
bool ParseDate(std::string Text, TDateTime& Value, std::string& ErrorText, const TParts& now) {
    const char sep = DateSeparator();
    // Missing parts come from now. In May 2023 "15" becomes 15, 5, 2023 and "1503" becomes 15, 03,
    // 2023; other lengths, and texts with a separator, go to InsertDateSeparators.
    if (Text.find(sep) == std::string::npos && Text.size() == 2)
        Text += sep + std::to_string(now.Month) + sep + std::to_string(now.Year);
    else if (Text.find(sep) == std::string::npos && Text.size() == 4)
        Text = Text.substr(0, 2) + sep + Text.substr(2) + sep + std::to_string(now.Year);
    else
        InsertDateSeparators(Text, sep);
    TDateTime date = 0;
    if (!TryStrToDate(Text, date)) {
        Value = Today();
        ErrorText = "DATE ERROR";
        return false;
    }
    Value = date;
    return true;
}

}  // namespace

void TFormatting::Assign(const TPersistent* Source) {
    const auto* other = dynamic_cast<const TFormatting*>(Source);
    // The cast yields null both for a null Source and for another class; the base class decides
    // what happens then.
    if (!other) return TPersistent::Assign(Source);
    // The setters notify one by one, so OnChange can run up to four times, and the earlier calls
    // see a partly copied object. DateFirst has no notification of its own.
    SetDateFmt(other->FDateFmt);
    SetTimeFmt(other->FTimeFmt);
    SetSeparator(other->FSeparator);
    SetDateFirst(other->FDateFirst);
    SetKind(other->FKind);
}

// Splits X at the decimal point: 45000.25 is a date and time, 45000 a date, 0.25 a time. Midnight
// therefore counts as a date alone, and 0 and negative values as blank.
TzuvDateTimeKind ClassifyDateTime(TDateTime X) {
    if (!std::isfinite(X)) return TKind::zuvkBlank;
    const double whole = std::trunc(X);
    const double fraction = X - whole;
    if (whole > 0 && fraction > 0) return TKind::zuvkDateTime;
    if (whole > 0) return TKind::zuvkDate;
    if (fraction > 0) return TKind::zuvkTime;
    return TKind::zuvkBlank;
}

std::string FormatDateTimeValue(const TFormatting& Formatting, std::optional<TzuvDateTimeKind> Kind,
                                TDateTime X) {
    TKind kind = Kind.value_or(Formatting.Kind());
    if (kind == TKind::zuvkDateTime) kind = ClassifyDateTime(X);
    std::string pattern;
    switch (kind) {
        case TKind::zuvkDate:
            pattern = Formatting.DateFmt();
            break;
        case TKind::zuvkTime:
            pattern = Formatting.TimeFmt();
            break;
        case TKind::zuvkDateTime:
            pattern = Formatting.DateFirst()
                          ? Formatting.DateFmt() + Formatting.Separator() + Formatting.TimeFmt()
                          : Formatting.TimeFmt() + Formatting.Separator() + Formatting.DateFmt();
            break;
        case TKind::zuvkBlank:
            return std::string();
    }
    std::string text;
    if (!TryFormatDateTime(pattern, X, text)) text.clear();
    return text;
}

bool ParseDateTimeShortcut(TzuvDateTimeKind Kind, const std::string& Text, TDateTime& Value,
                           std::string& ErrorText) {
    if (Text.empty() || Text == "0") {
        Value = Text.empty() ? 0 : Now();
        ErrorText.clear();
        return true;
    }
    const char dateSep = DateSeparator(), timeSep = TimeSeparator();
    const bool hasDateSep = Text.find(dateSep) != std::string::npos;
    TDateTime direct = 0;
    if ((Kind == TKind::zuvkDateTime && hasDateSep && TryStrToDateTime(Text, direct)) ||
        (Kind == TKind::zuvkDate && hasDateSep && TryStrToDate(Text, direct)) ||
        (Kind == TKind::zuvkTime && Text.find(timeSep) != std::string::npos &&
         TryStrToTime(Text, direct))) {
        Value = direct;
        return true;
    }
    const TParts parts = Decode(Value);
    // A leading "i" both marks the entry as relative and switches the weekend rule off.
    const bool skipWeekend = Text[0] != 'i' && Text[0] != 'I';
    if (Text.size() < 2) return false;
    const bool relative = Text[0] == '+' || Text[0] == '-' || !skipWeekend;
    // Other characters are turned away here, before ParseTime or ParseDate could overwrite Value
    // with the current time or date.
    if (!relative)
        for (char c : Text)
            if (!IsDigit(c) && c != dateSep &&
                !(Kind == TKind::zuvkTime && (c == timeSep || c == '.')))
                return false;
    if (relative) return ParseRelative(Kind, Text, Value, ErrorText, parts, skipWeekend);
    if (Kind == TKind::zuvkTime) return ParseTime(Text, Value, ErrorText);
    return ParseDate(Text, Value, ErrorText, Decode(Now()));
}

}  // namespace controls
