// Data type rules over plain integers, applied by columns, parameters,
// tokens and values to their own fields.
#include "dbengine/catalog/datatypes.h"

#include <limits>

#include "dbengine/foundation/collations.h"

namespace dbengine {

namespace {

// Keeps a type's attributes consistent by switching on an integer type code and writing straight
// into the references the caller passes; no state is kept between calls. A type change normalises
// the other attributes first. The subtype, length, collation and scale rules then work from the
// type the caller now holds, and the length and collation rules also read the subtype, so the
// subtype has to be settled before them. The naming functions read the same codes, and the
// day-time check shares their table of qualifier words.
constexpr int32_t kChar = 1, kByte = 2, kLob = 3, kBoolean = 4, kSmallInt = 5, kInteger = 6,
                  kBigInt = 7, kFloat = 8, kDecimal = 9, kDate = 10, kTime = 11, kTimestamp = 12,
                  kYearMonth = 13, kDayTime = 14;
// Subtype 0 is valid beside these: it means variable length for character and byte types and BLOB
// for large objects.
constexpr int32_t kFixed = 130, kGUID = 140, kCLOB = 150;

// kCLOB is refused here, so a CLOB changed to a character type falls back to subtype 0 and becomes
// a VarChar.
bool IsCharOrByteSubType(int32_t SubType) {
    return SubType == 0 || SubType == kFixed || SubType == kGUID;
}

// Keep these three in step with the kYearMonth cases of QualifierWords; a subtype accepted here
// without words there would be named "Unknown".
bool IsValidYearMonthSubType(int32_t SubType) {
    return SubType == 2 || SubType == 4 || SubType == 6;
}

// Storage width of the fixed-width kinds 4..14; 0 for the others.
int32_t FixedWidth(int32_t DataType) {
    // Character, byte and large-object types reach the default because their size follows from a
    // length; GetDataTypeStorageSize deals with them before it calls this.
    switch (DataType) {
        case kBoolean:
            return 1;
        case kSmallInt:
            return 2;
        case kInteger:
        case kDate:
        case kTime:
        case kYearMonth:
            return 4;
        case kBigInt:
        case kFloat:
        case kDecimal:
        case kTimestamp:
        case kDayTime:
            return 8;
        default:
            return 0;
    }
}

// The qualifier words of an interval subtype, in mixed case; nullptr when the
// subtype is not valid for the type.
const char* QualifierWords(int32_t DataType, int32_t SubType) {
    if (DataType == kYearMonth) {
        switch (SubType) {
            case 2:
                return "Month";
            case 4:
                return "Year";
            case 6:
                return "Year To Month";
            default:
                return nullptr;
        }
    }
    // Each unit has one bit (MSecond 8, Second 16, Minute 32, Hour 64, Day 128), and a range sets
    // every bit from its first unit to its last: Day To Minute is 128 + 64 + 32 = 224. A mask with
    // a gap, such as 160, gets nullptr.
    if (DataType == kDayTime) {
        switch (SubType) {
            case 8:
                return "MSecond";
            case 16:
                return "Second";
            case 24:
                return "Second To MSecond";
            case 32:
                return "Minute";
            case 48:
                return "Minute To Second";
            case 56:
                return "Minute To MSecond";
            case 64:
                return "Hour";
            case 96:
                return "Hour To Minute";
            case 112:
                return "Hour To Second";
            case 120:
                return "Hour To MSecond";
            case 128:
                return "Day";
            case 192:
                return "Day To Hour";
            case 224:
                return "Day To Minute";
            case 240:
                return "Day To Second";
            case 248:
                return "Day To MSecond";
            default:
                return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

// Validity is read from the table of words, so a day-time subtype is valid exactly when it has a
// name.
bool IsValidDayTimeSubType(int32_t SubType) {
    return QualifierWords(kDayTime, SubType) != nullptr;
}

// The attributes arrive with the values of the former type. Character and byte types keep Length
// and DataSize, so these two stay as they were until the length or a GUID subtype is applied.
void ApplyDataType(int32_t NewType, int32_t& DataType, int32_t& SubType, int32_t& Length,
                   int32_t& DataSize, int32_t& Scale, int32_t& Collation) {
    DataType = NewType;
    switch (NewType) {
        case kChar:
            if (!IsCharOrByteSubType(SubType)) SubType = 0;
            Scale = 0;
            break;
        case kByte:
            if (!IsCharOrByteSubType(SubType)) SubType = 0;
            Scale = 0;
            Collation = 0;
            break;
        case kLob:
            // A CLOB holds text and keeps its collation. Coming from a VarChar (subtype 0), the
            // result is a BLOB and the collation is dropped.
            if (SubType != kCLOB) {
                SubType = 0;
                Collation = 0;
            }
            Length = 0;
            DataSize = 0;
            Scale = 0;
            break;
        case kYearMonth:
        case kDayTime: {
            bool valid = NewType == kYearMonth ? IsValidYearMonthSubType(SubType)
                                               : IsValidDayTimeSubType(SubType);
            // The two interval kinds share no subtype, so Year To Month (6) changed to a day-time
            // type becomes 0, which has no name until a valid qualifier is applied.
            if (!valid) SubType = 0;
            Length = 0;
            DataSize = FixedWidth(NewType);
            Scale = 0;
            Collation = 0;
            break;
        }
        default:
            // The test relies on codes 4 to 12 being consecutive. For a code outside every case
            // only DataType changes; the other attributes stay as they were.
            if (NewType >= kBoolean && NewType <= kTimestamp) {
                SubType = 0;
                Length = 0;
                DataSize = FixedWidth(NewType);
                Scale = 0;
                Collation = 0;
            }
            break;
    }
}

void ApplyDataSubType(int32_t DataType, int32_t NewSubType, int32_t& SubType, int32_t& Collation,
                      int32_t& /*Scale*/, int32_t& DataSize, int32_t& Length) {
    switch (DataType) {
        case kChar:
        case kByte:
            // A refused subtype returns before any field is written, so the previous subtype and
            // sizes survive.
            if (!IsCharOrByteSubType(NewSubType)) return;
            SubType = NewSubType;
            // A GUID has a fixed length, 38 as characters or 16 as bytes, and carries no length
            // prefix, so both sizes are equal.
            if (NewSubType == kGUID) {
                Length = DataType == kChar ? 38 : 16;
                DataSize = Length;
            }
            return;
        case kLob:
            if (NewSubType == kCLOB) {
                SubType = NewSubType;
            } else if (NewSubType == 0) {
                SubType = 0;
                Collation = 0;
            }
            return;
        case kYearMonth:
            if (IsValidYearMonthSubType(NewSubType)) SubType = NewSubType;
            return;
        case kDayTime:
            if (IsValidDayTimeSubType(NewSubType)) SubType = NewSubType;
            return;
        default:
            SubType = 0;
            return;
    }
}

int32_t AddLengthPrefix(int32_t Length, int32_t Prefix) {
    int32_t size = 0;
    // The builtin detects the overflow without performing an undefined signed addition:
    // 2,147,483,646 + 4 takes the maximum instead of wrapping to a negative size.
    if (__builtin_add_overflow(Length, Prefix, &size)) return std::numeric_limits<int32_t>::max();
    return size;
}

void ApplyDataLength(int32_t DataType, int32_t SubType, int32_t NewLength, bool TwoByteLengthPrefix,
                     int32_t& DataSize, int32_t& Length) {
    switch (DataType) {
        case kChar:
        case kByte:
            Length = NewLength;
            DataSize = NewLength;
            // Only subtype 0 stores a prefix: length 40 gives a DataSize of 42 in a table column
            // and 44 elsewhere, while a fixed Char of 40 stays at 40.
            if (SubType == 0) DataSize = AddLengthPrefix(NewLength, TwoByteLengthPrefix ? 2 : 4);
            return;
        case kLob:
            Length = NewLength;
            DataSize = NewLength;
            return;
        default:
            // DataSize is left alone because ApplyDataType has already set it to the type's fixed
            // width.
            Length = 0;
            return;
    }
}

void ApplyCollation(int32_t DataType, int32_t SubType, int32_t NewCollation, int32_t& Collation) {
    // For a large object the answer depends on SubType, so a collation applied before the CLOB
    // subtype is set is stored as 0.
    if (DataType == kChar || (DataType == kLob && SubType == kCLOB))
        Collation = NewCollation;
    else
        Collation = 0;
}

void ApplyDataScale(int32_t DataType, int32_t NewScale, int32_t& Scale) {
    if (DataType == kDecimal) {
        // An out-of-range scale is ignored, not clamped: asking for 5 on a scale of 2 leaves 2.
        if (NewScale >= 0 && NewScale <= 4) Scale = NewScale;
    } else {
        Scale = 0;
    }
}

int32_t GetDataTypeStorageSize(int32_t DataType, int32_t Length) {
    // This is the bare length without a prefix, so a VarChar of 40 gives 40 although its DataSize
    // is 42 or 44.
    if (DataType == kChar || DataType == kByte || DataType == kLob) return Length;
    return FixedWidth(DataType);
}

std::string GetDataTypeName(int32_t DataType, int32_t SubType) {
    switch (DataType) {
        case kChar:
        case kByte:
            if (SubType == 0) return DataType == kChar ? "VarChar" : "VarByte";
            if (SubType == kFixed) return DataType == kChar ? "Char" : "Byte";
            if (SubType == kGUID) return "GUID";
            return "Unknown";
        case kLob:
            if (SubType == 0) return "BLOB";
            if (SubType == kCLOB) return "CLOB";
            return "Unknown";
        case kBoolean:
            return "Boolean";
        case kSmallInt:
            return "SmallInt";
        case kInteger:
            return "Integer";
        case kBigInt:
            return "BigInt";
        case kFloat:
            return "Float";
        case kDecimal:
            return "Decimal";
        case kDate:
            return "Date";
        case kTime:
            return "Time";
        case kTimestamp:
            return "Timestamp";
        case kYearMonth:
        case kDayTime: {
            const char* words = QualifierWords(DataType, SubType);
            return words ? std::string("Interval ") + words : std::string("Unknown");
        }
        default:
            return "Unknown";
    }
}

std::string GetDataTypeDefinition(int32_t DataType, int32_t SubType, int32_t Length,
                                  int32_t Scale) {
    std::string text;
    switch (DataType) {
        case kChar:
        case kByte: {
            const char* fixed = DataType == kChar ? "Char" : "Byte";
            const char* variable = DataType == kChar ? "VarChar" : "VarByte";
            if (SubType == kGUID) {
                text = "GUID";
            } else {
                text = SubType == kFixed ? fixed : variable;
                // A length of zero or less is left out, giving plain VARCHAR instead of
                // VARCHAR(0).
                if (Length > 0) text += "(" + std::to_string(Length) + ")";
            }
            break;
        }
        case kLob:
            text = SubType == kCLOB ? "CLOB" : "BLOB";
            break;
        case kDecimal:
            // The precision is always written as 19; only the scale varies, and scale 0 gives
            // plain DECIMAL.
            text = Scale > 0 ? "Decimal(19," + std::to_string(Scale) + ")" : "Decimal";
            break;
        case kYearMonth:
        case kDayTime:
            // The check keeps "Unknown" out of the SQL text: an invalid qualifier leaves the text
            // empty.
            if (QualifierWords(DataType, SubType)) text = GetDataTypeName(DataType, SubType);
            break;
        default:
            if (DataType >= kBoolean && DataType <= kTimestamp) text = GetDataTypeName(DataType, 0);
            break;
    }
    return UpperCaseText(text);
}

// The result has no leading INTERVAL, unlike GetDataTypeDefinition: subtype 192 gives DAY TO HOUR.
std::string GetIntervalQualifierText(int32_t DataType, int32_t SubType) {
    const char* words = QualifierWords(DataType, SubType);
    return words ? UpperCaseText(words) : std::string();
}

}  // namespace dbengine
