// Text-index words: the word generator, the stop-word table and word lists
// sorted under a collation.
#include "dbengine/foundation/wordlists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/patterns.h"

namespace dbengine {
namespace wordlists_test {
namespace {

constexpr uint32_t kCaseSensitive = 0;
constexpr uint32_t kCaseInsensitive = 1u << COLLATION_CASE_INSENSITIVE_BIT;

std::vector<std::string> AllWords(uint32_t Collation, const std::string& Text, bool SearchMode) {
    std::vector<std::string> words;
    int32_t position = 1;
    for (std::string w = ExtractNextWord(Collation, Text, position, SearchMode); !w.empty();
         w = ExtractNextWord(Collation, Text, position, SearchMode))
        words.push_back(w);
    EXPECT_EQ(position, static_cast<int32_t>(Text.size()) + 1);
    return words;
}

TEST(ExtractNextWord, CutsTextsIntoIndexAndSearchWords) {
    struct Case {
        std::string text;
        uint32_t collation;
        bool searchMode;
        std::vector<std::string> words;
    };
    const std::string letters30(30, 'x');
    const std::string letters31(31, 'y');
    const Case kCases[] = {
        {"The cat's whiskers, 2 cats.", kCaseInsensitive, false, {"cat", "whiskers", "cats"}},
        // Under a case-sensitive collation only upper-case stop words match.
        {"The cat's whiskers", kCaseSensitive, false, {"The", "cat", "whiskers"}},
        {"THE cat", kCaseSensitive, false, {"cat"}},
        {"top10list", kCaseInsensitive, false, {"toplist"}},
        {"ab1", kCaseInsensitive, false, {}},
        {"", kCaseInsensitive, false, {}},
        {" ,;. ", kCaseInsensitive, false, {}},
        {letters31, kCaseInsensitive, false, {}},
        {"ab " + letters30 + " cd", kCaseInsensitive, false, {letters30}},
        {"data*", kCaseInsensitive, true, {"data*"}},
        {"*a", kCaseInsensitive, true, {"*a"}},
        {"*", kCaseInsensitive, true, {"*"}},
        {"data*", kCaseInsensitive, false, {"data"}},
        {"the* the", kCaseInsensitive, true, {"the*"}},
        {"da*ta base", kCaseInsensitive, true, {"da*ta", "base"}},
        // Windows-1252 letters join words; the multiplication sign separates.
        {"caf\xE9 na\xEFve", kCaseInsensitive, false, {"caf\xE9", "na\xEFve"}},
        {"abc\xD7"
         "def",
         kCaseInsensitive,
         false,
         {"abc", "def"}},
        {"\xDF\xDF\xDF", kCaseInsensitive, false, {"\xDF\xDF\xDF"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AllWords(c.collation, c.text, c.searchMode), c.words);
    }
}

TEST(ExtractNextWord, AdvancesPositionPastWhatWasRead) {
    const std::string text = "alpha, beta gamma";
    int32_t position = 1;
    EXPECT_EQ(ExtractNextWord(kCaseInsensitive, text, position, false), "alpha");
    EXPECT_EQ(position, 7);  // past the comma
    EXPECT_EQ(ExtractNextWord(kCaseInsensitive, text, position, false), "beta");
    EXPECT_EQ(position, 13);
    EXPECT_EQ(ExtractNextWord(kCaseInsensitive, text, position, false), "gamma");
    EXPECT_EQ(position, 18);
    EXPECT_EQ(ExtractNextWord(kCaseInsensitive, text, position, false), "");
    EXPECT_EQ(position, 18);

    position = 8;  // mid-text start
    EXPECT_EQ(ExtractNextWord(kCaseInsensitive, text, position, false), "beta");
    position = 100;  // past the end
    EXPECT_EQ(ExtractNextWord(kCaseInsensitive, text, position, false), "");
    EXPECT_EQ(position, 100);
    position = 0;  // before the start reads from the first character
    EXPECT_EQ(ExtractNextWord(kCaseInsensitive, text, position, false), "alpha");
}

TEST(TextIndexCollation, SetsCaseInsensitivityAndKeepsTheRest) {
    const uint32_t german = MakeLocaleID(MakeLanguageID(7, 1), 0);
    const uint32_t accents = german | (1u << COLLATION_ACCENT_INSENSITIVE_BIT);
    EXPECT_EQ(TextIndexCollation(kCaseSensitive), kCaseInsensitive);
    EXPECT_EQ(TextIndexCollation(kCaseInsensitive), kCaseInsensitive);
    EXPECT_EQ(TextIndexCollation(german), german | kCaseInsensitive);
    EXPECT_EQ(TextIndexCollation(accents), accents | kCaseInsensitive);
    // Under it lower-case stop words are dropped and words match in any case.
    EXPECT_EQ(AllWords(TextIndexCollation(kCaseSensitive), "the Quick THE fox", false),
              (std::vector<std::string>{"Quick", "fox"}));
}

// The table itself: 144 upper-case words in strictly ascending order, so
// that bisection reaches every entry under either collation.
TEST(StopWords, TableIsCompleteUpperCaseAndAscending) {
    const std::span<const std::string_view> words = StopWords();
    ASSERT_EQ(words.size(), 144u);
    EXPECT_EQ(words.front(), "ABOUT");
    EXPECT_EQ(words.back(), "YOURS");
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        SCOPED_TRACE(std::string(w));
        EXPECT_GE(w.size(), 3u);  // shorter words never reach the test
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
        if (i == 0) continue;
        EXPECT_LT(CompareCollated(kCaseSensitive, words[i - 1], w, 0, false), 0);
        EXPECT_LT(CompareCollated(kCaseInsensitive, words[i - 1], w, 0, false), 0);
    }
}

// Every entry is found by bisection: as written under either collation, in
// lower case only when case is ignored.
TEST(StopWords, BisectionFindsEveryEntry) {
    for (std::string_view w : StopWords()) {
        const std::string word(w);
        SCOPED_TRACE(word);
        EXPECT_TRUE(IsStopWord(kCaseSensitive, word));
        EXPECT_TRUE(IsStopWord(kCaseInsensitive, word));
        EXPECT_TRUE(IsStopWord(kCaseInsensitive, LowerCaseTextANSI(word)));
        EXPECT_FALSE(IsStopWord(kCaseSensitive, LowerCaseTextANSI(word)));
    }
}

TEST(StopWords, NamedMembersAndNonMembers) {
    // Common words, the shortest and the longest, and the chat abbreviations.
    for (const char* w :
         {"THE", "and", "With", "ITS", "FURTHERMORE", "THROUGHOUT", "BTW", "IMHO"}) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(IsStopWord(kCaseInsensitive, w));
    }
    // Before the first entry, after the last, between neighbours, prefixes
    // and extensions of entries, and words of one or two letters.
    for (const char* w : {"", "A", "AAA", "ZZZ", "ABOUTS", "ABOV", "HE", "HERSELF", "THEREUPON",
                          "WORD", "YOURSELF", "IT", "IS"}) {
        SCOPED_TRACE(w);
        EXPECT_FALSE(IsStopWord(kCaseInsensitive, w));
    }
}

// The bisection of the table under Collation, as every stop-word test is
// defined: the answers of IsStopWord must be these.
bool BisectedStopWord(uint32_t Collation, std::string_view Word) {
    const std::span<const std::string_view> words = StopWords();
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(words.size()) - 1;
    while (low <= high) {
        const int32_t probe = low + (high - low) / 2;
        const int32_t c =
            CompareCollated(Collation, words[static_cast<size_t>(probe)], Word, 0, false);
        if (c == 0) return true;
        if (c < 0)
            low = probe + 1;
        else
            high = probe - 1;
    }
    return false;
}

// Under every flag of the ANSI collation and under a locale, for each entry
// in several spellings and for words near the entries, the stop-word test
// answers as the bisection does.
TEST(StopWords, AnswersAsTheBisectionUnderEveryCollation) {
    const uint32_t accents = 1u << COLLATION_ACCENT_INSENSITIVE_BIT;
    const uint32_t kana = 1u << COLLATION_KANA_INSENSITIVE_BIT;
    const uint32_t width = 1u << COLLATION_WIDTH_INSENSITIVE_BIT;
    const uint32_t german = MakeLocaleID(MakeLanguageID(7, 1), 0);
    const uint32_t kCollations[] = {kCaseSensitive, kCaseInsensitive,
                                    accents,        kCaseInsensitive | accents,
                                    kana | width,   kCaseInsensitive | accents | kana | width,
                                    german,         german | kCaseInsensitive};
    std::vector<std::string> words = {"",
                                      " ",
                                      "A",
                                      "it",
                                      "ZZZZZZZZZZZZ",
                                      "THE ",
                                      "the  ",
                                      " THE",
                                      "TH E",
                                      "THÉ",
                                      "thé",
                                      "ÿÿÿ",
                                      "WHO",
                                      "whÿ",
                                      "ABOUTS",
                                      "THEREUPON",
                                      std::string("TH\0E", 4),
                                      std::string(31, 'A')};
    for (std::string_view w : StopWords()) {
        const std::string word(w);
        std::string mixed = word;
        for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = LowerCaseTextANSI(word)[i];
        words.insert(words.end(), {word, LowerCaseTextANSI(word), mixed, word + " ",
                                   word.substr(0, word.size() - 1), word + "S", "X" + word});
    }
    for (const uint32_t collation : kCollations) {
        int32_t found = 0;
        for (const std::string& word : words) {
            SCOPED_TRACE(::testing::Message() << collation << " '" << word << "'");
            const bool expected = BisectedStopWord(collation, word);
            EXPECT_EQ(IsStopWord(collation, word), expected);
            if (expected) ++found;
        }
        // Every entry is found at least as written.
        EXPECT_GE(found, static_cast<int32_t>(StopWords().size()));
    }
}

std::vector<std::string> Texts(const TBVXWordList& List) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < List.Count; ++i)
        texts.push_back(List.Words[static_cast<size_t>(i)]->Text);
    return texts;
}

TEST(WordList, KeepsWordsSortedAndFreeOfDuplicatesUnderItsCollation) {
    TBVXWordList ci(kCaseInsensitive);
    TBVXWordList cs(kCaseSensitive);
    for (TBVXWordList* list : {&ci, &cs}) {
        for (const char* w : {"pear", "cat", "apple", "pear", "Cat", "zebra", "apple"})
            list->AddWord(w);
    }
    EXPECT_EQ(Texts(ci), (std::vector<std::string>{"apple", "cat", "pear", "zebra"}));
    // Case-sensitive (the ANSI order puts upper case first): Cat is a word of
    // its own, placed before cat.
    EXPECT_EQ(Texts(cs), (std::vector<std::string>{"Cat", "apple", "cat", "pear", "zebra"}));
    EXPECT_FALSE(ci.HasWildcards());
    ci.AddWord("ca*");
    EXPECT_TRUE(ci.HasWildcards());
    EXPECT_TRUE(ci.Words[1]->Wildcard);
    EXPECT_FALSE(ci.Words[0]->Wildcard);
}

TEST(WordList, FindWordGivesCompareResultAndInsertionPoint) {
    TBVXWordList list(kCaseInsensitive);
    int32_t index = -1;
    EXPECT_EQ(list.FindWord("any", 0, index), 1);
    EXPECT_EQ(index, 0);
    for (const char* w : {"ant", "bee", "cow"}) list.AddWord(w);
    struct Case {
        const char* word;
        int32_t partial;
        int32_t result;  // of the last probe
        int32_t index;
    };
    const Case kCases[] = {
        {"dog", 0, -1, 3}, {"aardvark", 0, 1, 0}, {"ant", 0, 0, 0},
        {"BEE", 0, 0, 1},  {"cow", 0, 0, 2},      {"bat", 0, -1, 1},
        {"cat", 0, 1, 2},  {"be", 2, 0, 1},       {"cowboy", 3, 0, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(list.FindWord(c.word, c.partial, index), c.result);
        EXPECT_EQ(index, c.index);
    }
    list.AddWord("data");
    EXPECT_TRUE(list.ContainsWord("dat", 3));
    EXPECT_FALSE(list.ContainsWord("dat", 0));
    EXPECT_FALSE(list.ContainsWord("dax", 3));
}

TEST(WordList, CapacityGrowsInStepsOf64AndSurvivesClear) {
    TBVXWordList list(kCaseSensitive);
    EXPECT_EQ(list.Capacity, 0);
    list.AddWord("one");
    EXPECT_EQ(list.Capacity, 64);
    for (int32_t i = 0; i < 64; ++i) list.AddWord("w" + std::to_string(1000 + i));
    EXPECT_EQ(list.Count, 65);
    EXPECT_EQ(list.Capacity, 128);
    EXPECT_TRUE(std::is_sorted(list.Words.begin(), list.Words.begin() + list.Count,
                               [](const auto& A, const auto& B) { return A->Text < B->Text; }));
    list.SetCapacity(100);  // never shrinks
    EXPECT_EQ(list.Capacity, 128);
    list.SetCapacity(129);
    EXPECT_EQ(list.Capacity, 192);
    list.Clear();
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Capacity, 192);
    EXPECT_FALSE(list.ContainsWord("one", 0));
    list.AddWord("again");
    EXPECT_EQ(Texts(list), std::vector<std::string>{"again"});
}

TEST(WordList, InsertWordShiftsTheWordsAbove) {
    TBVXWordList list(kCaseSensitive);
    for (const char* w : {"a", "c", "d"}) {
        auto word = std::make_unique<TBVXWord>();
        word->SetText(w);
        list.InsertWord(list.Count, std::move(word));
    }
    auto word = std::make_unique<TBVXWord>();
    word->SetText("b");
    list.InsertWord(1, std::move(word));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(WordList, DifferenceKeepsWordsTheOtherListLacksUnderItsCollation) {
    TBVXWordList mine(kCaseSensitive);
    for (const char* w : {"Apple", "pear", "plum", "fig*"}) mine.AddWord(w);
    TBVXWordList otherCI(kCaseInsensitive);
    for (const char* w : {"apple", "PLUM", "kiwi"}) otherCI.AddWord(w);
    std::unique_ptr<TBVXWordList> d = mine.Difference(otherCI);
    EXPECT_EQ(d->Collation, kCaseSensitive);
    EXPECT_EQ(Texts(*d), (std::vector<std::string>{"fig*", "pear"}));
    EXPECT_TRUE(d->HasWildcards());

    TBVXWordList otherCS(kCaseSensitive);
    for (const char* w : {"apple", "plum"}) otherCS.AddWord(w);
    EXPECT_EQ(Texts(*mine.Difference(otherCS)),
              (std::vector<std::string>{"Apple", "fig*", "pear"}));
    TBVXWordList empty(kCaseSensitive);
    EXPECT_EQ(mine.Difference(empty)->Count, 4);
    EXPECT_EQ(empty.Difference(mine)->Count, 0);
}

TEST(LikePatternWords, WholeWordsBetweenPlainSeparators) {
    struct Case {
        std::string pattern;
        char escape;
        uint32_t likeCollation;
        std::vector<std::string> words;
    };
    const uint32_t kGerman = MakeLocaleID(0x0407, 0);
    const Case kCases[] = {
        // The first and last words may be parts of longer ones.
        {"%the blue lagoon%", 0, kCaseSensitive, {"blue"}},
        {"near the blue lagoon.", 0, kCaseSensitive, {"blue", "lagoon"}},
        {"%, blue, lagoon. %", 0, kCaseSensitive, {"blue", "lagoon"}},
        {"% blue blue %", 0, kCaseSensitive, {"blue"}},
        // Stop words and words too short or too long are not indexed.
        {"% the and %", 0, kCaseSensitive, {}},
        {"% ab %", 0, kCaseSensitive, {}},
        {"% " + std::string(31, 'x') + " %", 0, kCaseSensitive, {}},
        {"% " + std::string(30, 'x') + " %", 0, kCaseSensitive, {std::string(30, 'x')}},
        // A wildcard or a digit inside or beside the word: no word.
        {"% bl_e %", 0, kCaseSensitive, {}},
        {"%_blue %", 0, kCaseSensitive, {}},
        {"% blue2 %", 0, kCaseSensitive, {}},
        {"%2blue %", 0, kCaseSensitive, {}},
        // An escaped wildcard is a plain character (a separator); a pattern
        // whose escape is a wildcard is not read.
        {"%!% blue %", '!', kCaseSensitive, {"blue"}},
        {"%!_blue!_%", '!', kCaseSensitive, {"blue"}},
        {"% blue! %", '!', kCaseSensitive, {"blue"}},
        {"% blue %", '%', kCaseSensitive, {}},
        // Windows-1252 letters join words; case-insensitive LIKE is read too.
        {"% caf\xE9 %", 0, kCaseSensitive, {"caf\xE9"}},
        {"% Blue %", 0, kCaseInsensitive, {"Blue"}},
        // Markup characters separate words.
        {"%<b>blue</b>%", 0, kCaseSensitive, {"blue"}},
        // A linguistic collation may match one character with two.
        {"% blue %", 0, kGerman, {}},
        {"", 0, kCaseSensitive, {}},
        {"%", 0, kCaseSensitive, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(LikePatternWords(c.pattern, c.escape, c.likeCollation, kCaseInsensitive),
                  c.words);
    }
    // A case-insensitive LIKE over case-sensitive index words is not read.
    EXPECT_TRUE(LikePatternWords("% blue %", 0, kCaseInsensitive, kCaseSensitive).empty());
}

// The words given are among the index words of every text the pattern
// matches, for texts that vary the case and the characters around them.
TEST(LikePatternWords, EveryMatchingTextHoldsTheWords) {
    const char* const kTexts[] = {"near the blue lagoon.", "THE BLUE LAGOON",  "the Blue lagoon",
                                  "x the blue lagoon y",   "the blue lagoons", "athe blue lagoon"};
    for (uint32_t collation : {kCaseSensitive, kCaseInsensitive}) {
        for (const char* text : kTexts) {
            const std::string pattern = "%the blue lagoon%";
            if (!MatchPattern(collation, text, pattern, 0, '_', '%')) continue;
            const std::vector<std::string> index = AllWords(kCaseInsensitive, text, false);
            for (const std::string& word :
                 LikePatternWords(pattern, 0, collation, kCaseInsensitive)) {
                SCOPED_TRACE(std::string(text) + " / " + word);
                EXPECT_TRUE(std::any_of(index.begin(), index.end(), [&](const std::string& w) {
                    return CompareCollated(kCaseInsensitive, w, word, 0, false) == 0;
                }));
            }
        }
    }
}

}  // namespace
}  // namespace wordlists_test
}  // namespace dbengine
