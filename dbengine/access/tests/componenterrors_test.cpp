// Engine failures as component errors, the tables between engine data types
// and platform field types, and parameter values handed between the
// platform's parameters and statements prepared through a real session.
#include "dbengine/access/componenterrors.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace componenterrors_test {
namespace {

using platform::TFieldType;
using platform::TParam;
using platform::TParams;
using platform::TParamType;
using platform::Variant;

using testing::TNamedTempFolder;
using testing::TSqlSession;

// Values holds pointers to a more general type, so the unchecked cast is what gives the tests the
// typed setters and the Name. Index counts the question marks of the statement from 0. The
// reference points into the statement's own list and must not be used after the statement is gone.
TBVXParamValue& ParamAt(TBVXStatementManager& Statement, int32_t Index) {
    return *static_cast<TBVXParamValue*>(Statement.Params->Values[static_cast<size_t>(Index)]);
}

// A session on a fresh configuration folder with the database "Shop" and its
// table Items, in use for the statements.
class ParamWorld : public ::testing::Test {
  protected:
    // Each test gets its own database, so a test may insert rows or create procedures without
    // touching another's. An error raised by one of these steps keeps the test body from running.
    ParamWorld() {
        Sql.CreateDatabase("Shop", Folder.Path + "shop");
        Sql.Use("Shop");
        // The column types decide what the tests expect of their parameters: a marker compared
        // with Code is typed as an integer, one compared with Price as a decimal of scale 2, one
        // compared with Stamp as a timestamp.
        Sql.Run(
            "CREATE TABLE Items (Code INTEGER, Name VARCHAR(20), Price DECIMAL(10,2), Weight "
            "FLOAT, Stamp TIMESTAMP, Tag GUID, Flag BOOLEAN)");
        // This stays the single row unless a test adds to it; the test of the unconvertible text
        // counts on exactly one row. The columns not named here are left NULL.
        Sql.Run("INSERT INTO Items (Code, Name) VALUES (1, 'bolt')");
    }
    // PrepareStatement hands back a bare pointer that the caller has to delete, hence the
    // wrapping. Statements are locals of the test bodies, so they are destroyed before the session
    // of the fixture they were prepared in.
    std::unique_ptr<TBVXStatementManager> Prepare(const std::string& Text) {
        return std::unique_ptr<TBVXStatementManager>(Sql.Database->PrepareStatement(Text));
    }

    // Folder has to be declared before Sql: Sql is built from its path, and since members are
    // destroyed in reverse order the session ends before the folder object does.
    TNamedTempFolder Folder{"bvxparams"};
    TSqlSession Sql{Folder.Path};
};

// Two ways into the same component error: an engine exception passes on its own code, and its
// what() gets the prefix with the number; another standard exception gets code 9999, and its
// what() is the bare message without a prefix.
TEST(ComponentErrors, KeepTheEngineErrorOrCarry9999) {
    const EBVXError FromEngine(EBVXException(401, "The table Parts does not exist"));
    EXPECT_EQ(FromEngine.ErrorCode, 401);
    EXPECT_EQ(FromEngine.ErrorMsg, "The table Parts does not exist");
    EXPECT_EQ(std::string(FromEngine.what()),
              "Brevantix Error #401 The table Parts does not exist");
    EXPECT_EQ(FromEngine.ErrorLine, 0);
    EXPECT_EQ(FromEngine.ErrorColumn, 0);

    const EBVXError FromOther(std::runtime_error("disk on fire"));
    EXPECT_EQ(FromOther.ErrorCode, 9999);
    EXPECT_EQ(FromOther.ErrorMsg, "disk on fire");
    EXPECT_EQ(std::string(FromOther.what()), "disk on fire");
    EXPECT_EQ(FromOther.ErrorLine, 0);
    EXPECT_EQ(FromOther.ErrorColumn, 0);

    // A component error is the platform's database error.
    try {
        // Caught below through the base class, which is how code that knows just the platform's
        // errors would see it. The platform's conversion error is not an engine exception, so its
        // text arrives without the prefix.
        throw EBVXError(platform::EConvertError("no number"));
    } catch (const platform::EDatabaseError& E) {
        EXPECT_EQ(std::string(E.what()), "no number");
    }
}

TEST_F(ParamWorld, ACompileErrorKeepsItsLineAndColumn) {
    try {
        // The line break inside the text puts the unfinished WHERE on the second line, so the
        // expected error line is 2 and cannot be confused with a default of 0 or 1.
        Prepare("SELECT Code\nFROM Items WHERE");
        FAIL() << "no error";
    } catch (const EBVXException& Engine) {
        // The converted error is compared with the caught one and also with fixed numbers;
        // equality alone would still hold if both carried a line and column of 0.
        const EBVXError E(Engine);
        EXPECT_EQ(E.ErrorCode, 700);
        EXPECT_EQ(E.ErrorLine, Engine.ErrorLine);
        EXPECT_EQ(E.ErrorColumn, Engine.ErrorColumn);
        EXPECT_EQ(E.ErrorLine, 2);
        EXPECT_GT(E.ErrorColumn, 0);
        EXPECT_EQ(E.ErrorMsg, Engine.ErrorMsg);
        EXPECT_EQ(std::string(E.what()), "Brevantix Error #700 " + Engine.ErrorMsg);
    }
}

TEST(FieldTypeTables, EngineTypesToFieldTypes) {
    // The position in this array is the engine's type number: 1 gives ftString, 9 gives ftBCD.
    // Numbers 13 and 14 give the same field types as 6 and 7, so the mapping cannot be reversed
    // without loss. 15 and 16 give ftUnknown.
    const TFieldType kTypes[] = {
        TFieldType::ftUnknown,  TFieldType::ftString,   TFieldType::ftVarBytes,
        TFieldType::ftBlob,     TFieldType::ftBoolean,  TFieldType::ftSmallint,
        TFieldType::ftInteger,  TFieldType::ftLargeint, TFieldType::ftFloat,
        TFieldType::ftBCD,      TFieldType::ftDate,     TFieldType::ftTime,
        TFieldType::ftDateTime, TFieldType::ftInteger,  TFieldType::ftLargeint,
        TFieldType::ftUnknown,  TFieldType::ftUnknown,
    };
    for (uint32_t t = 0; t < std::size(kTypes); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(FieldTypeFromDataType(t), kTypes[t]);
    }
    // The largest possible number must also come back as ftUnknown, so a lookup by position needs
    // a bounds check before it reads its table.
    EXPECT_EQ(FieldTypeFromDataType(0xFFFFFFFFu), TFieldType::ftUnknown);
}

TEST(FieldTypeTables, FieldTypesToEngineTypes) {
    struct Case {
        TFieldType field;
        uint32_t type;
        int32_t subType;
    };
    // Several field types share one engine type, and the subtype tells some of them apart:
    // ftString and ftFixedChar are both 1, with subtypes 0 and 130. Others lose their identity:
    // ftAutoInc becomes 6, which the table above turns back into ftInteger. Field types without an
    // engine counterpart, such as ftFmtMemo, give 0 and 0.
    const Case kCases[] = {
        {TFieldType::ftString, 1, 0},      {TFieldType::ftFixedChar, 1, 130},
        {TFieldType::ftGuid, 1, 140},      {TFieldType::ftSmallint, 5, 0},
        {TFieldType::ftInteger, 6, 0},     {TFieldType::ftWord, 6, 0},
        {TFieldType::ftAutoInc, 6, 0},     {TFieldType::ftBoolean, 4, 0},
        {TFieldType::ftFloat, 8, 0},       {TFieldType::ftCurrency, 8, 0},
        {TFieldType::ftBCD, 9, 0},         {TFieldType::ftDate, 10, 0},
        {TFieldType::ftTime, 11, 0},       {TFieldType::ftDateTime, 12, 0},
        {TFieldType::ftBytes, 2, 130},     {TFieldType::ftVarBytes, 2, 0},
        {TFieldType::ftBlob, 3, 0},        {TFieldType::ftGraphic, 3, 0},
        {TFieldType::ftTypedBinary, 3, 0}, {TFieldType::ftMemo, 3, 150},
        {TFieldType::ftLargeint, 7, 0},    {TFieldType::ftUnknown, 0, 0},
        {TFieldType::ftFmtMemo, 0, 0},     {TFieldType::ftParadoxOle, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        EXPECT_EQ(DataTypeFromFieldType(c.field), c.type);
        EXPECT_EQ(SubTypeFromFieldType(c.field), c.subType);
    }
}

TEST(FieldTypeTables, ParamKindsToParamTypes) {
    const TParamType kTypes[] = {TParamType::ptUnknown, TParamType::ptInput,
                                 TParamType::ptOutput,  TParamType::ptInputOutput,
                                 TParamType::ptResult,  TParamType::ptUnknown};
    // The index is the engine's parameter kind, 1 to 4 being the known ones. Kinds 0 and 5, and
    // the negative one checked after the loop, fall back to ptUnknown.
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(kTypes)); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ParamTypeFromParamKind(k), kTypes[k]);
    }
    EXPECT_EQ(ParamTypeFromParamKind(-1), TParamType::ptUnknown);
}

TEST(FieldTypeTables, AParameterTakesItsTypeAndSizeFromTheEngineValue) {
    struct Case {
        uint32_t type;
        int32_t subType;
        uint32_t scale;
        int32_t length;
        TFieldType field;
        int32_t size;
    };
    // The size follows the scale and not the length: type 9 with scale 2 gives ftBCD of size 2,
    // while type 1 with length 20 gives ftString of size 0. The subtype can change the field type
    // altogether, as 140 makes ftGuid out of both 1 and 2.
    const Case kCases[] = {
        {1, 0, 0, 20, TFieldType::ftString, 0},   {1, 130, 0, 8, TFieldType::ftFixedChar, 0},
        {1, 140, 0, 0, TFieldType::ftGuid, 0},    {2, 0, 0, 10, TFieldType::ftVarBytes, 0},
        {2, 130, 0, 4, TFieldType::ftBytes, 0},   {2, 140, 0, 0, TFieldType::ftGuid, 0},
        {3, 0, 0, 0, TFieldType::ftBlob, 0},      {3, 150, 0, 0, TFieldType::ftMemo, 0},
        {9, 0, 2, 0, TFieldType::ftBCD, 2},       {9, 0, 4, 0, TFieldType::ftBCD, 4},
        {12, 0, 0, 0, TFieldType::ftDateTime, 0}, {13, 0, 0, 0, TFieldType::ftInteger, 0},
        {14, 0, 0, 0, TFieldType::ftLargeint, 0}, {4, 0, 0, 0, TFieldType::ftBoolean, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subType));
        TBVXParamValue Value;
        Value.SetDataType(c.type);
        Value.SetSubType(c.subType);
        // Scale and length are set just for the cases that name one; for the rest the value keeps
        // what it has after its type and subtype were set.
        if (c.scale) Value.SetScale(c.scale);
        if (c.length) Value.SetLength(c.length);
        TParams Params;
        TParam* Param = Params.AddParam();
        // A size no case expects is put in first, so an expected 0 proves that SetParamDataType
        // overwrites the old size instead of leaving it.
        Param->SetSize(77);
        SetParamDataType(*Param, Value);
        EXPECT_EQ(Param->DataType(), c.field);
        EXPECT_EQ(Param->Size(), c.size);
    }
}

TEST(FieldTypeTables, UnknownParameterTypesBecomeInput) {
    TParams Params;
    Params.CreateParam(TFieldType::ftInteger, "a", TParamType::ptUnknown);
    Params.CreateParam(TFieldType::ftInteger, "b", TParamType::ptOutput);
    // Only the undecided direction is filled in. The second parameter shows that a direction
    // already chosen survives the call.
    DefaultParamTypes(Params);
    EXPECT_EQ(Params.Items(0)->ParamType(), TParamType::ptInput);
    EXPECT_EQ(Params.Items(1)->ParamType(), TParamType::ptOutput);
}

TEST_F(ParamWorld, UpdateParamsAddsTheStatementsParametersInOrder) {
    auto Statement = Prepare("SELECT Name FROM Items WHERE Code = ? AND Price > ? AND Stamp < ?");
    TParams Params;
    // The list starts empty, so this call creates one parameter for each marker, with the
    // statement's name, type and direction.
    UpdateParams(Params, *Statement->Params);
    ASSERT_EQ(Params.Count(), 3);
    const TFieldType kTypes[] = {TFieldType::ftInteger, TFieldType::ftBCD, TFieldType::ftDateTime};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Params.Items(i)->Name(), ParamAt(*Statement, i).Name);
        EXPECT_EQ(Params.Items(i)->ParamType(), TParamType::ptInput);
        EXPECT_EQ(Params.Items(i)->DataType(), kTypes[i]);
    }
    // Price is DECIMAL(10,2), and its scale of 2 arrives as the parameter's size.
    EXPECT_EQ(Params.Items(1)->Size(), 2);

    // A second time the parameters are retyped by position, names aside.
    Params.Items(0)->SetName("Renamed");
    // A wrong type is planted for the second call to correct. With the name changed as well, a
    // match by name would miss this parameter; the count staying at 3 shows that it was found by
    // position and nothing was appended.
    Params.Items(0)->SetDataType(TFieldType::ftString);
    UpdateParams(Params, *Statement->Params);
    EXPECT_EQ(Params.Count(), 3);
    EXPECT_EQ(Params.Items(0)->Name(), "Renamed");
    EXPECT_EQ(Params.Items(0)->DataType(), TFieldType::ftInteger);
}

TEST_F(ParamWorld, ParamsToValuesGoesByPositionAndRuns) {
    auto Insert =
        Prepare("INSERT INTO Items (Code, Name, Price, Weight, Flag) VALUES (?, ?, ?, ?, ?)");
    TParams Params;
    // Named unlike the statement's parameters, and in another order of names.
    Params.CreateParam(TFieldType::ftInteger, "Name", TParamType::ptInput)->SetAsInteger(7);
    // If values were matched by name, "nut" would go to the integer column Code and the 7 to Name.
    // By position the 7 reaches Code, which is why the query below finds the row under that code.
    Params.CreateParam(TFieldType::ftString, "Code", TParamType::ptInput)->SetAsString("nut");
    // Currency is given as a whole number of ten-thousandths: 12500 / 10000 = 1.25, the Price read
    // back below.
    Params.CreateParam(TFieldType::ftCurrency, "x", TParamType::ptInput)->SetAsCurrency(12500);
    // An input-output parameter is carried in just like an input one; its 0.5 is expected in the
    // Weight column.
    Params.CreateParam(TFieldType::ftFloat, "y", TParamType::ptInputOutput)->SetAsFloat(0.5);
    Params.CreateParam(TFieldType::ftBoolean, "z", TParamType::ptInput)->SetAsBoolean(true);
    ParamsToValues(Params, *Insert->Params);
    Insert->Execute();
    EXPECT_EQ(Sql.Query("SELECT Name, Price, Weight, Flag FROM Items WHERE Code = 7"),
              (testing::TSqlRows{{"nut", "1.25", "0.5", "TRUE"}}));
}

TEST_F(ParamWorld, OutputParametersStayNullOnTheWayIn) {
    auto Statement = Prepare("SELECT Code FROM Items WHERE Code = ? OR Name = ?");
    // Both engine values are filled first, so the NULLs at the end show that ParamsToValues clears
    // a value whose parameter only goes out, rather than skipping it and leaving 5 and "x" from
    // before.
    ParamAt(*Statement, 0).SetAsInteger(5);
    ParamAt(*Statement, 1).SetAsString("x");
    TParams Params;
    Params.CreateParam(TFieldType::ftInteger, "a", TParamType::ptOutput)->SetAsInteger(1);
    Params.CreateParam(TFieldType::ftString, "b", TParamType::ptResult)->SetAsString("bolt");
    ParamsToValues(Params, *Statement->Params);
    EXPECT_TRUE(ParamAt(*Statement, 0).IsNull());
    EXPECT_TRUE(ParamAt(*Statement, 1).IsNull());
}

TEST_F(ParamWorld, MoreOrFewerPlatformParametersThanEngineOnes) {
    auto Statement = Prepare("SELECT Name FROM Items WHERE Code = ? OR Name = ?");
    // Fewer: the remaining engine value stays NULL.
    ParamAt(*Statement, 1).SetAsString("left over");
    TParams Fewer;
    Fewer.CreateParam(TFieldType::ftInteger, "a", TParamType::ptInput)->SetAsInteger(1);
    ParamsToValues(Fewer, *Statement->Params);
    EXPECT_EQ(ParamAt(*Statement, 0).GetAsInteger(), 1);
    // The text set beforehand is gone: an engine value with no platform parameter at its position
    // is set to NULL, so values of an earlier run do not leak into the next.
    EXPECT_TRUE(ParamAt(*Statement, 1).IsNull());

    // More: the extra platform parameter is neither read nor written.
    TParams More;
    More.CreateParam(TFieldType::ftInteger, "a", TParamType::ptInput)->SetAsInteger(2);
    More.CreateParam(TFieldType::ftString, "b", TParamType::ptInput)->SetAsString("bolt");
    // As input-output this one would take part in both directions if the statement had a third
    // value. Its text staying unchanged after ValuesToParams shows that both calls stop at the
    // shorter list.
    More.CreateParam(TFieldType::ftString, "c", TParamType::ptInputOutput)
        ->SetAsString("not a number at all");
    ParamsToValues(More, *Statement->Params);
    EXPECT_EQ(ParamAt(*Statement, 0).GetAsInteger(), 2);
    EXPECT_EQ(ParamAt(*Statement, 1).GetAsString(), "bolt");
    ValuesToParams(More, *Statement->Params);
    EXPECT_EQ(More.Items(2)->AsString(), "not a number at all");
    EXPECT_EQ(More.Items(0)->AsInteger(), 2);  // an input parameter is left as it is
}

TEST_F(ParamWorld, AnUnconvertibleTextGivesTheConversionErrorAndNothingRuns) {
    auto Insert = Prepare("INSERT INTO Items (Code, Name) VALUES (?, ?)");
    TParams Params;
    Params.CreateParam(TFieldType::ftString, "a", TParamType::ptInput)->SetAsString("twelve");
    Params.CreateParam(TFieldType::ftString, "b", TParamType::ptInput)->SetAsString("washer");
    try {
        // The statement already typed its first value as an integer from the column Code, so
        // "twelve" fails during this handover with 1011. Execute is not reached, and the row count
        // stays at 1.
        ParamsToValues(Params, *Insert->Params);
        FAIL() << "no error";
    } catch (const EBVXException& E) {
        EXPECT_EQ(E.ErrorCode, 1011);
    }
    EXPECT_EQ(Sql.Number("SELECT COUNT(*) FROM Items"), 1);
}

TEST_F(ParamWorld, AnUnsetEngineTypeIsTakenFromThePlatformParameter) {
    struct Case {
        TFieldType field;
        int32_t size;
        Variant value;
        uint32_t type;
        int32_t subType;
        uint32_t scale;
        const char* text;
    };
    // The type comes from the field type and the details from its size: ftBCD of size 2 gives a
    // decimal of scale 2, and ftFixedChar of size 3 pads "ab" to "ab ". ftCurrency becomes a
    // float, not a decimal. 2 to the power 40 does not fit in 32 bits, so a narrowing on the way
    // would show in the text.
    const Case kCases[] = {
        {TFieldType::ftCurrency, 0, Variant::FromCurrency(12500), DATATYPE_FLOAT, 0, 0, "1.25"},
        {TFieldType::ftBCD, 2, Variant::FromCurrency(12500), DATATYPE_DECIMAL, 0, 2, "1.25"},
        {TFieldType::ftGuid, 38, Variant("{00000000-0000-0000-0000-000000000001}"), DATATYPE_CHAR,
         SUBTYPE_GUID, 0, "{00000000-0000-0000-0000-000000000001}"},
        {TFieldType::ftFixedChar, 3, Variant("ab"), DATATYPE_CHAR, SUBTYPE_FIXED, 0, "ab "},
        {TFieldType::ftLargeint, 0, Variant(int64_t{1} << 40), DATATYPE_BIGINT, 0, 0,
         "1099511627776"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXParamValues Values;
        // A value made by hand has no type yet, unlike those of a prepared statement, which keep
        // the type of their column. The pointer is kept to inspect the value after the handover.
        auto* Value = new TBVXParamValue();
        Values.Add(Value);
        TParams Params;
        TParam* Param = Params.CreateParam(c.field, "p", TParamType::ptInput);
        // The size has to be in place before ParamsToValues runs, since the scale of the decimal
        // and the padded length are taken from it.
        Param->SetSize(c.size);
        Param->SetValue(c.value);
        ParamsToValues(Params, Values);
        EXPECT_EQ(Value->DataType, c.type);
        EXPECT_EQ(Value->SubType, c.subType);
        EXPECT_EQ(Value->Scale, c.scale);
        EXPECT_EQ(Value->GetAsString(), c.text);
    }
}

TEST_F(ParamWorld, OutputValuesComeBackAsVariantsOfTheirKind) {
    // The body gives each output a result that can be foretold: p and s are constants, and n grows
    // by c, so it depends on both values that are passed in.
    Sql.Run(
        "CREATE PROCEDURE Stock (IN c INTEGER, OUT p DECIMAL(10,2), OUT s TIMESTAMP, INOUT n "
        "INTEGER) BEGIN SET p = 12.5; SET s = TIMESTAMP '2024-03-05 06:00:00'; SET n = n + c; "
        "END");
    std::unique_ptr<TBVXProcedureManager> Call(Sql.Database->PrepareProcedure("Stock"));
    TParams Params;
    // The parameters follow the order of the declaration, c, p, s, n, and the positions 0 to 3
    // used below rely on it. Their directions come from IN, OUT and INOUT.
    UpdateParams(Params, *Call->Params);
    ASSERT_EQ(Params.Count(), 4);
    EXPECT_EQ(Params.Items(0)->ParamType(), TParamType::ptInput);
    EXPECT_EQ(Params.Items(1)->ParamType(), TParamType::ptOutput);
    EXPECT_EQ(Params.Items(1)->DataType(), TFieldType::ftBCD);
    EXPECT_EQ(Params.Items(2)->DataType(), TFieldType::ftDateTime);
    EXPECT_EQ(Params.Items(3)->ParamType(), TParamType::ptInputOutput);
    Params.Items(0)->SetAsInteger(3);
    Params.Items(1)->SetAsCurrency(990000);  // stays out on the way in
    Params.Items(3)->SetAsInteger(4);
    ParamsToValues(Params, *Call->Params);
    // The 99 set for p did not reach the engine, because an OUT parameter is handed over as NULL.
    EXPECT_TRUE(Call->Params->Values[1]->IsNull());
    Call->Execute();
    // Has to follow Execute, which fills the outputs. Only p, s and n are written back; c is an
    // input and keeps its 3.
    ValuesToParams(Params, *Call->Params);
    EXPECT_EQ(Params.Items(0)->AsInteger(), 3);
    EXPECT_EQ(Params.Items(1)->Value().VarType(), platform::varCurrency);
    // The decimal 12.5 comes back as currency, in ten-thousandths: 12.5 * 10000 = 125000.
    EXPECT_EQ(Params.Items(1)->AsCurrency(), 125000);
    // A timestamp comes back as a date variant whose whole part counts days and whose fraction is
    // the time of day: 06:00 is 6 / 24 = 0.25.
    EXPECT_EQ(Params.Items(2)->Value().VarType(), platform::varDate);
    // 5 March 2024 06:00 as days since 30 December 1899.
    EXPECT_DOUBLE_EQ(Params.Items(2)->AsDateTime(), 45356.25);
    // n went in as 4 and c as 3, so 4 + 3 = 7 shows that the input-output value was passed both
    // ways.
    EXPECT_EQ(Params.Items(3)->AsInteger(), 7);
}

}  // namespace
}  // namespace componenterrors_test
}  // namespace dbengine
