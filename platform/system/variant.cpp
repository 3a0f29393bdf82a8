// The platform variant: construction, conversions by the class library's
// rules, and arrays.
#include "platform/system/variant.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"

namespace platform {

namespace {

// Holds a value as a type code plus the storage that fits it, and converts it on request. Each
// conversion switches on FVType and either returns a result or ends in RaiseCastError, which names
// both types. Wide text is first brought to the ANSI code page, then goes through the same readers
// as narrow text. Those readers and the calendar functions report failure by returning false, so a
// conversion can try a second reading before it raises. Arrays keep bytes in FBytes and variants
// in FItems, and element access goes through CheckedIndex.
constexpr int64_t kMsPerDay = 86400000;
// Wide enough for TryStrToCurr to gather digits first and check the 64-bit range once at the end.
// __extension__ keeps pedantic builds from warning about the type.
__extension__ typedef unsigned __int128 U128;
// Days from 1970-01-01 back to 1899-12-30, the platform's day zero.
constexpr int64_t kDateTimeEpochShift = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so the leap day falls at the end of a year and the month
    // lengths before it follow one formula.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 first to make it a
    // floor.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // March becomes month 0 and February month 11. For 29 February this gives (153 * 11 + 2) / 5 +
    // 28 = 365, the last day of a leap year counted from March.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1899-12-30: 4 * 146097 + 109511 - 719468 = -25569, which kDateTimeEpochShift brings to
    // 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int32_t& year, int32_t& month, int32_t& day) {
    // Undoes DaysFromCivil step by step, again with years that begin in March.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The three corrections take the leap days out before dividing by 365. On the last day of an
    // era, 146096, they give (146096 - 100 + 4 - 1) / 365 = 399; without the final term it would
    // be 400, a year too many.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so the calendar year is one
    // higher.
    year = static_cast<int32_t>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int32_t DaysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not. The month must
    // already be within 1 to 12, because it indexes the table.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

char LocaleDecimalSeparator() {
    // Asked anew on each call, so a change of the C locale takes effect at once in both reading
    // and writing.
    const lconv* conventions = std::localeconv();
    if (conventions != nullptr && conventions->decimal_point != nullptr &&
        conventions->decimal_point[0] != 0)
        return conventions->decimal_point[0];
    return '.';
}

bool IsDigit(char c) {
    // Compares against the ASCII digits alone, whatever the locale, and accepts negative char
    // values, for which std::isdigit is undefined.
    return static_cast<uint8_t>(c) >= '0' && static_cast<uint8_t>(c) <= '9';
}

// A decimal number with up to four fraction digits kept exactly (further
// digits round half away from zero), in the current locale.
[[nodiscard]] bool TryStrToCurr(std::string_view text, int64_t& value) {
    // Digits are gathered as an integer count of ten-thousandths, never passing through a double,
    // so long amounts stay exact. "-12.34565" gathers 123456, sets roundUp and yields -123457.
    const std::string trimmed = Trim(text);
    const char separator = LocaleDecimalSeparator();
    size_t i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == '-' || trimmed[i] == '+'))
        negative = trimmed[i++] == '-';
    U128 count = 0;
    int digits = 0;
    int fraction = 0;
    bool roundUp = false;
    bool inFraction = false;
    for (; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c == separator && !inFraction) {
            inFraction = true;
        } else if (IsDigit(c)) {
            ++digits;
            if (!inFraction) {
                count = count * 10 + static_cast<unsigned>(c - '0');
                // Stops long inputs before the count could overflow. At most 2^70 here, it still
                // fits 128 bits after the four further multiplications by 10.
                if (count > (U128{1} << 70)) return false;
            } else if (fraction < 4) {
                count = count * 10 + static_cast<unsigned>(c - '0');
                ++fraction;
            } else if (fraction == 4) {
                // The fifth fraction digit alone decides the rounding. Moving fraction on to 5
                // makes later digits count for nothing: 1.00005 goes up, 1.00004999 does not.
                roundUp = c >= '5';
                ++fraction;
            }
        } else {
            // Exponents and the like: go through the float form.
            double x = 0;
            // A second separator or any other character also lands here, and the float reader then
            // refuses what is no number.
            if (!TryStrToFloat(text, x)) return false;
            const double scaled = std::nearbyint(x * 10000.0);
            // Keeps the cast below the 64-bit limit of about 9.22e18. Written as a negated
            // comparison, it would refuse NaN as well.
            if (!(std::fabs(scaled) < 9.2e18)) return false;
            value = static_cast<int64_t>(scaled);
            return true;
        }
    }
    // Refuses empty text, a lone sign and a lone separator.
    if (digits == 0) return false;
    // Fills up to four places, so "0.5" gathers 5 and becomes 5000.
    for (; fraction < 4; ++fraction) count *= 10;
    if (roundUp) ++count;
    // The negative range reaches one further than the positive one, so -2^63 is accepted and +2^63
    // is not.
    const U128 limit = negative ? (U128{1} << 63) : (U128{1} << 63) - 1;
    if (count > limit) return false;
    // Negated as unsigned, because 2^63 has no positive int64_t form to negate.
    value = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(count))
                     : static_cast<int64_t>(count);
    return true;
}

std::string CurrToStr(int64_t count) {
    const bool negative = count < 0;
    // The unsigned magnitude also holds for the lowest int64_t, whose signed negation would
    // overflow.
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
    std::string text = std::to_string(magnitude / 10000);
    uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        char digits[5];
        // Padding to four digits keeps the place value: a count of 500 gives "0500", trimmed to
        // "05", so the text is "0.05".
        std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
        std::string tail(digits);
        while (!tail.empty() && tail.back() == '0') tail.pop_back();
        text += LocaleDecimalSeparator();
        text += tail;
    }
    return negative ? "-" + text : text;
}

// "%.<digits>G" with the exponent written without '+' and leading zeros.
std::string GeneralFloatText(double value, int digits) {
    // Handled before formatting, so that NaN comes out the same whatever its sign bit.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    std::string text(buffer);
    const size_t e = text.find('E');
    if (e != std::string::npos) {
        std::string mantissa = text.substr(0, e);
        std::string exponent = text.substr(e + 1);
        const bool negativeExponent = !exponent.empty() && exponent[0] == '-';
        // Skips the sign and the padding of the C exponent together: "1E+20" becomes "1E20" and
        // "1E-05" becomes "1E-5", its minus remembered above.
        size_t start = exponent.find_first_not_of("+-0");
        exponent = start == std::string::npos ? "0" : exponent.substr(start);
        text = mantissa + "E" + (negativeExponent ? "-" : "") + exponent;
    }
    const char separator = LocaleDecimalSeparator();
    if (separator != '.')
        for (char& c : text)
            if (c == '.') c = separator;
    return text;
}

std::string TwoDigits(int32_t n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

std::string DateTimeToStr(TDateTime value) {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    // Milliseconds alone also bring out the time part, though the text shows nothing finer than
    // seconds.
    const bool hasTime = h != 0 || mi != 0 || s != 0 || ms != 0;
    const std::string time = TwoDigits(h) + ":" + TwoDigits(mi) + ":" + TwoDigits(s);
    // Day zero with a time is written as the time only, so 0.25 gives "06:00:00". Exactly 0.0 has
    // no time and is written as the date 1899-12-30.
    if (std::trunc(value) == 0 && hasTime) return time;
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, mo, d);
    return hasTime ? std::string(date) + " " + time : std::string(date);
}

// Reads up to MaxDigits decimal digits from Text at Pos into Value.
bool ReadNumber(std::string_view text, size_t& pos, int maxDigits, int32_t& value) {
    // Stops after maxDigits and leaves pos on the next character, so callers check for themselves
    // what follows. The callers ask for four digits at most, which cannot overflow value. False
    // means there was no digit at all.
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && IsDigit(text[pos]) && static_cast<int>(pos - start) < maxDigits)
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

// "hh:nn[:ss[.zzz]]" from Pos to the end of Text.
bool ParseTime(std::string_view text, size_t pos, int32_t& h, int32_t& mi, int32_t& s,
               int32_t& ms) {
    // Seconds and milliseconds are optional and stay 0 when left out. Ranges are not checked here,
    // so "99:99" passes and the caller must refuse it.
    s = 0;
    ms = 0;
    if (!ReadNumber(text, pos, 2, h) || pos >= text.size() || text[pos++] != ':') return false;
    if (!ReadNumber(text, pos, 2, mi)) return false;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!ReadNumber(text, pos, 2, s)) return false;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            const size_t start = pos;
            if (!ReadNumber(text, pos, 3, ms)) return false;
            // The digits are a decimal fraction, not a count: ".5" reads 5 from one digit and is
            // scaled to 500 ms, ".05" to 50 ms.
            for (size_t n = pos - start; n < 3; ++n) ms *= 10;
        }
    }
    // Leftover text, such as a fourth fraction digit, makes the whole time invalid.
    return pos == text.size();
}

[[nodiscard]] bool TryStrToDateTime(std::string_view raw, TDateTime& value) {
    const std::string text = Trim(raw);
    const std::string_view view(text);
    int32_t h = 0, mi = 0, s = 0, ms = 0;
    // A '-' after the first character marks a date. The search starts at 1 so that "-1.5" is not
    // taken for one; it then fails as a time too, and AsDateTime reads it as a number.
    if (view.find('-', 1) == std::string_view::npos) {
        if (!ParseTime(view, 0, h, mi, s, ms)) return false;
        if (h > 23 || mi > 59 || s > 59) return false;
        // A time without a date is a fraction of day zero: "06:00:00" is 21600000 ms of 86400000,
        // or 0.25.
        value = static_cast<double>(((h * 60 + mi) * 60 + s) * 1000 + ms) / kMsPerDay;
        return true;
    }
    size_t pos = 0;
    int32_t y = 0, mo = 0, d = 0;
    if (!ReadNumber(view, pos, 4, y) || pos >= view.size() || view[pos++] != '-') return false;
    if (!ReadNumber(view, pos, 2, mo) || pos >= view.size() || view[pos++] != '-') return false;
    if (!ReadNumber(view, pos, 2, d)) return false;
    if (pos < view.size()) {
        if (view[pos] != ' ' && view[pos] != 'T') return false;
        if (!ParseTime(view, pos + 1, h, mi, s, ms)) return false;
    }
    // The ranges of the date and time parts are checked there, so "2021-02-30" parses this far and
    // is then refused.
    return TryEncodeDateTime(y, mo, d, h, mi, s, ms, value);
}

const char* BaseTypeName(TVarType type) {
    // The mask takes off the array flag, so an array gives the name of its element type and
    // TypeNameOf puts "Array " in front.
    switch (type & varTypeMask) {
        case varEmpty:
            return "Empty";
        case varNull:
            return "Null";
        case varSmallint:
            return "Smallint";
        case varInteger:
            return "Integer";
        case varSingle:
            return "Single";
        case varDouble:
            return "Double";
        case varCurrency:
            return "Currency";
        case varDate:
            return "Date";
        case varOleStr:
            return "OleStr";
        case varBoolean:
            return "Boolean";
        case varVariant:
            return "Variant";
        case varShortInt:
            return "ShortInt";
        case varByte:
            return "Byte";
        case varWord:
            return "Word";
        case varLongWord:
            return "LongWord";
        case varInt64:
            return "Int64";
        case varString:
            return "String";
        default:
            return "Unknown";
    }
}

std::string TypeNameOf(TVarType type) {
    std::string name = BaseTypeName(type);
    return (type & varArray) != 0 ? "Array " + name : name;
}

// Rounds half to even and checks the 64-bit range.
bool RoundToInt64(double x, int64_t& value) {
    // nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5
    // gives 4.
    const double r = std::nearbyint(x);
    // The upper bound is exclusive because 2^63 is a double but no int64_t. NaN fails both
    // comparisons and is refused, which matters because casting it would be undefined.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
    value = static_cast<int64_t>(r);
    return true;
}

// Count / 10000 rounded half to even.
int64_t RoundCurrency(int64_t count) {
    // Division truncates toward zero, so the remainder carries the sign of count and each
    // direction needs its own test. 35000 gives 3 and 5000, and the odd 3 goes to 4; -15001 gives
    // -1 and -5001, so -2.
    int64_t q = count / 10000;
    const int64_t r = count % 10000;
    if (r > 5000 || (r == 5000 && (q & 1) != 0)) ++q;
    if (r < -5000 || (r == -5000 && (q & 1) != 0)) --q;
    return q;
}

}  // namespace

// The constructors set the type code and the matching FData member together. The conversions pick
// the member by FVType alone, so the two must never disagree.
Variant::Variant(bool value) : FVType(varBoolean) {
    FData.FBoolean = value;
}
Variant::Variant(int8_t value) : FVType(varShortInt) {
    FData.FShortInt = value;
}
Variant::Variant(uint8_t value) : FVType(varByte) {
    FData.FByte = value;
}
Variant::Variant(int16_t value) : FVType(varSmallint) {
    FData.FSmallint = value;
}
Variant::Variant(uint16_t value) : FVType(varWord) {
    FData.FWord = value;
}
Variant::Variant(int32_t value) : FVType(varInteger) {
    FData.FInteger = value;
}
Variant::Variant(uint32_t value) : FVType(varLongWord) {
    FData.FLongWord = value;
}
Variant::Variant(int64_t value) : FVType(varInt64) {
    FData.FInt64 = value;
}
Variant::Variant(float value) : FVType(varSingle) {
    FData.FSingle = value;
}
Variant::Variant(double value) : FVType(varDouble) {
    FData.FDouble = value;
}
Variant::Variant(std::string value) : FVType(varString), FString(std::move(value)) {}
// A null pointer becomes an empty text of type String, not a Null variant. Building a std::string
// from it would be undefined.
Variant::Variant(const char* value) : FVType(varString), FString(value != nullptr ? value : "") {}
Variant::Variant(std::u16string value) : FVType(varOleStr), FOleStr(std::move(value)) {}
Variant::Variant(const char16_t* value)
    : FVType(varOleStr), FOleStr(value != nullptr ? value : u"") {}

Variant Variant::Null() {
    Variant v;
    v.FVType = varNull;
    return v;
}

Variant Variant::FromCurrency(int64_t count) {
    Variant v;
    // The count is in ten-thousandths, so 12345 stands for 1.2345. It shares FInt64 with varInt64,
    // and only the type code tells the two apart.
    v.FVType = varCurrency;
    v.FData.FInt64 = count;
    return v;
}

Variant Variant::FromDateTime(TDateTime value) {
    Variant v;
    v.FVType = varDate;
    v.FData.FDouble = value;
    return v;
}

Variant Variant::FromBytes(const std::vector<uint8_t>& bytes) {
    Variant v;
    v.FVType = varArray | varByte;
    v.FBytes = bytes;
    return v;
}

Variant Variant::FromBytes(const void* data, int32_t count) {
    Variant v;
    v.FVType = varArray | varByte;
    // A null pointer or a count of zero or less still gives a byte array, just one without
    // elements.
    if (count > 0 && data != nullptr) {
        const auto* p = static_cast<const uint8_t*>(data);
        v.FBytes.assign(p, p + count);
    }
    return v;
}

void Variant::Clear() {
    // Resets every storage along with the type, so neither old text nor the bounds of an earlier
    // array remain behind the empty variant.
    FVType = varEmpty;
    FData.FInt64 = 0;
    FLowBound = 0;
    FString.clear();
    FOleStr.clear();
    FBytes.clear();
    FItems.clear();
}

std::string Variant::TypeName() const {
    return TypeNameOf(FVType);
}

void Variant::RaiseCastError(TVarType target) const {
    // Ends by throwing in every case, which is why the conversions can close with this call in
    // place of a return.
    throw EVariantTypeCastError("Could not convert variant of type (" + TypeName() +
                                ") into type (" + TypeNameOf(target) + ")");
}

int64_t Variant::AsInt64() const {
    return ToInt64(varInt64);
}

int64_t Variant::ToInt64(TVarType target) const {
    // The target serves only the error message: AsInteger passes varInteger so that a refusal
    // names Integer, though the work is done in 64 bits. The switch compares the full type code,
    // so arrays match no case and fall to the default, as Null does.
    int64_t result = 0;
    switch (FVType) {
        case varEmpty:
            return 0;
        case varBoolean:
            return FData.FBoolean ? -1 : 0;
        case varShortInt:
            return FData.FShortInt;
        case varByte:
            return FData.FByte;
        case varSmallint:
            return FData.FSmallint;
        case varWord:
            return FData.FWord;
        case varInteger:
            return FData.FInteger;
        case varLongWord:
            return FData.FLongWord;
        case varInt64:
            return FData.FInt64;
        case varCurrency:
            return RoundCurrency(FData.FInt64);
        case varSingle:
            if (RoundToInt64(FData.FSingle, result)) return result;
            break;
        case varDouble:
        case varDate:
            if (RoundToInt64(FData.FDouble, result)) return result;
            break;
        case varString:
        case varOleStr: {
            const std::string text = FVType == varString ? FString : AsString();
            // The integer reader comes first because a double would round whole numbers beyond
            // 2^53. Texts like "1.5" fail there and are read as a float, then rounded to even.
            if (TryStrToInt64(text, result)) return result;
            double x = 0;
            if (TryStrToFloat(text, x) && RoundToInt64(x, result)) return result;
            break;
        }
        default:
            break;
    }
    RaiseCastError(target);
}

int32_t Variant::AsInteger() const {
    const int64_t value = ToInt64(varInteger);
    // A value may fit 64 bits and still be too large here: 1 << 40 gets through ToInt64 and is
    // refused by this check.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        RaiseCastError(varInteger);
    return static_cast<int32_t>(value);
}

double Variant::AsDouble() const {
    switch (FVType) {
        case varEmpty:
            return 0.0;
        case varBoolean:
            return FData.FBoolean ? -1.0 : 0.0;
        case varShortInt:
            return FData.FShortInt;
        case varByte:
            return FData.FByte;
        case varSmallint:
            return FData.FSmallint;
        case varWord:
            return FData.FWord;
        case varInteger:
            return FData.FInteger;
        case varLongWord:
            return FData.FLongWord;
        case varInt64:
            // Beyond 2^53 the result is the nearest double, so AsInt64 is the way to keep large
            // values exact.
            return static_cast<double>(FData.FInt64);
        case varCurrency:
            return static_cast<double>(FData.FInt64) / 10000.0;
        case varSingle:
            return FData.FSingle;
        case varDouble:
        case varDate:
            return FData.FDouble;
        case varString:
        case varOleStr: {
            double x = 0;
            if (TryStrToFloat(FVType == varString ? FString : AsString(), x)) return x;
            break;
        }
        default:
            break;
    }
    RaiseCastError(varDouble);
}

int64_t Variant::AsCurrency() const {
    switch (FVType) {
        case varCurrency:
            return FData.FInt64;
        case varEmpty:
        case varBoolean:
        case varShortInt:
        case varByte:
        case varSmallint:
        case varWord:
        case varInteger:
        case varLongWord:
        case varInt64: {
            // The Boolean rule of ToInt64 carries over: true is -1 and so becomes the count
            // -10000.
            const int64_t n = AsInt64();
            int64_t count = 0;
            // Whole numbers beyond about 922 trillion overflow once scaled by 10000 and are
            // refused instead of wrapping.
            if (__builtin_mul_overflow(n, int64_t{10000}, &count)) RaiseCastError(varCurrency);
            return count;
        }
        case varSingle:
        case varDouble:
        case varDate: {
            int64_t count = 0;
            // Scales before rounding, so ties are settled at the fourth decimal: 1.25 becomes
            // 12500. NaN and values out of range are refused.
            if (!RoundToInt64(AsDouble() * 10000.0, count)) RaiseCastError(varCurrency);
            return count;
        }
        case varString:
        case varOleStr: {
            int64_t count = 0;
            if (TryStrToCurr(FVType == varString ? FString : AsString(), count)) return count;
            break;
        }
        default:
            break;
    }
    RaiseCastError(varCurrency);
}

TDateTime Variant::AsDateTime() const {
    switch (FVType) {
        case varDate:
            return FData.FDouble;
        case varString:
        case varOleStr: {
            const std::string text = FVType == varString ? FString : AsString();
            TDateTime value = 0;
            // Tried as a date or time first, then as a plain number of days. "36585.5" fails as a
            // time at the missing ':' and is read as a number.
            if (TryStrToDateTime(text, value)) return value;
            double x = 0;
            if (TryStrToFloat(text, x)) return x;
            break;
        }
        case varNull:
            break;
        default:
            // Other plain values count as days from day zero, so the integer 2 becomes 2.0 and an
            // empty variant 0.0. Arrays are kept out here so that the error names Date, not
            // Double.
            if (!IsArray()) return AsDouble();
            break;
    }
    RaiseCastError(varDate);
}

bool Variant::AsBoolean() const {
    switch (FVType) {
        case varEmpty:
            return false;
        case varBoolean:
            return FData.FBoolean;
        case varString:
        case varOleStr: {
            const std::string text = FVType == varString ? FString : AsString();
            // The words are tried before the number, which gives "-1" its chance to be read as a
            // nonzero value and so as true.
            if (SameText(text, "True")) return true;
            if (SameText(text, "False")) return false;
            double x = 0;
            if (TryStrToFloat(text, x)) return x != 0.0;
            break;
        }
        case varNull:
            break;
        default:
            // Currency is tested on its raw count, with no division. Arrays are kept away from
            // AsDouble so that the error names Boolean.
            if (!IsArray()) return FVType == varCurrency ? FData.FInt64 != 0 : AsDouble() != 0.0;
            break;
    }
    RaiseCastError(varBoolean);
}

std::string Variant::AsString() const {
    switch (FVType) {
        case varEmpty:
            return "";
        case varBoolean:
            return FData.FBoolean ? "True" : "False";
        case varShortInt:
        case varByte:
        case varSmallint:
        case varWord:
        case varInteger:
        case varLongWord:
        case varInt64:
            // Boolean has its own case above because this path would write it as -1 or 0.
            return IntToStr(AsInt64());
        case varSingle:
            // Seven digits suit the precision of a float. With the fifteen used for doubles, 0.1f
            // would show as 0.100000001490116.
            return GeneralFloatText(FData.FSingle, 7);
        case varDouble:
            return FloatToStr(FData.FDouble);
        case varCurrency:
            return CurrToStr(FData.FInt64);
        case varDate:
            return DateTimeToStr(FData.FDouble);
        case varString:
            return FString;
        case varOleStr:
            return WideToMultiByte(CP_ACP, FOleStr);
        default:
            break;
    }
    RaiseCastError(varString);
}

std::u16string Variant::AsWideString() const {
    if (FVType == varOleStr) return FOleStr;
    // Refused here and not left to AsString, whose error would name String as the target instead
    // of OleStr.
    if (FVType == varNull || IsArray()) RaiseCastError(varOleStr);
    return MultiByteToWide(CP_ACP, AsString());
}

int32_t Variant::ArrayLowBound() const {
    if (!IsArray()) throw EVariantArrayError("Variant is not an array");
    return FLowBound;
}

int32_t Variant::ArrayCount() const {
    if (!IsArray()) throw EVariantArrayError("Variant is not an array");
    // The element type decides which storage counts; the other one stays empty.
    return static_cast<int32_t>((FVType & varTypeMask) == varByte ? FBytes.size() : FItems.size());
}

int32_t Variant::ArrayHighBound() const {
    // An empty array gives a high bound one below its low bound, so a loop from low to high runs
    // no step. A value that is no array raises in ArrayLowBound.
    return ArrayLowBound() + ArrayCount() - 1;
}

int32_t Variant::CheckedIndex(int32_t index) const {
    // Subtracts in 64 bits so that distant bounds cannot overflow. ArrayLowBound raises first for
    // a value that is no array, which spares GetElement and SetElement a check of their own. With
    // bounds 1 to 3, index 3 gives offset 2 and index 0 gives -1, which is refused.
    const int64_t offset = static_cast<int64_t>(index) - ArrayLowBound();
    if (offset < 0 || offset >= ArrayCount())
        throw EVariantArrayError("Variant or safe array index out of bounds");
    return static_cast<int32_t>(offset);
}

Variant Variant::GetElement(int32_t index) const {
    const int32_t offset = CheckedIndex(index);
    // Bytes are wrapped in a new variant of type Byte. In both cases the caller gets a copy, and
    // changing it leaves the array as it was.
    if ((FVType & varTypeMask) == varByte) return Variant(FBytes[static_cast<size_t>(offset)]);
    return FItems[static_cast<size_t>(offset)];
}

void Variant::SetElement(int32_t index, const Variant& value) {
    const int32_t offset = CheckedIndex(index);
    if ((FVType & varTypeMask) == varByte) {
        // The value is converted and checked before anything is written, so a refused one leaves
        // the array unchanged. The error is raised on value, so it names the type of the new
        // element and not that of the array.
        const int32_t n = value.AsInteger();
        if (n < 0 || n > 255) value.RaiseCastError(varByte);
        FBytes[static_cast<size_t>(offset)] = static_cast<uint8_t>(n);
        return;
    }
    FItems[static_cast<size_t>(offset)] = value;
}

const std::vector<uint8_t>& Variant::ByteArray() const {
    // Compares the full type code, so an array of variants is refused as well. The returned
    // reference points into this variant and must not outlive it.
    if (FVType != (varArray | varByte)) throw EVariantArrayError("Variant is not an array");
    return FBytes;
}

std::string VarToStr(const Variant& v) {
    // Only Null is excused; an array still raises in AsString.
    return v.IsNull() ? std::string() : v.AsString();
}

Variant VarFromDateTime(TDateTime value) {
    return Variant::FromDateTime(value);
}

TDateTime VarToDateTime(const Variant& v) {
    return v.AsDateTime();
}

Variant VarArrayCreate(int32_t low, int32_t high, TVarType elementType) {
    if (elementType != varByte && elementType != varVariant)
        throw EVariantArrayError("Variant array of type (" + TypeNameOf(elementType) +
                                 ") cannot be created");
    // high may be low - 1, which makes an empty array; anything lower is an error.
    if (high < low - 1) throw EVariantArrayError("Variant or safe array index out of bounds");
    Variant v;
    v.FVType = varArray | elementType;
    v.FLowBound = low;
    // Widened before subtracting, since the distance between two 32-bit bounds may not fit 32
    // bits. Bounds 1 to 3 give 3 elements, zero bytes or empty variants.
    const size_t count = static_cast<size_t>(static_cast<int64_t>(high) - low + 1);
    if (elementType == varByte)
        v.FBytes.assign(count, 0);
    else
        v.FItems.assign(count, Variant());
    return v;
}

Variant VarArrayOf(const std::vector<Variant>& values) {
    // An empty list gives the bounds 0 and -1, the empty array that VarArrayCreate allows.
    Variant v = VarArrayCreate(0, static_cast<int32_t>(values.size()) - 1, varVariant);
    for (size_t i = 0; i < values.size(); ++i) v.SetElement(static_cast<int32_t>(i), values[i]);
    return v;
}

int32_t VarArrayLowBound(const Variant& v) {
    return v.ArrayLowBound();
}
int32_t VarArrayHighBound(const Variant& v) {
    return v.ArrayHighBound();
}

void DecodeDateTime(TDateTime value, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                    int32_t& minute, int32_t& second, int32_t& millisecond) {
    year = month = day = hour = minute = second = millisecond = 0;
    // For such values all the parts stay 0, which is no valid date. The limit lies above 2958465,
    // the day of 9999-12-31, and keeps the casts below in range.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return;
    int64_t whole = static_cast<int64_t>(std::trunc(value));
    // The time is the size of the fraction, whatever the sign of the day: -1.25 is day -1 and 0.25
    // of a day, 06:00. Rounding to whole milliseconds absorbs the error of the double.
    int64_t ms = std::llround(std::fabs(value - static_cast<double>(whole)) * kMsPerDay);
    // Rounding can fill up a whole day: 1.999999999999 gives 86400000 ms. The carry keeps the hour
    // below 24.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += value < 0 ? -1 : 1;
    }
    // Moves from days since 1899-12-30 to days since 1970-01-01, which CivilFromDays expects.
    CivilFromDays(whole - kDateTimeEpochShift, year, month, day);
    hour = static_cast<int32_t>(ms / 3600000);
    minute = static_cast<int32_t>(ms / 60000 % 60);
    second = static_cast<int32_t>(ms / 1000 % 60);
    millisecond = static_cast<int32_t>(ms % 1000);
}

bool TryEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t second, int32_t millisecond, TDateTime& value) {
    // The month must be tested before DaysInMonth uses it as an index, so the order of these
    // conditions matters. On any refusal value is left as it was.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return false;
    const int64_t days = DaysFromCivil(year, month, day) + kDateTimeEpochShift;
    const double fraction =
        static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
    // Before day zero the fraction is taken away, so that the whole part remains the day and
    // DecodeDateTime finds the time in the size of the fraction. 1899-12-29 06:00 is day -1 and
    // becomes -1.25, not -0.75.
    value = days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
    return true;
}

std::string FloatToStr(double value) {
    // A decimal of up to fifteen significant digits survives the way through a double, so a typed
    // 0.1 is shown as "0.1".
    return GeneralFloatText(value, 15);
}

bool TryStrToFloat(std::string_view raw, double& value) {
    return TryStrToFloat(raw, value, LocaleDecimalSeparator());
}

bool TryStrToFloat(std::string_view raw, double& value, char separator) {
    const std::string text = Trim(raw);
    // The input is copied into the form std::from_chars reads, which knows only '.' whatever the
    // locale. " -1.5E3 " becomes "-1.5e3".
    std::string plain;
    plain.reserve(text.size());
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    bool digits = false, seenSeparator = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            digits = true;
            plain += c;
        } else if (c == separator && !seenSeparator) {
            seenSeparator = true;
            plain += '.';
        } else {
            // After the digits only an exponent may follow, which is checked below. A second
            // separator stops here too, so "1.2.3" is refused.
            break;
        }
    }
    if (!digits) return false;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return false;
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        bool exponentDigits = false;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            exponentDigits = true;
            plain += text[i];
        }
        // An exponent without digits is refused here, because from_chars would read "1e" as 1 and
        // stop before the 'e'.
        if (!exponentDigits || i != text.size()) return false;
    }
    const char* first = plain.data();
    // from_chars accepts a leading '-' but no '+'.
    if (*first == '+') ++first;
    double x = 0;
    const auto [end, ec] = std::from_chars(first, plain.data() + plain.size(), x);
    // A number outside the range of double, such as "1e999", reports an error here. value is
    // written only after this check, so a failed reading leaves it unchanged.
    if (ec != std::errc() || end != plain.data() + plain.size()) return false;
    value = x;
    return true;
}

}  // namespace platform
