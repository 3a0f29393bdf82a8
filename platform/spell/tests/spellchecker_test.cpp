// The spell-check service over Hunspell: words in the ANSI code page judged
// against dictionaries in other encodings, missing dictionaries and words
// that no dictionary holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/spell/spell.h"
#include "tests/support/platform_spell_dictionary.h"

namespace platform {
namespace spellchecker_test {
namespace {

using platform::testing::TSpellDictionary;

// The same words, "house", "caf\xE9" and "na\xEFve", written in each
// encoding; words are handed over in code page 1252.
struct EncodingCase {
    const char* encoding;
    std::string cafe;
    std::string naive;
};

TEST(SpellChecker, JudgesAnsiWordsInTheDictionarysEncoding) {
    const EncodingCase cases[] = {
        {"UTF-8", "caf\xC3\xA9", "na\xC3\xAFve"},
        {"ISO8859-1", "caf\xE9", "na\xEFve"},
        {"ISO8859-15", "caf\xE9", "na\xEFve"},
        {"microsoft-cp1252", "caf\xE9", "na\xEFve"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.encoding);
        TSpellDictionary dict({"house", c.cafe, c.naive}, c.encoding);
        auto checker = CreateSpellChecker(dict.AffPath, dict.DicPath);
        ASSERT_TRUE(checker->Ready()) << checker->Message();
        EXPECT_TRUE(checker->Message().empty());
        EXPECT_TRUE(checker->IsWordAcceptable("house"));
        EXPECT_TRUE(checker->IsWordAcceptable("caf\xE9"));
        EXPECT_TRUE(checker->IsWordAcceptable("na\xEFve"));
        EXPECT_FALSE(checker->IsWordAcceptable("hosue"));
        EXPECT_FALSE(checker->IsWordAcceptable("cafe"));
        // Capitalised forms of lower-case words are words too.
        EXPECT_TRUE(checker->IsWordAcceptable("House"));
    }
}

TEST(SpellChecker, WordsTheDictionaryCannotHoldAreRefusedWithoutHarm) {
    TSpellDictionary latin1({"euro", "house"}, "ISO8859-1");
    auto checker = CreateSpellChecker(latin1.AffPath, latin1.DicPath);
    ASSERT_TRUE(checker->Ready());
    const std::string cases[] = {
        "\x80uro",                // the euro sign, absent from ISO 8859-1
        std::string(10000, 'a'),  // a word of 10,000 characters
        std::string(10000, '\xE9'),
        std::string("ho\0use", 6),  // a NUL inside
        "\x81\x8D\x8F\x90\x9D",     // the control characters of the 1252 gaps
        "\xFF\xFE\xFD",
    };
    for (const std::string& w : cases) {
        SCOPED_TRACE(w.substr(0, 12));
        EXPECT_FALSE(checker->IsWordAcceptable(w));
    }
    EXPECT_TRUE(checker->IsWordAcceptable(""));
    EXPECT_TRUE(checker->IsWordAcceptable("euro"));

    TSpellDictionary utf8({"house"}, "UTF-8");
    auto wide = CreateSpellChecker(utf8.AffPath, utf8.DicPath);
    ASSERT_TRUE(wide->Ready());
    EXPECT_FALSE(wide->IsWordAcceptable(std::string(10000, '\xE9')));
    EXPECT_FALSE(wide->IsWordAcceptable(std::string(10000, 'h')));
    EXPECT_TRUE(wide->IsWordAcceptable("house"));
}

TEST(SpellChecker, MissingOrUnreadableDictionaryLeavesCheckingOff) {
    TSpellDictionary koi8({"house"}, "KOI8-R");
    struct Case {
        const char* name;
        std::unique_ptr<TSpellChecker> checker;
        const char* inMessage;
    };
    Case cases[] = {
        {"no such files", CreateSpellChecker("/nonexistent/x.aff", "/nonexistent/x.dic"),
         "/nonexistent/x.dic"},
        {"no such language", CreateSpellCheckerForLanguage("xx_NOWHERE"), "xx_NOWHERE"},
        {"a path for a language", CreateSpellCheckerForLanguage("../hunspell/en_US"),
         "../hunspell/en_US"},
        {"an encoding without conversion", CreateSpellChecker(koi8.AffPath, koi8.DicPath),
         "KOI8-R"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.checker->Ready());
        EXPECT_NE(c.checker->Message().find("Spell checking is off"), std::string::npos);
        EXPECT_NE(c.checker->Message().find(c.inMessage), std::string::npos)
            << c.checker->Message();
        // Without a dictionary nothing is marked wrong.
        EXPECT_TRUE(c.checker->IsWordAcceptable("hosue"));
    }
}

TEST(SpellChecker, DebianEnglishDictionary) {
    auto checker = CreateSpellCheckerForLanguage("en_US");
    ASSERT_TRUE(checker->Ready()) << checker->Message();
    const struct {
        const char* word;
        bool good;
    } cases[] = {
        {"house", true},
        {"houses", true},
        {"don't", true},
        {"naive", true},
        {"hosue", false},
        {"teh", false},
        {"recieve", false},
        {"\x80", false},
        // The dictionary holds no accented forms; they are converted and refused.
        {"caf\xE9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(checker->IsWordAcceptable(c.word), c.good);
    }
}

}  // namespace
}  // namespace spellchecker_test
}  // namespace platform
