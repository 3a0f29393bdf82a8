// Pattern matching: LIKE and CONTAINS word patterns under collations, '*'
// masks, and prefix patterns.
#include "dbengine/foundation/patterns.h"

#include <gtest/gtest.h>

#include "dbengine/foundation/collations.h"

namespace dbengine {
namespace patterns_test {
namespace {

// Checks text matching against LIKE patterns, star patterns and masks, and checks how a pattern
// with a trailing wildcard is recognised and cut down to its literal text. Most tests walk a table
// of cases; Like fixes the LIKE wildcards so that the rows need only text, pattern, escape and
// collation. Two slower matchers written here, ReferenceLike and StepwiseLike, give the answers
// for exhaustive runs over short strings. One further test uses long inputs on which a matcher
// that tries too many splits would not come back.
constexpr uint32_t kANSI = 0;
// The COLLATION_ constants are bit numbers, not masks, so they have to be shifted. The rest of the
// value stays 0, which makes this kANSI plus the case flag.
constexpr uint32_t kANSICI = 1u << COLLATION_CASE_INSENSITIVE_BIT;
constexpr uint32_t kGerman = 1031;
// The flag is set on top of kGerman, so the two collations differ in accent handling alone.
constexpr uint32_t kGermanAI = kGerman | (1u << COLLATION_ACCENT_INSENSITIVE_BIT);

// The text comes before the pattern, as in SQL. An Escape of 0 means that the pattern has no
// escape character, so '!' is then an ordinary one.
bool Like(uint32_t Collation, const std::string& Text, const std::string& Pattern,
          char Escape = 0) {
    return MatchPattern(Collation, Text, Pattern, Escape, '_', '%');
}

TEST(MatchPattern, LikeWithWildcardsAndEscape) {
    struct Case {
        const char* text;
        const char* pattern;
        char escape;
        uint32_t collation;
        bool matches;
    };
    // A literal is split after \xDF when an 'e' follows, because a hex escape takes in all hex
    // digits after it and \xDFe would be read as one number too large for a char.
    const Case kCases[] = {
        {"abc", "abc", 0, kANSI, true},
        {"abc", "a%", 0, kANSI, true},
        {"abc", "%c", 0, kANSI, true},
        {"abc", "a_c", 0, kANSI, true},
        {"abc", "%", 0, kANSI, true},
        {"abc", "abc%", 0, kANSI, true},
        {"abc", "abc%%", 0, kANSI, true},
        {"abc", "%b%", 0, kANSI, true},
        {"abc", "___", 0, kANSI, true},
        {"abc", "ab", 0, kANSI, false},
        {"ab", "abc", 0, kANSI, false},
        {"abc", "ab__", 0, kANSI, false},
        {"abc", "__", 0, kANSI, false},
        {"abc", "abd", 0, kANSI, false},
        {"abc", "%d", 0, kANSI, false},
        {"", "%", 0, kANSI, true},
        {"", "%%", 0, kANSI, true},
        {"", "", 0, kANSI, true},
        {"", "_", 0, kANSI, false},
        {"a", "", 0, kANSI, false},
        // The first attempt fails at b; the retry from the wildcard matches.
        {"ba", "%a", 0, kANSI, true},
        {"abcbcd", "a%bcd", 0, kANSI, true},
        {"mississippi", "%iss%ppi", 0, kANSI, true},
        {"mississippi", "m%is%is%p_", 0, kANSI, true},
        {"mississippi", "m%iss%iss%iss%", 0, kANSI, false},
        // ESCAPE '!': the escaped wildcard is literal.
        {"100%", "100!%", '!', kANSI, true},
        {"100%", "100!%x", '!', kANSI, false},
        {"100x", "100!%", '!', kANSI, false},
        {"a_c", "a!_c", '!', kANSI, true},
        {"abc", "a!_c", '!', kANSI, false},
        {"a!b", "a!!b", '!', kANSI, true},
        {"ab!", "ab!", '!', kANSI, true},  // an escape at the end is ordinary
        {"x100%y", "%100!%%", '!', kANSI, true},
        // Case comes only from the collation's case-insensitive bit.
        {"a", "A", 0, kANSI, false},
        {"a", "A", 0, kANSICI, true},
        {"Stra\xDF"
         "e",
         "STRA%", 0, kANSICI, true},
        {"\xE9t\xE9", "\xC9T\xC9", 0, kANSICI, true},
        {"\xE9t\xE9", "\xC9T\xC9", 0, kANSI, false},
    };
    // EXPECT_EQ does not end the test, so the later rows still run after a failure; the trace
    // tells which row failed.
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
        EXPECT_EQ(Like(c.collation, c.text, c.pattern, c.escape), c.matches);
    }
}

TEST(MatchPattern, LinguisticCollationMatchesLettersAgainstPairs) {
    // Under an accent-insensitive German collation the sharp s equals "ss".
    ASSERT_EQ(CompareCollated(kGermanAI, "\xDF", "ss", 2, false), 0);
    struct Case {
        const char* text;
        const char* pattern;
        uint32_t collation;
        bool matches;
    };
    // In "Stra_e" the underscore takes the sharp s as one character, although the same letter also
    // equals the two letters "ss". The last two rows show that kGerman, which lacks the case flag,
    // keeps 'S' and 's' apart.
    const Case kCases[] = {
        {"Stra\xDF"
         "e",
         "Strasse", kGermanAI, true},  // one text letter, two pattern letters
        {"Strasse",
         "Stra\xDF"
         "e",
         kGermanAI, true},  // two text letters, one pattern letter
        {"Strasse",
         "%\xDF"
         "e",
         kGermanAI, true},
        {"Stra\xDF"
         "e",
         "Stra_e", kGermanAI, true},
        {"Stra\xDF"
         "e",
         "Strasse", kANSI, false},  // never under the ANSI collation
        {"Strasse",
         "Stra\xDF"
         "e",
         kANSI, false},
        {"Strasse", "Strasse", kGerman, true},
        {"Strasse", "strasse", kGerman, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
        EXPECT_EQ(Like(c.collation, c.text, c.pattern), c.matches);
    }
}

TEST(MatchPattern, ContainsWordTestKnowsOnlyTheStar) {
    struct Case {
        const char* word;
        const char* search;
        bool matches;
    };
    // A star may stand for nothing, but the literal part must be there in full: "dat" lacks the
    // last 'a' of "data*". A pattern without a star must cover the whole word, so "data" does not
    // match "database".
    const Case kCases[] = {
        {"database", "data*", true}, {"database", "*base", true}, {"dat", "data*", false},
        {"database", "d*b*e", true}, {"database", "*", true},     {"data_", "data_", true},
        {"datax", "data_", false},   {"data%", "data%", true},    {"database", "data", false},
        {"DATABASE", "data*", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.word) + " ~ " + c.search);
        // The two zeros switch off the escape and the single-character wildcard. That is why '_'
        // and '%' in the search word match only themselves.
        EXPECT_EQ(MatchPattern(kANSICI, c.word, c.search, 0, 0, '*'), c.matches);
    }
}

// Plain LIKE answers by dynamic programming over every split.
bool ReferenceLike(const std::string& T, const std::string& P) {
    // m[t][p] says whether the text from t on matches the pattern from p on. The extra row and
    // column stand for the empty rest, and only empty against empty starts out true.
    std::vector<std::vector<bool>> m(T.size() + 1, std::vector<bool>(P.size() + 1, false));
    m[T.size()][P.size()] = true;
    // Column p reads column p + 1, and for '%' also row t + 1 of its own column, so both loops
    // must run downwards. For "ab" LIKE "%b", m[1][1] is true because 'b' meets 'b'; then m[1][0]
    // takes it over and m[0][0] takes it from m[1][0].
    for (size_t p = P.size(); p-- > 0;) {
        for (size_t t = T.size() + 1; t-- > 0;) {
            // Either '%' stands for nothing and the pattern moves on, or it takes one character
            // and stays in force. The test of t comes first because row t + 1 does not exist for
            // the empty rest.
            if (P[p] == '%') {
                m[t][p] = m[t][p + 1] || (t < T.size() && m[t + 1][p]);
            } else {
                m[t][p] = t < T.size() && (P[p] == '_' || P[p] == T[t]) && m[t + 1][p + 1];
            }
        }
    }
    return m[0][0];
}

// Compares the matcher with ReferenceLike for 1365 patterns and 63 texts, the empty string
// included in both. The texts hold only letters and no escape is passed, since ReferenceLike knows
// none.
TEST(MatchPattern, AgreesWithEverySplitForAllShortPatterns) {
    const std::string kPatternChars = "ab%_";
    std::vector<std::string> patterns{""};
    // Strings from index from up to to are those of the previous length, and each is extended by
    // one character. The end must be taken before the inner loop, because the vector grows while
    // it is read.
    for (size_t len = 1, from = 0; len <= 5; ++len) {
        const size_t to = patterns.size();
        for (size_t i = from; i < to; ++i)
            for (char c : kPatternChars) patterns.push_back(patterns[i] + c);
        from = to;
    }
    std::vector<std::string> texts{""};
    for (size_t len = 1, from = 0; len <= 5; ++len) {
        const size_t to = texts.size();
        for (size_t i = from; i < to; ++i)
            for (char c : std::string("ab")) texts.push_back(texts[i] + c);
        from = to;
    }
    int32_t mismatches = 0;
    for (const std::string& p : patterns)
        for (const std::string& t : texts)
            if (Like(kANSI, t, p) != ReferenceLike(t, p)) {
                // Only the first five mismatches are written out, but all are counted, so one
                // broken rule does not flood the log.
                if (++mismatches <= 5) ADD_FAILURE() << t << " LIKE " << p;
            }
    EXPECT_EQ(mismatches, 0);
}

// The matching steps written out one by one for the ANSI collation, where
// a character never equals a pair: attempts from a single backtrack point,
// each piece compared with CompareCollated.
bool StepwiseLike(uint32_t Collation, const std::string& T, const std::string& P, char Escape) {
    // Compares single characters through the collation, so the case flag takes effect here too.
    auto equal = [&](size_t t, size_t p) {
        return CompareCollated(Collation, T.substr(t, 1), P.substr(p, 1), 1, false) == 0;
    };
    const size_t n = T.size(), m = P.size();
    size_t startT = 0, startP = 0;
    // Each round is one attempt from startT and startP. A retry starts further on in the text than
    // the attempt before it, so the rounds come to an end.
    for (;;) {
        size_t t = startT, p = startP;
        bool backtrack = false, attemptEnded = false, matched = false;
        size_t backT = 0, backP = 0;
        while (p < m && !attemptEnded) {
            // A '%' in last place accepts whatever text is left, even none. An escaped '%' does
            // not get here, because the escape branch steps over both characters at once.
            if (P[p] == '%' && p == m - 1) return true;
            if (P[p] == '_' && p == m - 1) {
                attemptEnded = true;
                matched = t + 1 == n;
            } else if (t >= n) {
                attemptEnded = true;
                // With the text used up, the rest of the pattern can match only if it consists of
                // '%' alone.
                matched = P.find_first_not_of('%', p) == std::string::npos;
            } else if (Escape != 0 && P[p] == Escape && p + 1 < m) {
                // After a mismatch t and p still move on, but attemptEnded keeps matched false.
                // Without it, a wrong escaped character at the very end of both strings would
                // count as a match.
                if (!equal(t, p + 1)) attemptEnded = true;
                t += 1;
                p += 2;
            } else if (P[p] == '%') {
                backtrack = true;
                // The retry begins at the '%' itself with one more text character given to it. For
                // "ba" LIKE "%a" the first attempt fails at 'b', the second starts at text index 1
                // and matches. A later '%' replaces the earlier point.
                backT = t + 1;
                backP = p;
                p += 1;
            } else if (P[p] == '_' || equal(t, p)) {
                t += 1;
                p += 1;
            } else {
                attemptEnded = true;
            }
        }
        // The pattern was used up without a decision, so it matches only if no text is left over.
        // This also settles the empty pattern, which matches just the empty text.
        if (!attemptEnded) matched = t >= n;
        if (matched) return true;
        if (!backtrack) return false;
        startT = backT;
        startP = backP;
    }
}

// Every pattern of up to five characters over letters of both cases, both
// wildcards and the escape, against every text of up to four characters,
// under both ANSI collations: the matcher's shortcuts change no answer.
TEST(MatchPattern, AgreesWithTheStepsForAllShortPatternsWithEscapes) {
    auto all = [](const std::string& Chars, size_t MaxLength) {
        std::vector<std::string> out{""};
        for (size_t len = 1, from = 0; len <= MaxLength; ++len) {
            const size_t to = out.size();
            for (size_t i = from; i < to; ++i)
                for (char c : Chars) out.push_back(out[i] + c);
            from = to;
        }
        return out;
    };
    // Letters have opposite case in patterns and texts, so they can be equal only under kANSICI.
    // The texts also contain '%' and '!', which gives escaped characters something to match. This
    // makes 3906 patterns against 341 texts, each pair run four times.
    const std::vector<std::string> patterns = all("aB%_!", 5);
    const std::vector<std::string> texts = all("Ab%!", 4);
    int32_t mismatches = 0;
    for (uint32_t collation : {kANSI, kANSICI})
        for (const std::string& p : patterns)
            for (const std::string& t : texts)
                for (char escape : {'\0', '!'})
                    if (Like(collation, t, p, escape) != StepwiseLike(collation, t, p, escape)) {
                        if (++mismatches <= 5)
                            ADD_FAILURE() << collation << ": " << t << " LIKE " << p << " ESCAPE "
                                          << (escape ? escape : '0');
                    }
    EXPECT_EQ(mismatches, 0);
}

// No time is measured; the test passes by finishing with the right answers. The long run of 'a'
// lets nearly every piece match almost everywhere, so a failure shows only late in each attempt.
TEST(MatchPattern, HostilePatternsFinish) {
    const std::string text(20000, 'a');
    std::string manyWildcards;
    for (int32_t i = 0; i < 500; ++i) manyWildcards += "%a";
    EXPECT_FALSE(Like(kANSI, text, manyWildcards + "%b"));
    EXPECT_TRUE(Like(kANSI, text, manyWildcards + "%"));
    EXPECT_TRUE(Like(kANSI, text, manyWildcards));
    EXPECT_FALSE(Like(kANSI, text, "%" + std::string(100, 'a') + "b%"));
    // After the last '%' only the end of the text can match: one comparison
    // per piece, not one per piece and text position.
    const std::string underscores(5000, '_');
    EXPECT_FALSE(Like(kANSI, text, "%" + underscores + "b"));
    EXPECT_TRUE(Like(kANSI, text + "b", "%" + underscores + "b"));
    EXPECT_TRUE(Like(kANSICI, text + "b", "%" + underscores + "B"));
    // The text has 5000 characters but the pattern needs at least 5001, so the piece after '%'
    // does not fit although both end in 'b'.
    EXPECT_FALSE(Like(kANSI, text.substr(0, 4999) + "b", "%" + underscores + "b"));
    EXPECT_TRUE(Like(kANSI, text + "%", "a%" + underscores + "!%", '!'));
    EXPECT_FALSE(MatchMask(text, std::string(300, '*') + "b", 0, true));
    EXPECT_FALSE(MatchPattern(kANSICI, text, std::string(300, '*') + "ab", 0, 0, '*'));
}

TEST(MatchMask, StarMasksWithCaseRuleAndEscape) {
    struct Case {
        const char* text;
        const char* mask;
        char escape;
        bool caseSensitive;
        bool matches;
    };
    // The last row shows that ignoring case covers accented letters as well, not just A to Z.
    const Case kCases[] = {
        {"report.txt", "*.TXT", 0, false, true},
        {"report.txt", "*.TXT", 0, true, false},
        {"report.txt", "*.txt", 0, true, true},
        {"report.txt", "rep*", 0, true, true},
        {"report.txt", "*", 0, true, true},
        {"", "*", 0, true, true},
        {"", "", 0, true, true},
        {"report.txt", "r?port.txt", 0, true, false},  // '?' is an ordinary character
        {"r?port.txt", "r?port.txt", 0, true, true},
        {"192.168.1.7", "192.168.*", 0, true, true},
        {"10.0.0.1", "192.168.*", 0, true, false},
        {"a*b", "a!*b", '!', true, true},
        {"axb", "a!*b", '!', true, false},
        {"\xC9T\xC9", "\xE9t\xE9", 0, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.mask);
        EXPECT_EQ(MatchMask(c.text, c.mask, c.escape, c.caseSensitive), c.matches);
    }
}

TEST(PrefixPatterns, RecogniseAndStripTheLiteralPrefix) {
    struct Case {
        const char* pattern;
        bool isPrefix;
    };
    // Only wildcards at the very end make a prefix pattern, and several of them count as one.
    // "a%b%" fails because of the earlier '%', "abc!%" because its '%' is escaped, and "abc"
    // because it has none.
    const Case kPrefixCases[] = {
        {"abc%", true},  {"abc%%", true},  {"%", true},      {"%%", true},
        {"a%b%", false}, {"a%b%%", false}, {"abc!%", false}, {"abc", false},
        {"", false},     {"a!_c%", true},  {"ab!%%", false},
    };
    for (const Case& c : kPrefixCases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(IsPrefixPattern(c.pattern, '%', '!'), c.isPrefix);
    }

    struct StripCase {
        const char* pattern;
        const char* stripped;
        int32_t length;
    };
    // The result is the literal text with its escapes resolved: "ab!_c%" loses the '!' and the
    // '%', which leaves the 4 characters of "ab_c". A length of 0 comes back for "abc" as well as
    // for "%", so it does not mean that the stripped text is empty.
    const StripCase kStripCases[] = {
        {"ab!_c%", "ab_c", 4}, {"abc%%", "abc", 3}, {"abc", "abc", 0}, {"%", "", 0},
        {"!!x%", "!x", 2},     {"ab!%", "ab%", 3},  {"", "", 0},
    };
    for (const StripCase& c : kStripCases) {
        SCOPED_TRACE(c.pattern);
        // The call changes the pattern in place, so it needs a string of its own rather than the
        // table's literal.
        std::string pattern = c.pattern;
        EXPECT_EQ(StripPrefixPattern(pattern, '%', '!'), c.length);
        EXPECT_EQ(pattern, c.stripped);
    }
}

}  // namespace
}  // namespace patterns_test
}  // namespace dbengine
