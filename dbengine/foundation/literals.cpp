// Literal text conversions of numbers, Booleans, bytes, dates, times,
// timestamps and intervals.
#include "dbengine/foundation/literals.h"

#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>

#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/charsets.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/object.h"
#include "platform/system/sysutils.h"

namespace dbengine {
namespace {

// Turns typed values into text and back, in two layers. The lower layer works with the locale's
// decimal separator and raises EConvertError on bad input; the SQL layer accepts '.', rewrites it
// to the locale's separator, calls the lower layer and turns the exception into false. The two
// separators are shared state: CaptureDecimalSeparator must run before CurrToText or FloatToText,
// which use whatever was captured last. Date, time and interval readers cut the text into views
// with SplitAt, read the pieces as integers and combine them. The tests for float, date, time,
// timestamp and interval texts run the matching parser and drop its value.
std::atomic<char> gCurrDecimalSeparator{'.'};
std::atomic<char> gFloatDecimalSeparator{'.'};

// Does not return, so parsers can call it from inside a loop without an error result to pass on.
// Callers hand over their original Text, so the message quotes it with its blanks and not the
// trimmed copy.
[[noreturn]] void RaiseNotANumber(std::string_view Text, const char* Kind) {
    throw platform::EConvertError("'" + std::string(Text) + "' is not a valid " + Kind);
}

bool IsDigit(char C) {
    return IsDigitChar(static_cast<uint8_t>(C));
}

// The text with every From replaced by To.
std::string SwapChar(std::string Text, char From, char To) {
    // With a '.' locale both characters are equal and the text goes back unscanned.
    if (From != To)
        for (char& c : Text)
            if (c == From) c = To;
    return Text;
}

// Magnitude digits of an unsigned value.
std::string UnsignedText(uint64_t V) {
    // The largest 64-bit value has 20 digits, so the buffer cannot run out and the error code
    // needs no check.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, V);
    return std::string(buffer, r.ptr);
}

// The platform's integer parse: blanks around, an optional sign, digits;
// false when malformed or beyond [Lowest, Highest].
bool ParsePlatformInteger(std::string_view Text, int64_t Lowest, int64_t Highest, int64_t& Value) {
    Value = 0;
    const std::string t = TrimBlanks(Text);
    size_t i = 0;
    bool negative = false;
    // Steps over the sign and remembers whether it was a minus.
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    // Blank text and a sign on its own end here, so at least one digit is required.
    if (i == t.size()) return false;
    uint64_t magnitude = 0;
    for (; i < t.size(); ++i) {
        if (!IsDigit(t[i])) return false;
        const uint64_t digit = static_cast<uint64_t>(t[i] - '0');
        // Tests for overflow before multiplying, since the product would wrap unnoticed. For
        // 18446744073709551616 the last digit is 6, the bound is 1844674407370955160, and the
        // magnitude so far, 1844674407370955161, is above it.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // Subtracting from zero in unsigned arithmetic gives the size of Lowest even for the
        // smallest 64-bit value, whose negation does not fit a signed integer.
        if (magnitude > 0 - static_cast<uint64_t>(Lowest)) return false;
        Value = static_cast<int64_t>(0 - magnitude);
    } else {
        if (magnitude > static_cast<uint64_t>(Highest)) return false;
        Value = static_cast<int64_t>(magnitude);
    }
    return true;
}

// The split of a text at the first occurrence of Separator: the part before
// it (all of the text when absent) and what follows it (empty when absent).
void SplitAt(std::string_view Text, char Separator, std::string_view& Head,
             std::string_view& Tail) {
    // Head and Tail are views into the caller's text and live no longer than it does. Text is
    // passed by value, so a caller may give the same variable as Text and Tail, as the day-time
    // interval reader does to walk along its input.
    const size_t p = Text.find(Separator);
    if (p == std::string_view::npos) {
        Head = Text;
        Tail = {};
    } else {
        Head = Text.substr(0, p);
        Tail = Text.substr(p + 1);
    }
}

// The power of ten of the first significant digit of a well-formed number
// text ("-0.00123e5" gives 2), with the exponent saturated; 0 for zero.
int64_t DecimalMagnitude(std::string_view Number) {
    // Relies on the form TextToFloat builds: a lower-case 'e' and '.' as the separator, whatever
    // the locale. Without an exponent the substring simply takes the whole text.
    const size_t e = Number.find('e');
    const std::string_view mantissa = Number.substr(0, e);
    int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = Number.substr(e + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
        // Growth stops once the exponent passes 1000000000, so a long run of exponent digits
        // cannot overflow 64 bits; the largest value reached is 10000000009.
        for (char c : digits)
            exponent = exponent > 1000000000 ? exponent : exponent * 10 + (c - '0');
        if (negative) exponent = -exponent;
    }
    const size_t dot = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, dot);
    int64_t position = 0;
    bool found = false;
    for (size_t i = 0; i < whole.size(); ++i)
        if (whole[i] >= '1' && whole[i] <= '9') {
            // Counts from the right end of the whole part, so a leading sign or zeros do not
            // matter: in "-0120" the '1' is at index 2 of 5, which gives position 2.
            position = static_cast<int64_t>(whole.size() - i) - 1;
            found = true;
            break;
        }
    if (!found && dot != std::string_view::npos) {
        const std::string_view fraction = mantissa.substr(dot + 1);
        for (size_t i = 0; i < fraction.size(); ++i)
            if (fraction[i] >= '1' && fraction[i] <= '9') {
                // The first digit after the dot stands for 10 to the power -1, so "00123" has its
                // first significant digit at -3; an exponent of 5 then gives 2.
                position = -static_cast<int64_t>(i) - 1;
                found = true;
                break;
            }
    }
    return found ? position + exponent : 0;
}

// A part of a date, time or interval: leading zeros dropped, then a 32-bit
// integer text.
bool ReadPart(std::string_view Part, bool AllowNegative, int64_t& Value) {
    // A true result promises a value within 32 bits although Value is 64 bits wide. Callers depend
    // on this when they narrow it to int32_t or multiply it without an overflow test.
    Value = 0;
    const std::string stripped = StripLeadingZeros(Part);
    if (!IsIntegerText(stripped, AllowNegative)) return false;
    return TryTextToInt64(stripped, Value);
}

// A time part that may be empty (then 0).
bool ReadOptionalPart(std::string_view Part, int64_t& Value) {
    Value = 0;
    // An empty part counts as 0, which is how a time such as "10" can leave out its minutes and
    // seconds.
    return Part.empty() || ReadPart(Part, true, Value);
}

// Day-time fields, largest first: bit, unit, separator before the field,
// width of a later field's padding (0: none).
struct TFieldForm {
    // The bit that a Kind has set when the interval contains this field.
    int32_t Bit;
    // Used just for fields after the first one present, so the day entry's separator is a filler.
    char Separator;
    int32_t Width;
};
// The position in this table is also the index into the fields arrays of both day-time conversions
// and into kUnits, so the orders must change together. The fraction is a count of milliseconds,
// not a decimal fraction: 250 is written as .0250.
const TFieldForm (&FieldForms())[5] {
    static const TFieldForm kForms[5] = {
        {IntervalDay, ' ', 0},    {IntervalHour, ' ', 0},    {IntervalMinute, ':', 2},
        {IntervalSecond, ':', 2}, {IntervalMSecond, '.', 4},
    };
    return kForms;
}

}  // namespace

void CaptureDecimalSeparator() {
    // The C library's numeric locale; "C" until the application selects another.
    const lconv* conventions = std::localeconv();
    // Just the first byte of the locale's decimal point is kept, because the separators are single
    // characters; a null or empty string falls back to '.'.
    const char separator = conventions != nullptr && conventions->decimal_point != nullptr &&
                                   conventions->decimal_point[0] != '\0'
                               ? conventions->decimal_point[0]
                               : '.';
    // Relaxed ordering is enough, as each separator is a lone character and no other data is
    // published through it.
    gCurrDecimalSeparator.store(separator, std::memory_order_relaxed);
    gFloatDecimalSeparator.store(separator, std::memory_order_relaxed);
}

char CurrDecimalSeparator() {
    return gCurrDecimalSeparator.load(std::memory_order_relaxed);
}
char FloatDecimalSeparator() {
    return gFloatDecimalSeparator.load(std::memory_order_relaxed);
}

std::string IntToText(int32_t Value) {
    return platform::IntToStr(Value);
}

std::string Int64ToText(int64_t Value) {
    return platform::IntToStr(Value);
}

std::string ByteToHex(uint8_t Value) {
    static const char kDigits[] = "0123456789ABCDEF";
    // High half first, so 47 gives "2F".
    return {kDigits[Value >> 4], kDigits[Value & 15]};
}

std::string LongToHex(uint32_t Value) {
    std::string text;
    // Goes from the most significant byte down, keeping leading zeros: 0x1A2B gives "00001A2B".
    // The cast drops the bits above the current byte.
    for (int shift = 24; shift >= 0; shift -= 8)
        text += ByteToHex(static_cast<uint8_t>(Value >> shift));
    return text;
}

std::string CurrToText(int64_t Value) {
    // Value counts ten-thousandths. The magnitude is formed in unsigned arithmetic because the
    // smallest 64-bit value has no positive counterpart.
    const uint64_t magnitude =
        Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
    std::string text = (Value < 0 ? "-" : "") + UnsignedText(magnitude / 10000);
    uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        // Padding must come before the zeros are stripped: 500 is 0.05, so "500" becomes "0500"
        // and then "05". The fraction is non-zero here, so the stripping loop stops before the
        // text is empty.
        std::string digits = PadWithZeros(UnsignedText(fraction), 4);
        while (digits.back() == '0') digits.pop_back();
        // Takes the separator captured last; CurrToSQLText refreshes it before calling.
        text += CurrDecimalSeparator();
        text += digits;
    }
    return text;
}

std::string FloatToText(double Value) {
    // NaN, the infinities and zero leave early because the code below expects a first significant
    // digit and an exponent.
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
    // Negative zero compares equal to 0 as well, so it is written without a sign.
    if (Value == 0) return "0";
    // Fifteen significant digits: d.dddddddddddddde<exponent>.
    char buffer[40];
    // One digit before the dot and fourteen after it. Rounding happens here, so the sum of 0.1 and
    // 0.2 comes out as "0.3" and not with a stray last digit. The longest result is 22 characters,
    // well within the buffer.
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::scientific, 14);
    const std::string_view scientific(buffer, static_cast<size_t>(r.ptr - buffer));
    const size_t e = scientific.find('e');
    const bool negative = scientific[0] == '-';
    std::string digits;
    // Gathers the bare digits, leaving out the sign and the dot; they are put back later from
    // negative and exponent.
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (scientific[i] != '.') digits += scientific[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int32_t exponent = 0;
    // std::from_chars accepts a minus but not a plus, so a '+' in front of the exponent is skipped
    // by hand.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    const char separator = FloatDecimalSeparator();
    std::string text = negative ? "-" : "";
    // 0.00001 has exponent -5 and stays plain, while 0.0000015 becomes "1.5E-6". At the other end
    // 123456789012345 has exponent 14 and stays plain, while 1e15 becomes "1E15".
    if (exponent < -5 || exponent >= 15) {
        text += digits[0];
        if (digits.size() > 1) {
            text += separator;
            text += digits.substr(1);
        }
        text += 'E';
        text += IntToText(exponent);
    } else if (exponent < 0) {
        text += '0';
        text += separator;
        // For 0.00123 the digits are "123" and the exponent is -3, so two zeros go between the
        // separator and the digits.
        text += std::string(static_cast<size_t>(-exponent - 1), '0');
        text += digits;
    } else {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        // Stripped zeros of the whole part are put back: 1200 has digits "12" and four whole
        // places, so two zeros are added. For 12.5 the digits "125" are cut after two places
        // instead.
        if (digits.size() <= whole) {
            text += digits + std::string(whole - digits.size(), '0');
        } else {
            text += digits.substr(0, whole);
            text += separator;
            text += digits.substr(whole);
        }
    }
    return text;
}

int32_t TextToInt(std::string_view Text) {
    return platform::StrToInt(Text);
}

void TextToIntValue(std::string_view Text, int32_t& Value) {
    Value = TextToInt(Text);
}

int64_t TextToInt64(std::string_view Text) {
    int64_t value = 0;
    // Uses the full 64-bit range and turns a false result into an exception.
    if (!ParsePlatformInteger(Text, std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max(), value))
        RaiseNotANumber(Text, "integer value");
    return value;
}

int64_t TextToCurr(std::string_view Text) {
    // Reads the locale afresh, so text that SQLTextToCurr has rewritten parses only if the
    // locale's separator is still the one it put in.
    CaptureDecimalSeparator();
    const char separator = CurrDecimalSeparator();
    const std::string t = TrimBlanks(Text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    // Scaled magnitude in 128 bits; digits past the fourth decide the rounding.
    unsigned __int128 scaled = 0;
    int32_t fractionDigits = -1;  // -1: no separator yet
    int32_t digitCount = 0;
    // The fifth fraction digit, or -1 if there is none. It decides the rounding, with later digits
    // merely telling an exact tie from more than half.
    int32_t firstDropped = -1;
    bool droppedNonZeroAfter = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == separator && fractionDigits < 0) {
            fractionDigits = 0;
            continue;
        }
        // A second separator also ends up here, since the branch above takes just the first.
        if (!IsDigit(c)) RaiseNotANumber(Text, "floating point value");
        ++digitCount;
        const int32_t digit = c - '0';
        // Digits past the fourth are still checked and counted but no longer enter scaled.
        if (fractionDigits >= 4) {
            if (firstDropped < 0)
                firstDropped = digit;
            else if (digit != 0)
                droppedNonZeroAfter = true;
            continue;
        }
        if (fractionDigits >= 0) ++fractionDigits;
        scaled = scaled * 10 + static_cast<unsigned>(digit);
        // Keeps scaled at or below 2^64 after each digit, so neither the next step nor the later
        // scaling by up to 10000 can overflow 128 bits. The exact range test has to wait until
        // after rounding.
        if (scaled > (static_cast<unsigned __int128>(1) << 64))
            RaiseNotANumber(Text, "floating point value");
    }
    // Catches empty text, a lone sign and a lone separator.
    if (digitCount == 0) RaiseNotANumber(Text, "floating point value");
    // Fills up to four fraction digits: "1.5" has scaled 15 and one fraction digit, so it is
    // multiplied by 1000 to give 15000.
    for (int32_t f = fractionDigits < 0 ? 0 : fractionDigits; f < 4; ++f) scaled *= 10;
    // An exact tie goes to the even neighbour: "1.00005" stays 10000, "1.00015" goes from 10001 to
    // 10002, and "1.000051" is past the tie and goes up to 10001.
    if (firstDropped > 5 || (firstDropped == 5 && (droppedNonZeroAfter || (scaled & 1) != 0)))
        ++scaled;
    // The negative side reaches one further than the positive. "922337203685477.58075" rounds up
    // to 2^63 and is refused, while the same text with a minus is the smallest value and is
    // accepted.
    const unsigned __int128 limit = negative ? (static_cast<unsigned __int128>(1) << 63)
                                             : (static_cast<unsigned __int128>(1) << 63) - 1;
    if (scaled > limit) RaiseNotANumber(Text, "floating point value");
    const uint64_t magnitude = static_cast<uint64_t>(scaled);
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

double TextToFloat(std::string_view Text) {
    CaptureDecimalSeparator();
    const char separator = FloatDecimalSeparator();
    const std::string t = TrimBlanks(Text);
    // Sign, digits with at most one separator (at least one digit), then an
    // optional exponent: a letter, a sign, at least one digit.
    std::string number;
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        // A leading plus is dropped because std::from_chars does not accept one; a plus in the
        // exponent is allowed there and is copied.
        if (t[i] == '-') number += '-';
        ++i;
    }
    int32_t mantissaDigits = 0;
    bool separatorSeen = false;
    // A second separator ends this loop and is then refused by the test that the whole text was
    // used.
    for (; i < t.size() && (IsDigit(t[i]) || (t[i] == separator && !separatorSeen)); ++i) {
        if (t[i] == separator) {
            separatorSeen = true;
            number += '.';
        } else {
            ++mantissaDigits;
            number += t[i];
        }
    }
    if (mantissaDigits == 0) RaiseNotANumber(Text, "floating point value");
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        number += 'e';
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) number += t[i++];
        int32_t exponentDigits = 0;
        for (; i < t.size() && IsDigit(t[i]); ++i, ++exponentDigits) number += t[i];
        if (exponentDigits == 0) RaiseNotANumber(Text, "floating point value");
    }
    if (i != t.size()) RaiseNotANumber(Text, "floating point value");
    double value = 0;
    const char* first = number.data();
    // std::from_chars ignores the locale, which is why the text was rebuilt with '.'.
    const auto r = std::from_chars(first, first + number.size(), value, std::chars_format::general);
    // The out-of-range code does not tell too large from too small, so the magnitude of the text
    // decides: "1e-400" gives -400 and returns 0, while "1e400" gives 400 and raises.
    if (r.ec == std::errc::result_out_of_range && r.ptr == first + number.size()) {
        // Too small for a double is zero; too large is no number.
        if (DecimalMagnitude(number) < 0) return 0.0;
        RaiseNotANumber(Text, "floating point value");
    }
    if (r.ec != std::errc() || r.ptr != first + number.size())
        RaiseNotANumber(Text, "floating point value");
    return value;
}

bool TryTextToInt64(std::string_view Text, int64_t& Value) {
    Value = 0;
    size_t i = 0;
    // Stricter than the platform parse: a plus or a blank is refused, since just a leading '-'
    // gets special treatment.
    const bool negative = !Text.empty() && Text[0] == '-';
    if (negative) i = 1;
    if (i == Text.size()) return false;
    uint64_t magnitude = 0;
    // The negative limit is one higher, so that -9223372036854775808 can be read.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; i < Text.size(); ++i) {
        if (!IsDigit(Text[i])) return false;
        const uint64_t digit = static_cast<uint64_t>(Text[i] - '0');
        // Tested before the multiplication, so magnitude stays within limit and the conversion
        // below fits.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    Value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool IsIntegerText(std::string_view Text, bool AllowNegative) {
    int64_t value = 0;
    if (!TryTextToInt64(Text, value)) return false;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    // Judges the value and not the sign character, so "-0" passes even when AllowNegative is
    // false.
    return AllowNegative || value >= 0;
}

bool IsInt64Text(std::string_view Text) {
    int64_t value = 0;
    return TryTextToInt64(Text, value);
}

bool IsByteValueText(std::string_view Text) {
    if (!Text.empty() && Text[0] == '#') Text.remove_prefix(1);
    int64_t value = 0;
    return TryTextToInt64(Text, value) && value >= 0 && value <= 255;
}

bool CharCodeTextToByte(std::string_view Text, uint8_t& Byte) {
    Byte = 0;
    int64_t value = 0;
    if (Text.empty() || Text[0] != '#' || !TryTextToInt64(Text.substr(1), value)) return false;
    // There is no range test: "#256" gives 0 and "#-1" gives 255.
    Byte = static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF);
    return true;
}

std::string BooleanToSQLText(bool B) {
    return B ? "TRUE" : "FALSE";
}

bool SQLTextToBoolean(std::string_view Text, bool& B) {
    // B is false both for "FALSE" and for refused text, so callers need the return value to tell
    // them apart.
    B = false;
    if (SameTextCI(Text, "TRUE")) {
        B = true;
        return true;
    }
    return SameTextCI(Text, "FALSE");
}

std::string BytesToHexText(const TBVXBytes& Bytes) {
    std::string text;
    text.reserve(Bytes.size() * 2);
    for (uint8_t b : Bytes) text += ByteToHex(b);
    return text;
}

bool HexTextToBytes(std::string_view Text, TBVXBytes& Bytes) {
    // Bytes is emptied first and filled at the very end, so a bad digit halfway leaves it empty
    // and not partly filled. Empty text is accepted and gives no bytes.
    Bytes.clear();
    if (Text.size() % 2 != 0) return false;
    auto nibble = [](char c, uint8_t& v) {
        const uint8_t u = static_cast<uint8_t>(c);
        if (u >= '0' && u <= '9')
            v = static_cast<uint8_t>(u - '0');
        else if (u >= 'A' && u <= 'F')
            v = static_cast<uint8_t>(u - 'A' + 10);
        else if (u >= 'a' && u <= 'f')
            v = static_cast<uint8_t>(u - 'a' + 10);
        else
            return false;
        return true;
    };
    TBVXBytes bytes;
    bytes.reserve(Text.size() / 2);
    for (size_t i = 0; i < Text.size(); i += 2) {
        uint8_t high = 0, low = 0;
        if (!nibble(Text[i], high) || !nibble(Text[i + 1], low)) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    Bytes = std::move(bytes);
    return true;
}

std::string FloatToSQLText(double Value) {
    // The capture has to come first: FloatToText writes the stored separator, and the swap must
    // look for that same character.
    CaptureDecimalSeparator();
    return SwapChar(FloatToText(Value), FloatDecimalSeparator(), '.');
}

bool SQLTextToFloat(std::string_view Text, double& Value) {
    Value = 0;
    if (Text.empty()) return false;
    CaptureDecimalSeparator();
    std::string rewritten;
    size_t i = 0;
    if (Text[0] == '-') {
        rewritten += '-';
        i = 1;
    }
    // These flags limit the dot, the exponent letter and the exponent's sign to one each. The loop
    // does not check their order; TextToFloat does, so "1e5-" passes here and fails there.
    bool dotSeen = false, exponentSeen = false, exponentSignSeen = false;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        const uint8_t u = static_cast<uint8_t>(c);
        if (IsDigitChar(u)) {
            rewritten += c;
        } else if (c == '.' && !dotSeen) {
            dotSeen = true;
            // With a comma locale "1.5" is handed on as "1,5", while a comma in the incoming text
            // is refused.
            rewritten += FloatDecimalSeparator();
        } else if (IsExponentChar(u) && !exponentSeen) {
            exponentSeen = true;
            rewritten += c;
        } else if (IsSignChar(u) && exponentSeen && !exponentSignSeen) {
            exponentSignSeen = true;
            rewritten += c;
        } else {
            return false;
        }
    }
    try {
        Value = TextToFloat(rewritten);
    } catch (const platform::EConvertError&) {
        Value = 0;
        return false;
    }
    return true;
}

bool IsFloatText(std::string_view Text) {
    double value = 0;
    return SQLTextToFloat(Text, value);
}

std::string CurrToSQLText(int64_t Value, int32_t Scale) {
    CaptureDecimalSeparator();
    std::string text = SwapChar(CurrToText(Value), CurrDecimalSeparator(), '.');
    // Padding follows the swap because PadDecimals is told to work with '.'.
    if (Scale > 0) text = PadDecimals(text, Scale, '.');
    return text;
}

bool SQLTextToCurr(std::string_view Text, int64_t& Value) {
    Value = 0;
    if (Text.empty()) return false;
    CaptureDecimalSeparator();
    std::string rewritten;
    size_t i = 0;
    if (Text[0] == '-') {
        rewritten += '-';
        i = 1;
    }
    // Unlike the float reader, this one takes no exponent. Digits past the fourth are accepted and
    // rounded by TextToCurr.
    bool dotSeen = false;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        if (IsDigit(c)) {
            rewritten += c;
        } else if (c == '.' && !dotSeen) {
            dotSeen = true;
            rewritten += CurrDecimalSeparator();
        } else {
            return false;
        }
    }
    try {
        Value = TextToCurr(rewritten);
    } catch (const platform::EConvertError&) {
        Value = 0;
        return false;
    }
    return true;
}

std::string DateToSQLText(int32_t Date) {
    return DayNumberText(Date);
}

bool SQLTextToDate(std::string_view Text, int32_t& Date) {
    Date = 0;
    const std::string t = TrimBlanks(Text);
    // Views into the local copy t, which must stay alive until the parts are read.
    std::string_view year, rest, month, day;
    SplitAt(t, '-', year, rest);
    SplitAt(rest, '-', month, day);
    int64_t y = 0, m = 0, d = 0;
    if (!ReadPart(year, true, y) || !ReadPart(month, true, m) || !ReadPart(day, true, d))
        return false;
    // ReadPart has limited the three values to 32 bits, so the casts lose nothing.
    return EncodeDayNumber(static_cast<int32_t>(y), static_cast<int32_t>(m),
                           static_cast<int32_t>(d), false, Date);
}

bool IsDateText(std::string_view Text) {
    int32_t date = 0;
    return SQLTextToDate(Text, date);
}

std::string TimeToSQLText(int32_t Time) {
    return TimeOfDayText(Time);
}

bool SQLTextToTime(std::string_view Text, int32_t& Time) {
    Time = 0;
    const std::string t = TrimBlanks(Text);
    std::string_view hours, rest, minutes, seconds, fraction, marker;
    SplitAt(t, ':', hours, rest);
    // Without a second colon the text is hours and minutes, so "10:30 PM" leaves "30 PM" to be
    // split into minutes and marker.
    if (rest.find(':') == std::string_view::npos) {
        SplitAt(rest, ' ', minutes, marker);
    } else {
        std::string_view tail;
        SplitAt(rest, ':', minutes, tail);
        // The dot is split off before the blank: "05.0250 PM" gives seconds "05", then fraction
        // "0250" and marker "PM". The fraction is read as a plain count, here 250 milliseconds.
        if (tail.find('.') != std::string_view::npos) {
            std::string_view afterDot;
            SplitAt(tail, '.', seconds, afterDot);
            SplitAt(afterDot, ' ', fraction, marker);
        } else {
            SplitAt(tail, ' ', seconds, marker);
        }
    }
    int64_t h = 0, m = 0, s = 0, ms = 0;
    if (!ReadOptionalPart(hours, h) || !ReadOptionalPart(minutes, m) ||
        !ReadOptionalPart(seconds, s) || !ReadOptionalPart(fraction, ms))
        return false;
    // Twelve is the special hour on both sides: 12:15 AM becomes 0:15 and 12:15 PM stays, while
    // 1:15 PM becomes 13:15. An hour of 13 with PM turns into 25 and is refused below.
    if (!marker.empty()) {
        if (SameTextCI(marker, "AM")) {
            if (h == 12) h = 0;
        } else if (SameTextCI(marker, "PM")) {
            if (h != 12) h += 12;
        } else {
            return false;
        }
    }
    if (h > 23) return false;  // before narrowing: h may have had 12 added
    return EncodeTimeOfDay(static_cast<int32_t>(h), static_cast<int32_t>(m),
                           static_cast<int32_t>(s), static_cast<int32_t>(ms), Time);
}

bool IsTimeText(std::string_view Text) {
    int32_t time = 0;
    return SQLTextToTime(Text, time);
}

std::string TimestampToSQLText(int64_t Timestamp) {
    return TimestampValueText(Timestamp);
}

bool SQLTextToTimestamp(std::string_view Text, int64_t& Timestamp) {
    Timestamp = 0;
    const std::string t = TrimBlanks(Text);
    std::string_view dateText, timeText;
    // Trimming first keeps a leading blank from giving an empty date. The cut is at the first
    // blank, so an AM/PM marker stays with the time: "1:15 PM" is passed on whole.
    SplitAt(t, ' ', dateText, timeText);
    int32_t date = 0, time = 0;
    if (dateText.empty() || !SQLTextToDate(dateText, date)) return false;
    // A date alone is accepted and leaves the time at 0. Timestamp is set after both parts have
    // been read, so it stays 0 on failure.
    if (!timeText.empty() && !SQLTextToTime(timeText, time)) return false;
    Timestamp = DayNumberToTimestamp(date) + time;
    return true;
}

bool IsTimestampText(std::string_view Text) {
    int64_t timestamp = 0;
    return SQLTextToTimestamp(Text, timestamp);
}

std::string YearMonthIntervalToText(int32_t Months, int32_t Kind) {
    switch (Kind) {
        case IntervalMonth:
            return IntToText(Months);
        case IntervalYear:
            // Division cuts towards zero and leftover months are dropped: 30 months give "2".
            return IntToText(Months / 12);
        case IntervalYearToMonth: {
            const int32_t years = Months / 12;
            // The remainder has the sign of Months: -18 splits into -1 and -6. The year already
            // shows the minus, so the month is written by its size, giving "-1-06".
            const int32_t months = Months % 12;
            // Minus a few months has no negative year to carry the sign.
            const std::string sign = Months < 0 && years == 0 ? "-" : "";
            return sign + IntToText(years) + "-" +
                   PadWithZeros(IntToText(months < 0 ? -months : months), 2);
        }
        default:
            return "";
    }
}

bool TextToYearMonthInterval(std::string_view Text, int32_t Kind, int32_t& Months) {
    Months = 0;
    int64_t value = 0;
    switch (Kind) {
        case IntervalMonth:
            if (!IsIntegerText(Text, true) || !TryTextToInt64(Text, value)) return false;
            // IsIntegerText has already limited the value to 32 bits, so this case can skip the
            // range test at the end.
            Months = static_cast<int32_t>(value);
            return true;
        case IntervalYear:
            if (!IsIntegerText(Text, true) || !TryTextToInt64(Text, value)) return false;
            // Multiplied in 64 bits, where a 32-bit year count cannot overflow; the test after the
            // switch decides whether the months fit.
            value *= 12;
            break;
        case IntervalYearToMonth: {
            // The sign is taken off before the split, which would otherwise cut at it. "-1-06"
            // becomes "1-06", then 18, then -18, and "-0-06" reads back as -6.
            const bool negative = !Text.empty() && Text[0] == '-';
            if (negative) Text.remove_prefix(1);
            std::string_view yearsText, monthsText;
            SplitAt(Text, '-', yearsText, monthsText);
            int64_t years = 0, months = 0;
            if (!ReadPart(yearsText, false, years) || !ReadPart(monthsText, false, months))
                return false;
            value = years * 12 + months;
            if (negative) value = -value;
            break;
        }
        default:
            return false;
    }
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    Months = static_cast<int32_t>(value);
    return true;
}

bool IsYearMonthIntervalText(std::string_view Text, int32_t Kind) {
    int32_t months = 0;
    return TextToYearMonthInterval(Text, Kind, months);
}

std::string DayTimeIntervalToText(int64_t Milliseconds, int32_t Kind) {
    if (!IsDayTimeIntervalKind(Kind)) return "";
    int32_t days = 0;
    int64_t fields[5] = {0, 0, 0, 0, 0};
    // Days come back through a 32-bit variable of their own and are then copied into the array, so
    // that the loop can treat the five fields alike.
    DecodeDayTimeInterval(Kind, Milliseconds, days, fields[1], fields[2], fields[3], fields[4]);
    fields[0] = days;
    std::string text;
    bool first = true;
    for (int i = 0; i < 5; ++i) {
        const TFieldForm& form = FieldForms()[i];
        if ((Kind & form.Bit) == 0) continue;
        if (first) {
            // Minus a little has no negative first field to carry the sign.
            if (Milliseconds < 0 && fields[i] == 0) text += '-';
            text += Int64ToText(fields[i]);
            first = false;
            continue;
        }
        // The sign stands once at the front, so later fields are written by size: -1 minute and
        // -30 seconds give "-1:30".
        const uint64_t magnitude =
            fields[i] < 0 ? 0 - static_cast<uint64_t>(fields[i]) : static_cast<uint64_t>(fields[i]);
        text += form.Separator;
        text += form.Width > 0 ? PadWithZeros(UnsignedText(magnitude), form.Width)
                               : UnsignedText(magnitude);
    }
    return text;
}

bool TextToDayTimeInterval(std::string_view Text, int32_t Kind, int64_t& Milliseconds) {
    Milliseconds = 0;
    if (!IsDayTimeIntervalKind(Kind)) return false;
    const std::string t = TrimBlanks(Text);
    std::string_view rest = t;
    int64_t fields[5] = {0, 0, 0, 0, 0};
    bool first = true, negative = false;
    int lastField = 0;
    // The last field of the kind must be known beforehand, because it takes the whole remaining
    // text instead of splitting it. Surplus text then lands in that part and fails the integer
    // test.
    for (int i = 4; i >= 0; --i)
        if (Kind & FieldForms()[i].Bit) {
            lastField = i;
            break;
        }
    for (int i = 0; i < 5; ++i) {
        if ((Kind & FieldForms()[i].Bit) == 0) continue;
        std::string_view part;
        if (i == lastField) {
            part = rest;
            rest = {};
        } else {
            // The separator before the next field of the kind.
            int next = i + 1;
            while ((Kind & FieldForms()[next].Bit) == 0) ++next;
            SplitAt(rest, FieldForms()[next].Separator, part, rest);
        }
        if (first) {
            // Read at the width of its decoded field: days 32-bit, the
            // smaller units 64-bit, so that every written value reads back.
            negative = !part.empty() && part[0] == '-';
            if (i == 0 ? !IsIntegerText(part, true) : !IsInt64Text(part)) return false;
            if (!TryTextToInt64(part, fields[i])) return false;
            first = false;
        } else {
            if (!ReadPart(part, false, fields[i])) return false;
            // The minus was noted from the text and not from the value, since a first field of
            // "-0" reads as 0. For a day-to-hour kind "-0 5" gives 0 days and -5 hours, or
            // -18000000 milliseconds.
            if (negative) fields[i] = -fields[i];
        }
    }
    // The sum of the fields must stay within the 64-bit milliseconds.
    static const int64_t kUnits[5] = {MillisecondsPerDay, 3600000, 60000, 1000, 1};
    // A first field may fill 64 bits, and its product with the unit, such as 3600000 for hours,
    // would overflow them; 128 bits hold the exact sum for the range test.
    __int128 total = 0;
    for (int i = 0; i < 5; ++i) total += static_cast<__int128>(fields[i]) * kUnits[i];
    if (total > std::numeric_limits<int64_t>::max() || total < std::numeric_limits<int64_t>::min())
        return false;
    Milliseconds = static_cast<int64_t>(total);
    return true;
}

bool IsDayTimeIntervalText(std::string_view Text, int32_t Kind) {
    int64_t milliseconds = 0;
    return TextToDayTimeInterval(Text, Kind, milliseconds);
}

}  // namespace dbengine
