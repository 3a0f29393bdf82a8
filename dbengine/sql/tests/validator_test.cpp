// The validator's framework: type and kind descriptions, the expected type
// of a whole expression, error positions, dispatch tables and the release of
// bindings after a failed validation.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {
namespace validator_test {
namespace {

// One row for DescribeTypes: the allowed type codes, the allowed subtype codes, and the exact
// wording expected, which also serves as the trace label.
struct DescribeCase {
    TBVXByteSet types;
    TBVXByteSet subTypes;
    const char* text;
};

// The rows fix how names are joined. Two names take a plain "or", as {10, 12} gives "Date or
// Timestamp"; three or more take commas with one before the "or". Empty sets leave just the
// suffix, leading blank included.
TEST(ValidatorMessages, DescribeTypes) {
    const DescribeCase kCases[] = {
        {{10, 12}, {0}, "Date or Timestamp expression"},
        {{1}, {0, 130, 140}, "Char, GUID, or VarChar expression"},
        // GUID, a subtype of Char and of Byte, is named once.
        {{1, 2}, {0, 130, 140}, "Char, GUID, VarChar, Byte, or VarByte expression"},
        {{0, 4, 5, 6, 7}, {0}, "NULL, Boolean, SmallInt, Integer, or BigInt expression"},
        {{3}, {0, 150}, "CLOB or BLOB expression"},
        {{14}, {128, 64}, "Interval Day or Interval Hour expression"},
        {{13, 14}, {6, 24}, "Interval Year To Month or Interval Second To MSecond expression"},
        {{}, {}, " expression"},
        {{8}, {}, "Float expression"},  // types without subtypes ignore the subtype set
    };
    for (const DescribeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TBVXExprValidater::DescribeTypes(c.types, c.subTypes), c.text);
    }
}

// Kinds are joined by the same rule as types. tkQuery together with tkBlock yields the single word
// "query", with no second name and no "or".
TEST(ValidatorMessages, DescribeKinds) {
    using K = TokenKind;
    EXPECT_EQ(TBVXExprValidater::DescribeKinds(
                  {K::tkArrayReference, K::tkArrayElementReference, K::tkVariableReference}),
              "array variable name, array variable element name, or variable name expression");
    EXPECT_EQ(TBVXExprValidater::DescribeKinds({K::tkColumnReference}), "column name expression");
    EXPECT_EQ(TBVXExprValidater::DescribeKinds({K::tkQuery, K::tkBlock}), "query expression");
}

// The type 6 + 256 is 262, whose low byte is 6. A check that cut the value to a byte before
// testing the set {6} would let it pass, so the comparison has to see the full integer.
TEST(ValidatorCheckType, ValuesOutsideAByteNeverPass) {
    TestCompiledExpr e;
    e.Validator.BeginValidate(&e);
    TBVXExprToken t;
    t.Line = 4;
    t.Column = 9;
    t.DataType = 6 + 256;
    try {
        e.Validator.CheckType(&t, TBVXByteSet{6}, TBVXByteSet{0});
        FAIL();
    } catch (const EBVXException& ex) {
        EXPECT_EQ(ex.ErrorCode, 700);
        EXPECT_EQ(ex.ErrorLine, 4);
        EXPECT_EQ(ex.ErrorColumn, 9);
    }
    // Only the type value changes, so the earlier error can have come from nothing but the range.
    t.DataType = 6;
    EXPECT_NO_THROW(e.Validator.CheckType(&t, TBVXByteSet{6}, TBVXByteSet{0}));
    t.Kind = TokenKind::tkConstant;
    EXPECT_NO_THROW(
        e.Validator.RequireKinds(&t, {TokenKind::tkColumnReference, TokenKind::tkConstant}));
    EXPECT_THROW(e.Validator.RequireKinds(&t, {TokenKind::tkQuery}), EBVXException);
}

// A source text, the type demanded of its result, and the start of the outcome that compiling it
// should report.
struct ExpectedCase {
    const char* text;
    int32_t expectedType;
    const char* outcome;
};

TEST(ValidatorRun, ExpectedTypeOfTheWholeExpression) {
    const ExpectedCase kCases[] = {
        {"a", 4, "ok"},
        {"b", 4,
         "error 700 at 1:1: Expected NULL, Boolean, SmallInt, Integer, or BigInt expression but "
         "instead found \"b\""},
        {"a + 1", 0, "ok"},
        // The whole sum is at fault: the position of its first operand.
        {"(a) + i", 10, "error 700 at 1:2: Expected NULL or Date expression"},
    };
    for (const ExpectedCase& c : kCases) {
        SCOPED_TRACE(c.text);
        TestCompiledExpr e;
        // The demanded type has to be in place before the compile, since the check of the whole
        // expression happens during it.
        e.ExpectedDataType = c.expectedType;
        const std::string outcome = CompileOutcome(e, c.text);
        // Only as many characters as the row gives are compared, so a row may stop before the rest
        // of a message. An outcome shorter than the row still fails.
        EXPECT_EQ(outcome.substr(0, std::string(c.outcome).size()), c.outcome);
    }
}

// Columns count from 1 and include blanks: a is at 1, the plus at 3, two blanks at 4 and 5, and h
// at 6. The 16 characters compared are exactly "error 700 at 1:6".
TEST(ValidatorRun, ErrorAtTheFaultyOperand) {
    TestCompiledExpr e;
    const std::string outcome = CompileOutcome(e, "a +  h");
    EXPECT_EQ(outcome.substr(0, 16), "error 700 at 1:6") << outcome;
}

// DROP has a null entry in the statement handler table, as RangesOfTheHandlerTables checks, and a
// null entry means acceptance rather than an error.
TEST(ValidatorRun, StatementWithoutHandlerIsAccepted) {
    TestCompiledExpr e;
    e.Grammar = FixtureGrammar::fgStatement;
    e.Flags = ppQueries | ppSchemaQualifier | ppTableQualifier;
    EXPECT_EQ(CompileOutcome(e, "DROP TABLE nosuchtable"), "ok");
    EXPECT_TRUE(e.Compiled);
}

TEST(ValidatorRun, FunctionsWithoutHandlerKeepTheirParsedType) {
    TestCompiledExpr e;
    // This must be an assertion that stops the test, because the tree is dereferenced next.
    ASSERT_EQ(CompileOutcome(e, "CURRENT_DATE"), "ok");
    EXPECT_EQ(e.Tree->DataType, static_cast<int32_t>(DATATYPE_DATE));
    EXPECT_EQ(e.Functions.size(), 1u);  // every function call is noticed
}

// The argument makes validation fail after DOUBLEIT has been entered. The failure path must still
// leave it, and must release the bindings once, not once per level.
TEST(ValidatorRun, FailedValidationReleasesBindings) {
    TestCompiledExpr e;
    EXPECT_NE(CompileOutcome(e, "DOUBLEIT(b)"), "ok");
    EXPECT_EQ(e.ReleaseBindingsCalls, 1);
    ASSERT_EQ(e.Entered.size(), 1u);
    ASSERT_EQ(e.Left.size(), 1u);
    EXPECT_EQ(e.Left[0], "DOUBLEIT");
}

TEST(ValidatorRun, BeginValidateResetsTheRun) {
    TestCompiledExpr e;
    TBVXExprValidater& v = e.Validator;
    // These starting values differ from the ones expected after the reset, so a field that
    // BeginValidate skipped would show.
    v.ParameterDirection = CodeByte(ClauseCode::ccOut);
    v.NextParameterNumber = 7;
    v.InCondition = true;
    v.ExpectedDataType = static_cast<int32_t>(DATATYPE_BOOLEAN);
    v.BeginValidate(&e);
    EXPECT_EQ(v.Expression, &e);
    EXPECT_EQ(v.ParameterDirection, CodeByte(ClauseCode::ccIn));
    EXPECT_EQ(v.NextParameterNumber, 1);
    EXPECT_FALSE(v.InCondition);
    // The caller sets it afterwards.
    EXPECT_EQ(v.ExpectedDataType, static_cast<int32_t>(DATATYPE_BOOLEAN));
}

// Function, statement and procedural codes share one number space, and each table covers one
// stretch of it. Reading outside the stretch gives null, while writing outside it throws
// out_of_range.
TEST(ValidatorTables, RangesOfTheHandlerTables) {
    TBVXExprValidater v(false);
    using F = SQLFunctionCode;
    // The neighbouring families: the last operator and the first extended
    // operator, the last procedural and the first SQL statement.
    EXPECT_EQ(v.FunctionHandler(CodeByte(OperatorCode::opIntervalSubtract)), nullptr);
    EXPECT_EQ(v.FunctionHandler(CodeByte(OperatorCode::opBetween)), nullptr);
    EXPECT_EQ(v.FunctionHandler(CodeByte(F::fcCurrentDate)), nullptr);  // has none
    EXPECT_NE(v.FunctionHandler(CodeByte(F::fcCast)), nullptr);
    EXPECT_EQ(v.StatementHandler(CodeByte(StatementCode::scDrop)), nullptr);
    EXPECT_EQ(v.ProceduralHandler(CodeByte(ProceduralStatementCode::psAbort)), nullptr);
    EXPECT_NE(v.KindHandler(TokenKind::tkFunctionCall), nullptr);
    // The handler passed is null, so the throw depends on the code alone.
    EXPECT_THROW(v.SetFunctionHandler(CodeByte(OperatorCode::opBetween), nullptr),
                 std::out_of_range);
    EXPECT_THROW(v.SetStatementHandler(CodeByte(ProceduralStatementCode::psWhile), nullptr),
                 std::out_of_range);
    EXPECT_THROW(v.SetProceduralHandler(CodeByte(StatementCode::scAlter), nullptr),
                 std::out_of_range);
    // scVerifyTable, 250, is the last statement code, so the upper end of the range is inclusive.
    // Null is accepted as a handler.
    EXPECT_NO_THROW(v.SetStatementHandler(CodeByte(StatementCode::scVerifyTable), nullptr));
}

}  // namespace
}  // namespace validator_test
}  // namespace dbengine
