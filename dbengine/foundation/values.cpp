// Typed values: NULL handling, error reports, assignment, comparison and the
// stream image of the abstract value, and the contained and reference values.
#include "dbengine/foundation/values.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "dbengine/catalog/datatypes.h"
#include "dbengine/eval/numeric.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

// Implements the abstract typed value over a small set of primitives (null flag, typed getters and
// setters, buffers), a value that keeps its datum in its own memory stream, and a value that
// forwards the primitives to another one. Assigning, comparing and streaming settle NULL first,
// then switch on DataType and reach the datum through the primitives, so the same code serves both
// kinds of storage. In a contained value DataType, SubType and FLength decide the layout of Data,
// so they have to be set before a datum is written. Changing them resizes the bytes but does not
// convert them.
static_assert(std::endian::native == std::endian::little,
              "values keep their data little-endian and copy it as it lies in memory");

namespace {

// A non-null address for empty buffers.
const char kEmptyText[1] = {0};

// Compares instead of subtracting, since the difference of two distant int64 values could
// overflow.
int32_t Sign(int64_t A, int64_t B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}

// The same three-way result for operands that int64 parameters would narrow: the __int128 counts,
// double and long double.
template <class T>
int32_t SignOf(T A, T B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}

// Relies on the numeric order of the DATATYPE constants: a kind numbered between these two counts
// as fixed width, and ResizeData may then keep it in the inline buffer.
bool IsFixedWidthKind(uint32_t DataType) {
    return DataType >= DATATYPE_BOOLEAN && DataType <= DATATYPE_DAYTIME;
}

// Numbers compare among themselves in the wider kind: integers < Decimal < Float.
int32_t NumericRank(uint32_t DataType) {
    // The rank -1 marks a kind that is not a number. Compare checks both ranks before it calls
    // CompareNumbers, which therefore sees only 0, 1 and 2.
    switch (DataType) {
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER:
        case DATATYPE_BIGINT:
            return 0;
        case DATATYPE_DECIMAL:
            return 1;
        case DATATYPE_FLOAT:
            return 2;
        default:
            return -1;
    }
}

// Compares two numbers of different numeric kinds without losing a fraction.
int32_t CompareNumbers(TBVXValue& A, TBVXValue& B) {
    const int32_t ra = NumericRank(A.DataType);
    const int32_t rb = NumericRank(B.DataType);
    const int32_t wider = std::max(ra, rb);
    if (wider == 0) return Sign(RawInteger(A), RawInteger(B));
    // Scaling the integer up keeps the Decimal's fraction: 3 against 2.5 becomes 30000 against
    // 25000, so 3 is greater. The product needs 128 bits, as a large BIGINT times 10000 does not
    // fit in 64.
    if (wider == 1) {
        // One integer and one Decimal: compare counts of ten-thousandths.
        const __int128 a = ra == 1 ? static_cast<__int128>(A.GetDecimal())
                                   : static_cast<__int128>(RawInteger(A)) * 10000;
        const __int128 b = rb == 1 ? static_cast<__int128>(B.GetDecimal())
                                   : static_cast<__int128>(RawInteger(B)) * 10000;
        return SignOf(a, b);
    }
    // A Float on one side. Integers are exact in long double; a Decimal is
    // taken as its value, as the Float conversion reads it.
    auto asFloat = [](TBVXValue& V, int32_t rank) -> long double {
        if (rank == 2) return V.GetFloat();
        // The division is done in double before widening, so Decimal 0.1, stored as 1000, gives
        // the same double as the Float 0.1 and the two compare equal. A long double quotient would
        // keep extra digits and differ.
        if (rank == 1) return static_cast<double>(V.GetDecimal()) / 10000.0;
        return static_cast<long double>(RawInteger(V));
    };
    return SignOf(asFloat(A, ra), asFloat(B, rb));
}

}  // namespace

// Widens through the getter that matches the stored width. This matters because a contained value
// answers 0 when asked for more bytes than it holds. Kinds other than the two named are read as
// BIGINT, so callers pass integer kinds only.
int64_t RawInteger(TBVXValue& V) {
    switch (V.DataType) {
        case DATATYPE_SMALLINT:
            return V.GetSmallInt();
        case DATATYPE_INTEGER:
            return V.GetInteger();
        default:
            return V.GetBigInt();
    }
}

// ---------------------------------------------------------------------------
// TBVXValue

void TBVXValue::RaiseValueError(const std::string& KindWord, const std::string& Text,
                                const std::string& Reason) {
    // A long incoming text would fill the message: its start, marked as cut,
    // names it well enough.
    constexpr size_t kShownCharacters = 100;
    // A text of exactly 100 bytes is shown whole; one of 101 shows its first 100 and the dots.
    if (Text.size() > kShownCharacters)
        RaiseError(TBVXErrorMessage::ValueError,
                   {KindWord, Text.substr(0, kShownCharacters) + "...", Reason});
    RaiseError(TBVXErrorMessage::ValueError, {KindWord, Text, Reason});
}

std::string TBVXValue::RangeErrorReason() {
    return FormatText("The value is out of the range of permissible values for the %s type",
                      {GetDataTypeName(static_cast<int32_t>(DataType), SubType)});
}

// The source flag is ignored in these three reports: the wording is the same whichever side the
// value was on.
void TBVXValue::RaiseTruncationError(const std::string& Text, bool /*IsSourceValue*/) {
    RaiseValueError("value", Text, "The value would result in truncation");
}

void TBVXValue::RaiseRangeError(const std::string& Text, bool /*IsSourceValue*/) {
    RaiseValueError("value", Text, RangeErrorReason());
}

void TBVXValue::RaiseConversionError(const std::string& Text, bool /*IsSourceValue*/) {
    RaiseValueError("value", Text, "A conversion error occurred");
}

// The base setters store the attribute as given. TBVXContainedValue resolves it through the
// catalog functions first and, for type and subtype, fits its storage to the result.
void TBVXValue::SetDataType(uint32_t NewDataType) {
    DataType = NewDataType;
}

void TBVXValue::SetSubType(int32_t NewSubType) {
    SubType = NewSubType;
}

void TBVXValue::SetScale(uint32_t NewScale) {
    Scale = NewScale;
}

void TBVXValue::SetCollation(uint32_t NewCollation) {
    Collation = NewCollation;
}

int32_t TBVXValue::GetMemorySize() {
    return static_cast<int32_t>(sizeof(TBVXValue) + TextScratch1.size() + TextScratch2.size());
}

// Writes the empty or zero datum of the kind through the setters, so it reaches wherever the data
// is stored. The null flag is left to the caller. A kind not listed keeps its data.
void TBVXValue::ClearData() {
    switch (DataType) {
        case DATATYPE_CHAR:
            SetString(std::string());
            break;
        case DATATYPE_BYTE:
            SetBytes(TBVXBytes());
            break;
        case DATATYPE_LOB:
            if (IsTextKind())
                SetString(std::string());
            else
                SetBytes(TBVXBytes());
            break;
        case DATATYPE_BOOLEAN:
            SetBoolean(false);
            break;
        case DATATYPE_SMALLINT:
            SetSmallInt(0);
            break;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            SetInteger(0);
            break;
        case DATATYPE_BIGINT:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
            SetBigInt(0);
            break;
        case DATATYPE_FLOAT:
            SetFloat(0.0);
            break;
        case DATATYPE_DECIMAL:
            SetDecimal(0);
            break;
        default:
            break;
    }
}

// Going to NULL also clears the datum, so old contents do not reappear when the flag is later
// lifted. Going from NULL to not NULL changes only the flag; the caller then stores a datum. The
// flag is written last, so it ends as asked whatever the clearing did.
void TBVXValue::SetNull(bool Flag) {
    if (Flag == IsNull()) return;
    if (Flag) ClearData();
    SetNullFlag(Flag);
}

namespace {

// The value a chain of references ends at (Value itself when it refers to
// nothing).
TBVXValue* StoredTarget(TBVXValue* Value) {
    // The limit of 16 steps ends a walk through references that form a ring. A reference to
    // nothing or to itself is returned as its own target.
    for (int32_t Depth = 0; Depth < 16; ++Depth) {
        auto* Reference = dynamic_cast<TBVXReferenceValue*>(Value);
        if (!Reference) return Value;
        TBVXValue* Next = Reference->GetReferencedValue();
        if (!Next || Next == Value) return Value;
        Value = Next;
    }
    return Value;
}

}  // namespace

// The null state is copied first, and a NULL source needs nothing more. This value keeps its own
// type, length and scale: the setters fit the incoming datum to them.
void TBVXValue::Assign(TBVXValue& Source) {
    SetNull(Source.IsNull());
    if (IsNull()) return;
    if (DataType != Source.DataType) {
        AssignConverted(Source);
        return;
    }
    switch (DataType) {
        // The text goes through a scratch member, not straight from the source's buffer, so a
        // resize in SetString cannot pull the text away when both sides share storage. Reusing the
        // member also spares an allocation for each assignment.
        case DATATYPE_CHAR:
            Source.GetString(TextScratch3);
            SetString(TextScratch3);
            break;
        case DATATYPE_BYTE:
            Source.GetBytes(BytesScratch3);
            SetBytes(BytesScratch3);
            break;
        case DATATYPE_LOB:
            if (IsTextKind()) {
                Source.GetString(TextScratch3);
                SetString(TextScratch3);
            } else {
                // The value is replaced whole: a stored one is not read first
                // (the value given itself keeps what it holds).
                SetNullFlag(false);
                // Compares the ends of both reference chains, because a reference and the value
                // behind it are different objects over one stream. Without the test, that stream
                // would be resized and then read as its own source.
                if (StoredTarget(this) == StoredTarget(&Source)) break;
                TBVXMemoryStream* source = Source.GetBlobStream();
                // Rewinds the source so that the whole object is copied, wherever an earlier
                // reader left the position. A source without a stream gives a LOB that is empty
                // but not NULL.
                if (source) source->SetPosition(0);
                SetBlobFromStream(source, source ? static_cast<int32_t>(source->Size()) : 0);
            }
            break;
        case DATATYPE_BOOLEAN:
            SetBoolean(Source.GetBoolean());
            break;
        case DATATYPE_SMALLINT:
            SetSmallInt(Source.GetSmallInt());
            break;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            SetInteger(Source.GetInteger());
            break;
        case DATATYPE_BIGINT:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
            SetBigInt(Source.GetBigInt());
            break;
        case DATATYPE_FLOAT:
            SetFloat(Source.GetFloat());
            break;
        case DATATYPE_DECIMAL:
            // A Decimal is a count of ten-thousandths at any scale, and SetDecimal stores the
            // count unchanged, so this value's scale has to be applied here.
            SetDecimal(RoundDecimalValue(static_cast<int32_t>(Scale), Source.GetDecimal()));
            break;
        default:
            break;
    }
}

// The result is the sign of this value against Other. When the kinds differ and are not both
// numeric, Other is converted to this value's kind, so the left side picks the rules.
int32_t TBVXValue::Compare(TBVXValue& Other, int32_t PartialLength, bool IgnoreCase,
                           uint32_t ACollation) {
    const bool thisNull = IsNull();
    const bool otherNull = Other.IsNull();
    // Two NULLs are equal, and a NULL sorts before any datum. Returning here means the code below
    // reads only values that are not NULL.
    if (thisNull || otherNull) return thisNull == otherNull ? 0 : (thisNull ? -1 : 1);

    if (DataType != Other.DataType) {
        // Number pairs leave before the conversions below: INTEGER 2 against Decimal 2.5 would
        // otherwise compare with a whole number made from 2.5.
        if (NumericRank(DataType) >= 0 && NumericRank(Other.DataType) >= 0)
            return CompareNumbers(*this, Other);
        switch (DataType) {
            case DATATYPE_CHAR:
            case DATATYPE_LOB:
                // A LOB that is not text falls through to the byte comparison, where collation,
                // partial length and case play no part.
                if (IsTextKind()) {
                    const std::string other = Other.GetAsString();
                    int32_t len = 0;
                    const char* p = GetStringBuffer(len);
                    return CompareCollatedChars(ACollation, p, len, other.data(),
                                                static_cast<int32_t>(other.size()), PartialLength,
                                                IgnoreCase);
                }
                [[fallthrough]];
            case DATATYPE_BYTE: {
                const TBVXBytes other = Other.GetAsBytes();
                int32_t len = 0;
                const uint8_t* p = GetBytesBuffer(len);
                return CompareByteBuffers(p, len, other.data(), static_cast<int32_t>(other.size()));
            }
            // False sorts before true.
            case DATATYPE_BOOLEAN: {
                const bool a = GetBoolean();
                const bool b = Other.GetAsBoolean();
                return a == b ? 0 : (!a && b ? -1 : 1);
            }
            // Numeric partners were handled above, so in the integer, Float and Decimal cases
            // Other is of a non-numeric kind, such as text, and is converted.
            case DATATYPE_SMALLINT:
            case DATATYPE_INTEGER:
            case DATATYPE_BIGINT:
                return Sign(RawInteger(*this), Other.GetAsBigInt());
            case DATATYPE_FLOAT:
                return SignOf(GetFloat(), Other.GetAsFloat());
            case DATATYPE_DECIMAL:
                return Sign(GetDecimal(), Other.GetAsDecimal());
            case DATATYPE_DATE:
                return Sign(GetInteger(), Other.GetAsDate());
            case DATATYPE_TIME:
                return Sign(GetInteger(), Other.GetAsTime());
            case DATATYPE_TIMESTAMP:
                return Sign(GetBigInt(), Other.GetAsTimestamp());
            // Intervals are converted under this value's SubType, so both counts are read as the
            // same sort of interval.
            case DATATYPE_YEARMONTH:
                return Sign(GetInteger(), Other.GetAsYearMonthIntervalIn(SubType));
            case DATATYPE_DAYTIME:
                return Sign(GetBigInt(), Other.GetAsDayTimeIntervalIn(SubType));
            default:
                return 0;
        }
    }

    // With equal kinds nothing is converted. SubType is not looked at beyond the text test, so a
    // fixed and a variable Char compare through their buffers and current lengths.
    switch (DataType) {
        case DATATYPE_CHAR:
        case DATATYPE_LOB:
            if (IsTextKind()) {
                int32_t len1 = 0, len2 = 0;
                const char* p1 = GetStringBuffer(len1);
                const char* p2 = Other.GetStringBuffer(len2);
                return CompareCollatedChars(ACollation, p1, len1, p2, len2, PartialLength,
                                            IgnoreCase);
            }
            [[fallthrough]];
        case DATATYPE_BYTE: {
            int32_t len1 = 0, len2 = 0;
            const uint8_t* p1 = GetBytesBuffer(len1);
            const uint8_t* p2 = Other.GetBytesBuffer(len2);
            return CompareByteBuffers(p1, len1, p2, len2);
        }
        case DATATYPE_BOOLEAN: {
            const bool a = GetBoolean();
            const bool b = Other.GetBoolean();
            return a == b ? 0 : (!a && b ? -1 : 1);
        }
        case DATATYPE_SMALLINT:
            return Sign(GetSmallInt(), Other.GetSmallInt());
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            return Sign(GetInteger(), Other.GetInteger());
        case DATATYPE_BIGINT:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
            return Sign(GetBigInt(), Other.GetBigInt());
        case DATATYPE_FLOAT:
            return SignOf(GetFloat(), Other.GetFloat());
        case DATATYPE_DECIMAL:
            // The counts compare directly even when the scales differ, because scale does not
            // change the unit: 1.5 is 15000 at any scale.
            return Sign(GetDecimal(), Other.GetDecimal());
        default:
            return 0;
    }
}

// The image is a marker byte, 1 for NULL and 0 otherwise, then the datum; text, bytes and LOBs put
// an int32 length before it. A VarChar holding abc takes 1 + 4 + 3 = 8 bytes. The kind is not
// written, so the reader must already have the same DataType.
void TBVXValue::SaveToStream(TBVXMemoryStream& Stream) {
    if (IsNull()) {
        Stream.WriteByte(1);
        return;
    }
    Stream.WriteByte(0);
    switch (DataType) {
        case DATATYPE_CHAR: {
            int32_t len = 0;
            const char* p = GetStringBuffer(len);
            Stream.WriteInteger(len);
            if (len > 0) Stream.Write(p, len);
            break;
        }
        case DATATYPE_BYTE: {
            int32_t len = 0;
            const uint8_t* p = GetBytesBuffer(len);
            Stream.WriteInteger(len);
            if (len > 0) Stream.Write(p, len);
            break;
        }
        case DATATYPE_LOB: {
            // The LOB is written from its memory, not read as a stream, so its current position
            // neither matters nor moves. No stream is written as length 0.
            TBVXMemoryStream* blob = GetBlobStream();
            const int32_t len = blob ? blob->Size() : 0;
            Stream.WriteInteger(len);
            if (len > 0) Stream.Write(blob->Memory, len);
            break;
        }
        case DATATYPE_BOOLEAN:
            Stream.WriteBoolean(GetBoolean());
            break;
        case DATATYPE_SMALLINT:
            Stream.WriteSmallInt(GetSmallInt());
            break;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            Stream.WriteInteger(GetInteger());
            break;
        case DATATYPE_BIGINT:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
            Stream.WriteInt64(GetBigInt());
            break;
        case DATATYPE_FLOAT:
            Stream.WriteFloat(GetFloat());
            break;
        case DATATYPE_DECIMAL:
            Stream.WriteInt64(GetDecimal());
            break;
        default:
            break;
    }
}

// Mirrors SaveToStream, and any nonzero marker counts as NULL. DataType must be set beforehand, as
// it alone tells how many bytes to take; a wrong one would also misplace the reads of whatever
// follows in the stream.
void TBVXValue::LoadFromStream(TBVXMemoryStream& Stream) {
    SetNull(Stream.ReadByte() != 0);
    if (IsNull()) return;
    switch (DataType) {
        // The loaded text passes through SetString, so this value's own length rules apply to it:
        // a longer text may be cut or raise a truncation error.
        case DATATYPE_CHAR:
            Stream.ReadString(TextScratch3);
            SetString(TextScratch3);
            break;
        case DATATYPE_BYTE:
            Stream.ReadByteArray(BytesScratch3);
            SetBytes(BytesScratch3);
            break;
        case DATATYPE_LOB: {
            // A size beyond what the image holds is cut to it: an image that
            // ends early reads short, never a huge zero-filled object.
            const int32_t stated = Stream.ReadInteger();
            // With 20 bytes left, a stated size of 1000 becomes 20, and a negative one becomes 0.
            const int32_t size = std::clamp(stated, 0, std::max(Stream.Remaining(), 0));
            if (size > 0)
                SetBlobFromStream(&Stream, size);
            else
                SetBlobFromStream(nullptr, 0);
            break;
        }
        case DATATYPE_BOOLEAN:
            SetBoolean(Stream.ReadBoolean());
            break;
        case DATATYPE_SMALLINT:
            SetSmallInt(Stream.ReadSmallInt());
            break;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            SetInteger(Stream.ReadInteger());
            break;
        case DATATYPE_BIGINT:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
            SetBigInt(Stream.ReadInt64());
            break;
        case DATATYPE_FLOAT:
            SetFloat(Stream.ReadFloat());
            break;
        case DATATYPE_DECIMAL:
            // Rounded as in Assign, since the image may come from a value with a different scale.
            SetDecimal(RoundDecimalValue(static_cast<int32_t>(Scale), Stream.ReadInt64()));
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// TBVXContainedValue

TBVXContainedValue::TBVXContainedValue() : TBVXContainedValue(false) {}

// With enforcement off, variable text and bytes are stored at whatever length they arrive, even
// beyond FLength.
TBVXContainedValue::TBVXContainedValue(bool AEnforcesLength) : LengthEnforced(AEnforcesLength) {}

TBVXContainedValue::~TBVXContainedValue() = default;

bool TBVXContainedValue::EnforcesLength() {
    return false;
}

// Data is in one of two states: attached to FInline, for small fixed-width kinds, or owning its
// block. OwnsMemory tells which. On every path the first min(old, Size) bytes survive and bytes
// gained by growing are zero; the getters and SetLength build on that.
void TBVXContainedValue::ResizeData(int32_t Size) {
    const int32_t old = Data.Size();
    if (Size <= static_cast<int32_t>(sizeof(FInline)) && IsFixedWidthKind(DataType)) {
        // Moving inline: the bytes are copied out before AttachMemory makes Data point to FInline.
        if (Data.OwnsMemory) {
            std::memset(FInline, 0, sizeof(FInline));
            if (old > 0) std::memcpy(FInline, Data.Memory, std::min(old, Size));
        } else if (Size > old) {
            // The kept bytes already lie in place. Only the added tail is cleared, since an
            // earlier, larger datum may have left bytes there.
            std::memset(FInline + old, 0, static_cast<size_t>(Size - old));
        }
        Data.AttachMemory(FInline, sizeof(FInline), Size);
        return;
    }
    // Moving from the inline buffer to an owned block: the bytes are set aside before detaching
    // and laid into the new block after it is zeroed. Growing a 4-byte integer to 14 bytes keeps
    // bytes 0 to 3 and leaves 4 to 13 zero.
    if (!Data.OwnsMemory) {
        uint8_t keep[sizeof(FInline)];
        std::memcpy(keep, FInline, sizeof(keep));
        Data.DetachMemory();
        Data.SetSize(Size);
        if (Size > 0) {
            std::memset(Data.Memory, 0, static_cast<size_t>(Size));
            std::memcpy(Data.Memory, keep, static_cast<size_t>(std::min(old, Size)));
        }
        return;
    }
    Data.SetSize(Size);
    if (Size > old) std::memset(Data.Memory + old, 0, static_cast<size_t>(Size - old));
}

// A datum shorter than the width asked for reads as zero, so a value never written gives 0 or
// false and no byte outside Data is touched.
void TBVXContainedValue::ReadRaw(void* Dest, int32_t Width) {
    if (Data.Size() >= Width)
        std::memcpy(Dest, Data.Memory, static_cast<size_t>(Width));
    else
        std::memset(Dest, 0, static_cast<size_t>(Width));
}

// Grows Data when needed but never shrinks it. The null flag is not changed, so a caller storing
// into a NULL value must also lift the flag.
void TBVXContainedValue::WriteRaw(const void* Source, int32_t Width) {
    if (Data.Size() < Width) ResizeData(Width);
    std::memcpy(Data.Memory, Source, static_cast<size_t>(Width));
}

namespace {

// These kinds start with a 4-byte length inside Data. A LOB does not belong here: its length is
// the size of Data itself.
bool IsVariableLength(uint32_t DataType, int32_t SubType) {
    return (DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE) && SubType == SUBTYPE_VARIABLE;
}

// The current length of a VarChar or VarByte: its prefix, kept within what
// Data holds so that stale bytes are never read beyond the buffer.
int32_t VariableLength(const TBVXMemoryStream& Data) {
    if (Data.Size() < 4) return 0;
    int32_t n;
    std::memcpy(&n, Data.Memory, 4);
    // A prefix of 50 in a Data of 24 bytes gives 20.
    return std::clamp(n, 0, Data.Size() - 4);
}

}  // namespace

// NewSize comes without the length prefix, which is added here. DataType and SubType must already
// hold their new values, because both GetLength and the prefix test depend on them. When the
// length differs, SetLength works out the size itself.
void TBVXContainedValue::ApplyStorage(int32_t NewLength, int32_t NewSize) {
    if (GetLength() == NewLength) {
        if (IsVariableLength(DataType, SubType)) NewSize += 4;
        if (Data.Size() != NewSize) ResizeData(NewSize);
    } else {
        SetLength(NewLength);
    }
}

// The current attributes go in as locals, the catalog function adjusts them together, and they are
// stored before the storage is fitted. Bytes already in Data are kept as they are, not converted
// to the new kind.
void TBVXContainedValue::SetDataType(uint32_t NewDataType) {
    if (NewDataType == DataType) return;
    int32_t type = static_cast<int32_t>(DataType), sub = SubType, len = FLength,
            size = GetDataSize(), scale = static_cast<int32_t>(Scale),
            coll = static_cast<int32_t>(Collation);
    ApplyDataType(static_cast<int32_t>(NewDataType), type, sub, len, size, scale, coll);
    DataType = static_cast<uint32_t>(type);
    SubType = sub;
    FLength = len;
    Scale = static_cast<uint32_t>(scale);
    Collation = static_cast<uint32_t>(coll);
    ApplyStorage(len, size);
}

// The subtype decides whether Data has a length prefix, so a change can alter the size by those 4
// bytes even when the length stays the same.
void TBVXContainedValue::SetSubType(int32_t NewSubType) {
    if (NewSubType == SubType) return;
    int32_t sub = SubType, len = FLength, size = GetDataSize(), scale = static_cast<int32_t>(Scale),
            coll = static_cast<int32_t>(Collation);
    ApplyDataSubType(static_cast<int32_t>(DataType), NewSubType, sub, coll, scale, size, len);
    if (sub == SubType) return;  // not valid for the kind
    SubType = sub;
    FLength = len;
    Collation = static_cast<uint32_t>(coll);
    ApplyStorage(len, size);
}

// Only the attribute changes. A Decimal already stored keeps its digits until the next Assign or
// LoadFromStream rounds it.
void TBVXContainedValue::SetScale(uint32_t NewScale) {
    if (NewScale == Scale) return;
    int32_t scale = static_cast<int32_t>(Scale);
    ApplyDataScale(static_cast<int32_t>(DataType), static_cast<int32_t>(NewScale), scale);
    Scale = static_cast<uint32_t>(scale);
}

void TBVXContainedValue::SetCollation(uint32_t NewCollation) {
    if (NewCollation == Collation) return;
    int32_t coll = static_cast<int32_t>(Collation);
    ApplyCollation(static_cast<int32_t>(DataType), SubType, static_cast<int32_t>(NewCollation),
                   coll);
    Collation = static_cast<uint32_t>(coll);
}

bool TBVXContainedValue::IsNull() {
    return NullFlag;
}

// Touches the flag alone; SetNull is the call that also clears the datum.
void TBVXContainedValue::SetNullFlag(bool Flag) {
    NullFlag = Flag;
}

int32_t TBVXContainedValue::GetDataSize() {
    return Data.Size();
}

void TBVXContainedValue::SetDataSize(int32_t Size) {
    if (Size != Data.Size()) ResizeData(Size);
}

int32_t TBVXContainedValue::GetLength() {
    switch (DataType) {
        case DATATYPE_CHAR:
        case DATATYPE_BYTE:
            // For variable kinds this is the length in use, read from the prefix; FLength remains
            // the declared limit.
            return SubType == SUBTYPE_VARIABLE ? VariableLength(Data) : FLength;
        case DATATYPE_LOB:
            return Data.Size();
        default:
            return 0;
    }
}

void TBVXContainedValue::SetLength(int32_t NewLength) {
    int32_t size = Data.Size(), len = FLength;
    ApplyDataLength(static_cast<int32_t>(DataType), SubType, NewLength, false, size, len);
    FLength = len;
    // Kinds without a length keep their storage as it is. For the others Data is resized, but the
    // prefix is not rewritten: it is among the kept bytes, or zero in a fresh buffer, so making
    // room does not lengthen the text.
    if (DataType != DATATYPE_CHAR && DataType != DATATYPE_BYTE && DataType != DATATYPE_LOB) return;
    if (IsVariableLength(DataType, SubType)) size = AddLengthPrefix(size, 4);
    if (size != Data.Size()) ResizeData(size);
}

// Hands out the value's own stream, not a copy: writing to it changes the value, and it lives only
// as long as the value.
TBVXMemoryStream* TBVXContainedValue::GetBlobStream() {
    return &Data;
}

// Returns a pointer into Data, valid until the next write or resize and not terminated by a zero,
// so callers must use Length. A kind without text gives nullptr, while an empty text gives a real
// address with length 0.
const char* TBVXContainedValue::GetStringBuffer(int32_t& Length) {
    Length = 0;
    if (DataType != DATATYPE_CHAR && DataType != DATATYPE_LOB) return nullptr;
    if (Data.Size() == 0) return kEmptyText;
    const char* p = reinterpret_cast<const char*>(Data.Memory);
    if (DataType == DATATYPE_LOB) {
        Length = Data.Size();
    } else if (SubType == SUBTYPE_VARIABLE) {
        Length = VariableLength(Data);
        // Steps over the prefix only when it is there in full; with fewer than 4 bytes the length
        // is already 0.
        p += Data.Size() >= 4 ? 4 : 0;
    } else {
        // The declared length is held to what Data contains, as the storage may be smaller than
        // FLength.
        Length = std::clamp(FLength, 0, Data.Size());
    }
    return p;
}

const uint8_t* TBVXContainedValue::GetBytesBuffer(int32_t& Length) {
    Length = 0;
    if (DataType != DATATYPE_BYTE && DataType != DATATYPE_LOB) return nullptr;
    // A non-null address lets GetBytes form the empty range from p to p + 0.
    if (Data.Size() == 0) return reinterpret_cast<const uint8_t*>(kEmptyText);
    const uint8_t* p = Data.Memory;
    if (DataType == DATATYPE_LOB) {
        Length = Data.Size();
    } else if (SubType == SUBTYPE_VARIABLE) {
        Length = VariableLength(Data);
        p += Data.Size() >= 4 ? 4 : 0;
    } else {
        Length = std::clamp(FLength, 0, Data.Size());
    }
    return p;
}

// A kind without text leaves S as the caller passed it; it is not emptied.
void TBVXContainedValue::GetString(std::string& S) {
    if (DataType != DATATYPE_CHAR && DataType != DATATYPE_LOB) return;
    int32_t len = 0;
    const char* p = GetStringBuffer(len);
    S.assign(p, static_cast<size_t>(len));
}

void TBVXContainedValue::GetBytes(TBVXBytes& B) {
    if (DataType != DATATYPE_BYTE && DataType != DATATYPE_LOB) return;
    int32_t len = 0;
    const uint8_t* p = GetBytesBuffer(len);
    B.assign(p, p + len);
}

bool TBVXContainedValue::GetBoolean() {
    uint8_t b;
    ReadRaw(&b, 1);
    return b != 0;
}

int16_t TBVXContainedValue::GetSmallInt() {
    int16_t n;
    ReadRaw(&n, 2);
    return n;
}

int32_t TBVXContainedValue::GetInteger() {
    int32_t n;
    ReadRaw(&n, 4);
    return n;
}

int64_t TBVXContainedValue::GetBigInt() {
    int64_t n;
    ReadRaw(&n, 8);
    return n;
}

// The count of ten-thousandths: 1.25 is held as 12500 in the same 8 bytes a BIGINT would use.
int64_t TBVXContainedValue::GetDecimal() {
    int64_t n;
    ReadRaw(&n, 8);
    return n;
}

double TBVXContainedValue::GetFloat() {
    double x;
    ReadRaw(&x, 8);
    return x;
}

// Three layouts: fixed Char fills FLength bytes, VarChar has a 4-byte prefix before the text, and
// a LOB is the bare text. As with the other setters, the null flag stays as it was.
void TBVXContainedValue::SetString(const std::string& S) {
    const int32_t len = static_cast<int32_t>(S.size());
    if (DataType == DATATYPE_CHAR) {
        if (SubType != SUBTYPE_VARIABLE) {
            // Char and GUID: exactly the declared length, cut or blank-filled.
            if (FLength <= 0) return;
            if (Data.Size() < FLength) ResizeData(FLength);
            // With FLength 5, abc is stored with two blanks after it and abcdefg as abcde. The cut
            // raises no error here, whatever RaiseOnTruncation says.
            const int32_t n = std::min(len, FLength);
            std::memcpy(Data.Memory, S.data(), static_cast<size_t>(n));
            std::memset(Data.Memory + n, ' ', static_cast<size_t>(FLength - n));
            return;
        }
        int32_t n = len;
        if (LengthEnforced) {
            // Trailing blanks do not count as lost data. With FLength 3, abc followed by blanks is
            // quietly stored as abc, while abcd raises an error if RaiseOnTruncation is set and is
            // cut to abc if not.
            if (RaiseOnTruncation && FLength > 0 && TextLengthNoTrailingBlanks(S) > FLength)
                RaiseTruncationError(S, true);
            if (FLength > 0) n = std::min(FLength, len);
        }
        // The buffer only grows. A shorter text leaves old bytes behind it, which the new prefix
        // keeps out of reach of the getters.
        if (Data.Size() < n + 4) ResizeData(n + 4);
        std::memcpy(Data.Memory, &n, 4);
        if (n > 0) std::memcpy(Data.Memory + 4, S.data(), static_cast<size_t>(n));
        return;
    }
    if (DataType == DATATYPE_LOB) {
        // Sized exactly, growing or shrinking, because a LOB has no prefix and its size is its
        // length.
        ResizeData(len);
        if (len > 0) std::memcpy(Data.Memory, S.data(), static_cast<size_t>(len));
    }
}

void TBVXContainedValue::SetBytes(const TBVXBytes& B) {
    const int32_t len = static_cast<int32_t>(B.size());
    if (DataType == DATATYPE_BYTE) {
        if (SubType != SUBTYPE_VARIABLE) {
            if (FLength <= 0) return;
            if (Data.Size() < FLength) ResizeData(FLength);
            // As for fixed Char, but a short value is filled with zero bytes instead of blanks.
            const int32_t n = std::min(len, FLength);
            if (n > 0) std::memcpy(Data.Memory, B.data(), static_cast<size_t>(n));
            std::memset(Data.Memory + n, 0, static_cast<size_t>(FLength - n));
            return;
        }
        // Every byte counts against the limit; trailing ones are not forgiven as blanks are in
        // text. The report shows the bytes as hex text.
        if (LengthEnforced && RaiseOnTruncation && FLength > 0 && len > FLength)
            RaiseTruncationError(BytesToHexText(B), true);
        if (Data.Size() < len + 4) ResizeData(len + 4);
        std::memcpy(Data.Memory, &len, 4);
        if (len > 0) std::memcpy(Data.Memory + 4, B.data(), static_cast<size_t>(len));
        return;
    }
    if (DataType == DATATYPE_LOB) {
        ResizeData(len);
        if (len > 0) std::memcpy(Data.Memory, B.data(), static_cast<size_t>(len));
    }
}

// Data is sized before Source is read, so Source must not be this value's own stream; Assign
// checks for that. A null Source with Count 0 empties the value.
void TBVXContainedValue::SetBlobFromStream(TBVXStream* Source, int32_t Count) {
    ResizeData(Count);
    if (Source != nullptr) Data.LoadFromStream(*Source, Count);
}

void TBVXContainedValue::SetBoolean(bool B) {
    const uint8_t b = B ? 1 : 0;
    WriteRaw(&b, 1);
}

void TBVXContainedValue::SetSmallInt(int16_t N) {
    WriteRaw(&N, 2);
}

void TBVXContainedValue::SetInteger(int32_t N) {
    WriteRaw(&N, 4);
}

void TBVXContainedValue::SetBigInt(int64_t N) {
    WriteRaw(&N, 8);
}

void TBVXContainedValue::SetDecimal(int64_t N) {
    WriteRaw(&N, 8);
}

void TBVXContainedValue::SetFloat(double X) {
    WriteRaw(&X, 8);
}

// Counts the capacity of Data rather than its size, since that is the memory held.
int32_t TBVXContainedValue::GetMemorySize() {
    return TBVXValue::GetMemorySize() + Data.Capacity();
}

// ---------------------------------------------------------------------------
// TBVXReferenceValue

bool TBVXReferenceValue::IsNull() {
    // The null state lives in the target, so all references to one value become NULL together.
    // Each forwarding method needs GetReferencedValue to return a value; nothing here tests for
    // null.
    return GetReferencedValue()->IsNull();
}

void TBVXReferenceValue::SetNullFlag(bool Flag) {
    GetReferencedValue()->SetNullFlag(Flag);
}

int32_t TBVXReferenceValue::GetDataSize() {
    return GetReferencedValue()->GetDataSize();
}

void TBVXReferenceValue::SetDataSize(int32_t Size) {
    GetReferencedValue()->SetDataSize(Size);
}

int32_t TBVXReferenceValue::GetLength() {
    return GetReferencedValue()->GetLength();
}

void TBVXReferenceValue::SetLength(int32_t NewLength) {
    // Resizes the target itself, so the change shows through every other reference to it.
    GetReferencedValue()->SetLength(NewLength);
}

TBVXMemoryStream* TBVXReferenceValue::GetBlobStream() {
    return GetReferencedValue()->GetBlobStream();
}

void TBVXReferenceValue::GetString(std::string& S) {
    GetReferencedValue()->GetString(S);
}

const char* TBVXReferenceValue::GetStringBuffer(int32_t& Length) {
    // The pointer leads into the target's storage, so a write to the target through any path can
    // invalidate it.
    return GetReferencedValue()->GetStringBuffer(Length);
}

void TBVXReferenceValue::GetBytes(TBVXBytes& B) {
    GetReferencedValue()->GetBytes(B);
}

const uint8_t* TBVXReferenceValue::GetBytesBuffer(int32_t& Length) {
    return GetReferencedValue()->GetBytesBuffer(Length);
}

bool TBVXReferenceValue::GetBoolean() {
    return GetReferencedValue()->GetBoolean();
}

int16_t TBVXReferenceValue::GetSmallInt() {
    return GetReferencedValue()->GetSmallInt();
}

int32_t TBVXReferenceValue::GetInteger() {
    return GetReferencedValue()->GetInteger();
}

int64_t TBVXReferenceValue::GetBigInt() {
    return GetReferencedValue()->GetBigInt();
}

int64_t TBVXReferenceValue::GetDecimal() {
    return GetReferencedValue()->GetDecimal();
}

double TBVXReferenceValue::GetFloat() {
    return GetReferencedValue()->GetFloat();
}

void TBVXReferenceValue::SetString(const std::string& S) {
    // The target's own type, length and truncation settings decide how the text is stored, not
    // those of the reference.
    GetReferencedValue()->SetString(S);
}

void TBVXReferenceValue::SetBytes(const TBVXBytes& B) {
    GetReferencedValue()->SetBytes(B);
}

void TBVXReferenceValue::SetBlobFromStream(TBVXStream* Source, int32_t Count) {
    // The stream is read straight into the target. When Source belongs to that same target, Assign
    // has to stop before this call.
    GetReferencedValue()->SetBlobFromStream(Source, Count);
}

void TBVXReferenceValue::SetBoolean(bool B) {
    GetReferencedValue()->SetBoolean(B);
}

void TBVXReferenceValue::SetSmallInt(int16_t N) {
    GetReferencedValue()->SetSmallInt(N);
}

void TBVXReferenceValue::SetInteger(int32_t N) {
    // The inherited switches choose the setter by the reference's DataType, so it has to agree
    // with the target's, or the wrong number of bytes is written.
    GetReferencedValue()->SetInteger(N);
}

void TBVXReferenceValue::SetBigInt(int64_t N) {
    GetReferencedValue()->SetBigInt(N);
}

void TBVXReferenceValue::SetDecimal(int64_t N) {
    // The count is passed on unrounded: when Assign runs on a reference, it has already rounded by
    // the reference's own Scale.
    GetReferencedValue()->SetDecimal(N);
}

void TBVXReferenceValue::SetFloat(double X) {
    GetReferencedValue()->SetFloat(X);
}

}  // namespace dbengine
