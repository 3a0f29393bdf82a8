// The bullets and numbering dialogs as a user works them: opened on the
// control holding a page with bullet, number and outline styles, preview
// buttons clicked, "&Ok" and Cancel; new bullets through the Unicode symbol
// dialog, new numbers and edits through the style editor (a colour through
// the colour dialog); the paragraphs' and styles' attributes checked; texts
// from a language object; screenshots kept as goldens.
#include "richtext/ui/bulletdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grids.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/scrollbox.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/environment.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/language.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/ui/symboldlg.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/dialog_run.h"
#include "richtext/ui/tests/grab_golden.h"
#include "richtext/ui/tests/test_language.h"
#include "richtext/ui/valueedit.h"

namespace bulletdlg_test {
namespace {

using platform::TUiDriver;
using richtext::TLXOBulletDialog;
using richtext::TLXOBulletDialogBtn;
using richtext::TLXOBulletDlg;
using richtext::TLXOBulletStyleDialog;
using richtext::TLXORTFNumberingStyle;
using namespace richtext::testing;
namespace AttrCode = richtext::AttrCode;

// The page:
//  0 "First bullet"   bullet style 129 (Wingdings "l")
//  1 "Number one"     number style 130 ("1."), 12 points
//  2 "Heading"        outline style 131, level 1
//  3 "Plain"
//  4 "Second plain"
// Style 133 numbers with its own indents; 132 is the outline's level 2.
const char* kPage =
    "<!Lettrix_Format V=610/>\n"
    "<div><cs nr=1 lxosty=[[CharFont:'Arial';CharFontSize:1100;]]/><c nr=1/>First bullet</div>\n"
    "<div><c nr=1/>Number one</div>\n"
    "<div><c nr=1/>Heading</div>\n"
    "<div><c nr=1/>Plain</div>\n"
    "<div><c nr=1/>Second plain</div>\n";

// One numbering style of the page. Group 0 is a style on its own, a non-zero group an outline,
// with level counted within it; textB stands before the number and textA after it. An empty font
// leaves the style's font unset.
struct TStyleRow {
    int32_t id;
    int32_t group, level;
    richtext::TLXONumberStyle kind;
    const char* textB;
    const char* textA;
    const char* font;
};

// The page in a document whose only numbering styles are the page's.
struct TPageForm : TRichTextForm {
    TPageForm() {
        Load(kPage);
        // The galleries are later compared with exact lists of ids, so styles that came with the
        // document must go first. ClearUnlocked may leave locked ones behind; the count check
        // would show them here rather than as a puzzling extra button.
        richtext::TLXORTFNumberStyleCollection* styles = Editor->GetNumberStyleCollection();
        styles->ClearUnlocked();
        EXPECT_EQ(styles->Count(), 0);
        using K = richtext::TLXONumberStyle;
        const TStyleRow rows[] = {
            {129, 0, 0, K::lxo_bullet, "l", "", "Wingdings"},
            {130, 0, 0, K::lxo_1, "", ".", ""},
            {131, 1, 1, K::lxo_1, "", ".", ""},
            {132, 1, 2, K::lxo_lg_a, "", ")", ""},
            {133, 0, 0, K::lxo_a, "", ")", ""},
        };
        for (const TStyleRow& r : rows) {
            TLXORTFNumberingStyle* style = styles->FindOrCreateByID(r.id);
            style->Group = r.group;
            style->LevelInGroup = r.level;
            style->SetStyle(r.kind);
            style->SetTextB(r.textB);
            style->SetTextA(r.textA);
            if (*r.font) style->SetFont(r.font);
            // The outline styles get no indent of their own. The Ok test depends on this: it
            // expects their paragraph indents to come from the level and the editor's
            // NumberingIndent.
            if (r.group == 0) style->SetIndent(360);
        }
        // The style editor must show this size as "12" when style 130 is edited.
        styles->FindOrCreateByID(130)->SetSize(12);
        // Indents in the style's own attributes make 133 the case where Ok leaves the paragraph's
        // indents unset.
        styles->FindOrCreateByID(133)->TextStyle()->SetAttr(AttrCode::IndentLeft, 1440);
        styles->FindOrCreateByID(133)->TextStyle()->SetAttr(AttrCode::IndentFirst, -360);
        Par(0)->SetAttr(AttrCode::NumberStyle, 129);
        Par(1)->SetAttr(AttrCode::NumberStyle, 130);
        Par(2)->SetAttr(AttrCode::NumberStyle, 131);
        Par(2)->SetAttr(AttrCode::NumberLevel, 1);
        // The attributes were set on the paragraphs directly, so the layout is rebuilt before a
        // test places the caret or opens a dialog.
        Editor->ReformatAll(true, true);
        Settle();
    }
};

// The styles of the buttons of a page, 0 for a none button.
std::vector<int32_t> Gallery(TLXOBulletDialog& form, platform::TTabSheet* page) {
    // Buttons holds the buttons of the three pages together. Filtering by Page keeps their order,
    // so a test can compare the order of a gallery as well as its contents.
    std::vector<int32_t> ids;
    for (TLXOBulletDialogBtn* b : form.Buttons)
        if (b->Page == page) ids.push_back(b->Style ? b->Style->Number() : 0);
    return ids;
}

// Gives one 0 for each selected none button, whichever page it is on. With the three pages filled,
// {0, 0, 0} therefore means that no style is chosen, and a single id means that the none buttons
// were released too.
std::vector<int32_t> SelectedIds(TLXOBulletDialog& form) {
    std::vector<int32_t> ids;
    for (TLXOBulletDialogBtn* b : form.Buttons)
        if (b->Selected()) ids.push_back(b->Style ? b->Style->Number() : 0);
    return ids;
}

// The page is part of the search because id 0 stands for a none button, and each filled page has
// its own. Returns null when the page has no such button, which callers check before using it.
TLXOBulletDialogBtn* ButtonOf(TLXOBulletDialog& form, int32_t id, platform::TTabSheet* page) {
    for (TLXOBulletDialogBtn* b : form.Buttons)
        if (b->Page == page && (b->Style ? b->Style->Number() : 0) == id) return b;
    return nullptr;
}

// Shows the button's page and clicks the button.
void ClickButton(TLXOBulletDialog& form, int32_t id, platform::TTabSheet* page) {
    TLXOBulletDialogBtn* b = ButtonOf(form, id, page);
    // A failed ASSERT leaves this helper only. The calling step goes on, so later checks there may
    // fail as a consequence.
    ASSERT_NE(b, nullptr) << id;
    // A button on a hidden page can't take a mouse click, so its tab is clicked first, in the
    // middle of the tab's rectangle. When the page is already active the tab is left alone.
    if (form.PageControl1->ActivePage() != page) {
        const int32_t index = page->PageIndex();
        const platform::TRect tab = form.PageControl1->TabRect(index);
        TUiDriver::Click(*form.PageControl1, (tab.Left + tab.Right) / 2,
                         (tab.Top + tab.Bottom) / 2);
        SettleEvents();
    }
    TUiDriver::ClickCenter(*b);
    SettleEvents();
}

// Clicks the shown menu's visible item Row.
void ChooseMenuRow(platform::TPopupMenu& menu, int32_t row) {
    // Checked first because MenuWindow is dereferenced next.
    ASSERT_TRUE(menu.Showing());
    // Rows are 20 pixels high below a border of 1, and the click goes to a row's middle: row 0 at
    // y = 11, row 1 at y = 31.
    TUiDriver::Click(*menu.MenuWindow(), 20, 1 + 20 * row + 10);
    SettleEvents();
}

// Works the next modal form of class T (named Name when given), shown from
// inside a step, with Steps once it shows: looks every 20 ms (for five
// seconds), never waiting inside the look, so that the step that shows the
// form goes on meanwhile.
template <class T>
void WhenShown(std::function<void(T&)> steps, const std::string& name = "", int32_t looks = 250) {
    // Each look is a separate delayed call that plans the next one with looks - 1, so control
    // returns to the event loop in between. Steps and name are captured by value because the call
    // that planned the look has returned by the time it runs.
    TUiDriver::Later(
        [steps, name, looks] {
            // The cast gives null both when no form is modal and when the modal form is of another
            // class, such as the dialog that is about to open the awaited one. Either way the
            // search goes on.
            auto* form = dynamic_cast<T*>(TUiDriver::ModalForm());
            if (form && (name.empty() || form->Name() == name)) {
                SettleEvents();
                steps(*form);
            } else if (looks <= 0) {
                // Records the failure without stopping the test, and plans no further look.
                ADD_FAILURE() << "the form did not show";
            } else {
                WhenShown<T>(steps, name, looks - 1);
            }
        },
        20);
}

// Searches without creating. FindOrCreateByID would make a missing style and so hide its absence
// from the test; here the result is null.
TLXORTFNumberingStyle* StyleById(TRichTextForm& f, int32_t id) {
    richtext::TLXORTFNumberStyleCollection* styles = f.Editor->GetNumberStyleCollection();
    for (int32_t i = 0; i < styles->Count(); ++i) {
        auto* s = dynamic_cast<TLXORTFNumberingStyle*>(styles->Items(i));
        if (s && s->Number() == id) return s;
    }
    return nullptr;
}

// Opens the dialog once for each kind of paragraph. The galleries must be the same each time,
// while the active page and the selected buttons follow the numbering of the paragraph with the
// caret.
TEST(BulletDialog, GalleriesOfThePagesStylesAndTheStyleAtTheCaret) {
    struct Case {
        int32_t par;
        int32_t page;  // active page index
        std::vector<int32_t> selected;
    };
    const Case cases[] = {
        {0, 0, {129}},
        {1, 1, {130}},
        {2, 2, {131}},
        {3, 0, {0, 0, 0}},  // no numbering: the none buttons
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.par);
        // A fresh document and dialog for each case, so that nothing carries over from the one
        // before.
        TPageForm f;
        TLXOBulletDlg dlg(f.Form.get());
        dlg.SetEditBox(f.Editor);
        f.Caret(c.par, 1);
        EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
            EXPECT_EQ(Gallery(form, form.TabSheet1), (std::vector<int32_t>{0, 129}));
            EXPECT_EQ(Gallery(form, form.TabSheet2), (std::vector<int32_t>{0, 130, 133}));
            EXPECT_EQ(Gallery(form, form.TabSheet3), (std::vector<int32_t>{0, 131, 132}));
            EXPECT_TRUE(form.TabSheet3->TabVisible());
            EXPECT_EQ(form.PageControl1->ActivePageIndex(), c.page);
            EXPECT_EQ(SelectedIds(form), c.selected);
            // Placed from (2, 2), 62 pixels apart.
            TLXOBulletDialogBtn* second = ButtonOf(form, 130, form.TabSheet2);
            // Button 130 comes second, after the none button: 2 + 62 = 64. Its width of 60 leaves
            // a gap of 2 before the next.
            EXPECT_EQ(second->Left(), 64);
            EXPECT_EQ(second->Top(), 2);
            EXPECT_EQ(second->Width(), 60);
            EXPECT_EQ(second->Height(), 80);
            // The captions and the picture don't need repeating for each case; the first one, open
            // on the bullets page, is compared with the golden.
            if (c.par == 0) {
                EXPECT_EQ(form.Caption(), u"Bullets");
                EXPECT_EQ(form.TabSheet1->Caption(), u"Bullets");
                EXPECT_EQ(form.TabSheet2->Caption(), u"Numbers");
                EXPECT_EQ(form.TabSheet3->Caption(), u"Outline");
                EXPECT_EQ(form.btnOk->Caption(), u"&Ok");
                // Repainted and settled before the grab, so that the picture holds the finished
                // state.
                form.Invalidate();
                SettleEvents();
                auto shot = platform::GraphicsBackend().CreateBitmap();
                form.GrabWindow(*shot);
                CompareShotWithGolden(*shot, "bullet_dialog.png", 300);
            }
            // Closes the form, which ends the modal run; Cancel is why the run's result is
            // expected to be false.
            TUiDriver::ClickCenter(*form.btnCancel);
        }));
    }
}

// Selection is shared by the pages: choosing a style on one releases the choice on another. The
// dialog opens with 129 selected, so the first click also has to release a bullet while choosing a
// number.
TEST(BulletDialog, ClickingSelectsOneStyleAndClickingItAgainLeavesTheNoneButtons) {
    TPageForm f;
    TLXOBulletDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    f.Caret(0, 1);
    std::vector<std::vector<int32_t>> seen;
    EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
        ClickButton(form, 133, form.TabSheet2);
        seen.push_back(SelectedIds(form));
        // The second click on the selected button takes the choice back, which selects the none
        // buttons of the three pages together.
        ClickButton(form, 133, form.TabSheet2);
        seen.push_back(SelectedIds(form));
        ClickButton(form, 131, form.TabSheet3);
        seen.push_back(SelectedIds(form));
        // Space on the focused button clicks it.
        TUiDriver::KeyClick(0x20, 0, u" ");
        SettleEvents();
        seen.push_back(SelectedIds(form));
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    // Stops here if the steps did not all run, since the checks below index into seen.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::vector<int32_t>{133});
    EXPECT_EQ(seen[1], (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(seen[2], std::vector<int32_t>{131});
    EXPECT_EQ(seen[3], (std::vector<int32_t>{0, 0, 0}));
}

// The caret stands in the plain paragraph 3, so what is found there afterwards was written by Ok.
TEST(BulletDialog, OkWritesTheChosenNumberingToTheParagraph) {
    struct Case {
        const char* what;
        int32_t id;  // 0: the none button
        int32_t page;
        int32_t numberingIndent;
        int32_t style, level, left, first;  // -999: not set
    };
    // An outline style's left indent is its level times the editor's NumberingIndent and its first
    // line goes back by one step: level 2 gives 2 * 360 = 720 and -360, or with 400, 800 and -400.
    // Style 133 brings its own indents, so the paragraph gets none. Styles outside an outline
    // leave the level unset, while the none button writes it as 0.
    const Case cases[] = {
        {"none button writes 0 and 0", 0, 0, 360, 0, 0, -999, -999},
        {"outline level 2 indents from its level", 132, 2, 360, 132, 2, 720, -360},
        {"the editor's numbering indent", 132, 2, 400, 132, 2, 800, -400},
        {"a style with its own indents", 133, 1, 360, 133, -999, -999, -999},
        {"a plain number style: the list indent step", 130, 1, 360, 130, -999, 360, -360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPageForm f;
        // Set before the dialog opens, because the indents written on Ok are worked out from it.
        f.Editor->NumberingIndent = c.numberingIndent;
        TLXOBulletDlg dlg(f.Form.get());
        dlg.SetEditBox(f.Editor);
        f.Caret(3, 2);
        // Loading and setting up may have marked the document; clearing the flag lets the check
        // below show that Ok set it.
        f.Editor->SetModified(false);
        EXPECT_TRUE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
            platform::TTabSheet* pages[3] = {form.TabSheet1, form.TabSheet2, form.TabSheet3};
            // The none buttons are selected; a none click leaves them so.
            ClickButton(form, c.id, pages[c.page]);
            TUiDriver::ClickCenter(*form.btnOk);
        }));
        EXPECT_EQ(f.ParAttr(3, AttrCode::NumberStyle), c.style);
        EXPECT_EQ(f.ParAttr(3, AttrCode::NumberLevel), c.level);
        EXPECT_EQ(f.ParAttr(3, AttrCode::IndentLeft), c.left);
        EXPECT_EQ(f.ParAttr(3, AttrCode::IndentFirst), c.first);
        EXPECT_TRUE(f.Editor->GetModified());
        // The other paragraphs keep theirs.
        EXPECT_EQ(f.ParAttr(4, AttrCode::NumberStyle), -999);
        EXPECT_EQ(f.ParAttr(0, AttrCode::NumberStyle), 129);
    }
}

// The new style goes into the document's collection at once, not on Ok. Cancel therefore leaves
// the paragraph unnumbered, but the style stays and the document counts as modified.
TEST(BulletDialog, ANewBulletThroughTheSymbolDialogAndCancelKeepsTheChangeMarked) {
    TPageForm f;
    TLXOBulletDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    f.Caret(3, 0);
    f.Editor->SetModified(false);
    const int32_t before = f.Editor->GetNumberStyleCollection()->Count();
    // The dialogs' values are copied out here while they are open, and checked after the run has
    // ended.
    std::string startFont;
    uint16_t startCode = 0;
    bool okShown = false;
    uint16_t picked = 0, expected = 0;
    std::vector<int32_t> bulletsAfter;
    int32_t activePage = -1;
    EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
        // Starting on the numbers page makes the later check of page 0 meaningful: adding a bullet
        // has to switch to the bullets page.
        form.PageControl1->SetActivePage(form.TabSheet2);
        // Planned before the menu is used, because choosing "New Bullet" shows the symbol dialog
        // from inside ChooseMenuRow. The steps below have closed it by the time the gallery is
        // read.
        WhenShown<richtext::TLXOSymbolDialogEx>([&](richtext::TLXOSymbolDialogEx& symbols) {
            startFont = symbols.FontName;
            startCode = symbols.CharCodeValue;
            okShown = symbols.OKButton->Visible();
            // The fourth symbol of Wingdings.
            expected = symbols.CodeAt(3, 0);
            const platform::TRect r = symbols.CharacterGrid->CellRect(3, 0);
            TUiDriver::Click(*symbols.CharacterGrid, (r.Left + r.Right) / 2,
                             (r.Top + r.Bottom) / 2);
            SettleEvents();
            picked = symbols.CharCodeValue;
            TUiDriver::ClickCenter(*symbols.OKButton);
        });
        TUiDriver::ClickCenter(*form.btnAdd);
        SettleEvents();
        ChooseMenuRow(*form.AddPopup, 0);  // "New Bullet"
        bulletsAfter = Gallery(form, form.TabSheet1);
        activePage = form.PageControl1->ActivePageIndex();
        TUiDriver::ClickCenter(*form.btnCancel);
    }));
    EXPECT_EQ(startFont, "Wingdings");
    EXPECT_EQ(startCode, u'1');
    EXPECT_TRUE(okShown);
    // A symbol font's private code; the style keeps its byte.
    EXPECT_EQ(picked, expected);
    // Symbol fonts map their characters to 0xF000 plus the byte. A pick of 0xF06C, for example,
    // would be stored in the style as the single byte 0x6C, "l".
    EXPECT_EQ(picked & 0xFF00, 0xF000);
    // One style more: a bullet in Wingdings with the picked character before.
    richtext::TLXORTFNumberStyleCollection* styles = f.Editor->GetNumberStyleCollection();
    ASSERT_EQ(styles->Count(), before + 1);
    // A new style is appended, so it is the last item; the count check above ensures that there is
    // one.
    auto* added = dynamic_cast<TLXORTFNumberingStyle*>(styles->Items(styles->Count() - 1));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Style(), richtext::TLXONumberStyle::lxo_bullet);
    EXPECT_EQ(added->Group, 0);
    EXPECT_EQ(added->Font(), "Wingdings");
    EXPECT_EQ(added->TextB(), std::string(1, static_cast<char>(picked & 0xFF)));
    EXPECT_EQ(added->Indent(), 360);
    // The new button follows the existing ones, and was there while the dialog was still open.
    EXPECT_EQ(bulletsAfter, (std::vector<int32_t>{0, 129, added->Number()}));
    EXPECT_EQ(activePage, 0);
    // Cancelled, but the document has the new style: still to be saved.
    EXPECT_TRUE(f.Editor->GetModified());
    EXPECT_EQ(f.ParAttr(3, AttrCode::NumberStyle), -999);
}

// Covers the whole path of a new number: the values the style editor opens with, two of them
// changed, the new button in the gallery, and Ok writing its id to the paragraph.
TEST(BulletDialog, ANewNumberThroughTheStyleEditorThenChosen) {
    TPageForm f;
    TLXOBulletDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    f.Caret(4, 0);
    // The flags and numbers start with values that the checks below reject, so steps that never
    // ran can't pass unnoticed.
    struct Shown {
        bool legal = true, legalEnabled = true;
        std::u16string textA, textB;
        std::string font;
        int32_t type = -1, indent = -1;
        std::u16string caption;
    } shown;
    int32_t addedId = 0;
    EXPECT_TRUE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
        WhenShown<TLXOBulletStyleDialog>([&](TLXOBulletStyleDialog& editor) {
            // Taken before anything is typed, so it holds the defaults of a new number. The values
            // must stand in the order of the struct's fields.
            shown = {editor.LegalMode(),       editor.CheckUsePrev->Enabled(),
                     editor.EditTextA->Text(), editor.EditTextB->Text(),
                     editor.FontName(),        editor.NumberType(),
                     editor.Indent(),          editor.Caption()};
            // Only the text before and the type are changed. The text after and the indent must
            // reach the style with their defaults, ".)" and 360.
            TypeInto(*editor.EditTextB, "No ");
            ChooseItem(*editor.SelectType, 6);  // "A B C"
            form.Invalidate();
            auto shot = platform::GraphicsBackend().CreateBitmap();
            editor.Invalidate();
            SettleEvents();
            editor.GrabWindow(*shot);
            CompareShotWithGolden(*shot, "bullet_style_dialog.png", 300);
            TUiDriver::ClickCenter(*editor.btnOK);
        });
        TUiDriver::ClickCenter(*form.btnAdd);
        SettleEvents();
        ChooseMenuRow(*form.AddPopup, 1);  // "New Number"
        const std::vector<int32_t> numbers = Gallery(form, form.TabSheet2);
        // The none button, 130, 133 and the new style make four. The check also guards the call to
        // back below.
        ASSERT_EQ(numbers.size(), 4u);
        // The collection chooses the new id, so the test reads it from the last button instead of
        // assuming a number.
        addedId = numbers.back();
        EXPECT_EQ(form.PageControl1->ActivePage(), form.TabSheet2);
        ClickButton(form, addedId, form.TabSheet2);
        TUiDriver::ClickCenter(*form.btnOk);
    }));
    EXPECT_FALSE(shown.legal);
    EXPECT_FALSE(shown.legalEnabled);
    EXPECT_EQ(shown.textA, u".)");
    EXPECT_EQ(shown.textB, u"");
    EXPECT_EQ(shown.font, "");
    EXPECT_EQ(shown.type, 3);  // "1 2 3"
    EXPECT_EQ(shown.indent, 360);
    EXPECT_EQ(shown.caption, u"Edit NumberStyle");
    TLXORTFNumberingStyle* added = StyleById(f, addedId);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->TextB(), "No ");
    EXPECT_EQ(added->TextA(), ".)");
    EXPECT_EQ(added->Style(), richtext::TLXONumberStyle::lxo_lg_a);
    EXPECT_EQ(added->Indent(), 360);
    EXPECT_EQ(f.ParAttr(4, AttrCode::NumberStyle), addedId);
}

// An edit acts on the document's style at once, as adding one does, so Cancel in the outer dialog
// doesn't undo it. The text after the number is left alone and must survive the edit.
TEST(BulletDialog, EditingAStyleEmptiedSizeStoresZeroAndAColourFromTheColourDialog) {
    TPageForm f;
    TLXOBulletDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    f.Caret(3, 0);
    f.Editor->SetModified(false);
    std::u16string sizeShown, textAShown;
    bool legalEnabled = true;
    EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
        TLXOBulletDialogBtn* b = ButtonOf(form, 130, form.TabSheet2);
        ASSERT_NE(b, nullptr);
        // The button's page has to be showing before the button can be right-clicked.
        form.PageControl1->SetActivePage(form.TabSheet2);
        SettleEvents();
        // The middle of a button 60 wide and 80 high.
        TUiDriver::RightClick(*b, 30, 40);
        SettleEvents();
        // The popup menu's "Edit" works on the button remembered here.
        EXPECT_EQ(form.RightClicked, b);
        WhenShown<TLXOBulletStyleDialog>([&](TLXOBulletStyleDialog& editor) {
            sizeShown = editor.cbxFontSize->Text();
            textAShown = editor.EditTextA->Text();
            legalEnabled = editor.CheckUsePrev->Enabled();
            TypeInto(*editor.cbxFontSize, "");
            // The colour dialog, answered through the driver.
            WhenShown<platform::TForm>(
                [](platform::TForm& colours) {
                    auto* grid =
                        dynamic_cast<platform::TDrawGrid*>(TUiDriver::Find(colours, "BasicColors"));
                    ASSERT_NE(grid, nullptr);
                    const platform::TRect r = grid->CellRect(0, 1);  // red
                    TUiDriver::Click(*grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
                    SettleEvents();
                    TUiDriver::ClickCenter(
                        *dynamic_cast<platform::TButton*>(TUiDriver::Find(colours, "OkButton")));
                },
                "ColorDialog");
            TUiDriver::ClickCenter(*editor.btnSelectFont);
            SettleEvents();
            // TColor keeps red in its lowest byte, so 0x0000FF is pure red. The edit box takes the
            // colour as well, as a preview before Ok.
            EXPECT_EQ(editor.Color(), static_cast<platform::TColor>(0x0000FF));
            EXPECT_EQ(editor.EditTextA->Font().Color(), static_cast<platform::TColor>(0x0000FF));
            TUiDriver::ClickCenter(*editor.btnOK);
        });
        ChooseMenuRow(*form.EditPopup, 0);  // "Edit"
        TUiDriver::ClickCenter(*form.btnCancel);
    }));
    EXPECT_EQ(sizeShown, u"12");
    EXPECT_EQ(textAShown, u".");
    EXPECT_FALSE(legalEnabled);
    TLXORTFNumberingStyle* edited = StyleById(f, 130);
    ASSERT_NE(edited, nullptr);
    int32_t size = -1;
    // FindAttr tells a stored 0 from an attribute that isn't set. An emptied size must be stored
    // as 0, not removed, and -1 can't be mistaken for either result.
    EXPECT_TRUE(edited->TextStyle()->FindAttr(AttrCode::CharFontSize, size));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(edited->TextStyle()->GetAttrColor(AttrCode::CharColor),
              static_cast<platform::TColor>(0x0000FF));
    EXPECT_EQ(edited->TextA(), ".");
    EXPECT_FALSE(edited->UsePrev());
    // Cancelled after the edit: the change is still to be saved.
    EXPECT_TRUE(f.Editor->GetModified());
}

// With the outline locked, its buttons still show but a right click opens no menu. Hiding removes
// the page and its buttons, the none button included. A document without outline styles hides the
// page by itself.
TEST(BulletDialog, OutlineStylesLockedOrHiddenAndADocumentWithoutStyles) {
    {
        TPageForm f;
        TLXOBulletDlg dlg(f.Form.get());
        dlg.SetEditBox(f.Editor);
        dlg.LockOutlineStyles = true;
        // The caret in the heading opens the dialog on the outline page, so button 132 can be
        // clicked without changing tabs.
        f.Caret(2, 0);
        // Starts as true, so the check holds only if the steps ran and found no menu.
        bool menuShown = true;
        EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
            TLXOBulletDialogBtn* b = ButtonOf(form, 132, form.TabSheet3);
            ASSERT_NE(b, nullptr);
            TUiDriver::RightClick(*b, 30, 40);
            SettleEvents();
            menuShown = form.EditPopup->Showing();
            TUiDriver::ClickCenter(*form.btnCancel);
        }));
        EXPECT_FALSE(menuShown);
        // Unlocked again so that the second run depends on the hiding alone.
        dlg.LockOutlineStyles = false;
        dlg.HideOutlinePage = true;
        EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
            EXPECT_FALSE(form.TabSheet3->TabVisible());
            EXPECT_TRUE(Gallery(form, form.TabSheet3).empty());
            TUiDriver::ClickCenter(*form.btnCancel);
        }));
    }
    TRichTextForm f;
    f.Load("<!Lettrix_Format V=610/>\n<div>Only text</div>\n");
    f.Editor->GetNumberStyleCollection()->ClearUnlocked();
    ASSERT_EQ(f.Editor->GetNumberStyleCollection()->Count(), 0);
    TLXOBulletDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
        EXPECT_EQ(Gallery(form, form.TabSheet1), std::vector<int32_t>{0});
        EXPECT_EQ(Gallery(form, form.TabSheet2), std::vector<int32_t>{0});
        EXPECT_FALSE(form.TabSheet3->TabVisible());
        // Two zeros, not three: the outline page has no none button when there are no outline
        // styles.
        EXPECT_EQ(SelectedIds(form), (std::vector<int32_t>{0, 0}));
        TUiDriver::ClickCenter(*form.btnCancel);
    }));
}

TEST(BulletDialog, TextsFromTheLanguageObjectAndTheDialogBaseRun) {
    TPageForm f;
    TLXOBulletDlg dlg(f.Form.get());
    // The dialog is given no EditBox, so it has to find this editor by its focus.
    f.Editor->SetFocus();
    f.Caret(3, 0);
    f.Editor->SetModified(false);
    // The test keeps its own reference, so the list of loaded keys can still be read after the
    // global one is reset. The caption holds the single byte 0xE4, which must arrive in the form
    // as U+00E4.
    auto language = std::make_shared<TTestLanguage>(
        std::map<std::string, std::string>{{"LRXDlg/LXOBulletDialog/Caption", "Aufz\xE4hlung"},
                                           {"LRXDlg/LXOBulletDialog/Numbers", "Nummern"},
                                           {"LRXDlg/LXOBulletDialog/btnAdd", "Neu"}});
    richtext::LXOLanguage().Language = language;
    // Both settings are global and must be in place before the form is created. They are put back
    // below, as other tests and the style dialog further down expect the built-in texts.
    richtext::LocalizeFormsOnCreate() = true;
    std::string key;
    // No EditBox: the focused editor.
    EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
        form.GetLocalizeKey(key);
        EXPECT_EQ(form.Caption(), u"Aufz\u00E4hlung");
        EXPECT_EQ(form.TabSheet2->Caption(), u"Nummern");
        // The language has no text for this tab, so the built-in caption stays.
        EXPECT_EQ(form.TabSheet1->Caption(), u"Bullets");
        EXPECT_EQ(form.btnAdd->Caption(), u"Neu");
        EXPECT_EQ(form.Editor, f.Editor);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    EXPECT_EQ(key, "LRXDlg/LXOBulletDialog");
    richtext::LXOLanguage().Language.reset();
    richtext::LocalizeFormsOnCreate() = false;
    EXPECT_EQ(language->Loaded, std::vector<std::string>{"LRXDlg/LXOBulletDialog"});
    EXPECT_FALSE(f.Editor->GetModified());
    // Finding the editor by its focus must not store it as the dialog's EditBox.
    EXPECT_EQ(dlg.EditBox(), nullptr);
    {
        TLXOBulletStyleDialog editor(nullptr);
        std::string editorKey;
        editor.GetLocalizeKey(editorKey);
        EXPECT_EQ(editorKey, "LRXDlg/LXOBulletStyleDialog");
        EXPECT_EQ(editor.Caption(), u"Edit NumberStyle");
    }

    // The environment refuses: nothing shows, the modified flag goes back.
    richtext::TLettrixEnviroment* env = richtext::EditorEnviroment();
    ASSERT_NE(env, nullptr);
    env->BeforeExecuteDialog = [&](platform::TObject*, richtext::TLXOCustomRtfEdit*,
                                   platform::TComponent* component, platform::TForm*, bool& run) {
        EXPECT_EQ(component, &dlg);
        run = false;
    };
    dlg.SetEditBox(f.Editor);
    bool opened = false;
    EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
        opened = true;
        // Should the form show after all, this ends its modal run, so the test fails on opened
        // instead of hanging.
        form.SetModalResult(platform::mrCancel);
    }));
    // The handler is held by the global environment and refers to this test's dlg, so it must be
    // removed before dlg goes out of scope.
    env->BeforeExecuteDialog = nullptr;
    EXPECT_FALSE(opened);
    EXPECT_FALSE(f.Editor->GetModified());
    // OnShowDialog receives the form; UseFormPosition places it.
    platform::TForm* shown = nullptr;
    dlg.OnShowDialog = [&](platform::TObject* sender) {
        shown = dynamic_cast<platform::TForm*>(sender);
    };
    dlg.UseFormPosition = true;
    dlg.FormLeft = 50;
    dlg.FormTop = 60;
    dlg.FormWidth = 500;
    dlg.FormHeight = 360;
    platform::TRect placed;
    platform::TForm* running = nullptr;
    EXPECT_FALSE(RunDialogWith<TLXOBulletDialog>(dlg, [&](TLXOBulletDialog& form) {
        running = &form;
        placed = form.BoundsRect();
        TUiDriver::ClickCenter(*form.btnCancel);
    }));
    // Only the two addresses are compared; the form itself is not used after its run.
    EXPECT_EQ(shown, running);
    // The rectangle holds edges, not sizes: right is 50 + 500 = 550 and bottom 60 + 360 = 420.
    EXPECT_EQ(placed, (platform::TRect{50, 60, 550, 420}));
}

}  // namespace
}  // namespace bulletdlg_test
