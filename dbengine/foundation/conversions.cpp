// Conversions of typed values: reading and storing a value in another kind,
// the exchange with the platform variant and with dataset record buffers.
#include <cmath>
#include <cstring>
#include <limits>

#include "dbengine/eval/calendar.h"
#include "dbengine/eval/numeric.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/values.h"
#include "platform/data/fieldbuffers.h"
#include "platform/system/codepage.h"
#include "platform/system/variant.h"

namespace dbengine {

namespace {

// Converts a typed value between its own kind and the type a caller reads or stores. The getters
// branch on the kind held and either read the datum directly, parse it, or compute from it; the
// setters do the reverse for the kind of the target. Text kinds are tested before the switch on
// DataType, and a fixed byte string of the right width counts as the raw image of the datum. What
// does not convert ends in Refuse, what converts but does not fit in RaiseRangeError.
// AssignConverted and SetAsVariant pick a setter by the source's type, and the record buffer
// methods copy datums without changing kind.
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60000;
constexpr int64_t kMsPerHour = 3600000;
constexpr int64_t kMsPerDay = 86400000;

bool IsIntegerKind(uint32_t t) {
    return t == DATATYPE_SMALLINT || t == DATATYPE_INTEGER || t == DATATYPE_BIGINT;
}

// SmallInt, Integer, BigInt, Float and Decimal: the kinds that read and store
// plain numbers.
bool IsNumberKind(uint32_t t) {
    return IsIntegerKind(t) || t == DATATYPE_FLOAT || t == DATATYPE_DECIMAL;
}

// A Byte(Width) value: a fixed byte string of exactly Width bytes, whose
// bytes are the raw image of a Width-byte kind.
bool IsFixedBytes(TBVXValue& v, int32_t width) {
    // The width must match exactly: a Byte(8) value passes for 8 and so can stand for a BigInt,
    // Float, Decimal or Timestamp image, while Byte(7) is left to the ordinary kind tests, which
    // refuse it as a number.
    return v.DataType == DATATYPE_BYTE && v.SubType == SUBTYPE_FIXED && v.GetLength() == width;
}

// Half to even, as the processor rounds; false beyond the 64-bit range.
bool RoundFloatToInt64(double x, int64_t& n) {
    // nearbyint follows the current rounding mode, which is half to even by default: 2.5 gives 2
    // and 3.5 gives 4.
    const double r = std::nearbyint(x);
    // The upper bound is exclusive because 2^63 is exactly representable as a double but not as
    // int64_t, whereas -2^63 is valid in both. The test is written as a negated range so that NaN,
    // for which both comparisons are false, is turned away before the cast, which would be
    // undefined for it.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
    n = static_cast<int64_t>(r);
    return true;
}

// A Decimal count of ten-thousandths rounded half to even to a whole number.
int64_t RoundDecimalToInt64(int64_t count) {
    // Division truncates toward zero, so the remainder carries the sign of count and the two
    // corrections below exclude one another. 25000 gives q 2 and r 5000, an exact half on an even
    // q, and stays 2; 35000 gives q 3 and becomes 4; -35000 gives q -3 and becomes -4.
    int64_t q = count / DecimalScale;
    const int64_t r = count % DecimalScale;
    if (r > DecimalScale / 2 || (r == DecimalScale / 2 && (q & 1) != 0)) ++q;
    if (r < -DecimalScale / 2 || (r == -DecimalScale / 2 && (q & 1) != 0)) --q;
    return q;
}

bool FitsSmallInt(int64_t n) {
    return n >= -32768 && n <= 32767;
}
bool FitsInteger(int64_t n) {
    return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
}

// The raw little-endian image of a fixed-width datum.
template <class T>
TBVXBytes RawImage(T value) {
    // The copy takes the bytes as they lie in memory, so the image is little-endian because the
    // host is. Integer 258 becomes 02 01 00 00.
    TBVXBytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

template <class T>
T FromImage(const TBVXBytes& bytes) {
    // The caller must have checked that bytes holds at least sizeof(T) bytes, as SetAsBytes does
    // through KindWidth; bytes beyond that are ignored. memcpy avoids an unaligned or aliased
    // read.
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// The width of a fixed-width kind; 0 for the others.
int32_t KindWidth(uint32_t t) {
    // These widths must agree with the type SetAsBytes passes to FromImage for the same kind,
    // since they are the only length check before the copy.
    switch (t) {
        case DATATYPE_BOOLEAN:
            return 1;
        case DATATYPE_SMALLINT:
            return 2;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            return 4;
        case DATATYPE_BIGINT:
        case DATATYPE_FLOAT:
        case DATATYPE_DECIMAL:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
            return 8;
        default:
            return 0;
    }
}

// The milliseconds of one unit of a single-part day-time qualifier; 0 for
// the qualifiers of several parts.
int64_t SinglePartUnit(int32_t qualifier) {
    // Callers also use the 0 as the test for "one plain number cannot express this qualifier", so
    // a new single-part qualifier needs a nonzero unit here and a look at the switch in
    // AssignDayTimeInterval.
    switch (qualifier) {
        case IntervalMSecond:
            return 1;
        case IntervalSecond:
            return kMsPerSecond;
        case IntervalMinute:
            return kMsPerMinute;
        case IntervalHour:
            return kMsPerHour;
        case IntervalDay:
            return kMsPerDay;
        default:
            return 0;
    }
}

// The conversion report, seen by the compiler as not returning (the virtual
// report never returns).
[[noreturn]] void Refuse(TBVXValue& v, const std::string& text, bool isSourceValue) {
    // Because control cannot pass the builtin, getters may end on Refuse without a return
    // statement. A report that came back would be undefined behaviour, so an override of
    // RaiseConversionError has to raise.
    v.RaiseConversionError(text, isSourceValue);
    __builtin_unreachable();
}

}  // namespace

// ---- getters ----

std::string TBVXValue::GetAsString() {
    // Dates, times and year-month intervals are held as Integer datums, timestamps and day-time
    // intervals as BigInt datums; only DataType says how the number is to be written. The
    // intervals also need SubType, their qualifier, to choose the parts shown.
    switch (DataType) {
        case DATATYPE_CHAR: {
            std::string s;
            GetString(s);
            return s;
        }
        case DATATYPE_BYTE: {
            TBVXBytes b;
            GetBytes(b);
            return BytesToHexText(b);
        }
        case DATATYPE_LOB: {
            if (IsTextKind()) {
                std::string s;
                GetString(s);
                return s;
            }
            TBVXBytes b;
            GetBytes(b);
            return BytesToHexText(b);
        }
        case DATATYPE_BOOLEAN:
            return BooleanToSQLText(GetBoolean());
        case DATATYPE_SMALLINT:
            return IntToText(GetSmallInt());
        case DATATYPE_INTEGER:
            return IntToText(GetInteger());
        case DATATYPE_BIGINT:
            return Int64ToText(GetBigInt());
        case DATATYPE_FLOAT:
            return FloatToSQLText(GetFloat());
        case DATATYPE_DECIMAL:
            return CurrToSQLText(GetDecimal(), 0);
        case DATATYPE_DATE:
            return DateToSQLText(GetInteger());
        case DATATYPE_TIME:
            return TimeToSQLText(GetInteger());
        case DATATYPE_TIMESTAMP:
            return TimestampToSQLText(GetBigInt());
        case DATATYPE_YEARMONTH:
            return YearMonthIntervalToText(GetInteger(), SubType);
        case DATATYPE_DAYTIME:
            return DayTimeIntervalToText(GetBigInt(), SubType);
        default:
            Refuse(*this, std::string(), false);
    }
}

namespace {

// This value's own text for a refusal: empty for kind 0 and unknown codes.
std::string OwnText(TBVXValue& v) {
    // The range test keeps unknown codes away from the default branch of GetAsString, which would
    // itself refuse while the text for another refusal is being made.
    return v.DataType >= DATATYPE_CHAR && v.DataType <= DATATYPE_DAYTIME ? v.GetAsString()
                                                                         : std::string();
}

// The characters of a text value.
std::string TextOf(TBVXValue& v) {
    std::string s;
    v.GetString(s);
    return s;
}

}  // namespace

// Gives the raw bytes of the datum: characters one for one for text, the content for byte strings
// and large objects, and a little-endian image for the fixed-width kinds. SetAsBytes reads the
// same images back.
TBVXBytes TBVXValue::GetAsBytes() {
    if (IsTextKind()) {
        std::string s;
        GetString(s);
        return TBVXBytes(s.begin(), s.end());
    }
    switch (DataType) {
        case DATATYPE_BYTE:
        case DATATYPE_LOB: {
            TBVXBytes b;
            GetBytes(b);
            return b;
        }
        case DATATYPE_BOOLEAN:
            // Written out as 0 or 1 rather than copied, so the image does not depend on how bool
            // is stored.
            return TBVXBytes{static_cast<uint8_t>(GetBoolean() ? 1 : 0)};
        case DATATYPE_SMALLINT:
            return RawImage(GetSmallInt());
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            return RawImage(GetInteger());
        case DATATYPE_BIGINT:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
            return RawImage(GetBigInt());
        case DATATYPE_FLOAT:
            return RawImage(GetFloat());
        case DATATYPE_DECIMAL:
            return RawImage(GetDecimal());
        default:
            Refuse(*this, std::string(), false);
    }
}

// Only a large object has a stream, so there is no conversion to fall back on. AssignConverted
// relies on the refusal here to turn away a target that cannot take a blob.
TBVXMemoryStream* TBVXValue::GetAsBlobStream() {
    if (DataType != DATATYPE_LOB) Refuse(*this, OwnText(*this), false);
    return GetBlobStream();
}

// Text must read as a Boolean word, numbers count as true when they are not zero, and a Byte(1)
// value is read as a Boolean image. Dates, times and intervals are refused.
bool TBVXValue::GetAsBoolean() {
    if (DataType == DATATYPE_BOOLEAN) return GetBoolean();  // the common case first
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        bool b = false;
        if (!SQLTextToBoolean(s, b)) Refuse(*this, s, false);
        return b;
    }
    if (IsFixedBytes(*this, 1)) return GetBoolean();
    switch (DataType) {
        case DATATYPE_BOOLEAN:
            return GetBoolean();
        case DATATYPE_SMALLINT:
            return GetSmallInt() != 0;
        case DATATYPE_INTEGER:
            return GetInteger() != 0;
        case DATATYPE_BIGINT:
            return GetBigInt() != 0;
        case DATATYPE_FLOAT:
            return GetFloat() != 0.0;
        // The scaled count is tested without rounding, so 0.0001, a count of 1, is already true.
        case DATATYPE_DECIMAL:
            return GetDecimal() != 0;
        default:
            Refuse(*this, OwnText(*this), false);
    }
}

namespace {

// The shared integer reading of GetAsSmallInt, GetAsInteger and GetAsBigInt:
// text, Boolean and the numeric kinds; Accepted tells whether this value's
// kind was one of them. Range refusals name this value's text.
int64_t ReadWholeNumber(TBVXValue& v, bool& accepted) {
    // Only the default branch clears accepted. Callers have to test it before using the result,
    // since the 0 returned there is no number read from the value.
    accepted = true;
    if (v.IsTextKind()) {
        const std::string s = TextOf(v);
        int64_t n = 0;
        if (!TryTextToInt64(s, n)) Refuse(v, s, false);
        return n;
    }
    switch (v.DataType) {
        case DATATYPE_BOOLEAN:
            return v.GetBoolean() ? 1 : 0;
        case DATATYPE_SMALLINT:
            return v.GetSmallInt();
        case DATATYPE_INTEGER:
            return v.GetInteger();
        case DATATYPE_BIGINT:
            return v.GetBigInt();
        case DATATYPE_FLOAT: {
            int64_t n = 0;
            // NaN, infinities and floats outside the 64-bit range end here as range errors.
            // Fractions do not: they are rounded half to even first.
            if (!RoundFloatToInt64(v.GetFloat(), n)) v.RaiseRangeError(v.GetAsString(), false);
            return n;
        }
        case DATATYPE_DECIMAL:
            // Needs no range test, because dividing a 64-bit count by the scale can only make it
            // smaller.
            return RoundDecimalToInt64(v.GetDecimal());
        default:
            accepted = false;
            return 0;
    }
}

}  // namespace

// The Byte(2) image comes first because ReadWholeNumber does not accept byte strings. Other kinds
// are read as 64-bit numbers and narrowed here, so text "70000" is a range error while text that
// is no number is a conversion error.
int16_t TBVXValue::GetAsSmallInt() {
    if (IsFixedBytes(*this, 2)) return GetSmallInt();
    bool accepted = false;
    const int64_t n = ReadWholeNumber(*this, accepted);
    if (!accepted) Refuse(*this, OwnText(*this), false);
    if (!FitsSmallInt(n)) RaiseRangeError(GetAsString(), false);
    return static_cast<int16_t>(n);
}

// A Date or Time gives its stored number unchanged; a year-month interval is refused. The range is
// tested after rounding, so a Float of 2147483647.5 becomes 2147483648 and no longer fits.
int32_t TBVXValue::GetAsInteger() {
    if (IsFixedBytes(*this, 4)) return GetInteger();
    if (DataType == DATATYPE_DATE || DataType == DATATYPE_TIME) return GetInteger();
    bool accepted = false;
    const int64_t n = ReadWholeNumber(*this, accepted);
    if (!accepted) Refuse(*this, OwnText(*this), false);
    if (!FitsInteger(n)) RaiseRangeError(GetAsString(), false);
    return static_cast<int32_t>(n);
}

// A Timestamp gives its stored number, a day-time interval is refused. No range test follows,
// because ReadWholeNumber already works in 64 bits.
int64_t TBVXValue::GetAsBigInt() {
    if (IsFixedBytes(*this, 8)) return GetBigInt();
    if (DataType == DATATYPE_TIMESTAMP) return GetBigInt();
    bool accepted = false;
    const int64_t n = ReadWholeNumber(*this, accepted);
    if (!accepted) Refuse(*this, OwnText(*this), false);
    return n;
}

// The result is the count of ten-thousandths, not the number itself: Integer 3 gives 30000. A
// Byte(8) value is taken as such a count already and is not scaled.
int64_t TBVXValue::GetAsDecimal() {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        int64_t c = 0;
        if (!SQLTextToCurr(s, c)) Refuse(*this, s, false);
        return c;
    }
    if (IsFixedBytes(*this, 8)) return GetDecimal();
    int64_t c = 0;
    switch (DataType) {
        case DATATYPE_BOOLEAN:
            return GetBoolean() ? DecimalScale : 0;
        case DATATYPE_SMALLINT:
            // Widened before the multiplication, so that the product is formed in 64 bits.
            return int64_t{GetSmallInt()} * DecimalScale;
        case DATATYPE_INTEGER:
            return int64_t{GetInteger()} * DecimalScale;
        case DATATYPE_BIGINT:
            // The largest whole number that can be scaled is 922337203685477; one more overflows
            // the 64-bit count and raises the range error.
            if (__builtin_mul_overflow(GetBigInt(), DecimalScale, &c))
                RaiseRangeError(GetAsString(), false);
            return c;
        case DATATYPE_FLOAT:
            // Scaling comes before rounding so that four decimals survive: 1.23456 becomes 12345.6
            // and then 12346, which stands for 1.2346.
            if (!RoundFloatToInt64(GetFloat() * static_cast<double>(DecimalScale), c))
                RaiseRangeError(GetAsString(), false);
            return c;
        case DATATYPE_DECIMAL:
            return GetDecimal();
        default:
            Refuse(*this, OwnText(*this), false);
    }
}

// A Decimal is divided back by its scale, so a count of 12345 gives 1.2345. A Byte(8) value is
// read as the image of a double, not as a whole number.
double TBVXValue::GetAsFloat() {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        double x = 0;
        if (!SQLTextToFloat(s, x)) Refuse(*this, s, false);
        return x;
    }
    if (IsFixedBytes(*this, 8)) return GetFloat();
    switch (DataType) {
        case DATATYPE_BOOLEAN:
            return GetBoolean() ? 1.0 : 0.0;
        case DATATYPE_SMALLINT:
            return GetSmallInt();
        case DATATYPE_INTEGER:
            return GetInteger();
        case DATATYPE_BIGINT:
            // Magnitudes above 2^53 may be rounded to the nearest double, so a large BigInt need
            // not survive the way through Float.
            return static_cast<double>(GetBigInt());
        case DATATYPE_FLOAT:
            return GetFloat();
        case DATATYPE_DECIMAL:
            return static_cast<double>(GetDecimal()) / static_cast<double>(DecimalScale);
        default:
            Refuse(*this, OwnText(*this), false);
    }
}

// Gives a day number. From a Timestamp only the day is kept; a Time has no day and is refused, and
// so are plain numbers, although SetAsInteger may store one into a Date.
int32_t TBVXValue::GetAsDate() {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        int32_t d = 0;
        if (!SQLTextToDate(s, d)) Refuse(*this, s, false);
        return d;
    }
    if (IsFixedBytes(*this, 4) || DataType == DATATYPE_DATE) return GetInteger();
    if (DataType == DATATYPE_TIMESTAMP) return TimestampToDayNumber(GetBigInt());
    Refuse(*this, OwnText(*this), false);
}

// The counterpart of GetAsDate: a Timestamp gives its time of day and loses the day, and a Date is
// refused rather than read as midnight.
int32_t TBVXValue::GetAsTime() {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        int32_t t = 0;
        if (!SQLTextToTime(s, t)) Refuse(*this, s, false);
        return t;
    }
    if (IsFixedBytes(*this, 4) || DataType == DATATYPE_TIME) return GetInteger();
    if (DataType == DATATYPE_TIMESTAMP) return TimestampToTimeOfDay(GetBigInt());
    Refuse(*this, OwnText(*this), false);
}

// Dates and times are widened by their own calendar helpers. A BigInt value is refused even if it
// holds a timestamp's number; only a Timestamp or a Byte(8) image is read as one.
int64_t TBVXValue::GetAsTimestamp() {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        int64_t ts = 0;
        if (!SQLTextToTimestamp(s, ts)) Refuse(*this, s, false);
        return ts;
    }
    if (IsFixedBytes(*this, 8) || DataType == DATATYPE_TIMESTAMP) return GetBigInt();
    if (DataType == DATATYPE_DATE) return DayNumberToTimestamp(GetInteger());
    if (DataType == DATATYPE_TIME) return TimeOfDayToTimestamp(GetInteger());
    Refuse(*this, OwnText(*this), false);
}

// Accepts the same kinds as GetAsTimestamp but gives the platform's floating date-time. Text
// passes through a timestamp first, so it follows the same syntax. GetAsVariant uses this for
// dates, times and timestamps alike.
double TBVXValue::GetAsDateTime() {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        int64_t ts = 0;
        if (!SQLTextToTimestamp(s, ts)) Refuse(*this, s, false);
        return TimestampValueToDateTime(ts);
    }
    if (IsFixedBytes(*this, 8) || DataType == DATATYPE_TIMESTAMP)
        return TimestampValueToDateTime(GetBigInt());
    if (DataType == DATATYPE_DATE) return DayNumberToDateTime(GetInteger());
    if (DataType == DATATYPE_TIME) return TimeOfDayToDateTime(GetInteger());
    Refuse(*this, OwnText(*this), false);
}

// Gives a count of months. Text is read as a year-to-month interval, since no qualifier is passed;
// GetAsYearMonthIntervalIn serves callers that have one.
int32_t TBVXValue::GetAsYearMonthInterval() {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        int32_t m = 0;
        if (!TextToYearMonthInterval(s, IntervalYearToMonth, m)) Refuse(*this, s, false);
        return m;
    }
    if (IsFixedBytes(*this, 4) || DataType == DATATYPE_YEARMONTH) return GetInteger();
    // A plain number counts as months, rounded and range-checked by GetAsInteger.
    if (IsNumberKind(DataType)) return GetAsInteger();
    Refuse(*this, OwnText(*this), false);
}

// Gives a count of milliseconds. Without a qualifier to name the unit, a plain number counts as
// days.
int64_t TBVXValue::GetAsDayTimeInterval() {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        int64_t ms = 0;
        if (!TextToDayTimeInterval(s, 248, ms)) Refuse(*this, s, false);
        return ms;
    }
    if (IsFixedBytes(*this, 8) || DataType == DATATYPE_DAYTIME) return GetBigInt();
    // The number 2 gives 172800000. Reading it as a 32-bit number first keeps the product far
    // inside 64 bits, so no overflow test is needed.
    if (IsNumberKind(DataType)) return int64_t{GetAsInteger()} * kMsPerDay;
    Refuse(*this, OwnText(*this), false);
}

// Reads the value as an interval of the caller's Qualifier: text is parsed by it, and a plain
// number counts in its unit. A number is refused for a qualifier of years and months together,
// since it could not say which part it means.
int32_t TBVXValue::GetAsYearMonthIntervalIn(int32_t Qualifier) {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        int32_t m = 0;
        if (!TextToYearMonthInterval(s, Qualifier, m)) Refuse(*this, s, false);
        return m;
    }
    if (IsFixedBytes(*this, 4) || DataType == DATATYPE_YEARMONTH) {
        int32_t years = 0, months = 0;
        // Taking the months apart by Qualifier and joining the parts again gives what that
        // qualifier can express, which need not be the stored count itself.
        DecodeYearMonthInterval(GetInteger(), Qualifier, years, months);
        return EncodeYearMonthInterval(years, months);
    }
    if (IsNumberKind(DataType)) {
        if (Qualifier == IntervalMonth) return GetAsInteger();
        if (Qualifier == IntervalYear) {
            // Formed in 64 bits and tested afterwards: 178956970 years give 2147483640 months and
            // fit, while 178956971 years give 2147483652 and raise the range error.
            const int64_t months = int64_t{GetAsInteger()} * 12;
            if (!FitsInteger(months)) RaiseRangeError(GetAsString(), false);
            return static_cast<int32_t>(months);
        }
    }
    Refuse(*this, OwnText(*this), false);
}

// The day-time counterpart of GetAsYearMonthIntervalIn. An interval goes through the parts of
// Qualifier and back; a number is multiplied by the qualifier's unit, so 3 read as hours gives
// 10800000. Numbers are refused for qualifiers of several parts.
int64_t TBVXValue::GetAsDayTimeIntervalIn(int32_t Qualifier) {
    if (IsTextKind()) {
        const std::string s = TextOf(*this);
        int64_t ms = 0;
        if (!TextToDayTimeInterval(s, Qualifier, ms)) Refuse(*this, s, false);
        return ms;
    }
    if (IsFixedBytes(*this, 8) || DataType == DATATYPE_DAYTIME) {
        int32_t days = 0;
        int64_t hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
        DecodeDayTimeInterval(Qualifier, GetBigInt(), days, hours, minutes, seconds, milliseconds);
        return EncodeDayTimeInterval(days, hours, minutes, seconds, milliseconds);
    }
    const int64_t unit = SinglePartUnit(Qualifier);
    if (IsNumberKind(DataType) && unit != 0) {
        // Days are limited to a 32-bit count, as in the int32_t that DecodeDayTimeInterval fills;
        // the smaller units may use the full 64 bits, and for them the overflow test below
        // matters.
        const int64_t n = Qualifier == IntervalDay ? int64_t{GetAsInteger()} : GetAsBigInt();
        int64_t ms = 0;
        if (__builtin_mul_overflow(n, unit, &ms)) RaiseRangeError(GetAsString(), false);
        return ms;
    }
    Refuse(*this, OwnText(*this), false);
}

// Gives the platform variant nearest to the kind. Null is settled first, so no datum is read from
// a null value, and a kind without a counterpart gives a null variant instead of a refusal.
platform::Variant TBVXValue::GetAsVariant() {
    if (IsNull()) return platform::Variant::Null();
    // Has to stand before the switch: a text large object also has the kind DATATYPE_LOB and would
    // otherwise come out as a byte array.
    if (IsTextKind()) return platform::Variant(GetAsString());
    switch (DataType) {
        case DATATYPE_BYTE:
        case DATATYPE_LOB:
            return platform::Variant::FromBytes(GetAsBytes());
        case DATATYPE_BOOLEAN:
            return platform::Variant(GetBoolean());
        case DATATYPE_SMALLINT:
            return platform::Variant(GetSmallInt());
        case DATATYPE_INTEGER:
            return platform::Variant(GetInteger());
        case DATATYPE_BIGINT:
            return platform::Variant(GetBigInt());
        case DATATYPE_FLOAT:
            return platform::Variant(GetFloat());
        case DATATYPE_DECIMAL:
            // Passes the scaled count as it is, so no digit is lost through a float.
            return platform::Variant::FromCurrency(GetDecimal());
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_TIMESTAMP:
            return platform::Variant::FromDateTime(GetAsDateTime());
        case DATATYPE_YEARMONTH:
            // Intervals have no variant type of their own and travel as plain numbers, months here
            // and milliseconds below. The qualifier is not carried along.
            return platform::Variant(GetInteger());
        case DATATYPE_DAYTIME:
            return platform::Variant(GetBigInt());
        default:
            return platform::Variant::Null();
    }
}

// ---- setters ----

void TBVXValue::SetAsString(const std::string& S) {
    // The flag is cleared before S is examined, and this method does not set it again when S is
    // refused.
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(S);
        return;
    }
    switch (DataType) {
        case DATATYPE_BYTE:
        case DATATYPE_LOB: {
            TBVXBytes b;
            // Parsed into a local and stored only when the whole text is valid, so refused text
            // does not touch the content held. The other cases below follow the same order.
            if (!HexTextToBytes(S, b)) Refuse(*this, S, true);
            SetBytes(b);
            return;
        }
        case DATATYPE_BOOLEAN: {
            bool b = false;
            if (!SQLTextToBoolean(S, b)) Refuse(*this, S, true);
            SetBoolean(b);
            return;
        }
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER:
        case DATATYPE_BIGINT: {
            // Parsing in 64 bits for the three integer kinds separates the two failures: "abc" is
            // refused as no number, "70000" for a SmallInt is a number outside its range.
            int64_t n = 0;
            if (!TryTextToInt64(S, n)) Refuse(*this, S, true);
            // The range error names the text that does not fit, not the datum
            // held before; a value with a name of its own names itself.
            if (DataType == DATATYPE_SMALLINT) {
                if (!FitsSmallInt(n)) RaiseRangeError(S, false);
                SetSmallInt(static_cast<int16_t>(n));
            } else if (DataType == DATATYPE_INTEGER) {
                if (!FitsInteger(n)) RaiseRangeError(S, false);
                SetInteger(static_cast<int32_t>(n));
            } else {
                SetBigInt(n);
            }
            return;
        }
        case DATATYPE_FLOAT: {
            double x = 0;
            if (!SQLTextToFloat(S, x)) Refuse(*this, S, true);
            SetFloat(x);
            return;
        }
        case DATATYPE_DECIMAL: {
            int64_t c = 0;
            if (!SQLTextToCurr(S, c)) Refuse(*this, S, true);
            // The parsed count has four decimals and is cut to the value's own Scale by rounding:
            // at Scale 2 the text 1.2345, a count of 12345, is stored as 12300.
            SetDecimal(RoundDecimalValue(static_cast<int32_t>(Scale), c));
            return;
        }
        case DATATYPE_DATE:
        case DATATYPE_TIME: {
            int32_t n = 0;
            if (!(DataType == DATATYPE_DATE ? SQLTextToDate(S, n) : SQLTextToTime(S, n)))
                Refuse(*this, S, true);
            SetInteger(n);
            return;
        }
        case DATATYPE_TIMESTAMP: {
            int64_t ts = 0;
            if (!SQLTextToTimestamp(S, ts)) Refuse(*this, S, true);
            SetBigInt(ts);
            return;
        }
        case DATATYPE_YEARMONTH: {
            int32_t m = 0;
            // The value's own SubType decides how the text is read, so the same digits may mean
            // years or months depending on the target.
            if (!TextToYearMonthInterval(S, SubType, m)) Refuse(*this, S, true);
            SetInteger(m);
            return;
        }
        case DATATYPE_DAYTIME: {
            int64_t ms = 0;
            if (!TextToDayTimeInterval(S, SubType, ms)) Refuse(*this, S, true);
            SetBigInt(ms);
            return;
        }
        default:
            Refuse(*this, S, true);
    }
}

// The reverse of GetAsBytes. Text, byte strings and large objects take the bytes as content; the
// fixed-width kinds take them as a raw image, of which only the leading bytes up to the kind's
// width are used.
void TBVXValue::SetAsBytes(const TBVXBytes& B) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(std::string(B.begin(), B.end()));
        return;
    }
    if (DataType == DATATYPE_BYTE || DataType == DATATYPE_LOB) {
        SetBytes(B);
        return;
    }
    // A width of 0 marks a kind without an image, so this one test refuses unknown kinds and short
    // input before any byte is read. B[0] and FromImage below depend on it.
    const int32_t width = KindWidth(DataType);
    // An image shorter than the kind's width has no datum to give.
    if (width == 0 || static_cast<int32_t>(B.size()) < width)
        Refuse(*this, BytesToHexText(B), true);
    switch (DataType) {
        case DATATYPE_BOOLEAN:
            SetBoolean(B[0] != 0);
            return;
        case DATATYPE_SMALLINT:
            SetSmallInt(FromImage<int16_t>(B));
            return;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            SetInteger(FromImage<int32_t>(B));
            return;
        case DATATYPE_FLOAT:
            SetFloat(FromImage<double>(B));
            return;
        case DATATYPE_DECIMAL:
            // An image may carry more decimals than this value keeps, so it is rounded to Scale
            // like any other Decimal stored. Bytes read back can therefore differ from those
            // given.
            SetDecimal(RoundDecimalValue(static_cast<int32_t>(Scale), FromImage<int64_t>(B)));
            return;
        default:
            SetBigInt(FromImage<int64_t>(B));
            return;  // BigInt, Timestamp, day-time interval
    }
}

// Numbers receive 1 or 0 and text the SQL word. Dates, times and intervals have no Boolean reading
// and refuse.
void TBVXValue::SetAsBoolean(bool B) {
    SetNullFlag(false);
    if (DataType == DATATYPE_BOOLEAN) {  // the common case first
        SetBoolean(B);
        return;
    }
    if (IsTextKind()) {
        SetString(BooleanToSQLText(B));
        return;
    }
    if (IsFixedBytes(*this, 1)) {
        SetBoolean(B);
        return;
    }
    switch (DataType) {
        case DATATYPE_BOOLEAN:
            SetBoolean(B);
            return;
        case DATATYPE_SMALLINT:
            SetSmallInt(B ? 1 : 0);
            return;
        case DATATYPE_INTEGER:
            SetInteger(B ? 1 : 0);
            return;
        case DATATYPE_BIGINT:
            SetBigInt(B ? 1 : 0);
            return;
        case DATATYPE_FLOAT:
            SetFloat(B ? 1.0 : 0.0);
            return;
        case DATATYPE_DECIMAL:
            // A Decimal holds ten-thousandths, so true is stored as DecimalScale; a plain 1 would
            // mean 0.0001.
            SetDecimal(B ? DecimalScale : 0);
            return;
        default:
            Refuse(*this, BooleanToSQLText(B), true);
    }
}

namespace {

// Stores a whole number N into the kinds that SetAsSmallInt, SetAsInteger
// and SetAsBigInt share (text, Boolean, the numeric kinds, the intervals);
// false when this value's kind is none of them. N's text is made only where
// it is stored or refused, not for every number.
bool StoreWholeNumber(TBVXValue& v, int64_t n) {
    auto text = [n] { return Int64ToText(n); };
    if (v.IsTextKind()) {
        v.SetString(text());
        return true;
    }
    switch (v.DataType) {
        case DATATYPE_BOOLEAN:
            // Only a positive number stores true: 1 gives true, 0 and -1 give false. SetAsDecimal
            // and SetAsFloat apply the same rule to their arguments.
            v.SetBoolean(n > 0);
            return true;
        case DATATYPE_SMALLINT:
            if (!FitsSmallInt(n)) v.RaiseRangeError(text(), true);
            v.SetSmallInt(static_cast<int16_t>(n));
            return true;
        case DATATYPE_INTEGER:
            if (!FitsInteger(n)) v.RaiseRangeError(text(), true);
            v.SetInteger(static_cast<int32_t>(n));
            return true;
        case DATATYPE_BIGINT:
            v.SetBigInt(n);
            return true;
        case DATATYPE_FLOAT:
            v.SetFloat(static_cast<double>(n));
            return true;
        case DATATYPE_DECIMAL: {
            int64_t c = 0;
            if (__builtin_mul_overflow(n, DecimalScale, &c)) v.RaiseRangeError(text(), true);
            // No rounding to Scale is needed, since a whole number has no decimals to lose.
            v.SetDecimal(c);
            return true;
        }
        case DATATYPE_YEARMONTH:
            // N must fit 32 bits even before its unit is known. The call below then scales it by
            // SubType and tests the resulting months once more.
            if (!FitsInteger(n)) v.RaiseRangeError(text(), true);
            v.SetYearMonthIntervalFromNumber(n);
            return true;
        case DATATYPE_DAYTIME:
            // Unit and overflow are dealt with inside, because they depend on SubType; an interval
            // of several parts is refused there.
            v.SetDayTimeIntervalFromNumber(n);
            return true;
        default:
            return false;
    }
}

}  // namespace

void TBVXValue::SetAsSmallInt(int16_t N) {
    SetNullFlag(false);
    // A value of the number's own kind takes it as StoreWholeNumber would.
    if (DataType == DATATYPE_SMALLINT || IsFixedBytes(*this, 2)) {
        SetSmallInt(N);
        return;
    }
    // The false result covers the kinds that hold no plain number, such as dates and times. Only
    // then is the number's text made for the report.
    if (!StoreWholeNumber(*this, N)) Refuse(*this, IntToText(N), true);
}

// A Date or Time takes N as its stored number, with no test that it is a valid day or time. A
// year-month interval instead goes through StoreWholeNumber and counts N in its own unit, so 2
// becomes 24 months when SubType is IntervalYear.
void TBVXValue::SetAsInteger(int32_t N) {
    SetNullFlag(false);
    if (DataType == DATATYPE_INTEGER || IsFixedBytes(*this, 4) || DataType == DATATYPE_DATE ||
        DataType == DATATYPE_TIME) {
        SetInteger(N);
        return;
    }
    if (!StoreWholeNumber(*this, N)) Refuse(*this, IntToText(N), true);
}

// A Timestamp takes N as its stored number. A day-time interval goes through StoreWholeNumber and
// scales it: 2 becomes 7200000 milliseconds when SubType is IntervalHour.
void TBVXValue::SetAsBigInt(int64_t N) {
    SetNullFlag(false);
    if (DataType == DATATYPE_BIGINT || IsFixedBytes(*this, 8) || DataType == DATATYPE_TIMESTAMP) {
        SetBigInt(N);
        return;
    }
    if (!StoreWholeNumber(*this, N)) Refuse(*this, Int64ToText(N), true);
}

// C is a count of ten-thousandths throughout, so 25000 means 2.5. Intervals are refused here,
// although SetAsInteger and SetAsBigInt accept them.
void TBVXValue::SetAsDecimal(int64_t C) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(CurrToSQLText(C, 0));
        return;
    }
    if (IsFixedBytes(*this, 8)) {
        // A byte image has no scale of its own, so the count is stored unrounded.
        SetDecimal(C);
        return;
    }
    switch (DataType) {
        case DATATYPE_BOOLEAN:
            SetBoolean(C > 0);
            return;
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER:
        case DATATYPE_BIGINT: {
            // Rounds half to even before the range is tested: 25000 stores 2 and 35000 stores 4.
            const int64_t n = RoundDecimalToInt64(C);
            // The result needs no test, because the three integer kinds that lead here are handled
            // by StoreWholeNumber; a number too large for the kind raises inside it.
            StoreWholeNumber(*this, n);
            return;
        }
        case DATATYPE_FLOAT:
            SetFloat(static_cast<double>(C) / static_cast<double>(DecimalScale));
            return;
        case DATATYPE_DECIMAL:
            SetDecimal(RoundDecimalValue(static_cast<int32_t>(Scale), C));
            return;
        default:
            Refuse(*this, CurrToSQLText(C, 0), true);
    }
}

// Stores X in the target's own terms: rounded half to even for the integer kinds, scaled and
// rounded for Decimal, as a raw double for Float and Byte(8).
void TBVXValue::SetAsFloat(double X) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(FloatToSQLText(X));
        return;
    }
    if (IsFixedBytes(*this, 8)) {
        SetFloat(X);
        return;
    }
    switch (DataType) {
        case DATATYPE_BOOLEAN:
            SetBoolean(X > 0);
            return;
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER:
        case DATATYPE_BIGINT: {
            int64_t n = 0;
            // Catches NaN and values beyond 64 bits, which have no whole number to hand on.
            // StoreWholeNumber then applies the narrower limits of SmallInt and Integer.
            if (!RoundFloatToInt64(X, n)) RaiseRangeError(FloatToSQLText(X), true);
            StoreWholeNumber(*this, n);
            return;
        }
        case DATATYPE_FLOAT:
            SetFloat(X);
            return;
        case DATATYPE_DECIMAL: {
            int64_t c = 0;
            // Two roundings follow one another: 2.71828 becomes a count of 27183, and at Scale 2
            // that is stored as 27200. The range test applies to the scaled number, so Decimal
            // gives up at a smaller X than BigInt does.
            if (!RoundFloatToInt64(X * static_cast<double>(DecimalScale), c))
                RaiseRangeError(FloatToSQLText(X), true);
            SetDecimal(RoundDecimalValue(static_cast<int32_t>(Scale), c));
            return;
        }
        default:
            Refuse(*this, FloatToSQLText(X), true);
    }
}

// D is a day number. A Timestamp target receives it through DayNumberToTimestamp; a Time is
// refused, since a day says nothing about the time.
void TBVXValue::SetAsDate(int32_t D) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(DateToSQLText(D));
        return;
    }
    if (IsFixedBytes(*this, 4) || DataType == DATATYPE_DATE) {
        SetInteger(D);
        return;
    }
    if (DataType == DATATYPE_TIMESTAMP) {
        SetBigInt(DayNumberToTimestamp(D));
        return;
    }
    Refuse(*this, DateToSQLText(D), true);
}

// T is a time of day in the same unit as a timestamp, which is why it can simply be added to a day
// below. Storing into a Timestamp reads the current date, so the same T gives another result on
// another day. A Date target is refused.
void TBVXValue::SetAsTime(int32_t T) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(TimeToSQLText(T));
        return;
    }
    if (IsFixedBytes(*this, 4) || DataType == DATATYPE_TIME) {
        SetInteger(T);
        return;
    }
    if (DataType == DATATYPE_TIMESTAMP) {
        // A time alone stands on today's local date.
        SetBigInt(DayNumberToTimestamp(CurrentDayNumber()) + T);
        return;
    }
    Refuse(*this, TimeToSQLText(T), true);
}

// A Date or Time target keeps only its own half of TS and drops the other, so the timestamp cannot
// be rebuilt from either one alone.
void TBVXValue::SetAsTimestamp(int64_t TS) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(TimestampToSQLText(TS));
        return;
    }
    if (IsFixedBytes(*this, 8) || DataType == DATATYPE_TIMESTAMP) {
        SetBigInt(TS);
        return;
    }
    if (DataType == DATATYPE_DATE) {
        SetInteger(TimestampToDayNumber(TS));
        return;
    }
    if (DataType == DATATYPE_TIME) {
        SetInteger(TimestampToTimeOfDay(TS));
        return;
    }
    Refuse(*this, TimestampToSQLText(TS), true);
}

void TBVXValue::SetAsDateTime(double DT) {
    SetNullFlag(false);
    // Going through a timestamp gives the platform's date-time the same targets, losses and
    // refusals as SetAsTimestamp.
    SetAsTimestamp(DateTimeToTimestampValue(DT));
}

// M is a count of months. With no qualifier given, text is written as years and months, and number
// kinds are refused because the unit would be unclear; AssignYearMonthInterval takes the qualifier
// and can serve them.
void TBVXValue::SetAsYearMonthInterval(int32_t M) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(YearMonthIntervalToText(M, IntervalYearToMonth));
        return;
    }
    if (IsFixedBytes(*this, 4) || DataType == DATATYPE_YEARMONTH) {
        SetInteger(M);
        return;
    }
    Refuse(*this, YearMonthIntervalToText(M, IntervalYearToMonth), true);
}

// MS is a count of milliseconds. Number kinds are refused as in SetAsYearMonthInterval;
// AssignDayTimeInterval stores into them when the qualifier names a single unit.
void TBVXValue::SetAsDayTimeInterval(int64_t MS) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(DayTimeIntervalToText(MS, 248));
        return;
    }
    if (IsFixedBytes(*this, 8) || DataType == DATATYPE_DAYTIME) {
        SetBigInt(MS);
        return;
    }
    Refuse(*this, DayTimeIntervalToText(MS, 248), true);
}

// Counts N in the unit SubType names: with IntervalYear, 3 is stored as 36 months, with
// IntervalMonth as 3. A qualifier with both parts is refused. The null flag is left to the caller;
// the setters that reach this through StoreWholeNumber have already cleared it.
void TBVXValue::SetYearMonthIntervalFromNumber(int64_t N) {
    int64_t months = 0;
    if (SubType == IntervalMonth)
        months = N;
    else if (SubType != IntervalYear)
        Refuse(*this, GetAsString(), false);
    else if (__builtin_mul_overflow(N, int64_t{12}, &months))
        RaiseRangeError(Int64ToText(N), true);
    // The multiplication is guarded only against 64-bit overflow, but the datum is a 32-bit
    // number, so the finished months are tested separately.
    if (!FitsInteger(months)) RaiseRangeError(Int64ToText(N), true);
    SetInteger(static_cast<int32_t>(months));
}

// Multiplies N by the unit of SubType and stores milliseconds; with IntervalMinute, 5 becomes
// 300000. Like its year-month counterpart it leaves the null flag to the caller.
void TBVXValue::SetDayTimeIntervalFromNumber(int64_t N) {
    const int64_t unit = SinglePartUnit(SubType);
    if (unit == 0) Refuse(*this, GetAsString(), false);
    // Days take the low 32 bits of the number.
    const int64_t count =
        SubType == IntervalDay ? int64_t{static_cast<int32_t>(static_cast<uint32_t>(N))} : N;
    int64_t ms = 0;
    // For days the product cannot overflow, since the count has 32 bits; for seconds, minutes and
    // hours a large N can, and the report names N rather than the product.
    if (__builtin_mul_overflow(count, unit, &ms)) RaiseRangeError(Int64ToText(N), true);
    SetBigInt(ms);
}

// Stores an interval together with the qualifier it was measured by. Interval and Byte(4) targets
// take the months unchanged and ignore Qualifier; text is written by it; number kinds receive the
// count of its single unit, so 24 months given as IntervalYear store 2.
void TBVXValue::AssignYearMonthInterval(int32_t Months, int32_t Qualifier) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(YearMonthIntervalToText(Months, Qualifier));
        return;
    }
    if (DataType == DATATYPE_YEARMONTH || IsFixedBytes(*this, 4)) {
        SetInteger(Months);
        return;
    }
    if (IsNumberKind(DataType) && (Qualifier == IntervalMonth || Qualifier == IntervalYear)) {
        int32_t years = 0, months = 0;
        DecodeYearMonthInterval(Months, Qualifier, years, months);
        // Goes through SetAsInteger so that the target's own range and scaling apply, for instance
        // the limits of a SmallInt.
        SetAsInteger(Qualifier == IntervalMonth ? months : years);
        return;
    }
    Refuse(*this, YearMonthIntervalToText(Months, Qualifier), true);
}

// The day-time form of AssignYearMonthInterval: 7200000 milliseconds given as IntervalHour store 2
// into a number kind. A qualifier of several parts is refused for numbers, since one number cannot
// hold them.
void TBVXValue::AssignDayTimeInterval(int32_t Qualifier, int64_t Milliseconds) {
    SetNullFlag(false);
    if (IsTextKind()) {
        SetString(DayTimeIntervalToText(Milliseconds, Qualifier));
        return;
    }
    if (DataType == DATATYPE_DAYTIME || IsFixedBytes(*this, 8)) {
        SetBigInt(Milliseconds);
        return;
    }
    if (IsNumberKind(DataType) && SinglePartUnit(Qualifier) != 0) {
        int32_t days = 0;
        int64_t hours = 0, minutes = 0, seconds = 0, ms = 0;
        DecodeDayTimeInterval(Qualifier, Milliseconds, days, hours, minutes, seconds, ms);
        switch (Qualifier) {
            case IntervalMSecond:
                SetAsBigInt(ms);
                return;
            case IntervalSecond:
                SetAsBigInt(seconds);
                return;
            case IntervalMinute:
                SetAsBigInt(minutes);
                return;
            case IntervalHour:
                SetAsBigInt(hours);
                return;
            // Only IntervalDay is left here, because the SinglePartUnit test above lets in no
            // qualifier beyond the four named cases and the day.
            default:
                SetAsInteger(days);
                return;
        }
    }
    Refuse(*this, DayTimeIntervalToText(Milliseconds, Qualifier), true);
}

// Converts Source into this value's kind by choosing the setter that matches Source's kind, so the
// rules of those setters decide what fits. Blobs and text are settled before the switch. Source's
// null flag is not consulted, so a caller that wants null carried over has to handle it first.
void TBVXValue::AssignConverted(TBVXValue& Source) {
    // A blob goes stream to stream. If this value is no large object, GetAsBlobStream refuses
    // before anything is copied.
    if (Source.IsBlob() && !IsTextKind()) {
        SetNullFlag(false);
        TBVXMemoryStream* target = GetAsBlobStream();
        // Emptying the target keeps none of its former content behind the new one. Source must
        // therefore be a different value, or its own stream would be emptied before it is read.
        target->SetSize(0);
        target->LoadFromStream(*Source.GetBlobStream(), 0);
        return;
    }
    if (Source.IsBlob()) {
        // The bytes become characters one for one.
        TBVXBytes b;
        Source.GetBytes(b);
        SetAsString(std::string(b.begin(), b.end()));
        return;
    }
    if (Source.IsTextKind()) {
        // Text is parsed by this value's kind: a number, a date, or hex digits when the target
        // holds bytes.
        SetAsString(TextOf(Source));
        return;
    }
    switch (Source.DataType) {
        case DATATYPE_BYTE: {
            TBVXBytes b;
            Source.GetBytes(b);
            SetAsBytes(b);
            return;
        }
        case DATATYPE_BOOLEAN:
            SetAsBoolean(Source.GetBoolean());
            return;
        case DATATYPE_SMALLINT:
            SetAsSmallInt(Source.GetSmallInt());
            return;
        case DATATYPE_INTEGER:
            SetAsInteger(Source.GetInteger());
            return;
        case DATATYPE_BIGINT:
            SetAsBigInt(Source.GetBigInt());
            return;
        case DATATYPE_FLOAT:
            SetAsFloat(Source.GetFloat());
            return;
        case DATATYPE_DECIMAL:
            SetAsDecimal(Source.GetDecimal());
            return;
        case DATATYPE_DATE:
            SetAsDate(Source.GetInteger());
            return;
        case DATATYPE_TIME:
            SetAsTime(Source.GetInteger());
            return;
        case DATATYPE_TIMESTAMP:
            SetAsTimestamp(Source.GetBigInt());
            return;
        case DATATYPE_YEARMONTH:
            // Source's qualifier goes along so that a number kind receives the count in the
            // source's unit, and text is written with the source's parts.
            AssignYearMonthInterval(Source.GetInteger(), Source.SubType);
            return;
        case DATATYPE_DAYTIME:
            AssignDayTimeInterval(Source.SubType, Source.GetBigInt());
            return;
        default:
            // A source of unknown kind leaves this value as it was.
            return;
    }
}

// Chooses a setter by the variant's type, taking one wide enough for that type; the setter then
// converts to this value's kind. Byte arrays and strings meant for byte kinds are turned into
// bytes here first.
void TBVXValue::SetAsVariant(const platform::Variant& V) {
    // An unassigned variant and a null one both make this value null, and nothing further is read
    // from V.
    SetNull(V.IsEmpty() || V.IsNull());
    if (IsNull()) return;
    const platform::TVarType type = V.VarType();
    if (V.IsArray()) {
        // A byte array as it is; an array of variants element by element.
        TBVXBytes bytes;
        bool isBytes = true;
        if (type == (platform::varArray | platform::varByte)) {
            bytes = V.ByteArray();
        } else {
            // The loop stops at the first element that is no small integer. The bounds come from
            // the array itself, since a variant array need not start at 0.
            for (int32_t i = V.ArrayLowBound(); i <= V.ArrayHighBound() && isBytes; ++i) {
                const platform::Variant e = V.GetElement(i);
                const platform::TVarType et = e.VarType();
                isBytes = et == platform::varByte || et == platform::varSmallint ||
                          et == platform::varInteger || et == platform::varShortInt ||
                          et == platform::varWord;
                if (isBytes) {
                    const int32_t n = e.AsInteger();
                    // An element outside 0..255 does not fit a byte. Its truncated value is still
                    // appended below, but isBytes is then false and the refusal after the loop
                    // discards the whole array.
                    isBytes = n >= 0 && n <= 255;
                    bytes.push_back(static_cast<uint8_t>(n));
                }
            }
        }
        // A proper byte array that meets a non-byte kind is reported with its hex text; an array
        // that holds something else has no such text and is reported with an empty one.
        if (!isBytes || !IsBytesKind())
            Refuse(*this, isBytes ? BytesToHexText(bytes) : std::string(), false);
        SetAsBytes(bytes);
        return;
    }
    switch (type) {
        // varByte is unsigned and reaches 255, which a SmallInt holds.
        case platform::varSmallint:
        case platform::varByte:
            SetAsSmallInt(static_cast<int16_t>(V.AsInteger()));
            return;
        // varWord reaches 65535, past the SmallInt range, and so takes the Integer setter.
        case platform::varInteger:
        case platform::varWord:
            SetAsInteger(V.AsInteger());
            return;
        case platform::varSingle:
        case platform::varDouble:
            SetAsFloat(V.AsDouble());
            return;
        case platform::varCurrency:
            SetAsDecimal(V.AsCurrency());
            return;
        case platform::varDate:
            SetAsDateTime(V.AsDateTime());
            return;
        case platform::varBoolean:
            SetAsBoolean(V.AsBoolean());
            return;
        // varLongWord reaches 4294967295, past the Integer range, and so shares the 64-bit setter.
        case platform::varLongWord:
        case platform::varInt64:
            SetAsBigInt(V.AsInt64());
            return;
        case platform::varOleStr: {
            const std::u16string w = V.AsWideString();
            // A byte kind receives the UTF-16 code units themselves, low byte first: U+20AC is
            // stored as AC 20. SetAsString would instead expect hex digits. Other kinds get the
            // text in the ANSI code page.
            if (IsBytesKind()) {
                TBVXBytes b;
                b.reserve(w.size() * 2);
                for (const char16_t c : w) {
                    b.push_back(static_cast<uint8_t>(c & 0xFF));
                    b.push_back(static_cast<uint8_t>(c >> 8));
                }
                SetAsBytes(b);
            } else {
                SetAsString(platform::WideToMultiByte(platform::CP_ACP, w));
            }
            return;
        }
        case platform::varString: {
            const std::string s = V.AsString();
            // The characters are the bytes here: the string "41" stores 34 31, while SetAsString
            // would parse it as hex and store the single byte 41.
            if (IsBytesKind())
                SetAsBytes(TBVXBytes(s.begin(), s.end()));
            else
                SetAsString(s);
            return;
        }
        default:
            Refuse(*this, std::string(), true);
    }
}

// ---- dataset record buffers ----

bool TBVXValue::GetFieldData(void* Buffer, bool NativeFormat) {
    // False means null, and the buffer is then left untouched.
    if (IsNull()) return false;
    // A call without a buffer only asks whether there is a value, so it answers true and writes
    // nothing.
    if (Buffer == nullptr) return true;
    switch (DataType) {
        case DATATYPE_CHAR:
            platform::PutFieldString(Buffer, TextOf(*this));
            break;
        case DATATYPE_BYTE: {
            TBVXBytes b;
            GetBytes(b);
            // Fixed and variable byte strings have different buffer layouts. SetFieldData makes
            // the same distinction by SubType, and the two must stay in step.
            if (SubType != SUBTYPE_VARIABLE)
                platform::PutFieldBytes(Buffer, b.data(), static_cast<int32_t>(b.size()));
            else
                platform::PutFieldVarBytes(Buffer, b.data(), static_cast<int32_t>(b.size()));
            break;
        }
        case DATATYPE_BOOLEAN:
            // The native form is a WordBool, the other a single byte. SetFieldData has to be given
            // the same NativeFormat to read either back.
            if (NativeFormat)
                platform::PutFieldWordBool(Buffer, GetBoolean());
            else
                *static_cast<uint8_t*>(Buffer) = GetBoolean() ? 1 : 0;
            break;
        case DATATYPE_SMALLINT:
            platform::PutFieldInt16(Buffer, GetSmallInt());
            break;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            platform::PutFieldInt32(Buffer, GetInteger());
            break;
        case DATATYPE_BIGINT:
        case DATATYPE_DAYTIME:
            platform::PutFieldInt64(Buffer, GetBigInt());
            break;
        case DATATYPE_FLOAT:
            platform::PutFieldDouble(Buffer, GetFloat());
            break;
        case DATATYPE_DECIMAL:
            if (NativeFormat) {
                platform::TBcd bcd;
                // Thirty-two digits hold every count at any scale, and Scale
                // stays within 0..4, so the conversion cannot fail.
                (void)platform::CurrToBCD(GetDecimal(), bcd, 32, static_cast<int32_t>(Scale));
                platform::PutFieldBCD(Buffer, bcd);
            } else {
                platform::PutFieldInt64(Buffer, GetDecimal());
            }
            break;
        case DATATYPE_TIMESTAMP:
            // The native form carries the timestamp's own number as a double, not a platform
            // date-time. Whole numbers up to 2^53 pass through a double exactly, and SetFieldData
            // rounds back to an integer.
            if (NativeFormat)
                platform::PutFieldDouble(Buffer, static_cast<double>(GetBigInt()));
            else
                platform::PutFieldInt64(Buffer, GetBigInt());
            break;
        default:
            break;  // large objects go through their blob streams
    }
    // Also reached for a large object, for which nothing was written; true then says only that the
    // value is not null.
    return true;
}

void TBVXValue::SetFieldData(const void* Buffer, bool NativeFormat) {
    // The absence of a buffer is how a dataset passes null. Otherwise the value becomes not null
    // before its kind is looked at, also for large objects, whose content is not set here.
    SetNull(Buffer == nullptr);
    if (Buffer == nullptr) return;
    switch (DataType) {
        case DATATYPE_CHAR:
            SetString(platform::GetFieldString(Buffer));
            break;
        case DATATYPE_BYTE:
            // A fixed byte string takes its length from the value, so Buffer must hold at least
            // GetLength() bytes; for a variable one the length comes with the buffer.
            if (SubType != SUBTYPE_VARIABLE)
                SetBytes(platform::GetFieldBytes(Buffer, GetLength()));
            else
                SetBytes(platform::GetFieldVarBytes(Buffer));
            break;
        case DATATYPE_BOOLEAN:
            SetBoolean(NativeFormat ? platform::GetFieldWordBool(Buffer)
                                    : *static_cast<const uint8_t*>(Buffer) != 0);
            break;
        case DATATYPE_SMALLINT:
            SetSmallInt(platform::GetFieldInt16(Buffer));
            break;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            SetInteger(platform::GetFieldInt32(Buffer));
            break;
        case DATATYPE_BIGINT:
        case DATATYPE_DAYTIME:
            SetBigInt(platform::GetFieldInt64(Buffer));
            break;
        case DATATYPE_FLOAT:
            SetFloat(platform::GetFieldDouble(Buffer));
            break;
        case DATATYPE_DECIMAL: {
            int64_t c = 0;
            if (NativeFormat) {
                // A BCD number may lie outside what a 64-bit count of ten-thousandths can hold; it
                // is then refused and the old datum is not overwritten.
                if (!platform::BCDToCurr(platform::GetFieldBCD(Buffer), c))
                    Refuse(*this, std::string(), true);
            } else {
                c = platform::GetFieldInt64(Buffer);
            }
            // Both formats pass through here, so a buffer with more decimals than Scale allows is
            // rounded, as in the other setters.
            SetDecimal(RoundDecimalValue(static_cast<int32_t>(Scale), c));
            break;
        }
        case DATATYPE_TIMESTAMP:
            if (NativeFormat) {
                int64_t ts = 0;
                // Undoes the double written by GetFieldData. NaN or a number beyond 64 bits is
                // refused instead of being cast.
                if (!RoundFloatToInt64(platform::GetFieldDouble(Buffer), ts))
                    Refuse(*this, std::string(), true);
                SetBigInt(ts);
            } else {
                SetBigInt(platform::GetFieldInt64(Buffer));
            }
            break;
        default:
            break;
    }
}

}  // namespace dbengine
