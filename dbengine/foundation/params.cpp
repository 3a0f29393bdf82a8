// Parameter values and parameter lists: error reports that name the
// parameter, the image with its definition, lookup by name and the exchange
// of output values.
#include "dbengine/foundation/params.h"

#include <algorithm>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

bool CarriesOutput(int32_t Direction) {
    return Direction == PARAM_DIRECTION_OUTPUT || Direction == PARAM_DIRECTION_INPUT_OUTPUT ||
           Direction == PARAM_DIRECTION_RESULT;
}

// The kinds whose definition carries a length: text, bytes, large objects.
bool HasDeclaredLength(uint32_t DataType) {
    return DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE || DataType == DATATYPE_LOB;
}

// Char, Byte and GUID: the datum is always exactly the declared length.
bool HasFixedLength(uint32_t DataType, int32_t SubType) {
    return (DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE) && SubType != SUBTYPE_VARIABLE;
}

// The characters or bytes that the value image at Stream's position carries
// for a text or byte datum, -1 for a NULL image; the position is kept. An
// image that has ended reads as an empty datum, as loading it would.
int32_t CarriedDatumLength(TBVXMemoryStream& Stream) {
    const int64_t start = Stream.GetPosition();
    int32_t carried = -1;
    if (Stream.ReadByte() == 0) {
        const int32_t stated = Stream.ReadInteger();
        carried = std::clamp(stated, 0, std::max(Stream.Remaining(), 0));
    }
    Stream.SetPosition(start);
    return carried;
}

// Error 601 "The parameter <Name> is corrupt (<Detail>)": an image whose
// definition its data cannot back.
[[noreturn]] void RaiseImageError(const std::string& Name, const std::string& Detail) {
    RaiseError(TBVXErrorMessage::ObjectCorrupt, {"parameter", Name, Detail});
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
        if (length < 0)
            RaiseImageError(Name,
                            FormatText("The declared length %s is not valid", {IntToText(length)}));
        // Images come from peers: the storage follows the datum the image
        // carries, never the declared length alone. The old length goes
        // first, so that a change of kind does not size storage for it.
        SetNullFlag(true);
        SetLength(0);
        SetDataType(static_cast<uint32_t>(type));
        SetSubType(sub);
        SetLength(0);
        if (HasDeclaredLength(DataType)) FLength = length;
        SetScale(static_cast<uint32_t>(scale));
        SetCollation(static_cast<uint32_t>(collation));
    }
    // A fixed-length datum fills its declared length, so the image must carry
    // all of it (a NULL image carries none and needs none); this holds for
    // the output values that come back for a definition as well.
    if (HasFixedLength(DataType, SubType)) {
        const int32_t carried = CarriedDatumLength(Stream);
        if (carried >= 0 && carried < FLength)
            RaiseImageError(Name, FormatText("The image holds %s of the %s %s it declares",
                                             {IntToText(carried), IntToText(FLength),
                                              DataType == DATATYPE_CHAR ? "characters" : "bytes"}));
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
