// The spell-check pack's windows worked as a user works them, under Qt's
// offscreen platform with real key and mouse events: the spell dialog over
// a plain text parser, the suggestion menu and the thesaurus dialog.
#include "platform/ui/spelldialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/spell/tests/string_parser.h"
#include "platform/system/codepage.h"
#include "platform/ui/application.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"

namespace platform {
namespace spelldialog_test {
namespace {

using spell_testing::TStringParser;

// The pack's windows in use for one test.
struct TWindowsInUse : TSpellWindows {
    TWindowsInUse() { SetAddictWindows(this); }
    ~TWindowsInUse() override { SetAddictWindows(nullptr); }
};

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

TSpellDialog* Shown(TSpellWindows& windows) {
    TUiDriver::WaitFor([&] { return windows.Dialog() && TUiDriver::ModalForm(); }, 3000);
    return windows.Dialog();
}

TEST(SpellDialogAsAUser, ChangeChangeAllIgnoreAllAndAddThroughTheButtons) {
    TUiDriver::Start();
    TWindowsInUse windows;
    TAddictSpell spell(nullptr);
    TStringParser parser(
        "the cat sat on teh mat, teh dog wnet home; NASA and R2D2 wnet by "
        "zzyzxqa.");
    std::vector<std::string> shown;
    std::string changeToOfWnet;
    const std::string png = "/tmp/spell-dialog.png";
    Chain({
        [&] {
            TSpellDialog* d = Shown(windows);
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            EXPECT_EQ(TUiDriver::ModalForm(), d);
            EXPECT_EQ(d->NotInDictionary->SelText(), u"teh");
            // Moved off the word (the parser's word stands at 40,40-90,60):
            // right below it.
            EXPECT_EQ(d->Left(), 40);
            EXPECT_EQ(d->Top(), 68);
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
            TSpellDialog* d = windows.Dialog();
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            changeToOfWnet = WideToMultiByte(0, d->ChangeTo->Text());
            TUiDriver::ClickCenter(*d->BtnChange);
        },
        [&] {
            TSpellDialog* d = windows.Dialog();
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            TUiDriver::ClickCenter(*d->BtnIgnoreAll);
        },
        [&] {
            TSpellDialog* d = windows.Dialog();
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            TUiDriver::ClickCenter(*d->BtnAdd);
        },
    });
    spell.CheckParser(parser, TAddictSpellBase::kCheckFromCaret);
    EXPECT_EQ(windows.Dialog(), nullptr);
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
    TWindowsInUse windows;
    TAddictSpell spell(nullptr);
    {
        // From "middle": "scond" first, then from the start "frist"; the
        // walk ends before "middle" again.
        TStringParser parser("frist wrongk middle scond end");
        parser.Caret = 13;
        std::vector<std::string> shown;
        auto ignore = [&] {
            TSpellDialog* d = Shown(windows);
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
                TSpellDialog* d = Shown(windows);
                ASSERT_NE(d, nullptr);
                shown.push_back(d->Word());
                d->ChangeTo->SetText(u"longerword");
                TUiDriver::ClickCenter(*d->BtnChange);
            },
            [&] {
                TSpellDialog* d = windows.Dialog();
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
int32_t Menu(TAddictSpell& spell, TSpellWindows& windows, uint8_t options, std::string& word,
             std::vector<int32_t> keys, const std::string& png = "") {
    TUiDriver::Later(
        [&windows, keys, png] {
            TUiDriver::WaitFor(
                [&] { return windows.SuggestionMenu() && windows.SuggestionMenu()->Showing(); },
                3000);
            ASSERT_NE(windows.SuggestionMenu(), nullptr);
            if (!png.empty()) {
                EXPECT_TRUE(TUiDriver::SaveGrab(*windows.SuggestionMenu()->MenuWindow(), png));
            }
            for (int32_t key : keys) TUiDriver::KeyClick(key, 0, key == 0x01000004 ? u"\r" : u"");
            // A menu the keys did not close fails the test instead of
            // waiting for ever.
            TPopupMenu* menu = windows.SuggestionMenu();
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
    TWindowsInUse windows;
    TAddictSpell spell(nullptr);
    const std::string first = spell.Suggestions("hosue").at(0);
    {
        std::string word = "hosue";
        const std::string png = "/tmp/suggestion-menu.png";
        EXPECT_EQ(Menu(spell, windows, 246, word, {kHome, kReturn}, png),
                  TAddictSpellBase::kActionReplaced);
        EXPECT_EQ(word, first);
        EXPECT_FALSE(windows.SuggestionMenu()->Showing());
        // The menu's top-left corner is the point asked for.
        EXPECT_EQ(TUiDriver::ScreenGeometry(*windows.SuggestionMenu()->MenuWindow()).Left, 120);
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
        EXPECT_EQ(Menu(spell, windows, c.options, word, c.keys), c.action);
        EXPECT_EQ(word, "hosue");
    }
    // Ignore All and Add keep the word for the process.
    std::string ignored = "glorbnixt";
    EXPECT_EQ(Menu(spell, windows, TAddictSpellBase::kPopupIgnoreAll, ignored, {kHome, kReturn}),
              TAddictSpellBase::kActionIgnoreAll);
    EXPECT_TRUE(spell.IsWordAcceptable("glorbnixt"));
    std::string added = "snarfwibble";
    EXPECT_EQ(Menu(spell, windows, TAddictSpellBase::kPopupAdd, added, {kHome, kReturn}),
              TAddictSpellBase::kActionAdded);
    EXPECT_TRUE(spell.IsWordAcceptable("snarfwibble"));
    // Auto-correct: the word becomes the first suggestion and the pair
    // goes into the table.
    std::string slip = "recieved";
    const std::string fixed = spell.Suggestions(slip).at(0);
    EXPECT_EQ(Menu(spell, windows, TAddictSpellBase::kPopupAutoCorrect, slip, {kHome, kReturn}),
              TAddictSpellBase::kActionAutoCorrected);
    EXPECT_EQ(slip, fixed);
    std::string replacement;
    EXPECT_TRUE(spell.AutoCorrectLookup("recieved", replacement));
    EXPECT_EQ(replacement, fixed);
}

TEST(ThesaurusAsAUser, ASynonymChosenWithTheMouseReplacesTheWord) {
    TUiDriver::Start();
    TWindowsInUse windows;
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
            TUiDriver::WaitFor([&] { return windows.ThesaurusDialog() && TUiDriver::ModalForm(); },
                               3000);
            TThesaurusDialog* d = windows.ThesaurusDialog();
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
}  // namespace spelldialog_test
}  // namespace platform
