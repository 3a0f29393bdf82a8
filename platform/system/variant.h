// The platform variant: a tagged dynamic value (empty, null, integers of every
// width, floats, currency, date-time, Boolean, 8-bit and wide strings, byte
// arrays and arrays of variants) with the class library's conversions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/object.h"

namespace platform {

// The platform's floating date-time: days since 1899-12-30, the fraction is
// the time of day.
using TDateTime = double;

// Variant type codes. A type code is a bit combination: an array carries
// varArray together with the type of its elements.
using TVarType = uint16_t;
constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;  // int16_t
constexpr TVarType varInteger = 0x0003;   // int32_t
constexpr TVarType varSingle = 0x0004;    // float
constexpr TVarType varDouble = 0x0005;    // double
constexpr TVarType varCurrency = 0x0006;  // int64_t count of ten-thousandths
constexpr TVarType varDate = 0x0007;      // TDateTime
constexpr TVarType varOleStr = 0x0008;    // wide (16-bit) string
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;   // element type of variant arrays
constexpr TVarType varShortInt = 0x0010;  // int8_t
constexpr TVarType varByte = 0x0011;      // uint8_t
constexpr TVarType varWord = 0x0012;      // uint16_t
constexpr TVarType varLongWord = 0x0013;  // uint32_t
constexpr TVarType varInt64 = 0x0014;     // int64_t
constexpr TVarType varString = 0x0100;    // 8-bit string in the ANSI code page
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

// Base of the variant errors.
class EVariantError : public Exception {
  public:
    using Exception::Exception;
};

// A variant that does not convert to the requested type: "Could not convert
// variant of type (<from>) into type (<to>)"; also raised for a number that
// does not fit the requested type.
class EVariantTypeCastError : public EVariantError {
  public:
    using EVariantError::EVariantError;
};

// An array index outside the bounds, or an array operation on a variant that
// is no array of that kind: "Variant or safe array index out of bounds",
// "Variant is not an array".
class EVariantArrayError : public EVariantError {
  public:
    using EVariantError::EVariantError;
};

// A value type: copying copies the payload (strings and arrays included).
// Not thread-safe; a variant is used by one thread at a time.
class Variant {
  public:
    // Empty.
    Variant() = default;
    Variant(bool value);
    Variant(int8_t value);
    Variant(uint8_t value);
    Variant(int16_t value);
    Variant(uint16_t value);
    Variant(int32_t value);
    Variant(uint32_t value);
    Variant(int64_t value);
    Variant(float value);
    Variant(double value);
    // varString.
    Variant(std::string value);
    Variant(const char* value);
    // varOleStr.
    Variant(std::u16string value);
    Variant(const char16_t* value);
    // A plain char is text, never a number: use a string.
    Variant(char) = delete;

    // The Null variant.
    static Variant Null();
    // A currency variant holding count ten-thousandths.
    static Variant FromCurrency(int64_t count);
    // A date-time variant.
    static Variant FromDateTime(TDateTime value);
    // A one-dimensional byte array with bounds 0 .. size - 1.
    static Variant FromBytes(const std::vector<uint8_t>& bytes);
    static Variant FromBytes(const void* data, int32_t count);

    // The type code (varArray combined with the element type for arrays).
    TVarType VarType() const { return FVType; }
    bool IsEmpty() const { return FVType == varEmpty; }
    bool IsNull() const { return FVType == varNull; }
    bool IsArray() const { return (FVType & varArray) != 0; }
    // Makes the variant Empty, releasing its payload.
    void Clear();

    // Conversions, with the class library's rules:
    // - Empty converts to 0, 0.0, FALSE and ""; Null and arrays raise
    //   EVariantTypeCastError (VarToStr turns Null into "").
    // - TRUE is -1 as a number, "True" as text; a number is TRUE when not 0.
    // - Floats and currency round half to even into integers; a number
    //   outside the target's range raises EVariantTypeCastError.
    // - Text converts to numbers as an integer (decimal or "$"/"0x"
    //   hexadecimal), else as a float in the current locale; to Boolean as
    //   "True"/"False" (case ignored), else as a number; to a date-time as
    //   "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.zzz]]" or "hh:nn[:ss[.zzz]]",
    //   else as a number of days.
    // - Wide strings pass through the ANSI code page.
    bool AsBoolean() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    // Count of ten-thousandths.
    int64_t AsCurrency() const;
    TDateTime AsDateTime() const;
    // Integers as decimal text, floats with fifteen significant digits,
    // currency with up to four decimals, date-times "yyyy-mm-dd", with
    // " hh:nn:ss" when the time is not midnight (a date part of 1899-12-30
    // alone shows the time only).
    std::string AsString() const;
    std::u16string AsWideString() const;

    // Arrays. Element count is HighBound - LowBound + 1.
    int32_t ArrayLowBound() const;
    int32_t ArrayHighBound() const;
    int32_t ArrayCount() const;
    // The element at index (within the bounds): a byte array gives a varByte
    // variant.
    Variant GetElement(int32_t index) const;
    // Stores into the element at index; a byte array converts the value
    // with AsInteger and keeps its low byte only when it is within 0..255.
    void SetElement(int32_t index, const Variant& value);
    // The bytes of a byte array (varArray | varByte); raises
    // EVariantArrayError for any other variant.
    const std::vector<uint8_t>& ByteArray() const;

    // The name of the variant's type, as conversion errors show it.
    std::string TypeName() const;

  private:
    [[noreturn]] void RaiseCastError(TVarType target) const;
    // The integer conversion, naming target when it is refused.
    int64_t ToInt64(TVarType target) const;
    int32_t CheckedIndex(int32_t index) const;

    friend Variant VarArrayCreate(int32_t low, int32_t high, TVarType elementType);

    TVarType FVType = varEmpty;
    union {
        int64_t FInt64;  // also varCurrency; first, so that {} zeroes all 8 bytes
        bool FBoolean;
        int8_t FShortInt;
        uint8_t FByte;
        int16_t FSmallint;
        uint16_t FWord;
        int32_t FInteger;
        uint32_t FLongWord;
        float FSingle;
        double FDouble;  // also varDate
    } FData{};
    int32_t FLowBound = 0;  // arrays only
    std::string FString;
    std::u16string FOleStr;
    std::vector<uint8_t> FBytes;
    std::vector<Variant> FItems;
};

// The class library's free routines over variants.
inline TVarType VarType(const Variant& v) {
    return v.VarType();
}
inline bool VarIsEmpty(const Variant& v) {
    return v.IsEmpty();
}
inline bool VarIsNull(const Variant& v) {
    return v.IsNull();
}
inline bool VarIsArray(const Variant& v) {
    return v.IsArray();
}
// Null and Empty give ""; anything else AsString.
std::string VarToStr(const Variant& v);
Variant VarFromDateTime(TDateTime value);
TDateTime VarToDateTime(const Variant& v);
// A one-dimensional array of low .. high elements of elementType (varByte
// zero-filled, varVariant Empty); other element types raise
// EVariantArrayError "Variant array of type (<type>) cannot be created".
Variant VarArrayCreate(int32_t low, int32_t high, TVarType elementType);
// An array of variants with bounds 0 .. count - 1.
Variant VarArrayOf(const std::vector<Variant>& values);
int32_t VarArrayLowBound(const Variant& v);
int32_t VarArrayHighBound(const Variant& v);

// Text of the date-time conversions, shared with AsString: the platform's
// date-time as a calendar date and a time of day.
void DecodeDateTime(TDateTime value, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                    int32_t& minute, int32_t& second, int32_t& millisecond);
// false for parts outside the calendar (years 1..9999) or the clock.
[[nodiscard]] bool TryEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                     int32_t minute, int32_t second, int32_t millisecond,
                                     TDateTime& value);
// Fifteen significant digits, exponent form below 0.00001 or beyond fifteen
// whole digits, the current locale's decimal separator.
std::string FloatToStr(double value);
// A float in the current locale, with an optional exponent; blanks around
// allowed. false when the text is not a number or lies beyond the double
// range. The second form reads DecimalSeparator as the separator.
[[nodiscard]] bool TryStrToFloat(std::string_view text, double& value);
[[nodiscard]] bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator);

}  // namespace platform
