// Small text and number routines of the platform's runtime library.
#include "platform/system/sysutils.h"

#include <clocale>
#include <limits>

#include "platform/system/casemap.h"
#include "platform/system/object.h"

namespace platform {

namespace {

// Converts integers to and from text, compares and case-maps 8-bit strings, trims blanks, scales
// integers and keeps the decimal separator. TryStrToInt and TryStrToInt64 both parse through
// ScanIntegerText, which yields only sign, base and magnitude, and then each applies its own range
// rule. StrToInt and StrToIntDef wrap TryStrToInt and differ in what a failure does. Text is
// handled byte by byte, and only AnsiCompareText leaves the ASCII mapping. The separator is the
// one piece of state that lasts between calls.
uint8_t AsciiLower(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}
uint8_t AsciiUpper(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

// Letters give 10 to 15 whatever base is being read, so the caller must still compare the result
// with its base.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Integer text split into its parts: blanks (characters up to ' ') before, an
// optional sign, then decimal digits, or hexadecimal digits after "$", "0x"
// or "0X", and nothing after them.
struct TIntegerText {
    bool negative = false;
    bool hexadecimal = false;
    uint64_t magnitude = 0;
};

// false when text has no digits, anything else, or a magnitude beyond 64 bits.
bool ScanIntegerText(std::string_view text, TIntegerText& parts) {
    size_t i = 0;
    while (i < text.size() && static_cast<uint8_t>(text[i]) <= ' ') ++i;
    // The sign comes before the base prefix: "-$10" scans, while "$-10" fails later because '-' is
    // not a digit.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) parts.negative = text[i++] == '-';
    if (i < text.size() && text[i] == '$') {
        parts.hexadecimal = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        parts.hexadecimal = true;
        i += 2;
    }
    // Stops a lone sign or a bare prefix such as "$" or "0x" from passing as zero.
    if (i >= text.size()) return false;
    const uint64_t base = parts.hexadecimal ? 16 : 10;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = HexValue(static_cast<uint8_t>(text[i]));
        // Refuses 'A' in decimal text, and also trailing blanks, so "12 " does not scan.
        if (d < 0 || static_cast<uint64_t>(d) >= base) return false;
        // Tested before multiplying, since unsigned overflow would wrap silently. In base 10,
        // 1844674407370955161 may still take the digit 5, which gives exactly the 64-bit maximum,
        // but not 6.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / base)
            return false;
        magnitude = magnitude * base + static_cast<uint64_t>(d);
    }
    parts.magnitude = magnitude;
    return true;
}

}  // namespace

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

bool TryStrToInt(std::string_view text, int32_t& value) {
    TIntegerText parts;
    if (!ScanIntegerText(text, parts) || parts.magnitude > 0xFFFFFFFFull) return false;
    int64_t result;
    if (parts.hexadecimal) {
        // Hexadecimal text gives the 32-bit pattern ($FFFFFFFF is -1).
        result = static_cast<int32_t>(static_cast<uint32_t>(parts.magnitude));
        if (parts.negative) result = -result;
        // The negation ran in 64 bits, so "-$80000000" arrives here as 2147483648 and is refused,
        // while "-$FFFFFFFF" gives 1.
        if (result > std::numeric_limits<int32_t>::max()) return false;
    } else {
        result = parts.negative ? -static_cast<int64_t>(parts.magnitude)
                                : static_cast<int64_t>(parts.magnitude);
        // Decimal text gets the signed range: "4294967295" passes the magnitude test above but
        // fails here, and "-2147483648" is accepted.
        if (result < std::numeric_limits<int32_t>::min() ||
            result > std::numeric_limits<int32_t>::max())
            return false;
    }
    // Written only on success, so a failed call leaves the caller's variable as it was.
    value = static_cast<int32_t>(result);
    return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
    TIntegerText parts;
    if (!ScanIntegerText(text, parts)) return false;
    const uint64_t magnitude = parts.magnitude;
    // Any 64-bit pattern is accepted, so no range test follows; a minus sign negates modulo 2^64,
    // and "-$1" gives -1.
    if (parts.hexadecimal) {
        // Hexadecimal gives the bit pattern.
        value = static_cast<int64_t>(parts.negative ? 0 - magnitude : magnitude);
        return true;
    }
    // The negative side reaches one further: 2^63 is allowed with a minus sign, 2^63 - 1 without.
    const uint64_t limit = parts.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (magnitude > limit) return false;
    // Negating while unsigned covers the magnitude 2^63, which has no positive int64_t to negate.
    value = parts.negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

int32_t StrToInt(std::string_view text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

int32_t StrToIntDef(std::string_view text, int32_t defaultValue) {
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

int32_t CompareText(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Letters compare in lower case, which places '_' (95) before 'A' (taken as 97).
        int d = AsciiLower(static_cast<uint8_t>(a[i])) - AsciiLower(static_cast<uint8_t>(b[i]));
        if (d != 0) return d;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
    // The mapping never changes a length, so texts of different sizes cannot match and need no
    // scan.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int32_t CompareStr(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Without the casts a signed char would sort bytes from 128 up before the ASCII ones.
        int d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]);
        if (d != 0) return d;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int32_t AnsiCompareText(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        uint8_t ca = static_cast<uint8_t>(a[i]);
        uint8_t cb = static_cast<uint8_t>(b[i]);
        if (ca == cb) continue;
        if (ca < 128 && cb < 128) {
            int d = AsciiLower(ca) - AsciiLower(cb);
            if (d != 0) return d;
            continue;
        }
        // Reached when the bytes differ and at least one is 128 or above; both go through the same
        // mapping so that the results can be compared.
        int d = AnsiCharLower(ca) - AnsiCharLower(cb);
        if (d != 0) return d;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

std::string UpperCase(std::string_view text) {
    std::string r(text);
    for (char& c : r) c = static_cast<char>(AsciiUpper(static_cast<uint8_t>(c)));
    return r;
}

std::string LowerCase(std::string_view text) {
    std::string r(text);
    for (char& c : r) c = static_cast<char>(AsciiLower(static_cast<uint8_t>(c)));
    return r;
}

std::string TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && static_cast<uint8_t>(text[i]) <= 32) ++i;
    // For text of blanks only, i equals the size, and substr then gives an empty view rather than
    // throwing.
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && static_cast<uint8_t>(text[n - 1]) <= 32) --n;
    return std::string(text.substr(0, n));
}

std::string Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    // -1 is also an ordinary quotient, so a caller cannot recognise a failure by the result alone.
    if (denominator == 0) return -1;
    int64_t product = static_cast<int64_t>(number) * numerator;
    int64_t d = denominator;
    bool negative = (product < 0) != (d < 0);
    uint64_t p = product < 0 ? static_cast<uint64_t>(-product) : static_cast<uint64_t>(product);
    uint64_t q = d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
    // Works on magnitudes so that adding half the divisor rounds away from zero for both signs: -7
    // * 1 / 2 gives (7 + 1) / 2 = 4, returned as -4.
    uint64_t r = (p + q / 2) / q;  // half away from zero
    if (r > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
    return negative ? -static_cast<int32_t>(r) : static_cast<int32_t>(r);
}

namespace {

char& DecimalSeparatorSetting() {
    // Initialised once, on the first call of either accessor; a later change of the C locale is
    // not picked up.
    static char separator = [] {
        const std::lconv* conventions = std::localeconv();
        return conventions && conventions->decimal_point && conventions->decimal_point[0]
                   ? conventions->decimal_point[0]
                   : '.';
    }();
    return separator;
}

}  // namespace

char DecimalSeparator() {
    return DecimalSeparatorSetting();
}

void SetDecimalSeparator(char separator) {
    DecimalSeparatorSetting() = separator;
}

}  // namespace platform
