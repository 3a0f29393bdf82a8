// The SQL vocabulary: word lists, token kinds, and the one numbering of
// operator, function, clause and statement codes that token trees carry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace dbengine {

// The Kind byte of a token.
enum class TokenKind : uint8_t {
    tkNone = 0,
    tkArray = 1,
    tkArrayReference = 2,
    tkArrayElementReference = 3,
    tkAuthorizationName = 4,
    tkBackupName = 5,
    tkBinaryOperator = 6,
    tkBlock = 7,
    tkBlockSection = 8,
    tkClause = 9,
    // 10 is not produced.
    tkCollation = 11,
    tkColumn = 12,
    tkColumnReference = 13,
    tkConstant = 14,
    tkConstraint = 15,
    tkProceduralStatement = 16,
    tkCursorDeclaration = 17,
    tkCursorReference = 18,
    tkDatabase = 19,
    tkDataType = 20,
    tkDynamicParameter = 21,
    tkDynamicParameterReference = 22,
    tkStatement = 23,
    tkExtendedOperator = 24,
    tkFile = 25,
    tkFunctionCall = 26,
    tkFunction = 27,
    tkIndex = 28,
    tkJob = 29,
    tkJoin = 30,
    tkOtherTableColumnReference = 31,
    tkMigrator = 32,
    tkModule = 33,
    tkParameter = 34,
    tkParameterReference = 35,
    tkPrivilege = 36,
    tkProcedure = 37,
    tkProcedureCall = 38,
    tkQuery = 39,
    tkRole = 40,
    tkRowColumnReference = 41,
    tkRowValue = 42,
    tkRowVariable = 43,
    tkScript = 44,
    tkSelectItem = 45,
    tkSelectColumnReference = 46,
    tkStatementDeclaration = 47,
    tkStatementReference = 48,
    tkStore = 49,
    tkTable = 50,
    tkTableReference = 51,
    tkTextFilter = 52,
    tkTrigger = 53,
    tkUnaryOperator = 54,
    tkUpdates = 55,
    tkUser = 56,
    tkVariable = 57,
    tkVariableReference = 58,
    tkView = 59,
    tkWordGenerator = 60,
};

// The highest kind a token carries.
constexpr uint8_t MaxTokenKind = static_cast<uint8_t>(TokenKind::tkWordGenerator);

// The Code byte is one number space shared by every kind:
//   operators 1..16, built-in functions 17..107, extended operators 108..117,
//   clause and keyword codes 118..177, procedural statements 178..210,
//   SQL statements 211..250.
// The enumerations below name each family; CodeByte gives the stored byte.

// Operators of binary, unary and extended operator tokens (tkBinaryOperator,
// tkUnaryOperator, tkExtendedOperator).
enum class OperatorCode : uint8_t {
    opAdd = 1,  // + and ||
    opAnd = 2,
    opDivide = 3,
    opEqual = 4,
    opGreaterOrEqual = 5,
    opGreater = 6,
    opLessOrEqual = 7,
    opLess = 8,
    opMod = 9,
    opMultiply = 10,
    opNotEqual = 11,
    opNegate = 12,  // unary -
    opNot = 13,
    opOr = 14,
    opSubtract = 15,
    // A parenthesised subtraction followed by an interval qualifier,
    // as in (a - b) DAY TO SECOND.
    opIntervalSubtract = 16,
    opBetween = 108,
    opContains = 109,
    opIn = 110,
    opIsNotNull = 111,
    opIsNull = 112,
    opLike = 113,
    opNotBetween = 114,
    opDoesNotContain = 115,
    opNotIn = 116,
    opNotLike = 117,
};

// Built-in function codes of function-call tokens (tkFunctionCall).
enum class SQLFunctionCode : uint8_t {
    fcAborted = 17,
    fcAbs = 18,
    fcAcos = 19,
    fcAsin = 20,
    fcAtan = 21,
    fcAtan2 = 22,
    fcAvg = 23,
    fcBof = 24,
    fcCardinality = 25,
    fcCaseConditions = 26,  // a CASE call's kCaseConditions; condition list of procedural CASE
    fcCaseResults = 27,     // a CASE call's kCaseResults; branch list of procedural CASE
    fcCast = 28,
    fcCeiling = 29,
    fcCoalesce = 30,
    fcColumnCount = 31,
    fcColumnName = 32,
    fcConcat = 33,
    fcCos = 34,
    fcCot = 35,
    fcCount = 36,
    fcCurrentComputer = 37,
    fcCurrentDatabase = 38,
    fcCurrentDate = 39,
    fcCurrentGuid = 40,
    fcCurrentTime = 41,
    fcCurrentTimestamp = 42,
    fcCurrentUser = 43,
    fcCurrentVersion = 44,
    fcDegrees = 45,
    fcEof = 46,
    fcErrorCode = 47,
    fcErrorMsg = 48,
    fcExists = 49,
    fcExp = 50,
    fcExtract = 51,  // looked up only; the call gets 52..61 by its part
    fcExtractDay = 52,
    fcExtractDayOfWeek = 53,
    fcExtractDayOfYear = 54,
    fcExtractHour = 55,
    fcExtractMinute = 56,
    fcExtractMonth = 57,
    fcExtractMSecond = 58,
    fcExtractSecond = 59,
    fcExtractWeek = 60,
    fcExtractYear = 61,
    fcFloor = 62,
    fcCase = 63,
    fcIfNull = 64,
    fcIf = 65,
    fcInTransaction = 66,
    fcLeft = 67,
    fcLength = 68,
    fcList = 69,
    fcLoadingUpdates = 70,
    fcLn = 71,
    fcLog10 = 72,
    fcLower = 73,
    fcMax = 74,
    fcMin = 75,
    fcNullIf = 76,
    fcOccurs = 77,
    fcOperation = 78,
    fcPi = 79,
    fcPosition = 80,
    fcPower = 81,
    fcQuotedStr = 82,
    fcRadians = 83,
    fcRand = 84,
    fcRepeat = 85,
    fcReplace = 86,
    fcRight = 87,
    fcRound = 88,
    fcRowCount = 89,
    fcRowsAffected = 90,
    fcRunSum = 91,
    fcSensitive = 92,
    fcSign = 93,
    fcSin = 94,
    fcSqrt = 95,
    fcStdDev = 96,
    fcSubstring = 97,
    fcSum = 98,
    fcSumSquare = 99,  // added by the validator when it expands STDDEV
    fcTan = 100,
    fcTrim = 101,  // looked up only; the call gets 102, 103 or 104
    fcAllTrim = 102,
    fcLTrim = 103,
    fcRTrim = 104,
    fcTruncate = 105,
    fcUserFunction = 106,  // Name holds the function's name
    fcUpper = 107,
};

// Clause and keyword codes 118..177: the Code of clause tokens (tkClause) and
// of the join, query, table reference, parameter and block tokens as noted.
enum class ClauseCode : uint8_t {
    ccAll = 118,
    ccAscending = 119,
    ccCollate = 120,
    ccCorrelatedSubquery = 121,  // query Code, set by the validator
    ccCommaJoin = 122,           // join Code
    ccDerivedTable = 123,        // table reference Code
    ccDescending = 124,
    ccDistinct = 125,
    ccExcept = 126,
    ccExceptAll = 127,
    ccInnerJoin = 128,  // JOIN, INNER JOIN
    ccIntersect = 129,
    ccIntersectAll = 130,
    ccJoinOptimizeCosts = 131,
    ccLeftOuterJoin = 132,
    ccNoJoinOptimize = 133,
    ccRange = 134,
    ccRightOuterJoin = 135,
    ccUnion = 136,
    ccUnionAll = 137,
    ccNestedSubquery = 138,  // query Code, set by the validator
    ccAfterAll = 139,
    ccAfterDelete = 140,
    ccAfterInsert = 141,
    ccAfterLoadUpdate = 142,
    ccAfterUpdate = 143,
    ccBeforeAll = 144,
    ccBeforeDelete = 145,
    ccBeforeInsert = 146,
    ccBeforeLoadUpdate = 147,
    ccBeforeUpdate = 148,
    ccCascade = 149,
    ccCheck = 150,
    ccComputedAlwaysAs = 151,
    // Column default; also the constant TRUE standing for the ELSE of a CASE.
    ccDefault = 152,
    ccGeneratedByDefaultAsIdentity = 153,
    ccDropDefault = 154,
    ccErrorAll = 155,
    ccErrorDelete = 156,
    ccErrorInsert = 157,
    ccErrorLoadUpdate = 158,
    ccErrorUpdate = 159,
    ccForeignKey = 160,
    ccGeneratedAlwaysAs = 161,
    ccGeneratedAlwaysAsIdentity = 162,
    ccIfConditions = 163,
    ccIfBranches = 164,
    ccIn = 165,  // parameter direction
    ccInOut = 166,
    ccMoveTo = 167,
    ccBeginBlock = 168,  // block Code of BEGIN ... END
    ccOut = 169,
    ccPrimaryKey = 170,
    ccRestartWith = 171,
    ccRestrict = 172,
    ccResult = 173,  // the result parameter of a function
    ccDescription = 174,
    ccSetDefault = 175,  // SET DEFAULT (foreign key action); SET (column change)
    ccSetNull = 176,
    ccUnique = 177,
};

// Procedural statement codes (tkProceduralStatement).
enum class ProceduralStatementCode : uint8_t {
    psAbort = 178,
    psCall = 179,
    psCase = 180,
    psClose = 181,
    psCommit = 182,
    psDeclare = 183,
    psDelete = 184,
    psExecute = 185,
    psExecuteImmediate = 186,
    psFetch = 187,
    // 188 is not produced.
    psIf = 189,
    psInsert = 190,
    psIterate = 191,
    psLeave = 192,
    psLoop = 193,
    psOpen = 194,
    psPrepare = 195,
    psRaise = 196,
    psRefresh = 197,
    psRepeat = 198,
    psRetry = 199,
    psReturn = 200,
    psRollback = 201,
    psSet = 202,
    psSetLogMessage = 203,
    psSetProgress = 204,
    psSetStatusMessage = 205,
    psStart = 206,
    psUnprepare = 207,
    psUpdate = 208,
    psUse = 209,
    psWhile = 210,
};

// SQL statement codes (tkStatement).
enum class StatementCode : uint8_t {
    scAlter = 211,
    scBackupDatabase = 212,
    scSetBackupsStore = 213,
    scCopyFile = 214,
    scCreate = 215,
    scDelete = 216,
    scDeleteFile = 217,
    scDisableTrigger = 218,
    scDisconnectServerSession = 219,
    scDrop = 220,
    scEmptyTable = 221,
    scEnableTrigger = 222,
    scExportTable = 223,
    scSetFilesStore = 224,
    scGrant = 225,
    scGrantPrivileges = 226,
    scGrantRole = 227,
    scImportTable = 228,
    scInsert = 229,
    scLoadUpdates = 230,
    scMigrateDatabase = 231,
    scOptimizeTable = 232,
    scPublishDatabase = 233,
    scRemoveServerSession = 234,
    scRename = 235,
    scRenameFile = 236,
    scRepairTable = 237,
    scServerSessionStatistics = 238,
    scRestoreDatabase = 239,
    scRevoke = 240,
    scRevokePrivileges = 241,
    scRevokeRole = 242,
    scSaveUpdates = 243,
    scSelect = 244,  // SELECT and TABLE
    scSet = 245,
    scSetMigrator = 246,
    scUnpublishDatabase = 247,
    scUpdate = 248,
    scSetUpdatesStore = 249,
    scVerifyTable = 250,
};

// The ALTER TABLE action clauses reuse numbers of other families.
constexpr uint8_t AlterActionAdd = 1;
constexpr uint8_t AlterActionAlter = 211;
constexpr uint8_t AlterActionDrop = 220;
constexpr uint8_t AlterActionRename = 235;

// The SubCode of CREATE, ALTER, DROP, RENAME, ENABLE and DISABLE statement
// tokens.
enum class StatementObjectType : int32_t {
    otDatabase = 1,
    otFunction = 2,
    otIndex = 3,
    otJob = 4,
    otStore = 5,
    otMigrator = 6,
    otProcedure = 7,
    otRole = 8,
    otTable = 9,  // the table token's SubCode is TemporaryTable for CREATE TEMPORARY TABLE
    otTextFilter = 10,
    otTextIndex = 11,
    otTrigger = 12,
    otUser = 13,
    otView = 14,
    otWordGenerator = 15,
    otModule = 16,
};

// SubCode of a cursor declaration (tkCursorDeclaration).
enum class CursorSensitivity : int32_t {
    csAsensitive = 0,
    csSensitive = 1,  // also when no sensitivity is written
    csInsensitive = 2,
};

// SubCode of a FETCH direction clause.
enum class FetchDirection : int32_t {
    fdNone = 0,
    fdNext = 1,
    fdPrior = 2,
    fdFirst = 3,
    fdLast = 4,
    fdAbsolute = 5,  // item = position
    fdRelative = 6,  // item = offset
};

// SubCode of a job schedule clause.
enum class JobScheduleKind : int32_t {
    jsOnce = 0,
    jsDaily = 1,
    jsWeekly = 2,
    jsMonthly = 3,
    jsEveryDays = 4,
    jsEveryWeeks = 5,
    jsHourly = 6,
    jsEveryHours = 7,
    jsEveryMinutes = 8,
};

// SubCode of a block section (tkBlockSection).
enum class BlockSectionKind : int32_t {
    bsFinally = 0,
    bsException = 1,  // handler sections only
};

// SubCode 1 of an aggregate function call: DISTINCT was written.
constexpr int32_t AggregateDistinct = 1;

// SubCode 1 of the table name token of CREATE TEMPORARY TABLE.
constexpr int32_t TemporaryTable = 1;

// SubCode of the two row variables (tkRowVariable) of a trigger.
constexpr int32_t TriggerOldRow = 0;
constexpr int32_t TriggerNewRow = 1;

// The byte a code enumeration stores in a token's Code.
template <class E>
requires std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, uint8_t>
constexpr uint8_t CodeByte(E Code) {
    return static_cast<uint8_t>(Code);
}

// The first and last code of each family, the ranges of the handler tables.
constexpr uint8_t FirstOperatorCode = CodeByte(OperatorCode::opAdd);
constexpr uint8_t LastOperatorCode = CodeByte(OperatorCode::opIntervalSubtract);
constexpr uint8_t FirstExtendedOperatorCode = CodeByte(OperatorCode::opBetween);
constexpr uint8_t LastExtendedOperatorCode = CodeByte(OperatorCode::opNotLike);
constexpr uint8_t FirstFunctionCode = CodeByte(SQLFunctionCode::fcAborted);
constexpr uint8_t LastFunctionCode = CodeByte(SQLFunctionCode::fcUpper);
constexpr uint8_t FirstProceduralCode = CodeByte(ProceduralStatementCode::psAbort);
constexpr uint8_t LastProceduralCode = CodeByte(ProceduralStatementCode::psWhile);
constexpr uint8_t FirstStatementCode = CodeByte(StatementCode::scAlter);
constexpr uint8_t LastStatementCode = CodeByte(StatementCode::scVerifyTable);

// The seven word lists, upper case, kept in one block in this order. Every
// list but the reserved words is sorted ascending under the case-insensitive
// comparison (CompareTextCI); a word's position from 0 is what the list's
// code table maps to a code. The lists live for the whole process.
using TBVXVocabularyList = std::span<const std::string_view>;
TBVXVocabularyList ReservedWords();             // 271 words
TBVXVocabularyList StatementFirstWords();       // 30 words
TBVXVocabularyList StatementNames();            // 59 words
TBVXVocabularyList ProceduralStatementWords();  // 27 words
TBVXVocabularyList FunctionNames();             // 86 words
TBVXVocabularyList DataTypeWords();             // 35 words
TBVXVocabularyList LiteralWords();              // 3 words

// The code of each word of a list, position by position: the tables from
// which a parser fills its own code tables.
std::span<const uint8_t> FunctionNameCodes();        // 86 function codes
std::span<const uint8_t> StatementFirstWordCodes();  // 30 statement codes
std::span<const uint8_t> ProceduralWordCodes();      // 27 procedural statement codes

// Binary search of Word in a sorted list under CompareTextCI: low 0, high
// N - 1, middle (low + high) div 2. The position of the word, or -1.
int32_t FindListWord(TBVXVocabularyList List, std::string_view Word);

// FindListWord in FunctionNames, StatementFirstWords and
// ProceduralStatementWords, through a hash of each list made on first use:
// the same answers for every word.
int32_t FindFunctionName(std::string_view Word);
int32_t FindStatementFirstWord(std::string_view Word);
int32_t FindProceduralWord(std::string_view Word);

// The code a word maps to through a list and its code table; 0 when the
// word is not in the list (the list must be sorted).
uint8_t LookupListCode(TBVXVocabularyList List, std::span<const uint8_t> Codes,
                       std::string_view Word);

// Aggregate functions: AVG, COUNT, LIST, MAX, MIN, RUNSUM, STDDEV, SUM and
// the validator's SUMSQUARE.
bool IsAggregateFunctionCode(uint8_t Code);
// Comparison operators: =, >=, >, <=, <, <>.
bool IsComparisonOperatorCode(uint8_t Code);
// Set operations: EXCEPT [ALL], INTERSECT [ALL], UNION [ALL].
bool IsSetOperationCode(uint8_t Code);

}  // namespace dbengine
