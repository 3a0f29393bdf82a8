// The insert table dialog as a user works it: opened on the control
// holding a page, numbers typed, lists chosen, OK or Escape; the inserted
// table's rows, cells, width and place checked; its texts from a language
// object; a screenshot kept as a golden.
#include "richtext/ui/tabledlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/language.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/grab_golden.h"
#include "richtext/ui/tests/test_language.h"
#include "richtext/ui/valueedit.h"

namespace tabledlg_test {
namespace {

using platform::TUiDriver;
using richtext::TLXOTableDialog;
using richtext::TLXOTableDlg;
using richtext::TLXOTableDlgOption;
using richtext::TParagraph;
using richtext::testing::TRichTextForm;
namespace AttrCode = richtext::AttrCode;

// Qt key numbers. KeyClick takes the text a key produces as a separate argument, so Backspace goes
// out with u"\b" and End with none.
constexpr int32_t kEscape = 0x01000000;
constexpr int32_t kBackspace = 0x01000003;
constexpr int32_t kEnd = 0x01000011;

// Handling one message can post further ones, such as a repaint after a change of text, so the
// queue is worked three times before a check.
void Settle() {
    for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
}

// Runs the dialog; Steps works the form while it shows (and ends it). A
// dialog still open after ten seconds is cancelled so that the run ends.
bool RunDialog(TLXOTableDlg& dlg, const std::function<void(TLXOTableDialog&)>& steps) {
    // The flag is shared because the ten-second callback can fire long after this function has
    // returned. Each callback holds its own reference, so neither reads a dead local. Each run
    // also has its own flag, which keeps runs apart.
    auto running = std::make_shared<bool>(true);
    // Both callbacks are queued before Execute, which blocks until the dialog is gone; they run
    // from inside its modal loop.
    TUiDriver::Later(
        [steps, running] {
            // The wait also ends when the run is over. Without that second condition a dialog that
            // refuses to open, as with a read-only control, would keep this callback waiting for a
            // form that never comes.
            TUiDriver::WaitFor([running] {
                return !*running ||
                       dynamic_cast<TLXOTableDialog*>(TUiDriver::ModalForm()) != nullptr;
            });
            auto* form =
                *running ? dynamic_cast<TLXOTableDialog*>(TUiDriver::ModalForm()) : nullptr;
            // No form means that Execute returned without showing one. The steps must not run
            // then, as they may refer to locals of a test that has moved on.
            if (!form) return;
            Settle();
            steps(*form);
        },
        30);
    // The flag check matters when a test runs two dialogs in a row: the timer of the first can
    // fire while the second is open, and must not abort it.
    TUiDriver::Later(
        [running] {
            if (!*running) return;
            if (platform::TForm* form = TUiDriver::ModalForm())
                form->SetModalResult(platform::mrAbort);
        },
        10000);
    // This returns once the steps, or the timer above, have set a modal result. The tests expect
    // true after OK and false after Escape.
    const bool result = dlg.Execute();
    *running = false;
    return result;
}

// Replaces the text of an edit by key input alone. End comes first because the click leaves the
// caret somewhere in the middle, and Backspace deletes only what stands before it.
void Fill(richtext::TLXOValueEdit& edit, const std::string& text) {
    TUiDriver::ClickCenter(edit);
    TUiDriver::KeyClick(kEnd, 0, u"");
    // Six deletions cover the starting texts used here, "2" and "100". A text of more than six
    // characters would keep its beginning and mix with what is typed.
    for (int i = 0; i < 6; ++i) TUiDriver::KeyClick(kBackspace, 0, u"\b");
    TUiDriver::Type(text);
    Settle();
}

// Picks an item by opening the list and clicking its row. The ASSERT leaves only this helper when
// the list did not open; the steps that called it carry on.
void Choose(platform::TComboBox& list, int32_t index) {
    TUiDriver::ClickCenter(list);
    Settle();
    ASSERT_TRUE(list.DroppedDown());
    const int32_t h = list.ItemHeight();
    // Aims at the middle of the row: with items 16 pixels high, index 2 gives 1 + 32 + 8 = 41.
    // This counts from the top of the list window, so the list must not be scrolled.
    TUiDriver::Click(*list.ListWindow(), 20, 1 + h * index + h / 2);
    Settle();
    EXPECT_EQ(list.ItemIndex(), index);
}

// The table paragraph right after Par; nullptr when none follows it.
TParagraph* TableAfter(TParagraph* par) {
    // Only the direct neighbour counts, so a table further down the text is not mistaken for the
    // inserted one.
    TParagraph* next = par ? par->Next() : nullptr;
    return next && next->ParType() == richtext::kParTypeTable ? next : nullptr;
}

// Types values outside the limits and inserts after paragraph 18, the last one. There the dialog
// has to add a paragraph behind the table, and both must go in a single undo step.
TEST(TableDialog, TypedLimitsAndATableAtTheEndOfTheText) {
    TRichTextForm f;
    TLXOTableDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    f.Caret(18, 3);
    // Cleared here so that the modified flag checked after the run can come only from the
    // insertion.
    f.Editor->SetModified(false);
    EXPECT_TRUE(RunDialog(dlg, [](TLXOTableDialog& form) {
        // The starting values, the items, no unit text, no nesting box.
        EXPECT_EQ(form.seColumns->IntValue(), 2);
        EXPECT_EQ(form.seRows->IntValue(), 2);
        EXPECT_EQ(form.seWidth->Text(), u"100");
        EXPECT_EQ(form.CmbBxAlignment->Text(), u"Left");
        EXPECT_EQ(form.CmbBxBorder->Text(), u"Yes");
        EXPECT_FALSE(form.cbNestTable->Visible());
        EXPECT_FALSE(form.cbNestTable->Checked());
        EXPECT_FALSE(form.ShowBord->Visible());
        // The 0 is expected to read 1 while the edit still has the focus, and likewise the 150
        // typed below to read 100; neither waits for the edit to be left.
        Fill(*form.seColumns, "0");
        EXPECT_EQ(form.seColumns->Text(), u"1");
        Fill(*form.seRows, "3");
        Fill(*form.seWidth, "150");
        EXPECT_EQ(form.seWidth->Text(), u"100");
        // Right alignment is chosen on purpose with full width: no free space is left to shift the
        // table, so the left margin must stay unset all the same.
        Choose(*form.CmbBxAlignment, 2);
        TUiDriver::ClickCenter(*form.btnOk);
    }));
    TParagraph* table = TableAfter(f.Par(18));
    ASSERT_NE(table, nullptr);
    // The children of a table are its rows and the children of a row its cells, so this reads
    // three rows, then one column.
    EXPECT_EQ(table->ChildCount(), 3);
    EXPECT_EQ(table->FirstChild()->ChildCount(), 1);
    // 100 %: neither a width nor a margin.
    EXPECT_EQ(table->GetAttr(AttrCode::BoxWidthPercent, -1), -1);
    EXPECT_EQ(table->GetAttr(AttrCode::BoxMarginLeft, -1), -1);
    // An empty paragraph follows, the last of the text.
    ASSERT_NE(table->Next(), nullptr);
    EXPECT_TRUE(table->Next()->IsBlank());
    EXPECT_EQ(table->Next()->Next(), nullptr);
    EXPECT_TRUE(f.Editor->GetModified());
    // One undo takes the table and the paragraph away.
    EXPECT_TRUE(f.Editor->Undo());
    Settle();
    EXPECT_EQ(TableAfter(f.Par(18)), nullptr);
    // Checks the added paragraph separately from the table, since an undo that removed only the
    // table would leave it behind.
    EXPECT_EQ(f.Par(18)->Next(), nullptr);
}

// The margin that places a narrow table is worked out again here from the page, and compared with
// the one the dialog stored.
TEST(TableDialog, NarrowTablesAreMovedFromTheLeftTextEdgeByTheirAlignment) {
    struct Case {
        const char* what;
        const char* width;
        int32_t alignment;  // list item: 0 centre, 1 left, 2 right
        int32_t percent;
        // Halves keep the sum in integers: 0 for left, 1 for centre and 2 for right, used as free
        // * share / 2.
        int32_t share;  // of the free width, in halves: 0, 1 or 2
        bool borders;
    };
    const Case cases[] = {
        {"centred half", "50", 0, 50, 1, true},
        {"right quarter", "25", 2, 25, 2, false},
        {"left 80 %", "80", 1, 80, 0, true},
        {"centred 30 %", "30", 0, 30, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new form, because a table left by the case before would shift the
        // paragraph numbers.
        TRichTextForm f;
        TLXOTableDlg dlg(f.Form.get());
        dlg.SetEditBox(f.Editor);
        f.Caret(6, 2);
        EXPECT_TRUE(RunDialog(dlg, [&c](TLXOTableDialog& form) {
            Fill(*form.seWidth, c.width);
            Choose(*form.CmbBxAlignment, c.alignment);
            // The list starts on "Yes", so it is touched only for a case without borders; item 1
            // is the other choice.
            if (!c.borders) Choose(*form.CmbBxBorder, 1);
            TUiDriver::ClickCenter(*form.btnOk);
        }));
        TParagraph* table = TableAfter(f.Par(6));
        ASSERT_NE(table, nullptr);
        // The attribute holds hundredths of a percent: a typed 25 is stored as 2500.
        EXPECT_EQ(table->GetAttr(AttrCode::BoxWidthPercent, -1), c.percent * 100);
        richtext::TTextHeader* header = f.Editor->Header();
        const int32_t text = header->PageWidth() - header->LeftMargin() - header->RightMargin();
        const int32_t free = text - text * c.percent / 100;
        // With a text width of 9000, a table of 25 % leaves 9000 - 2250 = 6750 free, all of it
        // margin when aligned right. At 50 % centred, 4500 is free and the margin is 2250. A
        // left-aligned table has no margin attribute at all, hence -1 rather than 0.
        EXPECT_EQ(table->GetAttr(AttrCode::BoxMarginLeft, -1),
                  c.share == 0 ? -1 : free * c.share / 2);
        // The caret is in the new table; text follows it, so no new paragraph.
        EXPECT_NE(table->Next(), nullptr);
        EXPECT_FALSE(table->Next()->IsBlank());
    }
}

// The same caret position inside a table is tried under three settings. The box must follow the
// control's own option or the dialog's, and where it shows, the insertion must land inside the
// cell.
TEST(TableDialog, TheNestingBoxOnlyInsideATableAsTheOptionsAllow) {
    struct Case {
        const char* what;
        bool editOption;
        richtext::TLXOTableDlgOptions options;
        bool visible;
        bool checked;
    };
    const Case cases[] = {
        {"as the control allows",
         true,
         {TLXOTableDlgOption::lxoNestingAsInEditOptions},
         true,
         false},
        {"the control does not allow",
         false,
         {TLXOTableDlgOption::lxoNestingAsInEditOptions},
         false,
         false},
        {"own option, checked by default",
         false,
         {TLXOTableDlgOption::lxoAllowTableInTable, TLXOTableDlgOption::lxoDefaultTableInTable},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRichTextForm f;
        // The dialog consults this only under lxoNestingAsInEditOptions; the third case leaves it
        // off and still expects the box to show.
        if (c.editOption)
            f.Editor->GetEngine()->EditOptions.Include(richtext::lxoAllowCreateTableInTable);
        TLXOTableDlg dlg(f.Form.get());
        dlg.SetEditBox(f.Editor);
        dlg.Options = c.options;
        f.Caret(14, 2);
        TParagraph* cell = f.Par(14);
        // Counted before the run, so that the growth of the cell can be checked afterwards.
        const int32_t children = cell->ChildCount();
        EXPECT_TRUE(RunDialog(dlg, [&c](TLXOTableDialog& form) {
            EXPECT_EQ(form.cbNestTable->Visible(), c.visible);
            EXPECT_EQ(form.cbNestTable->Checked(), c.checked);
            // A box that starts checked is left alone, as a click would clear it and the table
            // would not be nested.
            if (c.visible && !c.checked) TUiDriver::ClickCenter(*form.cbNestTable);
            Fill(*form.seColumns, "3");
            TUiDriver::ClickCenter(*form.btnOk);
        }));
        if (c.visible) {
            // Nested: a table inside the caret's cell.
            TParagraph* nested = nullptr;
            for (TParagraph* p = cell->FirstChild(); p; p = p->Next())
                if (p->ParType() == richtext::kParTypeTable) nested = p;
            ASSERT_NE(nested, nullptr);
            EXPECT_EQ(nested->FirstChild()->ChildCount(), 3);
            EXPECT_GT(cell->ChildCount(), children);
        }
    }
}

// Runs the same dialog object three times: with its built-in texts, with a language object, and on
// a read-only control.
TEST(TableDialog, EscapeInsertsNothingAndTextsComeFromTheLanguageObject) {
    TRichTextForm f;
    TLXOTableDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    f.Caret(6, 2);
    f.Editor->SetModified(false);
    EXPECT_FALSE(RunDialog(dlg, [](TLXOTableDialog& form) {
        std::string key;
        form.GetLocalizeKey(key);
        // The key is the prefix under which the texts are looked up: the OK button's text is found
        // at this key followed by "/btnOk".
        EXPECT_EQ(key, "LRXDlg/LXOTableDialog");
        EXPECT_EQ(form.Caption(), u"Insert Table");
        EXPECT_EQ(form.btnOk->Caption(), u"&Ok");
        // Repaint first and let it finish, so that the grabbed picture shows the form in its
        // present state.
        form.Invalidate();
        Settle();
        auto shot = platform::GraphicsBackend().CreateBitmap();
        form.GrabWindow(*shot);
        richtext::testing::CompareShotWithGolden(*shot, "table_dialog.png", 300);
        TUiDriver::KeyClick(kEscape, 0, u"\x1b");
    }));
    EXPECT_EQ(TableAfter(f.Par(6)), nullptr);
    EXPECT_FALSE(f.Editor->GetModified());
    // The language object's texts.
    auto language = std::make_shared<richtext::testing::TTestLanguage>(
        std::map<std::string, std::string>{{"LRXDlg/LXOTableDialog/Caption", "Tabelle"},
                                           {"LRXDlg/LXOTableDialog/btnOk", "&Gut"},
                                           {"LRXDlg/LXOTableDialog/Label1", "Spalten:"}});
    richtext::LXOLanguage().Language = language;
    richtext::LocalizeFormsOnCreate() = true;
    EXPECT_FALSE(RunDialog(dlg, [](TLXOTableDialog& form) {
        EXPECT_EQ(form.Caption(), u"Tabelle");
        EXPECT_EQ(form.btnOk->Caption(), u"&Gut");
        // The map has no entry for this button, and the test language leaves such a caption as it
        // was.
        EXPECT_EQ(form.btnCancel->Caption(), u"Cancel");
        TUiDriver::KeyClick(kEscape, 0, u"\x1b");
    }));
    // Both settings are global to the process, so they are put back before later tests create
    // forms.
    richtext::LXOLanguage().Language.reset();
    richtext::LocalizeFormsOnCreate() = false;
    EXPECT_EQ(language->Loaded, std::vector<std::string>{"LRXDlg/LXOTableDialog"});
    // A read-only control refuses the dialog.
    f.Editor->SetReadonly(true);
    bool shown = false;
    EXPECT_FALSE(RunDialog(dlg, [&shown](TLXOTableDialog& form) {
        shown = true;
        // Runs only if the dialog opens after all; it then closes at once and the checks report
        // it, with no wait for the timer.
        form.SetModalResult(platform::mrCancel);
    }));
    EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace tabledlg_test
