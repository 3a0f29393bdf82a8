// Field types of the dataset and their record-buffer forms.
#include "platform/data/fieldbuffers.h"

#include <cmath>
#include <cstring>

#include "platform/system/object.h"

namespace platform {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Day number (1 = 0001-01-01) of 1899-12-30, the platform's date-time zero.
constexpr int64_t kDateDelta = 693594;

// Index counts digits from the left: index 0 is the high nibble of Fraction[0], index 5 the low
// nibble of Fraction[2].
uint8_t Nibble(const TBcd& bcd, int32_t index) {
    const uint8_t b = bcd.Fraction[index / 2];
    return index % 2 == 0 ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
}

// Replaces one nibble and keeps its neighbour. The digit is not masked, so it has to be 0..9 on
// entry; at an odd index a larger value could spill into the digit before it.
void SetNibble(TBcd& bcd, int32_t index, uint8_t digit) {
    uint8_t& b = bcd.Fraction[index / 2];
    b = index % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) | (digit << 4))
                       : static_cast<uint8_t>((b & 0xF0) | digit);
}

// Record buffers have no alignment, so numbers are copied byte by byte; reading or writing through
// a cast pointer would be undefined behaviour.
template <class T>
void PutRaw(void* buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

template <class T>
T GetRaw(const void* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

}  // namespace

int32_t FieldDataSize(TFieldType type, int32_t size) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftGuid:
            return size + 1;
        case TFieldType::ftBytes:
            return size;
        case TFieldType::ftVarBytes:
            return size + 2;
        case TFieldType::ftSmallint:
        case TFieldType::ftWord:
        case TFieldType::ftBoolean:
            return 2;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
        case TFieldType::ftDate:
        case TFieldType::ftTime:
            return 4;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftDateTime:
        case TFieldType::ftLargeint:
            return 8;
        case TFieldType::ftBCD:
            return static_cast<int32_t>(sizeof(TBcd));
        default:
            return 0;
    }
}

bool IsBlobFieldType(TFieldType type) {
    switch (type) {
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
        case TFieldType::ftGraphic:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
        case TFieldType::ftTypedBinary:
            return true;
        default:
            return false;
    }
}

// Works on the unsigned magnitude and builds the record in a local, so bcd is untouched whenever
// the result is false.
bool CurrToBCD(int64_t curr, TBcd& bcd, int32_t precision, int32_t decimals) {
    if (precision < 1 || precision > 64 || decimals < 0 || decimals > 4 || decimals > precision)
        return false;
    const bool negative = curr < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the lowest int64, whose
    // signed negation would overflow.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(curr) : static_cast<uint64_t>(curr);
    // Drop the decimals that are not kept, rounding half away from zero.
    uint64_t divisor = 1;
    // With 2 decimals the divisor is 100: 12345 (1.2345) leaves 123 and remainder 45, stored as
    // 1.23, while 12350 rounds up to 1.24.
    for (int32_t i = decimals; i < 4; ++i) divisor *= 10;
    const uint64_t remainder = magnitude % divisor;
    magnitude /= divisor;
    if (divisor > 1 && remainder * 2 >= divisor) ++magnitude;
    // The digits, least significant first.
    uint8_t digits[24] = {};
    int32_t count = 0;
    for (uint64_t m = magnitude; m != 0; m /= 10) digits[count++] = static_cast<uint8_t>(m % 10);
    // Tested after rounding, so that a carry into a new digit is caught: 99.99 with precision 2
    // and no decimals becomes 100, which has three digits and is refused.
    if (count > precision) return false;
    TBcd result;
    result.Precision = static_cast<uint8_t>(precision);
    // The sign is taken from the rounded magnitude, so a small negative amount that rounds to
    // nothing is stored as plain zero, never as minus zero.
    result.SignSpecialPlaces =
        static_cast<uint8_t>(decimals | (negative && magnitude != 0 ? 0x80 : 0));
    // Digits are right-aligned and the nibbles before them stay 0. With precision 32 the lowest
    // digit goes to index 31.
    for (int32_t i = 0; i < count; ++i) SetNibble(result, precision - 1 - i, digits[i]);
    bcd = result;
    return true;
}

// Reads all digits into one scaled count; curr is assigned only on success.
bool BCDToCurr(const TBcd& bcd, int64_t& curr) {
    const int32_t precision = bcd.Precision;
    const int32_t places = bcd.SignSpecialPlaces & 0x3F;
    if (precision > 64 || places > precision) return false;
    __extension__ typedef unsigned __int128 U128;
    U128 count = 0;
    // The number of leading digits that count: the whole digits and at most four decimals. With
    // precision 10 and 6 places it is 8, so digit 8 decides the rounding and digit 9 is only
    // checked for being a digit.
    const int32_t kept = precision - places + (places < 4 ? places : 4);
    for (int32_t i = 0; i < precision; ++i) {
        const uint8_t digit = Nibble(bcd, i);
        if (digit > 9) return false;
        if (i < kept) {
            count = count * 10 + digit;
            // Stopping here keeps the 128-bit count from overflowing over as many as 64 digits,
            // and leaves room for the scaling by up to 10000 below.
            if (count > (U128{1} << 64)) return false;
        } else if (i == kept && digit >= 5) {
            ++count;  // a fifth decimal rounds half away from zero
        }
    }
    // Fewer than four places are scaled up: 1.23 is read as 123 and becomes 12300 ten-thousandths.
    for (int32_t p = places; p < 4; ++p) count *= 10;
    const bool negative = (bcd.SignSpecialPlaces & 0x80) != 0;
    // The negative side reaches one further than the positive, so the lowest int64 survives a
    // round trip.
    const U128 limit = negative ? (U128{1} << 63) : (U128{1} << 63) - 1;
    if (count > limit) return false;
    const uint64_t magnitude = static_cast<uint64_t>(count);
    curr = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    TTimeStamp result;
    // A value that is not finite or lies beyond three million days gives the zero stamp (Date 0,
    // Time 0); the conversions below then stay in range.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return result;
    // The fraction is a time of day even in negative values: -1.25 is day -1 at 06:00, giving Date
    // 693593 and Time 21600000.
    int64_t whole = static_cast<int64_t>(std::trunc(value));
    int64_t ms = std::llround(std::fabs(value - static_cast<double>(whole)) * kMsPerDay);
    // A fraction just below a full day can round to 86400000, which is no valid Time; 1.9999999999
    // becomes day 2 at midnight.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += value < 0 ? -1 : 1;
    }
    result.Date = static_cast<int32_t>(whole + kDateDelta);
    result.Time = static_cast<int32_t>(ms);
    return result;
}

// The inverse of DateTimeToTimeStamp: before day zero the time is subtracted, so Date 693593 with
// Time 21600000 gives -1.25 again.
TDateTime TimeStampToDateTime(const TTimeStamp& value) {
    const double days = static_cast<double>(static_cast<int64_t>(value.Date) - kDateDelta);
    const double fraction = static_cast<double>(value.Time) / kMsPerDay;
    return days < 0 ? days - fraction : days + fraction;
}

// The product needs 64 bits. Dates around 700000 give about 6e13, which a double holds exactly to
// the millisecond.
double TimeStampToMSecs(const TTimeStamp& value) {
    return static_cast<double>(static_cast<int64_t>(value.Date) * kMsPerDay + value.Time);
}

TTimeStamp MSecsToTimeStamp(double msecs) {
    TTimeStamp result;
    if (!std::isfinite(msecs) || std::fabs(msecs) > 9.0e17) return result;
    const int64_t ms = std::llround(msecs);
    int64_t date = ms / kMsPerDay;
    int64_t time = ms % kMsPerDay;
    // The remainder of a negative count is negative, so one day is borrowed to keep Time within
    // 0..86399999: -1 ms is Date -1, Time 86399999.
    if (time < 0) {
        time += kMsPerDay;
        --date;
    }
    result.Date = static_cast<int32_t>(date);
    result.Time = static_cast<int32_t>(time);
    return result;
}

// The buffer needs text.size() + 1 bytes; the length is not checked here. A zero byte inside the
// text is copied, but GetFieldString will stop at it.
void PutFieldString(void* buffer, std::string_view text) {
    auto* p = static_cast<uint8_t*>(buffer);
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
}

std::string GetFieldString(const void* buffer, int32_t maxLength) {
    const auto* p = static_cast<const char*>(buffer);
    size_t n = 0;
    while ((maxLength < 0 || n < static_cast<size_t>(maxLength)) && p[n] != 0) ++n;
    return std::string(p, n);
}

void PutFieldBytes(void* buffer, const uint8_t* data, int32_t count) {
    if (count > 0) std::memcpy(buffer, data, static_cast<size_t>(count));
}

std::vector<uint8_t> GetFieldBytes(const void* buffer, int32_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    return count > 0 ? std::vector<uint8_t>(p, p + count) : std::vector<uint8_t>();
}

void PutFieldVarBytes(void* buffer, const uint8_t* data, int32_t count) {
    // The length is checked before anything is written, so a refused value leaves the buffer as it
    // was.
    if (count < 0 || count > 0xFFFF) throw EConvertError("Invalid variable byte length");
    PutRaw<uint16_t>(buffer, static_cast<uint16_t>(count));
    PutFieldBytes(static_cast<uint8_t*>(buffer) + 2, data, count);
}

std::vector<uint8_t> GetFieldVarBytes(const void* buffer) {
    const uint16_t count = GetRaw<uint16_t>(buffer);
    return GetFieldBytes(static_cast<const uint8_t*>(buffer) + 2, count);
}

// TRUE sets all 16 bits, so readers that test any bit of the value agree.
void PutFieldWordBool(void* buffer, bool value) {
    PutRaw<int16_t>(buffer, value ? -1 : 0);
}
bool GetFieldWordBool(const void* buffer) {
    return GetRaw<int16_t>(buffer) != 0;
}
void PutFieldInt16(void* buffer, int16_t value) {
    PutRaw(buffer, value);
}
int16_t GetFieldInt16(const void* buffer) {
    return GetRaw<int16_t>(buffer);
}
void PutFieldInt32(void* buffer, int32_t value) {
    PutRaw(buffer, value);
}
int32_t GetFieldInt32(const void* buffer) {
    return GetRaw<int32_t>(buffer);
}
void PutFieldInt64(void* buffer, int64_t value) {
    PutRaw(buffer, value);
}
int64_t GetFieldInt64(const void* buffer) {
    return GetRaw<int64_t>(buffer);
}
void PutFieldDouble(void* buffer, double value) {
    PutRaw(buffer, value);
}
double GetFieldDouble(const void* buffer) {
    return GetRaw<double>(buffer);
}
void PutFieldBCD(void* buffer, const TBcd& value) {
    std::memcpy(buffer, &value, sizeof value);
}
TBcd GetFieldBCD(const void* buffer) {
    TBcd value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

}  // namespace platform
