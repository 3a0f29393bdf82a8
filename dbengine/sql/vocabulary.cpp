// The SQL vocabulary: the word lists in one constant block, their code
// tables, and the case-insensitive binary search that looks words up.
#include "dbengine/sql/vocabulary.h"

#include "dbengine/foundation/collations.h"

namespace dbengine {
namespace {

// Maps the words of SQL text to numeric codes and classifies some of those codes. The words stand
// in one static block cut into lists by counts and offsets, and three of the lists have a code
// table running parallel to them, entry for entry. A lookup therefore takes two steps: a search
// gives the position of a word in its list, and the same position in the code table gives the
// code. The Find functions for function names, statement first words and procedural words go
// through a hash built on first use, while LookupListCode uses the binary search directly. Both
// ways rely on each searched list being ascending without regard to case.
constexpr size_t kReservedCount = 271;
constexpr size_t kStatementFirstCount = 30;
constexpr size_t kStatementNameCount = 59;
constexpr size_t kProceduralCount = 27;
constexpr size_t kFunctionCount = 86;
constexpr size_t kDataTypeCount = 35;
constexpr size_t kLiteralCount = 3;

// Each start is the sum of the counts before it, so the lists begin at 0, 271, 301, 360, 387, 473
// and 508, and the block holds 511 words. Changing one count moves the later lists along by
// itself, provided that the words are added to or removed from the same list.
constexpr size_t kStatementFirstStart = kReservedCount;
constexpr size_t kStatementNameStart = kStatementFirstStart + kStatementFirstCount;
constexpr size_t kProceduralStart = kStatementNameStart + kStatementNameCount;
constexpr size_t kFunctionStart = kProceduralStart + kProceduralCount;
constexpr size_t kDataTypeStart = kFunctionStart + kFunctionCount;
constexpr size_t kLiteralStart = kDataTypeStart + kDataTypeCount;
constexpr size_t kWordCount = kLiteralStart + kLiteralCount;

// The seven lists, one after the other.
TBVXVocabularyList AllWords() {
    // clang-format off
    static constexpr std::string_view kWords[] = {
        // Reserved words (271), not searched by any routine.
        "ABORT", "ABSOLUTE", "ACTION", "ADD", "ADDRESS", "AFTER", "ALL", "ALTER", "ALWAYS", "AND",
        "ANSI", "ARRAY", "AS", "ASENSITIVE", "ATTRIBUTES", "AUTO", "BACKUP", "BACKUPS", "BEFORE",
        "BEGIN", "BETWEEN", "BLOCK", "BOTH", "BUFFER", "BY", "CALL", "CARDINALITY", "CASCADE",
        "CASE", "CATALOG", "CATEGORY", "CHECK", "CLOSE", "CODE", "COLLATE", "COLUMN", "COMMIT",
        "COMPRESSION", "COMPUTED", "CONSTRAINT", "CONSTRAINTS", "CONTAIN", "CONTAINS", "CONTENTS",
        "COPY", "CREATE", "CURSOR", "CURSOR_SENSITIVITY", "DAILY", "DATA", "DATABASE", "DATE",
        "DAYS", "DECLARE", "DEFAULT", "DEFAULTS", "DELETE", "DELIMITED", "DELIMITER", "DESC",
        "DESCENDING", "DESCRIPTION", "DISABLE", "DISCONNECT", "DISTINCT", "DO", "DOES", "DROP",
        "ELSE", "ELSEIF", "EMPTY", "ENABLE", "ENCODING", "ENCRYPTED", "END", "ERROR", "ESCAPE",
        "EVERY", "EXCEPT", "EXCEPTION", "EXCLUDE", "EXCLUDING", "EXECUTE", "EXPORT", "EXTERNAL",
        "FETCH", "FILE", "FILES", "FILTER", "FINALLY", "FIRST", "FLUSH", "FOR", "FOREIGN", "FORMAT",
        "FOURTH", "FROM", "FULL", "FUNCTION", "GENERATED", "GENERATOR", "GRANT", "GROUP", "HAVING",
        "HEADERS", "HOST", "HOURLY", "HOURS", "IDENTITY", "IF", "IGNORE", "IMMEDIATE", "IMPORT",
        "IN", "INCLUDE", "INCLUDING", "INCREMENT", "INDEX", "INDEXED", "INDEXES", "INNER", "INOUT",
        "INSENSITIVE", "INSERT", "INTERSECT", "INTO", "IS", "ITERATE", "JOB", "JOIN",
        "JOINOPTIMIZECOSTS", "KEEP", "KEY", "LAST", "LEADING", "LEAVE", "LEFT", "LENGTH", "LIKE",
        "LIST", "LITERAL", "LOAD", "LOCAL", "LOCK", "LOG", "LOOP", "MAINTAIN", "MEMORY", "MESSAGE",
        "MIGRATE", "MIGRATOR", "MINUTES", "MISSING", "MODULE", "MONTHLY", "MOVE", "NAME", "NEXT",
        "NO", "NOJOINOPTIMIZE", "NONE", "NOT", "NULLABLE", "OF", "ON", "ONCE", "ONLY", "OPEN",
        "OPTIMIZE", "OPTION", "OR", "ORDER", "OUT", "OUTER", "PAGE", "PASSWORD", "PATH", "PM",
        "PORT", "PREPARE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PROGRESS", "PUBLISH",
        "PUBLISHED", "QUOTE", "RAISE", "RANGE", "READONLY", "READWRITE", "REDEFINE", "REFERENCES",
        "REFRESH", "RELATIVE", "REMOTE", "REMOVE", "RENAME", "REPAIR", "REPEAT", "RESET", "RESTART",
        "RESTORE", "RESTRICT", "RETRY", "RETURN", "RETURNS", "REVOKE", "RIGHT", "ROLE", "ROLLBACK",
        "ROW", "ROWS", "RUN", "SAVE", "SCRIPT", "SELECT", "SENSITIVE", "SERVER", "SERVICE",
        "SESSION", "SET", "SIGNATURE", "SIZE", "START", "STATEMENT", "STATISTICS", "STATUS",
        "STORE", "STRUCTURE", "TABLE", "TABLES", "TEMPORARY", "TEXT", "THEN", "THIRD", "TIMEOUT",
        "TO", "TRAILING", "TRANSACTION", "TRIGGER", "TRIGGERS", "TYPE", "UNENCRYPTED", "UNICODE",
        "UNION", "UNIQUE", "UNPREPARE", "UNPUBLISH", "UNTIL", "UPDATE", "UPDATES", "USE", "USER",
        "USING", "UTC", "VALUES", "VERIFY", "VERSION", "VIEW", "WEEKLY", "WEEKS", "WHEN", "WHERE",
        "WHILE", "WITH", "WITHOUT", "WORD", "WORK", "XML",
        // Statement first words (30).
        "ALTER", "BACKUP", "COPY", "CREATE", "DELETE", "DISABLE", "DISCONNECT", "DROP", "EMPTY",
        "ENABLE", "EXPORT", "GRANT", "IMPORT", "INSERT", "LOAD", "MIGRATE", "OPTIMIZE", "PUBLISH",
        "REMOVE", "RENAME", "REPAIR", "RESTORE", "REVOKE", "SAVE", "SELECT", "SET", "TABLE",
        "UNPUBLISH", "UPDATE", "VERIFY",
        // Statement names (59).
        "ALTER DATABASE", "ALTER FUNCTION", "ALTER INDEX", "ALTER JOB", "ALTER MIGRATOR",
        "ALTER MODULE", "ALTER PROCEDURE", "ALTER ROLE", "ALTER STORE", "ALTER TABLE", "ALTER TEXT",
        "ALTER TRIGGER", "ALTER USER", "ALTER VIEW", "ALTER WORD", "BACKUP DATABASE", "COPY FILE",
        "CREATE", "DELETE", "DISABLE TRIGGER", "DISCONNECT SERVER SESSION", "DROP DATABASE",
        "DROP FUNCTION", "DROP INDEX", "DROP JOB", "DROP MIGRATOR", "DROP MODULE", "DROP PROCEDURE",
        "DROP ROLE", "DROP STORE", "DROP TABLE", "DROP TEXT", "DROP TRIGGER", "DROP USER",
        "DROP VIEW", "DROP WORD", "EMPTY TABLE", "ENABLE TRIGGER", "EXPORT TABLE", "GRANT",
        "IMPORT TABLE", "INSERT", "LOAD UPDATES", "MIGRATE DATABASE", "OPTIMIZE TABLE",
        "PUBLISH DATABASE", "REMOVE SERVER SESSION", "RENAME", "REPAIR TABLE", "RESTORE DATABASE",
        "REVOKE", "SAVE UPDATES", "SELECT", "SET BACKUPS STORE", "SET FILES STORE",
        "SET UPDATES STORE", "UNPUBLISH DATABASE", "UPDATE", "VERIFY TABLE",
        // Procedural statement words (27).
        "ABORT", "CALL", "CASE", "CLOSE", "COMMIT", "DECLARE", "DELETE", "EXECUTE", "FETCH", "IF",
        "INSERT", "ITERATE", "LEAVE", "LOOP", "OPEN", "PREPARE", "RAISE", "REFRESH", "REPEAT",
        "RETRY", "ROLLBACK", "SET", "START", "UNPREPARE", "UPDATE", "USE", "WHILE",
        // Built-in function names (86).
        "ABORTED", "ABS", "ACOS", "ALLTRIM", "ASIN", "ATAN", "ATAN2", "AVG", "BOF", "CARDINALITY",
        "CASE", "CAST", "CEIL", "CEILING", "CHARACTER_LENGTH", "CHAR_LENGTH", "COALESCE",
        "COLUMNCOUNT", "COLUMNNAME", "CONCAT", "COS", "COT", "COUNT", "CURRENT_COMPUTER",
        "CURRENT_DATABASE", "CURRENT_DATE", "CURRENT_GUID", "CURRENT_TIME", "CURRENT_TIMESTAMP",
        "CURRENT_USER", "CURRENT_VERSION", "DEGREES", "EOF", "ERRORCODE", "ERRORMSG", "EXISTS",
        "EXP", "EXTRACT", "FLOOR", "IF", "IFNULL", "INTRANSACTION", "LCASE", "LEFT", "LENGTH",
        "LIST", "LN", "LOADINGUPDATES", "LOG", "LOG10", "LOWER", "LTRIM", "MAX", "MIN", "NULLIF",
        "OCCURS", "OPERATION", "PI", "POS", "POSITION", "POWER", "QUOTEDSTR", "RADIANS", "RAND",
        "REPEAT", "REPLACE", "RIGHT", "ROUND", "ROWCOUNT", "ROWSAFFECTED", "RTRIM", "RUNSUM",
        "SENSITIVE", "SIGN", "SIN", "SQRT", "STDDEV", "SUBSTR", "SUBSTRING", "SUM", "TAN", "TRIM",
        "TRUNC", "TRUNCATE", "UCASE", "UPPER",
        // Data type words (35).
        "BIGINT", "BINARY", "BLOB", "BOOL", "BOOLEAN", "BYTE", "CHAR", "CHARACTER", "CLOB", "DATE",
        "DAY", "DECIMAL", "DOUBLE", "FLOAT", "GUID", "HOUR", "INT", "INTEGER", "INTERVAL", "LARGE",
        "MINUTE", "MONTH", "MSECOND", "NUMERIC", "OBJECT", "PRECISION", "SECOND", "SMALLINT",
        "TIME", "TIMESTAMP", "VARBYTE", "VARCHAR", "VARYING", "WEEK", "YEAR",
        // Literal words (3).
        "FALSE", "NULL", "TRUE",
    };
    // clang-format on
    static_assert(sizeof(kWords) / sizeof(kWords[0]) == kWordCount);
    // The array is static because the lists handed out refer to its words and must outlive this
    // call. The assertion above compares only the total: one count too high and another too low by
    // the same amount would pass and shift the lists between them.
    return TBVXVocabularyList(kWords);
}

}  // namespace

// Cuts the list out of the shared block by offset. The block as a whole can't be searched, since
// it is neither ascending nor unique: ABORT stands here and again among the procedural words, LEFT
// here and among the function names.
TBVXVocabularyList ReservedWords() {
    return AllWords().subspan(0, kReservedCount);
}
TBVXVocabularyList StatementFirstWords() {
    return AllWords().subspan(kStatementFirstStart, kStatementFirstCount);
}
// Entries of several words are compared as one text, so a caller has to join the words with a
// single space to match one, as in ALTER TABLE.
TBVXVocabularyList StatementNames() {
    return AllWords().subspan(kStatementNameStart, kStatementNameCount);
}
TBVXVocabularyList ProceduralStatementWords() {
    return AllWords().subspan(kProceduralStart, kProceduralCount);
}
// The order must hold under the case-insensitive comparison, underscores included:
// CHARACTER_LENGTH stands before CHAR_LENGTH because an upper-case A (65) sorts before an
// underscore (95).
TBVXVocabularyList FunctionNames() {
    return AllWords().subspan(kFunctionStart, kFunctionCount);
}
// A search of this list answers a position, from 0 for BIGINT to 34 for YEAR. Inserting a word
// moves the positions of the words after it.
TBVXVocabularyList DataTypeWords() {
    return AllWords().subspan(kDataTypeStart, kDataTypeCount);
}
TBVXVocabularyList LiteralWords() {
    return AllWords().subspan(kLiteralStart, kLiteralCount);
}

// Codes parallel to FunctionNames. Synonyms share a code: CEIL and CEILING at positions 12 and 13
// both give 29, and LENGTH, CHAR_LENGTH and CHARACTER_LENGTH all give 68. The codes don't follow
// the alphabet (ALLTRIM, fourth in the list, has 102), so a new name needs its code inserted at
// exactly the same position. EXTRACT gives 51; the codes 52 to 61, which the validator lists for
// its extract handler, belong to no name here.
std::span<const uint8_t> FunctionNameCodes() {
    static constexpr uint8_t kCodes[] = {
        17,  18,  19,  102, 20,  21,  22, 23, 24, 25,  // ABORTED .. CARDINALITY
        63,  28,  29,  29,  68,  68,  30, 31, 32, 33,  // CASE .. CONCAT
        34,  35,  36,  37,  38,  39,  40, 41, 42, 43,  // COS .. CURRENT_USER
        44,  45,  46,  47,  48,  49,  50, 51, 62, 65,  // CURRENT_VERSION .. IF
        64,  66,  73,  67,  68,  69,  71, 70, 71, 72,  // IFNULL .. LOG10
        73,  103, 74,  75,  76,  77,  78, 79, 80, 80,  // LOWER .. POSITION
        81,  82,  83,  84,  85,  86,  87, 88, 89, 90,  // POWER .. ROWSAFFECTED
        104, 91,  92,  93,  94,  95,  96, 97, 97, 98,  // RTRIM .. SUM
        100, 101, 105, 105, 107, 107,                  // TAN .. UPPER
    };
    // An entry is one byte, so sizeof is the number of entries. The check catches a word added
    // without a code, but not two codes in the wrong order.
    static_assert(sizeof(kCodes) == kFunctionCount);
    return std::span<const uint8_t>(kCodes);
}

// Codes parallel to StatementFirstWords. SELECT (position 24) and TABLE (position 26) share 244,
// so the code alone doesn't tell which of the two words opened the statement.
std::span<const uint8_t> StatementFirstWordCodes() {
    static constexpr uint8_t kCodes[] = {
        211, 212, 214, 215, 216, 218, 219, 220, 221, 222,  // ALTER .. ENABLE
        223, 225, 228, 229, 230, 231, 232, 233, 234, 235,  // EXPORT .. RENAME
        237, 239, 240, 243, 244, 245, 244, 247, 248, 250,  // REPAIR .. VERIFY
    };
    static_assert(sizeof(kCodes) == kStatementFirstCount);
    return std::span<const uint8_t>(kCodes);
}

// Codes parallel to ProceduralStatementWords. The numbers skip 186, 188, 200 and 203 to 205, so a
// code can't be computed from a position. EXECUTE gives 185, while the validator lists 186 for its
// execute-immediate handler.
std::span<const uint8_t> ProceduralWordCodes() {
    static constexpr uint8_t kCodes[] = {
        178, 179, 180, 181, 182, 183, 184, 185, 187, 189,  // ABORT .. IF
        190, 191, 192, 193, 194, 195, 196, 197, 198, 199,  // INSERT .. RETRY
        201, 202, 206, 207, 208, 209, 210,                 // ROLLBACK .. WHILE
    };
    static_assert(sizeof(kCodes) == kProceduralCount);
    return std::span<const uint8_t>(kCodes);
}

// Binary search that answers the 0-based position, or -1 when the word is absent. The list must be
// ascending under CompareTextCI, or words that are present can be missed. In FALSE, NULL, TRUE,
// looking up "true" tries position 1, goes right and answers 2; "maybe" tries 1, then 0, and ends
// with low 1 above high 0.
int32_t FindListWord(TBVXVocabularyList List, std::string_view Word) {
    int32_t low = 0;
    // Signed on purpose of the arithmetic: an empty list gives -1 and skips the loop, and high can
    // also drop to -1 when the word sorts before the first entry.
    int32_t high = static_cast<int32_t>(List.size()) - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        // The sign tells how the list entry compares with the word, not the reverse, so a negative
        // result means the word can only lie in the upper half.
        const int32_t c = CompareTextCI(List[static_cast<size_t>(middle)], Word);
        if (c < 0)
            low = middle + 1;
        else if (c > 0)
            high = middle - 1;
        else
            return middle;
    }
    return -1;
}

namespace {

// FindListWord's answers for one list through a hash of its words, made
// once. The search finds a word exactly when it equals an entry under the
// ANSI comparison ignoring case, which the hash answers while every entry is
// its own case-mapped form and the list is strictly ascending (unique);
// a list that is not, or that the hash does not hold, is searched.
class TWordIndex {
  public:
    // Proves once, at construction, that the hash and the binary search would agree on this list.
    // The first entry that breaks a condition ends the loop and leaves the index on the search for
    // good.
    explicit TWordIndex(TBVXVocabularyList List) : FList(List), FHash(List) {
        FUsable = FHash.Holding();
        for (size_t i = 0; FUsable && i < List.size(); ++i) {
            // The cast to uint8_t comes first because char may be signed: a byte above 127 would
            // otherwise be negative and never equal its unsigned mapped form.
            for (const char c : List[i])
                FUsable = FUsable &&
                          UpperCaseCharANSI(static_cast<uint8_t>(c)) == static_cast<uint8_t>(c);
            // Requiring a result below 0 rejects duplicates as well as misplaced words, since
            // equal neighbours compare as 0. The test for i == 0 keeps i - 1 from wrapping around
            // on the first entry.
            FUsable = FUsable && (i == 0 || CompareTextCI(List[i - 1], List[i]) < 0);
        }
    }

    // Callers can't tell which branch answered, so both must give the same thing: the position in
    // FList, or -1.
    int32_t Find(std::string_view Word) const {
        return FUsable ? FHash.Find(Word, true) : FindListWord(FList, Word);
    }

  private:
    // Kept beside the hash for the fallback search.
    TBVXVocabularyList FList;
    TBVXWordHash FHash;
    bool FUsable = false;
};

}  // namespace

// Answers a position in FunctionNames, not a function code; the code is the entry of
// FunctionNameCodes at that position. The static index is built on the first call, which C++
// guarantees happens once even with several threads, and is only read afterwards.
int32_t FindFunctionName(std::string_view Word) {
    static const TWordIndex index(FunctionNames());
    return index.Find(Word);
}

// Answers the position that StatementFirstWordCodes is indexed with, so "table" gives 26 and from
// there 244.
int32_t FindStatementFirstWord(std::string_view Word) {
    static const TWordIndex index(StatementFirstWords());
    return index.Find(Word);
}

// Answers the position that ProceduralWordCodes is indexed with, or -1 for a word that opens no
// procedural statement.
int32_t FindProceduralWord(std::string_view Word) {
    static const TWordIndex index(ProceduralStatementWords());
    return index.Find(Word);
}

// Does both steps in one call for a list and code table that belong together, searching without
// the hash. The answer 0 means no code, which is unambiguous for the three tables above because
// none of them contains 0.
uint8_t LookupListCode(TBVXVocabularyList List, std::span<const uint8_t> Codes,
                       std::string_view Word) {
    const int32_t i = FindListWord(List, Word);
    // The negative test must come before the cast, and a code table shorter than its list also
    // ends in 0 instead of a read past its end.
    if (i < 0 || static_cast<size_t>(i) >= Codes.size()) return 0;
    return Codes[static_cast<size_t>(i)];
}

// The running sum and the sum of squares count as aggregates here too. A new aggregate has to be
// added to this switch, since other codes fall to the default and answer false.
bool IsAggregateFunctionCode(uint8_t Code) {
    switch (static_cast<SQLFunctionCode>(Code)) {
        case SQLFunctionCode::fcAvg:
        case SQLFunctionCode::fcCount:
        case SQLFunctionCode::fcList:
        case SQLFunctionCode::fcMax:
        case SQLFunctionCode::fcMin:
        case SQLFunctionCode::fcRunSum:
        case SQLFunctionCode::fcStdDev:
        case SQLFunctionCode::fcSum:
        case SQLFunctionCode::fcSumSquare:
            return true;
        default:
            return false;
    }
}

bool IsComparisonOperatorCode(uint8_t Code) {
    switch (static_cast<OperatorCode>(Code)) {
        case OperatorCode::opEqual:
        case OperatorCode::opGreaterOrEqual:
        case OperatorCode::opGreater:
        case OperatorCode::opLessOrEqual:
        case OperatorCode::opLess:
        case OperatorCode::opNotEqual:
            return true;
        default:
            return false;
    }
}

// The plain and the ALL form of an operation are separate clause codes, so each pair needs both of
// its cases: leaving out ccUnionAll would make UNION ALL answer false while UNION still answers
// true.
bool IsSetOperationCode(uint8_t Code) {
    switch (static_cast<ClauseCode>(Code)) {
        case ClauseCode::ccExcept:
        case ClauseCode::ccExceptAll:
        case ClauseCode::ccIntersect:
        case ClauseCode::ccIntersectAll:
        case ClauseCode::ccUnion:
        case ClauseCode::ccUnionAll:
            return true;
        default:
            return false;
    }
}

}  // namespace dbengine
