// Field types of the dataset and the layout of each type's data in a record
// buffer: strings with a zero byte, bytes with or without a length, Booleans
// as 16 bits, dates as day numbers, times as milliseconds, timestamps as a
// double of milliseconds, and the packed decimal (BCD) record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/variant.h"

namespace platform {

// The dataset's field types, in the class library's order.
enum class TFieldType : uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftFixedChar = 22,
    ftLargeint = 23,
    ftGuid = 24,
};

// Bytes a field of Type with the definition size Size takes in a record
// buffer: ftString, ftFixedChar and ftGuid Size characters and the zero byte;
// ftBytes Size bytes; ftVarBytes a 16-bit length and Size bytes; ftSmallint,
// ftWord and ftBoolean 2; ftInteger, ftAutoInc, ftDate and ftTime 4; ftFloat,
// ftCurrency, ftDateTime and ftLargeint 8; ftBCD the packed decimal record;
// the large-object types and ftUnknown 0 (their data goes through streams).
int32_t FieldDataSize(TFieldType type, int32_t size);
// true for the types whose data lives outside the record buffer.
bool IsBlobFieldType(TFieldType type);

// The packed decimal record: Precision digits, of which the low six bits of
// SignSpecialPlaces say how many are decimals (bit 7 set: negative). The
// digits stand two per byte in Fraction, the first digit in the high nibble
// of Fraction[0]; unused nibbles are 0.
struct TBcd {
    uint8_t Precision = 0;
    uint8_t SignSpecialPlaces = 0;
    uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);

// Curr (a count of ten-thousandths) as a packed decimal of Precision digits
// (1..64) with Decimals (0..4) of them after the point; further decimals of
// Curr round half away from zero. false when Precision or Decimals are out
// of range or the whole digits do not fit.
[[nodiscard]] bool CurrToBCD(int64_t curr, TBcd& bcd, int32_t precision = 32, int32_t decimals = 4);
// The packed decimal as a count of ten-thousandths, decimals beyond four
// rounded half away from zero. false for a malformed record (a precision
// above 64, more decimals than digits, a nibble above 9) or a value outside
// the 64-bit count.
bool BCDToCurr(const TBcd& bcd, int64_t& curr);

// The native date and time forms: Date counts days with 1 = 0001-01-01, Time
// milliseconds since midnight; an ftDateTime field holds the double
// Date * 86,400,000 + Time.
struct TTimeStamp {
    int32_t Time = 0;
    int32_t Date = 0;
};
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& value);
double TimeStampToMSecs(const TTimeStamp& value);
TTimeStamp MSecsToTimeStamp(double msecs);

// Reading and writing the record-buffer forms. Buffers are unaligned and
// little-endian; the caller gives a buffer of FieldDataSize bytes.
// Characters then one zero byte.
void PutFieldString(void* buffer, std::string_view text);
// The characters up to the first zero byte, at most MaxLength of them
// (negative: no limit).
std::string GetFieldString(const void* buffer, int32_t maxLength = -1);
// ftBytes: exactly the bytes. ftVarBytes: a 16-bit length, then the bytes.
void PutFieldBytes(void* buffer, const uint8_t* data, int32_t count);
std::vector<uint8_t> GetFieldBytes(const void* buffer, int32_t count);
// Raises EConvertError when Count does not fit the 16-bit length.
void PutFieldVarBytes(void* buffer, const uint8_t* data, int32_t count);
std::vector<uint8_t> GetFieldVarBytes(const void* buffer);
// The 16-bit Boolean: -1 TRUE, 0 FALSE; any non-zero reads as TRUE.
void PutFieldWordBool(void* buffer, bool value);
bool GetFieldWordBool(const void* buffer);
// Fixed-width numbers at their width.
void PutFieldInt16(void* buffer, int16_t value);
int16_t GetFieldInt16(const void* buffer);
void PutFieldInt32(void* buffer, int32_t value);
int32_t GetFieldInt32(const void* buffer);
void PutFieldInt64(void* buffer, int64_t value);
int64_t GetFieldInt64(const void* buffer);
void PutFieldDouble(void* buffer, double value);
double GetFieldDouble(const void* buffer);
void PutFieldBCD(void* buffer, const TBcd& value);
TBcd GetFieldBCD(const void* buffer);

}  // namespace platform
