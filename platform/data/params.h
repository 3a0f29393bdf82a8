// Parameters of a statement as a dataset's user sees them: a named, typed
// value with its direction, collected in the order the statement's text names
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/fieldbuffers.h"
#include "platform/system/classes.h"
#include "platform/system/variant.h"

namespace platform {

// Which way a parameter's value goes.
enum class TParamType : uint8_t {
    ptUnknown = 0,
    ptInput = 1,
    ptOutput = 2,
    ptInputOutput = 3,
    ptResult = 4,
};

// One parameter: name, field type, direction, size and value. Setting a value
// marks the parameter bound. A typed setter also sets the field type; setting
// a variant sets it only while it is ftUnknown, from the variant's kind.
//
// Ownership: owned by its collection.
// Threading: used by the thread of the dataset that owns the collection.
// Failures: the typed readers raise the variant's conversion errors
// (EVariantTypeCastError) for a value of another kind.
class TParam : public TCollectionItem {
  public:
    explicit TParam(TCollection* collection);
    static const TCollectionItemClass& ItemClass();
    std::string ClassName() const override { return "TParam"; }
    std::string GetDisplayName() const override { return FName; }
    // From another parameter: name, field type, direction, size, value and
    // the bound flag.
    void Assign(const TPersistent* source) override;
    // The value, field type and size of another parameter, and its bound
    // flag; name and direction stay.
    void AssignValue(const TParam& source);

    const std::string& Name() const { return FName; }
    void SetName(const std::string& value);
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value);
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType value);
    // Characters or bytes of a string or byte value, the scale of a decimal.
    int32_t Size() const { return FSize; }
    void SetSize(int32_t value);
    // true once a value was given (by a setter or Bound := true).
    bool Bound() const { return FBound; }
    void SetBound(bool value) { FBound = value; }

    const Variant& Value() const { return FValue; }
    void SetValue(const Variant& value);
    // The value is Null or Empty.
    bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
    // Value := Null; the field type stays.
    void Clear();

    void SetAsString(const std::string& value);
    void SetAsSmallInt(int16_t value);
    void SetAsInteger(int32_t value);
    void SetAsLargeInt(int64_t value);
    void SetAsFloat(double value);
    // A count of ten-thousandths, as ftCurrency or (AsBCD) as ftBCD.
    void SetAsCurrency(int64_t value);
    void SetAsBCD(int64_t value);
    void SetAsBoolean(bool value);
    void SetAsDate(TDateTime value);
    void SetAsTime(TDateTime value);
    void SetAsDateTime(TDateTime value);
    // A character large object (ftMemo) and a binary one (ftBlob).
    void SetAsMemo(const std::string& value);
    void SetAsBlob(const std::vector<uint8_t>& value);

    // Null reads as "", 0, false and 0.0.
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    int64_t AsCurrency() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;

  private:
    void SetTypedValue(TFieldType type, const Variant& value);

    std::string FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    TParamType FParamType = TParamType::ptUnknown;
    int32_t FSize = 0;
    bool FBound = false;
    Variant FValue;
};

// The field type a variant of that kind takes when a parameter of unknown
// type receives it: small integers ftSmallint, integers and words ftInteger,
// long words and 64-bit integers ftLargeint, floats ftFloat, currency
// ftCurrency, date-times ftDateTime, Booleans ftBoolean, strings ftString,
// byte arrays ftBlob; Empty, Null and anything else ftUnknown.
TFieldType FieldTypeOfVariant(const Variant& value);

// A statement's parameters, in the order its text names them; a name may
// occur more than once.
class TParams : public TCollection {
  public:
    TParams() : TCollection(TParam::ItemClass()) {}
    std::string ClassName() const override { return "TParams"; }

    TParam* Items(int32_t index) const { return static_cast<TParam*>(TCollection::Items(index)); }
    TParam* AddParam() { return static_cast<TParam*>(TCollection::Add()); }
    // A new parameter at the end.
    TParam* CreateParam(TFieldType dataType, const std::string& name, TParamType paramType);
    // The first parameter named Name (ignoring case); nullptr when none.
    TParam* FindParam(const std::string& name) const;
    // The same; EDatabaseError "Parameter '<name>' not found" when none.
    TParam* ParamByName(const std::string& name) const;
    // Every parameter of this list takes the value (with field type, size and
    // bound flag) of the first parameter of Source with its name; parameters
    // Source does not name keep theirs.
    void AssignValues(const TParams& source);
};

}  // namespace platform
