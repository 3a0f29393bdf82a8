// The database components' error class and the conversions they share
// between the engine and the platform's database framework: engine data
// types and platform field types, engine parameter kinds and platform
// parameter types, and the values of a statement's parameters.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/data/dberrors.h"
#include "platform/data/fieldbuffers.h"
#include "platform/data/params.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXParamValue;
class TBVXParamValues;

// EBVXError: how an engine failure reaches the application. Built from an
// engine exception it keeps the engine's code, bare message, line and column
// (only a compile error 700 has a position) and the engine's prefixed text as
// its message; built from any other exception it carries 9999 and that
// exception's message, at line and column 0.
class EBVXError : public platform::EDatabaseError {
  public:
    // The code of a failure that was not an engine exception.
    static constexpr int32_t kOtherFailure = 9999;

    explicit EBVXError(const std::exception& E);

    int32_t ErrorCode = 0;
    std::string ErrorMsg;
    int32_t ErrorLine = 0;
    int32_t ErrorColumn = 0;
};

// The two ways the components let an engine failure reach the application.
// Both pass the platform's silent abort and an EBVXError on unchanged and
// make any other exception an EBVXError; they differ in the engine's abort.
//
// ConsumeAbort: the abort ends Body quietly; the answer is false then.
template <class Body>
bool ConsumeAbort(Body body);
// AbortSilently: the abort becomes the platform's silent abort.
template <class Body>
void AbortSilently(Body body);

// The platform field type of an engine data type; ftUnknown above 14.
platform::TFieldType FieldTypeFromDataType(uint32_t DataType);
// The engine data type and subtype of a platform field type, for a parameter
// whose engine type is still unset; 0 and 0 for a type the engine lacks.
uint32_t DataTypeFromFieldType(platform::TFieldType FieldType);
int32_t SubTypeFromFieldType(platform::TFieldType FieldType);
// The platform parameter type of an engine parameter kind (its Direction);
// ptUnknown for a kind outside 1..4.
platform::TParamType ParamTypeFromParamKind(int32_t Kind);

// The parameter's field type and size from the engine value's type, subtype
// and scale (a Char or Byte length is not carried over).
void SetParamDataType(platform::TParam& Param, TBVXParamValue& Value);
// A new platform parameter at the end of Params with the value's name and
// kind, typed by SetParamDataType; a failure frees it again and passes on.
void AddParam(platform::TParams& Params, TBVXParamValue& Value);
// Brings Params in line with a prepared statement's parameters, by position:
// the ones beyond the collection's end are added, the others retyped.
void UpdateParams(platform::TParams& Params, TBVXParamValues& Values);
// Before a statement runs: every engine value NULL, then, by position while
// both lists have one, an unset engine type taken from the platform
// parameter and the value of each input and input/output parameter stored.
// A value the engine cannot take raises its conversion error (1011).
void ParamsToValues(const platform::TParams& Params, TBVXParamValues& Values);
// After it ran: the engine values of the output, input/output and result
// parameters, by position while both lists have one, into the platform
// parameters.
void ValuesToParams(platform::TParams& Params, TBVXParamValues& Values);
// Every parameter of unknown type becomes an input parameter.
void DefaultParamTypes(platform::TParams& Params);

// The engine's silent abort, known here by its base only (its class lives
// with the engine's exceptions).
bool IsEngineAbort(const std::exception& E);

template <class Body>
bool ConsumeAbort(Body body) {
    try {
        body();
    } catch (const platform::EAbort&) {
        throw;
    } catch (const EBVXError&) {
        throw;
    } catch (const std::exception& Failure) {
        if (IsEngineAbort(Failure)) return false;
        throw EBVXError(Failure);
    }
    return true;
}

template <class Body>
void AbortSilently(Body body) {
    try {
        body();
    } catch (const platform::EAbort&) {
        throw;
    } catch (const EBVXError&) {
        throw;
    } catch (const std::exception& Failure) {
        if (IsEngineAbort(Failure)) throw platform::EAbort(Failure.what());
        throw EBVXError(Failure);
    }
}

}  // namespace dbengine
