// Data type rules: the subtypes, lengths, storage sizes, scales and
// collations that go with a data type code, and the type's names.
#pragma once

#include <cstdint>
#include <string>

namespace dbengine {

// The rules act on the caller's own fields (the "var" arguments) and never
// raise: an invalid subtype, scale or code leaves a field unchanged or resets
// it as each rule says. Range checks with messages are the callers'.

// Sets DataType to NewType and normalises the other attributes for it. The
// caller invokes it only when the type changes.
void ApplyDataType(int32_t NewType, int32_t& DataType, int32_t& SubType, int32_t& Length,
                   int32_t& DataSize, int32_t& Scale, int32_t& Collation);
// Stores NewSubType when it is valid for DataType (a GUID also fixes the
// length and storage size); every kind without subtypes gets 0.
void ApplyDataSubType(int32_t DataType, int32_t NewSubType, int32_t& SubType, int32_t& Collation,
                      int32_t& Scale, int32_t& DataSize, int32_t& Length);
// Length and storage size of character, byte and large-object types; a
// variable-length type adds its length prefix: 2 bytes when
// TwoByteLengthPrefix (table columns), else 4 (parameters, tokens, values).
// A storage size past 2,147,483,647 stays at 2,147,483,647 (AddLengthPrefix).
void ApplyDataLength(int32_t DataType, int32_t SubType, int32_t NewLength, bool TwoByteLengthPrefix,
                     int32_t& DataSize, int32_t& Length);
// Length + Prefix, or 2,147,483,647 when the sum would pass it.
int32_t AddLengthPrefix(int32_t Length, int32_t Prefix);
// Kept by character types and CLOBs; 0 for every other type.
void ApplyCollation(int32_t DataType, int32_t SubType, int32_t NewCollation, int32_t& Collation);
// Kept by a Decimal within 0..4; 0 for every other type.
void ApplyDataScale(int32_t DataType, int32_t NewScale, int32_t& Scale);

// Bytes a value of the type takes: Length for character, byte and
// large-object types, the fixed width for the others, 0 for unknown codes.
int32_t GetDataTypeStorageSize(int32_t DataType, int32_t Length);
// The display name ("VarChar", "Interval Day To Hour"); "Unknown" otherwise.
std::string GetDataTypeName(int32_t DataType, int32_t SubType);
// The SQL text of the type in upper case ("VARCHAR(40)", "DECIMAL(19,2)");
// empty for an unknown type or interval subtype.
std::string GetDataTypeDefinition(int32_t DataType, int32_t SubType, int32_t Length, int32_t Scale);
// The upper-case interval qualifier ("YEAR TO MONTH"); empty for other types.
std::string GetIntervalQualifierText(int32_t DataType, int32_t SubType);

// Whether SubType is one of the fifteen day-time qualifier masks.
bool IsValidDayTimeSubType(int32_t SubType);

}  // namespace dbengine
