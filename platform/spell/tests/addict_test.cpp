// The spell-check pack over a plain text parser: the word walk with its
// ignore rules and end limit, the auto-correct table, suggestions and added
// words, the check routine's walk and the suggestion menu's answers through
// windows that answer as a script says.
#include "platform/spell/addict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/spell/tests/string_parser.h"
#include "platform/system/codepage.h"

namespace platform {
namespace addict_test {
namespace {

using spell_testing::THiddenRule;
using spell_testing::TStringParser;

std::vector<std::string> Walk(TStringParser& parser, std::vector<TParserIgnoreBase*> rules) {
    TParserWordWalk walk(parser, std::move(rules));
    std::vector<std::string> out;
    std::string word;
    int32_t start = 0;
    while (walk.NextWord(word, start)) out.push_back(word + "@" + std::to_string(start));
    return out;
}

TEST(ParserWordWalk, FindsWordsWithTheirStartsUpToTheEndOrTheLimit) {
    struct Case {
        const char* text;
        std::set<int32_t> hidden;
        int32_t limit;  // -1: none
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"Don't stop-me 42x  caf\xE9.",
         {},
         -1,
         {"Don't@0", "stop@6", "me@11", "42x@14", "caf\xE9@19"}},
        {"'quoted' words''", {}, -1, {"quoted@1", "words@9"}},
        // Hidden characters read as blanks and split words; the rule steps
        // over them.
        {"abXYcd ef", {2, 3}, -1, {"ab@0", "cd@4", "ef@7"}},
        {"XYab", {0, 1}, -1, {"ab@2"}},
        {"one two three", {}, 7, {"one@0", "two@4"}},
        {"", {}, -1, {}},
        {" .,;", {}, -1, {}},
    };
    THiddenRule rule;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringParser parser(c.text);
        parser.Hidden = c.hidden;
        if (c.limit >= 0) parser.PlaceCaret(c.limit, 0, TControlParser2::kPlaceEndLimit);
        EXPECT_EQ(Walk(parser, {&rule}), c.words);
    }
}

// A parser that never moves its caret ends the walk instead of looping.
TEST(ParserWordWalk, ACaretThatDoesNotAdvanceEndsTheWalk) {
    class TStuck : public TStringParser {
      public:
        TStuck() : TStringParser("ab cd") {}
        bool StepForward() override { return true; }
    } parser;
    EXPECT_EQ(Walk(parser, {}), std::vector<std::string>{"a@0"});
}

// A parser that leaves its caret at the start of a word it was told to
// skip (a control that could not move it) still sees each word once.
TEST(ParserWordWalk, ACaretLeftAtTheWordsStartFindsNoWordTwice) {
    class TStays : public TStringParser {
      public:
        TStays() : TStringParser("one two three") {}
        void SkipSelectedWord(int32_t) override {
            Caret = SelStart;
            SelStart = SelEnd = -1;
        }
    } parser;
    TParserWordWalk walk(parser, {});
    std::vector<std::string> words;
    std::string word;
    int32_t start = 0;
    while (walk.NextWord(word, start) && words.size() < 10) {
        words.push_back(word);
        walk.SelectWord();
        parser.SkipSelectedWord(TControlParser2::kSkipOnce);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(AddictAutoCorrect, ReplacesSlipsKeepingTheFirstLettersCase) {
    struct Case {
        const char* typed;
        bool found;
        const char* replacement;
    };
    AddictAutoCorrect().Add("Wrold", "world");
    const Case cases[] = {
        {"teh", true, "the"},     {"Teh", true, "The"},     {"TEH", false, ""},
        {"alot", true, "a lot"},  {"house", false, ""},     {"", false, ""},
        {"wrold", true, "world"}, {"Wrold", true, "World"},
    };
    TAddictSpell spell(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string replacement;
        EXPECT_EQ(spell.AutoCorrectLookup(c.typed, replacement), c.found);
        if (c.found) {
            EXPECT_EQ(replacement, c.replacement);
        }
    }
}

TEST(AddictSpell, SuggestsAndKeepsAddedAndIgnoredWordsForTheProcess) {
    TAddictSpell spell(nullptr);
    ASSERT_TRUE(spell.SpellChecker()->Ready()) << spell.SpellChecker()->Message();
    EXPECT_FALSE(spell.IsWordAcceptable("hosue"));
    const std::vector<std::string> suggestions = spell.Suggestions("hosue");
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "house"), suggestions.end());
    EXPECT_TRUE(spell.Suggestions(std::string(5000, 'q')).empty());

    spell.AddWord("frobnicatorium");
    spell.IgnoreWord("blorfquux");
    // Another checker, made later, knows them too.
    TAddictSpell other(nullptr);
    EXPECT_TRUE(other.IsWordAcceptable("frobnicatorium"));
    EXPECT_TRUE(other.IsWordAcceptable("blorfquux"));
    EXPECT_FALSE(other.IsWordAcceptable("Blorfquux"));
}

TEST(AddictSpell, OptionChangesAndRuleRequestsReachTheirSubscribers) {
    TAddictSpell spell(nullptr);
    TObject a, b;
    int32_t changes = 0, wanted = 0;
    spell.ConfigurationChanged().Add(&a, [&] { ++changes; });
    spell.IgnoreRulesWanted().Add(&b, [&] {
        ++wanted;
        spell.AddIgnoreRule(std::make_unique<THiddenRule>());
    });
    spell.SetOptions(TAddictSpellBase::kOptionAutoCorrect);
    spell.SetOptions(TAddictSpellBase::kOptionAutoCorrect);  // no change
    EXPECT_EQ(changes, 1);
    spell.ConfigurationChanged().Remove(&a);
    spell.SetOptions(0);
    EXPECT_EQ(changes, 1);

    // Each check asks for the rules anew: one rule, not one per check.
    TStringParser parser("all fine here");
    spell.CheckParser(parser, TAddictSpellBase::kCheckFromCaret);
    spell.CheckParser(parser, TAddictSpellBase::kCheckFromCaret);
    EXPECT_EQ(wanted, 2);
    EXPECT_EQ(spell.IgnoreRules().size(), 1u);
    EXPECT_EQ(parser.Log, (std::vector<std::string>{"done", "done"}));
}

// Windows that answer as a script says: each stop of the spell dialog is
// logged and answered by the next answer (none left: Cancel); the menu's
// entries are logged and the entry with the caption asked for is chosen;
// the thesaurus answers with a set replacement.
class TScriptedWindows : public TAddictWindows {
  public:
    struct TAnswer {
        int32_t Skip;  // 0: change
        std::string To;
        bool All;
    };
    TScriptedWindows() { SetAddictWindows(this); }
    ~TScriptedWindows() override { SetAddictWindows(nullptr); }
    TScriptedWindows(const TScriptedWindows&) = delete;
    TScriptedWindows& operator=(const TScriptedWindows&) = delete;

    void ShowSpellDialog(TSpellCheckSite& site) override {
        for (size_t i = 0; !site.Word().empty(); ++i) {
            Stops.push_back(site.Word());
            Lines.push_back(site.LineText());
            Suggested.push_back(site.WordSuggestions());
            if (i >= Answers.size()) return;
            const TAnswer& a = Answers[i];
            const bool more = a.Skip ? site.Skip(a.Skip) : site.Change(a.To, a.All);
            EXPECT_EQ(more, !site.Word().empty());
        }
    }
    int32_t ShowSuggestionMenu(const std::vector<TAddictMenuEntry>& entries, TPoint at) override {
        At = at;
        Captions.clear();
        int32_t chosen = -1;
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string caption = WideToMultiByte(CP_ACP, entries[i].Caption);
            Captions.push_back(entries[i].Enabled ? caption : "(" + caption + ")");
            if (caption == Choose && chosen < 0) chosen = static_cast<int32_t>(i);
        }
        return chosen;
    }
    bool ShowThesaurusDialog(TThesaurusData* data, const std::string& word,
                             std::string& replacement) override {
        LookedUp = word;
        Meanings = data ? data->Lookup(word).size() : 0;
        replacement = Replacement;
        return Replace;
    }

    std::vector<TAnswer> Answers;
    std::vector<std::string> Stops;
    std::vector<std::string> Lines;
    std::vector<std::vector<std::string>> Suggested;
    std::string Choose;
    std::vector<std::string> Captions;
    TPoint At = {};
    std::string LookedUp;
    size_t Meanings = 0;
    std::string Replacement;
    bool Replace = true;
};

bool Holds(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(CheckRoutine, StopsAtEachWordThatIsNotAcceptableAndAppliesTheAnswers) {
    TAddictSpell spell(nullptr);
    {
        // Without windows nothing is shown and nothing changes.
        TStringParser parser("teh wnet");
        spell.CheckParser(parser, TAddictSpellBase::kCheckFromCaret);
        EXPECT_EQ(parser.Log, std::vector<std::string>{"done"});
        EXPECT_EQ(parser.Text, "teh wnet");
    }
    TScriptedWindows windows;
    windows.Answers = {{0, "the", true},
                       {0, "went", false},
                       {TControlParser2::kSkipAll, "", false},
                       {TControlParser2::kSkipAdded, "", false}};
    const std::string text =
        "the cat sat on teh mat, teh dog wnet home; NASA and R2D2 wnet by zzyzxqa.";
    TStringParser parser(text);
    spell.CheckParser(parser, TAddictSpellBase::kCheckFromCaret);
    // NASA (capitals) and R2D2 (digits) are passed over; the second "teh"
    // is changed without asking.
    EXPECT_EQ(windows.Stops, (std::vector<std::string>{"teh", "wnet", "wnet", "zzyzxqa"}));
    EXPECT_EQ(windows.Lines.front(), text);
    ASSERT_FALSE(windows.Suggested.empty());
    EXPECT_TRUE(Holds(windows.Suggested.front(), "the"));
    EXPECT_EQ(parser.Log,
              (std::vector<std::string>{"change teh>the", "change teh>the", "change wnet>went",
                                        "skip11 wnet", "skip12 zzyzxqa", "done"}));
    EXPECT_EQ(parser.Text,
              "the cat sat on the mat, the dog went home; NASA and R2D2 wnet by zzyzxqa.");
    EXPECT_TRUE(spell.IsWordAcceptable("zzyzxqa"));
    EXPECT_TRUE(spell.IsWordAcceptable("wnet"));
}

TEST(CheckRoutine, TheWholeTextFromTheCaretWrapsAndASelectionStaysInside) {
    TAddictSpell spell(nullptr);
    TScriptedWindows windows;
    {
        // From "middle": "scond" first, then from the start "frist"; the
        // walk ends before "middle" again.
        TStringParser parser("frist wrongk middle scond end");
        parser.Caret = 13;
        windows.Answers.assign(3, {TControlParser2::kSkipOnce, "", false});
        spell.CheckParser(parser, TAddictSpellBase::kCheckAll);
        EXPECT_EQ(windows.Stops, (std::vector<std::string>{"scond", "frist", "wrongk"}));
    }
    {
        // A selection: only its words; a longer replacement moves the end
        // limit so that the last selected word is still reached; Cancel
        // after it.
        windows.Stops.clear();
        windows.Answers = {{0, "longerword", false}};
        TStringParser parser("aaxq bbxq ccxq ddxq");
        parser.SelStart = 5;
        parser.SelEnd = 14;
        spell.CheckParser(parser, TAddictSpellBase::kCheckSelection);
        EXPECT_EQ(windows.Stops, (std::vector<std::string>{"bbxq", "ccxq"}));
        EXPECT_EQ(parser.Text, "aaxq longerword ccxq ddxq");
        EXPECT_EQ(parser.Log.back(), "done");
    }
}

TEST(SuggestionMenu, EntriesFollowTheOptionByteAndEachAnswersItsAction) {
    TAddictSpell spell(nullptr);
    std::string word = "hosue";
    // Without windows no menu.
    EXPECT_EQ(spell.ShowPopupMenu(nullptr, 246, word, {1, 2}), TAddictSpellBase::kActionNone);
    TScriptedWindows windows;
    const std::vector<std::string> suggestions = spell.Suggestions("hosue");
    ASSERT_GE(suggestions.size(), 2u);
    const size_t shown = std::min<size_t>(suggestions.size(), 10);
    std::vector<std::string> expected(suggestions.begin(),
                                      suggestions.begin() + static_cast<std::ptrdiff_t>(shown));
    for (const char* e : {"-", "Ignore", "Ignore All", "Add to Dictionary", "-", "Spelling..."})
        expected.emplace_back(e);
    EXPECT_EQ(spell.ShowPopupMenu(nullptr, 246, word, {120, 140}), TAddictSpellBase::kActionNone);
    EXPECT_EQ(windows.Captions, expected);
    EXPECT_EQ(windows.At.X, 120);
    EXPECT_EQ(windows.At.Y, 140);
    windows.Captions.clear();
    spell.ShowPopupMenu(nullptr,
                        TAddictSpellBase::kPopupShowWord | TAddictSpellBase::kPopupAutoCorrect,
                        word, {0, 0});
    EXPECT_EQ(windows.Captions,
              (std::vector<std::string>{"(hosue)", "AutoCorrect to " + suggestions.front()}));

    struct Case {
        uint8_t options;
        std::string word;
        std::string choose;  // a caption; "" none
        int32_t action;
        std::string after;  // the word afterwards
    };
    const std::string second = suggestions.at(1);
    const Case cases[] = {
        {246, "hosue", second, TAddictSpellBase::kActionReplaced, second},
        {246, "hosue", "", TAddictSpellBase::kActionNone, "hosue"},
        {246, "hosue", "-", TAddictSpellBase::kActionNone, "hosue"},
        {246, "hosue", "Ignore", TAddictSpellBase::kActionIgnore, "hosue"},
        {246, "hosue", "Spelling...", TAddictSpellBase::kActionSpellDialog, "hosue"},
        // The word shown at the top cannot be chosen.
        {TAddictSpellBase::kPopupShowWord, "hosue", "hosue", TAddictSpellBase::kActionNone,
         "hosue"},
        {246, "glorbnixt", "Ignore All", TAddictSpellBase::kActionIgnoreAll, "glorbnixt"},
        {246, "snarfwibble", "Add to Dictionary", TAddictSpellBase::kActionAdded, "snarfwibble"},
        {TAddictSpellBase::kPopupAutoCorrect, "recieved",
         "AutoCorrect to " + spell.Suggestions("recieved").at(0),
         TAddictSpellBase::kActionAutoCorrected, spell.Suggestions("recieved").at(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + " " + c.choose);
        windows.Choose = c.choose;
        std::string w = c.word;
        EXPECT_EQ(spell.ShowPopupMenu(nullptr, c.options, w, {0, 0}), c.action);
        EXPECT_EQ(w, c.after);
    }
    // Ignore All and Add keep the word for the process; auto-correct puts
    // the pair into the table.
    EXPECT_TRUE(spell.IsWordAcceptable("glorbnixt"));
    EXPECT_TRUE(spell.IsWordAcceptable("snarfwibble"));
    std::string replacement;
    EXPECT_TRUE(spell.AutoCorrectLookup("recieved", replacement));
    EXPECT_EQ(replacement, spell.Suggestions("recieved").at(0));
}

TEST(ThesaurusLookUp, TheWordAtOrBeforeTheCaretIsLookedUpAndReplacedWhenAsked) {
    TAddictThesaurus thesaurus(nullptr);
    ASSERT_TRUE(thesaurus.ThesaurusData()->Ready()) << thesaurus.ThesaurusData()->Message();
    TScriptedWindows windows;
    struct Case {
        int32_t caret;
        std::string replacement;
        bool replace;
        std::string looked;
        std::string after;
    };
    const Case cases[] = {
        {7, "glad", true, "happy", "a glad child"},    // right behind the word
        {4, "glad", true, "happy", "a glad child"},    // inside it
        {8, "kid", true, "child", "a happy kid"},      // at the next word's start
        {4, "glad", false, "happy", "a happy child"},  // Cancel
        {4, "happy", true, "happy", "a happy child"},  // the same word
        {4, "", true, "happy", "a happy child"},       // nothing to put in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        TStringParser parser("a happy child");
        parser.Caret = c.caret;
        windows.Replacement = c.replacement;
        windows.Replace = c.replace;
        thesaurus.LookupParser(parser);
        EXPECT_EQ(windows.LookedUp, c.looked);
        EXPECT_GT(windows.Meanings, 0u);
        EXPECT_EQ(parser.Text, c.after);
        EXPECT_EQ(parser.Log.back(), "done");
    }
}
}  // namespace
}  // namespace addict_test
}  // namespace platform
