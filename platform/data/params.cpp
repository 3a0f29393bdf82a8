// Parameters of a statement.
#include "platform/data/params.h"

#include "platform/data/dberrors.h"
#include "platform/system/sysutils.h"

namespace platform {

// Parameter values travel with a field type, a size and a bound flag. A value enters through
// SetValue, which picks a type only while none is set, or through a typed setter, which hands its
// own type to SetTypedValue and replaces what was there. It leaves through the As readers, which
// answer Null and Empty themselves and let the variant convert the rest. The list finds parameters
// by name with a linear, case-blind scan, and both CreateParam and AssignValues make their changes
// inside Updating.
TFieldType FieldTypeOfVariant(const Variant& value) {
    switch (value.VarType()) {
        case varSmallint:
        case varShortInt:
        case varByte:
            return TFieldType::ftSmallint;
        case varInteger:
        // A word reaches 65535, past the 32767 a signed 16-bit field holds, so it goes with the
        // integers.
        case varWord:
            return TFieldType::ftInteger;
        case varLongWord:
        // Long words above 2147483647 do not fit a signed 32-bit field, hence the 64-bit type.
        case varInt64:
            return TFieldType::ftLargeint;
        case varSingle:
        case varDouble:
            return TFieldType::ftFloat;
        case varCurrency:
            return TFieldType::ftCurrency;
        case varDate:
            return TFieldType::ftDateTime;
        case varBoolean:
            return TFieldType::ftBoolean;
        case varString:
        case varOleStr:
            return TFieldType::ftString;
        // The array flag and the element kind are matched together: a lone varByte is a small
        // integer, and an array of other elements falls to the default.
        case varArray | varByte:
            return TFieldType::ftBlob;
        default:
            return TFieldType::ftUnknown;
    }
}

// ---- TParam -----------------------------------------------------------------

TParam::TParam(TCollection* collection) : TCollectionItem(collection) {}

const TCollectionItemClass& TParam::ItemClass() {
    static const TCollectionItemClass kClass("TParam", nullptr,
                                             MakeFactory<TParam, TCollectionItem, TCollection*>());
    return kClass;
}

void TParam::Assign(const TPersistent* source) {
    // The cast gives nullptr for a null source as well as for another class; both are left to the
    // base class.
    const auto* other = dynamic_cast<const TParam*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // Name and direction are stored directly, without their setters; the Changed call in
    // AssignValue then follows once all the fields are in place.
    FName = other->FName;
    FParamType = other->FParamType;
    AssignValue(*other);
}

void TParam::AssignValue(const TParam& source) {
    FDataType = source.FDataType;
    FSize = source.FSize;
    FValue = source.FValue;
    FBound = source.FBound;
    Changed(false);
}

void TParam::SetName(const std::string& value) {
    SetProperty(FName, value);
}

void TParam::SetDataType(TFieldType value) {
    SetProperty(FDataType, value);
}

void TParam::SetParamType(TParamType value) {
    SetProperty(FParamType, value);
}

void TParam::SetSize(int32_t value) {
    SetProperty(FSize, value);
}

void TParam::SetValue(const Variant& value) {
    // On a new parameter, Null leaves the type ftUnknown, so a later integer still makes it
    // ftInteger. A string set after that keeps ftInteger, and the variant is stored as given.
    if (FDataType == TFieldType::ftUnknown) FDataType = FieldTypeOfVariant(value);
    FValue = value;
    FBound = true;
    Changed(false);
}

void TParam::Clear() {
    // The bound flag is not touched: a parameter bound before stays bound, now to Null, and one
    // never given a value stays unbound.
    FValue = Variant::Null();
    Changed(false);
}

void TParam::SetTypedValue(TFieldType type, const Variant& value) {
    // The type is overwritten without a check, so the last typed setter wins even over
    // SetDataType. The size stays as it was.
    FDataType = type;
    FValue = value;
    FBound = true;
    Changed(false);
}

void TParam::SetAsString(const std::string& value) {
    SetTypedValue(TFieldType::ftString, Variant(value));
}

void TParam::SetAsSmallInt(int16_t value) {
    SetTypedValue(TFieldType::ftSmallint, Variant(value));
}

void TParam::SetAsInteger(int32_t value) {
    SetTypedValue(TFieldType::ftInteger, Variant(value));
}

void TParam::SetAsLargeInt(int64_t value) {
    SetTypedValue(TFieldType::ftLargeint, Variant(value));
}

void TParam::SetAsFloat(double value) {
    SetTypedValue(TFieldType::ftFloat, Variant(value));
}

void TParam::SetAsCurrency(int64_t value) {
    // The count is already scaled: 12.5 is passed as 125000.
    SetTypedValue(TFieldType::ftCurrency, Variant::FromCurrency(value));
}

void TParam::SetAsBCD(int64_t value) {
    // The variant is built just as for SetAsCurrency, so a BCD value also carries four decimals;
    // only the field type differs.
    SetTypedValue(TFieldType::ftBCD, Variant::FromCurrency(value));
}

void TParam::SetAsBoolean(bool value) {
    SetTypedValue(TFieldType::ftBoolean, Variant(value));
}

void TParam::SetAsDate(TDateTime value) {
    // Date, time and date-time setters build their variant the same way; the field type alone
    // tells which part counts.
    SetTypedValue(TFieldType::ftDate, Variant::FromDateTime(value));
}

void TParam::SetAsTime(TDateTime value) {
    SetTypedValue(TFieldType::ftTime, Variant::FromDateTime(value));
}

void TParam::SetAsDateTime(TDateTime value) {
    SetTypedValue(TFieldType::ftDateTime, Variant::FromDateTime(value));
}

void TParam::SetAsMemo(const std::string& value) {
    SetTypedValue(TFieldType::ftMemo, Variant(value));
}

void TParam::SetAsBlob(const std::vector<uint8_t>& value) {
    SetTypedValue(TFieldType::ftBlob, Variant::FromBytes(value));
}

std::string TParam::AsString() const {
    return IsNull() ? std::string() : FValue.AsString();
}

int32_t TParam::AsInteger() const {
    return IsNull() ? 0 : FValue.AsInteger();
}

int64_t TParam::AsLargeInt() const {
    return IsNull() ? 0 : FValue.AsInt64();
}

double TParam::AsFloat() const {
    return IsNull() ? 0.0 : FValue.AsDouble();
}

int64_t TParam::AsCurrency() const {
    return IsNull() ? 0 : FValue.AsCurrency();
}

bool TParam::AsBoolean() const {
    return IsNull() ? false : FValue.AsBoolean();
}

TDateTime TParam::AsDateTime() const {
    return IsNull() ? 0.0 : FValue.AsDateTime();
}

// ---- TParams ----------------------------------------------------------------

TParam* TParams::CreateParam(TFieldType dataType, const std::string& name, TParamType paramType) {
    TParam* param = nullptr;
    // The pointer is declared outside the lambda so that it can be returned; the collection keeps
    // ownership of the parameter.
    Updating(*this, [&] {
        param = AddParam();
        param->SetName(name);
        param->SetDataType(dataType);
        param->SetParamType(paramType);
    });
    return param;
}

TParam* TParams::FindParam(const std::string& name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), name)) return Items(i);
    return nullptr;
}

TParam* TParams::ParamByName(const std::string& name) const {
    TParam* param = FindParam(name);
    // DatabaseError throws, so the return below is reached only with a parameter in hand.
    if (!param) DatabaseError("Parameter '" + name + "' not found");
    return param;
}

void TParams::AssignValues(const TParams& source) {
    Updating(*this, [&] {
        // The loop runs over this list, so repeated names are all filled: with A, B, a here and
        // only A in the source, A and a take its value and B keeps its own.
        for (int32_t i = 0; i < Count(); ++i)
            if (const TParam* from = source.FindParam(Items(i)->Name()))
                Items(i)->AssignValue(*from);
    });
}

}  // namespace platform
