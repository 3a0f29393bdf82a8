// Typed values: the engine's nullable datum of one kind, shared by tokens,
// rows, keys, parameters and cursors, with its stream image and comparison.
//
// The conversion operations of TBVXValue (GetAsString .. SetAsVariant, the
// interval assignments, AssignConverted, SetYearMonthIntervalFromNumber,
// SetDayTimeIntervalFromNumber, GetFieldData and SetFieldData) are
// implemented in conversions.cpp; everything else here in values.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/types.h"
#include "platform/system/object.h"

namespace platform {
class Variant;  // platform/system/variant.h
}

namespace dbengine {

// Data type codes (DataType).
constexpr uint32_t DATATYPE_NONE = 0;
constexpr uint32_t DATATYPE_CHAR = 1;
constexpr uint32_t DATATYPE_BYTE = 2;
constexpr uint32_t DATATYPE_LOB = 3;
constexpr uint32_t DATATYPE_BOOLEAN = 4;
constexpr uint32_t DATATYPE_SMALLINT = 5;
constexpr uint32_t DATATYPE_INTEGER = 6;
constexpr uint32_t DATATYPE_BIGINT = 7;
constexpr uint32_t DATATYPE_FLOAT = 8;
constexpr uint32_t DATATYPE_DECIMAL = 9;
constexpr uint32_t DATATYPE_DATE = 10;
constexpr uint32_t DATATYPE_TIME = 11;
constexpr uint32_t DATATYPE_TIMESTAMP = 12;
constexpr uint32_t DATATYPE_YEARMONTH = 13;
constexpr uint32_t DATATYPE_DAYTIME = 14;

// Subtypes (SubType) of character values, byte strings and large objects.
constexpr int32_t SUBTYPE_VARIABLE = 0;  // VarChar, VarByte; BLOB for a large object
constexpr int32_t SUBTYPE_FIXED = 130;   // Char, Byte
constexpr int32_t SUBTYPE_GUID = 140;    // 38 characters or 16 bytes
constexpr int32_t SUBTYPE_CLOB = 150;    // a large object of characters

// TBVXValue: the abstract typed, nullable value. The NULL state and the datum
// live in the subclasses (contained values own them, reference values forward
// to another value, column values sit in a row image).
//
// Ownership: a value belongs to exactly one owner and is freed with it.
// Threading: one thread at a time; even reads use the scratch fields.
// Failures: every refused conversion, out-of-range number and length overflow
// raises EBVXException 1011 through the three error reports; the value keeps
// its previous datum but is no longer NULL.
//
// The virtual operations are declared in their slot order.
class TBVXValue : public platform::TObject {
  public:
    uint32_t DataType = 0;
    int32_t SubType = 0;
    uint32_t Scale = 0;      // decimals a Decimal keeps (0..4)
    uint32_t Collation = 0;  // locale value for character data; 0 the byte collation
    // Keep returned buffers and texts alive until the next operation.
    std::string TextScratch1, TextScratch2, TextScratch3, TextScratch4;
    TBVXBytes BytesScratch1, BytesScratch2, BytesScratch3, BytesScratch4;

    // Create: kind 0.
    TBVXValue() = default;
    TBVXValue(const TBVXValue&) = delete;
    TBVXValue& operator=(const TBVXValue&) = delete;
    ~TBVXValue() override = default;

    // ---- virtual operations, in slot order ----
    // Error 1011 "An error occurred with the value <Text> (<reason>)".
    // IsSourceValue: the offence lies in an incoming value (Text is its text)
    // rather than in this value; subclasses with a name use it.
    [[noreturn]] virtual void RaiseTruncationError(const std::string& Text, bool IsSourceValue);
    [[noreturn]] virtual void RaiseRangeError(const std::string& Text, bool IsSourceValue);
    [[noreturn]] virtual void RaiseConversionError(const std::string& Text, bool IsSourceValue);
    virtual void SetDataType(uint32_t NewDataType);
    virtual void SetSubType(int32_t NewSubType);
    virtual void SetScale(uint32_t NewScale);
    virtual void SetCollation(uint32_t NewCollation);
    virtual bool IsNull() = 0;
    // Sets or clears the NULL state only; the datum is not touched.
    virtual void SetNullFlag(bool Flag) = 0;
    virtual int32_t GetDataSize() = 0;
    virtual void SetDataSize(int32_t Size) = 0;
    virtual int32_t GetLength() = 0;
    virtual void SetLength(int32_t NewLength) = 0;
    virtual TBVXMemoryStream* GetBlobStream() = 0;
    virtual void GetString(std::string& S) = 0;
    // The characters in place, valid until the next operation on the value.
    virtual const char* GetStringBuffer(int32_t& Length) = 0;
    virtual void GetBytes(TBVXBytes& B) = 0;
    virtual const uint8_t* GetBytesBuffer(int32_t& Length) = 0;
    // Raw reads and writes at the named width, whatever DataType says.
    virtual bool GetBoolean() = 0;
    virtual int16_t GetSmallInt() = 0;
    virtual int32_t GetInteger() = 0;
    virtual int64_t GetBigInt() = 0;
    virtual int64_t GetDecimal() = 0;
    virtual double GetFloat() = 0;
    virtual void SetString(const std::string& S) = 0;
    virtual void SetBytes(const TBVXBytes& B) = 0;
    // The large object becomes Count bytes, read from Source's position when
    // Source is given (Count 0 with a Source: the whole Source).
    virtual void SetBlobFromStream(TBVXStream* Source, int32_t Count) = 0;
    virtual void SetBoolean(bool B) = 0;
    virtual void SetSmallInt(int16_t N) = 0;
    virtual void SetInteger(int32_t N) = 0;
    virtual void SetBigInt(int64_t N) = 0;
    virtual void SetDecimal(int64_t N) = 0;
    virtual void SetFloat(double X) = 0;
    virtual int32_t GetMemorySize();
    // Stores the empty datum of the kind.
    virtual void ClearData();
    // Copies NULL state and datum, converting across kinds; never changes
    // this value's kind, subtype, length, scale or collation.
    virtual void Assign(TBVXValue& Source);
    // -1, 0 or 1, this value being the left operand. NULL sorts first. Text
    // compares under ACollation (not the value's own field); PartialLength > 0
    // compares at most that many characters. Numbers of different kinds
    // compare in the wider kind without losing a fraction; other mixed kinds
    // read Other in this value's kind (a refused conversion raises 1011).
    virtual int32_t Compare(TBVXValue& Other, int32_t PartialLength, bool IgnoreCase,
                            uint32_t ACollation);
    // The value image: a NULL marker byte, then the datum by kind.
    virtual void SaveToStream(TBVXMemoryStream& Stream);
    virtual void LoadFromStream(TBVXMemoryStream& Stream);

    // NULL semantics: making a value NULL clears its datum first.
    void SetNull(bool Flag);

    // ---- conversions (conversions.cpp) ----
    std::string GetAsString();
    TBVXBytes GetAsBytes();
    TBVXMemoryStream* GetAsBlobStream();
    bool GetAsBoolean();
    int16_t GetAsSmallInt();
    int32_t GetAsInteger();
    int64_t GetAsBigInt();
    int64_t GetAsDecimal();  // count of ten-thousandths
    double GetAsFloat();
    int32_t GetAsDate();               // day number
    int32_t GetAsTime();               // milliseconds of the day
    int64_t GetAsTimestamp();          // milliseconds
    double GetAsDateTime();            // platform date-time: days since 1899-12-30
    int32_t GetAsYearMonthInterval();  // months
    int64_t GetAsDayTimeInterval();    // milliseconds
    int32_t GetAsYearMonthIntervalIn(int32_t Qualifier);
    int64_t GetAsDayTimeIntervalIn(int32_t Qualifier);
    platform::Variant GetAsVariant();

    void SetAsString(const std::string& S);
    void SetAsBytes(const TBVXBytes& B);
    void SetAsBoolean(bool B);
    void SetAsSmallInt(int16_t N);
    void SetAsInteger(int32_t N);
    void SetAsBigInt(int64_t N);
    void SetAsDecimal(int64_t C);
    void SetAsFloat(double X);
    void SetAsDate(int32_t D);
    void SetAsTime(int32_t T);
    void SetAsTimestamp(int64_t TS);
    void SetAsDateTime(double DT);
    void SetAsYearMonthInterval(int32_t M);
    void SetAsDayTimeInterval(int64_t MS);
    void SetAsVariant(const platform::Variant& V);

    void AssignYearMonthInterval(int32_t Months, int32_t Qualifier);
    void AssignDayTimeInterval(int32_t Qualifier, int64_t Milliseconds);
    // Stores a non-NULL value of another kind (used by Assign).
    void AssignConverted(TBVXValue& Source);
    // A number stored into an interval by this value's qualifier.
    void SetYearMonthIntervalFromNumber(int64_t N);
    void SetDayTimeIntervalFromNumber(int64_t N);

    // Dataset record buffer exchange; true when not NULL. A nullptr Buffer in
    // SetFieldData makes the value NULL.
    bool GetFieldData(void* Buffer, bool NativeFormat);
    void SetFieldData(const void* Buffer, bool NativeFormat);

    // Kind tests shared by every operation that tells text from bytes.
    bool IsTextKind() const {
        return DataType == DATATYPE_CHAR || (DataType == DATATYPE_LOB && SubType == SUBTYPE_CLOB);
    }
    bool IsBytesKind() const {
        return DataType == DATATYPE_BYTE || (DataType == DATATYPE_LOB && SubType != SUBTYPE_CLOB);
    }
    bool IsBlob() const { return DataType == DATATYPE_LOB && SubType != SUBTYPE_CLOB; }

  protected:
    // Raises 1011 with the kind word and name that a subclass gives.
    [[noreturn]] void RaiseValueError(const std::string& KindWord, const std::string& Text,
                                      const std::string& Reason);
    // The reason text of a range error for this value's kind.
    std::string RangeErrorReason();
};

// The whole number of a SMALLINT, INTEGER or BIGINT value (read as BIGINT
// for any other kind).
int64_t RawInteger(TBVXValue& V);

// TBVXContainedValue: a value that owns its datum in the memory stream Data,
// from offset 0 (layout by kind: VarChar and VarByte an int32 length then the
// characters or bytes; Char, Byte and GUID exactly Length characters or
// bytes; a large object its content; the other kinds their raw datum). A
// fixed-width kind keeps its datum in an inline buffer lent to Data, so
// storing, reading and comparing it never allocates.
// Starts NULL, kind 0. Failures: truncation of an enforced VarChar or VarByte
// raises 1011 and keeps the previous datum.
class TBVXContainedValue : public TBVXValue {
  public:
    bool NullFlag = true;
    bool LengthEnforced = false;  // EnforcesLength, taken by the constructor
    int32_t FLength = 0;          // declared length (text, bytes, large object)
    bool RaiseOnTruncation = true;
    TBVXMemoryStream Data;

    TBVXContainedValue();
    ~TBVXContainedValue() override;

    void SetDataType(uint32_t NewDataType) override;
    void SetSubType(int32_t NewSubType) override;
    void SetScale(uint32_t NewScale) override;
    void SetCollation(uint32_t NewCollation) override;
    bool IsNull() override;
    void SetNullFlag(bool Flag) override;
    int32_t GetDataSize() override;
    void SetDataSize(int32_t Size) override;
    int32_t GetLength() override;
    void SetLength(int32_t NewLength) override;
    TBVXMemoryStream* GetBlobStream() override;
    void GetString(std::string& S) override;
    const char* GetStringBuffer(int32_t& Length) override;
    void GetBytes(TBVXBytes& B) override;
    const uint8_t* GetBytesBuffer(int32_t& Length) override;
    bool GetBoolean() override;
    int16_t GetSmallInt() override;
    int32_t GetInteger() override;
    int64_t GetBigInt() override;
    int64_t GetDecimal() override;
    double GetFloat() override;
    void SetString(const std::string& S) override;
    void SetBytes(const TBVXBytes& B) override;
    void SetBlobFromStream(TBVXStream* Source, int32_t Count) override;
    void SetBoolean(bool B) override;
    void SetSmallInt(int16_t N) override;
    void SetInteger(int32_t N) override;
    void SetBigInt(int64_t N) override;
    void SetDecimal(int64_t N) override;
    void SetFloat(double X) override;
    int32_t GetMemorySize() override;

    // ---- added virtual operation ----
    // Whether declared lengths of VarChar and VarByte are enforced; false here.
    virtual bool EnforcesLength();

  protected:
    // For subclasses whose EnforcesLength differs: the constructor cannot ask
    // a virtual, so they pass the answer here.
    explicit TBVXContainedValue(bool AEnforcesLength);

  private:
    // Gives Data exactly Size bytes, keeping the leading bytes; sizes up to
    // 8 of a fixed-width kind use the inline buffer.
    void ResizeData(int32_t Size);
    // Common tail of SetDataType and SetSubType (length and storage size).
    void ApplyStorage(int32_t OldLength, int32_t NewSize);
    void ReadRaw(void* Dest, int32_t Width);
    void WriteRaw(const void* Source, int32_t Width);

    alignas(8) uint8_t FInline[8] = {};
};

// TBVXReferenceValue: a value that stands for the value GetReferencedValue
// names at each call; the NULL state, sizes, lengths, blob stream and raw
// reads and writes forward to it. Its kind fields are its own (the owner
// sets them like the referenced value's).
class TBVXReferenceValue : public TBVXValue {
  public:
    bool IsNull() override;
    void SetNullFlag(bool Flag) override;
    int32_t GetDataSize() override;
    void SetDataSize(int32_t Size) override;
    int32_t GetLength() override;
    void SetLength(int32_t NewLength) override;
    TBVXMemoryStream* GetBlobStream() override;
    void GetString(std::string& S) override;
    const char* GetStringBuffer(int32_t& Length) override;
    void GetBytes(TBVXBytes& B) override;
    const uint8_t* GetBytesBuffer(int32_t& Length) override;
    bool GetBoolean() override;
    int16_t GetSmallInt() override;
    int32_t GetInteger() override;
    int64_t GetBigInt() override;
    int64_t GetDecimal() override;
    double GetFloat() override;
    void SetString(const std::string& S) override;
    void SetBytes(const TBVXBytes& B) override;
    void SetBlobFromStream(TBVXStream* Source, int32_t Count) override;
    void SetBoolean(bool B) override;
    void SetSmallInt(int16_t N) override;
    void SetInteger(int32_t N) override;
    void SetBigInt(int64_t N) override;
    void SetDecimal(int64_t N) override;
    void SetFloat(double X) override;

    // ---- added virtual operation ----
    // The value this one stands for; never nullptr while the value is used.
    virtual TBVXValue* GetReferencedValue() = 0;
};

}  // namespace dbengine
