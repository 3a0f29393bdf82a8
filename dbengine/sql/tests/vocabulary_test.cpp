// SQL vocabulary: the word lists, their order, the codes their words map to
// and the case-insensitive lookup.
#include "dbengine/sql/vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dbengine/foundation/collations.h"

namespace dbengine {
namespace vocabulary_test {
namespace {

using F = SQLFunctionCode;
using P = ProceduralStatementCode;
using S = StatementCode;

// The sizes are written out so that adding or dropping a word is noticed here. Code tables run
// parallel to some of these lists, and a changed list needs its codes changed with it.
TEST(Vocabulary, ListsHaveTheirSizesAndDistinctUpperCaseWords) {
    struct Case {
        const char* name;
        TBVXVocabularyList list;
        size_t size;
    };
    const Case kCases[] = {
        {"reserved", ReservedWords(), 271},        {"statement first", StatementFirstWords(), 30},
        {"statement names", StatementNames(), 59}, {"procedural", ProceduralStatementWords(), 27},
        {"functions", FunctionNames(), 86},        {"data types", DataTypeWords(), 35},
        {"literals", LiteralWords(), 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list.size(), c.size);
        // The set starts empty for each list, because a word may stand in several lists: DELETE
        // and SET, for example, are both statement first words and procedural words.
        std::set<std::string> seen;
        for (std::string_view w : c.list) {
            EXPECT_FALSE(w.empty());
            EXPECT_EQ(UpperCaseTextANSI(w), w);
            // insert reports false when the word is already in the set, which marks a duplicate
            // within the list.
            EXPECT_TRUE(seen.insert(std::string(w)).second) << w;
        }
    }
    // Spot checks at fixed positions catch a list whose size is right but whose content has
    // shifted. Entries may hold several words, such as "COPY FILE".
    EXPECT_EQ(ReservedWords().front(), "ABORT");
    EXPECT_EQ(ReservedWords().back(), "XML");
    EXPECT_EQ(StatementNames()[16], "COPY FILE");
    EXPECT_EQ(StatementNames()[20], "DISCONNECT SERVER SESSION");
    EXPECT_EQ(LiteralWords()[1], "NULL");
    EXPECT_EQ(DataTypeWords()[19], "LARGE");
}

// Binary search needs each searched list in ascending case-insensitive order,
// and then finds every word at its own position.
TEST(Vocabulary, ListsAreSortedAndEveryWordIsFoundAtItsPosition) {
    const TBVXVocabularyList kLists[] = {
        StatementFirstWords(), StatementNames(), ProceduralStatementWords(),
        FunctionNames(),       DataTypeWords(),  LiteralWords(),
        ReservedWords()};
    for (TBVXVocabularyList list : kLists) {
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(std::string(list[i]));
            if (i > 0) {
                // The comparison is strict, so two entries that differ only in case would fail
                // too. With equal or misplaced neighbours a binary search could turn into the
                // wrong half and miss a word that is there.
                EXPECT_LT(CompareTextCI(list[i - 1], list[i]), 0);
            }
            // The result is the position, not just a hit, because the same index is then used to
            // read the parallel code table.
            EXPECT_EQ(FindListWord(list, list[i]), static_cast<int32_t>(i));
            EXPECT_EQ(FindListWord(list, LowerCaseTextANSI(list[i])), static_cast<int32_t>(i));
        }
    }
}

// The rows stand in list order, so word and code are checked index by index. Several words may
// share a code: CEIL and CEILING, or LENGTH, CHAR_LENGTH and CHARACTER_LENGTH. CHARACTER_LENGTH
// comes before CHAR_LENGTH because A sorts before the underscore, which holds for upper-case
// letters but not for lower-case ones in ASCII.
TEST(Vocabulary, FunctionNamesMapToTheirCodes) {
    struct Case {
        const char* word;
        SQLFunctionCode code;
    };
    const Case kCases[] = {
        {"ABORTED", F::fcAborted},
        {"ABS", F::fcAbs},
        {"ACOS", F::fcAcos},
        {"ALLTRIM", F::fcAllTrim},
        {"ASIN", F::fcAsin},
        {"ATAN", F::fcAtan},
        {"ATAN2", F::fcAtan2},
        {"AVG", F::fcAvg},
        {"BOF", F::fcBof},
        {"CARDINALITY", F::fcCardinality},
        {"CASE", F::fcCase},
        {"CAST", F::fcCast},
        {"CEIL", F::fcCeiling},
        {"CEILING", F::fcCeiling},
        {"CHARACTER_LENGTH", F::fcLength},
        {"CHAR_LENGTH", F::fcLength},
        {"COALESCE", F::fcCoalesce},
        {"COLUMNCOUNT", F::fcColumnCount},
        {"COLUMNNAME", F::fcColumnName},
        {"CONCAT", F::fcConcat},
        {"COS", F::fcCos},
        {"COT", F::fcCot},
        {"COUNT", F::fcCount},
        {"CURRENT_COMPUTER", F::fcCurrentComputer},
        {"CURRENT_DATABASE", F::fcCurrentDatabase},
        {"CURRENT_DATE", F::fcCurrentDate},
        {"CURRENT_GUID", F::fcCurrentGuid},
        {"CURRENT_TIME", F::fcCurrentTime},
        {"CURRENT_TIMESTAMP", F::fcCurrentTimestamp},
        {"CURRENT_USER", F::fcCurrentUser},
        {"CURRENT_VERSION", F::fcCurrentVersion},
        {"DEGREES", F::fcDegrees},
        {"EOF", F::fcEof},
        {"ERRORCODE", F::fcErrorCode},
        {"ERRORMSG", F::fcErrorMsg},
        {"EXISTS", F::fcExists},
        {"EXP", F::fcExp},
        {"EXTRACT", F::fcExtract},
        {"FLOOR", F::fcFloor},
        {"IF", F::fcIf},
        {"IFNULL", F::fcIfNull},
        {"INTRANSACTION", F::fcInTransaction},
        {"LCASE", F::fcLower},
        {"LEFT", F::fcLeft},
        {"LENGTH", F::fcLength},
        {"LIST", F::fcList},
        {"LN", F::fcLn},
        {"LOADINGUPDATES", F::fcLoadingUpdates},
        {"LOG", F::fcLn},
        {"LOG10", F::fcLog10},
        {"LOWER", F::fcLower},
        {"LTRIM", F::fcLTrim},
        {"MAX", F::fcMax},
        {"MIN", F::fcMin},
        {"NULLIF", F::fcNullIf},
        {"OCCURS", F::fcOccurs},
        {"OPERATION", F::fcOperation},
        {"PI", F::fcPi},
        {"POS", F::fcPosition},
        {"POSITION", F::fcPosition},
        {"POWER", F::fcPower},
        {"QUOTEDSTR", F::fcQuotedStr},
        {"RADIANS", F::fcRadians},
        {"RAND", F::fcRand},
        {"REPEAT", F::fcRepeat},
        {"REPLACE", F::fcReplace},
        {"RIGHT", F::fcRight},
        {"ROUND", F::fcRound},
        {"ROWCOUNT", F::fcRowCount},
        {"ROWSAFFECTED", F::fcRowsAffected},
        {"RTRIM", F::fcRTrim},
        {"RUNSUM", F::fcRunSum},
        {"SENSITIVE", F::fcSensitive},
        {"SIGN", F::fcSign},
        {"SIN", F::fcSin},
        {"SQRT", F::fcSqrt},
        {"STDDEV", F::fcStdDev},
        {"SUBSTR", F::fcSubstring},
        {"SUBSTRING", F::fcSubstring},
        {"SUM", F::fcSum},
        {"TAN", F::fcTan},
        {"TRIM", F::fcTrim},
        {"TRUNC", F::fcTruncate},
        {"TRUNCATE", F::fcTruncate},
        {"UCASE", F::fcUpper},
        {"UPPER", F::fcUpper},
    };
    // The loop below runs to a literal 86, so a missing row would make it read past the table.
    // This stops the build instead.
    static_assert(sizeof(kCases) / sizeof(kCases[0]) == 86);
    // Both lists are indexed with the same i, so a length mismatch has to end the test before the
    // loop.
    ASSERT_EQ(FunctionNameCodes().size(), FunctionNames().size());
    for (size_t i = 0; i < 86; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.word);
        EXPECT_EQ(FunctionNames()[i], c.word);
        EXPECT_EQ(FunctionNameCodes()[i], CodeByte(c.code));
    }
}

// The expected codes are plain numbers here, so renumbering the enumeration is noticed even though
// the table above, written with names, would still agree. A miss gives 0, which no function code
// uses, as they start at 17. Near misses count as misses: "SUBSTRINGS" is one letter too long and
// "CURRENT_" is only a prefix.
TEST(Vocabulary, FunctionLookupIgnoresCaseAndMissesUnknownWords) {
    struct Case {
        const char* word;
        uint8_t code;
    };
    const Case kCases[] = {
        {"substring", 97}, {"SubString", 97}, {"SUBSTR", 97},   {"LN", 71},     {"log", 71},
        {"TRIM", 101},     {"extract", 51},   {"Ceil", 29},     {"Upper", 107}, {"CONVERT", 0},
        {"", 0},           {"SUBSTRINGS", 0}, {"A", 0},         {"ZZZ", 0},     {"CHAR_LENGTH", 68},
        {"atan2", 22},     {"CURRENT_", 0},   {"SUMSQUARE", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(LookupListCode(FunctionNames(), FunctionNameCodes(), c.word), c.code);
    }
}

// The hashed look-ups answer as the binary search does for every word of
// every list in several spellings, near misses, words of the other lists,
// trailing blanks (ignored by the comparison), bytes of the upper half
// (case-mapped apart from the letters a-z), and texts of odd lengths.
TEST(Vocabulary, HashedLookupsAnswerAsTheBinarySearch) {
    struct Case {
        const char* name;
        TBVXVocabularyList list;
        // The hashed function under test. It must return the same position as FindListWord, and
        // the same negative result for a miss.
        int32_t (*find)(std::string_view);
    };
    const Case kCases[] = {
        {"functions", FunctionNames(), &FindFunctionName},
        {"statement first", StatementFirstWords(), &FindStatementFirstWord},
        {"procedural", ProceduralStatementWords(), &FindProceduralWord},
    };
    // Hand-picked inputs that the word lists would not produce. The text with a zero byte in the
    // middle needs its explicit length of 4, since construction from a plain literal would stop at
    // the zero and leave "AB".
    std::vector<std::string> words = {"",
                                      " ",
                                      "_",
                                      "1",
                                      "A",
                                      "ZZZZ",
                                      "\xE9",
                                      "\xFF",
                                      "CHAR_",
                                      "ABS\x00",
                                      std::string("AB\0S", 4),
                                      std::string(32, 'A'),
                                      std::string(33, 'A'),
                                      std::string(200, 'x'),
                                      "SELECT\t",
                                      "CURRENT_DATE ",
                                      "sin\xA0",
                                      "@BS",
                                      "ABS\xE0"};
    // Words are gathered from all seven lists, though only three have a hashed look-up here. The
    // same word can thus be a hit in one list and a miss in another, as CALL is for procedural
    // words and statement first words.
    for (TBVXVocabularyList list :
         {ReservedWords(), StatementFirstWords(), StatementNames(), ProceduralStatementWords(),
          FunctionNames(), DataTypeWords(), LiteralWords()}) {
        for (std::string_view w : list) {
            const std::string word(w);
            const std::string lower = LowerCaseTextANSI(word);
            std::string mixed = word;
            // Every second character, starting with the first, is taken from the lower-case copy,
            // so "ABS" becomes "aBs". This relies on lower-casing keeping the length.
            for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = lower[i];
            // For "ABS" this adds, among others, "abs", "aBs", "ABS " and "ABS  ", which should be
            // found, and " ABS", "ABSS", "BS" and "AB", which are near misses. Cutting off the
            // last character needs a word that is not empty, which the size and word test checks
            // for each list.
            for (const std::string& v :
                 {word, lower, mixed, word + " ", word + "  ", " " + word, word + "S",
                  word.substr(1), word.substr(0, word.size() - 1), word + "\xE9", "\xC9" + word,
                  word + "_", word + "1"})
                words.push_back(v);
            // A letter swapped for the byte that is its case partner in the
            // upper half, and for the signs next to the letters.
            for (const char other : {'\xC1', '@', '[', '`', '{'}) {
                // Folding case by setting one bit would turn "@" into "`" and "[" into "{", and
                // dropping the top bit would turn 0xC1 into A. For "ABS" the first replacement
                // after 0xC1 gives "@BS", which must not be taken for the word.
                std::string changed = word;
                changed[0] = other;
                words.push_back(changed);
            }
        }
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Agreement alone would also hold if both look-ups missed everything, so the hits are
        // counted as well.
        int32_t found = 0;
        for (const std::string& w : words) {
            SCOPED_TRACE(w);
            // The binary search is the reference. No expected position is written by hand, so the
            // test keeps working when a list grows.
            const int32_t expected = FindListWord(c.list, w);
            EXPECT_EQ(c.find(w), expected);
            if (expected >= 0) ++found;
        }
        // Every word of the list is among those found, in each spelling.
        EXPECT_GE(found, static_cast<int32_t>(5 * c.list.size()));
    }
}

// The first word alone picks the code, so it can stand for a longer statement: COPY gives
// scCopyFile. TABLE and SELECT lead to the same code, scSelect.
TEST(Vocabulary, StatementFirstWordsMapToStatementCodes) {
    struct Case {
        const char* word;
        StatementCode code;
    };
    const Case kCases[] = {
        {"ALTER", S::scAlter},
        {"BACKUP", S::scBackupDatabase},
        {"COPY", S::scCopyFile},
        {"CREATE", S::scCreate},
        {"DELETE", S::scDelete},
        {"DISABLE", S::scDisableTrigger},
        {"DISCONNECT", S::scDisconnectServerSession},
        {"DROP", S::scDrop},
        {"EMPTY", S::scEmptyTable},
        {"ENABLE", S::scEnableTrigger},
        {"EXPORT", S::scExportTable},
        {"GRANT", S::scGrant},
        {"IMPORT", S::scImportTable},
        {"INSERT", S::scInsert},
        {"LOAD", S::scLoadUpdates},
        {"MIGRATE", S::scMigrateDatabase},
        {"OPTIMIZE", S::scOptimizeTable},
        {"PUBLISH", S::scPublishDatabase},
        {"REMOVE", S::scRemoveServerSession},
        {"RENAME", S::scRename},
        {"REPAIR", S::scRepairTable},
        {"RESTORE", S::scRestoreDatabase},
        {"REVOKE", S::scRevoke},
        {"SAVE", S::scSaveUpdates},
        {"SELECT", S::scSelect},
        {"SET", S::scSet},
        {"TABLE", S::scSelect},
        {"UNPUBLISH", S::scUnpublishDatabase},
        {"UPDATE", S::scUpdate},
        {"VERIFY", S::scVerifyTable},
    };
    // As with the function names, this keeps the literal loop bound and the number of rows
    // together.
    static_assert(sizeof(kCases) / sizeof(kCases[0]) == 30);
    for (size_t i = 0; i < 30; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.word);
        EXPECT_EQ(StatementFirstWords()[i], c.word);
        EXPECT_EQ(StatementFirstWordCodes()[i], CodeByte(c.code));
        // The two checks above compare by index; this one goes through the search with a
        // lower-case word, so it also shows that the position found leads to the right code.
        EXPECT_EQ(LookupListCode(StatementFirstWords(), StatementFirstWordCodes(),
                                 LowerCaseTextANSI(c.word)),
                  CodeByte(c.code));
    }
    // 244 is the number of scSelect, reached here through a mixed-case spelling. CALL is a
    // procedural word only, so this list answers 0.
    EXPECT_EQ(LookupListCode(StatementFirstWords(), StatementFirstWordCodes(), "Table"), 244);
    EXPECT_EQ(LookupListCode(StatementFirstWords(), StatementFirstWordCodes(), "CALL"), 0);
}

// Words shared with the statement list have codes of their own here: DELETE is psDelete in this
// table and scDelete in the other. The caller's choice of list therefore decides the meaning, and
// the two code tables must not be exchanged.
TEST(Vocabulary, ProceduralWordsMapToProceduralCodes) {
    struct Case {
        const char* word;
        ProceduralStatementCode code;
    };
    const Case kCases[] = {
        {"ABORT", P::psAbort},     {"CALL", P::psCall},       {"CASE", P::psCase},
        {"CLOSE", P::psClose},     {"COMMIT", P::psCommit},   {"DECLARE", P::psDeclare},
        {"DELETE", P::psDelete},   {"EXECUTE", P::psExecute}, {"FETCH", P::psFetch},
        {"IF", P::psIf},           {"INSERT", P::psInsert},   {"ITERATE", P::psIterate},
        {"LEAVE", P::psLeave},     {"LOOP", P::psLoop},       {"OPEN", P::psOpen},
        {"PREPARE", P::psPrepare}, {"RAISE", P::psRaise},     {"REFRESH", P::psRefresh},
        {"REPEAT", P::psRepeat},   {"RETRY", P::psRetry},     {"ROLLBACK", P::psRollback},
        {"SET", P::psSet},         {"START", P::psStart},     {"UNPREPARE", P::psUnprepare},
        {"UPDATE", P::psUpdate},   {"USE", P::psUse},         {"WHILE", P::psWhile},
    };
    static_assert(sizeof(kCases) / sizeof(kCases[0]) == 27);
    for (size_t i = 0; i < 27; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.word);
        // Word and code are checked at the same index, since the look-up reads the code at the
        // position where it found the word.
        EXPECT_EQ(ProceduralStatementWords()[i], c.word);
        EXPECT_EQ(ProceduralWordCodes()[i], CodeByte(c.code));
    }
    // RETURN closes a block and is no word of the list.
    EXPECT_EQ(LookupListCode(ProceduralStatementWords(), ProceduralWordCodes(), "return"), 0);
}

// Each family keeps to its range of the one code space, and codes without a
// word (CASE lists, EXTRACT parts, SUMSQUARE, user functions) are in no table.
TEST(Vocabulary, CodeFamiliesKeepToTheirRanges) {
    // Function codes lie from 17 to 107, with gaps that no word may map to. Code 99 is such a gap,
    // yet it counts as an aggregate in CodeClassesNameTheirMembers. The cast to int makes a
    // failure print the number, as a uint8_t would be written as a character.
    for (uint8_t c : FunctionNameCodes()) {
        EXPECT_GE(c, 17);
        EXPECT_LE(c, 107);
        EXPECT_TRUE(c != 26 && c != 27 && !(c >= 52 && c <= 61) && c != 99 && c != 106) << int(c);
    }
    // Statement codes begin at 211, right after the last procedural code, 210. The excluded values
    // inside the range are codes that no first word leads to.
    for (uint8_t c : StatementFirstWordCodes()) {
        EXPECT_GE(c, 211);
        EXPECT_LE(c, 250);
        EXPECT_TRUE(c != 213 && c != 217 && c != 224 && c != 226 && c != 227 && c != 236 &&
                    c != 238 && c != 241 && c != 242 && c != 246 && c != 249)
            << int(c);
    }
    // Procedural codes fill 178 to 210, again with values that no word in the list yields.
    for (uint8_t c : ProceduralWordCodes()) {
        EXPECT_GE(c, 178);
        EXPECT_LE(c, 210);
        EXPECT_TRUE(c != 186 && c != 188 && c != 200 && c != 203 && c != 204 && c != 205) << int(c);
    }
    // These values pin the borders between families: operators end at 16 and resume from 108 to
    // 117 around the functions, clauses run from 118 to 177, then procedural codes start at 178. A
    // code inserted in the middle that shifts the later ones would fail here.
    EXPECT_EQ(CodeByte(OperatorCode::opIntervalSubtract), 16);
    EXPECT_EQ(CodeByte(OperatorCode::opBetween), 108);
    EXPECT_EQ(CodeByte(OperatorCode::opNotLike), 117);
    EXPECT_EQ(CodeByte(ClauseCode::ccAll), 118);
    EXPECT_EQ(CodeByte(ClauseCode::ccUnique), 177);
    EXPECT_EQ(CodeByte(P::psAbort), 178);
    EXPECT_EQ(CodeByte(S::scVerifyTable), 250);
    // MaxTokenKind has to follow the last token kind, so adding a kind after tkWordGenerator means
    // changing both.
    EXPECT_EQ(static_cast<uint8_t>(TokenKind::tkWordGenerator), MaxTokenKind);
    // Object types are numbered apart from the shared code space: 16 is also the value of
    // opIntervalSubtract.
    EXPECT_EQ(static_cast<int32_t>(StatementObjectType::otModule), 16);
}

TEST(Vocabulary, CodeClassesNameTheirMembers) {
    std::set<int> aggregates, comparisons, setOperations;
    // All 256 byte values are tried, so a code wrongly admitted to a class shows up as well as one
    // left out. The counter is an int because a uint8_t would wrap to 0 and never reach 256.
    for (int c = 0; c < 256; ++c) {
        if (IsAggregateFunctionCode(static_cast<uint8_t>(c))) aggregates.insert(c);
        if (IsComparisonOperatorCode(static_cast<uint8_t>(c))) comparisons.insert(c);
        if (IsSetOperationCode(static_cast<uint8_t>(c))) setOperations.insert(c);
    }
    EXPECT_EQ(aggregates, (std::set<int>{23, 36, 69, 74, 75, 91, 96, 98, 99}));
    // The comparison codes are not one unbroken run: 9 and 10 are left out between 8 and 11, so a
    // simple range test would not do.
    EXPECT_EQ(comparisons, (std::set<int>{4, 5, 6, 7, 8, 11}));
    // Set operations take their codes from the clause range, 118 to 177, not from the operators.
    EXPECT_EQ(setOperations, (std::set<int>{126, 127, 129, 130, 136, 137}));
}

}  // namespace
}  // namespace vocabulary_test
}  // namespace dbengine
