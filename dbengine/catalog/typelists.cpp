// The data types and collations lists of the configuration.
#include "dbengine/catalog/typelists.h"

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/datatypes.h"
#include "dbengine/catalog/information.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/environment.h"

namespace dbengine {

namespace {

// Fills two in-memory lists of the configuration, the data types from a constant table and the
// collations from the environment's locales, and describes the columns of their system tables.
// Both Fill methods empty their list and add fresh items inside Rebuilding, which puts the
// configuration's modified flag back afterwards. AssignID is empty in both item classes, so a data
// type keeps its default ID and a collation keeps the ID that Fill copies from its locale. A new
// item stays in a unique_ptr until Add has returned and is then released to the list.
struct TDataTypeEntry {
    const char* Name;
    const char* Description;
    int32_t DataType;
    int32_t SubType;
};

// The order here is the order of the filled list. DataType alone does not identify a row: Char,
// VarChar and GUID share 1 and differ in SubType. Interval subtypes add up one bit per unit
// covered, year 4 and month 2 under type 13, day 128, hour 64, minute 32, second 16 and
// millisecond 8 under type 14. Interval Day To Minute is thus 128 + 64 + 32 = 224.
const TDataTypeEntry kDataTypes[] = {
    {"Char", "Fixed-length character type", 1, 130},
    {"VarChar", "Variable-length character type", 1, 0},
    {"GUID", "GUID type", 1, 140},
    {"Byte", "Fixed-length binary type", 2, 130},
    {"VarByte", "Variable-length binary type", 2, 0},
    {"BLOB", "Large variable-length binary object type", 3, 0},
    {"CLOB", "Large variable-length character object type", 3, 150},
    {"Boolean", "Boolean type", 4, 0},
    {"SmallInt", "Signed 16-bit integer type", 5, 0},
    {"Integer", "Signed 32-bit integer type", 6, 0},
    {"BigInt", "Signed 64-bit integer type", 7, 0},
    {"Float", "Double-precision floating point type", 8, 0},
    {"Decimal", "Fixed-point numeric type with a maximum scale of 4", 9, 0},
    {"Date", "Date type", 10, 0},
    {"Time", "Time type", 11, 0},
    {"Timestamp", "Date and time type", 12, 0},
    {"Interval Year", "Interval between two dates in years", 13, 4},
    {"Interval Year To Month", "Interval between two dates in years and months", 13, 6},
    {"Interval Month", "Interval between two dates in months", 13, 2},
    {"Interval Day", "Interval between two dates in days", 14, 128},
    {"Interval Day To Hour", "Interval between two dates in days and hours", 14, 192},
    {"Interval Day To Minute", "Interval between two dates in days, hours, and minutes", 14, 224},
    {"Interval Day To Second", "Interval between two dates in days, hours, minutes, and seconds",
     14, 240},
    {"Interval Day To MSecond",
     "Interval between two dates in days, hours, minutes, seconds, and milliseconds", 14, 248},
    {"Interval Hour", "Interval between two dates and/or times in hours", 14, 64},
    {"Interval Hour To Minute", "Interval between two dates and/or times in hours and minutes", 14,
     96},
    {"Interval Hour To Second",
     "Interval between two dates and/or times in hours, minutes, and seconds", 14, 112},
    {"Interval Hour To MSecond",
     "Interval between two dates and/or times in hours, minutes, seconds, and milliseconds", 14,
     120},
    {"Interval Minute", "Interval between two dates and/or times in minutes", 14, 32},
    {"Interval Minute To Second", "Interval between two dates and/or times in minutes and seconds",
     14, 48},
    {"Interval Minute To MSecond",
     "Interval between two dates and/or times in minutes, seconds, and milliseconds", 14, 56},
    {"Interval Second", "Interval between two dates and/or times in seconds", 14, 16},
    {"Interval Second To MSecond",
     "Interval between two dates and/or times in seconds and milliseconds", 14, 24},
    {"Interval MSecond", "Interval between two dates and/or times in milliseconds", 14, 8},
};

// Rebuilding an in-memory list leaves the configuration's modified flag as
// it was: neither list is part of the image.
template <class Body>
void Rebuilding(TBVXConfigObjects& List, Body&& Fn) {
    // The flag is read before Fn runs, because Fn's own changes to the list may set it. Without a
    // Root there is no flag to keep and Fn simply runs.
    const bool modified = List.Root ? List.Root->IsModified() : false;
    Fn();
    // The saved value is passed, not a plain false, so that changes pending from before the
    // rebuild still count as modified.
    if (List.Root) List.Root->Changed(modified);
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXDataType and TBVXDataTypes

const TBVXConfigObject::ClassRef& TBVXDataType::ClassType() {
    // A function-local static is built once, on the first call, so every caller gets the same
    // object.
    static const ClassRef ref("TBVXDataType", &TBVXConfigObject::ClassType(),
                              platform::MakeFactory<TBVXDataType, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXDataType::TBVXDataType(TBVXConfig* ARoot) : TBVXConfigObject(ARoot) {}

std::string TBVXDataType::GetTypeName() const {
    return "data type";
}

bool TBVXDataType::NeedsIdentifierName() const {
    return false;
}

// The types stay at ID 0, so they have to be told apart by name or by DataType and SubType
// together, not by ID.
void TBVXDataType::AssignID() {}

int32_t TBVXDataType::GetStorageSize() const {
    // SubType plays no part in the size, so types that share a DataType, such as Interval Year and
    // Interval Month (both 13), report the same value.
    return GetDataTypeStorageSize(DataType, 0);
}

const TBVXConfigObjectsClassRef& TBVXDataTypes::ClassType() {
    // The two static functions are handed over as pointers, so the system table's name and columns
    // can be reached from the class reference without a list instance.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXDataTypes", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXDataTypes, TBVXConfigObject, TBVXConfig*>(),
        &TBVXDataTypes::GetSystemTableName, &TBVXDataTypes::DefineSystemTable);
    return ref;
}

std::string TBVXDataTypes::GetSystemTableName() {
    return "DataTypes";
}

void TBVXDataTypes::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(
        *Table, {{"Name", icVarChar, 40}, {"Description", icClob}, {"BinarySize", icInteger}},
        {"Name"});
}

TBVXDataTypes::TBVXDataTypes(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXDataTypes::GetTypeName() const {
    return "data type";
}

std::unique_ptr<TBVXConfigObject> TBVXDataTypes::CreateItem() {
    // The static casts in Item and Fill rely on the list's items being of exactly this class.
    return std::make_unique<TBVXDataType>(Root);
}

TBVXDataType* TBVXDataTypes::Item(int32_t Index) const {
    // The cast only converts the index for the subscript and checks no range; the caller keeps it
    // from 0 to Count - 1.
    return static_cast<TBVXDataType*>(Items[static_cast<size_t>(Index)]);
}

void TBVXDataTypes::Fill() {
    Rebuilding(*this, [this] {
        // Emptying first lets Fill run repeatedly without meeting its own earlier entries as
        // duplicates.
        Clear();
        for (const TDataTypeEntry& e : kDataTypes) {
            std::unique_ptr<TBVXConfigObject> made = NewItem();
            auto* type = static_cast<TBVXDataType*>(made.get());
            // All fields are set before Add, so the item already has its name when the list takes
            // it in.
            type->Name = e.Name;
            type->Description = e.Description;
            type->DataType = e.DataType;
            type->SubType = e.SubType;
            Add(type);
            // Released only after Add has returned: if Add throws, the unique_ptr still frees the
            // item, and after success the list is its owner.
            made.release();
        }
    });
}

// ---------------------------------------------------------------------------
// TBVXCollation and TBVXCollations

const TBVXConfigObject::ClassRef& TBVXCollation::ClassType() {
    static const ClassRef ref(
        "TBVXCollation", &TBVXConfigObject::ClassType(),
        platform::MakeFactory<TBVXCollation, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXCollation::TBVXCollation(TBVXConfig* ARoot) : TBVXConfigObject(ARoot) {}

std::string TBVXCollation::GetTypeName() const {
    return "collation";
}

// Does nothing, so that the ID Fill takes from the locale is not replaced by a number of the
// list's own.
void TBVXCollation::AssignID() {}

const TBVXConfigObjectsClassRef& TBVXCollations::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXCollations", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXCollations, TBVXConfigObject, TBVXConfig*>(),
        &TBVXCollations::GetSystemTableName, &TBVXCollations::DefineSystemTable);
    return ref;
}

std::string TBVXCollations::GetSystemTableName() {
    return "Collations";
}

void TBVXCollations::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table, {{"Name", icVarChar, 40}, {"Description", icClob}}, {"Name"});
}

TBVXCollations::TBVXCollations(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXCollations::GetTypeName() const {
    return "collation";
}

void TBVXCollations::CheckDuplicate(TBVXConfigObject&) {}

std::unique_ptr<TBVXConfigObject> TBVXCollations::CreateItem() {
    return std::make_unique<TBVXCollation>(Root);
}

TBVXCollation* TBVXCollations::Item(int32_t Index) const {
    return static_cast<TBVXCollation*>(Items[static_cast<size_t>(Index)]);
}

void TBVXCollations::Fill(const TBVXEnvironment& Environment) {
    Rebuilding(*this, [&] {
        Clear();
        for (const std::unique_ptr<TBVXLocale>& locale : Environment.Locales) {
            // Empty locale slots are passed over. The false makes a missing name an ordinary null
            // result, not an error. Where two locales share a code, the first one wins and the
            // later one's ID and name are not used.
            if (!locale || FindByName(locale->Code, false)) continue;
            std::unique_ptr<TBVXConfigObject> made = NewItem();
            // The locale's code becomes the item's Name, which the lookup above searches, and the
            // locale's readable name becomes the Description.
            made->ID = locale->ID;
            made->Name = locale->Code;
            made->Description = locale->Name;
            Add(made.get());
            made.release();
        }
    });
}

}  // namespace dbengine
