// Parameter values and parameter lists: error reports that name the
// parameter, the image with its definition, lookup by name and the exchange
// of output values.
#include "dbengine/foundation/params.h"

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine {

namespace {

bool CarriesOutput(int32_t Direction) {
    return Direction == PARAM_DIRECTION_OUTPUT || Direction == PARAM_DIRECTION_INPUT_OUTPUT ||
           Direction == PARAM_DIRECTION_RESULT;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXParamValue

TBVXParamValue::TBVXParamValue() : TBVXContainedValue(true) {}

bool TBVXParamValue::EnforcesLength() {
    return true;
}

void TBVXParamValue::RaiseTruncationError(const std::string& Text, bool IsSourceValue) {
    if (IsSourceValue) TBVXValue::RaiseTruncationError(Text, true);
    RaiseValueError("parameter", Name, "The value would result in truncation");
}

void TBVXParamValue::RaiseRangeError(const std::string& Text, bool IsSourceValue) {
    if (IsSourceValue) TBVXValue::RaiseRangeError(Text, true);
    RaiseValueError("parameter", Name, RangeErrorReason());
}

void TBVXParamValue::RaiseConversionError(const std::string& Text, bool IsSourceValue) {
    if (IsSourceValue) TBVXValue::RaiseConversionError(Text, true);
    RaiseValueError("parameter", Name, "A conversion error occurred");
}

void TBVXParamValue::SaveToStream(TBVXMemoryStream& Stream) {
    SaveToStreamWithDefinition(Stream, true);
}

void TBVXParamValue::LoadFromStream(TBVXMemoryStream& Stream) {
    LoadFromStreamWithDefinition(Stream, true);
}

void TBVXParamValue::SaveToStreamWithDefinition(TBVXMemoryStream& Stream, bool WithDefinition) {
    if (WithDefinition) {
        Stream.WriteInteger(Direction);
        Stream.WriteString(Name);
        Stream.WriteInteger(static_cast<int32_t>(DataType));
        Stream.WriteInteger(SubType);
        Stream.WriteInteger(LengthEnforced ? FLength : 0);
        Stream.WriteInteger(static_cast<int32_t>(Scale));
        Stream.WriteInteger(static_cast<int32_t>(Collation));
    }
    TBVXValue::SaveToStream(Stream);
}

void TBVXParamValue::LoadFromStreamWithDefinition(TBVXMemoryStream& Stream, bool WithDefinition) {
    if (WithDefinition) {
        Direction = Stream.ReadInteger();
        Stream.ReadString(Name);
        const int32_t type = Stream.ReadInteger();
        const int32_t sub = Stream.ReadInteger();
        const int32_t length = Stream.ReadInteger();
        const int32_t scale = Stream.ReadInteger();
        const int32_t collation = Stream.ReadInteger();
        SetDataType(static_cast<uint32_t>(type));
        SetSubType(sub);
        SetLength(length);
        SetScale(static_cast<uint32_t>(scale));
        SetCollation(static_cast<uint32_t>(collation));
    }
    TBVXValue::LoadFromStream(Stream);
}

// ---------------------------------------------------------------------------
// TBVXParamValues

TBVXParamValues::TBVXParamValues() : TBVXValues(true) {}

TBVXParamValues::TBVXParamValues(bool AOwnsValues) : TBVXValues(AOwnsValues) {}

TBVXValue* TBVXParamValues::CreateValue(int32_t /*Index*/) {
    return new TBVXParamValue();
}

void TBVXParamValues::RaiseParamNotFound(const std::string& Name) {
    RaiseError(TBVXErrorMessage::ObjectNotFound, {"parameter", Name});
}

void TBVXParamValues::SaveOutputValues(TBVXMemoryStream& Stream) {
    for (int32_t i = 0; i < FCount; ++i) {
        auto* p = static_cast<TBVXParamValue*>(Values[i]);
        if (p && CarriesOutput(p->Direction)) p->SaveToStreamWithDefinition(Stream, false);
    }
}

void TBVXParamValues::LoadOutputValues(TBVXMemoryStream& Stream) {
    for (int32_t i = 0; i < FCount; ++i) {
        auto* p = static_cast<TBVXParamValue*>(Values[i]);
        if (p && CarriesOutput(p->Direction)) p->LoadFromStreamWithDefinition(Stream, false);
    }
}

TBVXParamValue* TBVXParamValues::FindParam(const std::string& Name) {
    for (int32_t i = 0; i < FCount; ++i) {
        auto* p = static_cast<TBVXParamValue*>(Values[i]);
        if (p && SameTextCI(p->Name, Name)) return p;
    }
    RaiseParamNotFound(Name);
    return nullptr;  // a virtual call is not known not to return
}

void TBVXParamValues::FreeParams() {
    if (FOwnsValues) FreeValues();
}

// ---------------------------------------------------------------------------
// TBVXReferencedParamValues

TBVXReferencedParamValues::TBVXReferencedParamValues() : TBVXParamValues(false) {}

bool TBVXReferencedParamValues::OwnsValues() {
    return false;
}

}  // namespace dbengine
