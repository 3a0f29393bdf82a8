// The field base and the field classes.
#include "platform/data/fields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/data/dberrors.h"
#include "platform/data/fieldbuffers.h"
#include "platform/system/datetimefmt.h"
#include "platform/system/filer.h"
#include "platform/system/sysutils.h"

namespace platform {

namespace {

// The native buffer of a field, read through GetData; false when NULL.
bool ReadNative(const TField& field, std::vector<uint8_t>& buffer) {
    // The buffer starts zeroed, so bytes the dataset does not fill read as 0; a negative data size
    // counts as none.
    buffer.assign(static_cast<size_t>(std::max(field.DataSize(), 0)), 0);
    return field.GetData(buffer.data());
}

// When the picture cannot be applied to the value, the plain day number is shown instead of
// raising an error.
std::string DateTimeText(const char* picture, TDateTime value) {
    std::string text;
    if (!TryFormatDateTime(picture, value, text)) return FloatToStr(value);
    return text;
}

// A name's position stands for the ordinal that the FieldKind property passes, so the order has to
// follow TFieldKind.
const std::vector<std::string>& FieldKindNames() {
    static const std::vector<std::string> kNames = {"fkData", "fkCalculated", "fkLookup",
                                                    "fkInternalCalc", "fkAggregate"};
    return kNames;
}

}  // namespace

// ---- TField -----------------------------------------------------------------

TField::TField(TComponent* owner) : TComponent(owner) {}

// A field that is destroyed while attached takes itself off its dataset, which would otherwise
// keep a dangling pointer.
TField::~TField() {
    if (FDataSet) FDataSet->RemoveField(this);
}

// The list is built once, starting from a temporary component's properties, and is shared by all
// fields. The accessors therefore get the field as an argument and must not capture one.
const TPropList& TField::PublishedProperties() const {
    static const TPropList kList = [] {
        TPropList list = TComponent(nullptr).PublishedProperties();
        list.push_back(MakeProp<TField>(
            "FieldName", TPropKind::pkString, [](const TField& f) { return f.FieldName(); },
            [](TField& f, const TPropValue& v) { f.SetFieldName(std::get<std::string>(v)); },
            TPropValue(std::string())));
        // The dataset is published by name. Setting it only notes the name, because the dataset
        // may not have been read yet; Loaded looks it up. Until then the getter returns the noted
        // name.
        list.push_back(MakeProp<TField>(
            "DataSet", TPropKind::pkString,
            [](const TField& f) { return f.FDataSet ? f.FDataSet->Name() : f.FPendingDataSetName; },
            [](TField& f, const TPropValue& v) {
                f.FPendingDataSetName = std::get<std::string>(v);
            },
            TPropValue(std::string())));
        // An ordinal outside the enumeration is ignored and the kind stays as it was.
        TPropInfo kind = MakeProp<TField>(
            "FieldKind", TPropKind::pkEnumeration,
            [](const TField& f) { return static_cast<int64_t>(f.FieldKind()); },
            [](TField& f, const TPropValue& v) {
                const int64_t k = std::get<int64_t>(v);
                if (k >= 0 && k <= static_cast<int64_t>(TFieldKind::fkAggregate))
                    f.SetFieldKind(static_cast<TFieldKind>(k));
            },
            TPropValue(int64_t{0}));
        kind.EnumNames = FieldKindNames();
        list.push_back(std::move(kind));
        // Size gets no default here, unlike its neighbours: the constructors start it at different
        // values, such as 20, 38 and 16, so no single default would fit them.
        list.push_back(MakeProp<TField>(
            "Size", TPropKind::pkInteger, [](const TField& f) { return int64_t{f.Size()}; },
            [](TField& f, const TPropValue& v) {
                f.SetSize(static_cast<int32_t>(std::get<int64_t>(v)));
            }));
        list.push_back(MakeProp<TField>(
            "Required", TPropKind::pkBoolean, [](const TField& f) { return f.Required(); },
            [](TField& f, const TPropValue& v) { f.SetRequired(std::get<bool>(v)); },
            TPropValue(false)));
        list.push_back(MakeProp<TField>(
            "ReadOnly", TPropKind::pkBoolean, [](const TField& f) { return f.ReadOnly(); },
            [](TField& f, const TPropValue& v) { f.SetReadOnly(std::get<bool>(v)); },
            TPropValue(false)));
        list.push_back(MakeProp<TField>(
            "Visible", TPropKind::pkBoolean, [](const TField& f) { return f.Visible(); },
            [](TField& f, const TPropValue& v) { f.SetVisible(std::get<bool>(v)); },
            TPropValue(true)));
        // Label and width are read from the stored members, not through DisplayLabel() and
        // DisplayWidth(), so that a fallback value is not mistaken for one that was set.
        list.push_back(MakeProp<TField>(
            "DisplayLabel", TPropKind::pkString, [](const TField& f) { return f.FDisplayLabel; },
            [](TField& f, const TPropValue& v) { f.SetDisplayLabel(std::get<std::string>(v)); },
            TPropValue(std::string())));
        list.push_back(MakeProp<TField>(
            "DisplayWidth", TPropKind::pkInteger,
            [](const TField& f) { return int64_t{f.FDisplayWidth}; },
            [](TField& f, const TPropValue& v) {
                f.SetDisplayWidth(static_cast<int32_t>(std::get<int64_t>(v)));
            },
            TPropValue(int64_t{0})));
        return list;
    }();
    return kList;
}

// Guards the properties that the open dataset depends on. A field without a dataset, or with a
// closed one, passes.
void TField::CheckInactive() const {
    if (FDataSet && FDataSet->Active())
        DatabaseError("Field '" + DisplayName() + "' cannot be changed while its dataset is open");
}

// Both datasets are checked before anything changes, so a refusal leaves the field attached where
// it was. The field leaves the old dataset while FDataSet still points to it and joins the new one
// after the pointer is set.
void TField::SetDataSet(TDataSet* value) {
    if (value == FDataSet) return;
    if (FDataSet) FDataSet->CheckInactive();
    if (value) value->CheckInactive();
    if (FDataSet) FDataSet->RemoveField(this);
    FDataSet = value;
    if (FDataSet) FDataSet->AddField(this);
}

// Setting the same name again returns before the check and is therefore allowed on an open
// dataset; the same holds for the size and the kind.
void TField::SetFieldName(const std::string& value) {
    if (value == FFieldName) return;
    CheckInactive();
    FFieldName = value;
}

void TField::SetSize(int32_t value) {
    if (value == FSize) return;
    CheckInactive();
    if (value < 0) DatabaseError("Invalid size for field '" + DisplayName() + "'");
    FSize = value;
}

void TField::SetFieldKind(TFieldKind value) {
    if (value == FFieldKind) return;
    CheckInactive();
    FFieldKind = value;
}

// May change while the dataset is open, since CanModify looks at the flag on each call.
void TField::SetReadOnly(bool value) {
    FReadOnly = value;
}

// Also allowed on an open dataset, which then reports a layout change to those that show it. A
// closed dataset sends nothing, and neither does an unchanged value.
void TField::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    if (FDataSet && FDataSet->Active()) FDataSet->DataEvent(TDataEvent::deLayoutChange, 0);
}

std::string TField::DisplayLabel() const {
    return DisplayName();
}

// A label equal to the field name is kept as empty, the published default, so it counts as not
// set.
void TField::SetDisplayLabel(const std::string& value) {
    FDisplayLabel = value == FFieldName ? std::string() : value;
}

// A stored width of 0 means that none was set, and the field's default width applies.
int32_t TField::DisplayWidth() const {
    return FDisplayWidth > 0 ? FDisplayWidth : DefaultWidth();
}

// A negative width becomes 0 and so brings back the default width.
void TField::SetDisplayWidth(int32_t value) {
    FDisplayWidth = std::max(value, 0);
}

int32_t TField::Index() const {
    return FDataSet ? FDataSet->Fields().IndexOf(this) : -1;
}

// A data field also needs a positive field number, that is, a place in the record. The other kinds
// skip that test and depend on the read-only flag and the dataset alone.
bool TField::CanModify() const {
    if (FReadOnly || !FDataSet) return false;
    if (FFieldKind == TFieldKind::fkData && FFieldNo <= 0) return false;
    return FDataSet->CanModify();
}

// While Validate runs, the answer comes from the proposed value and not from the record, so an
// OnValidate handler sees the new value through the ordinary accessors. A null pending buffer
// means that NULL is proposed. A null argument asks only whether there is a value. Otherwise the
// argument needs room for DataSize() bytes.
bool TField::GetData(void* buffer) const {
    if (FValidating) {
        if (!FValueBuffer) return false;
        if (buffer) std::memcpy(buffer, FValueBuffer, static_cast<size_t>(DataSize()));
        return true;
    }
    if (!FDataSet) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    return FDataSet->GetFieldData(this, buffer);
}

// The buffer must hold the value in the native form of the field's type; the typed setters below
// build it and then come here.
void TField::SetData(const void* buffer) {
    if (!FDataSet) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    FDataSet->SetFieldData(this, buffer);
}

bool TField::IsNull() const {
    return !GetData(nullptr);
}

// Lends the proposed buffer to GetData for the time of the handler. The handler rejects a value by
// raising, and the exception goes on to the caller.
void TField::Validate(const void* buffer) {
    if (!OnValidate) return;
    FValueBuffer = buffer;
    FValidating = true;
    try {
        OnValidate(this);
    } catch (...) {
        // The loan has to end on this path too; otherwise GetData would go on reading a buffer
        // that the caller may have freed.
        FValidating = false;
        FValueBuffer = nullptr;
        throw;
    }
    FValidating = false;
    FValueBuffer = nullptr;
}

void TField::Change() {
    if (OnChange) OnChange(this);
}

// The field travels as an integer in the event's info value, and the receiver has to cast it back
// to a field pointer.
void TField::FocusControl() {
    if (FDataSet && FDataSet->Active())
        FDataSet->DataEvent(TDataEvent::deFocusControl, reinterpret_cast<intptr_t>(this));
}

// Does not return, which is why the accessors below that end in it need no return value.
void TField::AccessError(const std::string& typeName) const {
    DatabaseError("Cannot access field '" + DisplayName() + "' as type " + typeName);
}

void TField::ConvertError(const std::string& text) const {
    DatabaseError("'" + text + "' is not a valid value for field '" + DisplayName() + "'");
}

// With a handler the text starts empty and is entirely the handler's to fill; the field's own text
// is not offered to it. The flag tells display (true) from editing (false, see Text).
std::string TField::DisplayText() const {
    if (!OnGetText) return AsString();
    std::string text;
    OnGetText(const_cast<TField*>(this), text, true);
    return text;
}

std::string TField::Text() const {
    if (!OnGetText) return AsString();
    std::string text;
    OnGetText(const_cast<TField*>(this), text, false);
    return text;
}

// A handler replaces the default storing, so it has to assign the field itself.
void TField::SetText(const std::string& value) {
    if (OnSetText)
        OnSetText(this, value);
    else
        SetAsString(value);
}

// The base accessors refuse the type by raising. A field class overrides those that it supports,
// and the rest keep reporting an access error.
std::string TField::GetAsString() const {
    AccessError("String");
}
void TField::SetAsStringValue(const std::string&) {
    AccessError("String");
}
int32_t TField::GetAsInteger() const {
    AccessError("Integer");
}
void TField::SetAsIntegerValue(int32_t) {
    AccessError("Integer");
}
int64_t TField::GetAsLargeInt() const {
    AccessError("LargeInt");
}
void TField::SetAsLargeIntValue(int64_t) {
    AccessError("LargeInt");
}
double TField::GetAsFloat() const {
    AccessError("Float");
}
void TField::SetAsFloatValue(double) {
    AccessError("Float");
}
// By default currency goes through the floating-point accessors, with 1.25 as 12500. A class
// without those reports the error for Float.
int64_t TField::GetAsCurrency() const {
    return static_cast<int64_t>(std::llround(GetAsFloat() * 10000.0));
}
void TField::SetAsCurrencyValue(int64_t value) {
    SetAsFloatValue(static_cast<double>(value) / 10000.0);
}
bool TField::GetAsBoolean() const {
    AccessError("Boolean");
}
void TField::SetAsBooleanValue(bool) {
    AccessError("Boolean");
}
TDateTime TField::GetAsDateTime() const {
    AccessError("DateTime");
}
void TField::SetAsDateTimeValue(TDateTime) {
    AccessError("DateTime");
}
Variant TField::GetAsVariant() const {
    AccessError("Variant");
}
void TField::SetVarValue(const Variant&) {
    AccessError("Variant");
}

// Null and Empty both clear the field. Conversion failures of the variant are turned into database
// errors that name the field, while a database error, such as a range violation, passes through
// unchanged.
void TField::SetAsVariant(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    try {
        SetVarValue(value);
    } catch (const EVariantError&) {
        // An array is reported by its type name, before the other values, which are quoted as
        // text.
        if (value.IsArray()) AccessError(value.TypeName());
        ConvertError(VarToStr(value));
    }
}

Variant TField::OldValue() const {
    if (!FDataSet) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    return FDataSet->GetStateFieldValue(TDataSetState::dsOldValue, this);
}

Variant TField::NewValue() const {
    if (!FDataSet) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    return FDataSet->GetStateFieldValue(TDataSetState::dsNewValue, this);
}

// Resolves the dataset name noted by the DataSet property, searching only among the components of
// this field's owner. Without an owner a noted name ends in the not-found error.
void TField::Loaded() {
    TComponent::Loaded();
    if (FPendingDataSetName.empty()) return;
    // The name is taken before the search, so a further call does not repeat it, even after a
    // failure. The explicit clear is needed because a moved-from string has no guaranteed content.
    const std::string name = std::move(FPendingDataSetName);
    FPendingDataSetName.clear();
    TComponent* found = Owner() ? Owner()->FindComponent(name) : nullptr;
    auto* dataSet = dynamic_cast<TDataSet*>(found);
    if (!dataSet)
        DatabaseError("Dataset '" + name + "' of field '" + DisplayName() + "' not found");
    SetDataSet(dataSet);
}

// ---- TStringField -----------------------------------------------------------

TStringField::TStringField(TComponent* owner) : TField(owner) {
    // The size can be set here because a field under construction has no dataset yet. Twenty
    // characters take 21 bytes in the record.
    SetDataType(TFieldType::ftString);
    SetSize(20);
}

// There is no shortcut for an unchanged value, so on an open dataset this raises in every case.
void TStringField::SetFixedChar(bool value) {
    CheckInactive();
    SetDataType(value ? TFieldType::ftFixedChar : TFieldType::ftString);
}

std::string TStringField::GetAsString() const {
    std::vector<uint8_t> buffer;
    // NULL reads as empty text; only IsNull tells the two apart.
    if (!ReadNative(*this, buffer)) return std::string();
    return GetFieldString(buffer.data(), Size());
}

// The length is counted in bytes of the string. Empty text is stored as an empty string and not as
// NULL, unlike in the numeric fields, where blank text clears.
void TStringField::SetAsStringValue(const std::string& value) {
    if (static_cast<int32_t>(value.size()) > Size())
        DatabaseError("Value of field '" + DisplayName() + "' is longer than " + IntToStr(Size()) +
                      " characters");
    // The buffer is zeroed first, so the bytes behind the text are always 0 in the record.
    std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()), 0);
    PutFieldString(buffer.data(), value);
    SetData(buffer.data());
}

// The text is parsed on each read. Text that is no number raises and is not taken as 0.
int32_t TStringField::GetAsInteger() const {
    const std::string text = GetAsString();
    int32_t value = 0;
    if (!TryStrToInt(text, value)) ConvertError(text);
    return value;
}

// Numbers are stored as text and pass the length check: 12345 in a field of size 3 raises and is
// not cut.
void TStringField::SetAsIntegerValue(int32_t value) {
    SetAsStringValue(IntToStr(value));
}

int64_t TStringField::GetAsLargeInt() const {
    const std::string text = GetAsString();
    int64_t value = 0;
    if (!TryStrToInt64(text, value)) ConvertError(text);
    return value;
}

void TStringField::SetAsLargeIntValue(int64_t value) {
    SetAsStringValue(IntToStr(value));
}

double TStringField::GetAsFloat() const {
    const std::string text = GetAsString();
    double value = 0;
    if (!TryStrToFloat(text, value)) ConvertError(text);
    return value;
}

void TStringField::SetAsFloatValue(double value) {
    SetAsStringValue(FloatToStr(value));
}

// Case and surrounding blanks do not matter. NULL and blank text read as false, but other texts,
// such as "1", raise.
bool TStringField::GetAsBoolean() const {
    const std::string text = Trim(GetAsString());
    if (SameText(text, "True") || SameText(text, "T")) return true;
    if (SameText(text, "False") || SameText(text, "F") || text.empty()) return false;
    ConvertError(text);
}

void TStringField::SetAsBooleanValue(bool value) {
    SetAsStringValue(value ? "True" : "False");
}

// The variant's parser does the work; its errors are replaced by one that names the field.
TDateTime TStringField::GetAsDateTime() const {
    const std::string text = GetAsString();
    try {
        return Variant(text).AsDateTime();
    } catch (const Exception&) {
        ConvertError(text);
    }
}

void TStringField::SetAsDateTimeValue(TDateTime value) {
    SetAsStringValue(Variant::FromDateTime(value).AsString());
}

// NULL comes out as an empty string here, since GetAsString makes no difference between them.
Variant TStringField::GetAsVariant() const {
    return Variant(GetAsString());
}

void TStringField::SetVarValue(const Variant& value) {
    SetAsStringValue(value.AsString());
}

// The base constructor has already set the type and size of a plain string, so both are replaced
// here.
TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
    SetDataType(TFieldType::ftGuid);
    SetSize(38);
}

// ---- integers ---------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* owner)
    : TField(owner),
      FMinValue(std::numeric_limits<int32_t>::min()),
      FMaxValue(std::numeric_limits<int32_t>::max()) {
    // The allowed range starts as the whole int32 range, matching the four bytes stored.
    SetDataType(TFieldType::ftInteger);
}

// The limits concern writing only; values already in the record are read without a check. For a
// four-byte field they must stay within int32, since StoreValue narrows the value after testing
// it.
void TIntegerField::SetRange(int64_t minValue, int64_t maxValue) {
    FMinValue = minValue;
    FMaxValue = maxValue;
}

// GetValue and StoreValue deal with the stored width, while the other accessors work on 64 bits
// through them. TSmallintField and TLargeintField bring their own pair for 2 and 8 bytes. On NULL
// the result is false and value is left alone.
bool TIntegerField::GetValue(int64_t& value) const {
    uint8_t buffer[4] = {};
    if (!GetData(buffer)) return false;
    value = GetFieldInt32(buffer);
    return true;
}

void TIntegerField::StoreValue(int64_t value) {
    // Tested on the 64-bit value, before the cast below could wrap it into the range.
    if (value < FMinValue || value > FMaxValue)
        DatabaseError(IntToStr(value) + " is not a valid value for field '" + DisplayName() +
                      "'. The allowed range is " + IntToStr(FMinValue) + " to " +
                      IntToStr(FMaxValue));
    uint8_t buffer[4];
    PutFieldInt32(buffer, static_cast<int32_t>(value));
    SetData(buffer);
}

std::string TIntegerField::GetAsString() const {
    int64_t value = 0;
    return GetValue(value) ? IntToStr(value) : std::string();
}

void TIntegerField::SetAsStringValue(const std::string& value) {
    // Blank text clears the field, it does not store 0.
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    int64_t number = 0;
    // Parsed as 64 bits, so that a number such as 3000000000 gets as far as StoreValue and is
    // reported with the allowed range.
    if (!TryStrToInt64(value, number)) ConvertError(value);
    StoreValue(number);
}

// NULL reads as 0. The range test matters for fields with wider storage: a TLargeintField holding
// 3000000000 raises here and is not cut.
int32_t TIntegerField::GetAsInteger() const {
    int64_t value = 0;
    if (!GetValue(value)) return 0;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        AccessError("Integer");
    return static_cast<int32_t>(value);
}

void TIntegerField::SetAsIntegerValue(int32_t value) {
    StoreValue(value);
}

int64_t TIntegerField::GetAsLargeInt() const {
    int64_t value = 0;
    return GetValue(value) ? value : 0;
}

void TIntegerField::SetAsLargeIntValue(int64_t value) {
    StoreValue(value);
}

double TIntegerField::GetAsFloat() const {
    return static_cast<double>(GetAsLargeInt());
}

// Halves round away from zero, so 2.5 stores 3 and -2.5 stores -3.
void TIntegerField::SetAsFloatValue(double value) {
    const double rounded = std::round(value);
    // The bounds lie just inside the int64 range, which keeps the cast defined. NaN fails both
    // comparisons, and the negated test refuses it as well.
    if (!(rounded >= -9.2e18 && rounded <= 9.2e18)) ConvertError(FloatToStr(value));
    StoreValue(static_cast<int64_t>(rounded));
}

Variant TIntegerField::GetAsVariant() const {
    return Variant(GetAsInteger());
}

void TIntegerField::SetVarValue(const Variant& value) {
    StoreValue(value.AsInt64());
}

// Replaces the base's type and range, so that values outside -32768..32767 are refused.
TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(TFieldType::ftSmallint);
    SetRange(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
}

bool TSmallintField::GetValue(int64_t& value) const {
    uint8_t buffer[2] = {};
    if (!GetData(buffer)) return false;
    value = GetFieldInt16(buffer);
    return true;
}

void TSmallintField::StoreValue(int64_t value) {
    // The base's StoreValue repeats the test and raises the range error, so the call does not come
    // back and the cast below sees only values that fit.
    if (value < MinValue() || value > MaxValue()) TIntegerField::StoreValue(value);
    uint8_t buffer[2];
    PutFieldInt16(buffer, static_cast<int16_t>(value));
    SetData(buffer);
}

// Stored and checked like a plain integer; only the type differs.
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(TFieldType::ftAutoInc);
}

TLargeintField::TLargeintField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(TFieldType::ftLargeint);
    SetRange(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

// The base returns a 32-bit variant and would raise for larger values, so the full width is passed
// on here.
Variant TLargeintField::GetAsVariant() const {
    return Variant(GetAsLargeInt());
}

bool TLargeintField::GetValue(int64_t& value) const {
    uint8_t buffer[8] = {};
    if (!GetData(buffer)) return false;
    value = GetFieldInt64(buffer);
    return true;
}

void TLargeintField::StoreValue(int64_t value) {
    uint8_t buffer[8];
    PutFieldInt64(buffer, value);
    SetData(buffer);
}

// ---- TFloatField ------------------------------------------------------------

TFloatField::TFloatField(TComponent* owner) : TField(owner) {
    SetDataType(TFieldType::ftFloat);
}

// NULL reads as 0.0.
double TFloatField::GetAsFloat() const {
    uint8_t buffer[8] = {};
    return GetData(buffer) ? GetFieldDouble(buffer) : 0.0;
}

void TFloatField::SetAsFloatValue(double value) {
    // NaN and the infinities are refused, so they do not get into the record through this setter.
    if (!std::isfinite(value)) ConvertError(FloatToStr(value));
    uint8_t buffer[8];
    PutFieldDouble(buffer, value);
    SetData(buffer);
}

std::string TFloatField::GetAsString() const {
    // NULL is asked for first because GetAsFloat would turn it into 0, which would then be shown
    // as a number.
    return IsNull() ? std::string() : FloatToStr(GetAsFloat());
}

void TFloatField::SetAsStringValue(const std::string& value) {
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    double number = 0;
    if (!TryStrToFloat(value, number)) ConvertError(value);
    SetAsFloatValue(number);
}

int32_t TFloatField::GetAsInteger() const {
    // Rounded before the range test: 2147483647.4 is accepted as 2147483647, while 2147483647.5
    // rounds to one more and raises.
    const double value = std::round(GetAsFloat());
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        AccessError("Integer");
    return static_cast<int32_t>(value);
}

void TFloatField::SetAsIntegerValue(int32_t value) {
    SetAsFloatValue(value);
}

int64_t TFloatField::GetAsLargeInt() const {
    const double value = std::round(GetAsFloat());
    // The limit stays a little below 2^63 so that the cast is defined; written as a negation, the
    // test also refuses NaN.
    if (!(value >= -9.2e18 && value <= 9.2e18)) AccessError("LargeInt");
    return static_cast<int64_t>(value);
}

// Above 2^53 a double no longer holds each whole number: 9007199254740993 is stored as
// 9007199254740992.
void TFloatField::SetAsLargeIntValue(int64_t value) {
    SetAsFloatValue(static_cast<double>(value));
}

// Like the base's version, but with a range test, so a value too large for a currency raises an
// access error.
int64_t TFloatField::GetAsCurrency() const {
    const double value = std::round(GetAsFloat() * 10000.0);
    if (!(value >= -9.2e18 && value <= 9.2e18)) AccessError("Currency");
    return static_cast<int64_t>(value);
}

void TFloatField::SetAsCurrencyValue(int64_t value) {
    SetAsFloatValue(static_cast<double>(value) / 10000.0);
}

Variant TFloatField::GetAsVariant() const {
    return Variant(GetAsFloat());
}

void TFloatField::SetVarValue(const Variant& value) {
    SetAsFloatValue(value.AsDouble());
}

// ---- TBCDField --------------------------------------------------------------

TBCDField::TBCDField(TComponent* owner) : TField(owner) {
    SetDataType(TFieldType::ftBCD);
}

// All reads of this field go through the currency form, so at most four decimals come out,
// whatever the record holds. NULL reads as 0, and a malformed record raises.
int64_t TBCDField::GetAsCurrency() const {
    TBcd bcd;
    if (!GetData(&bcd)) return 0;
    int64_t value = 0;
    if (!BCDToCurr(bcd, value))
        DatabaseError("Invalid decimal value in field '" + DisplayName() + "'");
    return value;
}

// Size is the number of decimals here, limited to 0..4: 1.2345 is stored as 1.23 at size 2 and as
// 1 at size 0. The 32 digits have room for any 64-bit count.
void TBCDField::SetAsCurrencyValue(int64_t value) {
    TBcd bcd;
    if (!CurrToBCD(value, bcd, 32, std::clamp(Size(), 0, 4)))
        ConvertError(Variant::FromCurrency(value).AsString());
    SetData(&bcd);
}

std::string TBCDField::GetAsString() const {
    return IsNull() ? std::string() : Variant::FromCurrency(GetAsCurrency()).AsString();
}

void TBCDField::SetAsStringValue(const std::string& value) {
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    try {
        // The text is read as a currency and not as a double, so decimal fractions do not pass
        // through binary rounding.
        SetAsCurrencyValue(Variant(value).AsCurrency());
    } catch (const EVariantError&) {
        ConvertError(value);
    }
}

int32_t TBCDField::GetAsInteger() const {
    const int64_t value = GetAsLargeInt();
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        AccessError("Integer");
    return static_cast<int32_t>(value);
}

void TBCDField::SetAsIntegerValue(int32_t value) {
    // Widened before the multiplication; 300000 times 10000 would already overflow 32 bits.
    SetAsCurrencyValue(int64_t{value} * 10000);
}

int64_t TBCDField::GetAsLargeInt() const {
    // Ten-thousandths rounded half away from zero to a whole number.
    const int64_t c = GetAsCurrency();
    // Half a unit is added to the magnitude and the division cuts the rest: 15000 (1.5) gives 2,
    // 14999 gives 1 and -15000 gives -2.
    return c >= 0 ? (c + 5000) / 10000 : -((-c + 5000) / 10000);
}

void TBCDField::SetAsLargeIntValue(int64_t value) {
    // The limits are divided so that the test itself cannot overflow; the largest whole number
    // accepted is 922337203685477.
    if (value > std::numeric_limits<int64_t>::max() / 10000 ||
        value < std::numeric_limits<int64_t>::min() / 10000)
        ConvertError(IntToStr(value));
    SetAsCurrencyValue(value * 10000);
}

double TBCDField::GetAsFloat() const {
    return static_cast<double>(GetAsCurrency()) / 10000.0;
}

// Rounding happens in two steps: to four decimals here, then to the field's own number of decimals
// in SetAsCurrencyValue.
void TBCDField::SetAsFloatValue(double value) {
    const double scaled = std::round(value * 10000.0);
    if (!(scaled >= -9.2e18 && scaled <= 9.2e18)) ConvertError(FloatToStr(value));
    SetAsCurrencyValue(static_cast<int64_t>(scaled));
}

Variant TBCDField::GetAsVariant() const {
    return Variant::FromCurrency(GetAsCurrency());
}

void TBCDField::SetVarValue(const Variant& value) {
    SetAsCurrencyValue(value.AsCurrency());
}

// ---- TBooleanField ----------------------------------------------------------

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
    SetDataType(TFieldType::ftBoolean);
}

// NULL reads as false; GetAsString keeps the difference by returning empty text for it.
bool TBooleanField::GetAsBoolean() const {
    uint8_t buffer[2] = {};
    return GetData(buffer) && GetFieldWordBool(buffer);
}

void TBooleanField::SetAsBooleanValue(bool value) {
    uint8_t buffer[2];
    PutFieldWordBool(buffer, value);
    SetData(buffer);
}

std::string TBooleanField::GetAsString() const {
    if (IsNull()) return std::string();
    return GetAsBoolean() ? "True" : "False";
}

// Accepts the words that TStringField reads as Booleans; blank text sets NULL, and others, such as
// "1", raise with the untrimmed text in the message.
void TBooleanField::SetAsStringValue(const std::string& value) {
    const std::string text = Trim(value);
    if (text.empty())
        Clear();
    else if (SameText(text, "True") || SameText(text, "T"))
        SetAsBooleanValue(true);
    else if (SameText(text, "False") || SameText(text, "F"))
        SetAsBooleanValue(false);
    else
        ConvertError(value);
}

Variant TBooleanField::GetAsVariant() const {
    return Variant(GetAsBoolean());
}

void TBooleanField::SetVarValue(const Variant& value) {
    SetAsBooleanValue(value.AsBoolean());
}

// ---- dates and times --------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) {
    SetDataType(TFieldType::ftDateTime);
}

// The record holds milliseconds since the start of the day count, which are split into day and
// time and then turned into the platform's fractional days. NULL reads as 0.0.
TDateTime TDateTimeField::GetAsDateTime() const {
    uint8_t buffer[8] = {};
    if (!GetData(buffer)) return 0.0;
    return TimeStampToDateTime(MSecsToTimeStamp(GetFieldDouble(buffer)));
}

// Noon of 1899-12-30 is 0.5 as a date-time, becomes Date 693594 with Time 43200000, and is stored
// as 59926564800000. Anything finer than a millisecond is lost.
void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
    uint8_t buffer[8];
    PutFieldDouble(buffer, TimeStampToMSecs(DateTimeToTimeStamp(value)));
    SetData(buffer);
}

// The text and variant accessors rely on GetAsDateTime and SetAsDateTimeValue, for which
// TDateField and TTimeField have versions of their own storage.
std::string TDateTimeField::GetAsString() const {
    return IsNull() ? std::string() : DateTimeText(Picture(), GetAsDateTime());
}

void TDateTimeField::SetAsStringValue(const std::string& value) {
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    TDateTime dt = 0;
    // Only the conversion is guarded. Storing happens after the block, so an error raised by the
    // dataset keeps its own message.
    try {
        dt = Variant(value).AsDateTime();
    } catch (const Exception&) {
        ConvertError(value);
    }
    SetAsDateTimeValue(dt);
}

Variant TDateTimeField::GetAsVariant() const {
    return Variant::FromDateTime(GetAsDateTime());
}

void TDateTimeField::SetVarValue(const Variant& value) {
    SetAsDateTimeValue(value.AsDateTime());
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(TFieldType::ftDate);
}

// The stamp's Time stays 0, so the result is midnight of the stored day.
TDateTime TDateField::GetAsDateTime() const {
    uint8_t buffer[4] = {};
    if (!GetData(buffer)) return 0.0;
    TTimeStamp stamp;
    stamp.Date = GetFieldInt32(buffer);
    return TimeStampToDateTime(stamp);
}

// Only the day is kept: 2.75 stores 693596 and reads back as 2.0.
void TDateField::SetAsDateTimeValue(TDateTime value) {
    uint8_t buffer[4];
    PutFieldInt32(buffer, DateTimeToTimeStamp(value).Date);
    SetData(buffer);
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(TFieldType::ftTime);
}

// Divided directly, without a time stamp, because a stamp with Date 0 would add an offset of
// 693594 days. 21600000 reads as 0.25.
TDateTime TTimeField::GetAsDateTime() const {
    uint8_t buffer[4] = {};
    if (!GetData(buffer)) return 0.0;
    return static_cast<double>(GetFieldInt32(buffer)) / 86400000.0;
}

// Only the time of day is kept: 2.25 stores 21600000, the same as 0.25.
void TTimeField::SetAsDateTimeValue(TDateTime value) {
    uint8_t buffer[4];
    PutFieldInt32(buffer, DateTimeToTimeStamp(value).Time);
    SetData(buffer);
}

// ---- byte strings -----------------------------------------------------------

TBytesField::TBytesField(TComponent* owner) : TField(owner) {
    SetDataType(TFieldType::ftBytes);
    SetSize(16);
}

// ReadBytes and WriteBytes hold the layout of the record form, and the accessors below use nothing
// else of it. TVarBytesField replaces the two to add a length.
std::vector<uint8_t> TBytesField::ReadBytes(const std::vector<uint8_t>& buffer) const {
    return GetFieldBytes(buffer.data(), Size());
}

// No length is stored, so a short value is filled up with zeros: three bytes written at size 16
// read back as sixteen. A longer value raises and is not cut.
std::vector<uint8_t> TBytesField::WriteBytes(const std::vector<uint8_t>& value) const {
    if (static_cast<int32_t>(value.size()) > Size())
        DatabaseError("Value of field '" + DisplayName() + "' is longer than " + IntToStr(Size()) +
                      " bytes");
    std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()), 0);
    PutFieldBytes(buffer.data(), value.data(), static_cast<int32_t>(value.size()));
    return buffer;
}

// NULL gives an empty vector, whereas a stored value always has Size() bytes in this class.
std::vector<uint8_t> TBytesField::AsBytes() const {
    std::vector<uint8_t> buffer;
    if (!ReadNative(*this, buffer)) return {};
    return ReadBytes(buffer);
}

// An empty vector does not set NULL; at a fixed length it is stored as all zeros.
void TBytesField::SetAsBytes(const std::vector<uint8_t>& value) {
    const std::vector<uint8_t> buffer = WriteBytes(value);
    SetData(buffer.data());
}

// The bytes are copied unchanged, including the zeros that fill up a short value.
std::string TBytesField::GetAsString() const {
    const std::vector<uint8_t> bytes = AsBytes();
    return std::string(bytes.begin(), bytes.end());
}

void TBytesField::SetAsStringValue(const std::string& value) {
    SetAsBytes(std::vector<uint8_t>(value.begin(), value.end()));
}

Variant TBytesField::GetAsVariant() const {
    return Variant::FromBytes(AsBytes());
}

// A byte array is stored as it is; other variants are turned into text, and the bytes of that text
// are stored.
void TBytesField::SetVarValue(const Variant& value) {
    if (value.VarType() == (varArray | varByte))
        SetAsBytes(value.ByteArray());
    else
        SetAsStringValue(value.AsString());
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner) {
    // The size of 16 from the base constructor stays; with the 16-bit length the field takes 18
    // bytes in the record.
    SetDataType(TFieldType::ftVarBytes);
}

std::vector<uint8_t> TVarBytesField::ReadBytes(const std::vector<uint8_t>& buffer) const {
    std::vector<uint8_t> bytes = GetFieldVarBytes(buffer.data());
    if (static_cast<int32_t>(bytes.size()) > Size()) bytes.resize(static_cast<size_t>(Size()));
    return bytes;
}

// The stored length makes short values come back at their own length: three bytes written are
// three bytes read, and the zeros behind them are not returned.
std::vector<uint8_t> TVarBytesField::WriteBytes(const std::vector<uint8_t>& value) const {
    if (static_cast<int32_t>(value.size()) > Size())
        DatabaseError("Value of field '" + DisplayName() + "' is longer than " + IntToStr(Size()) +
                      " bytes");
    std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()), 0);
    PutFieldVarBytes(buffer.data(), value.data(), static_cast<int32_t>(value.size()));
    return buffer;
}

// ---- large objects ----------------------------------------------------------

TBlobField::TBlobField(TComponent* owner) : TField(owner) {
    SetDataType(TFieldType::ftBlob);
}

// All access to the content goes through here. The dataset creates the stream and the caller owns
// it; a dataset that returns none leads to an access error.
std::unique_ptr<TStream> TBlobField::OpenStream(TBlobStreamMode mode) const {
    if (!DataSet()) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    std::unique_ptr<TStream> stream =
        DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), mode);
    if (!stream) AccessError("Blob");
    return stream;
}

// The content is written at the target's current position, which is neither rewound nor cut. An
// empty object writes nothing.
void TBlobField::SaveToStream(TStream& stream) {
    std::unique_ptr<TStream> blob = OpenStream(TBlobStreamMode::bmRead);
    blob->SetPosition(0);
    if (blob->Size() > 0) stream.CopyFrom(*blob, 0);
}

// The source is read from its start, wherever it was positioned. For an empty source the write
// stream is still opened, but nothing is copied.
void TBlobField::LoadFromStream(TStream& stream) {
    std::unique_ptr<TStream> blob = OpenStream(TBlobStreamMode::bmWrite);
    stream.SetPosition(0);
    if (stream.Size() > 0) blob->CopyFrom(stream, 0);
}

// The content is collected in memory first, so the file is not touched until all of it has been
// read.
void TBlobField::SaveToFile(const std::string& fileName) {
    TMemoryStream data;
    SaveToStream(data);
    data.SaveToFile(fileName);
}

// The file is read completely before the object's write stream is opened, so a failure to read it
// comes before any change to the field.
void TBlobField::LoadFromFile(const std::string& fileName) {
    TMemoryStream data;
    data.LoadFromFile(fileName);
    LoadFromStream(data);
}

// NULL and an empty object both give an empty vector. The cast is needed only because SaveToStream
// is not const; the field is not changed.
std::vector<uint8_t> TBlobField::AsBytes() const {
    if (IsNull()) return {};
    TMemoryStream data;
    const_cast<TBlobField*>(this)->SaveToStream(data);
    return std::vector<uint8_t>(data.Memory(), data.Memory() + data.Size());
}

// An empty value opens and closes the write stream without writing to it; Clear is not called.
void TBlobField::SetAsBytes(const std::vector<uint8_t>& value) {
    std::unique_ptr<TStream> blob = OpenStream(TBlobStreamMode::bmWrite);
    if (!value.empty()) blob->WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
}

std::string TBlobField::GetAsString() const {
    const std::vector<uint8_t> bytes = AsBytes();
    return std::string(bytes.begin(), bytes.end());
}

void TBlobField::SetAsStringValue(const std::string& value) {
    SetAsBytes(std::vector<uint8_t>(value.begin(), value.end()));
}

Variant TBlobField::GetAsVariant() const {
    return Variant::FromBytes(AsBytes());
}

void TBlobField::SetVarValue(const Variant& value) {
    if (value.VarType() == (varArray | varByte))
        SetAsBytes(value.ByteArray());
    else
        SetAsStringValue(value.AsString());
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) {
    SetDataType(TFieldType::ftMemo);
}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) {
    SetDataType(TFieldType::ftGraphic);
}

// A type that is not a large object is ignored without an error, since the stream accessors would
// not suit it.
void TBlobField::SetBlobType(TFieldType type) {
    if (IsBlobFieldType(type)) SetDataType(type);
}

// A memo is offered as text, where the base class would give a byte array.
Variant TMemoField::GetAsVariant() const {
    return Variant(GetAsString());
}

// ---- classes ----------------------------------------------------------------

namespace {

// Each field class T has one class object, created on the first call and kept for good, so its
// address can serve as a parent. Name and parent count on that first call only.
template <class T>
const TComponentClass& FieldClass(const char* name, const TComponentClass* parent) {
    static const TComponentClass kClass(name, parent, MakeFactory<T, TComponent, TComponent*>());
    return kClass;
}

// Without a factory no plain TField can be created from it. It is the parent of the others and is
// not in the list that FieldClasses returns.
const TComponentClass& FieldBaseClass() {
    static const TComponentClass kClass("TField", nullptr, nullptr);
    return kClass;
}

// The parents are created first because the derived entries take their addresses. The list keeps
// that order too, with each parent before its children.
std::vector<const TComponentClass*> FieldClasses() {
    const TComponentClass& base = FieldBaseClass();
    const TComponentClass& str = FieldClass<TStringField>("TStringField", &base);
    const TComponentClass& integer = FieldClass<TIntegerField>("TIntegerField", &base);
    const TComponentClass& dateTime = FieldClass<TDateTimeField>("TDateTimeField", &base);
    const TComponentClass& bytes = FieldClass<TBytesField>("TBytesField", &base);
    const TComponentClass& blob = FieldClass<TBlobField>("TBlobField", &base);
    return {&str,
            &FieldClass<TGuidField>("TGuidField", &str),
            &integer,
            &FieldClass<TSmallintField>("TSmallintField", &integer),
            &FieldClass<TAutoIncField>("TAutoIncField", &integer),
            &FieldClass<TLargeintField>("TLargeintField", &integer),
            &FieldClass<TFloatField>("TFloatField", &base),
            &FieldClass<TBCDField>("TBCDField", &base),
            &FieldClass<TBooleanField>("TBooleanField", &base),
            &dateTime,
            &FieldClass<TDateField>("TDateField", &dateTime),
            &FieldClass<TTimeField>("TTimeField", &dateTime),
            &bytes,
            &FieldClass<TVarBytesField>("TVarBytesField", &bytes),
            &blob,
            &FieldClass<TMemoField>("TMemoField", &blob),
            &FieldClass<TGraphicField>("TGraphicField", &blob)};
}

}  // namespace

// Creates the class that matches a field type and sets the type where one class serves several.
// ftUnknown and ftCurrency have no case here and give nullptr, so the caller must test the result.
TField* CreateFieldOfType(TFieldType type, TComponent* owner) {
    switch (type) {
        case TFieldType::ftString:
            return new TStringField(owner);
        case TFieldType::ftFixedChar: {
            auto* field = new TStringField(owner);
            // The constructor starts with ftString, so the fixed form has to be chosen afterwards.
            field->SetFixedChar(true);
            return field;
        }
        case TFieldType::ftGuid:
            return new TGuidField(owner);
        case TFieldType::ftSmallint:
            return new TSmallintField(owner);
        case TFieldType::ftInteger:
            return new TIntegerField(owner);
        case TFieldType::ftAutoInc:
            return new TAutoIncField(owner);
        case TFieldType::ftLargeint:
            return new TLargeintField(owner);
        case TFieldType::ftFloat:
            return new TFloatField(owner);
        case TFieldType::ftBCD:
            return new TBCDField(owner);
        case TFieldType::ftBoolean:
            return new TBooleanField(owner);
        case TFieldType::ftDate:
            return new TDateField(owner);
        case TFieldType::ftTime:
            return new TTimeField(owner);
        case TFieldType::ftDateTime:
            return new TDateTimeField(owner);
        case TFieldType::ftBytes:
            return new TBytesField(owner);
        case TFieldType::ftVarBytes:
            return new TVarBytesField(owner);
        case TFieldType::ftBlob:
            return new TBlobField(owner);
        case TFieldType::ftMemo:
            return new TMemoField(owner);
        case TFieldType::ftFmtMemo: {
            auto* field = new TMemoField(owner);
            // TMemoField starts as ftMemo; without this call the field would report the wrong
            // type.
            field->SetBlobType(type);
            return field;
        }
        case TFieldType::ftGraphic:
            return new TGraphicField(owner);
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
        case TFieldType::ftTypedBinary: {
            // OLE content is kept and shown by its glyph; it is not run here.
            auto* field = new TBlobField(owner);
            field->SetBlobType(type);
            return field;
        }
        default:
            return nullptr;
    }
}

// Registers parents before children, as the list is ordered. The class objects are static, so a
// repeated call passes the same ones again.
void RegisterFieldClasses() {
    for (const TComponentClass* c : FieldClasses()) RegisterClass(*c);
}

}  // namespace platform
