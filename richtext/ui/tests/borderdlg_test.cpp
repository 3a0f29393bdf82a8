// The borders and shading dialog as a user works it: opened on the control
// with the caret in a paragraph or a table cell, markers, tools, lists and
// buttons clicked, OK, Apply or Escape; the document's border and shading
// codes checked afterwards; the form's texts from a language object; a
// screenshot kept as a golden.
#include "richtext/ui/borderdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/language.h"
#include "richtext/model/paragraph.h"
#include "richtext/ui/combos.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/dialog_run.h"
#include "richtext/ui/tests/grab_golden.h"
#include "richtext/ui/tests/test_language.h"
#include "richtext/ui/valueedit.h"

namespace borderdlg_test {
namespace {

using platform::TUiDriver;
using richtext::TLXOParagraphBord2;
using richtext::TLXOParagraphBorderDlg;
using namespace richtext::testing;
namespace AttrCode = richtext::AttrCode;
using Form = TLXOParagraphBord2;

// Handed to Press as the modifiers of a click, which is how a test moves to the next cell with
// Control held.
constexpr int32_t kCtrl = 0x04000000;
// The fallback returned for a code that a paragraph or attribute holder does not have. It has to
// differ from real values, and -1 is one: the dialog writes it as a border type. Masking it does
// not give 0 either: -999 & 15 is 9, so a masked result of 0 proves that the code is there with no
// side switched on.
constexpr int32_t kNone = -999;

// A paragraph, a table of two rows of three cells and a paragraph:
//  0 "Before"; 1 table; 2 row; 3 "A1"; 4 "A2"; 5 "A3"; 6 row; 7 "B1";
//  8 "B2"; 9 "B3"; 10 "After".
const char* TablePage() {
    return "<!Lettrix_Format V=610/>\n"
           "<div><cs nr=1 lxosty=[[CharFont:'Arial';CharFontSize:1100;]]/>"
           "<c nr=1/>Before</div>\n"
           "<table><tr><td><c nr=1/>A1</td><td><c nr=1/>A2</td><td><c nr=1/>A3</td></tr>\n"
           "<tr><td><c nr=1/>B1</td><td><c nr=1/>B2</td><td><c nr=1/>B3</td></tr></table>\n"
           "<div><c nr=1/>After</div>\n";
}
constexpr int32_t kBefore = 0;
constexpr int32_t kTable = 1;
// Numbers of the cells in paragraph order. They jump from 5 to 7 because the second row is itself
// paragraph 6, so a loop from kA1 to kB3 would hit a row; loop over kCells instead.
constexpr int32_t kA1 = 3, kA2 = 4, kA3 = 5, kB1 = 7, kB2 = 8, kB3 = 9;
constexpr int32_t kCells[6] = {kA1, kA2, kA3, kB1, kB2, kB3};

// The form with the table page and the dialog bound to its control.
struct TBorderFixture {
    // The dialog takes the form as its owner while the fixture is still being built, so f has to
    // be declared before dlg: members are initialised in declaration order, whatever the order in
    // this list. The page is loaded before the control is bound.
    TBorderFixture() : dlg(f.Form.get()) {
        f.Load(TablePage());
        dlg.SetEditBox(f.Editor);
    }
    // Opens the dialog, runs the steps on its form and hands back the outcome: the tests expect
    // true after OK and false after Escape.
    bool Run(const std::function<void(Form&)>& steps) { return RunDialogWith<Form>(dlg, steps); }
    // Reads one code of a paragraph in the document, with kNone for a code that is not set. Unlike
    // form.Outer(), this shows only what has been applied.
    int32_t Attr(int32_t par, uint8_t code) { return f.ParAttr(par, code, kNone); }
    // Keep this above dlg: it is built first and destroyed last, so the form outlives the dialog
    // that was given a pointer to it.
    TRichTextForm f;
    TLXOParagraphBorderDlg dlg;
};

// Clicks a windowless control (marker, tool, speed button, label).
void Press(platform::TGraphicControl& control, int32_t modifiers = 0) {
    // Such a control has no window to receive the mouse, so the click goes to its parent, at the
    // control's centre in the parent's coordinates. With Left 10 and Width 20 the x is 20.
    TUiDriver::Click(*control.Parent(), control.Left() + control.Width() / 2,
                     control.Top() + control.Height() / 2, modifiers);
    // Lets the handlers and repaints set off by the click finish before the caller looks at the
    // form.
    SettleEvents();
}

// A button has a window of its own, so unlike in Press the driver can click it directly and no
// parent coordinates are needed.
void PressButton(platform::TButton& button) {
    TUiDriver::ClickCenter(button);
    SettleEvents();
}

// Opens a list and clicks its item Index (the width list clears its
// choice at once, so the item is not checked afterwards).
void PickItem(platform::TComboBox& list, int32_t index) {
    TUiDriver::ClickCenter(list);
    SettleEvents();
    // A fatal assertion leaves only this helper, not the test that called it; it also keeps the
    // code below from using a list window that did not open.
    ASSERT_TRUE(list.DroppedDown());
    const int32_t h = list.ItemHeight();
    // Aims at the middle of the item: with an item height of 16, index 3 gives 1 + 48 + 8 = 57.
    // This works only for items in view without scrolling, since the index is counted from the top
    // of the window.
    TUiDriver::Click(*list.ListWindow(), 20, 1 + h * index + h / 2);
    SettleEvents();
}

// Chooses the scope from the menu under the scope button by its caption.
void ChooseScope(Form& form, const std::u16string& caption) {
    Press(*form.btnSelectMode);
    ASSERT_TRUE(form.ApplyWhereMenue->Showing());
    // Counts visible items only, because hidden ones take no room in the menu window. In a cell
    // without a selection the Selection and Paragraph items are hidden, so the item after them is
    // clicked at row 0, not at row 2.
    int32_t row = 0;
    platform::TMenuItem& items = form.ApplyWhereMenue->Items();
    for (int32_t i = 0; i < items.Count(); ++i) {
        if (!items.Items(i)->Visible()) continue;
        if (items.Items(i)->Caption() == caption) {
            // Assumes menu rows 20 pixels high and clicks the middle of one: row 2 gives 1 + 40 +
            // 10 = 51.
            TUiDriver::Click(*form.ApplyWhereMenue->MenuWindow(), 20, 1 + 20 * row + 10);
            SettleEvents();
            return;
        }
        ++row;
    }
    // Reached when the caption is unknown or its item is hidden. The failure is not fatal: the
    // calling steps go on with the old scope, so later failures in the same test may stem from
    // this one.
    ADD_FAILURE() << "no visible scope item";
}

// Ends a run without applying: the runs that finish with this are the ones expected to return
// false.
void Escape() {
    TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
}

// ---- Lines on a paragraph ----

TEST(BorderDialog, TopMarkerWithChosenTypeAndWidthDrawsADoubleTopLineOfThirtyTwips) {
    TBorderFixture x;
    x.f.Caret(kBefore, 2);
    EXPECT_TRUE(x.Run([](Form& form) {
        EXPECT_EQ(form.Scope(), Form::kScopeParagraph);
        // No tool is down: the type and width become the defaults of new
        // lines and change nothing yet.
        ChooseItem(*form.BorderType, 4);
        EXPECT_EQ(form.BorderType->Text(), u"4=DOUBLE");
        PickItem(*form.WidthCombo, 3);
        // Widths are held in twips, 20 to the point, so 30 is shown as 1.5 pt.
        EXPECT_EQ(form.vePenWidth->Value(), 30);
        EXPECT_EQ(form.vePenWidth->Text(), u"1.5 pt");
        // The width list only passes its value on to the edit field and drops its own choice, so
        // vePenWidth is the place to read the width from.
        EXPECT_EQ(form.WidthCombo->ItemIndex(), -1);
        EXPECT_EQ(form.DefaultType(), 4);
        EXPECT_EQ(form.DefaultWidth(), 30);
        EXPECT_EQ(form.Changed(), 0);
        EXPECT_FALSE(form.ButUpdate->Enabled());
        Press(*form.bTop);
        // The marker brings the chosen defaults along, so type and width count as changed together
        // with the line. No colour was chosen, and its bit stays out.
        EXPECT_EQ(form.Changed(), Form::kChangedLines | Form::kChangedType | Form::kChangedWidth);
        EXPECT_TRUE(form.ButUpdate->Enabled());
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderTypeT, kNone), 4);
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderWidthT, kNone), 30);
        PressButton(*form.ButOK);
    }));
    // The low four bits of the flags are the sides: 1 left, 2 top, 4 right, 8 bottom. Only the top
    // one is on here.
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderFlags) & 15, 2);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderTypeT), 4);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderWidthT), 30);
    // The type went to the top side alone; a side without a line gets no code.
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderTypeL), kNone);
    // A second click on the marker switches the line off again; the type
    // and width stay where they were written.
    EXPECT_TRUE(x.Run([](Form& form) {
        EXPECT_EQ(form.BorderType->ItemIndex(), 0) << "the sides differ";
        Press(*form.bTop);
        // No type or width was chosen in this run, so switching the line off marks the lines and
        // nothing else.
        EXPECT_EQ(form.Changed(), Form::kChangedLines);
        PressButton(*form.ButOK);
    }));
    // The flags code is still set, now with no side in it. Had it been removed, kNone & 15 would
    // give 9.
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderFlags) & 15, 0);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderTypeT), 4);
}

// Opens the dialog on a paragraph prepared with each set of codes and checks what the type, width
// and colour fields show, then leaves with Escape. A value shows only when the four sides agree on
// it.
TEST(BorderDialog, TheListsShowWhatTheFourSidesHaveInCommon) {
    struct Case {
        const char* what;
        // Codes and values set on the paragraph before the dialog opens.
        std::vector<std::pair<uint8_t, int32_t>> codes;
        std::u16string type;
        // Expected width in twips; 0 is expected both when no width is set and when the sides
        // differ.
        int32_t width;
        // Expected index in the colour list, with -1 for no choice.
        int32_t color;
    };
    // A side's own code wins over the all-sides code. In "one width differs" the sides come out as
    // 30, 30, 60 and 30, so the width shows 0; the bottom type 5 against three unset ones shows
    // "1=NONE". Type 9 has no entry in the list, so its text stays empty.
    const Case kCases[] = {
        {"nothing set", {}, u"0=SINGLE", 0, -1},
        {"equal widths and types",
         {{AttrCode::BorderWidthL, 45},
          {AttrCode::BorderWidthT, 45},
          {AttrCode::BorderWidthR, 45},
          {AttrCode::BorderWidthB, 45},
          {AttrCode::BorderType, 4},
          {AttrCode::BorderColor, 6}},
         u"4=DOUBLE",
         45,
         6},
        {"one width differs",
         {{AttrCode::BorderWidth, 30}, {AttrCode::BorderWidthR, 60}, {AttrCode::BorderTypeB, 5}},
         u"1=NONE",
         0,
         -1},
        {"all sides from the all-sides codes",
         {{AttrCode::BorderWidth, 60}, {AttrCode::BorderType, 6}, {AttrCode::BorderColor, 3}},
         u"6=DASHED",
         60,
         3},
        {"a type beyond the list", {{AttrCode::BorderType, 9}}, u"", 0, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, so that codes set for one case cannot leak into the next.
        TBorderFixture x;
        for (const auto& [code, value] : c.codes) x.f.Par(kBefore)->SetAttr(code, value);
        x.f.Caret(kBefore, 0);
        EXPECT_FALSE(x.Run([&c](Form& form) {
            EXPECT_EQ(form.BorderType->Text(), c.type);
            EXPECT_EQ(form.vePenWidth->Value(), c.width);
            EXPECT_EQ(form.ColorComboBox->ItemIndex(), c.color);
            // Filling the fields from the paragraph must not count as a change by the user.
            EXPECT_EQ(form.Changed(), 0);
            Escape();
        }));
    }
}

// ---- Tools ----

TEST(BorderDialog, ToolsChooseWhichLinesAValueGoesTo) {
    TBorderFixture x;
    x.f.Caret(kBefore, 0);
    EXPECT_TRUE(x.Run([](Form& form) {
        // Without a tool the hint for new lines shows.
        EXPECT_TRUE(form.labDescription2->Visible());
        // The draw button appears only once a tool says which lines it would act on.
        EXPECT_FALSE(form.DrawLineButton->Visible());
        // All outer lines: drawn, then a colour and a width go to all four
        // and the all-sides codes go.
        Press(*form.AllSelected);
        EXPECT_TRUE(form.AllSelected->Down());
        EXPECT_TRUE(form.labDescription->Visible());
        EXPECT_FALSE(form.labDescription2->Visible());
        EXPECT_TRUE(form.DrawLineButton->Enabled());
        Press(*form.DrawLineButton);
        // 15 is 1 + 2 + 4 + 8, all four sides.
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderFlags, 0) & 15, 15);
        ChooseItem(*form.ColorComboBox, 2);
        // Typed in points: 3 becomes 60 twips.
        TypeInto(*form.vePenWidth, "3");
        for (uint8_t code : {AttrCode::BorderColorL, AttrCode::BorderColorT, AttrCode::BorderColorR,
                             AttrCode::BorderColorB})
            EXPECT_EQ(form.Outer().GetAttr(code, kNone), 2);
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderWidthB, kNone), 60);
        // "1=NONE" writes no type: -1.
        ChooseItem(*form.BorderType, 0);
        // -1 is a stored value, not a missing code, and it reaches the document in the same form
        // after OK.
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderTypeT, kNone), -1);
        // One line: pressed without a line it takes the right one and
        // releases the others.
        Press(*form.OneSelected);
        EXPECT_TRUE(form.OneSelected->Down());
        // The tool for all lines and the tool for one line exclude each other, while the inner
        // tool can be down together with the one for all lines, as the table test shows.
        EXPECT_FALSE(form.AllSelected->Down());
        EXPECT_EQ(form.ChosenLine(), Form::kLineRight);
        ChooseItem(*form.ColorComboBox, 5);
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderColorR, kNone), 5);
        // The colour went to the chosen line alone; the left side keeps the 2 it got while all
        // lines were selected.
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderColorL, kNone), 2);
        // The left marker becomes the chosen line (and switches it off);
        // the draw button puts it on again.
        Press(*form.bLeft);
        EXPECT_EQ(form.ChosenLine(), Form::kLineLeft);
        // The left bit leaves the mask: 15 - 1 = 14.
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderFlags, 0) & 15, 14);
        Press(*form.DrawLineButton);
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderFlags, 0) & 15, 15);
        Press(*form.DontDrawLineButton);
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderFlags, 0) & 15, 14);
        // Released, the line is forgotten.
        Press(*form.OneSelected);
        EXPECT_EQ(form.ChosenLine(), 0);
        // The mask has gathered each kind of change since the dialog opened, and releasing a tool
        // does not clear it. No shading field was touched, so neither shading bit is in it.
        EXPECT_EQ(form.Changed(), Form::kChangedLines | Form::kChangedType | Form::kChangedWidth |
                                      Form::kChangedColor);
        PressButton(*form.ButOK);
    }));
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderFlags) & 15, 14);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderColorR), 5);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderColorT), 2);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderWidthL), 60);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderTypeB), -1);
}

// Clicking a value's label applies the value shown beside it to the selected lines, even when it
// equals what the paragraph already has. The bold mark is tracked separately, one bit for each
// label.
TEST(BorderDialog, AClickedLabelTurnsBoldAndAppliesItsValueAgain) {
    TBorderFixture x;
    x.f.Par(kBefore)->SetAttr(AttrCode::BorderFlags, 15);
    x.f.Par(kBefore)->SetAttr(AttrCode::BorderType, 5);
    x.f.Caret(kBefore, 0);
    EXPECT_TRUE(x.Run([](Form& form) {
        Press(*form.AllSelected);
        EXPECT_FALSE(form.labBrdType->Font().Style().Contains(platform::TFontStyle::fsBold));
        Press(*form.labBrdType);
        EXPECT_TRUE(form.labBrdType->Font().Style().Contains(platform::TFontStyle::fsBold));
        // Bit 1 belongs to the type label and bit 0 to the lines label.
        EXPECT_EQ(form.BoldMarks(), 1 << 1);
        // Type 5 was there before, yet it counts as a change, because it is now written to each
        // side.
        EXPECT_EQ(form.Changed(), Form::kChangedType);
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderTypeL, kNone), 5);
        // "Lines:" only marks.
        Press(*form.labBrdLines);
        EXPECT_EQ(form.BoldMarks(), (1 << 1) | 1);
        EXPECT_EQ(form.Changed(), Form::kChangedType);
        // Taking the mark off does not take the change back: the four side types still reach the
        // document on OK.
        Press(*form.labBrdType);
        EXPECT_FALSE(form.labBrdType->Font().Style().Contains(platform::TFontStyle::fsBold));
        PressButton(*form.ButOK);
    }));
    // The all-sides type became four side types.
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderType), kNone);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BorderTypeB), 5);
}

// ---- Shading ----

TEST(BorderDialog, ShadingColourAndPercentageReachTheParagraphAndTheCell) {
    TBorderFixture x;
    x.f.Caret(kBefore, 0);
    EXPECT_TRUE(x.Run([](Form& form) {
        // A paragraph without shading codes shows 100 per cent, although no such value is stored.
        EXPECT_EQ(form.cpxShadingValue->Value(), 100);
        ChooseItem(*form.cbxShading, 3);
        TypeInto(*form.cpxShadingValue, "40");
        EXPECT_EQ(form.Changed(), Form::kChangedShadingColor | Form::kChangedShadingValue);
        PressButton(*form.ButOK);
    }));
    EXPECT_EQ(x.Attr(kBefore, AttrCode::BGColor), 3);
    // For a paragraph the chosen colour is written as background and foreground alike, together
    // with the percentage and type 0.
    EXPECT_EQ(x.Attr(kBefore, AttrCode::FGColor), 3);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::ShadingValue), 40);
    EXPECT_EQ(x.Attr(kBefore, AttrCode::ShadingType), 0);
    // Shown again; colour 0 takes the whole shading away.
    EXPECT_TRUE(x.Run([](Form& form) {
        EXPECT_EQ(form.cbxShading->ItemIndex(), 3);
        EXPECT_EQ(form.cpxShadingValue->Value(), 40);
        // Picking entry 0 removes codes rather than storing a 0, hence kNone below for all four of
        // them.
        ChooseItem(*form.cbxShading, 0);
        PressButton(*form.ButOK);
    }));
    for (uint8_t code :
         {AttrCode::BGColor, AttrCode::FGColor, AttrCode::ShadingValue, AttrCode::ShadingType})
        EXPECT_EQ(x.Attr(kBefore, code), kNone) << int(code);
    // A cell gets the background colour only.
    x.f.Caret(kA2, 0);
    EXPECT_TRUE(x.Run([](Form& form) {
        EXPECT_EQ(form.Scope(), Form::kScopeCell);
        ChooseItem(*form.cbxShading, 9);
        PressButton(*form.ButOK);
    }));
    EXPECT_EQ(x.Attr(kA2, AttrCode::BGColor), 9);
    // The neighbouring cell in the same row shows that the cell scope stops at the active cell.
    EXPECT_EQ(x.Attr(kA1, AttrCode::BGColor), kNone);
    // A row's cells get the background colour alone, on a plain shading.
    x.f.Caret(kB1, 0);
    EXPECT_TRUE(x.Run([](Form& form) {
        ChooseScope(form, u"Row");
        ChooseItem(*form.cbxShading, 10);
        PressButton(*form.ButOK);
    }));
    for (int32_t cell : {kB1, kB2, kB3}) {
        EXPECT_EQ(x.Attr(cell, AttrCode::BGColor), 10);
        EXPECT_EQ(x.Attr(cell, AttrCode::FGColor), kNone);
        EXPECT_EQ(x.Attr(cell, AttrCode::ShadingType), 0);
    }
    // A cell of the other row stays without a background, so the row scope did not spill over.
    EXPECT_EQ(x.Attr(kA3, AttrCode::BGColor), kNone);
}

// ---- Scopes ----

TEST(BorderDialog, ItemsOutsideTablesAreHiddenAndTheScopeFollowsTheCaret) {
    TBorderFixture x;
    // A copy taken before any dialog opens. The dialog changes these options to highlight its
    // scope, and the last line of the test compares them with this copy.
    const richtext::TLXOViewOptionsEx before = x.f.Editor->ViewOptionsEx();
    // A paragraph without a selection.
    x.f.Caret(kBefore, 0);
    EXPECT_FALSE(x.Run([](Form& form) {
        EXPECT_FALSE(form.InTable());
        EXPECT_EQ(form.Scope(), Form::kScopeParagraph);
        // With neither a selection nor a table there is just one scope, so there is nothing to
        // choose from.
        EXPECT_FALSE(form.btnSelectMode->Enabled());
        for (platform::TGraphicControl* hidden : std::vector<platform::TGraphicControl*>{
                 form.labSpace, form.PaintV, form.PaintH, form.InnerSelected, form.btnPrev,
                 form.btnNext, form.btnUp, form.btnDown})
            EXPECT_FALSE(hidden->Visible()) << hidden->Name();
        EXPECT_FALSE(form.veSpace->Visible());
        EXPECT_EQ(form.ButUpdate->Caption(), u"Apply->Paragraph");
        EXPECT_TRUE(form.menParagraph->Checked());
        Escape();
    }));
    // A selection outside a table: only Selection and Paragraph.
    x.f.Select(kBefore, 1, kBefore, 4);
    EXPECT_FALSE(x.Run([](Form& form) {
        EXPECT_EQ(form.Scope(), Form::kScopeSelection);
        EXPECT_TRUE(form.btnSelectMode->Enabled());
        EXPECT_EQ(form.ButUpdate->Caption(), u"Apply->Selection");
        platform::TMenuItem& items = form.ApplyWhereMenue->Items();
        // The Selection and Paragraph items are the first two of the menu; the ones after them are
        // for tables and stay hidden here.
        for (int32_t i = 0; i < items.Count(); ++i)
            EXPECT_EQ(items.Items(i)->Visible(), i <= 1) << items.Items(i)->Name();
        ChooseScope(form, u"Paragraph");
        EXPECT_EQ(form.Scope(), Form::kScopeParagraph);
        EXPECT_EQ(form.ButUpdate->Caption(), u"Apply->Paragraph");
        Escape();
    }));
    // In a cell: Paragraph hidden, Selection only with a selection; the
    // scopes show what they highlight; the inner lines follow the scope.
    x.f.Caret(kA2, 0);
    EXPECT_FALSE(x.Run([&x](Form& form) {
        using richtext::TLXOViewOptionEx;
        EXPECT_TRUE(form.InTable());
        EXPECT_EQ(form.Scope(), Form::kScopeCell);
        EXPECT_FALSE(form.menParagraph->Visible());
        EXPECT_FALSE(form.menSelection->Visible());
        EXPECT_TRUE(form.veSpace->Visible());
        EXPECT_TRUE(form.btnNext->Visible());
        EXPECT_TRUE(form.btnNext->Enabled());
        // A single cell has no lines between cells, so the inner tool has nothing to act on.
        EXPECT_FALSE(form.InnerSelected->Enabled());
        EXPECT_FALSE(form.PaintV->Visible());
        EXPECT_TRUE(
            x.f.Editor->ViewOptionsEx().Contains(TLXOViewOptionEx::lxoShowCurrentCellAsSelected));
        ChooseScope(form, u"Row");
        EXPECT_EQ(form.ButUpdate->Caption(), u"Apply->Row");
        EXPECT_TRUE(form.btnUp->Visible());
        EXPECT_FALSE(form.btnNext->Enabled());
        EXPECT_TRUE(form.InnerSelected->Enabled());
        // Cells of a row are parted by vertical lines only, so the vertical marker shows and the
        // horizontal one does not. The column scope is the mirror image.
        EXPECT_TRUE(form.PaintV->Visible());
        EXPECT_FALSE(form.PaintH->Visible());
        EXPECT_TRUE(
            x.f.Editor->ViewOptionsEx().Contains(TLXOViewOptionEx::lxoShowCurrentRowAsSelected));
        // The highlights replace each other: the cell's option has to go when the row's is set, or
        // both areas would look selected.
        EXPECT_FALSE(
            x.f.Editor->ViewOptionsEx().Contains(TLXOViewOptionEx::lxoShowCurrentCellAsSelected));
        ChooseScope(form, u"Column");
        EXPECT_TRUE(form.PaintH->Visible());
        EXPECT_FALSE(form.PaintV->Visible());
        ChooseScope(form, u"Table");
        EXPECT_TRUE(
            x.f.Editor->ViewOptionsEx().Contains(TLXOViewOptionEx::lxoShowCurrentTableAsSelected));
        ChooseScope(form, u"Odd Rows");
        // Odd rows are not one connected block, so moving by line and the inner tool are both
        // withdrawn.
        EXPECT_FALSE(form.btnUp->Visible());
        EXPECT_FALSE(form.InnerSelected->Enabled());
        EXPECT_TRUE(form.memRowOdd->Checked());
        EXPECT_FALSE(form.menTable->Checked());
        Escape();
    }));
    // The editor's view options are back once the dialog is gone.
    EXPECT_TRUE(x.f.Editor->ViewOptionsEx() == before);
}

// Applies a full grid to the whole table and checks which cell carries which edge. An edge shared
// by two cells is stored once, as the left or top line of the later cell; only the table's right
// and bottom edges are stored as right and bottom lines.
TEST(BorderDialog, TheTableScopeRemovesEveryBorderCodeFirstAndDrawsOuterAndInnerLines) {
    TBorderFixture x;
    // Stray codes of earlier formatting, on every cell and on a row.
    for (int32_t cell : kCells) x.f.Par(cell)->SetAttr(AttrCode::BorderTypeDiaTLBR, 2);
    // Paragraph 6 is the second row itself, so the clean-up has to reach row paragraphs as well as
    // cells.
    x.f.Par(6)->SetAttr(AttrCode::BorderWidthH, 40);
    x.f.Caret(kB2, 0);
    EXPECT_TRUE(x.Run([](Form& form) {
        ChooseScope(form, u"Table");
        EXPECT_EQ(form.Scope(), Form::kScopeTable);
        // Both tools are held down together, so that the line, type and width set below go to the
        // outer and the inner lines alike.
        Press(*form.AllSelected);
        Press(*form.InnerSelected);
        EXPECT_TRUE(form.AllSelected->Down());
        EXPECT_TRUE(form.InnerSelected->Down());
        Press(*form.DrawLineButton);
        ChooseItem(*form.BorderType, 4);
        TypeInto(*form.vePenWidth, "1");
        // In the inner set bit 1 stands for the vertical lines between cells and bit 2 for the
        // horizontal ones, the same bits as a cell's left and top lines.
        EXPECT_EQ(form.Inner().GetAttr(AttrCode::BorderFlags, 0) & 3, 3);
        EXPECT_EQ(form.Inner().GetAttr(AttrCode::BorderTypeL, kNone), 4);
        PressButton(*form.ButOK);
    }));
    for (int32_t cell : kCells) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(x.Attr(cell, AttrCode::BorderTypeDiaTLBR), kNone);
        // Every edge drawn: the outer ones from the outer lines, the inner
        // ones as the cells' left and top lines.
        EXPECT_EQ(x.Attr(cell, AttrCode::BorderFlags) & 3, 3);
        EXPECT_EQ(x.Attr(cell, AttrCode::BorderTypeL), 4);
        EXPECT_EQ(x.Attr(cell, AttrCode::BorderWidthT), 20);
    }
    EXPECT_EQ(x.Attr(6, AttrCode::BorderWidthH), kNone);
    EXPECT_EQ(x.Attr(kA3, AttrCode::BorderFlags) & 4, 4);
    EXPECT_EQ(x.Attr(kB1, AttrCode::BorderFlags) & 8, 8);
    // The edges to the right of and below A1 are drawn by A2's left line and B1's top line, so A1
    // must not hold them too.
    EXPECT_EQ(x.Attr(kA1, AttrCode::BorderFlags) & 12, 0);
    // The cell scope leaves what is not its business alone.
    x.f.Par(kA1)->SetAttr(AttrCode::BorderTypeDiaTLBR, 2);
    x.f.Caret(kA1, 0);
    EXPECT_TRUE(x.Run([](Form& form) {
        EXPECT_EQ(form.Scope(), Form::kScopeCell);
        // Only the shading changes in this run, so the border codes of the cell, the stray
        // diagonal one included, have to survive it.
        ChooseItem(*form.cbxShading, 4);
        PressButton(*form.ButOK);
    }));
    EXPECT_EQ(x.Attr(kA1, AttrCode::BorderTypeDiaTLBR), 2);
    EXPECT_EQ(x.Attr(kA1, AttrCode::BGColor), 4);
}

// Uses the marker between the cells instead of a tool. The line ends up as the left line of each
// cell that has a neighbour to its left within the row.
TEST(BorderDialog, TheInnerVerticalMarkerDrawsTheLinesBetweenTheCellsOfARow) {
    TBorderFixture x;
    x.f.Caret(kA2, 0);
    EXPECT_TRUE(x.Run([](Form& form) {
        ChooseScope(form, u"Row");
        ASSERT_TRUE(form.PaintV->Visible());
        // Above the crossing with the inner horizontal marker.
        TUiDriver::Click(*form.PaintV->Parent(), form.PaintV->Left() + form.PaintV->Width() / 2,
                         form.PaintV->Top() + form.PaintV->Height() / 4);
        SettleEvents();
        EXPECT_EQ(form.Inner().GetAttr(AttrCode::BorderFlags, 0), 1);
        // A click on an inner marker must leave the outer lines alone.
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderFlags, 0), 0);
        PressButton(*form.ButOK);
    }));
    // A1 has no cell to its left, so it gets the flags code with no side on. That differs from B2
    // in the other row, which must not get the code at all.
    EXPECT_EQ(x.Attr(kA1, AttrCode::BorderFlags) & 15, 0);
    EXPECT_EQ(x.Attr(kA2, AttrCode::BorderFlags) & 15, 1);
    EXPECT_EQ(x.Attr(kA3, AttrCode::BorderFlags) & 15, 1);
    EXPECT_EQ(x.Attr(kB2, AttrCode::BorderFlags), kNone);
}

// Two selected cells get one frame around both of them, with no line in between because the inner
// tool is not used.
TEST(BorderDialog, SelectedCellsAreFramedAsOneBlock) {
    TBorderFixture x;
    x.f.Par(kA2)->SetAttr(AttrCode::BorderWidthR, 60);
    x.f.Caret(kA1, 0);
    x.f.Editor->SelectCell(x.f.Par(kA1), false);
    // With true the second cell joins the first instead of replacing it, which makes a block of A1
    // and A2.
    x.f.Editor->SelectCell(x.f.Par(kA2), true);
    SettleEvents();
    EXPECT_TRUE(x.Run([](Form& form) {
        EXPECT_EQ(form.Scope(), Form::kScopeSelection);
        EXPECT_TRUE(form.menSelection->Visible());
        EXPECT_FALSE(form.menParagraph->Visible());
        // The block's right line is the last cell's.
        EXPECT_EQ(form.OuterBase().GetAttr(AttrCode::BorderWidthR, kNone), 60);
        // The inner values are read from the last cell of the block as well, so its right width
        // turns up here too.
        EXPECT_EQ(form.InnerBase().GetAttr(AttrCode::BorderWidthR, kNone), 60);
        Press(*form.AllSelected);
        Press(*form.DrawLineButton);
        PressButton(*form.ButOK);
    }));
    // A1 gets left, top and bottom, 1 + 2 + 8 = 11. A2 gets top, right and bottom, 2 + 4 + 8 = 14.
    // The two sides that meet in the middle stay off.
    EXPECT_EQ(x.Attr(kA1, AttrCode::BorderFlags) & 15, 1 | 2 | 8);
    EXPECT_EQ(x.Attr(kA2, AttrCode::BorderFlags) & 15, 2 | 4 | 8);
    EXPECT_EQ(x.Attr(kA3, AttrCode::BorderFlags), kNone);
    EXPECT_EQ(x.Attr(kB1, AttrCode::BorderFlags), kNone);
}

TEST(BorderDialog, TheSpaceMarksAChangeAndOneUndoTakesAnApplyBack) {
    TBorderFixture x;
    x.f.Caret(kA1, 0);
    EXPECT_TRUE(x.Run([](Form& form) {
        TypeInto(*form.veSpace, "4");
        // The space alone counts as a change and is enough to enable "Apply".
        EXPECT_EQ(form.Changed(), Form::kChangedSpace);
        EXPECT_TRUE(form.ButUpdate->Enabled());
        Press(*form.AllSelected);
        Press(*form.DrawLineButton);
        ChooseItem(*form.cbxShading, 5);
        PressButton(*form.ButOK);
    }));
    EXPECT_EQ(x.Attr(kA1, AttrCode::BorderFlags) & 15, 15);
    EXPECT_EQ(x.Attr(kA1, AttrCode::BGColor), 5);
    // Borders and shading are written by one OK and have to form a single undo step. One Undo must
    // remove both, back to codes that are not set rather than set to 0.
    EXPECT_TRUE(x.f.Editor->Undo());
    SettleEvents();
    EXPECT_EQ(x.Attr(kA1, AttrCode::BorderFlags), kNone);
    EXPECT_EQ(x.Attr(kA1, AttrCode::BGColor), kNone);
}

// A table shows its first cell's left and top values and its last cell's right and bottom values.
// The caret sits in A2, which is neither, to show that the active cell does not matter.
TEST(BorderDialog, TableValuesAreReadFromTheFirstAndLastCells) {
    TBorderFixture x;
    // 3 is left and top, the half of the frame that the first cell supplies; the 12 on B3 is right
    // and bottom.
    x.f.Par(kA1)->SetAttr(AttrCode::BorderFlags, 3);
    x.f.Par(kA1)->SetAttr(AttrCode::BorderWidth, 30);
    x.f.Par(kB3)->SetAttr(AttrCode::BorderFlags, 12);
    x.f.Par(kB3)->SetAttr(AttrCode::BorderWidthR, 30);
    x.f.Par(kB3)->SetAttr(AttrCode::BorderWidthB, 30);
    x.f.Par(kB3)->SetAttr(AttrCode::BorderType, 2);
    x.f.Caret(kA2, 0);
    EXPECT_FALSE(x.Run([](Form& form) {
        ChooseScope(form, u"Table");
        // 3 from A1 and 12 from B3 make 15.
        EXPECT_EQ(form.OuterBase().GetAttr(AttrCode::BorderFlags, 0), 15);
        // B3 has only the all-sides type, and it is resolved into the code of the right side.
        EXPECT_EQ(form.OuterBase().GetAttr(AttrCode::BorderTypeR, kNone), 2);
        // The inner values are B3's own, so its 12 shows without anything from A1.
        EXPECT_EQ(form.InnerBase().GetAttr(AttrCode::BorderFlags, 0), 12);
        // Equal widths on all four sides.
        EXPECT_EQ(form.vePenWidth->Value(), 30);
        // A1 has no type and B3 has 2, so the sides disagree and the list falls back to its first
        // entry.
        EXPECT_EQ(form.BorderType->ItemIndex(), 0) << "single and double wide differ";
        ChooseScope(form, u"Row");
        // The row ends at A3, which has no codes, so only the 3 of A1 is left. This also shows
        // that changing the scope reads the values again.
        EXPECT_EQ(form.OuterBase().GetAttr(AttrCode::BorderFlags, 0), 3);
        Escape();
    }));
}

// ---- Moving from cell to cell ----

TEST(BorderDialog, NextCellAndApplyRepeatTheChangeButNotWithControlHeld) {
    TBorderFixture x;
    x.f.Caret(kA1, 0);
    EXPECT_TRUE(x.Run([&x](Form& form) {
        Press(*form.AllSelected);
        Press(*form.DrawLineButton);
        ChooseItem(*form.cbxShading, 2);
        PressButton(*form.ButUpdate);
        EXPECT_EQ(x.Attr(kA1, AttrCode::BorderFlags) & 15, 15);
        EXPECT_EQ(x.Attr(kA1, AttrCode::BGColor), 2);
        // "Apply" writes to the document, keeps the dialog open and starts again with no pending
        // change, which greys the button.
        EXPECT_EQ(form.Changed(), 0);
        EXPECT_FALSE(form.ButUpdate->Enabled());
        // The next cell: the same change is ready for "Apply".
        Press(*form.btnNext);
        EXPECT_EQ(x.f.Editor->GetActiveCell(), x.f.Par(kA2));
        // The mask of the last "Apply" is remembered and becomes the pending change for the new
        // cell; nothing is written there until the next "Apply" or OK.
        EXPECT_EQ(form.Changed(), form.LastChanged());
        EXPECT_TRUE(form.ButUpdate->Enabled());
        PressButton(*form.ButUpdate);
        EXPECT_EQ(x.Attr(kA2, AttrCode::BorderFlags) & 15, 15);
        EXPECT_EQ(x.Attr(kA2, AttrCode::BGColor), 2);
        // With Control held the move carries nothing: the cell's own values
        // show and "Apply" waits for a change.
        Press(*form.btnNext, kCtrl);
        EXPECT_EQ(x.f.Editor->GetActiveCell(), x.f.Par(kA3));
        EXPECT_EQ(form.Changed(), 0);
        EXPECT_FALSE(form.ButUpdate->Enabled());
        // These are A3's own values: it has no flags, so the default of 0 comes back.
        EXPECT_EQ(form.Outer().GetAttr(AttrCode::BorderFlags, 0), 0);
        // Back to the previous cell without Control: carried again.
        Press(*form.btnPrev);
        EXPECT_EQ(x.f.Editor->GetActiveCell(), x.f.Par(kA2));
        // The move with Control did not wipe out the remembered change; it was merely not carried
        // that time.
        EXPECT_TRUE(form.ButUpdate->Enabled());
        PressButton(*form.ButOK);
    }));
    // A3 was visited but nothing was applied there, so it must have no codes at all, not even
    // empty flags.
    EXPECT_EQ(x.Attr(kA3, AttrCode::BorderFlags), kNone);
    EXPECT_EQ(x.Attr(kA3, AttrCode::BGColor), kNone);
    EXPECT_EQ(x.Attr(kB1, AttrCode::BorderFlags), kNone);
}

// Down and up keep the column: from A2 to B2 and back.
TEST(BorderDialog, DownMovesALineAndKeepsTheCaretInView) {
    TBorderFixture x;
    x.f.Caret(kA2, 0);
    EXPECT_FALSE(x.Run([&x](Form& form) {
        Press(*form.btnDown);
        EXPECT_EQ(x.f.Editor->GetActiveCell(), x.f.Par(kB2));
        // Nothing has been applied in this run, so there is no earlier change to carry and the
        // move leaves the new cell unchanged.
        EXPECT_EQ(form.Changed(), 0);
        Press(*form.btnUp);
        EXPECT_EQ(x.f.Editor->GetActiveCell(), x.f.Par(kA2));
        Escape();
    }));
}

// ---- Texts and look ----

TEST(BorderDialog, TextsComeFromTheLanguageObjectElseEnglishAndTheFormLooksRight) {
    TBorderFixture x;
    x.f.Par(kB2)->SetAttr(AttrCode::BorderFlags, 15);
    x.f.Par(kB2)->SetAttr(AttrCode::BorderWidth, 45);
    x.f.Par(kB2)->SetAttr(AttrCode::BorderType, 4);
    x.f.Par(kB2)->SetAttr(AttrCode::BorderColor, 6);
    x.f.Caret(kB2, 0);
    EXPECT_FALSE(x.Run([](Form& form) {
        std::string key;
        // The key under which the form looks up its texts; the entries of the test language below
        // start with it.
        form.GetLocalizeKey(key);
        EXPECT_EQ(key, "LRXDlg/LXOParagraphBord2");
        const std::pair<std::u16string, std::u16string> texts[] = {
            {form.Caption(), u"Borders and Shading"},
            {form.ButUpdate->Caption(), u"Apply->Cell"},
            {form.ButUpdate->Hint(), u"Applies the highlighted, bold properties."},
            {form.ButOK->Caption(), u"OK"},
            {form.ButCancel->Caption(), u"Cancel"},
            {form.gbBorders->Caption(), u" Borders "},
            {form.gbBackground->Caption(), u" Background "},
            {form.labBrdLines->Caption(), u"Lines:"},
            {form.labBrdType->Caption(), u"Type:"},
            {form.labWidth->Caption(), u"Width:"},
            {form.labColor->Caption(), u"Color:"},
            {form.labSpace->Caption(), u"Space:"},
            {form.labShadColor->Caption(), u"Color:"},
            {form.labShadValue->Caption(), u"Shading:"},
            {form.labDescription->Caption(),
             u"Change attributes of selected lines. Activate or deactivate lines."},
            {form.labDescription2->Caption(),
             u"Click to create new lines using the current attributes. "},
            {form.memRowFirst->Caption(), u"First Row"},
            {form.memRowEven->Caption(), u"Even Rows"},
        };
        for (const auto& [shown, english] : texts) EXPECT_EQ(shown, english);
        EXPECT_EQ(form.BorderType->Items().Count(), 7);
        EXPECT_EQ(form.WidthCombo->Items().Strings(9), "120");
        EXPECT_EQ(form.ColorComboBox->Items().Count(), 16);
        // The shot shows the cell's double lines in the preview with the
        // inner markers hidden in the cell scope.
        Press(*form.OneSelected);
        // Repaints the form and lets the paint finish, so that the shot includes the tool just
        // pressed.
        form.Invalidate();
        SettleEvents();
        auto shot = platform::GraphicsBackend().CreateBitmap();
        form.GrabWindow(*shot);
        CompareShotWithGolden(*shot, "border_dialog.png", 400);
        Escape();
    }));
    // Holds just three texts, so that the other labels show the fallback to English.
    auto language = std::make_shared<TTestLanguage>(
        std::map<std::string, std::string>{{"LRXDlg/LXOParagraphBord2/Caption", "Rahmen"},
                                           {"LRXDlg/LXOParagraphBord2/ButUpdate", "Zuweisen"},
                                           {"LRXDlg/LXOParagraphBord2/labBrdType", "Art:"}});
    richtext::LXOLanguage().Language = language;
    // This and the language object are global and outlive the test. Both are put back after the
    // run, or later tests would open their forms with these texts.
    richtext::LocalizeFormsOnCreate() = true;
    EXPECT_FALSE(x.Run([](Form& form) {
        EXPECT_EQ(form.Caption(), u"Rahmen");
        // The button's text is put together from the translated part and the scope's name, which
        // has no translation here and stays English.
        EXPECT_EQ(form.ButUpdate->Caption(), u"Zuweisen->Cell");
        EXPECT_EQ(form.labBrdType->Caption(), u"Art:");
        EXPECT_EQ(form.labWidth->Caption(), u"Width:");
        Escape();
    }));
    richtext::LXOLanguage().Language.reset();
    richtext::LocalizeFormsOnCreate() = false;
    // The texts are fetched once for the whole form, not label by label. The local pointer keeps
    // the object alive after the global one was reset, so its record can still be read.
    EXPECT_EQ(language->Loaded, std::vector<std::string>{"LRXDlg/LXOParagraphBord2"});
}

// Builds the full grid in the preview only and compares the picture; Escape then leaves the
// document as it was.
TEST(BorderDialog, ThePreviewShowsOuterAndInnerLinesOfATable) {
    TBorderFixture x;
    x.f.Caret(kB2, 0);
    EXPECT_FALSE(x.Run([](Form& form) {
        ChooseScope(form, u"Table");
        Press(*form.AllSelected);
        Press(*form.InnerSelected);
        ChooseItem(*form.ColorComboBox, 4);
        Press(*form.DrawLineButton);
        // 2 points, which is 40 twips; with both tools down the width goes to the outer and inner
        // lines alike.
        TypeInto(*form.vePenWidth, "2");
        ChooseItem(*form.BorderType, 4);
        SettleEvents();
        // Double yellow lines outside and inside, every marker blue.
        CompareShotWithGolden(*GrabControl(form, *form.PaintBorderParent), "border_preview.png",
                              100);
        Escape();
    }));
}

// SetEditBox is not called, so the dialog has no control to work on. False alone could also mean a
// cancelled dialog; the flag proves that the steps never ran.
TEST(BorderDialog, WithoutAnEditorNothingRuns) {
    TRichTextForm f;
    TLXOParagraphBorderDlg dlg(f.Form.get());
    bool shown = false;
    EXPECT_FALSE(RunDialogWith<Form>(dlg, [&shown](Form&) { shown = true; }));
    EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace borderdlg_test
