// Formatted text conversions: user date and time formats parsed into a
// template that drives reading and writing, numbers with a user decimal
// character, and Booleans with user texts.
#include "dbengine/foundation/formats.h"

#include <iterator>

#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/charsets.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/object.h"

namespace dbengine {

namespace {

// A field text longer than this cannot hold a valid date or time field and
// would not fit an integer.
constexpr size_t kMaxFieldDigits = 9;

// Splits Format into runs of format letters (a change of letter, case
// counting, starts a new run); each run becomes the next component,
// upper-cased, and its placeholder in the template.
template <size_t N>
void ParseFormatParts(const std::string& Format, const TBVXCharSet& Letters,
                      const char* TooManyMessage, std::array<std::string, N>& Components,
                      std::string& Template) {
    // The caller's object may hold an earlier format, so both outputs are emptied first;
    // components left empty afterwards are how readers and checks recognise a missing part.
    for (std::string& c : Components) c.clear();
    Template.clear();
    size_t used = 0;
    std::string part;
    // Finishes the run collected so far and does nothing when there is none, so it can be called
    // at every boundary, including at the start of the format and between two literal characters.
    // The count is tested before storing, so a run beyond the N slots raises instead of writing
    // past the array.
    auto closePart = [&]() {
        if (part.empty()) return;
        if (used == N) RaiseFormatStringError(Format, TooManyMessage);
        const std::string upper = UpperCaseTextANSI(part);
        Components[used++] = upper;
        // The template keeps only the letter and the component keeps the length. With h:mm the
        // components are H and MM and the template is %H:%M, so the n-th placeholder belongs to
        // the n-th component.
        Template += '%';
        Template += upper[0];
        part.clear();
    };
    for (const char ch : Format) {
        if (Letters.Contains(static_cast<uint8_t>(ch))) {
            // The comparison uses the letters as typed, before upper-casing, so mM closes a run
            // after m and yields two components, M and M.
            if (part.empty() || part.back() != ch) {
                closePart();
            }
            part += ch;
        } else {
            // The pending part must be closed before the literal is appended, or its placeholder
            // would land after the separator.
            closePart();
            Template += ch;
        }
    }
    // A run that ends the format has no later character to close it, such as yyyy in mm/dd/yyyy.
    closePart();
}

// What is allowed for one format letter: the upper-case letter, the full spellings accepted for it
// and the message raised for any other length.
struct PartRule {
    char Letter;
    const char* Valid[3];  // null-terminated when shorter
    const char* Message;
};

// Shared by the date and time checks, which differ only in their rule table and missing-part
// message. The first letter of Part picks the rule, then the whole part must equal one of its
// spellings: DDD finds the rule for D, matches neither D nor DD and raises its message.
void CheckPart(const std::string& Format, const std::string& Part, bool Optional,
               const char* MissingMessage, const PartRule* Rules, size_t RuleCount) {
    if (Part.empty()) {
        if (!Optional) RaiseFormatStringError(Format, MissingMessage);
        return;
    }
    // Parts from ParseFormatParts are upper-case already; the public check functions can also be
    // called directly with a part as typed.
    const std::string upper = UpperCaseTextANSI(Part);
    for (size_t r = 0; r < RuleCount; ++r) {
        const PartRule& rule = Rules[r];
        if (rule.Letter != upper[0]) continue;
        // All three slots are visited and null ones skipped, because a row such as the year's
        // fills the array and has no terminator, and comparing a std::string with a null pointer
        // is undefined.
        for (const char* valid : rule.Valid)
            if (valid != nullptr && upper == valid) return;
        RaiseFormatStringError(Format, rule.Message);
    }
}

// The calendar fields that reading collects; fields never read stay 0.
struct Fields {
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t Day = 0;
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
    int32_t Millisecond = 0;
};

// Walks Template and Text together. At a placeholder the longest run of
// digits (of AM/PM letters for an N part) is read and handed to Assign with
// its component; any other template character must equal the text's.
template <size_t N, typename AssignFn>
bool ReadTemplate(std::string_view Text, const std::string& Template,
                  const std::array<std::string, N>& Components, AssignFn Assign) {
    // Here i walks the template, j the text and part the components. Each placeholder moves part
    // on by one, which relies on the template and components having been built together by
    // ParseFormatParts.
    const TBVXCharSet& digits = DigitChars();
    const TBVXCharSet& amPm = AmPmChars();
    size_t i = 0;
    size_t j = 0;
    size_t part = 0;
    while (i < Template.size() && j < Text.size()) {
        if (Template[i] == '%') {
            // A '%' the format held as text has no component behind it.
            if (part >= N || Components[part].empty()) return false;
            const std::string& component = Components[part];
            const TBVXCharSet& runChars = component == "N" ? amPm : digits;
            // The run is not limited to the component's length, so an MM part reads 1 as well as
            // 01. It ends at the first character outside the set, normally the separator that the
            // template expects next.
            const size_t start = j;
            while (j < Text.size() && runChars.Contains(static_cast<uint8_t>(Text[j]))) ++j;
            if (j == start) return false;
            if (!Assign(component, Text.substr(start, j - start))) return false;
            // Skips the '%' and its letter; the letter itself is never looked at, since the
            // component says which field this is.
            i += 2;
            ++part;
        } else {
            if (Template[i] != Text[j]) return false;
            ++i;
            ++j;
        }
    }
    // A text that ends early is accepted and leaves the later fields untouched: 10:30 under
    // hh:mm:ss reads the hour and minute, and the second stays 0.
    return true;
}

// A digit run without its leading zeros as a number; false when it has too
// many digits to be any field.
bool DigitRunValue(std::string_view Run, int32_t& Value) {
    // Zeros go before the length is tested, so 0000000012 counts as two digits and gives 12. Nine
    // digits reach at most 999999999, which fits an int32_t, so the loop below cannot overflow.
    const std::string digits = StripLeadingZeros(Run);
    if (digits.size() > kMaxFieldDigits) return false;
    Value = 0;
    for (const char c : digits) Value = Value * 10 + (c - '0');
    return true;
}

// Stores one run in the field its component names. It fails only on too many digits; a month of 13
// is stored as read, and FormattedTextToDate hands the fields to EncodeDayNumber for the verdict.
bool AssignDateField(const std::string& Component, std::string_view Run, Fields& F) {
    int32_t value = 0;
    if (!DigitRunValue(Run, value)) return false;
    if (Component == "YYYY") {
        F.Year = value;
    } else if (Component == "YY") {
        // The century depends on the year in which the text is read, not on anything in the
        // format.
        F.Year = TwoDigitYearToYear(value, CurrentYear());
    } else if (Component == "MM" || Component == "M") {
        F.Month = value;
    } else if (Component == "DD" || Component == "D") {
        F.Day = value;
    }
    return true;
}

// Time counterpart of AssignDateField, with the added N part, which adjusts a field instead of
// filling one.
bool AssignTimeField(const std::string& Component, std::string_view Run,
                     const TBVXTimeFormat& Format, Fields& F) {
    if (Component == "N") {
        // The marker works on the hour read so far, so the hour part has to come before it in the
        // format. 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15; an hour already above 12 is
        // left as it is.
        if (SameTextCI(Run, Format.AMText)) {
            if (F.Hour == 12) F.Hour = 0;
        } else if (SameTextCI(Run, Format.PMText)) {
            if (F.Hour < 12) F.Hour += 12;
        } else {
            return false;
        }
        return true;
    }
    int32_t value = 0;
    if (!DigitRunValue(Run, value)) return false;
    if (Component == "HH" || Component == "H") {
        F.Hour = value;
    } else if (Component == "MM" || Component == "M") {
        F.Minute = value;
    } else if (Component == "SS" || Component == "S") {
        F.Second = value;
    } else if (Component == "ZZZ" || Component == "Z") {
        F.Millisecond = value;
    }
    return true;
}

std::string PaddedNumber(int32_t Value, int32_t Width) {
    return PadWithZeros(IntToText(Value), Width);
}

// Replaces every placeholder of Component in Text by Value.
void ReplacePlaceholder(std::string& Text, const std::string& Component, const std::string& Value) {
    // The braces matter: they build the two-character string, while parentheses would select the
    // constructor taking a count and a character. Only the letter is used, so D and DD share the
    // placeholder %D. Component must not be empty.
    const std::string placeholder{'%', Component[0]};
    Text = ReplaceText(Text, placeholder, Value, false);
}

// Swaps every From in Text for To.
std::string SwapChar(std::string_view Text, char From, char To) {
    std::string result(Text);
    for (char& c : result)
        if (c == From) c = To;
    return result;
}

}  // namespace

void RaiseFormatStringError(const std::string& Format, const std::string& Message) {
    RaiseError(TBVXErrorMessage::FormatStringError, {Format, Message});
}

void CheckDateFormatPart(const std::string& Format, const std::string& Part, bool Optional) {
    // M means month here and minute in the time table, which is why each kind of format has its
    // own rules.
    static const PartRule kRules[] = {
        {'D', {"D", "DD", nullptr}, "Invalid day (d) component"},
        {'M', {"M", "MM", nullptr}, "Invalid month (m) component"},
        {'Y', {"YY", "YYY", "YYYY"}, "Invalid year (y) component"},
    };
    CheckPart(Format, Part, Optional, "Missing year (y), month (m), or day (d) component", kRules,
              std::size(kRules));
}

void CheckTimeFormatPart(const std::string& Format, const std::string& Part, bool Optional) {
    // ZZ is not among the spellings, so milliseconds are written either plain or with three
    // digits.
    static const PartRule kRules[] = {
        {'H', {"H", "HH", nullptr}, "Invalid hour (h) component"},
        {'M', {"M", "MM", nullptr}, "Invalid minute (m) component"},
        {'S', {"S", "SS", nullptr}, "Invalid second (s) component"},
        {'Z', {"Z", "ZZZ", nullptr}, "Invalid millisecond (z) component"},
        {'N', {"N", nullptr, nullptr}, "Invalid 12-hour (a) component"},
    };
    CheckPart(Format, Part, Optional, "Missing hour (h) or minute (m) component", kRules,
              std::size(kRules));
}

void ParseDateFormat(const std::string& Format, TBVXDateFormat& DateFormat) {
    ParseFormatParts(Format, DateFormatChars(), "Too many date components", DateFormat.Components,
                     DateFormat.Template);
    // All three parts are required, so mm/yyyy leaves the third component empty and raises the
    // missing-part error. The checks run after DateFormat has been filled, so it holds the
    // rejected format when an exception leaves here.
    for (const std::string& part : DateFormat.Components) CheckDateFormatPart(Format, part, false);
}

void ParseTimeFormat(const std::string& Format, const std::string& AMText,
                     const std::string& PMText, TBVXTimeFormat& TimeFormat) {
    ParseFormatParts(Format, TimeFormatChars(), "Too many time components", TimeFormat.Components,
                     TimeFormat.Template);
    TimeFormat.AMText = AMText;
    TimeFormat.PMText = PMText;
    // The first two positions must be filled and the other three may be empty: hh:mm passes, hh
    // alone raises. As with dates, TimeFormat is already overwritten when a check raises.
    for (size_t i = 0; i < TimeFormat.Components.size(); ++i)
        CheckTimeFormatPart(Format, TimeFormat.Components[i], i >= 2);
}

int32_t TwoDigitYearToYear(int32_t Value, int32_t CurrentYear) {
    const int32_t base = CurrentYear - 50;
    // Takes the century of the window's first year, then moves up a century when the result falls
    // before the window. For CurrentYear 2024 the base is 1974: 80 gives 1980, while 30 gives 1930
    // and so becomes 2030. The result lies in the window for a Value of 0 to 99.
    int32_t year = (base / 100) * 100 + Value;
    if (year < base) year += 100;
    return year;
}

bool FormattedTextToDate(std::string_view Text, const TBVXDateFormat& DateFormat, int32_t& Date) {
    // Set before anything can fail, so a text that does not fit the template leaves 0 behind.
    Date = 0;
    Fields f;
    const bool read = ReadTemplate(Text, DateFormat.Template, DateFormat.Components,
                                   [&](const std::string& Component, std::string_view Run) {
                                       return AssignDateField(Component, Run, f);
                                   });
    if (!read) return false;
    return EncodeDayNumber(f.Year, f.Month, f.Day, false, Date);
}

bool FormattedTextToTime(std::string_view Text, const TBVXTimeFormat& TimeFormat, int32_t& Time) {
    Time = 0;
    Fields f;
    const bool read = ReadTemplate(Text, TimeFormat.Template, TimeFormat.Components,
                                   [&](const std::string& Component, std::string_view Run) {
                                       return AssignTimeField(Component, Run, TimeFormat, f);
                                   });
    if (!read) return false;
    // The hour passed on is in 24-hour form, because an N part has already adjusted it during the
    // read.
    return EncodeTimeOfDay(f.Hour, f.Minute, f.Second, f.Millisecond, Time);
}

bool FormattedTextToTimestamp(std::string_view Text, const TBVXDateFormat& DateFormat,
                              const TBVXTimeFormat& TimeFormat, int64_t& Timestamp) {
    Timestamp = 0;
    // Only the first blank splits the text, so a blank before an AM/PM marker stays with the time,
    // while the date format must not contain one. A text without a blank is refused.
    const size_t blank = Text.find(' ');
    if (blank == std::string_view::npos) return false;
    int32_t date = 0;
    int32_t time = 0;
    if (!FormattedTextToDate(Text.substr(0, blank), DateFormat, date)) return false;
    if (!FormattedTextToTime(Text.substr(blank + 1), TimeFormat, time)) return false;
    // The day number is widened before the multiplication, since the milliseconds of 25 days
    // already exceed an int32_t.
    Timestamp = static_cast<int64_t>(date) * MillisecondsPerDay + time;
    return true;
}

std::string DateToFormattedText(int32_t Date, const TBVXDateFormat& DateFormat) {
    int32_t year = 0, month = 0, day = 0;
    DecodeDayNumber(Date, year, month, day);
    // Writing starts from a copy of the template and fills in one component at a time, so
    // separators come through unchanged.
    std::string text = DateFormat.Template;
    for (const std::string& c : DateFormat.Components) {
        if (c == "YYYY") {
            ReplacePlaceholder(text, c, IntToText(year));
        } else if (c == "YY") {
            // 2005 gives 5 after the remainder, which the padding turns into 05.
            ReplacePlaceholder(text, c, PaddedNumber(year % 100, 2));
        } else if (c == "MM") {
            ReplacePlaceholder(text, c, PaddedNumber(month, 2));
        } else if (c == "M") {
            ReplacePlaceholder(text, c, IntToText(month));
        } else if (c == "DD") {
            ReplacePlaceholder(text, c, PaddedNumber(day, 2));
        } else if (c == "D") {
            ReplacePlaceholder(text, c, IntToText(day));
        }
        // A YYY part has no written form; its placeholder stays.
    }
    return text;
}

std::string TimeToFormattedText(int32_t Time, const TBVXTimeFormat& TimeFormat) {
    int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
    DecodeTimeOfDay(Time, hour, minute, second, millisecond);
    bool twelveHour = false;
    // The whole format is searched first, because the hour usually stands before the marker and
    // has to be converted before it is written.
    for (const std::string& c : TimeFormat.Components) twelveHour = twelveHour || c == "N";
    std::string marker;
    if (twelveHour) {
        // The marker is chosen while hour is still on the 24-hour clock; after the conversion
        // below, morning and afternoon look the same. Hour 0 is written as 12 with AMText, 12
        // stays 12 with PMText, and 15 becomes 3 with PMText.
        marker = hour < 12 ? TimeFormat.AMText : TimeFormat.PMText;
        if (hour == 0) {
            hour = 12;
        } else if (hour > 12) {
            hour -= 12;
        }
    }
    std::string text = TimeFormat.Template;
    for (const std::string& c : TimeFormat.Components) {
        if (c == "HH") {
            ReplacePlaceholder(text, c, PaddedNumber(hour, 2));
        } else if (c == "H") {
            ReplacePlaceholder(text, c, IntToText(hour));
        } else if (c == "MM") {
            ReplacePlaceholder(text, c, PaddedNumber(minute, 2));
        } else if (c == "M") {
            ReplacePlaceholder(text, c, IntToText(minute));
        } else if (c == "SS") {
            ReplacePlaceholder(text, c, PaddedNumber(second, 2));
        } else if (c == "S") {
            ReplacePlaceholder(text, c, IntToText(second));
        } else if (c == "ZZZ") {
            ReplacePlaceholder(text, c, PaddedNumber(millisecond, 3));
        } else if (c == "Z") {
            ReplacePlaceholder(text, c, IntToText(millisecond));
        } else if (c == "N") {
            ReplacePlaceholder(text, c, marker);
        }
    }
    return text;
}

std::string TimestampToFormattedText(const TBVXDateFormat& DateFormat,
                                     const TBVXTimeFormat& TimeFormat, int64_t Timestamp) {
    // The blank between the two is the one FormattedTextToTimestamp splits on.
    return DateToFormattedText(TimestampToDayNumber(Timestamp), DateFormat) + " " +
           TimeToFormattedText(TimestampToTimeOfDay(Timestamp), TimeFormat);
}

bool FormattedTextToFloat(std::string_view Text, char DecimalChar, double& Float) {
    Float = 0;
    CaptureDecimalSeparator();
    try {
        // The user's decimal character is exchanged for the platform's before parsing: with ',' as
        // DecimalChar and '.' as the platform's separator, 2,5 is parsed as 2.5. Only
        // EConvertError becomes a false result; any other exception reaches the caller.
        Float = TextToFloat(SwapChar(Text, DecimalChar, FloatDecimalSeparator()));
        return true;
    } catch (const platform::EConvertError&) {
        Float = 0;
        return false;
    }
}

bool FormattedTextToCurr(std::string_view Text, char DecimalChar, int64_t& Decimal) {
    Decimal = 0;
    CaptureDecimalSeparator();
    try {
        // Same scheme as FormattedTextToFloat, but with the separator that belongs to currency
        // text, which is asked for separately.
        Decimal = TextToCurr(SwapChar(Text, DecimalChar, CurrDecimalSeparator()));
        return true;
    } catch (const platform::EConvertError&) {
        Decimal = 0;
        return false;
    }
}

std::string FloatToFormattedText(double Float, char DecimalChar) {
    CaptureDecimalSeparator();
    // The reverse of the swap made when reading, so the platform's separator is now the one
    // replaced.
    return SwapChar(FloatToText(Float), FloatDecimalSeparator(), DecimalChar);
}

std::string CurrToFormattedText(int64_t Decimal, char DecimalChar) {
    CaptureDecimalSeparator();
    return SwapChar(CurrToText(Decimal), CurrDecimalSeparator(), DecimalChar);
}

bool FormattedTextToBoolean(std::string_view Text, std::string_view TrueText,
                            std::string_view FalseText, bool& B) {
    // B is false both for FalseText and for an unknown text; only the return value tells them
    // apart. TrueText is compared first, so it wins if both texts are the same.
    B = false;
    if (SameTextCI(Text, TrueText)) {
        B = true;
        return true;
    }
    return SameTextCI(Text, FalseText);
}

}  // namespace dbengine
