// The paragraph format dialog as a user works it: opened on the control
// holding a page, fields typed, lists and boxes clicked, OK, Apply or
// Escape; the paragraphs' attributes checked afterwards; the form's
// texts from a language object; a screenshot kept as a golden.
#include "richtext/ui/paragraphdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/language.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/dialog_run.h"
#include "richtext/ui/tests/grab_golden.h"
#include "richtext/ui/tests/test_language.h"
#include "richtext/ui/valueedit.h"

namespace paragraphdlg_test {
namespace {

using platform::TUiDriver;
using richtext::TLXOEditUnit;
using richtext::TLXOParagraphProp;
using richtext::TLXOParagraphPropDlg;
using richtext::TLXOParagraphPropDlgOption;
using namespace richtext::testing;
namespace AttrCode = richtext::AttrCode;

// Fixes the form type for RunDialogWith, so the steps receive the open form with its own members.
// In these tests the result is true when the steps end with OK. It is false when they end with
// Escape or Cancel, or when the dialog refuses to open.
bool RunDialog(TLXOParagraphPropDlg& dlg, const std::function<void(TLXOParagraphProp&)>& steps) {
    return RunDialogWith<TLXOParagraphProp>(dlg, steps);
}

// Puts back the display unit and the localisation a test changes.
class TUnitGuard {
  public:
    // DefaultMeasureUnit returns a reference to one shared setting. The old unit is saved first
    // and points are then forced, so that typed numbers mean the same in every test: "36" is 36
    // points, or 720 twips at 20 twips to the point.
    TUnitGuard() : FUnit(richtext::DefaultMeasureUnit()) {
        richtext::DefaultMeasureUnit() = richtext::TLXOUnit::UnitPt;
    }
    ~TUnitGuard() {
        richtext::DefaultMeasureUnit() = FUnit;
        // The language object and the localisation flag are not saved by the constructor. They go
        // back to fixed values, no object and false, whatever they were before the test.
        richtext::LXOLanguage().Language.reset();
        richtext::LocalizeFormsOnCreate() = false;
    }

  private:
    richtext::TLXOUnit FUnit;
};

// Clicks the button with the mouse rather than setting a modal result, so the form's own OK
// handling runs as it would for a user.
void ClickOk(TLXOParagraphProp& form) {
    TUiDriver::ClickCenter(*form.ButOK);
}

// ---- Line spacing ----

TEST(ParagraphDialog, LineSpacingShowsAndStoresMultiplesAndExactPoints) {
    // Declared before the form and the dialog, so it is destroyed after them, and the shared unit
    // changes back once both are gone.
    TUnitGuard units;
    TRichTextForm f;
    TLXOParagraphPropDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    // 1.5 lines typed as a multiple are stored as 150 percent.
    f.Caret(6, 2);
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        ChooseItem(*form.SpacingType, 1);
        TypeInto(*form.SpacingBetween, "1.5");
        // The field holds twips even while it shows a multiple, and one line counts as 240. So 1.5
        // gives 1.5 * 240 = 360, and OK turns that into 360 / 240 * 100 = 150 percent.
        EXPECT_EQ(form.SpacingBetween->Value(), 360);
        ClickOk(form);
    }));
    EXPECT_EQ(f.ParAttr(6, AttrCode::LineHeight), 150);
    // -999 is what ParAttr gives for an attribute the paragraph does not have. A multiple is
    // stored in LineHeight alone. The two spacing codes exclude each other, so storing one has to
    // remove the other.
    EXPECT_EQ(f.ParAttr(6, AttrCode::SpaceBetween), -999);
    // Shown again: "multiple" with 360 in the multiple unit (1.5).
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        EXPECT_EQ(form.SpacingType->ItemIndex(), 1);
        EXPECT_EQ(form.SpacingType->Text(), u"multiple");
        EXPECT_EQ(form.SpacingBetween->UnitType(), TLXOEditUnit::euMultiple);
        EXPECT_EQ(form.SpacingBetween->Value(), 360);
        EXPECT_EQ(form.SpacingBetween->Text(), u"1.5");
        EXPECT_FALSE(form.SpacingBetween->Undefined());
        // Exactly 12 points: the multiple unit gives way to points.
        ChooseItem(*form.SpacingType, 3);
        EXPECT_EQ(form.SpacingBetween->UnitType(), TLXOEditUnit::euPt);
        TypeInto(*form.SpacingBetween, "12");
        ClickOk(form);
    }));
    // The sign of SpaceBetween separates the two point-based types. "Exactly" is stored negative,
    // so 12 points become -(12 * 20) = -240, while "at least" 18 points become +360 further down.
    EXPECT_EQ(f.ParAttr(6, AttrCode::SpaceBetween), -240);
    EXPECT_EQ(f.ParAttr(6, AttrCode::LineHeight), -999);
    // At least 18 points, then the empty type removes both.
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        EXPECT_EQ(form.SpacingType->ItemIndex(), 3);
        // The minus sign selects item 3 when the dialog is shown again, and the field gets the
        // plain amount, 240, without the sign.
        EXPECT_EQ(form.SpacingBetween->Value(), 240);
        ChooseItem(*form.SpacingType, 2);
        TypeInto(*form.SpacingBetween, "18");
        ClickOk(form);
    }));
    EXPECT_EQ(f.ParAttr(6, AttrCode::SpaceBetween), 360);
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        ChooseItem(*form.SpacingType, 0);
        // Choosing the empty type makes the field undefined at once. With OK that state removes
        // the stored spacing instead of writing a zero.
        EXPECT_TRUE(form.SpacingBetween->Undefined());
        ClickOk(form);
    }));
    EXPECT_EQ(f.ParAttr(6, AttrCode::SpaceBetween), -999);
    EXPECT_EQ(f.ParAttr(6, AttrCode::LineHeight), -999);
}

// ---- Indents, alignment and outline level ----

TEST(ParagraphDialog, TypedIndentsAlignmentAndLevelGoToTheCaretParagraphInOneUndoStep) {
    TUnitGuard units;
    TRichTextForm f;
    TLXOParagraphPropDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    f.Caret(6, 3);
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        // Nothing set: the inherited values show, undefined; alignment left.
        EXPECT_TRUE(form.LeftIndent->Undefined());
        // The two lists treat a missing attribute differently: alignment falls back to its "left"
        // item at index 1, while the outline level has nothing selected.
        EXPECT_EQ(form.cbxAlignment->ItemIndex(), 1);
        EXPECT_EQ(form.cbxOutlineLevel->ItemIndex(), -1);
        EXPECT_EQ(form.LeftIndent->UnitType(), TLXOEditUnit::euPt);
        TypeInto(*form.LeftIndent, "36");
        TypeInto(*form.FirstIndent, "18");
        TypeInto(*form.SpacingAfter, "6");
        ChooseItem(*form.cbxAlignment, 2);
        ChooseItem(*form.cbxOutlineLevel, 2);
        ClickOk(form);
    }));
    EXPECT_EQ(f.ParAttr(6, AttrCode::IndentLeft), 720);
    EXPECT_EQ(f.ParAttr(6, AttrCode::IndentFirst), 360);
    EXPECT_EQ(f.ParAttr(6, AttrCode::SpaceAfter), 120);
    // Alignment is stored as the item index less one, so item 2 gives 1. The outline level is
    // stored as the index itself, so item 2 gives 2. Inserting an item at the front of either list
    // would break this mapping.
    EXPECT_EQ(f.ParAttr(6, AttrCode::Alignment), 1);
    EXPECT_EQ(f.ParAttr(6, AttrCode::NumberLevel), 2);
    // Untouched undefined fields wrote nothing.
    EXPECT_EQ(f.ParAttr(6, AttrCode::IndentRight), -999);
    EXPECT_EQ(f.ParAttr(6, AttrCode::SpaceBefore), -999);
    // One undo takes the whole dialog back.
    EXPECT_TRUE(f.Editor->Undo());
    SettleEvents();
    // All the attributes written by one OK must share one undo step. If each field opened its own,
    // a single Undo would leave some of these values behind.
    EXPECT_EQ(f.ParAttr(6, AttrCode::IndentLeft), -999);
    EXPECT_EQ(f.ParAttr(6, AttrCode::Alignment), -999);
    EXPECT_EQ(f.ParAttr(6, AttrCode::NumberLevel), -999);
}

TEST(ParagraphDialog, DifferingIndentsOfASelectionStayWhenTheirFieldIsLeftAlone) {
    TUnitGuard units;
    TRichTextForm f;
    f.Par(0)->SetAttr(AttrCode::IndentLeft, 360);
    f.Par(1)->SetAttr(AttrCode::IndentLeft, 720);
    // The selection runs from position 2 of paragraph 0 to position 3 of paragraph 1. Paragraph
    // attributes apply to whole paragraphs, so both take the new values in full.
    f.Select(0, 2, 1, 3);
    TLXOParagraphPropDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        // 360 and 720 have no common value to show, so the field is undefined. An undefined field
        // the user has not touched is skipped on OK, which is why both indents survive.
        EXPECT_TRUE(form.LeftIndent->Undefined());
        EXPECT_EQ(form.SpacingType->ItemIndex(), -1);
        TypeInto(*form.RightIndent, "100");
        ClickOk(form);
    }));
    EXPECT_EQ(f.ParAttr(0, AttrCode::IndentLeft), 360);
    EXPECT_EQ(f.ParAttr(1, AttrCode::IndentLeft), 720);
    EXPECT_EQ(f.ParAttr(0, AttrCode::IndentRight), 2000);
    EXPECT_EQ(f.ParAttr(1, AttrCode::IndentRight), 2000);
    EXPECT_EQ(f.ParAttr(0, AttrCode::LineHeight), -999);
    // "<empty>" chosen from the unit menu removes the code from both.
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        EXPECT_EQ(form.RightIndent->Value(), 2000);
        TUiDriver::RightClick(*form.RightIndent, 20, form.RightIndent->Height() / 2);
        SettleEvents();
        // A failed ASSERT returns from the lambda, so the null menu is not dereferenced on the
        // next line.
        ASSERT_NE(form.RightIndent->UnitMenu(), nullptr);
        // The y position counts a 1 pixel border, three rows of 20 pixels and half a row: 1 + 60 +
        // 10 = 71, the middle of the fourth row. Adding or moving a menu item above it makes this
        // click hit another entry.
        TUiDriver::Click(*form.RightIndent->UnitMenu()->MenuWindow(), 20, 1 + 20 * 3 + 10);
        SettleEvents();
        // This is what tells a deliberate clearing from a field that was undefined all along. Both
        // look empty, but only the deliberate one removes the attribute on OK.
        EXPECT_TRUE(form.RightIndent->ChangeToUndefined());
        ClickOk(form);
    }));
    EXPECT_EQ(f.ParAttr(0, AttrCode::IndentRight), -999);
    EXPECT_EQ(f.ParAttr(1, AttrCode::IndentRight), -999);
    EXPECT_EQ(f.ParAttr(1, AttrCode::IndentLeft), 720);
}

// ---- Units and preview ----

TEST(ParagraphDialog, AUnitChosenReachesAllSixFieldsAndThePreviewFollowsTheValues) {
    TUnitGuard units;
    TRichTextForm f;
    f.Par(6)->SetAttr(AttrCode::SpaceBetween, 300);
    f.Caret(6, 0);
    TLXOParagraphPropDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    EXPECT_FALSE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        // The stored 300 is positive, so the dialog opens on "at least", which is item 2.
        EXPECT_EQ(form.SpacingType->ItemIndex(), 2);
        // Inch chosen in the unit menu of "Before:".
        TUiDriver::RightClick(*form.SpacingBefore, 20, form.SpacingBefore->Height() / 2);
        SettleEvents();
        ASSERT_NE(form.SpacingBefore->UnitMenu(), nullptr);
        // The first row of the same menu: the 1 pixel border plus half of a 20 pixel row.
        TUiDriver::Click(*form.SpacingBefore->UnitMenu()->MenuWindow(), 20, 1 + 10);
        SettleEvents();
        richtext::TLXOValueEdit* edits[] = {form.FirstIndent,  form.LeftIndent,
                                            form.RightIndent,  form.SpacingBefore,
                                            form.SpacingAfter, form.SpacingBetween};
        for (richtext::TLXOValueEdit* edit : edits) {
            SCOPED_TRACE(edit->Name());
            EXPECT_EQ(edit->UnitType(), TLXOEditUnit::euInch);
        }
        // A change of unit alters only how the amount is displayed. The value stays at 300 twips,
        // so switching units back and forth loses nothing to rounding.
        EXPECT_EQ(form.SpacingBetween->Value(), 300);
        // The choice also becomes the shared default unit, and it does so straight away. The check
        // after the dialog shows that Escape does not take it back, so TUnitGuard has to.
        EXPECT_EQ(richtext::DefaultMeasureUnit(), richtext::TLXOUnit::UnitIn);
        // The preview's shaded paragraph takes what is typed.
        ASSERT_NE(form.PreviewPar, nullptr);
        EXPECT_EQ(form.PreviewPar->GetAttr(AttrCode::SpaceBetween, -1), 300);
        TypeInto(*form.LeftIndent, "0.5");
        // Typed in inches now: 0.5 * 1440 twips = 720. The preview is updated from the field while
        // the dialog is still open.
        EXPECT_EQ(form.PreviewPar->GetAttr(AttrCode::IndentLeft, -1), 720);
        ChooseItem(*form.cbxAlignment, 3);
        EXPECT_EQ(form.PreviewPar->GetAttr(AttrCode::Alignment, -1), 2);
        EXPECT_EQ(form.PreviewPar->GetAttrColor(AttrCode::BGColor), 0xE5E0E0u);
        // The editor itself is untouched until OK or Apply.
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    EXPECT_EQ(f.ParAttr(6, AttrCode::IndentLeft), -999);
    EXPECT_EQ(richtext::DefaultMeasureUnit(), richtext::TLXOUnit::UnitIn);
}

// ---- The control page ----

TEST(ParagraphDialog, ControlPageFollowsTheCaretParagraphAndItsOptions) {
    TUnitGuard units;
    TRichTextForm f;
    TLXOParagraphPropDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    // Without the option the page and both tabs are hidden.
    f.Caret(6, 0);
    EXPECT_FALSE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        EXPECT_FALSE(form.ParControl->TabVisible());
        EXPECT_FALSE(form.Indents->TabVisible());
        // With the control page hidden only one page is left, and the tab strip is collapsed to no
        // height.
        EXPECT_EQ(form.PageControl1->TabHeight(), 0);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    // Assigning replaces the whole option set. The section option is left out here, so the new
    // section box and the section button stay hidden until it is included below.
    dlg.Options = {TLXOParagraphPropDlgOption::lxoShowParControl,
                   TLXOParagraphPropDlgOption::lxoShowKeepControl,
                   TLXOParagraphPropDlgOption::lxoShowNoProof,
                   TLXOParagraphPropDlgOption::lxoShowNoWordWrap};
    // The first paragraph of the body cannot break before itself.
    f.Caret(0, 0);
    EXPECT_FALSE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        EXPECT_TRUE(form.ParControl->TabVisible());
        EXPECT_FALSE(form.chkPageBreak->Enabled());
        EXPECT_FALSE(form.chkNewSection->Visible());
        EXPECT_FALSE(form.btnSectionProps->Visible());
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    // Another paragraph: page break, keep rules, no spell check, no wrap.
    f.Caret(6, 0);
    // Sets another bit of ParFlags beforehand, to show that the spell check box changes its own
    // bit and leaves the rest of the value alone.
    f.Par(6)->SetAttr(AttrCode::ParFlags, 1);
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        // Clicks just inside the corner of the second tab. The boxes below sit on that page, so it
        // has to be active before the mouse can reach them.
        TUiDriver::Click(*form.PageControl1, form.PageControl1->TabRect(1).Left + 8,
                         form.PageControl1->TabRect(1).Top + 6);
        SettleEvents();
        EXPECT_EQ(form.PageControl1->ActivePage(), form.ParControl);
        EXPECT_TRUE(form.chkPageBreak->Enabled());
        EXPECT_FALSE(form.chkPageBreak->Checked());
        for (platform::TCheckBox* box :
             {form.chkPageBreak, form.chkKeep, form.chkKeepN, form.chkNoProof, form.chkNoWordwrap})
            TUiDriver::ClickCenter(*box);
        SettleEvents();
        ClickOk(form);
    }));
    EXPECT_TRUE(f.Par(6)->GetPageBreak());
    EXPECT_EQ(f.ParAttr(6, AttrCode::ParKeep), 1);
    EXPECT_EQ(f.ParAttr(6, AttrCode::ParKeepN), 1);
    // The box adds bit 4 to the 1 that was already there, giving 5. Writing 4 alone would lose the
    // other flag.
    EXPECT_EQ(f.ParAttr(6, AttrCode::ParFlags), 1 | 4);
    EXPECT_EQ(f.ParAttr(6, AttrCode::NoWrap), 1);
    // Shown again the boxes are checked; unchecked they clear it all.
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        form.PageControl1->SetActivePage(form.ParControl);
        SettleEvents();
        for (platform::TCheckBox* box : {form.chkPageBreak, form.chkKeep, form.chkKeepN,
                                         form.chkNoProof, form.chkNoWordwrap}) {
            // The state is read before the click, because the click toggles it. Reversing the two
            // lines would check the wrong state.
            EXPECT_TRUE(box->Checked()) << box->Name();
            TUiDriver::ClickCenter(*box);
        }
        SettleEvents();
        ClickOk(form);
    }));
    EXPECT_FALSE(f.Par(6)->GetPageBreak());
    // An unchecked box removes the attribute instead of storing 0, so the paragraph can inherit
    // again. ParFlags is the exception: it keeps its remaining bit and goes back to 1.
    EXPECT_EQ(f.ParAttr(6, AttrCode::ParKeep), -999);
    EXPECT_EQ(f.ParAttr(6, AttrCode::ParFlags), 1);
    EXPECT_EQ(f.ParAttr(6, AttrCode::NoWrap), -999);
    // New section with the section option: checked under a page break it
    // starts a section; the section button runs its event.
    int32_t sectionClicks = 0;
    dlg.Options.Include(TLXOParagraphPropDlgOption::lxoShowSectionProps);
    dlg.OnSectionPropsClick = [&sectionClicks](platform::TObject*) { ++sectionClicks; };
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        form.PageControl1->SetActivePage(form.ParControl);
        SettleEvents();
        EXPECT_TRUE(form.chkNewSection->Visible());
        // A new section depends on a page break, so the box is disabled until chkPageBreak is
        // checked. The page break was cleared by the run before, which is why it has to be clicked
        // first here.
        EXPECT_FALSE(form.chkNewSection->Enabled());
        TUiDriver::ClickCenter(*form.chkPageBreak);
        SettleEvents();
        EXPECT_TRUE(form.chkNewSection->Enabled());
        EXPECT_TRUE(form.btnSectionProps->Enabled());
        TUiDriver::ClickCenter(*form.chkNewSection);
        TUiDriver::ClickCenter(*form.btnSectionProps);
        SettleEvents();
        ClickOk(form);
    }));
    EXPECT_EQ(sectionClicks, 1);
    EXPECT_TRUE(f.Par(6)->GetPageBreak());
    // Checking the box must both mark the paragraph as a section start and give it a section of
    // its own, with an ID other than 0.
    EXPECT_TRUE(f.Par(6)->HasState(richtext::kParSectionStart));
    EXPECT_NE(uint32_t(f.Par(6)->SectionID), 0u);
}

TEST(ParagraphDialog, ControlPageIsHiddenInAHeader) {
    TUnitGuard units;
    TRichTextForm f;
    richtext::TLXORTFDataCollection* doc = f.Editor->GetDataCollection();
    richtext::TLXORTFDataBlock* header =
        doc->GetOrAddBlock(richtext::TLXOPagePropertyKind::lxoIsHeader,
                           richtext::TLXOPagePropertyRange::lxoraOnAllPages, "");
    f.Editor->GetEngine()->SetDisplayedBlock(header);
    f.Editor->GetEngine()->SetCursorBlock(header);
    SettleEvents();
    // Guards the point of the test: if the caret were still in the body, the page would be shown
    // for a good reason and the checks below would mean nothing.
    ASSERT_EQ(f.Editor->GetActiveBlock(), header);
    TLXOParagraphPropDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    // The option is switched on, so it can only be the header that hides the page.
    dlg.Options = {TLXOParagraphPropDlgOption::lxoShowParControl};
    EXPECT_FALSE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        EXPECT_FALSE(form.ParControl->TabVisible());
        EXPECT_EQ(form.PageControl1->ActivePage(), form.Indents);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
}

// ---- The component ----

TEST(ParagraphDialog, ButtonsFollowTheEventsAndApplyKeepsTheModifiedFlagOnCancel) {
    TUnitGuard units;
    TRichTextForm f;
    f.Caret(6, 0);
    // Cleared after the fixture is set up, so that a flag found set later comes from the dialog.
    f.Editor->SetModified(false);
    TLXOParagraphPropDlg dlg(f.Form.get());
    // No EditBox: the focused control is used.
    f.Editor->SetFocus();
    SettleEvents();
    // Escape without Apply: nothing changed, not modified.
    richtext::TLXOCustomRtfEdit* focused = f.Editor;
    EXPECT_FALSE(RunDialog(dlg, [focused](TLXOParagraphProp& form) {
        EXPECT_EQ(form.Editor, focused);
        EXPECT_FALSE(form.ButOpenTabs->Visible());
        // Without a handler for the tabs event its button is hidden, and Apply moves into its
        // place so that no gap remains.
        EXPECT_EQ(form.ButUpdate->Left(), form.ButOpenTabs->Left());
        EXPECT_TRUE(form.ButUpdate->Visible());
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    EXPECT_FALSE(f.Editor->GetModified());
    // The focused control serves for that one run and is not kept in the component, so a later run
    // looks for the focus again.
    EXPECT_EQ(dlg.EditBox(), nullptr);
    // Apply, then Cancel: the change stays and so does the modified flag.
    int32_t tabClicks = 0;
    dlg.OnEditTabsClick = [&tabClicks](platform::TObject*) { ++tabClicks; };
    EXPECT_FALSE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        EXPECT_TRUE(form.ButOpenTabs->Visible());
        TUiDriver::ClickCenter(*form.ButOpenTabs);
        TypeInto(*form.LeftIndent, "9");
        // Apply writes 9 * 20 = 180 to the paragraph at once. The Cancel that follows closes the
        // form with a false result but does not undo what was applied.
        TUiDriver::ClickCenter(*form.ButUpdate);
        SettleEvents();
        TUiDriver::ClickCenter(*form.ButCancel);
    }));
    EXPECT_EQ(tabClicks, 1);
    EXPECT_EQ(f.ParAttr(6, AttrCode::IndentLeft), 180);
    EXPECT_TRUE(f.Editor->GetModified());
    // AutoUpdate hides Apply; a read-only control refuses the dialog.
    dlg.AutoUpdate = true;
    EXPECT_TRUE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        EXPECT_FALSE(form.ButUpdate->Visible());
        ClickOk(form);
    }));
    f.Editor->SetReadonly(true);
    bool shown = false;
    EXPECT_FALSE(RunDialog(dlg, [&shown](TLXOParagraphProp& form) {
        shown = true;
        // Reached only if the dialog opens in spite of the read-only control. It then closes the
        // form, so the test fails on the checks instead of waiting for input.
        form.SetModalResult(platform::mrCancel);
    }));
    EXPECT_FALSE(shown);
    f.Editor->SetReadonly(false);
}

// ---- Texts and look ----

TEST(ParagraphDialog, TextsComeFromTheLanguageObjectElseEnglishAndTheFormLooksRight) {
    TUnitGuard units;
    TRichTextForm f;
    // Gives the golden real values to show: a left indent of 36 points and a line spacing of 1.5.
    f.Par(6)->SetAttr(AttrCode::IndentLeft, 720);
    f.Par(6)->SetAttr(AttrCode::LineHeight, 150);
    f.Caret(6, 0);
    TLXOParagraphPropDlg dlg(f.Form.get());
    dlg.SetEditBox(f.Editor);
    dlg.Options = {TLXOParagraphPropDlgOption::lxoShowParControl};
    // English without a language object; the shot is the golden.
    EXPECT_FALSE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        std::string key;
        form.GetLocalizeKey(key);
        // This key is the prefix of each text's key: a slash and the component's name follow it,
        // as in the map of German texts below.
        EXPECT_EQ(key, "LRXDlg/LXOParagraphProp");
        EXPECT_EQ(form.Caption(), u"Paragraph Format");
        EXPECT_EQ(form.ButUpdate->Caption(), u"Apply");
        EXPECT_EQ(form.cbxAlignment->Items().Count(), 5);
        EXPECT_EQ(form.cbxAlignment->Items().Strings(4), "Justified");
        form.Invalidate();
        SettleEvents();
        // The preview's page is as narrow as the dialog sets it, so that its
        // sample text wraps inside the frame.
        const auto& pages = form.Preview->GetEngine()->DesktopPages;
        // Must come before front(), which is undefined on an empty list.
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages.front().WidthTw, 4500);
        EXPECT_LE(pages.front().Right, form.Preview->ClientWidth());
        auto shot = platform::GraphicsBackend().CreateBitmap();
        form.GrabWindow(*shot);
        richtext::testing::CompareShotWithGolden(*shot, "paragraph_dialog.png", 400);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    // A language object's texts.
    auto language = std::make_shared<richtext::testing::TTestLanguage>(
        std::map<std::string, std::string>{{"LRXDlg/LXOParagraphProp/Caption", "Absatz"},
                                           {"LRXDlg/LXOParagraphProp/ButOK", "Gut"},
                                           {"LRXDlg/LXOParagraphProp/lblLeftIndent", "Links:"}});
    // Both settings are needed: the object supplies the texts, and the flag makes a form ask for
    // them when it is created.
    richtext::LXOLanguage().Language = language;
    richtext::LocalizeFormsOnCreate() = true;
    EXPECT_FALSE(RunDialog(dlg, [](TLXOParagraphProp& form) {
        EXPECT_EQ(form.Caption(), u"Absatz");
        EXPECT_EQ(form.ButOK->Caption(), u"Gut");
        // The map has no entry for ButCancel, so the button keeps its English text. A partial
        // translation therefore leaves no blank captions.
        EXPECT_EQ(form.ButCancel->Caption(), u"Cancel");
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    // The form loads its own section of the language object, once and nothing else. The test still
    // holds its shared pointer, so the record can be read after the dialog has closed.
    EXPECT_EQ(language->Loaded, std::vector<std::string>{"LRXDlg/LXOParagraphProp"});
}

}  // namespace
}  // namespace paragraphdlg_test
