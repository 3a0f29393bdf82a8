// The fixture of the catalog object tests: a configuration with the
// session's SQL tools and a test catalog, and golden image bytes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/catalogbase.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "tests/support/dbengine_catalog_doubles.h"

namespace dbengine::testing {

// Data type codes as the column setters take them.
constexpr int32_t kBigInt = static_cast<int32_t>(DATATYPE_BIGINT);
constexpr int32_t kByte = static_cast<int32_t>(DATATYPE_BYTE);
constexpr int32_t kChar = static_cast<int32_t>(DATATYPE_CHAR);
constexpr int32_t kVarChar = kChar;  // variable by default
constexpr int32_t kDecimal = static_cast<int32_t>(DATATYPE_DECIMAL);
constexpr int32_t kInteger = static_cast<int32_t>(DATATYPE_INTEGER);
constexpr int32_t kLob = static_cast<int32_t>(DATATYPE_LOB);
constexpr int32_t kSmallInt = static_cast<int32_t>(DATATYPE_SMALLINT);

// Golden image bytes written field by field from a documented layout.
struct ImageBytes {
    std::vector<uint8_t> B;
    ImageBytes& I32(int32_t V) {
        const auto u = static_cast<uint32_t>(V);
        for (int i = 0; i < 4; ++i) B.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    ImageBytes& I64(int64_t V) {
        const auto u = static_cast<uint64_t>(V);
        for (int i = 0; i < 8; ++i) B.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    ImageBytes& Bool(bool V) {
        B.push_back(V ? 1 : 0);
        return *this;
    }
    ImageBytes& Str(const std::string& S) {
        I32(static_cast<int32_t>(S.size()));
        B.insert(B.end(), S.begin(), S.end());
        return *this;
    }
    // The full image of a configuration object.
    ImageBytes& Base(int32_t AID, const std::string& AName, bool AHidden = false) {
        return I32(AID).Str(AName).Str("").Bool(AHidden).Bool(false);
    }
    // The image of a configuration object without a name.
    ImageBytes& Nameless(int32_t AID) { return I32(AID).Bool(false).Bool(false); }
};

inline std::vector<uint8_t> StreamBytes(const TBVXMemoryStream& S) {
    return std::vector<uint8_t>(S.Memory, S.Memory + S.Size());
}

// A stream holding Bytes, positioned at its start.
inline void FillStream(TBVXMemoryStream& Stream, const std::vector<uint8_t>& Bytes) {
    Stream.Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    Stream.SetPosition(0);
}

// The outcome of compiling: "ok", or "error <code> at <line>:<column>:
// <message>".
inline std::string CompileOutcome(TBVXCompiledExpr& Expr) {
    try {
        Expr.Compile();
    } catch (const EBVXException& e) {
        return "error " + std::to_string(e.ErrorCode) + " at " + std::to_string(e.ErrorLine) + ":" +
               std::to_string(e.ErrorColumn) + ": " + e.what();
    }
    return "ok";
}

// A configuration with the session's SQL tools and one test catalog.
class CatalogFixture : public ::testing::Test {
  protected:
    CatalogFixture() : Validator(false) {
        Config.Parser = &Parser;
        Config.Validator = &Validator;
        Config.Builder = &Builder;
    }

    TBVXExprParser Parser;
    TBVXExprValidater Validator;
    TBVXExprBuilder Builder;
    TTestConfig Config;
    TTestCatalog Catalog{&Config};

    static std::string Outcome(TBVXCompiledExpr& Expr) { return CompileOutcome(Expr); }
};

}  // namespace dbengine::testing
