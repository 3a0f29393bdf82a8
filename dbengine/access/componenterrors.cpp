// Engine failures as component errors, and the type and parameter
// conversions between engine values and the platform's parameters.
#include "dbengine/access/componenterrors.h"

#include <iterator>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

using platform::TFieldType;
using platform::TParam;
using platform::TParams;
using platform::TParamType;

namespace {

// The message every component error carries: the exception's own text.
std::string MessageOf(const std::exception& E) {
    return E.what();
}

// The index is not checked here, so callers keep it below Values.Count(). The cast relies on each
// entry of the list being a TBVXParamValue.
TBVXParamValue& ParamAt(TBVXParamValues& Values, int32_t Index) {
    return *static_cast<TBVXParamValue*>(Values.Values[static_cast<size_t>(Index)]);
}

}  // namespace

EBVXError::EBVXError(const std::exception& E) : platform::EDatabaseError(MessageOf(E)) {
    // An engine exception has a code and a position to copy. For any other, line and column keep
    // the 0 of their member initializers, and ErrorMsg repeats the text already handed to the base
    // class.
    if (const auto* Engine = dynamic_cast<const EBVXException*>(&E)) {
        ErrorCode = Engine->ErrorCode;
        ErrorMsg = Engine->ErrorMsg;
        ErrorLine = Engine->ErrorLine;
        ErrorColumn = Engine->ErrorColumn;
    } else {
        ErrorCode = kOtherFailure;
        ErrorMsg = MessageOf(E);
    }
}

TFieldType FieldTypeFromDataType(uint32_t DataType) {
    // Indexed directly by the engine's type number, so the order of the entries is the mapping: 12
    // gives ftDateTime. Entries 13 and 14 repeat the field types of 6 and 7, so the table cannot
    // be read backwards.
    static constexpr TFieldType kTypes[] = {
        TFieldType::ftUnknown,  TFieldType::ftString,   TFieldType::ftVarBytes,
        TFieldType::ftBlob,     TFieldType::ftBoolean,  TFieldType::ftSmallint,
        TFieldType::ftInteger,  TFieldType::ftLargeint, TFieldType::ftFloat,
        TFieldType::ftBCD,      TFieldType::ftDate,     TFieldType::ftTime,
        TFieldType::ftDateTime, TFieldType::ftInteger,  TFieldType::ftLargeint,
    };
    return DataType < std::size(kTypes) ? kTypes[DataType] : TFieldType::ftUnknown;
}

// Several field types share one engine type, such as ftMemo and ftBlob on DATATYPE_LOB.
// SubTypeFromFieldType, called with the same field type, tells those apart; ftFloat and ftCurrency
// end up the same.
uint32_t DataTypeFromFieldType(TFieldType FieldType) {
    switch (FieldType) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftGuid:
            return DATATYPE_CHAR;
        case TFieldType::ftSmallint:
            return DATATYPE_SMALLINT;
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
            return DATATYPE_INTEGER;
        case TFieldType::ftBoolean:
            return DATATYPE_BOOLEAN;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
            return DATATYPE_FLOAT;
        case TFieldType::ftBCD:
            return DATATYPE_DECIMAL;
        case TFieldType::ftDate:
            return DATATYPE_DATE;
        case TFieldType::ftTime:
            return DATATYPE_TIME;
        case TFieldType::ftDateTime:
            return DATATYPE_TIMESTAMP;
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
            return DATATYPE_BYTE;
        case TFieldType::ftBlob:
        case TFieldType::ftGraphic:
        case TFieldType::ftTypedBinary:
        case TFieldType::ftMemo:
            return DATATYPE_LOB;
        case TFieldType::ftLargeint:
            return DATATYPE_BIGINT;
        default:
            return DATATYPE_NONE;
    }
}

int32_t SubTypeFromFieldType(TFieldType FieldType) {
    switch (FieldType) {
        case TFieldType::ftBytes:
        case TFieldType::ftFixedChar:
            return SUBTYPE_FIXED;
        case TFieldType::ftMemo:
            return SUBTYPE_CLOB;
        case TFieldType::ftGuid:
            return SUBTYPE_GUID;
        default:
            return SUBTYPE_VARIABLE;
    }
}

TParamType ParamTypeFromParamKind(int32_t Kind) {
    switch (Kind) {
        case PARAM_DIRECTION_INPUT:
            return TParamType::ptInput;
        case PARAM_DIRECTION_OUTPUT:
            return TParamType::ptOutput;
        case PARAM_DIRECTION_INPUT_OUTPUT:
            return TParamType::ptInputOutput;
        case PARAM_DIRECTION_RESULT:
            return TParamType::ptResult;
        default:
            return TParamType::ptUnknown;
    }
}

// Starts from the table's general type and refines it by subtype. Size stays 0 except for a
// decimal, where it carries the scale: a decimal of scale 4 becomes ftBCD with size 4.
void SetParamDataType(TParam& Param, TBVXParamValue& Value) {
    TFieldType Type = FieldTypeFromDataType(Value.DataType);
    int32_t Size = 0;
    switch (Value.DataType) {
        case DATATYPE_CHAR:
            if (Value.SubType == SUBTYPE_FIXED) Type = TFieldType::ftFixedChar;
            if (Value.SubType == SUBTYPE_GUID) Type = TFieldType::ftGuid;
            break;
        case DATATYPE_BYTE:
            if (Value.SubType == SUBTYPE_FIXED) Type = TFieldType::ftBytes;
            if (Value.SubType == SUBTYPE_GUID) Type = TFieldType::ftGuid;
            break;
        case DATATYPE_LOB:
            Type = Value.SubType == SUBTYPE_CLOB ? TFieldType::ftMemo : TFieldType::ftBlob;
            break;
        case DATATYPE_DECIMAL:
            Size = static_cast<int32_t>(Value.Scale);
            break;
        default:
            break;
    }
    Param.SetDataType(Type);
    Param.SetSize(Size);
}

void AddParam(TParams& Params, TBVXParamValue& Value) {
    platform::Updating(Params, [&] {
        TParam* Param = Params.AddParam();
        try {
            Param->SetParamType(ParamTypeFromParamKind(Value.Direction));
            Param->SetName(Value.Name);
            SetParamDataType(*Param, Value);
        } catch (...) {
            // The parameter joins the collection before it is named and typed. Left in after a
            // failure, a half-made entry would shift the positions by which parameters and values
            // are paired.
            Params.Delete(Param->Index());
            throw;
        }
    });
}

// A parameter already there keeps its name and kind, and platform parameters beyond Values.Count()
// stay as they are.
void UpdateParams(TParams& Params, TBVXParamValues& Values) {
    for (int32_t i = 0; i < Values.Count(); ++i) {
        if (i >= Params.Count())
            AddParam(Params, ParamAt(Values, i));
        else
            SetParamDataType(*Params.Items(i), ParamAt(Values, i));
    }
}

void ParamsToValues(const TParams& Params, TBVXParamValues& Values) {
    // Cleared first so that nothing of an earlier run remains in output values or in values
    // without a platform parameter.
    Values.SetAllNull();
    for (int32_t i = 0; i < Params.Count() && i < Values.Count(); ++i) {
        const TParam& Param = *Params.Items(i);
        TBVXParamValue& Value = ParamAt(Values, i);
        // The type is taken over while it is unset; once set it stays for later calls, even if the
        // platform parameter's type changes. It has to be set before the decimal test, which reads
        // it back. Size then means the scale for a decimal and the length otherwise.
        if (Value.DataType == DATATYPE_NONE) {
            Value.SetDataType(DataTypeFromFieldType(Param.DataType()));
            Value.SetSubType(SubTypeFromFieldType(Param.DataType()));
            if (Value.DataType == DATATYPE_DECIMAL)
                Value.SetScale(static_cast<uint32_t>(Param.Size()));
            else
                Value.SetLength(Param.Size());
        }
        // A parameter still of type ptUnknown is passed over and its value stays NULL;
        // DefaultParamTypes is what turns such parameters into inputs.
        if (Param.ParamType() == TParamType::ptInput ||
            Param.ParamType() == TParamType::ptInputOutput)
            Value.SetAsVariant(Param.Value());
    }
}

void ValuesToParams(TParams& Params, TBVXParamValues& Values) {
    for (int32_t i = 0; i < Params.Count() && i < Values.Count(); ++i) {
        TParam& Param = *Params.Items(i);
        const TParamType Type = Param.ParamType();
        // Pure inputs are skipped, so the values the application set survive the run.
        if (Type == TParamType::ptOutput || Type == TParamType::ptInputOutput ||
            Type == TParamType::ptResult)
            Param.SetValue(ParamAt(Values, i).GetAsVariant());
    }
}

void DefaultParamTypes(TParams& Params) {
    for (int32_t i = 0; i < Params.Count(); ++i)
        if (Params.Items(i)->ParamType() == TParamType::ptUnknown)
            Params.Items(i)->SetParamType(TParamType::ptInput);
}

bool IsEngineAbort(const std::exception& E) {
    // Needs the exception as it was caught by reference: a copy made as std::exception would have
    // lost the type the cast looks for.
    return dynamic_cast<const EBVXAbortException*>(&E) != nullptr;
}

}  // namespace dbengine
