// The spell-checker bridge on an editor in a form, through Hunspell with
// Debian's English dictionary and MyThes, with real keys and mouse clicks:
// spell-as-you-go marks, the suggestion menu on a right click, auto-correction
// while typing, the spell dialog's walk over hidden text and an excluded
// paragraph, the thesaurus, the handlers put back exactly, and the bridge's
// own lifetime.
#include "richtext/ui/lrxaddict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/spelldialog.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/ui/spellbinding.h"
#include "richtext/ui/tests/spell_marks.h"

namespace lrxaddict_test {
namespace {

using namespace richtext;
using platform::TAddictSpell;
using platform::TAddictSpellBase;
using platform::TUiDriver;
using richtext::testing::PointAt;
using richtext::testing::TEditorForm;

constexpr int32_t kHome = 0x01000010, kReturn = 0x01000004;

using richtext::testing::Marks;

// The pack's windows the bridge gave it at start-up.
platform::TSpellWindows& Windows() {
    auto* windows = dynamic_cast<platform::TSpellWindows*>(platform::AddictWindows());
    if (!windows) throw std::logic_error("the spell-check pack has no windows");
    return *windows;
}

// The marks of the word at Pos (Length characters).
std::string WordMarks(const TParagraph* par, const std::u16string& word, size_t from = 0) {
    const std::u16string text = par->GetPlainText();
    const size_t at = text.find(word, from);
    if (at == std::u16string::npos) return "missing";
    return Marks(par).substr(at, word.size());
}

int32_t Offset(const TParagraph* par, const std::u16string& word, size_t from = 0) {
    return static_cast<int32_t>(par->GetPlainText().find(word, from));
}

// A page of four paragraphs: the words given, hidden text inside the second
// (after "hidden") and the third excluded from spell checking.
struct TPage {
    explicit TPage(const std::u16string& first, const std::u16string& last = u"The lastt line.")
        : f(800, 500) {
        const uint32_t look = f.Look();
        TLXOCharAttrEntry entry;
        f.Document()->DocumentProps()->AttrCache().GetEntry(look, entry);
        entry.SetSlot(AttrCode::CharStyleMask, 64);
        entry.SetSlot(AttrCode::CharStyleON, 64);
        const auto hidden =
            static_cast<uint32_t>(f.Document()->DocumentProps()->AttrCache().AddEntry(entry));
        First = f.Add(first, look);
        Hidden = f.Add(u"Some hiddenqzx text here.", look);
        for (int32_t i = 11; i < 14; ++i) Hidden->Words()[static_cast<size_t>(i)] = hidden;
        Excluded = f.Add(u"Excluded wrongg wordds stay.", look);
        Excluded->SetAttr(AttrCode::ParFlags, kParFlagNoSpellCheck);
        Last = f.Add(last, look);
        f.Show();
        Editor().SetCPPosition(0);
        TEditorForm::Settle();
    }
    TLXOCustomRtfEdit& Editor() { return *f.Editor; }
    TLRXAddict& Bridge() { return *GlobalAddictBridge(); }
    TAddictSpell* Spell() { return dynamic_cast<TAddictSpell*>(Bridge().AddictSpell()); }

    TEditorForm f;
    TParagraph* First = nullptr;
    TParagraph* Hidden = nullptr;
    TParagraph* Excluded = nullptr;
    TParagraph* Last = nullptr;
};

// A right click on the word at Pos of Par, the menu answered by Keys once it
// shows (and grabbed into Png when given).
void RightClickWord(TPage& p, TParagraph* par, int32_t pos, std::vector<int32_t> keys,
                    const std::string& png = "", platform::TRect* menuRect = nullptr) {
    // Without keys no menu is awaited (a correct word shows none).
    if (!keys.empty())
        TUiDriver::Later(
            [keys, png, menuRect] {
                TUiDriver::WaitFor(
                    [] {
                        return Windows().SuggestionMenu() && Windows().SuggestionMenu()->Showing();
                    },
                    3000);
                platform::TPopupMenu* menu = Windows().SuggestionMenu();
                ASSERT_TRUE(menu && menu->Showing());
                if (menuRect) *menuRect = TUiDriver::ScreenGeometry(*menu->MenuWindow());
                if (!png.empty()) {
                    EXPECT_TRUE(TUiDriver::SaveGrab(*menu->MenuWindow(), png));
                }
                for (int32_t key : keys) TUiDriver::KeyClick(key, 0, key == kReturn ? u"\r" : u"");
                // A menu the keys did not close fails the test instead of
                // waiting for ever.
                if (!TUiDriver::WaitFor([menu] { return !menu->Showing(); }, 3000)) {
                    ADD_FAILURE() << "the menu stayed open";
                    menu->CloseMenu();
                }
            },
            50);
    const platform::TPoint at = PointAt(p.f, par, pos + 1);
    TUiDriver::RightClick(p.Editor(), at.X, at.Y);
    TEditorForm::Settle();
}

// Keys one at a time, each handled before the next comes (keys waiting
// together are taken in as one run of text).
void TypeSlowly(const std::string& text) {
    for (char c : text) {
        TUiDriver::Type(std::string(1, c));
        TEditorForm::Settle();
    }
}

TEST(SpellBridgeAsAUser, MarksTheSuggestionMenuAndAutoCorrectionWhileTyping) {
    TPage p(u"Thsi page has a mistke, a mistke and a mistke.");
    TLXOCustomRtfEdit& e = p.Editor();
    std::vector<std::string> wordEvents;
    e.OnMouseDownWord = [&](platform::TObject*, platform::TMouseButton, platform::TShiftState,
                            int32_t, int32_t, TParagraph*, int32_t, int32_t, int32_t,
                            std::string& text, uint32_t&, bool&) { wordEvents.push_back(text); };

    // Spell-as-you-go: a checker is made for the editor and the misspelled
    // words are marked; nothing in the excluded paragraph.
    EXPECT_TRUE(e.SpellCheckCommand(2));
    TEditorForm::Settle();
    ASSERT_NE(p.Spell(), nullptr);
    EXPECT_EQ(p.Spell()->Owner(), &e);
    EXPECT_EQ(p.Bridge().IndexOfEditor(&e), 0);
    EXPECT_EQ(WordMarks(p.First, u"Thsi"), "mmmm");
    EXPECT_EQ(WordMarks(p.First, u"page"), "cccc");
    EXPECT_EQ(WordMarks(p.First, u"mistke"), "mmmmmm");
    EXPECT_EQ(Marks(p.Excluded).find('m'), std::string::npos);
    EXPECT_EQ(Marks(p.Hidden).find('m'), std::string::npos);
    EXPECT_EQ(WordMarks(p.Last, u"lastt"), "mmmmm");
    TEditorForm::Settle();
    ASSERT_TRUE(richtext::testing::SavePng(*p.f.Grab(), "/tmp/spell-bridge-marks.png"));

    // A right click on the first "mistke": the menu at the word's lower
    // left corner; its first suggestion replaces the word.
    const int32_t first = Offset(p.First, u"mistke");
    const uint32_t firstLook = p.First->WordAt(first) & 0xFFFFFFu;
    const std::string suggestion = p.Spell()->Suggestions("mistke").at(0);
    platform::TRect menuRect = {};
    RightClickWord(p, p.First, first, {kHome, kReturn}, "/tmp/suggestion-menu-editor.png",
                   &menuRect);
    std::printf("suggestion menu screenshot: /tmp/suggestion-menu-editor.png\n");
    const std::u16string wide(suggestion.begin(), suggestion.end());
    EXPECT_EQ(p.First->GetPlainText().substr(static_cast<size_t>(first), wide.size()), wide);
    EXPECT_EQ(p.First->WordAt(first) & 0xFFFFFFu, firstLook);
    EXPECT_EQ(p.First->WordAt(first) & kAttrWordMisspelled, 0u);
    int32_t entry = 0, x = 0, bottom = 0;
    ASSERT_TRUE(p.f.Engine().PositionToWindow(
        p.First->Block(), p.First, first, entry, x, bottom,
        TLXORTFEnginePaint::kPosWindowRelative | TLXORTFEnginePaint::kPosLineBottom));
    EXPECT_EQ(menuRect.Left, e.ClientToScreen({x, bottom}).X);
    EXPECT_EQ(menuRect.Top, e.ClientToScreen({x, bottom}).Y);
    // The caret behind the new word, nothing selected; the click was the
    // bridge's, so OnMouseDownWord heard nothing.
    EXPECT_FALSE(e.HasSelection());
    EXPECT_EQ(e.GetCursor()->CaretPar, p.First);
    EXPECT_EQ(e.GetCPPosInPar(), first + static_cast<int32_t>(wide.size()));
    EXPECT_TRUE(wordEvents.empty());

    // Ignore All on the second: it is checked, the third loses its mark.
    p.Bridge().SetPopupOption(TAddictSpellBase::kPopupIgnoreAll | TAddictSpellBase::kPopupAdd);
    const int32_t second = Offset(p.First, u"mistke");
    const int32_t third = Offset(p.First, u"mistke", static_cast<size_t>(second) + 1);
    RightClickWord(p, p.First, second, {kHome, kReturn});
    EXPECT_EQ(Marks(p.First).substr(static_cast<size_t>(second), 6), "cccccc");
    EXPECT_EQ(Marks(p.First).substr(static_cast<size_t>(third), 6).find('m'), std::string::npos);
    p.Bridge().SetPopupOption(246);

    // A right click on a correct word reaches OnMouseDownWord.
    RightClickWord(p, p.First, Offset(p.First, u"page"), {});
    EXPECT_EQ(wordEvents, std::vector<std::string>{"page"});

    // Typing at the end of the last line: "teh " becomes "the ", and a
    // misspelled typed word is marked.
    e.GetCursor()->MoveTo(p.Last, p.Last->Count(), false, true);
    TEditorForm::Settle();
    TypeSlowly(" teh speling ");
    EXPECT_EQ(p.Last->GetPlainText(), u"The lastt line. the speling ");
    EXPECT_EQ(WordMarks(p.Last, u"speling"), "mmmmmmm");
    TEditorForm::Settle();
    ASSERT_TRUE(richtext::testing::SavePng(*p.f.Grab(), "/tmp/spell-bridge-typed.png"));

    e.SpellCheckCommand(3);
    EXPECT_EQ(p.Bridge().IndexOfEditor(&e), -1);
}

TEST(SpellBridgeAsAUser, TheSpellDialogWalksThePageOverHiddenTextAndTheExcludedParagraph) {
    TPage p(u"Thsi page has a mistaek and a mistaek again.", u"The lasst line.");
    TLXOCustomRtfEdit& e = p.Editor();
    std::vector<std::string> shown;
    std::string changeOfThsi;
    auto dialog = []() {
        TUiDriver::WaitFor([] { return Windows().Dialog() && TUiDriver::ModalForm(); }, 3000);
        return Windows().Dialog();
    };
    TUiDriver::Later(
        [&] {
            platform::TSpellDialog* d = dialog();
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            EXPECT_TRUE(TUiDriver::SaveGrab(*d, "/tmp/spell-dialog-editor.png"));
            std::printf("spell dialog screenshot: /tmp/spell-dialog-editor.png\n");
            // The word is selected in the editor while the dialog shows it.
            EXPECT_EQ(e.GetSelText(), "Thsi");
            changeOfThsi = platform::WideToMultiByte(0, d->ChangeTo->Text());
            TUiDriver::ClickCenter(*d->BtnChange);
            TUiDriver::Later(
                [&] {
                    platform::TSpellDialog* d2 = dialog();
                    ASSERT_NE(d2, nullptr);
                    shown.push_back(d2->Word());
                    TUiDriver::ClickCenter(*d2->BtnIgnoreAll);
                    TUiDriver::Later(
                        [&] {
                            platform::TSpellDialog* d3 = dialog();
                            ASSERT_NE(d3, nullptr);
                            shown.push_back(d3->Word());
                            d3->ChangeTo->SetText(u"last");
                            TUiDriver::ClickCenter(*d3->BtnChange);
                        },
                        10);
                },
                10);
        },
        50);
    EXPECT_TRUE(e.SpellCheckCommand(0));
    TEditorForm::Settle();
    EXPECT_EQ(shown, (std::vector<std::string>{"Thsi", "mistaek", "lasst"}));
    ASSERT_FALSE(changeOfThsi.empty());
    const std::u16string changed(changeOfThsi.begin(), changeOfThsi.end());
    EXPECT_EQ(p.First->GetPlainText(), changed + u" page has a mistaek and a mistaek again.");
    // Ignore All marked both occurrences checked.
    EXPECT_EQ(WordMarks(p.First, u"mistaek"), "ccccccc");
    EXPECT_EQ(WordMarks(p.First, u"mistaek", static_cast<size_t>(Offset(p.First, u"mistaek")) + 1),
              "ccccccc");
    EXPECT_EQ(p.Last->GetPlainText(), u"The last line.");
    EXPECT_EQ(p.Excluded->GetPlainText(), u"Excluded wrongg wordds stay.");
    EXPECT_EQ(p.Hidden->GetPlainText(), u"Some hiddenqzx text here.");
}

TEST(SpellBridgeAsAUser, SpellingFromTheMenuOpensTheDialogAtTheClickedWord) {
    // A word in capitals, which the dialog passes over by its settings,
    // is still the one it stops at when opened from the word's menu.
    TPage p(u"Some WRNOG capitals and a wrnog word.");
    TLXOCustomRtfEdit& e = p.Editor();
    EXPECT_TRUE(e.SpellCheckCommand(2));
    ASSERT_NE(p.Spell(), nullptr);
    p.Spell()->SetKeepParser(true);
    ASSERT_EQ(WordMarks(p.First, u"WRNOG"), "mmmmm");
    p.Bridge().SetPopupOption(TAddictSpellBase::kPopupSpellDialog);
    std::vector<std::string> shown;
    TUiDriver::Later(
        [&] {
            TUiDriver::WaitFor([&] { return Windows().Dialog() && TUiDriver::ModalForm(); }, 3000);
            platform::TSpellDialog* d = Windows().Dialog();
            ASSERT_NE(d, nullptr);
            shown.push_back(d->Word());
            TUiDriver::ClickCenter(*d->BtnIgnore);
            TUiDriver::Later(
                [&] {
                    platform::TSpellDialog* d2 = Windows().Dialog();
                    ASSERT_NE(d2, nullptr);
                    shown.push_back(d2->Word());
                    TUiDriver::ClickCenter(*d2->BtnCancel);
                },
                10);
        },
        // After the menu's answer (its keys come 50 ms after the click).
        1000);
    RightClickWord(p, p.First, Offset(p.First, u"WRNOG"), {kHome, kReturn});
    TUiDriver::WaitFor([&] { return shown.size() == 2 && !Windows().Dialog(); }, 3000);
    EXPECT_EQ(shown, (std::vector<std::string>{"WRNOG", "wrnog"}));
    // Its settings are back as they were.
    EXPECT_TRUE(p.Spell()->IgnoreUpperCase);
    EXPECT_TRUE(p.Spell()->KeepParser());
    p.Bridge().SetPopupOption(246);
    e.SpellCheckCommand(3);
}

TEST(SpellBridgeAsAUser, TheThesaurusReplacesAWordByAChosenSynonym) {
    TPage p(u"A quick test.");
    TLXOCustomRtfEdit& e = p.Editor();
    e.SetCPPosition(4);
    platform::TAddictThesaurus* thesaurus = nullptr;
    TUiDriver::Later(
        [&] {
            TUiDriver::WaitFor(
                [&] {
                    thesaurus = dynamic_cast<platform::TAddictThesaurus*>(p.Bridge().Thesaurus());
                    return thesaurus && Windows().ThesaurusDialog() && TUiDriver::ModalForm();
                },
                3000);
            ASSERT_TRUE(thesaurus && Windows().ThesaurusDialog());
            platform::TThesaurusDialog* d = Windows().ThesaurusDialog();
            EXPECT_EQ(d->LookedUp->Text(), u"quick");
            int32_t row = -1;
            for (int32_t r = 0; r < d->Synonyms->RowCount(); ++r)
                if (d->Synonyms->Cells(0, r) == u"fast") row = r;
            ASSERT_GE(row, 0);
            // A click on the synonym (in sight, near the top of the list).
            const platform::TRect cell = d->Synonyms->CellRect(0, row);
            ASSERT_LT(cell.Bottom, d->Synonyms->Height());
            TUiDriver::Click(*d->Synonyms, (cell.Left + cell.Right) / 2,
                             (cell.Top + cell.Bottom) / 2);
            EXPECT_TRUE(
                TUiDriver::WaitFor([&] { return d->ReplaceWith->Text() == u"fast"; }, 2000));
            TUiDriver::ClickCenter(*d->BtnReplace);
        },
        50);
    EXPECT_TRUE(e.SpellCheckCommand(1));
    TEditorForm::Settle();
    EXPECT_EQ(p.First->GetPlainText(), u"A fast test.");
}

// Keys posted together, so that they wait in the queue and are taken in
// one pass of it, as when a user types fast.
void TypeFast(const std::string& text) {
    for (char c : text) {
        const int32_t key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        TUiDriver::PostKeyClick(key, 0, std::u16string(1, static_cast<char16_t>(c)));
    }
    TEditorForm::Settle();
}

TEST(SpellBridgeAsAUser, WordsTypedFastAreCompletedAutoCorrectedAndMarked) {
    TPage p(u"A wrnog word.");
    TLXOCustomRtfEdit& e = p.Editor();
    // What a handler set before the bridge hears of each completed word.
    std::vector<std::string> completed;
    e.AfterCompleteWordEvent = [&](platform::TObject*, char16_t& last) {
        if (last == u' ') completed.push_back(e.GetWordBeforeCP());
    };
    EXPECT_TRUE(e.SpellCheckCommand(2));
    e.GetCursor()->MoveTo(p.Last, p.Last->Count(), false, true);
    TEditorForm::Settle();
    size_t waited = 0;
    e.OnKeyPress = [&](platform::TObject*, char16_t&) {
        waited = std::max(waited, e.GetPaintEngine()->PendingInput.size());
    };
    TypeFast(" teh cat adn Teh speling ");
    // The keys did wait together.
    EXPECT_GE(waited, 2u);
    EXPECT_EQ(p.Last->GetPlainText(), u"The lastt line. the cat and The speling ");
    // The first blank completes the line's last word.
    EXPECT_EQ(completed, (std::vector<std::string>{"line", "the", "cat", "and", "The", "speling"}));
    TEditorForm::Settle();
    EXPECT_EQ(WordMarks(p.Last, u"speling"), "mmmmmmm");
    EXPECT_EQ(WordMarks(p.Last, u"cat"), "ccc");
    e.OnKeyPress = nullptr;
    e.SpellCheckCommand(3);
    e.AfterCompleteWordEvent = nullptr;
}

// A page with a parser bound to its editor; Start is where "page" stands
// on the first line.
struct TParserPage : TPage {
    TParserPage() : TPage(u"Thsi page has a mistke.") {
        Parser.BindEditor(&Editor());
        Start = Offset(First, u"page");
    }
    TLettrixControlParser Parser;
    int32_t Start = 0;
};

TEST(SpellBridgeParser, SelectBackwardsLeavesTheCaretAtTheWordsStart) {
    TParserPage p;
    TLXOCustomRtfEdit& e = p.Editor();
    TLettrixControlParser& parser = p.Parser;
    const int32_t start = p.Start;
    parser.PlaceCaret(start + 4, 0, platform::TControlParser2::kPlaceCaret);
    parser.SelectBackwards(4);
    EXPECT_EQ(e.GetSelText(), "page");
    int32_t x = -1, y = -1;
    parser.CaretPosition(x, y);
    EXPECT_EQ(x, start);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(e.GetCursor()->CaretPar, p.First);
    EXPECT_EQ(e.GetCursor()->CaretPos, start);
    EXPECT_EQ(parser.CurrentChar(), 'p');
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    parser.SelectionRange(x1, y1, x2, y2);
    EXPECT_EQ(x1, start);
    EXPECT_EQ(x2, start + 4);
    // A length beyond the text's start selects from the start.
    parser.PlaceCaret(3, 0, platform::TControlParser2::kPlaceCaret);
    parser.SelectBackwards(10);
    EXPECT_EQ(e.GetSelText(), "Ths");
    parser.CaretPosition(x, y);
    EXPECT_EQ(x, 0);
}

TEST(SpellBridgeParser, TheSelectionsScreenRectIsWidenedByTheCharacterAtItsEnd) {
    TParserPage p;
    TLXOCustomRtfEdit& e = p.Editor();
    TLettrixControlParser& parser = p.Parser;
    const int32_t start = p.Start;
    auto screenX = [&](int32_t pos, int32_t flags, int32_t& bottom) {
        int32_t entry = 0, x = 0;
        EXPECT_TRUE(p.f.Engine().PositionToWindow(p.First->Block(), p.First, pos, entry, x, bottom,
                                                  TLXORTFEnginePaint::kPosWindowRelative | flags));
        return e.ClientToScreen({x, bottom});
    };
    int32_t top = 0, bottom = 0;
    const platform::TPoint left = screenX(start, 0, top);
    const platform::TPoint end = screenX(start + 4, TLXORTFEnginePaint::kPosLineBottom, bottom);
    const platform::TPoint next = screenX(start + 5, 0, top);
    struct Case {
        int32_t from, length;  // length 0: no selection, the caret at From
        int32_t right;         // screen X of the rectangle's right edge
    };
    // "page" ends before the blank, which widens it to the next word's
    // start; the caret alone covers its character.
    const int32_t caretRight = screenX(start + 1, 0, top).X;
    const Case cases[] = {{start, 4, next.X}, {start, 0, caretRight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        if (c.length > 0)
            e.SetSelPosLen(c.from, c.length, false);
        else
            e.SetSelPosLen(c.from, 0, false);
        platform::TRect r = {};
        parser.SelectionScreenRect(r);
        EXPECT_EQ(r.Left, left.X);
        EXPECT_EQ(r.Top, left.Y);
        EXPECT_EQ(r.Right, c.right);
        EXPECT_EQ(r.Bottom, end.Y);
        EXPECT_GT(r.Right, c.length > 0 ? end.X : left.X);
    }
    // Without an editor: the empty rectangle.
    TLettrixControlParser unbound;
    platform::TRect r = {1, 2, 3, 4};
    unbound.SelectionScreenRect(r);
    EXPECT_EQ(r.Left + r.Top + r.Right + r.Bottom, 0);
}

TEST(SpellBridgeAsAUser, IgnoreAddAndAutoCorrectFromTheMenuLeaveTheMarksAsTheirCodesSay) {
    struct Case {
        uint8_t option;      // the menu's only entry
        const char* word;    // shown twice on the line
        const char* first;   // the clicked word's marks afterwards
        const char* second;  // the other occurrence's marks afterwards
        bool replaced;       // the clicked word became its first suggestion
        const char* judged;  // the other occurrence's marks once judged again
    };
    const Case cases[] = {
        // Ignore: this occurrence only.
        {TAddictSpellBase::kPopupIgnore, "qwertzy", "ccccccc", "mmmmmmm", false, "mmmmmmm"},
        // Add: every other occurrence loses its marks, to be judged again,
        // now as a word of the dictionary.
        {TAddictSpellBase::kPopupAdd, "zorblat", "ccccccc", ".......", false, "ccccccc"},
        // Auto-correct: replaced and entered in the table.
        {TAddictSpellBase::kPopupAutoCorrect, "beleif", "", "mmmmmm", true, "mmmmmm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::u16string word(c.word, c.word + std::char_traits<char>::length(c.word));
        TPage p(u"One " + word + u" and " + word + u" here.");
        TLXOCustomRtfEdit& e = p.Editor();
        EXPECT_TRUE(e.SpellCheckCommand(2));
        ASSERT_EQ(WordMarks(p.First, word), std::string(word.size(), 'm'));
        const std::vector<std::string> suggestions = p.Spell()->Suggestions(c.word);
        ASSERT_TRUE(!c.replaced || !suggestions.empty());
        const std::string suggestion = c.replaced ? suggestions.front() : "";
        p.Bridge().SetPopupOption(c.option);
        RightClickWord(p, p.First, Offset(p.First, word), {kHome, kReturn});
        TEditorForm::Settle();
        const std::u16string text = p.First->GetPlainText();
        if (c.replaced) {
            const std::u16string fixed(suggestion.begin(), suggestion.end());
            EXPECT_EQ(text, u"One " + fixed + u" and " + word + u" here.");
            EXPECT_EQ(WordMarks(p.First, fixed).find('m'), std::string::npos);
            std::string replacement;
            EXPECT_TRUE(p.Spell()->AutoCorrectLookup(c.word, replacement));
            EXPECT_EQ(replacement, suggestion);
        } else {
            EXPECT_EQ(WordMarks(p.First, word), c.first);
        }
        EXPECT_EQ(WordMarks(p.First, word, text.find(u" and ")), c.second);
        p.Bridge().Instance(0)->RecheckAll();
        EXPECT_EQ(WordMarks(p.First, word, text.find(u" and ")), c.judged);
        p.Bridge().SetPopupOption(246);
        e.SpellCheckCommand(3);
    }
}

TEST(SpellBridgeParser, SkippingMarksTheWordOrEveryOccurrenceByItsKind) {
    struct Case {
        int32_t kind;
        bool keepUnchecked;
        const char* marks;  // of "one xyzzq two xyzzq xyzzqs", after
    };
    // 'm' before: every "xyzzq" is marked misspelled.
    const Case cases[] = {
        {platform::TControlParser2::kSkipOnce, false, "cccccmmmmm"},
        {platform::TControlParser2::kSkipOnce, true, ".....mmmmm"},
        {platform::TControlParser2::kSkipAll, false, "cccccccccc"},
        {platform::TControlParser2::kSkipAdded, false, "cccccccccc"},
        {platform::TControlParser2::kSkipAll, true, ".........."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.keepUnchecked ? " keep" : ""));
        TPage p(u"one xyzzq two xyzzq xyzzqs");
        TParagraph* par = p.First;
        const int32_t a = Offset(par, u"xyzzq");
        const int32_t b = Offset(par, u"xyzzq", static_cast<size_t>(a) + 1);
        const int32_t longer = Offset(par, u"xyzzqs");
        for (int32_t i : {a, b})
            for (int32_t k = i; k < i + 5; ++k)
                par->Words()[static_cast<size_t>(k)] |= kAttrWordMisspelled;
        const uint32_t before = par->WordAt(longer);
        TLettrixControlParser parser;
        parser.BindEditor(&p.Editor());
        parser.SetKeepUnchecked(c.keepUnchecked ? 1 : 0, 0);
        parser.PlaceCaret(a + 5, 0, platform::TControlParser2::kPlaceCaret);
        parser.SelectBackwards(5);
        parser.SkipSelectedWord(c.kind);
        const std::string marks =
            WordMarks(par, u"xyzzq") + WordMarks(par, u"xyzzq", static_cast<size_t>(a) + 1);
        EXPECT_EQ(marks, c.marks);
        // A longer word that starts with it is left alone.
        EXPECT_EQ(par->WordAt(longer), before);
        // The caret behind the word, nothing selected.
        int32_t x = 0, y = 0;
        parser.CaretPosition(x, y);
        EXPECT_EQ(x, a + 5);
        EXPECT_FALSE(p.Editor().HasSelection());
    }
}

// The handlers an application set before: markers whose types tell them
// apart from the bridge's.
struct TMarkers {
    explicit TMarkers(TLXOCustomRtfEdit& e) : Editor(e) {
        e.GetPaintEngine()->OnSpellCheckWord = Check;
        e.MouseDownWordHook = Click;
        e.AfterCompleteWordEvent = Complete;
    }
    bool Installed() const {
        return Editor.GetPaintEngine()->OnSpellCheckWord.target_type() == typeid(Check) &&
               Editor.MouseDownWordHook.target_type() == typeid(Click) &&
               Editor.AfterCompleteWordEvent.target_type() == typeid(Complete);
    }
    bool NoneInstalled() const {
        return Editor.GetPaintEngine()->OnSpellCheckWord.target_type() != typeid(Check) &&
               Editor.MouseDownWordHook.target_type() != typeid(Click) &&
               Editor.AfterCompleteWordEvent.target_type() != typeid(Complete);
    }
    TLXOCustomRtfEdit& Editor;
    int32_t Calls = 0;
    struct TCheck {
        TMarkers* M;
        void operator()(TLXORTFEnginePaint*, std::u16string&, uint8_t&,
                        TLXORTFEnginePaint::TLXOHyphenTable&, TParagraph*, int32_t) const {
            ++M->Calls;
        }
    } Check{this};
    struct TClick {
        TMarkers* M;
        void operator()(platform::TObject*, platform::TMouseButton, platform::TShiftState, int32_t,
                        int32_t, TParagraph*, int32_t, int32_t, int32_t, std::string&, uint32_t&,
                        bool&) const {
            ++M->Calls;
        }
    } Click{this};
    struct TComplete {
        TMarkers* M;
        void operator()(platform::TObject*, char16_t&) const { ++M->Calls; }
    } Complete{this};
};

TEST(SpellBridge, StoppingPutsTheThreeHandlersBackExactlyAndCodesFourAndFiveDoNothing) {
    TPage p(u"Every word here is fine.");
    TLXOCustomRtfEdit& e = p.Editor();
    TMarkers markers(e);
    ASSERT_TRUE(markers.Installed());
    EXPECT_TRUE(e.SpellCheckCommand(2));
    EXPECT_TRUE(markers.NoneInstalled());
    // The saved handlers are chained behind the bridge's.
    markers.Calls = 0;
    std::string text = "Every";
    uint32_t attr = p.First->WordAt(0);
    bool abort = false;
    e.MouseDownWordHook(&e, platform::TMouseButton::mbRight, {}, 0, 0, p.First, 0, 0, 5, text, attr,
                        abort);
    char16_t last = u' ';
    e.AfterCompleteWordEvent(&e, last);
    EXPECT_EQ(markers.Calls, 2);

    // Codes 4 and 5 leave the bridge and the text alone.
    const int32_t instances = p.Bridge().InstanceCount();
    for (int32_t code : {4, 5}) {
        p.Bridge().SpellCommandHandler(&e, code);
        EXPECT_EQ(p.Bridge().InstanceCount(), instances);
        EXPECT_EQ(p.Bridge().Thesaurus(), nullptr);
        EXPECT_EQ(p.First->GetPlainText(), u"Every word here is fine.");
        EXPECT_TRUE(markers.NoneInstalled());
    }

    EXPECT_TRUE(e.SpellCheckCommand(3));
    EXPECT_TRUE(markers.Installed());
    // Started twice, stopped once: one binding only, so one stop restores.
    e.SpellCheckCommand(2);
    e.SpellCheckCommand(2);
    EXPECT_EQ(p.Bridge().InstanceCount(), instances);
    e.SpellCheckCommand(3);
    EXPECT_TRUE(markers.Installed());
}

TEST(SpellBridge, FreeingTheBridgePutsTheHandlersBackOnEveryEditorThatStillExists) {
    TPage p(u"Every word here is fine.");
    TLXOCustomRtfEdit& e = p.Editor();
    TMarkers markers(e);
    TAddictSpell spell(nullptr);
    auto* bridge = new TLRXAddict(nullptr);
    bridge->SetAddictSpell(&spell);
    bridge->StartSpellAsYouGo(&e);
    {
        // A second editor that goes first: its binding goes with it.
        TEditorForm other(300, 200);
        bridge->StartSpellAsYouGo(other.Editor);
        EXPECT_EQ(bridge->InstanceCount(), 2);
    }
    EXPECT_EQ(bridge->InstanceCount(), 1);
    EXPECT_TRUE(markers.NoneInstalled());
    delete bridge;
    EXPECT_TRUE(markers.Installed());
    // The editor still works with its own handlers.
    markers.Calls = 0;
    char16_t last = u' ';
    e.AfterCompleteWordEvent(&e, last);
    EXPECT_EQ(markers.Calls, 1);
}

TEST(SpellBridge, TheCheckersOptionWordSwitchesCheckingAndAutoCorrection) {
    TPage p(u"A wrnog word.");
    TLXOCustomRtfEdit& e = p.Editor();
    EXPECT_TRUE(e.SpellCheckCommand(2));
    TAddictSpell* spell = p.Spell();
    ASSERT_NE(spell, nullptr);
    EXPECT_EQ(WordMarks(p.First, u"wrnog"), "mmmmm");
    spell->SetOptions(TAddictSpellBase::kOptionAutoCorrect);
    EXPECT_FALSE(p.Bridge().SpellAsYouGo());
    EXPECT_EQ(Marks(p.First), std::string(13, '.'));
    spell->SetOptions(TAddictSpellBase::kOptionSpellAsYouGo);
    EXPECT_EQ(WordMarks(p.First, u"wrnog"), "mmmmm");
    EXPECT_FALSE(p.Bridge().AutoCorrect());
    // Without auto-correction "teh" stays.
    e.GetCursor()->MoveTo(p.Last, p.Last->Count(), false, true);
    TypeSlowly(" teh ");
    EXPECT_EQ(p.Last->GetPlainText(), u"The lastt line. teh ");
    spell->SetOptions(3);
    e.SpellCheckCommand(3);
}

}  // namespace
}  // namespace lrxaddict_test
