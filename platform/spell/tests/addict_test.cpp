// The spell-check pack over a plain text parser: the word walk with its
// ignore rules and end limit, the auto-correct table, suggestions and added
// words, and the spell dialog, the suggestion menu and the thesaurus dialog
// worked as a user works them.
#include "platform/spell/addict.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/spell/spelldialog.h"
#include "platform/system/codepage.h"
#include "platform/ui/application.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"

namespace platform {
namespace addict_test {
namespace {

// A parser over one line of 8-bit text: the caret, a selection, an end
// limit, hidden positions; what the checker does to the text is logged.
class TStringParser : public TControlParser2 {
  public:
    explicit TStringParser(std::string text) : Text(std::move(text)) {}
    void BindEditor(TObject*) override {}
    char CurrentChar() override {
        if (Caret >= Size()) return 13;
        return Hidden.count(Caret) ? ' ' : Text[static_cast<size_t>(Caret)];
    }
    void CaretLineText(std::string& text) override { text = Text; }
    bool StepForward() override {
        SelStart = SelEnd = -1;
        if (Caret >= Size()) return false;
        ++Caret;
        return !(LimitSet && Caret > Limit);
    }
    bool StepBack() override {
        if (Caret == 0) return false;
        --Caret;
        return true;
    }
    void PlaceCaret(int32_t x, int32_t, int32_t kind) override {
        if (kind == kPlaceEndLimit) {
            Limit = x;
            LimitSet = true;
        } else {
            Caret = x;
            SelStart = SelEnd = -1;
        }
    }
    void CaretPosition(int32_t& x, int32_t& y) override {
        x = Caret;
        y = 0;
    }
    void SelectBackwards(int32_t length) override {
        SelStart = Caret - length;
        SelEnd = Caret;
    }
    void ReplaceSelectedWord(const std::string& text) override {
        Log.push_back("change " + Selected() + ">" + text);
        if (LimitSet) Limit += static_cast<int32_t>(text.size()) - (SelEnd - SelStart);
        Text.replace(static_cast<size_t>(SelStart), static_cast<size_t>(SelEnd - SelStart), text);
        Caret = SelStart + static_cast<int32_t>(text.size());
        SelStart = SelEnd = -1;
    }
    void SkipSelectedWord(int32_t kind) override {
        Log.push_back("skip" + std::to_string(kind) + " " + Selected());
        Caret = SelEnd;
        SelStart = SelEnd = -1;
    }
    void ChangesDone() override { Log.push_back("done"); }
    void CaretPoint(int32_t& x, int32_t& y) override { CaretPosition(x, y); }
    void SelectionRange(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) override {
        y1 = y2 = 0;
        x1 = SelStart >= 0 ? SelStart : Caret;
        x2 = SelStart >= 0 ? SelEnd : Caret;
    }
    void EditorScreenRect(TRect& r) override { r = {0, 0, 600, 400}; }
    void SelectionScreenRect(TRect& r) override { r = {40, 40, 90, 60}; }
    void SetKeepUnchecked(int32_t, int32_t) override {}
    TObject* EditorControl() override { return nullptr; }

    std::string Selected() const {
        return SelStart < 0 ? std::string()
                            : Text.substr(static_cast<size_t>(SelStart),
                                          static_cast<size_t>(SelEnd - SelStart));
    }
    int32_t Size() const { return static_cast<int32_t>(Text.size()); }

    std::string Text;
    int32_t Caret = 0;
    int32_t SelStart = -1;
    int32_t SelEnd = -1;
    int32_t Limit = 0;
    bool LimitSet = false;
    std::set<int32_t> Hidden;
    std::vector<std::string> Log;
};

// Passes over the parser's hidden positions.
class THiddenRule : public TParserIgnoreBase {
  public:
    bool IsEnabled() override { return true; }
    bool ShouldSkip(TControlParser2& parser) override {
        auto* p = dynamic_cast<TStringParser*>(&parser);
        return p && p->Hidden.count(p->Caret) && p->StepForward();
    }
};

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
    TUiDriver::Start();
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

// Runs Steps one after another from inside the dialog's modal loop.
void Chain(std::vector<std::function<void()>> steps, size_t index = 0) {
    if (index >= steps.size()) return;
    TUiDriver::Later(
        [steps, index] {
            steps[index]();
            Chain(steps, index + 1);
        },
        index == 0 ? 50 : 10);
}

TSpellDialog* Shown(TAddictSpell& spell) {
    TUiDriver::WaitFor([&] { return spell.Dialog() && TUiDriver::ModalForm(); }, 3000);
    return spell.Dialog();
}

TEST(SpellDialogAsAUser, ChangeChangeAllIgnoreAllAndAddThroughTheButtons) {
    TUiDriver::Start();
    TAddictSpell spell(nullptr);
    TStringParser parser(
        "the cat sat on teh mat, teh dog wnet home; NASA and R2D2 wnet by "
        "zzyzxqa.");
    std::vector<std::string> shown;
    std::string changeToOfWnet;
    const std::string png = "/tmp/spell-dialog.png";
    Chain({
        [&] {
            TSpellDialog* d = Shown(spell);
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            EXPECT_EQ(TUiDriver::ModalForm(), d);
            EXPECT_EQ(d->NotInDictionary->SelText(), u"teh");
            EXPECT_TRUE(TUiDriver::SaveGrab(*d, png));
            // "the" is picked from the suggestions with the mouse.
            int32_t row = -1;
            for (int32_t r = 0; r < d->Suggestions->RowCount(); ++r)
                if (d->Suggestions->Cells(0, r) == u"the") row = r;
            ASSERT_GE(row, 0);
            const TRect cell = d->Suggestions->CellRect(0, row);
            TUiDriver::Click(*d->Suggestions, (cell.Left + cell.Right) / 2,
                             (cell.Top + cell.Bottom) / 2);
            EXPECT_EQ(d->ChangeTo->Text(), u"the");
            TUiDriver::ClickCenter(*d->BtnChangeAll);
        },
        [&] {
            TSpellDialog* d = spell.Dialog();
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            changeToOfWnet = WideToMultiByte(0, d->ChangeTo->Text());
            TUiDriver::ClickCenter(*d->BtnChange);
        },
        [&] {
            TSpellDialog* d = spell.Dialog();
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            TUiDriver::ClickCenter(*d->BtnIgnoreAll);
        },
        [&] {
            TSpellDialog* d = spell.Dialog();
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            TUiDriver::ClickCenter(*d->BtnAdd);
        },
    });
    spell.CheckParser(parser, TAddictSpellBase::kCheckFromCaret);
    EXPECT_EQ(spell.Dialog(), nullptr);
    // NASA (capitals) and R2D2 (digits) are passed over; the second "teh"
    // is changed without asking.
    EXPECT_EQ(shown, (std::vector<std::string>{"teh", "wnet", "wnet", "zzyzxqa"}));
    EXPECT_FALSE(changeToOfWnet.empty());
    EXPECT_EQ(parser.Log, (std::vector<std::string>{"change teh>the", "change teh>the",
                                                    "change wnet>" + changeToOfWnet, "skip11 wnet",
                                                    "skip12 zzyzxqa", "done"}));
    EXPECT_EQ(parser.Text, "the cat sat on the mat, the dog " + changeToOfWnet +
                               " home; NASA and R2D2 wnet by zzyzxqa.");
    EXPECT_TRUE(spell.IsWordAcceptable("zzyzxqa"));
    std::printf("spell dialog screenshot: %s\n", png.c_str());
}

TEST(SpellDialogAsAUser, TheWholeTextFromTheCaretWrapsAndASelectionStaysInside) {
    TUiDriver::Start();
    TAddictSpell spell(nullptr);
    {
        // From "middle": "scond" first, then from the start "frist"; the
        // walk ends before "middle" again.
        TStringParser parser("frist wrongk middle scond end");
        parser.Caret = 13;
        std::vector<std::string> shown;
        auto ignore = [&] {
            TSpellDialog* d = Shown(spell);
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            TUiDriver::ClickCenter(*d->BtnIgnore);
        };
        Chain({ignore, ignore, ignore});
        spell.CheckParser(parser, TAddictSpellBase::kCheckAll);
        EXPECT_EQ(shown, (std::vector<std::string>{"scond", "frist", "wrongk"}));
    }
    {
        // A selection: only its words; a longer replacement moves the end
        // limit so that the last selected word is still reached.
        TStringParser parser("aaxq bbxq ccxq ddxq");
        parser.SelStart = 5;
        parser.SelEnd = 14;
        std::vector<std::string> shown;
        Chain({
            [&] {
                TSpellDialog* d = Shown(spell);
                ASSERT_NE(d, nullptr);
                shown.push_back(d->Word());
                d->ChangeTo->SetText(u"longerword");
                TUiDriver::ClickCenter(*d->BtnChange);
            },
            [&] {
                TSpellDialog* d = spell.Dialog();
                ASSERT_NE(d, nullptr);
                shown.push_back(d->Word());
                TUiDriver::ClickCenter(*d->BtnCancel);
            },
        });
        spell.CheckParser(parser, TAddictSpellBase::kCheckSelection);
        EXPECT_EQ(shown, (std::vector<std::string>{"bbxq", "ccxq"}));
        EXPECT_EQ(parser.Text, "aaxq longerword ccxq ddxq");
    }
}

// Opens the menu for Word and answers it with Keys (Qt key codes).
int32_t Menu(TAddictSpell& spell, uint8_t options, std::string& word, std::vector<int32_t> keys,
             const std::string& png = "") {
    TUiDriver::Later(
        [&spell, keys, png] {
            TUiDriver::WaitFor([&] { return spell.SuggestionMenu()->Showing(); }, 3000);
            if (!png.empty()) {
                EXPECT_TRUE(TUiDriver::SaveGrab(*spell.SuggestionMenu()->MenuWindow(), png));
            }
            for (int32_t key : keys) TUiDriver::KeyClick(key, 0, key == 0x01000004 ? u"\r" : u"");
            // A menu the keys did not close fails the test instead of
            // waiting for ever.
            TPopupMenu* menu = spell.SuggestionMenu();
            if (!TUiDriver::WaitFor([menu] { return !menu->Showing(); }, 3000)) {
                ADD_FAILURE() << "the menu stayed open";
                menu->CloseMenu();
            }
        },
        50);
    return spell.ShowPopupMenu(nullptr, options, word, TPoint{120, 140});
}

constexpr int32_t kHome = 0x01000010, kReturn = 0x01000004, kEscape = 0x01000000;

TEST(SuggestionMenuAsAUser, EachEntryAnswersItsActionAndChangesTheWordAsItSays) {
    TUiDriver::Start();
    // The application's window, active, as when a user right-clicks in it.
    // The keys reach the menu from the focused control.
    TForm window(nullptr);
    window.SetBounds(60, 60, 400, 300);
    auto* edit = new TEdit(&window);
    edit->SetParent(&window);
    edit->SetBounds(10, 10, 200, 24);
    TUiDriver::ShowActive(window);
    edit->SetFocus();
    Application().ProcessMessages();
    TAddictSpell spell(nullptr);
    const std::string first = spell.Suggestions("hosue").at(0);
    {
        std::string word = "hosue";
        const std::string png = "/tmp/suggestion-menu.png";
        EXPECT_EQ(Menu(spell, 246, word, {kHome, kReturn}, png), TAddictSpellBase::kActionReplaced);
        EXPECT_EQ(word, first);
        EXPECT_FALSE(spell.SuggestionMenu()->Showing());
        // The menu's top-left corner is the point asked for.
        EXPECT_EQ(TUiDriver::ScreenGeometry(*spell.SuggestionMenu()->MenuWindow()).Left, 120);
        std::printf("suggestion menu screenshot: %s\n", png.c_str());
    }
    struct Case {
        uint8_t options;
        std::vector<int32_t> keys;
        int32_t action;
    };
    const Case cases[] = {
        {246, {kEscape}, TAddictSpellBase::kActionNone},
        {TAddictSpellBase::kPopupIgnore, {kHome, kReturn}, TAddictSpellBase::kActionIgnore},
        {TAddictSpellBase::kPopupSpellDialog,
         {kHome, kReturn},
         TAddictSpellBase::kActionSpellDialog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string word = "hosue";
        EXPECT_EQ(Menu(spell, c.options, word, c.keys), c.action);
        EXPECT_EQ(word, "hosue");
    }
    // Ignore All and Add keep the word for the process.
    std::string ignored = "glorbnixt";
    EXPECT_EQ(Menu(spell, TAddictSpellBase::kPopupIgnoreAll, ignored, {kHome, kReturn}),
              TAddictSpellBase::kActionIgnoreAll);
    EXPECT_TRUE(spell.IsWordAcceptable("glorbnixt"));
    std::string added = "snarfwibble";
    EXPECT_EQ(Menu(spell, TAddictSpellBase::kPopupAdd, added, {kHome, kReturn}),
              TAddictSpellBase::kActionAdded);
    EXPECT_TRUE(spell.IsWordAcceptable("snarfwibble"));
    // Auto-correct: the word becomes the first suggestion and the pair
    // goes into the table.
    std::string slip = "recieved";
    const std::string fixed = spell.Suggestions(slip).at(0);
    EXPECT_EQ(Menu(spell, TAddictSpellBase::kPopupAutoCorrect, slip, {kHome, kReturn}),
              TAddictSpellBase::kActionAutoCorrected);
    EXPECT_EQ(slip, fixed);
    std::string replacement;
    EXPECT_TRUE(spell.AutoCorrectLookup("recieved", replacement));
    EXPECT_EQ(replacement, fixed);
}

TEST(ThesaurusAsAUser, ASynonymChosenWithTheMouseReplacesTheWord) {
    TUiDriver::Start();
    TAddictThesaurus thesaurus(nullptr);
    ASSERT_TRUE(thesaurus.ThesaurusData()->Ready()) << thesaurus.ThesaurusData()->Message();
    const auto meanings = thesaurus.ThesaurusData()->Lookup("Happy");
    ASSERT_FALSE(meanings.empty());
    EXPECT_EQ(meanings[0].Synonyms.front(), "blessed");
    EXPECT_TRUE(thesaurus.ThesaurusData()->Lookup("xqzvbn").empty());

    // The caret right behind the word looks it up.
    TStringParser parser("a happy child");
    parser.Caret = 7;
    TUiDriver::Later(
        [&] {
            TUiDriver::WaitFor([&] { return thesaurus.Dialog() && TUiDriver::ModalForm(); }, 3000);
            TThesaurusDialog* d = thesaurus.Dialog();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->LookedUp->Text(), u"happy");
            EXPECT_TRUE(TUiDriver::SaveGrab(*d, "/tmp/thesaurus-dialog.png"));
            int32_t row = -1;
            for (int32_t r = 0; r < d->Synonyms->RowCount(); ++r)
                if (d->Synonyms->Cells(0, r) == u"blissful") row = r;
            ASSERT_GE(row, 0);
            // A click on the synonym (in sight, near the top of the list).
            const TRect cell = d->Synonyms->CellRect(0, row);
            ASSERT_LT(cell.Bottom, d->Synonyms->Height());
            TUiDriver::Click(*d->Synonyms, (cell.Left + cell.Right) / 2,
                             (cell.Top + cell.Bottom) / 2);
            EXPECT_TRUE(
                TUiDriver::WaitFor([&] { return d->ReplaceWith->Text() == u"blissful"; }, 2000));
            TUiDriver::ClickCenter(*d->BtnReplace);
        },
        50);
    thesaurus.LookupParser(parser);
    EXPECT_EQ(parser.Text, "a blissful child");
    EXPECT_EQ(parser.Log.back(), "done");
}

}  // namespace
}  // namespace addict_test
}  // namespace platform
