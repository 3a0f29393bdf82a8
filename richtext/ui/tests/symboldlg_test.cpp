// The symbol dialogs as a user works them: opened on the control holding a
// page, a font chosen, cells clicked and double-clicked, OK, Cancel and
// "<<"; the inserted characters, their font and character set checked; the
// Unicode form's subsets, code table and recent row; the floating mode;
// the texts from a language object; screenshots kept as goldens.
#include "richtext/ui/symboldlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/fontfiles.h"
#include "platform/graphics/graphics.h"
#include "platform/system/codepage.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/grids.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/environment.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/language.h"
#include "richtext/model/paragraph.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/dialog_run.h"
#include "richtext/ui/tests/grab_golden.h"
#include "richtext/ui/tests/test_language.h"

namespace symboldlg_test {
namespace {

using platform::TUiDriver;
using richtext::TLXOSymbolDialog;
using richtext::TLXOSymbolDialogEx;
using richtext::TLXOSymbolDlg;
using richtext::TLXOSymbolDlgEx;
using richtext::TParagraph;
using namespace richtext::testing;
namespace AttrCode = richtext::AttrCode;

// Brings a control's UTF-16 text to the byte strings that the subset table's names are kept in, so
// that the two can be compared with EXPECT_EQ.
std::string Narrow(const std::u16string& text) {
    return platform::WideToMultiByte(platform::CP_ACP, text);
}

// The list's item of that text; -1 when none.
int32_t ItemOf(platform::TComboBox& list, const std::string& text) {
    // The comparison is exact and the first match wins, so a name differing only in case counts as
    // absent.
    for (int32_t i = 0; i < list.Items().Count(); ++i)
        if (list.Items().Strings(i) == text) return i;
    return -1;
}

std::vector<std::string> Items(platform::TComboBox& list) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < list.Items().Count(); ++i) items.push_back(list.Items().Strings(i));
    return items;
}

// Clicks the middle of the cell, so the cell must be scrolled into view first; callers that want a
// lower row set TopRow beforehand. A cell without an area fails the test, but the ASSERT returns
// only from this helper, and the calling script goes on.
void ClickCell(platform::TCustomGrid& grid, int32_t col, int32_t row, bool twice = false) {
    const platform::TRect r = grid.CellRect(col, row);
    ASSERT_FALSE(r.Width() <= 0 || r.Height() <= 0) << "cell " << col << "," << row << " not shown";
    const int32_t x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
    if (twice)
        TUiDriver::DoubleClick(grid, x, y);
    else
        TUiDriver::Click(grid, x, y);
    // The click's handlers have to run before the caller reads captions, the document's text or
    // the form's visibility.
    SettleEvents();
}

// The character at Pos of Par: its text, font name and character set
// (-1 when it has none).
struct TInserted {
    // These defaults are also the answer for a position outside the paragraph, so a missing
    // insertion shows up as character 0 with no font rather than as a bad index.
    char16_t Char = 0;
    std::string Font;
    int32_t Charset = -1;
};

TInserted CharAt(TRichTextForm& f, int32_t par, int32_t pos) {
    TInserted c;
    TParagraph* p = f.Par(par);
    const std::u16string text = p->GetPlainText();
    if (pos < 0 || pos >= static_cast<int32_t>(text.size())) return c;
    c.Char = text[static_cast<size_t>(pos)];
    richtext::TLXOCharAttrEntry entry;
    p->GetCharAttrEntryAt(pos, entry, nullptr, nullptr);
    int32_t font = -1;
    // The attribute entry holds the font as a number; the editor turns it into the name that the
    // cases compare.
    if (entry.Find(AttrCode::CharFont, font)) c.Font = f.Editor->GetFontName(font);
    entry.Find(AttrCode::CharCharset, c.Charset);
    return c;
}

// Reads the character set from the editor's writing attributes, not from text already in the
// document. -1 means that none is set there, which differs from every real character set the tests
// look for.
int32_t WritingCharset(TRichTextForm& f) {
    int32_t charset = -1;
    if (!f.Editor->GetWritingAttr()->GetAttr(AttrCode::CharCharset, charset)) return -1;
    return charset;
}

// ---- The simple form ----

TEST(SymbolDialog, AClickInsertsInTheChosenFontAndASymbolFontInTheSymbolCharacterSet) {
    struct Case {
        const char* font;
        int32_t col;
        int32_t row;
        char16_t inserted;
        bool symbolCharset;
    };
    // Cells run through a grid of 32 columns whose first cell is character 32, so the code is row
    // * 32 + col + 32. Arial's column 1, row 0 gives 33, "!"; Symbol's column 1, row 1 gives 65,
    // "A".
    const Case cases[] = {
        {"Wingdings", 10, 1, u'J', true},  // 42 + 32 = 74
        {"Arial", 1, 0, u'!', false},
        {"Symbol", 1, 1, u'A', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        // A new form for each case keeps one font's insertion and writing attributes from reaching
        // the next case.
        TRichTextForm f;
        TLXOSymbolDlg dlg(f.Form.get());
        dlg.SetEditBox(f.Editor);
        // Position 5 of "Plain words here" lies between "Plain" and the space, so the inserted
        // character becomes index 5, where CharAt looks for it below.
        f.Caret(0, 5);
        // Cleared here so that the flag found set at the end can only come from the insertion.
        f.Editor->SetModified(false);
        const int32_t charsetBefore = WritingCharset(f);
        std::string openedOn;
        EXPECT_TRUE(RunDialogWith<TLXOSymbolDialog>(dlg, [&](TLXOSymbolDialog& form) {
            // Without "OK": the help viewer's way.
            EXPECT_FALSE(form.OKButton->Visible());
            // The form's font name is taken only if the list shows some text too; an empty list
            // box would make the comparison with "Arial" fail after the run.
            openedOn = form.cbxFontList->Text().empty() ? "" : form.FontName;
            // 32 columns by 7 rows make 224 cells, the characters 32 to 255.
            EXPECT_EQ(form.CharacterGrid->ColCount(), 32);
            EXPECT_EQ(form.CharacterGrid->RowCount(), 7);
            EXPECT_EQ(form.CharacterGrid->Cells(0, 0), u" ");
            EXPECT_EQ(form.CharacterGrid->Cells(1, 1), u"A");
            ChooseItem(*form.cbxFontList, ItemOf(*form.cbxFontList, c.font));
            EXPECT_EQ(form.FontName, c.font);
            EXPECT_EQ(form.CharacterGrid->Font().Name(), c.font);
            // With no OK button a single click both inserts and ends the dialog, so the script
            // presses nothing after it.
            ClickCell(*form.CharacterGrid, c.col, c.row);
        }));
        // The caret's font opened the dialog.
        EXPECT_EQ(openedOn, "Arial");
        const TInserted got = CharAt(f, 0, 5);
        EXPECT_EQ(got.Char, c.inserted);
        EXPECT_EQ(got.Font, c.font);
        // Character set 2 is the Windows symbol character set. Wingdings and Symbol must get it,
        // Arial must not; the number is printed when the two sides disagree.
        EXPECT_EQ(got.Charset == 2, c.symbolCharset) << got.Charset;
        // One character more than before: the pick was inserted once and replaced nothing.
        EXPECT_EQ(f.Par(0)->GetPlainText().size(), std::u16string(u"Plain words here").size() + 1);
        // The writing character set as it was; the document changed.
        EXPECT_EQ(WritingCharset(f), charsetBefore);
        EXPECT_TRUE(f.Editor->GetModified());
    }
}

// With the OK button in use a single click only previews, while a double click inserts at once and
// leaves the dialog open. Cancel must then undo what was inserted during the run, the modified
// flag included. The run is expected to return true even when it ends with Cancel, so the text and
// not the result tells the two endings apart.
TEST(SymbolDialog, WithOkADoubleClickInsertsAndCancelTakesItBack) {
    TRichTextForm f;
    TLXOSymbolDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    dlg.UseOKButton = true;
    f.Caret(6, 0);
    f.Editor->SetModified(false);
    const std::u16string before = f.Par(6)->GetPlainText();
    // Starts at 0 so that the -1 expected below must have been read while the dialog was open.
    int32_t charsetWhileOpen = 0;
    std::u16string whileOpen;
    std::u16string code;
    EXPECT_TRUE(RunDialogWith<TLXOSymbolDialog>(dlg, [&](TLXOSymbolDialog& form) {
        EXPECT_TRUE(form.OKButton->Visible());
        ChooseItem(*form.cbxFontList, ItemOf(*form.cbxFontList, "Wingdings"));
        ClickCell(*form.CharacterGrid, 3, 2, true);  // 64 + 3 + 32 = 99
        // Read from inside the script, because Cancel removes the character again before the run
        // returns.
        whileOpen = f.Par(6)->GetPlainText();
        // The symbol character set was only for the typed character.
        charsetWhileOpen = WritingCharset(f);
        code = form.CharCode->Caption();
        EXPECT_TRUE(form.PaintBox1->Visible());
        EXPECT_TRUE(form.DblClickInserted);
        TUiDriver::ClickCenter(*form.btnCancel);
    }));
    EXPECT_EQ(whileOpen, u"c" + before);
    EXPECT_EQ(charsetWhileOpen, -1);
    EXPECT_EQ(code, u"99");
    EXPECT_EQ(f.Par(6)->GetPlainText(), before);
    EXPECT_FALSE(f.Editor->GetModified());

    // OK after a click inserts the previewed character once.
    EXPECT_TRUE(RunDialogWith<TLXOSymbolDialog>(dlg, [&](TLXOSymbolDialog& form) {
        // Column 5 of row 0 is 5 + 32 = 37, "%". The text is compared right after the click to
        // show that nothing is inserted before OK.
        ClickCell(*form.CharacterGrid, 5, 0);  // "%"
        EXPECT_EQ(f.Par(6)->GetPlainText(), before);
        TUiDriver::ClickCenter(*form.OKButton);
    }));
    EXPECT_EQ(f.Par(6)->GetPlainText(), u"%" + before);
}

// Detached, the dialog works on its own properties: FontName goes in as the font to open on, and
// Character and FontName come out after OK. The form's editor exists but must stay untouched.
TEST(SymbolDialog, DetachedItHandsThePickBack) {
    TRichTextForm f;
    TLXOSymbolDlg dlg(f.Form.get());
    dlg.NotAttachedToEditBox = true;
    dlg.FontName = "Symbol";
    const std::u16string text = f.Par(0)->GetPlainText();
    EXPECT_TRUE(RunDialogWith<TLXOSymbolDialog>(dlg, [&](TLXOSymbolDialog& form) {
        // OK shows although UseOKButton was not set: without an editor to insert into, the pick
        // needs a button to confirm it.
        EXPECT_TRUE(form.OKButton->Visible());
        EXPECT_EQ(form.cbxFontList->Text(), u"Symbol");
        ClickCell(*form.CharacterGrid, 2, 1);  // 66 "B"
        TUiDriver::ClickCenter(*form.OKButton);
    }));
    EXPECT_EQ(dlg.Character, "B");
    EXPECT_EQ(dlg.FontName, "Symbol");
    EXPECT_EQ(f.Par(0)->GetPlainText(), text);
    // Escape hands nothing back.
    EXPECT_FALSE(RunDialogWith<TLXOSymbolDialog>(dlg, [&](TLXOSymbolDialog& form) {
        // Selects 1 * 32 + 3 + 32 = 67, "C". Escape must drop it, so Character keeps the "B" of
        // the first run, and a detached run that is cancelled returns false.
        ClickCell(*form.CharacterGrid, 3, 1);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    EXPECT_EQ(dlg.Character, "B");
}

TEST(SymbolDialog, ItsTextsTheDialogBaseAndAScreenshot) {
    TRichTextForm f;
    TLXOSymbolDlg dlg(f.Form.get());
    dlg.UseOKButton = true;
    // No EditBox: the focused editor.
    f.Editor->SetFocus();
    f.Caret(0, 0);
    f.Editor->SetModified(false);
    richtext::TLettrixEnviroment* env = richtext::EditorEnviroment();
    ASSERT_NE(env, nullptr);
    // Captured by reference in the hook below, so setting it to false later makes the same hook
    // refuse the dialog.
    bool allow = true;
    std::vector<std::string> seen;
    platform::TForm* shown = nullptr;
    env->BeforeExecuteDialog = [&](platform::TObject*, richtext::TLXOCustomRtfEdit* editor,
                                   platform::TComponent* component, platform::TForm*, bool& run) {
        seen.push_back("execute");
        EXPECT_EQ(editor, f.Editor);
        EXPECT_EQ(component, &dlg);
        run = allow;
    };
    dlg.OnShowDialog = [&](platform::TObject* sender) {
        seen.push_back("OnShowDialog");
        shown = dynamic_cast<platform::TForm*>(sender);
    };
    dlg.UseFormPosition = true;
    dlg.FormLeft = 40;
    dlg.FormTop = 30;
    platform::TRect placed;
    EXPECT_TRUE(RunDialogWith<TLXOSymbolDialog>(dlg, [&](TLXOSymbolDialog& form) {
        // The key is the prefix under which the texts are looked up: the caption is found at this
        // key plus "/Caption", a button at this key plus its name, as in the map further down.
        std::string key;
        form.GetLocalizeKey(key);
        EXPECT_EQ(key, "LRXDlg/LXOSymbolDialog");
        EXPECT_EQ(form.Caption(), u"Symbol");
        EXPECT_EQ(form.OKButton->Caption(), u"OK");
        EXPECT_EQ(form.btnCancel->Caption(), u"Cancel");
        EXPECT_EQ(shown, &form);
        placed = form.BoundsRect();
        ChooseItem(*form.cbxFontList, ItemOf(*form.cbxFontList, "Wingdings"));
        // 2 * 32 + 12 + 32 = 108, the number the code label must show.
        ClickCell(*form.CharacterGrid, 12, 2);  // 108, a black circle
        EXPECT_EQ(form.CharCode->Caption(), u"108");
        // Repaints and lets the events run out, so that the grab shows the chosen character and
        // not an earlier state.
        form.Invalidate();
        SettleEvents();
        auto shot = platform::GraphicsBackend().CreateBitmap();
        form.GrabWindow(*shot);
        CompareShotWithGolden(*shot, "symbol_dialog.png", 300);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    // The environment is asked first, and only then is the form announced through OnShowDialog.
    // The refusal at the end of the test relies on this order.
    EXPECT_EQ(seen, (std::vector<std::string>{"execute", "OnShowDialog"}));
    EXPECT_EQ(placed.Left, 40);
    EXPECT_EQ(placed.Top, 30);
    EXPECT_FALSE(f.Editor->GetModified());
    // The focused editor was used for the run only.
    EXPECT_EQ(dlg.EditBox(), nullptr);

    // A language object's texts.
    auto language = std::make_shared<TTestLanguage>(
        std::map<std::string, std::string>{{"LRXDlg/LXOSymbolDialog/Caption", "Sonderzeichen"},
                                           {"LRXDlg/LXOSymbolDialog/btnCancel", "Abbrechen"}});
    // Both settings are shared beyond this form, so they are put back right after the run;
    // otherwise dialogs opened later would still be localized through this object.
    richtext::LXOLanguage().Language = language;
    richtext::LocalizeFormsOnCreate() = true;
    EXPECT_TRUE(RunDialogWith<TLXOSymbolDialog>(dlg, [](TLXOSymbolDialog& form) {
        EXPECT_EQ(form.Caption(), u"Sonderzeichen");
        EXPECT_EQ(form.btnCancel->Caption(), u"Abbrechen");
        // The map has no entry for OKButton, so the button keeps its built-in text.
        EXPECT_EQ(form.OKButton->Caption(), u"OK");
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    richtext::LXOLanguage().Language.reset();
    richtext::LocalizeFormsOnCreate() = false;
    EXPECT_EQ(language->Loaded, std::vector<std::string>{"LRXDlg/LXOSymbolDialog"});

    // The environment refuses: nothing shows, the modified flag goes back.
    allow = false;
    seen.clear();
    bool opened = false;
    EXPECT_FALSE(RunDialogWith<TLXOSymbolDialog>(dlg, [&](TLXOSymbolDialog& form) {
        opened = true;
        // Reached only if the form opens against expectation; it closes the form so that the test
        // fails instead of waiting in a modal loop.
        form.SetModalResult(platform::mrCancel);
    }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(seen, std::vector<std::string>{"execute"});
    EXPECT_FALSE(f.Editor->GetModified());
    // The hook holds references to this test's locals, so it must be gone from the environment
    // before they are destroyed.
    env->BeforeExecuteDialog = nullptr;
}

// ---- The subset table ----

TEST(WinSubsets, TheTableParsesWholeAndMalformedEntriesAreRefused) {
    std::vector<richtext::TWinSubset> parsed;
    for (const std::string& entry : richtext::WinSubsetTable()) {
        richtext::TWinSubset s;
        ASSERT_TRUE(richtext::ParseWinSubset(entry, s)) << entry;
        EXPECT_LE(s.First, s.Last) << entry;
        // Kept in table order, which lets front() and back() below stand for the table's first and
        // last entries.
        parsed.push_back(s);
    }
    ASSERT_EQ(parsed.size(), 123u);
    EXPECT_EQ(parsed.front().Name, "Basic Latin");
    EXPECT_EQ(parsed.front().Last, 0x7F);
    // The lower-case digit of the table's "31A0-31Bf".
    const auto bopomofo = std::find_if(parsed.begin(), parsed.end(),
                                       [](const auto& s) { return s.Name == "Extended Bopomofo"; });
    ASSERT_NE(bopomofo, parsed.end());
    EXPECT_EQ(bopomofo->Last, 0x31BF);
    EXPECT_EQ(parsed.back().Name, "Syloti Nagri");
    richtext::TWinSubset tab;
    ASSERT_TRUE(richtext::ParseWinSubset("0370-03FF\tGreek and Coptic", tab));
    EXPECT_EQ(tab.Name, "Greek and Coptic");
    EXPECT_EQ(tab.First, 0x370);
    // An entry is four hexadecimal digits, a dash, four more, a space or tab, and a name. The
    // refused ones are, in turn, empty, without a name, with an underscore for the dash, with a
    // "G" among the digits, and without the separator.
    for (const char* bad :
         {"", "0000-007F", "0000_007F Basic", "00G0-007F Basic", "0000-007FBasic"}) {
        richtext::TWinSubset s;
        // A name set beforehand shows that a refused entry leaves the result's name as it was.
        s.Name = "kept";
        EXPECT_FALSE(richtext::ParseWinSubset(bad, s)) << bad;
        EXPECT_EQ(s.Name, "kept");
    }
}

// ---- The Unicode form ----

TEST(SymbolDialogEx, SubsetsOfTheFontsRangesAndTheCodeTable) {
    // The script copies what it sees into these locals, and the checks follow after the run,
    // because a modal run frees the form.
    TRichTextForm f;
    TLXOSymbolDlgEx dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    dlg.Modal = true;
    f.Caret(0, 0);
    std::vector<std::string> subsets;
    std::vector<uint16_t> table;
    int32_t columns = 0, rows = 0;
    std::vector<std::string> wingdingsSubsets;
    bool wingdingsListShown = true;
    std::u16string code;
    std::string subsetOfCode;
    int32_t topRowAfterSubset = -1, subsetIndex = -1;
    EXPECT_TRUE(RunDialogWith<TLXOSymbolDialogEx>(dlg, [&](TLXOSymbolDialogEx& form) {
        EXPECT_EQ(form.Caption(), u"Insert Symbol");
        EXPECT_EQ(form.FontName, "Arial");
        EXPECT_EQ(form.cbxFontList->Text(), u"Arial");
        EXPECT_TRUE(form.cmSubsets->Visible());
        EXPECT_FALSE(form.BackSpace->Enabled());
        subsets = Items(*form.cmSubsets);
        table = form.CodeTable;
        columns = form.CharacterGrid->ColCount();
        rows = form.CharacterGrid->RowCount();
        // A click picks a code and selects its subset.
        ClickCell(*form.CharacterGrid, 1, 0);
        code = form.CharCode->Caption();
        subsetOfCode = Narrow(form.cmSubsets->Text());
        // Choosing a subset in the list scrolls to its first row.
        const int32_t middle = form.cmSubsets->Items().Count() / 2;
        ChooseItem(*form.cmSubsets, middle);
        // Listed runs parallel to the list's items, and Index is a position in the code table.
        // Divided by the column count it gives the row to scroll to: with 20 columns, index 130
        // would be in row 6.
        subsetIndex = form.Listed[static_cast<size_t>(middle)]->Index;
        topRowAfterSubset = form.CharacterGrid->TopRow();
        ChooseItem(*form.cbxFontList, ItemOf(*form.cbxFontList, "Wingdings"));
        wingdingsSubsets = Items(*form.cmSubsets);
        wingdingsListShown = form.cmSubsets->Visible();
        TUiDriver::ClickCenter(*form.btnCancel);
    }));
    // Arial's characters 32 to 126 form one range: "Basic Latin" first.
    ASSERT_FALSE(subsets.empty());
    EXPECT_EQ(subsets.front(), "Basic Latin");
    // A subset may hold several of the font's ranges and still gets a single item.
    EXPECT_EQ(std::count(subsets.begin(), subsets.end(), "Basic Latin"), 1);
    // The table holds every code of every range, in order; the grid's rows
    // hold the table.
    const std::vector<platform::TFontUnicodeRange> ranges = platform::FontUnicodeRanges("Arial");
    std::vector<uint16_t> expected;
    // Builds the table anew from the font's own ranges. A range of First 32 and Count 95 gives the
    // codes 32 to 126.
    for (const auto& r : ranges)
        for (int32_t c = r.First; c < r.First + r.Count; ++c) expected.push_back(uint16_t(c));
    EXPECT_EQ(table, expected);
    ASSERT_GT(columns, 0);
    // Division rounded up, so a partly filled last row counts: 100 codes in 30 columns need 129 /
    // 30 = 4 rows.
    EXPECT_EQ(rows, (static_cast<int32_t>(table.size()) + columns - 1) / columns);
    EXPECT_EQ(code, u"33");
    EXPECT_EQ(subsetOfCode, "Basic Latin");
    EXPECT_EQ(topRowAfterSubset, subsetIndex / columns);
    // A range crossing a subset's end is listed under no subset, yet its
    // codes are in the table: find one among Arial's ranges.
    bool crossing = false;
    for (const auto& r : ranges) {
        const int32_t last = r.First + r.Count - 1;
        for (const std::string& entry : richtext::WinSubsetTable()) {
            richtext::TWinSubset s;
            richtext::ParseWinSubset(entry, s);
            // True for a range that begins inside the subset and runs on past its end.
            if (s.First <= r.First && r.First <= s.Last && s.Last < last) {
                crossing = true;
                // Listed only when another range lies inside it.
                bool inside = false;
                for (const auto& o : ranges)
                    inside |= s.First <= o.First && o.First + o.Count - 1 <= s.Last;
                // Reads as (count == 1) == inside: the subset is listed once if some range lies
                // wholly within it, and not listed otherwise.
                EXPECT_EQ(std::count(subsets.begin(), subsets.end(), s.Name) == 1, inside)
                    << s.Name;
                EXPECT_NE(std::find(table.begin(), table.end(), r.First), table.end());
            }
        }
    }
    // Guards the loop above, whose checks would pass unseen if no range of the installed Arial
    // crossed a subset's end.
    EXPECT_TRUE(crossing);
    // Wingdings' private codes: the private use subset.
    EXPECT_TRUE(wingdingsListShown);
    EXPECT_EQ(wingdingsSubsets, std::vector<std::string>{"Private Use (Plane 0)"});
}

TEST(SymbolDialogEx, AFaceWithoutRangesShowsCodesUpTo1024AndNoSubsetList) {
    TRichTextForm f;
    TLXOSymbolDlgEx dlg(f.Form.get());
    dlg.NotAttachedToEditBox = true;
    dlg.Modal = true;
    dlg.FontName = "No Such Face";
    dlg.CharCode = 0;
    std::vector<uint16_t> table;
    int32_t columns = 0, rows = 0;
    bool listShown = true, labelShown = true;
    EXPECT_TRUE(RunDialogWith<TLXOSymbolDialogEx>(dlg, [&](TLXOSymbolDialogEx& form) {
        EXPECT_TRUE(form.OKButton->Visible());
        // The unknown face is not in the font list, so no item is selected, yet the name itself is
        // kept and handed back below.
        EXPECT_EQ(form.cbxFontList->ItemIndex(), -1);
        table = form.CodeTable;
        columns = form.CharacterGrid->ColCount();
        rows = form.CharacterGrid->RowCount();
        listShown = form.cmSubsets->Visible();
        labelShown = form.SubsetLabel->Visible();
        // Row 2, column 1 of the identity table.
        ClickCell(*form.CharacterGrid, 1, 2);
        TUiDriver::ClickCenter(*form.OKButton);
    }));
    ASSERT_EQ(table.size(), 1025u);
    for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i], i);
    // 1025 codes rounded up to whole rows, since 1025 + columns - 1 is columns + 1024. With 32
    // columns that is 1056 / 32 = 33.
    EXPECT_EQ(rows, (columns + 1024) / columns);
    EXPECT_FALSE(listShown);
    EXPECT_FALSE(labelShown);
    // In the identity table a code equals its index, so row 2, column 1 is 2 * columns + 1.
    EXPECT_EQ(dlg.CharCode, 2 * columns + 1);
    EXPECT_EQ(dlg.FontName, "No Such Face");
    // The form was freed after the modal run.
    EXPECT_EQ(dlg.Form(), nullptr);
}

TEST(SymbolDialogEx, DoubleClicksInsertAndFillTheRecentRowAndTakeBackUndoesThem) {
    TRichTextForm f;
    TLXOSymbolDlgEx dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    dlg.Modal = true;
    f.Caret(6, 0);
    const std::u16string before = f.Par(6)->GetPlainText();
    std::vector<std::u16string> texts;
    std::vector<std::string> recentWhileOpen;
    bool backEnabled = false, backEnabledAfter = true;
    platform::TWinControl* focusAfter = nullptr;
    platform::TWinControl* cancel = nullptr;
    EXPECT_TRUE(RunDialogWith<TLXOSymbolDialogEx>(dlg, [&](TLXOSymbolDialogEx& form) {
        cancel = form.btnCancel;
        // "é" (233) in Arial's table, and the first cell (" ").
        const auto at = std::find(form.CodeTable.begin(), form.CodeTable.end(), 0xE9);
        ASSERT_NE(at, form.CodeTable.end());
        // The place of 233 depends on the ranges of the installed font, so its cell is worked out
        // from the table instead of being fixed: index / columns is the row, index % columns the
        // column.
        const int32_t index = static_cast<int32_t>(at - form.CodeTable.begin());
        const int32_t columns = form.CharacterGrid->ColCount();
        // Brings the row into view, without which ClickCell would find no cell to click.
        form.CharacterGrid->SetTopRow(index / columns);
        SettleEvents();
        ClickCell(*form.CharacterGrid, index % columns, index / columns, true);
        texts.push_back(f.Par(6)->GetPlainText());
        form.CharacterGrid->SetTopRow(0);
        SettleEvents();
        ClickCell(*form.CharacterGrid, 0, 0, true);
        texts.push_back(f.Par(6)->GetPlainText());
        // The same symbol again is kept once among the recent ones.
        ClickCell(*form.CharacterGrid, 0, 0, true);
        texts.push_back(f.Par(6)->GetPlainText());
        recentWhileOpen = dlg.Recent;
        // Counts insertions, not different symbols: the second space raises it to 3 while the
        // recent list stays at two entries.
        EXPECT_EQ(form.InsertCount, 3);
        backEnabled = form.BackSpace->Enabled();
        // A double click on the recent "é" inserts it again.
        ClickCell(*form.LastCharGrid, 0, 0, true);
        texts.push_back(f.Par(6)->GetPlainText());
        // One press for each insertion, three from the table and one from the recent row. The last
        // press leaves nothing to take back, so the button goes disabled and the focus must move
        // on to Cancel.
        for (int i = 0; i < 4; ++i) TUiDriver::ClickCenter(*form.BackSpace);
        SettleEvents();
        texts.push_back(f.Par(6)->GetPlainText());
        backEnabledAfter = form.BackSpace->Enabled();
        focusAfter = TUiDriver::FocusControl();
        TUiDriver::ClickCenter(*form.OKButton);
    }));
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], u"\u00E9" + before);
    EXPECT_EQ(texts[1], u"\u00E9 " + before);
    EXPECT_EQ(texts[2], u"\u00E9  " + before);
    EXPECT_EQ(texts[3], u"\u00E9  \u00E9" + before);
    EXPECT_EQ(texts[4], before);
    // Entries are the font, "=$" and the code in four hexadecimal digits, in the order of first
    // use; repeating the space neither adds nor moves one.
    EXPECT_EQ(recentWhileOpen, (std::vector<std::string>{"Arial=$00E9", "Arial=$0020"}));
    EXPECT_TRUE(backEnabled);
    EXPECT_FALSE(backEnabledAfter);
    EXPECT_EQ(focusAfter, cancel);
}

// Modal is left unset, so Execute shows the form and returns, and the test drives the form
// directly instead of through RunDialogWith. Closing only hides this form, which is why the
// pointer stays usable through the second opening.
TEST(SymbolDialogEx, FloatingItReturnsAtOnceAndAClickInsertsAndHidesIt) {
    TRichTextForm f;
    TLXOSymbolDlgEx dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    dlg.UseOKButton = false;
    f.Caret(0, 0);
    f.Editor->SetModified(false);
    EXPECT_TRUE(dlg.Execute());
    TLXOSymbolDialogEx* form = dlg.Form();
    ASSERT_NE(form, nullptr);
    SettleEvents();
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(form->Modal());
    EXPECT_FALSE(form->OKButton->Visible());
    // Merely opening the form must not mark the document as changed; the flag is checked again
    // after the click.
    EXPECT_FALSE(f.Editor->GetModified());
    form->Invalidate();
    SettleEvents();
    auto shot = platform::GraphicsBackend().CreateBitmap();
    form->GrabWindow(*shot);
    CompareShotWithGolden(*shot, "symbol_dialog_ex.png", 300);
    // Column 2 of row 0 is code 34, the quotation mark, recorded below as $0022.
    ClickCell(*form->CharacterGrid, 2, 0);  // '"'
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(form->ClosedWithOk);
    EXPECT_EQ(f.Par(0)->GetPlainText(), u"\"Plain words here");
    EXPECT_TRUE(f.Editor->GetModified());
    // Opened again: the same form, the recent row kept.
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Form(), form);
    SettleEvents();
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(dlg.Recent, std::vector<std::string>{"Arial=$0022"});
    // This Cancel follows an opening in which nothing was inserted, so the quotation mark from the
    // first opening must stay in the text.
    TUiDriver::ClickCenter(*form->btnCancel);
    SettleEvents();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(f.Par(0)->GetPlainText(), u"\"Plain words here");
}

}  // namespace
}  // namespace symboldlg_test
