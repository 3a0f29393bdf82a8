// Collations: the ANSI compare and case map, locale compares under their
// insensitivity flags, collation names, the locale table and the locale list.
#include "dbengine/foundation/collations.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>

#include "dbengine/foundation/locales.h"

namespace dbengine {
namespace collations_test {
namespace {

// Pins down the collation and locale functions on small tables of texts, flags and IDs. One 32-bit
// value carries a collation: the locale ID sits in the low 20 bits and the four insensitivity
// flags in bits 20 to 23, so the tests OR these constants onto an ID. Locale value 0 means the
// ANSI collation, and an ID without a collator falls back to it. Later tests check that codes,
// name suffixes and the locale list fit together, so that a name built from a value parses back to
// the same flags.
constexpr uint32_t CI = 1u << 20, AI = 1u << 21, KI = 1u << 22, WI = 1u << 23;
constexpr uint32_t kGerman = 1031, kEnglishUS = 1033, kSwedish = 1053, kTurkish = 1055;

TEST(Collations, LocaleValueBits) {
    // A language ID holds the primary language in its low 10 bits and the sublanguage above them:
    // 7 + 1 * 1024 = 1031. The sort ID starts at bit 16, so 1031 + 65536 = 66567. Taken apart,
    // 3082 is 3 * 1024 + 10.
    EXPECT_EQ(MakeLanguageID(7, 1), 1031);
    EXPECT_EQ(MakeLocaleID(MakeLanguageID(7, 1), 1), 66567u);
    EXPECT_EQ(PrimaryLanguageOf(3082), 10);
    EXPECT_EQ(SubLanguageOf(3082), 3);
    uint32_t v = kGerman;
    SetBit(v, 20);
    SetBit(v, 23);
    EXPECT_TRUE(IsBitSet(v, 20));
    EXPECT_FALSE(IsBitSet(v, 21));
    EXPECT_EQ(v, kGerman | CI | WI);
    ClearBit(v, 20);
    EXPECT_EQ(v, kGerman | WI);
    // WI is still set from above, so the four flags are on here. Stripping must clear bits 20 to
    // 23 and leave the high byte and the locale ID alone.
    v |= 0xFF000000u | CI | AI | KI;
    StripCollationFlags(v);
    EXPECT_EQ(v, 0xFF000000u | kGerman);
}

TEST(Collations, ANSICaseMap) {
    struct Case {
        uint8_t c, upper, lower;
    };
    // No fixed distance links the pairs: 233 and 201 differ by 32, 154 and 138 by 16, 255 and 159
    // by 96. A plain offset of 32 would turn 247 into 215 and 255 into 223, which are unrelated
    // characters in Windows-1252, so 215, 223 and 247 must map to themselves.
    const Case kCases[] = {
        {'a', 'A', 'a'}, {'Z', 'Z', 'z'}, {255, 159, 255}, {159, 159, 255}, {154, 138, 154},
        {138, 138, 154}, {156, 140, 156}, {158, 142, 158}, {142, 142, 158}, {223, 223, 223},
        {215, 215, 215}, {247, 247, 247}, {181, 181, 181}, {131, 131, 131}, {170, 170, 170},
        {186, 186, 186}, {233, 201, 233}, {201, 201, 233}, {'1', '1', '1'},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(UpperCaseCharANSI(c.c), c.upper);
        EXPECT_EQ(LowerCaseCharANSI(c.c), c.lower);
    }
    // The literals are split because a hex escape swallows the hex digits that follow it: the e
    // after \xDF would become part of the escape.
    EXPECT_EQ(UpperCaseTextANSI("stra\xDF"
                                "e \xE9t\xE9 \xFF"),
              "STRA\xDF"
              "E \xC9T\xC9 \x9F");
    EXPECT_EQ(LowerCaseTextANSI("\x8A\x8C\x8E\x9F ABC"), "\x9A\x9C\x9E\xFF abc");
    EXPECT_EQ(UpperCaseText("mixed Case"), "MIXED CASE");
}

TEST(Collations, ANSICompare) {
    struct Case {
        const char* s1;
        const char* s2;
        int32_t partial;
        bool ignoreCase;
        int32_t expected;
    };
    // Partial 0 compares whole texts without their trailing blanks. A positive partial compares up
    // to that many characters, and there blanks count: "abc" against "abc  " gives 0 with partial
    // 0 but -1 with 5. Case-sensitively "a" is 97 and "B" is 66, hence 1. Code 233 stands above
    // "z" at 122, where signed bytes would put it below.
    const Case kCases[] = {
        {"abc", "abc  ", 0, false, 0}, {"abc", "abc  ", 5, false, -1}, {"ab", "abc", 2, false, 0},
        {"abc", "ab", 0, false, 1},    {"a", "B", 0, false, 1},        {"a", "B", 0, true, -1},
        {"\xE9", "z", 0, false, 1},     // bytes compare unsigned
        {"abc\t", "abc", 0, false, 1},  // only code 32 is a trailing blank
        {"", "   ", 0, false, 0},      {"ABC", "abc", 0, true, 0},     {"\xFF", "\x9F", 0, true, 0},
        {"abcd", "abce", 3, false, 0}, {"ab", "ab", 5, false, 0},      {"ab", "abc", 5, false, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.s1) + " | " + c.s2);
        EXPECT_EQ(CompareANSIText(c.s1, c.s2, c.partial, c.ignoreCase), c.expected);
        EXPECT_EQ(CompareANSIText(c.s2, c.s1, c.partial, c.ignoreCase), -c.expected);
        EXPECT_EQ(CompareANSIChars(c.s1, static_cast<int32_t>(strlen(c.s1)), c.s2,
                                   static_cast<int32_t>(strlen(c.s2)), c.partial, c.ignoreCase),
                  c.expected);
        // Locale value 0 is the ANSI collation; its accent flag changes nothing.
        EXPECT_EQ(CompareCollated(0, c.s1, c.s2, c.partial, c.ignoreCase), c.expected);
        EXPECT_EQ(CompareCollated(AI, c.s1, c.s2, c.partial, c.ignoreCase), c.expected);
    }
    // The case flag in the locale value does what the ignoreCase argument does. The accent flag
    // has no such effect in the ANSI collation, where 233 still beats 101.
    EXPECT_EQ(CompareCollated(CI, "a", "B", 0, false), -1);
    EXPECT_EQ(CompareCollated(AI, "\xE9", "e", 0, false), 1);
}

TEST(Collations, NamesAndKeywordsCompareUnderTheANSICaseMap) {
    EXPECT_TRUE(SameTextCI("Select", "SELECT"));
    EXPECT_TRUE(SameTextCI("name", "NAME  "));
    EXPECT_FALSE(SameTextCS("Select", "SELECT"));
    EXPECT_TRUE(SameTextCS("x", "x "));
    EXPECT_EQ(CompareTextCI("abc", "ABD"), -1);
    EXPECT_EQ(CompareTextCS("abc", "ABD"), 1);
    EXPECT_TRUE(SameTextCI("\xE9t\xE9", "\xC9T\xC9"));
}

// SameWordCI answers as SameTextCI does, also where its early answers
// (length, first and last letter) would go wrong: trailing blanks, empty
// texts, letters of the upper half and their cases, and every pair of bytes
// as a first or last letter.
TEST(Collations, WordsCompareAsTextsDo) {
    const char* kTexts[] = {
        "",        " ",         "  ",        "a",          "A",        "a ",      "A  ",
        "_Book",   "_BOOK ",    "_Page",     "_book",      "Select",   "SELECT",  "selecT",
        "Selects", "\xE9t\xE9", "\xC9T\xC9", "\xE9T\xC9 ", "\x9A",     "\x8A",    "\xFF",
        "\x9F",    "\xFFx",     "x\x9F",     "Contents",   "CONTENTS", "Contenta"};
    for (const char* a : kTexts)
        for (const char* b : kTexts)
            EXPECT_EQ(SameWordCI(a, b), SameTextCI(a, b)) << '"' << a << "\" \"" << b << '"';
    for (int32_t x = 1; x < 256; ++x)
        for (int32_t y = 1; y < 256; ++y) {
            // Braces pick the list constructor and give two characters; with parentheses 'q' would
            // be taken as a count of 113. The first letters match only under the case map, so the
            // last one decides, and a blank there becomes a trailing blank that shortens the text.
            const std::string a{'q', static_cast<char>(x)}, b{'Q', static_cast<char>(y)};
            ASSERT_EQ(SameWordCI(a, b), SameTextCI(a, b)) << x << " " << y;
            ASSERT_EQ(SameWordCI(a.substr(1), b.substr(1)), SameTextCI(a.substr(1), b.substr(1)))
                << x << " " << y;
        }
}

TEST(Collations, LocaleCompareUnderFlags) {
    struct Case {
        uint32_t locale;
        const char* s1;
        const char* s2;
        int32_t partial;
        bool ignoreCase;
        int32_t expected;
    };
    // Under 1031 with AI, u-umlaut weighs as u, so the third letters l and e decide and the result
    // is 1; the phone book sort reads it as ue and finds the texts equal. Traditional Spanish
    // treats ch as a letter of its own after c, so "chico" follows "czar", while 3082 compares h
    // with z. With 0x7FF, "a" and "B" compare as 97 against 66 until CI is set.
    const Case kCases[] = {
        {kEnglishUS, "a", "B", 0, false, -1},      // linguistic, not byte order
        {kEnglishUS, "abc", "ABC", 0, false, -1},  // lower case first
        {kEnglishUS | CI, "abc", "ABC", 0, false, 0},
        {kEnglishUS, "abc", "ABC", 0, true, 0},
        {kEnglishUS, "abc", "abc   ", 0, false, 0},  // trailing blanks do not count
        {kEnglishUS, "abcX", "abcY", 3, false, 0},
        {kEnglishUS, "ab", "abc", 3, false, -1},
        {kEnglishUS, "\xE9t\xE9", "ete", 0, false, 1},
        {kEnglishUS | AI, "\xE9t\xE9", "ete", 0, false, 0},
        {kEnglishUS | AI, "\xC9t\xE9", "ete", 0, false, 1},  // accents ignored, case not
        {kEnglishUS | AI | CI, "\xC9T\xC9", "ete", 0, false, 0},
        {kEnglishUS | CI, "\xC9", "e", 0, false, 1},     // case ignored, accents not
        {kEnglishUS | KI | WI, "a", "A", 0, false, -1},  // case still counts
        {kEnglishUS | KI | WI, "a", "a", 0, false, 0},
        {kEnglishUS, "\xE9", "z", 0, false, -1},
        {kGerman, "\xE4", "z", 0, false, -1},
        {kSwedish, "\xE4", "z", 0, false, 1},  // Swedish sorts a-umlaut after z
        {kGerman | AI | CI, "M\xFCller", "Mueller", 0, false, 1},
        {66567 | AI | CI, "M\xFCller", "Mueller", 0, false, 0},  // the phone book sort
        {1034, "chico", "czar", 0, false, 1},                    // traditional Spanish: ch after c
        {3082, "chico", "czar", 0, false, -1},
        {kEnglishUS, "co-op", "coop", 0, false, -1},  // punctuation counts (string sort)
        {0x7FF, "a", "B", 0, false, 1},               // no collator: the ANSI collation
        {0x7FF | CI, "a", "B", 0, false, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.locale) + ": " + c.s1 + " | " + c.s2);
        EXPECT_EQ(CompareCollated(c.locale, c.s1, c.s2, c.partial, c.ignoreCase), c.expected);
        EXPECT_EQ(CompareCollated(c.locale, c.s2, c.s1, c.partial, c.ignoreCase), -c.expected);
        EXPECT_EQ(CompareCollatedChars(c.locale, c.s1, static_cast<int32_t>(strlen(c.s1)), c.s2,
                                       static_cast<int32_t>(strlen(c.s2)), c.partial, c.ignoreCase),
                  c.expected);
    }
}

TEST(Collations, LocaleCompareFromManyThreads) {
    const uint32_t locales[] = {kEnglishUS, kGerman | CI,   kSwedish | AI,
                                66567,      3082 | CI | AI, kTurkish};
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs; the
        // rest is shared by reference and must outlive the join below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // In round i thread t takes locale (t + i) % 6, so the threads start on six
                // different locales and visit each one 50 times in 300 rounds.
                const uint32_t locale = locales[(t + i) % 6];
                // The words contain no i, whose case pairs differ in Turkish, so one expected
                // result serves for the six locales. Threads just count mismatches; the check runs
                // after the join.
                if (CompareCollated(locale, "alpha", "beta", 0, false) != -1) ++wrong;
                if (CompareCollated(locale, "Zeta", "zeta", 0, true) != 0) ++wrong;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Collations, CollatedCaseMapping) {
    struct Case {
        uint32_t locale;
        const char* text;
        const char* upper;
        const char* lower;
    };
    const Case kCases[] = {
        {0, "I i \xFF\x9F \xDF", "I I \x9F\x9F \xDF", "i i \xFF\xFF \xDF"},
        {kEnglishUS, "I i \xFF\x9F \xDF", "I I \x9F\x9F \xDF", "i i \xFF\xFF \xDF"},
        {kEnglishUS | CI | AI, "Mixed", "MIXED", "mixed"},  // flags are ignored
        {kTurkish, "KIRMIZI", "KIRMIZI", "kIrmIzI"},        // dotless i has no code in 1252
        {kTurkish,
         "\xC7"
         "ELIK",
         "\xC7"
         "ELIK",
         "\xE7"
         "elIk"},
        {kEnglishUS,
         "\xC7"
         "ELIK",
         "\xC7"
         "ELIK",
         "\xE7"
         "elik"},
        {kGerman,
         "stra\xDF"
         "e",
         "STRA\xDF"
         "E",
         "stra\xDF"
         "e"},  // one character for one
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.locale) + ": " + c.text);
        EXPECT_EQ(UpperCaseCollated(c.locale, c.text), c.upper);
        EXPECT_EQ(LowerCaseCollated(c.locale, c.text), c.lower);
    }
}

TEST(Collations, ParseCollationName) {
    struct Case {
        const char* name;
        const char* base;
        bool ci, ai, ki, wi;
    };
    // A suffix is recognised in either case, out of order or repeated, and is cut out wherever it
    // stands: "DEU_CIX" loses "_CI" and leaves "DEUX". The base keeps its own case, as "deu"
    // shows, and may end up empty.
    const Case kCases[] = {
        {"deu_ci_ai", "deu", true, true, false, false},
        {"ANSI", "ANSI", false, false, false, false},
        {"ANSI_CI", "ANSI", true, false, false, false},
        {"ENU_WI_KI_AI_CI", "ENU", true, true, true, true},
        {"X_CI_ci", "X", true, false, false, false},
        {"_CI", "", true, false, false, false},
        {"DEU_CIX", "DEUX", true, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Base starts as "?" and three flags as true, so a parse that leaves an output untouched
        // instead of clearing it fails.
        std::string base = "?";
        bool ci = false, ai = true, ki = true, wi = true;
        ParseCollationName(c.name, base, ci, ai, ki, wi);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(ci, c.ci);
        EXPECT_EQ(ai, c.ai);
        EXPECT_EQ(ki, c.ki);
        EXPECT_EQ(wi, c.wi);
    }
}

TEST(Collations, NameSuffixesFollowTheFlagBitsInOrder) {
    struct Case {
        uint32_t value;
        const char* suffixes;
    };
    // Suffixes come out by rising flag bit, whatever else the value holds: bits 23 and 20 give
    // "_CI_WI", while locale ID 1031 and the bits above 23 add nothing.
    const Case kCases[] = {
        {0, ""},
        {1031, ""},
        {1u << 20, "_CI"},
        {(1u << 23) | (1u << 20), "_CI_WI"},
        {(1u << 22) | (1u << 21), "_AI_KI"},
        {0xFu << 20, "_CI_AI_KI_WI"},
        {0xFFFFFFFFu, "_CI_AI_KI_WI"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        const std::string suffixes = CollationNameSuffixes(c.value);
        EXPECT_EQ(suffixes, c.suffixes);
        // A name built with them parses back to the same flags.
        std::string base;
        bool ci = false, ai = false, ki = false, wi = false;
        ParseCollationName("DEU" + suffixes, base, ci, ai, ki, wi);
        EXPECT_EQ(base, "DEU");
        EXPECT_EQ(ci, IsBitSet(c.value, COLLATION_CASE_INSENSITIVE_BIT));
        EXPECT_EQ(ai, IsBitSet(c.value, COLLATION_ACCENT_INSENSITIVE_BIT));
        EXPECT_EQ(ki, IsBitSet(c.value, COLLATION_KANA_INSENSITIVE_BIT));
        EXPECT_EQ(wi, IsBitSet(c.value, COLLATION_WIDTH_INSENSITIVE_BIT));
    }
}

// The code each table row ends up with in collation names.
std::string StoredCode(const TBVXLocaleInfo& row) {
    return LocaleCollationCode(row.ID, row.Code);
}

TEST(LocaleTable, RowsAreOrderedAndAgreeWithICU) {
    const auto table = LocaleTable();
    ASSERT_GT(table.size(), 400u);
    for (size_t i = 0; i < table.size(); ++i) {
        const TBVXLocaleInfo& row = table[i];
        SCOPED_TRACE(row.ID);
        if (i > 0) {
            EXPECT_LT(table[i - 1].ID, row.ID);
        }
        // Compares addresses: the lookup must hand out the table's own row, not a copy, so the
        // rows need storage that outlives the call.
        EXPECT_EQ(FindLocaleInfo(row.ID), &row);
        // ICU turns the locale name back into a Windows ID, which ties the name column to the ID
        // column.
        EXPECT_EQ(uloc_getLCID(row.ICULocale), row.ID) << row.ICULocale;
        EXPECT_NE(std::string(row.Name), "");
        // Flags are OR-ed onto the ID from bit 20 up; an ID reaching into them would read as an
        // insensitive collation.
        EXPECT_EQ(row.ID & 0xFFF00000u, 0u);  // no flag bits
    }
    // 0 belongs to the ANSI collation and has no row; 0x7FF serves these tests as an ID without a
    // locale.
    EXPECT_EQ(FindLocaleInfo(0), nullptr);
    EXPECT_EQ(FindLocaleInfo(0x7FF), nullptr);
}

TEST(LocaleTable, CodesAreUniqueAndSafeInCollationNames) {
    // Seeded with ANSI so that a locale taking that code counts as a duplicate.
    std::set<std::string> seen = {"ANSI"};
    for (const TBVXLocaleInfo& row : LocaleTable()) {
        const std::string code = StoredCode(row);
        SCOPED_TRACE(code);
        EXPECT_TRUE(seen.insert(code).second) << "code used twice, id " << row.ID;
        EXPECT_GE(code.size(), 3u);
        // Without an underscore a code cannot contain a suffix such as "_CI", which the parser
        // would cut out of it.
        for (char c : code) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        std::string base;
        bool ci, ai, ki, wi;
        ParseCollationName(code + "_CI_AI", base, ci, ai, ki, wi);
        EXPECT_EQ(base, code);
    }
}

TEST(LocaleTable, WindowsCodesOfWellKnownLocales) {
    struct Case {
        uint32_t id;
        const char* code;
    };
    const Case kCases[] = {
        {1031, "DEU"}, {1033, "ENU"}, {2057, "ENG"}, {1036, "FRA"}, {3082, "ESN"},  {1034, "ESP"},
        {1040, "ITA"}, {1041, "JPN"}, {2052, "CHS"}, {1028, "CHT"}, {1046, "PTB"},  {2070, "PTG"},
        {1053, "SVE"}, {1045, "PLK"}, {3079, "DEA"}, {2055, "DES"}, {66567, "DEP"},
    };
    for (const Case& c : kCases) {
        const TBVXLocaleInfo* row = FindLocaleInfo(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_STREQ(row->Code, c.code) << c.id;
        EXPECT_EQ(GetLocaleText(c.id, TBVXLocaleTextKind::AbbrevLangName), c.code);
    }
    EXPECT_EQ(GetLocaleText(1031, TBVXLocaleTextKind::Language), "German (Germany)");
    // An unknown ID yields an empty text, not an error.
    EXPECT_EQ(GetLocaleText(0x7FF, TBVXLocaleTextKind::Language), "");
}

TEST(LocaleList, BuiltFromTheTable) {
    const TBVXLocales list = BuildLocaleList();
    ASSERT_GT(list.size(), 200u);
    // The ANSI entry has to be added by the builder, since the table has no row for ID 0.
    EXPECT_EQ(list[0]->ID, 0);
    EXPECT_EQ(list[0]->Code, "ANSI");
    EXPECT_EQ(list[0]->Name, "ANSI (Binary)");

    std::set<std::string> codes;
    // 0 doubles as "not found": entry 0 is ANSI, so a real hit has a higher index.
    size_t german = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(codes.insert(list[i]->Code).second) << list[i]->Code;
        if (list[i]->ID == 1031) german = i;
    }
    ASSERT_GT(german, 0u);
    ASSERT_LT(german + 1, list.size());
    EXPECT_EQ(list[german]->Code, "DEU");
    // The alternate sort follows its base locale directly, so the list is not in ID order: 1033
    // occurs as well, yet 66567 comes right after 1031.
    EXPECT_EQ(list[german + 1]->ID, 66567);
    EXPECT_EQ(list[german + 1]->Code, "DEP");
    EXPECT_EQ(list[german + 1]->Name, "German (German Phone Book)");

    struct Case {
        int32_t id;
        const char* code;
    };
    // Azeri and Uzbek are written in two scripts, and a fourth letter keeps their codes apart: L
    // for Latin, C for Cyrillic. 1033 keeps its plain code.
    const Case kForms[] = {
        {1068, "AZEL"}, {2092, "AZEC"}, {1091, "UZBL"}, {2115, "UZBC"}, {1033, "ENU"}};
    for (const Case& c : kForms) {
        // Without the flag a missing entry would pass unnoticed, because the inner check would not
        // run.
        bool found = false;
        for (const auto& entry : list)
            if (entry->ID == c.id) {
                EXPECT_EQ(entry->Code, c.code);
                found = true;
            }
        EXPECT_TRUE(found) << c.id;
    }
    // Neutral locales (no country) are not offered; a second build gives the same list.
    for (const auto& entry : list) EXPECT_NE(entry->ID, 7);
    const TBVXLocales again = BuildLocaleList();
    ASSERT_EQ(again.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(again[i]->Code, list[i]->Code);
}

}  // namespace
}  // namespace collations_test
}  // namespace dbengine
