// Parameter values: named, directed contained values, and the parameter
// lists of prepared statements, procedures and scripts that travel as one
// image with their definitions, and whose output values travel back alone.
#pragma once

#include <cstdint>
#include <string>

#include "dbengine/foundation/valuelists.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

// Parameter directions, numbered as the platform dataset's parameter types.
constexpr int32_t PARAM_DIRECTION_UNKNOWN = 0;
constexpr int32_t PARAM_DIRECTION_INPUT = 1;
constexpr int32_t PARAM_DIRECTION_OUTPUT = 2;
constexpr int32_t PARAM_DIRECTION_INPUT_OUTPUT = 3;
constexpr int32_t PARAM_DIRECTION_RESULT = 4;

// TBVXParamValue: a contained value with a name and a direction. It enforces
// its declared length and reports truncation (never cuts); when its own
// content is at fault its errors name it "parameter <Name>".
class TBVXParamValue : public TBVXContainedValue {
  public:
    int32_t Direction = 0;
    std::string Name;  // compared without regard to case

    TBVXParamValue();

    [[noreturn]] void RaiseTruncationError(const std::string& Text, bool IsSourceValue) override;
    [[noreturn]] void RaiseRangeError(const std::string& Text, bool IsSourceValue) override;
    [[noreturn]] void RaiseConversionError(const std::string& Text, bool IsSourceValue) override;
    // The image with the definition.
    void SaveToStream(TBVXMemoryStream& Stream) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    bool EnforcesLength() override;

    // ---- added virtual operations ----
    // WithDefinition: Direction, Name, DataType, SubType, declared length,
    // Scale and Collation (each int32; Name with an int32 length) before the
    // value image; otherwise the value image alone.
    virtual void SaveToStreamWithDefinition(TBVXMemoryStream& Stream, bool WithDefinition);
    // Reading a definition applies it in the order type, subtype, length,
    // scale, collation, so that the data type rules normalise it. The image
    // comes from a peer: storage follows the datum read, never the declared
    // length alone, and a definition the image cannot back (a negative
    // length, a non-NULL Char, Byte or GUID datum shorter than its declared
    // length, with or without the definition in front) raises 601 "The
    // parameter <Name> is corrupt (<detail>)".
    virtual void LoadFromStreamWithDefinition(TBVXMemoryStream& Stream, bool WithDefinition);
};

// TBVXParamValues: an owning list of parameter values.
class TBVXParamValues : public TBVXValues {
  public:
    TBVXParamValues();

    TBVXValue* CreateValue(int32_t Index) override;

    // ---- added virtual operations ----
    // Error 401 "The parameter <Name> does not exist".
    [[noreturn]] virtual void RaiseParamNotFound(const std::string& Name);
    // The value images of the output, input/output and result parameters in
    // list order, without definitions or count; input parameters are skipped
    // on both sides, so both ends must hold the same list.
    virtual void SaveOutputValues(TBVXMemoryStream& Stream);
    virtual void LoadOutputValues(TBVXMemoryStream& Stream);

    // The first parameter whose name matches (case and trailing blanks
    // aside); raises 401 when there is none.
    TBVXParamValue* FindParam(const std::string& Name);
    // Frees every parameter when the list owns them.
    void FreeParams();

  protected:
    explicit TBVXParamValues(bool AOwnsValues);
};

// TBVXReferencedParamValues: refers to parameters owned by another list and
// frees nothing; it lives no longer than that list.
class TBVXReferencedParamValues : public TBVXParamValues {
  public:
    TBVXReferencedParamValues();

    bool OwnsValues() override;
};

}  // namespace dbengine
